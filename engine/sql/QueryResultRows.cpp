// The rows of a canned SELECT result, written straight into its result
// table (QueryResult.cpp creates it).
//
// Nothing of the result is held in memory beyond a few record buffers: a
// candidate row is built from the source tables' current rows and stored
// at once. Groups, DISTINCT rows and set-operation matches are found
// through the result table's own temporary indexes ("GroupBy" on the group
// columns, "Distinct" and "Merge" on the record digest), one lookup per
// candidate row (a UNION of a few thousand rows at most keeps their digests
// in memory instead of building "Merge" for one statement); the running
// state of each aggregate lives in the group's
// row (the AVG and STDDEV counts and sums in hidden bookkeeping fields,
// FCountNum and FSumNum) until the groups are finished. The order of the
// result, TOP and running sums come from the result's primary index.
//
// The record digest of a row is the cursor's own (CalcRecordHash: the
// row's data without its BLOB and hidden fields), so that rows stored by
// AppendRecord, rows the statement stores with its own digest and the
// rows of a set operation compare alike, whatever the bookkeeping fields
// hold.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/RecordScan.h"
#include "engine/database/DataSession.h"
#include "engine/expr/ExpProgram.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionOperators.h"
#include "engine/expr/ValueConversion.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryPrepareSteps.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SelectState.h"

namespace tarvel {

namespace {

constexpr std::size_t kMaxResultText = 512;
constexpr std::int32_t kBlobCopyChunk = 64 * 1024;

bool RowsBooleanValue(const TExpToken* Token) {
  if (Token->FIsNull) return false;
  std::uint16_t word = 0;
  std::memcpy(&word, Token->FValue, sizeof(word));
  return word != 0;
}

// A row of a query's result table being read by a result-column token.
struct TResultRow {
  TDataCursor* Cursor;
  std::uint8_t* Buffer;
};

bool RowsReadResultField(TClientData ClientData, std::uint8_t*, TExpToken* FieldToken) {
  auto* row = static_cast<TResultRow*>(ClientData);
  const TFieldDefinition* definition = row->Cursor->GetFieldDefinition(FieldToken->FFieldNumber);
  if (definition == nullptr) {
    FieldToken->FIsNull = true;
    return true;
  }
  FieldToken->SetDataSize(std::max<std::int32_t>(definition->DataSize, 1));
  std::memset(FieldToken->FValue, 0, static_cast<std::size_t>(FieldToken->FDataSize));
  bool blank = false;
  row->Cursor->GetField(FieldToken->FFieldNumber, row->Buffer, FieldToken->FValue, blank);
  if (definition->DataType == dtString)
    FieldToken->SetDataSize(static_cast<std::int32_t>(
        strnlen(reinterpret_cast<const char*>(FieldToken->FValue),
                static_cast<std::size_t>(FieldToken->FDataSize))) + 1);
  FieldToken->FIsNull = blank;
  return true;
}

// The input value converted to the column's result type.
bool ToResultType(const TResultField& Field, const TExpToken& Input, TExpToken& Out) {
  Out.FDataType = Field.FResultDataType;
  Out.FSubType = Field.FResultSubType;
  Out.FDataDecimals = Field.FResultDataDecimals;
  const std::int32_t size = std::max<std::int32_t>({Field.FResultDataSize, Input.FDataSize, 64});
  Out.SetDataSize(size);
  std::memset(Out.FValue, 0, static_cast<std::size_t>(size));
  std::memcpy(Out.FValue, Input.FValue, static_cast<std::size_t>(std::max(Input.FDataSize, 0)));
  Out.FIsNull = false;
  if (Input.FDataType != Field.FResultDataType &&
      !ConvertDataValue(Input.FDataType, static_cast<std::uint16_t>(Input.FDataSize),
                        Input.FDataDecimals, Field.FResultDataType,
                        static_cast<std::uint16_t>(size), Field.FResultDataDecimals, Out.FValue))
    return false;
  Out.SetDataSize(Field.FResultDataType == dtString
                      ? static_cast<std::int32_t>(strnlen(reinterpret_cast<char*>(Out.FValue),
                                                          static_cast<std::size_t>(size))) + 1
                      : std::max<std::int32_t>(Field.FResultDataSize, 1));
  return true;
}

// Source's value into Target as CopyValue takes it, but only the bytes its
// size counts (what every reader of the value reads) rather than the whole
// buffer: an aggregate's input is taken for each row.
void TakeValue(TExpToken& Target, const TExpToken& Source) {
  const std::int32_t size = Source.FDataSize;
  if (size < 0 || size > Source.ValueBufferSize() || Source.FValue == nullptr) {
    Target.CopyValue(Source);
    return;
  }
  Target.SetDataSize(size);
  if (size > 0) std::memcpy(Target.FValue, Source.FValue, static_cast<std::size_t>(size));
  Target.FIsNull = Source.FIsNull;
  Target.FInvalidValue = Source.FInvalidValue;
  Target.FDataType = Source.FDataType;
  Target.FSubType = Source.FSubType;
  Target.FDataDecimals = Source.FDataDecimals;
}

// The value of a 16-, 32- or 64-bit integer (signed, or the unsigned
// 16-bit word); false for any other type.
bool IntegerOf(std::uint8_t DataType, const std::uint8_t* Bytes, std::int64_t& Value) {
  switch (DataType) {
    case dtSmallInt: {
      std::int16_t v;
      std::memcpy(&v, Bytes, 2);
      Value = v;
      return true;
    }
    case dtWord: {
      std::uint16_t v;
      std::memcpy(&v, Bytes, 2);
      Value = v;
      return true;
    }
    case dtInteger: {
      std::int32_t v;
      std::memcpy(&v, Bytes, 4);
      Value = v;
      return true;
    }
    case dtLargeInt:
      std::memcpy(&Value, Bytes, 8);
      return true;
    default:
      return false;
  }
}

// Folds Value (in the column's result type) into Group, a value of the
// same type that is not blank: sums add (day numbers, times and integers
// as 32-bit integers, floats and timestamps as floats, 64-bit integers as
// such, BCD through the operator), MIN and MAX keep the smaller or larger.
// False when Group kept its value (a MIN or MAX that Value did not pass).
// Scratch: a token the comparisons of MIN and MAX may use, kept from call
// to call (its value means nothing).
bool AccumulateValue(TDataQuery& Query, TResultCalculation Calculation, TExpToken& Group,
                     TExpToken& Value, TExpToken& Scratch) {
  switch (Calculation) {
    case rcSum:
    case rcRunSum:
    case rcAvg: {
      switch (Value.FDataType) {
        case dtDate: case dtInteger: case dtTime: {
          std::int32_t sum = 0, add = 0;
          std::memcpy(&sum, Group.FValue, 4);
          std::memcpy(&add, Value.FValue, 4);
          sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(add));
          std::memcpy(Group.FValue, &sum, 4);
          return true;
        }
        case dtFloat: case dtTimeStamp: {
          double sum = 0, add = 0;
          std::memcpy(&sum, Group.FValue, 8);
          std::memcpy(&add, Value.FValue, 8);
          sum += add;
          std::memcpy(Group.FValue, &sum, 8);
          return true;
        }
        case dtLargeInt: {
          std::int64_t sum = 0, add = 0;
          std::memcpy(&sum, Group.FValue, 8);
          std::memcpy(&add, Value.FValue, 8);
          sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) + static_cast<std::uint64_t>(add));
          std::memcpy(Group.FValue, &sum, 8);
          return true;
        }
        default:
          break;
      }
      TExpToken result;
      result.FDataType = Value.FDataType;
      result.FSubType = Value.FSubType;
      result.FDataDecimals = Value.FDataDecimals;
      result.SetDataSize(Value.FDataSize);
      EvaluateBinaryOperator(eoADD, Group, Value, Query.FLocaleID, result);
      Group.CopyValue(result);
      return true;
    }
    case rcMin:
    case rcMax: {
      // Integers of one type compare by value, as the operators compare them.
      std::int64_t value = 0, group = 0;
      if (Value.FDataType == Group.FDataType &&
          IntegerOf(Value.FDataType, Value.FValue, value) &&
          IntegerOf(Group.FDataType, Group.FValue, group)) {
        if (!(Calculation == rcMin ? value < group : value > group)) return false;
        Group.CopyValue(Value);
        return true;
      }
      // The comparison's result as a new token holds it: a comparison
      // that sets nothing leaves it false.
      Scratch.FIsNull = false;
      Scratch.FDataType = 0;
      if (Scratch.FValue == nullptr || Scratch.ValueBufferSize() < 2) Scratch.AllocateValueBuffer(2);
      std::memset(Scratch.FValue, 0, 2);
      EvaluateBinaryOperator(Calculation == rcMin ? eoLT : eoGT, Value, Group, Query.FLocaleID,
                             Scratch);
      if (!RowsBooleanValue(&Scratch)) return false;
      Group.CopyValue(Value);
      return true;
    }
    default:
      return false;
  }
}

// The text a LIST adds for a value: a string's or memo's text, any other
// value as its text.
std::string ListText(const TExpToken& Value) {
  const auto* text = reinterpret_cast<const char*>(Value.FValue);
  const auto size = static_cast<std::size_t>(std::max(Value.FDataSize, 0));
  if (Value.FDataType == dtString || Value.FDataType == dtBlob) return std::string(text, strnlen(text, size));
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(size, 256) + 1, 0);
  std::memcpy(buffer.data(), Value.FValue, size);
  if (!ConvertDataValue(Value.FDataType, static_cast<std::uint16_t>(Value.FDataSize),
                        Value.FDataDecimals, dtString, static_cast<std::uint16_t>(buffer.size() - 1),
                        0, buffer.data()))
    return std::string();
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

bool IsIntegerType(std::uint8_t DataType) {
  return DataType == dtSmallInt || DataType == dtInteger || DataType == dtWord ||
         DataType == dtLargeInt;
}

// The bytes of an integer type's value.
std::int32_t IntegerWidth(std::uint8_t DataType) {
  switch (DataType) {
    case dtSmallInt: case dtWord: return 2;
    case dtInteger: return 4;
    case dtLargeInt: return 8;
    default: return 0;
  }
}

// Value's low bits as integer type DataType holds them (the value a
// conversion between integer types gives), read back as a number.
std::int64_t AsIntegerType(std::uint8_t DataType, std::int64_t Value) {
  switch (DataType) {
    case dtSmallInt: return static_cast<std::int16_t>(Value);
    case dtWord: return static_cast<std::uint16_t>(Value);
    case dtInteger: return static_cast<std::int32_t>(Value);
    default: return Value;
  }
}

// PutCount(ReadCount + 1) on an INTEGER count's field flag and bytes: a
// NULL count counts from 0, and the count wraps at 32 bits.
void AddOneToCount(std::uint8_t* Flag) {
  std::int32_t count = 0;
  if (*Flag != 0) std::memcpy(&count, Flag + 1, 4);
  count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
  std::memcpy(Flag + 1, &count, 4);
  *Flag = 1;
}

// A stored field of a row that holds an integer of type DataType and that
// the row's field flag and value bytes can be changed in directly, as
// PutField would: not computed, within the row.
bool IsPlainIntegerField(const TFieldDefinition* Definition, std::uint8_t DataType,
                         std::size_t RecordSize) {
  return Definition != nullptr && Definition->DataType == DataType &&
         Definition->ExpressionField == 0 && Definition->DataSize == IntegerWidth(DataType) &&
         Definition->Offset >= kRecordHeaderSize &&
         static_cast<std::size_t>(Definition->Offset) + 1 + Definition->DataSize <= RecordSize;
}

