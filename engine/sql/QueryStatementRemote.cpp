// The statement's exchanges with a database server: each is one request
// through the session's request machinery, bracketed by StartRemoteRequest
// and EndRemoteRequest, during which the server's callbacks are answered.

#include <cstring>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

// Server versions (times 10,000) from which a value is exchanged.
constexpr Currency kVersionTableName = 40100;
constexpr Currency kVersionParameterCount = 40300;  // sent by servers above it
// From this version the reply to START TRANSACTION also carries a list of table names, which
// RemoteExecute reads.
constexpr Currency kVersionTransactionTables = 40600;
constexpr Currency kVersionOffsets = 40900;
constexpr Currency kVersionPlan = 41100;
constexpr Currency kVersionResultDirectoryHandle = 42400;

// Holds the session's request lock for one exchange.
class TRemoteRequest {
 public:
  // If StartRemoteRequest throws, the object was never built, so its destructor does not call an
  // unmatched EndRemoteRequest.
  explicit TRemoteRequest(TDataSession& Session) : FSession(Session) {
    FSession.StartRemoteRequest();
  }
  // Runs at the end of the exchange's method, after its last Unpack, and also when an exception
  // leaves it. The reply is therefore read while the lock is still held.
  ~TRemoteRequest() { FSession.EndRemoteRequest(); }
  TRemoteRequest(const TRemoteRequest&) = delete;
  TRemoteRequest& operator=(const TRemoteRequest&) = delete;

 private:
  TDataSession& FSession;
};

// Sends the raw bytes of T, so T fixes the width on the wire. Callers name it explicitly: a flag
// written as a condition with 1 and 0 would otherwise be deduced as int and take four bytes
// instead of one.
template <class T>
void PackValue(TDataSession& Session, T Value) {
  Session.Pack(&Value, sizeof(Value));
}

// Reads the next sizeof(T) bytes of the reply. Calls must follow the server's order and widths
// exactly, since a wrong width shifts the values read after it.
template <class T>
T UnpackValue(TDataSession& Session) {
  T value{};
  Session.Unpack(&value, sizeof(value));
  return value;
}

// A length or count read from a reply: never negative, and never more than
// the reply's own size when the session knows it (the value itself is
// checked again by Unpack).
bool FitsReply(const TDataSession& Session, std::int32_t Value) {
  // With a reply of 100 bytes, 100 passes and 101 or -1 fails. A size of 0 or less means unknown,
  // and then just the sign is checked.
  const std::int32_t size = Session.ReceiveBufferSize();
  return Value >= 0 && (size <= 0 || Value <= size);
}

}  // namespace

// Waits for the real reply to a request. Messages with the callback result code are handled here
// and the loop waits again; any other code, errors included, ends the wait with the reply's values
// still unread for the caller.
void TQueryStatement::ReceiveAnsweringCallbacks() {
  TDataSession& session = *DataSession();
  for (;;) {
    std::uint16_t type = 0;
    session.Receive(type);
    if (session.GetResultCode() != TARVEL_REMOTECALLBACK) return;
    switch (type) {
      case kCallbackProgress:
        // Nothing is sent back for this kind; the loop goes straight on to the next message.
        DoProgress(UnpackValue<std::uint16_t>(session));
        break;
      case kCallbackAbortProgress: {
        const auto percent = UnpackValue<std::uint16_t>(session);
        // The server's own proposal is the starting value, which the callback may change through
        // the reference.
        bool abort = UnpackValue<std::uint8_t>(session) != 0;
        DoAbortProgress(percent, abort);
        session.SetRequestCode(REQUEST_CALLBACKRESPONSE);
        session.BeginPack();
        PackValue<std::uint8_t>(session, abort ? 1 : 0);
        session.EndPack();
        // A plain Send, not SendAndReceive: the server's next message is picked up by the loop
        // that is already running here.
        session.Send();
        break;
      }
      case kCallbackSteppedProgress: {
        std::string step;
        session.UnpackString(step);
        // The step's text comes before its percentage in the message, so it has to be unpacked in
        // a statement of its own first.
        DoSteppedProgress(step, UnpackValue<std::uint16_t>(session));
        break;
      }
      case kCallbackLog: {
        std::string line;
        session.UnpackString(line);
        DoLog(line);
        break;
      }
      case kCallbackDataLost: {
        const auto cause = UnpackValue<std::uint8_t>(session);
        std::string context;
        session.UnpackString(context);
        // Both flags arrive with the server's defaults and go back in the same order, proceed
        // before stopAsking.
        bool proceed = UnpackValue<std::uint8_t>(session) != 0;
        bool stopAsking = UnpackValue<std::uint8_t>(session) != 0;
        DoDataLost(static_cast<TDataLossCause>(cause), context, proceed, stopAsking);
        session.SetRequestCode(REQUEST_CALLBACKRESPONSE);
        session.BeginPack();
        PackValue<std::uint8_t>(session, proceed ? 1 : 0);
        PackValue<std::uint8_t>(session, stopAsking ? 1 : 0);
        session.EndPack();
        session.Send();
        break;
      }
      default:
        return;
    }
  }
}

