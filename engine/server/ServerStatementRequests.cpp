// The SQL statement requests and the server procedure request.
//
// A statement is made on one of the session's open databases and named to
// the client by a handle of the session's table. Parameter blocks are read
// with their counts and sizes checked against their limits and against
// what arrived before anything is allocated; the slots are laid out by the
// server (the client's offsets are not used), and a BLOB value travels as
// the index of its bytes in the request's own list, never as an address.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/database/DataTable.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerDataBlocks.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

constexpr Currency kVersionParameterCount = 40300;  // clients above it
// This limit and those below are compared with >=, so a client of exactly that version has the
// field; the one above is compared with > and leaves its own version out.
constexpr Currency kVersionOffsets = 40900;
constexpr Currency kVersionPlan = 41100;
constexpr Currency kVersionResultDatabaseHandle = 42400;
constexpr std::uint8_t kStatementRightCreate = 4;
constexpr std::int32_t kStatementBlobSlotSize = 8;  // length (4) and index (4)
constexpr TEngineErrorCode kNoSuchProcedure = 11300;

[[noreturn]] void StatementRaiseInvalid() { GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST); }

}  // namespace

namespace {

// Copies SQLText with each password replaced by stars and, when Secrets is given, adds the
// passwords found to it. Declared ahead because the two public functions below share it.
std::string MaskClauses(const std::string& SQLText, std::vector<std::string>* Secrets);

}  // namespace

std::string MaskPasswordClauses(const std::string& SQLText) { return MaskClauses(SQLText, nullptr); }

// Works in three passes: password clauses inside the message itself, then every whole password of
// SQLText, then single words of the message that begin a word of a password.
std::string MaskStatementSecrets(const std::string& Message, const std::string& SQLText) {
  std::vector<std::string> secrets;
  MaskClauses(SQLText, &secrets);
  std::string result = MaskPasswordClauses(Message);
  for (const std::string& secret : secrets) {
    // An empty text is found at every position, so the loop below would insert stars without end.
    if (secret.empty()) continue;
    // Steps over the 8 stars just written; otherwise a password made of stars would be found again
    // in its own mask for ever.
    for (std::size_t at = 0; (at = result.find(secret, at)) != std::string::npos; at += 8)
      result.replace(at, secret.size(), "********");
  }
  // A parser quoting the token at fault may quote a password cut short or
  // only its first word: a word of the message that starts a word of a
  // password (three characters at least) goes too.
  std::vector<std::string> words;
  for (const std::string& secret : secrets) {
    std::size_t at = 0;
    while (at < secret.size()) {
      const std::size_t end = secret.find_first_of(" \t\r\n", at);
      const std::size_t stop = end == std::string::npos ? secret.size() : end;
      // Two blanks in a row give an empty piece, which is dropped: it is no word to compare with.
      if (stop > at) words.push_back(secret.substr(at, stop - at));
      at = stop + 1;
    }
  }
  std::string masked;
  std::size_t at = 0;
  while (at < result.size()) {
    const std::size_t end = result.find(' ', at);
    const std::size_t stop = end == std::string::npos ? result.size() : end;
    std::string word = result.substr(at, stop - at);
    // Quotes around the word are set aside for the comparison and put back around the mask.
    const std::size_t first = word.find_first_not_of("'\"");
    const std::size_t last = word.find_last_not_of("'\"");
    if (first != std::string::npos && last + 1 - first >= 3) {
      const std::string bare = word.substr(first, last + 1 - first);
      // The message word must be a beginning of the password word, not the reverse. With the
      // password "open sesame", the quoted word 'ses' has the bare text "ses", which matches the
      // first 3 characters of "sesame", so it becomes '********'. A message word longer than the
      // password word never matches.
      if (std::any_of(words.begin(), words.end(),
                      [&](const std::string& W) { return W.compare(0, bare.size(), bare) == 0; }))
        word = word.substr(0, first) + "********" + word.substr(last + 1);
    }
    masked += word;
    // Only spaces split the message, and each one is put back, so runs of blanks and line breaks
    // keep their places.
    if (end != std::string::npos) masked += ' ';
    at = stop + 1;
  }
  return masked;
}

