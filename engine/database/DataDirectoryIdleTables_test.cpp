// Source tables kept open between statements: reuse, give-back after the
// idle time, and exclusive opens of kept tables by this session and by
// another process.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectoryHooks.h"
#include "engine/database/DataTable.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testutil::AppendRecord;
using testutil::ErrorOf;
using testutil::ReadValue;
using testutil::SmallTableParams;
using testutil::TChild;
using testutil::TSessionOnFolder;
using testutil::TTableFolder;
using Clock = std::chrono::steady_clock;

// As an SQL statement opens and closes the tables it reads.
TDataTable* OpenSource(TSessionOnFolder& User, const std::string& Name) {
  return static_cast<TDataTable*>(
      User.Directory().OpenDataTable(Name, Name, false, false, false, true, false, true));
}

void CloseSource(TSessionOnFolder& User, TDataTable* Table) {
  User.Directory().CloseDataTable(Table, true, false, true, false);
}

class IdleTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = GetDataEngine().KeptTablesIdleTime;
    GetDataEngine().KeptTablesIdleTime = 200;
    TSessionOnFolder maker(folder);
    TDataTable* table = maker.Create("Orders", SmallTableParams());
    AppendRecord(*table, 7);
    maker.Close(table);
  }
  void TearDown() override { GetDataEngine().KeptTablesIdleTime = saved; }

  // Waits up to Limit for the directory to have given back every table.
  static bool GivenBackWithin(TDataDirectory& Directory, std::chrono::milliseconds Limit) {
    const auto end = Clock::now() + Limit;
    while (Directory.IdleTableCount() > 0) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::uint32_t saved = 0;
  TTableFolder folder;
};

TEST_F(IdleTablesTest, ClosedSourceTableIsKeptReusedAndGivenBack) {
  TSessionOnFolder user(folder);
  TDataTable* table = OpenSource(user, "Orders");
  CloseSource(user, table);
  // Kept, but closed to everything else of the directory.
  EXPECT_EQ(user.Directory().IdleTableCount(), 1u);
  EXPECT_FALSE(user.Directory().HasOpenTables());
  EXPECT_FALSE(user.Directory().DataTableExists("Orders", true, false));
  EXPECT_TRUE(table->IsOpen());
  // The next statement takes the same object back, files still open; so
  // does a live result's base table.
  TDirectoryTable* live = user.Directory().OpenDataTable("Orders", "Orders", false, false, true,
                                                         true, false, true);
  EXPECT_EQ(live, table);
  user.Directory().CloseDataTable(live, true, true, true, false);
  EXPECT_EQ(user.Directory().IdleTableCount(), 1u);
  EXPECT_EQ(OpenSource(user, "Orders"), table);
  EXPECT_EQ(user.Directory().IdleTableCount(), 0u);
  EXPECT_EQ(table->UseCount(), 1);
  EXPECT_EQ(ReadValue(*table, 1), 7);
  CloseSource(user, table);
  const auto closed = Clock::now();
  ASSERT_TRUE(GivenBackWithin(user.Directory(), std::chrono::seconds(30)));
  EXPECT_GE(Clock::now() - closed, std::chrono::milliseconds(200));
  // Opened afresh afterwards.
  table = OpenSource(user, "Orders");
  EXPECT_EQ(ReadValue(*table, 1), 7);
  CloseSource(user, table);
}

