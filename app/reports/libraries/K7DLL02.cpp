// The inventory operations report library (report 7): for each item of
// the block's range, order and filters, its lines of "SDetalleInv",
// "SDetalleCompra" and "SDetalleVenta" between the block's dates, of the
// checked operation kinds and states, with document, date, kind label,
// quantity in and out, cost and the running stock.
// Block: app/reports/core/InventoryReportBlock.h (the same offsets).
//
// Items (Sinventario): the range bounds the order's field (the code for
// orders 0 and 2, the description for 1, the reference for 3), compared
// without regard to case; categories, sellers and clients are lists of
// codes joined by ","; the brand and the unit are compared as texts; the
// kinds (FI_CLASIFICACION 0 to 3) and the status by their digits; the
// currency by FI_MONEDA against the currency's code. The supplier filter
// keeps items bought from one of its suppliers (a purchase line whose
// FDI_CLIENTEPROVEEDOR is listed).
// Lines: FDI_FECHAOPERACION within the dates (as the block's date format
// reads them), FDI_TIPOOPERACION among the checked kinds, FDI_STATUS among
// the checked states, and, when given, the document, origin document,
// clients (sales lines), user (its code at 23090 when that differs from the
// reference title at 19758), classification and warehouse (either end of
// the line).
// The lines are reached through their operations: the "SOperacionInv"
// headers of the dates by the report index, and each header's lines by the
// line index of the line table of its kind; lines that name no operation
// are read as well. So a line of an operation is found when its
// operation's issue date is within the dates too.
// Stock effect: charges, purchases, supplier delivery notes and sales
// returns come in; discharges, purchase returns, invoices and client
// delivery notes go out; adjustments by their sign; transfers go out of
// their source and into their target when a warehouse is chosen, and both
// ways (no change) when none is. The other kinds change no stock: their
// quantity shows in its own column only. The running stock starts at 0 at
// the first date of the report.
// Report group 2 (inventory) for the margins files.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/reports/core/MovementHistory.h"
#include "app/reports/libraries/LibrarySupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "platform/os/DateTimeCore.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportKit.h"

