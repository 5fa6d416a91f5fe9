#pragma once
// TOwnTablesClosed: while a backup copies a folder, or a restore writes
// into one, the program's own tables there are closed and its databases on
// that folder disconnected (so that no table of ours is copied half
// written, and no file of ours holds the share lock a restored file needs);
// when the object goes they are connected and opened again, in the order
// they were.
//
// Every local session of the engine is looked at; a database whose folder
// is one of Folders (the same folder under any spelling, SameFolder) is
// disconnected after its open tables are closed. Databases the sessions
// make for a bare folder are not reconnected themselves: their tables open
// them again. Tables of other processes are not touched: a backup should
// be made with nobody else working.
//
// Threads: main thread only.

#include <string>
#include <vector>

namespace tarvel {
class TTarvelDatabase;
namespace data {
class TDataSet;
}
}  // namespace tarvel

namespace tarvel::maintenance {

class TOwnTablesClosed {
 public:
  // Folders: path texts (relative ones from the current folder).
  explicit TOwnTablesClosed(const std::vector<std::string>& Folders);
  // Reopens; a table that cannot be opened again is left closed.
  ~TOwnTablesClosed();
  TOwnTablesClosed(const TOwnTablesClosed&) = delete;
  TOwnTablesClosed& operator=(const TOwnTablesClosed&) = delete;

  // The tables closed (for tests).
  int ClosedTables() const { return static_cast<int>(FTables.size()); }

 private:
  std::vector<TTarvelDatabase*> FDatabases;
  std::vector<data::TDataSet*> FTables;
};

}  // namespace tarvel::maintenance