// Sends the packed request and waits for its reply, making at most two attempts: a failure at
// attempt 0 reconnects and sends again, a failure at attempt 1 is passed on to the caller. An
// exception from HandleReconnect itself also ends the exchange.
void TQueryStatement::SendAndReceive() {
  TDataSession& session = *DataSession();
  for (int attempt = 0;; ++attempt) {
    try {
      session.Send();
      ReceiveAnsweringCallbacks();
      return;
    } catch (const EAbort&) {
      // An EAbort is not retried; it becomes a lost-communication error naming the server's
      // location. RaiseError has to throw here, because returning would start another round of the
      // loop.
      std::string location;
      session.GetRemoteLocation(location);
      GetDataEngine().RaiseError(TARVEL_REMOTECOMMLOST, location, {}, {}, {}, {}, {}, {}, {}, {},
                                 0, 0);
    } catch (...) {
      if (attempt > 0) throw;
      session.HandleReconnect();
    }
  }
}

// Creates the server's counterpart of this statement inside the directory's remote counterpart.
// The returned FRemoteID is the first value of the statement's later requests, so this exchange
// must come before them.
void TQueryStatement::RemoteCreate() {
  TDataSession& session = *DataSession();
  TRemoteRequest request(session);
  session.CheckForConnection(true);
  session.SetRequestCode(REQUEST_CREATESTMT);
  session.BeginPack();
  PackValue<std::int32_t>(session, FDataDirectory->RemoteID());
  session.EndPack();
  SendAndReceive();
  session.CheckForException();
  FRemoteID = UnpackValue<std::int32_t>(session);
}

void TQueryStatement::RemoteFree() {
  TDataSession& session = *DataSession();
  TRemoteRequest request(session);
  session.SetRequestCode(REQUEST_FREESTMT);
  session.BeginPack();
  PackValue<std::int32_t>(session, FRemoteID);
  session.EndPack();
  SendAndReceive();
  session.CheckForException();
}

// Has the server prepare the text, then takes over the statement's kind and flags from the reply.
// For a SELECT the rest of the reply describes the result, which OpenRemoteResult goes on reading;
// for other kinds the table name may follow.
void TQueryStatement::RemotePrepare(const std::string& SQLText, std::int32_t SQLLineOffset,
                                    std::int32_t SQLColumnOffset) {
  TDataSession& session = *DataSession();
  TRemoteRequest request(session);
  session.CheckForConnection(true);
  const Currency version = session.RemoteEngineVersion();
  // Going through c_str cuts the text at its first NUL character, so the length sent and the bytes
  // sent agree on what the statement is.
  const std::string text(SQLText.c_str());
  session.SetRequestCode(REQUEST_PREPARESTMT);
  session.BeginPack();
  PackValue<std::int32_t>(session, FRemoteID);
  PackValue<std::int32_t>(session, static_cast<std::int32_t>(text.size()));
  session.Pack(text.data(), static_cast<std::int32_t>(text.size()));
  PackValue<std::uint8_t>(session, FWantLiveResult ? 1 : 0);
  PackValue<std::int32_t>(session, FMaxNumOfRows);
  // A server below 4.09 gets five values here and ends with the row limit, so the offsets must
  // stay last.
  if (version >= kVersionOffsets) {
    PackValue<std::int32_t>(session, SQLLineOffset);
    PackValue<std::int32_t>(session, SQLColumnOffset);
  }
  session.EndPack();
  SendAndReceive();
  session.CheckForException();
  // Remembered after the error check, so a prepare that the server refuses leaves the previous
  // text and offsets in place.
  FRemoteSQLText = text;
  FRemoteLineOffset = SQLLineOffset;
  FRemoteColumnOffset = SQLColumnOffset;
  FRemoteLimitChanged = false;
  FStatementType = UnpackValue<std::uint8_t>(session);
  FIsLiveResult = UnpackValue<std::uint8_t>(session) != 0;
  FInplaceResult = UnpackValue<std::uint8_t>(session) != 0;
  FSelectAllColumns = UnpackValue<std::uint8_t>(session) != 0;
  // The comparison is strict, unlike the others: a server at exactly 40300 sends no count, and
  // reading one would eat into the values that follow.
  if (version > kVersionParameterCount) FParametersCount = UnpackValue<std::int32_t>(session);
  // The earlier result goes once the new text is accepted, and before OpenRemoteResult overwrites
  // the two fields that point to it.
  CloseRemoteResult();
  if (FStatementType == qtSelect) {
    OpenRemoteResult();
    return;
  }
  if (version >= kVersionTableName)
    session.UnpackString(FTableName);
  else
    FTableName.clear();
}

