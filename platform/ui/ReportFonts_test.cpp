// The layouts' font names resolve to the fixed families the set-up
// installs, the same whatever else the machine has.

#include "platform/ui/ReportFonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <cstdlib>

#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

TEST(ReportFonts, WindowsNamesResolveToTheFixedFamilies) {
  testing::EnsureApplication();
  const struct {
    const char* Name;
    const char* Family;
  } cases[] = {
      {"Arial", "Liberation Sans"},        {"  arial ", "Liberation Sans"},   {"MS Sans Serif", "Liberation Sans"},
      {"Helvetica", "Liberation Sans"},    {"Times New Roman", "Liberation Serif"}, {"MS Serif", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},  {"Verdana", "DejaVu Sans"},       {"Tahoma", "DejaVu Sans"},
      {"Liberation Serif", "Liberation Serif"}, {"Nimbus Sans", "Liberation Sans"}, {"", "Liberation Sans"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportFontFamily(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Family)) << c.Name;
    const QFont f = ReportFont(QFont(QString::fromUtf8(c.Name), 9));
    EXPECT_EQ(f.family(), QString::fromUtf8(c.Family)) << c.Name;
    EXPECT_EQ(f.pointSize(), 9) << c.Name;
  }
}

// What the families resolve to on this machine: the installed files of
// the set-up, and under the tests' font configuration nothing else.
TEST(ReportFonts, TheFamiliesAreInstalledAndTheTestsSeeNoOtherFonts) {
  testing::EnsureApplication();
  for (const QString& family : ReportFontFamilies())
    EXPECT_EQ(QFontInfo(QFont(family, 10)).family(), family) << family.toStdString() << " is not installed";
  if (!std::getenv("FONTCONFIG_FILE")) GTEST_SKIP() << "run without the build's font configuration (FONTCONFIG_FILE)";
  // The build's font files, and Qt's own generic names.
  const QStringList allowed = {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans",
                               "DejaVu Serif",    "DejaVu Sans Mono", "Sans Serif",      "Serif",
                               "Monospace"};
  for (const QString& family : QFontDatabase::families())
    EXPECT_TRUE(allowed.contains(family)) << family.toStdString();
}

}  // namespace
}  // namespace tarvel::ui
