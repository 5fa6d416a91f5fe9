/*
 * Drives a data directory through a session: creating, opening, sharing, closing, renaming and
 * deleting tables, the sorted list of open tables, callbacks, and exchanges with a server. Most
 * local tests install hooks that supply fake tables, so the directory's own bookkeeping runs while
 * no table content is written; the parameterised tests run once in memory and once on a disk
 * folder. Remote tests queue the server's replies before the call and afterwards inspect the
 * recorded requests. Hooks, memory files and the server flag belong to the whole process, so a
 * test that changes them has to put them back for the next one.
 */
#include "engine/database/DataDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/database/DataDirectory_testutil.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"
#include "engine/base/EngineError.h"
#include "engine/files/TableFile_testutil.h"
#include "engine/base/OSRoutines.h"
#include "platform/os/PathText.h"

namespace tarvel {
namespace {

using testing::TFakeClient;
using testing::TFakeHooks;
using testing::TFakeRemoteSession;
using testing::TFakeTable;
using testutil::ErrorOf;

// Keeps the directory's own order rather than sorting, so comparisons against this result also
// check that the list of open tables is sorted.
std::vector<std::string> TableNames(const TDataDirectory& d) {
  std::vector<std::string> names;
  for (const auto& t : d.DataTableList()) names.push_back(t->TableName());
  return names;
}

// The cast is unchecked, so it is valid only for tables made while a TFakeHooks is installed.
TFakeTable* Fake(TDirectoryTable* Table) { return static_cast<TFakeTable*>(Table); }

// A database of one session, in memory or in a fresh disk folder.
class DirectoryTest : public ::testing::TestWithParam<bool> {
 protected:
  // On disk, the session gets the path in the engine's own text form, while folder keeps the
  // native form that std::filesystem needs.
  void SetUp() override {
    if (InMemory()) {
      directory = session.OpenDataDirectory("Memory", "", false, false, true);
      return;
    }
    // A missing or empty variable falls back to /tmp.
    const char* root = std::getenv("TARVEL_TEST_TMP");
    std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    // mkdtemp overwrites the six X characters in place, so the string must be writable, and
    // afterwards it holds the name of the folder that was made.
    std::string pattern = (base / "directory-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Set only once the folder exists, so TearDown never removes a path that this test did not
    // create. In memory it stays empty.
    folder = pattern;
    std::string pathText;
    ASSERT_TRUE(os::PathTextFromNative(folder, pathText));
    directory = session.OpenDataDirectory("Sales", pathText, false, false, true);
  }
  // The directory goes first, so that its tables are released before their files disappear. Memory
  // files belong to the engine rather than to the session, and would otherwise show up in the next
  // test.
  void TearDown() override {
    session.CloseDataDirectory(directory, true);
    GetDataEngine().FreeMemoryFiles();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  bool InMemory() const { return GetParam(); }

  // The table comes back open, exclusive and with one use, so a test that just needs the file to
  // exist closes the result at once.
  TDirectoryTable* Create(const std::string& Name) {
    return directory->CreateDataTable(Name, nullptr, false, false);
  }
  // An ordinary, counted open: the seventh argument, which marks a system open, is false. The same
  // text serves as both names, so the list shows the table as it was spelled here.
  TDirectoryTable* Open(const std::string& Name, bool Exclusive = false) {
    return directory->OpenDataTable(Name, Name, Exclusive, false, false, false, false, true);
  }
  void Close(TDirectoryTable* Table) { directory->CloseDataTable(Table, true, false, false, false); }
  // The stale entry shows that ListTableNames replaces the caller's list instead of adding to it.
  // Sorting makes the comparison independent of the order in which files are found.
  std::vector<std::string> Listed() {
    std::vector<std::string> names{"stale"};
    directory->ListTableNames(names, false);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before the session because members are destroyed in reverse order: the session and
  // its directories must be gone before the previous hooks return.
  TFakeHooks hooks;
  TDataSession session{&GetDataEngine()};
  TDataDirectory* directory = nullptr;
  std::string folder;
};

// The parameter is what InMemory returns, so each test of the fixture appears once with the suffix
// Memory and once with Disk.
INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, DirectoryTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

TEST_P(DirectoryTest, CreateListExistsRenameDelete) {
  EXPECT_EQ(directory->InMemory(), InMemory());
  TDirectoryTable* orders = Create("Orders");
  EXPECT_EQ(orders->UseCount(), 1);
  EXPECT_TRUE(orders->Exclusive());
  Close(orders);
  EXPECT_FALSE(directory->HasOpenTables());
  Close(Create("Items"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Items", "Orders"}));
  // The lookup ignores case and accepts a name with or without its extension, for a closed table
  // as well. The second argument restricts it to open tables.
  EXPECT_TRUE(directory->DataTableExists("orders", false, false));
  EXPECT_TRUE(directory->DataTableExists("Orders.dat", false, false));
  EXPECT_FALSE(directory->DataTableExists("Orders", true, false));  // not open
  EXPECT_FALSE(directory->DataTableExists("Nothing", false, false));

  // A null target directory keeps the table in this one.
  directory->RenameDataTable("Orders", nullptr, "Sales", false);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Items", "Sales"}));
  directory->DeleteDataTable("Items");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Sales"}));
  EXPECT_FALSE(directory->DataTableExists("Items", false, false));
}

// With the second argument true the path is a prefix, not a folder: a folder ending in "abc" also
// matches its sibling ending in "abc2". Subfolders are not searched, so Deep is missing, and
// notes.txt is dropped for its extension.
TEST_P(DirectoryTest, PartialDirectoryListsEveryFolderBeginningWithThePath) {
  if (InMemory()) GTEST_SKIP() << "folders are a disk matter";
  Close(Create("Mine"));
  std::string sibling = folder + "2";
  std::filesystem::create_directories(sibling + "/deeper");
  std::ofstream(sibling + "/Theirs.dat") << "x";
  std::ofstream(sibling + "/deeper/Deep.dat") << "x";
  std::ofstream(sibling + "/notes.txt") << "x";
  std::vector<std::string> names;
  directory->ListTableNames(names, true);
  // TearDown removes only folder, so the sibling has to be cleared away here.
  std::filesystem::remove_all(sibling);
  EXPECT_EQ(names, (std::vector<std::string>{"Mine", "Theirs"}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Mine"}));
}

// Tables are opened in another order and another case than they were created, which shows that the
// list sorts without regard to case and keeps the spelling used for opening.
TEST_P(DirectoryTest, OpenTablesStaySortedAndAreFoundWithoutCase) {
  for (const char* name : {"Beta", "alpha", "Delta", "charlie"}) Close(Create(name));
  std::vector<TDirectoryTable*> open;
  for (const char* name : {"Delta", "beta", "ALPHA", "Charlie"}) open.push_back(Open(name));
  EXPECT_EQ(TableNames(*directory),
            (std::vector<std::string>{"ALPHA", "beta", "Charlie", "Delta"}));
  // Blanks around the name are ignored. charlie is third in ALPHA, beta, Charlie, Delta, hence
  // index 2.
  std::int32_t index = -1;
  EXPECT_TRUE(directory->FindOpenDataTable("  charlie ", index));
  EXPECT_EQ(index, 2);
  // On a miss the index is the place where the name would be inserted: Bz falls between beta and
  // Charlie, giving 2, and Zulu falls after all four, giving 4.
  EXPECT_FALSE(directory->FindOpenDataTable("Bz", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(directory->FindOpenDataTable("Zulu", index));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(Open("delta"), open[0]);  // joins the shared object
  EXPECT_EQ(open[0]->UseCount(), 2);
  // Each table is closed once. Delta had two uses, so it alone remains until the extra close
  // below.
  for (auto* t : open) Close(t);
  EXPECT_EQ(TableNames(*directory), (std::vector<std::string>{"Delta"}));
  Close(open[0]);
  EXPECT_FALSE(directory->HasOpenTables());
  // Zero live objects means that the closed tables were destroyed, not merely taken off the list.
  EXPECT_EQ(TFakeTable::LiveCount, 0);
}

// Shared and exclusive opens shut each other out in both directions, and creating, deleting and
// renaming need a table nobody holds. The use count checked after the refused open shows that a
// refusal leaves no trace on the existing object.
TEST_P(DirectoryTest, ExclusiveConflictsRaiseAccess) {
  Close(Create("T"));
  TDirectoryTable* shared = Open("T");
  EXPECT_EQ(ErrorOf([&] { Open("T", true); }), TARVEL_OSEACCES);
  Close(shared);
  TDirectoryTable* exclusive = Open("T", true);
  EXPECT_EQ(ErrorOf([&] { Open("T"); }), TARVEL_OSEACCES);
  EXPECT_EQ(exclusive->UseCount(), 1);
  EXPECT_EQ(ErrorOf([&] { Create("T"); }), TARVEL_OSEACCES);  // in use
  EXPECT_EQ(ErrorOf([&] { directory->DeleteDataTable("t"); }), TARVEL_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { directory->RenameDataTable("T", nullptr, "U", false); }),
            TARVEL_OSEACCES);
  Close(exclusive);
}

// The failed open must neither list Missing nor leave its object behind: the single live table is
// Kept.
TEST_P(DirectoryTest, AFailedOpenLeavesTheListAsItWas) {
  Close(Create("Kept"));
  TDirectoryTable* kept = Open("Kept");
  EXPECT_EQ(ErrorOf([&] { Open("Missing"); }), TARVEL_OSENOENT);
  EXPECT_EQ(TableNames(*directory), (std::vector<std::string>{"Kept"}));
  EXPECT_EQ(TFakeTable::LiveCount, 1);
  Close(kept);
}

// With the setting on, a shared table stays listed with zero uses after its last close, and the
// next open returns the same object. Deleting the table frees that idle object too, without
// turning the setting off.
TEST_P(DirectoryTest, KeptOpenTableStaysUntilDeleted) {
  directory->SetKeepTablesOpen(true);
  Close(Create("Log"));  // exclusive: freed even when kept open
  EXPECT_FALSE(directory->HasOpenTables());
  TDirectoryTable* log = Open("Log");
  Close(log);
  ASSERT_EQ(TableNames(*directory), (std::vector<std::string>{"Log"}));
  EXPECT_EQ(log->UseCount(), 0);
  EXPECT_EQ(Open("Log"), log);  // reopened through the kept object
  Close(log);
  directory->DeleteDataTable("Log");
  EXPECT_FALSE(directory->HasOpenTables());
  EXPECT_TRUE(directory->KeepTablesOpen());
  EXPECT_FALSE(directory->DataTableExists("Log", false, false));
}

// A rename has to reposition the listed object, since the indexes given by FindOpenDataTable
// depend on sorted names: B stands before M, but as Z it belongs behind it.
TEST_P(DirectoryTest, RenamingAKeptTableMovesItInTheList) {
  directory->SetKeepTablesOpen(true);
  for (const char* name : {"B", "M"}) Close(Create(name));
  Close(Open("B"));
  Close(Open("M"));
  directory->RenameDataTable("B", nullptr, "Z", false);
  EXPECT_EQ(TableNames(*directory), (std::vector<std::string>{"M", "Z"}));
  // Onto the name of another open table of the list: refused, nothing moves.
  EXPECT_EQ(ErrorOf([&] { directory->RenameDataTable("Z", nullptr, "M", false); }),
            TARVEL_OSEACCES);
  EXPECT_EQ(TableNames(*directory), (std::vector<std::string>{"M", "Z"}));
  EXPECT_TRUE(directory->DataTableExists("Z", false, false));
}

TEST_P(DirectoryTest, ClosingATableTheDirectoryDoesNotHoldRaisesNotFound) {
  // A second in-memory directory with its own path. Closing through it must fail and leave the
  // table open in its real owner, which then closes it normally.
  TDataDirectory* other = session.OpenDataDirectory("Memory", "\\elsewhere", false, false, true);
  Close(Create("Mine"));
  TDirectoryTable* mine = Open("Mine");
  EXPECT_EQ(ErrorOf([&] { other->CloseDataTable(mine, true, false, false, false); }),
            TARVEL_OSENOENT);
  Close(mine);
  EXPECT_EQ(ErrorOf([&] { Close(mine); }), TARVEL_OSENOENT);  // already freed
  session.CloseDataDirectory(other, true);
}

// Names are compared on their first 60 characters. Seventy characters with the same first 60
// therefore match the open table, while a name of 59 does not.
TEST_P(DirectoryTest, LongNamesCountSixtyCharactersAgainstOpenTables) {
  std::string sixty(60, 'n');
  Close(Create(sixty));
  TDirectoryTable* t = Open(sixty);
  EXPECT_TRUE(directory->DataTableExists(sixty + "0123456789", true, false));
  EXPECT_FALSE(directory->DataTableExists(sixty.substr(1), true, false));
  Close(t);
}

// Temporary names are a short prefix, a number and the extension. Cutting the five characters of
// "0.dat" from the first result yields the prefix; once files 0 and 1 exist, the next free number
// is 2. Closed tables count, because the files matter and not the open list.
TEST_P(DirectoryTest, TempNamesSkipExistingFiles) {
  std::string first = directory->GetTempDataTableName();
  std::string prefix = first.substr(0, first.size() - std::string("0.dat").size());
  EXPECT_EQ(first, prefix + "0.dat");
  EXPECT_LE(prefix.size(), 5u);
  Close(Create(prefix + "0"));
  Close(Create(prefix + "1"));
  EXPECT_EQ(directory->GetTempDataTableName(), prefix + "2.dat");
}

// A system open leaves the use count at zero, and an exclusive system open of the same table joins
// the object instead of being refused. One system close then removes it, although it was opened
// twice.
TEST_P(DirectoryTest, SystemOpensDoNotCountUses) {
  Close(Create("S"));
  TDirectoryTable* t =
      directory->OpenDataTable("S", "S", false, false, false, false, true, true);
  EXPECT_EQ(t->UseCount(), 0);
  EXPECT_EQ(directory->OpenDataTable("S", "S", true, false, false, false, true, true), t);
  directory->CloseDataTable(t, true, false, false, true);
  EXPECT_FALSE(directory->HasOpenTables());
}

// ---- read-only and transactions -------------------------------------------------------

TEST(DirectoryReadOnly, WithoutALockFileNothingIsChanged) {
  TFakeHooks hooks;
  // Must be set before the directory is opened, because the fake lock file takes the flag when it
  // is made.
  hooks.ReadOnlyLockFile = true;
  TDataSession session(&GetDataEngine());
  TDataDirectory* d = session.OpenDataDirectory("Memory", "\\ro", false, false, true);
  EXPECT_TRUE(d->ReadOnly());
  EXPECT_EQ(ErrorOf([&] { d->CreateDataTable("T", nullptr, false, false); }), TARVEL_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { d->RenameDataTable("T", nullptr, "U", false); }), TARVEL_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { d->DeleteDataTable("T"); }), TARVEL_OSEACCES);
  // The failing table and the directory are recorded with the error. For the database, that is the
  // path and not the name "Memory".
  EXPECT_EQ(GetDataEngine().LastErrorTableName(), "T");
  EXPECT_EQ(GetDataEngine().LastErrorDatabaseName(), "\\ro");
}

TEST(DirectoryTransactions, FreeingALocalDirectoryRollsBack) {
  TFakeHooks hooks;
  TDataSession session(&GetDataEngine());
  TDataDirectory* d = session.OpenDataDirectory("Memory", "", false, false, true);
  // Closing the directory while this flag is set calls the rollback hook, which counts the call
  // and clears the flag.
  d->SetInTransaction(true);
  session.CloseDataDirectory(d, false);
  EXPECT_EQ(hooks.Rollbacks, 1);
}

TEST(DirectoryTransactions, TablesJoinAnUnrestrictedTransactionAndCloseAfterIt) {
  TFakeHooks hooks;
  TDataSession session(&GetDataEngine());
  TDataDirectory* d = session.OpenDataDirectory("Memory", "", false, false, true);
  d->CreateDataTable("T", nullptr, false, false);
  // Creation left the table exclusively open, so it is closed here before the shared open inside
  // the transaction.
  d->CloseDataTable(d->DataTableList()[0].get(), true, false, false, false);
  d->SetInTransaction(true);
  auto* t = Fake(d->OpenDataTable("T", "T", false, false, false, false, false, true));
  EXPECT_TRUE(t->InTransaction());
  // The use count drops to zero, yet the object must stay because the transaction still refers to
  // it.
  d->CloseDataTable(t, true, false, false, false);
  ASSERT_TRUE(d->HasOpenTables());  // held by the transaction
  // No commit runs here, so both flags are cleared by hand; CloseUnusedTables can then free the
  // idle table, and the delete finds it no longer in use.
  t->SetInTransaction(false);
  d->SetInTransaction(false);
  d->CloseUnusedTables();
  EXPECT_FALSE(d->HasOpenTables());
  d->DeleteDataTable("T");
  session.CloseDataDirectory(d, false);
  GetDataEngine().FreeMemoryFiles();
}

// ---- registration and callbacks ---------------------------------------------------------

TEST(DirectoryRegistration, ResetAndFreeOrderAndIgnoredRemovals) {
  TFakeHooks hooks;
  // Lives outside the inner block because the clients write to it from their destructors while the
  // session is being destroyed.
  std::vector<std::string> log;
  {
    TDataSession session(&GetDataEngine());
    TDataDirectory* d = session.OpenDataDirectory("Memory", "", false, false, true);
    // Clients register themselves in their constructor. The directory frees those still
    // registered, so just the one deleted below needs an explicit delete.
    new TFakeClient(d, false, "cursor1", &log);
    auto* gone = new TFakeClient(d, false, "cursor2", &log);
    new TFakeClient(d, true, "statement", &log);
    delete gone;  // unregisters itself
    // A null cursor is ignored, leaving cursor1 as the one registered cursor.
    d->RemoveDataCursor(nullptr);
    EXPECT_EQ(d->DataCursorList().size(), 1u);
    log.clear();
    d->Reset();
    // Statements are reset before cursors, although the statement was registered last.
    EXPECT_EQ(log, (std::vector<std::string>{"reset statement", "reset cursor1"}));
    log.clear();
  }  // the session frees the directory, which frees what is still registered
  // Freeing resets every remaining client before it destroys the first one, with statements ahead
  // of cursors in both passes.
  EXPECT_EQ(log, (std::vector<std::string>{"reset statement", "reset cursor1", "free statement",
                                           "free cursor1"}));
}

// Receives what the callbacks report; its address is passed as client data, so it must outlive the
// calls made with it.
struct TStepLog {
  std::vector<std::pair<std::string, int>> Steps;
  std::vector<std::string> Lines;
};
// The client data comes back untyped, so both recorders require that they were registered with a
// TStepLog.
bool RecordStep(TClientData Data, const std::string& Step, std::uint16_t Percent) {
  static_cast<TStepLog*>(Data)->Steps.emplace_back(Step, Percent);
  return true;
}
bool RecordLine(TClientData Data, const std::string& Line) {
  static_cast<TStepLog*>(Data)->Lines.push_back(Line);
  return true;
}

TEST(DirectoryCallbacks, SteppedProgressNamesTheFileKind) {
  TFakeHooks hooks;
  TDataSession session(&GetDataEngine());
  TDataDirectory* d = session.OpenDataDirectory("Memory", "", false, false, true);
  d->DoSteppedProgress("x.dat", 1);  // no callback: nothing
  TStepLog log;
  d->SetSteppedProgressCallback(&log, RecordStep);
  d->SetLogCallback(&log, RecordLine);
  // A null step means that the callback must not be called at all.
  struct Case {
    const char* file;
    const char* step;
  } cases[] = {
      {"C:\\Data\\Orders.dat", "Orders (data)"},
      {"C:\\Data\\Orders.IDX", "Orders (indexes)"},
      {"Orders.blb", "Orders (BLOBs)"},
      {"C:\\Data\\Orders.txt", nullptr},
      {"C:\\Da.ta\\Orders", nullptr},
  };
  // The step text is the bare file name plus a kind taken from the extension in any case, so
  // Orders.IDX gives "Orders (indexes)". An unknown extension reports nothing, and the dot in the
  // folder Da.ta must not be mistaken for the start of one.
  for (const auto& c : cases) {
    log.Steps.clear();
    d->DoSteppedProgress(c.file, 40);
    if (c.step == nullptr) {
      EXPECT_TRUE(log.Steps.empty()) << c.file;
    } else {
      ASSERT_EQ(log.Steps.size(), 1u) << c.file;
      EXPECT_EQ(log.Steps[0].first, c.step);
      EXPECT_EQ(log.Steps[0].second, 40);
    }
  }
  d->DoLog("line");
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"line"}));
  TStepLog other;
  // Swaps the client data but keeps the function. The last case left log.Steps empty, so the step
  // below can only have gone to the new log.
  d->CheckCallbacks(&other);
  d->DoSteppedProgress("a.dat", 5);  // the callback now gets the new client data
  EXPECT_TRUE(log.Steps.empty());
  EXPECT_EQ(other.Steps.size(), 1u);
  // The logs are destroyed before the session and its directory, so the progress callback is
  // detached while they still exist.
  d->SetSteppedProgressCallback(nullptr, nullptr);
}

// ---- remote directories ----------------------------------------------------------------------

class RemoteDirectoryTest : public ::testing::Test {
 protected:
  // Opening a remote directory is itself an exchange, so its reply must be queued first. The 9 in
  // it is the number that later requests carry for this directory. Clearing the requests leaves
  // each test with only its own.
  void SetUp() override {
    session.Replies.push_back(
        {0, 0, {TFakeRemoteSession::Int32(9), TFakeRemoteSession::Byte(0)}});
    directory = session.OpenDataDirectory("Sales", "", false, false, true);
    session.Requests.clear();
  }
  TFakeRemoteSession session;
  TDataDirectory* directory = nullptr;
};

// Names keep the server's order and replace the old content of the list. The zero count of reads
// outside the lock shows that the whole reply is unpacked before the request ends.
TEST_F(RemoteDirectoryTest, TableNamesComeFromTheServer) {
  session.Replies.push_back(
      {0, 0, {TFakeRemoteSession::Int32(2), std::string("Orders"), std::string("Items")}});
  std::vector<std::string> names{"stale"};
  directory->ListTableNames(names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"Orders", "Items"}));
  ASSERT_EQ(session.Requests.size(), 1u);
  EXPECT_EQ(session.Requests[0].Code, 50);
  EXPECT_EQ(session.Requests[0].Values, (std::vector<std::string>{TFakeRemoteSession::Int32(9)}));
  EXPECT_EQ(session.UnpacksOutsideLock, 0);
  EXPECT_EQ(directory->ProperDataDirectoryName(), "Sales");
}

TEST(DirectoryNames, ProperNameIsTheFolderLocallyAndTheNameOnAServer) {
  TFakeHooks hooks;
  TDataSession session(&GetDataEngine());
  TDataDirectory* d = session.OpenDataDirectory("Sales", "C:\\Data\\Sales", false, false, true);
  EXPECT_EQ(d->ProperDataDirectoryName(), "C:\\Data\\Sales");
  // The engine is shared by all tests, so the flag is put back as soon as the name has been
  // checked.
  GetDataEngine().IsServer = true;
  EXPECT_EQ(d->ProperDataDirectoryName(), "Sales");
  GetDataEngine().IsServer = false;
  // The name is cut from 70 to 60 characters.
  d->SetName(std::string(70, 'x'));
  EXPECT_EQ(d->Name().size(), 60u);
  // Two releases leave the count at zero and not below it.
  d->DecUseCount();
  d->DecUseCount();
  EXPECT_EQ(d->UseCount(), 0);
}

// The reply holds one name, so a negative, too large or extreme count cannot be right. The call
// must raise an error, return no partial list and still release the request lock.
TEST_F(RemoteDirectoryTest, DamagedNameCountsAreRefused) {
  for (std::int32_t count : {-1, 3, 0x7FFFFFFF}) {
    session.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(count), std::string("A")}});
    std::vector<std::string> names{"stale"};
    EXPECT_NE(ErrorOf([&] { directory->ListTableNames(names, false); }), 0) << count;
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(session.LockDepth, 0);
  }
}

