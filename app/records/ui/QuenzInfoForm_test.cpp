/*
 * Runs the information window over a table of a thousand generated clients and checks its columns,
 * paging, searches, choices and failures from the outside, mostly through key presses. A test
 * normally creates the window with Make, changes settings, calls InitForm and a reload, then hands
 * its actions to Run, which performs them while the window is shown modally. Results are read
 * after the modal run ends, so the window has to outlive it. Expected rows are worked out from the
 * same Code, Name and DateOf generators that describe the records. Tests of the parameterised
 * fixture run against a local session and against a database server, and must give the same
 * answers in both.
 */
#include "app/records/ui/QuenzInfoForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <unistd.h>

#include "app/records/ui/InfoFixture_testutil.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"
#include "engine/server/SessionKind_testutil.h"
#include "app/shell/ui/WindowRegistry.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

using Strings = std::vector<std::string>;

// Owns the window under test and the layout it reads, and offers helpers that act on the focused
// control or read the row buffer. The helpers use the form member directly, so they need Make, or
// an assignment to form, to have run first.
class InfoFormTest : public testing::InfoFixture {
 protected:
  // The current index number is one static value shared by every information window, so an index
  // chosen in one test would still be in force in the next unless it is put back to 0 here. The
  // format settings are global as well and are saved for TearDown to restore.
  void SetUp() override {
    InfoFixture::SetUp();
    TQuenzInfoForm::CurrentIndexNumber() = 0;
    ui::testing::ClearShownMessages();
    savedFormats = GetFormatSettings();
  }
  void TearDown() override {
    // The window goes before the module because its LayoutControls points into the module's
    // controls. Answers still queued for modal windows are dropped so that none is used up by the
    // next test.
    form.reset();
    module.reset();
    ui::testing::ClearModalAnswers();
    GetFormatSettings() = savedFormats;
    InfoFixture::TearDown();
  }
  // Makes the window over the clients as a picker with the clients layout.
  void Make(bool WithLayout = true) {
    // Only the settings are made here. InitForm is left to the test, so that options such as
    // MultiplePick or ReturnColumn can still be set before the columns are built.
    form.reset(ui::TForm::Create<TQuenzInfoForm>(nullptr));
    form->WindowTitle = "INFORMACION DE CLIENTES";
    form->Table = &clients;
    form->MasterTable = &clients;
    if (WithLayout) {
      module = std::make_unique<TLoadModule>();
      LoadLayout(*module, form.get());
      ASSERT_TRUE(module->Loaded());
      form->LayoutControls = &module->Controls();
    }
  }
  // Shows the window modally; Work runs on it once shown.
  int Run(const std::function<void(TQuenzInfoForm&)>& Work) {
    // The answer is queued before ShowModal because that call does not return until the window
    // closes. Work then runs from inside the modal run, after the window has become active, since
    // key presses go to the focused widget.
    ui::testing::AnswerNextModal([&](QWidget&) {
      form->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
      Work(*form);
      return ui::mrNone;
    });
    return form->ShowModal();
  }
  Strings Headers() {
    Strings out;
    for (int i = 0; i < form->Titulos->Count(); ++i) out.push_back(form->Titulos->Text(i).toStdString());
    return out;
  }
  // The keys of the rows the list shows.
  Strings ShownKeys() {
    Strings out;
    // An item's own text only tells its state: "Data" for a row holding a record, "$" for a
    // placeholder. The contents are in RowKeys under the same row number, and the loop stops at
    // the shorter of the two because the row buffer and the list may differ in length.
    for (int i = 0; i < form->ListItems->count() && i < static_cast<int>(form->RowKeys.size()); ++i)
      if (form->ListItems->item(i)->text() == "Data") out.push_back(form->RowKeys[i]);
    return out;
  }
  // The text of column Column of every shown row.
  Strings ShownColumn(int Column) {
    Strings out;
    for (int i = 0; i < form->ListItems->count() && i < static_cast<int>(form->RowTexts.size()); ++i)
      if (form->ListItems->item(i)->text() == "Data") out.push_back(form->RowTexts[i][Column]);
    return out;
  }
  // The key goes to whatever control has the focus, as it would for a user, and to the list when
  // nothing has it. Tests therefore set the focus before they press keys.
  void Key(Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form->ListItems;
    QTest::keyClick(target, K, M);
  }
  // Focus has to be set first, because Key sends Return to the focused widget. The text replaces
  // what the box held, and an empty text is a valid search that lists every record again.
  void Search(const std::string& Text) {
    Find<QComboBox>(*form, "TextSearch")->setFocus();
    Find<QComboBox>(*form, "TextSearch")->setEditText(QString::fromStdString(Text));
    Key(Qt::Key_Return);
  }
  // Triggers the first item of the index menu whose caption is exactly the one given. When there
  // is none, the failure message lists the captions the menu does have.
  void ChooseIndex(const QString& Caption) {
    for (QAction* a : form->MenuButtom->actions())
      if (a->text() == Caption) {
        a->trigger();
        return;
      }
    std::string have;
    for (QAction* a : form->MenuButtom->actions()) have += a->text().toStdString() + "|";
    FAIL() << "no index item " << Caption.toStdString() << " in " << have;
  }
  void Picture(const QString& Name) { ui::testing::SaveWindowPicture(*form, Name); }

