/*
 * Holds a dataset's records as byte images in a vector and hands them to TDataSet one buffer at a
 * time. InternalOpen must run first, as it computes the offsets used by buffer and field access.
 * Cursor moves note an identifier or a position; the next GetRecord reconciles it with the visible
 * list through Sync and copies the image out. Field access goes through FieldBuffer, which picks
 * bytes by State(), so filtering, Locate and Lookup test a record by switching to dsFilter with
 * FFilterBuffer on a scratch copy. Deleted records stay in the vector, marked, so their place
 * remains known.
 */
#include "platform/data/MemDataSet_testutil.h"

#include <algorithm>
#include <cstring>

#include "platform/data/Streams.h"

namespace tarvel::data::test {

namespace {

// Asks a temporary field of the definition's type for its data size, so the image agrees with what
// the real field will copy. A type with no field class takes 0 bytes, leaving just its has-value
// byte.
int ImageSize(const TFieldDef* d) {
  std::unique_ptr<TField> f(CreateFieldOfType(d->DataType(), nullptr));
  if (!f) return 0;
  if (f->IsBlob()) return 4;
  if (d->Size() != 0) f->SetSize(d->Size());
  return f->DataSize();
}

// Read and written with memcpy or through offsetof, because the field sizes in front of it give
// FRecInfoOfs no guaranteed alignment.
struct RecInfo {
  std::int32_t RecNo;
  std::uint8_t Flag;
};

// A BLOB stream over one field of the active buffer; writes are stored
// as a new pool value when the stream is freed.
class TMemBlobStream : public TMemoryStream {
 public:
  TMemBlobStream(TMemDataSet* D, TField* F, TBlobStreamMode M) : FD(D), FF(F), FMode(M) {
    std::int32_t handle = 0;
    // A null field fails GetFieldData and leaves the stream empty, as bmWrite does on purpose.
    if (M != TBlobStreamMode::bmWrite && D->GetFieldData(F, &handle)) {
      const std::string v = D->BlobValue(handle);
      WriteBuffer(v.data(), static_cast<std::int64_t>(v.size()));
      // Loading the value moved the position to its end; reading has to start at the beginning.
      SetPosition(0);
    }
  }
  // Stores the content when the stream is freed, so the dataset must outlive the stream and the
  // stream must be gone before the record is posted. A stream opened with bmWrite but never
  // written leaves the field as it was.
  ~TMemBlobStream() override {
    if (FMode == TBlobStreamMode::bmRead || !FWritten) return;
    const std::string v(reinterpret_cast<const char*>(Memory()), static_cast<std::size_t>(Size()));
    // Each stored value gets a new pool entry instead of replacing the old one, so FOldImage and
    // other images holding the earlier handle still find their value. Empty content becomes a null
    // field.
    const std::int32_t handle = v.empty() ? 0 : FD->AddBlob(v);
    FD->SetFieldData(FF, handle == 0 ? nullptr : &handle);
  }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    FWritten = true;
    return TMemoryStream::Write(Buffer, Count);
  }
  void SetSize(std::int64_t NewSize) override {
    FWritten = true;
    TMemoryStream::SetSize(NewSize);
  }

 private:
  TMemDataSet* FD;
  TField* FF;
  TBlobStreamMode FMode;
  bool FWritten = false;
};

}  // namespace

TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner), FMasterLink(this) {
  FMasterLink.OnMasterChange = [this] { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this] { MasterDisabled(); };
}

// Called here because the overrides of this class can still be reached; once the base destructor
// runs, virtual calls no longer arrive at them.
TMemDataSet::~TMemDataSet() { DestroyDataSet(); }

// The pool starts with an empty string at index 0, so the first value added gets handle 1 and 0
// stays free to mean empty.
std::int32_t TMemDataSet::AddBlob(const std::string& Value) {
  FBlobs.push_back(Value);
  return static_cast<std::int32_t>(FBlobs.size() - 1);
}

