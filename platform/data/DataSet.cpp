/*
 * Keeps a sliding window of record buffers over a cursor that the Internal* and GetRecord calls
 * drive, and runs browsing, editing and event delivery on top of it. FBuffers holds FBufferCount
 * window slots plus one scratch slot: reads land in the scratch slot, and rotating the vector
 * brings it into the window. FActiveRecord is the user's position in that window, while
 * FCurrentRecord is the buffer the cursor stands on, or -1 when unknown. Navigation and edits
 * first pass CheckBrowseMode, which posts or cancels pending work; posting, cancelling and
 * deleting then rebuild the window with Resync. DataEvent carries the results to the data sources
 * unless controls are disabled.
 */
#include "platform/data/DataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/data/DataLinks.h"
#include "platform/data/Streams.h"
#include "platform/data/Strings.h"

namespace tarvel::data {

namespace {

// dsSetKey counts as editing here, so UpdateRecord, SetFields and ClearFields accept it, while
// Post and Cancel test for dsEdit and dsInsert themselves.
bool InEditModes(TDataSetState s) {
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
}

// Restores a temporary state on every path.
class TempState {
 public:
  TempState(TDataSet& D, TDataSetState S) : FD(D), FSaved(D.SetTempState(S)) {}
  ~TempState() { FD.RestoreState(FSaved); }

 private:
  TDataSet& FD;
  TDataSetState FSaved;
};

}  // namespace

// The state's numeric value indexes the table without a range check, so the names must stay in the
// order of the enumeration.
std::string StateName(TDataSetState State) {
  static const char* const kNames[] = {"dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey",
                                       "dsCalcFields", "dsFilter", "dsNewValue", "dsOldValue", "dsCurValue",
                                       "dsBlockRead", "dsInternalCalc", "dsOpening"};
  return kNames[static_cast<int>(State)];
}

std::string DataEventName(TDataEvent Event) {
  static const char* const kNames[] = {"deFieldChange", "deRecordChange", "deDataSetChange", "deDataSetScroll",
                                       "deLayoutChange", "deUpdateRecord", "deUpdateState", "deCheckBrowseMode",
                                       "dePropertyChange", "deFieldListChange", "deFocusControl",
                                       "deParentScroll", "deConnectChange", "deReconcileError",
                                       "deDisabledStateChange"};
  return kNames[static_cast<int>(Event)];
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFields(this), FFieldDefs(this), FIndexDefs(this) {}

// Closes the dataset ahead of destruction; the destructor below does not close it. Destroying()
// comes first so that SetActive skips the before and after close events.
void TDataSet::DestroyDataSet() {
  Destroying();
  try {
    SetActive(false);
  } catch (...) {
    // A failing close while destroying leaves nothing to report to.
  }
}

TDataSet::~TDataSet() {
  // Marks the dataset as going away before sources detach, because RemoveDataSource would
  // otherwise resize the ring for each one.
  Destroying();
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  for (TField* f : FFields) f->FDataSet = nullptr;
  FFields.Clear();
}

// ---- State

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen, this);
}

// Each real change of state starts unmodified and tells the links. Code that must not notify, such
// as OpenCursor and SetTempState, assigns FState directly instead.
void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  FModified = false;
  DataEvent(TDataEvent::deUpdateState, 0);
}

// Raising FDisableCount along with the state keeps DataEvent from reaching data sources while the
// state is temporary. Pair each call with RestoreState, as TempState does.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  const TDataSetState saved = FState;
  FState = Value;
  ++FDisableCount;
  return saved;
}

// Lowers the count directly rather than through EnableControls, so leaving a temporary state sends
// no catch-up event to the links.
void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  --FDisableCount;
}

