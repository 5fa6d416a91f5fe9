/*
 * Checks the rules the configuration applies in memory and how it saves changes while many threads
 * use it. The first tests call one operation after another and compare results for addresses,
 * rights, connections, names, directories and events. The later ones replace the process-wide file
 * system with one that fails or holds its writes, then look at memory, the file and the error each
 * caller gets. A change counts as done only once the file holds it; if the write fails, memory
 * goes back to what the file has. Tests that hold a flush have to release it before they join the
 * waiting threads.
 */
#include "engine/server/ServerConfiguration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "engine/base/EngineError.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/ServerTypes.h"
#include "engine/database/DataSession.h"
#include "engine/server/ServerConfiguration_testutil.h"
#include "engine/server/ServerPaths.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathText.h"

namespace tarvel {
namespace {

using testutil::At;
using testutil::TConfigFixture;

class ConfigurationTest : public ::testing::Test, public TConfigFixture {
 protected:
  // Make reads no file, so a test starts with no users at all, not even the default administrator
  // that Load sets up when the file is missing.
  void SetUp() override { Config = Make(); }
  std::unique_ptr<TConfiguration> Config;
};

TEST_F(ConfigurationTest, AddressMasks) {
  struct TCase {
    TNameList Authorized, Blocked;
    std::string Address;
    bool Expected;
  } cases[] = {
      {{}, {}, "10.0.0.1", false},
      {{"*"}, {}, "10.0.0.1", true},
      {{"*"}, {}, "", true},
      {{"10.0.0.*"}, {"10.0.0.13"}, "10.0.0.12", true},
      {{"10.0.0.*"}, {"10.0.0.13"}, "10.0.0.13", false},
      {{"10.0.0.*"}, {}, "10.0.1.1", false},
      {{"192.168.*", "10.*"}, {}, "10.1.2.3", true},
      {{"HOST*"}, {}, "host7", true},
      {{"*"}, {"WORKSTATION*"}, "workstation-2", false},
      {{"*"}, {"*"}, "10.0.0.1", false},
      {{"*.local"}, {}, "a.b.LOCAL", true},
      {{"10.0.0.1"}, {}, "10.0.0.10", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Address);
    Config->ModifyServer(false, 100, 300, 30, 43200, 64, "", c.Authorized, c.Blocked);
    EXPECT_EQ(Config->CheckIPAddress(c.Address), c.Expected);
  }
}

TEST_F(ConfigurationTest, RightsResolution) {
  ASSERT_TRUE(Config->AddUser("root", "pw", "", true, 10));
  ASSERT_TRUE(Config->AddUser("ann", "pw", "", false, 10));
  bool dirError = false;
  ASSERT_TRUE(Config->AddDatabase("Sales", "", "", dirError));
  ASSERT_TRUE(Config->AddDatabaseUser("Sales", "a*", 0x3));
  ASSERT_TRUE(Config->AddDatabaseUser("Sales", "an*", 0x5));
  ASSERT_TRUE(Config->AddDatabaseUser("Sales", "ANN", 0x1));
  ASSERT_TRUE(Config->AddDatabaseUser("Sales", "b*", 0x10));
  ASSERT_FALSE(Config->AddDatabaseUser("Sales", "b*", 0x20)) << "one entry per name";
  TNameList order;
  ASSERT_TRUE(Config->GetDatabaseUserList("Sales", order));
  // The list is sorted without regard to case, and * comes before letters. ANN therefore stands
  // after both masks that match ann, and can win only by being looked up first.
  ASSERT_EQ(order, (TNameList{"a*", "an*", "ANN", "b*"}));

  // Rights of matching masks are not combined: andy matches 0x3 and 0x5 and gets 0x3, not 0x7. The
  // 2047 of an administrator is 0x7FF, the eleven lowest bits set.
  struct TCase {
    std::string User, Database;
    std::int32_t Expected;
  } cases[] = {
      {"ann", "Sales", 0x1},     // the entry named as the user wins over masks
      {"Ann", "sales", 0x1},     // letter case ignored in both names
      {"andy", "Sales", 0x3},    // "a*" and "an*" match: the first in sorted order
      {"bob", "Sales", 0x10},
      {"carl", "Sales", 0},
      {"root", "Sales", 2047},   // administrators hold every right
      {"root", "Nowhere", 2047},
      {"ann", "Nowhere", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.User + " on " + c.Database);
    EXPECT_EQ(Config->GetDatabaseRights(c.User, c.Database), c.Expected);
  }

  // A marker value: a refused check has to leave the caller's path alone.
  std::string path = "unchanged";
  EXPECT_FALSE(Config->CheckForDatabase("bob", "Sales", path)) << "no drRead";
  EXPECT_EQ(path, "unchanged");
  EXPECT_TRUE(Config->CheckForDatabase("andy", "Sales", path));
  // A database stored with an empty path resolves to the current directory.
  EXPECT_EQ(path, GetCurrentDirName());
  EXPECT_TRUE(Config->CheckForDatabase("root", "Sales", path));
  // Holding every right does not make a database exist: GetDatabaseRights gives root 2047 for
  // Nowhere, but this check still fails.
  EXPECT_FALSE(Config->CheckForDatabase("root", "Nowhere", path));

  ASSERT_TRUE(Config->AddDatabase("Archive", "", "", dirError));
  TNameList visible;
  // With true the list leaves out databases the user may not use; Archive has no entry that
  // matches andy.
  Config->GetDatabaseList("andy", true, visible);
  EXPECT_EQ(visible, (TNameList{"Sales"}));
  visible.clear();
  Config->GetDatabaseList("andy", false, visible);
  EXPECT_EQ(visible, (TNameList{"Archive", "Sales"}));
  visible.clear();
  Config->GetDatabaseList("root", true, visible);
  EXPECT_EQ(visible, (TNameList{"Archive", "Sales"}));

  ASSERT_TRUE(Config->AddProcedure("Close", "month end"));
  // An entry with 0 counts as present but grants nothing, so ann is refused by her own entry.
  ASSERT_TRUE(Config->AddProcedureUser("Close", "ann", 0));
  ASSERT_TRUE(Config->AddProcedureUser("Close", "b*", 1));
  EXPECT_FALSE(Config->CheckForProcedure("ann", "Close"));
  EXPECT_TRUE(Config->CheckForProcedure("bob", "Close"));
  EXPECT_TRUE(Config->CheckForProcedure("root", "Close"));
  EXPECT_FALSE(Config->CheckForProcedure("root", "Open"));
  visible.clear();
  Config->GetProcedureList("ann", true, visible);
  EXPECT_TRUE(visible.empty());
}

TEST_F(ConfigurationTest, ConnectionCounting) {
  // A granted check takes a connection and a refused one takes none. With limit 2, cccdc grants
  // two, refuses the third, gives one back and grants again: 1101. In ddcc a count that fell to -2
  // would grant both checks, where only the first may pass.
  struct TCase {
    std::uint16_t Limit;
    std::string Steps;  // c: check, d: disconnect
    std::string Expected;  // per check: 1 granted, 0 refused
  } cases[] = {
      {0, "cc", "00"},
      {1, "cc", "10"},
      {1, "cdc", "11"},
      {1, "ddcc", "10"},  // disconnecting with no connection stays at 0
      {2, "cccdc", "1101"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each row gets its own user, so no count carries over from the row before.
    const std::string user = "user" + std::to_string(n++);
    SCOPED_TRACE(user + " " + c.Steps);
    ASSERT_TRUE(Config->AddUser(user, "pw", "", false, c.Limit));
    std::string got;
    for (char step : c.Steps) {
      if (step == 'c') got += Config->CheckUserMaxConnections(user) ? '1' : '0';
      else Config->DisconnectUser(user);
    }
    EXPECT_EQ(got, c.Expected);
  }
  EXPECT_FALSE(Config->CheckUserMaxConnections("nobody"));
}

// Connection threads count and uncount at once: with the lock no count is
// lost, so each of four threads always gets one of the user's four
// connections and the count ends at 0.
TEST_F(ConfigurationTest, ConcurrentConnectionCountsStayExact) {
  ASSERT_TRUE(Config->AddUser("busy", "pw", "", false, 4));
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        if (Config->CheckUserMaxConnections("busy")) Config->DisconnectUser("busy");
        else ++refused;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(refused, 0);
  // A count left too high would refuse one of these four, and one left too low would grant the
  // fifth below.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Config->CheckUserMaxConnections("busy"));
  EXPECT_FALSE(Config->CheckUserMaxConnections("busy"));
}

// User names ignore letter case and passwords do not. An empty password is refused even for Blank,
// whose stored password is just as empty.
TEST_F(ConfigurationTest, LoginComparesPasswordsExactlyAndRefusesEmptyOnes) {
  ASSERT_TRUE(Config->AddUser("Ann", "Secret", "", false, 10));
  ASSERT_TRUE(Config->AddUser("Blank", "", "", false, 10));
  struct TCase {
    std::string User, Password;
    bool Expected;
  } cases[] = {
      {"Ann", "Secret", true}, {"ANN", "Secret", true}, {"Ann", "secret", false},
      {"Ann", "", false},      {"Blank", "", false},    {"Nobody", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.User + "/" + c.Password);
    EXPECT_EQ(Config->LoginUser(c.User, c.Password), c.Expected);
  }
}

TEST_F(ConfigurationTest, NamesAreSortedUniqueAndCaseInsensitive) {
  // Added out of order on purpose, since the list has to come back sorted whatever the order of
  // the calls. The names keep the case they were given.
  for (const char* name : {"carl", "Bob", "alice"}) ASSERT_TRUE(Config->AddUser(name, "p", "", false, 1));
  EXPECT_FALSE(Config->AddUser("BOB", "p", "", false, 1));
  TNameList users;
  Config->GetUserList(users);
  EXPECT_EQ(users, (TNameList{"alice", "Bob", "carl"}));

  std::string password, description;
  bool admin = true;
  std::uint16_t max = 0;
  ASSERT_TRUE(Config->ModifyUser("CARL", "new", "desc", true, 7));
  ASSERT_TRUE(Config->GetUser("carl", password, description, admin, max));
  EXPECT_EQ(password, "new");
  EXPECT_EQ(description, "desc");
  EXPECT_TRUE(admin);
  EXPECT_EQ(max, 7);
  EXPECT_FALSE(Config->ModifyUser("dave", "x", "", false, 1));
  EXPECT_FALSE(Config->ModifyUserPassword("dave", "x"));
  EXPECT_FALSE(Config->DeleteUser("dave"));
  EXPECT_FALSE(Config->GetUser("dave", password, description, admin, max));
}

TEST_F(ConfigurationTest, DeletingAUserDropsItsOwnEntriesButNotMasks) {
  ASSERT_TRUE(Config->AddUser("ann", "pw", "", false, 10));
  bool dirError = false;
  ASSERT_TRUE(Config->AddDatabase("Sales", "", "", dirError));
  // Written in another case than the user, so the deletion has to find entries without regard to
  // case. If this one survived, the new ann would get 0x7FF and not the 0x1 of the mask.
  ASSERT_TRUE(Config->AddDatabaseUser("Sales", "ANN", 0x7FF));
  ASSERT_TRUE(Config->AddDatabaseUser("Sales", "a*", 0x1));
  ASSERT_TRUE(Config->AddProcedure("Close", ""));
  ASSERT_TRUE(Config->AddProcedureUser("Close", "ann", 1));
  ASSERT_TRUE(Config->DeleteUser("ann"));
  ASSERT_TRUE(Config->AddUser("ann", "pw2", "", false, 10));
  EXPECT_EQ(Config->GetDatabaseRights("ann", "Sales"), 0x1) << "the old entry was inherited";
  EXPECT_FALSE(Config->CheckForProcedure("ann", "Close"));
  TNameList entries;
  ASSERT_TRUE(Config->GetDatabaseUserList("Sales", entries));
  EXPECT_EQ(entries, (TNameList{"a*"}));
}

TEST_F(ConfigurationTest, EntryOperationsRefuseUnknownAndDuplicateNames) {
  bool dirError = false;
  std::int32_t rights = -1;
  EXPECT_FALSE(Config->AddDatabaseUser("Sales", "ann", 1));
  ASSERT_TRUE(Config->AddDatabase("Sales", "d", "", dirError));
  EXPECT_FALSE(Config->AddDatabase("SALES", "d", "", dirError));
  // False here tells the caller that the name was refused, not the directory.
  EXPECT_FALSE(dirError);
  EXPECT_FALSE(Config->ModifyDatabase("Other", "d", "", dirError));
  EXPECT_FALSE(Config->GetDatabaseUser("Sales", "ann", rights));
  EXPECT_FALSE(Config->ModifyDatabaseUser("Sales", "ann", 3));
  EXPECT_FALSE(Config->DeleteDatabaseUser("Sales", "ann"));
  ASSERT_TRUE(Config->AddDatabaseUser("Sales", "ann", 1));
  ASSERT_TRUE(Config->ModifyDatabaseUser("sales", "ANN", 9));
  ASSERT_TRUE(Config->GetDatabaseUser("Sales", "ann", rights));
  EXPECT_EQ(rights, 9);
  EXPECT_FALSE(Config->GetDatabaseUser("Sales", "a*", rights)) << "found by name, not by mask";
  ASSERT_TRUE(Config->DeleteDatabaseUser("Sales", "ann"));
  ASSERT_TRUE(Config->DeleteDatabase("Sales"));
  EXPECT_FALSE(Config->DeleteDatabase("Sales"));

  std::string description;
  ASSERT_TRUE(Config->AddProcedure("P", "one"));
  EXPECT_FALSE(Config->AddProcedure("p", "two"));
  ASSERT_TRUE(Config->ModifyProcedure("p", "three"));
  ASSERT_TRUE(Config->GetProcedure("P", description));
  EXPECT_EQ(description, "three");
  EXPECT_FALSE(Config->AddProcedureUser("Q", "ann", 1));
  ASSERT_TRUE(Config->AddProcedureUser("P", "ann", 1));
  EXPECT_FALSE(Config->AddProcedureUser("P", "ANN", 1));
  ASSERT_TRUE(Config->ModifyProcedureUser("P", "ann", 0));
  ASSERT_TRUE(Config->GetProcedureUser("P", "ann", rights));
  EXPECT_EQ(rights, 0);
  ASSERT_TRUE(Config->DeleteProcedureUser("P", "ann"));
  EXPECT_FALSE(Config->DeleteProcedureUser("P", "ann"));
  ASSERT_TRUE(Config->DeleteProcedure("P"));
  EXPECT_FALSE(Config->GetProcedure("P", description));
}

TEST_F(ConfigurationTest, DatabasePathsAndDirectories) {
  // Starts as true because the call has to clear it; an empty path has no directory that could
  // fail.
  bool dirError = true;
  ASSERT_TRUE(Config->AddDatabase("Mem", "", "", dirError));
  EXPECT_FALSE(dirError);

  std::string folder;
  ASSERT_TRUE(os::PathTextFromNative(Folder.Path(), folder));
  const std::string given = folder + "/data/sales";
  ASSERT_TRUE(Config->AddDatabase("Sales", "", given, dirError));
  EXPECT_TRUE(os::FolderExists(Folder / "data/sales")) << "missing parents are created";
  std::string description, path;
  ASSERT_TRUE(Config->GetDatabase("Sales", description, path));
  EXPECT_EQ(path, ForwardToBackSlashes(given));

  // A plain file stands where a parent folder would be needed, so the directories below it cannot
  // be created.
  Folder.WriteFile("plain", "x");
  EXPECT_FALSE(Config->AddDatabase("Bad", "", folder + "\\plain\\sub", dirError));
  EXPECT_TRUE(dirError);
  EXPECT_FALSE(Config->GetDatabase("Bad", description, path));
  EXPECT_FALSE(Config->ModifyDatabase("Sales", "", folder + "\\plain\\sub", dirError));
  EXPECT_TRUE(dirError);
  // The failed change must not leave the new path behind: Sales still has its first one, stored
  // with back slashes though given with forward ones.
  ASSERT_TRUE(Config->GetDatabase("Sales", description, path));
  EXPECT_EQ(path, ForwardToBackSlashes(given));
}

TEST_F(ConfigurationTest, TemporaryDirectoryIsCreatedOnlyAtStart) {
  std::string folder;
  ASSERT_TRUE(os::PathTextFromNative(Folder.Path(), folder));
  const std::string temp = folder + "\\tmp\\server";
  Config->ModifyServer(false, 100, 300, 30, 43200, 64, temp, {"*"}, {});
  // Storing the setting touches no disk; the folder and its parents appear when
  // CheckTemporaryDirectory runs.
  EXPECT_FALSE(os::FolderExists(Folder / "tmp"));
  Config->CheckTemporaryDirectory();
  EXPECT_TRUE(os::FolderExists(Folder / "tmp/server"));
  Config->ModifyServer(false, 100, 300, 30, 43200, 64, "", {"*"}, {});
  Config->CheckTemporaryDirectory();
  EXPECT_EQ(Config->TemporaryDirectory(), GetTempDirName());
}

TEST_F(ConfigurationTest, RunSlots) {
  TEventSettings daily;
  daily.RunType = rtDaily;
  // Only the time of day matters here; 30 December 1899 is day zero of a TDateTime.
  daily.StartTime = At(1899, 12, 30, 2, 0);
  TEventSettings hourly = daily;
  hourly.RunType = rtHourly;
  ASSERT_TRUE(Config->AddEvent("Daily", daily));
  ASSERT_TRUE(Config->AddEvent("Hourly", hourly));
  // A daily run is recorded under its planned start, not the actual time. At 01:30 on 1 March the
  // 02:00 start is still ahead, so the slot is 28 February 02:00; from 02:00 on it is 1 March. An
  // hourly run records the current time itself, down to the millisecond.
  struct TCase {
    std::string Event;
    TDateTime Now, Slot;
  } cases[] = {
      {"Daily", At(2026, 3, 1, 1, 30), At(2026, 2, 28, 2, 0)},
      {"Daily", At(2026, 3, 1, 2, 0), At(2026, 3, 1, 2, 0)},
      {"Daily", At(2026, 3, 1, 23, 0), At(2026, 3, 1, 2, 0)},
      {"Hourly", At(2026, 3, 1, 1, 30, 15, 250), At(2026, 3, 1, 1, 30, 15, 250)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Event);
    Clock = c.Now;
    ASSERT_TRUE(Config->ModifyEventInProgress(c.Event, true));
    ASSERT_TRUE(Config->ModifyEventLastRun(c.Event));
    TEventSettings settings;
    TDateTime lastRun = 0;
    bool inProgress = false;
    ASSERT_TRUE(Config->GetEvent(c.Event, settings, lastRun, inProgress));
    EXPECT_TRUE(inProgress);
    // Slots are floating-point days put together from a date and a time, so the comparison allows
    // for rounding.
    EXPECT_DOUBLE_EQ(lastRun, c.Slot);
    ASSERT_TRUE(Config->ModifyEventInProgress(c.Event, false));
  }
  EXPECT_FALSE(Config->ModifyEventInProgress("None", true));
  EXPECT_FALSE(Config->ModifyEventLastRun("None"));
}

TEST_F(ConfigurationTest, TryStartEventMarksOnlyAnIdleEvent) {
  ASSERT_TRUE(Config->AddEvent("E", TEventSettings{}));
  EXPECT_TRUE(Config->TryStartEvent("E"));
  // The lower-case name means the same event, so the second start is refused until the mark is
  // cleared.
  EXPECT_FALSE(Config->TryStartEvent("e"));
  ASSERT_TRUE(Config->ModifyEventInProgress("E", false));
  EXPECT_TRUE(Config->TryStartEvent("E"));
  EXPECT_FALSE(Config->TryStartEvent("Unknown"));
}

TEST_F(ConfigurationTest, EventsKeepLastRunAcrossModify) {
  TEventSettings settings;
  settings.Description = "nightly";
  settings.RunType = rtWeekly;
  settings.Interval = 2;
  settings.Days[1] = true;
  ASSERT_TRUE(Config->AddEvent("Backup", settings));
  EXPECT_FALSE(Config->AddEvent("BACKUP", settings));
  // No start time is set, so a run at 03:00 is recorded under midnight of that day.
  Clock = At(2026, 1, 5, 3, 0);
  ASSERT_TRUE(Config->ModifyEventInProgress("Backup", true));
  ASSERT_TRUE(Config->ModifyEventLastRun("Backup"));
  settings.Interval = 3;
  ASSERT_TRUE(Config->ModifyEvent("backup", settings));
  TEventSettings read;
  TDateTime lastRun = 0;
  bool inProgress = false;
  ASSERT_TRUE(Config->GetEvent("Backup", read, lastRun, inProgress));
  EXPECT_EQ(read, settings);
  EXPECT_DOUBLE_EQ(lastRun, At(2026, 1, 5, 0, 0));
  // Changing the settings of a running event leaves it marked as running, so it cannot be started
  // a second time.
  EXPECT_TRUE(inProgress);
  ASSERT_TRUE(Config->DeleteEvent("Backup"));
  EXPECT_FALSE(Config->DeleteEvent("Backup"));
  EXPECT_FALSE(Config->ModifyEvent("Backup", settings));
}

// A file system whose writes fail as on a full disk.
class TFullDisk : public os::TFileSystem {
 public:
  // Takes the place of the process-wide file system for as long as the object lives. Such objects
  // have to nest, because the destructor puts back the one it found.
  TFullDisk() { FPrevious = os::SetFileSystem(this); }
  ~TFullDisk() override { os::SetFileSystem(FPrevious); }
  // Fails the way the system call does, with -1 and errno set. Only positioned writes are
  // replaced; the other calls keep the base class behaviour.
  ssize_t PWrite(int, const void*, std::size_t, off_t) override {
    errno = ENOSPC;
    return -1;
  }

 private:
  os::TFileSystem* FPrevious;
};

TEST_F(ConfigurationTest, AFailedWriteUndoesTheChangeAndRaises) {
  ASSERT_TRUE(Config->AddUser("ann", "pw", "", false, 10));
  const std::string before = FileBytes(FileName);
  ASSERT_FALSE(before.empty());
  {
    // The inner block ends the full disk before the checks below.
    TFullDisk full;
    try {
      Config->AddUser("bob", "pw", "", false, 10);
      ADD_FAILURE() << "the failed write was reported as success";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_WRITEERR);
    }
    EXPECT_THROW(Config->DeleteUser("ann"), ETarvelEngineError);
  }
  TNameList users;
  Config->GetUserList(users);
  EXPECT_EQ(users, (TNameList{"ann"}));
  // After the undo memory equals the file again, so nothing is left to save.
  EXPECT_FALSE(Config->IsDirty());
  EXPECT_EQ(FileBytes(FileName), before);
  EXPECT_TRUE(LogHas("Server could not save configuration file to disk - "));
  // The failure is logged, but the users' password must not appear in the log.
  for (const auto& line : LogLines) EXPECT_EQ(line.find("pw"), std::string::npos);
}

// A file system whose flushes wait while the test holds them (a disk under
// heavy write-back), then go on or fail (only those that waited); it counts
// the configuration files put in place.
class TConfigHeldFlushDisk : public os::TFileSystem {
 public:
  TConfigHeldFlushDisk() { FPrevious = os::SetFileSystem(this); }
  ~TConfigHeldFlushDisk() override {
    // Releases first, so that no flush stays waiting for a hold that nobody can lift any more.
    // Threads still using this object have to be joined before it goes.
    Release(false);
    os::SetFileSystem(FPrevious);
  }
  int FSync(int Fd) override {
    std::unique_lock<std::mutex> lock(FMutex);
    ++FFlushesEntered;
    FChanged.notify_all();
    // Remembered before the wait, because FHeld is false for everyone afterwards. That way
    // Release(true) fails the flushes that were held, while one that arrives later goes through to
    // the real disk.
    const bool waited = FHeld;
    FChanged.wait(lock, [&] { return !FHeld; });
    if (waited && FFail) {
      errno = EIO;
      return -1;
    }
    // The real flush can be slow, so it runs without the lock and does not block other flushes or
    // Release.
    lock.unlock();
    return FPrevious->FSync(Fd);
  }
  int RenameReplace(const char* From, const char* To) override {
    const std::size_t length = std::strlen(To);
    // The length is checked first so that the pointer does not move in front of a short name.
    // Renames to names with another ending are passed on without being counted.
    if (length >= 4 && std::strcmp(To + length - 4, ".scf") == 0) ++FFilesPlaced;
    return FPrevious->RenameReplace(From, To);
  }
  // True once a flush waits on the hold (within a few seconds).
  bool WaitForAHeldFlush() {
    std::unique_lock<std::mutex> lock(FMutex);
    // The condition also covers a flush that arrived before this call. After 10 seconds without
    // one the result is false.
    return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FFlushesEntered > 0; });
  }
  // Lets the held flushes go on, or fail; later ones are not held.
  void Release(bool Fail) {
    std::lock_guard<std::mutex> lock(FMutex);
    FHeld = false;
    FFail = Fail;
    FChanged.notify_all();
  }
  int FilesPlaced() const { return FFilesPlaced; }

