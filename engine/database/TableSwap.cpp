#include "engine/database/TableSwap.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/files/FileHandle.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel {

const char* const TTableSwap::kJournalExtension = ".swj";
const char* const TTableSwap::kJournalTempExtension = ".swt";

namespace {

// The names of a folder's listing that the mask "*<Extension>" matches and
// that still name an entry (a status of each: an entry gone since the
// listing, or a dangling link, is left out).
std::vector<std::string> Leftovers(const std::string& Folder, const std::vector<std::string>& Names,
                                   const char* Extension) {
  const std::string mask = std::string("*") + Extension;
  std::vector<std::string> kept;
  for (const std::string& name : Names) {
    if (!os::MatchesFileMask(name, mask)) continue;
    os::TFileAttributes attributes;
    if (os::GetFileAttributes(os::NativePath(Folder + name), attributes)) kept.push_back(name);
  }
  return kept;
}

// Finishes or drops the creates a killed process left, from the create
// markers of a listing of the folder (see TWorkTableMark::kCreateMarkExtension).
void RecoverCreateMarks(const std::string& Folder, const std::vector<std::string>& Marks);

// Journal layout (little-endian): "TSWJ", entry count (4), per entry the
// texts Current, Saved and New (2-byte length and bytes each), ReplaceSaved
// (1), the new file's size (8) and inode (8); then the MD5 digest of all
// bytes before it.
constexpr char kMagic[4] = {'T', 'S', 'W', 'J'};
constexpr std::uint32_t kMaxEntries = 16;

// Appends Size bytes: the buffer grows by them and they are copied in.
void PutBytes(std::vector<std::uint8_t>& Out, const void* Data, std::size_t Size) {
  if (Size == 0) return;
  const std::size_t at = Out.size();
  Out.resize(at + Size);
  std::memcpy(Out.data() + at, Data, Size);
}

template <typename T>
void PutValue(std::vector<std::uint8_t>& Out, T Value) {
  PutBytes(Out, &Value, sizeof(Value));
}

void PutText(std::vector<std::uint8_t>& Out, const std::string& Text) {
  PutValue(Out, static_cast<std::uint16_t>(Text.size()));
  PutBytes(Out, Text.data(), Text.size());
}

class TReader {
 public:
  TReader(const std::vector<std::uint8_t>& Bytes, std::size_t End) : FBytes(Bytes), FEnd(End) {}
  template <typename T>
  bool Value(T& Into) {
    if (FAt + sizeof(T) > FEnd) return false;
    std::memcpy(&Into, FBytes.data() + FAt, sizeof(T));
    FAt += sizeof(T);
    return true;
  }
  bool Text(std::string& Into) {
    std::uint16_t size = 0;
    if (!Value(size) || FAt + size > FEnd) return false;
    Into.assign(reinterpret_cast<const char*>(FBytes.data() + FAt), size);
    FAt += size;
    return true;
  }
  bool AtEnd() const { return FAt == FEnd; }

