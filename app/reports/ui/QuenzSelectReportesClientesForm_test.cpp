// The client and supplier report window, its operations filter and the
// reports its library prints.

#include <gtest/gtest.h>

#include <map>

#include <QStyle>
#include <QStyleOptionComboBox>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/records/ui/LoadModule.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/RecordWindows.h"
#include "app/reports/core/ClientReportBlock.h"
#include "app/reports/core/DemoClientReports.h"
#include "app/reports/core/RetentionDocuments.h"
#include "app/reports/ui/QuenzFiltroClientesForm.h"
#include "app/reports/ui/QuenzSelectReportesClientesForm.h"
#include "app/reports/ui/ReportText.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/reports/ui/SelectReportsFixture_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using ClientForm = TQuenzSelectReportesClientesForm;
using ClientFilter = TQuenzFiltroClientesForm;
using ui::testing::ClickControl;
using ui::testing::Find;

// Records what the retention walk hands its print steps.
class TClientWindowSteps : public IRetentionPrintSteps {
 public:
  // One entry for each retention row handed over, in walk order, as document number, colon and
  // type code. A row handed over without a type ends at the colon, as in "FP000002:".
  std::vector<std::string> Retentions;
  int Labels = 0;
  // The row may come from either ledger, and only its columns tell which. If the receivables field
  // FCC_NUMERO2 is there, the prefix is "FCC_", otherwise "FCP_" for the payables. The formats and
  // the two numbers are ignored because the tests compare only documents and type codes.
  void ImprimirRetencion(int, int, const std::string& Code, const shell::TPrintFormatList&, TTarvelTable& Row) override {
    const std::string p = Row.FindField("FCC_NUMERO2") ? "FCC_" : "FCP_";
    Retentions.push_back(Row.FieldByName(p + "NUMERO2")->AsString() + ":" + Code);
  }
  void ImprimirEtiquetas(int, TTarvelTable&, const shell::TPrintFormatList&, int) override { ++Labels; }
};

// Opens its own table, steps to the first row and closes it again, so no open table is left behind
// for the code that adds rows next. A table without rows is at its end straight after First.
bool TableHasRecordsForTest(const std::string& Base) {
  TTarvelTable t(nullptr);
  shell::OpenDataTable(&t, Base);
  t.First();
  const bool any = !t.Eof();
  t.Close();
  return any;
}

class ClientReportTest : public testing::SelectReportsFixture {
 protected:
  // The prepared company is a function-local static, so one object serves all the tests of this
  // process. The first callback does the base set-up and the session settings, the second writes
  // rows through the tables.
  void SetUp() override {
    static shell::testing::TPreparedCompany prepared;
    SetUpPrepared(
        prepared,
        [this] {
          SelectReportsFixture::SetUp();
          records::RegisterRecordWindows();
          // The work date is fixed so that the aging figures do not depend on the day the tests
          // run. The expected amounts further down hold for this date.
          shell::SessionSettings().FechaTrabajo = "31/07/2026";
          // The session settings are shared by the whole process and some tests change the
          // currency flag, so its value is kept here for TearDown to put back.
          FFlagMonedas = shell::SessionSettings().FlagMonedas;
        },
        [this] {
          // The suppliers the demo rows name, and the demo rows of these reports.
          if (!TableHasRecordsForTest("Sproveedor")) {
            // Added only when the table is empty, so that a company that already has suppliers
            // gets no second P0001 or P0002.
            AddRow("Sproveedor", {{"FP_CODIGO", "P0001"}, {"FP_DESCRIPCION", "Proveedor Alfa"}});
            AddRow("Sproveedor", {{"FP_CODIGO", "P0002"}, {"FP_DESCRIPCION", "Bravo Suministros"}});
          }
          shell::testing::RunDemoWriters(ClientReportDemoWriters());
        });
  }
  void TearDown() override {
    // Put back before the base class tears down, so that a test which switched currencies on does
    // not change the windows of the next one.
    shell::SessionSettings().FlagMonedas = FFlagMonedas;
    SelectReportsFixture::TearDown();
  }
  // Builds the window in the order its callers use: kind and entity first, then the preset client,
  // and only then the show. SetPresetCode and SetOpenedFromList go together, as when a client's
  // own window opens the report. An empty code skips both and leaves the range free. The events
  // are processed before returning, so that callers see the window as it stands after its show.
  ui::TFormPtr<ClientForm> Make(int Kind, int Entity, const std::string& Code = "") {
    ui::TFormPtr<ClientForm> form(ui::TForm::Create<ClientForm>(nullptr));
    form->CreateReporte(Kind, Entity);
    if (!Code.empty()) {
      form->SetPresetCode(Code);
      form->SetOpenedFromList(true);
    }
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }
  // Shows the filter and lets Then act on it while it is shown.
  static void ShowFilter(ClientForm& form, std::function<void(ClientFilter&)> Then = nullptr) {
    // The answer must be queued before the click, because the click opens the filter modally and
    // does not return until it is closed. The cast relies on the filter being the next modal
    // window, so nothing else modal may open in between. The filter closes with OK after Then has
    // run, and what Then changed stays in the filter for later runs.
    ui::testing::AnswerNextModal([Then](QWidget& w) {
      if (Then) Then(static_cast<ClientFilter&>(w));
      return ui::mrOk;
    });
    ui::testing::ClickControl(form, "B_Filtros007");
  }
  // Runs the report to the printer and returns the text of the PDF this produced. When no text can
  // be read the result is an empty string, so the tests that use it skip first if the text tool is
  // absent.
  QString PrintedText(ClientForm& form) {
    ui::testing::ClickControl(form, "B_Impresora004");
    const std::optional<QString> text = ui::testing::PdfText(ui::TPrinters::LastPdfFile(), true);
    return text ? *text : QString();
  }
  // The receivables of a client, scanned directly: document and kind.
  static std::vector<std::pair<std::string, int>> LedgerOf(const std::string& Client) {
    // A list of pairs and not a map, since one document number can stand on several rows of
    // different kinds. The order is that of the table.
    std::vector<std::pair<std::string, int>> rows;
    TTarvelTable t(nullptr);
    shell::OpenHistoryTable(&t, "Scuentasxcobrar");
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FCC_RESPONSABLE")->AsString() == Client)
        rows.emplace_back(t.FieldByName("FCC_NUMERO2")->AsString(), t.FieldByName("FCC_TIPOTRANSACCION")->AsInteger());
    t.Close();
    return rows;
  }
  // The currency setting as it was before the test.
  bool FFlagMonedas = false;
};

