#include "engine/expr/TokenName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tarvel {
namespace {

TEST(TokenName, HoldsAnyBytesAndReadsAsAString) {
  const std::string withNul("a\0b", 3);
  TTokenName name = withNul;
  EXPECT_EQ(name.size(), 3u);
  EXPECT_EQ(name.str(), withNul);
  EXPECT_TRUE(name == withNul);
  EXPECT_FALSE(name == "a");

  TTokenName empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_STREQ(empty.c_str(), "");
  empty = std::string();
  EXPECT_TRUE(empty.empty());

  TTokenName alias = "Clientes";
  EXPECT_EQ("t." + alias + '.', "t.Clientes.");
  alias = alias.view().substr(1, 3);  // from its own characters
  EXPECT_EQ(alias.str(), "lie");
  TTokenName copy = alias;
  alias.clear();
  EXPECT_EQ(copy.str(), "lie");
  EXPECT_TRUE(alias.empty());
}

// Texts on both sides of the length kept inside the name, with NULs and
// bytes above 127: each reads back, copies, moves and reassigns exactly.
TEST(TokenName, ShortAndLongTextsReadBackTheSame) {
  const std::string cases[] = {
      "a", "t2", "*", "123456", std::string("\0", 1), std::string("ab\0\xff", 4),
      "1234567", "12345678", "Clientes.Codigo", std::string(300, 'x'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.size());
    TTokenName name = text;
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.size(), text.size());
    EXPECT_EQ(name.str(), text);
    EXPECT_EQ(name.c_str()[text.size()], '\0');
    EXPECT_EQ(std::memcmp(name.c_str(), text.data(), text.size()), 0);

    TTokenName copy = name;
    TTokenName moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from name is empty
    EXPECT_EQ(moved.str(), text);
    TTokenName assigned = "something longer than six";
    assigned = std::move(moved);
    EXPECT_EQ(assigned.str(), text);

    // Each length reassigned over each other one, and from its own bytes.
    for (const std::string& other : cases) {
      TTokenName over = text;
      over = other;
      EXPECT_EQ(over.str(), other);
    }
    name = name.view().substr(1);
    EXPECT_EQ(name.str(), text.substr(1));
    EXPECT_EQ(name.empty(), text.size() == 1);
  }
}

}  // namespace
}  // namespace tarvel
