/*
 * Runs one SQL statement on an open directory, either with a local parser, verifier and query tree
 * or through the Remote functions, as IsRemote decides. Locally, ParseStatement builds the tree
 * and collects the parameter tokens, PrepareStatement has the tree checked and copies its result
 * traits, and ExecuteStatement writes parameter values straight into those tokens before running
 * it. FPrepared and FReset enforce that order. The parser and verifier can outlive their
 * statement: Reset puts them in a per-thread slot, from which the next local statement built on
 * that thread takes them.
 */
#include "engine/sql/QueryStatement.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/MemoryReserve.h"
#include "engine/base/PathRoutines.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/expr/StatementMemory.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryPlan.h"

namespace tarvel {

namespace {

// The parser and verifier of the local statement a thread released last,
// kept for its next statement: renewed, they serve it as new ones would,
// and the texts they hold (the statement's text, the database name, the
// error context) reuse their memory instead of allocating it again for
// every statement. Constant-initialised and trivially destructible, so that
// one thread-local look-up reaches them; a releaser made when the thread
// first keeps them frees them when it ends, and past that nothing is kept.
struct TSpareTools {
  // Both pointers own what they point to and are null while nothing is kept. Smart pointers here
  // would give the struct a destructor, and the thread-local would then need registering on first
  // use.
  TExpressionParser* Parser;
  TExpressionVerifier* Verifier;
  unsigned char State;  // 0: no releaser yet, 1: releaser made, 2: thread ended
};

[[gnu::noinline]] TSpareTools& SpareTools() {
  // constinit refuses to compile an initialiser that needs run-time code, so no first-use check is
  // paid here. The reference returned belongs to the calling thread alone.
  constinit thread_local TSpareTools tools{};
  return tools;
}

struct TSpareToolsReleaser {
  ~TSpareToolsReleaser() {
    TSpareTools& tools = SpareTools();
    // Set before the deletes: a statement reset still later in the thread's end sees 2 and frees
    // its own tools instead of filling a slot that nobody empties again.
    tools.State = 2;
    delete std::exchange(tools.Parser, nullptr);
    delete std::exchange(tools.Verifier, nullptr);
  }
};

// The releaser is constructed when control first passes its declaration, and that registers its
// destructor for the thread's end. Threads that never keep tools never pay for it.
[[gnu::noinline]] void MakeSpareToolsReleaser(TSpareTools& Tools) {
  thread_local TSpareToolsReleaser releaser;
  Tools.State = 1;
}

}  // namespace

// A remote statement gets no query, parser or verifier, so those accessors return null for it.
TQueryStatement::TQueryStatement(TDataDirectory* Owner) : FDataDirectory(Owner) {
  if (IsRemote()) {
    RemoteCreate();
  } else {
    FDataQuery = std::make_unique<TDataQuery>(this);
    TSpareTools& tools = SpareTools();
    if (tools.Parser != nullptr) {
      // Ownership moves out of the slot before Renew runs. If Renew throws, the member frees the
      // parser and the slot does not keep a half-renewed one.
      FExpressionParser.reset(std::exchange(tools.Parser, nullptr));
      FExpressionParser->Renew(this);
    } else {
      FExpressionParser = std::make_unique<TExpressionParser>(this);
    }
    // Tested apart from the parser: had the parser's Renew thrown in an earlier constructor, the
    // verifier would be alone in the slot.
    if (tools.Verifier != nullptr) {
      FExpressionVerifier.reset(std::exchange(tools.Verifier, nullptr));
      FExpressionVerifier->Renew(this);
    } else {
      FExpressionVerifier = std::make_unique<TExpressionVerifier>(this);
    }
  }
  // Registration comes last, because a constructor that throws runs no destructor and the
  // directory would be left with a pointer to a dead statement.
  FDataDirectory->AddQueryStatement(this);
}

TQueryStatement::~TQueryStatement() {
  FDataDirectory->RemoveQueryStatement(this);
  // Does nothing when the directory has already reset this statement, since FReset is then set.
  Reset();
}

void TQueryStatement::Reset() {
  if (FReset) return;
  // Set before anything is released, so a second or nested call returns at once.
  FReset = true;
  if (IsRemote()) {
    try {
      RemoteFree();
    } catch (...) {
      // A statement's remote release never fails its caller.
    }
    CloseRemoteResult();
    return;
  }
  FDataQuery.reset();
  // The list holds bare pointers; clearing it deletes no token.
  FConstantParameters.clear();
  // The parser and verifier are kept for this thread's next statement when
  // it keeps none yet.
  TSpareTools& tools = SpareTools();
  // The slot holds one pair. With two statements alive on a thread, the first one reset leaves its
  // pair here; the second finds the slot taken and its pair is deleted below.
  if (tools.State != 2 && tools.Parser == nullptr && tools.Verifier == nullptr &&
      FExpressionParser && FExpressionVerifier) {
    // Made before the slot is filled, so that nothing is kept without a destructor to free it.
    if (tools.State == 0) MakeSpareToolsReleaser(tools);
    tools.Parser = FExpressionParser.release();
    tools.Verifier = FExpressionVerifier.release();
  }
  // After release() these pointers are null and the resets do nothing; otherwise they delete the
  // tools.
  FExpressionParser.reset();
  FExpressionVerifier.reset();
  FPlan.clear();
  FSecrets.clear();
}

void TQueryStatement::CheckCallbacks(TClientData NewClientData) {
  if (FAbortProgress) FAbortProgress.ClientData = NewClientData;
  if (FProgress) FProgress.ClientData = NewClientData;
  if (FSteppedProgress) FSteppedProgress.ClientData = NewClientData;
  if (FDataLost) FDataLost.ClientData = NewClientData;
  if (FLog) FLog.ClientData = NewClientData;
}

// Each setter replaces data and function together, so a new function is not called with the data
// of the one before.
void TQueryStatement::SetAbortProgressCallback(TClientData ClientData,
                                               pAbortProgressCallback Callback) {
  FAbortProgress = {ClientData, Callback};
}
void TQueryStatement::SetProgressCallback(TClientData ClientData, pProgressCallback Callback) {
  FProgress = {ClientData, Callback};
}
void TQueryStatement::SetSteppedProgressCallback(TClientData ClientData,
                                                 pSteppedProgressCallback Callback) {
  FSteppedProgress = {ClientData, Callback};
}
void TQueryStatement::SetDataLostCallback(TClientData ClientData, pDataLostCallback Callback) {
  FDataLost = {ClientData, Callback};
}
void TQueryStatement::SetLogCallback(TClientData ClientData, pLogCallback Callback) {
  FLog = {ClientData, Callback};
}

void TQueryStatement::DoProgress(std::uint16_t PercentDone) {
  if (FProgress) FProgress.Callback_(FProgress.ClientData, PercentDone);
}
// Without a callback Abort stays as the caller set it, so the caller must initialise it. The same
// holds for Continue and StopAsking in DoDataLost.
void TQueryStatement::DoAbortProgress(std::uint16_t PercentDone, bool& Abort) {
  if (FAbortProgress) FAbortProgress.Callback_(FAbortProgress.ClientData, PercentDone, Abort);
}
void TQueryStatement::DoSteppedProgress(const std::string& Step, std::uint16_t PercentDone) {
  if (FSteppedProgress) FSteppedProgress.Callback_(FSteppedProgress.ClientData, Step, PercentDone);
}
void TQueryStatement::DoDataLost(TDataLossCause Cause, const std::string& ContextInfo,
                                 bool& Continue, bool& StopAsking) {
  if (FDataLost) FDataLost.Callback_(FDataLost.ClientData, Cause, ContextInfo, Continue, StopAsking);
}
void TQueryStatement::DoLog(const std::string& LogMessage) {
  if (FLog) FLog.Callback_(FLog.ClientData, LogMessage);
}

// Ownership of the new query passes to the caller; FDataQuery is not touched.
std::unique_ptr<TDataQueryServices> TQueryStatement::CreateDataQuery() {
  return std::make_unique<TDataQuery>(this);
}

void TQueryStatement::OutOfMemoryError() { RaiseOutOfMemory(); }

void TQueryStatement::PrepareStatement(const std::string& SQLText, std::int32_t SQLLineOffset,
                                       std::int32_t SQLColumnOffset) {
  if (IsRemote()) {
    RemotePrepare(SQLText, SQLLineOffset, SQLColumnOffset);
    return;
  }
  KeepMemoryReserve();
  try {
    // Spans both parsing and preparing. Being local to the try block, it is destroyed before the
    // handler below runs.
    const TStatementMemory memory;
    ParseStatement(SQLText, SQLLineOffset, SQLColumnOffset);
    FDataQuery->PrepareQuery();
  } catch (const std::bad_alloc&) {
    OutOfMemoryError();
  }
  TDataQuery& query = *FDataQuery;
  // Reached only when both steps succeeded. After a failure the flag is still false, because
  // ParseStatement cleared it, and ExecuteStatement refuses to run.
  FPrepared = true;
  FIsLiveResult = query.FLiveResult;
  FInplaceResult = query.FInPlaceResult;
  FSelectAllColumns = query.FSelectAllColumns;
  // Taken a second time, so that it counts the list as PrepareQuery left it.
  FParametersCount = static_cast<std::int32_t>(FConstantParameters.size());
}

void TQueryStatement::ParseStatement(const std::string& SQLText, std::int32_t SQLLineOffset,
                                     std::int32_t SQLColumnOffset) {
  // Must come first: Reset leaves the parser and verifier null, and they are dereferenced below.
  if (FReset) ExecuteError("Internal error: the statement has been released");
  // A statement is prepared once; a repeated preparation starts afresh.
  FConstantParameters.clear();
  // The recorded offsets refer to the previous text and would mask the wrong characters in the new
  // one.
  FSecrets.clear();
  FPrepared = false;
  // The query made with the statement serves its first parse; a repeated
  // parse starts from a new one.
  if (FDataQueryParsed || !FDataQuery) FDataQuery = std::make_unique<TDataQuery>(this);
  // Set before parsing starts, so a query whose parse threw halfway is not used again.
  FDataQueryParsed = true;

  TExpressionParser& parser = *FExpressionParser;
  // A parser from the thread's slot served another statement before, and the query may just have
  // been replaced, so the error context and the query pointer are set on every parse.
  parser.FErrorCode = TARVEL_SQLPARSE;
  parser.FErrorDBName = ProperDataDirectoryName();
  parser.FErrorTableName.clear();
  parser.FErrorContext = "SQL statement";
  parser.FObjectContext = FDataQuery.get();
  TExpressionVerifier& verifier = *FExpressionVerifier;
  verifier.FErrorCode = TARVEL_SQLPARSE;
  verifier.FErrorDBName = parser.FErrorDBName;
  verifier.FErrorTableName.clear();
  verifier.FErrorContext = "SQL statement";
  parser.SetExpression(SQLText, SQLLineOffset, SQLColumnOffset);
  // Loads the first token; ParseQuery starts from a current token.
  parser.NextToken();

  TDataQuery& query = *FDataQuery;
  query.ParseQuery(static_cast<TDataQuery*>(nullptr));
  FStatementType = query.FQueryType;
  if (FStatementType == qtSelect) {
    // Copied only here: a later SetWantLiveResult has no effect until the next parse, whereas
    // SetMaxNumOfRows also writes to the existing query.
    query.FWantLiveResult = FWantLiveResult;
    query.FMaxNumOfRows = FMaxNumOfRows;
  } else {
    query.FWantLiveResult = true;
    query.FMaxNumOfRows = -1;
  }
  FParametersCount = static_cast<std::int32_t>(FConstantParameters.size());
  // The table the statement works on: the first source table of INSERT,
  // UPDATE and DELETE, the named table of the table statements (without
  // directory and data-file extension); none for the others.
  FTableName.clear();
  if (FStatementType == qtInsert || FStatementType == qtUpdate || FStatementType == qtDelete) {
    if (const TSourceTable* table = query.MasterSourceTable()) FTableName = table->FTableName;
  } else if (FStatementType >= qtCreateTable && FStatementType <= qtDropIndex) {
    // The range test above depends on the order of TQueryType: the table statements must stay
    // together between qtCreateTable and qtDropIndex.
    FTableName = ExtractTableName(ForwardToBackSlashes(query.FResultTableName),
                                  GetDataEngine().DataExtension);
  }
}

void TQueryStatement::ExecuteStatement(TDataCursor*& ResultSet, std::uint16_t ParamCount,
                                       const TFieldDefinition* const* ParamDefinitions,
                                       const std::uint8_t* ParamBuffer, bool GeneratePlan,
                                       std::string& PlanText, bool WantProgress,
                                       bool WantDataLost, bool WantLog,
                                       std::span<const std::string> LongValues) {
  if (IsRemote()) {
    if (FRemoteLimitChanged) RemotePrepare(FRemoteSQLText, FRemoteLineOffset, FRemoteColumnOffset);
    RemoteExecute(ResultSet, ParamCount, ParamDefinitions, ParamBuffer, GeneratePlan, PlanText,
                  WantProgress, WantDataLost, WantLog, LongValues);
    return;
  }
  if (FReset || !FPrepared)
    ExecuteError("Internal error: the statement has not been prepared");
  FGeneratePlan = GeneratePlan;
  FPlan.clear();
  // With ParamCount 0 the tokens keep the values of the previous execution. A BLOB error raised
  // here leaves ResultSet, the time and the row count unchanged.
  if (ParamCount > 0)
    SetStatementParameters(ParamCount, ParamDefinitions, ParamBuffer, LongValues);
  ResultSet = nullptr;
  KeepMemoryReserve();
  try {
    // Two levels are needed: an error raised inside a handler is not caught by its sibling
    // handlers. The inner try turns bad_alloc into the engine error, and the outer one sees that
    // error like any other.
    try {
      FDataQuery->ExecuteQuery(ResultSet);
    } catch (const std::bad_alloc&) {
      OutOfMemoryError();
    }
  } catch (...) {
    // The figures are copied on failure too, so the caller can read how long the statement ran and
    // how many rows it reports.
    FExecutionTime = FDataQuery->FExecutionTime;
    FRowsAffected = FDataQuery->FRowsAffected;
    throw;
  }
  FExecutionTime = FDataQuery->FExecutionTime;
  FRowsAffected = FDataQuery->FRowsAffected;
  // Reached only on success; after a failed execution PlanText is unchanged, while lines already
  // collected stay readable through Plan().
  PlanText.clear();
  if (GeneratePlan)
    for (const std::string& line : FPlan) PlanText += line + "\r\n";
}

std::string_view TQueryStatement::LongParameterValue(const TFieldDefinition& Definition,
                                                    const std::uint8_t* Slot,
                                                    std::span<const std::string> LongValues) const {
  // A BLOB slot: presence byte, 32-bit length, 32-bit index in LongValues.
  if (Definition.DataSize < 8) ExecuteError("Invalid BLOB parameter");
  std::uint32_t length = 0, index = 0;
  // memcpy, because offsets 1 and 5 are not aligned for a 32-bit read.
  std::memcpy(&length, Slot + 1, 4);
  std::memcpy(&index, Slot + 5, 4);
  // Tested before the index, so an empty BLOB may carry any index.
  if (length == 0) return {};
  // The index is tested first, which keeps the second operand within the list. For a value of 8
  // bytes, length 5 yields its first 5 bytes and length 9 raises.
  if (index >= LongValues.size() || length > LongValues[index].size())
    ExecuteError("Invalid BLOB parameter");
  // The view points into the caller's LongValues and is valid only as long as that string is.
  return std::string_view(LongValues[index].data(), length);
}

void TQueryStatement::SetStatementParameters(std::uint16_t ParamCount,
                                             const TFieldDefinition* const* ParamDefinitions,
                                             const std::uint8_t* ParamBuffer,
                                             std::span<const std::string> LongValues) {
  const std::size_t count =
      std::min<std::size_t>(ParamCount, FConstantParameters.size());
  for (std::size_t i = 0; i < count; ++i) {
    const TFieldDefinition& definition = *ParamDefinitions[i];
    TExpToken& token = *FConstantParameters[i];
    // Each value is found by its own Offset, so the slots may lie in the buffer in any order.
    const std::uint8_t* value = ParamBuffer + definition.Offset;
    const bool present = value[0] != 0;
    if (definition.DataType != dtBlob) {
      token.FDataType = definition.DataType;
      token.FSubType = definition.SubType;
      token.SetDataSize(definition.DataSize);
      token.FDataDecimals = definition.DataDecimals;
      token.FIsNull = !present;
      // Copied for a NULL as well, so the slot must hold all DataSize bytes even when the presence
      // byte is 0.
      std::memcpy(token.FValue, value + 1, definition.DataSize);
      continue;
    }
    // Checked as its turn comes: when this raises, the parameters before it are already bound.
    const std::string_view bytes = LongParameterValue(definition, value, LongValues);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const bool memo = definition.SubType == stMemo;
    token.FDataType = definition.DataType;
    token.FSubType = definition.SubType;
    token.FDataDecimals = 0;
    // A memo gets one byte more for its closing zero: 5 bytes of text give size 6 with FValue[5] =
    // 0, and an empty memo has size 1. Other BLOBs keep their exact length.
    token.SetDataSize(static_cast<std::int32_t>(memo ? length + 1 : length));
    token.FIsNull = !present;
    // An empty view has a null data pointer, which memcpy must not be given even for zero bytes.
    if (length > 0) std::memcpy(token.FValue, bytes.data(), length);
    if (memo) token.FValue[length] = 0;
  }
}

void TQueryStatement::SaveResultToTable(const std::string& NewDataDirectoryName,
                                        const std::string& NewTableName, bool SendProgress) {
  if (IsRemote()) {
    RemoteSaveResult(NewDataDirectoryName, NewTableName, SendProgress);
    return;
  }
  // No directory named: the statement's own database, as on a server (the
  // result's own directory may be the session's private one).
  if (FDataQuery)
    FDataQuery->SaveResultToTable(NewDataDirectoryName.empty() ? FDataDirectory->Directory() : NewDataDirectoryName,
                                  NewTableName, SendProgress);
}

void TQueryStatement::ExecuteError(const std::string& ErrorMessage) const {
  GetDataEngine().RaiseError(TARVEL_SQLEXEC, {}, {}, ProperDataDirectoryName(), {}, {}, {},
                             ErrorMessage, {}, {}, 0, 0);
}

// Must be called while the password is still the current token. The parser's statement mark is
// borrowed to learn the token's offset and then put back, so the mark set by the caller survives.
void TQueryStatement::AddSecretToken() {
  TExpressionParser& parser = *FExpressionParser;
  const std::int32_t saved = parser.StatementMark();
  parser.MarkStatement();
  const std::int32_t offset = parser.StatementMark();
  parser.SetStatementMark(saved);
  FSecrets.push_back({offset, static_cast<std::int32_t>(parser.TokenLiteralString().size())});
}

std::string TQueryStatement::MaskSecrets(const std::string& Text, std::int32_t Start) const {
  std::string result = Text;
  // From the last secret back, so that earlier offsets stay valid.
  for (auto it = FSecrets.rbegin(); it != FSecrets.rend(); ++it) {
    // Offsets count from the start of the SQL text, so Start is subtracted. A secret at 30 with
    // length 6, in a Text starting at 20, covers positions 10 to 15; its 10-character mask moves
    // what follows by 4.
    const std::int64_t from = static_cast<std::int64_t>(it->Offset) - Start;
    // A secret not wholly inside Text is skipped. The 64-bit arithmetic keeps the sum from
    // overflowing.
    if (from < 0 || from + it->Length > static_cast<std::int64_t>(result.size())) continue;
    result.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(it->Length),
                   "'********'");
  }
  return result;
}

