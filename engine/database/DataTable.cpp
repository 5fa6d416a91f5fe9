// TDataTable: life, files, buffers and headers, password and cipher, remote
// facts. The locks are in TableLocks.cpp, the transaction steps in
// TableTransaction.cpp.

#include "engine/database/DataTable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "engine/database/DataCursorHooks.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectoryLocks.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"
#include "engine/database/TableSwap.h"
#include "engine/base/EngineError.h"
#include "engine/base/PathRoutines.h"
#include "engine/files/CommitJournal.h"
#include "platform/os/PathText.h"

namespace tarvel {

namespace {

// The extension of a new table's files until they are complete.
constexpr const char* kCreateTempExtension = ".crt";

}  // namespace

TDataTable::TDataTable(TDataDirectory* Owner)
    : FDataDirectory(Owner),
      FDataPassword(std::make_unique<TDataPassword>(Owner != nullptr ? Owner->DataSession()
                                                                     : nullptr)) {
  FRecordLocks.SetBitCount(kInitialRecordLockBits);
  FTransactionRecordLocks.SetBitCount(kInitialRecordLockBits);
  FSemaphoreLocks.SetBitCount(static_cast<std::int32_t>(GetDataEngine().SemaphoreLockRange));
  FDataFile = std::make_unique<TDataFile>(this);
  FIndexFile = std::make_unique<TIndexFile>(this);
  FBlobFile = std::make_unique<TBlobFile>(this);
}

TDataTable::~TDataTable() {
  try {
    CloseTable(true, false);
  } catch (const ETarvelEngineError&) {
    // A destructor cannot report: the files are closed below in any case.
  }
  try {
    CloseFiles();
  } catch (const ETarvelEngineError&) {
  }
}

// ---- life and use -------------------------------------------------------------

TDataSession* TDataTable::DataSession() const {
  return FDataDirectory != nullptr ? FDataDirectory->DataSession() : nullptr;
}

void TDataTable::IncUseCount() { ++FUseCount; }
void TDataTable::DecUseCount() {
  if (FUseCount > 0) --FUseCount;
}
void TDataTable::IncClientUseCount() { ++FClientUseCount; }
void TDataTable::DecClientUseCount() {
  if (FClientUseCount > 0) --FClientUseCount;
}

std::string TDataTable::ProperTableName() const {
  return FErrorTableName.empty() ? FTableName : FErrorTableName;
}

std::string TDataTable::ProperDataDirectoryName() const {
  return FDataDirectory != nullptr ? FDataDirectory->ProperDataDirectoryName() : std::string();
}

bool TDataTable::IsRemote() const { return FDataDirectory != nullptr && FDataDirectory->IsRemote(); }
bool TDataTable::Connected() const {
  return FDataDirectory != nullptr && FDataDirectory->Connected();
}

std::string TDataTable::Password() const { return FDataPassword->Password(); }

std::int32_t TDataTable::LastBlobUpdateStamp() const {
  return HasBlobFields() ? FBlobFile->LastUpdateStamp() : 0;
}
std::int32_t TDataTable::PhysicalBlocksUsed() const {
  return HasBlobFields() ? FBlobFile->IOBlocksUsed() : 0;
}
std::int64_t TDataTable::BlobFileSize() const {
  return HasBlobFields() ? FBlobFile->FileSize() : 0;
}

void TDataTable::RaiseTableError(TEngineErrorCode Code) const {
  GetDataEngine().RaiseError(Code, {}, {}, ProperDataDirectoryName(), ProperTableName(), {}, {},
                             {}, {}, {}, 0, 0);
}

TDataDirectoryLocks* TDataTable::DirectoryLocks() const {
  if (FDataDirectory == nullptr) return nullptr;
  return dynamic_cast<TDataDirectoryLocks*>(FDataDirectory->Locks());
}

void TDataTable::AssignTableParams(bool UseTemporaryFlag, bool IsResultSet) {
  // The names may change.
  FJournalNative.clear();
  for (std::string& native : FFileNatives) native.clear();
  const TDataEngine& engine = GetDataEngine();
  const std::string& dataExt = engine.DataExtension;
  struct Kind {
    TBufferedFile* File;
    const std::string& TempExt;
    const std::string& Ext;
  };
  const Kind kinds[] = {{FDataFile.get(), engine.DataTempExtension, engine.DataExtension},
                        {FIndexFile.get(), engine.IndexTempExtension, engine.IndexExtension},
                        {FBlobFile.get(), engine.BlobTempExtension, engine.BlobExtension}};
  for (const Kind& kind : kinds) {
    kind.File->SetFileName(FDataDirectory->Directory() +
                           ForceFileExt(FTableName, dataExt, FTemporary ? kind.TempExt : kind.Ext));
    kind.File->SetExclusive(FExclusive);
    kind.File->SetReadOnly(FReadOnly);
    kind.File->SetInMemory(FDataDirectory->InMemory());
    kind.File->SetTemporary(UseTemporaryFlag ? FTemporary : false);
  }
  if (IsResultSet && !FIndexFile->InMemory()) FIndexFile->SetBufferAll(true);
}

// ---- opening and closing --------------------------------------------------------

void TDataTable::OpenTable(bool SystemOpen, bool DoHeaderChecks) {
  if (!SystemOpen) IncUseCount();
  if (FIsOpen) return;
  if (IsRemote()) {
    FIsOpen = true;
    return;
  }
  // A swap of the table's files that a killed process left midway is
  // finished first.
  // The folder's journals are listed once for the swap journals and the
  // rollback journal below, unless a swap was finished in between.
  bool journalsListed = false;
  if (!FDataDirectory->InMemory() && !FDataDirectory->ReadOnly()) {
    const std::string& dataExtension = GetDataEngine().DataExtension;
    TFolderJournals& journals = FDataDirectory->FolderJournals();
    if (journals.MayHold(ForceFileExt(FTableName, dataExtension, TTableSwap::kJournalExtension)) ||
        journals.MayHoldAsListed(
            ForceFileExt(FTableName, dataExtension, TTableSwap::kJournalTempExtension)))
      TTableSwap::Recover(FDataDirectory->Directory(), FTableName);
    else
      journalsListed = true;
  }
  try {
    FMissingIndex = false;
    FIsOpen = true;
    AssignTableParams(true, false);
    // A commit a killed process left is undone before the files are opened
    // (the data file's header is read and checked as it opens). The
    // journal's own hold keeps recoveries and writers apart; readers find a
    // journal through the moved change stamp (see PerformChangeDetection).
    RecoverJournal(journalsListed);
    FDataFile->OpenFile();
    OpenIndexFile();
    if (HasBlobFields()) FBlobFile->OpenFile();
    FReadOnly = FDataFile->ReadOnly() || FIndexFile->ReadOnly() ||
                (FBlobFile->IsOpen() && FBlobFile->ReadOnly());
    FMarkedReadOnly = FDataFile->MarkedReadOnly() || FIndexFile->MarkedReadOnly() ||
                      (FBlobFile->IsOpen() && FBlobFile->MarkedReadOnly());
    if (FMarkedReadOnly) FReadOnly = true;
    FDataTableLocks = nullptr;
    if (!FExclusive && !FMarkedReadOnly) {
      TDataDirectoryLocks* locks = DirectoryLocks();
      if (locks != nullptr) FDataTableLocks = locks->AddDataTable(FTableName);
    }
    bool readLocked = false;
    if (FDataTableLocks != nullptr) readLocked = FDataTableLocks->ReadLock();
    try {
      // A commit killed after the look above (it may have run while the
      // files were opened) is put back before the headers are read: its
      // stamp would be the one kept, and no later lock would see it move.
      if (readLocked) RecoverJournal();
      ReadHeaders();
      if (DoHeaderChecks) {
        CheckHeaders();
        // An exclusive writer owns the files: space an interrupted commit
        // left past the headers' ends goes now. Only after the checks
        // passed, so an open for repair never cuts by a damaged header.
        if (FExclusive && !FReadOnly) CutUnusedSpace();
      }
    } catch (...) {
      if (readLocked) FDataTableLocks->ReadUnlock();
      throw;
    }
    if (readLocked) FDataTableLocks->ReadUnlock();
  } catch (...) {
    // The open's own error is the one to report. The files are closed
    // even where a kept-open directory would keep them.
    try {
      CloseTable(true, SystemOpen);
    } catch (const ETarvelEngineError&) {
    }
    try {
      CloseFiles();
    } catch (const ETarvelEngineError&) {
    }
    throw;
  }
}

bool TDataTable::IndexFileTooShort() {
  TEngineFile probe;
  probe.SetFileName(FIndexFile->FileName());
  probe.SetInMemory(FIndexFile->InMemory());
  probe.SetReadOnly(true);
  probe.SetExclusive(false);
  try {
    probe.OpenFile();
    const std::int64_t size = probe.GetSize();
    probe.CloseFile();
    return size < FIndexFile->HeaderSize();
  } catch (const ETarvelEngineError&) {
    return false;  // cannot tell: treat the error as transient
  }
}

void TDataTable::OpenIndexFile() {
  try {
    FIndexFile->OpenFile();
    return;
  } catch (const ETarvelEngineError& e) {
    if (e.ErrorCode == TARVEL_OSENOENT) {
      // Missing: nothing to keep.
    } else if (e.ErrorCode == TARVEL_READERR && IndexFileTooShort()) {
      // Too short to hold its header area: keep what is there under the
      // index backup extension before making a new file.
      FIndexFile->CloseFile();
      const TDataEngine& engine = GetDataEngine();
      const std::string backup =
          FDataDirectory->Directory() +
          ForceFileExt(FTableName, engine.DataExtension, engine.IndexBackupExtension);
      TEngineFile old;
      old.SetFileName(backup);
      old.SetInMemory(FIndexFile->InMemory());
      if (old.Exists()) old.DeleteFile();
      const std::string indexName = FIndexFile->FileName();
      FIndexFile->RenameFile(backup);
      FIndexFile->SetFileName(indexName);
    } else {
      throw;
    }
  }
  RecreateIndexFile();
}

void TDataTable::RecreateIndexFile() {
  FMissingIndex = true;
  FIndexFile->CloseFile();
  FIndexFile->CreateFile();
  FIndexFile->WriteHeader(true);
  FIndexFile->WriteIndexDefinitions(true);
  FIndexFile->CloseFile();
  FIndexFile->OpenFile();
}

void TDataTable::CloseTable(bool FreeIfTemporary, bool SystemOpen) {
  if (!FIsOpen) return;
  if (!SystemOpen) DecUseCount();
  if (FInTransaction || FUseCount > 0) return;
  if (IsRemote()) {
    UnlockAll(false);
    FIsOpen = false;
    return;
  }
  if (FExclusive && !FReadOnly) {
    if (FreeIfTemporary && FTemporary) {
      FreeBuffers(true, false, false);
    } else {
      FlushBuffers(true, false, false, false, false);
    }
  }
  UnlockAll(false);
  UnlockAllSemaphores();
  ReadUnlockTable();
  WriteUnlockTable();
  if (FDataDirectory->KeepsClosedTablesOpen() && !SystemOpen && !FExclusive) return;
  CloseFiles();
}

void TDataTable::CloseFiles() {
  FKeptFilterBitmaps.clear();
  FKeptFilterForms.clear();
  FKeptFilterBytes = 0;
  if (FIndexFile->IsOpen()) FIndexFile->CloseFile();
  if (FBlobFile->IsOpen()) FBlobFile->CloseFile();
  if (FDataFile->IsOpen()) FDataFile->CloseFile();
  FDataTableLocks = nullptr;
  FMissingIndex = false;
  FWrittenTo = false;
  FIsOpen = false;
}

// ---- files -------------------------------------------------------------------------

void TDataTable::CreateTable(const TCreateTableParams* Params) {
  static const TCreateTableParams kNoParams;
  if (Params == nullptr) Params = &kNoParams;
  IncUseCount();
  FIsOpen = true;
  if (IsRemote()) return;
  AssignTableParams(Params->UseTemporaryFlag, Params->IsResultSet);
  // The files are made under temporary names and take the table's names
  // only when all are complete, so that a process killed in between leaves
  // no half-made table behind. Files that vanish at their last close (a
  // temporary table's) are made in place.
  const bool staged = !FDataFile->Temporary();
  const std::vector<TBufferedFile*> files = TableFiles();
  std::vector<std::string> finalNames;
  for (TBufferedFile* file : files) finalNames.push_back(file->FileName());
  // Names the staged files until the table is in place, so that the next
  // open of the folder removes what a killed create left.
  TWorkTableMark createMark;
  try {
    if (staged)
      createMark.Set(FDataDirectory->Directory(), FTableName, FDataFile->InMemory(),
                     TWorkTableMark::kCreateMarkExtension);
    // A free temporary name, taken just before the file is made (the name
    // is free only until then).
    auto stage = [&](TBufferedFile* File) {
      if (!staged) return;
      File->SetFileName(GetDataEngine().GetTempFileName(
          FDataDirectory->Directory(), kCreateTempExtension, File->InMemory(), false));
      const std::string& name = File->FileName();
      createMark.Note(name.substr(name.find_last_of("\\/") + 1));
    };
    stage(FDataFile.get());
    FDataFile->CreateFile();
    TMD5Digest digest{};
    if (Params->Encrypted) {
      DataSession()->AddPassword(Params->Password);
      digest = GetDigestForPassword(Params->Password);
    }
    std::uint8_t digestBytes[16];
    std::memcpy(digestBytes, &digest, sizeof(digestBytes));
    FDataFile->UpdateHeader(Params->LocaleID, Params->UserMajorVersion, Params->UserMinorVersion,
                            Params->Encrypted, digestBytes, Params->Description,
                            Params->IndexPageSize, Params->BlobBlockSize,
                            Params->LastAutoIncID == -1 ? 0 : Params->LastAutoIncID);
    FDataFile->SetFieldDefinitions(static_cast<std::uint16_t>(Params->FieldDefinitions.size()),
                                   Params->FieldDefinitions.data());
    FDataFile->WriteHeader(true);
    FDataFile->WriteFieldDefinitions();
    FDataFile->InitializeBuffers();

    stage(FIndexFile.get());
    FIndexFile->CreateFile();
    FIndexFile->AddPrimaryIndex(Params->IndexDefinitions[kPrimaryIndexPos]);
    for (std::int32_t i = 1; i <= Params->IndexCount && i < kTextIndexPos; ++i) {
      FIndexFile->AddSecondaryIndex(Params->IndexDefinitions[i]);
    }
    FIndexFile->SetIndexDefinition(kTextIndexPos, Params->IndexDefinitions[kTextIndexPos]);
    FIndexFile->WriteHeader(true);
    FIndexFile->WriteIndexDefinitions(true);
    FIndexFile->InitializeBuffers();

    if (HasBlobFields()) {
      stage(FBlobFile.get());
      FBlobFile->CreateFile();
      FBlobFile->WriteHeader(true);
      FBlobFile->InitializeBuffers();
    }
    if (staged) MoveCreatedFilesIntoPlace(finalNames);
  } catch (...) {
    DeleteFilesAfterFailure();
    for (std::size_t i = 0; i < files.size(); ++i) files[i]->SetFileName(finalNames[i]);
    DecUseCount();
    FIsOpen = false;
    FResultLayout.reset();
    FResultIndexes.clear();
    throw;
  }
  // A query's temporary result remembers its layout: its directory may keep
  // it for the next result made the same way (KeepEmptyForReuse).
  if (Params->IsResultSet && FTemporary && FDataFile->Temporary()) {
    FResultLayout = std::make_unique<TCreateTableParams>(*Params);
    FResultIndexes = CurrentIndexDefinitions();
  } else {
    FResultLayout.reset();
    FResultIndexes.clear();
  }
}

std::vector<TIndexDefinition> TDataTable::CurrentIndexDefinitions() const {
  std::vector<TIndexDefinition> definitions;
  const std::uint8_t count = FIndexFile->IndexCount();
  for (std::uint8_t i = 0; i <= count && i < kTextIndexPos; ++i)
    definitions.push_back(FIndexFile->GetIndexDefinition(i));
  definitions.push_back(FIndexFile->GetIndexDefinition(kTextIndexPos));
  return definitions;
}

bool TDataTable::KeepEmptyForReuse() {
  if (FResultLayout == nullptr || IsRemote() || !FIsOpen || FUseCount != 1 || FInTransaction ||
      !FExclusive || FReadOnly || !FTemporary || !FDataFile->Temporary())
    return false;
  if (DataFileSize() + IndexFileSize() + BlobFileSize() > kReusableResultBytes) return false;
  // The index definitions are still those it was made with (compared in
  // place: CurrentIndexDefinitions' order, without building the list).
  const std::uint8_t count = FIndexFile->IndexCount();
  const std::size_t used = std::min<std::size_t>(count, kTextIndexPos - 1) + 2;
  if (used != FResultIndexes.size()) return false;
  for (std::size_t i = 0; i < used; ++i) {
    const std::uint8_t position =
        i + 1 == used ? static_cast<std::uint8_t>(kTextIndexPos) : static_cast<std::uint8_t>(i);
    if (std::memcmp(&FIndexFile->GetIndexDefinition(position), &FResultIndexes[i],
                    sizeof(TIndexDefinition)) != 0)
      return false;
  }
  try {
    EmptyTable();
  } catch (const ETarvelEngineError&) {
    return false;  // the ordinary close drops it
  }
  DecUseCount();
  UnlockAll(false);
  UnlockAllSemaphores();
  ReadUnlockTable();
  WriteUnlockTable();
  return true;
}

bool TDataTable::SameLayout(const TCreateTableParams& Params) const {
  const TCreateTableParams* mine = FResultLayout.get();
  if (mine == nullptr) return false;
  if (mine->LocaleID != Params.LocaleID || mine->UserMajorVersion != Params.UserMajorVersion ||
      mine->UserMinorVersion != Params.UserMinorVersion || mine->IndexCount != Params.IndexCount ||
      mine->LastAutoIncID != Params.LastAutoIncID || mine->BlobBlockSize != Params.BlobBlockSize ||
      mine->IndexPageSize != Params.IndexPageSize || mine->Description != Params.Description ||
      mine->Encrypted != Params.Encrypted || mine->Password != Params.Password ||
      mine->UseTemporaryFlag != Params.UseTemporaryFlag ||
      mine->IsResultSet != Params.IsResultSet ||
      mine->FieldDefinitions.size() != Params.FieldDefinitions.size())
    return false;
  if (!mine->FieldDefinitions.empty() &&
      std::memcmp(mine->FieldDefinitions.data(), Params.FieldDefinitions.data(),
                  mine->FieldDefinitions.size() * sizeof(TFieldDefinition)) != 0)
    return false;
  // The definitions the files hold: the primary index, the secondary ones
  // and the full-text slot.
  for (std::int32_t i = 0; i < kIndexDefinitionCount; ++i) {
    if (i > Params.IndexCount && i != kTextIndexPos) continue;
    if (std::memcmp(&mine->IndexDefinitions[i], &Params.IndexDefinitions[i],
                    sizeof(TIndexDefinition)) != 0)
      return false;
  }
  return true;
}

bool TDataTable::MadeFromResultInput(const std::vector<std::uint8_t>& Input) const {
  return FResultLayout != nullptr && !FResultLayout->ResultInput.empty() &&
         FResultLayout->ResultInput == Input;
}

std::vector<TBufferedFile*> TDataTable::TableFiles() const {
  return {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
}

// The new files are complete: close them, put them in place of any old
// files of the table (each removed under its exclusive hold, so a table
// that another process has open is refused with 11013), the data file
// last, as the table exists once its data file does; then open them again
// under their names.
void TDataTable::MoveCreatedFilesIntoPlace(const std::vector<std::string>& FinalNames) {
  const std::vector<TBufferedFile*> files = TableFiles();
  std::vector<bool> made;
  for (TBufferedFile* file : files) {
    made.push_back(file->IsOpen());
    if (file->IsOpen() && ForceBufferFlush()) file->Flush();
    file->CloseFile();
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!made[i]) continue;
    TEngineFile old;
    old.SetFileName(FinalNames[i]);
    old.SetInMemory(files[i]->InMemory());
    if (old.Exists()) old.DeleteFile();
  }
  for (std::size_t i = files.size(); i-- > 0;) {
    if (made[i]) files[i]->RenameFile(FinalNames[i]);
  }
  for (std::size_t i = 0; i < files.size(); ++i) files[i]->SetFileName(FinalNames[i]);
  FDataFile->OpenFile();
  FIndexFile->OpenFile();
  if (HasBlobFields()) FBlobFile->OpenFile();
}

void TDataTable::DeleteFilesAfterFailure() {
  for (TBufferedFile* file :
       {static_cast<TBufferedFile*>(FDataFile.get()), static_cast<TBufferedFile*>(FIndexFile.get()),
        static_cast<TBufferedFile*>(FBlobFile.get())}) {
    try {
      if (file->IsOpen()) file->CloseFile();
      if (file->Exists()) file->DeleteFile();
    } catch (const ETarvelEngineError&) {
      // The create's own error is the one to report.
    }
  }
  FMissingIndex = false;
  FWrittenTo = false;
}

void TDataTable::DeleteTable() {
  if (IsRemote()) return;
  AssignTableParams(true, false);
  FDataFile->DeleteFile();
  FIndexFile->DeleteFile();
  if (FBlobFile->Exists()) FBlobFile->DeleteFile();
}

void TDataTable::RenameTable(TDataDirectory* NewDataDirectory, const std::string& NewTableName,
                             bool BackupExtensions) {
  if (IsRemote()) return;
  AssignTableParams(true, false);
  const TDataEngine& engine = GetDataEngine();
  const std::string baseName = ExtractTableName(NewTableName, engine.DataExtension);
  struct Kind {
    TBufferedFile* File;
    const std::string& Ext;
    const std::string& BackupExt;
  };
  const Kind kinds[] = {{FDataFile.get(), engine.DataExtension, engine.DataBackupExtension},
                        {FIndexFile.get(), engine.IndexExtension, engine.IndexBackupExtension},
                        {FBlobFile.get(), engine.BlobExtension, engine.BlobBackupExtension}};
  for (const Kind& kind : kinds) {
    const std::string target =
        NewDataDirectory->Directory() +
        ForceFileExt(baseName, engine.DataExtension, BackupExtensions ? kind.BackupExt : kind.Ext);
    if (BackupExtensions) {
      TEngineFile old;
      old.SetFileName(target);
      old.SetInMemory(NewDataDirectory->InMemory());
      if (old.Exists()) old.DeleteFile();
    }
    if (kind.File->Exists()) kind.File->RenameFile(target);
  }
}

void TDataTable::EmptyTable() {
  ClearHeaders();
  FreeBuffers(true, false, false);
}

void TDataTable::EmptyIndex() {
  FIndexFile->ClearHeader();
  FIndexFile->FreeBuffers();
}

std::string TDataTable::IndexBackupName(TDataDirectory* Directory) const {
  const TDataEngine& engine = GetDataEngine();
  return Directory->Directory() +
         ForceFileExt(FTableName, engine.DataExtension, engine.IndexBackupExtension);
}

void TDataTable::CopyFilesTo(const std::string& Folder, const std::string& TableName) {
  FlushBuffers(false, false, false, false, false);
  const TDataEngine& engine = GetDataEngine();
  const std::pair<TBufferedFile*, const std::string*> files[] = {
      {FDataFile.get(), &engine.DataExtension},
      {FIndexFile.get(), &engine.IndexExtension},
      {FBlobFile.get(), &engine.BlobExtension}};
  for (const auto& [file, extension] : files) {
    if (!file->IsOpen()) continue;
    file->CopyToFile(Folder + ForceFileExt(TableName, engine.DataExtension, *extension), 0, nullptr,
                     nullptr, 0);
  }
}

void TDataTable::InternalBackupIndex(TDataDirectory* TempDataDirectory) {
  FlushBuffers(false, false, false, false, false);
  FIndexFile->CopyToFile(IndexBackupName(TempDataDirectory), 0, nullptr, nullptr, 0);
}

void TDataTable::InternalRestoreIndex(TDataDirectory* TempDataDirectory, bool RemoveOnly,
                                      bool RemoveBackup) {
  const std::string backupName = IndexBackupName(TempDataDirectory);
  if (!RemoveOnly) FIndexFile->CopyFromFile(backupName, nullptr, nullptr, 0);
  TEngineFile backup;
  backup.SetFileName(backupName);
  backup.SetInMemory(TempDataDirectory->InMemory());
  if (RemoveBackup) {
    if (backup.Exists()) backup.DeleteFile();
    return;
  }
  if (TempDataDirectory == FDataDirectory || !backup.Exists()) return;
  backup.SetExclusive(true);
  backup.OpenFile();
  try {
    backup.CopyToFile(IndexBackupName(FDataDirectory), 0, nullptr, nullptr, 0);
  } catch (...) {
    try {
      backup.CloseFile();
      backup.DeleteFile();
    } catch (const ETarvelEngineError&) {
    }
    throw;
  }
  backup.CloseFile();
  backup.DeleteFile();
}

// ---- buffers and headers -----------------------------------------------------------

bool TDataTable::HasUnwrittenChanges() const {
  const auto pending = [](const TBufferedFile& File, bool HeaderDirty) {
    return File.IsOpen() && (HeaderDirty || File.WriteQueueCount() > 0);
  };
  return pending(*FDataFile, FDataFile->HeaderIsDirty() || FDataFile->FieldsAreDirty()) ||
         pending(*FIndexFile, FIndexFile->HeaderIsDirty()) ||
         (HasBlobFields() && pending(*FBlobFile, FBlobFile->HeaderIsDirty()));
}

TEngineErrorCode TDataTable::ReadOnlyError() const {
  const bool folderReadOnly = FDataDirectory != nullptr && FDataDirectory->ReadOnly();
  return folderReadOnly ? FDataDirectory->ReadOnlyError() : TARVEL_OSEACCES;
}

void TDataTable::FlushBuffers(bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                              bool ForceBlobHeader, bool ForceOSFlush) {
  if (FReadOnly) {
    // Nothing can be written: a change waiting to be written (or a header
    // the caller forces) is refused, never dropped in silence. The changes
    // are dropped and the headers read again, so that the table shows
    // what its files hold.
    if (!IsRemote() && (ForceDataHeader || ForceIndexHeader || ForceBlobHeader ||
                        HasUnwrittenChanges())) {
      FreeBuffers(false, true, false);
      RaiseTableError(ReadOnlyError());
    }
    return;
  }
  if (FInTransaction) {
    UpdateHeaderStamps(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
    return;
  }
  if (!Journaled()) {
    WriteBuffersAndHeaders(AdjustBuffers, ForceDataHeader, ForceIndexHeader, ForceBlobHeader,
                           ForceOSFlush);
    return;
  }
  if (TCommitJournal* shared = FDataDirectory->CommitJournal()) {
    JoinJournal(*shared);
    WriteBuffersAndHeaders(AdjustBuffers, ForceDataHeader, ForceIndexHeader, ForceBlobHeader,
                           ForceOSFlush);
    return;
  }
  // A table open exclusively too: its cache keeps every change until this
  // flush (spilling past its size, see KeepsChangesCached), which commits
  // them through the journal.
  TCommitJournal journal;
  JoinJournal(journal);
  try {
    WriteBuffersAndHeaders(AdjustBuffers, ForceDataHeader, ForceIndexHeader, ForceBlobHeader,
                           ForceOSFlush);
    journal.Commit(ProperTableName());
  } catch (...) {
    journal.Abandon();
    CommitFailed();
    throw;
  }
}

bool TDataTable::KeepsChangesCached() const {
  return FInTransaction || (FExclusive && !FReadOnly && FIsOpen && Journaled());
}

bool TDataTable::Journaled() const {
  return !IsRemote() && !FTemporary && !FDataDirectory->InMemory() && !FDataFile->InMemory();
}

std::string TDataTable::JournalName() const {
  return FDataDirectory->Directory() + FTableName + TCommitJournal::kJournalExtension;
}

void TDataTable::JoinJournal(TCommitJournal& Journal) {
  // Native paths are found once a table open (the folder's letter case
  // is matched on disk).
  if (FJournalNative.empty() || FFileNatives[0].empty()) {
    FJournalNative = os::NativePath(JournalName());
    FFileNatives[0] = os::NativePath(FDataFile->FileName());
    FFileNatives[1] = os::NativePath(FIndexFile->FileName());
    FFileNatives[2] = os::NativePath(FBlobFile->FileName());
  }
  if (FDataFile->IsOpen()) Journal.Join(FDataFile.get(), FFileNatives[0], FJournalNative, true);
  if (FIndexFile->IsOpen())
    Journal.Join(FIndexFile.get(), FFileNatives[1], FJournalNative, false);
  if (HasBlobFields() && FBlobFile->IsOpen())
    Journal.Join(FBlobFile.get(), FFileNatives[2], FJournalNative, false);
}

bool TDataTable::RecoverJournal(bool FolderJustListed) {
  if (IsRemote() || FTemporary || FDataDirectory->InMemory() || FDataDirectory->ReadOnly() ||
      FTableName.empty())
    return false;
  const TDataSession* session = DataSession();
  const std::int32_t retries = session != nullptr ? session->LockRetries() : 0;
  const std::uint16_t wait = session != nullptr ? session->LockWait() : 0;
  TFolderJournals& journals = FDataDirectory->FolderJournals();
  const std::string journal = FTableName + TCommitJournal::kJournalExtension;
  if (!(FolderJustListed ? journals.MayHoldAsListed(journal) : journals.MayHold(journal))) return false;
  if (FJournalNative.empty()) FJournalNative = os::NativePath(JournalName());
  const std::string& name = FJournalNative;
  for (std::int32_t attempt = 0;; ++attempt) {
    switch (TCommitJournal::RecoverNative(name)) {
      case TCommitJournal::TRecovery::None:
      case TCommitJournal::TRecovery::Dropped:
      case TCommitJournal::TRecovery::Left:
        return false;
      case TCommitJournal::TRecovery::RolledBack:
        DoLog(nullptr, "The files of the table " + ProperTableName() +
                           " were put back as they were before a commit that was interrupted"
                           " (rollback journal " + name + ")");
        return true;
      case TCommitJournal::TRecovery::Failed:
        RaiseTableError(TARVEL_WRITEERR);
      case TCommitJournal::TRecovery::Busy:
        if (attempt >= std::max(retries, 1) * 4) RaiseTableError(TARVEL_READLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int>(wait, 1)));
        break;
    }
  }
}

void TDataTable::WriteBuffersAndHeaders(bool AdjustBuffers, bool ForceDataHeader,
                                        bool ForceIndexHeader, bool ForceBlobHeader,
                                        bool ForceOSFlush) {
  const bool osFlush = ForceOSFlush || ForceBufferFlush();
  bool dataHeaderWritten = false;
  bool dataDefinitionsWritten = false;
  bool otherHeaderWritten = false;
  if (FDataFile->IsOpen()) {
    const bool w = FDataFile->FlushBuffers();
    dataHeaderWritten = FDataFile->WriteHeader(ForceDataHeader || w);
    const bool d = FDataFile->WriteFieldDefinitions();
    dataDefinitionsWritten = d;
    if ((w || dataHeaderWritten || d) && osFlush) FDataFile->Flush();
    if (AdjustBuffers) FDataFile->AdjustBuffers();
  }
  if (FIndexFile->IsOpen()) {
    const bool w = FIndexFile->FlushBuffers();
    const bool h = FIndexFile->WriteHeader(ForceIndexHeader || w);
    const bool d = FIndexFile->WriteIndexDefinitions(false);
    if ((w || h || d) && osFlush) FIndexFile->Flush();
    if (AdjustBuffers) FIndexFile->AdjustBuffers();
    otherHeaderWritten = otherHeaderWritten || h || d;
  }
  if (HasBlobFields() && FBlobFile->IsOpen()) {
    const bool w = FBlobFile->FlushBuffers();
    const bool h = FBlobFile->WriteHeader(ForceBlobHeader || w);
    if ((w || h) && osFlush) FBlobFile->Flush();
    if (AdjustBuffers) FBlobFile->AdjustBuffers();
    otherHeaderWritten = otherHeaderWritten || h;
  }
  // The data header is the change signal of the whole table: it comes with
  // every write in place (definitions included), so that other users, and
  // the look for a journal a killed commit left, see the stamp move.
  if (FDataFile->IsOpen() && !dataHeaderWritten && (otherHeaderWritten || dataDefinitionsWritten)) {
    FDataFile->WriteHeader(true);
    if (osFlush) FDataFile->Flush();
  }
}

void TDataTable::UpdateHeaderStamps(bool UpdateDataHeader, bool UpdateIndexHeader,
                                    bool UpdateBlobHeader) {
  if (UpdateDataHeader && FDataFile->IsOpen()) FDataFile->UpdateHeaderStamp();
  if (UpdateIndexHeader && FIndexFile->IsOpen()) FIndexFile->UpdateHeaderStamp();
  if (UpdateBlobHeader && HasBlobFields() && FBlobFile->IsOpen()) FBlobFile->UpdateHeaderStamp();
}

void TDataTable::FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes) {
  if (FDataFile->IsOpen()) {
    FDataFile->FreeBuffers();
    if (AdjustBuffers) FDataFile->AdjustBuffers();
    if (ReadHeaders) FDataFile->ReadHeader();
  }
  if (FIndexFile->IsOpen()) {
    FIndexFile->FreeBuffers();
    if (AdjustBuffers) FIndexFile->AdjustBuffers();
    if (ReadHeaders) FIndexFile->ReadHeader();
    if (ReadIndexes) FIndexFile->ReadIndexDefinitions();
  }
  if (HasBlobFields() && FBlobFile->IsOpen()) {
    FBlobFile->FreeBuffers();
    if (AdjustBuffers) FBlobFile->AdjustBuffers();
    if (ReadHeaders) FBlobFile->ReadHeader();
  }
}

