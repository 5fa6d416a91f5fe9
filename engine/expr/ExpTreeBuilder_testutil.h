/*
 * Each helper returns a plain heap token, so calls nest: the inner tokens are handed to the outer
 * one, and the finished root goes to a TTree, which frees everything below it. A token must
 * therefore go into one tree only. Unary and Binary set just the downward links, so a test that
 * needs FUpperExpToken fills it in.
 */
#pragma once
// Builds expression trees by hand for the tests of this layer.

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpTree.h"
#include "engine/base/DataTypes.h"

namespace tarvel::testing {

struct TTreeDeleter {
  // The default deleter would delete the root token alone, whereas this one releases its
  // descendants too.
  void operator()(TExpToken* T) const { FreeExpTokens(T); }
};
// Owns a whole tree.
using TTree = std::unique_ptr<TExpToken, TTreeDeleter>;

inline TExpToken* NewToken(TExpTokenType Kind, TExpOperator Op, const std::string& Literal) {
  auto* T = new TExpToken();
  T->FTokenType = Kind;
  T->FTokenOperator = Op;
  T->FTokenLiteral = Literal;
  return T;
}

inline TExpToken* Field(const std::string& Name, std::uint8_t Type = 0, std::int32_t Size = 0,
                        std::uint8_t SubType = 0) {
  TExpToken* T = NewToken(etFIELD, eoNOTDEFINED, Name);
  // The name serves as both printed literal and field name.
  T->FFieldName = Name;
  T->FDataType = Type;
  T->FSubType = SubType;
  T->SetDataSize(Size);
  return T;
}

inline TExpToken* IntConst(std::int32_t V) {
  TExpToken* T = NewToken(etCONST, eoNOTDEFINED, std::to_string(V));
  T->FDataType = dtInteger;
  // The size is set before the copy, which needs room for four bytes at FValue.
  T->SetDataSize(4);
  std::memcpy(T->FValue, &V, 4);
  return T;
}

// The literal is passed in because std::to_string would turn 2.5 into 2.500000.
inline TExpToken* FloatConst(double V, const std::string& Literal) {
  TExpToken* T = NewToken(etCONST, eoNOTDEFINED, Literal);
  T->FDataType = dtFloat;
  T->SetDataSize(8);
  std::memcpy(T->FValue, &V, 8);
  return T;
}

inline TExpToken* StrConst(const std::string& S) {
  TExpToken* T = NewToken(etCONST, eoNOTDEFINED, "'" + S + "'");
  T->FDataType = dtString;
  // The size counts the closing zero: abc takes 4. The quotes belong to the literal only.
  T->SetDataSize(static_cast<std::int32_t>(S.size()) + 1);
  std::memcpy(T->FValue, S.c_str(), S.size() + 1);
  return T;
}

inline TExpToken* BoolConst(bool V) {
  TExpToken* T = NewToken(etCONST, eoNOTDEFINED, V ? "TRUE" : "FALSE");
  T->FDataType = dtBoolean;
  T->SetDataSize(2);
  T->FValue[0] = V ? 1 : 0;
  return T;
}

inline TExpToken* NullConst() {
  TExpToken* T = NewToken(etCONST, eoNOTDEFINED, "NULL");
  T->FIsNull = true;
  return T;
}

// For operators other than NOT, pass the full text as Literal, such as -a, since that is all
// ExpTokensToText prints.
inline TExpToken* Unary(TExpOperator Op, const std::string& Literal, TExpToken* X) {
  TExpToken* T = NewToken(etUNARY, Op, Literal);
  T->FLeftExpToken = X;
  return T;
}

inline TExpToken* Binary(TExpOperator Op, const std::string& Literal, TExpToken* L,
                         TExpToken* R) {
  // Comparisons are built as etBINARY too; a test that needs etCOMPARE changes FTokenType
  // afterwards.
  TExpToken* T = NewToken(etBINARY, Op, Literal);
  T->FLeftExpToken = L;
  T->FRightExpToken = R;
  return T;
}

inline TExpToken* WithArgs(TExpToken* T, std::initializer_list<TExpToken*> Args) {
  // Null entries are passed on as well, which lets tests build functions with empty argument
  // slots.
  for (TExpToken* A : Args) T->AddArgumentExpToken(A);
  return T;
}

inline TExpToken* Ext(TExpOperator Op, const std::string& Literal,
                      std::initializer_list<TExpToken*> Args) {
  return WithArgs(NewToken(etEXTBINARY, Op, Literal), Args);
}

inline TExpToken* Func(TExpOperator Op, const std::string& Literal,
                       std::initializer_list<TExpToken*> Args) {
  return WithArgs(NewToken(etFUNC, Op, Literal), Args);
}

// Sets the line and column of a token (for error positions).
inline TExpToken* At(TExpToken* T, std::int32_t Line, std::int32_t Column) {
  T->FLine = Line;
  T->FColumn = Column;
  return T;
}

}  // namespace tarvel::testing
