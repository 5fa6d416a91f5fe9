#include "app/records/ui/LoadModule.h"

#include <gtest/gtest.h>

#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "app/records/ui/InfoFixture_testutil.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"

namespace tarvel::records {
namespace {

class LoadModuleTest : public testing::InfoFixture {
 protected:
  void SetUp() override {
    InfoFixture::SetUp();
    window = std::make_unique<QWidget>();
  }
  void TearDown() override {
    module.reset();
    window.reset();
    InfoFixture::TearDown();
  }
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
  ASSERT_EQ(module->Controls().size(), 8u);  // the "None" line gives nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    const TNewControl* r = Record(c.Field);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Kind, c.Kind);
    ASSERT_TRUE(r->Control);
    EXPECT_TRUE(ui::IsClass(r->Control, c.Class));
    EXPECT_EQ(r->Control->objectName().toStdString(), c.Name);
    EXPECT_EQ(r->Control->parentWidget(), window.get());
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
  EXPECT_EQ(zona->Selected(), (QStringList{"FZ_DESCRIPCION\t40\t\tF", "FZ_CODIGO\t5\t\tF"}));
  EXPECT_EQ(zona->LookupField(), "FZ_CODIGO");
  EXPECT_EQ(zona->Style(), ui::csDropDownList);
  ASSERT_NE(zona->LookupTable(), nullptr);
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
  module->Reset();
  module->Window = window.get();
  module->FileName = FormsFolder() + "FMASTER99.SYS";
  module->Load();
  EXPECT_FALSE(module->Loaded());
  EXPECT_TRUE(module->Controls().empty());

  auto loaded = std::make_unique<TLoadModule>();
  LoadLayout(*loaded, window.get());
  QPointer<QWidget> control = loaded->Controls().front()->Control;
  ASSERT_TRUE(control);
  loaded->Unload();
  EXPECT_FALSE(control);
  EXPECT_EQ(window->findChild<QToolBar*>("PaletaAyuda"), nullptr);
}

}  // namespace
}  // namespace tarvel::records
