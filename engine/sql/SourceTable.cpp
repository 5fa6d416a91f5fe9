// Source tables of a statement and the reading of joined rows.
//
// A row of the whole join is one current row in every source table. The
// driver (the first source table) reads its rows; each of its joins starts
// its target on the first row joined to the driver's row, and so on down
// the join tree. Moving on advances the deepest join first, like nested
// loops. A left outer join whose target has no joined row still yields the
// joining row, the target's row blank.
//
// A join's condition becomes a filter on its target's cursor: the parts
// that refer to the joining tables are constants re-bound to their current
// rows each time the joining row moves (TDataCursor::ResetFilter, or
// ResetFilterToBegin when the target is read from its beginning next), so
// the target reads only its joined rows, through an index on the join
// column when it has one. A condition no cursor filter can evaluate is
// tested on each candidate row of the target instead. The table's join
// scan expression is always evaluated per candidate row.

#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>

#include "engine/base/DataEngine.h"
#include "engine/base/DataTypes.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/database/DataTable.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/FilterFolding.h"
#include "engine/files/DataFile.h"
#include "engine/files/Record.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryItems.h"
#include "engine/sql/QueryPlan.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

// Database right needed to read a table (TDatabaseRight drRead).
constexpr std::uint8_t kReadRight = 0;

bool SourceBooleanValue(const TExpToken* Token) {
  std::uint16_t word = 0;
  std::memcpy(&word, Token->FValue, sizeof(word));
  return word != 0;
}

bool SourceIsComparison(const TExpToken* Token) {
  if (Token->FTokenType != etBINARY && Token->FTokenType != etCOMPARE) return false;
  switch (Token->FTokenOperator) {
    case eoEQ: case eoNE: case eoGT: case eoLT: case eoGE: case eoLE: return true;
    default: return false;
  }
}

void CloseSourceCursor(TDataCursor* Cursor) {
  try {
    if (Cursor->IsOpen()) Cursor->CloseCursor(true);
  } catch (...) {
    // Closing a source table never fails its statement's release.
  }
  delete Cursor;
}

// A source table's cursor that may be left to its directory: that of a
// local session's statement (a server's statements check their rights at
// each open), whose table is in the directory's transaction, which holds
// the table open and locked until its end whether or not a cursor is open
// on it.
bool MayLeaveCursor(const TDataDirectory* Directory, const TDataCursor& Cursor) {
  if (Directory == nullptr || !Directory->InTransaction() || Directory->IsRemote()) return false;
  const TDataSession* session = Directory->DataSession();
  return session != nullptr && !session->IsServer() && Cursor.IsOpen() && Cursor.InTransaction();
}

}  // namespace

// The open cursor of an INSERT's target, left to its directory between two
// statements of the directory's transaction (TDataDirectory::
// KeepForNextStatement), with the memory of the target's row buffer for the
// next INSERT's. Freed, it closes the cursor as the statement would have.
class TLeftInsertTarget final : public TStatementLeftover {
 public:
  TLeftInsertTarget() = default;
  ~TLeftInsertTarget() override {
    if (FCursor != nullptr) CloseSourceCursor(FCursor);
  }
  TLeftInsertTarget(const TLeftInsertTarget&) = delete;
  TLeftInsertTarget& operator=(const TLeftInsertTarget&) = delete;

  TDataCursor* FCursor = nullptr;
  // How the cursor was opened: the name given to it and EXCLUSIVE.
  std::string FTableName;
  bool FExclusive = false;
  std::vector<std::uint8_t> FRecordBuffer;
};

// ---- TSourceTable: object and opening --------------------------------------------------------

TSourceTable::~TSourceTable() {
  // The holder of a cursor taken from the directory serves to leave it
  // again; one not needed for that closes nothing (its cursor was taken).
  std::unique_ptr<TLeftInsertTarget> holder(std::exchange(FLeftHolder, nullptr));
  FreeExpTokens(FJoinScanTokens);
  while (!FJoins.empty()) FJoins.pop_back();
  if (FDataCursor != nullptr) {
    if (FLeaveCursor && MayLeaveCursor(FDataDirectory, *FDataCursor)) {
      if (!holder) holder = std::make_unique<TLeftInsertTarget>();
      holder->FCursor = FDataCursor;
      holder->FTableName = FTableName;
      holder->FExclusive = FExclusive;
      holder->FRecordBuffer.swap(FCurRecordBuffer);
      // A failure to leave it closes it, as below.
      FDataDirectory->KeepForNextStatement(std::move(holder));
    } else {
      CloseSourceCursor(FDataCursor);
    }
    FDataCursor = nullptr;
  }
  if (FDataDirectory != nullptr) {
    if (TDataSession* session = FDataDirectory->DataSession())
      session->CloseDataDirectory(FDataDirectory, false);
    FDataDirectory = nullptr;
  }
}

TDataCursorServices* TSourceTable::DataCursor() { return FDataCursor; }

