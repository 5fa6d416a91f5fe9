// SELECT results: the live column mapping, the canned result table, the
// row loop over the joined source rows, aggregates, grouping, DISTINCT,
// HAVING, TOP, ORDER BY, the set operations and IN sub-selects.
//
// A canned result is built in memory as rows in the result table's record
// layout: a candidate row is built from the tables' current rows, folded
// into its group (a map from the group columns' values) or kept, then
// DISTINCT rows are told apart by the digest of their data, the merge
// queries are applied by digest, the rows are sorted by the result
// table's primary index (the ORDER BY or grouping order) for TOP and
// running sums, and appended to the result table, which the caller reads
// in its primary index order.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionOperators.h"
#include "engine/expr/FilterFolding.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ValueConversion.h"
#include "engine/files/DataFile.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryPlan.h"
#include "engine/sql/QueryPrepareSteps.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SelectState.h"

namespace tarvel {

namespace {

constexpr std::size_t kMaxResultText = 512;
constexpr std::size_t kMaxOrderKeyFields = 127;
// The record's data after its status, number, identifier and digest.
constexpr std::size_t kRecordDataStart = 25;

TSourceTable* TableOfToken(const TExpToken* Token) {
  if (Token == nullptr || Token->FDataSource == nullptr) return nullptr;
  return dynamic_cast<TSourceTable*>(static_cast<TExpObject*>(Token->FDataSource));
}

bool BooleanValue(const TExpToken* Token) {
  std::uint16_t word = 0;
  std::memcpy(&word, Token->FValue, sizeof(word));
  return word != 0;
}

std::string DirectoryPart(const std::string& Name) {
  const std::size_t slash = Name.find_last_of('\\');
  return slash == std::string::npos ? std::string() : Name.substr(0, slash + 1);
}

}  // namespace

// ---- field readers ------------------------------------------------------------------------------

bool TDataQuery::ReadSourceField(TClientData, std::uint8_t*, TExpToken* FieldToken) {
  TSourceTable* table = TableOfToken(FieldToken);
  if (table == nullptr || table->FDataCursor == nullptr || table->FCurRecordBuffer.empty()) {
    FieldToken->FIsNull = true;
    return true;
  }
  TDataCursor& cursor = *table->FDataCursor;
  const TFieldDefinition* definition =
      cursor.GetPhysicalFieldDefinitionByNumber(FieldToken->FFieldNumber);
  if (definition == nullptr) {
    FieldToken->FIsNull = true;
    return true;
  }
  std::uint8_t* row = table->FCurRecordBuffer.data();
  bool blank = false;
  if (definition->DataType == dtBlob) {
    const bool memo = definition->SubType == stMemo;
    cursor.GetPhysicalField(FieldToken->FFieldNumber, row, nullptr, blank);
    if (blank) {
      FieldToken->SetDataSize(memo ? 1 : 0);
      if (memo) FieldToken->FValue[0] = 0;
      FieldToken->FIsNull = true;
      return true;
    }
    std::int32_t size = 0;
    cursor.OpenBlob(FieldToken->FFieldNumber, row, 1, true, false, size, false);
    FieldToken->SetDataSize(memo ? size + 1 : size);
    std::int32_t actual = 0;
    if (size > 0) cursor.GetBlob(FieldToken->FFieldNumber, row, 0, FieldToken->FValue, size, actual, true);
    if (memo) FieldToken->FValue[size] = 0;
    cursor.FreeBlob(FieldToken->FFieldNumber, row, true, false);
    FieldToken->FIsNull = false;
    return true;
  }
  FieldToken->SetDataSize(std::max<std::int32_t>(definition->DataSize, 1));
  std::memset(FieldToken->FValue, 0, static_cast<std::size_t>(FieldToken->FDataSize));
  cursor.GetPhysicalField(FieldToken->FFieldNumber, row, FieldToken->FValue, blank);
  if (definition->DataType == dtString)
    FieldToken->SetDataSize(static_cast<std::int32_t>(
        strnlen(reinterpret_cast<const char*>(FieldToken->FValue),
                static_cast<std::size_t>(FieldToken->FDataSize))) + 1);
  FieldToken->FIsNull = blank;
  return true;
}

namespace {

// A row of a query's result table being read by a result-column token.
struct TResultRow {
  TDataCursor* Cursor;
  std::uint8_t* Buffer;
};

bool ReadResultField(TClientData ClientData, std::uint8_t*, TExpToken* FieldToken) {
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

}  // namespace

// ---- result table ----------------------------------------------------------------------------------

void LocateResultTable(TDataQuery& Query) {
  TDataSession* session = Query.DataSession();
  TDataDirectory* own = Query.DataDirectory();
  const std::string name = ForwardToBackSlashes(Query.FResultTableName);
  const std::string& extension = GetDataEngine().DataExtension;
  std::string tableName;
  if (name.empty()) {
    const std::string privateDirectory = session->PrivateDirectory();
    if (IsMemoryDatabase(privateDirectory)) {
      std::string resolved;
      session->DoGetPath(TDataDirectory::kMemoryName, resolved);
      Query.FResultDataDirectory =
          session->OpenDataDirectory(TDataDirectory::kMemoryName, resolved, false, false, true);
    } else {
      Query.FResultDataDirectory =
          session->OpenDataDirectory({}, privateDirectory, false, false, false);
    }
    tableName = ExtractTableName(Query.FResultDataDirectory->GetTempDataTableName(), extension);
  } else if (IsPathName(name)) {
    const std::string path = DirectoryPart(name);
    if (session->IsServer()) {
      const std::string database = StripBackslashes(path);
      std::string resolved;
      session->DoGetPath(database, resolved);
      Query.FResultDataDirectory =
          session->OpenDataDirectory(database, resolved, false, false, true);
      std::uint32_t rights = 0;
      session->DoGetRights(database, rights);
      Query.FResultDataDirectory->SetServerRights(static_cast<std::int32_t>(rights));
      Query.CheckRights(Query.FResultDataDirectory);
    } else if (IsMemoryDatabase(path)) {
      std::string resolved;
      session->DoGetPath(TDataDirectory::kMemoryName, resolved);
      Query.FResultDataDirectory =
          session->OpenDataDirectory(TDataDirectory::kMemoryName, resolved, false, false, true);
    } else {
      Query.FResultDataDirectory =
          session->OpenDataDirectory({}, RemoveTrailingBackslash(path), false, false, false);
    }
    tableName = ExtractTableName(name, extension);
  } else {
    Query.FResultDataDirectory =
        session->OpenDataDirectory(own->Name(), own->Directory(), own->KeepTablesOpen(), false, true);
    if (session->IsServer()) Query.CheckRights(Query.FResultDataDirectory);
    tableName = ExtractTableName(name, extension);
  }
  // In the server, SELECT ... INTO makes a table in the INTO table's
  // database, and replaces one that is there: both need their rights.
  if (session->IsServer() && !name.empty() && Query.FQueryType == qtSelect) {
    session->DoCheckRights(Query.FResultDataDirectory, drCreate);
    if (Query.FResultDataDirectory->DataTableExists(tableName, false, false))
      session->DoCheckRights(Query.FResultDataDirectory, drDelete);
  }
  Query.FResultTable = new TDataCursor(Query.FResultDataDirectory, false);
  Query.FResultTable->SetTableName(tableName);
  if (name.empty()) Query.FResultTable->SetErrorTableName("query (" + tableName + ")");
}

void TDataQuery::CloseResultTable() {
  if (FResultTable != nullptr && !FInPlaceResult) {
    try {
      if (FResultTable->IsOpen()) FResultTable->CloseCursor(true);
    } catch (...) {
      // Closing a result never fails the statement's release.
    }
    delete FResultTable;
  }
  FResultTable = nullptr;
  if (FResultDataDirectory != nullptr) {
    if (TDataSession* session = FResultDataDirectory->DataSession())
      session->CloseDataDirectory(FResultDataDirectory, false);
    FResultDataDirectory = nullptr;
  }
}

namespace {

void SetOrigin(TDataQuery& Query, TFieldDefinition& Definition, const TSourceTable& Table,
               const std::string& FieldName, std::uint16_t FieldNum) {
  const std::string origin = Table.FTableName + "." + FieldName;
  SetShortString(Definition.FieldOrigin, kMaxOriginLength, origin.substr(0, kMaxOriginLength));
  Definition.OriginFieldNum = FieldNum;
  TDataSession* session = Query.DataSession();
  const std::string database =
      session != nullptr && session->IsServer() && Table.FDataDirectory != nullptr
          ? Table.FDataDirectory->Name()
          : (Table.FDataDirectory != nullptr ? Table.FDataDirectory->Directory() : std::string());
  SetShortString(Definition.FieldDatabaseOrigin, kMaxOriginLength,
                 database.substr(0, kMaxOriginLength));
}

void SetResultType(TFieldDefinition& Definition, const TResultField& Field) {
  Definition.DataType = Field.FResultDataType;
  Definition.SubType = Field.FResultSubType;
  Definition.Length = 0;
  Definition.Decimals = 0;
  if (Field.FResultDataType == dtString)
    Definition.Length = static_cast<std::uint16_t>(Field.FResultDataSize - 1);
  else if (Field.FResultDataType == dtBytes || Field.FResultDataType == dtVarBytes)
    Definition.Length = Field.FResultDataSize;
  else if (Field.FResultDataType == dtBCD)
    Definition.Decimals = Field.FResultDataDecimals;
  if (Definition.SubType == stAutoInc) Definition.SubType = stNone;
}

}  // namespace

void InstallLiveMapping(TDataQuery& Query) {
  std::vector<TFieldDefinition> definitions;
  TDataCursor& base = *Query.MasterSourceTable()->FDataCursor;
  for (auto& field : Query.FResultFields) {
    if (field->FIsExpression) {
      // A computed field of the cursor: it evaluates its own copy of the
      // column's tree on each row it reads.
      TFieldDefinition definition{};
      SetResultType(definition, *field);
      definition.FieldNum = field->FResultNum;
      SetShortString(definition.FieldName, kMaxFieldNameLength, field->FResultName);
      definition.Hidden = field->FIsHidden ? 1 : 0;
      definition.ExpressionField = 1;
      definition.ExpressionTokens = base.AddFieldExpression(CopyExpTokens(field->FExpressionTokens));
      definitions.push_back(definition);
      continue;
    }
    TDataCursor& cursor = *field->FSourceTable->FDataCursor;
    TFieldDefinition definition = *cursor.GetPhysicalFieldDefinitionByNumber(field->FFieldNum);
    const std::string sourceName = GetShortString(definition.FieldName, kMaxFieldNameLength);
    SetShortString(definition.FieldName, kMaxFieldNameLength, field->FResultName);
    definition.FieldNum = field->FResultNum;
    SetOrigin(Query, definition, *field->FSourceTable, sourceName, field->FFieldNum);
    definitions.push_back(definition);
  }
  Query.MasterSourceTable()->FDataCursor->SetFieldMapping(
      static_cast<std::uint16_t>(definitions.size()), definitions.data());
}

void CreateResultTable(TDataQuery& Query) {
  std::vector<TFieldDefinition> fields;
  TIndexDefinitions indexes{};
  if (Query.FIdentityOnly) {
    TFieldDefinition identity{};
    identity.FieldNum = 1;
    SetShortString(identity.FieldName, kMaxFieldNameLength, "Identity");
    identity.DataType = dtInteger;
    fields.push_back(identity);
  } else {
    for (auto& field : Query.FResultFields) {
      TFieldDefinition definition{};
      const bool plain = !field->FIsExpression && field->FCalculationType == rcNone &&
                         field->FSourceTable != nullptr;
      if (plain) {
        definition = *field->FSourceTable->FDataCursor->GetPhysicalFieldDefinitionByNumber(
            field->FFieldNum);
        SetOrigin(Query, definition, *field->FSourceTable,
                  GetShortString(definition.FieldName, kMaxFieldNameLength), field->FFieldNum);
        if (definition.SubType == stAutoInc) definition.SubType = stNone;
      } else {
        SetResultType(definition, *field);
      }
      definition.FieldNum = field->FResultNum;
      SetShortString(definition.FieldName, kMaxFieldNameLength, field->FResultName);
      definition.Hidden = field->FIsHidden ? 1 : 0;
      definition.Required = 0;
      definition.CharCase = 0;
      SetShortString(definition.Minimum, 100, "");
      SetShortString(definition.Maximum, 100, "");
      SetShortString(definition.Default, 100, "");
      definition.Compression = 0;
      definition.ExpressionField = 0;
      definition.ExpressionTokens = 0;
      definition.Offset = 0;
      fields.push_back(definition);
    }
  }
  TIndexDefinition& primary = indexes[0];
  primary.KeyUnique = 1;
  primary.KeyCompressionType = icFull;
  std::size_t count = 0;
  if (Query.FOrderedResult && !Query.FOrderByFields.empty()) {
    bool allDescending = true;
    for (auto& item : Query.FOrderByFields) {
      if (count >= kMaxOrderKeyFields) break;
      primary.KeyFields[count] = item->FFieldNum;
      primary.KeyDescendingFields[count] = item->FDescending ? 1 : 0;
      if (!item->FDescending) allDescending = false;
      ++count;
    }
    primary.KeyCaseInsensitive = Query.FOrderByCaseInsensitive ? 1 : 0;
    primary.KeyDescending = allDescending ? 1 : 0;
  } else if (Query.FGroupedResult && !Query.FSingleRowResult) {
    for (auto& item : Query.FGroupByFields) {
      if (count >= kMaxOrderKeyFields) break;
      primary.KeyFields[count++] = item->FFieldNum;
    }
  } else if (TSourceTable* base = Query.MasterSourceTable(); base != nullptr && !Query.FIdentityOnly) {
    const TIndexDefinition& basePrimary = base->FDataCursor->GetIndexDefinition(0);
    for (std::size_t k = 0; k < basePrimary.KeyFieldCount && count < kMaxOrderKeyFields; ++k) {
      for (auto& field : Query.FResultFields) {
        if (field->FIsExpression || field->FCalculationType != rcNone ||
            field->FSourceTable != base || field->FFieldNum != basePrimary.KeyFields[k] ||
            field->FResultDataType == dtBlob)
          continue;
        primary.KeyFields[count] = field->FResultNum;
        primary.KeyDescendingFields[count] = basePrimary.KeyDescendingFields[k];
        ++count;
        break;
      }
    }
    primary.KeyDescending = basePrimary.KeyDescending;
  }
  primary.KeyFields[count++] = kKeyFieldRecordID;
  primary.KeyFieldCount = static_cast<std::uint8_t>(count);
  SetShortString(indexes[kTextIndexPos].IndexName, kMaxIndexNameLength, kTextIndexName);
  indexes[kTextIndexPos].KeyCompressionType = icFull;
  indexes[kTextIndexPos].NoKeyStatistics = 1;

  TDataCursor& cursor = *Query.FResultTable;
  std::int32_t blockSize = Query.FBlobBlockSize;
  for (auto& table : Query.FSourceTables)
    blockSize = std::max(blockSize, table->FDataCursor->BlobBlockSize());
  cursor.SetExclusive(true);
  cursor.SetResultSet(true);
  cursor.SetSuppressTriggers(true);
  cursor.SetTemporary(Query.FResultTableName.empty());
  const auto fieldCount = static_cast<std::uint16_t>(fields.size());
  const std::int32_t pageSize =
      cursor.GetMaxPageSize(fieldCount, fields.data(), indexes.data(), 0);
  TDataSession* session = Query.DataSession();
  const bool addPassword = Query.FEncrypted && !session->CheckForPassword(Query.FEncryptionPassword);
  if (addPassword) session->AddPassword(Query.FEncryptionPassword);
  try {
    cursor.CreateTable(Query.FLocaleID, Query.FUserMajorVersion, Query.FUserMinorVersion,
                       Query.FEncrypted, Query.FEncryptionPassword, Query.FDescription, pageSize,
                       blockSize, -1, TTextIndexParams{}, true, fieldCount, fields.data(), 0,
                       indexes.data(), true);
  } catch (...) {
    if (addPassword) session->DeletePassword(Query.FEncryptionPassword);
    throw;
  }
  if (addPassword) session->DeletePassword(Query.FEncryptionPassword);
}

// ---- rows -----------------------------------------------------------------------------------------

namespace {

// A result row in the result table's record layout, with the bytes of its
// BLOB columns, written through BLOB handles when the row is appended.
struct TRow {
  TRow() = default;
  TRow(std::size_t Size, std::uint8_t Fill) : Bytes(Size, Fill) {}
  std::uint8_t* data() { return Bytes.data(); }
  const std::uint8_t* data() const { return Bytes.data(); }
  std::size_t size() const { return Bytes.size(); }
  std::vector<std::uint8_t> Bytes;
  std::vector<std::pair<std::uint16_t, std::string>> Blobs;
};

// The running state of one aggregate column over a group.
struct TAggregate {
  std::int64_t Count = 0;      // values that were not NULL
  bool Has = false;            // a value was accumulated
  // Sum, minimum or maximum in the column's result type.
  std::unique_ptr<TExpToken> Value = std::make_unique<TExpToken>();
  double Sum = 0, Squares = 0; // STDDEV
  std::string List;            // LIST
};

struct TGroup {
  TRow Row;
  std::vector<TAggregate> Aggregates;
};

class TSelectRun {
 public:
  explicit TSelectRun(TDataQuery& Query)
      : FQuery(Query), FCursor(*Query.FResultTable), FRecordSize(FCursor.RecordSize()) {
    for (auto& field : Query.FResultFields)
      if (field->FCalculationType != rcNone && !field->FIsHidden) FAggregateColumns.push_back(field.get());
    for (auto& field : Query.FResultFields)
      if (field->FCalculationType != rcNone && field->FIsHidden) FAggregateColumns.push_back(field.get());
  }

