#pragma once
// The session settings: what the log-in writes from the logged-in user's
// record and from the company's system parameters, read by every window.
// Each holds its initial value until the log-in (or the window that owns
// it) writes it.
//
// Settings that earlier units already keep stay where they are and the
// log-in writes them there: the user's code, system right, 3-D look and
// printing right (SessionUser(), ShellSettings.h), the decimals, tax 1,
// profit mode and reconversion factor (CommonSettings()), the folders and
// the accounting company (FolderSettings()), tax 2's switch
// (DataSettings(), app/shell/data), the price-level captions and message
// 14 (StandardMessages.h). Each value has this one store: the taxpayer
// labels and the reference currency (factor, description, symbol) live
// here and nowhere else.
//
// Threads: main thread only.

#include <array>
#include <bitset>
#include <initializer_list>
#include <cstdint>
#include <string>

namespace tarvel::shell {

inline constexpr int kStatisticsCaptionCount = 21;  // n + 1 columns, n at most 20
inline constexpr std::size_t kStatisticsCaptionMaxChars = 25;
inline constexpr int kPeriodLabelCount = 36;
inline constexpr std::size_t kPeriodLabelSize = 41;  // a length byte and 40 characters
inline constexpr std::size_t kPeriodLabelTableSize = kPeriodLabelCount * kPeriodLabelSize;  // 1,476

// The column captions of the statistics views.
enum TStatisticsTable {
  kEstadVentas = 0,
  kEstadCompras,
  kEstadInventario1,
  kEstadInventario2,
  kEstadInventario3,
  kEstadInventario4,
  kEstadVendedores,
  kEstadTableCount
};
using TStatisticsCaptions = std::array<std::string, kStatisticsCaptionCount>;

struct TSessionSettings {
  // Defined in the .cpp, so that the units that make, copy or destroy one
  // do not each compile these members (long with so many texts).
  TSessionSettings();
  TSessionSettings(const TSessionSettings&);
  TSessionSettings(TSessionSettings&&) noexcept;
  TSessionSettings& operator=(const TSessionSettings&);
  TSessionSettings& operator=(TSessionSettings&&) noexcept;
  ~TSessionSettings();

  // ---- the logged-in user
  std::string NombreUsuario;
  std::string GrupoUsuario;
  bool ModificaEstadistica = false;
  bool MostrarSombras = true;        // the negation of the 3-D look
  bool MensajesDeTexto = false;
  std::string CodigoCaja;            // Code_Caja
  bool FlagMonedas = false;          // kept only with a default currency
  bool LoadAllTransaction = false;
  bool ForcePreview = false;
  bool PrinterSetup = false;         // SeleccionaImpresora
  bool BoldEncabezados = false;
  bool EnabledEmail = false;
  bool ModoEntrenamiento = false;    // AccesoVtas
  bool ActualizarFactorCambio = false;  // exchange-factor update due
  bool ExisteDirectorioImagenes = false;
  std::string DirectorioManagerUsuario;
  // The item information window's configuration text (emptied at log-in).
  std::string ConfiguracionInfoInventario;

  // ---- the company's parameters
  std::string FechaTrabajo;            // at most 10 characters
  std::string FormatoFecha = "dd/mm/yyyy";
  bool FechaMesPrimero = false;
  std::string FechaInicioPeriodo;      // at most 10 characters
  std::string FechaFinPeriodo;         // at most 10 characters
  std::string NombrePeriodo;           // at most 50 characters
  std::string MonedaDefecto;           // empty when not in the currencies table
  std::string NombreMoneda = "Bolívares.";
  std::string SimboloMoneda = "Bs";
  double FactorMoneda = 0;             // the default currency's FM_FACTOR
  // The reference currency named by UTILIZA_FACTOR (the exchange factor of
  // the cost records and of the calculator); factor 0 when none.
  double FactorMonedaReferencia = 0;
  std::string DescripcionMonedaReferencia;  // "<FM_DESCRIPCION> (<FM_SIMBOLO>)"
  std::string SimboloMonedaReferencia;
  std::string NombreImpuesto1 = "I.V.A.";
  std::string NombreImpuesto2;
  double MontoImpuesto2 = 0;
  bool Impuesto2Porcentaje = false;
  bool SumarFleteImp1Ventas = false, SumarFleteImp1Compras = false;
  bool SumarFleteImp2Ventas = false, SumarFleteImp2Compras = false;
  bool ContribuyenteEspecial = false;
  bool UnaSolaRetencion = false;
  bool FacturacionElectronica = false;
  int ModoIva = 0;
  std::string EtiquetaExentas = "Exentas";
  std::string EtiquetaExento = "Exento";
  // The taxpayer labels: IdentidadFiscal1 captions the second taxpayer
  // number (FE_NIT), IdentidadFiscal2 the taxpayer number (FE_RIF); an
  // empty label hides its number.
  std::string IdentidadFiscal1 = "N.I.T.";
  std::string IdentidadFiscal2 = "R.I.F.";
  std::string TipoPersonaJuridica;
  bool UtilidadEnPorcentaje = false;
  bool UtilizarCtmosVentas = false;
  bool ComisionVentasAfterCancel = false;
  bool AjusteDetallado = false;
  bool SerialesXDeposito = false;
  bool BlockAutoDrop = false;
  bool BusquedaAsterisco = false;
  int DiasReconversion = 0;
  int RedondeoVentas = 0;
  int TipoCosto = 0;
  bool ActivarCodigoUnico = false;
  double ImpDebitoBancario = 0;
  int LongitudDocumento = 8;
  int LongitudLote = 15;               // the lot-code length
  bool NoUseEstadisticas = false;
  double MontoFleteDefecto = 0;
  // AUTOCODECATEGORIA .. AUTOCODEBENEFICIARIO and FILLCODE... in that order:
  // categories, items, zones, clients, sellers, suppliers, concepts,
  // beneficiaries.
  std::array<bool, 8> AutoCodigo{};
  std::array<bool, 8> LlenarCodigo{};
  std::array<std::string, 3> TitulosAnos;  // ESTADANO2000, ESTADANO1999, ESTADANO1998

  // Configurable names.
  std::string NameGiros = "Giros";
  std::string NameNDCliente = "Notas de Débito";
  std::string AbreNDCliente = "N/D";
  std::string NameNCCliente = "Notas de Crédito";
  std::string AbreNCCliente = "N/C";
  std::string NameNDProveedor = "Notas de Débito";
  std::string AbreNDProveedor = "N/D";
  std::string NameNCProveedor = "Notas de Crédito";
  std::string AbreNCProveedor = "N/C";
  std::string NameComision = "Comisiones";
  std::string NameFleteVenta = "Flete";
  std::string NameFleteCompra = "Flete";
  std::string NameExistencia = "Existencia";
  std::string NameClasificacion = "Clasificación";
  std::string NameAutorizados = "Autorizados";
  std::string NameMatrices = "Matrices";

  // Statistics.
  std::array<std::string, 17> EtiquetasEstadistica{"Enero", "Febrero", "Marzo",     "Abril",   "Mayo",
                                                   "Junio", "Julio",   "Agosto",    "Septiembre", "Octubre",
                                                   "Noviembre", "Diciembre", "", "Total", "Promedio", "",
                                                   "Período Actual"};
  // 36 labels of a length byte and 40 Windows-1252 characters.
  std::array<std::uint8_t, kPeriodLabelTableSize> DescripcionPeriodos{};
  std::array<TStatisticsCaptions, kEstadTableCount> TitulosEstadistica = InitialStatisticsCaptions();
  // The colour of owner-drawn header sections (0xRRGGBB; the active
  // caption's colour).
  std::uint32_t ColorEncabezado = 0x0054E3;

  // Operation type codes of sales and of purchases.
  std::bitset<40> TiposVenta = SetOf({9, 10, 11, 12, 13, 14, 15});
  std::bitset<40> TiposCompra = SetOf({5, 6, 7, 8, 23});

  static std::array<TStatisticsCaptions, kEstadTableCount> InitialStatisticsCaptions();
  static std::bitset<40> SetOf(std::initializer_list<int> codes);
};
TSessionSettings& SessionSettings();

// Label I (0..35) of a period-label table, UTF-8.
std::string PeriodLabel(const std::array<std::uint8_t, kPeriodLabelTableSize>& table, int i);

}  // namespace tarvel::shell
