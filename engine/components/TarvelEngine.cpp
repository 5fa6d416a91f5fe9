// TTarvelEngine and the components' start-up objects.

#include "engine/components/TarvelEngine.h"

#include "engine/base/AnsiLiterals.h"
#include "engine/base/TextRoutines.h"
#include "engine/components/TarvelSession.h"

namespace tarvel {

namespace {

TTarvelEngineInstance* EngineInstance = nullptr;
int EngineComponents = 0;
TTarvelEngine* DefaultEngine = nullptr;
TTarvelSession* DefaultEngineSession = nullptr;
bool StartupDone = false;

// Creates the start-up objects once (again only through
// RestartComponentsForTesting).
void Startup() {
  if (StartupDone) return;
  StartupDone = true;
  DefaultEngine = new TTarvelEngine(nullptr);
  DefaultEngineSession = new TTarvelSession(nullptr);
  DefaultEngineSession->SetSessionName("Default");
}

// Runs the start-up during static initialization and frees DefaultEngine
// at program end; when it is the last engine component this stops the
// engine and frees every session, "Default" included.
struct TStartupObjects {
  TStartupObjects() { Startup(); }
  ~TStartupObjects() {
    delete DefaultEngine;
    DefaultEngine = nullptr;
    DefaultEngineSession = nullptr;
  }
} StartupObjects;

}  // namespace

TTarvelEngineInstance* GetEngineInstance() { return EngineInstance; }

TTarvelEngine* GetDefaultEngine() {
  Startup();
  return DefaultEngine;
}

TTarvelSession* GetDefaultEngineSession() {
  Startup();
  return DefaultEngineSession;
}

int EngineComponentCount() { return EngineComponents; }

void RestartComponentsForTesting() {
  if (DefaultEngine != nullptr) return;
  StartupDone = false;
  Startup();
}

TTarvelEngine::TTarvelEngine(data::TComponent* AOwner) : data::TComponent(AOwner) {
  if (EngineInstance == nullptr) EngineInstance = new TTarvelEngineInstance();
  ++EngineComponents;
}

TTarvelEngine::~TTarvelEngine() {
  Destroying();
  if (this == DefaultEngine) DefaultEngine = nullptr;
  if (--EngineComponents == 0) {
    // The sessions the instance frees unregister through GetEngineInstance,
    // so the pointer goes only after the instance.
    delete EngineInstance;
    EngineInstance = nullptr;
    DefaultEngineSession = nullptr;
  }
}

TTarvelEngineInstance& TTarvelEngine::Instance() const { return *EngineInstance; }

void TTarvelEngine::SetActive(bool Value) {
  if (IsLoading()) {
    // Stops a running engine before the component's other settings arrive,
    // so that none of them is refused.
    FStreamedActive = Value;
    Instance().SetActive(false);
    return;
  }
  Instance().SetActive(Value);
}

void TTarvelEngine::Loaded() {
  data::TComponent::Loaded();
  bool value = FStreamedActive;
  FStreamedActive = false;
  Instance().SetActive(value);
}

// ---- text conversions ----------------------------------------------------------

std::string TTarvelEngine::QuotedSQLStr(const std::string& Value) {
  return FromEngine(tarvel::QuotedSQLStr(ToEngine(Value)));
}
std::string TTarvelEngine::DateToAnsiStr(TDateTime Value) { return tarvel::DateToAnsiStr(Value); }
std::string TTarvelEngine::TimeToAnsiStr(TDateTime Value, bool MilitaryTime) {
  return tarvel::TimeToAnsiStr(Value, MilitaryTime);
}
std::string TTarvelEngine::DateTimeToAnsiStr(TDateTime Value, bool MilitaryTime) {
  return tarvel::DateTimeToAnsiStr(Value, MilitaryTime);
}
TDateTime TTarvelEngine::AnsiStrToDate(const std::string& Value) {
  return tarvel::AnsiStrToDate(ToEngine(Value));
}
TDateTime TTarvelEngine::AnsiStrToTime(const std::string& Value) {
  return tarvel::AnsiStrToTime(ToEngine(Value));
}
TDateTime TTarvelEngine::AnsiStrToDateTime(const std::string& Value) {
  return tarvel::AnsiStrToDateTime(ToEngine(Value));
}
std::string TTarvelEngine::BooleanToAnsiStr(bool Value) { return tarvel::BooleanToAnsiStr(Value); }
bool TTarvelEngine::AnsiStrToBoolean(const std::string& Value) {
  return tarvel::AnsiStrToBoolean(ToEngine(Value));
}
std::string TTarvelEngine::FloatToAnsiStr(long double Value) {
  return tarvel::FloatToAnsiStr(static_cast<double>(Value));
}
long double TTarvelEngine::AnsiStrToFloat(const std::string& Value) {
  return tarvel::AnsiStrToFloat(ToEngine(Value));
}
std::string TTarvelEngine::CurrToAnsiStr(Currency Value) { return tarvel::CurrToAnsiStr(Value); }
Currency TTarvelEngine::AnsiStrToCurr(const std::string& Value) {
  return tarvel::AnsiStrToCurr(ToEngine(Value));
}

}  // namespace tarvel
