/*
 * Pins the three-way answers of the comparers with literal pairs: one table of names runs through
 * both name comparers, numbers are taken up to the ends of their signed ranges, and lock IDs
 * appear with and without a value.
 */
#include "engine/base/Comparers.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(Comparers, FileNamesIgnoreCaseAndSurroundingBlanks) {
  const struct {
    const char* entry;
    const char* sought;
    int result;
  } cases[] = {
      {"C:\\Data\\Customer.dat", "c:\\data\\CUSTOMER.DAT", 0},
      {"  Customer.dat\t", "customer.dat", 0},
      {"a.dat", "b.dat", -1},
      {"B.dat", "a.dat", 1},
      {"a", "ab", -1},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareFileNames(c.entry, c.sought), c.result) << c.entry << " / " << c.sought;
    EXPECT_EQ(CompareTableNames(c.entry, c.sought), c.result) << c.entry << " / " << c.sought;
  }
}

TEST(Comparers, NumbersCompareSigned) {
  EXPECT_EQ(CompareLockOffsets(-1, 0x7FFFFFFFFFFFFFFFLL), -1);
  EXPECT_EQ(CompareLockOffsets(0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFELL), 1);
  EXPECT_EQ(CompareLockOffsets(5, 5), 0);
  EXPECT_EQ(CompareBufferNumbers(-2, 1), -1);
  // The largest against the smallest 32-bit value: their difference does not fit in 32 bits, so a
  // comparer that subtracted instead of comparing could not be relied on here.
  EXPECT_EQ(CompareRecordIDs(2147483647, -2147483647 - 1), 1);
  EXPECT_EQ(CompareBlockOffsets(7, 7), 0);
}

TEST(Comparers, TablesWithoutLockObjectSortFirst) {
  EXPECT_EQ(CompareTableLockIDs(std::nullopt, 1), -1);
  EXPECT_EQ(CompareTableLockIDs(1, std::nullopt), 1);
  EXPECT_EQ(CompareTableLockIDs(std::nullopt, std::nullopt), 0);
  EXPECT_EQ(CompareTableLockIDs(3, 2), 1);
  EXPECT_EQ(CompareTableLockIDs(2, 3), -1);
}

}  // namespace
}  // namespace tarvel
