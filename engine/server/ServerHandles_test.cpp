// Handles of server objects: only live handles of their own table and kind
// name an object.

#include "engine/server/ServerHandles.h"

#include <gtest/gtest.h>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"

namespace tarvel {
namespace {

TEST(HandleTable, AHandleNamesItsObjectOnlyAsItsKindAndInItsTable) {
  THandleTable mine, other;
  int directory = 0, cursor = 0;
  const std::uint32_t d = mine.Add(THandleKind::Directory, &directory);
  const std::uint32_t c = mine.Add(THandleKind::Cursor, &cursor);
  EXPECT_NE(d, 0u);
  EXPECT_NE(d, c);
  EXPECT_EQ(mine.Find(d, THandleKind::Directory), &directory);
  EXPECT_EQ(mine.Find(d, THandleKind::Cursor), nullptr);
  EXPECT_EQ(mine.Find(0, THandleKind::Directory), nullptr);
  EXPECT_EQ(mine.Find(c + 1000, THandleKind::Cursor), nullptr);
  EXPECT_EQ(other.Find(d, THandleKind::Directory), nullptr);
  EXPECT_EQ(mine.HandleOf(&cursor, THandleKind::Cursor), c);
  try {
    mine.Get(d, THandleKind::Statement);
    ADD_FAILURE();
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVREQUEST);
  }
  // A removed handle is gone for good; a new one gets another number.
  mine.RemoveObject(&directory);
  EXPECT_EQ(mine.Find(d, THandleKind::Directory), nullptr);
  const std::uint32_t again = mine.Add(THandleKind::Directory, &directory);
  EXPECT_NE(again, d);
  mine.Remove(again);
  mine.Remove(c);
  EXPECT_EQ(mine.Count(), 0u);
}

}  // namespace
}  // namespace tarvel
