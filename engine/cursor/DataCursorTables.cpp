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

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextIndex.h"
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

// The engine's default stop words as a sorted list of the locale, kept as
// SortedStopWords keeps a given list.
const TLocaleStringList& SortedDefaultStopWords(std::int32_t LocaleID) {
  struct TKept {
    bool Valid = false;
    std::int32_t LocaleID = 0;
    TLocaleStringList List;
  };
  thread_local TKept kept;
  if (!kept.Valid || kept.LocaleID != LocaleID) {
    kept.Valid = false;
    kept.List.Clear();
    kept.List.SetLocaleID(LocaleID);
    for (const char* word : kDefaultTextIndexStopWords) kept.List.Add(word);
    kept.LocaleID = LocaleID;
    kept.Valid = true;
  }
  return kept.List;
}

// The arguments of a table creation as given, before the structure check
// (TCreateTableParams::ResultInput): the definitions in use only.
std::vector<std::uint8_t> ResultInput(std::int32_t LocaleID, std::uint16_t UserMajorVersion,
                                      std::uint16_t UserMinorVersion, bool Encrypted,
                                      const std::string& Password, const std::string& Description,
                                      std::int32_t IndexPageSize, std::int32_t BlobBlockSize,
                                      std::int32_t LastAutoIncID, std::uint16_t FieldCount,
                                      const TFieldDefinition* FieldDefinitions,
                                      std::uint8_t IndexCount,
                                      const TIndexDefinition* IndexDefinitions) {
  const std::size_t indexes = std::min<std::size_t>(IndexCount, kTextIndexPos - 1) + 2;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(64 + Password.size() + Description.size() +
                FieldCount * sizeof(TFieldDefinition) + indexes * sizeof(TIndexDefinition));
  // Each part is appended by growing the bytes and copying into them.
  auto put = [&](const void* Data, std::size_t Size) {
    if (Size == 0) return;
    const std::size_t at = bytes.size();
    bytes.resize(at + Size);
    std::memcpy(bytes.data() + at, Data, Size);
  };
  auto putText = [&](const std::string& Text) {
    const std::uint64_t size = Text.size();
    put(&size, sizeof(size));
    put(Text.data(), Text.size());
  };
  const std::uint8_t encrypted = Encrypted ? 1 : 0;
  put(&LocaleID, sizeof(LocaleID));
  put(&UserMajorVersion, sizeof(UserMajorVersion));
  put(&UserMinorVersion, sizeof(UserMinorVersion));
  put(&encrypted, sizeof(encrypted));
  putText(Password);
  putText(Description);
  put(&IndexPageSize, sizeof(IndexPageSize));
  put(&BlobBlockSize, sizeof(BlobBlockSize));
  put(&LastAutoIncID, sizeof(LastAutoIncID));
  put(&FieldCount, sizeof(FieldCount));
  put(FieldDefinitions, FieldCount * sizeof(TFieldDefinition));
  put(&IndexCount, sizeof(IndexCount));
  put(IndexDefinitions, (indexes - 1) * sizeof(TIndexDefinition));
  put(&IndexDefinitions[kTextIndexPos], sizeof(TIndexDefinition));
  return bytes;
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
  // A query's temporary result takes an emptied one that its directory
  // kept, under that table's name: first one made from the same arguments
  // as given (they checked and normalised to its layout then, and so would
  // now: the definitions are normalised from it, unchecked), else one whose
  // layout the checked arguments match.
  const bool spareResult = FResultSet && FTemporary && !IsRemote();
  std::vector<std::uint8_t> resultInput;
  TDirectoryTable* table = nullptr;
  if (spareResult) {
    resultInput = ResultInput(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                              NewPassword, NewDescription, NewIndexPageSize, NewBlobBlockSize,
                              NewLastAutoIncID, NewFieldCount, NewFieldDefinitions, NewIndexCount,
                              NewIndexDefinitions);
    // (A creation that may not overwrite checks and tests the name first.)
    if (OverwriteExisting) table = FDataDirectory->TakeSpareResultTable(resultInput);
    if (table != nullptr) {
      FTableName = table->TableName();
      if (const auto* kept = dynamic_cast<const TDataTable*>(table); kept != nullptr) {
        const TCreateTableParams& layout = *kept->ResultLayout();
        std::copy(layout.FieldDefinitions.begin(), layout.FieldDefinitions.end(),
                  NewFieldDefinitions);
        for (std::int32_t i = 0; i <= NewIndexCount && i < kTextIndexPos; ++i)
          NewIndexDefinitions[i] = layout.IndexDefinitions[i];
        NewIndexDefinitions[kTextIndexPos] = layout.IndexDefinitions[kTextIndexPos];
      }
    }
  }
  // An unnamed temporary result that reuses no kept table is named now.
  if (table == nullptr && FTableName.empty() && FResultSet && FTemporary) {
    FTableName = ExtractTableName(FDataDirectory->GetTempDataTableName(),
                                  GetDataEngine().DataExtension);
    if (!FUnnamedResultLabel.empty())
      SetErrorTableName(FUnnamedResultLabel + " (" + FTableName + ")");
  }
  if (table == nullptr) {
    VerifyTableStructure(NewLocaleID, NewEncrypted, NewPassword, NewIndexPageSize,
                         NewBlobBlockSize, NewFieldCount, NewFieldDefinitions, NewIndexCount,
                         NewIndexDefinitions, false);
    if (!OverwriteExisting && FDataDirectory->DataTableExists(FTableName, false, FTemporary))
      RaiseCursorError(TARVEL_TABLEEXISTS);

    TCreateTableParams params;
    params.LocaleID = NewLocaleID;
    params.UserMajorVersion = NewUserMajorVersion;
    params.UserMinorVersion = NewUserMinorVersion;
    params.FieldDefinitions.assign(NewFieldDefinitions, NewFieldDefinitions + NewFieldCount);
    // The definitions in use (the primary, the secondary ones and the
    // full-text slot); the free positions stay zero.
    for (std::int32_t i = 0; i <= NewIndexCount && i < kTextIndexPos; ++i)
      params.IndexDefinitions[i] = NewIndexDefinitions[i];
    params.IndexDefinitions[kTextIndexPos] = NewIndexDefinitions[kTextIndexPos];
    params.IndexCount = NewIndexCount;
    params.LastAutoIncID = NewLastAutoIncID;
    params.BlobBlockSize = NewBlobBlockSize;
    params.IndexPageSize = NewIndexPageSize;
    params.Description = NewDescription;
    params.Encrypted = NewEncrypted;
    params.Password = NewPassword;
    params.IsResultSet = FResultSet;
    params.ResultInput = std::move(resultInput);

    if (spareResult) {
      table = FDataDirectory->TakeSpareResultTable(params);
      if (table != nullptr) FTableName = table->TableName();
    }
    if (table == nullptr)
      table = FDataDirectory->CreateDataTable(FTableName, &params, FResultSet, FTemporary);
  }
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
      const TLocaleStringList& words = NewTextParams.StopWords != nullptr
                                           ? SortedStopWords(NewLocaleID, *NewTextParams.StopWords)
                                           : SortedDefaultStopWords(NewLocaleID);
      const TCharSet spaceChars = NewTextParams.SpaceChars.any() ? NewTextParams.SpaceChars
                                                                 : DefaultTextIndexSpaceChars();
      const TCharSet includeChars = NewTextParams.IncludeChars.any()
                                        ? NewTextParams.IncludeChars
                                        : DefaultTextIndexIncludeChars();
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
