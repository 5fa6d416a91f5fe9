// TDataCursor: the object, opening and closing, names, checks and the header
// values that work open or closed.

#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/CursorOpenCount.h"
#include "engine/cursor/DataCursor.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataDirectory.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionParser.h"
#include "engine/expr/ExpressionVerifier.h"

namespace tarvel {

using cursorcalls::RemoteCall;

namespace {

// The table name as a cursor keeps it: without the data extension, at most
// 60 characters.
std::string NormaliseTableName(const std::string& Value) {
  std::string name = Value;
  const std::string& extension = GetDataEngine().DataExtension;
  // A name without a "." cannot end in an extension that starts with one
  // (names shorter than the extension are passed by their size first).
  if (name.size() >= extension.size() &&
      !(!extension.empty() && extension.front() == '.' && name.find('.') == std::string::npos) &&
      CompareTextInsensitive(name.substr(name.size() - extension.size()), extension) == 0)
    name.erase(name.size() - extension.size());
  if (name.size() > kMaxTableNameLength) name.resize(kMaxTableNameLength);
  return name;
}

}  // namespace

// ---- field definitions' copies --------------------------------------------------------

namespace {
// Room for the copies of a few tables' fields: a statement's cursors close
// and the next statement's open on the same tables.
constexpr std::size_t kSpareFieldDefinitions = 32;
using TFieldDefinitionBlocks = TSpareBlocks<TFieldDefinition, kSpareFieldDefinitions>;
}  // namespace

void TFieldDefinitionRelease::operator()(TFieldDefinition* Definition) const noexcept {
  TFieldDefinitionBlocks::Give(Definition, sizeof(TFieldDefinition));
}

TFieldDefinitionCopy NewFieldDefinition() {
  // Left unfilled, as make_unique_for_overwrite leaves it: the caller fills it.
  return TFieldDefinitionCopy(::new (TFieldDefinitionBlocks::Take(sizeof(TFieldDefinition)))
                                  TFieldDefinition);
}

TFieldDefinitionCopy NewFieldDefinition(const TFieldDefinition& Source) {
  return TFieldDefinitionCopy(::new (TFieldDefinitionBlocks::Take(sizeof(TFieldDefinition)))
                                  TFieldDefinition(Source));
}

// ---- create and destroy ------------------------------------------------------------

TDataCursor::TDataCursor(TDataDirectory* Owner, bool NoRemoteCall) : FDataDirectory(Owner) {
  InstallCursorTableHooks();
  FRecordsToRead = 1;
  if (!IsRemote()) {
    FTextParamsDirty = false;
    FTextParamsRead = false;
    FFilterBitmap.SetBitCount(1);
    FRangeBitmap.SetBitCount(1);
    FLastDataUpdateStamp = FLastIndexUpdateStamp = FLastBlobUpdateStamp = 0;
  } else if (NoRemoteCall) {
    FBookmarkBuffer.fill(0);
    FBookmarkFilled = 0;
    FRemoteID = 0;
  } else {
    FBookmarkBuffer.fill(0);
    FBookmarkFilled = 0;
    std::int32_t directoryID = FDataDirectory->RemoteID();
    RemoteCall(
        *this, REQUEST_CREATECURSOR,
        [&] {
          Pack(&directoryID, 4);
        },
        [&] {
          if (Unpack(&FRemoteID, 4) != 4) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
        });
  }
  FServerSynched = true;
  FDataDirectory->AddDataCursor(this);
}

TDataCursor::~TDataCursor() {
  FDataDirectory->RemoveDataCursor(this);
  try {
    Reset();
  } catch (...) {
    // A destructor never raises; Reset already swallows remote failures.
  }
}

void TDataCursor::Reset() {
  CloseCursor(true);
  if (!IsRemote()) {
    FFilterBitmap.SetBitCount(0);
    FRangeBitmap.SetBitCount(0);
    FFilterKeys.clear();
    FRecordIDList.clear();
    FBlockOffsetList.clear();
  } else if (!FResultSet && FRemoteID != 0) {
    try {
      RemoteCall(
          *this, REQUEST_FREECURSOR,
          [&] {
            Pack(&FRemoteID, 4);
          },
          [] {});
    } catch (...) {
      // Freeing always completes.
    }
    FRemoteID = 0;
  }
  FBlobBuffers.clear();
  FTextStopWords.Clear();
  FFilters.clear();
  FLocalReceiveBuffer.clear();
  FLocalReceiveBuffer.shrink_to_fit();
}

// ---- open and close ------------------------------------------------------------------

namespace {
std::atomic<std::uint64_t> GCursorOpens{0};
}  // namespace

std::uint64_t CursorOpenCount() { return GCursorOpens.load(std::memory_order_relaxed); }

void TDataCursor::OpenCursor(bool NoRemoteCall, bool InitializeOnly) {
  if (FIsOpen) return;
  GCursorOpens.fetch_add(1, std::memory_order_relaxed);
  FreeFieldDefinitions();
  FIndexPos = kUnsetIndexPos;
  if (!InitializeOnly) {
    TDirectoryTable* table = FDataDirectory->OpenDataTable(
        FTableName, FErrorTableName, FExclusive, FTemporary, FResultSet, FSourceTable,
        FSystemOpen, !(FRepairing || FAlteringStructure));
    FDataTable = dynamic_cast<TDataTable*>(table);
    if (FDataTable == nullptr) {
      FDataDirectory->CloseDataTable(table, true, FResultSet, FSourceTable, FSystemOpen);
      RaiseCursorError(TARVEL_OSENOENT);
    }
  }
  FIsOpen = true;
  try {
    if (IsRemote()) {
      bool requestHeld = false;
      if (!NoRemoteCall) {
        StartRemoteRequest();
        requestHeld = true;
      }
      try {
        if (!NoRemoteCall) {
          CheckForConnection();
          SetRequestCode(REQUEST_OPENCURSOR);
          BeginPack();
          Pack(&FRemoteID, 4);
          PackString(FTableName);
          std::uint8_t flag = FExclusive ? 1 : 0;
          Pack(&flag, 1);
          flag = FReadOnly ? 1 : 0;
          Pack(&flag, 1);
          EndPack();
          SendReceive();
          CheckForException();
        }
        if (FResultSet != FSourceTable || ReplyHoldsStaticTableInfo())
          FDataTable->UnpackStaticTableInfo();
        if (FDataTable->ReadOnly()) FReadOnly = true;
        FMarkedReadOnly = FDataTable->MarkedReadOnly();
        if (FMarkedReadOnly) FReadOnly = true;
        UnpackCursorInfo();
        std::uint8_t indexPos = 0;
        UnpackExact(&indexPos, 1);
        if (requestHeld) {
          requestHeld = false;
          EndRemoteRequest();
        }
        FLocaleID = FDataTable->LocaleID();
        FFieldCount = FDataTable->FieldCount();
        FRecordSize = static_cast<std::uint16_t>(FDataTable->RecordSize());
        BuildFieldDefinitions();
        FFiltersInEffect = false;
        FRangeInEffect = false;
        InternalSetIndexPos(indexPos);
      } catch (...) {
        if (requestHeld) EndRemoteRequest();
        throw;
      }
    } else {
      if (FDataTable->ReadOnly()) FReadOnly = true;
      FMarkedReadOnly = FDataTable->MarkedReadOnly();
      if (FMarkedReadOnly) FReadOnly = true;
      FLocaleID = FDataTable->LocaleID();
      FCharMap = &GetDataEngine().GetLocaleCharMap(FLocaleID);
      FFieldCount = FDataTable->FieldCount();
      FRecordSize = static_cast<std::uint16_t>(FDataTable->RecordSize());
      SynchLastUpdateStamps();
      BuildFieldDefinitions();
      FCurrentRecord = FDataTable->CreateRecord();
      FLastRecord = FDataTable->CreateRecord();
      FScratchRecord = FDataTable->CreateRecord();
      FHashRecord = FDataTable->CreateRecord();
      FCurrentPage = FDataTable->CreatePage(FIndexPos);
      FCurKeyCounter = 1;
      FSequenceNumber = 1;
      FBeginSequenceNumber = 1;
      FEndSequenceNumber = FDataTable->RecordCount();
      // The range's keys are not cleared: they are read only while a range
      // is in effect, and SetRange writes both before it puts one in effect.
      FRangeInEffect = false;
      FFiltersInEffect = false;
      FFilterRecordCount = 0;
      FFilterKeyPos = 0;
      FBOF = false;
      FEOF = false;
      if (FDataTable->MissingIndex()) {
        ResetIndexDefinitions();
        FEndSequenceNumber = FDataTable->RecordCount();
      }
      if (FRepairing) return;
      InternalSetIndexPos(FSourceTable && !FOpenInPrimaryIndex ? kNoIndexPos : kPrimaryIndexPos);
      RefreshRangeAndFilters();
      if (FSourceTable && FOpenInPrimaryIndex) {
        // Only appended to: the cursor stands on no record, as on an empty
        // table (the next read in either direction starts from that end),
        // without descending the index to its first leaf.
        FGapSide = 0;
        FBOF = FEOF = true;
        FCurRecordNumber = 0;
      } else {
        SetToBegin();
      }
    }
  } catch (...) {
    try {
      CloseCursor(true);
    } catch (...) {
      // The open's own failure is the one reported.
    }
    throw;
  }
}

void TDataCursor::CloseCursor(bool FreeIfTemporary) {
  if (!FIsOpen) return;
  FreeCachedUpdates();
  if (IsRemote()) {
    if (!FResultSet) {
      try {
        RemoteCall(
            *this, REQUEST_CLOSECURSOR,
            [&] {
              Pack(&FRemoteID, 4);
            },
            [] {});
      } catch (...) {
        // Closing always completes.
      }
    }
    FreeAllBlobs(true, true);
    DropAllFilters();
    FFiltersInEffect = false;
    FRangeInEffect = false;
  } else {
    std::exception_ptr failure;
    try {
      FreeAllBlobs(true, false);
    } catch (...) {
      failure = std::current_exception();
    }
    DropAllFilters();
    FFiltersInEffect = false;
    ClearFilterKeys();
    // The range's keys are left as they are (see OpenCursor).
    FRangeInEffect = false;
    if (FDataTable != nullptr && FDataTable->PendingKeysCursor() == this) {
      // The keys this cursor's appends kept aside. In a transaction the
      // table stays open to its commit or rollback and keeps them (the next
      // statement's appends join the same batch; the commit opens a cursor
      // to put them in); a table outside one could close with them.
      if (!FDataTable->InTransaction()) {
        try {
          InsertAllPendingKeys();
        } catch (...) {
          if (!failure) failure = std::current_exception();
        }
      }
      FDataTable->SetPendingKeysCursor(nullptr);
    }
    if (FDataTable != nullptr) {
      FDataTable->FreeRecord(FCurrentRecord);
      FDataTable->FreeRecord(FLastRecord);
      FDataTable->FreeRecord(FScratchRecord);
      FDataTable->FreeRecord(FHashRecord);
      FDataTable->FreePage(FCurrentPage);
    }
    FCurKeyCounter = 0;
    FSequenceNumber = 0;
    FBeginSequenceNumber = 0;
    FEndSequenceNumber = 0;
    FFilterRecordCount = 0;
    FBOF = FEOF = false;
    // The last user of a temporary table of its own frees it: its files go
    // at this close, and nothing written to them now would be read.
    const bool discarded = FDataTable != nullptr && FreeIfTemporary && FDataTable->Temporary() &&
                           FDataTable->Exclusive() && FDataTable->UseCount() == 1 &&
                           !FDataTable->InTransaction() && FDataTable->DataFile()->Temporary();
    try {
      if (FDataTable != nullptr && FTextParamsDirty && !discarded) {
        // A shared table's buffers are not written when its last user
        // leaves: the parameters are written under the write lock and
        // flushed, as an edit is. An exclusive table flushes at close.
        if (TakesNoLocks()) {
          WriteTextIndexParams();
        } else {
          WriteLockTable();
          try {
            WriteTextIndexParams();
            FDataTable->FlushBuffers(false, false, true, false, false);
          } catch (...) {
            WriteUnlockTable();
            throw;
          }
          WriteUnlockTable();
        }
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    FCallbackRecordObject.reset();
    FCacheCallbackRecordObject.reset();
    if (failure) {
      // The table is still released below before the failure passes on.
      try {
        if (FDataTable != nullptr)
          FDataDirectory->CloseDataTable(FDataTable, FreeIfTemporary, FResultSet, FSourceTable,
                                         FSystemOpen);
      } catch (...) {
      }
      FDataTable = nullptr;
      FreeFieldDefinitions();
      FIsOpen = false;
      std::rethrow_exception(failure);
    }
  }
  if (FDataTable != nullptr) {
    TDataTable* table = FDataTable;
    FDataTable = nullptr;
    FDataDirectory->CloseDataTable(table, FreeIfTemporary, FResultSet, FSourceTable, FSystemOpen);
  }
  FLocaleID = 0;
  FCharMap = nullptr;
  for (TExpToken*& tokens : FFieldExpressions) FreeExpTokens(tokens);
  FFieldExpressions.clear();
  FreeFieldDefinitions();
  FRecordSize = 0;
  FSteppedProgressCallback = nullptr;
  FSteppedProgressClientData = nullptr;
  FLogCallback = nullptr;
  FLogClientData = nullptr;
  FProgressCallback = nullptr;
  FProgressClientData = nullptr;
  FDataLostCallback = nullptr;
  FDataLostClientData = nullptr;
  FTextParamsRead = false;
  FTextParamsDirty = false;
  FIsOpen = false;
}

void TDataCursor::BuildFieldDefinitions() {
  FreeFieldDefinitions();
  FFieldsMapped = false;
  const std::uint16_t count = FDataTable->FieldCount();
  const bool serverSession = DataSession() != nullptr && DataSession()->IsServer();
  // Both origins are cut to kMaxOriginLength as SetShortString stores them.
  const std::string& databaseOrigin =
      serverSession ? FDataDirectory->Name() : FDataDirectory->Directory();
  // The database origin is the same for every field: stored once here.
  std::uint8_t databaseField[kMaxOriginLength + 1];
  static_assert(sizeof(databaseField) == sizeof(TFieldDefinition::FieldDatabaseOrigin));
  if (!FResultSet) SetShortString(databaseField, kMaxOriginLength, databaseOrigin);
  FFieldDefinitions.reserve(count);
  for (std::uint16_t position = 1; position <= count; ++position) {
    const TFieldDefinition* source = FDataTable->GetFieldDefinitionByPos(position);
    // Filled once: from the table's definition, or with zeros.
    TFieldDefinitionCopy copy = NewFieldDefinition();
    if (source != nullptr) *copy = *source;
    else std::memset(copy.get(), 0, sizeof(TFieldDefinition));
    NoteFieldDefinition(*copy);
    if (!FResultSet) {
      // Table name, "." and field name, written in place.
      std::uint8_t* origin = copy->FieldOrigin;
      std::size_t length = 0;
      auto append = [&](const void* Bytes, std::size_t Count) {
        Count = std::min(Count, kMaxOriginLength - length);
        std::memcpy(origin + 1 + length, Bytes, Count);
        length += Count;
      };
      append(FTableName.data(), FTableName.size());
      append(".", 1);
      append(copy->FieldName + 1,
             std::min<std::size_t>(copy->FieldName[0], kMaxFieldNameLength));
      origin[0] = static_cast<std::uint8_t>(length);
      std::memset(origin + 1 + length, 0, kMaxOriginLength - length);
      copy->OriginFieldNum = copy->FieldNum;
      std::memcpy(copy->FieldDatabaseOrigin, databaseField, sizeof(databaseField));
    } else if (!FSourceTable) {
      copy->OriginFieldNum = copy->FieldNum;
    }
    FFieldDefinitions.push_back(std::move(copy));
  }
  FFieldCount = count;
}

void TDataCursor::NoteFieldDefinition(const TFieldDefinition& Definition) {
  if (Definition.DataType == dtInteger && Definition.SubType == stAutoInc)
    FHasAutoIncFields = true;
  if (Definition.Required != 0 || Definition.Minimum[0] != 0 || Definition.Maximum[0] != 0)
    FHasValidityChecks = true;
  if (Definition.Default[0] != 0) FHasDefaultValues = true;
}

void TDataCursor::FreeFieldDefinitions() {
  FFieldDefinitions.clear();
  // The key's definitions point into the copies: only the first
  // FKeyFieldCount are ever set (LoadIndexKeyDefinition).
  std::fill_n(FKeyFieldDefinitions.begin(), std::min<std::int32_t>(FKeyFieldCount, kMaxKeyFields),
              nullptr);
  FFieldCount = 0;
  FHasValidityChecks = FHasDefaultValues = FHasExpressionFields = FHasAutoIncFields = false;
}

// ---- names ------------------------------------------------------------------------------

void TDataCursor::SetTableName(const std::string& Value) {
  if (FIsOpen) RaiseCursorError(TARVEL_TABLEOPEN);
  std::string name = NormaliseTableName(Value);
  if (name == FTableName) return;
  FTableName = name;
}

void TDataCursor::SetErrorTableName(const std::string& Value) {
  FErrorTableName = NormaliseTableName(Value);
}

std::string TDataCursor::ProperTableName() const {
  return FErrorTableName.empty() ? FTableName : FErrorTableName;
}

TDataSession* TDataCursor::DataSession() const { return FDataDirectory->DataSession(); }

std::string TDataCursor::ProperDataDirectoryName() const {
  return FDataDirectory->ProperDataDirectoryName();
}

bool TDataCursor::IsRemote() const { return FDataDirectory->IsRemote(); }
bool TDataCursor::IsEncrypted() const { return FDataDirectory->IsEncrypted(); }
bool TDataCursor::Connected() const { return FDataDirectory->Connected(); }
std::uint16_t TDataCursor::ProgressPercent() const { return FDataDirectory->ProgressPercent(); }
Currency TDataCursor::RemoteEngineVersion() const { return FDataDirectory->RemoteEngineVersion(); }
std::int32_t TDataCursor::RemoteEngineBuildNumber() const {
  return FDataDirectory->RemoteEngineBuildNumber();
}

void TDataCursor::RaiseCursorError(TEngineErrorCode Code, const std::string& FieldName,
                                   const std::string& IndexName,
                                   const std::string& Message) const {
  GetDataEngine().RaiseError(Code, {}, {}, ProperDataDirectoryName(), ProperTableName(),
                             FieldName, IndexName, Message, {}, {}, 0, 0);
}

// ---- checks -------------------------------------------------------------------------------

void TDataCursor::CheckExclusive() const {
  if (!FExclusive) RaiseCursorError(TARVEL_NEEDEXCLACCESS);
}

void TDataCursor::CheckNotReadOnly() const {
  if (FReadOnly) RaiseCursorError(TARVEL_OSEACCES);
}

void TDataCursor::CheckNotOpen() const {
  if (FIsOpen) RaiseCursorError(TARVEL_TABLEOPEN);
}

void TDataCursor::CheckTransaction() {
  if (FResultSet && !FSourceTable) return;
  FDataDirectory->CheckTransaction();
}

// ---- header values, open or closed ----------------------------------------------------------

std::int32_t TDataCursor::BlobBlockSize() {
  if (FIsOpen) return FDataTable->BlobBlockSize();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.BlobBlockSize;
}

std::int32_t TDataCursor::IndexPageSize() {
  if (FIsOpen) return FDataTable->IndexPageSize();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.IndexPageSize;
}

std::int32_t TDataCursor::LocaleID() {
  if (FIsOpen) return FLocaleID;
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.LocaleID;
}

std::uint16_t TDataCursor::UserMajorVersion() {
  if (FIsOpen) return FDataTable->UserMajorVersion();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.UserMajorVersion;
}

std::uint16_t TDataCursor::UserMinorVersion() {
  if (FIsOpen) return FDataTable->UserMinorVersion();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.UserMinorVersion;
}

std::string TDataCursor::VersionNum() {
  if (FIsOpen) return TDataEngine::VersionToStr(FDataTable->VersionNum());
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return TDataEngine::VersionToStr(header.VersionNum);
}

std::int32_t TDataCursor::LastAutoIncID() {
  if (FIsOpen) return FDataTable->GetLastAutoIncID();
  TDataHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.LastAutoIncID;
}

void TDataCursor::SetLastAutoIncID(std::int32_t Value) {
  if (FIsOpen) FDataTable->SetLastAutoIncID(Value);
}

}  // namespace tarvel