void TMemDataSet::InternalOpen() {
  Log.push_back("InternalOpen");
  FOffsets.clear();
  FRecordSize = 0;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    // Field numbers count from 1, and FieldOffset subtracts 1 again to index FOffsets. With a
    // 4-byte integer first, field 1 lies at offset 0 and field 2 at offset 5, after one has-value
    // byte and four value bytes.
    FieldDefs()[i]->SetFieldNo(i + 1);
    FOffsets.push_back(FRecordSize);
    FRecordSize += 1 + ImageSize(FieldDefs()[i]);
  }
  FieldDefs().Updated = true;
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // Computed after the fields are created and bound, since the calculated area belongs to them.
  // One integer field and no calculated ones give FRecordSize 5, record information at 5, the
  // bookmark at 13 if RecInfo is padded to 8 bytes, and a buffer of 17.
  FRecInfoOfs = FRecordSize + CalcFieldsSize();
  FBookmarkOfs = FRecInfoOfs + static_cast<int>(sizeof(RecInfo));
  FRecBufSize = FBookmarkOfs + 4;
  SetBookmarkSize(4);
  // Images supplied before opening may be shorter than the layout. The added zeros include zero
  // has-value bytes, so the fields they cover are null.
  for (Record& r : FRecords) r.Image.resize(static_cast<std::size_t>(FRecordSize), 0);
  FOldImage.assign(static_cast<std::size_t>(FRecordSize), 0);
  FOpen = true;
  InternalFirst();
}

// Records, removal marks and BLOB values are kept, so the data is there again at the next
// InternalOpen.
void TMemDataSet::InternalClose() {
  Log.push_back("InternalClose");
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FOpen = false;
}

// The trailing parentheses zero the whole buffer, so a new one starts with null fields.
TRecordBuffer TMemDataSet::AllocRecordBuffer() { return new std::uint8_t[static_cast<std::size_t>(FRecBufSize)](); }

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

// Decides whether a record belongs to the visible list. The record is copied into a local buffer
// and read through the normal field objects, so the range test and the handler see it without the
// active buffer being touched.
bool TMemDataSet::Passes(int Index) {
  const Record& r = FRecords[static_cast<std::size_t>(Index)];
  if (r.Removed) return false;
  if (!Filtered() && !FRanged) return true;
  // Look at the record through the filter state.
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(FRecBufSize), 0);
  std::memcpy(buf.data(), r.Image.data(), r.Image.size());
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  // The previous pointer is kept rather than assumed null, so a nested evaluation puts back the
  // buffer of the outer one.
  TRecordBuffer old = FFilterBuffer;
  FFilterBuffer = buf.data();
  bool accept = true;
  try {
    // DetailFields is used as one field name here. The handler is asked only about records within
    // the range, and a record it makes no decision on stays accepted.
    if (FRanged) accept = FieldByName(DetailFields)->Value() == FRangeValue;
    if (accept && Filtered() && OnFilterRecord()) OnFilterRecord()(this, accept);
  } catch (...) {
    // A handler may throw; without this the dataset would stay in dsFilter with FFilterBuffer
    // pointing at a destroyed local buffer.
    FFilterBuffer = old;
    RestoreState(saved);
    throw;
  }
  FFilterBuffer = old;
  RestoreState(saved);
  return accept;
}

// Evaluated afresh on each call, which runs the filter handler again when Filtered. The results
// are indices into FRecords, so they go stale as soon as a record is inserted.
std::vector<int> TMemDataSet::Visible() {
  std::vector<int> v;
  for (int i = 0; i < static_cast<int>(FRecords.size()); ++i)
    if (Passes(i)) v.push_back(i);
  return v;
}

// Removed records are found too; Sync needs their index to tell which visible record came after
// them.
int TMemDataSet::FindIndex(std::int32_t Id) const {
  for (int i = 0; i < static_cast<int>(FRecords.size()); ++i)
    if (FRecords[static_cast<std::size_t>(i)].Id == Id) return i;
  return -1;
}

