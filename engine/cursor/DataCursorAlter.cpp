// TDataCursor: changing a table's structure (AlterTable).
//
// The cheapest of three ways is chosen:
//
//   full rebuild   the record layout or anything the files depend on
//                  changes (encryption, password, page or block size,
//                  locale, field count, a field definition by position):
//                  a new table is filled record by record in a work
//                  database and swapped in by renaming (one swap that the
//                  next open finishes when the process dies midway);
//                  nothing of the old table is written before the swap.
//   index rebuild  only index definitions, the secondary index count or the
//                  full-text parameters change: a copy of the table's files
//                  (in its folder) gets the new definitions and header and
//                  every index rebuilt from the records, and is swapped in
//                  the same way, the old index file kept as the index
//                  backup; a stop drops the copy.
//   in place       only names, descriptions or header values change: they
//                  are written to a copy of the table's files, swapped in
//                  the same way, so that they change as one.
//
// Fields of the old and new structure are matched by field number. Values
// or records that cannot be carried over go to the data-lost callback,
// which may stop the alteration (the table then keeps its old structure
// and data) or stop being asked. Without a callback a loss is refused: the
// alteration raises the loss's error and leaves the table as it was.
//
// Records that violate a unique index in an index rebuild are discarded
// (from the copy) only once the rebuild has finished.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/MaintenanceWork.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/database/TableSwap.h"
#include "engine/expr/ValueConversion.h"

