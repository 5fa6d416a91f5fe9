// TFilter: the bitmap of a filter's token tree. Conditions served by an
// index become one or two key ranges whose records are marked by walking
// the index (two descents and the leaves in between); the rest is evaluated
// record by record, under an AND only over the records the conditions to
// its left let through.

#include <algorithm>
#include <cstring>

#include "engine/base/FieldRoutines.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/LocaleStringList.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/cursor/FilterConditions.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"

namespace tarvel {

using namespace filtercond;
using cursorcalls::TIndexPosKeeper;
using TKeyBuffer = TDataCursor::TKeyBuffer;

// Turns a filter's token tree into one bit per record. BuildBitmap walks the tree recursively and
// either hands a node to a builder that marks key ranges of an index, or lets ScanBitmap evaluate
// it on the records. Bitmap is input as well as output: below an AND it holds the records still in
// question. The range builders make their keys for the cursor's current index, so the right index
// must be selected before they are called. Inverting or filling a bitmap also sets the bits of
// free records, which ClearFreeRecords takes out again.
bool TFilter::ConstantKey(TExpToken* ConstantToken, TExpToken* FieldToken, std::uint8_t* Key) {
  TDataCursor& cursor = *FDataCursor;
  const TFieldDefinition& field = *cursor.FilterFieldDefinition(FieldToken->FFieldNumber);
  // Only the current index's key is read from here on (the field leads
  // it): the rest of the buffer is left as it is.
  const std::int32_t used = std::max<std::int32_t>(cursor.KeySize(), 1 + GetFieldKeySize(field));
  // Clears the longer of the index's key and this field's own part, capped at the buffer: with a
  // KeySize of 10 and a 4-byte field, max(10, 1 + 4) = 10 bytes.
  std::memset(Key, 0, static_cast<std::size_t>(std::min(used, kMaxKeyBufferSize)));
  // A missing or null constant leaves the zeroed key behind; false is how callers learn that the
  // value is null.
  if (ConstantToken == nullptr || ConstantToken->FIsNull) return false;
  // The leading byte tells a value (1) from null (0).
  Key[0] = 1;
  // Text is folded only if the index's keys ignore case, so that the constant compares with them
  // on equal terms.
  FieldToKey(field, ConstantToken->FValue, Key, cursor.LocaleIDValue(),
             cursor.KeyCaseInsensitive() && field.DataType == dtString);
  return true;
}

// Picks the cheapest form for one comparison: no records, one range, the complement of a range, or
// two ranges joined. An index led by the field must already be current. A PartialLength above 0
// compares only a prefix.
void TFilter::BuildConditionBitmap(TDataBitmap& Bitmap, TExpOperator Operator,
                                   std::int32_t PartialLength, TExpToken* ConstantToken,
                                   TExpToken* FieldToken) {
  TDataCursor& cursor = *FDataCursor;
  const TFieldDefinition& field = *cursor.FilterFieldDefinition(FieldToken->FFieldNumber);
  const bool isString = field.DataType == dtString;
  const std::int32_t keyBytes = GetFieldKeySize(field);
  TKeyBuffer low, high;
  const bool isNull = !ConstantKey(ConstantToken, FieldToken, low.data());
  // Nothing is below a null, and for types other than text nothing is above it either. Text > NULL
  // is not caught here and goes on to the single range below.
  if (isNull && ((!isString && (Operator == eoGT || Operator == eoLT)) ||
                 (isString && Operator == eoLT))) {
    Bitmap.ClearBits();
    return;
  }
  if ((Operator == eoGT || Operator == eoLT) && !isNull) {
    StrictRangeBitmap(Bitmap, Operator, low.data(), false, field, false);
    return;
  }
  // One range is enough for everything left except <> with a value; <> NULL is built here too.
  if (Operator != eoNE || isNull) {
    cursor.BuildConditionKeys(Operator, field.DataType, false, isNull, high.data(), low.data(),
                              PartialLength, keyBytes);
    cursor.SetRangeBits(low.data(), high.data(), Bitmap);
    return;
  }
  // For <> on a prefix the range is marked first and then inverted. The inversion also sets free
  // records, hence the clearing after it.
  if (PartialLength > 0) {
    cursor.BuildConditionKeys(eoNE, field.DataType, false, false, high.data(), low.data(),
                              PartialLength, keyBytes);
    cursor.SetRangeBits(low.data(), high.data(), Bitmap);
    Bitmap.NotBits();
    ClearFreeRecords(Bitmap);
    return;
  }
  // <> on a whole value joins the ranges on either side of it: for Grp <> 3 over 1, 3 and 5, the
  // first marks 1 and the second 5. The same key serves both calls because StrictRangeBitmap works
  // on a copy.
  StrictRangeBitmap(Bitmap, eoLT, low.data(), false, field, true);
  // The upper range needs its own bitmap: a range build clears the bitmap it is given, which would
  // lose the lower half.
  TDataBitmap above;
  above.SetBitCount(Bitmap.BitCount());
  StrictRangeBitmap(above, eoGT, low.data(), false, field, true);
  Bitmap.OrBits(above);
}

// Marks the records strictly below or above ValueKey, which is left unchanged. ValueKey must point
// to a full key buffer, since kMaxKeyBufferSize bytes are copied from it whatever the length of
// the key.
void TFilter::StrictRangeBitmap(TDataBitmap& Bitmap, TExpOperator Operator,
                                const std::uint8_t* ValueKey, bool IsNull,
                                const TFieldDefinition& Field, bool SplitFlag) {
  TDataCursor& cursor = *FDataCursor;
  const std::int32_t keyBytes = GetFieldKeySize(Field);
  TKeyBuffer low, high{};
  std::memcpy(low.data(), ValueKey, kMaxKeyBufferSize);
  if (!cursor.StrictRangeByCollation(Field, IsNull)) {
    cursor.BuildConditionKeys(Operator, Field.DataType, SplitFlag, IsNull, high.data(), low.data(),
                              0, keyBytes);
    cursor.SetRangeBits(low.data(), high.data(), Bitmap);
    return;
  }
  // Under a collation the key next to a text is not one character step
  // away: the inclusive range less the keys equal to the value.
  cursor.BuildConditionKeys(Operator == eoGT ? eoGE : eoLE, Field.DataType, SplitFlag, false,
                            high.data(), low.data(), 0, keyBytes);
  cursor.SetRangeBits(low.data(), high.data(), Bitmap);
  TKeyBuffer equalLow, equalHigh{};
  // Starts again from ValueKey, because low was handed to BuildConditionKeys as a buffer it may
  // rewrite.
  std::memcpy(equalLow.data(), ValueKey, kMaxKeyBufferSize);
  cursor.BuildConditionKeys(eoEQ, Field.DataType, false, false, equalHigh.data(), equalLow.data(),
                            0, keyBytes);
  TDataBitmap equal;
  equal.SetBitCount(Bitmap.BitCount());
  cursor.SetRangeBits(equalLow.data(), equalHigh.data(), equal);
  // For > 'b' over a, b and c the inclusive range holds b and c; the inverted equal set holds a
  // and c, and the AND leaves c. Free records set by the inversion drop out in the same AND, so
  // they need no clearing here.
  equal.NotBits();
  Bitmap.AndBits(equal);
}

// The upper bound comes before the lower one in the parameters, the reverse of their order in the
// condition's arguments.
void TFilter::BuildBetweenBitmap(TDataBitmap& Bitmap, TExpOperator Operator, TExpToken* UpperToken,
                                 TExpToken* LowerToken, TExpToken* FieldToken) {
  TDataCursor& cursor = *FDataCursor;
  const TFieldDefinition& field = *cursor.FilterFieldDefinition(FieldToken->FFieldNumber);
  const std::int32_t keyBytes = GetFieldKeySize(field);
  TKeyBuffer lower, upper;
  const bool lowerNull = !ConstantKey(LowerToken, FieldToken, lower.data());
  const bool upperNull = !ConstantKey(UpperToken, FieldToken, upper.data());
  // With just one null bound, types other than text match nothing, under NOT BETWEEN as well. Text
  // goes on with the null bound's zeroed key.
  if (field.DataType != dtString && lowerNull != upperNull) {
    Bitmap.ClearBits();
    return;
  }
  // Outside the bounds means below the lower or above the upper: NOT BETWEEN 3 AND 5 over 1 to 6
  // gives 1 and 2, then 6.
  if (Operator == eoNOTBETWEEN) {
    StrictRangeBitmap(Bitmap, eoLT, lower.data(), lowerNull, field, true);
    TDataBitmap above;
    above.SetBitCount(Bitmap.BitCount());
    StrictRangeBitmap(above, eoGT, upper.data(), upperNull, field, true);
    Bitmap.OrBits(above);
    return;
  }
  cursor.BuildConditionKeys(eoBETWEEN, field.DataType, false, lowerNull && upperNull, upper.data(),
                            lower.data(), 0, keyBytes);
  cursor.SetRangeBits(lower.data(), upper.data(), Bitmap);
}

// Finds the records that hold all the searched words, by intersecting one key range a word. The
// text index must be current.
void TFilter::BuildTextSearchBitmap(TDataBitmap& Bitmap, std::uint16_t FieldNum,
                                    std::int32_t WordBufferSize, const char* WordBuffer,
                                    const std::string& FieldName) {
  TDataCursor& cursor = *FDataCursor;
  Bitmap.ClearBits();
  TLocaleStringList words;
  GetDataEngine().BuildWordList(cursor.TableName(), FieldName, WordBuffer, WordBufferSize, words,
                                cursor.TextSpaceChars(), cursor.TextIncludeChars(), false, true);
  const TLocaleStringList& stopWords = cursor.TextStopWords();
  bool first = true;
  bool barePrefix = false;
  TDataBitmap scratch;
  scratch.SetBitCount(Bitmap.BitCount());
  for (std::int32_t i = 0; i < words.Count(); ++i) {
    std::string word = words[i];
    // Stop words are looked up before a trailing star is removed, so a prefix search is compared
    // with its star still on.
    if (stopWords.IndexOf(word) >= 0) continue;
    std::int32_t prefix = 0;
    // A trailing star asks for a prefix: "tab*" becomes "tab" with a prefix length of 3.
    if (!word.empty() && word.back() == '*') {
      word.pop_back();
      prefix = static_cast<std::int32_t>(word.size());
      // A lone star has no prefix to look for and is passed over. It is remembered so that a
      // search with nothing else in it stays empty instead of finding every record.
      if (prefix == 0) {
        barePrefix = true;
        continue;
      }
    }
    TKeyBuffer low{}, high{};
    cursor.TextSearchKey(FieldNum, word, low.data());
    cursor.BuildConditionKeys(eoEQ, dtString, false, false, high.data(), low.data(), prefix, 63);
    cursor.SetRangeBits(low.data(), high.data(), scratch);
    // The first word has to replace the cleared bitmap; an AND with it would always give nothing.
    if (first) Bitmap.Assign(scratch);
    else Bitmap.AndBits(scratch);
    first = false;
  }
  // A search of stop words alone asks for no word: the word test finds
  // every record, and so does the index.
  if (first && !barePrefix) {
    Bitmap.SetBits();
    ClearFreeRecords(Bitmap);
  }
}

// UpperOperator decides what the incoming bits mean to the scan: under eoAND they limit the
// records tested, otherwise the bitmap is filled first.
void TFilter::ScanBitmap(TDataBitmap& Bitmap, TExpToken* Token, TExpOperator UpperOperator) {
  FDataCursor->ScanRecords(Bitmap, Token, nullptr, nullptr, UpperOperator);
}

void TFilter::ClearFreeRecords(TDataBitmap& Bitmap) { FDataCursor->ClearFreeRecordBits(Bitmap); }

// Tells whether a build overwrites the bitmap whatever it held before. Only the root token is
// looked at, and false is the answer whenever old bits could still matter.
bool TFilter::UpdateWritesEveryBit() const {
  // Callback filters and every condition below end in a record scan, which
  // fills the bitmap first when the upper operator is not eoAND, or in a
  // build that clears it first (key ranges, text searches, constants).
  if (FIsCallbackFilter) return true;
  const TExpToken* T = FFilterTokens;
  if (T == nullptr) return false;
  switch (T->FTokenType) {
    case etUNARY:
      return false;
    // AND intersects its result with the incoming bits and OR copies them to its left side, so
    // neither is independent of them.
    case etBINARY:
      return T->FTokenOperator != eoAND && T->FTokenOperator != eoOR;
    case etEXTBINARY:
      // An IN over an empty list leaves the incoming bits as they are.
      return T->FTokenOperator != eoIN && T->FTokenOperator != eoNOTIN;
    default:
      return true;
  }
}

// UpperOperator is the operator of the node above T. A node served by an index ignores the
// incoming bits and may return records outside them, so an AND above must intersect the result
// itself. An empty bitmap or a null token changes nothing.
void TFilter::BuildBitmap(TDataBitmap& Bitmap, TExpToken* T, TExpOperator UpperOperator) {
  if (Bitmap.BitCount() == 0 || T == nullptr) return;
  TDataCursor& cursor = *FDataCursor;
  // A condition without fields has one answer for all records, so it is evaluated once, without a
  // record.
  if (!ExpTokensReferenceFields(T)) {
    EvaluateExpTokens(T, nullptr, &cursor, &TDataCursor::GetFilterFieldValue,
                      cursor.LocaleIDValue());
    std::int16_t word = 0;
    std::memcpy(&word, T->FValue, sizeof(word));
    // False clears everything. True under an AND keeps the incoming bits as they are, since
    // filling them would bring back records already ruled out; elsewhere it selects every record
    // in use.
    if (NormalizeBoolean(word) == 0) {
      Bitmap.ClearBits();
    } else if (UpperOperator != eoAND) {
      Bitmap.SetBits();
      ClearFreeRecords(Bitmap);
    }
    return;
  }
  if (T->FOptimizeLevel == olNone) {
    ScanBitmap(Bitmap, T, UpperOperator);
    return;
  }
  // A condition served by the index whose first field is Field.
  auto onIndexOf = [&](TExpToken* Field, bool CaseInsensitive, auto Build) {
    // The keeper lives until Build has finished, so the builders run on the chosen index. A false
    // return means no index fits and Bitmap is untouched, ready for the scan.
    TIndexPosKeeper keep(cursor);
    if (!cursor.ChangeToIndexForFields(Field->FFieldNumber, CaseInsensitive, false)) return false;
    Build();
    return true;
  };
  switch (T->FTokenType) {
    case etUNARY: {
      // The operand is built under eoNOT, so a scan below is not limited to the incoming records.
      // With records 1 to 4, 4 being free, an operand that finds 2 leaves 1 and 3 after inverting
      // and clearing.
      if (T->FTokenOperator == eoNOT) {
        TDataBitmap copy;
        copy.Assign(Bitmap);
        BuildBitmap(copy, T->FLeftExpToken, eoNOT);
        Bitmap.Assign(copy);
        Bitmap.NotBits();
        ClearFreeRecords(Bitmap);
        return;
      }
      if (T->FTokenOperator == eoMINUS || T->FTokenOperator == eoPLUS) {
        TDataBitmap copy;
        copy.Assign(Bitmap);
        BuildBitmap(copy, T->FLeftExpToken, T->FTokenOperator);
        Bitmap.Assign(copy);
        return;
      }
      break;
    }
    case etBINARY: {
      // The left side is cut back to the incoming bits, and its survivors are what the right side
      // starts from. If the left leaves 2, 4 and 6, a scan on the right tests those three only.
      if (T->FTokenOperator == eoAND) {
        TDataBitmap left;
        left.Assign(Bitmap);
        BuildBitmap(left, T->FLeftExpToken, eoAND);
        left.AndBits(Bitmap);
        TDataBitmap right;
        right.Assign(left);
        BuildBitmap(right, T->FRightExpToken, eoAND);
        right.AndBits(left);
        Bitmap.Assign(right);
        return;
      }
      if (T->FTokenOperator == eoOR) {
        TDataBitmap left;
        left.Assign(Bitmap);
        BuildBitmap(left, T->FLeftExpToken, eoOR);
        TDataBitmap right;
        // The copy gives right its bit count; filling it then drops the left side's bits, which
        // must not limit the right side.
        right.Assign(left);
        right.SetBits();
        BuildBitmap(right, T->FRightExpToken, eoOR);
        right.OrBits(left);
        Bitmap.Assign(right);
        return;
      }
      if (!IsComparison(T->FTokenOperator)) break;
      if (IsTextSearchToken(T->FLeftExpToken)) {
        TExpToken* words = T->FLeftExpToken->GetArgumentExpToken(0);
        TExpToken* field = T->FLeftExpToken->GetArgumentExpToken(1);
        if (words == nullptr || field == nullptr || field->FTokenType != etFIELD) break;
        // The text index is selected by its fixed position, not searched for by field.
        TIndexPosKeeper keep(cursor);
        cursor.InternalSetIndexPos(kTextIndexPos);
        BuildTextSearchBitmap(Bitmap, field->FFieldNumber, words->DataSize() - 1,
                              reinterpret_cast<const char*>(words->FValue), field->FFieldName);
        return;
      }
      TExpToken* field = OperandField(T->FLeftExpToken, T->FCaseInsensitive);
      // A constant that cannot be a key in the field's own type sends the comparison to the record
      // scan.
      if (field == nullptr || !KeyConstant(T->FRightExpToken, field)) break;
      if (onIndexOf(field, T->FCaseInsensitive, [&] {
            BuildConditionBitmap(Bitmap, T->FTokenOperator, 0, T->FRightExpToken, field);
          }))
        return;
      break;
    }
    case etCOMPARE: {
      const bool caseFunction = T->FCaseInsensitive && IsCaseFunctionOperand(T->FLeftExpToken);
      TExpToken* field = OperandField(T->FLeftExpToken, T->FCaseInsensitive);
      if (field == nullptr || !KeyConstant(T->FRightExpToken, field)) break;
      const bool ci = caseFunction ? true : T->FCaseInsensitive;
      // Tested before an index is sought, as no range would be exact here; with LocaleID 0 a
      // prefix can still use the index.
      if (PrefixNeedsRecords(cursor.LocaleIDValue(), field, T->FPartialLength & 0xFFFF)) break;
      if (onIndexOf(field, ci, [&] {
            BuildConditionBitmap(Bitmap, T->FTokenOperator, T->FPartialLength & 0xFFFF,
                                 T->FRightExpToken, field);
          }))
        return;
      break;
    }
    case etEXTBINARY: {
      const TExpOperator op = T->FTokenOperator;
      TExpToken* field = OperandField(T->GetArgumentExpToken(0), T->FCaseInsensitive);
      if (field == nullptr) break;
      if (op == eoIN || op == eoNOTIN) {
        // One item that cannot serve as a key sends the whole list to the scan.
        if (!KeyInItems(T, field)) break;
        if (onIndexOf(field, T->FCaseInsensitive, [&] {
              // Each item starts from these same bits, since Bitmap itself gathers the result from
              // the first item on.
              TDataBitmap incoming;
              incoming.Assign(Bitmap);
              TDataBitmap scratch;
              bool first = true;
              ForEachInItem(T, [&](TExpToken* item) {
                scratch.Assign(incoming);
                // IN joins equalities with OR, NOT IN intersects inequalities: NOT IN (1, 3) over
                // 1, 3 and 5 gives {3, 5} and {1, 5}, leaving 5.
                BuildConditionBitmap(scratch, op == eoIN ? eoEQ : eoNE, 0, item, field);
                if (first) Bitmap.Assign(scratch);
                else if (op == eoIN) Bitmap.OrBits(scratch);
                else Bitmap.AndBits(scratch);
                first = false;
              });
            }))
          return;
        break;
      }
      if (op == eoBETWEEN || op == eoNOTBETWEEN) {
        // Both bounds must serve as keys; one alone does not get the index used.
        if (!KeyConstant(T->GetArgumentExpToken(1), field) ||
            !KeyConstant(T->GetArgumentExpToken(2), field))
          break;
        if (onIndexOf(field, T->FCaseInsensitive, [&] {
              BuildBetweenBitmap(Bitmap, op, T->GetArgumentExpToken(2), T->GetArgumentExpToken(1),
                                 field);
            }))
          return;
      }
      break;
    }
    default:
      break;
  }
  // Conditions that left the switch without an index result end here with the incoming bits
  // intact, so under an AND only those records are evaluated.
  ScanBitmap(Bitmap, T, UpperOperator);
}

}  // namespace tarvel
