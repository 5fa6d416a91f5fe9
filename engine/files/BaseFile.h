#pragma once
// Base files: the one object per file that every engine file handle of that
// file shares.
//
// The engine object (TDataEngine) keeps one sorted list of disk base files
// and one of in-memory base files, creates a base file when the first handle
// opens or creates its file, and frees it as its registry rules say. A base
// file counts its open handles (UseCount), hands out handle numbers (from 1,
// never reused within one object), and performs reads, writes, seeks and
// byte-range locks for them.
//
//   TBaseFile      handle bookkeeping, a size and a position per handle, and
//                  the in-process lock table. Only its descendants are made.
//   TMemoryFile    the file lives in the process's memory in 64 KB blocks:
//                  the storage of the in-memory database.
//   TPhysicalFile  a file of the operating system, reached through the
//                  engine's OS file routines (OSFileRoutines.h).
//
// Results. CreateNew and Open return the new handle number (> 0) or a
// negated engine error code; Rename and Delete 0 or a negated code; Read and
// Write the count transferred or -1; a refused lock is false. Nothing here
// raises: TEngineFile (FileHandle.h) turns these results into engine errors.
//
// Threads. Every session thread may reach a base file. FFileSection guards
// the handles, positions, size and every operating-system call; FLockSection
// guards the lock table. Lock order: FFileSection before FLockSection (a
// caller holding the file section through LockFileSection may lock ranges).
// All handles of a disk file share ONE operating-system handle and its file
// position, so a caller that seeks and then reads or writes holds the file
// section across the pair (TEngineFile::LockFile).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/OSFileRoutines.h"
#include "engine/base/ThreadTimer.h"

namespace tarvel {

// One held byte range of the lock table. End = Start + Length - 1; in the
// table itself an entry of Length 1 may stand for a run of one-byte ranges,
// one at each byte from Start to End.
struct TFileLockEntry {
  std::int64_t Start = 0;
  std::int64_t End = 0;
  std::int64_t Length = 0;
};

// One open handle of a base file and its position.
struct TFileHandleEntry {
  std::int32_t Handle = 0;
  std::int64_t Position = 0;
};

class TBaseFile {
 public:
  static constexpr std::size_t kInitialLockCapacity = 8192;
  static constexpr std::size_t kInitialHandleCapacity = 64;

  explicit TBaseFile(TDataEngine* Owner);
  virtual ~TBaseFile();
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  // The file's size. The base class answers the size it keeps (the size of
  // in-memory files); a disk file asks the operating system.
  virtual std::int64_t FileSize();

  // Adds a handle at position 0 and returns its number; CreateNew also sets
  // the kept size to 0. Descendants create or open the file first.
  virtual std::int32_t CreateNew();
  virtual std::int32_t Open();
  // Drops the handle; an unknown handle is ignored.
  virtual void Close(std::int32_t FileHandle);
  // Stores the new name; 0.
  virtual std::int32_t Rename(const std::string& NewName);
  virtual std::int32_t Delete();

  // Position bookkeeping of the handle (the base class moves no bytes):
  // the count that a read of NumBytes at the handle's position yields (0 for
  // an unknown handle or a position outside 0..FileSize), and the position
  // advances by it. -1 for a negative NumBytes.
  virtual std::int32_t Read(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes);
  // The file's first NumBytes as Read of NumBytes at position 0 gives them
  // (the position then is NumBytes), when the file can give them without a
  // system call; false, with nothing read, otherwise (here: always).
  virtual bool ReadHead(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes);
  // NumBytes at the handle's position as Read gives them when all of them
  // lie within the file (the position advances by NumBytes), when the file
  // can give them without a system call; false, with nothing read,
  // otherwise (here: always).
  virtual bool ReadView(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes);
  // NumBytes = 0 sets the size to the handle's position (truncation or
  // extension) and returns 0; otherwise the size grows to position +
  // NumBytes when that is larger and the position advances. 0 for an
  // unknown handle; -1 for a negative NumBytes or a negative position.
  virtual std::int32_t Write(std::int32_t FileHandle, const void* Buffer, std::int32_t NumBytes);
  virtual bool Flush(std::int32_t FileHandle);
  // From 0: Position; 1: current + Position; 2: FileSize + Position. The new
  // position (0 for an unknown handle; an unknown From leaves it unchanged).
  virtual std::int64_t Seek(std::int32_t FileHandle, std::int64_t Position, std::uint16_t From);

  // The in-process lock table (under FLockSection): a range is refused when
  // a held range starts at Offset or shares any byte with it. Unlock removes
  // the held range that starts at Offset (its length is not compared);
  // false when there is none.
  virtual bool Lock(std::int64_t Offset, std::int64_t LockLength);
  virtual bool Unlock(std::int64_t Offset, std::int64_t LockLength);
  // Releases the one-byte ranges held at First .. First + Count - 1 at
  // once; false, with nothing released, when any of them is not held as a
  // one-byte range.
  virtual bool UnlockRun(std::int64_t First, std::int64_t Count);
  // Takes the one-byte ranges First .. First + Count - 1 at once, leaving
  // the table as Count one-byte Locks would; false, with nothing taken,
  // when any of the bytes is held.
  virtual bool LockRun(std::int64_t First, std::int64_t Count);

