/*
 * Holds a filter's token tree or callback and keeps a bitmap of the records that pass in step with
 * it. Update recomputes the whole bitmap, while VerifyRecord and DeleteRecord adjust a single bit.
 * VerifyRecord tries a direct test on the record's bytes first and falls back to the evaluator;
 * two flags tell it when that test must be made again or only given new constants. When constants
 * are re-bound, ResetFilterExpression sets them, TakeBoundValues turns them into a key, and
 * KeptBitmap or KeepBitmap then looks up or stores a bitmap under that key, in that order.
 */
#include "engine/cursor/Filter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/FieldConstantFilter.h"
#include "engine/database/DataTable.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/FilterFolding.h"

namespace tarvel {

TFilter::TFilter(TDataCursor* Owner, const std::string& Expression, TExpToken* NextToken,
                 bool FreeTokens, bool UseExisting, bool CalculateCosts, TClientData ClientFilterData,
                 pFilterFunction CallbackFilterFunction)
    : FDataCursor(Owner), FUseExistingBitmaps(UseExisting) {
  // A callback filter returns before the token members are set, so its tree stays null and the
  // destructor has nothing to free.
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
  // The first level was worked out on the tree before its rewrite, so a rewritten tree is graded
  // again.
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
                             UpperOperator, FBatchFunction);
    return;
  }
  // A rebuild drops trust in the direct test, which is made again at the next VerifyRecord rather
  // than here.
  FDirectTestStale = true;
  BuildBitmap(FFilterBitmap, FFilterTokens, UpperOperator);
}

const TFieldConstantFilter* TFilter::DirectTest() {
  // Constants re-bound in a tree otherwise as it was: the test made from
  // it reads them again (one that has none is looked for whole again).
  if (FDirectTestRebind && !FDirectTestStale) {
    FDirectTestRebind = false;
    // A failed Rebind leaves the test with no comparisons, and such a test passes every record, so
    // it must go through the stale branch below before it is used.
    if (FDirectTest == nullptr || !FDirectTest->Rebind()) FDirectTestStale = true;
  }
  FDirectTestRebind = false;
  if (FDirectTestStale) {
    // Cleared before the outcome is known: a condition with no direct form leaves a null test, and
    // later calls return that null without searching the tree again until a flag is set.
    FDirectTestStale = false;
    const bool possible = !FIsCallbackFilter && FCallbackFunction == nullptr &&
                          FFilterTokens != nullptr && !FDataCursor->HasExpressionFields();
    if (!possible) {
      FDirectTest.reset();
    } else if (FDirectTest != nullptr) {
      // A failed Rebuild also empties the test, hence the reset to null, which sends VerifyRecord
      // to the evaluator.
      if (!FDirectTest->Rebuild(FFilterTokens, *FDataCursor)) FDirectTest.reset();
    } else {
      FDirectTest = TFieldConstantFilter::Make(FFilterTokens, *FDataCursor);
    }
  }
  return FDirectTest.get();
}

bool TFilter::VerifyRecord(std::int32_t RecordToVerify, const std::uint8_t* RecordBuffer) {
  // Sized before the range check, so that a record just added to the table is in range. With 10
  // physical records, 1 to 10 are accepted, while 0 and 11 answer false and touch no bit.
  FFilterBitmap.SetBitCount(FDataCursor->PhysicalRecordsUsed());
  if (RecordToVerify < 1 || RecordToVerify > FFilterBitmap.BitCount()) return false;
  // The bit starts set, so the direct path only has to clear it when the record fails.
  FFilterBitmap.SetBit(RecordToVerify);
  if (const TFieldConstantFilter* direct = DirectTest()) {
    const bool passes = direct->Passes(RecordBuffer);
    if (!passes) FFilterBitmap.ClearBit(RecordToVerify);
    return passes;
  }
  // The evaluator writes only into the tree's tokens; the record is read.
  auto* buffer = const_cast<std::uint8_t*>(RecordBuffer);
  return FDataCursor->EvaluateRecord(buffer, RecordToVerify, FCallbackFunction, FClientData,
                                     FFilterTokens, FFilterBitmap);
}

void TFilter::DeleteRecord(std::int32_t RecordDeleted) {
  // A record past the end of the bitmap has no bit yet, so there is nothing to clear.
  if (RecordDeleted >= 1 && RecordDeleted <= FFilterBitmap.BitCount())
    FFilterBitmap.ClearBit(RecordDeleted);
}

