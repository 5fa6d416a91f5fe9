#pragma once
// Checksums of statement results and table contents that do not depend on
// the engine that produced them.
//
// Values are normalised before hashing: whole numbers (integer columns, and
// real values without a fraction) as integers, other reals rounded to six
// decimal places, texts as their bytes, NULL as a marker of its own. A row
// hashes its normalised values in column order; a statement's rows are
// summed as a multiset, so engines may return unordered results in any
// order; a workload folds its statements in statement order, with the rows
// each data-changing statement touched.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel::sqlbench {

class TStatementChecksum {
 public:
  void Integer(std::int64_t Value);
  void Real(double Value);
  void Text(std::string_view Value);
  void Null();
  // Ends the row whose values came since the last EndRow.
  void EndRow();

  std::uint64_t RowCount() const { return FRowCount; }
  // When set, receives the normalised values, one line a row.
  void SetTrace(std::string* Trace) { FTrace = Trace; }
  std::string* Trace() const { return FTrace; }
  std::uint64_t Sum() const { return FSum; }

 private:
  void Bytes(char Kind, std::string_view Value);

  std::uint64_t FRow = 0xcbf29ce484222325ull;
  std::uint64_t FSum = 0;
  std::uint64_t FRowCount = 0;
  std::string* FTrace = nullptr;
};

class TWorkloadChecksum {
 public:
  // Statement number Index gave Rows; RowsChanged is counted only when the
  // statement changes data.
  void Add(std::uint64_t Index, const TStatementChecksum& Rows, bool ChangesData,
           std::int64_t RowsChanged);
  std::uint64_t Value() const { return FValue; }

 private:
  std::uint64_t FValue = 0x9e3779b97f4a7c15ull;
};

// The text a real value is hashed as ("I" and the integer for whole
// numbers, else "F" and six decimal places); shown when sums differ.
std::string NormalisedReal(double Value);

}  // namespace tarvel::sqlbench