// Only a shared source table at its last close is kept (a live result's
// base table is one too).
TEST_F(IdleTablesTest, OtherClosesAreNotKept) {
  struct Case {
    const char* Name;
    bool Exclusive, SourceTable, ResultSet;
    std::uint32_t IdleTime;
  };
  const Case cases[] = {
      {"plain table", false, false, false, 200},
      {"exclusive source", true, true, false, 200},
      {"idle time 0", false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    GetDataEngine().KeptTablesIdleTime = c.IdleTime;
    TSessionOnFolder user(folder);
    TDirectoryTable* table = user.Directory().OpenDataTable(
        "Orders", "Orders", c.Exclusive, false, c.ResultSet, c.SourceTable, false, true);
    user.Directory().CloseDataTable(table, true, c.ResultSet, c.SourceTable, false);
    EXPECT_EQ(user.Directory().IdleTableCount(), 0u);
    EXPECT_FALSE(user.Directory().HasOpenTables());
  }
}

// A table this session keeps (idle, or through KeepTablesOpen) is closed
// when the same session opens it exclusively, deletes or renames it; one
// that a user still has open is refused as before.
TEST_F(IdleTablesTest, SessionCanHaveItsOwnKeptTableAlone) {
  enum class Kind { Idle, KeepTablesOpen };
  enum class Act { ExclusiveOpen, Delete, Rename };
  struct Case {
    const char* Name;
    Kind Keep;
    Act What;
  };
  const Case cases[] = {
      {"idle, exclusive open", Kind::Idle, Act::ExclusiveOpen},
      {"idle, delete", Kind::Idle, Act::Delete},
      {"idle, rename", Kind::Idle, Act::Rename},
      {"kept open, exclusive open", Kind::KeepTablesOpen, Act::ExclusiveOpen},
      {"kept open, delete", Kind::KeepTablesOpen, Act::Delete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      TSessionOnFolder maker(folder);
      maker.Close(maker.Create("Work", SmallTableParams()));
    }
    TSessionOnFolder user(folder, c.Keep == Kind::KeepTablesOpen);
    TDataTable* table = OpenSource(user, "Work");
    CloseSource(user, table);
    TDataDirectory& directory = user.Directory();
    switch (c.What) {
      case Act::ExclusiveOpen: {
        TDataTable* alone = nullptr;
        ASSERT_EQ(ErrorOf([&] { alone = user.Open("Work", true); }), 0u);
        EXPECT_TRUE(alone->Exclusive());
        // Held alone: another session of this process cannot open it.
        TSessionOnFolder other(folder);
        EXPECT_EQ(ErrorOf([&] { other.Open("Work"); }), TARVEL_OSEACCES);
        user.Close(alone);
        directory.DeleteDataTable("Work");
        break;
      }
      case Act::Delete:
        ASSERT_EQ(ErrorOf([&] { directory.DeleteDataTable("Work"); }), 0u);
        EXPECT_FALSE(directory.DataTableExists("Work", false, false));
        break;
      case Act::Rename:
        ASSERT_EQ(ErrorOf([&] { directory.RenameDataTable("Work", &directory, "Moved", false); }),
                  0u);
        EXPECT_TRUE(directory.DataTableExists("Moved", false, false));
        directory.DeleteDataTable("Moved");
        break;
    }
    EXPECT_EQ(directory.IdleTableCount(), 0u);
  }
  // A table in use stays refused.
  TSessionOnFolder user(folder, true);
  TDataTable* used = OpenSource(user, "Orders");
  EXPECT_EQ(ErrorOf([&] { user.Open("Orders", true); }), TARVEL_OSEACCES);
  CloseSource(user, used);
}

// Another process that retries an exclusive open (ALTER, OPTIMIZE, DROP)
// gets the table once this session has left it idle for the idle time; a
// table kept by KeepTablesOpen stays refused.
TEST_F(IdleTablesTest, ExclusiveOpenOfAnotherProcessSucceedsAfterTheIdleTime) {
  struct Case {
    const char* Name;
    bool KeepTablesOpen;
    int RetryMilliseconds;
    int Expected;  // the child's exit status
  };
  const Case cases[] = {
      {"idle table given back", false, 30000, 0},
      {"KeepTablesOpen keeps it", true, 4000, 1},
  };
  // Long enough for the other process, already started, to be refused
  // first on a loaded machine.
  GetDataEngine().KeptTablesIdleTime = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TChild child([&](TChild& Self) {
      TSessionOnFolder other(folder);
      Self.Send('r');
      if (Self.Receive() != 'k') return 3;
      const auto end = Clock::now() + std::chrono::milliseconds(c.RetryMilliseconds);
      int refused = 0;
      for (;;) {
        TDataTable* table = nullptr;
        const auto code = ErrorOf([&] { table = other.Open("Orders", true); });
        if (code == 0) {
          const bool ok = ReadValue(*table, 1) == 7;
          other.Close(table);
          if (!ok) return 2;
          // Refused at first: the table was kept.
          return refused > 0 ? 0 : 5;
        }
        if (code != TARVEL_OSEACCES) return 4;
        ++refused;
        if (Clock::now() > end) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'r');
    TSessionOnFolder user(folder, c.KeepTablesOpen);
    TDataTable* table = OpenSource(user, "Orders");
    EXPECT_EQ(ReadValue(*table, 1), 7);
    CloseSource(user, table);
    child.Send('k');
    EXPECT_EQ(child.Wait(), c.Expected);
  }
}

// Tables whose give-back by the keeper's thread is slow: the keeper says
// when it has begun closing a kept table's files, then takes Delay to close
// them. Installed while it lives (no directory may exist then).
class TSlowGiveBackHooks : public TDataDirectoryHooks {
 public:
  explicit TSlowGiveBackHooks(std::chrono::milliseconds Delay)
      : FDelay(Delay), FPrevious(SetDataDirectoryHooks(this)) {}
  ~TSlowGiveBackHooks() override { SetDataDirectoryHooks(FPrevious); }
  std::unique_ptr<TDirectoryTable> NewDataTable(TDataDirectory* Owner) override {
    return std::make_unique<TSlowTable>(Owner, *this);
  }
  // Waits up to Limit for the keeper to begin closing a table.
  bool KeeperClosing(std::chrono::milliseconds Limit) const {
    const auto end = Clock::now() + Limit;
    while (!FClosing) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  class TSlowTable : public TDataTable {
   public:
    TSlowTable(TDataDirectory* Owner, TSlowGiveBackHooks& Hooks) : TDataTable(Owner), FHooks(Hooks) {}
    void CloseIdleFiles() override {
      if (std::this_thread::get_id() != FHooks.FTestThread) {
        FHooks.FClosing = true;
        std::this_thread::sleep_for(FHooks.FDelay);
      }
      TDataTable::CloseIdleFiles();
    }

   private:
    TSlowGiveBackHooks& FHooks;
  };
  const std::chrono::milliseconds FDelay;
  const std::thread::id FTestThread = std::this_thread::get_id();
  std::atomic<bool> FClosing{false};
  TDataDirectoryHooks* FPrevious;
};

// What the session does to a table right while the keeper's thread gives
// it back (its idle time over) waits for the keeper to have closed the
// table's files: it is not refused as a table still open.
TEST_F(IdleTablesTest, ATableBeingGivenBackByTheKeeperIsClosedBeforeTheSessionUsesIt) {
  enum class Act { Delete, Create, ExclusiveOpen, Rename };
  const std::pair<const char*, Act> cases[] = {
      {"delete", Act::Delete},
      {"create anew", Act::Create},
      {"exclusive open", Act::ExclusiveOpen},
      {"rename", Act::Rename},
  };
  GetDataEngine().KeptTablesIdleTime = 20;
  for (const auto& [name, act] : cases) {
    SCOPED_TRACE(name);
    {
      TSessionOnFolder maker(folder);
      TDataTable* table = maker.Create("Work", SmallTableParams());
      AppendRecord(*table, 9);
      maker.Close(table);
    }
    TSlowGiveBackHooks hooks(std::chrono::milliseconds(300));
    TSessionOnFolder user(folder);
    TDataDirectory& directory = user.Directory();
    CloseSource(user, OpenSource(user, "Work"));
    ASSERT_TRUE(hooks.KeeperClosing(std::chrono::seconds(30)));
    switch (act) {
      case Act::Delete:
        EXPECT_EQ(ErrorOf([&] { directory.DeleteDataTable("Work"); }), 0u);
        EXPECT_FALSE(directory.DataTableExists("Work", false, false));
        break;
      case Act::Create:
        EXPECT_EQ(ErrorOf([&] { user.Close(user.Create("Work", SmallTableParams())); }), 0u);
        directory.DeleteDataTable("Work");
        break;
      case Act::ExclusiveOpen: {
        TDataTable* alone = nullptr;
        ASSERT_EQ(ErrorOf([&] { alone = user.Open("Work", true); }), 0u);
        EXPECT_EQ(ReadValue(*alone, 1), 9);
        user.Close(alone);
        directory.DeleteDataTable("Work");
        break;
      }
      case Act::Rename:
        EXPECT_EQ(ErrorOf([&] { directory.RenameDataTable("Work", &directory, "Moved", false); }), 0u);
        EXPECT_TRUE(directory.DataTableExists("Moved", false, false));
        directory.DeleteDataTable("Moved");
        break;
    }
    EXPECT_EQ(directory.IdleTableCount(), 0u);
  }
}

// A process forked while the keeper's thread runs: the child keeps and
// gives back its own tables (with a thread of its own, the parent's not
// being copied), and the parent's keeper goes on.
TEST_F(IdleTablesTest, AForkedChildGivesBackItsOwnKeptTables) {
  TSessionOnFolder user(folder);
  CloseSource(user, OpenSource(user, "Orders"));
  ASSERT_EQ(user.Directory().IdleTableCount(), 1u);
  TChild child([&](TChild& Self) {
    if (Self.Receive() != 'k') return 3;
    TSessionOnFolder other(folder);
    TDataTable* table = OpenSource(other, "Orders");
    if (ReadValue(*table, 1) != 7) return 2;
    CloseSource(other, table);
    if (other.Directory().IdleTableCount() != 1) return 4;
    return GivenBackWithin(other.Directory(), std::chrono::seconds(30)) ? 0 : 1;
  });
  ASSERT_TRUE(child.Started());
  child.Send('k');
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(GivenBackWithin(user.Directory(), std::chrono::seconds(30)));
}

}  // namespace
}  // namespace tarvel
