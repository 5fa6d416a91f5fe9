// The item side's windows as other windows of the program open them:
// through the program's own registry and their typed interfaces, on the
// demo company; a kept picker shown twice; the items window's system-menu
// command opening the layout editor.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/records/ui/QuenzConfigInfoForm.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/data/DemoInventory.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowCatalogue.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

// Opens the item, warehouse and category windows as pickers on the demo company and checks that
// the key chosen in the list is the one handed back. The windows are made by class name and used
// through several interfaces of the same form, reached by dynamic_cast. Each showing consumes an
// answer queued just before it. Other tests show one kept picker three times and open the layout
// editor from the system menu. SetUp points the layout folder to a new one inside the test's own
// folder and TearDown restores it.
class ItemPickersTest : public records::testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    RegisterProgramWindows();
    // Twenty-one flags, all set to '1'. TearDown empties the string again, since it is shared by
    // the whole process.
    shell::InfoVentaLayout() = std::string(21, '1');
    SavedMetrics = shell::FolderSettings().DirectorioMetrics;
    // The folder is created through a native path, while the setting stored below keeps the
    // trailing backslash of the program's own path style.
    os::CreateFolder(os::NativePathFromUtf8(Base() + "/Metrics"));
    shell::FolderSettings().DirectorioMetrics = Base() + "/Metrics\\";
  }
  void TearDown() override {
    shell::FolderSettings().DirectorioMetrics = SavedMetrics;
    shell::InfoVentaLayout().clear();
    ServicesFixture::TearDown();
  }
  std::string SavedMetrics;
  static void ChooseNext(const std::string& Key, const QString& Picture) {
    records::testing::AnswerByChoosing(Key, Picture);
  }
};

TEST_F(ItemPickersTest, EachPickerAnswersTheChosenKey) {
  struct TCase {
    const char* ClassName;
    std::string Key;
    QString Picture;
  };
  const TCase cases[] = {
      {shell::kItemsWindowClass, shell::kDemoLotItem, "PickerInventario"},
      {shell::kWarehousesWindowClass, shell::kDemoWarehouses[1], "PickerDepositos"},
      {shell::kCategoriesWindowClass, "CAT02", "PickerCategorias"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ClassName);
    EXPECT_EQ(shell::FindPendingWindow(c.ClassName), nullptr);
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(c.ClassName, nullptr);
    ASSERT_TRUE(made);
    // The cast is to a reference, so a form without this interface throws std::bad_cast and fails
    // the test instead of giving a null pointer.
    dynamic_cast<shell::IKeptPicker&>(*made.Form).SetHideDetails(true);
    ChooseNext(c.Key, c.Picture);
    made.Window->OpenInquiry(true, "");
    EXPECT_EQ(made.Window->ChosenKey(), c.Key);
  }
  // The items of one category.
  auto items = shell::MakeWindowAs<shell::IItemsOfCategoryWindow>(shell::kItemsOfCategoryClass, nullptr);
  ASSERT_TRUE(items);
  items.Window->SetCategoryCode("CAT02");
  ChooseNext(shell::kDemoServiceItem, "PickerInventarioCategoria");
  // The same form answers to both interfaces: the category is set through one, then the list is
  // run and its key read through the other.
  dynamic_cast<shell::IInquiryWindow&>(*items.Form).OpenInquiry(true, " Ferretería");
  EXPECT_EQ(dynamic_cast<shell::IInquiryWindow&>(*items.Form).ChosenKey(), shell::kDemoServiceItem);
}

TEST_F(ItemPickersTest, AKeptItemsPickerShowsAgainAndAgain) {
  auto made = shell::MakeWindowAs<shell::IKeptPicker>(shell::kItemsWindowClass, nullptr);
  ASSERT_TRUE(made);
  auto& inquiry = dynamic_cast<shell::IInquiryWindow&>(*made.Form);
  // With false the inquiry is opened but not shown, which is why no answer is queued before this
  // call. The showing is left to ShowKept.
  inquiry.OpenInquiry(false, "");
  ASSERT_TRUE(made.Window->PrepareKept(""));
  ChooseNext("ITEM002", "PickerInventarioKept");
  EXPECT_EQ(made.Window->ShowKept(), "ITEM002");
  ChooseNext("ITEM004", "PickerInventarioKept2");
  EXPECT_EQ(made.Window->ShowKept(), "ITEM004");
  // Cancelling must give an empty key and not "ITEM004", the choice of the showing before.
  ui::testing::AnswerNextModal(ui::mrCancel);
  EXPECT_EQ(made.Window->ShowKept(), "");
  inquiry.CloseInquiry();
}

TEST_F(ItemPickersTest, ConfigurarVentanaOpensTheEditorForUserOne) {
  // Command 350 must be in the menu for user "1" and absent for user "2". The user code is set
  // before the window is made, and a new window is made for each user.
  for (const std::string& user : {std::string("1"), std::string("2")}) {
    shell::SessionUser().UserCode = user;
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kItemsWindowClass, nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(made.Form->SystemMenu().HasCommand(350), user == "1") << user;
  }
  // The loop ends with user "2", for whom the command is absent, so user "1" is set again before
  // the window is made.
  shell::SessionUser().UserCode = "1";
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kItemsWindowClass, nullptr);
  bool edited = false;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto* editor = dynamic_cast<records::TQuenzConfigInfoForm*>(&w);
    if (editor == nullptr) return ui::mrCancel;
    edited = true;
    ui::testing::SaveWindowPicture(w, "ConfigurarVentana");
    // Leaves through the editor's own cancel button.
    ui::testing::Find<QPushButton>(*editor, "B_Cancelar002")->click();
    return ui::mrCancel;
  });
  made.Form->SystemMenu().Choose(350);
  EXPECT_TRUE(edited);
}

}  // namespace
}  // namespace tarvel::program
