/*
 * Finds which interface the object behind a token's FDataSource implements: the pointer is cast
 * back to TExpObject and dynamic_cast decides, so an unset source or another kind of object gives
 * null.
 */
#include "engine/expr/CursorServices.h"

#include "engine/expr/ExpToken.h"

namespace tarvel {

namespace {
TExpObject* SourceObject(const TExpToken& Token) {
  return static_cast<TExpObject*>(Token.FDataSource);
}
}  // namespace

TSourceTableServices* DataSourceTable(const TExpToken& Token) {
  TExpObject* Object = SourceObject(Token);
  return Object != nullptr ? dynamic_cast<TSourceTableServices*>(Object) : nullptr;
}

TDataCursorServices* DataSourceCursor(const TExpToken& Token) {
  TExpObject* Object = SourceObject(Token);
  return Object != nullptr ? dynamic_cast<TDataCursorServices*>(Object) : nullptr;
}

TDataCursorServices* CursorOfDataSource(const TExpToken& Token) {
  // A source table without a cursor gives null here; the cursor cast is not tried after it.
  if (TSourceTableServices* Table = DataSourceTable(Token)) return Table->DataCursor();
  return DataSourceCursor(Token);
}

}  // namespace tarvel
