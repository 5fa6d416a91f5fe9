// TDataCursor: creating, deleting, renaming and emptying a table, and the
// file swaps that optimize, copy and alteration use.
//
// A closed cursor names a table of its directory; the operations that need
// the table open (emptying) open and close it themselves. The files are
// the directory's business (TDataDirectory::CreateDataTable,
// RenameDataTable, DeleteDataTable): a table's files are ".dat", ".idx"
// and, with BLOB fields, ".blb"; the backup extensions are ".dbk", ".ibk"
// and ".bbk".
//
// Preconditions, checked in this order before anything changes:
//
//   operation                  commit open        not open   exclusive  not read-only
//                              transaction        (10031)    (10253)    (11013)
//   CreateTable                yes                           yes        yes
//   DeleteTable, RenameTable   yes                yes
//   EmptyTable                 yes                           yes        yes

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {

using cursorcalls::PackTableStructure;
using cursorcalls::PackTextParams;
using cursorcalls::RemoteCall;

namespace {

std::int32_t RoundUpTo8(std::int32_t Value) {
  if (Value > INT32_MAX - 7) return Value;
  return (Value + 7) / 8 * 8;
}

// Words as a stop-word list of the locale (sorted, equal words once). The
// sort compares under the locale, which costs more than the rest of
// creating a query's small result table: the list made last in this thread
// is kept and handed out again for the same words and locale.
const TLocaleStringList& SortedStopWords(std::int32_t LocaleID,
                                         const std::vector<std::string>& Words) {
  struct TKept {
    bool Valid = false;
    std::int32_t LocaleID = 0;
    std::vector<std::string> Words;
    TLocaleStringList List;
  };
  thread_local TKept kept;
  if (!kept.Valid || kept.LocaleID != LocaleID || kept.Words != Words) {
    kept.Valid = false;
    kept.List.Clear();
    kept.List.SetLocaleID(LocaleID);
    for (const std::string& word : Words) kept.List.Add(word);
    kept.LocaleID = LocaleID;
    kept.Words = Words;
    kept.Valid = true;
  }
  return kept.List;
}

}  // namespace

void TDataCursor::CreateTable(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                              std::uint16_t NewUserMinorVersion, bool NewEncrypted,
                              const std::string& NewPassword, const std::string& NewDescription,
                              std::int32_t NewIndexPageSize, std::int32_t NewBlobBlockSize,
                              std::int32_t NewLastAutoIncID, const TTextIndexParams& NewTextParams,
                              bool OverwriteExisting, std::uint16_t NewFieldCount,
                              TFieldDefinition* NewFieldDefinitions, std::uint8_t NewIndexCount,
                              TIndexDefinition* NewIndexDefinitions, bool OpenAfterCreate) {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  NewIndexPageSize = RoundUpTo8(NewIndexPageSize);
  NewBlobBlockSize = RoundUpTo8(NewBlobBlockSize);
  VerifyTableStructure(NewLocaleID, NewEncrypted, NewPassword, NewIndexPageSize, NewBlobBlockSize,
                       NewFieldCount, NewFieldDefinitions, NewIndexCount, NewIndexDefinitions,
                       false);
  if (!OverwriteExisting && FDataDirectory->DataTableExists(FTableName, false, FTemporary))
    RaiseCursorError(TARVEL_TABLEEXISTS);

  TCreateTableParams params;
  params.LocaleID = NewLocaleID;
  params.UserMajorVersion = NewUserMajorVersion;
  params.UserMinorVersion = NewUserMinorVersion;
  params.FieldDefinitions.assign(NewFieldDefinitions, NewFieldDefinitions + NewFieldCount);
  for (std::int32_t i = 0; i < kIndexDefinitionCount; ++i)
    params.IndexDefinitions[i] = NewIndexDefinitions[i];
  params.IndexCount = NewIndexCount;
  params.LastAutoIncID = NewLastAutoIncID;
  params.BlobBlockSize = NewBlobBlockSize;
  params.IndexPageSize = NewIndexPageSize;
  params.Description = NewDescription;
  params.Encrypted = NewEncrypted;
  params.Password = NewPassword;
  params.IsResultSet = FResultSet;

  // A query's temporary result takes an emptied one of the same layout that
  // its directory kept, under that table's name.
  TDirectoryTable* table = nullptr;
  if (FResultSet && FTemporary && !IsRemote()) {
    table = FDataDirectory->TakeSpareResultTable(params);
    if (table != nullptr) FTableName = table->TableName();
  }
  if (table == nullptr)
    table = FDataDirectory->CreateDataTable(FTableName, &params, FResultSet, FTemporary);
  FDataTable = dynamic_cast<TDataTable*>(table);
  if (FDataTable == nullptr) {
    FDataDirectory->CloseDataTable(table, true, FResultSet, FSourceTable, FSystemOpen);
    RaiseCursorError(TARVEL_OSENOENT);
  }
  FIsOpen = true;
  try {
    if (IsRemote()) {
      RemoteCall(
          *this, REQUEST_CREATETABLE,
          [&] {
            Pack(&FRemoteID, 4);
            PackString(FTableName);
            std::uint8_t flag = FTemporary ? 1 : 0;
            Pack(&flag, 1);
            Pack(&NewLocaleID, 4);
            Pack(&NewUserMajorVersion, 2);
            Pack(&NewUserMinorVersion, 2);
            flag = NewEncrypted ? 1 : 0;
            Pack(&flag, 1);
            PackString(NewPassword);
            PackString(NewDescription);
            Pack(&NewIndexPageSize, 4);
            Pack(&NewBlobBlockSize, 4);
            Pack(&NewLastAutoIncID, 4);
            PackTextParams(*this, NewTextParams);
            flag = OverwriteExisting ? 1 : 0;
            Pack(&flag, 1);
            PackTableStructure(*this, NewFieldCount, NewFieldDefinitions, NewIndexCount,
                               NewIndexDefinitions);
          },
          [] {});
    } else {
      // The engine's defaults under the table's locale; a given list
      // replaces the words, a non-empty set its default set.
      FLocaleID = NewLocaleID;
      std::vector<std::string> defaults;
      TCharSet spaceChars, includeChars;
      GetDataEngine().GetDefaultTextIndexParams(defaults, spaceChars, includeChars);
      const TLocaleStringList& words = SortedStopWords(
          NewLocaleID, NewTextParams.StopWords != nullptr ? *NewTextParams.StopWords : defaults);
      if (NewTextParams.SpaceChars.any()) spaceChars = NewTextParams.SpaceChars;
      if (NewTextParams.IncludeChars.any()) includeChars = NewTextParams.IncludeChars;
      // As SetTextIndexParams, without sorting the sorted list again.
      FTextStopWords = words;
      FTextSpaceChars = spaceChars;
      FTextIncludeChars = includeChars;
      FTextParamsDirty = true;
      FTextParamsRead = true;
    }
    if (OpenAfterCreate) {
      FIsOpen = false;
      OpenCursor(false, true);
    } else {
      CloseCursor(false);
    }
  } catch (...) {
    FIsOpen = FDataTable != nullptr;
    try {
      CloseCursor(false);
    } catch (...) {
    }
    throw;
  }
}

void TDataCursor::DeleteTable() {
  CheckTransaction();
  CheckNotOpen();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  FDataDirectory->DeleteDataTable(FTableName);
  if (!IsRemote()) return;
  RemoteCall(
      *this, REQUEST_DELETETABLE,
      [&] {
        Pack(&FRemoteID, 4);
        PackString(FTableName);
      },
      [] {});
}

void TDataCursor::RenameTable(const std::string& NewTableName) {
  CheckTransaction();
  CheckNotOpen();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  FDataDirectory->RenameDataTable(FTableName, FDataDirectory, NewTableName, false);
  if (IsRemote())
    RemoteCall(
        *this, REQUEST_RENAMETABLE,
        [&] {
          Pack(&FRemoteID, 4);
          PackString(FTableName);
          PackString(NewTableName);
        },
        [] {});
  // The cursor names the table by its new name from now on.
  FTableName = NewTableName;
}

void TDataCursor::EmptyTable() {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  const bool wasOpen = FIsOpen;
  if (!wasOpen) OpenCursor(false, false);
  try {
    if (IsRemote()) {
      RemoteCall(
          *this, REQUEST_EMPTYTABLE,
          [&] {
            Pack(&FRemoteID, 4);
          },
          [&] {
            UnpackCursorInfo();
          });
    } else {
      // The full-text parameters live in the index file: read them before
      // it is emptied and write them back after.
      GetTextIndexParams();
      FDataTable->EmptyTable();
      FTextParamsDirty = true;
      FTextParamsRead = true;
      RefreshRangeAndFilters();
      SetToBegin();
    }
  } catch (...) {
    if (!wasOpen) {
      try {
        CloseCursor(false);
      } catch (...) {
      }
    }
    throw;
  }
  if (!wasOpen) CloseCursor(false);
}

void TDataCursor::EmptyIndex() { FDataTable->EmptyIndex(); }

void TDataCursor::InternalBackupTable() {
  FDataDirectory->RenameDataTable(FTableName, FDataDirectory, FTableName, true);
}

void TDataCursor::InternalRestoreTable(TDataDirectory* ActualDataDirectory,
                                       const std::string& ActualTableName) {
  FDataDirectory->RenameDataTable(FTableName, ActualDataDirectory, ActualTableName, false);
}

void TDataCursor::InternalBackupIndex(TDataDirectory* TempDataDirectory) {
  FDataTable->InternalBackupIndex(TempDataDirectory);
}

void TDataCursor::InternalRestoreIndex(TDataDirectory* TempDataDirectory, bool RemoveOnly,
                                       bool RemoveBackup) {
  FDataTable->InternalRestoreIndex(TempDataDirectory, RemoveOnly, RemoveBackup);
}

}  // namespace tarvel
