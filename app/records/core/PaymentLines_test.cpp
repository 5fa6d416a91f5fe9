/*
 * Compares whole payment lines with expected ones, using small look-up functions in place of the
 * company's tables. The fixture sets up the formats and a sale's context; each test fills entries,
 * calls PaymentLines and checks every field at once through the line's equality operator. The
 * purchase test adds a bank look-up to the same context, which changes how cheques and debit cards
 * are described. Each look-up knows a single code, so any other code exercises the not-found path.
 */
#include "app/records/core/PaymentLines.h"

#include <gtest/gtest.h>

namespace tarvel::records {
namespace {

constexpr Currency kLineUnit = 10000;

// GoogleTest creates a new fixture for each test, so the bank look-up set in the purchase test
// does not reach the others.
class PaymentLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    formats = SpanishFormatSettings();
    // Separators are fixed here because the expected details contain formatted amounts such as
    // 4,500.00.
    formats.DecimalSeparator = '.';
    formats.ThousandSeparator = ',';
    context.DefaultCurrencyCode = "BS";
    context.Currency = [](const std::string& code) -> std::optional<TCurrencyInfo> {
      if (code == "US") return TCurrencyInfo{4.5, "Dólares"};
      return std::nullopt;
    };
    context.Institution = [](const std::string& code) -> std::optional<std::string> {
      if (code == "0102") return std::string("Banco de Venezuela");
      return std::nullopt;
    };
    context.Method = [](const std::string& code) -> std::optional<TPaymentMethod> {
      if (code == "3") return TPaymentMethod{"Zelle", 3, "US"};
      return std::nullopt;
    };
  }
  // Takes whole units and scales them, so Entry(0, 100) holds 1000000. The other fields keep their
  // defaults, which means a standard kind in the national currency.
  TPaymentEntry Entry(int Kind, Currency Amount) {
    TPaymentEntry e;
    e.Kind = Kind;
    e.NationalAmount = Amount * kLineUnit;
    return e;
  }
  TFormatSettings formats;
  TPaymentContext context;
};

TEST_F(PaymentLinesTest, CashAndAChequeOfAKnownInstitution) {
  TPaymentEntries entries;
  entries[0] = Entry(0, 100);
  entries[1] = Entry(1, 250);
  entries[1].Institution = "0102";
  entries[1].Detail = "555";
  entries[2] = Entry(0, 0);  // amounts of 0 are skipped
  const auto lines = PaymentLines(entries, context, formats);
  // Stops the test on a wrong count, before the lines are indexed.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (TNodoLocalFPago{100, "Efectivo", "Bolívares.", 1, ""}));
  // The institution's name is put before the entry's own detail, with a comma between them.
  EXPECT_EQ(lines[1], (TNodoLocalFPago{250, "Cheque", "Bolívares.", 1, "Banco de Venezuela,555"}));
}

TEST_F(PaymentLinesTest, AForeignCurrencyEntryShowsItsAmountAndTheNationalOne) {
  TPaymentEntries entries;
  entries[0] = Entry(0, 4500);
  entries[0].CurrencyCode = "US";
  entries[0].ForeignAmount = 1000;
  const auto lines = PaymentLines(entries, context, formats);
  ASSERT_EQ(lines.size(), 1u);
  // The amount is the foreign 1000, while the national 4500 appears only in the detail. The factor
  // 4.5 comes from the currency look-up, as the entry's own Factor is still 0.
  EXPECT_EQ(lines[0], (TNodoLocalFPago{1000, "Efectivo", "Dólares", 4.5, "Bs: 4,500.00)"}));
}