void TSourceTable::Open(bool WantLive) {
  TDataSession* session = FDataQuery->DataSession();
  TDataDirectory* own = FDataQuery->DataDirectory();
  if (session->IsServer()) {
    std::string path;
    session->DoGetPath(FDirectoryName, path);
    FDataDirectory = session->OpenDataDirectory(
        FDirectoryName, path, own != nullptr && own->KeepTablesOpen(), false, true);
    std::uint32_t rights = 0;
    session->DoGetRights(FDirectoryName, rights);
    FDataDirectory->SetServerRights(static_cast<std::int32_t>(rights));
    session->DoCheckRights(FDataDirectory, kReadRight);
  } else if (IsMemoryName(FDirectoryName)) {
    std::string path;
    session->DoGetPath(FDirectoryName, path);
    FDataDirectory = session->OpenDataDirectory(FDirectoryName, path,
                                                own != nullptr && own->KeepTablesOpen(), false,
                                                true);
  } else {
    FDataDirectory = session->OpenDataDirectory({}, FDirectoryName,
                                                own != nullptr && own->KeepTablesOpen(), false,
                                                false);
  }
  FLeaveCursor = false;
  if (FDataQuery->QueryType() == qtInsert && FDataDirectory->HasLeftover() &&
      TakeLeftCursor(WantLive))
    return;
  FDataCursor = new TDataCursor(FDataDirectory, false);
  FDataCursor->SetTableName(FTableName);
  FDataCursor->SetReadOnly(!WantLive);
  FDataCursor->SetExclusive(FExclusive);
  FDataCursor->SetSourceTable(true);
  // INSERT only appends to its target (InsertTarget), in the primary index.
  FDataCursor->SetOpenInPrimaryIndex(FDataQuery->QueryType() == qtInsert);
  FDataCursor->OpenCursor(false, false);
  FRecordSize = 0;
  FCurRecordBuffer.clear();
}

bool TSourceTable::TakeLeftCursor(bool WantLive) {
  // Whatever else was left is freed here: only one INSERT's cursor is left
  // at a time.
  std::unique_ptr<TStatementLeftover> leftover = FDataDirectory->TakeLeftover();
  // The holder class is final: its exact type tells it.
  TStatementLeftover* held = leftover.get();
  auto* left = held != nullptr && typeid(*held) == typeid(TLeftInsertTarget) ? static_cast<TLeftInsertTarget*>(held)
                                                                               : nullptr;
  if (left == nullptr || !WantLive || left->FTableName != FTableName ||
      left->FExclusive != FExclusive || !MayLeaveCursor(FDataDirectory, *left->FCursor))
    return false;
  FDataCursor = std::exchange(left->FCursor, nullptr);
  FRecordSize = 0;
  FCurRecordBuffer.swap(left->FRecordBuffer);
  FCurRecordBuffer.clear();
  delete FLeftHolder;
  FLeftHolder = static_cast<TLeftInsertTarget*>(leftover.release());
  return true;
}

void TSourceTable::InitializeCurRecordBuffer() {
  FRecordSize = FDataCursor->RecordSize();
  FCurRecordBuffer.assign(FRecordSize, 0);
  FColumnReads.clear();
}

std::uint16_t TSourceTable::FindField(const std::string& SourceFieldName) {
  return FDataCursor->GetPhysicalFieldNumber(SourceFieldName);
}

const TSourceTable::TColumnRead& TSourceTable::FindColumnRead(std::uint16_t FieldNum) {
  static_assert(kRecordHashFieldNum == 65534 && kRecordIDFieldNum == 65535);
  static const TColumnRead kThroughCursor{true, false};
  const std::size_t slot = ColumnReadSlot(FieldNum);
  // A number no table has: read through the cursor, as it answers it.
  if (slot > std::size_t{kMaxFieldCount} + 2) return kThroughCursor;
  if (slot >= FColumnReads.size()) FColumnReads.resize(slot + 1);
  TColumnRead& column = FColumnReads[slot];
  if (column.Known) return column;
  column.Known = true;
  // The cursor's read sizes the value by the definition of the number
  // and reads it by that of the position (GetPhysicalField): direct only
  // where both are the same definition, and where it fits both the row
  // and the table's record as GetPhysicalField checks it (CheckedField).
  TDataCursor& cursor = *FDataCursor;
  const TFieldDefinition* definition = cursor.GetPhysicalFieldDefinitionByNumber(FieldNum);
  if (definition == nullptr || definition->DataType == dtBlob ||
      definition != cursor.GetPhysicalFieldDefinition(FieldNum))
    return column;
  const std::int64_t offset = definition->Offset;
  const std::int64_t size = definition->DataSize;
  const std::int64_t recordSize = std::min<std::int64_t>(
      static_cast<std::int64_t>(FCurRecordBuffer.size()), cursor.DataTable()->RecordSize());
  const bool system =
      definition->FieldNum == kRecordIDFieldNum || definition->FieldNum == kRecordHashFieldNum;
  const bool fits = system ? offset >= 1 && offset + size <= kRecordHeaderSize &&
                                 offset + size <= recordSize
                           : offset >= kRecordHeaderSize && offset + 1 + size <= recordSize;
  if (!fits) return column;
  column.Direct = true;
  column.System = system;
  column.String = definition->DataType == dtString;
  column.Offset = static_cast<std::int32_t>(offset);
  column.DataSize = static_cast<std::int32_t>(size);
  return column;
}

std::string TSourceTable::FindFirstFieldName(std::uint16_t& FieldNumber) {
  FieldNumber = 1;
  const TFieldDefinition* definition = FDataCursor->GetPhysicalFieldDefinitionByPos(1);
  return definition != nullptr ? GetShortString(definition->FieldName, kMaxFieldNameLength)
                               : std::string();
}

// ---- reading one table -------------------------------------------------------------------------

bool TSourceTable::MatchesJoinScan() {
  if (FJoinScanTokens == nullptr) return true;
  EvaluateExpTokens(FJoinScanTokens, nullptr, FDataQuery, &TDataQuery::ReadSourceField,
                    FDataQuery->FLocaleID);
  return SourceBooleanValue(FJoinScanTokens);
}

