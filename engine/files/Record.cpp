/*
 * Typed access to the header at the front of a record buffer, with the table's cipher placed
 * between buffer and file. The accessors work straight on the buffer's bytes and keep no copy, so
 * they follow whatever the last Read took. Read deciphers before TBuffer sees the bytes and Write
 * enciphers after TBuffer has copied them out, so the cached bytes stay plain.
 */
#include "engine/files/Record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/files/DataFile.h"
#include "engine/base/MD5.h"

namespace tarvel {

namespace {

std::int32_t GetInt32(const std::uint8_t* Bytes) {
  // The numbers sit at odd offsets (1 and 5), so they are copied out rather than read through a
  // cast pointer, which could be misaligned.
  std::int32_t value;
  std::memcpy(&value, Bytes, sizeof(value));
  return value;
}

void PutInt32(std::uint8_t* Bytes, std::int32_t Value) { std::memcpy(Bytes, &Value, sizeof(Value)); }

}  // namespace

TRecord::TRecord(TDataFile* Owner) : TBuffer(Owner) {
  // The memory only grows: widen it to the record header once and keep the
  // logical size the file gave.
  if (BufferSize() < kRecordHeaderSize) {
    const std::int32_t size = Size();
    SetSize(kRecordHeaderSize);
    SetSize(size);
  }
}

TDataFile* TRecord::DataFile() const { return static_cast<TDataFile*>(BufferedFile()); }

std::uint8_t TRecord::Status() const { return Buffer()[0]; }

void TRecord::SetStatus(std::uint8_t Value) {
  Buffer()[0] = Value;
  SetIsDirty(true);
}

std::int32_t TRecord::NextFreeNumber() const {
  // Bytes 1-4 serve two purposes: without the status test, a live record's own number would be
  // taken for a link of the free chain.
  return Status() == kRecordDeleted ? GetInt32(Buffer() + 1) : 0;
}

void TRecord::SetNextFreeNumber(std::int32_t Value) {
  PutInt32(Buffer() + 1, Value);
  SetIsDirty(true);
}

std::int32_t TRecord::OriginalNumber() const { return GetInt32(Buffer() + 1); }

void TRecord::SetOriginalNumber(std::int32_t Value) { PutInt32(Buffer() + 1, Value); }

std::int32_t TRecord::ID() const { return GetInt32(Buffer() + 5); }

void TRecord::SetID(std::int32_t Value) {
  PutInt32(Buffer() + 5, Value);
  SetIsDirty(true);
}

TMD5Digest TRecord::Hash() const { return MD5DigestFromBytes(Buffer() + 9); }

void TRecord::SetHash(const TMD5Digest& Value) {
  std::uint8_t bytes[16];
  MD5DigestToBytes(Value, bytes);
  std::memcpy(Buffer() + 9, bytes, sizeof(bytes));
  SetIsDirty(true);
}

void TRecord::Read(const std::uint8_t* ReadBuffer) {
  TDataFile* file = DataFile();
  if (!file->Encrypted()) {
    TBuffer::Read(ReadBuffer);
    return;
  }
  // Skipped reads need no deciphering; TBuffer::Read still clears the mark.
  if (UseCount() > 0 || IsDirty() || ReadFlag()) {
    TBuffer::Read(ReadBuffer);
    return;
  }
  const std::int32_t unit = file->IOBlockSize();
  // Decrypt works in place and ReadBuffer is const, hence the copy.
  std::vector<std::uint8_t> plain(ReadBuffer, ReadBuffer + unit);
  file->Owner()->Decrypt(plain.data(), unit);
  TBuffer::Read(plain.data());
}

void TRecord::Write(std::uint8_t* WriteBuffer) {
  TBuffer::Write(WriteBuffer);
  auto* file = static_cast<TDataFile*>(BufferedFile());
  if (file->Encrypted()) file->Owner()->Encrypt(WriteBuffer, file->IOBlockSize());
}

}  // namespace tarvel
