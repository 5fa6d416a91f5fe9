#pragma once
// The keys of one index by record number, read in one walk of its B-tree
// in key order through the table's buffers (internal to engine/cursor):
// table verification checks each record's keys against it instead of
// descending the tree once a key.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cursor/DataCursor.h"

namespace tarvel {

struct TIndexKeyMap {
  // False when the index is to be checked key by key (VerifyIndexKey).
  bool Mapped = false;
  // KeySize bytes a record number, for record numbers 0..Records (only
  // those marked in Present are written).
  std::unique_ptr<std::uint8_t[]> Keys;
  // 1 where a leaf entry for the record number was met.
  std::vector<std::uint8_t> Present;

  // Walks the cursor's current index from its root in key order: each
  // leaf key is copied to Keys at its record number and marked in
  // Present; a record number outside 1..Records is left out. Mapped is
  // false when a descent could read the tree otherwise than the walk does
  // (a root of the wrong type, a page out of range or without keys, a
  // separator other than its child's first key, keys not strictly
  // ascending, deeper than 64 levels, a record number met twice). Errors
  // of the pages' reading are raised.
  void Map(TDataCursor& Cursor, std::int32_t Records);

  // Whether the index's entry for record N (within Records) holds Key as
  // a descent would find it: the walk found the keys strictly ascending,
  // so the entry equal to Key is the only one and must be N's. Compares
  // with the cursor's current index, which must be the one mapped.
  bool Holds(TDataCursor& Cursor, std::int32_t N, const std::uint8_t* Key) const;
};

}  // namespace tarvel
