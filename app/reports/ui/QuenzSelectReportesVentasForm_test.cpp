// The sales report window, the sales and purchases filter, the blocks they
// fill and the reports the sales library prints.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QLayout>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>

#include "app/records/core/DemoSalesReports.h"
#include "app/reports/core/ReportSelection.h"
#include "app/reports/core/SalesReportBlock.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/QuenzSelectReportesVentasForm.h"
#include "app/reports/ui/SelectReportsFixture_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using SalesForm = TQuenzSelectReportesVentasForm;
namespace S = SalesBlock;

// The filter's row boxes in row order (TSalesFilterRow).
const char* const kFilterBoxes[kFilterRowCount] = {
    "EditCategoria", "EditInventario", "EditCliente",  "EditProveedor",      "EditAutorizado",
    "EditDeposito",  "EditVendedor",   "EditZonas",    "EditTarjetas",       "EditUsuario",
    "Edit_CentroDeCosto", "ComboOperacion", "EditSerie"};

// Fixture for the sales report tests. SetUp puts the session into June 2010 with user 1 and the
// all-users permission on, Make opens a window for a report group, and Run or the printer button
// sends its block to the report call, which the tests then read back through LastText and Calls.
// Session, user and permission are process-wide, so a test that changes them halfway must put them
// back before its next step.
class SalesReportTest : public testing::SelectReportsFixture {
 protected:
  void SetUp() override {
    // Being static, the prepared company is one object shared by the tests of this fixture within
    // a run, while SetUpPrepared itself is called for each test.
    static shell::testing::TPreparedCompany prepared;
    SetUpPrepared(
        prepared,
        [this] {
          SelectReportsFixture::SetUp();
          // Expected values further down lean on these dates: the period's end, 30/06/2010, is
          // what the fiscal daily report falls back to when its end date is blank, and the working
          // date, 14/06/2010, is the day whose payments the daily report is checked against.
          shell::SessionSettings().FechaInicioPeriodo = "01/06/2010";
          shell::SessionSettings().FechaFinPeriodo = "30/06/2010";
          shell::SessionSettings().FechaTrabajo = "14/06/2010";
          shell::SessionSettings().NombreUsuario = "Ana";
          // Code 1 and the name Ana are what the block must carry when the user is limited to
          // their own sales.
          shell::SessionUser().UserCode = "1";
          Permission(true);
        },
        [] { shell::testing::RunDemoWriters(records::SalesReportDemoWriters()); });
  }
  // The permission lives in a global that outlasts the fixture, so it is switched off here before
  // the base class takes down the rest.
  void TearDown() override {
    Permission(false);
    SelectReportsFixture::TearDown();
  }
  // On lets the user report on other users' sales; off ties the block to the session user whatever
  // the filter holds. Windows are made after the call, so that they open under the new value.
  static void Permission(bool On) { shell::UserModuleGlobals().Modulos[11].Basicas[kUserFilterPolicy] = On; }
  // Opens a window in the order its callers use: the group first, then the record it is opened
  // from, then show. Before is the hook for that record, such as a client or card code, which must
  // be set before the window is shown to reach the filter locked. The returned pointer owns the
  // form.
  ui::TFormPtr<SalesForm> Make(int Group, const std::function<void(SalesForm&)>& Before = nullptr) {
    ui::TFormPtr<SalesForm> form(ui::TForm::Create<SalesForm>(nullptr));
    form->CreateReporte(Group);
    form->SetOpenedFromList(true);
    if (Before) Before(*form);
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }
  // Opens the filter window through its button, lets Then change it and accepts it with mrOk. The
  // answer is queued before the click because the click does not return until the modal window
  // closes. The cast relies on the filter being the next modal window to open.
  static void ShowFilter(SalesForm& form, const std::function<void(TQuenzFiltroVentasForm&)>& Then = nullptr) {
    ui::testing::AnswerNextModal([Then](QWidget& w) {
      if (Then) Then(static_cast<TQuenzFiltroVentasForm&>(w));
      return ui::mrOk;
    });
    ui::testing::ClickControl(form, "B_Filtros007");
  }
  // Runs the preview (answered) and returns the PDF's text, or the block
  // only when Pdf is false.
  std::string Run(SalesForm& form) {
    // Queued ahead of the click, since the preview is modal and would otherwise hold the test
    // there.
    ui::testing::AnswerNextModal(ui::mrCancel);
    ui::testing::ClickControl(form, "B_Pantalla003");
    // Gives back the options text of the last block passed; the other fields of the same block are
    // read by the callers with LastText afterwards.
    return LastText(S::Opciones);
  }
  // Adds one parameters record per key. The series row of the filter depends on there being more
  // than one such record, so this is what makes it appear.
  void AddParameterRows(const std::vector<std::string>& Keys) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "SSistema");
    for (const std::string& key : Keys) {
      t.Append();
      t.FieldByName("DUMMYKEY")->SetAsString(key);
      t.Post();
    }
    t.Close();
  }
  // Sends the key press straight to the widget and returns once it has been handled, so the window
  // needs neither focus nor activation.
  static void Key(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
  }
};

