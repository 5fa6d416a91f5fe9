#pragma once
// Test helpers for table maintenance: a recorder of the log, stepped
// progress and progress callbacks, the rows of a table in physical order,
// and the bytes of a table's files.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel::testutil {

// The stop request a test's callback throws.
struct TStop : std::runtime_error {
  TStop() : std::runtime_error("stop") {}
};

// Collects what a cursor reports. Installed with Attach; a stop (an
// exception) can be thrown from the callbacks through StopWhen.
struct TMaintenanceRecorder {
  std::vector<std::string> Log;
  std::vector<std::string> Steps;  // "step name: percent"
  std::vector<std::uint16_t> Progress;
  // Called with the text of each report ("log: ...", "step: name: n",
  // "progress: n"); throwing from it is a stop request.
  std::function<void(const std::string&)> StopWhen;
  void Attach(TDataCursor& Cursor);
  // The log without the start and completion lines (those hold a time).
  std::vector<std::string> Findings() const;
};

struct TRow {
  std::int32_t Number;  // physical record number
  std::uint8_t Status;
  std::int32_t ID;
  std::string Name;
  std::int32_t Value;
  bool operator==(const TRow&) const = default;
};
// Every physical record of an open cursor on a name/value key table.
std::vector<TRow> PhysicalRows(TDataCursor& Cursor);
// The rows in use, ordered by record ID.
std::vector<TRow> LiveRowsByID(TDataCursor& Cursor);

// The structure and the records of Table in Folder (through a session of
// its own) in physical order, field by field, a BLOB by its size and the
// characters it holds; or, when it does not verify clean, the first
// finding; or the error of the open.
std::string TableContent(const TTableFolder& Folder, const std::string& Table);

// The bytes of a native file (empty when missing).
std::string FileBytes(const std::string& NativePath);

}  // namespace tarvel::testutil