void TDataSet::SetActive(bool Value) {
  // During loading the request is just remembered; Loaded carries it out once the component has
  // been read in.
  if (IsLoading()) {
    FStreamedActive = Value;
    return;
  }
  if (Active() == Value) return;
  if (Value) {
    if (BeforeOpen) BeforeOpen(this);
    try {
      OpenCursor(false);
      // UpdateBufferCount returns early while the ring has no size, so a ring of one record is
      // created first and then widened to what the links ask for.
      SetBufferCount(1);
      UpdateBufferCount();
      ClearBuffers();
      GetNextRecords();
      // Reading the first record cleared both flags, so the start of the dataset is marked again.
      // With no records, FEOF also stays true from ClearBuffers.
      FBOF = true;
    } catch (...) {
      // Set without SetState, so links hear nothing of an open that failed before dsBrowse was
      // announced. A second failure in CloseCursor is swallowed to let the first exception reach
      // the caller.
      FState = TDataSetState::dsInactive;
      SetBufListSize(0);
      try {
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    SetState(TDataSetState::dsBrowse);
    if (AfterOpen) AfterOpen(this);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (!IsDestroying()) DoBeforeClose();
    // Links are told before the buffers and the cursor are released, so they can let go of the
    // dataset while both still exist.
    SetState(TDataSetState::dsInactive);
    SetBufListSize(0);
    CloseCursor();
    if (!IsDestroying() && AfterClose) AfterClose(this);
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

// With InfoQuery the field definitions are read and the state is left alone; otherwise the state
// becomes dsOpening, without an event, for the length of the open.
void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery) {
    InternalInitFieldDefs();
    return;
  }
  FState = TDataSetState::dsOpening;
  DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Taken before InternalOpen, so fields created during the open do not count as ones that were
  // there beforehand.
  FDefaultFields = FFields.Count() == 0;
  InternalOpen();
}

void TDataSet::CloseCursor() {
  InternalClose();
  FDefaultFields = false;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  OpenCursor(true);
}

// ---- Fields

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    TFieldDef* d = FFieldDefs[i];
    if (FindField(d->Name()) == nullptr && d->DataType() != ftUnknown) d->CreateField(this);
  }
}

void TDataSet::DestroyFields() {
  // Fields to delete are collected first, so FFields is not being walked while they are destroyed.
  // Fields with another owner survive.
  std::vector<TField*> owned;
  for (TField* f : FFields)
    if (f->Owner() == this) owned.push_back(f);
  for (TField* f : owned) delete f;
}

// Lays out the calculated part of the record and ties data fields to their definitions. Each
// calculated or lookup field takes one flag byte plus its data: with sizes 4 and 8, the offsets
// are 0 and 5 and FCalcFieldsSize ends at 14.
void TDataSet::BindFields(bool Binding) {
  FCalcFieldsSize = 0;
  for (TField* f : FFields) {
    const TFieldKind kind = f->FieldKind();
    if (kind == TFieldKind::fkCalculated || kind == TFieldKind::fkLookup) {
      f->SetOffset(FCalcFieldsSize);
      FCalcFieldsSize += f->DataSize() + 1;
      if (!Binding) f->SetFieldNo(0);
    } else if (kind == TFieldKind::fkData && Binding) {
      const int i = FFieldDefs.IndexOf(f->FieldName());
      if (i < 0) DatabaseErrorFmt(SFieldNotFound, {f->FieldName()}, this);
      const TFieldDef* d = FFieldDefs[i];
      // Fixed and variable strings may stand in for each other; any other difference in type fails
      // the binding.
      const bool sameKind = d->DataType() == f->DataType() ||
                            (d->DataType() == ftFixedChar && f->DataType() == ftString) ||
                            (d->DataType() == ftString && f->DataType() == ftFixedChar);
      if (!sameKind)
        DatabaseErrorFmt(SFieldTypeMismatch, {f->DisplayName(), FieldTypeName(f->DataType()),
                                              FieldTypeName(d->DataType())}, this);
      // A definition without a field number of its own gets its position counted from one, so
      // index 0 becomes field 1.
      f->SetFieldNo(d->FieldNo() > 0 ? d->FieldNo() : i + 1);
    }
    f->Bind(Binding);
  }
}

