#pragma once
// Demo rows for the history moves and the control numbers: two bank
// accounts with closed reconciliations, their
// transactions and account lines (one with a 40,000-character memo);
// serials of every date case; sales documents of 0 to 3 pages (one of
// the series "O'NEIL"). The demo company maker program adds them; tests
// add them to their copy with AddHistoryDemoRows.

#include <string>
#include <vector>

#include "app/shell/data/DemoCompany.h"

namespace tarvel::maintenance {

inline constexpr const char* kDemoHistBank1 = "0175-HIST-0001";
inline constexpr const char* kDemoHistBank2 = "0175-hist/0002";
inline constexpr int kDemoHistMemoBytes = 40000;

std::vector<shell::TDemoWriter> HistoryDemoWriters();

// Appends the rows of HistoryDemoWriters to the tables of the company
// data folder Folder (a path text ending in "\"), which must exist and
// be closed elsewhere.
void AddHistoryDemoRows(const std::string& Folder);
// The same for any writers, in their order.
void AddDemoWriterRows(const std::string& Folder, const std::vector<shell::TDemoWriter>& Writers);

}  // namespace tarvel::maintenance
