// Whole-file copies, plain or compressed chunk by chunk, with progress
// reports. The format is described in CompressedCopy.h.

#include "engine/files/CompressedCopy.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/BaseFile.h"
#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"
#include "engine/base/MD5.h"

namespace tarvel {
namespace {

using pCopyFileCallback = TDataEngine::pCopyFileCallback;

// Holds a base file's file section for a scope.
class TFileSectionGuard {
 public:
  explicit TFileSectionGuard(TBaseFile* File) : FFile(File) { FFile->LockFileSection(); }
  ~TFileSectionGuard() { Release(); }
  TFileSectionGuard(const TFileSectionGuard&) = delete;
  TFileSectionGuard& operator=(const TFileSectionGuard&) = delete;
  void Release() {
    if (FFile != nullptr) FFile->UnlockFileSection();
    FFile = nullptr;
  }

 private:
  TBaseFile* FFile;
};

// Closes a handle that the copy opened through the file registry.
class TRegistryHandleGuard {
 public:
  TRegistryHandleGuard(TDataEngine& Engine, TBaseFile* File, bool IsMemory, std::int32_t Handle)
      : FEngine(Engine), FFile(File), FIsMemory(IsMemory), FHandle(Handle) {}
  ~TRegistryHandleGuard() { Close(); }
  TRegistryHandleGuard(const TRegistryHandleGuard&) = delete;
  TRegistryHandleGuard& operator=(const TRegistryHandleGuard&) = delete;
  void Close() {
    if (FFile != nullptr) FEngine.CloseFile(FFile, FIsMemory, FHandle);
    FFile = nullptr;
  }

 private:
  TDataEngine& FEngine;
  TBaseFile* FFile;
  bool FIsMemory;
  std::int32_t FHandle;
};

// Progress: the whole percent of Done / Total, reported when it reaches the
// last reported value + Step; 0 first and 100 last.
class TCopyProgress {
 public:
  TCopyProgress(TClientData ClientData, pCopyFileCallback Callback, std::string FileName,
                std::uint16_t Step)
      : FClientData(ClientData), FCallback(Callback), FFileName(std::move(FileName)),
        FStep(Step) {}

  void SetTotal(std::int64_t Total) { FTotal = Total; }
  void Start() { Report(0); }
  void Advance(std::int64_t Done) {
    if (FCallback == nullptr || FTotal <= 0) return;
    std::int64_t percent = Done >= FTotal ? 100 : Done * 100 / FTotal;
    if (percent < 0) percent = 0;
    if (percent >= FLast + FStep) Report(static_cast<std::uint16_t>(percent));
  }
  void Finish() { Report(100); }

 private:
  void Report(std::uint16_t Percent) {
    FLast = Percent;
    if (FCallback != nullptr) FCallback(FClientData, FFileName, Percent);
  }