TField* TDataSet::FieldByName(const std::string& FieldName) const { return FFields.FieldByName(FieldName); }

void TDataSet::GetFieldNames(TStrings& List) const {
  List.BeginUpdate();
  List.Clear();
  if (FFields.Count() > 0) {
    for (TField* f : FFields) List.Add(f->FieldName());
  } else {
    for (int i = 0; i < FFieldDefs.Count(); ++i) List.Add(FFieldDefs[i]->Name());
  }
  List.EndUpdate();
}

void TDataSet::GetFieldList(std::vector<TField*>& List, const std::string& FieldNames) const {
  List.clear();
  for (const std::string& name : SplitFieldNames(FieldNames)) List.push_back(FieldByName(name));
}

// One name gives the plain value; several give an array in the order the names are listed.
// SetFieldValues takes the same shapes.
TVariant TDataSet::FieldValues(const std::string& FieldNames) const {
  std::vector<TField*> fields;
  GetFieldList(fields, FieldNames);
  if (fields.size() == 1) return fields[0]->Value();
  std::vector<TVariant> values;
  for (TField* f : fields) values.push_back(f->Value());
  return TVariant::FromArray(std::move(values));
}

void TDataSet::SetFieldValues(const std::string& FieldNames, const TVariant& Value) {
  std::vector<TField*> fields;
  GetFieldList(fields, FieldNames);
  // A single field given an array falls through to the loop and receives element 0.
  if (fields.size() == 1 && !Value.IsArray()) {
    fields[0]->SetValue(Value);
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(Value[static_cast<int>(i)]);
}

// The field reads its value under the temporary state, so a state such as dsOldValue selects which
// value is returned. The real state comes back even if reading throws.
TVariant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
  TempState temp(*this, State);
  return Field->Value();
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value) {
  if (Field->FieldKind() != TFieldKind::fkData) return;
  TempState temp(*this, State);
  Field->SetValue(Value);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  DatabaseError(SAbstractError, this);
}

std::string TDataSet::PSGetKeyFields() { return std::string(); }

// Rethrows the stored exception just to read its message; one that is not a std::exception gives
// an empty message. The previous error's code is carried over, or 0 without one.
std::unique_ptr<EUpdateError> TDataSet::PSGetUpdateException(std::exception_ptr E, const EUpdateError* Prev) {
  std::string message;
  try {
    if (E) std::rethrow_exception(E);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  return std::make_unique<EUpdateError>(message, std::string(), 0, Prev != nullptr ? Prev->ErrorCode : 0, E);
}

// Runs after a post, cancel or delete, and closes the blob fields modified during the edit.
void TDataSet::FreeFieldBuffers() {
  for (TField* field : Fields()) {
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (blob == nullptr || !blob->Modified) continue;
    CloseBlob(blob);
    blob->Modified = false;
  }
}

// ---- Calculated fields

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize <= 0 && !OnCalcFields) return;
  TempState temp(*this, TDataSetState::dsCalcFields);
  CalculateFields(Buffer);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  FCalcBuffer = Buffer;
  // Clearing first means a lookup that finds no active dataset or has a null key leaves its field
  // null, not holding an older result. Lookups run before OnCalcFields, so the handler can use
  // their results.
  ClearCalcFields(Buffer);
  for (TField* f : FFields)
    if (f->FieldKind() == TFieldKind::fkLookup) CalcLookupValue(f);
  if (OnCalcFields) OnCalcFields(this);
}

void TDataSet::CalcLookupValue(TField* Field) {
  TDataSet* lookup = Field->LookupDataSet();
  if (lookup == nullptr || !lookup->Active()) return;
  const TVariant keys = FieldValues(Field->KeyFields);
  if (keys.IsNull()) return;
  Field->SetValue(lookup->Lookup(Field->LookupKeyFields, keys, Field->LookupResultField));
}