TEST_F(PaymentLinesTest, AnAdditionalMethodInACurrency) {
  TPaymentEntries entries;
  entries[0] = Entry(3, 90);
  // With the flag set, kind 3 is the code of the method "Zelle" and no longer the standard credit
  // card.
  entries[0].Additional = 1;
  entries[0].Factor = 4.5;
  entries[0].Detail = "ref 77";
  const auto lines = PaymentLines(entries, context, formats);
  ASSERT_EQ(lines.size(), 1u);
  // The entry has no currency code, so the amount stays the national 90 even though the method
  // names a currency.
  EXPECT_EQ(lines[0], (TNodoLocalFPago{90, "Zelle", "Dólares", 4.5, "ref 77 (Bs90.00)"}));
  // an unknown method keeps its detail and an empty kind text
  entries[0].Kind = 9;
  // The entry still holds factor 4.5, but without a method of origin 3 the line keeps factor 1 and
  // the default currency name.
  EXPECT_EQ(PaymentLines(entries, context, formats)[0], (TNodoLocalFPago{90, "", "Bolívares.", 1, "ref 77"}));
  EXPECT_TRUE(PaymentLines(TPaymentEntries{}, context, formats).empty());
}

// A purchase's payments: cheques and debit cards name their bank (Sbancos),
// not an institution; the other rules are the sale's.
TEST_F(PaymentLinesTest, APurchasesPaymentsNameTheBankOfACheque) {
  // Once this is set it takes the place of the institution look-up for kinds 1 and 2, without
  // falling back to it when a code is not found.
  context.Bank = [](const std::string& code) -> std::optional<std::string> {
    if (code == "0102-001") return std::string("Banco Mercantil Corriente");
    return std::nullopt;
  };
  struct TCase {
    const char* Name;
    TPaymentEntry Entry;
    TNodoLocalFPago Line;
  };
  auto entry = [this](int kind, Currency amount, std::string code, std::string detail) {
    TPaymentEntry e = Entry(kind, amount);
    e.Institution = std::move(code);
    e.Detail = std::move(detail);
    return e;
  };
  TPaymentEntry foreign = entry(0, 430, "", "");
  foreign.CurrencyCode = "US";
  foreign.ForeignAmount = 100;
  // Differs from the case before only in its detail, which shows that the entry's text replaces
  // the national amount there.
  TPaymentEntry foreignWithReference = foreign;
  foreignWithReference.Detail = "transf. 12";
  TPaymentEntry method = entry(3, 90, "", "ref 77");
  method.Additional = 1;
  // Differs from the look-up's 4.5 on purpose of the comparison: the expected 4.3 shows that the
  // entry's factor is used.
  method.Factor = 4.3;
  // The foreign cases hold 430 national for 100 foreign, a ratio of 4.3, yet expect 4.5: the line
  // takes the table's factor and does not work one out from the amounts.
  const TCase cases[] = {
      {"cheque of a known bank", entry(1, 250, "0102-001", "555"),
       {250, "Cheque", "Bolívares.", 1, "Banco Mercantil Corriente,555"}},
      {"debit card of a known bank", entry(2, 20, "0102-001", "9911"),
       {20, "T.Débito", "Bolívares.", 1, "Banco Mercantil Corriente,9911"}},
      {"an institution's code is no bank", entry(1, 250, "0102", "556"), {250, "Cheque", "Bolívares.", 1, "556"}},
      {"cheque of an unknown bank", entry(1, 70, "9999", "557"), {70, "Cheque", "Bolívares.", 1, "557"}},
      {"foreign currency", foreign, {100, "Efectivo", "Dólares", 4.5, "Bs: 430.00)"}},
      {"foreign currency with a reference", foreignWithReference, {100, "Efectivo", "Dólares", 4.5, "transf. 12"}},
      {"method of origin 3", method, {90, "Zelle", "Dólares", 4.3, "ref 77 (Bs90.00)"}},
  };
  for (const TCase& c : cases) {
    // Adds the case's name to a failure message, as all cases share the same checks.
    SCOPED_TRACE(c.Name);
    TPaymentEntries entries;
    entries[0] = c.Entry;
    const auto lines = PaymentLines(entries, context, formats);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.Line);
  }
}

}  // namespace
}  // namespace tarvel::records
