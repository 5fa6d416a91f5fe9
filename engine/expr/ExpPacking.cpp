/*
 * Turns an expression tree into one run of bytes and builds a checked tree from such bytes.
 * Packing walks the tree recursively, notes in the tokens where their subtrees start, and writes a
 * token's record once those places are known. Reading goes front to back with a single position: a
 * token's record is read, then its operands and arguments, and the shape is checked when they are
 * complete. A refusal on either side goes through one raising helper, and the reader frees its
 * partial tree on the way out. Renumbering for old peers happens on the tree before packing, but
 * on the bytes when reading.
 */
#include "engine/expr/ExpPacking.h"

#include <memory>

#include "engine/expr/ConstantList.h"
#include "engine/expr/ExpTree.h"
#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"

namespace tarvel {

namespace {

// RaiseError must throw here: returning from a noreturn function is undefined behaviour, and the
// callers go on as if the checked condition held.
[[noreturn]] void InvalidRequest() { GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST); }

// ---- packing -----------------------------------------------------------------

// Packs the subtree of T at position P; returns the next free position.
std::int32_t PackSubtree(TExpToken& T, std::int32_t P, std::vector<std::uint8_t>& Buffer) {
  T.FPackPos = P;
  // The place of the first subtree follows from this record's size, so that size must not depend
  // on the offsets filled in below. A root of 117 bytes at 0 puts its first subtree at 117.
  std::int32_t Next = P + T.GetTotalPackSize();
  // An earlier packing may have left offsets here; an operand that is absent now must be written
  // as 0.
  T.FLeftPackOffset = T.FRightPackOffset = T.FArgumentsPackOffset = 0;
  if (T.FLeftExpToken) {
    T.FLeftPackOffset = Next;
    Next = PackSubtree(*T.FLeftExpToken, Next, Buffer);
  }
  if (T.FRightExpToken) {
    T.FRightPackOffset = Next;
    Next = PackSubtree(*T.FRightExpToken, Next, Buffer);
  }
  if (!T.FArgumentExpTokens.empty()) {
    T.FArgumentsPackOffset = Next;
    for (TExpToken* A : T.FArgumentExpTokens) {
      // The packed form cannot express a null entry.
      if (!A) InvalidRequest();
      // Just the first argument's position is recorded; the others follow without gaps.
      Next = PackSubtree(*A, Next, Buffer);
    }
  }
  // Written after the subtrees because the record contains their offsets. CopyToBuffer is
  // therefore called for the deepest records first, at positions beyond parts of Buffer that are
  // still to be filled.
  T.CopyToBuffer(Buffer, P);
  return Next;
}

// ---- shape of a received token ---------------------------------------------------

struct TArity {
  std::int32_t Min, Max;  // Max < 0: no limit
};

// Arguments a function token may carry.
TArity FunctionArity(TExpOperator Op) {
  // WellFormed refuses an operator whose Min is negative, so a new function operator is rejected
  // from peers until it has a case here.
  switch (Op) {
    case eoSUM: case eoRUNSUM: case eoAVG: case eoSTDDEV: case eoMIN: case eoMAX:
    case eoCOUNT: case eoLOWER: case eoUPPER: case eoLENGTH: case eoABS: case eoACOS:
    case eoASIN: case eoATAN: case eoCEILING: case eoCOS: case eoCOT: case eoDEGREES:
    case eoEXP: case eoFLOOR: case eoLOG: case eoLOG10: case eoRADIANS: case eoSIGN:
    case eoSIN: case eoSQRT: case eoTAN: case eoLASTAUTOINC: case eoIDENTCURRENT:
    case eoMSECSYEARS: case eoMSECSDAYS: case eoMSECSHOURS: case eoMSECSMINS:
    case eoMSECSSECS: case eoMSECSMSECS:
      return {1, 1};
    case eoEXTRACTYEAR: case eoEXTRACTMONTH: case eoEXTRACTWEEK: case eoEXTRACTDAY:
    case eoEXTRACTDAYOFWEEK: case eoEXTRACTDAYOFYEAR: case eoEXTRACTHOUR:
    case eoEXTRACTMINUTE: case eoEXTRACTSECOND: case eoEXTRACTMSECOND:
      return {1, 1};
    case eoLIST: case eoROUND: case eoTRUNCATE:
      return {1, 2};
    case eoLEFT: case eoRIGHT: case eoREPEAT: case eoCONCAT: case eoPOS: case eoOCCURS:
    case eoTRIMLEADING: case eoTRIMTRAILING: case eoTRIMBOTH: case eoMOD: case eoATAN2:
    case eoPOWER: case eoTEXTSEARCH: case eoTEXTOCCURS:
      return {2, 2};
    case eoSUBSTRING:
      return {2, 3};
    case eoREPLACE: case eoIF: case eoIFNULL:
      return {3, 3};
    case eoCAST:
      return {1, 3};
    case eoNULLIF:  // the verifier adds the evaluator's work slot
      return {2, 3};
    case eoPI: case eoCURDATE: case eoCURTIME: case eoCURTIMESTAMP: case eoCURGUID:
      return {0, 0};
    case eoRAND:
      return {0, 1};
    case eoCASE:
      return {2, 2};
    case eoCOALESCE: case eoCASERESULT:
      return {1, -1};
    // An empty condition list is allowed: WellFormed asks for one result more than conditions, so
    // 0 conditions go with the single result that CASERESULT needs at least.
    case eoCASEOPTION: case eoCUSTOMFUNC: case eoSUBEXISTS: case eoNOTSUBEXISTS:
      return {0, -1};
    default:
      return {-1, -1};  // not a function
  }
}

// The comparison operators are included, so a comparison is accepted as etBINARY as well as
// etCOMPARE.
bool IsBinaryOperator(TExpOperator Op) {
  switch (Op) {
    case eoADD: case eoSUB: case eoMUL: case eoDIV: case eoMOD: case eoAND: case eoOR:
    case eoEQ: case eoNE: case eoGT: case eoLT: case eoGE: case eoLE:
      return true;
    default:
      return false;
  }
}

// Relies on the six comparison operators being contiguous in the enumeration, from eoEQ to eoLE.
bool IsCompareOperator(TExpOperator Op) { return Op >= eoEQ && Op <= eoLE; }

bool KnownDataType(std::uint8_t Type) {
  return Type <= dtWord || Type == dtVarBytes || Type == dtLargeInt;
}

// Whether a token read from a peer has the operands and arguments its kind
// and operator need, and a value the evaluator can read.
bool WellFormed(const TExpToken& T) {
  const bool HasLeft = T.FLeftExpToken != nullptr;
  const bool HasRight = T.FRightExpToken != nullptr;
  const std::int32_t Args = T.ArgumentCount();
  const TExpOperator Op = T.FTokenOperator;
  if (!KnownDataType(T.FDataType)) return false;
  // A tuple marked dtString is exempt: its value holds packed list items, which need not end in a
  // zero byte.
  const bool TextValue =
      (T.FDataType == dtString && T.FTokenType != etTUPLE) ||
      (T.FDataType == dtBlob && T.FSubType == stMemo);
  // The size counts the terminator: "abc" has size 4 and FValue[3] must be 0. The size test comes
  // first so that an empty value is not indexed at -1.
  if (TextValue && T.FDataSize > 0 && T.FValue[T.FDataSize - 1] != 0) return false;
  switch (T.FTokenType) {
    case etNULL:
    case etFIELD:
    case etCONST:
      return !HasLeft && !HasRight && Args == 0;
    case etTUPLE:
      // Only a constant list is made of this kind; its packed items are
      // read by the evaluator as they are.
      return !HasLeft && !HasRight && Args == 0 && ConstantListWellFormed(T);
    case etUNARY:
      return (Op == eoNOT || Op == eoMINUS || Op == eoPLUS) && HasLeft && !HasRight &&
             Args == 0;
    case etBINARY:
      return IsBinaryOperator(Op) && HasLeft && HasRight && Args == 0;
    case etCOMPARE:
      return IsCompareOperator(Op) && HasLeft && HasRight && Args == 0;
    // These operators keep their operands in the argument list, so left and right must be absent.
    // LIKE takes an optional third argument; BETWEEN needs the value and both bounds.
    case etEXTBINARY: {
      if (HasLeft || HasRight) return false;
      switch (Op) {
        case eoLIKE: case eoNOTLIKE: return Args == 2 || Args == 3;
        case eoBETWEEN: case eoNOTBETWEEN: return Args == 3;
        case eoIN: case eoNOTIN: return Args >= 1;
        case eoSUBIN: case eoNOTSUBIN: return Args == 2;
        default: return false;
      }
    }
    case etFUNC: {
      if (HasLeft || HasRight) return false;
      const TArity A = FunctionArity(Op);
      if (A.Min < 0 || Args < A.Min || (A.Max >= 0 && Args > A.Max)) return false;
      // The arity {2, 2} checked above makes indexes 0 and 1 valid. Two conditions, for example,
      // need exactly three results.
      if (Op == eoCASE) {
        const TExpToken* Options = T.FArgumentExpTokens[0];
        const TExpToken* Results = T.FArgumentExpTokens[1];
        return Options->FTokenType == etFUNC && Options->FTokenOperator == eoCASEOPTION &&
               Results->FTokenType == etFUNC && Results->FTokenOperator == eoCASERESULT &&
               Results->ArgumentCount() == Options->ArgumentCount() + 1;
      }
      return true;
    }
    default:
      return false;
  }
}

// ---- unpacking -------------------------------------------------------------------

class TTreeReader {
 public:
  TTreeReader(std::span<const std::uint8_t> Buffer, bool OldPeerNumbering)
      : FBuffer(Buffer) {
    // Kinds of an old peer are patched in place, which needs a writable copy. FBuffer then views
    // this object's own vector, so a reader must not be copied.
    if (OldPeerNumbering) {
      FPatched.assign(Buffer.begin(), Buffer.end());
      FBuffer = FPatched;
    }
  }

