// Compressed file copies of any content (CompressedCopy.h), read as a copy
// in a file and as a copy inside a container, and any bytes written as a
// copy and read back.
//
// Input: byte 0 the mode (low 2 bits), bytes 1-3 a source size for the
// container modes (little-endian, 24 bits); the rest the copy.
//   0  the rest is a copy file: CopyFromFile into a new file;
//   1  the rest is a container holding a copy of that source size:
//      CopyFromHandle and SkipFromHandle must agree on refusal and on where
//      the copy ends, and an accepted compressed copy fills exactly the
//      source size;
//   2  the rest is the source of a copy made with level (byte 1 mod 10):
//      read back it must give the source;
//   3  as 2, inside a container (CopyToHandle, then CopyFromHandle).
#include <cstring>

#include "engine/base/DataEngine.h"
#include "engine/base/MD5.h"
#include "engine/files/BaseFile.h"
#include "engine/files/CompressedCopy.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

struct TOpenFile {
  TOpenFile(const std::string& Name, const std::uint8_t* Bytes, std::size_t Size) : FName(Name) {
    DropMemoryFile(Name);
    Handle = GetDataEngine().CreateFile(Name, true, File, false, false);
    if (Handle <= 0) Finding("an in-memory file cannot be made");
    if (Size > 0) File->Write(Handle, Bytes, static_cast<std::int32_t>(Size));
    File->Seek(Handle, 0, 0);
  }
  ~TOpenFile() {
    GetDataEngine().CloseFile(File, true, Handle);
    DropMemoryFile(FName);
  }
  TBytes Contents() const {
    const std::int64_t size = File->Seek(Handle, 0, 2);
    File->Seek(Handle, 0, 0);
    TBytes bytes(static_cast<std::size_t>(size));
    if (size > 0) File->Read(Handle, bytes.data(), static_cast<std::int32_t>(size));
    return bytes;
  }
  std::int64_t Position() const { return File->Seek(Handle, 0, 1); }

  std::string FName;
  TBaseFile* File = nullptr;
  std::int32_t Handle = 0;
};

bool StartsWithMarker(const std::uint8_t* Bytes, std::size_t Size) {
  return Size >= 16 && std::memcmp(Bytes, &CompressedCopyMarker(), 16) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 4) return 0;
  TDataEngine& engine = GetDataEngine();
  const int mode = Bytes[0] & 3;
  const std::int64_t sourceSize = Bytes[1] | Bytes[2] << 8 | Bytes[3] << 16;
  const std::uint8_t* rest = Bytes + 4;
  const std::size_t restSize = Size - 4;
  switch (mode) {
    case 0: {
      PutMemoryFile("FuzzCopy\\copy", rest, restSize);
      TOpenFile target("FuzzCopy\\target", nullptr, 0);
      RaisesEngineError([&] {
        engine.CopyFromFile(target.File, target.Handle, true, "FuzzCopy\\copy", nullptr, nullptr, 10);
      });
      DropMemoryFile("FuzzCopy\\copy");
      break;
    }
    case 1: {
      TOpenFile container("FuzzCopy\\container", rest, restSize);
      TOpenFile target("FuzzCopy\\target", nullptr, 0);
      const bool copyRefused = RaisesEngineError([&] {
        engine.CopyFromHandle(target.File, target.Handle, container.File, container.Handle,
                              sourceSize, nullptr, nullptr, 10);
      });
      const std::int64_t copyEnd = container.Position();
      container.File->Seek(container.Handle, 0, 0);
      const bool skipRefused = RaisesEngineError(
          [&] { engine.SkipFromHandle(container.File, container.Handle, sourceSize); });
      if (copyRefused != skipRefused)
        Finding("reading a copy and skipping it disagree on whether it is sound");
      // (A plain copy cut short by the end of the container is read as far
      // as it goes; the skip moves the full size. Its owner checks the size.)
      const bool complete = StartsWithMarker(rest, restSize) ||
                            static_cast<std::int64_t>(restSize) >= sourceSize;
      if (!copyRefused && complete && container.Position() != copyEnd)
        Finding("reading a copy and skipping it end at different positions");
      if (!copyRefused && StartsWithMarker(rest, restSize) && sourceSize > 0 &&
          static_cast<std::int64_t>(target.Contents().size()) != sourceSize)
        Finding("an accepted compressed copy did not fill its source size");
      break;
    }
    case 2: {
      const std::uint8_t level = Bytes[1] % 10;
      TOpenFile source("FuzzCopy\\source", rest, restSize);
      DropMemoryFile("FuzzCopy\\copy");
      if (RaisesEngineError([&] {
            engine.CopyToFile(source.File, source.Handle, true, "FuzzCopy\\copy", level, nullptr,
                              nullptr, 10);
          }))
        Finding("a copy of an in-memory file failed");
      TOpenFile target("FuzzCopy\\target", nullptr, 0);
      if (RaisesEngineError([&] {
            engine.CopyFromFile(target.File, target.Handle, true, "FuzzCopy\\copy", nullptr,
                                nullptr, 10);
          }))
        Finding("a copy the engine made is refused when read back");
      if (target.Contents() != TBytes(rest, rest + restSize))
        Finding("a copy read back differs from its source");
      DropMemoryFile("FuzzCopy\\copy");
      break;
    }
    case 3: {
      const std::uint8_t level = Bytes[1] % 10;
      TOpenFile source("FuzzCopy\\source", rest, restSize);
      TOpenFile container("FuzzCopy\\container", nullptr, 0);
      // Something after the copy, as the next entry of a backup.
      if (RaisesEngineError([&] {
            engine.CopyToHandle(source.File, source.Handle, container.File, container.Handle,
                                level, nullptr, nullptr, 10);
            const std::uint8_t next[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            container.File->Write(container.Handle, next, sizeof(next));
          }))
        Finding("a copy into an in-memory container failed");
      container.File->Seek(container.Handle, 0, 0);
      TOpenFile target("FuzzCopy\\target", nullptr, 0);
      if (RaisesEngineError([&] {
            engine.CopyFromHandle(target.File, target.Handle, container.File, container.Handle,
                                  static_cast<std::int64_t>(restSize), nullptr, nullptr, 10);
          }))
        Finding("a copy the engine made in a container is refused when read back");
      if (target.Contents() != TBytes(rest, rest + restSize))
        Finding("a copy read back from a container differs from its source");
      const std::int64_t end = container.Position();
      if (container.File->Seek(container.Handle, 0, 2) - end != 8)
        Finding("reading a copy from a container did not stop at its end");
      break;
    }
  }
  return 0;
}
