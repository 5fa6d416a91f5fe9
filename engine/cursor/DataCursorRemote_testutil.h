#pragma once
// A table as a server describes it to a remote cursor, built from a real
// local table, and the open of a remote cursor of a fake session on it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel::testutil {

// The open reply's static part for the key table "Keys" (name index at
// position 1, value index at position 2): flags, data header, field
// definitions, index header and definitions.
struct TServedKeysTable {
  TServedKeysTable();
  // The cursor information: sequence number, record number, record count,
  // the table's variable information, the bookmark (zeros), BOF and EOF.
  std::vector<std::string> CursorInfo(std::int32_t Count, std::int32_t BookmarkSize,
                                      bool BOF = true, bool EOF_ = false) const;
  // The whole open reply: the static part, the cursor information and the
  // index position.
  std::vector<std::string> OpenReply(std::int32_t Count, std::uint8_t IndexPos) const;

  TTableFolder folder;
  std::vector<std::string> Static;
  std::int32_t RecordSize = 0;
  std::uint16_t FieldCount = 0;
  std::int32_t KeySize = 0;      // the value index's key (and bookmark) size
  std::int32_t NameKeySize = 0;  // the name index's
};

}  // namespace tarvel::testutil
