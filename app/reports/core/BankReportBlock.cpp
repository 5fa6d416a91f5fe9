/*
 * Turns the choices made for a bank report into the fixed-offset block that carries them, along
 * with the report number and the description index name. FillBankBlock writes the common part
 * first from the session values, then the bank fields at their BankBlock and RegDllDataLayout
 * offsets. OrdenFecha cuts across all of this: it changes the report number, forces the order byte
 * to 0 and suppresses the index name, so those three places must stay in agreement. Nothing is
 * kept between calls; the result lives in the caller's block.
 */
#include "app/reports/core/BankReportBlock.h"

#include "app/reports/core/CategoryReportBlock.h"
#include "app/reports/core/ReportSelection.h"
#include "app/shell/core/CommonRoutines.h"
#include "platform/os/NumberText.h"

namespace tarvel::reports {

// Kind is tested first, so Agrupado has no effect on the concepts report. For other kinds only the
// exact value 1 picks the grouped index: 0 and 2 both give FB_KEYNOMBRE.
std::string BankDescriptionIndex(int Kind, int Agrupado) {
  if (Kind == kBankConceptsReport) return "FBC_KEYDESCRIPCION";
  return Agrupado == 1 ? "FBB_KEYDESCRIPCION" : "FB_KEYNOMBRE";
}

// Date order wins over Kind, whatever report was chosen.
int BankReportNumber(const TBankReportChoices& C) { return C.OrdenFecha ? kBankBookReport : C.Kind; }

void FillBankBlock(suite::TRegDllData& B, const TSessionBlockValues& V, const TBankReportChoices& C) {
  namespace K = BankBlock;
  namespace L = suite::RegDllDataLayout;
  // The common part; the history folder among the folders.
  TCommonPartOptions options;
  options.Extra = kExtraAccounting | kExtraFiscalPeriod;
  WriteCommonPart(B, V, options);
  B.WriteText(K::DirectorioHistoria, C.DirectorioHistoria);
  B.WriteBool(L::Impuesto1Porcentaje, V.Impuesto1Porcentaje);
  B.WriteBool(L::SumarFleteImp1Ventas, V.SumarFleteImp1Ventas);
  B.WriteBool(L::Impuesto2Porcentaje, V.Impuesto2Porcentaje);
  B.WriteBool(L::SumarFleteImp2Ventas, V.SumarFleteImp2Ventas);
  // Title, orders, range, status, currency, options, export name.
  B.WriteText(L::TituloReporte, C.Caption);
  B.WriteText(K::TituloCodigo, C.TituloCodigo);
  B.WriteText(K::TituloNombre, C.TituloNombre);
  B.WriteText(K::TituloTelefonos, C.TituloTelefonos);
  B.WriteText(K::CaptionMoneda, C.CaptionMoneda);
  B.WriteByte(K::Orden, C.OrdenFecha ? 0 : static_cast<std::uint8_t>(C.Orden));
  B.WriteText(K::TituloStatus, shell::StripTrailingColon(C.TituloStatus));
  // Needs both conditions: with Orden 1 and OrdenFecha set, the order byte above is already 0, and
  // a description index would contradict it.
  if (C.Orden == 1 && !C.OrdenFecha) B.WriteText(K::IndexName, BankDescriptionIndex(C.Kind, C.Agrupado));
  B.WriteText(K::Desde, C.Desde);
  B.WriteText(K::Hasta, C.Hasta);
  B.WriteText(K::Activos, CheckDigits(C.Activos));
  // An inactive currency goes out as code 0 with an empty name, even if C still holds an earlier
  // selection.
  B.WriteInt32(K::MonedaCodigo, C.MonedaActiva ? C.MonedaCodigo : 0);
  B.WriteText(K::Moneda, C.MonedaActiva ? C.Moneda : "");
  B.WriteBool(K::Expresar, C.Expresar);
  B.WriteBool(K::Herramienta9, C.Herramienta9);
  B.WriteText(L::ExportFileName, ExportNamePart(C.ExportName));
  // The filter and the options.
  B.WriteText(K::Tipos, CheckDigits(C.Tipos));
  B.WriteText(K::FechaDesde, C.FechaDesde);
  B.WriteText(K::FechaHasta, C.FechaHasta);
  // The visible text decides: a code left in UsuarioCodigo without its text is not written.
  // Beneficiario and Concepto follow the same rule.
  if (!C.UsuarioTexto.empty()) {
    B.WriteText(K::Usuario, C.UsuarioTexto);
    B.WriteText(K::UsuarioCodigo, C.UsuarioCodigo);
  }
  B.WriteText(K::Status, std::to_string(C.Status));
  B.WriteText(K::Documento, C.Documento);
  B.WriteText(K::Monto, FloatToStrGeneral(C.Monto, C.DecimalSeparator));
  B.WriteInt32(K::TipoMonto, C.TipoMonto);
  if (!C.BeneficiarioTexto.empty()) {
    B.WriteText(K::Beneficiario, C.BeneficiarioTexto);
    B.WriteText(K::BeneficiarioCodigo, C.BeneficiarioCodigo);
  }
  if (!C.ConceptoTexto.empty()) {
    B.WriteText(K::Concepto, C.ConceptoTexto);
    B.WriteText(K::ConceptoCodigo, C.ConceptoCodigo);
  }
  B.WriteText(K::Agrupado, std::to_string(C.Agrupado));
  B.WriteText(K::Opciones, CheckDigits(std::array<bool, 2>{C.Conceptos, C.Detalle}));
  // Blanked first so that without ConTipo the index is empty text, which differs from "0", a real
  // first index.
  B.WriteText(K::TipoTexto, "");
  B.WriteText(K::TipoIndice, "");
  if (C.ConTipo) {
    B.WriteText(K::TipoIndice, std::to_string(C.TipoIndice));
    B.WriteText(K::TipoTexto, C.TipoTexto);
  }
  B.WriteText(K::Categoria, C.Categoria);
  B.WriteText(K::OrdenFecha, C.OrdenFecha ? "1" : "0");
  B.WriteText(K::Conciliacion, "0");
  B.WriteText(K::Separados, CheckDigits(C.Separados));
  B.WriteText(K::TituloProveedor, C.TituloProveedor);
  B.WriteText(K::Proveedor, C.Proveedor);
  B.WriteText(K::Centro, C.Centro);
  if (C.ConClasificacion) {
    B.WriteText(K::NombreClasificacion, C.NombreClasificacion);
    B.WriteText(K::ClasificacionCodigo, C.ClasificacionCodigo);
    B.WriteText(K::ClasificacionNombre, C.ClasificacionNombre);
  }
  // The fixed zeros and empty slots.
  for (std::size_t at : {K::Vacio10780, K::Vacio11036, K::Vacio13346, K::Vacio14882, K::Vacio15650, K::Vacio15906,
                         K::Vacio17186, K::Vacio19246, K::Vacio19502, K::Vacio19758, K::Vacio20526, K::Vacio21294,
                         K::Vacio21550})
    B.WriteText(at, "");
  // The bound is exclusive: five bytes, the last at Ceros19235 + 4.
  for (std::size_t at = K::Ceros19235; at < K::Ceros19235 + 5; ++at) B.WriteByte(at, 0);
  B.WriteByte(K::Cero19241, 0);
}

}  // namespace tarvel::reports
