#pragma once
// TOSFile: one open operating-system file (one descriptor), with positioned
// I/O at 64-bit offsets, emulated share modes and non-waiting byte-range
// locks.
//
// Locks are open-file-description locks (F_OFD_SETLK). Classic POSIX fcntl
// locks belong to the process: closing ANY descriptor of a file drops every
// lock the process holds on it, and two descriptors of one process never
// conflict. OFD locks belong to the open file description, as Windows locks
// belong to the handle: two TOSFile objects on the same file conflict even in
// one process, and closing one does not drop the other's locks. Locks taken
// through the same TOSFile never conflict with each other (callers that need
// that keep their own table, as the engine's base files do).
//
// Share modes. Windows opens a file shared or exclusive; here every open
// takes an OFD lock on the single byte kShareLockByte: a read lock for a
// shared open, a write lock for an exclusive one, never waiting. So an
// exclusive open fails while any other open exists, and a shared open fails
// while an exclusive one exists, across processes and within one. A refused
// share lock is "access denied" (errno EAGAIN -> engine code 11013).
//
// kShareLockByte = 0x7FFFFFFFFFFFFFFF, the largest offset there is. The
// engine counts its lock ranges DOWN from its lock bytes 0x7FFFFFFFFFFFFFFF
// and 0xFFFFFFFF, and every such range ends at (lock byte - 1): the list,
// trans, read and write ranges of the lock file end at FileLockByte - 1, the
// table and record ranges of data files at RecordLockByte - 1. The byte
// 0x7FFFFFFFFFFFFFFF itself is therefore never locked by the engine, with or
// without large-file support, and no file grows that large.
//
// A descriptor opened read-only cannot hold a write lock (POSIX); on such a
// descriptor exclusive opens and LockRange take a read lock instead. It still
// excludes every writer and every exclusive open, but not other read-only
// holders of the same bytes.
//
// Thread-safety: the object itself is not synchronised; callers serialise
// access to one TOSFile (the engine's base files hold their file section).
// Distinct TOSFile objects may be used concurrently.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::os {

// The share-mode byte (see above). Persisted across processes through the
// lock it carries: do not change.
constexpr std::int64_t kShareLockByte = INT64_C(0x7FFFFFFFFFFFFFFF);

class TOSFile {
 public:
  TOSFile() = default;
  ~TOSFile();  // closes
  TOSFile(TOSFile&& other) noexcept;
  TOSFile& operator=(TOSFile&& other) noexcept;
  TOSFile(const TOSFile&) = delete;
  TOSFile& operator=(const TOSFile&) = delete;

  // Opens an existing file. readOnly: read access only, else read and write.
  // exclusive: no other open may exist or follow (see share modes).
  // sequential: hint that the file is read sequentially.
  // Never waits: the file is opened without blocking and refused unless it
  // is a plain file (a folder: EACCES; a FIFO, device or socket: ENODEV).
  // REQUIRES: not open. False with errno set on failure (the file is then
  // not open).
  bool Open(const std::string& nativePath, bool readOnly, bool exclusive, bool sequential);

  // Creates the file, or truncates an existing one, for read and write,
  // exclusive. An existing file is truncated only after the exclusive share
  // lock is held, so a file that another handle has open is never
  // truncated: that case fails with EAGAIN. mustBeNew: fail with EEXIST when
  // the name exists (for unique temporary names).
  // No other process ever finds the file under the name without its share
  // lock: a new file is made without a name, locked, then named
  // (CreateUnnamed, LinkTo); an existing one is used only when the name
  // still names it once it is locked. A process that finds such a file
  // unlocked may take it as left by a process that is gone.
  bool Create(const std::string& nativePath, bool mustBeNew, bool sequential);

  // Makes a new, empty file in the folder, without a name, for read and
  // write, held exclusively (O_TMPFILE). Where the file system cannot make
  // one, the file gets a private name in the folder ("<folder>/.tarvel-
  // <pid>-<n>.new", O_EXCL) before its share lock is taken, and that name
  // goes with Close (or stays behind when the process is killed).
  // REQUIRES: not open. False with errno set on failure.
  bool CreateUnnamed(const std::string& folderNativePath);
  // Gives the open file the name nativePath (one more name for a file that
  // has one); fails with EEXIST when the name exists, never replacing it.
  bool LinkTo(const std::string& nativePath);
  // Whether nativePath names this open file (same device and inode); false
  // with errno ENOENT when the name is gone, ESTALE when it names another.
  bool Names(const std::string& nativePath);

  // Closes the descriptor (dropping its locks). No effect when not open.
  void Close();