int TMemDataSet::IdAt(int Index) const { return FRecords.at(static_cast<std::size_t>(Index)).Id; }

// Turns FCurId into a position in the given visible list. With FCurId 0 the position and FOnRecord
// already stand and are left alone.
void TMemDataSet::Sync(const std::vector<int>& Vis) {
  if (FCurId == 0) return;
  const int i = FindIndex(FCurId);
  const auto it = std::find(Vis.begin(), Vis.end(), i);
  if (it != Vis.end()) {
    FPos = static_cast<int>(it - Vis.begin());
    FOnRecord = true;
    return;
  }
  // Gone or hidden: the crack before the first visible record after it.
  FOnRecord = false;
  FPos = static_cast<int>(Vis.size());
  // With visible indices 0, 2, 3 and the current record at index 1 now hidden, the first larger
  // entry is 2, so FPos becomes 1. If nothing follows, FPos stays at the end of the list. An
  // unknown identifier has index -1, which puts the crack before the first visible record.
  for (std::size_t k = 0; k < Vis.size(); ++k)
    if (Vis[k] > i) {
      FPos = static_cast<int>(k);
      break;
    }
}

TGetResult TMemDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  const std::vector<int> vis = Visible();
  const int n = static_cast<int>(vis.size());
  Sync(vis);
  // From here FPos leads; FCurId is set again only on success, so after a failed read the next
  // Sync keeps the crack chosen below.
  FCurId = 0;
  switch (GetMode) {
    case TGetMode::gmNext:
      // In a crack the record at FPos has not been read yet, so it is the next one. Adding 1 there
      // would skip the record that followed a deleted one.
      FPos = FOnRecord ? FPos + 1 : FPos;
      if (FPos >= n) {
        FPos = n;
        FOnRecord = false;
        return TGetResult::grEOF;
      }
      break;
    case TGetMode::gmPrior:
      // The same step serves a record and a crack: the record before a crack at FPos is FPos - 1.
      // After InternalLast, FPos is n and this yields the last record.
      FPos = FPos - 1;
      if (FPos < 0) {
        FPos = 0;
        FOnRecord = false;
        return TGetResult::grBOF;
      }
      break;
    case TGetMode::gmCurrent:
      // A crack has no current record, which is how a removed or hidden record is reported to the
      // caller.
      if (!FOnRecord || FPos >= n) {
        return TGetResult::grError;
      }
      break;
  }
  FOnRecord = true;
  const Record& r = FRecords[static_cast<std::size_t>(vis[static_cast<std::size_t>(FPos)])];
  FCurId = r.Id;
  std::memcpy(Buffer, r.Image.data(), r.Image.size());
  RecInfo info{FPos + 1, static_cast<std::uint8_t>(TBookmarkFlag::bfCurrent)};
  std::memcpy(Buffer + FRecInfoOfs, &info, sizeof info);
  std::memcpy(Buffer + FBookmarkOfs, &r.Id, 4);
  // Runs last, since calculating may read the image and the record number just placed in the
  // buffer.
  GetCalcFields(Buffer);
  return TGetResult::grOK;
}

// Leaves the cursor in the crack before the first record, so the following gmNext returns position
// 0. FCurId must be cleared or Sync would bring back the old place.
void TMemDataSet::InternalFirst() {
  FCurId = 0;
  FPos = 0;
  FOnRecord = false;
}

void TMemDataSet::InternalLast() {
  FCurId = 0;
  FPos = static_cast<int>(Visible().size());
  FOnRecord = false;
}

// Zero has-value bytes make the fields null. The record information and the bookmark behind the
// image are not touched.
void TMemDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  std::memset(Buffer, 0, static_cast<std::size_t>(FRecordSize));
}

void TMemDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  std::memset(Buffer + FRecordSize, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TMemDataSet::InternalEdit() {
  Log.push_back("InternalEdit");
  // The attempt is already logged, and raising here leaves FOldImage as it was.
  if (FailEdit > 0) {
    --FailEdit;
    DatabaseError("Record locked", this);
  }
  // Keeps the image from before the edit; FieldBuffer serves it in dsOldValue.
  std::memcpy(FOldImage.data(), ActiveBuffer(), FOldImage.size());
}

void TMemDataSet::InternalPost() {
  Log.push_back("InternalPost");
  TDataSet::InternalPost();  // required fields
  if (FailPost > 0) {
    --FailPost;
    DatabaseError("Key violation", this);
  }
  TRecordBuffer b = ActiveBuffer();
  // An edited record is found again by the identifier in its buffer, not by position, since
  // records may have been inserted underneath. Only the image is copied back, without the
  // calculated fields.
  if (State() == TDataSetState::dsEdit) {
    std::int32_t id;
    std::memcpy(&id, b + FBookmarkOfs, 4);
    const int i = FindIndex(id);
    if (i < 0) DatabaseError(SRecordNotFound, this);
    std::memcpy(FRecords[static_cast<std::size_t>(i)].Image.data(), b, static_cast<std::size_t>(FRecordSize));
  } else {
    InternalAddRecord(b, GetBookmarkFlag(b) == TBookmarkFlag::bfEOF);
  }
}

// Picks the place from the bookmark flag. With identifiers 1, 2, 3 and a bfInserted buffer whose
// bookmark is 2, the new record 4 goes to index 1, giving 1, 4, 2, 3. An unknown identifier, or
// Append, puts it at the end.
void TMemDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  Record r;
  r.Id = FNextId++;
  r.Image.assign(Buffer, Buffer + FRecordSize);
  int at = static_cast<int>(FRecords.size());
  if (!Append && GetBookmarkFlag(Buffer) == TBookmarkFlag::bfInserted) {
    std::int32_t before;
    std::memcpy(&before, Buffer + FBookmarkOfs, 4);
    const int i = FindIndex(before);
    if (i >= 0) at = i;
  } else if (!Append && GetBookmarkFlag(Buffer) == TBookmarkFlag::bfBOF) {
    at = 0;
  }
  FRecords.insert(FRecords.begin() + at, r);
  FCurId = r.Id;  // the cursor stands on the new record
}

void TMemDataSet::InternalCancel() { Log.push_back("InternalCancel"); }

void TMemDataSet::InternalDelete() {
  Log.push_back("InternalDelete");
  if (FailDelete > 0) {
    --FailDelete;
    DatabaseError("Delete refused", this);
  }
  std::int32_t id;
  std::memcpy(&id, ActiveBuffer() + FBookmarkOfs, 4);
  const int i = FindIndex(id);
  // Marked rather than erased, so FindIndex still knows where the record stood when Sync looks for
  // its successor.
  if (i >= 0) FRecords[static_cast<std::size_t>(i)].Removed = true;
  FCurId = id;  // the crack before the record that followed it
}

// Stores the identifier without checking it. If that record is gone or hidden, the next GetRecord
// with gmCurrent answers grError. The bookmark must hold at least 4 bytes.
void TMemDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
  std::int32_t id;
  std::memcpy(&id, Bookmark.data(), 4);
  FCurId = id;
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  std::int32_t id;
  std::memcpy(&id, Buffer + FBookmarkOfs, 4);
  FCurId = id;
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  RecInfo info;
  std::memcpy(&info, Buffer + FRecInfoOfs, sizeof info);
  return static_cast<TBookmarkFlag>(info.Flag);
}

// Writes the single flag byte, so the RecNo next to it survives.
void TMemDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[FRecInfoOfs + offsetof(RecInfo, Flag)] = static_cast<std::uint8_t>(Value);
}

void TMemDataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
  Data.assign(Buffer + FBookmarkOfs, Buffer + FBookmarkOfs + 4);
}

void TMemDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
  // A bookmark of another length, such as an empty one, leaves the buffer's bookmark unchanged.
  if (Data.size() == 4) std::memcpy(Buffer + FBookmarkOfs, Data.data(), 4);
}

