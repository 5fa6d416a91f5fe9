// Execution of INSERT, UPDATE and DELETE: the row loops, the storing of
// assigned values, and the implicit transaction with its commit interval.

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/RecordScan.h"
#include "engine/database/DataDirectory.h"
#include "engine/expr/ExpProgram.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ValueConversion.h"
#include "engine/files/DataFile.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryPlan.h"
#include "engine/sql/QueryPrepareSteps.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

constexpr std::size_t kValueWorkSize = 513;

// The implicit transaction of INSERT ... SELECT, UPDATE and DELETE, or the
// counting inside a transaction the caller started.
//
// Outside a transaction: a transaction restricted to the target table is
// started; every FCommitInterval changed rows it is committed without
// releasing its locks (the data is written, the transaction stays open);
// Finish commits with release; an abort or an error rolls back what came
// after the last intermediate commit. Inside the caller's transaction:
// FRowsAffected follows every row; with COMMIT INTERVAL given the same
// intermediate commits happen; nothing is committed or rolled back at the
// end.
class TImplicitTransaction {
 public:
  TImplicitTransaction(TDataQuery& Query, TDataCursor& Target)
      : FQuery(Query), FTarget(Target), FDirectory(*Target.DataDirectory()) {
    FImplicit = !FDirectory.InTransaction();
    if (FImplicit) {
      if (!FQuery.FCommitIntervalSet) {
        const TDataEngine& engine = GetDataEngine();
        const std::int32_t recordSize = std::max<std::int32_t>(1, FTarget.PhysicalRecordSize());
        FQuery.FCommitInterval =
            std::min<std::int32_t>(2 * engine.MaxDataBufferSize / recordSize,
                                   engine.MaxDataBufferCount);
      }
      if (FQuery.FTransactionTables == nullptr)
        FQuery.FTransactionTables = std::make_unique<std::vector<std::string>>();
      FQuery.FTransactionTables->clear();
      FQuery.FTransactionTables->push_back(FTarget.TableName());
      FDirectory.StartTransaction(false, FQuery.FTransactionTables.get());
      FOpen = true;
    }
  }
  ~TImplicitTransaction() {
    // An error left the row loop: what the last intermediate commit did not
    // write is undone.
    if (FOpen) {
      FOpen = false;
      try {
        FDirectory.RollbackTransaction(false);
      } catch (...) {
      }
    }
  }
  TImplicitTransaction(const TImplicitTransaction&) = delete;
  TImplicitTransaction& operator=(const TImplicitTransaction&) = delete;

  void RowChanged() {
    ++FChanged;
    if (!FImplicit) FQuery.FRowsAffected = FChanged;
    const bool intervalApplies = FImplicit || FQuery.FCommitIntervalSet;
    if (intervalApplies && FQuery.FCommitInterval > 0 && FChanged % FQuery.FCommitInterval == 0) {
      FDirectory.CommitTransaction(FQuery.FCommitFlush, false, false);
      FTarget.SynchLastUpdateStamps();
      FQuery.FRowsAffected = FChanged;
    }
  }

  // The rows that can change before the next intermediate commit, the
  // row that makes it included (the largest count when none comes).
  std::size_t RowsBeforeCommit() const {
    const bool intervalApplies = FImplicit || FQuery.FCommitIntervalSet;
    if (!intervalApplies || FQuery.FCommitInterval <= 0)
      return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(FQuery.FCommitInterval - FChanged % FQuery.FCommitInterval);
  }

  // The end of the loop: committed with release, or rolled back on abort.
  void Finish(bool Aborted) {
    if (!FImplicit) {
      FQuery.FRowsAffected = FChanged;
      return;
    }
    FOpen = false;
    if (Aborted) {
      FDirectory.RollbackTransaction(false);
      return;
    }
    FDirectory.CommitTransaction(FQuery.FCommitFlush, true, false);
    FQuery.FRowsAffected = FChanged;
  }

 private:
  TDataQuery& FQuery;
  TDataCursor& FTarget;
  TDataDirectory& FDirectory;
  bool FImplicit = false;
  bool FOpen = false;
  std::int32_t FChanged = 0;
};

// Progress of a row loop with the chance to abort: a percentage of Total
// reported whenever it has grown by the statement's progress step.
class TRowProgress {
 public:
  TRowProgress(TDataQuery& Query, std::int64_t Total, std::uint16_t Step)
      : FQuery(Query), FTotal(Total), FStep(Step) {
    SetNextReport();
  }

  // Whether the next Step reports progress (and may abort).
  bool ReportsNext() const {
    return FTotal > 0 && FCounter + 1 >= FNextReport;
  }
  // One more row; true when the caller asked to abort.
  bool Step() {
    ++FCounter;
    if (FTotal <= 0 || FCounter < FNextReport) return false;
    const auto percent = static_cast<std::int32_t>(FCounter * 100 / FTotal);
    if (percent < FLast + FStep) return false;
    FLast = std::min(percent, 100);
    SetNextReport();
    bool abort = false;
    FQuery.QueryStatement()->DoAbortProgress(static_cast<std::uint16_t>(FLast), abort);
    return abort;
  }
  void Done() {
    if (FLast == 100) return;
    bool abort = false;
    FQuery.QueryStatement()->DoAbortProgress(100, abort);
  }

 private:
  // Below this count of rows the percentage stays under FLast + FStep:
  // the least count whose percentage reaches it, without a division for
  // every row.
  void SetNextReport() {
    if (FTotal > 0) FNextReport = ((FLast + FStep) * FTotal + 99) / 100;
  }

  TDataQuery& FQuery;
  std::int64_t FTotal;
  std::int32_t FStep;
  std::int64_t FCounter = 0;
  std::int32_t FLast = 0;
  std::int64_t FNextReport = 0;
};

// The value's text for the type-mismatch message.
std::string ValueText(const TExpToken& Value) {
  if (Value.FIsNull || Value.FValue == nullptr) return "NULL";
  if (Value.FDataType == dtString || Value.FDataType == dtBlob)
    return std::string(reinterpret_cast<const char*>(Value.FValue),
                       strnlen(reinterpret_cast<const char*>(Value.FValue),
                               static_cast<std::size_t>(std::max(0, Value.DataSize()))));
  std::array<std::uint8_t, kConvertWorkAreaSize> work{};
  std::memcpy(work.data(), Value.FValue,
              std::min<std::size_t>(work.size(), static_cast<std::size_t>(Value.DataSize())));
  if (ConvertDataValue(Value.FDataType, static_cast<std::uint16_t>(Value.DataSize()),
                       Value.FDataDecimals, dtString, kConvertWorkAreaSize, 0, work.data()))
    return std::string(reinterpret_cast<const char*>(work.data()));
  return ExpTokensToText(&Value);
}

