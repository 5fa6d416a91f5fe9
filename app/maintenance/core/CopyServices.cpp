/*
 * Does the file-system work behind copying to and from disks: free space, block copies, folder
 * listings, folder identity and a scoped change of the current folder. Folder texts are converted
 * before they reach the system, to native paths or, for listings, to code page 1252, and a failed
 * conversion counts as a failed call. Failures come back as -1 or false. CopyBlock keeps no
 * position between calls, so a caller advances both offsets by the count returned and goes on
 * until it has all bytes, 0 or -1.
 */
#include "app/maintenance/core/CopyServices.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/maintenance/core/DiskIdentification.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSFile.h"
#include "platform/os/Format.h"
#include "platform/os/PathText.h"
#include "platform/os/SystemInfo.h"

namespace tarvel::maintenance {
namespace {

class TSystemDrives : public IDriveService {
 public:
  std::int64_t FreeBytes(const std::string& Folder) override {
    const std::string native = os::NativePathFromUtf8(Folder);
    struct statvfs st {};
    if (native.empty() || ::statvfs(native.c_str(), &st) != 0) return -1;
    // f_bavail leaves out the blocks reserved for the superuser and is counted in units of
    // f_frsize: 1000 blocks of 4096 bytes give 4096000. Both factors are widened first so that the
    // product is computed in 64 bits.
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
  }
};

}  // namespace

char DriveLetterOf(const std::string& Folder) {
  // The size test comes first because index 1 is read next. Only the colon decides: "a:\" gives
  // 'A', while "Empre001\" gives 0.
  if (Folder.size() < 2 || Folder[1] != ':') return 0;
  const char c = Folder[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string DiskPrompt(int Disk, char Letter) {
  return "Inserte disco No. " + std::to_string(Disk) + " en la unidad " + std::string(1, Letter) + ": " + "\r" +
         "Presione Cancelar para detener el proceso.";
}

bool IsIdentificationFile(const std::string& Name) { return os::SameNameIgnoringCase(Name, kIdentificationFile); }

bool IsLockFile(const std::string& Name) {
  // The name must be longer than the extension, which also keeps the substr offset from wrapping
  // below zero: "a.LCK" is a lock file, a bare ".lck" is not.
  return Name.size() > 4 && os::SameNameIgnoringCase(Name.substr(Name.size() - 4), ".lck");
}

std::int64_t CopyBlock(os::TOSFile& From, std::int64_t FromAt, os::TOSFile& To, std::int64_t ToAt,
                       std::int64_t Count, std::span<std::uint8_t> Buffer) {
  // A kernel copy would go around an installed file system, whose reads and writes must see the
  // data, so it is used with the default one only.
  if (&os::FileSystem() == &os::DefaultFileSystem()) {
    // copy_file_range moves these two offsets itself and leaves the descriptors' own positions
    // alone; done only keeps the total.
    loff_t in = FromAt, out = ToAt;
    std::int64_t done = 0;
    bool plain = false;
    while (done < Count) {
      const ssize_t n = ::copy_file_range(From.Descriptor(), &in, To.Descriptor(), &out,
                                          static_cast<std::size_t>(Count - done), 0);
      if (n == 0) break;
      if (n > 0) {
        done += n;
        continue;
      }
      if (errno == EINTR) continue;
      // Not between these two files: the plain way below.
      plain = done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP);
      // Bytes already copied are reported before the error. If 4096 bytes went over and the disk
      // is then full, this call answers 4096 and the next one, from the new offsets, meets the
      // error with nothing done.
      if (!plain) return done > 0 ? done : -1;
      break;
    }
    if (!plain) return done;
  }
  // One call moves at most one buffer: a Count of 1048576 with a buffer of 50000 bytes copies
  // 50000, so a result below Count does not mean the end of From.
  const std::int64_t got = From.Read(Buffer.data(), std::min<std::int64_t>(Count, static_cast<std::int64_t>(Buffer.size())), FromAt);
  if (got <= 0) return got;
  // A short write is a failure as a whole, although part of the block may already be in To.
  return To.Write(Buffer.data(), got, ToAt) == got ? got : -1;
}

IDriveService& SystemDriveService() {
  static TSystemDrives drives;
  return drives;
}

std::string KilobytesText(std::int64_t Bytes) {
  // The whole division comes before the cast, so the decimals shown are zeros: 2000000 bytes are
  // 1953.125 KB and appear as 1953.
  return os::Format("%10n", {static_cast<double>(Bytes / 1024)}) + " KB.";
}

bool ListFolderFiles(const std::string& Folder, const std::string& Mask, std::vector<TFolderFile>& Files) {
  Files.clear();
  std::string text;
  // Folder and Mask are joined as they are, so Folder has to end with its delimiter. A text that
  // code page 1252 cannot hold answers false with Files already emptied.
  if (!os::Utf8ToCp1252(Folder + Mask, text)) return false;
  std::vector<os::TFoundFile> found;
  if (!os::FindFiles(text, found)) return false;
  for (const os::TFoundFile& f : found) {
    if (f.Attributes.IsFolder || f.Attributes.Hidden) continue;
    Files.push_back({os::Cp1252ToUtf8(f.Name), f.Attributes.Size, f.Attributes.LastWriteMs});
  }
  return true;
}

bool SameFolder(const std::string& A, const std::string& B) {
  os::TFolderStamp a, b;
  const std::string na = os::NativePathFromUtf8(A), nb = os::NativePathFromUtf8(B);
  if (na.empty() || nb.empty() || !os::GetFolderStamp(na, a) || !os::GetFolderStamp(nb, b)) return false;
  // Inode numbers are unique only within one device, so both values must agree.
  return a.Device == b.Device && a.Inode == b.Inode;
}

TCurrentFolderGuard::TCurrentFolderGuard(const std::string& Folder) {
  if (Folder.empty()) return;
  FPrevious = os::CurrentFolder();
  const std::string native = os::NativePathFromUtf8(Folder);
  // A folder that cannot be entered leaves the current one as it is; the
  // paths taken from it then fail as missing files.
  if (native.empty() || ::chdir(native.c_str()) != 0) FPrevious.clear();
}

TCurrentFolderGuard::~TCurrentFolderGuard() {
  // An empty FPrevious means the folder was not changed. A destructor has no way to report a
  // failed return, so the result is dropped.
  if (!FPrevious.empty()) {
    [[maybe_unused]] const int ignored = ::chdir(FPrevious.c_str());
  }
}

}  // namespace tarvel::maintenance
