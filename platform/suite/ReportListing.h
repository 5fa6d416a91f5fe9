#pragma once
// A report library's listing: the company header and title, one criteria
// line per choice the block carries, columns, rows in groups with
// subtotals, and totals. The kit lays it out on the band layer (preview,
// printer, PDF) or writes it to an export file (ReportExport.h).
//
// Amounts are Currency (value x 10,000) and are summed exactly; a column
// shows them with its own decimals in the user's number format.
//
// Threads: main thread only (the logo is a Qt picture).

#include <QImage>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel {
struct TFormatSettings;
}

namespace tarvel::suite {

using Currency = std::int64_t;

enum class TListingAlign { Left, Right };

struct TListingColumn {
  std::string Caption;    // UTF-8
  int Width = 10;         // characters (fixed-column text) and the layout's share
  bool Amount = false;    // an amount column: right-aligned, summed
  int Decimals = 2;
  bool Totaled = false;   // summed into subtotals and totals
};

struct TListingRow {
  std::string Group;              // rows of one group are consecutive
  std::vector<std::string> Text;  // one per column (amount columns: ignored)
  std::vector<Currency> Amount;   // one per column (text columns: ignored)
};

// Gives the rows of a listing one at a time: fills Row and returns true,
// or returns false after the last.
using TListingRowReader = std::function<bool(TListingRow& Row)>;

struct TReportListing {
  std::string Title;
  std::vector<std::string> Company;   // name, address lines, telephones, identities
  std::vector<std::string> Criteria;  // one line per choice
  std::vector<TListingColumn> Columns;
  std::vector<TListingRow> Rows;
  // Rows made as they are written instead of held in Rows: when set, each
  // walk of the listing (its layout, an export) asks it for a reader of
  // the rows from the first, and Rows is not read.
  std::function<TListingRowReader()> RowSource;
  std::string GroupCaption;           // "Zona : "; empty: no groups
  QImage Logo;                        // empty: none
  bool BoldTitles = false;
};

// One line of the listing as every writer sees it.
struct TListingLine {
  enum TKind { Row, GroupHeader, Subtotal, Total } Kind = Row;
  std::vector<std::string> Cells;  // formatted, one per column
};

// The lines after the column captions: group headers, rows, subtotals
// (per group, with GroupCaption) and the grand total ("Total General").
// Without a totaled column no subtotal or total line is made.
std::vector<TListingLine> ListingLines(const TReportListing& Listing);

// The same lines one at a time, reading the rows as it goes (the listing
// must outlive it).
class TListingLines {
 public:
  explicit TListingLines(const TReportListing& Listing);
  // Fills Line with the next line; false after the last.
  bool Next(TListingLine& Line);

 private:
  const TListingRow* NextRow();
  void CloseGroup();
  // Row as its line into Line (whose cells' room is used again).
  void RowLine(const TListingRow& Row, TListingLine& Line);
  const TReportListing& L;
  TListingRowReader FReader;
  std::size_t FRow = 0;
  bool FTotals, FGroups, FOpen = false, FDone = false;
  std::vector<Currency> FTotal, FSub;
  std::string FGroup;
  TListingRow FCurrent;
  std::deque<TListingLine> FPending;
  // The separators the amounts are shown with, taken once for the walk.
  std::shared_ptr<const TFormatSettings> FAmounts;
};

// An amount as a column shows it (user's separators, no currency string).
std::string FormatAmount(Currency Value, int Decimals);

inline constexpr const char* kSubtotalCaption = "Subtotal ";
inline constexpr const char* kTotalCaption = "Total General";

}  // namespace tarvel::suite