namespace {

std::string MaskClauses(const std::string& SQLText, std::vector<std::string>* Secrets) {
  // ENCRYPTED WITH 'text' (or "text"), in any case, with any blanks between.
  std::string result;
  result.reserve(SQLText.size());
  const std::size_t size = SQLText.size();
  // Word must be given in capitals, since only the SQL text is converted. It has to stand alone:
  // neither ENCRYPTED_X nor XENCRYPTED matches, because a letter, digit or underscore on either
  // side rules it out.
  auto word = [&](std::size_t At, const char* Word) {
    const std::size_t length = std::strlen(Word);
    if (At + length > size) return false;
    for (std::size_t i = 0; i < length; ++i)
      if (std::toupper(static_cast<unsigned char>(SQLText[At + i])) != Word[i]) return false;
    const bool startsWord = At == 0 || !(std::isalnum(static_cast<unsigned char>(SQLText[At - 1])) ||
                                         SQLText[At - 1] == '_');
    const bool endsWord = At + length == size ||
                          !(std::isalnum(static_cast<unsigned char>(SQLText[At + length])) ||
                            SQLText[At + length] == '_');
    return startsWord && endsWord;
  };
  auto blanks = [&](std::size_t At) {
    while (At < size && std::isspace(static_cast<unsigned char>(SQLText[At]))) ++At;
    return At;
  };
  std::size_t i = 0;
  while (i < size) {
    if (word(i, "ENCRYPTED")) {
      const std::size_t with = blanks(i + 9);
      // The 9 is the length of ENCRYPTED and the 4 below that of WITH. A blank is required between
      // the two words but not before the password, so WITH'abc' is found as well.
      if (with > i + 9 && word(with, "WITH")) {
        const std::size_t quote = blanks(with + 4);
        if (quote < size && SQLText[quote] != '\'' && SQLText[quote] != '"') {
          // A password given without quotes, which the parser refuses.
          std::size_t end = SQLText.find_first_of(" \t\r\n,);", quote);
          if (end == std::string::npos) end = size;
          // When a comma, bracket or semicolon follows directly there is no password; the text is
          // then copied on character by character.
          if (end > quote) {
            if (Secrets != nullptr) Secrets->push_back(SQLText.substr(quote, end - quote));
            // Keeps the clause as the client wrote it up to the password. The scan goes on at the
            // character that ended the password, so "WITH abc, X" becomes "WITH ********, X".
            result.append(SQLText, i, quote - i);
            result += "********";
            i = end;
            continue;
          }
        }
        if (quote < size && (SQLText[quote] == '\'' || SQLText[quote] == '"')) {
          // The quoted text ends at a lone closing quote (a doubled quote
          // stands for one); an unclosed one runs to the end.
          const char mark = SQLText[quote];
          std::size_t end = quote + 1;
          std::string secret;
          bool closed = false;
          while (end < size) {
            if (SQLText[end] == mark) {
              // A doubled mark is one character of the password and does not close it. The other
              // kind of quote has no meaning here and is taken as plain text.
              if (end + 1 < size && SQLText[end + 1] == mark) {
                secret += mark;
                end += 2;
                continue;
              }
              ++end;
              closed = true;
              break;
            }
            secret += SQLText[end];
            ++end;
          }
          result.append(SQLText, i, quote - i);
          // The mask has a fixed length, so it does not tell how long the password was, and it is
          // in single quotes whichever kind was used.
          result += "'********'";
          // Both spellings are needed, as a message may quote either. For 'ab''c' the first is
          // ab''c and the second ab'c; the closing quote is taken off the first only when there
          // was one.
          if (Secrets != nullptr) {
            // The text as written between the quotes, and as it reads.
            Secrets->push_back(SQLText.substr(quote + 1, end - quote - 1 - (closed ? 1 : 0)));
            Secrets->push_back(secret);
          }
          i = end;
          continue;
        }
      }
    }
    // The scan knows nothing of SQL comments or string constants, so a clause written inside one
    // is masked too.
    result += SQLText[i];
    ++i;
  }
  return result;
}

}  // namespace

// ---- parameter blocks ---------------------------------------------------------------------------

