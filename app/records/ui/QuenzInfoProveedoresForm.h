#pragma once
// TQuenzInfoProveedoresForm: the suppliers information window (Sproveedor,
// layout "03", field configuration Sproveedorconfig), a picker for report
// selections and the price exchange, and the hub of a supplier's
// information. Its detail menu (the layout's palette buttons and
// "Visualizar Forma") runs, for the chosen supplier:
//   9 client and supplier reports (kind 1, entity 0), 10 prompt-payment
//   discounts (read-only), 11 the items bought from it
//   (suppliers::TQuenzInfoProvInv), 12 purchase reports (kind 3),
//   13 statistics (entries 0 to 16), 15 movement history (mode 1),
//   16 text message (origin 1), 1500 its record form (kind "A").
// Other Tags do nothing. Every action works on the primary index and puts
// the list's index back afterwards.
//
// suppliers::TQuenzInfoProvInv: the items bought from one supplier
// (Sprovinvent on "FTP_KEYLOAD", led by the supplier code), columns built
// in code. The data module's table is given back without range, unfiltered
// and on its previous index.
//
// Threads: main thread only.

#include <QPointer>
#include <string>

#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/QuenzInfoParentView.h"

namespace tarvel::records {

class TQuenzInfoProveedoresForm : public TQuenzInfoGroupForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoProveedoresForm(QWidget* owner);

  bool ProveedoresOpenedHere = false, ProveedoresConfigOpenedHere = false;

  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;
  std::uint8_t SmsRecipient(std::string& Code) override;

  // Tag 11 (the chosen supplier current in the listed table).
  void ShowItemPurchases();

 protected:
  void FormCreate() override;
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Sproveedor"; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 3; }
  std::string CaptionText(const std::string& TitleSuffix) override;
  void LayoutLoaded() override;
  void OpenTableGroups() override;
  void CloseTableGroups() override;
};

namespace suppliers {

class TQuenzInfoProvInv : public TQuenzInfoParentView {
  Q_OBJECT
 public:
  explicit TQuenzInfoProvInv(QWidget* owner) : TQuenzInfoParentView(owner, "FTP_KEYLOAD") {}
};

}  // namespace suppliers

}  // namespace tarvel::records
