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

class TExpObject {
 public:
  virtual ~TExpObject() = default;
};

}  // namespace tarvel
