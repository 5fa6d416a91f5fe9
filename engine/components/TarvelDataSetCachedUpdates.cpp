// TTarvelDataSet: cached updates, the view state set aside meanwhile, the
// update object link and the provider operations.

#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/components/TarvelDataSet.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/EngineCallbacks.h"

namespace tarvel {

using data::TDataSetState;
using data::TUpdateAction;

namespace {
// The record object a cursor keeps for its cached-update errors.
class TCachedUpdateRecord : public TCallbackObject {
 public:
  TTarvelRecord Record;
};

// The dataset whose error handler answered "abort" during the apply in
// hand on this thread. A server takes the answer, stops and replies with
// an error of its own (the abort does not travel back as such): the apply
// then ends as a local one does, with EAbort.
thread_local const TTarvelDataSet* AbortAnsweredBy = nullptr;
}  // namespace

// ---- view state --------------------------------------------------------------------------

void TTarvelDataSet::SaveKeyBuffers() {
  // Each slot is copied and then reinitialised, so the cached-updates cursor starts with blank key
  // buffers and nothing left over from the base cursor's keys.
  for (int slot = 0; slot < kKeyBufferCount; ++slot) {
    FSaveKeyBuffers[static_cast<std::size_t>(slot)] = FKeyBuffers[static_cast<std::size_t>(slot)];
    InitKeyBuffer(slot);
  }
}

// Puts back what SaveKeyBuffers set aside. The two current-range slots are then reinitialised
// rather than left with their saved contents, and this has to happen before RestoreViewState calls
// ApplyKeyRange.
void TTarvelDataSet::RestoreKeyBuffers() {
  for (int slot = 0; slot < kKeyBufferCount; ++slot)
    FKeyBuffers[static_cast<std::size_t>(slot)] = FSaveKeyBuffers[static_cast<std::size_t>(slot)];
  InitKeyBuffer(kiCurRangeStart);
  InitKeyBuffer(kiCurRangeEnd);
}

// Sets the filters, filter handler and key buffers aside before the dataset works on the cache
// cursor. There is one set of FSave fields, so saves do not nest; the early return in
// BeginCachedUpdates keeps a second save from overwriting the first.
void TTarvelDataSet::SaveViewState() {
  FSaveFiltered = Filtered();
  FSaveInternalFiltered = FInternalFiltered;
  FSaveFilterText = Filter();
  FSaveFilterOptions = FilterOptions();
  FSaveOnFilterRecord = OnFilterRecord();
  FSaveExprFilter = FExprFilter;
  FSaveFuncFilter = FFuncFilter;
  FSaveFilterExecutionTime = FFilterExecutionTime;
  // The filter members are only nulled here, because the FSave fields now carry their values until
  // RestoreViewState moves them back.
  FExprFilter = nullptr;
  FFuncFilter = nullptr;
  FFilterExecutionTime = 0;
  FInternalFiltered = false;
  // The qualified calls go straight to the base class setters and bypass overrides, so the
  // properties are emptied without running the setters that ClearViewState uses.
  TTarvelBaseDataSet::SetFiltered(false);
  TTarvelBaseDataSet::SetFilterText(std::string());
  TTarvelBaseDataSet::SetFilterOptions(0);
  TTarvelBaseDataSet::SetOnFilterRecord(nullptr);
  SaveKeyBuffers();
}

// Drops the view state built up during caching, through the ordinary setters. CancelCachedUpdates
// calls it before RestoreViewState, which would otherwise write the saved values over filters
// still in force.
void TTarvelDataSet::ClearViewState() {
  SetFiltered(false);
  SetInternalFiltered(false);
  SetOnFilterRecord(nullptr);
  SetFilterText(std::string());
  SetFilterOptions(0);
  ResetKeyRange();
}

// Mirror of SaveViewState. It must run once FHandle is the base cursor again, since the key range
// is applied as the last step, after the filter state and key buffers are back.
void TTarvelDataSet::RestoreViewState() {
  FExprFilter = FSaveExprFilter;
  FFuncFilter = FSaveFuncFilter;
  FSaveExprFilter = FSaveFuncFilter = nullptr;
  FInternalFiltered = FSaveInternalFiltered;
  FFilterExecutionTime = FSaveFilterExecutionTime;
  TTarvelBaseDataSet::SetFilterText(FSaveFilterText);
  TTarvelBaseDataSet::SetFilterOptions(FSaveFilterOptions);
  TTarvelBaseDataSet::SetOnFilterRecord(std::move(FSaveOnFilterRecord));
  // Moving from a handler need not leave it empty, so the saved copy is cleared explicitly.
  FSaveOnFilterRecord = nullptr;
  TTarvelBaseDataSet::SetFiltered(FSaveFiltered);
  RestoreKeyBuffers();
  ApplyKeyRange();
}

// ---- cached updates ----------------------------------------------------------------------

void TTarvelDataSet::BeginCachedUpdates() {
  // A closed dataset has no cursor to cache from, so this check comes before FHandle is used. A
  // repeated call while caching does nothing.
  CheckActive();
  if (FCachingUpdates) return;
  bool saved = false;
  try {
    // The base cursor is parked in FCachedHandle and FHandle becomes the cache cursor, so the
    // dataset's ordinary operations then work on the cache.
    FCachedHandle = FHandle;
    FHandle = FCachedHandle->GetCachedUpdatesCursor();
    FCachingUpdates = true;
    SaveViewState();
    saved = true;
    CursorPosChanged();
    UpdateCursorPos();
    Resync(0);
  } catch (...) {
    // If GetCachedUpdatesCursor threw, FCachingUpdates is still false and EndCachedUpdates does
    // nothing; FHandle was never replaced, so clearing FCachedHandle is enough. If a later step
    // threw, EndCachedUpdates puts the base cursor back first, and the view state is restored only
    // when it was completely saved.
    EndCachedUpdates();
    FCachedHandle = nullptr;
    if (saved) RestoreViewState();
    throw;
  }
}

// Swaps the cursors back and nothing more; view state and buffers are left to the caller.
void TTarvelDataSet::EndCachedUpdates() {
  if (!FCachingUpdates) return;
  FHandle = FCachedHandle;
  FCachedHandle = nullptr;
  FCachingUpdates = false;
}

void TTarvelDataSet::ApplyCachedUpdates() {
  if (!FCachingUpdates) return;
  // Settles a pending edit before the cursors are swapped. If this throws, the dataset is still
  // caching and its cached changes are kept.
  CheckBrowseMode();
  TDataCursor* cache = FHandle;
  FHandle = FCachedHandle;
  try {
    const bool handled = static_cast<bool>(OnCachedUpdateError);
    if (handled) FCachedHandle->SetCacheErrorCallback(this, CachedUpdateErrorCallback);
    // Forgets an answer left by an earlier apply on this thread, which could otherwise turn an
    // unrelated engine error into EAbort.
    AbortAnsweredBy = nullptr;
    try {
      // A server asks the handler about a failing record only when told to
      // send the errors (a local cursor asks its callback in any case).
      cache->ApplyCachedUpdatesToCursor(FCachedHandle, handled);
    } catch (const ETarvelEngineError&) {
      FCachedHandle->SetCacheErrorCallback(nullptr, nullptr);
      // An engine error becomes EAbort only when this dataset's own handler answered uaAbort;
      // other engine errors pass on unchanged.
      if (AbortAnsweredBy != this) throw;
      AbortAnsweredBy = nullptr;
      throw EAbort();
    } catch (...) {
      FCachedHandle->SetCacheErrorCallback(nullptr, nullptr);
      throw;
    }
    FCachedHandle->SetCacheErrorCallback(nullptr, nullptr);
  } catch (...) {
    // Success and failure both end caching. After a failed apply the dataset is back on its base
    // cursor, and the caller gets the exception once that is done.
    CancelCachedUpdates();
    throw;
  }
  CancelCachedUpdates();
}

void TTarvelDataSet::CancelCachedUpdates() {
  if (!FCachingUpdates) return;
  const TDataSetState state = State();
  if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert || state == TDataSetState::dsSetKey)
    Cancel();
  // The order matters: the temporary view state goes first, then the base cursor returns, and only
  // then is the saved view applied to it. The refresh and resync afterwards replace buffers that
  // still hold records read from the cache.
  ClearViewState();
  EndCachedUpdates();
  RestoreViewState();
  FHandle->Refresh();
  CursorPosChanged();
  UpdateCursorPos();
  Resync(0);
}