// ---- the operations filter ----

TEST_F(ClientReportTest, AgingBucketsTheirCascadeAndTheirFile) {
  auto form = Make(3, 1);
  // The filter belongs to the window, so this reference is good only while the form lives.
  ClientFilter& f = *form->Filtro();
  // No SVence file: the defaults.
  EXPECT_EQ(f.Vencimientos(), kAgingDefaults);
  EXPECT_EQ(Find<QGroupBox>(f, "PanelFechas")->title(), "Vencimiento del documento");
  EXPECT_TRUE(Find<QPushButton>(f, "B_Filtro025")->isVisibleTo(&f));
  ShowFilter(*form, [this](ClientFilter& w) {
    ClickControl(w, "B_Filtro025");
    EXPECT_TRUE(Find<QFrame>(w, "PanelVencimientos")->isVisible());
    // While the aging panel is open the rest of the filter is disabled. It comes back when the
    // panel is accepted, which is checked after the click on B_Acep001.
    EXPECT_FALSE(Find<QWidget>(w, "PanelBack")->isEnabled());
    // The second box typed over and confirmed: the later boxes follow it.
    auto* second = Find<ui::TQuenzNumberEdit>(w, "EditVence2");
    // Selecting everything makes the typed digits replace the old value instead of adding to it.
    // Return then confirms the entry, and the later boxes move on.
    second->selectAll();
    QTest::keyClicks(second, "100");
    QTest::keyClick(second, Qt::Key_Return);
    // The first box stays at 1. The second becomes 100 and each later one is one more than the box
    // before it, up to 105 in the seventh.
    EXPECT_EQ(w.Vencimientos(), (TAgingBoxes{1, 100, 101, 102, 103, 104, 105}));
    SavePicture(w, QStringLiteral("client-filter-aging"));
    ClickControl(w, "B_Acep001");
    EXPECT_TRUE(Find<QWidget>(w, "PanelBack")->isEnabled());
  });
  // Read in binary mode so that the carriage returns reach the comparison on every platform.
  std::ifstream in(NativeOf("Metrics\\SVenceC.k7"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The file holds six lines for seven boxes: the first box, 1, is not written. The next window
  // must still show 1 in front of the six values it reads back.
  EXPECT_EQ(bytes.str(), "100\r\n101\r\n102\r\n103\r\n104\r\n105\r\n");
  // The next window reads it; the block carries the upper bounds.
  form->close();
  auto again = Make(3, 1);
  EXPECT_EQ(again->Filtro()->Vencimientos(), (TAgingBoxes{1, 100, 101, 102, 103, 104, 105}));
  ui::testing::Find<QLineEdit>(*again, "EditDesde")->setText("CL0003");
  ui::testing::Find<QLineEdit>(*again, "EditHasta")->setText("CL0003");
  ui::testing::ClickControl(*again, "B_Impresora004");
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls().back().Library, "K7DLL06");
  // The boxes 1, 100, 101, 102, 103, 104, 105 describe the ranges 1 to 100, 101 to 102, 103 to 104
  // and from 105 on. Only the closed ranges have an upper bound, so the block gets the second,
  // fourth and sixth box, separated by tabs.
  EXPECT_EQ(LastText(ClientBlock::Vencimientos), "100\t102\t104");
}

TEST_F(ClientReportTest, FilterRowsAndPagesByEntityAndKind) {
  // Suppliers never show the client rows, whatever the tables hold.
  for (int kind : {0, 1, 2, 3, 5, 6, 8}) {
    // A new window for each kind, since the kind decides which rows the filter offers. isVisibleTo
    // is used because the filter itself has not been shown: it tells whether a row would appear
    // once its parent does.
    auto form = Make(kind, 0);
    ClientFilter& f = *form->Filtro();
    for (const char* name : {"EditAutorizado", "EditVendedor", "EditCobrador", "EditZonas", "EditFecha"})
      EXPECT_FALSE(Find<QWidget>(f, name)->isVisibleTo(&f)) << "kind " << kind << " " << name;
    EXPECT_FALSE(Find<QCheckBox>(f, "CheckAbonoApartados")->isVisibleTo(&f));
  }
  // Clients, statement: the rows the demo offers.
  {
    auto form = Make(1, 1);
    ClientFilter& f = *form->Filtro();
    EXPECT_EQ(f.windowTitle().toStdString(), "Fitro Operaciones de Clientes ");
    EXPECT_TRUE(Find<QLineEdit>(f, "EditVendedor")->isVisibleTo(&f));
    EXPECT_TRUE(Find<QCheckBox>(f, "CheckAbonoApartados")->isVisibleTo(&f));
    EXPECT_TRUE(Find<QCheckBox>(f, "CheckAbonoApartados")->isChecked());
    EXPECT_FALSE(Find<QWidget>(f, "EditFecha")->isVisibleTo(&f)) << "birth date: kinds 0 and 7 only";
    ShowFilter(*form, [this](ClientFilter& w) { SavePicture(w, QStringLiteral("client-filter-statement")); });
  }
  // Kind 6: the transaction group goes at show time and the dates take its place.
  {
    auto form = Make(6, 0);
    // These checks run inside the shown filter, because the dates move to the place of the
    // transaction group only at show time and would not be there before.
    ShowFilter(*form, [this](ClientFilter& w) {
      QGroupBox* transactions = Find<QGroupBox>(w, "GroupTransacciones");
      EXPECT_FALSE(transactions->isVisible());
      EXPECT_EQ(Find<QGroupBox>(w, "PanelFechas")->x(), transactions->x());
      EXPECT_TRUE(Find<QCheckBox>(w, "CheckFechaLibro")->isVisibleTo(&w));
      SavePicture(w, QStringLiteral("client-filter-retentions"));
      // The retention page: loaded once, every type checked.
      ClickControl(w, "B_Filtro025");
      EXPECT_EQ(Find<QStackedWidget>(w, "MainPage")->currentWidget(), Find<QWidget>(w, "TabRetenciones"));
      QListWidget* list = Find<QListWidget>(w, "ListaRetencion");
      // A failed ASSERT in this lambda leaves only the lambda, not the test. It still keeps the
      // loop and the index below from reaching past a shorter list.
      ASSERT_EQ(list->count(), 2);
      for (int i = 0; i < 2; ++i) EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
      // RetentionItems runs parallel to the list widget, so the same index gives the code of a
      // shown row. The order is by description, which is why code 2 stands before code 1.
      EXPECT_EQ(w.RetentionItems()[0].first, "2") << "by description: Fletes first";
      SavePicture(w, QStringLiteral("client-filter-retention-types"));
    });
    // Every type checked: no codes; one unchecked: the others.
    ui::testing::ClickControl(*form, "B_Impresora004");
    EXPECT_EQ(Calls().back().Arguments[1], 6u);
    // Each code handed over ends in a slash, so a slot without a slash carries no code. With all
    // types checked the window sends none, which the library reads as no restriction.
    for (std::size_t slot : ClientBlock::Retenciones)
      EXPECT_EQ(LastText(slot).find('/'), std::string::npos) << "slot " << slot;
    // The filter lives as long as the window, so its list can be changed while it is closed and
    // the next run picks the change up.
    Find<QListWidget>(*form->Filtro(), "ListaRetencion")->item(0)->setCheckState(Qt::Unchecked);
    ui::testing::ClickControl(*form, "B_Impresora004");
    // Row 0 is code 2, so unchecking it leaves code 1 alone, sent as "1/".
    EXPECT_EQ(LastText(ClientBlock::Retenciones[0]), "1/");
  }
  // Kind 8: the expense group; the period's dates.
  {
    // The period is set before the window is made, because kind 8 takes its starting dates from
    // it.
    shell::SessionSettings().FechaInicioPeriodo = "01/01/2026";
    shell::SessionSettings().FechaFinPeriodo = "31/12/2026";
    auto form = Make(8, 0);
    ClientFilter& f = *form->Filtro();
    EXPECT_TRUE(Find<QGroupBox>(f, "GroupEgresos")->isVisibleTo(&f));
    EXPECT_FALSE(Find<QGroupBox>(f, "GroupTransacciones")->isVisibleTo(&f));
    EXPECT_EQ(Find<QLineEdit>(f, "FechaDesde")->text(), "01/01/2026");
    QComboBox* order = Find<QComboBox>(f, "ComboOrden");
    EXPECT_EQ(order->itemText(1).toStdString(), "Proveedores ");
    // The movement detail goes with the order by supplier only. Choosing 1 and then 0 makes the
    // second choice a real change of index, so the combo signals it.
    order->setCurrentIndex(1);
    EXPECT_TRUE(Find<QCheckBox>(f, "CheckDetalleMov")->isEnabled());
    order->setCurrentIndex(0);
    EXPECT_FALSE(Find<QCheckBox>(f, "CheckDetalleMov")->isEnabled());
    ShowFilter(*form, [this](ClientFilter& w) { SavePicture(w, QStringLiteral("client-filter-expenses")); });
  }
}

TEST_F(ClientReportTest, AuthorisedPersonNeedsOneClientAndBackspaceKeepsTheCodes) {
  auto form = Make(1, 1);
  ClientFilter& f = *form->Filtro();
  ui::testing::ClearShownMessages();
  // No client has reached the filter yet, so the button answers with a message. Its reply is
  // queued first because the message is modal.
  ui::testing::AnswerNextModal(ui::mrOk);
  Find<QPushButton>(f, "DetalleAutorizados006")->click();
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text.toStdString(),
            "Debe especificarse los mismos valores en desde y hasta para el campo de Clientes ");
  QLineEdit* user = Find<QLineEdit>(f, "EditUsuario");
  QLineEdit* centre = Find<QLineEdit>(f, "Edit_CentroDeCosto");
  user->setText("Ana");
  f.FCodigoUsuario = "4";
  centre->setText("0101");
  f.FDescripcionCentro = "Ventas";
  // One Backspace empties the whole field, not just its last character: "Ana" becomes "". The code
  // and description kept beside the two fields are not touched, and this test holds that behaviour
  // in place.
  QTest::keyClick(user, Qt::Key_Backspace);
  QTest::keyClick(centre, Qt::Key_Backspace);
  EXPECT_EQ(user->text(), "");
  EXPECT_EQ(centre->text(), "");
  EXPECT_EQ(f.FCodigoUsuario, "4");
  EXPECT_EQ(f.FDescripcionCentro, "Ventas");
  // One client chosen: the filter is told it when shown.
  ui::testing::Find<QLineEdit>(*form, "EditDesde")->setText("CL0001");
  ui::testing::Find<QLineEdit>(*form, "EditHasta")->setText("CL0001");
  ShowFilter(*form);
  // Equal ends of the range name a single client, and showing the filter is what passes it on.
  // Changing the range alone does not update the filter.
  EXPECT_EQ(f.FCodigoCliente, "CL0001");
  ui::testing::Find<QLineEdit>(*form, "EditHasta")->setText("CL0002");
  f.FCodigoAutorizado = "A1";
  ShowFilter(*form);
  // With CL0001 to CL0002 there is no single client, so the next show clears the client code and,
  // with it, the authorised person, who is only valid for one client.
  EXPECT_EQ(f.FCodigoCliente, "");
  EXPECT_EQ(f.FCodigoAutorizado, "");
}