bool TMemDataSet::BookmarkValid(const TBookmark& Bookmark) {
  if (Bookmark.size() != 4) return false;
  std::int32_t id;
  std::memcpy(&id, Bookmark.data(), 4);
  const int i = FindIndex(id);
  // The filter and the range are not consulted: a hidden record still has a valid bookmark.
  return i >= 0 && !FRecords[static_cast<std::size_t>(i)].Removed;
}

// Orders by place in FRecords, not by identifier: with records 1, 4, 2, bookmark 4 comes before 2.
// A null bookmark sorts after a real one.
int TMemDataSet::CompareBookmarks(const TBookmark* B1, const TBookmark* B2) {
  if (B1 == nullptr && B2 == nullptr) return 0;
  if (B2 == nullptr) return -1;
  if (B1 == nullptr) return 1;
  std::int32_t a, b;
  std::memcpy(&a, B1->data(), 4);
  std::memcpy(&b, B2->data(), 4);
  const int ia = FindIndex(a), ib = FindIndex(b);
  return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

int TMemDataSet::GetRecordCount() {
  CheckActive();
  return static_cast<int>(Visible().size());
}

// Returns the number GetRecord stored when the buffer was filled, so changes underneath show only
// once the buffer is read again.
int TMemDataSet::GetRecNo() {
  CheckActive();
  TRecordBuffer b = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (b == nullptr || IsEmpty()) return 0;
  RecInfo info;
  std::memcpy(&info, b + FRecInfoOfs, sizeof info);
  return info.RecNo;
}

void TMemDataSet::SetRecNoImpl(int Value) {
  CheckBrowseMode();
  if (Value == RecNo()) return;
  DoBeforeScroll();
  FCurId = 0;
  // Out-of-range numbers go to the nearest end: with 5 records, 9 gives FPos 4 and 0 gives FPos 0.
  // FCurId is cleared first so that Sync respects this position.
  FPos = std::clamp(Value - 1, 0, std::max(0, RecordCount() - 1));
  FOnRecord = true;
  Resync(rmCenter);
  DoAfterScroll();
}

// Selects the bytes that field access works on in the current state; null means there is no record
// to read, and fields then have no value.
TRecordBuffer TMemDataSet::FieldBuffer() const {
  switch (State()) {
    case TDataSetState::dsCalcFields: return CalcBuffer();
    case TDataSetState::dsFilter: return FFilterBuffer;
    case TDataSetState::dsOldValue: return const_cast<std::uint8_t*>(FOldImage.data());
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue: return ActiveBuffer();
    case TDataSetState::dsBrowse:
    case TDataSetState::dsInactive:
      return IsEmpty() ? nullptr : ActiveBuffer();
    default: return nullptr;
  }
}

bool TMemDataSet::GetFieldData(const TField* Field, void* Buffer) {
  TRecordBuffer b = FieldBuffer();
  if (b == nullptr) return false;
  if (Field->FieldNo() <= 0) {
    // FOldImage ends after the image, and the scratch buffers used in dsFilter have no calculated
    // values yet, so calculated fields count as null in both states.
    if (State() == TDataSetState::dsOldValue || State() == TDataSetState::dsFilter) return false;
    return ReadCalcField(b, FRecordSize, Field, Buffer);
  }
  const std::uint8_t* p = b + FieldOffset(Field->FieldNo());
  if (p[0] == 0) return false;
  // A null Buffer asks only whether the field has a value.
  if (Buffer != nullptr) std::memcpy(Buffer, p + 1, static_cast<std::size_t>(Field->IsBlob() ? 4 : Field->DataSize()));
  return true;
}

void TMemDataSet::SetFieldData(TField* Field, const void* Buffer) {
  CheckFieldWrite(Field);
  TRecordBuffer b = FieldBuffer();
  if (b == nullptr) DatabaseError(SNotEditing, this);
  if (Field->FieldNo() <= 0) {
    WriteCalcField(b, FRecordSize, Field, Buffer);
  } else {
    // Validation comes before the buffer changes, so a refused value leaves the old one in place.
    Field->Validate(Buffer);
    std::uint8_t* p = b + FieldOffset(Field->FieldNo());
    const auto size = static_cast<std::size_t>(Field->IsBlob() ? 4 : Field->DataSize());
    p[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr)
      std::memcpy(p + 1, Buffer, size);
    else
      std::memset(p + 1, 0, size);
  }
  // Values written while calculating or filtering raise no change event.
  if (State() != TDataSetState::dsCalcFields && State() != TDataSetState::dsFilter)
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  if (Mode != TBlobStreamMode::bmRead) CheckFieldWrite(Field);
  return std::make_unique<TMemBlobStream>(this, Field, Mode);
}

// Marks the record without any event or cursor change. Positions count from 1, and one outside the
// visible list throws.
void TMemDataSet::UnderneathRemove(int RecNo1) {
  const std::vector<int> vis = Visible();
  FRecords[static_cast<std::size_t>(vis.at(static_cast<std::size_t>(RecNo1 - 1)))].Removed = true;
}

void TMemDataSet::UnderneathInsertBefore(int RecNo1, std::int32_t Value) {
  const std::vector<int> vis = Visible();
  Record r;
  r.Id = FNextId++;
  // The remaining fields stay null because their has-value bytes are zero.
  r.Image.assign(static_cast<std::size_t>(FRecordSize), 0);
  r.Image[0] = 1;
  std::memcpy(r.Image.data() + 1, &Value, 4);
  FRecords.insert(FRecords.begin() + vis.at(static_cast<std::size_t>(RecNo1 - 1)), r);
}

std::vector<std::int32_t> TMemDataSet::Window() {
  std::vector<std::int32_t> w;
  for (int i = 0; i < BufferedCount(); ++i) {
    std::int32_t v;
    // The offset of 1 skips the has-value byte of the first field, which must be a 4-byte integer.
    std::memcpy(&v, Buffer(i) + 1, 4);
    w.push_back(v);
  }
  return w;
}

// Finds the first visible record whose key fields match and moves there. Without a match it
// returns false with no scroll events and the cursor where it was.
bool TMemDataSet::Locate(const std::string& KeyFields, const TVariant& KeyValues, std::uint8_t Options) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  if (fields.empty()) DatabaseError("No fields specified for locate", this);
  // Taken before the state switch below, since the filter handler needs its own record in
  // FFilterBuffer.
  const std::vector<int> vis = Visible();
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(FRecBufSize), 0);
  int found = -1;
  {
    const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
    TRecordBuffer old = FFilterBuffer;
    FFilterBuffer = buf.data();
    for (std::size_t k = 0; k < vis.size() && found < 0; ++k) {
      const Record& r = FRecords[static_cast<std::size_t>(vis[k])];
      std::memcpy(buf.data(), r.Image.data(), r.Image.size());
      bool all = true;
      for (std::size_t f = 0; f < fields.size() && all; ++f) {
        const TVariant want = KeyValues.IsArray() ? KeyValues[static_cast<int>(f)] : KeyValues;
        const TVariant have = fields[f]->Value();
        // Null matches null and nothing else.
        if (want.IsNull() || have.IsNull()) {
          all = want.IsNull() && have.IsNull();
        } else if (have.IsString()) {
          std::string a = have.AsString(), b = want.AsString();
          // The record's text is cut to the length of the key before comparing, so "Madrid" is
          // found by "Mad". The length counts bytes.
          if ((Options & loPartialKey) && a.size() > b.size()) a.resize(b.size());
          all = (Options & loCaseInsensitive) ? SameText(a, b) : a == b;
        } else {
          all = have == want;
        }
      }
      if (all) found = static_cast<int>(k);
    }
    FFilterBuffer = old;
    RestoreState(saved);
  }
  if (found < 0) return false;
  DoBeforeScroll();
  FCurId = FRecords[static_cast<std::size_t>(vis[static_cast<std::size_t>(found)])].Id;
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

