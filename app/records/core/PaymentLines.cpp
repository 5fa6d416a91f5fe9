/*
 * Turns payment entries into display lines, one for each entry with a national amount above 0. A
 * line starts with the national amount and default currency; the entry's currency, its detail and
 * then its kind may each replace parts of that. The order matters, because a later step overwrites
 * the detail set by an earlier one. Look-ups that are not set or find nothing leave the earlier
 * values in place, except that an unknown currency gives factor 1 and an empty name.
 */
#include "app/records/core/PaymentLines.h"

#include "app/records/core/SearchRules.h"

namespace tarvel::records {

std::string PaymentAmountText(double Value, int Decimals, const TFormatSettings& Formats) {
  std::string text = NumberCellText(Value, Decimals, Formats);
  const auto first = text.find_first_not_of(' ');
  // A text of blanks only becomes empty, as there is no first character to start from.
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::vector<TNodoLocalFPago> PaymentLines(const TPaymentEntries& Entries, const TPaymentContext& C,
                                          const TFormatSettings& Formats) {
  std::vector<TNodoLocalFPago> lines;
  auto currency = [&C](const std::string& code) {
    if (C.Currency)
      if (auto info = C.Currency(code)) return *info;
    return TCurrencyInfo{1, std::string()};
  };
  for (const TPaymentEntry& e : Entries) {
    if (e.NationalAmount <= 0) continue;
    TNodoLocalFPago line;
    const double national = static_cast<double>(e.NationalAmount) / 10000.0;
    const std::string nationalText = PaymentAmountText(national, C.AmountDecimals, Formats);
    line.Amount = national;
    // A foreign entry shows its own amount and moves the national one to the detail, where the
    // entry's own detail text may still replace it.
    if (!e.CurrencyCode.empty() && e.CurrencyCode != C.DefaultCurrencyCode) {
      line.Amount = e.ForeignAmount;
      line.Detail = C.CurrencySymbol + ": " + nationalText + ")";
    }
    line.CurrencyName = C.DefaultCurrencyName;
    line.Factor = 1;
    if (!e.CurrencyCode.empty()) {
      const TCurrencyInfo info = currency(e.CurrencyCode);
      line.Factor = info.Factor;
      line.CurrencyName = info.Name;
    } else if (!C.HeaderCurrency.empty() && C.HeaderCurrency != "0" && C.HeaderCurrency != C.DefaultCurrencyCode &&
               C.HeaderCurrency == C.HeaderPaymentCurrency) {
      // (a header without a currency, 0 or empty, is in the national one)
      const TCurrencyInfo info = currency(C.HeaderCurrency);
      line.Factor = info.Factor;
      line.CurrencyName = info.Name;
    }
    // the kind text (and the detail it gives)
    if (!e.Detail.empty()) line.Detail = e.Detail;
    if (e.Additional == 0) {
      line.KindText = StandardPaymentKindText(e.Kind, C.LayAwayTitle);
      // Both are existing members, so the reference binds without copying the function.
      const auto& bank = C.Bank ? C.Bank : C.Institution;
      if ((e.Kind == 1 || e.Kind == 2) && bank) {
        if (auto d = bank(e.Institution)) line.Detail = *d + "," + e.Detail;
      } else if (e.Kind == 3 && C.Card) {
        if (auto d = C.Card(e.Institution)) line.Detail = *d + "," + e.Detail;
      }
    } else if (e.Additional == 1) {
      // The code is looked up as text, so kind 3 asks for "3". An unknown method leaves the kind
      // text empty.
      if (auto method = C.Method ? C.Method(std::to_string(e.Kind)) : std::nullopt) {
        line.KindText = method->Description;
        if (method->Origin == 1 && C.Institution) {
          if (auto d = C.Institution(e.Institution)) line.KindText = *d;
        } else if (method->Origin == 2 && C.Card) {
          if (auto d = C.Card(e.Institution)) line.KindText = *d;
        } else if (method->Origin == 3 && C.Currency) {
          if (auto info = C.Currency(method->CurrencyCode)) {
            line.CurrencyName = info->Name;
            // The factor stored with the payment is used here, not the currency table's: with 4.3
            // in the entry and 4.5 in the table the line shows 4.3.
            line.Factor = e.Factor;
            line.Detail = e.Detail + " (" + C.CurrencySymbol + nationalText + ")";
          }
        }
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tarvel::records
