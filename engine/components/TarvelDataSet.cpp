#include "engine/components/TarvelDataSet.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/MD5.h"
#include "engine/components/TarvelBlobStream.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/server/RemoteSession.h"

namespace tarvel {

using data::TBookmarkFlag;
using data::TDataSetState;
using data::TGetMode;
using data::TGetResult;

namespace {
constexpr int kRecInfoSize = 5;  // record number (4), bookmark flag (1)
constexpr std::uint16_t kBeginningOfTable = 8705;
constexpr std::uint16_t kEndOfTable = 8706;
constexpr std::uint16_t kNoCurrentRecord = 8709;

std::string ShortText(const std::uint8_t* Text, std::size_t Capacity) {
  const std::size_t length = std::min<std::size_t>(Text[0], Capacity - 1);
  return FromEngine(std::string(reinterpret_cast<const char*>(Text) + 1, length));
}

// Runs an editing step of the cursor; an engine error leaves it as the
// dataset error the platform hands to the error events.
template <typename Step>
void EngineStep(Step&& S) {
  try {
    S();
  } catch (const ETarvelEngineError& e) {
    throw EEngineDataSetError(static_cast<std::uint16_t>(e.ErrorCode), e.what());
  }
}

bool FilterRecordCounts() {
  TTarvelEngineInstance* engine = GetEngineInstance();
  return engine == nullptr || engine->FilterRecordCounts();
}
}  // namespace

TTarvelDataSet::~TTarvelDataSet() {
  DestroyDataSet();
  SetUpdateObject(nullptr);
}

void TTarvelDataSet::SetRemoteReadSize(int Value) {
  if (Value <= 0 || Value == FRemoteReadSize) return;
  FRemoteReadSize = Value;
  if (Active() && FHandle != nullptr) FHandle->SetRecordsToRead(Value);
}

void TTarvelDataSet::SetAutoDisplayLabels(bool Value) {
  if (Value == FAutoDisplayLabels) return;
  FAutoDisplayLabels = Value;
  SetFieldDisplayLabels();
}

// ---- opening and closing -------------------------------------------------------------

void TTarvelDataSet::OpenCursor(bool InfoQuery) {
  FHandle = CreateCursorHandle();
  if (FHandle == nullptr) data::DatabaseError(SHandleError, this);
  TTarvelBaseDataSet::OpenCursor(InfoQuery);
}

void TTarvelDataSet::CloseCursor() {
  if (FCachingUpdates) {
    EndCachedUpdates();
    // The filter settings set aside for caching are the dataset's again
    // (their cursor filters go with the cursor).
    TTarvelBaseDataSet::SetFilterText(FSaveFilterText);
    TTarvelBaseDataSet::SetFilterOptions(FSaveFilterOptions);
    TTarvelBaseDataSet::SetOnFilterRecord(std::move(FSaveOnFilterRecord));
    TTarvelBaseDataSet::SetFiltered(FSaveFiltered);
    FSaveExprFilter = FSaveFuncFilter = nullptr;
  }
  TTarvelBaseDataSet::CloseCursor();
  if (FHandle != nullptr) {
    FreeCursorHandle();
    FHandle = nullptr;
  }
}

void TTarvelDataSet::FreeCursorHandle() {
  if (FHandle == nullptr || FHandle->ResultSet()) return;
  delete FHandle;  // closes the cursor
}

void TTarvelDataSet::DoBeforeClose() {
  const TDataSetState state = State();
  if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert || state == TDataSetState::dsSetKey)
    Cancel();
  TTarvelBaseDataSet::DoBeforeClose();
}

void TTarvelDataSet::InternalOpen() {
  if (FHandle == nullptr) return;
  FRecordSize = FHandle->RecordSize();
  SetBookmarkSize(FHandle->BookmarkSize());
  FCanModify = !FHandle->ReadOnly();
  FieldDefs().Updated = false;
  FieldDefs().Update();
  GetIndexInfo();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetFieldDisplayLabels();
  SetFieldOrigins();
  InitBufferPointers(false);
  FOldRecordBuffer.assign(static_cast<std::size_t>(FRecBufSize), 0);
  AllocKeyBuffers();
  FHandle->SetRecordsToRead(FRemoteReadSize);
  CursorOpened();
  if (Filtered()) ActivateFilters();
  FHandle->SetToBegin();
}

void TTarvelDataSet::InternalInitFieldDefs() {
  ClearFieldDefinitions();
  if (FHandle == nullptr) return;
  for (std::uint16_t i = 1; i <= FHandle->FieldCount(); ++i) {
    const TFieldDefinition* def = FHandle->GetFieldDefinition(i);
    if (def->Hidden) continue;
    AddFieldDefinition(ConvertFieldDefinition(*def));
  }
}

void TTarvelDataSet::InternalClose() {
  FExprFilter = nullptr;  // the cursor drops its filters with itself
  FFuncFilter = nullptr;
  FreeKeyBuffers();
  FOldRecordBuffer.clear();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexFieldMap.fill(0);
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCanModify = false;
  FCaseInsIndex = false;
}

namespace {
bool IsDataField(const data::TField* Field) {
  const data::TFieldKind kind = Field->FieldKind();
  return kind == data::TFieldKind::fkData || kind == data::TFieldKind::fkInternalCalc ||
         kind == data::TFieldKind::fkAggregate;
}
}  // namespace

