// The purchase report window, the block it fills and the reports the
// purchase library prints.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <set>

#include "app/reports/core/DemoPurchaseReports.h"
#include "app/reports/core/PurchaseReportBlock.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/QuenzSelectReportesComprasForm.h"
#include "app/reports/ui/ReportWait.h"
#include "app/reports/ui/SelectReportsFixture_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/suite/ReportListing.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/os/DateTimeCore.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using PurchasesForm = TQuenzSelectReportesComprasForm;
namespace PWin = PurchasesBlock;

// Each test opens the window on a demo company with Make, runs it with Run or Printed, and then
// checks either the recorded library call and the block it carried or the text of the printed PDF.
// Session settings and user permissions are process-wide, so SetUp writes them and TearDown
// withdraws the permission again.
class PurchaseReportTest : public testing::SelectReportsFixture {
 protected:
  void SetUp() override {
    // Static, so all tests of this fixture in one process hand the same object to SetUpPrepared.
    // The first lambda sets up the session and the second writes the demo purchases.
    static shell::testing::TPreparedCompany prepared;
    SetUpPrepared(
        prepared,
        [this] {
          SelectReportsFixture::SetUp();
          // The tests rely on these dates: an empty "Fecha Desde" must fall back to 01/06/2010,
          // and the direct scans use June 1 to June 30 as the period.
          shell::SessionSettings().FechaInicioPeriodo = "01/06/2010";
          shell::SessionSettings().FechaFinPeriodo = "30/06/2010";
          shell::SessionSettings().FechaTrabajo = "14/06/2010";
          shell::SessionSettings().NombreUsuario = "Ana";
          shell::SessionUser().UserCode = "1";
          Permission(true);
        },
        [] { shell::testing::RunDemoWriters(PurchaseReportDemoWriters()); });
  }
  void TearDown() override {
    // The permission rows outlive the test, so they are switched off before the base fixture is
    // torn down.
    Permission(false);
    SelectReportsFixture::TearDown();
  }
  // The filter's user row (the sales module's) and the purchase module's own.
  static void Permission(bool On) {
    // Both rows get the same value, so a test sees the two permissions on together or off
    // together.
    shell::UserModuleGlobals().Modulos[11].Basicas[kUserFilterPolicy] = On;
    shell::UserModuleGlobals().Modulos[6].Basicas[kUserFilterPolicy] = On;
  }
  // Edits the first record of SSistema through a table of its own. Call it before Make, because a
  // window reads the parameters it needs once and would not notice a later change.
  static void SetParameter(const char* Field, int Value) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "SSistema");
    t.First();
    t.Edit();
    t.FieldByName(Field)->SetAsInteger(Value);
    t.Post();
    t.Close();
  }
  // The kind must be given before show, since the window arranges itself for that kind when it
  // opens. By default the window counts as opened from a list, so closing it leaves the module
  // tables open for whatever the test does next.
  ui::TFormPtr<PurchasesForm> Make(int Kind, const std::function<void(PurchasesForm&)>& Before = nullptr) {
    ui::TFormPtr<PurchasesForm> form(ui::TForm::Create<PurchasesForm>(nullptr));
    form->CreateReporte(Kind);
    form->SetOpenedFromList(true);
    // Runs after the default above and before show, so a test can override the list flag or fix a
    // supplier while the window is not set up yet.
    if (Before) Before(*form);
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }
  // Runs the preview (answered); the block is the last call's.
  void Run(PurchasesForm& form) {
    // The answer is queued before the click because the preview is modal: the click does not
    // return until something closes it.
    ui::testing::AnswerNextModal(ui::mrCancel);
    ui::testing::ClickControl(form, "B_Pantalla003");
  }
  // Prints through the printer button and reads back the PDF written last, so nothing else may
  // print in between. The result is empty when no text can be extracted; callers skip beforehand
  // when the PDF text tool is absent.
  std::string Printed(PurchasesForm& form) {
    ui::testing::ClickControl(form, "B_Impresora004");
    const std::optional<QString> text = ui::testing::PdfText(ui::TPrinters::LastPdfFile(), true);
    return text ? text->toStdString() : std::string();
  }
  // Every purchase header of the history table with what a report selects.
  struct TScanned {
    std::string Document;
    int Kind, Status, User;
    double Date;
    bool Credit, PaidNotInCash;
  };
  // Reads the history table directly, without the report library, so the expected documents do not
  // depend on the code that prints them.
  static std::vector<TScanned> ScanPurchases() {
    std::vector<TScanned> rows;
    TTarvelTable t(nullptr);
    shell::OpenHistoryTable(&t, "SOperacionInv");
    for (t.First(); !t.Eof(); t.Next()) {
      const int kind = t.FieldByName("FTI_TIPO")->AsInteger();
      // Kind 23 is kept although none of the report selections below accepts it; a document of
      // that kind turning up in a printed report therefore fails the check.
      if (kind != 5 && kind != 6 && kind != 7 && kind != 8 && kind != 23) continue;
      rows.push_back({t.FieldByName("FTI_DOCUMENTO")->AsString(), kind, t.FieldByName("FTI_STATUS")->AsInteger(),
                      t.FieldByName("FTI_USER")->AsInteger(), t.FieldByName("FTI_FECHAEMISION")->AsDateTime(),
                      t.FieldByName("FTI_SALDOOPERACION")->AsCurrency() != 0, PaidNotInCash(t)});
    }
    t.Close();
    return rows;
  }
  // Whether a header carries a payment other than cash: a cheque, a card
  // or an additional method (the daily report's detailed kinds).
  static bool PaidNotInCash(TTarvelTable& t) {
    const std::string bytes = shell::ReadBlob(t, "FTI_FORMADEPAGO");
    // The span only views the string's bytes, so the string has to stay alive until decoding is
    // done.
    const records::TPaymentEntries entries = records::DecodePaymentEntries(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // One matching entry is enough. The amount must be above zero, so an entry of kind 1 with
    // amount 0 does not count, while an additional method with amount 80 counts whatever its kind.
    for (const records::TPaymentEntry& e : entries)
      if (e.NationalAmount > 0 && (e.Additional || e.Kind == 1 || e.Kind == 2 || e.Kind == 3)) return true;
    return false;
  }
  // Kept apart from the prepared demo data, so only tests that need these payments write them.
  // Call it before ScanPurchases, so that the scan and the report read the same headers.
  static void WritePaidPurchases() {
    shell::testing::RunDemoWriters(PurchasePaymentDemoWriters());
  }
  // Gives a TDateTime on the same scale as the scanned emission dates, so the two can be compared
  // directly.
  static double June(int Day) {
    TDateTime d = 0;
    TryEncodeDate(2010, 6, Day, d);
    return d;
  }
};

