#pragma once
// TFilter: one filter of a table cursor, an expression or a callback, with
// the bitmap of the records that pass it (local cursors).
//
// The cursor owns its filters (TDataCursor::FFilters, in evaluation order);
// a filter handle given to callers is the TFilter reference. An expression
// filter frees its token tree when FreeFilterTokens is set.
//
// The building of bitmaps (Update, VerifyRecord, BuildBitmap ...) comes with
// the filters issue; this header fixes the object's state so that the
// cursor can hold filters.

#include <cstdint>
#include <string>

#include "engine/base/DataBitmap.h"
#include "engine/base/DataEngine.h"
#include "engine/cursor/CursorTypes.h"

namespace tarvel {

class TDataCursor;
class TExpToken;

class TFilter {
 public:
  // A callback filter when CallbackFilterFunction is set, else an
  // expression filter over NextToken (owned when FreeTokens).
  TFilter(TDataCursor* Owner, const std::string& Expression, TExpToken* NextToken,
          bool FreeTokens, bool UseExisting, bool CalculateCosts, TClientData ClientFilterData,
          pFilterFunction CallbackFilterFunction);
  // Frees the token tree when FreeFilterTokens.
  ~TFilter();
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  TDataCursor* DataCursor() const { return FDataCursor; }
  bool IsCallbackFilter() const { return FIsCallbackFilter; }
  bool IsActive() const { return FIsActive; }
  void Activate() { FIsActive = true; }
  void Deactivate() { FIsActive = false; }
  TOptimizeLevel OptimizeLevel() const { return FOptimizeLevel; }
  void SetOptimizeLevel(TOptimizeLevel Value) { FOptimizeLevel = Value; }
  bool UseExistingBitmaps() const { return FUseExistingBitmaps; }
  const std::string& FilterExpr() const { return FFilterExpr; }
  TExpToken* FilterTokens() const { return FFilterTokens; }
  TDataBitmap& FilterBitmap() { return FFilterBitmap; }
  bool Rewritten() const { return FRewritten; }
  void SetRewritten(bool Value) { FRewritten = Value; }
  TClientData ClientData() const { return FClientData; }
  void SetClientData(TClientData Value) { FClientData = Value; }
  pFilterFunction CallbackFunction() const { return FCallbackFunction; }
  std::int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(std::int32_t Value) { FRemoteID = Value; }

 private:
  TDataCursor* FDataCursor;
  bool FFreeFilterTokens = false;
  std::string FFilterExpr;
  TExpToken* FFilterTokens = nullptr;
  TClientData FClientData = nullptr;
  pFilterFunction FCallbackFunction = nullptr;
  TDataBitmap FFilterBitmap;
  bool FIsActive = false;
  bool FIsCallbackFilter = false;
  TOptimizeLevel FOptimizeLevel = olNone;
  bool FUseExistingBitmaps = false;
  std::int32_t FRemoteID = 0;
  bool FRewritten = false;
};

}  // namespace tarvel
