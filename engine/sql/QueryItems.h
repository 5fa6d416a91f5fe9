#pragma once
// The clause objects of a parsed SQL statement: select-list columns,
// assigned columns and values, column and index definitions, ORDER BY and
// GROUP BY items, JOIN clauses, source tables and their joins.
//
// Each object belongs to one TDataQuery (DataQuery.h) and owns the
// expression trees in its fields (freed with FreeExpTokens); the parsers
// fill them, preparation completes the members marked "prep".
// Threads: used by the statement's thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/SpareBlocks.h"
#include "engine/sql/SqlTypes.h"
#include "engine/expr/CursorServices.h"
#include "engine/expr/ExpToken.h"
#include "engine/files/IndexFormat.h"

namespace tarvel {

// Freed assigned columns and values whose memory a thread keeps.
constexpr std::size_t kSpareItems = 64;

class TDataQuery;
class TDataDirectory;
class TDataCursor;
class TSourceTable;
class TLeftInsertTarget;

// The folder a table name's path part names in a local session (Path ends
// in "\", "/" already turned into "\"): a relative path is taken under
// the folder of the statement's database Own, not the process's working
// folder; a rooted path ("\..." or one with a drive) names that folder.
// Returned without a trailing "\".
std::string LocalTableFolder(const std::string& Path, const TDataDirectory* Own);

// One select-list column.
class TResultField {
 public:
  explicit TResultField(TDataQuery* Owner) : FDataQuery(Owner) {}
  ~TResultField();
  TResultField(const TResultField&) = delete;
  TResultField& operator=(const TResultField&) = delete;

  const std::string& FieldName() const { return FFieldName; }
  // Stores Value when it differs; when FResultName is still empty and Value
  // is not "*", Value also becomes the result name.
  void SetFieldName(const std::string& Value);

  TDataQuery* FDataQuery;
  TSourceTable* FSourceTable = nullptr;  // prep
  std::string FFieldName;                // "*" for all columns
  std::uint16_t FFieldNum = 0;           // prep
  std::string FAliasName;                // qualifier of t.col
  std::uint8_t FDataType = 0, FSubType = 0;
  std::uint16_t FDataSize = 0;
  std::uint8_t FDataDecimals = 0;
  std::string FResultName;
  bool FAutoResultName = true;  // false after an explicit column correlation name
  std::uint16_t FResultNum = 0;                          // prep
  std::uint8_t FResultDataType = 0, FResultSubType = 0;  // prep
  std::uint16_t FResultDataSize = 0;                     // prep
  std::uint8_t FResultDataDecimals = 0;                  // prep
  bool FIsExpression = false;
  TResultCalculation FCalculationType = rcNone;
  std::uint16_t FCountNum = 0, FSumNum = 0;  // prep
  bool FCountAll = false;                    // prep
  std::string FListSeparator = ",";
  bool FIsHidden = false;
  bool FIsAggregateExpression = false;
  std::string FExpressionLiteral;
  TExpToken* FExpressionTokens = nullptr;
  std::string FResultExpressionLiteral;
  TExpToken* FResultExpressionTokens = nullptr;  // the column correlation name
};

// One assigned column of INSERT or UPDATE.
class TUpdateField {
 public:
  explicit TUpdateField(TDataQuery* Owner) : FDataQuery(Owner) {}
  ~TUpdateField();
  TUpdateField(const TUpdateField&) = delete;
  TUpdateField& operator=(const TUpdateField&) = delete;
  // Every INSERT and UPDATE makes one for each column it assigns (an
  // INSERT without a column list one for each column of its table): their
  // memory is kept for the next statement's (SpareBlocks.h).
  static void* operator new(std::size_t Size) {
    return TSpareBlocks<TUpdateField, kSpareItems>::Take(Size);
  }
  static void operator delete(void* Block, std::size_t Size) noexcept {
    TSpareBlocks<TUpdateField, kSpareItems>::Give(Block, Size);
  }