// The bytes a BLOB column receives of a value: a string's or memo's text
// without its terminator, anything else whole.
std::int32_t BlobValueLength(const TExpToken& Value) {
  const std::int32_t size = std::max(0, Value.DataSize());
  const bool text = Value.FDataType == dtString ||
                    (Value.FDataType == dtBlob && Value.FSubType == stMemo);
  if (!text) return size;
  return static_cast<std::int32_t>(
      strnlen(reinterpret_cast<const char*>(Value.FValue), static_cast<std::size_t>(size)));
}

// Stores an evaluated value into column Field of RecordBuffer. Kind names
// the statement in the type-mismatch message. A null value blanks the
// column; for an UPDATE a BLOB is emptied instead.
void StoreValue(TDataQuery& Query, TDataCursor& Cursor, std::uint8_t* RecordBuffer,
                const TUpdateField& Field, const TExpToken& Value, const char* Kind,
                bool Update) {
  const std::uint16_t fieldNum = Field.FFieldNum;
  if (Field.FDataType == dtBlob) {
    std::int32_t size = 0;
    Cursor.OpenBlob(fieldNum, RecordBuffer, 2, false, false, size, false);
    if (Update) Cursor.TruncateBlob(fieldNum, RecordBuffer, 0, false);
    if (!Value.FIsNull) {
      const std::int32_t length = BlobValueLength(Value);
      if (length > 0) Cursor.PutBlob(fieldNum, RecordBuffer, 0, Value.FValue, length, false);
    }
    return;
  }
  if (Value.FIsNull) {
    Cursor.PutField(fieldNum, RecordBuffer, nullptr, false, false);
    return;
  }
  // The value's bytes, then zeros: as far as the conversion or the column
  // reads them (the rest of the work area is never read).
  std::array<std::uint8_t, kValueWorkSize> work;
  const std::size_t size =
      std::min<std::size_t>(work.size(), static_cast<std::size_t>(std::max(0, Value.DataSize())));
  std::memcpy(work.data(), Value.FValue, size);
  if (Field.FDataType != Value.FDataType) {
    std::memset(work.data() + size, 0, work.size() - size);
    if (!ConvertDataValue(Value.FDataType,
                          static_cast<std::uint16_t>(std::min<std::int32_t>(
                              Value.DataSize(), static_cast<std::int32_t>(kValueWorkSize))),
                          Value.FDataDecimals, Field.FDataType, Field.FDataSize,
                          Field.FDataDecimals, work.data()))
      Query.ExecuteError("Internal error: type mismatch between column " + Field.FFieldName +
                         " and constant value " + ValueText(Value) + " in " + Kind +
                         " statement");
    Cursor.PutField(fieldNum, RecordBuffer, work.data(), false, false);
    return;
  }
  const TFieldDefinition& column = Cursor.CheckedFieldForPut(fieldNum);
  const std::size_t read = std::min<std::size_t>(work.size(), column.DataSize);
  if (read > size) std::memset(work.data() + size, 0, read - size);
  Cursor.PutCheckedField(column, RecordBuffer, work.data(), false, false);
}

// Rows of an INSERT ... SELECT are evaluated against the sub-query's
// result row: a canned result's columns by result number, a live
// result's (the base table's own rows) by physical field number.
struct TResultRowSource {
  TDataCursor* Cursor;
  std::uint8_t* Row;
  bool Live;
};

bool ReadResultField(TClientData ClientData, std::uint8_t*, TExpToken* FieldToken) {
  auto& source = *static_cast<TResultRowSource*>(ClientData);
  TDataCursor& cursor = *source.Cursor;
  const TFieldDefinition* definition =
      source.Live ? cursor.GetPhysicalFieldDefinition(FieldToken->FFieldNumber)
                  : cursor.GetFieldDefinition(FieldToken->FFieldNumber);
  if (definition == nullptr) return false;
  bool blank = false;
  if (definition->DataType == dtBlob) {
    // The BLOB's bytes (a memo's with a terminating zero): the field of the
    // row holds only the first block of its chain in the result's BLOB file.
    const bool memo = definition->SubType == stMemo;
    if (source.Live)
      cursor.GetPhysicalField(FieldToken->FFieldNumber, source.Row, nullptr, blank);
    else
      cursor.GetField(FieldToken->FFieldNumber, source.Row, nullptr, blank);
    FieldToken->FIsNull = blank;
    if (blank) {
      FieldToken->SetDataSize(memo ? 1 : 0);
      if (memo) FieldToken->FValue[0] = 0;
      return true;
    }
    std::int32_t size = 0;
    cursor.OpenBlob(FieldToken->FFieldNumber, source.Row, 1, source.Live, false, size, false);
    try {
      FieldToken->SetDataSize(memo ? size + 1 : size);
      std::int32_t actual = 0;
      if (size > 0)
        cursor.GetBlob(FieldToken->FFieldNumber, source.Row, 0, FieldToken->FValue, size, actual,
                       source.Live);
      if (memo) FieldToken->FValue[size] = 0;
    } catch (...) {
      cursor.FreeBlob(FieldToken->FFieldNumber, source.Row, source.Live, false);
      throw;
    }
    cursor.FreeBlob(FieldToken->FFieldNumber, source.Row, source.Live, false);
    return true;
  }
  std::vector<std::uint8_t> value(static_cast<std::size_t>(definition->DataSize) + 1, 0);
  if (source.Live)
    cursor.GetPhysicalField(FieldToken->FFieldNumber, source.Row, value.data(), blank);
  else
    cursor.GetField(FieldToken->FFieldNumber, source.Row, value.data(), blank);
  FieldToken->FIsNull = blank;
  std::int32_t size = definition->DataSize;
  if (definition->DataType == dtString)
    size = static_cast<std::int32_t>(
               strnlen(reinterpret_cast<const char*>(value.data()), definition->DataSize)) +
           1;
  FieldToken->SetDataSize(size);
  std::memcpy(FieldToken->FValue, value.data(), static_cast<std::size_t>(size));
  return true;
}

