// The same work on a local session and on a remote one (the server host
// program TarvelServer started by this program on 127.0.0.1), in one run.
//
// Workloads, each on the same table files:
//   scan, blocks of 100      every record through record blocks of 100
//   scan, blocks of 1000     the same with blocks of 1,000
//   scan, GetNextRecord      every record one by one, with read-ahead
//   keyed seeks              100,000 Find on random codes
//   appends, one transaction 100,000 appends, then the commit
//   SQL SELECT 10,000 rows   a SELECT whose result has 10,000 rows, read whole
//                            with read-ahead
//   BLOB write 1 MB          BLOBs of 1 MB written (record appends)
//   BLOB read 1 MB           the same BLOBs read back
// Remote runs once for each of compression 0 and 6 with encipherment off and
// on; local once. For each workload: the local time, each remote time and
// its ratio to local (remote / local). Each workload also sums what it read
// or wrote; a remote sum unlike the local one is marked "DIFFERS".
// Last, the median round trip of a request that does no work (the server's
// name) over 2,000 requests, for each remote setting, and beside it the
// median round trip of a 32-byte message echoed over a plain TCP
// connection on 127.0.0.1 between two threads of this program, with the
// sockets set up as the client's and the server's are (TCP_NODELAY, sends
// with MSG_NOSIGNAL, blocking receives): the part of a request's round
// trip that is the kernel's, not ours.
//
// Environment:
//   TARVEL_BENCH_RECORDS          records of the scanned table (1,000,000)
//   TARVEL_REMOTE_BENCH_SCALE     divides the other counts (1)
//   TARVEL_REMOTE_BENCH_ONLY      workload numbers (1-8), separated by commas:
//                                 those only (8, BLOB read, reads what 7
//                                 writes: "7,8")
//   TARVEL_REMOTE_BENCH_SETTING   one remote setting's number (1-4: c0,
//                                 c0+enc, c6, c6+enc): that one only (with
//                                 perf, to profile one setting)
//   TARVEL_SERVER_PROGRAM         the server program (default: the one built
//                                 beside this program)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchServer.h"
#include "bench/BenchSupport.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/files/DataFile.h"
#include "engine/server/RemoteSession.h"
#include "engine/sql/QueryStatement.h"

extern char** environ;

namespace tarvel::remotebench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t fCode = 1, fName = 2, fCity = 3;
constexpr std::uint16_t fData = 2;

std::int64_t EnvNumber(const char* Name, std::int64_t Default) {
  const char* text = std::getenv(Name);
  const long long value = text != nullptr ? std::strtoll(text, nullptr, 10) : 0;
  return value > 0 ? value : Default;
}

std::int32_t Records() { return static_cast<std::int32_t>(EnvNumber("TARVEL_BENCH_RECORDS", 1000000)); }
std::int32_t Scaled(std::int32_t Count) {
  return std::max<std::int32_t>(1, Count / static_cast<std::int32_t>(EnvNumber("TARVEL_REMOTE_BENCH_SCALE", 1)));
}

TFieldDefinition Field(std::uint16_t Number, const char* Name, std::uint8_t Type,
                       std::uint16_t Length, std::uint8_t SubType = 0) {
  TFieldDefinition f{};
  f.FieldNum = Number;
  SetShortString(f.FieldName, kMaxFieldNameLength, Name);
  f.DataType = Type;
  f.SubType = SubType;
  f.Length = Length;
  SetFieldDataSize(f);
  return f;
}

// "people" (Code, Name, City; primary index on Code) or "blobs" (Code,
// Data BLOB).
void CreateTable(TDataDirectory& Directory, const std::string& Name, bool Blobs) {
  TDataCursor maker(&Directory, false);
  maker.SetTableName(Name);
  maker.SetExclusive(true);
  std::vector<TFieldDefinition> fields;
  if (Blobs)
    fields = {Field(fCode, "Code", dtInteger, 0), Field(fData, "Data", dtBlob, 0, stNone)};
  else
    fields = {Field(fCode, "Code", dtInteger, 0), Field(fName, "Name", dtString, 20),
              Field(fCity, "City", dtString, 20)};
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = fCode;
  maker.CreateTable(0, 1, 0, false, "", Name, 4096, 4096, 0, TTextIndexParams{}, true,
                    static_cast<std::uint16_t>(fields.size()), fields.data(), 0, indexes.data(),
                    false);
}

