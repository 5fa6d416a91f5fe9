#include "app/shell/data/CostRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"

namespace tarvel::shell {
namespace {

using Record = std::vector<std::uint8_t>;
using namespace RegNivelPrecio;

// A record whose every byte, data and filler, is set.
Record AllSet(unsigned Seed) {
  Record r(kRegCostosSize);
  std::mt19937 g(Seed);
  for (auto& b : r) b = static_cast<std::uint8_t>(g());
  SetDouble(r.data(), RegCostos::Selector, 0);
  return r;
}

bool DataFieldsEqual(const Record& A, const Record& B) {
  std::size_t n = 0;
  const TByteRange* ranges = CostRecordDataFields(n);
  for (std::size_t i = 0; i < n; ++i)
    if (std::memcmp(A.data() + ranges[i].Offset, B.data() + ranges[i].Offset, ranges[i].Width) != 0) return false;
  return true;
}

int SlotOf(const Record& Hidden) {
  return static_cast<int>(std::trunc(GetDouble(Hidden.data(), RegCostos::Selector) - kSelectorOffset));
}

class CostRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = CommonSettings(); }
  void TearDown() override { CommonSettings() = saved; }
  TCommonSettings saved;
};

TEST_F(CostRecordTest, TheDataFieldsAndTheFillerRangesTileTheRecord) {
  std::size_t n = 0;
  const TByteRange* ranges = CostRecordDataFields(n);
  std::size_t data = 0;
  for (std::size_t i = 0; i < n; ++i) data += ranges[i].Width;
  // Head: 387 bytes, 198 of them filler (the selector's 8 among the data
  // of neither kind); levels: 320 bytes, 261 filler each.
  EXPECT_EQ(data, (387u - 198u - 8u) + 6u * (320u - 261u));
}

TEST_F(CostRecordTest, HidingAndRestoringGivesTheDataFieldsBackByteForByte) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    const Record original = AllSet(seed);
    Record r = original;
    HidePriceRecord(r.data());
    const int k = SlotOf(r);
    ASSERT_GE(k, 1);
    ASSERT_LE(k, 4);
    // The nominal places hold random amounts now.
    EXPECT_FALSE(DataFieldsEqual(r, original));
    for (int level = 1; level <= 6; ++level) {
      const std::size_t l = RegCostos::Level(level);
      EXPECT_NE(GetCurrency(r.data(), l + SinImpuesto), GetCurrency(original.data(), l + SinImpuesto));
      EXPECT_NE(GetCurrency(r.data(), l + Total), GetCurrency(original.data(), l + Total));
    }
    // The head slots not chosen keep what the caller had there.
    for (int slot = 1; slot <= 4; ++slot) {
      const std::size_t at = 215 + 8 * static_cast<std::size_t>(slot - 1);
      if (slot == k)
        EXPECT_EQ(GetCurrency(r.data(), at), GetCurrency(original.data(), RegCostos::CostoPromedio));
      else
        EXPECT_EQ(GetCurrency(r.data(), at), GetCurrency(original.data(), at));
    }
    RestorePriceRecord(r.data());
    EXPECT_TRUE(DataFieldsEqual(r, original));
    EXPECT_EQ(GetDouble(r.data(), RegCostos::Selector), k + kSelectorOffset);
  }
}