namespace {

// The most bytes of filter bitmaps a table keeps between statements.
constexpr std::size_t kKeptFilterBitmapBytes = 1 << 20;
// The most filter forms a table remembers.
constexpr std::size_t kKeptFilterForms = 256;

// The last number given to a form, by any table.
std::atomic<std::uint64_t> gLastKeptFilterForm{0};

}  // namespace

std::uint64_t TDataTable::KeptFilterForm(const std::string& Form) {
  const auto found = FKeptFilterForms.find(Form);
  if (found != FKeptFilterForms.end()) return found->second;
  // A forgotten form's bitmaps stay under its number, found only by the
  // filters that took it before; the form met again takes a new one.
  if (FKeptFilterForms.size() >= kKeptFilterForms) FKeptFilterForms.clear();
  const std::uint64_t number = gLastKeptFilterForm.fetch_add(1, std::memory_order_relaxed) + 1;
  FKeptFilterForms.emplace(Form, number);
  return number;
}

const TDataBitmap* TDataTable::KeptFilterBitmap(const std::string& Key,
                                                const TKeptBitmapState& State) const {
  if (FKeptFilterBitmaps.empty() || State != FKeptFilterState) return nullptr;
  const auto found = FKeptFilterBitmaps.find(Key);
  return found == FKeptFilterBitmaps.end() ? nullptr : &found->second;
}

