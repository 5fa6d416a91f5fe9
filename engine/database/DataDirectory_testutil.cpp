/*
 * Replaces what surrounds a data directory so that its own logic can be tested: tables that are
 * just engine files without content, hooks that hand them out, clients that log their resets and
 * frees, and a session whose server is a queue of prepared replies. A remote exchange records the
 * packed values, takes the next reply on receipt and serves its values one by one. Counters for
 * live tables, rollbacks, lock depth and reads outside the lock let tests check effects that no
 * return value shows.
 */
#include "engine/database/DataDirectory_testutil.h"

#include <algorithm>
#include <cstring>

#include "engine/files/BaseFile.h"
#include "engine/base/DataEngine.h"

namespace tarvel::testing {

// Shared by all directories, so a test that compares it relies on earlier tests having freed their
// tables.
int TFakeTable::LiveCount = 0;

TFakeTable::TFakeTable(TDataDirectory* Owner) : FDirectory(Owner) { ++LiveCount; }

TFakeTable::~TFakeTable() { --LiveCount; }

// Nothing is put between the parts, so the directory text has to bring its separator and the
// extension its dot.
std::string TFakeTable::FileName() const {
  return FDirectory->Directory() + FTableName + GetDataEngine().DataExtension;
}

// The engine returns a handle or a negated error code. The file only has to exist, so it is closed
// at once, while the table itself counts as open with one use.
void TFakeTable::CreateTable(const TCreateTableParams*) {
  TBaseFile* file = nullptr;
  std::int32_t handle =
      GetDataEngine().CreateFile(FileName(), FDirectory->InMemory(), file, false, false);
  if (handle < 0) GetDataEngine().RaiseError(static_cast<TEngineErrorCode>(-handle), FTableName);
  GetDataEngine().CloseFile(file, FDirectory->InMemory(), handle);
  FOpen = true;
  FUseCount = 1;
}

// The file is looked for only when the table is not yet open; joining an open table just adds a
// use. A missing file raises before any state changes.
void TFakeTable::OpenTable(bool SystemOpen, bool) {
  if (!FOpen && !GetDataEngine().FileExists(FileName(), FDirectory->InMemory(), false))
    GetDataEngine().RaiseError(TARVEL_OSENOENT, FErrorTableName);
  FOpen = true;
  if (!SystemOpen) ++FUseCount;
}

// The count stops at zero. A system close leaves it alone, but still marks the table closed when
// no ordinary use remains.
void TFakeTable::CloseTable(bool, bool SystemOpen) {
  if (!SystemOpen && FUseCount > 0) --FUseCount;
  if (FUseCount == 0) FOpen = false;
}

// A null target means the table's own directory. Only the file is renamed here; FTableName still
// holds the old name on return.
void TFakeTable::RenameTable(TDataDirectory* NewDataDirectory, const std::string& NewTableName,
                             bool) {
  TDataDirectory* target = NewDataDirectory != nullptr ? NewDataDirectory : FDirectory;
  std::string newName = target->Directory() + NewTableName + GetDataEngine().DataExtension;
  std::int32_t result = GetDataEngine().RenameFile(FileName(), FDirectory->InMemory(), newName);
  if (result < 0) GetDataEngine().RaiseError(static_cast<TEngineErrorCode>(-result), FTableName);
}

void TFakeTable::DeleteTable() {
  std::int32_t result = GetDataEngine().DeleteFile(FileName(), FDirectory->InMemory());
  if (result < 0) GetDataEngine().RaiseError(static_cast<TEngineErrorCode>(-result), FTableName);
}

// Setting the hooks returns the ones they replace, which are kept for the destructor. Nested
// instances must therefore be destroyed in reverse order.
TFakeHooks::TFakeHooks() : FPrevious(SetDataDirectoryHooks(this)) {}

TFakeHooks::~TFakeHooks() { SetDataDirectoryHooks(FPrevious); }

std::unique_ptr<TDirectoryTable> TFakeHooks::NewDataTable(TDataDirectory* Owner) {
  return std::make_unique<TFakeTable>(Owner);
}

std::unique_ptr<TDirectoryLockFile> TFakeHooks::NewDataDirectoryLocks(TDataDirectory*) {
  return std::make_unique<TFakeLocks>(ReadOnlyLockFile);
}

// The flag has to be cleared here, or the directory would still count as being in a transaction
// after the rollback.
void TFakeHooks::RollbackTransaction(TDataDirectory* Directory) {
  ++Rollbacks;
  Directory->SetInTransaction(false);
}

// Directory and log are borrowed and must outlive the client, whose destructor uses both.
TFakeClient::TFakeClient(TDataDirectory* Directory, bool IsStatement, std::string Name,
                         std::vector<std::string>* Log)
    : FDirectory(Directory), FIsStatement(IsStatement), FName(std::move(Name)), FLog(Log) {
  if (FIsStatement)
    FDirectory->AddQueryStatement(this);
  else
    FDirectory->AddDataCursor(this);
}

// Runs for an explicit delete and also when the directory frees its remaining clients, so the
// removal can arrive while the directory is being torn down.
TFakeClient::~TFakeClient() {
  FLog->push_back("free " + FName);
  if (FIsStatement)
    FDirectory->RemoveQueryStatement(this);
  else
    FDirectory->RemoveDataCursor(this);
}

void TFakeClient::Reset() { FLog->push_back("reset " + FName); }

void TFakeClient::CheckCallbacks(TClientData NewClientData) { ClientData = NewClientData; }

// Marked as connected and logged in from the start, so requests can run without a real connection.
TFakeRemoteSession::TFakeRemoteSession() : TDataSession(&GetDataEngine()) {
  SetIsRemote(true);
  SetConnected(true);
  SetLoggedIn(true);
}

// The depth rises after the lock is taken and falls before it is released, so it changes only
// under the lock. Zero after a call means that starts and ends were balanced.
void TFakeRemoteSession::StartRemoteRequest() {
  TDataSession::StartRemoteRequest();
  ++LockDepth;
}

void TFakeRemoteSession::EndRemoteRequest() {
  --LockDepth;
  TDataSession::EndRemoteRequest();
}

void TFakeRemoteSession::CheckForConnection(bool) {}

// Opens a new record under the current request code. Pack and PackString append to the last
// record, so this has to come first.
void TFakeRemoteSession::BeginPack() { Requests.push_back({GetRequestCode(), {}}); }

// Stores the raw bytes without a length, so tests compare them with the results of Int32, UInt16
// and Byte.
void TFakeRemoteSession::Pack(const void* Buffer, std::int32_t Size) {
  Requests.back().Values.emplace_back(static_cast<const char*>(Buffer),
                                      static_cast<std::size_t>(Size));
}

void TFakeRemoteSession::PackString(const std::string& Text) {
  Requests.back().Values.push_back(Text);
}

// Each failure is used up by one call: with a value of 1, the first send fails and the next
// succeeds.
void TFakeRemoteSession::Send() {
  if (SendFailures > 0) {
    --SendFailures;
    GetDataEngine().RaiseError(TARVEL_REMOTECOMMLOST);
  }
}

// An exhausted queue acts like a lost connection, so a test that queues too few replies fails
// instead of waiting.
void TFakeRemoteSession::Receive(std::uint16_t& CallbackType) {
  if (Replies.empty()) GetDataEngine().RaiseError(TARVEL_REMOTECOMMLOST);
  FCurrent = Replies.front();
  Replies.pop_front();
  FNextValue = 0;
  CallbackType = FCurrent.CallbackType;
  // The frame mirrors the reply as bytes: a zeroed header with the result code at offsets 21 and
  // 22, low byte first, followed by the values.
  FFrame.assign(kRequestHeaderSize, 0);
  FFrame[21] = static_cast<std::uint8_t>(FCurrent.ResultCode & 0xFF);
  FFrame[22] = static_cast<std::uint8_t>(FCurrent.ResultCode >> 8);
  // A callback frame starts with its type.
  std::vector<std::string> values = FCurrent.Values;
  // Added to the frame only. Unpack reads FCurrent.Values and so never returns the type, which the
  // caller gets through CallbackType.
  if (FCurrent.ResultCode == TARVEL_REMOTECALLBACK) values.insert(values.begin(), UInt16(CallbackType));
  for (const std::string& value : values) {
    const auto size = static_cast<std::int32_t>(value.size());
    // Each value is preceded by its length in four bytes, so "Items" takes 4 + 5 = 9 bytes.
    const auto* length = reinterpret_cast<const std::uint8_t*>(&size);
    FFrame.insert(FFrame.end(), length, length + 4);
    FFrame.insert(FFrame.end(), value.begin(), value.end());
  }
}

// Counts unread values as they would lie in the frame. Once the count in front of "Orders" and
// "Items" is read, 10 + 9 = 19 bytes remain.
std::int32_t TFakeRemoteSession::RemainingReplySize() const {
  std::int32_t size = 0;
  for (std::size_t i = FNextValue; i < FCurrent.Values.size(); ++i)
    size += 4 + static_cast<std::int32_t>(FCurrent.Values[i].size());
  return size;
}

// Rebuilt from the last recorded code, low byte first: 450 becomes 0xC2 at offset 21 and 0x01 at
// 22. Without a request the header is all zeros.
std::array<std::uint8_t, TDataSession::kRequestHeaderSize> TFakeRemoteSession::LastRequestHeader()
    const {
  std::array<std::uint8_t, kRequestHeaderSize> header{};
  if (Requests.empty()) return header;
  header[21] = static_cast<std::uint8_t>(Requests.back().Code & 0xFF);
  header[22] = static_cast<std::uint8_t>(Requests.back().Code >> 8);
  return header;
}

// Hands out one value per call and returns its true size, which may be less than the buffer.
// Reading past the end or into too small a buffer raises an error; reading outside the lock is
// merely counted.
std::int32_t TFakeRemoteSession::Unpack(void* Buffer, std::int32_t BufferSize) {
  if (LockDepth <= 0) ++UnpacksOutsideLock;
  if (FNextValue >= FCurrent.Values.size()) GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  const std::string& value = FCurrent.Values[FNextValue++];
  if (value.size() > static_cast<std::size_t>(BufferSize))
    GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  std::memcpy(Buffer, value.data(), value.size());
  return static_cast<std::int32_t>(value.size());
}

void TFakeRemoteSession::UnpackString(std::string& Text) {
  if (LockDepth <= 0) ++UnpacksOutsideLock;
  if (FNextValue >= FCurrent.Values.size()) GetDataEngine().RaiseError(TARVEL_UNCOMPRESS);
  Text = FCurrent.Values[FNextValue++];
}

// Raises the reply's own result code, so the caller sees exactly the error that the test queued.
void TFakeRemoteSession::UnpackException() {
  GetDataEngine().RaiseError(FCurrent.ResultCode);
}

// Gives the bytes in the machine's own order, as Pack records them from a variable of the same
// type.
std::string TFakeRemoteSession::Int32(std::int32_t Value) {
  return std::string(reinterpret_cast<const char*>(&Value), 4);
}
std::string TFakeRemoteSession::UInt16(std::uint16_t Value) {
  return std::string(reinterpret_cast<const char*>(&Value), 2);
}
std::string TFakeRemoteSession::Byte(std::uint8_t Value) {
  return std::string(1, static_cast<char>(Value));
}

}  // namespace tarvel::testing