 private:
  const std::vector<std::uint8_t>& FBytes;
  std::size_t FEnd;
  std::size_t FAt = 0;
};

bool Identity(const std::string& PathText, std::int64_t& Size, std::uint64_t& Inode) {
  struct stat st {};
  if (os::FileSystem().Stat(os::NativePath(PathText).c_str(), &st) != 0) return false;
  Size = st.st_size;
  Inode = st.st_ino;
  return true;
}

// Flushes a file or folder (by native path) to the disk; false when it
// cannot be opened or flushed.
bool SyncNative(const std::string& NativePath, bool Folder) {
  const int fd = os::FileSystem().Open(NativePath.c_str(),
                                       O_RDONLY | O_CLOEXEC | (Folder ? O_DIRECTORY : 0), 0);
  if (fd < 0) return false;
  const bool synced = os::FileSystem().FSync(fd) == 0;
  os::FileSystem().Close(fd);
  return synced;
}

std::string NativeFolderOf(const std::string& PathText) {
  std::string native = os::NativePath(PathText);
  const auto slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

void SyncFoldersOf(const std::vector<std::string>& PathTexts) {
  std::set<std::string> folders;
  for (const std::string& path : PathTexts)
    if (!path.empty()) folders.insert(NativeFolderOf(path));
  for (const std::string& folder : folders) SyncNative(folder, true);
}

bool EngineFileExists(const std::string& PathText, bool InMemory) {
  TEngineFile file;
  file.SetFileName(PathText);
  file.SetInMemory(InMemory);
  return file.Exists();
}

void EngineDelete(const std::string& PathText, bool InMemory) {
  TEngineFile file;
  file.SetFileName(PathText);
  file.SetInMemory(InMemory);
  file.DeleteFile();
}

void EngineRename(const std::string& From, const std::string& To, bool InMemory) {
  TEngineFile file;
  file.SetFileName(From);
  file.SetInMemory(InMemory);
  file.RenameFile(To);
}

[[noreturn]] void RaiseJournalError(const std::string& TableName) {
  GetDataEngine().RaiseError(TARVEL_WRITEERR, TableName);
}

std::string TempJournalName(const std::string& Folder, const std::string& TableName) {
  return Folder + ForceFileExt(TableName, GetDataEngine().DataExtension,
                               TTableSwap::kJournalTempExtension);
}

// Removes a journal being written by a process that is gone.
void DropStaleTempJournal(const std::string& Folder, const std::string& TableName) {
  const std::string native = os::NativePath(TempJournalName(Folder, TableName));
  if (!os::FileExists(native)) return;
  os::TOSFile stale;
  if (!stale.Open(native, false, true, false)) return;  // being written
  os::DeleteHeldFile(native, stale);
}

// The name (without folder) under which the path text's file exists on
// disk, in its spelling there; empty when there is none.
std::string NameOnDisk(const std::string& PathText) {
  const std::string native = os::NativePath(PathText);
  if (native.empty() || !os::FileExists(native)) return {};
  std::string name;
  if (!os::Utf8ToCp1252(native.substr(native.rfind('/') + 1), name)) return {};
  return name;
}

// A path text split at its last folder delimiter and its extension's dot.
struct TNameParts {
  std::string Folder, Base, Extension;
};

TNameParts SplitName(const std::string& PathText) {
  TNameParts parts;
  const std::size_t slash = PathText.find_last_of("\\:");
  parts.Folder = slash == std::string::npos ? std::string() : PathText.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? PathText : PathText.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  parts.Base = dot == std::string::npos ? file : file.substr(0, dot);
  parts.Extension = dot == std::string::npos ? std::string() : file.substr(dot);
  return parts;
}

}  // namespace

TTableSwap::TTableSwap(const std::string& Folder, const std::string& TableName, bool InMemory)
    : FFolder(Folder), FTableName(TableName), FInMemory(InMemory) {}

void TTableSwap::Add(const TSwapFile& File) { FEntries.push_back(TEntry{File}); }

void TTableSwap::KeepSpellingOnDisk(std::vector<TEntry>& Entries) {
  // The table's files on disk may be spelt otherwise than the name the
  // table was opened by ("SUsuarios.dat" opened as "Susuarios"): the new
  // files take the spelling the table's files have, not the caller's.
  std::string base;
  for (const TEntry& entry : Entries) {
    const std::string found = NameOnDisk(entry.File.Current);
    if (found.empty()) continue;
    const TNameParts onDisk = SplitName(found);
    if (CompareTextInsensitive(onDisk.Base, SplitName(entry.File.Current).Base) == 0) {
      base = onDisk.Base;
      break;
    }
  }
  if (base.empty()) return;
  for (TEntry& entry : Entries) {
    const TNameParts given = SplitName(entry.File.Current);
    if (CompareTextInsensitive(given.Base, base) != 0) continue;
    std::string extension = given.Extension;
    const std::string found = NameOnDisk(entry.File.Current);
    if (!found.empty()) extension = SplitName(found).Extension;
    entry.File.Current = given.Folder + base + extension;
  }
}

std::string TTableSwap::JournalName(const std::string& Folder, const std::string& TableName) {
  return Folder + ForceFileExt(TableName, GetDataEngine().DataExtension, kJournalExtension);
}

std::vector<std::uint8_t> TTableSwap::Encode(const std::vector<TEntry>& Entries) {
  std::vector<std::uint8_t> out;
  PutBytes(out, kMagic, sizeof(kMagic));
  PutValue(out, static_cast<std::uint32_t>(Entries.size()));
  for (const TEntry& entry : Entries) {
    PutText(out, entry.File.Current);
    PutText(out, entry.File.Saved);
    PutText(out, entry.File.New);
    PutValue(out, static_cast<std::uint8_t>(entry.File.ReplaceSaved ? 1 : 0));
    PutValue(out, entry.NewSize);
    PutValue(out, entry.NewInode);
  }
  TMD5Digest digest;
  MD5Buffer(out.data(), out.size(), digest);
  PutBytes(out, &digest, sizeof(digest));
  return out;
}

bool TTableSwap::Decode(const std::vector<std::uint8_t>& Bytes, std::vector<TEntry>& Entries) {
  Entries.clear();
  if (Bytes.size() < sizeof(kMagic) + sizeof(TMD5Digest)) return false;
  const std::size_t end = Bytes.size() - sizeof(TMD5Digest);
  TMD5Digest digest;
  MD5Buffer(Bytes.data(), end, digest);
  if (std::memcmp(&digest, Bytes.data() + end, sizeof(digest)) != 0) return false;
  if (std::memcmp(Bytes.data(), kMagic, sizeof(kMagic)) != 0) return false;
  TReader reader(Bytes, end);
  char magic[4];
  std::uint32_t count = 0;
  if (!reader.Value(magic) || !reader.Value(count) || count > kMaxEntries) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    TEntry entry;
    std::uint8_t replace = 0;
    if (!reader.Text(entry.File.Current) || !reader.Text(entry.File.Saved) ||
        !reader.Text(entry.File.New) || !reader.Value(replace) || !reader.Value(entry.NewSize) ||
        !reader.Value(entry.NewInode) || entry.File.Current.empty())
      return false;
    entry.File.ReplaceSaved = replace != 0;
    Entries.push_back(std::move(entry));
  }
  return reader.AtEnd();
}

