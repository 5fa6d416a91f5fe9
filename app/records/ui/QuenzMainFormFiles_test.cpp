/*
 * Builds record editors from text layouts written to disk and checks the resulting window:
 * containers, controls, labels, tool bar, menus, messages and the cycle that includes a record.
 * The fixture opens the field configuration; Build then writes the layout, creates the form, hands
 * it its tables, field name and images, and runs BuildForm last, because that step reads what the
 * others set. Tests find the controls by their layout names and compare them with the numbers in
 * the lines. A test that expects a message queues its answer before the step that shows it. Checks
 * of visibility come after the form has been shown.
 */
#include "app/records/ui/QuenzMainFormFiles.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <fstream>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/ui/MenuBar.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/PathText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

using Lines = std::vector<std::string>;

// The editor as a descendant makes it: the clients table, its field
// configuration, a layout file and 13 tool-bar images; extra buttons are
// counted.
class TClientsEditor : public TQuenzMainFormFiles {
 public:
  using TQuenzMainFormFiles::TQuenzMainFormFiles;
  // Tags in the order of the clicks, so one comparison proves both which buttons ran the handler
  // and in what sequence.
  std::vector<int> DetailClicks;
  void DetailButtonClick(QObject* Sender) override { DetailClicks.push_back(ui::TagOf(Sender)); }
};

// The hue moves 29 degrees for each number, so images 0 to 12 get the hues 0 to 348 without
// wrapping and no two share a colour. The number is drawn on top, which lets a saved picture show
// which image a button took.
QIcon NumberedIcon(int n) {
  QPixmap pixmap(20, 20);
  pixmap.fill(QColor::fromHsv((n * 29) % 360, 160, 220));
  QPainter painter(&pixmap);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::number(n));
  return QIcon(pixmap);
}

// Holds the configuration table and the form that borrows it. SetUp leaves the form empty; each
// test makes it by calling Build with its own layout, and may call Build again to replace it.
class EditorBuildTest : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first because Base() is used for the path just below.
    DemoCompanyFixture::SetUp();
    ui::testing::EnsureApplication();
    // Some tests count the shown messages exactly, so whatever an earlier test left in the list
    // has to go.
    ui::testing::ClearShownMessages();
    // The parts are joined without adding a separator, so the folder setting has to bring its own.
    config.SetDatabaseName(Base() + shell::FolderSettings().DirectorioSistema);
    config.SetTableName("Sclientesconfig.DAT");
    config.Open();
  }
  void TearDown() override {
    // The form is empty when a test stops before Build has created it. It is destroyed before the
    // configuration table is closed, since it keeps a plain pointer to that table.
    if (form) {
      form->hide();
      form.reset();
    }
    // An answer that no dialog took would otherwise be given to the first dialog of a later test.
    ui::testing::ClearModalAnswers();
    // The opener set by the link test captures a local vector by reference. Dropping it here keeps
    // it from being called after that vector is gone.
    ui::testing::SetShellOpener({});
    config.Close();
    DemoCompanyFixture::TearDown();
  }

  // Writes the layout (Windows-1252, CR LF) and builds the editor over it.
  void Build(const Lines& Layout, int Images = 13) {
    // Text is converted line by line, so a line that does not fit Windows-1252 fails by itself.
    // "Código" shrinks from 7 bytes in UTF-8 to 6, as the accented letter takes one byte instead
    // of two. The ASSERT macros return from the function on failure, which is why Build returns
    // void.
    std::string text;
    for (const std::string& line : Layout) {
      std::string bytes;
      ASSERT_TRUE(os::Utf8ToCp1252(line, bytes));
      text += bytes + "\r\n";
    }
    const std::string path = Base() + shell::FolderSettings().DirectorioFormas + "SCUSER04TEST.SYS";
    {
      // Binary mode keeps the CR LF pairs as written; text mode on Windows would turn each LF into
      // another CR LF. The surrounding block closes the stream, and so flushes it, before the file
      // is read back.
      std::ofstream out(os::NativePathFromUtf8(path), std::ios::binary);
      out << text;
      ASSERT_TRUE(out.good()) << path;
    }
    // Reading the file back first separates a bad path or an unwritten file from a failure of the
    // build itself.
    ASSERT_TRUE(ReadTextLines(path).has_value()) << path;
    // The unique_ptr takes over the raw pointer that Create returns. On a second Build the new
    // form is created before the old one is deleted, so for a moment both exist over the same
    // configuration table.
    form.reset(ui::TForm::Create<TClientsEditor>(nullptr));
    // The form owns its main table, and a new one is opened for each Build. The configuration
    // table below is only lent: it stays a member of the fixture and must outlive the form.
    form->MainTable = std::make_unique<TTarvelTable>(nullptr);
    form->MainTable->SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
    form->MainTable->SetTableName("Sclientes.DAT");
    form->MainTable->Open();
    form->ConfigTable = &config;
    form->LayoutFileName = path;
    form->CodeField = "FC_CODIGO";
    // The default of 13 serves a tool bar of twelve lines, images 0 to 11, with image 12 left for
    // "Salir". Layouts with ten tool-bar lines pass 11 for the same reason.
    for (int i = 0; i < Images; ++i) form->NormalImages.push_back(NumberedIcon(i));
    // Runs last, once tables, file name, code field and images are in place. It can throw on an
    // unreadable line; the member already holds the form by then, so a test that catches the
    // exception can still look at it.
    form->BuildForm();
  }

  template <class T = QWidget>
  T* Control(const char* Name) {
    // Dereferences the form, so it can be used only after Build has created one.
    return ui::testing::Find<T>(*form, Name);
  }
  void Picture(const char* Name) {
    // Besides saving the picture this shows the window and lets pending events run. Tests rely on
    // that: Qt reports a child as visible only while its window is shown, so their isVisible
    // checks follow a call to Picture.
    form->Show();
    ui::testing::ProcessEvents();
    ui::testing::SaveWindowPicture(*form, Name);
  }
  // Measures in the form's own font, so expected positions follow the font of the machine. Needs a
  // built form.
  int TextWidth(const QString& Text) const { return QFontMetrics(form->font()).horizontalAdvance(Text); }

  // A control line: class, left, top, width, height, style, elements,
  // parent, name, field.
  static std::string ControlLine(const std::string& Class, int Left, int Top, int Width, int Height,
                                 const std::string& Parent, const std::string& Name, const std::string& Field,
                                 int Style = 0, int Elements = 0) {
    // The name is written twice, before the colon and as value 8, counting the class as value 0;
    // the parent is value 7. Style and elements come last as arguments, since few tests set them,
    // but are values 5 and 6 of the line. The first edit of the page control test becomes "Object
    // EditCodigo:TQuenzEdit,120,10,100,21,0,0,Hoja1,EditCodigo,FC_CODIGO,", with its closing
    // comma.
    return "Object " + Name + ":" + Class + "," + std::to_string(Left) + "," + std::to_string(Top) + "," +
           std::to_string(Width) + "," + std::to_string(Height) + "," + std::to_string(Style) + "," +
           std::to_string(Elements) + "," + Parent + "," + Name + "," + Field + ",";
  }
  static Lines Head() {
    // Ends with the controls section open, so the lines a test joins to it are read as controls.
    // The test then has to open "[PANEL]" and "[PALETA]" itself. The caption given here is also
    // the prefix of the build's error messages.
    return {"[FORMA]", "Object Form1:TForm,0,0,620,440,0,0,,Form1,None,", "[VENTANA]", "6Caption=Clientes",
            "[CONTROLES]"};
  }
  static Lines Join(Lines A, const Lines& B) {
    // The first list is taken by value, so it can grow and be returned without changing the
    // caller's.
    A.insert(A.end(), B.begin(), B.end());
    return A;
  }

  // Declared before the form, so that members destroyed in reverse order also release the form
  // first.
  TTarvelTable config{nullptr};
  std::unique_ptr<TClientsEditor> form;
};

