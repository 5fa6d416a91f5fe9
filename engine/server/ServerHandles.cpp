// Handles of server objects, per session.

#include "engine/server/ServerHandles.h"

#include <algorithm>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"

namespace tarvel {

std::uint32_t THandleTable::Add(THandleKind Kind, void* Object) {
  std::lock_guard<std::mutex> lock(FSection);
  std::uint32_t handle = ++FLastHandle;
  if (handle == 0) handle = ++FLastHandle;
  FEntries[handle] = TEntry{Kind, Object};
  return handle;
}

void* THandleTable::Find(std::uint32_t Handle, THandleKind Kind) const {
  std::lock_guard<std::mutex> lock(FSection);
  const auto it = FEntries.find(Handle);
  if (it == FEntries.end() || it->second.Kind != Kind) return nullptr;
  return it->second.Object;
}

void* THandleTable::Get(std::uint32_t Handle, THandleKind Kind) const {
  void* object = Find(Handle, Kind);
  if (object == nullptr) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  return object;
}

std::uint32_t THandleTable::HandleOf(const void* Object, THandleKind Kind) const {
  std::lock_guard<std::mutex> lock(FSection);
  for (const auto& [handle, entry] : FEntries)
    if (entry.Object == Object && entry.Kind == Kind) return handle;
  return 0;
}

void THandleTable::Remove(std::uint32_t Handle) {
  std::lock_guard<std::mutex> lock(FSection);
  FEntries.erase(Handle);
}

void THandleTable::RemoveObject(const void* Object) {
  std::lock_guard<std::mutex> lock(FSection);
  for (auto it = FEntries.begin(); it != FEntries.end();)
    it = it->second.Object == Object ? FEntries.erase(it) : std::next(it);
}

std::vector<void*> THandleTable::Objects(THandleKind Kind) const {
  std::lock_guard<std::mutex> lock(FSection);
  std::vector<std::pair<std::uint32_t, void*>> found;
  for (const auto& [handle, entry] : FEntries)
    if (entry.Kind == Kind) found.emplace_back(handle, entry.Object);
  std::sort(found.begin(), found.end());
  std::vector<void*> objects;
  for (const auto& item : found) objects.push_back(item.second);
  return objects;
}

std::size_t THandleTable::Count() const {
  std::lock_guard<std::mutex> lock(FSection);
  return FEntries.size();
}

}  // namespace tarvel
