/*
 * Runs Format over tables of format strings and arguments, comparing the text or expecting
 * std::invalid_argument. Pointers have their own test, as their text depends on the address size.
 * The settings are passed in each call.
 */
#include "platform/os/Format.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvel::os {
namespace {

// The two separators trade places against the defaults, so output made with the defaults would
// differ.
TFormatSettings Spanish() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  return fs;
}

struct TFormatCase {
  const char* Format;
  std::vector<TFormatArg> Args;
  const char* Expected;
};

// A width is only a minimum: 1.234.567 has nine characters and passes %8.0N uncut. The precision
// of %d leaves out the sign, so -7 under %.4d gives -0007.
TEST(FormatTest, DirectivesWidthsAndPrecisions) {
  const TFormatCase cases[] = {
      {"Memoria en uso/%d%%", {42}, "Memoria en uso/42%"},
      {"%d.%d", {6, 1}, "6.1"},
      {"[%5d]", {-42}, "[  -42]"},
      {"[%-5d]", {7}, "[7    ]"},
      {"[%.4d]", {-7}, "[-0007]"},
      {"%d", {INT64_MIN}, "-9223372036854775808"},
      {"[%s]", {"Intel"}, "[Intel]"},
      {"[%8s]", {"año"}, "[     año]"},  // width counts characters
      {"[%.2s]", {"ñandú"}, "[ña]"},
      {"%8.0N Kbytes.", {1234567.0}, "1.234.567 Kbytes."},
      {"%8.0n", {512.0}, "     512"},
      {"%.2n", {1234.5}, "1.234,50"},
      {"%.0n", {0.5}, "1"},      // half away from zero
      {"%.0n", {-2.5}, "-3"},
      {"%.2f", {-0.001}, "0,00"},  // no "-0"
      {"%f", {1234.5}, "1234,50"},
      {"%.0n", {999999.6}, "1.000.000"},
      {"%1:s-%0:s", {"a", "b"}, "b-a"},
      {"[%*d]", {4, 9}, "[   9]"},
  };
  for (const TFormatCase& c : cases) EXPECT_EQ(Format(c.Format, c.Args, Spanish()), c.Expected) << c.Format;
}

// With 8-byte pointers, 16 digits less the 5 of 10000 leave 11 leading zeros.
TEST(FormatTest, PointerIsHexadecimalOfAddressWidth) {
  const std::string text = Format("$%p", {reinterpret_cast<const void*>(0x10000)}, Spanish());
  EXPECT_EQ(text, "$" + std::string(2 * sizeof(void*) - 5, '0') + "10000");
}

// Expected stays empty here, since only the exception counts.
TEST(FormatTest, MismatchesRaise) {
  const TFormatCase bad[] = {
      {"%d", {}, ""},
      {"%d", {"x"}, ""},
      {"%s", {1}, ""},
      {"%n", {1}, ""},
      {"abc%", {}, ""},
      {"%5", {1}, ""},
      {"%y", {1}, ""},
  };
  for (const TFormatCase& c : bad) EXPECT_THROW(Format(c.Format, c.Args, Spanish()), std::invalid_argument) << c.Format;
}

}  // namespace
}  // namespace tarvel::os
