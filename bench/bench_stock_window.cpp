// The stock window of a size/colour item of 10 x 10 cells kept in 50
// warehouses (5,000 stock rows looked up), building its rows offscreen,
// against the same 5,000 FindKey calls on a bare cursor over the stock
// table; goal: at most 3 times. The window finds the rows it already
// listed by hash, so a second build (a later activation) costs no more
// than the first.
//
// The company is made once under $TARVEL_TEST_TMP (or /tmp) and kept.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/inventory/ui/QuenzExistenciasForm.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/CostWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/PathText.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/TestWindows.h"

namespace {

using namespace tarvel;
using data::TVariant;
using ui::testing::Find;

// Two benchmarks look up the same 5,000 warehouse, size and colour combinations, one through
// FindKey and one through the stock window's row builder, and each reports an error when its count
// differs. Company writes the data on disk, Session opens it once for the whole process, and
// MatrixSettings describes the same matrix to the window. Cell and Warehouse make the key texts
// for the stored rows and for the bare lookups, so both sides must go on using them. Session has
// to run before a form is created, because it also makes the application object.
constexpr int kWarehouses = 50, kSizes = 10, kColours = 10;
const char* const kItem = "MATRIZ100";

// Cell(3, 7) gives "T3/C7", the lot text of a stock row. The axis labels in MatrixSettings are its
// two halves, "T3" and "C7", so a change of prefix must be made in both places.
std::string Cell(int X, int Y) { return "T" + std::to_string(X) + "/C" + std::to_string(Y); }
std::string Warehouse(int W) { return std::to_string(1000 + W); }

std::string DataText(const std::filesystem::path& Folder) {
  std::string text;
  os::PathTextFromNative((Folder / "Empre001" / "Data").string() + "/", text);
  return text;
}

// The demo company with 50 more warehouses and the matrix item's stock.
std::filesystem::path Company() {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  // An empty variable counts as unset and falls back to /tmp.
  const std::filesystem::path folder =
      std::filesystem::path(root != nullptr && *root ? root : "/tmp") / "tarvel-bench-stock";
  // The marker is written last, so a folder without it comes from a build that did not finish and
  // is made again from nothing. It records nothing about the contents: after changing the counts
  // or the key texts, delete the folder by hand.
  if (std::filesystem::exists(folder / "stock.done")) return folder;
  std::filesystem::remove_all(folder);
  shell::MakeDemoCompany(folder.string());
  TTarvelTable warehouses(nullptr), stock(nullptr);
  for (TTarvelTable* t : {&warehouses, &stock}) t->SetDatabaseName(DataText(folder));
  warehouses.SetTableName("Sdepositos.DAT");
  warehouses.Open();
  stock.SetTableName("SinvDep.DAT");
  stock.Open();
  for (int w = 0; w < kWarehouses; ++w) {
    warehouses.Append();
    warehouses.FieldByName("FDP_CODIGO")->SetAsString(Warehouse(w));
    warehouses.FieldByName("FDP_DESCRIPCION")->SetAsString("Almacén " + Warehouse(w));
    warehouses.FieldByName("FDP_STATUS")->SetAsBoolean(true);
    warehouses.Post();
    for (int x = 1; x <= kSizes; ++x)
      for (int y = 1; y <= kColours; ++y) {
        stock.Append();
        stock.FieldByName("FT_TIPO")->SetAsInteger(4);
        stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(kItem);
        stock.FieldByName("FT_CODIGODEPOSITO")->SetAsString(Warehouse(w));
        stock.FieldByName("FT_LOTE")->SetAsString(Cell(x, y));
        stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
        // Quantities run from 2 (T1/C1) to 20 (T10/C10), so no cell has zero stock.
        stock.FieldByName("FT_EXISTENCIA")->SetAsFloat(x + y);
        stock.FieldByName("FT_EXISTENCIADETALLADA")->SetAsFloat(0);
        stock.FieldByName("FT_PUESTO")->SetAsString("");
        stock.Post();
      }
  }
  warehouses.Close();
  stock.Close();
  std::ofstream(folder / "stock.done") << "1\n";
  return folder;
}

struct TSession {
  std::unique_ptr<shell::TSistemaFiles> Files;
  std::unique_ptr<shell::TInventarioFiles> Inventory;
};

// The initialiser runs once, on the first call: application object first, then the company, the
// settings, and last the two file modules that stay open for both benchmarks.
TSession& Session() {
  static TSession s = [] {
    // The final 0 passed to setenv keeps a platform already chosen in the environment.
    if (!QApplication::instance()) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
      qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
        if (Type != QtDebugMsg && !Text.contains("propagateSizeHints")) std::fprintf(stderr, "%s\n", qPrintable(Text));
      });
      // Qt keeps referring to argc and argv while the application object lives, so they are static
      // and not locals of the lambda.
      static int argc = 1;
      static char name[] = "bench_stock_window";
      static char* argv[] = {name, nullptr};
      new ui::TApplication(argc, argv);
    }
    const std::filesystem::path folder = Company();
    std::string base;
    os::PathTextFromNative(folder.string(), base);
    base += "\\";
    shell::FolderSettings().DirectorioBase = base;
    shell::FolderSettings().DirectorioPrograma = base;
    shell::SessionUser().UserCode = "2";
    TSession session;
    session.Files = std::make_unique<shell::TSistemaFiles>(nullptr);
    session.Files->Connect(true);
    session.Files->SistemaOpenFiles();
    session.Inventory = std::make_unique<shell::TInventarioFiles>(nullptr);
    session.Inventory->InventarioOpenFiles();
    return session;
  }();
  return s;
}