  TDataQuery* FDataQuery;
  TSourceTable* FSourceTable = nullptr;
  std::string FFieldName;  // "*": every column of an INSERT without a column list
  std::uint16_t FFieldNum = 0;
  std::string FAliasName;
  std::uint8_t FDataType = 0, FSubType = 0;
  std::uint16_t FDataSize = 0;
  std::uint8_t FDataDecimals = 0;
  std::string FExpressionLiteral;
  TExpToken* FExpressionTokens = nullptr;  // the column token
  // A column of an INSERT's "*" has no token of its own: where the "*"
  // stood, for its errors.
  std::int32_t FLine = 0, FColumn = 0;
};

// One assigned value of INSERT VALUES or UPDATE SET.
class TUpdateValue {
 public:
  explicit TUpdateValue(TDataQuery* Owner) : FDataQuery(Owner) {}
  ~TUpdateValue();
  TUpdateValue(const TUpdateValue&) = delete;
  TUpdateValue& operator=(const TUpdateValue&) = delete;
  // One for each assigned value, kept as TUpdateField's are.
  static void* operator new(std::size_t Size) {
    return TSpareBlocks<TUpdateValue, kSpareItems>::Take(Size);
  }
  static void operator delete(void* Block, std::size_t Size) noexcept {
    TSpareBlocks<TUpdateValue, kSpareItems>::Give(Block, Size);
  }

  TDataQuery* FDataQuery;
  std::string FExpressionLiteral;
  TExpToken* FExpressionTokens = nullptr;
};

// CHARCASE values of a column.
constexpr std::uint8_t ccNoChange = 0, ccLower = 1, ccUpper = 2;

// One column definition (CREATE TABLE) or column change (ALTER TABLE).
class TCreateField {
 public:
  explicit TCreateField(TDataQuery* Owner) : FDataQuery(Owner) {}
  ~TCreateField();
  TCreateField(const TCreateField&) = delete;
  TCreateField& operator=(const TCreateField&) = delete;

  TDataQuery* FDataQuery;
  std::string FFieldName;     // the existing name for REDEFINE and DROP
  std::string FNewFieldName;  // new name of a renaming REDEFINE
  std::uint16_t FFieldNum = 0;
  std::uint8_t FDataType = 0, FSubType = 0;
  std::uint16_t FLength = 0;  // strings: size less the terminator; BYTES, VARBYTES: size
  std::uint8_t FDecimals = 0;
  std::string FDescription;
  bool FDescriptionSet = false;
  bool FRequired = false, FRequiredSet = false;
  std::uint8_t FCharCase = ccNoChange;
  bool FCharCaseSet = false;
  std::uint8_t FCompression = 0;
  bool FCompressionSet = false;
  std::string FMinimumValue;
  bool FMinimumValueSet = false;
  std::string FMaximumValue;
  bool FMaximumValueSet = false;
  std::string FDefaultValue;
  bool FDefaultValueSet = false;
  bool FAddField = false, FRedefineField = false, FDropField = false;
  std::uint16_t FAtPos = 0;  // AT n; 0 when not given
  std::string FExpressionLiteral;
  TExpToken* FExpressionTokens = nullptr;  // the name token, with the parsed type
  std::string FNewExpressionLiteral;
  TExpToken* FNewExpressionTokens = nullptr;  // new-name token of a renaming REDEFINE
  bool FOnlyIfExists = false;
  bool FOnlyIfNotExists = false;
};

class TCreateIndexField {
 public:
  explicit TCreateIndexField(TDataQuery* Owner) : FDataQuery(Owner) {}
  ~TCreateIndexField();
  TCreateIndexField(const TCreateIndexField&) = delete;
  TCreateIndexField& operator=(const TCreateIndexField&) = delete;

  TDataQuery* FDataQuery;
  std::string FFieldName;
  bool FDescending = false;
  std::string FExpressionLiteral;  // the item's text, an ASC/DESC word included
  TExpToken* FExpressionTokens = nullptr;
};

// One index definition or index change.
class TCreateIndex {
 public:
  explicit TCreateIndex(TDataQuery* Owner) : FDataQuery(Owner) {}

