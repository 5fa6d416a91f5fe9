#pragma once
// TExpToken: one node of an expression tree (filters, defaults, computed
// fields, constraints, the expressions of SQL statements).
//
// The parser builds trees of tokens, the verifier fills in types and sizes,
// the evaluator computes values into the tokens' value buffers and the
// filter optimizer annotates them. Each token also has a packed form (one
// token record, described beside CopyToBuffer in ExpToken.cpp) from which
// whole trees are packed for remote peers.
//
// Ownership: a token owns its value buffer and its argument list, not the
// tokens its operand, parent, parameter and argument fields refer to. A tree
// is freed as a whole by the tree routines; destroying one token frees
// neither its children nor its parent.
//
// Threads: a token (and a tree) is used by one thread at a time.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/expr/EnumSet.h"
#include "engine/expr/ExpObject.h"
#include "engine/expr/TokenName.h"
#include "engine/base/DataEngine.h"
#include "engine/base/SpareBlocks.h"

namespace tarvel {

// Token kinds. One byte; the numbering travels in the packed form: do not
// change.
enum TExpTokenType : std::uint8_t {
  etNULL = 0,       // not yet classified (a new token)
  etUNARY = 1,      // one operand in FLeftExpToken: eoNOT, eoMINUS, eoPLUS
  etBINARY = 2,     // FLeftExpToken op FRightExpToken: arithmetic, AND/OR, comparisons
  etCOMPARE = 3,    // comparison honouring FCaseInsensitive/FPartialLength (never parsed)
  etEXTBINARY = 4,  // LIKE, BETWEEN, IN, sub-select IN: operands in the argument list
  etFIELD = 5,      // field reference, the all-fields marker "*", or a sub-select
  etCONST = 6,      // literal, NULL or parameter marker
  etTUPLE = 7,      // with eoTUPLE: a list of constants in the value (ConstantList.h)
  etFUNC = 8,       // function, aggregate, custom function, CAST, CASE
};

using TExpTokenTypeSet = TEnumSet<TExpTokenType>;

// Operators and functions. One byte; the numbering travels in the packed
// form: do not change.
enum TExpOperator : std::uint8_t {
  eoNOTDEFINED, eoISBLANK, eoNOTBLANK, eoEQ, eoNE, eoGT, eoLT, eoGE, eoLE, eoNOT,
  eoAND, eoOR, eoTUPLE, eoFIELD, eoCONST, eoMINUS, eoPLUS, eoADD, eoSUB, eoMUL,
  eoDIV, eoSUM, eoRUNSUM, eoCOUNT, eoMIN, eoMAX, eoAVG, eoSTDDEV, eoLIKE, eoIN,
  eoSUBIN, eoUPPER, eoLOWER, eoBETWEEN, eoNOTBETWEEN, eoNOTLIKE, eoNOTIN, eoNOTSUBIN,
  eoSUBSTRING, eoREPLACE, eoPOS, eoOCCURS, eoTRIMLEADING, eoTRIMTRAILING, eoTRIMBOTH,
  eoLENGTH, eoLEFT, eoRIGHT, eoREPEAT, eoCONCAT, eoCAST, eoEXTRACTYEAR, eoEXTRACTMONTH,
  eoEXTRACTWEEK, eoEXTRACTDAY, eoEXTRACTDAYOFWEEK, eoEXTRACTDAYOFYEAR, eoEXTRACTHOUR,
  eoEXTRACTMINUTE, eoEXTRACTSECOND, eoEXTRACTMSECOND, eoMSECSYEARS, eoMSECSDAYS,
  eoMSECSHOURS, eoMSECSMINS, eoMSECSSECS, eoMSECSMSECS, eoIF, eoCOALESCE, eoIFNULL,
  eoABS, eoROUND, eoMOD, eoACOS, eoASIN, eoATAN, eoATAN2, eoCEILING, eoCOS, eoCOT,
  eoDEGREES, eoEXP, eoFLOOR, eoLOG, eoLOG10, eoPI, eoPOWER, eoRADIANS, eoRAND, eoSIGN,
  eoSIN, eoSQRT, eoTAN, eoTRUNCATE, eoTEXTSEARCH, eoTEXTOCCURS, eoLASTAUTOINC,
  eoIDENTCURRENT, eoCUSTOMFUNC, eoCURDATE, eoCURTIME, eoCURTIMESTAMP, eoCURGUID,
  eoSUBEXISTS, eoNOTSUBEXISTS, eoNULLIF, eoCASE, eoCASEOPTION, eoCASERESULT, eoLIST,
};
static_assert(eoLIST == 109, "operator numbering travels in packed trees");

constexpr int kExpOperatorCount = 110;

// How far an index serves a condition (written by the filter optimizer).
enum TOptimizeLevel : std::uint8_t { olNone = 0, olPartial = 1, olFull = 2 };

// Size of the value buffer every token keeps at least, so that evaluating
// a tree over many records does not reallocate: except a constant, whose
// value is set once (by the parser, the verifier, a parameter) and never
// computed, and which keeps a buffer of its value's size (at least
// kMinConstValueBufferSize bytes: any number, BCD values included, fits). A statement's long lists (IN lists,
// VALUES) are constants: each costs its value, not 1 KB.
constexpr std::int32_t kMinValueBufferSize = 1024;
constexpr std::int32_t kMinConstValueBufferSize = 40;
// A string longer than this many characters goes to a custom function as a
// memo BLOB.
constexpr std::int32_t kMaxParamStringLength = 512;
// Size of the BLOB reference a custom function receives for a BLOB or long
// string argument: a 32-bit length followed by the address of the token's
// value buffer (a full pointer: 12 bytes on 64-bit systems).
constexpr std::int32_t kParamBlobRefSize = 4 + static_cast<std::int32_t>(sizeof(void*));

class TExpToken {
 public:
  // Freed tokens whose memory a thread keeps.
  static constexpr std::size_t kSpareTokens = 64;
  // All fields zero, a zero-filled value buffer of 1024 bytes, no arguments.
  TExpToken();
  // The same for a token of kind Type whose value buffer is sized for a
  // value of ValueSize bytes as AllocateValueBuffer sizes it: a constant
  // (etCONST, etTUPLE) gets its value's size, at least
  // kMinConstValueBufferSize bytes, any other kind at least 1024 bytes. So a
  // parsed literal is allocated once, at its size.
  explicit TExpToken(TExpTokenType Type, std::int32_t ValueSize = kMinConstValueBufferSize);
  ~TExpToken();
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;
  // Every statement makes and frees a token for each item it names, more
  // of one size than the allocator keeps ready: the memory of freed tokens
  // is kept for the next ones (SpareBlocks.h).
  static void* operator new(std::size_t Size) {
    return TSpareBlocks<TExpToken, kSpareTokens>::Take(Size);
  }
  static void operator delete(void* Block, std::size_t Size) noexcept {
    TSpareBlocks<TExpToken, kSpareTokens>::Give(Block, Size);
  }