// Returns values from the first match without setting the cursor; Null if there is none. Keys are
// compared with plain equality, without the options Locate offers.
TVariant TMemDataSet::Lookup(const std::string& KeyFields, const TVariant& KeyValues,
                             const std::string& ResultFields) {
  const TBookmark here = GetBookmark();
  const int pos = FPos;
  const bool on = FOnRecord;
  TVariant result = TVariant::Null();
  // Search without moving: remember and restore the cursor and the window.
  std::vector<int> vis = Visible();
  std::vector<TField*> keys;
  GetFieldList(keys, KeyFields);
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(FRecBufSize), 0);
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  TRecordBuffer old = FFilterBuffer;
  FFilterBuffer = buf.data();
  int found = -1;
  try {
    for (std::size_t k = 0; k < vis.size() && found < 0; ++k) {
      const Record& r = FRecords[static_cast<std::size_t>(vis[k])];
      std::memcpy(buf.data(), r.Image.data(), r.Image.size());
      bool all = true;
      for (std::size_t f = 0; f < keys.size() && all; ++f)
        all = keys[f]->Value() == (KeyValues.IsArray() ? KeyValues[static_cast<int>(f)] : KeyValues);
      if (all) found = static_cast<int>(k);
    }
  } catch (...) {
    FFilterBuffer = old;
    RestoreState(saved);
    throw;
  }
  FFilterBuffer = old;
  RestoreState(saved);
  if (found >= 0) {
    // Calculated fields have no value in dsFilter. Switching to dsCalcFields after the search lets
    // ResultFields name them as well.
    const TDataSetState s2 = SetTempState(TDataSetState::dsCalcFields);
    try {
      CalculateFields(buf.data());
      result = FieldValues(ResultFields);
    } catch (...) {
      RestoreState(s2);
      throw;
    }
    RestoreState(s2);
  }
  (void)pos;
  (void)on;
  (void)here;
  return result;
}

