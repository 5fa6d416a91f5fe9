/*
 * Exercises the voiding of sales and purchase documents, its recovery after an interruption and
 * the inquiry on voided documents against real tables in a scratch company. Most tests build rows
 * through the fixture, call Void and then read the tables back with fresh cursors. Where nothing
 * may change, DumpVoidTables is taken before and after and the two texts are compared, so the dump
 * must come after the last row the test adds. The later parts refuse writes, hold a record from
 * another session or kill a child process in mid-voiding, and demand that both folders end up
 * either untouched or fully voided.
 */
#include "app/maintenance/core/DocumentVoiding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <stdexcept>

#include "app/maintenance/core/DocumentVoiding_testutil.h"
#include "app/maintenance/core/VoucherTemplateFile.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/cursor/KillAtWrite_testutil.h"
#include "engine/server/SessionKind_testutil.h"
#include "app/shell/data/DataSettings.h"
#include "app/maintenance/core/VoidedInquiry.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {
namespace {

using data::TVariant;
using testing::TFieldValues;
// Currency values are integers of ten-thousandths: 116 * kVoidUnit is 1,160,000 and stands for
// 116.00, and a literal such as 45000 stands for 4.50. Fields written as a double (116.0) and read
// with AsCurrency come back on this scale.
constexpr Currency kVoidUnit = 10000;

// Fills only the four members the voiding tests look at; the rest keep the defaults of
// TPaymentEntry. An entry that refers to a registered payment form needs its Additional member set
// by the caller afterwards, as the cheque of the retentions test does.
records::TPaymentEntry VoidPaymentEntry(int Kind, Currency Amount, std::string Code = {}, std::string Reference = {}) {
  records::TPaymentEntry e;
  e.Kind = Kind;
  e.NationalAmount = Amount;
  e.Institution = std::move(Code);
  e.Detail = std::move(Reference);
  return e;
}

// Adds to the shared fixture a standard invoice, a loop that fails a voiding at chosen steps and a
// look-up of the archive copy. The parameterized and the killed-process suites further down derive
// from this class, so a change to CashInvoice alters their expected figures and write counts as
// well.
class DocumentVoidingTest : public testing::VoidingFixture {
 protected:
  // The cash invoice of 116.00 (tax 16.00, cost 60.00): 3 units of
  // VITEM1 discharging 12 each with a 40,000-byte memo, and a hidden line
  // of 1 unit.
  int CashInvoice(const std::string& Number = "00000101") {
    // The order matters: the item, its stock row and the client's statistics row exist before the
    // document, so the voiding finds rows to update instead of having to make them. The opening
    // stock of 10 is the base of the 47 expected later.
    AddItem("VITEM1", 0, 0);
    SetStock("VITEM1", "1", 10);
    AddStatisticsRow("9", "C0001");
    // The amounts are chosen so that each statistic gets a figure of its own: 116 with tax, 16 of
    // tax, 100 without it, and 40 of profit once the cost of 60 is taken off.
    const int d = AddDocument(11, Number, "C0001",
                              {{"FTI_TOTALNETO", 116.0},
                               {"FTI_IMPUESTO1MONTO", 16.0},
                               {"FTI_COSTODEVENTA", 60.0},
                               {"FTI_NITCLIENTE", std::string("NIT-1")},
                               {"FTI_TELEFONOCONTACTO", std::string("555")}});
    SetPayments(d, {VoidPaymentEntry(0, 116 * kVoidUnit)});
    // AddLine answers the line's own key, which is needed on the next line to attach the memo to
    // this line and not to the hidden one.
    const int line = AddLine("SDetalleVenta.DAT", d, Number, "VITEM1",
                             {{"FDI_CANTIDAD", 3.0}, {"FDI_UNDDESCARGA", 12.0}, {"FDI_PRECIOCONDESCUENTO", 33.0}});
    SetBlob("SDetalleVenta.DAT", "", {TVariant(line)}, "FDI_MEMODETALLE", Memo());
    // The hidden line keeps apart two rules that would otherwise look alike: it is left out of the
    // archive, yet its unit still returns to stock and the line itself is deleted from the sale.
    AddLine("SDetalleVenta.DAT", d, Number, "VITEM1", {{"FDI_VISIBLE", false}, {"FDI_SERIALNUMBER", 2}});
    return d;
  }
  // The running number makes each stretch of the text differ from the others, so a copy that lost,
  // repeated or shifted a block would not compare equal. The cut is made in bytes and may fall
  // inside an accented letter, which does no harm because the memo is only compared as bytes.
  static std::string Memo() {
    std::string memo;
    for (int i = 0; memo.size() < 40000; ++i) memo += "línea " + std::to_string(i) + " ";
    return memo.substr(0, 40000);
  }
  // A voiding of the sale Operation failing after each of Steps leaves
  // both folders as Before and no marker.
  void FailAtEachStep(int Operation, std::initializer_list<const char*> Steps, const std::string& Before) {
    // The same document serves for each step, which works only because the failure before it left
    // the document not voided; one incomplete rollback therefore also spoils the steps that
    // follow. The exception thrown from the step callback must come out of Void unchanged in type.
    // At "archivo" the archive has already committed, so there the copy has to be deleted, not
    // rolled back.
    for (const char* step : Steps) {
      SCOPED_TRACE(step);
      EXPECT_THROW(Void(kVoidSale, Operation, {},
                        [&](const std::string& s) {
                          if (s == step) throw std::runtime_error("falla");
                        }),
                   std::runtime_error);
      EXPECT_EQ(DumpVoidTables(), Before);
      EXPECT_FALSE(os::FileExists(os::NativePath(VoidArchiveFolder() + kVoidMarkerFile)));
    }
  }
  // Answers 0 both when the archive table cannot be opened and when it holds no copy of that
  // number, so callers can use it as a plain test of presence. The middle key value is the
  // constant 1 that the live headers are looked up with too.
  int ArchiveHeader(const std::string& Number, int Type = 11) {
    auto t = OpenArchive("SOperacionInv.DAT", "FTI_KEYDOCUMENTO");
    if (t == nullptr || !t->FindKey({TVariant(Type), TVariant(1), TVariant(Number)})) return 0;
    return t->FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
};

// Follows one invoice through the whole voiding and checks the four places it touches: the live
// header, the archive copy, the lines with their stock, and the client's statistics.
TEST_F(DocumentVoidingTest, ACashInvoiceIsArchivedMarkedAndItsStockComesBack) {
  const int d = CashInvoice();
  // Read before the voiding because that overwrites the live field with zero bytes; this text is
  // the only reference left for checking that the archive got the payments byte for byte.
  const std::string payments = Blob("SOperacionInv.DAT", "", {TVariant(d)}, "FTI_FORMADEPAGO");
  const TVoidResult r = Void(kVoidSale, d);
  ASSERT_EQ(r.Outcome, TVoidOutcome::Done);

  // the header, marked
  auto h = Open("SOperacionInv.DAT");
  ASSERT_TRUE(h->FindKey({TVariant(d)}));
  EXPECT_EQ(h->FieldByName("FTI_PERSONACONTACTO")->AsString(), kVoidedContact);
  EXPECT_EQ(h->FieldByName("FTI_NITCLIENTE")->AsString(), "");
  EXPECT_EQ(h->FieldByName("FTI_TELEFONOCONTACTO")->AsString(), "");
  EXPECT_EQ(h->FieldByName("FTI_TOTALNETO")->AsCurrency(), 0);
  EXPECT_EQ(h->FieldByName("FTI_IMPUESTO1MONTO")->AsCurrency(), 0);
  EXPECT_EQ(h->FieldByName("FTI_USER")->AsInteger(), 1);
  // The number and the status survive the marking: the voided document keeps its place in the
  // numbering and can still be found, while its amounts and the client's data are cleared.
  EXPECT_EQ(h->FieldByName("FTI_DOCUMENTO")->AsString(), "00000101");
  EXPECT_EQ(h->FieldByName("FTI_STATUS")->AsInteger(), 1);
  EXPECT_EQ(shell::ReadBlob(*h, "FTI_FORMADEPAGO"), std::string(1680, '\0'));
  EXPECT_EQ(shell::ReadBlob(*h, "FTI_DETALLECOMENTARIO"), "Error de facturación\r\nsegunda línea");

  // the archive copy, as it was, with the working date after the contact
  const int a = ArchiveHeader("00000101");
  // The copy is found here by type and number, and must be the very row whose key the voiding
  // reported. Later look-ups by r.ArchiveNumber rest on this.
  ASSERT_EQ(a, r.ArchiveNumber);
  auto ah = OpenArchive("SOperacionInv.DAT");
  ASSERT_TRUE(ah->FindKey({TVariant(a)}));
  EXPECT_EQ(ah->FieldByName("FTI_TOTALNETO")->AsCurrency(), 116 * kVoidUnit);
  EXPECT_EQ(ah->FieldByName("FTI_NITCLIENTE")->AsString(), "NIT-1");
  EXPECT_EQ(ah->FieldByName("FTI_PERSONACONTACTO")->AsString(), "Contacto 14/03/2010");
  EXPECT_EQ(shell::ReadBlob(*ah, "FTI_FORMADEPAGO"), payments);
  EXPECT_EQ(shell::ReadBlob(*ah, "FTI_DETALLECOMENTARIO"), "Error de facturación\r\nsegunda línea");
  // the visible line only, its memo whole
  auto al = OpenArchive("SDetalleInv.DAT", "FDI_KEYDELETE");
  // Archived lines hang from the archive header's number, not from the live document's, so the
  // range is taken on the new key.
  al->SetRange({TVariant(a)}, {TVariant(a)});
  ASSERT_EQ(al->RecordCount(), 1);
  al->First();
  EXPECT_EQ(al->FieldByName("FDI_CANTIDAD")->AsFloat(), 3);
  EXPECT_EQ(shell::ReadBlob(*al, "FDI_MEMODETALLE"), Memo());

  // both lines gone, 3 x 12 + 1 back in the warehouse
  auto lines = Open("SDetalleVenta.DAT", "FDI_KEYDELETE");
  lines->SetRange({TVariant(d)}, {TVariant(d)});
  EXPECT_EQ(lines->RecordCount(), 0);
  // The quantity is multiplied by the units each one discharges: 10 in stock, plus 3 x 12 = 36
  // from the visible line, plus 1 from the hidden one, gives 47.
  EXPECT_EQ(StockOf("VITEM1", "1"), 47);

  // the client's current period
  const struct {
    // Each figure is the invoice's with its sign turned, on a row that began at zero: -1 document,
    // -(116 - 16) = -100 without tax, -16 of tax, -(100 - 60) = -40 of profit and -116 in full.
    // Column 2 must stay at 0.
    int Column;
    double Value;
  } client[] = {{0, -1}, {1, -100}, {2, 0}, {3, -100}, {4, -16}, {10, -40}, {11, -1}, {12, -116}};
  for (const auto& c : client) EXPECT_EQ(CurrentStat("9", "C0001", c.Column), c.Value) << c.Column;
  EXPECT_FALSE(os::FileExists(os::NativePath(VoidArchiveFolder() + kVoidMarkerFile)));
}

// Runs documents that must be refused through the same three checks: the outcome, the reason text
// and an unchanged dump of the tables. The end of the test holds the counterpart, two documents at
// the edge of the posted date that must go through, so that a test refusing too much would fail as
// well.
TEST_F(DocumentVoidingTest, RefusalsChangeNothing) {
  // The posted date is set against the documents' own date. For an invoice the limit is inclusive,
  // so a document dated on the posted date counts as posted; each entry of Templates is the kind
  // (2 for sales, 1 for purchases) followed by that date.
  const double day = Day(2010, 3, 10);
  const struct {
    const char* Name;
    int Kind;
    int Type;
    TFieldValues Header;
    bool Lines;
    std::vector<TNodoContabilizado> Templates;
    TVoidOutcome Outcome;
    std::string Reason;
  } cases[] = {
      {"a sales invoice on the posted-up-to date", kVoidSale, 11, {}, true, {{2, day}}, TVoidOutcome::Posted, ""},
      {"a purchase before the posted-up-to date", kVoidPurchase, 6, {}, true, {{1, day + 5}}, TVoidOutcome::Posted, ""},
      {"a partly paid credit invoice", kVoidSale, 11, {{"FTI_SALDOOPERACION", 50.0}}, true, {}, TVoidOutcome::Refused,
       ""},
      {"a sales return with credit notes applied", kVoidSaleReturn, 12, {{"FTI_TIPOOPERACIONORIGEN", 1}}, true, {},
       TVoidOutcome::Refused, "\rTiene Notas de Crédito Aplicadas."},
      {"a document without lines", kVoidSale, 11, {}, false, {}, TVoidOutcome::Refused, ""},
      {"a document outside the fiscal period", kVoidSale, 11, {{"FTI_FECHAEMISION", TVariant::FromDate(Day(2009, 12, 31))}},
       true, {}, TVoidOutcome::Refused, ""},
  };
  AddItem("VITEM1", 0, 0);
  // the partly paid invoice's receivable: 30.00 left of 50.00
  AddRow("Scuentasxcobrar.DAT", {{"FCC_RESPONSABLE", std::string("C0001")},
                                 {"FCC_NUMERO2", std::string("00000201")},
                                 {"FCC_TIPOTRANSACCION", 1},
                                 {"FCC_SALDODOCUMENTO", 30.0},
                                 {"FCC_MONTODOCUMENTO", 50.0}});
  int n = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string number = "00000" + std::to_string(++n);
    // Relies on the two sales kinds being numbered below the purchase kinds; the choice decides
    // both the party and which table the line goes into.
    const bool sales = c.Kind <= kVoidSaleReturn;
    const int d = AddDocument(c.Type, number, sales ? "C0001" : "P0001", c.Header);
    if (c.Lines) AddLine(sales ? "SDetalleVenta.DAT" : "SDetalleCompra.DAT", d, number, "VITEM1", {});
    // Taken inside the loop, after this case's rows were added, since each case leaves its
    // document behind for the next ones.
    const std::string before = DumpVoidTables();
    const TVoidResult r = Void(c.Kind, d, c.Templates);
    EXPECT_EQ(r.Outcome, c.Outcome);
    EXPECT_EQ(r.Reason, c.Reason);
    EXPECT_EQ(DumpVoidTables(), before);
  }
  // a sales return on the sales posted-up-to date passes the posted test
  const int ret = AddDocument(12, "00000301", "C0001", {});
  // A sales return is judged more mildly than an invoice: on the posted date itself the invoice is
  // refused and the return passes.
  AddLine("SDetalleVenta.DAT", ret, "00000301", "VITEM1", {});
  EXPECT_EQ(Void(kVoidSaleReturn, ret, {{2, day}}).Outcome, TVoidOutcome::Done);
  // one day after it, an invoice passes too
  const int inv = AddDocument(11, "00000302", "C0001", {{"FTI_FECHAEMISION", TVariant::FromDate(day + 1)}});
  // Together with the first case this fixes the boundary from both sides: dated on the posted date
  // an invoice is refused, one day later it is voided.
  AddLine("SDetalleVenta.DAT", inv, "00000302", "VITEM1", {});
  EXPECT_EQ(Void(kVoidSale, inv, {{2, day}}).Outcome, TVoidOutcome::Done);
}

// Writes four templates of which two must be loaded, then uses the loaded list in a real voiding.
// This ties LoadPostedTemplates to the posted test, which the other tests feed with lists made by
// hand.
TEST_F(DocumentVoidingTest, ThePostedTestReadsTheVoucherTemplatesOfTheDataFolder) {
  const auto& f = shell::FolderSettings();
  const struct {
    const char* File;
    int Kind;
    bool Active;
    // Each entry tries one condition. The sales template is inactive and counts all the same,
    // because only kind and date decide; the third is dropped for its kind, 5, in spite of its
    // late date, and the last for its date of 0.
    double Date;
  } templates[] = {{"VENTAS.CON", 2, false, Day(2010, 3, 10)}, {"COMPRAS.CON", 1, true, Day(2010, 2, 1)},
                   {"CAJA.CON", 5, true, Day(2010, 12, 1)}, {"NUEVA.CON", 2, true, 0}};
  for (const auto& t : templates) {
    TPlantillaComprobante p;
    p.Cabecera.TipoComprobante = t.Kind;
    p.Cabecera.Activo = t.Active;
    p.Cabecera.FechaActualizacion = t.Date;
    SaveTemplate(f.DirectorioBase + f.DirectorioDatos + t.File, p);
  }
  const std::vector<TNodoContabilizado> nodes = LoadPostedTemplates();
  ASSERT_EQ(nodes.size(), 2u);
  const int d = CashInvoice();
  const std::string before = DumpVoidTables();
  EXPECT_EQ(Void(kVoidSale, d, nodes).Outcome, TVoidOutcome::Posted);
  EXPECT_EQ(DumpVoidTables(), before);
  // The purchase side has its own date, 1 February, so a purchase of 10 March is still free
  // although the sales template reaches that day. On 1 February itself it is posted: the limit is
  // inclusive here as well.
  EXPECT_TRUE(NotPostedByTemplates(nodes, kVoidPurchase, Day(2010, 3, 10)));
  EXPECT_FALSE(NotPostedByTemplates(nodes, kVoidPurchase, Day(2010, 2, 1)));
}

TEST_F(DocumentVoidingTest, WithoutFiscalPeriodDatesTheVoidingStopsBeforeAnyChange) {
  const int d = CashInvoice();
  // An empty end date cannot be converted, and the conversion error is let out instead of being
  // taken for an open period. The equal dumps show that the period is read before anything is
  // written.
  shell::SessionSettings().FechaFinPeriodo.clear();
  const std::string before = DumpVoidTables();
  EXPECT_THROW(Void(kVoidSale, d), shell::EConvertError);
  EXPECT_EQ(DumpVoidTables(), before);
}

// Two invoices share the number 00000012 and differ only in their series, so the number alone is
// not enough to tell them apart.
TEST_F(DocumentVoidingTest, NumbersAreFoundByTypeSeriesAndInternalNumber) {
  const int plain = AddDocument(11, "00000012", "C0001", {{"FTI_TOTALNETO", 10.0}, {"FTI_FACTORCAMBIO", 2.5}});
  const int seriesA = AddDocument(11, "00000012", "C0002", {{"FTI_SERIE", std::string("A")}});
  AddDocument(6, "12", "P0001", {});
  const struct {
    int Kind;
    std::string Number;
    std::int32_t Autoincrement;
    TVoidSeries Series;
    // With series in use, "<Ninguna>" finds the invoice that has no series, "A" has to go past
    // that one to the second row of the same number, and "B" finds none. In the fifth case the
    // internal number decides although the text is empty. The last asks for a return and must not
    // be given an invoice.
    int Expected;
  } cases[] = {
      {kVoidSale, "00000012", 0, {true, kNoSeries}, plain},
      {kVoidSale, "00000012", 0, {true, "A"}, seriesA},
      {kVoidSale, "00000012", 0, {true, "B"}, 0},
      {kVoidSale, "00000099", 0, {false, kNoSeries}, 0},
      {kVoidSale, "", seriesA, {false, kNoSeries}, seriesA},
      {kVoidSaleReturn, "00000012", 0, {false, kNoSeries}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BuscarDocumento(c.Kind, c.Number, c.Autoincrement, c.Series).Autoincrement, c.Expected)
        << c.Number << " " << c.Series.Text;
  const TFoundDocument found = BuscarDocumento(kVoidSale, "00000012", 0, {true, kNoSeries});
  // The amount shown is converted with the document's factor: 10.00 x 2.5 = 25.00.
  EXPECT_EQ(found.Amount, 25 * kVoidUnit);
  EXPECT_EQ(found.Client, "C0001-Contacto");
  EXPECT_NE(BuscarDocumento(kVoidPurchase, "12", 0, {}).Autoincrement, 0);
}

// Voids a purchase of 10 units at 5.00 and follows its effects in four places: the stock, the
// average cost with the profit derived from it, the advances it was paid with, and the supplier's
// statistics.
TEST_F(DocumentVoidingTest, AVoidedPurchaseTakesItsStockOutRecomputesTheAverageAndRestoresAdvances) {
  AddItem("VCOST", 0, 0);
  SetStock("VCOST", "1", 30);
  AddStatisticsRow("A", "P0001");
  {
    // The block ends the cursor's life before the voiding runs, since the voiding works on the
    // same cost row through cursors of its own. The same is done wherever a test writes this table
    // by hand.
    auto fixed = Open("SFixed.DAT");
    shell::TRegCostosBuffer cost{};
    shell::SetCurrency(cost.data(), shell::RegCostos::CostoPromedio, 45000);  // 4.50
    const std::size_t level = shell::RegCostos::Level(1);
    shell::SetCurrency(cost.data(), level + shell::RegNivelPrecio::SinImpuesto, 10 * kVoidUnit);
    // With this flag the profit is kept as a percentage, which is what the figure checked after
    // the voiding depends on.
    shell::SetFlag(cost.data(), level + shell::RegNivelPrecio::UtilidadPorcentaje, true);
    shell::WriteItemCosts(*fixed, "VCOST", cost.data());
  }
  const int d = AddDocument(6, "CV0001", "P0001", {{"FTI_TOTALNETO", 50.0}});
  // Both advances paid 30.00 and both stand at 70.00 in the ledger; they differ only in the amount
  // they were first made for, 100.00 and 90.00. That difference alone decides which one is
  // restored.
  SetPayments(d, {VoidPaymentEntry(6, 30 * kVoidUnit, {}, "ADV1"), VoidPaymentEntry(6, 30 * kVoidUnit, {}, "ADV2")});
  AddLine("SDetalleCompra.DAT", d, "CV0001", "VCOST",
          {{"FDI_CANTIDAD", 10.0}, {"FDI_COSTOOPERACION", 5.0}, {"FDI_FACTORCAMBIO", 1.0}});
  for (const auto& [number, original] : {std::pair{"ADV1", 100.0}, std::pair{"ADV2", 90.0}})
    AddRow("Scuentasxpagar.DAT", {{"FCP_RESPONSABLE", std::string("P0001")},
                                  {"FCP_NUMERO2", std::string(number)},
                                  {"FCP_TIPOTRANSACCION", 6},
                                  {"FCP_SALDODOCUMENTO", 70.0},
                                  {"FCP_MONTOORIGINAL", original}});
  ASSERT_EQ(Void(kVoidPurchase, d).Outcome, TVoidOutcome::Done);
  EXPECT_EQ(StockOf("VCOST", "1"), 20);
  {
    auto fixed = Open("SFixed.DAT");
    shell::TRegCostosBuffer cost{};
    ASSERT_TRUE(shell::ReadItemCosts(*fixed, "VCOST", cost.data()));
    // The average is worked back without the purchase: (30 x 4.50 - 10 x 5.00) / 20 = 85 / 20 =
    // 4.25.
    EXPECT_EQ(shell::GetCurrency(cost.data(), shell::RegCostos::CostoPromedio), 42500);
    // The profit follows the new average as a share of the price: (10.00 - 4.25) / 10.00 = 57.5
    // percent, held as 575000 on the four-decimal scale.
    EXPECT_EQ(shell::GetCurrency(cost.data(), shell::RegCostos::Level(1) + shell::RegNivelPrecio::Utilidad), 575000);
  }
  const struct {
    const char* Number;
    Currency Balance;
  } advances[] = {{"ADV1", 100 * kVoidUnit}, {"ADV2", 70 * kVoidUnit}};
  for (const auto& a : advances)
    EXPECT_EQ(ValueOf("Scuentasxpagar.DAT", "FCP_KEYPAGOSFACT", {TVariant("P0001"), TVariant(a.Number), TVariant(6)},
                      "FCP_SALDODOCUMENTO"),
              shell::CurrToStr(a.Balance))
        << a.Number;
  EXPECT_EQ(CurrentStat("A", "P0001", 0), -1);
  EXPECT_EQ(CurrentStat("A", "P0001", 1), -50);
}

// Taking out the 10 units leaves 10 - 10 = 0, so there is no quantity to divide by and no new
// average can be worked out. The cost record must then stay byte for byte as it was, with the old
// average in it.
TEST_F(DocumentVoidingTest, APurchaseThatBroughtInAllTheStockLeavesTheCostRecord) {
  AddItem("VCOST", 0, 0);
  SetStock("VCOST", "1", 10);
  {
    auto fixed = Open("SFixed.DAT");
    shell::TRegCostosBuffer cost{};
    shell::SetCurrency(cost.data(), shell::RegCostos::CostoPromedio, 45000);
    shell::WriteItemCosts(*fixed, "VCOST", cost.data());
  }
  const std::string before = Blob("SFixed.DAT", "", {TVariant("B"), TVariant("VCOST")}, "FX_COSTOS");
  const int d = AddDocument(6, "CV0002", "P0001", {});
  AddLine("SDetalleCompra.DAT", d, "CV0002", "VCOST", {{"FDI_CANTIDAD", 10.0}, {"FDI_COSTOOPERACION", 5.0}});
  ASSERT_EQ(Void(kVoidPurchase, d).Outcome, TVoidOutcome::Done);
  EXPECT_EQ(StockOf("VCOST", "1"), 0);
  EXPECT_EQ(Blob("SFixed.DAT", "", {TVariant("B"), TVariant("VCOST")}, "FX_COSTOS"), before);
}

// Sets rows that belong to the voided documents beside near misses that differ in one respect
// only, then compares the full list of what is left. Both documents are voided before the list is
// read, so a row removed by the wrong one would also show.
TEST_F(DocumentVoidingTest, TheLedgerEntriesOfTheDocumentGoAndTheOthersStay) {
  AddItem("VITEM1", 0, 0);
  // Balance goes into both the balance and the amount, which makes each row an unpaid one; a
  // balance of 0 gives a settled row.
  auto ledger = [this](const std::string& Client, const std::string& Number, int Type, const std::string& Unique,
                       double Balance, const std::string& Origin = {}) {
    AddRow("Scuentasxcobrar.DAT", {{"FCC_RESPONSABLE", Client},
                                   {"FCC_NUMERO2", Number},
                                   {"FCC_TIPOTRANSACCION", Type},
                                   {"FCC_CODIGOUNICO", Unique},
                                   {"FCC_DOCUMENTOORIGEN", Origin},
                                   {"FCC_SALDODOCUMENTO", Balance},
                                   {"FCC_MONTODOCUMENTO", Balance}});
  };
  // a financed invoice: its entry, a closing row of its unique code, two
  // unpaid instalments and another row of the document
  ledger("C0001", "00000401", 1, "77", 0);
  ledger("C0001", "PAGO-9", 2, "77", 0);
  ledger("C0001", "00000401", 3, "", 50);
  // Two rows equal in client, number and type: the removal has to go on through the whole range
  // and not stop at the first row it finds.
  ledger("C0001", "00000401", 3, "", 50);
  ledger("C0001", "00000401", 5, "", 10);
  ledger("C0002", "PAGO-8", 2, "77", 0);  // another client's row of the same code
  // a sales return's credit entry, and another document's
  ledger("C0001", "NC-1", 7, "", 50, "00000402");
  ledger("C0001", "NC-2", 7, "", 50, "00000999");
  // The amount financed, 100.00, matches the two unpaid instalments of 50.00 above.
  const int financed = AddDocument(11, "00000401", "C0001", {{"FTI_SALDOFINANCIAR", 100.0}});
  AddLine("SDetalleVenta.DAT", financed, "00000401", "VITEM1", {});
  const int ret = AddDocument(12, "00000402", "C0001", {});
  AddLine("SDetalleVenta.DAT", ret, "00000402", "VITEM1", {});
  ASSERT_EQ(Void(kVoidSale, financed).Outcome, TVoidOutcome::Done);
  ASSERT_EQ(Void(kVoidSaleReturn, ret).Outcome, TVoidOutcome::Done);
  std::vector<std::string> left;
  auto t = Open("Scuentasxcobrar.DAT", "FCC_KEYPAGOSFACT");
  for (t->First(); !t->Eof(); t->Next())
    if (t->FieldByName("FCC_NUMERO2")->AsString().rfind("0000", 0) == 0 ||
        t->FieldByName("FCC_NUMERO2")->AsString().find('-') != std::string::npos)
      left.push_back(t->FieldByName("FCC_RESPONSABLE")->AsString() + " " + t->FieldByName("FCC_NUMERO2")->AsString() +
                     " " + t->FieldByName("FCC_TIPOTRANSACCION")->AsString());
  // Three rows stay: the type 5 row of the invoice itself, the credit entry whose origin is
  // another document, and the other client's row, which shares only the code 77. The order is that
  // of the index, by client, number and type.
  EXPECT_EQ(left, (std::vector<std::string>{"C0001 00000401 5", "C0001 NC-2 7", "C0002 PAGO-8 2"}));
}

// Puts both kinds of payment trace on one invoice: a cheque whose reference is registered as used,
// and a retention. The first is deleted so that the reference can be used again; the second keeps
// its row, with its amounts at zero and a text naming the voided document.
TEST_F(DocumentVoidingTest, RetentionsAreMarkedAndRegisteredReferencesFreed) {
  AddItem("VITEM1", 0, 0);
  const int d = AddDocument(11, "00000501", "C0001", {});
  AddLine("SDetalleVenta.DAT", d, "00000501", "VITEM1", {});
  records::TPaymentEntry cheque = VoidPaymentEntry(1, 20 * kVoidUnit, "0102", "CH-1");
  // Ties the cheque to the payment form with code 1, which is created only further down; the
  // assertion on the new form's code guards this assumption.
  cheque.Additional = 1;
  SetPayments(d, {VoidPaymentEntry(4, 5 * kVoidUnit), cheque});
  const int form = AddRow("SFormasPago.DAT", {{"PG_ORIGENPAGO", 3}, {"PG_UNICO", true}}, "PG_CODE");
  ASSERT_EQ(form, 1) << "the cheque entry names payment form 1";
  // The registration repeats the form, the bank code and the reference of the cheque entry. These
  // must agree with it, or the voiding would find nothing to free.
  AddRow("SFormasPagoFlag.DAT", {{"PG_TIPO", 0}, {"PG_CODE", 1}, {"PG_ORIGENPAGO", 3},
                                 {"PG_CODIGO", std::string("0102")}, {"PG_REFERENCIA", std::string("CH-1")}});
  AddRow("SRetencioncliente.DAT", {{"FCC_CODIGO", std::string("R1")},
                                   {"FCC_RESPONSABLE", std::string("C0001")},
                                   {"FCC_NUMERO2", std::string("00000501")},
                                   {"FCC_TIPOTRANSACCION", 11},
                                   {"FCC_MONTODOCUMENTO", 5.0},
                                   {"FCC_PORCENTAJE", 75.0}});
  ASSERT_EQ(Void(kVoidSale, d).Outcome, TVoidOutcome::Done);
  EXPECT_EQ(CountRows("SFormasPagoFlag.DAT"), 0);
  auto r = Open("SRetencioncliente.DAT");
  ASSERT_TRUE(r->FindKey({TVariant("R1")}));
  EXPECT_EQ(r->FieldByName("FCC_DESCRIPCIONMOV")->AsString(), "***DOCUMENTO 00000501 ANULADO***");
  EXPECT_EQ(r->FieldByName("FCC_MONTODOCUMENTO")->AsCurrency(), 0);
  EXPECT_EQ(r->FieldByName("FCC_PORCENTAJE")->AsFloat(), 0);
}

TEST_F(DocumentVoidingTest, ALineOfNoWarehouseTakesTheHeadersAndAMissingRowIsMadeWithAnAuditRow) {
  AddItem("VITEM1", 0, 0);
  SetStock("VITEM1", "2", 5);
  // The audit table is made by the test itself, from the registered layout, so that the count of 0
  // below is taken on a table that exists.
  shell::CreateLayoutTable(*sistema->k7DataBaseI->Handle(), "k7AuditDepositos.Dat",
                           *shell::FindTableLayout("k7AuditDepositos"));
  const int d = AddDocument(11, "00000601", "C0001", {{"FTI_DEPOSITOSOURCE", 2}});
  AddLine("SDetalleVenta.DAT", d, "00000601", "VITEM1", {{"FDI_DEPOSITOSOURCE", 0}, {"FDI_CANTIDAD", 2.0}});
  ASSERT_EQ(Void(kVoidSale, d).Outcome, TVoidOutcome::Done);
  // The line names warehouse 0, so the header's warehouse 2 is used: 5 + 2 = 7. As the stock row
  // was there already, no audit row is written.
  EXPECT_EQ(StockOf("VITEM1", "2"), 7);
  EXPECT_EQ(CountRows("k7AuditDepositos.Dat"), 0);

  const int e = AddDocument(11, "00000602", "C0001", {{"FTI_DEPOSITOSOURCE", 3}});
  AddLine("SDetalleVenta.DAT", e, "00000602", "VITEM1", {{"FDI_DEPOSITOSOURCE", 0}, {"FDI_CANTIDAD", 4.0}});
  ASSERT_EQ(Void(kVoidSale, e).Outcome, TVoidOutcome::Done);
  // The header's warehouse 3 has no stock row for the item. The 4 units then go into a new row
  // under the line's own warehouse 0, not under 3, and making that row is what leaves the audit
  // entry.
  EXPECT_EQ(StockOf("VITEM1", "0"), 4);
  auto audit = Open("k7AuditDepositos.Dat");
  ASSERT_EQ(audit->RecordCount(), 1);
  audit->First();
  EXPECT_EQ(audit->FieldByName("FAU_MODULO")->AsString(), "QuenzUnitAnularForm.UpdateExistencia");
  EXPECT_EQ(audit->FieldByName("FAU_LINEA")->AsInteger(), 1290);
}

// Sells one assembled item with two recorded parts and adds two operations that name the sale as
// their origin. Voiding the sale alone must give the parts back, archive and remove the part
// records, and void the two operations too.
TEST_F(DocumentVoidingTest, AnAssembledLineMovesItsPartsAndVoidsTheOperationsItsSaleMade) {
  AddItem("VKIT", 2, 0);
  AddItem("VPART1", 0, 0);
  AddItem("VPART2", 0, 0);
  SetStock("VPART1", "1", 10);
  SetStock("VPART2", "1", 10);
  const int d = AddDocument(11, "00000701", "C0001", {});
  AddLine("SDetalleVenta.DAT", d, "00000701", "VKIT", {{"FDI_CANTIDAD", 1.0}, {"FDI_SERIALNUMBER", 1}});
  for (const auto& [part, quantity] : {std::pair{"VPART1", 2.0}, std::pair{"VPART2", 3.0}})
    AddRow("SDetallePartes.DAT", {{"FDC_AUTOINCOPERACION", d},
                                  {"FDC_LINEA", 1},
                                  {"FDC_SERIAL", std::string(part)},
                                  {"FDC_CODEPARTE", std::string(part)},
                                  {"FDC_CODEPRODUCTO", std::string("VKIT")},
                                  {"FDC_CANTIDAD", quantity},
                                  {"FDC_COSTOOPERACION", 2.0}});
  std::vector<int> generated;
  for (int type : {2, 3}) {
    // The generated operations are tied to the sale only by its document number in
    // FTI_DOCUMENTOORIGEN, not by its internal key.
    const int g = AddDocument(type, "G" + std::to_string(type), "DEMO",
                              {{"FTI_DOCUMENTOORIGEN", std::string("00000701")}, {"FTI_TOTALCOSTO", 7.0}});
    AddLine("SDetalleInv.DAT", g, "G" + std::to_string(type), "VPART1", {});
    generated.push_back(g);
  }
  ASSERT_EQ(Void(kVoidSale, d).Outcome, TVoidOutcome::Done);
  // Each part gets back the quantity of its own record: 10 + 2 = 12 and 10 + 3 = 13.
  EXPECT_EQ(StockOf("VPART1", "1"), 12);
  EXPECT_EQ(StockOf("VPART2", "1"), 13);
  EXPECT_EQ(StockOf("VKIT", "1"), -1);
  auto parts = Open("SDetallePartes.DAT", "FDC_KEYLINEA");
  parts->SetRange({TVariant(d)}, {TVariant(d)});
  EXPECT_EQ(parts->RecordCount(), 0);
  auto archived = OpenArchive("SDetallePartes.DAT");
  EXPECT_EQ(archived->RecordCount(), 2);
  for (int g : generated) {
    // In a generated operation the voided mark goes into FTI_RESPONSABLE, where a voided sale
    // carries it in FTI_PERSONACONTACTO. Code that looks for voided documents has to know both
    // places.
    EXPECT_EQ(ValueOf("SOperacionInv.DAT", "", {TVariant(g)}, "FTI_RESPONSABLE"), kVoidedContact);
    EXPECT_EQ(ValueOf("SOperacionInv.DAT", "", {TVariant(g)}, "FTI_TOTALCOSTO"), "0");
    auto lines = Open("SDetalleInv.DAT", "FDI_KEYDELETE");
    lines->SetRange({TVariant(g)}, {TVariant(g)});
    EXPECT_EQ(lines->RecordCount(), 0);
  }
}

// The same item is sold with one serial and bought with another. Voiding the sale makes its serial
// available again, while voiding the purchase removes the serial, since the unit never came in.
TEST_F(DocumentVoidingTest, SerialsGoBackToStockOrDisappear) {
  AddItem("VSER", 0, 0, {{"FI_SERIALES", true}});
  SetStock("VSER", "1", 0);
  auto serial = [this](const std::string& Serial, int Type, int Operation) {
    AddRow("Sseriales.DAT", {{"FS_CODIGOP", std::string("VSER")},
                             {"FS_SERIAL", Serial},
                             {"FS_TIPO", Type},
                             {"FS_TIPOOPERACION", 11},
                             {"FS_OPERACIONAUTOINCREMENT", Operation},
                             {"FS_SERIALNUMBER", 1},
                             {"FS_DOCUMENTOVENTA", std::string("00000801")},
                             {"FS_CLIENTE", std::string("C0001")},
                             {"FS_PRECIOVENTA", 10.0},
                             {"FS_CLASE", 9}});
  };
  const int sale = AddDocument(11, "00000801", "C0001", {});
  AddLine("SDetalleVenta.DAT", sale, "00000801", "VSER", {{"FDI_USASERIALES", true}});
  serial("SV-1", 3, sale);
  const int purchase = AddDocument(6, "CS0001", "P0001", {});
  AddLine("SDetalleCompra.DAT", purchase, "CS0001", "VSER", {{"FDI_USASERIALES", true}});
  serial("SC-1", 2, purchase);
  ASSERT_EQ(Void(kVoidSale, sale).Outcome, TVoidOutcome::Done);
  ASSERT_EQ(Void(kVoidPurchase, purchase).Outcome, TVoidOutcome::Done);
  auto s = Open("Sseriales.DAT", "FS_KEYSERIAL");
  ASSERT_TRUE(s->FindKey({TVariant(9), TVariant("VSER"), TVariant("SV-1")}));
  // Type 2 is a serial in stock and type 3 a sold one. Besides the type, the fields that tied the
  // serial to its sale must be emptied, or it would still point to an operation that no longer has
  // lines.
  EXPECT_EQ(s->FieldByName("FS_TIPO")->AsInteger(), 2);
  EXPECT_EQ(s->FieldByName("FS_TIPOOPERACION")->AsInteger(), 0);
  EXPECT_EQ(s->FieldByName("FS_OPERACIONAUTOINCREMENT")->AsInteger(), 0);
  EXPECT_EQ(s->FieldByName("FS_DOCUMENTOVENTA")->AsString(), "");
  EXPECT_EQ(s->FieldByName("FS_CLIENTE")->AsString(), "");
  EXPECT_EQ(s->FieldByName("FS_PRECIOVENTA")->AsCurrency(), 0);
  EXPECT_FALSE(s->FindKey({TVariant(9), TVariant("VSER"), TVariant("SC-1")}));
  // the archive keeps both as they were, under their copies' numbers
  auto archived = OpenArchive("Sseriales.DAT", "FS_KEYSERIAL");
  ASSERT_TRUE(archived->FindKey({TVariant(9), TVariant("VSER"), TVariant("SV-1")}));
  EXPECT_EQ(archived->FieldByName("FS_TIPO")->AsInteger(), 3);
  // The archived serial is pointed at the archive header instead of the live document, whose
  // internal number means nothing in that folder.
  EXPECT_EQ(archived->FieldByName("FS_OPERACIONAUTOINCREMENT")->AsInteger(), ArchiveHeader("00000801"));
}

TEST_F(DocumentVoidingTest, WithoutStatisticsNoStatisticsRowChanges) {
  const int d = CashInvoice();
  {
    auto s = Open("SSistema.DAT");
    s->First();
    s->Edit();
    // The field is a negative switch: true turns the statistics off.
    s->FieldByName("NO_USEESTADISTICAS")->SetAsBoolean(true);
    s->Post();
  }
  AddStatisticsRow("B", "VITEM1");
  AddStatisticsRow("1", "VCAT");
  // Taken after the statistics rows were added, so that each row a voiding might write to exists
  // and is part of the comparison. The statistics fields are read one by one and joined to the
  // dump of the table.
  const std::string before = Dump("SFixed.DAT") + Blob("SFixed.DAT", "", {TVariant("9"), TVariant("C0001")}, "FX_ESTADISTICA") +
                             Blob("SFixed.DAT", "", {TVariant("B"), TVariant("VITEM1")}, "FX_ESTADISTICA");
  ASSERT_EQ(Void(kVoidSale, d).Outcome, TVoidOutcome::Done);
  EXPECT_EQ(Dump("SFixed.DAT") + Blob("SFixed.DAT", "", {TVariant("9"), TVariant("C0001")}, "FX_ESTADISTICA") +
                Blob("SFixed.DAT", "", {TVariant("B"), TVariant("VITEM1")}, "FX_ESTADISTICA"),
            before);
}

TEST_F(DocumentVoidingTest, AFailureAtAnyStepLeavesBothFoldersAsTheyWere) {
  const int d = CashInvoice();
  PrepareVoidArchive();
  const std::string before = DumpVoidTables();
  // Names the steps in the order the voiding runs them; the last, "archivo", falls between the two
  // commits, where a plain rollback of both sides is no longer possible.
  FailAtEachStep(d, {"CopiarAnulacion", "AnularCuentas", "AnularPagos", "MarcarDocumento", "ReversarLineas", "archivo"},
                 before);
  // another session holds the stock row the voiding must write
  {
    auto other = OpenOther("SinvDep.DAT");
    ASSERT_TRUE(other->FindKey({TVariant(4), TVariant("VITEM1"), TVariant("1")}));
    // Edit takes the record lock and keeps it until Cancel. The lock is met only when the lines
    // are reversed, after the copy and the marking were already written in the open transactions,
    // so those have to be undone.
    other->Edit();
    EXPECT_ANY_THROW(Void(kVoidSale, d));
    other->Cancel();
  }
  EXPECT_EQ(DumpVoidTables(), before);
  // Shows that the failures left no lock or open transaction behind: the same invoice can still be
  // voided at once.
  EXPECT_EQ(Void(kVoidSale, d).Outcome, TVoidOutcome::Done);
}

// The file system refuses the Nth write (and every later one until it is
// taken away), as a full disk would.
class TVoidFailingWrites : public os::TFileSystem {
 public:
  // The object puts itself in place of the current file system while it is being built and gives
  // the former one back on destruction. It must therefore live in a block of its own, and two of
  // them have to end in the reverse order of their making.
  explicit TVoidFailingWrites(int FailAt) : FFailAt(FailAt), FPrevious(os::SetFileSystem(this)) {}
  ~TVoidFailingWrites() override { os::SetFileSystem(FPrevious); }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    // Once the limit is reached the later writes fail too, including those a rollback would try,
    // so the tables must be recoverable without writing a byte during the failure. A limit of 1
    // refuses from the first write on.
    if (++FWrites >= FFailAt) {
      errno = ENOSPC;
      return -1;
    }
    // Goes straight to the default file system, so the count covers each attempt, refused or not,
    // without passing through another replacement.
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int Writes() const { return FWrites; }

 private:
  int FFailAt;
  os::TFileSystem* FPrevious;
  int FWrites = 0;
};

// Unlike the failures thrown between steps, these arrive in the middle of a write, at points the
// voiding does not choose. The same invoice is used for each limit and is voided for good only at
// the end.
TEST_F(DocumentVoidingTest, AWriteTheFileSystemRefusesLeavesBothFoldersAsTheyWere) {
  const int d = CashInvoice();
  PrepareVoidArchive();
  const std::string before = DumpVoidTables();
  // Writes refused along the voiding, the last one its last write before
  // the commit is whole (it makes 36 writes today, the last three after the
  // commit; the check below says when the voiding becomes shorter).
  constexpr int kVoidFailPoints[] = {1, 4, 12, 24, 33};
  for (int failAt : kVoidFailPoints) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " refused");
    {
      TVoidFailingWrites failing(failAt);
      EXPECT_ANY_THROW(Void(kVoidSale, d));
    }
    // Runs after the block has put the normal file system back: what could not be undone while
    // writes were refused, such as a committed archive copy or its marker, is cleared here, as it
    // is when the window opens.
    RecoverInterruptedVoiding();
    EXPECT_EQ(DumpVoidTables(), before);
  }
  // A limit that is never reached turns the object into a plain counter for one complete voiding.
  TVoidFailingWrites counting(1 << 30);
  EXPECT_EQ(Void(kVoidSale, d).Outcome, TVoidOutcome::Done);
  EXPECT_GT(counting.Writes(), kVoidFailPoints[std::size(kVoidFailPoints) - 1])
      << "the last refused write no longer falls inside the voiding";
}