// Recomputes the height of what each filter kind hides and compares it with the form's own figure,
// so a row hidden without being counted, or counted without being hidden, shows up as a mismatch.
TEST_F(SalesReportTest, FilterRowsOfEachKind) {
  struct TCase {
    bool Purchases;
    int Kind;
  } cases[] = {{false, 0}, {false, 1}, {false, 2}, {false, 3}, {false, 4}, {true, 0},
               {true, 1},  {true, 2},  {true, 3},  {true, 4},  {true, 5}};
  // A filter created without a kind keeps its design height, the base from which the heights below
  // are subtracted.
  ui::TFormPtr<TQuenzFiltroVentasForm> plain(ui::TForm::Create<TQuenzFiltroVentasForm>(nullptr));
  const int design = plain->height();
  for (const TCase& c : cases) {
    ui::TFormPtr<TQuenzFiltroVentasForm> f(TQuenzFiltroVentasForm::CreateFiltro(c.Purchases, c.Kind, nullptr));
    QGroupBox* grouping = ui::testing::Find<QGroupBox>(*f, "GroupAgrupados");
    int hidden = 0;
    // A hidden row counts its box's height plus 10, less 1: a box 21 high adds 30. The grouping
    // box adds its bare height.
    for (std::size_t row = 0; row < kFilterRowCount; ++row)
      if (!f->RowShown(row)) hidden += 10 + ui::testing::Find<QWidget>(*f, kFilterBoxes[row])->height() - 1;
    if (grouping->isHidden()) hidden += grouping->height();
    EXPECT_EQ(f->FAlturaOculta, hidden) << c.Purchases << c.Kind;
    // Only 85 percent of the hidden height is taken off the form, in whole numbers and rounded
    // down: 130 hidden gives 11050 / 100 = 110 less.
    EXPECT_EQ(f->height(), design - hidden * 85 / 100) << c.Purchases << c.Kind;
    const TFilterKindFlags flags = FilterKindFlags(c.Purchases, c.Kind);
    EXPECT_EQ(!f->RowShown(kRowCategorias), flags.OcultarCategorias) << c.Purchases << c.Kind;
    EXPECT_EQ(!f->RowShown(kRowClientes), c.Purchases) << c.Purchases << c.Kind;
    // On the sales side the suppliers row goes away together with the categories row, even when
    // its own flag is off; for purchases only its own flag counts.
    EXPECT_EQ(!f->RowShown(kRowProveedores), (flags.OcultarCategorias && !c.Purchases) || flags.OcultarProveedor)
        << c.Purchases << c.Kind;
    EXPECT_EQ(grouping->isHidden(), flags.OcultarAgrupar) << c.Purchases << c.Kind;
    EXPECT_FALSE(f->RowShown(kRowSerie)) << "one parameters record: no series";
    EXPECT_TRUE(f->windowTitle().startsWith(c.Purchases ? "Filtro Operaciones de Compras" : "Filtro Operaciones de Ventas"));
    EXPECT_EQ(ui::testing::Find<QComboBox>(*f, "ComboCriterio")->count(), c.Purchases ? 5 : 7);
    if (!c.Purchases && c.Kind == 2) {
      f->show();
      ui::testing::ProcessEvents();
      SavePicture(*f, QStringLiteral("TQuenzFiltroVentasForm"));
    }
    // The products sold kind has no zones, cards or authorised persons, so more than the grouping
    // box alone must have been hidden.
    if (!c.Purchases && c.Kind == 1) {
      EXPECT_FALSE(f->RowShown(kRowZonas));
      EXPECT_FALSE(f->RowShown(kRowTarjetas));
      EXPECT_FALSE(f->RowShown(kRowAutorizados));
      EXPECT_GT(f->FAlturaOculta, grouping->height());
    }
  }
}

TEST_F(SalesReportTest, SeriesListEndsWithTodasForSalesKindsZeroAndThree) {
  // The records are added before the first filter is created, as each filter below is checked as
  // soon as it is created.
  AddParameterRows({"A", "B"});
  for (int kind : {0, 1, 2, 3, 4}) {
    ui::TFormPtr<TQuenzFiltroVentasForm> f(TQuenzFiltroVentasForm::CreateFiltro(false, kind, nullptr));
    const bool series = kind == 0 || kind == 3;
    QComboBox* box = ui::testing::Find<QComboBox>(*f, "EditSerie");
    EXPECT_EQ(!box->isHidden(), series) << kind;
    if (!series) continue;
    // Four entries: the one for no series, A, B and the closing Todas, which is also the one
    // selected at the start.
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(0), "<Ninguna>");
    EXPECT_EQ(box->itemText(1), "A");
    EXPECT_EQ(box->currentText(), "Todas");
    EXPECT_EQ(f->Serie(), "Todas");
  }
  // Even with several parameters records, the purchases side keeps the series hidden.
  ui::TFormPtr<TQuenzFiltroVentasForm> p(TQuenzFiltroVentasForm::CreateFiltro(true, 0, nullptr));
  EXPECT_TRUE(ui::testing::Find<QComboBox>(*p, "EditSerie")->isHidden()) << "purchases never show the series";
}