  bool IsOpen() const { return FDescriptor >= 0; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  int Descriptor() const { return FDescriptor; }

  // Reads up to count bytes at offset, retrying short reads until count
  // bytes or the end of file. Returns the bytes read (less than count only at
  // the end of file), or -1 with errno set when nothing could be read.
  // A failure after some bytes returns those bytes.
  // REQUIRES: open, count >= 0, offset >= 0.
  std::int64_t Read(void* buffer, std::int64_t count, std::int64_t offset);

  // Writes count bytes at offset, retrying short writes. Returns count, the
  // bytes written before a failure (errno set), or -1 when none were.
  std::int64_t Write(const void* buffer, std::int64_t count, std::int64_t offset);

  // Copies the file's first count bytes, as Read(buffer, count, 0) would,
  // from a read-only view of the file's first kHeadViewBytes shared with the
  // page cache: after the first call, without a system call. Writes through
  // any descriptor, of this process or another, show in the view at once.
  // False, with nothing copied, when the file is open exclusively (no one
  // else can change it, so its head is read only when it is opened), count
  // is above kHeadViewBytes, the file was shorter than count when the view
  // was made, or the view cannot be made; the caller then reads. The view goes with Close and SetSize.
  // A file held open by another process is never shortened below its
  // headers (only exclusive holders shorten files), so the view stays
  // backed by the file.
  static constexpr std::int64_t kHeadViewBytes = 4096;
  bool ReadHead(void* buffer, std::int64_t count);

  // Copies count bytes at offset, as Read would, from a read-only view of
  // the whole file shared with the page cache: no system call while the
  // bytes lie within the size the file had when the view last looked. A
  // read reaching past that size asks the file's size again (and maps a
  // larger view when the file has outgrown the one it has). False, with
  // nothing copied, when the file is open exclusively, count is above
  // kMaxViewRead, the bytes reach past the file's end (the caller reads,
  // with the short read's rules) or the view cannot be made.
  // Only bytes below a size the file has had are ever touched: a file held
  // open by another process is shortened only past the end its header
  // counts (only exclusive holders shorten it further), and no caller
  // reads beyond that end, so the bytes read stay backed by the file. The
  // view goes with Close and SetSize.
  // The pages a pass over a large file touches in the view would stay
  // mapped into the process until the view goes, so that its memory would
  // grow with the file: the reads may reach into kViewHeldBytes of the
  // view (counted in kViewWindowBytes windows, each once however often it
  // is read again). A window is the most the system maps at one touch: a
  // fault maps the pages of the file's cached folios around the address,
  // up to a whole 2 MB range of one page-table page, never beyond it (with
  // large folios one touch maps a megabyte or more, so that counting
  // smaller windows would let reads in scattered order map the whole
  // file). Reads
  // within those windows are copied from the view; once they are all
  // taken, a read reaching into another window is read from the file
  // (Read), the view's pages staying as they are: mapping a window costs
  // tens of times a read, and reads in an index's order fall all over a
  // large file, each on a window that would be given back before it was
  // read again. After kViewMissesBeforeRenewal such reads, when fewer than
  // a quarter as many came from the windows held (the reading has moved on
  // from them), the view's pages are given back (ReleaseViewPages) and the
  // count starts again. Reads that go back and forth between a few windows
  // (an index and its records, looked up again and again) keep their
  // pages.
  static constexpr std::int64_t kMaxViewRead = 16384;
  static constexpr std::int64_t kViewWindowBytes = std::int64_t{2} << 20;
  static constexpr std::int64_t kViewHeldBytes = std::int64_t{32} << 20;
  static constexpr std::int64_t kViewMissesBeforeRenewal = 32768;
  bool ReadView(void* buffer, std::int64_t count, std::int64_t offset);

  // Sets the file's size (truncation or zero-filled extension).
  bool SetSize(std::int64_t size);
  // The file's size, or -1 with errno set.
  std::int64_t Size();
  // Flushes the file's data to the device.
  bool Sync();

  // Exclusive byte-range lock of length bytes at offset, never waiting.
  // False (errno EAGAIN) when another open file holds any byte of the range.
  // REQUIRES: open, offset >= 0, length > 0, offset + length - 1 does not
  // overflow (else false with EINVAL).
  bool LockRange(std::int64_t offset, std::int64_t length);
  // Releases the range; releasing bytes that are not locked succeeds.
  bool UnlockRange(std::int64_t offset, std::int64_t length);

  // True when another open file holds a lock conflicting with an exclusive
  // lock of the range (F_OFD_GETLK). For tests and diagnostics.
  bool RangeLockedByOther(std::int64_t offset, std::int64_t length);

 private:
  bool TakeShareLock(bool exclusive);
  bool CheckPlainFile();
  // Empties the open file unless it is empty already.
  bool Empty();
  void DropHeadView();
  void DropView();

  // Opens the existing file at nativePath for Create: held, named by the
  // path once held, emptied. 1 done; 0 no file has the name; 2 the name
  // names another file by the time this one is held (try again); -1
  // failed.
  int OpenForCreate(const std::string& nativePath);
  // The sequential-read hint; true.
  bool Advise();

  int FDescriptor = -1;
  // The private name of a file CreateUnnamed made where the file system
  // makes no nameless file (empty: none).
  std::string FPrivateName;
  // The view of ReadHead (null: none yet) and the file's size when it was
  // made, at most kHeadViewBytes.
  void* FHeadView = nullptr;
  std::int64_t FHeadViewFilled = 0;
  // The view of ReadView (null: none), the bytes it maps (at least the
  // file's size when it was made, rounded up to whole pages, with room to
  // grow) and the file's size when the view last looked (the bytes it may
  // serve).
  void* FView = nullptr;
  std::int64_t FViewLength = 0;
  std::int64_t FViewFilled = 0;
  // The bytes of the windows the reads reached into since the view's pages
  // were last given back, and which windows those are (each counts once).
  std::int64_t FViewReached = 0;
  std::vector<bool> FViewWindows;
  // Since the first read the windows held could not take: the reads read
  // from the file instead (misses) and those copied from the view (hits).
  std::int64_t FViewHits = 0;
  std::int64_t FViewMisses = 0;
  bool FReadOnly = false;
  bool FExclusive = false;
};

// Creates a new, nameless file for this process's own scratch data in the
// temporary folder ($TMPDIR, else /tmp): it is made under a unique name
// (O_EXCL) whose entry is removed at once, so the file goes with its last
// descriptor, also when the process is killed. False with errno set on
// failure.
bool CreateAnonymousFile(TOSFile& file);

// Deletes nativePath when it names the file held open (and locked) there,
// else leaves it: a process that opened a file, found it free and is about
// to remove it must not remove another file made under the name meanwhile.
// False with errno set when nothing was deleted (ESTALE: another file).
bool DeleteHeldFile(const std::string& nativePath, TOSFile& held);

}  // namespace tarvel::os