  // Lock escalation: the operating system's lock of the whole range First
  // .. First + Count - 1 taken at once, in place of one lock per run of
  // the bytes held in it, while no other open of the file exists; the lock
  // table keeps the exact ranges. TPhysicalFile does it (see there); here
  // EscalateLocks refuses (false) and GiveBackLocks does nothing.
  virtual bool EscalateLocks(std::int64_t First, std::int64_t Count);
  // Gives the bytes of an escalated range that the lock table does not
  // hold back to the operating system.
  virtual void GiveBackLocks();
  // For tests: whether the operating system holds an escalated range whole.
  virtual bool LocksEscalated();

  // Enter and leave FFileSection (re-entrant for the same thread).
  void LockFileSection() { FFileSection.lock(); }
  void UnlockFileSection() { FFileSection.unlock(); }

  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value) { FHidden = Value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  // True when the file carries the file system's read-only attribute.
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  std::uint16_t UseCount() const { return FUseCount; }

  // For tests and diagnostics: the held ranges, sorted by start (a run of
  // one-byte ranges listed byte by byte), and the number of table entries.
  std::vector<TFileLockEntry> LockedRanges() const;
  std::size_t LockEntryCount() const;

 protected:
  // The entry of FileHandle, or null. REQUIRES: FFileSection held.
  TFileHandleEntry* FindHandle(std::int32_t FileHandle);
  // Adds a handle entry; the new number, or a negated engine code when no
  // more handles can be given out. REQUIRES: FFileSection held.
  std::int32_t AddHandle();
  // The length of the held range that starts at Offset (1 for any byte of
  // a run of one-byte ranges), 0 when none.
  std::int64_t HeldLength(std::int64_t Offset) const;
  // Whether First .. First + Count - 1 are each held as a one-byte range.
  bool HeldAsRun(std::int64_t First, std::int64_t Count) const;
  // Removes the held ranges that start in First .. First + Count - 1.
  void ForgetRun(std::int64_t First, std::int64_t Count);
  // The held bytes within First .. Last, as ascending disjoint ranges
  // (Start, End) cut to First .. Last; adjacent ones may follow each other.
  std::vector<std::pair<std::int64_t, std::int64_t>> HeldWithin(std::int64_t First,
                                                                std::int64_t Last) const;
  // Whether any byte within First .. Last is held.
  bool HoldsWithin(std::int64_t First, std::int64_t Last) const;

  TDataEngine* FDataEngine;
  mutable TCriticalSection FLockSection;  // guards FLocksList
  TCriticalSection FFileSection;          // guards everything else
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  bool FHidden = false;
  std::string FFileName;
  std::int64_t FFileSize = 0;
  // Invariant: sorted by Start; entries pairwise disjoint; an entry of
  // Length 1 is a run of one-byte ranges (Start .. End).
  // Keyed by Start: a record lock is taken and released in O(log n) however
  // many a transaction holds, and adjacent record locks share one entry.
  std::map<std::int64_t, TFileLockEntry> FLocksList;
  std::uint16_t FUseCount = 0;
  // Invariant: FHandlesList.size() == FUseCount.
  std::vector<TFileHandleEntry> FHandlesList;
  std::int32_t FLastHandle = 0;
};

// A file in the process's memory. Byte n lives in block n / 65536 at offset
// n % 65536; blocks are zero-filled when allocated and never move, so growth
// never copies stored bytes. The kept size (FFileSize) never exceeds
// FileBufferSize; bytes between the size and FileBufferSize are zero, so a
// file extended after a truncation reads zeros, never old contents.
// In-memory files are limited to 2 GB - 64 KB (the block count is a 32-bit
// size): a write beyond fails with -1.
class TMemoryFile : public TBaseFile {
 public:
  static constexpr std::int32_t kBlockSize = 65536;

  explicit TMemoryFile(TDataEngine* Owner);
  ~TMemoryFile() override;

  std::int32_t CreateNew() override;
  std::int32_t Read(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes) override;
  std::int32_t Write(std::int32_t FileHandle, const void* Buffer, std::int32_t NumBytes) override;

  // NewSize > 0: grow the blocks to cover NewSize rounded up to 64 KB (they
  // never shrink here). NewSize <= 0: free every block. False when the
  // memory cannot be had (nothing changes then).
  bool ResizeFileBuffer(std::int64_t NewSize);
  std::int32_t FileBufferSize() const { return FFileBufferSize; }

 private:
  void CopyOut(std::int64_t From, void* Buffer, std::int32_t Count) const;
  void CopyIn(std::int64_t To, const void* Buffer, std::int32_t Count);
  void ZeroRange(std::int64_t From, std::int64_t To);

