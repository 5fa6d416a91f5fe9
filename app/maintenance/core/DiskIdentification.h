#pragma once
// IdenW.Dis: the identification file in the root of every backup disk.
//
// One 280-byte record, integers 32-bit little-endian. Embedded in the
// backup disks other installations of the suite read: do not change.
//
//   offset width  meaning
//   0      256    identity of the backup run: length byte, then up to 255
//                 Windows-1252 characters (the backup date text)
//   256    4      disk number, 1 for the first disk (signed)
//   260    1      last-disk flag: 0 while the run goes on, 1 on the last disk
//   261    3      padding (written 0, not read)
//   264    4      number of files chosen for the run (signed)
//   268    4      total size in bytes of those files (signed)
//   272    4      run number, drawn once per run, 0 .. 2,147,483,646
//   276    4      not used (written 0)
//
// In memory the file count and total size are 64-bit; the record stores
// them capped at 2,147,483,647 (a larger backup still runs: the disks only
// show the cap).
//
// Texts in memory are UTF-8; the identity is stored in Windows-1252 (a
// character without such a form is stored as '?': the identity is only
// compared with the text of the same run, converted the same way).

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tarvel::maintenance {

inline constexpr const char* kIdentificationFile = "IdenW.Dis";
inline constexpr std::size_t kIdentificationSize = 280;

struct RegIdentificacionDisco {
  std::string Identidad;      // UTF-8, at most 255 characters once stored
  std::int32_t NumeroDisco = 0;
  bool UltimoDisco = false;
  std::int64_t NumeroArchivos = 0;
  std::int64_t TotalBytes = 0;
  std::int32_t NumeroCorrida = 0;
};

std::array<std::uint8_t, kIdentificationSize> EncodeIdentificacion(const RegIdentificacionDisco& Reg);
// Throws shell::ErrorHandles "No se pudo leer archivo de configuración"
// when Bytes are fewer than 280.
RegIdentificacionDisco DecodeIdentificacion(std::span<const std::uint8_t> Bytes);

// The file in Folder (a path text ending in "\"), through the os layer.
// Write creates it anew (replacing an old one) and throws ErrorHandles
// "No se pudo crear archivo de configuración" on any failure; Read throws
// ErrorHandles "No se pudo leer archivo de configuración".
bool IdentificacionExists(const std::string& Folder);
void WriteIdentificacion(const std::string& Folder, const RegIdentificacionDisco& Reg);
RegIdentificacionDisco ReadIdentificacion(const std::string& Folder);
// IdentificacionExists and ReadIdentificacion from one look-up of the
// path: false when there is no such file; else the record in Reg (throws
// as ReadIdentificacion when it cannot be read).
bool ReadIdentificacionIfExists(const std::string& Folder, RegIdentificacionDisco& Reg);
// Sets the last-disk flag of the record in place (byte 260); nothing when
// the file does not exist. Throws ErrorHandles "No se pudo crear archivo
// de configuración" when it cannot be written.
void MarcarUltimoDisco(const std::string& Folder);

}  // namespace tarvel::maintenance
