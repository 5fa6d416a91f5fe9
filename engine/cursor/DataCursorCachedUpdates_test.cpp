// Cached updates: changes are held in the cache until applied, only the
// changed records are written, and a record another process changed since
// it was cached reaches the error callback, whose answer decides (raise,
// stop, retry, skip).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorLedger_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

using TRows = std::vector<std::vector<std::string>>;

void Strict(TDataSession& Session) { Session.SetStrictChangeDetection(true); }

// Finds the record of that Number and reads it for editing.
bool Seek(TDataCursor& Cursor, std::int32_t Number, std::vector<std::uint8_t>& Record) {
  Record.assign(Cursor.RecordSize(), 0);
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Record.data()) == 0)
    if (NumberOf(Cursor, Record.data()) == Number)
      return Cursor.GetCurrentRecord(Record.data(), true) == 0;
  return false;
}

void SetSmall(TDataCursor& Cursor, std::int32_t Number, std::int16_t Small) {
  std::vector<std::uint8_t> record;
  ASSERT_TRUE(Seek(Cursor, Number, record)) << Number;
  Cursor.PutField(lSmall, record.data(), &Small, false, false);
  Cursor.ModifyRecord(record.data(), true, true, false);
}

std::int16_t SmallOf(TDataCursor& Cursor, std::int32_t Number) {
  std::vector<std::uint8_t> record;
  if (!Seek(Cursor, Number, record)) return -1;
  Cursor.CancelRecord();
  std::int16_t small = 0;
  bool isBlank = false;
  Cursor.GetField(lSmall, record.data(), &small, isBlank);
  return small;
}

void Delete(TDataCursor& Cursor, std::int32_t Number) {
  std::vector<std::uint8_t> record;
  ASSERT_TRUE(Seek(Cursor, Number, record)) << Number;
  Cursor.DeleteRecord(record.data(), true);
}

std::vector<std::int32_t> NumbersOf(TDataCursor& Cursor) {
  std::vector<std::int32_t> numbers;
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(record.data()) == 0) numbers.push_back(NumberOf(Cursor, record.data()));
  return numbers;
}

// The in-memory files of tables (a database's lock file stays).
std::vector<std::string> MemoryFiles() {
  std::vector<std::string> names;
  GetDataEngine().GetFileNames(true, "*", true, true, names);
  std::erase_if(names, [](const std::string& Name) { return Name.ends_with(".lck"); });
  return names;
}

// The writes of one cursor, as (trigger type, record number), through the
// engine's trigger callback; removed again at the end of the scope.
struct TWriteLog {
  explicit TWriteLog(TDataCursor* Watched) : Cursor(Watched) {
    GetDataEngine().SetTriggerCallback(this, &TWriteLog::Note);
  }
  ~TWriteLog() { GetDataEngine().SetTriggerCallback(nullptr, nullptr); }
  static bool Note(TClientData ClientData, std::uint8_t TriggerType, TDataSession*,
                   TDataDirectory*, TDataCursor* DataCursor, std::int32_t RecordNumber, void*,
                   void*) {
    auto* log = static_cast<TWriteLog*>(ClientData);
    // After-append, after-modify and after-delete.
    if (DataCursor == log->Cursor && (TriggerType == 1 || TriggerType == 3 || TriggerType == 5))
      log->Writes.emplace_back(TriggerType, RecordNumber);
    return true;
  }
  TDataCursor* Cursor;
  std::vector<std::pair<std::uint8_t, std::int32_t>> Writes;
};

class CachedUpdates : public ::testing::Test {
 protected:
  std::unique_ptr<TDataCursor> OpenShared(const std::string& Name) {
    auto cursor = std::make_unique<TDataCursor>(&session.Directory(), false);
    cursor->SetTableName(Name);
    cursor->OpenCursor(false, false);
    return cursor;
  }
  TTableFolder folder;
  TSessionOnFolder session{folder};
};

