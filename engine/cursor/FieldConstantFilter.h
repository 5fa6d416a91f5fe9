#pragma once
// TFieldConstantFilter: a filter condition that only compares fields of the
// record with constants (comparisons, [NOT] BETWEEN, joined by AND), tested
// straight from the record's bytes instead of through the expression
// program and the field callback. For every record it answers what
// TExpProgram::Passes answers with TDataCursor::GetFilterFieldValue (the
// same null rules, the same widening of the values, the same text order),
// without writing the tokens' values. The fields it reads:
//   - integers (16, 32 and 64 bits, a 16-bit word) with integer constants;
//   - dates with dates and times with times (their 32-bit numbers);
//   - booleans with booleans, = and <> only;
//   - texts with texts, under the engine's standard order (locale 0: byte
//     order, a text before every longer one it begins; upper case ASCII
//     for a case-insensitive compare) only: a table under another locale
//     collates through the host and is left to the program. A text is the
//     field's bytes up to its first zero, trailing blanks included; ordered
//     without regard to NULL, as the operators order texts.
//
// MakeLeading takes the leading conjuncts of an AND chain that have such a
// form, for a scan that rejects on them first and evaluates the whole
// condition only for the records they pass.
//
// The constants are read when the filter is made: make it again, or
// Rebind it, after a parameter changes. Threads: the cursor's.

#include <cstdint>
#include <memory>
#include <string>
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

  // The filter for the leading conjuncts of the AND chain rooted at Root
  // (in the order the evaluator takes them, up to the first of another
  // kind), or null when the first is of another kind. A record it rejects
  // fails the whole condition; one it passes may still fail it. Whole is
  // set when every conjunct was taken (the filter then answers for Root).
  static std::unique_ptr<TFieldConstantFilter> MakeLeading(const TExpToken* Root,
                                                           TDataCursor& Cursor, bool& Whole);

  // Made again in place from the same kind of tree (after its constants
  // took new values), keeping the filter's memory; false when the tree is
  // now of another kind, the filter then being empty.
  bool Rebuild(const TExpToken* Root, TDataCursor& Cursor);

  // The constants read again from the tokens it was made from, which are
  // still those of the tree (only their values changed): what Rebuild
  // makes of that tree, without looking its fields up again; false when a
  // constant is now of a type not read here, the filter then being empty.
  bool Rebind();

  // Whether Record (the cursor's record, at least its RecordSize bytes)
  // passes.
  bool Passes(const std::uint8_t* Record) const;

 private:
  // One comparison of a field with a constant: Field Op Constant, or
  // Constant Op Field when FieldRight.
  enum TKind : std::uint8_t { kNumber, kBoolean, kText };
  struct TComparison {
    std::uint16_t Offset = 0;  // the field's not-null byte; its value follows
    std::uint16_t Size = 0;    // a text field's bytes
    std::uint8_t Type = 0;
    std::uint8_t Op = 0;
    TKind Kind = kNumber;
    bool FieldRight = false;
    bool ConstantNull = false;
    // A text compare token (etCOMPARE): = or <> over at most PartialLength
    // characters (0: whole texts), in upper case when CaseInsensitive.
    bool CompareToken = false;
    bool CaseInsensitive = false;
    std::uint16_t PartialLength = 0;
    std::int64_t Constant = 0;
    std::string Text;  // a text constant
    const TExpToken* ConstantToken = nullptr;  // read by Rebind
  };
  // A conjunct: one comparison, or the two of a BETWEEN (value >= low and
  // value <= high), the result negated for NOT BETWEEN.
  struct TTest {
    TComparison First, Second;
    bool Between = false;
    bool Negated = false;
  };
  bool Add(const TExpToken& T, TDataCursor& Cursor);
  // Adds the conjuncts of the AND chain at T from its left, up to the
  // first of another kind; false when one was not taken.
  bool AddLeading(const TExpToken& T, TDataCursor& Cursor);
  static bool ReadConstant(const TExpToken* K, TComparison& C);
  static bool Compare(const TComparison& C, const std::uint8_t* Record);
  static bool CompareText(const TComparison& C, const std::uint8_t* Record);

  std::vector<TTest> FTests;
};

}  // namespace tarvel
