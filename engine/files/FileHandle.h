#pragma once
// TEngineFile: the engine-level handle through which the rest of the engine
// opens, creates, reads, writes, copies and locks a file, on disk or in
// memory.
//
// It holds a handle number on a shared base file (BaseFile.h) obtained from
// the engine object's file registry, and turns the base file's negative
// result codes and short transfers into raised engine errors that name the
// file (ProperFileName, in the error's table-name context):
//   11010            missing file on OpenFile
//   9217 READERR     short, failed or impossible reads (no file open)
//   9218 WRITEERR    short, failed or impossible writes
//   the registry's   open, create, delete, rename and copy failures
//   negated code     (the translated operating-system code, or 11013 for a
//                    file held elsewhere in the process)
// A refused LockRegion is a false result, never an error.
//
// Usage: set FileName, InMemory, Exclusive, ReadOnly, Temporary and Hidden,
// then OpenFile or CreateFile. Destroying an open handle closes it.
//
// Threads: one TEngineFile is used by one thread at a time; several engine
// files (in several threads) may share one base file. All handles of a disk
// file share one file position, so a Seek followed by a Read or Write must
// be bracketed by LockFile / UnlockFile.

#include <cstdint>
#include <string>

#include "engine/base/DataEngine.h"

namespace tarvel {

class TBaseFile;

class TEngineFile {
 public:
  // Owner is kept for the owning object's sake only.
  explicit TEngineFile(void* Owner = nullptr);
  virtual ~TEngineFile();
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  // The name used in error reports: the file name here; table files answer
  // their table's name.
  virtual std::string ProperFileName() const;

  // Opens the file through the engine. Raises 11010 when it does not exist
  // (before any base file is made), else the registry's code. The file may
  // come back read-only (ReadOnly, MarkedReadOnly tell). An open handle is
  // closed first.
  virtual void OpenFile();
  // Gives the handle back to the engine; clears IsOpen in every case.
  virtual void CloseFile();
  // Creates (or empties) the file through the engine, exclusive.
  virtual void CreateFile();
  // Delete and rename by name through the engine; a file with open handles
  // in the engine, or a new name the engine holds, raises 11013.
  virtual void DeleteFile();
  virtual void RenameFile(const std::string& NewName);

  // Compressed copies (level 0: plain copy) through the engine's copy
  // operations; the callback and its client data are passed through.
  // REQUIRES for the copies of an open file: IsOpen (else 9217/9218 are
  // raised), and for CopyTo/CopyFrom/SkipFrom the other file open too.
  // CopyToFile: this file from its start into a new file NewName (in memory
  // when this file is). CopyFromFile: fills this file from the copy FromName.
  // CopyTo: into the other open file at its position. CopyFrom: TotalBytes
  // of copy from the other file's position. SkipFrom: moves the other file
  // past a copy of TotalBytes without storing it.
  virtual void CopyToFile(const std::string& NewName, std::uint8_t Compression,
                          TClientData ClientData,
                          TDataEngine::pCopyFileCallback CopyFileCallback,
                          std::uint16_t ProgressPercent);
  virtual void CopyFromFile(const std::string& FromName, TClientData ClientData,
                            TDataEngine::pCopyFileCallback CopyFileCallback,
                            std::uint16_t ProgressPercent);
  virtual void CopyTo(TEngineFile& EngineFile, std::uint8_t Compression, TClientData ClientData,
                      TDataEngine::pCopyFileCallback CopyFileCallback,
                      std::uint16_t ProgressPercent);
  virtual void CopyFrom(TEngineFile& EngineFile, std::int64_t TotalBytes, TClientData ClientData,
                        TDataEngine::pCopyFileCallback CopyFileCallback,
                        std::uint16_t ProgressPercent);
  virtual void SkipFrom(TEngineFile& EngineFile, std::int64_t TotalBytes);