TEST(MainFormFilesSmokeTest, EmptyWindowOpensWithItsResource) {
  // A plain test without the fixture, so it has to make sure of the application object itself
  // before any widget is created.
  ui::testing::EnsureApplication();
  std::unique_ptr<TQuenzMainFormFiles> form(ui::TForm::Create<TQuenzMainFormFiles>(nullptr));
  EXPECT_EQ(form->Caption(), "Archivo de ...");
  EXPECT_EQ(form->width(), 632);
  EXPECT_EQ(form->TimerLoad->Interval(), TQuenzMainFormFiles::kInactivityInterval);
  EXPECT_FALSE(form->TimerLoad->Enabled());
  // Images 0 to 8 map to themselves before any layout is read; entry 9 is still 0.
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(form->ImageMap[i], i);
  EXPECT_EQ(form->ImageMap[9], 0);
  ASSERT_NE(form->KeyHistory, nullptr);
  EXPECT_FALSE(form->MenuDetalles->Enabled());
  EXPECT_EQ(form->MenuArchivos->Caption(), "&Archivo");
  form->Show();
  ui::testing::ProcessEvents();
  // The first panel takes what the window leaves over 180 pixels: 632 - 180 = 452 at the opening
  // width. It is compared with the current width, so the check also holds if showing the window
  // resizes it.
  EXPECT_EQ(Find<ui::TStatusBar>(*form, "fcStatusBar1")->PanelWidth(0), form->width() - 180);
  EXPECT_EQ(Find<ui::TStatusBar>(*form, "fcStatusBar1")->PanelWidth(2), 100);
  ui::testing::SaveWindowPicture(*form, "QuenzMainFormFiles_empty");
  form->Hide();
}

// Sheets named by "D" lines take the controls whose value 7 names them; a
// name that names nothing puts the control on the page control.
TEST_F(EditorBuildTest, PageControlSheetsTakeTheirControls) {
  // Sheets are found by the name in their "D" line, not by the one in the Object line: "Object H1"
  // becomes "Hoja1", and that is what the first edit gives as its parent. "NoExiste" matches no
  // sheet and tests the fallback.
  Build(Join(Head(), {"Object Pag:TPageControl", "DName=Paginas", "Object H1:TTabSheet", "DName=Hoja1",
                      "DCaption=General", "Object H2:TTabSheet", "DName=Hoja2", "DCaption=Otros",
                      ControlLine("TQuenzEdit", 120, 10, 100, 21, "Hoja1", "EditCodigo", "FC_CODIGO"),
                      "9Caption=Código :",
                      ControlLine("TQuenzEdit", 120, 40, 200, 21, "Hoja2", "EditDescripcion", "FC_DESCRIPCION"),
                      "9Caption=Nombre :",
                      ControlLine("TQuenzNumberEdit", 320, 70, 100, 21, "NoExiste", "EditLimite",
                                  "FC_LIMITECREDITO"),
                      "9Caption=Límite :", "[PANEL]", "[PALETA]"}));
  EXPECT_EQ(form->Caption(), "Clientes");
  auto* pages = Control<ui::TPageControl>("Paginas");
  // The outermost container is kept as the top container, the place where a control with an
  // unknown parent ends up.
  EXPECT_EQ(form->TopContainer, pages);
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->tabText(0), "General");
  EXPECT_EQ(pages->tabText(1), "Otros");
  EXPECT_EQ(Control("EditCodigo")->parentWidget(), Control("Hoja1"));
  EXPECT_EQ(Control("EditDescripcion")->parentWidget(), Control("Hoja2"));
  EXPECT_EQ(Control("EditLimite")->parentWidget(), pages);
  // The coordinates of the line are kept as they are, now relative to the page control instead of
  // a sheet.
  EXPECT_EQ(Control("EditLimite")->pos(), QPoint(320, 70));
  // Three containers and three controls, in creation order.
  ASSERT_EQ(form->ControlList.size(), 6u);
  // Containers get records too, so the controls start at index 3: page control 0, sheets 1 and 2,
  // then the edits 3 and 4 and the number edit 5.
  EXPECT_EQ(form->ControlList[0]->Kind, ckContainer);
  EXPECT_EQ(form->ControlList[2]->Kind, ckContainer);
  EXPECT_EQ(form->ControlList[3]->Kind, ckTextEdit);
  EXPECT_EQ(form->ControlList[3]->LabelText, "Código :");
  EXPECT_EQ(form->ControlList[5]->Kind, ckNumberEdit);
  EXPECT_EQ(form->FindNewControl("FC_DESCRIPCION"), form->ControlList[4]);
  // A field that no control line names gives a null record, which callers have to expect.
  EXPECT_EQ(form->FindNewControl("FC_RIF"), nullptr);
  // Built controls wait disabled for the record cycle.
  EXPECT_FALSE(Control("EditCodigo")->isEnabled());
  Picture("QuenzMainFormFiles_pages1");
  EXPECT_TRUE(Control("EditCodigo")->isVisible());
  EXPECT_FALSE(Control("EditDescripcion")->isVisible());
  EXPECT_TRUE(Control("EditLimite")->isVisible());  // above the pages
  // Only the current sheet's controls are visible, so changing the page must swap which of the two
  // edits shows.
  pages->setCurrentIndex(1);
  ui::testing::ProcessEvents();
  EXPECT_TRUE(Control("EditDescripcion")->isVisible());
  EXPECT_FALSE(Control("EditCodigo")->isVisible());
  ui::testing::SaveWindowPicture(*form, "QuenzMainFormFiles_pages2");
}

