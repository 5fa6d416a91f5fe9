#pragma once
// TParsedTree: holds a partial tree while a parser level builds it, and
// frees it (through the parser, which also drops its parameter tokens from
// the owner statement) when the level fails. Internal to the parser units.

#include "engine/expr/ExpressionParser.h"

namespace tarvel {

class TParsedTree {
 public:
  TParsedTree(TExpressionParser& Parser, TExpToken* Tree = nullptr)
      : FParser(Parser), FTree(Tree) {}
  ~TParsedTree() { reset(); }
  TParsedTree(const TParsedTree&) = delete;
  TParsedTree& operator=(const TParsedTree&) = delete;

  TExpToken* get() const { return FTree; }
  TExpToken* operator->() const { return FTree; }
  explicit operator bool() const { return FTree != nullptr; }
  TExpToken* release() {
    TExpToken* t = FTree;
    FTree = nullptr;
    return t;
  }
  void reset(TExpToken* Tree = nullptr) {
    TExpToken* old = FTree;
    FTree = Tree;
    if (old != nullptr) FParser.FreeParsedTree(old);
  }

 private:
  TExpressionParser& FParser;
  TExpToken* FTree;
};

}  // namespace tarvel
