#include "engine/base/SafeObject.h"
#include "engine/base/SafeObjectSerial.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace tarvel {
namespace {

class TTestObject : public TSafeObject {
 public:
  int Payload = 7;
};

TEST(SafeObject, NewObjectIsValidAndCarriesSignature) {
  TTestObject object;
  EXPECT_TRUE(TSafeObject::IsObject(&object));
  EXPECT_TRUE(object.IsObject());
  const auto& signature = object.Signature();
  EXPECT_EQ(signature[0], 10);
  EXPECT_EQ(std::memcmp(&signature[1], "TarvelISAM", 10), 0);
}

TEST(SafeObject, NullAndUnknownReferencesAreRefusedWithoutReading) {
  EXPECT_FALSE(TSafeObject::IsObject(static_cast<const TSafeObject*>(nullptr)));
  EXPECT_FALSE(TSafeObject::IsObject(static_cast<const void*>(nullptr)));
  // Addresses that are not safe objects: a plain integer, a forged block
  // that even holds a correct signature, and a wild address that cannot be
  // read at all.
  int plain = 0;
  EXPECT_FALSE(TSafeObject::IsObject(static_cast<const void*>(&plain)));
  alignas(TTestObject) unsigned char forged[sizeof(TTestObject)] = {};
  {
    TTestObject genuine;
    std::memcpy(forged, static_cast<const void*>(&genuine), sizeof forged);
  }
  EXPECT_FALSE(TSafeObject::IsObject(static_cast<const void*>(forged)));
  EXPECT_FALSE(TSafeObject::IsObject(reinterpret_cast<const void*>(std::uintptr_t{0x10})));
}

TEST(SafeObject, DestroyedObjectWithReadableMemoryIsRefused) {
  alignas(TTestObject) unsigned char storage[sizeof(TTestObject)];
  auto* object = new (storage) TTestObject;
  const void* reference = object;
  ASSERT_TRUE(TSafeObject::IsObject(reference));
  object->~TTestObject();
  // The memory is still ours and readable: the length byte was cleared.
  EXPECT_FALSE(TSafeObject::IsObject(reference));
}

TEST(SafeObject, AddressReusedByANewObjectIsValidAgain) {
  alignas(TTestObject) unsigned char storage[sizeof(TTestObject)];
  auto* first = new (storage) TTestObject;
  first->~TTestObject();
  auto* second = new (storage) TTestObject;
  EXPECT_TRUE(TSafeObject::IsObject(static_cast<const void*>(storage)));
  second->~TTestObject();
}

// Objects made and freed in turn (each entry reused for the next): each
// new one is valid with a serial of its own, larger than the last; a freed
// one is refused and has none; one made over an object that never left
// takes the new serial and leaves with its end.
TEST(SafeObject, ObjectsMadeAndFreedInTurnTakeNewSerials) {
  alignas(TTestObject) unsigned char first[sizeof(TTestObject)];
  alignas(TTestObject) unsigned char second[sizeof(TTestObject)];
  std::uint64_t last = 0;
  for (int round = 0; round < 4; ++round) {
    unsigned char* storage = round % 2 == 0 ? first : second;
    auto* object = new (storage) TTestObject;
    const std::uint64_t serial = SafeObjectSerial(object);
    EXPECT_GT(serial, last);
    last = serial;
    EXPECT_TRUE(TSafeObject::IsObject(static_cast<const void*>(storage)));
    object->~TTestObject();
    EXPECT_FALSE(TSafeObject::IsObject(static_cast<const void*>(storage)));
    EXPECT_EQ(SafeObjectSerial(storage), 0u);
  }
  auto* held = new (first) TTestObject;
  const std::uint64_t heldSerial = SafeObjectSerial(held);
  (new (second) TTestObject)->~TTestObject();  // an entry left to reuse
  auto* again = new (first) TTestObject;  // over the one that never left
  EXPECT_GT(SafeObjectSerial(again), heldSerial);
  EXPECT_TRUE(TSafeObject::IsObject(again));
  auto* other = new (second) TTestObject;
  EXPECT_GT(SafeObjectSerial(other), SafeObjectSerial(again));
  again->~TTestObject();
  EXPECT_FALSE(TSafeObject::IsObject(static_cast<const void*>(first)));
  EXPECT_TRUE(TSafeObject::IsObject(other));
  other->~TTestObject();
  EXPECT_FALSE(TSafeObject::IsObject(static_cast<const void*>(second)));
}

TEST(SafeObject, ChecksFromManyThreadsWhileObjectsComeAndGo) {
  std::vector<std::unique_ptr<TTestObject>> keep;
  for (int i = 0; i < 16; ++i) keep.push_back(std::make_unique<TTestObject>());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&keep] {
      for (int i = 0; i < 2000; ++i) {
        TTestObject transient;
        EXPECT_TRUE(TSafeObject::IsObject(&transient));
        EXPECT_TRUE(TSafeObject::IsObject(keep[i % keep.size()].get()));
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace tarvel
