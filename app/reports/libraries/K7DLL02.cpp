// The inventory operations report library (report 7): for each item of
// the block's range, order and filters, its lines of "SDetalleInv",
// "SDetalleCompra" and "SDetalleVenta" between the block's dates, of the
// checked operation kinds and states, with document, date, kind label,
// quantity in and out, cost and the running stock.
// Block: app/reports/core/InventoryReportBlock.h (the same offsets).
//
// Items (Sinventario): the range bounds the order's field (the code for
// orders 0 and 2, the description for 1, the reference for 3), compared
// without regard to case; categories, sellers and clients are lists of
// codes joined by ","; the brand and the unit are compared as texts; the
// kinds (FI_CLASIFICACION 0 to 3) and the status by their digits; the
// currency by FI_MONEDA against the currency's code. The supplier filter
// keeps items bought from one of its suppliers (a purchase line whose
// FDI_CLIENTEPROVEEDOR is listed).
// Lines: FDI_FECHAOPERACION within the dates (as the block's date format
// reads them), FDI_TIPOOPERACION among the checked kinds, FDI_STATUS among
// the checked states, and, when given, the document, origin document,
// clients (sales lines), user (its code at 23090 when that differs from the
// reference title at 19758), classification and warehouse (either end of
// the line).
// Stock effect: charges, purchases, supplier delivery notes and sales
// returns come in; discharges, purchase returns, invoices and client
// delivery notes go out; adjustments by their sign; transfers go out of
// their source and into their target when a warehouse is chosen, and both
// ways (no change) when none is. The other kinds change no stock: their
// quantity shows in its own column only. The running stock starts at 0 at
// the first date of the report.
// Report group 2 (inventory) for the margins files.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/reports/core/MovementHistory.h"
#include "app/reports/libraries/LibrarySupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"

