#pragma once
// TFilter: one filter of a table cursor, an expression or a callback, with
// the bitmap of the records that pass it (local cursors).
//
// The cursor owns its filters (TDataCursor::FFilters, in evaluation order);
// a filter handle given to callers is the TFilter reference. An expression
// filter frees its token tree when FreeFilterTokens is set.
//
// Bitmaps: one bit per physical record (1..PhysicalRecordsUsed), set for a
// record that passes. An expression filter's bitmap is built from its token
// tree (FilterBitmaps.cpp): the conditions the optimizer marked as served by
// an index become key ranges walked on that index, everything else is
// evaluated record by record, and AND, OR and NOT combine the parts; the
// result is exactly the set of records for which the expression evaluates
// true. The upper operator tells a node what the incoming bitmap means:
// eoAND when it already limits the records to examine (only those are
// evaluated), anything else when every record is to be examined.
//
// Threads: the cursor's thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/DataBitmap.h"
#include "engine/base/DataEngine.h"
#include "engine/base/FieldDefinition.h"
#include "engine/cursor/CursorTypes.h"
#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpressionEvaluator.h"

namespace tarvel {

class TDataCursor;
class TFieldConstantFilter;

class TFilter {
 public:
  // A callback filter when CallbackFilterFunction is set (level olNone),
  // else an expression filter over NextToken (owned when FreeTokens): on a
  // local cursor its optimise level is computed and its AND chains
  // reordered cheapest first (TDataCursor::GetExpressionOptimizeLevel,
  // RewriteExpression). Starts inactive with an empty bitmap.
  TFilter(TDataCursor* Owner, const std::string& Expression, TExpToken* NextToken,
          bool FreeTokens, bool UseExisting, bool CalculateCosts, TClientData ClientFilterData,
          pFilterFunction CallbackFilterFunction);
  // Frees the token tree when FreeFilterTokens.
  ~TFilter();
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  TDataCursor* DataCursor() const { return FDataCursor; }
  bool IsCallbackFilter() const { return FIsCallbackFilter; }
  // A record-bound callback filter: its answer for a record depends on
  // that record's values alone, so its bitmap, like an expression
  // filter's, stays valid until the table changes (TDataCursor::AddFilter).
  bool RecordBound() const { return FRecordBound; }
  void SetRecordBound(bool Value) { FRecordBound = Value; }
  bool IsActive() const { return FIsActive; }
  void Activate() { FIsActive = true; }
  void Deactivate() { FIsActive = false; }
  TOptimizeLevel OptimizeLevel() const { return FOptimizeLevel; }
  void SetOptimizeLevel(TOptimizeLevel Value) { FOptimizeLevel = Value; }
  bool UseExistingBitmaps() const { return FUseExistingBitmaps; }
  const std::string& FilterExpr() const { return FFilterExpr; }
  TExpToken* FilterTokens() const { return FFilterTokens; }
  // The tree stays with whoever gave it: this filter no longer frees it.
  void LeaveTokens() { FFreeFilterTokens = false; }
  TDataBitmap& FilterBitmap() { return FFilterBitmap; }
  bool Rewritten() const { return FRewritten; }
  void SetRewritten(bool Value) { FRewritten = Value; }
  TClientData ClientData() const { return FClientData; }
  void SetClientData(TClientData Value) { FClientData = Value; }
  pFilterFunction CallbackFunction() const { return FCallbackFunction; }
  // The batch form of the callback (none by default): when set, a
  // rebuild of the bitmap decides records a batch at a time through it.
  pFilterBatchFunction BatchFunction() const { return FBatchFunction; }
  void SetBatchFunction(pFilterBatchFunction Value) { FBatchFunction = Value; }
  std::int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(std::int32_t Value) { FRemoteID = Value; }

  // Recomputes the bitmap (its bit count already set by the cursor).
  void Update(TExpOperator UpperOperator);
  // Resizes the bitmap to PhysicalRecordsUsed, evaluates one record and
  // sets or clears its bit; answers whether it passes. A condition that
  // only compares integer fields with constants is tested on the record's
  // bytes (TFieldConstantFilter), made again after each rebuild of the
  // bitmap and each new binding of the constants.
  bool VerifyRecord(std::int32_t RecordToVerify, const std::uint8_t* RecordBuffer);
  void UpdateRecord(std::int32_t RecordToUpdate, const std::uint8_t* RecordBuffer) {
    VerifyRecord(RecordToUpdate, RecordBuffer);
  }
  void DeleteRecord(std::int32_t RecordDeleted);
  // Evaluates every constant's parameter expression once and copies the
  // result into the constant.
  void ResetFilterExpression(std::uint8_t* RecordBuffer, TClientData ClientData,
                             pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);
  // The state of the table a kept bitmap belongs to: the cursor's and the
  // table's update stamps and the table's record count.
  using TKeptState = std::array<std::int32_t, 7>;
  // Takes the values of the constants ResetFilterExpression re-evaluates,
  // as bytes (null flag, type, size, value of each, in tree order), as the
  // key of KeptBitmap and KeepBitmap.
  void TakeBoundValues();
  // The bitmap kept for those values under State; null when none.
  const TDataBitmap* KeptBitmap(const TKeptState& State) const;
  // Keeps the filter's bitmap for those values under State. Keeping one
  // forgets those kept under another state; a bitmap beyond the budget is
  // not kept.
  void KeepBitmap(const TKeptState& State);
  // The values TakeBoundValues took.
  const std::string& BoundValues() const { return FBoundValues; }
  // The form of the filter's tree, without the values of the constants
  // ResetFilterExpression re-evaluates: two filters of one form on the same
  // table give the same bitmap for the same values, so that the table may
  // keep its bitmaps for later statements (TDataTable::KeptFilterBitmap).
  // Empty when the tree holds a token the form does not describe
  // (functions, lists, sub-selects): such a filter keeps its own.
  const std::string& KeptForm();
  // The key of the table's kept bitmap for the values TakeBoundValues
  // took: the number the cursor's table gives KeptForm (asked once per
  // table), then those values.
  const std::string& TableKeptKey();

