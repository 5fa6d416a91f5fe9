// The server host program's resident memory over repeated large statements:
// each run registers a new database through the administration port (the
// time the registration takes is printed), logs in on the main port, runs a
// UNION ALL of 1,024 queries on it, logs out, and prints the server's
// resident size once its session has ended. A server that keeps what a
// statement used grows run after run; one that gives it back stays level.
//
// Settings: TARVEL_SERVER_MEMORY_RUNS (10 by default).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchServer.h"
#include "bench/BenchSupport.h"
#include "engine/base/DataEngine.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/server/RemoteSession.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel::servermemory {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// A line of /proc/<Pid>/status, in kB ("VmRSS", "Threads").
std::int64_t Status(pid_t Pid, const std::string& Name) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(Name + ":", 0) == 0) return std::atoll(line.c_str() + Name.size() + 1);
  return -1;
}

TRemoteDataSession* Connect(std::int32_t Port, bool Admin) {
  TDataSession* s = nullptr;
  GetDataEngine().StartDataSession(s);
  TRemoteDataSession* remote = RemoteSessionOf(s);
  remote->SetIsRemote(true);
  remote->SetAddress("127.0.0.1");
  remote->SetPort(Port);
  remote->SetIsEncrypted(Admin);
  remote->SetUserName("Admin");
  remote->SetPassword("KRSolve");
  remote->Connect();
  remote->Login();
  return remote;
}

void Close(TRemoteDataSession* Remote) {
  Remote->Logout();
  GetDataEngine().CloseDataSession(Remote);
}

std::string UnionAll(int Queries) {
  std::string sql = "SELECT a FROM t";
  for (int i = 1; i < Queries; ++i) sql += " UNION ALL SELECT a FROM t";
  return sql;
}

int Main() {
  InstallRemoteSessions();
  TDataEngine& engine = GetDataEngine();
  if (!engine.Initialized()) engine.Initialize("tarvel.lck");
  const int runs = static_cast<int>(std::max<std::int64_t>(1, [] {
    const char* text = std::getenv("TARVEL_SERVER_MEMORY_RUNS");
    return text != nullptr ? std::atoll(text) : 10;
  }()));
  bench::TBenchFolder host("server-memory-host");
  bench::TBenchServer server(host.Path());
  std::vector<std::unique_ptr<bench::TBenchFolder>> folders;
  std::printf("%4s %16s %14s %12s %8s\n", "run", "register (ms)", "select (ms)", "resident kB",
              "threads");
  std::printf("%4s %16s %14s %12lld %8lld\n", "0", "", "",
              static_cast<long long>(Status(server.Pid(), "VmRSS")),
              static_cast<long long>(Status(server.Pid(), "Threads")));
  const std::string sql = UnionAll(1024);
  for (int run = 1; run <= runs; ++run) {
    folders.push_back(std::make_unique<bench::TBenchFolder>("server-memory-data"));
    const std::string name = "Datos" + std::to_string(run);
    {
      // The table, made locally in the new folder.
      TDataSession* local = nullptr;
      engine.StartDataSession(local);
      TDataDirectory* directory =
          local->OpenDataDirectory("Local", folders.back()->PathText(), false, false, true);
      for (const std::string& step : {std::string("CREATE TABLE t (a INTEGER)"),
                                      std::string("INSERT INTO t VALUES (1)"),
                                      std::string("INSERT INTO t VALUES (2)"),
                                      std::string("INSERT INTO t VALUES (3)")}) {
        TQueryStatement statement(directory);
        statement.PrepareStatement(step);
        TDataCursor* none = nullptr;
        std::string plan;
        statement.ExecuteStatement(none, 0, nullptr, nullptr, false, plan);
      }
      local->CloseDataDirectory(directory, true);
      engine.CloseDataSession(local);
    }
    TRemoteDataSession* admin = Connect(server.AdminPort(), true);
    auto start = Clock::now();
    admin->AddRemoteDatabase(name, "", folders.back()->PathText());
    const double registration = MillisecondsSince(start);
    Close(admin);

    TRemoteDataSession* client = Connect(server.MainPort(), false);
    TDataDirectory* directory = client->OpenDataDirectory(name, "", false, false, true);
    start = Clock::now();
    std::int64_t rows = 0;
    {
      TQueryStatement statement(directory);
      statement.SetMaxNumOfRows(-1);
      statement.PrepareStatement(sql);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      rows = result->RecordCount();
    }
    const double select = MillisecondsSince(start);
    client->CloseDataDirectory(directory, false);
    Close(client);
    if (rows != 3 * 1024) throw std::runtime_error("the statement gave " + std::to_string(rows));
    // The server ends the session a moment after the logout.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("%4d %16.1f %14.1f %12lld %8lld\n", run, registration, select,
                static_cast<long long>(Status(server.Pid(), "VmRSS")),
                static_cast<long long>(Status(server.Pid(), "Threads")));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace tarvel::servermemory

int main() {
  try {
    return tarvel::servermemory::Main();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_server_memory: %s\n", e.what());
    return 1;
  }
}
