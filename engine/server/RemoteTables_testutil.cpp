/*
 * Creates, fills, reads and checks a small table of accounts through the cursor interface, on
 * whichever directory the caller passes. CreateAccounts makes the table, and OpenAccounts returns
 * a cursor ordered by value, the order that FindAccount relies on for its key search. Records
 * travel as raw buffers of RecordSize bytes that InitRecord must prepare before fields are put
 * into them. Names and notes can be computed from a value and a version, so expected contents need
 * not be stored. VerifyFindings and ErrorOf turn engine errors into return values; the other
 * functions let them through.
 */
#include "engine/server/RemoteTables_testutil.h"

#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/Maintenance_testutil.h"
#include "engine/files/TableFile_testutil.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel::testing {

void CreateAccounts(TDataDirectory& Directory, const std::string& TableName) {
  testutil::TKeyTableShape shape;
  shape.ValueIndex = true;
  TCreateTableParams params = testutil::KeyTableParams(shape);
  params.FieldDefinitions.push_back(testutil::MakeField(kAccountNotes, "Notes", dtBlob, stMemo));
  // Run after Notes has been added, so that the record layout takes in the new field.
  testutil::LayoutFields(params.FieldDefinitions);
  // The definitions start at index 1 and slot 0 stays empty, so the count of 2 passed to
  // CreateTable means slots 1 and 2.
  TIndexDefinitions indexes{};
  indexes[1] = params.IndexDefinitions[1];
  indexes[2] = params.IndexDefinitions[2];
  TDataCursor maker(&Directory, false);
  maker.SetTableName(TableName);
  maker.SetExclusive(true);
  maker.CreateTable(0, 1, 0, false, "", "cuentas", 1024, 512, 0, TTextIndexParams{}, false,
                    static_cast<std::uint16_t>(params.FieldDefinitions.size()),
                    params.FieldDefinitions.data(), 2, indexes.data(), false);
}

std::unique_ptr<TDataCursor> OpenAccounts(TDataDirectory& Directory,
                                          const std::string& TableName) {
  auto cursor = std::make_unique<TDataCursor>(&Directory, false);
  cursor->SetTableName(TableName);
  cursor->OpenCursor(false, false);
  cursor->SetIndexName("ByValue");
  cursor->SetToBegin();
  return cursor;
}

// The leading letter goes round every 26 values, so names sort differently from values: 1 gives
// "b1" and 26 gives "a26". Value must not be negative.
std::string AccountName(std::int32_t Value) {
  return std::string(1, static_cast<char>('a' + Value % 26)) + std::to_string(Value);
}

// The number of pieces, one to four, changes with the version, so a new version also changes the
// length. Value 5 with version 2 gives 7 % 4 + 1 = 4 pieces of "nota 5/2 " and a hundred 'm'.
std::string AccountNotes(std::int32_t Value, std::int32_t Version) {
  std::string text;
  for (int i = 0; i <= (Value + Version) % 4; ++i)
    text += "nota " + std::to_string(Value) + "/" + std::to_string(Version) + " " +
            std::string(100, static_cast<char>('k' + Version % 10));
  return text;
}

void AppendAccount(TDataCursor& Cursor, std::int32_t Value, const std::string& Name,
                   const std::string& Notes) {
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  Cursor.InitRecord(record.data());
  Cursor.PutField(kAccountName, record.data(), Name.c_str(), false, false);
  Cursor.PutField(kAccountValue, record.data(), &Value, false, false);
  if (!Notes.empty()) testutil::SetBlob(Cursor, record.data(), kAccountNotes, testutil::Text(Notes));
  Cursor.AppendRecord(record.data(), true, true, false, false, false);
}

bool FindAccount(TDataCursor& Cursor, std::int32_t Value, std::vector<std::uint8_t>& Record) {
  Record.assign(Cursor.RecordSize(), 0);
  Cursor.InitRecord(Record.data());
  Cursor.PutField(kAccountValue, Record.data(), &Value, false, false);
  // A separate copy of the key, because Find writes the record it finds into Record.
  const std::vector<std::uint8_t> wanted = Record;
  return Cursor.Find(false, wanted.data(), 1, false, 0, Record.data());
}

std::string NameIn(TDataCursor& Cursor, const std::uint8_t* Record) {
  return testutil::NameOf(Cursor, Record);
}

std::string NotesIn(TDataCursor& Cursor, std::uint8_t* Record) {
  const testutil::TBytes bytes = testutil::GetBlobBytes(Cursor, Record, kAccountNotes);
  return std::string(bytes.begin(), bytes.end());
}

void SetName(TDataCursor& Cursor, std::uint8_t* Record, const std::string& Name) {
  Cursor.PutField(kAccountName, Record, Name.c_str(), false, false);
}

void SetNotes(TDataCursor& Cursor, std::uint8_t* Record, const std::string& Notes) {
  testutil::SetBlob(Cursor, Record, kAccountNotes, testutil::Text(Notes));
}

// Moves the cursor to the end of its records. If a value occurs twice, the map keeps the name read
// last.
std::map<std::int32_t, std::string> AllAccounts(TDataCursor& Cursor) {
  std::map<std::int32_t, std::string> accounts;
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(record.data()) == 0)
    accounts[testutil::ValueOf(Cursor, record.data())] = NameIn(Cursor, record.data());
  return accounts;
}

std::string VerifyFindings(TDataDirectory& Directory, const std::string& TableName) {
  try {
    TDataCursor check(&Directory, false);
    check.SetTableName(TableName);
    check.SetExclusive(true);
    testutil::TMaintenanceRecorder verify;
    verify.Attach(check);
    if (check.RepairTable(true, false, false, true, false, false)) return "";
    // Gives the first finding, or just the prefix if none was recorded, so the text is not empty
    // when the check fails.
    return "not clean: " + (verify.Findings().empty() ? "" : verify.Findings().front());
  } catch (const ETarvelEngineError& e) {
    return "error " + std::to_string(e.ErrorCode);
  }
}

std::vector<std::int32_t> SelectIntegers(TDataDirectory& Directory, const std::string& Sql) {
  TQueryStatement statement(&Directory);
  statement.SetMaxNumOfRows(-1);
  statement.PrepareStatement(Sql);
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  std::vector<std::int32_t> values;
  if (result == nullptr) return values;
  std::vector<std::uint8_t> record(result->RecordSize());
  result->SetToBegin();
  while (result->GetNextRecord(record.data()) == 0) {
    // Wide enough for any integer type; read by the field's own width.
    std::int64_t value[2] = {0, 0};
    bool blank = false;
    result->GetField(1, record.data(), value, blank);
    std::int32_t narrow = 0;
    if (result->GetFieldDefinitionByPos(1)->DataSize == 8) narrow = static_cast<std::int32_t>(value[0]);
    else std::memcpy(&narrow, value, 4);
    // A null comes back as -1, which a caller cannot tell from a stored -1.
    values.push_back(blank ? -1 : narrow);
  }
  return values;
}

// Returns 0 if the step raises no engine error; other exceptions pass through.
int ErrorOf(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const ETarvelEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

}  // namespace tarvel::testing
