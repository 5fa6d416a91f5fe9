#pragma once
// TQuenzInfoBancosForm ("Informacion de Bancos"): the bank accounts
// (Sbancos, layout "09", field configuration Sbancosconfig); and
// TQuenzInfoConceptosForm: the bank concepts (Sconceptos, layout "10",
// Sconceptosconfig). Pickers for report selections and the bank archiving
// and accounting utilities; no "Visualizar Forma".
//
// Accounts' detail menu, for the chosen account: 9 its balances, 10 its
// print formats (both only when the account has its fixed-data record
// ("6", FB_NOCUENTA)), 11 bank reports (kind 1, preset the account),
// 12 statistics (entries 0 to 9), 13 its accounting accounts and concepts.
// Amounts show no currency name.
// Concepts' detail menu: 9 "No existen operaciones registradas.", 10 bank
// reports (kind 3, preset the concept), 11 statistics (entries 0 to 3).
// Other Tags do nothing.
//
// Both open the bank tables and the bank configuration tables only when
// they were closed, and close only those again.
//
// Threads: main thread only.

#include <QPointer>
#include <string>

#include "app/records/ui/QuenzInfoGroupForm.h"

namespace tarvel::records {

// What the two windows share: the bank table groups.
class TQuenzInfoBankListForm : public TQuenzInfoGroupForm {
  Q_OBJECT
 public:
  using TQuenzInfoGroupForm::TQuenzInfoGroupForm;

  bool BancosOpenedHere = false, BancosConfigOpenedHere = false;

 protected:
  void OpenTableGroups() override;
  void CloseTableGroups() override;
  // The bank report selection of ReportKind preset to Code.
  void ShowBankReports(int ReportKind, const std::string& Code);
};

class TQuenzInfoBancosForm : public TQuenzInfoBankListForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoBancosForm(QWidget* owner);

  static QPointer<TQuenzInfoBancosForm>& Instance();

  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;
  std::string CurrencyCaption() override { return {}; }

  // Tags 9, 10 and 13 (the chosen account current in the listed table).
  void ShowBalances();
  void ShowPrintFormats();
  void ShowAccounting();

 protected:
  // Whether the chosen account has its fixed-data record (statistics,
  // balances, next cheque): without it the balances and the print formats
  // show nothing, not even a window's not-available message.
  bool HasFixedRecord();
  void FormCreate() override;
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Sbancos"; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 9; }
  std::string CaptionText(const std::string& TitleSuffix) override;
};

class TQuenzInfoConceptosForm : public TQuenzInfoBankListForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoConceptosForm(QWidget* owner);

  static QPointer<TQuenzInfoConceptosForm>& Instance();

  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;

 protected:
  void FormCreate() override;
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Sconceptos"; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 10; }
  std::string CaptionText(const std::string& TitleSuffix) override;
};

}  // namespace tarvel::records
