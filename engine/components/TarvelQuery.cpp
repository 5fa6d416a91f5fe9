/*
 * Runs SQL text, which may hold several statements, and exposes the outcome as a data set. A
 * change to the SQL strings resets the text positions and parses the first statement into FText
 * and FParams; RunStatements then prepares, binds, executes and parses onward until the text is
 * used up. Both opening the query and ExecSQL go through that loop, and ExecSQL hands a SELECT's
 * cursor to Open instead of running it twice. FStmtHandle holds the current engine statement, and
 * numbered use flags decide how long it stays prepared. A data link reopens the query when its
 * master record changes.
 */
#include "engine/components/TarvelQuery.h"

#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryStatement.h"
#include "platform/data/DBError.h"
#include "platform/data/SqlNames.h"

namespace tarvel {

using namespace data;

// Kinds without a case of their own become stUnknown, so a new engine kind stays unknown to
// callers until it is added here.
TSQLStatementType ConvertStatementType(std::uint8_t EngineKind) {
  using enum TSQLStatementType;
  switch (EngineKind) {
    case qtSelect: return stSelect;
    case qtInsert: return stInsert;
    case qtUpdate: return stUpdate;
    case qtDelete: return stDelete;
    case qtCreateTable: return stCreateTable;
    case qtAlterTable: return stAlterTable;
    case qtEmptyTable: return stEmptyTable;
    case qtOptimizeTable: return stOptimizeTable;
    case qtExportTable: return stExportTable;
    case qtImportTable: return stImportTable;
    case qtVerifyTable: return stVerifyTable;
    case qtRepairTable: return stRepairTable;
    case qtUpgradeTable: return stUpgradeTable;
    case qtDropTable: return stDropTable;
    case qtRenameTable: return stRenameTable;
    case qtCreateIndex: return stCreateIndex;
    case qtDropIndex: return stDropIndex;
    case qtStartTransaction: return stStartTransaction;
    case qtRollback: return stRollbackTransaction;
    case qtCommit: return stCommitTransaction;
    case qtBackup: return stBackup;
    case qtRestore: return stRestore;
    default: return stUnknown;
  }
}

// ---- TTarvelQueryDataLink -------------------------------------------------------------------

TDataSet* TTarvelQueryDataLink::DetailDataSet() const { return FQuery; }

void TTarvelQueryDataLink::ActiveChanged() {
  if (FQuery->Active()) FQuery->RefreshParams();
}

// A null Field means the record as a whole changed. A change to a single field does not rerun the
// query.
void TTarvelQueryDataLink::RecordChanged(TField* Field) {
  if (Field == nullptr && FQuery->Active()) FQuery->RefreshParams();
}

void TTarvelQueryDataLink::CheckBrowseMode() {
  if (FQuery->Active()) FQuery->CheckBrowseMode();
}

// ---- TTarvelQuery ---------------------------------------------------------------------------

TTarvelQuery::TTarvelQuery(TComponent* AOwner)
    : TTarvelDBDataSet(AOwner),
      FParams(std::make_unique<TTarvelParams>(this)),
      FDataLink(std::make_unique<TTarvelQueryDataLink>(this)) {
  // Edits made directly on the SQL strings arrive here too, so QueryChanged cannot rely on SetSQL
  // having run first.
  FSQL.OnChange = [this](TStringList*) { QueryChanged(); };
}

TTarvelQuery::~TTarvelQuery() {
  // The data set goes first because UnPrepare calls CheckInactive, which expects a closed query.
  // Exceptions from UnPrepare are swallowed, as one leaving a destructor would end the program.
  DestroyDataSet();
  try {
    UnPrepare();
  } catch (...) {
  }
  // The handler captures this, so it is removed before the members are torn down.
  FSQL.OnChange = nullptr;
  FDataLink.reset();
}

// ---- text changes

void TTarvelQuery::SetSQL(const TStrings& Value) {
  // Assigning identical text keeps the open cursor and the prepared statement.
  if (FSQL.Text() == Value.Text()) return;
  Disconnect();
  FSQL.BeginUpdate();
  try {
    FSQL.Assign(Value);
  } catch (...) {
    // EndUpdate must match BeginUpdate on the failing path as well, or the list would stay in its
    // updating state.
    FSQL.EndUpdate();
    throw;
  }
  FSQL.EndUpdate();
}

// Restarts parsing after the text has changed. The converted text is stored in FSQLText, which
// every later parse reads, so FSQLText and the positions must be renewed together.
void TTarvelQuery::QueryChanged() {
  // Positions count from 1. With a text of 40 characters, position 40 is still inside it and 41
  // means nothing is left, which is the test RunStatements makes against the length.
  FSQLTextPos = FSQLTextLine = FSQLTextColumn = 1;
  FSQLLastTextLine = FSQLLastTextColumn = 1;
  try {
    FSQLText = ToEngine(FSQL.Text());
  } catch (...) {
    // Text the engine cannot take leaves no statement to run.
    FSQLText.clear();
    FText.clear();
    Disconnect();
    throw;
  }
  // While loading, the statement is only parsed against the existing parameters. The list is not
  // rebuilt, nothing is disconnected and no property change is announced.
  if (IsLoading()) {
    ParseCurrentStatement(false);
    return;
  }
  Disconnect();
  ParseCurrentStatement(FParamCheck || Designing());
  DataEvent(TDataEvent::dePropertyChange, 0);
}

// Remembers where the current statement starts. ParseCurrentStatement calls this before it moves
// on, so one statement can be stepped back, not more.
void TTarvelQuery::SavePositions() {
  FSaveSQLTextPos = FSQLTextPos;
  FSaveSQLTextLine = FSQLTextLine;
  FSaveSQLTextColumn = FSQLTextColumn;
  FSaveSQLLastTextLine = FSQLLastTextLine;
  FSaveSQLLastTextColumn = FSQLLastTextColumn;
}

// Returns to the start of the statement parsed last, so that the next ParseCurrentStatement yields
// the same statement again. HandleQueryError uses this for a retry.
void TTarvelQuery::RestorePositions() {
  FSQLTextPos = FSaveSQLTextPos;
  FSQLTextLine = FSaveSQLTextLine;
  FSQLTextColumn = FSaveSQLTextColumn;
  FSQLLastTextLine = FSaveSQLLastTextLine;
  FSQLLastTextColumn = FSaveSQLLastTextColumn;
}

// Takes the next statement from FSQLText into FText and moves the positions past it. With DoCreate
// the parameter list is rebuilt from the statement; without it the existing FParams is used as it
// stands.
void TTarvelQuery::ParseCurrentStatement(bool DoCreate) {
  SavePositions();
  const std::string& text = FSQLText;
  if (!DoCreate) {
    FParams->ParseEngineSQL(text, FSQLTextPos, FText, false, FSQLLastTextColumn, FSQLLastTextLine, FSQLTextColumn,
                      FSQLTextLine);
    return;
  }
  TTarvelParams list(this);
  list.ParseEngineSQL(text, FSQLTextPos, FText, true, FSQLLastTextColumn, FSQLLastTextLine, FSQLTextColumn,
                FSQLTextLine);
  // Values already set are carried over to the new list before the old one is cleared, so a
  // reparse does not lose what the caller assigned.
  list.AssignValues(*FParams);
  FParams->Clear();
  FParams->Assign(list);
}

// ---- preparing

void TTarvelQuery::Prepare() {
  // Flag 1 stands for an explicit Prepare. While it is set, clearing flag 0 after ExecSQL does not
  // release the statement.
  SetUseFlag(1, true);
  SetPreparedState(true);
}

void TTarvelQuery::UnPrepare() {
  SetPreparedState(false);
  SetUseFlag(1, false);
}

// Creates or frees the engine statement. Asking for the current state changes nothing, but
// CheckInactive still runs first. FPrepared is set last, so a failed CreateStatement leaves the
// query unprepared.
void TTarvelQuery::SetPreparedState(bool Value) {
  CheckInactive();
  if (Value == FPrepared) return;
  if (Value) {
    if (FText.empty()) DatabaseError(SNoSQLStatement, this);
    CreateStatement(ToEngine(FText));
  } else {
    FStmtHandle.reset();
  }
  FPrepared = Value;
}

void TTarvelQuery::CreateStatement(const std::string& SQLText) {
  TDataDirectory* directory = DBHandle();
  if (directory == nullptr) DatabaseError(SDatabaseClosed, this);
  // Freed again when a step fails.
  auto statement = std::make_unique<TQueryStatement>(directory);
  // Live result and row limit are handed over before PrepareStatement. FStmtHandle takes the
  // statement only once preparing has succeeded.
  statement->SetWantLiveResult(FRequestLive);
  statement->SetMaxNumOfRows(FMaxRowCount);
  statement->PrepareStatement(SQLText, FSQLLastTextLine, FSQLLastTextColumn);
  FStmtHandle = std::move(statement);
}

// Clearing the last of the 16 flags also unprepares the statement. For example, ExecSQL on an
// UPDATE without an earlier Prepare sets flag 0 and clears it afterwards; no other flag is set, so
// the statement is freed. After Prepare, flag 1 is still set and the statement is kept.
bool TTarvelQuery::SetUseFlag(int Flag, bool Value) {
  if (!Value && UseFlag(Flag)) {
    bool others = false;
    for (int i = 0; i < 16; ++i)
      if (i != Flag && UseFlag(i)) others = true;
    if (!others) SetPreparedState(false);
  }
  return TTarvelDBDataSet::SetUseFlag(Flag, Value);
}

// Closing comes first, because unpreparing requires an inactive query.
void TTarvelQuery::Disconnect() {
  Close();
  UnPrepare();
}

// ---- callbacks

bool TTarvelQuery::AbortProgressCallback(TClientData ClientData, std::uint16_t PercentDone, bool& Abort) {
  auto* query = static_cast<TTarvelQuery*>(ClientData);
  if (query->OnQueryProgress) query->OnQueryProgress(query, PercentDone, Abort);
  return true;
}

// Shared by several events: FProgressEvent points at the one that BindCallbacks or SaveToTable
// chose for the running operation.
bool TTarvelQuery::ProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  auto* query = static_cast<TTarvelQuery*>(ClientData);
  if (query->FProgressEvent != nullptr && *query->FProgressEvent) (*query->FProgressEvent)(query, PercentDone);
  return true;
}