// The check runs before the first step, so a document that passes it is recognised by the
// exception of the step callback and a refused one by its outcome. Neither changes the tables,
// which lets one comparison serve for both.
TEST_F(DocumentVoidingTest, TheAssembledLinesCheckRefusesASoldAssemblyAndDrivesTheStatusMeter) {
  // Lines lines of VITEM1 and, with an Origin, a line of the assembled
  // item VENS1 second, of that origin type and status
  const struct {
    const char* Name;
    int Kind;
    int Lines;
    int Origin, OriginStatus;
    bool Refused;
    std::vector<int> Meter;
  } cases[] = {
      {"three plain lines", kVoidSale, 3, 0, 0, false, {0, 33, 66, 100, -1}},
      {"an assembly made for the sale", kVoidSale, 2, 13, 4, true, {0, 33, 66, -1}},
      {"an assembly of another origin", kVoidSale, 2, 13, 3, false, {0, 33, 66, 100, -1}},
      {"an assembly of another status", kVoidSale, 2, 12, 4, false, {0, 33, 66, 100, -1}},
      {"a purchase is not checked", kVoidPurchase, 2, 13, 4, false, {}},
  };
  AddItem("VITEM1", 0, 0);
  AddItem("VENS1", 2, 0);
  int n = 400;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string number = "00000" + std::to_string(++n);
    const bool sales = c.Kind == kVoidSale;
    const char* lines = sales ? "SDetalleVenta.DAT" : "SDetalleCompra.DAT";
    const int d = AddDocument(sales ? 11 : 6, number, sales ? "C0001" : "P0001", {});
    for (int i = 0; i < c.Lines; ++i) {
      AddLine(lines, d, number, "VITEM1", {});
      // Put in after the first plain line, the assembly is always the second of three, which the
      // expected meter values depend on.
      if (i == 0 && c.Origin != 0)
        AddLine(lines, d, number, "VENS1",
                {{"FDI_TIPODOCUMENTOORIGEN", c.Origin}, {"FDI_STATUSDOCUMENTOORIGEN", c.OriginStatus}});
    }
    const std::string before = DumpVoidTables();
    std::vector<int> meter;
    TVoidRequest r;
    r.Kind = c.Kind;
    r.Autoincrement = d;
    r.Reason = {"Error"};
    r.CheckProgress = [&](int Percent) { meter.push_back(Percent); };
    // a voiding past the checks stops at its first step
    r.AfterStep = [](const std::string&) { throw std::runtime_error("parada"); };
    if (c.Refused) {
      EXPECT_EQ(VoidDocument(r).Outcome, TVoidOutcome::Refused);
    } else {
      EXPECT_THROW(VoidDocument(r), std::runtime_error);
    }
    EXPECT_EQ(meter, c.Meter);
    EXPECT_EQ(DumpVoidTables(), before);
  }
}

