#pragma once
// The purchase reports ("K7DLL04.DLL"): the parameter block the purchase
// report window fills before every run, and the window's rules that need
// no screen.
//
// The window resolves its controls and those of its sales and purchases
// filter into TPurchaseReportChoices (visibility applied: a "caption if
// shown" is empty for a hidden row); FillPurchasesBlock writes the common
// part and every field in its order. The library reads the same offsets
// (app/reports/libraries/K7DLL04.cpp).
//
// Report numbers are the kinds: 0 general purchases, 1 products bought,
// 2 daily purchases, 3 purchase transactions, 4 the purchase book, 5
// purchases by supplier.
//
// All routines are pure.

#include <array>
#include <cstdint>
#include <string>

#include "app/reports/core/ReportBlock.h"
#include "app/reports/core/SalesReportBlock.h"
#include "platform/suite/RegDllData.h"

namespace tarvel::reports {

inline constexpr const char* kPurchasesLibrary = "K7DLL04.DLL";
inline constexpr int kPurchasesMarginsGroup = 6;
// The print formats of the purchase book ("LIBRODECOMPRAS").
inline constexpr int kPurchaseBookFormatKind = 25;

namespace PurchasesBlock {
inline constexpr std::size_t Status = 8209, Desde = 8465, Hasta = 8721, UsuarioNombre = 8977, Fiscal = 9233,
    TituloCodigo = 12322, TituloNombre = 12578, CaptionUsuario = 12834, CaptionAgrupado = 13090,
    TiposCaptions = 13346, CaptionZonas = 13602, CaptionAutorizados = 13858, CaptionMoneda = 14114,
    CaptionVendedores = 14626, CaptionCategorias = 14882, CaptionDepositos = 15138, Agrupado = 15394,
    Categoria = 15650, Proveedor = 15906, Zona = 16162, UsuarioCodigo = 16418, Moneda = 16674, Autorizado = 16930,
    AutorizadoCodigo = 17186, Vendedor = 17442, DepositoCodigo = 18210, Deposito = 18466, CaptionProveedores = 18722,
    Item = 18978, Expresar = 19234, DetallarFactor = 19235, Grupo = 19236, Costos = 19237, Existencia = 19238,
    Seriales = 19239, Cero = 19240, Compuestos = 19241, MonedaCodigo = 19242, TiposTexto = 19246,
    CaptionItems = 19502, Tipos = 20014, Opciones = 20270, Documento = 20526, DocumentoNumero = 20782,
    Clasificacion = 21038, CaptionClientes = 21294, Cliente = 21550, ClasificacionCodigo = 21806,
    TituloProveedorCodigo = 21810, TituloProveedorNombre = 22066, TituloProveedorTelefono = 22322,
    TituloProveedorEmail = 22578, TituloProveedorItem = 22834, TituloProveedorItemNombre = 23090, Centro = 23346,
    CentroCodigo = 23602, Monto = 23858, NameND = 24626, AbreND = 24882, NameNC = 25138, AbreNC = 25394;
}

// Positions (0-based) in the options text at 20270.
namespace PurchaseOption {
inline constexpr std::size_t Condicion = 0, Subtotales = 1, Fletes = 2, DetallarItems = 3, Criterio = 4,
    Existencia = 5, Impuesto = 6, NombreProveedor = 7, Orientacion = 8, Monedas = 9, ModoIva = 10,
    DescuentoParcial = 11, Retenciones = 12, Reexpresar = 13, OtrosPagos = 14;
inline constexpr std::size_t Count = 15;
}

// The five transaction types in the window's order: purchase orders,
// purchases, delivery notes, returns, service orders.
enum TPurchaseType : std::size_t { kPurchaseOrder = 0, kPurchase, kPurchaseNote, kPurchaseReturn, kServiceOrder };
inline constexpr std::size_t kPurchaseTypeCount = 5;
// The header kinds (FTI_TIPO) of the five types in that order.
inline constexpr std::array<int, kPurchaseTypeCount> kPurchaseTypeKinds{5, 6, 8, 7, 23};

// Which types a kind offers, by the next numbers of the purchase-order
// and service-order series: purchases and returns always; orders and
// delivery notes in the transactions report, orders once numbered.
std::array<bool, kPurchaseTypeCount> OfferedPurchaseTypes(int Kind, int NextPurchaseOrder, int NextServiceOrder);

struct TPurchaseReportChoices {
  std::string ExportName, Caption;
  std::string TituloCodigo, TituloNombre;                    // items list titles
  std::array<std::string, kPurchaseTypeCount> TypeCaptions;  // window order
  std::array<bool, kPurchaseTypeCount> TypeChecked{};        // checked (a hidden box is unchecked)
  // Captions if shown (empty for a hidden row).
  std::string CaptionCategorias, CaptionItems, CaptionClientes, CaptionMoneda, CaptionVendedores, CaptionDepositos,
      CaptionProveedores, CaptionZonas, CaptionAutorizados;
  TUserRestriction Usuario;
  std::string Categoria, Cliente, Proveedor, Zona, Vendedor, Autorizado, AutorizadoCodigo, DepositoCodigo, Deposito,
      Item;
  bool Costos = false, Seriales = false, Compuestos = false, Existencia = false;
  std::string FechaDesde, FechaHasta;
  int Agrupado = 0;  // the filter's grouping code, 0 none
  std::string CaptionAgrupado;
  bool DetallarFactor = false;
  bool MonedaActiva = false;
  std::int32_t MonedaCodigo = 0;
  std::string Moneda;
  bool Expresar = false;
  std::array<int, PurchaseOption::Count> Opciones{};
  int Fiscal = 20;               // 9233
  std::array<bool, 4> Status{};  // transit, pending, processed, voided (checked and enabled)
  std::string Documento, DocumentoNumero;
  bool ConClasificacion = false;
  std::string ClasificacionTexto;
  std::int32_t ClasificacionCodigo = 0;
  std::string Centro, CentroCodigo;
  double Monto = 0;  // the window's real amount no operation sets
  // The supplier list's titles (as the list gives them).
  std::string TituloProveedorCodigo, TituloProveedorNombre, TituloProveedorTelefono, TituloProveedorEmail,
      TituloProveedorItem, TituloProveedorItemNombre;
  std::string NameND = "Notas de Débito", AbreND = "N/D", NameNC = "Notas de Crédito", AbreNC = "N/C";
};

// The block's type texts: the first 35 characters of each caption and a
// tab; the checked captions joined by one blank; the digits in the order
// order, return, note, purchase, service order.
std::string PurchaseTypeCaptions(const std::array<std::string, kPurchaseTypeCount>& Captions);
std::string PurchaseTypeText(const std::array<std::string, kPurchaseTypeCount>& Captions,
                             const std::array<bool, kPurchaseTypeCount>& Checked);
std::string PurchaseTypeDigits(const std::array<bool, kPurchaseTypeCount>& Checked);

void FillPurchasesBlock(suite::TRegDllData& Block, const TSessionBlockValues& Values,
                        const TPurchaseReportChoices& Choices);

}  // namespace tarvel::reports