// With a count of 0 just the two count bytes are sent, and the definitions and buffer are not
// touched, so they may be null.
void TQueryStatement::PackParameters(std::uint16_t ParamCount,
                                     const TFieldDefinition* const* ParamDefinitions,
                                     const std::uint8_t* ParamBuffer,
                                     std::span<const std::string> LongValues) {
  TDataSession& session = *DataSession();
  // The count, every definition, then every value slot (a BLOB's slot
  // followed by its bytes), as the server reads a parameter block.
  PackValue<std::uint16_t>(session, ParamCount);
  // The definitions go out as raw memory, which makes the layout of TFieldDefinition part of the
  // protocol.
  for (std::uint16_t i = 0; i < ParamCount; ++i)
    session.Pack(ParamDefinitions[i], sizeof(TFieldDefinition));
  for (std::uint16_t i = 0; i < ParamCount; ++i) {
    const TFieldDefinition& definition = *ParamDefinitions[i];
    const std::uint8_t* value = ParamBuffer + definition.Offset;
    if (definition.DataType != dtBlob) {
      // The extra byte is the presence byte ahead of the value: a definition with a DataSize of 4
      // sends 5 bytes.
      session.Pack(value, definition.DataSize + 1);
      continue;
    }
    // The whole slot (presence byte, length, index), the length that of
    // the bytes that follow.
    const std::string_view bytes = LongParameterValue(definition, value, LongValues);
    // Works on a copy, so the caller's parameter buffer keeps its own length. The length sits in
    // bytes 1 to 4, which is why a slot under 5 bytes is sent unpatched.
    std::vector<std::uint8_t> slot(value, value + definition.DataSize + 1);
    const auto length = static_cast<std::int32_t>(bytes.size());
    if (slot.size() >= 5) std::memcpy(slot.data() + 1, &length, 4);
    session.Pack(slot.data(), static_cast<std::int32_t>(slot.size()));
    session.Pack(bytes.data(), length);
  }
}

// Runs the prepared statement on the server. The reply is read strictly in order: execution time,
// affected rows, the plan if asked for, then what the statement's kind adds. The kind comes from
// RemotePrepare, which must have run before.
void TQueryStatement::RemoteExecute(TDataCursor*& ResultSet, std::uint16_t ParamCount,
                                    const TFieldDefinition* const* ParamDefinitions,
                                    const std::uint8_t* ParamBuffer, bool GeneratePlan,
                                    std::string& PlanText, bool WantProgress, bool WantDataLost,
                                    bool WantLog, std::span<const std::string> LongValues) {
  TDataSession& session = *DataSession();
  TRemoteRequest request(session);
  session.CheckForConnection(true);
  const Currency version = session.RemoteEngineVersion();
  session.SetRequestCode(REQUEST_EXECUTESTMT);
  session.BeginPack();
  PackValue<std::int32_t>(session, FRemoteID);
  PackParameters(ParamCount, ParamDefinitions, ParamBuffer, LongValues);
  if (version >= kVersionPlan) PackValue<std::uint8_t>(session, GeneratePlan ? 1 : 0);
  PackValue<std::uint8_t>(session, WantProgress ? 1 : 0);
  PackValue<std::uint8_t>(session, WantDataLost ? 1 : 0);
  PackValue<std::uint8_t>(session, WantLog ? 1 : 0);
  session.EndPack();
  SendAndReceive();
  session.CheckForException();
  FExecutionTime = UnpackValue<double>(session);
  FRowsAffected = UnpackValue<std::int32_t>(session);
  // Repeats the version test made when packing, since an older server was never asked for a plan
  // and sends none. PlanText then keeps the caller's value.
  if (version >= kVersionPlan && GeneratePlan) {
    const auto length = UnpackValue<std::int32_t>(session);
    // Checked before the string is made: a negative length converted to size_t would ask for an
    // enormous allocation.
    if (!FitsReply(session, length)) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
    std::string plan(static_cast<std::size_t>(length), '\0');
    if (length > 0) session.Unpack(plan.data(), length);
    PlanText = plan;
  }
  ResultSet = nullptr;
  if (FStatementType == qtSelect) {
    ResetRemoteResult();
    // The cursor stays the statement's property. It is the same object after each run and is
    // deleted by CloseRemoteResult, so callers must not free it.
    ResultSet = FRemoteResultTable;
  } else if (FStatementType == qtStartTransaction) {
    std::vector<std::string> tables;
    bool haveList = false;
    if (version >= kVersionTransactionTables) {
      const auto count = UnpackValue<std::int32_t>(session);
      if (!FitsReply(session, count)) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
      for (std::int32_t i = 0; i < count; ++i) {
        std::string name;
        session.UnpackString(name);
        tables.push_back(name);
      }
      haveList = true;
    }
    // The server is already in the transaction; this brings the local directory into step. An
    // empty list is passed as null, just like the missing list of an older server.
    if (!FDataDirectory->InTransaction())
      FDataDirectory->StartTransaction(true, haveList && !tables.empty() ? &tables : nullptr);
  } else if (FStatementType == qtRollback) {
    if (FDataDirectory->InTransaction()) FDataDirectory->RollbackTransaction(true);
  } else if (FStatementType == qtCommit) {
    if (FDataDirectory->InTransaction()) FDataDirectory->CommitTransaction(false, true, true);
  }
}