  bool Run();

 private:
  // A single MIN or MAX read from its index, or COUNT(*) from the driver's
  // count through its filters; false when a condition is left to test row
  // by row, so the row loop answers instead.
  bool RunSimpleFunction();
  TRow NewRow() {
    TRow row(FRecordSize, 0);
    FCursor.InitRecord(row.data());
    return row;
  }
  void PutValue(TRow& Row, const TResultField& Field, const TExpToken& Value);
  // Builds the candidate row from the tables' current rows; Inputs receive
  // the aggregate columns' input values.
  void BuildRow(TRow& Row, std::vector<std::unique_ptr<TExpToken>>& Inputs);
  void StartGroup(TGroup& Group, std::vector<std::unique_ptr<TExpToken>>& Inputs);
  void FoldIntoGroup(TGroup& Group, std::vector<std::unique_ptr<TExpToken>>& Inputs);
  void FinishGroup(TGroup& Group);
  std::string GroupKey(const TRow& Row);
  std::string Digest(const TRow& Row);
  bool Passes(TExpToken* Condition);
  bool RowLimitReached(std::size_t Stored) const;
  void SortRows(std::vector<TRow>& Rows);
  void Merge(TDataQuery& MergeQuery, bool NextIsIntersect);
  void Progress(bool Final);

