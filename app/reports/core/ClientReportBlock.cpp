/*
 * Builds the parameter block of the client and supplier reports and holds the rules of their
 * filter that work on plain values. FillClientsSuppliersBlock writes the common part, then the
 * report's slots, taking the retention codes from AnexarRetenciones and the index name from
 * ClientDescriptionIndex. Some missing choices are written as empty or zero and others leave the
 * slot untouched, and that difference has to survive a change. The aging functions share one array
 * of seven boxes: AgingBoxExit keeps it in order after an edit, while AgingFileText and
 * ReadAgingFile carry boxes 2 to 7 to and from text.
 */
#include "app/reports/core/ClientReportBlock.h"

#include <algorithm>
#include <sstream>

#include "app/reports/core/CategoryReportBlock.h"
#include "app/reports/core/ReportSelection.h"
#include "app/shell/core/CommonRoutines.h"
#include "platform/os/NumberText.h"

namespace tarvel::reports {

namespace {

// A caption with its first '&' removed and one blank appended.
std::string ClientBlockCaption(const std::string& Caption) {
  // "C&lientes" becomes "Clientes " here; a second '&' would stay.
  std::string t = Caption;
  const std::size_t amp = t.find('&');
  if (amp != std::string::npos) t.erase(amp, 1);
  return t + " ";
}

// Works on bytes and keeps the length: "ó" is C3 B3 and becomes C3 93, "Ó". Characters outside
// these two ranges pass through as they are.
std::string ClientBlockUpper(std::string Text) {
  // ASCII and the Latin-1 letters the captions use (UTF-8 two-byte forms).
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    if (c >= 'a' && c <= 'z') {
      Text[i] = static_cast<char>(c - 32);
    } else if (c == 0xC3 && i + 1 < Text.size()) {
      const unsigned char d = static_cast<unsigned char>(Text[i + 1]);
      // B7 is the division sign, which has no capital, and BF is "ÿ", whose capital lies outside
      // this two-byte range.
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) Text[i + 1] = static_cast<char>(d - 0x20);
      ++i;
    }
  }
  return Text;
}

}  // namespace

TRetentionSlots AnexarRetenciones(bool Loaded, const std::vector<std::pair<std::string, bool>>& Items) {
  TRetentionSlots out;
  if (!Loaded) return out;
  // An empty list has no unchecked item, so it counts as fully checked and nothing is written.
  const bool anyUnchecked =
      std::any_of(Items.begin(), Items.end(), [](const auto& item) { return !item.second; });
  if (!anyUnchecked) return out;
  // Set before any code is added: with every item unchecked the result is Written with four empty
  // slots, which the filler writes out, unlike a list that was not loaded.
  out.Written = true;
  std::size_t slot = 0;
  for (const auto& [code, checked] : Items) {
    if (!checked) continue;
    if (slot >= out.Slots.size()) break;
    std::string& s = out.Slots[slot];
    s += code + "/";
    // The slot holds at most 240 characters before an append, so a code is cut only if it is
    // longer than 15 characters with its "/".
    if (s.size() > suite::kTextSlot - 1) s.resize(suite::kTextSlot - 1);
    // With four-character codes an append adds 5: 48 of them make exactly 240 and the slot stays
    // current, the 49th makes 245 and the next code starts a new slot.
    if (s.size() > kRetentionSlotFill) ++slot;
  }
  return out;
}

const char* ClientDescriptionIndex(bool EsCliente) {
  return EsCliente ? "FC_KEYDESCRIPCION" : "FP_KEYDESCRIPCION";
}

