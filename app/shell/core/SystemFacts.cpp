/*
 * Collects facts about memory, processor, system, folders, drives and environment and turns them
 * into report lines of the form "label/value". For memory, processor and drives a reader fills a
 * plain struct from /proc, /sys and system calls, and a separate formatter makes the text, so the
 * formatters also work on values supplied by a caller. The memory facts draw on the processor
 * facts for the address range. In the readers a source that cannot be read leaves a zero or a
 * default, or drops the drive. The '/' after the label is the separator, which is why a drive's
 * root path is rewritten before it is used as one.
 */
#include "app/shell/core/SystemFacts.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app/shell/core/DriveList.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/os/Format.h"
#include "platform/os/SystemInfo.h"

// POSIX leaves this declaration to the program. It must stand outside the namespace, or it would
// name a different variable than the one in the C library.
extern char** environ;

namespace tarvel::shell {
namespace {

constexpr double kKilo = 1024.0;
constexpr double kMega = 1048576.0;

// "Key:   123 kB" lines of a /proc file, in bytes.
std::map<std::string, std::uint64_t> KiloLines(const char* path) {
  std::map<std::string, std::uint64_t> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    unsigned long long v = 0;
    // %llu skips the blanks and stops before the unit: "MemTotal:   16 kB" stores 16384 under
    // "MemTotal". Lines with no number after the colon are dropped. The factor is applied without
    // looking at the unit, so only keys given in kB have a meaningful value.
    if (std::sscanf(line.c_str() + colon + 1, "%llu", &v) == 1) values[line.substr(0, colon)] = v * 1024ULL;
  }
  return values;
}

std::string Kilo(const char* format, std::uint64_t bytes) {
  return os::Format(format, {static_cast<double>(bytes) / kKilo});
}

}  // namespace

TMemoryFacts ReadMemoryFacts() {
  TMemoryFacts m;
  // Not const: operator[] adds a missing key with value 0, so an absent line or file reads as
  // zero.
  auto mem = KiloLines("/proc/meminfo");
  m.PhysicalTotal = mem["MemTotal"];
  m.PhysicalAvailable = mem["MemAvailable"];
  m.PageTotal = mem["CommitLimit"];
  const std::uint64_t committed = mem["Committed_AS"];
  // Committed memory can exceed the limit when the kernel overcommits; the values are unsigned, so
  // a plain subtraction would wrap to a huge number.
  m.PageAvailable = m.PageTotal > committed ? m.PageTotal - committed : 0;
  const TProcessorFacts p = ReadProcessorFacts();
  auto self = KiloLines("/proc/self/status");
  m.VirtualTotal = p.MaxAddress - p.MinAddress + 1;
  m.VirtualAvailable = m.VirtualTotal > self["VmSize"] ? m.VirtualTotal - self["VmSize"] : 0;
  m.ProgramUsed = self["VmRSS"];
  m.ProgramAvailable = m.PhysicalAvailable;
  return m;
}

std::vector<std::string> MemoryLines(const TMemoryFacts& m) {
  // Whole percent, rounded down: 8000 in total with 2000 available gives 6000 * 100 / 8000 = 75.
  // The zero test avoids a division by zero when /proc/meminfo gave nothing.
  const std::int64_t load =
      m.PhysicalTotal == 0 ? 0
                           : static_cast<std::int64_t>((m.PhysicalTotal - m.PhysicalAvailable) * 100 / m.PhysicalTotal);
  return {
      os::Format("Memoria en uso/%d%%", {load}),
      Kilo("Memoria fisica total/%8.0N Kbytes.", m.PhysicalTotal),
      Kilo("Memoria fisica disponible/%8.0N Kbytes.", m.PhysicalAvailable),
      Kilo("Total páginas de memoria/%8.0N Kbytes", m.PageTotal),
      Kilo("Total páginas disponibles de memoria/%8.0N Kytes.", m.PageAvailable),
      Kilo("Total memoria virtual/%8.0N Kytes.", m.VirtualTotal),
      Kilo("Total memoria virtual disponible/%8.0N Kbytes.", m.VirtualAvailable),
      Kilo("Total memoria utilizada por la Aplicación/%8.0N Kbytes.", m.ProgramUsed),
      Kilo("Total memoria disponible/%8.0N Kbytes.", m.ProgramAvailable),
  };
}

