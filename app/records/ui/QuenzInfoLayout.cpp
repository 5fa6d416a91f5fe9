// The layout loading and the chosen-record lookup every information window
// shares.

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "app/records/core/LayoutReader.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/Controls.h"

namespace tarvel::records {

// A failed load does not reach the caller as an exception: it ends in standard message 34 with
// LayoutControls null. Without a Window the layout is loaded for this form itself.
void TQuenzInfoForm::LoadInfoLayout(int FormNumber, TTarvelTable* ConfigTable, const std::string& Suffix,
                                    QWidget* Window) {
  try {
    LayoutModule = std::make_unique<TLoadModule>();
    LayoutModule->Reset();
    LayoutModule->ConfigTable = ConfigTable;
    LayoutModule->Window = Window != nullptr ? Window : this;
    LayoutModule->FileName = InfoLayoutFile(FormNumber, Suffix);
    LayoutModule->Load();
    if (QToolBar* palette = LayoutModule->Palette()) {
      // Direct children only, so a button nested inside another palette widget gets no menu item;
      // the copied tag gives the item its button's number.
      for (QToolButton* button : palette->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (!button->isEnabled()) continue;
        QAction* item = ToolMenu->addAction(button->text());
        ui::SetTag(item, ui::TagOf(button));
      }
    }
    // This points into LayoutModule, so it is valid only while that module lives.
    if (LayoutModule->Loaded()) LayoutControls = &LayoutModule->Controls();
  } catch (...) {
    LayoutControls = nullptr;
    ShowStandardMessage(34);
  }
}

void TQuenzInfoForm::UnloadInfoLayout() {
  // Cleared first, because the list it points to goes with the module.
  LayoutControls = nullptr;
  if (LayoutModule) LayoutModule->Unload();
  LayoutModule.reset();
}

// Row keys are looked up on the unnamed index, so the listed index is remembered here and put back
// by the destructor.
TQuenzInfoForm::TChosenRecord::TChosenRecord(TQuenzInfoForm& Form) : FTable(Form.Table) {
  if (FTable == nullptr) return;
  FIndex = FTable->IndexName();
  Form.SelectedIndexName = FIndex;
  const int row = Form.ListItems->currentRow();
  const std::string key =
      row >= 0 && row < static_cast<int>(Form.RowKeys.size()) ? Form.RowKeys[row] : std::string();
  // With no current row the key is empty and FFound stays false.
  FTable->SetIndexName("");
  FFound = !key.empty() && FTable->FindKey({data::TVariant(key)});
}

TQuenzInfoForm::TChosenRecord::~TChosenRecord() {
  if (FTable == nullptr) return;
  try {
    FTable->SetIndexName(FIndex);
  } catch (...) {
  }
}

}  // namespace tarvel::records