void TTarvelDataSet::SetFieldDisplayLabels() {
  if (!FAutoDisplayLabels || FHandle == nullptr) return;
  for (data::TField* field : Fields()) {
    if (!IsDataField(field) || field->FieldNo() <= 0) continue;
    const TFieldDefinition* def = FHandle->GetFieldDefinition(static_cast<std::uint16_t>(field->FieldNo()));
    const std::string text = ShortText(def->Description, sizeof(def->Description));
    if (!text.empty()) field->SetDisplayLabel(text);
  }
}

void TTarvelDataSet::SetFieldOrigins() {
  if (FHandle == nullptr) return;
  for (data::TField* field : Fields()) {
    if (!IsDataField(field) || field->FieldNo() <= 0) continue;
    const TFieldDefinition* def = FHandle->GetFieldDefinition(static_cast<std::uint16_t>(field->FieldNo()));
    field->SetOrigin(ShortText(def->FieldOrigin, sizeof(def->FieldOrigin)));
  }
}

void TTarvelDataSet::InitBufferPointers(bool ReadSizes) {
  if (FHandle == nullptr) return;
  if (ReadSizes) {
    FRecordSize = FHandle->RecordSize();
    SetBookmarkSize(FHandle->BookmarkSize());
  }
  FRecInfoOfs = FRecordSize + CalcFieldsSize();
  FBookmarkOfs = FRecInfoOfs + kRecInfoSize;
  FRecBufSize = FBookmarkOfs + BookmarkSize();
}

void TTarvelDataSet::SwitchToIndex(const std::string& IndexName) {
  // The keys of the old index mean nothing to the new one.
  ResetKeyRange();
  for (int slot = kiRangeStart; slot <= kiCurRangeEnd; ++slot) InitKeyBuffer(slot);
  UpdateCursorPos();
  FHandle->SetIndexName(IndexName);
  FIndexFieldMap.fill(0);
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCaseInsIndex = false;
  SetBufListSize(0);
  InitBufferPointers(true);
  try {
    SetBufListSize(BufferCount() + 1);
  } catch (...) {
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    throw;
  }
  GetIndexInfo();
}

// ---- buffers -------------------------------------------------------------------------

data::TRecordBuffer TTarvelDataSet::AllocRecordBuffer() {
  return new std::uint8_t[static_cast<std::size_t>(FRecBufSize)]();
}

