// A client's account summary: the consolidated balances over every
// receivable of the company, summed by the summary window itself (type of
// each record, meter, cancel check after every record), against a bare
// cursor scan of the same records reading the same two fields. Goal: at
// most twice the scan.
//
// The receivables number $TARVEL_BENCH_RECEIVABLES (default 100,000); the
// company is made once under $TARVEL_TEST_TMP (or /tmp) and kept.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/records/ui/k7ResumenClientesForm.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/PathText.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/TestWindows.h"

namespace {

using namespace tarvel;

// Read from the environment once, so that the company's folder and the checks of both benchmarks
// use the same number. Zero, a negative number, text that is no number or a value above 10,000,000
// gives 100,000.
int Receivables() {
  static const int count = [] {
    const char* text = std::getenv("TARVEL_BENCH_RECEIVABLES");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 && value <= 10000000 ? static_cast<int>(value) : 100000;
  }();
  return count;
}

// A demo company with Count more receivables (types 1 to 13 in turn, 500
// clients), made once and kept.
std::string Company(int Count) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  const std::filesystem::path folder = base / ("tarvel-bench-receivables-" + std::to_string(Count));
  // The marker is written last, so a build that was interrupted has none: the next run deletes
  // what is left of the folder and starts again. The count is part of the folder's name, so
  // companies of different sizes stay side by side.
  if (!std::filesystem::exists(folder / "receivables.done")) {
    std::filesystem::remove_all(folder);
    shell::MakeDemoCompany(folder.string());
    std::string text;
    os::PathTextFromNative(folder.string() + "/Empre001/Data/", text);
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("BenchReceivables");
    database.SetDirectory(text);
    database.Open();
    TTarvelTable t(nullptr);
    t.SetDatabaseName("BenchReceivables");
    t.SetTableName("Scuentasxcobrar.DAT");
    t.Open();
    data::TField* client = t.FieldByName("FCC_RESPONSABLE");
    data::TField* type = t.FieldByName("FCC_TIPOTRANSACCION");
    data::TField* pending = t.FieldByName("FCC_SALDODOCUMENTO");
    char code[16];
    for (int n = 0; n < Count; ++n) {
      // One transaction per 1,000 records, the last one possibly shorter: with Count 2,500 the
      // commits come after n = 999, 1999 and 2499.
      if (n % 1000 == 0) database.StartTransaction();
      t.Append();
      std::snprintf(code, sizeof code, "B%05d", n % 500);
      client->SetAsString(code);
      type->SetAsInteger(n % 13 + 1);
      // Clients repeat after 500 records, types after 13 and amounts after 997. These share no
      // factor, so the same combination comes back only after 6,480,500 records.
      pending->SetAsCurrency(static_cast<std::int64_t>(n % 997) * 10000);
      t.Post();
      if (n % 1000 == 999 || n == Count - 1) database.Commit();
    }
    t.Close();
    std::ofstream(folder / "receivables.done") << Count << "\n";
  }
  return folder.string();
}

// What both benchmarks work on. Form is a plain pointer that this struct does not delete.
struct TSetup {
  std::unique_ptr<shell::TSistemaFiles> Sistema;
  std::unique_ptr<shell::TClientesFiles> Clientes;
  records::Tk7ResumenClientesForm* Form = nullptr;
};

// Runs once, at the first call. Both benchmarks call it before their timed loop, so making the
// company and opening its files is not measured. The application object must exist before the
// form, and the folder settings are filled in before the file objects are made.
TSetup& Setup() {
  static TSetup setup = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt needs argc and argv to stay valid as long as the application object, hence the statics.
    static int argc = 1;
    static char name[] = "bench_account_summary";
    static char* argv[] = {name, nullptr};
    new ui::TApplication(argc, argv);
    std::string base;
    os::PathTextFromNative(Company(Receivables()), base);
    base += "\\";
    shell::FolderSettings().DirectorioBase = base;
    shell::FolderSettings().DirectorioPrograma = base;
    TSetup s;
    s.Clientes = std::make_unique<shell::TClientesFiles>(nullptr);
    s.Sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
    s.Sistema->Connect(false);
    s.Clientes->ClientesOpenFiles(false);
    s.Form = ui::TForm::Create<records::Tk7ResumenClientesForm>(nullptr);
    return s;
  }();
  return setup;
}

void BM_BareScan(benchmark::State& State) {
  TTarvelTable* t = Setup().Clientes->FCC_CLIENTE;
  for (auto _ : State) {
    double balance = 0, advances = 0;
    int count = 0;
    // The fields are looked up once per pass, not per record, to keep the baseline down to moving
    // the cursor and reading two values.
    data::TField* type = t->FieldByName("FCC_TIPOTRANSACCION");
    data::TField* pending = t->FieldByName("FCC_SALDODOCUMENTO");
    for (t->First(); !t->Eof(); t->Next()) {
      const int k = type->AsInteger();
      // Types 1 to 3 go to the balance and the others to the advances: of 13 added records in a
      // row, 3 and 10.
      if (k <= 3) balance += pending->AsFloat();
      else advances += pending->AsFloat();
      ++count;
    }
    // A lower bound, not an equality, as the demo company may have receivables of its own besides
    // the added ones.
    if (count < Receivables()) State.SkipWithError("records missed");
    benchmark::DoNotOptimize(balance + advances);
  }
}
// Three passes, fixed; the time reported is that of one whole scan.
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConsolidatedSum(benchmark::State& State) {
  records::Tk7ResumenClientesForm& form = *Setup().Form;
  // The labels are found outside the timed loop, which then holds just the summing and its updates
  // of the window.
  auto* net = ui::testing::Find<QLabel>(form, "LabelTotalNeto");
  auto* advances = ui::testing::Find<QLabel>(form, "LabelTotalAdelanto");
  auto* balance = ui::testing::Find<QLabel>(form, "LabelTotalSaldo");
  for (auto _ : State) {
    // New totals for each pass, so that no pass adds to the sums of the one before.
    records::RegResumenCliente totals;
    form.SumReceivables({}, totals, net, advances, balance);
    if (form.FSummed < Receivables()) State.SkipWithError("records missed");
    benchmark::DoNotOptimize(totals.Saldo);
  }
}
BENCHMARK(BM_ConsolidatedSum)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
