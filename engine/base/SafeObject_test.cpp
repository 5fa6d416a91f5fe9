#include "engine/base/SafeObject.h"

#include <gtest/gtest.h>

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