  // Reads the subtree whose record starts at FPos.
  TExpToken* ReadSubtree(int Depth) {
    // Tested before anything is read, which bounds the recursion whatever the bytes say. The root
    // has depth 1.
    if (Depth > kMaxExpTreeDepth) InvalidRequest();
    // Must come before CopyFromBuffer, which expects current kinds, and just once per record:
    // upgrading 12 gives 4, and upgrading that again would give 5, a field.
    if (!FPatched.empty()) RenumberRecordKind();
    auto Token = std::make_unique<TExpToken>();
    TExpToken* T = Token.get();
    try {
      T->FUnpackPos = FPos;
      FPos = T->CopyFromBuffer(FBuffer, FPos);
      // A fresh token's buffer: values up to 1024 bytes never reallocate.
      if (!T->FValue) T->AllocateValueBuffer(1);
      if (T->FLeftPackOffset != 0) {
        // An offset has to name exactly the next unread byte. Subtrees can thus neither overlap,
        // leave gaps nor point back, and every record is read once.
        if (T->FLeftPackOffset != FPos) InvalidRequest();
        T->FLeftExpToken = ReadSubtree(Depth + 1);
      }
      if (T->FRightPackOffset != 0) {
        if (T->FRightPackOffset != FPos) InvalidRequest();
        T->FRightExpToken = ReadSubtree(Depth + 1);
      }
      const std::int32_t Count = T->ArgumentCount();
      // Count and offset must both be set or both be 0.
      if ((Count > 0) != (T->FArgumentsPackOffset != 0)) InvalidRequest();
      if (Count > 0 && T->FArgumentsPackOffset != FPos) InvalidRequest();
      for (std::int32_t I = 0; I < Count; ++I)
        T->FArgumentExpTokens[static_cast<std::size_t>(I)] = ReadSubtree(Depth + 1);
      // Checked last because the CASE rule looks into the arguments, which must have been read by
      // then.
      if (!WellFormed(*T)) InvalidRequest();
    } catch (...) {
      // FreeExpTokens frees the token together with the operands attached so far, so the
      // unique_ptr has to let go first or the token would be deleted twice.
      Token.release();
      FreeExpTokens(T);
      throw;
    }
    return Token.release();
  }