shell::TStockSettings MatrixSettings() {
  std::vector<std::string> sizes, colours;
  for (int x = 1; x <= kSizes; ++x) sizes.push_back("T" + std::to_string(x));
  for (int y = 1; y <= kColours; ++y) colours.push_back("C" + std::to_string(y));
  shell::TStockSettings s;
  s.ItemCode = kItem;
  s.StockMode = 2;
  s.ByWarehouse = true;
  s.Axes = shell::MatrixAxes(kSizes, kColours, "Talla", "Color", sizes, colours);
  return s;
}

void BM_BareFindKeys(benchmark::State& State) {
  TTarvelTable& stock = *Session().Inventory->FT_INVDEPO;
  for (auto _ : State) {
    int found = 0;
    // The refresh is inside the loop, so its cost counts in the bare time.
    stock.Refresh();
    // The key values follow the order type, item, warehouse, lot, autoincrement, with the values
    // Company stored. Each hit adds 1, which makes 50 x 10 x 10 = 5,000.
    for (int w = 0; w < kWarehouses; ++w)
      for (int x = 1; x <= kSizes; ++x)
        for (int y = 1; y <= kColours; ++y)
          found += stock.FindKey({TVariant(4), TVariant(std::string(kItem)), TVariant(Warehouse(w)),
                                  TVariant(Cell(x, y)), TVariant(0)});
    if (found != kWarehouses * kSizes * kColours) State.SkipWithError("rows missed");
  }
}
BENCHMARK(BM_BareFindKeys)->Unit(benchmark::kMillisecond)->Iterations(5);

// Arg 0: the first build; 1: the first and a second keeping the rows.
void BM_StockWindowRows(benchmark::State& State) {
  Session();
  const shell::TStockSettings settings = MatrixSettings();
  for (auto _ : State) {
    // Creating the form and giving it its settings stay out of the measured time.
    State.PauseTiming();
    ui::TFormPtr<inventory::TQuenzExistenciasForm> f(ui::TForm::Create<inventory::TQuenzExistenciasForm>(nullptr));
    f->SetStock(settings);
    State.ResumeTiming();
    f->LoadRows(false);
    // With argument 1 the time covers both builds; the cost of the second alone is the difference
    // from argument 0.
    if (State.range(0) == 1) f->LoadRows(true);
    // This also checks the second build: rows added again beside the old ones would give 10,000.
    if (Find<ui::TOwnerDrawList>(*f, "ListProductos")->Count() != kWarehouses * kSizes * kColours)
      State.SkipWithError("rows missed");
  }
}
BENCHMARK(BM_StockWindowRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
