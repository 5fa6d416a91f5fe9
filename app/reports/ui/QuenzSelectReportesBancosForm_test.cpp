// The bank report window, its transaction filter and the reports its
// library prints.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <map>

#include "app/records/ui/LoadModule.h"
#include "app/records/ui/ListLayout.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/core/BankReportBlock.h"
#include "app/reports/ui/QuenzFiltrarTransaccionesForm.h"
#include "app/reports/ui/QuenzSelectReportesBancosForm.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/reports/ui/SelectReportsFixture_testutil.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCommissions.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/data/AccountingPackage.h"
#include "platform/suite/ReportListing.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using ui::testing::Find;

using BankForm = TQuenzSelectReportesBancosForm;
using BankFilter = TQuenzFiltrarTransaccionesForm;

// A list window driven as a user does. Enter in the search box runs the
// search (an emptied box lists every row).
void SearchList(records::TQuenzInfoForm& List, const QString& Text) {
  // The Enter key below goes to the application's focus widget, and there is one only while a
  // window is active. So the list is activated and waited for before the search box takes the
  // focus. A failed wait ends only this helper; the calling test goes on.
  List.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&List));
  QComboBox* search = Find<QComboBox>(List, "TextSearch");
  search->setEditText(Text);
  search->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}
// The row of Key in the list (-1 when it is not listed).
int RowOf(const records::TQuenzInfoForm& List, const std::string& Key) {
  // Returns the first row whose key equals Key exactly. The index is then handed to ChooseRow, so
  // RowKeys and the items of "ListItems" must be in the same order.
  for (int i = 0; i < static_cast<int>(List.RowKeys.size()); ++i)
    if (List.RowKeys[i] == Key) return i;
  // An unlisted key needs no check by the caller: ChooseRow asks the list widget for item -1, gets
  // null and stops with the row number in its message.
  return -1;
}
// A double click on row Row chooses it.
void ChooseRow(records::TQuenzInfoForm& List, int Row) {
  auto* rows = Find<QListWidget>(List, "ListItems");
  QListWidgetItem* item = rows->item(Row);
  ASSERT_NE(item, nullptr) << Row;
  // The item's rectangle is in viewport coordinates. A row scrolled out of view would have its
  // centre outside the viewport and the double click would miss it.
  rows->scrollToItem(item);
  ui::testing::DoubleClick(rows->viewport(), rows->visualItemRect(item).center());
}

// One row for AddTransaction, filled in field order, so the defaults at the end let a test leave
// out what it doesn't need: {account, 2, "DP-901", 10.00, 4, "101002"} has a concept, no
// beneficiary and reconciliation number 0. Kinds 0 and 1 take money out of the account and the
// others put it in, as the bank book test sums them.
struct TBankTransaction {
  std::string Bank;
  int Kind;
  std::string Document;
  double Amount;
  int Day;  // of March 2026
  std::string Concept = "", Beneficiary = "";
  int Reconciliation = 0;
};

// Adds to the selection fixture what the bank tests share: a window made in the order its callers
// use, a way to act inside the modal filter, rows for the transactions table and the text of the
// last printed PDF. Options and folders are program-wide, so the fixture keeps copies and puts
// them back after each test.
class BankReportTest : public testing::SelectReportsFixture {
 protected:
  void SetUp() override {
    SelectReportsFixture::SetUp();
    // The period spans the whole of 2026, so the March rows of AddTransaction fall inside it. The
    // concepts report is expected to start from this same first date.
    shell::SessionSettings().FechaInicioPeriodo = "01/01/2026";
    shell::SessionSettings().FechaFinPeriodo = "31/12/2026";
    // Bank debits are on by default here; the test of the hidden filter box turns them off before
    // it makes its window.
    shell::SessionSettings().ImpDebitoBancario = 1;
    // Copied before a test body can change them. Several tests flip single option flags, and
    // MakeBankAccounting points the program at an accounting package inside the test's own folder;
    // left in place, either would change the windows of later tests.
    FModules = shell::UserModuleGlobals();
    FFolders = shell::FolderSettings();
  }
  void TearDown() override {
    shell::UserModuleGlobals() = FModules;
    shell::FolderSettings() = FFolders;
    SelectReportsFixture::TearDown();
  }
  // Keeps the order an opening list uses: kind first, then the preset code, then the beneficiary
  // mode, and only then the show, which runs the window's FormShow. An empty Code makes no
  // SetPresetCode call, so the window counts as opened without a list behind it. The window is
  // shown without a modal loop, so the test can go on clicking in it.
  ui::TFormPtr<BankForm> Make(int Kind, const std::string& Code = "", bool Beneficiary = false) {
    ui::TFormPtr<BankForm> form(ui::TForm::Create<BankForm>(nullptr));
    form->CreateReporte(Kind);
    if (!Code.empty()) form->SetPresetCode(Code);
    if (Beneficiary) form->SetBeneficiaryMode(1);
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }
  // Shows the filter and lets Then act on it while it is shown.
  static void ShowFilter(BankForm& form, std::function<void(BankFilter&)> Then = nullptr) {
    // The answer is queued before the click because the click opens the filter modally and comes
    // back only when it is closed. Then is captured by value, and the cast relies on the filter
    // being the next modal window to open.
    ui::testing::AnswerNextModal([Then](QWidget& w) {
      if (Then) Then(static_cast<BankFilter&>(w));
      return ui::mrOk;
    });
    ui::testing::ClickControl(form, "B_Filtros007");
  }
  // Writes through a table object of its own, so the record positions of the tables the windows
  // work with don't move. Tests that print call it before the print, since the report reads the
  // stored rows.
  void AddTransaction(const TBankTransaction& t) {
    TTarvelTable table(nullptr);
    shell::OpenDataTable(&table, "Stransbanco");
    table.Append();
    table.FieldByName("FTB_BANCO")->SetAsString(t.Bank);
    table.FieldByName("FTB_TIPO")->SetAsInteger(t.Kind);
    table.FieldByName("FTB_DOCUMENTO")->SetAsString(t.Document);
    // Currency is a whole number of ten-thousandths: 150.25 becomes 1502500. The cast cuts off
    // instead of rounding, which loses nothing for the quarters and whole amounts used here; an
    // amount without an exact binary form could come out one unit low.
    table.FieldByName("FTB_MONTO")->SetAsCurrency(static_cast<std::int64_t>(t.Amount * 10000));
    TDateTime date = 0;
    // Day must be a real day of March, 1 to 31, as the result of the conversion isn't looked at.
    TryEncodeDate(2026, 3, t.Day, date);
    table.FieldByName("FTB_FECHA")->SetAsDateTime(date);
    table.FieldByName("FTB_FECHALIBERACION")->SetAsDateTime(date);
    table.FieldByName("FTB_CODECONCEPTO")->SetAsString(t.Concept);
    // The concept's text is stored in the transaction itself, so a row can name a concept that no
    // test added to the concepts table: code "VEN" gives "Concepto VEN", no code gives "Varios".
    table.FieldByName("FTB_CONCEPTO")->SetAsString(t.Concept.empty() ? "Varios" : "Concepto " + t.Concept);
    table.FieldByName("FTB_CODEBENEFICIARIO")->SetAsString(t.Beneficiary);
    table.FieldByName("FTB_BENEFICIARIO")->SetAsString(t.Beneficiary.empty() ? "" : "Beneficiario " + t.Beneficiary);
    // Zero leaves the row unreconciled; the status tests expect a row with a number, such as 7,
    // under RadioStatus1 and a row with 0 outside it.
    table.FieldByName("FTB_NUMEROCONCILIACION")->SetAsInteger(t.Reconciliation);
    table.Post();
    table.Close();
  }
  // The accounting package (the demo package and one third party) in the
  // copy, with its folders set as a log-in sets them.
  void MakeBankAccounting() {
    // The package is created on disk first and only then made the current one. Both tests that use
    // it call this before making the window, because the window settles its accounting mode while
    // it is set up.
    shell::MakeAccountingPackage(NativeOf(Base() + "Conta\\"));
    shell::UseAccountingPackage(Base() + "Conta\\");
    TTarvelTable t(nullptr);
    // The third party goes straight into the package's own file through a separate table, which is
    // closed again before a window lists it. "T01" is the key the beneficiary picker is later told
    // to choose.
    t.SetDatabaseName(Base() + "Conta\\CONTAB\\DATA\\");
    t.SetTableName("k7CAuxiliares.DAT");
    t.Open();
    t.Append();
    t.FieldByName("CODIGO")->SetAsString("T01");
    t.FieldByName("DESCRIPCION")->SetAsString("Tercero Uno");
    t.Post();
    t.Close();
  }
  // Runs the report to the PDF printer and answers its text.
  QString PrintedText(BankForm& form) {
    // Clicking the printer button writes a PDF, and the path of the newest one is read back.
    // Unreadable text comes back as an empty string, so a test that checks what is absent must
    // first check that the text isn't empty: nothing is contained in an empty string, and such
    // checks would pass without a report.
    ui::testing::ClickControl(form, "B_Impresora004");
    const QString pdf = ui::TPrinters::LastPdfFile();
    const std::optional<QString> text = ui::testing::PdfText(pdf, true);
    return text ? *text : QString();
  }
  shell::TUserModuleGlobals FModules;
  shell::TFolderSettings FFolders;
};

