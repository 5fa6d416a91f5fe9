/*
 * Builds byte streams on a small core of Read, Write and Seek, from which the base class makes
 * exact-length transfer, copying and reading to the end. The memory and file streams each keep
 * their own position and advance it by the bytes really moved. A short transfer is only a smaller
 * return value at the core level; ReadBuffer and WriteBuffer turn it into EStreamError.
 */
#include "platform/data/Streams.h"

#include <cerrno>
#include <cstring>

#include "platform/data/DBError.h"
#include "platform/os/PathText.h"

namespace tarvel::data {

namespace {
constexpr const char* kInvalidPosition = "Invalid stream position";
}

// Moves the real position to the end and back again. A class whose Seek calls Size for soFromEnd,
// as the memory and file streams do, must override Size, or the two would call each other without
// end.
std::int64_t TStream::Size() {
  const std::int64_t pos = Seek(0, TSeekOrigin::soFromCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soFromEnd);
  Seek(pos, TSeekOrigin::soFromBeginning);
  return size;
}

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  // A Count of 0 skips Read, so the data() of an empty vector, which may be null, can be passed.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EStreamError(std::string(SStreamReadError));
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EStreamError(std::string(SStreamWriteError));
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  std::int64_t done = 0;
  char buf[65536];
  while (done < Count) {
    // For example, 150000 bytes go as 65536, 65536 and 18928. If Source ends early, ReadBuffer
    // throws and the pieces before it stay written.
    const std::int64_t n = std::min<std::int64_t>(sizeof buf, Count - done);
    Source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    done += n;
  }
  return done;
}

std::string TStream::ReadAll() {
  // Negative when the position lies past the end, which gives an empty result.
  const std::int64_t rest = Size() - Position();
  std::string out(rest > 0 ? static_cast<std::size_t>(rest) : 0, '\0');
  if (!out.empty()) out.resize(static_cast<std::size_t>(Read(out.data(), rest)));
  return out;
}

// ---- TMemoryStream

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition >= Size()) return 0;
  const std::int64_t n = std::min(Count, Size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  // With size 6 and position 10, writing one byte grows the block to 11, and bytes 6 to 9 stay
  // zero.
  if (FPosition + Count > Size()) FData.resize(static_cast<std::size_t>(FPosition + Count), 0);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition += Count;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = 0;
  if (Origin == TSeekOrigin::soFromCurrent) base = FPosition;
  if (Origin == TSeekOrigin::soFromEnd) base = Size();
  const std::int64_t pos = base + Offset;
  // Checked before FPosition is set, so a refused seek leaves the position as it was.
  if (pos < 0) throw EStreamError(kInvalidPosition);
  FPosition = pos;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(kInvalidPosition);
  FData.resize(static_cast<std::size_t>(NewSize), 0);
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const std::int64_t n = Stream.Size();
  FData.assign(static_cast<std::size_t>(n), 0);
  FPosition = 0;
  Stream.ReadBuffer(FData.data(), n);
}

// Writes the whole block whatever FPosition is, starting at the target's own position.
void TMemoryStream::SaveToStream(TStream& Stream) { Stream.WriteBuffer(FData.data(), Size()); }

// ---- TFileStream

TFileStream::TFileStream(const std::string& FileName, std::uint32_t Mode) : FFileName(FileName) {
  const std::string native = os::NativePathFromUtf8(FileName);
  // fmCreate fills the high byte, so it is tested first; the access and share bits have no effect
  // in this branch.
  if (Mode == fmCreate || (Mode & 0xFF00) == fmCreate) {
    if (!FFile.Create(native, false, false))
      throw EStreamError(FormatMessage(SFileCreateError, {FileName, std::strerror(errno)}));
    return;
  }
  // fmOpenRead is 0 and cannot be tested as a bit, so the low two bits are compared. fmOpenRead |
  // fmShareDenyWrite is 0x20: read-only, and not exclusive.
  const bool readOnly = (Mode & 3) == fmOpenRead;
  const bool exclusive = (Mode & 0xF0) == fmShareExclusive;
  if (!FFile.Open(native, readOnly, exclusive, false))
    throw EStreamError(FormatMessage(SFileOpenError, {FileName, std::strerror(errno)}));
}

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  const std::int64_t n = FFile.Read(Buffer, Count, FPosition);
  if (n < 0) throw EStreamError(std::string(SStreamReadError));
  FPosition += n;
  return n;
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  const std::int64_t n = FFile.Write(Buffer, Count, FPosition);
  // A failed write counts as 0 bytes, which WriteBuffer then reports; Read throws by itself
  // instead.
  if (n < 0) return 0;
  FPosition += n;
  return n;
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = 0;
  if (Origin == TSeekOrigin::soFromCurrent) base = FPosition;
  if (Origin == TSeekOrigin::soFromEnd) base = Size();
  const std::int64_t pos = base + Offset;
  if (pos < 0) throw EStreamError(kInvalidPosition);
  FPosition = pos;
  return FPosition;
}

std::int64_t TFileStream::Size() {
  const std::int64_t n = FFile.Size();
  if (n < 0) throw EStreamError(std::string(SStreamReadError));
  return n;
}

void TFileStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0 || !FFile.SetSize(NewSize)) throw EStreamError(std::string(SStreamWriteError));
  if (FPosition > NewSize) FPosition = NewSize;
}

// ---- TStringStream

TStringStream::TStringStream(const std::string& Data) {
  WriteBuffer(Data.data(), static_cast<std::int64_t>(Data.size()));
  // WriteBuffer leaves the position at the end, so it goes back for reading to begin at the first
  // byte.
  SetPosition(0);
}

std::string TStringStream::DataString() const {
  return std::string(reinterpret_cast<const char*>(Data().data()), Data().size());
}

}  // namespace tarvel::data
