#include "engine/base/SpareBlocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace tarvel {
namespace {

// A class whose memory goes through the spare blocks, three kept a thread.
struct TSpareItem {
  static void* operator new(std::size_t Size) { return TSpareBlocks<TSpareItem, 3>::Take(Size); }
  static void operator delete(void* Block, std::size_t Size) noexcept {
    TSpareBlocks<TSpareItem, 3>::Give(Block, Size);
  }
  char Bytes[4096];
};

// Frees its item when the thread ends.
struct TItemHolder {
  std::unique_ptr<TSpareItem> Item;
};

TEST(SpareBlocks, AFreedItemsBlockGoesToTheThreadsNextItem) {
  auto* first = new TSpareItem;
  void* const block = first;
  delete first;
  auto* next = new TSpareItem;
  EXPECT_EQ(static_cast<void*>(next), block);
  delete next;
}

TEST(SpareBlocks, AnotherThreadTakesNoneOfThisThreadsBlocks) {
  auto* item = new TSpareItem;
  void* const block = item;
  delete item;
  void* seen = nullptr;
  std::thread([&] {
    auto* other = new TSpareItem;
    seen = other;
    delete other;
  }).join();
  EXPECT_NE(seen, block);
  auto* again = new TSpareItem;
  EXPECT_EQ(static_cast<void*>(again), block);
  delete again;
}

// A thread that ends with blocks kept frees them; an item a thread-local
// object frees after that (made before the first block was kept, so ended
// after the blocks were freed) is freed at once, not kept. The sanitized
// build's leak check at the process's end finds either block if kept.
TEST(SpareBlocks, AThreadsBlocksAreFreedAtItsEnd) {
  std::thread([] {
    thread_local TItemHolder holder;
    holder.Item = std::make_unique<TSpareItem>();
    TSpareItem* items[3] = {new TSpareItem, new TSpareItem, new TSpareItem};
    for (TSpareItem* item : items) delete item;
  }).join();
  std::thread([] {
    TSpareItem* item = new TSpareItem;
    delete item;
  }).join();
  SUCCEED();
}

}  // namespace
}  // namespace tarvel