TEST_F(CostRecordTest, TheFillerFieldsHoldTheirKindOfRandomContent) {
  Record r = AllSet(3);
  HidePriceRecord(r.data());
  // Head strings: length byte n, characters 2..249.
  for (auto [at, n] : {std::pair<std::size_t, int>{113, 10}, {142, 8}, {151, 4}, {286, 5}}) {
    EXPECT_EQ(r[at], n);
    for (int i = 1; i <= n; ++i) {
      EXPECT_GE(r[at + i], 2);
      EXPECT_LE(r[at + i], 249);
    }
  }
  EXPECT_EQ(r[160], 1);
  float single;
  std::memcpy(&single, r.data() + 379, 4);
  EXPECT_GE(single, 1000000.0f);
  for (int level = 1; level <= 6; ++level) {
    const std::size_t l = RegCostos::Level(level);
    EXPECT_EQ(r[l + 102], 0);
    EXPECT_EQ(r[l + 103], 1);
    EXPECT_EQ(r[l + 208], 10);
    // Bytes no filler field takes keep what the caller set.
    const Record original = AllSet(3);
    EXPECT_EQ(std::memcmp(r.data() + l + 224, original.data() + l + 224, 32), 0);
    EXPECT_EQ(std::memcmp(r.data() + l + 289, original.data() + l + 289, 31), 0);
  }
}

TEST_F(CostRecordTest, TwoHidingsOfOneRecordDiffer) {
  const Record original = AllSet(7);
  Record a = original, b = original;
  HidePriceRecord(a.data());
  HidePriceRecord(b.data());
  EXPECT_NE(a, b);
  EXPECT_NE(std::memcmp(a.data(), b.data(), 30), 0);  // head filler 0..29
  // Over many hidings every slot is drawn.
  bool seen[5] = {};
  for (int i = 0; i < 200; ++i) {
    Record r = original;
    HidePriceRecord(r.data());
    seen[SlotOf(r)] = true;
  }
  EXPECT_TRUE(seen[1] && seen[2] && seen[3] && seen[4]);
}

TEST_F(CostRecordTest, ASelectorNamingNoSlotRestoresNothing) {
  for (double selector : {0.0, kSelectorOffset, kSelectorOffset + 5, kSelectorOffset - 1}) {
    SCOPED_TRACE(selector);
    Record r = AllSet(11);
    SetDouble(r.data(), RegCostos::Selector, selector);
    const Record before = r;
    RestorePriceRecord(r.data());
    EXPECT_EQ(r, before);
  }
  Record zero(kRegCostosSize, 0);
  RestorePriceRecord(zero.data());
  EXPECT_EQ(zero, Record(kRegCostosSize, 0));
}

Record PricedRecord() {
  Record r(kRegCostosSize, 0);
  r[RegCostos::Impuesto1Porcentaje] = 1;
  SetCurrency(r.data(), RegCostos::MontoImpuesto1, 120000);  // 12 %
  r[RegCostos::Impuesto2Porcentaje] = 0;
  SetCurrency(r.data(), RegCostos::MontoImpuesto2, 50000);  // 5.00 a unit
  for (int level = 1; level <= 6; ++level) {
    const std::size_t l = RegCostos::Level(level);
    SetCurrency(r.data(), l + SinImpuesto, 999);
    SetCurrency(r.data(), l + Total, 999);
    r[l + TipoRedondeo] = 4;
  }
  return r;
}

TEST_F(CostRecordTest, TheLevelsFollowTheExchangePrice) {
  CommonSettings().DefaultAmountDecimals = 2;
  Record r = PricedRecord();
  SetCurrency(r.data(), RegCostos::Level(1) + Importado, 100050);  // 10.005
  SetCurrency(r.data(), RegCostos::Level(2) + Importado, 0);
  RecomputePriceLevels(r.data(), {2, true, false});
  const std::size_t l1 = RegCostos::Level(1);
  EXPECT_EQ(GetCurrency(r.data(), l1 + SinImpuesto), 200100);  // 20.01
  EXPECT_EQ(GetCurrency(r.data(), l1 + Impuesto1), 24000);     // 2.40
  EXPECT_EQ(GetCurrency(r.data(), l1 + Impuesto2), 0);
  EXPECT_EQ(GetCurrency(r.data(), l1 + Total), 224100);  // 22.41
  EXPECT_EQ(r[l1 + TipoRedondeo], 0);
  // A level without an exchange price gets 0 and the taxes of 0.
  const std::size_t l2 = RegCostos::Level(2);
  EXPECT_EQ(GetCurrency(r.data(), l2 + SinImpuesto), 0);
  EXPECT_EQ(GetCurrency(r.data(), l2 + Impuesto1), 0);
  EXPECT_EQ(GetCurrency(r.data(), l2 + Total), 0);

  // Tax 2 active as a fixed amount; the item exempt from tax 1.
  r = PricedRecord();
  SetCurrency(r.data(), l1 + Importado, 100050);
  r[RegCostos::Exento1] = 1;
  RecomputePriceLevels(r.data(), {2, true, true});
  EXPECT_EQ(GetCurrency(r.data(), l1 + Impuesto1), 0);
  EXPECT_EQ(GetCurrency(r.data(), l1 + Impuesto2), 50000);
  EXPECT_EQ(GetCurrency(r.data(), l1 + Total), 250100);
  // A tax mode other than 0 or 1 gives 0.
  r = PricedRecord();
  SetCurrency(r.data(), l1 + Importado, 100050);
  r[RegCostos::Impuesto1Porcentaje] = 2;
  RecomputePriceLevels(r.data(), {2, true, false});
  EXPECT_EQ(GetCurrency(r.data(), l1 + Impuesto1), 0);
}

