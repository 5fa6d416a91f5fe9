#include "app/maintenance/core/DiskRestorer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "app/shell/core/Exceptions.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRestoreFailed = "Los datos no pueden ser recuperados.";

// The native folder of a folder text, without a trailing "/".
std::string NativeFolderOf(const std::string& Folder) {
  std::string native = os::NativePathFromUtf8(Folder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

// Removes a folder and everything in it; errors are passed over.
void RemoveFolder(const std::string& Native) {
  std::error_code ignored;
  fs::remove_all(Native, ignored);
}

// Gives the staging folder every entry of Folder it does not hold yet:
// files as hard links (the same files: a lock file another process holds
// stays the one it holds), folders made and filled alike. False when one
// cannot be given.
bool LinkMissingEntries(const std::string& Folder, const std::string& Staging) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder, error)) {
    const std::string name = entry.path().filename().string();
    const std::string into = Staging + "/" + name;
    if (fs::exists(fs::symlink_status(into))) continue;
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      if (!fs::create_directory(into, error) || !LinkMissingEntries(entry.path().string(), into)) return false;
      fs::permissions(into, status.permissions(), error);
    } else if (fs::is_symlink(status)) {
      fs::copy_symlink(entry.path(), into, error);
      if (error) return false;
    } else if (os::FileSystem().Link(entry.path().c_str(), into.c_str()) != 0) {
      return false;
    }
  }
  return !error;
}

}  // namespace


TDiskRestorer::TDiskRestorer(ICopyProgress& View) : FView(View) {}

void TDiskRestorer::Run() {
  FView.ShowMessage(1, "");
  DirOrigen = os::WithTrailingDelimiter(DirOrigen);
  DirDestino = os::WithTrailingDelimiter(DirDestino);
  UnidadOrigen = DriveLetterOf(DirOrigen);
  FView.ShowFolders(DirOrigen, DirDestino);
  CorridaPrimerDisco = -1;
  TCurrentFolderGuard working(DirTrabajo);
  RecuperarArchivos();
}

void TDiskRestorer::PedirDisco() {
  Seguir = true;
  FDiskRecordRead = false;
  if (OnDisks()) {
    for (;;) {
      Seguir = FView.Confirm(DiskPrompt(DiscoEsperado, UnidadOrigen), TQuestion::OkCancel) == TAnswer::Ok;
      FView.Repaint();
      if (!Seguir) break;
      RegIdentificacionDisco reg;
      if (!ReadIdentificacionIfExists(DirOrigen, reg)) {
        FView.Warn("No se encontraron archivos para recuperar.");
        continue;
      }
      if (reg.NumeroDisco != DiscoEsperado || (DiscoEsperado > 1 && reg.NumeroCorrida != CorridaPrimerDisco)) {
        FView.Confirm(DiskPrompt(DiscoEsperado, UnidadOrigen), TQuestion::Ok);
        continue;
      }
      if (DiscoEsperado == 1) {
        CorridaPrimerDisco = reg.NumeroCorrida;
        FView.ShowToCopy(reg.NumeroArchivos, reg.TotalBytes);
      }
      // The disk stays in the drive until the next question: its record
      // serves LeerIdentificacion without reading it again.
      FDiskRecord = std::move(reg);
      FDiskRecordRead = true;
      break;
    }
  }
  if (Seguir) ++DiscoEsperado;
}

void TDiskRestorer::LeerIdentificacion() {
  if (OnDisks()) {
    if (FDiskRecordRead) {
      Registro = std::move(FDiskRecord);
      UltimoDisco = Registro.UltimoDisco;
    } else if (ReadIdentificacionIfExists(DirOrigen, Registro)) {
      UltimoDisco = Registro.UltimoDisco;
    }
    FDiskRecordRead = false;
    return;
  }
  Registro = RegIdentificacionDisco();
  std::vector<TFolderFile> files;
  ListFolderFiles(DirOrigen, Patron, files);
  for (const TFolderFile& f : files) {
    if (IsIdentificationFile(f.Name)) continue;
    ++Registro.NumeroArchivos;
    Registro.TotalBytes += f.Size;
  }
  FView.ShowToCopy(Registro.NumeroArchivos, Registro.TotalBytes);
}

void TDiskRestorer::RestoreFile(const std::string& Name, bool Append, std::int64_t& RestoredBytes) {
  os::TOSFile source, target;
  if (!source.Open(os::NativePathFromUtf8(DirOrigen + Name), true, false, true))
    throw shell::ErrorHandles(kRestoreFailed);
  // The staging file takes the name as the source folder lists it: the
  // current folder's entries have no say in it. A name holding a
  // delimiter is still split as a path text is.
  const bool plainName = Name.find('\\') == std::string::npos && Name != "." && Name != "..";
  const std::string targetPath = FStaging + "/" + (plainName ? Name : os::NativePathFromUtf8(Name));
  std::int64_t writeAt = 0;
  if (Append) {
    // Held exclusively, as a created file is: nobody else has it open.
    if (!target.Open(targetPath, false, true, true) || (writeAt = target.Size()) < 0)
      throw shell::ErrorHandles(kRestoreFailed);
  } else if (!target.Create(targetPath, false, true)) {
    throw shell::ErrorHandles(kRestoreFailed);
  }
  const auto buffer = std::make_unique<std::uint8_t[]>(kCopyBlockSize);
  std::int64_t readAt = 0;
  for (;;) {
    const std::int64_t got = CopyBlock(source, readAt, target, writeAt, kKernelCopyBlockSize,
                                       {buffer.get(), static_cast<std::size_t>(kCopyBlockSize)});
    if (got < 0) throw shell::ErrorHandles(kRestoreFailed);
    if (got == 0) break;
    readAt += got;
    writeAt += got;
    RestoredBytes += got;
  }
}

