// The preliminary voucher of a sales template of 10 lines (header amounts,
// payments, item rows by warehouse and category, tax shares) over 100,000
// sales of 3 item rows each, against a bare scan that reads the same
// fields: every header field the calculation reads, the payment BLOB, and
// each operation's rows through the same index range. Goal: at most 5
// times the scan.
//
// The company is made once under $TARVEL_TEST_TMP (or /tmp) and kept.
// TARVEL_BENCH_SALES sets the number of sales (default 100,000).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/maintenance/core/PreliminaryVoucher.h"
#include "app/records/core/PaymentEntry.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/PathText.h"

namespace {

using namespace tarvel;
using data::TVariant;

// Sale dates and the voucher's period both count from this day, so moving it moves the data and
// the question together. A company already on disk keeps the old dates, though, and has to be made
// again.
constexpr double kBenchFirstDay = 40603;  // 01/03/2011

int BenchSales() {
  // The variable is read once per run. Text that is not a number gives 0 from strtol, and 0,
  // negative values and values above 10,000,000 all fall back to 100,000.
  static const int count = [] {
    const char* text = std::getenv("TARVEL_BENCH_SALES");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 && value <= 10000000 ? static_cast<int>(value) : 100000;
  }();
  return count;
}

// Returns the native path of the company folder, building it first if needed. The count is part of
// the folder name, so runs of different sizes do not share data.
std::string BenchCompany(int Count) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  const std::filesystem::path folder = base / ("tarvel-bench-preliminary-" + std::to_string(Count));
  // The marker file is written last, so a build that was cut short has none and is wiped and
  // started again. Its presence is the only test: changing the rows written below does not refresh
  // a kept company.
  if (!std::filesystem::exists(folder / "sales.done")) {
    std::filesystem::remove_all(folder);
    shell::MakeDemoCompany(folder.string());
    std::string text;
    os::PathTextFromNative(folder.string() + "/Empre001/Data/", text);
    // Both tables open through this named database, so that one transaction covers a header and
    // its item rows. It is declared before them and therefore destroyed after them.
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("BenchPreliminary");
    database.SetDirectory(text);
    database.Open();
    TTarvelTable ops(nullptr), lines(nullptr);
    ops.SetDatabaseName("BenchPreliminary");
    ops.SetTableName("SOperacionInv.DAT");
    ops.Open();
    lines.SetDatabaseName("BenchPreliminary");
    lines.SetTableName("SDetalleVenta.DAT");
    lines.Open();
    records::TPaymentEntries pays{};
    pays[0].Kind = 0;
    pays[0].NationalAmount = 1200000;
    pays[1].Kind = 3;
    pays[1].NationalAmount = 150000;
    pays[2].Kind = 4;
    pays[2].Institution = "1";
    pays[2].NationalAmount = 30000;
    // The payments are the same for each sale, so they are encoded once, outside the loop.
    // Building the string from iterators keeps zero bytes that a C string would stop at.
    const std::vector<std::uint8_t> blob = records::EncodePaymentEntries(pays);
    const std::string bytes(blob.begin(), blob.end());
    const char* items[] = {"ITEM001", "ITEM002", "ITEM003"};
    char document[16];
    for (int n = 0; n < Count; ++n) {
      // Sales are written in transactions of 1,000. With 1,500 sales they start at n = 0 and 1000
      // and commit at n = 999 and 1499; the test for the last sale is what closes a partial batch.
      if (n % 1000 == 0) database.StartTransaction();
      std::snprintf(document, sizeof document, "%08d", n);
      ops.Append();
      // One sale in ten is of type 12 and the rest of type 11. Both lie within the 11 to 14 range
      // that the scan reads.
      ops.FieldByName("FTI_TIPO")->SetAsInteger(n % 10 == 9 ? 12 : 11);
      ops.FieldByName("FTI_UNO")->SetAsInteger(1);
      ops.FieldByName("FTI_STATUS")->SetAsInteger(1);
      ops.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      ops.FieldByName("FTI_DOCUMENTO")->SetAsString(document);
      // The dates run over 31 days, from 40603 to 40633, the same two days the voucher is
      // calculated between.
      ops.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(kBenchFirstDay + n % 31);
      ops.FieldByName("FTI_RESPONSABLE")->SetAsString(n % 2 ? "CL0001" : "CL0002");
      ops.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(10000);
      ops.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(1200000);
      ops.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(1200000);
      ops.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(144000);
      ops.FieldByName("FTI_VUELTO")->SetAsCurrency(20000);
      ops.FieldByName("FTI_COSTODEVENTA")->SetAsCurrency(600000);
      shell::WriteBlob(ops, "FTI_FORMADEPAGO", bytes);
      ops.Post();
      // The number is read back once the header is posted. The item rows carry it, and the scan
      // finds them by it.
      const int number = ops.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      for (int r = 0; r < 3; ++r) {
        lines.Append();
        lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(number);
        lines.FieldByName("FDI_DOCUMENTO")->SetAsString(document);
        lines.FieldByName("FDI_STATUS")->SetAsInteger(1);
        lines.FieldByName("FDI_CODIGO")->SetAsString(items[r]);
        lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(r + 1);
        // Integer division gives prices of 200000, 100000 and 66666 for quantities 1, 2 and 3. The
        // tax below is 48000, 24000 and 16000 per unit, so quantity times tax is 48000 on each row
        // and adds up to the header's 144000.
        lines.FieldByName("FDI_PRECIOSINDESCUENTO")->SetAsCurrency(2000000 / (r + 1) / 10);
        lines.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(2000000 / (r + 1) / 10);
        lines.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency(48000 / (r + 1));
        lines.FieldByName("FDI_COSTODEVENTAS")->SetAsCurrency(100000);
        lines.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(r + 1);
        lines.Post();
      }
      if (n % 1000 == 999 || n == Count - 1) database.Commit();
    }
    ops.Close();
    lines.Close();
    std::ofstream(folder / "sales.done") << Count << "\n";
  }
  return folder.string();
}