void TTableSwap::Complete(std::vector<TEntry>& Entries, bool InMemory, bool CheckIdentity,
                          std::int32_t& Moved) {
  // Which new files still wait at their places: a file under a New name
  // that is not the one the journal saw (another table's since) counts as
  // gone.
  std::vector<bool> waiting(Entries.size(), false);
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    const TEntry& entry = Entries[i];
    if (entry.File.New.empty() || !EngineFileExists(entry.File.New, InMemory)) continue;
    if (CheckIdentity) {
      std::int64_t size = 0;
      std::uint64_t inode = 0;
      if (!Identity(entry.File.New, size, inode) || size != entry.NewSize ||
          inode != entry.NewInode)
        continue;
    }
    waiting[i] = true;
  }
  // The old files away.
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    const TSwapFile& file = Entries[i].File;
    if (!(file.New.empty() || waiting[i])) continue;
    if (!EngineFileExists(file.Current, InMemory)) continue;
    if (file.Saved.empty()) {
      EngineDelete(file.Current, InMemory);
    } else {
      if (file.ReplaceSaved && EngineFileExists(file.Saved, InMemory))
        EngineDelete(file.Saved, InMemory);
      EngineRename(file.Current, file.Saved, InMemory);
    }
    ++Moved;
  }
  // The new files in, the first entry (the data file) last.
  for (std::size_t i = Entries.size(); i-- > 0;) {
    if (!waiting[i]) continue;
    EngineRename(Entries[i].File.New, Entries[i].File.Current, InMemory);
    ++Moved;
  }
}

