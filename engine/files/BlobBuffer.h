#pragma once
// TBlobBuffer: the in-memory image of one open BLOB of a cursor, with the
// compression of the field's stored bytes.
//
// The cursor (its BLOB handles) makes, loads, changes, writes and frees the
// buffers; a record buffer of the cursor may hold a buffer's negated handle
// in the BLOB field while it is open.
//
// Memory: Buffer holds Size bytes, OldBuffer OldSize bytes (the contents as
// loaded, once SaveBuffer has run); both are released with the object.
//
// Threads: belongs to its cursor; used by that cursor's thread only.

#include <cstdint>
#include <vector>

#include "engine/base/FieldDefinition.h"
#include "engine/base/SafeObject.h"

namespace tarvel {

class TDataCursor;

class TBlobBuffer : public TSafeObject {
 public:
  // Not dirty, Size and OldSize 0.
  explicit TBlobBuffer(TDataCursor* Owner);

  TDataCursor* DataCursor() const { return FDataCursor; }
  bool IsDirty() const { return FIsDirty; }
  void SetIsDirty(bool Value) { FIsDirty = Value; }
  std::int32_t Signature() const { return FSignature; }
  void SetSignature(std::int32_t Value) { FSignature = Value; }
  // The BLOB field's definition; its Compression level decides the
  // compression of the stored bytes. Not owned.
  TFieldDefinition* FieldDefinition() const { return FFieldDefinition; }
  void SetFieldDefinition(TFieldDefinition* Value) { FFieldDefinition = Value; }
  std::int32_t BlockNumber() const { return FBlockNumber; }
  void SetBlockNumber(std::int32_t Value) { FBlockNumber = Value; }
  std::int32_t RecordNumber() const { return FRecordNumber; }
  void SetRecordNumber(std::int32_t Value) { FRecordNumber = Value; }
  std::uint8_t* Buffer() { return FBuffer.data(); }
  const std::uint8_t* Buffer() const { return FBuffer.data(); }
  const std::uint8_t* OldBuffer() const { return FOldBuffer.data(); }
  std::int32_t Size() const { return FSize; }
  // When Value differs: the bytes are resized (grown zero-filled, shrunk,
  // released at 0) and the BLOB is dirty. A negative Value is taken as 0.
  void SetSize(std::int32_t Value);
  std::int32_t OldSize() const { return FOldSize; }
  std::uint8_t OpenMode() const { return FOpenMode; }
  void SetOpenMode(std::uint8_t Value) { FOpenMode = Value; }
  std::uint16_t UseCount() const { return FUseCount; }
  void IncUseCount() { ++FUseCount; }
  // Never below 0.
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  bool EngineAllocated() const { return FEngineAllocated; }
  void SetEngineAllocated(bool Value) { FEngineAllocated = Value; }
  std::int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(std::int32_t Value) { FRemoteID = Value; }
  // The positive handle the cursor gave the buffer (its record buffers hold
  // it negated while the BLOB is open); 0 until given.
  std::int32_t Handle() const { return FHandle; }
  void SetHandle(std::int32_t Value) { FHandle = Value; }
  // Replaces the content with Count bytes (not dirty by itself).
  void Assign(const void* Bytes, std::int32_t Count) { TakeBytes(Bytes, Count); }

  // OldBuffer := a copy of Buffer, OldSize := Size.
  void SaveBuffer();
  // Before the BLOB is written: with a Compression level above 0 and Size
  // above 0, the bytes become their compressed form at that level (engine
  // Compress) and Size the compressed length.
  void CompressBuffer();
  // After the BLOB is read: with a Compression level above 0 and Size above
  // 0, the bytes become their decompressed form (engine Decompress); damaged
  // bytes raise the engine's decompression error.
  void DecompressBuffer();

 private:
  std::uint8_t CompressionLevel() const;
  void TakeBytes(const void* Bytes, std::int32_t Count);

  TDataCursor* const FDataCursor;
  bool FIsDirty = false;
  std::int32_t FSignature = 0;
  TFieldDefinition* FFieldDefinition = nullptr;
  std::int32_t FBlockNumber = 0;
  std::int32_t FRecordNumber = 0;
  std::vector<std::uint8_t> FBuffer;
  std::vector<std::uint8_t> FOldBuffer;
  std::int32_t FSize = 0;
  std::int32_t FOldSize = 0;
  std::uint8_t FOpenMode = 0;
  std::uint16_t FUseCount = 0;
  bool FEngineAllocated = false;
  std::int32_t FRemoteID = 0;
  std::int32_t FHandle = 0;
};

}  // namespace tarvel
