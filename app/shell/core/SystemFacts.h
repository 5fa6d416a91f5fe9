#pragma once
// The facts the system information window lists, read from this machine,
// and the window's lines made from them ("label/value": the part before
// the first '/' is the label).
//
// Where the window's texts name Windows facts, Linux gives these:
//   memory        /proc/meminfo (physical, commit limit as the paging
//                 file), the process's address range as virtual memory,
//                 its resident size as the memory the program uses;
//   version       the kernel release ("6.1.0": 6.1, revision 0), the
//                 kernel's name as the platform;
//   Windows and   "/" and "/usr/lib";
//   system folder
//   drives        the folder chooser's mount points (as path texts,
//                 "\mnt\red") with their file-system type and statvfs
//                 figures (a "cluster" is a fragment of
//                 the file system, a "sector" 512 bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::shell {

struct TMemoryFacts {
  std::uint64_t PhysicalTotal = 0, PhysicalAvailable = 0;  // bytes
  std::uint64_t PageTotal = 0, PageAvailable = 0;
  std::uint64_t VirtualTotal = 0, VirtualAvailable = 0;
  std::uint64_t ProgramUsed = 0, ProgramAvailable = 0;
};
TMemoryFacts ReadMemoryFacts();
std::vector<std::string> MemoryLines(const TMemoryFacts& m);

// Kernel Release (e.g. "6.1.0-18-amd64") and name (e.g. "Linux").
std::vector<std::string> OperatingSystemLines(const std::string& release, const std::string& name);
std::vector<std::string> OperatingSystemLines();

// The program's folders from the folder and session settings.
std::vector<std::string> DirectoryLines();

struct TProcessorFacts {
  std::uint64_t PageSize = 4096;
  std::uintptr_t MinAddress = 0, MaxAddress = 0;
  int Processors = 1;
  std::uint64_t Granularity = 4096;
  int Level = 0;  // the processor family
};
TProcessorFacts ReadProcessorFacts();
std::vector<std::string> ProcessorLines(const TProcessorFacts& p);

enum class TDriveKind { Removable, Fixed, Network, CdRom, RamDisk };
struct TDriveFacts {
  std::string Root;  // the mount point
  TDriveKind Kind = TDriveKind::Fixed;
  // The space figures, when they could be read.
  bool SpaceKnown = false;
  std::uint64_t SectorsPerCluster = 0, BytesPerSector = 0, FreeClusters = 0, TotalClusters = 0;
};
// The folder chooser's mount points whose type is known.
std::vector<TDriveFacts> ReadDriveFacts();
// The kind of a file-system type of the mount table; none for the
// kernel's own file systems.
std::optional<TDriveKind> DriveKindOf(const std::string& fsType, bool removableDevice);
std::vector<std::string> DriveLines(const std::vector<TDriveFacts>& drives);

// One line per "NAME=value" entry, its first '=' made '/'.
std::vector<std::string> EnvironmentLines(const std::vector<std::string>& environment);
std::vector<std::string> EnvironmentLines();

}  // namespace tarvel::shell
