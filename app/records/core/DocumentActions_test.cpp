/*
 * Runs the deletion of pending inventory documents and the voiding of sales documents on a demo
 * company, then reads the tables back and compares them with quantities and amounts worked out by
 * hand. Hooks passed to the void collect its questions and progress steps in the fixture, so a
 * test can check what was asked as well as what was written. Where nothing may change, a dump
 * taken before the call is compared with one taken after it. A parameterised subclass repeats the
 * void and its rollback for each kind of session.
 */
#include "app/records/core/DocumentActions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "app/records/core/DemoOperations.h"
#include "app/records/core/OperationFixture_testutil.h"
#include "app/records/core/OperationRules.h"
#include "engine/server/SessionKind_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::records {
namespace {

using data::TVariant;
// A Currency holds four decimals as an integer, so this is one whole unit of money and 39 *
// kActionUnit is an amount of 39.
constexpr Currency kActionUnit = 10000;

// The small readers below open a table component on each call, so a test sees what the action left
// in the table and not the position or buffer of an earlier read.
class DocumentActionsTest : public testing::OperationFixture {
 protected:
  // A value of the row of File found with Key on Index.
  std::string Value(const std::string& File, const std::string& Index, const std::vector<TVariant>& Key,
                    const std::string& Field) {
    auto t = Open(File, Index);
    if (!t->FindKey(Key)) return "<none>";
    return t->FieldByName(Field)->AsString();
  }
  double Fixed(const std::string& Code, const std::string& Field) {
    return std::stod(Value("SFixed.DAT", "", {TVariant("B"), TVariant(Code)}, Field));
  }
  // The warehouse row has its own copy of the stock figures kept in the item's row of SFixed.DAT.
  // The tests check both because a void has to move them together.
  double Stock(const std::string& Code, const std::string& Field) {
    return std::stod(Value("SinvDep.DAT", "", {TVariant(4), TVariant(Code), TVariant("1")}, Field));
  }
  int HeaderStatus(int Number) {
    return std::stoi(Value("SOperacionInv.DAT", "", {TVariant(Number)}, "FTI_STATUS"));
  }
  // The statuses of the lines of operation Number in File.
  std::vector<int> LineStatuses(const std::string& File, int Number) {
    // Giving the same number as both ends of the range leaves just the lines of that operation, in
    // the order of the index.
    auto t = Open(File, "FDI_KEYDELETE");
    t->SetRange({TVariant(Number)}, {TVariant(Number)});
    std::vector<int> out;
    for (t->First(); !t->Eof(); t->Next()) out.push_back(t->FieldByName("FDI_STATUS")->AsInteger());
    return out;
  }
  int Counter(const std::string& Field) {
    // The counters are read from the first row of the table. A test that predicts a document
    // number has to read them before the void, which advances them.
    auto t = Open("SSistema.DAT");
    t->First();
    return t->FieldByName(Field)->AsInteger();
  }
  // The closures hold the fixture's pointer and a copy of Answer, so the hooks may be copied and
  // changed by a test but must not outlive the fixture.
  TVoidHooks Hooks(bool Answer = true) {
    TVoidHooks h;
    h.ConfirmPayments = [this, Answer](const std::string& q) {
      questions.push_back(q);
      return Answer;
    };
    h.Progress = [this](int done, int total) { progress.emplace_back(done, total); };
    return h;
  }
  // Filled by ConfirmPayments only. An empty list after a void shows that it went through without
  // asking.
  std::vector<std::string> questions;
  // Pairs of lines done and lines in total, in the order in which they were reported.
  std::vector<std::pair<int, int>> progress;
};

TEST_F(DocumentActionsTest, DeletingAPendingDocumentHidesItsLines) {
  const int number = DemoDocumentNumber("D0000001");  // a discharge of 8 lines
  EXPECT_EQ(DeletePendingDocument(number, kOpDischarge,
                                  [this](int d, int t) { progress.emplace_back(d, t); }),
            TDocumentActionResult::Done);
  EXPECT_EQ(Value("SOperacionInv.DAT", "", {TVariant(number)}, "FTI_DOCUMENTO"), "<none>");
  // The header row is gone, but the 8 lines stay in their table and are only marked as not
  // visible.
  auto lines = Open("SDetalleInv.DAT", "FDI_KEYINFO");
  lines->SetRange({TVariant(number)}, {TVariant(number)});
  EXPECT_EQ(lines->RecordCount(), 8);
  for (lines->First(); !lines->Eof(); lines->Next()) EXPECT_FALSE(lines->FieldByName("FDI_VISIBLE")->AsBoolean());
  // Eight lines give nine reports: 0 of 8 before the first line, then one more for each line up to
  // 8 of 8.
  ASSERT_EQ(progress.size(), 9u);
  EXPECT_EQ(progress.front(), std::make_pair(0, 8));
  EXPECT_EQ(progress.back(), std::make_pair(8, 8));
}

TEST_F(DocumentActionsTest, ADocumentProcessedMeanwhileIsLeftAlone) {
  const int number = DemoDocumentNumber("T0000002");
  {
    // A table of another session plays the second user. It posts the new status and is closed at
    // the end of the block, so the calls below meet a stored change and no open edit.
    auto other = OpenOther("SOperacionInv.DAT");
    ASSERT_TRUE(other->FindKey({TVariant(number)}));
    other->Edit();
    other->FieldByName("FTI_STATUS")->SetAsInteger(kStatusProcessed);
    other->Post();
  }
  // Taken after the other session's post, so the comparison below covers just the two refused
  // calls.
  const std::string before = DumpAll();
  EXPECT_EQ(DeletePendingDocument(number, kOpTransfer), TDocumentActionResult::StatusChanged);
  EXPECT_EQ(VoidSalesDocument(number, Hooks()).Result, TDocumentActionResult::StatusChanged);
  EXPECT_EQ(DumpAll(), before);
  // A number without a header is told apart from a header whose status has moved on.
  EXPECT_EQ(DeletePendingDocument(99999, kOpTransfer), TDocumentActionResult::NotFound);
}

TEST_F(DocumentActionsTest, VoidingAnOrderLowersTheOrderedStockNotBelowZero) {
  // 3 pending units of 12 stock units: 36 off 50, and off 20 (to 0)
  {
    auto stock = Open("SinvDep.DAT");
    ASSERT_TRUE(stock->FindKey({TVariant(4), TVariant("ITEM01"), TVariant("1")}));
    // Only the warehouse row is lowered to 20; the item's own row keeps its 50. The two rows
    // therefore reach different results from the same 36 units.
    stock->Edit();
    stock->FieldByName("FT_EXISTENCIAPEDIDO")->SetAsFloat(20);
    stock->Post();
  }
  const int number = DemoDocumentNumber("PD000001");
  EXPECT_EQ(VoidSalesDocument(number, Hooks()).Result, TDocumentActionResult::Done);
  // 50 - 36 leaves 14 in the item's row, while 20 - 36 would be -16 in the warehouse row and is
  // held at 0. Each row has its own floor.
  EXPECT_EQ(Fixed("ITEM01", "FX_EXISTENCIAPEDIDO"), 14);
  EXPECT_EQ(Stock("ITEM01", "FT_EXISTENCIAPEDIDO"), 0);
  EXPECT_EQ(HeaderStatus(number), kStatusVoided);
  EXPECT_EQ(LineStatuses("SDetalleVenta.DAT", number), std::vector<int>{kStatusVoided});
  // Voiding this order puts no payment question to the user.
  EXPECT_TRUE(questions.empty());
}

TEST_F(DocumentActionsTest, VoidingADeliveryNoteGivesBackStockPartsAndSerials) {
  const int number = DemoDocumentNumber("NE000001");
  // Both are read before the void because it takes one number from each. The old value of
  // NO_DESCARGOS is also the number the new discharge gets.
  const int discharges = Counter("NO_DESCARGOS"), charges = Counter("NO_CARGOS");
  // The balance of a receivable of client C0002 that carries the same document number as the note.
  // It is kept here to show at the end that the void goes by more than the number.
  const std::string otherPayment =
      Value("Scuentasxcobrar.DAT", "FCC_KEYAPARTADOS", {TVariant("C0002"), TVariant("NE000001"), TVariant(11)},
            "FCC_SALDODOCUMENTO");
  const TVoidReport report = VoidSalesDocument(number, Hooks());
  ASSERT_EQ(report.Result, TDocumentActionResult::Done);
  // 2 units of 6: 12 back, to the item and its warehouse row
  EXPECT_EQ(Fixed("ITEM01", "FX_EXISTENCIA"), 112);
  // Both rows started at 100, and 2 * 6 = 12 come back.
  EXPECT_EQ(Stock("ITEM01", "FT_EXISTENCIA"), 112);
  // the compound (3 units) and its parts (1 and 4 a unit)
  EXPECT_EQ(Fixed("KIT01", "FX_EXISTENCIA"), 103);
  // Three compounds return 3 * 1 of the first part and 3 * 4 = 12 of the second, on top of 100
  // each.
  EXPECT_EQ(Fixed("PARTE1", "FX_EXISTENCIA"), 103);
  EXPECT_EQ(Fixed("PARTE2", "FX_EXISTENCIA"), 112);
  EXPECT_EQ(Stock("PARTE2", "FT_EXISTENCIA"), 112);
  // detailed units: only the warehouse row's detailed stock
  EXPECT_EQ(Stock("ITEM03", "FT_EXISTENCIADETALLADA"), 45);
  EXPECT_EQ(Stock("ITEM03", "FT_EXISTENCIA"), 100);
  EXPECT_EQ(Fixed("ITEM03", "FX_EXISTENCIA"), 100);
  // S-0001 back in stock; S-0002 was invoiced and stays as it was
  EXPECT_EQ(Value("Sseriales.DAT", "FS_KEYSERIAL", {TVariant(9), TVariant("SER01"), TVariant("S-0001")}, "FS_TIPO"),
            "2");
  // The range has equal ends, so the loop visits just the rows of S-0002 and checks that their
  // type is still 3.
  auto serials = Open("Sseriales.DAT", "FS_KEYSERIAL");
  serials->SetRange({TVariant(9), TVariant("SER01"), TVariant("S-0002")},
                    {TVariant(9), TVariant("SER01"), TVariant("S-0002")});
  for (serials->First(); !serials->Eof(); serials->Next()) EXPECT_EQ(serials->FieldByName("FS_TIPO")->AsInteger(), 3);
  // the compensating operations: the compound discharged, its parts charged
  ASSERT_EQ(report.CompoundList.size(), 1u);
  EXPECT_EQ(report.CompoundList[0].Code, "KIT01");
  EXPECT_EQ(report.CompoundList[0].Quantity, 3);
  // Three of the first part at 5 and twelve of the second at 2 make 15 + 24 = 39. The report holds
  // plain money values, whereas the tables hold Currency, which is why the checks on table fields
  // multiply by kActionUnit.
  EXPECT_EQ(report.CompoundList[0].Cost, 5 * 3 + 2 * 12);
  ASSERT_EQ(report.PartList.size(), 2u);
  EXPECT_EQ(report.PartList[0].Quantity, 3);
  EXPECT_EQ(report.PartList[1].Quantity, 12);
  char expected[16];
  // The document number is the counter padded with zeros to 8 digits, so a counter of 7 gives
  // "00000007".
  std::snprintf(expected, sizeof expected, "%08d", discharges);
  EXPECT_EQ(report.DischargeDocument, expected);
  EXPECT_EQ(Counter("NO_DESCARGOS"), discharges + 1);
  EXPECT_EQ(Counter("NO_CARGOS"), charges + 1);
  auto headers = Open("SOperacionInv.DAT", "FTI_KEYDOCUMENTO");
  // The key includes the status, so finding the row also proves that the compensating discharge
  // was stored as already processed.
  ASSERT_TRUE(headers->FindKey({TVariant(kOpDischarge), TVariant(kStatusProcessed), TVariant(report.DischargeDocument)}));
  EXPECT_EQ(headers->FieldByName("FTI_PROPOSITO")->AsString(), "Anulación de Notas de Entrega NE000001");
  EXPECT_EQ(headers->FieldByName("FTI_TOTALCOSTO")->AsCurrency(), 39 * kActionUnit);
  // The lines refer to their header by this number and not by the document text. It has to be read
  // now, because the search for the charge further down moves the same table to another row.
  const int discharge = headers->FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  auto inv = Open("SDetalleInv.DAT", "FDI_KEYINFO");
  inv->SetRange({TVariant(discharge)}, {TVariant(discharge)});
  ASSERT_EQ(inv->RecordCount(), 1);
  inv->First();
  EXPECT_EQ(inv->FieldByName("FDI_CODIGO")->AsString(), "KIT01");
  // The line holds the cost of one compound, 39 / 3 = 13, while the header holds the total of 39.
  EXPECT_EQ(inv->FieldByName("FDI_COSTOOPERACION")->AsCurrency(), 13 * kActionUnit);
  ASSERT_TRUE(headers->FindKey({TVariant(kOpCharge), TVariant(kStatusProcessed), TVariant(report.ChargeDocument)}));
  // a payment of another document with the note's number is not touched
  EXPECT_EQ(Value("Scuentasxcobrar.DAT", "FCC_KEYAPARTADOS", {TVariant("C0002"), TVariant("NE000001"), TVariant(11)},
                  "FCC_SALDODOCUMENTO"),
            otherPayment);
  // The note has four lines, and the one with the invoiced serial is voided like the others.
  EXPECT_EQ(LineStatuses("SDetalleVenta.DAT", number), std::vector<int>(4, kStatusVoided));
  EXPECT_EQ(progress.front(), std::make_pair(0, 4));
}

TEST_F(DocumentActionsTest, VoidingALayAwayClearsItsReceivablesAndTrimsItsPayments) {
  const int number = DemoDocumentNumber("AP000001");
  const TVoidReport report = VoidSalesDocument(number, Hooks());
  ASSERT_EQ(report.Result, TDocumentActionResult::Done);
  ASSERT_EQ(questions.size(), 1u);
  // The question names the sum of the payments in whole units, the same 50 that the report returns
  // as Currency in LayAwayPayments.
  EXPECT_EQ(questions[0], "La transacción tiene abonos por un monto de 50 anular la operación ?");
  EXPECT_EQ(report.LayAwayPayments, 50 * kActionUnit);
  auto headers = Open("SOperacionInv.DAT");
  ASSERT_TRUE(headers->FindKey({TVariant(number)}));
  // The payment block is binary, so it is read as raw bytes. The span below only points into this
  // string, which therefore has to stay alive while the entries are decoded.
  const std::string blob = shell::ReadBlob(*headers, "FTI_FORMADEPAGO");
  const TPaymentEntries entries =
      DecodePaymentEntries(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()));
  // The entries left in the header add up to 10 + 40 = 50, the amount of the question.
  EXPECT_EQ(entries[0].NationalAmount, 10 * kActionUnit);
  EXPECT_EQ(entries[1].NationalAmount, 40 * kActionUnit);
  // issued on another day: the working date, due the next day
  TDateTime w = 0;
  // A TDateTime counts whole days, so w + 1 is the following day.
  ASSERT_TRUE(TryEncodeDate(2010, 3, 14, w));
  EXPECT_EQ(headers->FieldByName("FTI_FECHAEMISION")->AsDateTime(), w);
  EXPECT_EQ(headers->FieldByName("FTI_FECHAVENCIDO")->AsDateTime(), w + 1);
  auto receivables = Open("Scuentasxcobrar.DAT", "FCC_KEYAPARTADOS");
  // The index has a third key part, which is left out here so that the range takes in all
  // receivables of this client and document.
  receivables->SetRange({TVariant("C0001"), TVariant("AP000001")}, {TVariant("C0001"), TVariant("AP000001")});
  EXPECT_EQ(receivables->RecordCount(), 3);
  for (receivables->First(); !receivables->Eof(); receivables->Next()) {
    // The rows are kept and emptied, not deleted: balance and amount go to zero and the payment
    // block is filled with zero bytes at its full length.
    EXPECT_EQ(receivables->FieldByName("FCC_SALDODOCUMENTO")->AsCurrency(), 0);
    EXPECT_EQ(receivables->FieldByName("FCC_MONTODOCUMENTO")->AsCurrency(), 0);
    EXPECT_EQ(shell::ReadBlob(*receivables, "FCC_FORMAPAGO"), std::string(kPaymentBlockSize, '\0'));
  }
  // 2 reserved units back: 20 - 2
  EXPECT_EQ(Fixed("ITEM02", "FX_EXISTENCIAAPARTADA"), 18);
  EXPECT_EQ(Stock("ITEM02", "FT_EXISTENCIAAPARTADA"), 18);
}

