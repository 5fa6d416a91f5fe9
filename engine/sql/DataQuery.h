#pragma once
// TDataQuery: one parsed SQL statement (or one SELECT inside a statement).
//
// The top query belongs to a TQueryStatement (QueryStatement.h). Below it
// hang sub-queries (the SELECT of INSERT ... SELECT, the SELECTs of
// IN (SELECT ...)) and merge queries (the further SELECTs of UNION,
// INTERSECT and EXCEPT, in text order). A query owns every object of its
// clauses (QueryItems.h), every expression tree in its fields, its string
// lists and its field and index definitions.
//
// The parsers (QueryParser*.cpp) fill the model from the statement's shared
// expression parser; TableDefinitions.cpp turns column and index clauses
// into the engine's field and index definitions. Fields marked "prep" are
// set by preparation. The flags whose names end in Set record that a clause
// gave the value, so that ALTER TABLE keeps the table's value otherwise.
//
// Failure: every parse error is engine error 11949 raised through the
// statement's parser or verifier; a query partly filled by a failed parse
// is safe to destroy. Threads: used by the statement's thread only.

#include <array>
#include <bitset>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/ExpressionParser.h"
#include "engine/expr/QueryServices.h"
#include "engine/expr/SubSelectServices.h"
#include "engine/files/IndexFormat.h"
#include "engine/base/FieldDefinition.h"
#include "engine/base/SpareBlocks.h"
#include "engine/sql/QueryItems.h"
#include "engine/sql/SqlTypes.h"

namespace tarvel {

class TQueryStatement;
class TDataSession;
class TExpressionVerifier;
class THeldFile;

// Most field definitions a statement builds, and the index slots.
constexpr std::int32_t kMaxQueryFieldDefinitions = 1024;
// The most queries one SELECT may join with UNION, INTERSECT and EXCEPT
// (the first SELECT not counted).
constexpr std::int32_t kMaxMergeQueries = 1024;
constexpr std::int32_t kQueryIndexSlots = 32;

class TDataQuery : public TDataQueryServices, public TSubSelectQueryServices {
 public:
  explicit TDataQuery(TQueryStatement* Owner);
  ~TDataQuery() override;
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;
  // One query (at least) comes and goes with every statement: its memory
  // is kept for the next one (SpareBlocks.h).
  static void* operator new(std::size_t Size) { return TSpareBlocks<TDataQuery>::Take(Size); }
  static void operator delete(void* Block, std::size_t Size) noexcept {
    TSpareBlocks<TDataQuery>::Give(Block, Size);
  }

  // ---- sub-queries and merge queries (ownership passes) ---------------------
  void AddSubQuery(std::unique_ptr<TDataQueryServices> NewSubQuery) override;
  void AddSubQuery(std::unique_ptr<TDataQuery> NewSubQuery);
  void AddMergeQuery(std::unique_ptr<TDataQuery> NewMergeQuery);

  // ---- parsing (QueryParser.cpp) ---------------------------------------------
  // Parses one statement from the statement's parser, starting at the
  // current token; records CallingQuery as the parent. Nothing while the
  // query is open.
  void ParseQuery(TDataQueryServices* CallingQuery) override;
  void ParseQuery(TDataQuery* CallingQuery);

  // ---- services for the expression layer -------------------------------------
  void SetWantLiveResult(bool Value) override { FWantLiveResult = Value; }
  void SetSubSelectType(TSubSelectType Value) override { FSubSelectType = Value; }
  std::string StatementText() const override { return FStatementText; }
  // Filters of a sub-select come with the execution of queries; until then
  // these raise the "not available" execution error.
  TSubSelectQueryServices* SubSelectQuery() override { return this; }
  void BuildSubSelectFilter(TExpToken* InToken) override;
  std::int64_t ResultTableRecordCount() override;
  // Reads the values of this IN sub-select's result (once per execution of
  // the outer statement), so that testing a value reads no table.
  void ReadSubSelectValues();

