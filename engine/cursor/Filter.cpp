#include "engine/cursor/Filter.h"

#include <algorithm>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/FilterFolding.h"

namespace tarvel {

TFilter::TFilter(TDataCursor* Owner, const std::string& Expression, TExpToken* NextToken,
                 bool FreeTokens, bool UseExisting, bool CalculateCosts, TClientData ClientFilterData,
                 pFilterFunction CallbackFilterFunction)
    : FDataCursor(Owner), FUseExistingBitmaps(UseExisting) {
  if (CallbackFilterFunction != nullptr) {
    FIsCallbackFilter = true;
    FClientData = ClientFilterData;
    FCallbackFunction = CallbackFilterFunction;
    FOptimizeLevel = olNone;
    return;
  }
  FFreeFilterTokens = FreeTokens;
  FFilterExpr = Expression;
  FFilterTokens = NextToken;
  if (Owner->IsRemote()) {
    FOptimizeLevel = olNone;
    return;
  }
  FOptimizeLevel = Owner->GetExpressionOptimizeLevel(FFilterTokens, CalculateCosts);
  FRewritten = Owner->RewriteExpression(FFilterTokens, CalculateCosts);
  if (FRewritten) FOptimizeLevel = Owner->GetExpressionOptimizeLevel(FFilterTokens, CalculateCosts);
}

TFilter::~TFilter() {
  if (FFreeFilterTokens) FreeExpTokens(FFilterTokens);
  FIsActive = false;
  FOptimizeLevel = olNone;
}

void TFilter::Update(TExpOperator UpperOperator) {
  if (FIsCallbackFilter) {
    FOptimizeLevel = olNone;
    FDataCursor->ScanRecords(FFilterBitmap, nullptr, FCallbackFunction, FClientData,
                             UpperOperator);
    return;
  }
  BuildBitmap(FFilterBitmap, FFilterTokens, UpperOperator);
}

bool TFilter::VerifyRecord(std::int32_t RecordToVerify, const std::uint8_t* RecordBuffer) {
  FFilterBitmap.SetBitCount(FDataCursor->PhysicalRecordsUsed());
  if (RecordToVerify < 1 || RecordToVerify > FFilterBitmap.BitCount()) return false;
  FFilterBitmap.SetBit(RecordToVerify);
  // The evaluator writes only into the tree's tokens; the record is read.
  auto* buffer = const_cast<std::uint8_t*>(RecordBuffer);
  return FDataCursor->EvaluateRecord(buffer, RecordToVerify, FCallbackFunction, FClientData,
                                     FFilterTokens, FFilterBitmap);
}

void TFilter::DeleteRecord(std::int32_t RecordDeleted) {
  if (RecordDeleted >= 1 && RecordDeleted <= FFilterBitmap.BitCount())
    FFilterBitmap.ClearBit(RecordDeleted);
}

namespace {

// Sets every bound constant under Token to its expression's value now,
// right operands and later arguments first.
void ResetBoundConstants(TExpToken* Token, TClientData ClientData,
                         pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  auto reset = [&](TExpToken* Operand) {
    if (Operand != nullptr) ResetBoundConstants(Operand, ClientData, FieldCallback, LocaleID);
  };
  switch (Token->FTokenType) {
    case etUNARY:
      reset(Token->FLeftExpToken);
      break;
    case etBINARY: case etCOMPARE:
      reset(Token->FRightExpToken);
      reset(Token->FLeftExpToken);
      break;
    case etEXTBINARY: case etFUNC:
      for (auto argument = Token->FArgumentExpTokens.rbegin();
           argument != Token->FArgumentExpTokens.rend(); ++argument)
        reset(*argument);
      break;
    case etCONST:
      if (Token->FParamExpToken != nullptr)
        EvaluateIntoConstToken(*Token, *Token->FParamExpToken, nullptr, ClientData, FieldCallback,
                               LocaleID);
      break;
    default:
      break;
  }
}

}  // namespace

void TFilter::ResetFilterExpression(std::uint8_t* RecordBuffer, TClientData ClientData,
                                    pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  (void)RecordBuffer;
  if (FFilterTokens != nullptr)
    ResetBoundConstants(FFilterTokens, ClientData, FieldCallback, LocaleID);
}

namespace {

void AppendBoundValues(const TExpToken* Token, std::string& Values) {
  switch (Token->FTokenType) {
    case etUNARY:
      if (Token->FLeftExpToken) AppendBoundValues(Token->FLeftExpToken, Values);
      break;
    case etBINARY: case etCOMPARE:
      if (Token->FLeftExpToken) AppendBoundValues(Token->FLeftExpToken, Values);
      if (Token->FRightExpToken) AppendBoundValues(Token->FRightExpToken, Values);
      break;
    case etEXTBINARY: case etFUNC:
      for (const TExpToken* argument : Token->FArgumentExpTokens)
        if (argument) AppendBoundValues(argument, Values);
      break;
    case etCONST:
      if (Token->FParamExpToken != nullptr) {
        const std::int32_t size =
            Token->FIsNull || Token->FValue == nullptr ? 0 : std::max(Token->FDataSize, 0);
        Values.push_back(Token->FIsNull ? '\0' : '\1');
        Values.push_back(static_cast<char>(Token->FDataType));
        Values.append(reinterpret_cast<const char*>(&size), sizeof(size));
        Values.append(reinterpret_cast<const char*>(Token->FValue), static_cast<std::size_t>(size));
      }
      break;
    default:
      break;
  }
}

// The most bytes of bitmaps a filter keeps for earlier constant values.
constexpr std::size_t kKeptBitmapBytes = 1 << 20;

}  // namespace

void TFilter::TakeBoundValues() {
  FBoundValues.clear();
  if (FFilterTokens != nullptr) AppendBoundValues(FFilterTokens, FBoundValues);
}

const TDataBitmap* TFilter::KeptBitmap(const TKeptState& State) const {
  if (FKeptBitmaps.empty() || State != FKeptState) return nullptr;
  const auto found = FKeptBitmaps.find(FBoundValues);
  return found == FKeptBitmaps.end() ? nullptr : &found->second;
}

void TFilter::KeepBitmap(const TKeptState& State) {
  if (State != FKeptState) {
    FKeptBitmaps.clear();
    FKeptBytes = 0;
    FKeptState = State;
  }
  const std::size_t bytes =
      static_cast<std::size_t>(FFilterBitmap.BitCount()) / 8 + 1 + FBoundValues.size();
  if (FKeptBytes + bytes > kKeptBitmapBytes) return;
  auto [entry, added] = FKeptBitmaps.try_emplace(FBoundValues);
  if (!added) return;
  try {
    entry->second.Assign(FFilterBitmap);
  } catch (...) {
    FKeptBitmaps.erase(entry);  // no bitmap is kept half made
    throw;
  }
  FKeptBytes += bytes;
}

}  // namespace tarvel
