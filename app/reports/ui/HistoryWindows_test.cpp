// The archived-period chooser and the movement history's windows on a copy
// of the demo company with its archive (2008 and 2009) and the current
// period 2010.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QApplication>
#include <QTest>
#include <functional>
#include <filesystem>

#include "app/reports/core/DemoHistory.h"
#include "app/reports/core/HistoryLines_testutil.h"
#include "app/reports/ui/QuenzActiveMesesForm.h"
#include "app/reports/ui/QuenzConfigHistoricoForm.h"
#include "app/reports/ui/QuenzConsultaHistoricoForm.h"
#include "app/reports/ui/QuenzDisplayHistoricoForm.h"
#include "app/reports/ui/QuenzPrintHistoricoForm.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/reports/ui/QuenzEstad.h"
#include "app/reports/ui/QuenzGraphics.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/reports/ui/ReportsFixture_testutil.h"
#include "app/reports/ui/SelectGrafico.h"
#include "app/shell/ui/RecordServices.h"
#include "platform/ui/Chart.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Printers.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::reports {
namespace {

using testing::AddHistoryLines;
using testing::HistoryTestDate;

// Fixture of all the tests here. It builds the demo company with its archive, fixes the number and
// date formats the expected texts are spelled in, and opens the session as user "1" in the period
// 2010. The helpers then make a criteria dialog, start its search and read back what the history
// window or a report holds. The formats and the strict modal setting are global, so TearDown has
// to undo both.
class HistoryWindowsTest : public testing::ReportsFixture {
 protected:
  void SetUp() override {
    // Static, so what SetUpPrepared keeps in it outlives a single test and is shared by the tests
    // that run in the same process.
    static shell::testing::TPreparedCompany prepared;
    SetUpPrepared(
        prepared,
        [this] {
          ReportsFixture::SetUp();
          // Copied before the reference below changes the global settings in place. Taken any
          // later, the copy would hold the test's formats and TearDown would restore the wrong
          // ones.
          FSavedFormats = GetFormatSettings();
          TFormatSettings& f = GetFormatSettings();
          f.DateSeparator = '/';
          f.ShortDateFormat = "dd/mm/yyyy";
          f.DecimalSeparator = '.';
          f.ThousandSeparator = ',';
        },
        [this] { MakeDemoHistory(folder.Path()); },
        [this] {
          shell::FolderSettings().DirectorioMetrics = Base() + "Metrics\\";
          shell::SessionSettings().FechaInicioPeriodo = "01/01/2010";
          shell::SessionSettings().FechaFinPeriodo = "31/12/2010";
          shell::SessionUser().UserCode = "1";
          ui::testing::SetStrictModals(true);
        });
  }
  void TearDown() override {
    ui::testing::SetStrictModals(false);
    GetFormatSettings() = FSavedFormats;
    ReportsFixture::TearDown();
  }
  // In the program's own path form, with backslashes and a closing one. The file system calls of
  // the tests start from folder.Path() and use forward slashes.
  std::string Data() const { return Base() + "Empre001\\Data\\"; }
  std::string Metrics(const std::string& Name) const { return folder.Path() + "/Metrics/" + Name; }
  // A dialog for a history of Kind over Code.
  ui::TFormPtr<TQuenzConsultaHistoricoForm> Dialog(int Kind, const std::string& Code) {
    // Kind is the history's subject: 0 an item, 1 a supplier, 2 a client. The dialog comes back
    // unshown, so a test can fill in its fields before Start or ShowModal.
    ui::TFormPtr<TQuenzConsultaHistoricoForm> d(ui::TForm::Create<TQuenzConsultaHistoricoForm>(nullptr));
    d->SetMode(Kind);
    d->SetCode(Code);
    d->SetCaption(QString::fromStdString(Code));
    return d;
  }
  // "&Iniciar" clicked in the shown dialog: the search and the history
  // window.
  static void Start(TQuenzConsultaHistoricoForm& d) {
    // The search and the modal history window run inside the click, so Start returns only after
    // that window has closed. Answers for it must be queued with AnswerNextModal beforehand, and
    // what they check has already run when Start returns.
    d.Show();
    ui::testing::ClickControl(d, "B_Iniciar001");
  }
  // A click on the section Section of Header, in its middle.
  static void ClickSection(ui::THeaderControl& Header, int Section) {
    // The mouse event goes to the viewport, the child widget that receives the clicks of a
    // scrolling view, and not to the header itself.
    QTest::mouseClick(Header.viewport(), Qt::LeftButton, Qt::NoModifier, Header.SectionCentre(Section));
  }
  // The document numbers of the rows loaded so far, in list order. Compared before and after a
  // print, they show whether printing disturbed the window.
  std::vector<std::string> Documents(const TQuenzDisplayHistoricoForm& w) {
    std::vector<std::string> documents;
    for (const TNodoOperaciones& n : w.Nodos) documents.push_back(n.Documento);
    return documents;
  }
  // The texts laid out on every page of a report.
  static std::vector<QString> PageTexts(const ui::TQuickRep& Report) {
    // Report pages count from 1 while the Pages() container counts from 0, hence the p - 1.
    // ItemText is given the page number, as a text may depend on the page.
    std::vector<QString> texts;
    for (int p = 1; p <= Report.PageCount(); ++p)
      for (const ui::TQRPageItem& item : Report.Pages()[p - 1].Items)
        if (item.Kind == ui::TQRPageItem::piText) texts.push_back(Report.ItemText(item, p));
    return texts;
  }
  // Compares whole texts, not parts: "Total Registros : 1" is not found in a report that says
  // "Total Registros : 10".
  static bool Holds(const std::vector<QString>& Texts, const QString& Text) {
    return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
  }

