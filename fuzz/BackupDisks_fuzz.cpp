// The numbered disks of a backup, of any content, restored from drive A:
// (numbered folders stand in for the disks): the identification file
// "IdenW.Dis" of each disk and the files on it, parts of files continued
// from the disk before among them.
//
// Checked for any input: the identification record decodes, and what it
// writes back reads and writes the same; the restore ends (a disk asked for
// too often is refused with Cancel) and raises only its own ErrorHandles;
// every file it restores is in the target folder, under a name one of the
// disks held, no larger than the parts of that name together; nothing is
// written outside the target folder.
//
// Input: items of one disk each: a 2-byte length and that many bytes (cut
// to what is left), at most four disks. A disk's bytes: the first 280 are
// its identification file (none when the disk holds fewer bytes), then
// files of a 1-byte name length, the name, a 1-byte size and the content.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>

#include "app/maintenance/core/CopyServices.h"
#include "app/maintenance/core/DiskIdentification.h"
#include "app/maintenance/core/DiskRestorer.h"
#include "app/shell/core/Exceptions.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/PathText.h"

using namespace tarvel;
using namespace tarvel::maintenance;

namespace {

constexpr int kMaxDisks = 4;

const std::string& Root() {
  static const std::string root = fuzz::ScratchFolder() + "/disks";
  return root;
}

// Names compared as the path routine matches them: ASCII letters in
// either case are the same.
std::string Folded(std::string Name) {
  for (char& c : Name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Name;
}

std::string DiskFolder(int Disk) { return Root() + "/disk" + std::to_string(Disk); }

// Puts the disk asked for in the drive, and cancels once the run asked
// for disks more often than it could have.
class TDiskView : public ICopyProgress {
 public:
  TAnswer Confirm(const std::string& Text, TQuestion Buttons) override {
    if (Buttons != TQuestion::OkCancel) return Buttons == TQuestion::YesNo ? TAnswer::No : TAnswer::Ok;
    if (++FPrompts > 2 * kMaxDisks + 2) return TAnswer::Cancel;
    const std::string lead = "Inserte disco No. ";
    const int disk = Text.rfind(lead, 0) == 0 ? std::atoi(Text.c_str() + lead.size()) : 0;
    if (disk < 1 || disk > kMaxDisks) return TAnswer::Cancel;
    ::setenv("TARVEL_DRIVE_A", DiskFolder(disk).c_str(), 1);
    return TAnswer::Ok;
  }
  void Inform(const std::string&) override {}
  void Warn(const std::string&) override {}

 private:
  int FPrompts = 0;
};

void Put(const std::string& Path, const std::uint8_t* Bytes, std::size_t Size) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes), static_cast<std::streamsize>(Size));
}

// The record as read, written and read again, writes the same bytes (a
// character of the identity without a Windows-1252 form is written as
// '?', and counts below 0 as stored: the first writing may change them).
void CheckIdentification(const std::uint8_t* Bytes) {
  const RegIdentificacionDisco reg = DecodeIdentificacion(std::span(Bytes, kIdentificationSize));
  const auto once = EncodeIdentificacion(reg);
  const auto twice = EncodeIdentificacion(DecodeIdentificacion(once));
  if (once != twice) fuzz::Finding("an identification record written back reads differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::error_code ignored;
  std::filesystem::remove_all(Root(), ignored);
  const std::string target = Root() + "/target";
  std::filesystem::create_directories(target);
  std::map<std::string, std::size_t> onDisks;  // folded name -> bytes of its parts
  std::size_t pos = 0;
  for (int disk = 1; disk <= kMaxDisks; ++disk) {
    std::filesystem::create_directories(DiskFolder(disk));
    if (pos + 2 > Size) continue;
    std::size_t length = static_cast<std::size_t>(Data[pos]) | static_cast<std::size_t>(Data[pos + 1]) << 8;
    pos += 2;
    length = std::min(length, Size - pos);
    const std::uint8_t* bytes = Data + pos;
    pos += length;
    if (length < kIdentificationSize) continue;
    CheckIdentification(bytes);
    Put(DiskFolder(disk) + "/IdenW.Dis", bytes, kIdentificationSize);
    std::size_t at = kIdentificationSize;
    while (at < length) {
      const std::size_t nameLength = std::min<std::size_t>(bytes[at++], length - at);
      std::string name(reinterpret_cast<const char*>(bytes + at), nameLength);
      at += nameLength;
      const std::size_t size = at < length ? std::min<std::size_t>(bytes[at++], length - at) : 0;
      const std::uint8_t* content = bytes + at;
      at += size;
      // Names a folder can hold, other than the identification file.
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
          name.find('\0') != std::string::npos || IsIdentificationFile(name))
        continue;
      Put(DiskFolder(disk) + "/" + name, content, size);
      onDisks[Folded(name)] += size;
    }
  }

  std::string targetText, rootText;
  if (!os::PathTextFromNative(target, targetText) || !os::PathTextFromNative(Root(), rootText))
    fuzz::Finding("no path text for the scratch folder");
  TDiskView view;
  TDiskRestorer restorer(view);
  restorer.DirOrigen = "A:\\";
  restorer.DirDestino = targetText;
  restorer.DirTrabajo = rootText;
  try {
    restorer.Run();
  } catch (const shell::ErrorHandles&) {
  } catch (const std::exception& e) {
    fuzz::Finding(std::string("an exception other than the restore's own: ") + e.what());
  }
  ::unsetenv("TARVEL_DRIVE_A");

  for (auto it = std::filesystem::directory_iterator(target, ignored); it != std::filesystem::directory_iterator();
       it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    const auto found = onDisks.find(Folded(name));
    if (found == onDisks.end()) fuzz::Finding("a file restored under a name no disk held: " + name);
    if (it->file_size(ignored) > found->second) fuzz::Finding("a file restored larger than its parts");
  }
  std::size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(Root(), ignored); it != std::filesystem::directory_iterator();
       it.increment(ignored))
    ++entries;
  if (entries != 1 + kMaxDisks) fuzz::Finding("the restore wrote beside its target folder");
  return 0;
}
