/*
 * Fills two dialogs from a bank account's row in the shared FX_FIXED table: one with the balances
 * and the last reconciliation, one with the next cheque number and the print format names.
 * FormCreate blanks the number entries, so LoadAccount has to run after it and before the window
 * is shown, when FormShow applies the read-only flag. Both LoadAccount methods rely on
 * FindAccountRecord leaving the table on the account's row and read its fields from there. The
 * balances window also remembers the account, because its transaction list borrows the shared bank
 * transactions table and narrows it to that account.
 */
#include "app/inventory/ui/QuenzBancosSaldosForm.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <climits>
#include <memory>
#include <vector>

#include "app/inventory/core/CommissionLayout.h"
#include "app/records/ui/CodeColumn.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/RangeTableRecord.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "ui_QuenzBancosFormatosForm.h"
#include "ui_QuenzBancosSaldosForm.h"

namespace tarvel::inventory {

// Moves the shared table's cursor. Callers read the current row straight after a true result, so
// nothing may reposition FX_FIXED in between.
bool FindAccountRecord(const std::string& Account) {
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  fixed->Refresh();
  return fixed->FindKey({data::TVariant("6"), data::TVariant(Account)});
}

// ---- balances ----

TQuenzBancosSaldosForm::TQuenzBancosSaldosForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzBancosSaldosForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetHelpContext(50500);
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(ui->B_Ultima006, &QPushButton::clicked, this, [this] { B_Ultima006Click(); });
}

// Defaulted here, where the generated Ui class is complete; the header just declares it, and
// unique_ptr needs the full type to delete it.
TQuenzBancosSaldosForm::~TQuenzBancosSaldosForm() = default;

void TQuenzBancosSaldosForm::FormCreate() {
  TEForm::FormCreate();
  ClearValues();
  // User code 1 counts as the administrator; for other users Edit_Transito and Edit_Diferido are
  // disabled.
  const bool administrator = shell::SessionUser().UserCode == "1";
  ui->Edit_Transito->setEnabled(administrator);
  ui->Edit_Diferido->setEnabled(administrator);
}

// Tag 125 marks the labels that hold values, so captions with another tag keep their text.
// Children are searched by type, so a number entry added to the form is zeroed without a change
// here.
void TQuenzBancosSaldosForm::ClearValues() {
  for (ui::TQuenzNumberEdit* e : findChildren<ui::TQuenzNumberEdit*>()) e->SetInitText(0);
  for (QLabel* l : findChildren<QLabel*>())
    if (ui::TagOf(l) == 125) l->clear();
  ui->Edit_UltimaConcilacion->clear();
}

// When the record is missing it returns before touching FAccount or a control. Otherwise the five
// amounts come from currency fields of the row, and the reconciliation figures are decoded from
// one blob.
bool TQuenzBancosSaldosForm::LoadAccount(const std::string& Account) {
  if (!FindAccountRecord(Account)) return false;
  FAccount = Account;
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  const std::pair<ui::TQuenzNumberEdit*, const char*> edits[] = {{ui->Edit_SaldoAnterior, "FX_COSTOINICIALINV"},
                                                                 {ui->Edit_Transito, "FX_SALDOADELANTOEXT"},
                                                                 {ui->Edit_Diferido, "FX_SALDOADELANTO"},
                                                                 {ui->Edit_SaldoActual, "FX_SALDOMONEDAEXT"},
                                                                 {ui->Edit_SaldoDisponible, "FX_SALDO"}};
  for (const auto& [edit, field] : edits) edit->SetInitText(fixed->FieldByName(field)->AsCurrency());
  // If the field is not a blob field the cast gives null, and an empty byte string is decoded
  // instead of following a null pointer.
  auto* blob = dynamic_cast<data::TBlobField*>(fixed->FieldByName("FX_LASTOPERATION"));
  const shell::TLastReconciliation last = shell::DecodeLastReconciliation(blob ? blob->AsBytes() : std::string());
  const int decimals = shell::CommonSettings().DefaultAmountDecimals;
  // A date of 0 counts as no date, so Label_Fecha is not written rather than showing the day that
  // 0 stands for.
  if (last.Fecha > 0) ui->Label_Fecha->setText(QString::fromStdString(FormatDateTime("ddddd", last.Fecha)));
  ui->Label_Saldo->setText(QString::fromStdString(ReconciliationAmountText(last.SaldoAnterior, decimals)));
  ui->Label_SaldoFinal->setText(QString::fromStdString(ReconciliationAmountText(last.SaldoFinal, decimals)));
  ui->Label_Cheques->setText(
      QString::fromStdString(ReconciliationCountText(last.Cheques, last.MontoCheques, decimals)));
  ui->Label_NotasD->setText(
      QString::fromStdString(ReconciliationCountText(last.NotasDebito, last.MontoNotasDebito, decimals)));
  ui->Label_Depositos->setText(
      QString::fromStdString(ReconciliationCountText(last.Depositos, last.MontoDepositos, decimals)));
  ui->Label_NotasCr->setText(
      QString::fromStdString(ReconciliationCountText(last.NotasCredito, last.MontoNotasCredito, decimals)));
  return true;
}

