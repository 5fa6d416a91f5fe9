/*
 * Carries state and events from a dataset through a data source to its links, and edit requests
 * the other way. A deUpdateState event makes the source recompute its state; if that changed, the
 * links derive their active and editing flags from it. Other events reach the links first and then
 * the source's own handlers, and are dropped while the source is inactive. Each link keeps a
 * window of FBufferCount records from FFirstRecord, which UpdateRange shifts to hold the active
 * record. A master link turns what it hears into OnMasterChange or OnMasterDisable for its detail
 * dataset.
 */
#include "platform/data/DataLinks.h"

#include <algorithm>

namespace tarvel::data {

// ---- TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Set first so that the state change caused by SetDataSet below does not fire OnStateChange.
  Destroying();
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  // Checked before anything is released, so a refused dataset leaves the current one attached.
  if (IsLinkedTo(Value)) DatabaseError(SCircularDataLink, this);
  if (FDataSet != nullptr) {
    FDataSet->RemoveDataSource(this);
    RemoveFreeNotification(FDataSet);
  }
  FDataSet = Value;
  if (Value != nullptr) {
    Value->AddDataSource(this);
    FreeNotification(Value);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateState();
}

void TDataSource::Edit() {
  if (AutoEdit && FDataSet != nullptr && FState == TDataSetState::dsBrowse) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* ADataSet) const {
  // Does ADataSet (or its master, or the master's master ...) follow this
  // data source?
  const TDataSource* ds = ADataSet != nullptr ? ADataSet->GetDataSource() : nullptr;
  // The limit ends the walk when the masters form a ring that does not pass through this source.
  for (int guard = 0; ds != nullptr && guard < 1000; ++guard) {
    if (ds == this) return true;
    ds = ds->DataSet() != nullptr ? ds->DataSet()->GetDataSource() : nullptr;
  }
  return false;
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

void TDataSource::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  NotifyDataLinks(TDataEvent::deUpdateState, 0);
  if (OnStateChange && !IsDestroying()) OnStateChange(this);
}

void TDataSource::UpdateState() {
  // A disabled source reports dsInactive, so its links go inactive while the dataset itself stays
  // open.
  SetState(FEnabled && FDataSet != nullptr ? FDataSet->State() : TDataSetState::dsInactive);
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // Handled ahead of the inactive test below, because this event is what brings an inactive source
  // back to life.
  if (Event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == TDataSetState::dsInactive) return;
  NotifyDataLinks(Event, Info);
  switch (Event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(Info));
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent Event, std::intptr_t Info) {
  // A link may leave during its handler: walk a copy, skipping those gone.
  const std::vector<TDataLink*> links = FDataLinks;
  // A link added during the walk is not in the copy and misses this event.
  for (TDataLink* link : links)
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) link->DataEvent(Event, Info);
}

void TDataSource::AddDataLink(TDataLink* Link) {
  FDataLinks.push_back(Link);
  Link->FDataSource = this;
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), Link), FDataLinks.end());
  Link->FDataSource = nullptr;
  if (FDataSet != nullptr && !FDataSet->IsDestroying()) FDataSet->UpdateBufferCount();
}

// ---- TDataLink

TDataLink::~TDataLink() {
  // Calls RemoveDataLink rather than SetDataSource, so no ActiveChanged or EditingChanged runs
  // during destruction.
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(SCircularDataLink, Value);
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  if (Value != nullptr) Value->AddDataLink(this);
  UpdateState();
}

int TDataLink::ActiveRecord() const {
  const TDataSet* d = DataSet();
  if (d == nullptr || !FActive || d->State() == TDataSetState::dsSetKey) return 0;
  // Relative to the window: dataset record 7 with FFirstRecord 5 gives 2. SetActiveRecord does the
  // reverse.
  return d->ActiveRecord() - FFirstRecord;
}

void TDataLink::SetActiveRecord(int Value) {
  TDataSet* d = DataSet();
  if (d == nullptr || !FActive || d->State() == TDataSetState::dsSetKey) return;
  // The inner max keeps the upper bound from falling to -1 when nothing is buffered; std::clamp
  // needs its bounds in order.
  d->FActiveRecord = std::clamp(Value + FFirstRecord, 0, std::max(0, d->BufferedCount() - 1));
}

