/*
 * Supports table tests that need real files, more than one session, or a process that dies midway.
 * A temporary folder holds the tables, a session object opens one data directory on it, and the
 * record helpers work through the table's GetRecord and PutRecord pair, sharing one byte layout
 * for the field. The kill hook replaces the process-wide file system to stop at a chosen write.
 * The child class forks and exchanges single bytes over two pipes, so that parent and child can
 * take steps in a fixed order.
 */
#include "engine/database/DataTable_testutil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/files/TableFile_testutil.h"
#include "platform/os/PathText.h"

namespace tarvel::testutil {

TTableFolder::TTableFolder() {
  TDataEngine& engine = GetDataEngine();
  if (!engine.Initialized()) engine.Initialize("tarvel.lck");
  const char* root = std::getenv("TARVEL_TEST_TMP");
  // An empty variable counts as unset, so both cases fall back to /tmp.
  std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  std::string pattern = (base / "table-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards pattern holds the name of the folder really
  // created.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FNative = pattern;
  if (!os::PathTextFromNative(FNative, FPathText)) throw std::runtime_error("path text");
}

TTableFolder::~TTableFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(FNative, ignored);
}

void CopyFolderFiles(const TTableFolder& From, const TTableFolder& To) {
  std::filesystem::copy(From.Native(), To.Native(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

TSessionOnFolder::TSessionOnFolder(const TTableFolder& Folder, bool KeepTablesOpen)
    : FSession(std::make_unique<TDataSession>(&GetDataEngine())) {
  FSession->SetLockRetries(2);
  FSession->SetLockWait(2);
  FSession->SetPrivateDirectory(FPrivate.PathText());
  FDirectory = FSession->OpenDataDirectory("Sales", Folder.PathText(), KeepTablesOpen, false, true);
}

TSessionOnFolder::~TSessionOnFolder() {
  // The directory goes before the session that opened it, and the session before FPrivate, whose
  // folder is removed only after this body ends.
  FSession->CloseDataDirectory(FDirectory, true);
  FSession.reset();
}

TDataTable* TSessionOnFolder::Open(const std::string& Name, bool Exclusive) {
  return static_cast<TDataTable*>(
      FDirectory->OpenDataTable(Name, Name, Exclusive, false, false, false, false, true));
}

TDataTable* TSessionOnFolder::Create(const std::string& Name, const TCreateTableParams& Params) {
  return static_cast<TDataTable*>(FDirectory->CreateDataTable(Name, &Params, false, false));
}

void TSessionOnFolder::Close(TDataTable* Table) {
  FDirectory->CloseDataTable(Table, true, false, false, false);
}

TCreateTableParams SmallTableParams() {
  TCreateTableParams params;
  params.FieldDefinitions.push_back(MakeField(1, "Value", dtInteger));
  LayoutFields(params.FieldDefinitions);
  TIndexDefinition& primary = params.IndexDefinitions[kPrimaryIndexPos];
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = kKeyFieldRecordID;
  primary.KeySize = kAutoPrimaryKeySize;
  TIndexDefinition& text = params.IndexDefinitions[kTextIndexPos];
  SetShortString(text.IndexName, kMaxFieldNameLength, kTextIndexName);
  text.KeySize = kTextIndexKeySize;
  text.KeyCompressionType = icFull;
  text.NoKeyStatistics = 1;
  params.IndexPageSize = 1024;
  params.Description = "small";
  return params;
}

std::int32_t AppendRecord(TDataTable& Table, std::int32_t Value) {
  const std::int32_t number = Table.GetNextFreeRecordNumber();
  TRecord* record = nullptr;
  if (!Table.GetRecord(nullptr, number, false, 0, record)) throw std::runtime_error("changed");
  record->SetStatus(0);
  record->SetOriginalNumber(number);
  record->SetID(Table.GetNextRecordID());
  const TFieldDefinition* field = Table.GetFieldDefinitionByPos(1);
  // The field takes one leading byte, set to 1 here, then the four value bytes. With Offset 10 the
  // value fills bytes 11 to 14; ReadValue and ChangeValue rely on the same layout.
  record->Buffer()[field->Offset] = 1;
  std::memcpy(record->Buffer() + field->Offset + 1, &Value, sizeof(Value));
  record->SetIsDirty(true);
  Table.PutRecord(record);
  Table.IncRecordCount();
  Table.FlushBuffers(false, false, false, false, false);
  return number;
}

std::int32_t ReadValue(TDataTable& Table, std::int32_t RecordNum) {
  TRecord* record = nullptr;
  if (!Table.GetRecord(nullptr, RecordNum, false, 0, record)) throw std::runtime_error("changed");
  const TFieldDefinition* field = Table.GetFieldDefinitionByPos(1);
  std::int32_t value = 0;
  std::memcpy(&value, record->Buffer() + field->Offset + 1, sizeof(value));
  Table.PutRecord(record);
  return value;
}

void ChangeValue(TDataTable& Table, std::int32_t RecordNum, std::int32_t Value) {
  TRecord* record = nullptr;
  if (!Table.GetRecord(nullptr, RecordNum, false, 0, record)) throw std::runtime_error("changed");
  const TFieldDefinition* field = Table.GetFieldDefinitionByPos(1);
  std::memcpy(record->Buffer() + field->Offset + 1, &Value, sizeof(Value));
  record->SetIsDirty(true);
  Table.PutRecord(record);
}

TKillAtFileWrite::TKillAtFileWrite(int KillAt) : FKillAt(KillAt) { os::SetFileSystem(this); }

// Puts back the default rather than whatever was installed before, so these objects must not be
// nested.
TKillAtFileWrite::~TKillAtFileWrite() { os::SetFileSystem(nullptr); }

ssize_t TKillAtFileWrite::PWrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  Step();
  return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
}

int TKillAtFileWrite::FTruncate(int fd, off_t length) {
  Step();
  return os::DefaultFileSystem().FTruncate(fd, length);
}

void TKillAtFileWrite::Step() {
  // Runs before the call is forwarded: with KillAt 3, two operations reach the file and the third
  // never does. Writes and truncations share the count.
  if (++FSteps == FKillAt) ::kill(::getpid(), SIGKILL);
}

TChild::TChild(const std::function<int(TChild&)>& Body) {
  if (::pipe(FToChild) != 0 || ::pipe(FToParent) != 0) return;
  FPid = ::fork();
  if (FPid == 0) {
    ::close(FToChild[1]);
    ::close(FToParent[0]);
    // Each side keeps one end of each pipe; a leftover write end would stop the reader from ever
    // seeing end of file.
    FIn = FToChild[0];
    FOut = FToParent[1];
    int status = 1;
    try {
      status = Body(*this);
    } catch (...) {
      // An exception must not unwind into the parent's copied stack frames, so it becomes status
      // 99.
      status = 99;
    }
    ::_exit(status);
  }
  ::close(FToChild[0]);
  ::close(FToParent[1]);
  FIn = FToParent[0];
  FOut = FToChild[1];
}

TChild::~TChild() { Wait(); }

void TChild::Send(char C) { (void)!::write(FOut, &C, 1); }

char TChild::Receive() {
  char c = 0;
  return ::read(FIn, &c, 1) == 1 ? c : 0;
}

void TChild::Kill() {
  // The guard matters because kill with 0 or -1 would signal a whole group of processes. The child
  // still has to be reaped by Wait.
  if (FPid > 0) ::kill(FPid, SIGKILL);
}

int TChild::Wait() {
  // Repeated calls return the stored status, and so does a call inside the child, where FPid is 0.
  // Closing the pipes before waitpid lets a child blocked in Receive get 0 and finish.
  if (FPid <= 0) return FStatus;
  ::close(FOut);
  ::close(FIn);
  int status = 0;
  ::waitpid(FPid, &status, 0);
  FPid = 0;
  FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  return FStatus;
}

}  // namespace tarvel::testutil