TEST_F(DocumentActionsTest, DecliningTheLayAwayQuestionChangesNothing) {
  // The dump covers the whole company, so a write made before the question was answered would show
  // up as a difference.
  const std::string before = DumpAll();
  EXPECT_EQ(VoidSalesDocument(DemoDocumentNumber("AP000001"), Hooks(false)).Result,
            TDocumentActionResult::Cancelled);
  EXPECT_EQ(DumpAll(), before);
}

TEST_F(DocumentActionsTest, VoidingAQuoteChangesOnlyStatusesAndDates) {
  const int number = DemoDocumentNumber("P0000002");
  // Five tables that a quote has no business with are joined into one text. The headers and the
  // sales lines are left out because their statuses do change.
  const std::string stockBefore = Dump("SinvDep.DAT") + Dump("SFixed.DAT") + Dump("Scuentasxcobrar.DAT") +
                                  Dump("Sseriales.DAT") + Dump("SDetalleInv.DAT");
  EXPECT_EQ(VoidSalesDocument(number, Hooks()).Result, TDocumentActionResult::Done);
  EXPECT_EQ(HeaderStatus(number), kStatusVoided);
  EXPECT_EQ(LineStatuses("SDetalleVenta.DAT", number), std::vector<int>(2, kStatusVoided));
  EXPECT_EQ(Dump("SinvDep.DAT") + Dump("SFixed.DAT") + Dump("Scuentasxcobrar.DAT") + Dump("Sseriales.DAT") +
                Dump("SDetalleInv.DAT"),
            stockBefore);
}

