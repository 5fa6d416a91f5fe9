#include "app/maintenance/core/DiskRestorer.h"

#include <memory>
#include <vector>

#include "app/shell/core/Exceptions.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {
namespace {

constexpr const char* kRestoreFailed = "Los datos no pueden ser recuperados.";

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
  if (OnDisks()) {
    for (;;) {
      Seguir = FView.Confirm(DiskPrompt(DiscoEsperado, UnidadOrigen), TQuestion::OkCancel) == TAnswer::Ok;
      FView.Repaint();
      if (!Seguir) break;
      if (!IdentificacionExists(DirOrigen)) {
        FView.Warn("No se encontraron archivos para recuperar.");
        continue;
      }
      const RegIdentificacionDisco reg = ReadIdentificacion(DirOrigen);
      if (reg.NumeroDisco != DiscoEsperado || (DiscoEsperado > 1 && reg.NumeroCorrida != CorridaPrimerDisco)) {
        FView.Confirm(DiskPrompt(DiscoEsperado, UnidadOrigen), TQuestion::Ok);
        continue;
      }
      if (DiscoEsperado == 1) {
        CorridaPrimerDisco = reg.NumeroCorrida;
        FView.ShowToCopy(reg.NumeroArchivos, reg.TotalBytes);
      }
      break;
    }
  }
  if (Seguir) ++DiscoEsperado;
}

void TDiskRestorer::LeerIdentificacion() {
  if (OnDisks()) {
    if (IdentificacionExists(DirOrigen)) {
      Registro = ReadIdentificacion(DirOrigen);
      UltimoDisco = Registro.UltimoDisco;
    }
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
  const std::string targetPath = os::NativePathFromUtf8(DirDestino + Name);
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
  std::int64_t restoredFiles = 0, restoredBytes = 0, bar = 0;
  FView.ShowBar(1, 0, 0);
  while (Seguir) {
    std::vector<TFolderFile> files;
    if (!ListFolderFiles(DirOrigen, Patron, files)) throw shell::ErrorHandles(kRestoreFailed);
    LeerIdentificacion();
    FView.ShowBar(1, bar, Registro.NumeroArchivos);
    std::set<std::string> restoredHere;
    for (const TFolderFile& f : files) {
      if (IsIdentificationFile(f.Name)) continue;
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
      PedirDisco();
      if (!OnDisks()) UltimoDisco = true;
    }
    if (UltimoDisco || !Seguir) break;
  }
  if (!Seguir) return;
  Recuperado = true;
  FView.Inform("Recuperación de datos terminada.");
}

}  // namespace tarvel::maintenance