// Whether W's rectangle lies inside each of its ancestors up to its window:
// the user sees the whole of it.
bool WhollyInView(QWidget* w) {
  // The widget's rectangle is mapped into each ancestor in turn, because any of them may clip it.
  // A field at top 880 with height 21 ends at 901 and fails in a page area 700 high. Only
  // rectangles count: hidden widgets or siblings lying on top are not considered.
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (!QRect(QPoint(0, 0), p->size()).contains(QRect(w->mapTo(p, QPoint(0, 0)), w->size()))) return false;
    if (p->isWindow()) return true;
  }
  // Reached only when no ancestor is a window, for instance when the widget has no parent at all.
  return false;
}

// A form taller than the screen is made to fit it, and its page scrolls:
// a field below the window's bottom edge comes into view when it takes the
// focus, and the first field again when it does.
TEST_F(EditorBuildTest, AFormTallerThanTheScreenScrollsItsPageToTheFocusedField) {
  // Head() is not used because it gives a height of 440; here both the form line and the window
  // section ask for 1000. The tag of 1 makes the two fields editable, so that "Incluir" can enable
  // them.
  Build({"[FORMA]", "Object Form1:TForm,0,0,620,1000,0,0,,Form1,None,", "[VENTANA]", "6Caption=Clientes",
         "1Width=620", "1Height=1000", "[CONTROLES]", "Object Pag:TPageControl", "DName=Paginas",
         "Object H1:TTabSheet", "DName=Hoja1", "DCaption=General",
         ControlLine("TQuenzEdit", 150, 10, 100, 21, "Hoja1", "EditCodigo", "FC_CODIGO"), "9Caption=Código :",
         "PTag=1", "1HelpContext=0",
         ControlLine("TQuenzEdit", 150, 880, 250, 21, "Hoja1", "EditDescripcion", "FC_DESCRIPCION"),
         "9Caption=Nombre :", "PTag=1", "1HelpContext=1", "[PANEL]", "[PALETA]", "0=1 0Anterior", "1=1 0Siguiente",
         "2=1 0Cancelar", "3=1 0Imprimir", "4=1 0Búsqueda", "5=1 0Incluir", "6=1 0Modificar", "7=1 0Eliminar",
         "8=1 0Grabar", "9=1 1Estado de cuenta"},
        11);
  form->Show();
  form->activateWindow();
  // Qt gives a widget the focus only within the active window, so the test waits for activation
  // before it touches focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The frame is measured, title bar and borders included, against the screen area left free by
  // bars and docks.
  EXPECT_TRUE(screen.contains(form->frameGeometry())) << form->height() << " high on " << screen.height();
  // Built controls are disabled, and a disabled widget cannot take the focus, so an include is
  // started first.
  QTest::mouseClick(form->ToolButtonByTag(5), Qt::LeftButton);
  ASSERT_EQ(form->EditState, 1);
  auto* code = Control<QLineEdit>("EditCodigo");
  auto* name = Control<QLineEdit>("EditDescripcion");
  ASSERT_TRUE(name->isEnabled());
  // The starting condition: the field has to be out of view now, or finding it in view later would
  // say nothing about scrolling.
  EXPECT_FALSE(WhollyInView(name));
  name->setFocus(Qt::OtherFocusReason);
  // Lets the events caused by the focus change run before positions are read.
  ui::testing::ProcessEvents();
  ASSERT_TRUE(name->hasFocus());
  EXPECT_TRUE(WhollyInView(name));
  ASSERT_NE(form->AttachedLabel(name), nullptr);
  EXPECT_TRUE(WhollyInView(form->AttachedLabel(name))) << "the field's label comes with it";
  ui::testing::SaveWindowPicture(*form, "QuenzMainFormFiles_scrolledPage");
  code->setFocus(Qt::OtherFocusReason);
  ui::testing::ProcessEvents();
  EXPECT_TRUE(WhollyInView(code));
}

