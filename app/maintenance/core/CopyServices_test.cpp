/*
 * Checks the kilobyte text and the folder helpers against fixed results. The size test changes the
 * shared number separators and must put them back, and the folder test needs a real folder on disk
 * because SameFolder compares what the file system reports, not the spelling.
 */
#include "app/maintenance/core/CopyServices.h"

#include <gtest/gtest.h>

#include "platform/os/FormatSettings.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::maintenance {
namespace {

TEST(CopyServices, KilobytesAsTheProgressWindowsShowThem) {
  // The expected texts depend on these separators. The cases use EXPECT, not ASSERT, so that a
  // mismatch still reaches the line that restores them.
  const TFormatSettings saved = GetFormatSettings();
  GetFormatSettings().ThousandSeparator = '.';
  GetFormatSettings().DecimalSeparator = ',';
  const struct {
    std::int64_t Bytes;
    const char* Text;
  } cases[] = {
      {0, "      0,00 KB."},
      {1023, "      0,00 KB."},
      {2000000, "  1.953,00 KB."},
      {5LL << 40, "5.368.709.120,00 KB."},  // wider than ten characters
  };
  for (const auto& c : cases) EXPECT_EQ(KilobytesText(c.Bytes), c.Text) << c.Bytes;
  GetFormatSettings() = saved;
}

TEST(CopyServices, DriveLettersAndFolderIdentity) {
  EXPECT_EQ(DriveLetterOf("a:\\"), 'A');
  EXPECT_EQ(DriveLetterOf("B:"), 'B');
  EXPECT_EQ(DriveLetterOf("C:\\Datos"), 'C');
  EXPECT_EQ(DriveLetterOf("Empre001\\Data\\"), 0);
  EXPECT_EQ(DriveLetterOf("A"), 0);
  EXPECT_TRUE(IsDiskDrive('A') && IsDiskDrive('B') && !IsDiskDrive('C') && !IsDiskDrive(0));

  os::testing::TTestFolder dir;
  dir.WriteFile("x", "1");
  const std::string root = dir.Path();
  EXPECT_TRUE(SameFolder(root + "/", root + "\\.\\"));
  // Goes up to the parent and back in through the folder's own last name, a different spelling of
  // the same inode.
  EXPECT_TRUE(SameFolder(root, root + "/../" + root.substr(root.rfind('/') + 1)));
  EXPECT_FALSE(SameFolder(root, root + "/missing"));
  EXPECT_FALSE(SameFolder("A:\\", "A:\\"));  // no folder for A:
}

}  // namespace
}  // namespace tarvel::maintenance