// Appends, modifies and deletes stay in the cache until applied; the apply
// writes exactly the changed records (an untouched record is not written,
// one inserted and deleted in the cache not at all) and keeps the values
// of the source's hidden field, which the cache does not have.
TEST_F(CachedUpdates, ChangesAreHeldThenOnlyTheChangedRecordsAreWritten) {
  CreateLedgerTable(session.Directory(), "Ledger", TLedgerShape{.Hidden = true});
  auto source = OpenShared("Ledger");
  for (const TLedgerRow& row : LedgerSamples()) AppendLedgerRow(*source, row);
  {
    std::vector<std::uint8_t> record;
    ASSERT_TRUE(Seek(*source, 2, record));
    const std::int32_t secret = 4242;
    source->PutField(kLedgerFieldCount + 1, record.data(), &secret, false, false);
    source->ModifyRecord(record.data(), true, true, false);
  }
  const TRows sourceRows = RowsOf(*source);
  const std::size_t memoryFilesBefore = MemoryFiles().size();

  TDataCursor* cache = source->GetCachedUpdatesCursor();
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->CachedUpdates());
  EXPECT_GT(MemoryFiles().size(), memoryFilesBefore);
  // The cache has every field but the hidden one, and the same values.
  EXPECT_EQ(cache->FieldCount(), kLedgerFieldCount);
  TRows visible = sourceRows;
  for (auto& row : visible) row.pop_back();
  EXPECT_EQ(RowsOf(*cache), visible);

  SetSmall(*cache, 2, 5);
  Delete(*cache, 3);
  AppendLedgerRow(*cache, TLedgerRow{.Number = 4});
  AppendLedgerRow(*cache, TLedgerRow{.Number = 5});
  Delete(*cache, 5);
  EXPECT_EQ(NumbersOf(*cache), (std::vector<std::int32_t>{1, 2, 4}));
  EXPECT_EQ(RowsOf(*source), sourceRows);  // nothing reached the table yet

  // Calling again drops the cache's changes and reloads the table.
  source->GetCachedUpdatesCursor();
  EXPECT_EQ(RowsOf(*cache), visible);
  SetSmall(*cache, 2, 5);
  Delete(*cache, 3);
  AppendLedgerRow(*cache, TLedgerRow{.Number = 4});
  AppendLedgerRow(*cache, TLedgerRow{.Number = 5});
  Delete(*cache, 5);

  std::vector<std::uint8_t> record;
  ASSERT_TRUE(Seek(*source, 2, record));
  source->CancelRecord();
  const std::int32_t second = source->PhysicalRecordNumber();
  ASSERT_TRUE(Seek(*source, 3, record));
  source->CancelRecord();
  const std::int32_t third = source->PhysicalRecordNumber();
  {
    TWriteLog log(source.get());
    cache->ApplyCachedUpdatesToCursor(source.get(), false);
    std::sort(log.Writes.begin(), log.Writes.end());
    ASSERT_EQ(log.Writes.size(), 3u);
    EXPECT_EQ(log.Writes[0].first, 1);  // the append
    EXPECT_EQ(log.Writes[1], std::make_pair(std::uint8_t{3}, second));
    EXPECT_EQ(log.Writes[2], std::make_pair(std::uint8_t{5}, third));
  }
  EXPECT_EQ(NumbersOf(*source), (std::vector<std::int32_t>{1, 2, 4}));
  EXPECT_EQ(SmallOf(*source, 2), 5);
  const TRows after = RowsOf(*source);
  EXPECT_EQ(after[0], sourceRows[0]);
  EXPECT_EQ(after[1].back(), sourceRows[1].back());  // the hidden field kept its value

  // Closing the source drops the cache table.
  source->CloseCursor(true);
  EXPECT_EQ(MemoryFiles().size(), memoryFilesBefore) << ::testing::PrintToString(MemoryFiles());
}

// A memo changed in the cache reaches the table with the apply; the memos
// of the other records stay as they were.
TEST_F(CachedUpdates, MemoChangesAreApplied) {
  const std::uint16_t notes = kLedgerFieldCount + 1;
  CreateLedgerTable(session.Directory(), "Ledger", TLedgerShape{.Memo = true});
  auto source = OpenShared("Ledger");
  const std::vector<TLedgerRow> samples = LedgerSamples();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::vector<std::uint8_t> record(source->RecordSize());
    source->InitRecord(record.data());
    PutLedgerRow(*source, record.data(), samples[i]);
    SetBlob(*source, record.data(), notes, Text("memo " + std::to_string(i + 1)));
    source->AppendRecord(record.data(), true, true, false, false, false);
  }
  TDataCursor* cache = source->GetCachedUpdatesCursor();
  std::vector<std::uint8_t> record;
  ASSERT_TRUE(Seek(*cache, 2, record));
  TBytes longer(1500, 'x');
  SetBlob(*cache, record.data(), notes, longer);
  cache->ModifyRecord(record.data(), true, true, false);
  cache->ApplyCachedUpdatesToCursor(source.get(), false);

  const std::vector<TBytes> expected = {Text("memo 1"), longer, Text("memo 3")};
  for (std::int32_t number = 1; number <= 3; ++number) {
    ASSERT_TRUE(Seek(*source, number, record));
    source->CancelRecord();
    EXPECT_EQ(GetBlobBytes(*source, record.data(), notes), expected[number - 1]) << number;
  }
}

// What the error callback is told and how its answer ends the apply.
struct TConflictCase {
  const char* What;
  bool Callback;
  std::uint8_t Response;        // 2: retry (fixing the record on the second call)
  bool Raises;                  // 8708 raised
  bool Aborts;                  // the silent abort
  std::int16_t Second, Third;   // Small of records 2 and 3 afterwards
  std::size_t Calls;
};

struct TCall {
  std::int32_t RecordNumber;
  std::uint16_t RecordSize;
  std::uint8_t OperationType;
  bool Retrying;
  TEngineErrorCode Code;
  std::int16_t OldSmall;
};

struct TCallbackState {
  TDataCursor* Cursor = nullptr;
  std::uint8_t Response = 0;
  std::vector<TCall> Calls;
};