// The additions build the library's numbers: retentions (6) give 16, 36 or 46 for type index 1, 3
// or 4 and stay 6 for others, and aging (3) gives 4 with payments checked. AutorizadosAlone adds
// 20 without looking at the kind, so 0 becomes 20.
int ClientReportNumber(int Kind, bool PagosChecked, int TipoIndice, bool AutorizadosAlone) {
  int n = Kind;
  if (Kind == kClientAging && PagosChecked) n += 1;
  if (Kind == kClientRetentions) {
    if (TipoIndice == 1) n += 10;
    if (TipoIndice == 3) n += 30;
    if (TipoIndice == 4) n += 40;
  }
  if (AutorizadosAlone) n += 20;
  return n;
}

void FillClientsSuppliersBlock(suite::TRegDllData& B, const TSessionBlockValues& V, const TClientReportChoices& C) {
  namespace K = ClientBlock;
  namespace L = suite::RegDllDataLayout;
  // The common part: accounting folders, fiscal labels, the four tax
  // options, the price names and the fiscal period.
  TCommonPartOptions options;
  options.Extra = kExtraAccounting | kExtraFiscalLabels | kExtraFiscalPeriod | kExtraPriceNames;
  WriteCommonPart(B, V, options);
  B.WriteBool(L::Impuesto1Porcentaje, V.Impuesto1Porcentaje);
  B.WriteBool(L::SumarFleteImp1Ventas, V.SumarFleteImp1Ventas);
  B.WriteBool(L::Impuesto2Porcentaje, V.Impuesto2Porcentaje);
  B.WriteBool(L::SumarFleteImp2Ventas, V.SumarFleteImp2Ventas);
  // The report's fields, in the order the window writes them.
  B.WriteText(L::TituloReporte, C.Caption);
  B.WriteText(K::TituloCodigo, ClientBlockCaption(C.TituloCodigo));
  B.WriteText(K::TituloNombre, ClientBlockCaption(C.TituloNombre));
  B.WriteText(K::CaptionMoneda, C.CaptionMoneda);
  B.WriteText(K::TituloVendedor, C.TituloVendedor);
  B.WriteText(K::TituloAutorizado, C.TituloAutorizado);
  B.WriteText(K::TituloZona, C.TituloZona);
  B.WriteText(K::TituloUsuario, C.TituloUsuario);
  // An empty title means the user row is hidden; the two user slots then keep the library's own
  // values.
  if (!C.TituloUsuario.empty()) {
    B.WriteText(K::Usuario, C.UsuarioNombre);
    B.WriteText(K::UsuarioCodigo, C.UsuarioCodigo);
  }
  B.WriteText(K::FechaNacimiento, C.FechaNacimiento);
  B.WriteBool(K::Meses, C.Meses);
  B.WriteText(K::IndexName, C.Orden == 1 ? ClientDescriptionIndex(C.EsCliente) : "");
  B.WriteByte(K::Orden, static_cast<std::uint8_t>(C.Orden));
  B.WriteText(K::TituloStatus, shell::StripTrailingColon(C.TituloStatus));
  B.WriteText(K::TituloDireccion, shell::StripTrailingColon(C.TituloDireccion));
  B.WriteText(K::TituloTelefono, shell::StripTrailingColon(C.TituloTelefono));
  B.WriteText(K::TituloRif, shell::StripTrailingColon(C.TituloRif));
  B.WriteText(K::TituloNit, shell::StripTrailingColon(C.TituloNit));
  B.WriteText(K::TituloEmail, shell::StripTrailingColon(C.TituloEmail));
  // For suppliers these three title slots are left alone, not emptied.
  if (C.EsCliente) {
    B.WriteText(K::TituloNacimiento, shell::StripTrailingColon(C.TituloNacimiento));
    B.WriteText(K::TituloItemCodigo, shell::StripTrailingColon(C.TituloItemCodigo));
    B.WriteText(K::TituloItemNombre, shell::StripTrailingColon(C.TituloItemNombre));
  }
  B.WriteText(K::Desde, C.Desde);
  B.WriteText(K::Hasta, C.Hasta);
  B.WriteText(K::Activos, CheckDigits(C.Activos));
  B.WriteText(L::ExportFileName, ExportNamePart(C.ExportName));
  // Without an active currency the code and the name are written as 0 and empty, so values left
  // over in the choices don't reach the report.
  B.WriteInt32(K::MonedaCodigo, C.MonedaActiva ? C.MonedaCodigo : 0);
  B.WriteText(K::Moneda, C.MonedaActiva ? C.Moneda : "");
  B.WriteText(K::Vendedor, C.Vendedor);
  B.WriteText(K::Autorizado, C.Autorizado);
  B.WriteText(K::Zona, C.Zona);
  // The code is tied to the name: with no authorised person chosen, its slot is not touched.
  if (!C.Autorizado.empty()) B.WriteText(K::AutorizadoCodigo, C.AutorizadoCodigo);
  // The name is emptied without a classification, but the code slot is then left as it was.
  B.WriteText(K::Clasificacion, C.ConClasificacion ? C.Clasificacion : "");
  if (C.ConClasificacion) B.WriteInt32(K::ClasificacionCodigo, C.ClasificacionCodigo);
  B.WriteBool(K::Autorizados, C.Autorizados);
  B.WriteBool(K::CargosAutomaticos, C.CargosAutomaticos);
  B.WriteBool(K::Convenios, C.Convenios);
  B.WriteBool(K::EsCliente, C.EsCliente);
  B.WriteText(K::NameAutorizados, C.NameAutorizados);
  {
    // The digits are read by position, so the two indexes must stay between 0 and 9; a 10 would
    // shift the rest. The defaults give "1111111000000".
    std::string digits = CheckDigits(C.Transacciones);
    digits += std::to_string(C.TipoEgreso) + std::to_string(C.OrdenEgreso);
    digits += CheckDigits(std::array<bool, 3>{C.DetalleMov, C.Cuentas, C.FechaLibro});
    B.WriteText(K::Transacciones, digits);
  }
  {
    // The retention index must also be a single digit, as it sits fourth of eight. The defaults
    // give "10000001".
    std::string digits = CheckDigits(std::array<bool, 3>{C.Expresar, C.FactorCambio, C.Consolida});
    digits += std::to_string(C.RetencionesIndice);
    digits += CheckDigits(std::array<bool, 4>{C.SaldoAnterior, C.Cargos, C.Header, C.OtrasRetenciones});
    B.WriteText(K::Opciones, digits);
  }
  B.WriteText(K::FechaDesde, C.FechaDesde);
  B.WriteText(K::FechaHasta, C.FechaHasta);
  B.WriteBool(K::Pagos, C.Pagos);
  B.WriteByte(K::Vencidas, static_cast<std::uint8_t>(C.Vencidas));
  B.WriteText(K::TituloCobrador, C.TituloCobrador);
  B.WriteText(K::Cobrador, C.Cobrador);
  B.WriteText(K::Centro, C.Centro);
  B.WriteText(K::CentroDescripcion, C.CentroDescripcion);
  B.WriteText(K::CaptionClientes, ClientBlockUpper(ClientBlockCaption(C.CaptionClientes)));
  B.WriteText(K::Documento, C.Documento);
  B.WriteText(K::Monto, FloatToStrGeneral(C.Monto, C.DecimalSeparator));
  // The three limits share one slot, parted by tabs: 30, 60 and 90 by default.
  B.WriteText(K::Vencimientos, std::to_string(C.Vencimientos[0]) + "\t" + std::to_string(C.Vencimientos[1]) + "\t" +
                                   std::to_string(C.Vencimientos[2]));
  B.WriteText(K::AbreviaturaNota1, C.AbreviaturaNota1);
  B.WriteText(K::AbreviaturaNota2, C.AbreviaturaNota2);
  B.WriteByte(K::Cero19238, 0);
  B.WriteText(K::Vacio15906, "");
  B.WriteText(K::Vacio20526, "");
  // When nothing was written the four slots keep the library's values; otherwise all four go out,
  // the empty ones included.
  const TRetentionSlots retentions = AnexarRetenciones(C.ListaRetencionesCargada, C.ListaRetenciones);
  if (retentions.Written)
    for (std::size_t i = 0; i < retentions.Slots.size(); ++i) B.WriteText(K::Retenciones[i], retentions.Slots[i]);
}

