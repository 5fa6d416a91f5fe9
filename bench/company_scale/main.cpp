// The program's daily work at a real company's size: a company of 20,000
// items, 10,000 clients, 1,000 suppliers, 100,000 sales with 400,000 lines
// and 10,000 purchases with 40,000 lines over two years, and one at a
// tenth (CompanyMaker.h), each made once and kept.
//
// Each operation runs in a fresh process of this program (the same
// program started with --op), so that its peak memory (the child's
// maximum resident size, from wait4) is its own: the setup of the process
// (the application object, the data module) is in the peak, not in the
// time, which covers the operation alone. Operations:
//   inv-mes       the inventory operations report of one month, written
//                 as PDF (at the tenth: ten months, the same report data)
//   ventas-mes    the sales report by item of one month (ten at the tenth)
//   historia      the movement history of one item over the two years
//                 (its three line statements, every row read)
//   inv-2anos     the inventory operations report of the two years
//   ventas-2anos  the sales report by item of the two years
//   reparar       the repair of a copy of "SOperacionInv"
//   clientes      the clients list: opening, ten pages down and End
//   items         the items list, the same steps
//   buscar        the word search "*JUAN,,PEREZ" over the clients
//   estadistica   the monthly statistics of one item, as its window reads them
//   exportar      the price export of every item
//   respaldo      a copy of the company's data folder and its restore
//   anular        the voiding of one sale of the second year, on a copy of
//                 the company
//
// Without arguments: both sizes, every operation. --sizes grande,decimo
// and --ops inv-mes,historia choose; --repeat N runs each operation N
// times (the best time and the highest peak count). The report libraries
// come from the folder beside the program's libraries, or from
// $TARVEL_BENCH_LIBRARIES.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/maintenance/core/DocumentVoiding.h"
#include "app/maintenance/core/PriceExchange.h"
#include "app/maintenance/ui/QuenzImportarPreciosForm.h"
#include "app/records/core/RecordServiceRules.h"
#include "app/records/core/SearchRules.h"
#include "app/reports/core/InventoryReportBlock.h"
#include "app/reports/core/MovementHistory.h"
#include "app/reports/core/ReportBlock.h"
#include "app/reports/core/SalesReportBlock.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "bench/company_scale/CompanyMaker.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Printers.h"

namespace {

using namespace tarvel;
using namespace tarvel::bench;
using Clock = std::chrono::steady_clock;

const std::vector<std::string>& AllOps() {
  static const std::vector<std::string> ops = {"inv-mes", "ventas-mes", "historia", "inv-2anos", "ventas-2anos",
                                               "reparar", "clientes", "items",     "buscar",    "estadistica",
                                               "exportar", "respaldo",  "anular"};
  return ops;
}

const TCompanySize& SizeNamed(const std::string& Name) {
  return Name == TenthCompany().Name ? TenthCompany() : BigCompany();
}

std::vector<std::string> Split(const std::string& Text) {
  std::vector<std::string> out;
  std::stringstream s(Text);
  for (std::string part; std::getline(s, part, ',');)
    if (!part.empty()) out.push_back(part);
  return out;
}

std::string PathText(const std::string& Native) {
  std::string text;
  os::PathTextFromNative(Native, text);
  return text;
}

std::string DateText(int Year, int Month, int Day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", Day, Month, Year);
  return text;
}

// ---- the operations (in the child) ------------------------------------------------------------

struct TChild {
  std::string Company;  // native folder
  const TCompanySize* Size = nullptr;
  std::unique_ptr<shell::TSistemaFiles> Sistema;
  std::string Detail;  // what the operation saw, printed beside its figures
};

void StartProgram(TChild& C) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    // Qt's runtime folder, private to the run (it warns without one).
    const std::filesystem::path run = std::filesystem::path(C.Company) / "runtime";
    std::filesystem::create_directories(run);
    std::filesystem::permissions(run, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  }
  qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
    if (Type != QtDebugMsg && !Text.contains("propagateSizeHints")) std::fprintf(stderr, "%s\n", qPrintable(Text));
  });
  static int argc = 1;
  static char name[] = "bench_company_scale";
  static char* argv[] = {name, nullptr};
  new ui::TApplication(argc, argv);
  const std::string base = PathText(C.Company) + "\\";
  shell::FolderSettings().DirectorioBase = base;
  shell::FolderSettings().DirectorioPrograma = base;
  C.Sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
  C.Sistema->Connect(false);
}

