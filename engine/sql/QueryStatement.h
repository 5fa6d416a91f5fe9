#pragma once
// TQueryStatement: the one entry to the SQL engine.
//
// The query dataset and the database server's statement requests create one
// statement object per SQL text on an open database directory, prepare it
// once, execute it as often as needed, read its result and free it.
//
// Local session: the statement owns the expression parser and verifier it
// parses with, the parsed TDataQuery tree (DataQuery.h), the constant
// tokens standing for the "?" markers and the plan lines of the last
// execution. Remote session: it holds only the server's handle of the
// statement; creating, preparing, executing and freeing are requests
// through the session's request/reply machinery (TDataSession), during
// which the server may call back for progress, abort, log and data-loss
// questions.
//
// Errors: parse and check errors are engine error 11949 "SQL parsing error
// - %s at line %u, column %u"; execution errors 11950 "SQL execution error -
// %s" (ExecuteError), both with the directory's ProperDataDirectoryName as
// the database name.
//
// Life cycle: Create on an open directory -> PrepareStatement once ->
// ExecuteStatement any number of times -> Reset / destroy. A local Reset
// frees the query, parser, verifier and plan; the statement cannot be used
// again. In a transaction, the target cursor of a local INSERT that
// appended its row is left to its directory for the next INSERT into the
// table rather than closed (TSourceTable). The directory resets every registered statement when it is reset
// and frees the ones still registered when it is freed.
//
// Threads: one thread at a time; remote exchanges run under the session's
// request lock.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/FieldDefinition.h"
#include "engine/base/SafeObject.h"
#include "engine/database/DataDirectoryHooks.h"
#include "engine/expr/ExpressionParser.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/expr/QueryServices.h"
#include "engine/sql/SqlCallbacks.h"
#include "engine/sql/SqlTypes.h"

