#pragma once
// THandleTable: the 32-bit handles by which a server session names its
// objects to its client (databases, cursors, statements, filters, BLOB
// buffers). Pointers never go on the wire: each object gets a handle from
// the table of the session that made it, with its kind.
//
// A handle that is unknown to this table, of another kind, or 0 is refused
// (Get raises 11308, Find answers null), so a client can name only objects
// of its own session, and an object only as what it is. Handles are not
// reused within a table: each Add takes the next number.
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
  // A new handle for Object (never 0).
  std::uint32_t Add(THandleKind Kind, void* Object);
  // The object of Handle when it is of Kind; null otherwise.
  void* Find(std::uint32_t Handle, THandleKind Kind) const;
  // As Find, raising 11308 for a refused handle.
  void* Get(std::uint32_t Handle, THandleKind Kind) const;
  // The handle already given to Object as Kind, 0 when none.
  std::uint32_t HandleOf(const void* Object, THandleKind Kind) const;
  void Remove(std::uint32_t Handle);
  // Removes every handle of Object.
  void RemoveObject(const void* Object);
  std::size_t Count() const;
  // The objects of every handle of Kind, in the order they were added.
  std::vector<void*> Objects(THandleKind Kind) const;

 private:
  struct TEntry {
    THandleKind Kind;
    void* Object;
  };
  mutable std::mutex FSection;
  std::unordered_map<std::uint32_t, TEntry> FEntries;
  std::uint32_t FLastHandle = 0;
};

}  // namespace tarvel
