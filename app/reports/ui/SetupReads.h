#pragma once
// TSetupReads: a report window's set-up reads each table and layout file it
// asks about once. While one lives, the questions the window's steps and
// the filters it builds ask again are answered from the first reading:
//   - whether a data or history table has a record (TableHasRecords);
//   - a list window's layout (ReadListLayout);
//   - the system parameters ("SSistema": SystemParameter,
//     SystemParameterText, ReadSystemParameterKeys), whose table is opened
//     at the first question and kept open to the end of the set-up.
// Outside one, every question reads its table or file anew. A set-up runs
// within a few milliseconds in the window's own thread; the next window's
// set-up reads again, so a table or layout changed between two windows
// shows in the second, as before.
//
// Made by each report window's SetupReportWindow, by the operations
// filter's Setup, by the inventory filter's first lay-out and by the sales
// and purchases windows' Choices (the block of one run). Scopes nest:
// one made while another is current (a filter built by a window's set-up)
// leaves the outer one current, shares its answers and changes nothing.
//
// Threads: main thread only.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/records/ui/ListLayout.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::reports {

class TSetupReads {
 public:
  TSetupReads();
  ~TSetupReads();
  TSetupReads(const TSetupReads&) = delete;
  TSetupReads& operator=(const TSetupReads&) = delete;

  // The scope in effect; null outside every set-up.
  static TSetupReads* Current();

  // The answers kept so far (for the readers in InventoryPickers.cpp and
  // ReportPickers.cpp): null when the question was not asked yet.
  const bool* HasRecords(const std::string& Base, bool History) const;
  void KeepHasRecords(const std::string& Base, bool History, bool Any);
  const records::TListLayout* Layout(const std::string& ClassName) const;
  void KeepLayout(const std::string& ClassName, const records::TListLayout& Layout);
  // The system parameters' table, opened at the first call and kept open
  // for the scope's life; null when it cannot be opened (the callers then
  // answer as without a scope).
  TTarvelTable* SystemTable();

 private:
  bool FOuter = false;
  std::map<std::pair<std::string, bool>, bool> FHasRecords;
  std::map<std::string, records::TListLayout> FLayouts;
  std::unique_ptr<TTarvelTable> FSystem;
  bool FSystemTried = false;
};

}  // namespace tarvel::reports
