#pragma once
// The demo company: an installation folder that every later window test
// and `make run` can start from.
//
// MakeDemoCompany(Folder) makes, under the native folder Folder (created
// when missing):
// - the company's default folders ("Empre001\Data\", "Empre001\Historia\",
//   "Empre001\UsersConfig\", "Empre001\FileConfig\", "Empre001\Tmp\",
//   "Empre001\Reports\", "EMPRE001\ConfigR\", "EMPRE001\Iconos\",
//   "Metrics\");
// - the company file "SEmpresas.DAT" in Folder with one row: code "001",
//   local access, the default folders (relative, so the program runs with
//   Folder as its current folder);
// - every table of the registry that an installation makes, in its folder
//   (among them an empty profile table "SPerfiles.DAT" in the data folder);
// - in SSistema the main row (empty DUMMYKEY) with the initial values of
//   the system parameters, a default currency "BS" in Smoneda, and user 1
//   named after the account running the maker (at most 24 characters) with
//   the key "DEMO" (stored through UserKeyStoredText), every right, weekday and hour, valid 50 years;
// - the master data of the information windows (DemoRecords.h): one row
//   per master field in each field configuration table, five zones, three
//   sellers, the general layouts "FMASTER" + 00 to 11 + ".SYS" and the SQL
//   search field lists of clients and items;
// - the items of the item lists: substitutes, a composite's parts, offers
//   and presentations, with their cost records (DemoInventory.h);
// - the accounting package in "Contabilidad\" (AccountingPackage.h), which
//   the demo user's log-in record names ("EMP1-CONTAB").
//
// Run again on the same folder, it creates the tables that are missing,
// adds to existing tables the fields the registry names that they lack
// (keeping every row), and writes rows only into tables that hold none; so
// a second run over a complete company changes nothing.
//
// Uses a session of its own ("k7DemoSession"); the engine is activated
// when it is not. Raises ETarvelEngineError or the dataset's errors.

#include <functional>
#include <string>
#include <vector>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

struct TTableLayout;

// The demo rows of one table. Each layer that owns demo data gives a list
// of writers; the maker runs the writer of a table only when the table
// holds no row (Table is open on it).
struct TDemoWriter {
  // The table's base name (letter case ignored), or "*config" for every
  // field configuration table (base name of a master + "config").
  std::string BaseName;
  std::function<void(TTarvelTable& Table, const TTableLayout& Layout)> Write;
};
// The shell's own tables: the system parameters' main row, the default
// currency, the demo user and the company row.
std::vector<TDemoWriter> ShellDemoWriters();
// Every layer's writers, in layer order; what MakeDemoCompany uses unless
// told otherwise.
std::vector<TDemoWriter> DemoWriters();

struct TDemoReport {
  std::vector<std::string> TablesCreated;  // file names
  std::vector<std::string> FieldsAdded;    // "file.field"
  std::vector<std::string> FieldsChanged;  // "file.field" widened to the layout
  std::vector<std::string> IndexesChanged; // "file.index" added or redefined
  std::vector<std::string> Refused;        // "file.field" a layout change would lose values of
  std::vector<std::string> RowsWritten;    // file names that received rows
};

TDemoReport MakeDemoCompany(const std::string& Folder, const std::vector<TDemoWriter>& Writers = DemoWriters());

// The demo user's name: the account's login name, cut to 24 characters
// ("Administrador" when the account has no name).
std::string DemoUserName();

}  // namespace tarvel::shell
