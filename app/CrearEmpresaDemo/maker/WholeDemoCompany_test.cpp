// The whole demo company as the maker program makes it: every code a demo
// row names has its row, the fiscal period holds the day it was made for,
// lines carry their factors, and a second run changes nothing.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CrearEmpresaDemo/maker/DemoTables.h"
#include "app/CrearEmpresaDemo/maker/WholeDemoCompany.h"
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

// The day the demo is made for: not the day the test runs, and one whose
// year is neither the parameters' initial captions' nor the fixed dates'
// of the demo rows.
TDateTime MadeFor() {
  TDateTime d = 0;
  TryEncodeDate(2031, 2, 14, d);
  return d;
}

// The demo made once for every test of this program.
class WholeDemoCompanyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new os::testing::TTestFolder();
    report = new TWholeDemoReport(MakeWholeDemoCompany(folder->Path(), MadeFor()));
  }
  static void TearDownTestSuite() {
    delete report;
    delete folder;
    report = nullptr;
    folder = nullptr;
  }
  static os::testing::TTestFolder* folder;
  static TWholeDemoReport* report;
};
os::testing::TTestFolder* WholeDemoCompanyTest::folder = nullptr;
TWholeDemoReport* WholeDemoCompanyTest::report = nullptr;

// Every value of Field on the rows of Base that Applies (all rows when not
// given), as text; empty values are left out.
using TRowTest = std::function<bool(TTarvelTable&)>;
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
  std::set<std::string> values;
  std::unique_ptr<TTarvelTable> t = Tables.Open(Base);
  for (t->First(); !t->Eof(); t->Next())
    if (Applies(*t))
      values.insert(t->FieldByName(Party)->AsString() + " / " + t->FieldByName(Document)->AsString());
  return values;
}

int IntOf(TTarvelTable& t, const char* Field) { return t.FieldByName(Field)->AsInteger(); }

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
  const TRowTest warehouse = [](TTarvelTable& t) { return t.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger() != 0; };
  const TRowTest target = [](TTarvelTable& t) { return t.FieldByName("FDI_DEPOSITOTARGET")->AsInteger() != 0; };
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

TEST_F(WholeDemoCompanyTest, EveryValueOfEveryRelationNamesAnExistingRow) {
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  for (const TRelation& r : Relations()) {
    SCOPED_TRACE(r.Name);
    const std::set<std::string> values = Values(tables, r.Child, r.Field, r.Applies);
    EXPECT_FALSE(values.empty()) << "the demo holds no row of the relation";
    const std::set<std::string> keys = Values(tables, r.Parent, r.Key);
    for (const std::string& v : values) EXPECT_TRUE(keys.count(v)) << r.Child << "." << r.Field << " = " << v;
  }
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
    bool (*IsKind)(int);
  } ledgers[] = {{"receivable to document", "Scuentasxcobrar", "FCC_", records::IsSalesKind},
                 {"payable to document", "Scuentasxpagar", "FCP_", records::IsPurchaseKind}};
  for (const auto& r : ledgers) {
    SCOPED_TRACE(r.Name);
    const std::string p = r.Prefix;
    const std::set<std::string> named =
        PartyDocuments(tables, r.Ledger, p + "RESPONSABLE", p + "NUMERO2",
                       [&p](TTarvelTable& t) { return IntOf(t, (p + "TIPOTRANSACCION").c_str()) == 1; });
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
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  const struct {
    const char* Ledger;
    std::string Prefix;
    int Kind;
  } cases[] = {{"Scuentasxcobrar", "FCC_", 11}, {"Scuentasxpagar", "FCP_", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ledger);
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
  EXPECT_TRUE(ledger.count("P0001 / CP000002"));
}

TEST_F(WholeDemoCompanyTest, ClientsAndSuppliersCarryTaxpayerNumbers) {
  TDemoTables tables(folder->Path(), "k7DemoTestSession");
  for (const auto& [base, fieldPrefix] : {std::pair{"Sclientes", "FC_"}, std::pair{"Sproveedor", "FP_"}}) {
    SCOPED_TRACE(base);
    const std::string prefix = fieldPrefix;
    const std::set<std::string> codes = Values(tables, base, prefix + "CODIGO");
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
  ASSERT_TRUE(p->FindKey({data::TVariant(std::string())}));
  const TDateTime day = MadeFor();
  const double start = p->FieldByName("FECHA_INICIOPERIODO")->AsDateTime();
  const double end = p->FieldByName("FECHA_FINALPERIODO")->AsDateTime();
  TDateTime first = 0, last = 0;
  TryEncodeDate(2031, 1, 1, first);
  TryEncodeDate(2031, 12, 31, last);
  EXPECT_EQ(start, first);
  EXPECT_EQ(end, last);
  EXPECT_LE(start, day);
  EXPECT_GE(end, day);
  EXPECT_EQ(p->FieldByName("NAMEPERIODO")->AsString(), "Ejercicio 2031");
  EXPECT_EQ(p->FieldByName("ESTADANO2000")->AsString(), "Año 2031");
  EXPECT_EQ(p->FieldByName("ESTADANO1999")->AsString(), "Año 2030");
  EXPECT_EQ(p->FieldByName("ESTADANO1998")->AsString(), "Año 2029");
  const std::string bytes = shell::ReadBlob(*p, "DESCRIPCIONPERIODOS");
  ASSERT_EQ(bytes.size(), shell::kPeriodLabelTableSize);
  std::array<std::uint8_t, shell::kPeriodLabelTableSize> labels{};
  std::copy(bytes.begin(), bytes.end(), labels.begin());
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
  ASSERT_EQ(invoices.size(), 1u);
  const std::set<std::string> lines = Values(tables, "SDetalleVenta", "FDI_CODIGO", [&](TTarvelTable& t) {
    return invoices.count(t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsString()) > 0;
  });
  EXPECT_EQ(lines, (std::set<std::string>{"ITEM01"}));
}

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
    EXPECT_GT(lines, 0);
  }
}