// Builds the local cursor for the result of a SELECT, reading on in the prepare reply: directory
// name, directory handle, result description, field mapping. Apart from the description, these
// parts come for live results alone.
void TQueryStatement::OpenRemoteResult() {
  TDataSession& session = *DataSession();
  FRemoteResultDataDirectoryName = "Remote_Query";
  if (FIsLiveResult) session.UnpackString(FRemoteResultDataDirectoryName);
  FRemoteResultDataDirectory =
      session.OpenDataDirectory(FRemoteResultDataDirectoryName, {}, false, true, true);
  try {
    if (FIsLiveResult && session.RemoteEngineVersion() >= kVersionResultDirectoryHandle) {
      // Read even when the directory already has a remote ID, because the value stands in the
      // reply ahead of the result description.
      const auto handle = UnpackValue<std::int32_t>(session);
      if (FRemoteResultDataDirectory->RemoteID() == 0)
        FRemoteResultDataDirectory->SetRemoteID(handle);
    }
    // The unique_ptr owns the cursor until it is fully set up. If a step throws, the cursor is
    // destroyed first and the handler then has just the directory left to close.
    auto cursor = std::make_unique<TDataCursor>(FRemoteResultDataDirectory, true);
    cursor->UnpackResultSetInfo();
    cursor->OpenCursor(true, false);
    if (FIsLiveResult) {
      if (FSelectAllColumns)
        cursor->SetDefaultFieldMapping();
      else
        cursor->UnpackResultSetFields();
    }
    FRemoteResultTable = cursor.release();
  } catch (...) {
    CloseRemoteResult();
    throw;
  }
}

// Closes the result's cursor and its directory. The fields are cleared before anything else, so a
// second call finds nothing to do.
void TQueryStatement::CloseRemoteResult() {
  TDataDirectory* directory = FRemoteResultDataDirectory;
  TDataCursor* cursor = FRemoteResultTable;
  FRemoteResultDataDirectory = nullptr;
  FRemoteResultTable = nullptr;
  if (directory == nullptr) return;
  // A directory that its session no longer lists is being freed (the
  // session or the directory itself is closing): it frees the cursors
  // registered with it, this one included.
  TDataSession& session = *DataSession();
  bool listed = false;
  // Compares addresses without touching the directory, which may already be in the middle of its
  // destruction.
  for (const auto& open : session.DataDirectoryList()) listed = listed || open.get() == directory;
  if (!listed) return;
  if (cursor != nullptr) {
    try {
      cursor->CloseCursor(true);
    } catch (...) {
      // Closing a result's stand-in sends nothing and always completes.
    }
    delete cursor;
  }
  session.CloseDataDirectory(directory, true);
}

// Readies the existing cursor for a new run: blobs, filters and range of the previous run are
// dropped, then the new state is unpacked. It reads from the execute reply, so it must be called
// within that exchange, after the values ahead of it.
void TQueryStatement::ResetRemoteResult() {
  TDataCursor* cursor = FRemoteResultTable;
  if (cursor == nullptr) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  cursor->FreeAllBlobs(true, true);
  cursor->DropAllFilters();
  cursor->SetFiltersInEffect(false);
  cursor->SetRangeInEffect(false);
  cursor->UnpackCursorInfo();
}

// Has the server store the result under the given names. The reply carries no values to read, so
// success is simply the absence of an error; callbacks are answered within SendAndReceive.
void TQueryStatement::RemoteSaveResult(const std::string& NewDataDirectoryName,
                                       const std::string& NewTableName, bool SendProgress) {
  TDataSession& session = *DataSession();
  TRemoteRequest request(session);
  session.CheckForConnection(true);
  session.SetRequestCode(REQUEST_SAVERESULT);
  session.BeginPack();
  PackValue<std::int32_t>(session, FRemoteID);
  session.PackString(NewDataDirectoryName);
  session.PackString(NewTableName);
  PackValue<std::uint8_t>(session, SendProgress ? 1 : 0);
  session.EndPack();
  SendAndReceive();
  session.CheckForException();
}

}  // namespace tarvel