 private:
  TFormatSettings FSavedFormats;
};

// The rows follow the number in the folder name, compared as a number: 2, 3, 10, where a text
// order would put 10 first. PERIODO_5 has no summary and is left out. Two folders carry the number
// 3, and the one row expected for it is that of XPERIODO_3, the year 2006.
TEST_F(HistoryWindowsTest, ChooserListsThePeriodsInNumberOrder) {
  shell::FolderSettings().DirectorioHistoria = "Archivo\\";
  struct {
    const char* Name;
    bool Summary;
    int Year;
  } folders[] = {{"PERIODO_10", true, 2010}, {"PERIODO_2", true, 2009}, {"periodo_3", true, 2007},
                 {"XPERIODO_3", true, 2006}, {"PERIODO_5", false, 0}};
  for (const auto& f : folders) {
    const std::string native = folder.Path() + "/Archivo/" + f.Name;
    std::filesystem::create_directories(native);
    if (f.Summary)
      WriteResumen(native, HistoryTestDate(f.Year, 1, 1), HistoryTestDate(f.Year, 12, 31),
                   "Año " + std::to_string(f.Year));
  }
  ui::TFormPtr<TQuenzActiveMesesForm> chooser(ui::TForm::Create<TQuenzActiveMesesForm>(nullptr));
  ASSERT_TRUE(chooser->LoadPeriodos());
  std::vector<std::string> labels;
  for (int row = 0; row < ui::testing::Find<ui::TQuenzListFocus>(*chooser, "FileList")->count(); ++row) labels.push_back(chooser->PeriodoDeFila(row)->Periodo);
  EXPECT_EQ(labels, (std::vector<std::string>{"Año 2009", "Año 2006", "Año 2010"}));
  // Queued before ShowModal, which blocks until the window closes. The answer returns mrNone
  // because the clicked button does the closing; a test that wants to leave without a choice
  // returns mrCancel.
  ui::testing::AnswerNextModal([&](QWidget& w) {
    // Row 2 is the last one, PERIODO_10, selected without any click. This is why the texts and
    // folders expected below belong to 2010.
    EXPECT_EQ(ui::testing::Find<ui::TQuenzListFocus>(*chooser, "FileList")->currentRow(), 2);
    EXPECT_TRUE(ui::testing::Find<QPushButton>(*chooser, "B_Aceptar001")->isEnabled());
    ui::testing::SaveWindowPicture(w, "TQuenzActiveMesesForm");
    ui::testing::ClickControl(*chooser, "B_Aceptar001");
    return ui::mrNone;
  });
  chooser->SetFlag(1);
  chooser->ShowModal();
  EXPECT_EQ(chooser->PeriodoTexto, " del 01/01/2010 al 31/12/2010");
  EXPECT_EQ(chooser->ChosenDescription(), chooser->PeriodoTexto);
  // PeriodoDirectorio holds the full path, ChosenFolder the same folder relative to Base(). Both
  // end in a backslash.
  EXPECT_EQ(chooser->PeriodoDirectorio, Base() + "Archivo\\PERIODO_10\\");
  EXPECT_EQ(chooser->ChosenFolder(), "Archivo\\PERIODO_10\\");

  // A folder without summary alone: nothing listed, the placeholder kept.
  shell::FolderSettings().DirectorioHistoria = "Vacio\\";
  std::filesystem::create_directories(folder.Path() + "/Vacio/PERIODO_5");
  ui::TFormPtr<TQuenzActiveMesesForm> empty(ui::TForm::Create<TQuenzActiveMesesForm>(nullptr));
  EXPECT_FALSE(empty->LoadPeriodos());
  EXPECT_FALSE(ui::testing::Find<ui::TQuenzListFocus>(*empty, "FileList")->isEnabled());
  // The one row is the placeholder, so the row count alone does not tell whether a period was
  // found. The result of LoadPeriodos and the disabled list do.
  EXPECT_EQ(ui::testing::Find<ui::TQuenzListFocus>(*empty, "FileList")->count(), 1);
  ui::testing::AnswerNextModal(ui::mrCancel);
  empty->ShowModal();
  EXPECT_EQ(empty->ChosenFolder(), "");

  // A short summary raises.
  shell::FolderSettings().DirectorioHistoria = "Roto\\";
  std::filesystem::create_directories(folder.Path() + "/Roto/PERIODO_1");
  folder.WriteFile("Roto/PERIODO_1/SResumen.DAT", std::string(100, '\0'));
  ui::TFormPtr<TQuenzActiveMesesForm> broken(ui::TForm::Create<TQuenzActiveMesesForm>(nullptr));
  // A damaged summary is reported to the caller, unlike a folder with no summary at all, which is
  // passed over silently as PERIODO_5 was above.
  EXPECT_THROW(broken->LoadPeriodos(), EInOutError);
}

TEST_F(HistoryWindowsTest, DialogRowsBoxesAndSavedStates) {
  // The flags say which fields and box groups each kind shows. States has one digit for each of
  // the 19 boxes, 1 for ticked: a supplier's dialog starts with the ninth, tenth and eighteenth
  // ticked.
  struct {
    int Kind;
    bool Client, Seller, Purchases, Sales, Inventory;
    std::string States;
    const char* Picture;
  } cases[] = {
      {0, true, true, true, true, true, DefaultBoxStates(), "TQuenzConsultaHistoricoForm_item"},
      {1, false, false, true, false, false, "0000000011000000010", "TQuenzConsultaHistoricoForm_supplier"},
      {2, false, true, false, true, false, DefaultBoxStates(), "TQuenzConsultaHistoricoForm_client"},
  };
  for (const auto& c : cases) {
    // The same code serves all three kinds, since the dialog is only looked at and cancelled and
    // no search runs.
    auto d = Dialog(c.Kind, "ITEM002");
    ui::testing::AnswerNextModal([&](QWidget& w) {
      // isHidden tells whether the widget itself was hidden, whatever its parents do. isVisible
      // would also be false for a group whose page is not showing yet, as before the click on
      // B_Filtrar007.
      EXPECT_EQ(!ui::testing::Find<QLineEdit>(*d, "EditCliente")->isHidden(), c.Client) << c.Kind;
      EXPECT_EQ(!ui::testing::Find<QLineEdit>(*d, "EditVendedor")->isHidden(), c.Seller) << c.Kind;
      EXPECT_FALSE(ui::testing::Find<QLineEdit>(*d, "EditProveedor")->isHidden());
      EXPECT_FALSE(ui::testing::Find<QLineEdit>(*d, "EditUsuario")->isHidden());
      EXPECT_TRUE(ui::testing::Find<QLineEdit>(*d, "Edit_CentroDeCosto")->isHidden()) << "no accounting package";
      EXPECT_EQ(!d->Boxes.Group(THistoryGroup::Compras)->isHidden(), c.Purchases) << c.Kind;
      EXPECT_EQ(!d->Boxes.Group(THistoryGroup::Ventas)->isHidden(), c.Sales) << c.Kind;
      EXPECT_EQ(!d->Boxes.Group(THistoryGroup::Inventario)->isHidden(), c.Inventory) << c.Kind;
      EXPECT_EQ(d->Boxes.States(), c.States) << c.Kind;
      ui::testing::SaveWindowPicture(w, c.Picture);
      // The item's dialog shows the purchase, sales and inventory groups together, so one pass
      // over it measures the boxes of all of them.
      if (c.Kind == 0) {
        ui::testing::ClickControl(*d, "B_Filtrar007");
        EXPECT_TRUE(ui::testing::Find<QPushButton>(*d, "B_Filtrar007")->isHidden());
        EXPECT_FALSE(ui::testing::Find<QPushButton>(*d, "B_Atras007")->isHidden());
        // Every box shown lies inside its group and shows its whole caption.
        for (THistoryGroup g : {THistoryGroup::Ventas, THistoryGroup::Compras, THistoryGroup::Inventario,
                                THistoryGroup::Status}) {
          QGroupBox* group = d->Boxes.Group(g);
          if (group->isHidden()) continue;
          // The room a box needs besides its caption: the tick square and the gap after it, asked
          // of the style in use because both differ between styles.
          const int indicator = group->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, group) +
                                group->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, group);
          for (QCheckBox* b : group->findChildren<QCheckBox*>()) {
            if (b->isHidden()) continue;
            const std::string name = b->objectName().toStdString();
            // geometry() is in the parent's coordinates and rect() in the group's own, so the two
            // can be compared because the boxes are direct children of the group.
            EXPECT_TRUE(group->rect().contains(b->geometry())) << name << " outside " << group->objectName().toStdString();
            // The & only marks the shortcut letter and is not drawn, so it is taken out before the
            // caption is measured.
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text().remove(QChar('&'))) + indicator, b->width()) << name;
          }
        }
        ui::testing::SaveWindowPicture(w, "TQuenzConsultaHistoricoForm_operaciones");
        ui::testing::ClickControl(*d, "B_Atras007");
        EXPECT_FALSE(ui::testing::Find<QPushButton>(*d, "B_Filtrar007")->isHidden());
      }
      return ui::mrCancel;
    });
    d->ShowModal();
  }

  // The saved fourth line sets every box, hidden ones too.
  folder.WriteFile("Metrics/Historico1.k7", "8\r\nArial\r\n1\r\n1111111111111111111\r\n");
  // Kind 1 reads Historico1.k7, whose four lines are font size, font name, orientation and box
  // states. The ticks of the sales boxes come back although that group is hidden for a supplier,
  // so loading does not filter by what is shown.
  auto supplier = Dialog(1, "P0001");
  ui::testing::AnswerNextModal([&](QWidget&) {
    EXPECT_TRUE(supplier->Boxes.Group(THistoryGroup::Ventas)->isHidden());
    EXPECT_EQ(supplier->Boxes.States(), "1111111111111111111");
    return ui::mrCancel;
  });
  supplier->ShowModal();
}

