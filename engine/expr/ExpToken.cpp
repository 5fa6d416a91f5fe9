#include "engine/expr/ExpToken.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/DataTypes.h"
#include "engine/base/TextRoutines.h"
#include "engine/expr/StatementMemory.h"

namespace tarvel {

void FreeMemAndNil(std::uint8_t*& Block) {
  std::uint8_t* b = Block;
  Block = nullptr;
  std::free(b);
}

namespace {

// Value buffers that tokens freed, kept by each thread for the next tokens:
// blocks of kMinValueBufferSize bytes, and of kMinConstValueBufferSize
// bytes (a constant's). Every statement makes and frees a token of the first
// size for each column, operator and function it names, and one of the
// second for each constant; a block of the first size is too large for the
// allocator's small-block caches and would take its slow path, which first
// merges every small free block it holds.
// This thread's statement account (TStatementMemory).
struct TStatementAccount {
  bool Open = false;
  std::int64_t Bytes = 0;
  std::int64_t Limit = 0;
};

// The blocks of one size a thread keeps.
struct TKeptBlocks {
  static constexpr std::size_t kKeep = 64;
  std::uint8_t* Blocks[kKeep];
  std::size_t Count;
  std::uint8_t* Take(std::int32_t Size) {
    if (Count == 0) return nullptr;
    std::uint8_t* block = Blocks[--Count];
    std::memset(block, 0, static_cast<std::size_t>(Size));
    return block;
  }
  bool Keep(std::uint8_t* Block) {
    if (Count == kKeep) return false;
    Blocks[Count++] = Block;
    return true;
  }
  void Free() {
    while (Count > 0) std::free(Blocks[--Count]);
  }
};

// A thread's account and spare value buffers, together: every token made or
// freed reaches both. Constant-initialised and trivially destructible, so
// that one thread-local look-up without a guard test reaches them; the
// buffers still kept when the thread ends are freed by a releaser, made
// when the thread keeps its first buffer, and past it nothing more is kept.
struct TTokenThread {
  TStatementAccount Account;
  TKeptBlocks Values, Constants;
  bool Releaser;
  bool Closed;

