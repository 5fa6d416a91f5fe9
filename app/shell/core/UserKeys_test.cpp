#include "app/shell/core/UserKeys.h"

#include <gtest/gtest.h>

#include "app/shell/core/Exceptions.h"
#include "platform/os/CodePage.h"

namespace tarvel::shell {
namespace {

constexpr double kKey = 4718263;

TEST(UserKeysTest, StoredTextIsTheScrambledBytes) {
  std::string bytes;
  ASSERT_TRUE(os::Utf8ToCp1252(UserKeyStoredText("DEMO", kKey), bytes));
  // 'D'+4, 'E'+7, 'M'+1, 'O'+8.
  EXPECT_EQ(bytes, "HLNW");
  // Bytes past 0x7F survive the field text both ways.
  // Bytes past 0x7F, one of them with no character of its own (0x81),
  // survive the field text both ways.
  ASSERT_TRUE(os::Utf8ToCp1252(UserKeyStoredText("ÑÑÑ~~}", kKey), bytes));
  EXPECT_EQ(bytes, "\xD5\xD8\xD2\x86\x80\x83");
  ASSERT_TRUE(os::Utf8ToCp1252(UserKeyStoredText("ÑÑÑ~\x7F", kKey), bytes));
  EXPECT_EQ(bytes, "\xD5\xD8\xD2\x86\x81");
}

TEST(UserKeysTest, MatchIsExactBytes) {
  const std::string stored = UserKeyStoredText("CLAVE1", kKey);
  EXPECT_TRUE(UserKeyMatches(stored, "CLAVE1", kKey));
  EXPECT_FALSE(UserKeyMatches(stored, "clave1", kKey));
  EXPECT_FALSE(UserKeyMatches(stored, "CLAVE", kKey));
  EXPECT_FALSE(UserKeyMatches(stored, "CLAVE1", 1234567));
  // A stored text differing only in the case of a scrambled letter.
  std::string other = stored;
  other[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(other[0])));
  ASSERT_NE(other, stored);
  EXPECT_FALSE(UserKeyMatches(other, "CLAVE1", kKey));
  EXPECT_FALSE(UserKeyMatches(stored, "\xE2\x82\xAC\xF0\x9F\x98\x80", kKey));  // no Windows-1252 form
}

TEST(UserKeysTest, KeyWithoutCodePageFormIsRefusedWithoutEchoingIt) {
  try {
    UserKeyStoredText("SECRETO\xF0\x9F\x98\x80", kKey);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()).find("SECRETO"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvel::shell
