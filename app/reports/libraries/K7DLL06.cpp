// The client and supplier reports library. Block:
// app/reports/core/ClientReportBlock.h (the same offsets); 19234 tells the
// entity: clients (Sclientes, Scuentasxcobrar, SRetencioncliente, fields
// "FC_" / "FCC_") or suppliers (Sproveedor, Scuentasxpagar,
// SRetencionProveedor, "FP_" / "FCP_").
//
// The entities of every report: those of the range (code, or description
// in description order, letter case ignored), of the status digits at
// 8977 (a table without a status field counts as active), and for clients
// of the zone, seller and collector texts (trimmed and upper-cased, equal
// to FC_ZONA, FC_VENDEDOR, FC_COBRADOR) and the birth date (18722; with
// 19240 the month alone).
//
// Ledger rows (the receivables or payables of the entities) pass when
// their transaction kind's digit at 20014 is "1", and the user (18210
// against <P>USUARIO, only with a user row at 15138), currency (19242
// against <P>MONEDA, only with 16674), classification (21806 against
// <P>TIPOOPERACION, only with 21038) and authorised person (16418 against
// FCC_CODAUTORIZADO, only with 16162) agree. Kinds by <P>TIPOTRANSACCION:
// 1 invoices; 2 debit notes, or returned cheques when <P>ESCHEQUEDEVUELTO;
// 8 debit notes; 3 drafts; 5 and 7 credit notes; 4 and 9 payments; 6
// advances; 10 and 11 lay-aways and their payments. 1, 2, 3, 8 and 10 are
// charges (the balance grows), the others credits.
//
// Report 0: one line per entity with the layout's titles as columns
// (address, telephone, fiscal identities, e-mail when titled); 20 the
// authorised persons of each client. Report 1: per entity the rows of the
// dates (21294-21550, emission date) with the running balance; with the
// previous balance (20270 digit 4) a first row "Saldo anterior" sums the
// passing rows before the dates, so the last balance is the sum of the
// rows listed. Report 2: documents with a pending balance whose due date
// (the origin document's FTI_FECHAVENCIDO, else the emission date) lies
// within the dates. Reports 3 and 4: the same documents aged at the
// working date into "Por vencer" (or "Vencido" for accounts to fall due,
// 19237 "1") and the three bounds of 15394 and beyond; the buckets of a
// row sum to its pending balance; 4 lists each document's credits
// beneath it. Report 5: the credit rows (payments, advances, notes) of the
// dates. Reports 6, 16, 36 and 46: retention rows (<P>MONTORETENCION not
// 0) of the dates (emission, or for suppliers the book date when 20014
// digit 12 is "1" and the row has one), the class of 20270 digit 3 (1
// ordinary only, 2 first tax only) and, for ordinary rows, the codes of
// 24626-25394 when given; 6 grouped by entity, 16, 36 and 46 by date
// (36 and 46 with the fiscal identity). Report 8: the suppliers' invoices
// of the dates, kind 20014 digit 8 (1 expenses: not converted, 2 costs:
// converted), document 20782 (contained), amount 15650 (at least),
// ordered by 20014 digit 9 (0 document, 1 supplier, 2 classification;
// the accounting orders list by document).
// Report groups 3 (suppliers) and 4 (clients) for the margins files.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/reports/core/ClientReportBlock.h"
#include "app/reports/libraries/LibrarySupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"

