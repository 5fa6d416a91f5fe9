/*
 * Turns what a cursor reports and what a table holds into plain values that tests can compare. The
 * recorder passes itself as the client data of three callbacks, which store each report and then
 * offer it to StopWhen. The row helpers copy records out of the cursor and give them back at once,
 * LiveRowsByID building on PhysicalRows. TableContent first verifies the table with a recorder
 * attached, then reads it through a second cursor into one text, so that two tables are alike when
 * their texts are equal.
 */
#include "engine/cursor/Maintenance_testutil.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/base/EngineError.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"

namespace tarvel::testutil {

void TMaintenanceRecorder::Attach(TDataCursor& Cursor) {
  Cursor.SetLogCallback(this, [](TClientData Data, const std::string& Text) {
    auto* self = static_cast<TMaintenanceRecorder*>(Data);
    // Stored before StopWhen runs, so that the report at which a stop is thrown is recorded too.
    // The other two callbacks keep the same order.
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
    // A false answer means another try; record is used only after GetRecord has answered true.
    while (!Cursor.GetRecord(n, false, 0, record, false)) {
    }
    // Copied so that the record can go back to the cursor at once; the fields below are read from
    // the copy, not from the cursor's buffer.
    std::vector<std::uint8_t> copy(record->Buffer(), record->Buffer() + Cursor.RecordSize());
    Cursor.PutRecord(record);
    TRow row{n, copy[0], TDataCursor::GetRecordID(copy.data()), {}, 0};
    // A record not in use keeps an empty Name and a Value of 0, so that leftover field bytes do
    // not enter a comparison.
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
    // Zeroed so that operator== ignores where a record lies: one at position 4 before a rebuild
    // and at 3 after it still compares equal.
    row.Number = 0;
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end(), [](const TRow& A, const TRow& B) { return A.ID < B.ID; });
  return rows;
}

std::string FileBytes(const std::string& NativePath) {
  std::vector<std::uint8_t> bytes;
  // Reads through the default file system, past any seam a test has installed.
  os::ReadWholeFile(NativePath, bytes, os::DefaultFileSystem());
  return std::string(bytes.begin(), bytes.end());
}

// The structure and the records of Table in physical order, field by field
// (BLOBs by content); or what is wrong: a verification finding or the
// error of the open.
std::string TableContent(const TTableFolder& Folder, const std::string& Table) {
  TSessionOnFolder session(Folder);
  try {
    TDataCursor check(&session.Directory(), false);
    check.SetTableName(Table);
    check.SetExclusive(true);
    TMaintenanceRecorder verify;
    verify.Attach(check);
    // Content is read only after a verification that succeeds. The text of such a table begins
    // with "pages ", which the answers for a finding or an error do not, so a caller can tell them
    // apart by the start.
    if (!check.RepairTable(true, false, false, false, false, false))
      return "not clean: " + (verify.Findings().empty() ? "" : verify.Findings().front());
    TDataCursor cursor(&session.Directory(), false);
    cursor.SetTableName(Table);
    cursor.OpenCursor(false, false);
    std::string text = "pages " + std::to_string(cursor.IndexPageSize()) + ", indexes " +
                       std::to_string(cursor.IndexCount()) + ", records " +
                       std::to_string(cursor.TotalRecordCount()) + ", description " +
                       cursor.Description() + "\n";
    for (std::uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos)
      text += GetShortString(cursor.GetFieldDefinitionByPos(pos)->FieldName, kMaxFieldNameLength) + " ";
    text += "\n";
    std::vector<std::uint8_t> record(cursor.RecordSize());
    for (std::int32_t n = 1; n <= cursor.PhysicalRecordsUsed(); ++n) {
      TRecord* stored = nullptr;
      while (!cursor.GetRecord(n, false, 0, stored, true)) {
      }
      // The stored record is given back before its BLOBs are fetched; from here on the copy is
      // used. The one buffer serves all records, as they have the same size.
      std::memcpy(record.data(), stored->Buffer(), record.size());
      cursor.PutRecord(stored);
      text += std::to_string(TDataCursor::GetRecordID(record.data())) + ":";
      for (std::uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
        const TFieldDefinition& field = *cursor.GetFieldDefinitionByPos(pos);
        if (field.DataType == dtBlob) {
          // The memos repeat one letter: its count and the letters met.
          const TBytes bytes = GetBlobBytes(cursor, record.data(), field.FieldNum);
          // Letters are listed in the order first met, each once: a memo of 111 times "d" gives
          // "[111 d]", and a stray byte from another block would show as a further letter.
          std::string letters;
          for (std::uint8_t c : bytes)
            if (letters.find(char(c)) == std::string::npos) letters += char(c);
          text += " [" + std::to_string(bytes.size()) + " " + letters + "]";
        } else {
          // The byte at Offset precedes the value and is compared with it, hence DataSize + 1. The
          // explicit length keeps zero bytes in the text instead of ending it at the first.
          text += " " + std::string(reinterpret_cast<const char*>(record.data()) + field.Offset,
                                    field.DataSize + 1u);
        }
      }
      text += "\n";
    }
    return text;
  } catch (const ETarvelEngineError& e) {
    // An engine error becomes text as well, so that a failed comparison shows it; other exceptions
    // pass on to the caller.
    return std::string("does not open: ") + e.what();
  }
}

}  // namespace tarvel::testutil