void TQuenzBancosSaldosForm::FormShow() {
  TEForm::FormShow();
  ui->B_Ultima006->setEnabled(true);
  ui->GroupBox1->setEnabled(true);
  // The flag can disable the group but nothing here enables it again, so it must be set before the
  // window is shown.
  if (FBalancesReadOnly) ui->GroupBox2->setEnabled(false);
  ui->Edit_UltimaConcilacion->setEnabled(false);
  ui->B_Recalcular022->setVisible(false);
}

// Narrows the shared transactions table to the account's last rows, shows them modally and then
// puts the table back. It depends on FAccount, so LoadAccount must have succeeded first.
void TQuenzBancosSaldosForm::B_Ultima006Click() {
  TTarvelTable* transactions = shell::BancosFiles()->FTB_TRANBANCOS;
  // The columns outlive the list window, which points at them.
  std::vector<std::unique_ptr<records::TNewControl>> columns;
  std::vector<records::TNewControl*> layout;
  ui::TFormPtr<records::TQuenzInfoForm> list(ui::TForm::Create<records::TQuenzInfoForm>(this));
  // Declared after the list window, the layout and the columns, so it is destroyed before them, on
  // early returns and exceptions too. It deletes the controls while the column objects still
  // exist. Exceptions are swallowed because one leaving a destructor would end the program.
  struct TAtEnd {
    TTarvelTable* Table;
    std::string Index;
    std::vector<std::unique_ptr<records::TNewControl>>& Columns;
    ~TAtEnd() {
      try {
        Table->SetIndexName(Index);
        Table->CancelRange();
      } catch (...) {
      }
      for (auto& c : Columns) delete c->Control.data();
    }
  } atEnd{transactions, transactions->IndexName(), columns};

  list->HideSearchBox = true;
  list->Table = transactions;
  list->MasterTable = transactions;
  const int font = list->fontMetrics().averageCharWidth();
  // The order of the calls to this helper sets the order of the columns. The controls are hidden
  // children of this form until the guard above deletes them.
  auto add = [&](const char* Title, records::TControlKind Kind, const char* Field, int Width, QWidget* Control) {
    columns.push_back(records::MakeCodeColumn(Title, Kind, Field, Width, font));
    Control->setParent(this);
    Control->setVisible(false);
    columns.back()->Control = Control;
  };
  auto* kinds = new ui::TwwDBComboBox();
  kinds->SetItems({QStringLiteral("CH"), QStringLiteral("ND"), QStringLiteral("DP"), QStringLiteral("NC")});
  add("Tipo", records::ckChoiceList, "FTB_TIPO", 40, kinds);
  add("Fecha", records::ckDateEdit, "FTB_FECHA", 90, new ui::TQuenzDateEdit());
  add("Liberación", records::ckDateEdit, "FTB_FECHALIBERACION", 90, new ui::TQuenzDateEdit());
  add("Documento", records::ckTextEdit, "FTB_DOCUMENTO", 100, new ui::TQuenzEdit());
  add("Beneficiario", records::ckTextEdit, "FTB_BENEFICIARIO", 200, new ui::TQuenzEdit());
  add("Monto", records::ckNumberEdit, "FTB_MONTO", 110, new ui::TQuenzNumberEdit());
  add("Concepto", records::ckTextEdit, "FTB_CONCEPTO", 200, new ui::TQuenzEdit());
  // The list window takes plain pointers, while the columns vector keeps ownership.
  for (auto& c : columns) layout.push_back(c.get());
  list->LayoutControls = &layout;
  list->WindowTitle = "Ultimas 20 transacciones";
  if (!list->InitForm(list.get())) return;
  transactions->SetIndexName("FTB_KEYORDEN");
  // Giving just the first key part selects the whole account; Last then stands on its final row in
  // this index's order.
  transactions->SetRange({data::TVariant(FAccount)}, {data::TVariant(FAccount)});
  transactions->Last();
  if (transactions->RecordCount() > kLastTransactions) {
    // With a limit of 20, as the title says, and 50 rows, the cursor goes back 19 from row 50 to
    // row 31. The second range starts at that row's BASE_AUTOINCREMENT and leaves rows 31 to 50.
    // With 20 rows or fewer the first range stays.
    transactions->MoveBy(-(kLastTransactions - 1));
    const int from = transactions->FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    transactions->SetRange({data::TVariant(FAccount), data::TVariant(from)},
                           {data::TVariant(FAccount), data::TVariant(INT_MAX)});
  }
  list->UpdateScrollBar();
  transactions->First();
  // Being at the end right after First means the range is empty, so the message replaces the list
  // window.
  if (transactions->Eof()) {
    ShowStandardMessage(9);
    return;
  }
  list->ReloadFromFirst(true);
  list->ShowModal();
}