// The voiding and the inquiry on a company reached locally or through a
// database server whose voided-documents database names a folder without
// tables: the voiding makes them there; a refusal and a failure at each
// step change no table of either folder.
class DocumentVoidingKindTest : public DocumentVoidingTest,
                                public ::testing::WithParamInterface<tarvel::testing::TSessionKind> {
 protected:
  // The base SetUp builds the company locally first; only then is it reached again through a
  // server, so the tests set up their rows in the same way for both kinds.
  void SetUp() override {
    DocumentVoidingTest::SetUp();
    if (GetParam() == tarvel::testing::TSessionKind::Remote) {
      ASSERT_NO_FATAL_FAILURE(ConnectRemote());
    }
  }
};

TEST_P(DocumentVoidingKindTest, AnInvoiceIsVoidedAndShownWithTheArchiveTablesMadeWhereTheyLive) {
  const bool remote = GetParam() == tarvel::testing::TSessionKind::Remote;
  EXPECT_EQ(shell::DataSettings().ConexionRemota, remote);
  const int d = CashInvoice("00000007");
  const std::string folder = Native(shell::FolderSettings().DirectorioDatos + shell::FolderSettings().DirectorioAnulaciones);
  // Confirms the starting point, since a folder that already had these files would prove nothing
  // about where the voiding makes them.
  for (const char* f : {"SOperacionInv", "SDetalleInv", "SDetallePartes", "Sseriales"})
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / (std::string(f) + ".dat"))) << f;
  // Taken while the archive tables do not exist. The comparisons after the failures come when they
  // do, so an absent table and an empty one must give the same dump.
  const std::string before = DumpVoidTables();

  // refused (posted on its date), then failing after each step
  const std::vector<TNodoContabilizado> posted = {{2, Day(2010, 3, 10)}};
  EXPECT_EQ(Void(kVoidSale, d, posted).Outcome, TVoidOutcome::Posted);
  EXPECT_EQ(DumpVoidTables(), before);
  FailAtEachStep(d, {"CopiarAnulacion", "ReversarLineas", "archivo"}, before);
  // the tables were made in the folder the voided-documents database names
  for (const char* f : {"SOperacionInv", "SDetalleInv", "SDetallePartes", "Sseriales"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / (std::string(f) + ".dat"))) << f;

  const TVoidResult r = Void(kVoidSale, d);
  ASSERT_EQ(r.Outcome, TVoidOutcome::Done);
  EXPECT_EQ(ValueOf("SOperacionInv.DAT", "", {TVariant(d)}, "FTI_PERSONACONTACTO"), kVoidedContact);
  EXPECT_EQ(StockOf("VITEM1", "1"), 47);
  EXPECT_EQ(ArchiveHeader("00000007"), r.ArchiveNumber);

  // the inquiry reads the copy through the same database
  const std::int32_t a = FindVoidedDocument(1, 0, "00000007");
  ASSERT_EQ(a, r.ArchiveNumber);
  const TVoidedDocument doc = LoadVoidedDocument(1, a, {});
  ASSERT_TRUE(doc.Found);
  EXPECT_NE(std::find(std::begin(doc.Labels), std::end(doc.Labels), "Total Neto : 116,00"), std::end(doc.Labels));
  EXPECT_EQ(doc.Reason, "Error de facturación\r\nsegunda línea");
  ASSERT_EQ(doc.Items.size(), 1u);
  EXPECT_EQ(doc.Items[0].Quantity, 3);
  EXPECT_EQ(doc.PaymentsTotal, 116 * kVoidUnit);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DocumentVoidingKindTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

