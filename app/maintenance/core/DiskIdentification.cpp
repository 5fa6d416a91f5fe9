#include "app/maintenance/core/DiskIdentification.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/shell/core/Exceptions.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {
namespace {

constexpr const char* kCannotRead = "No se pudo leer archivo de configuración";
constexpr const char* kCannotWrite = "No se pudo crear archivo de configuración";

void PutInt32(std::uint8_t* at, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

std::int32_t Capped(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

// Windows-1252 form of a UTF-8 text, '?' for characters it lacks.
std::string ToCp1252(const std::string& text) {
  std::string out;
  if (os::Utf8ToCp1252(text, out)) return out;
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    std::string one;
    out += os::Utf8ToCp1252(text.substr(i, len), one) ? one : std::string("?");
    i += len;
  }
  return out;
}

std::string FilePath(const std::string& Folder) {
  return os::NativePathFromUtf8(Folder + kIdentificationFile);
}

}  // namespace

std::array<std::uint8_t, kIdentificationSize> EncodeIdentificacion(const RegIdentificacionDisco& Reg) {
  std::array<std::uint8_t, kIdentificationSize> bytes{};
  std::string identity = ToCp1252(Reg.Identidad);
  if (identity.size() > 255) identity.resize(255);
  bytes[0] = static_cast<std::uint8_t>(identity.size());
  std::memcpy(bytes.data() + 1, identity.data(), identity.size());
  PutInt32(bytes.data() + 256, Reg.NumeroDisco);
  bytes[260] = Reg.UltimoDisco ? 1 : 0;
  PutInt32(bytes.data() + 264, Capped(Reg.NumeroArchivos));
  PutInt32(bytes.data() + 268, Capped(Reg.TotalBytes));
  PutInt32(bytes.data() + 272, Reg.NumeroCorrida);
  return bytes;
}

RegIdentificacionDisco DecodeIdentificacion(std::span<const std::uint8_t> Bytes) {
  if (Bytes.size() < kIdentificationSize) throw shell::ErrorHandles(kCannotRead);
  RegIdentificacionDisco reg;
  const std::string identity(reinterpret_cast<const char*>(Bytes.data()) + 1, Bytes[0]);
  reg.Identidad = os::Cp1252ToUtf8(identity);
  reg.NumeroDisco = GetInt32(Bytes.data() + 256);
  reg.UltimoDisco = Bytes[260] != 0;
  reg.NumeroArchivos = GetInt32(Bytes.data() + 264);
  reg.TotalBytes = GetInt32(Bytes.data() + 268);
  reg.NumeroCorrida = GetInt32(Bytes.data() + 272);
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

RegIdentificacionDisco ReadIdentificacion(const std::string& Folder) {
  os::TOSFile file;
  std::array<std::uint8_t, kIdentificationSize> bytes{};
  if (!file.Open(FilePath(Folder), true, false, false)) throw shell::ErrorHandles(kCannotRead);
  const std::int64_t got = file.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()), 0);
  if (got < 0) throw shell::ErrorHandles(kCannotRead);
  return DecodeIdentificacion(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)));
}

void MarcarUltimoDisco(const std::string& Folder) {
  if (!IdentificacionExists(Folder)) return;
  os::TOSFile file;
  const std::uint8_t last = 1;
  if (!file.Open(FilePath(Folder), false, false, false) || file.Write(&last, 1, 260) != 1)
    throw shell::ErrorHandles(kCannotWrite);
}

}  // namespace tarvel::maintenance