  TDataQuery& FQuery;
  TDataCursor& FCursor;
  std::size_t FRecordSize;
  std::vector<TResultField*> FAggregateColumns;
  std::vector<TRow> FRows;
  std::vector<bool> FMarks;
  // Work bytes of PutValue and GroupKey.
  std::vector<std::uint8_t> FValueBuffer;
  bool FAborted = false;
  std::int32_t FLastPercent = 0;
  std::int64_t FCounter = 0;
  std::int64_t FTotal = 0;
  std::int32_t FLastRecord = -1;
};

void TSelectRun::PutValue(TRow& Row, const TResultField& Field, const TExpToken& Value) {
  if (Value.FIsNull) return;
  const TFieldDefinition* definition = FCursor.GetFieldDefinition(Field.FResultNum);
  if (definition == nullptr) return;
  if (definition->DataType == dtBlob) {
    // The value's bytes: a string's or memo's text without its terminator.
    const auto* bytes = reinterpret_cast<const char*>(Value.FValue);
    const std::size_t size = static_cast<std::size_t>(std::max(Value.FDataSize, 0));
    const bool text = Value.FDataType == dtString ||
                      (Value.FDataType == dtBlob && Value.FSubType == stMemo);
    const std::string content(bytes, text ? strnlen(bytes, size) : size);
    for (auto& blob : Row.Blobs)
      if (blob.first == Field.FResultNum) {
        blob.second = content;
        return;
      }
    Row.Blobs.emplace_back(Field.FResultNum, content);
    return;
  }
  // One work buffer serves every value of the run.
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
  } else if (Value.FDataType != definition->DataType && definition->DataType != dtBlob) {
    if (!ConvertDataValue(Value.FDataType, static_cast<std::uint16_t>(Value.FDataSize),
                          Value.FDataDecimals, definition->DataType, definition->DataSize,
                          definition->DataDecimals, buffer.data()))
      return;
  }
  FCursor.PutField(Field.FResultNum, Row.data(), buffer.data(), false, false);
}

bool TSelectRun::Passes(TExpToken* Condition) {
  if (Condition == nullptr) return true;
  EvaluateExpTokens(Condition, nullptr, &FQuery, &TDataQuery::ReadSourceField, FQuery.FLocaleID);
  return BooleanValue(Condition);
}

void TSelectRun::BuildRow(TRow& Row, std::vector<std::unique_ptr<TExpToken>>& Inputs) {
  // A fresh row in the bytes of the last one.
  Row.Bytes.assign(FRecordSize, 0);
  Row.Blobs.clear();
  FCursor.InitRecord(Row.data());
  for (auto& field : FQuery.FResultFields) {
    if (field->FCalculationType != rcNone || field->FIsAggregateExpression) continue;
    TExpToken* token = field->FExpressionTokens;
    if (token == nullptr) continue;
    EvaluateExpTokens(token, nullptr, &FQuery, &TDataQuery::ReadSourceField, FQuery.FLocaleID);
    PutValue(Row, *field, *token);
  }
  while (Inputs.size() < FAggregateColumns.size()) Inputs.push_back(std::make_unique<TExpToken>());
  for (std::size_t i = 0; i < FAggregateColumns.size(); ++i) {
    TResultField& field = *FAggregateColumns[i];
    TExpToken& input = *Inputs[i];
    if (field.FCountAll) {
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
    input.CopyValue(*argument);
    if (field.FCalculationType == rcList)
      if (TExpToken* separator = field.FExpressionTokens->GetArgumentExpToken(1)) {
        EvaluateExpTokens(separator, nullptr, &FQuery, nullptr, FQuery.FLocaleID);
        if (!separator->FIsNull)
          field.FListSeparator = reinterpret_cast<const char*>(separator->FValue);
      }
  }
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

void Accumulate(TDataQuery& Query, TResultField& Field, TAggregate& Aggregate,
                const TExpToken& Input) {
  if (Input.FIsNull) return;
  ++Aggregate.Count;
  switch (Field.FCalculationType) {
    case rcCount:
      return;
    case rcList: {
      const std::string text = Input.FDataType == dtString || Input.FDataType == dtBlob
                                   ? std::string(reinterpret_cast<const char*>(Input.FValue),
                                                 strnlen(reinterpret_cast<const char*>(Input.FValue),
                                                         static_cast<std::size_t>(Input.FDataSize)))
                                   : std::string();
      // Values that were NULL add nothing, so the list never starts with a separator.
      if (Aggregate.Has) Aggregate.List += Field.FListSeparator;
      Aggregate.List += text;
      Aggregate.Has = true;
      return;
    }
    case rcStdDev: {
      const double value = ValueToFloat(Input.FDataType, Input.FValue);
      Aggregate.Sum += value;
      Aggregate.Squares += value * value;
      Aggregate.Has = true;
      return;
    }
    default:
      break;
  }
  TExpToken value;
  if (!ToResultType(Field, Input, value)) return;
  if (!Aggregate.Has) {
    Aggregate.Value->CopyValue(value);
    Aggregate.Has = true;
    return;
  }
  switch (Field.FCalculationType) {
    case rcSum:
    case rcRunSum:
    case rcAvg: {
      // Day numbers, times and integers add as 32-bit integers, floats and
      // timestamps as floats: the operator + has no date + date form.
      switch (value.FDataType) {
        case dtDate: case dtInteger: case dtTime: {
          std::int32_t sum = 0, add = 0;
          std::memcpy(&sum, Aggregate.Value->FValue, 4);
          std::memcpy(&add, value.FValue, 4);
          sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(add));
          std::memcpy(Aggregate.Value->FValue, &sum, 4);
          return;
        }
        case dtFloat: case dtTimeStamp: {
          double sum = 0, add = 0;
          std::memcpy(&sum, Aggregate.Value->FValue, 8);
          std::memcpy(&add, value.FValue, 8);
          sum += add;
          std::memcpy(Aggregate.Value->FValue, &sum, 8);
          return;
        }
        case dtLargeInt: {
          std::int64_t sum = 0, add = 0;
          std::memcpy(&sum, Aggregate.Value->FValue, 8);
          std::memcpy(&add, value.FValue, 8);
          sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) + static_cast<std::uint64_t>(add));
          std::memcpy(Aggregate.Value->FValue, &sum, 8);
          return;
        }
        default:
          break;
      }
      TExpToken result;
      result.FDataType = value.FDataType;
      result.FSubType = value.FSubType;
      result.FDataDecimals = value.FDataDecimals;
      result.SetDataSize(value.FDataSize);
      EvaluateBinaryOperator(eoADD, *Aggregate.Value, value, Query.FLocaleID, result);
      Aggregate.Value->CopyValue(result);
      return;
    }
    case rcMin:
    case rcMax: {
      TExpToken result;
      EvaluateBinaryOperator(Field.FCalculationType == rcMin ? eoLT : eoGT, value, *Aggregate.Value,
                             Query.FLocaleID, result);
      if (BooleanValue(&result)) Aggregate.Value->CopyValue(value);
      return;
    }
    default:
      return;
  }
}

void TSelectRun::StartGroup(TGroup& Group, std::vector<std::unique_ptr<TExpToken>>& Inputs) {
  Group.Aggregates.resize(FAggregateColumns.size());
  FoldIntoGroup(Group, Inputs);
}

void TSelectRun::FoldIntoGroup(TGroup& Group, std::vector<std::unique_ptr<TExpToken>>& Inputs) {
  for (std::size_t i = 0; i < FAggregateColumns.size(); ++i)
    Accumulate(FQuery, *FAggregateColumns[i], Group.Aggregates[i], *Inputs[i]);
}

void TSelectRun::FinishGroup(TGroup& Group) {
  for (std::size_t i = 0; i < FAggregateColumns.size(); ++i) {
    TResultField& field = *FAggregateColumns[i];
    TAggregate& aggregate = Group.Aggregates[i];
    TExpToken out;
    out.FDataType = field.FResultDataType;
    out.FSubType = field.FResultSubType;
    out.FDataDecimals = field.FResultDataDecimals;
    out.SetDataSize(std::max<std::int32_t>(field.FResultDataSize, 8));
    out.FIsNull = false;
    switch (field.FCalculationType) {
      case rcCount: {
        // A group whose values are all NULL counts 0.
        const auto count = static_cast<std::int32_t>(aggregate.Count);
        std::memcpy(out.FValue, &count, 4);
        out.FDataType = dtInteger;
        out.SetDataSize(4);
        break;
      }
      case rcList:
        if (!aggregate.Has) continue;
        // A LIST column is a memo BLOB: written as text (BLOB buffers).
        out.FDataType = dtString;
        out.SetDataSize(static_cast<std::int32_t>(aggregate.List.size()) + 1);
        std::memcpy(out.FValue, aggregate.List.c_str(), aggregate.List.size() + 1);
        break;
      case rcStdDev: {
        if (!aggregate.Has) continue;
        const double n = static_cast<double>(aggregate.Count);
        double variance = aggregate.Squares - (n > 0 ? aggregate.Sum * aggregate.Sum / n : 0);
        // Rounding may leave a tiny negative variance: it is 0.
        if (variance < 0) variance = 0;
        const double deviation = aggregate.Count > 1 ? std::sqrt(variance / (n - 1)) : 0;
        out.FDataType = dtFloat;
        out.SetDataSize(8);
        std::memcpy(out.FValue, &deviation, 8);
        break;
      }
      case rcAvg: {
        // Over no value at all the average is 0.
        if (!aggregate.Has) {
          std::memset(out.FValue, 0, static_cast<std::size_t>(out.FDataSize));
          if (out.FDataType == dtBCD) {
            const std::int32_t zero = 0;
            std::memcpy(out.FValue, &zero, 4);
            if (!ConvertDataValue(dtInteger, 4, 0, dtBCD, static_cast<std::uint16_t>(out.FDataSize),
                                  out.FDataDecimals, out.FValue))
              continue;
          }
          break;
        }
        out.CopyValue(*aggregate.Value);
        const std::int64_t n = aggregate.Count;
        switch (out.FDataType) {
          case dtInteger: case dtDate: case dtTime: {
            std::int32_t v = 0;
            std::memcpy(&v, out.FValue, 4);
            v = n != 0 ? static_cast<std::int32_t>(v / n) : 0;
            std::memcpy(out.FValue, &v, 4);
            break;
          }
          case dtLargeInt: {
            std::int64_t v = 0;
            std::memcpy(&v, out.FValue, 8);
            v = n != 0 ? v / n : 0;
            std::memcpy(out.FValue, &v, 8);
            break;
          }
          case dtFloat: case dtTimeStamp: {
            double v = 0;
            std::memcpy(&v, out.FValue, 8);
            v = n != 0 ? v / static_cast<double>(n) : 0;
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
        break;
      }
      default:
        if (!aggregate.Has) continue;
        out.CopyValue(*aggregate.Value);
        break;
    }
    PutValue(Group.Row, field, out);
  }
  // Expressions over aggregates, on the row's own columns.
  for (auto& field : FQuery.FResultFields) {
    if (!field->FIsAggregateExpression || field->FExpressionTokens == nullptr) continue;
    TResultRow row{&FCursor, Group.Row.data()};
    EvaluateExpTokens(field->FExpressionTokens, nullptr, &row, &ReadResultField, FQuery.FLocaleID);
    PutValue(Group.Row, *field, *field->FExpressionTokens);
  }
}

std::string TSelectRun::GroupKey(const TRow& Row) {
  std::string key;
  std::vector<std::uint8_t>& value = FValueBuffer;
  value.resize(1024);
  for (auto& item : FQuery.FGroupByFields) {
    const TFieldDefinition* definition = FCursor.GetFieldDefinition(item->FFieldNum);
    if (definition == nullptr) continue;
    std::fill(value.begin(), value.end(), std::uint8_t{0});
    bool blank = false;
    FCursor.GetField(item->FFieldNum, Row.data(), value.data(), blank);
    key += blank ? '\0' : '\1';
    if (blank) continue;
    if (definition->DataType == dtString) {
      const std::size_t length =
          strnlen(reinterpret_cast<const char*>(value.data()), definition->DataSize);
      key.append(reinterpret_cast<const char*>(value.data()), length);
      key += '\0';
    } else {
      key.append(reinterpret_cast<const char*>(value.data()), definition->DataSize);
    }
  }
  return key;
}

std::string TSelectRun::Digest(const TRow& Row) {
  TMD5Digest digest{};
  if (Row.size() > kRecordDataStart)
    MD5Buffer(Row.data() + kRecordDataStart, Row.size() - kRecordDataStart, digest);
  return std::string(reinterpret_cast<const char*>(&digest), sizeof(digest));
}

bool TSelectRun::RowLimitReached(std::size_t Stored) const {
  if (FQuery.FMaxNumOfRows >= 0 && Stored >= static_cast<std::size_t>(FQuery.FMaxNumOfRows))
    return true;
  return FQuery.FTopRows >= 0 && FQuery.FMergeQueries.empty() && !FQuery.FHavingResult &&
         !FQuery.FGroupedResult && !FQuery.FDistinctResult && !FQuery.FOrderedResult &&
         Stored >= static_cast<std::size_t>(FQuery.FTopRows);
}

void TSelectRun::SortRows(std::vector<TRow>& Rows) {
  FCursor.InternalSetIndexPos(0);
  const auto length = static_cast<std::size_t>(FCursor.KeySize());
  // Every row's key, one after the other, and the rows' order by key.
  std::vector<std::uint8_t> keys(Rows.size() * length);
  std::vector<std::uint8_t> scratch(kMaxKeyBufferSize, 0);
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    TDataCursor::PutRecordID(static_cast<std::int32_t>(i + 1), Rows[i].data());
    FCursor.GetKeyValues(Rows[i].data(), scratch.data());
    std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(length),
              keys.begin() + static_cast<std::ptrdiff_t>(i * length));
  }
  std::vector<std::size_t> order(Rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t A, std::size_t B) {
    return FCursor.CompareKeys(&keys[A * length], &keys[B * length],
                               static_cast<std::int32_t>(length)) < 0;
  });
  std::vector<TRow> sorted;
  sorted.reserve(Rows.size());
  for (std::size_t i : order) sorted.push_back(std::move(Rows[i]));
  Rows = std::move(sorted);
}