// Parts of an expression that reach beyond the row being read: custom
// functions, other tables' automatic-increment values and BLOB columns
// (read through the cursor). A physical pass holds the table read lock
// while it tests its rows, so it leaves these to the reading of one record
// at a time. An IN sub-select reads its result's values once, before the
// pass (ReadSubSelectValues); testing a value against them reads nothing.
bool ReachesBeyondTheRow(const TExpToken* Token) {
  if (Token == nullptr) return false;
  switch (Token->FTokenOperator) {
    case eoCUSTOMFUNC: case eoLASTAUTOINC: case eoIDENTCURRENT:
      return true;
    case eoSUBIN: case eoNOTSUBIN:
      return Token->FArgumentExpTokens.empty() ||
             ReachesBeyondTheRow(Token->FArgumentExpTokens.front());
    default:
      break;
  }
  if (Token->FTokenType == etFIELD && Token->FDataType == dtBlob) return true;
  if (ReachesBeyondTheRow(Token->FLeftExpToken) || ReachesBeyondTheRow(Token->FRightExpToken))
    return true;
  for (const TExpToken* argument : Token->FArgumentExpTokens)
    if (ReachesBeyondTheRow(argument)) return true;
  return false;
}

// Whether the result comes out the same whatever order the driver's rows
// are read in, so that they may be read in physical order: one table read
// alone (no join, no sub-select but IN ones, no BLOB) into aggregates that
// do not depend on the order of their values (counts; sums, averages, minimums
// and maximums of integers; minimums and maximums of texts in byte order)
// and, when grouped, integer group columns and no order of the groups
// but their own. A float sum, a list, or the first row of a group that
// another row could stand for would follow the reading order.
bool ReadsInAnyOrder(const TDataQuery& Query) {
  if (!Query.FGroupedResult || Query.FDistinctResult || Query.FHasBlobFields ||
      Query.FHasBlobExpressions || Query.FMaxNumOfRows >= 0 || !Query.FMergeQueries.empty() ||
      Query.FReadInLeadingIndex || Query.FSourceTables.size() != 1 || !Query.FExtraTables.empty())
    return false;
  for (const auto& sub : Query.FSubQueries)
    if (sub->FSubSelectType != stSubSelect) return false;
  if (!Query.FSingleRowResult && Query.FOrderedResult) return false;
  const TSourceTable& driver = *Query.FSourceTables.front();
  if (!driver.FJoins.empty() || driver.FJoinedBy != nullptr || driver.FJoinScanTokens != nullptr ||
      driver.FDataCursor == nullptr || driver.FDataCursor->IsRemote() ||
      driver.FDataCursor->RangeInEffect() || Query.FTempScanExpressionTokens != nullptr ||
      ReachesBeyondTheRow(Query.FWhereExpressionTokens))
    return false;
  for (const auto& field : Query.FResultFields) {
    if (ReachesBeyondTheRow(field->FExpressionTokens) ||
        (!field->FCountAll && field->FDataType == dtBlob))
      return false;
    if (field->FIsAggregateExpression) continue;
    switch (field->FCalculationType) {
      case rcNone: {
        if (Query.FSingleRowResult || !IsIntegerType(field->FResultDataType)) return false;
        const bool grouped =
            std::any_of(Query.FGroupByFields.begin(), Query.FGroupByFields.end(),
                        [&](const auto& Item) { return Item->FFieldNum == field->FResultNum; });
        if (!grouped) return false;
        break;
      }
      case rcCount:
        break;
      case rcSum:
      case rcAvg:
        if (!field->FCountAll &&
            !(IsIntegerType(field->FDataType) && IsIntegerType(field->FResultDataType)))
          return false;
        break;
      case rcMin:
      case rcMax:
        if (IsIntegerType(field->FDataType) && IsIntegerType(field->FResultDataType)) break;
        if (field->FDataType == dtString && field->FResultDataType == dtString &&
            Query.FLocaleID == 0)
          break;
        return false;
      default:
        return false;
    }
  }
  return true;
}

// The number of a cached group that is not in the table yet.
constexpr std::int32_t kHeldGroup = -1;

// A group row being folded in memory.
struct TCachedGroup {
  // Record number; 0: free; kHeldGroup: a new group not written yet.
  std::int32_t Number = 0;
  std::uint64_t Used = 0;
  // Folded into since it was stored: only such a row is written back.
  bool Changed = false;
  std::vector<std::uint8_t> Row;
  // The bytes of its group columns' key when it is known by them.
  std::string Key;
};

class TResultGenerator {
 public:
  explicit TResultGenerator(TDataQuery& Query);
  bool Run();

 private:
  // ---- rows ----
  void NewRow(std::vector<std::uint8_t>& Row);
  // Stores Value in field FieldNum of Row (a BLOB field receives the bytes:
  // a string's or memo's text, any other value's bytes); a null value
  // leaves the field blank.
  void PutValue(std::uint8_t* Row, std::uint16_t FieldNum, const TExpToken& Value);
  bool IsBlobColumn(std::uint16_t FieldNum) {
    const TFieldDefinition* definition = FCursor.GetFieldDefinition(FieldNum);
    return definition != nullptr && definition->DataType == dtBlob;
  }
  // Reads field FieldNum of Row into Out, typed as the field.
  void ReadValue(std::uint8_t* Row, std::uint16_t FieldNum, TExpToken& Out);
  std::int32_t ReadCount(std::uint8_t* Row, std::uint16_t FieldNum);
  void PutCount(std::uint8_t* Row, std::uint16_t FieldNum, std::int32_t Value);
  double ReadFloat(std::uint8_t* Row, std::uint16_t FieldNum, bool& Blank);
  // The non-aggregate columns of the candidate row (without its BLOB
  // columns unless WithBlobs, so that a row only looked up writes none).
  void BuildRow(std::uint8_t* Row, bool WithBlobs);
  void FillBlobColumns(std::uint8_t* Row);
  // The aggregate columns' input values for the current combined row.
  void EvaluateInputs();
  // The starting values of the aggregates in a new row (FillResultRow).
  void StartAggregates(std::uint8_t* Row);
  // Folds the inputs into a stored group row (MergeGroupRow).
  void MergeGroupRow(std::uint8_t* Group);
  // What MergeGroupRow needs of an aggregate column, worked out once for
  // the statement: where MergeIntegerAggregate folds it in the row's bytes
  // (PlanIntegerFold), the flag offset of its result field and, for AVG,
  // of its count field (Result 0: the column is not of a kind folded so,
  // the general step folds it); and whether its result column is a BLOB.
  struct TIntegerFold {
    std::int32_t Result = 0;
    std::int32_t Count = 0;
    // The result column is a BLOB (PutValue rewrites its chain).
    bool BlobResult = false;
  };
  TIntegerFold PlanIntegerFold(const TResultField& Field);
  // MergeGroupRow's step for an integer COUNT, SUM, AVG, MIN or MAX whose
  // columns hold the integer type it folds in (Fold: the column's plan),
  // done on the row's bytes: the value, and the row, that the general step
  // gives. False, and nothing changed, for any other column or input.
  bool MergeIntegerAggregate(std::uint8_t* Group, const TResultField& Field,
                             const TIntegerFold& Fold, const TExpToken& Input);
  void AppendList(std::uint8_t* Group, const TResultField& Field, const std::string& Text);
  void FinishAggregates(std::uint8_t* Row);
  void CalculateAggregateExpressions(std::uint8_t* Row);
  void Append(std::uint8_t* Row, bool SetRecordHash);
  void FreeResultBlobs();

  // ---- generators (false when aborted) ----
  bool GenerateResult();
  bool GenerateGroupedResult();
  bool GenerateSingleRowResult();
  bool GenerateDistinctResult();
  void GenerateIdentityResult();
  // A single MIN or MAX read from its index, or COUNT(*) from the
  // driver's count through its filters, into the accumulated row; false
  // when a condition is left to test row by row.
  bool SimpleFunction(std::uint8_t* Row);
  void InsertTopRow(std::uint8_t* Row);
  // Folds the candidate's inputs into the stored group row the cursor is
  // on, through the group cache; Key: the candidate's group key bytes.
  void FoldIntoFoundGroup(const std::string& Key);
  // The cached group whose group key bytes are Key; null when none.
  TCachedGroup* CachedGroupByKey(const std::string& Key);
  // Keeps the group row just appended (the cursor's current record) in
  // the cache under Key while the cache has room, so that the group's
  // next rows fold into it without finding it in the table.
  void CacheAppendedGroup(const std::string& Key);
  // Writes a cached group row back into the table when it was folded
  // into, and frees its place in the cache.
  void FlushGroup(TCachedGroup& Group);
  void FlushGroups();
  // Whether the group index's keys compare as their bytes (no descending
  // field, no text under a locale): equal keys are then equal bytes.
  bool GroupKeysCompareAsBytes();
  // Keeps the candidate row as a new group, unwritten (FHoldingGroups).
  void HoldNewGroup(const std::string& Key);
  // Writes every held group, in the order the groups were made (adding
  // to FGroupsAppended); the holding goes on while every group stays
  // cached.
  void WriteHeldGroups(bool SetRecordHash);
  // Deletes rows from the end of the primary order down to TOP.
  void TrimToTop();
  void SetIndex(const char* Name);
  // The result cursor at the beginning or the end of its current index.
  // Its own appends, changes and deletions do not move its range (it
  // takes no table locks, exclusive), so the range is read again first.
  void ToBegin();
  void ToEnd();
  // Visits every row of the current index in order; Visit may change the
  // row (ModifyRecord, the index's key unchanged) and answers true when
  // the row is to be deleted, after which the walk goes on at the row
  // that followed it.
  template <class TVisit>
  void Walk(TVisit&& Visit);
  // Runs Store on each candidate row (the row passed the scan
  // conditions); Store answers false to end the loop.
  template <class TStore>
  void RowLoop(TStore&& Store);
  bool Passes(TExpToken* Condition);
  bool RowLimitReached(std::int64_t Stored) const;
  void Progress(bool Final);
  // Progress with the driver at its physical record Record.
  void ProgressAt(bool Final, std::int32_t Record);

  // ---- set operations ----
  void MergeResults();
  void MergeQuery(TDataQuery& Merge, bool NextIsIntersect);
  // A UNION of few rows, its duplicates found by their digests in memory
  // instead of through "Merge"; false (nothing done) when the rows are
  // too many or the rows stored so far hold a duplicate, which the index
  // build removes. With StoredDigests, FStoredDigests are those of the
  // rows stored so far when they are as many as the rows.
  bool MergeUnionInMemory(TDataQuery& Merge, bool StoredDigests);
  // The visible columns of the other query's result and the columns of
  // this result they go to, paired in order (looked up once per merge).
  struct TMergeColumn {
    std::uint16_t From;
    std::uint16_t To;
    const TFieldDefinition* FromDefinition;
    const TFieldDefinition* ToDefinition;
    // The stored value goes over as its flag and bytes (StoresBytesAsRead).
    bool CopiesBytes;
  };
  std::vector<TMergeColumn> MergeColumns(TDataQuery& Merge);
  // Whether a value of From (a column of Source's rows) goes into To (one
  // of this result's) by copying its flag and bytes: both of one type and
  // size, stored as its bytes as they are (not a string, trimmed and cased,
  // nor a boolean, made 0 or 1, nor a BLOB), neither a system field, and
  // this result without computed fields (which each stored value works out
  // again).
  bool StoresBytesAsRead(const TDataCursor& Source, const TFieldDefinition& From,
                         const TFieldDefinition& To) const;
  void CopyMergeRow(TDataQuery& Merge, const std::vector<TMergeColumn>& Columns,
                    std::uint8_t* Source, std::uint8_t* Row);
  void SetMark(std::uint8_t* Row, bool Value);
  bool Marked(std::uint8_t* Row);

