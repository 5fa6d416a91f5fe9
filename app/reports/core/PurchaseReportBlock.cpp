/*
 * Turns the choices made for a purchases report into the data block the report reads. The part
 * shared with other reports is written first, then the purchase fields one by one at their layout
 * positions. Small helpers encode the purchase types in three ways: tab-ended captions, a text of
 * the checked ones and a string of digits. Some fields are written only under a condition and
 * otherwise keep what the block already held.
 */
#include "app/reports/core/PurchaseReportBlock.h"

#include "app/reports/core/CategoryReportBlock.h"
#include "app/reports/core/ReportSelection.h"
#include "app/shell/core/Utf8.h"
#include "platform/data/FormatSettings.h"

namespace tarvel::reports {

// Starts with nothing offered and switches types on. Orders and notes need kind 3, and an order
// type also needs its next number to be above 1. For example, kind 3 with next numbers 5 and 1
// offers purchase orders but not service orders; purchases and returns are offered for any kind.
std::array<bool, kPurchaseTypeCount> OfferedPurchaseTypes(int Kind, int NextPurchaseOrder, int NextServiceOrder) {
  std::array<bool, kPurchaseTypeCount> o{};
  const bool transactions = Kind == 3;
  o[kPurchaseOrder] = transactions && NextPurchaseOrder > 1;
  o[kServiceOrder] = transactions && NextServiceOrder > 1;
  o[kPurchaseNote] = transactions;
  o[kPurchase] = o[kPurchaseReturn] = true;
  return o;
}

namespace {

// The block's order of the digits.
constexpr std::array<std::size_t, kPurchaseTypeCount> kPurchaseDigitOrder{kPurchaseOrder, kPurchaseReturn,
                                                                          kPurchaseNote, kPurchase, kServiceOrder};

// Counts characters, not bytes: the text is decoded first, so a cut can't split an accented
// letter. A text that is short enough is returned as it came, without being encoded again.
std::string PurchaseFirstCharacters(const std::string& Text, std::size_t Count) {
  const std::u32string chars = shell::Utf8::Decode(Text);
  return chars.size() <= Count ? Text : shell::Utf8::Encode(chars.substr(0, Count));
}

}  // namespace

// A tab follows each caption, the last one and empty ones included, so a caption's place can be
// found by counting tabs.
std::string PurchaseTypeCaptions(const std::array<std::string, kPurchaseTypeCount>& Captions) {
  std::string t;
  for (const std::string& c : Captions) t += PurchaseFirstCharacters(c, 35) + '\t';
  return t;
}

// The blank between two places is written whether or not the types are checked, so unchecked types
// leave runs of blanks. Captions are not shortened here.
std::string PurchaseTypeText(const std::array<std::string, kPurchaseTypeCount>& Captions,
                             const std::array<bool, kPurchaseTypeCount>& Checked) {
  std::string t;
  for (std::size_t i = 0; i < kPurchaseTypeCount; ++i) {
    if (i > 0) t += ' ';
    if (Checked[i]) t += Captions[i];
  }
  return t;
}

// The digits follow kPurchaseDigitOrder, not the numbering of the types. With only purchase order
// and purchase checked the result is "10010".
std::string PurchaseTypeDigits(const std::array<bool, kPurchaseTypeCount>& Checked) {
  std::string d;
  for (std::size_t i : kPurchaseDigitOrder) d += Checked[i] ? '1' : '0';
  return d;
}

void FillPurchasesBlock(suite::TRegDllData& B, const TSessionBlockValues& V, const TPurchaseReportChoices& C) {
  namespace P = PurchasesBlock;
  namespace L = suite::RegDllDataLayout;
  TCommonPartOptions options;
  // These flags select the optional pieces of the common part that this report wants.
  options.Extra = kExtraFiscalLabels | kExtraTaxDetails | kExtraPriceNames | kExtraFiscalPeriod;
  // Comes before the purchase fields, so a position written by both ends up with the value set
  // below.
  WriteCommonPart(B, V, options);

  B.WriteText(L::TituloReporte, C.Caption);
  B.WriteText(P::TituloCodigo, C.TituloCodigo);
  B.WriteText(P::TituloNombre, C.TituloNombre);
  B.WriteText(P::TiposCaptions, PurchaseTypeCaptions(C.TypeCaptions));
  B.WriteText(P::CaptionCategorias, C.CaptionCategorias);
  B.WriteText(P::CaptionItems, C.CaptionItems);
  B.WriteText(P::CaptionClientes, C.CaptionClientes);
  B.WriteText(P::CaptionMoneda, C.CaptionMoneda);
  B.WriteText(P::CaptionVendedores, C.CaptionVendedores);
  B.WriteText(P::CaptionDepositos, C.CaptionDepositos);
  B.WriteText(P::CaptionProveedores, C.CaptionProveedores);
  B.WriteText(P::CaptionZonas, C.CaptionZonas);
  B.WriteText(P::CaptionAutorizados, C.CaptionAutorizados);

  B.WriteText(P::UsuarioCodigo, "");
  B.WriteText(P::CaptionUsuario, C.Usuario.Caption);
  B.WriteText(P::UsuarioNombre, C.Usuario.Name);
  B.WriteText(P::UsuarioCodigo, C.Usuario.Code);

  B.WriteText(P::Categoria, C.Categoria);
  B.WriteText(P::Cliente, C.Cliente);
  B.WriteText(P::Proveedor, C.Proveedor);
  B.WriteText(P::Zona, C.Zona);
  B.WriteText(P::Vendedor, C.Vendedor);
  B.WriteText(P::Autorizado, C.Autorizado);
  B.WriteText(P::AutorizadoCodigo, C.AutorizadoCodigo);
  B.WriteText(P::DepositoCodigo, C.DepositoCodigo);
  B.WriteText(P::Deposito, C.Deposito);
  B.WriteText(P::Item, C.Item);
  B.WriteText(L::ExportFileName, ExportNamePart(C.ExportName));

  B.WriteBool(P::Costos, C.Costos);
  B.WriteBool(P::Seriales, C.Seriales);
  B.WriteBool(P::Compuestos, C.Compuestos);
  B.WriteText(P::Desde, C.FechaDesde);
  B.WriteText(P::Hasta, C.FechaHasta);
  B.WriteBool(P::Existencia, C.Existencia);
  B.WriteByte(P::Grupo, 0);
  B.WriteByte(P::Cero, 0);

  // Without grouping the caption is not touched, but the grouping number is still written, as the
  // text "0".
  if (C.Agrupado != 0) B.WriteText(P::CaptionAgrupado, C.CaptionAgrupado);
  B.WriteText(P::Agrupado, std::to_string(C.Agrupado));
  B.WriteBool(P::DetallarFactor, C.DetallarFactor);

  // Without an active currency, code and name are cleared so that none remains from earlier use of
  // the block; Expresar is written only in the other branch.
  if (C.MonedaActiva) {
    B.WriteInt32(P::MonedaCodigo, C.MonedaCodigo);
    B.WriteText(P::Moneda, C.Moneda);
    B.WriteBool(P::Expresar, C.Expresar);
  } else {
    B.WriteInt32(P::MonedaCodigo, 0);
    B.WriteText(P::Moneda, "");
  }

  B.WriteText(P::TiposTexto, PurchaseTypeText(C.TypeCaptions, C.TypeChecked));
  B.WriteText(P::Tipos, PurchaseTypeDigits(C.TypeChecked));
  std::string options15;
  // The values are joined without a separator, so each must be a single digit: a 10 would take two
  // places and shift those after it.
  for (int v : C.Opciones) options15 += std::to_string(v);
  B.WriteText(P::Opciones, options15);
  // The field is one byte, so the value has to lie between 0 and 255; the cast would cut off
  // anything larger.
  B.WriteByte(P::Fiscal, static_cast<std::uint8_t>(C.Fiscal));
  B.WriteText(P::Status, CheckDigits(C.Status));
  B.WriteText(P::Documento, C.Documento);
  B.WriteText(P::DocumentoNumero, C.DocumentoNumero);
  // The text is written in either case, empty without a classification, while the code is written
  // only when there is one.
  B.WriteText(P::Clasificacion, C.ConClasificacion ? C.ClasificacionTexto : std::string());
  if (C.ConClasificacion) B.WriteInt32(P::ClasificacionCodigo, C.ClasificacionCodigo);
  B.WriteText(P::Centro, C.Centro);
  B.WriteText(P::CentroCodigo, C.CentroCodigo);
  // The amount is stored as text, not as a binary number.
  B.WriteText(P::Monto, data::FloatToStr(C.Monto));
  B.WriteText(P::TituloProveedorCodigo, C.TituloProveedorCodigo);
  B.WriteText(P::TituloProveedorNombre, C.TituloProveedorNombre);
  B.WriteText(P::TituloProveedorTelefono, C.TituloProveedorTelefono);
  B.WriteText(P::TituloProveedorEmail, C.TituloProveedorEmail);
  B.WriteText(P::TituloProveedorItem, C.TituloProveedorItem);
  B.WriteText(P::TituloProveedorItemNombre, C.TituloProveedorItemNombre);
  B.WriteText(P::NameND, C.NameND);
  B.WriteText(P::AbreND, C.AbreND);
  B.WriteText(P::NameNC, C.NameNC);
  B.WriteText(P::AbreNC, C.AbreNC);
}

}  // namespace tarvel::reports