// The column of the sub-query's result whose stored bytes a value of an
// INSERT ... SELECT can hand to the target's column as they are: the value
// is that result column alone, of the target column's type, neither a BLOB
// nor a system field, no wider than the work area of StoreValue, and no
// narrower than the target column (so that nothing past the column is
// read). Storing its bytes then stores what evaluating the value through
// ReadResultField and StoreValue would: the same bytes, or a blank column
// when the result's column is NULL. Null when the value needs evaluating.
const TFieldDefinition* DirectResultColumn(const TResultRowSource& Source,
                                           const TUpdateField& Field, const TExpToken* Value) {
  if (Value == nullptr || Value->FTokenType != etFIELD || Value->FLeftExpToken != nullptr ||
      Value->FRightExpToken != nullptr || Value->FParamExpToken != nullptr ||
      !Value->FArgumentExpTokens.empty() || Value->FDataType != Field.FDataType)
    return nullptr;
  TDataCursor& cursor = *Source.Cursor;
  if (Value->FFieldNumber == kRecordIDFieldNum || Value->FFieldNumber == kRecordHashFieldNum)
    return nullptr;
  const TFieldDefinition* definition =
      Source.Live ? cursor.GetPhysicalFieldDefinition(Value->FFieldNumber)
                  : cursor.GetFieldDefinition(Value->FFieldNumber);
  if (definition == nullptr || definition->DataType != Field.FDataType ||
      definition->DataType == dtBlob || definition->DataSize > kValueWorkSize - 1 ||
      Field.FDataSize > definition->DataSize || definition->Offset < kRecordHeaderSize ||
      definition->Offset + 1 + definition->DataSize > cursor.RecordSize())
    return nullptr;
  return definition;
}

// Whether storing into Into writes the value as given: Into neither
// computed nor a system field, and the target without computed fields.
bool StoresAsGiven(const TDataCursor& Target, const TFieldDefinition& Into) {
  return Into.ExpressionField == 0 && Into.FieldNum != kRecordIDFieldNum &&
         Into.FieldNum != kRecordHashFieldNum && !Target.HasExpressionFields();
}

}  // namespace

bool CopiesStoredBytes(const TDataCursor& Target, const TFieldDefinition& Column,
                       const TFieldDefinition& Into) {
  return Column.DataType == Into.DataType && Column.DataSize == Into.DataSize &&
         Into.DataType != dtString && Into.DataType != dtBoolean && Into.DataType != dtBlob &&
         StoresAsGiven(Target, Into);
}

namespace {

// The target record of an INSERT ... SELECT row, filled from the result's
// row (Row) into Record, as InitRecord left it. The first row finds each
// direct value's target field as it reaches it, so that an error there
// comes after the values before it, as it always has. From the second row
// on, the fill follows a plan made once from what the first row found: for
// each value where it is read and written and how, without looking the
// fields up again. A value whose bytes are stored as they are is copied
// with its flag; a text into a plain text column (neither computed nor
// cased, the target computing no field) is copied up to its end, as
// storing it does: at most the column's size less one bytes, up to the
// first zero, trailing blanks dropped unless the column keeps them, zeros
// after it, the flag set when anything is left; every other value is
// stored or evaluated as on the first row.
class TInsertColumns {
 public:
  TInsertColumns(TDataQuery& Query, TDataCursor& Target, TResultRowSource& Source,
                 const std::vector<const TFieldDefinition*>& Direct)
      : FQuery(Query),
        FTarget(Target),
        FSource(Source),
        FDirect(Direct),
        FCount(std::min(Query.FUpdateFields.size(), Query.FUpdateValues.size())),
        FTargets(Direct.size(), nullptr) {}

  void Fill(const std::uint8_t* Row, std::uint8_t* Record) {
    if (FPlanned) {
      FillPlanned(Row, Record);
      return;
    }
    FillFirst(Row, Record);
    MakePlan();
  }

 private:
  enum class TKind : std::uint8_t { Bytes4, Bytes8, Bytes, Text, Put, Evaluate };
  struct TStep {
    TKind Kind;
    bool TrimsBlanks;      // Text: trailing blanks dropped
    std::uint16_t Value;   // the value's position (Put, Evaluate)
    std::uint32_t From;    // the result column's flag in Row
    std::uint32_t To;      // the target column's flag in Record
    std::uint32_t Size;    // the target column's DataSize
  };

  // The fill of the first row: each direct value's target field found as
  // the value is reached.
  void FillFirst(const std::uint8_t* Row, std::uint8_t* Record) {
    for (std::size_t i = 0; i < FCount; ++i) {
      if (const TFieldDefinition* column = FDirect[i]) {
        if (FTargets[i] == nullptr)
          FTargets[i] = &FTarget.CheckedFieldForPut(FQuery.FUpdateFields[i]->FFieldNum);
        Put(i, Row + column->Offset, Record);
        continue;
      }
      Evaluate(i, Record);
    }
  }

  void Put(std::size_t Value, const std::uint8_t* Stored, std::uint8_t* Record) {
    FTarget.PutCheckedField(*FTargets[Value], Record, Stored[0] != 0 ? Stored + 1 : nullptr,
                            false, false);
  }

  void Evaluate(std::size_t Value, std::uint8_t* Record) {
    TExpToken* value = FQuery.FUpdateValues[Value]->FExpressionTokens;
    EvaluateExpTokens(value, nullptr, &FSource, &ReadResultField, FQuery.FLocaleID);
    StoreValue(FQuery, FTarget, Record, *FQuery.FUpdateFields[Value], *value, "INSERT", false);
  }

  void MakePlan() {
    // A column no other value writes, of a record without default values,
    // is all zeros before its value is written.
    FZeroed = !FTarget.HasDefaultValues();
    for (std::size_t i = 0; i < FCount && FZeroed; ++i)
      for (std::size_t j = i + 1; j < FCount; ++j)
        if (FQuery.FUpdateFields[i]->FFieldNum == FQuery.FUpdateFields[j]->FFieldNum)
          FZeroed = false;
    for (std::size_t i = 0; i < FCount; ++i) {
      TStep step{TKind::Evaluate, false, static_cast<std::uint16_t>(i), 0, 0, 0};
      if (const TFieldDefinition* column = FDirect[i]) {
        const TFieldDefinition& into = *FTargets[i];
        step.Kind = TKind::Put;
        step.From = column->Offset;
        step.To = into.Offset;
        step.Size = into.DataSize;
        if (CopiesStoredBytes(FTarget, *column, into))
          step.Kind = into.DataSize == 4 ? TKind::Bytes4
                      : into.DataSize == 8 ? TKind::Bytes8 : TKind::Bytes;
        else if (CopiesText(*column, into))
          step.Kind = TKind::Text;
        step.TrimsBlanks = into.SubType != stFixedChar;
      }
      FSteps.push_back(step);
    }
    FPlanned = true;
  }

