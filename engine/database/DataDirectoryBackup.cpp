// Backup and restore of a database directory's tables through one backup
// file of compressed copies.
//
// Backup file (all integers little-endian; a short text is a length byte n
// and n bytes; persisted: do not change):
//
//   part              width     content
//   signature         16        MD5 digest of the engine's signature text
//   version           8         engine version as Currency (43,200 = 4.32);
//                               written, never checked
//   date and time     8         start of the backup, TDateTime (double)
//   description       short text
//   table count N     4         signed 32-bit
//   table names       N short texts: names without folder and data extension
//   table entries     N entries in the order of the names:
//
//   entry part        width     content
//   data file name    short text  file name with extension, no folder
//   BLOB field count  4         signed 32-bit B
//   data file size    8         signed 64-bit source size
//   data file copy    variable  compressed copy (CompressedCopy.h)
//   index file name   short text
//   index file size   8
//   index file copy   variable
//   BLOB file name    short text  only when B > 0
//   BLOB file size    8           only when B > 0
//   BLOB file copy    variable    only when B > 0
//
// Reading trusts nothing: a negative count or size, a file name that is not
// a plain name (empty, ".", "..", or holding "\", "/" or ":") is refused
// with 8961 (TARVEL_HEADERCORRUPT) naming the backup file; a file that ends
// early gives 9217 (TARVEL_READERR); a copy that does not inflate to its
// recorded size gives the decompression error.
//
// Restore writes each table's files under temporary names in the target
// folder and moves them over the old files only once all of the table's
// files are complete, so a failed restore leaves the table that was there.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "engine/database/DataDirectory.h"
#include "engine/base/DataEngine.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "engine/base/EngineError.h"
#include "engine/files/FileHandle.h"
#include "engine/base/MD5.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

namespace {

// The version written into backups: 4.32 as Currency.
constexpr Currency kBackupEngineVersion = 43200;
constexpr std::size_t kSignatureSize = 16;
// Extension of a table file while a restore writes it.
constexpr const char* kRestoreTempExtension = ".rst";

std::string NowText() { return FormatDateTime("c", Now()); }

bool CopyProgress(TClientData ClientData, const std::string& FileName,
                  std::uint16_t PercentDone) {
  static_cast<TDataDirectory*>(ClientData)->DoSteppedProgress(FileName, PercentDone);
  return true;
}

// Progress of a restored file, reported under its final name.
struct TNamedProgress {
  TDataDirectory* Directory;
  std::string FileName;
};

bool NamedCopyProgress(TClientData ClientData, const std::string& /*FileName*/,
                       std::uint16_t PercentDone) {
  auto* progress = static_cast<TNamedProgress*>(ClientData);
  progress->Directory->DoSteppedProgress(progress->FileName, PercentDone);
  return true;
}

[[noreturn]] void RaiseInvalidReply() { GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST); }

[[noreturn]] void RaiseDamaged(const TDataDirectory& Directory, const std::string& BackupName) {
  GetDataEngine().RaiseError(TARVEL_HEADERCORRUPT, {}, {}, Directory.ProperDataDirectoryName(),
                             BackupName, {}, {}, {}, {}, {}, 0, 0);
}

// A file name read from a backup must name a file in the target folder.
bool IsPlainFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  return Name.find_first_of("\\/:") == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

void CheckSignature(const TDataDirectory& Directory, const std::string& BackupName,
                    const std::uint8_t* Signature) {
  const TMD5Digest stored = MD5DigestFromBytes(Signature);
  TMD5Digest defaultDigest;
  MD5String(TDataEngine::kDefaultSignature, defaultDigest);
  if (stored == GetDataEngine().SignatureDigest() || stored == defaultDigest) return;
  GetDataEngine().RaiseError(TARVEL_BADSIGNATURE, {}, {}, Directory.ProperDataDirectoryName(),
                             BackupName, {}, {}, {}, {}, {}, 0, 0);
}

// The backup file's header, up to and including the table names.
struct TBackupHeader {
  TDateTime DateTime = 0;
  std::string Description;
  std::vector<std::string> TableNames;
};

// Reads a file from its position through a buffer of kBlock bytes: the
// header's many short values take a read of the file per block instead of
// one or two each. A value the buffer cannot fill is read from the file
// itself, which raises as File.Read does at the end of the file. Finish
// leaves the file just after the bytes taken.
class TBufferedHeaderReader {
 public:
  explicit TBufferedHeaderReader(TEngineFile& File) : FFile(File), FNext(File.GetPos()) {}