// "A" and "B" set offsets that later "C" lines of other edits use too.
TEST_F(EditorBuildTest, LabelOffsetsCarryToLaterEdits) {
  // Only the first edit has "A" and "B" lines; the second and third have just "C", and the fourth
  // none of the three. The "#" line stands after the first edit, which decides which edits get a
  // shadow.
  Build(Join(Head(), {ControlLine("TQuenzEdit", 150, 10, 100, 21, "", "EditCodigo", "FC_CODIGO"), "ALeft=-90",
                      "BTop=4", "CVisible=1", "9Caption=Código", "#Sombra=1",
                      ControlLine("TQuenzEdit", 150, 40, 200, 21, "", "EditDescripcion", "FC_DESCRIPCION"),
                      "CVisible=1", "9Caption=Nombre del cliente",
                      ControlLine("TQuenzDateEdit", 150, 70, 90, 21, "", "EditFecha", "FC_FECHAINGRESO"),
                      "CVisible=0", "9Caption=Fecha",
                      ControlLine("TQuenzNumberEdit", 150, 100, 90, 21, "", "EditDias", "FC_DIASCREDITO"),
                      "9Caption=Días", "[PANEL]", "[PALETA]"}));
  struct Expected {
    const char* Control;
    const char* Text;
    // Where the label's bottom edge must lie: the control's top plus the vertical offset. With top
    // 10 and "BTop=4" it is 14, whatever the height of the label's font.
    int Left, TopPlusLabelHeight;
    bool Visible;
  };
  // The left offset of a label without a "C" line depends on the width of the word "Etiqueta", so
  // it is computed from the font. If the word measures 50 pixels, the offset is -51 and the label
  // starts at 150 - 51 = 99.
  const int standardX = -(TextWidth("Etiqueta") + 1);
  // "CVisible=0" still makes the label, with its text and the carried offsets; it is only hidden.
  // The last row shows that the carried offsets do not reach an edit without a "C" line.
  const Expected cases[] = {
      {"EditCodigo", "Código", 150 - 90, 10 + 4, true},
      {"EditDescripcion", "Nombre del cliente", 150 - 90, 40 + 4, true},  // carried
      {"EditFecha", "Fecha", 150 - 90, 70 + 4, false},
      {"EditDias", "Días", 150 + standardX, 100 + 15, true},  // no "C": the label keeps its own offsets
  };
  Picture("QuenzMainFormFiles_labels");
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.Control);
    QLabel* label = form->AttachedLabel(Control(c.Control));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(c.Text));
    EXPECT_EQ(label->x(), c.Left);
    EXPECT_EQ(label->y() + label->height(), c.TopPlusLabelHeight);
    // The label is as wide as its caption in its own font plus 5 pixels.
    EXPECT_EQ(label->width(), QFontMetrics(label->font()).horizontalAdvance(QString::fromUtf8(c.Text)) + 5);
    EXPECT_EQ(label->isVisible(), c.Visible);
  }
  // Shadows start with the "#" line: none for the first edit, one for the later ones.
  EXPECT_EQ(form->findChild<QWidget*>("EditCodigoA"), nullptr);
  // The shadow is named after its control with an "A" added. It keeps the size and lies 3 pixels
  // right and down: 150 + 3 and 40 + 3.
  auto* shadow = Control<ui::TShape>("EditDescripcionA");
  EXPECT_EQ(shadow->geometry(), QRect(153, 43, 200, 21));
}

// A "Q" line gives the record its title; every record's hidden memo is as
// wide as its control and belongs to the window.
TEST_F(EditorBuildTest, TitleLinesNameTheRecordsAndEachMemoIsAsWideAsItsControl) {
  Build(Join(Head(), {ControlLine("TQuenzEdit", 120, 10, 100, 21, "", "EditCodigo", "FC_CODIGO"), "QTitulo=Código",
                      "9Caption=Código :",
                      ControlLine("TQuenzEdit", 120, 40, 260, 21, "", "EditDescripcion", "FC_DESCRIPCION"),
                      "9Caption=Nombre :", "[PANEL]", "[PALETA]"}));
  struct Expected {
    const char* Field;
    const char* Title;
    int Width;
  };
  // Unlike label offsets, a title does not carry over: the second record has no "Q" line and stays
  // empty. The two widths differ so that a memo made with the wrong control's width would be
  // noticed.
  const Expected cases[] = {{"FC_CODIGO", "Código", 100}, {"FC_DESCRIPCION", "", 260}};
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.Field);
    const TNewControl* r = form->FindNewControl(c.Field);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Title, c.Title);
    ASSERT_TRUE(r->ShownLines);
    EXPECT_EQ(r->ShownLines->width(), c.Width);
    EXPECT_EQ(r->ShownLines->parent(), form.get());
  }
}