  // Whether storing a text of the result's column Column into Into is a
  // copy of the text: both texts, Into neither computed, a system field
  // nor cased, no wider than Column, and the target computing no field.
  bool CopiesText(const TFieldDefinition& Column, const TFieldDefinition& Into) const {
    return Column.DataType == dtString && Into.DataType == dtString && Into.DataSize > 0 &&
           Into.DataSize <= Column.DataSize && Into.CharCase != 1 && Into.CharCase != 2 &&
           StoresAsGiven(FTarget, Into);
  }

  void FillPlanned(const std::uint8_t* Row, std::uint8_t* Record) {
    for (const TStep& step : FSteps) {
      const std::uint8_t* stored = Row + step.From;
      std::uint8_t* flag = Record + step.To;
      switch (step.Kind) {
        case TKind::Bytes4:
        case TKind::Bytes8:
        case TKind::Bytes:
          if (stored[0] == 0) {
            *flag = 0;
            if (!FZeroed) std::memset(flag + 1, 0, step.Size);
          } else {
            *flag = 1;
            // The common widths as fixed-size copies, which need no call.
            if (step.Kind == TKind::Bytes4) std::memcpy(flag + 1, stored + 1, 4);
            else if (step.Kind == TKind::Bytes8) std::memcpy(flag + 1, stored + 1, 8);
            else std::memcpy(flag + 1, stored + 1, step.Size);
          }
          break;
        case TKind::Text: {
          std::size_t length = 0;
          if (stored[0] != 0) {
            const char* text = reinterpret_cast<const char*>(stored + 1);
            length = strnlen(text, step.Size - 1);
            if (step.TrimsBlanks)
              while (length > 0 && text[length - 1] == ' ') --length;
            std::memcpy(flag + 1, text, length);
          }
          if (!FZeroed) std::memset(flag + 1 + length, 0, step.Size - length);
          *flag = length > 0 ? 1 : 0;
          break;
        }
        case TKind::Put:
          Put(step.Value, stored, Record);
          break;
        case TKind::Evaluate:
          Evaluate(step.Value, Record);
          break;
      }
    }
  }

  TDataQuery& FQuery;
  TDataCursor& FTarget;
  TResultRowSource& FSource;
  const std::vector<const TFieldDefinition*>& FDirect;
  std::size_t FCount;
  std::vector<const TFieldDefinition*> FTargets;
  std::vector<TStep> FSteps;
  bool FPlanned = false;
  bool FZeroed = false;
};

// The rows of an INSERT ... SELECT's result, read from its beginning into
// Row one at a time (GetNextRecord). A local result whose reading nothing
// else can interleave with (no engine trigger runs at the appends) is read
// a block at a time instead (ReadNextRecords): the same rows in the same
// order, with one change check and one table read lock for every block,
// and the records the cache does not hold read in runs. A block takes at
// most max(1, N div MaxReadLockCount) of the result's N records, as a
// record scan holds the read lock for, and at most kMaxBlockBytes.
class TResultRows {
 public:
  static constexpr std::size_t kMaxBlockBytes = 1 << 20;

  TResultRows(TDataCursor& Result, std::vector<std::uint8_t>& Row)
      : FResult(Result), FRow(Row), FRecordSize(static_cast<std::size_t>(Result.RecordSize())) {
    if (Result.IsRemote() || GetDataEngine().FTrigger || FRecordSize == 0) return;
    const std::int32_t perLock = std::max<std::int32_t>(1, GetDataEngine().MaxReadLockCount);
    const std::size_t records =
        static_cast<std::size_t>(std::max(1, Result.RecordCount() / perLock));
    FBlockRecords = static_cast<std::int32_t>(
        std::max<std::size_t>(1, std::min(records, kMaxBlockBytes / FRecordSize)));
    FBlock.resize(static_cast<std::size_t>(FBlockRecords) * FRecordSize);
  }

  // Whether the rows come a block at a time, and whether the next one was
  // read with the last block (Next reads nothing for it).
  bool ReadsBlocks() const { return FBlockRecords > 0; }
  bool HasReadRow() const { return FAt < FFilled; }

  // The next row into Row; false after the last.
  bool Next() {
    if (FBlockRecords == 0) return FResult.GetNextRecord(FRow.data()) == 0;
    const std::uint8_t* read = NextInBlock();
    if (read == nullptr) return false;
    std::memcpy(FRow.data(), read, FRecordSize);
    return true;
  }

  // As Next for rows that come a block at a time, the row left where its
  // block holds it, valid until the next call; null after the last.
  // REQUIRES: ReadsBlocks().
  const std::uint8_t* NextInBlock() {
    if (FAt == FFilled) {
      if (FEnd) return nullptr;
      FFilled = FBlockRecords;
      FEnd = FResult.ReadNextRecords(FFilled, FBlock.data()) != 0;
      FAt = 0;
      if (FFilled <= 0) return nullptr;
    }
    return FBlock.data() + static_cast<std::size_t>(FAt++) * FRecordSize;
  }

 private:
  TDataCursor& FResult;
  std::vector<std::uint8_t>& FRow;
  std::size_t FRecordSize;
  std::int32_t FBlockRecords = 0;  // 0: a row at a time
  std::vector<std::uint8_t> FBlock;
  std::int32_t FFilled = 0;
  std::int32_t FAt = 0;
  bool FEnd = false;
};

// Switches cursor change detection off on every source cursor of the
// target's table (same database, same name) for the loop, on again after.
class TChangeDetectionOff {
 public:
  explicit TChangeDetectionOff(TDataQuery& Query) {
    const TSourceTable& target = *Query.MasterSourceTable();
    for (const auto& table : Query.FSourceTables) {
      if (table->FDataCursor == nullptr) continue;
      if (CompareTextInsensitive(table->FDirectoryName, target.FDirectoryName) != 0 ||
          CompareTextInsensitive(table->FTableName, target.FTableName) != 0)
        continue;
      table->FDataCursor->SetNoCursorChangeDetection(true);
      FCursors.push_back(table->FDataCursor);
    }
  }
  ~TChangeDetectionOff() {
    for (TDataCursor* cursor : FCursors) cursor->SetNoCursorChangeDetection(false);
  }
  TChangeDetectionOff(const TChangeDetectionOff&) = delete;
  TChangeDetectionOff& operator=(const TChangeDetectionOff&) = delete;