bool TTarvelQuery::SteppedProgressCallback(TClientData ClientData, const std::string& Step,
                                           std::uint16_t PercentDone) {
  auto* query = static_cast<TTarvelQuery*>(ClientData);
  if (query->FSteppedProgressEvent != nullptr && *query->FSteppedProgressEvent)
    (*query->FSteppedProgressEvent)(query, FromEngine(Step), PercentDone);
  return true;
}

bool TTarvelQuery::LogCallback(TClientData ClientData, const std::string& LogMessage) {
  auto* query = static_cast<TTarvelQuery*>(ClientData);
  if (query->FLogEvent != nullptr && *query->FLogEvent) (*query->FLogEvent)(query, FromEngine(LogMessage));
  return true;
}

// Registers the callbacks that suit the statement's kind and reports through the flags which of
// them have a handler, so that ExecuteStatement can be told what to send. ResetCallbacks must
// follow on success and on failure, since the event pointers apply to this one run.
void TTarvelQuery::BindCallbacks(bool& SendProgress, bool& SendDataLost, bool& SendLog, bool& InTrans) {
  TQueryStatement& statement = *FStmtHandle;
  SendProgress = SendDataLost = SendLog = false;
  FProgressEvent = nullptr;
  FSteppedProgressEvent = nullptr;
  FLogEvent = nullptr;
  // The address of the event member is kept, not a copy, so the callback sees the handler assigned
  // at the time it fires.
  auto progress = [&](const TQueryProgressEvent& Event) {
    FProgressEvent = &Event;
    statement.SetProgressCallback(this, &ProgressCallback);
    SendProgress = static_cast<bool>(Event);
  };
  auto stepped = [&](const TQuerySteppedProgressEvent& Progress, const TQueryLogEvent& Log) {
    FSteppedProgressEvent = &Progress;
    FLogEvent = &Log;
    statement.SetSteppedProgressCallback(this, &SteppedProgressCallback);
    statement.SetLogCallback(this, &LogCallback);
    SendProgress = static_cast<bool>(Progress);
    SendLog = static_cast<bool>(Log);
  };
  auto dataLost = [&]() {
    // The client data here is the base class pointer, whereas the other callbacks are given a
    // TTarvelQuery pointer and cast back to that type.
    statement.SetDataLostCallback(static_cast<TTarvelDataSet*>(this), &DataLostCallback);
    SendDataLost = static_cast<bool>(OnDataLost);
  };
  switch (statement.StatementType()) {
    case qtSelect: case qtInsert: case qtUpdate: case qtDelete:
      statement.SetAbortProgressCallback(this, &AbortProgressCallback);
      SendProgress = static_cast<bool>(OnQueryProgress);
      break;
    case qtAlterTable: progress(OnAlterProgress); dataLost(); break;
    case qtOptimizeTable: progress(OnOptimizeProgress); break;
    case qtExportTable: progress(OnExportProgress); break;
    case qtImportTable: progress(OnImportProgress); break;
    case qtVerifyTable: stepped(OnVerifyProgress, OnVerifyLog); break;
    case qtRepairTable: stepped(OnRepairProgress, OnRepairLog); break;
    case qtUpgradeTable: stepped(OnUpgradeProgress, OnUpgradeLog); break;
    case qtCreateIndex: progress(OnIndexProgress); dataLost(); break;
    // InTrans follows the transaction statements of the script and is set before they execute.
    // Kinds not concerned with transactions leave it as it was, so it carries over from one
    // statement to the next.
    case qtStartTransaction: InTrans = true; break;
    case qtRollback: case qtCommit: InTrans = false; break;
    default: break;
  }
}

