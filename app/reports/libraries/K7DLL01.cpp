// The category report library (report 1): the categories of the block's
// range in code or description order, of the chosen status and kinds.
// Block (app/reports/core/CategoryReportBlock.h): 8209 the index name
// (empty: the primary index on the code), 8465 / 8721 the bounds on that
// index's field, 8977 the status digits (active, inactive, all), 15394 the
// kind digits (FD_CLASIFICACION 0 to 3), the titles of the order, status
// and kind captions at 12322 to 13090.
// RunReport(main window, report, mode, flag): a flag whose low byte is 1
// adds each category's item count (Sinventario's FI_CATEGORIA) and the
// total. Report group 1 (categories) for the margins files.

#include <cstdint>
#include <map>
#include <string>

#include "app/reports/libraries/LibrarySupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"

namespace {

using namespace tarvel;

// The one buffer both entry points share: GetDllData hands out its address and RunReport reads the
// choices from the same bytes.
alignas(8) std::uint8_t GBlock[suite::kRegDllDataSize];

constexpr std::size_t kIndexName = 8209, kDesde = 8465, kHasta = 8721, kActivos = 8977, kTituloCodigo = 12322,
                      kTituloDescripcion = 12578, kTituloStatus = 12834, kTituloTipo = 13090, kTipos = 15394;
constexpr int kGroupCategories = 1;
// The position is both the FD_CLASIFICACION value and the place of the kind's digit in the block,
// so the order must not change.
const char* const kKinds[] = {"Productos", "Servicios", "Compuestos", "Ensamblados"};

// A position past the end counts as not chosen, so a short or empty digit text selects nothing
// instead of failing.
bool Digit(const std::string& Digits, std::size_t At) { return At < Digits.size() && Digits[At] == '1'; }

// Item count per category code.
std::map<std::string, int> ItemsPerCategory(shell::TSistemaFiles& Files, const suite::TReportBlock& b) {
  std::map<std::string, int> counts;
  TTarvelTable items(nullptr);
  Files.OpenTable(&items, "Sinventario" + b.SufijoTabla + ".DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
  // Items are counted whatever their status or kind. A category without items gets no entry, which
  // the reader of the map has to treat as 0.
  for (items.First(); !items.Eof(); items.Next()) ++counts[items.FieldByName("FI_CATEGORIA")->AsString()];
  items.Close();
  return counts;
}

// Writes the criteria lines from the block first, then walks the categories within the bounds and
// adds a row for each one that passes the status and kind digits.
suite::TReportListing CategoryListing(const suite::TReportBlock& b, const suite::TRegDllData& block, bool Consolidated) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  suite::TReportListing l;
  l.Title = b.Title;
  l.Company = suite::CompanyLines(b);
  l.BoldTitles = b.BoldEncabezados;
  l.Logo = reports::libraries::CompanyLogo();
  const std::string index = block.ReadText(kIndexName), desde = block.ReadText(kDesde), hasta = block.ReadText(kHasta);
  const std::string activos = block.ReadText(kActivos), tipos = block.ReadText(kTipos);
  // The index name alone settles the order, and with it the order caption and the field the bounds
  // apply to; these have to change together.
  const bool byDescription = !index.empty();
  l.Criteria.push_back("Orden : " + block.ReadText(byDescription ? kTituloDescripcion : kTituloCodigo));
  if (!desde.empty()) l.Criteria.push_back("Desde : " + desde);
  if (!hasta.empty()) l.Criteria.push_back("Hasta : " + hasta);
  const std::string statusTitle = block.ReadText(kTituloStatus), kindTitle = block.ReadText(kTituloTipo);
  if (!statusTitle.empty())
    l.Criteria.push_back(statusTitle + ": " + (Digit(activos, 0) ? "Si" : Digit(activos, 1) ? "No" : "Todos"));
  if (!kindTitle.empty()) {
    std::string kinds;
    // Digits "1010" give "Productos, Compuestos".
    for (std::size_t k = 0; k < 4; ++k)
      if (Digit(tipos, k)) kinds += (kinds.empty() ? "" : ", ") + std::string(kKinds[k]);
    l.Criteria.push_back(kindTitle + ": " + kinds);
  }
  l.Columns = {{"Código", 12}, {"Descripción", 34}, {"Activo", 6}, {"Tipo", 12}};
  // From here on each row needs a fifth entry in both Text and Amount.
  if (Consolidated) l.Columns.push_back({"Items", 8, true, 0, true});

  // One pass over the items up front serves all the categories, instead of a search of the items
  // table for each row.
  const std::map<std::string, int> counts = Consolidated ? ItemsPerCategory(files, b) : std::map<std::string, int>();
  TTarvelTable t(nullptr);
  files.OpenTable(&t, "Scategoria" + b.SufijoTabla + ".DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
  // The index is chosen before the range, since the bounds are values of that index's field.
  t.SetIndexName(index);
  reports::libraries::RangeOnIndex(t, byDescription ? "FD_DESCRIPCION" : "FD_CODIGO", desde, hasta);
  for (t.First(); !t.Eof(); t.Next()) {
    const bool active = t.FieldByName("FD_STATUS")->AsBoolean();
    // The third digit lets both states through. Otherwise an active category needs the first digit
    // and an inactive one the second, so "010" keeps inactive ones only.
    if (!Digit(activos, 2) && !(active ? Digit(activos, 0) : Digit(activos, 1))) continue;
    const int kind = t.FieldByName("FD_CLASIFICACION")->AsInteger();
    // The range is tested before the value is used as a position: a negative kind would become a
    // huge index, and one above 3 has no name in kKinds. Such categories are left out.
    if (kind < 0 || kind > 3 || !Digit(tipos, static_cast<std::size_t>(kind))) continue;
    const std::string code = t.FieldByName("FD_CODIGO")->AsString();
    suite::TListingRow row;
    row.Text = {code, t.FieldByName("FD_DESCRIPCION")->AsString(), active ? "Si" : "No", kKinds[kind]};
    row.Amount = {0, 0, 0, 0};
    if (Consolidated) {
      const auto found = counts.find(code);
      row.Text.push_back("");
      // Amounts are held in ten-thousandths, so 7 items are stored as 70000. The cast comes before
      // the product so that it is not computed as int.
      row.Amount.push_back(static_cast<suite::Currency>(found == counts.end() ? 0 : found->second) * 10000);
    }
    l.Rows.push_back(std::move(row));
  }
  t.Close();
  return l;
}

}  // namespace

// C linkage and default visibility keep the plain name findable in the loaded library. The block
// is reset on each call, so choices must be written after it and before RunReport.
extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  suite::ResetLibraryBlock(GBlock);
  *Block = GBlock;
}

extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow, std::int32_t Report,
                                                                 std::int32_t Mode, std::int32_t Flag) {
  reports::libraries::RunLibraryReport("K7DLL01", GBlock, MainWindow, Report, Mode, Flag, kGroupCategories,
                                       [](const suite::TReportBlock& b, const suite::TRegDllData& block, std::int32_t Consolidated) {
                                         // Only the low byte counts: 0x101 turns the item counts
                                         // on, 0x100 does not.
                                         return CategoryListing(b, block, (Consolidated & 0xFF) == 1);
                                       });
}
