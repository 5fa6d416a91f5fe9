#pragma once
// The table the stream and record-block fuzz targets write to: an
// in-memory table "Stream" with the fuzz fields (two of them BLOBs), an
// automatic primary index and a secondary index on Name, open exclusively
// on its own session. The seed writer uses it too.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataSession.h"
#include "fuzz/FuzzSupport.h"

namespace tarvel::fuzz {

class TStreamTable {
 public:
  TStreamTable();
  ~TStreamTable();

  // Empties the table and appends its two starting records (one with a
  // memo, one with NULLs).
  void Reset();
  // The table's content as a stream (mode 1 keeps numbers, IDs and hashes).
  TBytes Stream(std::uint8_t Mode);
  // A sound parameter record for AddRecordBlock/UpdateRecordBlock: every
  // field set, the memo's bytes after the fields.
  TBytes ParamRecord();
  // Closes the cursor, verifies the table and opens it again: the
  // verification's findings (empty when the table is sound).
  std::vector<std::string> VerifyFindings();

  TDataCursor& Cursor() { return *FCursor; }

 private:
  std::unique_ptr<TDataSession> FSession;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
};

}  // namespace tarvel::fuzz