// A choice list or look-up gets a label only from its own "C" line; its
// "9" line then names it and leaves the record's label text alone.
TEST_F(EditorBuildTest, ChoiceListLabelComesOnlyFromItsCLine) {
  // Two edits with style 1 and elements 2 become choice lists; one has a "C" line, the other none.
  // The item lines follow "HItems" and end with a lone ")". The zone keeps style 0, yet becomes a
  // look-up through the field configuration.
  Build(Join(Head(), {ControlLine("TQuenzEdit", 400, 10, 100, 21, "", "EditCodigo", "FC_CODIGO"),
                      ControlLine("TQuenzEdit", 150, 10, 120, 21, "", "EditTipo", "FC_TIPOCLIENTE", 1, 2),
                      "9Caption=Tipo sin etiqueta", "HItems=2", "Contado", "Crédito", ")",
                      ControlLine("TQuenzEdit", 150, 40, 120, 21, "", "EditTipo2", "FC_DIASCREDITO", 1, 2),
                      "ALeft=-100", "BTop=12", "CVisible=1", "9Caption=Tipo con etiqueta", "HItems=2", "Uno",
                      "Dos", ")", "MItemIndex=1",
                      ControlLine("TQuenzEdit", 150, 70, 150, 21, "", "EditZona", "FC_ZONA"), "CVisible=1",
                      "9Caption=Zona", "[PANEL]", "[PALETA]"}));
  Picture("QuenzMainFormFiles_choices");
  QStringList texts;
  // Collects only what the user can see, so a label that exists but is hidden would not count.
  for (QLabel* l : form->findChildren<QLabel*>())
    if (l->isVisible()) texts << l->text();
  EXPECT_FALSE(texts.contains("Tipo sin etiqueta"));
  EXPECT_TRUE(texts.contains("Tipo con etiqueta"));
  EXPECT_TRUE(texts.contains("Zona"));
  EXPECT_EQ(form->FindNewControl("FC_TIPOCLIENTE")->LabelText, "");
  EXPECT_EQ(form->FindNewControl("FC_DIASCREDITO")->LabelText, "");

  QLabel* label = nullptr;
  // The label is searched by its text, and found again in the loop below the text checks because
  // its position is wanted this time.
  for (QLabel* l : form->findChildren<QLabel*>())
    if (l->text() == "Tipo con etiqueta") label = l;
  ASSERT_NE(label, nullptr);
  // The same rule as for plain edits: the bottom edge is at top plus offset, 40 + 12 = 52, so the
  // label starts one font height above that.
  EXPECT_EQ(label->pos(), QPoint(150 - 100, 40 + 12 - QFontMetrics(form->font()).height()));

  auto* choice = Control<ui::TwwDBComboBox>("EditTipo");
  EXPECT_EQ(choice->Items(), QStringList({"Contado", "Crédito"}));
  // Without an index line the first item is chosen. The second list has "MItemIndex=1", and its
  // record keeps that index as the text "1", not the item's caption.
  EXPECT_EQ(choice->ItemIndex(), 0);
  EXPECT_EQ(form->FindNewControl("FC_DIASCREDITO")->DefaultText, "1");
  // The zone has a look-up in the clients' field configuration.
  TNewControl* zone = form->FindNewControl("FC_ZONA");
  EXPECT_EQ(zone->Kind, ckLookup);
  auto* combo = Control<ui::TwwDBLookupCombo>("EditZona");
  ASSERT_NE(combo->LookupTable(), nullptr);
  EXPECT_EQ(combo->LookupField(), "FZ_CODIGO");
  EXPECT_EQ(combo->Selected(), QStringList({"FZ_DESCRIPCION\t100\t\tF"}));
}

// Twelve tool-bar lines over thirteen images: numbers 0 to 11 from the
// first line, "Salir" on image 12; the standard buttons, a divider, the
// extra buttons, a divider, "Salir"; number 9 starts disabled.
TEST_F(EditorBuildTest, ToolBarNumbersButtonsAndBuildsTheMenus) {
  // The lines differ where it matters: number 11 has a "0" right after the equals sign and becomes
  // the hidden button, while 10 stays visible. The character just before each caption is not part
  // of the caption.
  Build(Join(Head(), {ControlLine("TQuenzEdit", 150, 10, 100, 21, "", "EditCodigo", "FC_CODIGO"), "[PANEL]",
                      "[PALETA]", "0=1 0Anterior", "1=1 0Navegar", "2=1 0Deshacer", "3=1 0Imprimir",
                      "4=1 0Buscar", "5=1 0Incluir", "6=1 0Editar", "7=1 0Eliminar", "8=1 0Grabar",
                      "9=1 1Estado de cuenta", "10=1 0Movimientos", "11=0 1Oculto"}));
  Picture("QuenzMainFormFiles_toolbar");
  const std::vector<TToolButton*> buttons = form->ToolButtons();
  // Nine standard buttons, a divider, three extra ones, a divider and "Salir" make 15. The hidden
  // button is counted too, which keeps the later indexes fixed.
  ASSERT_EQ(buttons.size(), 15u);
  for (int n = 0; n <= 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(buttons[n]->Divider());
    EXPECT_EQ(ui::TagOf(buttons[n]), n);
    EXPECT_EQ(buttons[n]->ImageIndex(), n);
    // Names count down while numbers count up: number 0 is "Button110" and number 8 is "Button30".
    // Number 9 follows the same countdown, 11 - 9 = 2, but ends in 1: "Button21".
    EXPECT_EQ(buttons[n]->objectName(), "Button" + QString::number(11 - n) + "0");
  }
  EXPECT_TRUE(buttons[9]->Divider());
  EXPECT_EQ(ui::TagOf(buttons[10]), 9);
  EXPECT_EQ(buttons[10]->objectName(), "Button21");
  EXPECT_EQ(buttons[10]->text(), "Estado de cuenta");
  EXPECT_EQ(buttons[10]->toolTip(), "Estado de cuenta");
  EXPECT_EQ(ui::TagOf(buttons[11]), 10);
  EXPECT_EQ(ui::TagOf(buttons[12]), 11);
  EXPECT_FALSE(form->ToolButtonVisible(buttons[12]));
  EXPECT_TRUE(form->ToolButtonVisible(buttons[11]));  // visibility character "0"
  EXPECT_TRUE(buttons[13]->Divider());
  EXPECT_EQ(buttons[14]->objectName(), "B_Salida920");
  EXPECT_EQ(buttons[14]->ImageIndex(), 12);
  EXPECT_EQ(buttons[14]->text(), "Salir");
  EXPECT_TRUE(buttons[14]->isEnabled());
  EXPECT_FALSE(buttons[10]->isEnabled());  // number 9
  // The mask has one character for each standard button, from number 0 on: the ones at places 4 to
  // 7 leave search, include, edit and delete enabled, and the other five start disabled.
  for (int n : {0, 1, 2, 3, 8}) EXPECT_FALSE(buttons[n]->isEnabled()) << n;  // mask "000011110"
  EXPECT_TRUE(form->SaveAllowed);
  EXPECT_EQ(form->ToolButtonsWidth, 12 * 27);

  // "&Archivo": the standard buttons with accelerators, a separator, "Salir".
  shell::TMenuItem* archivo = form->MenuArchivos;
  std::vector<std::string> captions;
  for (int i = 0; i < archivo->Count(); ++i) captions.push_back(archivo->Items(i).Caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"&Anterior", "&Navegar", "&Deshacer", "&Imprimir", "&Buscar",
                                                "In&cluir", "&Editar", "E&liminar", "&Grabar", "-", "&Salir"}));
  EXPECT_EQ(archivo->Items(5).Tag(), 5);
  EXPECT_EQ(archivo->Items(0).Enabled(), buttons[0]->isEnabled());
  // "&Detalle": the visible extra buttons, named after them.
  shell::TMenuItem* detalle = form->MenuDetalles;
  // Of the three extra buttons the hidden one gets no item, so the menu indexes part from the tool
  // bar's: item 1 belongs to number 10.
  ASSERT_EQ(detalle->Count(), 2);
  EXPECT_EQ(detalle->Items(0).Name(), "CButton21");
  EXPECT_EQ(detalle->Items(0).Caption(), "&Estado de cuenta");
  EXPECT_EQ(detalle->Items(1).Caption(), "&Movimientos");
  EXPECT_TRUE(detalle->Visible());

  // Extra buttons and their items run DetailButtonClick.
  buttons[11]->setEnabled(true);
  QTest::mouseClick(buttons[11], Qt::LeftButton);
  detalle->Items(0).Click();
  EXPECT_EQ(form->DetailClicks, (std::vector<int>{10, 9}));
}