 private:
  std::vector<TDataCursor*> FCursors;
};

// True when Tokens (a condition) holds for the current rows; no condition
// holds.
bool ConditionHolds(TDataQuery& Query, TExpToken* Tokens) {
  if (Tokens == nullptr) return true;
  EvaluateExpTokens(Tokens, nullptr, &Query, &TDataQuery::ReadSourceField, Query.FLocaleID);
  std::uint16_t word = 0;
  std::memcpy(&word, Tokens->FValue, sizeof(word));
  return word != 0;
}

// A condition that names no column is decided once, before the first row.
bool FieldFreeConditionsHold(TDataQuery& Query) {
  for (TExpToken* tokens : {Query.FWhereExpressionTokens, Query.FTempScanExpressionTokens})
    if (tokens != nullptr && !ExpTokensReferenceFields(tokens) &&
        !ConditionHolds(Query, tokens))
      return false;
  return true;
}

// The row test of UPDATE and DELETE: the WHERE condition and the scan
// condition laid out once as programs for every row of the loop, each
// holding as ConditionHolds says.
class TRowTest {
 public:
  explicit TRowTest(TDataQuery& Query)
      : FQuery(Query),
        FWhere(Query.FWhereExpressionTokens),
        FTempScan(Query.FTempScanExpressionTokens) {}

  bool Passes() const { return Holds(FWhere) && Holds(FTempScan); }

 private:
  bool Holds(const TExpProgram& Program) const {
    if (Program.Root() == nullptr) return true;
    Program.Evaluate(nullptr, &FQuery, &TDataQuery::ReadSourceField, FQuery.FLocaleID);
    std::uint16_t word = 0;
    std::memcpy(&word, Program.Root()->FValue, sizeof(word));
    return word != 0;
  }

  TDataQuery& FQuery;
  TExpProgram FWhere;
  TExpProgram FTempScan;
};

// A WHERE condition that compares integer columns of one table with
// integer constants, alone or joined by AND (a >= 10 AND a < 20), tested
// on a record's bytes before the record is made the table's current row.
// A record it refuses fails the row test, and the row test's evaluation of
// it would have done nothing else: these comparisons raise nothing, and
// the scan condition after a false WHERE is not evaluated. A record it
// lets through is tested by the row test as any other.
class TRecordPretest {
 public:
  // Usable() is false when Condition is of another form.
  TRecordPretest(TSourceTable& Table, const TExpToken* Condition)
      : FUsable(Condition != nullptr && Add(Table, *Condition)) {}

  bool Usable() const { return FUsable; }
  // False when the row test refuses Record (the table's row bytes).
  bool Passes(const std::uint8_t* Record) const {
    for (const TComparison& c : FComparisons)
      if (!c.Holds(Record)) return false;
    return true;
  }

 private:
  // A column (its NULL flag at Offset, its value of Type after it)
  // compared with a constant, as the range of values that pass: a NULL
  // column passes when NullPasses, another when its value lies within Low
  // .. High, or outside when Outside.
  struct TComparison {
    std::int32_t Offset;
    std::uint8_t Type;
    bool NullPasses;
    bool Outside;
    std::int64_t Low;
    std::int64_t High;

    bool Holds(const std::uint8_t* Record) const {
      if (Record[Offset] == 0) return NullPasses;
      const std::int64_t value = IntegerAt(Record + Offset + 1, Type);
      return (value >= Low && value <= High) != Outside;
    }
  };

  // Column Op Value (the column on the left) as a TComparison, with the
  // typed comparison's NULL rules: NULL equals only NULL.
  static TComparison Comparison(std::int32_t Offset, std::uint8_t Type, std::uint8_t Op,
                                bool ValueNull, std::int64_t Value) {
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    TComparison c{Offset, Type, false, false, kLeast, kMost};
    if (ValueNull) {
      // Against NULL: = >= <= hold for a NULL column, <> for any other.
      c.NullPasses = Op == eoEQ || Op == eoGE || Op == eoLE;
      if (Op != eoNE) c.Outside = true;
      return c;
    }
    if ((Op == eoGT && Value == kMost) || (Op == eoLT && Value == kLeast)) {
      c.Outside = true;  // no value passes
      return c;
    }
    switch (Op) {
      case eoEQ: c.Low = c.High = Value; break;
      case eoNE: c.Low = c.High = Value; c.Outside = true; c.NullPasses = true; break;
      case eoGT: c.Low = Value + 1; break;
      case eoLT: c.High = Value - 1; break;
      case eoGE: c.Low = Value; break;
      default: c.High = Value; break;  // eoLE
    }
    return c;
  }

  static bool IsIntegerType(std::uint8_t Type) {
    return Type == dtSmallInt || Type == dtInteger || Type == dtWord || Type == dtLargeInt;
  }
  static std::int32_t Width(std::uint8_t Type) {
    return Type == dtSmallInt || Type == dtWord ? 2 : Type == dtLargeInt ? 8 : 4;
  }
  // An integer of Type at Bytes, widened as the typed comparison widens it.
  static std::int64_t IntegerAt(const std::uint8_t* Bytes, std::uint8_t Type) {
    switch (Type) {
      case dtSmallInt: { std::int16_t v; std::memcpy(&v, Bytes, 2); return v; }
      case dtWord: { std::uint16_t v; std::memcpy(&v, Bytes, 2); return v; }
      case dtLargeInt: { std::int64_t v; std::memcpy(&v, Bytes, 8); return v; }
      default: { std::int32_t v; std::memcpy(&v, Bytes, 4); return v; }
    }
  }

