// TDataCursor: choosing the current index, the maintenance callbacks, and
// the definitions of a recreated index file (ResetIndexDefinitions, used by
// open). Adding and deleting indexes are in DataCursorIndexBuild.cpp.

#include <algorithm>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"

namespace tarvel {

using cursorcalls::LocalRead;
using cursorcalls::RemoteCall;

// ---- callbacks -------------------------------------------------------------------------------

void TDataCursor::DoSteppedProgress(const std::string& Step, std::uint16_t PercentDone) {
  if (FSteppedProgressCallback != nullptr)
    FSteppedProgressCallback(FSteppedProgressClientData, Step, PercentDone);
}

// The result tells whether a log callback is set, not what the callback returned.
bool TDataCursor::DoLog(const std::string& LogMessage) {
  if (FLogCallback == nullptr) return false;
  FLogCallback(FLogClientData, LogMessage);
  return true;
}

void TDataCursor::DoProgress(std::uint16_t PercentDone) {
  if (FProgressCallback != nullptr) FProgressCallback(FProgressClientData, PercentDone);
}

// Continue and StopAsking are answered through the references. With no callback they keep the
// values the caller gave them, so the caller must set its defaults first.
void TDataCursor::DoDataLost(TDataLossCause Cause, const std::string& ContextInfo, bool& Continue,
                             bool& StopAsking) {
  if (FDataLostCallback != nullptr)
    FDataLostCallback(FDataLostClientData, Cause, ContextInfo, Continue, StopAsking);
}

// Replaces the client data only where a callback is set, and also in each callback filter, so that
// all of them receive the new pointer.
void TDataCursor::CheckCallbacks(TClientData NewClientData) {
  if (FSteppedProgressCallback != nullptr) FSteppedProgressClientData = NewClientData;
  if (FLogCallback != nullptr) FLogClientData = NewClientData;
  if (FProgressCallback != nullptr) FProgressClientData = NewClientData;
  if (FDataLostCallback != nullptr) FDataLostClientData = NewClientData;
  for (const auto& filter : FFilters)
    if (filter->IsCallbackFilter()) filter->SetClientData(NewClientData);
}

// ---- choosing the current index ---------------------------------------------------------------

void TDataCursor::SetIndexPos(std::uint8_t Value) {
  if (Value == FIndexPos) return;
  LocalRead(*this, [&] {
    // The range is cleared while the old index is still current. Filters are then worked out for
    // the new index, and the record is positioned last, once index, range and filters agree.
    ClearRange();
    InternalSetIndexPos(Value);
    UpdateFiltersInEffect();
    RefreshRangeAndFilters();
    RepositionCurrentRecord();
  });
}

namespace {

bool SameNameIgnoringCase(const std::string& A, const std::string& B) {
  return CompareTextInsensitive(A, B) == 0;
}

}  // namespace

// Returns the first position whose name matches without regard to case, or -1. Trimmed strips both
// the name sought and the stored names.
std::int32_t TDataCursor::FindIndexPos(const std::string& Name, bool Trimmed) const {
  const std::string wanted = Trimmed ? TrimText(Name) : Name;
  // Position 0 lies outside IndexCount, so a count of 3 means positions 0 to 3. The counter is
  // wider than the 8-bit position, so the loop also ends at a count of 255.
  for (std::int32_t pos = 0; pos <= IndexCount(); ++pos) {
    std::string name = GetShortString(GetIndexDefinition(static_cast<std::uint8_t>(pos)).IndexName,
                                      kMaxIndexNameLength);
    if (Trimmed) name = TrimText(name);
    if (SameNameIgnoringCase(name, wanted)) return pos;
  }
  return -1;
}

void TDataCursor::SetIndexName(const std::string& Value) {
  // In physical navigation the same name must still go through, since the cursor is not following
  // that index then.
  if (!IsPhysicalNavigation() && SameNameIgnoringCase(Value, FIndexName)) return;
  // Looked up before anything changes, so an unknown name raises the error with range and index
  // untouched.
  const std::int32_t pos = FindIndexPos(Value, false);
  if (pos < 0) RaiseCursorError(TARVEL_INVALIDINDEXNAME, {}, Value);
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_SETINDEXNAME,
        [&] {
          PackPositionBlock();
          PackString(Value);
        },
        [&] {
          // The local index is switched before the reply is unpacked, so the cursor information
          // from the server is applied on top of the new index.
          ClearRange();
          InternalSetIndexPos(static_cast<std::uint8_t>(pos));
          UpdateFiltersInEffect();
          UnpackCursorInfo();
        });
    return;
  }
  LocalRead(*this, [&] {
    ClearRange();
    InternalSetIndexPos(static_cast<std::uint8_t>(pos));
    UpdateFiltersInEffect();
    RefreshRangeAndFilters();
    RepositionCurrentRecord();
  });
}

