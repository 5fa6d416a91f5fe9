/*
 * Pins down the stored layout of the worksheet record and the rules for prices and price rows. The
 * record tests build raw bytes by hand, with literal offsets instead of the code's own constants,
 * so a shifted field shows up even when reader and writer agree with each other. The remaining
 * tests run tables of cases or small records through the calculation functions.
 */
#include "app/inventory/core/ImportWorksheet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarvel::inventory {
namespace {

// Writes the low byte first. Shifting the unsigned form gives negative values their two's
// complement bytes.
void PutWorksheetInt(std::string& b, std::size_t at, std::int64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
}

TEST(ImportWorksheetTest, FieldsAreReadAtTheirOffsets) {
  std::string b(kWorksheetRecordSize, '\0');
  b[0] = 4;
  std::memcpy(&b[1], "P-01", 4);
  b[31] = 5;
  // 0xD1 is Ñ in Windows-1252, so the length byte counts 5 characters although the UTF-8 result
  // has 6 bytes.
  std::memcpy(&b[32], "EXP\xD1O", 5);
  PutWorksheetInt(b, 64, 10 * 10000);
  PutWorksheetInt(b, 72, 45000);
  for (int k = 0; k < 6; ++k) {
    PutWorksheetInt(b, 80 + 8 * k, (k + 1) * 10000);
    PutWorksheetInt(b, 128 + 8 * k, (k + 1) * 20000);
    b[176 + k] = k % 2;
  }
  for (int i = 0; i < 21; ++i) {
    // The values are negative and differ per index, so both a lost sign and a swapped slot would
    // be noticed.
    PutWorksheetInt(b, 184 + 8 * i, -i * 10000 - 1);
    PutWorksheetInt(b, 352 + 8 * i, i * 7);
    b[520 + i] = i == 20;
  }
  const TWorksheetRecord r = ReadWorksheetRecord(b);
  EXPECT_EQ(r.Numero, "P-01");
  EXPECT_EQ(r.Expediente, "EXPÑO");
  EXPECT_EQ(r.Cantidad, 100000);
  EXPECT_EQ(r.Factor, 45000);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(r.Utilidad[k], (k + 1) * 10000);
    EXPECT_EQ(r.Precio[k], (k + 1) * 20000);
    EXPECT_EQ(r.UtilidadPorcentaje[k], k % 2 == 1);
  }
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(r.Costos[i], -i * 10000 - 1);
    EXPECT_EQ(r.Entradas[i], i * 7);
    EXPECT_EQ(r.EntradaPorcentaje[i], i == 20);
  }
  // The bytes match whole only because the gaps between fields and the ends of the texts were left
  // at zero above, as the writer leaves them.
  EXPECT_EQ(WriteWorksheetRecord(r), b);
}

TEST(ImportWorksheetTest, ShortRecordsAndLengthBytesStayInsideTheRecord) {
  std::string b(kWorksheetRecordSize, 'A');
  // A length of 255 exceeds both rooms, so the reader must stop at 30 and 32 characters and not
  // run into the following fields.
  b[0] = static_cast<char>(255);
  b[31] = static_cast<char>(255);
  const TWorksheetRecord r = ReadWorksheetRecord(b);
  EXPECT_EQ(r.Numero, std::string(30, 'A'));
  EXPECT_EQ(r.Expediente, std::string(32, 'A'));

  // The sizes cover an empty record, a lone length byte, an end in the middle of the quantity (64
  // to 71) and one inside the cost grid. Costos[20] starts at 344, past them all, so it must read
  // as zero.
  for (std::size_t size : {0u, 1u, 70u, 200u}) {
    std::string part(size, '\x01');
    const TWorksheetRecord s = ReadWorksheetRecord(part);
    EXPECT_EQ(s.Costos[20], 0) << size;
    EXPECT_FALSE(s.EntradaPorcentaje[20]) << size;
    EXPECT_EQ(WriteWorksheetRecord(s).size(), kWorksheetRecordSize);
  }
  TWorksheetRecord longText;
  longText.Numero = std::string(40, 'N');
  EXPECT_EQ(ReadWorksheetRecord(WriteWorksheetRecord(longText)).Numero, std::string(30, 'N'));
  // The euro sign does have a Windows-1252 form, 0x80; the emoji after it is what makes the
  // conversion fail.
  longText.Numero = "\xE2\x82\xAC\xF0\x9F\x98\x80";  // a character with no Windows-1252 form
  EXPECT_THROW(WriteWorksheetRecord(longText), std::invalid_argument);
}