TEST_F(SalesReportTest, FilterGroupingBackspaceAndAuthorisedPersons) {
  ui::TFormPtr<TQuenzFiltroVentasForm> f(TQuenzFiltroVentasForm::CreateFiltro(false, 0, nullptr));
  f->show();
  QComboBox* ranking = ui::testing::Find<QComboBox>(*f, "ComboCriterio");
  QLineEdit* warehouse = ui::testing::Find<QLineEdit>(*f, "EditDeposito");
  QLineEdit* client = ui::testing::Find<QLineEdit>(*f, "EditCliente");
  QLineEdit* person = ui::testing::Find<QLineEdit>(*f, "EditAutorizado");
  // A grouping other than the detail shows the ranking list.
  ui::testing::Find<QRadioButton>(*f, "CheckZonas")->click();
  EXPECT_FALSE(ranking->isHidden());
  // The grouping code belongs to the chosen radio button: 5 for zones here, 7 for clients in the
  // printed report test.
  EXPECT_EQ(f->GroupingCode(), 5);
  ui::testing::Find<QRadioButton>(*f, "CheckDetallado")->click();
  EXPECT_TRUE(ranking->isHidden());
  EXPECT_FALSE(f->Subtotales());
  // Backspace in a read-only box empties it and keeps the code.
  warehouse->setText("Principal");
  // Name and code are held apart, the name in the box and the code in the field, so clearing one
  // need not clear the other. The block case with the erased warehouse shows the outcome: an empty
  // name beside code 1.
  f->FCodigoDeposito = "1";
  Key(warehouse, Qt::Key_Backspace, "\b");
  EXPECT_TRUE(warehouse->text().isEmpty());
  EXPECT_EQ(f->FCodigoDeposito, "1");
  // A new client forgets the authorised person.
  client->setText("C0001");
  // The person is set after the first client text, because a change of client wipes both the
  // person's name and code.
  person->setText("Pedro");
  f->FCodigoAutorizado = "A1";
  client->setText("C0002");
  EXPECT_TRUE(person->text().isEmpty());
  EXPECT_TRUE(f->FCodigoAutorizado.empty());
  // An authorised person without a client warns.
  client->clear();
  ui::testing::ClearShownMessages();
  // The warning is a modal message, so its answer has to be waiting before the button is clicked.
  ui::testing::AnswerNextModal(ui::mrOk);
  ui::testing::ClickControl(*f, "DetalleAutorizados006");
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  // The expected text is built from the client label itself, so it follows a change of that
  // caption.
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text,
            "Debe especificarse el campo de " + ui::testing::Find<QLabel>(*f, "L_Cliente")->text());
}

TEST_F(SalesReportTest, OpenedFromAClientAndFromACard) {
  {
    // The client code goes in through the Before hook, ahead of show, as the clients window would
    // hand it over.
    auto form = Make(3, [](SalesForm& w) { w.SetClientCode("C0001"); });
    EXPECT_EQ(form->windowTitle(), "Transacciones de Ventas ");
    EXPECT_FALSE(ui::testing::Find<QGroupBox>(*form, "GroupStatus")->isHidden());
    EXPECT_TRUE(ui::testing::Find<ui::TQuenzRadioGroup>(*form, "GroupCondiciones")->isHidden());
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form->Filtro(), "EditCliente")->text(), "C0001");
    // Box and lookup button are both disabled, which leaves the user no way in the filter to swap
    // the client the window was opened for.
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(*form->Filtro(), "EditCliente")->isEnabled());
    EXPECT_FALSE(ui::testing::Find<QPushButton>(*form->Filtro(), "DetallarCliente006")->isEnabled());
    // Never-numbered quotes, batch invoices, delivery notes and orders are
    // not offered.
    for (QCheckBox* b : {ui::testing::Find<QCheckBox>(*form, "CheckPresupuestos"), ui::testing::Find<QCheckBox>(*form, "CheckFacturasLote"), ui::testing::Find<QCheckBox>(*form, "CheckNotasEntrega"), ui::testing::Find<QCheckBox>(*form, "CheckPedidos")})
      EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    SavePicture(*form, QStringLiteral("TQuenzSelectReportesVentasForm-3"));
    Run(*form);
    EXPECT_EQ(LastText(S::Cliente), "C0001");
  }
  {
    // A card comes with a code and a description. The filter box shows the description, and the
    // block carries both, each in its own field.
    auto form = Make(0, [](SalesForm& w) { w.SetCard("VISA", "Visa Internacional"); });
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form->Filtro(), "EditTarjetas")->text(), "Visa Internacional");
    SavePicture(*form, QStringLiteral("TQuenzSelectReportesVentasForm-0"));
    Run(*form);
    EXPECT_EQ(LastText(S::Tarjeta), "Visa Internacional");
    EXPECT_EQ(LastText(S::TarjetaCodigo), "VISA");
    // The second argument of the report call is the report number, 0 for general sales.
    EXPECT_EQ(Calls().back().Arguments[1], 0u);
  }
}

