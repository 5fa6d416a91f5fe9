// The list layouts read without their windows (ListLayout.h) against the
// windows themselves (clients, suppliers, items, categories, bank accounts,
// bank concepts, beneficiaries): titles, controls and detail-menu items equal those
// of the window whose inquiry was opened for field information, whether
// the field configuration tables were open or not; a layout changed on
// disk shows in the next read.

#include <gtest/gtest.h>

#include <functional>

#include "app/records/ui/ListLayout.h"
#include "app/records/ui/LoadModule.h"
#include "app/records/ui/QuenzInfoCategoriaForm.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/QuenzInfoInventarioForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::records {
namespace {

class ListLayoutTest : public testing::ServicesFixture {};

// One list window class and the steps its comparison needs. The members are functions rather than
// ready pointers, so a window is made and the data module asked for its table only when the test
// reaches that step. Make returns an unowned form that the caller must take over.
struct TListCase {
  const char* ClassName;
  std::function<TQuenzInfoForm*()> Make;
  std::function<TTarvelTable*(testing::ServicesFixture&)> Config;
  std::function<void(testing::ServicesFixture&)> OpenConfig, CloseConfig;
};

// The list window of the row ClassName.
TQuenzInfoForm* MakeList(const char* ClassName) {
  return ui::TForm::Create<TQuenzInfoGroupForm>(nullptr, ListWindowRow(ClassName));
}

// The bank lists: bank accounts, bank concepts and beneficiaries.
TListCase BankCase(const char* ClassName, TTarvelTable* shell::TBancosFiles::*Config) {
  // Config is a pointer to member, read from BancosFiles() at each call, so the three bank lists
  // share one open and close pair and differ only in the table they check. ClassName is captured
  // as a bare pointer and must outlive the case; the callers pass constants.
  return {ClassName, [ClassName] { return MakeList(ClassName); },
          [Config](auto&) { return shell::BancosFiles()->*Config; },
          [](auto&) { shell::BancosFiles()->BancosConfigOpenFiles(); },
          [](auto&) { shell::BancosFiles()->BancosConfigCloseFiles(); }};
}

class ListLayoutCases : public ListLayoutTest {
 protected:
  // Items and categories have form classes of their own; the other lists are made by MakeList from
  // their row. Items and categories also share one open and close pair, so opening for one opens
  // for the other.
  std::vector<TListCase> Cases() {
    return {
        {shell::kClientsWindowClass, [] { return MakeList(shell::kClientsWindowClass); },
         [](auto&) { return shell::ClientesFiles()->FC_CLIENTECONFIG; },
         [](auto&) { shell::ClientesFiles()->ClientesConfigOpenFiles(); },
         [](auto&) { shell::ClientesFiles()->ClientesConfigCloseFiles(); }},
        {shell::kSuppliersWindowClass, [] { return MakeList(shell::kSuppliersWindowClass); },
         [](auto&) { return shell::ProveedoresFiles()->FP_PROVEEDORCONFIG; },
         [](auto&) { shell::ProveedoresFiles()->ProveedoresConfigOpenFiles(); },
         [](auto&) { shell::ProveedoresFiles()->ProveedoresConfigCloseFiles(); }},
        {shell::kItemsWindowClass, [] { return ui::TForm::Create<TQuenzInfoInventarioForm>(nullptr); },
         [](auto&) { return shell::InventarioFiles()->FI_INVENTCONFIG; },
         [](auto&) { shell::InventarioFiles()->InventarioConfigOpenFiles(); },
         [](auto&) { shell::InventarioFiles()->InventarioConfigCloseFiles(); }},
        {shell::kCategoriesWindowClass, [] { return ui::TForm::Create<TQuenzInfoCategoriaForm>(nullptr); },
         [](auto&) { return shell::InventarioFiles()->FD_CATEGCONFIG; },
         [](auto&) { shell::InventarioFiles()->InventarioConfigOpenFiles(); },
         [](auto&) { shell::InventarioFiles()->InventarioConfigCloseFiles(); }},
        BankCase(shell::kBanksWindowClass, &shell::TBancosFiles::FB_BANCOCONFIG),
        BankCase(shell::kBankConceptsWindowClass, &shell::TBancosFiles::FBC_CONCEPTOCONFIG),
        BankCase(kBeneficiariesListClass, &shell::TBancosFiles::FBB_BENEFICIACONFIG),
    };
  }
};

TEST_F(ListLayoutCases, TitlesControlsAndToolItemsEqualThoseOfTheWindowsLayout) {
  for (const TListCase& c : Cases()) {
    // The closed pass comes first and the open pass closes what it opened, so the next case starts
    // closed again. Categories depend on this, coming right after items with the same
    // configuration files.
    for (bool configOpen : {false, true}) {
      SCOPED_TRACE(std::string(c.ClassName) + (configOpen ? " config open" : " config closed"));
      if (configOpen) c.OpenConfig(*this);
      // Read before the window exists, so the check of Active() that follows sees only what the
      // reader itself did to the table.
      const TListLayout read = TListLayout::Read(c.ClassName);
      // The reader leaves the configuration table as it found it.
      EXPECT_EQ(c.Config(*this)->Active(), configOpen);
      ui::TFormPtr<TQuenzInfoForm> window(c.Make());
      // The cast to a reference throws when the window is no inquiry window, so the test fails
      // there instead of calling through a null pointer.
      dynamic_cast<TQuenzInquiryForm&>(*window).OpenInquiry(false, "");
      ASSERT_NE(window->LayoutControls, nullptr);
      ASSERT_TRUE(read.Loaded());
      const std::vector<TNewControl*>& built = *window->LayoutControls;
      // Asserted rather than expected, because the loop below indexes both lists with the same i.
      ASSERT_EQ(read.Controls().size(), built.size());
      // Starts with a name meant to match no control, so the reader and the window are also
      // compared on a field they do not know.
      std::vector<std::string> fields{"NO_SUCH_FIELD"};
      int titled = 0;
      for (std::size_t i = 0; i < built.size(); ++i) {
        const TLayoutControl& d = read.Controls()[i];
        EXPECT_EQ(d.Values.FieldName, built[i]->FieldName) << i;
        EXPECT_EQ(static_cast<int>(d.Kind), built[i]->Kind) << d.Values.FieldName;
        EXPECT_EQ(d.Elements, built[i]->Layout.Elements) << d.Values.FieldName;
        fields.push_back(built[i]->FieldName);
      }
      for (const std::string& f : fields) {
        EXPECT_EQ(read.FieldTitle(f), window->GetFieldInfo(f, 0)) << f;
        // Two empty titles compare equal, so the titles found are counted; the check after the
        // loop keeps the comparison from passing on blanks alone.
        titled += read.FieldTitle(f).empty() ? 0 : 1;
      }
      EXPECT_GT(titled, 0);
      int items = 0;
      // Tags are probed by number instead of walking one side's items, so an item that only the
      // reader or only the window has shows up either way.
      for (int tag = 1; tag < 1000; ++tag) {  // 0: the untagged items
        EXPECT_EQ(read.HasToolItem(tag), window->HasToolItem(tag)) << tag;
        items += read.HasToolItem(tag) ? 1 : 0;
      }
      // The categories window is exempt from having at least one tagged item; its tags were still
      // compared one by one above.
      if (std::string(c.ClassName) != shell::kCategoriesWindowClass) {
        EXPECT_GT(items, 0);
      }
      // Closed before the table is checked again: the window too must leave the configuration as
      // it found it, still open in the open pass and closed in the other.
      dynamic_cast<TQuenzInquiryForm&>(*window).CloseInquiry();
      EXPECT_EQ(c.Config(*this)->Active(), configOpen);
      if (configOpen) c.CloseConfig(*this);
    }
  }
}

TEST_F(ListLayoutTest, UnknownClassesAndMissingFilesGiveAnEmptyLayout) {
  const TListLayout unknown = TListLayout::Read("TQuenzNoSuchForm");
  EXPECT_FALSE(unknown.Loaded());
  EXPECT_EQ(unknown.FieldTitle("FC_CODIGO"), "");
  // The file the clients window reads for the session's user, which is why deleting it empties the
  // layout read for that class below.
  const std::string file = InfoLayoutFile(4, "");
  ASSERT_TRUE(os::DeleteFile(os::NativePathFromUtf8(file)));
  const TListLayout missing = TListLayout::Read(shell::kClientsWindowClass);
  EXPECT_FALSE(missing.Loaded());
  EXPECT_TRUE(missing.Controls().empty());
  EXPECT_FALSE(missing.HasToolItem(12));
}

TEST_F(ListLayoutTest, ALayoutChangedOnDiskShowsInTheNextRead) {
  const std::string file = InfoLayoutFile(4, "");
  const TListLayout before = TListLayout::Read(shell::kClientsWindowClass);
  ASSERT_EQ(before.FieldTitle("FC_CODIGO"), "Código ");
  auto lines = ReadTextLines(file);
  ASSERT_TRUE(lines);
  int changed = 0;
  for (std::string& line : *lines) {
    // Positions and lengths are in bytes. In UTF-8 "Código " has 7 characters but 8 bytes, and
    // size() of the same text gives the matching span to replace.
    const std::size_t at = line.find("Código ");
    if (at != std::string::npos && line.find('=') != std::string::npos) {
      line.replace(at, std::string("Código ").size(), "Clave ");
      ++changed;
    }
  }
  // Without a replaced line the last check would say nothing about rereading, so the test stops
  // here.
  ASSERT_GT(changed, 0);
  WriteText(file, *lines);
  EXPECT_EQ(TListLayout::Read(shell::kClientsWindowClass).FieldTitle("FC_CODIGO"), "Clave ");
}

}  // namespace
}  // namespace tarvel::records