bool TSourceTable::MatchesJoinCondition() {
  if (FJoinedBy == nullptr || !FJoinedBy->TestsConditionPerRow()) return true;
  TExpToken* condition = FJoinedBy->FJoinTokens;
  EvaluateExpTokens(condition, nullptr, FDataQuery, &TDataQuery::ReadSourceField,
                    FDataQuery->FLocaleID);
  return SourceBooleanValue(condition);
}

void TSourceTable::NextRecord() {
  FEndOfTable = false;
  if (FReplayJoin != nullptr) {
    FEndOfTable = FReplayNext == FReplayEnd;
    if (FEndOfTable) {
      std::fill(FCurRecordBuffer.begin(), FCurRecordBuffer.end(), std::uint8_t{0});
      return;
    }
    std::memcpy(FCurRecordBuffer.data(), FReplayJoin->KeptRow(FReplayNext++),
                FCurRecordBuffer.size());
    ++FRecordsRead;
    return;
  }
  for (;;) {
    // A joined table read to the last row its join filter shows ends
    // there, without reading that row again to find none after it.
    const std::uint16_t result = FJoinedBy != nullptr && FDataCursor->StepPastLastShown()
                                     ? TARVEL_EOF
                                     : FDataCursor->GetNextRecord(FCurRecordBuffer.data());
    FEndOfTable = result == TARVEL_EOF;
    if (FEndOfTable) {
      std::fill(FCurRecordBuffer.begin(), FCurRecordBuffer.end(), std::uint8_t{0});
      if (FKeepingJoin != nullptr) std::exchange(FKeepingJoin, nullptr)->EndKeptRows();
      return;
    }
    ++FRecordsRead;
    if (TDataCursor::GetRecordStatus(FCurRecordBuffer.data()) != kRecordInUse) continue;
    if (MatchesJoinCondition() && MatchesJoinScan()) {
      if (FKeepingJoin != nullptr) FKeepingJoin->KeepRow(FCurRecordBuffer);
      return;
    }
  }
}

void TSourceTable::FirstRecord() {
  if (FReplayJoin == nullptr && !FPlacedAtBegin) FDataCursor->SetToBegin();
  FPlacedAtBegin = false;
  NextRecord();
}

void TSourceTable::RefreshRecord() { NextRecord(); }

void TSourceTable::PriorRecord() {
  FBeginOfTable = false;
  for (;;) {
    const std::uint16_t result = FDataCursor->GetPriorRecord(FCurRecordBuffer.data());
    FBeginOfTable = result == TARVEL_BOF;
    if (FBeginOfTable) {
      std::fill(FCurRecordBuffer.begin(), FCurRecordBuffer.end(), std::uint8_t{0});
      return;
    }
    ++FRecordsRead;
    if (TDataCursor::GetRecordStatus(FCurRecordBuffer.data()) != kRecordInUse) continue;
    if (MatchesJoinCondition() && MatchesJoinScan()) return;
  }
}

void TSourceTable::LastRecord() {
  FDataCursor->SetToEnd();
  PriorRecord();
}

// ---- reading with the joins ----------------------------------------------------------------------

// The joins from FromPos on started on the current row, in list order.
// When one finds no row, the joins before it move on to their next
// combination (deepest first) and it is started again: its condition may
// name a table an earlier join of this table reads.
bool TSourceTable::StartJoins(std::size_t FromPos) {
  for (std::size_t i = FromPos; i < FJoins.size(); ++i)
    while (!FJoins[i]->InitializeJoin())
      if (!PriorJoinReadNext(static_cast<std::int32_t>(i) - 1)) return false;
  return true;
}

bool TSourceTable::FirstRecordRead(TJoinType) {
  FirstRecord();
  if (FEndOfTable) {
    if (!FJoins.empty() && this != FDataQuery->MasterSourceTable())
      for (auto& join : FJoins) join->InitializeJoin();
    return false;
  }
  if (FJoins.empty()) return true;
  for (;;) {
    if (StartJoins(0)) return true;
    NextRecord();
    if (FEndOfTable) return false;
  }
}

bool TSourceTable::NextRecordRead() {
  if (FJoins.empty()) {
    NextRecord();
    return !FEndOfTable;
  }
  if (PriorJoinReadNext(static_cast<std::int32_t>(FJoins.size()) - 1)) return true;
  for (;;) {
    NextRecord();
    if (FEndOfTable) return false;
    if (StartJoins(0)) return true;
  }
}

// The next combination of the joins up to JoinPos for the current row:
// the target of the join at JoinPos reads on; at its end the joins before
// it move on and it starts again (a left outer join's target then shows
// no row when nothing joins).
bool TSourceTable::PriorJoinReadNext(std::int32_t JoinPos) {
  if (JoinPos < 0) return false;
  TJoin& join = *FJoins[static_cast<std::size_t>(JoinPos)];
  if (join.FTargetTable->NextRecordRead()) return true;
  for (;;) {
    if (!PriorJoinReadNext(JoinPos - 1)) return false;
    if (join.InitializeJoin()) return true;
  }
}

bool TSourceTable::StartJoinsBackward(std::size_t FromPos) {
  for (std::size_t i = FromPos; i < FJoins.size(); ++i)
    while (!FJoins[i]->InitializeJoinBackward())
      if (!PriorJoinReadPrior(static_cast<std::int32_t>(i) - 1)) return false;
  return true;
}