  bool Add(TSourceTable& Table, const TExpToken& T) {
    if (T.FTokenType != etBINARY || T.FLeftExpToken == nullptr || T.FRightExpToken == nullptr)
      return false;
    if (T.FTokenOperator == eoAND)
      return Add(Table, *T.FLeftExpToken) && Add(Table, *T.FRightExpToken);
    if (T.FTokenOperator < eoEQ || T.FTokenOperator > eoLE) return false;
    const TExpToken* column = T.FLeftExpToken;
    const TExpToken* constant = T.FRightExpToken;
    std::uint8_t op = T.FTokenOperator;
    if (constant->FTokenType == etFIELD) {
      // 5 < a: a > 5.
      std::swap(column, constant);
      switch (op) {
        case eoGT: op = eoLT; break;
        case eoLT: op = eoGT; break;
        case eoGE: op = eoLE; break;
        case eoLE: op = eoGE; break;
        default: break;
      }
    }
    if (column->FTokenType != etFIELD || constant->FTokenType != etCONST ||
        column->FDataSource != static_cast<TExpObject*>(&Table) ||
        !IsIntegerType(column->FDataType) || !IsIntegerType(constant->FDataType))
      return false;
    const TSourceTable::TColumnRead& read = Table.ColumnRead(column->FFieldNumber);
    if (!read.Direct || read.System || read.String || read.DataSize != Width(column->FDataType))
      return false;
    // The constant as the comparison reads it: zeros from a missing or
    // narrower buffer.
    std::uint8_t bytes[8] = {};
    if (constant->FValue != nullptr)
      std::memcpy(bytes, constant->FValue,
                  static_cast<std::size_t>(std::clamp(constant->ValueBufferSize(), 0, 8)));
    if (constant->ValueBufferSize() < Width(constant->FDataType)) std::memset(bytes, 0, 8);
    FComparisons.push_back(Comparison(read.Offset, column->FDataType, op, constant->FIsNull,
                                      IntegerAt(bytes, constant->FDataType)));
    return true;
  }

  std::vector<TComparison> FComparisons;
  bool FUsable;
};

// The source tables' BLOB buffers are released after every candidate row.
void ReleaseSourceBlobs(TDataQuery& Query) {
  if (!Query.FHasBlobFields) return;
  for (const auto& table : Query.FSourceTables)
    if (table->FDataCursor != nullptr) table->FDataCursor->FreeAllBlobs(false, false);
}

}  // namespace

// ---- before the row loops ----------------------------------------------------------------------

namespace {

void PrepareRowLoop(TDataQuery& Query) {
  if (!Query.QueryStatement()->ConstantParameters().empty()) {
    if (Query.FQueryType == qtInsert) Query.VerifyUpdateValues(true);
    if (Query.FQueryType == qtUpdate) Query.VerifyUpdateValues(true);
    if (Query.FQueryType == qtUpdate || Query.FQueryType == qtDelete) VerifyConditionsAgain(Query);
  }
  if (Query.FQueryType != qtInsert || !Query.FSubQueries.empty()) {
    Query.RefreshSourceTables();
    Query.RefreshExtraTables();
  }
}

// UPDATE and DELETE before their row loop: the joins reset, the WHERE
// conditions on one table placed as filters and the joins ordered, with
// the plan's sections for them.
void PrepareJoinedRows(TDataQuery& Query) {
  ResetJoins(Query);
  TQueryPlan plan(*Query.QueryStatement());
  const bool planned = Query.GeneratePlan();
  if (planned) WritePlanTables(Query, plan);
  TQueryPlan* planLines = planned ? &plan : nullptr;
  ApplyWhereFilters(Query, planLines);
  OrderJoins(Query, planLines);
  ApplyUnoptimizedWhereFilters(Query, planLines);
  WriteScanPlan(Query, planLines);
}

}  // namespace

// ---- INSERT ------------------------------------------------------------------------------------------

namespace {

// INSERT never reads its target: its cursor takes the primary index, where
// an append keeps no record bitmap of physical order up to date.
TDataCursor& InsertTarget(TDataQuery& Query) {
  TDataCursor& cursor = *Query.MasterSourceTable()->FDataCursor;
  if (cursor.IndexPos() != kPrimaryIndexPos) {
    cursor.InternalSetIndexPos(kPrimaryIndexPos);
    cursor.UpdateFiltersInEffect();
  }
  return cursor;
}

// Releases every BLOB buffer of the target of an INSERT or UPDATE after a
// row. The buffers the row's values were written through are the
// statement's, not the engine's, so FreeAllBlobs must force them: a buffer
// left open keeps the first block of the chain just written, and the next
// row's append, taking over the block numbers of every open buffer, would
// write its BLOB over that chain; left open row after row they also run
// out the cursor's BLOB handles.
void ReleaseRowBlobs(TDataCursor& Target) {
  if (Target.BlobFieldCount() > 0) Target.FreeAllBlobs(true, false);
}

// Rows an INSERT ... SELECT builds ahead of their appends at most.
constexpr std::size_t kHashBatch = 8;

// Whether an INSERT ... SELECT may build the target records of a few rows
// before appending them: building one then only copies columns of its row
// (Direct holds a column for each of the ValueCount values) into its own
// bytes, with no default value, computed field or auto-increment value of
// the target, and the append changes none of them (no trigger, no BLOB).
bool HashesAppendsInBatches(TDataCursor& Target, const TResultRows& Rows,
                            const std::vector<const TFieldDefinition*>& Direct,
                            std::size_t ValueCount) {
  for (std::size_t i = 0; i < Direct.size() && i < ValueCount; ++i)
    if (Direct[i] == nullptr) return false;
  return Rows.ReadsBlocks() && !Target.IsRemote() && !GetDataEngine().FTrigger &&
         Target.BlobFieldCount() == 0 && !Target.HasDefaultValues() &&
         !Target.HasExpressionFields() && !Target.HasAutoIncFields();
}

}  // namespace

void TDataQuery::ExecuteInsertValues() {
  PrepareRowLoop(*this);
  FRowsAffected = 0;
  TSourceTable& target = *MasterSourceTable();
  target.FLeaveCursor = false;
  TDataCursor& cursor = InsertTarget(*this);
  std::uint8_t* buffer = target.FCurRecordBuffer.data();
  cursor.InitRecord(buffer);
  try {
    for (std::size_t i = 0; i < FUpdateFields.size() && i < FUpdateValues.size(); ++i) {
      TExpToken* value = FUpdateValues[i]->FExpressionTokens;
      EvaluateExpTokens(value, nullptr, this, nullptr, FLocaleID);
      StoreValue(*this, cursor, buffer, *FUpdateFields[i], *value, "INSERT", false);
    }
    // The append leaves the cursor on the new record. Without a range or
    // filter the refresh only counts the records, and the repositioning
    // only finds that record again by descending the index: nothing reads
    // the target after its row, so the count is kept and the descent left
    // out.
    const bool refresh = cursor.IsRemote() || cursor.RangeInEffect() || cursor.FiltersInEffect();
    cursor.AppendRecord(buffer, refresh, true, false, false, false);
    if (!refresh)
      cursor.RefreshRangeAndFilterUpdate(cursor.CurRecordNumber(), cursor.CurrentRecordBuffer(),
                                         cursor.CurrentRecordBuffer());
  } catch (...) {
    ReleaseRowBlobs(cursor);
    throw;
  }
  ReleaseRowBlobs(cursor);
  FRowsAffected = 1;
  // The cursor stands on the row just appended, as one the next INSERT
  // opens anew would serve it.
  target.FLeaveCursor = true;
}