  // A zero-filled block of Size bytes (kMinValueBufferSize or
  // kMinConstValueBufferSize), or null when none is kept.
  std::uint8_t* Take(std::int32_t Size) {
    if (Size == kMinValueBufferSize) return Values.Take(Size);
    if (Size == kMinConstValueBufferSize) return Constants.Take(Size);
    return nullptr;
  }
  // Keeps Block (of BlockSize bytes, from malloc) or frees it.
  void Give(std::uint8_t* Block, std::int32_t BlockSize);
};

// Out of line: inlined, the compiler would look the address up again at
// every use of it.
[[gnu::noinline]] TTokenThread& TokenThread() {
  constinit thread_local TTokenThread thread{};
  return thread;
}

struct TTokenThreadReleaser {
  ~TTokenThreadReleaser() {
    TTokenThread& thread = TokenThread();
    thread.Closed = true;
    thread.Values.Free();
    thread.Constants.Free();
  }
};

[[gnu::noinline]] void MakeReleaser(TTokenThread& Thread) {
  thread_local TTokenThreadReleaser releaser;
  Thread.Releaser = true;
}

void TTokenThread::Give(std::uint8_t* Block, std::int32_t BlockSize) {
  if (Block == nullptr) return;
  if (!Closed && (BlockSize == kMinValueBufferSize || BlockSize == kMinConstValueBufferSize)) {
    if (!Releaser) MakeReleaser(*this);
    if (BlockSize == kMinValueBufferSize && Values.Keep(Block)) return;
    if (BlockSize == kMinConstValueBufferSize && Constants.Keep(Block)) return;
  }
  std::free(Block);
}

TStatementAccount& StatementAccount() { return TokenThread().Account; }

void CountStatementBytes(TTokenThread& Thread, std::int64_t Bytes) {
  if (Thread.Account.Open) Thread.Account.Bytes += Bytes;
}

}  // namespace

std::int64_t& StatementMemoryLimit() {
  static std::int64_t limit = std::int64_t{256} << 20;
  return limit;
}

TStatementMemory::TStatementMemory() {
  TStatementAccount& account = StatementAccount();
  if (account.Open) return;
  account = {true, 0, StatementMemoryLimit()};
  FOwner = true;
}

TStatementMemory::~TStatementMemory() {
  if (FOwner) StatementAccount() = {};
}

bool TStatementMemory::Exceeded() {
  const TStatementAccount& account = StatementAccount();
  return account.Open && account.Bytes > account.Limit;
}

std::int64_t TStatementMemory::Limit() {
  const TStatementAccount& account = StatementAccount();
  return account.Open ? account.Limit : 0;
}

TExpToken::TExpToken() {
  TTokenThread& thread = TokenThread();
  CountStatementBytes(thread, sizeof(TExpToken));
  AllocateValueBufferOf(&thread, 513);
}

TExpToken::TExpToken(TExpTokenType Type, std::int32_t ValueSize) : FTokenType(Type) {
  TTokenThread& thread = TokenThread();
  CountStatementBytes(thread, sizeof(TExpToken));
  AllocateValueBufferOf(&thread, ValueSize);
}

TExpToken::~TExpToken() {
  TTokenThread& thread = TokenThread();
  CountStatementBytes(thread, -static_cast<std::int64_t>(sizeof(TExpToken)) - FValueBufferSize);
  thread.Give(FValue, FValueBufferSize);
}

void TExpToken::AllocateValueBuffer(std::int32_t Size) { AllocateValueBufferOf(&TokenThread(), Size); }

void TExpToken::AllocateValueBufferOf(void* Thread, std::int32_t Size) {
  TTokenThread& thread = *static_cast<TTokenThread*>(Thread);
  if (Size == 0) {
    std::uint8_t* block = FValue;
    FValue = nullptr;
    thread.Give(block, FValueBufferSize);
    CountStatementBytes(thread, -FValueBufferSize);
    FValueBufferSize = 0;
    return;
  }
  std::int32_t newSize;
  if (FTokenType == etCONST || FTokenType == etTUPLE)
    newSize = std::max(Size, kMinConstValueBufferSize);  // a constant's value, no more
  else if (Size <= kMinValueBufferSize)
    newSize = kMinValueBufferSize;  // also for negative sizes
  else if (Size > FValueBufferSize)
    newSize = Size;
  else
    return;  // above 1024 the buffer never shrinks
  if (newSize == FValueBufferSize && FValue != nullptr) return;
  if (FValue == nullptr) {
    if (std::uint8_t* block = thread.Take(newSize)) {
      FValue = block;
      CountStatementBytes(thread, newSize - FValueBufferSize);
      FValueBufferSize = newSize;
      return;
    }
  }
  void* p = std::realloc(FValue, static_cast<std::size_t>(newSize));
  if (p == nullptr) throw std::bad_alloc();
  FValue = static_cast<std::uint8_t*>(p);
  if (newSize > FValueBufferSize)
    std::memset(FValue + FValueBufferSize, 0, static_cast<std::size_t>(newSize - FValueBufferSize));
  CountStatementBytes(thread, newSize - FValueBufferSize);
  FValueBufferSize = newSize;
}

void TExpToken::SetDataSizeSizing(std::int32_t Value) {
  AllocateValueBuffer(Value);
  FDataSize = Value;
}

void TExpToken::CopyValue(const TExpToken& Source) {
  if (&Source == this) return;
  AllocateValueBuffer(Source.FValueBufferSize);
  if (Source.FValueBufferSize > 0 && FValue != nullptr && Source.FValue != nullptr)
    std::memcpy(FValue, Source.FValue, static_cast<std::size_t>(Source.FValueBufferSize));
  FIsNull = Source.FIsNull;
  FInvalidValue = Source.FInvalidValue;
  FDataType = Source.FDataType;
  FSubType = Source.FSubType;
  FDataSize = Source.FDataSize;
  FDataDecimals = Source.FDataDecimals;
}

void TExpToken::Copy(const TExpToken& Source) {
  if (&Source == this) return;
  FTokenLiteral = Source.FTokenLiteral;
  FTokenType = Source.FTokenType;
  FTokenOperator = Source.FTokenOperator;
  FOptimizeLevel = Source.FOptimizeLevel;
  FOptimizeCount = Source.FOptimizeCount;
  FOptimizeCost = Source.FOptimizeCost;
  FLevel = Source.FLevel;
  FFieldName = Source.FFieldName;
  FFieldNumber = Source.FFieldNumber;
  FSourceAlias = Source.FSourceAlias;
  FDataSource = Source.FDataSource;
  FSourceObject = Source.FSourceObject;
  CopyValue(Source);
  FPartialLength = Source.FPartialLength;
  FCaseInsensitive = Source.FCaseInsensitive;
  FDescending = Source.FDescending;
  FUpperExpToken = Source.FUpperExpToken;
  FLeftExpToken = Source.FLeftExpToken;
  FRightExpToken = Source.FRightExpToken;
  FArgumentExpTokens = Source.FArgumentExpTokens;
}

bool TExpToken::Compare(const TExpToken& Other) const {
  if (FTokenType != Other.FTokenType || FTokenOperator != Other.FTokenOperator) return false;
  if (CompareUserLocale(FFieldName, Other.FFieldName, false) != 0) return false;
  if (CompareTextInsensitive(FSourceAlias, Other.FSourceAlias) != 0) return false;
  if (FPartialLength != Other.FPartialLength || FCaseInsensitive != Other.FCaseInsensitive ||
      FDescending != Other.FDescending || FDataType != Other.FDataType ||
      FSubType != Other.FSubType || FDataSize != Other.FDataSize ||
      FDataDecimals != Other.FDataDecimals)
    return false;
  if (FTokenType == etCONST || FTokenType == etTUPLE) {
    if (FIsNull != Other.FIsNull) return false;
    // The bytes are compared even when both values are NULL. A size beyond
    // either buffer cannot hold a value: such tokens compare unequal.
    if (FDataSize > 0) {
      if (FValue == nullptr || Other.FValue == nullptr || FDataSize > FValueBufferSize ||
          FDataSize > Other.FValueBufferSize)
        return false;
      if (std::memcmp(FValue, Other.FValue, static_cast<std::size_t>(FDataSize)) != 0)
        return false;
    }
  }
  return true;
}

TExpToken* TExpToken::GetArgumentExpToken(std::int32_t Index) const {
  if (Index < 0 || Index >= ArgumentCount()) return nullptr;
  return FArgumentExpTokens[static_cast<std::size_t>(Index)];
}

void TExpToken::SetArgumentExpToken(std::int32_t Index, TExpToken* Value) {
  if (Index < 0) return;
  if (Index >= ArgumentCount()) FArgumentExpTokens.resize(static_cast<std::size_t>(Index) + 1);
  FArgumentExpTokens[static_cast<std::size_t>(Index)] = Value;
}

// ---- custom-function argument view ------------------------------------------

namespace {
bool IsLongString(const TExpToken& t) {
  return t.FDataType == dtString && t.FDataSize - 1 > kMaxParamStringLength;
}
}  // namespace

std::uint8_t TExpToken::GetParamDataType() const {
  return IsLongString(*this) ? std::uint8_t{dtBlob} : FDataType;
}

std::uint8_t TExpToken::GetParamSubType() const {
  return IsLongString(*this) ? std::uint8_t{stMemo} : FSubType;
}

std::int32_t TExpToken::GetParamDataSize() const {
  return (IsLongString(*this) || FDataType == dtBlob) ? kParamBlobRefSize : FDataSize;
}

void TExpToken::CopyParamValue(void* Dest) const {
  auto* d = static_cast<std::uint8_t*>(Dest);
  if (!IsLongString(*this) && FDataType != dtBlob) {
    if (FDataSize > 0 && FValue != nullptr) {
      const std::int32_t n = FDataSize < FValueBufferSize ? FDataSize : FValueBufferSize;
      std::memcpy(d, FValue, static_cast<std::size_t>(n));
    }
    return;
  }
  const std::int32_t length = (FSubType == stMemo) ? FDataSize - 1 : FDataSize;
  const std::uint8_t* address = FValue;
  std::memcpy(d, &length, 4);
  std::memcpy(d + 4, &address, sizeof(address));
}

bool IsCaseFunctionToken(const TExpToken* Token) {
  return Token != nullptr && Token->FTokenType == etFUNC &&
         (Token->FTokenOperator == eoUPPER || Token->FTokenOperator == eoLOWER);
}

bool IsCaseFunctionOfField(const TExpToken* Token) {
  return IsCaseFunctionToken(Token) && Token->ArgumentCount() == 1 &&
         Token->GetArgumentExpToken(0) != nullptr &&
         Token->GetArgumentExpToken(0)->FTokenType == etFIELD;
}

bool IsTextSearchToken(const TExpToken* Token) {
  return Token != nullptr && Token->FTokenType == etFUNC && Token->FTokenOperator == eoTEXTSEARCH;
}

// ---- packed form ------------------------------------------------------------
//
// One token record: 19 items, each a 32-bit little-endian length L followed
// by L bytes; numbers little-endian. Travels between client and server:
// do not change.
//
//   #  item                  L                content
//   1  FTokenLiteral         text length      characters, no terminator
//   2  FTokenType            1                byte
//   3  FTokenOperator        1                byte
//   4  FOptimizeLevel        1                byte
//   5  FFieldName            text length      characters, no terminator
//   6  FFieldNumber          2                16-bit unsigned
//   7  FDataSize             4                32-bit signed
//   8  value                 FDataSize        first FDataSize bytes of the buffer
//   9  FIsNull               1                0 or 1
//  10  FPartialLength        4                32-bit signed
//  11  FCaseInsensitive      1                0 or 1
//  12  FDescending           1                0 or 1
//  13  FDataType             1                byte
//  14  FSubType              1                byte
//  15  FDataDecimals         1                byte
//  16  FLeftPackOffset       4                32-bit signed
//  17  FRightPackOffset      4                32-bit signed
//  18  argument count        4                entries of the argument list
//  19  FArgumentsPackOffset  4                32-bit signed
//
// Size: 76 bytes of length words + 35 of fixed items + the two texts + the
// value = 111 + len(literal) + len(field name) + FDataSize.

namespace {

constexpr std::int32_t kPackFixedSize = 111;

class TPackWriter {
 public:
  TPackWriter(std::vector<std::uint8_t>& buf, std::int32_t pos) : FBuf(buf), FPos(pos) {}
  void Item(const void* data, std::int32_t len) {
    const std::size_t end = static_cast<std::size_t>(FPos) + 4 + static_cast<std::size_t>(len);
    if (FBuf.size() < end) FBuf.resize(end, 0);
    const std::uint32_t l = static_cast<std::uint32_t>(len);
    std::uint8_t le[4] = {static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8),
                          static_cast<std::uint8_t>(l >> 16), static_cast<std::uint8_t>(l >> 24)};
    std::memcpy(FBuf.data() + FPos, le, 4);
    if (len > 0) std::memcpy(FBuf.data() + FPos + 4, data, static_cast<std::size_t>(len));
    FPos = static_cast<std::int32_t>(end);
  }
  void Text(const std::string& s) { Item(s.data(), static_cast<std::int32_t>(s.size())); }
  void Byte(std::uint8_t v) { Item(&v, 1); }
  void Word(std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    Item(b, 2);
  }
  void Int(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                         static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    Item(b, 4);
  }
  std::int32_t Pos() const { return FPos; }

