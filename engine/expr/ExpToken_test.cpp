/*
 * Exercises one expression token through its public interface: value buffer sizing and reuse,
 * shallow copying, comparison, the argument list, the view given to custom functions, and the
 * packed record. Most tokens live on the stack and point at each other by plain address, which
 * works because destroying a token frees neither its children nor its parent. The tests about
 * reused memory make tokens on the heap, since only those pass through the class's own operator
 * new and delete. The packing tests write records into a byte vector, feed the returned end
 * position into the next call, and read back from the same positions.
 */
#include "engine/expr/ExpToken.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"

namespace tarvel {
namespace {

// Returns true without reading p when n is 0 or less, so a null buffer would pass; callers assert
// FValue first where it could be null.
bool AllZero(const std::uint8_t* p, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// The data size counts the terminating zero: "abc" gives 4. SetDataSize comes before the copy
// because it may replace the buffer and so change FValue. Set a constant's FTokenType before
// calling this, as the kind selects the sizing rule.
void SetString(TExpToken& t, const std::string& s) {
  t.FDataType = dtString;
  t.SetDataSize(static_cast<std::int32_t>(s.size()) + 1);
  std::memcpy(t.FValue, s.c_str(), s.size() + 1);
}

TEST(ExpTokenTest, NewTokenHasZeroedBufferOf1024) {
  TExpToken t;
  EXPECT_EQ(t.FValueBufferSize, 1024);
  ASSERT_NE(t.FValue, nullptr);
  EXPECT_TRUE(AllZero(t.FValue, 1024));
  // The size of the value and the size of its buffer are separate: a new token has 1024 bytes of
  // room but a value of size 0.
  EXPECT_EQ(t.DataSize(), 0);
  EXPECT_EQ(t.FTokenType, etNULL);
  EXPECT_EQ(t.FTokenOperator, eoNOTDEFINED);
  EXPECT_EQ(t.ArgumentCount(), 0);
}

// The memory of freed tokens and of their buffers is reused: a new token
// still starts zeroed, a column's or operator's with 1024 bytes, a
// constant's with its 40.
TEST(ExpTokenTest, NewTokenAfterFreedOnesStartsZeroed) {
  const struct {
    TExpTokenType Type;
    std::int32_t ValueSize, BufferSize;
  } cases[] = {{etFIELD, 513, 1024}, {etCONST, 8, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.BufferSize);
    // Later rounds can draw on memory that earlier rounds freed, so both the first use and the
    // reuse are covered.
    for (int round = 0; round < 3; ++round) {
      auto used = std::make_unique<TExpToken>(c.Type, c.ValueSize);
      used->FFieldNumber = 7;
      ASSERT_EQ(used->FValueBufferSize, c.BufferSize);
      // Fills the whole buffer, not just the value's bytes, so that a leftover anywhere in a
      // reused buffer shows up in the AllZero check.
      std::memset(used->FValue, 0x77, static_cast<std::size_t>(c.BufferSize));
      // Must be freed before the next token is made; while it is alive its memory cannot be handed
      // out again.
      used.reset();
      auto t = std::make_unique<TExpToken>(c.Type, c.ValueSize);
      EXPECT_EQ(t->FFieldNumber, 0);
      ASSERT_NE(t->FValue, nullptr);
      EXPECT_EQ(t->FValueBufferSize, c.BufferSize);
      EXPECT_TRUE(AllZero(t->FValue, c.BufferSize));
    }
  }
}

// A thread keeps the value buffers of the tokens it frees; when it ends
// they are freed, and so is the buffer of a token a thread-local object
// frees after that (made before the first buffer was kept, so ended after
// they were freed). The sanitized build's leak check at the process's end
// finds any of them if kept.
TEST(ExpTokenTest, AThreadsKeptValueBuffersAreFreedAtItsEnd) {
  struct THolder {
    std::unique_ptr<TExpToken> Token;
  };
  // A thread of its own, joined at once, makes the end-of-thread cleanup happen inside this test.
  std::thread([] {
    thread_local THolder holder;
    holder.Token = std::make_unique<TExpToken>(etFIELD, 513);
    for (const TExpTokenType type : {etFIELD, etCONST}) {
      // Two tokens of one kind are alive together, so leaving the scope frees two buffers of the
      // same size in a row instead of reusing one.
      auto first = std::make_unique<TExpToken>(type, 8);
      auto second = std::make_unique<TExpToken>(type, 8);
    }
  }).join();
  std::thread([] {
    auto token = std::make_unique<TExpToken>(etCONST, 8);
    token.reset();
    EXPECT_EQ(std::make_unique<TExpToken>(etCONST, 8)->FValueBufferSize, 40);
  }).join();
}

TEST(ExpTokenTest, DataSizeFollowsTheBufferRule) {
  TExpToken t;
  // Marks the first and last byte of the initial 1024, so that growing to 2000 shows both that old
  // bytes are kept and that bytes 1024 to 1999 are zero.
  t.FValue[0] = 0x5A;
  t.FValue[1023] = 0xA5;
  t.SetDataSize(2000);
  EXPECT_EQ(t.FValueBufferSize, 2000);
  EXPECT_EQ(t.FValue[0], 0x5A);
  EXPECT_EQ(t.FValue[1023], 0xA5);
  EXPECT_TRUE(AllZero(t.FValue + 1024, 2000 - 1024));
  // Above 1024 the buffer only grows: going from 3000 to 1500 changes the data size and leaves the
  // 3000 bytes in place.
  t.SetDataSize(3000);
  t.SetDataSize(1500);
  EXPECT_EQ(t.FValueBufferSize, 3000);
  EXPECT_EQ(t.DataSize(), 1500);
  // A size from 1 to 1024 does bring a larger buffer back to exactly 1024 bytes, keeping the bytes
  // that fit.
  t.SetDataSize(10);
  EXPECT_EQ(t.FValueBufferSize, 1024);
  EXPECT_EQ(t.FValue[0], 0x5A);
  // Frees the buffer because the data size was 10. On a new token the same call returns at once,
  // as the size is already 0, and the buffer stays.
  t.SetDataSize(0);
  EXPECT_EQ(t.FValue, nullptr);
  EXPECT_EQ(t.FValueBufferSize, 0);
  // With no buffer left the inline case of SetDataSize does not apply, so a fresh zeroed one is
  // allocated and the earlier 0x5A is gone.
  t.SetDataSize(4);
  ASSERT_NE(t.FValue, nullptr);
  EXPECT_EQ(t.FValueBufferSize, 1024);
  EXPECT_TRUE(AllZero(t.FValue, 1024));
  t.AllocateValueBuffer(-5);
  EXPECT_EQ(t.FValueBufferSize, 1024);
}

// A constant's buffer is its value's size, at least the smallest constant
// buffer: a value that fits that smallest buffer keeps it (and its bytes),
// one beyond it gets exactly its size, and a larger buffer shrinks back.
TEST(ExpTokenTest, ConstantDataSizeFollowsTheBufferRule) {
  struct TCase {
    TExpTokenType Type;
    std::int32_t MadeFor;  // the value size the token is made for
    std::int32_t Size;     // then set
    std::int32_t Buffer;   // the buffer after it
    bool SameBlock;        // the value kept in place
  };
  // For a constant the buffer becomes the larger of the size and 40: made for 100 and set to 4 it
  // drops to 40, while 41 gives 41. The etFIELD row shows that the same request gives another kind
  // its 1024 bytes.
  const TCase cases[] = {
      {etCONST, kMinConstValueBufferSize, 1, kMinConstValueBufferSize, true},
      {etCONST, kMinConstValueBufferSize, 4, kMinConstValueBufferSize, true},
      {etCONST, kMinConstValueBufferSize, kMinConstValueBufferSize, kMinConstValueBufferSize,
       true},
      {etCONST, kMinConstValueBufferSize, kMinConstValueBufferSize + 1,
       kMinConstValueBufferSize + 1, false},
      {etCONST, 100, 4, kMinConstValueBufferSize, false},
      {etCONST, 100, 100, 100, true},
      {etTUPLE, kMinConstValueBufferSize, 8, kMinConstValueBufferSize, true},
      {etTUPLE, 64, 8, kMinConstValueBufferSize, false},
      {etFIELD, kMinConstValueBufferSize, 8, kMinValueBufferSize, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.Type} << " made for " << c.MadeFor << ", size "
                                      << c.Size);
    TExpToken t(c.Type, c.MadeFor);
    const std::uint8_t* before = t.FValue;
    t.FValue[0] = 0x5A;
    t.SetDataSize(c.Size);
    EXPECT_EQ(t.DataSize(), c.Size);
    EXPECT_EQ(t.FValueBufferSize, c.Buffer);
    ASSERT_NE(t.FValue, nullptr);
    EXPECT_EQ(t.FValue[0], 0x5A);
    // Only a kept address is checked. When the buffer is resized the allocator may still return
    // the same block, so a changed address cannot be demanded.
    if (c.SameBlock) {
      EXPECT_EQ(t.FValue, before);
    }
  }
}

TEST(ExpTokenTest, CopyIsShallowAndSkipsPositions) {
  TExpToken left, right, arg, src;
  src.FTokenType = etBINARY;
  src.FTokenOperator = eoADD;
  src.FTokenLiteral = "+";
  src.FLeftExpToken = &left;
  src.FRightExpToken = &right;
  // Setting entry 1 of an empty list leaves a null at entry 0, so the copy has to preserve the gap
  // as well as the reference.
  src.SetArgumentExpToken(1, &arg);
  src.FLine = 3;
  src.FColumn = 4;
  src.FParamExpToken = &arg;
  src.FSourceAlias = "T";
  // 1500 characters and the terminating zero make 1501 bytes, more than the 1024 that dst starts
  // with, so Copy has to enlarge the target's buffer.
  SetString(src, std::string(1500, 'x'));
  TExpToken dst;
  dst.Copy(src);
  EXPECT_EQ(dst.FTokenType, etBINARY);
  EXPECT_EQ(dst.FTokenOperator, eoADD);
  EXPECT_EQ(dst.FTokenLiteral, "+");
  EXPECT_EQ(dst.FLeftExpToken, &left);
  EXPECT_EQ(dst.FRightExpToken, &right);
  ASSERT_EQ(dst.ArgumentCount(), 2);
  EXPECT_EQ(dst.GetArgumentExpToken(0), nullptr);
  EXPECT_EQ(dst.GetArgumentExpToken(1), &arg);
  EXPECT_EQ(dst.FLine, 0);
  EXPECT_EQ(dst.FColumn, 0);
  EXPECT_EQ(dst.FParamExpToken, nullptr);
  EXPECT_EQ(dst.FSourceAlias, "T");
  EXPECT_EQ(dst.DataSize(), 1501);
  EXPECT_EQ(dst.FValueBufferSize, 1501);
  EXPECT_EQ(std::memcmp(dst.FValue, src.FValue, 1501), 0);
}

TEST(ExpTokenTest, CompareRules) {
  TExpToken a, b;
  a.FTokenType = b.FTokenType = etCONST;
  a.FIsNull = b.FIsNull = true;
  a.FDataType = b.FDataType = dtInteger;
  a.SetDataSize(4);
  b.SetDataSize(4);
  a.FValue[0] = 1;  // stale bytes of two NULL constants differ
  b.FValue[0] = 2;
  // The NULL flag does not excuse the value bytes: two NULL constants are equal only if their
  // stored bytes match too.
  EXPECT_FALSE(a.Compare(b));
  b.FValue[0] = 1;
  EXPECT_TRUE(a.Compare(b));
  b.FIsNull = false;
  EXPECT_FALSE(a.Compare(b));

  TExpToken f1, f2;
  f1.FTokenType = f2.FTokenType = etFIELD;
  f1.FFieldName = "abc";
  f2.FFieldName = "ABC";
  f1.FDataType = f2.FDataType = dtString;
  f1.SetDataSize(11);
  f2.SetDataSize(11);
  f1.FValue[0] = 'x';  // values of non-constants are not compared
  EXPECT_TRUE(f1.Compare(f2));
  f1.FSourceAlias = "cust";
  f2.FSourceAlias = "CUST";
  EXPECT_TRUE(f1.Compare(f2));
  // Letters above 127 must fold case like ASCII ones. The escapes end where they should because l
  // and L are not hex digits; a letter from a to f there would be read as part of the escape.
  f2.FFieldName = "\xC9l";  // E acute
  f1.FFieldName = "\xE9L";  // e acute
  EXPECT_TRUE(f1.Compare(f2));
  f2.FCaseInsensitive = true;
  EXPECT_FALSE(f1.Compare(f2));
}

TEST(ExpTokenTest, ArgumentAccess) {
  TExpToken t, a0, a1, x;
  t.AddArgumentExpToken(&a0);
  t.AddArgumentExpToken(&a1);
  EXPECT_EQ(t.GetArgumentExpToken(5), nullptr);
  EXPECT_EQ(t.GetArgumentExpToken(-1), nullptr);
  // The list has two entries, so setting entry 3 fills entry 2 with null and makes the count 4.
  t.SetArgumentExpToken(3, &x);
  ASSERT_EQ(t.ArgumentCount(), 4);
  EXPECT_EQ(t.GetArgumentExpToken(1), &a1);
  EXPECT_EQ(t.GetArgumentExpToken(2), nullptr);
  EXPECT_EQ(t.GetArgumentExpToken(3), &x);
}

TEST(ExpTokenTest, LongStringGoesToCustomFunctionAsMemo) {
  TExpToken t;
  // The limit counts characters without the terminating zero: 513 characters (data size 514)
  // become a memo, while 512 characters (data size 513), tested below, stay a string.
  SetString(t, std::string(513, 'q'));
  EXPECT_EQ(t.GetParamDataType(), dtBlob);
  EXPECT_EQ(t.GetParamSubType(), stMemo);
  EXPECT_EQ(t.GetParamDataSize(), kParamBlobRefSize);
  std::uint8_t dest[16] = {};
  t.CopyParamValue(dest);
  std::int32_t len;
  std::memcpy(&len, dest, 4);
  // A long string reports its full data size, terminating zero included, unlike the memo value
  // below, whose size of 6 is passed as 5.
  EXPECT_EQ(len, 514);
  const std::uint8_t* addr;
  // The address follows the 4-byte length directly, so it may be misaligned for a pointer and is
  // copied out bytewise. It refers to the token's own buffer, not to a copy, so t must keep its
  // value while the reference is in use.
  std::memcpy(&addr, dest + 4, sizeof(addr));
  EXPECT_EQ(addr, t.FValue);

  // A memo value passes its length without the terminating zero.
  TExpToken memo;
  memo.FDataType = dtBlob;
  memo.FSubType = stMemo;
  memo.SetDataSize(6);
  memo.CopyParamValue(dest);
  std::memcpy(&len, dest, 4);
  EXPECT_EQ(len, 5);

  TExpToken shortStr;
  SetString(shortStr, std::string(512, 'q'));
  EXPECT_EQ(shortStr.GetParamDataType(), dtString);
  EXPECT_EQ(shortStr.GetParamDataSize(), 513);
  std::vector<std::uint8_t> out(513);
  shortStr.CopyParamValue(out.data());
  EXPECT_EQ(std::memcmp(out.data(), shortStr.FValue, 513), 0);
}

TEST(ExpTokenTest, TokenPredicates) {
  TExpToken fn, field, cnst;
  field.FTokenType = etFIELD;
  cnst.FTokenType = etCONST;
  fn.FTokenType = etFUNC;
  fn.FTokenOperator = eoUPPER;
  EXPECT_TRUE(IsCaseFunctionToken(&fn));
  EXPECT_FALSE(IsCaseFunctionOfField(&fn));
  fn.AddArgumentExpToken(&field);
  EXPECT_TRUE(IsCaseFunctionOfField(&fn));
  // Replaces the field in place, so there is still exactly one argument and only its kind can
  // change the answer.
  fn.SetArgumentExpToken(0, &cnst);
  EXPECT_FALSE(IsCaseFunctionOfField(&fn));
  fn.FTokenOperator = eoTEXTSEARCH;
  EXPECT_FALSE(IsCaseFunctionToken(&fn));
  EXPECT_TRUE(IsTextSearchToken(&fn));
  EXPECT_FALSE(IsTextSearchToken(nullptr));
}

TEST(ExpTokenTest, PackRoundTrip) {
  TExpToken t;
  t.FTokenLiteral = "12";
  t.FTokenType = etCONST;
  t.FDataType = dtInteger;
  t.SetDataSize(4);
  const std::int32_t v = 12;
  std::memcpy(t.FValue, &v, 4);
  // 111 fixed bytes, 2 for the literal "12", none for the empty field name and 4 for the value
  // make 117.
  EXPECT_EQ(t.GetTotalPackSize(), 117);

  TExpToken f;
  f.FTokenLiteral = "T.Name";
  f.FTokenType = etFIELD;
  f.FFieldName = "Name";
  f.FFieldNumber = 0x1234;
  f.FPartialLength = -7;
  f.FCaseInsensitive = true;
  f.FDescending = true;
  f.FDataType = dtString;
  f.FSubType = stFixedChar;
  f.FDataDecimals = 3;
  f.FOptimizeLevel = olPartial;
  // The three pack offsets are plain numbers here; the record carries them unchanged and nothing
  // in this test follows them.
  f.FLeftPackOffset = 117;
  f.FRightPackOffset = 0x01020304;
  f.FArgumentsPackOffset = 99;
  // Setting entry 2 gives a list of three, of which the record keeps only the count; the reference
  // to t does not travel.
  f.SetArgumentExpToken(2, &t);
  SetString(f, "abc");
  f.FIsNull = true;

  std::vector<std::uint8_t> buf(3, 0xEE);  // packing starts after existing bytes
  std::int32_t end = t.CopyToBuffer(buf, 3);
  EXPECT_EQ(end, 3 + 117);
  // The second record takes 111 + 6 + 4 + 4 = 125 bytes, so it runs from 120 to 245, and the
  // buffer ends exactly there.
  end = f.CopyToBuffer(buf, end);
  EXPECT_EQ(end, 3 + 117 + f.GetTotalPackSize());
  EXPECT_EQ(buf.size(), static_cast<std::size_t>(end));
  EXPECT_EQ(buf[0], 0xEE);
  // Item 1: length word 2, then "12".
  EXPECT_EQ(buf[3], 2);
  EXPECT_EQ(buf[7], '1');

  TExpToken r1, r2;
  std::int32_t pos = r1.CopyFromBuffer(buf, 3);
  EXPECT_EQ(pos, 3 + 117);
  EXPECT_TRUE(r1.Compare(t));
  EXPECT_EQ(r1.FTokenLiteral, "12");
  pos = r2.CopyFromBuffer(buf, pos);
  EXPECT_EQ(pos, end);
  EXPECT_TRUE(r2.Compare(f));
  EXPECT_EQ(r2.FTokenLiteral, "T.Name");
  EXPECT_EQ(r2.FFieldNumber, 0x1234);
  EXPECT_EQ(r2.FOptimizeLevel, olPartial);
  EXPECT_TRUE(r2.FIsNull);
  EXPECT_EQ(r2.FLeftPackOffset, 117);
  EXPECT_EQ(r2.FRightPackOffset, 0x01020304);
  EXPECT_EQ(r2.FArgumentsPackOffset, 99);
  ASSERT_EQ(r2.ArgumentCount(), 3);
  EXPECT_EQ(r2.GetArgumentExpToken(2), nullptr);
  // The value bytes travel even though FIsNull is set, and the terminating zero comes with them
  // because the data size of 4 counts it.
  EXPECT_STREQ(reinterpret_cast<char*>(r2.FValue), "abc");
  EXPECT_EQ(r2.FSourceAlias, "");  // not packed
}

TEST(ExpTokenTest, UnpackZeroSizeLeavesNoBuffer) {
  TExpToken t;
  t.FTokenType = etFIELD;
  t.FFieldName = "x";
  std::vector<std::uint8_t> buf;
  t.CopyToBuffer(buf, 0);
  // Starts with data size 0 and a buffer of 1024 bytes. Unpacking must therefore apply the sizing
  // rule itself, since SetDataSize(0) returns early on an unchanged size and would leave the
  // buffer.
  TExpToken r;
  r.CopyFromBuffer(buf, 0);
  EXPECT_EQ(r.FValue, nullptr);
  EXPECT_EQ(r.FValueBufferSize, 0);
}

// Damaged records: every truncation, and length words that disagree with the
// widths, raise the invalid-request error instead of reading past the data.
TEST(ExpTokenTest, DamagedPackedTokenIsRefused) {
  TExpToken t;
  t.FTokenLiteral = "'abc'";
  t.FTokenType = etCONST;
  SetString(t, "abc");
  t.AddArgumentExpToken(nullptr);
  std::vector<std::uint8_t> buf;
  // The record is 111 + 5 + 0 + 4 = 120 bytes long; the null argument adds nothing, as only the
  // count is stored. The loop cuts at 0 to 119, leaving out the complete record, which is valid.
  const std::int32_t end = t.CopyToBuffer(buf, 0);
  for (std::int32_t cut = 0; cut < end; ++cut) {
    std::vector<std::uint8_t> part(buf.begin(), buf.begin() + cut);
    // A new token for each attempt, because a refused record may leave its target partly filled.
    TExpToken r;
    try {
      r.CopyFromBuffer(part, 0);
      ADD_FAILURE() << "truncated at " << cut << " was accepted";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVREQUEST);
    }
  }
  // One damaged byte per case. Offset 3 is the high byte of the literal's length word, turning 5
  // into 0x7F000005. Offsets 13 and 18 hold the type and operator values behind their 4-byte
  // length words; 9 and 110 are each one above the last valid number (etFUNC is 8, eoLIST is 109).
  struct Case {
    const char* what;
    std::size_t offset;  // byte to overwrite
    std::uint8_t value;
  };
  // Layout: literal item at 0 (4 + 5), type item at 9, operator at 14 ...
  const Case cases[] = {
      {"literal length huge", 3, 0x7F},
      {"type item of width 2", 9, 2},
      {"type out of range", 13, 9},
      {"operator out of range", 18, 110},
  };
  for (const auto& c : cases) {
    auto bad = buf;
    bad[c.offset] = c.value;
    TExpToken r;
    EXPECT_THROW(r.CopyFromBuffer(bad, 0), ETarvelEngineError) << c.what;
  }
  TExpToken r;
  // The start position is checked as well: one past the end of the record and a negative one are
  // both refused, although the data itself is intact.
  EXPECT_THROW(r.CopyFromBuffer(buf, end + 1), ETarvelEngineError);
  EXPECT_THROW(r.CopyFromBuffer(buf, -1), ETarvelEngineError);
}

}  // namespace
}  // namespace tarvel
