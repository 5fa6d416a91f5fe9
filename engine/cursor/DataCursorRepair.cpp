// TDataCursor: verification and repair of a closed table (RepairTable).
//
// One run, exclusive for its whole length:
//
//   open (repairing: no header checks, no index, no position)
//   -> headers (RepairHeaders; repair also empties the deleted-record chain)
//   -> full-text parameters
//   -> record walk in physical order: record IDs, deleted-record chain,
//      checksums, index keys, BLOB chains, full-text words
//   -> index trees (key counts against the records in use)
//   -> index rebuild (forced, or when anything did not match)
//   -> counters (next record ID, next auto-increment value, record count)
//   -> close
//
// Every finding is one log line (exact texts below); each phase reports
// stepped progress from 0 to 100. Verification changes nothing (a BLOB
// signature fix asked for with FixBlobSignatures excepted); repair changes
// records, blocks and the index file in place through the buffered files.
// A record dropped by the rebuild (a key violation of a unique index) is
// named in the log with the index it violated.

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexKeyMap.h"
#include "engine/cursor/MaintenanceWork.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataTable.h"
#include "engine/database/TableSwap.h"

namespace tarvel {

using cursorcalls::RemoteCall;
using cursorcalls::SendFlag;

namespace {

std::string Num(std::int64_t Value) { return std::to_string(Value); }

std::int32_t ReadInt(const std::uint8_t* Bytes) {
  std::int32_t value = 0;
  std::memcpy(&value, Bytes, 4);
  return value;
}

void WriteInt(std::uint8_t* Bytes, std::int32_t Value) { std::memcpy(Bytes, &Value, 4); }

// The stepped progress of one phase: 0 and 100 once each, steps between.
class TPhase {
 public:
  TPhase(TDataCursor& Cursor, std::string Step)
      : FCursor(Cursor), FStep(std::move(Step)), FSteps(Cursor.ProgressPercent()) {}
  void Start() { FCursor.DoSteppedProgress(FStep, 0); }
  void At(std::int64_t Done, std::int64_t Total) {
    std::uint16_t percent = 0;
    if (FSteps.Due(Done, Total, percent)) FCursor.DoSteppedProgress(FStep, percent);
  }
  void Finish() {
    if (FSteps.FinalDue()) FCursor.DoSteppedProgress(FStep, 100);
    FSteps.MarkFinal();
  }

 private:
  TDataCursor& FCursor;
  std::string FStep;
  TPercentSteps FSteps;
};

std::string MessageOf(const std::exception& E) { return E.what(); }

// Room for the keys of the indexes kept by record number during one run.
constexpr std::int64_t kKeyMapBytes = std::int64_t{256} << 20;

}  // namespace

void TDataCursor::RepairHeaders(bool VerifyOnly, bool& DataValid, bool& IndexValid,
                                bool& BlobValid) {
  FDataTable->RepairHeaders(this, VerifyOnly, DataValid, IndexValid, BlobValid);
  if (VerifyOnly) return;
  // The cursor's copies follow the repaired definitions.
  FLocaleID = FDataTable->LocaleID();
  FFieldCount = FDataTable->FieldCount();
  FRecordSize = static_cast<std::uint16_t>(FDataTable->RecordSize());
  BuildFieldDefinitions();
}

bool TDataCursor::RepairTable(bool VerifyOnly, bool FixBlobSignatures, bool SendProgress,
                              bool SendLog, bool ForceIndexRebuild, bool RecoverDeletedRecords) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  if (!VerifyOnly) CheckNotReadOnly();
  if (IsRemote()) {
    std::uint8_t result = 0;
    RemoteCall(
        *this, REQUEST_REPAIRTABLE,
        [&] {
          Pack(&FRemoteID, 4);
          PackString(FTableName);
          for (bool flag : {VerifyOnly, FixBlobSignatures, SendProgress, SendLog, ForceIndexRebuild})
            SendFlag(*this, flag);
        },
        [&] {
          if (Unpack(&result, 1) != 1) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
        });
    return result != 0;
  }
  // Verification writes nothing: deleted records stay deleted.
  if (VerifyOnly) RecoverDeletedRecords = false;
  if (!VerifyOnly && !FRepairInPlace)
    return RepairThroughCopy(FixBlobSignatures, SendProgress, SendLog, ForceIndexRebuild,
                             RecoverDeletedRecords);

