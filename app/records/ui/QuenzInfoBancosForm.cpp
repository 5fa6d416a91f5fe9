/*
 * Two bank windows, one for accounts and one for concepts, sit on a common base that opens the
 * bank table groups on demand and records in two flags which of them it must close again. Each
 * window supplies its tables, its statistics type and code field, and a title taken from the main
 * menu. A detail button first goes through TChosenRecord, and then the button's Tag picks a
 * window, which a callback fills from the fields of the chosen row. Asking for the title also
 * registers the window as its class's instance.
 */
#include "app/records/ui/QuenzInfoBancosForm.h"

#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"

namespace tarvel::records {

// ---- the bank table groups ----

void TQuenzInfoBankListForm::OpenTableGroups() {
  shell::TBancosFiles* bancos = shell::BancosFiles();
  // The flag has to be taken before the open call, because afterwards the table is active either
  // way. The listed table's state stands for its whole group: if it was already active, the group
  // is neither opened here nor closed later.
  BancosOpenedHere = !ModuleTable()->Active();
  if (BancosOpenedHere) bancos->BancosOpenFiles();
  BancosConfigOpenedHere = !ConfigTable()->Active();
  if (BancosConfigOpenedHere) bancos->BancosConfigOpenFiles();
}

void TQuenzInfoBankListForm::CloseTableGroups() {
  shell::TBancosFiles* bancos = shell::BancosFiles();
  if (BancosOpenedHere) bancos->BancosCloseFiles();
  if (BancosConfigOpenedHere) bancos->BancosConfigCloseFiles();
  // Clearing both flags makes a second call do nothing, so it cannot close a group that other code
  // has opened in the meantime.
  BancosOpenedHere = BancosConfigOpenedHere = false;
}

void TQuenzInfoBankListForm::ShowBankReports(int ReportKind, const std::string& Code) {
  // The callback holds ReportKind and Code by reference, so it has to run before this method
  // returns. The kind is set before the code is preset.
  ShowMade<shell::IBankReportSelection>(shell::kBankReportsClass, [&](auto& w, ui::TForm&) {
    w.CreateReporte(ReportKind);
    w.SetPresetCode(Code);
    return true;
  });
}

// ---- bank accounts ----

TQuenzInfoBancosForm::TQuenzInfoBancosForm(QWidget* owner) : TQuenzInfoBankListForm(owner) {}

// One pointer is shared by all windows of this class. It turns null when the window it points to
// is destroyed, so test it before use.
QPointer<TQuenzInfoBancosForm>& TQuenzInfoBancosForm::Instance() {
  static QPointer<TQuenzInfoBancosForm> instance;
  return instance;
}

void TQuenzInfoBancosForm::FormCreate() {
  TQuenzInfoBankListForm::FormCreate();
  // The same "6" is the first key value in HasFixedRecord; the two must change together.
  StatisticsType = "6";
  StatisticsCodeField = "FB_NOCUENTA";
}

TTarvelTable* TQuenzInfoBancosForm::ModuleTable() { return shell::BancosFiles()->FB_BANCO; }
TTarvelTable* TQuenzInfoBancosForm::ConfigTable() { return shell::BancosFiles()->FB_BANCOCONFIG; }

std::string TQuenzInfoBancosForm::CaptionText(const std::string& TitleSuffix) {
  // A side effect of asking for the title: the last window to ask becomes the instance.
  Instance() = this;
  return MenuTitle("Menu_Bancos", "&Bancos") + TitleSuffix;
}

std::string TQuenzInfoBancosForm::StatisticsColumnTitle(int Column) {
  static const char* const kTitles[] = {"Saldo Inicial ",      "Saldo Final",         "No. Cheques ?",
                                        "Monto Cheques",       "No. Depositos ?",     "Monto Depósitos",
                                        "No. Notas Débito ?",  "Monto Notas Débito",  "No. Notas crédito ?",
                                        "Monto Notas crédito"};
  // Column 3 gives "Monto Cheques"; -1 or 10 gives the fallback. The bound 9 belongs to the ten
  // titles above and to LastColumn in ItemsButtonClick.
  return Column >= 0 && Column <= 9 ? kTitles[Column] : "Estadistica";
}

void TQuenzInfoBancosForm::ItemsButtonClick(QObject* Sender) {
  // This object lives until the method ends, so it spans whatever window the switch opens. The
  // Field calls below and in the Show methods rely on the chosen account being the current row.
  TChosenRecord chosen(*this);
  if (!chosen.Found()) return;
  switch (ui::TagOf(Sender)) {
    case 9: ShowBalances(); break;
    case 10: ShowPrintFormats(); break;
    case 11: ShowBankReports(1, Field("FB_NOCUENTA")); break;
    case 12: ShowStatistics({.LastColumn = 9, .Mode = 0}); break;
    case 13: ShowAccounting(); break;
    default: break;
  }
}

bool TQuenzInfoBancosForm::HasFixedRecord() {
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  fixed->Refresh();
  // The key is the pair of type and account: account "001" is looked up as ("6", "001"). A hit
  // also moves the cursor of FX_FIXED, which other code uses too.
  return fixed->FindKey({data::TVariant(std::string("6")), data::TVariant(Field("FB_NOCUENTA"))});
}

void TQuenzInfoBancosForm::ShowBalances() {
  const std::string account = Field("FB_NOCUENTA");
  if (!HasFixedRecord()) return;
  ShowMade<shell::IBankBalances>(shell::kBankBalancesClass, [&](auto& w, ui::TForm& f) {
    w.SetBalancesReadOnly(true);
    // A failed load leaves before the caption is set. For account "001" described as "Uno" the
    // caption reads "Saldos de : 001 Uno"; the description is read only here, so the listed table
    // must still be on the chosen row.
    if (!w.LoadAccount(account)) return false;
    f.SetCaption(QString::fromStdString("Saldos de : " + account + " " + Field("FB_DESCRIPCION")));
    return true;
  });
}

void TQuenzInfoBancosForm::ShowPrintFormats() {
  const std::string account = Field("FB_NOCUENTA");
  if (!HasFixedRecord()) return;
  // The names are matched by position: cheques, debit notes, credit notes. Reordering the members
  // of the structure would swap the formats without a compile error.
  const shell::TBankFormatNames names{Field("FB_FORMATOCHEQUES"), Field("FB_FORMATOSNDEBITOS"),
                                      Field("FB_FORMATOSNCREDITO")};
  ShowMade<shell::IBankFormats>(shell::kBankFormatsClass, [&](auto& w, ui::TForm& f) {
    w.SetReadOnly(true);
    if (!w.LoadAccount(account, names)) return false;
    f.SetCaption(QString::fromStdString("Formatos de : " + account + " " + Field("FB_DESCRIPCION")));
    return true;
  });
}

void TQuenzInfoBancosForm::ShowAccounting() {
  // All ten values come from the bank row itself, which is why this action needs no fixed-data
  // record. They are gathered before the window is made.
  shell::TBankAccounting a;
  a.CuentaBanco = Field("FB_CUENTABANCO");
  a.CuentaDebito = Field("FB_CUENTADEBITO");
  a.CuentaComision1 = Field("FB_CUENTACOMISION1");
  a.CuentaComision2 = Field("FB_CUENTACOMISION2");
  a.CuentaCaja = Field("FB_CUENTACAJA");
  a.ConceptoBanco = Field("FB_CONCEPTOBANCO");
  a.ConceptoDebito = Field("FB_CONCEPTODEBITO");
  a.ConceptoComision1 = Field("FB_CONCEPTOCOMISION1");
  a.ConceptoComision2 = Field("FB_CONCEPTOCOMISION2");
  a.ConceptoCaja = Field("FB_CONCEPTOCAJA");
  ShowMade<shell::IAccountsWindow>(shell::kAccountsWindowClass, [&](auto& w, ui::TForm&) {
    w.SetBankAccounting(a);
    return true;
  });
}

// ---- bank concepts ----

TQuenzInfoConceptosForm::TQuenzInfoConceptosForm(QWidget* owner) : TQuenzInfoBankListForm(owner) {}

// This pointer is separate from the accounts window's, so one window of each kind can be
// registered at the same time.
QPointer<TQuenzInfoConceptosForm>& TQuenzInfoConceptosForm::Instance() {
  static QPointer<TQuenzInfoConceptosForm> instance;
  return instance;
}

void TQuenzInfoConceptosForm::FormCreate() {
  TQuenzInfoBankListForm::FormCreate();
  StatisticsType = "8";
  StatisticsCodeField = "FBC_CODIGO";
}

TTarvelTable* TQuenzInfoConceptosForm::ModuleTable() { return shell::BancosFiles()->FBC_CONCEPTO; }
TTarvelTable* TQuenzInfoConceptosForm::ConfigTable() { return shell::BancosFiles()->FBC_CONCEPTOCONFIG; }

std::string TQuenzInfoConceptosForm::CaptionText(const std::string& TitleSuffix) {
  Instance() = this;
  return MenuTitle("Menu_Conceptos", "C&onceptos") + TitleSuffix;
}

std::string TQuenzInfoConceptosForm::StatisticsColumnTitle(int Column) {
  static const char* const kTitles[] = {"No. Operaciones ", "Total Débitos $", "Total Créditos $ ", "Saldo Mes $"};
  // LastColumn is 3 for the concepts, matching these four titles; column 4 already gets the
  // fallback.
  return Column >= 0 && Column <= 3 ? kTitles[Column] : "Estadistica";
}

void TQuenzInfoConceptosForm::ItemsButtonClick(QObject* Sender) {
  TChosenRecord chosen(*this);
  if (!chosen.Found()) return;
  // The Tags are numbered per window: 10 opens the reports here but the print formats for the
  // accounts. None of these cases looks for a fixed-data record first.
  switch (ui::TagOf(Sender)) {
    case 9: ShowStandardMessage(0); break;
    case 10: ShowBankReports(3, Field("FBC_CODIGO")); break;
    case 11: ShowStatistics({.LastColumn = 3, .Mode = 0}); break;
    default: break;
  }
}

}  // namespace tarvel::records

#include "moc_QuenzInfoBancosForm.cpp"