// Writes the marker by hand to stand in for a process that died between the two commits. The
// archive copy of a finished voiding is used for both cases, and their order matters: the first
// must keep the copy so that the second has one to delete.
TEST_F(DocumentVoidingTest, AnArchiveCopyWhoseDocumentWasNotVoidedIsDeletedOnRecovery) {
  const int voided = CashInvoice("00000901");
  const TVoidResult r = Void(kVoidSale, voided);
  ASSERT_EQ(r.Outcome, TVoidOutcome::Done);
  const struct {
    const char* Name;
    std::int32_t Document;
    bool Deleted;
  } cases[] = {{"the document was voided", voided, false}, {"the document was not voided", voided + 1000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string marker = os::NativePath(VoidArchiveFolder() + kVoidMarkerFile);
    {
      os::TOSFile f;
      ASSERT_TRUE(f.Create(marker, false, false));
      // The marker holds one value per line: the archive header's number, the document's internal
      // number, the document type and the document number.
      const std::string text = std::to_string(r.ArchiveNumber) + "\n" + std::to_string(c.Document) + "\n11\n00000901\n";
      f.Write(text.data(), static_cast<std::int64_t>(text.size()), 0);
    }
    EXPECT_EQ(RecoverInterruptedVoiding(), c.Deleted);
    EXPECT_FALSE(os::FileExists(marker));
    EXPECT_EQ(ArchiveHeader("00000901") != 0, !c.Deleted);
  }
  // With the marker gone the recovery has nothing to do and answers false, so calling it each time
  // the window opens has no further effect.
  EXPECT_FALSE(RecoverInterruptedVoiding());
}

}  // namespace
}  // namespace tarvel::maintenance

