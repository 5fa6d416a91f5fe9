// The whole demo company as the maker program makes it: every code a demo
// row names has its row, the fiscal period holds the day it was made for,
// lines carry their factors, and a second run changes nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CrearEmpresaDemo/maker/DemoTables.h"
#include "app/CrearEmpresaDemo/maker/WholeDemoCompany.h"
#include "app/CrearEmpresaDemo/maker/WholeDemoFolder_testutil.h"
#include "app/records/core/OperationRules.h"
#include "app/records/core/PaymentEntry.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::demo {
namespace {

// The day the expected figures are worked out for. A rerun on the shared folder must be given this
// same day, since the period and the statistics are made for it.
TDateTime MadeFor() { return testing::DemoTestDay(); }

// The shared demo folder, as a test folder shows its path.
struct TSharedDemoFolder {
  const std::string& Path() const { return testing::WholeDemoFolder(); }
};

// The demo made once for the test program (the report windows' test works
// on copies of it).
class WholeDemoCompanyTest : public ::testing::Test {
 protected:
  // Keeps the address of the first run's report, which the helper returns by reference, so that
  // the rerun test can still look at what that run changed.
  static void SetUpTestSuite() { report = &testing::WholeDemoMade(); }
  static constexpr TSharedDemoFolder kFolder{};
  static constexpr const TSharedDemoFolder* folder = &kFolder;
  static const TWholeDemoReport* report;
};
// This plain static member needs a definition outside the class; the constexpr ones are implicitly
// inline and need none.
const TWholeDemoReport* WholeDemoCompanyTest::report = nullptr;

// Every value of Field on the rows of Base that Applies (all rows when not
// given), as text; empty values are left out.
using TRowTest = std::function<bool(TTarvelTable&)>;
// Walks the whole table and collects into a set, so duplicates fold into one entry. A table that
// does not open fails the test and gives an empty set; a loop over an empty set checks nothing,
// which is why callers also expect the set not to be empty. Applies looks at the current row and
// must not move the table.
std::set<std::string> Values(TDemoTables& Tables, const std::string& Base, const std::string& Field,
                             const TRowTest& Applies = nullptr) {
  std::set<std::string> values;
  std::unique_ptr<TTarvelTable> t = Tables.Open(Base);
  EXPECT_TRUE(t) << Base;
  if (!t) return values;
  for (t->First(); !t->Eof(); t->Next()) {
    if (Applies && !Applies(*t)) continue;
    const std::string v = t->FieldByName(Field)->AsString();
    if (!v.empty()) values.insert(v);
  }
  return values;
}

// What the payment entries of the headers name (Of gives an entry's
// value; empty values and entries Applies refuses are left out).
using TEntryTest = std::function<bool(const records::TPaymentEntry&)>;
// Of is a pointer to a string member of TPaymentEntry, so one walk serves both currency codes and
// institutions. A header can carry several entries in its FTI_FORMADEPAGO blob; each is decoded
// and judged separately, and a header with an empty blob is passed over.
std::set<std::string> PaymentValues(TDemoTables& Tables, std::string records::TPaymentEntry::*Of,
                                    const TEntryTest& Applies) {
  std::set<std::string> codes;
  std::unique_ptr<TTarvelTable> t = Tables.Open("SOperacionInv");
  for (t->First(); !t->Eof(); t->Next()) {
    const std::string bytes = shell::ReadBlob(*t, "FTI_FORMADEPAGO");
    if (bytes.empty()) continue;
    const records::TPaymentEntries entries = records::DecodePaymentEntries(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    for (const records::TPaymentEntry& e : entries)
      if (!(e.*Of).empty() && Applies(e)) codes.insert(e.*Of);
  }
  return codes;
}

// Party and document of the rows of Base that Applies, as one text.
std::set<std::string> PartyDocuments(TDemoTables& Tables, const std::string& Base, const std::string& Party,
                                     const std::string& Document, const TRowTest& Applies) {
  // The pair is kept as one text, such as "P0001 / CP000002", so that a document number matches
  // only together with its own party. Applies has no default here and is called without a check,
  // so it must hold a function.
  std::set<std::string> values;
  std::unique_ptr<TTarvelTable> t = Tables.Open(Base);
  for (t->First(); !t->Eof(); t->Next())
    if (Applies(*t))
      values.insert(t->FieldByName(Party)->AsString() + " / " + t->FieldByName(Document)->AsString());
  return values;
}

int IntOf(TTarvelTable& t, const char* Field) { return t.FieldByName(Field)->AsInteger(); }

// One foreign key to check: each non-empty value of Child.Field, on the rows that Applies accepts,
// must occur as Parent.Key.
struct TRelation {
  const char* Name;
  const char* Child;
  const char* Field;
  TRowTest Applies;  // nullptr: every row
  const char* Parent;
  const char* Key;
};

// Every relation of the demo's rows, one case each.
const std::vector<TRelation>& Relations() {
  // A warehouse number of 0 reads as the text "0", which Values would not drop as empty, so lines
  // with 0 have to be left out here. The target warehouse below needs the same test.
  const TRowTest warehouse = [](TTarvelTable& t) { return t.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger() != 0; };
  const TRowTest target = [](TTarvelTable& t) { return t.FieldByName("FDI_DEPOSITOTARGET")->AsInteger() != 0; };
  // Built once, on the first call; the two row tests above are copied into it, so it does not
  // depend on those locals afterwards. Stock rows under warehouse "-1" are left out of the stock
  // to warehouse relation.
  static const std::vector<TRelation> relations = {
      {"sales line to item", "SDetalleVenta", "FDI_CODIGO", nullptr, "Sinventario", "FI_CODIGO"},
      {"purchase line to item", "SDetalleCompra", "FDI_CODIGO", nullptr, "Sinventario", "FI_CODIGO"},
      {"inventory line to item", "SDetalleInv", "FDI_CODIGO", nullptr, "Sinventario", "FI_CODIGO"},
      {"sales line to warehouse", "SDetalleVenta", "FDI_DEPOSITOSOURCE", warehouse, "Sdepositos", "FDP_CODIGO"},
      {"purchase line to warehouse", "SDetalleCompra", "FDI_DEPOSITOSOURCE", warehouse, "Sdepositos", "FDP_CODIGO"},
      {"inventory line to warehouse", "SDetalleInv", "FDI_DEPOSITOSOURCE", warehouse, "Sdepositos", "FDP_CODIGO"},
      {"inventory line to target warehouse", "SDetalleInv", "FDI_DEPOSITOTARGET", target, "Sdepositos",
       "FDP_CODIGO"},
      {"sales document to client", "SOperacionInv", "FTI_RESPONSABLE",
       [](TTarvelTable& t) { return records::IsSalesKind(IntOf(t, "FTI_TIPO")); }, "Sclientes", "FC_CODIGO"},
      {"purchase document to supplier", "SOperacionInv", "FTI_RESPONSABLE",
       [](TTarvelTable& t) { return records::IsPurchaseKind(IntOf(t, "FTI_TIPO")); }, "Sproveedor", "FP_CODIGO"},
      {"receivable to client", "Scuentasxcobrar", "FCC_RESPONSABLE", nullptr, "Sclientes", "FC_CODIGO"},
      {"payable to supplier", "Scuentasxpagar", "FCP_RESPONSABLE", nullptr, "Sproveedor", "FP_CODIGO"},
      {"item statistics to item", "SFixed", "FX_CODIGO",
       [](TTarvelTable& t) { return t.FieldByName("FX_TIPO")->AsString() == "B"; }, "Sinventario", "FI_CODIGO"},
      {"bank statistics to account", "SFixed", "FX_CODIGO",
       [](TTarvelTable& t) { return t.FieldByName("FX_TIPO")->AsString() == "6"; }, "Sbancos", "FB_NOCUENTA"},
      {"stock to item", "SinvDep", "FT_CODIGOPRODUCTO", nullptr, "Sinventario", "FI_CODIGO"},
      {"stock to warehouse", "SinvDep", "FT_CODIGODEPOSITO",
       [](TTarvelTable& t) { return t.FieldByName("FT_CODIGODEPOSITO")->AsString() != "-1"; }, "Sdepositos",
       "FDP_CODIGO"},
      {"client history to client", "SHistoricoCliente", "FHC_CODIGO", nullptr, "Sclientes", "FC_CODIGO"},
      {"client history to item", "SHistoricoCliente", "FHC_CODEPRODUCTO", nullptr, "Sinventario", "FI_CODIGO"},
      {"items bought to supplier", "Sprovinvent", "FTP_CODPROVEEDOR", nullptr, "Sproveedor", "FP_CODIGO"},
      {"items bought to item", "Sprovinvent", "FTP_CODEPRODUCTO", nullptr, "Sinventario", "FI_CODIGO"},
      {"composite to item", "Scompuesto", "FC_CODIGOC", nullptr, "Sinventario", "FI_CODIGO"},
      {"composite part to item", "Scompuesto", "FC_CODIGOP", nullptr, "Sinventario", "FI_CODIGO"},
      {"document part to item", "SDetallePartes", "FDC_CODEPARTE", nullptr, "Sinventario", "FI_CODIGO"},
      {"document part's composite to item", "SDetallePartes", "FDC_CODEPRODUCTO", nullptr, "Sinventario",
       "FI_CODIGO"},
      {"serial to item", "Sseriales", "FS_CODIGOP", nullptr, "Sinventario", "FI_CODIGO"},
  };
  return relations;
}

// Runs three kinds of check: the plain column relations of the list, the codes held inside the
// payment blobs, and the ledger rows that name a document by party and number together. Each
// compares a set of named values with the set of existing keys.
TEST_F(WholeDemoCompanyTest, EveryValueOfEveryRelationNamesAnExistingRow) {
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  for (const TRelation& r : Relations()) {
    SCOPED_TRACE(r.Name);
    const std::set<std::string> values = Values(tables, r.Child, r.Field, r.Applies);
    // Without this, a relation whose child rows had vanished would pass, because the loop below
    // would have nothing to look up.
    EXPECT_FALSE(values.empty()) << "the demo holds no row of the relation";
    const std::set<std::string> keys = Values(tables, r.Parent, r.Key);
    for (const std::string& v : values) EXPECT_TRUE(keys.count(v)) << r.Child << "." << r.Field << " = " << v;
  }
  // Payment codes stand inside a blob and not in a column, so they cannot go through Relations;
  // PaymentValues decodes them, and the lookup in the parent table is then the same.
  const struct {
    const char* Name;
    std::string records::TPaymentEntry::*Of;
    TEntryTest Applies;
    const char *Parent, *Key;
  } payments[] = {
      {"payment to currency", &records::TPaymentEntry::CurrencyCode,
       [](const records::TPaymentEntry&) { return true; }, "Smoneda", "FM_CODE"},
      // cheques and debit cards name a bank
      {"payment to bank", &records::TPaymentEntry::Institution,
       [](const records::TPaymentEntry& e) { return (e.Kind == 1 || e.Kind == 2) && !e.Additional; }, "Sbancos",
       "FB_NOCUENTA"}};
  for (const auto& r : payments) {
    SCOPED_TRACE(r.Name);
    const std::set<std::string> keys = Values(tables, r.Parent, r.Key);
    const std::set<std::string> named = PaymentValues(tables, r.Of, r.Applies);
    EXPECT_FALSE(named.empty());
    for (const std::string& c : named) EXPECT_TRUE(keys.count(c)) << c;
  }
  // A ledger's invoice row names its client's or supplier's document.
  const struct {
    const char *Name, *Ledger, *Prefix;
    // Chooses the headers of the ledger's side by kind: sales kinds for receivables, purchase
    // kinds for payables.
    bool (*IsKind)(int);
  } ledgers[] = {{"receivable to document", "Scuentasxcobrar", "FCC_", records::IsSalesKind},
                 {"payable to document", "Scuentasxpagar", "FCP_", records::IsPurchaseKind}};
  for (const auto& r : ledgers) {
    SCOPED_TRACE(r.Name);
    const std::string p = r.Prefix;
    // Only rows of transaction type 1, the invoice rows, are taken; other ledger rows need not
    // name a document.
    const std::set<std::string> named =
        PartyDocuments(tables, r.Ledger, p + "RESPONSABLE", p + "NUMERO2",
                       [&p](TTarvelTable& t) { return IntOf(t, (p + "TIPOTRANSACCION").c_str()) == 1; });
    // The headers are taken whatever their status, unlike the next test, which starts from
    // processed documents and looks in the other direction, from document to ledger.
    const std::set<std::string> documents =
        PartyDocuments(tables, "SOperacionInv", "FTI_RESPONSABLE", "FTI_DOCUMENTO",
                       [&r](TTarvelTable& t) { return r.IsKind(IntOf(t, "FTI_TIPO")); });
    EXPECT_FALSE(named.empty());
    for (const std::string& d : named) EXPECT_TRUE(documents.count(d)) << d;
  }
}

// Every processed sales invoice and purchase of a client or supplier
// stands in its ledger, so that the statements show them.
TEST_F(WholeDemoCompanyTest, EveryProcessedInvoiceStandsInItsLedger) {
  // The session name is the same in each test of the suite; that works because tables is freed at
  // the end of a test, before the next one opens its session.
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  const struct {
    const char* Ledger;
    std::string Prefix;
    int Kind;
  } cases[] = {{"Scuentasxcobrar", "FCC_", 11}, {"Scuentasxpagar", "FCP_", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ledger);
    // Kind 11 is the sales invoice and 6 the purchase; status 1 marks it processed. Documents
    // without a party are left out, as there is no client or supplier whose ledger could hold
    // them.
    const std::set<std::string> invoices = PartyDocuments(
        tables, "SOperacionInv", "FTI_RESPONSABLE", "FTI_DOCUMENTO",
        [&c](TTarvelTable& t) {
          return IntOf(t, "FTI_TIPO") == c.Kind && IntOf(t, "FTI_STATUS") == 1 &&
                 !t.FieldByName("FTI_RESPONSABLE")->AsString().empty();
        });
    const std::set<std::string> ledger =
        PartyDocuments(tables, c.Ledger, c.Prefix + "RESPONSABLE", c.Prefix + "NUMERO2",
                       [&c](TTarvelTable& t) { return IntOf(t, (c.Prefix + "TIPOTRANSACCION").c_str()) == 1; });
    EXPECT_FALSE(invoices.empty());
    for (const std::string& i : invoices) EXPECT_TRUE(ledger.count(i)) << i;
  }
  // The supplier P0001's purchases stand in its statement.
  const std::set<std::string> ledger = PartyDocuments(tables, "Scuentasxpagar", "FCP_RESPONSABLE", "FCP_NUMERO2",
                                                      [](TTarvelTable&) { return true; });
  // This looks for one known purchase by name and accepts any transaction type, so it holds apart
  // from the filters used above.
  EXPECT_TRUE(ledger.count("P0001 / CP000002"));
}

TEST_F(WholeDemoCompanyTest, ClientsAndSuppliersCarryTaxpayerNumbers) {
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  for (const auto& [base, fieldPrefix] : {std::pair{"Sclientes", "FC_"}, std::pair{"Sproveedor", "FP_"}}) {
    SCOPED_TRACE(base);
    // The copy to std::string is what lets the field names be joined with + below; two character
    // pointers cannot be added.
    const std::string prefix = fieldPrefix;
    const std::set<std::string> codes = Values(tables, base, prefix + "CODIGO");
    // Collects the codes of the rows with a taxpayer number. Comparing this set with the set of
    // all codes shows in the failure message which client or supplier lacks one.
    const std::set<std::string> withNumber = Values(tables, base, prefix + "CODIGO", [&prefix](TTarvelTable& t) {
      return !t.FieldByName(prefix + "RIF")->AsString().empty();
    });
    EXPECT_FALSE(codes.empty());
    EXPECT_EQ(withNumber, codes);
  }
}

TEST_F(WholeDemoCompanyTest, TheFiscalPeriodHoldsTheDayWithItsLabels) {
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  std::unique_ptr<TTarvelTable> p = tables.Open("SSistema");
  // Positions the table on the parameters' main row, which all the reads below use; the assertion
  // stops the test when the row is missing, as the fields would then belong to no known row.
  ASSERT_TRUE(p->FindKey({data::TVariant(std::string())}));
  const TDateTime day = MadeFor();
  const double start = p->FieldByName("FECHA_INICIOPERIODO")->AsDateTime();
  const double end = p->FieldByName("FECHA_FINALPERIODO")->AsDateTime();
  TDateTime first = 0, last = 0;
  // January 1 and December 31 of 2031 are the exact bounds expected; the two comparisons with day
  // then show that the period really holds the day the demo was made for.
  TryEncodeDate(2031, 1, 1, first);
  TryEncodeDate(2031, 12, 31, last);
  EXPECT_EQ(start, first);
  EXPECT_EQ(end, last);
  EXPECT_LE(start, day);
  EXPECT_GE(end, day);
  EXPECT_EQ(p->FieldByName("NAMEPERIODO")->AsString(), "Ejercicio 2031");
  // The year in these field names is not the year they label: ESTADANO2000 holds the newest of the
  // three years, ESTADANO1999 the one before it and ESTADANO1998 the oldest.
  EXPECT_EQ(p->FieldByName("ESTADANO2000")->AsString(), "Año 2031");
  EXPECT_EQ(p->FieldByName("ESTADANO1999")->AsString(), "Año 2030");
  EXPECT_EQ(p->FieldByName("ESTADANO1998")->AsString(), "Año 2029");
  const std::string bytes = shell::ReadBlob(*p, "DESCRIPCIONPERIODOS");
  // This has to stop the test and not merely fail it: the copy below writes as many bytes as the
  // blob has into an array of fixed size, and a longer blob would run past its end.
  ASSERT_EQ(bytes.size(), shell::kPeriodLabelTableSize);
  std::array<std::uint8_t, shell::kPeriodLabelTableSize> labels{};
  std::copy(bytes.begin(), bytes.end(), labels.begin());
  // Labels run from the oldest year, slot = 12 * (year - 2029) + month - 1, so February 2031 is 12
  // * 2 + 1 = 25. The statistics blocks count their years the other way, with 0 as the newest.
  const struct {
    int Slot;
    const char* Label;
  } cases[] = {{0, "Enero 2029"}, {11, "Diciembre 2029"}, {12, "Enero 2030"}, {24, "Enero 2031"},
               {25, "Febrero 2031"}, {35, "Diciembre 2031"}};
  for (const auto& c : cases) EXPECT_EQ(shell::PeriodLabel(labels, c.Slot), c.Label) << c.Slot;
}

// The period holds a document: the cash invoice of the day, with its line.
TEST_F(WholeDemoCompanyTest, ThePeriodHoldsAnInvoiceOfTheDay) {
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  const std::set<std::string> invoices = Values(tables, "SOperacionInv", "FTI_AUTOINCREMENT", [](TTarvelTable& t) {
    return IntOf(t, "FTI_TIPO") == 11 && t.FieldByName("FTI_DOCUMENTO")->AsString() == kDemoCurrentInvoice &&
           t.FieldByName("FTI_FECHAEMISION")->AsDateTime() == MadeFor();
  });
  // Exactly one header must match; its internal number is then the key by which the lines are
  // found.
  ASSERT_EQ(invoices.size(), 1u);
  // Header and line numbers are compared as text, since Values returns text. The result is a set
  // of item codes, so it says that ITEM01 is the only item, not how many lines there are.
  const std::set<std::string> lines = Values(tables, "SDetalleVenta", "FDI_CODIGO", [&](TTarvelTable& t) {
    return invoices.count(t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsString()) > 0;
  });
  EXPECT_EQ(lines, (std::set<std::string>{"ITEM01"}));
}

// Both factors are multipliers, so a zero would wipe out the units or the amount of its line; they
// must be above 0 on every line of the three detail tables.
TEST_F(WholeDemoCompanyTest, EveryLineCarriesItsUnitAndExchangeFactors) {
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  for (const char* base : {"SDetalleVenta", "SDetalleCompra", "SDetalleInv"}) {
    SCOPED_TRACE(base);
    std::unique_ptr<TTarvelTable> t = tables.Open(base);
    int lines = 0;
    for (t->First(); !t->Eof(); t->Next(), ++lines) {
      const std::string line = t->FieldByName("FDI_DOCUMENTO")->AsString();
      EXPECT_GT(t->FieldByName("FDI_UNDDESCARGA")->AsFloat(), 0) << line;
      EXPECT_GT(t->FieldByName("FDI_FACTORCAMBIO")->AsCurrency(), 0) << line;
    }
    // Shows that the loop has seen lines; an empty table would otherwise pass.
    EXPECT_GT(lines, 0);
  }
}

// The statistics of a record: year y, row r, column c of its block, as
// Currency (the block's doubles rounded to four decimals); empty when the
// record has no statistics row.
struct TStoredStatistics {
  // Tells a record without a statistics row from one whose figures are zero, since At gives 0 in
  // both cases.
  bool Found = false;
  std::string Bytes;
  std::int64_t At(int Year, int Row, int Column) const {
    // The block is doubles in a row, 21 columns to a row and 17 rows to a year. Year 0, row 16,
    // column 3 is number 16 * 21 + 3 = 339, at byte 2712.
    const std::size_t i = static_cast<std::size_t>(((Year * 17) + Row) * 21 + Column) * 8;
    double v = 0;
    // A place beyond the end of a short or empty block reads as 0. The bytes are copied out
    // because a string's buffer promises no alignment for a double.
    if (i + 8 <= Bytes.size()) std::memcpy(&v, Bytes.data() + i, 8);
    return std::llround(v * 10000);
  }
};
// SFixed is searched by kind and code together, as the same code may stand under several kinds.
// The blob is read into a string, so the result stays usable after the table is closed.
TStoredStatistics StoredStatistics(TDemoTables& Tables, char Kind, const std::string& Code) {
  TStoredStatistics s;
  std::unique_ptr<TTarvelTable> f = Tables.Open("SFixed");
  if (f->FindKey({data::TVariant(std::string(1, Kind)), data::TVariant(Code)})) {
    s.Found = true;
    s.Bytes = shell::ReadBlob(*f, "FX_ESTADISTICA");
  }
  return s;
}

// A processed sales invoice or purchase as the statistics read it.
struct TDemoDocument {
  int Type = 0;
  TDateTime Date = 0;
  std::string Party, Zone, Seller;
  std::int64_t Base = 0;  // net total less freight and taxes
  struct TLine {
    // This seller is the line's own and may be empty; the seller case then falls back on the
    // header's.
    std::string Item, Category, Seller;
    int Warehouse = 0;
    std::int64_t Units = 0, Amount = 0;  // Currency
  };
  std::vector<TLine> Lines;
};
// Works in three passes whose order matters: categories by item first, because the lines copy
// them; then the lines by operation number; then the headers, which pick up their lines. The
// result follows the header table's order and holds documents of all dates, so the callers apply
// the date limits.
std::vector<TDemoDocument> ProcessedDocuments(TDemoTables& Tables) {
  std::map<std::string, std::string> categories;
  std::unique_ptr<TTarvelTable> inv = Tables.Open("Sinventario");
  for (inv->First(); !inv->Eof(); inv->Next())
    categories[inv->FieldByName("FI_CODIGO")->AsString()] = inv->FieldByName("FI_CATEGORIA")->AsString();
  // Sales and purchase lines can share this map because both name a header of the one table
  // SOperacionInv by its internal number.
  std::map<int, std::vector<TDemoDocument::TLine>> lines;
  for (const char* base : {"SDetalleVenta", "SDetalleCompra"}) {
    std::unique_ptr<TTarvelTable> l = Tables.Open(base);
    for (l->First(); !l->Eof(); l->Next()) {
      TDemoDocument::TLine line;
      line.Item = l->FieldByName("FDI_CODIGO")->AsString();
      line.Category = categories[line.Item];
      line.Seller = l->FieldByName("FDI_VENDEDORASIGNADO")->AsString();
      line.Warehouse = IntOf(*l, "FDI_DEPOSITOSOURCE");
      const double quantity = l->FieldByName("FDI_CANTIDAD")->AsFloat();
      // Units are scaled to four decimals by hand: a quantity of 2 with a factor of 1 gives 20000.
      line.Units = std::llround(quantity * l->FieldByName("FDI_UNDDESCARGA")->AsFloat() * 10000);
      const bool sales = std::string(base) == "SDetalleVenta";
      // AsCurrency is already scaled by 10000, so the quantity multiplies it directly: 2 at a
      // price of 15 gives 2 * 150000 = 300000, which stands for 30. Sales take the discounted
      // price, purchases the operation's cost.
      line.Amount = std::llround(quantity * l->FieldByName(sales ? "FDI_PRECIOCONDESCUENTO" : "FDI_COSTOOPERACION")
                                                ->AsCurrency());
      // Purchases count the quantity as entered, without the unit factor, so this replaces the
      // value set above.
      if (!sales) line.Units = std::llround(quantity * 10000);
      lines[IntOf(*l, "FDI_OPERACION_AUTOINCREMENT")].push_back(line);
    }
  }
  std::vector<TDemoDocument> documents;
  std::unique_ptr<TTarvelTable> h = Tables.Open("SOperacionInv");
  for (h->First(); !h->Eof(); h->Next()) {
    const int type = IntOf(*h, "FTI_TIPO");
    if ((type != 11 && type != 6) || IntOf(*h, "FTI_STATUS") != 1) continue;
    TDemoDocument d;
    d.Type = type;
    d.Date = h->FieldByName("FTI_FECHAEMISION")->AsDateTime();
    d.Party = h->FieldByName("FTI_RESPONSABLE")->AsString();
    d.Zone = h->FieldByName("FTI_ZONAVENTA")->AsString();
    d.Seller = h->FieldByName("FTI_VENDEDORASIGNADO")->AsString();
    // All four figures are Currency integers, so the subtraction is exact: a total of 120 with 4
    // of freight and 16 of first tax leaves 100, held as 1000000.
    d.Base = h->FieldByName("FTI_TOTALNETO")->AsCurrency() - h->FieldByName("FTI_FLETEMONEDA")->AsCurrency() -
             h->FieldByName("FTI_IMPUESTO1MONTO")->AsCurrency() - h->FieldByName("FTI_IMPUESTO2MONTO")->AsCurrency();
    // A header without lines gets an empty list, and so adds nothing to item, category, warehouse
    // or seller figures.
    d.Lines = lines[IntOf(*h, "FTI_AUTOINCREMENT")];
    documents.push_back(std::move(d));
  }
  return documents;
}

// The statistics hold the processed documents of the three years up to
// the day the demo is made for: a month before the day's in its month's
// row of its year, the day's month in the open period (row 16). Each case
// is one figure of one record, summed from the documents.
TEST_F(WholeDemoCompanyTest, TheStatisticsHoldTheThreeYearsOfDocuments) {
  // Sums the expected figures again from headers and lines, independently of the code that filled
  // the blocks, and compares them cell by cell. The last part does the same for the bank account
  // from its transactions.
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  const std::vector<TDemoDocument> documents = ProcessedDocuments(tables);
  using TDocument = TDemoDocument;
  using TLine = TDemoDocument::TLine;
  // A count of one in the scale of At, which multiplies the stored doubles by 10000.
  constexpr std::int64_t kOne = 10000;
  const auto sale = [](const TDocument& d) { return d.Type == 11; };
  const auto purchase = [](const TDocument& d) { return d.Type == 6; };
  // Kind and Code find the record's block and Column the figure in it; Of chooses the documents
  // and Share says what each adds.
  struct TCase {
    const char* Name;
    char Kind;
    std::string Code;
    int Column;
    // A document's share of the figure, for the documents of Of.
    std::function<bool(const TDocument&)> Of;
    std::function<std::int64_t(const TDocument&)> Share;
  };
  // Makes a share function that sums one field over the lines Which accepts. Which and Field are
  // captured by value because the function made here is called long after this one has returned.
  const auto lines = [](std::function<bool(const TLine&)> Which, std::int64_t TLine::*Field) {
    return [Which, Field](const TDocument& d) {
      std::int64_t sum = 0;
      for (const TLine& l : d.Lines)
        if (Which(l)) sum += l.*Field;
      return sum;
    };
  };
  const auto item = [](const char* Code) { return [Code](const TLine& l) { return l.Item == Code; }; };
  const auto count = [](const TDocument&) { return kOne; };
  const auto base = [](const TDocument& d) { return d.Base; };
  const std::vector<TCase> cases = {
      {"client CL0001: invoices", '9', "CL0001", 0, [&](const TDocument& d) { return sale(d) && d.Party == "CL0001"; },
       count},
      {"client CL0002: sales", '9', "CL0002", 3, [&](const TDocument& d) { return sale(d) && d.Party == "CL0002"; },
       base},
      {"supplier P0001: purchases", 'A', "P0001", 0,
       [&](const TDocument& d) { return purchase(d) && d.Party == "P0001"; }, count},
      {"supplier P0002: amount", 'A', "P0002", 3, [&](const TDocument& d) { return purchase(d) && d.Party == "P0002"; },
       base},
      {"item ITEM01: units sold", 'B', "ITEM01", 3, sale, lines(item("ITEM01"), &TLine::Units)},
      {"item ITEM02: sales", 'B', "ITEM02", 4, sale, lines(item("ITEM02"), &TLine::Amount)},
      {"item ITEM03: units bought", 'B', "ITEM03", 1, purchase, lines(item("ITEM03"), &TLine::Units)},
      {"item ITEM01: purchases", 'B', "ITEM01", 2, purchase, lines(item("ITEM01"), &TLine::Amount)},
      {"category CAT01: sales", '1', "CAT01", 4, sale,
       lines([](const TLine& l) { return l.Category == "CAT01"; }, &TLine::Amount)},
      {"warehouse 1: units sold", '3', "1", 3, sale,
       lines([](const TLine& l) { return l.Warehouse == 1; }, &TLine::Units)},
      // a line without a seller is its document's seller's
      {"seller V01: lines", '5', "V01", 0, sale,
       [](const TDocument& d) {
         std::int64_t n = 0;
         // Counts lines, not documents: an invoice with three lines of V01 adds 3. The header's
         // seller stands in only where the line has none.
         for (const TLine& l : d.Lines) n += (l.Seller.empty() ? d.Seller : l.Seller) == "V01" ? kOne : 0;
         return n;
       }},
  };
  int year, month, day;
  DecodeDate(MadeFor(), year, month, day);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // expected[y][row]
    std::map<std::pair<int, int>, std::int64_t> expected;
    for (const TDocument& d : documents) {
      // Documents dated after the demo's day are not in the statistics, so they must not be
      // expected either.
      if (!c.Of(d) || d.Date > MadeFor()) continue;
      int y, m, dd;
      DecodeDate(d.Date, y, m, dd);
      if (y < year - 2) continue;
      // The day's own month goes to row 16 and not to its month's row. For a day in June 2031, a
      // document of June 2031 goes to {0, 16}, one of March 2031 to {0, 2} and one of June 2030 to
      // {1, 5}.
      const int row = y == year && m == month ? 16 : m - 1;
      expected[{year - y, row}] += c.Share(d);
    }
    const TStoredStatistics stored = StoredStatistics(tables, c.Kind, c.Code);
    ASSERT_TRUE(stored.Found);
    for (int y = 0; y < 3; ++y) {
      std::int64_t yearTotal = 0;
      for (int row : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16}) {
        // Indexing the map makes a 0 for a month without documents, so stray figures in the block
        // are caught too. The extra parentheses keep the macro from splitting its arguments at the
        // comma in the braces.
        EXPECT_EQ(stored.At(y, row, c.Column), (expected[{y, row}])) << "year " << y << ", row " << row;
        yearTotal += expected[{y, row}];
      }
      // Each case must have something in each of the three years; otherwise zeros would only be
      // compared with zeros.
      EXPECT_NE(yearTotal, 0) << "no document of year " << y;
    }
  }
  // The bank account's deposits and cheques, each month, from its
  // transactions.
  const std::string account = "0102-0000-0000000020";
  std::map<std::pair<int, int>, std::int64_t> expected;  // (year, row * 100 + column)
  std::unique_ptr<TTarvelTable> moves = tables.Open("Stransbanco");
  for (moves->First(); !moves->Eof(); moves->Next()) {
    if (moves->FieldByName("FTB_BANCO")->AsString() != account) continue;
    const int type = IntOf(*moves, "FTB_TIPO");
    const TDateTime date = moves->FieldByName("FTB_FECHA")->AsDateTime();
    int y, m, dd;
    DecodeDate(date, y, m, dd);
    // Type 0 is a deposit and type 2 a cheque; the other types, later dates and years before the
    // three are passed over.
    if ((type != 0 && type != 2) || date > MadeFor() || y < year - 2) continue;
    // Each type has a pair of columns, count and then amount: 2 and 3 for deposits, 4 and 5 for
    // cheques. The key packs row and column, so the cheque count of row 16 is 1604; with 21
    // columns the two cannot run together.
    const int row = y == year && m == month ? 16 : m - 1, column = type == 0 ? 2 : 4;
    expected[{year - y, row * 100 + column}] += kOne;
    expected[{year - y, row * 100 + column + 1}] += moves->FieldByName("FTB_MONTO")->AsCurrency();
  }
  const TStoredStatistics bank = StoredStatistics(tables, '6', account);
  ASSERT_TRUE(bank.Found);
  for (int y = 0; y < 3; ++y)
    for (int row : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16})
      for (int column : {2, 3, 4, 5}) {
        EXPECT_EQ(bank.At(y, row, column), (expected[{y, row * 100 + column}])) << y << "/" << row << "/" << column;
        // The first month of the oldest year must hold a deposit and a cheque, so the comparison
        // cannot pass on an empty account.
        if (y == 2 && row == 0) {
          EXPECT_NE(bank.At(y, row, column), 0) << column;
        }
      }
}