  std::int32_t Pos() const { return FPos; }

 private:
  // Rewrites the kind byte of the record at FPos from the old numbering
  // (item 1 is the literal, item 2 the one-byte kind). A record too short
  // to hold it is left for CopyFromBuffer to refuse.
  void RenumberRecordKind() {
    const std::size_t Size = FPatched.size();
    const std::size_t P = static_cast<std::size_t>(FPos);
    // Size is tested against 4 first because Size - 4 is unsigned and would wrap.
    if (Size < 4 || P > Size - 4) return;
    const std::uint32_t L = static_cast<std::uint32_t>(FPatched[P]) |
                            (static_cast<std::uint32_t>(FPatched[P + 1]) << 8) |
                            (static_cast<std::uint32_t>(FPatched[P + 2]) << 16) |
                            (static_cast<std::uint32_t>(FPatched[P + 3]) << 24);
    // Skips the literal's length word, the literal and the kind's length word. A one-byte literal
    // in a record at 0 gives 0 + 4 + 1 + 4 = 9.
    const std::size_t KindAt = P + 4 + static_cast<std::size_t>(L) + 4;
    if (L > Size || KindAt >= Size) return;
    FPatched[KindAt] = UpgradeExpTokenType(FPatched[KindAt]);
  }

  std::span<const std::uint8_t> FBuffer;
  // Filled just for an old peer; being non-empty is what tells ReadSubtree to renumber. Empty
  // input does not reach the reader, so the two cases cannot be confused.
  std::vector<std::uint8_t> FPatched;
  std::int32_t FPos = 0;
};

template <typename Map>
void RenumberTree(TExpToken* T, Map&& M) {
  if (!T) return;
  RenumberTree(T->FLeftExpToken, M);
  RenumberTree(T->FRightExpToken, M);
  for (TExpToken* A : T->FArgumentExpTokens) RenumberTree(A, M);
  T->FTokenType = static_cast<TExpTokenType>(M(T->FTokenType));
}

}  // namespace