  TDataQuery& FQuery;
  TDataCursor& FCursor;
  std::size_t FRecordSize;
  bool FHasBlobs;
  std::vector<TResultField*> FAggregateColumns;
  std::vector<std::unique_ptr<TExpToken>> FInputs;
  // The plan of each aggregate column, in the same order.
  std::vector<TIntegerFold> FIntegerFolds;
  std::vector<std::uint8_t> FRow, FOther;
  std::vector<std::uint8_t> FValueBuffer;
  // The digests of the rows GenerateResult stored, in the order stored,
  // kept while it fills an empty result ahead of a UNION: the first UNION
  // matched in memory takes them instead of reading those rows back. They
  // serve only while the result holds as many rows as were stored.
  std::vector<TMD5Digest> FStoredDigests;
  bool FKeepStoredDigests = false;
  // Values folded into a row, kept from row to row; FCompared: the
  // scratch result of MIN's and MAX's comparisons.
  TExpToken FValue, FCurrent, FCompared;
  std::uint16_t FMarkNum = 0;
  // The key of the last row TOP keeps, while it is known. Key buffers
  // here are left unfilled: GetKeyValues clears the key's length before it
  // writes a key, and nothing reads one it did not write.
  std::array<std::uint8_t, kMaxKeyBufferSize> FTopLastKey;
  bool FTopLastKnown = false;
  // Group rows being folded, held back from the table until they give
  // way to others or the reading ends (a fixed number: results without
  // BLOBs only, whose rows hold no open BLOB).
  static constexpr std::size_t kCachedGroups = 256;
  std::vector<TCachedGroup> FGroupCache;
  // The cached groups by their group key bytes: a candidate row whose key
  // bytes are known needs no search of the table. Keys that differ in
  // bytes but compare equal (texts under a locale) are found through the
  // table as before.
  std::unordered_map<std::string, std::size_t> FGroupsByKey;
  std::int32_t FGroupKeyLength = 0;
  std::uint64_t FGroupClock = 0;
  // While true every group made so far is held in the cache and none is
  // in the table: a candidate whose key bytes match no cached group
  // starts a new group, known without a search of the table, and a new
  // group is written once, when the reading ends (or when the cache is
  // full, all of them in the order they were made, so that the rows get
  // the record numbers that writing each at once would give).
  bool FHoldingGroups = false;
  // Group rows written unfinished: they are finished (and their digests
  // made) once all rows are folded in.
  bool FGroupsFinishedLater = false;
  // The group rows written into the table so far.
  std::int64_t FGroupsAppended = 0;
  std::vector<std::uint8_t> FLoaded;
  // The driver may be read in physical order (ReadsInAnyOrder).
  bool FReadsInAnyOrder = false;
  bool FAborted = false;
  std::int32_t FLastPercent = 0;
  std::int64_t FCounter = 0;
  std::int64_t FTotal = 0;
  // Below this count of rows no progress report is due (as the last
  // report and the step left it).
  std::int64_t FQuietUntil = 0;
  std::int32_t FLastRecord = -1;
};

TResultGenerator::TResultGenerator(TDataQuery& Query)
    : FQuery(Query),
      FCursor(*Query.FResultTable),
      FRecordSize(FCursor.RecordSize()),
      FHasBlobs(FCursor.BlobFieldCount() > 0),
      FReadsInAnyOrder(ReadsInAnyOrder(Query)) {
  for (auto& field : Query.FResultFields)
    if (field->FCalculationType != rcNone && !field->FIsHidden) FAggregateColumns.push_back(field.get());
  for (auto& field : Query.FResultFields)
    if (field->FCalculationType != rcNone && field->FIsHidden) FAggregateColumns.push_back(field.get());
  for (std::size_t i = 0; i < FAggregateColumns.size(); ++i) {
    FInputs.push_back(std::make_unique<TExpToken>());
    FIntegerFolds.push_back(PlanIntegerFold(*FAggregateColumns[i]));
    FIntegerFolds.back().BlobResult = IsBlobColumn(FAggregateColumns[i]->FResultNum);
  }
  for (std::uint16_t pos = FCursor.FieldCount(); pos >= 1 && FMarkNum == 0; --pos) {
    const TFieldDefinition* field = FCursor.GetFieldDefinitionByPos(pos);
    if (field != nullptr &&
        GetShortString(field->FieldName, kMaxFieldNameLength).rfind("Sys__Intersect__Mark", 0) == 0)
      FMarkNum = field->FieldNum;
  }
  NewRow(FRow);
  NewRow(FOther);
}

// ---- rows --------------------------------------------------------------------------------------------

void TResultGenerator::NewRow(std::vector<std::uint8_t>& Row) {
  Row.assign(FRecordSize, 0);
  FCursor.InitRecord(Row.data());
}

void TResultGenerator::PutValue(std::uint8_t* Row, std::uint16_t FieldNum, const TExpToken& Value) {
  if (Value.FIsNull) return;
  const TFieldDefinition* definition = FCursor.GetFieldDefinition(FieldNum);
  if (definition == nullptr) return;
  if (definition->DataType == dtBlob) {
    const auto* bytes = reinterpret_cast<const char*>(Value.FValue);
    const std::size_t size = static_cast<std::size_t>(std::max(Value.FDataSize, 0));
    const bool text = Value.FDataType == dtString ||
                      (Value.FDataType == dtBlob && Value.FSubType == stMemo);
    const std::size_t length = text ? strnlen(bytes, size) : size;
    std::int32_t current = 0;
    FCursor.OpenBlob(FieldNum, Row, 2, false, false, current, false);
    if (current > 0) FCursor.TruncateBlob(FieldNum, Row, 0, false);
    if (length > 0)
      FCursor.PutBlob(FieldNum, Row, 0, bytes, static_cast<std::int32_t>(length), false);
    return;
  }
  std::vector<std::uint8_t>& buffer = FValueBuffer;
  buffer.assign(std::max<std::size_t>({static_cast<std::size_t>(definition->DataSize) + 1, 64,
                                       static_cast<std::size_t>(std::max(Value.FDataSize, 0)) + 1}),
                0);
  std::memcpy(buffer.data(), Value.FValue, static_cast<std::size_t>(std::max(Value.FDataSize, 0)));
  if (definition->DataType == dtString) {
    buffer[std::min<std::size_t>(kMaxResultText, definition->DataSize - 1u)] = 0;
    if (Value.FDataType != dtString &&
        !ConvertDataValue(Value.FDataType, static_cast<std::uint16_t>(Value.FDataSize),
                          Value.FDataDecimals, dtString, definition->DataSize, 0, buffer.data()))
      return;
  } else if (Value.FDataType != definition->DataType) {
    if (!ConvertDataValue(Value.FDataType, static_cast<std::uint16_t>(Value.FDataSize),
                          Value.FDataDecimals, definition->DataType, definition->DataSize,
                          definition->DataDecimals, buffer.data()))
      return;
  }
  FCursor.PutField(FieldNum, Row, buffer.data(), false, false);
}

void TResultGenerator::ReadValue(std::uint8_t* Row, std::uint16_t FieldNum, TExpToken& Out) {
  const TFieldDefinition* definition = FCursor.GetFieldDefinition(FieldNum);
  Out.FFieldNumber = FieldNum;
  if (definition != nullptr) {
    Out.FDataType = definition->DataType;
    Out.FSubType = definition->SubType;
    Out.FDataDecimals = definition->DataDecimals;
  }
  TResultRow row{&FCursor, Row};
  RowsReadResultField(&row, nullptr, &Out);
}

std::int32_t TResultGenerator::ReadCount(std::uint8_t* Row, std::uint16_t FieldNum) {
  std::int32_t value = 0;
  bool blank = false;
  FCursor.GetField(FieldNum, Row, &value, blank);
  return blank ? 0 : value;
}

void TResultGenerator::PutCount(std::uint8_t* Row, std::uint16_t FieldNum, std::int32_t Value) {
  FCursor.PutField(FieldNum, Row, &Value, false, false);
}

double TResultGenerator::ReadFloat(std::uint8_t* Row, std::uint16_t FieldNum, bool& Blank) {
  double value = 0;
  FCursor.GetField(FieldNum, Row, &value, Blank);
  return Blank ? 0 : value;
}

void TResultGenerator::BuildRow(std::uint8_t* Row, bool WithBlobs) {
  std::memset(Row, 0, FRecordSize);
  FCursor.InitRecord(Row);
  for (auto& field : FQuery.FResultFields) {
    if (field->FCalculationType != rcNone || field->FIsAggregateExpression) continue;
    if (!WithBlobs && field->FResultDataType == dtBlob) continue;
    TExpToken* token = field->FExpressionTokens;
    if (token == nullptr) continue;
    EvaluateExpTokens(token, nullptr, &FQuery, &TDataQuery::ReadSourceField, FQuery.FLocaleID);
    PutValue(Row, field->FResultNum, *token);
  }
}

void TResultGenerator::FillBlobColumns(std::uint8_t* Row) {
  for (auto& field : FQuery.FResultFields) {
    if (field->FCalculationType != rcNone || field->FIsAggregateExpression ||
        field->FResultDataType != dtBlob)
      continue;
    TExpToken* token = field->FExpressionTokens;
    if (token == nullptr) continue;
    EvaluateExpTokens(token, nullptr, &FQuery, &TDataQuery::ReadSourceField, FQuery.FLocaleID);
    PutValue(Row, field->FResultNum, *token);
  }
}

void TResultGenerator::EvaluateInputs() {
  for (std::size_t i = 0; i < FAggregateColumns.size(); ++i) {
    TResultField& field = *FAggregateColumns[i];
    TExpToken& input = *FInputs[i];
    if (field.FCountAll) {
      // COUNT(*) never reads a blank value.
      input.FDataType = dtInteger;
      input.SetDataSize(4);
      const std::int32_t one = 1;
      std::memcpy(input.FValue, &one, 4);
      input.FIsNull = false;
      continue;
    }
    TExpToken* argument =
        field.FExpressionTokens != nullptr ? field.FExpressionTokens->GetArgumentExpToken(0) : nullptr;
    if (argument == nullptr) {
      input.FIsNull = true;
      continue;
    }
    EvaluateExpTokens(argument, nullptr, &FQuery, &TDataQuery::ReadSourceField, FQuery.FLocaleID);
    TakeValue(input, *argument);
  }
}

void TResultGenerator::StartAggregates(std::uint8_t* Row) {
  TExpToken& value = FValue;
  for (std::size_t i = 0; i < FAggregateColumns.size(); ++i) {
    const TResultField& field = *FAggregateColumns[i];
    const TExpToken& input = *FInputs[i];
    if (input.FIsNull) continue;
    switch (field.FCalculationType) {
      case rcCount:
        PutCount(Row, field.FResultNum, 1);
        break;
      case rcList: {
        const std::string text = ListText(input);
        std::int32_t size = 0;
        FCursor.OpenBlob(field.FResultNum, Row, 2, false, false, size, false);
        if (!text.empty())
          FCursor.PutBlob(field.FResultNum, Row, 0, text.data(), static_cast<std::int32_t>(text.size()),
                          false);
        break;
      }
      case rcStdDev: {
        const double v = ValueToFloat(input.FDataType, input.FValue);
        const double square = v * v;
        FCursor.PutField(field.FResultNum, Row, &square, false, false);
        FCursor.PutField(field.FSumNum, Row, &v, false, false);
        PutCount(Row, field.FCountNum, 1);
        break;
      }
      default:
        if (!ToResultType(field, input, value)) break;
        PutValue(Row, field.FResultNum, value);
        if (field.FCalculationType == rcAvg) PutCount(Row, field.FCountNum, 1);
        break;
    }
  }
}