  void Read(void* Buffer, std::int32_t NumBytes) {
    auto* out = static_cast<std::uint8_t*>(Buffer);
    while (NumBytes > 0) {
      if (FPos == FEnd && !Fill()) {
        // At the end of the file: the file's own read fails as it would
        // have without the buffer.
        FFile.Seek(FNext, 0);
        FFile.Read(out, NumBytes, false);
        FNext += NumBytes;
        return;
      }
      const std::int32_t n = std::min(NumBytes, FEnd - FPos);
      std::memcpy(out, FBlock.data() + FPos, static_cast<std::size_t>(n));
      FPos += n;
      out += n;
      NumBytes -= n;
    }
  }
  // A length byte and that many bytes of text, as TEngineFile::ReadString.
  void ReadString(std::string& Text) {
    std::uint8_t length = 0;
    Read(&length, 1);
    Text.assign(length, '\0');
    Read(Text.data(), length);
  }
  void Finish() { FFile.Seek(FNext - (FEnd - FPos), 0); }
  // The bytes of the file after those taken.
  std::int64_t Left() { return FFile.GetSize() - (FNext - (FEnd - FPos)); }
  // Reads on from the end of the file: raises as a read there does.
  void ReadAtEnd() {
    FFile.Seek(FFile.GetSize(), 0);
    std::uint8_t byte = 0;
    FFile.Read(&byte, 1, false);
  }

 private:
  static constexpr std::int32_t kBlock = 4096;
  bool Fill() {
    FFile.Seek(FNext, 0);
    const std::int32_t got = FFile.Read(FBlock.data(), kBlock, true);
    FPos = 0;
    FEnd = std::max(got, 0);
    FNext += FEnd;
    return FEnd > 0;
  }

  TEngineFile& FFile;
  std::array<std::uint8_t, kBlock> FBlock{};
  std::int64_t FNext;  // the file position after the buffered bytes
  std::int32_t FPos = 0;
  std::int32_t FEnd = 0;
};

// Reads and checks the header and answers the table count; the file is
// left just after it. KeepNames false: the names are skipped.
std::int32_t ReadBackupHeader(const TDataDirectory& Directory, TEngineFile& File,
                              const std::string& BackupName, TBackupHeader& Header,
                              bool KeepNames) {
  TBufferedHeaderReader reader(File);
  std::uint8_t signature[kSignatureSize];
  reader.Read(signature, kSignatureSize);
  CheckSignature(Directory, BackupName, signature);
  Currency version = 0;
  reader.Read(&version, 8);
  reader.Read(&Header.DateTime, 8);
  reader.ReadString(Header.Description);
  std::int32_t count = 0;
  reader.Read(&count, 4);
  if (count < 0) RaiseDamaged(Directory, BackupName);
  // Each name takes at least its length byte: a count beyond the bytes left
  // would read every name there is and then fail at the end of the file,
  // so it fails there at once (a damaged count made most of the reading of
  // damaged headers).
  if (count > reader.Left()) reader.ReadAtEnd();
  std::string name;
  for (std::int32_t i = 0; i < count; ++i) {
    reader.ReadString(name);
    if (KeepNames) Header.TableNames.push_back(name);
  }
  reader.Finish();
  return count;
}

// One file of an entry: its stored name and source size.
struct TEntryFile {
  std::string Name;
  std::int64_t Size = 0;
};

void ReadEntryFile(const TDataDirectory& Directory, TEngineFile& File,
                   const std::string& BackupName, TEntryFile& Entry) {
  File.ReadString(Entry.Name, false);
  File.Read(&Entry.Size, 8, false);
  if (!IsPlainFileName(Entry.Name) || Entry.Size < 0) RaiseDamaged(Directory, BackupName);
}

// Removes a file when it exists, ignoring failures (cleanup).
void DiscardFile(const std::string& Name, bool IsMemory) {
  try {
    TDataEngine& engine = GetDataEngine();
    if (engine.FileExists(Name, IsMemory, false)) engine.DeleteFile(Name, IsMemory);
  } catch (...) {
  }
}