void TTarvelQuery::ResetCallbacks() {
  if (FStmtHandle) {
    FStmtHandle->SetAbortProgressCallback(nullptr, nullptr);
    FStmtHandle->SetProgressCallback(nullptr, nullptr);
    FStmtHandle->SetSteppedProgressCallback(nullptr, nullptr);
    FStmtHandle->SetDataLostCallback(nullptr, nullptr);
    FStmtHandle->SetLogCallback(nullptr, nullptr);
  }
  FProgressEvent = nullptr;
  FSteppedProgressEvent = nullptr;
  FLogEvent = nullptr;
}

// ---- running

void TTarvelQuery::RollbackScriptTransaction(bool InTrans) {
  TTarvelDatabase* database = Database();
  // Only a transaction started by this script is rolled back. One that the application opened
  // beforehand has InTrans false and is left to its owner.
  if (database != nullptr && database->InTransaction() && InTrans) database->Rollback();
}

// Decides how the script goes on after an error. Returning means continue or retry; leaving by
// exception ends the run. At design time, or without an OnQueryError handler, the original error
// is passed on.
void TTarvelQuery::HandleQueryError(std::exception_ptr Error, TAbortAction& Action, bool InTrans) {
  if (Designing() || !OnQueryError) {
    RollbackScriptTransaction(InTrans);
    std::rethrow_exception(Error);
  }
  try {
    // Rethrowing is how the stored exception pointer is turned back into an object the handler can
    // be given.
    std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    OnQueryError(this, e, Action);
  }
  switch (Action) {
    case TAbortAction::aaAbort:
      RollbackScriptTransaction(InTrans);
      throw data::EAbort();
    case TAbortAction::aaRetry:
      // The position is now back at the failed statement, so the loop in RunStatements finds text
      // left, parses it again and prepares it afresh.
      RestorePositions();
      break;
    case TAbortAction::aaContinue:
      break;
  }
}