 private:
  std::vector<std::uint8_t>& FBuf;
  std::int32_t FPos;
};

class TPackReader {
 public:
  TPackReader(std::span<const std::uint8_t> buf, std::int32_t pos) : FBuf(buf), FPos(pos) {
    if (pos < 0 || static_cast<std::size_t>(pos) > buf.size()) Damaged();
  }
  // The next item's bytes; raises when its length word or bytes run past the
  // end of the buffer, or when Expected >= 0 and the length differs.
  std::span<const std::uint8_t> Item(std::int64_t Expected = -1) {
    const std::size_t left = FBuf.size() - static_cast<std::size_t>(FPos);
    if (left < 4) Damaged();
    const std::uint8_t* p = FBuf.data() + FPos;
    const std::uint32_t len = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                              (static_cast<std::uint32_t>(p[2]) << 16) |
                              (static_cast<std::uint32_t>(p[3]) << 24);
    if (len > left - 4) Damaged();
    if (Expected >= 0 && len != static_cast<std::uint64_t>(Expected)) Damaged();
    FPos += 4 + static_cast<std::int32_t>(len);
    return {p + 4, len};
  }
  std::string Text() {
    auto s = Item();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
  }
  std::uint8_t Byte() { return Item(1)[0]; }
  bool Bool() { return Byte() != 0; }
  std::uint16_t Word() {
    auto s = Item(2);
    return static_cast<std::uint16_t>(s[0] | (s[1] << 8));
  }
  std::int32_t Int() {
    auto s = Item(4);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
                                     (static_cast<std::uint32_t>(s[2]) << 16) |
                                     (static_cast<std::uint32_t>(s[3]) << 24));
  }
  std::int32_t Pos() const { return FPos; }
  [[noreturn]] static void Damaged() { GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST); }

 private:
  std::span<const std::uint8_t> FBuf;
  std::int32_t FPos;
};

}  // namespace