template <typename PackValues, typename UnpackValues>
void RemoteCall(TDataDirectory& Directory, std::uint16_t Code, PackValues PackRest,
                UnpackValues UnpackReply) {
  Directory.StartRemoteRequest();
  try {
    Directory.CheckForConnection();
    Directory.SetRequestCode(Code);
    Directory.BeginPack();
    std::int32_t id = Directory.RemoteID();
    Directory.Pack(&id, 4);
    PackRest();
    Directory.EndPack();
    Directory.SendReceive();
    Directory.CheckForException();
    UnpackReply();
  } catch (...) {
    Directory.EndRemoteRequest();
    throw;
  }
  Directory.EndRemoteRequest();
}

bool UnpackBoolean(TDataDirectory& Directory) {
  std::uint8_t value = 0;
  if (Directory.Unpack(&value, 1) != 1) RaiseInvalidReply();
  return value != 0;
}

void PackNames(TDataDirectory& Directory, const std::vector<std::string>& Names) {
  std::int32_t count = static_cast<std::int32_t>(Names.size());
  Directory.Pack(&count, 4);
  for (const std::string& name : Names) Directory.PackString(name);
}

void PackFlags(TDataDirectory& Directory, bool SendProgress, bool SendLog) {
  std::uint8_t progress = SendProgress ? 1 : 0, log = SendLog ? 1 : 0;
  Directory.Pack(&progress, 1);
  Directory.Pack(&log, 1);
}

// Most table names a remote backup header may announce.
constexpr std::int32_t kMaxRemoteBackupTables = 1 << 20;

}  // namespace

// ---- backup -------------------------------------------------------------------------------

bool TDataDirectory::Backup(const std::string& BackupName, const std::string& BackupDescription,
                            std::uint8_t Compression,
                            const std::vector<std::string>& BackupTables, bool SendProgress,
                            bool SendLog) {
  if (IsRemote()) {
    bool result = false;
    RemoteCall(
        *this, REQUEST_BACKUP,
        [&] {
          PackString(BackupName);
          PackString(BackupDescription);
          Pack(&Compression, 1);
          PackNames(*this, BackupTables);
          PackFlags(*this, SendProgress, SendLog);
        },
        [&] { result = UnpackBoolean(*this); });
    return result;
  }
  CheckTransaction();
  bool result = false;
  TDataEngine& engine = GetDataEngine();
  DoLog("Backup of database " + ProperDataDirectoryName() + " started at " + NowText());
  try {
    if (FLocks) FLocks->TransLockDataDirectory();
    try {
      TEngineFile backup;
      backup.SetFileName(BackupName);
      backup.SetExclusive(true);
      backup.CreateFile();
      DoLog("Backup file " + BackupName + " created");
      try {
        std::uint8_t signature[kSignatureSize];
        MD5DigestToBytes(engine.SignatureDigest(), signature);
        backup.Write(signature, kSignatureSize);
        Currency version = kBackupEngineVersion;
        backup.Write(&version, 8);
        TDateTime started = Now();
        backup.Write(&started, 8);
        backup.WriteString(BackupDescription);
        std::int32_t count = static_cast<std::int32_t>(BackupTables.size());
        backup.Write(&count, 4);
        for (const std::string& entry : BackupTables)
          backup.WriteString(ExtractTableName(entry, engine.DataExtension));
        for (const std::string& entry : BackupTables) {
          std::string name = ExtractTableName(entry, engine.DataExtension);
          DoLog("Starting backup of table " + name);
          TDirectoryTable* table =
              OpenDataTable(name, entry, false, false, false, false, false, true);
          try {
            std::int32_t blobCount = table->BlobFieldCount();
            auto copyFile = [&](const std::string& Extension, const char* Kind, bool WriteBlobs) {
              TEngineFile source;
              source.SetFileName(FDirectory + name + Extension);
              source.SetInMemory(InMemory());
              source.OpenFile();
              std::int64_t size = source.GetSize();
              backup.WriteString(name + Extension);
              if (WriteBlobs) backup.Write(&blobCount, 4);
              backup.Write(&size, 8);
              DoLog("Backing up table " + name + " " + Kind + " " + std::to_string(size) +
                    " bytes");
              source.CopyTo(backup, Compression, this, CopyProgress, ProgressPercent());
            };
            copyFile(engine.DataExtension, "(data)", true);
            copyFile(engine.IndexExtension, "(index)", false);
            if (blobCount > 0) copyFile(engine.BlobExtension, "(BLOBs)", false);
          } catch (...) {
            CloseDataTable(table, false, false, false, false);
            throw;
          }
          CloseDataTable(table, false, false, false, false);
          DoLog("Backup of table " + name + " completed");
        }
        backup.CloseFile();
      } catch (...) {
        backup.CloseFile();
        DiscardFile(BackupName, false);
        throw;
      }
      DoLog("Backup of database " + ProperDataDirectoryName() + " completed at " + NowText());
      result = true;
    } catch (...) {
      if (FLocks) {
        try {
          FLocks->TransUnlockDataDirectory();
        } catch (...) {
        }
      }
      throw;
    }
    if (FLocks) FLocks->TransUnlockDataDirectory();
  } catch (const std::exception& e) {
    DoLog("Error during backup of database " + ProperDataDirectoryName() + " - " + e.what());
    result = false;
  }
  return result;
}