  // ---- table definitions (TableDefinitions.cpp) -------------------------------
  // CREATE TABLE: empties both definition lists, then builds the field
  // definition in slot i (field number i + 1) from column clause i, the primary index in slot 0
  // (the PRIMARY KEY clause, or the record identifier alone without one),
  // the secondary indexes in slots 1..FIndexCount (UNIQUE clauses) and the
  // full-text definition in slot 31. Errors through the verifier.
  void BuildCreateTableDefinitions();
  // One index clause as an index definition; its key fields are looked up
  // in FieldDefinitions[0..FieldCount - 1] ("RecordID" -1, "RecordHash" -2).
  void BuildIndexDefinition(const TCreateIndex& Index, TIndexDefinition& Definition,
                            TFieldDefinition* const* FieldDefinitions,
                            std::int32_t FieldCount);
  void BuildTextIndexDefinition(const TCreateIndex* Index, TIndexDefinition& Definition,
                                TFieldDefinition* const* FieldDefinitions,
                                std::int32_t FieldCount);
  // A column clause as a field definition with number FieldNum.
  static void BuildFieldDefinition(const TCreateField& Field, std::uint16_t FieldNum,
                                   TFieldDefinition& Definition);
  // Frees the first FFieldCount definitions, zeroes FFieldCount and every slot.
  void FreeFieldDefinitions();
  // Frees slots 0..FIndexCount and 31, zeroes FIndexCount and every slot.
  void FreeIndexDefinitions();

  // ---- preparation and execution (QueryExecution.cpp) ------------------------------
  // Prepares the sub-queries and merge queries first, then this statement by
  // its kind: SELECT, INSERT, UPDATE and DELETE by the query side below;
  // CREATE TABLE, ALTER TABLE and CREATE INDEX build their definitions
  // (TableDefinitions.cpp); the other table statements locate their table;
  // the transaction statements need nothing.
  void PrepareQuery();
  // Runs the prepared statement: the plan header, every sub-query and merge
  // query (the first aborted one makes this one return false at once), the
  // statement by its kind, the execution time and the plan footer.
  // ResultSet receives a SELECT's result cursor (null for other kinds).
  // False when a SELECT was aborted through the progress callback.
  bool ExecuteQuery(TDataCursor*& ResultSet);

  // ---- queries: preparation and results (QueryPrepare.cpp, QueryResult.cpp) ----
  // Prepares a SELECT: opens its tables, binds and names its columns, runs
  // the ORDER BY / GROUP BY / DISTINCT / HAVING / set-operation checks,
  // decides between a live and a canned result and creates the canned
  // result table. Errors through the verifier (11949).
  void PrepareSelect();
  // Runs a prepared SELECT: ResultSet receives the result cursor; false
  // when the progress callback aborted.
  bool ExecuteSelect(TDataCursor*& ResultSet);
  // Closes (freeing a temporary table) and frees the result cursor unless
  // it is the base table's own, and closes the result directory.
  void CloseResultTable();
  // Copies the result (the master source table's cursor for an in-place
  // result) to NewTableName of NewDataDirectoryName with its indexes; the
  // statement's progress callback receives the copy's progress.
  void SaveResultToTable(const std::string& NewDataDirectoryName,
                         const std::string& NewTableName, bool SendProgress);
  // The source table of a column: "*" (or an empty name with
  // AllowEmptyName) stands for the table of the correlation name (the
  // first table without one); otherwise the first table (of that name)
  // having the field, FieldNum receiving its number. Null when none.
  TSourceTable* FindSourceTableForField(const std::string& AliasName,
                                        const std::string& FieldName, std::uint16_t& FieldNum,
                                        bool AllowEmptyName) const;
  // Table-set analysis: Aliases receives the correlation names a tree
  // refers to (";" between them); true when the tree is "mixed" (spans
  // several tables other than as one comparison of two columns).
  bool GetExpressionTables(std::string& Aliases, TExpToken* Token);
  static bool MergeTableSets(const std::string& A, const std::string& B, std::string& Result);
  bool ContainsJoinCondition(TExpToken* Token);
  // Field callbacks. BindSourceField (client: the query being verified)
  // binds a column token to its source table and field and gives it the
  // field's type; a column of an IN sub-select stands for that
  // sub-select's result column. ReadSourceField (client: the query) reads
  // a column token's value from its table's current row.
  static bool BindSourceField(void* ClientData, TExpToken* FieldToken);
  // The binding of BindSourceField once the column is found: FieldToken
  // becomes column Number (as TSourceTable::FindField numbers it) of
  // Table. False when Table has no such column.
  static bool BindTableField(TExpToken* FieldToken, TSourceTable& Table, std::uint16_t Number);
  static bool ReadSourceField(TClientData ClientData, std::uint8_t* RecordData,
                              TExpToken* FieldToken);
  // Execution state of a SELECT (QueryResult.cpp): the values of an IN
  // sub-select and the answer of its last test.
  struct TSelectState;
  std::unique_ptr<TSelectState> FSelectState;