namespace {

using namespace tarvel;
namespace K = reports::ClientBlock;
using reports::libraries::DateText;
using reports::libraries::Digit;
using reports::libraries::FieldText;
using reports::libraries::Lower;

// One buffer serves the whole exchange: GetDllData resets it and hands out its address, the slots
// are written through that pointer, and RunReport then decodes it. Optional also compares against
// it directly, so it has to stay untouched between the filling and the end of ReadChoices.
alignas(8) std::uint8_t GBlock[suite::kRegDllDataSize];

// Only the ASCII letters change. Accented letters and ñ keep their bytes, so two texts that differ
// in the case of such a letter stay different in Matches.
std::string Upper(std::string t) {
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return t;
}
std::string Trimmed(const std::string& t) {
  // When the text holds nothing but spaces both searches give npos, and testing a alone is enough
  // to return the empty text before the subtraction uses b. Tabs and other blanks are kept.
  const std::size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}
// A filter that is empty or all spaces accepts every value. Otherwise the whole texts must agree,
// not just a prefix: "norte " equals "NORTE" but not "NORTE 2".
bool Matches(const std::string& Filter, const std::string& Value) {
  return Trimmed(Filter).empty() || Upper(Trimmed(Filter)) == Upper(Trimmed(Value));
}

// A slot the window leaves alone keeps the bytes GetDllData put there.
std::string Optional(const suite::TRegDllData& block, std::size_t At) {
  // One byte that differs from the default pattern is enough for the slot to count as written. The
  // comparison looks at GBlock while the text comes from block, so both must hold the same
  // contents, as they do when RunReport builds block from GBlock.
  for (std::size_t i = At; i < At + suite::kTextSlot; ++i)
    if (GBlock[i] != suite::LibraryOwnByte(i)) return block.ReadText(At);
  return {};
}

// The choices of one run, decoded once by ReadChoices and only read afterwards. A default value
// generally means that the filter is not applied: empty text, date 0, amount 0 or a false switch.
struct TChoices {
  bool Clientes = true;
  std::string P, M;  // "FCC_"/"FCP_", "FC_"/"FP_"
  int Orden = 0;
  std::string Desde, Hasta, Activos, Transacciones, Opciones;
  // A 0 in the first two leaves that side of the range open in InDates. A 0 in Trabajo makes
  // AgingListing take the current day.
  double FechaDesde = 0, FechaHasta = 0, Trabajo = 0;
  bool MonthFirst = false;
  std::string Vendedor, Zona, Cobrador, Nacimiento;
  bool Meses = false;
  std::string Usuario, Autorizado, Clasificacion;
  bool ConMoneda = false, ConClasificacion = false;
  std::int32_t Moneda = 0, ClasificacionCodigo = 0;
  // Upper limits in days of the three aging columns. AgingListing tests them in this order and
  // nothing sorts them, so they need to be ascending for each column to receive rows.
  std::array<int, 3> Bounds{30, 60, 90};
  bool PorVencer = false;
  std::string Documento;
  // A Currency is an integer count of ten-thousandths, so 12.5 is held as 125000. Row amounts use
  // the same scale and can be compared with it directly.
  suite::Currency Monto = 0;
  bool ConCodigos = false;
  std::set<std::string> Codigos;
};

TChoices ReadChoices(const suite::TRegDllData& block, const suite::TReportBlock& b) {
  TChoices c;
  // Any byte other than 1 selects the suppliers. RunReport makes the same test for the group
  // number, and the two have to stay in step.
  c.Clientes = block.ReadByte(K::EsCliente) == 1;
  c.P = c.Clientes ? "FCC_" : "FCP_";
  c.M = c.Clientes ? "FC_" : "FP_";
  c.Orden = block.ReadByte(K::Orden);
  // The limits are lower-cased here because Entities compares them with a lower-cased key.
  // BaseListing reads the slots again to print them as they were typed.
  c.Desde = Lower(block.ReadText(K::Desde));
  c.Hasta = Lower(block.ReadText(K::Hasta));
  c.Activos = block.ReadText(K::Activos);
  c.Transacciones = block.ReadText(K::Transacciones);
  c.Opciones = block.ReadText(K::Opciones);
  c.MonthFirst = block.ReadByte(suite::RegDllDataLayout::FechaMesPrimero) == 1;
  c.FechaDesde = reports::libraries::DateOf(block.ReadText(K::FechaDesde), c.MonthFirst);
  c.FechaHasta = reports::libraries::DateOf(block.ReadText(K::FechaHasta), c.MonthFirst);
  c.Trabajo = reports::libraries::DateOf(b.FechaTrabajo, c.MonthFirst);
  c.Vendedor = block.ReadText(K::Vendedor);
  c.Zona = block.ReadText(K::Zona);
  c.Cobrador = block.ReadText(K::Cobrador);
  c.Nacimiento = block.ReadText(K::FechaNacimiento);
  c.Meses = block.ReadByte(K::Meses) == 1;
  // The title text acts as the switch: without it the code stays empty, whatever its slot holds,
  // and CommonPasses then skips the user test.
  if (!block.ReadText(K::TituloUsuario).empty()) c.Usuario = block.ReadText(K::UsuarioCodigo);
  // Two conditions apply here, a filled name and a code slot that was really written. Optional
  // keeps the default bytes of an untouched slot from being taken for a code.
  if (!block.ReadText(K::Autorizado).empty()) c.Autorizado = Optional(block, K::AutorizadoCodigo);
  c.ConMoneda = !block.ReadText(K::Moneda).empty();
  c.Moneda = block.ReadInt32(K::MonedaCodigo);
  c.ConClasificacion = !block.ReadText(K::Clasificacion).empty();
  if (c.ConClasificacion) c.ClasificacionCodigo = block.ReadInt32(K::ClasificacionCodigo);
  const std::string bounds = block.ReadText(K::Vencimientos);
  std::size_t at = 0;
  // Tab-separated parts replace the defaults by position, and an empty part keeps its default.
  // "15", tab, tab, "120" gives 15, 60 and 120: the second part is empty, so 60 stays. A text that
  // ends early leaves the remaining bounds as they were, and a part that is not a number becomes 0
  // through atoi.
  for (int& bound : c.Bounds) {
    const std::size_t tab = bounds.find('\t', at);
    const std::string part = bounds.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
    if (!part.empty()) bound = std::atoi(part.c_str());
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  c.PorVencer = block.ReadByte(K::Vencidas) == 1;
  c.Documento = block.ReadText(K::Documento);
  double amount = 0;
  // A text that cannot be read as a number leaves Monto at 0, which means no minimum. Rounding
  // instead of truncating keeps binary fractions just below the typed value from losing a
  // ten-thousandth.
  if (TryStrToFloat(block.ReadText(K::Monto), amount, GetFormatSettings().DecimalSeparator))
    c.Monto = static_cast<suite::Currency>(std::llround(amount * 10000.0));
  // The slots are merged into one set, so a code repeated in several of them counts once. A single
  // slot with text is enough to switch the filter on.
  for (std::size_t slot : K::Retenciones) {
    const std::string codes = Optional(block, slot);
    if (codes.empty()) continue;
    c.ConCodigos = true;
    std::size_t from = 0;
    // Each code is closed by a bar: "01/02/" gives 01 and 02. Text after the last bar is not taken
    // as a code.
    for (std::size_t bar = codes.find('/'); bar != std::string::npos; bar = codes.find('/', from)) {
      c.Codigos.insert(codes.substr(from, bar - from));
      from = bar + 1;
    }
  }
  return c;
}

struct TEntity {
  std::string Code, Name;
  // Holds one value per TTitled, in the same order, so that GeneralListing can append it directly
  // behind code and name.
  std::vector<std::string> Extra;  // the titled columns of report 0
};

// A column of report 0. Fields lists alternatives in order of preference, and Entities takes the
// first one that exists in the table, even when its value is empty.
struct TTitled {
  std::string Title;
  std::vector<const char*> Fields;
};

// Called twice for report 0, once to fill TEntity::Extra and once to build the column heads. Both
// calls read the same block, which keeps values and heads aligned.
std::vector<TTitled> TitledColumns(const suite::TRegDllData& block, bool Clientes) {
  std::vector<TTitled> out;
  auto add = [&](std::size_t At, std::vector<const char*> Fields) {
    const std::string t = block.ReadText(At);
    // An empty title drops the column altogether, so the titles decide both what is shown and how
    // it is headed.
    if (!t.empty()) out.push_back({t, std::move(Fields)});
  };
  if (Clientes) {
    add(K::TituloDireccion, {"FC_DIRECCION1", "FC_DIRECCION"});
    add(K::TituloTelefono, {"FC_TELEFONO"});
    add(K::TituloRif, {"FC_RIF"});
    add(K::TituloNit, {"FC_NIT"});
    add(K::TituloEmail, {"FC_EMAIL"});
  } else {
    add(K::TituloDireccion, {"FP_DIRECCION1", "FP_DIRECCION"});
    add(K::TituloTelefono, {"FP_TELEFONO"});
    add(K::TituloRif, {"FP_RIF"});
    add(K::TituloNit, {"FP_NIT"});
    add(K::TituloEmail, {"FP_EMAIL"});
  }
  return out;
}

bool BirthPasses(TTarvelTable& t, const TChoices& c) {
  if (Trimmed(c.Nacimiento).empty()) return true;
  data::TField* f = t.FindField("FC_FECHANACIMIENTO");
  // With a birth date asked for, a table without the field lets no client through. An unset birth
  // date or an unreadable filter fails in the same way below.
  if (!f) return false;
  const double born = f->AsDateTime();
  const double wanted = reports::libraries::DateOf(c.Nacimiento, c.MonthFirst);
  if (born <= 0 || wanted <= 0) return false;
  // Comparing the formatted texts instead of the numbers leaves a time of day in the field without
  // effect.
  if (!c.Meses) return DateText(born) == DateText(wanted);
  // Characters 3 and 4 are compared, so a text laid out as 14/05/1980 contributes 05, and day and
  // year play no part.
  return DateText(born).substr(3, 2) == DateText(wanted).substr(3, 2);
}

// The order of the result is the order of the groups in the grouped reports, and its codes decide
// which ledger rows are read at all.
std::vector<TEntity> Entities(shell::TSistemaFiles& files, const suite::TReportBlock& b, const TChoices& c,
                              const std::vector<TTitled>& Titled) {
  std::vector<TEntity> out;
  TTarvelTable t(nullptr);
  files.OpenTable(&t, c.Clientes ? "Sclientes.DAT" : "Sproveedor.DAT", b.DirectorioBase + b.DirectorioDatos, nullptr,
                  true);
  // The index has to be chosen before First, since the walk follows it. The range test below
  // switches to the description for the same Orden value.
  if (c.Orden == 1) t.SetIndexName(c.Clientes ? "FC_KEYDESCRIPCION" : "FP_KEYDESCRIPCION");
  for (t.First(); !t.Eof(); t.Next()) {
    TEntity e{t.FieldByName(c.M + "CODIGO")->AsString(), t.FieldByName(c.M + "DESCRIPCION")->AsString(), {}};
    const std::string key = Lower(c.Orden == 1 ? e.Name : e.Code);
    // Both limits are included and compared as text. An upper limit "b" therefore leaves out
    // "bravo", because a longer text with the same start sorts after it, and code "10" comes
    // before "9".
    if ((!c.Desde.empty() && key < c.Desde) || (!c.Hasta.empty() && key > c.Hasta)) continue;
    // Digit 2 takes everyone and makes the status irrelevant. Without it digit 0 admits the active
    // and digit 1 the inactive; with neither set the list stays empty.
    if (!Digit(c.Activos, 2)) {
      data::TField* status = t.FindField(c.M + "STATUS");
      const bool active = !status || status->AsBoolean();
      if (!Digit(c.Activos, active ? 0 : 1)) continue;
    }
    if (c.Clientes && (!Matches(c.Zona, FieldText(t, "FC_ZONA")) || !Matches(c.Vendedor, FieldText(t, "FC_VENDEDOR")) ||
                       !Matches(c.Cobrador, FieldText(t, "FC_COBRADOR")) || !BirthPasses(t, c)))
      continue;
    for (const TTitled& col : Titled) {
      std::string value;
      for (const char* f : col.Fields)
        if (t.FindField(f)) {
          value = FieldText(t, f);
          break;
        }
      // The value is added even when none of the fields exists, since skipping it would move later
      // values under the wrong title.
      e.Extra.push_back(value);
    }
    out.push_back(e);
  }
  t.Close();
  return out;
}

// ---- ledger rows ----

struct TLedgerRow {
  // The same row type serves the ledger and the retention tables. Columns that one of them lacks
  // keep the defaults given here.
  std::string Entity, Numero, Descripcion, Codigo;
  int Tipo = 0, Autoinc = 0;
  double Fecha = 0, FechaLibro = 0;
  suite::Currency Monto = 0, Saldo = 0, Retenido = 0, Base = 0;
  bool Devuelto = false, Ordinaria = false, Converted = false;
  std::string Clasificacion;
  double Porcentaje = 0;
};

// The digit of the row's kind at 20014 (-1 none).
int KindDigit(const TLedgerRow& r) {
  // Several types share a digit and so are switched on and off together: 5 and 7 both answer to
  // digit 4. Type 2 is the only one that needs a second field, Devuelto, to decide.
  switch (r.Tipo) {
    case 1: return 0;
    case 2: return r.Devuelto ? 2 : 1;
    case 8: return 1;
    case 3: return 3;
    case 5:
    case 7: return 4;
    case 4:
    case 9: return 5;
    case 6: return 6;
    case 10:
    case 11: return 7;
    default: return -1;
  }
}
// The test for d >= 0 must come first, because -1 cast to size_t would become a huge position.
// Rows of an unknown type are thus never listed where this check is used.
bool KindOn(const TChoices& c, const TLedgerRow& r) {
  const int d = KindDigit(r);
  return d >= 0 && Digit(c.Transacciones, static_cast<std::size_t>(d));
}
bool IsCharge(int Tipo) { return Tipo == 1 || Tipo == 2 || Tipo == 3 || Tipo == 8 || Tipo == 10; }
// Gives an amount its effect on the balance: 50 stays 50 for an invoice and becomes -50 for a
// payment. The sign comes from the type alone, whatever the table stores.
suite::Currency Signed(const TLedgerRow& r, suite::Currency Amount) { return IsCharge(r.Tipo) ? Amount : -Amount; }

// Built on KindDigit, so types under one switch also share a label: 10 and 11 both print "APA". An
// unknown type prints an empty label.
const char* KindLabel(const TLedgerRow& r) {
  switch (KindDigit(r)) {
    case 0: return "FAC";
    case 1: return "N/D";
    case 2: return "CHD";
    case 3: return "GIR";
    case 4: return "N/C";
    case 5: return "PAG";
    case 6: return "ADE";
    case 7: return "APA";
    default: return "";
  }
}

// Applies the filters that depend on neither date nor kind, so ReadRows can use it for ledger and
// retention tables alike. Dates and kinds are left to each listing.
bool CommonPasses(TTarvelTable& t, const TChoices& c) {
  if (!c.Usuario.empty() && FieldText(t, (c.P + "USUARIO").c_str()) != c.Usuario) return false;
  // The code is compared as decimal text without leading zeros, so 1 matches a field that reads
  // "1" but not one that reads "01".
  if (c.ConMoneda && FieldText(t, (c.P + "MONEDA").c_str()) != std::to_string(c.Moneda)) return false;
  if (c.ConClasificacion && Trimmed(FieldText(t, (c.P + "TIPOOPERACION").c_str())) != std::to_string(c.ClasificacionCodigo))
    return false;
  if (c.Clientes && !c.Autorizado.empty() && FieldText(t, "FCC_CODAUTORIZADO") != c.Autorizado) return false;
  return true;
}

TLedgerRow ReadLedgerRow(TTarvelTable& t, const TChoices& c) {
  TLedgerRow r;
  // Looks a column up by its suffix under the client or supplier prefix. The lines that use it
  // accept a null result and leave the default, which lets one reader cover tables with different
  // columns.
  auto f = [&](const char* suffix) { return t.FindField(c.P + suffix); };
  r.Entity = t.FieldByName(c.P + "RESPONSABLE")->AsString();
  r.Numero = t.FieldByName(c.P + "NUMERO2")->AsString();
  r.Descripcion = t.FieldByName(c.P + "DESCRIPCIONMOV")->AsString();
  r.Tipo = t.FieldByName(c.P + "TIPOTRANSACCION")->AsInteger();
  if (data::TField* x = f("AUTOINCREMENT")) r.Autoinc = x->AsInteger();
  if (data::TField* x = f("FECHAEMISION")) r.Fecha = x->AsDateTime();
  if (data::TField* x = f("FECHALIBRO")) r.FechaLibro = x->AsDateTime();
  if (data::TField* x = f("MONTODOCUMENTO")) r.Monto = x->AsCurrency();
  if (data::TField* x = f("SALDODOCUMENTO")) r.Saldo = x->AsCurrency();
  if (data::TField* x = f("MONTORETENCION")) r.Retenido = x->AsCurrency();
  if (data::TField* x = f("ESCHEQUEDEVUELTO")) r.Devuelto = x->AsBoolean();
  if (data::TField* x = f("ESRETENCION")) r.Ordinaria = x->AsBoolean();
  if (data::TField* x = f("CONVERTED")) r.Converted = x->AsBoolean();
  if (data::TField* x = f("CODERETENCION")) r.Codigo = Trimmed(x->AsString());
  if (data::TField* x = f("TIPOOPERACION")) r.Clasificacion = Trimmed(x->AsString());
  if (data::TField* x = f("PORCENTAJE")) r.Porcentaje = x->AsFloat();
  // Base starts as a copy of the document amount and is what RetentionsListing prints as the
  // taxable base.
  r.Base = r.Monto;
  return r;
}

// The rows of Table (history) of the entities that pass the common filter.
std::vector<TLedgerRow> ReadRows(shell::TSistemaFiles& files, const suite::TReportBlock& b, const TChoices& c,
                                 const std::string& Table, const std::set<std::string>& Entities) {
  std::vector<TLedgerRow> out;
  TTarvelTable t(nullptr);
  files.OpenTable(&t, b.PrefijoHistoria + Table + ".DAT", b.DirectorioBase + b.DirectorioTablasHistoria, nullptr, true);
  for (t.First(); !t.Eof(); t.Next()) {
    // The entity test comes first and is a set lookup, so rows outside the chosen range are
    // dropped before the other filters and the full read.
    if (!Entities.count(t.FieldByName(c.P + "RESPONSABLE")->AsString())) continue;
    if (!CommonPasses(t, c)) continue;
    out.push_back(ReadLedgerRow(t, c));
  }
  t.Close();
  // Rows come out by emission date, and within a day by their autoincrement number.
  // StatementListing adds up its running balance in this order, and the later stable sorts rely on
  // it for the order inside each group.
  std::stable_sort(out.begin(), out.end(), [](const TLedgerRow& x, const TLedgerRow& y) {
    return x.Fecha != y.Fecha ? x.Fecha < y.Fecha : x.Autoinc < y.Autoinc;
  });
  return out;
}

// Both ends are included and a 0 leaves its side open. With Desde 0 and Hasta 45000, the day 45000
// passes and 45001 does not.
bool InDates(double Date, const TChoices& c) {
  return (c.FechaDesde == 0 || Date >= c.FechaDesde) && (c.FechaHasta == 0 || Date <= c.FechaHasta);
}

// The due date of each document: FTI_FECHAVENCIDO of its header (by
// responsible and document), where set.
std::map<std::pair<std::string, std::string>, double> DueDates(shell::TSistemaFiles& files,
                                                                const suite::TReportBlock& b) {
  std::map<std::pair<std::string, std::string>, double> out;
  TTarvelTable t(nullptr);
  try {
    files.OpenTable(&t, b.PrefijoHistoria + "SOperacionInv.DAT", b.DirectorioBase + b.DirectorioTablasHistoria, nullptr,
                    true);
  } catch (...) {
    // When the headers cannot be opened the map is empty, and PendingDocuments then uses the
    // emission date for every document instead of stopping the report.
    return out;
  }
  for (t.First(); !t.Eof(); t.Next()) {
    const double due = t.FieldByName("FTI_FECHAVENCIDO")->AsDateTime();
    // Headers without a due date are left out, so that the lookup misses and the fallback to the
    // emission date applies.
    if (due <= 0) continue;
    // emplace does not overwrite: if a responsible has several headers with the same document
    // number, the first one in table order gives the date.
    out.emplace(std::make_pair(t.FieldByName("FTI_RESPONSABLE")->AsString(), t.FieldByName("FTI_DOCUMENTO")->AsString()),
                due);
  }
  t.Close();
  return out;
}

const char* LedgerTable(const TChoices& c) { return c.Clientes ? "Scuentasxcobrar" : "Scuentasxpagar"; }
const char* RetentionTable(const TChoices& c) { return c.Clientes ? "SRetencioncliente" : "SRetencionProveedor"; }

suite::TReportListing BaseListing(shell::TSistemaFiles& files, const suite::TReportBlock& b,
                                  const suite::TRegDllData& block, const TChoices& c) {
  suite::TReportListing l;
  l.Title = b.Title;
  l.Company = suite::CompanyLines(b);
  l.BoldTitles = b.BoldEncabezados;
  l.Logo = reports::libraries::CompanyLogo();
  // One given end is enough to print the line. Both texts come from the block as typed, so an open
  // side shows whatever its slot contains.
  if (c.FechaDesde != 0 || c.FechaHasta != 0)
    l.Criteria.push_back("Desde el " + block.ReadText(K::FechaDesde) + " hasta el " + block.ReadText(K::FechaHasta));
  if (!c.Desde.empty()) l.Criteria.push_back("Desde : " + block.ReadText(K::Desde));
  if (!c.Hasta.empty()) l.Criteria.push_back("Hasta : " + block.ReadText(K::Hasta));
  l.GroupCaption = block.ReadText(K::TituloCodigo).empty() ? "Código : " : block.ReadText(K::TituloCodigo) + ": ";
  return l;
}

// The working set of one report, passed to every listing function. B and Block are references to
// MakeListing's arguments, so a TRun must not outlive that call. List keeps the order, Codes
// answers membership for ReadRows, and Names gives the description for a code.
struct TRun {
  shell::TSistemaFiles& Files;
  const suite::TReportBlock& B;
  const suite::TRegDllData& Block;
  TChoices C;
  std::vector<TEntity> List;
  std::set<std::string> Codes;
  std::map<std::string, std::string> Names;
  int Decimals = 2;
};

// The text doubles as a sort key: PaymentsListing and RetentionsListing look it up in maps built
// as code, space, name. A change of format has to be made in all those places together.
std::string GroupOf(TRun& r, const std::string& Code) { return Code + " " + r.Names[Code]; }

suite::TReportListing GeneralListing(TRun& r, bool PersonsAlone) {
  suite::TReportListing l = BaseListing(r.Files, r.B, r.Block, r.C);
  if (PersonsAlone) {
    l.Columns = {{"Código", 14}, {"Descripción", 40}, {"Cédula", 16}};
    TTarvelTable t(nullptr);
    r.Files.OpenTable(&t, "Sautorizados.DAT", r.B.DirectorioBase + r.B.DirectorioDatos, nullptr, true);
    t.SetIndexName("FCA_KEYCLIENTE");
    // The outer loop runs over the chosen clients and rereads the table for each, which keeps the
    // groups in list order and the persons within a group in index order.
    for (const TEntity& e : r.List) {
      for (t.First(); !t.Eof(); t.Next()) {
        if (t.FieldByName("FCA_CODIGOCLIENTE")->AsString() != e.Code) continue;
        suite::TListingRow row;
        row.Group = e.Code + " " + e.Name;
        row.Text = {t.FieldByName("FCA_CODIGO")->AsString(), t.FieldByName("FCA_DESCRIPCION")->AsString(),
                    FieldText(t, "FCA_CEDULA")};
        // Amount runs parallel to Text, one entry per column, with 0 where the column is text.
        row.Amount = {0, 0, 0};
        l.Rows.push_back(row);
      }
    }
    t.Close();
    return l;
  }
  // Each entity is a single line here, so the rows carry no group and the caption is removed.
  l.GroupCaption.clear();
  l.Columns = {{r.Block.ReadText(K::TituloCodigo), 14}, {r.Block.ReadText(K::TituloNombre), 34}};
  const std::vector<TTitled> titled = TitledColumns(r.Block, r.C.Clientes);
  for (const TTitled& t : titled) l.Columns.push_back({t.Title, 18});
  for (const TEntity& e : r.List) {
    suite::TListingRow row;
    row.Text = {e.Code, e.Name};
    row.Text.insert(row.Text.end(), e.Extra.begin(), e.Extra.end());
    row.Amount.assign(row.Text.size(), 0);
    l.Rows.push_back(row);
  }
  return l;
}

suite::TReportListing StatementListing(TRun& r) {
  suite::TReportListing l = BaseListing(r.Files, r.B, r.Block, r.C);
  const int d = r.Decimals;
  l.Columns = {{"Fecha", 10}, {"Tipo", 4}, {"Documento", 12}, {"Descripción", 26},
               {"Débitos", 12, true, d, true}, {"Créditos", 12, true, d, true}, {"Saldo", 13, true, d, false}};
  const bool previous = Digit(r.C.Opciones, 4);
  // Read once for all entities and without a date limit, since the previous balance needs the rows
  // before the first date too.
  const std::vector<TLedgerRow> rows = ReadRows(r.Files, r.B, r.C, LedgerTable(r.C), r.Codes);
  for (const TEntity& e : r.List) {
    // The balance starts again at 0 for each entity, and only the previous-balance block below can
    // raise or lower it before the first listed row.
    suite::Currency balance = 0;
    bool any = false;
    if (previous) {
      for (const TLedgerRow& x : rows)
        if (x.Entity == e.Code && r.C.FechaDesde != 0 && x.Fecha < r.C.FechaDesde && KindOn(r.C, x))
          balance += Signed(x, x.Monto);
      suite::TListingRow first;
      first.Group = e.Code + " " + e.Name;
      first.Text = {"", "", "", "Saldo anterior", "", "", ""};
      // The opening balance goes to the debit or the credit column by its sign. An earlier invoice
      // of 100 and payment of 30 open with 70 as debit; a payment of 90 within the dates then
      // shows 90 as credit and a balance of -20.
      first.Amount = {0, 0, 0, 0, balance > 0 ? balance : 0, balance < 0 ? -balance : 0, balance};
      // Added even when the balance is 0, so with this option every chosen entity appears, with or
      // without movements.
      l.Rows.push_back(first);
      any = true;
    }
    for (const TLedgerRow& x : rows) {
      if (x.Entity != e.Code || !InDates(x.Fecha, r.C) || !KindOn(r.C, x)) continue;
      const suite::Currency s = Signed(x, x.Monto);
      balance += s;
      suite::TListingRow row;
      row.Group = e.Code + " " + e.Name;
      row.Text = {DateText(x.Fecha), KindLabel(x), x.Numero, x.Descripcion, "", "", ""};
      row.Amount = {0, 0, 0, 0, s > 0 ? s : 0, s < 0 ? -s : 0, balance};
      l.Rows.push_back(row);
      any = true;
    }
    (void)any;
  }
  return l;
}

// The pending documents of the entities whose due date lies within the
// dates, in entity order.
struct TPending {
  TLedgerRow Row;
  double Vence = 0;
};
// Shared by reports 2, 3 and 4. The result follows the entity list and, within an entity, the date
// order of rows. Credits with a balance still open are included as well, which is why the callers
// pass the amounts through Signed.
std::vector<TPending> PendingDocuments(TRun& r, const std::vector<TLedgerRow>& rows) {
  const auto due = DueDates(r.Files, r.B);
  std::vector<TPending> out;
  for (const TEntity& e : r.List)
    for (const TLedgerRow& x : rows) {
      if (x.Entity != e.Code || x.Saldo == 0 || !KindOn(r.C, x)) continue;
      const auto found = due.find({x.Entity, x.Numero});
      const double vence = found != due.end() ? found->second : x.Fecha;
      // The dates are tested against the due date, not the emission date, so a document issued
      // before the range is listed if it falls due within it.
      if (!InDates(vence, r.C)) continue;
      out.push_back({x, vence});
    }
  return out;
}

suite::TReportListing PendingListing(TRun& r) {
  suite::TReportListing l = BaseListing(r.Files, r.B, r.Block, r.C);
  const int d = r.Decimals;
  l.Columns = {{"Documento", 12}, {"Tipo", 4}, {"Emisión", 10}, {"Vence", 10}, {"Descripción", 24},
               {"Monto", 12, true, d, true}, {"Saldo", 13, true, d, true}};
  const std::vector<TLedgerRow> rows = ReadRows(r.Files, r.B, r.C, LedgerTable(r.C), r.Codes);
  for (const TPending& p : PendingDocuments(r, rows)) {
    suite::TListingRow row;
    row.Group = GroupOf(r, p.Row.Entity);
    row.Text = {p.Row.Numero, KindLabel(p.Row), DateText(p.Row.Fecha), DateText(p.Vence), p.Row.Descripcion, "", ""};
    row.Amount = {0, 0, 0, 0, 0, Signed(p.Row, p.Row.Monto), Signed(p.Row, p.Row.Saldo)};
    l.Rows.push_back(row);
  }
  return l;
}

suite::TReportListing AgingListing(TRun& r, bool Movements) {
  suite::TReportListing l = BaseListing(r.Files, r.B, r.Block, r.C);
  const int d = r.Decimals;
  const auto& bounds = r.C.Bounds;
  // The heads follow the bounds: 30, 60 and 90 give "1 - 30", "31 - 60", "61 - 90" and "Más de
  // 90". Their positions 4 to 8 are the bucket numbers used below.
  l.Columns = {{"Documento", 12},
               {"Vence", 10},
               {"Días", 5},
               {"Saldo", 12, true, d, true},
               {r.C.PorVencer ? "Vencido" : "Por vencer", 12, true, d, true},
               {"1 - " + std::to_string(bounds[0]), 12, true, d, true},
               {std::to_string(bounds[0] + 1) + " - " + std::to_string(bounds[1]), 12, true, d, true},
               {std::to_string(bounds[1] + 1) + " - " + std::to_string(bounds[2]), 12, true, d, true},
               {"Más de " + std::to_string(bounds[2]), 12, true, d, true}};
  const std::vector<TLedgerRow> rows = ReadRows(r.Files, r.B, r.C, LedgerTable(r.C), r.Codes);
  // The current moment is cut to a whole day, so the hour at which the report runs does not change
  // the day counts.
  const double today = r.C.Trabajo != 0 ? r.C.Trabajo : static_cast<double>(static_cast<long>(Now()));
  for (const TPending& p : PendingDocuments(r, rows)) {
    // Counts days overdue, or days still to run when PorVencer is set. A document due on day 45000
    // seen on day 45045 gives 45 and lands in column 6 with the default bounds; with PorVencer it
    // gives -45 and lands in column 4.
    const long days = r.C.PorVencer ? static_cast<long>(p.Vence - today) : static_cast<long>(today - p.Vence);
    const suite::Currency saldo = Signed(p.Row, p.Row.Saldo);
    std::size_t bucket = 4;
    if (days <= 0) bucket = 4;
    else if (days <= bounds[0]) bucket = 5;
    else if (days <= bounds[1]) bucket = 6;
    else if (days <= bounds[2]) bucket = 7;
    else bucket = 8;
    suite::TListingRow row;
    row.Group = GroupOf(r, p.Row.Entity);
    row.Text = {p.Row.Numero, DateText(p.Vence), std::to_string(days), "", "", "", "", "", ""};
    row.Amount.assign(9, 0);
    row.Amount[3] = saldo;
    // The balance is written to column 3 and to exactly one bucket, which keeps the buckets of
    // each row equal to its balance.
    row.Amount[bucket] = saldo;
    l.Rows.push_back(row);
    if (!Movements) continue;
    for (const TLedgerRow& x : rows) {
      // The credits are found by entity and document number among all rows read, without the date
      // and kind tests, so a payment outside the dates still appears beneath its document.
      if (x.Entity != p.Row.Entity || x.Numero != p.Row.Numero || IsCharge(x.Tipo)) continue;
      suite::TListingRow mov;
      mov.Group = row.Group;
      mov.Text = {"  " + std::string(KindLabel(x)), DateText(x.Fecha), "", "", "", "", "", "", ""};
      // These rows carry no amounts, so they add nothing to the balance or the aging columns.
      mov.Amount.assign(9, 0);
      l.Rows.push_back(mov);
    }
  }
  return l;
}

suite::TReportListing PaymentsListing(TRun& r) {
  suite::TReportListing l = BaseListing(r.Files, r.B, r.Block, r.C);
  l.Columns = {{"Fecha", 10}, {"Tipo", 4}, {"Documento", 12}, {"Descripción", 30},
               {"Monto", 13, true, r.Decimals, true}};
  for (const TLedgerRow& x : ReadRows(r.Files, r.B, r.C, LedgerTable(r.C), r.Codes)) {
    if (IsCharge(x.Tipo) || !InDates(x.Fecha, r.C) || !KindOn(r.C, x)) continue;
    suite::TListingRow row;
    row.Group = GroupOf(r, x.Entity);
    row.Text = {DateText(x.Fecha), KindLabel(x), x.Numero, x.Descripcion, ""};
    // Every row here is a credit, so the amount is shown as stored rather than passed through
    // Signed.
    row.Amount = {0, 0, 0, 0, x.Monto};
    l.Rows.push_back(row);
  }
  // Rows by entity in the list's order.
  std::map<std::string, std::size_t> order;
  // Maps each group text to its place in the list. The sort that follows is stable, so the rows of
  // one entity keep the date order from ReadRows.
  for (std::size_t i = 0; i < r.List.size(); ++i) order[r.List[i].Code + " " + r.List[i].Name] = i;
  std::stable_sort(l.Rows.begin(), l.Rows.end(),
                   [&](const suite::TListingRow& x, const suite::TListingRow& y) { return order[x.Group] < order[y.Group]; });
  return l;
}

suite::TReportListing RetentionsListing(TRun& r, int Report) {
  suite::TReportListing l = BaseListing(r.Files, r.B, r.Block, r.C);
  const int d = r.Decimals;
  const bool book = Report == 36 || Report == 46;
  const bool byEntity = Report == 6;
  // Digit 3 as a number, where anything but 1 or 2 lets both classes through. Opciones needs at
  // least three characters, because substr throws beyond the end; with exactly three the piece is
  // empty and gives 0.
  const int kind = std::atoi(r.C.Opciones.substr(3, 1).c_str());
  const bool useBook = !r.C.Clientes && Digit(r.C.Transacciones, 12);
  // The fiscal identity of each entity for the books.
  std::map<std::string, std::string> rif;
  // The identities are loaded in one pass over the table and then looked up by code, which avoids
  // a search for each retention row.
  if (book) {
    TTarvelTable t(nullptr);
    r.Files.OpenTable(&t, r.C.Clientes ? "Sclientes.DAT" : "Sproveedor.DAT", r.B.DirectorioBase + r.B.DirectorioDatos,
                      nullptr, true);
    for (t.First(); !t.Eof(); t.Next())
      rif[t.FieldByName(r.C.M + "CODIGO")->AsString()] = FieldText(t, (r.C.M + "RIF").c_str());
    t.Close();
  }
  // Every variant keeps seven columns, and those it does not need shrink to width 1 with no
  // caption. That way the base and the retained amount stay at positions 5 and 6 for all reports.
  l.Columns = {{"Fecha", 10}, {"Documento", 12}, {"Tipo", 8}, {byEntity ? "" : "Nombre", byEntity ? 1 : 24},
               {book ? "R.I.F." : "", book ? 14 : 1}, {"Monto Base", 13, true, d, true},
               {"Retenido", 13, true, d, true}};
  if (byEntity) l.Columns[3].Caption = "Descripción";
  if (!byEntity) l.GroupCaption.clear();
  for (const TLedgerRow& x : ReadRows(r.Files, r.B, r.C, RetentionTable(r.C), r.Codes)) {
    if (x.Retenido == 0) continue;
    // The date chosen here is both the one tested against the range and the one printed. A row
    // without a book date falls back to its emission date.
    const double date = useBook && x.FechaLibro > 0 ? x.FechaLibro : x.Fecha;
    if (!InDates(date, r.C)) continue;
    if ((kind == 1 && !x.Ordinaria) || (kind == 2 && x.Ordinaria)) continue;
    // The code filter touches only ordinary rows that have a code. With 01 as the only code given,
    // an ordinary row with 02 is dropped, while an ordinary row without a code and any other class
    // of row remain.
    if (x.Ordinaria && r.C.ConCodigos && !x.Codigo.empty() && !r.C.Codigos.count(x.Codigo)) continue;
    suite::TListingRow row;
    row.Group = byEntity ? GroupOf(r, x.Entity) : "";
    row.Text = {DateText(date), x.Numero, (x.Ordinaria ? "RET " : "IMP ") + x.Codigo,
                byEntity ? x.Descripcion : r.Names[x.Entity], book ? rif[x.Entity] : "", "", ""};
    row.Amount = {0, 0, 0, 0, 0, x.Base, x.Retenido};
    l.Rows.push_back(row);
  }
  // Only the grouped report is rearranged by entity; the others keep the order in which ReadRows
  // returned the rows.
  if (byEntity) {
    std::map<std::string, std::size_t> order;
    for (std::size_t i = 0; i < r.List.size(); ++i) order[r.List[i].Code + " " + r.List[i].Name] = i;
    std::stable_sort(l.Rows.begin(), l.Rows.end(), [&](const suite::TListingRow& a, const suite::TListingRow& b) {
      return order[a.Group] < order[b.Group];
    });
  }
  return l;
}

suite::TReportListing InvoicesListing(TRun& r) {
  suite::TReportListing l = BaseListing(r.Files, r.B, r.Block, r.C);
  const int d = r.Decimals;
  // The digit is read as a number because it selects among several values. A shorter text gives 0,
  // which applies no filter here and sorts by document in the next line.
  const int kind = r.C.Transacciones.size() > 8 ? r.C.Transacciones[8] - '0' : 0;
  const int order = r.C.Transacciones.size() > 9 ? r.C.Transacciones[9] - '0' : 0;
  l.GroupCaption.clear();
  l.Columns = {{"Documento", 12}, {"Fecha", 10}, {"Proveedor", 28}, {"Clasificación", 10},
               {"Monto", 13, true, d, true}, {"Saldo", 13, true, d, true}};
  std::vector<TLedgerRow> chosen;
  for (const TLedgerRow& x : ReadRows(r.Files, r.B, r.C, LedgerTable(r.C), r.Codes)) {
    // The type is fixed to invoices, so the kind switches are not consulted in this report.
    if (x.Tipo != 1 || !InDates(x.Fecha, r.C)) continue;
    if ((kind == 1 && x.Converted) || (kind == 2 && !x.Converted)) continue;
    // The given text may stand anywhere in the number: "12" finds "A0123". Upper and lower case
    // are told apart.
    if (!r.C.Documento.empty() && x.Numero.find(r.C.Documento) == std::string::npos) continue;
    if (r.C.Monto > 0 && x.Monto < r.C.Monto) continue;
    chosen.push_back(x);
  }
  // Rows that tie keep the date order from ReadRows. Document numbers compare as text, so "10"
  // comes before "9".
  std::stable_sort(chosen.begin(), chosen.end(), [&](const TLedgerRow& a, const TLedgerRow& b) {
    if (order == 1) return r.Names[a.Entity] < r.Names[b.Entity];
    if (order == 2) return a.Clasificacion < b.Clasificacion;
    return a.Numero < b.Numero;
  });
  for (const TLedgerRow& x : chosen) {
    suite::TListingRow row;
    row.Text = {x.Numero, DateText(x.Fecha), r.Names[x.Entity], x.Clasificacion, "", ""};
    row.Amount = {0, 0, 0, 0, x.Monto, x.Saldo};
    l.Rows.push_back(row);
  }
  return l;
}

suite::TReportListing MakeListing(const suite::TReportBlock& b, const suite::TRegDllData& block, std::int32_t Report) {
  // The braces follow the member order of TRun. List, Codes and Names start empty and must be
  // filled below before any listing function runs.
  TRun r{reports::libraries::DataModule(), b, block, ReadChoices(block, b), {}, {}, {}, b.DecimalesDefecto};
  // The titled columns are worked out only for report 0, so the other reports do not read fields
  // they never print.
  r.List = Entities(r.Files, b, r.C, Report == 0 ? TitledColumns(block, r.C.Clientes) : std::vector<TTitled>{});
  for (const TEntity& e : r.List) {
    // Codes has to be complete before the switch: ReadRows skips every entity that is not in it,
    // so an empty set would give empty ledgers. Names is filled alongside, so a lookup by the code
    // of a row that was read finds its entry.
    r.Codes.insert(e.Code);
    r.Names[e.Code] = e.Name;
  }
  switch (Report) {
    case 0: return GeneralListing(r, false);
    case 20: return GeneralListing(r, true);
    case 1: return StatementListing(r);
    case 2: return PendingListing(r);
    case 3: return AgingListing(r, false);
    case 4: return AgingListing(r, true);
    case 5: return PaymentsListing(r);
    case 6:
    case 16:
    case 36:
    case 46: return RetentionsListing(r, Report);
    case 8: return InvoicesListing(r);
    // A number without a listing ends in an exception rather than an empty report.
    default: throw std::runtime_error("Reporte " + std::to_string(Report) + " no disponible");
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  // The reset happens on every call and wipes earlier choices, so it must come before the slots
  // are written. It also lays down the default bytes by which Optional recognises an untouched
  // slot.
  suite::ResetLibraryBlock(GBlock);
  *Block = GBlock;
}

extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow, std::int32_t Report,
                                                                 std::int32_t Mode, std::int32_t Flag) {
  const suite::TRegDllData block(GBlock);
  const int group = block.ReadByte(K::EsCliente) == 1 ? 4 : 3;
  // The report number is captured by value, and the integer that the callback receives is ignored,
  // so MakeListing works with the number given to RunReport.
  reports::libraries::RunLibraryReport("K7DLL06", GBlock, MainWindow, Report, Mode, Flag, group,
                                       [Report](const suite::TReportBlock& b, const suite::TRegDllData& blk,
                                                std::int32_t) { return MakeListing(b, blk, Report); });
}
