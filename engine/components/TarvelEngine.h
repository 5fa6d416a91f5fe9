#pragma once
// TTarvelEngine: the engine as a component.
//
// It holds nothing of the engine itself: every setting, event and service
// forwards to the process's engine instance (Instance()), so every engine
// component of a process shows and changes the same engine. The first
// engine component creates the instance and the last one frees it (which
// stops the engine and frees every session).
//
// Start-up: the first use of GetDefaultEngine (made during static
// initialization) creates DefaultEngine, a TTarvelEngine without owner,
// and DefaultEngineSession, a TTarvelSession named "Default" that becomes
// the default session; the engine is not started. At program end
// DefaultEngine is freed.
//
// Loading: while the component is loading (a TLoadingScope of a data
// module), Active := True only stops the engine and keeps the value;
// Loaded applies it once every other setting is in.

#include <cstdint>
#include <string>

#include "engine/components/TarvelEngineInstance.h"
#include "platform/data/Component.h"

namespace tarvel {

class TTarvelEngine : public data::TComponent {
 public:
  explicit TTarvelEngine(data::TComponent* AOwner);
  ~TTarvelEngine() override;
  std::string ClassName() const override { return "TTarvelEngine"; }

  // The shared engine instance (never nullptr while a component exists).
  TTarvelEngineInstance& Instance() const;

  bool Active() const { return Instance().Active(); }
  void SetActive(bool Value);
  std::string EngineVersion() const { return kEngineVersion; }
  void SetEngineVersion(const std::string&) {}

  // The settings the application sets in code; the rest through Instance().
  TEngineType EngineType() const { return Instance().EngineType(); }
  void SetEngineType(TEngineType Value) { Instance().SetEngineType(Value); }
  const std::string& EngineSignature() const { return Instance().EngineSignature(); }
  void SetEngineSignature(const std::string& Value) { Instance().SetEngineSignature(Value); }
  bool LargeFileSupport() const { return Instance().LargeFileSupport(); }
  void SetLargeFileSupport(bool Value) { Instance().SetLargeFileSupport(Value); }
  bool FilterRecordCounts() const { return Instance().FilterRecordCounts(); }
  void SetFilterRecordCounts(bool Value) { Instance().SetFilterRecordCounts(Value); }
  const std::string& LockFileName() const { return Instance().LockFileName(); }
  void SetLockFileName(const std::string& Value) { Instance().SetLockFileName(Value); }
  const std::string& ServerName() const { return Instance().ServerName(); }
  void SetServerName(const std::string& Value) { Instance().SetServerName(Value); }
  const std::string& ServerDescription() const { return Instance().ServerDescription(); }
  void SetServerDescription(const std::string& Value) { Instance().SetServerDescription(Value); }
  void SetServerEncryptionPassword(const std::string& Value) {
    Instance().SetServerEncryptionPassword(Value);
  }
  const std::string& ServerConfigFileName() const { return Instance().ServerConfigFileName(); }
  void SetServerConfigFileName(const std::string& Value) {
    Instance().SetServerConfigFileName(Value);
  }
  void SetServerConfigPassword(const std::string& Value) {
    Instance().SetServerConfigPassword(Value);
  }

  // Sessions.
  int SessionCount() const { return Instance().SessionCount(); }
  TTarvelSession* GetSession(int Index) const { return Instance().GetSession(Index); }
  TTarvelSession* FindSession(const std::string& Name) const { return Instance().FindSession(Name); }
  TTarvelSession* GetSessionByName(const std::string& Name) const {
    return Instance().GetSessionByName(Name);
  }
  void GetSessionNames(data::TStrings& List) const { Instance().GetSessionNames(List); }
  TTarvelSession* OpenSession(const std::string& Name) { return Instance().OpenSession(Name); }
  void AddSession(TTarvelSession* ASession) { Instance().AddSession(ASession); }
  void RemoveSession(TTarvelSession* ASession) { Instance().RemoveSession(ASession); }
  int AllocSessionNumber() { return Instance().AllocSessionNumber(); }
  void FreeSessionNumber(int Number) { Instance().FreeSessionNumber(Number); }

  // Server administration of this process's server.
  TComponentAdministration Administration() { return Instance().Administration(); }

  // Values to and from the engine's fixed standard texts (not the user's
  // formats). The readers raise EConvertError with the engine's message.
  static std::string QuotedSQLStr(const std::string& Value);
  static std::string DateToAnsiStr(TDateTime Value);
  static std::string TimeToAnsiStr(TDateTime Value, bool MilitaryTime);
  static std::string DateTimeToAnsiStr(TDateTime Value, bool MilitaryTime);
  static TDateTime AnsiStrToDate(const std::string& Value);
  static TDateTime AnsiStrToTime(const std::string& Value);
  static TDateTime AnsiStrToDateTime(const std::string& Value);
  static std::string BooleanToAnsiStr(bool Value);
  static bool AnsiStrToBoolean(const std::string& Value);
  static std::string FloatToAnsiStr(long double Value);
  static long double AnsiStrToFloat(const std::string& Value);
  static std::string CurrToAnsiStr(Currency Value);
  static Currency AnsiStrToCurr(const std::string& Value);

 protected:
  void Loaded() override;

 private:
  bool FStreamedActive = false;
};

// The number of engine components in existence.
int EngineComponentCount();

// For tests that free the start-up engine component: makes the start-up
// objects again when DefaultEngine is gone (nothing otherwise).
void RestartComponentsForTesting();

}  // namespace tarvel
