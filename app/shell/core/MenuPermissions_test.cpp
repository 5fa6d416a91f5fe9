#include "app/shell/core/MenuPermissions.h"

#include <gtest/gtest.h>

#include "app/shell/core/Exceptions.h"

namespace tarvel::shell {
namespace {

TMenuPermissionArray Entries(std::initializer_list<MenuPermissionEntry> list) {
  TMenuPermissionArray a{};
  int i = 0;
  for (const MenuPermissionEntry& e : list) a[i++] = e;
  return a;
}

struct TWriteCase {
  const char* Name;
  TMenuPermissionArray Entries;
  std::string Bytes;
};

TEST(MenuPermissionsTest, WritesEachUsedEntryAsCaptionDigitAndCrLfInWindows1252) {
  const TWriteCase cases[] = {
      {"separators", Entries({{"-", 1}, {"-", 0}}), "-1\r\n-0\r\n"},
      {"accented caption", Entries({{"&Planificación de Cobranzas", 1}}),
       "&Planificaci\xF3n de Cobranzas1\r\n"},
      {"hidden item", Entries({{"&Facturas", 0}}), "&Facturas0\r\n"},
      {"unused entries write no line", Entries({{"A", 1}, {"", 1}, {"B", 0}}), "A1\r\nB0\r\n"},
      {"empty array", TMenuPermissionArray{}, ""},
  };
  for (const TWriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(BuildMenuList(c.Entries), c.Bytes);
  }
}

TEST(MenuPermissionsTest, ReadingTakesTheDigitFromTheLastCharacterAndAcceptsLfAlone) {
  TMenuPermissionArray a{};
  ParseMenuList("&Ventas1\r\n-0\nGesti\xF3n1\r\nX7\r\n", a);
  EXPECT_EQ(a[0], (MenuPermissionEntry{"&Ventas", 1}));
  EXPECT_EQ(a[1], (MenuPermissionEntry{"-", 0}));
  EXPECT_EQ(a[2], (MenuPermissionEntry{"Gestión", 1}));
  EXPECT_EQ(a[3], (MenuPermissionEntry{"X", 0}));  // any digit but '1' hides
  EXPECT_EQ(UsedMenuEntries(a), 4);
}

// A 50-character caption and its digit make a 51-character line: the digit
// must survive and the caption keep its last letter.
TEST(MenuPermissionsTest, FiftyCharacterCaptionRoundTripsWithItsDigit) {
  const std::string caption = "Reporte de movimientos de inventario por depósitoX";  // 50 characters
  ASSERT_EQ(CutCharacters(caption + "yz", 50), caption);
  for (std::uint8_t digit : {0, 1}) {
    TMenuPermissionArray a{}, back{};
    a[0] = {caption, digit};
    ParseMenuList(BuildMenuList(a), back);
    EXPECT_EQ(back[0], a[0]);
  }
  // Longer stored captions are cut to 50 after the digit is taken.
  TMenuPermissionArray b{};
  ParseMenuList(std::string(60, 'a') + "0\r\n", b);
  EXPECT_EQ(b[0], (MenuPermissionEntry{std::string(50, 'a'), 0}));
}

// A shorter list read after a longer one must not keep the longer list's
// tail: a save would store it as the second user's rights.
TEST(MenuPermissionsTest, ShortListReadAfterLongOneEmptiesTheRest) {
  TMenuPermissionArray a{};
  ParseMenuList("A1\r\nB1\r\nC1\r\nD1\r\n", a);
  ParseMenuList("A0\r\n", a);
  EXPECT_EQ(a[0], (MenuPermissionEntry{"A", 0}));
  EXPECT_EQ(UsedMenuEntries(a), 1);
  ParseMenuList("", a);
  EXPECT_EQ(UsedMenuEntries(a), 0);
}

TEST(MenuPermissionsTest, LinesPastTheArrayAreNotStored) {
  std::string bytes;
  for (int i = 0; i < 260; ++i) bytes += "L" + std::to_string(i) + "1\r\n";
  TMenuPermissionArray a{};
  ParseMenuList(bytes, a);
  EXPECT_EQ(UsedMenuEntries(a), kMenuPermissionEntries);
  EXPECT_EQ(a[250].Caption, "L250");
}

TEST(MenuPermissionsTest, CaptionWithoutWindows1252FormIsRefusedWithoutRepeatingIt) {
  TMenuPermissionArray a{};
  a[0] = {"Menú \xE2\x82\xAC ok \xE4\xB8\xAD", 1};  // the euro sign has a form, the last one none
  try {
    BuildMenuList(a);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()).find("Menú"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvel::shell