std::string DataFolder(const TChild& C) { return PathText(C.Company + "/Empre001/Data/"); }

// The report's months: one month at the big size, ten at the tenth (the
// same number of documents); all of both years for Whole.
std::pair<std::string, std::string> ReportDates(const TChild& C, bool Whole) {
  if (Whole) return {DateText(FirstYear(), 1, 1), DateText(FirstYear() + Years() - 1, 12, 31)};
  if (C.Size == &TenthCompany()) return {DateText(FirstYear() + 1, 1, 1), DateText(FirstYear() + 1, 10, 31)};
  return {DateText(FirstYear() + 1, 6, 1), DateText(FirstYear() + 1, 6, 30)};
}

// The processor time of the process so far (all its threads, user and
// system), in seconds.
double ProcessorSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs report Report of Library over the block Fill writes, to the PDF
// printer; the pages of the file written and the processor time of the
// report (beside its time, which other work on the machine stretches) are
// the detail.
void RunLibrary(TChild& C, const char* Library, int Report, const std::function<void(suite::TRegDllData&)>& Fill,
                double& Seconds) {
  const char* folder = std::getenv("TARVEL_BENCH_LIBRARIES");
  suite::SetLibraryFolder(folder != nullptr && *folder ? folder : TARVEL_REPORT_LIBRARY_DIR);
  const std::filesystem::path pdfs = std::filesystem::path(C.Company) / "pdf";
  std::filesystem::remove_all(pdfs);
  std::filesystem::create_directories(pdfs);
  ::setenv("TARVEL_PDF_FOLDER", pdfs.c_str(), 1);
  ui::TPrinters::SetPrinterIndex(ui::TPrinters::Printers().indexOf(ui::kPdfPrinterName));
  const auto start = Clock::now();
  const double processorStart = ProcessorSeconds();
  suite::HMODULE module = suite::LoadLibrary(Library);
  if (module == 0) throw std::runtime_error(std::string("no library ") + Library);
  using TGetDllData = void (*)(std::uint8_t**);
  using TRunReport = void (*)(std::uintptr_t, std::int32_t, std::int32_t, std::int32_t);
  auto get = reinterpret_cast<TGetDllData>(suite::GetProcAddress(module, "GetDllData"));
  auto run = reinterpret_cast<TRunReport>(suite::GetProcAddress(module, "RunReport"));
  std::uint8_t* bytes = nullptr;
  get(&bytes);
  suite::TRegDllData block(bytes);
  Fill(block);
  run(0, Report, 1, 1);
  suite::FreeLibrary(module);
  Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double processor = ProcessorSeconds() - processorStart;
  std::uintmax_t size = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pdfs)) size += entry.file_size();
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, ", processor %.3f s", processor);
  C.Detail = "PDF " + std::to_string(size / 1024) + " KB" + cpu;
}

reports::TSessionBlockValues BlockValues() {
  reports::TSessionBlockValues v = reports::CurrentSessionValues();
  v.HidePrinter = true;  // the user may print
  v.ForcePreview = false;
  v.PrinterSetup = false;
  return v;
}

