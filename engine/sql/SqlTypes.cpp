/*
 * Maps the SQL statement, join, merge and optimization enums to display text, and statement types
 * to the directory right they call for. Name and right come from one table indexed by the
 * statement type; the other enums use switches.
 */
#include "engine/sql/SqlTypes.h"

namespace tarvel {

namespace {

// Rows must follow the order of TQueryType, since nothing but position ties a row to its type.
struct TQueryKind {
  const char* Name;
  std::uint8_t Right;
};

// Indexed by TQueryType.
constexpr TQueryKind kQueryKinds[] = {
    {"UNKNOWN", kNoRight},           {"SELECT", drRead},
    {"INSERT", drInsert},            {"UPDATE", drUpdate},
    {"DELETE", drDelete},            {"CREATE TABLE", drCreate},
    {"ALTER TABLE", drAlter},        {"EMPTY TABLE", drDelete},
    {"OPTIMIZE TABLE", drMaintain},  {"EXPORT TABLE", drRead},
    {"IMPORT TABLE", drInsert},      {"VERIFY TABLE", drMaintain},
    {"REPAIR TABLE", drMaintain},    {"UPGRADE TABLE", drMaintain},
    {"DROP TABLE", drDrop},          {"RENAME TABLE", drRename},
    {"CREATE INDEX", drCreate},      {"DROP INDEX", drDrop},
    {"START TRANSACTION", kNoRight}, {"ROLLBACK", kNoRight},
    {"COMMIT", kNoRight},            {"BACKUP", drBackup},
    {"RESTORE", drRestore},
};

}  // namespace

// A value past the end of the table gives the same text as its first row.
std::string QueryTypeToStr(TQueryType QueryType) {
  if (QueryType >= std::size(kQueryKinds)) return "UNKNOWN";
  return kQueryKinds[QueryType].Name;
}

// Types may share a right: EMPTY TABLE maps to drDelete just as DELETE does.
std::uint8_t QueryTypeRight(TQueryType QueryType) {
  if (QueryType >= std::size(kQueryKinds)) return kNoRight;
  return kQueryKinds[QueryType].Right;
}

// A value outside the three levels falls through to an empty string.
std::string OptimizeLevelToStr(TOptimizeLevel Level) {
  switch (Level) {
    case olNone: return "UN-OPTIMIZED";
    case olPartial: return "PARTIALLY-OPTIMIZED";
    case olFull: return "OPTIMIZED";
  }
  return {};
}

// jtNone has a text of its own; unlisted values give an empty string.
std::string JoinTypeToStr(TJoinType JoinType) {
  switch (JoinType) {
    case jtNone: return "CARTESIAN JOIN";
    case jtInner: return "INNER JOIN";
    case jtLeftOuter: return "LEFT OUTER JOIN";
    default: return {};
  }
}

std::string MergeTypeToStr(TMergeType MergeType) {
  switch (MergeType) {
    case mtUnion: return "UNION";
    case mtUnionAll: return "UNION ALL";
    case mtIntersect: return "INTERSECT";
    case mtIntersectAll: return "INTERSECT ALL";
    case mtExcept: return "EXCEPT";
    case mtExceptAll: return "EXCEPT ALL";
    default: return {};
  }
}

}  // namespace tarvel
