/*
 * Loads a layout onto a bare widget and checks the controls, records and buttons it yields, then
 * what remains after unloading. Tests on the fixture share its window and module: LoadLayout fills
 * the module, and Record finds a control's record by field name. The memo test needs no layout and
 * instead compares TShownLines with a real plain text editor.
 */
#include "app/records/ui/LoadModule.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "app/records/ui/InfoFixture_testutil.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

class LoadModuleTest : public testing::InfoFixture {
 protected:
  void SetUp() override {
    InfoFixture::SetUp();
    // A QWidget needs the application object, so the window is made after the base set-up and not
    // as a member initialiser. The module can be one, since it creates no widget before Load.
    window = std::make_unique<QWidget>();
  }
  void TearDown() override {
    // The module goes first, so it frees its controls while their window still exists, and both
    // are gone before the base fixture is torn down.
    module.reset();
    window.reset();
    InfoFixture::TearDown();
  }
  // Gives the first record bound to Field, or null. The record belongs to the module and is
  // deleted by Unload.
  const TNewControl* Record(const std::string& Field) {
    for (const TNewControl* c : module->Controls())
      if (c->FieldName == Field) return c;
    return nullptr;
  }
  std::unique_ptr<QWidget> window;
  std::unique_ptr<TLoadModule> module = std::make_unique<TLoadModule>();
};

TEST_F(LoadModuleTest, EachBoundLineGivesAHiddenControlOfItsKindAndARecord) {
  LoadLayout(*module, window.get());
  ASSERT_TRUE(module->Loaded());
  struct Case {
    const char* Field;
    std::int32_t Kind;
    const char* Class;
    const char* Name;
  };
  const Case cases[] = {
      {"FC_CODIGO", ckTextEdit, "TQuenzEdit", "EditCodigo"},
      {"FC_NUMERO", ckNumberEdit, "TQuenzNumberEdit", "EditNumero"},
      {"FC_FECHA", ckDateEdit, "TQuenzDateEdit", "EditFecha"},
      {"FC_ZONA", ckLookup, "TwwDBLookupCombo", "ComboZona"},  // its field has a look-up
      {"FC_TIPO", ckChoiceList, "TwwDBComboBox", "ComboTipo"},
      {"FC_ACTIVO", ckCheckBox, "TCheckBox", "CheckActivo"},
  };
  // Two more than the rows of the table above; those two are only counted here.
  ASSERT_EQ(module->Controls().size(), 8u);  // the "None" line gives nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    const TNewControl* r = Record(c.Field);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Kind, c.Kind);
    ASSERT_TRUE(r->Control);
    // The static casts further down rest on these classes, because a record holds its control as a
    // plain widget.
    EXPECT_TRUE(ui::IsClass(r->Control, c.Class));
    EXPECT_EQ(r->Control->objectName().toStdString(), c.Name);
    EXPECT_EQ(r->Control->parentWidget(), window.get());
    // Asked relative to the window: the window is not shown in this test, so isVisible() would be
    // false even for a control nobody had hidden.
    EXPECT_FALSE(r->Control->isVisibleTo(window.get()));
    EXPECT_FALSE(r->Control->isEnabled());
    ASSERT_TRUE(r->ShownLines);
    EXPECT_EQ(r->Reserved, 0);
  }
  // Property lines by name: the edit's MaxLength, the check box's Caption.
  EXPECT_EQ(Record("FC_CODIGO")->Control->property("MaxLength").toInt(), 10);
  EXPECT_EQ(Record("FC_CODIGO")->Control->geometry(), QRect(10, 10, 100, 21));
  EXPECT_EQ(Record("FC_CODIGO")->Title, "Código");
  EXPECT_EQ(Record("FC_CODIGO")->LabelText, "Código:");
  EXPECT_EQ(Record("FC_ACTIVO")->Control->property("Caption").toString(), "Activo");
  EXPECT_EQ(static_cast<ui::TQuenzNumberEdit*>(Record("FC_NUMERO")->Control.data())->property("TipoDato").toInt(),
            0);
  // The choice list takes the layout's elements and selects the first.
  auto* tipo = static_cast<ui::TwwDBComboBox*>(Record("FC_TIPO")->Control.data());
  EXPECT_EQ(tipo->Items(), (QStringList{"Natural", "Jurídica"}));
  EXPECT_EQ(tipo->ItemIndex(), 0);
  // The look-up combo reads the zones table in the order's columns (both
  // names end in ";") and stores the zone code.
  auto* zona = static_cast<ui::TwwDBLookupCombo*>(Record("FC_ZONA")->Control.data());
  // The 40 and 5 are the sizes of the table's fields. Zeros here would mean that the table was
  // closed or lacked the columns.
  EXPECT_EQ(zona->Selected(), (QStringList{"FZ_DESCRIPCION\t40\t\tF", "FZ_CODIGO\t5\t\tF"}));
  EXPECT_EQ(zona->LookupField(), "FZ_CODIGO");
  EXPECT_EQ(zona->Style(), ui::csDropDownList);
  ASSERT_NE(zona->LookupTable(), nullptr);
  // The combo stores the code but shows the first display column, so "02" reads "Oriente". The
  // record's DefaultText was taken at load time and does not follow this choice.
  zona->SetValue("02");
  EXPECT_EQ(zona->Text(), "Oriente");
  EXPECT_EQ(Record("FC_ZONA")->DefaultText, "Centro");  // first display field of the first record
}

