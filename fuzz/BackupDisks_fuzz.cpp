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
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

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

// Writes the file anew: created, or an earlier input's file of that name
// emptied and written over (its last write is now either way, as the
// restore's age rule expects of files written in order).
void Put(const std::string& Path, const std::uint8_t* Bytes, std::size_t Size) {
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  for (std::size_t done = 0; done < Size;) {
    const ssize_t n = ::write(fd, Bytes + done, Size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Removes every entry of Folder whose name is not in Keep (the folder is
// made when missing): the folders stay from one input to the next, and
// only what the input does not write again goes.
void KeepOnly(const std::string& Folder, const std::set<std::string>& Keep) {
  std::error_code ignored;
  std::filesystem::create_directories(Folder, ignored);
  std::vector<std::filesystem::path> stale;
  for (auto it = std::filesystem::directory_iterator(Folder, ignored); it != std::filesystem::directory_iterator();
       it.increment(ignored))
    if (Keep.count(it->path().filename().string()) == 0) stale.push_back(it->path());
  for (const auto& path : stale) std::filesystem::remove_all(path, ignored);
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
  // The folders of the last input stay: the target is emptied, and each
  // disk keeps only the names this input writes again (written over).
  const std::string target = Root() + "/target";
  KeepOnly(target, {});
  std::map<std::string, std::size_t> onDisks;  // folded name -> bytes of its parts
  std::size_t pos = 0;
  for (int disk = 1; disk <= kMaxDisks; ++disk) {
    // The disk's files: its bytes, and the files of them as name, size, content.
    struct TFile {
      std::string Name;
      const std::uint8_t* Content;
      std::size_t Size;
    };
    std::vector<TFile> files;
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    if (pos + 2 <= Size) {
      length = static_cast<std::size_t>(Data[pos]) | static_cast<std::size_t>(Data[pos + 1]) << 8;
      pos += 2;
      length = std::min(length, Size - pos);
      bytes = Data + pos;
      pos += length;
    }
    if (length >= kIdentificationSize) {
      std::size_t at = kIdentificationSize;
      while (at < length) {
        const std::size_t nameByte = bytes[at++];
        const std::size_t nameLength = std::min(nameByte, length - at);
        std::string name(reinterpret_cast<const char*>(bytes + at), nameLength);
        at += nameLength;
        std::size_t size = 0;
        if (at < length) {
          const std::size_t sizeByte = bytes[at++];
          size = std::min(sizeByte, length - at);
        }
        const std::uint8_t* content = bytes + at;
        at += size;
        // Names a folder can hold, other than the identification file.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos || IsIdentificationFile(name))
          continue;
        files.push_back({std::move(name), content, size});
      }
    }
    std::set<std::string> names;
    if (length >= kIdentificationSize) names.insert("IdenW.Dis");
    for (const TFile& f : files) names.insert(f.Name);
    KeepOnly(DiskFolder(disk), names);
    if (length < kIdentificationSize) continue;
    CheckIdentification(bytes);
    Put(DiskFolder(disk) + "/IdenW.Dis", bytes, kIdentificationSize);
    for (const TFile& f : files) {
      Put(DiskFolder(disk) + "/" + f.Name, f.Content, f.Size);
      onDisks[Folded(f.Name)] += f.Size;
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
