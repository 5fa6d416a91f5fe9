#pragma once
// TDiskRestorer: the restorer behind the restore's progress window. It
// copies the files of a source folder (Patron, "*.*" by default) into a
// target folder; from A: and B: it reads a backup's numbered disks in
// order, checking each disk's number and run number (DiskIdentification.h)
// and joining the parts of files split across disks.
//
// The part of a file continued on the next disk is appended to the file
// restored from the disk before. A folder lists its files in no set order
// here, so the continued file is told by its name: a file of the disk whose
// name was restored from the disk before (names are unique within one
// backup), written by the same run: a run writes its disks in order, so a
// file of a later disk older than the files restored from the disk before
// is an earlier backup's, left on a disk that was not erased, and is left
// out. A disk holding nothing but the continued file passes it on to
// the next disk, so a file spanning three or more disks is restored whole.
//
// The restore is all or nothing: every file goes first into a staging
// folder beside the target ("<target>.recupera"), then, when each file it
// replaces can be replaced (none held open by another handle, the engine's
// share lock), the staging folder takes the target's other entries as hard
// links and the two folders trade places in one rename (RENAME_EXCHANGE).
// Stopped, failed or killed before that rename, the target is as it was;
// the next restore removes what a killed one left. Lock files ("*.lck":
// the engine's slot list, the server's and the program's) are neither
// backed up nor restored: the target keeps its own. Errors are raised as shell::ErrorHandles: "No se pudo leer
// archivo de configuración", "Los datos no pueden ser recuperados.". The
// current folder is the same after Run as before.
//
// Threads: main thread only; one run at a time per object.

#include <cstdint>
#include <set>
#include <string>

#include "app/maintenance/core/CopyServices.h"
#include "app/maintenance/core/DiskIdentification.h"

namespace tarvel::maintenance {

class TDiskRestorer {
 public:
  explicit TDiskRestorer(ICopyProgress& View);

  // ---- set by the caller before Run
  std::string Patron = "*.*";
  std::string DirTrabajo;      // current folder for the run (relative folders)
  std::string Identificacion;  // kept for the callers; not read
  std::string DirOrigen;
  std::string DirDestino;
  // ---- the result: true when the restore ran to its end
  bool Recuperado = false;

  // The whole work of the window's first activation.
  void Run();

  // ---- the steps (Run calls them)
  void PedirDisco();
  void LeerIdentificacion();
  void RecuperarArchivos();

  // ---- state of the run
  char UnidadOrigen = 0;
  int DiscoEsperado = 1;
  bool Seguir = false;
  std::int32_t CorridaPrimerDisco = -1;
  RegIdentificacionDisco Registro;
  bool UltimoDisco = false;
  // The names restored from the disk before: the file continued here.
  std::set<std::string> Continuar;

 private:
  bool OnDisks() const { return IsDiskDrive(UnidadOrigen); }
  // Copies Name from the source into the staging folder, appending when
  // Append.
  void RestoreFile(const std::string& Name, bool Append, std::int64_t& RestoredBytes);
  // Puts the staged files in place of the target's (see RecuperarArchivos).
  void ReplaceTarget(const std::string& Target);
  ICopyProgress& FView;
  // The record of the disk PedirDisco last took, while FDiskRecordRead.
  RegIdentificacionDisco FDiskRecord;
  bool FDiskRecordRead = false;
  // The staging folder (native) while a restore runs.
  std::string FStaging;
};

}  // namespace tarvel::maintenance
