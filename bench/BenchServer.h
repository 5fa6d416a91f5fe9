#pragma once
// The database server host program (TarvelServer) as a child process of a
// benchmark, listening on 127.0.0.1 at ports the system chose, with its
// settings, configuration and log in Folder. The program is
// $TARVEL_SERVER_PROGRAM, else the one named at build time. The
// administrator is "Admin" with the host's default password "KRSolve".

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvel::bench {

class TBenchServer {
 public:
  explicit TBenchServer(const std::string& Folder) : FFolder(Folder) {
    std::string program;
    if (const char* p = std::getenv("TARVEL_SERVER_PROGRAM")) program = p;
#ifdef TARVEL_SERVER_PROGRAM
    if (program.empty()) program = TARVEL_SERVER_PROGRAM;
#endif
    const std::string ports = Folder + "/ports";
    std::ofstream(Folder + "/server.conf")
        << "Name=Banco\nMainAddress=127.0.0.1\nAdminAddress=127.0.0.1\nMainPort=0\nAdminPort=0\n"
        << "ConfigFile=" << Folder << "/server.scf\nLogFile=" << Folder << "/server.log\n"
        << "PortFile=" << ports << "\n";
    std::string flag = "--settings", settings = Folder + "/server.conf";
    char* argv[] = {program.data(), flag.data(), settings.data(), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "TARVEL_SERVER_", 14) != 0) envp.push_back(*e);
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    FPid = ::fork();
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::syscall(SYS_close_range, 3U, ~0U, 0U);
      ::execve(program.c_str(), argv, envp.data());
      ::_exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream in(ports);
      if (in >> FMainPort >> FAdminPort) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the server did not start (" + program + ")");
  }
  ~TBenchServer() {
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
  std::int32_t MainPort() const { return FMainPort; }
  std::int32_t AdminPort() const { return FAdminPort; }
  pid_t Pid() const { return FPid; }

 private:
  std::string FFolder;
  pid_t FPid = -1;
  std::int32_t FMainPort = 0, FAdminPort = 0;
};

}  // namespace tarvel::bench
