#pragma once
// TDiskCopier: the copier behind the backup's progress window. It copies
// the chosen files of a source folder to a target folder; on A: and B: the
// backup spans numbered disks, each labelled with IdenW.Dis
// (DiskIdentification.h):
//
// - files go in blocks of at most 50,000 bytes, and on A: and B: never more
//   than the disk's free bytes at a time, so that a disk is filled to its
//   last byte before the next one is asked for; the rest of a file goes to
//   the next disk under the same name;
// - after 75 files a disk is changed even when space is left;
// - a file is created on the current disk before its first block, so a
//   change of disk before that block leaves an empty file of that name
//   behind (the restore appends the next disk's file to it);
// - every run draws a run number; the last disk of a finished run is
//   marked; a disk of the running backup is never erased without asking.
//
// Errors are raised as shell::ErrorHandles with the user's texts (erasing
// the target raises shell::Exception "El directorio destino no pudo ser
// borrado"). The current folder is the same after Run as before, whatever
// happens. Counts and byte totals are 64-bit.
//
// Threads: main thread only; one run at a time per object.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/maintenance/core/CopyServices.h"

namespace tarvel::maintenance {

// One row of the caller's list of the source folder's files.
struct TFileRow {
  std::string Name;
  bool Selected = false;
};

class TDiskCopier {
 public:
  explicit TDiskCopier(ICopyProgress& View, IDriveService& Drives = SystemDriveService());

  // ---- set by the caller before Run
  std::string DirOrigen;       // source folder
  std::string DirDestino;      // target folder ("A:\" for disks)
  std::string DirTrabajo;      // current folder while the sources are sized and opened
  std::vector<TFileRow> ArchivosOrigen;
  bool TodosArchivos = false;  // every row, not only the selected ones
  bool BorrarDirDestino = false;
  std::string Identificacion;  // identity written on every disk
  // Draws the run number (0 .. 2,147,483,646); the clock-seeded generator
  // by default.
  std::function<std::int32_t()> DrawRunNumber;

  // The whole work of the window's first activation: sizes the chosen
  // files, checks the space, copies, marks the last disk and says
  // "Duplicación de datos terminada.". Silent when the user cancels.
  void Run();

  // ---- the steps (Run calls them)
  // True, or ErrorHandles "Insuficiente espacio en disco [n]" on a fixed
  // drive without room for TotalBytes.
  bool VerificarEspacio();
  void NuevoDisco();
  void PrepararDisco();
  void CopiarArchivos();
  void MarcarUltimoDisco();

  // ---- state of the run
  std::int64_t TotalBytes = 0;
  std::int64_t TotalArchivos = 0;
  char UnidadDestino = 0;  // 'A', 'B', another letter, or 0
  int Disco = 0;           // disks asked for so far
  std::int32_t NumeroCorrida = 0;
  bool Seguir = false;     // false once the user stopped the run

 private:
  bool OnDisks() const { return IsDiskDrive(UnidadDestino); }
  bool Chosen(const TFileRow& Row) const;
  ICopyProgress& FView;
  IDriveService& FDrives;
};

}  // namespace tarvel::maintenance
