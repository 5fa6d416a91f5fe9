/*
 * Checks TDataBitmap against results worked out by simpler means. Small fixed cases pin down the
 * edge word, resizing, combinations and copying; a parameterized suite compares the searches with
 * a bit-by-bit walk around word borders. Two random runs apply the same operations to bitmaps and
 * to std::set models, then compare counts and contents. Many cases raise the bit count again after
 * an operation, because stray bits above the old count only become visible once the count covers
 * them.
 */
#include "engine/base/DataBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tarvel {
namespace {

// Asks BitSet about each number in turn, so the result depends neither on the word searches nor on
// the window of words that may hold set bits. The numbers come out ascending, which lets them be
// compared directly with a std::set's contents.
std::vector<std::int32_t> SetBitsOf(const TDataBitmap& bitmap) {
  std::vector<std::int32_t> bits;
  for (std::int32_t n = 1; n <= bitmap.BitCount(); ++n)
    if (bitmap.BitSet(n)) bits.push_back(n);
  return bits;
}

// With a count of 0 there is no word storage at all, so each call here has to answer from the
// count or the window before it reads a word.
TEST(DataBitmap, EmptyBitmapAnswersNothing) {
  TDataBitmap bitmap;
  std::int32_t value = 0;
  EXPECT_EQ(bitmap.BitCount(), 0);
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
  EXPECT_FALSE(bitmap.NextBitSet(value));
  EXPECT_FALSE(bitmap.NextBitClear(value));
  value = 1;
  EXPECT_FALSE(bitmap.PriorBitSet(value));
  bitmap.SetBit(1);  // above BitCount: ignored
  EXPECT_FALSE(bitmap.BitSet(1));
}

TEST(DataBitmap, ThirtyThreeBitsUseTwoWordsAndStayInsideTheCount) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(33);
  // 33 mod 32 is 1, so the size is rounded up to 64 bits: two words, 8 bytes, with one used bit in
  // the second word.
  EXPECT_EQ(bitmap.NumOfWords(), 2);
  EXPECT_EQ(bitmap.EdgeBits(), 1);
  EXPECT_EQ(bitmap.BitmapSize(), 8);
  bitmap.SetBits();
  EXPECT_EQ(bitmap.TotalBitsSet(), 33);
  // Inversion works on whole words: the second word goes from 1 to 0xFFFFFFFE, and only the edge
  // mask brings it back to 0. Without the mask the total would be 31.
  bitmap.NotBits();
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
  bitmap.NotBits();
  EXPECT_EQ(bitmap.TotalBitsSet(), 33);
  // Growing afterwards shows no stray bits above the old count.
  bitmap.SetBitCount(64);
  EXPECT_EQ(bitmap.TotalBitsSet(), 33);
  EXPECT_FALSE(bitmap.BitSet(34));
}

TEST(DataBitmap, BitNumbersOutsideOneToCountAreIgnored) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(40);
  // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int,
  // and the list needs one common type. Bit 41 is the subtle entry: 40 bits occupy two words, so
  // it has storage and only the count check rejects it.
  for (std::int32_t bad : {0, -1, -2147483647 - 1, 41, 2147483647}) {
    bitmap.SetBit(bad);
    EXPECT_FALSE(bitmap.BitSet(bad)) << bad;
    bitmap.ClearBit(bad);
  }
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
}

TEST(DataBitmap, NextAndPriorSetBitsOfTheExample) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(64);
  bitmap.SetBit(5);
  bitmap.SetBit(40);
  std::int32_t value = 0;
  ASSERT_TRUE(bitmap.NextBitSet(value));
  EXPECT_EQ(value, 5);
  // Bit 5 is position 4 of word 0, and bit 40 is position 7 of word 1. Starting from 5, the rest
  // of word 0 is empty, so the inline lookup gives up and NextBitsSet has to cross into the next
  // word.
  ASSERT_TRUE(bitmap.NextBitSet(value));
  EXPECT_EQ(value, 40);
  EXPECT_FALSE(bitmap.NextBitSet(value));
  EXPECT_EQ(value, 40);

  value = 65;
  ASSERT_TRUE(bitmap.PriorBitSet(value));
  EXPECT_EQ(value, 40);
  ASSERT_TRUE(bitmap.PriorBitSet(value));
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(bitmap.PriorBitSet(value));
  EXPECT_EQ(value, 5);

  value = 0;
  // Word 0 supplies one of the two wanted bits, and the remaining count of 1 is carried into word
  // 1.
  ASSERT_TRUE(bitmap.NextBitsSet(value, 2));
  EXPECT_EQ(value, 40);
  value = 0;
  EXPECT_FALSE(bitmap.NextBitsSet(value, 3));
  EXPECT_EQ(value, 0);
  value = 65;
  ASSERT_TRUE(bitmap.PriorBitsSet(value, 2));
  EXPECT_EQ(value, 5);
}

