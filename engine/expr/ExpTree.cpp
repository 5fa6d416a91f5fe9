/*
 * Copies, frees, compares, searches, rewrites and prints expression trees by following the child
 * links of their tokens. The yes/no queries share one walk, AnyToken, and differ in the test they
 * pass and in where they stop descending. Copying relies on freeing to clean up after a failure,
 * and printing goes from ExpTokensToText to a helper per token kind, which comes back through
 * ArgText for its operands. SwapExpTokenPositions needs correct parent links, while FreeExpTokens
 * overwrites those links as it goes. Nothing is kept between calls.
 */
#include "engine/expr/ExpTree.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/expr/ConstantList.h"
#include "engine/base/TextRoutines.h"
#include "engine/base/DataTypes.h"

namespace tarvel {

namespace {

// The usual walk: true when Qualifies holds for a visited token. Descend
// decides whether a token's operands and arguments are visited.
template <typename Qualifies, typename Descend>
bool AnyToken(const TExpToken* T, Qualifies&& Q, Descend&& D) {
  // A null child counts as no match, so callers pass child links on without checking them.
  if (!T) return false;
  // The test runs before Descend is asked, so a token can qualify even when its own children are
  // closed to the walk.
  if (Q(*T)) return true;
  if (!D(*T)) return false;
  switch (T->FTokenType) {
    case etUNARY:
      return AnyToken(T->FLeftExpToken, Q, D);
    case etBINARY:
    case etCOMPARE:
      return AnyToken(T->FLeftExpToken, Q, D) || AnyToken(T->FRightExpToken, Q, D);
    case etEXTBINARY:
    case etFUNC:
      for (const TExpToken* A : T->FArgumentExpTokens)
        if (AnyToken(A, Q, D)) return true;
      return false;
    default:
      return false;
  }
}

const auto kAlways = [](const TExpToken&) { return true; };

}  // namespace

// Both aggregate predicates rest on this list: it decides which function calls hide their fields
// in ExpTokensReferenceNonAggregateFields and which count in ExpTokensContainAggregates.
bool IsAggregateOperator(TExpOperator Operator) {
  switch (Operator) {
    case eoSUM: case eoRUNSUM: case eoCOUNT: case eoMIN: case eoMAX: case eoAVG:
    case eoSTDDEV: case eoLIST:
      return true;
    default:
      return false;
  }
}

TExpToken* CopyExpTokens(const TExpToken* Tokens) {
  if (!Tokens) return nullptr;
  auto Copy = std::make_unique<TExpToken>();
  Copy->Copy(*Tokens);
  // Until the children are copied the copy refers to the source's children:
  // clear them so that a failure part-way frees only what was made.
  Copy->FLeftExpToken = Copy->FRightExpToken = nullptr;
  // Null slots of the final count keep the positions right: a null argument stays null, and a
  // half-filled list can still be freed.
  Copy->FArgumentExpTokens.assign(Tokens->FArgumentExpTokens.size(), nullptr);
  TExpToken* Raw = Copy.get();
  try {
    Raw->FLeftExpToken = CopyExpTokens(Tokens->FLeftExpToken);
    Raw->FRightExpToken = CopyExpTokens(Tokens->FRightExpToken);
    for (std::size_t I = 0; I < Tokens->FArgumentExpTokens.size(); ++I)
      Raw->FArgumentExpTokens[I] = CopyExpTokens(Tokens->FArgumentExpTokens[I]);
  } catch (...) {
    // The smart pointer must let go first, because FreeExpTokens deletes the root as well and the
    // token would otherwise be deleted twice.
    Copy.release();
    FreeExpTokens(Raw);
    throw;
  }
  return Copy.release();
}

void FreeExpTokens(TExpToken*& Tokens) {
  if (!Tokens) return;
  // Freeing allocates nothing (it runs while an out-of-memory error unwinds):
  // the tokens still to free form a list linked through their parent field,
  // which a token about to be freed no longer needs. Each token is taken off
  // the list, its children put on it, then freed.
  TExpToken* Pending = Tokens;
  // Cutting the root's own parent link ends the list here. Without it the loop would climb into
  // the tree above a subtree and free that too.
  Pending->FUpperExpToken = nullptr;
  Tokens = nullptr;
  auto Push = [&Pending](TExpToken* Child) {
    if (!Child) return;
    Child->FUpperExpToken = Pending;
    Pending = Child;
  };
  while (Pending) {
    TExpToken* T = Pending;
    // The next entry is read before the pushes, which link children in front of Pending, and
    // before the delete. For a AND b the list goes from AND to b, a, and then to empty.
    Pending = T->FUpperExpToken;
    Push(T->FLeftExpToken);
    Push(T->FRightExpToken);
    for (TExpToken* A : T->FArgumentExpTokens) Push(A);
    delete T;
  }
}

std::int32_t ExpTreeDepth(const TExpToken* Tokens) {
  if (!Tokens) return 0;
  // A single token (a literal, a field) needs no list.
  if (!Tokens->FLeftExpToken && !Tokens->FRightExpToken && Tokens->FArgumentExpTokens.empty())
    return 1;
  std::int32_t Deepest = 0;
  // Holds tokens still to visit with their level. The visiting order does not matter because only
  // the maximum is kept: in a > 5 AND b, AND is level 1, > is 2 and a is 3, so the result is 3.
  // Unlike AnyToken, this follows child links whatever the token type.
  std::vector<std::pair<const TExpToken*, std::int32_t>> Pending{{Tokens, 1}};
  while (!Pending.empty()) {
    // The pair is copied out, since pop_back and a growing vector would invalidate a reference to
    // it.
    const auto [T, Depth] = Pending.back();
    Pending.pop_back();
    Deepest = std::max(Deepest, Depth);
    if (T->FLeftExpToken) Pending.emplace_back(T->FLeftExpToken, Depth + 1);
    if (T->FRightExpToken) Pending.emplace_back(T->FRightExpToken, Depth + 1);
    for (const TExpToken* A : T->FArgumentExpTokens)
      if (A) Pending.emplace_back(A, Depth + 1);
  }
  return Deepest;
}

bool ExpTokensEqual(const TExpToken* Tokens1, const TExpToken* Tokens2) {
  if (!Tokens1 && !Tokens2) return true;
  if (!Tokens1 || !Tokens2) return false;
  if (!ExpTokensEqual(Tokens1->FLeftExpToken, Tokens2->FLeftExpToken)) return false;
  if (!ExpTokensEqual(Tokens1->FRightExpToken, Tokens2->FRightExpToken)) return false;
  // Equal counts must be established before the loop, which indexes both lists with the same I.
  if (Tokens1->FArgumentExpTokens.size() != Tokens2->FArgumentExpTokens.size()) return false;
  for (std::size_t I = 0; I < Tokens1->FArgumentExpTokens.size(); ++I)
    if (!ExpTokensEqual(Tokens1->FArgumentExpTokens[I], Tokens2->FArgumentExpTokens[I]))
      return false;
  // The token's own content is compared last, once the shapes below are known to match.
  return Tokens1->Compare(*Tokens2);
}

TExpToken* FindFirstFieldToken(TExpToken* Tokens) {
  if (!Tokens) return nullptr;
  switch (Tokens->FTokenType) {
    case etFIELD:
      return Tokens;
    case etUNARY:
      return FindFirstFieldToken(Tokens->FLeftExpToken);
    case etBINARY:
    case etCOMPARE:
      // Trying the left operand first gives reading order: in 5 + UPPER(Name) the constant yields
      // null and the search goes on to Name.
      if (TExpToken* F = FindFirstFieldToken(Tokens->FLeftExpToken)) return F;
      return FindFirstFieldToken(Tokens->FRightExpToken);
    case etEXTBINARY:
    case etFUNC:
      for (TExpToken* A : Tokens->FArgumentExpTokens)
        if (TExpToken* F = FindFirstFieldToken(A)) return F;
      return nullptr;
    default:
      return nullptr;
  }
}

TExpToken* LastExpTokenInText(TExpToken* Tokens) {
  if (!Tokens) return nullptr;
  switch (Tokens->FTokenType) {
    case etUNARY:
      if (!Tokens->FLeftExpToken) return Tokens;
      return LastExpTokenInText(Tokens->FLeftExpToken);
    case etBINARY:
    case etCOMPARE: {
      TExpToken* L = LastExpTokenInText(Tokens->FLeftExpToken);
      TExpToken* R = LastExpTokenInText(Tokens->FRightExpToken);
      // With one operand missing the other one's answer stands; with both missing the operator
      // token itself is the answer, so a non-null tree always yields a token.
      if (!L || !R) return R ? R : (L ? L : Tokens);
      // The positions compared are those of the last tokens found inside each operand. After a
      // flip, 2 at column 5 is on the left and a at column 1 on the right, so the left result is
      // returned. Equal positions favour the right.
      const bool RightBefore = R->FLine < L->FLine ||
                               (R->FLine == L->FLine && R->FColumn < L->FColumn);
      return RightBefore ? L : R;
    }
    default:
      return Tokens;
  }
}

bool ExpTokensContainNot(const TExpToken* Tokens) {
  // A unary token answers for itself without looking into its operand.
  return AnyToken(
      Tokens, [](const TExpToken& T) { return T.FTokenType == etUNARY && T.FTokenOperator == eoNOT; },
      [](const TExpToken& T) { return T.FTokenType != etUNARY; });
}

bool ExpTokensReferenceFields(const TExpToken* Tokens) {
  return AnyToken(Tokens, [](const TExpToken& T) { return T.FTokenType == etFIELD; }, kAlways);
}

bool ExpTokensReferenceNonAggregateFields(const TExpToken* Tokens) {
  return AnyToken(
      Tokens, [](const TExpToken& T) { return T.FTokenType == etFIELD; },
      [](const TExpToken& T) {
        // Closing the walk at an aggregate call makes SUM(Amount) * 2 false, while SUM(Amount) +
        // Price is true through Price.
        return !(T.FTokenType == etFUNC && IsAggregateOperator(T.FTokenOperator));
      });
}

bool ExpTokensContainConstants(const TExpToken* Tokens) {
  return AnyToken(Tokens, [](const TExpToken& T) { return T.FTokenType == etCONST; }, kAlways);
}

bool ExpTokensContainTextSearch(const TExpToken* Tokens) {
  return AnyToken(
      Tokens,
      [](const TExpToken& T) { return T.FTokenType == etFUNC && T.FTokenOperator == eoTEXTSEARCH; },
      kAlways);
}

bool ExpTokensContainAggregates(const TExpToken* Tokens) {
  return AnyToken(
      Tokens,
      [](const TExpToken& T) {
        return T.FTokenType == etFUNC && IsAggregateOperator(T.FTokenOperator);
      },
      [](const TExpToken& T) { return T.FTokenType != etCOMPARE; });
}

void MirrorCompareOperator(TExpToken& Token) {
  switch (Token.FTokenOperator) {
    case eoGT: Token.FTokenOperator = eoLT; break;
    case eoLT: Token.FTokenOperator = eoGT; break;
    case eoGE: Token.FTokenOperator = eoLE; break;
    case eoLE: Token.FTokenOperator = eoGE; break;
    // Equality and inequality read the same from both sides, so they need no mirror.
    default: break;
  }
}

void SwapExpTokenOperands(TExpToken& Token) {
  // Parent links stay correct because both operands remain under the same token.
  std::swap(Token.FLeftExpToken, Token.FRightExpToken);
}

void FlipCompareExpToken(TExpToken& Token) {
  // Mirroring and swapping belong together: a >= 5 keeps its meaning as 5 <= a, but either step
  // alone would change it.
  MirrorCompareOperator(Token);
  SwapExpTokenOperands(Token);
}

namespace {

// The child link of Parent that refers to Child, or null.
TExpToken** ChildLink(TExpToken* Parent, const TExpToken* Child) {
  if (!Parent) return nullptr;
  if (Parent->FLeftExpToken == Child) return &Parent->FLeftExpToken;
  if (Parent->FRightExpToken == Child) return &Parent->FRightExpToken;
  // Iterating by reference is essential: the address returned must be that of the list's slot, so
  // that the caller can overwrite it.
  for (TExpToken*& A : Parent->FArgumentExpTokens)
    if (A == Child) return &A;
  return nullptr;
}

}  // namespace

void SwapExpTokenPositions(TExpToken& Token1, TExpToken& Token2) {
  TExpToken* Parent1 = Token1.FUpperExpToken;
  TExpToken* Parent2 = Token2.FUpperExpToken;
  // Both links are looked up before either is written. Under a shared parent, a lookup after the
  // first write would find the wrong slot. Neither token may lie inside the other's subtree, or
  // the exchange would form a cycle.
  TExpToken** Link1 = ChildLink(Parent1, &Token1);
  TExpToken** Link2 = ChildLink(Parent2, &Token2);
  if (!Link1 || !Link2) return;  // not linked under a parent: nothing to swap
  // With the same parent this exchanges its two child links.
  *Link1 = &Token2;
  *Link2 = &Token1;
  Token1.FUpperExpToken = Parent2;
  Token2.FUpperExpToken = Parent1;
}

void AndExpTokens(TExpToken*& Tokens, TExpToken* Token) {
  if (!Tokens) {
    Tokens = Token;
    return;
  }
  // The old tree becomes the left operand, so adding x, y and z gives (x AND y) AND z, and each
  // further call makes the tree one level deeper on that side. An error while the token is being
  // set up leaves Tokens unchanged.
  auto And = std::make_unique<TExpToken>();
  And->FTokenLiteral = "AND";
  And->FTokenType = etBINARY;
  And->FTokenOperator = eoAND;
  And->FDataType = dtBoolean;
  And->SetDataSize(2);
  And->FLeftExpToken = Tokens;
  And->FRightExpToken = Token;
  Tokens = And.release();
}

namespace {

std::string ArgText(const TExpToken& T, std::size_t I) {
  // A missing argument prints as empty text instead of reading past the list.
  return I < T.FArgumentExpTokens.size() ? ExpTokensToText(T.FArgumentExpTokens[I]) : std::string();
}

const char* ExtractPartWord(TExpOperator Op) {
  static const char* const kWords[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                       "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};
  // The word is picked by distance from eoEXTRACTYEAR, so the table must keep the order of the
  // operators, and the caller must have checked the range. Distance 0 gives YEAR.
  return kWords[Op - eoEXTRACTYEAR];
}

std::string FunctionText(const TExpToken& T) {
  const TExpOperator Op = T.FTokenOperator;
  std::string S = T.FTokenLiteral + "(";
  if (Op == eoTRIMLEADING || Op == eoTRIMTRAILING || Op == eoTRIMBOTH) {
    // The trim side is encoded in the operator, not in an argument, so it is spelled out here, as
    // in TRIM(LEADING ' ',s).
    S += Op == eoTRIMLEADING ? "LEADING" : Op == eoTRIMTRAILING ? "TRAILING" : "BOTH";
    S += " " + ArgText(T, 0) + "," + ArgText(T, 1);
  } else if (Op == eoCAST) {
    // The target type comes from the CAST token itself, not from its argument.
    S += ArgText(T, 0) + "," +
         DataTypeToSQLStr(T.FDataType, T.FSubType, T.FDataSize, T.FDataDecimals);
  } else if (Op >= eoEXTRACTYEAR && Op <= eoEXTRACTMSECOND) {
    S += std::string(ExtractPartWord(Op)) + "," + ArgText(T, 0);
  } else {
    for (std::size_t I = 0; I < T.FArgumentExpTokens.size(); ++I) {
      if (I) S += ",";
      S += ArgText(T, I);
    }
  }
  return S + ")";
}

std::string ExtBinaryText(const TExpToken& T) {
  std::string S = ArgText(T, 0) + " " + T.FTokenLiteral;
  const std::size_t N = T.FArgumentExpTokens.size();
  switch (T.FTokenOperator) {
    case eoLIKE: case eoNOTLIKE: case eoSUBIN: case eoNOTSUBIN:
      // Argument 0 is already printed as the left side. A LIKE escape follows the pattern after a
      // blank.
      for (std::size_t I = 1; I < N; ++I) S += " " + ArgText(T, I);
      break;
    case eoIN: case eoNOTIN:
      S += " (";
      for (std::size_t I = 1; I < N; ++I) {
        if (I > 1) S += " , ";
        const TExpToken* A = T.FArgumentExpTokens[I];
        // A packed list of constants is expanded with the same separator, so it reads like
        // separately listed items.
        S += IsConstantList(A) ? ConstantListText(*A, " , ") : ArgText(T, I);
      }
      S += ")";
      break;
    case eoBETWEEN: case eoNOTBETWEEN:
      S += " " + ArgText(T, 1) + " AND " + ArgText(T, 2);
      break;
    default:
      break;
  }
  return S;
}

}  // namespace

std::string ExpTokensToText(const TExpToken* Tokens) {
  if (!Tokens) return {};
  const TExpToken& T = *Tokens;
  switch (T.FTokenType) {
    case etUNARY:
      // NOT prints its operand; for other unary operators the literal already carries the whole
      // text, such as -a.
      if (T.FTokenOperator == eoNOT) return T.FTokenLiteral + " " + ExpTokensToText(T.FLeftExpToken);
      return T.FTokenLiteral;
    case etBINARY:
    case etCOMPARE:
      return ExpTokensToText(T.FLeftExpToken) + " " + T.FTokenLiteral + " " +
             ExpTokensToText(T.FRightExpToken);
    case etEXTBINARY:
      return ExtBinaryText(T);
    case etFUNC:
      return FunctionText(T);
    case etTUPLE:
      if (IsConstantList(&T)) return ConstantListText(T, " , ");
      return T.FTokenLiteral;
    default:
      return T.FTokenLiteral;
  }
}

}  // namespace tarvel
