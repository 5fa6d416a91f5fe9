#pragma once
// THandleTable: the 32-bit handles by which a server session names its
// objects to its client (databases, cursors, statements, filters, BLOB
// buffers). Pointers never go on the wire: each object gets a handle from
// the table of the session that made it, with its kind.
//
// A handle that is unknown to this table, of another kind, or 0 is refused
// (Get raises 11308, Find answers null), so a client can name only objects
// of its own session, and an object only as what it is. Handle numbers come
// from one counter of the process, so no handle of one session is ever a
// handle of another, and none is given twice.
//
// A handle holds the serial number of its object (SafeObjectSerial.h), or,
// for a filter (not a safe object), that of the cursor that owns it. An
// object freed by its owner (a cursor or statement closed with its
// database) takes its handle with it: the serial no longer matches, also
// when a later object sits at the same address, and the entry is dropped.
//
// Threads: guarded by its own lock; the session's connection thread is the
// usual caller.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tarvel {

enum class THandleKind : std::uint8_t {
  Directory = 1,
  Cursor = 2,
  Statement = 3,
  Filter = 4,
  BlobBuffer = 5,
};

class THandleTable {
 public:
  // A new handle for Object (never 0). Object is a safe object, except for
  // a filter, whose Owner is the safe object (its cursor) it lives and dies
  // with.
  std::uint32_t Add(THandleKind Kind, void* Object, const void* Owner = nullptr);
  // The object of Handle when it is of Kind and still the object the handle
  // was given for; null otherwise.
  void* Find(std::uint32_t Handle, THandleKind Kind);
  // As Find, raising 11308 for a refused handle.
  void* Get(std::uint32_t Handle, THandleKind Kind);
  // The handle already given to the live Object as Kind, 0 when none.
  std::uint32_t HandleOf(const void* Object, THandleKind Kind);
  void Remove(std::uint32_t Handle);
  // Removes every handle of Object, and those of the objects it owns.
  void RemoveObject(const void* Object);
  // Removes the handles of the objects Owner owns (a closed cursor's
  // filters).
  void RemoveOwned(const void* Owner);
  // Drops the handles of objects that are gone.
  void Prune();
  std::size_t Count() const;
  // The live objects of every handle of Kind, in the order they were added.
  std::vector<void*> Objects(THandleKind Kind);

 private:
  struct TEntry {
    THandleKind Kind;
    void* Object;
    const void* Owner;  // the safe object whose serial the handle holds
    std::uint64_t Serial;
  };
  static bool Live(const TEntry& Entry);

  mutable std::mutex FSection;
  std::unordered_map<std::uint32_t, TEntry> FEntries;
};

}  // namespace tarvel
