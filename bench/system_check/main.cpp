// The system check of the fixed values over 100,000 items with three stock
// rows each (every item's fixed row present, its order quantities
// matching: the common case of a run), against one scan of the items
// table plus one of the stock table in the same run, on a local session.
// Goal: at most 4 times the two scans.
//
// The company is made once under $TARVEL_TEST_TMP (or /tmp) and kept.
// Usage: bench_system_check [items]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/maintenance/core/SystemCheck.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/PathText.h"

namespace {

using namespace tarvel;

std::string Text(const std::filesystem::path& Native) {
  std::string text;
  os::PathTextFromNative(Native.string(), text);
  return text;
}

// The company folder with Count items, their stock rows and fixed rows.
std::filesystem::path Company(int Count) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  const std::filesystem::path folder = base / ("tarvel-bench-system-check-" + std::to_string(Count));
  if (std::filesystem::exists(folder / "items.done")) return folder;
  std::filesystem::remove_all(folder);
  shell::MakeDemoCompany(folder.string(), shell::ShellDemoWriters());
  const std::string data = Text(folder / "Empre001" / "Data") + "\\";
  TTarvelTable items(nullptr), stock(nullptr), fixed(nullptr);
  const std::pair<TTarvelTable*, const char*> tables[] = {
      {&items, "Sinventario.DAT"}, {&stock, "SinvDep.DAT"}, {&fixed, "SFixed.DAT"}};
  for (const auto& [t, name] : tables) {
    t->SetDatabaseName(data);
    t->SetTableName(name);
    t->Open();
  }
  for (int i = 0; i < Count; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "B%07d", i);
    items.Append();
    items.FieldByName("FI_CODIGO")->SetAsString(code);
    items.FieldByName("FI_CATEGORIA")->SetAsString("CAT01");
    items.Post();
    for (int w = 1; w <= 3; ++w) {
      stock.Append();
      stock.FieldByName("FT_TIPO")->SetAsInteger(4);
      stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
      stock.FieldByName("FT_CODIGODEPOSITO")->SetAsString(std::to_string(w));
      stock.FieldByName("FT_EXISTENCIA")->SetAsFloat(w);
      stock.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsFloat(1);
      stock.Post();
    }
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_EXISTENCIA")->SetAsFloat(6);
    fixed.FieldByName("FX_EXISTENCIAPEDIDO")->SetAsFloat(3);
    fixed.FieldByName("FX_EXISTENCIAAPARTADA")->SetAsFloat(0);
    fixed.FieldByName("FX_EXISTENCIAORDENCOMPRA")->SetAsFloat(0);
    fixed.Post();
  }
  items.Close();
  stock.Close();
  fixed.Close();
  GetEngineInstance()->SetActive(false);
  std::filesystem::remove(folder / "k7Server.lck");
  std::ofstream(folder / "items.done") << Count << "\n";
  return folder;
}

double Seconds(const std::chrono::steady_clock::time_point& Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::filesystem::path folder = Company(count);
  shell::FolderSettings().DirectorioBase = Text(folder) + "\\";
  shell::FolderSettings().DirectorioPrograma = shell::FolderSettings().DirectorioBase;
  const std::string data = shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioDatos;
  // The two scans on a table of its own (default session), and through
  // the program's session as the check reads (TSistemaFiles.OpenTable:
  // strict change detection, a table read lock at every move).
  double scans = 0, programScans = 0, check = 0;
  int created = 0, refreshed = 0;
  const auto keep = [](double& Best, double Seconds, int Round) {
    if (Round == 0 || Seconds < Best) Best = Seconds;
  };
  for (int round = 0; round < 3; ++round) {
    for (bool program : {false, true}) {
      // One scan of each table, reading the fields the check reads.
      shell::TSistemaFiles files(nullptr);
      if (program) files.Connect(false);
      const auto start = std::chrono::steady_clock::now();
      double sum = 0;
      for (const char* name : {"Sinventario.DAT", "SinvDep.DAT"}) {
        TTarvelTable t(nullptr);
        if (program) {
          files.OpenTable(&t, name, data, files.k7DataBaseI, true);
        } else {
          t.SetDatabaseName(data);
          t.SetTableName(name);
          t.Open();
        }
        data::TField* f = t.FindField(std::string(name) == "SinvDep.DAT" ? "FT_EXISTENCIA" : "FI_CATEGORIA");
        for (t.First(); !t.Eof(); t.Next()) sum += static_cast<double>(f->AsString().size());
        t.Close();
      }
      keep(program ? programScans : scans, Seconds(start), round);
      if (sum < 0) std::printf("-");
    }
    {
      shell::TSistemaFiles files(nullptr);
      files.Connect(false);
      maintenance::TSystemCheck run(files);
      const auto start = std::chrono::steady_clock::now();
      run.ChequearSistema();
      keep(check, Seconds(start), round);
      created = run.Created();
      refreshed = run.Refreshed();
    }
  }
  std::printf("items %d (3 stock rows each), best of 3 runs\n", count);
  std::printf("  two scans (items + stock), own session  : %8.3f s\n", scans);
  std::printf("  two scans, the program's session       : %8.3f s\n", programScans);
  std::printf("  system check                           : %8.3f s  (rows created %d, refreshed %d)\n", check, created,
              refreshed);
  std::printf("  ratio to the scans on their own session : %8.2f  (goal: at most 4)\n", check / scans);
  std::printf("  ratio to the scans the program makes    : %8.2f\n", check / programScans);
  return 0;
}