void TSelectRun::Progress(bool Final) {
  if (FAborted) return;
  std::int32_t percent = 100;
  if (!Final) {
    TSourceTable* driver = FQuery.MasterSourceTable();
    const std::int32_t record = driver->FDataCursor->PhysicalRecordNumber();
    if (record == FLastRecord) return;
    FLastRecord = record;
    ++FCounter;
    percent = FTotal > 0 ? static_cast<std::int32_t>(FCounter * 100 / FTotal) : 100;
    if (percent < FLastPercent + FQuery.FQueryStatement->ProgressPercent() || percent == 0) return;
  } else if (FLastPercent == 100) {
    return;
  }
  bool abort = false;
  FQuery.FQueryStatement->DoAbortProgress(static_cast<std::uint16_t>(std::min(percent, 100)), abort);
  FLastPercent = percent;
  if (abort) FAborted = true;
}

bool TSelectRun::RunSimpleFunction() {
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
  TGroup group;
  group.Row = NewRow();
  group.Aggregates.resize(FAggregateColumns.size());
  if (field.FCountAll) {
    const std::int32_t count = any ? cursor.RecordCount() : 0;
    FCursor.PutField(field.FResultNum, group.Row.data(), &count, false, false);
    FRows.push_back(std::move(group.Row));
    Progress(true);
    return true;
  }
  if (any) {
    // The first row of the index (its last for MAX, the other way round
    // when the index's first field is descending) whose value is not NULL.
    const std::uint8_t saved = cursor.IndexPos();
    const TIndexDefinition& index = cursor.GetIndexDefinition(q.FSimpleFunctionIndexPos);
    const bool fromEnd = (field.FCalculationType == rcMax) != (index.KeyDescendingFields[0] != 0);
    std::vector<std::unique_ptr<TExpToken>> inputs;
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
        TRow row;
        BuildRow(row, inputs);
        group.Row = std::move(row);
        StartGroup(group, inputs);
        break;
      }
    } catch (...) {
      cursor.SetIndexPos(saved);
      throw;
    }
    cursor.SetIndexPos(saved);
  }
  FinishGroup(group);
  FRows.push_back(std::move(group.Row));
  Progress(true);
  return true;
}