void TTarvelQuery::SetParamsFromDataSource() {
  TDataSource* source = DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return;
  TDataSet& master = *source->DataSet();
  for (int i = 0; i < FParams->Count(); ++i) {
    TTarvelParam* param = FParams->Items(i);
    // A parameter that is already bound keeps its value, so values set by the caller or in
    // OnGetParams win over the master's fields.
    if (param->Bound()) continue;
    param->AssignField(master.FieldByName(param->Name()));
    // Unbound again: the next run reads the master again.
    param->SetBound(false);
  }
}

// Runs the statements from the current position to the end of the text and returns the cursor of
// the last one, or null if it gave none or failed. The last statement stays prepared, because
// ExecSQL and the information methods look at FStmtHandle afterwards.
TDataCursor* TTarvelQuery::RunStatements() {
  if (FSQL.Count() == 0) DatabaseError(SNoSQLStatement, this);
  const int length = static_cast<int>(FSQLText.size());
  // A prepared statement that is one of several is the last one run.
  if (FPrepared && FSQLTextPos <= length) SetPreparedState(false);
  FRowsAffected = 0;
  FExecutionTime = 0;
  TAbortAction action = TAbortAction::aaContinue;
  bool several = false;
  bool inTrans = false;
  TDataCursor* result = nullptr;
  // After a script the positions stand at its end, so they are put back to 1 and the first
  // statement is parsed again for the next run. A single statement is still the parsed one and
  // needs no reset.
  auto firstAgain = [&] {
    if (!several) return;
    FSQLTextPos = FSQLTextLine = FSQLTextColumn = 1;
    FSQLLastTextLine = FSQLLastTextColumn = 1;
    ParseCurrentStatement(FParamCheck || Designing());
  };
  try {
    while (action != TAbortAction::aaAbort) {
      bool prepared = true;
      try {
        // Does nothing if the statement was prepared before the run, so a query prepared once is
        // executed again without a new prepare.
        SetPreparedState(true);
      } catch (...) {
        // Handled as any error; a statement that did not prepare is not
        // run.
        prepared = false;
        result = nullptr;
        HandleQueryError(std::current_exception(), action, inTrans);
      }
      if (prepared) {
        try {
          // Text remaining after the current statement marks the run as a script.
          if (!several && FSQLTextPos <= length) several = true;
          bool sendProgress = false, sendDataLost = false, sendLog = false;
          BindCallbacks(sendProgress, sendDataLost, sendLog, inTrans);
          const TQueryType kind = FStmtHandle->StatementType();
          // The range test depends on the order of the enumerators in TQueryType. Only these kinds
          // raise OnGetParams and read the master; OnGetParams comes first so that what it binds
          // is respected.
          if (kind >= qtSelect && kind <= qtDelete) {
            if (FParams->Count() > 0 && OnGetParams) OnGetParams(this);
            if (DataSource() != nullptr) SetParamsFromDataSource();
          }
          if (BeforeExecute) BeforeExecute(this);
          FPlan.Clear();
          // The buffers must outlive ExecuteStatement, which is given raw pointers into them.
          TParameterBuffers buffers;
          const int count = FParams->BuildParameterBuffers(buffers);
          std::string plan;
          FStmtHandle->ExecuteStatement(result, static_cast<std::uint16_t>(count), buffers.DefinitionPointers.data(),
                                        buffers.Values.data(), FGeneratePlan, plan, sendProgress, sendDataLost,
                                        sendLog, buffers.LongValues);
          // Totals cover the whole run: two updates of 3 and 5 rows give 8. The plan is cleared
          // for each statement instead, so the last one remains.
          FRowsAffected += FStmtHandle->RowsAffected();
          FExecutionTime += FStmtHandle->ExecutionTime();
          FPlan.SetText(FromEngine(plan));
          ResetCallbacks();
        } catch (...) {
          ResetCallbacks();
          result = nullptr;
          HandleQueryError(std::current_exception(), action, inTrans);
        }
      }
      // Also raised after a failed statement when the error handler chose to continue or retry.
      if (AfterExecute) AfterExecute(this);
      if (FSQLTextPos > length) break;
      ParseCurrentStatement(FParamCheck || Designing());
      // Remaining text may hold no further statement. Leaving before the unprepare below keeps the
      // last real statement available.
      if (FText.empty()) break;
      SetPreparedState(false);
    }
    // A read-only cursor turns FReadOnly on; a writable one does not turn it off.
    if (result != nullptr && result->ReadOnly()) FReadOnly = true;
  } catch (...) {
    firstAgain();
    throw;
  }
  firstAgain();
  return result;
}

