// Bytes a client sends to change a table in bulk: a table stream to load
// (modes 0, 1 and 2) and the parameter record of a block of added or
// updated records. The first byte picks the operation, the rest is its
// input. Whatever the bytes, the engine applies them or raises its own
// error; a stream or parameter record that does not fit its size, or a
// value no field can take, is refused before the table changes, and the
// table always verifies sound afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "fuzz/StreamTable.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

// The table in its starting state; each input leaves it so again (the
// verification after an input puts the starting files back).
TStreamTable& Table() {
  static TStreamTable* table = [] {
    auto* made = new TStreamTable;
    made->Reset();
    return made;
  }();
  return *table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1 || Size > (1u << 20)) return 0;
  TStreamTable& table = Table();
  TDataCursor& cursor = table.Cursor();
  const TBytes& before = table.StartStream();
  const std::uint8_t operation = Data[0] % 5;
  const std::uint8_t* input = Data + 1;
  const std::int32_t inputSize = static_cast<std::int32_t>(Size - 1);

  try {
    if (operation <= 2) {
      cursor.LoadFromStream(input, inputSize, operation, false, false);
    } else {
      std::vector<std::uint8_t> record(cursor.RecordSize());
      std::vector<std::uint8_t> bookmark(cursor.BookmarkSize());
      std::int32_t done = 0;
      if (operation == 3) {
        cursor.InitRecord(record.data());
        cursor.AddRecordBlock(done, input, inputSize, record.data(), bookmark.data());
      } else {
        cursor.SetToBegin();
        if (cursor.GetNextRecord(record.data()) == 0) {
          cursor.GetBookmark(bookmark.data());
          cursor.UpdateRecordBlock(done, input, inputSize, record.data(), bookmark.data());
        }
      }
    }
  } catch (const ETarvelEngineError& e) {
    // A refused input leaves the table as it was.
    if (e.ErrorCode == TARVEL_LOADSTREAMERROR || e.ErrorCode == TARVEL_REMOTEINVREQUEST) {
      if (table.Stream(1) != before)
        Finding("a refused input changed the table: " + e.ErrorMessage);
    }
  } catch (const std::exception& e) {
    Finding(std::string("an exception other than the engine's: ") + e.what());
  }
  // Mode 1 keeps the hash each record carries in the stream (a cache
  // remembers which version of a record it loaded), so a hash that does
  // not match the values is what the input asked for there.
  for (const std::string& line : table.VerifyFindings(true)) {
    if (operation == 1 && line.rfind("Checksum for ", 0) == 0) continue;
    Finding("the table does not verify after the input: " + line);
  }
  return 0;
}
