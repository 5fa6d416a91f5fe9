#pragma once
// The arithmetic of the pocket calculator (the calculator dialog and the
// number edit's drop-down): a display entry, an accumulator and the pending
// operation, worked left to right as such calculators do (2 + 3 x 4 = 20).
//
// Keys: '0'..'9', '.', '+', '-', '*', '/', '=' (or Enter), '%' (a + b %
// adds b per cent of a; a x b % multiplies by b per cent), 'N' changes the
// sign, 'R' the square root, 'I' the reciprocal, 'B' removes the last
// typed digit, 'E' clears the entry, 'C' clears everything. A division by
// zero or the root of a negative number shows "Error" until 'C' or 'E'.

#include <string>

#include "platform/entry/EntryRules.h"

namespace tarvel::entry {

class TCalculatorEngine {
 public:
  // Applies one key; unknown keys are ignored.
  void Press(char key);
  // Applies each key of Keys in turn.
  void PressAll(const std::string& keys);
  // The value shown.
  long double Value() const;
  // The value rounded half to even at four decimals; 0 in error.
  Currency ValueAsCurrency() const;
  void SetValue(long double value);
  // The display text: the entry as typed, or a result with up to Decimals
  // decimals (trailing zeros dropped); "Error" after a failure.
  std::string Display() const;
  bool InError() const { return FError; }
  int Decimals() const { return FDecimals; }
  void SetDecimals(int decimals) { FDecimals = decimals < 0 ? 0 : decimals > 10 ? 10 : decimals; }
  // The operations done, one line each ("2 +", "3 =", "5"): the tape.
  const std::string& Tape() const { return FTape; }

 private:
  void Apply(char op, long double operand);
  void Fail();
  std::string Format(long double v) const;

  std::string FEntry;        // the digits being typed ("" when none)
  long double FShown = 0;    // the value shown when no entry is being typed
  long double FAccumulator = 0;
  char FPending = 0;         // '+', '-', '*', '/' or 0
  bool FError = false;
  bool FAfterOperation = false;
  int FDecimals = 2;
  std::string FTape;
};

}  // namespace tarvel::entry
