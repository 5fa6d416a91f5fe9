/*
 * Passes file work on to two places: name-based operations and copies go to the engine returned by
 * GetDataEngine, while transfers, seeks and locks go straight to the base file. OpenFile or
 * CreateFile obtains a base file and a handle number, which later calls use together until
 * CloseFile returns them. Failures meet in RaiseFileError, which doesn't return, so the code after
 * a failed check can rely on the value being good. Without an open file, transfers and copies
 * raise, whereas seeks, locks and flushes quietly answer 0, false or nothing.
 */
#include "engine/files/FileHandle.h"

#include <algorithm>
#include <cerrno>

#include "engine/base/OSFileRoutines.h"
#include "engine/files/BaseFile.h"
#include "platform/os/OSErrors.h"

namespace tarvel {

TEngineFile::TEngineFile(void* Owner) {}

// By the time this runs, any derived part is already gone, so the call reaches this class's
// CloseFile and not an override. A derived class that needs its own closing steps must run them in
// its own destructor.
TEngineFile::~TEngineFile() {
  try {
    CloseFile();
  } catch (...) {
    // Closing only gives a handle back; nothing may leave a destructor.
  }
}

std::string TEngineFile::ProperFileName() const { return FFileName; }

// Code is the positive form: the engine reports failure as a negative result and callers negate
// it, so -11013 arrives here as 11013. Callers have no return after this call, so RaiseError has
// to throw.
void TEngineFile::RaiseFileError(std::int32_t Code, const std::string& Name) {
  TDataEngine& engine = GetDataEngine();
  // Keep the operating system's own error number beside an OS code when the
  // errno of the failing call is the one behind it.
  if (Code >= TARVEL_OSENOENT && Code <= TARVEL_OSUNKNOWN && errno != 0 &&
      os::ErrnoToEngineCode(errno) == Code) {
    engine.OSError(errno);
  }
  engine.RaiseError(static_cast<TEngineErrorCode>(Code), Name);
}

void TEngineFile::OpenFile() {
  if (FIsOpen || FBaseFile) CloseFile();  // never leak a registry handle
  // The check of existence and the open are one step of the registry: it
  // searches its list once, and opens the file the check found on disk
  // while that still names one (a name spelt otherwise on disk is not
  // looked up twice).
  FMarkedReadOnly = false;
  TBaseFile* file = nullptr;
  const std::int32_t result = GetDataEngine().OpenExistingFile(FFileName, FInMemory, file, FMarkedReadOnly,
                                                               FReadOnly, FExclusive, FTemporary, FHidden);
  if (result < 0) RaiseFileError(-result, ProperFileName());
  // The members are set only after the result check, so a failed open leaves this object closed,
  // its earlier handle having been given back already.
  FBaseFile = file;
  FHandle = result;
  FIsOpen = true;
}

void TEngineFile::CloseFile() {
  if (FHandle > 0 && FBaseFile) {
    TBaseFile* file = FBaseFile;
    const std::int32_t handle = FHandle;
    // The members are cleared before the engine is called, working from local copies. If that call
    // throws, the object already counts as closed, and a second CloseFile, such as the
    // destructor's, can't give the same handle back twice.
    FBaseFile = nullptr;
    FHandle = 0;
    FIsOpen = false;
    GetDataEngine().CloseFile(file, FInMemory, handle);
  }
  FIsOpen = false;
}

void TEngineFile::CreateFile() {
  if (FIsOpen || FBaseFile) CloseFile();
  TBaseFile* file = nullptr;
  // Cleared so that an error number left by some earlier call can't be recorded as the cause of
  // this one; the other operations that reset errno do so for the same reason.
  errno = 0;
  const std::int32_t result =
      GetDataEngine().CreateFile(FFileName, FInMemory, file, FTemporary, FHidden);
  if (result < 0) RaiseFileError(-result, ProperFileName());
  FBaseFile = file;
  FHandle = result;
  FIsOpen = true;
}

void TEngineFile::DeleteFile() {
  errno = 0;
  const std::int32_t result = GetDataEngine().DeleteFile(FFileName, FInMemory);
  if (result < 0) RaiseFileError(-result, ProperFileName());
}

void TEngineFile::RenameFile(const std::string& NewName) {
  errno = 0;
  const std::int32_t result = GetDataEngine().RenameFile(FFileName, FInMemory, NewName);
  if (result < 0) RaiseFileError(-result, ProperFileName());
  // The name changes only once the rename has succeeded, so a failure is reported under the old
  // name and later calls still use it.
  FFileName = NewName;
}

void TEngineFile::CopyToFile(const std::string& NewName, std::uint8_t Compression,
                             TClientData ClientData,
                             TDataEngine::pCopyFileCallback CopyFileCallback,
                             std::uint16_t ProgressPercent) {
  if (!FBaseFile) RaiseFileError(TARVEL_READERR, ProperFileName());
  errno = 0;
  const std::int32_t result =
      GetDataEngine().CopyToFile(FBaseFile, FHandle, FInMemory, NewName, Compression, ClientData,
                                 CopyFileCallback, ProgressPercent);
  if (result < 0) RaiseFileError(-result, ProperFileName());
}

void TEngineFile::CopyFromFile(const std::string& FromName, TClientData ClientData,
                               TDataEngine::pCopyFileCallback CopyFileCallback,
                               std::uint16_t ProgressPercent) {
  if (!FBaseFile) RaiseFileError(TARVEL_WRITEERR, FFileName);
  errno = 0;
  const std::int32_t result = GetDataEngine().CopyFromFile(
      FBaseFile, FHandle, FInMemory, FromName, ClientData, CopyFileCallback, ProgressPercent);
  if (result < 0) RaiseFileError(-result, FFileName);
}

// Both files must be open, and each check names the file that is missing its handle. A failure
// during the copy itself is reported under this file's name, whichever side caused it.
void TEngineFile::CopyTo(TEngineFile& EngineFile, std::uint8_t Compression,
                         TClientData ClientData, TDataEngine::pCopyFileCallback CopyFileCallback,
                         std::uint16_t ProgressPercent) {
  if (!FBaseFile) RaiseFileError(TARVEL_READERR, ProperFileName());
  if (!EngineFile.FBaseFile) RaiseFileError(TARVEL_WRITEERR, EngineFile.ProperFileName());
  errno = 0;
  const std::int32_t result =
      GetDataEngine().CopyToHandle(FBaseFile, FHandle, EngineFile.FBaseFile, EngineFile.FHandle,
                                   Compression, ClientData, CopyFileCallback, ProgressPercent);
  if (result < 0) RaiseFileError(-result, ProperFileName());
}

void TEngineFile::CopyFrom(TEngineFile& EngineFile, std::int64_t TotalBytes,
                           TClientData ClientData, TDataEngine::pCopyFileCallback CopyFileCallback,
                           std::uint16_t ProgressPercent) {
  if (!FBaseFile) RaiseFileError(TARVEL_WRITEERR, ProperFileName());
  if (!EngineFile.FBaseFile) RaiseFileError(TARVEL_READERR, EngineFile.ProperFileName());
  errno = 0;
  const std::int32_t result =
      GetDataEngine().CopyFromHandle(FBaseFile, FHandle, EngineFile.FBaseFile, EngineFile.FHandle,
                                     TotalBytes, ClientData, CopyFileCallback, ProgressPercent);
  if (result < 0) RaiseFileError(-result, ProperFileName());
}

// Only the other file takes part, so this one need not be open and errors carry the other file's
// name.
void TEngineFile::SkipFrom(TEngineFile& EngineFile, std::int64_t TotalBytes) {
  if (!EngineFile.FBaseFile) RaiseFileError(TARVEL_READERR, EngineFile.ProperFileName());
  errno = 0;
  const std::int32_t result =
      GetDataEngine().SkipFromHandle(EngineFile.FBaseFile, EngineFile.FHandle, TotalBytes);
  if (result < 0) RaiseFileError(-result, EngineFile.ProperFileName());
}

std::int32_t TEngineFile::Read(void* Buffer, std::int32_t NumBytes, bool IgnoreLessBytes) {
  if (!FBaseFile) RaiseFileError(TARVEL_READERR, ProperFileName());
  const std::int32_t count = FBaseFile->Read(FHandle, Buffer, NumBytes);
  // A failed read (-1) is never a mere short read.
  if (count < 0 || (count < NumBytes && !IgnoreLessBytes)) {
    RaiseFileError(TARVEL_READERR, ProperFileName());
  }
  return count;
}

bool TEngineFile::ReadHead(void* Buffer, std::int32_t NumBytes) {
  return FBaseFile != nullptr && FBaseFile->ReadHead(FHandle, Buffer, NumBytes);
}

bool TEngineFile::ReadView(void* Buffer, std::int32_t NumBytes) {
  return FBaseFile != nullptr && FBaseFile->ReadView(FHandle, Buffer, NumBytes);
}

// The buffer is sized from the length byte before the read and trimmed afterwards. With a length
// of 10 and only 4 bytes left, IgnoreLessBytes gives a 4-character text and returns 4; otherwise
// the read raises and Buffer stays at 10 characters.
std::int32_t TEngineFile::ReadString(std::string& Buffer, bool IgnoreLessBytes) {
  std::uint8_t length = 0;
  Read(&length, 1, false);
  Buffer.assign(length, '\0');
  const std::int32_t count = Read(Buffer.data(), length, IgnoreLessBytes);
  Buffer.resize(static_cast<std::size_t>(count));
  return count;
}

void TEngineFile::Write(const void* Buffer, std::int32_t NumBytes) {
  if (!FBaseFile) RaiseFileError(TARVEL_WRITEERR, ProperFileName());
  // The base file's 0-byte write is its truncation: only Truncate asks it.
  if (NumBytes == 0) return;
  const std::int32_t count = FBaseFile->Write(FHandle, Buffer, NumBytes);
  if (count < NumBytes || count < 0) RaiseFileError(TARVEL_WRITEERR, ProperFileName());
}

// Calls the base file directly because this class's Write returns early for 0 bytes. Any result
// other than 0 counts as failure.
void TEngineFile::Truncate() {
  if (!FBaseFile) RaiseFileError(TARVEL_WRITEERR, ProperFileName());
  if (FBaseFile->Write(FHandle, nullptr, 0) != 0) RaiseFileError(TARVEL_WRITEERR, ProperFileName());
}

void TEngineFile::Flush() {
  if (FBaseFile) FBaseFile->Flush(FHandle);
}

// A text of 300 bytes is stored as the length byte 255 and its first 255 bytes, the last 45 being
// dropped silently. An empty text stores just a 0 byte. As these are two separate writes at a
// shared position, hold the file section around the call when others use the file.
void TEngineFile::WriteString(const std::string& Buffer) {
  const auto length = static_cast<std::uint8_t>(std::min<std::size_t>(Buffer.size(), 255));
  Write(&length, 1);
  Write(Buffer.data(), length);
}

std::int64_t TEngineFile::Seek(std::int64_t Position, std::uint16_t From) {
  if (!FBaseFile) return 0;
  return FBaseFile->Seek(FHandle, Position, From);
}

std::int64_t TEngineFile::GetPos() { return Seek(0, 1); }

// Measures by seeking to the end and back: at position 40 of a 100-byte file it returns 100 and
// leaves the position at 40. The position is moved in between, so other users of the same base
// file must be kept out with LockFile.
std::int64_t TEngineFile::GetSize() {
  if (!FBaseFile) return 0;
  const std::int64_t position = GetPos();
  std::int64_t size = 0;
  try {
    size = Seek(0, 2);
  } catch (...) {
    Seek(position, 0);
    throw;
  }
  Seek(position, 0);
  return size;
}

// Offsets count from the arguments alone, and no handle number is passed, so the current position
// plays no part.
bool TEngineFile::LockRegion(std::int64_t Offset, std::int64_t LockLength, bool LockIt) {
  if (!FBaseFile) return false;
  return LockIt ? FBaseFile->Lock(Offset, LockLength) : FBaseFile->Unlock(Offset, LockLength);
}

bool TEngineFile::UnlockRegionRun(std::int64_t First, std::int64_t Count) {
  if (!FBaseFile) return false;
  return FBaseFile->UnlockRun(First, Count);
}

bool TEngineFile::LockRegionRun(std::int64_t First, std::int64_t Count) {
  if (!FBaseFile) return false;
  return FBaseFile->LockRun(First, Count);
}

bool TEngineFile::EscalateRegion(std::int64_t First, std::int64_t Count) {
  return FBaseFile && FBaseFile->EscalateLocks(First, Count);
}

void TEngineFile::GiveBackEscalatedRegion() {
  if (FBaseFile) FBaseFile->GiveBackLocks();
}

bool TEngineFile::RegionEscalated() { return FBaseFile && FBaseFile->LocksEscalated(); }

// Asks by name, so it needs no open handle.
bool TEngineFile::Exists() { return GetDataEngine().FileExists(FFileName, FInMemory, FHidden); }

void TEngineFile::LockFile() {
  if (FBaseFile) FBaseFile->LockFileSection();
}

void TEngineFile::UnlockFile() {
  if (FBaseFile) FBaseFile->UnlockFileSection();
}

}  // namespace tarvel