  // Declared before form on purpose: members are destroyed in reverse order, so the window is gone
  // before the layout it points into, even without TearDown.
  std::unique_ptr<TLoadModule> module;
  ui::TFormPtr<TQuenzInfoForm> form;
  TFormatSettings savedFormats;
};

// The same window over the company reached locally or, in client/server
// mode, through a database server process: the company row names the
// server, the data module connects (RemoteSetup) and the clients and their
// configuration are opened through the server's databases.
class InfoFormKindTest : public InfoFormTest, public ::testing::WithParamInterface<tarvel::testing::TSessionKind> {
 protected:
  // For the local kind the base set-up is enough. For the remote kind the same clients and config
  // objects are closed and opened again through the server's databases, so the test bodies need
  // not know which kind they run on.
  void SetUp() override {
    InfoFormTest::SetUp();
    if (GetParam() != tarvel::testing::TSessionKind::Remote) return;
    server = std::make_unique<shell::testing::TServedCompany>(Base(), "Info");
    const std::string system = Base() + shell::FolderSettings().DirectorioSistema;
    clients.Close();
    config.Close();
    files = std::make_unique<shell::TSistemaFiles>(nullptr);
    // A fatal assertion inside a called function only leaves that function, so the macro is needed
    // to stop the set-up here when the company could not be pointed at the server.
    ASSERT_NO_FATAL_FAILURE(shell::testing::PointCompanyAt(*files, server->MainPort(),
                                                           tarvel::testing::TTestServerHost::kAdminName,
                                                           tarvel::testing::TTestServerHost::kAdminPassword, 60));
    files->Connect(true);
    // The first message is read only when the assertion fails, which is when the list is known not
    // to be empty.
    ASSERT_TRUE(ui::testing::ShownMessages().empty()) << ui::testing::ShownMessages()[0].Text.toStdString();
    ASSERT_TRUE(shell::DataSettings().ConexionRemota);
    // These checks, down to the comparison of session names, make sure the tables really go
    // through the remote session. Without them a fallback to local files would let every remote
    // test pass without testing anything.
    ASSERT_EQ(files->k7SessionComponent->SessionType(), stRemote);
    files->OpenTable(&clients, "Sclientes.DAT", DataFolder(), files->k7DataBaseI, true);
    files->OpenTable(&config, "Sclientesconfig.DAT", system, files->k7DataBaseII, true);
    ASSERT_TRUE(clients.Active());
    ASSERT_TRUE(config.Active());
    ASSERT_EQ(clients.SessionName(), files->k7SessionComponent->SessionName());
  }
  // Taken down from the user to the provider: the window reads the tables, the tables use the
  // session in files, and that session talks to the server process.
  void TearDown() override {
    form.reset();
    module.reset();
    clients.Close();
    config.Close();
    files.reset();
    server.reset();
    InfoFormTest::TearDown();
  }

  std::unique_ptr<shell::TSistemaFiles> files;
  std::unique_ptr<shell::testing::TServedCompany> server;
};

