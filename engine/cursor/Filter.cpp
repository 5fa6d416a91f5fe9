#include "engine/cursor/Filter.h"

#include "engine/expr/ExpTree.h"

namespace tarvel {

TFilter::TFilter(TDataCursor* Owner, const std::string& Expression, TExpToken* NextToken,
                 bool FreeTokens, bool UseExisting, bool CalculateCosts, TClientData ClientFilterData,
                 pFilterFunction CallbackFilterFunction)
    : FDataCursor(Owner), FUseExistingBitmaps(UseExisting) {
  if (CallbackFilterFunction != nullptr) {
    FIsCallbackFilter = true;
    FClientData = ClientFilterData;
    FCallbackFunction = CallbackFilterFunction;
  } else {
    FFreeFilterTokens = FreeTokens;
    FFilterExpr = Expression;
    FFilterTokens = NextToken;
  }
}

TFilter::~TFilter() {
  if (FFreeFilterTokens) FreeExpTokens(FFilterTokens);
  FIsActive = false;
  FOptimizeLevel = olNone;
}

}  // namespace tarvel