// ---- the report window ----

// The list titles the window shows and hands the library are those the
// clients (suppliers) and items list windows give from their layouts, read
// anew by each window: a layout changed on disk shows in the next one.
TEST_F(ClientReportTest, ListTitlesAreTheListWindowsAndFollowItsLayoutOnDisk) {
  // Opens a list window of the given class, reads its column titles and closes it. Titles are
  // asked for under all three prefixes, so one helper serves clients, suppliers and items. If the
  // window cannot be made the map is empty, and looking up a title in it gives an empty string.
  auto built = [](const char* ClassName) {
    std::map<std::string, std::string> titles;
    auto list = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, nullptr);
    if (!list) return titles;
    list.Window->OpenInquiry(false, "");
    for (const char* f : {"CODIGO", "DESCRIPCION", "STATUS", "DIRECCION1", "TELEFONO", "RIF", "NIT", "EMAIL",
                          "FECHANACIMIENTO", "COBRADOR"})
      for (const char* p : {"FC_", "FP_", "FI_"}) titles[std::string(p) + f] = list.Window->FieldTitle(std::string(p) + f, 0);
    list.Window->CloseInquiry();
    return titles;
  };
  // The items list window may not be registered in the test program. The item titles are then
  // expected to be empty instead of being compared with a window that cannot be opened.
  const bool itemsRegistered = shell::IsWindowRegistered(shell::kItemsWindowClass);
  auto items = built(shell::kItemsWindowClass);
  for (int entity : {1, 0}) {
    SCOPED_TRACE(entity);
    const std::string P = entity == 1 ? "FC_" : "FP_";
    auto titles = built(entity == 1 ? shell::kClientsWindowClass : shell::kSuppliersWindowClass);
    // Stops here if the list window gave no title, since comparing two empty strings would pass
    // without checking anything.
    ASSERT_FALSE(titles[P + "CODIGO"].empty());
    auto form = Make(0, entity);
    const TClientReportChoices c = form->Choices();
    EXPECT_EQ(c.TituloCodigo, titles[P + "CODIGO"]);
    EXPECT_EQ(c.TituloNombre, titles[P + "DESCRIPCION"]);
    const std::pair<std::string, const char*> shown[] = {
        {c.TituloStatus, "STATUS"}, {c.TituloDireccion, "DIRECCION1"}, {c.TituloTelefono, "TELEFONO"},
        {c.TituloRif, "RIF"},       {c.TituloNit, "NIT"},              {c.TituloEmail, "EMAIL"}};
    for (const auto& [value, field] : shown) EXPECT_EQ(value, titles[P + field]) << field;
    // Birth date and item titles exist for clients only, so for suppliers the block must carry
    // empty strings.
    EXPECT_EQ(c.TituloNacimiento, entity == 1 ? titles["FC_FECHANACIMIENTO"] : "");
    EXPECT_EQ(c.TituloItemCodigo, entity == 1 && itemsRegistered ? items["FI_CODIGO"] : "");
    EXPECT_EQ(c.TituloItemNombre, entity == 1 && itemsRegistered ? items["FI_DESCRIPCION"] : "");
    if (entity == 1) {
      EXPECT_EQ(form->Filtro()->FTituloCobrador, titles["FC_COBRADOR"]);
      EXPECT_EQ(form->Filtro()->FTituloFechaNacimiento, titles["FC_FECHANACIMIENTO"]);
    }
  }
  // The clients layout changes on disk between two windows.
  const std::string file = records::InfoLayoutFile(4, "");
  auto lines = records::ReadTextLines(file);
  ASSERT_TRUE(lines);
  // The title is read through a temporary window that is gone again before the file changes, so
  // the later window cannot take its title from this one.
  const std::string before = Make(0, 1)->Choices().TituloCodigo;
  ASSERT_FALSE(before.empty());
  int changed = 0;
  for (std::string& line : *lines)
    if (const std::size_t at = line.find(before); at != std::string::npos && line.find('=') != std::string::npos) {
      line.replace(at, before.size(), "Clave ");
      ++changed;
    }
  ASSERT_GT(changed, 0);
  WriteText(file, *lines);
  auto after = Make(0, 1);
  EXPECT_EQ(after->Choices().TituloCodigo, "Clave ");
  EXPECT_EQ(ui::testing::Find<QRadioButton>(*after, "Orden_Codigo")->text().toStdString(), "Clave ");
}