  TDataQuery* FDataQuery;
  std::string FIndexName;  // empty for the primary index
  std::vector<std::unique_ptr<TCreateIndexField>> FFieldsList;
  bool FUnique = false;
  bool FCaseInsensitive = false;
  std::uint8_t FCompressionLevel = icNone;  // TIndexCompression
  bool FNoKeyStats = false;
  bool FAddIndex = false, FRedefineIndex = false, FDropIndex = false;
  bool FTextIndex = false;
  // A PRIMARY KEY clause (column or table level, or ALTER TABLE's); false
  // for a column's UNIQUE clause and for CREATE INDEX.
  bool FPrimaryKey = false;
  std::int32_t FLine = 0, FColumn = 0;  // source position for error messages
};

class TOrderByField {
 public:
  explicit TOrderByField(TDataQuery* Owner) : FDataQuery(Owner) {}
  ~TOrderByField();
  TOrderByField(const TOrderByField&) = delete;
  TOrderByField& operator=(const TOrderByField&) = delete;

  TDataQuery* FDataQuery;
  std::string FFieldName;
  std::string FAliasName;
  std::uint16_t FFieldNum = 0;  // 1-based column position of an integer item, else prep
  bool FDescending = false;
  std::string FExpressionLiteral;
  TExpToken* FExpressionTokens = nullptr;
};

class TGroupByField {
 public:
  explicit TGroupByField(TDataQuery* Owner) : FDataQuery(Owner) {}
  ~TGroupByField();
  TGroupByField(const TGroupByField&) = delete;
  TGroupByField& operator=(const TGroupByField&) = delete;

  TDataQuery* FDataQuery;
  std::string FFieldName;
  std::string FAliasName;
  std::uint16_t FFieldNum = 0;
  std::string FExpressionLiteral;
  TExpToken* FExpressionTokens = nullptr;
};

// A JOIN clause as written. Owns the ON condition.
class TJoinExpression {
 public:
  TJoinExpression(TDataQuery* Owner, TJoinType JoinType, TExpToken* NextJoinToken,
                  TSourceTable* TargetTable)
      : FDataQuery(Owner), FJoinType(JoinType), FTargetTable(TargetTable),
        FJoinTokens(NextJoinToken) {}
  ~TJoinExpression();
  TJoinExpression(const TJoinExpression&) = delete;
  TJoinExpression& operator=(const TJoinExpression&) = delete;

  TDataQuery* FDataQuery;
  TJoinType FJoinType;
  TSourceTable* FTargetTable;
  TExpToken* FJoinTokens;
};

// A join from a source table to a target table. Owns its condition tree.
class TJoin {
 public:
  TJoin(TSourceTable* Owner, TJoinType JoinType, TExpToken* NextJoinToken,
        TSourceTable* TargetTable)
      : FSourceTable(Owner), FJoinType(JoinType), FTargetTable(TargetTable),
        FJoinTokens(NextJoinToken) {}
  ~TJoin();
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TExpToken* JoinTokens() const { return FJoinTokens; }

  // ---- joined reading (SourceTable.cpp) ----------------------------------------
  // With a token: the join takes JoinType and NextJoinToken is ANDed to its
  // condition (ownership passes).
  void AddJoinTokens(TJoinType JoinType, TExpToken* NextJoinToken);
  // Flips every comparison of the condition (below NOT, AND, OR and other
  // non-comparison binary nodes), so that the other table's side is left.
  void FlipJoinTokens();
  // True when the condition compares a field-bearing side of ParentTable,
  // or a join of the target depends upon it.
  bool DependsUpon(const TSourceTable* ParentTable) const;
  // Starts the target on its first row joined to the source table's
  // current row; true when one exists, and always for a left outer join
  // (the target then shows no row).
  bool InitializeJoin();
  // The same, starting the target on its last joined row.
  bool InitializeJoinBackward();
  // The condition as a filter on the target's cursor: added (with its plan
  // lines) and activated the first time in an execution, re-bound to the
  // joining tables' current rows afterwards. A condition that cannot be a
  // cursor filter is tested on each candidate row instead.
  // ToBegin: the target is read forward from its beginning next; a local
  // cursor in physical order is then left before its first joined row
  // (TDataCursor::ResetFilterToBegin) instead of being placed again.
  void BuildJoinFilter(bool ToBegin = false);
  // A filter tree for the target's cursor built from Token: the parts that
  // refer to the target keep its columns, the parts that refer only to
  // other tables become constants evaluated now and re-evaluated by
  // TDataCursor::ResetFilter (FParamExpToken); comparisons are turned so
  // that the target's side stands left. Null when Token holds something a
  // filter cannot evaluate (an IN sub-select, an aggregate, a column of no
  // source table).
  // BoundSides, when given, receives those parts (each constant's
  // FParamExpToken).
  TExpToken* BuildNextJoinFilter(TExpToken* NextToken,
                                 std::vector<TExpToken*>* BoundSides = nullptr);
  // Forgets the filter (dropped from the cursor by the caller or not yet
  // made) so that the next InitializeJoin builds it anew.
  void ForgetJoinFilter();
  // The level of the condition's filter on the target's cursor (olNone for
  // a condition tested row by row), costs not calculated.
  TOptimizeLevel GetConditionOptimizeLevel();
  // True when candidate rows of the target must be tested against the
  // condition (it has no filter).
  bool TestsConditionPerRow() const { return FJoinTokens != nullptr && FJoinFilterHandle == nullptr; }

