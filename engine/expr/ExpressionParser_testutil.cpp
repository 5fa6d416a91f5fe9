/*
 * Turns an expression token tree into compact text in which nesting, operators and constant types
 * are visible. RenderTree recurses from the given token and picks a form by token type, taking
 * operator names from a table indexed by enum value and constant text from ConstText. Tokens are
 * only read, so rendering leaves the tree unchanged.
 */
#include "engine/expr/ExpressionParser_testutil.h"

#include "engine/expr/ConstantList.h"

#include <cstring>
#include <sstream>

#include "engine/base/DataTypes.h"

namespace tarvel {

namespace {

// Indexed directly by TExpOperator, so the entries must keep the enum's order. A name inserted or
// dropped in the middle shifts all later ones without a compile error.
const char* const kOperatorNames[kExpOperatorCount] = {
    "NOTDEFINED",
    "ISBLANK",
    "NOTBLANK",
    "EQ",
    "NE",
    "GT",
    "LT",
    "GE",
    "LE",
    "NOT",
    "AND",
    "OR",
    "TUPLE",
    "FIELD",
    "CONST",
    "MINUS",
    "PLUS",
    "ADD",
    "SUB",
    "MUL",
    "DIV",
    "SUM",
    "RUNSUM",
    "COUNT",
    "MIN",
    "MAX",
    "AVG",
    "STDDEV",
    "LIKE",
    "IN",
    "SUBIN",
    "UPPER",
    "LOWER",
    "BETWEEN",
    "NOTBETWEEN",
    "NOTLIKE",
    "NOTIN",
    "NOTSUBIN",
    "SUBSTRING",
    "REPLACE",
    "POS",
    "OCCURS",
    "TRIMLEADING",
    "TRIMTRAILING",
    "TRIMBOTH",
    "LENGTH",
    "LEFT",
    "RIGHT",
    "REPEAT",
    "CONCAT",
    "CAST",
    "EXTRACTYEAR",
    "EXTRACTMONTH",
    "EXTRACTWEEK",
    "EXTRACTDAY",
    "EXTRACTDAYOFWEEK",
    "EXTRACTDAYOFYEAR",
    "EXTRACTHOUR",
    "EXTRACTMINUTE",
    "EXTRACTSECOND",
    "EXTRACTMSECOND",
    "MSECSYEARS",
    "MSECSDAYS",
    "MSECSHOURS",
    "MSECSMINS",
    "MSECSSECS",
    "MSECSMSECS",
    "IF",
    "COALESCE",
    "IFNULL",
    "ABS",
    "ROUND",
    "MOD",
    "ACOS",
    "ASIN",
    "ATAN",
    "ATAN2",
    "CEILING",
    "COS",
    "COT",
    "DEGREES",
    "EXP",
    "FLOOR",
    "LOG",
    "LOG10",
    "PI",
    "POWER",
    "RADIANS",
    "RAND",
    "SIGN",
    "SIN",
    "SQRT",
    "TAN",
    "TRUNCATE",
    "TEXTSEARCH",
    "TEXTOCCURS",
    "LASTAUTOINC",
    "IDENTCURRENT",
    "CUSTOMFUNC",
    "CURDATE",
    "CURTIME",
    "CURTIMESTAMP",
    "CURGUID",
    "SUBEXISTS",
    "NOTSUBEXISTS",
    "NULLIF",
    "CASE",
    "CASEOPTION",
    "CASERESULT",
    "LIST"};

// FValue holds raw bytes whose meaning depends on FDataType, and the null flag is tested before
// they are read. Suffixes keep the numeric types apart: 5 is an integer, 5L a large integer, 5F a
// float.
std::string ConstText(const TExpToken& t) {
  if (t.FIsNull) return "NULL";
  std::ostringstream s;
  switch (t.FDataType) {
    case dtString:
      // The bytes are read up to the first zero, so the value must be zero-terminated.
      return "'" + std::string(reinterpret_cast<const char*>(t.FValue)) + "'";
    case dtInteger: {
      std::int32_t v;
      std::memcpy(&v, t.FValue, 4);
      s << v;
      break;
    }
    case dtLargeInt: {
      std::int64_t v;
      std::memcpy(&v, t.FValue, 8);
      s << v << "L";
      break;
    }
    case dtFloat: {
      double v;
      std::memcpy(&v, t.FValue, 8);
      // Default stream precision keeps six significant digits: 0.1234567 gives 0.123457F, and 2.0
      // gives 2F.
      s << v << "F";
      break;
    }
    case dtBoolean: {
      std::uint16_t v;
      std::memcpy(&v, t.FValue, 2);
      return v ? "TRUE" : "FALSE";
    }
    default:
      s << "?" << int(t.FDataType);
  }
  return s.str();
}

}  // namespace

std::string OperatorName(TExpOperator Operator) { return kOperatorNames[Operator]; }

std::string RenderTree(const TExpToken* t) {
  if (t == nullptr) return "nil";
  switch (t->FTokenType) {
    case etFIELD:
      // rfind with position 0 tests only for a prefix, so the literal must begin with SELECT in
      // capitals.
      if (t->FSourceObject != nullptr && t->FTokenLiteral.rfind("SELECT", 0) == 0 &&
          t->FFieldName.empty())
        return "{" + t->FTokenLiteral + "}";
      return (t->FSourceAlias.empty() ? "" : t->FSourceAlias + ".") + "[" + t->FFieldName + "]";
    case etCONST:
      return ConstText(*t);
    case etTUPLE:
      if (IsConstantList(t)) {
        // The items of a list, as the item tokens they stand for.
        std::string s;
        // One item token is refilled on each pass. The empty test on s finds the first item
        // reliably because ConstText never returns empty text; even an empty string yields two
        // quotes.
        TConstantListReader reader(*t);
        TExpToken item;
        while (reader.Next(item)) s += (s.empty() ? "" : ", ") + ConstText(item);
        return s;
      }
      return "TUPLE()";
    case etUNARY:
      return OperatorName(t->FTokenOperator) + "(" + RenderTree(t->FLeftExpToken) + ")";
    case etBINARY:
      // Parentheses are always written, so grouping shows without precedence rules: ([a] ADD ([b]
      // MUL [c])). A missing operand appears as nil.
      return "(" + RenderTree(t->FLeftExpToken) + " " + OperatorName(t->FTokenOperator) + " " +
             RenderTree(t->FRightExpToken) + ")";
    default: {
      std::string s = OperatorName(t->FTokenOperator) + "(";
      for (std::size_t i = 0; i < t->FArgumentExpTokens.size(); ++i) {
        if (i > 0) s += ", ";
        s += RenderTree(t->FArgumentExpTokens[i]);
      }
      return s + ")";
    }
  }
}

}  // namespace tarvel
