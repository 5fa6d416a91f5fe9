// The price export: the exchange window writes the sale prices of every
// item (filters, cost record read and restored, cost block written, meter
// and cancel check) against a bare scan of the items that reads each
// item's FX_COSTOS, in the same run. Goal: at most three times the scan.
//
// The items number $TARVEL_BENCH_ITEMS (default 100,000); the company is
// made once under $TARVEL_TEST_TMP (or /tmp) and kept.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/maintenance/core/PriceExchange.h"
#include "app/maintenance/ui/QuenzImportarPreciosForm.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/PathText.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/ModalRun.h"

namespace {

using namespace tarvel;

// Only 1 to 10,000,000 is accepted; anything else, text without a leading number included, gives
// 100,000. The value is fixed at the first call.
int Items() {
  static const int count = [] {
    const char* text = std::getenv("TARVEL_BENCH_ITEMS");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 && value <= 10000000 ? static_cast<int>(value) : 100000;
  }();
  return count;
}

// A demo company with Count more items, each with its cost record.
std::string Company(int Count) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  const std::filesystem::path folder = base / ("tarvel-bench-price-items-" + std::to_string(Count));
  // The marker is written after both tables are closed, so a folder without it is an unfinished
  // build and is made afresh.
  if (!std::filesystem::exists(folder / "items.done")) {
    std::filesystem::remove_all(folder);
    shell::MakeDemoCompany(folder.string());
    std::string text;
    os::PathTextFromNative(folder.string() + "/Empre001/Data/", text);
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("BenchPriceItems");
    database.SetDirectory(text);
    database.Open();
    TTarvelTable items(nullptr), fixed(nullptr);
    items.SetDatabaseName("BenchPriceItems");
    items.SetTableName("Sinventario.DAT");
    items.Open();
    fixed.SetDatabaseName("BenchPriceItems");
    fixed.SetTableName("SFixed.DAT");
    fixed.Open();
    char code[16];
    for (int n = 0; n < Count; ++n) {
      // Item and cost record go into the same transaction, 1,000 items at a time; the last item
      // commits whatever is left.
      if (n % 1000 == 0) database.StartTransaction();
      std::snprintf(code, sizeof code, "P%06d", n);
      items.Append();
      items.FieldByName("FI_CODIGO")->SetAsString(code);
      items.FieldByName("FI_DESCRIPCION")->SetAsString(std::string("Producto ") + code);
      items.FieldByName("FI_CATEGORIA")->SetAsString("CAT01");
      items.Post();
      shell::TRegCostosBuffer r{};
      // Costs repeat after 997 items: n = 0 gives 10000, n = 996 gives 9970000 and n = 997 gives
      // 10000 again. The six price levels use n % 997 + 10, so a price is 90000 above its cost.
      shell::SetCurrency(r.data(), shell::RegCostos::CostoPromedio, (n % 997 + 1) * 10000);
      for (int level = 1; level <= 6; ++level)
        shell::SetCurrency(r.data(), shell::RegCostos::Level(level) + shell::RegNivelPrecio::SinImpuesto,
                           (n % 997 + 10) * 10000);
      shell::WriteItemCosts(fixed, code, r.data());
      if (n % 1000 == 999 || n == Count - 1) database.Commit();
    }
    items.Close();
    fixed.Close();
    std::ofstream(folder / "items.done") << Count << "\n";
  }
  return folder.string();
}

// Shared by both benchmarks: the connection, the exchange window and the number of items each pass
// has to cover.
struct TSetup {
  std::unique_ptr<shell::TSistemaFiles> Sistema;
  maintenance::TQuenzImportarPreciosForm* Form = nullptr;
  int Total = 0;
};

// Runs its body once, on the first call, which both benchmarks make before their timed loop.
TSetup& Setup() {
  static TSetup setup = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's application object refers to argc and argv for as long as it lives, so they are static
    // rather than locals of this lambda.
    static int argc = 1;
    static char name[] = "bench_price_export";
    static char* argv[] = {name, nullptr};
    // Qt needs its application object before any window is created, so this comes ahead of the
    // form and stays for the whole run.
    new ui::TApplication(argc, argv);
    std::string base;
    os::PathTextFromNative(Company(Items()), base);
    // The exchange folder below is plain concatenation, so the base has to end in a separator.
    base += "\\";
    shell::FolderSettings().DirectorioBase = base;
    shell::FolderSettings().DirectorioPrograma = base;
    TSetup s;
    s.Sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
    s.Sistema->Connect(false);
    s.Form = ui::TForm::Create<maintenance::TQuenzImportarPreciosForm>(nullptr);
    s.Form->ExchangeFolder = shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioLocal;
    TTarvelTable items(nullptr);
    shell::OpenDataTable(&items, "Sinventario", true);
    // Counted from the table rather than taken from Items(), so that items the demo company brings
    // itself are included.
    s.Total = items.RecordCount();
    items.Close();
    return s;
  }();
  return setup;
}

// The yardstick: walks the items in order and fetches each one's cost record by key, with the
// tables opened anew in each pass.
void BM_ScanWithCosts(benchmark::State& State) {
  Setup();
  for (auto _ : State) {
    TTarvelTable items(nullptr), fixed(nullptr);
    shell::OpenDataTable(&items, "Sinventario", true);
    shell::OpenDataTable(&fixed, "SFixed", true);
    data::TField* code = items.FieldByName("FI_CODIGO");
    data::TField* costs = fixed.FieldByName("FX_COSTOS");
    shell::TRegCostosBuffer r{};
    std::int64_t sum = 0;
    int count = 0;
    for (items.First(); !items.Eof(); items.Next()) {
      // An item with no cost record adds nothing to the sum but still counts as visited.
      if (fixed.FindKey({data::TVariant("B"), data::TVariant(code->AsString())})) {
        shell::ReadCostBlob(*costs, r.data());
        sum += r[shell::RegCostos::CostoPromedio];
      }
      ++count;
    }
    // A scan that stops short would make the export look slow by comparison, so it is reported as
    // an error.
    if (count < Setup().Total) State.SkipWithError("items missed");
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ScanWithCosts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PriceExport(benchmark::State& State) {
  maintenance::TQuenzImportarPreciosForm& form = *Setup().Form;
  // The window keeps its folder as platform text; the file check needs the native path.
  const std::string file = os::NativePathFromUtf8(form.ExchangeFolder + maintenance::kExchangeFileName);
  for (auto _ : State) {
    // The answer is queued before each export because Exportar shows its closing message modally,
    // and nobody is there to press OK.
    ui::testing::AnswerNextModal(ui::mrOk);  // "Proceso concluido con éxito. ..."
    form.Exportar();
    // The file check is kept out of the measured time.
    State.PauseTiming();
    const auto size = std::filesystem::file_size(file);
    // The file must hold 600 bytes plus 2307 per item: 1,000 items make 2,307,600 bytes. The test
    // is for equality, so surplus data fails as well, and a change to the file's layout has to be
    // followed here.
    if (size != 600 + static_cast<std::uintmax_t>(Setup().Total) * 2307) State.SkipWithError("items missed");
    State.ResumeTiming();
  }
}
// The same three passes as the scan, so both averages rest on equal counts.
BENCHMARK(BM_PriceExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