// ---- the operations filter ---------------------------------------------------------------

std::array<bool, kClientFilterRowCount> ClientFilterRows(const TClientFilterData& D) {
  // Rows start hidden. A supplier never gets the authorised person, seller, collector, zone or
  // birth date rows, and the last three rows don't depend on clients. The general list and the
  // labels have no transactions, so they show the birth date where the others may show the
  // classification.
  std::array<bool, kClientFilterRowCount> s{};
  const bool clients = !D.EsProveedor;
  const bool noTransactions = D.Kind == kClientGeneral || D.Kind == kClientLabels;
  s[kCfAutorizado] = clients && D.Kind >= 1 && D.Kind <= 7 && D.Autorizados && D.AutorizadosTool;
  s[kCfVendedor] = clients && D.Vendedores && D.TituloVendedor;
  s[kCfCobrador] = clients && D.Vendedores && D.TituloCobrador;
  s[kCfZona] = clients && D.Zonas && D.TituloZona;
  s[kCfUsuario] = D.PermisoUsuario && D.UsuarioConectado &&
                  ((D.Kind >= 1 && D.Kind <= 6) || D.Kind == kSupplierInvoices);
  s[kCfNacimiento] = clients && noTransactions && D.TituloNacimiento;
  s[kCfClasificacion] = D.ClasificacionActiva && !noTransactions;
  s[kCfCentro] = D.PermisoCentro && D.Contabilidad;
  return s;
}