std::vector<std::string> OperatingSystemLines(const std::string& release, const std::string& name) {
  int major = 0, minor = 0, build = 0;
  // "5.15.0-91-generic" gives 5, 15 and 0. Scanning stops at the first mismatch and leaves the
  // rest at 0, so "6.8" has build 0 and an empty release prints as version 0.0.
  std::sscanf(release.c_str(), "%d.%d.%d", &major, &minor, &build);
  return {os::Format("Versión sistema operativo/%d.%d", {major, minor}), os::Format("Revisión No./%d", {build}),
          os::Format("Plataforma/%s", {name})};
}

std::vector<std::string> OperatingSystemLines() {
  struct utsname u {};
  if (::uname(&u) != 0) return OperatingSystemLines("", "");
  return OperatingSystemLines(u.release, u.sysname);
}

std::vector<std::string> DirectoryLines() {
  const TFolderSettings& f = FolderSettings();
  std::string current = os::CurrentFolder();
  // The parts of a path are joined as they stand, so a separator between them has to come from the
  // settings.
  return {
      os::Format("Directorio de Windows/%s", {"/"}),
      os::Format("Direcorio de sistema de Windows/%s", {"/usr/lib"}),
      os::Format("Directorio Actual/%s", {current}),
      os::Format("Directorio de datos/%s", {f.DirectorioBase + f.DirectorioDatos}),
      os::Format("Directorio sistema de la aplicación/%s", {f.DirectorioBase + f.DirectorioFormas}),
      os::Format("Directorio de configuración de archivos/%s", {f.DirectorioBase + f.DirectorioSistema}),
      os::Format("Directorio local de la aplicación/%s", {f.DirectorioPrograma}),
      os::Format("Directorio temporal de la aplicación/%s", {f.DirectorioLocal}),
      os::Format("Directorio contabilidad k7/%s", {f.DirectorioContable + f.EmpresaContable}),
  };
}

TProcessorFacts ReadProcessorFacts() {
  TProcessorFacts p;
  const long page = ::sysconf(_SC_PAGESIZE);
  // sysconf returns -1 when it cannot tell; the defaults of TProcessorFacts then stay. Page size
  // and granularity are the same figure here.
  if (page > 0) p.PageSize = p.Granularity = static_cast<std::uint64_t>(page);
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (cpus > 0) p.Processors = static_cast<int>(cpus);
  unsigned long long minAddress = 65536;
  if (std::ifstream in("/proc/sys/vm/mmap_min_addr"); in) in >> minAddress;
  p.MinAddress = static_cast<std::uintptr_t>(minAddress);
  // The top of the user address space: 47 bits less the guard page.
  p.MaxAddress = sizeof(void*) == 8 ? static_cast<std::uintptr_t>(0x00007FFFFFFFEFFFULL) : 0xBFFFFFFFu;
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // The file repeats this line for each processor, so the first match is enough. Where it does
    // not occur, Level keeps its default.
    if (line.rfind("cpu family", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) p.Level = std::atoi(line.c_str() + colon + 1);
      break;
    }
  }
  return p;
}

std::vector<std::string> ProcessorLines(const TProcessorFacts& p) {
  static const char* const kLevels[] = {"80386", "80486", "Pentium", "Pentium Pro"};
  // Levels 3 to 6 index the names from 0, so 6 becomes "Pentium Pro"; others, such as 25, are
  // printed as numbers.
  const std::string level = p.Level >= 3 && p.Level <= 6 ? kLevels[p.Level - 3] : std::to_string(p.Level);
  return {
      os::Format("Arquitectura del procesador/%s", {"Intel"}),
      Kilo("Tamaño de página/%8.0N Kbytes.", p.PageSize),
      os::Format("Dirección Mínima de la aplicación/$%p", {reinterpret_cast<const void*>(p.MinAddress)}),
      os::Format("Dirección Máxima de la aplicación/$%p", {reinterpret_cast<const void*>(p.MaxAddress)}),
      os::Format("Cantidad de procesadores/%d", {p.Processors}),
      Kilo("Asignación Glanular/%8.0N KBytes", p.Granularity),
      os::Format("Nivel del procesador/%s", {level}),
  };
}