  // ---- value buffer -------------------------------------------------------
  // The one sizing rule of the value buffer: 0 frees it (FValue null);
  // 1..1024 or negative makes it exactly 1024 bytes; above 1024 it grows to
  // the size (new bytes zero) and never shrinks. Growing keeps the bytes.
  // A constant (FTokenType etCONST) or a constant list (etTUPLE) instead
  // gets exactly the size, at least kMinConstValueBufferSize bytes (kept
  // bytes: as many as fit).
  // Out of memory raises std::bad_alloc and keeps the previous buffer.
  void AllocateValueBuffer(std::int32_t Size);
  std::int32_t DataSize() const { return FDataSize; }
  // Sizes the buffer for Value (AllocateValueBuffer) when it differs from
  // FDataSize, then sets FDataSize. The only way FDataSize changes. Set for
  // every value a field read gives: a size the rule leaves the buffer as
  // it is for (1..1024 on a buffer of 1024 bytes, not a constant) is set
  // inline.
  void SetDataSize(std::int32_t Value) {
    if (Value == FDataSize) return;
    if (Value > 0 && Value <= kMinValueBufferSize && FValueBufferSize == kMinValueBufferSize &&
        FValue != nullptr && FTokenType != etCONST && FTokenType != etTUPLE) {
      FDataSize = Value;
      return;
    }
    // A constant's smallest buffer serves any value that fits it (a parsed
    // number, a short string) as the rule would size it again.
    if (Value > 0 && Value <= kMinConstValueBufferSize &&
        FValueBufferSize == kMinConstValueBufferSize && FValue != nullptr &&
        (FTokenType == etCONST || FTokenType == etTUPLE)) {
      FDataSize = Value;
      return;
    }
    SetDataSizeSizing(Value);
  }
  // SetDataSize beyond its inline case.
  void SetDataSizeSizing(std::int32_t Value);
  std::int32_t ValueBufferSize() const { return FValueBufferSize; }

  // ---- copying and comparing ------------------------------------------------
  // Shallow copy of the attributes, the value and the argument list (same
  // child references). Line, column, FParamExpToken, the pack positions and
  // FFunctionDefinition are not copied.
  void Copy(const TExpToken& ExpTokenToCopy);
  // Copies the value, FIsNull, FInvalidValue, FDataType, FSubType, FDataSize,
  // FDataDecimals.
  void CopyValue(const TExpToken& ExpTokenToCopy);
  // Same kind, operator, field name and alias (ignoring case) and value
  // attributes; constants and constant lists also the NULL flag and the
  // value bytes. Operands
  // and arguments are not compared.
  bool Compare(const TExpToken& ExpTokenToCompare) const;

