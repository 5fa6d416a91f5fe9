#pragma once
// Kinds and enumerations of the SQL statement model, and their names.
//
// Every enumeration is one byte. TQueryType travels to remote clients in
// the prepare reply and the dataset layer maps it onto its own statement
// types: do not change the numbering.

#include <cstdint>
#include <string>

#include "engine/expr/ExpToken.h"
#include "engine/expr/QueryServices.h"
#include "engine/database/DataSession.h"

namespace tarvel {

// The statement kind (FQueryType of TDataQuery, FStatementType of
// TQueryStatement).
using TQueryType = std::uint8_t;
constexpr TQueryType qtNone = 0;
constexpr TQueryType qtSelect = 1;
constexpr TQueryType qtInsert = 2;
constexpr TQueryType qtUpdate = 3;
constexpr TQueryType qtDelete = 4;
constexpr TQueryType qtCreateTable = 5;
constexpr TQueryType qtAlterTable = 6;
constexpr TQueryType qtEmptyTable = 7;
constexpr TQueryType qtOptimizeTable = 8;
constexpr TQueryType qtExportTable = 9;
constexpr TQueryType qtImportTable = 10;
constexpr TQueryType qtVerifyTable = 11;
constexpr TQueryType qtRepairTable = 12;
constexpr TQueryType qtUpgradeTable = 13;
constexpr TQueryType qtDropTable = 14;
constexpr TQueryType qtRenameTable = 15;
constexpr TQueryType qtCreateIndex = 16;
constexpr TQueryType qtDropIndex = 17;
constexpr TQueryType qtStartTransaction = 18;
constexpr TQueryType qtRollback = 19;
constexpr TQueryType qtCommit = 20;
// Never produced by the SQL grammar; the dataset layer uses the two values.
constexpr TQueryType qtBackup = 21;
constexpr TQueryType qtRestore = 22;

// CheckRights' answer for kinds that need no database right.
constexpr std::uint8_t kNoRight = 255;

enum TJoinType : std::uint8_t {
  jtNone = 0,  // a condition-less join added by preparation
  jtInner = 1,
  jtLeftOuter = 2,
  jtRightOuter = 3,
  jtFullOuter = 4,  // declared; the grammar refuses FULL joins
};

enum TMergeType : std::uint8_t {
  mtNone = 0,
  mtUnion = 1,
  mtUnionAll = 2,
  mtIntersect = 3,
  mtIntersectAll = 4,
  mtExcept = 5,
  mtExceptAll = 6,
};

// The sub-select roles are the expression layer's TSubSelectType
// (stNotSubSelect for the top query and merge queries; stNone is a data
// sub type's name).
constexpr TSubSelectType stNotSubSelect = TSubSelectType::stNotSubSelect;
constexpr TSubSelectType stInsertSelect = TSubSelectType::stInsertSelect;
constexpr TSubSelectType stSubSelect = TSubSelectType::stSubSelect;

enum TResultCalculation : std::uint8_t {
  rcNone = 0,
  rcSum = 1,
  rcRunSum = 2,
  rcMin = 3,
  rcMax = 4,
  rcAvg = 5,
  rcStdDev = 6,
  rcStdDevSum = 7,
  rcCount = 8,
  rcList = 9,
};

// Statement names: "SELECT" .. "COMMIT", "BACKUP", "RESTORE"; "UNKNOWN" for
// any other code.
std::string QueryTypeToStr(TQueryType QueryType);
// The TDatabaseRight CheckRights demands for a kind (kNoRight: none).
std::uint8_t QueryTypeRight(TQueryType QueryType);

// Plan texts: "UN-OPTIMIZED", "PARTIALLY-OPTIMIZED", "OPTIMIZED";
// "CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN" (empty for the others);
// "UNION", "UNION ALL", "INTERSECT", "INTERSECT ALL", "EXCEPT",
// "EXCEPT ALL" (empty for mtNone).
std::string OptimizeLevelToStr(TOptimizeLevel Level);
std::string JoinTypeToStr(TJoinType JoinType);
std::string MergeTypeToStr(TMergeType MergeType);

}  // namespace tarvel
