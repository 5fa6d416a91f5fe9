#pragma once
// What the copier and the restorer (DiskCopier.h, DiskRestorer.h) work
// through, so that their disk rules run without a screen:
// - IDriveService: the free bytes of the medium holding a folder. Tests
//   give disks of a fixed size; the program reads the file system.
// - ICopyProgress: what the progress window shows and asks. The window
//   implements it over its labels, bars and message dialogs; tests answer
//   the questions (and change the disk in the drive when they do).
// - the drive letter rules, the folder files, the current-folder guard and
//   the folder identity the dialogs compare.
//
// Folders are path texts (UTF-8, "\" delimited, see platform/os/PathText.h):
// "A:\" and "B:\" name the folders the environment gives those letters.
//
// Threads: main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvel::os {
class TOSFile;
}

namespace tarvel::maintenance {

// ---- drives ---------------------------------------------------------------------------------

// The drive letter of a folder text: its first character in upper case
// when the second is ":", else 0.
char DriveLetterOf(const std::string& Folder);
// A: and B:, the drives whose backups span numbered disks.
inline bool IsDiskDrive(char Letter) { return Letter == 'A' || Letter == 'B'; }

class IDriveService {
 public:
  virtual ~IDriveService() = default;
  // Free bytes the user may write on the medium holding Folder (a path
  // text); -1 when it cannot be read.
  virtual std::int64_t FreeBytes(const std::string& Folder) = 0;
};
// The file system's own count (statvfs: available blocks times their size).
IDriveService& SystemDriveService();

// The largest block the copier and the restorer move at a time.
inline constexpr std::int64_t kCopyBlockSize = 50000;
// "Inserte disco No. <Disk> en la unidad <Letter>: " CR "Presione Cancelar
// para detener el proceso."
std::string DiskPrompt(int Disk, char Letter);
// Whether Name is the disk label's ("IdenW.Dis", any case).
bool IsIdentificationFile(const std::string& Name);
// Lock files ("*.lck", any letter case: the engine's lock file "tarvel.lck",
// the server's and the program's "k7Server.lck") belong to the processes
// of their folder: no backup takes them, no restore writes them.
bool IsLockFile(const std::string& Name);

// The most a kernel copy between two files of a fixed drive moves at a
// time: there is no buffer of ours to bound, and a larger run saves calls.
inline constexpr std::int64_t kKernelCopyBlockSize = 1 << 20;

// Copies up to Count bytes of From at FromAt to To at ToAt; the bytes
// copied, 0 at the end of From, -1 on a failure. Without an installed
// file-system seam (platform/os/FileSystem.h) the kernel copies them between
// the two files (copy_file_range); otherwise, or where the kernel cannot,
// at most Buffer.size() of them go through Buffer and the seam's reads and
// writes.
std::int64_t CopyBlock(os::TOSFile& From, std::int64_t FromAt, os::TOSFile& To, std::int64_t ToAt,
                       std::int64_t Count, std::span<std::uint8_t> Buffer);

// ---- what the progress window shows and asks ----------------------------------------------

enum class TQuestion { OkCancel, Ok, YesNo };
enum class TAnswer { Ok, Cancel, Yes, No };

class ICopyProgress {
 public:
  virtual ~ICopyProgress() = default;
  // A confirmation question with the buttons given; the button pressed.
  virtual TAnswer Confirm(const std::string& Text, TQuestion Buttons) = 0;
  // An information and a warning message with OK.
  virtual void Inform(const std::string& Text) = 0;
  virtual void Warn(const std::string& Text) = 0;
  // "Directorio Origen" and "Directorio Destino".
  virtual void ShowFolders(const std::string& Source, const std::string& Target) {}
  // "Archivos a copiar" and "Bytes a copiar".
  virtual void ShowToCopy(std::int64_t Files, std::int64_t Bytes) {}
  // "Bytes Copiados" and "Archivos Copiados".
  virtual void ShowCopiedBytes(std::int64_t Bytes) {}
  virtual void ShowCopiedFiles(std::int64_t Files) {}
  // Message line 1 (Mensaje_Uno) or 2 (Mensaje_Dos).
  virtual void ShowMessage(int Line, const std::string& Text) {}
  // Progress bar 1 or 2: its range and position.
  virtual void ShowBar(int Bar, std::int64_t Position, std::int64_t Max) {}
  virtual void Repaint() {}
};

// Kilobytes as the progress windows show them: Bytes div 1024 with the
// thousands separator and two decimals, right-aligned in ten characters,
// then " KB." ("  1.953,00 KB." under a Spanish format record).
std::string KilobytesText(std::int64_t Bytes);

// ---- files and folders ----------------------------------------------------------------------

struct TFolderFile {
  std::string Name;  // UTF-8, without the folder
  std::int64_t Size = 0;
  std::int64_t LastWriteMs = 0;  // last write, milliseconds since 1970
};
// The ordinary files of Folder (path text) matching Mask, by name; hidden
// files and folders are left out. False when the folder cannot be read.
bool ListFolderFiles(const std::string& Folder, const std::string& Mask, std::vector<TFolderFile>& Files);

// Whether two folder texts name the same existing folder (same device and
// inode), whatever their spelling. False when either does not exist.
bool SameFolder(const std::string& A, const std::string& B);

// Makes Folder (a path text; empty: none) the current folder for the
// guard's life and restores the previous one when it goes, also when an
// exception passes.
class TCurrentFolderGuard {
 public:
  explicit TCurrentFolderGuard(const std::string& Folder);
  ~TCurrentFolderGuard();
  TCurrentFolderGuard(const TCurrentFolderGuard&) = delete;
  TCurrentFolderGuard& operator=(const TCurrentFolderGuard&) = delete;

 private:
  std::string FPrevious;  // native; empty when nothing was changed
};

}  // namespace tarvel::maintenance