  // ---- data-changing statements: preparation and rows (QueryPending.cpp) -----------
  // INSERT / UPDATE / DELETE: the source tables opened with their record
  // buffers, the assigned columns bound to the target (the first source
  // table) and their values verified; UPDATE and DELETE join the source
  // tables below the target, which drives, and keep the WHERE condition to
  // test each combined row.
  void PrepareInsert();
  void PrepareUpdate();
  void PrepareDelete();
  // Before each execution: every source cursor and the LASTAUTOINC /
  // IDENT_CURRENT tables brought up to date.
  void RefreshSourceTables();
  void RefreshExtraTables();
  // Verifies the assigned values (again when a bound parameter may have
  // changed their types).
  void VerifyUpdateValues(bool AllowUnknownTypes);
  // The combined rows of the source tables through the driver's joined
  // reading: FirstRow and NextRow read the first and next row (every
  // source table's FCurRecordBuffer holds its current record, blank for a
  // table an outer join found no row in), false when there is none;
  // RefreshRow reads on from the driver's present position after its
  // current record was deleted.
  bool FirstRow();
  bool NextRow();
  bool RefreshRow();

  // ---- data-changing statements (QueryDataChange.cpp) ------------------------------
  void ExecuteInsertValues();
  // False when aborted through the progress callback.
  bool ExecuteInsertSelect();
  bool ExecuteUpdate();
  bool ExecuteDelete();

  // ---- table, index and transaction statements (QueryTableStatements.cpp) ------------
  void ExecuteTableStatement();
  void ExecuteTransactionStatement();
  // EXPORT TABLE / IMPORT TABLE on FResultTable.
  void ExecuteExportImport();
  // The name the engine opens the file of an EXPORT or IMPORT by. A local
  // process reads and writes the files its user asks for; in a server
  // session the file must pass the check of TransferFiles.h (else an
  // execution error) and is held open in Held meanwhile.
  std::string CheckTransferFile(const std::string& FileName,
                                std::unique_ptr<THeldFile>& Held) const;

  // ---- table definitions (TableDefinitions.cpp) ---------------------------------------
  void PrepareCreateTable();
  void PrepareCreateIndex();
  void PrepareAlterTable();

  // ---- execution ---------------------------------------------------------------
  // Raises engine error 11950 "SQL execution error - %s" with the message
  // and the statement's database name.
  [[noreturn]] void ExecuteError(const std::string& ErrorMessage) const;

  // Inside the server: asks the session's check-rights callback for the
  // right the statement kind needs on Directory; nothing for the kinds that
  // need none (START TRANSACTION, ROLLBACK, COMMIT).
  void CheckRights(TDataDirectory* Directory) const;

  // ---- look-ups ----------------------------------------------------------------
  TResultField* FindResultField(const std::string& AliasName, const std::string& FieldName,
                                bool AnyColumn, std::uint16_t& ResultNum) const;
  TResultField* FindResultFieldByExpression(const TExpToken* Token) const;
  // The source table of the correlation name (CompareTextInsensitive), or
  // the first source table for an empty name; null when none.
  TSourceTable* FindSourceTable(const std::string& AliasName) const;