void TQueryStatement::AddPlanLine(const std::string& Text) { FPlan.push_back(WrapPlanText(Text)); }

TDataSession* TQueryStatement::DataSession() const { return FDataDirectory->DataSession(); }
std::string TQueryStatement::ProperDataDirectoryName() const {
  return FDataDirectory->ProperDataDirectoryName();
}
TDataCursor* TQueryStatement::ResultTable() const {
  if (IsRemote()) return FRemoteResultTable;
  // Null after Reset, when the query is gone.
  return FDataQuery ? FDataQuery->FResultTable : nullptr;
}
void TQueryStatement::SetMaxNumOfRows(std::int32_t Value) {
  // An unchanged value returns early, which spares a remote statement a needless new preparation.
  if (Value == FMaxNumOfRows) return;
  FMaxNumOfRows = Value;
  if (FDataQuery) FDataQuery->FMaxNumOfRows = Value;
  // Before the first remote preparation there is no text to prepare again.
  if (IsRemote() && !FRemoteSQLText.empty()) FRemoteLimitChanged = true;
}
// Asked of the directory on each call; the statement keeps no copy of its own.
bool TQueryStatement::IsRemote() const { return FDataDirectory->IsRemote(); }
bool TQueryStatement::IsEncrypted() const { return FDataDirectory->IsEncrypted(); }
bool TQueryStatement::Connected() const { return FDataDirectory->Connected(); }
std::uint16_t TQueryStatement::ProgressPercent() const { return FDataDirectory->ProgressPercent(); }
Currency TQueryStatement::RemoteEngineVersion() const {
  return FDataDirectory->RemoteEngineVersion();
}

}  // namespace tarvel
