/*
 * Hashes typed values into a row hash, adds finished rows into a statement sum and chains
 * statement sums into a workload value. Values go in by column order and EndRow must close each
 * row, or its values run into the next one.
 */
#include "bench/sql_vs_sqlite/ResultChecksum.h"

#include <cmath>
#include <cstdio>

namespace tarvel::sqlbench {
namespace {

// Must equal the initial FRow in the header; otherwise a statement's first row would hash
// differently from the same row later on.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

std::uint64_t Mix(std::uint64_t Value) {
  Value += 0x9e3779b97f4a7c15ull;
  Value = (Value ^ (Value >> 30)) * 0xbf58476d1ce4e5b9ull;
  Value = (Value ^ (Value >> 27)) * 0x94d049bb133111ebull;
  return Value ^ (Value >> 31);
}

}  // namespace

// 3.0 gives "I3", the same as the integer 3, and 2.5 gives "F2.500000". The 1e15 limit keeps the
// cast within range.
std::string NormalisedReal(double Value) {
  char text[64];
  if (std::isfinite(Value) && Value == std::floor(Value) && std::fabs(Value) < 1e15)
    std::snprintf(text, sizeof(text), "I%lld", static_cast<long long>(Value));
  else
    std::snprintf(text, sizeof(text), "F%.6f", Value);
  return text;
}

void TStatementChecksum::Bytes(char Kind, std::string_view Value) {
  if (FTrace != nullptr) *FTrace += Kind + std::string(Value) + " | ";
  FRow = (FRow ^ static_cast<unsigned char>(Kind)) * kFnvPrime;
  for (const char c : Value) FRow = (FRow ^ static_cast<unsigned char>(c)) * kFnvPrime;
  // Value separator: a byte no normalised value contains.
  FRow = (FRow ^ 0x1fu) * kFnvPrime;
}

void TStatementChecksum::Integer(std::int64_t Value) {
  const std::string text = std::to_string(Value);
  Bytes('I', text);
}

void TStatementChecksum::Real(double Value) {
  const std::string text = NormalisedReal(Value);
  Bytes(text[0], std::string_view(text).substr(1));
}

void TStatementChecksum::Text(std::string_view Value) { Bytes('T', Value); }

void TStatementChecksum::Null() { Bytes('N', {}); }

void TStatementChecksum::EndRow() {
  if (FTrace != nullptr) *FTrace += "\n";
  // Addition ignores row order but still counts duplicates; mixing first keeps related row hashes
  // from cancelling out simply.
  FSum += Mix(FRow);
  ++FRowCount;
  FRow = kFnvOffset;
}

void TWorkloadChecksum::Add(std::uint64_t Index, const TStatementChecksum& Rows, bool ChangesData,
                            std::int64_t RowsChanged) {
  FValue = Mix(FValue ^ Index);
  FValue = Mix(FValue ^ Rows.Sum());
  FValue = Mix(FValue ^ Rows.RowCount());
  if (ChangesData) FValue = Mix(FValue ^ static_cast<std::uint64_t>(RowsChanged));
}

}  // namespace tarvel::sqlbench
