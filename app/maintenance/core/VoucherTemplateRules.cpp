/*
 * Builds the choice lists of the voucher template editor and applies the rules that depend on
 * positions in them. A template kind selects the lists; the indices of operation, accumulation and
 * source then drive the refusal check, the line panel's enabled flags and the origin of an
 * accumulation's elements. These rules compare plain numbers, so the order of the list entries
 * must stay in step with them. The panel object holds the one line being edited, while the free
 * functions work on lines and detail entries passed in by the caller and matched by IdRenglon.
 */
#include "app/maintenance/core/VoucherTemplateRules.h"

#include <algorithm>

#include "app/maintenance/core/RecordBytes.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/Utf8.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {
namespace {

// Goes into DescripcionCuenta whenever a panel event clears Cuenta.
constexpr const char* kAccountPlaceholder = "Descripción";

// The sources of the receivable and payable templates, in list order: a
// text, then the setting's label that follows it (when there is one); the
// commissions are the receivables' alone.
struct TLedgerSourceRow {
  const char* Text;
  // A pointer to member lets the table stay constant while the label is read from the texts of
  // each call; nullptr means that Text is the whole entry.
  std::string TTemplateListTexts::*Label;
  // Leaving such a row out moves the later entries up by one: "Total Cancelado" is at 6 for
  // receivables and at 5 for payables.
  bool ReceivablesOnly;
};
// The blank ending "Monto " separates it from its label, as in "Monto Exento". A row with an empty
// Text shows the tax name alone.
constexpr TLedgerSourceRow kLedgerSourceRows[] = {
    {"Monto Operación", nullptr, false},
    {"Monto Gravado", nullptr, false},
    {"Monto ", &TTemplateListTexts::EtiquetaExento, false},
    {"", &TTemplateListTexts::NombreImpuesto1, false},
    {"", &TTemplateListTexts::NombreImpuesto2, false},
    {"Monto en comisiones", nullptr, true},
    {"Total Cancelado", nullptr, false},
    {"Efectivo (Forma de Pago)", nullptr, false},
    {"Cheques (Forma de Pago)", nullptr, false},
    {"T.Débito (Forma de Pago)", nullptr, false},
    {"T.Crédito (Forma de Pago)", nullptr, false},
    {"Retenciones (Forma de Pago)", nullptr, false},
    {"Adelantos Aplicados (Forma de Pago)", nullptr, false},
    {"Transferencias (Forma de Pago)", nullptr, false},
    {"Formas de Pago adicional", nullptr, false},
};

// Joins text and label row by row, so the table order becomes the list position: 15 entries for
// receivables, 14 for payables.
std::vector<std::string> LedgerTemplateSources(bool Receivables, const TTemplateListTexts& T) {
  std::vector<std::string> sources;
  for (const TLedgerSourceRow& r : kLedgerSourceRows)
    if (Receivables || !r.ReceivablesOnly) sources.push_back(r.Text + (r.Label ? T.*r.Label : std::string()));
  return sources;
}

// The operations of the receivable and payable templates: the two notes
// come in the ledger's own order.
std::vector<std::string> LedgerTemplateOperations(const std::string& FirstNote, const std::string& SecondNote) {
  // Positions 6 and 7 are the retentions tested by OperationChanged and LoadLine; an entry
  // inserted before them would lock the source for the wrong operations. The reversal at 8 leaves
  // the source free.
  return {"Facturas", "Pagos", "Pagos Adelantados", "Giros", FirstNote, SecondNote, "Retenciones Ordinarias",
          "Retenciones de IVA", "Retenciones (Reverso de I.V.A.)"};
}

}  // namespace

// Copies the names as they are at the time of the call. MenuTitle stays empty, which makes
// TemplateChoiceLists use the shell's caption routine.
TTemplateListTexts TemplateListTextsFromSettings(const std::string& Cobranza) {
  const shell::TSessionSettings& s = shell::SessionSettings();
  TTemplateListTexts t;
  t.NombreImpuesto1 = s.NombreImpuesto1;
  t.NombreImpuesto2 = s.NombreImpuesto2;
  t.EtiquetaExentas = s.EtiquetaExentas;
  t.EtiquetaExento = s.EtiquetaExento;
  t.NameNDCliente = s.NameNDCliente;
  t.NameNCCliente = s.NameNCCliente;
  t.NameNDProveedor = s.NameNDProveedor;
  t.NameNCProveedor = s.NameNCProveedor;
  t.NameAutorizados = s.NameAutorizados;
  t.EtiquetaCobranza = Cobranza;
  return t;
}

