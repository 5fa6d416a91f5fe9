// The report windows' set-up scope (SetupReads.h): inside one, whether a
// table has a record and a list's layout are the first reading's answers;
// outside, and in the next scope, they are read again; an inner scope
// shares the outer one's answers and does not end it; the system
// parameters read through the scope's table equal those read without one.

#include <gtest/gtest.h>

#include <functional>

#include "app/records/ui/LoadModule.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/ReportPickers.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/ui/ClientWindows.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::reports {
namespace {

class SetupReadsTest : public records::testing::ServicesFixture {
 protected:
  // The clients list's title of its code field, as the report windows ask.
  static std::string CodeTitle() {
    const auto layout = ReadListLayout(shell::kClientsWindowClass, nullptr);
    return layout ? layout->FieldTitle("FC_CODIGO") : "(none)";
  }
  // Renames the clients list's code title on disk.
  void RenameCodeTitle(const std::string& From, const std::string& To) {
    const std::string file = records::InfoLayoutFile(4, "");
    auto lines = records::ReadTextLines(file);
    ASSERT_TRUE(lines);
    int changed = 0;
    for (std::string& line : *lines)
      if (const std::size_t at = line.find(From); at != std::string::npos && line.find('=') != std::string::npos) {
        line.replace(at, From.size(), To);
        ++changed;
      }
    ASSERT_GT(changed, 0);
    WriteText(file, *lines);
  }
  // Empties Base (of authorised persons) when it has records, gives it one
  // when it has none.
  static void ToggleRecords(const std::string& Base) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, Base);
    t.First();
    if (t.Eof()) {
      t.Append();
      t.FieldByName("FCA_CODIGO")->SetAsString("A1");
      t.Post();
    } else {
      while (!t.Eof()) t.Delete();
    }
    t.Close();
  }
  void SetSystemText(const char* Field, const std::string& Value) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "SSistema");
    t.First();
    ASSERT_FALSE(t.Eof());
    t.Edit();
    t.FieldByName(Field)->SetAsString(Value);
    t.Post();
    t.Close();
  }
};

TEST_F(SetupReadsTest, AnswersLastForTheScopeOnlyAndInnerScopesShareThem) {
  // Each question, and a change on disk that alters its answer.
  struct TCase {
    const char* Name;
    std::function<std::string()> Ask;
    std::function<void()> Change;
  } cases[] = {
      {"records",
       [] { return std::string(TableHasRecords("Sautorizados") ? "some" : "none"); },
       [] { ToggleRecords("Sautorizados"); }},
      {"layout", [] { return CodeTitle(); }, [this] { RenameCodeTitle(CodeTitle(), "Clave "); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string before = c.Ask();
    std::string changed;
    {
      const TSetupReads outer;
      EXPECT_EQ(TSetupReads::Current(), &outer);
      EXPECT_EQ(c.Ask(), before);
      c.Change();
      {
        const TSetupReads inner;
        EXPECT_EQ(TSetupReads::Current(), &outer);
        EXPECT_EQ(c.Ask(), before);  // the outer scope's answer
      }
      EXPECT_EQ(TSetupReads::Current(), &outer);
      EXPECT_EQ(c.Ask(), before);
    }
    EXPECT_EQ(TSetupReads::Current(), nullptr);
    changed = c.Ask();
    EXPECT_NE(changed, before);
    const TSetupReads next;
    EXPECT_EQ(c.Ask(), changed);
  }
}

TEST_F(SetupReadsTest, SystemParametersReadThroughTheScopeEqualThoseReadWithoutOne) {
  SetSystemText("MODO_IVA", "2");
  auto read = [] {
    std::string text = SystemParameterText("MODO_IVA") + "|" + std::to_string(SystemParameter("MODO_IVA")) + "|" +
                       SystemParameterText("NO_SUCH_FIELD") + "|" + std::to_string(SystemParameter("NO_SUCH_FIELD"));
    for (const std::string& key : ReadSystemParameterKeys()) text += "|" + key;
    return text;
  };
  const std::string outside = read();
  EXPECT_EQ(outside.substr(0, 7), "2|2||0|");
  {
    const TSetupReads reads;
    EXPECT_EQ(read(), outside);
    EXPECT_EQ(read(), outside);  // the kept table read again from its first row
  }
  // The scope's table is closed with it: the next scope reads a change.
  SetSystemText("MODO_IVA", "1");
  const TSetupReads next;
  EXPECT_EQ(SystemParameterText("MODO_IVA"), "1");
}

}  // namespace
}  // namespace tarvel::reports