// ---- a voiding killed at its writes ----------------------------------------------------------

namespace tarvel::maintenance {
namespace {

// The voiding of the cash invoice runs in a child process killed at its
// Nth write (in place or appended), rename or deletion (counted over both
// folders, the making of the archive tables, both commits and the marker);
// then the company is opened again, the recovery of the window runs, every
// table of both folders opens and is as before or as after, and a voiding
// not done is done by the next one. The short form kills where the kind
// of step changes (an append or a rewrite in place, a rename, a deletion),
// at the first rewrite in place of each kind of file, and at the last;
// with TARVEL_LONG_TESTS at every step. Each case is a long test of its
// own (a suite named "...Killed" runs one process per case, so that the
// two run side by side).
class DocumentVoidingKilled : public DocumentVoidingTest {
 protected:
  // Both steps are needed before the data folder is copied or replaced: the central module lets go
  // of its tables and the engine is then shut down, so that no open file or cached page outlives
  // the files on disk.
  void CloseCompany() {
    sistema.reset();
    GetEngineInstance()->SetActive(false);
  }
  void OpenCompany() {
    sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
    sistema->Connect(true);
  }
  std::filesystem::path DataFolder() { return std::filesystem::path(Native(shell::FolderSettings().DirectorioDatos)); }
  // Replaces the whole data folder, the voided-documents folder inside it included, so it may only
  // be called while the company is closed. Each run then starts from the same bytes and hands out
  // the same internal numbers, which is what makes the dumps of two runs comparable.
  void Restore(const std::filesystem::path& Snapshot) {
    std::filesystem::remove_all(DataFolder());
    std::filesystem::copy(Snapshot, DataFolder(), std::filesystem::copy_options::recursive);
  }
  // The child's exit status: 0 when the voiding ended, 100 when killed.
  // With Operation 0 the child only makes the archive's tables.
  int RunChild(int Operation, int KillAt, int* Steps = nullptr) {
    // The company is opened inside the child, never shared with this process. The notes are asked
    // for only when Steps is given, so a run that is killed leaves FNotes as the last complete run
    // filled it.
    const int status = testutil::RunKilledAtWrite(
        KillAt, [&] { OpenCompany(); },
        [&] {
          if (Operation == 0) PrepareVoidArchive();
          // For Operation 0 the result is true without a voiding; otherwise a refusal ends the
          // child with 1, which the callers can tell from a finished run (0) and from a killed one
          // (100).
          const bool done = Operation == 0 || Void(kVoidSale, Operation).Outcome == TVoidOutcome::Done;
          return done ? 0 : 1;
        },
        (std::filesystem::path(folder.Path()) / "steps.txt").string(), Steps != nullptr ? &FNotes : nullptr);
    if (Steps != nullptr) *Steps = static_cast<int>(FNotes.size());
    return status;
  }
  // The state once the window opened again; with Redo, a voiding not done
  // is then done (and the state is the one after it).
  std::string StateAfterReopening(int Operation = 0) {
    OpenCompany();
    RecoverInterruptedVoiding();
    // The state is taken after the recovery but before the voiding is repeated, and this is what
    // is returned. A run killed early thus answers with the state before the voiding, even though
    // the tables hold the finished one by the time this returns.
    std::string state = DumpVoidTables();
    // The mark in the live header decides whether the killed run had taken effect. Voiding again
    // only when it is absent proves that no lock, half-written log or archive copy stands in the
    // way of the next attempt.
    if (Operation != 0 && ValueOf("SOperacionInv.DAT", "", {TVariant(Operation)}, "FTI_PERSONACONTACTO") != kVoidedContact) {
      EXPECT_EQ(Void(kVoidSale, Operation).Outcome, TVoidOutcome::Done) << "the next voiding failed";
      EXPECT_EQ(ValueOf("SOperacionInv.DAT", "", {TVariant(Operation)}, "FTI_PERSONACONTACTO"), kVoidedContact);
      EXPECT_NE(ArchiveHeader("00000101"), 0);
    }
    // The company is closed again because the caller replaces the folder next.
    CloseCompany();
    return state;
  }
  // Kills the voiding of the cash invoice at its steps, the archive's
  // tables made beforehand (ArchiveMade) or by the voiding itself.
  void KillTheVoiding(bool ArchiveMade) {
    // The dump, then the closing, then the snapshot: the copy must hold what the dump describes,
    // with nothing still kept in memory by the engine.
    const int d = CashInvoice();
    if (ArchiveMade) PrepareVoidArchive();
    const std::string before = DumpVoidTables();
    CloseCompany();
    const std::filesystem::path snapshot = std::filesystem::path(folder.Path()) / "snapshot";
    std::filesystem::copy(DataFolder(), snapshot, std::filesystem::copy_options::recursive);

    int steps = 0;
    // A complete run first: it gives the number of steps and their notes, and the folder it leaves
    // supplies the state after the voiding. If the two states were equal, the comparison below
    // could not fail, hence the check on them.
    ASSERT_EQ(RunChild(d, 1 << 30, &steps), 0);
    const std::string after = StateAfterReopening();
    ASSERT_NE(after, before);
    ASSERT_GT(steps, 4);

    // The steps of making the archive's tables (the first ones of the run
    // when they are missing; the voiding's own are those of the other case).
    int making = 0;
    if (!ArchiveMade) {
      // The counting run below fills FNotes anew, and the choice of kill points needs the notes of
      // the voiding, so they are put aside and brought back.
      const std::vector<std::string> notes = FNotes;
      Restore(snapshot);
      ASSERT_EQ(RunChild(0, 1 << 30, &making), 0);
      FNotes = notes;
      Restore(snapshot);
    }
    std::vector<int> kills;
    if (std::getenv("TARVEL_LONG_TESTS") != nullptr) {
      for (int k = 1; k <= steps; ++k) kills.push_back(k);
    } else {
      // where the kind of step changes (only while the tables are made when
      // they are missing) and, with the tables made, at the first rewrite in
      // place of each kind of file
      // (a rewrite and an append are one kind of step here)
      const auto kind = [](const std::string& Note) {
        const std::string k = Note.substr(0, Note.find(' '));
        return k == "rewrite" ? std::string("write") : k;
      };
      std::set<std::string> seen;
      for (std::size_t i = 0; i < FNotes.size(); ++i) {
        // A note is a kind of step with a kind of file. For the notes "write .dat", "rewrite
        // .dat", "rename" with the tables made beforehand, step 1 is taken as the first, step 2 as
        // the first rewrite of that kind of file although writes and rewrites count as one kind,
        // and step 3 because the kind changes.
        const bool first = seen.insert(FNotes[i]).second;
        const bool changes = i == 0 || kind(FNotes[i]) != kind(FNotes[i - 1]);
        const bool wanted = ArchiveMade ? changes || (first && FNotes[i].rfind("rewrite", 0) == 0)
                                        : static_cast<int>(i) < making + 1 && changes;
        if (wanted) kills.push_back(static_cast<int>(i) + 1);
      }
      // The last step is added when the choice did not end on it, since a kill there meets a
      // voiding that is all but complete.
      if (kills.empty() || kills.back() != steps) kills.push_back(steps);
    }
    int killed = 0;
    for (int k : kills) {
      SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(steps) + " (" +
                   FNotes[static_cast<std::size_t>(k) - 1] + ")");
      Restore(snapshot);
      // A status other than 100 means that the run ended before reaching the step, so the kill
      // point was never tried.
      const int status = RunChild(d, k);
      EXPECT_EQ(status, 100) << "the child was not killed";
      killed += status == 100;
      const std::string state = StateAfterReopening(d);
      // Nothing between the two states is accepted. The texts are compared as a truth value,
      // because one of two may match.
      EXPECT_TRUE(state == before || state == after);
      // Stops at the first failing point: each further one costs a child process, and the trace
      // already names the step.
      if (HasFailure()) break;
    }
    std::printf("voiding of %d steps killed %d times\n", steps, killed);
    // Leaves the company connected for the fixture, which handed it over open.
    OpenCompany();
  }
  // The notes of the steps of the last whole run ("write .dat", "rename").
  std::vector<std::string> FNotes;
};

// With the archive tables already there, the kill points fall on the voiding itself: its writes,
// the commits and the marker.
TEST_F(DocumentVoidingKilled, AVoidingKilledAtAnyWriteLeavesBothFoldersBeforeOrAfter) { KillTheVoiding(true); }

// Here the kill points are spent on the making of the archive tables; the next voiding must then
// succeed whether it finds a table finished or not there at all.
TEST_F(DocumentVoidingKilled, AVoidingKilledWhileItMakesTheArchiveTablesLeavesThemWholeOrAbsent) {
  KillTheVoiding(false);
}

}  // namespace
}  // namespace tarvel::maintenance

