// A listing of the demo clients on the band-report layer against a bare
// cursor scan of the same fields:
// - scan: every client, the listing's five fields read as text;
// - PDF: the listing laid out (title, column header, one detail line per
//   client, a total, page footers with "page/count") and written as a PDF
//   file; goal: at most 10 times the scan;
// - preview: the listing laid out and its preview window opened offscreen
//   on page 1; goal: at most 3 times the scan.
//
// The clients number $TARVEL_BENCH_CLIENTS (default 100,000); the demo
// company is made once under $TARVEL_TEST_TMP (or /tmp) and kept. Each
// workload runs three times; the best time counts. Prints a table and
// the ratios, and exits 1 when a goal is missed.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/reports/ui/Preview_Form.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoRecords.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/ReportPreview.h"

namespace {

using namespace tarvel;

// The order ties this list to the lefts, widths and titles arrays in Listing by index, and the
// last entry is the amount that gets right-aligned and totalled. A field added here needs a new
// kFieldCount and an entry in each of those arrays.
const char* const kFields[] = {"FC_CODIGO", "FC_DESCRIPCION", "FC_RIF", "FC_TELEFONO", "FC_LIMITECREDITO"};
constexpr int kFieldCount = 5;

// Unset, non-numeric, zero, negative or above 10,000,000 all fall back to 100,000, because strtol
// gives 0 for text without leading digits. "500x" still counts as 500.
int Clients() {
  const char* text = std::getenv("TARVEL_BENCH_CLIENTS");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 && value <= 10000000 ? static_cast<int>(value) : 100000;
}

std::filesystem::path Root() {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  return root != nullptr && *root ? root : "/tmp";
}

// The marker file is written last, so a run stopped halfway through filling leaves a folder
// without it, and the next run deletes that folder and builds it again. The count is part of the
// folder name, so different sizes do not replace one another.
std::string Company(int Count) {
  const std::filesystem::path folder = Root() / ("tarvel-bench-clients-" + std::to_string(Count));
  if (!std::filesystem::exists(folder / "clients.done")) {
    std::filesystem::remove_all(folder);
    shell::MakeDemoCompany(folder.string());
    shell::FillDemoClients(folder.string(), Count);
    std::ofstream(folder / "clients.done") << Count << "\n";
  }
  return folder.string();
}

// Runs Work three times and keeps the shortest time; the huge starting value loses to the first
// run. Work must therefore be repeatable and set up its own state on each call.
double Best(const std::function<void()>& Work) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The listing over Table: one detail line per record.
std::shared_ptr<ui::TQuickRep> Listing(TTarvelTable& Table, double& Total) {
  // The closures below hold references to Table and Total and pointers to the table's fields, so
  // both must outlive the returned report. Total has to come in as zero, since the detail band
  // only adds to it.
  auto r = std::make_shared<ui::TQuickRep>(QStringLiteral("Listado"));
  r->ReportTitle = QStringLiteral("Listado de clientes");
  r->Page.PaperSize = ui::TQRPaperSize::Letter;
  data::TField* fields[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) fields[i] = Table.FieldByName(kFields[i]);
  // Each column ends 5 units before the next begins, for example 90 + 235 = 325 against 330, and
  // the last ends at 590 + 150 = 740, the width of the title and the rule.
  const double lefts[kFieldCount] = {0, 90, 330, 450, 590};
  const double widths[kFieldCount] = {85, 235, 115, 135, 150};
  const char* titles[kFieldCount] = {"Código", "Nombre", "R.I.F.", "Teléfono", "Límite de crédito"};

  auto* title = r->AddBand(QStringLiteral("TitleBand1"), ui::TQRBandType::rbTitle);
  title->Height = 40;
  auto* t = title->Add<ui::TQRLabel>(QStringLiteral("TitReporte"), 0, 0, 740, 24);
  t->SetCaption(r->ReportTitle);
  t->Font.setPointSize(14);
  auto* header = r->AddBand(QStringLiteral("ColumnHeaderBand1"), ui::TQRBandType::rbColumnHeader);
  header->Height = 22;
  for (int i = 0; i < kFieldCount; ++i)
    header->Add<ui::TQRLabel>(QString::fromUtf8(titles[i]), lefts[i], 2, widths[i], 17)->SetCaption(QString::fromUtf8(titles[i]));
  auto* line = header->Add<ui::TQRShape>(QStringLiteral("Linea"), 0, 19, 740, 2);
  line->Shape = ui::TQRShape::qrsHorLine;
  auto* detail = r->AddBand(QStringLiteral("DetailBand1"), ui::TQRBandType::rbDetail);
  detail->Height = 17;
  for (int i = 0; i < kFieldCount; ++i) {
    auto* e = detail->Add<ui::TQRExpr>(QString::fromUtf8(kFields[i]), lefts[i], 0, widths[i], 17);
    data::TField* f = fields[i];
    // The field pointer is captured by value and read when the band prints, so the same expression
    // yields the text of whichever record the cursor is on.
    e->Value = [f] { return QString::fromStdString(f->AsString()); };
    if (i == kFieldCount - 1) e->Alignment = ui::TQRAlignment::Right;
  }
  data::TField* limit = fields[kFieldCount - 1];
  detail->AfterPrint = [&Total, limit](ui::TQRBand&) { Total += limit->AsFloat(); };
  auto* summary = r->AddBand(QStringLiteral("SummaryBand1"), ui::TQRBandType::rbSummary);
  summary->Height = 24;
  auto* total = summary->Add<ui::TQRExpr>(QStringLiteral("Total"), 440, 4, 300, 17);
  total->Alignment = ui::TQRAlignment::Right;
  // Evaluated when the summary band prints; at this point in the code Total has not been added to
  // yet.
  total->Value = [&Total] { return QStringLiteral("Total: %1").arg(Total, 0, 'f', 2); };
  auto* footer = r->AddBand(QStringLiteral("PageFooterBand1"), ui::TQRBandType::rbPageFooter);
  footer->Height = 20;
  auto* page = footer->Add<ui::TQRSysData>(QStringLiteral("Pagina"), 540, 2, 200, 17);
  page->Data = ui::TQRSysData::qrsPageOfCount;
  page->Text = QStringLiteral("Pág. ");
  page->Alignment = ui::TQRAlignment::Right;
  // The flag is copied into the mutable lambda, which keeps its own copy between calls. The first
  // call goes to the first record and later ones step on; an empty table is at Eof straight after
  // First and gives no detail line. The flag is not reset, so starting over takes a new report, as
  // each run in main builds.
  bool started = false;
  r->OnNeedData = [&Table, started](ui::TQuickRep&, bool& More) mutable {
    if (!started) {
      Table.First();
      started = true;
    } else {
      Table.Next();
    }
    More = !Table.Eof();
  };
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Debug messages and the propagateSizeHints notice are dropped; other Qt messages go to stderr,
  // apart from the result table on stdout.
  qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
    if (Type != QtDebugMsg && !Text.contains("propagateSizeHints")) std::fprintf(stderr, "%s\n", qPrintable(Text));
  });
  // Qt picks its platform plugin while the application object is constructed, so the environment
  // variable must be set before this line.
  ui::TApplication app(argc, argv);
  const int count = Clients();
  std::string data;
  os::PathTextFromNative(Company(count) + "/Empre001/Data/", data);
  TTarvelTable table(nullptr);
  table.SetDatabaseName(data);
  table.SetTableName("Sclientes.DAT");
  table.Open();
  data::TField* fields[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) fields[i] = table.FieldByName(kFields[i]);

  std::size_t bytes = 0;
  // This time is the divisor of both ratios. The three workloads share one open table, so each has
  // to start with First instead of relying on where the previous one left the cursor.
  const double scan = Best([&] {
    int n = 0;
    for (table.First(); !table.Eof(); table.Next(), ++n)
      for (data::TField* f : fields) bytes += f->AsString().size();
    if (n != count) std::fprintf(stderr, "scan read %d of %d records\n", n, count);
  });

  // The process id in the name keeps two benchmarks running at once from writing the same file.
  // The three runs overwrite it, and its size is read before it is removed.
  const std::filesystem::path pdf = Root() / ("tarvel-bench-listing-" + std::to_string(::getpid()) + ".pdf");
  int pages = 0;
  const double toPdf = Best([&] {
    double total = 0;
    auto r = Listing(table, total);
    r->Prepare();
    r->ExportToPdf(QString::fromStdString(pdf.string()));
    pages = r->PageCount();
  });
  const auto pdfSize = std::filesystem::file_size(pdf);
  std::filesystem::remove(pdf);

  const double preview = Best([&] {
    double total = 0;
    auto r = Listing(table, total);
    r->Prepare();
    auto* form = reports::ShowPreview(r, QStringLiteral("Listado de clientes"));
    form->DeliverActivate();
    // Handles the events waiting after the window opens, so that their work falls inside the
    // measured time.
    QApplication::processEvents();
    form->Free();
  });

  std::printf("Listing of %d clients (%d pages, PDF %.1f MB), best of 3:\n", count, pages, pdfSize / 1048576.0);
  std::printf("  %-44s %9.3f s\n", "bare cursor scan, 5 fields as text", scan);
  std::printf("  %-44s %9.3f s  ratio %5.2f (goal <= 10)\n", "laid out and written as PDF", toPdf, toPdf / scan);
  std::printf("  %-44s %9.3f s  ratio %5.2f (goal <= 3)\n", "laid out and preview opened", preview, preview / scan);
  // With a scan of 0.2 s the PDF may take up to 2 s and the preview up to 0.6 s; missing either
  // one makes the exit code 1.
  const bool ok = toPdf <= 10 * scan && preview <= 3 * scan;
  std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
  return ok ? 0 : 1;
}