  // Reads NumBytes at this handle's position; returns the count. Raises 9217
  // when no file is open, when the read fails, or when fewer bytes arrive and
  // IgnoreLessBytes is false.
  virtual std::int32_t Read(void* Buffer, std::int32_t NumBytes, bool IgnoreLessBytes);
  // The file's first NumBytes, as Seek(0, 0) and Read of NumBytes would
  // give them, when the base file gives them without a system call
  // (TBaseFile::ReadHead); false, with nothing read, otherwise.
  bool ReadHead(void* Buffer, std::int32_t NumBytes);
  // NumBytes at this handle's position, as Read gives them when all of them
  // lie within the file, when the base file gives them without a system
  // call (TBaseFile::ReadView); false, with nothing read, otherwise.
  bool ReadView(void* Buffer, std::int32_t NumBytes);
  // Reads a length byte (a short read of it always raises 9217), then that
  // many text bytes into Buffer (cut to the bytes read when IgnoreLessBytes).
  // Returns the count of text bytes read.
  virtual std::int32_t ReadString(std::string& Buffer, bool IgnoreLessBytes);
  // Writes NumBytes; raises 9218 when no file is open or fewer bytes are
  // written. Writing 0 bytes writes nothing and never changes the file's
  // size (an empty text written by WriteString must not cut the file).
  virtual void Write(const void* Buffer, std::int32_t NumBytes);
  // Sets the end of the file at the current position (truncation, or
  // extension with zeros); raises 9218 when no file is open or it fails.
  void Truncate();
  // Flushes the operating system's buffers (the result is not checked).
  virtual void Flush();

  // A length byte (the length cut to 255) and that many bytes of the text.
  void WriteString(const std::string& Buffer);
  // From 0 start, 1 current, 2 end; the new position (0 when not open).
  std::int64_t Seek(std::int64_t Position, std::uint16_t From);
  std::int64_t GetPos();
  // The end position; the file position is left where it was (also when
  // the seek raises). 0 when not open.
  std::int64_t GetSize();
  // The base file's Lock (LockIt) or Unlock; false when not open.
  bool LockRegion(std::int64_t Offset, std::int64_t LockLength, bool LockIt);
  // Releases Count one-byte regions locked at First, First + 1, ... at once;
  // false, with none released, when any of them is not held.
  bool UnlockRegionRun(std::int64_t First, std::int64_t Count);
  // Takes Count one-byte regions at First, First + 1, ... at once; false,
  // with none taken, when any of them is held.
  bool LockRegionRun(std::int64_t First, std::int64_t Count);
  // The base file's lock escalation (TPhysicalFile::EscalateLocks): false,
  // or nothing, when not open.
  bool EscalateRegion(std::int64_t First, std::int64_t Count);
  void GiveBackEscalatedRegion();
  bool RegionEscalated();
  // The engine's existence test (open files in its lists count).
  bool Exists();
  // Enter and leave the base file's file section (no effect when not open).
  void LockFile();
  void UnlockFile();

  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool Value) { FInMemory = Value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value) { FHidden = Value; }
  TBaseFile* BaseFile() const { return FBaseFile; }
  std::int32_t Handle() const { return FHandle; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool IsOpen() const { return FIsOpen; }

 protected:
  // Raises Code naming Name; for an operating-system code the failing call's
  // errno is recorded beside it for the message.
  [[noreturn]] static void RaiseFileError(std::int32_t Code, const std::string& Name);

  bool FInMemory = false;
  TBaseFile* FBaseFile = nullptr;  // not owned: the engine's registry owns it
  std::string FFileName;
  std::int32_t FHandle = 0;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FIsOpen = false;
  bool FTemporary = false;
  bool FHidden = false;
};

// Holds a file's file section (TEngineFile::LockFile) for its lifetime, as
// for one seek and the transfer that follows it. REQUIRES: File outlives it.
class TEngineFileSection {
 public:
  explicit TEngineFileSection(TEngineFile& File) : FFile(File) { FFile.LockFile(); }
  ~TEngineFileSection() { FFile.UnlockFile(); }
  TEngineFileSection(const TEngineFileSection&) = delete;
  TEngineFileSection& operator=(const TEngineFileSection&) = delete;

 private:
  TEngineFile& FFile;
};

}  // namespace tarvel
