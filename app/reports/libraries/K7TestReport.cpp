// A report library for the tests of the kit: a listing of clients built on
// the kit as the suite's report libraries are, in every output mode.
//
// Its filler writes the common part with the fiscal identity labels.
// Report-specific part of its block (text slots):
//   7953 title, 8209 first client code, 8465 last client code (empty: no
//   bound), 8721 zone (empty: every zone).
// RunReport(main window, report number, mode, flag): the report number is
// ignored; the listing groups the clients of the code range by zone, with
// the credit limit summed per zone and in total. Report group 4
// (clients) for the margins files.
//
// The table is opened through the central data module's OpenTable on the
// block's data folder; the choices select by range and comparison only.

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/reports/libraries/LibrarySupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"

namespace {

using namespace tarvel;

alignas(8) std::uint8_t GBlock[suite::kRegDllDataSize];

constexpr std::size_t kDesde = 8209, kHasta = 8465, kZona = 8721;
constexpr int kGroupClients = 4;

suite::TReportListing ClientListing(const suite::TReportBlock& b, const suite::TRegDllData& block) {
  shell::TSistemaFiles* files = &reports::libraries::DataModule();
  suite::TReportListing l;
  l.Title = b.Title;
  l.Company = suite::CompanyLines(b);
  l.BoldTitles = b.BoldEncabezados;
  const std::string desde = block.ReadText(kDesde), hasta = block.ReadText(kHasta), zona = block.ReadText(kZona);
  if (!desde.empty()) l.Criteria.push_back("Desde el código : " + desde);
  if (!hasta.empty()) l.Criteria.push_back("Hasta el código : " + hasta);
  if (!zona.empty()) l.Criteria.push_back("Zona : " + zona);
  l.Columns = {{"Código", 10}, {"Descripción", 30}, {"Zona", 6},
               {"Días", 5, true, 0, false}, {"Límite de Crédito", 14, true, b.DecimalesDefecto, true}};
  l.GroupCaption = "Zona : ";
  l.Logo = reports::libraries::CompanyLogo();

  TTarvelTable t(nullptr);
  files->OpenTable(&t, "Sclientes" + b.SufijoTabla + ".DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
  reports::libraries::RangeOnIndex(t, "FC_CODIGO", desde, hasta);
  for (t.First(); !t.Eof(); t.Next()) {
    const std::string z = t.FieldByName("FC_ZONA")->AsString();
    if (!zona.empty() && z != zona) continue;
    suite::TListingRow row;
    row.Group = z;
    row.Text = {t.FieldByName("FC_CODIGO")->AsString(), t.FieldByName("FC_DESCRIPCION")->AsString(), z, "", ""};
    row.Amount = {0, 0, 0, static_cast<suite::Currency>(t.FieldByName("FC_DIASCREDITO")->AsInteger()) * 10000,
                  t.FieldByName("FC_LIMITECREDITO")->AsCurrency()};
    l.Rows.push_back(std::move(row));
  }
  t.Close();
  std::stable_sort(l.Rows.begin(), l.Rows.end(),
                   [](const suite::TListingRow& a, const suite::TListingRow& c) { return a.Group < c.Group; });
  return l;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  suite::ResetLibraryBlock(GBlock);
  *Block = GBlock;
}

extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow, std::int32_t Report,
                                                                 std::int32_t Mode, std::int32_t Flag) {
  reports::libraries::RunLibraryReport("K7TestReport", GBlock, MainWindow, Report, Mode, Flag, kGroupClients,
                                       [](const suite::TReportBlock& b, const suite::TRegDllData& block, std::int32_t) {
                                         return ClientListing(b, block);
                                       });
}
