#pragma once
// Test helpers of the built-in functions and the folding: parsing and
// verifying expression texts over a fixed set of fields, and a row of
// field values served by a counting field callback.

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/expr/ExpObject.h"
#include "engine/expr/ExpTreeBuilder_testutil.h"
#include "engine/expr/ExpressionEvaluator.h"

namespace tarvel::testing {

// The test table's fields:
//   Name VARCHAR(20), Code VARCHAR(10), Fixed CHAR(5), Notes MEMO, Qty INTEGER,
//   Small SMALLINT, Big LARGEINT, W WORD, Price FLOAT, Amount DECIMAL(,2),
//   OrderDate DATE, Start TIME, Stamp TIMESTAMP, Active BOOLEAN.
// Parses and verifies Text (parse errors and verification errors fail the
// test and give an empty tree); with TransformBooleans as a filter is, with
// AllowNulls untyped NULLs are accepted (IS NULL, = NULL).
TTree ParseVerified(const std::string& Text, bool TransformBooleans = false,
                    bool AllowNulls = false);
// Parses only.
TTree ParseOnly(const std::string& Text);

// One row: field values by name; a field without a value is NULL.
struct TRow {
  std::map<std::string, std::vector<std::uint8_t>> Values;
  // FDataSource the callback gives every field token it fills.
  TExpObject* Source = nullptr;
  // Field names in the order the callback was asked for them.
  std::vector<std::string> Calls;

  TRow& Str(const std::string& Field, const std::string& Text) {
    Values[Field] = std::vector<std::uint8_t>(Text.begin(), Text.end());
    Values[Field].push_back(0);
    return *this;
  }
  template <typename V>
  TRow& Set(const std::string& Field, V Value) {
    std::vector<std::uint8_t> Bytes(sizeof(V));
    std::memcpy(Bytes.data(), &Value, sizeof(V));
    Values[Field] = Bytes;
    return *this;
  }
};

// The field callback over a TRow given as client data.
bool RowFieldCallback(void* ClientData, std::uint8_t* RecordData, TExpToken* FieldToken);

// Evaluates Tree for Row (locale LocaleID) and returns the root.
TExpToken& EvaluateRow(TTree& Tree, TRow& Row, std::int32_t LocaleID = 0);

// Readers of a token's value.
std::string TextValue(const TExpToken& T);
template <typename V>
V ValueAs(const TExpToken& T) {
  V Value{};
  std::memcpy(&Value, T.FValue, sizeof(V));
  return Value;
}

// Day number (1 January 0001 = 1) of a calendar date.
std::int32_t DayNumber(int Year, int Month, int Day);

}  // namespace tarvel::testing
