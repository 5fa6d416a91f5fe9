/*
 * Drives the calculator engine through key strings and checks the display text, the currency
 * value, the decimals setting and the tape.
 */
#include "platform/entry/Calculator.h"

#include <gtest/gtest.h>

namespace tarvel::entry {
namespace {

TEST(Calculator, KeySequencesTable) {
  struct Case {
    const char* keys;
    const char* display;
    // Currency is in ten-thousandths, so 50000 means 5. Checking it beside the text shows that
    // display rounding leaves the value alone: 1/3 displays 0.33 but yields 3333.
    Currency value;
  } cases[] = {
      {"2+3=", "5", 50000},
      {"2+3*4=", "20", 200000},          // left to right
      {"10/4=", "2.5", 25000},
      {"1/3=", "0.33", 3333},            // shown with two decimals, kept whole
      {"200+10%", "20", 200000},         // the percentage of the accumulator
      {"200+10%=", "220", 2200000},
      {"50*10%=", "5", 50000},
      {"5/0=", "Error", 0},
      {"5/0=7", "Error", 0},             // digits wait for a clear
      {"5/0=E7", "7", 70000},
      {"7N", "-7", -70000},
      {"7N+2=", "-5", -50000},
      {"1.5.2", "1.52", 15200},
      {"123B", "12", 120000},
      {"9R", "3", 30000},
      {"4I", "0.25", 2500},
      {"0I", "Error", 0},
      {"2++3=", "5", 50000},             // a repeated operation replaces itself
      {"2+*3=", "6", 60000},
      {"8-3-1=", "4", 40000},
      {"8-C", "0", 0},
      {".5*2=", "1", 10000},
      {"2+3=*2=", "10", 100000},
  };
  for (const auto& c : cases) {
    // A new engine for each row keeps an error or pending operation from reaching the next.
    TCalculatorEngine calc;
    calc.PressAll(c.keys);
    EXPECT_EQ(calc.Display(), c.display) << c.keys;
    EXPECT_EQ(calc.ValueAsCurrency(), c.value) << c.keys;
  }
}

TEST(Calculator, DecimalsAndTape) {
  TCalculatorEngine calc;
  calc.SetDecimals(4);
  calc.PressAll("1/3=");
  EXPECT_EQ(calc.Display(), "0.3333");
  calc.Press('C');
  EXPECT_EQ(calc.Decimals(), 4) << "clearing keeps the decimals";
  calc.PressAll("2+3=");
  // The lines of 1/3= are absent because 'C' emptied the tape.
  EXPECT_EQ(calc.Tape(), "2 +\n3 =\n5\n");
}

}  // namespace
}  // namespace tarvel::entry