  std::vector<std::unique_ptr<std::uint8_t[]>> FFileBuffers;
  std::int32_t FFileBufferSize = 0;
};

// A file of the operating system. All handles share one operating-system
// handle, and so one file position (as the platform's handles did).
//
// Locks: the lock table refuses ranges held by any handle of this process;
// the operating system's byte-range lock (an open-file-description lock,
// see os::TOSFile) refuses ranges held by other processes. A range is held
// only when both take it.
class TPhysicalFile : public TBaseFile {
 public:
  explicit TPhysicalFile(TDataEngine* Owner);
  ~TPhysicalFile() override;  // closes the operating-system handle

  // Moves the shared file position to the end and returns it.
  std::int64_t FileSize() override;
  std::int32_t CreateNew() override;
  std::int32_t Open() override;
  // Open of a file an existence check just found at the native path
  // FoundNative: the first open opens that path while a stat shows it still
  // names a file, else looks the name up again (the file may have been
  // renamed or removed since). An empty FoundNative: Open.
  std::int32_t OpenFound(const std::string& FoundNative);
  void Close(std::int32_t FileHandle) override;
  // Rename and Delete of a file that this object does not hold open first
  // open it exclusively, as an exclusive open would, and move or remove it
  // while holding it: a file that another process has open is refused with
  // 11013 (TARVEL_OSEACCES) and keeps its name, so that process never goes
  // on writing to a file that is no longer the table's.
  std::int32_t Rename(const std::string& NewName) override;
  std::int32_t Delete() override;
  // Read and Write work at the shared position; the handle is not used.
  std::int32_t Read(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes) override;
  // Through the shared view of the file's first page (ReadOSFileHead): a
  // header check of a table costs no read of the file.
  bool ReadHead(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes) override;
  // Through the shared view of the file's contents (ReadOSFileView): a
  // record or page the cache misses costs no read of the file.
  bool ReadView(std::int32_t FileHandle, void* Buffer, std::int32_t NumBytes) override;
  std::int32_t Write(std::int32_t FileHandle, const void* Buffer, std::int32_t NumBytes) override;
  bool Flush(std::int32_t FileHandle) override;
  std::int64_t Seek(std::int32_t FileHandle, std::int64_t Position, std::uint16_t From) override;
  bool Lock(std::int64_t Offset, std::int64_t LockLength) override;
  bool Unlock(std::int64_t Offset, std::int64_t LockLength) override;
  bool UnlockRun(std::int64_t First, std::int64_t Count) override;
  bool LockRun(std::int64_t First, std::int64_t Count) override;

  bool IsPhysicallyOpen() const { return FPhysicalHandle != kInvalidOSFileHandle; }

  // Lock escalation. EscalateLocks takes the operating system's lock of
  // the whole range when no other open of the file exists (its share byte
  // held through another open file description: another process, or a
  // descriptor of this one that is not this object's) and no other
  // process holds a byte of it; the bytes held in it join that one lock.
  // While it holds, locks and releases inside the range change the lock
  // table alone: the operating system holds them already, and the other
  // handles of this process, which share this descriptor, see the table.
  // The range is given back, leaving exactly the bytes the table holds
  // locked (each gap released, from the top down so that the system finds
  // the lock to cut first among this file's), when another open of the
  // file appears (a timer looks every kGiveBackCheckMs, whatever the
  // sessions are doing: well within the retries with which another
  // process waits for a lock), when GiveBackLocks is called, and when the
  // table holds no byte of the range any more. True when the range is
  // held escalated.
  bool EscalateLocks(std::int64_t First, std::int64_t Count) override;
  void GiveBackLocks() override;
  bool LocksEscalated() override;
  static constexpr std::uint32_t kGiveBackCheckMs = 50;

 private:
  enum class TEscalation : std::uint8_t {
    None,        // every lock is the operating system's as the table's
    Whole,       // the system holds FEscalatedFirst .. FEscalatedLast whole
    GivingBack,  // a release of a gap failed: held as None, gaps retried
  };
  // REQUIRES: FFileSection held (for the three below).
  // Whether the system holds every byte of the range for the escalation.
  bool Covered(std::int64_t Offset, std::int64_t Length) const;
  // Releases the escalated range's bytes that the table does not hold.
  void ReleaseGaps();
  // Gives the range back once the table holds no byte of it.
  void GiveBackWhenUnheld();
  // The timer's look: gives back when another open appeared.
  void CheckEscalation();
  void StopEscalationTimer();

  // The exclusive hold of Rename and Delete (kInvalidOSFileHandle with
  // errno set when it is refused). A file that cannot be opened for
  // writing is held read-only, which still excludes exclusive holders.
  TOSFileHandle HoldExclusively();
  // The open file is the one Native names, its last part not followed (a
  // server's rule; always true otherwise).
  bool NamedWithoutLink(const std::string& Native) const;

  TOSFileHandle FPhysicalHandle = kInvalidOSFileHandle;
  // Guarded by FFileSection.
  TEscalation FEscalation = TEscalation::None;
  std::int64_t FEscalatedFirst = 0;
  std::int64_t FEscalatedLast = -1;
  // Started and stopped by session threads under FTimerSection; its ticks
  // take FFileSection only.
  std::mutex FTimerSection;
  std::unique_ptr<TThreadTimer> FEscalationTimer;
};

}  // namespace tarvel