void TSelectRun::Merge(TDataQuery& MergeQuery, bool NextIsIntersect) {
  TDataCursor& source = *MergeQuery.FResultTable;
  std::vector<const TResultField*> theirs;
  for (auto& field : MergeQuery.FResultFields)
    if (!field->FIsHidden) theirs.push_back(field.get());
  std::vector<const TResultField*> ours;
  for (auto& field : FQuery.FResultFields)
    if (!field->FIsHidden) ours.push_back(field.get());
  const TMergeType type = MergeQuery.FMergeType;
  if (type == mtUnion || type == mtIntersect || type == mtExcept) {
    // The unique merge index keeps one row of each value.
    std::set<std::string> seen;
    std::vector<TRow> unique;
    for (TRow& row : FRows)
      if (seen.insert(Digest(row)).second) unique.push_back(std::move(row));
    FRows = std::move(unique);
  }
  std::multimap<std::string, std::size_t> index;
  for (std::size_t i = 0; i < FRows.size(); ++i) index.emplace(Digest(FRows[i]), i);
  const bool intersect = type == mtIntersect || type == mtIntersectAll;
  if (intersect) FMarks.assign(FRows.size(), false);
  std::vector<bool> deleted(FRows.size(), false);
  std::vector<std::uint8_t> buffer(source.RecordSize(), 0);
  source.InternalSetIndexPos(0);
  source.UpdateRangeSequenceNumbers();
  source.SetToBegin();
  std::vector<std::uint8_t> value;
  while (source.GetNextRecord(buffer.data()) == 0) {
    if (TDataCursor::GetRecordStatus(buffer.data()) != kRecordInUse) continue;
    TRow row = NewRow();
    for (std::size_t c = 0; c < ours.size() && c < theirs.size(); ++c) {
      const TFieldDefinition* from = source.GetFieldDefinition(theirs[c]->FResultNum);
      const TFieldDefinition* to = FCursor.GetFieldDefinition(ours[c]->FResultNum);
      if (from == nullptr || to == nullptr) continue;
      value.assign(std::max<std::size_t>({from->DataSize, to->DataSize, 64}) + 1, 0);
      bool blank = false;
      source.GetField(theirs[c]->FResultNum, buffer.data(), value.data(), blank);
      if (blank) continue;
      if (from->DataType != to->DataType &&
          !ConvertDataValue(from->DataType, from->DataSize, from->DataDecimals, to->DataType,
                            to->DataSize, to->DataDecimals, value.data()))
        FQuery.ExecuteError(
            "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT "
            "operation");
      FCursor.PutField(ours[c]->FResultNum, row.data(), value.data(), false, false);
    }
    const std::string digest = Digest(row);
    auto range = index.equal_range(digest);
    switch (type) {
      case mtUnion:
        if (range.first == range.second) {
          index.emplace(digest, FRows.size());
          FRows.push_back(std::move(row));
          deleted.push_back(false);
        }
        break;
      case mtUnionAll:
        FRows.push_back(std::move(row));
        deleted.push_back(false);
        break;
      case mtIntersect:
        for (auto it = range.first; it != range.second; ++it)
          if (!FMarks[it->second]) {
            FMarks[it->second] = true;
            break;
          }
        break;
      case mtIntersectAll:
        for (auto it = range.first; it != range.second; ++it)
          if (!FMarks[it->second]) {
            FMarks[it->second] = true;
            break;
          }
        break;
      case mtExcept:
        for (auto it = range.first; it != range.second; ++it) deleted[it->second] = true;
        break;
      case mtExceptAll:
        for (auto it = range.first; it != range.second; ++it)
          if (!deleted[it->second]) {
            deleted[it->second] = true;
            break;
          }
        break;
      default:
        break;
    }
  }
  if (intersect)
    for (std::size_t i = 0; i < FMarks.size(); ++i)
      if (!FMarks[i]) deleted[i] = true;
  (void)NextIsIntersect;
  std::vector<TRow> kept;
  for (std::size_t i = 0; i < FRows.size(); ++i)
    if (!deleted[i]) kept.push_back(std::move(FRows[i]));
  FRows = std::move(kept);
}