void TResultGenerator::AppendList(std::uint8_t* Group, const TResultField& Field,
                                  const std::string& Text) {
  std::int32_t size = 0;
  FCursor.OpenBlob(Field.FResultNum, Group, 2, false, false, size, false);
  // A list of values that were all NULL so far starts with this one, not
  // with a separator.
  if (size > 0 && !Field.FListSeparator.empty()) {
    FCursor.PutBlob(Field.FResultNum, Group, size, Field.FListSeparator.data(),
                    static_cast<std::int32_t>(Field.FListSeparator.size()), false);
    size += static_cast<std::int32_t>(Field.FListSeparator.size());
  }
  if (!Text.empty())
    FCursor.PutBlob(Field.FResultNum, Group, size, Text.data(), static_cast<std::int32_t>(Text.size()),
                    false);
}

void TResultGenerator::MergeGroupRow(std::uint8_t* Group) {
  TExpToken& value = FValue;
  TExpToken& current = FCurrent;
  for (std::size_t i = 0; i < FAggregateColumns.size(); ++i) {
    const TResultField& field = *FAggregateColumns[i];
    const TExpToken& input = *FInputs[i];
    if (input.FIsNull) continue;
    if (MergeIntegerAggregate(Group, field, FIntegerFolds[i], input)) continue;
    switch (field.FCalculationType) {
      case rcList:
        AppendList(Group, field, ListText(input));
        break;
      case rcCount:
        PutCount(Group, field.FResultNum, ReadCount(Group, field.FResultNum) + 1);
        break;
      case rcStdDev: {
        const double v = ValueToFloat(input.FDataType, input.FValue);
        bool blank = false;
        const double squares = ReadFloat(Group, field.FResultNum, blank) + v * v;
        const double sum = ReadFloat(Group, field.FSumNum, blank) + v;
        FCursor.PutField(field.FResultNum, Group, &squares, false, false);
        FCursor.PutField(field.FSumNum, Group, &sum, false, false);
        PutCount(Group, field.FCountNum, ReadCount(Group, field.FCountNum) + 1);
        break;
      }
      default: {
        if (!ToResultType(field, input, value)) break;
        ReadValue(Group, field.FResultNum, current);
        if (current.FIsNull) {
          // A blank group value simply takes the new value.
          PutValue(Group, field.FResultNum, value);
        } else if (AccumulateValue(FQuery, field.FCalculationType, current, value, FCompared) ||
                   FIntegerFolds[i].BlobResult) {
          // A MIN or MAX that kept its value leaves the row as it is: the
          // value read from a field that is no BLOB goes back unchanged.
          PutValue(Group, field.FResultNum, current);
        }
        if (field.FCalculationType == rcAvg)
          PutCount(Group, field.FCountNum, ReadCount(Group, field.FCountNum) + 1);
        break;
      }
    }
  }
}

TResultGenerator::TIntegerFold TResultGenerator::PlanIntegerFold(const TResultField& Field) {
  const TResultCalculation calculation = Field.FCalculationType;
  if (FCursor.HasExpressionFields()) return {};
  if (calculation == rcCount) {
    const TFieldDefinition* count = FCursor.GetFieldDefinition(Field.FResultNum);
    if (!IsPlainIntegerField(count, dtInteger, FRecordSize)) return {};
    return {count->Offset, 0};
  }
  if (calculation != rcSum && calculation != rcAvg && calculation != rcMin && calculation != rcMax)
    return {};
  const std::uint8_t type = Field.FResultDataType;
  // Sums of other integer types go through the operators.
  const bool sum = calculation == rcSum || calculation == rcAvg;
  if (sum ? type != dtInteger && type != dtLargeInt : !IsIntegerType(type)) return {};
  if (Field.FResultDataSize != IntegerWidth(type)) return {};
  const TFieldDefinition* result = FCursor.GetFieldDefinition(Field.FResultNum);
  if (!IsPlainIntegerField(result, type, FRecordSize)) return {};
  TIntegerFold fold{result->Offset, 0};
  if (calculation == rcAvg) {
    const TFieldDefinition* count = FCursor.GetFieldDefinition(Field.FCountNum);
    if (!IsPlainIntegerField(count, dtInteger, FRecordSize)) return {};
    fold.Count = count->Offset;
  }
  return fold;
}

bool TResultGenerator::MergeIntegerAggregate(std::uint8_t* Group, const TResultField& Field,
                                             const TIntegerFold& Fold, const TExpToken& Input) {
  // A plain field's flag lies past the record header: offset 0 is no plan.
  if (Fold.Result == 0) return false;
  const TResultCalculation calculation = Field.FCalculationType;
  if (calculation == rcCount) {
    AddOneToCount(Group + Fold.Result);
    return true;
  }
  const std::uint8_t type = Field.FResultDataType;
  std::int64_t input = 0;
  if (Input.FValue == nullptr || Input.FDataSize < IntegerWidth(Input.FDataType) ||
      !IntegerOf(Input.FDataType, Input.FValue, input))
    return false;
  // The input in the column's type (ToResultType).
  std::int64_t value = AsIntegerType(type, input);
  std::uint8_t* flag = Group + Fold.Result;
  if (*flag != 0) {
    std::int64_t group = 0;
    IntegerOf(type, flag + 1, group);
    if (calculation == rcSum || calculation == rcAvg) {
      // AccumulateValue: 32- or 64-bit sums that wrap.
      value = AsIntegerType(type, static_cast<std::int64_t>(static_cast<std::uint64_t>(group) +
                                                            static_cast<std::uint64_t>(value)));
    } else if (calculation == rcMin ? !(value < group) : !(value > group)) {
      value = group;
    }
  }
  StoreInteger(type, flag + 1, value);
  *flag = 1;
  if (Fold.Count != 0) AddOneToCount(Group + Fold.Count);
  return true;
}

void TResultGenerator::FinishAggregates(std::uint8_t* Row) {
  TExpToken out;
  for (TResultField* column : FAggregateColumns) {
    const TResultField& field = *column;
    switch (field.FCalculationType) {
      case rcCount: {
        // A group whose values are all NULL counts 0.
        bool blank = false;
        FCursor.GetField(field.FResultNum, Row, nullptr, blank);
        if (blank) PutCount(Row, field.FResultNum, 0);
        break;
      }
      case rcStdDev: {
        const std::int32_t count = ReadCount(Row, field.FCountNum);
        // Over no value at all the deviation stays NULL.
        if (count == 0) break;
        bool blank = false;
        const double n = count;
        const double sum = ReadFloat(Row, field.FSumNum, blank);
        const double squares = ReadFloat(Row, field.FResultNum, blank);
        double variance = squares - sum * sum / n;
        // Rounding may leave a tiny negative variance: it is 0.
        if (variance < 0) variance = 0;
        const double deviation = count > 1 ? std::sqrt(variance / (n - 1)) : 0;
        FCursor.PutField(field.FResultNum, Row, &deviation, false, false);
        break;
      }
      case rcAvg: {
        const std::int64_t n = ReadCount(Row, field.FCountNum);
        ReadValue(Row, field.FResultNum, out);
        out.FIsNull = false;
        const std::int32_t size = std::max<std::int32_t>({out.FDataSize, field.FResultDataSize, 8});
        out.SetDataSize(size);
        if (n == 0) {
          // Over no value at all the average is 0.
          std::memset(out.FValue, 0, static_cast<std::size_t>(size));
          if (out.FDataType == dtBCD) {
            const std::int32_t zero = 0;
            std::memcpy(out.FValue, &zero, 4);
            if (!ConvertDataValue(dtInteger, 4, 0, dtBCD, static_cast<std::uint16_t>(size),
                                  out.FDataDecimals, out.FValue))
              break;
          }
          PutValue(Row, field.FResultNum, out);
          break;
        }
        switch (out.FDataType) {
          case dtInteger: case dtDate: case dtTime: {
            std::int32_t v = 0;
            std::memcpy(&v, out.FValue, 4);
            v = static_cast<std::int32_t>(v / n);
            std::memcpy(out.FValue, &v, 4);
            break;
          }
          case dtLargeInt: {
            std::int64_t v = 0;
            std::memcpy(&v, out.FValue, 8);
            v /= n;
            std::memcpy(out.FValue, &v, 8);
            break;
          }
          case dtFloat: case dtTimeStamp: {
            double v = 0;
            std::memcpy(&v, out.FValue, 8);
            v /= static_cast<double>(n);
            std::memcpy(out.FValue, &v, 8);
            break;
          }
          default: {
            TExpToken count, result;
            count.FDataType = dtLargeInt;
            count.SetDataSize(8);
            std::memcpy(count.FValue, &n, 8);
            result.FDataType = out.FDataType;
            result.FSubType = out.FSubType;
            result.FDataDecimals = out.FDataDecimals;
            result.SetDataSize(out.FDataSize);
            EvaluateBinaryOperator(eoDIV, out, count, FQuery.FLocaleID, result);
            out.CopyValue(result);
            break;
          }
        }
        PutValue(Row, field.FResultNum, out);
        break;
      }
      default:
        break;
    }
  }
}

void TResultGenerator::CalculateAggregateExpressions(std::uint8_t* Row) {
  for (auto& field : FQuery.FResultFields) {
    if (!field->FIsAggregateExpression || field->FExpressionTokens == nullptr) continue;
    TResultRow row{&FCursor, Row};
    EvaluateExpTokens(field->FExpressionTokens, nullptr, &row, &RowsReadResultField, FQuery.FLocaleID);
    PutValue(Row, field->FResultNum, *field->FExpressionTokens);
  }
}

void TResultGenerator::FreeResultBlobs() {
  if (FHasBlobs) FCursor.FreeAllBlobs(true, false);
}

void TResultGenerator::Append(std::uint8_t* Row, bool SetRecordHash) {
  FCursor.AppendRecord(Row, false, SetRecordHash, true, true, false);
  FreeResultBlobs();
}

// ---- the row loop --------------------------------------------------------------------------------------

bool TResultGenerator::Passes(TExpToken* Condition) {
  if (Condition == nullptr) return true;
  EvaluateExpTokens(Condition, nullptr, &FQuery, &TDataQuery::ReadSourceField, FQuery.FLocaleID);
  return RowsBooleanValue(Condition);
}

bool TResultGenerator::RowLimitReached(std::int64_t Stored) const {
  if (FQuery.FMaxNumOfRows >= 0 && Stored >= FQuery.FMaxNumOfRows) return true;
  return FQuery.FTopRows >= 0 && FQuery.FMergeQueries.empty() && !FQuery.FHavingResult &&
         !FQuery.FGroupedResult && !FQuery.FDistinctResult &&
         (!FQuery.FOrderedResult || FQuery.FOrderByExistingIndex) && Stored >= FQuery.FTopRows;
}

void TResultGenerator::Progress(bool Final) {
  if (FAborted) return;
  ProgressAt(Final, Final ? 0 : FQuery.MasterSourceTable()->FDataCursor->PhysicalRecordNumber());
}

