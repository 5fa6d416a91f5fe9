/*
 * Tests a table cursor against real tables in a temporary folder. EveryValue pairs what is handed
 * to PutField with what GetField must answer, and the two-session test carries those pairs from
 * one session to another through the table's files, plain and encrypted. The open tests cover
 * table names, repeated open and close calls, and the state after a failed open. The last test
 * applies the field rules to a record buffer in memory, without writing a record.
 */
#include "engine/cursor/DataCursor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/BCD.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using testutil::TSessionOnFolder;
using testutil::TTableFolder;
using namespace testutil;

// One value of every field type, as the record holds it.
struct TEveryValue {
  // Position in the every-type table, used as the field number too.
  std::uint16_t Field;
  std::vector<std::uint8_t> Bytes;  // the value handed to PutField
  std::vector<std::uint8_t> Stored; // what GetField gives back
};

// Gives the value's bytes in memory order, the form PutField and GetField exchange numbers in; T
// has to be trivially copyable.
template <typename T>
std::vector<std::uint8_t> BytesOf(T Value) {
  std::vector<std::uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &Value, sizeof(T));
  return bytes;
}

// Padded with zeros up to Size, which callers set to the field's length plus one for the closing
// zero: 21 for Name's 20 characters, 7 for Code's 6. A value of Size or more characters is cut and
// has no closing zero.
std::vector<std::uint8_t> Text(const std::string& Value, std::size_t Size) {
  std::vector<std::uint8_t> bytes(Size, 0);
  std::memcpy(bytes.data(), Value.data(), std::min(Value.size(), Size));
  return bytes;
}

// Holds one entry for each of the 20 fields, in field order. Stamp combines the values of Born and
// At: days times the 86400000 milliseconds of a day, plus the milliseconds into the day. A field
// added to the table needs an entry here, or the two-session test will not cover it.
std::vector<TEveryValue> EveryValue() {
  TBCDValue amount{};
  // The scale of 4 equals the Decimals set for Amount in EveryTypeFields, so the value comes back
  // with no digit lost.
  CurrToBCDValue(4, amount, 1234567);  // 123.4567
  std::vector<std::uint8_t> bcd(sizeof(amount));
  std::memcpy(bcd.data(), &amount, sizeof(amount));
  std::vector<std::uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<std::uint8_t> var = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF, 0x80};
  return {
      {fName, Text("Ana  ", 21), Text("Ana", 21)},              // trailing blanks go
      {fCode, Text("AB  ", 7), Text("AB  ", 7)},                // CHAR keeps them
      {fWide, Text("w", 21), Text("w", 21)},
      {fGuid, Text("{01234567-89AB-CDEF-0123-456789ABCDEF}", 39),
       Text("{01234567-89AB-CDEF-0123-456789ABCDEF}", 39)},
      {fBorn, BytesOf<std::int32_t>(730120), BytesOf<std::int32_t>(730120)},
      // An open BLOB's handle (negative) marks the field present.
      {fNotes, BytesOf<std::int32_t>(-17), BytesOf<std::int32_t>(-17)},
      {fActive, BytesOf<std::uint16_t>(5), BytesOf<std::uint16_t>(1)},  // any non-zero is 1
      {fSmall, BytesOf<std::int16_t>(-1234), BytesOf<std::int16_t>(-1234)},
      {fNumber, BytesOf<std::int32_t>(-7), BytesOf<std::int32_t>(-7)},
      {fCounter, BytesOf<std::int32_t>(101), BytesOf<std::int32_t>(101)},
      {fRatio, BytesOf<double>(0.1), BytesOf<double>(0.1)},
      {fPrice, BytesOf<double>(19.99), BytesOf<double>(19.99)},
      {fAmount, bcd, bcd},
      {fRaw, raw, raw},
      {fAt, BytesOf<std::int32_t>(45296789), BytesOf<std::int32_t>(45296789)},
      {fStamp, BytesOf<double>(730120.0 * 86400000.0 + 45296789.0),
       BytesOf<double>(730120.0 * 86400000.0 + 45296789.0)},
      {fCount, BytesOf<std::uint16_t>(65535), BytesOf<std::uint16_t>(65535)},
      // A block number leaves the flag as it was (here: NULL).
      {fBlob, BytesOf<std::int32_t>(3), BytesOf<std::int32_t>(3)},
      {fVar, var, var},
      {fBig, BytesOf<std::int64_t>(-9000000000123LL), BytesOf<std::int64_t>(-9000000000123LL)},
  };
}

// The parameter chooses between a plain table (false, empty password) and an encrypted one (true).
class DataCursorTwoSessions : public ::testing::TestWithParam<bool> {
 protected:
  std::string Password() const { return GetParam() ? "secreto" : ""; }
};

