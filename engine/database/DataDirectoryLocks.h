#pragma once
// The lock file of a local database directory and the lock layout built on
// it.
//
// Every local database (a disk folder or the in-memory database) has one
// lock file (the engine's LockFileName, "tarvel.lck" by default, in the
// folder; see DirectoryLockFileName for a LockFileName that is a path). It
// does two jobs:
//   - it holds the slot list: every table ever opened shared in the folder
//     has a slot whose 1-based position is the table's table ID, for the
//     life of the file (slots are only ever appended);
//   - its bytes are the targets of the byte-range locks with which sessions
//     of all processes (and sessions of one process: the base file's lock
//     table makes them conflict too) coordinate reading, writing and
//     transactions on the folder's tables. Nothing is ever written in the
//     locked ranges; they lie far beyond the end of the file.
//
//   TDataDirectoryLocks  owns the lock file of one directory object and one
//                        TDataTableLocks per slot; takes the directory-wide
//                        transaction locks.
//   TDataTableLocks      the lock state of one table for its directory
//                        object; takes and drops the table's read, write and
//                        trans locks.
//
// Lock layout (64-bit offsets in the lock file; t = table ID; slot = a
// number 1..65,534 drawn at random; the constants are the engine object's,
// read at each use):
//
//   lock                         bytes
//   list region, shared          1 at FileLockByte - FileLockRange + slot - 1
//   list region, exclusive       FileLockRange from FileLockByte - FileLockRange
//   table read lock              1 at ReadLockByte - t * ReadLockRange + slot - 1
//   table write lock             WriteLockRange from WriteLockByte - t * WriteLockRange
//   table trans lock             1 at TransLockByte - t
//   directory trans lock         TransLockRange from TransLockByte - TransLockRange
//   directory trans-write lock   TransWriteLockRange from WriteLockByte - TransWriteLockRange
//
// With the engine's values the regions lie one below the other: the list
// region at the top, the 4,096 trans bytes below it, then the write ranges of
// tables 1, 2, ... each covering every read slot of its table. So a table's
// write lock excludes all its readers, the directory trans lock every table's
// trans byte, and the directory trans-write lock every table's read and write
// locks. Table IDs 1..4,096 fit the trans range: a directory holds at most
// 4,096 slots.
//
// Waiting is by polling: every lock is a non-waiting byte-range lock of the
// lock file (TEngineFile::LockRegion), retried after a sleep. Readers share a
// table by each locking a byte of its own, drawn at random, so a collision
// with another reader only costs one retry with a new slot.
//
// Read-only directories. When the lock file cannot be created or opened for
// writing (read-only media, no rights, a file marked read-only), ReadOnly()
// is true: every lock call then succeeds at once without locking, the slot
// list is neither read nor written, and the directory must itself refuse to
// change anything (it works read-only without cross-process locking).
//
// Threads: a TDataDirectoryLocks and its entries belong to one session's
// thread and take no lock of their own. Reads and writes of the slot list go
// through the lock file's LockFile/UnlockFile section (its handle's file
// position is shared with other handles of the file in this process).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/database/DataDirectoryHooks.h"
#include "engine/files/FileHandle.h"

namespace tarvel {

class TDataDirectory;
class TDataDirectoryLocks;

// The lock file of the database folder Directory (a path text ending in a
// delimiter). The engine's LockFileName is either a bare name, the file of
// that name in each folder, or a path (it holds a '\\' or '/'), the one
// file every disk folder then shares: tables of one name in two folders
// then share their locks, which only ever locks more, never less. The
// in-memory database keeps the path's file name in its own folder.
std::string DirectoryLockFileName(const std::string& Directory, bool InMemory);
// The file name part of the engine's LockFileName.
std::string LockFileBaseName();

// A lock a TDataTableLocks holds. The order gives the bit of each state in a
// TLockStates byte (bit 0 read, bit 1 write, bit 2 trans).
enum TLockState : std::uint8_t { lsReadLocked = 0, lsWriteLocked = 1, lsTransLocked = 2 };

// A set of lock states, held in one byte.
struct TLockStates {
  std::uint8_t Bits = 0;