void TResultGenerator::ProgressAt(bool Final, std::int32_t Record) {
  if (FAborted) return;
  std::int32_t percent = 100;
  if (!Final) {
    if (Record == FLastRecord) return;
    FLastRecord = Record;
    if (++FCounter < FQuietUntil) return;
    percent = FTotal > 0 ? static_cast<std::int32_t>(FCounter * 100 / FTotal) : 100;
    const std::int32_t due = FLastPercent + FQuery.FQueryStatement->ProgressPercent();
    if (percent < due || percent == 0) {
      // No report before the count whose percentage reaches the one due
      // (at least 1): the rows until then need not work it out.
      if (FTotal > 0) FQuietUntil = (std::int64_t{std::max(due, 1)} * FTotal + 99) / 100;
      return;
    }
  } else if (FLastPercent == 100) {
    return;
  }
  // What the callback sees of the result holds every group made so far.
  if (FHoldingGroups && FQuery.FQueryStatement->HasAbortProgress())
    WriteHeldGroups(!FGroupsFinishedLater);
  bool abort = false;
  FQuery.FQueryStatement->DoAbortProgress(static_cast<std::uint16_t>(std::min(percent, 100)), abort);
  FLastPercent = percent;
  if (abort) FAborted = true;
}

// The read locks of a statement's source tables, held from its first row
// to its last rather than taken and dropped around each record read (the
// joins read many records per row). Between rows, an announced writer of
// another session is let in (TDataCursor::LetWritersThrough).
class TStatementReadLocks {
 public:
  explicit TStatementReadLocks(TDataQuery& Query) {
    try {
      for (const auto& table : Query.FSourceTables) {
        TDataCursor* cursor = table->FDataCursor;
        if (cursor == nullptr || !cursor->IsOpen() || cursor->IsRemote()) continue;
        cursor->HoldReadLock();
        FCursors.push_back(cursor);
      }
    } catch (...) {
      Release();
      throw;
    }
  }
  ~TStatementReadLocks() { Release(); }
  TStatementReadLocks(const TStatementReadLocks&) = delete;
  TStatementReadLocks& operator=(const TStatementReadLocks&) = delete;
  void LetWritersThrough() {
    for (TDataCursor* cursor : FCursors) cursor->LetWritersThrough();
  }

 private:
  void Release() {
    for (auto it = FCursors.rbegin(); it != FCursors.rend(); ++it) {
      try {
        (*it)->ReleaseReadLock();
      } catch (...) {
        // The statement's own outcome stands; a lock left behind goes
        // with its table's handle.
      }
    }
    FCursors.clear();
  }

  std::vector<TDataCursor*> FCursors;
};

// A reading in the leading index turns its unindexed conditions into
// filters after max(kNarrowingReads, records / kNarrowingShare) records:
// about where the records read one at a time have cost what one pass over
// the table in runs costs.
constexpr std::int64_t kNarrowingReads = 64;
constexpr std::int64_t kNarrowingShare = 32;

// Whether a reading of Driver alone goes over the whole table one record
// at a time: no join, no row limit that may end it early, a local cursor
// in no range, and conditions to test.
bool ReadsWholeTableAlone(const TDataQuery& Query, const TSourceTable& Driver,
                          const std::vector<TExpToken*>& Conditions) {
  if (Conditions.empty() || Query.FSourceTables.size() != 1 || !Driver.FJoins.empty() ||
      Driver.FJoinedBy != nullptr || Driver.FJoinScanTokens != nullptr ||
      Query.FMaxNumOfRows >= 0 || Query.FTopRows >= 0 || Query.FReadInLeadingIndex)
    return false;
  TDataCursor* cursor = Driver.FDataCursor;
  return cursor != nullptr && !cursor->IsRemote() && !cursor->RangeInEffect();
}

// Whether Token tests values against an IN sub-select's: those values are
// the statement's, which a cursor's filter does not read.
bool TestsSubSelect(const TExpToken* Token) {
  if (Token == nullptr) return false;
  if (Token->FTokenOperator == eoSUBIN || Token->FTokenOperator == eoNOTSUBIN) return true;
  if (TestsSubSelect(Token->FLeftExpToken) || TestsSubSelect(Token->FRightExpToken)) return true;
  for (const TExpToken* argument : Token->FArgumentExpTokens)
    if (TestsSubSelect(argument)) return true;
  return false;
}

// The conditions of Conditions that read nothing beyond the row and test
// no sub-select, joined by AND, placed as one filter on Table's cursor:
// one pass over the records decides them all.
void PlaceOneFilter(TDataQuery& Query, const std::vector<TExpToken*>& Conditions,
                    TSourceTable& Table) {
  TExpToken* all = nullptr;
  std::vector<TExpToken*> shells;
  for (TExpToken* condition : Conditions) {
    if (ReachesBeyondTheRow(condition) || TestsSubSelect(condition)) continue;
    TExpToken* before = all;
    AndExpTokens(all, condition);
    if (before != nullptr) shells.push_back(all);
  }
  // The AND nodes are this tree's own; the conditions stay the query's.
  auto freeShells = [&] {
    for (TExpToken* shell : shells) {
      shell->FLeftExpToken = nullptr;
      shell->FRightExpToken = nullptr;
      delete shell;
    }
  };
  try {
    if (all != nullptr) PlaceRowConditionAsFilter(Query, all, Table);
  } catch (...) {
    freeShells();
    throw;
  }
  freeShells();
}

template <class TStore>
void TResultGenerator::RowLoop(TStore&& Store) {
  TDataQuery& q = FQuery;
  TSourceTable* driver = q.MasterSourceTable();
  FTotal = driver->FDataCursor->RecordCount();
  FQuietUntil = 0;
  std::vector<TExpToken*> scan;
  if (q.FSelectState && q.FSelectState->RowConditionsSet)
    scan = q.FSelectState->RowConditions;
  else if (q.FWhereExpressionTokens != nullptr)
    scan.push_back(q.FWhereExpressionTokens);
  bool more = true;
  // Conditions without columns are decided once, before any reading.
  for (auto it = scan.begin(); it != scan.end();) {
    if (ExpTokensReferenceFields(*it)) {
      ++it;
      continue;
    }
    if (!Passes(*it)) more = false;
    it = scan.erase(it);
  }
  // Each condition laid out once as a program for every row of the loop.
  std::vector<TExpProgram> programs;
  programs.reserve(scan.size());
  for (TExpToken* condition : scan) programs.emplace_back(condition);
  auto passesAll = [&] {
    for (const TExpProgram& program : programs) {
      program.Evaluate(nullptr, &FQuery, &TDataQuery::ReadSourceField, FQuery.FLocaleID);
      if (!RowsBooleanValue(program.Root())) return false;
    }
    return true;
  };
  if (more && FReadsInAnyOrder) {
    // The records in physical order, read in runs rather than one cache
    // miss at a time; the IN sub-selects' values are read before.
    for (const auto& sub : q.FSubQueries) sub->ReadSubSelectValues();
    std::vector<std::uint8_t>& row = driver->FCurRecordBuffer;
    driver->FEndOfTable = false;
    ScanShownRecords(*driver->FDataCursor, [&](std::uint8_t* Record, std::int32_t Number) {
      std::memcpy(row.data(), Record, row.size());
      ++driver->FRecordsRead;
      ProgressAt(false, Number);
      if (FAborted) return false;
      return !(passesAll() && Passes(q.FTempScanExpressionTokens) && !Store());
    });
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    driver->FEndOfTable = true;
    return;
  }
  // Read in the leading index of its order, each record the conditions
  // turn away costs a read of its own. Once the reading has passed a share
  // of the table, the conditions that read nothing beyond the row become
  // filters on the driver, whose bitmap one pass over the records builds
  // (a run of records at a time), and the reading goes on past the last
  // key visited through the records they let through only.
  TDataCursor& cursor = *driver->FDataCursor;
  const bool mayNarrow = q.FReadInLeadingIndex && q.FSourceTables.size() == 1 &&
                         driver->FJoins.empty() && driver->FJoinedBy == nullptr &&
                         !cursor.IsRemote() && !scan.empty();
  const std::int64_t narrowAt = std::max<std::int64_t>(kNarrowingReads, FTotal / kNarrowingShare);
  std::int64_t visited = 0;
  bool skipping = false;
  std::array<std::uint8_t, kMaxKeyBufferSize> lastKey;
  std::array<std::uint8_t, kMaxKeyBufferSize> key;
  // A join reads many records of its joined tables for each row: their
  // read locks are held for the whole reading. A single table's lock is
  // held from its second record on (a SELECT's read scope keeps it from
  // its first reading anyway), so that a reading of many records lets an
  // announced writer through between its rows; a look-up of one record
  // takes no hold.
  std::optional<TStatementReadLocks> readLocks;
  if (q.FSourceTables.size() > 1) readLocks.emplace(q);
  // A table read alone in its own index, to its end: the conditions that
  // read nothing beyond the row become one filter before the first read,
  // so that one pass over the records in runs finds the records a narrow
  // WHERE lets through, and only those are read one at a time, in the
  // index's order as before. The row test below still decides each row.
  if (more && !mayNarrow && ReadsWholeTableAlone(q, *driver, scan)) PlaceOneFilter(q, scan, *driver);
  std::int64_t recordsRead = 0;
  if (more) more = driver->FirstRecordRead(jtNone);
  while (more && !FAborted) {
    if (readLocks)
      readLocks->LetWritersThrough();
    else if (++recordsRead == 2)
      readLocks.emplace(q);
    if (skipping) {
      cursor.GetKeyValues(driver->FCurRecordBuffer.data(), key.data());
      if (cursor.CompareKeys(key.data(), lastKey.data(), cursor.KeySize()) <= 0) {
        more = driver->NextRecordRead();
        continue;
      }
      skipping = false;
    }
    Progress(false);
    if (FAborted) break;
    if (passesAll() && Passes(q.FTempScanExpressionTokens) && !Store()) break;
    if (mayNarrow && ++visited == narrowAt) {
      cursor.GetKeyValues(driver->FCurRecordBuffer.data(), lastKey.data());
      bool placed = false;
      for (TExpToken* condition : scan)
        if (!ReachesBeyondTheRow(condition) &&
            PlaceRowConditionAsFilter(q, condition, *driver))
          placed = true;
      if (placed) {
        skipping = true;
        more = driver->FirstRecordRead(jtNone);
        continue;
      }
    }
    more = driver->NextRecordRead();
  }
}

void TResultGenerator::SetIndex(const char* Name) {
  const std::int32_t position = FCursor.FindIndexPos(Name, false);
  FCursor.SetIndexPos(position < 0 ? 0 : static_cast<std::uint8_t>(position));
}

void TResultGenerator::ToBegin() {
  FCursor.UpdateRangeSequenceNumbers();
  FCursor.SetToBegin();
}

void TResultGenerator::ToEnd() {
  FCursor.UpdateRangeSequenceNumbers();
  FCursor.SetToEnd();
}

template <class TVisit>
void TResultGenerator::Walk(TVisit&& Visit) {
  std::uint8_t* row = FOther.data();
  std::array<std::uint8_t, kMaxKeyBufferSize> key;
  ToBegin();
  bool more = FCursor.GetNextRecord(row) == 0;
  while (more) {
    if (!Visit(row)) {
      more = FCursor.GetNextRecord(row) == 0;
      continue;
    }
    // The cursor is not told of its own deletions: it seeks the deleted
    // row's key, which the next row follows.
    FCursor.GetKeyValues(row, key.data());
    FCursor.GetCurrentRecord(row, false);
    FCursor.DeleteRecord(row, false);
    FCursor.UpdateRangeSequenceNumbers();
    if (FCursor.TotalRecordCount() == 0) break;
    FCursor.SetToKey(key.data(), true, false);
    FCursor.RefreshCurrentRecord(0);
    more = !FCursor.IsEOF() && FCursor.GetCurrentRecord(row, false) == 0;
  }
}

// ---- generators -------------------------------------------------------------------------------------