std::unique_ptr<TDataCursor> Open(TDataDirectory& Directory, const std::string& Name) {
  auto cursor = std::make_unique<TDataCursor>(&Directory, false);
  cursor->SetTableName(Name);
  cursor->OpenCursor(false, false);
  return cursor;
}

void PutPerson(TDataCursor& Cursor, std::uint8_t* Buffer, std::int32_t Code) {
  const std::string name = "Nombre " + std::to_string(Code * 7919 % 100000);
  const std::string city = "Ciudad " + std::to_string(Code % 200);
  Cursor.InitRecord(Buffer);
  Cursor.PutField(fCode, Buffer, &Code, false, false);
  Cursor.PutField(fName, Buffer, name.c_str(), false, false);
  Cursor.PutField(fCity, Buffer, city.c_str(), false, false);
}

std::int32_t CodeOf(TDataCursor& Cursor, const std::uint8_t* Buffer) {
  std::int32_t code = 0;
  bool blank = false;
  Cursor.GetField(fCode, Buffer, &code, blank);
  return code;
}

// ---- the server ------------------------------------------------------------------------

using TServer = bench::TBenchServer;

TRemoteDataSession* Connect(std::int32_t Port, bool Encrypted, std::uint8_t Compression) {
  TDataSession* s = nullptr;
  GetDataEngine().StartDataSession(s);
  TRemoteDataSession* remote = RemoteSessionOf(s);
  remote->SetIsRemote(true);
  remote->SetAddress("127.0.0.1");
  remote->SetPort(Port);
  remote->SetIsEncrypted(Encrypted);
  remote->SetCompression(Compression);
  remote->SetUserName("Admin");
  remote->SetPassword("KRSolve");
  remote->Connect();
  remote->Login();
  return remote;
}

// ---- workloads --------------------------------------------------------------------------

struct TWorkload {
  const char* Name;
  // Runs on Directory; answers a sum of what it read or wrote. Setup runs
  // before the timing.
  std::function<void(TDataDirectory&)> Setup;
  std::function<std::int64_t(TDataDirectory&)> Run;
};

std::int64_t ScanBlocks(TDataDirectory& Directory, std::int32_t Block) {
  auto cursor = Open(Directory, "people");
  std::vector<std::uint8_t> records(static_cast<std::size_t>(cursor->RecordSize()) * Block);
  std::vector<std::uint8_t> bookmarks(static_cast<std::size_t>(cursor->BookmarkSize()) * Block);
  std::int64_t sum = 0;
  std::int32_t count = Block;
  std::uint16_t result = cursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data());
  for (;;) {
    for (std::int32_t i = 0; i < count; ++i)
      sum += CodeOf(*cursor, records.data() + static_cast<std::size_t>(i) * cursor->RecordSize());
    if (result != 0 || count == 0) break;
    count = Block;
    result = cursor->ReadNextRecordBlock(count, records.data(), bookmarks.data());
  }
  return sum;
}

std::int64_t ScanNext(TDataDirectory& Directory) {
  auto cursor = Open(Directory, "people");
  cursor->SetRecordsToRead(100);
  std::vector<std::uint8_t> record(cursor->RecordSize());
  std::int64_t sum = 0;
  cursor->SetToBegin();
  while (cursor->GetNextRecord(record.data()) == 0) sum += CodeOf(*cursor, record.data());
  return sum;
}

