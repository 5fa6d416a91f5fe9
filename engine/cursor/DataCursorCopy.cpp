// TDataCursor: rebuilding a table in the order of an index (OptimizeTable)
// and copying a table to another name or database (CopyTable).
//
// Both build a new table and fill it record by record; the source table is
// not written. Optimize builds the new table under a temporary name in a
// work database and swaps files by renaming once both tables are closed:
// the source files go to the backup extensions (or are deleted with
// SuppressBackups) and the new ones take the source's name, as one swap
// that the next open finishes when the process dies midway. A failure or a
// stop (an exception out of a progress callback) before the swap leaves
// the source table as it was; the unfinished new table is deleted.
//
// Preconditions, checked in this order:
//
//   operation       commit open   not open   exclusive   not read-only
//                   transaction   (10031)    (10253)     (11013)
//   OptimizeTable   yes           yes        yes         yes
//   CopyTable       yes

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/MaintenanceWork.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/database/TableSwap.h"

namespace tarvel {

using cursorcalls::RemoteCall;
using cursorcalls::SendFlag;

namespace {

// Bytes moved per GetBlob / PutBlob call when a BLOB is copied.
constexpr std::int32_t kBlobCopyChunk = 65536;

// The definition of SourceTable's header values and full-text parameters
// on a new table named by Target (closed, exclusive): CreateTable with
// OverwriteExisting, then opened with record IDs and triggers suppressed,
// in physical order.
void CreateLike(TDataCursor& Source, TDataCursor& Target, std::vector<TFieldDefinition>& Fields,
                TIndexDefinitions& Indexes, std::uint8_t IndexCount) {
  std::vector<std::string> words;
  for (std::int32_t i = 0; i < Source.TextStopWords().Count(); ++i)
    words.push_back(Source.TextStopWords().Strings(i));
  TTextIndexParams params;
  params.StopWords = &words;
  params.SpaceChars = Source.TextSpaceChars();
  params.IncludeChars = Source.TextIncludeChars();
  Target.CreateTable(Source.LocaleID(), Source.UserMajorVersion(), Source.UserMinorVersion(),
                     Source.Encrypted(), Source.Password(), Source.Description(),
                     Source.IndexPageSize(), Source.BlobBlockSize(), Source.LastAutoIncID(), params,
                     true, static_cast<std::uint16_t>(Fields.size()), Fields.data(), IndexCount,
                     Indexes.data(), false);
  Target.SetSuppressRecordIDs(true);
  Target.SetSuppressTriggers(true);
  Target.OpenCursor(false, false);
  Target.InternalSetIndexPos(kNoIndexPos);
}

// Copies one field value: NULL stays NULL, a BLOB is copied whole through
// engine BLOBs (source read, target written), any other value byte for
// byte (both definitions have the same type and size).
void CopyFieldValue(TDataCursor& Source, const TFieldDefinition& From, std::uint8_t* SourceRecord,
                    TDataCursor& Target, const TFieldDefinition& To, std::uint8_t* TargetRecord) {
  bool blank = false;
  Source.GetField(From.FieldNum, SourceRecord, nullptr, blank);
  if (blank) {
    Target.PutField(To.FieldNum, TargetRecord, nullptr, false, false);
    return;
  }
  if (From.DataType == dtBlob) {
    std::int32_t size = 0;
    Source.OpenBlob(From.FieldNum, SourceRecord, 1, false, true, size, true);
    std::int32_t ignored = 0;
    Target.OpenBlob(To.FieldNum, TargetRecord, 2, false, true, ignored, true);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(size, kBlobCopyChunk)) + 1);
    for (std::int32_t offset = 0; offset < size;) {
      const std::int32_t want = std::min(size - offset, kBlobCopyChunk);
      std::int32_t got = 0;
      Source.GetBlob(From.FieldNum, SourceRecord, offset, chunk.data(), want, got, false);
      if (got <= 0) break;
      Target.PutBlob(To.FieldNum, TargetRecord, offset, chunk.data(), got, false);
      offset += got;
    }
    return;
  }
  std::memcpy(TargetRecord + To.Offset, SourceRecord + From.Offset,
              static_cast<std::size_t>(From.DataSize) + 1);
}

// Frees the engine BLOBs opened on a source record for its copy.
void FreeSourceBlobs(TDataCursor& Source, std::uint8_t* SourceRecord,
                     const std::vector<std::uint16_t>& BlobFields) {
  for (std::uint16_t field : BlobFields) {
    bool blank = false;
    Source.GetField(field, SourceRecord, nullptr, blank);
    if (!blank) Source.FreeBlob(field, SourceRecord, false, true);
  }
}

// Deletes a table left unfinished by a failed or stopped rebuild.
void DeleteQuietly(TDataDirectory* Directory, const std::string& TableName) {
  try {
    Directory->DeleteDataTable(TableName);
  } catch (...) {
    // The rebuild's own failure is the one reported.
  }
}

}  // namespace