// Each TEST_P of InfoFormKindTest runs once per session kind, while the TEST_F tests of the base
// fixture run once only.
INSTANTIATE_TEST_SUITE_P(Kinds, InfoFormKindTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

// Checks the layout's effect from three sides: which fields become columns, how wide they are, and
// how each kind of field is turned into cell text.
TEST_P(InfoFormKindTest, ColumnsTitlesAndWidthsComeFromTheLayout) {
  Make();
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  // Fields without a layout entry (FC_OCULTO) and "None" lines give no column.
  EXPECT_EQ(Headers(), (Strings{"Código", "Nombre", "Número", "Saldo", "Fecha", "Zona", "Tipo", "Activo"}));
  const int font = form->font().pointSize();
  EXPECT_EQ(form->Titulos->Width(0), font * 10);  // text edit: font size x max length
  EXPECT_EQ(form->Titulos->Width(1), font * 40);
  EXPECT_EQ(form->Titulos->Width(5), 120);        // look-up: the control's width
  int total = 0;
  for (int i = 0; i < form->Titulos->Count(); ++i) {
    EXPECT_GE(form->Titulos->Width(i), 50);
    total += form->Titulos->Width(i);
    // Entry i + 1 is the right edge of column i, without the margin of 5 that entry 0 holds. With
    // a font size of 9 the first column is 90 wide, so ColumnX starts 5, 90 and not 5, 95.
    EXPECT_EQ(form->ColumnX[i + 1], total) << i;  // running total of the widths
  }
  EXPECT_EQ(form->ColumnX[0], 5);
  // Cells: the code, zero-padded whole numbers, reals with the amount
  // decimals, the date, the zone looked up with its code, the coded choice,
  // "Si"/"No".
  EXPECT_EQ(form->RowKeys[0], "C0001");
  EXPECT_EQ(form->RowTexts[0][0], "C0001");
  EXPECT_EQ(form->RowTexts[0][1], Name(1));
  // The whole number 1 is padded with zeros to 100 characters, hence 99 zeros and the digit.
  EXPECT_EQ(form->RowTexts[0][2], std::string(99, '0') + "1");
  // Blanks around the amount are trimmed away, so only its digits are compared. The decimal
  // separator is read from the current settings because the fixture does not fix it here.
  EXPECT_EQ(QString::fromStdString(form->RowTexts[0][3]).trimmed().toStdString(),
            std::string("1") + GetFormatSettings().DecimalSeparator + "50");
  EXPECT_EQ(form->RowTexts[0][4], FormatDateTime("ddddd", DateOf(1)));
  EXPECT_EQ(form->RowTexts[0][5], "01-Centro");
  EXPECT_EQ(form->RowTexts[1][5], "02-Oriente");
  EXPECT_EQ(form->RowTexts[6][5], "");  // client 7's zone "99" is not in the zones table
  EXPECT_EQ(form->RowTexts[0][6], "Jurídica");
  EXPECT_EQ(form->RowTexts[1][6], "Natural");
  EXPECT_EQ(form->RowTexts[0][7], "No");
  EXPECT_EQ(form->RowTexts[1][7], "Si");
  EXPECT_EQ(Find<ui::TStatusBar>(*form, "StatusBar1")->PanelText(1), "Total registros : 1000");
  // Nothing is checked in this run; it only shows the window so that its picture can be saved.
  Run([&](TQuenzInfoForm&) { Picture("InfoClientes"); });
}

// Follows one continuous walk through the thousand records, comparing the first and last visible
// keys with the record numbers a cursor would be on.
TEST_P(InfoFormKindTest, PagingKeysAndTheThumbShowWhatACursorReadsThere) {
  Make();
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  Run([&](TQuenzInfoForm& f) {
    const int v = f.VisibleRows;
    // VisibleRows starts at 16, so a larger value shows that the rows were counted anew for the
    // window's real height.
    ASSERT_GT(v, 16);
    ASSERT_TRUE(Find<QScrollBar>(f, "ScrollV")->isVisible());
    // The bar's position is the number of records above the first visible row, so it ends where
    // the last page begins. With 20 visible rows the maximum is 980 and that page shows records
    // 981 to 1000.
    EXPECT_EQ(Find<QScrollBar>(f, "ScrollV")->maximum(), 1000 - v);
    f.ListItems->setFocus();
    struct Step {
      Qt::Key Key;
      int Times;
      int FirstRecord;
    };
    // The steps depend on each other, each one starting where the last one stopped. With 20
    // visible rows the first records are 21, 201, 181, 981, 981, 1 and 1: paging beyond either end
    // leaves the page as it is.
    const Step steps[] = {
        {Qt::Key_PageDown, 1, v + 1},   {Qt::Key_PageDown, 9, 10 * v + 1}, {Qt::Key_PageUp, 1, 9 * v + 1},
        {Qt::Key_End, 1, 1000 - v + 1}, {Qt::Key_PageDown, 1, 1000 - v + 1}, {Qt::Key_Home, 1, 1},
        {Qt::Key_PageUp, 1, 1},
    };
    for (const Step& s : steps) {
      for (int i = 0; i < s.Times; ++i) Key(s.Key);
      EXPECT_EQ(f.RowKeys[0], Code(s.FirstRecord)) << QTest::toString(s.Key);
      EXPECT_EQ(f.RowKeys[v - 1], Code(s.FirstRecord + v - 1));
    }
    Key(Qt::Key_End);
    EXPECT_EQ(Find<QScrollBar>(f, "ScrollV")->value(), Find<QScrollBar>(f, "ScrollV")->maximum());
    // Amounts in the program's formats: thousands "." and decimals ",".
    EXPECT_EQ(QString::fromStdString(f.RowTexts[v - 1][3]).trimmed(), "1.500,00");
    Picture("InfoClientesFin");
    // The thumb dropped at position 500 shows record 501 first.
    Find<QScrollBar>(f, "ScrollV")->setSliderPosition(500);
    // Qt sends sliderReleased only when a user's drag ends, so moving the slider from code has to
    // be followed by sending the signal by hand.
    emit Find<QScrollBar>(f, "ScrollV")->sliderReleased();
    EXPECT_EQ(f.RowKeys[0], Code(501));
    // Up on the first row wraps to the last visible row in table mode.
    f.ListItems->setCurrentRow(0);
    Key(Qt::Key_Up);
    EXPECT_EQ(f.ListItems->currentRow(), f.ListItems->count() - 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(f.ListItems->currentRow(), 0);
  });
}

TEST_F(InfoFormTest, ToolBarButtonsAreAtLeast65By38AndShowTheirWholeCaptions) {
  Make();
  ASSERT_TRUE(form->InitForm(form.get()));
  // The buttons are read inside the run because the tool bar is not built until the window is
  // first shown; before that the pointers are null.
  Run([&](TQuenzInfoForm& f) {
    const struct {
      const char* Name;
      QToolButton* Button;
    } buttons[] = {{"Búsqueda", f.BusquedaButton}, {"Detalle", f.DetalleButton}, {"Salir", f.SalirButton}};
    for (const auto& b : buttons) {
      ASSERT_NE(b.Button, nullptr) << b.Name;
      EXPECT_EQ(b.Button->height(), 38) << b.Name;
      EXPECT_GE(b.Button->width(), 65) << b.Name;
      // The width the platform's style asks for the caption, icon and arrow.
      EXPECT_GE(b.Button->width(), b.Button->sizeHint().width()) << b.Name;
    }
    // The search button's caption with its menu arrow does not fit in 65.
    EXPECT_GT(f.BusquedaButton->width(), 65);
  });
}

TEST_F(InfoFormTest, EndOnFewerRecordsThanRowsShowsThemAllFromTheFirst) {
  // The range is set on the reopened table before InitForm, so the window knows only five records
  // from the start.
  clients.Close();
  Make();
  clients.Open();
  clients.SetRange({data::TVariant(Code(1))}, {data::TVariant(Code(5))});
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  Run([&](TQuenzInfoForm& f) {
    f.ListItems->setFocus();
    // The last page normally begins at count - VisibleRows + 1. With 5 records and 20 rows that
    // would be -14, so the window has to begin at the first record instead.
    Key(Qt::Key_End);
    EXPECT_EQ(ShownKeys(), (Strings{Code(1), Code(2), Code(3), Code(4), Code(5)}));
    EXPECT_FALSE(Find<QScrollBar>(f, "ScrollV")->isVisible());
  });
}

// Covers both ways out of the picker: Escape leaves the key empty, which callers take as nothing
// chosen, and Return fills the result fields that stay readable after the window closes.
TEST_F(InfoFormTest, EscapeLeavesNoKeyAndEnterFillsKeyDescriptionAndReturnColumn) {
  Make();
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  Run([&](TQuenzInfoForm& f) {
    f.ListItems->setFocus();
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(form->SelectedKey(), "");
  form.reset();
  module.reset();

  Make();
  form->ReturnColumn = 2;
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  Run([&](TQuenzInfoForm& f) {
    f.ListItems->setFocus();
    f.ListItems->setCurrentRow(2);
    Key(Qt::Key_Return);
  });
  EXPECT_EQ(form->SelectedKey(), Code(3));
  // The description joins the cell texts of columns 0 to 2, the ReturnColumn set above, and puts
  // ", " after each of them, the last included.
  EXPECT_EQ(form->SelectedDescription, Code(3) + ", " + Name(3) + ", " + std::string(99, '0') + "3, ");
  // The member is both a setting and a result: 2 went in and 3 comes out. A caller has to read it
  // after the run and cannot count on finding the value it set.
  EXPECT_EQ(form->ReturnColumn, 3);
  EXPECT_EQ(form->SelectedIndexName, "");
}

// Marks rows 0, 4 and 2, then unmarks row 4 and chooses while the cursor is still on it. The
// answer holds only the keys of clients 1 and 3, which shows that the cursor's row is not added
// once there are marks.
TEST_F(InfoFormTest, MultiplePickMarksRowsWithSpaceOrCtrlClickAndJoinsTheirKeys) {
  Make();
  form->MultiplePick = true;
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  Run([&](TQuenzInfoForm& f) {
    f.ListItems->setFocus();
    f.ListItems->setCurrentRow(0);
    Key(Qt::Key_Space);
    f.ListItems->setCurrentRow(4);
    Key(Qt::Key_Space);
    const QRect r = f.ListItems->visualItemRect(f.ListItems->item(2));
    // The click is sent to the viewport, since that is the widget of an item view that receives
    // the mouse, and the item's rectangle is in its coordinates.
    QTest::mouseClick(f.ListItems->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
    f.ListItems->setCurrentRow(4);
    Key(Qt::Key_Space);  // unmarks
    Picture("InfoClientesMarcados");
    Key(Qt::Key_Return);
  });
  EXPECT_EQ(form->SelectedKey(), Code(1) + "," + Code(3));
}

TEST_F(InfoFormTest, AnEmptyTableShowsDisabledPlaceholdersAndNoConfiguredFieldWarns) {
  clients.Close();
  // Exclusive use is wanted only for emptying the table, so the table is closed around each change
  // of the setting and ends up open for shared use again.
  clients.SetExclusive(true);
  clients.Open();
  clients.EmptyTable();
  clients.Close();
  clients.SetExclusive(false);
  clients.Open();
  Make();
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  EXPECT_FALSE(form->ListItems->isEnabled());
  // An empty table still fills the visible height with items, so the number of items in the list
  // says nothing about the number of records.
  EXPECT_EQ(form->ListItems->count(), form->VisibleRows);
  EXPECT_EQ(form->ListItems->item(0)->text(), "$");
  EXPECT_EQ(Find<ui::TStatusBar>(*form, "StatusBar1")->PanelText(1), "Total registros : 0");
  form.reset();
  module.reset();

  // A layout that names none of the table's fields.
  WriteText(FormsFolder() + "SCUSER041.SYS", {"[Form]", "x", "[Window]", "[Controls]",
                                              "Object E1:TQuenzEdit,10,10,100,21,0,0,,EditX,FC_OTRO,"});
  // Make loads the layout anew, so the file has to be written before this call. The table is still
  // empty at this point, but the warning is about the columns, not the records.
  Make();
  // The warning is shown from within InitForm and waits for an answer, so the answer has to be
  // queued first.
  ui::testing::AnswerNextModal(ui::mrOk);
  EXPECT_FALSE(form->InitForm(form.get()));
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "No existen campos configurados para este usuario.");
  EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtWarning);
}

TEST_F(InfoFormTest, CodeMaskFormatsTheCodigoColumn) {
  // A picker without layout over a table whose key field is "CODIGO".
  {
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("MaskMaker");
    database.SetDirectory(DataFolder());
    database.Open();
    shell::TTableLayout l;
    l.BaseName = "Scuentas";
    l.Fields = {{"CODIGO", data::ftString, 12, true}, {"DESCRIPCION", data::ftString, 30}};
    l.Indexes = {{"", "CODIGO", data::ixPrimary | data::ixUnique}};
    shell::CreateLayoutTable(*database.Handle(), "Scuentas.DAT", l);
  }
  TTarvelTable accounts(nullptr);
  // The folder itself serves as the database name here, so the table does not depend on the
  // database object that made the file, which is already gone at the end of the block above.
  accounts.SetDatabaseName(DataFolder());
  accounts.SetTableName("Scuentas.DAT");
  accounts.Open();
  accounts.AppendRecord({data::TVariant("11010"), data::TVariant("Caja")});
  accounts.AppendRecord({data::TVariant("1"), data::TVariant("Activo")});
  form.reset(ui::TForm::Create<TQuenzInfoForm>(nullptr));
  form->Table = &accounts;
  form->CodeMask = "9.9.999";
  form->MinColumnWidth = 100;
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  // The mask is filled from the left and stops when the code runs out: "11010" becomes 1, 1 and
  // 010 joined by points, while "1" stays without a trailing point. The rows come in key order,
  // not in the order they were appended.
  EXPECT_EQ(ShownColumn(0), (Strings{"1", "1.1.010"}));
  EXPECT_EQ(ShownColumn(1), (Strings{"Activo", "Caja"}));
  // The window is a member and would outlive the local accounts table it reads, so it is freed
  // before the test ends.
  form.reset();
}

// ---- search ----

TEST_F(InfoFormTest, IncrementalSearchSetsARangeOnEachKindOfIndex) {
  // Goes through a text, a whole number, an amount and a date index in turn. The text search keeps
  // the keys that begin with the text; the others list everything from the value found up to the
  // last record.
  Make();
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  Run([&](TQuenzInfoForm& f) {
    // "ca" on the name index: the names from CA up to D.
    ChooseIndex("Nombre");
    EXPECT_EQ(Headers()[0], "Nombre");  // the index's column moved first
    EXPECT_EQ(Headers()[1], "Código");
    Search("ca");
    const Strings names = ShownColumn(0);
    ASSERT_FALSE(names.empty());
    for (const std::string& n : names) EXPECT_TRUE(n.rfind("CA", 0) == 0) << n;
    int expected = 0;
    for (int n = 1; n <= 1000; ++n) expected += Name(n).rfind("CA", 0) == 0;
    EXPECT_EQ(f.ShownCount(), expected);
    // What the window paints (a picture of it, as a person sees it): the
    // second row's name cell holds text.
    const QImage painted = f.grab().toImage();
    const QRect row1 = f.ListItems->visualItemRect(f.ListItems->item(1));
    // The grabbed image is in the window's coordinates and the item's rectangle in the viewport's,
    // so the corner is mapped before pixels are read.
    const QPoint origin = f.ListItems->viewport()->mapTo(&f, row1.topLeft());
    int ink = 0;
    for (int x = origin.x(); x < origin.x() + 100 && x < painted.width(); ++x)
      for (int y = origin.y(); y < origin.y() + row1.height() && y < painted.height(); ++y)
        ink += qGray(painted.pixel(x, y)) < 100;
    EXPECT_GT(ink, 20) << "the rows found are not painted";
    Picture("InfoClientesBusqueda");

    ChooseIndex("Número");
    EXPECT_EQ(Headers()[0], "Número");
    Search("990");
    // The range starts at 990 and has no upper end, so it holds 990 to 1000, which is 11 records.
    EXPECT_EQ(ShownKeys().size(), 11u);
    EXPECT_EQ(f.RowKeys[0], Code(990));

    ChooseIndex("Saldo");
    Search("1497");
    // Balances are 1.5 times the client's number, so 1497 is client 998 and the range goes on with
    // 1498.50 and 1500.
    EXPECT_EQ(ShownKeys(), (Strings{Code(998), Code(999), Code(1000)}));

    ChooseIndex("Fecha");
    Search(FormatDateTime("ddddd", DateOf(995)));
    EXPECT_EQ(ShownKeys(), (Strings{Code(995), Code(996), Code(997), Code(998), Code(999), Code(1000)}));

    // A text that is no number on a number index: no range, no message.
    ChooseIndex("Número");
    Search("abc");
    EXPECT_EQ(f.ShownCount(), 1000);
    // An empty text lists every record from the first.
    ChooseIndex("Código");
    Search("C09");
    // Codes have four digits after the C, so the first one that begins with C09 is C0900.
    EXPECT_EQ(f.RowKeys[0], Code(900));
    Search("");
    EXPECT_EQ(f.ShownCount(), 1000);
    EXPECT_EQ(f.RowKeys[0], Code(1));
    EXPECT_TRUE(ui::testing::ShownMessages().empty());
  });
}

// The star asks for a word search, ",," requires both words and a single "," accepts either.
// Lower-case words are found in the upper-case names.
TEST_P(InfoFormKindTest, WordFilterScansEveryFieldWithProgressAndAKeyEndsIt) {
  Make();
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  auto count = [](const std::function<bool(int)>& Match) {
    int c = 0;
    for (int n = 1; n <= 1000; ++n) c += Match(n);
    return c;
  };
  // Over a server: the round trips of the filter's questions.
  int responses = 0;
  // Only the remote set-up fills files, so a null pointer here means a local run, and the counting
  // of round trips is skipped.
  TRemoteDataSession* remote = files ? RemoteSessionOf(files->k7SessionComponent->Handle()) : nullptr;
  if (remote != nullptr) {
    files->k7SessionComponent->OnRemoteTrace = [&](TTarvelSession*, const TDataTraceRecord& Trace) {
      if (Trace.EventType == teRequest && Trace.RemoteRequestID == REQUEST_CALLBACKRESPONSE) ++responses;
    };
    remote->SetTracing(true);
  }
  Run([&](TQuenzInfoForm& f) {
    Search("*juan");
    EXPECT_TRUE(f.ProgressShown);
    EXPECT_FALSE(Find<QFrame>(f, "PanelProgress")->isVisible());
    EXPECT_EQ(f.ShownCount(), count([](int n) { return Name(n).find("JUAN") != std::string::npos; }));
    // Each record is judged once for the whole search, however many reads
    // the list makes, and those the list shows once more as it reads them
    // (about 50); over a server the 1,000 go in batches of 256 (4 round
    // trips). Judged again at each read, they took tens of thousands.
    EXPECT_GE(f.WordFilterCalls, 1000);
    EXPECT_LT(f.WordFilterCalls, 1100);
    if (remote != nullptr) {
      EXPECT_LT(responses, 100);
    }
    for (const std::string& name : ShownColumn(1)) EXPECT_NE(name.find("JUAN"), std::string::npos);
    Search("*juan,,perez");
    EXPECT_EQ(f.ShownCount(), count([](int n) {
                return Name(n).find("JUAN") != std::string::npos && Name(n).find("PEREZ") != std::string::npos;
              }));
    Search("*juan,perez");
    EXPECT_EQ(f.ShownCount(), count([](int n) {
                return Name(n).find("JUAN") != std::string::npos || Name(n).find("PEREZ") != std::string::npos;
              }));
    // No record has it: nothing shown.
    Search("*zzqq");
    EXPECT_EQ(f.ShownCount(), 0);
    // A key pressed while the filter scans ends it: the records after it
    // are no longer filtered.
    // (the click in the search box runs its search once the click is through)
    Find<QComboBox>(f, "TextSearch")->setFocus();
    Find<QComboBox>(f, "TextSearch")->setEditText("*zzqq");
    QTest::mouseClick(Find<QComboBox>(f, "TextSearch")->lineEdit(), Qt::LeftButton);
    // The key is put in the queue before events are processed, so it is already waiting when the
    // click's search starts to scan. Qt takes ownership of a posted event, which is why it is
    // created with new.
    QCoreApplication::postEvent(f.ListItems, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    ui::testing::ProcessEvents();
    // The same text found nothing when its scan ran to the end, so a count above 900 can only come
    // from records let through after the key stopped the filter.
    EXPECT_GT(f.ShownCount(), 900);
    EXPECT_FALSE(f.ListItems->isEnabled() && f.ListItems->item(0)->text() == "$");
  });
  // The trace handler holds a reference to the local counter, so tracing stops before the counter
  // goes out of scope.
  if (remote != nullptr) remote->SetTracing(false);
}

TEST_P(InfoFormKindTest, SqlSearchListsTheResultCutAtAThousandRows) {
  // With this file in the data folder, a star search becomes an SQL statement and no longer a
  // record filter. Its lines name the fields that are joined for the comparison, and the first one
  // also gives the order of the result.
  WriteText(DataFolder() + "Sclientes.SQL", {"FC_DESCRIPCION", "FC_CODIGO"});
  // Brings the table to 1,100 clients, so that a search matching all of them goes beyond the limit
  // of 1,000 rows.
  AddClients(1001, 1100);
  clients.First();
  Make();
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  Run([&](TQuenzInfoForm& f) {
    Search("*ana,,lopez");
    EXPECT_EQ(f.LastSqlStatement,
              "Select *  from Sclientes Where  (upper(FC_DESCRIPCION+FC_CODIGO) LIKE '%ANA%' ) AND  "
              "(upper(FC_DESCRIPCION+FC_CODIGO) LIKE '%LOPEZ%' ) Order By FC_DESCRIPCION");
    EXPECT_EQ(f.ResultMode, 1);
    EXPECT_FALSE(Find<QScrollBar>(f, "ScrollV")->isVisible());
    int expected = 0;
    for (int n = 1; n <= 1100; ++n)
      expected += Name(n).find("ANA") != std::string::npos && Name(n).find("LOPEZ") != std::string::npos;
    EXPECT_EQ(f.ShownCount(), expected);
    // The result is in the first line's order.
    const Strings names = ShownColumn(1);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Result mode: Up on the first row stays; End goes to the last row.
    f.ListItems->setFocus();
    f.ListItems->setCurrentRow(0);
    Key(Qt::Key_Up);
    // A result list does not wrap as the table's list does: all its rows are loaded, so the top
    // row really is the first one.
    EXPECT_EQ(f.ListItems->currentRow(), 0);
    Key(Qt::Key_End);
    EXPECT_EQ(f.ListItems->currentRow(), expected - 1);
    Picture("InfoClientesSql");

    Search("*o'neil");
    // The apostrophe is doubled inside the SQL text, as a literal requires; a single one would end
    // the literal after the O.
    EXPECT_NE(f.LastSqlStatement.find("'%O''NEIL%'"), std::string::npos);
    // Stops the test on an empty result, for which the loop below would pass without comparing
    // anything.
    ASSERT_GT(f.ShownCount(), 0);
    for (const std::string& name : ShownColumn(1)) EXPECT_EQ(name.rfind("O'NEIL", 0), 0u) << name;

    Search("*c");  // every one of the 1,100 codes holds a C
    EXPECT_EQ(f.ShownCount(), 1000);
    EXPECT_EQ(f.ListItems->count(), 1000);
    EXPECT_TRUE(ui::testing::ShownMessages().empty());
  });
}

TEST_F(InfoFormTest, ABadSqlFieldLineWarnsAndKeepsTheRows) {
  WriteText(DataFolder() + "Sclientes.SQL", {"FC_DESCRIPCION", "FC_NOEXISTE"});
  Make();
  ASSERT_TRUE(form->InitForm(form.get()));
  form->ReloadFromFirst(true);
  Run([&](TQuenzInfoForm& f) {
    // Taken before the search, to show that a statement that fails leaves the rows on screen as
    // they were.
    const Strings before = ShownKeys();
    ui::testing::AnswerNextModal(ui::mrOk);
    Search("*ana");
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "No es posible ejecutar la búsqueda");
    EXPECT_EQ(ShownKeys(), before);
    EXPECT_FALSE(Find<QFrame>(f, "PanelProgress")->isVisible());
  });
}

// ---- failures ----

// A window whose extra column fails on client 3 and whose detail action fails.
class FailingInfoForm : public TQuenzInfoForm {
 public:
  using TQuenzInfoForm::TQuenzInfoForm;
  int ExtraColumnCount() override { return 1; }
  std::string ExtraColumnText(data::TDataSet* DataSet, int) override {
    // Fails for one record in the middle of the first page, so there are good rows both before and
    // after it.
    if (DataSet->FieldByName("FC_NUMERO")->AsInteger() == 3) throw std::runtime_error("extra column");
    return "x";
  }
  void ItemsButtonClick(QObject*) override { throw std::runtime_error("detalle"); }
};

TEST_F(InfoFormTest, FillFailuresAreDroppedWhereTheyAriseAndActionFailuresReachTheProgramHandler) {
  std::vector<std::string> handled;
  // Replaces the program-wide handler by one that records the text of each exception. It refers to
  // the local list, so the test removes it again on its last line.
  shell::SetProgramExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      handled.push_back(x.what());
    }
  });
  // Make creates only the base window, so the derived one is set up by hand here with the same
  // table and layout.
  form.reset(ui::TForm::Create<FailingInfoForm>(nullptr));
  form->Table = &clients;
  module = std::make_unique<TLoadModule>();
  LoadLayout(*module, form.get());
  form->LayoutControls = &module->Controls();
  form->ToolMenu->addAction("Estadísticas");
  ASSERT_TRUE(form->InitForm(form.get()));
  // Extra columns sit after the first two.
  EXPECT_EQ(form->ColumnField[2], -0x100);
  form->ReloadFromFirst(true);
  EXPECT_EQ(form->RowKeys[0], Code(1));
  // This is client 2, the last row before the one that fails, and its extra cell was filled as
  // usual.
  EXPECT_EQ(form->RowTexts[1][2], "x");
  Run([&](TQuenzInfoForm& f) {
    f.ToolMenu->actions().at(0)->trigger();
    // Paging past the failing record still works.
    f.ListItems->setFocus();
    Key(Qt::Key_PageDown);
    EXPECT_EQ(f.RowKeys[0], Code(f.VisibleRows + 1));
  });
  // Comparing the whole list also proves the other half: the failure of the extra column never
  // reached this handler.
  EXPECT_EQ(handled, (Strings{"detalle"}));
  shell::SetProgramExceptionHandler(nullptr);
}