// A value put through a cursor of one session is read back through a cursor
// of another, for every type, NULLs included, plain and encrypted.
TEST_P(DataCursorTwoSessions, ValuesOfEveryTypeCrossSessions) {
  TTableFolder folder;
  TSessionOnFolder writerSession(folder);
  TSessionOnFolder readerSession(folder);
  // The reader's session must know the password before its cursor opens the table; without it the
  // open fails, as FailedOpenLeavesTheCursorClosed shows.
  if (GetParam()) readerSession.Session().AddPassword(Password());
  CreateEveryTypeTable(writerSession.Directory(), "Every", Password());

  TDataCursor writer(&writerSession.Directory(), false);
  writer.SetTableName("Every");
  writer.OpenCursor(false, false);
  TDataCursor reader(&readerSession.Directory(), false);
  reader.SetTableName("Every");
  reader.SetSourceTable(true);  // physical order: records written without keys
  reader.OpenCursor(false, false);
  EXPECT_EQ(reader.IndexPos(), kNoIndexPos);
  // Read before anything is written, so the 2 expected later can only come from a refresh.
  EXPECT_EQ(reader.RecordCount(), 0);

  const std::vector<TEveryValue> values = EveryValue();
  const std::int32_t full = WriteRecord(writer, [&](std::uint8_t* Record) {
    for (const TEveryValue& value : values)
      writer.PutField(value.Field, Record, value.Bytes.data(), false, false);
  });
  // Each field gets its value first and NULL after it. A NULL put that left old bytes behind would
  // go unnoticed in a record that was zero from the start.
  const std::int32_t empty = WriteRecord(writer, [&](std::uint8_t* Record) {
    for (const TEveryValue& value : values) {
      writer.PutField(value.Field, Record, value.Bytes.data(), false, false);
      writer.PutField(value.Field, Record, nullptr, false, false);
    }
  });

  // The reader sees the change on its next lock and refreshes its count.
  reader.ReadLockTable();
  EXPECT_EQ(reader.RecordCount(), 2);
  for (const std::int32_t number : {full, empty}) {
    TRecord* record = nullptr;
    ASSERT_TRUE(reader.GetRecord(number, false, 0, record, true));
    for (const TEveryValue& value : values) {
      SCOPED_TRACE(value.Field);
      // Filled with 0xEE, so a byte that GetField fails to write differs from the expected value,
      // zeros included. The 8 spare bytes give room past the value and are not compared.
      std::vector<std::uint8_t> got(value.Stored.size() + 8, 0xEE);
      bool blank = false;
      reader.GetField(value.Field, record->Buffer(), got.data(), blank);
      if (number == full) {
        // In the full record only Picture reads as NULL: its block number 3 does not set the flag,
        // while the negative handle in Notes does.
        EXPECT_EQ(blank, value.Field == fBlob);
        EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + value.Stored.size()),
                  value.Stored);
      } else {
        EXPECT_TRUE(blank);
        // A NULL BLOB keeps its block number; other NULLs are zero bytes.
        const bool blob = value.Field == fNotes || value.Field == fBlob;
        EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + value.Stored.size()),
                  blob ? value.Stored : std::vector<std::uint8_t>(value.Stored.size(), 0));
      }
    }
    // Each record obtained is handed back before the next one is asked for and before the lock is
    // released.
    reader.PutRecord(record);
  }
  reader.ReadUnlockTable();
  reader.CloseCursor(true);
  writer.CloseCursor(true);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, DataCursorTwoSessions, ::testing::Bool());

// One cursor goes through naming, opening and closing in turn. The name can change only while the
// table is closed, so all the name checks come before the first OpenCursor.
TEST(DataCursorOpen, NamesOpenAndCloseState) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every.dat");
  EXPECT_EQ(cursor.TableName(), "Every");
  // 74 characters with the extension come out as the 60 that a table name may have.
  cursor.SetTableName(std::string(70, 'x') + ".dat");
  EXPECT_EQ(cursor.TableName(), std::string(60, 'x'));
  // The extension's case does not count; another extension and a long
  // name without one stay as they are, cut to 60.
  cursor.SetTableName("Every.DAT");
  EXPECT_EQ(cursor.TableName(), "Every");
  cursor.SetTableName("Every.old");
  EXPECT_EQ(cursor.TableName(), "Every.old");
  cursor.SetTableName(std::string(70, 'y'));
  EXPECT_EQ(cursor.TableName(), std::string(60, 'y'));
  cursor.SetTableName("Every");
  cursor.OpenCursor(false, false);
  cursor.OpenCursor(false, false);  // already open: nothing
  EXPECT_TRUE(cursor.IsOpen());
  EXPECT_EQ(cursor.FieldCount(), kEveryTypeFieldCount);
  EXPECT_EQ(cursor.IndexPos(), kPrimaryIndexPos);
  EXPECT_EQ(cursor.KeySize(), 5);  // 1 + 4, unique
  EXPECT_TRUE(cursor.HasAutoIncFields());
  // In an empty table the cursor is at both ends at once.
  EXPECT_TRUE(cursor.IsBOF());
  EXPECT_TRUE(cursor.IsEOF());
  // If nothing is thrown, ADD_FAILURE marks the test as failed; without it a missing error would
  // pass unnoticed.
  try {
    cursor.SetTableName("Other");
    ADD_FAILURE() << "renamed while open";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_TABLEOPEN);
  }
  // The origin is made of table name and field name, joined by a dot.
  const std::string origin = GetShortString(cursor.GetFieldDefinitionByPos(fName)->FieldOrigin, 100);
  EXPECT_EQ(origin, "Every.Name");
  bool called = false;
  // The first argument comes back to the callback as Data, which lets a lambda without captures
  // set the local flag.
  cursor.SetLogCallback(&called, [](TClientData Data, const std::string&) {
    *static_cast<bool*>(Data) = true;
    return true;
  });
  cursor.DoLog("x");
  EXPECT_TRUE(called);
  cursor.CloseCursor(true);
  cursor.CloseCursor(true);  // closed: nothing
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_EQ(cursor.DataTable(), nullptr);
  // Reset first, since the flag is still true from the call made while the table was open.
  called = false;
  cursor.DoLog("x");  // callbacks are cleared by close
  EXPECT_FALSE(called);
}