// Translates the handler's answer to the engine's response byte. uaSkip and uaApplied share 3, and
// a value outside the enumeration falls through to 0, the same as uaFail.
std::uint8_t TTarvelDataSet::UpdateActionToResponse(TUpdateAction Action) {
  switch (Action) {
    case TUpdateAction::uaFail: return 0;
    case TUpdateAction::uaAbort: return 1;
    case TUpdateAction::uaRetry: return 2;
    case TUpdateAction::uaSkip:
    case TUpdateAction::uaApplied: return 3;
  }
  return 0;
}

bool TTarvelDataSet::CachedUpdateErrorCallback(void* ClientData, std::int32_t RecordNumber, std::uint16_t,
                                               void* RecordBuffer, void* OldRecordBuffer, const std::exception& E,
                                               std::uint8_t OperationType, bool Retrying, std::uint8_t& Response) {
  auto* self = static_cast<TTarvelDataSet*>(ClientData);
  bool handled = false;
  TUpdateAction action = TUpdateAction::uaFail;
  // During an apply FCachedHandle is set, so the record is bound to the base cursor the updates
  // are going into.
  TDataCursor* cursor = self->FCachedHandle != nullptr ? self->FCachedHandle : self->FHandle;
  if (self->OnCachedUpdateError && cursor != nullptr) {
    handled = true;
    // The record object is created on the first error and then reused, as the cursor keeps it. The
    // cast below relies on this being the type stored there.
    if (cursor->CacheCallbackRecordObject() == nullptr)
      cursor->SetCacheCallbackRecordObject(std::make_unique<TCachedUpdateRecord>());
    TTarvelRecord& record = static_cast<TCachedUpdateRecord*>(cursor->CacheCallbackRecordObject())->Record;
    // Skipped on a retry, so the copies are made once for a failing record and not again for each
    // attempt.
    if (!Retrying && cursor->BlobFieldCount() > 0)
      cursor->CreateBlobCopies(static_cast<std::uint8_t*>(OldRecordBuffer), false);
    // Bound on every call: a remote cursor hands each call buffers of its
    // own, which are gone after it.
    if (record.IsEditing()) record.EndEdit();
    record.BindRecord(cursor, RecordNumber, static_cast<std::uint8_t*>(RecordBuffer),
                      static_cast<std::uint8_t*>(OldRecordBuffer), false);
    if (!record.IsEditing()) record.BeginEdit();
    const TUpdateType type = OperationType == 0   ? TUpdateType::utInsert
                             : OperationType == 1 ? TUpdateType::utUpdate
                                                  : TUpdateType::utDelete;
    // The edit ends with the call: the engine's buffers are gone after the
    // apply, and the handler's values are in them already.
    try {
      self->OnCachedUpdateError(self, record, E, type, action);
    } catch (...) {
      record.EndEdit();
      throw;
    }
    record.EndEdit();
  }
  // Without a handler the action is still uaFail, so the response is 0 and the result false.
  Response = UpdateActionToResponse(action);
  if (action == TUpdateAction::uaAbort) AbortAnsweredBy = self;
  return handled;
}