void TTableSwap::Run() {
  std::vector<TEntry> entries = FEntries;
  for (TEntry& entry : entries)
    if (!entry.File.New.empty() && !EngineFileExists(entry.File.New, FInMemory))
      entry.File.New.clear();
  std::int32_t moved = 0;
  if (FInMemory) {
    Complete(entries, true, false, moved);
    return;
  }

  // A swap of this table that a killed process left is finished first; one
  // that a live process runs refuses this one.
  Recover(FFolder, FTableName);
  KeepSpellingOnDisk(entries);
  const std::string journal = JournalName(FFolder, FTableName);
  const std::string nativeJournal = os::NativePath(journal);
  if (os::FileExists(nativeJournal)) GetDataEngine().RaiseError(TARVEL_OSEACCES, FTableName);

  // The new files are complete on the disk before the journal names them.
  std::vector<std::string> paths;
  for (TEntry& entry : entries) {
    paths.push_back(entry.File.Current);
    paths.push_back(entry.File.Saved);
    if (entry.File.New.empty()) continue;
    paths.push_back(entry.File.New);
    SyncNative(os::NativePath(entry.File.New), false);
    if (!Identity(entry.File.New, entry.NewSize, entry.NewInode)) RaiseJournalError(FTableName);
  }

  const std::string nativeTemp = os::NativePath(TempJournalName(FFolder, FTableName));
  DropStaleTempJournal(FFolder, FTableName);
  os::TOSFile file;
  if (!file.Create(nativeTemp, true, false)) RaiseJournalError(FTableName);
  const std::vector<std::uint8_t> bytes = Encode(entries);
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  if (file.Write(bytes.data(), size, 0) != size || !file.Sync() ||
      !os::RenameFile(nativeTemp, nativeJournal)) {
    os::DeleteHeldFile(nativeTemp, file);
    RaiseJournalError(FTableName);
  }
  SyncFoldersOf({journal});

  try {
    Complete(entries, false, true, moved);
  } catch (...) {
    // Nothing moved: the table is as it was and the journal has no use.
    // Else the next open finishes the swap.
    if (moved == 0) os::DeleteHeldFile(nativeJournal, file);
    throw;
  }
  SyncFoldersOf(paths);
  os::DeleteHeldFile(nativeJournal, file);
  SyncFoldersOf({journal});
}

bool TTableSwap::Recover(const std::string& Folder, const std::string& TableName) {
  try {
    DropStaleTempJournal(Folder, TableName);
    const std::string journal = JournalName(Folder, TableName);
    const std::string native = os::NativePath(journal);
    if (!os::FileExists(native)) return false;
    os::TOSFile file;
    if (!file.Open(native, false, true, false)) return false;  // a live swap
    // The swap that made it is over; the name may be gone by now, or name
    // the journal of a later swap.
    if (!file.Names(native)) return false;
    const std::int64_t size = file.Size();
    if (size < 0 || size > 1 << 20) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (file.Read(bytes.data(), size, 0) != size) return false;
    std::vector<TEntry> entries;
    if (Decode(bytes, entries)) {
      std::int32_t moved = 0;
      Complete(entries, false, true, moved);
      std::vector<std::string> paths;
      for (const TEntry& entry : entries)
        paths.insert(paths.end(), {entry.File.Current, entry.File.Saved, entry.File.New});
      SyncFoldersOf(paths);
    }
    // A journal that does not read back whole was cut while being written,
    // before any file moved.
    os::DeleteHeldFile(native, file);
    SyncFoldersOf({journal});
    return true;
  } catch (...) {
    // The journal stays for a later open; the open's own error is reported.
    return false;
  }
}