bool TSelectRun::Run() {
  TDataQuery& q = FQuery;
  if (q.FIdentityOnly) {
    TRow row = NewRow();
    const std::int32_t value = q.DataSession()->SessionLastAutoInc();
    FCursor.PutField(1, row.data(), &value, false, false);
    FRows.push_back(std::move(row));
  } else if (q.FSimpleFunctionResult && RunSimpleFunction()) {
    if (FAborted) return false;
  } else {
    TSourceTable* driver = q.MasterSourceTable();
    FTotal = driver->FDataCursor->RecordCount();
    const bool grouped = q.FGroupedResult;
    std::map<std::string, std::size_t> groupIndex;
    std::vector<TGroup> groups;
    std::set<std::string> digests;
    std::size_t candidates = 0;
    TRow row;
    std::vector<std::unique_ptr<TExpToken>> inputs;
    bool more = true;
    std::vector<TExpToken*> scan;
    if (q.FSelectState && q.FSelectState->RowConditionsSet)
      scan = q.FSelectState->RowConditions;
    else if (q.FWhereExpressionTokens != nullptr)
      scan.push_back(q.FWhereExpressionTokens);
    // Conditions without columns are decided once, before any reading.
    for (auto it = scan.begin(); it != scan.end();) {
      if (ExpTokensReferenceFields(*it)) {
        ++it;
        continue;
      }
      if (!Passes(*it)) more = false;
      it = scan.erase(it);
    }
    auto passesScan = [&] {
      for (TExpToken* condition : scan)
        if (!Passes(condition)) return false;
      return true;
    };
    if (more) more = driver->FirstRecordRead(jtNone);
    while (more && !FAborted) {
      Progress(false);
      if (FAborted) break;
      if (passesScan() && Passes(q.FTempScanExpressionTokens)) {
        // The statement's row limit counts the candidate rows of a grouped
        // or DISTINCT result, duplicates included.
        if ((grouped || q.FDistinctResult) && q.FMaxNumOfRows >= 0 &&
            candidates >= static_cast<std::size_t>(q.FMaxNumOfRows))
          break;
        ++candidates;
        BuildRow(row, inputs);
        if (grouped) {
          const std::string key = q.FSingleRowResult ? std::string() : GroupKey(row);
          auto found = groupIndex.find(key);
          if (found == groupIndex.end()) {
            groupIndex.emplace(key, groups.size());
            groups.emplace_back();
            groups.back().Row = row;
            StartGroup(groups.back(), inputs);
          } else {
            FoldIntoGroup(groups[found->second], inputs);
          }
        } else if (q.FDistinctResult) {
          if (digests.insert(Digest(row)).second) {
            FRows.push_back(row);
            if (RowLimitReached(FRows.size())) break;
          }
        } else {
          FRows.push_back(row);
          if (RowLimitReached(FRows.size())) break;
        }
      }
      more = driver->NextRecordRead();
    }
    if (FAborted) return false;
    if (grouped) {
      if (q.FSingleRowResult && groups.empty()) {
        groups.emplace_back();
        groups.back().Row = NewRow();
        groups.back().Aggregates.resize(FAggregateColumns.size());
      }
      for (TGroup& group : groups) {
        FinishGroup(group);
        FRows.push_back(std::move(group.Row));
      }
      if (q.FHasRunSums) {
        SortRows(FRows);
        std::vector<TAggregate> running(FAggregateColumns.size());
        for (TRow& r : FRows)
          for (std::size_t i = 0; i < FAggregateColumns.size(); ++i) {
            TResultField& field = *FAggregateColumns[i];
            if (field.FCalculationType != rcRunSum) continue;
            TExpToken current;
            TResultRow resultRow{&FCursor, r.data()};
            current.FFieldNumber = field.FResultNum;
            ReadResultField(&resultRow, nullptr, &current);
            current.FDataType = field.FResultDataType;
            Accumulate(q, field, running[i], current);
            if (running[i].Has) PutValue(r, field, *running[i].Value);
          }
      }
      if (q.FHavingExpressionTokens != nullptr) {
        std::vector<TRow> kept;
        for (TRow& r : FRows) {
          TResultRow resultRow{&FCursor, r.data()};
          EvaluateExpTokens(q.FHavingExpressionTokens, nullptr, &resultRow, &ReadResultField,
                            q.FLocaleID);
          if (BooleanValue(q.FHavingExpressionTokens)) kept.push_back(std::move(r));
        }
        FRows = std::move(kept);
      }
      if (q.FDistinctResult) {
        std::vector<TRow> kept;
        for (TRow& r : FRows)
          if (digests.insert(Digest(r)).second) kept.push_back(std::move(r));
        FRows = std::move(kept);
      }
    }
    Progress(true);
  }
  for (std::size_t m = 0; m < q.FMergeQueries.size(); ++m) {
    const bool nextIntersect =
        m + 1 < q.FMergeQueries.size() &&
        (q.FMergeQueries[m + 1]->FMergeType == mtIntersect ||
         q.FMergeQueries[m + 1]->FMergeType == mtIntersectAll);
    Merge(*q.FMergeQueries[m], nextIntersect);
  }
  const bool needsSort = q.FTopRows >= 0 || q.FOrderedResult || q.FGroupedResult;
  if (needsSort) SortRows(FRows);
  if (q.FTopRows >= 0 && FRows.size() > static_cast<std::size_t>(q.FTopRows))
    FRows.resize(static_cast<std::size_t>(q.FTopRows));
  if (q.FMaxNumOfRows >= 0 && FRows.size() > static_cast<std::size_t>(q.FMaxNumOfRows))
    FRows.resize(static_cast<std::size_t>(q.FMaxNumOfRows));
  for (TRow& r : FRows) {
    for (const auto& [field, content] : r.Blobs) {
      std::int32_t size = 0;
      FCursor.OpenBlob(field, r.data(), 2, false, false, size, false);
      if (!content.empty())
        FCursor.PutBlob(field, r.data(), 0, content.data(), static_cast<std::int32_t>(content.size()),
                        false);
    }
    FCursor.AppendRecord(r.data(), false, true, true, true, false);
    if (!r.Blobs.empty()) FCursor.FreeAllBlobs(true, false);
  }
  return true;
}

}  // namespace

// ---- execution ---------------------------------------------------------------------------------------

void ResetJoins(TDataQuery& Query) {
  for (auto& table : Query.FSourceTables) {
    table->FEndOfTable = false;
    table->FDataCursor->DropAllFilters();
    // The joins' filters went with the cursor's: each is built anew.
    for (auto& join : table->FJoins) join->ForgetJoinFilter();
  }
  Query.FWhereCostSet = false;
  Query.FTotalWhereCost = 0;
}

void WritePlanTables(TDataQuery& Query, TQueryPlan& Plan) {
  std::vector<TPlanTable> tables;
  for (auto& table : Query.FSourceTables)
    tables.push_back({table->FTableName, table->AliasName(), table->FExclusive,
                      table->FDataCursor->TotalRecordCount()});
  Plan.TablesInvolved(tables);
}

namespace {

TPlanIndexOrder IndexOrder(TDataQuery& Query, std::uint8_t Position) {
  TPlanIndexOrder order;
  TSourceTable* base = Query.MasterSourceTable();
  order.TableName = base != nullptr ? base->FTableName : std::string();
  if (Position == kNoIndexPos) {
    order.Kind = TPlanIndexOrder::Physical;
  } else if (Position == 0) {
    order.Kind = TPlanIndexOrder::Primary;
  } else {
    order.Kind = TPlanIndexOrder::Secondary;
    order.IndexName = GetShortString(base->FDataCursor->GetIndexDefinition(Position).IndexName,
                                     kMaxIndexNameLength);
  }
  return order;
}

void WriteCannedPlan(TDataQuery& Query, TQueryPlan& Plan) {
  WritePlanTables(Query, Plan);
  TPlanCannedResult canned;
  canned.SingleGroupedRow = Query.FSingleRowResult;
  canned.Grouped = Query.FGroupedResult && !Query.FSingleRowResult;
  for (auto& item : Query.FGroupByFields)
    if (item->FFieldNum >= 1 && item->FFieldNum <= Query.FResultFields.size())
      canned.GroupColumns.push_back(Query.FResultFields[item->FFieldNum - 1]->FResultName);
  canned.HasHaving = Query.FHavingExpressionTokens != nullptr;
  if (canned.HasHaving) canned.HavingText = ExpTokensToText(Query.FHavingExpressionTokens);
  canned.Distinct = Query.FDistinctResult;
  canned.Ordered = Query.FOrderedResult;
  canned.OrderedByExistingIndex = Query.FOrderByExistingIndex;
  if (canned.OrderedByExistingIndex) canned.ExistingIndex = IndexOrder(Query, Query.FOrderByIndexPos);
  canned.OrderCaseInsensitive = Query.FOrderByCaseInsensitive;
  for (auto& item : Query.FOrderByFields)
    if (item->FFieldNum >= 1 && item->FFieldNum <= Query.FResultFields.size())
      canned.OrderColumns.push_back(
          {Query.FResultFields[item->FFieldNum - 1]->FResultName, item->FDescending});
  canned.HasMergeQueries = !Query.FMergeQueries.empty();
  Plan.CannedResultSet(canned);
}

// The conjuncts of an AND tree.
void Conjuncts(TExpToken* Token, std::vector<TExpToken*>& Into) {
  if (Token == nullptr) return;
  if (Token->FTokenType == etBINARY && Token->FTokenOperator == eoAND) {
    Conjuncts(Token->FLeftExpToken, Into);
    Conjuncts(Token->FRightExpToken, Into);
    return;
  }
  Into.push_back(Token);
}

// No outer join may leave the table's row blank.
bool UnderOuterJoin(const TSourceTable& Table) {
  for (const TJoin* join = Table.FJoinedBy; join != nullptr; join = join->FSourceTable->FJoinedBy)
    if (join->FJoinType == jtLeftOuter || join->FJoinType == jtRightOuter) return true;
  return false;
}

}  // namespace