TEST_F(HistoryWindowsTest, DialogCriteriaAndTheAdministratorsMenuItem) {
  // The loop ends with user "2" in the session, so the rest of the test runs as that user and not
  // as the "1" of SetUp.
  for (const char* user : {"1", "2"}) {
    shell::SessionUser().UserCode = user;
    auto d = Dialog(0, "ITEM002");
    EXPECT_EQ(d->SystemMenu().HasCommand(350), std::string(user) == "1") << user;
  }
  auto d = Dialog(0, "ITEM002");
  ui::testing::Find<QLineEdit>(*d, "FechaDesde")->setText("01/02/2010");
  ui::testing::Find<QLineEdit>(*d, "FechaHasta")->setText("31/03/2010");
  ui::testing::Find<QLineEdit>(*d, "EditCliente")->setText("O'NEIL");
  // The code and the name shown in EditUsuario are kept apart. The criteria must carry the code
  // "5", not the name.
  d->CodigoUsuario = "5";
  ui::testing::Find<QLineEdit>(*d, "EditUsuario")->setText("Administrador");
  THistoryCriteria c = d->Criteria();
  // "01/02/2010" is read day first, as 1 February. Read month first it would be 2 January.
  EXPECT_EQ(c.ConsultaDesde, HistoryTestDate(2010, 2, 1));
  EXPECT_EQ(c.ConsultaHasta, HistoryTestDate(2010, 3, 31));
  EXPECT_EQ(c.CodigoUsuarioConsulta, "5");
  // Nothing was ticked here, so these codes come from the default states: three kinds of sale, in
  // this order, and one status.
  EXPECT_EQ(c.ListaVentas, MakeCodeList({11, 13, 12}));
  EXPECT_EQ(c.ListaEstados, MakeCodeList({1}));
  // An apostrophe in a typed code is doubled inside the SQL literal. Left single, it would end the
  // literal after the O.
  EXPECT_NE(ArmarWhere(c, 0).find("(FDI_CLIENTEPROVEEDOR='O''NEIL')"), std::string::npos);
  // Shown first, because focus and key presses need a window on the screen.
  d->Show();
  ui::testing::Find<QLineEdit>(*d, "EditUsuario")->setFocus();
  // One Backspace clears the whole name and the code behind it. Were a shortened name left,
  // CodigoUsuario could still filter by the user it no longer spells.
  QTest::keyClick(ui::testing::Find<QLineEdit>(*d, "EditUsuario"), Qt::Key_Backspace);
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*d, "EditUsuario")->text(), "");
  EXPECT_EQ(d->Criteria().CodigoUsuarioConsulta, "");
  d->Close();
}