// The first byte of the slot tells whether there is a value. Dest may be null when the caller
// wants to know just that.
bool TDataSet::ReadCalcField(TRecordBuffer Buffer, int CalcOffset, const TField* Field, void* Dest) const {
  if (Buffer == nullptr) return false;
  const std::uint8_t* p = Buffer + CalcOffset + Field->Offset();
  if (p[0] == 0) return false;
  if (Dest != nullptr) std::memcpy(Dest, p + 1, static_cast<std::size_t>(Field->DataSize()));
  return true;
}

// A null Source stores null: the flag is cleared and the data bytes are zeroed.
void TDataSet::WriteCalcField(TRecordBuffer Buffer, int CalcOffset, const TField* Field, const void* Source) {
  std::uint8_t* p = Buffer + CalcOffset + Field->Offset();
  p[0] = Source != nullptr ? 1 : 0;
  if (Source != nullptr)
    std::memcpy(p + 1, Source, static_cast<std::size_t>(Field->DataSize()));
  else
    std::memset(p + 1, 0, static_cast<std::size_t>(Field->DataSize()));
}

// ---- Buffers

TRecordBuffer TDataSet::ActiveBuffer() const {
  return FBuffers.empty() ? nullptr : FBuffers[static_cast<std::size_t>(FActiveRecord)];
}

// Resizes the ring to Value window slots plus the scratch slot, or frees it all when Value is zero
// or less.
void TDataSet::SetBufListSize(int Value) {
  if (Value <= 0) {
    for (TRecordBuffer& b : FBuffers) FreeRecordBuffer(b);
    FBuffers.clear();
    FBufferCount = 0;
    FBufferedCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    return;
  }
  // For example, shrinking from 4 to 2 with the active record at index 3 gives a shift of 2: the
  // records at 2 and 3 move to 0 and 1, and the active index becomes 1.
  if (Value < FBufferCount && FBufferedCount > Value) {
    // Keep the active record: drop records before it first.
    const int shift = std::max(0, FActiveRecord - (Value - 1));
    if (shift > 0) {
      std::rotate(FBuffers.begin(), FBuffers.begin() + shift, FBuffers.begin() + FBufferedCount);
      FActiveRecord -= shift;
      FBufferedCount -= shift;
    }
    FBufferedCount = std::min(FBufferedCount, Value);
  }
  const auto want = static_cast<std::size_t>(Value + 1);
  while (FBuffers.size() > want) {
    FreeRecordBuffer(FBuffers.back());
    FBuffers.pop_back();
  }
  while (FBuffers.size() < want) FBuffers.push_back(AllocRecordBuffer());
  FBufferCount = Value;
  // Buffers may have changed places, so the remembered cursor index no longer holds.
  FCurrentRecord = -1;
}

void TDataSet::SetBufferCount(int Value) {
  if (Value == FBufferCount) return;
  SetBufListSize(Value);
  // A larger window is topped up with following records; an empty one is left for the caller to
  // fill.
  if (FBufferedCount > 0) GetNextRecords();
}

// The ring follows the largest window asked for by a link, with a minimum of one record. It is
// worked out again when a data source joins or leaves.
void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen() || FBufferCount == 0) return;
  int count = 1;
  for (TDataSource* ds : FDataSources)
    for (TDataLink* link : ds->FDataLinks) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

