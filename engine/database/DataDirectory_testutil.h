#pragma once
// Stand-ins for the units a database directory builds on: a shared table
// that keeps only a data file, a lock file with a chosen read-only answer,
// registered clients that log their calls, and a remote session that
// records requests and plays back scripted replies.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectoryHooks.h"
#include "engine/database/DataSession.h"
#include "engine/database/EngineCallbacks.h"

namespace tarvel::testing {

// A shared table whose files are one data file, made through the engine's
// file registry in the directory's folder (or in memory).
class TFakeTable : public TDirectoryTable {
 public:
  explicit TFakeTable(TDataDirectory* Owner);
  ~TFakeTable() override;
  const std::string& TableName() const override { return FTableName; }
  void SetTableName(const std::string& Value) override { FTableName = Value; }
  const std::string& ErrorTableName() const override { return FErrorTableName; }
  void SetErrorTableName(const std::string& Value) override { FErrorTableName = Value; }
  bool Exclusive() const override { return FExclusive; }
  void SetExclusive(bool Value) override { FExclusive = Value; }
  void SetTemporary(bool Value) override { FTemporary = Value; }
  void SetReadOnly(bool Value) override { FReadOnly = Value; }
  std::int32_t UseCount() const override { return FUseCount; }
  bool InTransaction() const override { return FInTransaction; }
  void IncClientUseCount() override { ++FClientUseCount; }
  void DecClientUseCount() override {
    if (FClientUseCount > 0) --FClientUseCount;
  }
  void CreateTable(const TCreateTableParams* Params) override;
  void OpenTable(bool SystemOpen, bool DoHeaderChecks) override;
  void CloseTable(bool FreeIfTemporary, bool SystemOpen) override;
  void RenameTable(TDataDirectory* NewDataDirectory, const std::string& NewTableName,
                   bool BackupExtensions) override;
  void DeleteTable() override;
  void StartTransaction() override { FInTransaction = true; }
  void Reset() override { ++FResets; }

  std::string FileName() const;
  bool ReadOnlyFlag() const { return FReadOnly; }
  std::int32_t ClientUseCount() const { return FClientUseCount; }
  void SetInTransaction(bool Value) { FInTransaction = Value; }
  int Resets() const { return FResets; }
  // Live fake tables (to see frees).
  static int LiveCount;

 private:
  TDataDirectory* FDirectory;
  std::string FTableName, FErrorTableName;
  bool FExclusive = false, FTemporary = false, FReadOnly = false, FInTransaction = false;
  bool FOpen = false;
  std::int32_t FUseCount = 0, FClientUseCount = 0;
  int FResets = 0;
};

class TFakeLocks : public TDirectoryLockFile {
 public:
  explicit TFakeLocks(bool ReadOnly) : FReadOnly(ReadOnly) {}
  void Open() override { FOpened = true; }
  bool ReadOnly() const override { return FOpened && FReadOnly; }

 private:
  bool FReadOnly;
  bool FOpened = false;
};

// Installs itself for its lifetime.
class TFakeHooks : public TDataDirectoryHooks {
 public:
  TFakeHooks();
  ~TFakeHooks() override;
  std::unique_ptr<TDirectoryTable> NewDataTable(TDataDirectory* Owner) override;
  std::unique_ptr<TDirectoryLockFile> NewDataDirectoryLocks(TDataDirectory* Owner) override;
  void RollbackTransaction(TDataDirectory* Directory) override;

  bool ReadOnlyLockFile = false;
  int Rollbacks = 0;

 private:
  TDataDirectoryHooks* FPrevious;
};

// A registered cursor or statement that logs Reset, CheckCallbacks and its
// own destruction into a shared log, and unregisters on destruction.
class TFakeClient : public TDirectoryClient {
 public:
  TFakeClient(TDataDirectory* Directory, bool IsStatement, std::string Name,
              std::vector<std::string>* Log);
  ~TFakeClient() override;
  void Reset() override;
  void CheckCallbacks(TClientData NewClientData) override;
  TClientData ClientData = nullptr;

 private:
  TDataDirectory* FDirectory;
  bool FIsStatement;
  std::string FName;
  std::vector<std::string>* FLog;
};

// A connected, logged-in remote session without a wire.
class TFakeRemoteSession : public TDataSession {
 public:
  struct TRequest {
    std::uint16_t Code = 0;
    std::vector<std::string> Values;
  };
  struct TReply {
    std::uint16_t ResultCode = 0;
    std::uint16_t CallbackType = 0;
    std::vector<std::string> Values;
  };

  TFakeRemoteSession();

  void StartRemoteRequest() override;
  void EndRemoteRequest() override;
  void CheckForConnection(bool Interactive) override;
  void HandleReconnect() override {
    ++Reconnects;
    if (DeclineReconnect) throw tarvel::EAbort();
  }
  std::uint16_t GetResultCode() const override { return FCurrent.ResultCode; }
  void BeginPack() override;
  void Pack(const void* Buffer, std::int32_t Size) override;
  void PackString(const std::string& Text) override;
  void EndPack() override {}
  void Send() override;
  void Receive(std::uint16_t& CallbackType) override;
  std::int32_t Unpack(void* Buffer, std::int32_t BufferSize) override;
  void UnpackString(std::string& Text) override;
  void UnpackException() override;
  // The current reply as a frame: a 27-byte header with the result code,
  // then each value with its 4-byte length.
  const std::uint8_t* GetReceiveBuffer() const override { return FFrame.data(); }
  std::int32_t ReceiveBufferSize() const override {
    return static_cast<std::int32_t>(FFrame.size());
  }
  std::int32_t RemainingReplySize() const override;
  // The header of the last request, its code at bytes 21-22.
  std::array<std::uint8_t, kRequestHeaderSize> LastRequestHeader() const override;

  // Builders of reply values.
  static std::string Int32(std::int32_t Value);
  static std::string UInt16(std::uint16_t Value);
  static std::string Byte(std::uint8_t Value);

  std::vector<TRequest> Requests;
  std::deque<TReply> Replies;
  int SendFailures = 0;  // the next this many sends fail
  int Reconnects = 0;
  bool DeclineReconnect = false;  // the user refuses to reconnect
  int LockDepth = 0;
  int UnpacksOutsideLock = 0;

 private:
  TReply FCurrent;
  std::size_t FNextValue = 0;
  std::vector<std::uint8_t> FFrame;
};

}  // namespace tarvel::testing
