// Numbers are read and written through the program's format record, never
// in the C library's own number form, and the windows speak Spanish: both
// hold whatever locale the environment names. The window test programs run
// once more under es_ES.UTF-8 (a decimal comma) to show it; this test says
// whether that run really took the environment's locale, and pins the two
// settings the application object makes over it.

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

TEST(EnvironmentLocaleTest, NumbersKeepThePlainFormAndWindowsTheSpanishLocale) {
  ui::testing::EnsureApplication();
  // Qt took the environment's locale for the C library's other parts.
  const char* named = std::getenv("LC_ALL");
  if (named != nullptr && std::string(named) == "es_ES.UTF-8") {
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "es_ES.UTF-8") << "the locale could not be loaded";
  }
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 1234.5);
  EXPECT_STREQ(text, "1234.50");
  EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
  EXPECT_EQ(QLocale().name(), "es_ES");
}

}  // namespace
}  // namespace tarvel::shell
