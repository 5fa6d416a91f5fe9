#pragma once
// The movement history: the document lines of one item (kind 0), supplier
// (kind 1) or client (kind 2) between two dates, read from the line tables
// "SDetalleInv", "SDetalleVenta" and "SDetalleCompra" of the current data
// and of the archived periods. Here: the operation and status codes, the
// criteria, the WHERE clause and the statement, the date bounds of a
// statement, a line's amounts and its cells, and the history window's
// configuration file ("Historico" + kind + ".k7" in the Metrics folder).
//
// Literals in the clause follow the engine's rule: every "'" of a typed
// code is doubled. The user condition is built only from a numeric code.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::reports {

// ---- codes -------------------------------------------------------------------------------------

// A code list: the codes of the checked boxes of one group, then 255, then
// zeros (11 bytes).
using TCodeList = std::array<std::uint8_t, 11>;
TCodeList MakeCodeList(const std::vector<int>& Codes);
// "(b)" for every non-zero byte, joined by ",": {1, 255} gives "(1),(255)".
std::string ListText(const TCodeList& List);
// Whether List holds a code other than 0 and 255.
bool GrupoActivo(const TCodeList& List);

// The short label of an operation type ("FAC" for 11; empty when unknown).
std::string TipoOperacionLabel(int Tipo);
bool InTiposVenta(int Tipo);   // 9 .. 15
bool InTiposCompra(int Tipo);  // 5, 6, 7, 8, 23

// The boxes of the four groups in their form order: the order of the
// configuration file's fourth line and of the code lists.
enum class THistoryGroup { Ventas, Compras, Inventario, Status };
struct THistoryBox {
  const char* Name;     // the check box's name
  const char* Caption;  // its caption in the form
  int Code;             // its Tag: the operation or status code
  bool Checked;         // checked in the form
};
const std::vector<THistoryBox>& HistoryBoxes(THistoryGroup Group);
// The 19 states in the file's order (Ventas, Compras, Inventario, Status).
std::string DefaultBoxStates();

// ---- criteria and statements -------------------------------------------------------------------

struct THistoryCriteria {
  int TipoHistorico = 0;  // 0 item, 1 supplier, 2 client
  std::string CodigoBase, CodigoCliente, CodigoProveedor, CodigoVendedor;
  std::string CodigoUsuarioConsulta, CodigoCentro, TextoCentro;
  double ConsultaDesde = 0, ConsultaHasta = 0;
  TCodeList ListaInventario = MakeCodeList({}), ListaCompras = MakeCodeList({}), ListaVentas = MakeCodeList({}),
            ListaEstados = MakeCodeList({});
};

// Text as a quoted literal of the engine: "'" + Text with "'" doubled + "'".
std::string SqlLiteral(const std::string& Text);

// The WHERE clause (with "where " in front). DateMode 0 matches the
// operation date, 1 the operation or book date, others no date.
std::string ArmarWhere(const THistoryCriteria& Criteria, int DateMode);

// The statement of one line table (Prefix "" or "HIST_").
std::string HistoryStatement(const std::string& Prefix, const std::string& Table, const std::string& Where);

// The date bounds of a statement: the asked range cut to the period read.
struct TDateBounds {
  double FechaInic = 0, FechaFin = 0;
  bool operator==(const TDateBounds&) const = default;
};
TDateBounds HistoryDateBounds(const THistoryCriteria& Criteria, double PeriodoInicio, double PeriodoFin);

// ---- one line ----------------------------------------------------------------------------------

// The fields of a line the history reads.
struct THistoryLine {
  std::string Codigo, Documento, Lote, Vendedor, CtoCosto, ClienteProveedor;
  int Status = 0, Tipo = 0, Deposito = 0, User = 0;
  std::int64_t Autoincrement = 0, Operacion = 0;
  double Cantidad = 0, CantidadPendiente = 0, UndDescarga = 0;
  double FechaOperacion = 0, FechaLibro = 0;
  double CostoOperacion = 0, PrecioConDescuento = 0, MontoImpuesto1 = 0, MontoImpuesto2 = 0;
  double DescuentoParcial = 0, FactorCambio = 0, CostoDeVentas = 0, PorcentDescuento1 = 0, PorcentDescuento2 = 0;
};

// One row of the history.
struct TNodoOperaciones {
  std::string Texto;
  int Tipo = 0;
  std::string Documento;
  double FechaOperacion = 0, FechaLibro = 0;
  std::string Deposito, Vendedor, Lote;
  double MontoSinImpuesto = 0, MontoConImpuesto = 0, Descuento = 0, CostoVenta = 0, Utilidad = 0;
  double Cantidad = 0, CantidadDescarga = 0, FactorCambio = 0;
  std::string CentroCosto, Usuario;
};

// The amounts and quantities of Node from Line; Capacidad is the item's
// FI_CAPACIDAD (read for an adjustment with a pending quantity).
void LlenarMontos(const THistoryLine& Line, double Capacidad, TNodoOperaciones& Node);

// The cell formats: "%18." + decimals + "N".
struct THistoryFormats {
  std::string FormatoMonto = "%18.2N", FormatoCantidad = "%18.2N", FormatoEntero = "%18.0N";
};
THistoryFormats MakeHistoryFormats(int DecimalesDefecto, int DecimalesCantidad);

// The text of column Id for Node and whether it is right-aligned.
struct TCelda {
  std::string Texto;
  bool Derecha = false;
  bool operator==(const TCelda&) const = default;
};
TCelda TextoCelda(int Id, const TNodoOperaciones& Node, const THistoryFormats& Formats, bool VerFechaLibro);

// ---- the configuration file --------------------------------------------------------------------

// Captions the catalogue takes from the menus (without "&", one trailing
// blank).
struct THistoryCaptions {
  std::string Clientes = "Clientes ", Proveedores = "Proveedores ", Depositos = "Depositos ",
              Vendedores = "Vendedores ";
};
// The 20 catalogue rows of a history kind: id (2 digits), width (3), title.
std::vector<std::string> HistoryCatalogue(int TipoHistorico, const THistoryCaptions& Captions);
// The default columns: catalogue rows 3, 0, 1, 2, 4, 12, 6, 15.
std::vector<std::string> DefaultHistoryColumns(const std::vector<std::string>& Catalogue);
// Whether Row is a catalogue row: two digits of an id 00 to 19, three
// digits of a width.
bool IsCatalogueRow(const std::string& Row);
int ColumnId(const std::string& Row);      // characters 1-2
int ColumnWidth(const std::string& Row);   // characters 3-5
std::string ColumnTitle(const std::string& Row);  // from the sixth

struct THistoryConfig {
  double FontSize = 8;
  std::string FontName = "MS Serif";
  int Orientation = 1;  // 0 "Horizontal", 1 "Vertical"
  std::string Boxes;    // line 4 as read (empty when no file)
  std::vector<std::string> Columns;
};
// "Historico" + kind + ".k7".
std::string HistoryConfigName(int TipoHistorico);
// Reads File (native path) over the defaults: a missing file gives the
// defaults and the default columns; a file ending after line 4 the
// default columns; later lines that are not catalogue rows are skipped.
// A first line that is not a number raises shell::EConvertError.
THistoryConfig ReadHistoryConfig(const std::string& File, const std::vector<std::string>& Catalogue);
// The file's text (CR LF lines, Windows-1252).
std::string HistoryConfigText(const THistoryConfig& Config);
// Writes it anew; throws std::runtime_error when it cannot.
void WriteHistoryConfig(const std::string& File, const THistoryConfig& Config);

}  // namespace tarvel::reports