TEST_F(ClientReportTest, CaptionHelpAndReportNumberByKindAndEntity) {
  // The report number equals the kind in each case but one: kind 3 runs as 4, because the movement
  // detail starts out checked. Kind 7 is tested separately below, since labels do not go through
  // the library and leave no call to look at.
  struct TCase {
    int Kind, Entity;
    const char* Caption;
    int Help;
    std::uint32_t Report;
  } cases[] = {
      {0, 1, "GENERAL DE CLIENTES ", 24500, 0},          {1, 1, "ESTADO DE CUENTA ", 24750, 1},
      {2, 1, "CUENTAS POR COBRAR ", 25000, 2},          {3, 1, "ANÁLISIS DE VENCIMIENTOS ", 25250, 4},
      {4, 1, "ANÁLISIS DE VENCIMIENTOS ", 25250, 4},    {5, 1, "RELACIÓN DE COBROS ", 25500, 5},
      {6, 1, "RETENCIÓN DE IMPUESTOS ", 25750, 6},      {0, 0, "GENERAL DE PROVEEDORES ", 43750, 0},
      {1, 0, "ESTADO DE CUENTAS ", 44000, 1},           {2, 0, "CUENTAS POR PAGAR ", 44250, 2},
      {5, 0, "RELACIÓN DE PAGOS  ", 44750, 5},          {6, 0, "RETENCIONES EN LA FUENTE ", 45000, 6},
      {8, 0, "RELACIÓN DE FACTURAS ", 44750, 8},
  };
  for (const TCase& c : cases) {
    auto form = Make(c.Kind, c.Entity);
    EXPECT_EQ(form->Caption().toStdString(), c.Caption) << c.Kind << "/" << c.Entity;
    EXPECT_EQ(form->HelpContext(), c.Help) << c.Caption;
    ui::testing::ClickControl(*form, "B_Impresora004");
    ASSERT_FALSE(Calls().empty()) << c.Caption;
    EXPECT_EQ(Calls().back().Arguments[1], c.Report) << c.Caption;
    EXPECT_EQ(LastByte(ClientBlock::EsCliente), c.Entity) << c.Caption;
    SavePicture(*form, QString("client-report-%1-%2").arg(c.Entity ? "clientes" : "proveedores").arg(c.Kind));
  }
  // Labels keep their caption's case.
  auto labels = Make(7, 1);
  EXPECT_EQ(labels->Caption().toStdString(), "Etiquetas de Clientes ");
  EXPECT_EQ(labels->HelpContext(), 26000);
  SavePicture(*labels, "client-report-clientes-7");
}

