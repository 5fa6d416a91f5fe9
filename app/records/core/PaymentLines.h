#pragma once
// The lines of a sales document's payment detail, built from its ten
// payment entries (PaymentEntry.h): amount, kind text, currency name,
// factor and detail of each entry whose national amount is above 0. The
// look-ups of institutions, cards, additional payment methods and
// currencies are the caller's (the tables of the company).
//
// Pure given the look-ups.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/records/core/PaymentEntry.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::records {

// One line of the payment list.
struct TNodoLocalFPago {
  double Amount = 0;
  std::string KindText;
  std::string CurrencyName;
  double Factor = 1;
  std::string Detail;
  bool operator==(const TNodoLocalFPago&) const = default;
};

struct TCurrencyInfo {
  double Factor = 1;
  std::string Name;
};

// An additional payment method (SFormasPago).
struct TPaymentMethod {
  std::string Description;  // PG_DESCRIPCION
  int Origin = 0;           // PG_ORIGENPAGO: 1 banks, 2 cards, 3 currencies
  std::string CurrencyCode; // PG_MONEDA
};

struct TPaymentContext {
  std::string DefaultCurrencyCode;
  std::string DefaultCurrencyName = "Bolívares.";
  std::string CurrencySymbol = "Bs";
  int AmountDecimals = 2;
  std::string LayAwayTitle = "Apartados";
  // The header's FTI_MONEDA and FTI_MONEDAPAGO, as text.
  std::string HeaderCurrency, HeaderPaymentCurrency;
  std::function<std::optional<TCurrencyInfo>(const std::string& Code)> Currency;
  std::function<std::optional<std::string>(const std::string& Code)> Institution;  // FIF_DESCRIPCION
  // The bank of a cheque or a debit card (FB_DESCRIPCION of Sbancos for a
  // purchase); the institution when not set (a sale).
  std::function<std::optional<std::string>(const std::string& Code)> Bank;
  std::function<std::optional<std::string>(const std::string& Code)> Card;         // FTJ_DESCRIPCION
  std::function<std::optional<TPaymentMethod>(const std::string& Code)> Method;
};

// The lines of the entries above 0, in entry order.
std::vector<TNodoLocalFPago> PaymentLines(const TPaymentEntries& Entries, const TPaymentContext& Context,
                                          const TFormatSettings& Formats);
// An amount as the payment list shows it ("%18.<d>N", trimmed).
std::string PaymentAmountText(double Value, int Decimals, const TFormatSettings& Formats);

}  // namespace tarvel::records
