#pragma once
// The sales reports ("K7DLL03.DLL"): the parameter block the sales report
// window fills before every run, and the rules of that window and of the
// sales and purchases filter that need no screen.
//
// The window resolves what its controls show into TSalesReportChoices
// (visibility already applied: a "caption if shown" is empty for a hidden
// row); FillSalesBlock writes the common part and every field, each slot
// with its final content. The library reads the same offsets
// (app/reports/libraries/K7DLL03.cpp).
//
// Report numbers: 0 general sales, 1 products sold, 2 daily sales (92 as
// the fiscal report), 3 sales transactions, 4 / 13 / 15 the sales book
// (default, "Isla de Margarita", daily summary), 7 the tax summary, 12 the
// retention annex.
//
// All routines are pure.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/reports/core/ReportBlock.h"
#include "platform/suite/RegDllData.h"

namespace tarvel::reports {

inline constexpr const char* kSalesLibrary = "K7DLL03.DLL";
inline constexpr int kSalesMarginsGroup = 5;

namespace SalesBlock {
inline constexpr std::size_t Status = 8209, Desde = 8465, Hasta = 8721, UsuarioNombre = 8977, Fiscal = 9233,
    TituloCodigo = 12322, TituloNombre = 12578, CaptionUsuario = 12834, CaptionAgrupado = 13090,
    TiposCaptions = 13346, CaptionZonas = 13602, CaptionAutorizados = 13858, CaptionMoneda = 14114,
    CaptionTarjetas = 14370, CaptionVendedores = 14626, CaptionCategorias = 14882, CaptionDepositos = 15138,
    Agrupado = 15394, Categoria = 15650, Proveedor = 15906, Zona = 16162, UsuarioCodigo = 16418, Moneda = 16674,
    Autorizado = 16930, AutorizadoCodigo = 17186, Vendedor = 17442, Tarjeta = 17698, TarjetaCodigo = 17954,
    DepositoCodigo = 18210, Deposito = 18466, ProveedoresHoras = 18722, Item = 18978, Expresar = 19234,
    DetallarFactor = 19235, Grupo = 19236, Costos = 19237, Existencia = 19238, Seriales = 19239, Compuestos = 19241,
    MonedaCodigo = 19242, TiposTexto = 19246, CaptionItems = 19502, Tipos = 20014, Opciones = 20270,
    Documento = 20526, DocumentoNumero = 20782, Clasificacion = 21038, CaptionClientes = 21294, Cliente = 21550,
    ClasificacionCodigo = 21806, Serie = 21810, Cero = 22066, Centro = 23346, CentroCodigo = 23602,
    Estacion = 23858, AbreND = 24114, AbreNC = 24370, NameND = 24626, NameNC = 24882, TipoUtilidad = 25138;
}

// Positions (0-based) in the options text at 20270.
namespace SalesOption {
inline constexpr std::size_t Condicion = 0, Subtotales = 1, Fletes = 2, DetallarItems = 3, Criterio = 4,
    Existencia = 5, Impuesto = 6, Productos = 7, Servicios = 8, Compuestos = 9, DescuentoParcial = 10,
    Descuentos = 11, NombreCliente = 12, Orientacion = 13, FormaPago = 14, Vencimiento = 15, ModoIva = 16,
    DetFacturas = 17, DetProductos = 18, Depositos = 19, Cero21 = 20, Retenciones = 21, Ensamblados = 22,
    OtrosPagos = 23, Strech = 24, ItemsTransito = 25, Honduras = 26, ListaImpuesto = 27, SubCategoria = 28,
    Reexpresar = 29;
inline constexpr std::size_t Count = 30;
}

// The seven transaction types in the window's order: quotes, invoices,
// batch invoices, lay-aways, delivery notes, orders, returns.
enum TSalesType : std::size_t {
  kTypeQuote = 0, kTypeInvoice, kTypeBatchInvoice, kTypeLayAway, kTypeDeliveryNote, kTypeOrder, kTypeReturn
};
inline constexpr std::size_t kSalesTypeCount = 7;
// The header kinds (FTI_TIPO) of the seven types in that order.
inline constexpr std::array<int, kSalesTypeCount> kSalesTypeKinds{9, 11, 15, 14, 13, 10, 12};

// ---- the user restriction ----------------------------------------------------------------
struct TUserRestrictionInput {
  bool Daily = false;           // the daily sales report
  std::string LoggedCode, LoggedName;
  std::string WindowUserCaption = "Usuario :";  // the window's user label
  // Other reports: the filter's user row.
  bool FilterUserShown = false;
  std::string FilterUserCaption, FilterUserText, FilterUserCode;
  // Daily report: the daily user row.
  bool DailyUserShown = false;
  std::string DailyUserCaption, DailyUserText, DailyUserCode;
};
struct TUserRestriction {
  std::string Caption, Name, Code;  // 12834, 8977, 16418
};
TUserRestriction ResolveUserRestriction(const TUserRestrictionInput& In);

// The daily report's dates: an empty "Fecha Desde" becomes the period's
// start; with the fiscal box an empty "Fecha Hasta" becomes the period's
// end, without it "Fecha Hasta" takes "Fecha Desde" (one day).
void CompleteDailyDates(std::string& Desde, std::string& Hasta, bool Fiscal, const std::string& PeriodStart,
                        const std::string& PeriodEnd);

// An hour box's text on leaving it: hours 0..12, minutes 0..59, "hh:mm".
std::string NormalizeHour(const std::string& Text, char Separator = ':');
// Keys an hour box accepts: Backspace, ".", digits and the separator.
bool HourKeyAccepted(char32_t Key, char Separator = ':');
// "@08:30A.M.-06:00P.M."
std::string HourRangeText(const std::string& Start, const std::string& StartHalf, const std::string& End,
                          const std::string& EndHalf);

// ---- the window's rules -------------------------------------------------------------------
// Whether a transaction type is offered, by group and the system
// parameters' document counters (quotes, batch invoices, delivery notes,
// orders, lay-aways).
struct TDocumentCounters {
  int Presupuesto = 0, FacturaLote = 0, NotaEntrega = 0, Pedido = 0, Apartado = 0;
};
std::array<bool, kSalesTypeCount> OfferedSalesTypes(int Group, const TDocumentCounters& Counters);

// The sales book's report number by the print format's index: 0 -> 4,
// 1 -> 13, 2 -> 15, a designed format -> nothing (std::nullopt).
std::optional<int> SalesBookReport(int FormatIndex);
// The report number a group runs (group 4 by its format); Fiscal turns 2
// into 92 through the flag of the run, not here.
std::optional<int> SalesReportNumber(int Group, int FormatIndex);

// ---- the filter's layout ------------------------------------------------------------------
struct TFilterKindFlags {
  bool PermiteSeries = false, OcultarProveedor = false, OcultarCategorias = false, OcultarAgrupar = false,
       OcultarZonas = false, OcultarAutorizados = false;
};
TFilterKindFlags FilterKindFlags(bool Purchases, int Kind);

// The filter's rows in their order.
enum TSalesFilterRow : std::size_t {
  kRowCategorias = 0, kRowInventario, kRowClientes, kRowProveedores, kRowAutorizados, kRowDepositos,
  kRowVendedores, kRowZonas, kRowTarjetas, kRowUsuario, kRowCentro, kRowClasificacion, kRowSerie
};
inline constexpr std::size_t kFilterRowCount = 13;

// What the rows depend on besides the kind.
struct TFilterData {
  bool Clientes = false, Autorizados = false, AutorizadosTool = false, Depositos = false, Vendedores = false,
       VendedorCaption = false, Zonas = false, ZonaCaption = false, Tarjetas = false, PermisoUsuario = false,
       UsuarioConectado = false, Contabilidad = false, ClasificacionActiva = true;
  int Parametros = 1;  // records of the system parameters table
};
struct TFilterLayout {
  std::array<bool, kFilterRowCount> Shown{};
  bool Agrupar = true;
};
TFilterLayout FilterRows(bool Purchases, int Kind, const TFilterData& Data);

// Rows are placed 10 pixels apart; a hidden row gives 10 + its height - 1;
// the window shrinks by 85 % of the hidden height (truncated).
int FilterHiddenHeight(const TFilterLayout& Layout, int RowHeight, int GroupBoxHeight);
int FilterShrink(int HiddenHeight);

// The series list: "<Ninguna>", the keys after the first record's, then
// "Todas" when there are any; the selected item (the last when more than
// one).
struct TSeriesList {
  std::vector<std::string> Items;
  int Selected = 0;
};
TSeriesList SeriesList(const std::vector<std::string>& ParameterKeys);

// Whether the subtotals box is enabled for a grouping code.
bool GroupingAllowsSubtotals(int Code);

// ---- the block ----------------------------------------------------------------------------
struct TSalesReportChoices {
  std::string ExportName, Caption;
  std::string TituloCodigo, TituloNombre;
  std::array<std::string, kSalesTypeCount> TypeCaptions;  // window order
  std::array<bool, kSalesTypeCount> TypeChecked{};        // checked and offered
  // Captions if shown (empty for a hidden row).
  std::string CaptionCategorias, CaptionItems, CaptionClientes, CaptionMoneda, CaptionVendedores, CaptionDepositos,
      CaptionTarjetas, CaptionProveedores, CaptionZonas, CaptionAutorizados;
  bool HorasShown = false;
  std::string HoraInicio = "00:00", HoraInicioHalf = "A.M.", HoraFinal = "00:00", HoraFinalHalf = "A.M.";
  TUserRestriction Usuario;
  std::string Categoria, Proveedor, Zona, Autorizado, AutorizadoCodigo, Vendedor, Tarjeta, TarjetaCodigo,
      DepositoCodigo, Deposito, Item, Cliente, Centro, CentroCodigo, Estacion;
  std::string AbreND = "N/D", AbreNC = "N/C", NameND = "Notas de Débito", NameNC = "Notas de Crédito";
  int TipoCalculoUtilidad = 0;
  bool Costos = false, Seriales = false, Compuestos = false, Existencia = false, Grupo = false;
  std::string FechaDesde, FechaHasta;
  // The filter's grouping: code (0 none) and the checked radio's caption.
  int Agrupado = 1;
  std::string CaptionAgrupado;
  bool DetallarFactor = false;
  // The currency: written only when active.
  bool MonedaActiva = false;
  std::int32_t MonedaCodigo = 0;
  std::string Moneda;
  bool Expresar = false;
  std::optional<std::string> Serie;  // nullopt: the slot is not written
  std::array<int, SalesOption::Count> Opciones{};
  int Fiscal = 20;                 // 9233
  std::array<bool, 4> Status{};    // transit, pending, processed, voided (checked and enabled)
  std::string Documento, DocumentoNumero;
  bool ConClasificacion = false;
  std::string ClasificacionTexto;
  std::int32_t ClasificacionCodigo = 0;
};

// "1100000" style digits and the captions text of the checked types, in
// the block's orders.
std::string SalesTypeDigits(const std::array<bool, kSalesTypeCount>& Checked);
std::string SalesTypeText(const std::array<std::string, kSalesTypeCount>& Captions,
                          const std::array<bool, kSalesTypeCount>& Checked);
std::string SalesTypeCaptions(const std::array<std::string, kSalesTypeCount>& Captions);
std::string SalesOptionsText(const std::array<int, SalesOption::Count>& Values);

void FillSalesBlock(suite::TRegDllData& Block, const TSessionBlockValues& Values, const TSalesReportChoices& Choices);

}  // namespace tarvel::reports