TEST_F(ClientReportTest, OpenedFromAClientTheRangeIsLockedAndConsolidateOff) {
  auto form = Make(1, 1, "CL0003");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text(), "CL0003");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "CL0003");
  // The element type is spelled out because the list mixes line edits, buttons and check boxes,
  // and a plain braced list cannot settle on a common pointer type.
  for (QWidget* w : std::initializer_list<QWidget*>{ui::testing::Find<QLineEdit>(*form, "EditDesde"), ui::testing::Find<QLineEdit>(*form, "EditHasta"), ui::testing::Find<QPushButton>(*form, "DetalleCategoria006"),
                                                    ui::testing::Find<QPushButton>(*form, "DetalleAutorizados006"), ui::testing::Find<QCheckBox>(*form, "CheckConsolida")})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  SavePicture(*form, "client-report-from-client");
}

TEST_F(ClientReportTest, AgingWithDetailRunsFourAndConsolidatedRunsThree) {
  auto form = Make(3, 1);
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckPagos")->isChecked());
  EXPECT_EQ(ui::testing::Find<QCheckBox>(*form, "CheckPagos")->text(), "Incluir detalle de los movimientos");
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*form, "GroupVencidas")->isVisibleTo(form.get()));
  ui::testing::ClickControl(*form, "B_Impresora004");
  EXPECT_EQ(Calls().back().Arguments[1], 4u);
  ASSERT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckConsolida")->isChecked());
  // click() acts as the user does and emits clicked, which setChecked would not.
  ui::testing::Find<QCheckBox>(*form, "CheckConsolida")->click();
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckCargos")->isEnabled());
  ui::testing::ClickControl(*form, "B_Impresora004");
  // The same window ran report 4 a moment ago. Consolidating drops the movements, so the number
  // falls to 3, and the run itself unchecks the detail box and sends 0 for it in the block.
  EXPECT_EQ(Calls().back().Arguments[1], 3u);
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckPagos")->isChecked()) << "the run unchecks the detail";
  EXPECT_EQ(LastByte(ClientBlock::Pagos), 0);
  // Consolidation off again, with the detail off: the charges are offered.
  ui::testing::Find<QCheckBox>(*form, "CheckConsolida")->click();
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckCargos")->isEnabled());
}