// The stations' query takes the window's keys and clicks while it runs;
// once it is over the window's keys still work: Enter in an edit moves on
// to the next control.
TEST_F(SalesReportTest, EnterStillMovesOnAfterTheStationsQuery) {
  auto form = Make(2);
  form->activateWindow();
  // Focus only moves reliably in an active window, so the test waits for activation before trying
  // Enter.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QLineEdit* from = ui::testing::Find<QLineEdit>(*form, "FechaDesde");
  // Puts the focus in the start date, presses Return and tells whether the focus has left that
  // box. Setting the focus anew each time lets the same check run before and after the query.
  const auto enterMovesOn = [&] {
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_Return);
    return form->focusWidget() != from;
  };
  // Checked once before the query as well, so that a failure afterwards can only come from what
  // the query left behind.
  ASSERT_TRUE(enterMovesOn());
  ui::testing::ClickControl(*form, "B_Estacion");
  // Two entries in the list prove the query did run to its end; without this the last check could
  // pass with no query made.
  ASSERT_EQ(ui::testing::Find<QComboBox>(*form, "LComboEstacion")->count(), 2);
  EXPECT_TRUE(enterMovesOn());
}

TEST_F(SalesReportTest, HoursStationsAndTheFiscalDailyReport) {
  auto form = Make(2);
  SavePicture(*form, QStringLiteral("TQuenzSelectReportesVentasForm-2"));
  QLineEdit* end = ui::testing::Find<QLineEdit>(*form, "HoraFinal");
  // Emptied first so that the typed characters make up the whole text.
  end->clear();
  // The hours are on a twelve-hour clock with the half of the day in a separate box. Leaving the
  // box with Tab brings 15:75 down to 12:59, the highest hour and the highest minute.
  ui::testing::TypeInto(*form, "HoraFinal", "15:75");
  QTest::keyClick(end, Qt::Key_Tab);
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "HoraFinal")->text(), "12:59");
  ui::testing::Find<QLineEdit>(*form, "HoraInicio")->setText("08:30");
  ui::testing::Find<QLineEdit>(*form, "HoraInicio")->setFocus();
  Key(ui::testing::Find<QLineEdit>(*form, "HoraInicio"), Qt::Key_A, "a");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "HoraInicio")->text(), "08:30") << "letters are refused";
  // The stations of the day, then of the next day.
  ui::testing::ClickControl(*form, "B_Estacion");
  ASSERT_EQ(ui::testing::Find<QComboBox>(*form, "LComboEstacion")->count(), 2);
  EXPECT_TRUE(ui::testing::Find<QComboBox>(*form, "LComboEstacion")->isEnabled());
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*form, "B_Estacion")->isHidden());
  // A day without sales: the reload finds no station, shows its message and leaves the list
  // disabled.
  ui::testing::Find<QLineEdit>(*form, "FechaDesde")->setText("16/06/2010");
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrOk);
  QComboBox* stations = ui::testing::Find<QComboBox>(*form, "LComboEstacion");
  EXPECT_TRUE(testing::ChoosePopupEntry(*stations, "Inicializar Estaciones"));
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
  // The list emptied, "..." queries again.
  EXPECT_FALSE(stations->isEnabled());
  // With a day that has sales again, the button next to the list fills it once more, so an empty
  // result does not block later queries.
  ui::testing::Find<QLineEdit>(*form, "FechaDesde")->setText("15/06/2010");
  ui::testing::ClickControl(*form, "B_Estacion");
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "LComboEstacion")->count(), 2);
  // A key while the query runs asks and aborts.
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrYes);
  // Posted rather than sent: the key has to be still waiting in the queue when the progress step
  // looks for it. A sent event would already have been handled by the edit.
  QCoreApplication::postEvent(ui::testing::Find<QLineEdit>(*form, "FechaDesde"), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  bool abort = false;
  // The progress step is called directly in place of a real query, which makes the moment of the
  // key press certain. Abort starts false and turns true through the Yes queued above.
  form->MachineQueryProgress(10, abort);
  EXPECT_TRUE(abort);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Cancelar operación. Confirme su selección ?");
  // The fiscal box with an empty "Fecha Hasta": the period's end and report 92.
  ui::testing::Find<QComboBox>(*form, "LComboEstacion")->setCurrentIndex(0);
  ui::testing::ClickControl(*form, "CheckReporteDian");
  EXPECT_FALSE(ui::testing::Find<QLineEdit>(*form, "FechaHasta")->isHidden());
  ui::testing::Find<QLineEdit>(*form, "FechaDesde")->setText("14/06/2010");
  // A blank end date is completed from the session's period, giving 30/06/2010, while the start
  // stays at the 14th. The fiscal box also changes the report number from 2 to 92.
  ui::testing::Find<QLineEdit>(*form, "FechaHasta")->clear();
  Run(*form);
  EXPECT_EQ(Calls().back().Arguments[1], 92u);
  EXPECT_EQ(LastText(S::Desde), "14/06/2010");
  EXPECT_EQ(LastText(S::Hasta), "30/06/2010");
  // The block carries the station's name in capitals, so the list entry is raised to upper case
  // before comparing.
  EXPECT_EQ(LastText(S::Estacion), ui::testing::Find<QComboBox>(*form, "LComboEstacion")->itemText(0).toUpper().toStdString());
  // Without it both dates are the day.
  ui::testing::ClickControl(*form, "CheckReporteDian");
  // With the fiscal box off the end date follows the start date, so the 30/06/2010 of the previous
  // run must not remain in the block.
  Run(*form);
  EXPECT_EQ(Calls().back().Arguments[1], 2u);
  EXPECT_EQ(LastText(S::Hasta), "14/06/2010");
  // Joined from the 08:30 set and the 12:59 corrected earlier in this test, each with its half of
  // the day; the next test moves the end to P.M.
  EXPECT_EQ(LastText(S::ProveedoresHoras), "@08:30A.M.-12:59A.M.");
}