void TDataTable::KeepFilterBitmap(const std::string& Key, const TKeptBitmapState& State,
                                  const TDataBitmap& Bitmap) {
  if (State != FKeptFilterState) {
    FKeptFilterBitmaps.clear();
    FKeptFilterBytes = 0;
    FKeptFilterState = State;
  }
  const std::size_t bytes = static_cast<std::size_t>(Bitmap.BitCount()) / 8 + 1 + Key.size();
  if (FKeptFilterBytes + bytes > kKeptFilterBitmapBytes) return;
  auto [entry, added] = FKeptFilterBitmaps.try_emplace(Key);
  if (!added) return;
  try {
    entry->second.Assign(Bitmap);
  } catch (...) {
    FKeptFilterBitmaps.erase(entry);  // no bitmap is kept half made
    throw;
  }
  FKeptFilterBytes += bytes;
}

void TDataTable::FlushOSBuffers() {
  if (FReadOnly || ForceBufferFlush()) return;
  if (FDataFile->IsOpen()) FDataFile->Flush();
  if (FIndexFile->IsOpen()) FIndexFile->Flush();
  if (FBlobFile->IsOpen()) FBlobFile->Flush();
}

bool TDataTable::PerformChangeDetection() {
  if (!FDataFile->IsOpen()) return false;
  const std::int32_t stamp = FDataFile->LastUpdateStamp();
  const bool unsure = FHeaderUnsure;
  bool changed = FDataFile->CheckForChanges() || unsure;
  if (changed || FJournalProbePending) {
    // A commit a killed process left half-made is undone before anything
    // is read under the lock just taken. It had moved the stamp before its
    // first write in place: an unmoved stamp means nothing to undo.
    FJournalProbePending = false;
    // The header just read may be that half-made commit's, and another
    // process may put the commit back between that read and the look for
    // its journal here (which then finds none): the header is read again
    // after the look, whoever put the commit back. Until then it is not
    // known to be the files' (also when the look fails).
    FHeaderUnsure = true;
    RecoverJournal();
    FDataFile->ReadHeader();
    FHeaderUnsure = false;
    changed = unsure || FDataFile->LastUpdateStamp() != stamp;
  }
  if (!changed) return false;
  FDataFile->FreeBuffers();
  if (FIndexFile->IsOpen()) {
    FIndexFile->ReadHeader();
    FIndexFile->FreeBuffers();
  }
  if (HasBlobFields() && FBlobFile->IsOpen()) {
    FBlobFile->ReadHeader();
    FBlobFile->FreeBuffers();
  }
  return true;
}

