#pragma once
// The memory a statement may take: the engine-wide limit, and the account
// of the expression tokens one thread makes while a statement is read and
// prepared. Every item of every list a statement holds (select columns, IN
// items, VALUES, "?" parameters, literals) is such a token, so a statement
// stops growing at the limit as it is read, with an error that names the
// limit; the longest text a function builds as it runs is bounded by it
// too.
//
// The account: a statement opens a TStatementMemory on its thread for
// while it is read and prepared; every token made or grown on the thread
// meanwhile counts its object and value buffer, every token freed counts
// them off. A nested account (a statement prepared while another is)
// leaves the outer one counting.

#include <cstdint>

namespace tarvel {

// Bytes a statement may take (256 MB by default); set for the whole
// process.
std::int64_t& StatementMemoryLimit();

class TStatementMemory {
 public:
  TStatementMemory();  // against StatementMemoryLimit() as it is now
  ~TStatementMemory();
  TStatementMemory(const TStatementMemory&) = delete;
  TStatementMemory& operator=(const TStatementMemory&) = delete;
  // True when this thread's open account holds more than its limit.
  static bool Exceeded();
  // The limit of this thread's open account (0 with none).
  static std::int64_t Limit();

 private:
  bool FOwner = false;
};

// The most characters REPEAT builds: the statement memory less the
// terminator, at most 2^31 - 2.
std::int64_t LongestRepeatedText();

}  // namespace tarvel