namespace {

using namespace tarvel;
using reports::libraries::DateOf;
using reports::libraries::Digit;
using reports::libraries::Lower;

alignas(8) std::uint8_t GBlock[suite::kRegDllDataSize];

namespace O {
constexpr std::size_t Desde = 8465, Hasta = 8721, Activos = 8977, Orden = 9233, TituloCodigo = 12322,
                      TituloNombre = 12578, Tipos = 15394, Categorias = 15650, Proveedor = 15906, Marca = 16162,
                      Moneda = 16674, Unidad = 16930, Vendedor = 17442, DepositoCodigo = 18210, Opciones = 18978,
                      MonedaCodigo = 19242, FechaDesde = 19246, FechaHasta = 19502, Operaciones = 20014,
                      Estados = 20270, Origen = 20526, Documento = 20782, Clasificacion = 21038,
                      Clientes = 21550, ClasificacionCodigo = 21806, UsuarioCodigo = 23090, TituloReferencia = 19758,
                      FechaMesPrimero = 12064;
}
constexpr int kGroupInventory = 2;
constexpr int kKinds[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 23};
constexpr int kStates[4] = {2, 4, 1, 5};

std::set<std::string> List(const std::string& Text) {
  std::set<std::string> out;
  std::size_t at = 0;
  while (at <= Text.size()) {
    const std::size_t comma = Text.find(',', at);
    std::string part = Text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    if (!part.empty()) out.insert(part);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}


suite::Currency Quantity(double q) { return static_cast<suite::Currency>(std::llround(q * 10000.0)); }

// One line of the report, packed: the item code and the document are
// kept once for all the lines (TReportLines), the line holding where.
struct TLine {
  double Date = 0;
  double Quantity = 0;
  suite::Currency Cost = 0;
  std::int32_t Number = 0;  // FDI_AUTOINCREMENT
  std::uint32_t Code = 0;  // of TReportLines::Codes
  std::uint32_t Document = 0;  // offset in TReportLines::Documents
  std::uint16_t DocumentLength = 0;
  std::uint8_t Kind = 0;  // one of kKinds (the others are not taken)
  std::uint8_t Table : 2 = 0;  // of kLineTables
  // With a warehouse chosen: whether the line's target and its source
  // warehouses are that one.
  bool ToDeposito : 1 = false;
  bool FromDeposito : 1 = false;
};
static_assert(sizeof(TLine) == 40);

struct TChoices {
  std::string Desde, Hasta, Activos, Tipos, Marca, Unidad, Deposito, Opciones, Operaciones, Estados, Origen,
      Documento, Usuario;
  std::set<std::string> Categorias, Proveedores, Vendedores, Clientes;
  int Orden = 0;
  bool ConMoneda = false, ConClasificacion = false;
  std::int32_t Moneda = 0, Clasificacion = 0;
  double FechaDesde = 0, FechaHasta = 0;
};

TChoices ReadChoices(const suite::TRegDllData& block) {
  TChoices c;
  c.Desde = Lower(block.ReadText(O::Desde));
  c.Hasta = Lower(block.ReadText(O::Hasta));
  c.Activos = block.ReadText(O::Activos);
  c.Tipos = block.ReadText(O::Tipos);
  c.Orden = block.ReadByte(O::Orden);
  c.Categorias = List(block.ReadText(O::Categorias));
  c.Proveedores = List(block.ReadText(O::Proveedor));
  c.Marca = block.ReadText(O::Marca);
  c.Unidad = block.ReadText(O::Unidad);
  c.Vendedores = List(block.ReadText(O::Vendedor));
  c.Deposito = block.ReadText(O::DepositoCodigo);
  c.ConMoneda = !block.ReadText(O::Moneda).empty();
  c.Moneda = block.ReadInt32(O::MonedaCodigo);
  c.Opciones = block.ReadText(O::Opciones);
  const bool monthFirst = block.ReadByte(O::FechaMesPrimero) == 1;
  c.FechaDesde = DateOf(block.ReadText(O::FechaDesde), monthFirst);
  c.FechaHasta = DateOf(block.ReadText(O::FechaHasta), monthFirst);
  c.Operaciones = block.ReadText(O::Operaciones);
  c.Estados = block.ReadText(O::Estados);
  c.Origen = block.ReadText(O::Origen);
  c.Documento = block.ReadText(O::Documento);
  c.Clientes = List(block.ReadText(O::Clientes));
  c.ConClasificacion = !block.ReadText(O::Clasificacion).empty();
  c.Clasificacion = block.ReadInt32(O::ClasificacionCodigo);
  // Without a user the user slot keeps whatever it held and the user code
  // slot repeats the reference title (19758).
  if (block.ReadText(O::UsuarioCodigo) != block.ReadText(O::TituloReferencia)) c.Usuario = block.ReadText(O::UsuarioCodigo);
  return c;
}

bool KindChecked(const TChoices& c, int kind) {
  for (std::size_t i = 0; i < 15; ++i)
    if (kKinds[i] == kind) return Digit(c.Operaciones, i);
  return false;
}

bool StateChecked(const TChoices& c, int state) {
  for (std::size_t i = 0; i < 4; ++i)
    if (kStates[i] == state) return Digit(c.Estados, i);
  return false;
}

// The line tables in the order their lines come within one date, and the
// operation kinds whose lines each holds (sales 9 to 15, purchases 5 to 8
// and 23, the rest in the inventory lines).
constexpr const char* kLineTables[3] = {"SDetalleInv", "SDetalleCompra", "SDetalleVenta"};
constexpr std::size_t kPurchaseLines = 1, kSalesLines = 2;

std::size_t LinesOfKind(int Kind) {
  if (Kind >= 9 && Kind <= 15) return kSalesLines;
  if ((Kind >= 5 && Kind <= 8) || Kind == 23) return kPurchaseLines;
  return 0;
}

// One line table open on its line index (FDI_KEYINFO: operation, status),
// with the fields the report reads found once.
struct TLineTable {
  explicit TLineTable(shell::TSistemaFiles& files, const suite::TReportBlock& b, std::size_t Which)
      : T(nullptr), Which(Which) {
    files.OpenTable(&T, b.PrefijoHistoria + kLineTables[Which] + ".DAT", b.DirectorioBase + b.DirectorioTablasHistoria,
                    nullptr, true);
    T.SetIndexName("FDI_KEYINFO");
    Number = T.FieldByName("FDI_AUTOINCREMENT");
    Operation = T.FieldByName("FDI_OPERACION_AUTOINCREMENT");
    Code = T.FieldByName("FDI_CODIGO");
    Party = T.FieldByName("FDI_CLIENTEPROVEEDOR");
    Date = T.FieldByName("FDI_FECHAOPERACION");
    Kind = T.FieldByName("FDI_TIPOOPERACION");
    Status = T.FieldByName("FDI_STATUS");
    Document = T.FieldByName("FDI_DOCUMENTO");
    Origin = T.FieldByName("FDI_DOCUMENTOORIGEN");
    User = T.FieldByName("FDI_USER");
    Class = T.FieldByName("FDI_CLASIFICACION");
    Source = T.FieldByName("FDI_DEPOSITOSOURCE");
    Target = T.FieldByName("FDI_DEPOSITOTARGET");
    Quantity = T.FieldByName("FDI_CANTIDAD");
    Cost = T.FieldByName("FDI_COSTOOPERACION");
  }
  ~TLineTable() { T.Close(); }
  TTarvelTable T;
  std::size_t Which;
  data::TField *Number, *Operation, *Code, *Party, *Date, *Kind, *Status, *Document, *Origin, *User, *Class, *Source,
      *Target, *Quantity, *Cost;
};

// The lines of the report in one run, by item code (as std::string
// orders them), and within an item in date order, within a date as the
// line tables and their numbers go; each item's lines found by its code.
struct TReportLines {
  std::vector<TLine> All;
  std::vector<std::string> Codes;  // the items' codes, in order
  std::string Documents;  // the lines' documents, one after the other
  struct TItem {
    std::string_view Code;
    std::size_t Begin = 0, End = 0;  // its lines in All
  };
  std::vector<TItem> Items;  // by code
  // The lines of the item Code (empty when none).
  std::pair<const TLine*, const TLine*> Of(std::string_view Code) const {
    const auto at = std::lower_bound(Items.begin(), Items.end(), Code,
                                     [](const TItem& i, std::string_view c) { return i.Code < c; });
    if (at == Items.end() || at->Code != Code) return {nullptr, nullptr};
    return {All.data() + at->Begin, All.data() + at->End};
  }
  std::string_view DocumentOf(const TLine& l) const { return std::string_view(Documents).substr(l.Document, l.DocumentLength); }
};

// The lines as they are read: in blocks of a fixed size, so that the
// lines are never copied into a larger array while they grow, each item
// code numbered once and each document kept once for the lines of it
// that follow one another.
struct TLineCollector {
  explicit TLineCollector(TReportLines& Report) : Report(Report) {}
  static constexpr std::size_t kBlockLines = 16384;
  TReportLines& Report;
  std::vector<std::vector<TLine>> Blocks;
  std::unordered_map<std::string, std::uint32_t> CodeNumbers;
  std::string LastDocument;
  std::uint32_t LastDocumentAt = 0;
  bool AnyDocument = false;

  void Add(TLine& l, const std::string& Code, const std::string& Document) {
    const auto [code, added] = CodeNumbers.try_emplace(Code, static_cast<std::uint32_t>(Report.Codes.size()));
    if (added) Report.Codes.push_back(Code);
    l.Code = code->second;
    if (!AnyDocument || Document != LastDocument) {
      LastDocumentAt = static_cast<std::uint32_t>(Report.Documents.size());
      Report.Documents += Document;
      LastDocument = Document;
      AnyDocument = true;
    }
    l.Document = LastDocumentAt;
    // A field's text is shorter than its record.
    l.DocumentLength = static_cast<std::uint16_t>(Document.size());
    if (Blocks.empty() || Blocks.back().size() == kBlockLines) {
      Blocks.emplace_back();
      Blocks.back().reserve(kBlockLines);
    }
    Blocks.back().push_back(l);
  }

  // Moves the lines into Report.All (each block freed once moved) and
  // numbers the codes in their order.
  void Finish() {
    std::size_t count = 0;
    for (const std::vector<TLine>& block : Blocks) count += block.size();
    std::vector<TLine>& all = Report.All;
    all.reserve(count);
    for (std::vector<TLine>& block : Blocks) {
      all.insert(all.end(), block.begin(), block.end());
      std::vector<TLine>().swap(block);
    }
    Blocks.clear();
    std::unordered_map<std::string, std::uint32_t>().swap(CodeNumbers);
    std::vector<std::uint32_t> order(Report.Codes.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return Report.Codes[a] < Report.Codes[b]; });
    std::vector<std::uint32_t> rank(order.size());
    std::vector<std::string> codes(order.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
      rank[order[i]] = i;
      codes[i] = std::move(Report.Codes[order[i]]);
    }
    Report.Codes = std::move(codes);
    for (TLine& l : all) l.Code = rank[l.Code];
  }
};

// The current line of Table when it passes the line filters.
void TakeLine(TLineTable& Table, const TChoices& c, TLineCollector& Lines) {
  TLine l;
  l.Date = Table.Date->AsDateTime();
  if (c.FechaDesde != 0 && l.Date < c.FechaDesde) return;
  if (c.FechaHasta != 0 && l.Date > c.FechaHasta) return;
  const int kind = Table.Kind->AsInteger();
  if (!KindChecked(c, kind) || !StateChecked(c, Table.Status->AsInteger())) return;
  l.Kind = static_cast<std::uint8_t>(kind);
  const std::string document = Table.Document->AsString();
  if (!c.Documento.empty() && document != c.Documento) return;
  if (!c.Origen.empty() && Table.Origin->AsString() != c.Origen) return;
  if (Table.Which == kSalesLines && !c.Clientes.empty() && !c.Clientes.count(Table.Party->AsString())) return;
  if (!c.Usuario.empty() && std::to_string(Table.User->AsInteger()) != c.Usuario) return;
  if (c.ConClasificacion && Table.Class->AsInteger() != c.Clasificacion) return;
  if (!c.Deposito.empty()) {
    l.FromDeposito = std::to_string(Table.Source->AsInteger()) == c.Deposito;
    l.ToDeposito = std::to_string(Table.Target->AsInteger()) == c.Deposito;
    if (!l.FromDeposito && !l.ToDeposito) return;
  }
  l.Quantity = Table.Quantity->AsFloat();
  l.Cost = Table.Cost->AsCurrency();
  l.Table = static_cast<std::uint8_t>(Table.Which);
  l.Number = Table.Number->AsInteger();
  Lines.Add(l, Table.Code->AsString(), document);
}

// The lines of the report, by item code: the operations of the dates by
// the report index (FTI_KEYREPORT: kind, issue date), kind by kind, and
// the lines of each through the line index of its kind's line table; and
// the lines that name no operation. Each item's lines in date order, and
// within a date as the line tables and their numbers go.
void ReadLines(shell::TSistemaFiles& files, const suite::TReportBlock& b, const TChoices& c, TReportLines& Report) {
  TLineCollector Lines(Report);
  TLineTable tables[3] = {TLineTable(files, b, 0), TLineTable(files, b, 1), TLineTable(files, b, 2)};
  TTarvelTable ops(nullptr);
  files.OpenTable(&ops, b.PrefijoHistoria + "SOperacionInv.DAT", b.DirectorioBase + b.DirectorioTablasHistoria, nullptr,
                  true);
  ops.SetIndexName("FTI_KEYREPORT");
  {
  reports::libraries::TReadHold hold({&tables[0].T, &tables[1].T, &tables[2].T, &ops});
  for (TLineTable& t : tables) {
    for (t.T.First(); !t.T.Eof() && (t.Operation->IsNull() || t.Operation->AsInteger() <= 0); t.T.Next()) {
      TakeLine(t, c, Lines);
      hold.LetWritersThrough();
    }
  }
  data::TField* kind = ops.FieldByName("FTI_TIPO");
  data::TField* number = ops.FieldByName("FTI_AUTOINCREMENT");
  ops.First();
  const bool none = ops.Eof();
  const int firstKind = none ? 0 : kind->AsInteger();
  ops.Last();
  const int lastKind = none ? -1 : kind->AsInteger();
  // Open dates take the widest the index holds.
  const double from = c.FechaDesde != 0 ? c.FechaDesde : -1e9, to = c.FechaHasta != 0 ? c.FechaHasta : 1e9;
  // The operations of the dates, by the line table their lines are in.
  std::vector<std::int32_t> operations[3];
  for (int k = firstKind; k <= lastKind; ++k) {
    std::vector<std::int32_t>& kindOperations = operations[LinesOfKind(k)];
    ops.SetRange({data::TVariant::FromInt(k), data::TVariant::FromDate(from)},
                 {data::TVariant::FromInt(k), data::TVariant::FromDate(to)});
    for (ops.First(); !ops.Eof(); ops.Next()) kindOperations.push_back(number->AsInteger());
    hold.LetWritersThrough();
  }
  for (std::size_t which = 0; which < 3; ++which) {
    std::vector<std::int32_t>& wanted = operations[which];
    if (wanted.empty()) continue;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    TLineTable& lines = tables[which];
    // Operations numbered one after the other (a month's documents mostly
    // are) are read as one range of the line index, their lines kept by
    // their operation; scattered ones one range each.
    const std::int64_t span = std::int64_t{wanted.back()} - wanted.front() + 1;
    if (span <= 2 * static_cast<std::int64_t>(wanted.size())) {
      lines.T.SetRange({data::TVariant::FromInt(wanted.front())}, {data::TVariant::FromInt(wanted.back())});
      std::int32_t last = 0;
      for (lines.T.First(); !lines.T.Eof(); lines.T.Next()) {
        const std::int32_t operation = lines.Operation->AsInteger();
        if (operation != last) {
          hold.LetWritersThrough();
          last = operation;
        }
        if (std::binary_search(wanted.begin(), wanted.end(), operation)) TakeLine(lines, c, Lines);
      }
    } else {
      for (const std::int32_t operation : wanted) {
        lines.T.SetRange({data::TVariant::FromInt(operation)}, {data::TVariant::FromInt(operation)});
        for (lines.T.First(); !lines.T.Eof(); lines.T.Next()) TakeLine(lines, c, Lines);
        hold.LetWritersThrough();
      }
    }
  }
  }
  ops.Close();
  Lines.Finish();
  std::vector<TLine>& all = Report.All;
  std::sort(all.begin(), all.end(), [](const TLine& a, const TLine& x) {
    if (a.Code != x.Code) return a.Code < x.Code;
    if (a.Date != x.Date) return a.Date < x.Date;
    if (a.Table != x.Table) return a.Table < x.Table;
    return a.Number < x.Number;
  });
  for (std::size_t i = 0; i < all.size();) {
    std::size_t end = i + 1;
    while (end < all.size() && all[end].Code == all[i].Code) ++end;
    Report.Items.push_back({Report.Codes[all[i].Code], i, end});
    i = end;
  }
}

// The items bought from each supplier: every purchase line's item and
// supplier, whatever its date.
std::map<std::string, std::set<std::string>> ItemSuppliers(shell::TSistemaFiles& files, const suite::TReportBlock& b) {
  std::map<std::string, std::set<std::string>> bought;
  TLineTable t(files, b, kPurchaseLines);
  t.T.SetIndexName("");
  for (t.T.First(); !t.T.Eof(); t.T.Next()) bought[t.Code->AsString()].insert(t.Party->AsString());
  return bought;
}

// Quantity in and out of a line.
std::pair<double, double> Effect(const TLine& l, const std::string& Deposito) {
  const double q = std::fabs(l.Quantity);
  switch (l.Kind) {
    case 2: case 6: case 8: case 12: return {q, 0};
    case 3: case 7: case 11: case 13: return {0, q};
    case 4: return l.Quantity >= 0 ? std::pair{q, 0.0} : std::pair{0.0, q};
    case 1:
      if (Deposito.empty()) return {q, q};
      return {l.ToDeposito ? q : 0, l.FromDeposito ? q : 0};
    default: return {0, 0};
  }
}

// The item fields the report reads, found once; the optional ones are
// null when the table lacks them (read as empty texts).
struct TItemFields {
  explicit TItemFields(TTarvelTable& t)
      : Codigo(t.FieldByName("FI_CODIGO")), Descripcion(t.FieldByName("FI_DESCRIPCION")),
        Clasificacion(t.FieldByName("FI_CLASIFICACION")), Referencia(t.FindField("FI_REFERENCIA")),
        Status(t.FindField("FI_STATUS")), Categoria(t.FindField("FI_CATEGORIA")), Marca(t.FindField("FI_MARCA")),
        Unidad(t.FindField("FI_UNIDAD")), Vendedor(t.FindField("FI_VENDEDORFIJO")), Moneda(t.FindField("FI_MONEDA")),
        Detallada(t.FindField("FI_DESCRIPCIONDETALLADA")) {}
  data::TField *Codigo, *Descripcion, *Clasificacion, *Referencia, *Status, *Categoria, *Marca, *Unidad, *Vendedor,
      *Moneda, *Detallada;
};

std::string Text(const data::TField* f) { return f ? f->AsString() : std::string(); }

// Whether the item Code, whose fields F reads, passes the choices.
bool ItemPasses(const TItemFields& f, const std::string& code, const TChoices& c,
                const std::map<std::string, std::set<std::string>>& bought) {
  if (!c.Desde.empty() || !c.Hasta.empty()) {
    std::string key;
    switch (c.Orden) {
      case 1: key = f.Descripcion->AsString(); break;
      case 3: key = Text(f.Referencia); break;
      default: key = code;
    }
    key = Lower(key);
    if (!c.Desde.empty() && key < c.Desde) return false;
    if (!c.Hasta.empty() && key > c.Hasta) return false;
  }
  const int kind = f.Clasificacion->AsInteger();
  if (kind < 0 || kind > 3 || !Digit(c.Tipos, static_cast<std::size_t>(kind))) return false;
  if (!Digit(c.Activos, 2)) {
    const bool active = f.Status && f.Status->AsBoolean();
    if (!(active ? Digit(c.Activos, 0) : Digit(c.Activos, 1))) return false;
  }
  if (!c.Categorias.empty() && !c.Categorias.count(Text(f.Categoria))) return false;
  if (!c.Marca.empty() && Text(f.Marca) != c.Marca) return false;
  if (!c.Unidad.empty() && Text(f.Unidad) != c.Unidad) return false;
  if (!c.Vendedores.empty() && !c.Vendedores.count(Text(f.Vendedor))) return false;
  if (c.ConMoneda && Text(f.Moneda) != std::to_string(c.Moneda)) return false;
  if (!c.Proveedores.empty()) {
    const auto it = bought.find(code);
    if (it == bought.end()) return false;
    bool any = false;
    for (const std::string& s : it->second) any = any || c.Proveedores.count(s) != 0;
    if (!any) return false;
  }
  return true;
}

std::string IndexOf(int Orden) {
  switch (Orden) {
    case 1: return "FI_KEYDESCRIPCION";
    case 2: return "FI_KEYCAT_CODIGO";
    case 3: return "FI_KEYREFERENCIA";
    default: return "";
  }
}

// "dd/mm/yyyy" into Text (16 bytes), digits written straight for the
// dates of four-digit years (a line's date is written for every line).
void DateText(int d, int m, int y, char* Text) {
  if (d < 0 || d > 99 || m < 0 || m > 99 || y < 0 || y > 9999) {
    std::snprintf(Text, 16, "%02d/%02d/%04d", d, m, y);
    return;
  }
  const char t[11] = {static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10), '/',
                      static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), '/',
                      static_cast<char>('0' + y / 1000), static_cast<char>('0' + y / 100 % 10),
                      static_cast<char>('0' + y / 10 % 10), static_cast<char>('0' + y % 10), '\0'};
  std::memcpy(Text, t, sizeof t);
}