TEST(ImportWorksheetTest, AGeneralWorksheetShowsOnlyWithACostAboveZero) {
  TWorksheetRecord r;
  r.Costos[0] = 50000;  // the factor alone
  EXPECT_FALSE(WorksheetHasCosts(r));
  r.Costos[11] = -1;
  EXPECT_FALSE(WorksheetHasCosts(r));
  // The smallest amount above zero, 0.0001, is enough, and it may stand in the national total
  // alone.
  r.Costos[20] = 1;
  EXPECT_TRUE(WorksheetHasCosts(r));
}

TEST(ImportWorksheetTest, PricesComeFromStoredProfits) {
  struct Case {
    double total, quantity;
    const char* text;
    double profit;
    double price;
  } cases[] = {
      {1000, 10, "25%", 25, 1000.0 / 10 / 0.75},
      {1000, 10, "25", 25, 125},
      {1000, 10, "0", 0, 100},
      {1000, 10, "0%", 0, 100},
      {1000, 10, "100%", 100, 0},
      {1000, 10, "-10", -10, 90},
      {1000, 0, "25%", 25, 0},
      {1000, 0, "25", 25, 25},
  };
  for (const Case& c : cases) {
    const double unit = WorksheetUnitCost(c.total, c.quantity);
    EXPECT_DOUBLE_EQ(PriceFromProfit(c.text, c.profit, unit), c.price) << c.text << " / " << c.quantity;
  }
  EXPECT_EQ(WorksheetUnitCost(1000, 10), 100.0);
}

TEST(ImportWorksheetTest, ProfitsApplyOnlyToDirtyLevelsAndOnlyWithAFinalCost) {
  std::array<TProfitLevel, kWorksheetLevels> levels{};
  // The price of 7 is a marker that no calculation here yields, so finding it later proves the
  // level was left alone.
  for (auto& l : levels) l = {"25%", 25, 7, true};
  levels[1].Dirty = false;
  ApplyProfits(0, 100, levels);
  EXPECT_EQ(levels[0].Price, 7);
  EXPECT_TRUE(levels[0].Dirty);
  ApplyProfits(1000, 100, levels);
  EXPECT_DOUBLE_EQ(levels[0].Price, 100 / 0.75);
  EXPECT_FALSE(levels[0].Dirty);
  EXPECT_EQ(levels[1].Price, 7);
}

TEST(ImportWorksheetTest, ConfiguredLevelsArePackedFromTheTop) {
  struct Case {
    std::array<bool, 6> configured;
    int numPrecios;
    std::array<bool, 6> visible;
    std::array<int, 6> top;
    int first, last, hidden;
  } cases[] = {
      {{1, 1, 1, 1, 1, 1}, 6, {1, 1, 1, 1, 1, 1}, {45, 74, 103, 132, 161, 190}, 10, 60, 0},
      {{1, 1, 1, 1, 1, 1}, 4, {1, 1, 1, 1, 0, 0}, {45, 74, 103, 132, 161, 161}, 10, 40, 60},
      {{1, 0, 1, 0, 1, 1}, 4, {1, 0, 1, 0, 1, 1}, {45, 74, 74, 103, 103, 132}, 10, 60, 60},
      {{0, 1, 1, 1, 1, 1}, 4, {0, 1, 1, 1, 1, 0}, {45, 45, 74, 103, 132, 161}, 20, 50, 60},
      {{0, 0, 0, 0, 0, 0}, 6, {0, 0, 0, 0, 0, 0}, {45, 45, 45, 45, 45, 45}, 255, 255, 180},
  };
  for (const Case& c : cases) {
    // With an edit height of 20 each hidden level counts 30, so two hidden levels give 60 and six
    // give 180.
    const TPriceRowsLayout l = PlacePriceRows(c.configured, c.numPrecios, 20);
    EXPECT_EQ(l.Visible, c.visible);
    EXPECT_EQ(l.Top, c.top);
    EXPECT_EQ(l.FirstPriceTag, c.first);
    EXPECT_EQ(l.LastPriceTag, c.last);
    EXPECT_EQ(l.HiddenHeight, c.hidden);
  }
}

}  // namespace
}  // namespace tarvel::inventory