TEST_F(DocumentActionsTest, AFailureMidwayLeavesEveryTableAsItWas) {
  // another session holds the warehouse row of a part: the void fails
  // after the header, the lines and other stock rows were written
  auto other = OpenOther("SinvDep.DAT");
  ASSERT_TRUE(other->FindKey({TVariant(4), TVariant("PARTE2"), TVariant("1")}));
  // An edit that is neither posted nor cancelled keeps the row locked. The order matters: the lock
  // has to be in place before the void starts.
  other->Edit();
  const std::string before = DumpAll();
  EXPECT_ANY_THROW(VoidSalesDocument(DemoDocumentNumber("NE000001"), Hooks()));
  // Cancelling drops the other session's edit without writing, so whatever differs in the dump
  // could only come from the void.
  other->Cancel();
  EXPECT_EQ(DumpAll(), before);
}

// The void and its rollback on a company reached locally or through a
// database server.
class DocumentActionsKindTest : public DocumentActionsTest,
                                public ::testing::WithParamInterface<tarvel::testing::TSessionKind> {
 protected:
  // The base class builds the demo company first, as the remote connection needs something to
  // connect to. The macro is required because a fatal assertion inside ConnectRemote leaves only
  // that function; without it the test would go on unconnected.
  void SetUp() override {
    DocumentActionsTest::SetUp();
    if (GetParam() == tarvel::testing::TSessionKind::Remote) {
      ASSERT_NO_FATAL_FAILURE(ConnectRemote());
    }
  }
};