void TDataTable::CutUnusedSpace() {
  FDataFile->CutUnusedSpace();
  if (!FMissingIndex) FIndexFile->CutUnusedSpace();
  if (HasBlobFields() && FBlobFile->IsOpen()) FBlobFile->CutUnusedSpace();
}

void TDataTable::ReadHeaders() {
  FDataFile->ReadHeader();
  FIndexFile->ReadHeader();
  if (HasBlobFields()) FBlobFile->ReadHeader();
}

void TDataTable::CheckHeaders() {
  FDataFile->CheckHeader();
  if (!FMissingIndex) FIndexFile->CheckHeader();
  if (HasBlobFields()) FBlobFile->CheckHeader();
}

void TDataTable::ClearHeaders() {
  if (FDataFile->IsOpen()) FDataFile->ClearHeader();
  if (FIndexFile->IsOpen()) FIndexFile->ClearHeader();
  if (HasBlobFields() && FBlobFile->IsOpen()) FBlobFile->ClearHeader();
}

void TDataTable::ClearIndexHeader() { FIndexFile->ClearHeader(); }

void TDataTable::RepairHeaders(TDataCursor* DataCursor, bool VerifyOnly, bool& DataValid,
                               bool& IndexValid, bool& BlobValid) {
  DataValid = FDataFile->RepairHeader(DataCursor, VerifyOnly);
  IndexValid = FIndexFile->RepairHeader(DataCursor, VerifyOnly);
  BlobValid = HasBlobFields() ? FBlobFile->RepairHeader(DataCursor, VerifyOnly) : true;
}

