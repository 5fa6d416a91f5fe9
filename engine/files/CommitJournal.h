#pragma once
// TCommitJournal: the rollback journal that makes one commit over the files
// of one or more tables all-or-nothing for any process killed while it
// writes.
//
// A commit writes data, index and BLOB files in place (records, pages,
// blocks, headers, definitions) and extends them. Killed between two of
// those writes, it would leave the tables torn. So the writes of a commit
// are first captured (the buffered files hand them here instead of writing
// them), then:
//   0. bytes past a file's original end overwrite nothing: once the commit
//      holds more than kMaxHeldAppendBytes of them (SetMaxHeldAppendBytes),
//      the rest (and those held) are written at once as they are captured
//      (before any cut of that file), so that a commit that mostly appends holds no copy of
//      them; until a header counts them they are unused space past the end
//      (a kill before the journal is complete leaves them so), and a
//      rollback cuts them off;
//   1. the original size of every file written, and the bytes each write
//      (or cut) will overwrite inside that size (the before-images), go to
//      the journal file, "<table>.jnl" beside each table of the commit (one
//      file, with a hard link per table). The writer makes it without a
//      name, holds it with an exclusive open, and only then names it: no
//      process ever finds a journal under its name that its writer does not
//      hold yet;
//   2. the journal is marked complete (one small write of its state);
//   3. the captured writes are made, in their order, after the last
//      captured write of each data file's header (the change stamp moves
//      before anything else changes in place: readers that find the stamp
//      unmoved need not look for a journal). Writes in place less than
//      kJoinedGap apart share one before-image, which holds the bytes
//      between them too, and go to the file as one write of that range
//      (its before-image with the writes laid over it): a commit that
//      changes records scattered over a region makes a few writes, not one
//      per record;
//   4. the journal is marked "being written" again (every name sees it at
//      once), then its names are deleted (or, when the commit keeps its
//      transaction open, it is released under its names for the next
//      commit of the transaction: TKeptJournal).
// A journal already under one of the names (a name is never taken over) is
// recovered before the name is taken and before any before-image is read:
// a hot one rolled back, any other one of a process that is gone deleted.
// A journal that is complete and not held by a live process is hot: the
// commit stopped somewhere in step 3 or 4. Recover writes the before-images
// back and cuts every file to its original size, then empties and deletes
// the journal, so the tables are exactly as before the commit. A journal
// that is not complete (the commit stopped in step 1 or 4) or empty changed
// nothing that counts: a recovery leaves it, and the next commit of its
// tables (which holds their write locks) deletes it. A recovery deletes a
// journal only while it holds it, and only a name that still names the
// file it holds: a process that opened a journal before its writer was
// done with it never deletes the next commit's journal.
//
// What it protects against: a process killed (or failing) at any point of
// a commit. No file is flushed to the disk: after a power loss or an
// operating-system crash the order of the writes on the disk is not known,
// and the journal does not protect against that.
//
// Journal layout (little-endian; embedded in files other processes read:
// do not change):
//
//   offset  size  meaning
//   0       4     "TJNL"
//   4       4     layout version, 1
//   8       4     state: 0 being written, 1 complete (written alone, last)
//   12      8     total length of the journal in bytes
//   20      4     name count N, then N names: 2-byte length, bytes (the
//                 journal's names, without folder)
//   ..      4     file count F, then per file:
//                   2-byte length, bytes: the file's name, without folder
//                   1   flags: bit 0, the table's data file (its header,
//                       with the change stamp, is put back last)
//                   8   original size of the file
//                   4   range count R, then per range:
//                         8 position, 4 length L, L bytes (before-image)
//
// The journal's folder is the folder of the tables: every name is taken in
// it.
//
// Memory: the captured writes are held in memory up to kMaxHeldBytes; the
// rest wait in a private, nameless temporary file of the process until
// step 3. The before-images go from the files to the journal a piece at a
// time, and a put-back after a failed step 3 reads them from the journal:
// however many bytes a commit changes in place, it holds a bounded amount.
// A recovery reads the journal a piece at a time too, twice: once to check
// it whole, once to put the before-images back.
//
// Threads: one journal belongs to the thread of the session that commits.
// Ownership: the files joined must outlive the journal or leave it first
// (the destructor detaches every file that is still joined).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/TransferBytes.h"
#include "platform/os/OSFile.h"

