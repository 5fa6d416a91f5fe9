#pragma once
// Constant lists: the literal items of an IN list held by one token.
//
// A statement may carry an IN list of a million literals; a token per item
// would cost each item some 250 bytes. Instead, consecutive literals of one
// type that are not NULL go into one token of kind etTUPLE, operator
// eoTUPLE, whose value buffer holds them packed:
//
//   uint32 Count, uint32 ItemSize, uint32 LiteralsAt
//   the items' values, one after another
//   at LiteralsAt: each item's literal (its text in the statement) as a
//   uint32 length and the bytes
//
// A fixed-size type (numbers, dates) stores ItemSize bytes a value; a string
// (ItemSize 0) stores each value as a uint32 size and that many bytes, the
// last a zero. A list is read from its first item on (TConstantListReader). The token's FDataType, FSubType and FDataDecimals are the
// items' (the list is typed once); FDataSize is the size of the packed form,
// so copying, comparing and packing a token carry the list whole. The token
// has no operands or arguments. FInvalidValue marks a list whose values are
// not exact in the type of the value they are compared with (as it marks a
// constant); the filter optimizer does not use an index for it.
//
// An IN token's arguments after the first are ordinary expressions, constant
// lists, or both; an item equals the value when the value compared with it
// by eoEQ is true, as for an item token.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/ExpToken.h"

namespace tarvel {

bool IsConstantList(const TExpToken* Token);

// Whether Item (a parsed or folded constant) can go into a constant list: a
// literal constant that is not NULL and not a parameter, of a type whose
// values are compared by value (numbers, dates, times, strings).
bool IsListableConstant(const TExpToken* Item);

// Number of items of a constant list (0 for a malformed one).
std::int32_t ConstantListCount(const TExpToken& List);

// The bytes of the packed form of a list of Count items whose values take
// ValueBytes and literals LiteralBytes (a string's values counting their
// sizes); for the limits checked while a list is gathered.
std::int64_t ConstantListPackedSize(std::int64_t Count, std::int64_t ValueBytes,
                                    std::int64_t LiteralBytes);

// Whether the packed form of List is whole: counts, sizes and offsets within
// its value, each string item ending in a zero. A list from a peer is
// checked before anything reads it.
bool ConstantListWellFormed(const TExpToken& List);

// Reads the items of a well-formed list in order.
class TConstantListReader {
 public:
  explicit TConstantListReader(const TExpToken& List);
  // Loads the next item into Item as an etCONST token of the list's type
  // (value, size, validity, not NULL; literal, operands and arguments are
  // left alone); false after the last. Item's buffer only grows, so loading
  // the items one after another does not reallocate for each.
  bool Next(TExpToken& Item);
  // The literal of the item Next loaded last.
  std::string_view Literal() const;

 private:
  const TExpToken& FList;
  std::uint32_t FLeft = 0;
  std::size_t FValuePos = 0, FLiteralPos = 0;
  std::string_view FLiteral;
};

// A thread's own token to load items into, for the evaluators: an item is
// loaded and compared at once, with no evaluation between.
TExpToken& ConstantListScratchItem();

// Gathers listable constants into lists, in order: an item of another type
// (or validity) than the list being gathered closes that list first.
class TConstantListBuilder {
 public:
  // Whether Item may join the list being gathered (true when none is).
  bool Accepts(const TExpToken& Item) const;
  // Appends Item's value. REQUIRES: IsListableConstant(&Item), Accepts(Item).
  void Add(const TExpToken& Item);
  bool Empty() const { return FCount == 0; }
  std::int32_t Count() const { return FCount; }
  // The list gathered so far as a new token (literal, line and column those
  // of its first item); the builder is then empty. Null when empty.
  TExpToken* Take();

 private:
  std::int32_t FCount = 0;
  std::uint32_t FItemSize = 0;
  std::uint8_t FDataType = 0, FSubType = 0, FDataDecimals = 0;
  bool FInvalidValue = false;
  TTokenName FFirstLiteral;
  std::int32_t FFirstLine = 0, FFirstColumn = 0;
  TExpObject* FSourceObject = nullptr;
  std::vector<std::uint8_t> FValues;
  std::vector<std::uint8_t> FLiterals;
};

// The text of a list's items as the statement would give them, separated
// by Separator (strings quoted, quotes doubled).
std::string ConstantListText(const TExpToken& List, const std::string& Separator);

// Replaces every constant list under Tokens by one constant token per item
// (for a peer that does not know constant lists).
void ExpandConstantLists(TExpToken* Tokens);

}  // namespace tarvel
