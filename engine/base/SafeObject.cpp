#include "engine/base/SafeObject.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/base/DataEngine.h"
#include "engine/base/SafeObjectSerial.h"

namespace tarvel {

namespace {

constexpr std::uint8_t kSignatureLength = 10;
static_assert(std::char_traits<char>::length(TDataEngine::kDefaultSignature) == kSignatureLength);

// The registry of live safe objects. Kept in a function-local static so that
// objects built during static initialisation find it ready; it is never
// destroyed, so objects freed during static destruction still find it.
// Each live address maps to the serial its object was given.
// The entry of the object that left last is kept for the next one: objects
// made and freed in turn (a statement for each SQL text) do not allocate
// and free an entry each.
struct TSafeObjectRegistry {
  std::mutex Lock;
  std::unordered_map<const void*, std::uint64_t> Live;
  std::unordered_map<const void*, std::uint64_t>::node_type Spare;
  std::uint64_t LastSerial = 0;
};

TSafeObjectRegistry& Registry() {
  static TSafeObjectRegistry* registry = new TSafeObjectRegistry;
  return *registry;
}

}  // namespace

TSafeObject::TSafeObject() {
  FSignature[0] = kSignatureLength;
  std::memcpy(&FSignature[1], TDataEngine::kDefaultSignature, kSignatureLength);
  TSafeObjectRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  const void* key = static_cast<const void*>(this);
  const std::uint64_t serial = ++registry.LastSerial;
  if (!registry.Spare.empty()) {
    registry.Spare.key() = key;
    registry.Spare.mapped() = serial;
    // An address still entered (an object that never left) takes the new
    // serial, as the assignment below gives it.
    auto result = registry.Live.insert(std::move(registry.Spare));
    if (!result.inserted) {
      result.position->second = serial;
      registry.Spare = std::move(result.node);
    }
    return;
  }
  registry.Live[key] = serial;
}

TSafeObject::~TSafeObject() { InvalidateObject(); }

void TSafeObject::InvalidateObject() {
  TSafeObjectRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  FSignature[0] = 0;
  auto node = registry.Live.extract(static_cast<const void*>(this));
  if (!node.empty() && registry.Spare.empty()) registry.Spare = std::move(node);
}

bool TSafeObject::IsObject(const TSafeObject* Object) {
  return IsObject(static_cast<const void*>(Object));
}

bool TSafeObject::IsObject(const void* Reference) {
  if (Reference == nullptr) return false;
  TSafeObjectRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  // Membership first: only a registered address is ever dereferenced.
  if (registry.Live.find(Reference) == registry.Live.end()) return false;
  const auto* object = static_cast<const TSafeObject*>(Reference);
  if (object->FSignature[0] != kSignatureLength) return false;
  return std::memcmp(&object->FSignature[1], TDataEngine::kDefaultSignature,
                     kSignatureLength) == 0;
}

std::uint64_t SafeObjectSerial(const void* Reference) {
  if (Reference == nullptr) return 0;
  TSafeObjectRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  const auto it = registry.Live.find(Reference);
  if (it == registry.Live.end()) return 0;
  if (static_cast<const TSafeObject*>(Reference)->Signature()[0] != kSignatureLength) return 0;
  return it->second;
}

}  // namespace tarvel
