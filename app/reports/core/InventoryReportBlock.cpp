/*
 * Turns the choices made for the inventory operations report into the fixed-offset block that the
 * report library reads. FillInventoryBlock lets WriteCommonPart lay down the session's values
 * first and then writes the choices at their own offsets. Some slots are derived on the way: the
 * index name from the order, digit strings from arrays of flags, and blank currency slots when the
 * currency is off. A slot that is not written keeps the bytes it had, so leaving out a write is a
 * choice with an effect.
 */
#include "app/reports/core/InventoryReportBlock.h"

#include "app/reports/core/CategoryReportBlock.h"
#include "app/reports/core/ReportSelection.h"

namespace tarvel::reports {

// Any order outside 1 to 3 takes the default, so 7 gives the same empty name as 0.
std::string InventoryOrderIndex(int Orden) {
  switch (Orden) {
    case 1: return "FI_KEYDESCRIPCION";
    case 2: return "FI_KEYCAT_CODIGO";
    case 3: return "FI_KEYREFERENCIA";
    default: return "";
  }
}

void FillInventoryBlock(suite::TRegDllData& B, const TSessionBlockValues& V, const TInventoryReportChoices& C) {
  namespace I = InventoryBlock;
  namespace L = suite::RegDllDataLayout;
  TCommonPartOptions options;
  options.Extra = kExtraFiscalLabels | kExtraFiscalPeriod | kExtraSerials | kExtraCostKind | kExtraPriceNames;
  WriteCommonPart(B, V, options);
  B.WriteBool(L::Impuesto1Porcentaje, V.Impuesto1Porcentaje);
  B.WriteBool(L::SumarFleteImp1Ventas, V.SumarFleteImp1Ventas);
  B.WriteBool(L::Impuesto2Porcentaje, V.Impuesto2Porcentaje);
  B.WriteBool(L::SumarFleteImp2Ventas, V.SumarFleteImp2Ventas);

  B.WriteText(L::TituloReporte, C.Caption);
  B.WriteText(I::TituloDepositos, C.TituloDepositos);
  // When ordering by reference, the code title slot carries the reference title instead.
  B.WriteText(I::TituloCodigo, C.Orden == 3 ? C.TituloReferencia : C.TituloCodigo);
  B.WriteText(I::TituloNombre, C.TituloNombre);
  B.WriteText(I::TituloStatus, C.TituloStatus);
  B.WriteText(I::TituloTipo, C.TituloTipo);
  B.WriteText(I::CaptionProveedor, C.CaptionProveedor);
  B.WriteText(I::CaptionMarca, C.CaptionMarca);
  B.WriteText(I::CaptionUnidad, C.CaptionUnidad);
  B.WriteText(I::CaptionMoneda, C.CaptionMoneda);
  B.WriteText(I::CaptionVendedor, C.CaptionVendedor);
  B.WriteText(I::CaptionCategorias, C.CaptionCategorias);
  B.WriteText(I::IndexName, InventoryOrderIndex(C.Orden));
  B.WriteByte(I::Orden, static_cast<std::uint8_t>(C.Orden));
  B.WriteText(I::Desde, C.Desde);
  B.WriteText(I::Hasta, C.Hasta);
  // One digit per flag, in array order: {false, false, true} becomes "001".
  B.WriteText(I::Activos, CheckDigits(C.Activos));
  B.WriteText(I::Tipos, CheckDigits(C.Tipos));
  B.WriteBool(I::Existencias, C.Existencias);
  B.WriteBool(I::Lotes, C.Lotes);
  B.WriteBool(I::Matrices, C.Matrices);
  B.WriteByte(I::Costo, 0);
  B.WriteBool(I::DetallarExistencia, C.DetallarExistencia);
  B.WriteBool(I::Seriales, C.Seriales);
  B.WriteBool(I::Vencimientos, C.Vencimientos);
  B.WriteBool(I::Compuestos, C.Compuestos);
  B.WriteText(I::Categorias, C.Categorias);
  B.WriteText(I::Proveedor, C.Proveedor);
  B.WriteText(I::Marca, C.Marca);
  B.WriteText(I::MarcaIndice, C.MarcaIndice);
  B.WriteText(I::Unidad, C.Unidad);
  B.WriteText(I::UnidadIndice, C.UnidadIndice);
  B.WriteText(I::Vendedor, C.Vendedor);
  B.WriteText(I::DepositoCodigo, C.DepositoCodigo);
  B.WriteText(I::Deposito, C.Deposito);
  // Name and code are cleared together, even if the choices still hold a currency that was picked
  // but not activated.
  B.WriteText(I::Moneda, C.MonedaActiva ? C.Moneda : "");
  B.WriteInt32(I::MonedaCodigo, C.MonedaActiva ? C.MonedaCodigo : 0);
  B.WriteText(I::Vencimiento, C.Vencimiento);
  B.WriteText(I::CaptionSubCategoria, C.CaptionSubCategoria);
  B.WriteText(I::SubCategoria, C.SubCategoria);
  B.WriteText(I::CaptionModelo, C.CaptionModelo);
  B.WriteText(I::Modelo, C.Modelo);
  B.WriteText(I::Puesto, C.Puesto);
  B.WriteText(L::ExportFileName, ExportNamePart(C.ExportName));
  B.WriteText(I::FechaDesde, C.FechaDesde);
  B.WriteText(I::FechaHasta, C.FechaHasta);
  // The digits are read by position, so their order is fixed. The default choices give "00000200":
  // five flags, the tax choice 2, then two more flags.
  std::string options8;
  for (bool b : {C.SinMovimiento, C.Destino, C.ActivarClasificacion, C.Monedas, C.Impuestos}) options8 += b ? '1' : '0';
  // An index outside 0 to 9 becomes 0, which keeps this position a digit; 12 would otherwise yield
  // '<'.
  options8 += static_cast<char>('0' + (C.ImpuestosIndice < 0 || C.ImpuestosIndice > 9 ? 0 : C.ImpuestosIndice));
  options8 += C.Detallada ? '1' : '0';
  options8 += C.Referencia ? '1' : '0';
  B.WriteText(I::Opciones, options8);
  B.WriteText(I::Operaciones, CheckDigits(C.Operaciones));
  B.WriteText(I::Estados, CheckDigits(C.Estados));
  B.WriteText(I::Origen, C.Origen);
  B.WriteText(I::Documento, C.Documento);
  B.WriteText(I::CaptionClientes, C.CaptionClientes);
  B.WriteText(I::Clientes, C.Clientes);
  // The text is blanked even without a classification, while the code is written only inside the
  // branch and otherwise keeps its earlier bytes.
  B.WriteText(I::Clasificacion, "");
  if (C.ConClasificacion) {
    B.WriteText(I::Clasificacion, C.ClasificacionTexto);
    B.WriteInt32(I::ClasificacionCodigo, C.ClasificacionCodigo);
  }
  if (C.ConUsuario) {
    B.WriteText(I::Usuario, C.UsuarioTexto);
    B.WriteText(I::UsuarioCodigo, C.UsuarioCodigo);
  } else {
    // Without a user this slot still gets a value, the reference title; only the Usuario slot is
    // left untouched.
    B.WriteText(I::UsuarioCodigo, C.TituloReferencia);
  }
  B.WriteText(I::TituloReferencia, C.TituloReferencia);
  B.WriteText(I::Centro, C.CentroTexto);
  B.WriteText(I::CentroCodigo, C.CentroCodigo);
}

}  // namespace tarvel::reports