namespace tarvel {

using cursorcalls::PackTableStructure;
using cursorcalls::PackTextParams;
using cursorcalls::RemoteCall;
using cursorcalls::SendFlag;

namespace {

std::string FieldNameOf(const TFieldDefinition& Field) {
  return GetShortString(Field.FieldName, kMaxFieldNameLength);
}

bool SameWords(const TLocaleStringList& A, const std::vector<std::string>& B,
               std::int32_t LocaleID) {
  if (A.Count() != static_cast<std::int32_t>(B.size())) return false;
  for (std::int32_t i = 0; i < A.Count(); ++i) {
    std::string a = A.Strings(i), b = B[static_cast<std::size_t>(i)];
    LocaleUpperCase(LocaleID, a.data(), a.size());
    LocaleUpperCase(LocaleID, b.data(), b.size());
    if (a != b) return false;
  }
  return true;
}

}  // namespace

void TDataCursor::UpdateDataHeader(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                                   std::int32_t NewLastAutoIncID, std::int32_t NewBlobBlockSize,
                                   std::int32_t NewIndexPageSize,
                                   const std::string& NewDescription,
                                   const std::string& NewPassword, bool NewEncrypted,
                                   std::uint16_t NewUserMinorVersion) {
  FDataTable->UpdateDataHeader(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                               NewPassword, NewDescription, NewIndexPageSize, NewBlobBlockSize,
                               NewLastAutoIncID);
}

// One loss: asked of the callback while StopAsking is false; without a
// callback the loss is refused with Error (the caller undoes the work).
void TDataCursor::ReportDataLost(TDataLossCause Cause, const std::string& Context,
                                 TEngineErrorCode Error, bool& Continue, bool& StopAsking) {
  if (FDataLostCallback == nullptr) {
    if (Cause == dlKeyViolation) RaiseCursorError(Error, {}, Context);
    if (Cause == dlFieldDeletion || Cause == dlFieldConversion)
      RaiseCursorError(Error, Context, {}, "The values of field " + Context + " would be lost");
    RaiseCursorError(Error, Context);
  }
  if (StopAsking) return;
  DoDataLost(Cause, Context, Continue, StopAsking);
}

void TDataCursor::AlterTable(std::int32_t NewLocaleID, std::uint16_t NewUserMajorVersion,
                             std::uint16_t NewUserMinorVersion, bool NewEncrypted,
                             const std::string& NewPassword, const std::string& NewDescription,
                             std::int32_t NewIndexPageSize, std::int32_t NewBlobBlockSize,
                             std::int32_t NewLastAutoIncID, const TTextIndexParams& NewTextParams,
                             bool SuppressBackups, bool SendProgress, bool SendDataLost,
                             std::uint16_t NewFieldCount, TFieldDefinition* NewFieldDefinitions,
                             std::uint8_t NewIndexCount, TIndexDefinition* NewIndexDefinitions) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  auto roundUp = [](std::int32_t Value) { return Value > INT32_MAX - 7 ? Value : (Value + 7) / 8 * 8; };
  NewIndexPageSize = roundUp(NewIndexPageSize);
  NewBlobBlockSize = roundUp(NewBlobBlockSize);
  VerifyTableStructure(NewLocaleID, NewEncrypted, NewPassword, NewIndexPageSize, NewBlobBlockSize,
                       NewFieldCount, NewFieldDefinitions, NewIndexCount, NewIndexDefinitions,
                       false);
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_ALTERTABLE,
        [&] {
          Pack(&FRemoteID, 4);
          PackString(FTableName);
          Pack(&NewLocaleID, 4);
          Pack(&NewUserMajorVersion, 2);
          Pack(&NewUserMinorVersion, 2);
          SendFlag(*this, NewEncrypted);
          PackString(NewPassword);
          PackString(NewDescription);
          Pack(&NewIndexPageSize, 4);
          Pack(&NewBlobBlockSize, 4);
          Pack(&NewLastAutoIncID, 4);
          PackTextParams(*this, NewTextParams);
          SendFlag(*this, SuppressBackups);
          SendFlag(*this, SendProgress);
          SendFlag(*this, SendDataLost);
          PackTableStructure(*this, NewFieldCount, NewFieldDefinitions, NewIndexCount,
                             NewIndexDefinitions);
        },
        [] {});
    return;
  }

  OpenCursor(false, false);
  TWorkDatabase work;
  TWorkTableMark mark;
  std::unique_ptr<TDataCursor> target;
  std::string workName;
  TDataDirectory* workDirectory = nullptr;
  bool addedPassword = false;
  TDataSession* session = DataSession();
  try {
    InternalSetIndexPos(kNoIndexPos);
    work.OpenFor(*this, false);
    if (NewLastAutoIncID == -1) NewLastAutoIncID = LastAutoIncID();
    FTextParamsRead = false;
    GetTextIndexParams();
    std::vector<std::string> newWords;
    if (NewTextParams.StopWords != nullptr) newWords = *NewTextParams.StopWords;
    else
      for (std::int32_t i = 0; i < FTextStopWords.Count(); ++i) newWords.push_back(FTextStopWords[i]);
    const TCharSet newSpace = NewTextParams.SpaceChars.any() ? NewTextParams.SpaceChars : FTextSpaceChars;
    const TCharSet newInclude =
        NewTextParams.IncludeChars.any() ? NewTextParams.IncludeChars : FTextIncludeChars;

    // The decision.
    bool full = NewEncrypted != Encrypted() || NewPassword != Password() ||
                NewIndexPageSize != IndexPageSize() || NewBlobBlockSize != BlobBlockSize() ||
                NewLocaleID != LocaleID() || NewFieldCount != PhysicalFieldCount();
    for (std::uint16_t pos = 1; !full && pos <= NewFieldCount; ++pos)
      full = FieldDefinitionChanged(*GetPhysicalFieldDefinitionByPos(pos), NewFieldDefinitions[pos - 1]);
    const bool textChanged = !SameWords(FTextStopWords, newWords, NewLocaleID) ||
                             newSpace != FTextSpaceChars || newInclude != FTextIncludeChars ||
                             (!full && IndexDefinitionChanged(GetIndexDefinition(kTextIndexPos),
                                                              NewIndexDefinitions[kTextIndexPos],
                                                              NewFieldDefinitions, NewFieldCount));
    std::vector<bool> changed(kIndexDefinitionCount, false);
    bool indexes = NewIndexCount != IndexCount() || textChanged;
    if (!full) {
      for (std::uint8_t pos = 0; pos <= NewIndexCount; ++pos) {
        changed[pos] = pos > IndexCount() ||
                       IndexDefinitionChanged(GetIndexDefinition(pos), NewIndexDefinitions[pos],
                                              NewFieldDefinitions, NewFieldCount);
        if (changed[pos]) indexes = true;
      }
    }

    // The index rebuild and the in-place change work on a copy of the
    // table's files in its folder (opened as target), which one swap then
    // puts in place; a stop drops it.
    using TSaving = TDataDirectory::TSwapSaving;
    auto openCopy = [&]() -> TDataCursor& {
      workDirectory = FDataDirectory;
      workName = ExtractTableName(FDataDirectory->GetTempDataTableName(),
                                  GetDataEngine().DataExtension);
      mark.Set(FDataDirectory->Directory(), workName, FDataDirectory->InMemory());
      FDataTable->CopyFilesTo(FDataDirectory->Directory(), workName);
      target = std::make_unique<TDataCursor>(FDataDirectory, true);
      target->SetAlteringStructure(true);
      target->SetTableName(workName);
      target->SetErrorTableName(FTableName);
      target->SetExclusive(true);
      target->OpenCursor(false, false);
      return *target;
    };
    auto putCopy = [&](bool Keep, TSaving IndexSaving) {
      target->CloseCursor(false);
      target.reset();
      CloseCursor(false);
      if (!Keep) {
        FDataDirectory->DeleteDataTable(workName);
        workName.clear();
        return;
      }
      // The copy is kept from here: a swap that stops midway is finished
      // by the next open, which needs it.
      const std::string swapName = workName;
      workName.clear();
      FDataDirectory->SwapDataTable(FTableName, FDataDirectory, swapName, TSaving::Delete,
                                    IndexSaving, TSaving::Delete);
    };

    TLocaleStringList newWordList;
    newWordList.SetLocaleID(NewLocaleID);
    for (const std::string& word : newWords) newWordList.Add(word);
    TPercentSteps progress(ProgressPercent());
    bool proceed = true;
    bool stopAsking = false;

    if (full) {
      // ---- full rebuild ----------------------------------------------------------
      target = std::make_unique<TDataCursor>(work.Directory(), true);
      target->SetAlteringStructure(true);
      target->SetTableName(work.Directory()->GetTempDataTableName());
      workName = target->TableName();
      workDirectory = work.Directory();
      mark.Set(work.Directory()->Directory(), workName, work.Directory()->InMemory());
      target->SetErrorTableName(FTableName);
      target->SetTemporary(false);
      target->SetExclusive(true);
      if (NewEncrypted && !session->CheckForPassword(NewPassword)) {
        session->AddPassword(NewPassword);
        addedPassword = true;
      }
      TTextIndexParams params;
      params.StopWords = &newWords;
      params.SpaceChars = newSpace;
      params.IncludeChars = newInclude;
      std::vector<TFieldDefinition> fields(NewFieldDefinitions, NewFieldDefinitions + NewFieldCount);
      TIndexDefinitions newIndexes{};
      for (std::int32_t i = 0; i < kIndexDefinitionCount; ++i) newIndexes[i] = NewIndexDefinitions[i];
      target->CreateTable(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted,
                          NewPassword, NewDescription, NewIndexPageSize, NewBlobBlockSize,
                          NewLastAutoIncID, params, true, NewFieldCount, fields.data(),
                          NewIndexCount, newIndexes.data(), false);
      target->SetSuppressRecordIDs(true);
      target->SetSuppressTriggers(true);
      target->OpenCursor(false, false);
      target->InternalSetIndexPos(kNoIndexPos);

      const std::int32_t records = PhysicalRecordsUsed();
      std::vector<std::uint8_t> source(std::max<std::int32_t>(FDataTable->RecordBufferSize(), FRecordSize));
      std::vector<std::uint8_t> copy(target->RecordSize());
      std::vector<std::uint8_t> value;
      for (std::int32_t n = 1; n <= records && proceed; ++n) {
        TRecord* record = nullptr;
        while (!GetRecord(n, true, 1, record, true)) {
        }
        std::memcpy(source.data(), record->Buffer(), FRecordSize);
        const bool deleted = record->Status() == kRecordDeleted;
        PutRecord(record);
        if (!deleted) {
          target->InitRecord(copy.data());
          for (std::uint16_t pos = 1; pos <= PhysicalFieldCount() && proceed; ++pos) {
            const TFieldDefinition& from = *GetPhysicalFieldDefinitionByPos(pos);
            if (from.Hidden) continue;
            const TFieldDefinition* to = nullptr;
            for (std::uint16_t q = 1; q <= target->PhysicalFieldCount() && to == nullptr; ++q)
              if (target->GetPhysicalFieldDefinitionByPos(q)->FieldNum == from.FieldNum)
                to = target->GetPhysicalFieldDefinitionByPos(q);
            if (to == nullptr) {
              ReportDataLost(dlFieldDeletion, FieldNameOf(from), TARVEL_INVALIDFLDTYPE, proceed,
                             stopAsking);
              continue;
            }
            if (source[from.Offset] == 0) {
              target->PutField(to->FieldNum, copy.data(), nullptr, false, false);
              continue;
            }
            if (from.DataType == dtBlob) {
              if (to->DataType != dtBlob) {
                ReportDataLost(dlFieldConversion, FieldNameOf(from), TARVEL_INVALIDFLDTYPE, proceed,
                               stopAsking);
                continue;
              }
              std::int32_t size = 0;
              OpenBlob(from.FieldNum, source.data(), 1, true, true, size, true);
              std::int32_t ignored = 0;
              target->OpenBlob(to->FieldNum, copy.data(), 2, false, true, ignored, true);
              std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
              std::int32_t got = 0;
              if (size > 0) GetBlob(from.FieldNum, source.data(), 0, bytes.data(), size, got, true);
              if (got > 0) target->PutBlob(to->FieldNum, copy.data(), 0, bytes.data(), got, false);
              continue;
            }
            value.assign(std::max<std::size_t>({from.DataSize, to->DataSize, 64}) + 1, 0);
            std::memcpy(value.data(), source.data() + from.Offset + 1, from.DataSize);
            if (ConvertDataValue(from.DataType, from.DataSize, from.DataDecimals, to->DataType,
                                 to->DataSize, to->DataDecimals, value.data())) {
              copy[to->Offset] = 1;
              std::memcpy(copy.data() + to->Offset + 1, value.data(), to->DataSize);
            } else {
              ReportDataLost(dlFieldConversion, FieldNameOf(from), TARVEL_INVALIDFLDTYPE, proceed,
                             stopAsking);
            }
          }
          if (proceed) {
            PutRecordID(GetRecordID(source.data()), copy.data());
            try {
              target->AppendRecord(copy.data(), false, true, false, false, false);
            } catch (const ETarvelEngineError& e) {
              target->FreeAllBlobs(true, true);
              if (e.ErrorCode == TARVEL_KEYVIOL)
                ReportDataLost(dlKeyViolation, e.ErrorIndexName, e.ErrorCode, proceed, stopAsking);
              else if (e.ErrorCode == TARVEL_MINVALERR || e.ErrorCode == TARVEL_MAXVALERR ||
                       e.ErrorCode == TARVEL_REQDERR)
                ReportDataLost(dlValidityCheckFail, e.ErrorFieldName, e.ErrorCode, proceed,
                               stopAsking);
              else if (FDataLostCallback == nullptr)
                throw;
              else
                ReportDataLost(dlUnknown, {}, e.ErrorCode, proceed, stopAsking);
            }
          }
          if (BlobFieldCount() > 0) FreeAllBlobs(false, true);
        }
        std::uint16_t percent = 0;
        if (progress.Due(n, records, percent)) DoProgress(percent);
      }
      target->RenumberFields();
      target->SetLastAutoIncID(std::max(target->LastAutoIncID(), NewLastAutoIncID));
      target->SetLastRecordID(LastRecordID());
      target->FlushBuffers(true, false, true, true, target->BlobFieldCount() > 0);
      target->CloseCursor(false);
      const pProgressCallback callback = FProgressCallback;
      const TClientData callbackData = FProgressClientData;
      CloseCursor(false);
      if (proceed) {
        // The work table is kept from here: a swap that stops midway is
        // finished by the next open, which needs it.
        const std::string swapName = workName;
        workName.clear();
        FDataDirectory->SwapDataTable(FTableName, work.Directory(), swapName,
                                      FDataDirectory->InMemory() || SuppressBackups
                                          ? TDataDirectory::TSwapSaving::Delete
                                          : TDataDirectory::TSwapSaving::Backup);
      } else {
        work.Directory()->DeleteDataTable(workName);
        workName.clear();
      }
      if (progress.FinalDue() && callback != nullptr) callback(callbackData, 100);
    } else if (indexes) {
      // ---- index rebuild ----------------------------------------------------------
      // The copy gets the new definitions and indexes; the old index file
      // is kept as the index backup.
      TDataCursor& t = openCopy();
      t.InternalSetIndexPos(kNoIndexPos);
      std::vector<std::int32_t> discards;
      for (std::uint8_t pos = 0; pos <= NewIndexCount; ++pos) {
        NewIndexDefinitions[pos].IndexChanged = changed[pos] ? 1 : 0;
        t.FDataTable->SetIndexDefinition(pos, NewIndexDefinitions[pos]);
      }
      // Positions past the new count are zero on disk.
      for (std::int32_t pos = NewIndexCount + 1; pos < kTextIndexPos; ++pos)
        t.FDataTable->SetIndexDefinition(static_cast<std::uint8_t>(pos), TIndexDefinition{});
      t.FDataTable->SetIndexDefinition(kTextIndexPos, NewIndexDefinitions[kTextIndexPos]);
      t.FDataTable->SetIndexCount(NewIndexCount);
      // Every index is rebuilt from the records: a record found to
      // violate a unique index then holds no key anywhere.
      t.EmptyIndex();
      t.SetTextIndexParams(&newWordList, newSpace, newInclude);
      const std::int32_t records = t.PhysicalRecordsUsed();
      TKeyBuffer key{};
      for (std::int32_t n = 1; n <= records && proceed; ++n) {
        TRecord* record = nullptr;
        while (!t.GetRecord(n, true, 1, record, true)) {
        }
        std::vector<std::uint8_t> buffer(record->Buffer(), record->Buffer() + record->BufferSize());
        const bool deleted = record->Status() == kRecordDeleted;
        t.PutRecord(record);
        if (!deleted) {
          try {
            for (std::uint8_t pos = 0; pos <= NewIndexCount; ++pos) {
              if (!t.IsUniqueIndex(pos)) continue;
              t.InternalSetIndexPos(pos);
              key.fill(0);
              t.GetKeyValues(buffer.data(), key.data());
              if (t.KeyExists(key.data())) t.RaiseKeyViolation();
            }
            for (std::uint8_t pos = 0; pos <= NewIndexCount; ++pos) {
              t.InternalSetIndexPos(pos);
              key.fill(0);
              t.GetKeyValues(buffer.data(), key.data());
              t.InsertKey(key.data(), n);
            }
            t.BuildTextIndexKeys(buffer.data(), n);
          } catch (const ETarvelEngineError& e) {
            if (e.ErrorCode == TARVEL_KEYVIOL) {
              ReportDataLost(dlKeyViolation, e.ErrorIndexName, e.ErrorCode, proceed, stopAsking);
              if (proceed) discards.push_back(n);
            } else {
              ReportDataLost(dlUnknown, {}, e.ErrorCode, proceed, stopAsking);
            }
          } catch (const std::exception&) {
            bool ignoredStop = false;
            if (FDataLostCallback == nullptr) throw;
            DoDataLost(dlUnknown, {}, proceed, ignoredStop);
          }
          t.InternalSetIndexPos(kNoIndexPos);
        }
        std::uint16_t percent = 0;
        if (progress.Due(n, records, percent)) DoProgress(percent);
      }
      if (proceed) {
        for (std::int32_t n : discards) t.DiscardRecord(n, 0, true);
        for (std::uint16_t pos = 1; pos <= NewFieldCount; ++pos)
          t.UpdatePhysicalFieldDefinitionByPos(pos, NewFieldDefinitions[pos - 1]);
        t.UpdateDataHeader(NewLocaleID, NewUserMajorVersion, NewLastAutoIncID, NewBlobBlockSize,
                           NewIndexPageSize, NewDescription, NewPassword, NewEncrypted,
                           NewUserMinorVersion);
        t.FlushBuffers(true, false, true, true, t.BlobFieldCount() > 0);
      } else {
        t.FTextParamsDirty = false;
      }
      const pProgressCallback callback = FProgressCallback;
      const TClientData callbackData = FProgressClientData;
      putCopy(proceed, SuppressBackups ? TSaving::Delete : TSaving::Backup);
      if (progress.FinalDue() && callback != nullptr) callback(callbackData, 100);
    } else {
      // ---- in place ----------------------------------------------------------------
      // On a copy too, so that the definitions and the header change as one.
      TDataCursor& t = openCopy();
      for (std::uint16_t pos = 1; pos <= NewFieldCount; ++pos)
        t.UpdatePhysicalFieldDefinitionByPos(pos, NewFieldDefinitions[pos - 1]);
      for (std::uint8_t pos = 0; pos <= NewIndexCount; ++pos)
        t.FDataTable->UpdateIndexDefinition(pos, NewIndexDefinitions[pos]);
      t.FDataTable->UpdateIndexDefinition(kTextIndexPos, NewIndexDefinitions[kTextIndexPos]);
      t.UpdateDataHeader(NewLocaleID, NewUserMajorVersion, NewLastAutoIncID, NewBlobBlockSize,
                         NewIndexPageSize, NewDescription, NewPassword, NewEncrypted,
                         NewUserMinorVersion);
      t.FlushBuffers(true, false, true, true, false);
      putCopy(true, TSaving::Delete);
    }
  } catch (...) {
    try {
      if (target) target->CloseCursor(false);
      target.reset();
      CloseCursor(false);
    } catch (...) {
    }
    target.reset();
    if (!workName.empty()) DeleteWorkFiles(workDirectory, workName);
    if (addedPassword) session->DeletePassword(NewPassword);
    throw;
  }
  target.reset();
  if (addedPassword) session->DeletePassword(NewPassword);
}

}  // namespace tarvel
