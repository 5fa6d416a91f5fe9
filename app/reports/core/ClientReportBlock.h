#pragma once
// The client and supplier reports (library "K7DLL06.DLL"): the parameter
// block the report window writes, its report numbers, and the rules of
// its operations filter that need no screen (rows shown, aging buckets
// and their file, the retention codes handed over). The library reads the
// same offsets (app/reports/libraries/K7DLL06.cpp).
//
// Report numbers: 0 the general list (20 the authorised persons alone), 1
// statement of account, 2 receivables or payables, 3 aging (4 with the
// movements), 5 collections or payments, 6 retentions by client or
// supplier, 16 retentions of the period, 36 the suppliers' auxiliary
// retention book, 46 the same for the tax authority's XML, 8 the suppliers'
// invoice relation. The entity is told by 19234, not by the number.
//
// Transaction digits at 20014 (13 parts): invoices, debit notes, returned
// cheques, drafts, credit notes, payments, advances, lay-away payments
// ("0"/"1" each), the expense filter's kind and order indexes, "detail the
// movements", "detail the accounts", "use the book date".
// Option digits at 20270 (8 parts): express in local currency, today's
// exchange factor, consolidate, retention kind index, previous balance,
// overdue automatic charges, header on the first page only, other
// retentions.
//
// Threads: any (plain values).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/reports/core/ReportBlock.h"
#include "platform/suite/RegDllData.h"