// The bank and system tables: those the window found open stay open for the
// window that works with them, those it opened close with it; opened from
// the bank list it leaves them open.
TEST_F(BankReportTest, TheWindowClosesOnlyTheTablesItOpened) {
  // Code does double duty: empty, Make sets no preset and the window treats the tables as its own
  // to close; filled, the window counts as opened from the bank list and leaves them open even
  // though it opened them.
  struct TCase {
    const char* Name;
    bool OpenBefore;
    std::string Code;  // from the bank list
    bool WantOpenAfter;
  } cases[] = {
      {"found open", true, "", true},
      {"found closed", false, "", false},
      {"found closed, from the list", false, shell::kDemoAccount20, true},
  };
  shell::TBancosFiles* bancos = shell::BancosFiles();
  ASSERT_NE(bancos, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case sets its own starting state, since the first and the last one end with the tables
    // open.
    if (c.OpenBefore)
      bancos->BancosOpenFiles();
    else
      bancos->BancosCloseFiles();
    {
      // The inner block destroys the window before the tables are looked at, so both its closing
      // and its destructor have run. Inside it the tables must be open in each case, whatever
      // state they were found in.
      auto form = Make(kBankTransactionsReport, c.Code);
      EXPECT_TRUE(bancos->FB_BANCO->Active());
      form->Close();
    }
    EXPECT_EQ(bancos->FB_BANCO->Active(), c.WantOpenAfter);
    EXPECT_EQ(bancos->FM_MONEDAS->Active(), c.WantOpenAfter);
  }
}

// ---- the transaction filter ----

TEST_F(BankReportTest, WithoutBankDebitsTheBoxHidesAndTheBoxesBelowCloseTheGap) {
  shell::SessionSettings().ImpDebitoBancario = 0;
  auto form = Make(1, shell::kDemoAccount20);
  BankFilter& f = *form->Filtro;
  auto box = [&f](const char* name) { return Find<QCheckBox>(f, name); };
  // Read before the filter is first shown. The boxes move up only when it is shown, so this is
  // still the place the bank debit box had and the one the deposits box must take over.
  const int debitTop = box("Check_DebitoBancario")->y();
  ShowFilter(*form, [this](BankFilter& w) { SavePicture(w, "bank-filter-without-bank-debit"); });
  // The filter is closed again by now, and isVisible would be false for each box in it. isHidden
  // tells only whether the box itself was hidden.
  EXPECT_TRUE(box("Check_DebitoBancario")->isHidden());
  EXPECT_EQ(box("Check_Depositos")->y(), debitTop);
  EXPECT_EQ(box("Check_Creditos")->y(), box("Check_Depositos")->y() + box("Check_Depositos")->height() + 5);
  EXPECT_EQ(box("CheckTransferencias")->y(), box("Check_Creditos")->y() + box("Check_Creditos")->height() + 5);
  EXPECT_TRUE(box("Check_DebitoBancario")->isChecked());
  EXPECT_EQ(Find<QLabel>(f, "LabelProveedor")->text(), "Proveedores  :");
  // The hidden box still counts as checked, until "Desmarcar Todas".
  ui::testing::ClickControl(*form, "B_Impresora004");
  ASSERT_FALSE(Calls().empty());
  // One character for each of the six type boxes, "1" for checked. The hidden bank debit box is
  // among them, hence six ones and not five.
  EXPECT_EQ(LastText(BankBlock::Tipos), "111111");
  ui::testing::AnswerNextModal([&](QWidget&) {
    EXPECT_TRUE(testing::ChoosePopupEntry(*Find<QGroupBox>(f, "GroupTipo"), "Desmarcar Todas"));
    EXPECT_FALSE(box("Check_DebitoBancario")->isChecked());
    // With the others cleared, the cheques box alone gives "100000", which also shows that its
    // flag is the first of the six.
    box("Check_Cheques")->setChecked(true);
    return ui::mrOk;
  });
  ui::testing::ClickControl(*form, "B_Filtros007");
  ui::testing::ClickControl(*form, "B_Impresora004");
  EXPECT_EQ(LastText(BankBlock::Tipos), "100000");
}

