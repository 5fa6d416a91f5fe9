#pragma once
// The engine side of the table layouts and of BLOB fields, for the parts of
// the program that work below the table component:
//
// - creating a table from its layout and adding the fields a layout names
//   that an existing file lacks (the demo company maker), through the
//   engine's cursor, with the options the program always passes (locale 0,
//   user version 1.0, not encrypted, no password, no description, index
//   pages of 4096 bytes, BLOB blocks of 512, no full-text settings);
// - reading and writing the whole BLOB of a field of a table component's
//   active record, through the component's BLOB stream.
//
// Texts are UTF-8; names go to the engine in Windows-1252.

#include <string>
#include <vector>

#include "app/shell/data/TableLayouts.h"

namespace tarvel {
class TDataDirectory;
class TTarvelTable;
}  // namespace tarvel

namespace tarvel::shell {

// Creates the table FileName in Directory with the layout's fields and
// indexes. The file must not exist. Raises ETarvelEngineError.
void CreateLayoutTable(TDataDirectory& Directory, const std::string& FileName, const TTableLayout& Layout);

// What bringing a table up to its layout did.
struct TLayoutUpgrade {
  std::vector<std::string> FieldsAdded;    // fields the table lacked
  std::vector<std::string> FieldsChanged;  // fields widened to the layout's type or size
  std::vector<std::string> IndexesChanged; // indexes added or redefined ("(primario)" for the primary)
  // Fields whose type or size cannot become the layout's without losing
  // values, and indexes that find no free slot: left as they are.
  std::vector<std::string> Refused;
};

// Brings the existing table FileName up to the layout, keeping its rows:
// adds every field it lacks (compared without regard to letter case;
// empty in every row); widens a field whose layout type or size holds
// every value it has (a longer text, a small integer to an integer or a
// real, an integer to a real); adds or redefines the layout's indexes
// (indexes the layout does not name stay). A change that would lose
// values (a shorter text, another kind of type) is not made and is named
// in Refused. Nothing to do: the table is not touched. The table must not
// be open elsewhere. Raises ETarvelEngineError (a redefined unique index
// the rows violate is refused by the engine and leaves the table as it
// was).
TLayoutUpgrade AddMissingLayoutFields(TDataDirectory& Directory, const std::string& FileName,
                                      const TTableLayout& Layout);

// The bytes of the BLOB field FieldName of Table's active record (empty for
// an empty BLOB). Raises the dataset's "Field '%s' not found" for an
// unknown field.
std::string ReadBlob(TTarvelTable& Table, const std::string& FieldName);

// Replaces the BLOB of FieldName in Table's active record by Bytes. The
// table must be in edit or insert state ("Table is not in edit or insert
// mode"); the content is stored when the record is posted and dropped when
// the edit is cancelled.
void WriteBlob(TTarvelTable& Table, const std::string& FieldName, const std::string& Bytes);

}  // namespace tarvel::shell