// ---- print formats ----

TQuenzBancosFormatosForm::TQuenzBancosFormatosForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzBancosFormatosForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetHelpContext(50750);
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

TQuenzBancosFormatosForm::~TQuenzBancosFormatosForm() = default;

void TQuenzBancosFormatosForm::FormCreate() {
  TEForm::FormCreate();
  ui->Edit_Cheque->SetInitText(0);
}

bool TQuenzBancosFormatosForm::LoadAccount(const std::string& Account, const shell::TBankFormatNames& Names) {
  if (!FindAccountRecord(Account)) return false;
  const double next = shell::SistemaFiles()->FX_FIXED->FieldByName("FX_EXISTENCIA")->AsFloat();
  // The entry takes its value in ten-thousandths, so cheque number 1234 is handed over as
  // 12340000.
  ui->Edit_Cheque->SetInitText(static_cast<entry::Currency>(next) * 10000);
  const std::pair<QComboBox*, const std::string*> lists[] = {{ui->Formato_Cheques, &Names.Cheques},
                                                             {ui->Formato_Creditos, &Names.CreditNotes},
                                                             {ui->Formato_Debitos, &Names.DebitNotes}};
  // Clearing first keeps a repeated load from piling up names; each box ends with a single,
  // selected entry, which is blank if the name is empty.
  for (const auto& [list, name] : lists) {
    list->clear();
    list->addItem(QString::fromStdString(*name));
    list->setCurrentIndex(0);
  }
  return true;
}

void TQuenzBancosFormatosForm::FormShow() {
  TEForm::FormShow();
  // Disabling the panel also disables the controls inside it.
  ui->PanelBack->setEnabled(!FReadOnly);
}

}  // namespace tarvel::inventory

#include "moc_QuenzBancosSaldosForm.cpp"