std::int32_t TDataCursor::OptimizeTable(const std::string& OptimizeIndexName,
                                        bool SuppressBackups, bool SendProgress) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_OPTIMIZETABLE,
        [&] {
          Pack(&FRemoteID, 4);
          PackString(FTableName);
          PackString(OptimizeIndexName);
          SendFlag(*this, SuppressBackups);
          SendFlag(*this, SendProgress);
        },
        [] {});
    return 0;
  }

  OpenCursor(false, false);
  TWorkDatabase work;
  TWorkTableMark mark;
  std::unique_ptr<TDataCursor> target;
  std::string workName;
  std::int32_t written = 0;
  bool swapped = false;
  try {
    InternalSetIndexPos(FindIndexPosition(*this, OptimizeIndexName));
    UpdateRangeSequenceNumbers();
    SetToBegin();
    GetTextIndexParams();

    work.OpenFor(*this, true);
    target = std::make_unique<TDataCursor>(work.Directory(), true);
    workName = work.Directory()->GetTempDataTableName();
    target->SetTableName(workName);
    workName = target->TableName();
    mark.Set(work.Directory()->Directory(), workName, work.Directory()->InMemory());
    target->SetErrorTableName(FTableName);
    target->SetExclusive(true);
    target->SetTemporary(false);

    std::vector<TFieldDefinition> fields;
    std::vector<std::uint16_t> blobFields;
    for (std::uint16_t pos = 1; pos <= PhysicalFieldCount(); ++pos) {
      fields.push_back(*GetPhysicalFieldDefinitionByPos(pos));
      if (fields.back().DataType == dtBlob) blobFields.push_back(fields.back().FieldNum);
    }
    TIndexDefinitions indexes{};
    const std::uint8_t indexCount = IndexCount();
    for (std::uint8_t pos = 0; pos <= indexCount; ++pos) indexes[pos] = GetIndexDefinition(pos);
    indexes[kTextIndexPos] = GetIndexDefinition(kTextIndexPos);
    CreateLike(*this, *target, fields, indexes, indexCount);

    const std::int32_t total = TotalRecordCount();
    TPercentSteps progress(ProgressPercent());
    std::vector<std::uint8_t> source(FRecordSize);
    std::vector<std::uint8_t> copy(target->RecordSize());
    while (GetNextRecord(source.data()) == 0) {
      target->InitRecord(copy.data());
      for (std::uint16_t pos = 1; pos <= fields.size(); ++pos)
        CopyFieldValue(*this, *GetPhysicalFieldDefinitionByPos(pos), source.data(), *target,
                       *target->GetPhysicalFieldDefinitionByPos(pos), copy.data());
      PutRecordID(GetRecordID(source.data()), copy.data());
      PutRecordHash(GetRecordHash(source.data()), copy.data());
      target->AppendRecord(copy.data(), false, false, true, true, false);
      if (!blobFields.empty()) FreeSourceBlobs(*this, source.data(), blobFields);
      ++written;
      std::uint16_t percent = 0;
      if (progress.Due(written, total, percent)) DoProgress(percent);
    }
    target->SetLastAutoIncID(LastAutoIncID());
    target->SetLastRecordID(LastRecordID());
    target->FlushBuffers(true, false, true, false, false);
    target->CloseCursor(false);
    // Closing drops the callbacks; the last report comes after the swap.
    const pProgressCallback callback = FProgressCallback;
    const TClientData callbackData = FProgressClientData;
    CloseCursor(false);

    // From here the new table is kept: a swap that stops midway is
    // finished by the next open, which needs it.
    swapped = true;
    FDataDirectory->SwapDataTable(FTableName, work.Directory(), workName,
                                  SuppressBackups ? TDataDirectory::TSwapSaving::Delete
                                                  : TDataDirectory::TSwapSaving::Backup);
    if (progress.FinalDue() && callback != nullptr) callback(callbackData, 100);
  } catch (...) {
    try {
      CloseCursor(false);
      if (target) target->CloseCursor(false);
    } catch (...) {
    }
    if (target && !swapped && !workName.empty() &&
        work.Directory()->DataTableExists(workName, false, false))
      DeleteQuietly(work.Directory(), workName);
    throw;
  }
  return written;
}

