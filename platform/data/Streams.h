#pragma once
// Streams: TStream (read, write, seek at a 64-bit position), TMemoryStream
// (a growable block of memory) and TFileStream (a file through
// platform/os). Seek origins are soFromBeginning, soFromCurrent and
// soFromEnd; a memory stream may be positioned past its end (a later
// write fills the gap with zeros), never before 0 (EStreamError "Invalid
// stream position").
//
// Not thread-safe.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/OSFile.h"

namespace tarvel::data {

class EStreamError : public std::runtime_error {
 public:
  explicit EStreamError(const std::string& message) : std::runtime_error(message) {}
};

enum class TSeekOrigin { soFromBeginning, soFromCurrent, soFromEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to Count bytes at the position; returns the bytes read.
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  // Writes Count bytes at the position; returns the bytes written.
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // The new position. A result before 0 raises EStreamError.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t NewSize) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soFromCurrent); }
  void SetPosition(std::int64_t Value) { Seek(Value, TSeekOrigin::soFromBeginning); }
  // Exactly Count bytes, else EStreamError "Stream read error" / "Stream
  // write error".
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  // Copies Count bytes from Source's position (0: all of Source from its
  // start); returns the bytes copied.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
  // The rest of the stream from the position, as bytes.
  std::string ReadAll();
};

class TMemoryStream : public TStream {
 public:
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t NewSize) override;
  void Clear();
  const std::uint8_t* Memory() const { return FData.data(); }
  const std::vector<std::uint8_t>& Data() const { return FData; }
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);

 private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

enum TFileMode : std::uint32_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
 public:
  // FileName is a path text (platform/os NativePathFromUtf8). fmCreate
  // creates or truncates the file (EStreamError "Cannot create file" on
  // failure); otherwise the file must exist ("Cannot open file"). An
  // exclusive share mode opens the file exclusively.
  TFileStream(const std::string& FileName, std::uint32_t Mode);
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t NewSize) override;
  const std::string& FileName() const { return FFileName; }

 private:
  os::TOSFile FFile;
  std::string FFileName;
  std::int64_t FPosition = 0;
};

// A stream over a string of bytes (its DataString).
class TStringStream : public TMemoryStream {
 public:
  explicit TStringStream(const std::string& Data = std::string());
  std::string DataString() const;
};

}  // namespace tarvel::data