TTemplateChoiceLists TemplateChoiceLists(int Kind, const TTemplateListTexts& T) {
  // A MenuTitle set by the caller takes precedence. It is tested first because calling an empty
  // std::function throws.
  const auto m = [&T](const std::string& Caption) {
    return T.MenuTitle ? T.MenuTitle(Caption) : shell::MenuCaptionToTitle(Caption, false, U'&');
  };
  TTemplateChoiceLists l;
  switch (Kind) {
    case kComprobanteInventario:
      // The default title already ends in a blank, so these two entries have two blanks before the
      // suffix: "Ajustes de Existencias  Positivos".
      l.Operaciones = {m("&Cargos"), m("&Descargos"), m("&Transferencias"), m("&Ajustes de Existencias") + " Positivos",
                       m("&Ajustes de Existencias") + " Negativos"};
      // The cost centres close this list at 5, the purchases list at 8 and the sales list at 13;
      // ElementSource tests those three numbers.
      l.Acumulados = {"General", m("De&partamentos"), m("&Depositos"), m("&Inventario"), "Clasificación",
                      "Centros de Costo"};
      l.Origenes = {"Monto Operación"};
      break;
    case kComprobanteCompras:
      l.Operaciones = {m("&Compra de Mercancia"), m("&Devolución en compras")};
      l.Acumulados = {"General",       m("De&partamentos"), m("&Depositos"),         m("&Inventario"), "Clasificación",
                      m("&Proveedores"), m("&Monedas"),    m("Tipo de Proveedor"), "Centros de Costo"};
      // RefusedCombination relies on 3 to 5 (discounts and freight) and 8 to 15 (balance to
      // applied advances), and AdditionalPaymentSource on 17. New entries are harmless to these
      // numbers only after the last one.
      l.Origenes = {"Monto Bruto",
                    "Compras Gravadas",
                    "Compras " + T.EtiquetaExentas,
                    "Descuento 1",
                    "Descuento 2",
                    "Flete en Compras",
                    T.NombreImpuesto1,
                    T.NombreImpuesto2,
                    "Saldo Operación",
                    "Total Cancelado",
                    "Efectivo (Forma de Pago)",
                    "Cheques (Forma de Pago)",
                    "T.Débito (Forma de Pago)",
                    "T.Crédito (Forma de Pago)",
                    "Retenciones (Forma de Pago)",
                    "Adelantos Aplicados (Forma de Pago)",
                    "Descuento Parcial",
                    "Formas de Pago Adicionales",
                    "Transferencias.(Forma de Pago)"};
      break;
    case kComprobanteVentas:
      l.Operaciones = {m("&Facturas"), m("&Apartados"), m("&Apartados") + " Anulados", m("&Devoluciones")};
      // Position 12, "Corte Z (Punto Venta)", is the entry for which SetDetailButton disables the
      // detail and ElementSource returns no source.
      l.Acumulados = {"General",         m("De&partamentos"), m("&Depositos"),    m("&Inventario"),
                      "Clasificación",   m("C&lientes"),      m("&Monedas"),      "Tipo de Cliente",
                      "Seria Activa",    m("&Zonas"),         m("&Vendedores"),   T.NameAutorizados,
                      "Corte Z (Punto Venta)", "Centros de Costo"};
      // The numbers used elsewhere are 4 to 7 (discounts and freight), 12 to 24 (balance to
      // applied layaways) and 30 (additional payment forms).
      l.Origenes = {"Monto Bruto",
                    "Ventas Gravables",
                    "Ventas " + T.EtiquetaExentas,
                    "Descuento Parcial",
                    "Descuento 1",
                    "Descuento 2",
                    "Descuento Cuadre",
                    "Flete en Ventas",
                    T.NombreImpuesto1,
                    T.NombreImpuesto2,
                    "Costo de Ventas",
                    "Comisiones de Venta",
                    "Saldo Operación",
                    "Total Cancelado",
                    "Efectivo (Forma de Pago)",
                    "Cheques (Forma de Pago)",
                    "T.Débito (Forma de Pago)",
                    "T.Crédito (Forma de Pago)",
                    "Retenciones (Forma de Pago)",
                    "No Monetaria 1 (Forma de Pago)",
                    "No Monetaria 2 (Forma de Pago)",
                    "No Monetaria 3 (Forma de Pago)",
                    "No Monetaria 4 (Forma de Pago)",
                    "Adelantos Aplicados (Forma de Pago)",
                    "Apartados Aplicados (Forma de Pago)",
                    "Interereses de Financiamiento",
                    "Intereses de Manejo",
                    "Intereses x Cuotas extras",
                    T.EtiquetaCobranza,
                    "Monto Cancelado por Financiamiento",
                    "Formas de Pago Adicionales",
                    "Transferencias (Forma de Pago)"};
      break;
    case kComprobanteCxC:
      // Clients have the debit note at 4 and the credit note at 5; suppliers have them the other
      // way round.
      l.Operaciones = LedgerTemplateOperations(T.NameNDCliente, T.NameNCCliente);
      l.Acumulados = {"General",  "Clasificación", "Tipo de Documento", m("C&lientes"), m("&Monedas"),
                      "Tipo de Cliente", m("&Zonas"), m("&Vendedores"), T.NameAutorizados};
      l.Origenes = LedgerTemplateSources(true, T);
      break;
    case kComprobanteCxP:
      l.Operaciones = LedgerTemplateOperations(T.NameNCProveedor, T.NameNDProveedor);
      l.Acumulados = {"General", "Clasificación", "Tipo de Documento", m("&Proveedores"), m("&Monedas"),
                      "Tipo de Proveedor"};
      l.Origenes = LedgerTemplateSources(false, T);
      break;
    default: break;
  }
  return l;
}