void TDataTable::UpdateDataHeader(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                                  std::uint16_t NewUserMinorVersion, bool NewEncrypted,
                                  const std::string& NewPassword,
                                  const std::string& NewDescription,
                                  std::int32_t NewIndexPageSize, std::int32_t NewBlobBlockSize,
                                  std::int32_t NewLastAutoIncID) {
  TMD5Digest digest{};
  if (NewEncrypted) digest = GetDigestForPassword(NewPassword);
  std::uint8_t digestBytes[16];
  std::memcpy(digestBytes, &digest, sizeof(digestBytes));
  FDataFile->UpdateHeader(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                          digestBytes, NewDescription, NewIndexPageSize, NewBlobBlockSize,
                          NewLastAutoIncID);
}

void TDataTable::GetBlobHeader(TBlobHeader& Header) const {
  if (HasBlobFields()) FBlobFile->GetHeader(Header);
}

// ---- record, page and block buffers ------------------------------------------------

bool TDataTable::GetRecord(TDataCursor* DataCursor, std::int32_t RecordNum, bool ReadAhead,
                           std::uint8_t Direction, TRecord*& RecordToGet) {
  TBuffer* buffer = nullptr;
  const bool result = FDataFile->GetBuffer(DataCursor, 0, RecordNum, ReadAhead, Direction, buffer);
  RecordToGet = static_cast<TRecord*>(buffer);
  return result;
}

