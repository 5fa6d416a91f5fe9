// TDataCursor: the filter optimizer. For every node of a filter's token
// tree it decides how far the table's indexes answer it (olFull, olPartial,
// olNone), and with costs requested estimates the records the node selects
// (from the lower-key counts of the chosen index: two descents per range)
// and the bytes its evaluation reads; AND chains are then reordered so that
// the cheapest condition is evaluated first.
//
// Terms: RU the table's PhysicalRecordsUsed, RS its PhysicalRecordSize, KS
// the KeySize of the index chosen for a condition; a full scan costs
// RU x RS bytes.

#include <algorithm>
#include <cstring>

#include "engine/base/FieldRoutines.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/LocaleStringList.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/FilterConditions.h"
#include "engine/expr/ExpTree.h"

namespace tarvel {

using namespace filtercond;
using cursorcalls::TIndexPosKeeper;

namespace {

bool IsUsed(TOptimizeLevel Level) { return Level == olPartial || Level == olFull; }

}  // namespace

// ---- levels ---------------------------------------------------------------------------------------

TOptimizeLevel TDataCursor::EvaluateAndOptimizeLevels(TOptimizeLevel LeftLevel,
                                                      TOptimizeLevel RightLevel) {
  if (LeftLevel == olFull && RightLevel == olFull) return olFull;
  if (LeftLevel == olNone && RightLevel == olNone) return olNone;
  return olPartial;
}

TOptimizeLevel TDataCursor::EvaluateOrOptimizeLevels(TOptimizeLevel LeftLevel,
                                                     TOptimizeLevel RightLevel) {
  if (LeftLevel == olNone || RightLevel == olNone) return olNone;
  if (LeftLevel == olFull && RightLevel == olFull) return olFull;
  return olPartial;
}

bool TDataCursor::FieldInTextIndex(std::uint16_t FieldNum) const {
  const TIndexDefinition& text = GetIndexDefinition(kTextIndexPos);
  for (std::int32_t i = 0; i < text.KeyFieldCount && i < kMaxKeyFields; ++i)
    if (text.KeyFields[i] == FieldNum) return true;
  return false;
}

std::int64_t TDataCursor::IndexedConditionCost(std::int32_t Count) const {
  std::int64_t cost = std::int64_t{FKeySize} * Count;
  if (FKeyCompressionType == icNone) cost += static_cast<std::int64_t>(static_cast<double>(cost) * 0.4);
  else cost += static_cast<std::int64_t>(static_cast<double>(cost) * 0.3);
  return cost;
}

TOptimizeLevel TDataCursor::GetExpressionOptimizeLevel(TExpToken* T, bool CalculateCosts) {
  if (T == nullptr) return olNone;
  const std::int64_t RU = FDataTable->PhysicalRecordsUsed();
  const std::int64_t RS = PhysicalRecordSize();
  if (!ExpTokensReferenceFields(T)) {
    if (CalculateCosts) {
      T->FOptimizeCount = static_cast<std::int32_t>(RU);
      T->FOptimizeCost = RU * RS;
    }
    T->FOptimizeLevel = olFull;
    return olFull;
  }
  TIndexPosKeeper keep(*this);
  if (CalculateCosts) {
    T->FOptimizeCount = static_cast<std::int32_t>(RU);
    T->FOptimizeCost = RU * RS;
  }
  TOptimizeLevel level = olNone;
  // A condition served by an index: its count and cost on that index.
  auto indexed = [&](auto Count) {
    level = olFull;
    if (!CalculateCosts) return;
    T->FOptimizeCount = FNoKeyStatistics ? 0 : Count();
    T->FOptimizeCost = IndexedConditionCost(T->FOptimizeCount);
  };
  switch (T->FTokenType) {
    case etUNARY: {
      TExpToken* operand = T->FLeftExpToken;
      if (operand == nullptr) break;
      const TOptimizeLevel l = GetExpressionOptimizeLevel(operand, CalculateCosts);
      if (T->FTokenOperator == eoNOT) {
        if (IsUsed(l)) {
          level = olPartial;
          if (CalculateCosts) {
            T->FOptimizeCount = operand->FOptimizeCount;
            T->FOptimizeCost = operand->FOptimizeCost + RS * operand->FOptimizeCount;
          }
        }
      } else if (T->FTokenOperator == eoMINUS || T->FTokenOperator == eoPLUS) {
        level = l;
        if (CalculateCosts) {
          T->FOptimizeCount = operand->FOptimizeCount;
          T->FOptimizeCost = operand->FOptimizeCost;
        }
      }
      break;
    }
    case etBINARY: {
      if (T->FTokenOperator == eoAND || T->FTokenOperator == eoOR) {
        TExpToken* left = T->FLeftExpToken;
        TExpToken* right = T->FRightExpToken;
        if (left == nullptr || right == nullptr) break;
        GetExpressionOptimizeLevel(left, CalculateCosts);
        GetExpressionOptimizeLevel(right, CalculateCosts);
        if (!CalculateCosts) {
          level = T->FTokenOperator == eoAND
                      ? EvaluateAndOptimizeLevels(left->FOptimizeLevel, right->FOptimizeLevel)
                      : EvaluateOrOptimizeLevels(left->FOptimizeLevel, right->FOptimizeLevel);
          break;
        }
        if (T->FTokenOperator == eoAND) {
          if (left->FOptimizeCost == right->FOptimizeCost) {
            T->FOptimizeCount = std::min(left->FOptimizeCount, right->FOptimizeCount);
            T->FOptimizeCost = left->FOptimizeCost;
            level = EvaluateAndOptimizeLevels(left->FOptimizeLevel, right->FOptimizeLevel);
            break;
          }
          TExpToken* a = left->FOptimizeCost < right->FOptimizeCost ? left : right;
          TExpToken* b = a == left ? right : left;
          if (static_cast<std::int64_t>(a->FOptimizeCount) * RS < b->FOptimizeCost) {
            // B is evaluated by reading only the records A leaves.
            b->FOptimizeLevel = olNone;
            b->FOptimizeCount = a->FOptimizeCount;
            b->FOptimizeCost = static_cast<std::int64_t>(a->FOptimizeCount) * RS;
          }
          T->FOptimizeCount = std::min(left->FOptimizeCount, right->FOptimizeCount);
          T->FOptimizeCost = left->FOptimizeCost + right->FOptimizeCost;
          level = EvaluateAndOptimizeLevels(left->FOptimizeLevel, right->FOptimizeLevel);
        } else {
          level = EvaluateOrOptimizeLevels(left->FOptimizeLevel, right->FOptimizeLevel);
          if (IsUsed(level)) {
            T->FOptimizeCount = left->FOptimizeCount + right->FOptimizeCount;
            T->FOptimizeCost = left->FOptimizeCost + right->FOptimizeCost;
          }
        }
        break;
      }
      if (!IsComparison(T->FTokenOperator)) break;
      TExpToken* right = T->FRightExpToken;
      if (IsTextSearchToken(T->FLeftExpToken)) {
        TExpToken* words = T->FLeftExpToken->GetArgumentExpToken(0);
        TExpToken* field = T->FLeftExpToken->GetArgumentExpToken(1);
        if (right == nullptr || right->FTokenType != etCONST || words == nullptr ||
            field == nullptr || field->FTokenType != etFIELD || !FieldInTextIndex(field->FFieldNumber))
          break;
        InternalSetIndexPos(kTextIndexPos);
        indexed([&] {
          return GetTextSearchOptimizationCount(field->FFieldNumber, field->FFieldName,
                                                reinterpret_cast<const char*>(words->FValue),
                                                words->DataSize() - 1);
        });
        break;
      }
      TExpToken* field = OperandField(T->FLeftExpToken, T->FCaseInsensitive);
      if (field == nullptr || !KeyConstant(right, field)) break;
      if (!ChangeToIndexForFields(field->FFieldNumber, IsCaseFunctionOperand(T->FLeftExpToken),
                                  false))
        break;
      indexed([&] { return GetOptimizationCount(T->FTokenOperator, field, right, 0); });
      break;
    }
    case etCOMPARE: {
      TExpToken* right = T->FRightExpToken;
      TExpToken* field = OperandField(T->FLeftExpToken, T->FCaseInsensitive);
      if (field == nullptr || !KeyConstant(right, field)) break;
      const bool ci = IsCaseFunctionOperand(T->FLeftExpToken) ? true : T->FCaseInsensitive;
      const std::int32_t partial = T->FPartialLength & 0xFFFF;
      if (PrefixNeedsRecords(FLocaleID, field, partial)) break;
      if (!ChangeToIndexForFields(field->FFieldNumber, ci, false)) break;
      indexed([&] { return GetOptimizationCount(T->FTokenOperator, field, right, partial); });
      if (T->FTokenOperator == eoNE && partial > 0) {
        level = olPartial;
        if (CalculateCosts) T->FOptimizeCost += RS * T->FOptimizeCount;
      }
      break;
    }
    case etEXTBINARY: {
      const TExpOperator op = T->FTokenOperator;
      TExpToken* field = OperandField(T->GetArgumentExpToken(0), T->FCaseInsensitive);
      if (field == nullptr) break;
      const bool ci = IsCaseFunctionOperand(T->GetArgumentExpToken(0));
      if (op == eoIN || op == eoNOTIN) {
        if (!KeyInItems(T, field) || !ChangeToIndexForFields(field->FFieldNumber, ci, false))
          break;
        indexed([&] {
          std::int32_t count = 0;
          ForEachInItem(T, [&](TExpToken* item) {
            count += GetOptimizationCount(op == eoIN ? eoEQ : eoNE, field, item, 0);
          });
          return count;
        });
      } else if (op == eoBETWEEN || op == eoNOTBETWEEN) {
        TExpToken* lower = T->GetArgumentExpToken(1);
        TExpToken* upper = T->GetArgumentExpToken(2);
        if (!KeyConstant(lower, field) || !KeyConstant(upper, field) ||
            !ChangeToIndexForFields(field->FFieldNumber, ci, false))
          break;
        indexed([&] {
          return std::min(GetOptimizationCount(eoGE, field, lower, 0),
                          GetOptimizationCount(eoLE, field, upper, 0));
        });
      }
      break;
    }
    default:
      break;
  }
  T->FOptimizeLevel = level;
  return level;
}

// ---- the index of a condition ---------------------------------------------------------------------

bool TDataCursor::ChangeToIndexForFields(std::uint16_t FieldNum, bool IsCaseInsensitive,
                                         bool AnyIndex) {
  std::int32_t best = -1;
  std::int32_t bestSize = 0;
  // FieldNum names the table's field, also under a field mapping.
  const TFieldDefinition* field = FilterFieldDefinition(FieldNum);
  const bool isString = field != nullptr && field->DataType == dtString;
  for (std::int32_t pos = 0; pos <= IndexCount(); ++pos) {
    const TIndexDefinition& index = GetIndexDefinition(static_cast<std::uint8_t>(pos));
    if (index.KeyFieldCount < 1 || index.KeyFields[0] != FieldNum) continue;
    if (!AnyIndex && (index.KeyCaseInsensitive != 0) != IsCaseInsensitive && isString) continue;
    if (best < 0 || index.KeySize < bestSize) {
      best = pos;
      bestSize = index.KeySize;
    }
  }
  if (best < 0) return false;
  InternalSetIndexPos(static_cast<std::uint8_t>(best));
  return true;
}

// ---- counts -------------------------------------------------------------------------------------------

std::int32_t TDataCursor::GetOptimizationCount(TExpOperator Operator, TExpToken* FieldToken,
                                               TExpToken* ConstantToken,
                                               std::int32_t PartialLength) {
  const TFieldDefinition& field = *FilterFieldDefinition(FieldToken->FFieldNumber);
  const bool isString = field.DataType == dtString;
  const std::int32_t keyBytes = GetFieldKeySize(field);
  const bool isNull = ConstantToken == nullptr || ConstantToken->FIsNull;
  if (isNull && ((!isString && (Operator == eoGT || Operator == eoLT)) ||
                 (isString && Operator == eoLT)))
    return 0;
  // Only the current index's key is read (the field leads it): the rest of
  // the buffers is left as it is.
  TKeyBuffer low, high;
  const auto used = static_cast<std::size_t>(
      std::min<std::int32_t>(std::max<std::int32_t>(FKeySize, 1 + keyBytes), kMaxKeyBufferSize));
  std::memset(low.data(), 0, used);
  std::memset(high.data(), 0, used);
  if (!isNull) {
    low[0] = 1;
    FieldToKey(field, ConstantToken->FValue, low.data(), FLocaleID, FKeyCaseInsensitive && isString);
  }
  if (Operator == eoNE && !isNull && PartialLength > 0) {
    BuildConditionKeys(eoNE, field.DataType, false, false, high.data(), low.data(), PartialLength,
                       keyBytes);
    return FDataTable->PhysicalRecordsUsed() - CountKeysInRange(low.data(), high.data());
  }
  if (Operator == eoNE && !isNull) {
    return CountStrictRange(eoLT, low.data(), false, field, true) +
           CountStrictRange(eoGT, low.data(), false, field, true);
  }
  if ((Operator == eoGT || Operator == eoLT) && !isNull)
    return CountStrictRange(Operator, low.data(), false, field, false);
  BuildConditionKeys(Operator, field.DataType, false, isNull, high.data(), low.data(),
                     PartialLength, keyBytes);
  return CountKeysInRange(low.data(), high.data());
}

bool TDataCursor::StrictRangeByCollation(const TFieldDefinition& Field, bool IsNull) const {
  return FLocaleID != 0 && Field.DataType == dtString && !IsNull;
}

std::int32_t TDataCursor::CountStrictRange(TExpOperator Operator, const std::uint8_t* ValueKey,
                                           bool IsNull, const TFieldDefinition& Field,
                                           bool SplitFlag) {
  const std::int32_t keyBytes = GetFieldKeySize(Field);
  TKeyBuffer low, high{};
  std::memcpy(low.data(), ValueKey, kMaxKeyBufferSize);
  if (!StrictRangeByCollation(Field, IsNull)) {
    BuildConditionKeys(Operator, Field.DataType, SplitFlag, IsNull, high.data(), low.data(), 0,
                       keyBytes);
    return CountKeysInRange(low.data(), high.data());
  }
  BuildConditionKeys(Operator == eoGT ? eoGE : eoLE, Field.DataType, SplitFlag, false, high.data(),
                     low.data(), 0, keyBytes);
  TKeyBuffer equalLow, equalHigh{};
  std::memcpy(equalLow.data(), ValueKey, kMaxKeyBufferSize);
  BuildConditionKeys(eoEQ, Field.DataType, false, false, equalHigh.data(), equalLow.data(), 0,
                     keyBytes);
  return CountKeysInRange(low.data(), high.data()) -
         CountKeysInRange(equalLow.data(), equalHigh.data());
}

std::int32_t TDataCursor::GetTextSearchOptimizationCount(std::uint16_t FieldNum,
                                                         const std::string& FieldName,
                                                         const char* WordBuffer,
                                                         std::int32_t WordBufferSize) {
  TLocaleStringList words;
  GetDataEngine().BuildWordList(TableName(), FieldName, WordBuffer, WordBufferSize, words,
                                TextSpaceChars(), TextIncludeChars(), false, true);
  const TLocaleStringList& stopWords = TextStopWords();
  std::int32_t result = -1;
  for (std::int32_t i = 0; i < words.Count(); ++i) {
    std::string word = words[i];
    if (stopWords.IndexOf(word) >= 0) continue;
    std::int32_t prefix = 0;
    if (!word.empty() && word.back() == '*') {
      word.pop_back();
      prefix = static_cast<std::int32_t>(word.size());
      if (prefix == 0) continue;
    }
    TKeyBuffer low{}, high{};
    TextSearchKey(FieldNum, word, low.data());
    BuildConditionKeys(eoEQ, dtString, false, false, high.data(), low.data(), prefix, 63);
    const std::int32_t count = CountKeysInRange(low.data(), high.data());
    result = result < 0 ? count : std::min(result, count);
  }
  return result < 0 ? 0 : result;
}

void TDataCursor::TextSearchKey(std::uint16_t FieldNum, const std::string& Word,
                                std::uint8_t* Key) {
  std::memset(Key, 0, kTextIndexKeySize);
  Key[0] = 1;
  Key[1] = static_cast<std::uint8_t>(FieldNum >> 8);
  Key[2] = static_cast<std::uint8_t>(FieldNum & 0xFF);
  char text[64] = {};
  const std::size_t length = std::min<std::size_t>(Word.size(), 60);
  std::memcpy(text, Word.data(), length);
  LocaleUpperCase(FLocaleID, text);
  std::memcpy(Key + 3, text, length);
}

// ---- rewriting AND chains cheapest first ------------------------------------------------------

TExpToken* TDataCursor::CompareCosts(TExpToken* LeftToken, TExpToken* RightToken, bool UseCosts) {
  const TOptimizeLevel l = LeftToken->FOptimizeLevel;
  const TOptimizeLevel r = RightToken->FOptimizeLevel;
  if (UseCosts && LeftToken->FOptimizeCost != RightToken->FOptimizeCost) {
    if (RightToken->FOptimizeCost < LeftToken->FOptimizeCost &&
        (r != olNone || (l == olNone && r == olNone)))
      return RightToken;
    return LeftToken;
  }
  if ((l == olNone && IsUsed(r)) || (l == olPartial && r == olFull)) return RightToken;
  return LeftToken;
}

TExpToken* TDataCursor::GetSmallestCost(TExpToken* UpperToken, TExpToken* NextToken,
                                        bool UseCosts) {
  if (NextToken->FTokenType == etBINARY && NextToken->FTokenOperator == eoAND &&
      NextToken->FLeftExpToken != nullptr && NextToken->FRightExpToken != nullptr) {
    for (TExpToken* operand : {NextToken->FLeftExpToken, NextToken->FRightExpToken}) {
      operand->FUpperExpToken = NextToken;
      operand->FLevel = NextToken->FLevel + 1;
    }
    NextToken->FUpperExpToken = UpperToken;
    return CompareCosts(GetSmallestCost(NextToken, NextToken->FLeftExpToken, UseCosts),
                        GetSmallestCost(NextToken, NextToken->FRightExpToken, UseCosts), UseCosts);
  }
  NextToken->FUpperExpToken = UpperToken;
  return NextToken;
}

bool TDataCursor::RewriteExpression(TExpToken* T, bool UseCosts) {
  if (T == nullptr) return false;
  T->FLevel = 1;
  if (T->FTokenType != etBINARY || T->FTokenOperator != eoAND || T->FLeftExpToken == nullptr ||
      T->FRightExpToken == nullptr)
    return false;
  T->FLeftExpToken->FLevel = 2;
  T->FRightExpToken->FLevel = 2;
  T->FLeftExpToken->FUpperExpToken = T;
  T->FRightExpToken->FUpperExpToken = T;
  TExpToken* L = GetSmallestCost(T, T->FLeftExpToken, UseCosts);
  TExpToken* R = GetSmallestCost(T, T->FRightExpToken, UseCosts);
  TExpToken* W = CompareCosts(L, R, UseCosts);
  bool rewritten = false;
  if (W == L) {
    if (R->FLevel < L->FLevel) {
      SwapExpTokenPositions(*L, *R);
      SwapExpTokenOperands(*T);
      rewritten = true;
    }
  } else {
    if (L->FLevel < R->FLevel) SwapExpTokenPositions(*L, *R);
    else SwapExpTokenOperands(*T);
    rewritten = true;
  }
  const bool left = RewriteExpression(T->FLeftExpToken, UseCosts);
  const bool right = RewriteExpression(T->FRightExpToken, UseCosts);
  return rewritten || left || right;
}

}  // namespace tarvel