TEST_F(PurchaseReportTest, OpenedFromASupplierOrdersOnceNumbered) {
  {
    // The value 1 stands for orders never numbered, which hides their boxes. Both parameters are
    // written before the window is made.
    SetParameter("NO_ORDENCOMPRA", 1);
    SetParameter("NO_ORDENSERVICIO", 1);
    auto form = Make(3, [](PurchasesForm& w) { w.SetSupplierCode("P0001"); });
    EXPECT_EQ(form->windowTitle(), "Transacciones de Compras ");
    // isHidden tells whether the control itself was hidden, regardless of the state of its
    // parents, so these checks follow the window's own choices for the kind.
    EXPECT_FALSE(ui::testing::Find<QGroupBox>(*form, "GroupStatus")->isHidden());
    EXPECT_TRUE(ui::testing::Find<ui::TQuenzRadioGroup>(*form, "GroupCondiciones")->isHidden());
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form->Filtro(), "EditProveedor")->text(), "P0001");
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(*form->Filtro(), "EditProveedor")->isEnabled());
    EXPECT_FALSE(ui::testing::Find<QPushButton>(*form->Filtro(), "DetallarProveedor006")->isEnabled());
    // Never-numbered orders are not offered; delivery notes are.
    EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckOrdenCompra")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckOrdenServicio")->isHidden());
    EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckNotasEntrega")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckNotasEntrega")->isChecked());
    Run(*form);
    // The second argument of the library call carries the report kind, here 3.
    EXPECT_EQ(Calls().back().Arguments[1], 3u);
    EXPECT_EQ(LastText(PWin::Proveedor), "P0001");
    // One digit for each type box. With purchase orders never numbered the first digit is 0; once
    // the parameter is 5, the second half of the test expects "11110". The last digit stays 0 in
    // both halves.
    EXPECT_EQ(LastText(PWin::Tipos), "01110");
  }
  {
    // Only the purchase order parameter changes. NO_ORDENSERVICIO keeps the 1 written above, so
    // the service order box must stay hidden in the new window.
    SetParameter("NO_ORDENCOMPRA", 5);
    auto form = Make(3, [](PurchasesForm& w) { w.SetSupplierCode("P0001"); });
    EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckOrdenCompra")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckOrdenCompra")->isChecked());
    EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckOrdenServicio")->isHidden());
    SavePicture(*form, QStringLiteral("TQuenzSelectReportesComprasForm-3"));
    Run(*form);
    EXPECT_EQ(LastText(PWin::Tipos), "11110");
  }
}