// A second run, as `make run` does on every start, writes no row; a run
// on a folder the older maker made (the layers' rows without the joins)
// gives it what the new one has.
TEST_F(WholeDemoCompanyTest, ASecondRunChangesNothing) {
  const TWholeDemoReport again = MakeWholeDemoCompany(folder->Path(), MadeFor());
  EXPECT_TRUE(again.Tables.TablesCreated.empty());
  EXPECT_TRUE(again.Tables.RowsWritten.empty());
  // The message is built only when the check fails, and then the list has a first entry, so
  // front() is never called on an empty list.
  EXPECT_TRUE(again.Joins.Changes.empty()) << again.Joins.Changes.front();
  // The first run did report changes, so the empty list of the second means that nothing was left
  // to do.
  EXPECT_FALSE(report->Joins.Changes.empty());
}

// The older maker's folder, where its user had set a period of his own:
// the codes join up, the user's period stays.
TEST(WholeDemoCompanyOldFolder, AFolderOfTheOlderMakerGetsTheJoinsAndKeepsItsOwnPeriod) {
  os::testing::TTestFolder old;
  // Runs the layers' writers alone, without voucher templates, archived history or joins, to give
  // the state that the join pass has to complete.
  shell::MakeDemoCompany(old.Path(), WholeDemoWriters());
  TDateTime start = 0, end = 0;
  TryEncodeDate(2030, 7, 1, start);
  TryEncodeDate(2031, 6, 30, end);
  {
    // The block closes these tables, their databases and the session before the join pass opens
    // the folder. Inside it, p and f are declared after tables and so are freed before it, as
    // TDemoTables requires.
    TDemoTables tables(old.Path(), "k7DemoOldSession");
    std::unique_ptr<TTarvelTable> p = tables.Open("SSistema");
    ASSERT_TRUE(p->FindKey({data::TVariant(std::string())}));
    p->Edit();
    p->FieldByName("FECHA_INICIOPERIODO")->SetAsDateTime(start);
    p->FieldByName("FECHA_FINALPERIODO")->SetAsDateTime(end);
    p->FieldByName("NAMEPERIODO")->SetAsString("Ejercicio fiscal 2030-2031");
    p->Post();
    // The client CL0001 carries figures of its own.
    std::unique_ptr<TTarvelTable> f = tables.Open("SFixed");
    // The client may or may not have a statistics row already; either way the row ends up in a
    // state that takes the new block and is posted once.
    if (f->FindKey({data::TVariant(std::string("9")), data::TVariant(std::string("CL0001"))})) {
      f->Edit();
    } else {
      f->Append();
      f->FieldByName("FX_TIPO")->SetAsString("9");
      f->FieldByName("FX_CODIGO")->SetAsString("CL0001");
    }
    // A whole block is 3 years * 17 rows * 21 columns * 8 bytes = 8568 bytes.
    std::string own(8568, '\0');
    const double seven = 7;
    // Number 5 of the block is year 0, row 0, column 5. A single figure other than zero is enough
    // to make the block the record's own.
    std::memcpy(own.data() + 8 * 5, &seven, 8);
    shell::WriteBlob(*f, "FX_ESTADISTICA", own);
    f->Post();
  }
  const TDemoJoinReport joins = JoinDemoCompany(old.Path(), MadeFor());
  EXPECT_FALSE(joins.Changes.empty());
  // A second pass over the completed folder must find nothing to add, even with the user's own
  // period and figures in place.
  EXPECT_TRUE(JoinDemoCompany(old.Path(), MadeFor()).Changes.empty());
  TDemoTables tables(old.Path(), "k7DemoOldSession");
  const std::set<std::string> items = Values(tables, "Sinventario", "FI_CODIGO");
  for (const std::string& code : Values(tables, "SDetalleVenta", "FDI_CODIGO")) EXPECT_TRUE(items.count(code)) << code;
  std::unique_ptr<TTarvelTable> p = tables.Open("SSistema");
  ASSERT_TRUE(p->FindKey({data::TVariant(std::string())}));
  EXPECT_EQ(p->FieldByName("FECHA_INICIOPERIODO")->AsDateTime(), start);
  EXPECT_EQ(p->FieldByName("FECHA_FINALPERIODO")->AsDateTime(), end);
  EXPECT_EQ(p->FieldByName("NAMEPERIODO")->AsString(), "Ejercicio fiscal 2030-2031");
  // The year label is expected although the period was set by hand, so keeping the period does not
  // stop the labels from being filled.
  EXPECT_EQ(p->FieldByName("ESTADANO2000")->AsString(), "Año 2031");
  // Statistics are filled where a record had none; a record's own stay.
  const TStoredStatistics own = StoredStatistics(tables, '9', "CL0001");
  // The 7 written above, in the scale of At.
  EXPECT_EQ(own.At(0, 0, 5), 70000);
  // The invoice count of the open month stays 0 although CL0001 is the client of the day's
  // invoice: nothing is added to a block that has figures of its own.
  EXPECT_EQ(own.At(0, 16, 0), 0);
  const TStoredStatistics filled = StoredStatistics(tables, '9', "CL0002");
  ASSERT_TRUE(filled.Found);
  // Year 2, row 1, column 0 is the number of invoices in February 2029, which only the join pass
  // can have filled in.
  EXPECT_NE(filled.At(2, 1, 0), 0);
}

}  // namespace
}  // namespace tarvel::demo
