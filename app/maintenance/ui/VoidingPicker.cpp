/*
 * Builds the sales or purchases inquiry window by its registered class, restricts it to the
 * document types that can be voided, runs it and returns the user's pick. It also holds the shared
 * layout of the kind radio.
 */
#include "app/maintenance/ui/VoidingPicker.h"

#include <QLayout>

#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "platform/ui/EntryControls.h"

namespace tarvel::maintenance {

std::optional<shell::TPickedDocument> PickVoidingDocument(QWidget* Owner, bool Sales, int Kind,
                                                          const std::vector<std::string>& HiddenKindItems) {
  auto made = shell::MakeWindowAs<shell::IDocumentPicker>(
      Sales ? shell::kSalesInquiryClass : shell::kPurchasesInquiryClass, Owner);
  if (!made) return std::nullopt;
  shell::TDocumentPickerSettings settings;
  if (Sales) {
    settings.Title = "Información de Ventas";
    settings.AllowedKinds = {11, 12};
    settings.HiddenKindItems = HiddenKindItems;
  } else {
    // HiddenKindItems is ignored for purchases.
    settings.Title = "Información de Compras";
    settings.AllowedKinds = {6, 7};
  }
  settings.InitialKind = Kind;
  settings.CheckedKinds = {Kind};
  // The settings must be in place before RunPicker, and the pick is read while made still holds
  // the window.
  made.Window->SetPickerSettings(settings);
  made.Window->RunPicker();
  return made.Window->PickedDocument();
}

void LayOutVoidingKindRadio(ui::TQuenzRadioGroup& Radio) {
  Radio.SetItemIndex(0);
  Radio.layout()->setContentsMargins(10, 0, 10, 0);
  Radio.layout()->setSpacing(0);
}

}  // namespace tarvel::maintenance