void TDataLink::SetBufferCount(int Value) {
  if (Value < 1) Value = 1;
  if (Value == FBufferCount) return;
  FBufferCount = Value;
  if (FActive) {
    // Fits the window to the new size before the dataset resizes its buffers, then again for
    // whatever active record the resize leaves.
    UpdateRange(0);
    DataSet()->UpdateBufferCount();
    UpdateRange(0);
  }
}

int TDataLink::RecordCount() const {
  const TDataSet* d = DataSet();
  if (d == nullptr || !FActive) return 0;
  return std::min(d->BufferedCount(), FBufferCount);
}

bool TDataLink::Edit() {
  if (!ReadOnly && FDataSource != nullptr) FDataSource->Edit();
  // The answer is the link's own flag, set by UpdateState, so a request that did not lead to an
  // editing state returns false.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // FUpdating stops a nested call and also makes DataEvent skip RecordChanged while UpdateData
  // writes. It must be cleared on a throw too, or the link would stay deaf to field changes.
  if (FUpdating) return;
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

int TDataLink::MoveBy(int Distance) { return DataSet()->MoveBy(Distance); }

void TDataLink::UpdateState() {
  SetActive(FDataSource != nullptr && FDataSource->State() != TDataSetState::dsInactive);
  // Read again after SetActive, since ActiveChanged may have changed the state or the source.
  const TDataSetState s = FDataSource != nullptr ? FDataSource->State() : TDataSetState::dsInactive;
  SetEditing((s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey) &&
             !ReadOnly);
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (Value)
    UpdateRange(0);
  else
    FFirstRecord = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  EditingChanged();
}

// Moves the window by Info, then by the least amount that brings the active record back inside,
// and returns that second amount. With FFirstRecord 0, FBufferCount 5, Info 0 and active record 7,
// the window ends at 4, so the result is 3 and the window becomes 3 to 7. If record 1 is then
// active, the result is -2 and the window starts at 1.
int TDataLink::UpdateRange(std::intptr_t Info) {
  const TDataSet* d = DataSet();
  if (d == nullptr || d->State() == TDataSetState::dsSetKey) return 0;
  const int active = d->ActiveRecord();
  const int first = FFirstRecord + static_cast<int>(Info);
  const int last = first + FBufferCount - 1;
  int count = 0;
  if (active > last)
    count = active - last;
  else if (active < first)
    count = active - first;
  FFirstRecord = std::max(0, first + count);
  return count;
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case TDataEvent::deDataSetChange:
      UpdateRange(0);
      DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      // The window is shifted before the handler runs, and the handler gets the extra shift, not
      // Info.
      DataSetScrolled(UpdateRange(Info));
      break;
    case TDataEvent::deLayoutChange:
      UpdateRange(0);
      LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateRecord();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case TDataEvent::deFocusControl:
      FocusControl(reinterpret_cast<TField*>(Info));
      break;
    default:
      break;
  }
}

// ---- TDetailDataLink / TMasterDataLink

bool TDetailDataLink::IsLinkedTo(const TDataSource* Source) const {
  const TDataSet* detail = DetailDataSet();
  return detail != nullptr && detail->IsLinkedTo(Source);
}

void TMasterDataLink::SetFieldNames(const std::string& Value) {
  if (Value == FFieldNames) return;
  FFieldNames = Value;
  // Called although the active flag is unchanged, to look up the new names and tell the detail.
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  if (Active()) {
    try {
      DataSet()->GetFieldList(FFields, FFieldNames);
    } catch (...) {
      // Leaves no partial list behind, since RecordChanged takes a non-empty list as the complete
      // set of master fields.
      FFields.clear();
      throw;
    }
  }
  if (FDetail->Active() && !FDetail->IsDestroying()) {
    // An active master without fields counts as no master, so the detail gets OnMasterDisable.
    if (Active() && !FFields.empty()) {
      if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
      OnMasterDisable();
    }
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDetail->Active()) FDetail->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
  if (!FDetail->Active() || FFields.empty()) return;
  // A null Field stands for the whole record and always counts; a change to a field outside the
  // list leaves the detail alone.
  if (Field == nullptr || std::find(FFields.begin(), FFields.end(), Field) != FFields.end())
    if (OnMasterChange) OnMasterChange();
}

}  // namespace tarvel::data
