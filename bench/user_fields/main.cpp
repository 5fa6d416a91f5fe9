// Adding one user-defined field to a master of 100,000 records
// (config::AddUserFields: the next free name looked up, the configuration
// row posted, the table altered and repaired) against a bare AlterTable
// of the same change followed by RepairTable, on copies of the same table,
// in one run. Goal: at most 1.2 times the bare alteration.
//
// The records number $TARVEL_BENCH_CLIENTS (default 100,000); the demo
// company is made once under $TARVEL_TEST_TMP (or /tmp) and kept; each
// measurement works on a fresh copy of its clients and their field
// configuration. Prints the best of three runs of each and the ratio.

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config/core/UserFieldsUpdate.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoRecords.h"
#include "engine/components/TarvelDefs.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvel;

int Clients() {
  const char* text = std::getenv("TARVEL_BENCH_CLIENTS");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 && value <= 10000000 ? static_cast<int>(value) : 100000;
}

fs::path Root() {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  return root != nullptr && *root ? root : "/tmp";
}

// The demo company with Count clients, made once and kept.
fs::path Company(int Count) {
  const fs::path folder = Root() / ("tarvel-bench-clients-" + std::to_string(Count));
  if (!fs::exists(folder / "clients.done")) {
    fs::remove_all(folder);
    shell::MakeDemoCompany(folder.string());
    shell::FillDemoClients(folder.string(), Count);
    std::ofstream(folder / "clients.done") << Count << "\n";
  }
  return folder;
}

std::string Text(const fs::path& Folder) {
  std::string text;
  os::PathTextFromNative(Folder.string() + "/", text);
  return text;
}

// A fresh work folder holding copies of the clients and their field
// configuration.
fs::path FreshCopy(const fs::path& Company) {
  const fs::path work = Root() / "tarvel-bench-user-fields";
  fs::remove_all(work);
  fs::create_directories(work);
  // The files of a table, whatever the letter case of their names.
  auto copy = [&](const fs::path& Folder, const std::string& Stem) {
    for (const auto& entry : fs::directory_iterator(Folder)) {
      std::string s = entry.path().stem().string();
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (s == Stem) fs::copy_file(entry.path(), work / entry.path().filename());
    }
  };
  copy(Company / "Empre001" / "Data", "sclientes");
  copy(Company / "Empre001" / "FileConfig", "sclientesconfig");
  return work;
}

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double AddOneUserField(const fs::path& Company) {
  const std::string folder = Text(FreshCopy(Company));
  TTarvelTable config(nullptr);
  config.SetDatabaseName(folder);
  config.SetTableName("Sclientesconfig.DAT");
  config.Open();
  TTarvelTable master(nullptr);
  master.SetDatabaseName(folder);
  master.SetTableName("Sclientes.DAT");
  std::vector<config::TUserFieldEntry> entries{{"", "Color", "Indique el color", "Alfanumerico", true}};
  const auto start = std::chrono::steady_clock::now();
  config::AddUserFields(config, master, nullptr, entries);
  return Seconds(start);
}

double BareAlteration(const fs::path& Company) {
  const std::string folder = Text(FreshCopy(Company));
  TTarvelTable master(nullptr);
  master.SetDatabaseName(folder);
  master.SetTableName("Sclientes.DAT");
  const auto start = std::chrono::steady_clock::now();
  master.TarvelFieldDefs().Update();
  master.TarvelIndexDefs().Update();
  master.TarvelFieldDefs().Add("ZZCAMPO_001", data::ftString, 60);
  config::AlterToDefinitions(master);
  master.RepairTable();
  return Seconds(start);
}

}  // namespace

int main() {
  TTarvelEngine engine(nullptr);
  if (!engine.Active()) {
    engine.SetLockFileName("k7Server.lck");
    engine.SetActive(true);
  }
  const int count = Clients();
  const fs::path company = Company(count);
  double add = 1e9, bare = 1e9;
  for (int run = 0; run < 3; ++run) {
    bare = std::min(bare, BareAlteration(company));
    add = std::min(add, AddOneUserField(company));
  }
  fs::remove_all(Root() / "tarvel-bench-user-fields");
  std::printf("%-44s %10s\n", "user-defined field, records", std::to_string(count).c_str());
  std::printf("%-44s %10.3f s\n", "AlterTable + RepairTable", bare);
  std::printf("%-44s %10.3f s\n", "AddUserFields (row, alteration, repair)", add);
  std::printf("%-44s %10.2f   (goal: at most 1.20)\n", "ratio", add / bare);
  std::fflush(stdout);  // the table stands whatever the process's end does
  return 0;
}