void TResultGenerator::InsertTopRow(std::uint8_t* Row) {
  const std::int32_t top = FQuery.FTopRows;
  if (FCursor.TotalRecordCount() < top) {
    Append(Row, true);
    FTopLastKnown = false;
    return;
  }
  const TIndexDefinition& primary = FCursor.GetIndexDefinition(0);
  const std::int32_t orderFields = primary.KeyFieldCount - 1;
  if (top <= 0 || orderFields <= 0) {
    FreeResultBlobs();
    return;
  }
  const std::int32_t length = FCursor.KeyLengthOfFields(orderFields);
  if (!FTopLastKnown) {
    ToEnd();
    if (FCursor.GetPriorRecord(FOther.data()) != 0) {
      FreeResultBlobs();
      return;
    }
    FCursor.GetKeyValues(FOther.data(), FTopLastKey.data());
    FTopLastKnown = true;
  }
  // A row not below the last kept row on the order would come after it
  // (rows equal on the order keep the one read first): it is not kept.
  // A row below it takes a place among the first rows, and the last one
  // gives way.
  std::array<std::uint8_t, kMaxKeyBufferSize> key;
  FCursor.GetKeyValues(Row, key.data());
  if (FCursor.CompareKeys(key.data(), FTopLastKey.data(), length) >= 0) {
    FreeResultBlobs();
    return;
  }
  Append(Row, true);
  ToEnd();
  if (FCursor.GetPriorRecord(FOther.data()) == 0) FCursor.DeleteRecord(FOther.data(), false);
  FTopLastKnown = false;
}

void TResultGenerator::TrimToTop() {
  if (FQuery.FTopRows < 0 || !FQuery.FMergeQueries.empty()) return;
  FCursor.SetIndexPos(0);
  while (FCursor.TotalRecordCount() > FQuery.FTopRows) {
    ToEnd();
    if (FCursor.GetPriorRecord(FOther.data()) != 0) break;
    FCursor.DeleteRecord(FOther.data(), false);
  }
}

bool TResultGenerator::GenerateResult() {
  TDataQuery& q = FQuery;
  TSourceTable* driver = q.MasterSourceTable();
  // With one source table and an automatic primary index on the result,
  // the result rows keep the source rows' record IDs.
  const bool keepIds = q.FSourceTables.size() == 1 && FCursor.GetIndexDefinition(0).KeyFieldCount == 1;
  // Read in an index led by the first ORDER BY column, the rows come in
  // that column's order: every row is kept until the rows kept reach TOP
  // and a row's leading key differs from the last kept one's; no later row
  // can be among the first TOP rows then. Rows with equal leading keys are
  // ordered by the rest of the ORDER BY in the result's own index, and the
  // rows past TOP are trimmed at the end.
  const bool leading = q.FReadInLeadingIndex;
  const bool useTop =
      q.FTopRows >= 0 && q.FMergeQueries.empty() && !q.FOrderByExistingIndex && !leading;
  if (useTop) FCursor.SetIndexPos(0);
  // A UNION follows: the digests of the rows as they are stored, when the
  // result starts empty and nothing but these appends fills it.
  FStoredDigests.clear();
  FKeepStoredDigests = !useTop && !leading && !q.FMergeQueries.empty() &&
                       q.FMergeQueries.front()->FMergeType == mtUnion && !FCursor.IsRemote() &&
                       FCursor.TotalRecordCount() == 0;
  FCursor.SetSuppressRecordIDs(keepIds);
  TDataCursor& source = *driver->FDataCursor;
  const std::int32_t leadingLength = leading ? source.KeyLengthOfFields(1) : 0;
  // The leading keys of the last row kept and of the current row (only a
  // reading in the leading index needs them).
  std::vector<std::uint8_t> lastKept, current;
  if (leading) {
    lastKept.assign(kMaxKeyBufferSize, 0);
    current.assign(kMaxKeyBufferSize, 0);
  }
  std::int64_t stored = 0;
  RowLoop([&] {
    if (RowLimitReached(stored)) return false;
    if (leading) {
      source.GetKeyValues(driver->FCurRecordBuffer.data(), current.data());
      if (stored >= q.FTopRows &&
          (stored == 0 || source.CompareKeys(current.data(), lastKept.data(), leadingLength) != 0))
        return false;
      lastKept.swap(current);
    }
    BuildRow(FRow.data(), true);
    if (keepIds)
      TDataCursor::PutRecordID(TDataCursor::GetRecordID(driver->FCurRecordBuffer.data()), FRow.data());
    if (useTop) {
      InsertTopRow(FRow.data());
    } else {
      Append(FRow.data(), true);
      if (FKeepStoredDigests) {
        // The cursor's current record is the row as stored, digest and all.
        const std::uint8_t* kept = FCursor.CurrentRecordBuffer();
        const std::int32_t number = TDataCursor::GetRecordNo(FRow.data());
        if (number != 0 && TDataCursor::GetRecordNo(kept) == number)
          FStoredDigests.push_back(TDataCursor::GetRecordHash(kept));
        else
          FKeepStoredDigests = false;
      }
    }
    ++stored;
    return true;
  });
  FCursor.SetSuppressRecordIDs(false);
  if (leading && !FAborted) TrimToTop();
  if (!FAborted) Progress(true);
  return !FAborted;
}

TCachedGroup* TResultGenerator::CachedGroupByKey(const std::string& Key) {
  const auto found = FGroupsByKey.find(Key);
  if (found == FGroupsByKey.end()) return nullptr;
  TCachedGroup& group = FGroupCache[found->second];
  return group.Number != 0 ? &group : nullptr;
}

void TResultGenerator::FoldIntoFoundGroup(const std::string& Key) {
  if (FHasBlobs) {
    FCursor.GetCurrentRecord(FOther.data(), true);
    MergeGroupRow(FOther.data());
    FCursor.ModifyRecord(FOther.data(), true, false, true);
    FreeResultBlobs();
    return;
  }
  const std::int32_t number = TDataCursor::GetRecordNo(FCursor.CurrentRecordBuffer());
  TCachedGroup* group = nullptr;
  for (TCachedGroup& cached : FGroupCache)
    if (cached.Number == number) {
      group = &cached;
      break;
    }
  if (group == nullptr) {
    FLoaded.assign(FRecordSize, 0);
    FCursor.GetCurrentRecord(FLoaded.data(), false);
    if (FGroupCache.size() < kCachedGroups) {
      FGroupCache.emplace_back();
      group = &FGroupCache.back();
    } else {
      group = &*std::min_element(
          FGroupCache.begin(), FGroupCache.end(),
          [](const TCachedGroup& A, const TCachedGroup& B) { return A.Used < B.Used; });
      FlushGroup(*group);
    }
    group->Row.swap(FLoaded);
    group->Number = number;
    if (!Key.empty() && FGroupsByKey.count(Key) == 0) {
      group->Key = Key;
      FGroupsByKey[Key] = static_cast<std::size_t>(group - FGroupCache.data());
    }
  }
  group->Used = ++FGroupClock;
  group->Changed = true;
  MergeGroupRow(group->Row.data());
}

void TResultGenerator::CacheAppendedGroup(const std::string& Key) {
  if (Key.empty() || FHasBlobs || FCursor.IsRemote() || FCursor.HasExpressionFields() ||
      FGroupCache.size() >= kCachedGroups || FGroupsByKey.count(Key) != 0)
    return;
  // The append gives the row its record number; the cursor's current
  // record is then the row as stored.
  const std::int32_t number = TDataCursor::GetRecordNo(FRow.data());
  const std::uint8_t* stored = FCursor.CurrentRecordBuffer();
  if (number == 0 || TDataCursor::GetRecordNo(stored) != number) return;
  TCachedGroup& group = FGroupCache.emplace_back();
  group.Row.assign(stored, stored + FRecordSize);
  group.Number = number;
  group.Used = ++FGroupClock;
  group.Changed = false;
  group.Key = Key;
  FGroupsByKey[Key] = FGroupCache.size() - 1;
}

bool TResultGenerator::GroupKeysCompareAsBytes() {
  const TIndexDefinition& index = FCursor.GetIndexDefinition(FCursor.IndexPos());
  for (std::uint8_t i = 0; i < index.KeyFieldCount; ++i) {
    if (index.KeyDescendingFields[i] != 0) return false;
    const TFieldDefinition* field = FCursor.GetFieldDefinition(index.KeyFields[i]);
    if (field == nullptr || (field->DataType == dtString && FCursor.LocaleIDValue() != 0))
      return false;
  }
  return true;
}

void TResultGenerator::HoldNewGroup(const std::string& Key) {
  StartAggregates(FRow.data());
  TCachedGroup& group = FGroupCache.emplace_back();
  group.Row.assign(FRow.begin(), FRow.begin() + static_cast<std::ptrdiff_t>(FRecordSize));
  group.Number = kHeldGroup;
  group.Used = ++FGroupClock;
  group.Changed = true;
  group.Key = Key;
  FGroupsByKey[Key] = FGroupCache.size() - 1;
}

void TResultGenerator::WriteHeldGroups(bool SetRecordHash) {
  // Held groups are never given way to, so the cache holds them in the
  // order they were made.
  for (TCachedGroup& group : FGroupCache) {
    if (group.Number != kHeldGroup) continue;
    Append(group.Row.data(), SetRecordHash);
    ++FGroupsAppended;
    // The append gives the row its record number; the cursor's current
    // record is then the row as stored, which the group folds into from
    // here on (as CacheAppendedGroup keeps it).
    const std::int32_t number = TDataCursor::GetRecordNo(group.Row.data());
    const std::uint8_t* stored = FCursor.CurrentRecordBuffer();
    group.Changed = false;
    if (number == 0 || TDataCursor::GetRecordNo(stored) != number) {
      // Not known as stored: found through the table from here on, and
      // so are new groups.
      FHoldingGroups = false;
      FGroupsByKey.erase(group.Key);
      group.Key.clear();
      group.Number = 0;
      continue;
    }
    group.Number = number;
    group.Row.assign(stored, stored + FRecordSize);
  }
}

void TResultGenerator::FlushGroup(TCachedGroup& Group) {
  if (Group.Number == 0) return;
  if (Group.Number == kHeldGroup)
    FQuery.ExecuteError("Internal error: a group row of the result was not written");
  if (!Group.Key.empty()) {
    FGroupsByKey.erase(Group.Key);
    Group.Key.clear();
  }
  if (!Group.Changed) {
    Group.Number = 0;
    return;
  }
  Group.Changed = false;
  // The row is found again by its group columns, which folding leaves.
  if (!FCursor.ExactFind(Group.Row.data(), nullptr))
    FQuery.ExecuteError("Internal error: a group row of the result was lost");
  FCursor.GetCurrentRecord(FOther.data(), true);
  FCursor.ModifyRecord(Group.Row.data(), true, false, true);
  Group.Number = 0;
}

void TResultGenerator::FlushGroups() {
  for (TCachedGroup& group : FGroupCache) FlushGroup(group);
}