void TMemDataSet::SetFiltered(bool Value) {
  if (!Active()) {
    TDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  TDataSet::SetFiltered(Value);
  // The visible list has changed, so the old position no longer means anything.
  First();
}

void TMemDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
  TDataSet::SetOnFilterRecord(std::move(Value));
  if (Active() && Filtered()) First();
}

bool TMemDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  const bool wasFiltered = Filtered();
  // Calls the base version on purpose: this class's override would go to the first record and lose
  // the starting point. The filter is applied here even if Filtered was off.
  TDataSet::SetFiltered(true);
  bool found = false;
  try {
    UpdateCursorPos();
    if (Restart) {
      if (GoForward)
        InternalFirst();
      else
        InternalLast();
    }
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(FRecBufSize), 0);
    found = GetRecord(buf.data(), GoForward ? TGetMode::gmNext : TGetMode::gmPrior, false) == TGetResult::grOK;
    // Put back before Resync, so the window is filled under the caller's own setting.
    TDataSet::SetFiltered(wasFiltered);
    if (found) {
      // Re-place the cursor in the unfiltered list when needed.
      std::int32_t id;
      std::memcpy(&id, buf.data() + FBookmarkOfs, 4);
      // FPos counted the filtered list and may be wrong in the full one; the identifier holds in
      // both.
      InternalGotoBookmark(TBookmark(reinterpret_cast<std::uint8_t*>(&id), reinterpret_cast<std::uint8_t*>(&id) + 4));
      Resync(rmExact | rmCenter);
    }
  } catch (...) {
    TDataSet::SetFiltered(wasFiltered);
    throw;
  }
  if (found) DoAfterScroll();
  return found;
}

void TMemDataSet::MasterChanged() {
  CheckBrowseMode();
  FRanged = true;
  // Takes the first master field's value as the range, to be renewed at the next master change.
  // Without any master field, at(0) throws.
  FRangeValue = FMasterLink.Fields().at(0)->Value();
  First();
}

void TMemDataSet::MasterDisabled() {
  FRanged = false;
  First();
}

}  // namespace tarvel::data::test