// Decides by the indices alone and uses Lists for the wording, so Lists must be those of the same
// Kind for the message to name the right entries.
std::string RefusedCombination(int Kind, int Accumulation, int Source, const TTemplateChoiceLists& Lists) {
  bool refused = false;
  // 1 is the departments and 3 the inventory in purchases and sales. The kind is still tested
  // below because the same numbers mean other things elsewhere: in receivables 1 is
  // "Clasificación" and is accepted.
  if (Accumulation == 1 || Accumulation == 3) {
    // In purchases, accumulation 3 with source 5 (freight) is refused, while source 6 (the first
    // tax) lies between the two ranges and passes.
    if (Kind == kComprobanteCompras) refused = (Source >= 3 && Source <= 5) || (Source >= 8 && Source <= 15);
    if (Kind == kComprobanteVentas) refused = (Source >= 4 && Source <= 7) || (Source >= 12 && Source <= 24);
  }
  if (!refused) return {};
  // An index outside the list gives an empty text in the message instead of a read past the
  // vector.
  const auto at = [](const std::vector<std::string>& List, int I) {
    return I >= 0 && I < static_cast<int>(List.size()) ? List[static_cast<std::size_t>(I)] : std::string();
  };
  return "No es posible acumular las operaciones de " + at(Lists.Origenes, Source) + " x " +
         at(Lists.Acumulados, Accumulation) + ".";
}

// These positions follow the source lists above. Payables have 13 where receivables have 14
// because they lack the commissions row.
int AdditionalPaymentSource(int Kind) {
  switch (Kind) {
    case kComprobanteCompras: return 17;
    case kComprobanteVentas: return 30;
    case kComprobanteCxC: return 14;
    case kComprobanteCxP: return 13;
    default: return -1;
  }
}

// ---- line panel ----

void TLinePanelState::SetDetailButton() {
  // "General" at 0 has no elements that could carry their own accounts, nor has position 12 in
  // sales. The kind is part of the test because 12 is special in sales alone.
  DetalleEnabled = Acumulado != 0 && !(FKind == kComprobanteVentas && Acumulado == 12);
}