std::unique_ptr<TRecord> TDataTable::CreateRecord() {
  std::unique_ptr<TRecord> record;
  // In the order they were freed: a cursor's four records go to the next
  // cursor's same four.
  if (!FSpareRecords.empty()) {
    record = std::move(FSpareRecords.front());
    FSpareRecords.erase(FSpareRecords.begin());
  }
  // A kept record serves when it is of the data file as it is now: the
  // same file object and memory of the file's buffer size.
  if (record == nullptr || record->BufferedFile() != FDataFile.get() || !record->Renew())
    record = std::make_unique<TRecord>(FDataFile.get());
  record->Initialize(0);
  return record;
}

void TDataTable::FreeRecord(std::unique_ptr<TRecord>& ExistingRecord) {
  if (ExistingRecord != nullptr && FSpareRecords.size() < kSpareRecordCount &&
      ExistingRecord->BufferedFile() == FDataFile.get()) {
    if (FSpareRecords.capacity() == 0) FSpareRecords.reserve(kSpareRecordCount);
    FSpareRecords.push_back(std::move(ExistingRecord));
  }
  ExistingRecord.reset();
}

std::unique_ptr<TPage> TDataTable::CreatePage(std::uint8_t IndexPos) {
  std::unique_ptr<TPage> page = std::move(FSparePage);
  if (page == nullptr || !page->Renew()) page = std::make_unique<TPage>(FIndexFile.get());
  page->Clear(IndexPos);
  return page;
}