  // ---- properties ----------------------------------------------------------------
  TQueryStatement* QueryStatement() const { return FQueryStatement; }
  TDataDirectory* DataDirectory() const;
  TDataSession* DataSession() const;
  TDataQuery* ParentQuery() const { return FParentQuery; }
  TQueryType QueryType() const { return FQueryType; }
  TSourceTable* MasterSourceTable() const {
    return FSourceTables.empty() ? nullptr : FSourceTables.front().get();
  }
  bool GeneratePlan() const;

  // ---- structure and state ---------------------------------------------------------
  TQueryStatement* FQueryStatement;
  TDataQuery* FParentQuery = nullptr;
  std::vector<std::unique_ptr<TDataQuery>> FSubQueries;
  std::vector<std::unique_ptr<TDataQuery>> FMergeQueries;
  bool FIsOpen = false;
  TQueryType FQueryType = qtNone;
  bool FNoCaseIndex = false;
  bool FUniqueIndex = false;
  bool FUsingParentheses = false;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  std::int32_t FRowsAffected = 0;
  std::int32_t FMaxNumOfRows = -1;

  // ---- SELECT shape ----------------------------------------------------------------
  bool FDistinctResult = false;
  bool FHasAggregateCalcs = false;
  bool FHasAvgs = false, FHasStdDevs = false, FHasRunSums = false;
  bool FHasExpressions = false;
  bool FHasBlobExpressions = false;      // prep
  bool FHasScanExpressions = false;      // prep
  bool FHasTempScanExpressions = false;  // prep
  bool FJoinedResult = false;
  bool FNoJoinOptimizations = false;
  bool FJoinOptimizeCosts = false;
  bool FHasWhereExpression = false;
  bool FHasHavingExpression = false;
  bool FOrderedResult = false;
  bool FAutoOrderedResult = false;
  bool FOrderByExistingIndex = false;        // prep
  std::uint8_t FOrderByIndexPos = 0;         // prep
  bool FOrderByContainsExpressions = false;  // prep
  // An index led by the first ORDER BY column (TOP results, see
  // FindOrderByIndex), and whether this execution reads the driver in it.
  bool FOrderByLeadingIndex = false;         // prep
  std::uint8_t FOrderByLeadingIndexPos = 0;  // prep
  bool FReadInLeadingIndex = false;
  std::vector<std::unique_ptr<TOrderByField>> FOrderByFields;
  bool FOrderByCaseInsensitive = false;
  bool FGroupedResult = false;
  std::vector<std::unique_ptr<TGroupByField>> FGroupByFields;
  bool FSingleRowResult = false;              // prep
  bool FSimpleFunctionResult = false;         // prep
  std::uint8_t FSimpleFunctionIndexPos = 0;   // prep
  bool FHavingResult = false;
  bool FLiveResult = false;     // prep
  bool FInPlaceResult = false;  // prep
  TSubSelectType FSubSelectType = stNotSubSelect;
  TMergeType FMergeType = mtNone;

  // ---- result and table-statement options ------------------------------------------------
  std::string FResultTableName;
  std::string FNewResultTableName;
  bool FResultExclusive = false;
  std::string FResultIndexName;
  std::string FResultFile;
  char FDelimiter = ',';
  bool FHeaders = false;
  std::unique_ptr<std::vector<std::string>> FFields;  // COLUMNS (...), made on first use
  std::string FDateFormat = "yyyy-mm-dd";
  std::string FTimeFormat = "hh:mm:ss.zzz ampm";
  char FDecSeparator = '.';
  bool FForceIndexRebuild = false;
  TDataDirectory* FResultDataDirectory = nullptr;
  TDataCursor* FResultTable = nullptr;
  // The result table holds no row yet: made by this preparation (new, or a
  // kept one its directory emptied) and not filled since. Its first
  // execution then has nothing to empty.
  bool FResultEmpty = false;
  bool FHasBlobFields = false;  // prep