bool TResultGenerator::GenerateGroupedResult() {
  TDataQuery& q = FQuery;
  // Whether every group row is finished (and so written, its digest made
  // again) once all rows are folded in.
  const bool finish = std::any_of(FAggregateColumns.begin(), FAggregateColumns.end(),
                                  [](const TResultField* Field) {
                                    return Field->FCalculationType == rcAvg ||
                                           Field->FCalculationType == rcStdDev ||
                                           Field->FCalculationType == rcCount;
                                  }) ||
                      std::any_of(q.FResultFields.begin(), q.FResultFields.end(),
                                  [](auto& Field) { return Field->FIsAggregateExpression; });
  SetIndex(kGroupByIndexName);
  // The row limit counts candidate rows.
  std::int64_t candidates = 0;
  FGroupKeyLength =
      FHasBlobs ? 0 : FCursor.KeyLengthOfFields(FCursor.GetIndexDefinition(FCursor.IndexPos()).KeyFieldCount);
  std::array<std::uint8_t, kMaxKeyBufferSize> keyBytes;
  std::string key;
  FGroupsFinishedLater = finish;
  FGroupsAppended = 0;
  FHoldingGroups = FGroupKeyLength > 0 && !FCursor.IsRemote() && !FCursor.HasExpressionFields() &&
                   FCursor.TotalRecordCount() == 0 && GroupKeysCompareAsBytes();
  RowLoop([&] {
    if (RowLimitReached(candidates)) return false;
    ++candidates;
    BuildRow(FRow.data(), false);
    EvaluateInputs();
    key.clear();
    if (FGroupKeyLength > 0) {
      FCursor.GetKeyValues(FRow.data(), keyBytes.data());
      key.assign(reinterpret_cast<const char*>(keyBytes.data()),
                 static_cast<std::size_t>(FGroupKeyLength));
      if (TCachedGroup* group = CachedGroupByKey(key)) {
        group->Used = ++FGroupClock;
        group->Changed = true;
        MergeGroupRow(group->Row.data());
        return true;
      }
      if (FHoldingGroups) {
        if (FGroupCache.size() < kCachedGroups) {
          HoldNewGroup(key);
          return true;
        }
        // No room for another: the held groups go into the table, and
        // groups are found there from now on.
        WriteHeldGroups(!finish);
        FHoldingGroups = false;
      }
    }
    if (FCursor.ExactFind(FRow.data(), nullptr)) {
      FoldIntoFoundGroup(key);
    } else {
      FillBlobColumns(FRow.data());
      StartAggregates(FRow.data());
      // A row the finishing pass writes again gets its digest there.
      Append(FRow.data(), !finish);
      ++FGroupsAppended;
      CacheAppendedGroup(key);
    }
    return true;
  });
  // Every group row still held in memory: each is finished there and
  // written once, instead of written back and then again by the
  // finishing pass.
  bool finishedInMemory = false;
  if (finish && !FAborted && !q.FHasRunSums) {
    const auto cached = std::count_if(FGroupCache.begin(), FGroupCache.end(),
                                      [](const TCachedGroup& Group) { return Group.Number != 0; });
    const auto held = std::count_if(FGroupCache.begin(), FGroupCache.end(),
                                    [](const TCachedGroup& Group) { return Group.Number == kHeldGroup; });
    if (cached == FGroupsAppended + held && FGroupsAppended == FCursor.TotalRecordCount()) {
      for (TCachedGroup& group : FGroupCache) {
        if (group.Number == 0) continue;
        FinishAggregates(group.Row.data());
        CalculateAggregateExpressions(group.Row.data());
        group.Changed = true;
      }
      finishedInMemory = true;
    }
  }
  // Held groups are written finished when they were finished here; a row
  // written unfinished gets its digest when it is finished (or, after an
  // abort, below).
  if (FHoldingGroups) WriteHeldGroups(finishedInMemory || !finish);
  FHoldingGroups = false;
  FlushGroups();
  if (FAborted) {
    // The groups stay unfinished; each row still gets the digest of its
    // data as it stands.
    if (finish)
      Walk([&](std::uint8_t* Row) {
        FCursor.GetCurrentRecord(Row, true);
        FCursor.ModifyRecord(Row, true, false, true);
        FreeResultBlobs();
        return false;
      });
    return false;
  }
  // Running sums, in result order.
  if (q.FHasRunSums) {
    FCursor.SetIndexPos(0);
    std::vector<std::unique_ptr<TExpToken>> running;
    std::vector<bool> started;
    for (std::size_t i = 0; i < FAggregateColumns.size(); ++i) {
      running.push_back(std::make_unique<TExpToken>());
      started.push_back(false);
    }
    TExpToken current;
    Walk([&](std::uint8_t* Row) {
      FCursor.GetCurrentRecord(Row, true);
      for (std::size_t i = 0; i < FAggregateColumns.size(); ++i) {
        const TResultField& field = *FAggregateColumns[i];
        if (field.FCalculationType != rcRunSum) continue;
        ReadValue(Row, field.FResultNum, current);
        if (!current.FIsNull) {
          if (!started[i]) running[i]->CopyValue(current);
          else AccumulateValue(q, rcRunSum, *running[i], current, FCompared);
          started[i] = true;
        }
        if (started[i]) PutValue(Row, field.FResultNum, *running[i]);
      }
      FCursor.ModifyRecord(Row, true, false, true);
      return false;
    });
  }
  // The aggregates finished and the expressions over them computed.
  if (finish && !finishedInMemory) {
    SetIndex(kGroupByIndexName);
    Walk([&](std::uint8_t* Row) {
      FCursor.GetCurrentRecord(Row, true);
      FinishAggregates(Row);
      CalculateAggregateExpressions(Row);
      FCursor.ModifyRecord(Row, true, false, true);
      FreeResultBlobs();
      return false;
    });
  }
  if (q.FHavingExpressionTokens != nullptr) {
    SetIndex(kGroupByIndexName);
    Walk([&](std::uint8_t* Row) {
      TResultRow resultRow{&FCursor, Row};
      EvaluateExpTokens(q.FHavingExpressionTokens, nullptr, &resultRow, &RowsReadResultField,
                        q.FLocaleID);
      return !RowsBooleanValue(q.FHavingExpressionTokens);
    });
  }
  if (q.FDistinctResult) {
    // DISTINCT over groups some of whose columns are hidden: of the
    // groups with equal rows the first made stays.
    SetIndex(kDistinctIndexName);
    bool first = true;
    TMD5Digest last{};
    Walk([&](std::uint8_t* Row) {
      const TMD5Digest digest = TDataCursor::GetRecordHash(Row);
      if (!first && digest == last) return true;
      first = false;
      last = digest;
      return false;
    });
  }
  TrimToTop();
  Progress(true);
  return true;
}

bool TResultGenerator::SimpleFunction(std::uint8_t* Row) {
  TDataQuery& q = FQuery;
  bool any = true;
  if (q.FSelectState && q.FSelectState->RowConditionsSet) {
    for (TExpToken* condition : q.FSelectState->RowConditions) {
      if (ExpTokensReferenceFields(condition)) return false;
      if (!Passes(condition)) any = false;
    }
  } else if (q.FWhereExpressionTokens != nullptr) {
    return false;
  }
  if (q.FTempScanExpressionTokens != nullptr) return false;
  TResultField& field = *q.FResultFields.front();
  TSourceTable& driver = *q.MasterSourceTable();
  TDataCursor& cursor = *driver.FDataCursor;
  if (field.FCountAll) {
    PutCount(Row, field.FResultNum, any ? cursor.RecordCount() : 0);
    return true;
  }
  if (!any) return true;
  // The first row of the index (its last for MAX, the other way round when
  // the index's first field is descending) whose value is not NULL.
  const std::uint8_t saved = cursor.IndexPos();
  const TIndexDefinition& index = cursor.GetIndexDefinition(q.FSimpleFunctionIndexPos);
  const bool fromEnd = (field.FCalculationType == rcMax) != (index.KeyDescendingFields[0] != 0);
  try {
    cursor.SetIndexPos(q.FSimpleFunctionIndexPos);
    if (fromEnd) cursor.SetToEnd();
    else cursor.SetToBegin();
    std::uint8_t* buffer = driver.FCurRecordBuffer.data();
    for (;;) {
      const std::uint16_t read = fromEnd ? cursor.GetPriorRecord(buffer) : cursor.GetNextRecord(buffer);
      if (read != 0) break;
      if (TDataCursor::GetRecordStatus(buffer) != kRecordInUse) continue;
      bool blank = false;
      cursor.GetPhysicalField(field.FFieldNum, buffer, nullptr, blank);
      if (blank) continue;
      EvaluateInputs();
      BuildRow(Row, true);
      StartAggregates(Row);
      break;
    }
  } catch (...) {
    cursor.SetIndexPos(saved);
    throw;
  }
  cursor.SetIndexPos(saved);
  return true;
}

bool TResultGenerator::GenerateSingleRowResult() {
  TDataQuery& q = FQuery;
  FCursor.SetIndexPos(0);
  // The accumulated row: the first candidate row, each further one folded
  // into it. With no candidate row every COUNT is 0.
  std::uint8_t* accumulated = FRow.data();
  std::memset(accumulated, 0, FRecordSize);
  FCursor.InitRecord(accumulated);
  if (!(q.FSimpleFunctionResult && SimpleFunction(accumulated))) {
    bool any = false;
    std::int64_t candidates = 0;
    RowLoop([&] {
      if (RowLimitReached(candidates)) return false;
      ++candidates;
      EvaluateInputs();
      if (!any) {
        BuildRow(accumulated, true);
        StartAggregates(accumulated);
        any = true;
      } else {
        MergeGroupRow(accumulated);
      }
      return true;
    });
    if (FAborted) {
      FreeResultBlobs();
      return false;
    }
  }
  FinishAggregates(accumulated);
  CalculateAggregateExpressions(accumulated);
  Append(accumulated, true);
  Progress(true);
  return true;
}

bool TResultGenerator::GenerateDistinctResult() {
  SetIndex(kDistinctIndexName);
  std::int64_t candidates = 0;
  RowLoop([&] {
    if (RowLimitReached(candidates)) return false;
    ++candidates;
    BuildRow(FRow.data(), true);
    TDataCursor::PutRecordHash(FCursor.CalcRecordHash(FRow.data()), FRow.data());
    if (FCursor.ExactFind(FRow.data(), nullptr)) FreeResultBlobs();
    else Append(FRow.data(), false);
    return true;
  });
  if (FAborted) return false;
  TrimToTop();
  Progress(true);
  return true;
}

void TResultGenerator::GenerateIdentityResult() {
  NewRow(FRow);
  PutCount(FRow.data(), 1, FQuery.DataSession()->SessionLastAutoInc());
  Append(FRow.data(), true);
}

// ---- set operations -----------------------------------------------------------------------------------

void TResultGenerator::SetMark(std::uint8_t* Row, bool Value) {
  const std::uint16_t mark = 1;
  FCursor.PutField(FMarkNum, Row, Value ? &mark : nullptr, false, false);
}

bool TResultGenerator::Marked(std::uint8_t* Row) {
  bool blank = false;
  FCursor.GetField(FMarkNum, Row, nullptr, blank);
  return !blank;
}

std::vector<TResultGenerator::TMergeColumn> TResultGenerator::MergeColumns(TDataQuery& Merge) {
  TDataCursor& source = *Merge.FResultTable;
  std::vector<const TResultField*> theirs, ours;
  for (auto& field : Merge.FResultFields)
    if (!field->FIsHidden) theirs.push_back(field.get());
  for (auto& field : FQuery.FResultFields)
    if (!field->FIsHidden) ours.push_back(field.get());
  std::vector<TMergeColumn> columns;
  for (std::size_t c = 0; c < ours.size() && c < theirs.size(); ++c) {
    const std::uint16_t from = theirs[c]->FResultNum;
    const std::uint16_t to = ours[c]->FResultNum;
    const TFieldDefinition* fromDefinition = source.GetFieldDefinition(from);
    const TFieldDefinition* toDefinition = FCursor.GetFieldDefinition(to);
    if (fromDefinition == nullptr || toDefinition == nullptr) continue;
    columns.push_back({from, to, fromDefinition, toDefinition,
                       StoresBytesAsRead(source, *fromDefinition, *toDefinition)});
  }
  return columns;
}