// Tag counts boxes from 1 and the array from 0, so Boxes[Tag] is the box after the one left; the
// guard keeps that index within the array. If box 2 of the defaults is set to 70, box 3 becomes
// 71, then 60 and 61 are raised to 72 and 73, and 90 and 91 stay.
void AgingBoxExit(TAgingBoxes& Boxes, int Tag) {
  if (Tag < 2 || Tag > 6) return;
  Boxes[static_cast<std::size_t>(Tag)] = Boxes[static_cast<std::size_t>(Tag - 1)] + 1;
  for (int n = Tag; n <= 7; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    if (i == 0) continue;
    // Equal neighbours are left as they are; going left to right lets one raised box push the
    // next.
    if (Boxes[i - 1] > Boxes[i]) Boxes[i] = Boxes[i - 1] + 1;
  }
}

std::string AgingFileName(bool EsProveedor) { return std::string("SVence") + (EsProveedor ? "P" : "C") + ".k7"; }

std::string AgingFileText(const TAgingBoxes& Boxes) {
  std::string text;
  // Box 1 is not stored. ReadAgingFile starts at the same index, so the two loops must change
  // together.
  for (std::size_t i = 1; i < Boxes.size(); ++i) text += std::to_string(Boxes[i]) + "\r\n";
  return text;
}

void ReadAgingFile(const std::string& Text, TAgingBoxes& Boxes) {
  std::istringstream in(Text);
  std::string line;
  for (std::size_t i = 1; i < Boxes.size() && std::getline(in, line); ++i) {
    // getline splits at LF and leaves the CR of the file's line ends, which would make the length
    // check below reject the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      std::size_t used = 0;
      const int value = std::stoi(line, &used);
      // stoi stops at the first character that isn't a digit, so "30x" gives 30 with 2 of 3
      // characters used and is refused here.
      if (used != line.size() || value < 0 || value > kAgingBoxLimit) return;
      Boxes[i] = value;
    } catch (...) {
      // An empty line or a number too large for an int makes stoi throw; reading ends there and
      // the remaining boxes keep what they held.
      return;
    }
  }
}

}  // namespace tarvel::reports
