// TDataEngine's file registry: the sorted lists of open disk files and of
// in-memory files, shared by name between the engine file handles.
//
// Invariants (each under its list's lock):
//   R1  each list is sorted by CompareFileNames and holds a name once;
//   R2  a disk file is listed only while it has an open handle;
//   R3  an in-memory file that is not temporary stays listed (with its
//       contents) after its last handle closes, until it is deleted or the
//       engine is reset.

#include <algorithm>
#include <cerrno>
#include <memory>

#include "engine/files/BaseFile.h"
#include "engine/base/Comparers.h"
#include "engine/base/DataEngine.h"
#include "engine/base/OSFileRoutines.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/Wildcard.h"

namespace tarvel {

namespace {

// Refusals are negated engine error codes, so a caller can tell them by sign from the positive
// result of a successful create or open and from the 0 of a close.
constexpr std::int32_t kFileNotFound = -static_cast<std::int32_t>(TARVEL_OSENOENT);
constexpr std::int32_t kFileInUse = -static_cast<std::int32_t>(TARVEL_OSEACCES);

void DeleteBaseFile(TBaseFile* File) { delete File; }

TEngineOwned<TBaseFile> MakeBaseFile(TDataEngine* Engine, bool IsMemory) {
  if (IsMemory) return {new TMemoryFile(Engine), DeleteBaseFile};
  return {new TPhysicalFile(Engine), DeleteBaseFile};
}

// The part of a path text after its last delimiter.
std::string NameWithoutFolder(const std::string& Path) {
  // Both the backslash and the drive colon end a folder part: "C:\t\a.dat" and "C:a.dat" both give
  // "a.dat". A name without either comes back whole, and one ending in a delimiter gives an empty
  // text.
  const std::size_t delimiter = Path.find_last_of("\\:");
  return delimiter == std::string::npos ? Path : Path.substr(delimiter + 1);
}

}  // namespace

// Binary search by CompareFileNames. On a miss IndexPos is the place where Value must be inserted
// to keep the list sorted, so callers use it for both outcomes. With names a, c, e and Value d,
// the search looks at c, then e, and returns false with IndexPos 2. The caller must hold the
// list's lock and use the index before releasing it.
bool TDataEngine::FindFile(const std::string& Value, bool IsMemory, std::int32_t& IndexPos) {
  const auto& list = IsMemory ? FMemoryFileList : FPhysicalFileList;
  std::size_t low = 0, high = list.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const int order = CompareFileNames(list[middle]->FileName(), Value);
    if (order == 0) {
      IndexPos = static_cast<std::int32_t>(middle);
      return true;
    }
    if (order < 0)
      low = middle + 1;
    else
      high = middle;
  }
  IndexPos = static_cast<std::int32_t>(low);
  return false;
}

bool TDataEngine::FileExists(const std::string& Value, bool IsMemory, bool IsHidden) {
  std::string found;
  return FileExists(Value, IsMemory, IsHidden, found);
}

// A listed name exists without a look at the disk, which includes an in-memory file that no handle
// has open. Only an unlisted disk name goes on to OSFileFound, which receives FoundNative to
// report the path it found.
bool TDataEngine::FileExists(const std::string& Value, bool IsMemory, bool IsHidden,
                             std::string& FoundNative) {
  // Cleared first, so that a hit in the list or a miss in memory cannot leave a path from an
  // earlier call.
  FoundNative.clear();
  std::lock_guard<TCriticalSection> lock(IsMemory ? FMemoryFileListSection
                                                  : FPhysicalFileListSection);
  std::int32_t position = 0;
  if (FindFile(Value, IsMemory, position)) return true;
  return !IsMemory && OSFileFound(Value, FoundNative);
}

std::int32_t TDataEngine::CreateFile(const std::string& Value, bool IsMemory,
                                     TBaseFile*& NewFile, bool IsTemporary, bool IsHidden) {
  std::lock_guard<TCriticalSection> lock(IsMemory ? FMemoryFileListSection
                                                  : FPhysicalFileListSection);
  auto& list = IsMemory ? FMemoryFileList : FPhysicalFileList;
  std::int32_t position = 0;
  if (FindFile(Value, IsMemory, position)) {
    NewFile = list[position].get();
    // An entry with no users is normally an in-memory file kept by R3. It is created anew in the
    // same object, under the same name, so its place in the list stays right.
    if (NewFile->UseCount() > 0) return kFileInUse;
    NewFile->SetExclusive(true);
    NewFile->SetTemporary(IsTemporary);
    NewFile->SetHidden(IsHidden);
    return NewFile->CreateNew();
  }
  // A new base file is freed when CreateNew fails or raises.
  TEngineOwned<TBaseFile> file = MakeBaseFile(this, IsMemory);
  file->SetFileName(Value);
  file->SetExclusive(true);
  file->SetTemporary(IsTemporary);
  file->SetHidden(IsHidden);
  // Stays null unless CreateNew succeeds, because the new object is freed on failure.
  NewFile = nullptr;
  const std::int32_t result = file->CreateNew();
  if (result > 0) {
    NewFile = file.get();
    // Only a successfully created file is listed. The position from FindFile is still valid
    // because the lock has been held since the search, and moving the owner leaves the address in
    // NewFile unchanged.
    list.insert(list.begin() + position, std::move(file));
  }
  return result;
}

