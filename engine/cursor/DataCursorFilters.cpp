// TDataCursor: filters and the combined filter bitmap.
//
// Invariants: FFiltersInEffect is true exactly when some filter is active
// or the cursor is in physical order (index position 255); every bitmap
// has one bit per physical record (1..PhysicalRecordsUsed); the filter key
// list is empty or holds the keys of exactly the records set in
// FFilterBitmap, sorted by the index FFilterKeyIndexPos.
//
// Local operations hold the table's read lock from CheckForChanges to their
// end (LocalRead); remote ones are one request each.

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/ErrorCodes.h"
#include "engine/base/MemoryReserve.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ConstantList.h"
#include "engine/expr/ExpPacking.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionParser.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/expr/FilterFolding.h"
#include "engine/files/DataFile.h"
#include "engine/files/Record.h"
#include "platform/os/Clock.h"

namespace tarvel {

using cursorcalls::LocalRead;
using cursorcalls::RemoteCall;
using cursorcalls::SendFlag;

namespace {

constexpr std::size_t kMaxFilters = 64;

// In index order BuildFilterKeys reads, under the operation's one read
// lock, every record of a filter that shows at most FilterIndexThreshhold
// percent of the table. In physical order the first records the filters
// show, up to that share of the table, are read into the cache here, under
// the lock of the operation that placed the cursor, so that the reads that
// follow find them there instead of each taking the lock, checking the
// header and reading one record. No more than the data file's read-ahead
// buffers are read, so that the cache keeps most of what it holds.
void ReadShownRecordsAhead(TDataCursor& Cursor) {
  TDataTable& table = *Cursor.DataTable();
  const std::int32_t used = table.PhysicalRecordsUsed();
  if (Cursor.RangeInEffect() || used == 0) return;
  const auto share = static_cast<std::int32_t>(static_cast<std::int64_t>(used) *
                                               GetDataEngine().FilterIndexThreshhold / 100);
  std::int32_t left =
      std::min({Cursor.FilterRecordCount(), share, table.DataFile()->ReadAheadBuffers()});
  // One record is read by the step that shows it, under a lock of its own
  // just the same.
  if (left < 2) return;
  std::int32_t number = 0;
  while (left-- > 0 && Cursor.FilterBitmap().NextBitSet(number)) {
    TRecord* record = nullptr;
    // A read that found another user's change has freed the cache; the
    // next operation brings the filters up to date (CheckForChanges).
    if (!Cursor.GetRecord(number, false, 0, record, true)) return;
    Cursor.PutRecord(record);
  }
}

}  // namespace

// ---- adding and dropping -------------------------------------------------------------------------

bool TDataCursor::ResolveFilterField(void* ClientData, TExpToken* Token) {
  auto* cursor = static_cast<TDataCursor*>(ClientData);
  if (!cursor->FieldExists(Token->FFieldName)) return false;
  const TFieldDefinition* field = cursor->GetFieldDefinitionByName(Token->FFieldName);
  if (field == nullptr || field->FieldNum == 0) return false;
  // Under a field mapping a condition names the table's field behind the
  // column; a computed column has none.
  if (cursor->FFieldsMapped && field->FieldNum != kRecordIDFieldNum &&
      field->FieldNum != kRecordHashFieldNum) {
    if (field->ExpressionField != 0 || field->OriginFieldNum == 0) return false;
    Token->FFieldNumber = field->OriginFieldNum;
  } else {
    Token->FFieldNumber = field->FieldNum;
  }
  Token->FSourceAlias.clear();
  Token->FDataType = field->DataType;
  Token->FSubType = field->SubType;
  Token->SetDataSize(field->DataSize);
  Token->FDataDecimals = field->DataDecimals;
  return true;
}

void TDataCursor::OrientCompareTokens(TExpToken* Token) {
  if (Token == nullptr) return;
  if (Token->FTokenType == etUNARY) {
    OrientCompareTokens(Token->FLeftExpToken);
    return;
  }
  if (Token->FTokenType == etBINARY && Token->FTokenOperator >= eoEQ &&
      Token->FTokenOperator <= eoLE && !ExpTokensReferenceFields(Token->FLeftExpToken) &&
      ExpTokensReferenceFields(Token->FRightExpToken))
    FlipCompareExpToken(*Token);
}

TExpToken* TDataCursor::ParseFilterExpression(const std::string& FilterExpr, bool CaseInsensitive,
                                              bool NoPartialMatch) {
  // Made with the first filter given as text.
  if (FFilterExpressionParser == nullptr) {
    FFilterExpressionParser = std::make_unique<TExpressionParser>(this);
    FFilterExpressionVerifier = std::make_unique<TExpressionVerifier>(this);
  }
  TExpressionParser& parser = *FFilterExpressionParser;
  parser.FErrorCode = TARVEL_INVALIDFILTER;
  parser.FErrorContext = "filter expression";
  parser.FErrorTableName = FTableName;
  parser.FErrorDBName = ProperDataDirectoryName();
  parser.SetExpression(FilterExpr, 1, 1);
  parser.NextToken();
  TParseOptions options;
  options.Include(pmAllowExtPredicates);
  TExpToken* tree = parser.ParseExpression1(options);
  try {
    TExpressionVerifier& verifier = *FFilterExpressionVerifier;
    verifier.FErrorCode = TARVEL_INVALIDFILTER;
    verifier.FErrorContext = "filter expression";
    verifier.FErrorTableName = FTableName;
    verifier.FErrorDBName = ProperDataDirectoryName();
    verifier.SetFieldCallback(this, &TDataCursor::ResolveFilterField);
    verifier.VerifyExpression(tree, true, true);
    if (tree->FDataType != dtBoolean)
      RaiseCursorError(TARVEL_INVALIDFILTER, {}, {},
                       "filter expression must be a boolean expression");
    OrientCompareTokens(tree);
    TExpToken* folded = FoldExpTokens(tree, this, &TDataCursor::GetFilterFieldValue,
                                      NoPartialMatch, CaseInsensitive, FLocaleID);
    FreeExpTokens(tree);
    return folded;
  } catch (...) {
    FreeExpTokens(tree);
    throw;
  }
}

void TDataCursor::AddFilter(TClientData ClientData, const std::string& FilterExpr,
                            TExpToken* NextToken, bool FreeTokens, pFilterFunction FilterCallBack,
                            bool UseExisting, bool CalculateCosts, bool CaseInsensitive,
                            bool NoPartialMatch, TFilter*& FilterHandle, bool RecordBound) try {
  // Out of memory (parsing, verifying, folding, laying out the filter) is
  // the engine's memory error once what was built has been freed.
  KeepMemoryReserve();
  if (FFilters.size() >= kMaxFilters) RaiseCursorError(TARVEL_INTERNALLIMIT);
  std::unique_ptr<TFilter> filter;
  if (!FilterExpr.empty()) {
    // The folded tree is this filter's own: it frees it.
    TExpToken* folded = ParseFilterExpression(FilterExpr, CaseInsensitive, NoPartialMatch);
    try {
      filter = std::make_unique<TFilter>(this, FilterExpr, folded, true, UseExisting,
                                         CalculateCosts, nullptr, nullptr);
    } catch (...) {
      FreeExpTokens(folded);
      throw;
    }
  } else if (NextToken != nullptr) {
    filter = std::make_unique<TFilter>(this, std::string(), NextToken, FreeTokens, UseExisting,
                                       CalculateCosts, nullptr, nullptr);
  } else {
    if (FilterCallBack == nullptr)
      RaiseCursorError(TARVEL_INVALIDFILTER, {}, {}, "invalid filter specified");
    filter = std::make_unique<TFilter>(this, std::string(), nullptr, false, UseExisting,
                                       CalculateCosts, ClientData, FilterCallBack);
    filter->SetRecordBound(RecordBound);
  }
  // A refusal of the server leaves a given tree with the caller, as any
  // other failure of this call does.
  if (IsRemote()) try {
    // Use existing, an older server's unused byte, calculate costs.
    const bool oldServer = RemoteEngineVersion() < 41100;
    auto packOptions = [&] {
      SendFlag(*this, UseExisting);
      if (oldServer) SendFlag(*this, false);
      SendFlag(*this, CalculateCosts);
    };
    if (filter->IsCallbackFilter()) {
      RemoteCall(
          *this, REQUEST_ADDCALLBACKFILTER,
          [&] {
            Pack(&FRemoteID, 4);
            packOptions();
            // Our flags byte (CursorTypes.h), for servers of 4.32: this
            // cursor answers batches.
            if (RemoteEngineVersion() >= 43200) {
              const std::uint8_t flags = static_cast<std::uint8_t>(
                  kCallbackFilterBatches | (RecordBound ? kCallbackFilterRecordBound : 0));
              Pack(&flags, 1);
            }
          },
          [&] {
            std::int32_t id = 0;
            if (Unpack(&id, 4) != 4) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
            filter->SetRemoteID(id);
          });
    } else {
      RemoteCall(
          *this, REQUEST_ADDEXPRFILTER,
          [&] {
            Pack(&FRemoteID, 4);
            if (RemoteEngineVersion() <= 40500) {
              ExpandConstantLists(filter->FilterTokens());  // an old server reads items
              DowngradeExpTokenTypes(filter->FilterTokens());
            }
            std::vector<std::uint8_t> packed;
            const std::int32_t size = CopyExpTokensToBuffer(filter->FilterTokens(), packed);
            Pack(&size, 4);
            Pack(packed.data(), size);
            SendFlag(*this, true);  // the server frees the tokens
            packOptions();
          },
          [&] {
            std::int32_t id = 0;
            std::uint8_t level = 0;
            if (Unpack(&id, 4) != 4 || Unpack(&level, 1) != 1 || level > olFull)
              GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
            filter->SetRemoteID(id);
            filter->SetOptimizeLevel(static_cast<TOptimizeLevel>(level));
          });
    }
  } catch (...) {
    if (FilterExpr.empty()) filter->LeaveTokens();
    throw;
  }
  // Filters that stand alone come before those that build on others.
  auto place = FFilters.end();
  if (!UseExisting)
    place = std::find_if(FFilters.begin(), FFilters.end(),
                         [](const auto& F) { return F->UseExistingBitmaps(); });
  TFilter* handle = filter.get();
  FFilters.insert(place, std::move(filter));
  FilterHandle = handle;
} catch (const std::bad_alloc&) {
  RaiseOutOfMemory();
}

std::vector<std::unique_ptr<TFilter>>::iterator TDataCursor::FindFilter(TFilter* FilterHandle) {
  return std::find_if(FFilters.begin(), FFilters.end(),
                      [&](const auto& F) { return F.get() == FilterHandle; });
}

void TDataCursor::DropFilter(TFilter* FilterHandle, bool NoRemoteCall) {
  std::int32_t remoteID = 0;
  bool found = true;
  if (FilterHandle != nullptr) {
    auto it = FindFilter(FilterHandle);
    found = it != FFilters.end();
    if (found) {
      remoteID = (*it)->RemoteID();
      FFilters.erase(it);
    }
  } else {
    FFilters.clear();
  }
  UpdateFiltersInEffect();
  if (!found) RaiseCursorError(TARVEL_NOSUCHFILTER);
  if (IsRemote()) {
    if (NoRemoteCall) return;
    RemoteCall(
        *this, REQUEST_DROPFILTER,
        [&] {
          PackPositionBlock();
          Pack(&remoteID, 4);
        },
        [&] { UnpackCursorInfo(); });
    return;
  }
  LocalRead(*this, [&] {
    UpdateRangeSequenceNumbers();
    CombineFilterBitmaps();
    BuildFilterKeys();
    RepositionCurrentRecord();
  });
}

void TDataCursor::DropAllFilters() { FFilters.clear(); }

void TDataCursor::ActivateFilter(TFilter* FilterHandle) { SwitchFilter(FilterHandle, true); }
void TDataCursor::DeactivateFilter(TFilter* FilterHandle) { SwitchFilter(FilterHandle, false); }
void TDataCursor::ActivateAllFilters() { SwitchFilter(nullptr, true); }
void TDataCursor::DeactivateAllFilters() { SwitchFilter(nullptr, false); }

void TDataCursor::SwitchFilter(TFilter* FilterHandle, bool Active) {
  bool found = true;
  if (FilterHandle != nullptr) {
    auto it = FindFilter(FilterHandle);
    found = it != FFilters.end();
    if (found) {
      if (Active) FilterHandle->Activate();
      else FilterHandle->Deactivate();
    }
  } else {
    for (const auto& filter : FFilters) {
      if (Active) filter->Activate();
      else filter->Deactivate();
    }
  }
  UpdateFiltersInEffect();
  if (!found) RaiseCursorError(TARVEL_NOSUCHFILTER);
  if (IsRemote()) {
    const std::int32_t remoteID = FilterHandle != nullptr ? FilterHandle->RemoteID() : 0;
    RemoteCall(
        *this, Active ? REQUEST_ACTIVATEFILTER : REQUEST_DEACTIVATEFILTER,
        [&] {
          PackPositionBlock();
          Pack(&remoteID, 4);
        },
        [&] {
          if (Active && RemoteEngineVersion() >= 40600 &&
              Unpack(&FFilterExecutionTime, 8) != 8)
            GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
          UnpackCursorInfo();
        });
    return;
  }
  LocalRead(*this, [&] {
    UpdateRangeSequenceNumbers();
    if (Active) {
      const std::uint32_t start = os::GetTickCount();
      if (FilterHandle != nullptr) BuildFilterBitmap(FilterHandle);
      else BuildFilterBitmaps();
      const std::uint32_t end = os::GetTickCount();
      FFilterExecutionTime = end > start ? static_cast<double>(end - start) / 1000.0 : 0;
    }
    CombineFilterBitmaps();
    BuildFilterKeys();
    RepositionCurrentRecord();
  });
}

void TDataCursor::ResetFilter(TFilter* FilterHandle, std::uint8_t* RecordBuffer,
                              TClientData ClientData, pEvaluateFieldCallback FieldCallback,
                              std::int32_t LocaleID) {
  LocalRead(*this, [&] {
    FilterHandle->ResetFilterExpression(RecordBuffer, ClientData, FieldCallback, LocaleID);
    BuildFilterBitmap(FilterHandle);
    CombineFilterBitmaps();
    BuildFilterKeys();
    RepositionCurrentRecord();
  });
}

void TDataCursor::ResetFilterToBegin(TFilter* FilterHandle, TClientData ClientData,
                                     pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  LocalRead(*this, [&] {
    FilterHandle->ResetFilterExpression(nullptr, ClientData, FieldCallback, LocaleID);
    // A read-only cursor whose only filter this is, served wholly by its
    // indexes, keeps the filter's bitmap for each value of its constants
    // while neither the table nor this cursor's view of it has changed: a
    // value met again takes its bitmap back instead of walking the index.
    const std::int32_t used = FDataTable->PhysicalRecordsUsed();
    const bool keep = FReadOnly && !FRangeInEffect && used > 0 && FFilters.size() == 1 &&
                      FFilters.front().get() == FilterHandle && FilterHandle->IsActive() &&
                      !FilterHandle->IsCallbackFilter() &&
                      FilterHandle->OptimizeLevel() == olFull;
    auto tableState = [&] {
      return TFilter::TKeptState{FLastDataUpdateStamp,
                                 FLastIndexUpdateStamp,
                                 FLastBlobUpdateStamp,
                                 FDataTable->LastDataUpdateStamp(),
                                 FDataTable->LastIndexUpdateStamp(),
                                 FDataTable->LastBlobUpdateStamp(),
                                 FDataTable->PhysicalRecordsUsed()};
    };
    TFilter::TKeptState state{};
    const TDataBitmap* kept = nullptr;
    // A shared table out of a transaction keeps them for the next
    // statements' filters of the same form too: each change of its records
    // moves its state then (a table open exclusively keeps its changes
    // unwritten, its stamps unmoved, until it is flushed).
    const std::string* tableKey = nullptr;
    if (keep) {
      FilterHandle->TakeBoundValues();
      state = tableState();
      if (!FDataTable->Exclusive() && !FDataTable->InTransaction() &&
          !FilterHandle->KeptForm().empty()) {
        tableKey = &FilterHandle->TableKeptKey();
        kept = FDataTable->KeptFilterBitmap(*tableKey, state);
      } else {
        kept = FilterHandle->KeptBitmap(state);
      }
    }
    if (kept != nullptr) {
      DropRangeWalk();
      FFilterBitmap.SetBitCount(used);
      FilterHandle->FilterBitmap().Assign(*kept);
    } else {
      BuildFilterBitmap(FilterHandle);
      // A build that met another user's change is not kept.
      if (keep && tableState() == state) {
        if (tableKey != nullptr)
          FDataTable->KeepFilterBitmap(*tableKey, state, FilterHandle->FilterBitmap());
        else
          FilterHandle->KeepBitmap(state);
      }
    }
    CombineFilterBitmaps();
    BuildFilterKeys();
    if (RecordCount() == 0) {
      ClearPosition();
      return;
    }
    FGapSide = 0;
    FSequenceNumber = 0;
    FBOF = true;
    FEOF = false;
    ReadShownRecordsAhead(*this);
  });
}

TOptimizeLevel TDataCursor::FilterOptimizeLevel() {
  if (FFilters.empty()) return olNone;
  TOptimizeLevel level = FFilters.front()->OptimizeLevel();
  for (std::size_t i = 1; i < FFilters.size(); ++i)
    level = EvaluateAndOptimizeLevels(level, FFilters[i]->OptimizeLevel());
  return level;
}

void TDataCursor::UpdateFiltersInEffect() {
  bool active = IsPhysicalNavigation();
  for (const auto& filter : FFilters)
    if (filter->IsActive()) active = true;
  FFiltersInEffect = active;
}

bool TDataCursor::HasActiveCallbackFilter() const {
  for (const auto& filter : FFilters)
    if (filter->IsActive() && filter->IsCallbackFilter()) return true;
  return false;
}

bool TDataCursor::HasActiveUnboundCallbackFilter() const {
  for (const auto& filter : FFilters)
    if (filter->IsActive() && filter->IsCallbackFilter() && !filter->RecordBound()) return true;
  return false;
}

// ---- bitmaps ------------------------------------------------------------------------------------------

void TDataCursor::BuildOneFilterBitmap(TFilter* Filter) {
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  TDataBitmap& bitmap = Filter->FilterBitmap();
  TExpOperator upper = eoNOTDEFINED;
  bool started = false;
  if (FRangeInEffect) {
    bitmap.Assign(FRangeBitmap);
    upper = eoAND;
    started = true;
  } else {
    bitmap.SetBitCount(used);
    // Every record is to be examined. A build that writes every bit itself
    // is spared filling a bitmap of the whole table first (and the clearing
    // of those bits by a key range of a few records).
    if (!Filter->UpdateWritesEveryBit()) bitmap.SetBits();
  }
  if (Filter->OptimizeLevel() != olFull && Filter->UseExistingBitmaps()) {
    for (const auto& before : FFilters) {
      if (before.get() == Filter) break;
      if (!before->IsActive()) continue;
      if (started) {
        bitmap.AndBits(before->FilterBitmap());
      } else {
        bitmap.Assign(before->FilterBitmap());
        started = true;
      }
      upper = eoAND;
    }
  }
  Filter->Update(upper);
}

namespace {

// Ends the recording of the index walks when a bitmap build ends, also on
// an error.
struct TWalkRecording {
  bool& Collecting;
  ~TWalkRecording() { Collecting = false; }
};

}  // namespace

void TDataCursor::BuildFilterBitmap(TFilter* Filter) {
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  DropRangeWalk();
  if (!Filter->IsActive() || used == 0) return;
  FFilterBitmap.SetBitCount(used);
  BuildRangeBitmap();
  StartRangeWalk();
  TWalkRecording recording{FRangeWalk.Collecting};
  BuildOneFilterBitmap(Filter);
}

void TDataCursor::BuildFilterBitmaps() {
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  DropRangeWalk();
  if (!FFiltersInEffect || used == 0) return;
  FFilterBitmap.SetBitCount(used);
  BuildRangeBitmap();
  StartRangeWalk();
  TWalkRecording recording{FRangeWalk.Collecting};
  for (const auto& filter : FFilters)
    if (filter->IsActive()) BuildOneFilterBitmap(filter.get());
}

void TDataCursor::StartRangeWalk() {
  DropRangeWalk();
  // A cursor in physical order takes no walk (TakeRangeWalk), and its
  // bitmaps are built and combined in that order: nothing is recorded.
  if (IsPhysicalNavigation()) return;
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  FRangeWalk.KeyLimit = static_cast<std::int32_t>(
      static_cast<double>(used) * GetDataEngine().FilterIndexThreshhold / 100.0) + 1;
  FRangeWalk.Collecting = true;
}

void TDataCursor::DropRangeWalk() {
  FRangeWalk.Collecting = false;
  FRangeWalk.Recording = false;
  FRangeWalk.Done = false;
  FRangeWalk.Runs = 0;
  FRangeWalk.Count = 0;
  FRangeWalk.KeysComplete = false;
  FRangeWalk.Keys.clear();
}

bool TDataCursor::TakeRangeWalk(bool WantKeys) {
  TRangeWalk& walk = FRangeWalk;
  bool taken = false;
  if (walk.Done && walk.Runs == 1 && walk.IndexPos == FIndexPos && !FRangeInEffect &&
      !IsPhysicalNavigation() && walk.Count > 0 && walk.Count == FFilterRecordCount &&
      walk.Bits.BitCount() == FFilterBitmap.BitCount()) {
    // The walk's bitmap must be the filter bitmap itself: the other
    // filters, a NOT or a record scan may have changed it since.
    walk.Bits.XorBits(FFilterBitmap);
    if (walk.Bits.TotalBitsSet() == 0) {
      FFilterBoundsValid = true;
      FFilterBoundsIndexPos = FIndexPos;
      FFilterLowKey = walk.LowKey;
      FFilterHighKey = walk.HighKey;
      if (WantKeys && walk.KeysComplete &&
          walk.Keys.size() == static_cast<std::size_t>(walk.Count)) {
        FFilterKeyIndexPos = FIndexPos;
        FFilterKeys = std::move(walk.Keys);
        taken = true;
      }
    }
  }
  DropRangeWalk();
  walk.Bits.SetBitCount(0);
  return taken;
}

bool TDataCursor::PastFilterHigh(const std::uint8_t* Key) {
  return FFilterBoundsValid && FFilterBoundsIndexPos == FIndexPos && !FRangeInEffect &&
         CompareKeys(Key, FFilterHighKey.data(), FKeySize) > 0;
}

bool TDataCursor::BeforeFilterLow(const std::uint8_t* Key) {
  return FFilterBoundsValid && FFilterBoundsIndexPos == FIndexPos && !FRangeInEffect &&
         CompareKeys(Key, FFilterLowKey.data(), FKeySize) < 0;
}

void TDataCursor::CombineFilterBitmaps() {
  FFilterBoundsValid = false;
  if (!FFiltersInEffect) return;
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  if (used == 0) {
    FFilterRecordCount = 0;
    FFilterBitmap.SetBitCount(0);
    return;
  }
  FFilterBitmap.SetBitCount(used);
  if (FRangeInEffect) {
    FFilterBitmap.Assign(FRangeBitmap);
    for (const auto& filter : FFilters)
      if (filter->IsActive()) FFilterBitmap.AndBits(filter->FilterBitmap());
    FFilterRecordCount = std::min(FFilterBitmap.TotalBitsSet(), TotalRecordCount());
    return;
  }
  if (!FFilters.empty()) {
    bool first = true;
    for (const auto& filter : FFilters) {
      if (!filter->IsActive()) continue;
      if (first) FFilterBitmap.Assign(filter->FilterBitmap());
      else FFilterBitmap.AndBits(filter->FilterBitmap());
      first = false;
    }
    if (first) FFilterBitmap.SetBits();
    FFilterRecordCount = FFilterBitmap.TotalBitsSet();
    return;
  }
  FFilterBitmap.SetBits();
  FFilterRecordCount = TotalRecordCount();
}

// ---- the key list --------------------------------------------------------------------------------------

void TDataCursor::BuildFilterKeys() {
  if (!FFiltersInEffect) {
    DropRangeWalk();
    return;
  }
  ClearFilterKeys();
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  const bool wanted =
      used > 0 && !IsPhysicalNavigation() && !FRangeInEffect && FFilterRecordCount > 0 &&
      static_cast<double>(FFilterRecordCount) / used * 100.0 <=
          GetDataEngine().FilterIndexThreshhold;
  // A bitmap made by one walk of the current index gives its keys, already
  // in order, without reading the records.
  if (TakeRangeWalk(wanted)) {
    ReadUnlockTable();
    return;
  }
  if (wanted) BuildFilterKeyList();
}

void TDataCursor::BuildFilterKeyList() {
  FFilterKeyIndexPos = FIndexPos;
  FFilterKeys.reserve(static_cast<std::size_t>(FFilterRecordCount));
  std::int32_t number = 0;
  while (FFilterBitmap.NextBitSet(number)) {
    TRecord* record = nullptr;
    if (!GetRecord(number, true, 1, record, true) && !GetRecord(number, true, 1, record, true))
      RaiseCursorError(TARVEL_FILECORRUPT);
    std::vector<std::uint8_t> key(FKeySize);
    try {
      GetKeyValues(record->Buffer(), key.data());
    } catch (...) {
      PutRecord(record);
      throw;
    }
    PutRecord(record);
    FFilterKeys.push_back(std::move(key));
  }
  ReadUnlockTable();
  std::sort(FFilterKeys.begin(), FFilterKeys.end(),
            [this](const std::vector<std::uint8_t>& A, const std::vector<std::uint8_t>& B) {
              return CompareKeys(A.data(), B.data(), FKeySize) < 0;
            });
}

// ---- record changes --------------------------------------------------------------------------------

bool TDataCursor::VerifyFilterRecord(TFilter* Filter, std::int32_t RecordNumber,
                                     const std::uint8_t* RecordBuffer) {
  return Filter->VerifyRecord(RecordNumber, RecordBuffer);
}

bool TDataCursor::RecordPassesRangeAndFilters(std::int32_t RecordNumber,
                                              const std::uint8_t* RecordBuffer) {
  DropRangeWalk();
  if (FDataTable->PhysicalRecordsUsed() == 0) return false;
  const bool isFree = GetRecordStatus(RecordBuffer) == kRecordDeleted;
  if (isFree) {
    if (FFiltersInEffect) {
      if (RecordNumber >= 1 && RecordNumber <= FRangeBitmap.BitCount())
        FRangeBitmap.ClearBit(RecordNumber);
      for (const auto& filter : FFilters)
        if (filter->IsActive()) filter->DeleteRecord(RecordNumber);
    }
    return false;
  }
  const bool inRange = RecordKeyInRange(RecordBuffer);
  if (!FFiltersInEffect) return inRange;
  if (FRangeInEffect && RecordNumber >= 1 && RecordNumber <= FRangeBitmap.BitCount()) {
    if (inRange) FRangeBitmap.SetBit(RecordNumber);
    else FRangeBitmap.ClearBit(RecordNumber);
  }
  bool passes = inRange;
  for (const auto& filter : FFilters)
    if (filter->IsActive() && !VerifyFilterRecord(filter.get(), RecordNumber, RecordBuffer))
      passes = false;
  return passes;
}

void TDataCursor::UpdateRecordBits(std::int32_t RecordNumber, const std::uint8_t* RecordBuffer) {
  FFilterBoundsValid = false;
  DropRangeWalk();
  const std::int32_t used = FDataTable->PhysicalRecordsUsed();
  if (!FFiltersInEffect || used == 0) return;
  FFilterBitmap.SetBitCount(used);
  if (FRangeInEffect) {
    FRangeBitmap.SetBitCount(used);
    if (RecordNumber >= 1 && RecordNumber <= used) {
      if (RecordKeyInRange(RecordBuffer)) FRangeBitmap.SetBit(RecordNumber);
      else FRangeBitmap.ClearBit(RecordNumber);
    }
  }
  for (const auto& filter : FFilters)
    if (filter->IsActive()) filter->UpdateRecord(RecordNumber, RecordBuffer);
}

void TDataCursor::DeleteRecordBits(std::int32_t RecordNumber) {
  DropRangeWalk();
  if (!FFiltersInEffect) return;
  if (RecordNumber >= 1 && RecordNumber <= FRangeBitmap.BitCount())
    FRangeBitmap.ClearBit(RecordNumber);
  for (const auto& filter : FFilters)
    if (filter->IsActive()) filter->DeleteRecord(RecordNumber);
  --FFilterRecordCount;
}

std::int32_t TDataCursor::FilterKeyIndexOf(const std::uint8_t* RecordBuffer) {
  TKeyBuffer key;
  GetKeyValues(RecordBuffer, key.data());
  std::int32_t index = 0;
  return FindFilterKey(key.data(), index) ? index : -1;
}

void TDataCursor::UpdateFilterKey(std::int32_t RecordNumber, const std::uint8_t* NewRecordBuffer,
                                  const std::uint8_t* OldRecordBuffer) {
  if (!FFiltersInEffect || FFilterKeys.empty() || FFilterKeyIndexPos != FIndexPos) return;
  const std::int32_t old = FilterKeyIndexOf(OldRecordBuffer);
  if (old >= 0) FFilterKeys.erase(FFilterKeys.begin() + old);
  if (RecordNumber >= 1 && RecordNumber <= FFilterBitmap.BitCount() &&
      FFilterBitmap.BitSet(RecordNumber) && FFilterRecordCount > 0) {
    std::vector<std::uint8_t> key(FKeySize);
    GetKeyValues(NewRecordBuffer, key.data());
    std::int32_t index = 0;
    FindFilterKey(key.data(), index);
    FFilterKeys.insert(FFilterKeys.begin() + index, std::move(key));
  }
}

void TDataCursor::DeleteFilterKey(const std::uint8_t* RecordBuffer) {
  if (!FFiltersInEffect || FFilterKeys.empty() || FFilterKeyIndexPos != FIndexPos) return;
  const std::int32_t index = FilterKeyIndexOf(RecordBuffer);
  if (index >= 0) FFilterKeys.erase(FFilterKeys.begin() + index);
}

}  // namespace tarvel
