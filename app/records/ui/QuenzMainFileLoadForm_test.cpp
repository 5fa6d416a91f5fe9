/*
 * Tests the viewing form against real tables and layout files set up by ServicesFixture. The modal
 * runs are answered by queued callbacks, which check the window while it is open and then cancel
 * it. Covered are the settings and layout choice for each kind, the cases in which nothing is
 * shown, and the opening from the information window.
 */
#include "app/records/ui/QuenzMainFileLoadForm.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QGroupBox>
#include <fstream>
#include <iterator>

#include "app/records/core/LayoutReader.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/ui/MenuBar.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

class RecordFormLoaderTest : public testing::ServicesFixture {
 protected:
  // Answers left over from a failed test are dropped before the base teardown, so that they cannot
  // answer a window of the next test.
  void TearDown() override {
    ui::testing::ClearModalAnswers();
    ServicesFixture::TearDown();
  }
  std::string Forms() const { return Base() + shell::FolderSettings().DirectorioFormas; }
};

TEST_F(RecordFormLoaderTest, EachKindShowsItsRecordWithTheUsersOwnOrTheGeneralLayout) {
  // The cases below write table and layout names without a suffix, so they hold only when it is
  // empty.
  ASSERT_EQ(shell::FolderSettings().SufijoTabla, "");
  struct TCase {
    const char* Kind;
    const char* Base;
    const char* Code;
    int Form;
    const char* Folder;
    TTarvelTable* Config;
    bool Fixed;
    const char* Module;
  };
  const std::vector<TCase> cases = {
      {"9", "Sclientes", "FC_CODIGO", 4, "CLIENTES", clientes->FC_CLIENTECONFIG, true, "9"},
      {"A", "Sproveedor", "FP_CODIGO", 3, "PROVEEDORES", proveedores->FP_PROVEEDORCONFIG, false, ""},
      // The items' form with an empty table-name suffix: "SCUSER01" + code.
      {"B", "Sinventario", "FI_CODIGO", 1, "INVENTARIO", inventario->FI_INVENTCONFIG, true, "B"},
  };
  int pictures = 0;
  for (const TCase& c : cases) {
    AddRow(c.Base, {{c.Code, "K1"}});
    // The order matters: the first pass needs the user's file to be absent to get the general
    // layout, and the second pass writes that file.
    for (bool own : {false, true}) {
      const std::string general = Forms() + GeneralLayoutFileName(c.Form, "");
      // The 1 must equal the session's user code, or the second pass would still find the general
      // layout.
      const std::string user = Forms() + UserLayoutFileName(c.Form, 1, "");
      if (own) {
        // The user's own copy of the general layout, with its frame renamed.
        std::ifstream in(os::NativePathFromUtf8(general), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto at = text.find("DCaption=Datos");
        // Stops here if the general layout lacks the caption, because replace would throw on npos.
        // The 14 below is the length of "DCaption=Datos": 9 up to the equals sign and 5 for the
        // word.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 14, "DCaption=Mis datos");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Dispatch reads the file.
        std::ofstream(os::NativePathFromUtf8(user), std::ios::binary) << text;
      }
      ui::TFormPtr<TQuenzMainFileLoadForm> f(ui::TForm::Create<TQuenzMainFileLoadForm>(nullptr));
      bool shown = false;
      // Only queued here; it runs inside the ShowModal of Dispatch, when visibility can be
      // checked. The flag shown proves that it ran at all, since its own checks would otherwise be
      // skipped unnoticed.
      ui::testing::AnswerNextModal([&](QWidget&) {
        shown = true;
        EXPECT_FALSE(Find<QFrame>(*f, "CoolBar1")->isVisible()) << c.Kind;
        EXPECT_FALSE(Find<shell::TMenuBar>(*f, "MenuBar1")->isVisible()) << c.Kind;
        auto* frame = f->findChild<QGroupBox*>("Marco1");
        EXPECT_TRUE(frame && frame->title() == (own ? "Mis datos" : "Datos")) << c.Kind << own;
        EXPECT_EQ(f->MainTable->FieldByName(c.Code)->AsString(), "K1") << c.Kind;
          pictures += own ? 0 : 1;
        if (!own) ui::testing::SaveWindowPicture(*f, QString("RecordForm_") + c.Kind);
        return ui::mrCancel;
      });
      f->Dispatch(c.Kind, "K1");
      EXPECT_TRUE(shown) << c.Kind;
      EXPECT_TRUE(f->RecordShown) << c.Kind;
      EXPECT_EQ(f->ShownKey, "K1");
      EXPECT_EQ(f->LayoutFileName, own ? user : general) << c.Kind;
      EXPECT_EQ(f->ImageFolder, c.Folder) << c.Kind;
      EXPECT_EQ(f->CodeField, c.Code) << c.Kind;
      EXPECT_EQ(f->ImageKeyField, c.Code) << c.Kind;
      EXPECT_EQ(f->ModuleCode, c.Module) << c.Kind;
      EXPECT_EQ(f->ConfigTable, c.Config) << c.Kind;
      EXPECT_EQ(f->UseFixedTable, c.Fixed) << c.Kind;
      EXPECT_EQ(f->FixedTable, c.Fixed ? sistema->FX_FIXED : nullptr) << c.Kind;
      // Spells out one full name: form 01, then user 1, gives "SCUSER011.SYS".
      if (own && c.Form == 1) {
        EXPECT_EQ(f->LayoutFileName, Forms() + "SCUSER011.SYS");
      }
    }
  }
}

// The first pair has a valid kind with a missing key and stops at the lookup. The second has a key
// that exists among the clients but an unknown kind, and stops before the form is built.
TEST_F(RecordFormLoaderTest, AnUnknownKeyOrKindShowsNothing) {
  AddRow("Sclientes", {{"FC_CODIGO", "K1"}});
  // No modal answer is queued: a shown window would fail the run.
  for (const auto& [kind, key] : std::vector<std::pair<std::string, std::string>>{{"9", "NADA"}, {"Z", "K1"}}) {
    ui::TFormPtr<TQuenzMainFileLoadForm> f(ui::TForm::Create<TQuenzMainFileLoadForm>(nullptr));
    EXPECT_NO_THROW(f->Dispatch(kind, key)) << kind;
    EXPECT_FALSE(f->RecordShown) << kind;
  }
}

TEST_F(RecordFormLoaderTest, TheInformationWindowOpensTheRecordForm) {
  AddRow("Sclientes", {{"FC_CODIGO", "K1"}});
  ui::TFormPtr<TQuenzInfoForm> info(ui::TForm::Create<TQuenzInfoForm>(nullptr));
  bool shown = false;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    // The cast gives null for a window of another class, so shown also proves which window was
    // opened.
    auto* f = dynamic_cast<TQuenzMainFileLoadForm*>(&w);
    shown = f != nullptr && f->ShownKey == "K1";
    return ui::mrCancel;
  });
  info->ShowRecordForm("9", "K1");
  EXPECT_TRUE(shown);
  // The one queued answer is used up by now, so this call passes only if no window opens.
  info->ShowRecordForm("9", "NADA");
}

}  // namespace
}  // namespace tarvel::records
