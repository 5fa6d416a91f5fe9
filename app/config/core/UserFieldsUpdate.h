#pragma once
// Adding user-defined fields to a master table: each new field takes the
// next free name "ZZCAMPO_" + three digits, gets its row in the table's
// field configuration table, and the master table (with its companion,
// when it has one) is restructured to hold it.
//
// Order: the configuration rows are posted first, then the tables are
// altered (AlterTable keeps every record; the new fields stay empty) and
// repaired. When the master's alteration fails, the rows this call posted
// are deleted again before the error goes on, so that no record editor
// shows a field the table lacks.
//
// Threads: main thread only (dataset components).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::config {

// One line of the field list: an existing field (FieldName set) or a new
// one described by the user (New; FieldName set by AddUserFields).
struct TUserFieldEntry {
  std::string FieldName;
  std::string Title;
  std::string Message;
  std::string TypeText;
  bool New = false;
};

// Writes the configuration row of a new field (Config in insert state).
void FillUserFieldRow(TTarvelTable& Config, const TUserFieldEntry& Entry);

// Adds every new entry of Entries (in list order) to Master and, when
// given, Companion; returns the number of fields added. Progress gets the
// master's alteration percentage.
// REQUIRES: Config open on its primary index (FS_CAMPO); Master and
// Companion bound to their files (database and table name set) and closed.
// Engine errors propagate (after the rows are deleted, see above).
int AddUserFields(TTarvelTable& Config, TTarvelTable& Master, TTarvelTable* Companion,
                  std::vector<TUserFieldEntry>& Entries, const std::function<void(int)>& Progress = nullptr);

// The alteration this window makes, with its options (locale 0, user
// version 1.0, not encrypted, index pages of 4096, BLOB blocks of 512,
// backups kept).
void AlterToDefinitions(TTarvelTable& Table);

}  // namespace tarvel::config
