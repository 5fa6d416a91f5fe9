// The daily sales report's reading of the operation headers: one day's
// invoices, returns and lay-aways of the processed, pending and transit
// statuses through the date index (ScanSalesHeaders, as the sales report
// library reads them, with the fields the report takes of each row),
// against bare range scans of the same day on the same index: the rows the
// report must visit (every kind and status it reads, nothing else done per
// row), and for scale the day's processed invoices alone.
// Over 1,000,000 headers spread over 1,000 days; goal: the report's
// reading at most twice the bare scan of the rows it visits.
//
// The company is made once under $TARVEL_TEST_TMP (or /tmp) and kept.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/reports/core/SalesScan.h"
#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"

namespace {

using namespace tarvel;
using data::TVariant;

constexpr int kHeaders = 1000000;
constexpr int kDays = 1000;

TDateTime FirstDay() {
  TDateTime d = 0;
  TryEncodeDate(2020, 1, 1, d);
  return d;
}

std::string SalesDataFolder() {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  const std::filesystem::path folder = base / "tarvel-bench-sales-daily";
  if (!std::filesystem::exists(folder / "sales.done")) {
    std::filesystem::remove_all(folder);
    shell::MakeDemoCompany(folder.string(), {});
    std::string text;
    os::PathTextFromNative((folder / "Empre001" / "Data").string() + "/", text);
    TTarvelTable t(nullptr);
    t.SetDatabaseName(text);
    t.SetTableName("SOperacionInv.DAT");
    // Opened exclusively, the rows are written a batch at a time rather
    // than committed one by one.
    t.SetExclusive(true);
    t.Open();
    const int kinds[] = {11, 11, 11, 12, 14, 9, 10, 13};
    for (int i = 0; i < kHeaders; ++i) {
      char document[16];
      std::snprintf(document, sizeof document, "%08d", i);
      t.Append();
      t.FieldByName("FTI_TIPO")->SetAsInteger(kinds[i % 8]);
      t.FieldByName("FTI_STATUS")->SetAsInteger(i % 5 == 0 ? 2 : 1);
      t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FTI_USER")->SetAsInteger(1);
      t.FieldByName("FTI_DOCUMENTO")->SetAsString(document);
      t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(FirstDay() + (i / 8) % kDays);
      t.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
      t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(100000 + i);
      t.Post();
      if (i % 20000 == 19999) t.FlushBuffers();
    }
    t.Close();
    GetEngineInstance()->SetActive(false);
    std::ofstream(folder / "sales.done") << kHeaders << "\n";
  }
  std::string text;
  os::PathTextFromNative((folder / "Empre001" / "Data").string() + "/", text);
  return text;
}

TTarvelTable& SalesHeaders() {
  static std::unique_ptr<TTarvelTable> t;
  if (!t) {
    t = std::make_unique<TTarvelTable>(nullptr);
    t->SetDatabaseName(SalesDataFolder());
    t->SetTableName("SOperacionInv.DAT");
    t->Open();
  }
  return *t;
}

const TDateTime kDay = FirstDay() + 500;

// The bare scan: the day's processed invoices on the date index.
void BM_BareRangeOfTheDay(benchmark::State& state) {
  TTarvelTable& t = SalesHeaders();
  t.SetIndexName("FTI_KEYFECHA");
  std::int64_t rows = 0;
  for (auto _ : state) {
    t.SetRange({TVariant::FromInt(11), TVariant::FromInt(1), TVariant::FromDate(kDay)},
               {TVariant::FromInt(11), TVariant::FromInt(1), TVariant::FromDate(kDay)});
    for (t.First(); !t.Eof(); t.Next()) ++rows;
    t.CancelRange();
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// The bare scan of the rows the daily report visits: the day's ranges of
// its three kinds and three statuses, nothing read from the rows.
void BM_BareRangesOfTheReport(benchmark::State& state) {
  TTarvelTable& t = SalesHeaders();
  t.SetIndexName("FTI_KEYFECHA");
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (int kind : {11, 12, 14})
      for (int status : {1, 2, 4}) {
        t.SetRange({TVariant::FromInt(kind), TVariant::FromInt(status), TVariant::FromDate(kDay)},
                   {TVariant::FromInt(kind), TVariant::FromInt(status), TVariant::FromDate(kDay)});
        for (t.First(); !t.Eof(); t.Next()) ++rows;
      }
    t.CancelRange();
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// The daily report's reading: three kinds, three statuses, the fields read.
void BM_DailyReportHeaders(benchmark::State& state) {
  TTarvelTable& t = SalesHeaders();
  reports::TSalesHeaderScan scan;
  scan.Kinds = {11, 12, 14};
  scan.Statuses = {1, 2, 4};
  scan.Desde = scan.Hasta = kDay;
  std::int64_t rows = 0;
  data::Currency total = 0;
  for (auto _ : state) {
    reports::ScanSalesHeaders(t, scan, [&] {
      ++rows;
      total += t.FieldByName("FTI_TOTALNETO")->AsCurrency();
      benchmark::DoNotOptimize(t.FieldByName("FTI_USER")->AsInteger());
    });
  }
  benchmark::DoNotOptimize(total);
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_BareRangeOfTheDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRangesOfTheReport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DailyReportHeaders)->Unit(benchmark::kMicrosecond);

}  // namespace
