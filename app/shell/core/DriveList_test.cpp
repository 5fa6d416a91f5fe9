/*
 * Runs MountPointsOf on a made-up mount table, so the result does not depend on the machine's own
 * mounts.
 */
#include "app/shell/core/DriveList.h"

#include <gtest/gtest.h>

namespace tarvel::shell {
namespace {

TEST(DriveList, MountPointsAUserChoosesAmong) {
  const std::string table =
      "/dev/sda2 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sda3 /srv/datos ext4 rw 0 0\n"
      "/dev/sdb1 /media/ana/Copia\\040Lunes vfat rw 0 0\n"
      "//server/share /mnt/red cifs rw 0 0\n"
      "/dev/sda3 /srv/datos ext4 rw 0 0\n"
      "broken\n";
  // The repeated /srv/datos appears once, the escaped space is decoded, and the one-field line
  // "broken" is skipped.
  EXPECT_EQ(MountPointsOf(table, "/home/ana"),
            (std::vector<std::string>{"/", "/home/ana", "/srv/datos", "/media/ana/Copia Lunes", "/mnt/red"}));
  EXPECT_EQ(MountPointsOf("", ""), (std::vector<std::string>{"/"}));
}

}  // namespace
}  // namespace tarvel::shell