// A table of small cases. Session changes the global state before the window is made, Act works on
// the open window, and Texts pairs block offsets with the text expected there after a run.
TEST_F(SalesReportTest, TheBlockOfEachEdgeCase) {
  struct TCase {
    const char* Name;
    int Group;
    std::function<void()> Session;
    std::function<void(SalesForm&)> Act;
    std::vector<std::pair<std::size_t, std::string>> Texts;
  } cases[] = {
      {"no permission: own user whatever the filter held", 0, [] { Permission(false); },
       [](SalesForm& f) {
         ui::testing::Find<QLineEdit>(*f.Filtro(), "EditUsuario")->setText("Pedro");
         f.Filtro()->FCodigoUsuario = "9";
       },
       {{S::CaptionUsuario, "Usuario :"}, {S::UsuarioNombre, "Ana"}, {S::UsuarioCodigo, "1"}}},
      {"nobody logged in", 0, [] { shell::SessionUser().UserCode.clear(); }, nullptr,
       {{S::UsuarioCodigo, ""}, {suite::RegDllDataLayout::CodigoUsuario, ""}}},
      {"a card and a warehouse erased with Backspace", 0, nullptr,
       [](SalesForm& f) {
         // Backspace treats the two boxes differently: the card loses its name and its code, the
         // warehouse only its name, so code 1 still reaches the block.
         TQuenzFiltroVentasForm& filter = *f.Filtro();
         QLineEdit* card = ui::testing::Find<QLineEdit>(filter, "EditTarjetas");
         QLineEdit* warehouse = ui::testing::Find<QLineEdit>(filter, "EditDeposito");
         card->setText("Visa");
         filter.FCodigoTarjeta = "VISA";
         warehouse->setText("Principal");
         filter.FCodigoDeposito = "1";
         Key(card, Qt::Key_Backspace, "\b");
         Key(warehouse, Qt::Key_Backspace, "\b");
       },
       {{S::Tarjeta, ""}, {S::TarjetaCodigo, ""}, {S::Deposito, ""}, {S::DepositoCodigo, "1"}}},
      {"the hour range at 18722", 0, nullptr,
       [](SalesForm& f) {
         ui::testing::Find<QLineEdit>(f, "HoraInicio")->setText("08:30");
         ui::testing::Find<QLineEdit>(f, "HoraFinal")->setText("06:00");
         ui::testing::Find<QComboBox>(f, "BoxPM")->setCurrentIndex(1);
       },
       {{S::ProveedoresHoras, "@08:30A.M.-06:00P.M."}}},
      {"invoices and returns alone", 0, nullptr, [](SalesForm& f) { ui::testing::Find<QCheckBox>(f, "CheckApartados")->setChecked(false); },
       {{S::Tipos, "1100000"}, {S::TiposTexto, "Facturas  Devoluciones      "}, {S::Agrupado, "1"},
        {S::CaptionAgrupado, "Detallar cada transacción"}}},
      {"the products report keeps the detail grouping", 1, nullptr, nullptr,
       {{S::Agrupado, "1"}, {S::Opciones, "200000011111000000000010000000"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Put back before each case, because the first case turns the permission off and the second
    // empties the user code, and both would otherwise leak into the cases after them.
    shell::SessionUser().UserCode = "1";
    Permission(true);
    if (c.Session) c.Session();
    auto form = Make(c.Group);
    if (c.Act) c.Act(*form);
    Run(*form);
    for (const auto& [offset, text] : c.Texts) EXPECT_EQ(LastText(offset), text) << offset;
  }
}

TEST_F(SalesReportTest, SalesBookAndTaxSummaryOptions) {
  auto book = Make(4);
  SavePicture(*book, QStringLiteral("TQuenzSelectReportesVentasForm-4"));
  EXPECT_FALSE(ui::testing::Find<QFrame>(*book, "PanelIva")->isHidden());
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*book, "GroupTipoTransaccion")->isHidden());
  // The fourth condition, Cortes Z, depends on a recorded cash closing, which the demo data
  // provides; the layout and currency checks below need it.
  ASSERT_EQ(ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupCondiciones")->Items().size(), 4) << "a cash closing is recorded";
  {
    // The conditions group turns two columns wide: "Ambas" and "Cortes Z" beside "Contado" and "Crédito".
    ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupCondiciones")->layout()->activate();
    std::map<QString, QPoint> at;
    for (QRadioButton* b : ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupCondiciones")->findChildren<QRadioButton*>()) at[b->text()] = b->pos();
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at["Ambas"].y(), at["Contado"].y());
    EXPECT_EQ(at["Cortes Z"].y(), at[QString::fromUtf8("Crédito")].y());
    EXPECT_GT(at["Ambas"].x(), at["Contado"].x());
    EXPECT_EQ(at["Cortes Z"].x(), at["Ambas"].x());
    EXPECT_GT(at[QString::fromUtf8("Crédito")].y(), at["Contado"].y());
  }
  // Formats: "Libro x Resumen diario" disables the conditions and enables the band option.
  ui::testing::Find<QComboBox>(*book, "DbFormato")->setCurrentIndex(2);
  EXPECT_FALSE(ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupCondiciones")->isEnabled());
  EXPECT_EQ(ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupCondiciones")->ItemIndex(), 2);
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*book, "CheckStrech")->isEnabled());
  ui::testing::Find<QComboBox>(*book, "DbFormato")->setCurrentIndex(1);
  EXPECT_TRUE(ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupCondiciones")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*book, "CheckStrech")->isEnabled());
  // The book's number comes from the chosen format, so the second entry gives 13 rather than the
  // group's own 4.
  EXPECT_EQ(book->ReportNumber(), 13);
  // A designed format runs nothing.
  ui::testing::Find<QComboBox>(*book, "DbFormato")->addItem("Diseñado");
  ui::testing::Find<QComboBox>(*book, "DbFormato")->setCurrentIndex(3);
  const std::size_t calls = Calls().size();
  ui::testing::ClickControl(*book, "B_Pantalla003");
  // The call count must not move, and the panel must be enabled again, so the user can pick
  // another format after the run that did nothing.
  EXPECT_EQ(Calls().size(), calls);
  EXPECT_TRUE(ui::testing::Find<QWidget>(*book, "PanelBack")->isEnabled());
  // "Cortes Z" clears "Activar Monedas" when the currency group is shown.
  ui::testing::Find<QGroupBox>(*book, "GroupMonedas")->show();
  ui::testing::Find<QCheckBox>(*book, "CheckMoneda")->setChecked(true);
  ui::testing::Find<QComboBox>(*book, "DbFormato")->setCurrentIndex(0);
  auto* conditions = ui::testing::Find<ui::TQuenzRadioGroup>(*book, "GroupCondiciones");
  // The button is clicked instead of setting the index, so the group reacts as it does to a user's
  // choice.
  for (QRadioButton* b : conditions->findChildren<QRadioButton*>())
    if (b->text() == "Cortes Z") b->click();
  EXPECT_EQ(conditions->ItemIndex(), 3);
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*book, "CheckMoneda")->isChecked());
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*book, "CheckMoneda")->isEnabled());
  auto summary = Make(7);
  SavePicture(*summary, QStringLiteral("TQuenzSelectReportesVentasForm-7"));
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*summary, "B_Filtros007")->isHidden());
  EXPECT_EQ(summary->ReportNumber(), 7);
}