// Keeps the connected system files alive for the whole run, as its one instance is a static.
struct TBenchSetup {
  std::unique_ptr<shell::TSistemaFiles> Sistema;
};

// The first benchmark to call this makes the company and connects; later calls return the same
// setup. Both call it ahead of their timed loop, so the build is not measured.
TBenchSetup& BenchSetup() {
  static TBenchSetup setup = [] {
    std::string base;
    os::PathTextFromNative(BenchCompany(BenchSales()), base);
    base += "\\";
    shell::FolderSettings().DirectorioBase = base;
    shell::FolderSettings().DirectorioPrograma = base;
    TBenchSetup s;
    s.Sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
    s.Sistema->Connect(false);
    return s;
  }();
  return setup;
}

// Builds the ten voucher lines with ids 1 to 10. Elements go in one flat list, tied to their line
// by id: the sixth line, with elements 1 and 2, adds two details that both carry id 6.
maintenance::TPlantillaComprobante BenchTemplate() {
  maintenance::TPlantillaComprobante p;
  p.Cabecera.TipoComprobante = maintenance::kComprobanteVentas;
  struct L {
    int Operacion, Acumulado, Origen;
    std::vector<std::string> Elementos;
  };
  // The order matters to the benchmark's output: the first entry is the line whose total is
  // reported as line0.
  const L lines[] = {
      {0, 0, 0, {}},            {0, 0, 1, {}},           {0, 0, 8, {}},
      {0, 0, 13, {}},           {0, 0, 14, {}},          {0, 2, 10, {"1", "2"}},
      {0, 1, 0, {"CAT01"}},     {0, 5, 13, {"CL0001"}},  {0, 2, 8, {"1", "2", "3"}},
      {3, 0, 0, {}},
  };
  std::int32_t id = 1;
  for (const L& l : lines) {
    maintenance::TNodoCuenta n;
    n.IndiceOperacion = l.Operacion;
    n.IndiceAcumulado = l.Acumulado;
    n.IndiceOrigen = l.Origen;
    n.CuentaGeneral = "110101";
    n.IdRenglon = id;
    for (const std::string& e : l.Elementos) p.Detalles.push_back({id, e, "210101"});
    p.Lineas.push_back(n);
    ++id;
  }
  return p;
}

// Header fields the scan reads. The comparison holds only while this list matches what the
// calculation reads, so a field added there belongs here too.
const char* const kBenchHeaderFields[] = {
    "FTI_AUTOINCREMENT", "FTI_TIPO", "FTI_STATUS", "FTI_VISIBLE", "FTI_FECHAEMISION", "FTI_TOTALCOSTO",
    "FTI_FACTORCAMBIO", "FTI_TOTALBRUTO", "FTI_SALDOOPERACION", "FTI_MONEDA", "FTI_MONEDAPAGO",
    "FTI_DESCUENTO1MONTO", "FTI_DESCUENTO2MONTO", "FTI_DESCUENTOPARCIAL", "FTI_DESCUENTOCUADRE",
    "FTI_BASEIMPONIBLE", "FTI_BASEIMPONIBLE2", "FTI_IMPUESTO1MONTO", "FTI_IMPUESTO2MONTO", "FTI_FLETEMONEDA",
    "FTI_VUELTO", "FTI_COSTODEVENTA", "FTI_COMISIONVENTA", "FTI_FINTERESES", "FTI_FMANEJO",
    "FTI_FINTEXTRAORDINARIA", "FTI_FCOBRANZA", "FTI_CLASIFICACION", "FTI_RESPONSABLE", "FTI_SERIE",
    "FTI_ZONAVENTA", "FTI_AUTORIZADOS"};
