#include "engine/cursor/Maintenance_testutil.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/cursor/DataCursorKeys_testutil.h"

namespace tarvel::testutil {

void TMaintenanceRecorder::Attach(TDataCursor& Cursor) {
  Cursor.SetLogCallback(this, [](TClientData Data, const std::string& Text) {
    auto* self = static_cast<TMaintenanceRecorder*>(Data);
    self->Log.push_back(Text);
    if (self->StopWhen) self->StopWhen("log: " + Text);
    return true;
  });
  Cursor.SetSteppedProgressCallback(
      this, [](TClientData Data, const std::string& Step, std::uint16_t Percent) {
        auto* self = static_cast<TMaintenanceRecorder*>(Data);
        self->Steps.push_back(Step + ": " + std::to_string(Percent));
        if (self->StopWhen) self->StopWhen("step: " + self->Steps.back());
        return true;
      });
  Cursor.SetProgressCallback(this, [](TClientData Data, std::uint16_t Percent) {
    auto* self = static_cast<TMaintenanceRecorder*>(Data);
    self->Progress.push_back(Percent);
    if (self->StopWhen) self->StopWhen("progress: " + std::to_string(Percent));
    return true;
  });
}

std::vector<std::string> TMaintenanceRecorder::Findings() const {
  std::vector<std::string> lines;
  for (const std::string& line : Log)
    if (line.find(" started at ") == std::string::npos &&
        line.find(" completed at ") == std::string::npos)
      lines.push_back(line);
  return lines;
}

std::vector<TRow> PhysicalRows(TDataCursor& Cursor) {
  std::vector<TRow> rows;
  for (std::int32_t n = 1; n <= Cursor.PhysicalRecordsUsed(); ++n) {
    TRecord* record = nullptr;
    while (!Cursor.GetRecord(n, false, 0, record, false)) {
    }
    std::vector<std::uint8_t> copy(record->Buffer(), record->Buffer() + Cursor.RecordSize());
    Cursor.PutRecord(record);
    TRow row{n, copy[0], TDataCursor::GetRecordID(copy.data()), {}, 0};
    if (row.Status == 0) {
      row.Name = NameOf(Cursor, copy.data());
      row.Value = ValueOf(Cursor, copy.data());
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<TRow> LiveRowsByID(TDataCursor& Cursor) {
  std::vector<TRow> rows;
  for (TRow row : PhysicalRows(Cursor)) {
    if (row.Status != 0) continue;
    row.Number = 0;
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end(), [](const TRow& A, const TRow& B) { return A.ID < B.ID; });
  return rows;
}

std::string FileBytes(const std::string& NativePath) {
  std::ifstream in(NativePath, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace tarvel::testutil
