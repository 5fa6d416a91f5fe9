// Constant lists (contract in ConstantList.h).

#include "engine/expr/ConstantList.h"

#include <cstring>
#include <limits>
#include <memory>

#include "engine/expr/ExpTree.h"
#include "engine/base/DataTypes.h"

namespace tarvel {

namespace {

// Packs runs of literal constants into one token's value buffer and reads them back. Listable
// constants pass through Accepts and Add into two byte vectors, one of values and one of literals,
// and Take joins them behind the header. On the way out ConstantListWellFormed walks the packed
// form first, because TConstantListReader follows the stored sizes without bounds checks of its
// own. ConstantListText and ExpandConstantLists make that check before they use the reader.
constexpr std::size_t kHeaderSize = 12;  // Count, ItemSize, LiteralsAt

// Goes through memcpy because a number may start at an unaligned offset: after the string "a" (4
// bytes of size, 2 of value) the next size stands at 12 + 6 = 18.
std::uint32_t ReadU32(const std::uint8_t* P) {
  std::uint32_t Value;
  std::memcpy(&Value, P, sizeof Value);
  return Value;
}

void AppendU32(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  std::uint8_t Bytes[4];
  std::memcpy(Bytes, &Value, sizeof Bytes);
  Out.insert(Out.end(), Bytes, Bytes + 4);
}

bool ListableType(std::uint8_t DataType) {
  switch (DataType) {
    case dtString: case dtDate: case dtSmallInt: case dtInteger: case dtFloat: case dtBCD:
    case dtTime: case dtTimeStamp: case dtWord: case dtLargeInt:
      return true;
    default:
      return false;
  }
}

struct THeader {
  std::uint32_t Count = 0, ItemSize = 0, LiteralsAt = 0;
};

// Gives an all-zero header when the buffer cannot hold one, which a reader takes as a list without
// items.
THeader HeaderOf(const TExpToken& List) {
  THeader H;
  if (List.FValue == nullptr || List.FDataSize < static_cast<std::int32_t>(kHeaderSize) ||
      List.FValueBufferSize < List.FDataSize)
    return H;
  H.Count = ReadU32(List.FValue);
  H.ItemSize = ReadU32(List.FValue + 4);
  H.LiteralsAt = ReadU32(List.FValue + 8);
  return H;
}

// Sizes Item's buffer for Size bytes without shrinking it: sized as a
// working token (it only grows), then made a constant again.
void SizeItem(TExpToken& Item, std::int32_t Size) {
  Item.FTokenType = etNULL;
  Item.SetDataSize(Size);
  Item.FTokenType = etCONST;
}

}  // namespace

bool IsConstantList(const TExpToken* Token) {
  return Token != nullptr && Token->FTokenType == etTUPLE && Token->FTokenOperator == eoTUPLE;
}

// The last three conditions are what Add relies on when it copies FDataSize bytes from FValue.
bool IsListableConstant(const TExpToken* Item) {
  return Item != nullptr && Item->FTokenType == etCONST && !Item->FIsNull &&
         Item->FParamExpToken == nullptr && Item->FLeftExpToken == nullptr &&
         Item->FRightExpToken == nullptr && Item->FArgumentExpTokens.empty() &&
         ListableType(Item->FDataType) && Item->FDataSize > 0 && Item->FValue != nullptr &&
         Item->FDataSize <= Item->FValueBufferSize;
}

std::int32_t ConstantListCount(const TExpToken& List) {
  // The check walks a whole list item by item, so the cost of a call grows with the list. It also
  // caps Count at the largest int32, so the cast cannot turn negative.
  return ConstantListWellFormed(List) ? static_cast<std::int32_t>(HeaderOf(List).Count) : 0;
}

std::int64_t ConstantListPackedSize(std::int64_t Count, std::int64_t ValueBytes,
                                    std::int64_t LiteralBytes) {
  // Three integers with the literals 5, -3 and 70000 take 12 + 12 + 8 + 4 * 3 = 44 bytes; the last
  // term is the length in front of each literal.
  return static_cast<std::int64_t>(kHeaderSize) + ValueBytes + LiteralBytes + 4 * Count;
}

bool ConstantListWellFormed(const TExpToken& List) {
  if (!IsConstantList(&List) || !ListableType(List.FDataType)) return false;
  if (List.FValue == nullptr || List.FDataSize < static_cast<std::int32_t>(kHeaderSize) ||
      List.FValueBufferSize < List.FDataSize)
    return false;
  const THeader H = HeaderOf(List);
  const std::size_t Size = static_cast<std::size_t>(List.FDataSize);
  const bool Text = List.FDataType == dtString;
  // ItemSize must be zero for strings and only for them, which also keeps the division below from
  // dividing by zero.
  if (H.Count == 0 || (Text != (H.ItemSize == 0)) || H.LiteralsAt < kHeaderSize ||
      H.LiteralsAt > Size || H.Count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    return false;
  std::size_t Pos = kHeaderSize;
  if (Text) {
    for (std::uint32_t I = 0; I < H.Count; ++I) {
      // Pos never passes LiteralsAt, so the subtraction cannot wrap.
      if (H.LiteralsAt - Pos < 4) return false;
      const std::uint32_t ItemSize = ReadU32(List.FValue + Pos);
      Pos += 4;
      // A size of zero would make the test of the last byte below look in front of the item.
      if (ItemSize == 0 || ItemSize > H.LiteralsAt - Pos) return false;
      if (List.FValue[Pos + ItemSize - 1] != 0) return false;
      Pos += ItemSize;
    }
  } else {
    // Dividing instead of multiplying keeps a huge ItemSize or Count from overflowing. With
    // LiteralsAt 24 and ItemSize 4, (24 - 12) / 4 = 3 items fit, so a Count of 4 is refused.
    if ((H.LiteralsAt - Pos) / H.ItemSize < H.Count) return false;
    Pos += static_cast<std::size_t>(H.ItemSize) * H.Count;
  }
  if (Pos != H.LiteralsAt) return false;
  for (std::uint32_t I = 0; I < H.Count; ++I) {
    if (Size - Pos < 4) return false;
    const std::uint32_t Length = ReadU32(List.FValue + Pos);
    Pos += 4;
    if (Length > Size - Pos) return false;
    Pos += Length;
  }
  // Bytes left over after the last literal also make the list malformed.
  return Pos == Size;
}

// Keeps a reference to List, which must outlive the reader and keep its buffer unchanged
// meanwhile.
TConstantListReader::TConstantListReader(const TExpToken& List) : FList(List) {
  const THeader H = HeaderOf(List);
  FLeft = H.Count;
  FValuePos = kHeaderSize;
  FLiteralPos = H.LiteralsAt;
}

bool TConstantListReader::Next(TExpToken& Item) {
  if (FLeft == 0) return false;
  --FLeft;
  const std::uint8_t* Base = FList.FValue;
  std::uint32_t Size = ReadU32(Base + 4);
  // Zero in the header means strings, each with its own size in front of the value.
  if (Size == 0) {
    Size = ReadU32(Base + FValuePos);
    FValuePos += 4;
  }
  SizeItem(Item, static_cast<std::int32_t>(Size));
  std::memcpy(Item.FValue, Base + FValuePos, Size);
  FValuePos += Size;
  const std::uint32_t Length = ReadU32(Base + FLiteralPos);
  // The view points into the list's buffer, not into Item, so loading over Item does not disturb
  // it.
  FLiteral = std::string_view(reinterpret_cast<const char*>(Base + FLiteralPos + 4), Length);
  FLiteralPos += 4 + Length;
  Item.FIsNull = false;
  Item.FInvalidValue = FList.FInvalidValue;
  Item.FDataType = FList.FDataType;
  Item.FSubType = FList.FSubType;
  Item.FDataDecimals = FList.FDataDecimals;
  return true;
}

std::string_view TConstantListReader::Literal() const { return FLiteral; }

TExpToken& ConstantListScratchItem() {
  thread_local TExpToken Item;
  return Item;
}

// ---- gathering ---------------------------------------------------------------

bool TConstantListBuilder::Accepts(const TExpToken& Item) const {
  if (FCount == 0) return true;
  if (Item.FDataType != FDataType || Item.FSubType != FSubType ||
      Item.FDataDecimals != FDataDecimals || Item.FInvalidValue != FInvalidValue)
    return false;
  if (FItemSize != 0 && static_cast<std::uint32_t>(Item.FDataSize) != FItemSize) return false;
  // The packed form must stay within a value's size.
  const std::int64_t After =
      ConstantListPackedSize(FCount + 1, static_cast<std::int64_t>(FValues.size()) + Item.FDataSize + 4,
                             static_cast<std::int64_t>(FLiterals.size()) + Item.FTokenLiteral.size());
  // After errs on the high side: a fixed-size item is also charged 4 bytes for a value size, and
  // the lengths already in FLiterals are counted again. The real list is therefore smaller than
  // After when it nears the limit.
  return After < std::numeric_limits<std::int32_t>::max() / 2;
}

void TConstantListBuilder::Add(const TExpToken& Item) {
  const auto Size = static_cast<std::uint32_t>(Item.FDataSize);
  // The old lengths let a failed append be undone; a half-written item would otherwise shift the
  // ones added after it.
  const std::size_t ValuesBefore = FValues.size(), LiteralsBefore = FLiterals.size();
  try {
    if (Item.FDataType == dtString) AppendU32(FValues, Size);
    FValues.insert(FValues.end(), Item.FValue, Item.FValue + Size);
    AppendU32(FLiterals, static_cast<std::uint32_t>(Item.FTokenLiteral.size()));
    FLiterals.insert(FLiterals.end(), Item.FTokenLiteral.begin(), Item.FTokenLiteral.end());
    if (FCount == 0) FFirstLiteral = Item.FTokenLiteral;
  } catch (...) {
    FValues.resize(ValuesBefore);
    FLiterals.resize(LiteralsBefore);
    throw;
  }
  // The list's type and position are set only after the appends that can throw, so a failed Add
  // leaves them and the count as they were.
  if (FCount == 0) {
    FItemSize = Item.FDataType == dtString ? 0 : Size;
    FDataType = Item.FDataType;
    FSubType = Item.FSubType;
    FDataDecimals = Item.FDataDecimals;
    FInvalidValue = Item.FInvalidValue;
    FFirstLine = Item.FLine;
    FFirstColumn = Item.FColumn;
    FSourceObject = Item.FSourceObject;
  }
  ++FCount;
}

TExpToken* TConstantListBuilder::Take() {
  if (FCount == 0) return nullptr;
  // The token is owned here until release, and the builder is emptied only after the copies, so a
  // failed allocation frees the token and keeps the gathered items. The caller owns the result.
  auto Token = std::make_unique<TExpToken>();
  TExpToken& T = *Token;
  T.FLine = FFirstLine;
  T.FColumn = FFirstColumn;
  T.FSourceObject = FSourceObject;
  T.FDataType = FDataType;
  T.FSubType = FSubType;
  T.FDataDecimals = FDataDecimals;
  T.FInvalidValue = FInvalidValue;
  T.FTokenLiteral = FFirstLiteral;
  if (FCount == 1) {
    // One item is a constant of its own.
    T.FTokenType = etCONST;
    // Skips the size stored in front of a string: "x" is held as 4 + 2 bytes, and only the last 2
    // are the constant's value.
    std::size_t At = FDataType == dtString ? 4 : 0;
    T.SetDataSize(static_cast<std::int32_t>(FValues.size() - At));
    std::memcpy(T.FValue, FValues.data() + At, FValues.size() - At);
  } else {
    T.FTokenType = etTUPLE;
    T.FTokenOperator = eoTUPLE;
    const std::size_t LiteralsAt = kHeaderSize + FValues.size();
    T.SetDataSize(static_cast<std::int32_t>(LiteralsAt + FLiterals.size()));
    std::uint8_t* P = T.FValue;
    const std::uint32_t Header[3] = {static_cast<std::uint32_t>(FCount), FItemSize,
                                     static_cast<std::uint32_t>(LiteralsAt)};
    std::memcpy(P, Header, sizeof Header);
    std::memcpy(P + kHeaderSize, FValues.data(), FValues.size());
    if (!FLiterals.empty()) std::memcpy(P + LiteralsAt, FLiterals.data(), FLiterals.size());
  }
  FCount = 0;
  FValues = {};
  FLiterals = {};
  FFirstLiteral.clear();
  return Token.release();
}

// ---- text and expansion ------------------------------------------------------

std::string ConstantListText(const TExpToken& List, const std::string& Separator) {
  std::string Text;
  if (!ConstantListWellFormed(List)) return Text;
  TConstantListReader Reader(List);
  TExpToken Item;
  bool First = true;
  while (Reader.Next(Item)) {
    if (!First) Text += Separator;
    First = false;
    Text += Reader.Literal();
  }
  return Text;
}

void ExpandConstantLists(TExpToken* Tokens) {
  if (Tokens == nullptr) return;
  ExpandConstantLists(Tokens->FLeftExpToken);
  ExpandConstantLists(Tokens->FRightExpToken);
  std::vector<TExpToken*>& Arguments = Tokens->FArgumentExpTokens;
  bool Any = false;
  for (TExpToken* A : Arguments) {
    ExpandConstantLists(A);
    Any = Any || IsConstantList(A);
  }
  if (!Any) return;
  std::size_t Total = 0;
  for (TExpToken* A : Arguments)
    Total += IsConstantList(A) && ConstantListWellFormed(*A) ? static_cast<std::size_t>(ConstantListCount(*A)) : 1;
  std::vector<TExpToken*> Expanded, Created;
  // With the room reserved, push_back cannot throw, so no token is lost between its release and
  // its entry in Expanded.
  Expanded.reserve(Total);
  Created.reserve(Total);
  try {
    for (TExpToken* A : Arguments) {
      // A malformed list stays as one argument; the count above and the freeing below apply the
      // same test.
      if (!IsConstantList(A) || !ConstantListWellFormed(*A)) {
        Expanded.push_back(A);
        continue;
      }
      TConstantListReader Reader(*A);
      auto Item = std::make_unique<TExpToken>();
      while (Reader.Next(*Item)) {
        auto Exact = std::make_unique<TExpToken>();
        Exact->FTokenType = etCONST;
        Exact->CopyValue(*Item);
        Exact->AllocateValueBuffer(Item->FDataSize);  // exactly its value
        Exact->FTokenLiteral = Reader.Literal();
        Exact->FLine = A->FLine;
        Exact->FColumn = A->FColumn;
        Exact->FSourceObject = A->FSourceObject;
        Exact->FUpperExpToken = Tokens;
        Created.push_back(Exact.get());
        Expanded.push_back(Exact.release());
      }
    }
  } catch (...) {
    for (TExpToken* E : Created) FreeExpTokens(E);
    throw;
  }
  // Arguments is left alone until every replacement exists, so a failure above leaves the old
  // lists in place. The freed pointers leave with Expanded in the swap.
  for (TExpToken*& A : Arguments)
    if (IsConstantList(A) && ConstantListWellFormed(*A)) FreeExpTokens(A);
  Arguments.swap(Expanded);
}

}  // namespace tarvel