// The printed reports hold what a direct scan of the demo sales selects.
TEST_F(SalesReportTest, ThePrintedReportsHoldWhatADirectScanSelects) {
  // The check reads the printed text back from the PDF, so without the text tool the test is
  // skipped rather than failed.
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  // The printer (the PDF printer of the tests): no preview window.
  auto printed = [&](SalesForm& form) {
    ui::testing::ClickControl(form, "B_Impresora004");
    const std::optional<QString> text = ui::testing::PdfText(ui::TPrinters::LastPdfFile(), true);
    return text ? text->toStdString() : std::string();
  };
  const std::vector<records::TDemoReportDocument>& sales = records::DemoSales();
  // Compares in both directions: a selected sale must be in the text, and one that is not selected
  // must be absent. A report that listed everything would therefore fail too.
  auto expect = [&](const std::string& text, const std::function<bool(const records::TDemoReportDocument&)>& Selected) {
    for (const records::TDemoReportDocument& s : sales)
      EXPECT_EQ(text.find(s.Document) != std::string::npos, Selected(s)) << s.Document << "\n" << text;
  };
  // General sales: processed invoices, lay-aways and returns of the period.
  bool layAways = false;
  {
    auto form = Make(0);
    // Taken from the window's own default, so the expected selection follows the box instead of
    // assuming its state.
    layAways = ui::testing::Find<QCheckBox>(*form, "CheckApartados")->isChecked();
    const std::string text = printed(*form);
    // Status 1 is a processed sale. Kind 12 is a return, 14 a lay-away and 11 an invoice; invoices
    // that belong to a batch are left out.
    expect(text, [&](const records::TDemoReportDocument& s) {
      return s.Status == 1 && (s.Kind == 12 || (s.Kind == 14 && layAways) || (s.Kind == 11 && s.Batch.empty()));
    });
  }
  // Without the permission only the user's own sales, whatever the filter holds.
  {
    // The permission and user are changed before the window is made. Only sales of user 7 may then
    // be printed, even though the filter is opened and accepted with a grouping by client.
    Permission(false);
    shell::SessionUser().UserCode = "7";
    auto form = Make(0);
    ShowFilter(*form, [](TQuenzFiltroVentasForm& f) { ui::testing::Find<QRadioButton>(f, "CheckClientes")->click(); });
    EXPECT_EQ(form->Filtro()->GroupingCode(), 7);
    EXPECT_FALSE(ui::testing::Find<QRadioButton>(*form->Filtro(), "CheckClientes")->isHidden());
    const std::string text = printed(*form);
    expect(text, [&](const records::TDemoReportDocument& s) {
      return s.User == 7 && s.Status == 1 &&
             (s.Kind == 12 || (s.Kind == 14 && layAways) || (s.Kind == 11 && s.Batch.empty()));
    });
    EXPECT_NE(text.find("Subtotal"), std::string::npos) << "subtotals per client\n" << text;
    // The daily part below expects the payments of all users, so the permission and user 1 have to
    // be back before its window is made.
    Permission(true);
    shell::SessionUser().UserCode = "1";
  }
  // The daily report: the day's payments by kind.
  {
    auto form = Make(2);
    const std::string text = printed(*form);
    // Kind 0 adds to cash and kind 3 to card; whatever else goes to cheque, which keeps it out of
    // the two amounts compared with the report.
    records::Currency cash = 0, card = 0, cheque = 0;
    for (const records::TDemoReportDocument& s : sales) {
      // The user may see every user's sales and picked none: all users.
      if (s.Day != 14 || (s.Kind != 11 && s.Kind != 12 && s.Kind != 14)) continue;
      for (const records::TPaymentEntry& e : s.Payments) {
        // Returns count against the day: a cash sale of 100 and a cash return of 30 leave 70.
        const records::Currency signedAmount = s.Kind == 12 ? -e.NationalAmount : e.NationalAmount;
        (e.Kind == 0 ? cash : e.Kind == 3 ? card : cheque) += signedAmount;
      }
    }
    // Amounts are held in ten-thousandths, so 1250000 becomes 125 and matches 125,00 or 125.00.
    // The pattern has no cents and no thousands separator, so the demo day's totals must be whole
    // and printed ungrouped.
    auto amount = [](records::Currency v) { return QString::number(v / 10000) + "[,.]00"; };
    EXPECT_TRUE(QString::fromStdString(text).contains(QRegularExpression("Efectivo\\s+" + amount(cash)))) << text;
    EXPECT_TRUE(QString::fromStdString(text).contains(QRegularExpression("T.Crédito\\s+" + amount(card)))) << text;
  }
  // An answer still waiting would mean that the filter window never opened and its grouping was
  // never chosen.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// The closing message names the folder the file went to: the local folder
// for the viewer file, the reports folder for the others.
TEST_F(SalesReportTest, TheExportMessageNamesTheFileFolder) {
  struct TCase {
    int Format;
    std::string Folder, File;
  } cases[] = {{5, shell::FolderSettings().DirectorioLocal, "Ventas.MTF"},
               {1, shell::FolderSettings().DirectorioReportes, "Ventas.csv"}};
  for (const TCase& c : cases) {
    auto form = Make(0);
    // Cleared for each format, so the last message read below belongs to this export and not to
    // the one before.
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);
    ExportFrom(*form, c.Format, "Ventas");
    ASSERT_FALSE(ui::testing::ShownMessages().empty()) << c.Format;
    const QString text = ui::testing::ShownMessages().back().Text;
    EXPECT_TRUE(text.startsWith(QString::fromStdString(std::string(kExportCreated) + c.Folder))) << text.toStdString();
    // The block holds the bare name as typed, without folder or extension, whichever format is
    // chosen.
    EXPECT_EQ(LastText(suite::RegDllDataLayout::ExportFileName), "Ventas");
  }
}