// An empty result means the type is not listed here, as for "proc" or "sysfs", and ReadDriveFacts
// skips such a drive. removableDevice matters only for the disk types: "iso9660" on a removable
// device is still CdRom.
std::optional<TDriveKind> DriveKindOf(const std::string& fsType, bool removableDevice) {
  static const std::map<std::string, TDriveKind> kTypes = {
      {"nfs", TDriveKind::Network},      {"nfs4", TDriveKind::Network},   {"cifs", TDriveKind::Network},
      {"smb3", TDriveKind::Network},     {"smbfs", TDriveKind::Network},  {"fuse.sshfs", TDriveKind::Network},
      {"9p", TDriveKind::Network},       {"iso9660", TDriveKind::CdRom},  {"udf", TDriveKind::CdRom},
      {"tmpfs", TDriveKind::RamDisk},    {"ramfs", TDriveKind::RamDisk},
  };
  if (auto it = kTypes.find(fsType); it != kTypes.end()) return it->second;
  static const char* const kDisk[] = {"ext2", "ext3", "ext4", "xfs", "btrfs", "vfat", "exfat", "ntfs", "ntfs3",
                                      "fuseblk", "f2fs", "zfs", "overlay", "jfs", "reiserfs"};
  for (const char* t : kDisk)
    if (fsType == t) return removableDevice ? TDriveKind::Removable : TDriveKind::Fixed;
  return std::nullopt;
}

namespace {

// "/dev/sdb1" is removable when /sys/block/sdb/removable says 1.
bool RemovableDevice(const std::string& device) {
  if (device.rfind("/dev/", 0) != 0) return false;
  std::string name = device.substr(5);
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
  std::ifstream in("/sys/block/" + name + "/removable");
  int value = 0;
  return in && (in >> value) && value == 1;
}

}  // namespace

std::vector<TDriveFacts> ReadDriveFacts() {
  // Mount point -> (device, type), the last mount of a point winning.
  std::map<std::string, std::pair<std::string, std::string>> mounts;
  {
    std::ifstream in("/proc/mounts");
    std::string line;
    while (std::getline(in, line)) {
      // Splitting at blanks works because blanks inside a name arrive escaped, so the decoding has
      // to come after it.
      std::istringstream fields(line);
      std::string device, point, type;
      if (!(fields >> device >> point >> type)) continue;
      std::string plain;  // octal escapes ("\\040") back to characters
      for (std::size_t i = 0; i < point.size(); ++i) {
        // A backslash with three octal digits after it. find_first_not_of returns npos, the
        // largest value, when the rest is all octal, so the comparison holds then too. In
        // "/mnt/My\040Disk" 040 is 32, a blank.
        const bool escape = point[i] == '\\' && i + 4 <= point.size() &&
                            point.find_first_not_of("01234567", i + 1) >= i + 4;
        if (escape) {
          plain += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
          i += 3;
        } else {
          plain += point[i];
        }
      }
      mounts[plain] = {device, type};
    }
  }
  std::vector<TDriveFacts> drives;
  for (const std::string& root : SystemDrives()) {
    // A folder that is no mount point (the home folder) lies on the file
    // system of the longest mount point above it.
    std::string point = root;
    // "/home/user" is tried first, then "/home", then "/", where the loop stops whether or not it
    // is mounted.
    while (!mounts.count(point) && point.size() > 1) {
      const auto slash = point.find_last_of('/');
      point = slash == 0 ? "/" : point.substr(0, slash);
    }
    auto it = mounts.find(point);
    if (it == mounts.end()) continue;
    const auto kind = DriveKindOf(it->second.second, RemovableDevice(it->second.first));
    if (!kind) continue;
    // The mount found may be a folder above, so the root itself still has to exist.
    if (::access(root.c_str(), F_OK) != 0) continue;
    TDriveFacts d;
    d.Root = root;
    d.Kind = *kind;
    struct statvfs st {};
    // If this fails or reports no blocks, the drive is still listed but SpaceKnown is not set, and
    // DriveLines prints only its heading.
    if (::statvfs(root.c_str(), &st) == 0 && st.f_blocks > 0) {
      d.SpaceKnown = true;
      const std::uint64_t fragment = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
      d.BytesPerSector = 512;
      // A 4096-byte fragment becomes 8 sectors of 512, and DriveLines multiplies them back.
      d.SectorsPerCluster = fragment / 512 != 0 ? fragment / 512 : 1;
      // Blocks open to ordinary users; those reserved for root therefore show up as used space.
      d.FreeClusters = st.f_bavail;
      d.TotalClusters = st.f_blocks;
    }
    drives.push_back(d);
  }
  return drives;
}

