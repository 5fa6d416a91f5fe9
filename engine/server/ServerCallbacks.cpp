// The callbacks through which an operation running for a client asks or
// tells that client something while its request is still in progress.
// Each sends a callback frame (result 11284) of its type; the waiting types
// serve the client's other requests until its response arrives. When no
// response can come (the thread is ending, the connection is gone) the
// waiting types answer the safe default: abort, do not go on, refuse.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/server/ServerThread.h"

namespace tarvel {

namespace {

constexpr std::uint16_t kTypeFilter = 1;
constexpr std::uint16_t kTypeProgress = 2;
constexpr std::uint16_t kTypeAbortProgress = 3;
constexpr std::uint16_t kTypeSteppedProgress = 4;
constexpr std::uint16_t kTypeLog = 5;
constexpr std::uint16_t kTypeDataLost = 6;
constexpr std::uint16_t kTypeCacheError = 8;
constexpr std::uint16_t kTypeFilterBatch = 9;
constexpr Currency kVersionCacheRetrying = 41900;
// Clients of 4.32 read the BLOB contents of a cache error (below).
constexpr Currency kVersionCacheErrorBlobs = 43200;

// A cache error names the record in conflict by two record buffers whose
// BLOB fields point into this server's table and buffers, out of the
// client's reach. To clients of 4.32, and only when the cursor has BLOB
// fields, the frame carries their contents after the exception, the last
// value older readers take; clients of earlier versions get the frame as
// it always was. Wire layout (embedded in the protocol: do not change),
// each row one packed value:
//
//   Width  Value
//   2      N, the number of entries: one per BLOB field of the cursor, in
//          field order
//   N times:
//     2    the field number
//     4    S1, the byte count of the field's BLOB in the record
//     S1   those bytes
//     4    S2, the byte count of the field's BLOB in the old record (the
//          table's current record)
//     S2   those bytes
struct TCacheErrorBlob {
  std::uint16_t FieldNum = 0;
  std::vector<std::uint8_t> Record;
  std::vector<std::uint8_t> OldRecord;
};

// The contents of BLOB field FieldNum of Record: through the buffer the
// field holds open (the values of the change being applied), else through
// a private copy opened and released here, which leaves Record as it was.
std::vector<std::uint8_t> ReadRecordBlob(TDataCursor& Cursor, std::uint16_t FieldNum,
                                         std::uint8_t* Record) {
  const bool open = Cursor.ValidBlobHandle(FieldNum, Record, false);
  std::int32_t size = 0;
  if (open)
    Cursor.GetBlobSize(FieldNum, Record, size, false);
  else
    Cursor.OpenBlob(FieldNum, Record, 3, false, false, size, false);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(size, 0)));
  try {
    std::int32_t actual = 0;
    if (size > 0) Cursor.GetBlob(FieldNum, Record, 0, bytes.data(), size, actual, false);
    bytes.resize(static_cast<std::size_t>(actual));
  } catch (...) {
    if (!open) Cursor.FreeBlob(FieldNum, Record, false, false);
    throw;
  }
  if (!open) Cursor.FreeBlob(FieldNum, Record, false, false);
  return bytes;
}

std::vector<TCacheErrorBlob> ReadCacheErrorBlobs(TDataCursor& Cursor, void* RecordBuffer,
                                                 void* OldRecordBuffer) {
  std::vector<TCacheErrorBlob> blobs;
  if (Cursor.BlobFieldCount() == 0) return blobs;
  auto* record = static_cast<std::uint8_t*>(RecordBuffer);
  auto* old = static_cast<std::uint8_t*>(OldRecordBuffer);
  for (std::uint16_t pos = 1; pos <= Cursor.FieldCount(); ++pos) {
    const TFieldDefinition* field = Cursor.GetFieldDefinition(pos);
    if (field == nullptr || field->DataType != dtBlob) continue;
    TCacheErrorBlob& blob = blobs.emplace_back();
    blob.FieldNum = pos;
    blob.Record = ReadRecordBlob(Cursor, pos, record);
    blob.OldRecord = ReadRecordBlob(Cursor, pos, old);
  }
  return blobs;
}

}  // namespace

bool TServerThread::FilterCallback(TClientData ClientData, std::int32_t RecordSize,
                                   std::uint8_t* RecordBuffer, std::int32_t RecordNum) {
  auto* self = static_cast<TServerThread*>(ClientData);
  bool passes = false;
  self->CallClient(
      kTypeFilter,
      [&] {
        self->Pack(RecordBuffer, RecordSize);
        self->PackFixed(RecordNum);
      },
      [&] { passes = self->UnpackFixed<std::uint8_t>() != 0; });
  return passes;
}

