/*
 * Runs a key-driven calculator as a small state machine. Press edits FEntry or hands the current
 * operand to Apply, which completes the operation waiting in FPending and stores the new one.
 * Value reads the typed entry when there is one and FShown otherwise, so code that sets a result
 * must also clear FEntry. After Fail, only the two clearing keys are accepted.
 */
#include "platform/entry/Calculator.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/os/NumberText.h"

namespace tarvel::entry {

void TCalculatorEngine::PressAll(const std::string& keys) {
  for (char k : keys) Press(k);
}

long double TCalculatorEngine::Value() const {
  if (FError) return 0;
  if (!FEntry.empty()) {
    std::string t = FEntry;
    // These entries hold no digit yet, as when 'B' has removed the 7 from "-7".
    if (t == "-" || t == "." || t == "-.") return 0;
    long double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  }
  return FShown;
}

Currency TCalculatorEngine::ValueAsCurrency() const {
  const long double v = Value() * 10000.0L;
  if (!std::isfinite(v) || v >= 9.2233720368547758e18L || v <= -9.2233720368547758e18L) return 0;
  const int mode = std::fegetround();
  // Rounding follows the thread's floating-point mode, so nearest is set for one call and the
  // caller's mode is put back.
  std::fesetround(FE_TONEAREST);
  const long double r = std::nearbyintl(v);
  std::fesetround(mode);
  return static_cast<Currency>(r);
}

void TCalculatorEngine::SetValue(long double value) {
  FEntry.clear();
  FShown = value;
  FError = false;
}

std::string TCalculatorEngine::Format(long double v) const {
  std::string t = FixedDigitsText(v, FDecimals);
  // Without a point the zeros are significant: at zero decimals, 100 would otherwise shrink to 1.
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  if (t == "-0") t = "0";
  return t;
}

std::string TCalculatorEngine::Display() const {
  if (FError) return "Error";
  if (!FEntry.empty()) return FEntry;
  return Format(FShown);
}

void TCalculatorEngine::Fail() {
  FError = true;
  FEntry.clear();
  FShown = 0;
  FAccumulator = 0;
  FPending = 0;
  FTape += "Error\n";
}

// Carries out the earlier operation, not op, which waits for its right operand. In 2+3*4= the '*'
// computes 2+3 = 5, then '=' computes 5*4 = 20. With nothing pending, the operand itself becomes
// the accumulator.
void TCalculatorEngine::Apply(char op, long double operand) {
  long double r = operand;
  switch (FPending) {
    case '+': r = FAccumulator + operand; break;
    case '-': r = FAccumulator - operand; break;
    case '*': r = FAccumulator * operand; break;
    case '/':
      if (operand == 0) {
        Fail();
        return;
      }
      r = FAccumulator / operand;
      break;
    default: break;
  }
  if (!std::isfinite(r)) {
    Fail();
    return;
  }
  FAccumulator = r;
  FShown = r;
  FPending = op == '=' ? 0 : op;
  FEntry.clear();
}

void TCalculatorEngine::Press(char key) {
  if (key == '\r' || key == '\n') key = '=';
  if (key == ',') key = '.';
  if (FError && key != 'C' && key != 'E') return;
  switch (key) {
    case 'C':
    {
      const int decimals = FDecimals;
      *this = TCalculatorEngine();
      FDecimals = decimals;
      return;
    }
    case 'E':
      FEntry.clear();
      FShown = 0;
      FError = false;
      return;
    case 'B':
      if (!FEntry.empty()) FEntry.pop_back();
      return;
    default: break;
  }
  const bool afterOperation = FAfterOperation;
  FAfterOperation = false;
  if (key >= '0' && key <= '9') {
    if (FEntry.size() < 20) FEntry += key;
    return;
  }
  if (key == '.') {
    if (FEntry.find('.') == std::string::npos) FEntry += FEntry.empty() ? "0." : ".";
    return;
  }
  if (key == 'N') {
    if (!FEntry.empty()) FEntry = FEntry[0] == '-' ? FEntry.substr(1) : "-" + FEntry;
    else FShown = -FShown;
    return;
  }
  if (key == 'R' || key == 'I') {
    const long double v = Value();
    if ((key == 'R' && v < 0) || (key == 'I' && v == 0)) {
      Fail();
      return;
    }
    FShown = key == 'R' ? std::sqrt(v) : 1 / v;
    FEntry.clear();
    return;
  }
  if (key == '%') {
    long double v = Value();
    // In 200+10% this shows 200*10/100 = 20 and leaves '+' pending, so a following '=' gives 220.
    if (FPending == '+' || FPending == '-') v = FAccumulator * v / 100;
    else v = v / 100;
    FShown = v;
    FEntry.clear();
    return;
  }
  if (key == '+' || key == '-' || key == '*' || key == '/' || key == '=') {
    // An operation right after another replaces it.
    if (afterOperation && FEntry.empty() && key != '=') {
      FPending = key;
      FAfterOperation = true;
      return;
    }
    const long double operand = Value();
    // Written before Apply, so the operand of a failing step stands on the tape ahead of "Error".
    FTape += Format(operand) + " " + key + "\n";
    Apply(key, operand);
    FAfterOperation = key != '=';
    if (key == '=' && !FError) FTape += Format(FShown) + "\n";
  }
}

}  // namespace tarvel::entry