// ---- update object -------------------------------------------------------------------------

void TTarvelDataSet::SetUpdateObject(TTarvelDataSetUpdateObject* Value) {
  if (Value == FUpdateObject) return;
  // The old object is unlinked only if it still points here; it may already serve another dataset.
  if (FUpdateObject != nullptr && FUpdateObject->GetDataSet() == this) FUpdateObject->SetDataSet(nullptr);
  FUpdateObject = Value;
  if (FUpdateObject == nullptr) return;
  data::TDataSet* served = FUpdateObject->GetDataSet();
  // An update object serves one dataset at a time. If B holds the object and A takes it, B's
  // SetUpdateObject(nullptr) clears both ends of the old link before A sets its own.
  if (served != nullptr && served != this)
    if (auto* other = dynamic_cast<TTarvelDataSet*>(served)) other->SetUpdateObject(nullptr);
  FUpdateObject->SetDataSet(this);
}

// ---- provider operations -----------------------------------------------------------------

std::unique_ptr<data::EUpdateError> TTarvelDataSet::PSGetUpdateException(std::exception_ptr E,
                                                                         const data::EUpdateError* Prev) {
  try {
    // Rethrowing is how the type behind an exception_ptr is found. Anything but an engine error is
    // swallowed here and passed, still as E, to the base class; a null E goes there directly.
    if (E) std::rethrow_exception(E);
  } catch (const ETarvelEngineError& e) {
    return std::make_unique<data::EUpdateError>(e.what(), std::string(), static_cast<int>(e.ErrorCode),
                                                Prev != nullptr ? Prev->ErrorCode : 0, E);
  } catch (...) {
  }
  return TTarvelBaseDataSet::PSGetUpdateException(E, Prev);
}

void TTarvelDataSet::PSReset() {
  TTarvelBaseDataSet::PSReset();
  if (FHandle != nullptr) FHandle->Refresh();
}

bool TTarvelDataSet::PSUpdateRecord(data::TUpdateKind UpdateKind, data::TDataSet* Delta) {
  if (!OnUpdateRecord) return false;
  // Starting from uaFail means a handler that leaves the action alone reports the record as not
  // applied. Only uaApplied gives true; uaSkip gives false as well.
  TUpdateAction action = TUpdateAction::uaFail;
  OnUpdateRecord(Delta, UpdateKind, action);
  return action == TUpdateAction::uaApplied;
}

}  // namespace tarvel
