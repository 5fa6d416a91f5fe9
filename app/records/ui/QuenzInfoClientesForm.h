#pragma once
// TQuenzInfoClientesForm: the clients information window (Sclientes, layout
// "04", field configuration Sclientesconfig), a picker for other windows and
// the hub of a client's commercial information. Its detail menu (the
// layout's palette buttons, Tag 12 captioned with the configured name of
// authorised persons, and "Visualizar Forma") runs, for the chosen client:
//   9 client reports, 10 prompt-payment discounts, 11 fixed charges,
//   12 authorised persons, 13 price agreements, 14 sales reports,
//   15 statistics (entries 0 to 17), 17 items bought (TQuenzInfoClieInv),
//   18 movement history, 19 account summary (Tk7ResumenClientesForm),
//   20 text message (origin 0), 1500 the client's record form (kind "9").
// Other Tags do nothing. Every action works on the primary index and puts
// the list's index back afterwards.
//
// TQuenzInfoClieInv: the items a client bought (SHistoricoCliente, index
// FHC_KEYLOAD confined to the client), columns built in code. A row chosen
// there closes it and leaves the clients window's choice unchanged.
//
// Threads: main thread only.

#include <QPointer>
#include <string>
#include <vector>

#include "app/records/ui/QuenzInfoColumnsForm.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/QuenzInfoParentView.h"

namespace tarvel::records {

class TQuenzInfoClientesForm : public TQuenzInfoGroupForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoClientesForm(QWidget* owner);

  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;
  std::uint8_t SmsRecipient(std::string& Code) override;

  // The detail actions (the chosen client current in the listed table).
  void ShowPriceAgreements();
  void ShowFixedCharges();
  void ShowMovementHistory();
  void ShowItemHistory();
  void ShowAccountSummary(const std::string& Code);
  void ShowAuthorisedPersons();

  // The currency combo's item for a stored currency position: the number,
  // 0 when the text is not one.
  static int CurrencyIndex(const std::string& Text);

 protected:
  void FormCreate() override;
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Sclientes"; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 4; }
  std::string CaptionText(const std::string& TitleSuffix) override;
  bool UsesInventory() override { return true; }
  void LayoutLoaded() override;

 private:
  shell::TClientTermsView TermsView(const char* CurrencyField);
};

class TQuenzInfoClieInv : public TQuenzInfoParentView {
  Q_OBJECT
 public:
  explicit TQuenzInfoClieInv(QWidget* owner);

  QPointer<TQuenzInfoClientesForm> FClientsWindow;
  // Whether the view offers the client's statistics (set before creation
  // from the clients window's Tag 15).
  static bool& StatisticsButton();
  QToolButton* EstadisticasButton = nullptr;

  void ToolButtonClick(QObject* Sender);
  void AddToolButtons(QWidget* Owner, QToolBar* Bar, int Mode) override;
};

}  // namespace tarvel::records