bool TSourceTable::LastRecordRead(TJoinType) {
  LastRecord();
  if (FBeginOfTable) {
    for (auto& join : FJoins) join->InitializeJoinBackward();
    return false;
  }
  if (FJoins.empty()) return true;
  for (;;) {
    if (StartJoinsBackward(0)) return true;
    PriorRecord();
    if (FBeginOfTable) return false;
  }
}

bool TSourceTable::PriorRecordRead() {
  if (FJoins.empty()) {
    PriorRecord();
    return !FBeginOfTable;
  }
  if (PriorJoinReadPrior(static_cast<std::int32_t>(FJoins.size()) - 1)) return true;
  for (;;) {
    PriorRecord();
    if (FBeginOfTable) return false;
    if (StartJoinsBackward(0)) return true;
  }
}

bool TSourceTable::PriorJoinReadPrior(std::int32_t JoinPos) {
  if (JoinPos < 0) return false;
  TJoin& join = *FJoins[static_cast<std::size_t>(JoinPos)];
  if (join.FTargetTable->PriorRecordRead()) return true;
  for (;;) {
    if (!PriorJoinReadPrior(JoinPos - 1)) return false;
    if (join.InitializeJoinBackward()) return true;
  }
}

bool TSourceTable::RefreshRecordRead() {
  RefreshRecord();
  if (FEndOfTable) {
    for (auto& join : FJoins) join->InitializeJoin();
    return false;
  }
  if (FJoins.empty()) return true;
  for (;;) {
    if (StartJoins(0)) return true;
    NextRecord();
    if (FEndOfTable) return false;
  }
}

// ---- joins ---------------------------------------------------------------------------------------

void TSourceTable::AddJoin(TJoinType NewJoinType, TExpToken* NextJoinToken,
                           TSourceTable* NewTargetTable) {
  for (auto& join : FJoins) {
    if (join->FTargetTable != NewTargetTable) continue;
    if (join->FJoinType == jtNone || join->FJoinType == NewJoinType) {
      join->AddJoinTokens(NewJoinType, NextJoinToken);
      return;
    }
  }
  FJoins.push_back(std::make_unique<TJoin>(this, NewJoinType, NextJoinToken, NewTargetTable));
}

void TSourceTable::BumpJoinOrders() {
  for (auto& join : FJoins) {
    if (join->FJoinType == jtNone) continue;
    join->FTargetTable->FJoinOrder = static_cast<std::uint16_t>(FJoinOrder + 1);
    join->FTargetTable->BumpJoinOrders();
  }
}

std::int32_t TSourceTable::GetJoinPosition(const TJoin* ExistingJoin) const {
  std::int32_t position = 0;
  for (std::size_t i = 0; i < FJoins.size(); ++i)
    if (ExistingJoin->DependsUpon(FJoins[i]->FTargetTable))
      position = static_cast<std::int32_t>(i) + 1;
  return position;
}

bool TSourceTable::IsJoinedTo(TJoinType NewJoinType, const TSourceTable* NewTargetTable) const {
  return GetJoin(NewJoinType, NewTargetTable) != nullptr;
}

TJoin* TSourceTable::GetJoin(TJoinType NewJoinType, const TSourceTable* NewTargetTable) const {
  for (const auto& join : FJoins)
    if (join->FJoinType == NewJoinType && join->FTargetTable == NewTargetTable) return join.get();
  return nullptr;
}

void TSourceTable::AddJoinScanTokens(TExpToken* NextJoinToken) {
  AndExpTokens(FJoinScanTokens, NextJoinToken);
}

// ---- TJoin -----------------------------------------------------------------------------------------

void TJoin::AddJoinTokens(TJoinType JoinType, TExpToken* NextJoinToken) {
  if (NextJoinToken == nullptr) return;
  FJoinType = JoinType;
  AndExpTokens(FJoinTokens, NextJoinToken);
}

namespace {

void FlipComparisons(TExpToken* Token) {
  if (Token == nullptr) return;
  if (SourceIsComparison(Token)) {
    FlipJoinComparison(*Token);
    return;
  }
  if (Token->FTokenType == etUNARY) {
    FlipComparisons(Token->FLeftExpToken);
  } else if (Token->FTokenType == etBINARY) {
    FlipComparisons(Token->FLeftExpToken);
    FlipComparisons(Token->FRightExpToken);
  }
}

// The source table of a side's first field token.
const TSourceTable* SideTable(TExpToken* Side) {
  TExpToken* field = FindFirstFieldToken(Side);
  if (field == nullptr || field->FDataSource == nullptr) return nullptr;
  return dynamic_cast<const TSourceTable*>(static_cast<TExpObject*>(field->FDataSource));
}

bool ConditionDependsUpon(TExpToken* Token, const TSourceTable* Parent) {
  if (Token == nullptr) return false;
  if (Token->FTokenType == etUNARY && Token->FTokenOperator == eoNOT)
    return ConditionDependsUpon(Token->FLeftExpToken, Parent);
  if (Token->FTokenType == etBINARY &&
      (Token->FTokenOperator == eoAND || Token->FTokenOperator == eoOR))
    return ConditionDependsUpon(Token->FLeftExpToken, Parent) ||
           ConditionDependsUpon(Token->FRightExpToken, Parent);
  if (!SourceIsComparison(Token)) return false;
  for (TExpToken* side : {Token->FLeftExpToken, Token->FRightExpToken})
    if (ExpTokensReferenceFields(side) && SideTable(side) == Parent) return true;
  return false;
}

}  // namespace

void TJoin::FlipJoinTokens() { FlipComparisons(FJoinTokens); }

