// The serials window and the unique-code window over large items, offscreen:
// - an item with $TARVEL_BENCH_SERIALS serials (default 100,000) listed by
//   the window's load (range, filter, row objects, list rows) against a bare
//   cursor scan of the same range reading the three fields the load reads;
//   goal: at most 3 times the scan;
// - a lot item with 5,000 lots, each with its code, listed by the
//   unique-code window's delayed load against a bare scan of the lots' and
//   the codes' ranges; goal: at most 3 times the scans (the code of a lot is
//   found without a scan per lot).
// The company is made once under $TARVEL_TEST_TMP (or /tmp) and kept.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/inventory/ui/QuenzCodigoUnicoForm.h"
#include "app/inventory/ui/QuenzSerialesForm.h"
#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/PathText.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/SearchList.h"
#include "platform/ui/TestWindows.h"
#include "platform/ui/Timer.h"

namespace {

using namespace tarvel;
using data::TVariant;
using ui::testing::Find;

// Times the list loads of two windows beside plain cursor loops over the same stored rows.
// Company() fills a demo company and leaves a marker file, and Open() and Serials() hand out
// tables on it. The first of these calls may do the whole filling, so the benchmarks fetch their
// tables before the timed loop. The two serial benchmarks share one open table, while the lot
// benchmarks open their own. The window benchmarks call EnsureApplication() before they make a
// form, and check the list's row count so that a short load is not reported as a fast one.
constexpr int kLots = 5000;
constexpr const char* kSerialItem = "BENCHSER";
constexpr const char* kLotItem = "BENCHLOT";

// Read from the environment once, so the filling, the folder name and the row check agree for the
// whole run. Values outside 1 to 10,000,000, and text that does not start with a number, give the
// default: "250" gives 250, "0" and "abc" give 100000.
int ManySerials() {
  static const int count = [] {
    const char* text = std::getenv("TARVEL_BENCH_SERIALS");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 && value <= 10000000 ? static_cast<int>(value) : 100000;
  }();
  return count;
}

// Folder is the company's root, not its data folder. The caller owns the open table, and a range
// set on it later follows the index chosen here.
std::unique_ptr<TTarvelTable> Open(const std::string& Folder, const char* File, const char* Index) {
  std::string text;
  os::PathTextFromNative(Folder + "/Empre001/Data/", text);
  auto table = std::make_unique<TTarvelTable>(nullptr);
  table->SetDatabaseName(text);
  table->SetTableName(File);
  table->Open();
  table->SetIndexName(Index);
  return table;
}

// The count is part of the folder name, so runs with different counts do not share rows. A folder
// with its marker is reused as it stands: after a change to the rows written here, or to kLots, it
// must be removed by hand to be filled again.
const std::string& Company() {
  static const std::string folder = [] {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
    const std::filesystem::path f = base / ("tarvel-bench-serials-" + std::to_string(ManySerials()));
    // No marker means that the filling never ran or was cut short, so whatever is there is deleted
    // and made anew.
    if (!std::filesystem::exists(f / "serials.done")) {
      std::filesystem::remove_all(f);
      shell::MakeDemoCompany(f.string());
      auto serials = Open(f.string(), "Sseriales.DAT", "");
      for (int i = 0; i < ManySerials(); ++i) {
        serials->Append();
        serials->FieldByName("FS_CODIGOP")->SetAsString(kSerialItem);
        // The added million keeps the numbers at seven digits for the default count: SN-1000000 to
        // SN-1099999.
        serials->FieldByName("FS_SERIAL")->SetAsString("SN-" + std::to_string(1000000 + i));
        serials->FieldByName("FS_TIPO")->SetAsInteger(2);
        serials->FieldByName("FS_DEPOSITO")->SetAsString(i % 2 ? "1" : "2");
        // Every tenth serial, from i = 0 on, is stored as not visible: 10,000 of the default
        // 100,000.
        serials->FieldByName("FS_VISIBLE")->SetAsBoolean(i % 10 != 0);
        serials->Post();
      }
      auto lots = Open(f.string(), "Sinvlote.DAT", "");
      auto codes = Open(f.string(), "SCodeBar.DAT", "");
      for (int i = 0; i < kLots; ++i) {
        const std::string lot = "LOT-" + std::to_string(10000 + i);
        lots->Append();
        lots->FieldByName("FL_CODIGO")->SetAsString(kLotItem);
        lots->FieldByName("FL_TIPO")->SetAsInteger(3);
        lots->FieldByName("FL_VISIBLE")->SetAsBoolean(true);
        lots->FieldByName("FL_LOTE")->SetAsString(lot);
        lots->FieldByName("FL_RANDOM")->SetAsInteger(i);
        lots->Post();
        codes->Append();
        // The prefix and the ten-digit number make 13 digits, different for each lot: i = 0 gives
        // 7791000000000, i = 4999 gives 7791000004999.
        codes->FieldByName("FBARRA_CODE")->SetAsString("779" + std::to_string(1000000000 + i));
        codes->FieldByName("FBARRA_PRODUCTO")->SetAsString(kLotItem);
        codes->FieldByName("FBARRA_TIPO")->SetAsInteger(0);
        // The same text as the lot's FL_LOTE; this is what ties a code to its lot.
        codes->FieldByName("FBARRA_LOTETALLA")->SetAsString(lot);
        codes->Post();
      }
      // Written after the last row, because its presence alone marks the folder as complete; its
      // content is not read.
      std::ofstream(f / "serials.done") << "1\n";
    }
    return f.string();
  }();
  return folder;
}

// Does nothing when an application already exists, so each window benchmark can call it. The
// platform is set before the application is constructed, since Qt reads it then, and the final 0
// keeps a value already set in the environment.
void EnsureApplication() {
  if (QApplication::instance()) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static because QApplication keeps referring to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "bench_serials";
  static char* argv[] = {name, nullptr};
  new ui::TApplication(argc, argv);
}

// Opened at the first call and kept open until the process ends. A benchmark that sets a range on
// it should cancel it, as the next one gets the same table.
TTarvelTable& Serials() {
  static auto t = Open(Company(), "Sseriales.DAT", "");
  return *t;
}

void BM_BareSerialScan(benchmark::State& State) {
  TTarvelTable& T = Serials();
  for (auto _ : State) {
    std::size_t bytes = 0;
    int rows = 0;
    // Equal lower and upper bounds select all rows of type 2 of the item, which are the ones
    // Company() wrote.
    T.SetRange({TVariant(2), TVariant(std::string(kSerialItem))}, {TVariant(2), TVariant(std::string(kSerialItem))});
    for (T.First(); !T.Eof(); T.Next()) {
      bytes += T.FieldByName("FS_SERIAL")->AsString().size() + T.FieldByName("FS_DEPOSITO")->AsString().size();
      // Rows that are not visible are counted out but not skipped, so the three fields are read
      // for every row of the range.
      rows += T.FieldByName("FS_VISIBLE")->AsBoolean() ? 1 : 0;
    }
    T.CancelRange();
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_BareSerialScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowLoadsSerials(benchmark::State& State) {
  EnsureApplication();
  TTarvelTable& T = Serials();
  ui::TFormPtr<inventory::TQuenzSerialesForm> form(ui::TForm::Create<inventory::TQuenzSerialesForm>(nullptr));
  // The check below expects every serial, including the tenth stored with FS_VISIBLE false.
  form->FShowUnavailable = 1;
  auto* serials = Find<ui::TOvcSearchList>(*form, "ListSeriales");
  for (auto _ : State) {
    form->LoadSeriales(T, kSerialItem);
    // The same form is loaded on each pass, so this also catches a load that adds to the earlier
    // rows instead of replacing them.
    if (serials->List()->Count() != ManySerials()) State.SkipWithError("serials missed");
  }
}
BENCHMARK(BM_WindowLoadsSerials)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two independent passes, one over the 5,000 lots and one over their 5,000 codes, with no matching
// between them: the least reading that a list of lots with codes needs.
void BM_BareLotAndCodeScans(benchmark::State& State) {
  auto lots = Open(Company(), "Sinvlote.DAT", "FL_KEYLOAD");
  auto codes = Open(Company(), "SCodeBar.DAT", "KEY_PRODUCTO");
  for (auto _ : State) {
    std::size_t bytes = 0;
    lots->SetRange({TVariant(3), TVariant(std::string(kLotItem))}, {TVariant(3), TVariant(std::string(kLotItem))});
    for (lots->First(); !lots->Eof(); lots->Next())
      if (lots->FieldByName("FL_VISIBLE")->AsBoolean()) bytes += lots->FieldByName("FL_LOTE")->AsString().size();
    lots->CancelRange();
    codes->SetRange({TVariant(std::string(kLotItem))}, {TVariant(std::string(kLotItem))});
    for (codes->First(); !codes->Eof(); codes->Next())
      bytes += codes->FieldByName("FBARRA_LOTETALLA")->AsString().size() +
               codes->FieldByName("FBARRA_CODE")->AsString().size();
    codes->CancelRange();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_BareLotAndCodeScans)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each pass gets a new form, made and prepared with the timing paused. The load waits on a timer,
// and the test clock is moved past its delay only after timing resumes, so the load falls inside
// the measured time without a real wait.
void BM_WindowLoadsLotCodes(benchmark::State& State) {
  EnsureApplication();
  auto lots = Open(Company(), "Sinvlote.DAT", "");
  auto codes = Open(Company(), "SCodeBar.DAT", "");
  ui::testing::TTestClock clock;
  for (auto _ : State) {
    State.PauseTiming();
    ui::TFormPtr<inventory::TQuenzCodigoUnicoForm> form(ui::TForm::Create<inventory::TQuenzCodigoUnicoForm>(nullptr));
    shell::TUniqueCodesItem item;
    item.Codigo = kLotItem;
    item.Kind = 1;
    // The item holds plain pointers; the tables are declared outside the loop and so outlive each
    // form that uses them.
    item.CodeTable = codes.get();
    item.SourceTable = lots.get();
    form->SetUniqueCodesItem(item);
    form->PrepareShow();
    State.ResumeTiming();
    clock.Advance(inventory::kUniqueCodesLoadDelay);
    if (Find<ui::TOwnerDrawList>(*form, "ListCode")->Count() != kLots) State.SkipWithError("lots missed");
  }
}
BENCHMARK(BM_WindowLoadsLotCodes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
