/*
 * Converts the identification record of a backup disk to and from its fixed 280 bytes and keeps it
 * as a file in a given folder. Writing encodes the whole record first and then creates the file;
 * both ways of reading end in ReadFrom, which leaves the length check to DecodeIdentificacion.
 * Marking the last disk bypasses the conversion and changes a single byte of the existing file.
 */
#include "app/maintenance/core/DiskIdentification.h"

#include <algorithm>
#include <limits>

#include "app/maintenance/core/RecordBytes.h"
#include "app/shell/core/Exceptions.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathAttributes.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {
namespace {

constexpr const char* kCannotRead = "No se pudo leer archivo de configuración";
constexpr const char* kCannotWrite = "No se pudo crear archivo de configuración";

// Limits instead of truncating: 5 * 2^32 becomes 2,147,483,647, where keeping the low 32 bits
// would give 0. A negative value becomes 0.
std::int32_t Capped(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

// Plain concatenation, so Folder must already end in its delimiter.
std::string FilePath(const std::string& Folder) {
  return os::NativePathFromUtf8(Folder + kIdentificationFile);
}

}  // namespace

std::array<std::uint8_t, kIdentificationSize> EncodeIdentificacion(const RegIdentificacionDisco& Reg) {
  // Zeroed at the start, so the gaps at 261 to 263 and 276 to 279, which no line below writes, are
  // stored as 0.
  std::array<std::uint8_t, kIdentificationSize> bytes{};
  recordbytes::PutShortString(bytes.data(), 255, Reg.Identidad);
  recordbytes::PutInt32(bytes.data() + 256, Reg.NumeroDisco);
  bytes[260] = Reg.UltimoDisco ? 1 : 0;
  recordbytes::PutInt32(bytes.data() + 264, Capped(Reg.NumeroArchivos));
  recordbytes::PutInt32(bytes.data() + 268, Capped(Reg.TotalBytes));
  recordbytes::PutInt32(bytes.data() + 272, Reg.NumeroCorrida);
  return bytes;
}

RegIdentificacionDisco DecodeIdentificacion(std::span<const std::uint8_t> Bytes) {
  // Must come before the reads at fixed offsets, which reach byte 275. Longer input is accepted
  // and its extra bytes are ignored.
  if (Bytes.size() < kIdentificationSize) throw shell::ErrorHandles(kCannotRead);
  RegIdentificacionDisco reg;
  reg.Identidad = recordbytes::GetShortString(Bytes.data(), 255);
  reg.NumeroDisco = recordbytes::GetInt32(Bytes.data() + 256);
  reg.UltimoDisco = Bytes[260] != 0;
  reg.NumeroArchivos = recordbytes::GetInt32(Bytes.data() + 264);
  reg.TotalBytes = recordbytes::GetInt32(Bytes.data() + 268);
  reg.NumeroCorrida = recordbytes::GetInt32(Bytes.data() + 272);
  return reg;
}

bool IdentificacionExists(const std::string& Folder) { return os::FileExists(FilePath(Folder)); }

void WriteIdentificacion(const std::string& Folder, const RegIdentificacionDisco& Reg) {
  const auto bytes = EncodeIdentificacion(Reg);
  os::TOSFile file;
  if (!file.Create(FilePath(Folder), false, false) ||
      file.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()), 0) != static_cast<std::int64_t>(bytes.size()))
    throw shell::ErrorHandles(kCannotWrite);
}

namespace {

RegIdentificacionDisco ReadFrom(const std::string& NativePath) {
  os::TOSFile file;
  std::array<std::uint8_t, kIdentificationSize> bytes{};
  if (!file.Open(NativePath, true, false, false)) throw shell::ErrorHandles(kCannotRead);
  const std::int64_t got = file.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()), 0);
  // A negative result must be caught before the cast to size_t, which would turn it into a huge
  // length. A short read, such as 279 bytes, is refused by DecodeIdentificacion with the same
  // text.
  if (got < 0) throw shell::ErrorHandles(kCannotRead);
  return DecodeIdentificacion(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)));
}

}  // namespace

RegIdentificacionDisco ReadIdentificacion(const std::string& Folder) { return ReadFrom(FilePath(Folder)); }

bool ReadIdentificacionIfExists(const std::string& Folder, RegIdentificacionDisco& Reg) {
  // The look-up's own stat of the path answers whether the file is there
  // (a folder of that name is not it); without one, a stat of its result.
  struct stat st {};
  int whole = -1;
  const std::string path = os::NativePathFromUtf8(Folder + kIdentificationFile, st, whole);
  const bool exists = whole < 0 ? os::FileExists(path) : whole == 0 && !S_ISDIR(st.st_mode);
  if (!exists) return false;
  // Assigned only after a full read, so Reg keeps its old contents when ReadFrom throws.
  Reg = ReadFrom(path);
  return true;
}

void MarcarUltimoDisco(const std::string& Folder) {
  if (!IdentificacionExists(Folder)) return;
  os::TOSFile file;
  const std::uint8_t last = 1;
  // The file is opened, not created anew, so the other 279 bytes of the record stay as they were.
  if (!file.Open(FilePath(Folder), false, false, false) || file.Write(&last, 1, 260) != 1)
    throw shell::ErrorHandles(kCannotWrite);
}

}  // namespace tarvel::maintenance
