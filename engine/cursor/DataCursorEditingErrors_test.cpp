// Appending through a cursor: required values and limits, defaults,
// automatic increments, the before-insert trigger, and what each answer of
// the engine's error callback does with a failed append.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/files/TableFile_testutil.h"

namespace tarvel {
namespace {

using testutil::TSessionOnFolder;
using testutil::TTableFolder;

enum : std::uint16_t { fId = 1, fName, fGrade, fQty };

class EditingErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<TFieldDefinition> fields = {
        testutil::MakeField(fId, "Id", dtInteger, stAutoInc),
        testutil::MakeField(fName, "Name", dtString, 0, 10),
        testutil::MakeField(fGrade, "Grade", dtString, 0, 5),
        testutil::MakeField(fQty, "Qty", dtInteger),
    };
    fields[fName - 1].Required = 1;
    SetShortString(fields[fGrade - 1].Minimum, 100, "B");
    SetShortString(fields[fGrade - 1].Maximum, 100, "D");
    SetShortString(fields[fQty - 1].Default, 100, "7");
    TIndexDefinitions indexes{};
    Cursor.SetTableName("Checks");
    Cursor.SetExclusive(true);
    Cursor.CreateTable(0, 1, 0, false, {}, {}, 4096, 512, -1, TTextIndexParams{}, true,
                       static_cast<std::uint16_t>(fields.size()), fields.data(), 0, indexes.data(),
                       true);
  }
  void TearDown() override {
    GetDataEngine().SetErrorCallback(nullptr, nullptr);
    GetDataEngine().SetTriggerCallback(nullptr, nullptr);
  }

  // A new record with Name and Grade (no value: NULL) and, when given, Id.
  std::vector<std::uint8_t> NewRecord(const char* Name, const char* Grade,
                                      std::optional<std::int32_t> Id = std::nullopt) {
    std::vector<std::uint8_t> record(Cursor.RecordSize(), 0);
    Cursor.InitRecord(record.data());
    if (Name != nullptr) Cursor.PutField(fName, record.data(), Name, false, false);
    if (Grade != nullptr) Cursor.PutField(fGrade, record.data(), Grade, false, false);
    if (Id) Cursor.PutField(fId, record.data(), &*Id, false, false);
    return record;
  }
  // Id, Name and Qty of every record, in physical order.
  std::vector<std::string> Records() {
    std::vector<std::string> rows;
    std::vector<std::uint8_t> record(Cursor.RecordSize(), 0);
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(record.data()) == 0) {
      std::int32_t id = 0, qty = 0;
      char name[11] = {};
      bool blank = false;
      Cursor.GetField(fId, record.data(), &id, blank);
      Cursor.GetField(fName, record.data(), name, blank);
      Cursor.GetField(fQty, record.data(), &qty, blank);
      rows.push_back(std::to_string(id) + " " + name + " " + std::to_string(qty));
    }
    return rows;
  }

  TTableFolder Folder;
  TSessionOnFolder On{Folder};
  TDataCursor Cursor{&On.Directory(), false};
};

TEST_F(EditingErrors, ValidityDefaultsAndAutomaticIncrements) {
  struct TCase {
    const char* Name;
    const char* Grade;
    TEngineErrorCode Error;
  };
  const TCase cases[] = {
      {nullptr, "C", TARVEL_REQDERR},
      {"", "C", TARVEL_REQDERR},      // an empty string is NULL
      {"ann", nullptr, TARVEL_MINVALERR},  // a NULL string compares as the empty text
      {"ann", "A", TARVEL_MINVALERR},
      {"ann", "E", TARVEL_MAXVALERR},
      {"ann", "B", 0},
      {"bea", "D", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name ? c.Name : "NULL") + "/" + (c.Grade ? c.Grade : "NULL"));
    std::vector<std::uint8_t> record = NewRecord(c.Name, c.Grade);
    EXPECT_EQ(testutil::ErrorOf([&] { Cursor.AppendRecord(record.data(), true, true, false, false, false); }),
              c.Error);
  }
  // An explicit value raises the counter; a NULL one takes the next.
  std::vector<std::uint8_t> explicitId = NewRecord("cid", "C", 10);
  Cursor.AppendRecord(explicitId.data(), true, true, false, false, false);
  std::vector<std::uint8_t> next = NewRecord("dan", "C");
  Cursor.AppendRecord(next.data(), true, true, false, false, false);
  EXPECT_EQ(Records(), (std::vector<std::string>{"1 ann 7", "2 bea 7", "10 cid 7", "11 dan 7"}));
}

// What the test callbacks saw and how the error callback answers.
struct TCallbackLog {
  std::uint8_t Answer = 0;
  std::vector<int> Triggers;  // trigger types in order
  int Errors = 0;
  // The before-insert trigger names a record without a name, from its
  // second call on.
  bool FixOnRetry = false;
};

bool LogTrigger(TClientData Data, std::uint8_t TriggerType, TDataSession*, TDataDirectory*,
                TDataCursor* Cursor, std::int32_t, void* RecordBuffer, void*) {
  auto& log = *static_cast<TCallbackLog*>(Data);
  log.Triggers.push_back(TriggerType);
  if (TriggerType == 0 && log.FixOnRetry && log.Errors > 0)
    Cursor->PutField(fName, static_cast<std::uint8_t*>(RecordBuffer), "fixed", false, false);
  return true;
}