namespace {

// Appends the bound constants under Token (constants whose value an
// expression gives) in the order ResetFilterExpression sets them: right
// operands and later arguments first.
void CollectBoundConstants(TExpToken* Token, std::vector<TExpToken*>& Constants) {
  auto collect = [&](TExpToken* Operand) {
    if (Operand != nullptr) CollectBoundConstants(Operand, Constants);
  };
  switch (Token->FTokenType) {
    case etUNARY:
      collect(Token->FLeftExpToken);
      break;
    case etBINARY: case etCOMPARE:
      // Right before left: for a = P AND b = Q with both constants bound, the list is Q, then P.
      collect(Token->FRightExpToken);
      collect(Token->FLeftExpToken);
      break;
    case etEXTBINARY: case etFUNC:
      for (auto argument = Token->FArgumentExpTokens.rbegin();
           argument != Token->FArgumentExpTokens.rend(); ++argument)
        collect(*argument);
      break;
    case etCONST:
      // A constant without a parameter expression is a literal; it keeps its value and is left
      // out.
      if (Token->FParamExpToken != nullptr) Constants.push_back(Token);
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// Appends Token's part of a filter's form (TFilter::KeptForm); false for a
// token the form does not describe.
bool AppendKeptForm(TDataCursor& Cursor, const TExpToken* Token, std::string& Out) {
  // Numbers take a fixed 8 bytes each, so neighbouring values cannot run together and make two
  // different trees look alike.
  auto put = [&](std::int64_t Value) {
    Out.append(reinterpret_cast<const char*>(&Value), sizeof(Value));
  };
  put(Token->FTokenType);
  put(Token->FTokenOperator);
  put(Token->FDataType);
  put(Token->FSubType);
  put(Token->FDataDecimals);
  put(Token->FCaseInsensitive ? 1 : 0);
  put(Token->FDescending ? 1 : 0);
  put(Token->FPartialLength);
  // Tokens with an argument list, such as BETWEEN and functions with arguments, end the form here.
  if (!Token->FArgumentExpTokens.empty()) return false;
  switch (Token->FTokenType) {
    case etUNARY:
      return Token->FLeftExpToken != nullptr && Token->FRightExpToken == nullptr &&
             AppendKeptForm(Cursor, Token->FLeftExpToken, Out);
    case etBINARY: case etCOMPARE:
      return Token->FLeftExpToken != nullptr && Token->FRightExpToken != nullptr &&
             AppendKeptForm(Cursor, Token->FLeftExpToken, Out) &&
             AppendKeptForm(Cursor, Token->FRightExpToken, Out);
    case etFIELD: {
      // A field of the cursor, by its number and place in the record (a
      // sub-select has no field name).
      if (Token->FLeftExpToken != nullptr || Token->FRightExpToken != nullptr ||
          Token->FFieldName.empty() || Token->FFieldNumber == 0)
        return false;
      const TFieldDefinition* field = Cursor.FilterFieldDefinition(Token->FFieldNumber);
      if (field == nullptr) return false;
      // Place, type and size go in beside the number, so a field laid out differently gives a
      // different form.
      put(Token->FFieldNumber);
      put(field->Offset);
      put(field->DataType);
      put(field->DataSize);
      return true;
    }
    case etCONST:
      if (Token->FLeftExpToken != nullptr || Token->FRightExpToken != nullptr) return false;
      if (Token->FParamExpToken != nullptr) {
        Out += 'B';  // its value is among the bound values
        return true;
      }
      Out += Token->FIsNull ? 'N' : 'C';
      // The size precedes the bytes and marks where the value ends; a NULL constant adds no bytes.
      put(Token->FDataSize);
      if (!Token->FIsNull && Token->FValue != nullptr && Token->FDataSize > 0)
        Out.append(reinterpret_cast<const char*>(Token->FValue),
                   static_cast<std::size_t>(Token->FDataSize));
      return true;
    default:
      return false;
  }
}

}  // namespace

const std::string& TFilter::KeptForm() {
  // A flag marks the form as found because an empty form is a valid answer, which an emptiness
  // test would work out again on each call.
  if (!FKeptFormFound) {
    FKeptForm.assign({FUseExistingBitmaps ? 'U' : 'u', FRecordBound ? 'R' : 'r'});
    if (FFilterTokens == nullptr || FIsCallbackFilter ||
        !AppendKeptForm(*FDataCursor, FFilterTokens, FKeptForm))
      FKeptForm.clear();
    FKeptFormFound = true;
  }
  return FKeptForm;
}

const std::string& TFilter::TableKeptKey() {
  TDataTable* table = FDataCursor->DataTable();
  if (FKeptFormTable != table) {
    FKeptFormNumber = table->KeptFilterForm(KeptForm());
    FKeptFormTable = table;
  }
  // The number has a fixed width and comes first, so the bound values after it cannot be mistaken
  // for part of it. TakeBoundValues must have run for the current constants.
  FTableKeptKey.assign(reinterpret_cast<const char*>(&FKeptFormNumber), sizeof(FKeptFormNumber));
  FTableKeptKey.append(FBoundValues);
  return FTableKeptKey;
}

const std::vector<TExpToken*>& TFilter::BoundConstants() {
  if (!FBoundConstantsFound) {
    FBoundConstants.clear();
    if (FFilterTokens != nullptr) CollectBoundConstants(FFilterTokens, FBoundConstants);
    FBoundConstantsFound = true;
  }
  return FBoundConstants;
}

void TFilter::ResetFilterExpression(std::uint8_t* RecordBuffer, TClientData ClientData,
                                    pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  (void)RecordBuffer;
  // Only a mark: the test reads the constants at the next VerifyRecord, after the loop below has
  // set them.
  FDirectTestRebind = true;
  for (TExpToken* constant : BoundConstants())
    EvaluateIntoConstToken(*constant, *constant->FParamExpToken, nullptr, ClientData,
                           FieldCallback, LocaleID);
}

namespace {

// The most bytes of bitmaps a filter keeps for earlier constant values.
constexpr std::size_t kKeptBitmapBytes = 1 << 20;

}  // namespace

void TFilter::TakeBoundValues() {
  // Tree order: the binding order read backwards.
  const std::vector<TExpToken*>& constants = BoundConstants();
  auto valueSize = [](const TExpToken& Token) {
    return Token.FIsNull || Token.FValue == nullptr ? 0 : std::max(Token.FDataSize, 0);
  };
  // The sizes are summed first because the loop below writes through a raw pointer; both must
  // count alike. A 4-byte integer takes 2 + 4 + 4 = 10 bytes, a NULL 6.
  std::size_t total = 0;
  for (const TExpToken* constant : constants)
    total += 2 + sizeof(std::int32_t) + static_cast<std::size_t>(valueSize(*constant));
  FBoundValues.resize(total);
  char* out = FBoundValues.data();
  for (auto constant = constants.rbegin(); constant != constants.rend(); ++constant) {
    const TExpToken& token = **constant;
    const std::int32_t size = valueSize(token);
    *out++ = token.FIsNull ? '\0' : '\1';
    *out++ = static_cast<char>(token.FDataType);
    // Copied bytewise, since the position after a value of odd length need not be aligned for an
    // integer.
    std::memcpy(out, &size, sizeof(size));
    out += sizeof(size);
    if (size > 0) std::memcpy(out, token.FValue, static_cast<std::size_t>(size));
    out += size;
  }
}

const TDataBitmap* TFilter::KeptBitmap(const TKeptState& State) const {
  // One state covers the whole map, so a single mismatch rules out all its entries. The pointer
  // returned lasts until KeepBitmap clears the map for a new state.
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
  // For 80000 records and a 10-byte key this is 10000 + 1 + 10 = 10011 bytes, so 104 such bitmaps
  // fit the budget.
  const std::size_t bytes =
      static_cast<std::size_t>(FFilterBitmap.BitCount()) / 8 + 1 + FBoundValues.size();
  // Nothing is evicted to make room: once the budget is reached, earlier bitmaps stay until the
  // state changes.
  if (FKeptBytes + bytes > kKeptBitmapBytes) return;
  auto [entry, added] = FKeptBitmaps.try_emplace(FBoundValues);
  // Values already kept leave the stored bitmap and the byte count as they were.
  if (!added) return;
  try {
    entry->second.Assign(FFilterBitmap);
  } catch (...) {
    FKeptBitmaps.erase(entry);  // no bitmap is kept half made
    throw;
  }
  // Counted only after the copy succeeded, so an exception leaves the total matching the map.
  FKeptBytes += bytes;
}

}  // namespace tarvel