// Measures the filter twice, with both optional rows and with neither, and compares the heights.
// The rows are taken out when the report window is made, not when the filter is shown, so the
// height can be read right after Make.
TEST_F(BankReportTest, OptionalRowsShortenTheFilterByTwoRowsAndTwentyPixels) {
  struct TCase {
    bool Clasificacion, Centro;
  } cases[] = {{true, true}, {false, false}};
  int heights[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    // Flag 4 governs the classification row and flag 5 the cost centre row. They have to be set
    // before Make, which builds the filter from them.
    shell::UserModuleGlobals().BancosAvanzadas[4] = cases[i].Clasificacion;
    shell::UserModuleGlobals().BancosAvanzadas[5] = cases[i].Centro;
    auto form = Make(1);
    BankFilter& f = *form->Filtro;
    QWidget* classification = Find<QWidget>(f, "ComboOperacion");
    QPushButton* accept = Find<QPushButton>(f, "B_Iniciar015");
    heights[i] = f.height();
    EXPECT_EQ(classification->isHidden(), !cases[i].Clasificacion);
    EXPECT_EQ(Find<QLineEdit>(f, "Edit_CentroDeCosto")->isHidden(), !cases[i].Centro);
    if (!cases[i].Clasificacion) {
      // A hidden widget keeps its geometry, so the classification box can still serve as the mark:
      // the accept button moves up to ten pixels below its top.
      EXPECT_EQ(accept->y(), classification->y() + 10);
      ShowFilter(*form, [this](BankFilter& w) { SavePicture(w, "bank-filter-without-optional-rows"); });
    }
    EXPECT_EQ(accept->text(), "&Aceptar");
    EXPECT_TRUE(Find<QPushButton>(f, "B_Cancelar002")->isHidden());
    // With the cancel button hidden, the accept button stands alone in the middle. The division
    // drops a half pixel: a filter 401 wide with a button 80 wide would put it at 160.
    EXPECT_EQ(accept->x(), (f.width() - accept->width()) / 2);
  }
  // The windows of the loop are gone, so one more is made just to read the row heights. It has the
  // options of the second case; the hidden boxes still report their size. Two boxes of 21 pixels,
  // for example, would ask for a difference of 62.
  auto form = Make(1);
  BankFilter& f = *form->Filtro;
  EXPECT_EQ(heights[0] - heights[1],
            Find<QWidget>(f, "ComboOperacion")->height() + Find<QWidget>(f, "Edit_CentroDeCosto")->height() + 20);
}

// A picker leaves two things in the filter, the text in the box and the code behind it, and the
// report gets both. The code counts only while the box still shows the picked text, so an edited
// box must send its text with an empty code.
TEST_F(BankReportTest, PickedCodesLastWhileTheirBoxShowsThePick) {
  AddRow("Sconceptos", {{"FBC_CODIGO", "NOM"}, {"FBC_DESCRIPCION", "Nómina"}});
  AddRow("Sbeneficiario", {{"FBB_CODIGO", "B1"}, {"FBB_DESCRIPCION", "Luz Eléctrica"}});
  auto form = Make(1);
  BankFilter& f = *form->Filtro;
  QLineEdit* conceptBox = Find<QLineEdit>(f, "EditConcepto");
  QLineEdit* user = Find<QLineEdit>(f, "ActualUser");
  records::testing::AnswerByChoosing("NOM", "bank-filter-concepts");
  // The filter is never shown in this test. QPushButton's click() runs the handler of an enabled
  // button even in a window that isn't on screen.
  Find<QPushButton>(f, "DetallarCategorias006")->click();
  EXPECT_EQ(conceptBox->text(), "Nómina");
  EXPECT_EQ(f.FCodigoConcepto, "NOM");
  // Typing drops the code: the report filters by the text alone.
  conceptBox->setText("Nómina extra");
  // setText sends textChanged but not textEdited, so the code is dropped on a change made by the
  // program as well as on one typed by the user.
  EXPECT_EQ(f.FCodigoConcepto, "");
  records::testing::AnswerByChoosing("B1", "bank-filter-beneficiaries");
  Find<QPushButton>(f, "Detalle006")->click();
  EXPECT_EQ(Find<QLineEdit>(f, "EditBeneficiario")->text(), "Luz Eléctrica");
  EXPECT_EQ(f.FCodigoBeneficiario, "B1");
  // The filter was neither shown nor accepted, yet its boxes reach the block: the window reads
  // them when the report runs.
  ui::testing::ClickControl(*form, "B_Impresora004");
  EXPECT_EQ(LastText(BankBlock::Concepto), "Nómina extra");
  EXPECT_EQ(LastText(BankBlock::ConceptoCodigo), "");
  EXPECT_EQ(LastText(BankBlock::Beneficiario), "Luz Eléctrica");
  EXPECT_EQ(LastText(BankBlock::BeneficiarioCodigo), "B1");
  // A picked user, then Backspace: both the name and the code go.
  ui::testing::AnswerNextModal([](QWidget& w) {
    auto& list = static_cast<records::TQuenzInfoForm&>(w);
    // The search is run with the text the list opened with, so the rows are the ones a user would
    // first see. Any user will do, so the first row is chosen.
    SearchList(list, Find<QComboBox>(list, "TextSearch")->currentText());
    ChooseRow(list, 0);
    return ui::mrNone;
  });
  Find<QPushButton>(f, "DetalleUsuariosDiario006")->click();
  EXPECT_FALSE(user->text().isEmpty());
  // The list row is chosen by position, and the code comes from the chosen user's record: "1" in
  // the test data.
  EXPECT_EQ(f.FCodigoUsuario, "1");
  // One Backspace empties the whole box instead of taking off its last character, and the code
  // goes with it. A name cut short would no longer stand for the picked user.
  QTest::keyClick(user, Qt::Key_Backspace);
  EXPECT_EQ(user->text(), "");
  EXPECT_EQ(f.FCodigoUsuario, "");
}

// Covers the moment between a choice in a list and the look-up of its record. The row is deleted
// while the list still shows it, so the picker gets a key it can no longer find. The concept and
// user pickers end in different states, and both are fixed here.
TEST_F(BankReportTest, AKeyNoLongerInItsTableKeepsThePartsStates) {
  AddRow("Sconceptos", {{"FBC_CODIGO", "NOM"}, {"FBC_DESCRIPCION", "Nómina"}});
  auto form = Make(1);
  BankFilter& f = *form->Filtro;
  // The chosen row is deleted while the list is open.
  auto chooseAndDelete = [](const std::string& Key, TTarvelTable* Table) {
    // Key and Table are captured by value because the answer runs later, when the picker button is
    // clicked and chooseAndDelete has long returned.
    ui::testing::AnswerNextModal([Key, Table](QWidget& w) {
      auto& list = static_cast<records::TQuenzInfoForm&>(w);
      SearchList(list, "");  // past the account mask
      // The row number is taken before the record is deleted. The open list keeps its rows, so the
      // double click still lands on the deleted one.
      const int row = RowOf(list, Key);
      if (Table->FindKey({data::TVariant::FromString(Key)})) Table->Delete();
      ChooseRow(list, row);
      return ui::mrNone;
    });
  };
  // The conceptBox picker: the box emptied, the key kept as code.
  QLineEdit* conceptBox = Find<QLineEdit>(f, "EditConcepto");
  QLineEdit* user = Find<QLineEdit>(f, "ActualUser");
  conceptBox->setText("antes");
  chooseAndDelete("NOM", bancos->FBC_CONCEPTO);
  Find<QPushButton>(f, "DetallarCategorias006")->click();
  EXPECT_EQ(conceptBox->text(), "");
  // The description can't be read, so the box is emptied in place of "antes", while the key chosen
  // in the list is itself the code and stays.
  EXPECT_EQ(f.FCodigoConcepto, "NOM");
  // The user picker: the box left empty, the previous code held.
  user->setText("Anterior");
  f.FCodigoUsuario = "9";
  TTarvelTable* users = sistema->F_USUARIOS;
  users->First();
  // The users list has the name as its key, unlike the concepts list, whose key is the code. With
  // the record gone there is no code to take from the choice.
  const std::string key = users->FieldByName("Nombre")->AsString();
  chooseAndDelete(key, users);
  Find<QPushButton>(f, "DetalleUsuariosDiario006")->click();
  EXPECT_EQ(user->text(), "");
  // The box was emptied, yet "9" from before the pick is still held, where the concept picker
  // replaced its code with the new key.
  EXPECT_EQ(f.FCodigoUsuario, "9");
}