TEST_F(ClientReportTest, SupplierRetentionsXmlPreviewsReportFortySix) {
  auto form = Make(6, 0);
  ASSERT_EQ(ui::testing::Find<QComboBox>(*form, "Edit_Tipo")->count(), 5);
  ui::testing::Find<QComboBox>(*form, "Edit_Tipo")->setCurrentIndex(4);
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "Edit_Tipo")->currentText(), "Formato XML de I.S.L.R.");
  // The XML format can only be previewed, so printing and exporting are off while it is chosen.
  // Choosing another type must switch them on again, which is checked further down.
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*form, "B_Impresora004")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*form, "B_Exportar019")->isEnabled());
  ui::testing::AnswerNextModal(ui::mrOk);  // the preview
  ui::testing::ClickControl(*form, "B_Pantalla003");
  // The number combines the kind with the chosen type: index 4 gives 46 and index 1 gives 16,
  // while the first type runs as plain 6.
  EXPECT_EQ(Calls().back().Arguments[1], 46u);
  EXPECT_EQ(Calls().back().Arguments[2], 0u);
  EXPECT_EQ(LastText(7953), "Formato XML de I.S.L.R.");
  ui::testing::Find<QComboBox>(*form, "Edit_Tipo")->setCurrentIndex(1);
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*form, "B_Impresora004")->isEnabled());
  ui::testing::ClickControl(*form, "B_Impresora004");
  EXPECT_EQ(Calls().back().Arguments[1], 16u);
  SavePicture(*form, "client-report-supplier-retentions");
  // No retention format: the message, no walk.
  ui::testing::Find<QComboBox>(*form, "Edit_Tipo")->setCurrentIndex(2);
  TClientWindowSteps steps;
  // The window keeps only the pointer, so the recorder must stay alive for as long as this test
  // prints.
  form->SetPrintSteps(&steps);
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrOk);
  // Counted before the click, so that the comparison afterwards shows the refused print made no
  // library call at all.
  const std::size_t calls = Calls().size();
  ui::testing::ClickControl(*form, "B_Impresora004");
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "No existen formatos de Retenciones configurados.");
  EXPECT_EQ(Calls().size(), calls);
  EXPECT_TRUE(steps.Retentions.empty());
  // With a format, the walk hands over every retention row of the range:
  // ordinary ones with their type, the first tax's with none.
  form->FFormatosRetencion.push_back(std::make_unique<shell::RegLoadFormatos>());
  ui::testing::ClickControl(*form, "B_Impresora004");
  // One format in the ordinary list is enough for the walk to run with all retentions chosen.
  // FP000002 is the row of the first tax and therefore arrives without a type code.
  EXPECT_EQ(steps.Retentions, (std::vector<std::string>{"FP000001:1", "FP000002:", "FP000003:2"}));
  // "Retenciones Ordinarias" counts the retention formats only, and walks the ordinary rows.
  steps.Retentions.clear();
  ui::testing::Find<QComboBox>(*form, "ComboRetenciones")->setCurrentIndex(1);
  ui::testing::ClickControl(*form, "B_Impresora004");
  // With index 1 the row of the first tax, FP000002, drops out and the other two keep their order.
  EXPECT_EQ(steps.Retentions, (std::vector<std::string>{"FP000001:1", "FP000003:2"}));
}

TEST_F(ClientReportTest, LabelsWithoutFormatsAndKindEightLeavesTheCurrencySetting) {
  auto labels = Make(7, 1);
  EXPECT_FALSE(ui::testing::Find<QComboBox>(*labels, "EditFormatos")->isEnabled());
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrOk);
  ui::testing::ClickControl(*labels, "B_Impresora004");
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "No existen formatos de Etiquetas configurados.");
  // Switched on before the windows are made, so that the group is missing because of kind 8 and
  // not because currencies are off.
  shell::SessionSettings().FlagMonedas = true;
  auto invoices = Make(8, 0);
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(*invoices, "GroupMonedas")->isVisibleTo(invoices.get()));
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(*invoices, "GroupBoxOrder")->isVisibleTo(invoices.get()));
  EXPECT_TRUE(shell::SessionSettings().FlagMonedas) << "the other windows keep their currency options";
  // A window opened after the kind 8 one still offers its currencies, which shows that kind 8 hid
  // only its own group.
  auto statement = Make(1, 1);
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*statement, "GroupMonedas")->isVisibleTo(statement.get()));
}