// Open-only questions are answered from the local list, so two calls produce one request.
TEST_F(RemoteDirectoryTest, ExistsAsksTheServerUnlessOpenOnly) {
  session.Replies.push_back({0, 0, {TFakeRemoteSession::Byte(1)}});
  EXPECT_TRUE(directory->DataTableExists("Orders", false, false));
  EXPECT_FALSE(directory->DataTableExists("Orders", true, false));
  ASSERT_EQ(session.Requests.size(), 1u);
  EXPECT_EQ(session.Requests[0].Code, 450);
  EXPECT_EQ(session.Requests[0].Values,
            (std::vector<std::string>{TFakeRemoteSession::Int32(9), "Orders"}));
}

// Callback frames may arrive ahead of the real answer and are handled inside the same wait: type 4
// carries a step and a percentage, type 5 a log line. The last reply, a zero byte, is the answer
// to the question.
TEST_F(RemoteDirectoryTest, ServerProgressAndLogCallbacksAreAnsweredWhileWaiting) {
  TStepLog log;
  directory->SetSteppedProgressCallback(&log, RecordStep);
  directory->SetLogCallback(&log, RecordLine);
  session.Replies.push_back({TARVEL_REMOTECALLBACK, 4,
                             {std::string("Verifying"), TFakeRemoteSession::UInt16(30)}});
  session.Replies.push_back({TARVEL_REMOTECALLBACK, 5, {std::string("line 1")}});
  session.Replies.push_back({0, 0, {TFakeRemoteSession::Byte(0)}});
  EXPECT_FALSE(directory->DataTableExists("Orders", false, false));
  ASSERT_EQ(log.Steps.size(), 1u);
  EXPECT_EQ(log.Steps[0].first, "Verifying");  // as the server sent it
  EXPECT_EQ(log.Steps[0].second, 30);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"line 1"}));
}