  TSourceTable* FSourceTable;
  TJoinType FJoinType;
  TSourceTable* FTargetTable;
  TExpToken* FJoinTokens;
  void* FJoinFilterHandle = nullptr;
  TOptimizeLevel FJoinOptimizeLevel = olNone;
  bool FScanTokensGenerated = false;
  // The condition cannot be a cursor filter (found at the first build).
  bool FConditionPerRow = false;

  // ---- joined rows met again ----------------------------------------------------------------
  // In one execution of a SELECT, a joining row whose joined values were
  // met before (the same bytes of the joining columns the filter's
  // constants are taken from) gets the target's rows those values found,
  // copied, instead of the filter re-bound and the target's cursor read
  // again. Used only where those values alone decide the target's rows:
  // the condition is a cursor filter whose constants are plain columns of
  // the joining tables, the target has no join scan expression, no BLOB
  // column and a local cursor; kept while the target's table shows the
  // state the rows were read in (its update stamps and records used).
  // Forgotten with the join's filter (ForgetJoinFilter) and at the end of
  // the execution (DropKeptRows).
  // Gives the target the rows kept for the joining values now, or
  // prepares the keeping of the rows the target reads next; true for the
  // former.
  bool ReplayKeptRows();
  // A row the target reads while rows are being kept; the end of them.
  void KeepRow(const std::vector<std::uint8_t>& Row);
  void EndKeptRows();
  // Gives back the kept rows' memory (the end of an execution).
  void DropKeptRows();
  // A row kept for the target: the Index-th kept row.
  const std::uint8_t* KeptRow(std::size_t Index) const {
    return FKeptRows.data() + Index * FKeptRowSize;
  }

 private:
  bool StartTarget(bool Backward);
  // Decides at the filter's first build whether joined rows may be kept;
  // BoundSides are the joining sides whose values became its constants.
  void DecideKeptRows(const std::vector<TExpToken*>& BoundSides);
  std::array<std::int32_t, 4> TargetTableState() const;

  bool FKeepsRows = false;
  // The joining columns whose bytes key the kept rows: where they stand
  // in their tables' current rows (the NULL flag and the value).
  struct TKeyColumn {
    const TSourceTable* Table = nullptr;
    std::int32_t Offset = 0;
    std::int32_t Size = 0;
  };
  std::vector<TKeyColumn> FKeyColumns;
  struct TKeptRun {
    std::size_t First = 0;
    std::size_t Count = 0;
  };
  std::unordered_map<std::string, TKeptRun> FKeptRuns;
  std::vector<std::uint8_t> FKeptRows;
  std::size_t FKeptRowSize = 0;
  std::array<std::int32_t, 4> FKeptState{};
  // The key of the rows being kept, their first index, while the target
  // reads them.
  std::string FKey;
  bool FKeeping = false;
  std::size_t FKeepingFrom = 0;
};

// FlipCompareExpToken (a < b becomes b > a) with the operator's text
// turned as well.
void FlipJoinComparison(TExpToken& Token);

// A table named by the statement: its directory and cursor, its current
// row while rows are read, and its joins to the tables joined to it.
class TSourceTable final : public TSourceTableServices {
 public:
  explicit TSourceTable(TDataQuery* Owner) : FDataQuery(Owner) {}
  // Frees the join scan tree, the joins and the row; closes the cursor (a
  // temporary table is freed) and the directory. The cursor of an INSERT's
  // target whose last execution appended its row (FLeaveCursor) is left to
  // its directory instead, while its table is in the directory's
  // transaction, for the next INSERT into the table (Open).
  ~TSourceTable() override;
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;
  // Every statement makes one for each table it names: kept as its items
  // are (SpareBlocks.h).
  static void* operator new(std::size_t Size) { return TSpareBlocks<TSourceTable>::Take(Size); }
  static void operator delete(void* Block, std::size_t Size) noexcept {
    TSpareBlocks<TSourceTable>::Give(Block, Size);
  }

