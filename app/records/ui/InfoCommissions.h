#pragma once
// The commissions window of a record, read-only and modal, as the
// categories' and the sellers' information windows open it: the registry's
// kCategoryCommissionsClass, with the overdue documents' table
// (kCommissionTableClass as ComisionesVencidasForm) beside it while it
// shows (CategoryBankWindows.h, ClientWindows.h).
//
// Threads: main thread only.

#include <string>

class QWidget;

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::records {

// What differs between the windows that open it.
struct TCommissionsOpening {
  std::string Kind;                         // the fields' letter: "D" categories, "V" sellers
  const char* DescriptionField = nullptr;   // the record's description, after both captions
  std::string Title;                        // the commissions window's caption before it
  bool SalesPage = true;                    // the sales page shown, else the collections page
  int HelpContext = 0;
  bool WholeRanges = false;                 // the overdue table's day ranges are whole numbers
};

// Shows the commissions window of Table's current record, owned by Owner:
// caption Title + " " + the description, the overdue table's "Documentos
// Vencidos " + the description; nothing when the window is not registered.
// The overdue table is freed when the window closes.
void ShowCommissions(QWidget* Owner, TTarvelTable* Table, const TCommissionsOpening& Opening);

}  // namespace tarvel::records