std::int64_t Seeks(TDataDirectory& Directory) {
  auto cursor = Open(Directory, "people");
  std::vector<std::uint8_t> wanted(cursor->RecordSize()), found(cursor->RecordSize());
  std::mt19937 random(7);
  std::int64_t sum = 0;
  for (std::int32_t i = 0; i < Scaled(100000); ++i) {
    const std::int32_t code = 1 + static_cast<std::int32_t>(random() % Records());
    cursor->InitRecord(wanted.data());
    cursor->PutField(fCode, wanted.data(), &code, false, false);
    if (cursor->Find(false, wanted.data(), 1, false, 0, found.data())) sum += CodeOf(*cursor, found.data());
  }
  return sum;
}

std::int64_t Appends(TDataDirectory& Directory) {
  auto cursor = Open(Directory, "appends");
  std::vector<std::uint8_t> record(cursor->RecordSize());
  Directory.StartTransaction(false, nullptr);
  for (std::int32_t code = 1; code <= Scaled(100000); ++code) {
    PutPerson(*cursor, record.data(), code);
    cursor->AppendRecord(record.data(), false, true, false, false, false);
  }
  Directory.CommitTransaction(true, true, false);
  return cursor->RecordCount();
}

std::int64_t Select(TDataDirectory& Directory) {
  TQueryStatement statement(&Directory);
  statement.SetMaxNumOfRows(-1);
  statement.PrepareStatement("SELECT Code, Name FROM people WHERE Code <= " +
                             std::to_string(std::min(Records(), 10000)));
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  // Read as a client's dataset reads a result: a block of records per
  // request (its read size), as the scan by GetNextRecord does.
  result->SetRecordsToRead(100);
  std::int64_t sum = 0;
  std::vector<std::uint8_t> record(result->RecordSize());
  result->SetToBegin();
  while (result->GetNextRecord(record.data()) == 0) sum += CodeOf(*result, record.data());
  return sum;
}

constexpr std::int32_t kBlobSize = 1 << 20;

std::int32_t BlobCount() { return Scaled(20); }

std::int64_t WriteBlobs(TDataDirectory& Directory) {
  auto cursor = Open(Directory, "blobs");
  std::vector<std::uint8_t> record(cursor->RecordSize());
  std::vector<std::uint8_t> bytes(kBlobSize);
  std::int64_t sum = 0;
  for (std::int32_t code = 1; code <= BlobCount(); ++code) {
    for (std::int32_t i = 0; i < kBlobSize; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + code) % 251);
    cursor->InitRecord(record.data());
    cursor->PutField(fCode, record.data(), &code, false, false);
    std::int32_t size = 0;
    cursor->OpenBlob(fData, record.data(), 2, false, true, size, false);
    cursor->TruncateBlob(fData, record.data(), 0, false);
    cursor->PutBlob(fData, record.data(), 0, bytes.data(), kBlobSize, false);
    cursor->AppendRecord(record.data(), false, true, false, false, false);
    sum += bytes[kBlobSize - 1];
  }
  return sum;
}

std::int64_t ReadBlobs(TDataDirectory& Directory) {
  auto cursor = Open(Directory, "blobs");
  std::vector<std::uint8_t> record(cursor->RecordSize());
  std::vector<std::uint8_t> bytes(kBlobSize);
  std::int64_t sum = 0;
  cursor->SetToBegin();
  while (cursor->GetNextRecord(record.data()) == 0) {
    std::int32_t size = 0;
    cursor->OpenBlob(fData, record.data(), 1, false, true, size, false);
    bytes.resize(static_cast<std::size_t>(std::max(size, 1)));
    std::int32_t got = 0;
    cursor->GetBlob(fData, record.data(), 0, bytes.data(), size, got, false);
    cursor->FreeBlob(fData, record.data(), false, true);
    sum += got > 0 ? bytes[got - 1] : 0;
  }
  return sum;
}