// Forgets the records but keeps the allocated buffers. Both flags true is the picture of an empty
// dataset, which the first record read changes.
void TDataSet::ClearBuffers() {
  FBufferedCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

// Puts the cursor on the record of a buffer, doing nothing if it is already there. The bookmark
// flag decides how: buffers flagged as start or end have no record to go to, so the cursor goes to
// that end instead.
void TDataSet::SetCurrentRecord(int Index) {
  if (FCurrentRecord == Index) return;
  TRecordBuffer b = FBuffers[static_cast<std::size_t>(Index)];
  switch (GetBookmarkFlag(b)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      InternalSetToRecord(b);
      break;
    case TBookmarkFlag::bfBOF:
      InternalFirst();
      break;
    case TBookmarkFlag::bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (FBufferedCount > 0) SetCurrentRecord(FActiveRecord);
}

// Reads the record after the last buffered one into the scratch slot. In a full window of three, A
// B C with D just read becomes B C D, and A's buffer is the new scratch.
bool TDataSet::GetNextRecord() {
  if (FBufferedCount > 0) SetCurrentRecord(FBufferedCount - 1);
  const bool ok = GetRecord(FBuffers[static_cast<std::size_t>(FBufferedCount)], TGetMode::gmNext, true) ==
                  TGetResult::grOK;
  if (!ok) {
    // After a failed read the cursor's place is unknown, so the next SetCurrentRecord must
    // position it again.
    FCurrentRecord = -1;
    return false;
  }
  if (FBufferedCount == 0) {
    FBufferedCount = 1;
    FActiveRecord = 0;
    FBOF = FEOF = false;
  } else if (FBufferedCount < FBufferCount) {
    ++FBufferedCount;
  } else {
    // Full: the first buffer leaves the window and becomes the scratch one.
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
    // The active index moves back to stay on its record. FScrollShift drops by one for each step
    // the full window moves forward, which MoveBy passes to the links.
    if (FActiveRecord > 0) --FActiveRecord;
    --FScrollShift;
  }
  FCurrentRecord = FBufferedCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FBufferedCount > 0) SetCurrentRecord(0);
  const bool ok = GetRecord(FBuffers[static_cast<std::size_t>(FBufferedCount)], TGetMode::gmPrior, true) ==
                  TGetResult::grOK;
  if (!ok) {
    FCurrentRecord = -1;
    return false;
  }
  if (FBufferedCount == 0) {
    FBufferedCount = 1;
    FActiveRecord = 0;
    FBOF = FEOF = false;
  } else {
    // Brings the scratch buffer to the front and moves the others down one. In a full window the
    // last record drops into the scratch slot; otherwise the window grows by one.
    std::rotate(FBuffers.begin(), FBuffers.begin() + FBufferedCount, FBuffers.begin() + FBufferedCount + 1);
    if (FBufferedCount < FBufferCount) ++FBufferedCount;
    if (FActiveRecord < FBufferedCount - 1) ++FActiveRecord;
    ++FScrollShift;
  }
  FCurrentRecord = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (FBufferedCount < FBufferCount && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (FBufferedCount < FBufferCount && GetPriorRecord()) ++n;
  return n;
}

// Rebuilds the window around the cursor's record and needs an open ring. With rmExact a missing
// record is an error; otherwise the next and then the prior record is tried, which is how the
// window recovers after a delete.
void TDataSet::Resync(std::uint8_t Mode) {
  TRecordBuffer temp = FBuffers[static_cast<std::size_t>(FBufferedCount)];
  if (Mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(temp, TGetMode::gmCurrent, true) != TGetResult::grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(temp, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             GetRecord(temp, TGetMode::gmNext, false) != TGetResult::grOK &&
             GetRecord(temp, TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange, 0);
    return;
  }
  // The number of records wanted above the active one: centring a window of 5 gives 2, otherwise
  // the old row is kept. At record 10 this reads 9 and 8, then 11 and 12; if nothing follows 10,
  // it reads 7 and 6 instead.
  int want = (Mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  want = std::clamp(want, 0, FBufferCount - 1);
  // The cursor's record becomes the only buffered one, then the window is
  // read around it: up to `want` records before, then after, then before
  // again while the window is not full.
  std::swap(FBuffers[0], FBuffers[static_cast<std::size_t>(FBufferedCount)]);
  FBufferedCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = FEOF = false;
  for (int i = 0; i < want && GetPriorRecord(); ++i) {
  }
  GetNextRecords();
  GetPriorRecords();
  DataEvent(TDataEvent::deDataSetChange, 0);
}

// ---- Navigation

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // Emptied before the cursor moves, as GetNextRecord would otherwise first return the cursor to
  // the last buffered record.
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    // The old window is already gone when reading fails, so links must be told before the
    // exception goes on.
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  FBOF = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  // The active record is the bottom one of the window; the lower bound covers a dataset with no
  // records.
  FActiveRecord = std::max(0, FBufferedCount - 1);
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

// Returns the signed number of records really moved. From record 8 of 10, MoveBy(5) returns 2 and
// sets FEOF; landing exactly on record 10 does not set it, since that takes a failed read beyond
// the end.
int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    const int oldCount = FBufferedCount;
    FScrollShift = 0;
    auto finish = [&] {
      // A changed record count calls for a full update. Otherwise the links get the window's
      // shift: in a full window with the last row active, moving two further sends -2, and a move
      // inside the window sends 0.
      if (FBufferedCount != oldCount)
        DataEvent(TDataEvent::deDataSetChange, 0);
      else
        DataEvent(TDataEvent::deDataSetScroll, FScrollShift);
    };
    try {
      while (Distance > 0) {
        if (FActiveRecord < FBufferedCount - 1) {
          ++FActiveRecord;
        } else if (GetNextRecord()) {
          FActiveRecord = FBufferedCount - 1;
        } else {
          FEOF = true;
          break;
        }
        --Distance;
        ++result;
      }
      while (Distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else if (GetPriorRecord()) {
          FActiveRecord = 0;
        } else {
          FBOF = true;
          break;
        }
        ++Distance;
        --result;
      }
    } catch (...) {
      finish();
      throw;
    }
    finish();
    DoAfterScroll();
  }
  return result;
}

// ---- Bookmarks

TBookmark TDataSet::GetBookmark() {
  TBookmark b;
  if (Active() && FBufferedCount > 0 && GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
    GetBookmarkData(ActiveBuffer(), b);
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark);
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// ---- Editing

void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      UpdateCursorPos();
      Operation();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = TDataAction::daFail;
      if (ErrorEvent) ErrorEvent(this, e, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw EAbort();
      // daRetry: run the operation again.
    }
  }
}

void TDataSet::CheckFieldWrite(const TField* Field) const {
  switch (FState) {
    case TDataSetState::dsEdit: case TDataSetState::dsInsert: case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields: case TDataSetState::dsFilter: case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
      break;
    default:
      DatabaseError(SNotEditing, this);
  }
  // Search keys and filter values may be set on read-only fields, because neither changes a stored
  // record.
  if (Field->ReadOnly() && Field->FieldKind() == TFieldKind::fkData && FState != TDataSetState::dsSetKey &&
      FState != TDataSetState::dsFilter)
    DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()}, this);
}