// The same two buttons open different lists: accounts and third parties when the accounting
// package is installed, the bank's own concepts and beneficiaries when the user's options keep
// them apart. Rows exist in both sets, so each pick shows which list was opened.
TEST_F(BankReportTest, WithTheAccountingPackageTheListsAreItsAccountsAndThirdParties) {
  AddRow("Sconceptos", {{"FBC_CODIGO", "NOM"}, {"FBC_DESCRIPCION", "Nómina"}});
  AddRow("Sbeneficiario", {{"FBB_CODIGO", "B1"}, {"FBB_DESCRIPCION", "Luz Eléctrica"}});
  MakeBankAccounting();
  // Shows the cost centre row, which the second part of the test needs; like the package, it must
  // be set before the window is made.
  shell::UserModuleGlobals().BancosAvanzadas[5] = true;
  auto form = Make(1);
  BankFilter& f = *form->Filtro;
  struct TCase {
    const char* Button;
    const char* Title;
    const char* Key;
    const char* Box;
    // Points into the filter of the window above and is read after the pick, so form must outlive
    // both case tables.
    std::string* Code;
    const char* Shown;
  } cases[] = {
      {"DetallarCategorias006", "Información de cuentas", "101002", "EditConcepto", &f.FCodigoConcepto, "Banco Unión"},
      {"Detalle006", "Información de Terceros", "T01", "EditBeneficiario", &f.FCodigoBeneficiario, "Tercero Uno"}};
  for (const TCase& c : cases) {
    QString title;
    ui::testing::AnswerNextModal([&title, &c](QWidget& w) {
      // Taken while the list is open, as the window may be gone once the click returns.
      title = w.windowTitle();
      auto& list = static_cast<records::TQuenzInfoForm&>(w);
      SearchList(list, "");  // past the account mask
      ChooseRow(list, RowOf(list, c.Key));
      return ui::mrNone;
    });
    Find<QPushButton>(f, c.Button)->click();
    EXPECT_EQ(title, c.Title);
    EXPECT_EQ(Find<QLineEdit>(f, c.Box)->text(), c.Shown);
    EXPECT_EQ(*c.Code, c.Key);
  }
  // A cost centre that is not of movement is refused with its warning.
  ui::testing::ClearShownMessages();
  records::testing::AnswerByChoosing("01", "bank-filter-cost-centres");
  // Two answers are waiting in order: the first chooses "01" in the list, the second closes the
  // warning that the choice brings up. Queued the other way round, the list would get the plain
  // OK.
  ui::testing::AnswerNextModal(ui::mrOk);
  QLineEdit* centre = Find<QLineEdit>(f, "Edit_CentroDeCosto");
  Find<QPushButton>(f, "BInfoCentro_006")->click();
  EXPECT_EQ(centre->text(), "");
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "El centro de costo debe ser de movimiento");
  // "0101" is a centre of movement, so it is accepted with no message, and no second answer is
  // queued.
  records::testing::AnswerByChoosing("0101", "bank-filter-cost-centre");
  Find<QPushButton>(f, "BInfoCentro_006")->click();
  EXPECT_EQ(centre->text(), "0101");
  // Delete behaves as Backspace does in the user box: a single key empties the picked value.
  QTest::keyClick(centre, Qt::Key_Delete);
  EXPECT_EQ(centre->text(), "");
  // The user's options keep concepts and beneficiaries apart: the bank lists.
  shell::UserModuleGlobals().BancosBasicas[28] = shell::UserModuleGlobals().BancosBasicas[29] = true;
  // The window stays the same while the two options above are switched on, so the pickers must
  // read them at each click and not keep what they found when the window was made.
  const struct {
    const char* Button;
    const char* Key;
    const char* Box;
    std::string* Code;
    const char* Shown;
  } bankCases[] = {{"DetallarCategorias006", "NOM", "EditConcepto", &f.FCodigoConcepto, "Nómina"},
                   {"Detalle006", "B1", "EditBeneficiario", &f.FCodigoBeneficiario, "Luz Eléctrica"}};
  for (const auto& c : bankCases) {
    records::testing::AnswerByChoosing(c.Key, "bank-filter-bank-list");
    Find<QPushButton>(f, c.Button)->click();
    EXPECT_EQ(Find<QLineEdit>(f, c.Box)->text(), c.Shown) << c.Button;
    EXPECT_EQ(*c.Code, c.Key);
  }
  // A leftover answer would mean that one of the clicks opened no window, which the checks on the
  // boxes might not show.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// ---- the report window ----

TEST_F(BankReportTest, OpenedFromAnAccountABeneficiaryOrAConcept) {
  {
    // Each block destroys its window before the next is made. The preset goes into both ends of
    // the range, so the report covers just the account the list stood on.
    auto form = Make(1, shell::kDemoAccount20);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text().toStdString(), shell::kDemoAccount20);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text().toStdString(), shell::kDemoAccount20);
    EXPECT_TRUE(ui::testing::Find<QRadioButton>(*form, "Vencidas0")->isChecked());
    EXPECT_TRUE(ui::testing::Find<QGroupBox>(*form, "GroupVencidas")->isVisible());
    EXPECT_TRUE(ui::testing::Find<QRadioButton>(*form, "Orden_Fecha")->isVisible());
    EXPECT_EQ(form->Caption(), "TRANSACCIONES ");
    EXPECT_EQ(form->HelpContext(), 53500);
    SavePicture(*form, "bank-report-from-account");
    ui::testing::ClickControl(*form, "B_Impresora004");
    // Guards the calls to back() below, which on an empty list would be undefined behaviour.
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back().Library, "K7DLL09");
    // The second argument is the report number: 1 for transactions here, 3 for concepts further
    // down and 5 once the date order is chosen.
    EXPECT_EQ(Calls().back().Arguments[1], 1u);
    EXPECT_EQ(Calls().back().Arguments[3], 1u);
    EXPECT_EQ(LastText(BankBlock::Agrupado), "0");
    EXPECT_EQ(LastText(BankBlock::Desde), shell::kDemoAccount20);
  }
  {
    // This test adds no beneficiary "B1" to the table; the preset is put in the boxes as it is
    // given, and the beneficiary mode moves "Agrupado por" to its second choice.
    auto form = Make(1, "B1", true);
    EXPECT_TRUE(ui::testing::Find<QRadioButton>(*form, "Vencidas1")->isChecked());
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text(), "B1");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "B1");
    EXPECT_EQ(ui::testing::Find<QRadioButton>(*form, "Orden_Codigo")->text().toStdString(), form->FTituloBeneficiarioCodigo);
    EXPECT_EQ(ui::testing::Find<QRadioButton>(*form, "Orden_Nombre")->text().toStdString(), form->FTituloBeneficiario);
    // Without this check, two empty titles would match two empty captions and the comparisons
    // above would prove nothing.
    EXPECT_FALSE(form->FTituloBeneficiarioCodigo.empty());
    SavePicture(*form, "bank-report-from-beneficiary");
  }
  {
    auto form = Make(3, "NOM");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text(), "NOM");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "NOM");
    // Grouping and the transaction filter belong to kind 1 only. Kind 3 shows its own date group
    // instead, whose first date goes into the block as the start of the period.
    EXPECT_FALSE(ui::testing::Find<QGroupBox>(*form, "GroupVencidas")->isVisible());
    EXPECT_FALSE(ui::testing::Find<QPushButton>(*form, "B_Filtros007")->isVisible());
    EXPECT_TRUE(ui::testing::Find<QGroupBox>(*form, "GroupBoxFechas")->isVisible());
    EXPECT_EQ(ui::testing::Find<QRadioButton>(*form, "Orden_Codigo")->text().toStdString(), form->FTituloConceptoCodigo);
    EXPECT_EQ(ui::testing::Find<QCheckBox>(*form, "CheckDetalle")->text(), "Agrupar por Categoria");
    EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckDetalle")->isChecked());
    EXPECT_EQ(ui::testing::Find<QCheckBox>(*form, "CheckConceptos")->text(), "Detallar Transacciones");
    EXPECT_EQ(form->HelpContext(), 54000);
    SavePicture(*form, "bank-report-from-conceptBox");
    ui::testing::ClickControl(*form, "B_Impresora004");
    EXPECT_EQ(Calls().back().Arguments[1], 3u);
    EXPECT_EQ(LastText(BankBlock::FechaDesde), "01/01/2026");
    // The two option flags as they stand when the window opens, with neither check box touched.
    EXPECT_EQ(LastText(BankBlock::Opciones), "01");
  }
}