// Searches at word boundaries: bits 31, 32, 33, 64, 65 and the last bit of a
// count that is not a multiple of 32, checked against a plain walk.
struct TBoundaryCase {
  std::int32_t BitCount;
  std::vector<std::int32_t> Bits;
  // GoogleTest finds this friend by argument-dependent lookup and uses it to describe the
  // parameter in its messages.
  friend void PrintTo(const TBoundaryCase& c, std::ostream* os) {
    *os << c.BitCount << " bits, " << c.Bits.size() << " set";
  }
};

class DataBitmapBoundary : public ::testing::TestWithParam<TBoundaryCase> {};

TEST_P(DataBitmapBoundary, SearchesAgreeWithAPlainWalk) {
  const TBoundaryCase& c = GetParam();
  TDataBitmap bitmap;
  bitmap.SetBitCount(c.BitCount);
  // The set drops duplicates, so its size is the number of bits that should be set.
  std::set<std::int32_t> set(c.Bits.begin(), c.Bits.end());
  for (std::int32_t n : set) bitmap.SetBit(n);
  EXPECT_EQ(bitmap.TotalBitsSet(), static_cast<std::int32_t>(set.size()));

  // Starts at 0, before the first bit, and goes to BitCount + 1, where the backward search can
  // still return the last bit while the forward ones must fail.
  for (std::int32_t from = 0; from <= c.BitCount + 1; ++from) {
    // k = 1 takes the forward search's shortcut without counting; 2 and 3 go through the counting
    // loop.
    for (std::int32_t k = 1; k <= 3; ++k) {
      // Expected by walking bit by bit.
      std::int32_t nextSet = -1, nextClear = -1, priorSet = -1;
      // The walk begins after the starting bit, since a search does not count the bit it starts
      // from. A result of -1 means that fewer than k bits follow.
      for (std::int32_t n = from + 1, seen = 0; n <= c.BitCount; ++n)
        if (set.count(n) && ++seen == k) { nextSet = n; break; }
      for (std::int32_t n = from + 1, seen = 0; n <= c.BitCount; ++n)
        if (!set.count(n) && ++seen == k) { nextClear = n; break; }
      for (std::int32_t n = std::min(from - 1, c.BitCount), seen = 0; n >= 1; --n)
        if (set.count(n) && ++seen == k) { priorSet = n; break; }

      // A successful search moves value, so it is set back to the starting point before each one;
      // after a failure it must still equal that point.
      std::int32_t value = from;
      EXPECT_EQ(bitmap.NextBitsSet(value, k), nextSet != -1) << from << " k" << k;
      EXPECT_EQ(value, nextSet != -1 ? nextSet : from);
      // NextBitSet has its own inline lookup in the current word, so it is checked separately from
      // NextBitsSet with k = 1.
      if (k == 1) {
        value = from;
        EXPECT_EQ(bitmap.NextBitSet(value), nextSet != -1) << from;
        EXPECT_EQ(value, nextSet != -1 ? nextSet : from);
      }
      value = from;
      EXPECT_EQ(bitmap.NextBitsClear(value, k), nextClear != -1) << from << " k" << k;
      EXPECT_EQ(value, nextClear != -1 ? nextClear : from);
      value = from;
      EXPECT_EQ(bitmap.PriorBitsSet(value, k), priorSet != -1) << from << " k" << k;
      EXPECT_EQ(value, priorSet != -1 ? priorSet : from);
    }
  }
}

// Both ends are included; the result is empty when first is above last.
std::vector<std::int32_t> Range(std::int32_t first, std::int32_t last) {
  std::vector<std::int32_t> v;
  for (std::int32_t n = first; n <= last; ++n) v.push_back(n);
  return v;
}