void InventoryReport(TChild& C, bool Whole, double& Seconds) {
  StartProgram(C);
  const std::pair<std::string, std::string> dates = ReportDates(C, Whole);
  const std::string &from = dates.first, &to = dates.second;
  RunLibrary(C, reports::kInventoryLibrary, reports::kInventoryOperationsReportNumber,
             [&](suite::TRegDllData& block) {
               reports::TInventoryReportChoices c;
               c.Caption = "Operaciones de Inventario";
               c.TituloCodigo = "Código";
               c.TituloNombre = "Descripción";
               c.Tipos = {true, true, true, true};
               c.FechaDesde = from;
               c.FechaHasta = to;
               c.Operaciones.fill(true);
               c.Estados = {false, false, true, false};
               reports::FillInventoryBlock(block, BlockValues(), c);
             },
             Seconds);
}

void SalesReport(TChild& C, bool Whole, double& Seconds) {
  StartProgram(C);
  const std::pair<std::string, std::string> dates = ReportDates(C, Whole);
  const std::string &from = dates.first, &to = dates.second;
  RunLibrary(C, "K7DLL03.DLL", 1,
             [&](suite::TRegDllData& block) {
               reports::TSalesReportChoices c;
               c.Caption = "Productos Vendidos";
               c.TituloCodigo = "Código";
               c.TituloNombre = "Descripción";
               c.TypeChecked.fill(true);
               c.FechaDesde = from;
               c.FechaHasta = to;
               c.Status = {false, false, true, false};
               reports::FillSalesBlock(block, BlockValues(), c);
             },
             Seconds);
}

void History(TChild& C, double& Seconds) {
  StartProgram(C);
  reports::THistoryCriteria criteria;
  criteria.TipoHistorico = 0;
  criteria.CodigoBase = CopiedItemCode(7);
  auto codes = [](reports::THistoryGroup Group) {
    std::vector<int> out;
    for (const reports::THistoryBox& b : reports::HistoryBoxes(Group)) out.push_back(b.Code);
    return reports::MakeCodeList(out);
  };
  criteria.ListaVentas = codes(reports::THistoryGroup::Ventas);
  criteria.ListaCompras = codes(reports::THistoryGroup::Compras);
  criteria.ListaInventario = codes(reports::THistoryGroup::Inventario);
  criteria.ListaEstados = codes(reports::THistoryGroup::Status);
  TryEncodeDate(FirstYear(), 1, 1, criteria.ConsultaDesde);
  TryEncodeDate(FirstYear() + Years() - 1, 12, 31, criteria.ConsultaHasta);
  const auto start = Clock::now();
  long rows = 0;
  for (const char* table : {"SDetalleInv", "SDetalleVenta", "SDetalleCompra"}) {
    TTarvelQuery q(nullptr);
    q.SetDatabaseName(DataFolder(C));
    q.SQL().Add(reports::HistoryStatement("", table, reports::ArmarWhere(criteria, 0)));
    q.ParamByName("FechaInic")->SetAsDate(criteria.ConsultaDesde);
    q.ParamByName("FechaFin")->SetAsDate(criteria.ConsultaHasta);
    q.Open();
    std::size_t bytes = 0;
    for (; !q.Eof(); q.Next()) {
      for (int f = 0; f < q.FieldCount(); ++f) bytes += q.Fields()[f]->AsString().size();
      ++rows;
    }
    q.Close();
  }
  Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  C.Detail = std::to_string(rows) + " lines of " + criteria.CodigoBase;
}

void Repair(TChild& C, double& Seconds) {
  namespace fs = std::filesystem;
  const fs::path copy = fs::path(C.Company) / "reparar";
  fs::remove_all(copy);
  fs::create_directories(copy);
  for (const auto& entry : fs::directory_iterator(fs::path(C.Company) / "Empre001" / "Data"))
    if (entry.path().filename().string().rfind("SOperacionInv.", 0) == 0)
      fs::copy_file(entry.path(), copy / entry.path().filename());
  TTarvelTable t(nullptr);
  t.SetDatabaseName(PathText(copy.string() + "/"));
  t.SetTableName("SOperacionInv.DAT");
  const auto start = Clock::now();
  const bool whole = t.RepairTable();
  Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  t.Open();
  C.Detail = std::to_string(t.RecordCount()) + " records" + (whole ? "" : ", damage found");
  t.Close();
  fs::remove_all(copy);
}