namespace {

std::int64_t FilterCost(const TFilter& Filter) {
  const TExpToken* tokens = Filter.FilterTokens();
  return tokens != nullptr ? tokens->FOptimizeCost : 0;
}

// A folded copy of Condition added as a filter on Table's cursor, its
// costs calculated, not yet active; null when the condition does not fold.
TFilter* AddWhereFilter(TDataQuery& Query, TExpToken* Condition, TSourceTable& Table) {
  TExpToken* folded = FoldExpTokens(Condition, &Query, &TDataQuery::ReadSourceField, true, false,
                                    Query.FLocaleID);
  if (folded == nullptr) return nullptr;
  TFilter* filter = nullptr;
  Table.FDataCursor->AddFilter(nullptr, {}, folded, true, nullptr, false, true, false, false,
                               filter);
  return filter;
}

// Activates a placed WHERE filter, counts its cost and writes its lines.
void KeepWhereFilter(TDataQuery& Query, TQueryPlan* Plan, TExpToken* Condition, TFilter* Filter,
                     TSourceTable& Table) {
  Table.FDataCursor->ActivateFilter(Filter);
  const std::int64_t cost = FilterCost(*Filter);
  Query.FTotalWhereCost += cost;
  Query.FWhereCostSet = true;
  if (Plan != nullptr) {
    const TExpToken* tokens = Filter->FilterTokens();
    Plan->FilterCondition(ExpTokensToText(Condition), Filter->Rewritten(), Filter->OptimizeLevel(),
                          tokens != nullptr ? tokens->FOptimizeCount : 0, cost, Table.FTableName,
                          Table.AliasName());
  }
}

}  // namespace

void ApplyWhereFilters(TDataQuery& Query, TQueryPlan* Plan) {
  std::vector<TExpToken*> conditions;
  Conjuncts(Query.FWhereExpressionTokens, conditions);
  if (!Query.FSelectState) Query.FSelectState = std::make_unique<TDataQuery::TSelectState>();
  std::vector<TExpToken*>& rest = Query.FSelectState->RowConditions;
  rest.clear();
  Query.FSelectState->UnoptimizedConditions.clear();
  // UPDATE and DELETE test their whole WHERE condition on each row.
  Query.FSelectState->RowConditionsSet = Query.FQueryType == qtSelect;
  if (conditions.empty()) return;
  const bool hasTextSearch = ExpTokensContainTextSearch(Query.FWhereExpressionTokens);
  const bool hasNot = ExpTokensContainNot(Query.FWhereExpressionTokens);
  if (Plan != nullptr) Plan->WhereHeader(hasTextSearch, hasNot);
  for (TExpToken* condition : conditions) {
    std::string aliases;
    if (!ExpTokensReferenceFields(condition) || ExpTokensContainAggregates(condition) ||
        Query.GetExpressionTables(aliases, condition) || aliases.empty() ||
        aliases.find(';') != std::string::npos) {
      rest.push_back(condition);
      continue;
    }
    TSourceTable* table = Query.FindSourceTable(aliases);
    if (table == nullptr || UnderOuterJoin(*table)) {
      if (Plan != nullptr && table != nullptr)
        Plan->OuterJoinCondition(ExpTokensToText(condition), table->FTableName, table->AliasName());
      rest.push_back(condition);
      continue;
    }
    // The optimizer's level is the filter's own (the filter turns and
    // folds its tree); a filter no index serves waits for the second pass.
    // A result answered from the cursor's record count needs every
    // condition as a filter.
    TFilter* filter = AddWhereFilter(Query, condition, *table);
    if (filter == nullptr) {
      rest.push_back(condition);
      continue;
    }
    if (filter->OptimizeLevel() == olNone && !Query.FSimpleFunctionResult && !Query.FLiveResult) {
      table->FDataCursor->DropFilter(filter, false);
      Query.FSelectState->UnoptimizedConditions.emplace_back(condition, table);
      continue;
    }
    KeepWhereFilter(Query, Plan, condition, filter, *table);
  }
}

void ApplyLiveWhereFilters(TDataQuery& Query, TQueryPlan* Plan) {
  ApplyWhereFilters(Query, Plan);
  // A live result is the base cursor as its filters leave it: nothing may
  // be left to test row by row. A condition without columns is decided
  // here, and a false one leaves no row.
  TSourceTable& base = *Query.MasterSourceTable();
  for (TExpToken* condition : Query.FSelectState->RowConditions) {
    if (ExpTokensReferenceFields(condition))
      Query.ExecuteError("Internal error: table filter error");
    EvaluateExpTokens(condition, nullptr, &Query, &TDataQuery::ReadSourceField, Query.FLocaleID);
    if (condition->FIsNull || !BooleanValue(condition)) {
      TExpToken* none = new TExpToken();
      none->FTokenType = etCONST;
      none->FDataType = dtBoolean;
      none->SetDataSize(2);
      std::memset(none->FValue, 0, 2);
      TFilter* filter = nullptr;
      base.FDataCursor->AddFilter(nullptr, {}, none, true, nullptr, false, true, false, false,
                                  filter);
      KeepWhereFilter(Query, Plan, condition, filter, base);
      break;
    }
  }
  Query.FSelectState->RowConditions.clear();
}

void ApplyUnoptimizedWhereFilters(TDataQuery& Query, TQueryPlan* Plan) {
  if (!Query.FSelectState) return;
  auto waiting = std::move(Query.FSelectState->UnoptimizedConditions);
  Query.FSelectState->UnoptimizedConditions.clear();
  std::vector<TExpToken*>& rest = Query.FSelectState->RowConditions;
  const bool joined = Query.FSourceTables.size() > 1;
  for (auto [condition, table] : waiting) {
    if (!joined) {
      rest.push_back(condition);
      continue;
    }
    TFilter* filter = AddWhereFilter(Query, condition, *table);
    if (filter == nullptr) {
      rest.push_back(condition);
      continue;
    }
    // Reading every record for a filter that costs more than the indexed
    // filters already placed would outweigh what it saves the joins.
    if (Query.FWhereCostSet && FilterCost(*filter) > Query.FTotalWhereCost) {
      table->FDataCursor->DropFilter(filter, false);
      rest.push_back(condition);
      continue;
    }
    KeepWhereFilter(Query, Plan, condition, filter, *table);
  }
}

void OrderJoins(TDataQuery& Query, TQueryPlan* Plan) {
  const bool joined = Query.FSourceTables.size() > 1;
  if (joined && !Query.FOrderByExistingIndex) {
    if (Plan != nullptr)
      Plan->JoinOrdering(TQueryPlan::JoinOrderText(Query), Query.FNoJoinOptimizations);
    const bool changed = OptimizeJoins(Query);
    if (Plan != nullptr) {
      if (Query.FNoJoinOptimizations) Plan->JoinsNotAttempted(true);
      else if (changed) Plan->OptimizedJoinOrdering(TQueryPlan::JoinOrderText(Query));
      else Plan->JoinsAlreadyOptimal();
    }
  }
}

