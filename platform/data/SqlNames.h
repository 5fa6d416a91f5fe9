#pragma once
// The table and the order an SQL statement names, read from its text
// alone (for provider support of SQL datasets).
//
// The text is read as words, quoted names ("x" or [x]), string literals
// ('x', a quote doubled inside), comments (-- to the line end, /* */) and
// single signs; only what stands outside parentheses counts, and the
// statement ends at its first ';'. Keywords are matched without regard to
// case.

#include <memory>
#include <string>

#include "platform/data/Fields.h"

namespace tarvel::data {

class TDataSet;

// The one table the statement reads: the name after its first FROM, its
// quotes removed (an alias after it is allowed). Empty when there is no
// FROM, or when the FROM holds several tables (a comma or a join) or a
// subquery.
std::string GetTableNameFromSQL(const std::string& SQL);

// The statement's ORDER BY as an index definition without name: Fields
// holds the names sorted on, separated by ';' (a table qualifier dropped),
// DescFields those sorted DESC or DESCENDING, CaseInsFields all of them
// when NOCASE ends the list. A column number stands for
// the field of DataSet at that position (from 1). nullptr without an
// ORDER BY, or when an item is an expression, or a number that names no
// field.
std::unique_ptr<TIndexDef> GetIndexForOrderBy(const std::string& SQL, const TDataSet* DataSet);

}  // namespace tarvel::data
