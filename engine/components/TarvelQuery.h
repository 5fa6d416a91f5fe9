#pragma once
// TTarvelQuery: the SQL dataset. Its SQL text may hold several statements
// separated by ';' whose ":Name" markers become Params (ParseSQL). Each
// statement is prepared on an engine statement (TQueryStatement), run with
// the parameters packed for the engine, and either opens the last
// SELECT's result as the dataset (live: the base table's own cursor; or
// canned: a table the engine filled) or counts the rows it changed.
//
// Positions. FSQLTextPos (1-based character index), FSQLTextLine and
// FSQLTextColumn stand after the current statement; FSQLLastTextLine and
// FSQLLastTextColumn where it starts (handed to the engine, so that its
// error positions refer to the whole text). The five FSave... values keep
// them as they were before the current statement was read, to read it
// again (aaRetry).
//
// States: unprepared -> prepared (a statement) -> open (a result) or
// executed. Use flags of the database (TTarvelDBDataSet): 1 from Prepare
// to UnPrepare, 0 while the dataset is open or ExecSQL runs; when the last
// flag is cleared the statement is unprepared first. After a script the
// statement left prepared is the last one run while Text, Params and the
// positions show the first; the next run notices and unprepares first.
//
// Running (RunStatements), per statement: prepare; bind the engine's
// callbacks by statement kind (SELECT .. DELETE: OnQueryProgress with an
// abort flag; ALTER TABLE and CREATE INDEX: progress and OnDataLost;
// OPTIMIZE, EXPORT, IMPORT: progress; VERIFY, REPAIR, UPGRADE: stepped
// progress and log); for SELECT .. DELETE OnGetParams and the master's
// values; BeforeExecute; execute; sum RowsAffected and ExecutionTime; the
// plan text; AfterExecute (also after a handled error). An error goes to
// OnQueryError, whose Action decides: aaContinue goes on with the next
// statement, aaRetry reads the failed statement again, aaAbort ends the
// run silently (EAbort). Without a handler the error is raised again. In
// both of the last cases a transaction that the script itself started is
// rolled back first. A statement whose preparation failed is not run.
//
// One thread uses a query; events fire on it, inside the calls.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/TarvelDBDataSet.h"
#include "engine/components/TarvelParams.h"
#include "engine/cursor/CursorTypes.h"
#include "platform/data/DataLinks.h"
#include "platform/data/Params.h"
#include "platform/data/Strings.h"

namespace tarvel {

class TQueryStatement;
class TTarvelQuery;

enum class TAbortAction : std::uint8_t { aaContinue = 0, aaRetry = 1, aaAbort = 2 };

enum class TSQLStatementType : std::uint8_t {
  stUnknown, stSelect, stInsert, stUpdate, stDelete, stCreateTable, stCreateIndex, stAlterTable,
  stEmptyTable, stOptimizeTable, stExportTable, stImportTable, stVerifyTable, stRepairTable,
  stUpgradeTable, stDropIndex, stDropTable, stRenameTable, stStartTransaction,
  stRollbackTransaction, stCommitTransaction, stBackup, stRestore
};

// The dataset's kind of an engine statement kind (1 SELECT .. 22 RESTORE);
// any other kind is stUnknown.
TSQLStatementType ConvertStatementType(std::uint8_t EngineKind);

using TQueryNotifyEvent = std::function<void(TTarvelQuery* Sender)>;
using TAbortProgressEvent = std::function<void(TTarvelQuery* Sender, std::uint16_t PercentDone, bool& Abort)>;
using TAbortErrorEvent = std::function<void(TTarvelQuery* Sender, const std::exception& E, TAbortAction& Action)>;
// The statements' progress, log and data-lost events are the dataset's
// (TTarvelDataSet), shared with import, export and streams.
using TQueryProgressEvent = TDataSetProgressEvent;
using TQuerySteppedProgressEvent = TDataSetSteppedProgressEvent;
using TQueryLogEvent = TDataSetLogEvent;

// The query's link to its master DataSource: the master opening, closing
// or moving runs the query again.
class TTarvelQueryDataLink : public data::TDetailDataLink {
 public:
  explicit TTarvelQueryDataLink(TTarvelQuery* AQuery) : FQuery(AQuery) {}
  std::string ClassName() const override { return "TTarvelQueryDataLink"; }
  data::TDataSet* DetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(data::TField* Field) override;
  void CheckBrowseMode() override;