TEST_F(HistoryWindowsTest, ConfigurationWindowColumnsAndFile) {
  ui::TFormPtr<TQuenzConfigHistoricoForm> config(ui::TForm::Create<TQuenzConfigHistoricoForm>(nullptr));
  // The kind and the file name are set before loading: CargarConfiguracion takes no arguments and
  // works from these two fields.
  config->TipoHistorico = 2;
  config->NombreArchivo = HistoryConfigName(2);
  // Without a file: the defaults.
  config->CargarConfiguracion();
  EXPECT_EQ(config->Columnas().size(), 8u);
  // Orientation 1 is vertical and 0 is landscape: ticking RadioVertical below writes a 1, and the
  // printout test gets a landscape page from a 0.
  EXPECT_EQ(config->Orientacion(), 1);
  EXPECT_EQ(ui::testing::Find<QSpinBox>(*config, "Edit_Font")->value(), 8);
  // A file of four lines: the eight default columns.
  folder.WriteFile("Metrics/Historico2.k7", "10\r\nArial\r\n0\r\n0000000000000000000\r\n");
  // Loading again into the same window replaces the values of the first load. The columns would
  // follow the fourth line of the file, and with none there the defaults of the kind's catalogue
  // are used.
  config->CargarConfiguracion();
  EXPECT_EQ(config->Columnas(), DefaultHistoryColumns(HistoryCatalogue(2, THistoryCaptions{})));
  EXPECT_EQ(config->Orientacion(), 0);
  EXPECT_EQ(ui::testing::Find<QSpinBox>(*config, "Edit_Font")->value(), 10);
  EXPECT_EQ(config->Boxes.States(), "0000000000000000000");

  ui::testing::AnswerNextModal([&](QWidget& w) {
    // Emptied so that the saved file can hold only the columns dropped below.
    ui::testing::Find<QListWidget>(*config, "ListItems")->clear();
    // "Cantidad" dragged twice is added once; "Fecha" moves to the top.
    for (const char* title : {"12050Cantidad", "12050Cantidad", "02070Fecha"}) {
      // value(0) gives a null item when the title is not found, so a wrong title shows up in the
      // expected columns and does not read past the end of the result.
      ui::testing::Find<QListWidget>(*config, "ListaDisponibles")->setCurrentItem(
          ui::testing::Find<QListWidget>(*config, "ListaDisponibles")->findItems(QString::fromLatin1(title), Qt::MatchExactly).value(0));
      // False takes the column from the available list, and -1 names no row, so it goes to the
      // end. After the three drops the list is Cantidad, Fecha.
      config->DropOnItems(false, -1);
    }
    ui::testing::Find<QListWidget>(*config, "ListItems")->setCurrentRow(1);
    // True moves the current row within the list itself. Fecha goes from row 1 to row 0 and
    // Cantidad moves down.
    config->DropOnItems(true, 0);
    EXPECT_EQ(config->Columnas(), (std::vector<std::string>{"02070Fecha", "12050Cantidad"}));
    ui::testing::Find<QSpinBox>(*config, "Edit_Font")->setValue(9);
    ui::testing::Find<QComboBox>(*config, "SelectFont")->setCurrentText("Arial");
    ui::testing::Find<QRadioButton>(*config, "RadioVertical")->setChecked(true);
    // This box is the second digit of the states, which gives 0100000000000000000 in the saved
    // file.
    config->Boxes.Box("CheckPedidos")->setChecked(true);
    ui::testing::SaveWindowPicture(w, "TQuenzConfigHistoricoForm");
    ui::testing::ClickControl(*config, "B_Grabar011");
    return ui::mrNone;
  });
  config->ShowModal();
  // Written by the click on B_Grabar011: font size, font, orientation, box states, then one line
  // for each column in list order. Every line ends in CR LF, the last one too.
  EXPECT_EQ(folder.ReadFile("Metrics/Historico2.k7"),
            "9\r\nArial\r\n1\r\n0100000000000000000\r\n02070Fecha\r\n12050Cantidad\r\n");
}