std::int32_t CopyExpTokensToBuffer(TExpToken* Tokens, std::vector<std::uint8_t>& Buffer) {
  if (!Tokens) return 0;
  // Earlier contents are dropped, so the root's record starts at 0 and the offsets count from
  // there.
  Buffer.clear();
  return PackSubtree(*Tokens, 0, Buffer);
}

std::int32_t CopyExpTokensFromBuffer(std::span<const std::uint8_t> Buffer, TExpToken*& Tokens,
                                     bool OldPeerNumbering) {
  if (Buffer.empty()) return 0;
  // Positions are 32-bit signed, so a longer buffer could not be addressed.
  if (Buffer.size() > static_cast<std::size_t>(INT32_MAX)) InvalidRequest();
  TTreeReader Reader(Buffer, OldPeerNumbering);
  // Assigned after the whole tree has been read; when reading throws, Tokens keeps its old value.
  Tokens = Reader.ReadSubtree(1);
  // Bytes after the last record are not refused; the caller notices them as a result smaller than
  // the buffer's size.
  return Reader.Pos();
}

std::uint8_t DowngradeExpTokenType(std::uint8_t Kind) {
  switch (Kind) {
    case etEXTBINARY: return 12;
    case etFIELD: return 4;
    case etCONST: return 5;
    case etTUPLE: return 6;
    case etFUNC: return 10;
    default: return Kind;
  }
}

std::uint8_t UpgradeExpTokenType(std::uint8_t Kind) {
  switch (Kind) {
    case 12: return etEXTBINARY;
    case 4: return etFIELD;
    case 5: return etCONST;
    case 6: return etTUPLE;
    case 10: return etFUNC;
    default: return Kind;
  }
}

// Apply once per tree: a constant goes from 6 to 5, and a second pass would make it 4. Until it is
// upgraded again the tree's kinds read wrongly here, since a field's 4 is the current etEXTBINARY.
void DowngradeExpTokenTypes(TExpToken* Tokens) { RenumberTree(Tokens, DowngradeExpTokenType); }

void UpgradeExpTokenTypes(TExpToken* Tokens) { RenumberTree(Tokens, UpgradeExpTokenType); }

}  // namespace tarvel