// One failed send leads to a reconnection and a second try, which finds the queued reply.
TEST_F(RemoteDirectoryTest, AFailedExchangeIsRetriedOnceAfterReconnecting) {
  session.SendFailures = 1;
  session.Replies.push_back({0, 0, {TFakeRemoteSession::Byte(1)}});
  EXPECT_TRUE(directory->DataTableExists("Orders", false, false));
  EXPECT_EQ(session.Reconnects, 1);

  // Now the second try fails as well and the error reaches the caller. The total of 2
  // reconnections is one from each half of the test, so there was no third try.
  session.SendFailures = 2;
  EXPECT_EQ(ErrorOf([&] { directory->DataTableExists("Orders", false, false); }),
            TARVEL_REMOTECOMMLOST);
  EXPECT_EQ(session.Reconnects, 2);
  EXPECT_EQ(session.LockDepth, 0);
}

// A declined reconnection still counts as an attempt, and the caller sees the lost connection
// rather than a separate error. The lock must be released on this path too.
TEST_F(RemoteDirectoryTest, ADeclinedReconnectionEndsTheRequestAsALostConnection) {
  session.SendFailures = 1;
  session.DeclineReconnect = true;
  EXPECT_EQ(ErrorOf([&] { directory->DataTableExists("Orders", false, false); }),
            TARVEL_REMOTECOMMLOST);
  EXPECT_EQ(session.Reconnects, 1);
  EXPECT_EQ(session.LockDepth, 0);
}

// An error code in a reply means that the connection works, so it is raised unchanged and without
// reconnecting.
TEST_F(RemoteDirectoryTest, ServerErrorsPassThrough) {
  session.Replies.push_back({TARVEL_REMOTENOTAUTH, 0, {}});
  EXPECT_EQ(ErrorOf([&] { directory->DataTableExists("Orders", false, false); }),
            TARVEL_REMOTENOTAUTH);
  EXPECT_EQ(session.Reconnects, 0);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// With the engine's own hooks a disk folder gets its lock file when the
// directory opens, and a writable folder gives a writable directory.
TEST(DirectoryLockFile, DiskFolderOpensWithItsLockFile) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  std::string pattern = (base / "dirlock-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::string pathText;
  ASSERT_TRUE(os::PathTextFromNative(pattern, pathText));
  {
    // No fake hooks are installed here, so the engine makes a real lock file. The block ends the
    // session before the folder is removed.
    TDataSession session(&GetDataEngine());
    TDataDirectory* d = session.OpenDataDirectory("Sales", pathText, false, false, true);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->ReadOnly());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(pattern) /
                                        GetDataEngine().LockFileName));
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace tarvel