// The same for the item rows. Names are looked up with FindField, and one that yields no field is
// passed over during the scan.
const char* const kBenchRowFields[] = {
    "FDI_TIPOOPERACION", "FDI_CODIGO", "FDI_DEPOSITOSOURCE", "FDI_CTOCOSTOSTR", "FDI_VENDEDORASIGNADO",
    "FDI_CANTIDAD", "FDI_COSTOOPERACION", "FDI_MONTOIMPUESTO1", "FDI_MONTOIMPUESTO2", "FDI_DESCUENTOPARCIAL",
    "FDI_PRECIOSINDESCUENTO", "FDI_PRECIOCONDESCUENTO", "FDI_COSTODEVENTAS", "FDI_MONTOCOMISION"};

// The scan: the sales range of the headers with the same fields as text or
// reals, the payment BLOB, and each operation's rows with theirs.
void BM_ScanSameFields(benchmark::State& State) {
  BenchSetup();
  std::int64_t rows = 0;
  for (auto _ : State) {
    // Opening the tables and looking up the fields happen inside the timed loop, so their cost is
    // part of each pass.
    TTarvelTable ops(nullptr), lines(nullptr);
    shell::OpenHistoryTable(&ops, "SOperacionInv");
    shell::OpenHistoryTable(&lines, "SDetalleVenta");
    ops.SetIndexName("FTI_KEYREPORT");
    ops.SetRange({TVariant(11)}, {TVariant(14)});
    lines.SetIndexName("FDI_KEYINFO");
    // Fields are looked up once per pass rather than per record; the same pointers then give the
    // values of whichever record is current.
    std::vector<data::TField*> hf, rf;
    for (const char* f : kBenchHeaderFields) hf.push_back(ops.FindField(f));
    for (const char* f : kBenchRowFields) rf.push_back(lines.FindField(f));
    double sum = 0;
    std::size_t text = 0;
    for (ops.First(); !ops.Eof(); ops.Next()) {
      for (std::size_t i = 0; i < hf.size(); ++i) {
        if (!hf[i]) continue;
        // Strings add their length and other types their value, so each field is really converted
        // and its result used.
        if (hf[i]->DataType() == data::ftString) text += hf[i]->AsString().size();
        else sum += hf[i]->AsFloat();
      }
      text += shell::ReadBlob(ops, "FTI_FORMADEPAGO").size();
      const int number = ops.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      // The range has the same number at both ends, which leaves just this operation's rows: three
      // for each sale made above.
      lines.SetRange({TVariant(number)}, {TVariant(number)});
      for (lines.First(); !lines.Eof(); lines.Next()) {
        ++rows;
        for (data::TField* f : rf) {
          if (!f) continue;
          if (f->DataType() == data::ftString) text += f->AsString().size();
          else sum += f->AsFloat();
        }
      }
    }
    // Without these two calls the compiler could drop sums that nothing else reads.
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(text);
  }
  // The count runs over all passes and kAvgIterations divides it by their number. 100,000
  // generated sales give at least 300,000 rows per pass; a lower figure means that sales were
  // missed.
  State.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void BM_PreliminaryVoucher(benchmark::State& State) {
  BenchSetup();
  // The template is built once, outside the timing, so the loop measures the calculation alone.
  const maintenance::TPlantillaComprobante p = BenchTemplate();
  double total = 0;
  for (auto _ : State) {
    const maintenance::TPreliminaryResult r =
        maintenance::CalculatePreliminary(p, kBenchFirstDay, kBenchFirstDay + 30);
    // Adding up the first line's total uses the result and, averaged over the passes, shows in the
    // output whether the calculation found any sales.
    total += r.Lines[0];
  }
  State.counters["line0"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

// Three fixed passes keep the library from choosing its own count for a benchmark whose single
// pass is already long.
BENCHMARK(BM_ScanSameFields)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreliminaryVoucher)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