void TServerThread::UnpackParameterBlock(TRequestParameters& Parameters) {
  // The block arrives as a count, all the definitions, and then one slot per parameter, a BLOB's
  // slot being followed at once by its bytes.
  const auto count = UnpackFixed<std::uint16_t>();
  // Refused before anything is allocated: more parameters than a block
  // holds, or more definitions than arrived.
  if (count > kMaxRequestParameters ||
      count > RemainingRequestSize() / static_cast<std::int32_t>(sizeof(TFieldDefinition)))
    StatementRaiseInvalid();
  Parameters.Definitions.resize(count);
  // Held in 64 bits so that the sum of client-given sizes cannot wrap round before it is checked.
  std::int64_t total = 0;
  for (auto& definition : Parameters.Definitions) {
    definition = UnpackFixed<TFieldDefinition>();
    // The length and the index are copied at fixed places in the slot, so a BLOB slot of any other
    // size is refused.
    if (definition.DataType == dtBlob && definition.DataSize != kStatementBlobSlotSize) StatementRaiseInvalid();
    // The server's own layout, one slot after another.
    definition.Offset = static_cast<decltype(definition.Offset)>(total);
    // Each slot is one byte longer than its data, the value starting at the second byte. Data
    // sizes of 4 and 8 give offsets 0 and 5 and a total of 14.
    total += definition.DataSize + 1;
  }
  // Every slot arrives as a value of its own.
  if (total > RemainingRequestSize()) StatementRaiseInvalid();
  Parameters.Values.assign(static_cast<std::size_t>(total), 0);
  std::int32_t blobs = 0;
  for (auto& definition : Parameters.Definitions) {
    std::uint8_t* slot = Parameters.Values.data() + definition.Offset;
    const std::int32_t width = definition.DataSize + 1;
    // A slot that arrives short is an error; it is never used half filled.
    if (Unpack(slot, width) != width) RaiseDamaged();
    if (definition.DataType != dtBlob) continue;
    if (++blobs > kMaxRequestBlobs) StatementRaiseInvalid();
    std::int32_t length = 0;
    std::memcpy(&length, slot + 1, 4);
    // The length comes from the client, so it is held against what is left of the request before a
    // string of that size is made.
    if (length < 0 || length > RemainingRequestSize()) StatementRaiseInvalid();
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (Unpack(bytes.data(), length) != length) RaiseDamaged();
    // Taken before the bytes are added, so it is the position they are about to get.
    const auto index = static_cast<std::int32_t>(Parameters.Blobs.size());
    // Overwrites whatever the client sent here. In the 9-byte slot, byte 0 leads, bytes 1 to 4
    // hold the length and bytes 5 to 8 the index.
    std::memcpy(slot + 5, &index, 4);
    Parameters.Blobs.push_back(std::move(bytes));
  }
  // Built last, because these pointers lead into Definitions: resizing that list afterwards would
  // leave them dangling.
  Parameters.Pointers.clear();
  for (auto& definition : Parameters.Definitions) Parameters.Pointers.push_back(&definition);
}