bool AnswerError(TClientData Data, std::uint8_t ErrorType, TDataSession*, TDataDirectory*,
                 TDataCursor*, std::int32_t, void*, const std::exception*, std::uint8_t& Response) {
  auto& log = *static_cast<TCallbackLog*>(Data);
  EXPECT_EQ(ErrorType, 0);  // append
  ++log.Errors;
  Response = log.Answer;
  return true;
}

TEST_F(EditingErrors, ErrorCallbackAnswers) {
  struct TCase {
    std::uint8_t Answer;
    bool FixOnRetry;
    TEngineErrorCode Error;  // what the append raises
    bool Aborted;            // it ended in a silent abort
    std::vector<std::string> Records;
    std::vector<int> Triggers;
  };
  const TCase cases[] = {
      // 0: the error is raised.
      {0, false, TARVEL_REQDERR, false, {}, {0}},
      // 1: the operation is abandoned silently.
      {1, false, 0, true, {}, {0}},
      // 2: run again from the before-insert trigger, which mends the record.
      {2, true, 0, false, {"1 fixed 7"}, {0, 0, 1}},
      // Any other answer: the error is dropped and nothing is appended.
      {3, false, 0, false, {}, {0}},
      {200, false, 0, false, {}, {0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Answer));
    Cursor.CloseCursor(false);
    SetUp();
    TCallbackLog log;
    log.Answer = c.Answer;
    log.FixOnRetry = c.FixOnRetry;
    GetDataEngine().SetTriggerCallback(&log, &LogTrigger);
    GetDataEngine().SetErrorCallback(&log, &AnswerError);
    std::vector<std::uint8_t> record = NewRecord(nullptr, "C");
    bool aborted = false;
    TEngineErrorCode error = 0;
    try {
      Cursor.AppendRecord(record.data(), true, true, false, false, false);
    } catch (const EAbort&) {
      aborted = true;
    } catch (const ETarvelEngineError& e) {
      error = e.ErrorCode;
    }
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(aborted, c.Aborted);
    EXPECT_EQ(log.Triggers, c.Triggers);
    GetDataEngine().SetTriggerCallback(nullptr, nullptr);
    EXPECT_EQ(Records(), c.Records);
  }
}

// What the triggers of appends find in the old-record buffer, and what a
// trigger writing there leaves behind.
struct TOldRecordLog {
  // Trigger type whose call fills the buffer with 0xA5 (-1: none).
  int Scribbles = -1;
  // The record number each call found in the buffer, and whether the rest
  // of it was blank.
  std::vector<std::int32_t> Numbers;
  std::vector<bool> RestBlank;
  std::int32_t Size = 0;
};

bool LookAtOldRecord(TClientData Data, std::uint8_t TriggerType, TDataSession*, TDataDirectory*,
                     TDataCursor* Cursor, std::int32_t, void*, void* OldRecordBuffer) {
  auto& log = *static_cast<TOldRecordLog*>(Data);
  auto* old = static_cast<std::uint8_t*>(OldRecordBuffer);
  log.Numbers.push_back(Cursor->GetRecordNo(old));
  bool blank = old[0] == 0;
  for (std::int32_t i = 5; i < log.Size; ++i) blank = blank && old[i] == 0;
  log.RestBlank.push_back(blank);
  if (TriggerType == log.Scribbles) std::memset(old, 0xA5, static_cast<std::size_t>(log.Size));
  return true;
}

TEST_F(EditingErrors, TriggersFindTheOldRecordBlankButForTheNumber) {
  struct TCase {
    int Scribbles;
    std::vector<bool> RestBlank;
  };
  // What the before-insert trigger writes the after-insert trigger of the
  // same append finds (but for the number); the next append starts blank.
  const TCase cases[] = {
      {-1, {true, true, true, true}},
      {0, {true, false, true, false}},
      {1, {true, true, true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Scribbles);
    Cursor.CloseCursor(false);
    SetUp();
    TOldRecordLog log;
    log.Scribbles = c.Scribbles;
    log.Size = Cursor.RecordSize();
    GetDataEngine().SetTriggerCallback(&log, &LookAtOldRecord);
    for (const char* name : {"ann", "bea"}) {
      std::vector<std::uint8_t> record = NewRecord(name, "C");
      Cursor.AppendRecord(record.data(), true, true, false, false, false);
    }
    GetDataEngine().SetTriggerCallback(nullptr, nullptr);
    // Before the insertion no number; after it, the new record's.
    EXPECT_EQ(log.Numbers, (std::vector<std::int32_t>{0, 1, 0, 2}));
    EXPECT_EQ(log.RestBlank, c.RestBlank);
    // The append leaves it blank, and so does one without triggers after.
    const std::uint8_t* last = Cursor.LastRecord()->Buffer();
    EXPECT_EQ(std::count(last, last + log.Size, 0), log.Size);
    std::vector<std::uint8_t> record = NewRecord("cid", "C");
    Cursor.AppendRecord(record.data(), true, true, false, false, false);
    last = Cursor.LastRecord()->Buffer();
    EXPECT_EQ(std::count(last, last + log.Size, 0), log.Size);
  }
}

}  // namespace
}  // namespace tarvel