void TLinePanelState::SetPaymentDetail() {
  // FormasPagoAvailable is read at this moment, so it must be set before SourceChanged or LoadLine
  // runs; a later change shows after the next of these calls.
  FormaPagoEnabled = FKind > 0 && Origen == AdditionalPaymentSource(FKind) && FormasPagoAvailable;
}

// Dropping the account blocks acceptance until a later event enables it again. The payment detail
// is left as it is because it depends on Origen, not on Acumulado.
bool TLinePanelState::AccumulationChanged(int Index) {
  Acumulado = Index;
  Cuenta.clear();
  DescripcionCuenta = kAccountPlaceholder;
  AceptarEnabled = false;
  SetDetailButton();
  return true;
}

// Clears the account as a change of accumulation does, and also recomputes the payment detail,
// which follows Origen.
void TLinePanelState::SourceChanged(int Index) {
  Origen = Index;
  Cuenta.clear();
  DescripcionCuenta = kAccountPlaceholder;
  AceptarEnabled = false;
  SetDetailButton();
  SetPaymentDetail();
}

void TLinePanelState::OperationChanged(int Index) {
  Operacion = Index;
  // In the other kinds 6 and 7 are not retentions, so the source keeps its value and its enabled
  // state.
  if (FKind != kComprobanteCxC && FKind != kComprobanteCxP) return;
  const bool retention = Index == 6 || Index == 7;
  OrigenEnabled = !retention;
  // Going through SourceChanged also clears the account and refreshes the flags. When Origen is
  // already 0 the call is skipped and a chosen account survives.
  if (retention && Origen != 0) SourceChanged(0);
}

// An empty code leaves the line unacceptable even when a description comes with it.
void TLinePanelState::AccountPicked(const std::string& Code, const std::string& Description) {
  Cuenta = Code;
  DescripcionCuenta = Description;
  AceptarEnabled = !Code.empty();
}

// Without a general account the line can stand on the accounts of its elements, provided that none
// lacks one. "General" has no elements, so there clearing the account always disables acceptance.
void TLinePanelState::AccountCleared(bool ElementsLackAccount) {
  Cuenta.clear();
  DescripcionCuenta = kAccountPlaceholder;
  AceptarEnabled = Acumulado != 0 && !ElementsLackAccount;
}

// A general account is enough by itself, so returning with false does not block a line that has
// one.
void TLinePanelState::DetailReturned(bool Result) { AceptarEnabled = Result || !Cuenta.empty(); }

// Assigns the fields directly because the change events would wipe the account just loaded. The
// indices come first, since the flags below are computed from them.
void TLinePanelState::LoadLine(const TNodoCuenta& Line) {
  Operacion = Line.IndiceOperacion;
  Acumulado = Line.IndiceAcumulado;
  Origen = Line.IndiceOrigen;
  Cuenta = Line.CuentaGeneral;
  DescripcionCuenta = Line.DescripcionCuenta;
  OrigenEnabled = !((FKind == kComprobanteCxC || FKind == kComprobanteCxP) && (Operacion == 6 || Operacion == 7));
  SetDetailButton();
  SetPaymentDetail();
  AceptarEnabled = true;
}

// ---- lines ----

std::int32_t NewLineId(const std::vector<TNodoCuenta>& Lines, const std::function<std::int32_t()>& Draw) {
  // Draws again on each collision, so Draw must be able to reach a number not yet in Lines or the
  // loop does not end.
  for (;;) {
    const std::int32_t id = Draw();
    if (std::none_of(Lines.begin(), Lines.end(), [id](const TNodoCuenta& l) { return l.IdRenglon == id; }))
      return id;
  }
}

std::string LineDetailText(const TNodoCuenta& Line) {
  // Any Lado other than 0 reads as "Haber" here, whereas CountSide counts exact matches.
  return Line.TextoOperacion + ", " + Line.TextoAcumulado + ", " + Line.TextoOrigen +
         (Line.Lado == 0 ? ", Debe" : ", Haber");
}