bool TDataCursor::IndexExists(const std::string& NewName) const {
  return FindIndexPos(NewName, false) >= 0;
}

// ---- properties of the indexes ----------------------------------------------------------------

std::uint8_t TDataCursor::IndexCount() const { return FDataTable->IndexCount(); }
bool TDataCursor::AutoPrimaryIndex() const { return FDataTable->AutoPrimaryIndex(); }

// ---- a recreated index file ---------------------------------------------------------------------

void TDataCursor::ResetIndexDefinitions() {
  // The write lock covers the definitions, the rebuilt keys and the flush, and is released on
  // failure too.
  WriteLockTable();
  try {
    TIndexDefinition primary{};
    primary.KeyUnique = 1;
    primary.KeyFieldCount = 1;
    primary.KeyFields[0] = kKeyFieldRecordID;
    primary.KeySize = kAutoPrimaryKeySize;
    FDataTable->SetIndexDefinition(kPrimaryIndexPos, primary);
    TIndexDefinition text{};
    SetShortString(text.IndexName, kMaxIndexNameLength, kTextIndexName);
    text.KeySize = kTextIndexKeySize;
    text.KeyCompressionType = icFull;
    text.NoKeyStatistics = 1;
    FDataTable->SetIndexDefinition(kTextIndexPos, text);
    // Comes after both definitions are set, because the rebuild selects the primary index and
    // forms its keys by that definition.
    RebuildPrimaryKeys();
    FDataTable->FlushBuffers(false, false, true, false, false);
  } catch (...) {
    WriteUnlockTable();
    throw;
  }
  WriteUnlockTable();
}

// Counts the records in use and puts each one's key into the primary
// index, walking the records in physical order.
void TDataCursor::RebuildPrimaryKeys() {
  const std::uint8_t saved = FIndexPos;
  // Starts from zero because the loop counts each record in use. With five physical records and
  // number 3 deleted, the count ends at 4 and the keys lead to 1, 2, 4 and 5.
  SetTotalRecordCount(0);
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  // Sized for the larger of the cursor's and the table's record, so the copy below fits either
  // layout.
  std::vector<std::uint8_t> record(std::max<std::int32_t>(FRecordSize, FDataTable->RecordSize()),
                                   0);
  TKeyBuffer key{};
  try {
    for (std::int32_t number = 1; number <= used; ++number) {
      // Records are read with no index chosen; the primary index is selected again below just for
      // building and inserting the key.
      InternalSetIndexPos(kNoIndexPos);
      TRecord* stored = nullptr;
      // GetRecord may return false without a record, so it is repeated until it succeeds.
      while (!GetRecord(number, true, 1, stored, true)) {
      }
      const bool inUse = stored->Status() != kRecordDeleted;
      // Copied so that the stored record can be given back before the key is built and inserted.
      // The length is bounded by both buffers.
      std::copy(stored->Buffer(),
                stored->Buffer() + std::min<std::int32_t>(stored->BufferSize(),
                                                          static_cast<std::int32_t>(record.size())),
                record.begin());
      PutRecord(stored);
      if (!inUse) continue;
      IncRecordCount();
      InternalSetIndexPos(kPrimaryIndexPos);
      // The buffer is reused, so clearing it keeps bytes of the previous record's key out of this
      // one.
      key.fill(0);
      GetKeyValues(record.data(), key.data());
      InsertKey(key.data(), number);
    }
  } catch (...) {
    // Only the position number is put back here, without InternalSetIndexPos, before the error
    // goes on to the caller.
    FIndexPos = saved;
    throw;
  }
  // Before the first index choice (at open) the position stays unset, so
  // that the choice loads its definition.
  if (saved == kUnsetIndexPos) FIndexPos = saved;
  else InternalSetIndexPos(saved);
}

}  // namespace tarvel