// The counts cover a full last word (32, 64), a last word with a single used bit (33, 65, 97) and
// partly used ones. In the 130-bit case words 1 and 3 are empty and must be skipped.
INSTANTIATE_TEST_SUITE_P(
    WordEdges, DataBitmapBoundary,
    ::testing::Values(TBoundaryCase{32, {1, 32}}, TBoundaryCase{33, {32, 33}},
                      TBoundaryCase{64, {31, 32, 33, 64}}, TBoundaryCase{65, {64, 65}},
                      TBoundaryCase{100, Range(33, 64)},          // one full word
                      TBoundaryCase{100, Range(1, 96)},           // full words, edge clear
                      TBoundaryCase{97, Range(1, 97)},            // all set
                      TBoundaryCase{130, {1, 65, 66, 129, 130}},  // empty words between
                      TBoundaryCase{1, {1}}, TBoundaryCase{31, {}}),
    [](const ::testing::TestParamInfo<TBoundaryCase>& info) {
      // Test names must be unique, and two cases have 100 bits, so the index is appended:
      // Bits100_4 and Bits100_5.
      return "Bits" + std::to_string(info.param.BitCount) + "_" + std::to_string(info.index);
    });

// The inverted word has ones in its 22 unused positions; only the edge mask keeps the search from
// answering 11.
TEST(DataBitmap, NextBitClearOnAFullBitmapIsFalse) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(10);
  bitmap.SetBits();
  std::int32_t value = 0;
  EXPECT_FALSE(bitmap.NextBitClear(value));
  EXPECT_EQ(value, 0);
}

TEST(DataBitmap, ShrinkClearsBitsAboveTheNewCount) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(100);
  bitmap.SetBit(50);
  bitmap.SetBit(90);
  const std::int64_t size = bitmap.BitmapSize();
  // Goes from four words to two. Bit 90 lies in word 2, which is cleared as a whole, while bit 50
  // in word 1 stays.
  bitmap.SetBitCount(60);
  EXPECT_TRUE(bitmap.BitSet(50));
  EXPECT_EQ(bitmap.TotalBitsSet(), 1);
  EXPECT_EQ(bitmap.BitmapSize(), size);  // never shrinks
  // The storage is still large enough and is reused without a new allocation, so a bit 90 left
  // behind would show up again here.
  bitmap.SetBitCount(100);
  EXPECT_FALSE(bitmap.BitSet(90));
  EXPECT_EQ(SetBitsOf(bitmap), std::vector<std::int32_t>{50});
}

TEST(DataBitmap, ShrinkInsideTheLastWordClearsTheWordsUpperBits) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(64);
  bitmap.SetBits();
  // Both counts need two words, so no whole word is dropped and bits 41 to 64 are removed by the
  // edge mask alone.
  bitmap.SetBitCount(40);
  EXPECT_EQ(bitmap.TotalBitsSet(), 40);
  bitmap.SetBitCount(64);
  EXPECT_EQ(bitmap.TotalBitsSet(), 40);
}

TEST(DataBitmap, CountZeroReleasesStorage) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(70);
  bitmap.SetBits();
  bitmap.SetBitCount(0);
  EXPECT_EQ(bitmap.BitmapSize(), 0);
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
  // Storage is allocated afresh here and starts zeroed, so none of the 70 earlier bits may return.
  bitmap.SetBitCount(70);
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
  bitmap.SetBitCount(-5);
  EXPECT_EQ(bitmap.BitCount(), 0);
}

TEST(DataBitmap, CombinationsKeepBitsAboveTheCountClear) {
  TDataBitmap a, b;
  a.SetBitCount(40);
  b.SetBitCount(40);
  for (std::int32_t n : {1, 2, 33, 40}) a.SetBit(n);
  for (std::int32_t n : {2, 3, 40}) b.SetBit(n);

  TDataBitmap r;
  // Each combination writes into its left operand, so r takes a new copy of a every time and a and
  // b stay intact.
  r.Assign(a);
  r.AndBits(b);
  EXPECT_EQ(SetBitsOf(r), (std::vector<std::int32_t>{2, 40}));
  r.Assign(a);
  r.OrBits(b);
  EXPECT_EQ(SetBitsOf(r), (std::vector<std::int32_t>{1, 2, 3, 33, 40}));
  r.Assign(a);
  r.XorBits(b);
  EXPECT_EQ(SetBitsOf(r), (std::vector<std::int32_t>{1, 3, 33}));
  // Source and target are the same object here; each word is combined with itself and becomes 0.
  r.XorBits(r);
  EXPECT_EQ(r.TotalBitsSet(), 0);
}