std::int32_t TExpToken::GetTotalPackSize() const {
  return kPackFixedSize + static_cast<std::int32_t>(FTokenLiteral.size()) +
         static_cast<std::int32_t>(FFieldName.size()) + FDataSize;
}

std::int32_t TExpToken::CopyToBuffer(std::vector<std::uint8_t>& DestBuffer,
                                     std::int32_t DestBufferPos) const {
  TPackWriter w(DestBuffer, DestBufferPos);
  w.Text(FTokenLiteral);
  w.Byte(FTokenType);
  w.Byte(FTokenOperator);
  w.Byte(FOptimizeLevel);
  w.Text(FFieldName);
  w.Word(FFieldNumber);
  w.Int(FDataSize);
  // The value: FDataSize bytes of the buffer (zeros past a buffer that is
  // smaller, which a consistent token never has).
  if (FDataSize > 0 && FValue != nullptr && FDataSize <= FValueBufferSize) {
    w.Item(FValue, FDataSize);
  } else {
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(FDataSize > 0 ? FDataSize : 0), 0);
    if (FDataSize > 0 && FValue != nullptr)
      std::memcpy(zeros.data(), FValue, static_cast<std::size_t>(FValueBufferSize));
    w.Item(zeros.data(), static_cast<std::int32_t>(zeros.size()));
  }
  w.Byte(FIsNull ? 1 : 0);
  w.Int(FPartialLength);
  w.Byte(FCaseInsensitive ? 1 : 0);
  w.Byte(FDescending ? 1 : 0);
  w.Byte(FDataType);
  w.Byte(FSubType);
  w.Byte(FDataDecimals);
  w.Int(FLeftPackOffset);
  w.Int(FRightPackOffset);
  w.Int(ArgumentCount());
  w.Int(FArgumentsPackOffset);
  return w.Pos();
}