void TTarvelDataSet::FreeRecordBuffer(data::TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

void TTarvelDataSet::InternalInitRecord(data::TRecordBuffer Buffer) {
  if (FHandle != nullptr) FHandle->InitRecord(Buffer);
}

void TTarvelDataSet::InitRecord(data::TRecordBuffer Buffer) {
  TTarvelBaseDataSet::InitRecord(Buffer);
  SetRecInfoNumber(Buffer, 0);
  SetBookmarkFlag(Buffer, TBookmarkFlag::bfInserted);
}

void TTarvelDataSet::ClearCalcFields(data::TRecordBuffer Buffer) {
  std::memset(Buffer + FRecordSize, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

std::int32_t TTarvelDataSet::RecInfoNumber(const std::uint8_t* Buffer) const {
  std::int32_t value = 0;
  std::memcpy(&value, Buffer + FRecInfoOfs, sizeof(value));
  return value;
}

void TTarvelDataSet::SetRecInfoNumber(std::uint8_t* Buffer, std::int32_t Value) const {
  std::memcpy(Buffer + FRecInfoOfs, &Value, sizeof(Value));
}

// ---- reading -------------------------------------------------------------------------

TGetResult TTarvelDataSet::GetRecord(data::TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  if (FHandle == nullptr) return TGetResult::grError;
  std::uint16_t code = 0;
  std::string message;
  try {
    switch (GetMode) {
      case TGetMode::gmCurrent: code = FHandle->GetCurrentRecord(Buffer, false); break;
      case TGetMode::gmNext: code = FHandle->GetNextRecord(Buffer); break;
      case TGetMode::gmPrior: code = FHandle->GetPriorRecord(Buffer); break;
    }
  } catch (const std::exception& e) {
    code = static_cast<std::uint16_t>(TDataEngine::ConvertExceptionToCode(e));
    message = e.what();
  }
  switch (code) {
    case 0:
      SetBookmarkFlag(Buffer, TBookmarkFlag::bfCurrent);
      SetRecInfoNumber(Buffer, FHandle->RecordNumber());
      GetCalcFields(Buffer);
      FHandle->GetBookmark(Buffer + FBookmarkOfs);
      return TGetResult::grOK;
    case kBeginningOfTable:
      SetRecInfoNumber(Buffer, FHandle->RecordNumber());
      return TGetResult::grBOF;
    case kEndOfTable:
      SetRecInfoNumber(Buffer, FHandle->RecordNumber());
      return TGetResult::grEOF;
    default:
      if (code == kNoCurrentRecord) SetRecInfoNumber(Buffer, FHandle->RecordNumber());
      if (DoCheck) FHandle->CheckError(code, message);
      return TGetResult::grError;
  }
}

bool TTarvelDataSet::GetCurrentRecord(std::uint8_t* Buffer) {
  if (FHandle == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent)
    return false;
  UpdateCursorPos();
  return FHandle->GetCurrentRecord(Buffer, false) == 0;
}

template <typename Work>
int TTarvelDataSet::WithBlockRead(Work&& W) {
  if (FHandle == nullptr) return W();
  const std::int32_t saved = FHandle->RecordsToRead();
  FHandle->SetRecordsToRead(std::max<std::int32_t>(BufferCount(), saved));
  try {
    const int result = W();
    FHandle->SetRecordsToRead(saved);
    return result;
  } catch (...) {
    FHandle->SetRecordsToRead(saved);
    throw;
  }
}

int TTarvelDataSet::GetNextRecords() {
  return WithBlockRead([this] { return TTarvelBaseDataSet::GetNextRecords(); });
}

int TTarvelDataSet::GetPriorRecords() {
  return WithBlockRead([this] { return TTarvelBaseDataSet::GetPriorRecords(); });
}

// ---- counts and positions ----------------------------------------------------------------

int TTarvelDataSet::GetRecordCount() {
  CheckActive();
  if (FHandle == nullptr) return 0;
  if (FilterRecordCounts()) return FHandle->RecordCount();
  if (FHandle->FiltersInEffect() || (FHandle->ResultSet() && FHandle->SourceTable()))
    return FHandle->TotalRecordCount();
  return FHandle->RecordCount();
}

bool TTarvelDataSet::IsSequencedImpl() {
  if (FHandle == nullptr) return false;
  if (!FilterRecordCounts()) return true;
  return !FHandle->FiltersInEffect() && !(FHandle->ResultSet() && FHandle->SourceTable());
}

int TTarvelDataSet::GetRecNo() {
  CheckActive();
  const std::uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return buffer == nullptr ? 0 : RecInfoNumber(buffer);
}

void TTarvelDataSet::SetRecNoImpl(int Value) {
  CheckBrowseMode();
  if (Value == RecNo()) return;
  DoBeforeScroll();
  FHandle->SetToRecordNumber(Value);
  Resync(data::rmCenter);
  DoAfterScroll();
}

std::int32_t TTarvelDataSet::RecordID() {
  CheckActive();
  const std::uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return buffer == nullptr ? 0 : TDataCursor::GetRecordID(buffer);
}

std::string TTarvelDataSet::RecordHash() {
  CheckActive();
  const std::uint8_t* buffer = State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return buffer == nullptr ? std::string() : MD5Print(TDataCursor::GetRecordHash(buffer));
}

void TTarvelDataSet::InternalFirst() { FHandle->SetToBegin(); }
void TTarvelDataSet::InternalLast() { FHandle->SetToEnd(); }

// ---- field access --------------------------------------------------------------------

bool TTarvelDataSet::GetActiveRecordBuffer(std::uint8_t*& RecordBuffer) {
  RecordBuffer = nullptr;
  switch (State()) {
    case TDataSetState::dsCalcFields: RecordBuffer = CalcBuffer(); break;
    case TDataSetState::dsOldValue:
      RecordBuffer = FOldRecordBuffer.empty() ? nullptr : FOldRecordBuffer.data();
      break;
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue: RecordBuffer = ActiveBuffer(); break;
    case TDataSetState::dsInactive:
    case TDataSetState::dsBrowse:
    case TDataSetState::dsBlockRead:
      if (!IsEmpty()) RecordBuffer = ActiveBuffer();
      break;
    case TDataSetState::dsFilter: RecordBuffer = FFilterBuffer; break;
    case TDataSetState::dsSetKey:
      if (FKeyBuffer != nullptr && !FKeyBuffer->Data.empty()) RecordBuffer = FKeyBuffer->Data.data();
      break;
    default: break;
  }
  return RecordBuffer != nullptr;
}

std::unique_ptr<data::TStream> TTarvelDataSet::CreateBlobStream(data::TField* Field, data::TBlobStreamMode Mode) {
  auto* blob = dynamic_cast<data::TBlobField*>(Field);
  if (blob == nullptr) throw data::EInvalidCast();
  return std::make_unique<TTarvelBlobStream>(blob, Mode);
}

void TTarvelDataSet::CloseBlob(data::TField* Field) {
  std::uint8_t* record = nullptr;
  if (FHandle == nullptr || Field->FieldNo() <= 0 || !GetActiveRecordBuffer(record)) return;
  const auto number = static_cast<std::uint16_t>(Field->FieldNo());
  if (FHandle->ValidBlobHandle(number, record, false)) FHandle->FreeBlob(number, record, false, false);
}

bool TTarvelDataSet::GetFieldData(const data::TField* Field, void* Buffer) {
  if (Field->FieldNo() > 0) {
    std::uint8_t* record = nullptr;
    if (!GetActiveRecordBuffer(record) || FHandle == nullptr) return false;
    bool isBlank = true;
    FHandle->GetField(static_cast<std::uint16_t>(Field->FieldNo()), record, Buffer, isBlank);
    return !isBlank;
  }
  const TDataSetState state = State();
  if (state == TDataSetState::dsBrowse || state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
      state == TDataSetState::dsCalcFields || state == TDataSetState::dsBlockRead) {
    std::uint8_t* record = nullptr;
    if (!GetActiveRecordBuffer(record)) return false;
    return ReadCalcField(record, FRecordSize, Field, Buffer);
  }
  std::uint8_t* record = nullptr;
  return GetActiveRecordBuffer(record);
}

void TTarvelDataSet::SetFieldData(data::TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert && state != TDataSetState::dsSetKey &&
      state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter &&
      state != TDataSetState::dsNewValue && state != TDataSetState::dsInternalCalc)
    data::DatabaseError(SNotEditingTable, this);
  if (state == TDataSetState::dsSetKey &&
      (Field->FieldNo() < 0 || (FIndexFieldCount > 0 && !GetIsIndexField(Field))))
    data::DatabaseErrorFmt(SNotIndexField, {Field->DisplayName()}, this);
  std::uint8_t* record = nullptr;
  GetActiveRecordBuffer(record);
  if (Field->FieldNo() < 1) {
    if (record != nullptr) WriteCalcField(record, FRecordSize, Field, Buffer);
  } else {
    if (state == TDataSetState::dsCalcFields) data::DatabaseError(SNotEditingTable, this);
    if (Field->ReadOnly() && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter)
      data::DatabaseErrorFmt(data::SFieldReadOnly, {Field->DisplayName()}, this);
    Field->Validate(Buffer);
    if (Field->FieldKind() != data::TFieldKind::fkInternalCalc && record != nullptr)
      FHandle->PutField(static_cast<std::uint16_t>(Field->FieldNo()), record, Buffer, false, false);
  }
  if (state == TDataSetState::dsCalcFields || state == TDataSetState::dsFilter ||
      state == TDataSetState::dsNewValue)
    return;
  DataEvent(data::TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(Field));
  if (Field->FieldNo() > 0 && FHandle->HasExpressionFields()) {
    for (data::TField* other : Fields()) {
      if (other->FieldNo() <= 0 || other->FieldKind() != data::TFieldKind::fkData) continue;
      const TFieldDefinition* def = FHandle->GetFieldDefinition(static_cast<std::uint16_t>(other->FieldNo()));
      if (def->ExpressionField != 0)
        DataEvent(data::TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(other));
    }
  }
}

void TTarvelDataSet::SetStateFieldValue(TDataSetState State, data::TField* Field, const data::TVariant& Value) {
  if (State == TDataSetState::dsOldValue)
    data::DatabaseErrorFmt(data::SFieldReadOnly, {Field->DisplayName()}, this);
  TTarvelBaseDataSet::SetStateFieldValue(State, Field, Value);
}

// ---- editing -------------------------------------------------------------------------

void TTarvelDataSet::InternalEdit() {
  std::uint8_t* buffer = ActiveBuffer();
  EngineStep([&] {
    const std::uint16_t code = FHandle->GetCurrentRecord(buffer, true);
    std::memcpy(FOldRecordBuffer.data(), buffer, FRecordSize);
    FHandle->CheckError(code, std::string());
  });
}

void TTarvelDataSet::InternalPost() {
  TTarvelBaseDataSet::InternalPost();
  if (FHandle == nullptr) return;
  EngineStep([this] {
    if (State() == TDataSetState::dsEdit)
      FHandle->ModifyRecord(ActiveBuffer(), true, true, false);
    else if (State() == TDataSetState::dsInsert)
      FHandle->AppendRecord(ActiveBuffer(), true, true, false, false, false);
  });
}

void TTarvelDataSet::InternalAddRecord(data::TRecordBuffer Buffer, bool) {
  FHandle->AppendRecord(Buffer, true, true, false, false, false);
}

namespace {
// True when Cursor works through a server that no longer has its session
// (the server was started again since): nothing of the cursor, its record
// lock included, is left there.
bool RemoteSessionLost(TDataCursor& Cursor) {
  if (!Cursor.IsRemote()) return false;
  const TRemoteDataSession* remote = RemoteSessionOf(Cursor.DataSession());
  return remote != nullptr && remote->SessionLost();
}
}  // namespace

void TTarvelDataSet::InternalCancel() {
  if (FHandle == nullptr) return;
  if (State() == TDataSetState::dsEdit) {
    // A lost session has no edit to give back on the server: the record's
    // edit is dropped here alone, so that the user can leave it.
    if (!RemoteSessionLost(*FHandle)) {
      try {
        FHandle->CancelRecord();
      } catch (const std::exception&) {
        if (!RemoteSessionLost(*FHandle)) throw;
      }
    }
  }
  FHandle->CancelAllBlobs(ActiveBuffer());
}

void TTarvelDataSet::DoBeforeDelete() {
  std::memcpy(FOldRecordBuffer.data(), ActiveBuffer(), FRecordSize);
  TTarvelBaseDataSet::DoBeforeDelete();
}

void TTarvelDataSet::InternalDelete() {
  if (FHandle == nullptr) return;
  InternalCancel();
  EngineStep([this] { FHandle->DeleteRecord(ActiveBuffer(), true); });
}

void TTarvelDataSet::DoOnNewRecord() {
  std::uint8_t* record = nullptr;
  if (FCopyOnAppend && GetActiveRecordBuffer(record)) {
    UpdateCursorPos();
    FHandle->CloneCurrentRecord(record);
    std::memcpy(FOldRecordBuffer.data(), record, FRecordSize);
  } else {
    FHandle->ClearRecord(FOldRecordBuffer.data());
  }
  TTarvelBaseDataSet::DoOnNewRecord();
}

void TTarvelDataSet::InternalRefresh() {
  if (FHandle == nullptr) return;
  if (FCachingUpdates) {
    FCachedHandle->Refresh();
    FCachedHandle->PopulateCachedUpdates();
    CursorPosChanged();
  } else {
    FHandle->Refresh();
  }
}

// ---- bookmarks -----------------------------------------------------------------------

void TTarvelDataSet::InternalGotoBookmark(const data::TBookmark& Bookmark) {
  FHandle->SetToBookmark(Bookmark.data(), false, false);
}

void TTarvelDataSet::InternalSetToRecord(data::TRecordBuffer Buffer) {
  FHandle->SetToBookmark(Buffer + FBookmarkOfs, false, false);
}

TBookmarkFlag TTarvelDataSet::GetBookmarkFlag(data::TRecordBuffer Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[FRecInfoOfs + 4]);
}

void TTarvelDataSet::SetBookmarkFlag(data::TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[FRecInfoOfs + 4] = static_cast<std::uint8_t>(Value);
}

void TTarvelDataSet::GetBookmarkData(data::TRecordBuffer Buffer, data::TBookmark& Data) {
  Data.assign(Buffer + FBookmarkOfs, Buffer + FBookmarkOfs + BookmarkSize());
}

void TTarvelDataSet::SetBookmarkData(data::TRecordBuffer Buffer, const data::TBookmark& Data) {
  std::memcpy(Buffer + FBookmarkOfs, Data.data(), std::min<std::size_t>(Data.size(), BookmarkSize()));
}

int TTarvelDataSet::CompareBookmarks(const data::TBookmark* B1, const data::TBookmark* B2) {
  const bool has1 = B1 != nullptr && !B1->empty();
  const bool has2 = B2 != nullptr && !B2->empty();
  if (!has1 && !has2) return 0;
  if (has1 && !has2) return -1;
  if (!has1) return 1;
  if (FHandle == nullptr) return 0;
  const std::int32_t result = FHandle->CompareBookmarks(B1->data(), B2->data());
  return result == 2 ? 0 : result;
}

bool TTarvelDataSet::BookmarkValid(const data::TBookmark& Bookmark) {
  if (FHandle == nullptr || Bookmark.empty()) return false;
  CursorPosChanged();
  return FHandle->SetToBookmark(Bookmark.data(), false, false);
}

// ---- index information -----------------------------------------------------------------

void TTarvelDataSet::GetIndexInfo() {
  FIndexFieldMap.fill(0);
  FCaseInsIndex = false;
  FIndexFieldCount = 0;
  FKeySize = 0;
  if (FHandle == nullptr || FHandle->ResultSet()) return;
  const std::uint8_t position = FHandle->IndexPos() == 255 ? 0 : FHandle->IndexPos();
  const TIndexDefinition& def = FHandle->GetIndexDefinition(position);
  FCaseInsIndex = def.KeyCaseInsensitive != 0;
  FIndexFieldCount = std::min<int>(def.KeyFieldCount, 128);
  std::copy(std::begin(def.KeyFields), std::end(def.KeyFields), FIndexFieldMap.begin());
  FKeySize = def.KeySize;
}

bool TTarvelDataSet::GetIsIndexField(const data::TField* Field) const {
  const int number = Field->FieldNo();
  if (number <= 0) return false;
  const auto end = FIndexFieldMap.begin() + FIndexFieldCount;
  return std::find(FIndexFieldMap.begin(), end, static_cast<std::uint16_t>(number)) != end;
}

void TTarvelDataSet::FlushBuffers() {
  CheckActive();
  if (FHandle == nullptr) return;
  if (FHandle->Exclusive() && !FHandle->InTransaction()) FHandle->FlushBuffers(true, false, false, false, false);
  FHandle->FlushOSBuffers();
}

// ---- key buffers -----------------------------------------------------------------------

void TTarvelDataSet::AllocKeyBuffers() {
  for (int slot = 0; slot < kKeyBufferCount; ++slot) {
    FKeyBuffers[static_cast<std::size_t>(slot)].Data.assign(FRecordSize, 0);
    FSaveKeyBuffers[static_cast<std::size_t>(slot)].Data.assign(FRecordSize, 0);
    InitKeyBuffer(slot);
  }
  FKeyBuffer = &FKeyBuffers[kiLookup];
}

void TTarvelDataSet::FreeKeyBuffers() {
  for (int slot = 0; slot < kKeyBufferCount; ++slot) {
    FKeyBuffers[static_cast<std::size_t>(slot)] = TKeyBuffer{};
    FSaveKeyBuffers[static_cast<std::size_t>(slot)] = TKeyBuffer{};
  }
  FKeyBuffer = nullptr;
}

void TTarvelDataSet::InitKeyBuffer(int Slot) {
  TKeyBuffer& buffer = FKeyBuffers[static_cast<std::size_t>(Slot)];
  buffer.Modified = false;
  buffer.FieldCount = 0;
  std::fill(buffer.Data.begin(), buffer.Data.end(), 0);
  if (FHandle != nullptr && !buffer.Data.empty()) FHandle->ClearRecord(buffer.Data.data());
}

void TTarvelDataSet::SetKeyBuffer(int Slot, bool Clear) {
  CheckBrowseMode();
  FKeyBuffer = &FKeyBuffers[static_cast<std::size_t>(Slot)];
  FKeyBuffers[kiSave] = *FKeyBuffer;
  if (Clear) InitKeyBuffer(Slot);
  SetState(TDataSetState::dsSetKey);
  SetModified(FKeyBuffer->Modified);
  DataEvent(data::TDataEvent::deDataSetChange, 0);
}

void TTarvelDataSet::PostKeyBuffer(bool Commit) {
  DataEvent(data::TDataEvent::deCheckBrowseMode, 0);
  if (Commit)
    FKeyBuffer->Modified = Modified();
  else
    *FKeyBuffer = FKeyBuffers[kiSave];
  SetState(TDataSetState::dsBrowse);
  DataEvent(data::TDataEvent::deDataSetChange, 0);
}

void TTarvelDataSet::Post() {
  TTarvelBaseDataSet::Post();
  if (State() == TDataSetState::dsSetKey) PostKeyBuffer(true);
}

void TTarvelDataSet::Cancel() {
  TTarvelBaseDataSet::Cancel();
  if (State() == TDataSetState::dsSetKey) PostKeyBuffer(false);
}

void TTarvelDataSet::CheckSetKeyMode() {
  if (State() != TDataSetState::dsSetKey) data::DatabaseError(SNotEditingTable, this);
}

int TTarvelDataSet::KeyFieldCount() {
  CheckSetKeyMode();
  return FKeyBuffer->FieldCount;
}

void TTarvelDataSet::SetKeyFieldCount(int Value) {
  CheckSetKeyMode();
  FKeyBuffer->FieldCount = Value;
}

data::TField* TTarvelDataSet::GetIndexField(int Index) {
  if (Index < 0 || Index >= FIndexFieldCount) data::DatabaseError(SFieldIndexError, this);
  const std::uint16_t number = FIndexFieldMap[static_cast<std::size_t>(Index)];
  data::TField* field = FieldByNumber(number);
  if (field != nullptr) return field;
  std::string name;
  if (number == 0xFFFF)
    name = "RecordID";
  else if (number == 0xFFFE)
    name = "RecordHash";
  else
    for (int i = 0; i < FieldDefs().Count(); ++i)
      if (FieldDefs()[i]->FieldNo() == number) name = FieldDefs()[i]->Name();
  data::DatabaseErrorFmt(SIndexFieldMissing, {name}, this);
}

void TTarvelDataSet::SetIndexField(int Index, data::TField* Value) { GetIndexField(Index)->Assign(*Value); }

void TTarvelDataSet::SetKeyFields(int Slot, const std::vector<data::TVariant>& Values) {
  if (FIndexFieldCount == 0) data::DatabaseError(SNoFieldIndexes, this);
  const TDataSetState saved = SetTempState(TDataSetState::dsSetKey);
  try {
    FKeyBuffer = &FKeyBuffers[static_cast<std::size_t>(Slot)];
    InitKeyBuffer(Slot);
    for (std::size_t i = 0; i < Values.size(); ++i) {
      data::TField* field = GetIndexField(static_cast<int>(i));
      if (Values[i].VarType() == data::varInt64 && field->DataType() == data::ftLargeint)
        field->SetAsLargeInt(Values[i].AsInt64());
      else
        field->AssignValue(Values[i]);
    }
    FKeyBuffer->FieldCount = static_cast<std::int32_t>(Values.size());
    FKeyBuffer->Modified = Modified();
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

namespace {
bool SameKeyBuffer(const TKeyBuffer& A, const TKeyBuffer& B) {
  return A.Modified == B.Modified && A.FieldCount == B.FieldCount && A.Data == B.Data;
}
}  // namespace

bool TTarvelDataSet::ApplyKeyRange() {
  if (FHandle == nullptr) return false;
  const TKeyBuffer& start = FKeyBuffers[kiRangeStart];
  const TKeyBuffer& end = FKeyBuffers[kiRangeEnd];
  if (SameKeyBuffer(start, FKeyBuffers[kiCurRangeStart]) && SameKeyBuffer(end, FKeyBuffers[kiCurRangeEnd]))
    return false;
  // No begin key: the cursor starts at the lowest key. An end without a
  // key is given as the highest key, which is how the cursor (and the
  // server, which receives key bytes) knows it as open.
  std::vector<std::uint8_t> beginKey, endKey;
  if (start.Modified) {
    beginKey.assign(kMaxKeyBufferSize, 0);
    FHandle->GetKeyValues(start.Data.data(), beginKey.data());
  }
  endKey.assign(kMaxKeyBufferSize, 0);
  if (end.Modified)
    FHandle->GetKeyValues(end.Data.data(), endKey.data());
  else
    FHandle->PadKeyMaximum(endKey.data(), 0);  // open: up to the highest key
  FHandle->SetRange(true, beginKey.empty() ? nullptr : beginKey.data(), start.FieldCount,
                    endKey.data(), end.FieldCount);
  FKeyBuffers[kiCurRangeStart] = start;
  FKeyBuffers[kiCurRangeEnd] = end;
  return true;
}

bool TTarvelDataSet::ResetKeyRange() {
  if (FHandle == nullptr || !FHandle->RangeInEffect()) return false;
  FHandle->ResetRange();
  for (int slot = kiRangeStart; slot <= kiCurRangeEnd; ++slot) InitKeyBuffer(slot);
  return true;
}

bool TTarvelDataSet::FindKeyBuffer(bool SoftSeek) {
  if (FHandle == nullptr) return false;
  const TKeyBuffer& lookup = FKeyBuffers[kiLookup];
  std::vector<std::uint8_t> key(kMaxKeyBufferSize, 0);
  FHandle->GetKeyValues(lookup.Data.data(), key.data());
  return FHandle->Find(true, key.data(), lookup.FieldCount, SoftSeek, 0, nullptr);
}

// ---- filters -------------------------------------------------------------------------

TFilter* TTarvelDataSet::CreateExprFilter(const std::string& Text, std::uint8_t Options) {
  if (FHandle == nullptr) return nullptr;
  TFilter* handle = nullptr;
  FHandle->AddFilter(nullptr, ToEngine(Text), nullptr, true, nullptr, false, true,
                     (Options & data::foCaseInsensitive) != 0, (Options & data::foNoPartialCompare) != 0, handle);
  return handle;
}

TFilter* TTarvelDataSet::CreateFuncFilter() {
  if (FHandle == nullptr) return nullptr;
  TFilter* handle = nullptr;
  FHandle->AddFilter(this, std::string(), nullptr, false, &TTarvelDataSet::FilterCallback, true, true, false,
                     false, handle, FFilterRecordBound);
  return handle;
}

void TTarvelDataSet::ReplaceFilter(TFilter*& Slot, TFilter* NewHandle) {
  if (Filtered() || FInternalFiltered) CursorPosChanged();
  if (Slot != nullptr) FHandle->DropFilter(Slot, false);
  Slot = NewHandle;
  if ((Filtered() || FInternalFiltered) && Slot != nullptr) FHandle->ActivateFilter(Slot);
}

void TTarvelDataSet::ActivateFilters() {
  FFilterExecutionTime = 0;
  ReplaceFilter(FExprFilter, Filter().empty() ? nullptr : CreateExprFilter(Filter(), FilterOptions()));
  FFilterExecutionTime += FHandle->FilterExecutionTime();
  if (OnFilterRecord()) {
    ReplaceFilter(FFuncFilter, CreateFuncFilter());
    FFilterExecutionTime += FHandle->FilterExecutionTime();
  }
}

void TTarvelDataSet::DeactivateFilters() {
  if (FHandle == nullptr) return;
  if (FFuncFilter != nullptr) FHandle->DeactivateFilter(FFuncFilter);
  if (FExprFilter != nullptr) FHandle->DeactivateFilter(FExprFilter);
}

void TTarvelDataSet::SetFilterData(const std::string& Text, std::uint8_t Options) {
  const bool live = Active() && Filtered();
  if (live) CheckBrowseMode();
  if (Active() && (Text != Filter() || Options != FilterOptions())) {
    // Stored first so that a filter made while unfiltered stays inactive.
    TFilter* handle = Text.empty() ? nullptr : CreateExprFilter(Text, Options);
    ReplaceFilter(FExprFilter, handle);
    FFilterExecutionTime = FHandle->FilterExecutionTime();
  }
  TTarvelBaseDataSet::SetFilterText(Text);
  TTarvelBaseDataSet::SetFilterOptions(Options);
  if (live) First();
}

void TTarvelDataSet::SetFilterText(const std::string& Value) { SetFilterData(Value, FilterOptions()); }

void TTarvelDataSet::SetFilterOptions(std::uint8_t Value) { SetFilterData(Filter(), Value); }

void TTarvelDataSet::SetFiltered(bool Value) {
  if (!Active()) {
    TTarvelBaseDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value != Filtered()) {
    TTarvelBaseDataSet::SetFiltered(Value);
    if (Value)
      ActivateFilters();
    else
      DeactivateFilters();
  }
  First();
}

void TTarvelDataSet::SetOnFilterRecord(data::TFilterRecordEvent Value) {
  if (!Active() || !Filtered()) {
    TTarvelBaseDataSet::SetOnFilterRecord(std::move(Value));
    return;
  }
  CheckBrowseMode();
  TTarvelBaseDataSet::SetOnFilterRecord(std::move(Value));
  ReplaceFilter(FFuncFilter, OnFilterRecord() ? CreateFuncFilter() : nullptr);
  FFilterExecutionTime = FHandle->FilterExecutionTime();
  First();
}

void TTarvelDataSet::SetFilterRecordBound(bool Value) {
  if (Value == FFilterRecordBound) return;
  FFilterRecordBound = Value;
  if (!Active() || !Filtered() || !OnFilterRecord()) return;
  CheckBrowseMode();
  ReplaceFilter(FFuncFilter, CreateFuncFilter());
  FFilterExecutionTime = FHandle->FilterExecutionTime();
  First();
}

void TTarvelDataSet::SetInternalFiltered(bool Value) {
  if (!Active()) return;
  CheckBrowseMode();
  if (Value == FInternalFiltered) return;
  FInternalFiltered = Value;
  if (Value)
    ActivateFilters();
  else
    DeactivateFilters();
}

bool TTarvelDataSet::FilterCallback(void* ClientData, std::int32_t, std::uint8_t* RecordBuffer, std::int32_t) {
  auto* self = static_cast<TTarvelDataSet*>(ClientData);
  const TDataSetState saved = self->SetTempState(TDataSetState::dsFilter);
  self->FFilterBuffer = RecordBuffer;
  bool accept = true;
  try {
    if (self->OnFilterRecord()) self->OnFilterRecord()(self, accept);
  } catch (...) {
    // A failing handler must not let the record through: it is reported
    // and the record rejected.
    accept = false;
    try {
      self->InternalHandleException();
    } catch (...) {
    }
  }
  self->FFilterBuffer = nullptr;
  self->RestoreState(saved);
  return accept;
}

TFilterOptimizeLevel TTarvelDataSet::FilterOptimizeLevel() {
  CheckActive();
  if (FHandle == nullptr) return TFilterOptimizeLevel::foNone;
  switch (FHandle->FilterOptimizeLevel()) {
    case 1: return TFilterOptimizeLevel::foPartial;
    case 2: return TFilterOptimizeLevel::foFull;
    default: return TFilterOptimizeLevel::foNone;
  }
}

bool TTarvelDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  // The record the search starts from. When it does not pass the filters
  // the cursor's step from it may land past the first record that does (or
  // short of it), so the answer is checked against this bookmark.
  data::TBookmark anchor;
  if (!Restart && !IsEmpty() && GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
    GetBookmarkData(ActiveBuffer(), anchor);
  const bool internal = !Filtered();
  if (internal) SetInternalFiltered(true);
  bool found = false;
  try {
    auto step = [this](bool Forward) {
      return Forward ? FHandle->GetNextRecord(nullptr) : FHandle->GetPriorRecord(nullptr);
    };
    data::TBookmark mark(static_cast<std::size_t>(BookmarkSize()));
    auto beyondAnchor = [&] {
      FHandle->GetBookmark(mark.data());
      std::int32_t order = FHandle->CompareBookmarks(mark.data(), anchor.data());
      if (order == 2) order = 0;
      return GoForward ? order > 0 : order < 0;
    };
    if (Restart) GoForward ? FHandle->SetToBegin() : FHandle->SetToEnd();
    std::uint16_t code = step(GoForward);
    if (!anchor.empty()) {
      while (code == 0 && !beyondAnchor()) code = step(GoForward);
      if (code == 0) {
        data::TBookmark nearest = mark;
        while (step(!GoForward) == 0 && beyondAnchor()) nearest = mark;
        FHandle->SetToBookmark(nearest.data(), false, false);
      }
    }
    if (code == 0) {
      try {
        Resync(data::rmExact | data::rmCenter);
        found = true;
      } catch (const std::exception& e) {
        if (TDataEngine::ConvertExceptionToCode(e) != kNoCurrentRecord) throw;
      }
    }
  } catch (...) {
    if (internal) SetInternalFiltered(false);
    throw;
  }
  if (internal) SetInternalFiltered(false);
  SetFound(found);
  if (found) DoAfterScroll();
  return found;
}

int TTarvelDataSet::GetFilterRecordCount() {
  CheckActive();
  return FHandle == nullptr ? 0 : FHandle->RecordCount();
}

// ---- Locate and Lookup ---------------------------------------------------------------

bool TTarvelDataSet::LocateRecord(const std::string& KeyFields, const data::TVariant& KeyValues,
                                  std::uint8_t Options) {
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<data::TField*> fields;
  GetFieldList(fields, KeyFields);
  if (fields.size() > 128) data::DatabaseError(STooManyLocateFields, this);
  if (fields.empty()) data::DatabaseError(SNoLocateFields, this);
  std::uint8_t* search = TempBuffer();
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  FFilterBuffer = search;
  try {
    FHandle->ClearRecord(search);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      data::TField* field = fields[i];
      data::TVariant value;
      if (KeyValues.IsArray())
        value = i < KeyValues.Elements().size() ? KeyValues.Elements()[i] : data::TVariant::Null();
      else
        value = i == 0 ? KeyValues : data::TVariant::Null();
      if (field->IsBlob()) data::DatabaseErrorFmt(SBlobLocateField, {field->FieldName()}, this);
      if (value.IsNull())
        field->Clear();
      else if (field->DataType() == data::ftLargeint)
        field->SetAsLargeInt(value.AsInt64());
      else if (dynamic_cast<data::TStringField*>(field) != nullptr)
        field->SetAsString(value.AsString());
      else
        field->SetValue(value);
    }
    std::uint16_t partial = 0;
    if ((Options & data::loPartialKey) && fields.back()->DataType() == data::ftString)
      partial = static_cast<std::uint16_t>(ToEngine(fields.back()->AsString()).size());
    std::array<std::uint16_t, kMaxKeyFields> numbers{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const TFieldDefinition* def = FHandle->GetPhysicalFieldDefinitionForFieldName(ToEngine(fields[i]->FieldName()));
      if (def == nullptr) data::DatabaseErrorFmt(data::SFieldNotFound, {fields[i]->FieldName()}, this);
      numbers[i] = def->FieldNum;
    }
    const bool found = FHandle->Locate(static_cast<std::uint16_t>(fields.size()), numbers, search,
                                       (Options & data::loCaseInsensitive) != 0, partial, search);
    FFilterBuffer = nullptr;
    RestoreState(saved);
    return found;
  } catch (...) {
    FFilterBuffer = nullptr;
    RestoreState(saved);
    throw;
  }
}

bool TTarvelDataSet::Locate(const std::string& KeyFields, const data::TVariant& KeyValues, std::uint8_t Options) {
  DoBeforeScroll();
  bool result = LocateRecord(KeyFields, KeyValues, Options);
  if (!result) return false;
  try {
    Resync(data::rmExact | data::rmCenter);
  } catch (const ETarvelEngineError& e) {
    if (e.ErrorCode != kNoCurrentRecord) throw;
    result = false;
  }
  DoAfterScroll();
  return result;
}

data::TVariant TTarvelDataSet::Lookup(const std::string& KeyFields, const data::TVariant& KeyValues,
                                      const std::string& ResultFields) {
  data::TVariant result = data::TVariant::Null();
  if (!LocateRecord(KeyFields, KeyValues, 0)) return result;
  std::uint8_t* found = TempBuffer();
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  try {
    CalculateFields(found);
    result = FieldValues(ResultFields);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return result;
}

}  // namespace tarvel