TEST_F(CostRecordTest, NoExchangePriceOnLevelOneKeepsEveryLevel) {
  Record r = PricedRecord();
  SetCurrency(r.data(), RegCostos::Level(3) + Importado, 50000);
  const Record before = r;
  RecomputePriceLevels(r.data(), {2, true, true});
  EXPECT_EQ(r, before);
}


// Stored amounts whose level price, tax or total leave the range of money
// amounts: the record is refused with the user's message and kept as read.
TEST_F(CostRecordTest, AmountsOutOfTheMoneyRangeRefuseTheRecordAndLeaveItAsItWas) {
  CommonSettings().DefaultAmountDecimals = 2;
  struct Case {
    const char* Name;
    Currency Exchange;
    double Factor;
    std::uint8_t Mode;  // both taxes
    Currency Tax1, Tax2;
  };
  const Case cases[] = {
      {"fixed taxes summing past the lowest amount", 10000, 1, 0, -8400000000000000000, -8800000000000000000},
      {"fixed taxes summing past the highest amount", 10000, 1, 0, 9000000000000000000, 9000000000000000000},
      {"exchange price times factor", 9000000000000000000, 2, 0, 0, 0},
      {"percentage of a huge price", 9000000000000000000, 1, 1, 9000000000000000000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Record r = PricedRecord();
    SetCurrency(r.data(), RegCostos::Level(1) + Importado, c.Exchange);
    r[RegCostos::Impuesto1Porcentaje] = c.Mode;
    r[RegCostos::Impuesto2Porcentaje] = c.Mode;
    SetCurrency(r.data(), RegCostos::MontoImpuesto1, c.Tax1);
    SetCurrency(r.data(), RegCostos::MontoImpuesto2, c.Tax2);
    const Record before = r;
    try {
      RecomputePriceLevels(r.data(), {c.Factor, true, true});
      ADD_FAILURE() << "the record was taken";
    } catch (const ErrorMessages& e) {
      EXPECT_STREQ(e.what(),
                   "El registro de costos del artículo está dañado: sus precios quedan fuera del rango de los montos.");
    }
    EXPECT_EQ(r, before);
  }
}

// A code of 50 characters that each take three bytes of UTF-8 reads whole.
TEST_F(CostRecordTest, ACodeOfMultiByteCharactersReadsWhole) {
  Record r(kRegCostosSize, 0);
  r[RegCostos::Codigo] = RegCostos::CodigoLength;
  std::memset(r.data() + RegCostos::Codigo + 1, 0x86, RegCostos::CodigoLength);  // U+2020
  std::string expected;
  for (int i = 0; i < RegCostos::CodigoLength; ++i) expected += "\u2020";
  EXPECT_EQ(GetCodigo(r.data()), expected);
}

}  // namespace
}  // namespace tarvel::shell
