#pragma once
// The "drives" of the folder chooser on Linux: the mount points a user
// picks among (the root, the home folder and every mounted disk, not the
// kernel's own file systems), read from the mount table's text.

#include <string>
#include <vector>

namespace tarvel::shell {

// The mount points of a mount table (the text of /proc/mounts: device,
// mount point with octal escapes, type, ...), in table order without
// repeats, "/" first and Home (when not empty) second.
std::vector<std::string> MountPointsOf(const std::string& mountTable, const std::string& home);
// The same from this machine's mount table and $HOME.
std::vector<std::string> SystemDrives();

}  // namespace tarvel::shell
