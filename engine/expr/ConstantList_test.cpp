/*
 * Tests constant lists from gathering to reading, and their refusal when damaged. ListOf drives
 * the builder, and the first test reads numbers and strings back through TConstantListReader. The
 * second test uses the builder directly to see where a run ends. The last one damages a packed
 * list inside an IN tree, sends the tree through the expression buffer and expects the reading
 * side to raise an error.
 */
#include "engine/expr/ConstantList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/expr/ExpPacking.h"
#include "engine/expr/ExpTreeBuilder_testutil.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

using namespace tarvel::testing;

// A list of the given items, built as the parser builds one.
TExpToken* ListOf(const std::vector<TExpToken*>& Items) {
  // Add copies each item's value and literal, so the list does not depend on the items afterwards.
  // One item alone would give a plain constant instead of a list.
  TConstantListBuilder Builder;
  for (TExpToken* Item : Items) {
    TTree Owned(Item);
    EXPECT_TRUE(Builder.Accepts(*Item));
    Builder.Add(*Item);
  }
  return Builder.Take();
}

std::vector<std::string> Literals(const TExpToken& List) {
  std::vector<std::string> Out;
  TConstantListReader Reader(List);
  // Next leaves the item's own literal alone, so the text has to come from the reader; it is
  // copied because Literal is only a view into List.
  TExpToken Item;
  while (Reader.Next(Item)) Out.emplace_back(Reader.Literal());
  return Out;
}

TEST(ConstantList, ItemsReadBackInOrderWithTheirLiterals) {
  TTree Ints(ListOf({IntConst(5), IntConst(-3), IntConst(70000)}));
  ASSERT_TRUE(IsConstantList(Ints.get()));
  ASSERT_TRUE(ConstantListWellFormed(*Ints));
  EXPECT_EQ(ConstantListCount(*Ints), 3);
  EXPECT_EQ(Ints->FDataType, dtInteger);
  EXPECT_EQ(Literals(*Ints), (std::vector<std::string>{"5", "-3", "70000"}));
  std::vector<std::int32_t> Values;
  TConstantListReader Reader(*Ints);
  TExpToken Item;
  while (Reader.Next(Item)) {
    EXPECT_EQ(Item.FTokenType, etCONST);
    EXPECT_EQ(Item.FDataSize, 4);
    std::int32_t V;
    std::memcpy(&V, Item.FValue, 4);
    Values.push_back(V);
  }
  EXPECT_EQ(Values, (std::vector<std::int32_t>{5, -3, 70000}));

  // The empty string is a real item of one byte, its zero, and the long one makes the reused Item
  // grow its buffer.
  TTree Texts(ListOf({StrConst("a"), StrConst(""), StrConst(std::string(3000, 'z'))}));
  ASSERT_TRUE(ConstantListWellFormed(*Texts));
  TConstantListReader TextReader(*Texts);
  std::vector<std::string> Read;
  while (TextReader.Next(Item)) {
    // The size counts the terminating zero: 2 for "a", 1 for the empty string and 3001 for the
    // long one.
    EXPECT_EQ(Item.FDataSize, static_cast<std::int32_t>(std::strlen(reinterpret_cast<char*>(Item.FValue)) + 1));
    Read.emplace_back(reinterpret_cast<char*>(Item.FValue));
  }
  EXPECT_EQ(Read, (std::vector<std::string>{"a", "", std::string(3000, 'z')}));
  // Seven characters cover the first two quoted items, each with the separator after it: 3 + 1 + 2
  // + 1.
  EXPECT_EQ(ConstantListText(*Texts, ",").substr(0, 7), "'a','',");
}