  // ---- arguments --------------------------------------------------------------
  std::int32_t ArgumentCount() const { return static_cast<std::int32_t>(FArgumentExpTokens.size()); }
  // The argument at Index (from 0), or null when Index is out of range.
  TExpToken* GetArgumentExpToken(std::int32_t Index) const;
  // Extends the list with nulls to Index + 1 when needed, then sets entry
  // Index. Takes no ownership. REQUIRES: Index >= 0.
  void SetArgumentExpToken(std::int32_t Index, TExpToken* Value);
  void AddArgumentExpToken(TExpToken* Value) { FArgumentExpTokens.push_back(Value); }

  // ---- custom-function argument view ----------------------------------------
  // A string of more than 512 characters is handed to a custom function as
  // a memo BLOB; BLOBs and such strings are passed as a BLOB reference of
  // kParamBlobRefSize bytes (length, then the value buffer's address), which
  // stays valid while the token's value is unchanged.
  std::uint8_t GetParamDataType() const;
  std::uint8_t GetParamSubType() const;
  std::int32_t GetParamDataSize() const;
  // Writes GetParamDataSize() bytes to Dest.
  void CopyParamValue(void* Dest) const;

  // ---- packed form of one token -----------------------------------------------
  // Size of the packed record: 111 + literal length + field name length +
  // FDataSize.
  std::int32_t GetTotalPackSize() const;
  // Writes the packed record at DestBufferPos, growing DestBuffer (new bytes
  // zero, never shrunk) as needed; returns the position after the record.
  std::int32_t CopyToBuffer(std::vector<std::uint8_t>& DestBuffer,
                            std::int32_t DestBufferPos) const;
  // Reads a packed record at SourceBufferPos into this token; returns the
  // position after it. An item whose length disagrees with its field's width
  // or runs past the end of SourceBuffer raises TARVEL_REMOTEINVREQUEST
  // (the token may then be partly filled). The argument list gets the
  // record's count of null entries.
  std::int32_t CopyFromBuffer(std::span<const std::uint8_t> SourceBuffer,
                              std::int32_t SourceBufferPos);

  // ---- fields ---------------------------------------------------------------
  // Ordered by size so that no padding separates them: a large statement
  // holds one token per item of its lists.
  TTokenName FTokenLiteral;
  TTokenName FFieldName;
  TTokenName FSourceAlias;
  // The table, cursor or query source a field belongs to; set and read only
  // by the layer that resolves fields.
  void* FDataSource = nullptr;
  TExpObject* FSourceObject = nullptr;
  std::uint8_t* FValue = nullptr;
  TExpToken* FUpperExpToken = nullptr;
  TExpToken* FLeftExpToken = nullptr;
  TExpToken* FRightExpToken = nullptr;
  TExpToken* FParamExpToken = nullptr;
  std::vector<TExpToken*> FArgumentExpTokens;
  TFunctionDefinition* FFunctionDefinition = nullptr;
  std::int64_t FOptimizeCost = 0;
  std::int32_t FValueBufferSize = 0;
  std::int32_t FOptimizeCount = 0;
  std::int32_t FLevel = 0;
  std::int32_t FPartialLength = 0;
  // Written only through SetDataSize (public for reading as the record
  // layouts do; never assign it directly).
  std::int32_t FDataSize = 0;
  std::int32_t FLine = 0;
  std::int32_t FColumn = 0;
  std::int32_t FLeftPackOffset = 0, FRightPackOffset = 0, FArgumentsPackOffset = 0;
  std::int32_t FPackPos = 0, FUnpackPos = 0;
  std::uint16_t FFieldNumber = 0;
  TExpTokenType FTokenType = etNULL;
  TExpOperator FTokenOperator = eoNOTDEFINED;
  TOptimizeLevel FOptimizeLevel = olNone;
  bool FIsNull = false;
  bool FInvalidValue = false;
  bool FCaseInsensitive = false;
  bool FDescending = false;
  std::uint8_t FDataType = 0;
  std::uint8_t FSubType = 0;
  std::uint8_t FDataDecimals = 0;

 private:
  // AllocateValueBuffer with the calling thread's token state (ExpToken.cpp)
  // already looked up: a new token reaches it once.
  void AllocateValueBufferOf(void* Thread, std::int32_t Size);
};

// Predicates used to choose indexes.
bool IsCaseFunctionToken(const TExpToken* Token);    // etFUNC UPPER or LOWER
bool IsCaseFunctionOfField(const TExpToken* Token);  // ... of exactly one field
bool IsTextSearchToken(const TExpToken* Token);      // etFUNC TEXTSEARCH

// Frees a block allocated with std::malloc/realloc held in Block and sets
// Block to null; a null Block is left alone.
void FreeMemAndNil(std::uint8_t*& Block);

}  // namespace tarvel