// ---- backup information ---------------------------------------------------------------------

bool TDataDirectory::BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                                TDateTime& BackupDateTime,
                                std::vector<std::string>& BackupTables) {
  BackupTables.clear();
  try {
    if (IsRemote()) {
      bool result = false;
      std::vector<std::string> names;
      RemoteCall(
          *this, REQUEST_BACKUPINFO, [&] { PackString(BackupName); },
          [&] {
            result = UnpackBoolean(*this);
            UnpackString(BackupDescription);
            if (Unpack(&BackupDateTime, 8) != 8) RaiseInvalidReply();
            std::int32_t count = 0;
            if (Unpack(&count, 4) != 4 || count < 0 || count > kMaxRemoteBackupTables)
              RaiseInvalidReply();
            for (std::int32_t i = 0; i < count; ++i) {
              std::string name;
              UnpackString(name);
              names.push_back(std::move(name));
            }
          });
      BackupTables = std::move(names);
      return result;
    }
    TEngineFile file;
    file.SetFileName(BackupName);
    file.SetExclusive(true);
    file.OpenFile();
    TBackupHeader header;
    ReadBackupHeader(*this, file, BackupName, header, true);
    file.CloseFile();
    BackupDescription = header.Description;
    BackupDateTime = header.DateTime;
    BackupTables = std::move(header.TableNames);
    return true;
  } catch (...) {
    BackupTables.clear();
    return false;
  }
}

// ---- restore ----------------------------------------------------------------------------------