// Counts the lines of a side; no amounts are added up.
int CountSide(const std::vector<TNodoCuenta>& Lines, int Side) {
  return static_cast<int>(
      std::count_if(Lines.begin(), Lines.end(), [Side](const TNodoCuenta& l) { return l.Lado == Side; }));
}

// Returns copies in their original order, which matters because ApplyLineAccounts lets the last
// matching entry win.
std::vector<TNodoParticular> DetailsOfLine(const std::vector<TNodoParticular>& Details, std::int32_t Id) {
  std::vector<TNodoParticular> out;
  for (const TNodoParticular& d : Details)
    if (d.IdRenglon == Id) out.push_back(d);
  return out;
}

void DropDetailsOfLine(std::vector<TNodoParticular>& Details, std::int32_t Id) {
  // Erases in place, and the entries of other lines keep their relative order.
  std::erase_if(Details, [Id](const TNodoParticular& d) { return d.IdRenglon == Id; });
}

// ---- elements ----

TElementSource ElementSource(int Kind, int Accumulation) {
  // Fills the fields common to the tables; the accounting folder and the filter field keep their
  // defaults and are set afterwards where needed.
  const auto table = [](const char* Name, bool Suffixed, const char* Key, const char* Description,
                        const char* Display) {
    TElementSource s;
    s.Kind = TElementSource::Table;
    s.TableName = Name;
    s.Suffixed = Suffixed;
    s.KeyField = Key;
    s.DescriptionField = Description;
    s.DisplayField = Display;
    return s;
  };
  const auto builtIn = [](int List) {
    TElementSource s;
    s.Kind = TElementSource::BuiltIn;
    s.BuiltInList = List;
    return s;
  };
  const TElementSource categories = table("Scategoria", true, "FD_CODIGO", "FD_DESCRIPCION", "FD_CODIGO");
  const TElementSource warehouses = table("Sdepositos", false, "FDP_CODIGO", "FDP_DESCRIPCION", "");
  const TElementSource items = table("Sinventario", true, "FI_CODIGO", "FI_DESCRIPCION", "FI_CODIGO");
  const TElementSource classes = table("Sclasificacion", false, "FCL_CODIGO", "FCL_NOMBRE", "");
  const TElementSource suppliers = table("Sproveedor", false, "FP_CODIGO", "FP_DESCRIPCION", "FP_CODIGO");
  const TElementSource clients = table("Sclientes", false, "FC_CODIGO", "FC_DESCRIPCION", "FC_CODIGO");
  const TElementSource currencies = table("Smoneda", false, "FM_CODE", "FM_DESCRIPCION", "");
  const TElementSource zones = table("Szonas", false, "FZ_CODIGO", "FZ_DESCRIPCION", "FZ_CODIGO");
  const TElementSource sellers = table("Svendedores", false, "FV_CODIGO", "FV_DESCRIPCION", "FV_CODIGO");
  const TElementSource authorised =
      table("Sautorizados", false, "FCA_CODIGOAUTORIZADO", "FCA_DESCRIPCION", "");
  // Not const like the others, because the folder and the filter field are added after the common
  // fields.
  TElementSource costs = table("k7CCostos", false, "CODIGO", "DESCRIPCION", "CODIGO");
  costs.AccountingFolder = true;
  costs.FilterField = "MOVIMIENTO";

  // The three kinds share accumulations 1 to 4 and are consecutive numbers, which this range test
  // needs. Higher positions fall through to the tests of each kind.
  if (Kind >= kComprobanteInventario && Kind <= kComprobanteVentas) {
    switch (Accumulation) {
      case 1: return categories;
      case 2: return warehouses;
      case 3: return items;
      case 4: return classes;
      default: break;
    }
    // The position of "Centros de Costo" in each list: 5 for inventory, 8 for purchases, 13 for
    // sales.
    const int costsAt = Kind == kComprobanteInventario ? 5 : Kind == kComprobanteCompras ? 8 : 13;
    if (Accumulation == costsAt) return costs;
  }
  if (Kind == kComprobanteCompras) {
    if (Accumulation == 5) return suppliers;
    if (Accumulation == 6) return currencies;
    if (Accumulation == 7) return builtIn(1);
  }
  if (Kind == kComprobanteVentas) {
    switch (Accumulation) {
      case 5: return clients;
      case 6: return currencies;
      case 7: return builtIn(2);
      case 8: return table("SSistema", false, "DUMMYKEY", "DUMMYKEY", "");
      case 9: return zones;
      case 10: return sellers;
      case 11: return authorised;
      default: break;
    }
  }
  // Receivables and payables share their first positions but differ in the party: 3 gives clients
  // or suppliers, and 5 the matching list of types.
  if (Kind == kComprobanteCxC || Kind == kComprobanteCxP) {
    switch (Accumulation) {
      case 1: return classes;
      case 2: return builtIn(3);
      case 3: return Kind == kComprobanteCxC ? clients : suppliers;
      case 4: return currencies;
      case 5: return builtIn(Kind == kComprobanteCxC ? 2 : 1);
      default: break;
    }
  }
  if (Kind == kComprobanteCxC) {
    if (Accumulation == 6) return zones;
    if (Accumulation == 7) return sellers;
    if (Accumulation == 8) return authorised;
  }
  // Reached by "General", by position 12 in sales and by unknown pairs; Kind stays None.
  return {};
}