 private:
  os::TFileSystem* FPrevious;
  std::mutex FMutex;
  std::condition_variable FChanged;
  // Held from the start, so the first flush after construction is caught.
  bool FHeld = true;
  bool FFail = false;
  int FFlushesEntered = 0;
  std::atomic<int> FFilesPlaced{0};
};

// Runs Work on another thread; true when it ends within a few seconds (a
// call stuck behind a held flush does not).
template <class TWork>
bool ConfigCallEndsPromptly(std::future<void>& Running, TWork Work) {
  // The future belongs to the caller because the destructor of one from std::async waits for its
  // thread. A local one would block this return until the stuck call ended, and the caller could
  // not release the hold.
  Running = std::async(std::launch::async, Work);
  return Running.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

// The changes a call made while a save of another's change is held in its
// flush are in memory at once: true when Visible turns true within a few
// seconds (polled on another thread, given up after a few more).
bool ConfigChangeBecomesVisible(std::future<void>& Running, std::function<bool()> Visible) {
  // Polling goes on for up to 15 seconds but the wait lasts only 5, so giving up cannot be taken
  // for success. Visible is copied since the polling thread may outlive this call.
  return ConfigCallEndsPromptly(Running, [Visible] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!Visible() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

// A save whose flushes are slow holds no lock that logins, rights and lists
// need: they answer while it waits.
TEST_F(ConfigurationTest, LoginsAndReadsAnswerWhileASaveFlushes) {
  // These changes come before the held disk, as their saves would otherwise never return.
  ASSERT_TRUE(Config->AddUser("ann", "pw", "", false, 10));
  bool dirError = false;
  ASSERT_TRUE(Config->AddDatabase("Sales", "", "", dirError));
  ASSERT_TRUE(Config->AddDatabaseUser("Sales", "ann", RightBit(drRead)));
  TConfigHeldFlushDisk disk;
  std::thread saver([&] {
    bool error = false;
    EXPECT_TRUE(Config->AddDatabase("Slow", "", "", error));
  });
  // Without this wait the reads could finish before the save started and would prove nothing.
  ASSERT_TRUE(disk.WaitForAHeldFlush());
  bool answered = false;
  std::future<void> reads;
  const bool prompt = ConfigCallEndsPromptly(reads, [&] {
    std::string path;
    TNameList databases;
    Config->GetDatabaseList("ann", true, databases);
    answered = Config->LoginUser("ann", "pw") && Config->CheckUserMaxConnections("ann") &&
               Config->CheckForDatabase("ann", "Sales", path) &&
               Config->GetDatabaseRights("ann", "Sales") == RightBit(drRead) &&
               databases == TNameList{"Sales"};
    Config->DisconnectUser("ann");
  });
  // The hold has to go before the joins, or the saver would never end. The reads are also waited
  // for, since they use local variables by reference, and only then are the results checked.
  disk.Release(false);
  saver.join();
  reads.wait();
  EXPECT_TRUE(prompt) << "a login waited for the configuration file's flush";
  EXPECT_TRUE(answered);
  auto reader = Load();
  std::string description, path;
  EXPECT_TRUE(reader->GetDatabase("Slow", description, path));
}

// Changes made while a save is held in its flush are written together by
// one more write once it ends, each caller returning only when the file
// holds its change; the file ends with the latest of them.
TEST_F(ConfigurationTest, ChangesQueuedBehindASlowSaveAreWrittenTogetherAndLast) {
  TConfigHeldFlushDisk disk;
  std::vector<std::thread> savers;
  savers.emplace_back([&] {
    bool error = false;
    EXPECT_TRUE(Config->AddDatabase("One", "first", "", error));
  });
  ASSERT_TRUE(disk.WaitForAHeldFlush());
  savers.emplace_back([&] {
    bool error = false;
    EXPECT_TRUE(Config->ModifyDatabase("One", "second", "", error));
  });
  savers.emplace_back([&] { EXPECT_TRUE(Config->AddUser("bob", "pw", "", false, 10)); });
  std::future<void> waiting;
  // Both later changes have to be in memory before the hold is lifted; otherwise they might not
  // share one write, and the count of two below would not be certain.
  const bool visible = ConfigChangeBecomesVisible(waiting, [&] {
    std::string description, path, password, userDescription;
    bool administrator = false;
    std::uint16_t connections = 0;
    return Config->GetDatabase("One", description, path) && description == "second" &&
           Config->GetUser("bob", password, userDescription, administrator, connections);
  });
  disk.Release(false);
  for (std::thread& saver : savers) saver.join();
  waiting.wait();
  EXPECT_TRUE(visible) << "a change waited for another change's flush";
  // Three changes with a write each would have placed three files.
  EXPECT_EQ(disk.FilesPlaced(), 2) << "the held write, then one for both queued changes";
  EXPECT_FALSE(Config->IsDirty());
  auto reader = Load();
  std::string description, path;
  ASSERT_TRUE(reader->GetDatabase("One", description, path));
  EXPECT_EQ(description, "second");
  TNameList users;
  reader->GetUserList(users);
  EXPECT_NE(std::find(users.begin(), users.end(), "bob"), users.end());
}

// A held write that then fails undoes every change the file lacks, its own
// and those made meanwhile, and each of their callers gets the error; the
// connection counts made meanwhile stay; the next change writes again.
TEST_F(ConfigurationTest, AFailedSlowSaveUndoesEveryChangeTheFileLacks) {
  ASSERT_TRUE(Config->AddUser("ann", "pw", "", false, 1));
  const std::string before = FileBytes(FileName);
  // Sized before the threads start: each thread stores into its own element, so no lock is needed
  // and nothing is moved.
  std::vector<int> errors(2, 0);
  std::vector<std::thread> savers;
  {
    TConfigHeldFlushDisk disk;
    auto saveCatching = [&](int Index, const std::function<void()>& Save) {
      // Save is copied into the thread because the parameter is gone once this lambda returns,
      // while errors is meant to be shared.
      return std::thread([&errors, Index, Save] {
        try {
          Save();
          ADD_FAILURE() << "save " << Index << " was reported as success";
        } catch (const ETarvelEngineError& e) {
          errors[Index] = e.ErrorCode;
        }
      });
    };
    savers.push_back(
        saveCatching(0, [&] { Config->AddUser("bob", "pw", "", false, 10); }));
    ASSERT_TRUE(disk.WaitForAHeldFlush());
    savers.push_back(saveCatching(1, [&] {
      bool error = false;
      Config->AddDatabase("Two", "", "", error);
    }));
    std::future<void> waiting;
    const bool visible = ConfigChangeBecomesVisible(waiting, [&] {
      std::string description, path;
      return Config->GetDatabase("Two", description, path);
    });
    std::future<void> login;
    // Takes the single connection ann is allowed, while the save that will fail is still waiting.
    const bool loggedIn =
        ConfigCallEndsPromptly(login, [&] { EXPECT_TRUE(Config->CheckUserMaxConnections("ann")); });
    disk.Release(true);
    for (std::thread& saver : savers) saver.join();
    waiting.wait();
    login.wait();
    EXPECT_TRUE(visible && loggedIn) << "a call waited for another change's flush";
  }
  EXPECT_EQ(errors, (std::vector<int>{TARVEL_WRITEERR, TARVEL_WRITEERR}));
  EXPECT_EQ(Config->UndoneRangeCount(), 0u) << "every caller of an undone change was told";
  TNameList users, databases;
  Config->GetUserList(users);
  Config->GetAllDatabaseList(databases);
  EXPECT_EQ(users, (TNameList{"ann"}));
  EXPECT_TRUE(databases.empty());
  EXPECT_FALSE(Config->IsDirty());
  EXPECT_EQ(FileBytes(FileName), before);
  // Connection counts are not part of what the file holds, so the undo must not reset them: with
  // limit 1 and one connection taken, the next is refused.
  EXPECT_FALSE(Config->CheckUserMaxConnections("ann")) << "ann's connection is still counted";

  bool dirError = false;
  ASSERT_TRUE(Config->AddDatabase("Three", "", "", dirError));
  auto reader = Load();
  users.clear();
  databases.clear();
  reader->GetUserList(users);
  reader->GetAllDatabaseList(databases);
  EXPECT_EQ(users, (TNameList{"ann"}));
  EXPECT_EQ(databases, (TNameList{"Three"}));
}

// A configuration that cannot be written, changed again and again (an
// administrator retrying on a full disk): each change is undone and raises,
// and what the failed writes leave for callers still to be told does not
// grow with them; once the disk has room, a change writes again.
TEST_F(ConfigurationTest, FailedWritesInARowKeepNothingOnceTheirCallersAreTold) {
  ASSERT_TRUE(Config->AddUser("ann", "pw", "", false, 10));
  const std::string before = FileBytes(FileName);
  {
    TFullDisk full;
    for (int i = 0; i < 200; ++i) {
      bool dirError = false;
      EXPECT_THROW(Config->AddDatabase("Db" + std::to_string(i), "", "", dirError),
                   ETarvelEngineError);
      // Called with nothing left to save, as the change was just undone. It is not expected to
      // raise, and an exception here would fail the test.
      Config->WriteToFile();
    }
    EXPECT_EQ(Config->UndoneRangeCount(), 0u);
  }
  EXPECT_EQ(FileBytes(FileName), before);
  TNameList databases;
  Config->GetAllDatabaseList(databases);
  EXPECT_TRUE(databases.empty());
  bool dirError = false;
  ASSERT_TRUE(Config->AddDatabase("Kept", "", "", dirError));
  databases.clear();
  Load()->GetAllDatabaseList(databases);
  EXPECT_EQ(databases, (TNameList{"Kept"}));
}

TEST_F(ConfigurationTest, PasswordChangeInLetterCaseRebuildsTheKey) {
  Config->SetPassword("Secret");
  ASSERT_TRUE(Config->AddUser("ann", "pw", "", false, 10));
  // Differs from the first password in letter case alone. If the two were compared without regard
  // to case, the old key would stay in use, the file would not open with the new password, and the
  // old one would still read it.
  Config->SetPassword("SECRET");
  ASSERT_TRUE(Config->AddUser("bob", "pw", "", false, 10));
  auto reader = Load("SECRET");
  TNameList users;
  reader->GetUserList(users);
  EXPECT_EQ(users, (TNameList{"ann", "bob"}));
  EXPECT_THROW(Load("Secret"), ETarvelEngineError);
}

}  // namespace
}  // namespace tarvel