 private:
  TTarvelQuery* FQuery;
};

class TTarvelQuery : public TTarvelDBDataSet {
 public:
  explicit TTarvelQuery(data::TComponent* AOwner);
  ~TTarvelQuery() override;
  std::string ClassName() const override { return "TTarvelQuery"; }

  // ---- text and parameters
  data::TStrings& SQL() { return FSQL; }
  // Nothing when the texts are equal; else Disconnect, then the list is
  // copied (QueryChanged runs once).
  void SetSQL(const data::TStrings& Value);
  // The current statement with its markers replaced by '?'.
  const std::string& Text() const { return FText; }
  TTarvelParams& Params() { return *FParams; }
  // Only the values of parameters whose names match are taken.
  void SetParams(const TTarvelParams& Value) { FParams->AssignValues(Value); }
  TTarvelParam* ParamByName(const std::string& Value) const { return FParams->ParamByName(Value); }
  std::uint16_t ParamCount() const { return static_cast<std::uint16_t>(FParams->Count()); }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }

  // ---- preparing and running
  // Sets use flag 1, then prepares (a failure keeps the flag).
  void Prepare();
  // Unprepares, then clears use flag 1.
  void UnPrepare();
  bool Prepared() const { return FPrepared; }
  void SetPrepared(bool Value) { Value ? Prepare() : UnPrepare(); }
  // Runs the statements; the last one's SELECT result opens the dataset.
  void ExecSQL();
  // Copies the open result to a table (progress: OnSaveProgress); nothing
  // unless prepared and open.
  void SaveToTable(const std::string& NewDatabaseName, const std::string& NewTableName);
  // Both lists are cleared; per parameter whose name the master has a
  // field of, the master's field and this query's field of that name.
  void GetDetailLinkFields(std::vector<data::TField*>& MasterFields, std::vector<data::TField*>& DetailFields);
  // Master opened, closed or moved: closed and opened again (controls
  // disabled) when the master is open and not in key-editing state.
  void RefreshParams();