TDataCursor* TTarvelQuery::CreateCursorHandle() {
  // Set by ExecSQL, which already has the cursor. Running the statements here again would execute
  // the script twice.
  if (FUseExistingHandle) return FHandle;
  return RunStatements();
}

void TTarvelQuery::ExecSQL() {
  CheckInactive();
  SetUseFlag(0, true);
  TDataCursor* result = nullptr;
  try {
    result = RunStatements();
  } catch (...) {
    SetUseFlag(0, false);
    throw;
  }
  // FStmtHandle is now the last statement run, so a script opens a result only if it ends with a
  // SELECT. Flag 0 then stays set, as the open cursor still needs the statement.
  if (FStmtHandle && FStmtHandle->StatementType() == qtSelect) {
    FUseExistingHandle = true;
    FHandle = result;
    try {
      Open();
    } catch (...) {
      FUseExistingHandle = false;
      throw;
    }
    FUseExistingHandle = false;
  } else {
    SetUseFlag(0, false);
  }
}

// ---- settings and information

void TTarvelQuery::SetMaxRowCount(std::int32_t Value) {
  FMaxRowCount = Value;
  // Passes the limit to an existing statement as well; CreateStatement hands it to later ones.
  if (FStmtHandle) FStmtHandle->SetMaxNumOfRows(Value);
}