  constexpr TLockStates() = default;
  constexpr TLockStates(std::initializer_list<TLockState> States) {
    for (TLockState s : States) Include(s);
  }
  constexpr bool Contains(TLockState S) const { return (Bits >> S) & 1u; }
  constexpr void Include(TLockState S) { Bits = static_cast<std::uint8_t>(Bits | (1u << S)); }
  constexpr void Exclude(TLockState S) { Bits = static_cast<std::uint8_t>(Bits & ~(1u << S)); }
  constexpr bool Empty() const { return Bits == 0; }
  friend constexpr bool operator==(TLockStates A, TLockStates B) { return A.Bits == B.Bits; }
};

// The lock state of one table (one slot of the list) for one directory
// object. Made and owned by its TDataDirectoryLocks; the shared open table
// of the directory keeps a pointer to it, valid while the directory's lock
// object lives.
//
// Every lock call that fails raises the engine error named with it, with
// the directory's proper name as database name (and for 10225..10228 the
// table name), and leaves the states as they were, except as said.
class TDataTableLocks {
 public:
  explicit TDataTableLocks(TDataDirectoryLocks* Owner);
  TDataTableLocks(const TDataTableLocks&) = delete;
  TDataTableLocks& operator=(const TDataTableLocks&) = delete;

  TDataDirectoryLocks* DataDirectoryLocks() const { return FDataDirectoryLocks; }
  // The slot position, 1-based.
  std::int32_t TableID() const { return FTableID; }
  void SetTableID(std::int32_t Value) { FTableID = Value; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value) { FTableName = Value; }
  // The locks this object holds on the table.
  TLockStates LockStates() const { return FLockStates; }
  std::string ProperDataDirectoryName() const;

  // Slot form: a length byte n, then n bytes of the name.
  // Read: sets TableName from the slot at the start of Buffer and answers
  // the slot's size (n + 1); 0 (nothing changed) when Buffer is empty or
  // does not hold the whole slot.
  std::int32_t Read(std::span<const std::uint8_t> Buffer);
  // Write: stores the slot of TableName (the name cut to 255 bytes) at
  // Buffer and answers its size. REQUIRES: Buffer holds SlotSize() bytes.
  std::int32_t Write(std::uint8_t* Buffer) const;
  // The size of this entry's slot: 1 + the name length cut to 255.
  std::int32_t SlotSize() const;

  // Takes a read lock on a random slot of the table's read range, with the
  // engine's ReadLockRetries and ReadLockWaitTime. When any lock is already
  // held (a writer or a transaction needs no read lock) takes nothing and
  // answers false; else answers true. Raises 10225 when not obtained.
  bool ReadLock();
  // Drops the read lock when held; raises 10226 when the release fails.
  void ReadUnlock();
  // Takes the table's write range (WriteLockRetries, WriteLockWaitTime), and
  // first, when TransLock is true and not held, the table's trans byte.
  // Answers true only when the trans byte was newly taken (then nobody else
  // can have changed the table since; a table written inside a transaction
  // already holds it); false when the write lock is already held. Raises
  // 10227 when either is not obtained; a trans byte taken by this call is
  // then released again.
  bool WriteLock(bool TransLock);
  // Drops the write range when held, then, when TransUnlock is true and the
  // trans byte is held, the trans byte. Raises 10228 when a release fails.
  void WriteUnlock(bool TransUnlock);
  // Takes the table's trans byte (TransLockRetries, TransLockWaitTime);
  // false when already held. Raises 10229 (database name only).
  bool TransLock();
  // Drops the trans byte when held; raises 10230 when the release fails.
  void TransUnlock();
  // True when another holder has the table's trans byte: a writer outside
  // a transaction takes it before it waits for the write range, and a
  // transaction holds it from its start, so the readers' slots are about to
  // be waited for. One attempt, released again at once; false while this
  // object holds the table's write lock or trans byte itself.
  bool WriterAnnounced();

 private:
  friend class TDataDirectoryLocks;