bool TDataQuery::ExecuteInsertSelect() {
  PrepareRowLoop(*this);
  FRowsAffected = 0;
  TDataQuery& select = *FSubQueries.front();
  TDataCursor* result = select.FInPlaceResult && select.MasterSourceTable() != nullptr
                            ? select.MasterSourceTable()->FDataCursor
                            : select.FResultTable;
  if (result == nullptr) ExecuteError("Internal error: the INSERT sub-query has no result");
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = InsertTarget(*this);
  std::uint8_t* buffer = target.FCurRecordBuffer.data();
  const bool live = select.FLiveResult;
  // A live result's rows carry its computed columns after the record.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(result->RecordSize()) + 1, 0);
  TResultRowSource source{result, row.data(), live};

  TImplicitTransaction transaction(*this, cursor);
  TRowProgress progress(*this, result->RecordCount(), cursor.ProgressPercent());
  bool aborted = false;
  // Each append refreshes the target's range and filters and repositions
  // it on the new record. Without a range or filter the refresh only counts
  // the records and the repositioning only leaves the cursor on the record
  // appended last: both are done once, after the last row, instead of
  // descending the index again at every row.
  const bool refreshEachRow = cursor.IsRemote() || cursor.RangeInEffect() || cursor.FiltersInEffect();
  bool appended = false;
  std::vector<const TFieldDefinition*> direct(FUpdateFields.size(), nullptr);
  for (std::size_t i = 0; i < FUpdateFields.size() && i < FUpdateValues.size(); ++i)
    direct[i] = DirectResultColumn(source, *FUpdateFields[i], FUpdateValues[i]->FExpressionTokens);
  TInsertColumns columns(*this, cursor, source, direct);
  const auto fill = [&](const std::uint8_t* Row, std::uint8_t* Record) { columns.Fill(Row, Record); };
  TResultRows rows(*result, row);
  result->SetToBegin();
  if (HashesAppendsInBatches(cursor, rows, direct, FUpdateValues.size())) {
    // Records whose building touches nothing but their own bytes (every
    // value a column of the row, no default, computed or auto-increment
    // value, no BLOB, no trigger) are built a few rows ahead of their
    // appends, so that their record hashes are worked out side by side.
    // A row joins a batch only where nothing else happens between its
    // predecessor's append and it: it was read with the last block, and it
    // reports no progress. The appends, the commits and the errors come in
    // the order of the rows, as one row at a time has them.
    const auto size = static_cast<std::size_t>(cursor.RecordSize());
    std::vector<std::uint8_t> built(kHashBatch * size);
    std::array<const std::uint8_t*, kHashBatch> records{};
    std::array<TMD5Digest, kHashBatch> hashes;
    for (bool more = true; more && !aborted;) {
      std::size_t count = 0;
      std::exception_ptr failure;
      while (count < kHashBatch) {
        if (count > 0 && (!rows.HasReadRow() || progress.ReportsNext())) break;
        // Every value is a column of the row: the row is read where its
        // block holds it.
        const std::uint8_t* read = rows.NextInBlock();
        if (read == nullptr) {
          more = false;
          break;
        }
        if (progress.Step()) {
          aborted = true;
          break;
        }
        if (TDataCursor::GetRecordStatus(read) == 1) continue;
        // Without default values a record starts as all zeros, as
        // InitRecord leaves it: the batch's records are zeroed in one go
        // after their appends.
        std::uint8_t* record = built.data() + count * size;
        try {
          fill(read, record);
        } catch (...) {
          // The rows before it go in first, as they would have.
          failure = std::current_exception();
          break;
        }
        records[count++] = record;
      }
      if (count > 0) cursor.CalcRecordHashes(records.data(), count, hashes.data());
      if (refreshEachRow) {
        for (std::size_t k = 0; k < count; ++k) {
          std::memcpy(buffer, records[k], size);
          cursor.AppendRecord(buffer, refreshEachRow, true, false, false, false, &hashes[k]);
          appended = true;
          transaction.RowChanged();
        }
      } else {
        // In runs that end where an intermediate commit comes, so that
        // each commit follows the row it follows one row at a time.
        for (std::size_t k = 0; k < count;) {
          const std::size_t run = std::min(count - k, transaction.RowsBeforeCommit());
          std::size_t done = 0;
          try {
            cursor.AppendRecords(buffer, records.data() + k, run, hashes.data() + k, done);
          } catch (...) {
            for (std::size_t i = 0; i < done; ++i) transaction.RowChanged();
            throw;
          }
          for (std::size_t i = 0; i < done; ++i) transaction.RowChanged();
          appended = appended || done > 0;
          k += run;
        }
      }
      if (failure) {
        std::memcpy(buffer, built.data() + count * size, size);
        std::rethrow_exception(failure);
      }
      std::memset(built.data(), 0, count * size);
    }
  } else {
    while (rows.Next()) {
      if (progress.Step()) {
        aborted = true;
        break;
      }
      if (TDataCursor::GetRecordStatus(row.data()) == 1) continue;
      cursor.InitRecord(buffer);
      try {
        fill(row.data(), buffer);
        cursor.AppendRecord(buffer, refreshEachRow, true, false, false, false);
        appended = true;
      } catch (...) {
        ReleaseRowBlobs(cursor);
        throw;
      }
      ReleaseRowBlobs(cursor);
      transaction.RowChanged();
    }
  }
  if (appended && !refreshEachRow) {
    cursor.RefreshRangeAndFilterUpdate(cursor.CurRecordNumber(), cursor.CurrentRecordBuffer(),
                                       cursor.CurrentRecordBuffer());
    cursor.RepositionCurrentRecord();
  }
  if (!aborted) progress.Done();
  transaction.Finish(aborted);
  return !aborted;
}

// ---- UPDATE and DELETE ---------------------------------------------------------------------------

