// The database server host program.
//
//   TarvelServer [--settings <file>]
//
// Settings come from the file and from TARVEL_SERVER_* variables (see
// engine/server/ServerHost.h); no secret is taken from the command line.
// SIGTERM or SIGINT stops the server cleanly: both listeners close, the
// sessions are freed and the configuration is saved.

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "engine/server/ServerHost.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace tarvel;
  // The stop signals are taken by sigwait below, on this thread only.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  TServerHostSettings settings;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc) {
      if (!settings.ReadFile(argv[++i], error)) {
        std::cerr << "TarvelServer: " << error << "\n";
        return 2;
      }
    } else {
      std::cerr << "usage: TarvelServer [--settings <file>]\n";
      return 2;
    }
  }
  std::map<std::string, std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* equals = std::strchr(*e, '=');
    if (equals != nullptr) environment[std::string(*e, static_cast<std::size_t>(equals - *e))] = equals + 1;
  }
  if (!settings.ReadEnvironment(environment, error)) {
    std::cerr << "TarvelServer: " << error << "\n";
    return 2;
  }
  TServerLogKeeper log(settings.LogFile, TServerLogKeeper::kKeptRecords, settings.LogFileMaxSize,
                       settings.LogFileCount);
  const int code = RunServerHost(settings, log, [&] {
    int received = 0;
    sigwait(&stopSignals, &received);
  }, error);
  if (code != 0) std::cerr << "TarvelServer: " << error << "\n";
  return code;
}