namespace tarvel::reports {

inline constexpr const char* kClientLibrary = "K7DLL06.DLL";

// Report kinds of the window (FGrupoReporte).
enum TClientReportKind : int {
  kClientGeneral = 0,
  kClientStatement = 1,
  kClientPending = 2,
  kClientAging = 3,
  kClientAgingMovements = 4,
  kClientPayments = 5,
  kClientRetentions = 6,
  kClientLabels = 7,
  kSupplierInvoices = 8,
};

namespace ClientBlock {
inline constexpr std::size_t IndexName = 8209, Desde = 8465, Hasta = 8721, Activos = 8977, Orden = 9233,
    TituloCodigo = 12322, TituloNombre = 12578, TituloStatus = 12834, TituloCobrador = 13090,
    TituloItemCodigo = 13346, TituloAutorizado = 13602, TituloZona = 13858, CaptionMoneda = 14114,
    TituloVendedor = 14626, TituloItemNombre = 14882, TituloUsuario = 15138, Vencimientos = 15394,
    Monto = 15650, Vacio15906 = 15906, Autorizado = 16162, AutorizadoCodigo = 16418, Moneda = 16674,
    Zona = 16930, Cobrador = 17186, Vendedor = 17442, UsuarioCodigo = 18210, Usuario = 18466,
    FechaNacimiento = 18722, CaptionClientes = 18978, EsCliente = 19234, Autorizados = 19235,
    CargosAutomaticos = 19236, Vencidas = 19237, Cero19238 = 19238, Convenios = 19239, Meses = 19240,
    Pagos = 19241, MonedaCodigo = 19242, NameAutorizados = 19246, Centro = 19502, CentroDescripcion = 19758,
    Transacciones = 20014, Opciones = 20270, Vacio20526 = 20526, Documento = 20782,
    Clasificacion = 21038, FechaDesde = 21294, FechaHasta = 21550, ClasificacionCodigo = 21806,
    TituloDireccion = 21810, TituloTelefono = 22066, TituloRif = 22322, TituloNit = 22578,
    TituloEmail = 22834, TituloNacimiento = 23090, AbreviaturaNota1 = 23602, AbreviaturaNota2 = 23858;
// The four slots of the selected retention codes.
inline constexpr std::array<std::size_t, 4> Retenciones{24626, 24882, 25138, 25394};
}  // namespace ClientBlock

// A slot of retention codes moves on to the next one once an append has
// left it longer than this.
inline constexpr std::size_t kRetentionSlotFill = 240;

// What the window and its filter chose, as the block takes it (texts as
// displayed; rows the filter hides already empty where the block wants
// them empty).
struct TClientReportChoices {
  bool EsCliente = true;
  std::string Caption;         // the window caption, or Edit_Tipo's text when it is shown
  std::string ExportName;      // as typed
  int Orden = 0;               // FOrdenReporte
  std::string TituloCodigo, TituloNombre;  // the order buttons' captions ('&' kept; the filler strips it)
  std::string CaptionMoneda;   // LabelMoneda's caption when GroupMonedas is visible, else empty
  // Filter row labels when the row is visible, else empty.
  std::string TituloVendedor, TituloAutorizado, TituloZona, TituloUsuario;
  std::string UsuarioNombre, UsuarioCodigo;  // EditUsuario, FCodigoUsuario
  std::string FechaNacimiento;               // EditFecha
  bool Meses = false;                        // CheckMeses
  // Field titles of the entity's list layout (trailing ':' kept; the
  // filler strips one).
  std::string TituloStatus, TituloDireccion, TituloTelefono, TituloRif, TituloNit, TituloEmail;
  std::string TituloNacimiento, TituloItemCodigo, TituloItemNombre;  // clients only
  std::string Desde, Hasta;
  std::array<bool, 3> Activos{false, false, true};  // R1, R2, R3
  bool MonedaActiva = false;  // CheckMoneda checked and the currency table has records
  std::int32_t MonedaCodigo = 0;
  std::string Moneda;         // the chosen FM_DESCRIPCION
  std::string Vendedor, Autorizado, AutorizadoCodigo, Zona, Cobrador, TituloCobrador;
  bool ConClasificacion = false;
  std::string Clasificacion;
  std::int32_t ClasificacionCodigo = 0;
  bool Autorizados = false, CargosAutomaticos = false, Convenios = false;  // window check boxes
  std::string NameAutorizados = "Autorizados";
  // The filter's transaction boxes in block order (invoices, debit notes,
  // returned cheques, drafts, credit notes, payments, advances, lay-away).
  std::array<bool, 8> Transacciones{true, true, true, true, true, true, true, false};
  int TipoEgreso = 0, OrdenEgreso = 0;
  bool DetalleMov = false, Cuentas = false, FechaLibro = false;  // each checked and enabled
  bool Expresar = true, FactorCambio = false, Consolida = false;
  int RetencionesIndice = 0;
  bool SaldoAnterior = false, Cargos = false, Header = false, OtrasRetenciones = true;
  std::string FechaDesde, FechaHasta;
  bool Pagos = false;  // the window's CheckPagos
  int Vencidas = 0;    // GroupVencidas index
  std::string Centro, CentroDescripcion;
  std::string CaptionClientes = "C&lientes";  // the clients' menu caption (upper-cased by the filler)
  std::string Documento;
  double Monto = 0;
  char DecimalSeparator = ',';
  std::array<int, 3> Vencimientos{30, 60, 90};  // EditVence2, 4, 6
  std::string AbreviaturaNota1, AbreviaturaNota2;
  // The retention list: loaded, and the code part of each item with its
  // check state, in list order.
  bool ListaRetencionesCargada = false;
  std::vector<std::pair<std::string, bool>> ListaRetenciones;
};

// The codes of the retention list in the four slots: empty when the list
// was never loaded or every item is checked; else each checked code + "/"
// appended to the current slot, moving on after an append that leaves the
// slot longer than 240 characters; at most 255 characters a slot, codes
// after the fourth slot dropped.
struct TRetentionSlots {
  bool Written = false;
  std::array<std::string, 4> Slots;
};
TRetentionSlots AnexarRetenciones(bool Loaded, const std::vector<std::pair<std::string, bool>>& Items);

// The common part and every field of the client and supplier reports.
void FillClientsSuppliersBlock(suite::TRegDllData& Block, const TSessionBlockValues& Values,
                               const TClientReportChoices& Choices);

// The report number RunReport receives.
int ClientReportNumber(int Kind, bool PagosChecked, int TipoIndice, bool AutorizadosAlone);

// The description index of the entity (8209 in description order).
const char* ClientDescriptionIndex(bool EsCliente);

// ---- the operations filter ---------------------------------------------------------------

// The filter rows in their stacking order.
enum TClientFilterRow : std::size_t {
  kCfAutorizado = 0,
  kCfVendedor,
  kCfCobrador,
  kCfZona,
  kCfUsuario,
  kCfNacimiento,
  kCfClasificacion,
  kCfCentro,
  kClientFilterRowCount
};

struct TClientFilterData {
  bool EsProveedor = false;
  int Kind = 0;
  bool Autorizados = false, AutorizadosTool = false;  // Sautorizados has a record; tool item 12
  bool Vendedores = false, Zonas = false;             // Svendedores / Szonas have a record
  bool TituloVendedor = false, TituloCobrador = false, TituloZona = false;  // client list titles exist
  bool TituloNacimiento = false;
  bool PermisoUsuario = false, UsuarioConectado = false;
  bool ClasificacionActiva = false;  // ComboOperacion enabled
  bool PermisoCentro = false, Contabilidad = false;
};
std::array<bool, kClientFilterRowCount> ClientFilterRows(const TClientFilterData& Data);

// Aging boxes EditVence1..7 (index 0..6).
using TAgingBoxes = std::array<int, 7>;
inline constexpr TAgingBoxes kAgingDefaults{1, 30, 31, 60, 61, 90, 91};
// Leaving box Tag (2, 4 or 6): the next box becomes its value + 1, then
// from box Tag to 7 a box smaller than its left neighbour becomes that
// neighbour + 1.
void AgingBoxExit(TAgingBoxes& Boxes, int Tag);
// "SVenceC.k7" (clients) or "SVenceP.k7" (suppliers).
std::string AgingFileName(bool EsProveedor);
// The file's six lines: boxes 2..7, each ending in CR LF.
std::string AgingFileText(const TAgingBoxes& Boxes);
// What an aging box holds: a whole number of days from 0 to 9999.
inline constexpr int kAgingBoxLimit = 9999;
// Boxes 2..7 from the file's lines, in order, until a line does not read
// as a number a box holds (boxes already set keep their new values).
void ReadAgingFile(const std::string& Text, TAgingBoxes& Boxes);

}  // namespace tarvel::reports