// A text edit whose text holds a web or mail address turns its label into
// a link that the desktop's opener opens; a plain word leaves it plain.
TEST_F(EditorBuildTest, HyperlinkLabelsOpenThroughTheDesktop) {
  Build(Join(Head(), {ControlLine("TQuenzEdit", 150, 40, 100, 21, "", "EditCodigo", "FC_CODIGO"),
                      ControlLine("TQuenzEdit", 150, 10, 200, 21, "", "EditDireccion", "FC_DIRECCION"),
                      "9Caption=Dirección", "[PANEL]", "[PALETA]"}));
  std::vector<QString> opened;
  // Takes the place of the desktop's opener, so nothing is really opened and each target can be
  // compared. The vector is captured by reference and has to live as long as clicks are made.
  ui::testing::SetShellOpener([&](const QString& target) {
    opened.push_back(target);
    return true;
  });
  Picture("QuenzMainFormFiles_link_plain");
  auto* edit = Control<QLineEdit>("EditDireccion");
  QLabel* label = form->AttachedLabel(edit);
  ASSERT_NE(label, nullptr);
  struct Case {
    const char* Text;
    const char* Opens;  // nullptr: not a link
    int Tag;
  };
  // Links come before plain words on purpose of coverage: all cases share one label, so the last
  // two also prove that underline, colour and pointer go back to normal. An "@" alone is not
  // enough, as "sin@punto" has no dot.
  const Case cases[] = {
      {"WWW.Ejemplo.com", "http://www.ejemplo.com", 0},
      {"a@b.com", "mailto:a@b.com", 1},
      {"visite www.Tienda.VE", "http://visite www.tienda.ve", 0},
      {"Hola", nullptr, 0},
      {"sin@punto", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // Emptied for each case, so that the count of one belongs to this click alone.
    opened.clear();
    edit->setText(QString::fromUtf8(c.Text));
    QTest::mouseClick(label, Qt::LeftButton);
    if (c.Opens) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], c.Opens);
      EXPECT_TRUE(label->font().underline());
      EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
      EXPECT_EQ(ui::TagOf(label), c.Tag);
      EXPECT_EQ(label->toolTip(), QString::fromUtf8(c.Text));
      EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    } else {
      EXPECT_TRUE(opened.empty());
      EXPECT_FALSE(label->font().underline());
      EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
      EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
    }
  }
  // The last case left a plain word in the edit, so an address is put back before the picture is
  // taken.
  edit->setText("WWW.Ejemplo.com");
  ui::testing::SaveWindowPicture(*form, "QuenzMainFormFiles_link");
}

// The clients' code is required: a layout without it warns, naming the
// field, and hides the window.
TEST_F(EditorBuildTest, MissingRequiredFieldIsNamed) {
  // Queued before Build because the warning appears while the form is being built, and the dialog
  // would otherwise find no answer.
  ui::testing::AnswerNextModal(ui::mrOk);
  Build(Join(Head(), {ControlLine("TQuenzEdit", 150, 10, 200, 21, "", "EditDescripcion", "FC_DESCRIPCION"),
                      "[PANEL]", "[PALETA]"}));
  // Confirms that the demo table really marks the code as required; without that the warning below
  // would have no cause.
  ASSERT_TRUE(form->MainTable->FieldByName("FC_CODIGO")->Required());
  const auto& shown = ui::testing::ShownMessages();
  // Exactly one message: the fields that are absent but not required must not be reported.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text.toStdString(),
            "El campo " + form->MainTable->FieldByName("FC_CODIGO")->DisplayLabel() +
                " debe ser incluido en la forma. Este campo es obligatorio, seleccione la configuración de los "
                "usuarios para modificar la forma.");
  EXPECT_EQ(shown[0].Kind, ui::TMsgDlgType::mtWarning);
  EXPECT_TRUE(form->isHidden());
}

// An unregistered class shows standard message 10; the line makes nothing,
// its property lines touch no other control, and reading goes on.
TEST_F(EditorBuildTest, UnknownClassIsReportedAndSkipped) {
  ui::testing::AnswerNextModal(ui::mrOk);
  // The unknown class stands between two good edits. If its property lines were applied to the
  // last control made, "EditCodigo" would end up with tag 7 and the label text "Raro". It also
  // shares FC_RIF with the edit after it, to show that it leaves no record for that field.
  Build(Join(Head(), {ControlLine("TQuenzEdit", 150, 10, 100, 21, "", "EditCodigo", "FC_CODIGO"),
                      ControlLine("TBotonRaro", 150, 40, 100, 21, "", "Raro", "FC_RIF"), "PTag=7",
                      "9Caption=Raro",
                      ControlLine("TQuenzEdit", 150, 70, 100, 21, "", "EditRif", "FC_RIF"), "[PANEL]",
                      "[PALETA]"}));
  const auto& shown = ui::testing::ShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "Clase no registrada.");
  EXPECT_EQ(form->findChild<QWidget*>("Raro"), nullptr);
  EXPECT_EQ(ui::TagOf(Control("EditCodigo")), 0);
  EXPECT_EQ(form->FindNewControl("FC_CODIGO")->LabelText, "");
  ASSERT_EQ(form->ControlList.size(), 2u);
  EXPECT_EQ(form->ControlList[1]->FieldName, "FC_RIF");
}