TEST_F(HistoryWindowsTest, WindowLoadsPageByPageAcrossThePeriods) {
  // Each row gives the table, the operation code, the document, its date, its book date (0 for
  // none), the item, the client or supplier and the quantity, then two amounts. Only the purchase
  // C-1 has a book date, which the clicks on the date column rely on.
  AddHistoryLines(Data(), {{"SDetalleVenta", 11, "F-1", HistoryTestDate(2010, 5, 1), 0, "ITEM002", "CL0001", 3, 0, 50},
                           {"SDetalleVenta", 11, "F-2", HistoryTestDate(2010, 5, 2), 0, "ITEM002", "CL0001", 2.5, 0, 50},
                           {"SDetalleInv", 2, "CA-1", HistoryTestDate(2010, 5, 3), 0, "ITEM002", "", 1, 80, 0},
                           {"SDetalleCompra", 6, "C-1", HistoryTestDate(2010, 5, 4), HistoryTestDate(2010, 5, 9),
                            "ITEM002", "P0001", 1, 10, 0}});
  // The window loads its rows from a timer. With this clock nothing happens until Advance, so the
  // empty window can be checked first and the load size changed in time.
  ui::testing::TTestClock clock;
  auto d = Dialog(0, "ITEM002");
  // The range has to start in 2008 to reach into the archive, and every box is ticked so that no
  // kind of operation is filtered out.
  ui::testing::Find<QLineEdit>(*d, "FechaDesde")->setText("01/01/2008");
  d->Boxes.SetStates("1111111111111111111");
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto& h = *d->Display();
    // Nine tenths of the screen tall, and on the screen, frame included.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w.frameGeometry())) << w.frameGeometry().y() << "+" << w.frameGeometry().height();
    // The cast drops the fraction: a screen with 768 usable rows gives 691.2, so the window is 691
    // high.
    EXPECT_EQ(h.height(), static_cast<int>(screen.height() * 0.9));
    EXPECT_EQ(h.TitulosHeader->SectionCount(), 8);
    EXPECT_EQ(h.TitulosHeader->SectionText(1), "Tipo Documento");
    EXPECT_EQ(ui::testing::Find<QLabel>(h, "LabelTotal")->text(), "0");
    // Set before the clock moves, because the first load already uses it. Three rows a load are
    // few enough for the next ones to cross into the archive.
    h.FilasPorCarga = 3;
    clock.Advance(250);
    // The purchase C-1 has the latest date and is still not among the first three, so the rows are
    // not in one date order over all the tables. The two sales run newest first.
    EXPECT_EQ(Documents(h), (std::vector<std::string>{"CA-1", "F-2", "F-1"}));
    EXPECT_EQ(ui::testing::Find<QLabel>(h, "LabelTotal")->text(), "3");  // counted before the first row is selected
    EXPECT_EQ(h.ListaProductos->currentRow(), 0);
    // A quantity with a fraction gets two decimals, a whole one none: F-2 with 2.5 shows "2.50"
    // and F-1 with 3 shows "3".
    EXPECT_EQ(TextoCelda(12, h.Nodos[1], h.Formatos, false).Texto, "2.50");
    EXPECT_EQ(TextoCelda(12, h.Nodos[2], h.Formatos, false).Texto, "3");
    // Page Down at the last row loads the next rows, into the archive.
    for (int load = 0; load < 2; ++load) {
      // The count is read again in each turn because the list has grown. The first turn brings C-1
      // and two documents of 2009, the second three more: 3 + 3 + 3 = 9. Were a load to stop at
      // the end of a period, there would be only 7.
      h.ListaProductos->setCurrentRow(h.ListaProductos->count() - 1);
      QTest::keyClick(h.ListaProductos, Qt::Key_PageDown);
    }
    EXPECT_EQ(Documents(h), (std::vector<std::string>{"CA-1", "F-2", "F-1", "C-1", "AJ-2009", "CA-2009", "NE-2009",
                                                      "F-2009", "DC-2009"}));
    EXPECT_EQ(ui::testing::Find<QLabel>(h, "LabelTotal")->text(), "9/9");
    // The prefix shows that the walk now stands in the tables of an archived period.
    EXPECT_EQ(h.Walk().PrefijoConsulta, "HIST_");
    // The book date of a purchase once "Fecha" was clicked.
    const int fecha = h.ColumnaFecha;
    EXPECT_GE(fecha, 0);
    // The value is used as a section number below, so a missing date column must end the answer
    // here. ASSERT cannot do it, since it returns nothing and this lambda has to return a result.
    if (fecha < 0) return ui::mrCancel;
    EXPECT_EQ(TextoCelda(2, h.Nodos[3], h.Formatos, h.VerFechaLibro).Texto, "04/05/2010");
    ClickSection(*h.TitulosHeader, fecha);
    EXPECT_EQ(h.TitulosHeader->SectionText(fecha), "F.Libro");
    EXPECT_EQ(TextoCelda(2, h.Nodos[3], h.Formatos, h.VerFechaLibro).Texto, "09/05/2010");
    // F-2 has no book date and keeps showing its own date after the switch.
    EXPECT_EQ(TextoCelda(2, h.Nodos[1], h.Formatos, h.VerFechaLibro).Texto, "02/05/2010");
    h.ListaProductos->setCurrentRow(0);
    ui::testing::SaveWindowPicture(w, "TQuenzDisplayHistoricoForm");
    return ui::mrCancel;
  });
  Start(*d);
  // An answer still pending would mean that the history window never opened and none of the checks
  // above ran.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// Two modals open, one inside the other: the history window first, then the message while its load
