// TDataCursor: the request mechanics of a remote cursor, the callbacks a
// server sends while a request runs, the local copy of multi-record
// replies, the cursor information the server sends after most operations
// and the description of query results.
//
// Packing and unpacking forward to the cursor's directory, which forwards
// to its session. Sending and receiving are the cursor's own: it keeps the
// header of its last positioning request (for NeedRemoteRead) and answers
// the server's callbacks with its own callbacks and filters.

#include <cstring>
#include <exception>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataDirectory.h"
#include "engine/expr/ExpPacking.h"

namespace tarvel {

namespace {

// Server callback types a cursor answers or passes on.
constexpr std::uint16_t kCallbackFilter = 1;
constexpr std::uint16_t kCallbackProgress = 2;
constexpr std::uint16_t kCallbackSteppedProgressType = 4;
constexpr std::uint16_t kCallbackLogType = 5;
constexpr std::uint16_t kCallbackDataLost = 6;
constexpr std::uint16_t kCallbackCacheError = 8;
constexpr std::uint16_t kCallbackFilterBatch = 9;

// Servers from 4.19 send the Retrying flag with a cache error.
constexpr Currency kVersionCacheRetrying = 41900;
// Servers of 4.32 may send, after a cache error's exception, the contents
// of the two records' BLOB fields (layout: engine/server/ServerCallbacks.cpp).
constexpr Currency kVersionCacheErrorBlobs = 43200;

// One BLOB field of a cache error: its contents in the record and in the
// old record.
struct TCacheErrorBlob {
  std::uint16_t FieldNum = 0;
  std::vector<std::uint8_t> Record;
  std::vector<std::uint8_t> OldRecord;
};
// Servers of 4.05 or older number token kinds the old way.
constexpr Currency kVersionOldTokenTypes = 40500;

constexpr std::int32_t kReplyHeaderSize = 27;

// Requests that neither position the cursor nor replace its reply: sending
// one keeps the local reply copy valid.
bool KeepsLastRequest(std::uint16_t Code) {
  switch (Code) {
    case 310: case 320: case 400: case 410: case 420: case 430: case 440: case 640:
    case 650: case 660: case 670: case 680: case 690: case 700: case 710: case 720:
    case 730: case 780:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void RaiseDamagedReply() { GetDataEngine().RaiseError(TARVEL_UNCOMPRESS); }

std::int32_t GetInt32At(const std::uint8_t* Bytes) {
  std::int32_t value;
  std::memcpy(&value, Bytes, 4);
  return value;
}

}  // namespace

void TDataCursor::StartRemoteRequest() { FDataDirectory->StartRemoteRequest(); }
void TDataCursor::EndRemoteRequest() { FDataDirectory->EndRemoteRequest(); }
void TDataCursor::CheckForConnection() { FDataDirectory->CheckForConnection(); }
void TDataCursor::SetRequestCode(std::uint16_t Code) { FDataDirectory->SetRequestCode(Code); }
void TDataCursor::BeginPack() { FDataDirectory->BeginPack(); }
void TDataCursor::Pack(const void* Buffer, std::int32_t Size) { FDataDirectory->Pack(Buffer, Size); }
void TDataCursor::PackString(const std::string& Text) { FDataDirectory->PackString(Text); }
void TDataCursor::EndPack() { FDataDirectory->EndPack(); }
void TDataCursor::CheckForException() { FDataDirectory->CheckForException(); }

// ---- sending and receiving -------------------------------------------------------------------

void TDataCursor::SendRequest() {
  TDataSession* session = DataSession();
  session->Send();
  if (!KeepsLastRequest(session->GetRequestCode())) FLastRequestHeader = session->LastRequestHeader();
}

std::uint16_t TDataCursor::LastRequestCode() const {
  return static_cast<std::uint16_t>(FLastRequestHeader[21] | (FLastRequestHeader[22] << 8));
}

// A response goes out as a request of its own; the request being served is
// kept, so that a resend after a reconnection sends it again.
void TDataCursor::SendCallbackResponse(std::initializer_list<std::uint8_t> Values,
                                       std::unique_ptr<TKeptRequest> Kept) {
  SetRequestCode(REQUEST_CALLBACKRESPONSE);
  BeginPack();
  for (std::uint8_t value : Values) Pack(&value, 1);
  EndPack();
  SendRequest();
  Kept.reset();
}

void TDataCursor::SendCallbackResponse(const std::vector<std::uint8_t>& Values,
                                       std::unique_ptr<TKeptRequest> Kept) {
  SetRequestCode(REQUEST_CALLBACKRESPONSE);
  BeginPack();
  Pack(Values.data(), static_cast<std::int32_t>(Values.size()));
  EndPack();
  SendRequest();
  Kept.reset();
}

// Type 9 (layout: engine/server/ServerCallbacks.cpp): every record of the
// batch is read first, then the first callback filter is asked about each
// in order, as it is asked about one record of type 1; the answers go back
// in one response.
void TDataCursor::AnswerFilterBatch(std::exception_ptr& CallbackFailure) {
  TDataSession* session = DataSession();
  std::uint16_t count = 0;
  UnpackExact(&count, 2);
  if (count == 0 || count > kFilterBatchRecords) RaiseDamagedReply();
  const auto size = static_cast<std::size_t>(FRecordSize);
  std::vector<std::uint8_t> records(size * count);
  std::vector<std::int32_t> numbers(count);
  for (std::size_t i = 0; i < count; ++i) {
    UnpackExact(records.data() + i * size, FRecordSize);
    UnpackExact(&numbers[i], 4);
  }
  auto kept = session->KeepRequest();
  std::vector<std::uint8_t> answers(count, 0);
  TFilter* callback = nullptr;
  for (const auto& filter : FFilters)
    if (filter->IsCallbackFilter()) {
      callback = filter.get();
      break;
    }
  if (callback != nullptr && callback->CallbackFunction() != nullptr) {
    for (std::size_t i = 0; i < count; ++i) {
      try {
        answers[i] = callback->CallbackFunction()(callback->ClientData(), FRecordSize,
                                                  records.data() + i * size, numbers[i])
                         ? 1
                         : 0;
      } catch (...) {
        if (!CallbackFailure) CallbackFailure = std::current_exception();
      }
    }
  }
  SendCallbackResponse(answers, std::move(kept));
}

void TDataCursor::UnpackExact(void* Buffer, std::int32_t Size) {
  if (Unpack(Buffer, Size) != Size) RaiseDamagedReply();
}

// Each callback's values are read whole before the application is asked:
// its callback may send requests of its own through the session. A failure
// of the application's callback is kept (the server gets the safe answer
// and finishes its request) and raised once the reply is in.
void TDataCursor::ReceiveReply(std::exception_ptr& CallbackFailure) {
  TDataSession* session = DataSession();
  for (;;) {
    std::uint16_t type = 0;
    session->Receive(type);
    if (session->GetResultCode() != TARVEL_REMOTECALLBACK) return;
    auto guarded = [&](auto&& Call) {
      try {
        Call();
      } catch (...) {
        if (!CallbackFailure) CallbackFailure = std::current_exception();
      }
    };
    switch (type) {
      case kCallbackFilter: {
        std::vector<std::uint8_t> record(FRecordSize);
        UnpackExact(record.data(), FRecordSize);
        std::int32_t recordNum = 0;
        UnpackExact(&recordNum, 4);
        auto kept = session->KeepRequest();
        bool answer = false;
        for (const auto& filter : FFilters) {
          if (!filter->IsCallbackFilter()) continue;
          if (filter->CallbackFunction() != nullptr)
            guarded([&] {
              answer = filter->CallbackFunction()(filter->ClientData(), FRecordSize,
                                                  record.data(), recordNum);
            });
          break;
        }
        SendCallbackResponse({static_cast<std::uint8_t>(answer ? 1 : 0)}, std::move(kept));
        break;
      }
      case kCallbackFilterBatch:
        AnswerFilterBatch(CallbackFailure);
        break;
      case kCallbackProgress: {
        std::uint16_t percent = 0;
        UnpackExact(&percent, 2);
        guarded([&] { DoProgress(percent); });
        break;
      }
      case kCallbackSteppedProgressType: {
        std::string step;
        UnpackReplyString(step);
        std::uint16_t percent = 0;
        UnpackExact(&percent, 2);
        guarded([&] { DoSteppedProgress(step, percent); });
        break;
      }
      case kCallbackLogType: {
        std::string text;
        UnpackReplyString(text);
        guarded([&] { DoLog(text); });
        break;
      }
      case kCallbackDataLost: {
        std::uint8_t cause = 0, continueFlag = 0, stopFlag = 0;
        std::string context;
        UnpackExact(&cause, 1);
        UnpackReplyString(context);
        UnpackExact(&continueFlag, 1);
        UnpackExact(&stopFlag, 1);
        bool goOn = continueFlag != 0;
        bool stopAsking = stopFlag != 0;
        auto kept = session->KeepRequest();
        guarded([&] {
          DoDataLost(static_cast<TDataLossCause>(cause), context, goOn, stopAsking);
        });
        if (CallbackFailure) goOn = false;
        if (!goOn) FRemoteDataLostRefused = true;
        SendCallbackResponse({static_cast<std::uint8_t>(goOn ? 1 : 0),
                              static_cast<std::uint8_t>(stopAsking ? 1 : 0)},
                             std::move(kept));
        break;
      }
      case kCallbackCacheError: {
        std::vector<std::uint8_t> record(FRecordSize), oldRecord(FRecordSize);
        UnpackExact(record.data(), FRecordSize);
        UnpackExact(oldRecord.data(), FRecordSize);
        std::int32_t recordNum = 0;
        std::uint8_t operation = 0, retrying = 0;
        UnpackExact(&recordNum, 4);
        UnpackExact(&operation, 1);
        if (RemoteEngineVersion() >= kVersionCacheRetrying) UnpackExact(&retrying, 1);
        std::exception_ptr serverError;
        try {
          session->UnpackException();
        } catch (const ETarvelEngineError&) {
          serverError = std::current_exception();
        }
        if (!serverError) RaiseDamagedReply();
        std::vector<TCacheErrorBlob> blobs;
        if (RemoteEngineVersion() >= kVersionCacheErrorBlobs && session->RemainingReplySize() > 0) {
          std::uint16_t count = 0;
          UnpackExact(&count, 2);
          if (count > FFieldCount) RaiseDamagedReply();
          blobs.resize(count);
          for (TCacheErrorBlob& blob : blobs) {
            UnpackExact(&blob.FieldNum, 2);
            for (std::vector<std::uint8_t>* bytes : {&blob.Record, &blob.OldRecord}) {
              std::int32_t size = 0;
              UnpackExact(&size, 4);
              if (size < 0 || size > session->RemainingReplySize()) RaiseDamagedReply();
              bytes->resize(static_cast<std::size_t>(size));
              UnpackExact(bytes->data(), size);
            }
          }
        }
        auto kept = session->KeepRequest();
        std::uint8_t response = 0;
        // The records are copies of the server's: their BLOB fields hold
        // the server cursor's handles, which are not this cursor's to free.
        // The contents the server sent are lent to them for the call (the
        // record's to change, the old record's a copy), so that the handler
        // reads both records' BLOBs without asking the server; they go with
        // the call, and changes to them reach the server as little as the
        // record's other values do.
        if (FCacheErrorCallback != nullptr)
          guarded([&] {
            std::vector<std::int32_t> lent;
            struct TDropLent {
              TDataCursor* Cursor;
              std::vector<std::int32_t>& Handles;
              ~TDropLent() { Cursor->DropLentBlobs(Handles); }
            } drop{this, lent};
            for (const TCacheErrorBlob& blob : blobs) {
              lent.push_back(LendBlob(blob.FieldNum, record.data(), 2, blob.Record));
              lent.push_back(LendBlob(blob.FieldNum, oldRecord.data(), 3, blob.OldRecord));
            }
            try {
              std::rethrow_exception(serverError);
            } catch (const std::exception& e) {
              FCacheErrorCallback(FCacheErrorClientData, recordNum, FRecordSize, record.data(),
                                  oldRecord.data(), e, operation, retrying != 0, response);
            }
          });
        if (CallbackFailure) response = 0;
        SendCallbackResponse({response}, std::move(kept));
        break;
      }
      default:
        return;
    }
  }
}

void TDataCursor::SendReceive() {
  TDataSession* session = DataSession();
  auto raiseLost = [session]() {
    std::string location;
    session->GetRemoteLocation(location);
    GetDataEngine().RaiseError(TARVEL_REMOTECOMMLOST, location, {}, {}, {}, {}, {}, {}, {}, {},
                               0, 0);
  };
  std::exception_ptr callbackFailure;
  for (int attempt = 0;; ++attempt) {
    try {
      callbackFailure = nullptr;
      SendRequest();
      ReceiveReply(callbackFailure);
      break;
    } catch (const EAbort&) {
      raiseLost();
    } catch (...) {
      if (attempt > 0) throw;
      // A declined reconnection ends the request as a lost connection.
      try {
        session->HandleReconnect();
      } catch (const EAbort&) {
        raiseLost();
      }
    }
  }
  if (callbackFailure) std::rethrow_exception(callbackFailure);
}

std::int32_t TDataCursor::Unpack(void* Buffer, std::int32_t BufferSize) {
  return FDataDirectory->Unpack(Buffer, BufferSize);
}

void TDataCursor::UnpackReplyString(std::string& Text) { FDataDirectory->UnpackString(Text); }

void TDataCursor::PackPositionBlock() {
  Pack(&FRemoteID, 4);
  std::array<std::uint8_t, kMaxBookmarkBufferSize> bookmark{};
  GetBookmark(bookmark.data());
  Pack(bookmark.data(), BookmarkSize());
  std::uint8_t flag = FBOF ? 1 : 0;
  Pack(&flag, 1);
  flag = FEOF ? 1 : 0;
  Pack(&flag, 1);
}

// ---- cursor information ---------------------------------------------------------------------

// Each value must arrive whole; a value longer than its destination (the
// bookmark's 4,107 bytes included) is refused before anything is copied.
template <typename ReadValue, typename ReadTableInfo>
void TDataCursor::ReadCursorInfo(ReadValue Read, ReadTableInfo ReadTable) {
  auto take = [&](void* Buffer, std::int32_t Size) {
    if (Read(Buffer, Size) != Size) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  };
  std::int32_t sequence = 0, recordNumber = 0, recordCount = 0;
  take(&sequence, 4);
  take(&recordNumber, 4);
  take(&recordCount, 4);
  ReadTable();
  std::array<std::uint8_t, kMaxBookmarkBufferSize> bookmark;
  const std::int32_t bookmarkSize = Read(bookmark.data(), kMaxBookmarkBufferSize);
  std::uint8_t bof = 0, eof = 0;
  take(&bof, 1);
  take(&eof, 1);
  FSequenceNumber = sequence;
  FCurRecordNumber = recordNumber;
  FRecordCount = recordCount;
  TakeBookmark(bookmark.data(), bookmarkSize);
  FBOF = bof != 0;
  FEOF = eof != 0;
}

void TDataCursor::TakeBookmark(const std::uint8_t* Bytes, std::int32_t Size) {
  if (Size > 0) std::memcpy(FBookmarkBuffer.data(), Bytes, static_cast<std::size_t>(Size));
  if (FBookmarkFilled > Size)
    std::memset(FBookmarkBuffer.data() + Size, 0, static_cast<std::size_t>(FBookmarkFilled - Size));
  FBookmarkFilled = Size;
}

void TDataCursor::UnpackCursorInfo() {
  ReadCursorInfo([this](void* Buffer, std::int32_t Size) { return Unpack(Buffer, Size); },
                 [this] {
                   if (FDataTable != nullptr) FDataTable->UnpackVariableTableInfo();
                 });
}

// ---- the local reply copy -------------------------------------------------------------------

void TDataCursor::CopyReplyToLocalBuffer() {
  TDataSession* session = DataSession();
  // The session's reply becomes the local copy without copying its bytes
  // where the session can hand it over.
  if (session->TakeReceiveBuffer(FLocalReceiveBuffer)) {
    if (FLocalReceiveBuffer.size() < static_cast<std::size_t>(kReplyHeaderSize)) {
      FLocalReceiveBuffer.clear();
      FLocalUnpackPos = 0;
      RaiseDamagedReply();
    }
  } else {
    const std::uint8_t* reply = session->GetReceiveBuffer();
    const std::int32_t size = session->ReceiveBufferSize();
    if (reply == nullptr || size < kReplyHeaderSize) RaiseDamagedReply();
    FLocalReceiveBuffer.assign(reply, reply + size);
  }
  std::memcpy(FLocalReplyHeader.data(), FLocalReceiveBuffer.data(), kReplyHeaderSize);
  FLocalUnpackPos = kReplyHeaderSize;
}

std::int32_t TDataCursor::LocalNextLength() const {
  const auto size = static_cast<std::int64_t>(FLocalReceiveBuffer.size());
  if (std::int64_t{FLocalUnpackPos} + 4 > size) RaiseDamagedReply();
  const std::int32_t length = GetInt32At(FLocalReceiveBuffer.data() + FLocalUnpackPos);
  if (length < 0 || std::int64_t{FLocalUnpackPos} + 4 + length > size) RaiseDamagedReply();
  return length;
}

std::int32_t TDataCursor::LocalUnpack(void* Buffer, std::int32_t BufferSize) {
  const std::int32_t length = LocalNextLength();
  if (length > BufferSize) RaiseDamagedReply();
  if (length > 0)
    std::memcpy(Buffer, FLocalReceiveBuffer.data() + FLocalUnpackPos + 4,
                static_cast<std::size_t>(length));
  FLocalUnpackPos += 4 + length;
  return length;
}

void TDataCursor::LocalSkip() { FLocalUnpackPos += 4 + LocalNextLength(); }

std::int32_t TDataCursor::LocalRemaining() const {
  if (FLocalReceiveBuffer.empty()) return 0;
  return static_cast<std::int32_t>(FLocalReceiveBuffer.size()) - FLocalUnpackPos;
}

// Read once per record of a read-ahead reply: the values are found in the
// local copy where they stand and checked as UnpackCursorInfo checks them
// (a value longer than its destination 15002, a shorter cursor value 11308,
// a shorter table value 15002), then taken together; the copy's position
// moves past them only once all are good.
void TDataCursor::LocalUnpackCursorInfo() {
  const std::uint8_t* reply = FLocalReceiveBuffer.data();
  const auto size = static_cast<std::int64_t>(FLocalReceiveBuffer.size());
  std::int64_t pos = FLocalUnpackPos;
  std::int32_t length = 0;
  auto next = [&](std::int32_t Most) {
    if (pos + 4 > size) RaiseDamagedReply();
    length = GetInt32At(reply + pos);
    if (length < 0 || length > Most || pos + 4 + length > size) RaiseDamagedReply();
    const std::uint8_t* bytes = reply + pos + 4;
    pos += 4 + length;
    return bytes;
  };
  auto fixed = [&](auto& Value, TEngineErrorCode Short) {
    const std::uint8_t* bytes = next(static_cast<std::int32_t>(sizeof Value));
    if (length != static_cast<std::int32_t>(sizeof Value)) GetDataEngine().RaiseError(Short);
    std::memcpy(&Value, bytes, sizeof Value);
  };
  std::int32_t sequence = 0, recordNumber = 0, recordCount = 0;
  fixed(sequence, TARVEL_REMOTEINVREQUEST);
  fixed(recordNumber, TARVEL_REMOTEINVREQUEST);
  fixed(recordCount, TARVEL_REMOTEINVREQUEST);
  std::int32_t recordsUsed = 0, lastAutoInc = 0, tableRecords = 0;
  double lastUpdated = 0;
  if (FDataTable != nullptr) {
    fixed(recordsUsed, TARVEL_UNCOMPRESS);
    fixed(lastAutoInc, TARVEL_UNCOMPRESS);
    fixed(lastUpdated, TARVEL_UNCOMPRESS);
    fixed(tableRecords, TARVEL_UNCOMPRESS);
  }
  const std::uint8_t* bookmark = next(kMaxBookmarkBufferSize);
  const std::int32_t bookmarkSize = length;
  std::uint8_t bof = 0, eof = 0;
  fixed(bof, TARVEL_REMOTEINVREQUEST);
  fixed(eof, TARVEL_REMOTEINVREQUEST);
  if (FDataTable != nullptr)
    FDataTable->TakeVariableTableInfo(recordsUsed, lastAutoInc, lastUpdated, tableRecords);
  FSequenceNumber = sequence;
  FCurRecordNumber = recordNumber;
  FRecordCount = recordCount;
  TakeBookmark(bookmark, bookmarkSize);
  FBOF = bof != 0;
  FEOF = eof != 0;
  FLocalUnpackPos = static_cast<std::int32_t>(pos);
}

bool TDataCursor::NeedRemoteRead(std::uint16_t RequestCode) const {
  return LocalRemaining() <= 0 || LastRequestCode() != RequestCode;
}

void TDataCursor::ResizeLocalReceiveBuffer(std::int32_t Size) {
  if (Size <= 0) {
    std::vector<std::uint8_t>().swap(FLocalReceiveBuffer);
    FLocalUnpackPos = 0;
    return;
  }
  FLocalReceiveBuffer.resize(static_cast<std::size_t>(Size));
  if (FLocalUnpackPos > Size) FLocalUnpackPos = Size;
}

// An open reply starts with the table's static information (its first
// value one byte, ReadOnly) or straight with the cursor information (its
// first value the four-byte sequence number). Which one is read from the
// reply itself: the client's and the server's use counts of a table can
// differ (after a close that failed on the way).
bool TDataCursor::ReplyHoldsStaticTableInfo() const {
  TDataSession* session = DataSession();
  const std::uint8_t* reply = session->GetReceiveBuffer();
  const std::int32_t size = session->ReceiveBufferSize();
  const std::int32_t remaining = session->RemainingReplySize();
  if (reply == nullptr || remaining < 4 || remaining > size - kReplyHeaderSize) RaiseDamagedReply();
  return GetInt32At(reply + (size - remaining)) == 1;
}

// ---- query results ------------------------------------------------------------------------------

void TDataCursor::UnpackResultSetInfo() {
  std::int32_t remoteID = 0;
  UnpackExact(&remoteID, 4);
  std::string tableName;
  UnpackReplyString(tableName);
  std::uint8_t flags[4] = {};
  for (std::uint8_t& flag : flags) UnpackExact(&flag, 1);
  FRemoteID = remoteID;
  FTableName = tableName;
  FExclusive = flags[0] != 0;
  FTemporary = flags[1] != 0;
  FResultSet = flags[2] != 0;
  FSourceTable = flags[3] != 0;
}

void TDataCursor::UnpackResultSetFields() {
  std::uint16_t count = 0;
  UnpackExact(&count, 2);
  if (count > kMaxFieldCount) RaiseDamagedReply();
  std::vector<TFieldDefinition> definitions(count);
  std::vector<TExpToken*> expressions;
  try {
    for (TFieldDefinition& definition : definitions) {
      UnpackExact(&definition, sizeof(TFieldDefinition));
      definition.ExpressionTokens = 0;
      if (definition.ExpressionField == 0) continue;
      std::int32_t size = 0;
      UnpackExact(&size, 4);
      if (size < 0 || size > DataSession()->RemainingReplySize()) RaiseDamagedReply();
      std::vector<std::uint8_t> packed(static_cast<std::size_t>(size));
      UnpackExact(packed.data(), size);
      TExpToken* tokens = nullptr;
      CopyExpTokensFromBuffer(packed, tokens, RemoteEngineVersion() <= kVersionOldTokenTypes);
      expressions.push_back(tokens);
      definition.ExpressionTokens = static_cast<std::uint32_t>(expressions.size());
    }
  } catch (...) {
    for (TExpToken* tokens : expressions) FreeExpTokens(tokens);
    throw;
  }
  // The parsed expressions belong to the cursor from here on; handles are
  // renumbered after those the cursor already holds.
  const auto first = static_cast<std::uint32_t>(FFieldExpressions.size());
  for (TExpToken* tokens : expressions) AddFieldExpression(tokens);
  for (TFieldDefinition& definition : definitions)
    if (definition.ExpressionTokens != 0) definition.ExpressionTokens += first;
  SetFieldMapping(count, definitions.data());
}

void TDataCursor::UnpackResultSetCursorInfo() {
  UnpackCursorInfo();
  std::uint8_t indexPos = 0;
  UnpackExact(&indexPos, 1);
  InternalSetIndexPos(indexPos);
}

// ---- full-text parameters ------------------------------------------------------------------------

void TDataCursor::PackTextIndexParams(const TLocaleStringList* StopWords,
                                      const TCharSet& SpaceChars, const TCharSet& IncludeChars) {
  std::int32_t count = StopWords != nullptr ? StopWords->Count() : -1;
  Pack(&count, 4);
  for (std::int32_t i = 0; i < count; ++i) PackString(StopWords->Strings(i));
  PackString(CharSetToStr(SpaceChars));
  PackString(CharSetToStr(IncludeChars));
}

void TDataCursor::UnpackTextIndexParams() {
  std::int32_t count = 0;
  if (Unpack(&count, 4) != 4 || count < 0) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  FTextStopWords.Clear();
  FTextStopWords.SetLocaleID(FLocaleID);
  for (std::int32_t i = 0; i < count; ++i) {
    std::string word;
    UnpackReplyString(word);
    FTextStopWords.Add(word);
  }
  std::string text;
  UnpackReplyString(text);
  FTextSpaceChars = StrToCharSet(text);
  UnpackReplyString(text);
  FTextIncludeChars = StrToCharSet(text);
}

}  // namespace tarvel
