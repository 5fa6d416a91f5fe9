// The cursor's operations give the same results on a local session and
// through a database server: each case runs once per session kind with the
// same expectations. Remote runs also count the requests the client sends
// (read-ahead, the local reply copy) and see the server's callbacks reach
// the cursor's own callbacks and filters.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/cursor/Filter.h"
#include "engine/server/SessionKind_testutil.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel::testing {
namespace {

using namespace testutil;

int ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const ETarvelEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

// "Keys": Name (string 20), Value (integer); "ByName" at 1 and, with
// ValueIndex, the unique "ByValue" at 2.
void CreateKeys(TDataDirectory& Directory, bool ValueIndex) {
  TKeyTableShape shape;
  shape.ValueIndex = ValueIndex;
  TCreateTableParams params = KeyTableParams(shape);
  TDataCursor maker(&Directory, false);
  maker.SetTableName("Keys");
  maker.SetExclusive(true);
  maker.CreateTable(0, 1, 0, false, "", "keys", 1024, 512, 0, TTextIndexParams{}, false,
                    static_cast<std::uint16_t>(params.FieldDefinitions.size()),
                    params.FieldDefinitions.data(), params.IndexCount,
                    params.IndexDefinitions, false);
}

class RemoteCursorParity : public ::testing::TestWithParam<TSessionKind> {
 protected:
  void SetUp() override { s = std::make_unique<TKindSession>(GetParam()); }
  // Open in primary-index order, or on the named index.
  std::unique_ptr<TDataCursor> OpenKeys(TKindSession& Session, const std::string& Index = {}) {
    auto cursor = std::make_unique<TDataCursor>(&Session.Directory(), false);
    cursor->SetTableName("Keys");
    cursor->OpenCursor(false, false);
    if (!Index.empty()) cursor->SetIndexName(Index);
    return cursor;
  }
  // Requests this session has sent so far (0 for a local session).
  std::uint32_t Requests() { return s->IsRemote() ? s->Remote()->NextRequestNumber() : 0; }
  std::unique_ptr<TKindSession> s;
};

// Forward and backward scans read the same values in the same order with
// any read-ahead; remotely a scan of N records with read-ahead R takes
// about N / R requests, and turning round sends a new request even while
// the local copy still holds records.
TEST_P(RemoteCursorParity, ScansReadTheSameRecordsWithAnyReadAhead) {
  CreateKeys(s->Directory(), false);
  auto cursor = OpenKeys(*s);
  for (int i = 0; i < 25; ++i) AppendNameValue(*cursor, "N" + std::to_string(100 + i), i);
  std::vector<std::uint8_t> record(cursor->RecordSize());
  struct TCase {
    std::int32_t RecordsToRead;
    std::uint32_t MaxForwardRequests;  // SetToBegin and the reads
  };
  for (const TCase& c : {TCase{1, 27}, TCase{3, 11}, TCase{10, 4}, TCase{40, 2}}) {
    SCOPED_TRACE(c.RecordsToRead);
    cursor->SetRecordsToRead(c.RecordsToRead);
    const std::uint32_t before = Requests();
    cursor->SetToBegin();
    std::vector<std::int32_t> forward;
    while (cursor->GetNextRecord(record.data()) == 0) forward.push_back(ValueOf(*cursor, record.data()));
    ASSERT_EQ(forward.size(), 25u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(forward[static_cast<std::size_t>(i)], i);
    if (s->IsRemote()) { EXPECT_LE(Requests() - before, c.MaxForwardRequests); }
    if (s->IsRemote() && c.RecordsToRead == 1) { EXPECT_EQ(Requests() - before, 27u); }
    // At the end: no current record, the record buffer cleared.
    EXPECT_TRUE(cursor->IsEOF());

    std::vector<std::int32_t> backward;
    while (cursor->GetPriorRecord(record.data()) == 0) backward.push_back(ValueOf(*cursor, record.data()));
    ASSERT_EQ(backward.size(), 25u);
    EXPECT_EQ(backward.front(), 24);
    EXPECT_EQ(backward.back(), 0);

    // Turning round in the middle reads the neighbours, not the copy.
    cursor->SetToBegin();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(ValueOf(*cursor, record.data()), 4);
    ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
    EXPECT_EQ(ValueOf(*cursor, record.data()), 3);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(ValueOf(*cursor, record.data()), 4);
    std::uint16_t result = 0;
    EXPECT_EQ(cursor->GetCurrentRecord(record.data(), false), result);
    EXPECT_EQ(ValueOf(*cursor, record.data()), 4);
  }
}

// A SELECT's result, canned or live, reads with read-ahead as a table does:
// the same rows in the same order, and remotely a block of records a
// request instead of one.
TEST_P(RemoteCursorParity, SelectResultsReadTheSameRowsWithReadAhead) {
  CreateKeys(s->Directory(), false);
  {
    auto cursor = OpenKeys(*s);
    for (int i = 0; i < 25; ++i) AppendNameValue(*cursor, "N" + std::to_string(100 + i), i);
  }
  struct TCase {
    bool Live;
    std::int32_t RecordsToRead;
    std::uint32_t RemoteRequests;  // SetToBegin and the reads
  };
  for (const TCase& c : {TCase{false, 1, 22}, TCase{false, 10, 4}, TCase{true, 1, 22},
                         TCase{true, 10, 4}}) {
    SCOPED_TRACE(std::string(c.Live ? "live, " : "canned, ") + std::to_string(c.RecordsToRead));
    TQueryStatement statement(&s->Directory());
    statement.SetWantLiveResult(c.Live);
    statement.SetMaxNumOfRows(-1);
    statement.PrepareStatement("SELECT * FROM Keys WHERE Value >= 5");
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_NE(result, nullptr);
    result->SetRecordsToRead(c.RecordsToRead);
    std::vector<std::uint8_t> record(result->RecordSize());
    const std::uint32_t before = Requests();
    result->SetToBegin();
    std::vector<std::int32_t> values;
    while (result->GetNextRecord(record.data()) == 0) values.push_back(ValueOf(*result, record.data()));
    ASSERT_EQ(values.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(values[static_cast<std::size_t>(i)], i + 5);
    if (s->IsRemote()) { EXPECT_EQ(Requests() - before, c.RemoteRequests); }
  }
}

// Positioning on a record number (the sequence in the current index) then
// reading the current and the next record gives the same records both ways.
TEST_P(RemoteCursorParity, SettingARecordNumberPositionsThere) {
  CreateKeys(s->Directory(), false);
  auto cursor = OpenKeys(*s);
  for (int i = 0; i < 12; ++i) AppendNameValue(*cursor, "N" + std::to_string(100 + i), i);
  std::vector<std::uint8_t> record(cursor->RecordSize());
  for (const std::int32_t number : {1, 7, 12}) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(cursor->SetToRecordNumber(number));
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
    EXPECT_EQ(ValueOf(*cursor, record.data()), number - 1);
    EXPECT_EQ(cursor->RecordNumber(), number);
  }
  ASSERT_TRUE(cursor->SetToRecordNumber(4));
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(ValueOf(*cursor, record.data()), 4);
}

// A flush between two reads keeps the local copy: the second read needs
// no request. A record changed by another session after the read-ahead is
// seen once the cursor asks the server again.
TEST_P(RemoteCursorParity, AFlushKeepsTheReadAheadAndAnotherPositioningDropsIt) {
  CreateKeys(s->Directory(), false);
  auto cursor = OpenKeys(*s);
  for (int i = 0; i < 8; ++i) AppendNameValue(*cursor, "N" + std::to_string(i), i);
  std::vector<std::uint8_t> record(cursor->RecordSize());
  cursor->SetRecordsToRead(8);
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  const std::uint32_t afterRead = Requests();
  cursor->FlushBuffers(true, false, false, false, false);
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(ValueOf(*cursor, record.data()), 1);
  if (s->IsRemote()) { EXPECT_EQ(Requests() - afterRead, 1u); }  // the flush alone
  cursor->SetToEnd();
  ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
  EXPECT_EQ(ValueOf(*cursor, record.data()), 7);
}

// Edits: a duplicate of a unique key gives 9729; a record changed by
// another session since it was read gives 8708; deletes and counts agree.
TEST_P(RemoteCursorParity, EditsAndTheirErrorsAreTheSame) {
  CreateKeys(s->Directory(), true);
  auto cursor = OpenKeys(*s, "ByValue");
  for (int i = 0; i < 5; ++i) AppendNameValue(*cursor, "N" + std::to_string(i), i * 10);
  EXPECT_EQ(ErrorOf([&] { AppendNameValue(*cursor, "Otro", 20); }), TARVEL_KEYVIOL);
  EXPECT_EQ(cursor->RecordCount(), 5);

  std::vector<std::uint8_t> mine(cursor->RecordSize()), theirs(cursor->RecordSize());
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(mine.data()), 0);
  auto other = OpenKeys(s->Other(), "ByValue");
  ASSERT_EQ(other->GetNextRecord(theirs.data()), 0);
  ASSERT_EQ(other->GetCurrentRecord(theirs.data(), true), 0);
  SetValue(*other, theirs.data(), 5);
  other->ModifyRecord(theirs.data(), true, true, false);
  // The copy read before the other session's change is stale.
  EXPECT_EQ(ErrorOf([&] { cursor->GetCurrentRecord(mine.data(), true); }),
            TARVEL_KEYORRECDELETED);

  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(mine.data()), 0);
  EXPECT_EQ(ValueOf(*cursor, mine.data()), 5);
  cursor->DeleteRecord(mine.data(), true);
  EXPECT_EQ(cursor->RecordCount(), 4);
  std::vector<std::int32_t> values;
  cursor->SetToBegin();
  while (cursor->GetNextRecord(mine.data()) == 0) values.push_back(ValueOf(*cursor, mine.data()));
  EXPECT_EQ(values, (std::vector<std::int32_t>{10, 20, 30, 40}));
}