// runs. Their answers are queued in that order, and the message is answered within the first
// answer's Advance.
TEST_F(HistoryWindowsTest, WindowWithNothingFoundSaysSoAndCloses) {
  ui::testing::TTestClock clock;
  auto d = Dialog(0, "NOEXISTE");
  bool closed = false;
  ui::testing::AnswerNextModal([&](QWidget&) {
    clock.Advance(250);
    // The load itself has set the modal result by now. The answer returns mrNone so that the
    // window's own result is what closes it.
    closed = d->Display()->ModalResult() != ui::mrNone;
    return ui::mrNone;
  });
  ui::testing::AnswerNextModal(ui::mrOk);
  Start(*d);
  EXPECT_TRUE(closed);
  // ASSERT, because the next line reads the first message and there must be one.
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
}

TEST_F(HistoryWindowsTest, Printout) {
  AddHistoryLines(Data(), {{"SDetalleVenta", 11, "F-MARZO", HistoryTestDate(2010, 3, 10), 0, "ITEM002", "CL0001", 1, 0,
                            50}});
  folder.WriteFile("Metrics/Historico2.k7", "9\r\nArial\r\n0\r\n0010110000000000010\r\n");
  ui::testing::TTestClock clock;
  auto d = Dialog(2, "CL0001");
  // A range inside the current period.
  ui::testing::Find<QLineEdit>(*d, "FechaDesde")->setText("01/03/2010");
  ui::testing::Find<QLineEdit>(*d, "FechaHasta")->setText("31/03/2010");
  ui::testing::AnswerNextModal([&](QWidget&) {
    auto& h = *d->Display();
    clock.Advance(250);
    const auto before = Documents(h);
    EXPECT_EQ(before, std::vector<std::string>{"F-MARZO"});
    // The state of the walk, noted to compare after each print. The range lies inside 2010, so
    // printing must neither build the list of archived periods nor move the window to another one.
    const bool hadList = h.Walk().Periodos.has_value();
    const int period = h.Walk().PeriodoActual;
    // A cancelled print dialog prints nothing and leaves the walk.
    {
      // In a block of its own, so this print form is freed before the next one is made for the
      // same window.
      ui::TFormPtr<TQuenzPrintHistoricoForm> print(ui::TForm::Create<TQuenzPrintHistoricoForm>(&h));
      ui::testing::AnswerNextModal(ui::mrCancel);
      EXPECT_FALSE(print->Imprimir(h));
      EXPECT_EQ(print->Report()->PageCount(), 0);
      EXPECT_EQ(Documents(h), before);
      EXPECT_EQ(h.Walk().Periodos.has_value(), hadList);
      EXPECT_EQ(h.Walk().PeriodoActual, period);
    }
    ui::TFormPtr<TQuenzPrintHistoricoForm> print(ui::TForm::Create<TQuenzPrintHistoricoForm>(&h));
    auto printer = ui::TPrinters::MakePrinter("Historico");
    // PrintOn is given its printer and shows no dialog, so no answer is queued here as it was for
    // Imprimir.
    print->PrintOn(h, *printer);
    const ui::TQuickRep& r = *print->Report();
    EXPECT_EQ(r.Page.Orientation, ui::TQROrientation::Landscape);
    const auto texts = PageTexts(r);
    EXPECT_TRUE(Holds(texts, "Fecha : 01/03/2010 al 31/03/2010"));
    EXPECT_TRUE(Holds(texts, "F-MARZO"));
    EXPECT_TRUE(Holds(texts, "Total Registros : 1"));
    // Only the date line under the title block.
    for (ui::TQRLabel* l : {print->Label_Producto, print->Label_Cliente, print->Label_Proveedor, print->Label_Vendedor,
                            print->Label_CtoCosto, print->Label_Usuario})
      EXPECT_TRUE(l->Caption().isEmpty()) << l->Name().toStdString();
    // The configuration file names no columns, so the eight defaults fill 0 to 7 and the places
    // after them must stay blank.
    for (int i = 8; i < TQuenzPrintHistoricoForm::kColumnas; ++i) {
      EXPECT_TRUE(print->Title[i]->Caption().isEmpty()) << i;
      EXPECT_TRUE(print->Detalle[i]->Caption().isEmpty()) << i;
    }
    EXPECT_EQ(print->Title[0]->Caption(), "Descripción del Item");
    EXPECT_TRUE(std::filesystem::exists(ui::TPrinters::LastPdfFile().toStdString()));
    EXPECT_EQ(Documents(h), before);
    EXPECT_EQ(h.Walk().Periodos.has_value(), hadList);
    EXPECT_EQ(h.Walk().PeriodoActual, period);
    // "Vertical" prints portrait.
    ui::testing::Find<QRadioButton>(*h.Configuracion(), "RadioVertical")->setChecked(true);
    ui::TFormPtr<TQuenzPrintHistoricoForm> portrait(ui::TForm::Create<TQuenzPrintHistoricoForm>(&h));
    portrait->PrintOn(h, *ui::TPrinters::MakePrinter("Historico vertical"));
    EXPECT_EQ(portrait->Report()->Page.Orientation, ui::TQROrientation::Portrait);
    // r is still the report of the first print, so the picture shows the landscape page.
    QImage page = r.RenderPage(1, 60);
    QDir().mkpath(QStringLiteral("screens"));
    page.save(QStringLiteral("screens/TQuenzPrintHistoricoForm.png"));
    return ui::mrCancel;
  });
  Start(*d);
}