// Goes the whole way a user goes: the beneficiaries list, its "Detalle" menu, and the report
// window with the beneficiary already filled in. Two modal windows are open at once, so the answer
// for the inner one is queued from within the answer for the outer one.
TEST_F(BankReportTest, EndToEndFromTheBeneficiariesList) {
  AddRow("Sbeneficiario", {{"FBB_CODIGO", "B1"}, {"FBB_DESCRIPCION", "Luz Eléctrica"}});
  // The fixture registers fakes for the windows. The entry of this class is cleared first so that
  // the following call puts the report window itself in its place.
  shell::RegisterWindow(shell::kBankReportsClass, nullptr);
  RegisterReportWindows();
  ui::TFormPtr<records::TQuenzInfoGroupForm> list(
      ui::TForm::Create<records::TQuenzInfoGroupForm>(nullptr, records::ListWindowRow(records::kBeneficiariesListClass)));
  std::string desde, agrupado;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    // The list itself: choose B1 and open the bank reports (Tag 9).
    auto& l = static_cast<records::TQuenzInfoGroupForm&>(w);
    SearchList(l, Find<QComboBox>(l, "TextSearch")->currentText());
    // The row is only made current. A double click would choose it and end the list before its
    // menu could be used.
    Find<QListWidget>(l, "ListItems")->setCurrentRow(RowOf(l, "B1"));
    ui::testing::AnswerNextModal([&](QWidget& r) {
      auto& report = static_cast<BankForm&>(r);
      // Copied out while the report window is open; it is cancelled right after, so no report
      // runs.
      desde = ui::testing::Find<QLineEdit>(report, "EditDesde")->text().toStdString();
      agrupado = ui::testing::Find<QRadioButton>(report, "Vencidas1")->isChecked() ? "1" : "0";
      return ui::mrCancel;
    });
    // "Detalle", its entry of Tag 9.
    QAction* reports = nullptr;
    // Looked up by tag and not by caption, because the captions come from the list's layout.
    for (QAction* a : Find<QToolButton>(l, "DetalleButton")->menu()->actions())
      if (ui::TagOf(a) == 9) reports = a;
    // The lambda returns a value, and ASSERT_NE needs a function returning void. The test for null
    // before the trigger takes over what an ASSERT would do.
    EXPECT_NE(reports, nullptr);
    if (reports) reports->trigger();
    return ui::mrCancel;
  });
  // Runs the list modally and returns when it is cancelled, so both answers have been used before
  // the results are compared.
  list->RunInquiry(list.get(), true, "", "");
  EXPECT_EQ(desde, "B1");
  EXPECT_EQ(agrupado, "1");
  // Window registration is program-wide: later tests expect the fakes. The checks above are
  // EXPECTs, so this line is reached even when they fail.
  records::testing::ServicesFixture::RegisterFakes();
}

// Follows how the order buttons and "Agrupado por" turn into a report number, an order byte and an
// index name. One window is used throughout, so each click starts from the state the previous one
// left.
TEST_F(BankReportTest, OrdersGroupingAndButtons) {
  auto form = Make(1, shell::kDemoAccount20);
  // The date order sends report 5 with order byte 0.
  ui::testing::ClickControl(*form, "Orden_Nombre");
  ui::testing::ClickControl(*form, "Orden_Fecha");
  ui::testing::ClickControl(*form, "B_Impresora004");
  EXPECT_EQ(Calls().back().Arguments[1], 5u);
  // The name order, byte 1, was clicked just before, so 0 shows that the date order resets the
  // byte and doesn't merely leave it at its first value.
  EXPECT_EQ(LastByte(BankBlock::Orden), 0);
  EXPECT_EQ(LastText(BankBlock::OrdenFecha), "1");
  ui::testing::ClickControl(*form, "Orden_Nombre");
  ui::testing::ClickControl(*form, "B_Impresora004");
  EXPECT_EQ(Calls().back().Arguments[1], 1u);
  EXPECT_EQ(LastByte(BankBlock::Orden), 1);
  EXPECT_EQ(LastText(BankBlock::IndexName), "FB_KEYNOMBRE");
  // "Agrupado por" empties the range.
  ui::testing::ClickControl(*form, "Vencidas1");
  // The range held an account number, which has no meaning among beneficiaries, so changing the
  // group clears both ends.
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text(), "");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "");
  ui::testing::ClickControl(*form, "B_Impresora004");
  // The name order is still chosen from before; only the table behind it changed, and FB_KEYNOMBRE
  // of the accounts gives way to the beneficiaries' index by description.
  EXPECT_EQ(LastText(BankBlock::IndexName), "FBB_KEYDESCRIPCION");
}

// Compares a window with print buttons and currency group to one with neither, to see which
// controls go and what closes up behind them.
TEST_F(BankReportTest, PrintingOptionsAndCurrenciesShapeTheWindow) {
  struct TCase {
    const char* Name;
    bool MayPrint, Currencies;
  } cases[] = {{"may print, currencies", true, true}, {"neither", false, false}};
  int heights[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    // Mind the sense of the flag: the print and export buttons are visible when HidePrinter is
    // true and hidden when it is false.
    shell::SessionUser().HidePrinter = cases[i].MayPrint;
    shell::SessionSettings().FlagMonedas = cases[i].Currencies;
    auto form = Make(1);
    heights[i] = form->height();
    EXPECT_EQ(ui::testing::Find<QPushButton>(*form, "B_Impresora004")->isVisible(), cases[i].MayPrint) << cases[i].Name;
    EXPECT_EQ(ui::testing::Find<QPushButton>(*form, "B_Exportar019")->isVisible(), cases[i].MayPrint) << cases[i].Name;
    EXPECT_EQ(ui::testing::Find<QGroupBox>(*form, "GroupMonedas")->isVisible(), cases[i].Currencies) << cases[i].Name;
    if (!cases[i].MayPrint) {
      EXPECT_EQ(ui::testing::Find<QPushButton>(*form, "B_Filtros007")->y(), 8 + 33) << "Fi&ltrar takes the printer's place";
      SavePicture(*form, "bank-report-without-printer-and-currencies");
    }
  }
  // Made with the options of the last case, so its currency group is hidden but still gives its
  // height.
  auto form = Make(1);
  // Only the currency group shortens the window. The print buttons are gone in the second case
  // too, but the filter button moves up into their place and the height isn't touched by them.
  EXPECT_EQ(heights[0] - heights[1], ui::testing::Find<QGroupBox>(*form, "GroupMonedas")->height());
}