void TDiskRestorer::RecuperarArchivos() {
  UltimoDisco = false;
  Continuar.clear();
  DiscoEsperado = 1;
  PedirDisco();
  // Every file is restored into a staging folder beside the target first;
  // the target changes only once all of them are there and every file
  // they replace can be replaced, and then in one step (ReplaceTarget).
  // A restore stopped before that step (cancelled, failed or killed)
  // leaves the target as it was.
  const std::string target = NativeFolderOf(DirDestino);
  FStaging = target + ".recupera";
  RemoveFolder(FStaging);  // what a killed restore left
  std::error_code error;
  if (target.empty() || !fs::is_directory(target) || !fs::create_directory(FStaging, error))
    throw shell::ErrorHandles(kRestoreFailed);
  struct TStagingGuard {
    std::string& Folder;
    ~TStagingGuard() {
      if (!Folder.empty()) RemoveFolder(Folder);
      Folder.clear();
    }
  } staging{FStaging};
  std::int64_t restoredFiles = 0, restoredBytes = 0, bar = 0;
  // The disks of one run are written in order: every file a run wrote on a
  // disk is at least as new as the files it wrote on the disk before. The
  // last write of the newest file restored from the disk before.
  std::int64_t newestBefore = INT64_MIN;
  FView.ShowBar(1, 0, 0);
  while (Seguir) {
    std::vector<TFolderFile> files;
    if (!ListFolderFiles(DirOrigen, Patron, files)) throw shell::ErrorHandles(kRestoreFailed);
    LeerIdentificacion();
    FView.ShowBar(1, bar, Registro.NumeroArchivos);
    std::set<std::string> restoredHere;
    std::int64_t newestHere = INT64_MIN;
    for (const TFolderFile& f : files) {
      // Lock files belong to the processes of the folder they are in.
      if (IsIdentificationFile(f.Name) || IsLockFile(f.Name)) continue;
      // A file older than the disk before's files was not written by this
      // disk's run (a disk that was not erased keeps an earlier backup's
      // files): it is not this backup's, least of all the rest of a file
      // continued from the disk before.
      if (OnDisks() && f.LastWriteMs < newestBefore) continue;
      newestHere = std::max(newestHere, f.LastWriteMs);
      ++restoredFiles;
      FView.ShowMessage(1, "Espere ... Recuperando " + f.Name);
      FView.Repaint();
      const bool append = Continuar.count(f.Name) > 0;
      if (!append) {
        FView.ShowCopiedBytes(restoredBytes);
        FView.ShowBar(1, ++bar, Registro.NumeroArchivos);
      }
      RestoreFile(f.Name, append, restoredBytes);
      restoredHere.insert(f.Name);
      FView.ShowCopiedFiles(restoredFiles);
    }
    if (!UltimoDisco) {
      Continuar = std::move(restoredHere);
      newestBefore = std::max(newestBefore, newestHere);
      PedirDisco();
      if (!OnDisks()) UltimoDisco = true;
    }
    if (UltimoDisco || !Seguir) break;
  }
  if (!Seguir) return;
  ReplaceTarget(target);
  Recuperado = true;
  FView.Inform("Recuperación de datos terminada.");
}

void TDiskRestorer::ReplaceTarget(const std::string& Target) {
  // Every file the restore replaces must be free: one another handle holds
  // open (the engine's share lock) refuses the whole restore.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(FStaging, error)) {
    const std::string replaced = Target + "/" + entry.path().filename().string();
    if (!fs::exists(fs::symlink_status(replaced))) continue;
    os::TOSFile probe;
    if (!fs::is_regular_file(fs::symlink_status(replaced)) || !probe.Open(replaced, false, true, false))
      throw shell::ErrorHandles(kRestoreFailed);
  }
  if (error) throw shell::ErrorHandles(kRestoreFailed);
  // The staging folder becomes the whole new folder: the restored files
  // and the target's others. Then the two trade places in one rename.
  struct stat st {};
  if (::stat(Target.c_str(), &st) != 0 || !LinkMissingEntries(Target, FStaging) ||
      ::chmod(FStaging.c_str(), st.st_mode & 07777) != 0 ||
      ::renameat2(AT_FDCWD, FStaging.c_str(), AT_FDCWD, Target.c_str(), RENAME_EXCHANGE) != 0)
    throw shell::ErrorHandles(kRestoreFailed);
  // The staging name holds the old folder now: it goes (with the guard).
}

}  // namespace tarvel::maintenance