namespace {

using namespace tarvel;
using reports::libraries::DateOf;
using reports::libraries::Digit;
using reports::libraries::Lower;
using reports::libraries::FieldText;

alignas(8) std::uint8_t GBlock[suite::kRegDllDataSize];

namespace O {
constexpr std::size_t Desde = 8465, Hasta = 8721, Activos = 8977, Orden = 9233, TituloCodigo = 12322,
                      TituloNombre = 12578, Tipos = 15394, Categorias = 15650, Proveedor = 15906, Marca = 16162,
                      Moneda = 16674, Unidad = 16930, Vendedor = 17442, DepositoCodigo = 18210, Opciones = 18978,
                      MonedaCodigo = 19242, FechaDesde = 19246, FechaHasta = 19502, Operaciones = 20014,
                      Estados = 20270, Origen = 20526, Documento = 20782, Clasificacion = 21038,
                      Clientes = 21550, ClasificacionCodigo = 21806, UsuarioCodigo = 23090, TituloReferencia = 19758,
                      FechaMesPrimero = 12064;
}
constexpr int kGroupInventory = 2;
constexpr int kKinds[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 23};
constexpr int kStates[4] = {2, 4, 1, 5};

std::set<std::string> List(const std::string& Text) {
  std::set<std::string> out;
  std::size_t at = 0;
  while (at <= Text.size()) {
    const std::size_t comma = Text.find(',', at);
    std::string part = Text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    if (!part.empty()) out.insert(part);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}


suite::Currency Quantity(double q) { return static_cast<suite::Currency>(std::llround(q * 10000.0)); }

struct TLine {
  double Date = 0;
  std::string Document;
  int Kind = 0;
  double Quantity = 0;
  suite::Currency Cost = 0;
  std::string Source, Target;
};

struct TChoices {
  std::string Desde, Hasta, Activos, Tipos, Marca, Unidad, Deposito, Opciones, Operaciones, Estados, Origen,
      Documento, Usuario;
  std::set<std::string> Categorias, Proveedores, Vendedores, Clientes;
  int Orden = 0;
  bool ConMoneda = false, ConClasificacion = false;
  std::int32_t Moneda = 0, Clasificacion = 0;
  double FechaDesde = 0, FechaHasta = 0;
};

TChoices ReadChoices(const suite::TRegDllData& block) {
  TChoices c;
  c.Desde = Lower(block.ReadText(O::Desde));
  c.Hasta = Lower(block.ReadText(O::Hasta));
  c.Activos = block.ReadText(O::Activos);
  c.Tipos = block.ReadText(O::Tipos);
  c.Orden = block.ReadByte(O::Orden);
  c.Categorias = List(block.ReadText(O::Categorias));
  c.Proveedores = List(block.ReadText(O::Proveedor));
  c.Marca = block.ReadText(O::Marca);
  c.Unidad = block.ReadText(O::Unidad);
  c.Vendedores = List(block.ReadText(O::Vendedor));
  c.Deposito = block.ReadText(O::DepositoCodigo);
  c.ConMoneda = !block.ReadText(O::Moneda).empty();
  c.Moneda = block.ReadInt32(O::MonedaCodigo);
  c.Opciones = block.ReadText(O::Opciones);
  const bool monthFirst = block.ReadByte(O::FechaMesPrimero) == 1;
  c.FechaDesde = DateOf(block.ReadText(O::FechaDesde), monthFirst);
  c.FechaHasta = DateOf(block.ReadText(O::FechaHasta), monthFirst);
  c.Operaciones = block.ReadText(O::Operaciones);
  c.Estados = block.ReadText(O::Estados);
  c.Origen = block.ReadText(O::Origen);
  c.Documento = block.ReadText(O::Documento);
  c.Clientes = List(block.ReadText(O::Clientes));
  c.ConClasificacion = !block.ReadText(O::Clasificacion).empty();
  c.Clasificacion = block.ReadInt32(O::ClasificacionCodigo);
  // Without a user the user slot keeps whatever it held and the user code
  // slot repeats the reference title (19758).
  if (block.ReadText(O::UsuarioCodigo) != block.ReadText(O::TituloReferencia)) c.Usuario = block.ReadText(O::UsuarioCodigo);
  return c;
}

bool KindChecked(const TChoices& c, int kind) {
  for (std::size_t i = 0; i < 15; ++i)
    if (kKinds[i] == kind) return Digit(c.Operaciones, i);
  return false;
}

bool StateChecked(const TChoices& c, int state) {
  for (std::size_t i = 0; i < 4; ++i)
    if (kStates[i] == state) return Digit(c.Estados, i);
  return false;
}

// Lines of one table that pass the line filters, by item code; Suppliers
// collects, for purchase lines, the items bought from each supplier.
void ReadLines(shell::TSistemaFiles& files, const suite::TReportBlock& b, const std::string& Table, const TChoices& c,
               bool Sales, std::map<std::string, std::vector<TLine>>& Lines,
               std::map<std::string, std::set<std::string>>* Suppliers) {
  TTarvelTable t(nullptr);
  files.OpenTable(&t, b.PrefijoHistoria + Table + ".DAT", b.DirectorioBase + b.DirectorioTablasHistoria, nullptr, true);
  for (t.First(); !t.Eof(); t.Next()) {
    const std::string code = t.FieldByName("FDI_CODIGO")->AsString();
    const std::string party = t.FieldByName("FDI_CLIENTEPROVEEDOR")->AsString();
    if (Suppliers) (*Suppliers)[code].insert(party);
    TLine l;
    l.Date = t.FieldByName("FDI_FECHAOPERACION")->AsDateTime();
    if (c.FechaDesde != 0 && l.Date < c.FechaDesde) continue;
    if (c.FechaHasta != 0 && l.Date > c.FechaHasta) continue;
    l.Kind = t.FieldByName("FDI_TIPOOPERACION")->AsInteger();
    if (!KindChecked(c, l.Kind) || !StateChecked(c, t.FieldByName("FDI_STATUS")->AsInteger())) continue;
    l.Document = t.FieldByName("FDI_DOCUMENTO")->AsString();
    if (!c.Documento.empty() && l.Document != c.Documento) continue;
    if (!c.Origen.empty() && t.FieldByName("FDI_DOCUMENTOORIGEN")->AsString() != c.Origen) continue;
    if (Sales && !c.Clientes.empty() && !c.Clientes.count(party)) continue;
    if (!c.Usuario.empty() && std::to_string(t.FieldByName("FDI_USER")->AsInteger()) != c.Usuario) continue;
    if (c.ConClasificacion && t.FieldByName("FDI_CLASIFICACION")->AsInteger() != c.Clasificacion) continue;
    l.Source = std::to_string(t.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger());
    l.Target = std::to_string(t.FieldByName("FDI_DEPOSITOTARGET")->AsInteger());
    if (!c.Deposito.empty() && l.Source != c.Deposito && l.Target != c.Deposito) continue;
    l.Quantity = t.FieldByName("FDI_CANTIDAD")->AsFloat();
    l.Cost = t.FieldByName("FDI_COSTOOPERACION")->AsCurrency();
    Lines[code].push_back(l);
  }
  t.Close();
}

// Quantity in and out of a line.
std::pair<double, double> Effect(const TLine& l, const std::string& Deposito) {
  const double q = std::fabs(l.Quantity);
  switch (l.Kind) {
    case 2: case 6: case 8: case 12: return {q, 0};
    case 3: case 7: case 11: case 13: return {0, q};
    case 4: return l.Quantity >= 0 ? std::pair{q, 0.0} : std::pair{0.0, q};
    case 1:
      if (Deposito.empty()) return {q, q};
      return {l.Target == Deposito ? q : 0, l.Source == Deposito ? q : 0};
    default: return {0, 0};
  }
}

bool ItemPasses(TTarvelTable& t, const TChoices& c, const std::map<std::string, std::set<std::string>>& bought) {
  const std::string code = t.FieldByName("FI_CODIGO")->AsString();
  std::string key;
  switch (c.Orden) {
    case 1: key = FieldText(t, "FI_DESCRIPCION"); break;
    case 3: key = FieldText(t, "FI_REFERENCIA"); break;
    default: key = code;
  }
  key = Lower(key);
  if (!c.Desde.empty() && key < c.Desde) return false;
  if (!c.Hasta.empty() && key > c.Hasta) return false;
  const int kind = t.FieldByName("FI_CLASIFICACION")->AsInteger();
  if (kind < 0 || kind > 3 || !Digit(c.Tipos, static_cast<std::size_t>(kind))) return false;
  if (!Digit(c.Activos, 2)) {
    data::TField* status = t.FindField("FI_STATUS");
    const bool active = status && status->AsBoolean();
    if (!(active ? Digit(c.Activos, 0) : Digit(c.Activos, 1))) return false;
  }
  if (!c.Categorias.empty() && !c.Categorias.count(FieldText(t, "FI_CATEGORIA"))) return false;
  if (!c.Marca.empty() && FieldText(t, "FI_MARCA") != c.Marca) return false;
  if (!c.Unidad.empty() && FieldText(t, "FI_UNIDAD") != c.Unidad) return false;
  if (!c.Vendedores.empty() && !c.Vendedores.count(FieldText(t, "FI_VENDEDORFIJO"))) return false;
  if (c.ConMoneda && FieldText(t, "FI_MONEDA") != std::to_string(c.Moneda)) return false;
  if (!c.Proveedores.empty()) {
    const auto it = bought.find(code);
    if (it == bought.end()) return false;
    bool any = false;
    for (const std::string& s : it->second) any = any || c.Proveedores.count(s) != 0;
    if (!any) return false;
  }
  return true;
}

std::string IndexOf(int Orden) {
  switch (Orden) {
    case 1: return "FI_KEYDESCRIPCION";
    case 2: return "FI_KEYCAT_CODIGO";
    case 3: return "FI_KEYREFERENCIA";
    default: return "";
  }
}

suite::TReportListing OperationsListing(const suite::TReportBlock& b, const suite::TRegDllData& block) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  const TChoices c = ReadChoices(block);
  suite::TReportListing l;
  l.Title = b.Title;
  l.Company = suite::CompanyLines(b);
  l.BoldTitles = b.BoldEncabezados;
  l.Logo = reports::libraries::CompanyLogo();
  l.Criteria.push_back("Desde el " + block.ReadText(O::FechaDesde) + " hasta el " + block.ReadText(O::FechaHasta));
  l.Criteria.push_back("Orden : " + block.ReadText(c.Orden == 1 ? O::TituloNombre : O::TituloCodigo));
  if (!c.Desde.empty()) l.Criteria.push_back("Desde : " + block.ReadText(O::Desde));
  if (!c.Hasta.empty()) l.Criteria.push_back("Hasta : " + block.ReadText(O::Hasta));
  if (!block.ReadText(O::Categorias).empty()) l.Criteria.push_back("Categorías : " + block.ReadText(O::Categorias));
  if (!c.Deposito.empty()) l.Criteria.push_back("Depósito : " + block.ReadText(18466));
  const int q = b.DecimalesCantidad;
  l.Columns = {{"Documento", 12},
               {"Fecha", 10},
               {"Tipo", 9},
               {"Cantidad", 10, true, q, false},
               {"Entrada", 10, true, q, true},
               {"Salida", 10, true, q, true},
               {"Costo", 12, true, b.DecimalesDefecto, false},
               {"Existencia", 11, true, q, false}};
  l.GroupCaption = "Item : ";

  std::map<std::string, std::vector<TLine>> lines;
  std::map<std::string, std::set<std::string>> bought;
  ReadLines(files, b, "SDetalleInv", c, false, lines, nullptr);
  ReadLines(files, b, "SDetalleCompra", c, false, lines, &bought);
  ReadLines(files, b, "SDetalleVenta", c, true, lines, nullptr);
  const bool withoutMovement = Digit(c.Opciones, 0), detailed = Digit(c.Opciones, 6), reference = Digit(c.Opciones, 7);

  TTarvelTable t(nullptr);
  files.OpenTable(&t, "Sinventario" + b.SufijoTabla + ".DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
  t.SetIndexName(IndexOf(c.Orden));
  for (t.First(); !t.Eof(); t.Next()) {
    if (!ItemPasses(t, c, bought)) continue;
    const std::string code = t.FieldByName("FI_CODIGO")->AsString();
    std::string group = code + " " + t.FieldByName("FI_DESCRIPCION")->AsString();
    if (reference && !FieldText(t, "FI_REFERENCIA").empty()) group += " Ref.: " + FieldText(t, "FI_REFERENCIA");
    if (detailed && !FieldText(t, "FI_DESCRIPCIONDETALLADA").empty()) group += " - " + FieldText(t, "FI_DESCRIPCIONDETALLADA");
    auto found = lines.find(code);
    if (found == lines.end() || found->second.empty()) {
      if (!withoutMovement) continue;
      suite::TListingRow row;
      row.Group = group;
      row.Text = {"Sin movimiento", "", "", "", "", "", "", ""};
      row.Amount = {0, 0, 0, 0, 0, 0, 0, 0};
      l.Rows.push_back(std::move(row));
      continue;
    }
    std::vector<TLine>& item = found->second;
    std::stable_sort(item.begin(), item.end(), [](const TLine& a, const TLine& x) { return a.Date < x.Date; });
    double stock = 0;
    for (const TLine& line : item) {
      const auto [in, out] = Effect(line, c.Deposito);
      stock += in - out;
      int y = 0, m = 0, d = 0;
      DecodeDate(line.Date, y, m, d);
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d/%04d", d, m, y);
      suite::TListingRow row;
      row.Group = group;
      row.Text = {line.Document, date, reports::TipoOperacionLabel(line.Kind), "", "", "", "", ""};
      const bool noEffect = in == 0 && out == 0;
      row.Amount = {0, 0, 0, noEffect ? Quantity(line.Quantity) : 0, Quantity(in), Quantity(out), line.Cost,
                    Quantity(stock)};
      l.Rows.push_back(std::move(row));
    }
  }
  t.Close();
  return l;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  suite::ResetLibraryBlock(GBlock);
  *Block = GBlock;
}

extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow, std::int32_t Report,
                                                                 std::int32_t Mode, std::int32_t Flag) {
  reports::libraries::RunLibraryReport("K7DLL02", GBlock, MainWindow, Report, Mode, Flag, kGroupInventory,
                                       [](const suite::TReportBlock& b, const suite::TRegDllData& block, std::int32_t) {
                                         return OperationsListing(b, block);
                                       });
}