  TClientData FClientData;
  pCopyFileCallback FCallback;
  std::string FFileName;
  std::int64_t FStep;
  std::int64_t FTotal = 0;
  std::int64_t FLast = 0;
};

std::int32_t ReadFrom(TDataEngine& Engine, TBaseFile* File, std::int32_t Handle, void* Buffer,
                      std::int32_t NumBytes) {
  const std::int32_t got = File->Read(Handle, Buffer, NumBytes);
  if (got < 0 || got > NumBytes) Engine.RaiseError(TARVEL_READERR, File->FileName());
  return got;
}

void WriteTo(TDataEngine& Engine, TBaseFile* File, std::int32_t Handle, const void* Buffer,
             std::int32_t NumBytes) {
  if (NumBytes <= 0) return;  // a 0-byte write would truncate the file
  if (File->Write(Handle, Buffer, NumBytes) != NumBytes) {
    Engine.RaiseError(TARVEL_WRITEERR, File->FileName());
  }
}

std::int32_t LoadLE32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                   (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}

void StoreLE32(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

// The 16 marker bytes as stored: the digest's four integers little-endian.
std::array<std::uint8_t, 16> MarkerBytes() {
  const TMD5Digest& d = CompressedCopyMarker();
  std::array<std::uint8_t, 16> out{};
  const std::uint32_t words[4] = {d.A, d.B, d.C, d.D};
  for (int i = 0; i < 4; ++i) StoreLE32(&out[static_cast<std::size_t>(i) * 4], static_cast<std::int32_t>(words[i]));
  return out;
}

// The copies' working buffer, kCopyReadBufferSize bytes. Each thread keeps
// one for all of its copies rather than allocating (and zeroing) one per
// call; a copy started while the thread's buffer is lent (from a progress
// callback of another copy) gets one of its own.
class TCopyBuffer {
 public:
  TCopyBuffer() {
    TKept& kept = Kept();
    if (!kept.Lent) {
      if (kept.Bytes.empty()) kept.Bytes.resize(static_cast<std::size_t>(kCopyReadBufferSize));
      kept.Lent = true;
      FKept = &kept;
      FData = kept.Bytes.data();
    } else {
      FOwn.resize(static_cast<std::size_t>(kCopyReadBufferSize));
      FData = FOwn.data();
    }
  }
  ~TCopyBuffer() {
    if (FKept != nullptr) FKept->Lent = false;
  }
  TCopyBuffer(const TCopyBuffer&) = delete;
  TCopyBuffer& operator=(const TCopyBuffer&) = delete;
  std::uint8_t* data() { return FData; }

 private:
  struct TKept {
    std::vector<std::uint8_t> Bytes;
    bool Lent = false;
  };
  static TKept& Kept() {
    thread_local TKept kept;
    return kept;
  }

  TKept* FKept = nullptr;
  std::vector<std::uint8_t> FOwn;
  std::uint8_t* FData = nullptr;
};

struct TBufferGuard {
  void* Buffer = nullptr;
  ~TBufferGuard() { FreeBuffer(Buffer); }
};

// Reads the next chunk of a compressed copy into Buffer (kCopyReadBufferSize
// bytes). Returns the chunk's compressed count, or 0 when the count read is
// 0 or nothing could be read at the end of the data. Damaged counts and
// chunks cut short raise TARVEL_UNCOMPRESS.
std::int32_t ReadChunk(TDataEngine& Engine, TBaseFile* File, std::int32_t Handle,
                       std::uint8_t* Buffer) {
  std::uint8_t countBytes[4] = {};
  const std::int32_t got = ReadFrom(Engine, File, Handle, countBytes, 4);
  if (got == 0) return 0;
  if (got != 4) Engine.RaiseError(TARVEL_UNCOMPRESS);
  const std::int32_t count = LoadLE32(countBytes);
  if (count == 0) return 0;
  if (count < 0 || count > kCopyReadBufferSize) Engine.RaiseError(TARVEL_UNCOMPRESS);
  if (ReadFrom(Engine, File, Handle, Buffer, count) != count) Engine.RaiseError(TARVEL_UNCOMPRESS);
  return count;
}

// True when the source's first 16 bytes are the marker. The source is left
// at its start.
bool SourceStartsWithMarker(TDataEngine& Engine, TBaseFile* Source, std::int32_t SourceHandle) {
  std::uint8_t head[16] = {};
  Source->Seek(SourceHandle, 0, 0);
  const std::int32_t got = ReadFrom(Engine, Source, SourceHandle, head, 16);
  Source->Seek(SourceHandle, 0, 0);
  return got == 16 && std::memcmp(head, MarkerBytes().data(), 16) == 0;
}

// Writes the source from its start to Target at Target's position: plain at
// level 0, else the marker, the level byte and one chunk per 65,536 source
// bytes. A plain copy of a source that begins with the marker would be read
// back as a compressed one, so such a source is written in the compressed
// form with level byte 0 and stored (level 0) zlib chunks: every reader
// takes it back unchanged. REQUIRES: both file sections held.
void WriteCopy(TDataEngine& Engine, TBaseFile* Source, std::int32_t SourceHandle,
               TBaseFile* Target, std::int32_t TargetHandle, std::uint8_t Compression,
               TCopyProgress& Progress) {
  TCopyBuffer buffer;
  Progress.Start();
  const bool chunked =
      Compression != 0 || SourceStartsWithMarker(Engine, Source, SourceHandle);
  if (chunked) {
    const auto marker = MarkerBytes();
    WriteTo(Engine, Target, TargetHandle, marker.data(), 16);
    WriteTo(Engine, Target, TargetHandle, &Compression, 1);
  }
  const std::int64_t size = Source->Seek(SourceHandle, 0, 2);
  Source->Seek(SourceHandle, 0, 0);
  Progress.SetTotal(size);
  std::int64_t copied = 0;
  std::int32_t got = 0;
  do {
    got = ReadFrom(Engine, Source, SourceHandle, buffer.data(), kCopyChunkSize);
    if (got > 0) {
      if (!chunked) {
        WriteTo(Engine, Target, TargetHandle, buffer.data(), got);
      } else {
        TBufferGuard packed;
        std::int32_t packedBytes = 0;
        Engine.Compress(buffer.data(), got, Compression, packed.Buffer, packedBytes);
        if (packedBytes <= 0 || packedBytes > kCopyReadBufferSize) {
          Engine.RaiseError(TARVEL_COMPRESS);
        }
        std::uint8_t countBytes[4];
        StoreLE32(countBytes, packedBytes);
        WriteTo(Engine, Target, TargetHandle, countBytes, 4);
        WriteTo(Engine, Target, TargetHandle, packed.Buffer, packedBytes);
      }
      copied += got;
      Progress.Advance(copied);
    }
  } while (got == kCopyChunkSize);
  Progress.Finish();
}

// Reads the copy's header at Source's position: true (position after the
// level byte) for a compressed copy, false (position unchanged) for a plain
// one.
bool ReadCopyHeader(TDataEngine& Engine, TBaseFile* Source, std::int32_t SourceHandle) {
  const std::int64_t start = Source->Seek(SourceHandle, 0, 1);
  std::uint8_t head[16] = {};
  const std::int32_t got = ReadFrom(Engine, Source, SourceHandle, head, 16);
  if (got == 16 && std::memcmp(head, MarkerBytes().data(), 16) == 0) {
    std::uint8_t level = 0;
    if (ReadFrom(Engine, Source, SourceHandle, &level, 1) != 1) {
      Engine.RaiseError(TARVEL_UNCOMPRESS);
    }
    return true;
  }
  Source->Seek(SourceHandle, start, 0);
  return false;
}

// Reads (and writes to Target when it is not null) a copy that lies in the
// container at its position and whose source had TotalBytes bytes; the
// container is left just after the copy. REQUIRES: the sections held.
void ReadContainedCopy(TDataEngine& Engine, TBaseFile* Source, std::int32_t SourceHandle,
                       TBaseFile* Target, std::int32_t TargetHandle, std::int64_t TotalBytes,
                       TCopyProgress* Progress) {
  TCopyBuffer buffer;
  const bool compressed = ReadCopyHeader(Engine, Source, SourceHandle);
  if (Target != nullptr) Target->Seek(TargetHandle, 0, 0);
  if (Progress != nullptr) Progress->SetTotal(TotalBytes);
  std::int64_t total = 0;
  if (compressed) {
    // The recorded size ends the copy: no count is read once it is reached
    // (the bytes after it belong to the container's next entry).
    while (total < TotalBytes) {
      const std::int32_t count = ReadChunk(Engine, Source, SourceHandle, buffer.data());
      if (count == 0) break;
      // A chunk holds at most kCopyChunkSize source bytes and no more than
      // the recorded size leaves: inflating stops there (a damaged chunk of
      // 128 KB could otherwise inflate to 128 MB before being refused).
      TBufferGuard plain;
      std::int32_t plainBytes = 0;
      Engine.Decompress(buffer.data(), count, plain.Buffer, plainBytes,
                        std::min<std::int64_t>(kCopyChunkSize, TotalBytes - total));
      if (plainBytes < 0 || plainBytes > TotalBytes - total) Engine.RaiseError(TARVEL_UNCOMPRESS);
      if (Target != nullptr) WriteTo(Engine, Target, TargetHandle, plain.Buffer, plainBytes);
      total += plainBytes;
      if (Progress != nullptr) Progress->Advance(total);
    }
    // A compressed copy that ends before its recorded size is damaged.
    if (total < TotalBytes) Engine.RaiseError(TARVEL_UNCOMPRESS);
  } else {
    while (total < TotalBytes) {
      const auto want = static_cast<std::int32_t>(
          std::min<std::int64_t>(kCopyChunkSize, TotalBytes - total));
      const std::int32_t got = ReadFrom(Engine, Source, SourceHandle, buffer.data(), want);
      if (got < 1) break;
      if (Target != nullptr) WriteTo(Engine, Target, TargetHandle, buffer.data(), got);
      total += got;
      if (Progress != nullptr) Progress->Advance(total);
    }
  }
}

}  // namespace

const TMD5Digest& CompressedCopyMarker() {
  static const TMD5Digest marker = [] {
    TMD5Digest d;
    MD5String(kCompressedCopyMarkerText, d);
    return d;
  }();
  return marker;
}

std::int32_t TDataEngine::CopyToFile(TBaseFile* FromFile, std::int32_t FromHandle,
                                     bool ToIsMemory, const std::string& ToName,
                                     std::uint8_t Compression, TClientData ClientData,
                                     pCopyFileCallback CopyFileCallback,
                                     std::uint16_t ProgressPercent) {
  TFileSectionGuard fromSection(FromFile);
  TBaseFile* toFile = nullptr;
  const std::int32_t toHandle = CreateFile(ToName, ToIsMemory, toFile, false, false);
  if (toHandle < 0) return toHandle;
  // Declared first so that the section is left before the handle closes.
  TRegistryHandleGuard toClose(*this, toFile, ToIsMemory, toHandle);
  TFileSectionGuard toSection(toFile);
  TCopyProgress progress(ClientData, CopyFileCallback, FromFile->FileName(), ProgressPercent);
  WriteCopy(*this, FromFile, FromHandle, toFile, toHandle, Compression, progress);
  toSection.Release();
  toClose.Close();
  return 0;
}

std::int32_t TDataEngine::CopyToHandle(TBaseFile* FromFile, std::int32_t FromHandle,
                                       TBaseFile* ToFile, std::int32_t ToHandle,
                                       std::uint8_t Compression, TClientData ClientData,
                                       pCopyFileCallback CopyFileCallback,
                                       std::uint16_t ProgressPercent) {
  TFileSectionGuard fromSection(FromFile);
  TFileSectionGuard toSection(ToFile);
  TCopyProgress progress(ClientData, CopyFileCallback, FromFile->FileName(), ProgressPercent);
  WriteCopy(*this, FromFile, FromHandle, ToFile, ToHandle, Compression, progress);
  return 0;
}

std::int32_t TDataEngine::CopyFromFile(TBaseFile* ToFile, std::int32_t ToHandle,
                                       bool FromIsMemory, const std::string& FromName,
                                       TClientData ClientData,
                                       pCopyFileCallback CopyFileCallback,
                                       std::uint16_t ProgressPercent) {
  TFileSectionGuard toSection(ToFile);
  TCopyBuffer buffer;
  TBaseFile* fromFile = nullptr;
  bool markedReadOnly = false, readOnly = false;
  const std::int32_t fromHandle =
      OpenFile(FromName, FromIsMemory, fromFile, markedReadOnly, readOnly, true, false, false);
  if (fromHandle < 0) return fromHandle;
  TRegistryHandleGuard fromClose(*this, fromFile, FromIsMemory, fromHandle);
  TFileSectionGuard fromSection(fromFile);
  TCopyProgress progress(ClientData, CopyFileCallback, ToFile->FileName(), ProgressPercent);
  progress.Start();

  const std::int64_t size = fromFile->Seek(fromHandle, 0, 2);
  fromFile->Seek(fromHandle, 0, 0);
  const bool compressed = ReadCopyHeader(*this, fromFile, fromHandle);
  ToFile->Seek(ToHandle, 0, 0);
  std::int64_t done = 0;
  if (compressed) {
    progress.SetTotal(size - kCompressedCopyHeaderSize);
    for (;;) {
      const std::int32_t count = ReadChunk(*this, fromFile, fromHandle, buffer.data());
      if (count == 0) break;
      TBufferGuard plain;
      std::int32_t plainBytes = 0;
      Decompress(buffer.data(), count, plain.Buffer, plainBytes);
      WriteTo(*this, ToFile, ToHandle, plain.Buffer, plainBytes);
      done += std::int64_t{count} + 4;
      progress.Advance(done);
    }
  } else {
    progress.SetTotal(size);
    std::int32_t got = 0;
    do {
      got = ReadFrom(*this, fromFile, fromHandle, buffer.data(), kCopyChunkSize);
      WriteTo(*this, ToFile, ToHandle, buffer.data(), got);
      done += got;
      progress.Advance(done);
    } while (got == kCopyChunkSize);
  }
  progress.Finish();
  fromSection.Release();
  fromClose.Close();
  return 0;
}

std::int32_t TDataEngine::CopyFromHandle(TBaseFile* ToFile, std::int32_t ToHandle,
                                         TBaseFile* FromFile, std::int32_t FromHandle,
                                         std::int64_t TotalBytes, TClientData ClientData,
                                         pCopyFileCallback CopyFileCallback,
                                         std::uint16_t ProgressPercent) {
  TFileSectionGuard toSection(ToFile);
  TFileSectionGuard fromSection(FromFile);
  TCopyProgress progress(ClientData, CopyFileCallback, ToFile->FileName(), ProgressPercent);
  progress.Start();
  ReadContainedCopy(*this, FromFile, FromHandle, ToFile, ToHandle, TotalBytes, &progress);
  progress.Finish();
  return 0;
}

std::int32_t TDataEngine::SkipFromHandle(TBaseFile* FromFile, std::int32_t FromHandle,
                                         std::int64_t TotalBytes) {
  TFileSectionGuard fromSection(FromFile);
  ReadContainedCopy(*this, FromFile, FromHandle, nullptr, 0, TotalBytes, nullptr);
  return 0;
}

}  // namespace tarvel
