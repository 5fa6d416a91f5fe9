/*
 * Builds "ledger" tables with fields of many data types, writes typed rows into their record
 * buffers and reads records back as text that can be compared exactly. CreateLedgerTable makes the
 * table through a cursor of its own; the other helpers work on a cursor the caller supplies.
 * AppendLedgerRow clears a buffer, lets PutLedgerRow fill it and appends it. RowOf reads the
 * stored bytes back by way of the field definitions, and RowsOf does so for the whole view. The
 * TLedgerField values tie the two sides together, as they serve as the field numbers in both the
 * table definition and the record access.
 */
#include "engine/cursor/DataCursorLedger_testutil.h"

#include <cstring>

#include "engine/files/TableFile_testutil.h"
#include "platform/os/BCD.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::testutil {

namespace {

// Expects a real calendar date. The same day count serves the date field directly and the
// timestamp field as a factor of its milliseconds.
std::int32_t DayNumber(std::int32_t Year, std::int32_t Month, std::int32_t Day) {
  TDateTime date = 0;
  TryEncodeDate(Year, Month, Day, date);
  return DateTimeToTimeStamp(date).Date;
}

// A null Text returns before PutField, so in a cleared record the field stays NULL. Otherwise the
// value is a zero-filled buffer of Size + 1 bytes: longer text is cut at Size and a terminator
// always remains. "X" for a field of 6 becomes one letter and six zero bytes.
void PutText(TDataCursor& Cursor, std::uint8_t* Record, std::uint16_t Field, const char* Text,
             std::size_t Size) {
  if (Text == nullptr) return;
  std::vector<char> value(Size + 1, 0);
  std::memcpy(value.data(), Text, std::min(Size, std::strlen(Text)));
  Cursor.PutField(Field, Record, value.data(), false, false);
}

}  // namespace

void CreateLedgerTable(TDataDirectory& Directory, const std::string& Name,
                       const TLedgerShape& Shape) {
  // The order must follow TLedgerField, because the enum values are used both as field numbers
  // and, less one, as places in this vector.
  std::vector<TFieldDefinition> fields = {
      MakeField(lName, "Name", dtString, stNone, 40),
      MakeField(lCode, "Code", dtString, stFixedChar, 6),
      MakeField(lGuid, "Guid", dtString, stGUID, 38),
      MakeField(lBorn, "Born", dtDate),
      MakeField(lActive, "Active", dtBoolean),
      MakeField(lSmall, "Small", dtSmallInt),
      MakeField(lNumber, "Number", dtInteger),
      MakeField(lCounter, "Counter", dtInteger, stAutoInc),
      MakeField(lRatio, "Ratio", dtFloat),
      MakeField(lPrice, "Price", dtFloat, stMoney),
      MakeField(lAmount, "Amount", dtBCD),
      MakeField(lRaw, "Raw", dtBytes, stNone, 8),
      MakeField(lAt, "At", dtTime),
      MakeField(lStamp, "Stamp", dtTimeStamp),
      MakeField(lCount, "Count", dtWord),
      MakeField(lVar, "Var", dtVarBytes, stNone, 12),
      MakeField(lBig, "Big", dtLargeInt),
  };
  // Four decimals match the scale of Currency and the 4 that PutLedgerRow hands to CurrToBCDValue.
  // lAmount is 11, so this is entry 10.
  fields[lAmount - 1].Decimals = 4;
  if (Shape.Hidden) {
    // Numbers go on from the 17 fixed fields: the hidden field becomes 18, and a memo becomes 18
    // alone or 19 after it.
    fields.push_back(MakeField(static_cast<std::uint16_t>(fields.size() + 1), "Secret", dtInteger));
    fields.back().Hidden = 1;
  }
  if (Shape.Memo)
    fields.push_back(MakeField(static_cast<std::uint16_t>(fields.size() + 1), "Notes", dtBlob, stMemo));
  TIndexDefinitions indexes{};
  // Entry 0 is the primary index and entry 1 the secondary one. The index count given to
  // CreateTable is 1 because it leaves out the primary index.
  indexes[0].KeyFields[0] = lNumber;
  indexes[0].KeyFieldCount = 1;
  SetShortString(indexes[1].IndexName, kMaxIndexNameLength, "ByName");
  indexes[1].KeyFields[0] = lName;
  indexes[1].KeyFieldCount = 1;
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName(Name);
  cursor.SetExclusive(true);
  cursor.CreateTable(0, 1, 0, false, "", "ledger", 4096, 512, 0, TTextIndexParams{}, false,
                     static_cast<std::uint16_t>(fields.size()), fields.data(), 1, indexes.data(),
                     false);
}