// FoundNative is the path an earlier FileExists reported. That call has released the lock since,
// so the list is searched again here instead of relying on its answer.
std::int32_t TDataEngine::OpenFile(const std::string& Value, bool IsMemory, TBaseFile*& NewFile,
                                   bool& IsMarkedReadOnly, bool& IsReadOnly, bool IsExclusive,
                                   bool IsTemporary, bool IsHidden, const std::string& FoundNative) {
  std::lock_guard<TCriticalSection> lock(IsMemory ? FMemoryFileListSection
                                                  : FPhysicalFileListSection);
  std::int32_t position = 0;
  const bool listed = FindFile(Value, IsMemory, position);
  return OpenAt(Value, IsMemory, listed, position, NewFile, IsMarkedReadOnly, IsReadOnly, IsExclusive,
                IsTemporary, IsHidden, FoundNative);
}

// Does the existence check and the open under one lock, so no other handle of this engine can
// change the list between them. A missing file is reported by the return code.
std::int32_t TDataEngine::OpenExistingFile(const std::string& Value, bool IsMemory, TBaseFile*& NewFile,
                                           bool& IsMarkedReadOnly, bool& IsReadOnly, bool IsExclusive,
                                           bool IsTemporary, bool IsHidden) {
  std::lock_guard<TCriticalSection> lock(IsMemory ? FMemoryFileListSection
                                                  : FPhysicalFileListSection);
  std::int32_t position = 0;
  const bool listed = FindFile(Value, IsMemory, position);
  std::string found;
  if (!listed && (IsMemory || !OSFileFound(Value, found))) return kFileNotFound;
  // Whatever the look-up left in errno must not be taken for an error of the open that follows.
  errno = 0;
  return OpenAt(Value, IsMemory, listed, position, NewFile, IsMarkedReadOnly, IsReadOnly, IsExclusive,
                IsTemporary, IsHidden, found);
}

// Expects the list's lock to be held, and Listed and position to come from FindFile on the same
// list. A file in use is shared, an unused entry is reopened with the requested modes, and an
// unlisted disk file gets a new object. IsReadOnly carries the request in and the resulting mode
// out; a failed open leaves it and NewFile unchanged.
std::int32_t TDataEngine::OpenAt(const std::string& Value, bool IsMemory, bool Listed,
                                 std::int32_t position, TBaseFile*& NewFile, bool& IsMarkedReadOnly,
                                 bool& IsReadOnly, bool IsExclusive, bool IsTemporary, bool IsHidden,
                                 const std::string& FoundNative) {
  auto& list = IsMemory ? FMemoryFileList : FPhysicalFileList;
  std::int32_t result = 0;
  // The first open of a file takes the request's modes.
  auto takeRequestedModes = [&](TBaseFile& File) {
    File.SetExclusive(IsExclusive);
    File.SetTemporary(IsTemporary);
    File.SetHidden(IsHidden);
    File.SetReadOnly(IsReadOnly);
  };
  if (Listed) {
    TBaseFile* file = list[position].get();
    if (file->UseCount() > 0) {
      // Shared only when neither the open file nor this request is
      // exclusive. The file is already open in its own access mode, which
      // a second request cannot change: the caller learns that mode, and a
      // read-only request stays read-only.
      if (file->Exclusive() || IsExclusive) return kFileInUse;
      const bool requestReadOnly = IsReadOnly;
      result = file->Open();
      if (result <= 0) return result;
      NewFile = file;
      IsMarkedReadOnly = file->MarkedReadOnly();
      // Writable only if both sides are: a read-only request on a file open for writing gives
      // true, and so does a writable request on a file open read-only.
      IsReadOnly = file->ReadOnly() || requestReadOnly;
      return result;
    }
    takeRequestedModes(*file);
    result = file->Open();
    if (result <= 0) return result;
    NewFile = file;
  } else {
    if (IsMemory) return kFileNotFound;
    auto* physical = new TPhysicalFile(this);
    // Owned before anything can fail, so an early return or an exception frees it. The raw pointer
    // remains only to call OpenFound, which is called on the derived type.
    TEngineOwned<TBaseFile> file{physical, DeleteBaseFile};
    file->SetFileName(Value);
    takeRequestedModes(*file);
    result = physical->OpenFound(FoundNative);
    if (result <= 0) return result;
    NewFile = file.get();
    // Inserted only after the open succeeded, which keeps R2.
    list.insert(list.begin() + position, std::move(file));
  }
  // Read back after the open, since the result can differ from the request: a file marked
  // read-only on disk opens read-only even when writing was asked for.
  IsMarkedReadOnly = NewFile->MarkedReadOnly();
  IsReadOnly = NewFile->ReadOnly();
  return result;
}