// Each kind makes its control with the editor's settings.
TEST_F(EditorBuildTest, KindsMakeTheirControls) {
  // All controls name the scroll box as parent except the check box, which lies in the group box
  // "Marco" declared just before it. The HelpContext values are not in the order of the lines, so
  // tab order cannot be mistaken for creation order.
  Build(Join(Head(), {"Object Caja:TScrollBox", "DName=Caja", "$HorzRange=900",
                      ControlLine("TQuenzEdit", 150, 10, 100, 21, "Caja", "EditCodigo", "FC_CODIGO"),
                      "6Text=C-001", "1HelpContext=1",
                      ControlLine("TQuenzNumberEdit", 150, 40, 100, 21, "Caja", "EditLimite", "FC_LIMITECREDITO"),
                      "E1TipoDato=1", "E2MinValor=1", "1HelpContext=0",
                      ControlLine("TQuenzRadioGroup", 300, 10, 100, 60, "Caja", "GrupoTipo", "FC_TIPOCLIENTE"),
                      "HItems=2", "Contado", "Crédito", ")", "NItemIndex=1", "1HelpContext=2",
                      ControlLine("TMemo", 150, 90, 200, 65, "Caja", "EditNotas", "FC_NOTAS"),
                      "1HelpContext=3",
                      ControlLine("TPanel", 400, 90, 100, 100, "Caja", "Foto", "None"),
                      ControlLine("TOvcRotatedLabel", 10, 200, 100, 20, "Caja", "Titulo", "None"),
                      ControlLine("TGroupBox", 10, 230, 200, 60, "Caja", "Marco", "None"), "DCaption=Marco",
                      "1HelpContext=4",
                      ControlLine("TCheckBox", 10, 20, 100, 20, "Marco", "EditStatus", "FC_STATUS"),
                      "6Caption=Activo", "1HelpContext=99",
                      ControlLine("TQuenzEdit", 150, 300, 150, 21, "Caja", "EditZona", "FC_ZONA"),
                      "6Text=Zona", "1HelpContext=5", "[PANEL]", "[PALETA]"}));
  Picture("QuenzMainFormFiles_kinds");
  auto* box = Control<ui::TScrollBox>("Caja");
  EXPECT_EQ(box->HorzRange(), 900);
  EXPECT_EQ(form->TopContainer, box);
  // The parent is the box's inner content widget, the part that scrolls, not the box itself.
  EXPECT_EQ(Control("EditCodigo")->parentWidget(), box->Content());
  EXPECT_EQ(form->FindNewControl("FC_CODIGO")->DefaultText, "C-001");
  EXPECT_EQ(Control<QLineEdit>("EditCodigo")->text(), "C-001");
  auto* group = Control<ui::TQuenzRadioGroup>("GrupoTipo");
  // The layout gives this group no caption, and its title is then its name.
  EXPECT_EQ(group->title(), "GrupoTipo");
  EXPECT_EQ(group->Items(), QStringList({"Contado", "Crédito"}));
  EXPECT_EQ(form->FindNewControl("FC_TIPOCLIENTE")->DefaultText, "1");
  auto* memo = Control<ui::TMemoQuenz>("EditNotas");
  // From the height of 65 in the line: with a font 15 pixels high, (65 - 5) / 15 - 1 = 3 lines.
  // The division drops any fraction.
  EXPECT_EQ(memo->MaxLineas(), (65 - 5) / QFontMetrics(form->font()).height() - 1);
  auto* imager = Control<ui::TfcImager>("Foto");
  EXPECT_EQ(imager->toolTip(), "Doble click para editar la imagen");
  // A "TPanel" line makes two widgets: a panel with the line's geometry and the picture control
  // inside it, so the rectangle is checked on the parent.
  EXPECT_EQ(imager->parentWidget()->geometry(), QRect(400, 90, 100, 100));
  // Found by index because its field is "None". The scroll box is record 0 and the four controls
  // before it are 1 to 4.
  EXPECT_EQ(form->ControlList[5]->Control, imager);
  // A double click runs the picture editor; accepting it marks the picture changed.
  imager->setEnabled(true);  // as the record cycle enables it
  ui::testing::AnswerNextModal(ui::mrOk);
  QTest::mouseDClick(imager, Qt::LeftButton);
  // No answer left over means that the double click did open a dialog and that it took the one
  // queued.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  EXPECT_EQ(form->ControlList[5]->ShownText, "1");
  EXPECT_TRUE(Control("Titulo")->isEnabled());  // rotated labels are not disabled
  EXPECT_FALSE(Control("EditCodigo")->isEnabled());
  EXPECT_EQ(Control("EditStatus")->parentWidget(), Control("Marco"));
  EXPECT_EQ(form->FindNewControl("FC_STATUS")->DefaultText, "0");
  // The look-up's default is its first record's first display field.
  ASSERT_EQ(form->FindNewControl("FC_ZONA")->Kind, ckLookup);
  EXPECT_EQ(form->FindNewControl("FC_ZONA")->DefaultText, "Zona Centro");

  // Tab order by HelpContext; group boxes, option groups and controls whose
  // HelpContext is not below the number of records get no tab stop.
  std::vector<QString> chain;
  // The names are listed by rising HelpContext, with the 99 of "EditStatus" put before the last.
  // The loop only tells which controls accept Tab. There are ten records, so 99 is not below the
  // count and gets no stop, while 5 does.
  for (const char* name : {"EditLimite", "EditCodigo", "GrupoTipo", "EditNotas", "Marco", "EditStatus", "EditZona"}) {
    QWidget* w = Control(name);
    if (w->focusPolicy() & Qt::TabFocus) chain.push_back(name);
  }
  EXPECT_EQ(chain, (std::vector<QString>{"EditLimite", "EditCodigo", "EditNotas", "EditZona"}));
  // An edit may contain an inner widget that receives the focus itself, so the next in the chain
  // can be the edit or a child of it.
  EXPECT_EQ(Control("EditLimite")->nextInFocusChain() == Control("EditCodigo") ||
                Control("EditLimite")->nextInFocusChain()->parentWidget() == Control("EditCodigo"),
            true);
  EXPECT_EQ(Control("EditZona")->property("TabOrder").toInt(), 5);
}