void WriteScanPlan(TDataQuery& Query, TQueryPlan* Plan) {
  if (Plan == nullptr) return;
  const bool joined = Query.FSourceTables.size() > 1;
  std::vector<TExpToken*> rest;
  if (Query.FSelectState && Query.FSelectState->RowConditionsSet)
    rest = Query.FSelectState->RowConditions;
  else if (Query.FWhereExpressionTokens != nullptr)
    rest.push_back(Query.FWhereExpressionTokens);
  if (!rest.empty()) {
    // The conditions as one AND tree for its text (the AND nodes are
    // this text's own).
    TExpToken* all = nullptr;
    std::vector<TExpToken*> shells;
    for (TExpToken* condition : rest) {
      TExpToken* before = all;
      AndExpTokens(all, condition);
      if (before != nullptr) shells.push_back(all);
    }
    Plan->ScanExpression(ExpTokensToText(all));
    for (TExpToken* shell : shells) {
      shell->FLeftExpToken = nullptr;
      shell->FRightExpToken = nullptr;
      delete shell;
    }
  }
  if (joined && Query.FQueryType == qtSelect) Plan->JoinExecution(Query.FJoinOptimizeCosts);
}

bool TDataQuery::ExecuteSelect(TDataCursor*& ResultSet) {
  ResultSet = nullptr;
  if (FSelectState) {
    FSelectState->ValuesRead = false;
    FSelectState->Values.clear();
    FSelectState->CaseInsensitiveValues.clear();
  }
  for (auto& table : FSourceTables) {
    table->FEndOfTable = false;
    table->FRecordsRead = 0;
    table->FDataCursor->Refresh();
  }
  for (auto& table : FExtraTables)
    if (table->FDataCursor == nullptr)
      ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    else
      table->FDataCursor->Refresh();
  TQueryPlan plan(*FQueryStatement);
  const bool planned = GeneratePlan();
  if (FLiveResult) {
    if (FQueryStatement->ParametersCount() > 0) VerifyConditionsAgain(*this);
    ResetJoins(*this);
    if (planned) {
      WritePlanTables(*this, plan);
      plan.LiveResultSet(IndexOrder(*this, FResultTable->IndexPos()));
    }
    if (FWhereExpressionTokens != nullptr) ApplyLiveWhereFilters(*this, planned ? &plan : nullptr);
    FResultTable->SetToBegin();
    FRowsAffected = FResultTable->RecordCount();
    ResultSet = FResultTable;
    FIsOpen = true;
    return true;
  }
  if (FQueryStatement->ParametersCount() > 0) VerifyConditionsAgain(*this);
  if (planned && !FIdentityOnly) WriteCannedPlan(*this, plan);
  if (!FIdentityOnly) {
    ResetJoins(*this);
    TQueryPlan* planLines = planned ? &plan : nullptr;
    ApplyWhereFilters(*this, planLines);
    OrderJoins(*this, planLines);
    ApplyUnoptimizedWhereFilters(*this, planLines);
    WriteScanPlan(*this, planLines);
  }
  TDataCursor& result = *FResultTable;
  result.DropAllFilters();
  result.EmptyTable();
  TSelectRun run(*this);
  const bool completed = run.Run();
  result.ForceRefresh();
  result.InternalSetIndexPos(0);
  result.UpdateRangeSequenceNumbers();
  result.SetToBegin();
  FRowsAffected = result.RecordCount();
  ResultSet = FResultTable;
  FIsOpen = true;
  return completed;
}

// ---- IN sub-selects ----------------------------------------------------------------------------------

namespace {

// The comparison key of a value of a column's type.
std::string ValueKey(std::uint8_t DataType, const std::uint8_t* Value, std::size_t Size,
                     bool CaseInsensitive) {
  if (DataType == dtString) {
    std::string text(reinterpret_cast<const char*>(Value),
                     strnlen(reinterpret_cast<const char*>(Value), Size));
    if (CaseInsensitive)
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "S" + text;
  }
  if (DataType == dtFloat || DataType == dtTimeStamp) {
    double d = 0;
    std::memcpy(&d, Value, 8);
    if (d == 0) d = 0;  // -0 and 0 are equal
    return "F" + std::string(reinterpret_cast<const char*>(&d), 8);
  }
  return "V" + std::string(reinterpret_cast<const char*>(Value), Size);
}

const char kNullKey[] = "N";

}  // namespace

void TDataQuery::BuildSubSelectFilter(TExpToken* InToken) {
  if (!FSelectState) FSelectState = std::make_unique<TSelectState>();
  TSelectState& state = *FSelectState;
  if (FResultFields.empty() || FResultTable == nullptr)
    ExecuteError("Internal error: sub-query has no result");
  const TResultField& column = *FResultFields.front();
  TDataCursor& result = *FResultTable;
  const TFieldDefinition* definition = result.GetFieldDefinition(column.FResultNum);
  if (definition == nullptr) ExecuteError("Internal error: sub-query has no result");
  TExpToken* outer = InToken->GetArgumentExpToken(0);
  const bool caseInsensitive = outer != nullptr && IsCaseFunctionOfField(outer) &&
                               IsCaseFunctionOfField(column.FExpressionTokens) &&
                               outer->FTokenOperator == column.FExpressionTokens->FTokenOperator;
  if (!state.ValuesRead) {
    state.Values.clear();
    state.CaseInsensitiveValues.clear();
    std::vector<std::uint8_t> buffer(result.RecordSize(), 0);
    std::vector<std::uint8_t> value(std::max<std::size_t>(definition->DataSize, 64) + 1, 0);
    result.SetToBegin();
    while (result.GetNextRecord(buffer.data()) == 0) {
      if (TDataCursor::GetRecordStatus(buffer.data()) != kRecordInUse) continue;
      std::fill(value.begin(), value.end(), std::uint8_t{0});
      bool blank = false;
      result.GetField(column.FResultNum, buffer.data(), value.data(), blank);
      if (blank) {
        state.Values.insert(kNullKey);
        state.CaseInsensitiveValues.insert(kNullKey);
        continue;
      }
      state.Values.insert(ValueKey(definition->DataType, value.data(), definition->DataSize, false));
      state.CaseInsensitiveValues.insert(
          ValueKey(definition->DataType, value.data(), definition->DataSize, true));
    }
    result.SetToBegin();
    state.ValuesRead = true;
  }
  state.MatchCount = 0;
  if (outer == nullptr) return;
  TDataQuery* outerQuery = FParentQuery != nullptr ? FParentQuery : this;
  EvaluateExpTokens(outer, nullptr, outerQuery, &TDataQuery::ReadSourceField, outerQuery->FLocaleID);
  if (outer->FIsNull) {
    state.MatchCount = state.Values.count(kNullKey) != 0 ? 1 : 0;
    return;
  }
  std::vector<std::uint8_t> value(
      std::max<std::size_t>({static_cast<std::size_t>(definition->DataSize),
                             static_cast<std::size_t>(std::max(outer->FDataSize, 0)), 64}) + 1,
      0);
  std::memcpy(value.data(), outer->FValue, static_cast<std::size_t>(std::max(outer->FDataSize, 0)));
  if (outer->FDataType != definition->DataType &&
      !ConvertDataValue(outer->FDataType, static_cast<std::uint16_t>(outer->FDataSize),
                        outer->FDataDecimals, definition->DataType, definition->DataSize,
                        definition->DataDecimals, value.data()))
    return;
  const std::string key =
      ValueKey(definition->DataType, value.data(), definition->DataSize, caseInsensitive);
  const auto& values = caseInsensitive ? state.CaseInsensitiveValues : state.Values;
  state.MatchCount = values.count(key) != 0 ? 1 : 0;
}

std::int64_t TDataQuery::ResultTableRecordCount() {
  return FSelectState ? FSelectState->MatchCount : 0;
}

}  // namespace tarvel