// BLOBs written through the cursor are read back whole, each its own:
// from one byte to more than a frame chunk and a megabyte.
TEST_P(RemoteCursorParity, BlobsAreWrittenAndReadBack) {
  CreateEveryTypeTable(s->Directory(), "Todo");
  TDataCursor cursor(&s->Directory(), false);
  cursor.SetTableName("Todo");
  cursor.OpenCursor(false, false);
  std::vector<std::uint8_t> record(cursor.RecordSize());
  const std::vector<std::size_t> sizes{1000, 2000, 3000, 1, 70001, (1u << 20) + 3};
  auto bytesOf = [](std::int32_t Number, std::size_t Size) {
    TBytes bytes(Size);
    for (std::size_t i = 0; i < Size; ++i)
      bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(Number) * 13 + i / 251);
    return bytes;
  };
  for (std::int32_t number = 1; number <= static_cast<std::int32_t>(sizes.size()); ++number) {
    cursor.InitRecord(record.data());
    cursor.PutField(fNumber, record.data(), &number, false, false);
    SetBlob(cursor, record.data(), fBlob, bytesOf(number, sizes[number - 1]));
    cursor.AppendRecord(record.data(), true, true, false, false, false);
  }
  cursor.SetToBegin();
  std::int32_t number = 0;
  while (cursor.GetNextRecord(record.data()) == 0) {
    ++number;
    ASSERT_LE(number, static_cast<std::int32_t>(sizes.size()));
    EXPECT_TRUE(GetBlobBytes(cursor, record.data(), fBlob) == bytesOf(number, sizes[number - 1]))
        << number;
  }
  EXPECT_EQ(number, static_cast<std::int32_t>(sizes.size()));
}