void TDataCursor::CopyTable(const std::string& NewDataDirectoryName,
                            const std::string& NewTableName, bool CopyIndexes, bool SendProgress) {
  CheckTransaction();
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_COPYTABLE,
        [&] {
          Pack(&FRemoteID, 4);
          PackString(NewDataDirectoryName);
          PackString(NewTableName);
          SendFlag(*this, CopyIndexes);
          SendFlag(*this, SendProgress);
        },
        [&] {
          UnpackCursorInfo();
        });
    return;
  }

  const bool wasOpen = FIsOpen;
  if (!wasOpen) OpenCursor(false, false);
  TWorkDatabase destination;
  std::unique_ptr<TDataCursor> target;
  bool created = false;
  ReadLockTable();
  try {
    // The destination database.
    std::string name = NewDataDirectoryName;
    while (!name.empty() && name.back() == '\\') name.pop_back();
    TDataSession* session = DataSession();
    if (session->IsServer()) {
      while (!name.empty() && name.front() == '\\') name.erase(0, 1);
      if (name.empty()) name = FDataDirectory->Name();
      std::string path;
      session->DoGetPath(name, path);
      destination.Open(session, name, path);
      std::uint32_t rights = 0;
      session->DoGetRights(name, rights);
      destination.Directory()->SetServerRights(static_cast<std::int32_t>(rights));
      session->DoCheckRights(destination.Directory(), drCreate);
    } else if (name.empty()) {
      if (FDataDirectory->InMemory()) destination.Open(session, FDataDirectory->Name(), {});
      else destination.Open(session, FDataDirectory->Name(), FDataDirectory->Directory());
    } else if (CompareTextInsensitive(name, "Memory") == 0) {
      std::string path;
      session->DoGetPath(name, path);
      destination.Open(session, name, path);
    } else {
      destination.Open(session, name, name);
    }

    // The fields that are not hidden, packed in order and numbered by
    // their new positions; computed fields become stored fields.
    std::vector<TFieldDefinition> fields;
    std::vector<std::uint16_t> sourceFields;  // cursor field number of each copied field
    std::vector<std::uint16_t> newNumber(FFieldCount + 1, 0);
    for (std::uint16_t pos = 1; pos <= FFieldCount; ++pos) {
      TFieldDefinition field = *GetFieldDefinitionByPos(pos);
      if (field.Hidden) continue;
      sourceFields.push_back(field.FieldNum);
      field.ExpressionField = 0;
      field.ExpressionTokens = 0;
      field.FieldNum = static_cast<std::uint16_t>(fields.size() + 1);
      newNumber[pos] = field.FieldNum;
      fields.push_back(field);
    }
    // Indexes whose key fields all are copied fields (or the record ID and
    // hash), renumbered to the copied fields' new numbers.
    TIndexDefinitions indexes{};
    std::uint8_t indexCount = 0;
    if (CopyIndexes) {
      std::int32_t taken = 0;
      auto take = [&](const TIndexDefinition& Index, TIndexDefinition& Into) {
        TIndexDefinition copy = Index;
        for (std::uint8_t k = 0; k < copy.KeyFieldCount && k < kMaxKeyFields; ++k) {
          const std::uint16_t number = copy.KeyFields[k];
          if (number == kKeyFieldRecordID || number == kKeyFieldRecordHash) continue;
          if (number == 0 || number > FFieldCount || newNumber[number] == 0) return false;
          copy.KeyFields[k] = newNumber[number];
        }
        Into = copy;
        return true;
      };
      for (std::uint8_t pos = 0; pos <= IndexCount(); ++pos)
        if (take(GetIndexDefinition(pos), indexes[taken])) ++taken;
      indexCount = static_cast<std::uint8_t>(std::max(taken - 1, 0));
      take(GetIndexDefinition(kTextIndexPos), indexes[kTextIndexPos]);
    }

    GetTextIndexParams();
    target = std::make_unique<TDataCursor>(destination.Directory(), true);
    target->SetTableName(NewTableName);
    target->SetErrorTableName(NewTableName);
    target->SetExclusive(true);
    CreateLike(*this, *target, fields, indexes, indexCount);
    created = true;

    std::vector<std::uint16_t> blobFields;
    for (std::uint16_t field : sourceFields)
      if (GetFieldDefinition(field)->DataType == dtBlob) blobFields.push_back(field);
    const std::int32_t total = RecordCount();
    TPercentSteps progress(ProgressPercent());
    std::vector<std::uint8_t> source(FRecordSize);
    std::vector<std::uint8_t> copy(target->RecordSize());
    std::int32_t done = 0;
    SetToBegin();
    while (GetNextRecord(source.data()) == 0) {
      ++done;
      if (GetRecordStatus(source.data()) == kRecordDeleted) continue;
      target->InitRecord(copy.data());
      for (std::size_t i = 0; i < sourceFields.size(); ++i)
        CopyFieldValue(*this, *GetFieldDefinition(sourceFields[i]), source.data(), *target,
                       *target->GetFieldDefinitionByPos(static_cast<std::uint16_t>(i + 1)),
                       copy.data());
      PutRecordID(GetRecordID(source.data()), copy.data());
      PutRecordHash(GetRecordHash(source.data()), copy.data());
      target->AppendRecord(copy.data(), false, false, true, true, false);
      if (!blobFields.empty()) FreeSourceBlobs(*this, source.data(), blobFields);
      std::uint16_t percent = 0;
      if (progress.Due(done, total, percent)) DoProgress(percent);
    }
    if (progress.FinalDue()) DoProgress(100);
    target->SetLastAutoIncID(LastAutoIncID());
    target->SetLastRecordID(LastRecordID());
    target->FlushBuffers(true, false, true, false, false);
    target->CloseCursor(false);
    target.reset();
  } catch (...) {
    try {
      if (target) target->CloseCursor(false);
      target.reset();
      if (created) DeleteQuietly(destination.Directory(), NewTableName);
      ReadUnlockTable();
      if (!wasOpen) CloseCursor(false);
    } catch (...) {
    }
    throw;
  }
  ReadUnlockTable();
  destination.Close();
  if (!wasOpen) CloseCursor(false);
}

}  // namespace tarvel
