// Handles of server objects: only live handles of their own table and kind
// name an object, and only the object they were given for.

#include "engine/server/ServerHandles.h"

#include <gtest/gtest.h>

#include <new>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/SafeObject.h"

namespace tarvel {
namespace {

struct TObject : TSafeObject {};

TEST(HandleTable, AHandleNamesItsObjectOnlyAsItsKindAndInItsTable) {
  THandleTable mine, other;
  TObject directory, cursor;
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
  // Another table's handles are numbered apart: none names this one's.
  const std::uint32_t o = other.Add(THandleKind::Directory, &directory);
  EXPECT_NE(o, d);
  EXPECT_EQ(mine.Find(o, THandleKind::Directory), nullptr);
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

// An object freed by its owner (a cursor with its database) and another
// built at once at the same address: the old handle names nothing, is not
// listed, and goes from the table.
TEST(HandleTable, AHandleDiesWithItsObjectEvenWhenItsAddressIsReusedAtOnce) {
  alignas(TObject) unsigned char storage[sizeof(TObject)];
  for (const THandleKind kind : {THandleKind::Cursor, THandleKind::Statement,
                                 THandleKind::Directory}) {
    THandleTable table;
    auto* first = new (storage) TObject;
    const std::uint32_t handle = table.Add(kind, first);
    first->~TObject();
    auto* second = new (storage) TObject;  // another session's object, say
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_EQ(table.Find(handle, kind), nullptr);
    EXPECT_EQ(table.HandleOf(second, kind), 0u);
    EXPECT_TRUE(table.Objects(kind).empty());
    EXPECT_EQ(table.Count(), 0u);
    second->~TObject();
  }
}

// A filter lives and dies with its cursor: its handle holds the cursor's
// serial, and goes with the cursor's closing.
TEST(HandleTable, AFilterHandleGoesWithItsCursor) {
  THandleTable table;
  int filter = 0;
  auto cursor = std::make_unique<TObject>();
  const std::uint32_t c = table.Add(THandleKind::Cursor, cursor.get());
  const std::uint32_t f = table.Add(THandleKind::Filter, &filter, cursor.get());
  EXPECT_EQ(table.Find(f, THandleKind::Filter), &filter);
  table.RemoveOwned(cursor.get());
  EXPECT_EQ(table.Find(f, THandleKind::Filter), nullptr);
  EXPECT_EQ(table.Find(c, THandleKind::Cursor), cursor.get());
  const std::uint32_t f2 = table.Add(THandleKind::Filter, &filter, cursor.get());
  cursor.reset();
  table.Prune();
  EXPECT_EQ(table.Find(f2, THandleKind::Filter), nullptr);
  EXPECT_EQ(table.Count(), 0u);
}

}  // namespace
}  // namespace tarvel
