#include "engine/expr/TokenName.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarvel
