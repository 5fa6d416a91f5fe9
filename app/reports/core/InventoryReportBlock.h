#pragma once
// The parameter block of the inventory operations report (library
// "K7DLL02.DLL", report 7): what the inventory report window, its
// inventory filter and its operations filter chose, and the filler that
// writes it after the common part. The library reads the same offsets
// (app/reports/libraries/K7DLL02.cpp).
//
// The common part: the windows column with the fiscal labels, the fiscal
// period, the serials flag, the cost kind, the price names and the
// currency flag, and of the tax details 9236, 9238, 9496 and 9498; the
// user's code and name as they are.
//
// Slots (text slots of 256 bytes; digits "0"/"1"): see the constants of
// InventoryBlock below. Slots that a choice does not fill keep the
// library's values: the user pair (22834) without a user, the
// classification code (21806) without a classification.
//
// Operation kinds, in the order of the fifteen digits at 20014 and with
// the kind codes of the lines (FDI_TIPOOPERACION): transfers 1, stock
// charges 2, discharges 3, adjustments 4, purchase orders 5, purchases 6,
// purchase returns 7, supplier delivery notes 8, quotes 9, orders 10,
// invoices 11, sales returns 12, client delivery notes 13, lay-aways 14,
// service orders 23. States at 20270: pending (FDI_STATUS 2), in transit
// (4), processed (1), voided (5).

#include <array>
#include <cstdint>
#include <string>

#include "app/reports/core/ReportBlock.h"
#include "platform/suite/RegDllData.h"

namespace tarvel::reports {

inline constexpr const char* kInventoryLibrary = "K7DLL02.DLL";
inline constexpr int kInventoryOperationsReportNumber = 7;

namespace InventoryBlock {
inline constexpr std::size_t IndexName = 8209, Desde = 8465, Hasta = 8721, Activos = 8977, Orden = 9233,
    TituloCodigo = 12322, TituloNombre = 12578, TituloStatus = 12834, TituloTipo = 13090,
    CaptionProveedor = 13346, CaptionMarca = 13602, CaptionUnidad = 13858, CaptionMoneda = 14114,
    CaptionVendedor = 14626, CaptionCategorias = 14882, TituloDepositos = 15138, Tipos = 15394,
    Categorias = 15650, Proveedor = 15906, Marca = 16162, MarcaIndice = 16418, Moneda = 16674, Unidad = 16930,
    UnidadIndice = 17186, Vendedor = 17442, DepositoCodigo = 18210, Deposito = 18466, Vencimiento = 18722,
    Opciones = 18978, Existencias = 19234, Lotes = 19235, Matrices = 19236, Costo = 19237,
    DetallarExistencia = 19238, Seriales = 19239, Vencimientos = 19240, Compuestos = 19241,
    MonedaCodigo = 19242, FechaDesde = 19246, FechaHasta = 19502, TituloReferencia = 19758,
    Operaciones = 20014, Estados = 20270, Origen = 20526, Documento = 20782, Clasificacion = 21038,
    CaptionClientes = 21294, Clientes = 21550, ClasificacionCodigo = 21806, CaptionSubCategoria = 21810,
    SubCategoria = 22066, CaptionModelo = 22322, Modelo = 22578, Usuario = 22834, UsuarioCodigo = 23090,
    Puesto = 23346, Centro = 23602, CentroCodigo = 23858;
}

// The kind codes of the fifteen operation digits, in their order.
inline constexpr std::array<int, 15> kOperationKinds{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 23};
// The line states of the four state digits, in their order.
inline constexpr std::array<int, 4> kOperationStates{2, 4, 1, 5};

struct TInventoryReportChoices {
  std::string ExportName;  // as typed; the block takes its file-name part
  std::string Caption;     // the window's caption
  int Orden = 0;           // 0 code, 1 description, 2 category, 3 reference
  // Titles (MenuCaptionToTitle of the captions).
  std::string TituloCodigo, TituloNombre, TituloReferencia, TituloStatus, TituloTipo, TituloDepositos;
  // Captions of the filter's rows, empty for a hidden row.
  std::string CaptionProveedor, CaptionMarca, CaptionUnidad, CaptionMoneda, CaptionVendedor, CaptionCategorias;
  std::string CaptionSubCategoria, CaptionModelo, CaptionClientes;
  std::string Desde, Hasta;
  std::array<bool, 3> Activos{false, false, true};
  std::array<bool, 4> Tipos{true, false, false, true};
  // The filter's detail options.
  bool Existencias = true, Lotes = false, Matrices = false, DetallarExistencia = false, Seriales = false,
       Vencimientos = false, Compuestos = false;
  // The filter's texts.
  std::string Categorias, Proveedor, Marca, MarcaIndice, Unidad, UnidadIndice, Vendedor, DepositoCodigo, Deposito,
      Vencimiento, SubCategoria, Modelo, Puesto;
  // The currency: only when "Activar Moneda" is checked and the currency
  // table has records.
  bool MonedaActiva = false;
  std::string Moneda;
  std::int32_t MonedaCodigo = 0;
  std::string FechaDesde, FechaHasta;
  // 18978: without movement; the operations filter's destination,
  // classification, currency and tax options (checked and visible); the
  // tax choice (0 exempt, 1 taxable, 2 both); detailed description;
  // reference.
  bool SinMovimiento = false, Destino = false, ActivarClasificacion = false, Monedas = false, Impuestos = false;
  int ImpuestosIndice = 2;
  bool Detallada = false, Referencia = false;
  std::array<bool, 15> Operaciones{};
  std::array<bool, 4> Estados{false, false, true, false};
  std::string Origen, Documento, Clientes;
  // The classification pair: only with a chosen classification.
  bool ConClasificacion = false;
  std::string ClasificacionTexto;
  std::int32_t ClasificacionCodigo = 0;
  // The user pair: only with a chosen user.
  bool ConUsuario = false;
  std::string UsuarioTexto, UsuarioCodigo;
  std::string CentroTexto, CentroCodigo;
};

// The common part and the fields above (each slot its final content).
void FillInventoryBlock(suite::TRegDllData& Block, const TSessionBlockValues& Values,
                        const TInventoryReportChoices& Choices);

// The index name of an order (0 code: the primary index).
std::string InventoryOrderIndex(int Orden);

}  // namespace tarvel::reports
