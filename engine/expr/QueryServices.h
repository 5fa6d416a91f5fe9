#pragma once
// What the expression parser uses of the SQL engine's statement and query
// objects. The SQL engine's TQueryStatement and TDataQuery implement these
// interfaces; the expression layer only calls them.
//
// A parser whose owner is a TQueryStatementServices appends every parameter
// token it builds to the statement's constant parameters, and reads the
// sub-selects of IN (SELECT ...) through new queries the statement creates.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/ExpObject.h"

namespace tarvel {

class TExpToken;
class TDataQueryServices;

// How a query is used inside another statement.
enum class TSubSelectType : std::uint8_t {
  stNotSubSelect = 0,  // a statement of its own (the top query or a merge query)
  stInsertSelect = 1,  // the SELECT of an INSERT ... SELECT
  stSubSelect = 2,     // the SELECT of an IN (SELECT ...) predicate
};

// The statement object that owns a parse (its parser is shared between the
// statement grammar and the expressions inside it).
class TQueryStatementServices : public TExpObject {
 public:
  // FConstantParameters: the statement's parameter tokens in the order their
  // "?" markers appear. The list refers to tokens of the parsed trees; it
  // does not own them. The statement clears it before parsing.
  virtual std::vector<TExpToken*>& ConstantParameters() = 0;
  // TDataQuery.Create (Owner = this statement): a new query object that
  // belongs to this statement.
  virtual std::unique_ptr<TDataQueryServices> CreateDataQuery() = 0;
};

// A query (SELECT) of a statement.
class TDataQueryServices : public TExpObject {
 public:
  // AddSubQuery: appends NewSubQuery to this query's sub-queries (FSubQueries),
  // which then own it.
  virtual void AddSubQuery(std::unique_ptr<TDataQueryServices> NewSubQuery) = 0;
  // FWantLiveResult and FSubSelectType.
  virtual void SetWantLiveResult(bool Value) = 0;
  virtual void SetSubSelectType(TSubSelectType Value) = 0;
  // ParseQuery: reads one statement from the statement's shared parser,
  // starting at the current token (the word SELECT), records CallingQuery as
  // its parent, and leaves the first token after the statement current.
  // Errors are raised as parse errors of the shared parser.
  virtual void ParseQuery(TDataQueryServices* CallingQuery) = 0;
  // FStatementText: the statement's text, stored by ParseQuery.
  virtual std::string StatementText() const = 0;
};

}  // namespace tarvel
