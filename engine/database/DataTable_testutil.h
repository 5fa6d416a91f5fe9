#pragma once
// Test helpers for shared open tables: a folder with a session and database
// directory on it, the creation arguments of a small table, record appends
// through the table's buffers, and a forked child process with step
// signals for cross-process lock tests.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/database/DataTable.h"
#include "engine/files/TableFile_testutil.h"
#include "platform/os/FileSystem.h"

namespace tarvel::testutil {

// A fresh folder under $TARVEL_TEST_TMP (or /tmp), removed with its files.
// Initialises the engine (lock layout) when it is not yet.
class TTableFolder {
 public:
  TTableFolder();
  ~TTableFolder();
  TTableFolder(const TTableFolder&) = delete;
  TTableFolder& operator=(const TTableFolder&) = delete;
  // Native path without trailing "/", and the engine's path text of it.
  const std::string& Native() const { return FNative; }
  const std::string& PathText() const { return FPathText; }
  std::string File(const std::string& Name) const { return FNative + "/" + Name; }

 private:
  std::string FNative;
  std::string FPathText;
};

// Copies every file of From into To (over files of the same name): a table
// made once for many runs instead of made anew for each.
void CopyFolderFiles(const TTableFolder& From, const TTableFolder& To);

// One session with one directory on a folder. Lock retries are short so
// that refusals the tests mean come quickly. The session's private
// directory (where work tables of copies and alterations go) is a fresh
// folder of its own, so that test processes running side by side never
// share one.
class TSessionOnFolder {
 public:
  explicit TSessionOnFolder(const TTableFolder& Folder, bool KeepTablesOpen = false);
  ~TSessionOnFolder();
  TSessionOnFolder(const TSessionOnFolder&) = delete;
  TSessionOnFolder& operator=(const TSessionOnFolder&) = delete;

  TDataSession& Session() { return *FSession; }
  TDataDirectory& Directory() { return *FDirectory; }
  TDataTable* Open(const std::string& Name, bool Exclusive = false);
  TDataTable* Create(const std::string& Name, const TCreateTableParams& Params);
  void Close(TDataTable* Table);

 private:
  TTableFolder FPrivate;
  std::unique_ptr<TDataSession> FSession;
  TDataDirectory* FDirectory = nullptr;
};

// A table of one INTEGER field ("Value") with the automatic primary index.
TCreateTableParams SmallTableParams();
// Appends a record holding Value and flushes the table; answers its number.
std::int32_t AppendRecord(TDataTable& Table, std::int32_t Value);
// The INTEGER value of record RecordNum.
std::int32_t ReadValue(TDataTable& Table, std::int32_t RecordNum);
// Sets the INTEGER value of record RecordNum through the table's buffers
// (no flush: in a transaction the change waits for the commit).
void ChangeValue(TDataTable& Table, std::int32_t RecordNum, std::int32_t Value);

// While it lives, the process kills itself (SIGKILL) at its KillAt-th
// write or cut of any file.
class TKillAtFileWrite : public os::TFileSystem {
 public:
  explicit TKillAtFileWrite(int KillAt);
  ~TKillAtFileWrite() override;
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
  int FTruncate(int fd, off_t length) override;

 private:
  void Step();
  int FKillAt;
  int FSteps = 0;
};

// A child process running Body, with a pipe each way for one-byte step
// signals. Fork it before the parent opens anything on the folder, so that
// the child has descriptors of its own (inherited ones would share the
// parent's locks).
class TChild {
 public:
  explicit TChild(const std::function<int(TChild&)>& Body);
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  bool Started() const { return FPid > 0; }
  void Send(char C);
  // The next signal, or 0 when the other side has gone.
  char Receive();
  // The child's exit status (100 when it did not exit normally).
  int Wait();
  // Ends the child at once (SIGKILL), wherever it is.
  void Kill();

 private:
  int FToChild[2] = {-1, -1};
  int FToParent[2] = {-1, -1};
  int FIn = -1, FOut = -1;
  pid_t FPid = -1;
  int FStatus = 100;
};

}  // namespace tarvel::testutil