  // ---- settings
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value) { FRequestLive = Value; }
  std::int32_t MaxRowCount() const { return FMaxRowCount; }
  // Also reaches a prepared statement at once.
  void SetMaxRowCount(std::int32_t Value);
  bool ReadOnly() const { return FReadOnly; }
  // REQUIRES a closed query when the value changes.
  void SetReadOnly(bool Value);
  bool GeneratePlan() const { return FGeneratePlan; }
  void SetGeneratePlan(bool Value) { FGeneratePlan = Value; }
  // "Circular data links are not allowed" when Value follows this query.
  void SetDataSource(data::TDataSource* Value);
  data::TDataSource* GetDataSource() const override { return FDataLink->DataSource(); }
  data::TDataSource* DataSource() const { return GetDataSource(); }
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}

  // ---- statement information (of the prepared statement)
  TSQLStatementType SQLStatementType() const;
  std::string TableName() const;
  std::int32_t LocaleID() const;
  bool ResultIsLive() const;
  std::int32_t RowsAffected() const { return FRowsAffected; }
  double ExecutionTime() const { return FExecutionTime; }
  const data::TStrings& Plan() const { return FPlan; }
  TQueryStatement* StmtHandle() const { return FStmtHandle.get(); }

  // ---- provider support
  data::TParams& PSGetParams();
  // Takes a copy of Params when it holds any, then closes. Overrides the
  // dataset's so a provider reaching the query through its base class sets
  // the parameters too.
  void PSSetParams(data::TParams* Params) override;
  void PSExecute() { ExecSQL(); }

  // ---- import, export and streams on the open result (CheckActive).
  void ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                   data::TStrings* FieldsToImport, const std::string& DateFormat, const std::string& TimeFormat,
                   char DecSeparator) override;
  void ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                   data::TStrings* FieldsToExport, const std::string& DateFormat, const std::string& TimeFormat,
                   char DecSeparator) override;
  void LoadFromStream(data::TStream& SourceStream) override;
  void SaveToStream(data::TStream& DestStream) override;
  void PSSetCommandText(const std::string& Value) override;
  bool PSIsSQLBased() override { return true; }
  // The inherited order, else the ORDER BY of the text (data::GetIndexForOrderBy).
  std::unique_ptr<data::TIndexDef> PSGetDefaultOrder() override;
  // The one table the text reads (data::GetTableNameFromSQL).
  std::string PSGetTableName() override;

  // ---- overrides of the database-bound dataset
  bool SetUseFlag(int Flag, bool Value) override;
  // Close, then UnPrepare.
  void Disconnect() override;
  void UnprepareStatement() override { UnPrepare(); }

  // ---- events
  TAbortProgressEvent OnQueryProgress;
  TQueryProgressEvent OnSaveProgress;
  TQueryNotifyEvent OnGetParams, BeforeExecute, AfterExecute;
  TAbortErrorEvent OnQueryError;
  // OnAlterProgress, OnOptimizeProgress, OnExportProgress, OnImportProgress,
  // OnIndexProgress, OnVerify/Repair/UpgradeProgress and -Log, OnDataLost:
  // the dataset's events, reached by the statements of those kinds.

 protected:
  TDataCursor* CreateCursorHandle() override;
  bool GetCanModify() override { return TTarvelDBDataSet::GetCanModify() && !FReadOnly; }

 private:
  friend class TTarvelQueryDataLink;
  void QueryChanged();
  void ParseCurrentStatement(bool DoCreate);
  void SetPreparedState(bool Value);
  void CreateStatement(const std::string& SQLText);
  TDataCursor* RunStatements();
  // Binds the statement's callbacks for its kind; answers the send flags.
  void BindCallbacks(bool& SendProgress, bool& SendDataLost, bool& SendLog, bool& InTrans);
  void ResetCallbacks();
  // Step 9 of a run: OnQueryError decides, or the error is raised again.
  void HandleQueryError(std::exception_ptr Error, TAbortAction& Action, bool InTrans);
  void RollbackScriptTransaction(bool InTrans);
  void SetParamsFromDataSource();
  void SavePositions();
  void RestorePositions();
  bool Designing() const { return IsDesigning(); }

  static bool AbortProgressCallback(TClientData ClientData, std::uint16_t PercentDone, bool& Abort);
  static bool ProgressCallback(TClientData ClientData, std::uint16_t PercentDone);
  static bool SteppedProgressCallback(TClientData ClientData, const std::string& Step, std::uint16_t PercentDone);
  static bool LogCallback(TClientData ClientData, const std::string& LogMessage);

  std::unique_ptr<TQueryStatement> FStmtHandle;
  data::TStringList FPlan;
  data::TStringList FSQL;
  // The text of FSQL in its Windows-1252 form, made at each change.
  std::string FSQLText;
  bool FGeneratePlan = false;
  bool FPrepared = false;
  std::unique_ptr<TTarvelParams> FParams;
  data::TParams FPSParams;
  std::string FText;
  int FSQLTextPos = 1, FSQLTextLine = 1, FSQLTextColumn = 1;
  int FSQLLastTextLine = 1, FSQLLastTextColumn = 1;
  int FSaveSQLTextPos = 1, FSaveSQLTextLine = 1, FSaveSQLTextColumn = 1;
  int FSaveSQLLastTextLine = 1, FSaveSQLLastTextColumn = 1;
  std::unique_ptr<TTarvelQueryDataLink> FDataLink;
  bool FRequestLive = false;
  std::int32_t FMaxRowCount = -1;
  std::int32_t FRowsAffected = 0;
  double FExecutionTime = 0;
  bool FParamCheck = true;
  bool FReadOnly = false;
  bool FUseExistingHandle = false;
  // The events the bound progress, stepped-progress and log callbacks
  // reach for the statement being run.
  const TQueryProgressEvent* FProgressEvent = nullptr;
  const TQuerySteppedProgressEvent* FSteppedProgressEvent = nullptr;
  const TQueryLogEvent* FLogEvent = nullptr;
};

inline constexpr const char* SNoSQLStatement = "No SQL statement available";

}  // namespace tarvel