  // TSourceTableServices.
  TDataCursorServices* DataCursor() override;
  std::string TableName() const override { return FTableName; }

  // ---- opening (SourceTable.cpp) ----------------------------------------------------
  // Opens the directory (by path; the in-memory database and a server's
  // databases by name) and a cursor on the table, read-only unless
  // WantLive, exclusive when EXCLUSIVE was written. The target of an
  // INSERT takes the cursor an earlier INSERT into the table left to the
  // directory, if any, instead of opening one.
  void Open(bool WantLive);
  // Open's taking of the cursor an INSERT left to the directory: true when
  // the cursor left is open on this table as Open would open it (read-write,
  // EXCLUSIVE alike) and its table still in the transaction. Anything else
  // left is freed.
  bool TakeLeftCursor(bool WantLive);
  // A zero-filled current-row buffer of the cursor's record size.
  void InitializeCurRecordBuffer();
  // The physical field number of a name (0 when none).
  std::uint16_t FindField(const std::string& SourceFieldName);

  // ---- reading the current row's columns ----------------------------------------------------
  // How TDataQuery::ReadSourceField reads column FieldNum of the current
  // row. Direct: the value lies in FCurRecordBuffer at a place known in
  // advance, read there without asking the cursor; every other column
  // (BLOBs, numbers without a definition, definitions that do not fit the
  // record) is read through the cursor. Found out at the column's first
  // read and kept until the row buffer is made anew
  // (InitializeCurRecordBuffer): the cursor is opened once, before it, and
  // the definitions of an open cursor do not change.
  struct TColumnRead {
    bool Known = false;
    bool Direct = false;
    // RecordID or RecordHash: no NULL flag before the value, never NULL.
    bool System = false;
    // A string: the value's size is its length plus one.
    bool String = false;
    // Of the column's NULL flag, its value following; of the value itself
    // for a System column.
    std::int32_t Offset = 0;
    std::int32_t DataSize = 0;
  };
  // REQUIRES: the cursor is open and FCurRecordBuffer is not empty.
  const TColumnRead& ColumnRead(std::uint16_t FieldNum) {
    const std::size_t slot = ColumnReadSlot(FieldNum);
    if (slot < FColumnReads.size() && FColumnReads[slot].Known) return FColumnReads[slot];
    return FindColumnRead(FieldNum);
  }
  std::string FindFirstFieldName(std::uint16_t& FieldNumber);

  // ---- reading one table ----------------------------------------------------------------
  // Forward from the cursor's position to the next row in use that passes
  // the join scan expression and the condition of the join this table is
  // the target of; FEndOfTable at the end (the row then blank).
  void FirstRecord();
  void NextRecord();
  void RefreshRecord();
  // The mirror: backward to the prior such row; FBeginOfTable at the
  // beginning (the row then blank).
  void LastRecord();
  void PriorRecord();
  // ---- reading with the joins (nested loops, deepest join first) ---------------------
  bool FirstRecordRead(TJoinType JoinType);
  bool NextRecordRead();
  bool PriorJoinReadNext(std::int32_t JoinPos);
  bool StartJoins(std::size_t FromPos);
  // Backward reading: the combined rows of FirstRecordRead and
  // NextRecordRead in the opposite order, each join's target read from its
  // last matching row.
  bool LastRecordRead(TJoinType JoinType);
  bool PriorRecordRead();
  bool PriorJoinReadPrior(std::int32_t JoinPos);
  bool StartJoinsBackward(std::size_t FromPos);
  bool RefreshRecordRead();
  // The current row passes the join scan expression.
  bool MatchesJoinScan();
  // The current row passes the condition of the join that targets it.
  bool MatchesJoinCondition();

