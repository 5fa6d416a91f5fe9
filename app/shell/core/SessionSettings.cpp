/*
 * Holds the one session-settings object and the helpers that give it its initial values, and reads
 * labels out of the packed period table. SessionSettings builds the object on its first call and
 * hands out the same one afterwards, so what the log-in writes is what later callers see.
 */
#include "app/shell/core/SessionSettings.h"

#include "platform/os/CodePage.h"

namespace tarvel::shell {

TSessionSettings::TSessionSettings() = default;
TSessionSettings::TSessionSettings(const TSessionSettings&) = default;
TSessionSettings::TSessionSettings(TSessionSettings&&) noexcept = default;
TSessionSettings& TSessionSettings::operator=(const TSessionSettings&) = default;
TSessionSettings& TSessionSettings::operator=(TSessionSettings&&) noexcept = default;
TSessionSettings::~TSessionSettings() = default;

std::array<TStatisticsCaptions, kEstadTableCount> TSessionSettings::InitialStatisticsCaptions() {
  // Default-initialised (every text empty): clang 14 crashes on "t{}" here
  // when building with the sanitizers and fuzzer coverage.
  std::array<TStatisticsCaptions, kEstadTableCount> t;
  // Only the entries the log-in rewrites are known here; the statistics
  // views fill the rest.
  t[kEstadVentas][6] = "Fletes $ ";
  t[kEstadCompras][6] = "Fletes $ ";
  t[kEstadInventario1][8] = "Total Comisiones $";
  t[kEstadInventario2][8] = "Total Comisiones $";
  t[kEstadInventario3][8] = "Total Comisiones $";
  t[kEstadInventario4][8] = "Total Comisiones";
  t[kEstadVendedores][3] = "Comisiones Ventas $";
  t[kEstadVendedores][4] = "Comisiones Cobranza $";
  t[kEstadVendedores][5] = "Total Comisiones $";
  return t;
}

// Codes must lie in 0..39: bitset::set throws std::out_of_range for others, and a negative code
// becomes a huge index through the cast.
std::bitset<40> TSessionSettings::SetOf(std::initializer_list<int> codes) {
  std::bitset<40> s;
  for (int c : codes) s.set(static_cast<std::size_t>(c));
  return s;
}

TSessionSettings& SessionSettings() {
  static TSessionSettings settings;
  return settings;
}

std::string PeriodLabel(const std::array<std::uint8_t, kPeriodLabelTableSize>& table, int i) {
  if (i < 0 || i >= kPeriodLabelCount) return std::string();
  // Each label takes 41 bytes, so label 2 has its length byte at 82 and its text from 83 on.
  const std::uint8_t* p = table.data() + static_cast<std::size_t>(i) * kPeriodLabelSize;
  std::size_t n = p[0];
  // A length byte above 40 is cut, so the read never runs into the next label or, for label 35,
  // past the end of the table.
  if (n > kPeriodLabelSize - 1) n = kPeriodLabelSize - 1;
  return os::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
}

}  // namespace tarvel::shell