void TDataSet::CheckRequiredFields() {
  for (TField* f : FFields)
    if (f->FieldKind() == TFieldKind::fkData && f->Required() && !f->ReadOnly() && f->IsNull())
      DatabaseErrorFmt(SFieldRequired, {f->DisplayName()}, this);
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  // Insert into an empty dataset and Append replace this flag afterwards with bfBOF and bfEOF,
  // which SetCurrentRecord uses to place the cursor.
  SetBookmarkFlag(Buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::DoOnNewRecord() {
  // Defaults go in before OnNewRecord, so the handler can see and overwrite them.
  for (TField* f : FFields)
    if (!f->DefaultExpression().empty()) f->SetAsString(f->DefaultExpression());
  if (OnNewRecord) OnNewRecord(this);
}

void TDataSet::Edit() {
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
  // There is no record to edit in an empty dataset, so editing starts a new one.
  if (FBufferedCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly, this);
  if (BeforeEdit) BeforeEdit(this);
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange, 0);
  if (AfterEdit) AfterEdit(this);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly, this);
  if (BeforeInsert) BeforeInsert(this);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // The state changes before the defaults are written, because CheckFieldWrite refuses writes
  // while browsing. If that step throws, the dataset returns to dsBrowse and the window is read
  // again without the new record.
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync(0);
    throw;
  }
  // Defaults and OnNewRecord may have set the flag through DataEvent. Clearing it lets
  // CheckBrowseMode cancel a new record the user has not touched instead of posting it.
  FModified = false;
  DataEvent(TDataEvent::deDataSetChange, 0);
  if (AfterInsert) AfterInsert(this);
  DoAfterScroll();
}