// Writes the same order that UnpackParameterBlock reads: count, definitions, then the slots with
// each BLOB's bytes behind its own. Unlike there, the offsets are those of the given definitions.
void TServerThread::PackParameterBlock(std::uint16_t Count, const TFieldDefinition* Definitions,
                                       const std::uint8_t* Values, std::int32_t ValuesSize,
                                       std::span<const std::string> Blobs) {
  if (Values == nullptr || Definitions == nullptr) {
    PackFixed<std::uint16_t>(0);
    return;
  }
  PackFixed(Count);
  for (std::uint16_t i = 0; i < Count; ++i) Pack(&Definitions[i], sizeof(TFieldDefinition));
  for (std::uint16_t i = 0; i < Count; ++i) {
    const TFieldDefinition& definition = Definitions[i];
    // Added up in 64 bits, so a large offset cannot wrap and slip under ValuesSize.
    const std::int64_t end = static_cast<std::int64_t>(definition.Offset) + definition.DataSize + 1;
    if (end > ValuesSize) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
    const std::uint8_t* slot = Values + definition.Offset;
    Pack(slot, definition.DataSize + 1);
    // A narrower BLOB slot has no room for a length and an index, so it goes without bytes.
    if (definition.DataType != dtBlob || definition.DataSize < kStatementBlobSlotSize) continue;
    std::int32_t length = 0, index = 0;
    std::memcpy(&length, slot + 1, 4);
    std::memcpy(&index, slot + 5, 4);
    std::string_view bytes;
    // The index is tested before use and the length can only shorten the text, so nothing outside
    // Blobs is read.
    if (index >= 0 && static_cast<std::size_t>(index) < Blobs.size()) bytes = Blobs[index];
    if (length >= 0 && static_cast<std::size_t>(length) < bytes.size())
      bytes = bytes.substr(0, static_cast<std::size_t>(length));
    Pack(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }
}

// ---- statements ----------------------------------------------------------------------------------

void TServerThread::AddStatementHandlers(std::unordered_map<std::uint16_t, THandler>& Table) {
  Table[REQUEST_CREATESTMT] = &TServerThread::HandleCreateStatement;
  Table[REQUEST_PREPARESTMT] = &TServerThread::HandlePrepareStatement;
  Table[REQUEST_EXECUTESTMT] = &TServerThread::HandleExecuteStatement;
  Table[REQUEST_FREESTMT] = &TServerThread::HandleFreeStatement;
  Table[REQUEST_SAVERESULT] = &TServerThread::HandleSaveResult;
  Table[REQUEST_PROCEDURE] = &TServerThread::HandleProcedure;
}

// Reads the handle that opens a statement request and finds its statement. On nullptr the handlers
// simply return, adding no reply of their own.
TQueryStatement* TServerThread::RequestStatement(std::uint32_t& Handle) {
  if (!TakeFixed(Handle)) return nullptr;
  // The cast relies on the kind asked for: the handle of a cursor or a directory is not accepted
  // as a statement.
  auto* statement = static_cast<TQueryStatement*>(
      ServerSession()->Handles().Find(Handle, THandleKind::Statement));
  if (statement == nullptr) {
    ReplyRefusal(TARVEL_REMOTEINVREQUEST);
    return nullptr;
  }
  NoteRequestObject(THandleKind::Statement, statement);
  // A statement whose run waits on a callback is neither prepared, run,
  // saved nor freed under it.
  CheckStatementNotBusy(statement);
  return statement;
}

void TServerThread::HandleCreateStatement() {
  TDataDirectory* directory = TakeDirectory();
  if (directory == nullptr) return;
  auto statement = std::make_unique<TQueryStatement>(directory);
  const std::uint32_t handle =
      ServerSession()->Handles().Add(THandleKind::Statement, statement.get());
  // Let go only once the table holds the statement, so an error in Add still frees it.
  // HandleFreeStatement later deletes it through its handle.
  statement.release();
  SetResultCode(0);
  BeginPack();
  PackFixed(handle);
  EndPack();
}

void TServerThread::GiveResultRights(TQueryStatement* Statement) {
  TDataCursor* result = Statement->ResultTable();
  if (result == nullptr || result->DataDirectory() == nullptr) return;
  TDataDirectory* directory = result->DataDirectory();
  // A result that is not live gets full rights, and so does one in the Memory database, in any
  // letter case. A live result elsewhere is held to the rights given for that database.
  const bool all = !Statement->IsLiveResult() ||
                   CompareTextInsensitive(directory->Name(), "Memory") == 0;
  directory->SetServerRights(all ? TConfiguration::GetAdminRights()
                                 : DatabaseRights(directory->Name()));
}

void TServerThread::PackResultDescription(TQueryStatement* Statement) {
  TDataCursor* result = Statement->ResultTable();
  if (result == nullptr) StatementRaiseInvalid();
  THandleTable& handles = ServerSession()->Handles();
  // A cursor that already has a handle keeps it, so describing the same result again does not give
  // the client a second handle for it.
  std::uint32_t cursorHandle = handles.HandleOf(result, THandleKind::Cursor);
  if (cursorHandle == 0) cursorHandle = handles.Add(THandleKind::Cursor, result);
  if (Statement->IsLiveResult()) {
    // A live result also names its database, and newer clients get a handle for it; the else
    // branch sends neither.
    TDataDirectory* directory = result->DataDirectory();
    PackString(directory->Name());
    if (FClientVersion >= kVersionResultDatabaseHandle) {
      std::uint32_t directoryHandle = handles.HandleOf(directory, THandleKind::Directory);
      if (directoryHandle == 0) directoryHandle = handles.Add(THandleKind::Directory, directory);
      PackFixed(directoryHandle);
    }
    PackResultSetInfo(cursorHandle, result);
    if (result->DataTable() != nullptr && result->DataTable()->ClientUseCount() == 1)
      PackStaticTableInfo(result);
    PackCursorInfo(result);
    PackFixed<std::uint8_t>(result->IndexPos());
    // The reply has already told the client whether all columns are selected, so it knows whether
    // this list follows.
    if (!Statement->SelectAllColumns()) PackResultSetFields(result);
  } else {
    PackResultSetInfo(cursorHandle, result);
    PackStaticTableInfo(result);
    PackCursorInfo(result);
    PackFixed<std::uint8_t>(result->IndexPos());
  }
}

void TServerThread::HandlePrepareStatement() {
  std::uint32_t handle = 0;
  TQueryStatement* statement = RequestStatement(handle);
  if (statement == nullptr) return;
  const auto length = UnpackFixed<std::int32_t>();
  // Checked before the text is allocated, so a negative or overlong length cannot ask for memory
  // the request does not back.
  if (length < 0 || length > RemainingRequestSize()) StatementRaiseInvalid();
  std::string text(static_cast<std::size_t>(length), '\0');
  if (Unpack(text.data(), length) != length) RaiseDamaged();
  const bool wantLive = UnpackBool();
  const auto maxRows = UnpackFixed<std::int32_t>();
  std::int32_t line = 1, column = 1;
  if (FClientVersion >= kVersionOffsets) {
    line = UnpackFixed<std::int32_t>();
    column = UnpackFixed<std::int32_t>();
  }
  // Kept (masked) for the log lines of the statement's later errors.
  ServerSession()->StatementTexts()[handle] = MaskPasswordClauses(std::string(text.c_str()));
  statement->SetWantLiveResult(wantLive);
  statement->SetMaxNumOfRows(maxRows);
  // Caught here so that the error reply can carry the SQL text; the other statement errors of the
  // prepare path leave as exceptions.
  try {
    // (Up to the first zero byte, as a zero-terminated text.)
    statement->PrepareStatement(std::string(text.c_str()), line, column);
  } catch (const std::exception& e) {
    // The log line carries the text, its passwords masked.
    // The error's own texts may quote the statement: its secrets go too.
    const std::string sql(text.c_str());
    ReplyException(&e, MaskPasswordClauses(sql),
                   [&](const std::string& Text) { return MaskStatementSecrets(Text, sql); });
    return;
  }
  const bool select = statement->StatementType() == qtSelect;
  if (select) GiveResultRights(statement);
  SetResultCode(0);
  BeginPack();
  PackFixed<std::uint8_t>(statement->StatementType());
  PackBool(statement->IsLiveResult());
  PackBool(statement->InPlaceResult());
  PackBool(statement->SelectAllColumns());
  // The client reads the reply by position, so this count may go only to versions that expect it.
  if (FClientVersion > kVersionParameterCount) PackFixed<std::int32_t>(statement->ParametersCount());
  if (select)
    PackResultDescription(statement);
  else
    PackString(statement->TableName());
  EndPack();
}

void TServerThread::SetStatementCallbacks(TQueryStatement* Statement, bool WantProgress,
                                          bool WantDataLost, bool WantLog) {
  // All callbacks are cleared first, because a statement can be run many times: a choice made for
  // an earlier run must not remain, nor a pointer to the thread that served the session then.
  Statement->SetAbortProgressCallback(nullptr, nullptr);
  Statement->SetProgressCallback(nullptr, nullptr);
  Statement->SetSteppedProgressCallback(nullptr, nullptr);
  Statement->SetDataLostCallback(nullptr, nullptr);
  Statement->SetLogCallback(nullptr, nullptr);
  switch (Statement->StatementType()) {
    case qtSelect:
    case qtInsert:
    case qtUpdate:
    case qtDelete:
      // These statements take the progress callback in its abort form; the data-lost and log
      // wishes of the client have no effect on them.
      if (WantProgress) Statement->SetAbortProgressCallback(this, &AbortProgressCallback);
      break;
    case qtAlterTable:
    case qtCreateIndex:
      if (WantProgress) Statement->SetProgressCallback(this, &ProgressCallback);
      // Only these two statement types report lost data.
      if (WantDataLost) Statement->SetDataLostCallback(this, &DataLostCallback);
      break;
    case qtOptimizeTable:
    case qtExportTable:
    case qtImportTable:
      if (WantProgress) Statement->SetProgressCallback(this, &ProgressCallback);
      break;
    case qtVerifyTable:
    case qtRepairTable:
    case qtUpgradeTable:
      if (WantProgress) Statement->SetSteppedProgressCallback(this, &SteppedProgressCallback);
      if (WantLog) Statement->SetLogCallback(this, &LogCallback);
      break;
    // Other types run with no callback, whatever the client asked for.
    default:
      break;
  }
}

void TServerThread::HandleExecuteStatement() {
  std::uint32_t handle = 0;
  TQueryStatement* statement = RequestStatement(handle);
  if (statement == nullptr) return;
  // Must outlive the run: the statement is given pointers into these definitions, values and BLOB
  // texts.
  TRequestParameters parameters;
  UnpackParameterBlock(parameters);
  bool generatePlan = false;
  // The flag lies between the parameters and the callback flags. Reading it for an older client
  // would take its progress flag instead and shift all that follow.
  if (FClientVersion >= kVersionPlan) generatePlan = UnpackBool();
  const bool wantProgress = UnpackBool();
  const bool wantDataLost = UnpackBool();
  const bool wantLog = UnpackBool();
  SetStatementCallbacks(statement, wantProgress, wantDataLost, wantLog);
  TDataCursor* result = nullptr;
  std::string plan;
  // An error leaves as an exception before BeginPack, so no half-built reply exists at that point.
  statement->ExecuteStatement(result, static_cast<std::uint16_t>(parameters.Definitions.size()),
                              parameters.Pointers.data(), parameters.Values.data(), generatePlan,
                              plan, false, false, false, parameters.Blobs);
  const bool select = statement->StatementType() == qtSelect;
  if (select) GiveResultRights(statement);
  SetResultCode(0);
  BeginPack();
  PackFixed<double>(statement->ExecutionTime());
  PackFixed<std::int32_t>(statement->RowsAffected());
  // Sent only when the client asked for it, so the client knows from its own request whether a
  // length and a plan come next.
  if (FClientVersion >= kVersionPlan && generatePlan) {
    PackFixed(static_cast<std::int32_t>(plan.size()));
    Pack(plan.data(), static_cast<std::int32_t>(plan.size()));
  }
  if (select && result != nullptr) {
    PackCursorInfo(result);
  } else if (statement->StatementType() == qtStartTransaction &&
             FClientVersion >= kVersionTransactionTables) {
    const TDataQuery* query = statement->DataQuery();
    const std::vector<std::string>* tables =
        query != nullptr ? query->FTransactionTables.get() : nullptr;
    // The count goes out even without a list, as 0, so a client of this version always finds it
    // after a start of a transaction.
    PackFixed<std::int32_t>(tables != nullptr ? static_cast<std::int32_t>(tables->size()) : 0);
    if (tables != nullptr)
      for (const std::string& name : *tables) PackString(name);
  }
  EndPack();
}

void TServerThread::HandleFreeStatement() {
  std::uint32_t handle = 0;
  TQueryStatement* statement = RequestStatement(handle);
  if (statement == nullptr) return;
  CheckStatementNotBusy(statement);
  auto& texts = ServerSession()->StatementTexts();
  const auto kept = texts.find(handle);
  // Copied before the entry is erased, as the error reply further down still needs it.
  const std::string text = kept != texts.end() ? kept->second : std::string();
  if (kept != texts.end()) texts.erase(kept);
  // The handle goes before the object, so the table never names a deleted statement.
  ServerSession()->Handles().Remove(handle);
  // The result cursor can be asked for only while the statement lives, so its handle is removed
  // now.
  if (TDataCursor* result = statement->ResultTable())
    ServerSession()->Handles().RemoveObject(result);
  FReturnMemoryAfterSend = true;
  try {
    delete statement;
  } catch (const std::exception& e) {
    ServerSession()->Handles().Prune();
    ReplyException(&e, text);
    return;
  }
  ServerSession()->Handles().Prune();
  ReplyNothing();
}

void TServerThread::HandleSaveResult() {
  std::uint32_t handle = 0;
  TQueryStatement* statement = RequestStatement(handle);
  if (statement == nullptr) return;
  // Checks the database the statement was made on; the destination, which may be another one, has
  // its own check below. Both come before the save.
  CheckCreateRight(SessionUserName(), statement->DataDirectory());
  const std::string databaseName = UnpackString();
  const std::string newTableName = UnpackString();
  const bool sendProgress = UnpackBool();
  // No database name: the statement's own, the one whose rights are
  // checked (the result's own directory may be the session's private one).
  const std::string destination =
      databaseName.empty() ? statement->DataDirectory()->Name() : databaseName;
  CheckDestinationRights(destination, newTableName);
  // Without progress both arguments are null, which also takes away a callback left by an earlier
  // run.
  statement->SetProgressCallback(sendProgress ? this : nullptr,
                                 sendProgress ? &ProgressCallback : nullptr);
  statement->SaveResultToTable(destination, newTableName, false);
  ReplyNothing();
}

// ---- procedures ----------------------------------------------------------------------------------

void TServerThread::HandleProcedure() {
  const std::string name = UnpackString();
  TRequestParameters input;
  UnpackParameterBlock(input);
  // Tested before the procedure is called, and the error carries the name the client asked for.
  if (!FDataServer->Config().CheckForProcedure(SessionUserName(), name))
    GetDataEngine().RaiseError(kNoSuchProcedure, {}, {}, {}, {}, {}, {}, {}, name, {}, 0, 0);
  TServerProcedureArgs args;
  args.ParamCount = static_cast<std::uint16_t>(input.Definitions.size());
  // The arguments point into input and copy nothing, so input has to live through the call.
  args.ParamDefinitions = input.Definitions.data();
  args.ParamValues = input.Values.data();
  args.ParamValuesSize = static_cast<std::int32_t>(input.Values.size());
  args.ParamLongValues = &input.Blobs;
  GetDataEngine().ServerProcedure(DataSession(), name, args);
  std::span<const std::string> blobs;
  if (args.ResultBlobBuffers != nullptr && args.ResultBlobCount > 0) {
    const auto& list = *static_cast<const std::vector<std::string>*>(args.ResultBlobBuffers);
    // The smaller of the list's size and the stated count is used, so a count that is too high
    // cannot reach past the list.
    blobs = {list.data(), std::min(list.size(), static_cast<std::size_t>(args.ResultBlobCount))};
  }
  std::int32_t valuesSize = 0;
  for (std::uint16_t i = 0; i < args.ResultParamCount; ++i) {
    const auto& definition = static_cast<const TFieldDefinition*>(args.ResultParamDefinitions)[i];
    // The size needed is the furthest end of any slot, whatever their order. Offsets 0 and 5 with
    // data sizes 4 and 8 end at 5 and 14, so 14 bytes are needed.
    valuesSize = std::max(valuesSize, static_cast<std::int32_t>(definition.Offset) +
                                          definition.DataSize + 1);
  }
  // The procedure states the size of its values record; a record shorter
  // than its definitions ask for is never read past its end.
  if (args.ResultParamValuesSize > 0 && valuesSize > args.ResultParamValuesSize)
    throw std::runtime_error("procedure result values shorter than their definitions");
  // The reply is begun only after the run and the size check, so an error up to here leaves no
  // partial reply.
  SetResultCode(0);
  BeginPack();
  PackParameterBlock(args.ResultParamCount,
                     static_cast<const TFieldDefinition*>(args.ResultParamDefinitions),
                     static_cast<const std::uint8_t*>(args.ResultParamValues), valuesSize, blobs);
  EndPack();
}

}  // namespace tarvel
