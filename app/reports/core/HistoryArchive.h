#pragma once
// The archive of closed periods as this program reads it (it never writes
// there). Under the company's history folder (DirectorioBase +
// DirectorioHistoria) every folder whose name holds "PERIODO" (upper case,
// matched as written) and a summary file "SResumen" + ".DAT" is one
// archived period; its tables carry the prefix "HIST_".
//
// The summary is a plain file of 3,280-byte records; only the first one is
// read: bytes 0-7 the first day and 8-15 the last day (8-byte little-endian
// floating day counts, day 0 = 30 Dec 1899), byte 17 a length byte n and
// bytes 18 .. 17 + n the period's label in Windows-1252.
//
// Failures: a summary shorter than one record, unreadable, or whose days
// are not finite or lie outside the dates the program knows (years 1 to
// 9999) raises EInOutError; nothing is kept open.

#include <optional>
#include <string>
#include <vector>

#include "app/shell/core/Exceptions.h"

namespace tarvel::reports {

class EInOutError : public shell::Exception {
  using Exception::Exception;
};

inline constexpr std::size_t kRegResumenSize = 3280;
inline constexpr const char* kHistoryPrefix = "HIST_";

// One archived period.
struct TNodoHistorico {
  std::string Periodo;  // the label (UTF-8)
  double Desde = 0, Hasta = 0;
  std::string Carpeta;  // path text, ending in "\"
  bool operator==(const TNodoHistorico&) const = default;
};

// The summary of Folder (path text); nullopt when Folder has no summary file.
std::optional<TNodoHistorico> ReadResumen(const std::string& Folder);

// The text that orders the chooser's rows: the characters after "PERIODO"
// and its separator in the folder's last component, left-padded with "0"
// to 15 characters (the right-most 15 kept).
std::string PeriodoSortKey(const std::string& Folder);

// Whether a period touches [Desde, Hasta] (bounds included).
bool PeriodoEnRango(const TNodoHistorico& Periodo, double Desde, double Hasta);

// The folders (path texts History + name, no delimiter) of the entries of
// History (path text ending in "\") that are folders whose name holds
// "PERIODO"; none when History does not exist.
std::vector<std::string> PeriodFolders(const std::string& History);

// The archived periods of History with a summary that touch [Desde,
// Hasta], newest first day first.
std::vector<TNodoHistorico> CargarPeriodos(const std::string& History, double Desde, double Hasta);

}  // namespace tarvel::reports