// ---- the voided-document inquiry -------------------------------------------------------------

#include "app/maintenance/core/VoidedInquiry.h"

namespace tarvel::maintenance {
namespace {

// Voids an invoice with three payments and reads it back through the inquiry, which works from the
// archive alone; the live header has lost these amounts by then.
TEST_F(DocumentVoidingTest, TheInquiryShowsAVoidedDocumentAsItWas) {
  const int d = CashInvoice("00000005");
  // With tax and tax number cleared, the labels that would show them have nothing to print. This
  // separates a label that is cleared from one that is not touched.
  EditRow("SOperacionInv.DAT", "", {TVariant(d)}, {{"FTI_TOTALBRUTO", 100.0}, {"FTI_IMPUESTO1MONTO", 0.0}, {"FTI_NITCLIENTE", std::string()}});
  records::TPaymentEntry card = VoidPaymentEntry(3, 16 * kVoidUnit, "VISA", "4111");
  SetPayments(d, {VoidPaymentEntry(0, 100 * kVoidUnit), VoidPaymentEntry(1, 0, "0102", "sin monto"), card});
  ASSERT_EQ(Void(kVoidSale, d).Outcome, TVoidOutcome::Done);

  EXPECT_EQ(FindVoidedDocument(1, 1, "00000005"), 0);  // not a return
  EXPECT_EQ(FindVoidedDocument(0, 0, "00000005"), 0);  // not a purchase
  // The stored number has eight digits, so a typed "5" has to be filled up to "00000005" before
  // the search.
  const std::int32_t a = FindVoidedDocument(1, 0, ZeroFillDocument("5", 8));
  ASSERT_NE(a, 0);
  const TVoidedDocument doc = LoadVoidedDocument(1, a, {});
  ASSERT_TRUE(doc.Found);
  // labels 1 to 4; 5 cleared; the gross amount in 8, the net total in 9,
  // 10 cleared (nothing owed)
  EXPECT_EQ(doc.Labels[0].rfind("Fecha   : 10/03/2010 ", 0), 0u) << doc.Labels[0];
  EXPECT_EQ(doc.Labels[1].rfind("Usuario : ", 0), 0u);
  EXPECT_EQ(doc.Labels[2].rfind("Vendedores: ", 0), 0u);
  EXPECT_EQ(doc.Labels[3].rfind("Contacto: C0001-", 0), 0u);
  EXPECT_EQ(doc.Labels[4], "");
  // Two kinds of empty label are told apart: the fifth was set to an empty text, the sixth was not
  // set at all. Labels count from 1 in the comments and from 0 in the array.
  EXPECT_TRUE(doc.LabelsSet[4]);
  EXPECT_FALSE(doc.LabelsSet[5]);
  EXPECT_EQ(doc.Labels[7], "Monto Bruto : 100,00");
  EXPECT_EQ(doc.Labels[8], "Total Neto : 116,00");
  EXPECT_EQ(doc.Labels[9], "");
  EXPECT_EQ(doc.Reason, "Error de facturación\r\nsegunda línea");
  ASSERT_EQ(doc.Payments.size(), 2u);  // the entry of 0 is not listed
  EXPECT_EQ(doc.Payments[0].TypeName, "Efectivo");
  EXPECT_EQ(doc.Payments[1].TypeName, "T.Crédito");
  EXPECT_EQ(doc.Payments[1].Reference, "4111");
  // The total of the two listed payments, 100.00 + 16.00, equals the invoice; the empty cheque
  // adds nothing to it.
  EXPECT_EQ(doc.PaymentsTotal, 116 * kVoidUnit);
  ASSERT_EQ(doc.Items.size(), 1u);
  EXPECT_EQ(doc.Items[0].Code, "VITEM1");
  EXPECT_EQ(doc.Items[0].Description, "Artículo VITEM1");
  EXPECT_EQ(doc.Items[0].Quantity, 3);
  // a balance owed goes into label 10
  auto h = OpenArchive("SOperacionInv.DAT");
  ASSERT_TRUE(h->FindKey({TVariant(a)}));
  h->Edit();
  // The balance is written into the archive copy, not into the live document, and the tenth label
  // then appears in the same call that left it empty above: the inquiry reads the copy anew each
  // time.
  h->FieldByName("FTI_SALDOOPERACION")->SetAsFloat(16);
  h->Post();
  EXPECT_EQ(LoadVoidedDocument(1, a, {}).Labels[9], "Saldo : 16,00");
}

// Type 7 has no fixed name and takes the text passed as second argument. The types 80 to 83 become
// "Otros 1" to "Otros 4", while numbers outside the known ones, such as 5 and 84, give an empty
// name instead of an error.
TEST(VoidedInquiry, PaymentTypesAreNamed) {
  const struct {
    int Type;
    const char* Name;
  } cases[] = {{0, "Efectivo"}, {1, "Cheque"}, {2, "T.Débito"}, {3, "T.Crédito"}, {4, "Retención"}, {5, ""},
               {6, "Adelantos"}, {7, "Apartados"}, {80, "Otros 1"}, {83, "Otros 4"}, {84, ""}};
  for (const auto& c : cases) EXPECT_EQ(VoidedPaymentTypeName(c.Type, "Apartados"), c.Name) << c.Type;
  // The first argument is 1 for sales and 0 for purchases, the second 1 for a return; the results
  // are the type codes the document headers are stored under.
  EXPECT_EQ(VoidedTypeCode(1, 0), 11);
  EXPECT_EQ(VoidedTypeCode(1, 1), 12);
  EXPECT_EQ(VoidedTypeCode(0, 0), 6);
  EXPECT_EQ(VoidedTypeCode(0, 1), 7);
}

}  // namespace
}  // namespace tarvel::maintenance