void TDataSet::InsertIntoRing() {
  // The scratch buffer moves to the active index; the records from there
  // on shift down one (the last falls out when the window is full).
  const auto scratch = static_cast<std::size_t>(FBufferedCount);
  // With A B C in a full window of three and index 1 active, the result is A, new, B, with C's
  // buffer as the scratch.
  std::rotate(FBuffers.begin() + FActiveRecord, FBuffers.begin() + scratch, FBuffers.begin() + scratch + 1);
  if (FBufferedCount < FBufferCount) ++FBufferedCount;
  FCurrentRecord = -1;
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the ring changes, because afterwards ActiveBuffer is the new record. The new
  // buffer carries this bookmark to mark the place of insertion.
  TBookmark current = GetBookmark();
  const bool empty = FBufferedCount == 0;
  if (empty) ClearBuffers();
  InsertIntoRing();
  TRecordBuffer b = ActiveBuffer();
  InitRecord(b);
  if (empty) {
    SetBookmarkFlag(b, TBookmarkFlag::bfBOF);
    FBufferedCount = 1;
    FActiveRecord = 0;
  } else {
    SetBookmarkData(b, current);
  }
  FBOF = FEOF = false;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer b = FBuffers[0];
  InitRecord(b);
  // The flag makes GetPriorRecords start from the end of the dataset, filling the window above the
  // new record. In a window of 4 that is up to three existing records, with the new one at index
  // 3.
  SetBookmarkFlag(b, TBookmarkFlag::bfEOF);
  FBufferedCount = 1;
  FActiveRecord = 0;
  FBOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::UpdateRecord() {
  if (!InEditModes(FState)) DatabaseError(SNotEditing, this);
  DataEvent(TDataEvent::deUpdateRecord, 0);
}

void TDataSet::Post() {
  // Links write their pending values first, so that BeforePost and InternalPost see them. In
  // dsSetKey nothing more happens here.
  UpdateRecord();
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  if (BeforePost) BeforePost(this);
  // If this fails for good, the lines below are skipped and the dataset stays in its editing state
  // with the values still in the buffer.
  CheckOperation([this] { InternalPost(); }, OnPostError);
  FreeFieldBuffers();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  if (AfterPost) AfterPost(this);
}

void TDataSet::Cancel() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  if (BeforeCancel) BeforeCancel(this);
  // InternalCancel gets the cursor on the edited record, and Resync then reads the window again so
  // the abandoned values disappear.
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  if (AfterCancel) AfterCancel(this);
}