// An open that fails partway has to undo what it did: the cursor keeps no table, and the directory
// does not count one as open.
TEST(DataCursorOpen, FailedOpenLeavesTheCursorClosed) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Locked", "clave");
  // A second session that was not given the password, so the rights check fails here.
  TSessionOnFolder other(folder);
  TDataCursor cursor(&other.Directory(), false);
  cursor.SetTableName("Locked");
  try {
    cursor.OpenCursor(false, false);
    ADD_FAILURE() << "opened without the password";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_NOTSUFFTABLERIGHTS);
  }
  EXPECT_FALSE(cursor.IsOpen());
  EXPECT_EQ(cursor.DataTable(), nullptr);
  EXPECT_FALSE(other.Directory().HasOpenTables());
}

// The value rules of PutField and GetField.
TEST(DataCursorFields, PutAndGetRules) {
  TTableFolder folder;
  TSessionOnFolder session(folder);
  CreateEveryTypeTable(session.Directory(), "Every");
  TDataCursor cursor(&session.Directory(), false);
  cursor.SetTableName("Every");
  cursor.OpenCursor(false, false);
  // Sized for the whole record, header included, because PutRecordID writes there further down.
  // With all bytes zero, the fields start as NULL.
  std::vector<std::uint8_t> record(cursor.RecordSize(), 0);
  const std::uint16_t nameSize = cursor.GetFieldDefinitionByPos(fName)->DataSize;
  std::vector<char> text(nameSize + 8, 0);
  bool blank = false;

  cursor.PutField(fName, record.data(), "", false, false);  // empty is NULL
  cursor.GetField(fName, record.data(), text.data(), blank);
  EXPECT_TRUE(blank);
  cursor.PutField(fName, record.data(), std::string(30, 'z').c_str(), false, false);
  cursor.GetField(fName, record.data(), text.data(), blank);
  EXPECT_EQ(std::string(text.data()), std::string(20, 'z'));  // Length 20 kept
  EXPECT_FALSE(blank);

  // Changes a copy and puts it back, which affects this open cursor at once: the next PutField
  // stores the text in upper case.
  TFieldDefinition upper = *cursor.GetFieldDefinitionByPos(fName);
  upper.CharCase = 2;
  cursor.UpdateFieldDefinitionByPos(fName, upper);
  cursor.PutField(fName, record.data(), "abc", false, false);
  cursor.GetField(fName, record.data(), text.data(), blank);
  EXPECT_EQ(std::string(text.data()), "ABC");

  std::int32_t number = 77;
  cursor.PutField(fNumber, record.data(), &number, false, false);
  cursor.PutField(fNumber, record.data(), nullptr, false, false);
  // Set to something other than 0, so the 0 expected below must have been written by GetField: a
  // NULL clears the caller's variable as well as setting blank.
  number = -1;
  cursor.GetField(fNumber, record.data(), &number, blank);
  EXPECT_TRUE(blank);
  EXPECT_EQ(number, 0);

  // The system fields read from the record header.
  TDataCursor::PutRecordID(1234, record.data());
  std::int32_t id = 0;
  cursor.GetField(kRecordIDFieldNum, record.data(), &id, blank);
  EXPECT_EQ(id, 1234);
  EXPECT_FALSE(blank);

  // Names are found without regard to case.
  EXPECT_EQ(cursor.GetFieldDefinitionByName("nUmBeR")->FieldNum, fNumber);
  EXPECT_TRUE(cursor.FieldExists("PICTURE"));
  try {
    cursor.GetFieldDefinitionByName("Nada");
    ADD_FAILURE();
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_OUTOFRANGE);
    // The message names both the field asked for and the table, so the text depends on the name
    // the cursor was given.
    EXPECT_EQ(e.EngineMessage, "Invalid field number or name 'Nada' specified for the table 'Every'");
  }
  try {
    // Positions count from 1, so 0 is out of range; the error carries the position as text in
    // place of a field name.
    cursor.GetFieldDefinitionByPos(0);
    ADD_FAILURE();
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorFieldName, "0");
  }
  cursor.CloseCursor(true);
}

}  // namespace
}  // namespace tarvel