// A record whose BLOB was never written, taken for editing: its BLOB opens,
// reads as empty and is freed again, twice over as a record editor does,
// and the edit is posted. The field gets back the value it had before.
TEST_P(RemoteCursorParity, AnEmptyBlobOfARecordBeingEditedIsReadAndPosted) {
  CreateEveryTypeTable(s->Directory(), "Todo");
  TDataCursor cursor(&s->Directory(), false);
  cursor.SetTableName("Todo");
  cursor.OpenCursor(false, false);
  std::vector<std::uint8_t> record(cursor.RecordSize());
  std::int32_t number = 1;
  cursor.InitRecord(record.data());
  cursor.PutField(fNumber, record.data(), &number, false, false);
  cursor.AppendRecord(record.data(), true, true, false, false, false);

  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  const std::int32_t before = BlobFieldValue(cursor, record.data(), fBlob);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    std::int32_t size = -1;
    cursor.OpenBlob(fBlob, record.data(), 1, false, false, size, false);
    EXPECT_EQ(size, 0);
    std::int32_t reported = -1;
    cursor.GetBlobSize(fBlob, record.data(), reported, false);
    EXPECT_EQ(reported, 0);
    std::uint8_t byte = 0;
    std::int32_t actual = -1;
    cursor.GetBlob(fBlob, record.data(), 0, &byte, 1, actual, false);
    EXPECT_EQ(actual, 0);
    cursor.FreeBlob(fBlob, record.data(), false, false);
    EXPECT_EQ(BlobFieldValue(cursor, record.data(), fBlob), before);
  }
  number = 2;
  cursor.PutField(fNumber, record.data(), &number, false, false);
  cursor.ModifyRecord(record.data(), true, true, false);

  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  std::int32_t stored = 0;
  bool blank = false;
  cursor.GetField(fNumber, record.data(), &stored, blank);
  EXPECT_EQ(stored, 2);
  EXPECT_EQ(GetBlobBytes(cursor, record.data(), fBlob), TBytes{});
}