void TDataSet::Delete() {
  CheckActive();
  // A record still being inserted has not been posted, so deleting it means cancelling the insert.
  if (FState == TDataSetState::dsInsert || FState == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (FBufferedCount == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  FreeFieldBuffers();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  if (AfterDelete) AfterDelete(this);
  DoAfterScroll();
}

void TDataSet::SetFields(const std::vector<TVariant>& Values) {
  if (!InEditModes(FState)) DatabaseError(SNotEditing, this);
  DisableControls();
  try {
    // Values go to fields by position, and an empty variant leaves its field as it is. Controls
    // are disabled meanwhile, so links get one update rather than one per field.
    for (std::size_t i = 0; i < Values.size(); ++i)
      if (!Values[i].IsEmpty()) FFields[static_cast<int>(i)]->SetValue(Values[i]);
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TDataSet::AppendRecord(const std::vector<TVariant>& Values) {
  // If a value is refused or the post fails, the exception leaves the dataset in dsInsert; the
  // caller decides whether to cancel.
  Append();
  SetFields(Values);
  Post();
}

void TDataSet::InsertRecord(const std::vector<TVariant>& Values) {
  Insert();
  SetFields(Values);
  Post();
}

void TDataSet::ClearFields() {
  if (!InEditModes(FState)) DatabaseError(SNotEditing, this);
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  InternalInitRecord(ActiveBuffer());
  if (FState != TDataSetState::dsSetKey) GetCalcFields(ActiveBuffer());
  DataEvent(TDataEvent::deRecordChange, 0);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  switch (FState) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      // Asked for before FModified is tested, since a value still pending in a control may be the
      // only change and would otherwise be cancelled.
      UpdateRecord();
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case TDataSetState::dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  if (BeforeRefresh) BeforeRefresh(this);
  InternalRefresh();
  Resync(0);
  if (AfterRefresh) AfterRefresh(this);
}

// ---- Events to links

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  TField* changed = nullptr;
  if (Event == TDataEvent::deFieldChange) {
    changed = reinterpret_cast<TField*>(Info);
    const TFieldKind kind = changed->FieldKind();
    // Changes to calculated and lookup fields do not mark the record as modified, so they alone do
    // not cause a post.
    if (kind == TFieldKind::fkData || kind == TFieldKind::fkInternalCalc) FModified = true;
    if (FState != TDataSetState::dsSetKey && FState != TDataSetState::dsCalcFields && AutoCalcFields &&
        kind == TFieldKind::fkData && (FCalcFieldsSize > 0 || OnCalcFields) && ActiveBuffer() != nullptr)
      GetCalcFields(ActiveBuffer());
  }
  if (FDisableCount == 0) {
    // Works on a copy, so a handler that adds or removes a data source does not disturb the loop.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* ds : sources) ds->DataEvent(Event, Info);
  } else if ((Event == TDataEvent::deUpdateState && FState == TDataSetState::dsInactive) ||
             Event == TDataEvent::deLayoutChange) {
    // Events are dropped while disabled, but closing the dataset or changing its layout is
    // remembered, so EnableControls sends deLayoutChange rather than a plain data change.
    FEnableEvent = TDataEvent::deLayoutChange;
  }
  if (changed != nullptr && FState != TDataSetState::dsCalcFields) changed->Change();
}

void TDataSet::DisableControls() {
  // Calls nest; the outermost one records the state that EnableControls will compare with.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = TDataEvent::deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0) {
    // A dataset closed and reopened while disabled may show the same state as before. No state
    // event is sent then, but the remembered deLayoutChange still makes the links rebuild.
    if (FDisableState != FState) DataEvent(TDataEvent::deUpdateState, 0);
    if (FDisableState != TDataSetState::dsInactive && FState != TDataSetState::dsInactive)
      DataEvent(FEnableEvent, 0);
  }
}

bool TDataSet::IsLinkedTo(const TDataSource* DataSource) const {
  const TDataSource* ds = DataSource;
  // Walks up from dataset to master through GetDataSource. The limit of 1000 steps ends the walk
  // if the chain already loops.
  for (int guard = 0; ds != nullptr && guard < 1000; ++guard) {
    const TDataSet* d = ds->DataSet();
    if (d == nullptr) return false;
    if (d == this) return true;
    ds = d->GetDataSource();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
  FDataSources.push_back(DataSource);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), DataSource), FDataSources.end());
  // Losing a source may shrink the ring, but resizing is pointless during destruction.
  if (!IsDestroying()) UpdateBufferCount();
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
}

// ---- Filters and search (stored here; descendants apply them)

void TDataSet::SetFilterText(const std::string& Value) { FFilterText = Value; }
void TDataSet::SetFiltered(bool Value) { FFiltered = Value; }
void TDataSet::SetFilterOptions(std::uint8_t Value) { FFilterOptions = Value; }
void TDataSet::SetOnFilterRecord(TFilterRecordEvent Value) { FOnFilterRecord = std::move(Value); }

// The base search finds nothing, and Lookup below likewise answers null, which CalcLookupValue
// stores as a null field.
bool TDataSet::Locate(const std::string&, const TVariant&, std::uint8_t) { return false; }

TVariant TDataSet::Lookup(const std::string&, const TVariant&, const std::string&) { return TVariant::Null(); }

}  // namespace tarvel::data
