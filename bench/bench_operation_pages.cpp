// The operation inquiry's last page over the headers of one kind and
// status, through the table component on a local session: the range of
// the document index (kind 11, status 1), the last record, the move back
// of VisibleRows - 1 records and the reading of a page, every field as
// text (the steps of the window's End key and of its opening at the end,
// which page by relative moves, never by record number). Over 100,000
// headers of that kind and status (among as many of other kinds) against
// 1,000; goal: at most twice.
//
// The demo companies are made once under $TARVEL_TEST_TMP (or /tmp) and
// kept.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/PathText.h"

namespace {

using namespace tarvel;
using data::TVariant;

constexpr int kVisibleRows = 16;

std::string DataFolder(int Count) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  const std::filesystem::path folder = base / ("tarvel-bench-operations-" + std::to_string(Count));
  if (!std::filesystem::exists(folder / "operations.done")) {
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
    // Count invoices processed, and as many documents of other kinds and
    // statuses around them.
    for (int i = 0; i < 2 * Count; ++i) {
      const bool mine = i % 2 == 0;
      char document[16];
      std::snprintf(document, sizeof document, "%08d", i);
      t.Append();
      t.FieldByName("FTI_TIPO")->SetAsInteger(mine ? 11 : 9 + i % 6);
      t.FieldByName("FTI_STATUS")->SetAsInteger(mine ? 1 : 2);
      t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FTI_USER")->SetAsInteger(1);
      t.FieldByName("FTI_DOCUMENTO")->SetAsString(document);
      t.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
      t.FieldByName("FTI_TOTALPRECIO")->SetAsCurrency(100000 + i);
      t.Post();
      if (i % 20000 == 19999) t.FlushBuffers();
    }
    t.Close();
    GetEngineInstance()->SetActive(false);
    std::ofstream(folder / "operations.done") << Count << "\n";
  }
  std::string text;
  os::PathTextFromNative((folder / "Empre001" / "Data").string() + "/", text);
  return text;
}

TTarvelTable& Headers(int Count) {
  static std::map<int, std::unique_ptr<TTarvelTable>> tables;
  auto& t = tables[Count];
  if (!t) {
    t = std::make_unique<TTarvelTable>(nullptr);
    t->SetDatabaseName(DataFolder(Count));
    t->SetTableName("SOperacionInv.DAT");
    t->Open();
    t->SetIndexName("FTI_KEYDOCUMENTO");
  }
  return *t;
}

void BM_LastPage(benchmark::State& State) {
  TTarvelTable& T = Headers(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    T.SetRange({TVariant(11), TVariant(1)}, {TVariant(11), TVariant(1)});
    T.Last();
    for (int i = 0; i < kVisibleRows - 1 && !T.Bof(); ++i) T.MoveBy(-1);
    std::size_t bytes = 0;
    int rows = 0;
    for (; rows < kVisibleRows && !T.Eof(); ++rows) {
      for (int f = 0; f < T.FieldCount(); ++f) bytes += T.Fields()[f]->AsString().size();
      T.Next();
    }
    if (rows != kVisibleRows) State.SkipWithError("a short page");
    benchmark::DoNotOptimize(bytes);
    T.CancelRange();
  }
}
BENCHMARK(BM_LastPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
