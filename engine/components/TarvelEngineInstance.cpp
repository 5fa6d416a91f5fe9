// TTarvelEngineInstance: settings, activation, sessions and services.

#include "engine/components/TarvelEngineInstance.h"

#include <algorithm>

#include "engine/base/Comparers.h"
#include "engine/base/Locales.h"
#include "engine/base/TextRoutines.h"
#include "engine/components/TarvelSession.h"
#include "engine/server/DataServer.h"
#include "engine/server/RemoteSession.h"
#include "platform/data/DBError.h"

namespace tarvel {

// The owner of Functions is the default engine component as it stands when
// the instance is made: none, since the instance is made with the first
// engine component, before any is counted.
TTarvelEngineInstance::TTarvelEngineInstance() : FHandle(&GetDataEngine()), FFunctions(nullptr) {
  // Every session the engine makes can then take the remote role.
  InstallRemoteSessions();
  // The engine object outlives instances: a new instance starts it from the
  // defaults, as a new engine object would.
  if (FHandle->Initialized()) FHandle->Reset();
  // SetDefaults fills the fields of the instance, not the engine's settings, so it has to run
  // before the copying below. A setting that the engine keeps for itself needs a line here as well
  // as in its setter.
  SetDefaults();
  FHandle->IsServer = false;
  FHandle->SetSignature(ToEngine(FEngineSignature));
  FHandle->LargeFileSupport = FLargeFileSupport;
  FHandle->MaxDataBufferSize = FMaxTableDataBufferSize;
  FHandle->MaxDataBufferCount = FMaxTableDataBufferCount;
  FHandle->MaxIndexBufferSize = FMaxTableIndexBufferSize;
  FHandle->MaxIndexBufferCount = FMaxTableIndexBufferCount;
  FHandle->MaxBlobBufferSize = FMaxTableBlobBufferSize;
  FHandle->MaxBlobBufferCount = FMaxTableBlobBufferCount;
  // The loop index doubles as a TExtension, so FExtensions and the table in EngineExtension have
  // to list the extensions in the same order.
  for (int i = 0; i < kExtensionCount; ++i)
    *EngineExtension(static_cast<TExtension>(i)) = ToEngine(FExtensions[i]);
  FHandle->TempTablesInDataDirectory = FCreateTempTablesInDatabase;
  FHandle->FilterIndexThreshhold = FTableFilterIndexThreshhold;
  FHandle->ReadLockWaitTime = FLockSettings[lsReadWaitTime];
  FHandle->ReadLockRetries = FLockSettings[lsReadRetryCount];
  FHandle->WriteLockWaitTime = FLockSettings[lsWriteWaitTime];
  FHandle->WriteLockRetries = FLockSettings[lsWriteRetryCount];
  FHandle->TransLockWaitTime = FLockSettings[lsTransWaitTime];
  FHandle->TransLockRetries = FLockSettings[lsTransRetryCount];
  FHandle->MaxReadLockCount = FTableMaxReadLockCount;
  InstallCallbacks();
}

// Deactivation comes first, because closing sessions leaves the objects in the list; they are
// deleted afterwards, and the callbacks go last. Exceptions from SetActive, such as one thrown by
// an OnShutdown handler, are swallowed because an exception leaving a destructor would end the
// process.
TTarvelEngineInstance::~TTarvelEngineInstance() {
  try {
    SetActive(false);
  } catch (...) {
    // Destruction goes on: the sessions and the engine's files are freed
    // below and by Reset.
    if (FHandle->Initialized()) FHandle->Reset();
  }
  FreeAllSessions();
  RemoveCallbacks();
}

// Writes the fields directly instead of through the setters, so neither the check for an active
// engine nor the copy to the engine happens here. The constructor does that copying afterwards.
// The lock file name and the server settings need no copy, as SetActive passes them to Initialize.
void TTarvelEngineInstance::SetDefaults() {
  FEngineType = etClient;
  FEngineSignature = FromEngine(TDataEngine::kDefaultSignature);
  FLargeFileSupport = false;
  FFilterRecordCounts = true;
  FLockFileName = kDefaultLockFileName;
  FMaxTableDataBufferSize = 32768;
  FMaxTableDataBufferCount = 8192;
  FMaxTableIndexBufferSize = 65536;
  FMaxTableIndexBufferCount = 8192;
  FMaxTableBlobBufferSize = 32768;
  FMaxTableBlobBufferCount = 8192;
  static const char* const kExtensions[kExtensionCount] = {".dat", ".idx", ".blb", ".dbk",
                                                           ".ibk", ".bbk", ".dup", ".iup",
                                                           ".bup", ".dat", ".idx", ".blb"};
  // The twelve entries are four groups of three, each in the order data, index, blob: live,
  // backup, upgrade and temporary files. Entry 3, ".dbk", is thus the data backup, and entries 9
  // to 11 repeat the live extensions for temporary tables.
  for (int i = 0; i < kExtensionCount; ++i) FExtensions[i] = kExtensions[i];
  FTableFilterIndexThreshhold = 1;
  // Even slots get 3 and odd slots 32768. In the table of SetLockSetting the even slots are wait
  // times and the odd ones retry counts, so each lock kind starts with a wait time of 3 and 32768
  // retries.
  for (int i = 0; i < kLockSettingCount; ++i) FLockSettings[i] = i % 2 == 0 ? 3 : 32768;
  FTableMaxReadLockCount = 100;
  FServerName = kDefaultServerName;
  FServerDescription = kDefaultServerDescription;
  FServerMainAddress.clear();
  FServerMainPort = 12005;
  FServerMainThreadCacheSize = 10;
  FServerAdminAddress.clear();
  FServerAdminPort = 12006;
  FServerAdminThreadCacheSize = 1;
  FServerEncryptedOnly = false;
  FServerEncryptionPassword = TDataSession::kDefaultEncryptPassword;
  FServerConfigFileName = kDefaultServerConfigFileName;
  FServerConfigPassword = TDataSession::kDefaultEncryptPassword;
  FFunctions.Clear();
  // Cleared events leave the engine to its own cipher, compression,
  // indexing and function results.
  RemoveEventBridges();
  FOnCryptoInit = nullptr;
  FOnEncryptBlock = nullptr;
  FOnDecryptBlock = nullptr;
  FOnCryptoReset = nullptr;
  FOnCompress = nullptr;
  FOnDecompress = nullptr;
  FOnTextIndexFilter = nullptr;
  FOnTextIndexTokenFilter = nullptr;
  FOnCustomFunction = nullptr;
  BeforeInsertTrigger = nullptr;
  AfterInsertTrigger = nullptr;
  OnInsertError = nullptr;
  BeforeUpdateTrigger = nullptr;
  AfterUpdateTrigger = nullptr;
  OnUpdateError = nullptr;
  BeforeDeleteTrigger = nullptr;
  AfterDeleteTrigger = nullptr;
  OnDeleteError = nullptr;
  OnServerStart = nullptr;
  OnServerStop = nullptr;
  OnServerLogEvent = nullptr;
  OnServerLogCount = nullptr;
  OnServerLogRecord = nullptr;
  OnServerConnect = nullptr;
  OnServerReconnect = nullptr;
  OnServerLogin = nullptr;
  OnServerLogout = nullptr;
  OnServerDisconnect = nullptr;
  OnServerScheduledEvent = nullptr;
  OnServerProcedure = nullptr;
}

// ---- state ----------------------------------------------------------------------

void TTarvelEngineInstance::CheckEngineActive() const {
  if (!FHandle->Initialized()) data::DatabaseError(SEngineNotActive);
}

// Guard for settings that must not change under a running engine. The setters write straight after
// this call, so they rely on DatabaseError leaving by an exception.
void TTarvelEngineInstance::CheckEngineInactive() const {
  if (FHandle->Initialized()) data::DatabaseError(SEngineActive);
}

// The answer is the engine's own state; the instance keeps no flag that could drift from it.
// Taking FSection makes a caller on another thread wait until a switch in progress has finished.
bool TTarvelEngineInstance::Active() const {
  std::lock_guard lock(FSection);
  return FHandle->Initialized();
}

void TTarvelEngineInstance::SetActive(bool Value) {
  std::lock_guard lock(FSection);
  // Asking for the state the engine is already in does nothing, so OnStartup and OnShutdown run
  // once per real change and not on repeated calls.
  if (Value == FHandle->Initialized()) return;
  if (Value) {
    // The handler runs before Initialize, while CheckSetting still passes, so it can adjust
    // settings, even the engine type, and the lines below use the new values. If it throws, the
    // engine stays inactive.
    if (OnStartup) OnStartup(this);
    // Server mode makes the engine's database server object, with the
    // default limits unless the process installed its own maker.
    if (FEngineType == etServer && !TDataEngine::HasDataServerMaker()) InstallDataServer();
    // The lock file name and the server settings are handed over here rather than by their
    // setters, which just store them. A changed value therefore takes effect at the next
    // activation.
    FHandle->Initialize(ToEngine(FLockFileName), ToEngine(FServerName),
                        ToEngine(FServerDescription), ToEngine(FServerMainAddress), FServerMainPort,
                        FServerMainThreadCacheSize, ToEngine(FServerAdminAddress), FServerAdminPort,
                        FServerAdminThreadCacheSize, FServerEncryptedOnly,
                        ToEngine(FServerEncryptionPassword), ToEngine(FServerConfigFileName),
                        ToEngine(FServerConfigPassword));
    // The two listeners of server mode (a client engine has none); a
    // listener that fails to start leaves the engine active.
    if (FEngineType == etServer && FServerAdministration != nullptr) {
      FServerAdministration->StartAdminServer();
      FServerAdministration->StartMainServer();
    }
  } else {
    // Sessions are closed while the engine is still initialized, before Reset takes its state
    // away. If closing one throws, Reset is not reached and the engine stays active; the
    // destructor's handler covers that case.
    CloseAllSessions();
    FHandle->Reset();
    // By now the engine is already inactive. An exception from the handler reaches the caller but
    // does not bring the engine back.
    if (OnShutdown) OnShutdown(this);
  }
}

// ---- settings ----------------------------------------------------------------------

void TTarvelEngineInstance::CheckSetting() const { CheckEngineInactive(); }

// Common path of the text settings. An equal value returns before the check, so assigning the
// current value is accepted even while the engine is active. The converted text is thrown away:
// the call is there for its exception, which has to come before the assignment so that a refused
// value leaves the field as it was.
void TTarvelEngineInstance::StringSetting(std::string& Field, const std::string& Value) {
  if (Field == Value) return;
  CheckSetting();
  ToEngine(Value);  // refuses text the engine cannot hold
  Field = Value;
}

void TTarvelEngineInstance::SetEngineType(TEngineType Value) {
  if (FEngineType == Value) return;
  CheckSetting();
  FEngineType = Value;
  // Kept in step with FEngineType: SetActive decides by the field, while the engine has its own
  // flag.
  FHandle->IsServer = Value == etServer;
}

void TTarvelEngineInstance::SetEngineSignature(const std::string& Value) {
  if (FEngineSignature == Value) return;
  CheckSetting();
  // The engine is updated before the field, so if the conversion throws, both keep the old
  // signature.
  FHandle->SetSignature(ToEngine(Value));
  FEngineSignature = Value;
}

void TTarvelEngineInstance::SetLargeFileSupport(bool Value) {
  if (FLargeFileSupport == Value) return;
  CheckSetting();
  FLargeFileSupport = Value;
  FHandle->LargeFileSupport = Value;
}

void TTarvelEngineInstance::SetLockFileName(const std::string& Value) {
  StringSetting(FLockFileName, Value);
}

namespace {

// The buffer settings: the value, raised to its floor.
void BufferSetting(TTarvelEngineInstance& Instance, std::int32_t& Field, std::int32_t Value,
                   std::int32_t Floor, std::int32_t& EngineField) {
  // The comparison uses the value as given, not as raised. With a floor of 8192, setting 4096
  // stores 8192; setting 4096 again differs from the stored 8192 and goes through the check once
  // more, so it is refused on an active engine although the result would be the same.
  if (Field == Value) return;
  Instance.CheckEngineInactive();
  // Too small a value is raised without an error, so a caller that needs the effective size has to
  // read the setting back. There is no upper limit here.
  Field = std::max(Value, Floor);
  EngineField = Field;
}

}  // namespace

void TTarvelEngineInstance::SetMaxTableDataBufferSize(std::int32_t Value) {
  BufferSetting(*this, FMaxTableDataBufferSize, Value, 8192, FHandle->MaxDataBufferSize);
}
void TTarvelEngineInstance::SetMaxTableDataBufferCount(std::int32_t Value) {
  BufferSetting(*this, FMaxTableDataBufferCount, Value, 16, FHandle->MaxDataBufferCount);
}
void TTarvelEngineInstance::SetMaxTableIndexBufferSize(std::int32_t Value) {
  BufferSetting(*this, FMaxTableIndexBufferSize, Value, 32768, FHandle->MaxIndexBufferSize);
}
void TTarvelEngineInstance::SetMaxTableIndexBufferCount(std::int32_t Value) {
  BufferSetting(*this, FMaxTableIndexBufferCount, Value, 8, FHandle->MaxIndexBufferCount);
}
void TTarvelEngineInstance::SetMaxTableBlobBufferSize(std::int32_t Value) {
  BufferSetting(*this, FMaxTableBlobBufferSize, Value, 8192, FHandle->MaxBlobBufferSize);
}
void TTarvelEngineInstance::SetMaxTableBlobBufferCount(std::int32_t Value) {
  BufferSetting(*this, FMaxTableBlobBufferCount, Value, 32, FHandle->MaxBlobBufferCount);
}

// Maps an extension to the engine's own string and returns a pointer to it, so writing through the
// result changes the engine at once. The index is not checked; the order must match TExtension and
// the defaults in SetDefaults.
std::string* TTarvelEngineInstance::EngineExtension(TExtension Which) const {
  std::string* engineFields[kExtensionCount] = {
      &FHandle->DataExtension,        &FHandle->IndexExtension,
      &FHandle->BlobExtension,        &FHandle->DataBackupExtension,
      &FHandle->IndexBackupExtension, &FHandle->BlobBackupExtension,
      &FHandle->DataUpgradeExtension, &FHandle->IndexUpgradeExtension,
      &FHandle->BlobUpgradeExtension, &FHandle->DataTempExtension,
      &FHandle->IndexTempExtension,   &FHandle->BlobTempExtension};
  return engineFields[Which];
}

void TTarvelEngineInstance::SetExtension(TExtension Which, const std::string& Value) {
  if (FExtensions[Which] == Value) return;
  CheckSetting();
  // An empty extension would give a table's files one and the same name.
  if (Value.empty()) data::DatabaseError(SInvalidExtension);
  // The leading dot is optional for callers: "tbl" and ".tbl" both end up as ".tbl". The stored
  // form has the dot, so the equality test above matches just the dotted spelling.
  std::string extension = Value[0] == '.' ? Value : "." + Value;
  *EngineExtension(Which) = ToEngine(extension);
  // Stored last, after the conversion for the engine has succeeded, so the field and the engine do
  // not part when it throws.
  FExtensions[Which] = extension;
}

void TTarvelEngineInstance::SetCreateTempTablesInDatabase(bool Value) {
  if (FCreateTempTablesInDatabase == Value) return;
  CheckSetting();
  FCreateTempTablesInDatabase = Value;
  FHandle->TempTablesInDataDirectory = Value;
}

void TTarvelEngineInstance::SetTableFilterIndexThreshhold(std::uint8_t Value) {
  if (FTableFilterIndexThreshhold == Value) return;
  CheckSetting();
  // A value above 100 is ignored without an error: with 1 in force, setting 150 leaves 1 in both
  // the field and the engine. On an active engine the same call raises an error instead, as the
  // check comes first.
  if (Value <= 100) FTableFilterIndexThreshhold = Value;
  FHandle->FilterIndexThreshhold = FTableFilterIndexThreshhold;
}

void TTarvelEngineInstance::SetLockSetting(TLockSetting Which, std::uint16_t Value) {
  if (FLockSettings[Which] == Value) return;
  CheckSetting();
  FLockSettings[Which] = Value;
  // The position in this table is the TLockSetting value, with wait time and retry count
  // alternating for read, write and transaction locks. Reordering the enumeration without this
  // table would send values to the wrong engine field.
  std::uint16_t* engineFields[kLockSettingCount] = {
      &FHandle->ReadLockWaitTime, &FHandle->ReadLockRetries,   &FHandle->WriteLockWaitTime,
      &FHandle->WriteLockRetries, &FHandle->TransLockWaitTime, &FHandle->TransLockRetries};
  *engineFields[Which] = Value;
}

void TTarvelEngineInstance::SetTableMaxReadLockCount(std::uint16_t Value) {
  if (FTableMaxReadLockCount == Value) return;
  CheckSetting();
  // Zero is ignored and the previous limit stays, so the engine is not given a limit of zero by
  // this setter.
  if (Value != 0) FTableMaxReadLockCount = Value;
  FHandle->MaxReadLockCount = FTableMaxReadLockCount;
}

void TTarvelEngineInstance::SetServerName(const std::string& Value) {
  StringSetting(FServerName, Value);
}
void TTarvelEngineInstance::SetServerDescription(const std::string& Value) {
  StringSetting(FServerDescription, Value);
}
void TTarvelEngineInstance::SetServerMainAddress(const std::string& Value) {
  StringSetting(FServerMainAddress, Value);
}
void TTarvelEngineInstance::SetServerAdminAddress(const std::string& Value) {
  StringSetting(FServerAdminAddress, Value);
}
void TTarvelEngineInstance::SetServerEncryptionPassword(const std::string& Value) {
  StringSetting(FServerEncryptionPassword, Value);
}
void TTarvelEngineInstance::SetServerConfigFileName(const std::string& Value) {
  StringSetting(FServerConfigFileName, Value);
}
void TTarvelEngineInstance::SetServerConfigPassword(const std::string& Value) {
  StringSetting(FServerConfigPassword, Value);
}

namespace {
// For settings the engine takes as arguments of Initialize: there is no engine field to update,
// and the value is stored as given. As with the text settings, an unchanged value passes even
// while the engine is active.
template <class T>
void PlainSetting(TTarvelEngineInstance& Instance, T& Field, T Value) {
  if (Field == Value) return;
  Instance.CheckEngineInactive();
  Field = Value;
}
}  // namespace

void TTarvelEngineInstance::SetServerMainPort(std::int32_t Value) {
  PlainSetting(*this, FServerMainPort, Value);
}
void TTarvelEngineInstance::SetServerMainThreadCacheSize(std::int32_t Value) {
  PlainSetting(*this, FServerMainThreadCacheSize, Value);
}
void TTarvelEngineInstance::SetServerAdminPort(std::int32_t Value) {
  PlainSetting(*this, FServerAdminPort, Value);
}
void TTarvelEngineInstance::SetServerAdminThreadCacheSize(std::int32_t Value) {
  PlainSetting(*this, FServerAdminThreadCacheSize, Value);
}
void TTarvelEngineInstance::SetServerEncryptedOnly(bool Value) {
  PlainSetting(*this, FServerEncryptedOnly, Value);
}

// ---- sessions ------------------------------------------------------------------------

void TTarvelEngineInstance::AddSession(TTarvelSession* ASession) {
  std::lock_guard lock(FSessionSection);
  // The first session to enter an empty list becomes the default one. RemoveSession does not pass
  // the mark on, so removing the default leaves the remaining sessions unmarked by this class.
  if (FSessions.empty()) ASession->FDefault = true;
  FSessions.push_back(ASession);
}

void TTarvelEngineInstance::RemoveSession(TTarvelSession* ASession) {
  std::lock_guard lock(FSessionSection);
  auto it = std::find(FSessions.begin(), FSessions.end(), ASession);
  // A session that is not in the list is ignored, so removing one twice has no effect. The list
  // gives up its pointer here; the object itself is not deleted.
  if (it != FSessions.end()) FSessions.erase(it);
}

// Closes the sessions but keeps them in the list, so they can be opened again after a later
// activation.
void TTarvelEngineInstance::CloseAllSessions() {
  std::lock_guard lock(FSessionSection);
  for (int i = static_cast<int>(FSessions.size()) - 1; i >= 0; --i) {
    // Closing a session can remove others from the list, so the size is read again at each step.
    // With three sessions, if closing index 2 leaves one in the list, index 1 is skipped and index
    // 0 is still closed.
    if (i < static_cast<int>(FSessions.size()))
      FSessions[static_cast<std::size_t>(i)]->SetActive(false);
  }
}

// Deletes every session still listed, whoever created it. The loop ends because each deletion
// shortens the list through RemoveSession, which locks FSessionSection again on the same thread,
// so that lock has to be re-entrant.
void TTarvelEngineInstance::FreeAllSessions() {
  std::lock_guard lock(FSessionSection);
  while (!FSessions.empty()) delete FSessions.back();  // each removes itself
}

int TTarvelEngineInstance::SessionCount() const {
  std::lock_guard lock(FSessionSection);
  return static_cast<int>(FSessions.size());
}

// The lock covers the lookup and not the use of the result: the pointer is valid as long as nobody
// frees the session. Indexes shift down when an earlier session is removed.
TTarvelSession* TTarvelEngineInstance::GetSession(int Index) const {
  std::lock_guard lock(FSessionSection);
  if (Index < 0 || Index >= static_cast<int>(FSessions.size()))
    data::DatabaseErrorFmt(data::SListIndexError, {std::to_string(Index)});
  return FSessions[static_cast<std::size_t>(Index)];
}

TTarvelSession* TTarvelEngineInstance::FindSession(const std::string& SessionName) const {
  // An empty name means the default session and is answered before the lock is taken, without
  // searching the list.
  if (SessionName.empty()) return GetDefaultEngineSession();
  std::lock_guard lock(FSessionSection);
  // Both names are converted to the engine's encoding and compared without regard to case. The
  // first match in the order of adding wins, and null means there is none; GetSessionByName turns
  // that null into an error.
  const std::string name = ToEngine(SessionName);
  for (TTarvelSession* session : FSessions)
    if (CompareTextInsensitive(ToEngine(session->SessionName()), name) == 0) return session;
  return nullptr;
}

TTarvelSession* TTarvelEngineInstance::GetSessionByName(const std::string& SessionName) const {
  TTarvelSession* session = FindSession(SessionName);
  if (session == nullptr) data::DatabaseErrorFmt(SInvalidSessionName, {SessionName});
  return session;
}

void TTarvelEngineInstance::GetSessionNames(data::TStrings& List) const {
  std::lock_guard lock(FSessionSection);
  List.BeginUpdate();
  List.Clear();
  for (TTarvelSession* session : FSessions) List.Add(session->SessionName());
  List.EndUpdate();
}

// Hands out the lowest free number, starting at 0. With slots used, free, used the result is 1;
// with two slots both used, a third is appended and the result is 2. The slots are kept when
// freed, so numbers are reused instead of growing.
int TTarvelEngineInstance::AllocSessionNumber() {
  std::lock_guard lock(FSessionSection);
  std::size_t number = 0;
  while (number < FSessionNumbers.size() && FSessionNumbers[number]) ++number;
  if (number == FSessionNumbers.size()) FSessionNumbers.push_back(false);
  FSessionNumbers[number] = true;
  return static_cast<int>(number);
}

void TTarvelEngineInstance::FreeSessionNumber(int Number) {
  std::lock_guard lock(FSessionSection);
  // Numbers outside the table are ignored, so a session without a valid number can be passed here
  // too.
  if (Number < 0 || Number >= static_cast<int>(FSessionNumbers.size())) return;
  FSessionNumbers[static_cast<std::size_t>(Number)] = false;
}

// Finds or creates the session, then activates it either way. An empty name yields the default
// session, and a new one is made just when the lookup returns null.
TTarvelSession* TTarvelEngineInstance::OpenSession(const std::string& SessionName) {
  TTarvelSession* session = FindSession(SessionName);
  if (session == nullptr) {
    session = new TTarvelSession(nullptr);
    try {
      session->SetSessionName(SessionName);
    } catch (...) {
      // A refused name must not leave a nameless session behind: it was made without an owner, and
      // the caller gets no pointer to it.
      delete session;
      throw;
    }
  }
  session->SetActive(true);
  return session;
}

// ---- locales and full text ------------------------------------------------------------

bool TTarvelEngineInstance::IsValidLocale(std::int32_t LocaleID) const {
  return FHandle->IsValidLocale(LocaleID);
}

bool TTarvelEngineInstance::IsValidLocaleConstant(const std::string& LocaleConstant) const {
  return FHandle->IsValidLocaleConstant(ToEngine(LocaleConstant));
}

std::int32_t TTarvelEngineInstance::ConvertLocaleConstantToID(
    const std::string& LocaleConstant) const {
  return FHandle->ConvertLocaleConstantToID(ToEngine(LocaleConstant));
}

std::string TTarvelEngineInstance::ConvertIDToLocaleConstant(std::int32_t LocaleID) const {
  return FromEngine(FHandle->ConvertIDToLocaleConstant(LocaleID));
}

void TTarvelEngineInstance::GetLocaleNames(data::TStrings& List) const {
  std::vector<TLocaleName> names;
  // The names are fetched before the list is touched, so a failure in the engine leaves the
  // caller's list unchanged.
  FHandle->GetLocaleNames(names);
  List.BeginUpdate();
  List.Clear();
  // The locale ID travels in the item's object slot, as an integer widened to pointer size. It is
  // not an address: readers cast it back and must not dereference or free it.
  for (const TLocaleName& name : names)
    List.AddObject(FromEngine(name.Name),
                   reinterpret_cast<void*>(static_cast<std::intptr_t>(name.ID)));
  List.EndUpdate();
}

namespace {

TCharSet CharSetOf(const std::string& Utf8) {
  TCharSet set;
  // The set is indexed by byte value in the engine's encoding. The unsigned type matters: as a
  // signed char, a byte from 128 up would turn into a negative index.
  for (unsigned char c : ToEngine(Utf8)) set.set(c);
  return set;
}

std::string MembersOf(const TCharSet& Set) {
  std::string text;
  // Character 0 is left out of the text. Members come out in code order, without repeats, so a set
  // built from "baa" reads back as "ab".
  for (int c = 1; c <= 255; ++c)
    if (Set.test(static_cast<std::size_t>(c))) text += static_cast<char>(c);
  return FromEngine(text);
}

}  // namespace

void TTarvelEngineInstance::BuildWordList(
    const std::string& TableName, const std::string& FieldName, const std::string& WordBuffer,
    TTarvelStringList& WordList, const std::string& SpaceChars, const std::string& IncludeChars,
    bool Occurrences, bool PartialWords) {
  // Held in a local because the engine receives a raw pointer and a length, which must stay valid
  // for the whole call. The length counts converted bytes, which can differ from the size of
  // WordBuffer.
  const std::string text = ToEngine(WordBuffer);
  FHandle->BuildWordList(ToEngine(TableName), ToEngine(FieldName), text.data(),
                         static_cast<std::int32_t>(text.size()), WordList, CharSetOf(SpaceChars),
                         CharSetOf(IncludeChars), Occurrences, PartialWords);
}

void TTarvelEngineInstance::GetDefaultTextIndexParams(data::TStrings& StopWordsList,
                                                      std::string& TextSpaceChars,
                                                      std::string& TextIncludeChars) {
  std::vector<std::string> words;
  TCharSet space, include;
  FHandle->GetDefaultTextIndexParams(words, space, include);
  // Stop words are added to what the list already holds, unlike GetLocaleNames, which clears it
  // first; a caller wanting just the defaults passes an empty list. The two character strings are
  // replaced.
  for (const std::string& word : words) StopWordsList.Add(FromEngine(word));
  TextSpaceChars = MembersOf(space);
  TextIncludeChars = MembersOf(include);
}

// ---- server administration ----------------------------------------------------------

TComponentAdministration TTarvelEngineInstance::Administration() {
  // A client engine has no database server to administer.
  TServerAdministration* target = FEngineType == etServer ? FServerAdministration : nullptr;
  // The check captures this instance, so the returned object must not be used after the instance
  // is gone. The target is chosen now, but the check looks at the engine's state each time it is
  // called.
  return TComponentAdministration(target, [this] { CheckEngineActive(); });
}

}  // namespace tarvel
