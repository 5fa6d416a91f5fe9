/*
 * Fills the demo company's tables with a sale, a purchase and related bank movements for each
 * month from January two years before Today up to Today's month, then totals documents and bank
 * movements into the statistics rows of SFixed. The three Join functions share data through the
 * tables: the first two append what is missing, and JoinStatistics reads it back, gathers blocks
 * of doubles in one map and writes them last. JoinStatistics therefore has to run after the other
 * two, because a block that already holds figures is left as it stands.
 */
#include "app/CrearEmpresaDemo/maker/DemoStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/CrearEmpresaDemo/maker/DemoJoins.h"
#include "app/CrearEmpresaDemo/maker/DemoTables.h"
#include "app/maintenance/core/VoidingRules.h"
#include "app/records/core/OperationRules.h"
#include "app/records/core/PaymentEntry.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/RangeTableRecord.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"

namespace tarvel::demo {

namespace {

constexpr std::int64_t kOne = 10000;  // 1.0 as Currency
// A block is three years of 17 rows with 21 values each. StatisticsSlot hands out rows 0 to 11 for
// the months and row 16 for the month Today falls in, so rows 12 to 15 stay zero in the blocks
// built here.
constexpr int kValuesPerRow = 21, kRowsPerYear = 17, kCurrentPeriodRow = 16;
// This is 3 * 17 * 21 = 1071 doubles. JoinStatistics copies kStatisticsBlockSize bytes out of such
// a vector, so that size must not exceed 1071 doubles or the copy would read past the end.
constexpr std::size_t kBlockValues = 3 * kRowsPerYear * kValuesPerRow;
// The account the monthly deposits and cheques move.
constexpr const char* kDemoBankAccount = "0102-0000-0000000020";

// Year and month are zero-padded: VM for month 3 of 2024 gives VM-202403. One number per prefix
// and month is what lets a later run recognise the documents and movements that are already there.
std::string MonthNumber(const char* Prefix, int Year, int Month) {
  char text[32];
  std::snprintf(text, sizeof text, "%s-%04d%02d", Prefix, Year, Month);
  return text;
}

// The monthly documents: who, what and how much, by the month's position
// (0 for January two years before Today).
const char* const kSaleClients[] = {"CL0001", "CL0002", "CL0003", "CL0004"};
const char* const kPurchaseSuppliers[] = {"P0001", "P0002"};
struct TMonthLine {
  const char *Item, *Description;
  std::int64_t Price, Cost;  // Currency
};
// Amounts are integers scaled by kOne, so 25 * kOne is 250000 and means 25.0000. Multiplying them
// by whole quantities needs no rounding.
const TMonthLine kSaleLines[] = {{"ITEM01", "Harina de maíz 1 Kg", 25 * kOne, 15 * kOne},
                                 {"ITEM02", "Aceite vegetal 1 L", 12 * kOne, 8 * kOne}};
// Price equals Cost here, so a purchase's net and cost come out the same. MonthFigures and
// AddMonthDocument index this table and kSaleLines with 0 and 1, so both need at least two
// entries.
const TMonthLine kPurchaseLines[] = {{"ITEM03", "Azúcar refinada 1 Kg", 14 * kOne, 14 * kOne},
                                     {"ITEM01", "Harina de maíz 1 Kg", 15 * kOne, 15 * kOne}};

// Scans from the first row and moves H's cursor, so the caller must not rely on H's position
// afterwards. Kind is part of the match: the same number under another document type does not
// count.
bool HasDocument(TTarvelTable& H, int Kind, const std::string& Number) {
  for (H.First(); !H.Eof(); H.Next())
    if (H.FieldByName("FTI_TIPO")->AsInteger() == Kind && H.FieldByName("FTI_DOCUMENTO")->AsString() == Number)
      return true;
  return false;
}

// Gives an empty zone when the table, the client or the FC_ZONA field is missing.
// TStatisticsBuilder::Add skips empty codes, so such a sale simply moves no zone row.
std::string ZoneOf(TDemoTables& Tables, const std::string& Client) {
  std::unique_ptr<TTarvelTable> c = Tables.Open("Sclientes");
  if (!c || !c->FindKey({data::TVariant(Client)})) return {};
  data::TField* zone = c->FindField("FC_ZONA");
  return zone ? zone->AsString() : std::string();
}

// The quantities of the month's two lines and the document's total.
struct TMonthFigures {
  int Quantities[2];
  std::int64_t Net = 0, Cost = 0, Tax = 0, Total = 0;
  bool Credit = false;
};
// A pure function of Position, so the bank movements can recompute a document's total instead of
// reading it. The cycles here and in the choice of party have lengths 2, 3 and 4, which all divide
// 12: a given calendar month gets the same figures whichever year the run takes place in. Position
// 0 as a sale has 2 and 1 units, net 62, cost 38, tax 5.58 and total 67.58, in cash.
TMonthFigures MonthFigures(bool Sales, int Position) {
  TMonthFigures f{{Sales ? 2 + Position % 3 : 10 + Position % 4, Sales ? 1 + Position % 2 : 5}};
  const TMonthLine* lines = Sales ? kSaleLines : kPurchaseLines;
  for (int i = 0; i < 2; ++i) {
    f.Net += lines[i].Price * f.Quantities[i];
    f.Cost += lines[i].Cost * f.Quantities[i];
  }
  // Multiplies before dividing, as 9 / 100 alone would be 0 in integer arithmetic. A net of 620000
  // gives 55800, that is 5.58.
  f.Tax = f.Net * 9 / 100;
  f.Total = f.Net + f.Tax;
  // Positions 2, 5, 8 and so on are credit sales. AddMonthDocument then leaves the total as open
  // balance, and JoinMonthlyBankTransactions makes no deposit for it.
  f.Credit = Sales && Position % 3 == 2;
  return f;
}

// The day of the month's document: the 10th (Day 10), or Today when that
// is earlier.
TDateTime MonthDay(int Year, int Month, int Day, TDateTime Today) {
  // Only the current month can be capped. With Today on the 5th, the document of the 10th and the
  // bank movements of the 11th and 12th all fall on the 5th, so nothing is dated in the future.
  TDateTime date = 0;
  TryEncodeDate(Year, Month, Day, date);
  return std::min(date, std::floor(Today));
}

// One processed document with its lines: a sales invoice (quantities
// Quantities of kSaleLines, every third month on credit) or a purchase
// (of kPurchaseLines, paid in cash), 9% tax.
void AddMonthDocument(TDemoTables& Tables, TTarvelTable& H, TTarvelTable& L, bool Sales, const std::string& Number,
                      TDateTime Date, int Position) {
  const std::string party = Sales ? kSaleClients[Position % 4] : kPurchaseSuppliers[Position % 2];
  const int kind = Sales ? records::kOpInvoice : records::kOpPurchase;
  const TMonthLine* lines = Sales ? kSaleLines : kPurchaseLines;
  const TMonthFigures figures = MonthFigures(Sales, Position);
  const int* quantities = figures.Quantities;
  const std::int64_t net = figures.Net, cost = figures.Cost, tax = figures.Tax, total = figures.Total;
  const bool credit = figures.Credit;
  const std::string zone = Sales ? ZoneOf(Tables, party) : std::string();
  H.Append();
  auto hs = [&H](const char* f, const std::string& v) { H.FieldByName(f)->SetAsString(v); };
  auto hi = [&H](const char* f, int v) { H.FieldByName(f)->SetAsInteger(v); };
  auto hc = [&H](const char* f, std::int64_t v) { H.FieldByName(f)->SetAsCurrency(v); };
  hi("FTI_TIPO", kind);
  hi("FTI_STATUS", records::kStatusProcessed);
  H.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
  hi("FTI_USER", 1);
  hs("FTI_DOCUMENTO", Number);
  H.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(Date);
  // A cash document falls due on its own date, a credit sale 30 days later.
  H.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(Date + (credit ? 30 : 0));
  hs("FTI_RESPONSABLE", party);
  if (Sales) {
    hs("FTI_VENDEDORASIGNADO", "V01");
    hs("FTI_ZONAVENTA", zone);
  }
  hc("FTI_FACTORCAMBIO", kOne);
  hi("FTI_DEPOSITOSOURCE", 1);
  hi("FTI_TOTALITEMS", 2);
  hi("FTI_TOTALITEMSINICIAL", 2);
  hc("FTI_TOTALPRECIO", net);
  hc("FTI_BASEIMPONIBLE", net);
  hc("FTI_IMPUESTO1MONTO", tax);
  hc("FTI_TOTALNETO", total);
  hc("FTI_TOTALCOSTO", cost);
  if (Sales) hc("FTI_COSTODEVENTA", cost);
  // Open balance and payment data exclude each other: a credit sale owes its whole total and gets
  // no FTI_FORMADEPAGO, while a cash document owes 0 and carries one cash entry for the total.
  hc("FTI_SALDOOPERACION", credit ? total : 0);
  hs("FTI_DESCRIPCLASIFY", "General");
  H.FieldByName("FTI_UPDATEITEMS")->SetAsBoolean(true);
  if (!credit) {
    records::TPaymentEntries payments{};
    payments[0].Kind = 0;  // cash
    payments[0].NationalAmount = total;
    const std::vector<std::uint8_t> bytes = records::EncodePaymentEntries(payments);
    shell::WriteBlob(H, "FTI_FORMADEPAGO", std::string(bytes.begin(), bytes.end()));
  }
  H.Post();
  // The header has to be posted before its FTI_AUTOINCREMENT is read. The lines store this value,
  // and JoinStatistics uses it to find the lines of a header.
  const int header = H.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  for (int i = 0; i < 2; ++i) {
    L.Append();
    auto ls = [&L](const char* f, const std::string& v) { L.FieldByName(f)->SetAsString(v); };
    auto li = [&L](const char* f, int v) { L.FieldByName(f)->SetAsInteger(v); };
    auto lc = [&L](const char* f, std::int64_t v) { L.FieldByName(f)->SetAsCurrency(v); };
    li("FDI_OPERACION_AUTOINCREMENT", header);
    ls("FDI_DOCUMENTO", Number);
    li("FDI_TIPOOPERACION", kind);
    li("FDI_STATUS", records::kStatusProcessed);
    L.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    // The serial number counts from 1 and FDI_LINEA from 0, so the two lines get 1, 0 and 2, 1.
    li("FDI_SERIALNUMBER", i + 1);
    li("FDI_LINEA", i);
    ls("FDI_CODIGO", lines[i].Item);
    ls("FDI_DESCRIPCION", lines[i].Description);
    L.FieldByName("FDI_CANTIDAD")->SetAsFloat(quantities[i]);
    L.FieldByName("FDI_UNDDESCARGA")->SetAsFloat(1);
    L.FieldByName("FDI_UNDCAPACIDAD")->SetAsFloat(1);
    li("FDI_DEPOSITOSOURCE", 1);
    lc("FDI_FACTORCAMBIO", kOne);
    li("FDI_USER", 1);
    L.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(Date);
    ls("FDI_CLIENTEPROVEEDOR", party);
    lc("FDI_COSTO", lines[i].Cost);
    lc("FDI_COSTOOPERACION", lines[i].Cost);
    if (Sales) {
      ls("FDI_VENDEDORASIGNADO", "V01");
      lc("FDI_COSTODEVENTAS", lines[i].Cost);
      // These sales carry no discount, so all four price fields take the same unit price.
      // JoinStatistics later reads FDI_PRECIOCONDESCUENTO from among them.
      for (const char* f :
           {"FDI_PRECIOSINDESCUENTO", "FDI_PRECIOCONDESCUENTO", "FDI_PRECIODEVENTA", "FDI_PRECIODEVENTADCTO"})
        lc(f, lines[i].Price);
    }
    L.Post();
  }
}

double Money(TTarvelTable& T, const char* Field) { return T.FieldByName(Field)->AsFloat(); }

records::TPaymentEntries Payments(TTarvelTable& H) {
  const std::string bytes = shell::ReadBlob(H, "FTI_FORMADEPAGO");
  // A document without payment data, such as a credit sale made here, yields default entries and
  // never reaches the decoder.
  if (bytes.empty()) return {};
  return records::DecodePaymentEntries(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The voiding kind of a document type (-1: a type without statistics).
int VoidKindOf(int Type) {
  switch (Type) {
    case records::kOpInvoice: return maintenance::kVoidSale;
    case records::kOpSalesReturn: return maintenance::kVoidSaleReturn;
    case records::kOpPurchase: return maintenance::kVoidPurchase;
    case records::kOpPurchaseReturn: return maintenance::kVoidPurchaseReturn;
    default: return -1;
  }
}

// A detail line reduced to the codes that choose its statistics rows and the amounts that go into
// them. Loading all lines once spares JoinStatistics a search through the detail tables for each
// header.
struct TLine {
  std::string Item, Seller;
  int Warehouse = 0;
  maintenance::TLineAmounts Amounts;
};

// Category is the code of the row of kind '1' an item adds to; Classification decides whether its
// lines count at all.
struct TItemInfo {
  std::string Category;
  int Classification = 0;
};

using TKey = std::pair<char, std::string>;  // (row kind, record code)

// The blocks being built: a record's values, added to by each document.
class TStatisticsBuilder {
 public:
  // One builder serves one document: slot, kind, exchange factor and currencies stay fixed while
  // Add is called for each record the document touches.
  TStatisticsBuilder(TStatisticsSlot Slot, int Kind, double Factor, int Moneda, int MonedaPago)
      : FSlot(Slot), FKind(Kind), FFactor(Factor), FMoneda(Moneda), FMonedaPago(MonedaPago) {}
  // What processing the document adds to the row (RowKind, Code): the
  // voiding's changes with their sign turned.
  void Add(std::map<TKey, std::vector<double>>& Blocks, char RowKind, const std::string& Code,
           const maintenance::TStatAmounts& Amounts) const {
    // A blank zone, seller or category has no record to add to.
    if (Code.empty()) return;
    const std::vector<maintenance::TStatChange> changes = maintenance::StatisticsChanges(
        RowKind, FKind, 0, Amounts, maintenance::StatMultipliers(RowKind, FFactor, FMoneda, FMonedaPago));
    // Leaving before the map is touched keeps records without changes from getting an empty block.
    if (changes.empty()) return;
    std::vector<double>& block = Blocks[{RowKind, Code}];
    // Sizes a new block with zeros; for a block that earlier documents have filled, the size is
    // already right and resize changes nothing.
    block.resize(kBlockValues, 0.0);
    // The index runs by year, then row, then column: Year 1, Row 3, column 2 is (1 * 17 + 3) * 21
    // + 2 = 422. Subtracting turns the sign, so a voiding delta of -62 adds 62.
    for (const maintenance::TStatChange& c : changes)
      block[static_cast<std::size_t>((FSlot.Year * kRowsPerYear + FSlot.Row) * kValuesPerRow + c.Column)] -= c.Delta;
  }

 private:
  TStatisticsSlot FSlot;
  int FKind;
  double FFactor;
  int FMoneda, FMonedaPago;
};

// The table and key field of the records of each row kind.
struct TRecordTable {
  char Kind;
  const char *Base, *Key;
};
const TRecordTable kRecordTables[] = {{'1', "Scategoria", "FD_CODIGO"},   {'2', "Szonas", "FZ_CODIGO"},
                                      {'6', "Sbancos", "FB_NOCUENTA"},
                                      {'3', "Sdepositos", "FDP_CODIGO"},  {'4', "Smoneda", "FM_CODE"},
                                      {'5', "Svendedores", "FV_CODIGO"},  {'9', "Sclientes", "FC_CODIGO"},
                                      {'A', "Sproveedor", "FP_CODIGO"},   {'B', "Sinventario", "FI_CODIGO"},
                                      {'C', "Starjetas", "FTJ_CODIGO"}};

// Opens the table that belongs to the row kind and looks up the code. A kind absent from
// kRecordTables, or a table that does not open, counts as no record, and JoinStatistics then
// writes no row.
bool RecordExists(TDemoTables& Tables, char Kind, const std::string& Code) {
  for (const TRecordTable& r : kRecordTables) {
    if (r.Kind != Kind) continue;
    std::unique_ptr<TTarvelTable> t = Tables.Open(r.Base);
    return t && t->FindKey({data::TVariant(Code)});
  }
  return false;
}

// The bank accounts' statistics from their transactions (rows marked "X"
// do not count): per month the opening and closing balance (columns 0 and
// 1; the movements of every earlier date summed, cheques and debit notes
// taking money out) and the number and amount of cheques (2, 3),
// deposits (4, 5), debit notes (6, 7) and credit notes (8, 9); every
// month up to Today's gets its balances.
void AddBankStatistics(TDemoTables& Tables, TDateTime Today, std::map<TKey, std::vector<double>>& Blocks) {
  // Collects the movements per account first, then passes over an account's whole list once per
  // month, because each balance depends on all earlier movements.
  std::unique_ptr<TTarvelTable> t = Tables.Open("Stransbanco");
  if (!t) return;
  struct TMove {
    double Date;
    int Kind;
    double Amount;
  };
  std::map<std::string, std::vector<TMove>> moves;
  for (t->First(); !t->Eof(); t->Next()) {
    if (t->FieldByName("FTB_STATUS")->AsString() == "X") continue;
    // The time of day is dropped so that the comparisons with month starts and Today work on whole
    // days.
    moves[t->FieldByName("FTB_BANCO")->AsString()].push_back(
        {std::floor(t->FieldByName("FTB_FECHA")->AsDateTime()), t->FieldByName("FTB_TIPO")->AsInteger(),
         Money(*t, "FTB_MONTO")});
  }
  int year, month, day;
  DecodeDate(Today, year, month, day);
  for (const auto& [account, list] : moves) {
    std::vector<double> block(kBlockValues, 0.0);
    bool any = false;
    // Positions count months from January two years back. With Today in March there are 27, and
    // the last, 26, gives year - 2 + 2 and month 26 % 12 + 1 = 3.
    for (int position = 0; position < 24 + month; ++position) {
      const int y = year - 2 + position / 12, m = position % 12 + 1;
      TDateTime first = 0, next = 0;
      TryEncodeDate(y, m, 1, first);
      TryEncodeDate(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1, next);
      const TStatisticsSlot slot = StatisticsSlot(first, Today);
      if (slot.Year < 0) continue;
      double* row = &block[static_cast<std::size_t>((slot.Year * kRowsPerYear + slot.Row) * kValuesPerRow)];
      for (const TMove& move : list) {
        // Amounts are added as positive money out or in by kind: 0 and 1 lower the balance, any
        // other kind raises it.
        const double signed_ = (move.Kind == 0 || move.Kind == 1 ? -1 : 1) * move.Amount;
        // A month's closing balance becomes the next one's opening. If an account's first
        // movements are a deposit of 67.58 and a cheque of 234.35 in January, January closes at
        // -166.77 and February opens with it.
        if (move.Date < first) row[0] += signed_;
        if (move.Date < next && move.Date <= std::floor(Today)) row[1] += signed_;
        // Counts need a movement inside the month, not after Today, and of kind 0 to 3. The range
        // check also keeps the index into kCountColumn valid; other kinds have by then affected
        // the balances only.
        if (move.Date < first || move.Date >= next || move.Date > std::floor(Today) || move.Kind < 0 || move.Kind > 3)
          continue;
        // Indexed by kind, giving the column of the count; the amount goes into the column after
        // it. Kind 2, a deposit, adds 1 to column 4 and its amount to column 5.
        static const int kCountColumn[] = {2, 6, 4, 8};
        row[kCountColumn[move.Kind]] += 1;
        row[kCountColumn[move.Kind] + 1] += move.Amount;
      }
      any = any || std::any_of(row, row + kValuesPerRow, [](double v) { return v != 0; });
    }
    if (any) Blocks[{'6', account}] = std::move(block);
  }
}

// Looks only at the statistics block and ignores bytes beyond it. An empty blob counts as all
// zero, so JoinStatistics may fill it.
bool AllZero(const std::string& Bytes) {
  const std::size_t n = std::min(Bytes.size(), maintenance::kStatisticsBlockSize);
  return std::all_of(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(n), [](char c) { return c == 0; });
}

}  // namespace

std::string MonthlySaleNumber(int Year, int Month) { return MonthNumber("VM", Year, Month); }
std::string MonthlyPurchaseNumber(int Year, int Month) { return MonthNumber("CM", Year, Month); }

// Year counts backwards, 0 for Today's year and 2 for two years before. With Today in March, a
// date in March of the same year gives Year 0, Row 16, while March of last year gives Year 1, Row
// 2. Callers test for Year below 0 to skip dates outside the span.
TStatisticsSlot StatisticsSlot(TDateTime Date, TDateTime Today) {
  TStatisticsSlot slot;
  // Compares whole days, so a document stamped later on the same day as Today still counts.
  if (std::floor(Date) > std::floor(Today)) return slot;
  int year, month, day, y, m, d;
  DecodeDate(Today, year, month, day);
  DecodeDate(Date, y, m, d);
  if (y > year || y < year - 2) return slot;
  slot.Year = year - y;
  slot.Row = (y == year && m == month) ? kCurrentPeriodRow : m - 1;
  return slot;
}

// Can be run again: documents found by type and number are skipped, so a run in a later month adds
// just the months that are new. Nothing is done unless the header table and both detail tables
// open.
void JoinMonthlyDocuments(TDemoTables& Tables, TDateTime Today, TDemoJoinReport& Report) {
  std::unique_ptr<TTarvelTable> h = Tables.Open("SOperacionInv");
  std::unique_ptr<TTarvelTable> sales = Tables.Open("SDetalleVenta");
  std::unique_ptr<TTarvelTable> purchases = Tables.Open("SDetalleCompra");
  if (!h || !sales || !purchases) return;
  int year, month, day;
  DecodeDate(Today, year, month, day);
  int added = 0;
  for (int position = 0; position < 24 + month; ++position) {
    const int y = year - 2 + position / 12, m = position % 12 + 1;
    const TDateTime date = MonthDay(y, m, 10, Today);
    for (const bool isSale : {true, false}) {
      const std::string number = isSale ? MonthlySaleNumber(y, m) : MonthlyPurchaseNumber(y, m);
      if (HasDocument(*h, isSale ? records::kOpInvoice : records::kOpPurchase, number)) continue;
      AddMonthDocument(Tables, *h, isSale ? *sales : *purchases, isSale, number, date, position);
      ++added;
    }
  }
  if (added) Report.Changes.push_back("SOperacionInv: " + std::to_string(added) + " documentos mensuales");
}

// Adds a deposit for each cash sale and a cheque for each purchase, with amounts recomputed by
// MonthFigures so that they equal the documents' totals. The bank account has to exist in Sbancos
// beforehand, otherwise nothing is added.
void JoinMonthlyBankTransactions(TDemoTables& Tables, TDateTime Today, TDemoJoinReport& Report) {
  std::unique_ptr<TTarvelTable> t = Tables.Open("Stransbanco");
  std::unique_ptr<TTarvelTable> banks = Tables.Open("Sbancos");
  if (!t || !banks || !banks->FindKey({data::TVariant(std::string(kDemoBankAccount))})) return;
  // Numbers are collected for this account alone, so the same number on another account does not
  // block a movement.
  std::set<std::string> documents;
  for (t->First(); !t->Eof(); t->Next())
    if (t->FieldByName("FTB_BANCO")->AsString() == kDemoBankAccount)
      documents.insert(t->FieldByName("FTB_DOCUMENTO")->AsString());
  int year, month, day;
  DecodeDate(Today, year, month, day);
  int added = 0;
  for (int position = 0; position < 24 + month; ++position) {
    const int y = year - 2 + position / 12, m = position % 12 + 1;
    const TMonthFigures sale = MonthFigures(true, position), purchase = MonthFigures(false, position);
    struct TMove {
      int Kind;  // 0 cheque, 2 deposit
      std::string Document, Concept, Beneficiary;
      std::int64_t Amount;
      int Day;
    };
    std::vector<TMove> moves;
    if (!sale.Credit)
      moves.push_back({2, MonthNumber("DP", y, m), "Depósito de la factura " + MonthlySaleNumber(y, m),
                       kSaleClients[position % 4], sale.Total, 11});
    moves.push_back({0, MonthNumber("CH", y, m), "Pago de la compra " + MonthlyPurchaseNumber(y, m),
                     kPurchaseSuppliers[position % 2], purchase.Total, 12});
    for (const TMove& move : moves) {
      // insert both tests and records the number: it reports false for one already known, and that
      // movement is skipped.
      if (!documents.insert(move.Document).second) continue;
      const TDateTime date = MonthDay(y, m, move.Day, Today);
      t->Append();
      t->FieldByName("FTB_BANCO")->SetAsString(kDemoBankAccount);
      t->FieldByName("FTB_TIPO")->SetAsInteger(move.Kind);
      t->FieldByName("FTB_MONTO")->SetAsCurrency(move.Amount);
      t->FieldByName("FTB_DOCUMENTO")->SetAsString(move.Document);
      t->FieldByName("FTB_FECHA")->SetAsDateTime(date);
      t->FieldByName("FTB_FECHALIBERACION")->SetAsDateTime(date);
      t->FieldByName("FTB_BENEFICIARIO")->SetAsString(move.Beneficiary);
      t->FieldByName("FTB_CONCEPTO")->SetAsString(move.Concept);
      t->Post();
      ++added;
    }
  }
  if (added) Report.Changes.push_back("Stransbanco: " + std::to_string(added) + " movimientos mensuales");
}

void JoinStatistics(TDemoTables& Tables, TDateTime Today, TDemoJoinReport& Report) {
  // Statistics can be switched off in SSistema. If the table, the row or the field is not found,
  // they count as switched on.
  if (std::unique_ptr<TTarvelTable> p = Tables.Open("SSistema"); p && p->FindKey({data::TVariant(std::string())}))
    if (data::TField* off = p->FindField("NO_USEESTADISTICAS"); off && off->AsBoolean()) return;
  std::unique_ptr<TTarvelTable> h = Tables.Open("SOperacionInv");
  std::unique_ptr<TTarvelTable> fixed = Tables.Open("SFixed");
  if (!h || !fixed) return;

  // Items and cards are loaded into maps up front, since they are looked up for each line and each
  // card payment.
  std::map<std::string, TItemInfo> items;
  if (std::unique_ptr<TTarvelTable> inv = Tables.Open("Sinventario"))
    for (inv->First(); !inv->Eof(); inv->Next())
      items[inv->FieldByName("FI_CODIGO")->AsString()] = {inv->FieldByName("FI_CATEGORIA")->AsString(),
                                                          inv->FieldByName("FI_CLASIFICACION")->AsInteger()};
  struct TCard {
    double Retention = 0;
    shell::RegComisionesVolumen Taxes;
  };
  std::map<std::string, TCard> cards;
  if (std::unique_ptr<TTarvelTable> c = Tables.Open("Starjetas"))
    for (c->First(); !c->Eof(); c->Next())
      cards[c->FieldByName("FTJ_CODIGO")->AsString()] = {
          c->FieldByName("FTJ_RETENCION")->AsFloat(), shell::ReadComisionesVolumen(c.get(), "FTJ_TABLADEIMPUESTO")};
  // The lines of the documents, by header number.
  std::map<int, std::vector<TLine>> lines;
  // Sales and purchase lines share one map because both hang on headers of the single table
  // SOperacionInv, whose FTI_AUTOINCREMENT is the key. A detail table that does not open is passed
  // over.
  for (const char* base : {"SDetalleVenta", "SDetalleCompra"}) {
    std::unique_ptr<TTarvelTable> l = Tables.Open(base);
    if (!l) continue;
    for (l->First(); !l->Eof(); l->Next()) {
      TLine line;
      line.Item = l->FieldByName("FDI_CODIGO")->AsString();
      line.Seller = l->FieldByName("FDI_VENDEDORASIGNADO")->AsString();
      line.Warehouse = l->FieldByName("FDI_DEPOSITOSOURCE")->AsInteger();
      maintenance::TLineAmounts& a = line.Amounts;
      a.Cantidad = Money(*l, "FDI_CANTIDAD");
      a.UndDescarga = Money(*l, "FDI_UNDDESCARGA");
      a.UndCapacidad = Money(*l, "FDI_UNDCAPACIDAD");
      a.UndDetallada = l->FieldByName("FDI_UNDDETALLADA")->AsBoolean();
      a.PrecioConDescuento = Money(*l, "FDI_PRECIOCONDESCUENTO");
      a.CostoVentas = Money(*l, "FDI_COSTODEVENTAS");
      a.DescuentoParcial = Money(*l, "FDI_DESCUENTOPARCIAL");
      a.CostoOperacion = Money(*l, "FDI_COSTOOPERACION");
      a.MontoComision = Money(*l, "FDI_MONTOCOMISION");
      lines[l->FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger()].push_back(std::move(line));
    }
  }

  std::map<TKey, std::vector<double>> blocks;
  for (h->First(); !h->Eof(); h->Next()) {
    const int kind = VoidKindOf(h->FieldByName("FTI_TIPO")->AsInteger());
    // Other document types and documents in any other status move no statistics.
    if (kind < 0 || h->FieldByName("FTI_STATUS")->AsInteger() != records::kStatusProcessed) continue;
    const TStatisticsSlot slot = StatisticsSlot(h->FieldByName("FTI_FECHAEMISION")->AsDateTime(), Today);
    if (slot.Year < 0) continue;
    const bool sales = maintenance::IsSalesKind(kind);
    const int moneda = h->FieldByName("FTI_MONEDA")->AsInteger();
    const TStatisticsBuilder add(slot, kind, Money(*h, "FTI_FACTORCAMBIO"), moneda,
                                 h->FieldByName("FTI_MONEDAPAGO")->AsInteger());
    const double pct1 = Money(*h, "FTI_DESCUENTO1PORCENT"), pct2 = Money(*h, "FTI_DESCUENTO2PORCENT");
    const records::TPaymentEntries entries = Payments(*h);
    maintenance::THeaderAmounts ha;
    ha.TotalNeto = Money(*h, "FTI_TOTALNETO");
    ha.Flete = Money(*h, "FTI_FLETEMONEDA");
    ha.Impuesto1 = Money(*h, "FTI_IMPUESTO1MONTO");
    ha.Impuesto2 = Money(*h, "FTI_IMPUESTO2MONTO");
    ha.Saldo = Money(*h, "FTI_SALDOOPERACION");
    ha.Descuento1 = Money(*h, "FTI_DESCUENTO1MONTO");
    ha.Descuento2 = Money(*h, "FTI_DESCUENTO2MONTO");
    ha.CostoVenta = Money(*h, "FTI_COSTODEVENTA");
    // Entries of kind 4 are summed before HeaderStatAmounts is called, as it takes the finished
    // header amounts. Negative entries count as 0 and do not lower the sum.
    for (const records::TPaymentEntry& e : entries)
      if (e.Kind == 4) ha.Retenciones += std::max(0.0, shell::CurrToReal(e.NationalAmount));
    const maintenance::TStatAmounts header = maintenance::HeaderStatAmounts(ha);
    const std::string party = h->FieldByName("FTI_RESPONSABLE")->AsString();
    if (sales) {
      add.Add(blocks, '2', h->FieldByName("FTI_ZONAVENTA")->AsString(), header);
      add.Add(blocks, '9', party, header);
      for (const records::TPaymentEntry& e : entries) {
        auto card = cards.find(e.Institution);
        // Only entries of kind 3 with a positive amount and a card listed in Starjetas produce
        // card figures.
        if (e.Kind != 3 || e.NationalAmount <= 0 || card == cards.end()) continue;
        maintenance::TStatAmounts a;
        a.NT = shell::CurrToReal(e.NationalAmount);
        // Retention is a percentage of the amount paid: 200 at a retention of 3 gives 6 before
        // rounding.
        a.RT = shell::CurrToReal(
            shell::RoundCurrency(1, 0, true, shell::CurrFromReal(a.NT * card->second.Retention / 100)));
        a.T = shell::CurrToReal(maintenance::ImpuestoTarjeta(card->second.Taxes, e.NationalAmount));
        add.Add(blocks, 'C', e.Institution, a);
      }
    } else {
      add.Add(blocks, 'A', party, header);
    }
    const std::string headerSeller = h->FieldByName("FTI_VENDEDORASIGNADO")->AsString();
    const std::string currency = std::to_string(moneda);
    auto found = lines.find(h->FieldByName("FTI_AUTOINCREMENT")->AsInteger());
    // The party, zone and card rows have been updated by this point, so a header without lines
    // still counts there.
    if (found == lines.end()) continue;
    for (const TLine& line : found->second) {
      auto item = items.find(line.Item);
      // A line whose item is not in Sinventario is left out of every line-based row, including
      // warehouse, currency and seller.
      if (item == items.end()) continue;
      const int classification = item->second.Classification;
      // Products and services move their own figures; an assembled item
      // (2) its product's, as the first of its parts does.
      if (classification != 0 && classification != 2 && classification != 3) continue;
      const maintenance::TStatAmounts amounts = maintenance::LineStatAmounts(sales, line.Amounts, pct1, pct2);
      add.Add(blocks, '1', item->second.Category, amounts);
      // An assembled item adds nothing to a warehouse row, though its category, item, currency and
      // seller rows do move.
      if (classification != 2) add.Add(blocks, '3', std::to_string(line.Warehouse), amounts);
      add.Add(blocks, 'B', line.Item, amounts);
      add.Add(blocks, '4', currency, maintenance::CurrencyStatAmounts(sales, line.Amounts, pct1, pct2));
      // The header's seller stands in when the line names none; if both are blank, Add drops the
      // call.
      add.Add(blocks, '5', line.Seller.empty() ? headerSeller : line.Seller,
              maintenance::SellerStatAmounts(line.Amounts, pct1, pct2));
    }
  }

  AddBankStatistics(Tables, Today, blocks);

  int written = 0;
  for (const auto& [key, values] : blocks) {
    // Figures can cancel out, for instance a sale and its full return in the same month. A block
    // that ends up all zero is not worth a row.
    if (std::all_of(values.begin(), values.end(), [](double v) { return v == 0; })) continue;
    if (!RecordExists(Tables, key.first, key.second)) continue;
    const bool exists = fixed->FindKey({data::TVariant(std::string(1, key.first)), data::TVariant(key.second)});
    // Existing figures win: one non-zero byte in the stored block keeps the whole row as it is.
    // Running this twice therefore does not count documents double, and new documents are not
    // added to a filled block.
    if (exists && !AllZero(shell::ReadBlob(*fixed, "FX_ESTADISTICA"))) continue;
    std::string bytes(maintenance::kStatisticsBlockSize, '\0');
    // The blob holds the doubles in their in-memory byte form, in the index order that Add uses.
    std::memcpy(bytes.data(), values.data(), bytes.size());
    if (exists) {
      // Bytes past the block (none in the demo's rows) stay as they are.
      const std::string old = shell::ReadBlob(*fixed, "FX_ESTADISTICA");
      if (old.size() > bytes.size()) bytes += old.substr(bytes.size());
      // The row edited is the one FindKey positioned on, so nothing may move the cursor of fixed
      // between that call and this one.
      fixed->Edit();
    } else {
      fixed->Append();
      fixed->FieldByName("FX_TIPO")->SetAsString(std::string(1, key.first));
      fixed->FieldByName("FX_CODIGO")->SetAsString(key.second);
    }
    shell::WriteBlob(*fixed, "FX_ESTADISTICA", bytes);
    fixed->Post();
    ++written;
  }
  if (written) Report.Changes.push_back("SFixed: estadísticas de " + std::to_string(written) + " registros");
}

}  // namespace tarvel::demo