namespace tarvel {

class TBufferedFile;

// The journal one commit of a transaction leaves for the next (see
// TCommitJournal::Commit): named beside the tables, marked "being written"
// (no recovery rolls it back, and a recovery by the owner of its tables
// deletes it), open but not held, so that readers who look for a killed
// commit's journal meanwhile take it as one that changed nothing. The next
// commit over the same tables holds it again and writes its own journal
// over it, instead of making, naming and deleting a file each commit.
class TKeptJournal {
 public:
  TKeptJournal() = default;
  ~TKeptJournal() { Drop(); }
  TKeptJournal(const TKeptJournal&) = delete;
  TKeptJournal& operator=(const TKeptJournal&) = delete;

  bool Empty() const { return !FFile.IsOpen(); }
  // Its names are deleted when it can be held again (one that cannot stays
  // for the next commit of its tables to delete), and it is closed.
  void Drop();

 private:
  friend class TCommitJournal;
  // Holds the journal again: true when no one else holds it and every name
  // still names it. Otherwise it is closed, its names left.
  bool Reclaim(const std::vector<std::string>& Names);

  os::TOSFile FFile;
  std::vector<std::string> FNames;  // native
  std::int64_t FSize = 0;
};

class TCommitJournal {
 public:
  // The journal's own extension.
  static const char* const kJournalExtension;
  // Bytes past the files' original ends a commit holds before it writes
  // them at once (see step 0).
  static constexpr std::int64_t kMaxHeldAppendBytes = std::int64_t{8} << 20;
  // Captured bytes a commit holds in memory; the rest wait in a private
  // temporary file until step 3.
  static constexpr std::int64_t kMaxHeldBytes = std::int64_t{16} << 20;
  // Writes in place closer than this share one before-image and one write
  // (step 3); a range longer than kLongestJoinedWrite is written in pieces
  // of that length.
  static constexpr std::int64_t kJoinedGap = 4096;
  static constexpr std::int32_t kLongestJoinedWrite = std::int32_t{1} << 20;

  TCommitJournal() = default;
  // Detaches every joined file; captured writes not yet committed are
  // dropped (nothing of them reached the files).
  ~TCommitJournal();
  TCommitJournal(const TCommitJournal&) = delete;
  TCommitJournal& operator=(const TCommitJournal&) = delete;

  // From now on the writes and cuts of File are captured here. FileNative
  // is File's native path; JournalNative the native path of the journal
  // beside File's table ("<folder>/<table>.jnl"): the journal takes the
  // names of the files that have writes, all in one folder. DataFile: the
  // table's data file, whose header (with the change stamp) a recovery
  // puts back last. A file joined twice is joined once.
  void Join(TBufferedFile* File, const std::string& FileNative, const std::string& JournalNative,
            bool DataFile);
  // True when nothing was captured.
  bool Empty() const;
  // The bound of step 0 (kMaxHeldAppendBytes unless set).
  void SetMaxHeldAppendBytes(std::int64_t Value) { FMaxHeldAppendBytes = Value; }
  // The bound of the captured bytes held in memory (kMaxHeldBytes unless
  // set); those past it wait in a private temporary file.
  void SetMaxHeldBytes(std::int64_t Value) { FMaxHeldBytes = Value; }
  // Whether any captured bytes wait in the temporary file.
  bool UsesStore() const { return FStoreSize > 0; }