  const std::string run = VerifyOnly ? "Verification" : "Repair";
  const std::string during = VerifyOnly ? " during verification" : " during repair";
  const std::string continuing =
      VerifyOnly ? "continuing with verification" : "continuing with repair";
  const std::string fixed = VerifyOnly ? "" : ", error fixed";
  auto recordName = [](std::int32_t N, std::int32_t ID) {
    return "physical record # " + Num(N) + " (logical record ID of " + Num(ID) + ")";
  };

  FRepairing = true;
  bool valid = true;
  TRecord* held = nullptr;
  try {
    OpenCursor(false, false);
    DoLog(run + " of table " + ProperTableName() + " " + "started at " + LogDateTimeText());

    // Headers.
    TPhase headers(*this, VerifyOnly ? "Verifying headers" : "Repairing headers");
    headers.Start();
    bool dataValid = true, indexValid = true, blobValid = true;
    RepairHeaders(VerifyOnly, dataValid, indexValid, blobValid);
    valid = dataValid && indexValid && blobValid;
    bool indexesValid = indexValid;
    // What a repair writes to sound headers: an empty deleted-record chain
    // (head 0), the current format version, no index marked for removal.
    FRepairWritesNothing = false;
    bool headersAsRepaired = false;
    if (VerifyOnly) {
      TDataHeader data{};
      FDataTable->DataFile()->GetHeader(data);
      headersAsRepaired = data.NextFreeRecord == 0 && data.VersionNum == kTableVersion;
      if (FDataTable->HasBlobFields()) {
        TBlobHeader blob{};
        FDataTable->GetBlobHeader(blob);
        headersAsRepaired = headersAsRepaired && blob.VersionNum == kTableVersion;
      }
      for (std::uint8_t pos = 0; headersAsRepaired && pos <= IndexCount(); ++pos)
        headersAsRepaired = GetIndexDefinition(pos).RemoveIndex == 0;
    }
    bool deletedMet = false;

    // Full-text parameters.
    try {
      FTextParamsRead = false;
      GetTextIndexParams();
    } catch (const std::exception&) {
      DoLog(std::string("Invalid or corrupt text indexing parameters in index") + fixed);
      if (!VerifyOnly) {
        std::vector<std::string> words;
        TCharSet spaceChars, includeChars;
        GetDataEngine().GetDefaultTextIndexParams(words, spaceChars, includeChars);
        TLocaleStringList list;
        list.SetLocaleID(FLocaleID);
        for (const std::string& word : words) list.Add(word);
        SetTextIndexParams(&list, spaceChars, includeChars);
      }
      indexesValid = false;
    }
    headers.Finish();

    // Record walk.
    InternalSetIndexPos(kNoIndexPos);
    const std::int32_t initialLastID = LastRecordID();
    std::int32_t runningLastID = initialLastID;
    if (RecoverDeletedRecords) ForceIndexRebuild = true;
    FRecordIDList.clear();
    FRecordIDList.reserve(static_cast<std::size_t>(std::max(PhysicalRecordsUsed(), 0)));
    std::int32_t highestID = 0, highestAutoInc = 0, active = 0, textKeys = 0;
    const bool checkKeys = !ForceIndexRebuild;
    TPhase walk(*this, VerifyOnly ? "Verifying record, index, and BLOB data"
                                  : "Repairing record, index, and BLOB data");
    walk.Start();
    // The keys of each index by record number, from one walk of its tree
    // in key order, so that each record's keys are checked without a
    // descent; an index the walk cannot vouch for (or too big to keep)
    // is checked by descents.
    std::vector<TIndexKeyMap> keyMaps;
    if (indexesValid && checkKeys) {
      std::int64_t room = kKeyMapBytes;
      const std::int32_t records = PhysicalRecordsUsed();
      keyMaps.resize(static_cast<std::size_t>(IndexCount()) + 1);
      for (std::uint8_t pos = 0; pos <= IndexCount(); ++pos) {
        TIndexKeyMap& map = keyMaps[pos];
        InternalSetIndexPos(pos);
        const std::int64_t bytes = (std::int64_t{records} + 1) * (KeySize() + 1);
        if (bytes > room) continue;
        try {
          map.Map(*this, records);
        } catch (const std::exception&) {
          map.Mapped = false;
        }
        if (map.Mapped) {
          room -= bytes;
        } else {
          map.Keys.reset();
          map.Present = {};
        }
      }
      InternalSetIndexPos(kNoIndexPos);
    }
    // The auto-increment and BLOB fields, found once for the walk.
    std::vector<const TFieldDefinition*> autoIncFields, blobFields;
    for (std::uint16_t pos = 1; pos <= PhysicalFieldCount(); ++pos) {
      const TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(pos);
      if (field->DataType == dtInteger && field->SubType == stAutoInc) autoIncFields.push_back(field);
      if (field->DataType == dtBlob) blobFields.push_back(field);
    }
    TKeyBuffer key{};
    // The records are read in runs: the read-ahead of physical order
    // follows the filter bitmap from the current record, both set here for
    // the walk over every record, and put back after it.
    struct TWalkReadAhead {
      TDataCursor& Cursor;
      TDataBitmap Saved;
      std::int32_t SavedNumber;
      explicit TWalkReadAhead(TDataCursor& C) : Cursor(C), SavedNumber(C.FCurRecordNumber) {
        Saved.Assign(C.FFilterBitmap);
        C.FFilterBitmap.SetBitCount(std::max(C.PhysicalRecordsUsed(), 0));
        C.FFilterBitmap.SetBits();
      }
      ~TWalkReadAhead() {
        Cursor.FFilterBitmap.Assign(Saved);
        Cursor.FCurRecordNumber = SavedNumber;
      }
    };
    std::unique_ptr<TWalkReadAhead> readAhead = std::make_unique<TWalkReadAhead>(*this);
    // Verification looks at a copy of each record, so that the cached
    // record stays as the file holds it; one vector serves the walk.
    std::vector<std::uint8_t> copy;
    for (std::int32_t n = 1; n <= PhysicalRecordsUsed(); ++n) {
      FCurRecordNumber = n - 1;
      while (!GetRecord(n, true, 1, held, false)) {
      }
      std::uint8_t* buffer = held->Buffer();
      if (VerifyOnly) {
        copy.assign(held->Buffer(), held->Buffer() + held->BufferSize());
        buffer = copy.data();
      }
      std::int32_t id = GetRecordID(buffer);
      bool changed = false;
      try {
        // a. Record ID.
        std::int32_t at = 0;
        if (id == 0 || FindRecordID(id, at)) {
          DoLog("Record ID " + Num(id) + " for physical record # " + Num(n) + " is invalid" +
                fixed);
          if (VerifyOnly) {
            runningLastID = runningLastID == INT32_MAX ? 1 : runningLastID + 1;
            id = runningLastID;
          } else {
            id = NextRecordID();
            PutRecordID(id, buffer);
            changed = true;
          }
          valid = false;
          FindRecordID(id, at);
        }
        FRecordIDList.insert(FRecordIDList.begin() + at, id);
        highestID = std::max(highestID, id);

        bool deleted = GetRecordStatus(buffer) != 0;
        deletedMet = deletedMet || deleted;
        if (deleted && RecoverDeletedRecords) {
          PutRecordStatus(0, buffer);
          PutRecordNo(n, buffer);
          deleted = false;
          changed = true;
        } else if (deleted && !VerifyOnly) {
          // b. Back into the deleted-record chain, highest number first.
          ReleaseRecord(held);
          changed = true;
        }
        if (!deleted) {
          // c. Checksum.
          const TMD5Digest hash = CalcRecordHash(buffer);
          if (hash != GetRecordHash(buffer)) {
            DoLog("Checksum for " + recordName(n, id) + " is invalid and " +
                  "the data is most likely corrupted" + fixed);
            if (!VerifyOnly) {
              PutRecordHash(hash, buffer);
              changed = true;
            }
            valid = false;
          }
          ++active;
          // d. Index keys.
          if (indexesValid && checkKeys) {
            try {
              for (std::uint8_t pos = 0; pos <= IndexCount(); ++pos) {
                InternalSetIndexPos(pos);
                // Only the index's key length is built and compared.
                std::fill_n(key.begin(), KeySize(), std::uint8_t{0});
                GetKeyValues(buffer, key.data());
                const TIndexKeyMap& map = keyMaps[pos];
                const bool found = map.Mapped && static_cast<std::size_t>(n) < map.Present.size()
                                       ? map.Holds(*this, n, key.data())
                                       : VerifyIndexKey(key.data(), n);
                if (!found) {
                  indexesValid = false;
                  break;
                }
              }
            } catch (const std::exception&) {
              indexesValid = false;
            }
            InternalSetIndexPos(kNoIndexPos);
          }
          for (const TFieldDefinition* field : autoIncFields) {
            if (buffer[field->Offset] == 0) continue;
            const std::int32_t value = ReadInt(buffer + field->Offset + 1);
            if (value != 0) highestAutoInc = std::max(highestAutoInc, value);
          }
        }
        // e. BLOB chains.
        if (BlobFieldCount() > 0) {
          for (const TFieldDefinition* field : blobFields) {
            const bool isNull = buffer[field->Offset] == 0;
            std::int32_t first = ReadInt(buffer + field->Offset + 1);
            const std::int32_t was = first;
            const auto badOffset = [&] {
              return VerifyOnly ? "Invalid BLOB offset into BLOB file for " + recordName(n, id)
                                : "Invalid BLOB offset into BLOB file for physical record # " +
                                      Num(n) + "(logical record ID of " + Num(id) + "), " +
                                      "error fixed";
            };
            if (first != 0) {
              if (first < 0 || first > PhysicalBlocksUsed()) {
                DoLog(badOffset());
                if (!VerifyOnly) first = 0;
                valid = false;
              } else if (!VerifyBlobChain(VerifyOnly, first, FixBlobSignatures, id, n,
                                          ReadInt(buffer + field->Offset + 5))) {
                valid = false;
              }
              if (!VerifyOnly && first != was) {
                WriteInt(buffer + field->Offset + 1, first);
                changed = true;
              }
              if (!VerifyOnly && first == 0) {
                std::memset(buffer + field->Offset, 0, static_cast<std::size_t>(field->DataSize) + 1);
                changed = true;
              }
            } else if (!isNull) {
              DoLog(badOffset());
              if (!VerifyOnly) {
                std::memset(buffer + field->Offset, 0, static_cast<std::size_t>(field->DataSize) + 1);
                changed = true;
              }
              valid = false;
            }
          }
        }
        // f. Full-text words.
        if (!deleted && indexesValid && checkKeys) {
          try {
            if (!VerifyTextIndexKeys(buffer, n, textKeys)) indexesValid = false;
          } catch (const std::exception&) {
            indexesValid = false;
          }
          InternalSetIndexPos(kNoIndexPos);
        }
      } catch (const std::exception& e) {
        // g. Anything else about this record.
        DoLog("Unexpected error '" + MessageOf(e) + "'" + during + " for " + recordName(n, id) +
              ", " + continuing);
        valid = false;
        InternalSetIndexPos(kNoIndexPos);
      }
      if (changed && !VerifyOnly) held->SetIsDirty(true);
      PutRecord(held);
      held = nullptr;
      walk.At(n, PhysicalRecordsUsed());
    }
    walk.Finish();
    readAhead.reset();
    keyMaps.clear();

    // Index trees: every key in order, and as many keys as records.
    if (indexesValid && checkKeys) {
      TPhase trees(*this, VerifyOnly ? "Verifying index data" : "Repairing index data");
      trees.Start();
      const std::uint8_t count = IndexCount();
      for (std::uint8_t pos = 0; pos <= count && indexesValid; ++pos) {
        if (active > 0) {
          try {
            InternalSetIndexPos(pos);
            if (CheckIndexTree() != active) indexesValid = false;
          } catch (const std::exception&) {
            indexesValid = false;
          }
        }
        if (count > 0) trees.At(pos, count);
      }
      // Full-text keys of no record (stale words) make the counts differ.
      if (indexesValid && GetIndexDefinition(kTextIndexPos).KeyFields[0] != 0) {
        try {
          InternalSetIndexPos(kTextIndexPos);
          const std::int32_t keys = GetRootPageNumber() == 0 ? 0 : CheckIndexTree();
          if (keys != textKeys) indexesValid = false;
        } catch (const std::exception&) {
          indexesValid = false;
        }
      }
      InternalSetIndexPos(kNoIndexPos);
      trees.Finish();
    }

    // Index rebuild.
    if (ForceIndexRebuild || !indexesValid) {
      if (VerifyOnly) {
        DoLog("Indexes do not match record data and are invalid");
      } else {
        if (!ForceIndexRebuild)
          DoLog("Indexes do not match record data and are invalid, starting to fix indexes");
        FTextParamsDirty = true;
        EmptyIndex();
        TPhase rebuild(*this, ForceIndexRebuild ? "Rebuilding indexes" : "Repairing indexes");
        rebuild.Start();
        for (std::int32_t n = 1; n <= PhysicalRecordsUsed(); ++n) {
          while (!GetRecord(n, true, 1, held, false)) {
          }
          std::uint8_t* buffer = held->Buffer();
          const std::int32_t id = GetRecordID(buffer);
          if (GetRecordStatus(buffer) == 0) {
            std::uint8_t violated = kNoIndexPos;
            try {
              for (std::uint8_t pos = 0; pos <= IndexCount(); ++pos) {
                if (!IsUniqueIndex(pos)) continue;
                InternalSetIndexPos(pos);
                key.fill(0);
                GetKeyValues(buffer, key.data());
                if (KeyExists(key.data())) {
                  violated = pos;
                  RaiseKeyViolation();
                }
              }
              for (std::uint8_t pos = 0; pos <= IndexCount(); ++pos) {
                InternalSetIndexPos(pos);
                key.fill(0);
                GetKeyValues(buffer, key.data());
                InsertKey(key.data(), n);
              }
              BuildTextIndexKeys(buffer, n);
            } catch (const ETarvelEngineError& e) {
              if (e.ErrorCode == TARVEL_KEYVIOL && violated != kNoIndexPos) {
                DoLog("Error rebuilding index keys for " + recordName(n, id) + ", " +
                      "error fixed but physical record deleted" + " (key violation in index '" +
                      GetShortString(GetIndexDefinition(violated).IndexName, kMaxIndexNameLength) +
                      "')");
                InternalSetIndexPos(kNoIndexPos);
                PutRecord(held);
                held = nullptr;
                // No key of the record went in yet; the record count is
                // set from the walk's count below.
                DiscardRecord(n, 0, false);
                --active;
              } else {
                DoLog("Unexpected error '" + MessageOf(e) + "'" +
                      " during rebuild of index keys for " + recordName(n, id) + ", " +
                      "continuing with repair");
              }
              valid = false;
            } catch (const std::exception& e) {
              DoLog("Unexpected error '" + MessageOf(e) + "'" +
                    " during rebuild of index keys for " + recordName(n, id) + ", " +
                    "continuing with repair");
              valid = false;
            }
            InternalSetIndexPos(kNoIndexPos);
          }
          if (held != nullptr) {
            PutRecord(held);
            held = nullptr;
          }
          rebuild.At(n, PhysicalRecordsUsed());
        }
        rebuild.Finish();
        if (!ForceIndexRebuild) DoLog("Invalid indexes fixed");
      }
      if (!ForceIndexRebuild) valid = false;
    }

    // Next record ID.
    if (VerifyOnly) {
      if (runningLastID < highestID || runningLastID == INT32_MAX) {
        DoLog("Invalid next available record ID of " + Num(runningLastID));
        valid = false;
      }
    } else if (LastRecordID() < highestID || initialLastID == INT32_MAX) {
      DoLog("Invalid next available record ID of " + Num(LastRecordID()) + ", error fixed");
      SetLastRecordID(highestID);
      valid = false;
    }
    // Next auto-increment value.
    if (LastAutoIncID() < highestAutoInc || LastAutoIncID() == INT32_MAX) {
      DoLog("Invalid next available auto-increment value of " + Num(LastAutoIncID()) + fixed);
      if (!VerifyOnly) SetLastAutoIncID(highestAutoInc);
      valid = false;
    }
    // Record count.
    if (TotalRecordCount() != active) {
      if (RecoverDeletedRecords) {
        DoLog("Record count adjusted to reflect undeleted records");
      } else {
        DoLog("Invalid total record count of " + Num(TotalRecordCount()) + fixed);
      }
      if (!VerifyOnly) SetTotalRecordCount(active);
      valid = false;
    }

    if (!VerifyOnly) FlushBuffers(true, false, true, true, BlobFieldCount() > 0);
    FRepairWritesNothing = VerifyOnly && valid && headersAsRepaired && !deletedMet;
    DoLog(run + " of table " + ProperTableName() + " " + "completed at " + LogDateTimeText());
    CloseCursor(true);
  } catch (...) {
    if (held != nullptr) PutRecord(held);
    try {
      CloseCursor(true);
    } catch (...) {
    }
    FRepairing = false;
    throw;
  }
  FRepairing = false;
  return valid;
}