TEST_F(ClientReportTest, EmptyCurrencyTableAndPickingByDescription) {
  {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Smoneda");
    // There is no Next in this loop: deleting a row leaves the table on the one that follows, and
    // stepping on as well would skip every second row.
    for (t.First(); !t.Eof();) t.Delete();
    t.Close();
  }
  shell::SessionSettings().FlagMonedas = true;
  auto form = Make(1, 1);
  EXPECT_FALSE(ui::testing::Find<QComboBox>(*form, "ComboMonedas")->isEnabled());
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "ComboMonedas")->currentText(), "Archivo sin información");
  // The restriction is switched on although there is nothing to choose. The combo's text is then
  // only a notice, and the block must carry an empty currency instead of that notice.
  ui::testing::Find<QCheckBox>(*form, "CheckMoneda")->setChecked(true);
  ui::testing::ClickControl(*form, "B_Impresora004");
  EXPECT_EQ(LastText(ClientBlock::Moneda), "");
  // By description: the picked client's description, "Hasta" too.
  ui::testing::ClickControl(*form, "Orden_Nombre");
  // The order by name is chosen first, because it decides whether a pick fills the range with
  // codes or descriptions. The choice is queued before the click that opens the list.
  records::testing::AnswerByChoosing("CL0003", "client-report-pick");
  ui::testing::ClickControl(*form, "DetalleCategoria006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text(), "Ferretería Caribe");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "Ferretería Caribe");
  // The fields show the description, while the code of the picked client is kept apart in
  // FCodigoHasta.
  EXPECT_EQ(form->FCodigoHasta, "CL0003");
  ui::testing::ClickControl(*form, "B_Impresora004");
  EXPECT_EQ(LastText(ClientBlock::IndexName), "FC_KEYDESCRIPCION");
  EXPECT_EQ(LastText(ClientBlock::Desde), "Ferretería Caribe");
}

// ---- the reports on the PDF printer ----

TEST_F(ClientReportTest, StatementAgingAndPaymentsListTheRowsOfADirectScan) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  // The statement: every row of the client; the last balance is their sum.
  auto statement = Make(1, 1, "CL0003");
  const QString text = PrintedText(*statement);
  for (const auto& [document, kind] : LedgerOf("CL0003")) EXPECT_TRUE(text.contains(ToQ(document))) << document;
  EXPECT_FALSE(text.contains("CX000004")) << "another client's invoice";
  // 300 + 200 - 50 + 120 + 15 + 40 - 25 - 30
  EXPECT_TRUE(text.contains("675.00")) << text.toStdString();
  // The charges 300 + 200 + 120 + 15 + 40 make 675.00 and the credits 50 + 25 + 30 make 105.00.
  // The difference, 570.00, is the closing balance looked for below.
  EXPECT_TRUE(text.contains("105.00"));
  // Searching from the end finds the last mention of AD000001, and the 200 characters after it
  // must hold the closing balance. A missing document gives -1, which the ASSERT catches before
  // mid is called.
  const qsizetype last = text.lastIndexOf("AD000001");
  ASSERT_GE(last, 0);
  EXPECT_TRUE(text.mid(last, 200).contains("570.00")) << text.mid(last, 200).toStdString();
  // Aging at 31/07/2026: the buckets sum to the pending balance.
  auto aging = Make(3, 1, "CL0003");
  // Without the movement detail the run uses report 3, as checked two lines on.
  ui::testing::Find<QCheckBox>(*aging, "CheckPagos")->setChecked(false);
  const QString aged = PrintedText(*aging);
  EXPECT_EQ(Calls().back().Arguments[1], 3u);
  for (const char* pending : {"CX000001", "CX000002", "CX000003", "ND000001", "CH000001", "NC000001"})
    EXPECT_TRUE(aged.contains(pending)) << pending;
  // 300 + 150 + 120 + 15 + 40 - 25 (the hidden advances box stays checked: - 30)
  EXPECT_GE(aged.count("570.00"), 2) << aged.toStdString();
  // Collections: the credits only.
  auto payments = Make(5, 1, "CL0003");
  const QString paid = PrintedText(*payments);
  for (const auto& [document, kind] : LedgerOf("CL0003")) {
    // Kinds 4, 5 and 6 are the credits. Other rows are not required to be absent here, because a
    // payment can carry the number of the invoice it pays, and that number is then rightly
    // printed.
    const bool credit = kind == 4 || kind == 5 || kind == 6;
    if (credit) {
      EXPECT_TRUE(paid.contains(ToQ(document))) << document;
    }
  }
  for (const char* charge : {"CX000001", "CX000003", "ND000001", "CH000001"})
    EXPECT_FALSE(paid.contains(charge)) << charge;
}