// Uses the window as other parts of the program do, made by its registered name and reached only
// through the picker interface. No layout is given, so columns are available without one.
TEST_F(InfoFormTest, TheRegistryMakesThePickerByName) {
  std::unique_ptr<ui::TForm, ui::TFormFree> made(shell::MakeWindow("TQuenzInfoForm", nullptr));
  // The interface is a second base beside the form, so a dynamic cast is needed to cross over to
  // it. The pointer owns nothing and is valid only as long as made holds the window.
  auto* picker = dynamic_cast<shell::IInfoPicker*>(made.get());
  ASSERT_NE(picker, nullptr);
  picker->SetTitle("INFORMACION DE CLIENTES");
  picker->SetTables(&clients, &clients);
  picker->SetReturnColumn(2);
  picker->InitForm();
  picker->ReloadFromFirst();
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto& f = static_cast<TQuenzInfoForm&>(w);
    f.ListItems->setFocus();
    f.ListItems->setCurrentRow(1);
    QTest::keyClick(f.ListItems, Qt::Key_Return);
    return ui::mrNone;
  });
  made->ShowModal();
  EXPECT_EQ(picker->SelectedKey(), Code(2));
  // Without a layout the value 2 comes back unchanged, whereas the run with the clients layout
  // answers 3.
  EXPECT_EQ(picker->ReturnedColumn(), 2);
  EXPECT_EQ(picker->SelectedText(), Code(2) + ", " + Name(2) + ", " + std::string(99, '0') + "2, ");
}

}  // namespace
}  // namespace tarvel::records