// A second run, as `make run` does on every start, writes no row; a run
// on a folder the older maker made (the layers' rows without the joins)
// gives it what the new one has.
TEST_F(WholeDemoCompanyTest, ASecondRunChangesNothing) {
  const TWholeDemoReport again = MakeWholeDemoCompany(folder->Path(), MadeFor());
  EXPECT_TRUE(again.Tables.TablesCreated.empty());
  EXPECT_TRUE(again.Tables.RowsWritten.empty());
  EXPECT_TRUE(again.Joins.Changes.empty()) << again.Joins.Changes.front();
  EXPECT_FALSE(report->Joins.Changes.empty());
}

// The older maker's folder, where its user had set a period of his own:
// the codes join up, the user's period stays.
TEST(WholeDemoCompanyOldFolder, AFolderOfTheOlderMakerGetsTheJoinsAndKeepsItsOwnPeriod) {
  os::testing::TTestFolder old;
  shell::MakeDemoCompany(old.Path(), WholeDemoWriters());
  TDateTime start = 0, end = 0;
  TryEncodeDate(2030, 7, 1, start);
  TryEncodeDate(2031, 6, 30, end);
  {
    TDemoTables tables(old.Path(), "k7DemoOldSession");
    std::unique_ptr<TTarvelTable> p = tables.Open("SSistema");
    ASSERT_TRUE(p->FindKey({data::TVariant(std::string())}));
    p->Edit();
    p->FieldByName("FECHA_INICIOPERIODO")->SetAsDateTime(start);
    p->FieldByName("FECHA_FINALPERIODO")->SetAsDateTime(end);
    p->FieldByName("NAMEPERIODO")->SetAsString("Ejercicio fiscal 2030-2031");
    p->Post();
  }
  const TDemoJoinReport joins = JoinDemoCompany(old.Path(), MadeFor());
  EXPECT_FALSE(joins.Changes.empty());
  EXPECT_TRUE(JoinDemoCompany(old.Path(), MadeFor()).Changes.empty());
  TDemoTables tables(old.Path(), "k7DemoOldSession");
  const std::set<std::string> items = Values(tables, "Sinventario", "FI_CODIGO");
  for (const std::string& code : Values(tables, "SDetalleVenta", "FDI_CODIGO")) EXPECT_TRUE(items.count(code)) << code;
  std::unique_ptr<TTarvelTable> p = tables.Open("SSistema");
  ASSERT_TRUE(p->FindKey({data::TVariant(std::string())}));
  EXPECT_EQ(p->FieldByName("FECHA_INICIOPERIODO")->AsDateTime(), start);
  EXPECT_EQ(p->FieldByName("FECHA_FINALPERIODO")->AsDateTime(), end);
  EXPECT_EQ(p->FieldByName("NAMEPERIODO")->AsString(), "Ejercicio fiscal 2030-2031");
  EXPECT_EQ(p->FieldByName("ESTADANO2000")->AsString(), "Año 2031");
}

}  // namespace
}  // namespace tarvel::demo