bool TDataCursor::RepairOfSoundTable(bool SendProgress, bool SendLog) {
  // The verification's reports, held until it is known whether they are
  // the repair's.
  struct TReport {
    bool Log;
    std::string Text;
    std::uint16_t Percent;
  };
  std::vector<TReport> reports;
  const pLogCallback logCallback = FLogCallback;
  const TClientData logData = FLogClientData;
  const pSteppedProgressCallback stepCallback = FSteppedProgressCallback;
  const TClientData stepData = FSteppedProgressClientData;
  SetLogCallback(&reports, [](TClientData Data, const std::string& Text) {
    static_cast<std::vector<TReport>*>(Data)->push_back({true, Text, 0});
    return true;
  });
  SetSteppedProgressCallback(&reports, [](TClientData Data, const std::string& Step,
                                          std::uint16_t Percent) {
    static_cast<std::vector<TReport>*>(Data)->push_back({false, Step, Percent});
    return true;
  });
  bool sound = false;
  try {
    // Without the signature fix, which a verification writes.
    sound = RepairTable(true, false, SendProgress, SendLog, false, false) && FRepairWritesNothing;
  } catch (const std::exception&) {
    // The repair meets it again, and reports it as it does.
    sound = false;
  }
  FRepairWritesNothing = false;
  SetLogCallback(logData, logCallback);
  SetSteppedProgressCallback(stepData, stepCallback);
  // A sound table's log is its start and completion lines alone.
  const std::string verification = "Verification of table ";
  std::size_t lines = 0;
  for (const TReport& report : reports)
    if (report.Log) {
      ++lines;
      if (report.Text.rfind(verification, 0) != 0) sound = false;
    }
  if (!sound || lines != 2) return false;
  const std::pair<const char*, const char*> steps[] = {
      {"Verifying headers", "Repairing headers"},
      {"Verifying record, index, and BLOB data", "Repairing record, index, and BLOB data"},
      {"Verifying index data", "Repairing index data"}};
  for (const TReport& report : reports) {
    if (report.Log) {
      DoLog("Repair of table " + report.Text.substr(verification.size()));
      continue;
    }
    std::string step = report.Text;
    for (const auto& [verifying, repairing] : steps)
      if (step == verifying) step = repairing;
    DoSteppedProgress(step, report.Percent);
  }
  return true;
}