void TTarvelQuery::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

void TTarvelQuery::SetDataSource(TDataSource* Value) {
  // Refuses a source that depends on this query, since each refresh would otherwise trigger the
  // next.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(data::SCircularDataLink, this);
  FDataLink->SetDataSource(Value);
}

std::string TTarvelQuery::EngineVersion() const { return kEngineVersion; }

TSQLStatementType TTarvelQuery::SQLStatementType() const {
  return FPrepared && FStmtHandle ? ConvertStatementType(FStmtHandle->StatementType()) : TSQLStatementType::stUnknown;
}

std::string TTarvelQuery::TableName() const {
  return FPrepared && FStmtHandle ? FromEngine(FStmtHandle->TableName()) : std::string();
}

std::int32_t TTarvelQuery::LocaleID() const {
  // For a SELECT the locale of its result; 0 for every other kind.
  if (!FPrepared || !FStmtHandle || FStmtHandle->StatementType() != qtSelect) return 0;
  TDataCursor* result = FStmtHandle->ResultTable();
  return result != nullptr ? result->LocaleID() : 0;
}

bool TTarvelQuery::ResultIsLive() const { return FPrepared && FStmtHandle && FStmtHandle->IsLiveResult(); }

void TTarvelQuery::SaveToTable(const std::string& NewDatabaseName, const std::string& NewTableName) {
  // Does nothing, without an error, unless the query is prepared and open.
  if (!FPrepared || !FStmtHandle || !Active()) return;
  FProgressEvent = &OnSaveProgress;
  FStmtHandle->SetProgressCallback(this, &ProgressCallback);
  try {
    FStmtHandle->SaveResultToTable(ToEngine(NewDatabaseName), ToEngine(NewTableName),
                                   static_cast<bool>(OnSaveProgress));
  } catch (...) {
    ResetCallbacks();
    throw;
  }
  ResetCallbacks();
}

void TTarvelQuery::ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                               data::TStrings* FieldsToImport, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecSeparator) {
  // Makes sure there is a cursor before FHandle is dereferenced; the export and stream methods do
  // the same.
  CheckActive();
  DoImportTable(*FHandle, FileToImport, Delimiter, ReadHeaders, FieldsToImport, DateFormat, TimeFormat,
                DecSeparator);
}

