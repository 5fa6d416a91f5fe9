// Two client processes through one database server (real sockets on
// 127.0.0.1): a record changed by the other gives 8708 and a duplicate key
// 9729; record and table locks are refused while the other holds them and
// granted by the lock retries once it lets go; changes made inside a
// transaction stay invisible to the other until the commit (and forever
// after a rollback); a backup made on the server restores into another
// database.
//
// The parent is one client, a forked child the other; they step each other
// with one-byte signals. A child answers 0 when every check passed, else
// the number of the check that failed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/RemoteTables_testutil.h"
#include "engine/server/SessionKind_testutil.h"

namespace tarvel::testing {
namespace {

using namespace std::chrono_literals;
using testutil::TChild;
using TAccounts = std::map<std::int32_t, std::string>;

// A database with the accounts 1..Count, and the parent's session on it.
// Both clients detect changes at every read (strict change detection), so
// that what one sees of the other does not wait for a refresh.
class RemoteClientsTest : public ::testing::Test {
 protected:
  void SetUp() override { parent.Session().SetStrictChangeDetection(true); }
  void Fill(std::int32_t Count) {
    CreateAccounts(parent.Directory());
    auto cursor = OpenAccounts(parent.Directory());
    for (std::int32_t v = 1; v <= Count; ++v) AppendAccount(*cursor, v, AccountName(v));
  }
  TKindSession parent{TSessionKind::Remote};
};

TEST_F(RemoteClientsTest, ARecordChangedByTheOtherGives8708AndADuplicateKey9729) {
  Fill(2);
  TChild child([&](TChild& Self) {
    TKindSession mine(parent.Database());
    mine.Session().SetLockProtocol(lpOptimistic);
    mine.Session().SetStrictChangeDetection(true);
    auto cursor = OpenAccounts(mine.Directory());
    std::vector<std::uint8_t> record;
    if (!FindAccount(*cursor, 1, record)) return 1;
    Self.Send('r');                        // read account 1
    if (Self.Receive() != 'm') return 2;   // the parent changed it
    SetName(*cursor, record.data(), "hijo");
    if (ErrorOf([&] { cursor->ModifyRecord(record.data(), true, true, false); }) !=
        TARVEL_KEYORRECDELETED)
      return 3;
    cursor->CancelRecord();
    if (ErrorOf([&] { AppendAccount(*cursor, 2, "otro"); }) != TARVEL_KEYVIOL) return 4;
    if (AllAccounts(*cursor) != TAccounts{{1, "padre"}, {2, AccountName(2)}}) return 5;
    return 0;
  });
  ASSERT_TRUE(child.Started());
  parent.Session().SetLockProtocol(lpOptimistic);
  parent.Session().SetStrictChangeDetection(true);
  auto cursor = OpenAccounts(parent.Directory());
  ASSERT_EQ(child.Receive(), 'r');
  std::vector<std::uint8_t> record;
  ASSERT_TRUE(FindAccount(*cursor, 1, record));
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  SetName(*cursor, record.data(), "padre");
  cursor->ModifyRecord(record.data(), true, true, false);
  child.Send('m');
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(AllAccounts(*cursor), (TAccounts{{1, "padre"}, {2, AccountName(2)}}));
}

// The child holds a lock until told, then lets go after Hold.
int HoldLock(TChild& Self, TKindDatabase& Database, bool Table, std::chrono::milliseconds Hold) {
  TKindSession mine(Database);
  auto cursor = OpenAccounts(mine.Directory());
  std::vector<std::uint8_t> record;
  if (!FindAccount(*cursor, 1, record)) return 1;
  if (Table) cursor->LockTable();
  else if (cursor->GetCurrentRecord(record.data(), true) != 0) return 2;
  Self.Send('l');
  if (Self.Receive() != 'u') return 3;
  std::this_thread::sleep_for(Hold);
  if (Table) cursor->UnlockTable();
  else cursor->CancelRecord();
  if (Self.Receive() != 'z') return 4;
  return 0;
}

TEST_F(RemoteClientsTest, ARecordLockIsRefusedWhileHeldAndGrantedByARetryOnceReleased) {
  Fill(2);
  TChild child([&](TChild& Self) { return HoldLock(Self, parent.Database(), false, 300ms); });
  ASSERT_TRUE(child.Started());
  auto cursor = OpenAccounts(parent.Directory());
  ASSERT_EQ(child.Receive(), 'l');
  std::vector<std::uint8_t> record;
  ASSERT_TRUE(FindAccount(*cursor, 1, record));
  // Two short retries: refused. Another record is free.
  EXPECT_EQ(ErrorOf([&] { cursor->GetCurrentRecord(record.data(), true); }),
            TARVEL_RECLOCKFAILED);
  ASSERT_TRUE(FindAccount(*cursor, 2, record));
  EXPECT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  cursor->CancelRecord();
  // Retries for up to 30 s (250 x 120 ms; a loaded machine may hold the child back):
  // granted once the child lets go after 300 ms.
  parent.Session().SetLockRetries(250);
  parent.Session().SetLockWait(120);
  ASSERT_TRUE(FindAccount(*cursor, 1, record));
  child.Send('u');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  SetName(*cursor, record.data(), "bloqueado");
  cursor->ModifyRecord(record.data(), true, true, false);
  child.Send('z');
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(AllAccounts(*cursor)[1], "bloqueado");
}

TEST_F(RemoteClientsTest, ATableLockRefusesTheOthersLockAndWritesUntilReleased) {
  Fill(2);
  TChild child([&](TChild& Self) { return HoldLock(Self, parent.Database(), true, 300ms); });
  ASSERT_TRUE(child.Started());
  auto cursor = OpenAccounts(parent.Directory());
  ASSERT_EQ(child.Receive(), 'l');
  EXPECT_EQ(ErrorOf([&] { cursor->LockTable(); }), TARVEL_LOCKED);
  std::vector<std::uint8_t> record;
  ASSERT_TRUE(FindAccount(*cursor, 2, record));
  EXPECT_EQ(ErrorOf([&] { cursor->GetCurrentRecord(record.data(), true); }), TARVEL_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { AppendAccount(*cursor, 3, "tres"); }), TARVEL_RECLOCKFAILED);
  parent.Session().SetLockRetries(250);
  parent.Session().SetLockWait(120);
  child.Send('u');
  EXPECT_EQ(ErrorOf([&] { cursor->LockTable(); }), 0);
  cursor->UnlockTable();
  child.Send('z');
  EXPECT_EQ(child.Wait(), 0);
  AppendAccount(*cursor, 3, "tres");
  EXPECT_EQ(AllAccounts(*cursor), (TAccounts{{1, AccountName(1)}, {2, AccountName(2)}, {3, "tres"}}));
}

TEST_F(RemoteClientsTest, ChangesInsideATransactionAreSeenByTheOtherOnlyAfterTheCommit) {
  Fill(3);
  TChild child([&](TChild& Self) {
    TKindSession mine(parent.Database());
    mine.Session().SetStrictChangeDetection(true);
    auto cursor = OpenAccounts(mine.Directory());
    std::vector<std::uint8_t> record;
    mine.Directory().StartTransaction(false, nullptr);
    AppendAccount(*cursor, 10, "nueva");
    if (!FindAccount(*cursor, 1, record) || cursor->GetCurrentRecord(record.data(), true) != 0)
      return 1;
    SetName(*cursor, record.data(), "cambiada");
    cursor->ModifyRecord(record.data(), true, true, false);
    if (!FindAccount(*cursor, 2, record)) return 2;
    cursor->DeleteRecord(record.data(), true);
    // Its own transaction shows it the changes.
    if (AllAccounts(*cursor) != TAccounts{{1, "cambiada"}, {3, AccountName(3)}, {10, "nueva"}})
      return 3;
    Self.Send('t');
    if (Self.Receive() != 'c') return 4;
    mine.Directory().CommitTransaction(true, true, false);
    Self.Send('d');
    if (Self.Receive() != 'r') return 5;
    mine.Directory().StartTransaction(false, nullptr);
    AppendAccount(*cursor, 20, "efimera");
    mine.Directory().RollbackTransaction(false);
    Self.Send('e');
    return 0;
  });
  ASSERT_TRUE(child.Started());
  auto cursor = OpenAccounts(parent.Directory());
  const TAccounts before{{1, AccountName(1)}, {2, AccountName(2)}, {3, AccountName(3)}};
  const TAccounts after{{1, "cambiada"}, {3, AccountName(3)}, {10, "nueva"}};
  ASSERT_EQ(child.Receive(), 't');
  // Reading while the other's transaction is open: the old state, or a
  // refusal of the lock the transaction holds; never its changes.
  TAccounts seen;
  const int error = ErrorOf([&] { seen = AllAccounts(*cursor); });
  if (error == 0) {
    EXPECT_EQ(seen, before);
  }
  child.Send('c');
  ASSERT_EQ(child.Receive(), 'd');
  EXPECT_EQ(AllAccounts(*cursor), after);
  child.Send('r');
  ASSERT_EQ(child.Receive(), 'e');
  EXPECT_EQ(AllAccounts(*cursor), after);
  EXPECT_EQ(child.Wait(), 0);
  cursor.reset();
  EXPECT_EQ(VerifyFindings(parent.Directory()), "");
}

TEST_F(RemoteClientsTest, ABackupMadeOnTheServerRestoresIntoAnotherDatabase) {
  Fill(40);
  {
    auto cursor = OpenAccounts(parent.Directory());
    std::vector<std::uint8_t> record;
    ASSERT_TRUE(FindAccount(*cursor, 7, record));
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
    SetNotes(*cursor, record.data(), AccountNotes(7, 3));
    cursor->ModifyRecord(record.data(), true, true, false);
  }
  ASSERT_TRUE(parent.Directory().Backup("copia.bkp", "Copia de cuentas", 6, {"Cuentas"}, false,
                                        false));
  TKindDatabase other(TSessionKind::Remote);
  TChild child([&](TChild& Self) {
    TKindSession mine(other);
    // The backup lies in the first database's folder, which this session
    // opens too.
    TDataDirectory* first =
        mine.Session().OpenDataDirectory(parent.Database().Name(), "", false, false, true);
    const std::string backup = parent.Database().Folder().PathText() + "\\copia.bkp";
    const bool restored = mine.Directory().Restore(backup, {"Cuentas"}, false, false);
    mine.Session().CloseDataDirectory(first, false);
    if (!restored) return 1;
    auto cursor = OpenAccounts(mine.Directory());
    if (AllAccounts(*cursor).size() != 40) return 2;
    std::vector<std::uint8_t> record;
    if (!FindAccount(*cursor, 7, record) || NotesIn(*cursor, record.data()) != AccountNotes(7, 3))
      return 3;
    cursor.reset();
    if (!VerifyFindings(mine.Directory()).empty()) return 4;
    return 0;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace tarvel::testing
