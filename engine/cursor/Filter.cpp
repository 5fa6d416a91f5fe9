#include "engine/cursor/Filter.h"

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

void TFilter::ResetFilterExpression(std::uint8_t* RecordBuffer, TClientData ClientData,
                                    pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  (void)RecordBuffer;
  std::vector<TExpToken*> pending;
  if (FFilterTokens != nullptr) pending.push_back(FFilterTokens);
  while (!pending.empty()) {
    TExpToken* token = pending.back();
    pending.pop_back();
    switch (token->FTokenType) {
      case etUNARY:
        if (token->FLeftExpToken) pending.push_back(token->FLeftExpToken);
        break;
      case etBINARY: case etCOMPARE:
        if (token->FLeftExpToken) pending.push_back(token->FLeftExpToken);
        if (token->FRightExpToken) pending.push_back(token->FRightExpToken);
        break;
      case etEXTBINARY: case etFUNC:
        for (TExpToken* argument : token->FArgumentExpTokens)
          if (argument) pending.push_back(argument);
        break;
      case etCONST:
        if (token->FParamExpToken != nullptr) {
          TExpToken* value = EvaluateToConstToken(*token, *token->FParamExpToken, nullptr,
                                                  ClientData, FieldCallback, LocaleID);
          token->CopyValue(*value);
          FreeExpTokens(value);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace tarvel