// Type 9 asks about several records in one frame. Wire layout (embedded in
// the protocol between our client and server: do not change), each row one
// packed value:
//
//   Width  Value
//   2      N, the number of records (1 to 256)
//   N times:
//     R    the record (R: the cursor's record size)
//     4    its record number
//
// The response (REQUEST_CALLBACKRESPONSE) is one value of N bytes, 1 for a
// record that passes, in the same order. A client asks for it with the filter
// (REQUEST_ADDCALLBACKFILTER's flags byte, ServerMaintenanceRequests.cpp);
// other clients get type 1, one record per frame.
void TServerThread::FilterBatchCallback(TClientData ClientData, std::int32_t RecordSize,
                                        std::int32_t Count, const std::uint8_t* Records,
                                        const std::int32_t* Numbers, bool* Answers) {
  auto* self = static_cast<TServerThread*>(ClientData);
  std::fill(Answers, Answers + Count, false);
  std::vector<std::uint8_t> answers(static_cast<std::size_t>(Count));
  const bool answered = self->CallClient(
      kTypeFilterBatch,
      [&] {
        self->PackFixed(static_cast<std::uint16_t>(Count));
        for (std::int32_t i = 0; i < Count; ++i) {
          self->Pack(Records + static_cast<std::ptrdiff_t>(i) * RecordSize, RecordSize);
          self->PackFixed(Numbers[i]);
        }
      },
      [&] {
        if (self->Unpack(answers.data(), Count) != Count) RaiseDamaged();
      });
  if (!answered) return;
  for (std::int32_t i = 0; i < Count; ++i) Answers[i] = answers[static_cast<std::size_t>(i)] != 0;
}

bool TServerThread::ProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  auto* self = static_cast<TServerThread*>(ClientData);
  self->CallClient(kTypeProgress, [&] { self->PackFixed(PercentDone); });
  return true;
}

bool TServerThread::AbortProgressCallback(TClientData ClientData, std::uint16_t PercentDone,
                                          bool& Abort) {
  auto* self = static_cast<TServerThread*>(ClientData);
  if (self->Terminated()) {
    self->NoteUnanswered();
    Abort = true;
    return true;
  }
  bool abort = true;
  self->CallClient(
      kTypeAbortProgress,
      [&] {
        self->PackFixed(PercentDone);
        self->PackBool(Abort);
      },
      [&] { abort = self->UnpackFixed<std::uint8_t>() != 0; });
  Abort = abort;
  return true;
}

bool TServerThread::SteppedProgressCallback(TClientData ClientData, const std::string& Step,
                                            std::uint16_t PercentDone) {
  auto* self = static_cast<TServerThread*>(ClientData);
  self->CallClient(kTypeSteppedProgress, [&] {
    self->PackString(Step);
    self->PackFixed(PercentDone);
  });
  return true;
}

bool TServerThread::LogCallback(TClientData ClientData, const std::string& LogMessage) {
  auto* self = static_cast<TServerThread*>(ClientData);
  std::string line = LogMessage;
  // A file held open is named to the engine through its descriptor: the
  // client reads the path it asked for.
  if (!self->FHeldFile.empty())
    for (std::size_t at = 0; (at = line.find(self->FHeldFile, at)) != std::string::npos;
         at += self->FHeldPath.size())
      line.replace(at, self->FHeldFile.size(), self->FHeldPath);
  self->CallClient(kTypeLog, [&] { self->PackString(line); });
  return true;
}

bool TServerThread::DataLostCallback(TClientData ClientData, TDataLossCause Cause,
                                     const std::string& ContextInfo, bool& Continue,
                                     bool& StopAsking) {
  auto* self = static_cast<TServerThread*>(ClientData);
  if (self->Terminated()) {
    self->NoteUnanswered();
    Continue = false;
    return true;
  }
  bool goOn = false, stopAsking = StopAsking;
  self->CallClient(
      kTypeDataLost,
      [&] {
        self->PackFixed(static_cast<std::uint8_t>(Cause));
        self->PackString(ContextInfo);
        self->PackBool(Continue);
        self->PackBool(StopAsking);
      },
      [&] {
        goOn = self->UnpackFixed<std::uint8_t>() != 0;
        stopAsking = self->UnpackFixed<std::uint8_t>() != 0;
      });
  Continue = goOn;
  StopAsking = stopAsking;
  return true;
}

bool TServerThread::CacheErrorCallback(TClientData ClientData, std::int32_t RecordNumber,
                                       std::uint16_t RecordSize, void* RecordBuffer,
                                       void* OldRecordBuffer, const std::exception& E,
                                       std::uint8_t OperationType, bool Retrying,
                                       std::uint8_t& Response) {
  auto* self = static_cast<TServerThread*>(ClientData);
  Response = 0;
  if (self->Terminated()) {
    self->NoteUnanswered();
    return true;
  }
  // Read before the frame is started: a BLOB that cannot be read fails the
  // apply as it would fail a local handler.
  std::vector<TCacheErrorBlob> blobs;
  const bool sendBlobs =
      self->FClientVersion >= kVersionCacheErrorBlobs && self->FCacheErrorCursor != nullptr;
  if (sendBlobs) blobs = ReadCacheErrorBlobs(*self->FCacheErrorCursor, RecordBuffer, OldRecordBuffer);
  self->CallClient(kTypeCacheError, [&] {
    self->Pack(RecordBuffer, RecordSize);
    self->Pack(OldRecordBuffer, RecordSize);
    self->PackFixed(RecordNumber);
    self->PackFixed(OperationType);
    if (self->FClientVersion >= kVersionCacheRetrying) self->PackBool(Retrying);
    self->PackException(&E, 0);
    if (blobs.empty()) return;
    self->PackFixed(static_cast<std::uint16_t>(blobs.size()));
    for (const TCacheErrorBlob& blob : blobs) {
      self->PackFixed(blob.FieldNum);
      for (const std::vector<std::uint8_t>* bytes : {&blob.Record, &blob.OldRecord}) {
        const auto size = static_cast<std::int32_t>(bytes->size());
        self->PackFixed(size);
        self->Pack(bytes->data(), size);
      }
    }
  }, [&] { Response = self->UnpackFixed<std::uint8_t>(); });
  return true;
}

}  // namespace tarvel