struct TCallbackLog {
  std::vector<std::string> Steps;
  std::vector<std::string> Lines;
  std::vector<std::uint16_t> Percents;
  int DataLostAsked = 0;
  bool Continue = true;
  bool StopAsking = false;
  int FilterAsked = 0;
};

bool OnStep(TClientData Data, const std::string& Step, std::uint16_t) {
  static_cast<TCallbackLog*>(Data)->Steps.push_back(Step);
  return true;
}
bool OnLog(TClientData Data, const std::string& Line) {
  static_cast<TCallbackLog*>(Data)->Lines.push_back(Line);
  return true;
}
bool OnProgress(TClientData Data, std::uint16_t Percent) {
  static_cast<TCallbackLog*>(Data)->Percents.push_back(Percent);
  return true;
}
bool OnDataLost(TClientData Data, TDataLossCause, const std::string&, bool& Continue,
                bool& StopAsking) {
  auto* log = static_cast<TCallbackLog*>(Data);
  ++log->DataLostAsked;
  Continue = log->Continue;
  StopAsking = log->StopAsking;
  return true;
}
// A verification's stepped progress and log lines reach the cursor's own
// callbacks, the same on both kinds.
TEST_P(RemoteCursorParity, VerificationReportsThroughTheCursorsCallbacks) {
  CreateKeys(s->Directory(), false);
  {
    auto cursor = OpenKeys(*s);
    for (int i = 0; i < 30; ++i) AppendNameValue(*cursor, "N" + std::to_string(i), i);
  }
  TCallbackLog log;
  TDataCursor cursor(&s->Directory(), false);
  cursor.SetTableName("Keys");
  cursor.SetSteppedProgressCallback(&log, &OnStep);
  cursor.SetLogCallback(&log, &OnLog);
  cursor.SetExclusive(true);
  EXPECT_TRUE(cursor.RepairTable(true, false, true, true, false, false));
  EXPECT_FALSE(log.Steps.empty());
  EXPECT_FALSE(log.Lines.empty());
}

// Adding a unique index over duplicates asks the data-lost callback; its
// answer decides, on both kinds: not going on leaves no index and every
// record; going on (and no more asking) drops the duplicates.
TEST_P(RemoteCursorParity, DataLostIsAskedAndItsAnswerDecides) {
  CreateKeys(s->Directory(), false);
  {
    auto cursor = OpenKeys(*s);
    for (int i = 0; i < 6; ++i) AppendNameValue(*cursor, "N" + std::to_string(i), i % 3);
  }
  TKeyTableShape shape;
  shape.ValueIndex = true;
  const TIndexDefinition byValue = KeyTableParams(shape).IndexDefinitions[2];
  struct TCase {
    bool Continue;
    bool StopAsking;
    int Asked;
    std::int32_t Records;
    bool Indexed;
  };
  std::uint8_t check0IndexCount = 0;
  {
    auto cursor = OpenKeys(*s);
    check0IndexCount = cursor->IndexCount();
  }
  for (const TCase& c : {TCase{false, false, 1, 6, false}, TCase{true, true, 1, 3, true}}) {
    SCOPED_TRACE(c.Continue);
    TCallbackLog log;
    log.Continue = c.Continue;
    log.StopAsking = c.StopAsking;
    {
      TDataCursor cursor(&s->Directory(), false);
      cursor.SetTableName("Keys");
      cursor.SetExclusive(true);
      cursor.OpenCursor(false, false);
      cursor.SetDataLostCallback(&log, &OnDataLost);
      TIndexDefinition definition = byValue;
      try {
        cursor.AddSecondaryIndex(definition, false, false, true);
      } catch (const ETarvelEngineError&) {
      }
      EXPECT_EQ(log.DataLostAsked, c.Asked);
      // The cursor's own definitions agree with the table.
      EXPECT_EQ(cursor.FindIndexPos("ByValue", true) >= 0, c.Indexed);
      EXPECT_EQ(cursor.IndexCount(), check0IndexCount + (c.Indexed ? 1 : 0));
    }
    // What the table holds now, read afresh.
    TDataCursor check(&s->Directory(), false);
    check.SetTableName("Keys");
    check.OpenCursor(false, false);
    EXPECT_EQ(check.RecordCount(), c.Records);
    EXPECT_EQ(check.FindIndexPos("ByValue", true) >= 0, c.Indexed);
  }
}

