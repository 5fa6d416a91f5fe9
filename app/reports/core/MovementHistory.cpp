/*
 * Holds the rules of the movement history: the SQL conditions, the amounts of a line, the text of
 * each cell and the column configuration file. Code lists go into ArmarWhere, whose condition
 * HistoryStatement wraps into a select on one table. A line that was read passes through
 * LlenarMontos into a node, and TextoCelda renders one column of that node. Columns are described
 * by strings of two id digits, three width digits and a title, a form shared by the catalogue, the
 * defaults and the file. Number and date texts depend on the global format settings.
 */
#include "app/reports/core/MovementHistory.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/shell/core/Exceptions.h"
#include "platform/os/CodePage.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/Format.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"

namespace tarvel::reports {

// ---- codes -------------------------------------------------------------------------------------

TCodeList MakeCodeList(const std::vector<int>& Codes) {
  // The result is the codes, a 255 end mark and zeros: {2, 3} becomes 2, 3, 255, 0 and so on. One
  // place is reserved for the mark, so codes that no longer fit are dropped silently.
  TCodeList list{};
  std::size_t i = 0;
  for (int code : Codes)
    if (i + 1 < list.size()) list[i++] = static_cast<std::uint8_t>(code);
  list[i] = 255;
  return list;
}

std::string ListText(const TCodeList& List) {
  std::string text;
  for (std::uint8_t b : List) {
    // Zeros are unused places, but the 255 mark stays in the text: a list made from {11} reads
    // "(11),(255)" and one made from no codes reads "(255)". That keeps the SQL "in" list from
    // being empty.
    if (b == 0) continue;
    if (!text.empty()) text += ",";
    text += "(" + std::to_string(b) + ")";
  }
  return text;
}

// The padding and the end mark do not count, so a list made from no codes is inactive.
bool GrupoActivo(const TCodeList& List) {
  return std::any_of(List.begin(), List.end(), [](std::uint8_t b) { return b != 0 && b != 255; });
}

std::string TipoOperacionLabel(int Tipo) {
  switch (Tipo) {
    case 1: return "TRA";
    case 2: return "CAR";
    case 3: return "DES";
    case 4: return "AJU";
    case 5: return "O/C";
    case 6: return "COM";
    case 7: return "DEVCOM";
    case 8: return "NE/COMPRA";
    case 9: return "PRE";
    case 10: return "PED";
    case 11: return "FAC";
    case 12: return "DEVVEN";
    case 13: return "NE/VENTA";
    case 14: return "APA";
    case 23: return "O/S";
    default: return {};
  }
}

// Kind 15 counts as a sale although it has neither a label nor a box. Together with the next test
// this selects the amount formula in LlenarMontos.
bool InTiposVenta(int Tipo) { return Tipo >= 9 && Tipo <= 15; }
// Service orders, 23, lie outside the run of purchase kinds and are added by hand.
bool InTiposCompra(int Tipo) { return (Tipo >= 5 && Tipo <= 8) || Tipo == 23; }

// The tables are built once and live until the program ends, so the returned reference stays
// valid. Box order matters, because DefaultBoxStates turns it into digit positions.
const std::vector<THistoryBox>& HistoryBoxes(THistoryGroup Group) {
  static const std::vector<THistoryBox> ventas = {
      {"CheckPresupuestos", "Presupuestos", 9, false},      {"CheckPedidos", "Pedidos", 10, false},
      {"CheckFacturas", "Facturas", 11, true},              {"CheckApartados", "Apartados", 14, false},
      {"CheckClienteEntrega", "Notas de Entrega", 13, true}, {"CheckDevolucionVenta", "Devoluciones", 12, true}};
  static const std::vector<THistoryBox> compras = {
      {"CheckOrdenesCompra", "Ordenes Compra", 5, false},   {"CheckNotaEntrega", "Notas de Entrega", 8, false},
      {"CheckCompras", "Compra de Mercancia", 6, false},    {"CheckDevCompras", "Devolución Compras", 7, false},
      {"CheckOrdenesServicio", "Ordenes Servicio", 23, false}};
  static const std::vector<THistoryBox> inventario = {{"CheckCargos", "Cargos", 2, false},
                                                      {"CheckDescargos", "Descargos", 3, false},
                                                      {"CheckTransferencias", "Transferencias", 1, false},
                                                      {"CheckAjustes", "Ajustes", 4, false}};
  static const std::vector<THistoryBox> status = {{"CheckPendientes", "Pendientes", 2, false},
                                                  {"CheckTransito", "Tránsito", 4, false},
                                                  {"CheckProcesadas", "Procesadas", 1, true},
                                                  {"CheckAnuladas", "Anuladas", 5, false}};
  switch (Group) {
    case THistoryGroup::Ventas: return ventas;
    case THistoryGroup::Compras: return compras;
    case THistoryGroup::Inventario: return inventario;
    default: return status;
  }
}

// One digit per box, group after group: "001011" for sales, "00000" for purchases, "0000" for
// inventory and "0010" for states. Inserting or moving a box shifts the digits after it.
std::string DefaultBoxStates() {
  std::string states;
  for (THistoryGroup g : {THistoryGroup::Ventas, THistoryGroup::Compras, THistoryGroup::Inventario, THistoryGroup::Status})
    for (const THistoryBox& b : HistoryBoxes(g)) states += b.Checked ? '1' : '0';
  return states;
}

// ---- criteria and statements -------------------------------------------------------------------

std::string SqlLiteral(const std::string& Text) {
  // Quotes the text and doubles inner apostrophes, so O'NEIL becomes 'O''NEIL'. An empty text
  // gives two apostrophes.
  std::string out = "'";
  for (char c : Text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

namespace {

// ArmarWhere puts the user code into the SQL without quotes, so only a non-empty run of digits
// passes; with anything else the user condition is left out.
bool HistoryAllDigits(const std::string& Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

std::string TypeCondition(const TCodeList& List) {
  return "(FDI_TIPOOPERACION in (" + ListText(List) + "))";
}

}  // namespace

std::string ArmarWhere(const THistoryCriteria& c, int DateMode) {
  std::string w;
  auto join = [&w](const std::string& condition) {
    if (!w.empty()) w += " AND ";
    w += condition;
  };
  // For kinds 1 and 2 the base code is a client or supplier; for the others it is an item.
  // CodigoProveedor switches the opposite way and is compared with the item field for kinds 1 and
  // 2.
  const bool partyKind = c.TipoHistorico == 1 || c.TipoHistorico == 2;
  if (!c.CodigoBase.empty())
    join("(" + std::string(partyKind ? "FDI_CLIENTEPROVEEDOR" : "FDI_CODIGO") + "=" + SqlLiteral(c.CodigoBase) + ") ");
  if (HistoryAllDigits(c.CodigoUsuarioConsulta)) join("(FDI_USER= " + c.CodigoUsuarioConsulta + " ) ");
  if (!c.CodigoCentro.empty()) join("(FDI_CTOCOSTOSTR=" + SqlLiteral(c.CodigoCentro) + ") ");
  // An empty text also counts as blank here, so no leading AND appears when none of the optional
  // conditions applied.
  const bool blank = std::all_of(w.begin(), w.end(), [](char ch) { return ch == ' '; });
  if (!blank) w += " AND ";
  w += "(FDI_STATUS in (" + ListText(c.ListaEstados) + "))";
  // The three type groups are joined by OR inside one outer pair of parentheses; without it the
  // state, visibility and date conditions would bind to single groups only.
  w += " AND ((" + TypeCondition(c.ListaInventario) + ")";
  std::string purchase;
  if (!c.CodigoProveedor.empty())
    purchase = std::string(" AND (") + (partyKind ? "FDI_CODIGO=" : "FDI_CLIENTEPROVEEDOR=") +
               SqlLiteral(c.CodigoProveedor) + ")";
  w += " OR (" + TypeCondition(c.ListaCompras) + purchase + ")";
  std::string sale;
  // Client and seller narrow the sales group alone; inventory and purchase lines stay in the
  // result.
  if (!c.CodigoCliente.empty()) sale += " AND (FDI_CLIENTEPROVEEDOR=" + SqlLiteral(c.CodigoCliente) + ")";
  if (!c.CodigoVendedor.empty()) sale += " AND (FDI_VENDEDORASIGNADO=" + SqlLiteral(c.CodigoVendedor) + ")";
  if (partyKind && !c.CodigoProveedor.empty()) sale += " AND (FDI_CODIGO=" + SqlLiteral(c.CodigoProveedor) + ")";
  w += " OR (" + TypeCondition(c.ListaVentas) + sale + ")";
  w += ")";
  w += " AND (FDI_VISIBLE=TRUE)";
  // Mode 0 looks at the operation date, mode 1 accepts either date, and any other value adds no
  // date condition. In mode 1 a purchase of 30 December 2009 booked on 2 January 2010 falls within
  // 2010. Both modes leave FechaInic and FechaFin to be set by the caller.
  if (DateMode == 0)
    w += " AND (FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin ) ";
  else if (DateMode == 1)
    w += " AND ((FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin ) or (FDI_FECHALIBRO BETWEEN :FechaInic AND "
         ":FechaFin)) ";
  return "where " + w;
}

// The prefix goes directly before the table name: "HIST_" with SDetalleVenta reads
// HIST_SDetalleVenta, and an empty prefix reads the plain table. Where must already start with the
// word "where", as ArmarWhere returns it.
std::string HistoryStatement(const std::string& Prefix, const std::string& Table, const std::string& Where) {
  return "Select FDI_CODIGO,FDI_DOCUMENTO,FDI_STATUS,FDI_AUTOINCREMENT,FDI_TIPOOPERACION,FDI_OPERACION_AUTOINCREMENT,"
         "FDI_CANTIDAD,FDI_CANTIDADPENDIENTE,FDI_FECHAOPERACION,FDI_FECHALIBRO,FDI_DEPOSITOSOURCE,FDI_VENDEDORASIGNADO,"
         "FDI_LOTE,FDI_DESCUENTOPARCIAL,FDI_UNDDESCARGA,FDI_FACTORCAMBIO,FDI_USER,FDI_CTOCOSTOSTR,FDI_CLIENTEPROVEEDOR, "
         "FDI_COSTOOPERACION,FDI_PRECIOCONDESCUENTO,FDI_MONTOIMPUESTO1,FDI_MONTOIMPUESTO2,FDI_DESCUENTOPARCIAL,"
         "FDI_COSTODEVENTAS,FDI_PORCENTDESCUENTO1,FDI_PORCENTDESCUENTO2,FDI_CTOCOSTOSTR" +
         std::string(" from ") + Prefix + Table + " " + Where + " ORDER BY FDI_FECHAOPERACION DESC";
}

// Intersects the requested range with the period. If they do not meet, the start lies after the
// end: June 2009 against the year 2010 gives 1 January 2010 to 30 June 2009.
TDateBounds HistoryDateBounds(const THistoryCriteria& c, double PeriodoInicio, double PeriodoFin) {
  return {std::max(c.ConsultaDesde, PeriodoInicio), std::min(c.ConsultaHasta, PeriodoFin)};
}

// ---- one line ----------------------------------------------------------------------------------

namespace {
// A zero divisor gives 0, so lines without quantity or amount show 0 instead of infinity or NaN.
double HistoryDivide(double x, double y) { return y == 0 ? 0 : x / y; }
double Round4(double x) { return std::round(x * 10000.0) / 10000.0; }
}  // namespace

// Fills the amounts, quantities, dates and identifiers of the node. Texto, Deposito, Vendedor,
// CentroCosto and Usuario are not touched and have to come from elsewhere.
void LlenarMontos(const THistoryLine& l, double Capacidad, TNodoOperaciones& n) {
  const double taxes = l.MontoImpuesto1 + l.MontoImpuesto2;
  // The first pass computes the amount without taxes, the second with them. Kinds 1 to 4 ignore
  // the taxes, so both of their amounts are equal.
  for (int m = 0; m <= 1; ++m) {
    double amount = 0;
    switch (l.Tipo) {
      case 1:
      case 2:
      case 3: amount = l.CostoOperacion; break;
      case 4: {
        // The cost of an adjustment is spread over its units, with pending pieces converted by
        // Capacidad. Cost 100, quantity 4, pending 12 and capacity 12 give 100 / (4 + 1) = 20.
        const double p = l.CantidadPendiente > 0 ? HistoryDivide(l.CantidadPendiente, Capacidad) : 0;
        amount = HistoryDivide(l.CostoOperacion, l.Cantidad + p);
        break;
      }
      default:
        if (InTiposCompra(l.Tipo))
          amount = (l.CostoOperacion + m * taxes) * l.FactorCambio;
        else if (InTiposVenta(l.Tipo))
          amount = (l.PrecioConDescuento + m * taxes) * l.FactorCambio;
        break;
    }
    (m == 0 ? n.MontoSinImpuesto : n.MontoConImpuesto) = amount;
  }
  n.Descuento = l.DescuentoParcial * l.FactorCambio;
  const bool sale = InTiposVenta(l.Tipo);
  n.CostoVenta = sale ? l.CostoDeVentas * l.FactorCambio : 0;
  double d = 0;
  // The second discount applies to what the first one leaves: price 100 with 10 and 5 percent
  // gives 10 + 90 * 5 / 100 = 14.5. Rounding to four places makes a tiny residue such as 0.00004
  // count as no discount.
  if (Round4(l.PorcentDescuento1) > 0) d = l.PrecioConDescuento * l.PorcentDescuento1 / 100;
  if (Round4(l.PorcentDescuento2) > 0) d = d + (l.PrecioConDescuento - d) * l.PorcentDescuento2 / 100;
  n.Utilidad = sale ? (l.PrecioConDescuento - d - l.CostoDeVentas) * l.FactorCambio : 0;
  // In state 4 the pending quantity takes the place of the full one, and the totals of columns 15
  // and 16 follow it.
  n.Cantidad = l.Status == 4 ? l.CantidadPendiente : l.Cantidad;
  n.CantidadDescarga = l.UndDescarga;
  n.FactorCambio = l.FactorCambio;
  n.Tipo = l.Tipo;
  n.Documento = l.Documento;
  n.FechaOperacion = l.FechaOperacion;
  n.FechaLibro = l.FechaLibro;
  n.Lote = l.Lote;
}

// Two decimals give "%18.2N". The width of 18 pads with spaces, which HistoryNumber trims off
// again.
THistoryFormats MakeHistoryFormats(int DecimalesDefecto, int DecimalesCantidad) {
  return {"%18." + std::to_string(DecimalesDefecto) + "N", "%18." + std::to_string(DecimalesCantidad) + "N", "%18.0N"};
}

namespace {

std::string HistoryTrimmed(std::string text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string HistoryNumber(const std::string& Format, double Value) {
  return HistoryTrimmed(os::Format(Format, {Value}));
}

std::string HistoryQuantity(const THistoryFormats& f, double Value) {
  double whole = 0;
  // A quantity with a positive fraction, such as 2.5, uses the quantity decimals; 3 is shown
  // without any.
  return HistoryNumber(std::modf(Value, &whole) > 0 ? f.FormatoCantidad : f.FormatoEntero, Value);
}

}  // namespace

// Id is the number in the first two digits of a column row. The second value of the cell is true
// for the numeric columns; an unknown id gives an empty cell.
TCelda TextoCelda(int Id, const TNodoOperaciones& n, const THistoryFormats& f, bool VerFechaLibro) {
  switch (Id) {
    case 0: return {TipoOperacionLabel(n.Tipo), false};
    case 1: return {n.Documento, false};
    case 2: {
      // The book date can replace the operation date for purchases and purchase returns only. The
      // "ddddd" pattern is the short date of the format settings.
      const double date = VerFechaLibro && (n.Tipo == 6 || n.Tipo == 7) ? n.FechaLibro : n.FechaOperacion;
      return {FormatDateTime("ddddd", date), false};
    }
    case 3: return {n.Texto, false};
    case 4: return {n.Deposito, false};
    case 5: return {n.Vendedor, false};
    case 6: return {HistoryNumber(f.FormatoMonto, n.MontoSinImpuesto), true};
    case 7: return {HistoryNumber(f.FormatoMonto, n.MontoConImpuesto), true};
    case 8: return {HistoryNumber(f.FormatoMonto, n.Descuento), true};
    case 9: return {HistoryNumber(f.FormatoMonto, n.CostoVenta), true};
    case 10: return {HistoryNumber(f.FormatoMonto, n.Utilidad), true};
    case 11:
      // Profit as a percentage of the amount without taxes: 25.5 on 100 is 25.5 percent, and an
      // amount of 0 shows 0.
      return {HistoryNumber(f.FormatoMonto, HistoryDivide(n.Utilidad, n.MontoSinImpuesto) * 100) + "%", true};
    case 12: return {HistoryQuantity(f, n.Cantidad), true};
    case 13: return {n.Lote, false};
    case 14: return {HistoryQuantity(f, n.CantidadDescarga), true};
    case 15: return {HistoryNumber(f.FormatoMonto, n.MontoSinImpuesto * n.Cantidad), true};
    case 16: return {HistoryNumber(f.FormatoMonto, n.MontoConImpuesto * n.Cantidad), true};
    case 17: return {n.CentroCosto, false};
    case 18: return {HistoryNumber(f.FormatoMonto, n.FactorCambio), true};
    case 19: return {n.Usuario, false};
    default: return {};
  }
}

// ---- the configuration file --------------------------------------------------------------------

std::vector<std::string> HistoryCatalogue(int TipoHistorico, const THistoryCaptions& c) {
  // Each row stands at the index equal to its id, which DefaultHistoryColumns relies on. "03250"
  // means column 3 with width 250; the title of that row is the only one that depends on the
  // history kind.
  return {"00060Tipo Documento",
          "01060Documento",
          "02070Fecha",
          TipoHistorico == 0 ? "03250" + c.Clientes + "/" + c.Proveedores + "/" + "Responsable"
                             : std::string("03250Descripción del Item"),
          "04100" + c.Depositos,
          "05150" + c.Vendedores,
          "06120Monto Sin Impuesto",
          "07120Monto con Impuesto",
          "08075Descuento",
          "09100Costo de Venta",
          "10075Utilidad",
          "11050%Utilidad",
          "12050Cantidad",
          "13100Lote o Talla",
          "14050Cantidad Descarga",
          "15120Total sin Impuesto",
          "16120Total con Impuesto",
          "17150Centro de Costo",
          "18075Factor de Cambio",
          "19150Usuario"};
}

std::vector<std::string> DefaultHistoryColumns(const std::vector<std::string>& Catalogue) {
  std::vector<std::string> columns;
  // The numbers are catalogue positions in display order, so the description comes first.
  // Positions beyond a shorter catalogue are left out.
  for (int row : {3, 0, 1, 2, 4, 12, 6, 15})
    if (row < static_cast<int>(Catalogue.size())) columns.push_back(Catalogue[row]);
  return columns;
}

// Checks the form and the id range, not whether the row equals a catalogue entry, so a row with a
// changed width or title still passes. The digits are verified before ColumnId converts them.
bool IsCatalogueRow(const std::string& Row) {
  if (Row.size() < 5) return false;
  for (int i = 0; i < 5; ++i)
    if (Row[i] < '0' || Row[i] > '9') return false;
  return ColumnId(Row) <= 19;
}

// "15120Total sin Impuesto" splits into id 15, width 120 and the title. Rows that are too short
// give -1, 0 or an empty title, but std::stoi throws on text without leading digits, so rows of
// unknown origin go through IsCatalogueRow first.
int ColumnId(const std::string& Row) { return Row.size() >= 2 ? std::stoi(Row.substr(0, 2)) : -1; }
int ColumnWidth(const std::string& Row) { return Row.size() >= 5 ? std::stoi(Row.substr(2, 3)) : 0; }
std::string ColumnTitle(const std::string& Row) { return Row.size() > 5 ? Row.substr(5) : std::string(); }

std::string HistoryConfigName(int TipoHistorico) { return "Historico" + std::to_string(TipoHistorico) + ".k7"; }

THistoryConfig ReadHistoryConfig(const std::string& File, const std::vector<std::string>& Catalogue) {
  THistoryConfig config;
  std::error_code error;
  // A missing file is a normal case and yields the default columns, while a file that exists but
  // cannot be opened throws. The error code argument keeps the check itself from throwing.
  if (File.empty() || !std::filesystem::is_regular_file(File, error)) {
    config.Columns = DefaultHistoryColumns(Catalogue);
    return config;
  }
  std::ifstream in(File, std::ios::binary);
  if (!in) throw std::runtime_error("No se puede abrir " + File);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The lines end in CR LF and the stream is binary, so the CR has to be removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(os::Cp1252ToUtf8(line));
  }
  auto lineAt = [&lines](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  // The first four lines are font size, font name, orientation and box states. The size is
  // accepted with the current decimal separator or with a dot.
  double size = 0;
  if (!TryStrToFloat(lineAt(0), size, GetFormatSettings().DecimalSeparator) &&
      !TryStrToFloat(lineAt(0), size, '.'))
    throw shell::EConvertError("'" + lineAt(0) + "' no es un número válido");
  config.FontSize = size;
  config.FontName = lineAt(1);
  std::int32_t orientation = 0;
  if (!TryStrToInt(lineAt(2), orientation))
    throw shell::EConvertError("'" + lineAt(2) + "' no es un número válido");
  config.Orientation = orientation;
  config.Boxes = lineAt(3);
  // Without any line after the first four the default columns apply. If there are such lines,
  // malformed ones are skipped, and the result may then have no columns at all.
  if (lines.size() <= 4) {
    config.Columns = DefaultHistoryColumns(Catalogue);
    return config;
  }
  for (std::size_t i = 4; i < lines.size(); ++i)
    if (IsCatalogueRow(lines[i])) config.Columns.push_back(lines[i]);
  return config;
}

std::string HistoryConfigText(const THistoryConfig& c) {
  // The order of these lines must match the positions ReadHistoryConfig reads, with the columns
  // from the fifth line on.
  std::vector<std::string> lines = {FloatToStrGeneral(c.FontSize, GetFormatSettings().DecimalSeparator), c.FontName,
                                    std::to_string(c.Orientation), c.Boxes};
  lines.insert(lines.end(), c.Columns.begin(), c.Columns.end());
  std::string text;
  for (const std::string& line : lines) {
    std::string bytes;
    // A character that Windows-1252 cannot hold stops the whole conversion, so no partial text is
    // returned.
    if (!os::Utf8ToCp1252(line, bytes)) throw std::runtime_error("texto sin forma Windows-1252");
    text += bytes + "\r\n";
  }
  return text;
}

void WriteHistoryConfig(const std::string& File, const THistoryConfig& Config) {
  // The text is built before the file is opened, because opening truncates it; a failed conversion
  // thus leaves the old configuration in place.
  const std::string text = HistoryConfigText(Config);
  std::ofstream out(File, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("No se puede crear " + File);
  out << text;
  // Closing flushes the buffered bytes, so the state is checked afterwards to catch a write that
  // fails only then.
  out.close();
  if (!out) throw std::runtime_error("No se puede escribir " + File);
}

}  // namespace tarvel::reports