// With the accounting package installed, the concepts report takes accounting accounts for its
// range. The controls for category and type have no use then and are hidden, and the picker opens
// the accounts list.
TEST_F(BankReportTest, KindThreeWithThePackageListsAccounts) {
  MakeBankAccounting();
  auto form = Make(3);
  EXPECT_TRUE(form->FModoContable);
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckDetalle")->isHidden());
  // The hidden box keeps its position, so it can be compared with the one that moved into its
  // place.
  EXPECT_EQ(ui::testing::Find<QCheckBox>(*form, "CheckConceptos")->y(), ui::testing::Find<QCheckBox>(*form, "CheckDetalle")->y());
  for (QWidget* w : {static_cast<QWidget*>(ui::testing::Find<QComboBox>(*form, "ComboTipo")), static_cast<QWidget*>(ui::testing::Find<QLabel>(*form, "LabelTipo")),
                     static_cast<QWidget*>(ui::testing::Find<QLineEdit>(*form, "EditCategoria"))})
    EXPECT_TRUE(w->isHidden());
  QString title;
  ui::testing::AnswerNextModal([&title](QWidget& w) {
    title = w.windowTitle();
    auto& list = static_cast<records::TQuenzInfoForm&>(w);
    SearchList(list, "");  // past the account mask
    ChooseRow(list, RowOf(list, "101002"));
    return ui::mrNone;
  });
  ui::testing::ClickControl(*form, "DetalleCategoria006");
  EXPECT_EQ(title, "Información de cuentas");
  // Picking the start of an empty range fills the end as well, so a single pick gives a report on
  // one account.
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text(), "101002");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "101002");
  SavePicture(*form, "bank-report-accounts");
  // The report lists the account's transactions (their conceptBox is the account).
  if (!ui::testing::HavePdfToText()) return;
  // The concept code of each transaction is an account code here. With the range on 101002, DP-901
  // must be printed and DP-902, on 101001, left out.
  AddTransaction({shell::kDemoAccount20, 2, "DP-901", 10.00, 4, "101002"});
  AddTransaction({shell::kDemoAccount20, 2, "DP-902", 20.00, 5, "101001"});
  // Without this box the report doesn't detail the transactions, and the document numbers looked
  // for below wouldn't be printed.
  ui::testing::Find<QCheckBox>(*form, "CheckConceptos")->setChecked(true);
  const QString text = PrintedText(*form);
  EXPECT_TRUE(ui::testing::HasWords(text, "101002 Banco Unión")) << text.toStdString();
  EXPECT_TRUE(text.contains("DP-901"));
  EXPECT_FALSE(text.contains("DP-902"));
}

TEST_F(BankReportTest, NoAccountRecordsStopsWithMessageNine) {
  // The window is made while there are still accounts and they are deleted afterwards, so it is
  // the check at the run that must find the table empty.
  auto form = Make(1);
  TTarvelTable* banks = bancos->FB_BANCO;
  // The loop calls no Next: Delete leaves the table on the record that follows, and a Next would
  // skip one in two.
  banks->First();
  while (!banks->Eof()) banks->Delete();
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrOk);
  ui::testing::ClickControl(*form, "B_Impresora004");
  // The run stops before the report library is called, so there is nothing to undo.
  EXPECT_TRUE(Calls().empty());
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
  // A stopped run must give the window back to the user; a panel left disabled would make it
  // unusable after the message.
  EXPECT_TRUE(ui::testing::Find<QWidget>(*form, "PanelBack")->isEnabled());
}

// ---- the printed reports ----

TEST_F(BankReportTest, ThePrintedReportsHoldTheRowsADirectScanSelects) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  const std::string account = shell::kDemoAccount20;
  // One row of each kind for the account, with two of them under reconciliation number 7, and one
  // for another account. CH-601 resembles CH-501 in kind, day, concept and beneficiary, so only
  // the account range can keep it out.
  const TBankTransaction rows[] = {
      {account, 0, "CH-501", 150.25, 3, "NOM", "B1", 0},
      {account, 2, "DP-502", 1000.00, 4, "VEN", "", 7},
      {account, 1, "ND-503", 12.50, 5, "COM", "", 7},
      {account, 3, "NC-504", 40.00, 6, "VEN", "B1", 0},
      {account, 4, "DB-505", 7.75, 7, "COM", "", 0},
      {account, 5, "TR-506", 300.00, 8, "", "B1", 0},
      {shell::kDemoAccount25, 0, "CH-601", 99.00, 3, "NOM", "B1", 0},
  };
  for (const TBankTransaction& t : rows) AddTransaction(t);
  auto form = Make(1, account);
  // Reconciled rows of March only.
  ShowFilter(*form, [](BankFilter& f) {
    Find<QLineEdit>(f, "Edit_Desde")->setText("01/03/2026");
    Find<QLineEdit>(f, "Edit_Hasta")->setText("31/03/2026");
    // click() runs the handler as a user's click would.
    Find<QRadioButton>(f, "RadioStatus1")->click();
  });
  const QString reconciled = PrintedText(*form);
  ASSERT_FALSE(reconciled.isEmpty());
  EXPECT_TRUE(reconciled.contains("DP-502")) << reconciled.toStdString();
  EXPECT_TRUE(reconciled.contains("ND-503"));
  for (const char* left : {"CH-501", "NC-504", "DB-505", "TR-506", "CH-601", "DOC-1002"})
    EXPECT_FALSE(reconciled.contains(left)) << left;
  // Every status, the cheques and transfers only, amounts of 100 or more.
  ShowFilter(*form, [](BankFilter& f) {
    Find<QRadioButton>(f, "RadioStatus5")->click();
    EXPECT_TRUE(testing::ChoosePopupEntry(*Find<QGroupBox>(f, "GroupTipo"), "Desmarcar Todas"));
    Find<QCheckBox>(f, "Check_Cheques")->click();
    Find<QCheckBox>(f, "CheckTransferencias")->click();
    // The box takes ten-thousandths, so 1000000 is 100.00. CH-501 with 150.25 and TR-506 with
    // 300.00 pass both conditions; DP-502 has the amount, 1000.00, but not the type. The March
    // dates set earlier still hold, because the filter keeps its state between showings.
    Find<ui::TQuenzNumberEdit>(f, "EditMonto")->SetInitText(1000000);
    Find<QComboBox>(f, "TipoMonto")->setCurrentIndex(1);
  });
  const QString chosen = PrintedText(*form);
  for (const char* in : {"CH-501", "TR-506"}) EXPECT_TRUE(chosen.contains(in)) << in << chosen.toStdString();
  for (const char* left : {"DP-502", "ND-503", "NC-504", "DB-505", "CH-601"}) EXPECT_FALSE(chosen.contains(left)) << left;

  // The bank book: the opening row, then the account's rows by date with
  // the running balance; its last balance is the opening plus the signed
  // amounts (types 0 and 1 out, the others in).
  ShowFilter(*form, [](BankFilter& f) {
    EXPECT_TRUE(testing::ChoosePopupEntry(*Find<QGroupBox>(f, "GroupTipo"), "Marcar Todas"));
    // Types, amount and dates are all set back here, or the bank book would still lack the rows
    // the previous report left out.
    Find<ui::TQuenzNumberEdit>(f, "EditMonto")->SetInitText(0);
    Find<QLineEdit>(f, "Edit_Desde")->setText("01/01/2026");
    Find<QLineEdit>(f, "Edit_Hasta")->setText("31/12/2026");
  });
  ui::testing::ClickControl(*form, "Orden_Fecha");
  const QString book = PrintedText(*form);
  ASSERT_FALSE(book.isEmpty());
  suite::Currency balance = 0, opening = 0;
  TTarvelTable t(nullptr);
  shell::OpenDataTable(&t, "Stransbanco");
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.FieldByName("FTB_BANCO")->AsString() != account) continue;
    const int kind = t.FieldByName("FTB_TIPO")->AsInteger();
    const suite::Currency amount = t.FieldByName("FTB_MONTO")->AsCurrency();
    // The rows added above come to -150.25 + 1000.00 - 12.50 + 40.00 + 7.75 + 300.00 = 1185.00, to
    // which the scan adds what the demo data holds for the account.
    const suite::Currency signed_ = kind == 0 || kind == 1 ? -amount : amount;
    // The opening row is kept apart because the book prints it as "Saldo inicial" and it is
    // checked by itself; the sum doesn't depend on the order of the rows.
    if (t.FieldByName("FTB_DOCUMENTO")->AsString() == "INICIO")
      opening = signed_;
    else
      balance += signed_;
  }
  t.Close();
  const suite::Currency last = opening + balance;
  const QString expected = QString::fromStdString(suite::FormatAmount(last, 2));
  // The dot in ".*" doesn't match a line break, so the label and the amount must be on the same
  // line. The amount is escaped because its decimal point would otherwise match any character.
  EXPECT_TRUE(book.contains(QRegularExpression("Saldo inicial.*" + QRegularExpression::escape(
                                                   QString::fromStdString(suite::FormatAmount(opening, 2))))))
      << book.toStdString();
  // The account's last row carries the final balance.
  EXPECT_TRUE(book.contains(QRegularExpression(QRegularExpression::escape(expected) + "\\s*\\n\\s*Subtotal")))
      << expected.toStdString() << "\n"
      << book.toStdString();
}