// Opening (first page of 21 rows, every cell as text), ten Page Downs and
// End, as the information window pages.
void ListPaging(TChild& C, const char* Table, double& Seconds) {
  TTarvelTable t(nullptr);
  t.SetDatabaseName(DataFolder(C));
  t.SetTableName(Table);
  constexpr int kVisible = 16, kBuffer = kVisible + 5;
  auto fill = [&](int Rows) {
    std::size_t bytes = 0;
    for (int i = 0; i < Rows && !t.Eof(); ++i) {
      for (int f = 0; f < t.FieldCount(); ++f) bytes += t.Fields()[f]->AsString().size();
      t.Next();
    }
    return bytes;
  };
  const auto start = Clock::now();
  t.Open();
  const int count = t.RecordCount();
  t.First();
  std::size_t bytes = fill(kBuffer);
  int position = 0;
  for (int i = 0; i < 10; ++i) {
    position = std::min(position + kVisible, count - kVisible);
    t.SetRecNo(position);
    t.Next();
    bytes += fill(kBuffer);
  }
  t.SetRecNo(count - kVisible + 1);
  bytes += fill(kBuffer);
  Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  C.Detail = std::to_string(count) + " records";
  t.Close();
}

void WordSearch(TChild& C, double& Seconds) {
  TTarvelTable t(nullptr);
  t.SetDatabaseName(DataFolder(C));
  t.SetTableName("Sclientes.DAT");
  t.Open();
  const records::TWordFilter filter = records::ParseFilterWords("*JUAN,,PEREZ");
  std::vector<std::string> texts;
  long calls = 0;
  const auto start = Clock::now();
  t.SetOnFilterRecord([&](data::TDataSet* D, bool& Accept) {
    ++calls;
    texts.clear();
    std::string previous;
    for (int f = 0; f < D->FieldCount(); ++f) {
      previous = records::ComparableFieldText(*D->Fields()[f], previous);
      texts.push_back(previous);
    }
    Accept = records::FilterAccepts(filter, texts);
  });
  t.SetFiltered(true);
  int found = 0;
  for (t.First(); !t.Eof(); t.Next()) ++found;
  t.SetFiltered(false);
  t.SetOnFilterRecord(nullptr);
  Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  C.Detail = std::to_string(found) + " found of " + std::to_string(calls);
  t.Close();
}

// The monthly statistics of one item as its information window reads them:
// its row of the fixed values table found by kind and code, its block
// read and decoded (the demo's item with statistics, at both sizes).
void ItemStatistics(TChild& C, double& Seconds) {
  StartProgram(C);
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  if (!fixed->Active()) C.Sistema->SistemaOpenFiles();
  const auto start = Clock::now();
  fixed->Refresh();
  std::vector<double> values;
  if (fixed->FindKey({data::TVariant("B"), data::TVariant(std::string("ITEM002"))}))
    if (auto* blob = dynamic_cast<data::TBlobField*>(fixed->FindField("FX_ESTADISTICA")))
      values = records::ReadStatisticsBlob(blob->AsBytes());
  Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  C.Detail = std::to_string(values.size()) + " values of ITEM002";
}

void PriceExport(TChild& C, double& Seconds) {
  StartProgram(C);
  auto* form = ui::TForm::Create<maintenance::TQuenzImportarPreciosForm>(nullptr);
  form->ExchangeFolder = shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioLocal;
  const auto start = Clock::now();
  ui::testing::AnswerNextModal(ui::mrOk);  // "Proceso concluido con éxito. ..."
  form->Exportar();
  Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::string file = os::NativePathFromUtf8(form->ExchangeFolder + maintenance::kExchangeFileName);
  std::error_code error;
  C.Detail = std::to_string(std::filesystem::file_size(file, error) / 1024) + " KB";
  delete form;
}

