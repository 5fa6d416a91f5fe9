#pragma once
// The callback types, constants and small records shared by the table
// cursor (TDataCursor) and its filters.
//
// Every callback takes the client data it was installed with first; the
// Boolean it answers is not used by the engine.

#include <cstdint>
#include <exception>
#include <string>

#include "engine/base/DataEngine.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/expr/ExpToken.h"

namespace tarvel {

class TDataCursor;

// Progress of maintenance, streams, import and export (a truncated percent).
using pProgressCallback = bool (*)(TClientData ClientData, std::uint16_t PercentDone);

// Why a change of structure or an index would lose data.
// Embedded in the remote protocol: do not change.
enum TDataLossCause : std::uint8_t {
  dlUnknown = 0,
  dlKeyViolation = 1,
  dlValidityCheckFail = 2,
  dlFieldDeletion = 3,
  dlFieldConversion = 4,
};

// The callee answers whether to go on (Continue) and whether to stop asking
// (StopAsking).
using pDataLostCallback = bool (*)(TClientData ClientData, TDataLossCause Cause,
                                   const std::string& ContextInfo, bool& Continue,
                                   bool& StopAsking);

// Progress of query execution with a way to abort (the SQL engine).
using pAbortProgressCallback = bool (*)(TClientData ClientData, std::uint16_t PercentDone,
                                        bool& Abort);

// An error while cached updates are applied; Response is the callee's
// answer (Part of the cached-updates protocol).
using pCacheErrorCallback = bool (*)(TClientData ClientData, std::int32_t RecordNumber,
                                     std::uint16_t RecordSize, void* RecordBuffer,
                                     void* OldRecordBuffer, const std::exception& E,
                                     std::uint8_t OperationType, bool Retrying,
                                     std::uint8_t& Response);

// A filter decided by the application: true when the record passes.
using pFilterFunction = bool (*)(TClientData ClientData, std::int32_t RecordSize,
                                 std::uint8_t* RecordBuffer, std::int32_t RecordNum);

// The same decision for several records at once (the database server's,
// which asks its client about a batch of records in one round trip): Count
// records of RecordSize bytes each lie end to end in Records, their numbers
// in Numbers; Answers receives one answer per record (true: it passes).
using pFilterBatchFunction = void (*)(TClientData ClientData, std::int32_t RecordSize,
                                      std::int32_t Count, const std::uint8_t* Records,
                                      const std::int32_t* Numbers, bool* Answers);

// The flags byte our clients add after the options of
// REQUEST_ADDCALLBACKFILTER (embedded in the protocol: do not change); a
// request that ends before it carries none. RecordBound: the callback's
// answers depend on the record alone; Batches: the client answers the
// batch callback (type 9, engine/server/ServerCallbacks.cpp).
constexpr std::uint8_t kCallbackFilterRecordBound = 1;
constexpr std::uint8_t kCallbackFilterBatches = 2;

// TOptimizeLevel (how far indexes serve a filter expression) is the
// expression layer's (ExpToken.h).

// Limits of the cursor's buffers.
// The largest key of any index plus its record ID tail: the range buffers.
constexpr std::int32_t kMaxKeyBufferSize = 4106;
// The largest bookmark the server reports (key plus one byte).
constexpr std::int32_t kMaxBookmarkBufferSize = 4107;
// Depth of the B-tree level stacks.
constexpr std::int32_t kMaxIndexLevels = 64;
// Index position before the first choice (forces a key-definition load).
constexpr std::uint8_t kUnsetIndexPos = 128;
// Longest table name a cursor keeps.
constexpr std::size_t kMaxTableNameLength = 60;
// Longest FieldOrigin / FieldDatabaseOrigin text.
constexpr std::size_t kMaxOriginLength = 100;
// Open BLOB buffers a cursor may hold.
constexpr std::int32_t kMaxBlobBuffers = 128;
// A 256-bit set stored in the full-text parameter pages.
constexpr std::int32_t kCharSetBytes = 32;

// Per-record status of the record-block operations (byte 0 of each slot).
constexpr std::uint8_t kBlockRecordOK = 0;
constexpr std::uint8_t kBlockRecordGone = 1;
constexpr std::uint8_t kBlockRecordFailed = 2;

}  // namespace tarvel
