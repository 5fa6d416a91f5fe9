#pragma once
// TFieldConstantFilter: a filter condition that only compares integer
// fields of the record with constants (comparisons, [NOT] BETWEEN, joined
// by AND), tested straight from the record's bytes instead of through the
// expression program and the field callback. For every record it answers
// what TExpProgram::Passes answers with TDataCursor::GetFilterFieldValue
// (the same null rules and the same widening of the values), without
// writing the tokens' values.
//
// The constants are read when the filter is made: make it again after a
// parameter changes. Threads: the cursor's.

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvel {

class TDataCursor;
class TExpToken;

class TFieldConstantFilter {
 public:
  // The filter for the condition rooted at Root over Cursor's records, or
  // null when the condition is of another kind (any other operator,
  // operand or type; a field whose bytes do not lie inside the record).
  static std::unique_ptr<TFieldConstantFilter> Make(const TExpToken* Root, TDataCursor& Cursor);

  // Made again in place from the same kind of tree (after its constants
  // took new values), keeping the filter's memory; false when the tree is
  // now of another kind, the filter then being empty.
  bool Rebuild(const TExpToken* Root, TDataCursor& Cursor);

  // Whether Record (the cursor's record, at least its RecordSize bytes)
  // passes.
  bool Passes(const std::uint8_t* Record) const;

 private:
  // One comparison of a field with a constant: Field Op Constant, or
  // Constant Op Field when FieldRight.
  struct TComparison {
    std::uint16_t Offset = 0;  // the field's not-null byte; its value follows
    std::uint8_t Type = 0;
    std::uint8_t Op = 0;
    bool FieldRight = false;
    bool ConstantNull = false;
    std::int64_t Constant = 0;
  };
  // A conjunct: one comparison, or the two of a BETWEEN (value >= low and
  // value <= high), the result negated for NOT BETWEEN.
  struct TTest {
    TComparison First, Second;
    bool Between = false;
    bool Negated = false;
  };
  bool Add(const TExpToken& T, TDataCursor& Cursor);
  static bool Compare(const TComparison& C, const std::uint8_t* Record);

  std::vector<TTest> FTests;
};

}  // namespace tarvel