  // Steps 1-4 above; the files are detached first. With nothing captured,
  // nothing is written. A failure in step 1 or 2 leaves the files as they
  // were; a failure in step 3 writes the before-images back before the error
  // passes on (when that fails too, the journal stays, hot, for the next
  // process that takes a lock on the tables). Raises 9218 for the journal's
  // own failures, naming ErrorName.
  // Kept: a journal an earlier commit of the same transaction left, written
  // over when it names the same tables and can be held again (else dropped
  // first). Keep: step 4 leaves the journal in Kept, marked "being written"
  // and released, instead of deleting its names (a commit that keeps its
  // transaction open: the next one comes soon). On any failure Kept ends
  // empty.
  void Commit(const std::string& ErrorName, TKeptJournal* Kept = nullptr, bool Keep = false);
  // Detaches the files and drops what was captured (appends already made
  // are cut off again).
  void Abandon();

  // ---- capture (called by the joined buffered files) -----------------------
  // Run: the buffer that holds the bytes, or null. When the write is all
  // of it and is held in memory, the journal keeps Run's bytes themselves
  // instead of a copy, and Run is left empty.
  void CaptureWrite(TBufferedFile* File, std::int64_t Position, const std::uint8_t* Buffer,
                    std::int32_t NumBytes, TTransferBytes* Run = nullptr);
  void CaptureTruncate(TBufferedFile* File, std::int64_t Position);
  void CaptureFlush(TBufferedFile* File);
  // Lays the captured writes of File over BytesRead bytes just read from the
  // file at Position, so that a read during the capture sees them; returns
  // the count of valid bytes (a captured write past the end counts).
  std::int32_t OverlayRead(TBufferedFile* File, std::int64_t Position, std::uint8_t* Buffer,
                           std::int32_t NumBytes, std::int32_t BytesRead) const;

  // ---- recovery ----------------------------------------------------------------
  enum class TRecovery { None, RolledBack, Dropped, Left, Busy, Failed };
  // Handles the journal named JournalName (a path text) when there is one:
  // None when there is none; Busy when a live process holds it (or the
  // name named another file once it was held: a new journal); RolledBack
  // when it was hot and the files were put back; Left when it was not
  // complete, or empty or damaged (it changed nothing that counts), and
  // stays; Failed when it could not be read or the files could not be put
  // back (it stays). Owner: the caller holds the write locks of the
  // journal's tables, so no commit of them can be under way: a journal
  // that is not complete is deleted instead of left (Dropped). Never
  // raises.
  static TRecovery Recover(const std::string& JournalName, bool Owner = false);
  // The same by native path.
  static TRecovery RecoverNative(const std::string& JournalNative, bool Owner = false);
  // Recovery reads a journal in pieces of this many bytes (4 MiB unless
  // set), never whole; for tests.
  static void SetRecoveryPiece(std::size_t Bytes);
  // Writes in place closer than this share a before-image (kJoinedGap
  // unless set; 0 joins only ranges that touch); for tests.
  static void SetJoinedGap(std::int64_t Bytes);
  // The longest range step 3 writes at once (kLongestJoinedWrite unless
  // set); for tests.
  static void SetLongestJoinedWrite(std::int32_t Bytes);

  // ---- a hook for tests -------------------------------------------------------
  // The steps of making a journal in Commit: made and held without a name;
  // named (once a name); written whole; marked complete. A hook set here is
  // called after each, so that a test can stop the writer in every gap and
  // run another process there.
  enum class TMakeStep { Held, Named, Written, Complete };
  using TStepHook = void (*)(TMakeStep Step);
  static void SetStepHook(TStepHook Hook);