// The items table of the report's walk. The walk reads the items a block
// at a time through the table's cursor (ReadNextRecords: the records the
// cursor does not hold in its cache are read in runs, and the table's
// current record is not moved for each of them); while a record of the
// block is chosen (ReadFrom), the table's fields read that record's bytes
// as they read the current record's.
class TItemsTable : public TTarvelTable {
 public:
  TItemsTable() : TTarvelTable(nullptr) {}
  void ReadFrom(const std::uint8_t* Record) { FRecord = Record; }
  bool GetFieldData(const data::TField* Field, void* Buffer) override {
    if (FRecord == nullptr || Field->FieldNo() <= 0 || Handle() == nullptr)
      return TTarvelTable::GetFieldData(Field, Buffer);
    bool blank = true;
    Handle()->GetField(static_cast<std::uint16_t>(Field->FieldNo()), FRecord, Buffer, blank);
    return !blank;
  }

 private:
  const std::uint8_t* FRecord = nullptr;
};

// The items of the walk in the table's order, a block of records at a
// time from a local table, else one record at a time through the table.
class TItemWalk {
 public:
  static constexpr std::size_t kBlockBytes = 256 * 1024;
  static constexpr std::int32_t kBlockRecords = 128;

  explicit TItemWalk(TItemsTable& T) : T(T) {
    TDataCursor* cursor = T.Handle();
    if (cursor == nullptr || cursor->IsRemote() || cursor->RecordSize() == 0) return;
    Cursor = cursor;
    RecordSize = cursor->RecordSize();
    BlockRecords = static_cast<std::int32_t>(
        std::clamp<std::size_t>(kBlockBytes / RecordSize, 1, static_cast<std::size_t>(kBlockRecords)));
    Block.resize(static_cast<std::size_t>(BlockRecords) * RecordSize);
  }
  ~TItemWalk() { T.ReadFrom(nullptr); }
  TItemWalk(const TItemWalk&) = delete;
  TItemWalk& operator=(const TItemWalk&) = delete;