// Every print path of the program goes through the one print dialog,
// which offers "Archivo PDF", and prints the text the user sees: the
// movement history ("&Imprimir" and Ctrl+P), the statistics' preview,
// Ctrl+P in the modal statistics window (its own print command: the
// preview, in front of it and working), and the chart window ("&Imprimir"
// and Ctrl+P). Each row prints to "Archivo PDF" and reads the PDF back.
TEST_F(HistoryWindowsTest, EveryPrintPathPrintsItsTextToArchivoPdf) {
  // The texts are read back with an outside tool, so the test is skipped where that is not
  // installed.
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  AddHistoryLines(Data(), {{"SDetalleVenta", 11, "F-MARZO", HistoryTestDate(2010, 3, 10), 0, "ITEM002", "CL0001", 1, 0,
                            50}});
  folder.WriteFile("Metrics/Historico2.k7", "9\r\nArial\r\n0\r\n0010110000000000010\r\n");
  // MakeWindowAs finds the statistics window by its class name, which works only once the report
  // windows are registered.
  RegisterReportWindows();
  shell::SessionUser().HidePrinter = true;  // the user may print
  shell::SessionSettings().PrinterSetup = true;
  shell::CommonSettings().DefaultAmountDecimals = 2;
  shell::SessionSettings().TitulosAnos = {"Año 2010", "Año 2009", "Año 2008"};
  ui::testing::TTestClock clock;
  int dialogs = 0;
  // The print dialog: "Archivo PDF" is offered and chosen.
  auto answerPrintDialog = [&] {
    // Queued just before the action that opens the dialog. It counts its runs in dialogs, so a
    // print path that never asks, or asks twice, is noticed in the loop below.
    ui::testing::AnswerNextModal([&](QWidget& dialog) {
      ++dialogs;
      EXPECT_EQ(dialog.objectName(), "PrinterSetupDialog");
      auto* combo = dialog.findChild<QComboBox*>("ComboImpresoras");
      if (!combo) return static_cast<int>(QDialog::Rejected);
      const int pdf = combo->findText(ui::kPdfPrinterName);
      EXPECT_GE(pdf, 0);
      combo->setCurrentIndex(pdf);
      return static_cast<int>(QDialog::Accepted);
    });
  };
  // The movement history window of the client, Act running while it shows.
  auto history = [&](const std::function<void(TQuenzDisplayHistoricoForm&)>& Act) {
    auto d = Dialog(2, "CL0001");
    ui::testing::Find<QLineEdit>(*d, "FechaDesde")->setText("01/03/2010");
    ui::testing::Find<QLineEdit>(*d, "FechaHasta")->setText("31/03/2010");
    ui::testing::AnswerNextModal([&](QWidget&) {
      // The rows are loaded before Act runs. Act queues its own answer from inside this one, when
      // the history window has already taken its turn.
      clock.Advance(250);
      Act(*d->Display());
      return ui::mrCancel;
    });
    Start(*d);
  };
  // The statistics window of a client, with one statistic.
  auto statistics = [&] {
    auto made = shell::MakeWindowAs<shell::IStatisticsWindow>(shell::kStatisticsWindowClass, nullptr);
    shell::TStatisticsSettings s;
    s.CurrencyCaption = "Bolívares.";
    s.Title = "C0001 Cliente Uno";
    s.LastColumn = 0;
    s.ColumnTitles = {"Ventas $"};
    // Only two values are filled in. The total is 1234.56 + 0.45 = 1235.01, printed as "1,235.01",
    // a text that appears only if both were added.
    s.Values.resize(3 * 17);
    s.Values[shell::StatisticsIndex(0, 0, 0, 0)] = 1234.56;
    s.Values[shell::StatisticsIndex(0, 0, 1, 0)] = 0.45;
    made.Window->InitColumnas(s);
    return made;
  };
  // The chart window of the statistics window, Act running while it shows.
  auto chart = [&](const std::function<void(TQuenzGraphics&)>& Act) {
    auto made = statistics();
    // made has to stay alive in this function, as it owns the window that w refers to.
    auto& w = *static_cast<TQuenzEstad*>(made.Form.get());
    ui::testing::AnswerNextModal([&](QWidget& p) {
      // The reference casts throw when some other modal window opens first, so a wrong order of
      // windows cannot pass unnoticed.
      auto& parameters = dynamic_cast<TSelectGrafico&>(p);
      // The chart's answer is queued inside the parameters' answer, right before the click that
      // opens the chart while the parameters window is still open.
      ui::testing::AnswerNextModal([&](QWidget& g) {
        auto& graphics = dynamic_cast<TQuenzGraphics&>(g);
        graphics.ChartSource->resize(500, 300);
        Act(graphics);
        return ui::mrCancel;
      });
      ui::testing::ClickControl(parameters, "B_Ejecutar001");
      return ui::mrCancel;
    });
    w.show();
    ui::testing::ClickControl(w, "B_Graficos");
  };
  const QStringList historyWords = {"Histórico de Inventario", "F-MARZO", "Total Registros : 1"};
  const QStringList statisticsWords = {"Total Enero-Diciembre Ventas", "1,234.56", "1,235.01"};
  const QStringList chartWords = {"Año 2010", "Escala 1:1"};
  // One way to print: its name for the trace, the action that prints once, and the words its PDF
  // must contain.
  struct Case {
    const char* Path;
    std::function<void()> Print;
    QStringList Words;
  } cases[] = {
      {"history, Imprimir",
       [&] {
         history([&](TQuenzDisplayHistoricoForm& h) {
           answerPrintDialog();
           ui::testing::ClickControl(h, "B_Imprimir004");
         });
       },
       historyWords},
      {"history, Ctrl+P",
       [&] {
         history([&](TQuenzDisplayHistoricoForm& h) {
           answerPrintDialog();
           QTest::keyClick(h.ListaProductos, Qt::Key_P, Qt::ControlModifier);
         });
       },
       historyWords},
      {"statistics, preview's Imprimir",
       [&] {
         auto made = statistics();
         made.Form->show();
         ui::testing::ClickControl(*made.Form, "B_Imprimir");
         // ASSERT leaves only this lambda. The loop goes on and then fails on the count of print
         // dialogs.
         ASSERT_TRUE(Preview_Form());
         answerPrintDialog();
         ClickSection(*ui::testing::Find<ui::THeaderControl>(*Preview_Form(), "HeaderControl1"), TPreview_Form::hsPrint);
         // Preview_Form() is one window for the whole program, so it is freed here and the next
         // case does not find this one.
         Preview_Form()->Free();
       },
       statisticsWords},
      {"statistics run modally, Ctrl+P, then P in its preview",
       [&] {
         auto made = statistics();
         auto& w = *static_cast<TQuenzEstad*>(made.Form.get());
         ui::testing::AnswerNextModal([&](QWidget&) {
           // The key goes to the widget with the focus, as a real one would, or to the window when
           // nothing has it. It opens the preview and not the print dialog, whose answer is
           // therefore queued only further down.
           QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_P, Qt::ControlModifier);
           QPointer<TPreview_Form> preview = Preview_Form();
           EXPECT_TRUE(preview);
           if (!preview) return ui::mrCancel;
           // In front of the modal window, which owns it, and working: its
           // page text is there at once, and it takes the keys.
           EXPECT_EQ(preview->parentWidget(), &w);
           EXPECT_EQ(ui::testing::Find<ui::THeaderControl>(*preview, "HeaderControl1")->SectionText(TPreview_Form::hsPage), "Pág. 1/1");
           preview->activateWindow();
           // The window system activates a window in its own time, so the test waits up to two
           // seconds. On failure it names the active and the modal window.
           EXPECT_TRUE(QTest::qWaitForWindowActive(preview.data(), 2000))
               << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none")
               << " modal: " << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString() : "none");
           answerPrintDialog();
           QWidget* keys = preview->focusWidget() ? preview->focusWidget() : preview.data();
           QTest::keyClick(keys, Qt::Key_P);
           // Freed while the statistics window, its parent, still exists.
           preview->Free();
           return ui::mrCancel;
         });
         w.ShowModal();
       },
       statisticsWords},
      {"chart, Imprimir",
       [&] {
         chart([&](TQuenzGraphics& g) {
           answerPrintDialog();
           g.Imprimir1->trigger();
         });
       },
       chartWords},
      {"chart, Ctrl+P",
       [&] {
         chart([&](TQuenzGraphics& g) {
           answerPrintDialog();
           QTest::keyClick(g.ChartSource, Qt::Key_P, Qt::ControlModifier);
         });
       },
       chartWords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    // Remembered so that a case that prints nothing is told apart from one that does; the last
    // file name would otherwise still be that of the case before.
    const QString before = ui::TPrinters::LastPdfFile();
    dialogs = 0;
    ui::testing::ClearShownMessages();
    c.Print();
    EXPECT_EQ(dialogs, 1) << "the print dialog";
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    // Answers left over by a failed case are dropped, so they cannot answer the windows of the
    // next one.
    ui::testing::ClearModalAnswers();
    EXPECT_TRUE(ui::testing::ShownMessages().empty())
        << (ui::testing::ShownMessages().empty() ? "" : ui::testing::ShownMessages()[0].Text.toStdString());
    const QString pdf = ui::TPrinters::LastPdfFile();
    // Ends the whole test. Going on would read the PDF of an earlier case, whose words may well
    // match.
    ASSERT_NE(pdf, before) << "no PDF printed";
    ASSERT_TRUE(pdf.startsWith(PdfFolder())) << pdf.toStdString();
    const std::optional<QString> text = ui::testing::PdfText(pdf);
    ASSERT_TRUE(text);
    for (const QString& w : c.Words) EXPECT_TRUE(ui::testing::HasWords(*text, w)) << w.toStdString() << "\n" << text->toStdString();
  }
}

}  // namespace
}  // namespace tarvel::reports