  // First byte of this table's read slots and write range.
  std::int64_t ReadLockBase() const;
  std::int64_t WriteLockOffset() const;
  std::int64_t TransLockOffset() const;
  [[noreturn]] void RaiseTableError(TEngineErrorCode Code) const;
  [[noreturn]] void RaiseDatabaseError(TEngineErrorCode Code) const;

  TDataDirectoryLocks* FDataDirectoryLocks;
  std::int32_t FTableID = 0;
  std::string FTableName;
  TLockStates FLockStates;
  std::uint16_t FReadLockSlot = 0;
};

// What the lock file needs of its directory. The directory object fills it
// when it makes its TDataDirectoryLocks; the functions are called only
// during Open (ListTableNames) and when an error is raised.
struct TDataDirectoryLocksOwner {
  TDataDirectory* DataDirectory = nullptr;
  // The folder path text, ending in "\" (may be empty for the in-memory
  // database).
  std::string Directory;
  // The directory is the in-memory database: the lock file is an in-memory
  // file then.
  bool InMemory = false;
  // The directory's name for messages.
  std::function<std::string()> ProperDataDirectoryName;
  // Fills the list (cleared first) with the names of the folder's tables in
  // the directory's listing order.
  std::function<void(std::vector<std::string>&)> ListTableNames;
};

// The lock file of one directory object and its slot entries.
//
// Usage: construct, Open, then AddDataTable for each table opened shared
// and the directory-wide transaction locks. Entries live until the object
// goes; they are never removed one by one.
//
// Lock file format (all integers little-endian; persisted and shared by
// every process using the folder: do not change):
//
//   offset  width  field
//   0       4      update count: signed, raised by one at every rewrite of
//                  the slot list, wrapping from 2,147,483,647 to 1; 0 in a
//                  new file
//   4       4      list size S: 4 + the sum over the slots of (1 + name
//                  length); counts these 4 bytes, not the update count
//   8       S - 4  the slots in table-ID order: a length byte n and n bytes
//                  of the table name (no terminator)
//
// A list whose size is below 4, reaches past the end of the file, holds a
// slot that runs past the list or more than 4,096 slots is refused with
// 8961 (TARVEL_HEADERCORRUPT) naming the lock file: it is never read past
// its end, and its update count is not taken as current, so the next read
// refuses it again.
class TDataDirectoryLocks : public TDirectoryLockFile {
 public:
  // Most slots a list may hold (table IDs must fit the 4,096 trans bytes).
  static constexpr std::int32_t kMaxTableCount = 4096;

  // The lock file of a local directory: its folder, in-memory answer, name
  // for messages and table listing (ListTableNames of the folder only) come
  // from Owner, which must outlive this object.
  explicit TDataDirectoryLocks(TDataDirectory* Owner);
  // The same from facts given directly (tools and tests).
  explicit TDataDirectoryLocks(TDataDirectoryLocksOwner Owner);
  // Releases every lock still held through this object, frees the entries
  // and closes the lock file.
  ~TDataDirectoryLocks() override;
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  TDataDirectory* DataDirectory() const { return FOwner.DataDirectory; }
  TEngineFile& LockFile() { return *FLockFile; }
  const std::vector<std::unique_ptr<TDataTableLocks>>& DataTableLocksList() const {
    return FDataTableLocksList;
  }
  // True when locking does not work (see the file comment); valid after Open.
  bool ReadOnly() const override { return FReadOnly; }
  // 11023 when the lock file is no plain file (a FIFO, a device), else
  // 11013.
  TEngineErrorCode ReadOnlyError() const override { return FReadOnlyError; }
  std::string ProperDataDirectoryName() const;
  // The update count of the slot list last read or written.
  std::int32_t UpdateCount() const { return FUpdateCount; }

  // Creates the lock file when it does not exist (one slot per table of the
  // folder, in the directory's listing order), then opens it and loads the
  // slot list. Never raises: a lock file that cannot be created or opened, or
  // that opens only for reading, makes ReadOnly true. A list that cannot be
  // read (damaged) stays empty; AddDataTable then raises its error.
  void Open() override;

