#include "engine/files/TransferBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarvel {
namespace {

// Each step resizes (or clears), then writes a fresh byte value over the
// bytes it added; the bytes below the smaller of the two sizes must be those
// written before, across every growth of the storage.
TEST(TransferBytes, ResizeKeepsTheBytesBelowBothSizesAcrossGrowth) {
  struct TStep {
    std::size_t Size;
    bool Clear;
  };
  const TStep steps[] = {{0, false},   {5, false},  {3, false},  {64, false}, {65, false},
                         {200, false}, {1, false},  {0, true},   {7, false},  {4096, false},
                         {4095, false}, {9000, false}};
  TTransferBytes bytes;
  std::vector<std::uint8_t> model;
  std::uint8_t value = 1;
  std::size_t capacity = 0;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Size);
    if (step.Clear) {
      bytes.clear();
      model.clear();
      EXPECT_EQ(bytes.capacity(), capacity);  // kept for the next run
    } else {
      const std::size_t old = bytes.size();
      bytes.resize(step.Size);
      model.resize(step.Size);
      if (step.Size > old) {
        std::memset(bytes.data() + old, value, step.Size - old);
        std::memset(model.data() + old, value, step.Size - old);
      }
      ++value;
    }
    ASSERT_EQ(bytes.size(), model.size());
    ASSERT_GE(bytes.capacity(), bytes.size());
    EXPECT_GE(bytes.capacity(), capacity);  // never shrinks
    capacity = bytes.capacity();
    if (!model.empty()) {
      EXPECT_EQ(std::memcmp(bytes.data(), model.data(), model.size()), 0);
    }
  }
}

TEST(TransferBytes, SwapAndMoveHandOverTheBytes) {
  TTransferBytes a;
  a.resize(3);
  std::memcpy(a.data(), "abc", 3);
  const std::uint8_t* held = a.data();
  TTransferBytes b;
  b.swap(a);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_EQ(a.data(), nullptr);
  TTransferBytes c(std::move(b));
  EXPECT_EQ(b.size(), 0u);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c.data(), held);
  EXPECT_EQ(std::memcmp(c.data(), "abc", 3), 0);
}

}  // namespace
}  // namespace tarvel