std::vector<TNodoDetalle> BuiltInElements(int List) {
  std::vector<std::string> entries;
  switch (List) {
    case 1: entries = {"Nacional.", "Extranjero."}; break;
    case 2: entries = {"Contribuyente.", "Consumidor Final.", "Exportación.", "Exento."}; break;
    case 3:
      entries = {"General.", "Cheque Devuelto", "Intereses de Mora", "Descuento pronto pago", "Diferencia cambiaria"};
      break;
    default: break;
  }
  std::vector<TNodoDetalle> out;
  // The key code is the entry's position written as text, so "Extranjero." has code "1".
  // Reordering a list would attach existing detail entries to other elements.
  for (std::size_t i = 0; i < entries.size(); ++i) out.push_back({"", std::to_string(i), entries[i], ""});
  return out;
}

void ApplyLineAccounts(std::vector<TNodoDetalle>& Elements, const std::vector<TNodoParticular>& Details,
                       std::int32_t Id) {
  for (TNodoDetalle& e : Elements) {
    // Cleared first so that an account left from another line does not remain on an element
    // without a match.
    e.Cuenta.clear();
    // The loop runs on after a match, which is what lets the last entry win.
    for (const TNodoParticular& d : Details)
      if (d.IdRenglon == Id && d.Codigo == e.Codigo) e.Cuenta = d.Cuenta;
  }
}

// The reverse of ApplyLineAccounts: each entry gets the given Id, whatever line the accounts came
// from, and elements without an account leave no entry.
std::vector<TNodoParticular> DetailsFromElements(const std::vector<TNodoDetalle>& Elements, std::int32_t Id) {
  std::vector<TNodoParticular> out;
  for (const TNodoDetalle& e : Elements)
    if (!e.Cuenta.empty()) out.push_back({Id, e.Codigo, e.Cuenta});
  return out;
}

std::string FilterTemplateDescription(const std::string& Text) {
  std::string out;
  // Works byte by byte with fixed ranges, independent of the locale. Both UTF-8 bytes of "ñ" fall
  // outside them, so "Año 2026" becomes "Ao 2026".
  for (const char c : Text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') out += c;
  return out;
}

std::string ReadCobranzaLabel(const std::string& FileName) {
  constexpr const char* kFallback = "Gastos de Cobranza :";
  os::TOSFile file;
  std::uint8_t record[1112] = {};
  // The read is tried only after a successful open, and anything but a full record counts as
  // failure, even if the label's bytes were present.
  if (!file.Open(os::NativePathFromUtf8(FileName), true, false, false) ||
      file.Read(record, sizeof record, 0) != static_cast<std::int64_t>(sizeof record))
    return kFallback;
  const std::string label = recordbytes::GetShortString(record + 352, 20);
  // Trimming serves the blank test alone; a label with text is returned with its own blanks.
  return shell::Utf8::Trim(label).empty() ? kFallback : label;
}

}  // namespace tarvel::maintenance