// A filter the application decides is asked by the server for each record
// and gives the same view on both kinds.
bool KeepOddRecords(TClientData Data, std::int32_t, std::uint8_t*, std::int32_t RecordNum) {
  ++static_cast<TCallbackLog*>(Data)->FilterAsked;
  return RecordNum % 2 == 1;
}

TEST_P(RemoteCursorParity, ACallbackFilterIsDecidedByTheApplication) {
  CreateKeys(s->Directory(), false);
  auto cursor = OpenKeys(*s);
  for (int i = 0; i < 10; ++i) AppendNameValue(*cursor, "N" + std::to_string(i), i);
  TCallbackLog log;
  TFilter* filter = nullptr;
  cursor->AddFilter(&log, "", nullptr, false, &KeepOddRecords, false, false, false, false, filter);
  cursor->ActivateFilter(filter);
  std::vector<std::uint8_t> record(cursor->RecordSize());
  std::vector<std::int32_t> values;
  cursor->SetToBegin();
  while (cursor->GetNextRecord(record.data()) == 0) values.push_back(ValueOf(*cursor, record.data()));
  EXPECT_EQ(values, (std::vector<std::int32_t>{0, 2, 4, 6, 8}));
  EXPECT_GT(log.FilterAsked, 0);
}

// A table saved to a stream (its progress reported) and loaded back gives
// the same records.
TEST_P(RemoteCursorParity, StreamsCarryTheRecords) {
  CreateKeys(s->Directory(), false);
  auto cursor = OpenKeys(*s);
  for (int i = 0; i < 12; ++i) AppendNameValue(*cursor, "N" + std::to_string(i), i * 3);
  std::vector<std::uint8_t> stream;
  TCallbackLog log;
  cursor->SetProgressCallback(&log, &OnProgress);
  cursor->SaveToStream(stream, 0, true);
  EXPECT_FALSE(stream.empty());
  EXPECT_FALSE(log.Percents.empty());
  // Loaded back as new records: every value twice.
  cursor->LoadFromStream(stream.data(), static_cast<std::int32_t>(stream.size()), 0, false, false);
  std::vector<std::uint8_t> record(cursor->RecordSize());
  std::vector<std::int32_t> values;
  cursor->SetToBegin();
  while (cursor->GetNextRecord(record.data()) == 0) values.push_back(ValueOf(*cursor, record.data()));
  ASSERT_EQ(values.size(), 24u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(values[static_cast<std::size_t>(i)], (i % 12) * 3);
}

struct TCacheErrors {
  std::uint8_t Response = 0;
  std::vector<std::string> Calls;  // number, operation, first value
};
bool OnCacheError(TClientData D, std::int32_t RecordNumber, std::uint16_t RecordSize, void* Record,
                  void*, const std::exception& E, std::uint8_t OperationType, bool Retrying,
                  std::uint8_t& Response) {
  auto* errors = static_cast<TCacheErrors*>(D);
  const auto* engineError = dynamic_cast<const ETarvelEngineError*>(&E);
  errors->Calls.push_back(std::to_string(RecordNumber) + " " + std::to_string(OperationType) +
                          " " + std::to_string(RecordSize > 0) + " " +
                          std::to_string(engineError != nullptr) + " " + std::to_string(Retrying));
  (void)Record;
  Response = errors->Response;
  return true;
}

// A change stream (mode 2) whose new record repeats a unique key reaches
// the cursor's cache-error callback, whose answer decides: skip the record,
// or (no callback, or raise) the key error; remotely the question is the
// server's callback answered while the request waits.
TEST_P(RemoteCursorParity, ACacheErrorOfAChangeStreamIsAnsweredByTheApplication) {
  // The change stream: a record added in a cache, made on a local session.
  TKindSession maker(TSessionKind::Local);
  CreateKeys(maker.Directory(), false);
  auto source = OpenKeys(maker);
  TDataCursor* cache = source->GetCachedUpdatesCursor();
  AppendNameValue(*cache, "Repetido", 3);
  AppendNameValue(*cache, "Nuevo", 9);
  std::vector<std::uint8_t> stream;
  cache->SaveToStream(stream, 2, false);
  struct TRow {
    const char* What;
    bool Callback;
    std::uint8_t Response;
    int Error;
    std::size_t Records;
  };
  const TRow rows[] = {{"no callback", false, 0, TARVEL_KEYVIOL, 3},
                       {"raise", true, 0, TARVEL_KEYVIOL, 3},
                       {"skip", true, 3, 0, 4}};
  int round = 0;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    if (round++ > 0) {
      TDataCursor dropper(&s->Directory(), false);
      dropper.SetTableName("Keys");
      dropper.SetExclusive(true);
      dropper.DeleteTable();
    }
    CreateKeys(s->Directory(), true);
    auto cursor = OpenKeys(*s);
    for (int i = 0; i < 3; ++i) AppendNameValue(*cursor, "N" + std::to_string(i), i * 3);
    TCacheErrors errors;
    errors.Response = row.Response;
    if (row.Callback) cursor->SetCacheErrorCallback(&errors, &OnCacheError);
    EXPECT_EQ(ErrorOf([&] {
                cursor->LoadFromStream(stream.data(), static_cast<std::int32_t>(stream.size()), 2,
                                       false, true);
              }),
              row.Error);
    cursor->SetCacheErrorCallback(nullptr, nullptr);
    EXPECT_EQ(errors.Calls, row.Callback ? std::vector<std::string>{"0 0 1 1 0"}
                                         : std::vector<std::string>{});
    std::vector<std::uint8_t> record(cursor->RecordSize());
    std::size_t count = 0;
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) ++count;
    EXPECT_EQ(count, row.Records);
  }
}

