/*
 * Turns the system's mount table into the list of folders offered as drives. SystemDrives only
 * gathers the input, /proc/mounts and $HOME; MountPointsOf does the filtering on plain text, so it
 * can run on any table. A mount is dropped for its file system type or for lying under a system
 * folder.
 */
#include "app/shell/core/DriveList.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace tarvel::shell {

namespace {

// "\040" and the like back to their characters.
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash; a shorter or non-octal tail is copied as it
    // stands. "\040" is octal 40, 32 in decimal, a space.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string oct = field.substr(i + 1, 3);
      if (oct.size() == 3 && std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(oct, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool KernelFileSystem(const std::string& type) {
  static const std::set<std::string> kernel = {
      "proc", "sysfs", "devpts", "devtmpfs", "tmpfs", "cgroup", "cgroup2", "mqueue", "securityfs", "debugfs",
      "tracefs", "pstore", "bpf", "autofs", "hugetlbfs", "configfs", "fusectl", "binfmt_misc", "rpc_pipefs",
      "nsfs", "efivarfs", "ramfs", "squashfs", "overlay"};
  return kernel.count(type) > 0;
}

bool SystemFolder(const std::string& path) {
  for (const char* prefix : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"}) {
    const std::string p(prefix);
    // Adding "/" compares whole folder names: /dev/shm matches /dev, /development does not.
    if (path == p || path.rfind(p + "/", 0) == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> MountPointsOf(const std::string& mountTable, const std::string& home) {
  // The root is put in before any filtering, so it is listed even when its own type, such as
  // overlay, is filtered out.
  std::vector<std::string> out{"/"};
  if (!home.empty() && home != "/") out.push_back(home);
  std::istringstream in(mountTable);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    if (!(fields >> device >> point >> type)) continue;
    // Decoded only after the line is split, since a decoded space would break the field in two.
    point = Unescape(point);
    if (point.empty() || point[0] != '/' || KernelFileSystem(type) || SystemFolder(point)) continue;
    if (std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
  }
  return out;
}

std::vector<std::string> SystemDrives() {
  std::ifstream in("/proc/mounts");
  std::ostringstream text;
  if (in) text << in.rdbuf();
  const char* home = std::getenv("HOME");
  return MountPointsOf(text.str(), home ? home : "");
}

}  // namespace tarvel::shell