void TDataTable::FreePage(std::unique_ptr<TPage>& ExistingPage) {
  if (ExistingPage != nullptr && FSparePage == nullptr &&
      ExistingPage->BufferedFile() == FIndexFile.get())
    FSparePage = std::move(ExistingPage);
  ExistingPage.reset();
}

bool TDataTable::GetBlock(TDataCursor* DataCursor, std::int32_t BlockNum, bool ReadAhead,
                          std::uint8_t Direction, TBlock*& BlockToGet) {
  TBuffer* buffer = nullptr;
  const bool result = FBlobFile->GetBuffer(DataCursor, 0, BlockNum, ReadAhead, Direction, buffer);
  BlockToGet = static_cast<TBlock*>(buffer);
  return result;
}

// ---- password and cipher -------------------------------------------------------------

TDataPassword* TDataTable::GetDataPassword(const std::string& Value) const {
  return DataSession()->GetDataPassword(Value);
}

TDataPassword* TDataTable::CheckForDigest(const TMD5Digest& Value) const {
  return DataSession()->FindDigestPassword(Value);
}

bool TDataTable::AskForPassword() { return DataSession()->AskForPassword(); }

TMD5Digest TDataTable::GetDigestForPassword(const std::string& Value) {
  for (;;) {
    if (TDataPassword* known = GetDataPassword(Value)) {
      FDataPassword->Copy(*known);
      TMD5Digest digest = known->Digest();
      GetDataEngine().Encrypt(known->Data(), &digest, sizeof(digest));
      return digest;
    }
    if (!AskForPassword()) RaiseTableError(TARVEL_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::VerifyDigest(const std::uint8_t (&Digest)[16]) {
  TMD5Digest value;
  std::memcpy(&value, Digest, sizeof(value));
  for (;;) {
    if (TDataPassword* known = CheckForDigest(value)) {
      FDataPassword->Copy(*known);
      return;
    }
    if (!AskForPassword()) RaiseTableError(TARVEL_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::Encrypt(void* Buffer, std::int32_t BufferSize) {
  if (FDataPassword->Data() == nullptr) RaiseTableError(TARVEL_NOTSUFFTABLERIGHTS);
  GetDataEngine().Encrypt(FDataPassword->Data(), Buffer, BufferSize);
}

void TDataTable::Decrypt(void* Buffer, std::int32_t BufferSize) {
  if (FDataPassword->Data() == nullptr) RaiseTableError(TARVEL_NOTSUFFTABLERIGHTS);
  GetDataEngine().Decrypt(FDataPassword->Data(), Buffer, BufferSize);
}

void TDataTable::DecryptParts(void* Buffer, std::int32_t BufferSize,
                              std::span<const TCipherPart> Parts) {
  if (FDataPassword->Data() == nullptr) RaiseTableError(TARVEL_NOTSUFFTABLERIGHTS);
  GetDataEngine().DecryptParts(FDataPassword->Data(), Buffer, BufferSize, Parts);
}

void TDataTable::InitializePassword(const std::string& Password) {
  FDataPassword->Initialize(Password);
}

// ---- remote table facts ----------------------------------------------------------------

// A Boolean of a reply is one byte (any value but 0 is true); a reply that
// does not hold exactly one byte there is damaged.
bool TDataTable::UnpackBoolean() {
  std::uint8_t value = 0;
  if (Unpack(&value, 1) != 1) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  return value != 0;
}

void TDataTable::UnpackStaticTableInfo() {
  const bool readOnly = UnpackBoolean();
  const bool markedReadOnly = UnpackBoolean();
  FReadOnly = readOnly || markedReadOnly;
  FMarkedReadOnly = markedReadOnly;
  FDataFile->UnpackStaticTableInfo();
  FIndexFile->UnpackStaticTableInfo();
  // The server sends the BLOB header for every table.
  FBlobFile->UnpackStaticTableInfo();
}

void TDataTable::UnpackVariableTableInfo() { FDataFile->UnpackVariableTableInfo(); }

void TDataTable::LocalUnpackVariableTableInfo(TDataCursor* DataCursor) {
  FDataFile->LocalUnpackVariableTableInfo(DataCursor);
}

void TDataTable::TakeVariableTableInfo(std::int32_t RecordsUsed, std::int32_t LastAutoInc,
                                       double LastUpdated, std::int32_t RecordCount) {
  FDataFile->TakeVariableTableInfo(RecordsUsed, LastAutoInc, LastUpdated, RecordCount);
}

// ---- owner services of the files ---------------------------------------------------------

bool TDataTable::ForceBufferFlush() const {
  const TDataSession* session = DataSession();
  return session != nullptr && session->ForceBufferFlush();
}

// The cursor takes the read lock around its operations; a miss outside
// one (no table lock, shared, not marked read-only) takes it here so that
// the block read comes from a consistent table.
bool TDataTable::ReadLockForCacheMiss(TDataCursor* /*DataCursor*/) {
  const TDataSession* session = DataSession();
  if (session != nullptr && session->StrictChangeDetection()) return false;
  if (FExclusive || FMarkedReadOnly || FTableLock) return false;
  return ReadLockTable();
}

// The cursor's read-ahead counts (through the cursor hooks); without a
// cursor one block is read. A count is kept within 1..Buffers whatever the
// cursor answers.
std::int32_t TDataTable::RecordReadAhead(TDataCursor* DataCursor, std::uint8_t Direction,
                                         std::int32_t Buffers) {
  if (DataCursor == nullptr || Buffers <= 1) return 1;
  const std::int32_t count = GetDataCursorHooks().ReadAhead(DataCursor, Buffers, Direction);
  return std::clamp(count, 1, Buffers);
}

void TDataTable::RecordsAhead(TDataCursor* DataCursor, std::uint8_t Direction,
                              std::int32_t Limit, std::vector<std::int32_t>& Numbers) {
  if (DataCursor != nullptr && Limit > 0)
    GetDataCursorHooks().RecordsAhead(DataCursor, Direction, Limit, Numbers);
}

// The cursor's BLOB block read-ahead count (the BLOB file caps it by its
// read-ahead buffers).
std::int32_t TDataTable::BlobReadAheadBlocks(TDataCursor* DataCursor) {
  if (DataCursor == nullptr) return 1;
  return std::max(GetDataCursorHooks().GetReadAheadBlocks(DataCursor, INT32_MAX), 1);
}

// A line of a header check or repair goes to the cursor's log callback;
// a line no cursor takes (no cursor, or no cursor unit) goes to the
// directory's log callback, so that it is never lost.
void TDataTable::DoLog(TDataCursor* DataCursor, const std::string& Text) {
  if (DataCursor != nullptr && GetDataCursorHooks().DoLog(DataCursor, Text)) return;
  if (FDataDirectory != nullptr) FDataDirectory->DoLog(Text);
}

std::int32_t TDataTable::Unpack(void* Buffer, std::int32_t BufferSize) {
  return DataSession()->Unpack(Buffer, BufferSize);
}

void TDataTable::UnpackString(std::string& Text) { DataSession()->UnpackString(Text); }

// The cursor's copy of its last reply (through the cursor hooks); without
// a cursor there is no such copy and the reply counts as damaged.
std::int32_t TDataTable::LocalUnpack(TDataCursor* DataCursor, void* Buffer,
                                     std::int32_t BufferSize) {
  if (DataCursor == nullptr) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  return GetDataCursorHooks().LocalUnpack(DataCursor, Buffer, BufferSize);
}

Currency TDataTable::RemoteEngineVersion() const {
  return FDataDirectory != nullptr ? FDataDirectory->RemoteEngineVersion() : Currency{};
}

}  // namespace tarvel