std::vector<TLedgerRow> LedgerSamples() {
  TLedgerRow full;
  // The literal is split after \xF1 because a hex escape takes in every hex digit that follows,
  // and the "a" would count as one. The same holds for \xD1 before "and" below.
  full.Name = "Pe\xF1" "a, \"El Toro\" ;\xE1\xE9\xED\xF3\xFA";
  full.Code = "ES-01";
  full.Guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  full.BornYear = 1975, full.BornMonth = 3, full.BornDay = 14;
  full.Active = 1;
  full.HasSmall = true, full.Small = -12;
  full.Number = 1;
  full.HasCounter = true, full.Counter = 7;
  full.HasRatio = true, full.Ratio = 1234.5678;
  full.HasPrice = true, full.Price = 19.99;
  // Currency is scaled by 10,000, so this is 12,345.6789 and uses all four decimals.
  full.HasAmount = true, full.Amount = 123456789;
  full.Raw = "ABCDEFGH";
  full.AtMSecs = (13 * 3600 + 45 * 60 + 30) * 1000;
  full.HasStamp = true, full.StampYear = 2024, full.StampMonth = 2, full.StampDay = 29;
  full.StampMSecs = (8 * 3600 + 5 * 60 + 9) * 1000 + 250;
  full.HasCount = true, full.Count = 65535;
  full.Var = "varbytes";
  // This is 2^53 + 1, which a double can't hold, so a copy that passes through floating point
  // shows up as a changed value.
  full.HasBig = true, full.Big = 9007199254740993LL;

  // Counter is set here as well as Number. The rest keeps the TLedgerRow defaults, which
  // PutLedgerRow skips.
  TLedgerRow nulls;
  nulls.Number = 2;
  nulls.HasCounter = true, nulls.Counter = 8;

  TLedgerRow edges;
  edges.Name = "\xD1" "and\xFA 'single' \xBFqu\xE9?";
  edges.Code = "X";
  // Day zero of the Delphi TDateTime scale: a date that encodes to 0 yet must be stored, since
  // only BornYear 0 means NULL.
  edges.BornYear = 1899, edges.BornMonth = 12, edges.BornDay = 30;
  edges.Active = 0;
  edges.HasSmall = true, edges.Small = 32767;
  edges.Number = 3;
  edges.HasCounter = true, edges.Counter = 9;
  edges.HasRatio = true, edges.Ratio = -0.5;
  edges.HasPrice = true, edges.Price = -3.25;
  edges.HasAmount = true, edges.Amount = -50000;
  edges.Raw = "12";
  // Midnight is a real value here; only a negative AtMSecs leaves the field NULL.
  edges.AtMSecs = 0;
  edges.HasStamp = true, edges.StampYear = 1999, edges.StampMonth = 12, edges.StampDay = 31;
  // The last millisecond of the day, 23:59:59.999.
  edges.StampMSecs = 86399999;
  edges.HasCount = true, edges.Count = 0;
  edges.Var = "x";
  edges.HasBig = true, edges.Big = -1;
  return {full, nulls, edges};
}

