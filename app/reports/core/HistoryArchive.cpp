/*
 * Finds the archived periods below a history folder and reads the days and label of each from its
 * summary record. CargarPeriodos drives the work: PeriodFolders lists the candidate folders,
 * ReadResumen turns each into a node or nothing, PeriodoEnRango drops those outside the asked
 * days, and a sort puts the newest first. PeriodoSortKey stands apart and works on the path text
 * alone. A folder without a summary is passed over, but a damaged summary raises and ends the
 * whole listing.
 */
#include "app/reports/core/HistoryArchive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/os/CodePage.h"
#include "platform/os/PathText.h"

namespace tarvel::reports {

namespace {

// The first and last dates the program knows: 1 Jan 0001 and 31 Dec 9999.
constexpr double kArchiveMinDate = -693593.0;
constexpr double kArchiveMaxDate = 2958465.0;

double ArchiveDateAt(const std::array<char, kRegResumenSize>& Record, std::size_t Offset, const std::string& File) {
  double value = 0;
  std::memcpy(&value, Record.data() + Offset, sizeof value);
  // The finite test is needed because a NaN would pass both comparisons. The upper bound is the
  // day after the last one, so 2958465.5, noon on 31 Dec 9999, is still accepted.
  if (!std::isfinite(value) || value < kArchiveMinDate || value >= kArchiveMaxDate + 1)
    throw EInOutError("Error de lectura en " + File);
  return value;
}

}  // namespace

std::optional<TNodoHistorico> ReadResumen(const std::string& Folder) {
  const std::string folder = os::WithTrailingDelimiter(Folder);
  const std::string file = folder + "SResumen" + ".DAT";
  const std::string native = os::NativePathFromUtf8(file);
  std::error_code error;
  if (native.empty() || !std::filesystem::is_regular_file(native, error)) return std::nullopt;
  std::array<char, kRegResumenSize> record{};
  {
    std::ifstream in(native, std::ios::binary);
    if (!in) throw EInOutError("No se puede abrir " + file);
    in.read(record.data(), static_cast<std::streamsize>(record.size()));
    if (in.gcount() != static_cast<std::streamsize>(record.size())) throw EInOutError("Error de lectura en " + file);
  }
  TNodoHistorico node;
  node.Desde = ArchiveDateAt(record, 0, file);
  node.Hasta = ArchiveDateAt(record, 8, file);
  // Read as unsigned so that a length of 128 or more does not turn negative. The longest label,
  // 255 bytes, ends at byte 272, well inside the record.
  const auto length = static_cast<unsigned char>(record[17]);
  node.Periodo = os::Cp1252ToUtf8(std::string_view(record.data() + 18, length));
  node.Carpeta = folder;
  return node;
}

std::string PeriodoSortKey(const std::string& Folder) {
  std::string folder = Folder;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const std::size_t slash = folder.rfind('\\');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  // Only ASCII letters are raised, byte for byte, so a position found in upper also holds in last.
  std::string upper = last;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c); });
  const std::size_t at = upper.find("PERIODO");
  // The 8 is the word's 7 characters plus the separator. PERIODO_10 leaves "10", which is padded
  // to 17 characters and cut to 000000000000010.
  std::string tail = at == std::string::npos || at + 8 > last.size() ? std::string() : last.substr(at + 8);
  const std::string padded = std::string(15, '0') + tail;
  return padded.substr(padded.size() - 15);
}

bool PeriodoEnRango(const TNodoHistorico& Periodo, double Desde, double Hasta) {
  // The period overlaps the range: one holds a day of the other.
  return Periodo.Desde <= Hasta && Periodo.Hasta >= Desde;
}

std::vector<std::string> PeriodFolders(const std::string& History) {
  std::vector<std::string> folders;
  const std::string native = os::NativePathFromUtf8(History);
  std::error_code error;
  if (native.empty() || !std::filesystem::is_directory(native, error)) return folders;
  for (const auto& entry : std::filesystem::directory_iterator(native, error)) {
    std::error_code kind;
    if (!entry.is_directory(kind)) continue;
    const std::string name = entry.path().filename().string();
    if (name.find("PERIODO") == std::string::npos) continue;
    folders.push_back(os::WithTrailingDelimiter(History).append(name));
  }
  return folders;
}

std::vector<TNodoHistorico> CargarPeriodos(const std::string& History, double Desde, double Hasta) {
  std::vector<TNodoHistorico> periods;
  for (const std::string& folder : PeriodFolders(History)) {
    std::optional<TNodoHistorico> node = ReadResumen(folder);
    if (node && PeriodoEnRango(*node, Desde, Hasta)) periods.push_back(std::move(*node));
  }
  // Directory entries come in no fixed order, so the list has to be sorted. Periods with the same
  // first day stay as they were listed.
  std::stable_sort(periods.begin(), periods.end(),
                   [](const TNodoHistorico& a, const TNodoHistorico& b) { return a.Desde > b.Desde; });
  return periods;
}

}  // namespace tarvel::reports