  // Moves to the first item, then to the next one; false past the last.
  bool Next() {
    if (Cursor == nullptr) {
      if (Started) T.Next(); else T.First();
      Started = true;
      return !T.Eof();
    }
    if (++At < Filled) {
      T.ReadFrom(Block.data() + static_cast<std::size_t>(At) * RecordSize);
      return true;
    }
    T.ReadFrom(nullptr);
    if (End) return false;
    if (!Started) Cursor->SetToBegin();
    Started = true;
    Filled = BlockRecords;
    End = Cursor->ReadNextRecords(Filled, Block.data()) != 0;
    At = 0;
    if (Filled <= 0) {
      End = true;
      return false;
    }
    T.ReadFrom(Block.data());
    return true;
  }

 private:
  TItemsTable& T;
  TDataCursor* Cursor = nullptr;  // null: one record at a time
  std::size_t RecordSize = 0;
  std::int32_t BlockRecords = 0;
  std::vector<std::uint8_t> Block;
  std::int32_t Filled = 0, At = 0;
  bool Started = false, End = false;
};

// The text of a string field of the item the walk is on: the field's
// bytes where they are plain ASCII (the same text), else its text as the
// field reads it. The text stays until the next call.
class TTextReader {
 public:
  explicit TTextReader(const data::TField* Field)
      : F(Field), Bytes(static_cast<std::size_t>(std::max(Field->DataSize(), 1))) {}
  std::string_view Text() {
    std::fill(Bytes.begin(), Bytes.end(), 0);
    if (!F->GetData(Bytes.data())) return {};
    Bytes.back() = 0;  // the text ends at the first zero
    const std::string_view bytes(reinterpret_cast<const char*>(Bytes.data()));
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; }))
      return bytes;
    Converted = F->AsString();
    return Converted;
  }

 private:
  const data::TField* F;
  std::vector<std::uint8_t> Bytes;
  std::string Converted;
};