// Statuses 1 and 2 are opposites: the demo documents are reconciled and the added cheque, with
// number 0, is not. What one status lists the other must leave out, so each case uses the same
// documents with the sides exchanged.
TEST_F(BankReportTest, TheDemoReconciledMonthIsWhatTheReconciledStatusLists) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  AddTransaction({shell::kDemoAccount25, 0, "CH-701", 25.00, 9});
  auto form = Make(1, shell::kDemoAccount25);
  struct TCase {
    int Status;
    std::vector<const char*> In, Out;
  } cases[] = {{1, {"DOC-1002", "DOC-1025"}, {"CH-701"}}, {2, {"CH-701"}, {"DOC-1002", "DOC-1025"}}};
  for (const TCase& c : cases) {
    // One window serves both cases and only the status changes between the two prints.
    ShowFilter(*form, [&c](BankFilter& f) { Find<QRadioButton>(f, QStringLiteral("RadioStatus%1").arg(c.Status))->click(); });
    const QString text = PrintedText(*form);
    ASSERT_FALSE(text.isEmpty());
    for (const char* in : c.In) EXPECT_TRUE(text.contains(in)) << c.Status << " " << in;
    for (const char* out : c.Out) EXPECT_FALSE(text.contains(out)) << c.Status << " " << out;
  }
}

// Three transactions on two concepts of different categories, with one on a second account, show
// that the report groups by category across accounts.
TEST_F(BankReportTest, ConceptsReportGroupsByCategoryWithTheirTransactions) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  AddRow("Sconceptos", {{"FBC_CODIGO", "COM"}, {"FBC_DESCRIPCION", "Comisiones"}, {"FBC_CATEGORIA", "GASTOS"}});
  AddRow("Sconceptos", {{"FBC_CODIGO", "VEN"}, {"FBC_DESCRIPCION", "Ventas"}, {"FBC_CATEGORIA", "INGRESOS"}});
  AddTransaction({shell::kDemoAccount20, 2, "DP-502", 1000.00, 4, "VEN"});
  AddTransaction({shell::kDemoAccount20, 1, "ND-503", 12.50, 5, "COM"});
  AddTransaction({shell::kDemoAccount25, 3, "NC-504", 40.00, 6, "VEN"});
  // No preset is given, so the range stays empty and takes in both concepts.
  auto form = Make(3);
  ui::testing::Find<QCheckBox>(*form, "CheckConceptos")->setChecked(true);
  const QString text = PrintedText(*form);
  ASSERT_FALSE(text.isEmpty());
  const int gastos = text.indexOf("GASTOS / COM"), ingresos = text.indexOf("INGRESOS / VEN");
  EXPECT_GE(gastos, 0) << text.toStdString();
  // Also proves that the second heading was found: indexOf gives -1 for absent text, which can't
  // be greater than a position of 0 or more.
  EXPECT_GT(ingresos, gastos);
  for (const char* in : {"DP-502", "ND-503", "NC-504"}) EXPECT_TRUE(text.contains(in)) << in;
  // Being in the text isn't enough; ND-503 belongs to COM and has to come before the INGRESOS
  // heading, within its own group.
  EXPECT_LT(text.indexOf("ND-503"), ingresos);
}

