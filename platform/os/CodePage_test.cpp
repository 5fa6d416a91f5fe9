#include "platform/os/CodePage.h"

#include <gtest/gtest.h>

namespace tarvel::os {
namespace {

TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string back;
  ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), back));
  EXPECT_EQ(back, all);
}

TEST(CodePage, ConvertsTheSpecialCharacters) {
  const struct {
    const char* Cp1252;
    const char* Utf8;
  } cases[] = {
      {"\x80", "\xE2\x82\xAC"},        // euro sign
      {"\x9F", "\xC5\xB8"},            // Y with diaeresis
      {"\x81", "\xC2\x81"},            // undefined byte: the C1 control
      {"\xE1", "\xC3\xA1"},            // a acute
      {"Caf\xE9", "Caf\xC3\xA9"},
      {"\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.Cp1252), c.Utf8);
    std::string back;
    ASSERT_TRUE(Utf8ToCp1252(c.Utf8, back)) << c.Utf8;
    EXPECT_EQ(back, c.Cp1252);
  }
}

TEST(CodePage, RefusesTextWithoutAForm) {
  const char* refused[] = {
      "\xE4\xB8\xAD",          // a CJK character
      "ok \xF0\x9F\x98\x80",   // an emoji after valid text
      "\xC2\x80",              // U+0080: the byte 0x80 is the euro sign
      "\xC3",                  // truncated sequence
      "\xC0\xAF",              // overlong '/'
      "\xED\xA0\x80",          // surrogate
      "\xFF",                  // not UTF-8
  };
  for (const char* text : refused) {
    std::string out;
    EXPECT_FALSE(Utf8ToCp1252(text, out)) << text;
    EXPECT_EQ(out.find('?'), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvel::os