void FlipJoinComparison(TExpToken& Token) {
  FlipCompareExpToken(Token);
  // The operator's text follows the operator, for the plan's texts.
  if (Token.FTokenLiteral == ">") Token.FTokenLiteral = "<";
  else if (Token.FTokenLiteral == "<") Token.FTokenLiteral = ">";
  else if (Token.FTokenLiteral == ">=") Token.FTokenLiteral = "<=";
  else if (Token.FTokenLiteral == "<=") Token.FTokenLiteral = ">=";
}

bool TJoin::DependsUpon(const TSourceTable* ParentTable) const {
  if (ConditionDependsUpon(FJoinTokens, ParentTable)) return true;
  for (const auto& join : FTargetTable->FJoins)
    if (join->DependsUpon(ParentTable)) return true;
  return false;
}

bool TJoin::InitializeJoin() { return StartTarget(false); }

bool TJoin::InitializeJoinBackward() { return StartTarget(true); }

bool TJoin::StartTarget(bool Backward) {
  TDataQuery* query = FSourceTable->FDataQuery;
  FTargetTable->FReplayJoin = nullptr;
  FTargetTable->FKeepingJoin = nullptr;
  if (Backward || !ReplayKeptRows()) {
    // A held read lock lets an announced writer in between the target's
    // runs as well as between the driver's rows (a run replayed from the
    // kept rows reads nothing).
    if (FTargetTable->FDataCursor != nullptr) FTargetTable->FDataCursor->LetWritersThrough();
    BuildJoinFilter(!Backward);
  }
  if (query->GeneratePlan() && !FScanTokensGenerated && FTargetTable->FJoinScanTokens != nullptr) {
    TQueryPlan plan(*query->FQueryStatement);
    plan.Line("The expression:");
    plan.Line();
    plan.Line(ExpTokensToText(FTargetTable->FJoinScanTokens));
    plan.Line();
    plan.Line("is UN-OPTIMIZED");
    plan.Line();
  }
  FScanTokensGenerated = true;
  const bool found =
      Backward ? FTargetTable->LastRecordRead(FJoinType) : FTargetTable->FirstRecordRead(FJoinType);
  return found || FJoinType == jtLeftOuter;
}

// ---- join filters ----------------------------------------------------------------------------------

namespace {

bool IsFieldOf(const TExpToken* Token, const TSourceTable* Table) {
  return Token->FTokenType == etFIELD &&
         static_cast<TExpObject*>(Token->FDataSource) == static_cast<const TExpObject*>(Table);
}

// Visits every token of a tree.
template <class TVisit>
bool AnyToken(const TExpToken* Token, TVisit Visit) {
  if (Token == nullptr) return false;
  if (Visit(Token)) return true;
  if (AnyToken(Token->FLeftExpToken, Visit) || AnyToken(Token->FRightExpToken, Visit)) return true;
  for (const TExpToken* argument : Token->FArgumentExpTokens)
    if (AnyToken(argument, Visit)) return true;
  return false;
}

bool ReferencesTable(const TExpToken* Token, const TSourceTable* Table) {
  return AnyToken(Token, [&](const TExpToken* T) { return IsFieldOf(T, Table); });
}

bool ReferencesOtherTables(const TExpToken* Token, const TSourceTable* Table) {
  return AnyToken(Token, [&](const TExpToken* T) {
    return T->FTokenType == etFIELD && !IsFieldOf(T, Table);
  });
}

// Parts a cursor filter cannot evaluate: IN sub-selects, aggregates, and
// columns bound to no source table.
bool FilterCannotEvaluate(const TExpToken* Token) {
  return AnyToken(Token, [](const TExpToken* T) {
    if (T->FTokenOperator == eoSUBIN || T->FTokenOperator == eoNOTSUBIN) return true;
    if (T->FTokenType == etFUNC && IsAggregateOperator(T->FTokenOperator)) return true;
    if (T->FTokenType == etFIELD &&
        (T->FDataSource == nullptr ||
         dynamic_cast<TSourceTable*>(static_cast<TExpObject*>(T->FDataSource)) == nullptr))
      return true;
    return false;
  });
}

// A new token with Token's fields and no operands, arguments or parent.
TExpToken* CopyNode(const TExpToken& Token) {
  auto* copy = new TExpToken();
  copy->Copy(Token);
  copy->FUpperExpToken = nullptr;
  copy->FLeftExpToken = nullptr;
  copy->FRightExpToken = nullptr;
  copy->FArgumentExpTokens.clear();
  copy->FParamExpToken = nullptr;
  return copy;
}

class TJoinFilterBuilder {
 public:
  TJoinFilterBuilder(TDataQuery& Query, const TSourceTable& Target,
                     std::vector<TExpToken*>* BoundSides)
      : FQuery(Query), FTarget(Target), FBoundSides(BoundSides) {}

