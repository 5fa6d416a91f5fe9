#pragma once
// TBuffer: one cached block (record, index page or BLOB block) of a buffered
// table file (TBufferedFile).
//
// States (see TBufferedFile for the transitions):
//   clean    the bytes equal the file's block
//   dirty    a holder changed the bytes (IsDirty)
//   queued   dirty and put back, waiting in the file's write queue
//            (WriteFlag)
//   in use   UseCount > 0: one or more holders
// A flush returns queued buffers to clean. ReadFlag is a one-shot mark: the
// next copy-in from a read-ahead is skipped, because the buffer was written
// while that read's (now stale) data was in flight.
//
// Memory: `Buffer()` holds BufferSize bytes; it only grows (zero-filled)
// until the buffer is destroyed. `Size` is the logical size in use.
//
// The table files derive TRecord, TPage and TBlock from it and override
// Copy, Initialize, Read and Write (deciphering and expanding file bytes in
// Read, enciphering and compressing in Write).
//
// Threads: belongs to its file, used by that file's session thread only.

#include <cstdint>
#include <vector>

namespace tarvel {

class TBufferedFile;

class TBuffer {
 public:
  // Size := the file's BufferSize.
  explicit TBuffer(TBufferedFile* Owner);
  virtual ~TBuffer() = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  TBufferedFile* BufferedFile() const { return FBufferedFile; }
  std::uint8_t* Buffer() { return FBuffer.data(); }
  const std::uint8_t* Buffer() const { return FBuffer.data(); }
  // Bytes allocated (>= Size).
  std::int32_t BufferSize() const { return static_cast<std::int32_t>(FBuffer.size()); }
  std::uint16_t UseCount() const { return FUseCount; }

  bool IsDirty() const { return FIsDirty; }
  void SetIsDirty(bool Value) { FIsDirty = Value; }
  bool WriteFlag() const { return FWriteFlag; }
  void SetWriteFlag(bool Value) { FWriteFlag = Value; }
  bool ReadFlag() const { return FReadFlag; }
  void SetReadFlag(bool Value) { FReadFlag = Value; }
  TBuffer* NextBuffer() const { return FNextBuffer; }
  void SetNextBuffer(TBuffer* Value) { FNextBuffer = Value; }
  TBuffer* PrevBuffer() const { return FPrevBuffer; }
  void SetPrevBuffer(TBuffer* Value) { FPrevBuffer = Value; }
  // Which of its file's two chains the links above belong to: the queued
  // chain (true) or the chain of the other buffers. Kept by the file.
  bool InQueuedChain() const { return FInQueuedChain; }
  void SetInQueuedChain(bool Value) { FInQueuedChain = Value; }
  std::int32_t Number() const { return FNumber; }
  void SetNumber(std::int32_t Value) { FNumber = Value; }
  std::int32_t Size() const { return FSize; }
  // Grows the memory when Value is above BufferSize. A negative Value is
  // taken as 0. Set for every record a cursor reads: within the memory it
  // is only the member's change.
  void SetSize(std::int32_t Value) {
    if (Value >= 0 && static_cast<std::size_t>(Value) <= FBuffer.size()) FSize = Value;
    else SetSizeGrowing(Value);
  }

  // Copies IsDirty, Number and the smaller of the two sizes of bytes.
  virtual void Copy(const TBuffer& ToCopy);
  // Copies Size bytes in from BufferToCopy and marks the buffer dirty.
  virtual void CopyBuffer(const void* BufferToCopy);
  // Copies Size bytes out to BufferToCopyTo.
  virtual void CopyToBuffer(void* BufferToCopyTo) const;
  // Zero-fills the memory and clears IsDirty, WriteFlag and ReadFlag.
  // DefinitionPos tells a page which index it belongs to (0 otherwise).
  virtual void Initialize(std::uint8_t DefinitionPos);
  // Copy-in of the file's block (ReadBuffer holds the file's IOBlockSize
  // bytes). Nothing is copied while the buffer is in use, dirty or marked
  // with ReadFlag (the mark is cleared); otherwise the bytes are copied and
  // IsDirty is cleared.
  virtual void Read(const std::uint8_t* ReadBuffer);
  // Copy-out into the file's block (WriteBuffer has room for the file's
  // IOBlockSize bytes): every one of those bytes is written (past the
  // buffer's own bytes, zeros), so WriteBuffer need not be cleared first.
  // Clears WriteFlag and IsDirty.
  virtual void Write(std::uint8_t* WriteBuffer);
  // Byte comparison of the first Size bytes.
  virtual bool IsEqualTo(const TBuffer& ToCompare) const;
  virtual bool IsEqualToBuffer(const void* BufferToCompare) const;

  void IncUseCount() { ++FUseCount; }
  // Never below 0.
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  void ClearUseCount() { FUseCount = 0; }
  // A free-standing buffer that is no longer used taken up again: every
  // member as a new buffer of the owner has it, the memory kept (its bytes
  // are for Initialize to clear). False, and nothing changed, when the
  // memory is not of the owner's BufferSize now.
  bool Renew();

 protected:
  // Bytes the base Read and Write move between the buffer and a file block:
  // BufferSize, bounded by the file's IOBlockSize.
  std::int32_t TransferSize() const;

 private:
  // SetSize beyond the memory, or below 0.
  void SetSizeGrowing(std::int32_t Value);

  TBufferedFile* const FBufferedFile;
  bool FIsDirty = false;
  bool FWriteFlag = false;
  bool FReadFlag = false;
  std::uint16_t FUseCount = 0;
  std::int32_t FNumber = 0;
  std::vector<std::uint8_t> FBuffer;  // only grows, zero-filled
  std::int32_t FSize = 0;
  TBuffer* FNextBuffer = nullptr;
  TBuffer* FPrevBuffer = nullptr;
  bool FInQueuedChain = false;
};

}  // namespace tarvel