  // Raises 9480 (database name) when the list already holds 4,096 slots.
  void CheckTableLimit() const;
  // Index (table ID - 1) of the slot named TableName (case-insensitive),
  // or -1. Looks only at the list as last read.
  std::int32_t FindDataTable(const std::string& TableName) const;
  // The entry of TableName, appending a slot to the lock file when the
  // table has none (under the exclusive list lock, after re-reading the
  // list, so that every process gets the same table ID). Raises 10223/10224
  // for the list lock, 9480 when the list is full, 8961 for a damaged list,
  // and file errors. On a read-only lock file the slot is only added in
  // memory. The answer stays owned by this object.
  TDataTableLocks* AddDataTable(const std::string& TableName);

  // The directory trans lock (TransLockRetries, TransLockWaitTime): raises
  // 10229 when not obtained; marks every entry trans-locked (also entries
  // added while it is held), so that their table-level calls take nothing.
  void TransLockDataDirectory() override;
  // Raises 10230 when the release fails; clears every entry's trans state.
  void TransUnlockDataDirectory() override;
  // The directory trans-write lock (WriteLockRetries, WriteLockWaitTime):
  // raises 10229 when not obtained; marks every entry write-locked.
  void TransWriteLockDataDirectory() override;
  // Raises 10230 when the release fails; clears every entry's write state.
  void TransWriteUnlockDataDirectory() override;

 private:
  friend class TDataTableLocks;

  void ClearDataTableLocks();
  // Releases every lock the entries and the directory hold (best effort).
  void ReleaseAllLocks();
  void SetLockFileBufferSize(std::int32_t Size);
  void BuildDataTableLocks();
  // Reads the slot list. A file shorter than the list's 8-byte head (left by
  // a full disk or a process killed between create and first write) holds
  // an empty list: it answers false so that the caller rewrites it.
  bool ReadDataTableLocks();
  void WriteDataTableLocks();
  // Rewrites a lock file found shorter than its head, under the exclusive
  // list-region lock, unless another process has done so meanwhile.
  void RewriteShortLockFile();
  // Removes the lock file this object has just created and could not
  // write; the file is still open (exclusively) so nobody else has it.
  void RemoveUnwrittenLockFile();
  void ReadLockLockFile();
  void ReadUnlockLockFile();
  void WriteLockLockFile();
  void WriteUnlockLockFile();
  // Appends an entry with the next table ID.
  TDataTableLocks* AppendEntry(const std::string& TableName);
  [[noreturn]] void RaiseDatabaseError(TEngineErrorCode Code) const;
  [[noreturn]] void RaiseCorrupt() const;

  // The lock primitives. All succeed at once when ReadOnly; otherwise each
  // tries a non-waiting lock, and after a refusal sleeps Wait ms and tries
  // again, Retries times at most (Retries + 1 attempts). LockSlot draws a
  // new random Slot (1..65,534) for every attempt and locks the byte
  // Base + Slot - 1; the caller keeps Slot to unlock with.
  bool LockSlot(std::uint16_t& Slot, std::int32_t Retries, std::int32_t Wait, std::int64_t Base);
  bool UnlockSlot(std::uint16_t Slot, std::int64_t Base);
  bool LockRange(std::int32_t Retries, std::int32_t Wait, std::int64_t Length,
                 std::int64_t Offset);
  bool UnlockRange(std::int64_t Length, std::int64_t Offset);

  TDataDirectoryLocksOwner FOwner;
  std::unique_ptr<TEngineFile> FLockFile;
  std::vector<std::uint8_t> FLockFileBuffer;
  std::int32_t FUpdateCount = 0;
  std::uint16_t FLockSlot = 0;
  // Invariant: FDataTableLocksList[i]->TableID() == i + 1; at most
  // kMaxTableCount entries come from the file.
  std::vector<std::unique_ptr<TDataTableLocks>> FDataTableLocksList;
  bool FReadOnly = false;
  TEngineErrorCode FReadOnlyError = TARVEL_OSEACCES;
  // The list was read or written at FUpdateCount: only then does an equal
  // update count in the file mean the list is current.
  bool FListLoaded = false;
  // The directory-wide locks held (lsTransLocked, lsWriteLocked): entries
  // added while they are held start with these states.
  TLockStates FDirectoryLockStates;
};

}  // namespace tarvel