void TTarvelQuery::ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                               data::TStrings* FieldsToExport, const std::string& DateFormat,
                               const std::string& TimeFormat, char DecSeparator) {
  CheckActive();
  DoExportTable(*FHandle, ExportToFile, Delimiter, WriteHeaders, FieldsToExport, DateFormat, TimeFormat,
                DecSeparator);
}

void TTarvelQuery::LoadFromStream(data::TStream& SourceStream) {
  CheckActive();
  DoLoadFromStream(*FHandle, SourceStream);
}

void TTarvelQuery::SaveToStream(data::TStream& DestStream) {
  CheckActive();
  DoSaveToStream(*FHandle, DestStream);
}

void TTarvelQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSource* source = DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return;
  TDataSet& master = *source->DataSet();
  for (int i = 0; i < FParams->Count(); ++i) {
    const std::string& name = FParams->Entry(i)->Name();
    TField* field = master.FindField(name);
    // Parameters without a master field of the same name are skipped, whereas
    // SetParamsFromDataSource looks its fields up with FieldByName.
    if (field == nullptr) continue;
    MasterFields.push_back(field);
    if (TField* own = FindField(name)) DetailFields.push_back(own);
  }
}

// Closes and reopens the query so that RunStatements reads the master's current values. Nothing
// happens while the master is closed or its search key is being entered. Controls are enabled
// again on both paths to balance DisableControls.
void TTarvelQuery::RefreshParams() {
  DisableControls();
  try {
    TDataSource* source = DataSource();
    TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
    if (master != nullptr && master->Active() && master->State() != TDataSetState::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// ---- provider support

TParams& TTarvelQuery::PSGetParams() {
  // The list is a member rebuilt on each call, so the returned reference shows new contents after
  // the next one.
  FPSParams.Clear();
  for (int i = 0; i < FParams->Count(); ++i) {
    auto* p = static_cast<TParam*>(FPSParams.Add());
    p->Assign(*FParams->Entry(i));
  }
  return FPSParams;
}

void TTarvelQuery::PSSetParams(TParams* Params) {
  // An empty or null list leaves the present parameters alone, but the query is closed in either
  // case.
  if (Params != nullptr && Params->Count() > 0) {
    FParams->Clear();
    for (int i = 0; i < Params->Count(); ++i) static_cast<TTarvelParam*>(FParams->Add())->Assign(*(*Params)[i]);
  }
  Close();
}

std::unique_ptr<data::TIndexDef> TTarvelQuery::PSGetDefaultOrder() {
  // An order supplied by the base class takes precedence; the ORDER BY clause is consulted only
  // without one.
  std::unique_ptr<data::TIndexDef> inherited = TTarvelDBDataSet::PSGetDefaultOrder();
  if (inherited != nullptr) return inherited;
  return data::GetIndexForOrderBy(FSQL.Text(), this);
}

std::string TTarvelQuery::PSGetTableName() { return data::GetTableNameFromSQL(FSQL.Text()); }

void TTarvelQuery::PSSetCommandText(const std::string& Value) {
  // The new text reaches QueryChanged through the list's change handler. Empty text keeps the
  // current statement.
  if (!Value.empty()) FSQL.SetText(Value);
}

// ---- TTarvelDatabase::Execute ----------------------------------------------------------------

int TTarvelDatabase::Execute(const std::string& SQL, const TTarvelParams* Params, TTarvelQuery* Query) {
  Open();
  std::unique_ptr<TTarvelQuery> temporary;
  // Without a query from the caller a temporary one is used, which is destroyed on return together
  // with any result it opened.
  if (Query == nullptr) {
    temporary = std::make_unique<TTarvelQuery>(nullptr);
    Query = temporary.get();
  }
  Query->Close();
  Query->SetSessionName(SessionName());
  Query->SetDatabaseName(DatabaseName());
  Query->SQL().SetText(SQL);
  // Parameters follow the text, because changing the text parses it again and may rebuild the
  // list.
  if (Params != nullptr) Query->SetParams(*Params);
  Query->ExecSQL();
  return Query->RowsAffected();
}

}  // namespace tarvel