  // ---- lists and expression trees ------------------------------------------------------------
  std::vector<std::unique_ptr<TSourceTable>> FSourceTables;
  std::vector<std::unique_ptr<TSourceTable>> FExtraTables;
  std::vector<TSourceTable*> FLastSmallestTable;  // prep, not owning
  std::vector<std::unique_ptr<TJoinExpression>> FJoinExpressions;
  std::vector<std::unique_ptr<TResultField>> FResultFields;
  // Aggregates extracted from aggregate expressions; preparation moves them
  // to FResultFields.
  std::vector<std::unique_ptr<TResultField>> FHiddenResultFields;
  std::vector<std::unique_ptr<TUpdateField>> FUpdateFields;
  std::vector<std::unique_ptr<TUpdateValue>> FUpdateValues;
  std::vector<std::unique_ptr<TCreateField>> FCreateFields;
  std::vector<std::unique_ptr<TCreateIndex>> FCreateIndexes;
  std::unique_ptr<TCreateIndex> FCreateTextIndex;
  bool FWhereCostSet = false;
  std::int64_t FTotalWhereCost = 0;
  TExpToken* FWhereExpressionTokens = nullptr;
  TExpToken* FHavingExpressionTokens = nullptr;
  TExpToken* FScanExpressionTokens = nullptr;
  TExpToken* FTempScanExpressionTokens = nullptr;
  void* FSubSelectFilterHandle = nullptr;

  // ---- table definition options ----------------------------------------------------------------
  bool FEncrypted = false;
  std::string FEncryptionPassword;
  std::int32_t FLocaleID = 0;
  std::int32_t FIndexPageSize = 4096;
  std::int32_t FBlobBlockSize = 512;
  std::string FDescription;
  std::uint16_t FUserMajorVersion = 1;
  std::uint16_t FUserMinorVersion = 0;
  std::int32_t FLastAutoInc = -1;
  bool FNoBackups = false;
  std::int32_t FCommitInterval = 0;
  bool FCommitFlush = false;
  bool FEncryptedSet = false, FLocaleIDSet = false, FIndexPageSizeSet = false,
       FBlobBlockSizeSet = false, FDescriptionSet = false, FUserMajorVersionSet = false,
       FUserMinorVersionSet = false, FCommitIntervalSet = false;
  std::int32_t FTopRows = -1;
  bool FOnlyIfExists = false;
  bool FOnlyIfNotExists = false;
  std::vector<std::string> FStopWords;
  bool FStopWordsSet = false;
  std::bitset<256> FSpaceChars;
  bool FSpaceCharsSet = false;
  std::bitset<256> FIncludeChars;
  bool FIncludeCharsSet = false;
  bool FSelectAllColumns = false;
  std::unique_ptr<std::vector<std::string>> FTransactionTables;
  std::uint16_t FFieldCount = 0;
  // Slots 0 .. kMaxQueryFieldDefinitions - 1 once a definition is made
  // (UseFieldDefinitionSlots); empty for the statements that make none.
  std::vector<TFieldDefinition*> FFieldDefinitions;
  void UseFieldDefinitionSlots() {
    if (FFieldDefinitions.empty()) FFieldDefinitions.assign(kMaxQueryFieldDefinitions, nullptr);
  }
  std::uint8_t FIndexCount = 0;
  std::array<TIndexDefinition*, kQueryIndexSlots> FIndexDefinitions{};
  std::string FStatementText;
  bool FIdentityOnly = false;
  bool FStructureAltered = false;
  bool FContainsNonCalcFields = false, FContainsCalcFields = false;  // prep
  // Offset of the statement's first character in the statement text.
  std::int32_t FStatementStart = 0;
  // The statement ended at a ";" (which FStatementText then includes).
  bool FSemicolonEnd = false;

 private:
  // ---- parser helpers (QueryParser.cpp) ------------------------------------------------------------
  TExpressionParser& Parser() const;
  TExpressionVerifier& Verifier() const;
  [[noreturn]] void Expected(const std::string& What) const;
  [[noreturn]] void Invalid() const;
  bool IsSymbol(const char* Word) const;
  bool IsAnySymbol(std::initializer_list<const char*> Words) const;
  void Next() const;
  // The current integer token as a 32-bit value (expected-error "Integer"
  // for another token; invalid-error at the number when it exceeds
  // MaxValue, the width of the field it goes to, or is 0 and NonZero); the
  // token is consumed.
  std::int32_t ParseInteger(std::int64_t MaxValue = INT32_MAX, bool NonZero = false);
  // The error context of the parser and verifier: the statement's leading
  // keywords in capitals, then " SQL statement".
  void SetContext(const std::string& Keywords) const;