// Products sold: the lines of the headers the report selects, summed by
// item, returns taken off (every demo sale sells one unit of ITEM01 at its
// total).
TEST_F(SalesReportTest, ProductsSoldSumTheLinesOfTheSelectedSales) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  auto form = Make(1);
  const bool layAways = ui::testing::Find<QCheckBox>(*form, "CheckApartados")->isChecked();
  ui::testing::ClickControl(*form, "B_Impresora004");
  const std::optional<QString> text = ui::testing::PdfText(ui::TPrinters::LastPdfFile(), true);
  ASSERT_TRUE(text);
  long long units = 0;
  records::Currency amount = 0;
  for (const records::TDemoReportDocument& s : records::DemoSales()) {
    if (!(s.Status == 1 && (s.Kind == 12 || (s.Kind == 14 && layAways) || (s.Kind == 11 && s.Batch.empty()))))
      continue;
    // One unit per sale and one off per return: three invoices and one return leave 2 units, and
    // the amount is summed with the same signs.
    units += s.Kind == 12 ? -1 : 1;
    amount += s.Kind == 12 ? -s.Total : s.Total;
  }
  // The row is matched with either decimal sign. The inner replacement puts an optional separator
  // before each group of three digits, so 1234567 is looked for as 1[,.]?234[,.]?567 and matches
  // grouped or ungrouped.
  const QString row = QString("ITEM01\\s+Producto de venta\\s+%1[,.]00\\s+%2[,.]00")
                          .arg(units)
                          .arg(QString::number(amount / records::kDemoReportUnit).replace(QRegularExpression("(\\d)(?=(\\d{3})+$)"), "\\1[,.]?"));
  EXPECT_TRUE(text->contains(QRegularExpression(row))) << row.toStdString() << "\n" << text->toStdString();
}