std::int32_t TExpToken::CopyFromBuffer(std::span<const std::uint8_t> SourceBuffer,
                                       std::int32_t SourceBufferPos) {
  TPackReader r(SourceBuffer, SourceBufferPos);
  FTokenLiteral = r.Text();
  const std::uint8_t type = r.Byte();
  if (type > etFUNC) TPackReader::Damaged();
  FTokenType = static_cast<TExpTokenType>(type);
  const std::uint8_t op = r.Byte();
  if (op >= kExpOperatorCount) TPackReader::Damaged();
  FTokenOperator = static_cast<TExpOperator>(op);
  const std::uint8_t level = r.Byte();
  if (level > olFull) TPackReader::Damaged();
  FOptimizeLevel = static_cast<TOptimizeLevel>(level);
  FFieldName = r.Text();
  FFieldNumber = r.Word();
  const std::int32_t size = r.Int();
  if (size < 0) TPackReader::Damaged();
  auto value = r.Item(size);
  AllocateValueBuffer(size);
  FDataSize = size;
  if (size > 0) std::memcpy(FValue, value.data(), static_cast<std::size_t>(size));
  FIsNull = r.Bool();
  FPartialLength = r.Int();
  FCaseInsensitive = r.Bool();
  FDescending = r.Bool();
  FDataType = r.Byte();
  FSubType = r.Byte();
  FDataDecimals = r.Byte();
  FLeftPackOffset = r.Int();
  FRightPackOffset = r.Int();
  const std::int32_t count = r.Int();
  // Every argument of a packed tree has a record of its own in the same
  // buffer: a count beyond the buffer's size is damage.
  if (count < 0 || static_cast<std::size_t>(count) > SourceBuffer.size())
    TPackReader::Damaged();
  FArgumentsPackOffset = r.Int();
  FArgumentExpTokens.assign(static_cast<std::size_t>(count), nullptr);
  return r.Pos();
}

}  // namespace tarvel