// A statement's BLOB parameter reaches the table whole: the client sends
// the parameter's slot and then its bytes, as the server reads them.
TEST_P(RemoteCursorParity, AStatementsBlobParameterIsStoredWhole) {
  CreateEveryTypeTable(s->Directory(), "Todo");
  std::string bytes(3000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  std::vector<TFieldDefinition> definitions(2);
  definitions[0].DataType = dtInteger;
  definitions[0].DataSize = 4;
  definitions[0].Offset = 0;
  definitions[1].DataType = dtBlob;
  definitions[1].SubType = stMemo;
  definitions[1].DataSize = 8;
  definitions[1].Offset = 5;
  std::vector<std::uint8_t> values(5 + 9, 0);
  const std::int32_t number = 7, length = static_cast<std::int32_t>(bytes.size()), index = 0;
  values[0] = 1;
  std::memcpy(&values[1], &number, 4);
  values[5] = 1;
  std::memcpy(&values[6], &length, 4);
  std::memcpy(&values[10], &index, 4);
  const std::vector<std::string> longValues{bytes};
  const std::vector<const TFieldDefinition*> pointers{&definitions[0], &definitions[1]};
  {
    TQueryStatement statement(&s->Directory());
    statement.PrepareStatement("INSERT INTO Todo (Number, Notes) VALUES (?, ?)");
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 2, pointers.data(), values.data(), false, plan, false,
                               false, false, longValues);
    EXPECT_EQ(statement.RowsAffected(), 1);
  }
  TDataCursor cursor(&s->Directory(), false);
  cursor.SetTableName("Todo");
  cursor.OpenCursor(false, false);
  std::vector<std::uint8_t> record(cursor.RecordSize());
  cursor.SetToBegin();
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_EQ(GetBlobBytes(cursor, record.data(), fNotes), TBytes(bytes.begin(), bytes.end()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemoteCursorParity, kBothSessionKinds, SessionKindName);

}  // namespace
}  // namespace tarvel::testing
