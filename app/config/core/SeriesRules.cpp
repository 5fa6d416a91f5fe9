/*
 * Decides what the series and fiscal data entries accept: adding and deleting series, typing
 * digits into number cells, and the fiscal items. The functions are pure checks on the values
 * passed in. FirstInvalidFiscalItem tests establishment, type codes and ranges in that order and
 * returns the warning for the first failure, or nullopt.
 */
#include "app/config/core/SeriesRules.h"

#include "app/shell/core/Utf8.h"

namespace tarvel::config {

bool CanAddSeries(const std::string& Name, bool Exists) {
  return !Name.empty() && Name != kReservedSeriesName && !Exists;
}

bool CanDeleteSeries(int RowCount, const std::string& Key) { return RowCount >= 2 && !Key.empty(); }

// Says whether one more decimal digit fits. With ',' and two decimals "1,2" takes another and
// "1,25" does not; without a separator the answer is true.
bool NumberCellTakesDigit(const std::string& Text, int Decimals, char DecimalSeparator) {
  const std::size_t at = Text.find(DecimalSeparator);
  if (at == std::string::npos) return true;
  std::size_t digits = 0;
  for (std::size_t i = at + 1; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) ++digits;
  // Compared as signed numbers, since an unsigned comparison would turn a negative Decimals into a
  // huge limit.
  return static_cast<long long>(digits) < Decimals;
}

// Takes three digits, a hyphen and three digits after trimming, such as "001-002".
bool ValidEstablishment(const std::string& Text) {
  const std::string t = shell::Utf8::Trim(Text);
  if (t.size() != 7) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == 3) {
      if (t[i] != '-') return false;
    } else if (t[i] < '0' || t[i] > '9') {
      return false;
    }
  }
  return true;
}

namespace {
std::string Warning(std::string Item) {
  if (!Item.empty() && Item.back() == ':') Item.pop_back();
  return "Valor asignado a " + Item + " no es válido.";
}
}  // namespace

std::optional<std::string> FirstInvalidFiscalItem(const TFiscalData& Data) {
  if (!ValidEstablishment(Data.Establishment)) {
    std::string label = Data.EstablishmentLabel;
    // The colon has to go before the suffix is added, because Warning removes one only at the very
    // end of its text.
    if (!label.empty() && label.back() == ':') label.pop_back();
    return Warning(shell::Utf8::Trim(label) + " (XXX-XXX)");
  }
  for (const std::string& code : Data.TypeCodes)
    if (shell::Utf8::Trim(code).size() != 2) return Warning("Tipo de Documento");
  for (const TFiscalRange& r : Data.Ranges)
    if (!(r.First < r.Last) || r.Next < r.First || r.Next > r.Last) return Warning(r.Name);
  return std::nullopt;
}

}  // namespace tarvel::config
