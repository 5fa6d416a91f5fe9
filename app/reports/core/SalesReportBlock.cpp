/*
 * Turns the choices of the sales report window into the parameter block the report library reads,
 * and holds the window's rules that need no screen. The small functions settle user restriction,
 * dates, hours, offered types, report number and filter layout from plain values and keep no
 * state. FillSalesBlock comes last: it takes choices already resolved, writes the common part and
 * then the sales fields at fixed offsets, using the text builders above it for types, options and
 * hours. Several of those texts are read by position, so their order and length are part of the
 * format.
 */
#include "app/reports/core/SalesReportBlock.h"

#include <cctype>
#include <cstdio>

#include "app/reports/core/CategoryReportBlock.h"
#include "app/reports/core/ReportSelection.h"

namespace tarvel::reports {

// A logged-in user restricts the report to himself unless the window shows a user row, in which
// case the row decides. This holds for both branches; they differ in what a hidden or empty row
// leaves behind.
TUserRestriction ResolveUserRestriction(const TUserRestrictionInput& In) {
  TUserRestriction r;
  if (!In.Daily) {
    if (!In.LoggedCode.empty() && !In.FilterUserShown) return {In.WindowUserCaption, In.LoggedName, In.LoggedCode};
    if (In.FilterUserShown) {
      r.Caption = In.FilterUserCaption;
      r.Name = In.FilterUserText;
      // The code goes along only with a visible name: a cleared text box gives an empty code even
      // if FilterUserCode still holds the previous user.
      if (!In.FilterUserText.empty()) r.Code = In.FilterUserCode;
    }
    return r;
  }
  // With nobody logged in, the daily name and code are used even when the row is hidden; only the
  // caption depends on the row being shown.
  if (In.LoggedCode.empty() || In.DailyUserShown) {
    if (In.DailyUserShown) r.Caption = In.DailyUserCaption;
    r.Name = In.DailyUserText;
    r.Code = In.DailyUserCode;
    return r;
  }
  return {In.WindowUserCaption, In.LoggedName, In.LoggedCode};
}

void CompleteDailyDates(std::string& Desde, std::string& Hasta, bool Fiscal, const std::string& PeriodStart,
                        const std::string& PeriodEnd) {
  // Must come before the end date is set, because the one-day case copies Desde, which has to be
  // complete by then.
  if (Desde.empty()) Desde = PeriodStart;
  if (Fiscal) {
    if (Hasta.empty()) Hasta = PeriodEnd;
  } else {
    // Replaces whatever Hasta held: without the fiscal box the report covers one day.
    Hasta = Desde;
  }
}

namespace {

// Reads a number of at most Count characters. Text that is missing, blank or not all digits counts
// as 0, so it never throws.
int HourPart(const std::string& Text, std::size_t From, std::size_t Count) {
  // substr throws when the start lies beyond the end of the text, hence the test for short input.
  std::string part = From < Text.size() ? Text.substr(From, Count) : std::string();
  part.erase(0, part.find_first_not_of(' '));
  // For an all-blank part the line above has already erased everything; here npos + 1 wraps to 0
  // and the erase does nothing.
  part.erase(part.find_last_not_of(' ') + 1);
  if (part.empty()) return 0;
  for (char c : part)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  // With two digits at most, stoi cannot overflow.
  return std::stoi(part);
}

}  // namespace

std::string NormalizeHour(const std::string& Text, char Separator) {
  // The positions are fixed: hours in characters 0 and 1, minutes in 3 and 4, and the character
  // between is not checked. " 8:75" gives 8 and 75, and the minutes are then cut to 59, so the
  // result is "08:59".
  int hours = HourPart(Text, 0, 2), minutes = HourPart(Text, 3, 2);
  if (hours > 12) hours = 12;
  if (minutes >= 60) minutes = 59;
  // Room for any two ints: the parts are two digits each here, but the
  // compiler cannot see that HourPart never returns a negative number.
  char out[sizeof "-2147483648:-2147483648"];
  std::snprintf(out, sizeof out, "%02d%c%02d", hours, Separator, minutes);
  return out;
}

bool HourKeyAccepted(char32_t Key, char Separator) {
  return Key == 8 || Key == U'.' || (Key >= U'0' && Key <= U'9') || Key == static_cast<char32_t>(Separator);
}

// Shares the slot ProveedoresHoras with the suppliers' caption; the leading "@" marks the text as
// an hour range.
std::string HourRangeText(const std::string& Start, const std::string& StartHalf, const std::string& End,
                          const std::string& EndHalf) {
  return "@" + Start + StartHalf + "-" + End + EndHalf;
}

std::array<bool, kSalesTypeCount> OfferedSalesTypes(int Group, const TDocumentCounters& C) {
  std::array<bool, kSalesTypeCount> o{};
  const bool g3 = Group == 3;
  // A counter of 0 or 1 does not offer the type; it takes at least 2. Lay-aways follow their
  // counter in any group, while invoices and returns are always offered.
  o[kTypeQuote] = g3 && C.Presupuesto > 1;
  o[kTypeBatchInvoice] = g3 && C.FacturaLote > 1;
  o[kTypeDeliveryNote] = g3 && C.NotaEntrega > 1;
  o[kTypeOrder] = g3 && C.Pedido > 1;
  o[kTypeLayAway] = C.Apartado > 1;
  o[kTypeInvoice] = o[kTypeReturn] = true;
  return o;
}

std::optional<int> SalesBookReport(int FormatIndex) {
  switch (FormatIndex) {
    case 0: return 4;
    case 1: return 13;
    case 2: return 15;
    default: return std::nullopt;
  }
}

std::optional<int> SalesReportNumber(int Group, int FormatIndex) {
  // Only group 4 looks at the format and can come back empty; any other group is its own report
  // number.
  if (Group == 4) return SalesBookReport(FormatIndex);
  return Group;
}

// P is true for the purchases filter and K is the kind. Kind 4 depends on both: for sales it hides
// suppliers, categories, grouping and authorised persons, for purchases only categories and
// grouping.
TFilterKindFlags FilterKindFlags(bool P, int K) {
  TFilterKindFlags f;
  f.PermiteSeries = (K == 0 || K == 3) && !P;
  f.OcultarProveedor = K >= 100 || (K == 4 && !P);
  f.OcultarCategorias = K == 0 || K == 3 || K == 4 || K == 5 || K == 100;
  f.OcultarAgrupar = K == 1 || K == 4 || K == 5 || K == 101;
  f.OcultarZonas = K == 1 || K == 101;
  f.OcultarAutorizados = K == 1 || K == 101 || (K == 4 && !P);
  return f;
}

TFilterLayout FilterRows(bool P, int K, const TFilterData& D) {
  const TFilterKindFlags f = FilterKindFlags(P, K);
  TFilterLayout l;
  auto& s = l.Shown;
  s[kRowCategorias] = s[kRowInventario] = !f.OcultarCategorias;
  s[kRowClientes] = !P && D.Clientes;
  // In the sales filter suppliers disappear together with the categories; in the purchases filter
  // only their own flag counts. Kind 0 therefore hides them for sales and shows them for
  // purchases.
  s[kRowProveedores] = !((f.OcultarCategorias && !P) || f.OcultarProveedor);
  s[kRowAutorizados] = !P && D.Autorizados && D.AutorizadosTool && !f.OcultarAutorizados;
  s[kRowDepositos] = D.Depositos;
  s[kRowVendedores] = !P && D.Vendedores && D.VendedorCaption;
  s[kRowZonas] = !P && D.Zonas && D.ZonaCaption && !f.OcultarZonas;
  // Cards have no flag of their own and follow the one for zones.
  s[kRowTarjetas] = !P && D.Tarjetas && !f.OcultarZonas;
  s[kRowUsuario] = D.PermisoUsuario && D.UsuarioConectado;
  s[kRowCentro] = D.Contabilidad;
  s[kRowClasificacion] = D.ClasificacionActiva;
  s[kRowSerie] = D.Parametros > 1 && f.PermiteSeries;
  l.Agrupar = !f.OcultarAgrupar;
  return l;
}

int FilterHiddenHeight(const TFilterLayout& Layout, int RowHeight, int GroupBoxHeight) {
  int hidden = 0;
  // With a row height of 21, one hidden row gives 10 + 21 - 1 = 30.
  for (bool shown : Layout.Shown)
    if (!shown) hidden += 10 + RowHeight - 1;
  if (!Layout.Agrupar) hidden += GroupBoxHeight;
  return hidden;
}

// Multiplies before dividing, so only the final result is truncated: 30 gives 2550 / 100 = 25.
int FilterShrink(int HiddenHeight) { return HiddenHeight * 85 / 100; }

TSeriesList SeriesList(const std::vector<std::string>& Keys) {
  TSeriesList s;
  s.Items.push_back("<Ninguna>");
  // The first key is left out. Keys A, B, C give "<Ninguna>", B, C, "Todas" with item 3 selected;
  // one key or none leaves "<Ninguna>" alone, selected as 0.
  if (Keys.size() > 1) {
    for (std::size_t i = 1; i < Keys.size(); ++i) s.Items.push_back(Keys[i]);
    s.Items.push_back("Todas");
  }
  s.Selected = s.Items.size() > 1 ? static_cast<int>(s.Items.size()) - 1 : 0;
  return s;
}

bool GroupingAllowsSubtotals(int Code) { return (Code >= 3 && Code <= 8) || Code == 11 || Code == 12; }

namespace {

// Block orders of the window's types.
constexpr std::array<std::size_t, kSalesTypeCount> kDigitOrder{kTypeInvoice,      kTypeReturn,       kTypeLayAway,
                                                               kTypeQuote,        kTypeBatchInvoice, kTypeDeliveryNote,
                                                               kTypeOrder};
// Not the same as kDigitOrder: here orders come before batch invoices and delivery notes. The two
// must not be merged, since the block's texts are positional.
constexpr std::array<std::size_t, kSalesTypeCount> kCaptionOrder{kTypeInvoice,      kTypeReturn, kTypeLayAway,
                                                                 kTypeQuote,        kTypeOrder,  kTypeBatchInvoice,
                                                                 kTypeDeliveryNote};

}  // namespace

std::string SalesTypeDigits(const std::array<bool, kSalesTypeCount>& Checked) {
  std::string d;
  for (std::size_t i : kDigitOrder) d += Checked[i] ? '1' : '0';
  return d;
}

// The separating space is written for unchecked types too, so the text has six separators whatever
// is checked.
std::string SalesTypeText(const std::array<std::string, kSalesTypeCount>& Captions,
                          const std::array<bool, kSalesTypeCount>& Checked) {
  std::string t;
  for (std::size_t n = 0; n < kDigitOrder.size(); ++n) {
    if (n > 0) t += ' ';
    if (Checked[kDigitOrder[n]]) t += Captions[kDigitOrder[n]];
  }
  return t;
}

std::string SalesTypeCaptions(const std::array<std::string, kSalesTypeCount>& Captions) {
  std::string t;
  // Cut to 35 bytes plus a tab, seven captions take at most 252 bytes, which fits the 256 between
  // this slot and the next.
  for (std::size_t i : kCaptionOrder) t += Captions[i].substr(0, 35) + '\t';
  return t;
}

std::string SalesOptionsText(const std::array<int, SalesOption::Count>& Values) {
  std::string t;
  // Values must be 0 to 9: a longer number would shift the options after it away from their
  // SalesOption positions.
  for (int v : Values) t += std::to_string(v);
  return t;
}

void FillSalesBlock(suite::TRegDllData& B, const TSessionBlockValues& V, const TSalesReportChoices& C) {
  namespace S = SalesBlock;
  namespace L = suite::RegDllDataLayout;
  TCommonPartOptions options;
  options.Extra = kExtraFiscalLabels | kExtraFiscalPeriod | kExtraCostKind | kExtraPriceNames;
  WriteCommonPart(B, V, options);
  B.WriteBool(L::Impuesto1Porcentaje, V.Impuesto1Porcentaje);
  B.WriteBool(L::SumarFleteImp1Ventas, V.SumarFleteImp1Ventas);
  B.WriteBool(L::Impuesto2Porcentaje, V.Impuesto2Porcentaje);
  B.WriteBool(L::SumarFleteImp2Ventas, V.SumarFleteImp2Ventas);
  B.WriteBool(L::ContribuyenteEspecial, V.ContribuyenteEspecial);
  B.WriteText(L::PrefijoHistoria, V.PrefijoHistoria);

  B.WriteText(L::TituloReporte, C.Caption);
  B.WriteText(S::TituloCodigo, C.TituloCodigo);
  B.WriteText(S::TituloNombre, C.TituloNombre);
  B.WriteText(S::TiposCaptions, SalesTypeCaptions(C.TypeCaptions));
  B.WriteText(S::CaptionCategorias, C.CaptionCategorias);
  B.WriteText(S::CaptionItems, C.CaptionItems);
  B.WriteText(S::CaptionClientes, C.CaptionClientes);
  B.WriteText(S::CaptionMoneda, C.CaptionMoneda);
  B.WriteText(S::CaptionVendedores, C.CaptionVendedores);
  B.WriteText(S::CaptionDepositos, C.CaptionDepositos);
  B.WriteText(S::CaptionTarjetas, C.CaptionTarjetas);
  B.WriteText(S::ProveedoresHoras, C.HorasShown ? HourRangeText(C.HoraInicio, C.HoraInicioHalf, C.HoraFinal,
                                                                C.HoraFinalHalf)
                                                : C.CaptionProveedores);
  B.WriteText(S::CaptionZonas, C.CaptionZonas);
  B.WriteText(S::CaptionAutorizados, C.CaptionAutorizados);

  B.WriteText(S::CaptionUsuario, C.Usuario.Caption);
  B.WriteText(S::UsuarioNombre, C.Usuario.Name);
  B.WriteText(S::UsuarioCodigo, C.Usuario.Code);

  B.WriteText(S::Categoria, C.Categoria);
  B.WriteText(S::Proveedor, C.Proveedor);
  B.WriteText(S::Zona, C.Zona);
  B.WriteText(S::Autorizado, C.Autorizado);
  B.WriteText(S::AutorizadoCodigo, C.AutorizadoCodigo);
  B.WriteText(S::Vendedor, C.Vendedor);
  B.WriteText(S::DepositoCodigo, C.DepositoCodigo);
  B.WriteText(S::Deposito, C.Deposito);
  B.WriteText(S::Centro, C.Centro);
  B.WriteText(S::CentroCodigo, C.CentroCodigo);
  B.WriteText(S::Estacion, C.Estacion);
  B.WriteText(S::AbreND, C.AbreND);
  B.WriteText(S::AbreNC, C.AbreNC);
  B.WriteText(S::NameND, C.NameND);
  B.WriteText(S::NameNC, C.NameNC);
  B.WriteText(S::TipoUtilidad, std::to_string(C.TipoCalculoUtilidad));
  B.WriteText(S::Tarjeta, C.Tarjeta);
  // A card code without a card name is dropped, so a cleared box does not filter by the old code.
  B.WriteText(S::TarjetaCodigo, C.Tarjeta.empty() ? std::string() : C.TarjetaCodigo);
  B.WriteText(S::Item, C.Item);
  B.WriteText(S::Cliente, C.Cliente);
  B.WriteText(L::ExportFileName, ExportNamePart(C.ExportName));

  B.WriteBool(S::Costos, C.Costos);
  B.WriteBool(S::Seriales, C.Seriales);
  B.WriteBool(S::Compuestos, C.Compuestos);
  B.WriteText(S::Desde, C.FechaDesde);
  B.WriteText(S::Hasta, C.FechaHasta);
  B.WriteBool(S::Existencia, C.Existencia);
  B.WriteBool(S::Grupo, C.Grupo);
  B.WriteText(S::Cero, "0");

  B.WriteText(S::Agrupado, std::to_string(C.Agrupado));
  // With no grouping (code 0) the caption slot is left as it was.
  if (C.Agrupado != 0) B.WriteText(S::CaptionAgrupado, C.CaptionAgrupado);
  B.WriteBool(S::DetallarFactor, C.DetallarFactor);

  if (C.MonedaActiva) {
    B.WriteInt32(S::MonedaCodigo, C.MonedaCodigo);
    B.WriteText(S::Moneda, C.Moneda);
    B.WriteBool(S::Expresar, C.Expresar);
  } else {
    // Without an active currency the name and code are cleared explicitly, but Expresar is not
    // written.
    B.WriteText(S::Moneda, "");
    B.WriteInt32(S::MonedaCodigo, 0);
  }

  // An unset series leaves the slot untouched, which differs from an empty series, which is
  // written.
  if (C.Serie) B.WriteText(S::Serie, *C.Serie);
  B.WriteText(S::TiposTexto, SalesTypeText(C.TypeCaptions, C.TypeChecked));
  B.WriteText(S::Tipos, SalesTypeDigits(C.TypeChecked));
  B.WriteText(S::Opciones, SalesOptionsText(C.Opciones));
  // The slot is one byte, so Fiscal has to stay within 0 to 255.
  B.WriteByte(S::Fiscal, static_cast<std::uint8_t>(C.Fiscal));
  B.WriteText(S::Status, CheckDigits(C.Status));
  B.WriteText(S::Documento, C.Documento);
  B.WriteText(S::DocumentoNumero, C.DocumentoNumero);
  // Cleared first and overwritten only when a classification is chosen; the code slot is written
  // only in that case.
  B.WriteText(S::Clasificacion, "");
  if (C.ConClasificacion) {
    B.WriteText(S::Clasificacion, C.ClasificacionTexto);
    B.WriteInt32(S::ClasificacionCodigo, C.ClasificacionCodigo);
  }
}

}  // namespace tarvel::reports