 private:
  struct TOperation {
    std::int64_t Position = 0;
    std::int32_t Length = 0;        // bytes written (0 for a cut)
    TTransferBytes Bytes;             // held in memory, or empty:
    std::int64_t StoreOffset = -1;    // held in the store from here
    bool Truncate = false;  // a cut of the file at Position
  };
  // A before-image: Length bytes of the file at Position, copied into the
  // journal at JournalOffset.
  struct TRange {
    std::int64_t Position = 0;
    std::int32_t Length = 0;
    std::int64_t JournalOffset = 0;
  };
  struct TFileEntry {
    TBufferedFile* File = nullptr;
    std::string FileNative;
    std::string JournalName;  // native
    bool StampFirst = false;
    std::vector<TOperation> Operations;
    bool FlushAsked = false;
    // OriginalSize is taken at the first write captured; writes past it are
    // made at once (until a cut is captured, after which all wait).
    bool SizeKnown = false;
    bool Cut = false;
    bool DirectAppends = false;  // writes past OriginalSize are made at once
    std::int64_t OriginalSize = 0;
    std::vector<TRange> BeforeImages;
  };
  TFileEntry* EntryOf(TBufferedFile* File);
  const TFileEntry* EntryOf(TBufferedFile* File) const;
  void Detach();
  // Lists the ranges of every entry's file that the captured writes and
  // cuts overwrite inside its original size, sorted and merged; ranges
  // less than kJoinedGap apart are joined with the bytes between them.
  void ListBeforeImages();
  // Writes the journal (state "being written") to Journal, the before-images
  // read from the files a piece at a time; false when a write fails.
  // Raises when a file cannot be read.
  bool WriteJournal(os::TOSFile& Journal, std::int64_t& Length);
  // Writes Entry's captured operations to its file (step 3 of a commit):
  // each before-image range in one write (a long one in pieces), its copy
  // in Journal with the operations laid over it in their order; what lies
  // past the original size an operation at a time, as are all of an entry
  // with a cut. Written: an operation already written as it stands (the
  // data header, which goes first), or null: a piece that ends as that
  // operation alone is not written again. Raises when a file cannot be
  // read or written.
  void WriteOperations(TFileEntry& Entry, os::TOSFile& Journal,
                       std::vector<std::uint8_t>& Scratch, const TOperation* Written);
  // Writes the before-images back from Journal through the files (after a
  // failed step 3).
  bool PutBack(os::TOSFile& Journal);
  // Keeps the bytes of Op: in memory up to the bound of held bytes (Run's
  // own bytes when they are all of them, see CaptureWrite), past it in the
  // store.
  void Hold(TBufferedFile* File, TOperation& Op, const std::uint8_t* Buffer,
            std::int32_t NumBytes, TTransferBytes* Run = nullptr);
  // The bytes of Op (read from the store into Scratch when kept there).
  const std::uint8_t* BytesOf(const TOperation& Op, std::vector<std::uint8_t>& Scratch) const;
  // Writes to File past the journal, at once.
  void WriteDirect(TBufferedFile* File, std::int64_t Position, const std::uint8_t* Buffer,
                   std::int32_t NumBytes);
  // Writes Entry's held operations past its original size at once and
  // makes every later one so.
  void WriteHeldAppends(TFileEntry& Entry);
  // Cuts every file back to its original size (a failure before step 3:
  // only the appends made at once changed it). Best effort.
  void CutAppends();
  // Gives the held Journal the name Native, first recovering (as owner) a
  // journal a commit left under it; false when the name cannot be had.
  static bool TakeName(os::TOSFile& Journal, const std::string& Native);

  std::vector<std::string> FNames;
  std::vector<TFileEntry> FFiles;
  // Captured bytes held in memory, their bound, and the store (a private,
  // nameless temporary file of the process, made when first needed) that
  // keeps those past the bound.
  std::int64_t FHeldBytes = 0;
  std::int64_t FMaxHeldBytes = kMaxHeldBytes;
  std::unique_ptr<os::TOSFile> FStore;
  std::int64_t FStoreSize = 0;
  std::int64_t FHeldAppendBytes = 0;
  std::int64_t FMaxHeldAppendBytes = kMaxHeldAppendBytes;
};

}  // namespace tarvel
