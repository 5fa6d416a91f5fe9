// A database server built with the engine component, for tests.
//
//   TarvelComponentServer --settings <file>
//
// Takes the settings of the plain server host (engine/server/ServerHost.h)
// and serves with the engine component in server mode, the handlers of
// ServerHandlers_testutil.h assigned; their event lines go to "events.txt"
// beside the settings file. The server log goes through the component's
// log events into the host's log keeper. Scheduled events are checked
// every 100 ms. SIGTERM or SIGINT stops it cleanly.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "engine/base/DataEngine.h"
#include "engine/components/ServerHandlers_testutil.h"
#include "engine/components/TarvelEngine.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerHost.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace tarvel;
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  TServerHostSettings settings;
  std::string error, settingsPath;
  if (argc != 3 || std::strcmp(argv[1], "--settings") != 0) {
    std::cerr << "usage: TarvelComponentServer --settings <file>\n";
    return 2;
  }
  settingsPath = argv[2];
  std::map<std::string, std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* equals = std::strchr(*e, '=');
    if (equals != nullptr) environment[std::string(*e, static_cast<std::size_t>(equals - *e))] = equals + 1;
  }
  if (!settings.ReadFile(settingsPath, error) || !settings.ReadEnvironment(environment, error)) {
    std::cerr << "TarvelComponentServer: " << error << "\n";
    return 2;
  }
  const std::string folder = settingsPath.substr(0, settingsPath.find_last_of('/') + 1);
  settings.Limits.ScheduledEventTimerMilliseconds = 100;

  TServerLogKeeper log(settings.LogFile);
  InstallDataServer(settings.Limits, settings.ConfigSettings);
  TTarvelEngine& engine = *GetDefaultEngine();
  TTarvelEngineInstance& instance = engine.Instance();
  try {
    engine.SetEngineType(etServer);
    engine.SetLockFileName(settings.LockFile);
    engine.SetServerName(settings.Name);
    engine.SetServerDescription(settings.Description);
    instance.SetServerMainAddress(settings.MainAddress);
    instance.SetServerMainPort(settings.MainPort);
    instance.SetServerMainThreadCacheSize(settings.MainThreadCacheSize);
    instance.SetServerAdminAddress(settings.AdminAddress);
    instance.SetServerAdminPort(settings.AdminPort);
    instance.SetServerAdminThreadCacheSize(settings.AdminThreadCacheSize);
    instance.SetServerEncryptedOnly(settings.EncryptedOnly);
    if (!settings.EncryptionPassword.empty())
      engine.SetServerEncryptionPassword(settings.EncryptionPassword);
    engine.SetServerConfigFileName(settings.ConfigFile);
    if (!settings.ConfigSettings.Password.empty())
      engine.SetServerConfigPassword(settings.ConfigSettings.Password);
    testing::AssignServerHandlers(instance, folder + "events.txt");
    engine.SetOnServerLogEvent([&](TTarvelEngineInstance*, const TDataLogRecord& Record) { log.Append(Record); });
    engine.SetOnServerLogCount([&](TTarvelEngineInstance*, std::int32_t& Count) { Count = log.Count(); });
    engine.SetOnServerLogRecord([&](TTarvelEngineInstance*, std::int32_t Number, TDataLogRecord& Record) {
      Record = log.Record(Number);
    });
    engine.SetActive(true);
    auto* server = dynamic_cast<TDataServer*>(GetDataEngine().Server());
    if (server == nullptr) throw std::runtime_error("the server could not be made");
    if (!settings.PortFile.empty()) {
      const std::string temporary = settings.PortFile + ".tmp";
      {
        std::ofstream file(temporary, std::ios::trunc);
        file << server->MainPort() << "\n" << server->AdminPort() << "\n";
      }
      std::rename(temporary.c_str(), settings.PortFile.c_str());
    }
  } catch (const std::exception& e) {
    std::cerr << "TarvelComponentServer: " << e.what() << "\n";
    return 1;
  }
  int received = 0;
  sigwait(&stopSignals, &received);
  try {
    engine.SetActive(false);
  } catch (const std::exception& e) {
    std::cerr << "TarvelComponentServer: " << e.what() << "\n";
    return 1;
  }
  // The log handlers refer to the keeper, which goes before the engine
  // component does at exit.
  engine.SetOnServerLogEvent(nullptr);
  engine.SetOnServerLogCount(nullptr);
  engine.SetOnServerLogRecord(nullptr);
  testing::ClearServerHandlers(instance);
  return 0;
}
