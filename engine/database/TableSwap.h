#pragma once
// TTableSwap: puts a rebuilt table's files in place of a table's files by
// renaming, so that a process killed at any step leaves a set that the next
// open completes.
//
// Each file of the table (data, index, BLOB) has an entry: the table's file
// (Current), where the old file goes (Saved: a backup or upgrade name;
// empty: the old file is deleted) and the complete new file that takes its
// place (New; empty: the table has no such file any more). Before the first
// rename, an intent record (the swap journal, "<table>.swj" in the table's
// folder) names every entry and the identity (inode, size) of each new
// file; it is written under "<table>.swt", flushed to the disk, and renamed
// to its name while its writer holds an exclusive lock on it. The files are
// then moved in two passes: every old file away (its Saved name replaced),
// then every new file into place, the data file last. The journal goes when
// all are done.
//
// Recovery rolls the swap forward, the same passes repeated: an entry whose
// new file is still at its place moves the old file away (when there) and
// the new file in; an entry whose new file is gone has been done; an entry
// without a new file moves a remaining old file away. A journal locked by
// a live process is left alone; a journal that does not read back whole
// (killed while writing it) means no file moved: it is dropped.
//
// Tables of the in-memory database do not outlive the process: their swap
// runs the passes without a journal.
//
// Thread-safety: none of its own; the table's exclusive use by the caller
// and the journal's lock keep swaps of one table apart.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/OSFile.h"

namespace tarvel {

struct TSwapFile {
  std::string Current;
  std::string Saved;
  std::string New;
  // An existing file under Saved is deleted before the old file takes its
  // name (always so on disk).
  bool ReplaceSaved = true;
};

class TTableSwap {
 public:
  // Folder: the table's folder as a path text ending in "\".
  TTableSwap(const std::string& Folder, const std::string& TableName, bool InMemory);

  void Add(const TSwapFile& File);
  // Runs the swap. An entry whose New file does not exist counts as
  // without a new file. A failure before any file moved leaves the table
  // as it was (no journal); a failure after leaves the journal for the next
  // open to finish. Raises 11013 when another process is swapping the table.
  void Run();

  // Finishes (or drops) an interrupted swap of TableName in Folder. True
  // when a journal was found and handled. Never raises.
  static bool Recover(const std::string& Folder, const std::string& TableName);
  // Recover for every journal of the folder, then deletes the work tables
  // whose markers nobody holds and the creates a killed process left
  // (TWorkTableMark).
  static void RecoverFolder(const std::string& Folder);

  // The journal's name and extension, and that of the journal being written.
  static const char* const kJournalExtension;
  static const char* const kJournalTempExtension;
  static std::string JournalName(const std::string& Folder, const std::string& TableName);

 private:
  struct TEntry {
    TSwapFile File;
    std::int64_t NewSize = -1;
    std::uint64_t NewInode = 0;
  };
  // Gives each entry's Current the spelling of the table's files on disk.
  static void KeepSpellingOnDisk(std::vector<TEntry>& Entries);
  // The two passes; Moved counts the renames and deletions done.
  static void Complete(std::vector<TEntry>& Entries, bool InMemory, bool CheckIdentity,
                       std::int32_t& Moved);
  static std::vector<std::uint8_t> Encode(const std::vector<TEntry>& Entries);
  static bool Decode(const std::vector<std::uint8_t>& Bytes, std::vector<TEntry>& Entries);

  std::string FFolder;
  std::string FTableName;
  bool FInMemory;
  std::vector<TEntry> FEntries;
};

// Marks a work table (the new table of a rebuild, under a temporary name)
// for the life of the object: a file "<work table>.swk" beside it, held
// with an exclusive lock. A marker that no live process holds names a work
// table left by a killed process: RecoverFolder deletes that table's files
// (after finishing the folder's swaps, which may still need them).
class TWorkTableMark {
 public:
  TWorkTableMark() = default;
  ~TWorkTableMark();
  TWorkTableMark(const TWorkTableMark&) = delete;
  TWorkTableMark& operator=(const TWorkTableMark&) = delete;
  // Folder: a path text ending in "\". Nothing for the in-memory database.
  // Raises 9218 when the marker cannot be made.
  // Extension: kMarkExtension for a work table; kCreateMarkExtension for
  // a table being created (a create marker that cannot be made is left
  // out, without error).
  void Set(const std::string& Folder, const std::string& WorkTableName, bool InMemory,
           const char* Extension = kMarkExtension);
  // Adds a line to the marker: for a create, the name (without folder) of
  // a file it stages before the file is made. Raises 9218 when it fails.
  void Note(const std::string& Line);
  void Clear();
  static const char* const kMarkExtension;
  // A create stages its files under temporary names (".crt") and renames
  // them into place, the data file last. Its marker names the staged files;
  // the next open of the folder after a killed create deletes them, and the
  // index and BLOB files of a table whose data file never came.
  static const char* const kCreateMarkExtension;

 private:
  std::string FNative;
  std::string FName;
  std::int64_t FSize = 0;
  os::TOSFile FFile;
};

}  // namespace tarvel
