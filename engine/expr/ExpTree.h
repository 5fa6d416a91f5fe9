#pragma once
// Routines over whole expression trees.
//
// A tree is reached from its root through FLeftExpToken, FRightExpToken and
// the entries of FArgumentExpTokens; the tree owns all its tokens.
// FUpperExpToken (parent) and FParamExpToken are references the tree does
// not own. Null stands for an empty tree everywhere.
//
// Walks: unless a routine says otherwise, a walk visits a unary token's
// operand, a binary or compare token's left then right operand, and an
// extended-binary or function token's arguments in list order; field,
// constant, tuple and null tokens are leaves.
//
// Packing a tree for a remote peer is ExpPacking.h.
//
// Depth: no tree is deeper than kMaxExpTreeDepth levels (the root is level
// 1). The parser refuses deeper text, the verifier a boolean
// transformation that would go deeper, the unpacker deeper packed trees.
// The routines that walk a tree recurse once or a few times per level, so
// within that depth every walk (verify, fold, evaluate, pack, unpack, copy,
// compare, render) needs a small part of a thread's stack: far below the
// default 8 MB stack also with AddressSanitizer (ExpTree_test checks the
// walks at the limit on a 1 MB stack). FreeExpTokens does not recurse.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/expr/ExpToken.h"

namespace tarvel {

// The deepest tree: the root is at depth 1. A long chain of operators
// (a OR b OR ...) is as deep as it has operators, plus one.
constexpr std::int32_t kMaxExpTreeDepth = 512;

// The number of levels of the tree (0 for null), counted without recursion.
std::int32_t ExpTreeDepth(const TExpToken* Tokens);

// A deep copy (null for null). The copy's FUpperExpToken still refers to
// the source tree's parent; FParamExpToken, line and column are not copied.
TExpToken* CopyExpTokens(const TExpToken* Tokens);
// Frees the whole tree and sets Tokens to null; null does nothing. Works
// without recursion, whatever the depth.
void FreeExpTokens(TExpToken*& Tokens);
// Holds a tree that is its holder's until given away (release), and frees
// it whole when an error passes before.
struct TFreeExpTokens {
  void operator()(TExpToken* Tokens) const { FreeExpTokens(Tokens); }
};
using TOwnedExpTokens = std::unique_ptr<TExpToken, TFreeExpTokens>;
// Structural equality: same shape, and TExpToken::Compare of every pair.
bool ExpTokensEqual(const TExpToken* Tokens1, const TExpToken* Tokens2);

// The first field token in left-to-right order, or null.
TExpToken* FindFirstFieldToken(TExpToken* Tokens);
// The operand that stands last in the source text (through unary, binary
// and compare tokens, the later of two operands by line and column); every
// other token answers itself. Used for error positions.
TExpToken* LastExpTokenInText(TExpToken* Tokens);

// Predicates, each true when any visited token qualifies.
bool ExpTokensContainNot(const TExpToken* Tokens);       // a unary NOT
bool ExpTokensReferenceFields(const TExpToken* Tokens);  // any field token
// A field token outside the arguments of the aggregates.
bool ExpTokensReferenceNonAggregateFields(const TExpToken* Tokens);
bool ExpTokensContainConstants(const TExpToken* Tokens);
bool ExpTokensContainTextSearch(const TExpToken* Tokens);
// An aggregate function; compare tokens are not looked into.
bool ExpTokensContainAggregates(const TExpToken* Tokens);

// Whether Operator is one of the eight aggregate functions.
bool IsAggregateOperator(TExpOperator Operator);

// In-place rewrites.
// eoGT <-> eoLT, eoGE <-> eoLE; the others stay.
void MirrorCompareOperator(TExpToken& Token);
void SwapExpTokenOperands(TExpToken& Token);
// Mirror, then swap: a < 5 becomes 5 > a.
void FlipCompareExpToken(TExpToken& Token);
// Each token takes the other's place under the other's parent.
// REQUIRES: both tokens have a parent.
void SwapExpTokenPositions(TExpToken& Token1, TExpToken& Token2);
// Tokens := Token when Tokens is null, else a new AND token over
// (Tokens, Token). Takes ownership of Token.
void AndExpTokens(TExpToken*& Tokens, TExpToken* Token);

// The SQL text of a tree, for display (query plans): no parentheses are
// added, so grouping is not shown.
std::string ExpTokensToText(const TExpToken* Tokens);

}  // namespace tarvel