  // Null when some part has no filter form.
  TExpToken* Build(TExpToken* Token) {
    if (Token == nullptr) return nullptr;
    if (!ReferencesOtherTables(Token, &FTarget)) return Fold(Token);
    if (!ReferencesTable(Token, &FTarget)) return Bound(*Token, *Token);
    TExpToken* left = Token->FLeftExpToken;
    TExpToken* right = Token->FRightExpToken;
    if (SourceIsComparison(Token) && left != nullptr && right != nullptr) {
      // The target's side left, the joining side a constant of its type.
      if (!ReferencesOtherTables(left, &FTarget) && !ReferencesTable(right, &FTarget))
        return Compare(*Token, left, right, false);
      if (!ReferencesOtherTables(right, &FTarget) && !ReferencesTable(left, &FTarget))
        return Compare(*Token, right, left, true);
    }
    TExpToken* copy = CopyNode(*Token);
    bool failed = false;
    auto child = [&](TExpToken* Operand) -> TExpToken* {
      if (Operand == nullptr || failed) return nullptr;
      TExpToken* built = Build(Operand);
      if (built == nullptr) failed = true;
      else built->FUpperExpToken = copy;
      return built;
    };
    copy->FLeftExpToken = child(left);
    copy->FRightExpToken = child(right);
    for (TExpToken* argument : Token->FArgumentExpTokens) {
      TExpToken* built = argument == nullptr ? nullptr : child(argument);
      copy->FArgumentExpTokens.push_back(built);
    }
    if (failed) FreeExpTokens(copy);
    return copy;
  }

 private:
  TExpToken* Fold(TExpToken* Token) {
    return FoldExpTokens(Token, &FQuery, &TDataQuery::ReadSourceField, true, false,
                         FQuery.FLocaleID);
  }
  // Expression's value now, in Reference's type where that keeps every
  // comparison's answer, re-evaluated for each later joining row.
  TExpToken* Bound(const TExpToken& Reference, TExpToken& Expression) {
    TExpToken* constant = EvaluateToConstToken(Reference, Expression, nullptr, &FQuery,
                                               &TDataQuery::ReadSourceField, FQuery.FLocaleID);
    constant->FParamExpToken = &Expression;
    if (FBoundSides != nullptr) FBoundSides->push_back(&Expression);
    return constant;
  }
  TExpToken* Compare(const TExpToken& Token, TExpToken* TargetSide, TExpToken* OtherSide,
                     bool Mirrored) {
    TExpToken* folded = Fold(TargetSide);
    if (folded == nullptr) return nullptr;
    TExpToken* copy = CopyNode(Token);
    if (Mirrored) MirrorCompareOperator(*copy);
    // UPPER() or LOWER() of a column on both sides: an index without
    // regard to case can serve the comparison.
    if (IsCaseFunctionOfField(TargetSide) && IsCaseFunctionOfField(OtherSide) &&
        TargetSide->FTokenOperator == OtherSide->FTokenOperator)
      copy->FCaseInsensitive = true;
    copy->FLeftExpToken = folded;
    copy->FRightExpToken = Bound(*TargetSide, *OtherSide);
    copy->FLeftExpToken->FUpperExpToken = copy;
    copy->FRightExpToken->FUpperExpToken = copy;
    return copy;
  }

  TDataQuery& FQuery;
  const TSourceTable& FTarget;
  std::vector<TExpToken*>* FBoundSides;
};

// Bytes of joined rows a join keeps in one execution at most.
constexpr std::size_t kMaxKeptRowBytes = std::size_t{256} << 10;

}  // namespace

TExpToken* TJoin::BuildNextJoinFilter(TExpToken* NextToken, std::vector<TExpToken*>* BoundSides) {
  if (NextToken == nullptr || FilterCannotEvaluate(NextToken)) return nullptr;
  TJoinFilterBuilder builder(*FSourceTable->FDataQuery, *FTargetTable, BoundSides);
  return builder.Build(NextToken);
}

void TJoin::ForgetJoinFilter() {
  FJoinFilterHandle = nullptr;
  FConditionPerRow = false;
  FScanTokensGenerated = false;
  FKeepsRows = false;
  FKeyColumns.clear();
  DropKeptRows();
}

void TJoin::DropKeptRows() {
  FKeptRuns = {};
  FKeptRows = {};
  FKeeping = false;
  FTargetTable->FReplayJoin = nullptr;
  FTargetTable->FKeepingJoin = nullptr;
}

// ---- joined rows met again -------------------------------------------------------------------------

std::array<std::int32_t, 4> TJoin::TargetTableState() const {
  const TDataTable& table = *FTargetTable->FDataCursor->DataTable();
  return {table.LastDataUpdateStamp(), table.LastIndexUpdateStamp(), table.LastBlobUpdateStamp(),
          table.PhysicalRecordsUsed()};
}

void TJoin::DecideKeptRows(const std::vector<TExpToken*>& BoundSides) {
  FKeepsRows = false;
  FKeyColumns.clear();
  TSourceTable& target = *FTargetTable;
  TDataCursor& cursor = *target.FDataCursor;
  if (FSourceTable->FDataQuery->QueryType() != qtSelect || target.FJoinScanTokens != nullptr ||
      cursor.IsRemote() || cursor.BlobFieldCount() > 0 || cursor.HasActiveCallbackFilter() ||
      target.FCurRecordBuffer.empty())
    return;
  for (TExpToken* side : BoundSides) {
    if (side->FTokenType != etFIELD || side->FDataSource == nullptr) return;
    auto* table = dynamic_cast<TSourceTable*>(static_cast<TExpObject*>(side->FDataSource));
    if (table == nullptr || table == &target || table->FDataCursor == nullptr ||
        table->FCurRecordBuffer.empty())
      return;
    const TSourceTable::TColumnRead& read = table->ColumnRead(side->FFieldNumber);
    if (!read.Direct) return;
    FKeyColumns.push_back({table, read.Offset, read.DataSize + (read.System ? 0 : 1)});
  }
  FKeptRowSize = target.FCurRecordBuffer.size();
  FKeptState = TargetTableState();
  FKeepsRows = true;
}