bool TDataDirectory::Restore(const std::string& BackupName,
                             const std::vector<std::string>& BackupTables, bool SendProgress,
                             bool SendLog) {
  if (IsRemote()) {
    bool result = false;
    RemoteCall(
        *this, REQUEST_RESTORE,
        [&] {
          PackString(BackupName);
          PackNames(*this, BackupTables);
          PackFlags(*this, SendProgress, SendLog);
        },
        [&] { result = UnpackBoolean(*this); });
    return result;
  }
  CheckTransaction();
  // Tables kept open between statements would refuse the restore.
  GiveBackAllIdleTables();
  bool result = false;
  TDataEngine& engine = GetDataEngine();
  const bool inMemory = InMemory();
  DoLog("Restore of database " + ProperDataDirectoryName() + " started at " + NowText());
  // Temporary files of the table being restored: removed unless moved.
  std::vector<std::string> pending;
  auto discardPending = [&] {
    for (const std::string& name : pending) DiscardFile(name, inMemory);
    pending.clear();
  };
  try {
    if (FLocks) FLocks->TransLockDataDirectory();
    bool writeLocked = false;
    try {
      TEngineFile backup;
      backup.SetFileName(BackupName);
      backup.SetExclusive(true);
      backup.OpenFile();
      DoLog("Backup file " + BackupName + " read");
      if (FLocks) {
        FLocks->TransWriteLockDataDirectory();
        writeLocked = true;
      }
      TBackupHeader header;
      const std::int32_t entryCount =
          ReadBackupHeader(*this, backup, BackupName, header, false);
      std::vector<bool> restored(BackupTables.size(), false);
      for (std::int32_t entryIndex = 0; entryIndex < entryCount; ++entryIndex) {
        TEntryFile dataFile;
        backup.ReadString(dataFile.Name, false);
        std::int32_t blobCount = 0;
        backup.Read(&blobCount, 4, false);
        backup.Read(&dataFile.Size, 8, false);
        if (!IsPlainFileName(dataFile.Name) || dataFile.Size < 0 || blobCount < 0)
          RaiseDamaged(*this, BackupName);
        std::string storedName = RemoveFileExt(dataFile.Name, engine.DataExtension);
        std::size_t match = BackupTables.size();
        for (std::size_t i = 0; i < BackupTables.size(); ++i) {
          if (CompareTextInsensitive(ExtractTableName(BackupTables[i], engine.DataExtension),
                                     storedName) == 0) {
            match = i;
            break;
          }
        }
        if (match == BackupTables.size()) {
          backup.SkipFrom(backup, dataFile.Size);
          TEntryFile other;
          ReadEntryFile(*this, backup, BackupName, other);
          backup.SkipFrom(backup, other.Size);
          if (blobCount > 0) {
            ReadEntryFile(*this, backup, BackupName, other);
            backup.SkipFrom(backup, other.Size);
          }
          continue;
        }
        std::string name = ExtractTableName(BackupTables[match], engine.DataExtension);
        DoLog("Starting restore of table " + name);
        // The final and temporary names of the table's files.
        std::vector<std::pair<std::string, std::string>> moves;
        auto restoreFile = [&](const TEntryFile& Entry, const char* Kind) {
          std::string temp = engine.GetTempFileName(FDirectory, kRestoreTempExtension, inMemory,
                                                    false);
          TEngineFile target;
          target.SetFileName(temp);
          target.SetInMemory(inMemory);
          target.SetExclusive(true);
          target.CreateFile();
          pending.push_back(temp);
          DoLog("Restoring table " + name + " " + Kind + " " + std::to_string(Entry.Size) +
                " bytes");
          // Progress is reported under the final name, whose extension tells
          // the kind of file.
          TNamedProgress progress{this, Entry.Name};
          target.CopyFrom(backup, Entry.Size, &progress, NamedCopyProgress, ProgressPercent());
          // A plain copy cut short by the end of the backup file is short.
          if (target.GetSize() != Entry.Size)
            engine.RaiseError(TARVEL_READERR, {}, {}, ProperDataDirectoryName(), BackupName, {},
                              {}, {}, {}, {}, 0, 0);
          target.CloseFile();
          moves.emplace_back(FDirectory + Entry.Name, temp);
        };
        restoreFile(dataFile, "(data)");
        TEntryFile indexFile;
        ReadEntryFile(*this, backup, BackupName, indexFile);
        restoreFile(indexFile, "(indexes)");
        if (blobCount > 0) {
          TEntryFile blobFile;
          ReadEntryFile(*this, backup, BackupName, blobFile);
          restoreFile(blobFile, "(BLOBs)");
        }
        // The table's old files are first moved aside, each under its
        // exclusive hold: a table that any session or process has open is
        // refused (11013) and keeps every file it had.
        std::vector<std::pair<std::string, std::string>> asides;
        auto rename = [&](const std::string& From, const std::string& To) {
          TEngineFile file;
          file.SetFileName(From);
          file.SetInMemory(inMemory);
          file.RenameFile(To);
        };
        try {
          for (const auto& move : moves) {
            const std::string& finalName = move.first;
            if (!engine.FileExists(finalName, inMemory, false)) continue;
            std::string aside =
                engine.GetTempFileName(FDirectory, kRestoreTempExtension, inMemory, false);
            rename(finalName, aside);
            asides.emplace_back(finalName, aside);
          }
        } catch (...) {
          for (auto it = asides.rbegin(); it != asides.rend(); ++it) {
            try {
              rename(it->second, it->first);
            } catch (...) {
            }
          }
          throw;
        }
        for (const auto& [finalName, temp] : moves) rename(temp, finalName);
        pending.clear();
        for (const auto& aside : asides) DiscardFile(aside.second, inMemory);
        restored[match] = true;
        DoLog("Restore of table " + name + " completed");
      }
      for (std::size_t i = 0; i < BackupTables.size(); ++i)
        if (!restored[i])
          DoLog("Table " + ExtractTableName(BackupTables[i], engine.DataExtension) +
                " not found in backup file " + BackupName);
      writeLocked = false;
      if (FLocks) FLocks->TransWriteUnlockDataDirectory();
      backup.CloseFile();
      DoLog("Restore of database " + ProperDataDirectoryName() + " completed at " + NowText());
      result = true;
    } catch (...) {
      discardPending();
      if (FLocks) {
        if (writeLocked) {
          try {
            FLocks->TransWriteUnlockDataDirectory();
          } catch (...) {
          }
        }
        try {
          FLocks->TransUnlockDataDirectory();
        } catch (...) {
        }
      }
      throw;
    }
    if (FLocks) FLocks->TransUnlockDataDirectory();
  } catch (const std::exception& e) {
    DoLog("Error during restore of database " + ProperDataDirectoryName() + " - " + e.what());
    result = false;
  }
  return result;
}

}  // namespace tarvel