// Unset values are skipped, not written as NULL, so a buffer that still held another record would
// keep that record's values in those fields.
void PutLedgerRow(TDataCursor& Cursor, std::uint8_t* Record, const TLedgerRow& Row) {
  PutText(Cursor, Record, lName, Row.Name, 40);
  PutText(Cursor, Record, lCode, Row.Code, 6);
  PutText(Cursor, Record, lGuid, Row.Guid, 38);
  if (Row.BornYear != 0) {
    const std::int32_t day = DayNumber(Row.BornYear, Row.BornMonth, Row.BornDay);
    Cursor.PutField(lBorn, Record, &day, false, false);
  }
  if (Row.Active >= 0) {
    // The boolean is handed over as a 16-bit 0 or 1, whatever non-zero value Active has.
    const std::uint16_t active = Row.Active != 0 ? 1 : 0;
    Cursor.PutField(lActive, Record, &active, false, false);
  }
  if (Row.HasSmall) Cursor.PutField(lSmall, Record, &Row.Small, false, false);
  Cursor.PutField(lNumber, Record, &Row.Number, false, false);
  if (Row.HasCounter) Cursor.PutField(lCounter, Record, &Row.Counter, false, false);
  if (Row.HasRatio) Cursor.PutField(lRatio, Record, &Row.Ratio, false, false);
  if (Row.HasPrice) Cursor.PutField(lPrice, Record, &Row.Price, false, false);
  if (Row.HasAmount) {
    TBCDValue bcd{};
    CurrToBCDValue(4, bcd, Row.Amount);
    Cursor.PutField(lAmount, Record, &bcd, false, false);
  }
  if (Row.Raw != nullptr) {
    // The buffer has the field's full 8 bytes, so "12" is stored with six zero bytes after it and
    // longer text is cut.
    std::uint8_t raw[8] = {};
    std::memcpy(raw, Row.Raw, std::min<std::size_t>(8, std::strlen(Row.Raw)));
    Cursor.PutField(lRaw, Record, raw, false, false);
  }
  if (Row.AtMSecs >= 0) Cursor.PutField(lAt, Record, &Row.AtMSecs, false, false);
  if (Row.HasStamp) {
    // Days are multiplied as double because 32 bits would overflow: 25 days already make
    // 2,160,000,000 milliseconds. Whole milliseconds of this size are still exact in a double.
    const double msecs =
        static_cast<double>(DayNumber(Row.StampYear, Row.StampMonth, Row.StampDay)) * 86400000.0 +
        Row.StampMSecs;
    Cursor.PutField(lStamp, Record, &msecs, false, false);
  }
  if (Row.HasCount) Cursor.PutField(lCount, Record, &Row.Count, false, false);
  if (Row.Var != nullptr) {
    std::uint8_t var[12] = {};
    std::memcpy(var, Row.Var, std::min<std::size_t>(12, std::strlen(Row.Var)));
    Cursor.PutField(lVar, Record, var, false, false);
  }
  if (Row.HasBig) Cursor.PutField(lBig, Record, &Row.Big, false, false);
}

void AppendLedgerRow(TDataCursor& Cursor, const TLedgerRow& Row) {
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  Cursor.InitRecord(record.data());
  PutLedgerRow(Cursor, record.data(), Row);
  Cursor.AppendRecord(record.data(), true, true, false, false, false);
}

// A NULL field gives "-", while a BLOB that isn't NULL gives an empty text, so its content isn't
// compared.
std::vector<std::string> RowOf(TDataCursor& Cursor, const std::uint8_t* Record) {
  static const char* const kHex = "0123456789ABCDEF";
  std::vector<std::string> row;
  for (std::uint16_t pos = 1; pos <= Cursor.FieldCount(); ++pos) {
    const TFieldDefinition* field = Cursor.GetFieldDefinitionByPos(pos);
    bool isBlank = false;
    // Without a target buffer the call serves only to learn whether the field is NULL.
    Cursor.GetField(pos, Record, nullptr, isBlank);
    if (isBlank) {
      row.emplace_back("-");
      continue;
    }
    std::size_t size = field->DataType == dtBlob ? 0 : field->DataSize;
    // The value starts one byte after the field's offset.
    const std::uint8_t* value = Record + field->Offset + 1;
    // Strings end at their first zero byte, so bytes left behind it can't make equal strings
    // differ.
    if (field->DataType == dtString) size = strnlen(reinterpret_cast<const char*>(value), size);
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      text += kHex[value[i] >> 4];
      text += kHex[value[i] & 15];
    }
    row.push_back(text);
  }
  return row;
}

std::vector<std::vector<std::string>> RowsOf(TDataCursor& Cursor) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  // Starts before the first record, so the cursor's former position is lost. One buffer serves all
  // reads, as RowOf turns each record into text before the next one arrives.
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(record.data()) == 0) rows.push_back(RowOf(Cursor, record.data()));
  return rows;
}

std::int32_t NumberOf(TDataCursor& Cursor, const std::uint8_t* Record) {
  std::int32_t number = 0;
  bool isBlank = false;
  Cursor.GetField(lNumber, Record, &number, isBlank);
  return number;
}

}  // namespace tarvel::testutil