bool TDataCursor::RepairThroughCopy(bool FixBlobSignatures, bool SendProgress, bool SendLog,
                                    bool ForceIndexRebuild, bool RecoverDeletedRecords) {
  // A sound table is left as it is: no copy, no swap.
  if (!ForceIndexRebuild && !RecoverDeletedRecords && RepairOfSoundTable(SendProgress, SendLog))
    return true;
  const std::string workName =
      ExtractTableName(FDataDirectory->GetTempDataTableName(), GetDataEngine().DataExtension);
  TWorkTableMark mark;
  mark.Set(FDataDirectory->Directory(), workName, FDataDirectory->InMemory());
  bool valid = false;
  bool copying = false;
  bool swapping = false;
  // The table stays open (exclusive, as for a repair: without header
  // checks) until the swap, so that nobody writes it meanwhile.
  FRepairing = true;
  try {
    OpenCursor(false, false);
    copying = true;
    FDataTable->CopyFilesTo(FDataDirectory->Directory(), workName);
    {
      TDataCursor work(FDataDirectory, true);
      work.SetTableName(workName);
      work.SetErrorTableName(ProperTableName());
      work.SetExclusive(true);
      work.FRepairInPlace = true;
      work.SetLogCallback(FLogClientData, FLogCallback);
      work.SetSteppedProgressCallback(FSteppedProgressClientData, FSteppedProgressCallback);
      valid = work.RepairTable(false, FixBlobSignatures, SendProgress, SendLog, ForceIndexRebuild,
                               RecoverDeletedRecords);
    }
    CloseCursor(true);
    FRepairing = false;
    swapping = true;
    FDataDirectory->SwapDataTable(FTableName, FDataDirectory, workName,
                                  TDataDirectory::TSwapSaving::Delete);
  } catch (...) {
    try {
      CloseCursor(true);
    } catch (...) {
    }
    FRepairing = false;
    // Once the swap began the next open finishes it with the copy.
    if (copying && !swapping) DeleteWorkFiles(FDataDirectory, workName);
    throw;
  }
  return valid;
}

}  // namespace tarvel