namespace tarvel {

class TDataDirectory;
class TDataSession;
class TDataCursor;
class TDataQuery;

// Server callback types answered during a remote exchange.
constexpr std::uint16_t kCallbackProgress = 2;
constexpr std::uint16_t kCallbackAbortProgress = 3;
constexpr std::uint16_t kCallbackSteppedProgress = 4;
constexpr std::uint16_t kCallbackLog = 5;
constexpr std::uint16_t kCallbackDataLost = 6;

class TQueryStatement : public TSafeObject,
                        public TDirectoryClient,
                        public TQueryStatementServices {
 public:
  // Registers the statement with Owner. Remote: obtains the server's handle
  // (REQUEST_CREATESTMT).
  explicit TQueryStatement(TDataDirectory* Owner);
  // Unregisters from the directory, then Reset.
  ~TQueryStatement() override;
  TQueryStatement(const TQueryStatement&) = delete;
  TQueryStatement& operator=(const TQueryStatement&) = delete;

  // Local: frees the query, the parameter list, the parser, the verifier and
  // the plan. Remote: REQUEST_FREESTMT, any failure swallowed. Never raises.
  void Reset() override;
  // Gives NewClientData to every callback that is set.
  void CheckCallbacks(TClientData NewClientData) override;

  void SetAbortProgressCallback(TClientData ClientData, pAbortProgressCallback Callback);
  void SetProgressCallback(TClientData ClientData, pProgressCallback Callback);
  void SetSteppedProgressCallback(TClientData ClientData, pSteppedProgressCallback Callback);
  void SetDataLostCallback(TClientData ClientData, pDataLostCallback Callback);
  void SetLogCallback(TClientData ClientData, pLogCallback Callback);

  // Parses and prepares SQLText (up to its first zero byte). The offsets are
  // the line and column at which the text begins in the caller's larger
  // text; error positions are reported relative to them. Running out of
  // memory here, or in ExecuteStatement, raises 11016 (TARVEL_OSENOMEM).
  void PrepareStatement(const std::string& SQLText, std::int32_t SQLLineOffset = 1,
                        std::int32_t SQLColumnOffset = 1);
  // The first steps of a local PrepareStatement: parses SQLText into a new
  // top query, takes its kind and hands a SELECT the statement's live and
  // row-limit settings (every other kind: live, no limit). Nothing is
  // opened or checked against the tables.
  void ParseStatement(const std::string& SQLText, std::int32_t SQLLineOffset = 1,
                      std::int32_t SQLColumnOffset = 1);
  // Raises 11016: an allocation failed (std::bad_alloc) and has unwound.
  [[noreturn]] static void OutOfMemoryError();

  // Runs the prepared statement. Parameters: ParamCount definitions (the
  // value of parameter i occupies DataSize + 1 bytes of ParamBuffer at its
  // definition's Offset: a presence byte, 1 present and 0 NULL, then the
  // value). A BLOB (DataSize 8) holds a 32-bit length and the 32-bit index
  // of its bytes in LongValues, never an address; a length beyond the
  // value it names, an index outside the list or a shorter slot raise
  // 11950. ResultSet receives the result cursor of a SELECT (null
  // otherwise); PlanText the plan when GeneratePlan. The Want flags tell a
  // server which callbacks the caller handles.
  void ExecuteStatement(TDataCursor*& ResultSet, std::uint16_t ParamCount,
                        const TFieldDefinition* const* ParamDefinitions,
                        const std::uint8_t* ParamBuffer, bool GeneratePlan, std::string& PlanText,
                        bool WantProgress = false, bool WantDataLost = false,
                        bool WantLog = false, std::span<const std::string> LongValues = {});
  // Binds parameter values to the "?" tokens in text order (local). Values
  // beyond the number of tokens are ignored; tokens beyond ParamCount keep
  // their previous values (NULL after preparation).
  void SetStatementParameters(std::uint16_t ParamCount,
                              const TFieldDefinition* const* ParamDefinitions,
                              const std::uint8_t* ParamBuffer,
                              std::span<const std::string> LongValues = {});
  // The bytes of a BLOB parameter whose slot (presence byte first) is
  // Slot: LongValues[index] cut to the slot's length (empty for length 0).
  std::string_view LongParameterValue(const TFieldDefinition& Definition,
                                      const std::uint8_t* Slot,
                                      std::span<const std::string> LongValues) const;
  // Copies the result to a table (indexes included).
  void SaveResultToTable(const std::string& NewDataDirectoryName, const std::string& NewTableName,
                         bool SendProgress);

  [[noreturn]] void ExecuteError(const std::string& ErrorMessage) const;

  // ---- services for the expression parser ----------------------------------------
  std::vector<TExpToken*>& ConstantParameters() override { return FConstantParameters; }
  std::unique_ptr<TDataQueryServices> CreateDataQuery() override;

  // ---- callback relays (cursor-level callbacks reach the statement's) ----------------
  void DoProgress(std::uint16_t PercentDone);
  void DoAbortProgress(std::uint16_t PercentDone, bool& Abort);
  // Whether DoAbortProgress reaches a callback (which may look at the
  // result being made).
  bool HasAbortProgress() const { return static_cast<bool>(FAbortProgress); }
  void DoSteppedProgress(const std::string& Step, std::uint16_t PercentDone);
  void DoDataLost(TDataLossCause Cause, const std::string& ContextInfo, bool& Continue,
                  bool& StopAsking);
  void DoLog(const std::string& LogMessage);

  // Records the current token of the parser as a secret (a password): its
  // offset and length in the SQL text. Plans show it masked.
  void AddSecretToken();
  // Text (which begins at offset Start of the SQL text) with every secret
  // inside it replaced by a quoted row of asterisks.
  std::string MaskSecrets(const std::string& Text, std::int32_t Start) const;

  // ---- plan ----------------------------------------------------------------------------
  // Adds one plan entry: Text wrapped at 80 columns (QueryPlan.h); no text
  // adds an empty entry.
  void AddPlanLine(const std::string& Text = {});

  // ---- properties -------------------------------------------------------------------------
  TExpressionParser* ExpressionParser() const { return FExpressionParser.get(); }
  TExpressionVerifier* ExpressionVerifier() const { return FExpressionVerifier.get(); }
  std::int32_t ParametersCount() const { return FParametersCount; }
  TDataSession* DataSession() const;
  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  std::string ProperDataDirectoryName() const;
  TDataQuery* DataQuery() const { return FDataQuery.get(); }
  TDataCursor* ResultTable() const;
  TQueryType StatementType() const { return FStatementType; }
  double ExecutionTime() const { return FExecutionTime; }
  bool WantLiveResult() const { return FWantLiveResult; }
  void SetWantLiveResult(bool Value) { FWantLiveResult = Value; }
  std::int32_t MaxNumOfRows() const { return FMaxNumOfRows; }
  // Stores a changed value and copies it into an existing query. A remote
  // server takes the limit only with a preparation: a statement prepared
  // there is prepared again with its text before its next execution.
  void SetMaxNumOfRows(std::int32_t Value);
  bool IsLiveResult() const { return FIsLiveResult; }
  bool InPlaceResult() const { return FInplaceResult; }
  bool SelectAllColumns() const { return FSelectAllColumns; }
  const std::string& TableName() const { return FTableName; }
  std::int32_t RowsAffected() const { return FRowsAffected; }
  bool IsRemote() const;
  bool IsEncrypted() const;
  bool Connected() const;
  std::int32_t RemoteID() const { return FRemoteID; }
  std::uint16_t ProgressPercent() const;
  Currency RemoteEngineVersion() const;
  bool GeneratePlan() const { return FGeneratePlan; }
  const std::vector<std::string>& Plan() const { return FPlan; }

 private:
  // Remote exchanges (QueryStatementRemote.cpp).
  void RemoteCreate();
  void RemotePrepare(const std::string& SQLText, std::int32_t SQLLineOffset,
                     std::int32_t SQLColumnOffset);
  void RemoteExecute(TDataCursor*& ResultSet, std::uint16_t ParamCount,
                     const TFieldDefinition* const* ParamDefinitions,
                     const std::uint8_t* ParamBuffer, bool GeneratePlan, std::string& PlanText,
                     bool WantProgress, bool WantDataLost, bool WantLog,
                     std::span<const std::string> LongValues);
  void RemoteFree();
  void RemoteSaveResult(const std::string& NewDataDirectoryName, const std::string& NewTableName,
                        bool SendProgress);
  void PackParameters(std::uint16_t ParamCount, const TFieldDefinition* const* ParamDefinitions,
                      const std::uint8_t* ParamBuffer, std::span<const std::string> LongValues);
  // Sends the current request and receives its final reply, answering the
  // server's callbacks; an aborted exchange becomes 11276; any other failure
  // is retried once after the session's HandleReconnect.
  void SendAndReceive();
  void ReceiveAnsweringCallbacks();
  // The local stand-ins of a remote SELECT's result: OpenRemoteResult reads
  // the result description that ends the prepare reply and opens the
  // directory and cursor standing for the server's; CloseRemoteResult
  // closes and frees them (no requests); ResetRemoteResult takes the
  // result's state from an execute reply.
  void OpenRemoteResult();
  void CloseRemoteResult();
  void ResetRemoteResult();

  TDataDirectory* FDataDirectory;
  std::int32_t FRemoteID = 0;
  std::unique_ptr<TExpressionParser> FExpressionParser;
  std::unique_ptr<TExpressionVerifier> FExpressionVerifier;
  std::unique_ptr<TDataQuery> FDataQuery;
  std::int32_t FParametersCount = 0;
  std::vector<TExpToken*> FConstantParameters;
  TCallbackPair<pAbortProgressCallback> FAbortProgress;
  TCallbackPair<pProgressCallback> FProgress;
  TCallbackPair<pSteppedProgressCallback> FSteppedProgress;
  TCallbackPair<pDataLostCallback> FDataLost;
  TCallbackPair<pLogCallback> FLog;
  TQueryType FStatementType = qtNone;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  std::int32_t FMaxNumOfRows = 0;
  bool FIsLiveResult = false;
  bool FInplaceResult = false;
  bool FSelectAllColumns = false;
  std::string FTableName;
  std::int32_t FRowsAffected = 0;
  // The text and offsets of the last remote preparation, and whether the
  // row limit changed since.
  std::string FRemoteSQLText;
  std::int32_t FRemoteLineOffset = 1;
  std::int32_t FRemoteColumnOffset = 1;
  bool FRemoteLimitChanged = false;
  std::string FRemoteResultDataDirectoryName;
  TDataDirectory* FRemoteResultDataDirectory = nullptr;
  TDataCursor* FRemoteResultTable = nullptr;
  bool FGeneratePlan = false;
  std::vector<std::string> FPlan;
  bool FReset = false;
  // A local statement can be executed only after a preparation that
  // completed.
  bool FPrepared = false;
  // FDataQuery has been through a parse (a new parse needs a new query).
  bool FDataQueryParsed = false;
  struct TSecret {
    std::int32_t Offset, Length;
  };
  std::vector<TSecret> FSecrets;
};

}  // namespace tarvel