// The rows of the report from its lines, by item in the chosen order (the
// items table open while they are read).
suite::TListingRowReader OperationRows(std::shared_ptr<const TReportLines> lines,
                                       std::shared_ptr<const std::map<std::string, std::set<std::string>>> bought,
                                       const TChoices& c, const suite::TReportBlock& b) {
  struct TWalk {
    ~TWalk() {
      Hold.reset();
      Items.reset();
      T.Close();
    }
    TItemsTable T;
    std::unique_ptr<reports::libraries::TReadHold> Hold;
    std::unique_ptr<TItemFields> Fields;
    std::unique_ptr<TItemWalk> Items;
    std::unique_ptr<TTextReader> Codes, Descriptions;
    std::string Group;
    const TLine *Next = nullptr, *End = nullptr;  // the current item's lines to come
    double Stock = 0;
  };
  auto w = std::make_shared<TWalk>();
  reports::libraries::DataModule().OpenTable(&w->T, "Sinventario" + b.SufijoTabla + ".DAT",
                                             b.DirectorioBase + b.DirectorioDatos, nullptr, true);
  w->T.SetIndexName(IndexOf(c.Orden));
  w->Fields = std::make_unique<TItemFields>(w->T);
  w->Codes = std::make_unique<TTextReader>(w->Fields->Codigo);
  w->Descriptions = std::make_unique<TTextReader>(w->Fields->Descripcion);
  w->Hold = std::make_unique<reports::libraries::TReadHold>(std::initializer_list<TTarvelTable*>{&w->T});
  w->Items = std::make_unique<TItemWalk>(w->T);
  const bool withoutMovement = Digit(c.Opciones, 0), detailed = Digit(c.Opciones, 6), reference = Digit(c.Opciones, 7);
  return [w, lines, bought, c, withoutMovement, detailed, reference](suite::TListingRow& row) {
    const TItemFields& fields = *w->Fields;
    while (w->Next == w->End) {
      // The next item that passes the filters and shows.
      if (!w->Items->Next()) {
        w->Hold.reset();
        return false;
      }
      w->Hold->LetWritersThrough();
      // An item with no line of the report shows only when items without
      // movement are asked for: the others are not looked at further.
      const std::string_view codeText = w->Codes->Text();
      const auto [first, end] = lines->Of(codeText);
      const bool moved = first != end;
      if (!moved && !withoutMovement) continue;
      const std::string code(codeText);
      if (!ItemPasses(fields, code, c, *bought)) continue;
      std::string group = code + " ";
      group += w->Descriptions->Text();
      if (reference && !Text(fields.Referencia).empty()) group += " Ref.: " + Text(fields.Referencia);
      if (detailed && !Text(fields.Detallada).empty()) group += " - " + Text(fields.Detallada);
      if (!moved) {
        row.Group = std::move(group);
        row.Text = {"Sin movimiento", "", "", "", "", "", "", ""};
        row.Amount = {0, 0, 0, 0, 0, 0, 0, 0};
        return true;
      }
      w->Group = std::move(group);
      w->Next = first;
      w->End = end;
      w->Stock = 0;
    }
    const TLine& line = *w->Next++;
    const auto [in, out] = Effect(line, c.Deposito);
    w->Stock += in - out;
    int y = 0, m = 0, d = 0;
    DecodeDate(line.Date, y, m, d);
    char date[16];
    DateText(d, m, y, date);
    row.Group = w->Group;
    row.Text = {std::string(lines->DocumentOf(line)), date, reports::TipoOperacionLabel(line.Kind), "", "", "", "", ""};
    const bool noEffect = in == 0 && out == 0;
    row.Amount = {0, 0, 0, noEffect ? Quantity(line.Quantity) : 0, Quantity(in), Quantity(out), line.Cost,
                  Quantity(w->Stock)};
    return true;
  };
}