TEST(ConstantList, ARunEndsAtAnotherTypeAndOneItemStaysAConstant) {
  TConstantListBuilder Builder;
  TTree One(IntConst(1)), Two(IntConst(2)), Text(StrConst("x")), Half(FloatConst(0.5, "0.5"));
  Builder.Add(*One);
  EXPECT_TRUE(Builder.Accepts(*Two));
  EXPECT_FALSE(Builder.Accepts(*Text));
  EXPECT_FALSE(Builder.Accepts(*Half));
  // Carries the value of Two, which was accepted above, so the refusal comes from FInvalidValue.
  TExpToken Invalid;
  Invalid.CopyValue(*Two);
  Invalid.FTokenType = etCONST;
  Invalid.FInvalidValue = true;
  EXPECT_FALSE(Builder.Accepts(Invalid));
  TTree Single(Builder.Take());
  EXPECT_TRUE(Builder.Empty());
  ASSERT_EQ(Single->FTokenType, etCONST);
  EXPECT_TRUE(Single->Compare(*One));
  EXPECT_EQ(Single->FTokenLiteral, "1");
  // The first Take emptied the builder, so a second one has nothing to give.
  EXPECT_EQ(Builder.Take(), nullptr);
  // NULLs and parameters are no list items.
  TTree Null(NullConst());
  EXPECT_FALSE(IsListableConstant(Null.get()));
  EXPECT_TRUE(IsListableConstant(One.get()));
  TTree Flag(BoolConst(true));
  EXPECT_FALSE(IsListableConstant(Flag.get()));
}

// A list from a peer is read only when its packed form is whole: every
// damage is the remote request error, never a read outside the value.
TEST(ConstantList, DamagedListsFromAPeerAreRefused) {
  auto PutU32 = [](TExpToken& T, std::size_t At, std::uint32_t V) { std::memcpy(T.FValue + At, &V, 4); };
  // The offsets follow the undamaged lists. The three integers fill bytes 12 to 23, so LiteralsAt
  // is 24 and 8 + 4 + 12 = 24 is the first literal's length. In the string list the size of "a" is
  // at 12 and its text at 16, so 12 + 4 + 1 = 17 is its terminating zero.
  struct Case {
    const char* Name;
    bool Text;
    std::function<void(TExpToken&)> Damage;
  } Cases[] = {
      {"count past the values", false, [&](TExpToken& T) { PutU32(T, 0, 4); }},
      {"count zero", false, [&](TExpToken& T) { PutU32(T, 0, 0); }},
      {"huge count", false, [&](TExpToken& T) { PutU32(T, 0, 0xFFFFFFFFu); }},
      {"item size zero for numbers", false, [&](TExpToken& T) { PutU32(T, 4, 0); }},
      {"item size past the end", false, [&](TExpToken& T) { PutU32(T, 4, 0x40000000u); }},
      {"literals past the end", false, [&](TExpToken& T) { PutU32(T, 8, 0x7FFFFFF0u); }},
      {"literal length past the end", false, [&](TExpToken& T) { PutU32(T, 8 + 4 + 12, 0xFFFFFFF0u); }},
      {"a size that cuts the last literal", false, [&](TExpToken& T) { T.SetDataSize(T.FDataSize - 1); }},
      {"text item size for a string list", true, [&](TExpToken& T) { PutU32(T, 4, 4); }},
      {"text item past the values", true, [&](TExpToken& T) { PutU32(T, 12, 0x1000u); }},
      {"text item without its zero", true, [&](TExpToken& T) { T.FValue[12 + 4 + 1] = 'q'; }},
      {"another operator", false, [&](TExpToken& T) { T.FTokenOperator = eoLIST; }},
      {"an argument", false, [&](TExpToken& T) { T.AddArgumentExpToken(IntConst(1)); }},
      {"a type no list holds", false, [&](TExpToken& T) { T.FDataType = dtBoolean; }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TExpToken* List = C.Text ? ListOf({StrConst("a"), StrConst("bc")})
                             : ListOf({IntConst(1), IntConst(2), IntConst(3)});
    TTree In(Ext(eoIN, "IN", {Field("x", dtInteger, 4), List}));
    List->FUpperExpToken = In.get();
    // The damage is done after the list is built and before the tree is packed, so the buffer
    // carries it to the reading side.
    C.Damage(*List);
    std::vector<std::uint8_t> Buffer;
    const std::int32_t Size = CopyExpTokensToBuffer(In.get(), Buffer);
    TExpToken* Read = nullptr;
    try {
      // Must throw; reaching the next line means the damaged list was accepted, and the tree that
      // was read is then freed.
      CopyExpTokensFromBuffer({Buffer.data(), static_cast<std::size_t>(Size)}, Read);
      ADD_FAILURE() << "accepted";
      FreeExpTokens(Read);
    } catch (const ETarvelEngineError& E) {
      EXPECT_EQ(E.ErrorCode, TARVEL_REMOTEINVREQUEST);
    }
  }
}

}  // namespace
}  // namespace tarvel
