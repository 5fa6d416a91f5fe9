/*
 * Checks the sorted list and SameStringLists under the engine's byte order (locale 0) and under a
 * Spanish locale. Each test builds its own data, and within the list tests the later steps depend
 * on the items and the index left by the earlier ones. The expected indexes cover both matches and
 * insertion places.
 */
#include "engine/base/LocaleStringList.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

constexpr std::int32_t kSpanishLocale = 0x0C0A;

TEST(LocaleStringList, SortedWithoutDuplicatesIgnoringCase) {
  TLocaleStringList list;
  EXPECT_EQ(list.Add("pear"), 0);
  EXPECT_EQ(list.AddObject("Apple", 7), 0);
  EXPECT_EQ(list.Add("banana"), 1);
  EXPECT_EQ(list.AddObject("APPLE", 9), 0);  // ignored: equal to Apple
  // ASSERT ends the test on a wrong count, so the indexing below does not run on a shorter list.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "Apple");
  EXPECT_EQ(list.Objects(0), 7);
  EXPECT_EQ(list.IndexOf("BANANA"), 1);
  EXPECT_EQ(list.IndexOf("cherry"), -1);
  std::int32_t index = -1;
  EXPECT_FALSE(list.Find("cherry", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find("zzz", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.Find("", index));
  EXPECT_EQ(index, 0);
  list.Delete(0);
  EXPECT_EQ(list[0], "banana");
}

TEST(LocaleStringList, PartialItemsAndPartialSearch) {
  TLocaleStringList list;
  list.Add("abc*");
  list.Add("xyz");
  std::int32_t index = -1;
  EXPECT_TRUE(list.FindUsingPartials("ABCDEF", index));
  EXPECT_EQ(index, 0);
  // Plain Find takes the star as an ordinary character, so the partial item does not match.
  EXPECT_FALSE(list.Find("ABCDEF", index));
  EXPECT_TRUE(list.FindUsingPartials("abc", index));
  EXPECT_FALSE(list.FindUsingPartials("ab", index));
  EXPECT_TRUE(list.FindUsingPartials("XYZ", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.FindUsingPartials("xyzz", index));

  TLocaleStringList words;
  for (const char* w : {"car", "card", "care", "cat", "dog"}) words.Add(w);
  index = 0;
  // The first probe is index 2, "care", which already matches over three letters; "car" at 0 would
  // too, so only the prefix is checked.
  EXPECT_TRUE(words.FindPartial("CARPET", index, 3));
  EXPECT_EQ(words[index].substr(0, 3), "car");
  index = 3;  // starts at the incoming index
  // Only cat and dog are searched; both sort after car, so the insertion place is the start, 3.
  EXPECT_FALSE(words.FindPartial("car", index, 3));
  EXPECT_EQ(index, 3);
  index = 99;  // beyond the list: cut to its end
  EXPECT_FALSE(words.FindPartial("car", index, 3));
  EXPECT_EQ(index, 5);
  index = 0;
  EXPECT_TRUE(words.FindPartial("DOGS", index, 3));
  EXPECT_EQ(index, 4);
}

TEST(LocaleStringList, LocaleOrderAndSort) {
  TLocaleStringList list;
  list.SetLocaleID(kSpanishLocale);
  // A hex escape ends at the first character that is no hex digit, here r and n, so each one gives
  // a single byte.
  for (const char* w : {"zeta", "\xC1rbol", "avi\xF3n", "barco"}) list.Add(w);  // Árbol, avión
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], "\xC1rbol");  // accented A sorts with a, not after z
  EXPECT_EQ(list[3], "zeta");
  EXPECT_EQ(list.IndexOf("arbol"), 0);  // accents ignored under the locale
  EXPECT_LT(CompareLocaleListItems(list, 0, 1), 0);

  list.SetLocaleID(0);  // writing the locale does not re-sort
  EXPECT_EQ(list[0], "\xC1rbol");
  list.Sort();  // byte order now: the accented byte 0xC1 goes last
  EXPECT_EQ(list[3], "\xC1rbol");
  EXPECT_EQ(list[0], "avi\xF3n");
}

TEST(SameStringLists, CountsItemsAndMissingLists) {
  const std::vector<std::string> a = {"One", "Two"}, b = {"ONE", "two"}, c = {"One"},
                                  d = {"Uno", "Two"}, e = {"\xD3ne", "two"};
  EXPECT_TRUE(SameStringLists(0, &a, &b));
  EXPECT_FALSE(SameStringLists(0, &a, &c));
  EXPECT_FALSE(SameStringLists(0, &a, &d));
  EXPECT_FALSE(SameStringLists(0, &a, nullptr));
  EXPECT_FALSE(SameStringLists(0, nullptr, &a));
  EXPECT_TRUE(SameStringLists(0, nullptr, nullptr));
  // In byte order 0xD3 and the letter O are different characters.
  EXPECT_FALSE(SameStringLists(0, &a, &e));
  EXPECT_TRUE(SameStringLists(kSpanishLocale, &a, &e));  // Óne equals One there
}

}  // namespace
}  // namespace tarvel