TEST_F(PurchaseReportTest, DailyPurchasesCoverOneDayAndTheUser) {
  struct TCase {
    const char* Name;
    bool Permission;
    // WantCode and WantName are what the block must carry. Without the permission they are the
    // session's user, 1 and Ana; with it they are the picked user, or empty for all users when
    // nobody is picked.
    std::string Picked, WantCode, WantName;
  } cases[] = {
      // without the permission the logged-in user, whatever the window shows
      {"no permission", false, "", "1", "Ana"},
      {"permission, a user picked", true, "9", "9", "Pedro"},
      {"permission, nobody picked", true, "", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Permission(c.Permission);
    auto form = Make(2);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "ActualUser")->isHidden(), !c.Permission);
    EXPECT_TRUE(ui::testing::Find<QLineEdit>(*form, "FechaHasta")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QGroupBox>(*form, "GroupTipoTransaccion")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QPushButton>(*form, "B_Filtros007")->isHidden());
    if (c.Permission && !c.Picked.empty()) {
      // Stands in for the user picker: the name is taken from the box and the code from the field,
      // so both have to be set.
      ui::testing::Find<QLineEdit>(*form, "ActualUser")->setText("Pedro");
      form->FCodigoUsuarioDiario = c.Picked;
    }
    // The name is compared as a std::string because comparing two char pointers would compare
    // addresses, not text.
    if (c.Name == std::string("no permission")) SavePicture(*form, QStringLiteral("TQuenzSelectReportesComprasForm-2"));
    // This day differs from the work date (14/06) and from the period's start (01/06), so finding
    // it in the block proves that it came from the box.
    ui::testing::Find<QLineEdit>(*form, "FechaDesde")->setText("15/06/2010");
    Run(*form);
    EXPECT_EQ(Calls().back().Arguments[1], 2u);
    EXPECT_EQ(LastText(PWin::Desde), "15/06/2010");
    // The end date box is hidden for this kind, so the start date has to be written to both ends
    // of the range.
    EXPECT_EQ(LastText(PWin::Hasta), "15/06/2010");
    EXPECT_EQ(LastText(PWin::UsuarioCodigo), c.WantCode);
    EXPECT_EQ(LastText(PWin::UsuarioNombre), c.WantName);
    // An empty "Fecha Desde" is the period's start.
    ui::testing::Find<QLineEdit>(*form, "FechaDesde")->clear();
    Run(*form);
    EXPECT_EQ(LastText(PWin::Desde), "01/06/2010");
    EXPECT_EQ(LastText(PWin::Hasta), "01/06/2010");
  }
}