// The general list names every client of the table; the pending
// documents over open dates are the client's rows with a balance.
TEST_F(ClientReportTest, GeneralListAndPendingDocumentsListTheRowsOfADirectScan) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  auto general = Make(0, 1);
  ui::testing::Find<QRadioButton>(*general, "R3")->setChecked(true);  // "Todos"
  const QString list = PrintedText(*general);
  const std::vector<std::string> clients = ScanRows("Sclientes", {"FC_CODIGO"});
  ASSERT_FALSE(clients.empty());
  for (const std::string& code : clients) EXPECT_TRUE(list.contains(ToQ(code))) << code;
  auto pending = Make(2, 1, "CL0003");
  // The dates are opened wide so that no pending document is left out because of its date, and the
  // balance alone decides what is listed.
  ShowFilter(*pending, [](ClientFilter& f) {
    Find<QLineEdit>(f, "FechaDesde")->setText("01/01/2000");
    Find<QLineEdit>(f, "FechaHasta")->setText("31/12/2099");
  });
  const QString open = PrintedText(*pending);
  EXPECT_EQ(Calls().back().Arguments[1], 2u);
  // A document number may stand on several rows (a payment names the
  // invoice it pays): a document is listed when one of its rows is pending.
  std::map<std::string, bool> pendingDocuments;
  TTarvelTable t(nullptr);
  shell::OpenHistoryTable(&t, "Scuentasxcobrar");
  // A document enters the map as false and turns true as soon as one of its rows has a balance
  // other than zero. The later rows cannot turn it back.
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName("FCC_RESPONSABLE")->AsString() == "CL0003")
      pendingDocuments[t.FieldByName("FCC_NUMERO2")->AsString()] |=
          t.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency() != 0;
  t.Close();
  int listed = 0;
  for (const auto& [document, balance] : pendingDocuments) {
    listed += balance;
    // Checked both ways: a document with a balance must be printed and one without must not. The
    // flag is also added up as 0 or 1, so that the test fails if no document was pending at all.
    EXPECT_EQ(open.contains(ToQ(document)), balance) << document << "\n" << open.toStdString();
  }
  EXPECT_GT(listed, 0);
}

TEST_F(ClientReportTest, RetentionReportsKeepTheChosenTypesAndDates) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  auto form = Make(6, 1);
  const QString all = PrintedText(*form);
  for (const char* doc : {"CX000001", "CX000002", "CX000003"}) EXPECT_TRUE(all.contains(doc)) << doc;
  EXPECT_FALSE(all.contains("CX000004")) << "a retention of amount 0";
  // The choice of ordinary retentions stays in force for the next print too, so the last report is
  // narrowed by both this combo and the type list.
  ui::testing::Find<QComboBox>(*form, "ComboRetenciones")->setCurrentIndex(1);
  const QString ordinary = PrintedText(*form);
  EXPECT_TRUE(ordinary.contains("CX000001"));
  EXPECT_FALSE(ordinary.contains("CX000003")) << "a retention of the first tax";
  // One type unchecked on the filter's page.
  ShowFilter(*form, [this](ClientFilter& w) {
    ClickControl(w, "B_Filtro025");
    QListWidget* list = Find<QListWidget>(w, "ListaRetencion");
    // The type is found by its code and not by its row, because the list is ordered by description
    // and a changed description would move it.
    for (int i = 0; i < list->count(); ++i)
      if (w.RetentionItems()[static_cast<std::size_t>(i)].first == "2") list->item(i)->setCheckState(Qt::Unchecked);
  });
  const QString typeOne = PrintedText(*form);
  EXPECT_TRUE(typeOne.contains("CX000001"));
  EXPECT_FALSE(typeOne.contains("CX000002"));
}

// The retention rows' combos show every item in full when closed, inside
// the range panel or in the right column (the window widens for them).
TEST_F(ClientReportTest, RetentionCombosReadEveryItemInFull) {
  struct TCase {
    int Entity;
    bool Currencies, Special;
  } cases[] = {{1, true, false}, {1, false, false}, {0, false, true}, {0, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "entity " << c.Entity << ", currencies " << c.Currencies);
    shell::SessionSettings().FlagMonedas = c.Currencies;
    // Both flags must be set before the window is made, since they decide how its set-up arranges
    // the rows. The special taxpayer flag goes back at once, as TearDown restores only the
    // currency flag.
    const bool special = shell::SessionSettings().ContribuyenteEspecial;
    shell::SessionSettings().ContribuyenteEspecial = c.Special;
    auto form = Make(6, c.Entity);
    shell::SessionSettings().ContribuyenteEspecial = special;
    int shown = 0;
    for (QComboBox* combo : {ui::testing::Find<QComboBox>(*form, "ComboRetenciones"), ui::testing::Find<QComboBox>(*form, "Edit_Tipo")}) {
      // Some cases hide one of the two combos. Hidden ones are passed over, and the counter makes
      // the case fail if neither is visible.
      if (!combo->isVisibleTo(form.get())) continue;
      ++shown;
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.rect = QRect(0, 0, combo->width(), combo->height());
      // Asks the style for the text area of the closed combo, which is narrower than the combo
      // because of its frame and arrow. Comparing with the full width would accept items that are
      // cut off.
      const int field =
          combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
      for (int i = 0; i < combo->count(); ++i)
        EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), field)
            << combo->objectName().toStdString() << ": " << combo->itemText(i).toStdString();
      // The right edge is converted to window coordinates, because a combo may sit inside a panel
      // and its own position is relative to that panel.
      const QPoint right = combo->mapTo(form.get(), QPoint(combo->width(), 0));
      EXPECT_LE(right.x(), form->width()) << combo->objectName().toStdString() << " inside the window";
    }
    EXPECT_GT(shown, 0);
    if (c.Entity == 1 && c.Currencies) SavePicture(*form, "client-report-clientes-6-wide");
  }
}

}  // namespace
}  // namespace tarvel::reports
