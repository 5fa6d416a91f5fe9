/*
 * Copies listed files from one folder to another, spanning numbered disks when the target is a
 * disk drive. Run totals the files, checks the space and hands over to CopiarArchivos, which draws
 * the run number, gets a disk through NuevoDisco and moves each file block by block. When the disk
 * is full or holds 75 files, the loop calls NuevoDisco again, which erases the disk if asked and
 * labels it. A refusal by the user comes back as Seguir being false, a failure as an exception.
 */
#include "app/maintenance/core/DiskCopier.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <random>

#include "app/maintenance/core/DiskIdentification.h"
#include "app/shell/core/Exceptions.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {
namespace {

constexpr int kFilesPerDisk = 75;
// Serves as the free space of a fixed drive while copying. It only has to be above zero, so that
// the copy loop asks for no other disk; VerificarEspacio has checked the real room.
constexpr std::int64_t kFixedDriveFree = std::numeric_limits<std::int32_t>::max();
constexpr const char* kCopyFailed = "Los datos no pueden ser duplicados";

std::int32_t ClockSeededRunNumber() {
  std::mt19937 generator(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<std::int32_t>(0, std::numeric_limits<std::int32_t>::max() - 1)(generator);
}

}  // namespace

TDiskCopier::TDiskCopier(ICopyProgress& View, IDriveService& Drives) : FView(View), FDrives(Drives) {}

bool TDiskCopier::Chosen(const TFileRow& Row) const {
  if (IsLockFile(Row.Name)) return false;
  return Row.Selected || (TodosArchivos && !IsIdentificationFile(Row.Name));
}

void TDiskCopier::Run() {
  TotalBytes = 0;
  TotalArchivos = 0;
  FView.ShowMessage(1, "");
  FView.ShowMessage(2, "");
  DirOrigen = os::WithTrailingDelimiter(DirOrigen);
  DirDestino = os::WithTrailingDelimiter(DirDestino);
  UnidadDestino = DriveLetterOf(DirDestino);
  FView.ShowFolders(DirOrigen, DirDestino);
  {
    TCurrentFolderGuard working(DirTrabajo);
    // Each target file would be made over its own source.
    if (SameFolder(DirOrigen, DirDestino))
      throw shell::ErrorHandles("Operación no disponible en directorios especificados");
    for (const TFileRow& row : ArchivosOrigen) {
      if ((!row.Selected && !TodosArchivos) || IsLockFile(row.Name)) continue;
      ++TotalArchivos;
      os::TFileAttributes attributes;
      if (os::GetFileAttributes(os::NativePathFromUtf8(DirOrigen + row.Name), attributes) && !attributes.IsFolder)
        TotalBytes += attributes.Size;
    }
  }
  // Comes before CopiarArchivos, which may erase the target, so a run refused for lack of space
  // leaves the old files in place.
  VerificarEspacio();
  FView.ShowToCopy(TotalArchivos, TotalBytes);
  if (BorrarDirDestino) FView.ShowMessage(1, "Espere ... borrando directorio destino ");
  FView.Repaint();
  CopiarArchivos();
}

bool TDiskCopier::VerificarEspacio() {
  if (OnDisks()) return true;
  std::int64_t free = 0;
  {
    // A relative target is taken from the working folder, as its files are.
    TCurrentFolderGuard working(DirTrabajo);
    free = FDrives.FreeBytes(DirDestino);
  }
  // An exact fit is refused too: 1,000 bytes to copy with 1,000 free raises the error.
  if (TotalBytes >= free)
    throw shell::ErrorHandles("Insuficiente espacio en disco [" + std::to_string(std::max<std::int64_t>(free, 0)) +
                              "]");
  return true;
}

void TDiskCopier::NuevoDisco() {
  Seguir = true;
  if (!OnDisks()) {
    if (BorrarDirDestino) PrepararDisco();
    return;
  }
  ++Disco;
  Seguir = FView.Confirm(DiskPrompt(Disco, UnidadDestino), TQuestion::OkCancel) == TAnswer::Ok;
  FView.Repaint();
  // PrepararDisco judges the disk by the label it finds, so it must run before the new label is
  // written; that label would match this run and the user would be told to change the disk.
  if (Seguir && BorrarDirDestino) PrepararDisco();
  if (!Seguir) return;
  RegIdentificacionDisco reg;
  reg.Identidad = Identificacion;
  reg.NumeroDisco = Disco;
  reg.UltimoDisco = false;
  reg.NumeroArchivos = TotalArchivos;
  reg.TotalBytes = TotalBytes;
  reg.NumeroCorrida = NumeroCorrida;
  WriteIdentificacion(DirDestino, reg);
}

void TDiskCopier::PrepararDisco() {
  if (OnDisks()) {
    // The identity as the disk stores it, for the comparison.
    RegIdentificacionDisco mine;
    mine.Identidad = Identificacion;
    // Storing cuts the identity to 255 characters, so the raw text of a 300-character one would
    // not match a disk of this same run, and that disk would be erased.
    const std::string identity = DecodeIdentificacion(EncodeIdentificacion(mine)).Identidad;
    // After a Yes the label is read again, as the same disk may still be in the drive. A disk with
    // no label, an unreadable one or one of another run ends the loop.
    for (;;) {
      if (!IdentificacionExists(DirDestino)) break;
      RegIdentificacionDisco reg;
      try {
        reg = ReadIdentificacion(DirDestino);
      } catch (const shell::ErrorHandles&) {
        break;  // an unreadable label is no disk of this run
      }
      if (reg.NumeroCorrida != NumeroCorrida || reg.Identidad != identity) break;
      const TAnswer answer =
          FView.Confirm("El disco No. " + std::to_string(reg.NumeroDisco) + " pertenece al " +
                            "respaldo en proceso. Sustituya el disco.",
                        TQuestion::YesNo);
      FView.Repaint();
      if (answer != TAnswer::Yes) {
        Seguir = false;
        return;
      }
    }
  }
  std::vector<TFolderFile> files;
  if (!ListFolderFiles(DirDestino, "*.*", files)) throw shell::Exception("El directorio destino no pudo ser borrado");
  FView.ShowBar(1, 0, static_cast<std::int64_t>(files.size()));
  std::int64_t done = 0;
  for (const TFolderFile& f : files) {
    if (!os::DeleteFile(os::NativePathFromUtf8(DirDestino + f.Name)))
      throw shell::Exception("El directorio destino no pudo ser borrado");
    FView.ShowBar(1, ++done, static_cast<std::int64_t>(files.size()));
  }
}

void TDiskCopier::CopiarArchivos() {
  NumeroCorrida = DrawRunNumber ? DrawRunNumber() : ClockSeededRunNumber();
  Disco = 0;
  NuevoDisco();
  FView.ShowBar(2, 0, TotalArchivos);
  if (!Seguir) return;
  int onThisDisk = 0;
  std::int64_t copiedFiles = 0, copiedBytes = 0;
  const auto buffer = std::make_unique<std::uint8_t[]>(kCopyBlockSize);
  auto freeBytes = [&] { return OnDisks() ? FDrives.FreeBytes(DirDestino) : kFixedDriveFree; };
  for (const TFileRow& row : ArchivosOrigen) {
    if (!Chosen(row)) continue;
    ++copiedFiles;
    FView.ShowMessage(2, "Espere ... Copiando " + row.Name);
    FView.Repaint();
    os::TOSFile source, target;
    {
      TCurrentFolderGuard working(DirTrabajo);
      if (!source.Open(os::NativePathFromUtf8(DirOrigen + row.Name), true, false, true) ||
          !target.Create(os::NativePathFromUtf8(DirDestino + row.Name), false, true))
        throw shell::ErrorHandles(kCopyFailed);
    }
    // The two positions part at a change of disk: reading goes on, writing restarts at 0. With
    // 30,000 bytes free, a 120,000-byte file leaves 30,000 on the first disk; a next disk with
    // enough room takes blocks of 50,000 and 40,000.
    std::int64_t readAt = 0, writeAt = 0;
    for (;;) {
      std::int64_t free = freeBytes();
      if (free < 0) throw shell::ErrorHandles(kCopyFailed);
      // Tested before each block but after the file's creation: with 75 files finished, the 76th
      // already exists here without bytes, and its data starts on the next disk.
      if (free == 0 || (OnDisks() && onThisDisk == kFilesPerDisk)) {
        onThisDisk = 0;
        target.Close();
        NuevoDisco();
        if (!Seguir) return;
        FView.Repaint();
        if (!target.Create(os::NativePathFromUtf8(DirDestino + row.Name), false, true))
          throw shell::ErrorHandles(kCopyFailed);
        writeAt = 0;
        // A new disk without room is changed in turn.
        continue;
      }
      // On disks never more than their free bytes; on a fixed drive the
      // kernel moves larger runs when it copies.
      const std::int64_t block = OnDisks() ? std::min(free, kCopyBlockSize) : kKernelCopyBlockSize;
      const std::int64_t got =
          CopyBlock(source, readAt, target, writeAt, block, {buffer.get(), static_cast<std::size_t>(kCopyBlockSize)});
      if (got < 0) throw shell::ErrorHandles(kCopyFailed);
      if (got == 0) break;
      readAt += got;
      writeAt += got;
      copiedBytes += got;
      FView.ShowCopiedBytes(copiedBytes);
      FView.ShowCopiedFiles(copiedFiles);
    }
    // A file counts on the disk where it ends: one split between disks 1 and 2 adds to the count
    // of disk 2 alone.
    ++onThisDisk;
    FView.ShowBar(2, copiedFiles, TotalArchivos);
  }
  // Which disk is the last is known only now, so the labels are written with the flag off and the
  // disk still in the drive is marked here. A cancelled run returns earlier.
  if (OnDisks()) MarcarUltimoDisco();
  FView.Inform("Duplicación de datos terminada.");
}

void TDiskCopier::MarcarUltimoDisco() { maintenance::MarcarUltimoDisco(DirDestino); }

}  // namespace tarvel::maintenance
