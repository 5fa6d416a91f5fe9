#include "engine/files/BufferTable.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tarvel {
namespace {

std::unique_ptr<TBuffer> Numbered(std::int32_t Number) {
  auto buffer = std::make_unique<TBuffer>(nullptr);
  buffer->SetNumber(Number);
  return buffer;
}

TEST(BufferTable, RefusesASecondBufferOfTheSameNumber) {
  TBufferTable table;
  auto first = Numbered(7);
  const TBuffer* held = first.get();
  ASSERT_TRUE(table.Insert(first));
  auto second = Numbered(7);
  EXPECT_FALSE(table.Insert(second));
  ASSERT_NE(second, nullptr);  // left to the caller
  EXPECT_EQ(table.Find(7), held);
  // Another buffer carrying the same number is not the held one.
  EXPECT_EQ(table.Extract(second.get()), nullptr);
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(table.Extract(held).get(), held);
  EXPECT_EQ(table.Find(7), nullptr);
  EXPECT_TRUE(table.Empty());
}

// A table that held many buffers shrinks as they leave (a transaction's
// changes written, the cache back at its size), every remaining buffer
// still found; a cleared table lets its slots go and fills again.
TEST(BufferTable, ShrinksAsBuffersLeaveAndLetsItsSlotsGoWhenCleared) {
  TBufferTable table;
  std::vector<const TBuffer*> held;
  for (std::int32_t n = 1; n <= 10000; ++n) {
    auto buffer = Numbered(n);
    held.push_back(buffer.get());
    ASSERT_TRUE(table.Insert(buffer));
  }
  const std::size_t full = table.SlotCount();
  EXPECT_GE(full, 20000u);
  for (std::int32_t n = 1; n <= 9990; ++n) {
    auto owned = table.Extract(held[static_cast<std::size_t>(n - 1)]);
    ASSERT_NE(owned, nullptr) << n;
  }
  EXPECT_LE(table.SlotCount(), 64u);
  for (std::int32_t n = 9991; n <= 10000; ++n)
    EXPECT_EQ(table.Find(n), held[static_cast<std::size_t>(n - 1)]) << n;
  table.Clear();
  EXPECT_EQ(table.SlotCount(), 0u);
  EXPECT_EQ(table.Find(9995), nullptr);
  auto again = Numbered(5);
  const TBuffer* back = again.get();
  ASSERT_TRUE(table.Insert(again));
  EXPECT_EQ(table.Find(5), back);
}

// Random additions and removals checked against a model after every step:
// every held number is found with its own buffer and a removed one is gone.
// Removal shifts later entries of a probe run back, also across the end of
// the slots; the number sets make long runs and wrap-arounds likely.
struct TNumberSet {
  const char* Name;
  std::int32_t Low, High;
};

class BufferTableRandom : public ::testing::TestWithParam<TNumberSet> {};

TEST_P(BufferTableRandom, AgreesWithAModel) {
  const TNumberSet set = GetParam();
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::int32_t> pick(set.Low, set.High);
  TBufferTable table;
  std::map<std::int32_t, const TBuffer*> model;
  for (int step = 0; step < 20000; ++step) {
    std::int32_t number = pick(random);
    const bool add = random() % 5 < 3;
    if (!add && !model.empty() && random() % 2 == 0)
      number = std::next(model.begin(), static_cast<long>(random() % model.size()))->first;
    if (add) {
      auto buffer = Numbered(number);
      const TBuffer* raw = buffer.get();
      const bool inserted = table.Insert(buffer);
      ASSERT_EQ(inserted, model.count(number) == 0) << step;
      if (inserted) model[number] = raw;
    } else if (auto it = model.find(number); it != model.end()) {
      ASSERT_EQ(table.Extract(it->second).get(), it->second) << step;
      model.erase(it);
    } else {
      auto stranger = Numbered(number);
      ASSERT_EQ(table.Extract(stranger.get()), nullptr) << step;
    }
    ASSERT_EQ(table.Size(), model.size()) << step;
    if (step % 97 == 0 || !add) {
      for (const auto& [n, b] : model) ASSERT_EQ(table.Find(n), b) << step << " " << n;
      ASSERT_EQ(table.Find(number), model.count(number) ? model[number] : nullptr) << step;
    }
  }
  std::set<std::int32_t> visited;
  table.ForEach([&](const TBuffer* b, std::int32_t n) {
    EXPECT_EQ(b->Number(), n);
    EXPECT_TRUE(visited.insert(n).second);
  });
  EXPECT_EQ(visited.size(), model.size());
  table.Clear();
  EXPECT_TRUE(table.Empty());
  for (const auto& [n, b] : model) EXPECT_EQ(table.Find(n), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, BufferTableRandom,
    ::testing::Values(TNumberSet{"Few", 1, 40}, TNumberSet{"Consecutive", 1, 3000},
                      TNumberSet{"Sparse", 1, 2000000000}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tarvel