bool TJoin::ReplayKeptRows() {
  // Rows of a reading not read to its end are dropped.
  if (FKeeping) {
    FKeptRows.resize(FKeepingFrom * FKeptRowSize);
    FKeeping = false;
  }
  if (!FKeepsRows || FJoinFilterHandle == nullptr) return false;
  // Kept rows stand for the table only while this statement's read lock
  // holds it: once the lock was given up to a writer the rows are read
  // again (taking the lock back re-reads a changed table's stamps, which
  // then drop what was kept).
  if (!FTargetTable->FDataCursor->DataTable()->ReadLockHeld()) {
    FKeptRuns.clear();
    FKeptRows.clear();
    return false;
  }
  FKey.clear();
  for (const TKeyColumn& column : FKeyColumns)
    FKey.append(reinterpret_cast<const char*>(column.Table->FCurRecordBuffer.data()) + column.Offset,
                static_cast<std::size_t>(column.Size));
  const std::array<std::int32_t, 4> state = TargetTableState();
  if (state != FKeptState) {
    FKeptRuns.clear();
    FKeptRows.clear();
    FKeptState = state;
  }
  TSourceTable& target = *FTargetTable;
  if (const auto found = FKeptRuns.find(FKey); found != FKeptRuns.end()) {
    target.FReplayJoin = this;
    target.FReplayNext = found->second.First;
    target.FReplayEnd = found->second.First + found->second.Count;
    return true;
  }
  if (FKeptRows.size() >= kMaxKeptRowBytes) return false;
  FKeeping = true;
  FKeepingFrom = FKeptRows.size() / FKeptRowSize;
  target.FKeepingJoin = this;
  return false;
}

void TJoin::KeepRow(const std::vector<std::uint8_t>& Row) {
  if (!FKeeping) return;
  if (Row.size() != FKeptRowSize || FKeptRows.size() + Row.size() > kMaxKeptRowBytes) {
    FKeptRows.resize(FKeepingFrom * FKeptRowSize);
    FKeeping = false;
    return;
  }
  FKeptRows.insert(FKeptRows.end(), Row.begin(), Row.end());
}

void TJoin::EndKeptRows() {
  if (!FKeeping) return;
  FKeeping = false;
  const std::size_t end = FKeptRows.size() / FKeptRowSize;
  // Read across another session's change: not kept (the next joining row
  // finds the state moved and starts afresh).
  if (TargetTableState() != FKeptState) {
    FKeptRows.resize(FKeepingFrom * FKeptRowSize);
    return;
  }
  FKeptRuns.emplace(FKey, TKeptRun{FKeepingFrom, end - FKeepingFrom});
}

void TJoin::BuildJoinFilter(bool ToBegin) {
  FTargetTable->FPlacedAtBegin = false;
  if (FJoinTokens == nullptr || FConditionPerRow) return;
  TDataQuery& query = *FSourceTable->FDataQuery;
  TDataCursor& cursor = *FTargetTable->FDataCursor;
  if (FJoinFilterHandle != nullptr) {
    auto* filter = static_cast<TFilter*>(FJoinFilterHandle);
    if (ToBegin && !cursor.IsRemote() && cursor.IsPhysicalNavigation()) {
      cursor.ResetFilterToBegin(filter, &query, &TDataQuery::ReadSourceField, query.FLocaleID);
      FTargetTable->FPlacedAtBegin = true;
      return;
    }
    cursor.ResetFilter(filter, nullptr, &query, &TDataQuery::ReadSourceField, query.FLocaleID);
    return;
  }
  // The built tree is ours until the filter holds it.
  std::vector<TExpToken*> boundSides;
  TOwnedExpTokens tokens(cursor.IsRemote() ? nullptr : BuildNextJoinFilter(FJoinTokens, &boundSides));
  if (!tokens) {
    FConditionPerRow = true;
    return;
  }
  TFilter* filter = nullptr;
  cursor.AddFilter(nullptr, {}, tokens.get(), true, nullptr, true, query.FJoinOptimizeCosts,
                   false, false, filter);
  tokens.release();
  FJoinFilterHandle = filter;
  FJoinOptimizeLevel = filter->OptimizeLevel();
  if (query.GeneratePlan()) {
    const TExpToken* built = filter->FilterTokens();
    TQueryPlan(*query.FQueryStatement)
        .JoinFilterCondition(ExpTokensToText(FJoinTokens), ExpTokensContainTextSearch(FJoinTokens),
                             ExpTokensContainNot(FJoinTokens), filter->Rewritten(),
                             filter->OptimizeLevel(), query.FJoinOptimizeCosts,
                             built != nullptr ? built->FOptimizeCost : 0);
  }
  cursor.ActivateFilter(filter);
  DecideKeptRows(boundSides);
}

TOptimizeLevel TJoin::GetConditionOptimizeLevel() {
  if (FJoinTokens == nullptr) return olFull;
  if (FTargetTable->FDataCursor->IsRemote()) return olNone;
  TExpToken* tokens = BuildNextJoinFilter(FJoinTokens);
  if (tokens == nullptr) return olNone;
  const TOptimizeLevel level = FTargetTable->FDataCursor->GetExpressionOptimizeLevel(tokens, false);
  FreeExpTokens(tokens);
  return level;
}

// ---- table-set analysis ----------------------------------------------------------------------------

namespace {

bool IsSubSelectIn(const TExpToken* Token) {
  return Token->FTokenOperator == eoSUBIN || Token->FTokenOperator == eoNOTSUBIN;
}

std::vector<std::string> SplitAliases(const std::string& Set) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= Set.size()) {
    const std::size_t end = Set.find(';', start);
    const std::string part = Set.substr(start, end == std::string::npos ? std::string::npos
                                                                        : end - start);
    if (!part.empty()) names.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

}  // namespace