std::int32_t TDataEngine::CloseFile(TBaseFile* ExistingFile, bool IsMemory,
                                    std::int32_t FileHandle) {
  std::lock_guard<TCriticalSection> lock(IsMemory ? FMemoryFileListSection
                                                  : FPhysicalFileListSection);
  auto& list = IsMemory ? FMemoryFileList : FPhysicalFileList;
  // Found by identity: a pointer that is not in the list is never used.
  auto it = std::find_if(list.begin(), list.end(),
                         [ExistingFile](const auto& f) { return f.get() == ExistingFile; });
  // The end test must come first, so that ExistingFile is dereferenced only once it is known to be
  // listed.
  if (it == list.end() || ExistingFile->UseCount() == 0) return kFileNotFound;
  ExistingFile->Close(FileHandle);
  if (ExistingFile->UseCount() > 0) return 0;
  if (ExistingFile->Temporary()) {
    ExistingFile->Delete();
  } else if (IsMemory) {
    return 0;  // R3: keeps its contents for the next open
  }
  // Keeps the object alive past the erase. It is declared after the lock, so it is destroyed
  // before the lock is released.
  TEngineOwned<TBaseFile> doomed = std::move(*it);
  list.erase(it);
  return 0;
}

std::int32_t TDataEngine::RenameFile(const std::string& Value, bool IsMemory,
                                     const std::string& NewName) {
  std::lock_guard<TCriticalSection> lock(IsMemory ? FMemoryFileListSection
                                                  : FPhysicalFileListSection);
  auto& list = IsMemory ? FMemoryFileList : FPhysicalFileList;
  std::int32_t position = 0;
  // Any listed entry blocks the new name, even an in-memory file nobody has open. A new name that
  // compares equal to a listed Value is refused too.
  if (FindFile(NewName, IsMemory, position)) return kFileInUse;
  if (FindFile(Value, IsMemory, position)) {
    if (list[position]->UseCount() > 0) return kFileInUse;
    const std::int32_t result = list[position]->Rename(NewName);
    if (result == 0) {
      TEngineOwned<TBaseFile> file = std::move(list[position]);
      list.erase(list.begin() + position);
      // The new place must be searched after the erase. Renaming a to d in a, c, e leaves c, e and
      // gives position 1; searched before the erase it would be 2, and d would land after e.
      FindFile(file->FileName(), IsMemory, position);
      list.insert(list.begin() + position, std::move(file));
    }
    return result;
  }
  if (IsMemory) return kFileNotFound;
  // An unlisted disk file has no open handle here, so a local object that never enters the list
  // does the rename, still under the lock.
  TPhysicalFile file(this);
  file.SetFileName(Value);
  return file.Rename(NewName);
}

std::int32_t TDataEngine::DeleteFile(const std::string& Value, bool IsMemory) {
  std::lock_guard<TCriticalSection> lock(IsMemory ? FMemoryFileListSection
                                                  : FPhysicalFileListSection);
  auto& list = IsMemory ? FMemoryFileList : FPhysicalFileList;
  std::int32_t position = 0;
  if (FindFile(Value, IsMemory, position)) {
    if (list[position]->UseCount() > 0) return kFileInUse;
    // The entry leaves the list whatever Delete returns, and the object is freed on return.
    TEngineOwned<TBaseFile> file = std::move(list[position]);
    list.erase(list.begin() + position);
    return file->Delete();
  }
  if (IsMemory) return kFileNotFound;
  TPhysicalFile file(this);
  file.SetFileName(Value);
  return file.Delete();
}

// Disk names come from a directory listing, without the registry or its lock. In-memory names come
// in list order, and DirMask is matched against the full name before the folder or extension is
// cut off.
void TDataEngine::GetFileNames(bool IsMemory, const std::string& DirMask, bool IncludePath,
                               bool IncludeExtensions, std::vector<std::string>& List) {
  List.clear();
  if (!IsMemory) {
    ListOSFiles(List, DirMask, IncludeExtensions);
    return;
  }
  std::lock_guard<TCriticalSection> lock(FMemoryFileListSection);
  for (const auto& file : FMemoryFileList) {
    const std::string& name = file->FileName();
    if (!MatchesWildcard(name, DirMask, false, false, "")) continue;
    std::string entry = IncludePath ? name : NameWithoutFolder(name);
    if (!IncludeExtensions) entry = RemoveFileExt(entry);
    List.push_back(entry);
  }
}

// Tries names made of up to five leading digits of the thread id and a counter until one is free:
// thread 1234567 with ".tmp" gives 123450.tmp, then 123451.tmp. The name is only checked, not
// reserved; it is taken once a file is created under it.
std::string TDataEngine::GetTempFileName(const std::string& TempDirectory,
                                         const std::string& Extension, bool IsMemory,
                                         bool IsHidden) {
  const std::string prefix =
      AddTrailingBackslash(TempDirectory) + std::to_string(GetThreadID()).substr(0, 5);
  for (std::uint32_t counter = 0;; ++counter) {
    std::string name = prefix + std::to_string(counter) + Extension;
    if (!FileExists(name, IsMemory, IsHidden)) return name;
  }
}

}  // namespace tarvel