// Products sold: one row per item in the order of the item codes, byte by
// byte, whatever their lengths (codes that share their first eight bytes,
// a code that is the start of another). The codes are sold on the line of
// ITEM01's first sale the report selects, copied.
TEST_F(SalesReportTest, ProductsSoldComeInTheOrderOfTheirCodes) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  // Deliberately out of order. CODIGO0 begins CODIGO00, which in turn begins CODIGO0001 and
  // CODIGO0002, so a comparison limited to eight bytes could not tell the last three apart. The
  // right order is A, CODIGO0, CODIGO00, CODIGO0001, CODIGO0002, CODIGO01, ZZ.
  const std::vector<std::string> codes = {"ZZ", "CODIGO0002", "CODIGO00", "CODIGO0001", "CODIGO0", "A", "CODIGO01"};
  {
    TTarvelTable lines(nullptr);
    shell::OpenDataTable(&lines, "SDetalleVenta");
    // Holds the field values of the first ITEM01 line in field order; the loop stops as soon as it
    // is filled.
    std::vector<data::TVariant> values;
    for (lines.First(); !lines.Eof() && values.empty(); lines.Next())
      if (lines.FieldByName("FDI_CODIGO")->AsString() == "ITEM01")
        for (int f = 0; f < lines.FieldCount(); ++f) values.push_back(lines.Fields()[f]->Value());
    ASSERT_FALSE(values.empty());
    for (const std::string& code : codes) {
      lines.Append();
      // Copying the whole line keeps the new ones tied to the same sale, so the report selects
      // them with it. The autoincrement field is left out, since copying it would repeat the
      // number of the original line.
      for (int f = 0; f < lines.FieldCount(); ++f)
        if (lines.Fields()[f]->FieldName() != "FDI_AUTOINCREMENT") lines.Fields()[f]->SetValue(values[f]);
      // Has to come after the copy, which has just written ITEM01 and its description into these
      // two fields.
      lines.FieldByName("FDI_CODIGO")->SetAsString(code);
      lines.FieldByName("FDI_DESCRIPCION")->SetAsString("Vendido " + code);
      lines.Post();
    }
    // Closed before the report is run, so the test no longer holds the table while the report
    // reads it.
    lines.Close();
  }
  auto form = Make(1);
  ui::testing::ClickControl(*form, "B_Impresora004");
  const std::optional<QString> text = ui::testing::PdfText(ui::TPrinters::LastPdfFile(), true);
  ASSERT_TRUE(text);
  std::vector<std::string> found;
  // The word Vendido marks the rows added here, so ITEM01 is passed over. The multiline option
  // lets the pattern start at each printed line and capture the code in front of that word.
  QRegularExpression re(QStringLiteral("^\\s*(\\S+)\\s+Vendido "), QRegularExpression::MultilineOption);
  for (auto m = re.globalMatch(*text); m.hasNext();) found.push_back(m.next().captured(1).toStdString());
  std::vector<std::string> sorted = codes;
  // Strings compare byte by byte, with a shorter one before a longer one that begins with it,
  // which is the order the report must give.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(found, sorted) << text->toStdString();
}

// Products sold grouped by category: each item's rows under its category
// from the items table (ITEM01's, given here), with the category's
// subtotal.
TEST_F(SalesReportTest, ProductsSoldByCategoryTakeEachItemsCategory) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  const std::string category = "CATVENTAS";
  {
    TTarvelTable items(nullptr);
    shell::OpenDataTable(&items, "Sinventario");
    // The item may or may not be in the table already. An existing record is edited and a missing
    // one appended, so that the key is not entered twice; the category is set the same way for
    // both.
    if (items.FindKey({data::TVariant::FromString("ITEM01")})) {
      items.Edit();
    } else {
      items.Append();
      items.FieldByName("FI_CODIGO")->SetAsString("ITEM01");
      items.FieldByName("FI_DESCRIPCION")->SetAsString("Producto de venta");
    }
    items.FieldByName("FI_CATEGORIA")->SetAsString(category);
    items.Post();
    items.Close();
  }
  auto form = Make(1);
  // In the products report this box is what turns on the grouping by category.
  ui::testing::Find<QCheckBox>(*form, "CheckFletes")->setChecked(true);
  ui::testing::ClickControl(*form, "B_Impresora004");
  const std::optional<QString> text = ui::testing::PdfText(ui::TPrinters::LastPdfFile(), true);
  ASSERT_TRUE(text);
  // The category is escaped so that it is matched literally. Two figures must follow it, and each
  // may be negative, as returns can outweigh sales.
  const QString subtotal = QStringLiteral("Subtotal\\s+") + QRegularExpression::escape(QString::fromStdString(category)) +
                           QStringLiteral("\\s+-?[\\d.,]+\\s+-?[\\d.,]+");
  EXPECT_TRUE(text->contains(QRegularExpression(subtotal))) << subtotal.toStdString() << "\n" << text->toStdString();
}

}  // namespace
}  // namespace tarvel::reports
