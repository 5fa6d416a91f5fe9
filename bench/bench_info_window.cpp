// The information window's work over the demo clients, through the table
// component on a local session:
// - the word filter ("*JUAN,,PEREZ": every field of every record to its
//   comparable text, then the word match) over all records, against a
//   plain scan of the same table reading every field as text; goal: at
//   most 3 times the scan;
// - the table operations of paging: opening (first page of VisibleRows + 5
//   rows, every cell read as text), ten Page Downs (record number, next,
//   refill) and End, over 100,000 clients against 1,000; goal: at most
//   twice. These are the steps the window's paging keys run;
// - the same paging through the window itself, offscreen: the clients
//   layout loaded, InitForm and the first page, then ten Page Downs and
//   End as key presses on the list (cells, look-ups, scroll bar, drawing).
//
// The clients number $TARVEL_BENCH_CLIENTS (default 100,000); the demo
// companies are made once under $TARVEL_TEST_TMP (or /tmp) and kept.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>

#include "app/records/core/SearchRules.h"
#include "app/records/core/LayoutReader.h"
#include "app/records/ui/LoadModule.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/ui/ApplicationObject.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoRecords.h"
#include "bench/BenchSupport.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"

namespace {

using namespace tarvel;
using namespace tarvel::bench;

constexpr int kVisibleRows = 16;
constexpr int kBufferRows = kVisibleRows + 5;

int ManyClients() {
  static const int count = [] {
    const char* text = std::getenv("TARVEL_BENCH_CLIENTS");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 && value <= 10000000 ? static_cast<int>(value) : 100000;
  }();
  return count;
}

// A demo company with Count clients, made once and kept.
std::string Company(int Count) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  const std::filesystem::path folder = base / ("tarvel-bench-clients-" + std::to_string(Count));
  if (!std::filesystem::exists(folder / "clients.done")) {
    std::filesystem::remove_all(folder);
    shell::MakeDemoCompany(folder.string());
    shell::FillDemoClients(folder.string(), Count);
    std::ofstream(folder / "clients.done") << Count << "\n";
  }
  return folder.string();
}

// The clients table of a company, open on its primary index.
std::unique_ptr<TTarvelTable> OpenClients(int Count) {
  std::string text;
  os::PathTextFromNative(Company(Count) + "/Empre001/Data/", text);
  auto table = std::make_unique<TTarvelTable>(nullptr);
  table->SetDatabaseName(text);
  table->SetTableName("Sclientes.DAT");
  table->Open();
  return table;
}

TTarvelTable& Clients(int Count) {
  static std::map<int, std::unique_ptr<TTarvelTable>> tables;
  auto& t = tables[Count];
  if (!t) t = OpenClients(Count);
  return *t;
}

// Reads up to Rows records from the current one, every field as text (the
// row buffer's cells).
std::size_t FillRows(TTarvelTable& T, int Rows) {
  std::size_t bytes = 0;
  for (int i = 0; i < Rows && !T.Eof(); ++i) {
    for (int f = 0; f < T.FieldCount(); ++f) bytes += T.Fields()[f]->AsString().size();
    T.Next();
  }
  return bytes;
}