namespace {

// What the row loop's action did with a row.
enum class TRowChange { Unchanged, Changed, Deleted };

// Whether the changed table, read alone in physical order, shows its rows
// through every record of the table (no range, no WHERE filter placed)
// under its own transaction. No other user can then change the table while
// the loop runs, and a change of a row rewrites that record only: the
// records can be read in runs of the file, as a scan reads them, instead of
// one cursor step and cache look-up each.
bool ReadsEveryRecordInPlace(const TDataQuery& Query) {
  if (Query.FSourceTables.size() != 1 || Query.FWhereCostSet) return false;
  const TSourceTable& table = *Query.MasterSourceTable();
  const TDataCursor& cursor = *table.FDataCursor;
  return table.FJoins.empty() && table.FJoinedBy == nullptr && !cursor.IsRemote() &&
         cursor.IsPhysicalNavigation() && !cursor.RangeInEffect() &&
         cursor.DataTable()->InTransaction();
}

// The rows of ReadsEveryRecordInPlace in physical order: each becomes the
// table's current row, counts for progress (false when that aborts) and
// goes to Visit(its record number); the source BLOBs are released after
// it. The table stands at its end afterwards, as after the last row read.
// A record that the WHERE condition's pretest refuses (when the condition
// has one and the table no join scan, the query no BLOB) only counts: the
// row test, all that Visit would do with it, refuses it too.
template <typename TVisit>
bool ChangeRecordsInPlace(TDataQuery& Query, TRowProgress& Progress, TVisit&& Visit) {
  TSourceTable& table = *Query.MasterSourceTable();
  std::vector<std::uint8_t>& row = table.FCurRecordBuffer;
  bool aborted = false;
  table.FEndOfTable = false;
  const TRecordPretest pretest(table, table.FJoinScanTokens == nullptr && !Query.FHasBlobFields
                                          ? Query.FWhereExpressionTokens
                                          : nullptr);
  const bool pretested = pretest.Usable();
  ScanShownRecords(*table.FDataCursor, [&](std::uint8_t* Record, std::int32_t Number) {
    if (pretested && !pretest.Passes(Record)) {
      ++table.FRecordsRead;
      if (Progress.Step()) {
        aborted = true;
        return false;
      }
      return true;
    }
    std::memcpy(row.data(), Record, row.size());
    ++table.FRecordsRead;
    if (!table.MatchesJoinCondition() || !table.MatchesJoinScan()) return true;
    if (Progress.Step()) {
      aborted = true;
      return false;
    }
    Visit(Number);
    ReleaseSourceBlobs(Query);
    return true;
  });
  std::fill(row.begin(), row.end(), std::uint8_t{0});
  table.FEndOfTable = true;
  return !aborted;
}

// The row loop of UPDATE and DELETE, the changed table driving: progress at
// each new driver record (an abort ends the loop), then Change(changed
// table, driver record number) on each combined row that passes the row
// test. A deleted driver record makes the
// driver read on from its refreshed position. The implicit transaction
// commits, or rolls back since its last commit, as the loop ends. False
// when aborted.
template <typename TChange>
bool ChangeRows(TDataQuery& Query, TChange&& Change) {
  PrepareRowLoop(Query);
  PrepareJoinedRows(Query);
  TSourceTable& target = *Query.MasterSourceTable();
  TDataCursor& cursor = *target.FDataCursor;
  TImplicitTransaction transaction(Query, cursor);
  TChangeDetectionOff detection(Query);
  Query.FRowsAffected = 0;
  TRowProgress progress(Query, cursor.RecordCount(), cursor.ProgressPercent());
  bool aborted = false;
  std::int32_t lastDriverRecord = -1;
  const TRowTest rowTest(Query);
  if (Query.FQueryType == qtUpdate && ReadsEveryRecordInPlace(Query)) {
    if (FieldFreeConditionsHold(Query))
      aborted = !ChangeRecordsInPlace(Query, progress, [&](std::int32_t Number) {
        if (!rowTest.Passes()) return;
        // The cursor stands on the row as its own step would have placed it.
        cursor.SetToPhysicalRecordNumber(Number);
        cursor.RefreshCurrentRecord(0);
        if (Change(target, Number) != TRowChange::Unchanged) transaction.RowChanged();
      });
    if (!aborted) progress.Done();
    transaction.Finish(aborted);
    return !aborted;
  }
  bool row = FieldFreeConditionsHold(Query) && Query.FirstRow();
  while (row) {
    const std::int32_t driverRecord = cursor.PhysicalRecordNumber();
    if (driverRecord != lastDriverRecord) {
      lastDriverRecord = driverRecord;
      if (progress.Step()) {
        aborted = true;
        break;
      }
    }
    const TRowChange change =
        rowTest.Passes() ? Change(target, driverRecord) : TRowChange::Unchanged;
    if (change != TRowChange::Unchanged) transaction.RowChanged();
    ReleaseSourceBlobs(Query);
    // After a delete the driver reads on from the record after it.
    row = change == TRowChange::Deleted ? Query.RefreshRow() : Query.NextRow();
  }
  if (!aborted) progress.Done();
  transaction.Finish(aborted);
  return !aborted;
}

}  // namespace

bool TDataQuery::ExecuteUpdate() {
  std::vector<std::uint8_t> edit;
  std::int32_t lastChanged = 0;
  return ChangeRows(*this, [&](TSourceTable& Target, std::int32_t DriverRecord) {
    if (!FJoinedResult && DriverRecord == lastChanged) return TRowChange::Unchanged;
    TDataCursor& cursor = *Target.FDataCursor;
    // Locked, and checked to be the row as it was read; the values see it
    // as it was locked.
    cursor.GetCurrentRecord(Target.FCurRecordBuffer.data(), true);
    edit.assign(Target.FCurRecordBuffer.begin(), Target.FCurRecordBuffer.end());
    try {
      for (std::size_t i = 0; i < FUpdateFields.size() && i < FUpdateValues.size(); ++i) {
        TExpToken* value = FUpdateValues[i]->FExpressionTokens;
        EvaluateExpTokens(value, nullptr, this, &TDataQuery::ReadSourceField, FLocaleID);
        StoreValue(*this, cursor, edit.data(), *FUpdateFields[i], *value, "UPDATE", true);
      }
      cursor.ModifyRecord(edit.data(), true, false, false);
    } catch (...) {
      cursor.CancelRecord();
      ReleaseRowBlobs(cursor);
      ReleaseSourceBlobs(*this);
      throw;
    }
    ReleaseRowBlobs(cursor);
    cursor.GetCurrentRecord(Target.FCurRecordBuffer.data(), false);
    lastChanged = cursor.PhysicalRecordNumber();
    return TRowChange::Changed;
  });
}

bool TDataQuery::ExecuteDelete() {
  return ChangeRows(*this, [&](TSourceTable& Target, std::int32_t) {
    Target.FDataCursor->DeleteRecord(Target.FCurRecordBuffer.data(), false);
    return TRowChange::Deleted;
  });
}

}  // namespace tarvel