  // ---- joins ------------------------------------------------------------------------------------
  // Merges the condition into the first join to NewTargetTable of type
  // jtNone or NewJoinType; else appends a new join.
  void AddJoin(TJoinType NewJoinType, TExpToken* NextJoinToken, TSourceTable* NewTargetTable);
  // Each typed join's target gets this table's join order + 1, recursively.
  void BumpJoinOrders();
  // 1 + the index of the last join whose target ExistingJoin depends upon.
  std::int32_t GetJoinPosition(const TJoin* ExistingJoin) const;
  bool IsJoinedTo(TJoinType NewJoinType, const TSourceTable* NewTargetTable) const;
  TJoin* GetJoin(TJoinType NewJoinType, const TSourceTable* NewTargetTable) const;
  void AddJoinScanTokens(TExpToken* NextJoinToken);
  // Only while the table has no cursor, and only when the value (with every
  // "/" made "\") differs from the current name. A value with a path keeps
  // its file name without the data-file extension as the table name and
  // its path part as the directory name ("Memory" for the in-memory
  // database; a database name when the engine runs as a server); a plain
  // name takes the statement's directory. An empty correlation name becomes
  // the table name.
  void SetTableName(const std::string& Value);
  // The directory name of a plain name: the statement's directory's.
  void SetOwnDirectoryName(const TDataDirectory* Directory);
  const std::string& AliasName() const { return FAliasName; }
  void SetAliasName(const std::string& Value);

  TDataQuery* FDataQuery;
  TDataDirectory* FDataDirectory = nullptr;
  TDataCursor* FDataCursor = nullptr;
  // The last execution of the INSERT whose target this is appended its
  // row: the cursor may be left for the next INSERT.
  bool FLeaveCursor = false;
  std::uint16_t FJoinOrder = 0;
  std::uint16_t FOutputOrder = 0;  // 1-based position in the statement text
  std::string FDirectoryName;
  std::string FTableName;
  std::string FAliasName;
  bool FExclusive = false;
  std::uint16_t FRecordSize = 0;
  std::vector<std::uint8_t> FCurRecordBuffer;
  // ColumnRead's answers: RecordHash (65534), RecordID (65535), then by
  // field number.
  std::vector<TColumnRead> FColumnReads;
  static std::size_t ColumnReadSlot(std::uint16_t FieldNum) {
    return static_cast<std::uint16_t>(FieldNum + 2u);
  }
  const TColumnRead& FindColumnRead(std::uint16_t FieldNum);
  std::vector<std::unique_ptr<TJoin>> FJoins;
  bool FBeginOfTable = false, FEndOfTable = false;
  // The cursor stands before its first row already (its join filter was
  // re-bound with ResetFilterToBegin): FirstRecord need not place it.
  bool FPlacedAtBegin = false;
  // Records read in the current execution (each record the cursor hands
  // over, whether or not it passes, and each row replayed from the join's
  // kept rows).
  std::int64_t FRecordsRead = 0;
  // The join whose kept rows this table replays (FReplayNext up to
  // FReplayEnd), or which keeps the rows this table reads; null for
  // neither.
  TJoin* FReplayJoin = nullptr;
  std::size_t FReplayNext = 0, FReplayEnd = 0;
  TJoin* FKeepingJoin = nullptr;
  TExpToken* FJoinScanTokens = nullptr;
  std::int32_t FLine = 0, FColumn = 0;  // position of the table name
  // The typed join whose target this table is (set when the joins are
  // settled); its condition is tested on each candidate row.
  TJoin* FJoinedBy = nullptr;
  // Owned: the holder this INSERT target's cursor was taken from
  // (TakeLeftCursor), its cursor and row memory taken, to leave them in
  // again at the end of the statement instead of making a new one.
  TLeftInsertTarget* FLeftHolder = nullptr;
};

// A list of correlation names, sorted and searched without regard to case
// (CompareTextInsensitive).
class TSourceAliasStringList {
 public:
  void Add(const std::string& S) { FItems.push_back(S); }
  void Sort();
  // True when S is present, Index at the first equal one; else false and
  // Index at the insertion position. REQUIRES: the list is sorted.
  bool Find(const std::string& S, std::int32_t& Index) const;
  const std::vector<std::string>& Items() const { return FItems; }

 private:
  std::vector<std::string> FItems;
};

}  // namespace tarvel
