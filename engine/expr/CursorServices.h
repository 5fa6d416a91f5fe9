#pragma once
// What the expression functions use of a table cursor and of the SQL
// engine's source tables: full-text search of a field value, the table's
// last auto-increment value and the table's name.
//
// The table cursor (TDataCursor) implements TDataCursorServices; the SQL
// engine's TSourceTable implements TSourceTableServices. The expression
// layer only calls them.
//
// FDataSource convention: a token's FDataSource, when not null, holds a
// TExpObject* (the cursor or source table stored as
// static_cast<TExpObject*>(object)), so that the expression layer can ask
// with dynamic_cast which kind of source it is (DataSourceCursor below).
// A layer that stores anything else there must not hand such tokens to
// the text-search, LASTAUTOINC or custom functions.

#include <cstdint>
#include <string>

#include "engine/expr/ExpObject.h"

namespace tarvel {

class TExpToken;

class TDataCursorServices : public TExpObject {
 public:
  // TextSearch: whether the field value (ValueLength bytes) holds the
  // words of SearchText (SearchLength characters) under the table's
  // full-text rules. Errors are raised as engine errors and propagate.
  virtual bool TextSearch(std::uint16_t FieldNumber, const std::string& FieldName,
                          const char* SearchText, std::int32_t SearchLength,
                          const void* FieldValue, std::int32_t ValueLength) = 0;
  // TextOccurs: how many times the words occur in the field value.
  virtual std::int32_t TextOccurs(std::uint16_t FieldNumber, const std::string& FieldName,
                                  const char* SearchText, std::int32_t SearchLength,
                                  const void* FieldValue, std::int32_t ValueLength) = 0;
  // The table's last auto-increment value.
  virtual std::int32_t LastAutoIncID() = 0;
  // The table's name.
  virtual std::string TableName() const = 0;
};

class TSourceTableServices : public TExpObject {
 public:
  // The cursor the source table reads through; may be null.
  virtual TDataCursorServices* DataCursor() = 0;
  virtual std::string TableName() const = 0;
};

// FDataSource of Token seen as a source table or a cursor (null when it is
// neither, or unset).
TSourceTableServices* DataSourceTable(const TExpToken& Token);
TDataCursorServices* DataSourceCursor(const TExpToken& Token);
// The cursor behind FDataSource: the source table's DataCursor, or the
// cursor itself; null for anything else.
TDataCursorServices* CursorOfDataSource(const TExpToken& Token);

}  // namespace tarvel