TEST_F(PurchaseReportTest, TheBookWithoutFormatsAndWithADesignedOne) {
  auto book = Make(4);
  SavePicture(*book, QStringLiteral("TQuenzSelectReportesComprasForm-4"));
  EXPECT_EQ(book->windowTitle(), "Libro de Compras I.V.A. ");
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*book, "GroupTipoTransaccion")->isHidden());
  EXPECT_TRUE(ui::testing::Find<QLineEdit>(*book, "EditDocumento")->isHidden());
  // No book format: "<Por Defecto>" alone and disabled.
  ASSERT_EQ(ui::testing::Find<QComboBox>(*book, "DbFormato")->count(), 1);
  EXPECT_EQ(ui::testing::Find<QComboBox>(*book, "DbFormato")->currentText(), "<Por Defecto>");
  EXPECT_FALSE(ui::testing::Find<QComboBox>(*book, "DbFormato")->isEnabled());
  // The tax and fiscal choices are written whether the panel shows or not.
  ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupBoxImpuestos")->SetItemIndex(1);
  Run(*book);
  EXPECT_EQ(Calls().back().Arguments[1], 4u);
  // The options travel as one text with a character per option, and PurchaseOption::Impuesto is
  // the position of the tax choice. Item 1 of the group must therefore appear there as "1".
  EXPECT_EQ(LastText(PWin::Opciones).substr(PurchaseOption::Impuesto, 1), "1");
  // The block carries the selected index, except that 20 is expected when the selected item has no
  // text. An index outside the list, such as -1 for no selection, also reads as empty text and so
  // also expects 20.
  EXPECT_EQ(LastByte(PWin::Fiscal), ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupFiscales")->Items().value(ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupFiscales")->ItemIndex()).isEmpty()
                                     ? 20
                                     : ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupFiscales")->ItemIndex());
  // A designed format: its print step runs instead of the library.
  book->FFormatosLibro.push_back("LIBRO1");
  // The format's entry in the list and its caption in the box go in before the row is selected,
  // because the checks that follow depend on the change handler having run during setCurrentIndex.
  ui::testing::Find<QComboBox>(*book, "DbFormato")->addItem("Libro diseñado");
  ui::testing::Find<QComboBox>(*book, "DbFormato")->setCurrentIndex(1);
  // Choosing a designed format moves the conditions to item 2 and locks the group, so the user
  // cannot pick another condition for it.
  EXPECT_FALSE(ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupCondiciones")->isEnabled());
  EXPECT_EQ(ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupCondiciones")->ItemIndex(), 2);
  const std::size_t calls = Calls().size();
  ui::testing::ClickControl(*book, "B_Pantalla003");
  // No new library call is recorded, while the run counter shows that the format's own step was
  // reached. No modal answer is queued for this click, since no preview opens.
  EXPECT_EQ(Calls().size(), calls);
  EXPECT_EQ(book->BookFormatRuns(), 1);
  // The panel must be usable again after a run that produced no output, or the user could not
  // start another.
  EXPECT_TRUE(ui::testing::Find<QWidget>(*book, "PanelBack")->isEnabled());
}

TEST_F(PurchaseReportTest, WindowsOfTheOtherKinds) {
  struct {
    int Kind;
    const char* Title;
    bool Conditions, Filter;
  } cases[] = {{0, "General de Compras ", true, true},
               {1, "Productos Comprados ", false, true},
               {5, "Compras x Proveedor ", true, true}};
  for (const auto& c : cases) {
    auto form = Make(c.Kind);
    EXPECT_EQ(form->windowTitle().toStdString(), c.Title);
    EXPECT_EQ(!ui::testing::Find<ui::TQuenzRadioGroup>(*form, "GroupCondiciones")->isHidden(), c.Conditions) << c.Kind;
    EXPECT_EQ(!ui::testing::Find<QPushButton>(*form, "B_Filtros007")->isHidden(), c.Filter) << c.Kind;
    EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckOrdenCompra")->isHidden()) << c.Kind;
    SavePicture(*form, QStringLiteral("TQuenzSelectReportesComprasForm-%1").arg(c.Kind));
    Run(*form);
    EXPECT_EQ(Calls().back().Arguments[1], static_cast<std::uintptr_t>(c.Kind));
    // The title goes into the block exactly as the window shows it, trailing space included, so
    // the same text serves both comparisons.
    EXPECT_EQ(LastText(suite::RegDllDataLayout::TituloReporte), c.Title);
  }
}

TEST_F(PurchaseReportTest, ThePrintedReportsHoldWhatADirectScanSelects) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  WritePaidPurchases();
  const std::vector<TScanned> scanned = ScanPurchases();
  // Without rows the comparison loops would pass without checking anything.
  ASSERT_FALSE(scanned.empty());
  // Checks both directions: a selected document must be in the text and any other scanned one must
  // be missing. It is a substring search, so no demo document number may be contained in another.
  auto expect = [&](const std::string& text, const std::function<bool(const TScanned&)>& Selected) {
    for (const TScanned& s : scanned)
      EXPECT_EQ(text.find(s.Document) != std::string::npos, Selected(s)) << s.Document << "\n" << text;
  };
  const double from = June(1), to = June(30);
  // General purchases: processed purchases and returns of the period.
  {
    auto form = Make(0);
    // Only status 1 and kinds 6 and 7 are expected here. An order of kind 5 dated in June, for
    // example, must not be printed.
    expect(Printed(*form), [&](const TScanned& s) {
      return s.Status == 1 && (s.Kind == 6 || s.Kind == 7) && s.Date >= from && s.Date <= to;
    });
  }
  // The transactions report: orders and delivery notes too, in three statuses.
  {
    // With the parameter at 5 the window offers purchase orders, which the selection below expects
    // as kind 5.
    SetParameter("NO_ORDENCOMPRA", 5);
    auto form = Make(3);
    // With these two boxes ticked the report is expected to take statuses 2 and 4 as well as 1.
    for (QCheckBox* b : {ui::testing::Find<QCheckBox>(*form, "CheckPendientes"), ui::testing::Find<QCheckBox>(*form, "CheckTransito")}) b->setChecked(true);
    expect(Printed(*form), [&](const TScanned& s) {
      return (s.Status == 1 || s.Status == 2 || s.Status == 4) && (s.Kind == 5 || s.Kind == 6 || s.Kind == 7 || s.Kind == 8) &&
             s.Date >= from && s.Date <= to;
    });
  }
  // Daily purchases without the permission: the payments of the user's
  // own documents of one day, those not in cash listed with their document.
  {
    Permission(false);
    shell::SessionUser().UserCode = "1";
    auto form = Make(2);
    ui::testing::Find<QLineEdit>(*form, "FechaDesde")->setText("16/06/2010");
    // The daily report names a document only in the detail of its payments, so all three details
    // are asked for; a purchase paid wholly in cash must still be missing.
    for (QCheckBox* b : {ui::testing::Find<QCheckBox>(*form, "CheckDetallarItems"), ui::testing::Find<QCheckBox>(*form, "CheckFletes"), ui::testing::Find<QCheckBox>(*form, "CheckOtrosPagos")}) b->setChecked(true);
    expect(Printed(*form), [&](const TScanned& s) {
      return s.User == 1 && (s.Status == 1 || s.Status == 2 || s.Status == 4) && (s.Kind == 6 || s.Kind == 7) &&
             s.Date == June(16) && s.PaidNotInCash;
    });
    Permission(true);
    shell::SessionUser().UserCode = "1";
  }
  // The book: purchases and returns of the period, cash and credit.
  {
    auto form = Make(4);
    expect(Printed(*form), [&](const TScanned& s) {
      return (s.Status == 1 || s.Status == 2 || s.Status == 4) && (s.Kind == 6 || s.Kind == 7) && s.Date >= from &&
             s.Date <= to;
    });
  }
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// The module tables the window opened go with it unless a list window
// opened it; tables another window had open stay; an open query is closed
// with its session.
TEST_F(PurchaseReportTest, ModuleTablesAndQueriesCloseWithTheWindowUnlessAListOpenedIt) {
  // Functions rather than table pointers, because a data module may not exist until the window
  // opens it. The table is looked up afresh at each check, and a missing module gives null.
  const std::vector<std::pair<const char*, std::function<TTarvelTable*()>>> tables = {
      {"items", [] { return shell::InventarioFiles() ? shell::InventarioFiles()->FI_INVENTARIOS : nullptr; }},
      {"clients", [] { return shell::ClientesFiles() ? shell::ClientesFiles()->FC_CLIENTE : nullptr; }},
      {"banks", [] { return shell::BancosFiles() ? shell::BancosFiles()->FB_BANCO : nullptr; }},
      {"suppliers", [] { return shell::ProveedoresFiles() ? shell::ProveedoresFiles()->FP_PROVEEDOR : nullptr; }},
      {"operations", [] { return shell::DataModuleTrans() ? shell::DataModuleTrans()->FTI_OPERACIONINV : nullptr; }}};
  struct TCase {
    const char* Name;
    bool FromList, SuppliersOpenBefore;
    bool WantClosed;  // the tables the window opened, after it closed
  } cases[] = {{"from the menu", false, false, true},
               {"from a list window", true, false, false},
               {"from the menu, suppliers already open", false, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case starts with these tables closed, so those found open later were opened by the
    // window, apart from the suppliers where the case opens them itself.
    if (shell::InventarioFiles()) shell::InventarioFiles()->InventarioCloseFiles();
    if (shell::ClientesFiles()) shell::ClientesFiles()->ClientesCloseFiles();
    if (shell::BancosFiles()) shell::BancosFiles()->BancosCloseFiles();
    if (shell::ProveedoresFiles()) shell::ProveedoresFiles()->ProveedoresCloseFiles();
    if (shell::DataModuleTrans()) shell::DataModuleTrans()->TransCloseFiles();
    if (c.SuppliersOpenBefore) shell::ProveedoresFiles()->ProveedoresOpenFiles(false);
    auto form = Make(0, [&](PurchasesForm& w) { w.SetOpenedFromList(c.FromList); });
    for (const auto& [name, table] : tables) {
      ASSERT_NE(table(), nullptr) << name;
      EXPECT_TRUE(table()->Active()) << name << " open while the window is";
    }
    // A query of the window running when it closes.
    shell::TSistemaFiles& files = *shell::SistemaFiles();
    // The reference is still read after Close, which works because the form pointer keeps the
    // window alive until the end of the iteration.
    TTarvelQuery& q = *form->QueryCompras;
    ASSERT_NE(files.LocalQuerySession, nullptr);
    // The private directory is set only while the session is inactive. The query then joins the
    // session by name, so the session's closing can be checked along with the query's.
    if (!files.LocalQuerySession->Active())
      files.LocalQuerySession->SetPrivateDir(shell::FolderSettings().DirectorioBase +
                                             shell::FolderSettings().DirectorioLocal);
    files.LocalQuerySession->Open();
    q.SetSessionName(files.LocalQuerySession->SessionName());
    q.SetDatabaseName(shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioTablasHistoria);
    q.SQL().Clear();
    q.SQL().Add("SELECT FTI_DOCUMENTO FROM SOperacionInv WHERE FTI_TIPO = 6");
    q.Prepare();
    q.Open();
    ASSERT_TRUE(q.Active());
    form->Close();
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(q.Prepared());
    EXPECT_FALSE(files.LocalQuerySession->Active());
    for (const auto& [name, table] : tables) {
      const bool keptByAnother = c.SuppliersOpenBefore && std::string(name) == "suppliers";
      // In the third case suppliers must stay open, because they were open before, while the other
      // four close. In the list case WantClosed is false, so all five are expected open.
      EXPECT_EQ(table()->Active(), keptByAnother || !c.WantClosed) << name;
    }
    if (c.SuppliersOpenBefore) shell::ProveedoresFiles()->ProveedoresCloseFiles();
  }
}

// The queries' progress moves the meter; a key or a left click waiting for
// the window asks whether to cancel, and Yes cancels.
TEST_F(PurchaseReportTest, QueryProgressMovesTheMeterAndWaitingInputAsksToCancel) {
  struct TCase {
    const char* Name;
    std::function<void(PurchasesForm&)> Input;
    int Answer;
    bool WantAsked, WantAbort;
  } cases[] = {
      {"nothing waiting", [](PurchasesForm&) {}, ui::mrYes, false, false},
      {"a key, Yes", [](PurchasesForm& w) {
         // postEvent takes ownership of the event and leaves it in the queue. Nothing may process
         // events before QueryProgress is called, or the key would be typed instead of found
         // waiting.
         QCoreApplication::postEvent(ui::testing::Find<QLineEdit>(w, "FechaDesde"), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
       }, ui::mrYes, true, true},
      {"a key, No", [](PurchasesForm& w) {
         QCoreApplication::postEvent(ui::testing::Find<QLineEdit>(w, "FechaDesde"), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
       }, ui::mrNo, true, false},
      {"a left click", [](PurchasesForm& w) {
         QCoreApplication::postEvent(ui::testing::Find<QPushButton>(w, "B_Filtros007"), new QMouseEvent(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3),
                                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
       }, ui::mrYes, true, true},
      {"a right click", [](PurchasesForm& w) {
         QCoreApplication::postEvent(ui::testing::Find<QPushButton>(w, "B_Filtros007"), new QMouseEvent(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3),
                                                                    Qt::RightButton, Qt::RightButton, Qt::NoModifier));
       }, ui::mrYes, false, false},
  };
  auto form = Make(0);
  // Raised by 10 before each call, giving 20 to 60 over the five cases, so the meter has to move
  // every time.
  int percent = 10;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ui::testing::ClearShownMessages();
    ui::testing::ClearModalAnswers();
    // An answer is queued only where the question is expected; the count of shown messages then
    // tells whether it was asked.
    if (c.WantAsked) ui::testing::AnswerNextModal(c.Answer);
    c.Input(*form);
    bool abort = false;
    percent += 10;
    form->QueryProgress(percent, abort);
    EXPECT_EQ(ui::testing::Find<QProgressBar>(*form, "k7Meter")->value(), percent);
    EXPECT_FALSE(ui::testing::Find<QProgressBar>(*form, "k7Meter")->isHidden());
    EXPECT_EQ(abort, c.WantAbort);
    ASSERT_EQ(ui::testing::ShownMessages().size(), c.WantAsked ? 1u : 0u);
    if (c.WantAsked) {
      EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Cancelar operación. Confirme su selección ?");
    }
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "FechaDesde")->text(), "01/06/2010") << "the waiting key is taken, not typed";
  }
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

TEST_F(PurchaseReportTest, TheCurrencyListHoldsTheLookupFlagWhileOpen) {
  auto form = Make(0);
  // DropDown and CloseUp belong to the wrapped combo class, so the plain QComboBox found by name
  // is cast first.
  auto* combo = qobject_cast<ui::TwwDBComboBox*>(ui::testing::Find<QComboBox>(*form, "ComboMonedas"));
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(form->FLookupDropped);
  combo->DropDown();
  EXPECT_TRUE(form->FLookupDropped);
  combo->CloseUp();
  EXPECT_FALSE(form->FLookupDropped);
}

// The wait window shows the caption while the block is filled and is gone
// when the report runs, and after a library that cannot be loaded.
class TWatchedPurchasesForm : public TQuenzSelectReportesComprasForm {
 public:
  using TQuenzSelectReportesComprasForm::TQuenzSelectReportesComprasForm;
  // A member, so a test can change the library between two runs of the same window; Settings hands
  // over the current value.
  std::string Library = kPurchasesLibrary;
  bool WaitShownWhileFilling = false;
  std::string WaitText;

 protected:
  TReportFrameSettings Settings() const override {
    TReportFrameSettings s = TQuenzSelectReportesComprasForm::Settings();
    s.Library = Library;
    return s;
  }
  // Records the state of the wait window before the real filling starts. The guarded pointer turns
  // null once that window is destroyed, so it is tested before use.
  void FillReportBlock(std::uint8_t* Block) override {
    const QPointer<TReportWaitForm>& wait = ReportWaitWindow();
    WaitShownWhileFilling = wait && wait->isVisible();
    WaitText = wait ? wait->Label->text().toStdString() : std::string();
    TQuenzSelectReportesComprasForm::FillReportBlock(Block);
  }
};

TEST_F(PurchaseReportTest, TheWaitWindowShowsWhileTheBlockIsFilled) {
  // Make creates only the plain window class, so its steps are repeated here for the watched one.
  ui::TFormPtr<TWatchedPurchasesForm> form(ui::TForm::Create<TWatchedPurchasesForm>(nullptr));
  form->CreateReporte(0);
  form->SetOpenedFromList(true);
  form->show();
  ui::testing::ProcessEvents();
  bool waitGoneAtRun = false;
  // The callback runs while the preview is open, the moment at which the wait window must already
  // be gone. It closes the preview by returning mrCancel.
  ui::testing::AnswerNextModal([&](QWidget&) {
    waitGoneAtRun = !ReportWaitWindow();
    return ui::mrCancel;
  });
  ui::testing::ClickControl(*form, "B_Pantalla003");
  EXPECT_TRUE(form->WaitShownWhileFilling);
  // The report title ends in a space and the message adds another before the dots, hence the two
  // spaces.
  EXPECT_EQ(form->WaitText, "Espere cargando, General de Compras  ...");
  EXPECT_TRUE(waitGoneAtRun);
  // A library that cannot be loaded: the error is shown, the wait window
  // is gone and the window can run again.
  form->Library = "K7DLLNOEXISTE.DLL";
  ui::testing::ClearShownMessages();
  bool waitGoneAtError = false;
  ui::testing::AnswerNextModal([&](QWidget&) {
    waitGoneAtError = !ReportWaitWindow();
    return ui::mrOk;
  });
  ui::testing::ClickControl(*form, "B_Pantalla003");
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "K7DLLNOEXISTE.DLL No puede ser Cargado");
  EXPECT_TRUE(waitGoneAtError);
  EXPECT_FALSE(ReportWaitWindow());
  EXPECT_TRUE(ui::testing::Find<QWidget>(*form, "PanelBack")->isEnabled());
  ui::testing::ProcessEvents();
  // Searches all top-level windows, because a wait window that ReportWaitWindow no longer points
  // to could still be visible.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<TReportWaitForm*>(w) && w->isVisible()) << "a wait window is left on the screen";
}

// The daily report: the day's payments of the user by kind, each kind's
// payments listed one by one when its detail is asked.
TEST_F(PurchaseReportTest, TheDailyReportListsTheDaysPaymentsByKind) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  WritePaidPurchases();
  Permission(false);
  // Currency holds amounts multiplied by 10000, so money(70) formats 700000 as seventy with two
  // decimals, the way the report writes it.
  auto money = [](Currency units) { return suite::FormatAmount(units * 10000, 2); };
  struct TCase {
    const char* Name;
    std::string User;
    bool Cheques, Credit, Others;
    // Want must all be found and Never must all be missing. In the first case the kinds add up as
    // 70 + 150 + 50 + 200 = 470. In the second, "T.Crédito" still appears as a kind while "VISA"
    // does not, because only the cheque and debit detail was asked for.
    std::vector<std::string> Want, Never;
  } cases[] = {
      // Cash 100 less the 30 of the return; no document is named.
      {"user 1, no detail", "1", false, false, false,
       {"Efectivo", money(70), "Cheque", money(150), "T.Débito", money(50), "T.Crédito", money(200),
        money(470), "Compras del día : " + money(590)},
       {"RC000101", "RC000102", "RD000101", "Forma adicional"}},
      {"user 1, cheques and debit cards", "1", true, false, false,
       {"RC000101", "0102 Cheque 004512", "0105 Débito 7781", "T.Crédito"},
       {"RC000102", "VISA"}},
      {"user 1, credit cards", "1", false, true, false, {"RC000102", "VISA Tarjeta 4111", "Cheque"}, {"RC000101"}},
      {"user 7, other payment methods", "7", false, false, true,
       {"Forma adicional 2", "RC000103", "Vale 12", money(80)}, {"RC000101", "Efectivo"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // With the permission off the report follows the logged-in user, so changing the session's
    // code before the window is made selects whose payments are listed.
    shell::SessionUser().UserCode = c.User;
    auto form = Make(2);
    ui::testing::Find<QLineEdit>(*form, "FechaDesde")->setText("16/06/2010");
    // In the daily window these boxes choose payment details: the first lists cheques and debit
    // cards, the second credit cards and the third the additional methods.
    ui::testing::Find<QCheckBox>(*form, "CheckDetallarItems")->setChecked(c.Cheques);
    ui::testing::Find<QCheckBox>(*form, "CheckFletes")->setChecked(c.Credit);
    ui::testing::Find<QCheckBox>(*form, "CheckOtrosPagos")->setChecked(c.Others);
    const std::string text = Printed(*form);
    for (const std::string& w : c.Want) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
    for (const std::string& n : c.Never) EXPECT_EQ(text.find(n), std::string::npos) << n << "\n" << text;
  }
  shell::SessionUser().UserCode = "1";
  Permission(true);
}

}  // namespace
}  // namespace tarvel::reports