std::vector<std::string> DriveLines(const std::vector<TDriveFacts>& drives) {
  std::vector<std::string> lines;
  for (const TDriveFacts& d : drives) {
    // Indexed by the value of TDriveKind, so the order must follow the enum's declaration.
    static const char* const kKinds[] = {" Unidad de disco removible./", " Unidad de disco fija/", " Unidad de Red./",
                                         " Unidad de CD-ROM./", " La unidad en un disco RAM./"};
    // The mount point as a path text: its '/' would split the line.
    std::string root = d.Root;
    for (char& c : root)
      if (c == '/') c = '\\';
    lines.push_back(root + kKinds[static_cast<int>(d.Kind)]);
    if (!d.SpaceKnown) continue;
    const double cluster = static_cast<double>(d.SectorsPerCluster) * static_cast<double>(d.BytesPerSector);
    const double size = cluster * static_cast<double>(d.TotalClusters);
    const double free = cluster * static_cast<double>(d.FreeClusters);
    // Rounded down, and the free share is 100 minus this, so the two add up to 100: with 3
    // clusters and 1 free, 66 and 34.
    const std::int64_t used = size > 0 ? static_cast<std::int64_t>((size - free) / size * 100) : 0;
    lines.push_back("    Sectores por cluster/" + os::Format("%.0n", {static_cast<double>(d.SectorsPerCluster)}));
    lines.push_back("    Bytes por sectores/" + os::Format("%.0n", {static_cast<double>(d.BytesPerSector)}) + " Bytes.");
    lines.push_back("    Clustes libres/" + os::Format("%.0n", {static_cast<double>(d.FreeClusters)}));
    lines.push_back("    Total de clusters/" + os::Format("%.0n", {static_cast<double>(d.TotalClusters)}));
    lines.push_back("    Espacio ocupado unidad/" + os::Format("%.2n", {(size - free) / kMega}) + " MBytes    " +
                    os::Format("%.0n", {static_cast<double>(used)}) + "%");
    lines.push_back("    Total espacio disponible/" + os::Format("%.2n", {free / kMega}) + " MBytes    " +
                    os::Format("%.0n", {static_cast<double>(100 - used)}) + "%");
    lines.push_back("    Capacidad de la Unidad  /" + os::Format("%.2n", {size / kMega}) + " MBytes.");
  }
  return lines;
}

std::vector<std::string> EnvironmentLines(const std::vector<std::string>& environment) {
  std::vector<std::string> lines;
  for (std::string e : environment) {
    const auto eq = e.find('=');
    // Only the first '=' separates name and value: "OPTS=a=b" becomes "OPTS/a=b". e is a copy, so
    // the caller's list is untouched.
    if (eq != std::string::npos) e[eq] = '/';
    lines.push_back(e);
  }
  return lines;
}

std::vector<std::string> EnvironmentLines() {
  std::vector<std::string> env;
  // The array ends with a null pointer, and environ itself can be null, for instance after
  // clearenv.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return EnvironmentLines(env);
}

}  // namespace tarvel::shell
