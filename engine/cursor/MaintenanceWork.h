#pragma once
// Helpers shared by the table maintenance operations of TDataCursor (copy,
// optimize, verification, repair, alteration, upgrade): the work database
// a rebuild writes its new table in, the index position of a name, the
// percent steps of progress reports, and the date-time text of log lines.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cursor/DataCursor.h"

namespace tarvel {

// One use of a database directory of a session, given back on every path.
// REQUIRES: Session outlives the object.
class TWorkDatabase {
 public:
  TWorkDatabase() = default;
  ~TWorkDatabase();
  TWorkDatabase(const TWorkDatabase&) = delete;
  TWorkDatabase& operator=(const TWorkDatabase&) = delete;

  // Opens (or joins) the directory Name at Path of Session.
  void Open(TDataSession* Session, const std::string& Name, const std::string& Path);
  // The work database of a rebuild of Cursor's table: for a table of the
  // in-memory database the database "Memory" with the directory "Temp";
  // else the table's own folder when UseOwnFolder (or the engine keeps
  // temporary tables there), else the session's private directory.
  void OpenFor(TDataCursor& Cursor, bool UseOwnFolder);
  TDataDirectory* Directory() const { return FDirectory; }
  void Close();

 private:
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
};

// Position 0..IndexCount of the first index of Cursor whose name equals
// Name ignoring case (an empty name selects the unnamed automatic primary
// index); none raises 10022 naming it. REQUIRES: Cursor open.
std::uint8_t FindIndexPosition(TDataCursor& Cursor, const std::string& Name);

// Truncated percent of Done out of Total, reported whenever it reaches the
// last value sent plus the session's step, and once more with 100 at the
// end unless that was the last value sent.
class TPercentSteps {
 public:
  explicit TPercentSteps(std::uint16_t Step) : FStep(Step == 0 ? 1 : Step) {}
  // True when Percent is due (and then it counts as sent).
  bool Due(std::int64_t Done, std::int64_t Total, std::uint16_t& Percent);
  bool FinalDue() const { return FLast != 100; }
  void MarkFinal() { FLast = 100; }

 private:
  std::uint16_t FStep;
  std::int32_t FLast = 0;
};

// Deletes the data, index and BLOB files of TableName in Directory's folder
// that exist (a work table left by a failed or stopped operation); never
// raises.
void DeleteWorkFiles(TDataDirectory* Directory, const std::string& TableName);

// The current date and time as log lines write it.
std::string LogDateTimeText();

}  // namespace tarvel