// Median round trip of the server-name request, in microseconds.
double MedianRoundTrip(TRemoteDataSession& Session) {
  std::vector<double> times;
  for (int i = 0; i < 2000; ++i) {
    const auto start = Clock::now();
    Session.GetRemoteServerName();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

// Sends or receives exactly Size bytes; false when the connection ends
// or fails first.
bool SendAll(int Handle, const char* Bytes, std::size_t Size) {
  while (Size > 0) {
    const ssize_t n = ::send(Handle, Bytes, Size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Bytes += n;
    Size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReceiveAll(int Handle, char* Bytes, std::size_t Size) {
  while (Size > 0) {
    const ssize_t n = ::recv(Handle, Bytes, Size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Bytes += n;
    Size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Median round trip of a 32-byte message over a TCP connection on
// 127.0.0.1 that a second thread echoes, in microseconds, timed as
// MedianRoundTrip times a request.
double MedianLoopbackRoundTrip() {
  constexpr std::size_t kMessage = 32;
  const int one = 1;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("loopback reference: no socket");
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    throw std::runtime_error("loopback reference: no listener");
  }
  std::thread echo([listener, one] {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char message[kMessage];
    while (ReceiveAll(fd, message, kMessage) && SendAll(fd, message, kMessage)) {
    }
    ::close(fd);
  });
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected =
      client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  std::vector<double> times;
  if (connected) {
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char message[kMessage] = {};
    for (int i = 0; i < 2000; ++i) {
      message[0] = static_cast<char>(i);
      const auto start = Clock::now();
      if (!SendAll(client, message, kMessage) || !ReceiveAll(client, message, kMessage)) break;
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  if (client >= 0) {
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
  }
  if (!connected) ::shutdown(listener, SHUT_RDWR);  // ends the echo thread's wait
  echo.join();
  ::close(listener);
  if (times.size() != 2000) throw std::runtime_error("loopback reference: the connection failed");
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

struct TSetting {
  const char* Name;
  std::uint8_t Compression;
  bool Encrypted;
};
const TSetting kSettings[] = {{"c0", 0, false}, {"c0+enc", 0, true}, {"c6", 6, false}, {"c6+enc", 6, true}};

int Main() {
  InstallRemoteSessions();
  TDataEngine& engine = GetDataEngine();
  if (!engine.Initialized()) engine.Initialize("tarvel.lck");
  bench::TBenchFolder data("remote-bench-data");
  bench::TBenchFolder host("remote-bench-host");

  // The tables, made locally.
  TDataSession* local = nullptr;
  engine.StartDataSession(local);
  TDataDirectory* localDirectory = local->OpenDataDirectory("Datos", data.PathText(), false, false, true);
  std::printf("making %d records...\n", Records());
  std::fflush(stdout);
  CreateTable(*localDirectory, "people", false);
  {
    auto cursor = Open(*localDirectory, "people");
    std::vector<std::uint8_t> record(cursor->RecordSize());
    localDirectory->StartTransaction(false, nullptr);
    for (std::int32_t code = 1; code <= Records(); ++code) {
      PutPerson(*cursor, record.data(), code);
      cursor->AppendRecord(record.data(), false, true, false, false, false);
    }
    localDirectory->CommitTransaction(true, true, false);
  }

  TServer server(host.Path());
  {
    TDataSession* s = nullptr;
    engine.StartDataSession(s);
    TRemoteDataSession* admin = RemoteSessionOf(s);
    admin->SetIsRemote(true);
    admin->SetAddress("127.0.0.1");
    admin->SetPort(server.AdminPort());
    admin->SetIsEncrypted(true);
    admin->SetUserName("Admin");
    admin->SetPassword("KRSolve");
    admin->Connect();
    admin->Login();
    admin->AddRemoteDatabase("Datos", "", data.PathText());
    admin->Logout();
    engine.CloseDataSession(admin);
  }

  const std::vector<TWorkload> workloads = {
      {"scan, blocks of 100", {}, [](TDataDirectory& d) { return ScanBlocks(d, 100); }},
      {"scan, blocks of 1000", {}, [](TDataDirectory& d) { return ScanBlocks(d, 1000); }},
      {"scan, GetNextRecord", {}, ScanNext},
      {"keyed seeks", {}, Seeks},
      {"appends, one transaction", [](TDataDirectory& d) { CreateTable(d, "appends", false); }, Appends},
      {"SQL SELECT 10,000 rows", {}, Select},
      {"BLOB write 1 MB", [](TDataDirectory& d) { CreateTable(d, "blobs", true); }, WriteBlobs},
      {"BLOB read 1 MB", {}, ReadBlobs},
  };
  std::vector<std::int64_t> only;
  if (const char* text = std::getenv("TARVEL_REMOTE_BENCH_ONLY")) {
    for (char* next = const_cast<char*>(text); *next != '\0';) {
      char* end = nullptr;
      const long long number = std::strtoll(next, &end, 10);
      if (end == next) break;
      only.push_back(number);
      next = *end == ',' ? end + 1 : end;
    }
  }

  std::vector<TRemoteDataSession*> remotes;
  std::vector<TDataDirectory*> remoteDirectories;
  std::vector<TSetting> settings(std::begin(kSettings), std::end(kSettings));
  if (const std::int64_t one = EnvNumber("TARVEL_REMOTE_BENCH_SETTING", 0); one >= 1 && one <= 4)
    settings = {kSettings[one - 1]};
  for (const TSetting& setting : settings) {
    remotes.push_back(Connect(server.MainPort(), setting.Encrypted, setting.Compression));
    remoteDirectories.push_back(remotes.back()->OpenDataDirectory("Datos", "", false, false, true));
  }

  std::printf("\n%-26s %10s", "workload (seconds)", "local");
  for (const TSetting& setting : settings) std::printf(" %10s %7s", setting.Name, "ratio");
  std::printf("\n");
  for (std::size_t w = 0; w < workloads.size(); ++w) {
    if (!only.empty() && std::find(only.begin(), only.end(), static_cast<std::int64_t>(w + 1)) == only.end())
      continue;
    const TWorkload& workload = workloads[w];
    auto timed = [&](TDataDirectory& directory, std::int64_t& sum) {
      if (workload.Setup) workload.Setup(directory);
      const auto start = Clock::now();
      sum = workload.Run(directory);
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::int64_t localSum = 0;
    double localTime = 0;
    try {
      localTime = timed(*localDirectory, localSum);
    } catch (const std::exception& e) {
      std::printf("%-26s failed locally: %s\n", workload.Name, e.what());
      continue;
    }
    std::printf("%-26s %10.3f", workload.Name, localTime);
    std::fflush(stdout);
    for (std::size_t r = 0; r < remotes.size(); ++r) {
      std::int64_t sum = 0;
      try {
        const double time = timed(*remoteDirectories[r], sum);
        std::printf(" %10.3f %7.2f%s", time, time / localTime, sum == localSum ? "" : " DIFFERS");
      } catch (const std::exception& e) {
        std::printf(" %10s %7s [%s]", "failed", "", e.what());
      }
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  std::printf("\nmedian round trip of a request that does no work (microseconds):");
  for (std::size_t r = 0; r < remotes.size(); ++r)
    std::printf(" %s %.1f", settings[r].Name, MedianRoundTrip(*remotes[r]));
  std::printf("\n");
  try {
    std::printf("median round trip of 32 bytes over plain TCP on 127.0.0.1, two threads (microseconds): %.1f\n",
                MedianLoopbackRoundTrip());
  } catch (const std::exception& e) {
    std::printf("plain TCP round trip: %s\n", e.what());
  }

  for (std::size_t r = 0; r < remotes.size(); ++r) {
    remotes[r]->CloseDataDirectory(remoteDirectories[r], false);
    remotes[r]->Logout();
    engine.CloseDataSession(remotes[r]);
  }
  local->CloseDataDirectory(localDirectory, true);
  engine.CloseDataSession(local);
  return 0;
}

}  // namespace
}  // namespace tarvel::remotebench

int main() {
  try {
    return tarvel::remotebench::Main();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_remote_vs_local: %s\n", e.what());
    return 1;
  }
}