  // ---- bitmaps of a token tree (FilterBitmaps.cpp) ---------------------------------------
  void BuildBitmap(TDataBitmap& Bitmap, TExpToken* Token, TExpOperator UpperOperator);
  // True when Update with an upper operator other than eoAND writes every
  // bit of the bitmap without reading it: a callback filter, or a tree
  // whose top is a single condition (no AND, OR, NOT, sign or IN, whose
  // builds start from the incoming bits). Such a bitmap need not be filled
  // before the build.
  bool UpdateWritesEveryBit() const;
  // One indexable comparison on the current index (the field leads it).
  void BuildConditionBitmap(TDataBitmap& Bitmap, TExpOperator Operator,
                            std::int32_t PartialLength, TExpToken* ConstantToken,
                            TExpToken* FieldToken);
  void BuildBetweenBitmap(TDataBitmap& Bitmap, TExpOperator Operator, TExpToken* UpperToken,
                          TExpToken* LowerToken, TExpToken* FieldToken);
  void BuildTextSearchBitmap(TDataBitmap& Bitmap, std::uint16_t FieldNum,
                             std::int32_t WordBufferSize, const char* WordBuffer,
                             const std::string& FieldName);
  void ScanBitmap(TDataBitmap& Bitmap, TExpToken* Token, TExpOperator UpperOperator);
  // The records whose key's first field lies strictly below (eoLT) or
  // above (eoGT) the value key, on the current index.
  void StrictRangeBitmap(TDataBitmap& Bitmap, TExpOperator Operator, const std::uint8_t* ValueKey,
                         bool IsNull, const TFieldDefinition& Field, bool SplitFlag);
  void ClearFreeRecords(TDataBitmap& Bitmap);

 private:
  // The constants ResetFilterExpression re-evaluates, in the order it sets
  // them (right operands and later arguments first), found in the token
  // tree on first use: the tree keeps its shape while the filter lives.
  const std::vector<TExpToken*>& BoundConstants();
  // The tester of VerifyRecord on the record's bytes; null when the
  // condition has no such form (or the cursor computes fields).
  const TFieldConstantFilter* DirectTest();
  // The value key of a constant for the current index's first field
  // (not-null byte 1, then the value); false for a null constant.
  bool ConstantKey(TExpToken* ConstantToken, TExpToken* FieldToken, std::uint8_t* Key);

  TDataCursor* FDataCursor;
  bool FFreeFilterTokens = false;
  std::string FFilterExpr;
  TExpToken* FFilterTokens = nullptr;
  TClientData FClientData = nullptr;
  pFilterFunction FCallbackFunction = nullptr;
  pFilterBatchFunction FBatchFunction = nullptr;
  TDataBitmap FFilterBitmap;
  bool FIsActive = false;
  bool FIsCallbackFilter = false;
  bool FRecordBound = false;
  TOptimizeLevel FOptimizeLevel = olNone;
  bool FUseExistingBitmaps = false;
  std::int32_t FRemoteID = 0;
  bool FRewritten = false;
  // Bitmaps built for earlier values of the re-bound constants, by those
  // values, all under one state of the table (KeptBitmap).
  std::vector<TExpToken*> FBoundConstants;
  bool FBoundConstantsFound = false;
  std::unique_ptr<TFieldConstantFilter> FDirectTest;
  bool FDirectTestStale = true;
  // Only the bound constants took new values since it was made.
  bool FDirectTestRebind = false;
  std::string FBoundValues;
  TKeptState FKeptState{};
  std::unordered_map<std::string, TDataBitmap> FKeptBitmaps;
  std::size_t FKeptBytes = 0;
  std::string FKeptForm;
  bool FKeptFormFound = false;
  const void* FKeptFormTable = nullptr;  // the table that gave FKeptFormNumber
  std::uint64_t FKeptFormNumber = 0;
  std::string FTableKeptKey;
};

}  // namespace tarvel