TEST_P(DocumentActionsKindTest, AVoidRollsBackWhenStoppedAndCompletesOtherwise) {
  const int number = DemoDocumentNumber("NE000001");
  // stopped after its second line (stock, parts and serials written):
  // every table as it was
  TVoidHooks stopping = Hooks();
  // Only the progress hook is replaced. Its exception leaves the void from the inside, after two
  // of the four lines have been written.
  stopping.Progress = [](int Done, int) {
    if (Done == 2) throw std::runtime_error("parada");
  };
  const std::string before = DumpAll();
  // The exception must reach the caller with its own type, after the tables have been put back.
  EXPECT_THROW(VoidSalesDocument(number, stopping), std::runtime_error);
  EXPECT_EQ(DumpAll(), before);
  // Voiding the same document again shows that the stopped attempt left neither a changed status
  // nor a lock behind.
  EXPECT_EQ(VoidSalesDocument(number, Hooks()).Result, TDocumentActionResult::Done);
  EXPECT_EQ(HeaderStatus(number), kStatusVoided);
  // 100 + 12 once. Stock left over from the stopped attempt would make it 124.
  EXPECT_EQ(Fixed("ITEM01", "FX_EXISTENCIA"), 112);
  EXPECT_EQ(Stock("PARTE2", "FT_EXISTENCIA"), 112);
}

// Runs the test once for each kind of session, with the kind in the test's name.
INSTANTIATE_TEST_SUITE_P(Kinds, DocumentActionsKindTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

}  // namespace
}  // namespace tarvel::records
