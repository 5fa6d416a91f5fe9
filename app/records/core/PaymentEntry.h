#pragma once
// The payment entry of a sales document: ten entries of 168 bytes (1,680)
// fill the BLOB FTI_FORMADEPAGO of a sales header and FCC_FORMAPAGO of a
// receivable. The same entries are read by the purchases payment detail,
// the preliminary vouchers and the voiding of documents.
//
// Layout of one entry (little-endian; embedded in stored BLOBs: do not
// change):
//
//   offset size  content
//   0      4     payment kind (32-bit integer; standard kinds below, or an
//                additional method's PG_CODE when byte 121 is 1)
//   4      41    institution or card code: length byte + up to 40 chars
//   45     71    detail text: length byte + up to 70 chars
//   116    5     currency code: length byte + up to 4 chars (empty: the
//                national currency)
//   121    1     1 for an additional payment method, 0 for a standard kind
//   122    6     kept as read (written by the programs that record sales)
//   128    8     exchange factor of an additional method (8-byte real)
//   136    8     kept as read
//   144    8     amount in the payment's currency (8-byte real)
//   152    8     amount in national currency (Currency, value x 10,000);
//                an entry counts when it is above 0
//   160    8     kept as read
//
// Texts are Windows-1252 in the record and UTF-8 here. A length byte
// larger than its field is read as the field's size (never past it); a
// text longer than its field, or with no Windows-1252 form, is cut or
// refused when written (EncodePaymentEntry throws std::invalid_argument).
//
// All routines are pure.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvel::records {

using Currency = std::int64_t;  // value x 10,000

inline constexpr std::size_t kPaymentEntrySize = 168;
inline constexpr std::size_t kPaymentEntryCount = 10;
inline constexpr std::size_t kPaymentBlockSize = kPaymentEntrySize * kPaymentEntryCount;  // 1,680

struct TPaymentEntry {
  std::int32_t Kind = 0;
  std::string Institution;  // at most 40 characters
  std::string Detail;       // at most 70 characters
  std::string CurrencyCode; // at most 4 characters
  std::uint8_t Additional = 0;
  double Factor = 0;
  double ForeignAmount = 0;
  Currency NationalAmount = 0;
  // The bytes this system does not read, kept for a rewrite.
  std::array<std::uint8_t, 6> Reserved122{};
  std::array<std::uint8_t, 8> Reserved136{};
  std::array<std::uint8_t, 8> Reserved160{};
  bool operator==(const TPaymentEntry&) const = default;
};

using TPaymentEntries = std::array<TPaymentEntry, kPaymentEntryCount>;

// REQUIRES: Bytes.size() >= kPaymentEntrySize.
TPaymentEntry DecodePaymentEntry(std::span<const std::uint8_t> Bytes);
// Writes kPaymentEntrySize bytes. REQUIRES: Out.size() >= kPaymentEntrySize.
void EncodePaymentEntry(const TPaymentEntry& Entry, std::span<std::uint8_t> Out);

// The ten entries of a BLOB's bytes; a shorter BLOB reads as zeros past
// its end, bytes past 1,680 are ignored.
TPaymentEntries DecodePaymentEntries(std::span<const std::uint8_t> Bytes);
std::vector<std::uint8_t> EncodePaymentEntries(const TPaymentEntries& Entries);

// The sum of the national amounts of the ten entries.
Currency PaymentTotal(const TPaymentEntries& Entries);

// The text of a standard payment kind (flag 0): 0 "Efectivo", 1 "Cheque",
// 2 "T.Débito", 3 "T.Crédito", 4 "Retención", 5 "Financiamiento",
// 6 "Adelantos", 7 LayAwayTitle, 8 "Transferencia", 80..83 "Punto de
// Venta"; empty for any other code.
std::string StandardPaymentKindText(int Kind, const std::string& LayAwayTitle);
// The name the daily reports list an entry under: the standard kind's
// text, "Forma adicional <code>" for an additional method, "Forma <code>"
// for a standard code without a text.
std::string PaymentKindName(const TPaymentEntry& Entry, const std::string& LayAwayTitle);

// Amount x Factor, both Currency, rounded half to even to Currency.
// Throws std::overflow_error when the product does not fit.
Currency CurrencyTimes(Currency Amount, Currency Factor);

// Makes the entries add up to Payments when they add up to more: the
// difference (Payments - total, negative) goes to the last cash entry
// (kind 0, flag 0, amount above 0); without one to the entry after the last
// entry above 0 (entry 0 after entry 9, or when no entry is above 0).
// Answers whether an entry changed.
bool ReconcilePaymentEntries(TPaymentEntries& Entries, Currency Payments);

}  // namespace tarvel::records
