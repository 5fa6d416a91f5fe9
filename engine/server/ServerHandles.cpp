// Handles of server objects, per session.

#include "engine/server/ServerHandles.h"

#include <algorithm>
#include <atomic>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/SafeObjectSerial.h"

namespace tarvel {

namespace {

std::uint32_t NextHandle() {
  // One counter serves every table in the process, so two sessions do not share a number until it
  // wraps. After 4294967295 comes 0, which is skipped because HandleOf returns 0 for "none".
  static std::atomic<std::uint32_t> last{0};
  std::uint32_t handle = ++last;
  while (handle == 0) handle = ++last;
  return handle;
}

}  // namespace

bool THandleTable::Live(const TEntry& Entry) {
  // The owner's serial now must equal the one noted in Add; a serial of 0 never counts as live.
  return Entry.Serial != 0 && SafeObjectSerial(Entry.Owner) == Entry.Serial;
}

std::uint32_t THandleTable::Add(THandleKind Kind, void* Object, const void* Owner) {
  // An object added without an owner is its own owner, and its life alone decides the entry's.
  if (Owner == nullptr) Owner = Object;
  const std::uint64_t serial = SafeObjectSerial(Owner);
  std::lock_guard<std::mutex> lock(FSection);
  const std::uint32_t handle = NextHandle();
  FEntries[handle] = TEntry{Kind, Object, Owner, serial};
  return handle;
}

void* THandleTable::Find(std::uint32_t Handle, THandleKind Kind) {
  std::lock_guard<std::mutex> lock(FSection);
  const auto it = FEntries.find(Handle);
  // A handle of another kind is refused but keeps its entry, unlike a dead one, which is erased
  // below.
  if (it == FEntries.end() || it->second.Kind != Kind) return nullptr;
  if (!Live(it->second)) {
    FEntries.erase(it);
    return nullptr;
  }
  return it->second.Object;
}

void* THandleTable::Get(std::uint32_t Handle, THandleKind Kind) {
  void* object = Find(Handle, Kind);
  if (object == nullptr) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  return object;
}

std::uint32_t THandleTable::HandleOf(const void* Object, THandleKind Kind) {
  std::lock_guard<std::mutex> lock(FSection);
  // A linear search, as the table is keyed by handle.
  for (const auto& [handle, entry] : FEntries)
    if (entry.Object == Object && entry.Kind == Kind && Live(entry)) return handle;
  return 0;
}

void THandleTable::Remove(std::uint32_t Handle) {
  std::lock_guard<std::mutex> lock(FSection);
  FEntries.erase(Handle);
}

// Also drops what the object owns, whereas RemoveOwned keeps the owner's own entry.
void THandleTable::RemoveObject(const void* Object) {
  std::lock_guard<std::mutex> lock(FSection);
  // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
  for (auto it = FEntries.begin(); it != FEntries.end();)
    it = it->second.Object == Object || it->second.Owner == Object ? FEntries.erase(it)
                                                                    : std::next(it);
}

void THandleTable::RemoveOwned(const void* Owner) {
  std::lock_guard<std::mutex> lock(FSection);
  for (auto it = FEntries.begin(); it != FEntries.end();)
    it = it->second.Owner == Owner && it->second.Object != Owner ? FEntries.erase(it)
                                                                  : std::next(it);
}

void THandleTable::Prune() {
  std::lock_guard<std::mutex> lock(FSection);
  for (auto it = FEntries.begin(); it != FEntries.end();)
    it = Live(it->second) ? std::next(it) : FEntries.erase(it);
}

std::vector<void*> THandleTable::Objects(THandleKind Kind) {
  std::lock_guard<std::mutex> lock(FSection);
  std::vector<std::pair<std::uint32_t, void*>> found;
  for (const auto& [handle, entry] : FEntries)
    if (entry.Kind == Kind && Live(entry)) found.emplace_back(handle, entry.Object);
  // Sorted by handle, which is the order of creation until the counter wraps.
  std::sort(found.begin(), found.end());
  std::vector<void*> objects;
  for (const auto& item : found) objects.push_back(item.second);
  return objects;
}

std::size_t THandleTable::Count() const {
  std::lock_guard<std::mutex> lock(FSection);
  // Includes dead entries that neither Find nor Prune has erased yet.
  return FEntries.size();
}

}  // namespace tarvel