TEST(DataBitmap, CombinationWithSourcesOfOtherSizes) {
  TDataBitmap big, small;
  big.SetBitCount(100);
  big.SetBits();
  small.SetBitCount(40);
  small.SetBit(7);

  TDataBitmap r;
  r.Assign(big);
  // big has four words and small has two, so words 2 and 3 of r must be cleared, not left as they
  // were.
  r.AndBits(small);  // missing words of small count as clear
  EXPECT_EQ(SetBitsOf(r), std::vector<std::int32_t>{7});
  r.Assign(big);
  r.OrBits(small);
  EXPECT_EQ(r.TotalBitsSet(), 100);

  // A larger source never sets bits above this count.
  small.OrBits(big);
  // Word 1 of small receives 32 ones from big, and the edge mask cuts them to the 8 that belong to
  // bits 33 to 40.
  EXPECT_EQ(small.TotalBitsSet(), 40);
  small.SetBitCount(64);
  EXPECT_EQ(small.TotalBitsSet(), 40);
}

TEST(DataBitmap, AssignTakesCountAndBitsFromSourcesThatGrewAndShrank) {
  TDataBitmap source;
  source.SetBitCount(200);
  source.SetBits();
  source.SetBitCount(50);  // storage stays at 200 bits
  TDataBitmap copy;
  copy.SetBitCount(10);
  // copy has one word and source uses two, so Assign must grow the storage before it copies the
  // words.
  copy.Assign(source);
  EXPECT_EQ(copy.BitCount(), 50);
  EXPECT_EQ(copy.TotalBitsSet(), 50);
  copy.SetBitCount(200);
  EXPECT_EQ(copy.TotalBitsSet(), 50);
}

TEST(DataBitmap, RandomOperationsMatchASet) {
  // The fixed seed gives the same sequence on each run, so a failing step can be reproduced.
  std::mt19937 random(1234);
  TDataBitmap bitmap;
  std::set<std::int32_t> model;
  std::int32_t count = 0;
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(random() % 10);
    if (op == 0) {
      count = static_cast<std::int32_t>(random() % 300);
      bitmap.SetBitCount(count);
      // upper_bound gives the first member above count, so this drops exactly the bits that
      // shrinking must clear.
      model.erase(model.upper_bound(count), model.end());
    } else if (count > 0 && op < 6) {
      const std::int32_t n = static_cast<std::int32_t>(random() % count) + 1;
      bitmap.SetBit(n);
      model.insert(n);
    } else if (count > 0) {
      const std::int32_t n = static_cast<std::int32_t>(random() % count) + 1;
      bitmap.ClearBit(n);
      model.erase(n);
    }
    ASSERT_EQ(bitmap.TotalBitsSet(), static_cast<std::int32_t>(model.size()));
  }
  std::vector<std::int32_t> walked;
  // The loop needs no increment: NextBitSet moves value to the bit it found and ends the loop by
  // returning false.
  for (std::int32_t value = 0; bitmap.NextBitSet(value);) walked.push_back(value);
  EXPECT_EQ(walked, std::vector<std::int32_t>(model.begin(), model.end()));
}