// The report window reads its titles from the layout files without making the lists. The test
// changes one layout, opens the lists to see what they show, and expects the window to show the
// same. Its last part follows the one list the window does make, from the first pick to the
// closing.
TEST_F(BankReportTest, TitlesAreTheBankListsAndTheAccountsListIsMadeAtTheFirstPick) {
  // The concepts layout's type becomes a choice list of two items.
  const std::string file = records::InfoLayoutFile(10, "");
  auto lines = records::ReadTextLines(file);
  ASSERT_TRUE(lines);
  std::vector<std::string> edited;
  bool inType = false;
  // Taken by value because the line of the type field is rewritten inside the loop.
  for (std::string line : *lines) {
    const bool object = line.rfind("Object ", 0) == 0 || line.rfind("[", 0) == 0;
    // The items belong at the end of the field's block, which is known only when the next object
    // or section starts. They are added there, before that line is.
    if (object && inType) {
      for (const char* item : {"HItems=2", "Ingreso", "Egreso", ")"}) edited.push_back(item);
      inType = false;
    }
    if (line.rfind("Object EditFBC_TIPOCONCEPTO:", 0) == 0) {
      std::vector<std::string> parts;
      // Splits at commas and keeps empty parts, since the positions matter: "a,,b" gives "a", ""
      // and "b". At the last part, at becomes the line's length, so the next start lies beyond it
      // and ends the loop.
      for (std::size_t from = 0, at; from <= line.size(); from = at + 1) {
        at = line.find(',', from);
        if (at == std::string::npos) at = line.size();
        parts.push_back(line.substr(from, at - from));
      }
      // The parts numbered 5 and 6 are written below, so at least seven must exist.
      ASSERT_GE(parts.size(), 7u);
      parts[0] = "Object EditFBC_TIPOCONCEPTO:TQuenzEdit";
      parts[5] = "1";
      parts[6] = "2";
      line.clear();
      for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? "," : "") + parts[i];
      inType = true;
    }
    edited.push_back(line);
  }
  // Written before a list or report window is made, so that both read the changed layout.
  WriteText(file, edited);
  // What the lists themselves show once their layout is loaded.
  std::map<std::string, std::string> titles;
  std::vector<std::string> types;
  bool tool9 = false;
  {
    ui::TFormPtr<records::TQuenzInfoGroupForm> banks(
        ui::TForm::Create<records::TQuenzInfoGroupForm>(nullptr, records::ListWindowRow(shell::kBanksWindowClass)));
    banks->OpenInquiry(false, "");
    for (const char* f : {"FB_NOCUENTA", "FB_DESCRIPCION", "FB_TELEFONOS", "FB_STATUS"}) titles[f] = banks->FieldTitle(f, 0);
    tool9 = banks->HasToolItem(9);
    banks->CloseInquiry();
    ui::TFormPtr<records::TQuenzInfoGroupForm> concepts(ui::TForm::Create<records::TQuenzInfoGroupForm>(
        nullptr, records::ListWindowRow(shell::kBankConceptsWindowClass)));
    concepts->OpenInquiry(false, "");
    for (const char* f : {"FBC_CODIGO", "FBC_DESCRIPCION", "FBC_CATEGORIA", "FBC_TIPOCONCEPTO"})
      titles[f] = concepts->FieldTitle(f, 0);
    ASSERT_NE(concepts->LayoutControls, nullptr);
    // Takes the items of the first choice list on this field; types.empty() keeps a later control
    // from replacing them.
    for (const records::TNewControl* c : *concepts->LayoutControls)
      if (c->FieldName == "FBC_TIPOCONCEPTO" && c->Kind == records::ckChoiceList && types.empty())
        types = c->Layout.Elements;
    concepts->CloseInquiry();
    ui::TFormPtr<records::TQuenzInfoGroupForm> beneficiaries(ui::TForm::Create<records::TQuenzInfoGroupForm>(
        nullptr, records::ListWindowRow(records::kBeneficiariesListClass)));
    // No modal answer is queued: with false the list opens and the call returns, whereas the
    // end-to-end test passes true and runs it modally. EndInquiry closes what this opens.
    beneficiaries->RunInquiry(beneficiaries.get(), false, "", "");
    for (const char* f : {"FBB_CODIGO", "FBB_DESCRIPCION"}) titles[f] = beneficiaries->GetFieldInfo(f, 0);
    beneficiaries->EndInquiry();
  }
  // Indexing the map with an absent field gives an empty string, and an empty title would match an
  // empty caption. So the titles are checked before they serve as the expected values.
  for (const char* f : {"FB_NOCUENTA", "FB_STATUS", "FBC_CODIGO", "FBC_TIPOCONCEPTO", "FBB_CODIGO"})
    ASSERT_FALSE(titles[f].empty()) << f;
  // Confirms that the edited layout was understood as a choice list, on which the type box of the
  // kind 3 window depends.
  ASSERT_EQ(types, (std::vector<std::string>{"Ingreso", "Egreso"}));
  {
    auto form = Make(1);
    const std::pair<std::string, const char*> kept[] = {
        {form->FTituloCuenta, "FB_NOCUENTA"},         {form->FTituloBanco, "FB_DESCRIPCION"},
        {form->FTituloTelefonos, "FB_TELEFONOS"},     {form->FTituloStatus, "FB_STATUS"},
        {form->FTituloBeneficiarioCodigo, "FBB_CODIGO"}, {form->FTituloBeneficiario, "FBB_DESCRIPCION"}};
    for (const auto& [value, field] : kept) EXPECT_EQ(value, titles[field]) << field;
    EXPECT_EQ(ui::testing::Find<QRadioButton>(*form, "Orden_Codigo")->text().toStdString(), titles["FB_NOCUENTA"]);
    EXPECT_EQ(ui::testing::Find<QGroupBox>(*form, "GroupBoxActivos")->title().toStdString(), titles["FB_STATUS"]);
    EXPECT_EQ(form->Choices().Herramienta9, tool9);
    ui::testing::ClickControl(*form, "Vencidas1");
    EXPECT_EQ(ui::testing::Find<QRadioButton>(*form, "Orden_Codigo")->text().toStdString(), titles["FBB_CODIGO"]);
    EXPECT_EQ(ui::testing::Find<QRadioButton>(*form, "Orden_Nombre")->text().toStdString(), titles["FBB_DESCRIPCION"]);
  }
  {
    auto form = Make(3);
    EXPECT_EQ(form->FTituloConceptoCodigo, titles["FBC_CODIGO"]);
    EXPECT_EQ(ui::testing::Find<QRadioButton>(*form, "Orden_Nombre")->text().toStdString(), titles["FBC_DESCRIPCION"]);
    EXPECT_EQ(ui::testing::Find<QLabel>(*form, "LabelCategoria")->text().toStdString(), titles["FBC_CATEGORIA"]);
    EXPECT_EQ(ui::testing::Find<QLabel>(*form, "LabelTipo")->text().toStdString(), titles["FBC_TIPOCONCEPTO"]);
    std::vector<std::string> items;
    for (int i = 0; i < ui::testing::Find<QComboBox>(*form, "ComboTipo")->count(); ++i) items.push_back(ui::testing::Find<QComboBox>(*form, "ComboTipo")->itemText(i).toStdString());
    std::vector<std::string> expected = types;
    // The window adds its own entry after the layout's items, and that last entry is the one
    // selected at the start, so no type is filtered out until the user picks one.
    expected.push_back("<Todas>");
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(ui::testing::Find<QComboBox>(*form, "ComboTipo")->isEnabled());
    EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "ComboTipo")->currentIndex(), ui::testing::Find<QComboBox>(*form, "ComboTipo")->count() - 1);
  }
  // The accounts list: none until the first bank pick, then the window's
  // own, kept for the next pick and freed when the window closes.
  auto form = Make(1);
  EXPECT_TRUE(form->BancosList.isNull());
  ui::testing::ClickControl(*form, "Orden_Codigo");
  records::testing::AnswerByChoosing(shell::kDemoAccount20, "bank-report-banks");
  ui::testing::ClickControl(*form, "DetalleCategoria006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text().toStdString(), shell::kDemoAccount20);
  ASSERT_FALSE(form->BancosList.isNull());
  // A QPointer turns null when its object is destroyed, so it can still be asked after the window
  // has closed.
  const QPointer<records::TQuenzInfoGroupForm> made = form->BancosList;
  EXPECT_STREQ(made->ClassName(), shell::kBanksWindowClass);
  records::testing::AnswerByChoosing(shell::kDemoAccount25, "bank-report-banks-again");
  ui::testing::ClickControl(*form, "DetalleAutorizados006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text().toStdString(), shell::kDemoAccount25);
  // The second pick, for the end of the range, must use the same list again and not make another.
  EXPECT_EQ(form->BancosList, made);
  form->close();
  ui::testing::ProcessEvents();
  // form still holds the report window at this point, so it is the closing and not the destructor
  // that frees the list. The events are processed first to let a delayed deletion take place.
  EXPECT_TRUE(made.isNull());
}

}  // namespace
}  // namespace tarvel::reports