bool TDataQuery::MergeTableSets(const std::string& A, const std::string& B, std::string& Result) {
  Result.clear();
  if (A.empty() && B.empty()) return false;
  if (A.empty()) {
    Result = B;
    return false;
  }
  if (B.empty()) {
    Result = A;
    return false;
  }
  const bool singleA = A.find(';') == std::string::npos;
  const bool singleB = B.find(';') == std::string::npos;
  if (singleA && singleB) {
    if (CompareTextInsensitive(A, B) == 0) {
      Result = A;
      return false;
    }
    Result = A + ";" + B;
    return true;
  }
  TSourceAliasStringList listA, listB;
  for (const std::string& name : SplitAliases(A)) listA.Add(name);
  for (const std::string& name : SplitAliases(B)) listB.Add(name);
  listA.Sort();
  listB.Sort();
  auto holdsAll = [](const TSourceAliasStringList& Larger, const TSourceAliasStringList& Smaller) {
    std::int32_t index = 0;
    for (const std::string& name : Smaller.Items())
      if (!Larger.Find(name, index)) return false;
    return true;
  };
  const std::size_t sizeA = listA.Items().size(), sizeB = listB.Items().size();
  if (sizeA == sizeB && holdsAll(listA, listB)) {
    Result = A;
    return false;
  }
  if (sizeA > sizeB && holdsAll(listA, listB)) {
    Result = A;
    return false;
  }
  if (sizeB > sizeA && holdsAll(listB, listA)) {
    Result = B;
    return false;
  }
  return true;
}

bool TDataQuery::GetExpressionTables(std::string& Aliases, TExpToken* Token) {
  Aliases.clear();
  if (Token == nullptr) return false;
  switch (Token->FTokenType) {
    case etUNARY:
      return GetExpressionTables(Aliases, Token->FLeftExpToken);
    case etBINARY:
    case etCOMPARE: {
      std::string left, right;
      const bool l = GetExpressionTables(left, Token->FLeftExpToken);
      const bool r = GetExpressionTables(right, Token->FRightExpToken);
      if (l || r) return true;
      if (SourceIsComparison(Token) && ExpTokensReferenceFields(Token->FLeftExpToken) &&
          ExpTokensReferenceFields(Token->FRightExpToken)) {
        MergeTableSets(left, right, Aliases);
        return false;
      }
      return MergeTableSets(left, right, Aliases);
    }
    case etEXTBINARY:
    case etFUNC: {
      if (IsSubSelectIn(Token)) return true;
      std::string merged;
      for (TExpToken* argument : Token->FArgumentExpTokens) {
        std::string set;
        if (GetExpressionTables(set, argument)) return true;
        if (set.empty()) continue;
        std::string result;
        if (MergeTableSets(merged, set, result)) return true;
        merged = result;
      }
      Aliases = merged;
      return false;
    }
    case etFIELD: {
      auto* owner = dynamic_cast<TDataQuery*>(Token->FSourceObject);
      if (owner != nullptr && owner != this && owner->FSubSelectType == stSubSelect &&
          !owner->FLiveResult)
        return false;
      TDataQuery* query = owner != nullptr ? owner : this;
      std::uint16_t number = Token->FFieldNumber;
      TSourceTable* table =
          query->FindSourceTableForField(Token->FSourceAlias, Token->FFieldName, number, false);
      if (table != nullptr) {
        Token->FDataSource = static_cast<TExpObject*>(table);
        Token->FSourceAlias = table->AliasName();
        Token->FFieldNumber = number;
      }
      Aliases = Token->FSourceAlias;
      return false;
    }
    case etCONST:
      Aliases = Token->FSourceAlias;
      return false;
    default:
      return false;
  }
}

bool TDataQuery::ContainsJoinCondition(TExpToken* Token) {
  if (Token == nullptr) return false;
  if (Token->FTokenType == etUNARY && Token->FTokenOperator == eoNOT)
    return ContainsJoinCondition(Token->FLeftExpToken);
  if (Token->FTokenType == etBINARY &&
      (Token->FTokenOperator == eoAND || Token->FTokenOperator == eoOR))
    return ContainsJoinCondition(Token->FLeftExpToken) ||
           ContainsJoinCondition(Token->FRightExpToken);
  if (SourceIsComparison(Token) && ExpTokensReferenceFields(Token->FLeftExpToken) &&
      ExpTokensReferenceFields(Token->FRightExpToken)) {
    std::string left, right, merged;
    GetExpressionTables(left, Token->FLeftExpToken);
    GetExpressionTables(right, Token->FRightExpToken);
    return MergeTableSets(left, right, merged);
  }
  return false;
}

TSourceTable* TDataQuery::FindSourceTableForField(const std::string& AliasName,
                                                  const std::string& FieldName,
                                                  std::uint16_t& FieldNum,
                                                  bool AllowEmptyName) const {
  if (FieldName == "*" || (AllowEmptyName && FieldName.empty())) return FindSourceTable(AliasName);
  for (const auto& table : FSourceTables) {
    if (!AliasName.empty() && CompareTextInsensitive(table->AliasName(), AliasName) != 0) continue;
    if (table->FDataCursor == nullptr) continue;
    const std::uint16_t number = table->FindField(FieldName);
    if (number != 0) {
      FieldNum = number;
      return table.get();
    }
  }
  return nullptr;
}

}  // namespace tarvel