void TTableSwap::RecoverFolder(const std::string& Folder) {
  // One listing of the folder's names serves every kind of leftover, and a
  // status is taken only of the names a kind matches: a company's folder
  // holds hundreds of files and, most often, no leftover at all. The
  // journals' recovery moves table files only, never a marker.
  std::vector<std::string> names;
  if (!os::ListFileNames(Folder, names)) return;
  std::set<std::string> tables;
  for (const char* extension : {kJournalExtension, kJournalTempExtension})
    for (const std::string& name : Leftovers(Folder, names, extension))
      tables.insert(ExtractTableName(name, extension));
  for (const std::string& table : tables) Recover(Folder, table);

  const TDataEngine& engine = GetDataEngine();
  for (const std::string& name : Leftovers(Folder, names, TWorkTableMark::kMarkExtension)) {
    try {
      const std::string native = os::NativePath(Folder + name);
      os::TOSFile mark;
      if (!mark.Open(native, false, true, false)) continue;  // a live rebuild
      if (!mark.Names(native)) continue;  // gone, or another rebuild's by now
      const std::string work = ExtractTableName(name, TWorkTableMark::kMarkExtension);
      for (const std::string* extension :
           {&engine.DataExtension, &engine.IndexExtension, &engine.BlobExtension}) {
        const std::string file = Folder + ForceFileExt(work, engine.DataExtension, *extension);
        if (EngineFileExists(file, false)) EngineDelete(file, false);
      }
      os::DeleteHeldFile(native, mark);
    } catch (...) {
      // A work table that cannot go now is tried again at the next open.
    }
  }
  RecoverCreateMarks(Folder, Leftovers(Folder, names, TWorkTableMark::kCreateMarkExtension));
}

namespace {

void RecoverCreateMarks(const std::string& Folder, const std::vector<std::string>& Marks) {
  const TDataEngine& engine = GetDataEngine();
  for (const std::string& name : Marks) {
    try {
      const std::string native = os::NativePath(Folder + name);
      os::TOSFile mark;
      if (!mark.Open(native, false, true, false)) continue;  // a live create
      if (!mark.Names(native)) continue;  // gone, or another create's by now
      // The staged files it names (a name with a folder in it is not one).
      const std::int64_t size = mark.Size();
      std::string text(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, 1 << 16)), '\0');
      if (!text.empty() && mark.Read(text.data(), static_cast<std::int64_t>(text.size()), 0) < 0)
        continue;
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line cut short: its file was not made
        const std::string name = text.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name.find_first_of("\\/") != std::string::npos || name == "." ||
            name == "..")
          continue;
        const std::string staged = os::NativePath(Folder + name);
        os::TOSFile file;
        if (!file.Open(staged, false, true, false)) continue;  // gone, or held
        os::DeleteHeldFile(staged, file);
      }
      const std::string table = ExtractTableName(name, TWorkTableMark::kCreateMarkExtension);
      if (!EngineFileExists(Folder + ForceFileExt(table, engine.DataExtension, engine.DataExtension),
                            false)) {
        for (const std::string* extension : {&engine.IndexExtension, &engine.BlobExtension}) {
          const std::string file = Folder + ForceFileExt(table, engine.DataExtension, *extension);
          if (EngineFileExists(file, false)) EngineDelete(file, false);
        }
      }
      os::DeleteHeldFile(native, mark);
    } catch (...) {
      // Tried again at the next open.
    }
  }
}

}  // namespace

const char* const TWorkTableMark::kMarkExtension = ".swk";

TWorkTableMark::~TWorkTableMark() { Clear(); }

const char* const TWorkTableMark::kCreateMarkExtension = ".crk";

void TWorkTableMark::Set(const std::string& Folder, const std::string& WorkTableName,
                         bool InMemory, const char* Extension) {
  Clear();
  if (InMemory) return;
  FName = WorkTableName;
  FSize = 0;
  FNative = os::NativePath(
      Folder + ForceFileExt(WorkTableName, GetDataEngine().DataExtension, Extension));
  if (FFile.Create(FNative, false, false)) return;
  // A create whose marker cannot be made goes on without it: the create
  // meets the same cause with its own error.
  if (Extension == kCreateMarkExtension) return;
  RaiseJournalError(WorkTableName);
}

void TWorkTableMark::Note(const std::string& Line) {
  if (!FFile.IsOpen()) return;
  const std::string text = Line + "\n";
  const std::int64_t n = static_cast<std::int64_t>(text.size());
  if (FFile.Write(text.data(), n, FSize) != n) RaiseJournalError(FName);
  FSize += n;
}

void TWorkTableMark::Clear() {
  if (!FFile.IsOpen()) return;
  os::DeleteHeldFile(FNative, FFile);
  FFile.Close();
}

}  // namespace tarvel
