#pragma once
// TExpObject: the root of the objects an expression tree refers to.
//
// Tokens keep references to the object whose text produced them (a query of
// the SQL engine, a table cursor) and parsers to the object that created
// them. Those objects derive from TExpObject so that the expression layer can
// ask, with dynamic_cast, whether a reference is an SQL statement or query
// (see QueryServices.h) without depending on the layers above it. The
// expression layer never owns a TExpObject it is handed.

namespace tarvel {

class TSubSelectQueryServices;

class TExpObject {
 public:
  virtual ~TExpObject() = default;
  // The object as the query of an IN sub-select (SubSelectServices.h), or
  // null when it is none. The evaluator asks it for every row an IN
  // sub-select tests, where a dynamic_cast would cost more than the test.
  virtual TSubSelectQueryServices* SubSelectQuery() { return nullptr; }
};

}  // namespace tarvel