// The company's data folder copied aside and back, file by file.
void BackupRestore(TChild& C, double& Seconds) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path(C.Company) / "Empre001" / "Data";
  const fs::path copy = fs::path(C.Company) / "respaldo";
  const fs::path back = fs::path(C.Company) / "recuperado";
  fs::remove_all(copy);
  fs::remove_all(back);
  const auto start = Clock::now();
  fs::copy(data, copy, fs::copy_options::recursive);
  fs::copy(copy, back, fs::copy_options::recursive);
  Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::uintmax_t size = 0;
  for (const auto& entry : fs::recursive_directory_iterator(back))
    if (entry.is_regular_file()) size += entry.file_size();
  C.Detail = std::to_string(size / (1024 * 1024)) + " MB";
  fs::remove_all(copy);
  fs::remove_all(back);
}

void VoidSale(TChild& C, double& Seconds) {
  namespace fs = std::filesystem;
  // On a copy: the kept company stays as made.
  const fs::path copy = fs::path(C.Company + "-anular");
  fs::remove_all(copy);
  fs::copy(C.Company, copy, fs::copy_options::recursive);
  fs::remove(copy / "k7Server.lck");
  const std::string kept = C.Company;
  C.Company = copy.string();
  StartProgram(C);
  shell::InstallUserFormats();
  shell::SessionUser().UserCode = "1";
  shell::SessionSettings().FechaInicioPeriodo = DateText(FirstYear(), 1, 1);
  shell::SessionSettings().FechaFinPeriodo = DateText(FirstYear() + Years() - 1, 12, 31);
  shell::SessionSettings().FechaTrabajo = DateText(FirstYear() + Years() - 1, 12, 31);
  maintenance::PrepareVoidArchive();
  const std::vector<maintenance::TNodoContabilizado> templates = maintenance::LoadPostedTemplates();
  char number[16];
  std::snprintf(number, sizeof number, "BV%07d", C.Size->Sales * 3 / 4);
  const maintenance::TFoundDocument found = maintenance::BuscarDocumento(maintenance::kVoidSale, number, 0, {});
  maintenance::TVoidRequest request;
  request.Kind = maintenance::kVoidSale;
  request.Autoincrement = found.Autoincrement;
  request.Reason = {"Prueba"};
  request.Templates = &templates;
  const auto start = Clock::now();
  const maintenance::TVoidResult result = maintenance::VoidDocument(request);
  Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  C.Detail = std::string(number) + (found.Autoincrement == 0 ? " not found"
                                    : result.Outcome == maintenance::TVoidOutcome::Done ? " voided"
                                                                                        : " refused " + result.Reason);
  C.Sistema.reset();
  GetEngineInstance()->SetActive(false);
  fs::remove_all(copy);
  C.Company = kept;
}

int RunOperation(const std::string& Op, const std::string& SizeName) {
  TChild c;
  c.Size = &SizeNamed(SizeName);
  c.Company = ScaleCompany(*c.Size);
  double seconds = 0;
  if (Op == "inv-mes") InventoryReport(c, false, seconds);
  else if (Op == "inv-2anos") InventoryReport(c, true, seconds);
  else if (Op == "ventas-mes") SalesReport(c, false, seconds);
  else if (Op == "ventas-2anos") SalesReport(c, true, seconds);
  else if (Op == "historia") History(c, seconds);
  else if (Op == "reparar") Repair(c, seconds);
  else if (Op == "clientes") ListPaging(c, "Sclientes.DAT", seconds);
  else if (Op == "items") ListPaging(c, "Sinventario.DAT", seconds);
  else if (Op == "buscar") WordSearch(c, seconds);
  else if (Op == "estadistica") ItemStatistics(c, seconds);
  else if (Op == "exportar") PriceExport(c, seconds);
  else if (Op == "respaldo") BackupRestore(c, seconds);
  else if (Op == "anular") VoidSale(c, seconds);
  else {
    std::fprintf(stderr, "unknown operation %s\n", Op.c_str());
    return 2;
  }
  std::printf("seconds=%.6f\ndetail=%s\n", seconds, c.Detail.c_str());
  std::fflush(stdout);
  // The program's objects are left to the process's end.
  std::_Exit(0);
}