bool OnCacheError(TClientData ClientData, std::int32_t RecordNumber, std::uint16_t RecordSize,
                  void* RecordBuffer, void* OldRecordBuffer, const std::exception& E,
                  std::uint8_t OperationType, bool Retrying, std::uint8_t& Response) {
  auto* state = static_cast<TCallbackState*>(ClientData);
  const auto* error = dynamic_cast<const ETarvelEngineError*>(&E);
  std::int16_t oldSmall = 0;
  bool isBlank = false;
  state->Cursor->GetField(lSmall, static_cast<std::uint8_t*>(OldRecordBuffer), &oldSmall, isBlank);
  state->Calls.push_back({RecordNumber, RecordSize, OperationType, Retrying,
                          static_cast<TEngineErrorCode>(error != nullptr ? error->ErrorCode : 0),
                          oldSmall});
  Response = state->Response;
  // Retrying: the second time the record is fixed, taking the version the
  // other process wrote as the one the change is based on.
  if (state->Response == 2 && Retrying)
    TDataCursor::PutRecordHash(
        TDataCursor::GetRecordHash(static_cast<std::uint8_t*>(OldRecordBuffer)),
        static_cast<std::uint8_t*>(RecordBuffer));
  return true;
}

// The other process: on a digit d it changes Small of record 2 of table
// "Ledger<d>" to 500 and answers 'k'; 'z' ends it.
int OtherProcess(TChild& Self, const TTableFolder& Folder) {
  for (;;) {
    const char command = Self.Receive();
    if (command == 'z') return 0;
    if (command < '0' || command > '9') return 2;
    TSessionOnFolder session(Folder);
    Strict(session.Session());
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName(std::string("Ledger") + command);
    cursor.OpenCursor(false, false);
    std::vector<std::uint8_t> record;
    if (!Seek(cursor, 2, record)) return 3;
    const std::int16_t small = 500;
    cursor.PutField(lSmall, record.data(), &small, false, false);
    cursor.ModifyRecord(record.data(), true, true, false);
    cursor.CloseCursor(true);
    Self.Send('k');
  }
}

TEST(CachedUpdatesConflicts, AnotherProcesssChangeReachesTheErrorCallback) {
  TTableFolder folder;
  // The child is forked before this process opens anything on the folder.
  TChild child([&](TChild& Self) { return OtherProcess(Self, folder); });
  ASSERT_TRUE(child.Started());
  TSessionOnFolder session(folder);
  Strict(session.Session());
  auto openShared = [&](const std::string& Name) {
    auto cursor = std::make_unique<TDataCursor>(&session.Directory(), false);
    cursor->SetTableName(Name);
    cursor->OpenCursor(false, false);
    return cursor;
  };
  const TConflictCase cases[] = {
      {"no callback", false, 0, true, false, 500, 32767, 0},
      {"raise", true, 0, true, false, 500, 32767, 1},
      {"stop", true, 1, false, true, 500, 32767, 1},
      {"retry", true, 2, false, false, 7, 8, 2},
      {"skip", true, 3, false, false, 500, 8, 1},
  };
  char table = '0';
  for (const TConflictCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string name = std::string("Ledger") + table;
    CreateLedgerTable(session.Directory(), name);
    auto source = openShared(name);
    for (const TLedgerRow& row : LedgerSamples()) AppendLedgerRow(*source, row);
    TDataCursor* cache = source->GetCachedUpdatesCursor();
    SetSmall(*cache, 1, 6);
    SetSmall(*cache, 2, 7);
    SetSmall(*cache, 3, 8);

    child.Send(table++);
    ASSERT_EQ(child.Receive(), 'k');

    TCallbackState state;
    state.Cursor = source.get();
    state.Response = c.Response;
    if (c.Callback) source->SetCacheErrorCallback(&state, &OnCacheError);
    TEngineErrorCode raised = 0;
    bool aborted = false;
    try {
      cache->ApplyCachedUpdatesToCursor(source.get(), true);
    } catch (const ETarvelEngineError& e) {
      raised = e.ErrorCode;
    } catch (const EAbort&) {
      aborted = true;
    }
    source->SetCacheErrorCallback(nullptr, nullptr);
    EXPECT_EQ(raised, c.Raises ? TARVEL_KEYORRECDELETED : 0);
    EXPECT_EQ(aborted, c.Aborts);
    // The record before the conflict stays applied in every case.
    EXPECT_EQ(SmallOf(*source, 1), 6);
    EXPECT_EQ(SmallOf(*source, 2), c.Second);
    EXPECT_EQ(SmallOf(*source, 3), c.Third);
    ASSERT_EQ(state.Calls.size(), c.Calls);
    for (std::size_t i = 0; i < state.Calls.size(); ++i) {
      const TCall& call = state.Calls[i];
      EXPECT_EQ(call.RecordNumber, 2);
      EXPECT_EQ(call.RecordSize, source->RecordSize());
      EXPECT_EQ(call.OperationType, 1);
      EXPECT_EQ(call.Retrying, i > 0);
      EXPECT_EQ(call.Code, TARVEL_KEYORRECDELETED);
      EXPECT_EQ(call.OldSmall, 500);
    }
    source->CloseCursor(true);
  }
  child.Send('z');
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace tarvel
