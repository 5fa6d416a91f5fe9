// Swapping a rebuilt table in: a swap stopped midway is finished by the
// next session on the folder, never while its journal is held; a journal
// cut while written moves nothing.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/database/TableSwap.h"
#include "engine/files/TableFile_testutil.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSFile.h"

namespace tarvel {
namespace {

using namespace testutil;

// Refuses the Nth rename (counting from 1).
class TFailRename : public os::TFileSystem {
 public:
  explicit TFailRename(int FailAt) : FFailAt(FailAt) { os::SetFileSystem(this); }
  ~TFailRename() override { os::SetFileSystem(nullptr); }
  int RenameNoReplace(const char* from, const char* to) override {
    if (++FRenames == FFailAt) {
      errno = EIO;
      return -1;
    }
    return os::DefaultFileSystem().RenameNoReplace(from, to);
  }

 private:
  int FFailAt;
  int FRenames = 0;
};

// "T" holding 1 and "W" holding 2 and 3 (the rebuilt table).
void MakeTables(const TTableFolder& Folder) {
  TSessionOnFolder session(Folder);
  TDataTable* table = session.Create("T", SmallTableParams());
  AppendRecord(*table, 1);
  session.Close(table);
  TDataTable* work = session.Create("W", SmallTableParams());
  AppendRecord(*work, 2);
  AppendRecord(*work, 3);
  session.Close(work);
}

std::int32_t RecordsOf(TSessionOnFolder& Session, const std::string& Name) {
  TDataTable* table = Session.Open(Name);
  const std::int32_t count = table->RecordCount();
  Session.Close(table);
  return count;
}

bool Exists(const TTableFolder& Folder, const std::string& File) {
  return std::filesystem::exists(Folder.File(File));
}

// The journal's rename is the first; the table's files follow (the data
// file's move to its backup name the second).
TEST(TableSwap, SwapStoppedMidwayIsFinishedByTheNextSessionOnly) {
  TTableFolder folder;
  MakeTables(folder);
  {
    TSessionOnFolder session(folder);
    TFailRename failing(3);
    EXPECT_THROW(session.Directory().SwapDataTable("T", &session.Directory(), "W",
                                                    TDataDirectory::TSwapSaving::Backup),
                 ETarvelEngineError);
  }
  ASSERT_TRUE(Exists(folder, "T.swj"));
  ASSERT_FALSE(Exists(folder, "T.dat"));

  // A live swap holds its journal: nothing is touched.
  {
    os::TOSFile holder;
    ASSERT_TRUE(holder.Open(folder.File("T.swj"), false, true, false));
    EXPECT_FALSE(TTableSwap::Recover(folder.PathText() + "\\", "T"));
    TSessionOnFolder session(folder);
    EXPECT_FALSE(session.Directory().DataTableExists("T", false, false));
    EXPECT_TRUE(Exists(folder, "T.swj"));
  }

  TSessionOnFolder session(folder);
  EXPECT_FALSE(Exists(folder, "T.swj"));
  EXPECT_EQ(RecordsOf(session, "T"), 2);
  EXPECT_FALSE(Exists(folder, "W.dat"));
  EXPECT_FALSE(Exists(folder, "W.idx"));
  EXPECT_TRUE(Exists(folder, "T.dbk"));
  EXPECT_TRUE(Exists(folder, "T.ibk"));
}

// A table whose files are spelt otherwise than the name it is rebuilt by
// keeps their spelling: every file of the rebuilt table, and its backups,
// under the spelling on disk, none under the caller's.
TEST(TableSwap, ARebuiltTableKeepsTheSpellingOfItsFiles) {
  TTableFolder folder;
  {
    TSessionOnFolder session(folder);
    TDataTable* table = session.Create("SUsuarios", SmallTableParams());
    AppendRecord(*table, 1);
    session.Close(table);
    TDataTable* work = session.Create("W", SmallTableParams());
    AppendRecord(*work, 2);
    AppendRecord(*work, 3);
    session.Close(work);
  }
  for (const auto saving : {TDataDirectory::TSwapSaving::Backup, TDataDirectory::TSwapSaving::Delete}) {
    SCOPED_TRACE(saving == TDataDirectory::TSwapSaving::Backup ? "backup" : "delete");
    TSessionOnFolder session(folder);
    session.Directory().SwapDataTable("Susuarios", &session.Directory(), "W", saving);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Native()))
      names.insert(entry.path().filename().string());
    EXPECT_TRUE(names.count("SUsuarios.dat") == 1 && names.count("SUsuarios.idx") == 1);
    EXPECT_EQ(names.count("Susuarios.dat") + names.count("Susuarios.idx"), 0u);
    EXPECT_EQ(RecordsOf(session, "SUsuarios"), 2);
    // The next round rebuilds it from a fresh work table.
    TDataTable* work = session.Create("W", SmallTableParams());
    AppendRecord(*work, 2);
    AppendRecord(*work, 3);
    session.Close(work);
  }
}

// A failure before any file of the table moved leaves both tables and no
// journal.
TEST(TableSwap, RefusedFirstMoveLeavesBothTables) {
  TTableFolder folder;
  MakeTables(folder);
  TSessionOnFolder session(folder);
  {
    TFailRename failing(2);
    EXPECT_THROW(session.Directory().SwapDataTable("T", &session.Directory(), "W",
                                                    TDataDirectory::TSwapSaving::Backup),
                 ETarvelEngineError);
  }
  EXPECT_FALSE(Exists(folder, "T.swj"));
  EXPECT_EQ(RecordsOf(session, "T"), 1);
  EXPECT_EQ(RecordsOf(session, "W"), 2);
}

// Journals that do not read back whole (cut at any length, or with a byte
// changed) were never acted on: they go, and the files stay.
TEST(TableSwap, DamagedJournalIsDroppedWithoutMovingFiles) {
  TTableFolder folder;
  MakeTables(folder);
  {
    TSessionOnFolder session(folder);
    TFailRename failing(3);
    EXPECT_THROW(session.Directory().SwapDataTable("T", &session.Directory(), "W",
                                                    TDataDirectory::TSwapSaving::Delete),
                 ETarvelEngineError);
  }
  const std::vector<std::uint8_t> journal = ReadFileBytes(folder.File("T.swj"));
  ASSERT_GT(journal.size(), 40u);
  struct TDamage {
    const char* Name;
    std::size_t Keep;      // bytes kept
    std::size_t Flip;      // byte changed (past Keep: none)
  };
  const TDamage damages[] = {{"empty", 0, SIZE_MAX},
                             {"cut in the entries", journal.size() / 2, SIZE_MAX},
                             {"digest cut", journal.size() - 1, SIZE_MAX},
                             {"a path byte changed", journal.size(), 12}};
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    std::vector<std::uint8_t> bytes(journal.begin(), journal.begin() + damage.Keep);
    if (damage.Flip < bytes.size()) bytes[damage.Flip] ^= 0x20;
    std::filesystem::remove(folder.File("T.swj"));
    std::FILE* file = std::fopen(folder.File("T.swj").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    EXPECT_TRUE(TTableSwap::Recover(folder.PathText() + "\\", "T"));
    EXPECT_FALSE(Exists(folder, "T.swj"));
    EXPECT_FALSE(Exists(folder, "T.dat"));  // deleted before the stop
    EXPECT_TRUE(Exists(folder, "W.dat"));
  }
}

}  // namespace
}  // namespace tarvel