// ---- the parent -----------------------------------------------------------------------------

struct TResult {
  bool Ok = false;
  double Seconds = 0;
  long PeakKb = 0;
  std::string Detail;
};

TResult RunChild(const std::vector<std::string>& Args) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    static std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    argv.push_back(self.data());
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(self.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  TResult r;
  r.PeakKb = usage.ru_maxrss;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) {
    if (line.rfind("seconds=", 0) == 0) {
      r.Seconds = std::strtod(line.c_str() + 8, nullptr);
      r.Ok = true;
    } else if (line.rfind("detail=", 0) == 0) {
      r.Detail = line.substr(7);
    }
  }
  r.Ok = r.Ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

int Parent(const std::vector<std::string>& Sizes, const std::vector<std::string>& Ops, int Repeat) {
  std::map<std::string, std::map<std::string, TResult>> results;
  for (const std::string& size : Sizes) {
    const auto start = Clock::now();
    const TResult made = RunChild({"--make", size});
    std::printf("company %s: %s in %.1f s\n", size.c_str(), made.Ok ? made.Detail.c_str() : "FAILED",
                std::chrono::duration<double>(Clock::now() - start).count());
    std::fflush(stdout);
    if (!made.Ok) return 1;
    for (const std::string& op : Ops) {
      TResult best;
      for (int i = 0; i < Repeat; ++i) {
        const TResult r = RunChild({"--op", op, size});
        if (!r.Ok) {
          best = r;
          break;
        }
        if (!best.Ok || r.Seconds < best.Seconds) {
          const long peak = std::max(best.PeakKb, r.PeakKb);
          best = r;
          best.PeakKb = peak;
        } else {
          best.PeakKb = std::max(best.PeakKb, r.PeakKb);
        }
      }
      results[op][size] = best;
      std::printf("  %-13s %-7s %s %10.3f s %8.1f MB  %s\n", op.c_str(), size.c_str(), best.Ok ? "  " : "!!",
                  best.Seconds, best.PeakKb / 1024.0, best.Detail.c_str());
      std::fflush(stdout);
    }
  }
  std::printf("\n| operation | %s | %s | ratio |\n|---|---|---|---|\n", BigCompany().Name, TenthCompany().Name);
  bool failed = false;
  for (const std::string& op : Ops) {
    const TResult& big = results[op][BigCompany().Name];
    const TResult& tenth = results[op][TenthCompany().Name];
    failed = failed || (!big.Ok && results[op].count(BigCompany().Name)) ||
             (!tenth.Ok && results[op].count(TenthCompany().Name));
    char ratio[32] = "";
    if (big.Ok && tenth.Ok && tenth.Seconds > 0) std::snprintf(ratio, sizeof ratio, "%.1fx", big.Seconds / tenth.Seconds);
    std::printf("| %s | %.3f s, %.0f MB | %.3f s, %.0f MB | %s |\n", op.c_str(), big.Seconds, big.PeakKb / 1024.0,
                tenth.Seconds, tenth.PeakKb / 1024.0, ratio);
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 2 && args[0] == "--make") {
      bool made = false;
      ScaleCompany(SizeNamed(args[1]), &made);
      std::printf("seconds=0\ndetail=%s\n", made ? "made" : "kept");
      return 0;
    }
    if (args.size() >= 3 && args[0] == "--op") return RunOperation(args[1], args[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::vector<std::string> sizes = {TenthCompany().Name, BigCompany().Name}, ops = AllOps();
  int repeat = 1;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--sizes") sizes = Split(args[i + 1]);
    else if (args[i] == "--ops") ops = Split(args[i + 1]);
    else if (args[i] == "--repeat") repeat = std::max(1, std::atoi(args[i + 1].c_str()));
  }
  return Parent(sizes, ops, repeat);
}