// Three bitmaps of varying counts under every operation, against sets:
// after each step every search and count must agree with the set, however
// few or many words the bits touched.
TEST(DataBitmap, RandomCombinationsOfSeveralBitmapsMatchSets) {
  std::mt19937 random(4321);
  constexpr int kMaps = 3;
  TDataBitmap maps[kMaps];
  std::set<std::int32_t> models[kMaps];
  std::int32_t counts[kMaps] = {0, 0, 0};
  // Gives 0 to Limit - 1. Limit must be above 0, because a remainder by zero is undefined; hence
  // the count checks before the calls below.
  auto pick = [&](int Limit) {
    return static_cast<std::int32_t>(random() % static_cast<unsigned>(Limit));
  };
  for (int step = 0; step < 4000; ++step) {
    const int t = pick(kMaps);
    const int s = pick(kMaps);
    TDataBitmap& bitmap = maps[t];
    std::set<std::int32_t>& model = models[t];
    // Copied, not referenced, because s may equal t: the cases below change model while they walk
    // source, and erasing from the set being walked would invalidate the loop's iterator.
    const std::set<std::int32_t> source = models[s];
    switch (pick(12)) {
      case 0: {
        // Mostly counts around a few words; now and then a large one.
        counts[t] = pick(10) == 0 ? pick(3000) : pick(200);
        bitmap.SetBitCount(counts[t]);
        model.erase(model.upper_bound(counts[t]), model.end());
        break;
      }
      case 1:
      case 2:
      case 3:
        if (counts[t] > 0) {
          const std::int32_t n = pick(counts[t]) + 1;
          bitmap.SetBit(n);
          model.insert(n);
        }
        break;
      case 4:
        if (counts[t] > 0) {
          const std::int32_t n = pick(counts[t]) + 1;
          bitmap.ClearBit(n);
          model.erase(n);
        }
        break;
      case 5:
        bitmap.ClearBits();
        model.clear();
        break;
      case 6:
        bitmap.SetBits();
        model.clear();
        for (std::int32_t n = 1; n <= counts[t]; ++n) model.insert(n);
        break;
      case 7: {
        bitmap.NotBits();
        std::set<std::int32_t> inverted;
        for (std::int32_t n = 1; n <= counts[t]; ++n)
          if (model.count(n) == 0) inverted.insert(n);
        model = inverted;
        break;
      }
      case 8: {
        bitmap.AndBits(maps[s]);
        std::set<std::int32_t> both;
        for (std::int32_t n : model)
          if (source.count(n) != 0) both.insert(n);
        model = both;
        break;
      }
      case 9:
        bitmap.OrBits(maps[s]);
        // The bitmaps may have different counts; source bits above this one's count must be
        // ignored.
        for (std::int32_t n : source)
          if (n <= counts[t]) model.insert(n);
        break;
      case 10:
        bitmap.XorBits(maps[s]);
        for (std::int32_t n : source) {
          if (n > counts[t]) continue;
          // erase returns 1 when the bit was in both sets, which leaves it clear; it returns 0
          // when only the source had it, and then the bit is added.
          if (!model.erase(n)) model.insert(n);
        }
        break;
      case 11:
        bitmap.Assign(maps[s]);
        counts[t] = counts[s];
        model = source;
        break;
    }
    ASSERT_EQ(bitmap.TotalBitsSet(), static_cast<std::int32_t>(model.size())) << "step " << step;
    std::vector<std::int32_t> up, down;
    for (std::int32_t value = 0; bitmap.NextBitSet(value);) up.push_back(value);
    // Bits arrive in descending order, so each goes to the front and down ends up ascending like
    // expected.
    for (std::int32_t value = counts[t] + 1; bitmap.PriorBitSet(value);)
      down.insert(down.begin(), value);
    const std::vector<std::int32_t> expected(model.begin(), model.end());
    ASSERT_EQ(up, expected) << "step " << step;
    ASSERT_EQ(down, expected) << "step " << step;
    // BitSet reads its word without consulting the window, whereas the count and the two walks
    // rely on it. A window narrower than the set bits would therefore show up as a disagreement
    // between these checks.
    ASSERT_EQ(SetBitsOf(bitmap), expected) << "step " << step;
    // The second set bit after a point, and the first clear one.
    if (counts[t] > 0) {
      // Ranges over 0 to the count inclusive; starting from the count itself, nothing follows and
      // both searches must fail.
      const std::int32_t from = pick(counts[t] + 1);
      auto next = model.upper_bound(from);
      std::int32_t value = from;
      // The order of the tests matters, since std::next must not be applied to end(). With bits 5
      // and 40 and from = 0, next is at 5 and the expected answer is 40.
      const bool two = next != model.end() && std::next(next) != model.end();
      ASSERT_EQ(bitmap.NextBitsSet(value, 2), two) << "step " << step;
      if (two) {
        ASSERT_EQ(value, *std::next(next)) << "step " << step;
      }
      std::int32_t clear = from;
      // Steps over set bits one at a time and ends at count + 1 when no clear bit follows.
      std::int32_t expectedClear = from + 1;
      while (expectedClear <= counts[t] && model.count(expectedClear) != 0) ++expectedClear;
      const bool found = expectedClear <= counts[t];
      ASSERT_EQ(bitmap.NextBitClear(clear), found) << "step " << step;
      if (found) {
        ASSERT_EQ(clear, expectedClear) << "step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace tarvel
