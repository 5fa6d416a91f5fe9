#pragma once
// The table the stream and record-block fuzz targets write to: an
// in-memory table "Stream" with the fuzz fields (two of them BLOBs), an
// automatic primary index and a secondary index on Name, open exclusively
// on its own session. The seed writer uses it too.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataSession.h"
#include "fuzz/FuzzSupport.h"

namespace tarvel::fuzz {

class TStreamTable {
 public:
  TStreamTable();
  ~TStreamTable();

  // Puts the table in its starting state: two records (one with a memo,
  // one with NULLs). The first call empties the table, appends them and
  // keeps the bytes of the table's files; a later call closes the cursor,
  // puts those bytes back and opens it again, so that every input meets
  // the same files (record IDs included).
  void Reset();
  // The table's content as a stream (mode 1 keeps numbers, IDs and hashes).
  TBytes Stream(std::uint8_t Mode);
  // Stream(1) of the starting state (after the first Reset).
  const TBytes& StartStream() const { return FStartStream; }
  // A sound parameter record for AddRecordBlock/UpdateRecordBlock: every
  // field set, the memo's bytes after the fields.
  TBytes ParamRecord();
  // Closes the cursor, verifies the table and opens it again: the
  // verification's findings (empty when the table is sound). ThenReset
  // puts the starting state back before the cursor opens again (Reset
  // without a close and open of its own).
  std::vector<std::string> VerifyFindings(bool ThenReset = false);

  TDataCursor& Cursor() { return *FCursor; }

 private:
  std::unique_ptr<TDataSession> FSession;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
  // The table's files (data, BLOB, index) and their starting bytes.
  std::vector<std::pair<std::string, TBytes>> FStartFiles;
  TBytes FStartStream;

  void PutStartFiles();
};

}  // namespace tarvel::fuzz