// A line that cannot be read ends the build with the window caption and
// the number of the step: 2 in sections 0 to 3, 1 in the tool bar.
TEST_F(EditorBuildTest, UnreadableLineEndsTheBuild) {
  struct Case {
    Lines Layout;
    const char* Message;
  };
  // Three ways to be unreadable: a left position "1x" that is no number, a label offset that is a
  // word, and a tool-bar line without an equals sign. The caption is already read by then, which
  // is why each message starts with "Clientes".
  const Case cases[] = {
      {Join(Head(), {"Object E:TQuenzEdit,1x,10,100,21,0,0,,EditCodigo,FC_CODIGO,", "[PANEL]", "[PALETA]"}),
       "Clientes : 2"},
      {Join(Head(), {"ALeft=izquierda", "[PANEL]", "[PALETA]"}), "Clientes : 2"},
      {Join(Head(), {ControlLine("TQuenzEdit", 150, 10, 100, 21, "", "EditCodigo", "FC_CODIGO"), "[PANEL]",
                     "[PALETA]", "0=1 0Anterior", "sin igual"}),
       "Clientes : 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      // The exception passes through Build after the fixture has received the new form, so the
      // timer can be checked below. Each round replaces the form of the one before.
      Build(c.Layout);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const shell::DebugMessages& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
    EXPECT_FALSE(form->TimerLoad->Enabled());
  }
}

// The built form runs the record cycle: "Incluir" enables the editable
// controls (Tag 1), the typed values are saved into the clients table and
// the form is ready for the next record.
TEST_F(EditorBuildTest, BuiltFormIncludesARecord) {
  // The required code is in the layout, so no warning is expected. All four edits have tag 1,
  // which is what lets the include enable them. Ten tool-bar lines go with 11 images.
  Build(Join(Head(), {ControlLine("TQuenzEdit", 150, 10, 100, 21, "", "EditCodigo", "FC_CODIGO"),
                      "9Caption=Código :", "PTag=1", "1HelpContext=0",
                      ControlLine("TQuenzEdit", 150, 40, 250, 21, "", "EditDescripcion", "FC_DESCRIPCION"),
                      "9Caption=Nombre :", "PTag=1", "1HelpContext=1",
                      ControlLine("TQuenzNumberEdit", 150, 70, 100, 21, "", "EditDias", "FC_DIASCREDITO"),
                      "9Caption=Días crédito :", "PTag=1", "E1TipoDato=0", "1HelpContext=2",
                      ControlLine("TQuenzEdit", 150, 100, 180, 21, "", "EditZona", "FC_ZONA"), "ALeft=-60",
                      "BTop=0", "CVisible=1", "9Caption=Zona :", "PTag=1", "6Text=", "1HelpContext=3", "[PANEL]",
                      "[PALETA]", "0=1 0Anterior", "1=1 0Siguiente", "2=1 0Cancelar", "3=1 0Imprimir",
                      "4=1 0Búsqueda", "5=1 0Incluir", "6=1 0Modificar", "7=1 0Eliminar", "8=1 0Grabar",
                      "9=1 1Estado de cuenta"}),
        11);
  EXPECT_TRUE(ui::testing::ShownMessages().empty());
  // Taken before the include and compared relatively, so the test does not depend on how many
  // clients the demo data has.
  const int before = form->MainTable->RecordCount();
  form->Show();
  ui::testing::ProcessEvents();
  // The tag is the number at the start of the tool-bar line, so 5 is "Incluir" and 8, used further
  // down, is "Grabar".
  TToolButton* include = form->ToolButtonByTag(5);
  ASSERT_NE(include, nullptr);
  ASSERT_TRUE(include->isEnabled());
  QTest::mouseClick(include, Qt::LeftButton);
  EXPECT_EQ(form->EditState, 1);
  auto* code = Control<QLineEdit>("EditCodigo");
  auto* name = Control<QLineEdit>("EditDescripcion");
  ASSERT_TRUE(code->isEnabled());
  ASSERT_TRUE(name->isEnabled());
  code->setText("Z-900");
  name->setText("Cliente de prueba");
  Control<QLineEdit>("EditDias")->setText("30");
  ui::testing::SaveWindowPicture(*form, "QuenzMainFormFiles_include");
  // The save button starts disabled, so this click has an effect only because "Incluir" has
  // enabled it.
  QTest::mouseClick(form->ToolButtonByTag(8), Qt::LeftButton);
  EXPECT_EQ(form->MainTable->RecordCount(), before + 1);
  // Also moves the table to the new record, and the field checks that follow read from there; they
  // would mean nothing if the key were not found.
  ASSERT_TRUE(form->MainTable->FindKey({data::TVariant("Z-900")}));
  EXPECT_EQ(form->MainTable->FieldByName("FC_DESCRIPCION")->AsString(), "Cliente de prueba");
  EXPECT_EQ(form->MainTable->FieldByName("FC_DIASCREDITO")->AsInteger(), 30);
  EXPECT_EQ(form->EditState, 1);  // ready for the next record
  EXPECT_EQ(code->text(), "");
  // The form is still including, so closing it asks for confirmation; the answer has to be waiting
  // before Close is called.
  ui::testing::AnswerNextModal(ui::mrYes);  // "Abandonar Incluir ? "
  form->Close();
}

}  // namespace
}  // namespace tarvel::records