bool TResultGenerator::StoresBytesAsRead(const TDataCursor& Source, const TFieldDefinition& From,
                                         const TFieldDefinition& To) const {
  const auto fits = [](const TFieldDefinition& Field, std::int32_t RecordSize) {
    return Field.FieldNum != kRecordIDFieldNum && Field.FieldNum != kRecordHashFieldNum &&
           Field.Offset >= kRecordHeaderSize &&
           static_cast<std::int64_t>(Field.Offset) + 1 + Field.DataSize <= RecordSize;
  };
  return CopiesStoredBytes(FCursor, From, To) && fits(From, Source.RecordSize()) &&
         fits(To, static_cast<std::int32_t>(FRecordSize));
}

void TResultGenerator::CopyMergeRow(TDataQuery& Merge, const std::vector<TMergeColumn>& Columns,
                                    std::uint8_t* Source, std::uint8_t* Row) {
  TDataCursor& source = *Merge.FResultTable;
  std::memset(Row, 0, FRecordSize);
  FCursor.InitRecord(Row);
  std::vector<std::uint8_t>& value = FValueBuffer;
  for (const TMergeColumn& column : Columns) {
    if (column.CopiesBytes) {
      // What reading the value and storing it writes: the flag and the
      // bytes; a blank value leaves the column blank.
      const std::uint8_t* stored = Source + column.FromDefinition->Offset;
      if (stored[0] == 0) continue;
      std::uint8_t* flag = Row + column.ToDefinition->Offset;
      *flag = 1;
      std::memcpy(flag + 1, stored + 1, column.ToDefinition->DataSize);
      continue;
    }
    const std::uint16_t from = column.From;
    const std::uint16_t to = column.To;
    const TFieldDefinition* fromDefinition = column.FromDefinition;
    const TFieldDefinition* toDefinition = column.ToDefinition;
    bool blank = false;
    source.GetField(from, Source, nullptr, blank);
    if (blank) continue;
    if (fromDefinition->DataType == dtBlob && toDefinition->DataType == dtBlob) {
      // The BLOB's bytes, a piece at a time.
      std::int32_t size = 0, written = 0;
      source.OpenBlob(from, Source, 1, false, false, size, false);
      try {
        std::int32_t ignored = 0;
        FCursor.OpenBlob(to, Row, 2, false, false, ignored, false);
        value.assign(static_cast<std::size_t>(std::min(size, kBlobCopyChunk)) + 1, 0);
        while (written < size) {
          const std::int32_t piece = std::min(size - written, kBlobCopyChunk);
          std::int32_t actual = 0;
          source.GetBlob(from, Source, written, value.data(), piece, actual, false);
          if (actual <= 0) break;
          FCursor.PutBlob(to, Row, written, value.data(), actual, false);
          written += actual;
        }
      } catch (...) {
        source.FreeBlob(from, Source, false, false);
        throw;
      }
      source.FreeBlob(from, Source, false, false);
      continue;
    }
    value.assign(std::max<std::size_t>({fromDefinition->DataSize, toDefinition->DataSize, 64}) + 1, 0);
    source.GetField(from, Source, value.data(), blank);
    if (fromDefinition->DataType != toDefinition->DataType &&
        !ConvertDataValue(fromDefinition->DataType, fromDefinition->DataSize,
                          fromDefinition->DataDecimals, toDefinition->DataType,
                          toDefinition->DataSize, toDefinition->DataDecimals, value.data()))
      FQuery.ExecuteError(
          "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT operation");
    FCursor.PutField(to, Row, value.data(), false, false);
  }
  TDataCursor::PutRecordHash(FCursor.CalcRecordHash(Row), Row);
}

// The rows a UNION matches in memory at most, those stored and those of
// the other query together: their digests are all the memory it takes.
constexpr std::int64_t kMemoryUnionRows = 4096;

struct TDigestHash {
  std::size_t operator()(const TMD5Digest& Digest) const {
    return (static_cast<std::size_t>(Digest.A) << 32 | Digest.B) ^ Digest.C ^
           (static_cast<std::size_t>(Digest.D) << 16);
  }
};

bool TResultGenerator::MergeUnionInMemory(TDataQuery& Merge, bool StoredDigests) {
  TDataCursor& source = *Merge.FResultTable;
  if (static_cast<std::int64_t>(FCursor.TotalRecordCount()) + source.TotalRecordCount() >
      kMemoryUnionRows)
    return false;
  std::unordered_set<TMD5Digest, TDigestHash> digests;
  if (StoredDigests && static_cast<std::int64_t>(FCursor.TotalRecordCount()) ==
                          static_cast<std::int64_t>(FStoredDigests.size())) {
    for (const TMD5Digest& digest : FStoredDigests)
      if (!digests.insert(digest).second) return false;
  } else {
    std::uint8_t* other = FOther.data();
    // The rows stored so far, in the primary index: its keys know every
    // append, as a physical reading's record bitmap need not.
    FCursor.SetIndexPos(0);
    ToBegin();
    while (FCursor.GetNextRecord(other) == 0) {
      if (TDataCursor::GetRecordStatus(other) != kRecordInUse) continue;
      if (!digests.insert(TDataCursor::GetRecordHash(other)).second) return false;
    }
  }
  std::vector<std::uint8_t> sourceRow(source.RecordSize(), 0);
  source.InternalSetIndexPos(kNoIndexPos);
  source.UpdateRangeSequenceNumbers();
  source.SetToBegin();
  std::uint8_t* row = FRow.data();
  const std::vector<TMergeColumn> columns = MergeColumns(Merge);
  while (source.GetNextRecord(sourceRow.data()) == 0) {
    if (TDataCursor::GetRecordStatus(sourceRow.data()) != kRecordInUse) continue;
    CopyMergeRow(Merge, columns, sourceRow.data(), row);
    if (digests.insert(TDataCursor::GetRecordHash(row)).second) Append(row, false);
    else FreeResultBlobs();
  }
  return true;
}

void TResultGenerator::MergeQuery(TDataQuery& Merge, bool NextIsIntersect) {
  const TMergeType type = Merge.FMergeType;
  // The digests GenerateResult kept are those of the rows before the first
  // merge only.
  const bool storedDigests = std::exchange(FKeepStoredDigests, false);
  if (type == mtUnion && MergeUnionInMemory(Merge, storedDigests)) return;
  const bool intersect = type == mtIntersect || type == mtIntersectAll;
  const bool indexed = type != mtUnionAll;
  if (indexed) {
    // The digests of the rows stored so far; the unique forms keep one row
    // of each.
    TIndexDefinition merge{};
    SetShortString(merge.IndexName, kMaxIndexNameLength, kMergeIndexName);
    merge.KeyUnique = type == mtUnion || type == mtIntersect || type == mtExcept ? 1 : 0;
    merge.KeyCompressionType = icDuplicateByte;
    merge.NoKeyStatistics = 1;
    merge.KeyFields[0] = kKeyFieldRecordHash;
    merge.KeyFieldCount = 1;
    FCursor.AddSecondaryIndex(merge, true, false, false);
    SetIndex(kMergeIndexName);
  }
  TDataCursor& source = *Merge.FResultTable;
  std::vector<std::uint8_t> sourceRow(source.RecordSize(), 0);
  source.InternalSetIndexPos(kNoIndexPos);
  source.UpdateRangeSequenceNumbers();
  source.SetToBegin();
  std::uint8_t* row = FRow.data();
  std::uint8_t* other = FOther.data();
  const std::vector<TMergeColumn> columns = MergeColumns(Merge);
  while (source.GetNextRecord(sourceRow.data()) == 0) {
    if (TDataCursor::GetRecordStatus(sourceRow.data()) != kRecordInUse) continue;
    CopyMergeRow(Merge, columns, sourceRow.data(), row);
    if (type == mtUnionAll) {
      Append(row, false);
      continue;
    }
    const bool found = FCursor.ExactFind(row, nullptr);
    switch (type) {
      case mtUnion:
        if (!found) {
          Append(row, false);
          continue;
        }
        break;
      case mtIntersect:
        if (found) {
          FCursor.GetCurrentRecord(other, true);
          if (!Marked(other)) {
            SetMark(other, true);
            FCursor.ModifyRecord(other, true, false, true);
          }
        }
        break;
      case mtIntersectAll:
        if (found) {
          // The first row of those with the digest that no earlier row of
          // the other query matched.
          FCursor.SetRange(false, row, 1, row, 1);
          ToBegin();
          while (FCursor.GetNextRecord(other) == 0) {
            if (Marked(other)) continue;
            FCursor.GetCurrentRecord(other, true);
            SetMark(other, true);
            FCursor.ModifyRecord(other, true, false, true);
            break;
          }
          FCursor.ResetRange();
        }
        break;
      case mtExcept:
        if (found) {
          FCursor.GetCurrentRecord(other, false);
          FCursor.DeleteRecord(other, false);
        }
        break;
      case mtExceptAll:
        if (found) {
          // The first row stored with the digest goes.
          FCursor.SetRange(false, row, 1, row, 1);
          ToBegin();
          if (FCursor.GetNextRecord(other) == 0) FCursor.DeleteRecord(other, false);
          FCursor.ResetRange();
        }
        break;
      default:
        break;
    }
    FreeResultBlobs();
  }
  if (intersect) {
    // The rows the other query did not match go; the marks of the others
    // are cleared for the next INTERSECT.
    Walk([&](std::uint8_t* Row) {
      if (!Marked(Row)) return true;
      if (NextIsIntersect) {
        FCursor.GetCurrentRecord(Row, true);
        SetMark(Row, false);
        FCursor.ModifyRecord(Row, true, false, true);
      }
      return false;
    });
  }
  if (indexed) FCursor.DeleteIndex(kMergeIndexName);
}

void TResultGenerator::MergeResults() {
  TDataQuery& q = FQuery;
  if (q.FMergeQueries.empty()) return;
  for (std::size_t m = 0; m < q.FMergeQueries.size(); ++m) {
    const bool nextIntersect =
        m + 1 < q.FMergeQueries.size() && (q.FMergeQueries[m + 1]->FMergeType == mtIntersect ||
                                           q.FMergeQueries[m + 1]->FMergeType == mtIntersectAll);
    MergeQuery(*q.FMergeQueries[m], nextIntersect);
  }
  if (q.FTopRows >= 0) {
    FCursor.SetIndexPos(0);
    while (FCursor.TotalRecordCount() > q.FTopRows) {
      ToEnd();
      if (FCursor.GetPriorRecord(FOther.data()) != 0) break;
      FCursor.DeleteRecord(FOther.data(), false);
    }
  }
}

bool TResultGenerator::Run() {
  TDataQuery& q = FQuery;
  try {
    bool completed = true;
    if (q.FIdentityOnly) {
      GenerateIdentityResult();
    } else if (q.FSingleRowResult) {
      completed = GenerateSingleRowResult();
    } else if (q.FGroupedResult) {
      completed = GenerateGroupedResult();
    } else if (q.FDistinctResult) {
      completed = GenerateDistinctResult();
    } else {
      if (q.FSubSelectType != stNotSubSelect || q.FMergeType != mtNone || !q.FMergeQueries.empty())
        FCursor.SetIndexPos(kNoIndexPos);
      else
        FCursor.SetIndexPos(0);
      completed = GenerateResult();
    }
    if (!completed) return false;
    MergeResults();
    return true;
  } catch (...) {
    try {
      FCursor.SetSuppressRecordIDs(false);
      FCursor.ResetRange();
      FCursor.FreeAllBlobs(true, false);
    } catch (...) {
      // The error being raised is the one that counts.
    }
    throw;
  }
}

}  // namespace

bool GenerateResultRows(TDataQuery& Query) {
  TResultGenerator generator(Query);
  return generator.Run();
}

}  // namespace tarvel