suite::TReportListing OperationsListing(const suite::TReportBlock& b, const suite::TRegDllData& block) {
  shell::TSistemaFiles& files = reports::libraries::DataModule();
  const TChoices c = ReadChoices(block);
  suite::TReportListing l;
  l.Title = b.Title;
  l.Company = suite::CompanyLines(b);
  l.BoldTitles = b.BoldEncabezados;
  l.Logo = reports::libraries::CompanyLogo();
  l.Criteria.push_back("Desde el " + block.ReadText(O::FechaDesde) + " hasta el " + block.ReadText(O::FechaHasta));
  l.Criteria.push_back("Orden : " + block.ReadText(c.Orden == 1 ? O::TituloNombre : O::TituloCodigo));
  if (!c.Desde.empty()) l.Criteria.push_back("Desde : " + block.ReadText(O::Desde));
  if (!c.Hasta.empty()) l.Criteria.push_back("Hasta : " + block.ReadText(O::Hasta));
  if (!block.ReadText(O::Categorias).empty()) l.Criteria.push_back("Categorías : " + block.ReadText(O::Categorias));
  if (!c.Deposito.empty()) l.Criteria.push_back("Depósito : " + block.ReadText(18466));
  const int q = b.DecimalesCantidad;
  l.Columns = {{"Documento", 12},
               {"Fecha", 10},
               {"Tipo", 9},
               {"Cantidad", 10, true, q, false},
               {"Entrada", 10, true, q, true},
               {"Salida", 10, true, q, true},
               {"Costo", 12, true, b.DecimalesDefecto, false},
               {"Existencia", 11, true, q, false}};
  l.GroupCaption = "Item : ";

  // The rows are made as the report is written: item by item, from the
  // lines read once here.
  auto lines = std::make_shared<TReportLines>();
  auto bought = std::make_shared<std::map<std::string, std::set<std::string>>>();
  ReadLines(files, b, c, *lines);
  if (!c.Proveedores.empty()) *bought = ItemSuppliers(files, b);
  l.RowSource = [lines, bought, c, b] { return OperationRows(lines, bought, c, b); };
  return l;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetDllData(std::uint8_t** Block) {
  suite::ResetLibraryBlock(GBlock);
  *Block = GBlock;
}

extern "C" __attribute__((visibility("default"))) void RunReport(std::uintptr_t MainWindow, std::int32_t Report,
                                                                 std::int32_t Mode, std::int32_t Flag) {
  reports::libraries::RunLibraryReport("K7DLL02", GBlock, MainWindow, Report, Mode, Flag, kGroupInventory,
                                       [](const suite::TReportBlock& b, const suite::TRegDllData& block, std::int32_t) {
                                         return OperationsListing(b, block);
                                       });
}