TEST_F(LoadModuleTest, PaletteTakesButtonsNumberedAboveEight) {
  LoadLayout(*module, window.get());
  QToolBar* palette = module->Palette();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->objectName(), "PaletaAyuda");
  EXPECT_FALSE(palette->isVisibleTo(window.get()));
  QList<QToolButton*> buttons;
  // Qt's tool bar has a tool button of its own for items that do not fit, and findChildren returns
  // it too; the name prefix keeps only the layout's buttons.
  for (QToolButton* b : palette->findChildren<QToolButton*>())
    if (b->objectName().startsWith("Button")) buttons << b;
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(ui::TagOf(buttons[0]), 9);
  EXPECT_TRUE(buttons[0]->isEnabled());
  EXPECT_EQ(buttons[0]->text(), "Estadísticas");
  EXPECT_EQ(buttons[0]->toolTip(), "Estadísticas");
  EXPECT_TRUE(buttons[0]->objectName().endsWith('0'));
}

TEST_F(LoadModuleTest, MissingFileLeavesNoLayoutAndUnloadFreesTheControls) {
  // Reset has just raised the loaded flag, so the false expected below must come from Load
  // failing.
  module->Reset();
  module->Window = window.get();
  module->FileName = FormsFolder() + "FMASTER99.SYS";
  module->Load();
  EXPECT_FALSE(module->Loaded());
  EXPECT_TRUE(module->Controls().empty());

  auto loaded = std::make_unique<TLoadModule>();
  LoadLayout(*loaded, window.get());
  // A guarded pointer turns null when its control is destroyed, which lets the test see the
  // deletion after Unload has also removed the record.
  QPointer<QWidget> control = loaded->Controls().front()->Control;
  ASSERT_TRUE(control);
  loaded->Unload();
  EXPECT_FALSE(control);
  // This covers both modules on the window: the first found no file and made no bar, the second
  // must have deleted its own.
  EXPECT_EQ(window->findChild<QToolBar*>("PaletaAyuda"), nullptr);
}

// The hidden memo gives a text back as the plain text editor it stands for
// does: each break of "\r\n", "\r", "\n" and the paragraph, line and frame
// marks is one '\n', a no-break space is a space, the rest is kept.
TEST(ShownLinesTest, GivesTheTextBackAsAPlainTextEditorDoes) {
  // This test has no fixture, so it must see to the application object that the editor below
  // needs.
  ui::testing::EnsureApplication();
  // "\r\n" counts as one break but "\r" followed by "\r\n" as two: "a\r\n\r\nb\r" becomes
  // "a\n\nb\n", and "\r\r\n\n\r" becomes four line feeds.
  const QString cases[] = {
      QString(),
      QStringLiteral("uno"),
      QStringLiteral("a\r\nb"),
      QStringLiteral("a\rb"),
      QStringLiteral("a\nb\n"),
      QStringLiteral("a\r\n\r\nb\r"),
      QStringLiteral("\r\r\n\n\r"),
      QStringLiteral("x") + QChar(0x00A0) + QStringLiteral("y"),
      QStringLiteral("p") + QChar(0x2029) + QStringLiteral("q") + QChar(0x2028) + QStringLiteral("r"),
      QStringLiteral("f") + QChar(0xFDD0) + QStringLiteral("g") + QChar(0xFDD1),
      QStringLiteral("tab\tend  ñandú €"),
  };
  QPlainTextEdit editor;
  // Wrapping at the widget's width changes only the display; toPlainText() returns no breaks for
  // wrapped lines.
  editor.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QObject owner;
  for (const QString& text : cases) {
    editor.setPlainText(text);
    TShownLines* memo = new TShownLines(&owner, 40);
    memo->setPlainText(text);
    EXPECT_EQ(memo->toPlainText(), editor.toPlainText()) << text.toStdString();
  }
}

TEST_F(LoadModuleTest, EachRecordsMemoBelongsToTheWindowAndUnloadFreesIt) {
  LoadLayout(*module, window.get());
  ASSERT_FALSE(module->Controls().empty());
  // Collected before Unload, which deletes the records along with their memos.
  std::vector<QPointer<TShownLines>> memos;
  for (const TNewControl* r : module->Controls()) {
    ASSERT_TRUE(r->ShownLines) << r->FieldName;
    // The parent is the window and not the record's control, so deleting the control alone would
    // leave the memo alive.
    EXPECT_EQ(r->ShownLines->parent(), window.get()) << r->FieldName;
    EXPECT_EQ(r->ShownLines->toPlainText(), QString()) << r->FieldName;
    memos.push_back(r->ShownLines);
  }
  // The window is still alive here, so the memos can only have been freed by Unload.
  module->Unload();
  for (const auto& m : memos) EXPECT_FALSE(m);
}

}  // namespace
}  // namespace tarvel::records