void BM_ScanEveryFieldAsText(benchmark::State& State) {
  TTarvelTable& T = Clients(ManyClients());
  // The table holds the demo company's own clients besides those added.
  const int records = T.RecordCount();
  for (auto _ : State) {
    std::size_t bytes = 0;
    int count = 0;
    for (T.First(); !T.Eof(); T.Next()) {
      for (int f = 0; f < T.FieldCount(); ++f) bytes += T.Fields()[f]->AsString().size();
      ++count;
    }
    if (count != records || count < ManyClients()) State.SkipWithError("records missed");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ScanEveryFieldAsText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WordFilter(benchmark::State& State) {
  TTarvelTable& T = Clients(ManyClients());
  const records::TWordFilter filter = records::ParseFilterWords("*JUAN,,PEREZ");
  std::vector<std::string> texts;
  long calls = 0;
  auto handler = [&](data::TDataSet* D, bool& Accept) {
    ++calls;
    texts.clear();
    std::string previous;
    for (int f = 0; f < D->FieldCount(); ++f) {
      previous = records::ComparableFieldText(*D->Fields()[f], previous);
      texts.push_back(previous);
    }
    Accept = records::FilterAccepts(filter, texts);
  };
  for (auto _ : State) {
    // A fresh filter each pass, as each search installs it.
    calls = 0;
    T.SetOnFilterRecord(handler);
    T.SetFiltered(true);
    int count = 0;
    for (T.First(); !T.Eof(); T.Next()) ++count;
    T.SetFiltered(false);
    T.SetOnFilterRecord(nullptr);
    if (count == 0) State.SkipWithError("nothing found");
    if (calls < ManyClients()) State.SkipWithError("records not filtered");
    benchmark::DoNotOptimize(count);
  }
  State.counters["records_filtered"] = static_cast<double>(calls);
}
BENCHMARK(BM_WordFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening, ten Page Downs and End as the window runs them on the table.
void BM_Paging(benchmark::State& State) {
  const int clients = State.range(0) == 0 ? ManyClients() : static_cast<int>(State.range(0));
  TTarvelTable& T = Clients(clients);
  for (auto _ : State) {
    std::size_t bytes = 0;
    T.Refresh();
    const int count = T.RecordCount();
    T.First();
    bytes += FillRows(T, kBufferRows);
    int position = 0;
    const int max = count - kVisibleRows;
    for (int i = 0; i < 10; ++i) {
      position = std::min(position + kVisibleRows, max);
      T.SetRecNo(position);
      T.Next();
      bytes += FillRows(T, kBufferRows);
    }
    T.SetRecNo(count - kVisibleRows + 1);
    bytes += FillRows(T, kBufferRows);
    benchmark::DoNotOptimize(bytes);
  }
}
// Arg 0 stands for the large size ($TARVEL_BENCH_CLIENTS).
BENCHMARK(BM_Paging)->Arg(1000)->Arg(0)->Unit(benchmark::kMicrosecond);

// The window's paging: open (layout, InitForm, first page), ten Page Downs
// and End pressed on the list.
void BM_WindowPaging(benchmark::State& State) {
  const int clients = State.range(0) == 0 ? ManyClients() : static_cast<int>(State.range(0));
  if (!QApplication::instance()) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform's notes on window hints would bury the table.
    qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
      if (Type != QtDebugMsg && !Text.contains("propagateSizeHints")) std::fprintf(stderr, "%s\n", qPrintable(Text));
    });
    static int argc = 1;
    static char name[] = "bench_info_window";
    static char* argv[] = {name, nullptr};
    new ui::TApplication(argc, argv);
  }
  std::string base;
  os::PathTextFromNative(Company(clients), base);
  base += "\\";
  shell::FolderSettings().DirectorioBase = base;
  shell::FolderSettings().DirectorioPrograma = base;
  TTarvelTable& T = Clients(clients);
  TTarvelTable config(nullptr);
  config.SetDatabaseName(base + shell::FolderSettings().DirectorioSistema);
  config.SetTableName("Sclientesconfig.DAT");
  config.Open();
  auto press = [](QWidget* Target, int Key) {
    QKeyEvent down(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &down);
    QKeyEvent up(QEvent::KeyRelease, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &up);
  };
  std::string first;
  for (auto _ : State) {
    records::TLoadModule module;
    ui::TFormPtr<records::TQuenzInfoForm> form(ui::TForm::Create<records::TQuenzInfoForm>(nullptr));
    form->WindowTitle = "INFORMACION DE CLIENTES";
    form->Table = &T;
    form->MasterTable = &T;
    module.ConfigTable = &config;
    module.Window = form.get();
    module.FileName = records::ChooseLayoutFile(base + shell::FolderSettings().DirectorioFormas, 4, 1, "");
    module.Load();
    form->LayoutControls = &module.Controls();
    T.First();
    if (!form->InitForm(form.get())) {
      State.SkipWithError("no layout columns");
      break;
    }
    form->ReloadFromFirst(true);
    form->show();
    QApplication::processEvents();
    form->ListItems->setFocus();
    for (int i = 0; i < 10; ++i) {
      press(form->ListItems, Qt::Key_PageDown);
      QApplication::processEvents();
    }
    press(form->ListItems, Qt::Key_End);
    QApplication::processEvents();
    first = form->RowKeys.empty() ? std::string() : form->RowKeys[0];
    form->hide();
  }
  // End shows the last page: its first row is not the first record.
  if (first.empty()) State.SkipWithError("no rows shown");
  State.SetLabel("first row after End: " + first);
  config.Close();
}
BENCHMARK(BM_WindowPaging)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double filter = 0, scan = 0, large = 0, small = 0;
  std::printf("\n%d clients\n", ManyClients());
  if (reporter.Pair("BM_WordFilter/iterations:3", "BM_ScanEveryFieldAsText/iterations:3", filter, scan))
    std::printf("Word filter / scan of every field as text = %.2f (goal: at most 3.00)\n", filter / scan);
  if (reporter.Pair("BM_Paging/0", "BM_Paging/1000", large, small))
    std::printf("Paging %d / 1,000 clients = %.2f (goal: at most 2.00)\n", ManyClients(), large / small);
  if (reporter.Pair("BM_WindowPaging/0", "BM_WindowPaging/1000", large, small))
    std::printf("Window paging %d / 1,000 clients = %.2f (goal: at most 2.00)\n", ManyClients(), large / small);
  benchmark::Shutdown();
  return 0;
}
