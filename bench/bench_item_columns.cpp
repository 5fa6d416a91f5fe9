// The items window's computed columns while paging: opening (the first
// page of VisibleRows + 5 rows), ten Page Downs and End, each shown row
// reading its item's cost record (SFixed, "B" + code), its stock rows
// (SinvDep over (4, code)) and formatting all 16 computed columns, as the
// window's cells do; over 100,000 items against 1,000. Goal: at most
// twice (only shown rows read their cost record and stock).
//
// The items number $TARVEL_BENCH_ITEMS (default 100,000); the companies
// are made once under $TARVEL_TEST_TMP (or /tmp) and kept.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/records/core/ItemColumns.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/PathText.h"

namespace {

using namespace tarvel;

constexpr int kVisibleRows = 16;
constexpr int kBufferRows = kVisibleRows + 5;
const std::string kLayout(21, '1');

int ManyItems() {
  static const int count = [] {
    const char* text = std::getenv("TARVEL_BENCH_ITEMS");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 && value <= 10000000 ? static_cast<int>(value) : 100000;
  }();
  return count;
}

std::string DataFolder(const std::filesystem::path& Folder) {
  std::string text;
  os::PathTextFromNative(Folder.string() + "/Empre001/Data/", text);
  return text;
}

std::unique_ptr<TTarvelTable> Open(const std::string& Data, const char* File) {
  auto t = std::make_unique<TTarvelTable>(nullptr);
  t->SetDatabaseName(Data);
  t->SetTableName(File);
  t->Open();
  return t;
}

// A demo company with Count more items, each with a cost record and two
// stock rows, made once and kept.
std::string Company(int Count) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  const std::filesystem::path folder = base / ("tarvel-bench-items-" + std::to_string(Count));
  if (!std::filesystem::exists(folder / "items.done")) {
    std::filesystem::remove_all(folder);
    shell::MakeDemoCompany(folder.string());
    const std::string data = DataFolder(folder);
    auto items = Open(data, "Sinventario.DAT");
    auto fixed = Open(data, "SFixed.DAT");
    auto stock = Open(data, "SinvDep.DAT");
    char code[16];
    for (int i = 0; i < Count; ++i) {
      std::snprintf(code, sizeof code, "B%07d", i);
      items->Append();
      items->FieldByName("FI_CODIGO")->SetAsString(code);
      items->FieldByName("FI_DESCRIPCION")->SetAsString(std::string("Artículo ") + code);
      items->FieldByName("FI_CLASIFICACION")->SetAsInteger(0);
      items->FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(0);
      items->FieldByName("FI_EXISTDECIMAL")->SetAsBoolean(true);
      items->Post();
      shell::TRegCostosBuffer r{};
      shell::SetCurrency(r.data(), shell::RegCostos::CostoPromedio, 100000 + i);
      for (int l = 1; l <= 6; ++l)
        shell::SetCurrency(r.data() + shell::RegCostos::Level(l), shell::RegNivelPrecio::SinImpuesto, 200000 + i);
      shell::WriteItemCosts(*fixed, code, r.data());
      for (const char* w : {"1", "2"}) {
        stock->Append();
        stock->FieldByName("FT_TIPO")->SetAsInteger(4);
        stock->FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
        stock->FieldByName("FT_CODIGODEPOSITO")->SetAsString(w);
        stock->FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(i);
        stock->FieldByName("FT_EXISTENCIA")->SetAsFloat(5);
        stock->FieldByName("FT_VISIBLE")->SetAsBoolean(true);
        stock->Post();
      }
    }
    std::ofstream(folder / "items.done") << Count << "\n";
  }
  return folder.string();
}

struct TTables {
  std::unique_ptr<TTarvelTable> Items, Fixed, Stock;
};
TTables& Tables(int Count) {
  static std::map<int, TTables> tables;
  TTables& t = tables[Count];
  if (!t.Items) {
    const std::string data = DataFolder(Company(Count));
    t.Items = Open(data, "Sinventario.DAT");
    t.Fixed = Open(data, "SFixed.DAT");
    t.Stock = Open(data, "SinvDep.DAT");
  }
  return t;
}

// The computed cells of up to Rows items from the current one.
std::size_t FillRows(TTables& T, int Rows) {
  const records::TItemCellSettings settings;
  const std::vector<int> positions = records::ComputedPositions(kLayout);
  std::size_t bytes = 0;
  shell::TRegCostosBuffer record{};
  for (int i = 0; i < Rows && !T.Items->Eof(); ++i) {
    const std::string code = T.Items->FieldByName("FI_CODIGO")->AsString();
    shell::ReadItemCosts(*T.Fixed, code, record.data());
    std::vector<records::TStockRow> rows;
    T.Stock->SetRange({data::TVariant(4), data::TVariant(code)}, {data::TVariant(4), data::TVariant(code)});
    for (T.Stock->First(); !T.Stock->Eof(); T.Stock->Next())
      rows.push_back({T.Stock->FieldByName("FT_VISIBLE")->AsBoolean(),
                      T.Stock->FieldByName("FT_CODIGODEPOSITO")->AsString(),
                      T.Stock->FieldByName("FT_EXISTENCIA")->AsFloat(), 0, 0});
    T.Stock->CancelRange();
    for (int p : positions) {
      if (p == 14)
        bytes += records::StockCell(records::StockSum(rows, kLayout, [](const std::string&) { return true; }), true,
                                    settings)
                     .size();
      else
        bytes += records::RecordCell(p, kLayout, record.data(), settings).size();
    }
    T.Items->Next();
  }
  return bytes;
}

void BM_ComputedColumnsPaging(benchmark::State& State) {
  const int items = State.range(0) == 0 ? ManyItems() : static_cast<int>(State.range(0));
  TTables& T = Tables(items);
  for (auto _ : State) {
    std::size_t bytes = 0;
    T.Items->Refresh();
    const int count = T.Items->RecordCount();
    T.Items->First();
    bytes += FillRows(T, kBufferRows);
    int position = 0;
    const int max = count - kVisibleRows;
    for (int i = 0; i < 10; ++i) {
      position = std::min(position + kVisibleRows, max);
      T.Items->SetRecNo(position);
      T.Items->Next();
      bytes += FillRows(T, kBufferRows);
    }
    T.Items->SetRecNo(count - kVisibleRows + 1);
    bytes += FillRows(T, kBufferRows);
    benchmark::DoNotOptimize(bytes);
  }
}
// Arg 0 stands for the large size ($TARVEL_BENCH_ITEMS).
BENCHMARK(BM_ComputedColumnsPaging)->Arg(1000)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace


