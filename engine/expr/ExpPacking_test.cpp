/*
 * Checks packing and reading of expression trees against each other and against damaged input.
 * Sample trees are packed, read back and compared, in the current and the old kind numbering.
 * Other tests pack trees of wrong shape, overwrite single offsets, cut the bytes short or exceed
 * the depth limit, and expect the reader to raise its one error code. The last test feeds random
 * and slightly altered bytes, where either outcome is fine as long as the reader returns a sane
 * size or raises that code.
 */
#include "engine/expr/ExpPacking.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "engine/expr/ExpTreeBuilder_testutil.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

using namespace tarvel::testing;

// Copied with memcpy because items in a packed record follow each other without alignment. The
// caller must keep Pos + 4 within B.
std::int32_t ReadInt(const std::vector<std::uint8_t>& B, std::size_t Pos) {
  std::int32_t V;
  std::memcpy(&V, B.data() + Pos, 4);
  return V;
}

// Trees of every kind and shape the reader accepts.
std::vector<std::function<TExpToken*()>> SampleTrees() {
  // The entries are factories, not trees: each call builds a new tree, so a test may renumber or
  // pack one without affecting the next user.
  return {
      [] { return IntConst(12); },
      [] { return Binary(eoADD, "+", Field("a", dtInteger, 4), Field("b", dtInteger, 4)); },
      [] { return NullConst(); },
      [] {
        return Binary(eoAND, "AND", Unary(eoNOT, "NOT", Field("Active", dtBoolean, 2)),
                      Ext(eoIN, "IN", {Field("x"), IntConst(1), StrConst("two")}));
      },
      [] {
        return Ext(eoLIKE, "LIKE", {Field("Name", dtString, 21), StrConst("A%"), StrConst("\\")});
      },
      [] {
        // One condition and two results, the smallest CASE with a condition that passes the shape
        // check.
        TExpToken* Case = Func(eoCASE, "CASE",
                               {Func(eoCASEOPTION, "", {Binary(eoEQ, "=", Field("s"), IntConst(1))}),
                                Func(eoCASERESULT, "", {StrConst("A"), NullConst()})});
        // A text of 2000 characters does not fit the 1024 bytes a new token's value buffer starts
        // with, so reading it has to enlarge the buffer.
        return Func(eoCOALESCE, "COALESCE", {Case, StrConst(std::string(2000, 'z'))});
      },
      [] {
        TExpToken* Cmp = Binary(eoGE, ">=", Field("Code"), StrConst("ab"));
        // Retyped as etCOMPARE, then given comparison settings, so that the round trip would show
        // one that gets lost.
        Cmp->FTokenType = etCOMPARE;
        Cmp->FPartialLength = 2;
        Cmp->FCaseInsensitive = true;
        Cmp->FDescending = true;
        Cmp->FOptimizeLevel = olPartial;
        return Func(eoIF, "IF", {Cmp, FloatConst(1.5, "1.5"), Func(eoPI, "PI", {})});
      },
  };
}

TEST(ExpPacking, LoneConstantIsOneRecord) {
  TTree T(IntConst(12));
  std::vector<std::uint8_t> Buffer;
  const std::int32_t Size = CopyExpTokensToBuffer(T.get(), Buffer);
  // Pins the size of an integer constant's record. A change in the record layout shows up here,
  // and peers exchange these bytes.
  EXPECT_EQ(Size, 117);
  EXPECT_EQ(Size, T->GetTotalPackSize());
  EXPECT_EQ(T->FLeftPackOffset, 0);
  EXPECT_EQ(T->FRightPackOffset, 0);
  EXPECT_EQ(T->FArgumentsPackOffset, 0);
}

TEST(ExpPacking, BinaryLaysOutOperandsAfterItsRecord) {
  TTree T(Binary(eoADD, "+", Field("a"), Field("b")));
  std::vector<std::uint8_t> Buffer;
  const std::int32_t Size = CopyExpTokensToBuffer(T.get(), Buffer);
  const std::int32_t Root = T->GetTotalPackSize();
  const std::int32_t A = T->FLeftExpToken->GetTotalPackSize();
  // The root lies at 0, so its size is also the position of the left subtree; the right one starts
  // after the left operand's single record.
  EXPECT_EQ(T->FLeftPackOffset, Root);
  EXPECT_EQ(T->FRightPackOffset, Root + A);
  EXPECT_EQ(T->FArgumentsPackOffset, 0);
  EXPECT_EQ(Size, Root + A + T->FRightExpToken->GetTotalPackSize());
  EXPECT_EQ(static_cast<std::size_t>(Size), Buffer.size());
  // Items 16 to 19 close the root record: 4-byte length and 4-byte value
  // each; 16 and 17 hold the offsets.
  const std::size_t Items16 = static_cast<std::size_t>(Root) - 4 * 8;
  EXPECT_EQ(ReadInt(Buffer, Items16), 4);
  EXPECT_EQ(ReadInt(Buffer, Items16 + 4), Root);
  // From the start of item 16: its length at 0, its value at 4, the length of item 17 at 8 and its
  // value at 12.
  EXPECT_EQ(ReadInt(Buffer, Items16 + 12), Root + A);
}

TEST(ExpPacking, RoundTripWithAndWithoutOldNumbering) {
  for (bool Old : {false, true}) {
    int I = 0;
    for (const auto& Make : SampleTrees()) {
      TTree Src(Make());
      // Copied before the downgrade, because the reader gives back current kinds even for bytes in
      // the old numbering.
      TTree Expected(CopyExpTokens(Src.get()));
      if (Old) DowngradeExpTokenTypes(Src.get());
      std::vector<std::uint8_t> Buffer;
      const std::int32_t Size = CopyExpTokensToBuffer(Src.get(), Buffer);
      // The size is the sum of the records' sizes.
      std::int32_t Sum = 0;
      // A std::function rather than a plain lambda, so that the body can call itself by name.
      std::function<void(const TExpToken*)> Add = [&](const TExpToken* T) {
        if (!T) return;
        Sum += T->GetTotalPackSize();
        Add(T->FLeftExpToken);
        Add(T->FRightExpToken);
        for (const TExpToken* A : T->FArgumentExpTokens) Add(A);
      };
      Add(Src.get());
      EXPECT_EQ(Size, Sum) << I;
      EXPECT_EQ(Buffer.size(), static_cast<std::size_t>(Size)) << I;

      TExpToken* Read = nullptr;
      // Equality with Size shows that the reader consumed every byte.
      EXPECT_EQ(CopyExpTokensFromBuffer(Buffer, Read, Old), Size) << I;
      TTree Got(Read);
      EXPECT_TRUE(ExpTokensEqual(Got.get(), Expected.get())) << "tree " << I << " old " << Old;
      ++I;
    }
  }
}

TEST(ExpPacking, DowngradeAndUpgradeRenumber) {
  TTree T(Binary(eoADD, "+", Field("a"), Func(eoABS, "ABS", {Ext(eoIN, "IN", {IntConst(1)})})));
  DowngradeExpTokenTypes(T.get());
  EXPECT_EQ(T->FTokenType, etBINARY);
  // Raw numbers are compared because the old values carry other names now: 4 is the current
  // etEXTBINARY, yet here it stands for a field.
  EXPECT_EQ(T->FLeftExpToken->FTokenType, 4);
  EXPECT_EQ(T->FRightExpToken->FTokenType, 10);
  EXPECT_EQ(T->FRightExpToken->FArgumentExpTokens[0]->FTokenType, 12);
  EXPECT_EQ(T->FRightExpToken->FArgumentExpTokens[0]->FArgumentExpTokens[0]->FTokenType, 5);
  UpgradeExpTokenTypes(T.get());
  EXPECT_EQ(T->FLeftExpToken->FTokenType, etFIELD);
  EXPECT_EQ(T->FRightExpToken->FTokenType, etFUNC);
  EXPECT_EQ(T->FRightExpToken->FArgumentExpTokens[0]->FTokenType, etEXTBINARY);
  // Both must accept a null tree; reaching the end of the test is the check.
  DowngradeExpTokenTypes(nullptr);
  UpgradeExpTokenTypes(nullptr);
}

TEST(ExpPacking, NullAndEmpty) {
  // Filled beforehand to show that packing a null tree does not even clear the buffer.
  std::vector<std::uint8_t> Buffer{1, 2, 3};
  EXPECT_EQ(CopyExpTokensToBuffer(nullptr, Buffer), 0);
  EXPECT_EQ(Buffer.size(), 3u);
  // A non-null marker that is not dereferenced. It tells "left untouched" apart from "set to
  // null", which a null start value could not.
  TExpToken* T = reinterpret_cast<TExpToken*>(&Buffer);
  EXPECT_EQ(CopyExpTokensFromBuffer({}, T), 0);
  EXPECT_EQ(T, reinterpret_cast<TExpToken*>(&Buffer));
}

TEST(ExpPacking, NullArgumentCannotBePacked) {
  // The first argument is packed before the null entry is met, so the error arises midway, with
  // the root's record still unwritten.
  TTree T(WithArgs(NewToken(etFUNC, eoCOALESCE, "COALESCE"), {IntConst(1), nullptr}));
  std::vector<std::uint8_t> Buffer;
  EXPECT_THROW(CopyExpTokensToBuffer(T.get(), Buffer), ETarvelEngineError);
}

// Packs T (owned by the caller) and expects the reader to refuse it.
void ExpectRefused(TExpToken* Tree, const char* Name) {
  TTree T(Tree);
  std::vector<std::uint8_t> Buffer;
  // Packing has to succeed for these trees: it does not check shapes, so a refusal below comes
  // from the reader.
  CopyExpTokensToBuffer(T.get(), Buffer);
  TExpToken* Read = nullptr;
  try {
    CopyExpTokensFromBuffer(Buffer, Read);
    // ADD_FAILURE does not leave the function, so the wrongly accepted tree is still freed.
    ADD_FAILURE() << Name << " was accepted";
    FreeExpTokens(Read);
  } catch (const ETarvelEngineError& E) {
    EXPECT_EQ(E.ErrorCode, TARVEL_REMOTEINVREQUEST) << Name;
  }
}

TEST(ExpPacking, MalformedShapesAreRefused) {
  ExpectRefused(NewToken(etUNARY, eoNOT, "NOT"), "unary without operand");
  // The null operand is packed as offset 0, which the reader takes as absent; the shape check then
  // misses it.
  ExpectRefused(Binary(eoADD, "+", IntConst(1), nullptr), "binary without right");
  ExpectRefused(Binary(eoLIKE, "LIKE", IntConst(1), IntConst(2)), "binary with LIKE");
  ExpectRefused(Ext(eoLIKE, "LIKE", {Field("a")}), "LIKE without pattern");
  ExpectRefused(Ext(eoBETWEEN, "BETWEEN", {Field("a"), IntConst(1)}), "BETWEEN without high");
  ExpectRefused(Func(eoUPPER, "UPPER", {}), "UPPER without argument");
  ExpectRefused(Func(eoIF, "IF", {BoolConst(true), IntConst(1)}), "IF without ELSE");
  // eoADD has no function arity, so the negative minimum refuses it whatever the argument count.
  ExpectRefused(Func(eoADD, "ADD", {IntConst(1)}), "function kind with a binary operator");
  // One condition needs two results; here there is one.
  ExpectRefused(Func(eoCASE, "CASE", {Func(eoCASEOPTION, "", {BoolConst(true)}),
                                      Func(eoCASERESULT, "", {IntConst(1)})}),
                "CASE with as many results as conditions");
  // Two arguments satisfy the arity of CASE, so this case reaches the test of the arguments'
  // kinds.
  ExpectRefused(Func(eoCASE, "CASE", {IntConst(1), IntConst(2)}), "CASE without its lists");
  ExpectRefused(WithArgs(Field("f"), {IntConst(1)}), "field with arguments");
  TExpToken* Str = StrConst("abc");
  // The value takes 4 bytes, and index 3 is its terminating zero.
  Str->FValue[3] = 'x';
  ExpectRefused(Str, "unterminated string");
  TExpToken* Odd = IntConst(1);
  // 13 lies in the gap that KnownDataType leaves.
  Odd->FDataType = 13;
  ExpectRefused(Odd, "unknown data type");
}

TEST(ExpPacking, DamagedOffsetsAreRefused) {
  TTree T(Binary(eoADD, "+", Field("a"), Field("b")));
  std::vector<std::uint8_t> Good;
  CopyExpTokensToBuffer(T.get(), Good);
  const std::size_t RootEnd = static_cast<std::size_t>(T->GetTotalPackSize());
  // Items 16..19 of the root record: 4-byte length + 4-byte value each.
  const std::size_t LeftAt = RootEnd - 4 * 8 + 4;
  // A step of 8 passes a 4-byte value and the length word of the next item.
  const std::size_t RightAt = LeftAt + 8;
  const std::size_t CountAt = RightAt + 8;
  struct Damage {
    const char* Name;
    std::size_t At;
    std::int32_t Value;
  };
  // With the left offset set to 0 the reader stays at the root's end and expects the right subtree
  // there, but the right offset still points one record further, so the two disagree.
  const Damage Cases[] = {
      {"left offset elsewhere", LeftAt, 5},
      {"right offset past the end", RightAt, 1 << 30},
      {"no left offset", LeftAt, 0},
      {"arguments without offset", CountAt, 2},
      {"negative count", CountAt, -1},
  };
  for (const Damage& D : Cases) {
    // A fresh copy for each case, so that damages do not add up.
    std::vector<std::uint8_t> B = Good;
    std::memcpy(B.data() + D.At, &D.Value, 4);
    TExpToken* Read = nullptr;
    EXPECT_THROW(CopyExpTokensFromBuffer(B, Read), ETarvelEngineError) << D.Name;
    // Read must still be null, since the output is assigned just after a complete read; a partial
    // tree would otherwise leak out to the caller.
    EXPECT_EQ(Read, nullptr) << D.Name;
  }
  // Every cut of a good tree is refused.
  for (std::size_t Cut = 1; Cut < Good.size(); ++Cut) {
    // Cuts start at 1 because an empty buffer is no error: the reader returns 0 for it.
    TExpToken* Read = nullptr;
    EXPECT_THROW(CopyExpTokensFromBuffer(std::span(Good.data(), Cut), Read), ETarvelEngineError)
        << Cut;
  }
}

TEST(ExpPacking, DepthLimit) {
  // Depth counts tokens: Chain(1) is the lone constant and Chain(3) is NOT NOT TRUE.
  auto Chain = [](int Depth) {
    TExpToken* T = BoolConst(true);
    for (int I = 1; I < Depth; ++I) T = Unary(eoNOT, "NOT", T);
    return T;
  };
  {
    TTree T(Chain(kMaxExpTreeDepth));
    std::vector<std::uint8_t> B;
    CopyExpTokensToBuffer(T.get(), B);
    TExpToken* Read = nullptr;
    // The deepest token is read with Depth equal to kMaxExpTreeDepth, which passes because just a
    // greater value is refused. One more level fails below.
    CopyExpTokensFromBuffer(B, Read);
    TTree Got(Read);
    EXPECT_TRUE(ExpTokensEqual(Got.get(), T.get()));
  }
  ExpectRefused(Chain(kMaxExpTreeDepth + 1), "one level too deep");
}

TEST(ExpPacking, RandomBytesNeverReadOutside) {
  // The fixed seed yields the same byte sequences on each run, so a failing round can be repeated.
  std::mt19937 Rng(20240229);
  std::vector<std::vector<std::uint8_t>> Seeds;
  for (const auto& Make : SampleTrees()) {
    TTree T(Make());
    std::vector<std::uint8_t> B;
    CopyExpTokensToBuffer(T.get(), B);
    Seeds.push_back(std::move(B));
  }
  int Accepted = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    std::vector<std::uint8_t> B;
    // Rounds 0, 3, 6 and so on, 1000 of the 3000, use noise of 0 to 599 bytes; the other 2000
    // alter a packed sample.
    if (Round % 3 == 0) {
      // Pure noise, sometimes with small length words.
      B.resize(Rng() % 600);
      for (auto& Byte : B) Byte = static_cast<std::uint8_t>(Rng() % (Round % 2 ? 256 : 8));
    } else {
      // A good tree with a few bytes changed.
      B = Seeds[Rng() % Seeds.size()];
      // One to four writes. They may hit the same byte or store the value already there, so a tree
      // can come through unchanged.
      const int Flips = 1 + static_cast<int>(Rng() % 4);
      for (int F = 0; F < Flips; ++F)
        B[Rng() % B.size()] = static_cast<std::uint8_t>(Rng() % (Rng() % 2 ? 256 : 16));
    }
    TExpToken* Read = nullptr;
    try {
      // Every fifth round reads the bytes as an old peer's, which also runs the kind patching over
      // damaged records.
      const std::int32_t N = CopyExpTokensFromBuffer(B, Read, Round % 5 == 0);
      // Less than the buffer's size is allowed, since bytes after the tree are not refused. Empty
      // noise also gets here, with N at 0 and Read still null, and counts as accepted.
      EXPECT_LE(static_cast<std::size_t>(N), B.size());
      ++Accepted;
      FreeExpTokens(Read);
    } catch (const ETarvelEngineError& E) {
      // Just the engine's error is caught; another exception type would escape and fail the test.
      EXPECT_EQ(E.ErrorCode, TARVEL_REMOTEINVREQUEST);
    }
  }
  // Harmless flips (a value byte, a literal character) keep a tree readable.
  EXPECT_GT(Accepted, 0);
}

}  // namespace
}  // namespace tarvel