  void ParseSelect();
  void ParseSelectColumn(TResultField& Field);
  void SetAggregateCalculation(TResultField& Field, TExpToken* Call, const std::string& Text);
  void ExtractAggregates(TExpToken* Token);
  void ParseSelectInto();
  void ParseFromList(bool InsertSelect);
  // Correlation name and EXCLUSIVE after a table name; StopWords are the
  // words that end a table reference without AS.
  void ParseCorrelationName(TSourceTable& Table, std::initializer_list<const char*> StopWords);
  void CheckDuplicateAlias(const TSourceTable& Table) const;
  void ParseJoins(std::int32_t& OpenParentheses);
  void ParseWhere();
  void ParseGroupBy();
  void ParseHaving();
  void ParseOrderBy();
  void AddAutoOrderBy();
  void ParseTop();
  void ParseMergeQueries();
  // A new sub-query of this query, parsed from the current token (SELECT).
  TDataQuery& ParseSubQuery(TSubSelectType SubSelectType);
  std::int32_t SkipOpenParentheses();
  std::string ParseTableName();
  TSourceTable& AddSourceTable();
  void ParseEndOfStatement();

 public:
  // Shared clause parsers (also used by the table statement parsers).
  void ParseLocale();
  void ParseEncryption();
  void ParseNoJoinOptimize();
  void ParseJoinOptimizeCosts();

 private:
  // ---- data-changing statements (QueryParserUpdate.cpp) ----------------------------------------
  void ParseInsert();
  void ParseUpdate();
  void ParseDelete();
  void ParseUpdateField(TUpdateField& Field);
  void ParseUpdateValue(TUpdateValue& Value, TParseOptions Options);
  void ParseCommitOptions();
  void AddAllColumnsUpdateField();

  // ---- table, index and transaction statements (QueryParserTable.cpp) ---------------------------
  void ParseCreateTable();
  void ParseAlterTable();
  void ParseTableStatement();  // EMPTY, OPTIMIZE, VERIFY, REPAIR, UPGRADE, DROP, RENAME
  void ParseExportImportTable();
  void ParseCreateIndex();
  void ParseDropIndex();
  void ParseStartTransaction();
  void ParseRollback();
  void ParseCommit();
  void ParseIfExists();
  void ParseIfNotExists();
  void ParseFieldDefinition(TCreateField& Field, bool TypeRequired);
  void ParseFieldOptions(TCreateField& Field);
  std::string ParseFieldValue(const char* Kind);
  void ParseIndexModifiers(TCreateIndex& Index);
  void ParseIndexFields(TCreateIndex& Index);
  void ParseIndexField(TCreateIndex& Index);
  void ParseIndexCompression(TCreateIndex& Index);
  void ParseNoKeyStats(TCreateIndex& Index);
  void ParseTableOptions(bool WithNoBackup);
  void ParseTextIndex();
  void ParseDescription();
  void ParseIndexPageSize();
  void ParseBlobBlockSize();
  void ParseUserVersion();
  void ParseLastAutoInc();
  void ParseNoBackup();
  void ParseDelimiter();
  void ParseHeaders();
  void ParseColumnList();
  void ParseFormats();
  // A table-level or ALTER TABLE primary key clause at the current token
  // (CONSTRAINT, PRIMARY, UNIQUE or NOCASE).
  void ParsePrimaryKeyClause(TCreateIndex& Index);
  // The value of a STOP WORDS / SPACE CHARS / INCLUDE CHARS text: an
  // additive expression evaluated at once.
  std::string ParseConstantText();
  // A one-character constant (DELIMITER, DECIMAL).
  char ParseCharacterConstant();
};

}  // namespace tarvel
