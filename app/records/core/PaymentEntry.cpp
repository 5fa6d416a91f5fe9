/*
 * Converts payment entries between their fixed 168-byte records and TPaymentEntry, and works on
 * the decoded amounts. Small helpers read and write numbers and length-prefixed texts at given
 * offsets; the entry routines apply them field by field, and the block routines repeat that for
 * ten consecutive entries. Bytes without a meaning here travel along unchanged, so decoding and
 * encoding again keeps them. Totals and reconciling use whole Currency units, which avoids
 * rounding errors in sums.
 */
#include "app/records/core/PaymentEntry.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/os/CodePage.h"
#include "platform/os/Int128.h"

namespace tarvel::records {

namespace {

// Each text takes one length byte plus its characters, which fixes the next offset: 4 + 1 + 40 =
// 45, 45 + 1 + 70 = 116, 116 + 1 + 4 = 121. Both directions use these constants, so a change here
// moves the field for reading and writing alike.
constexpr std::size_t kKind = 0, kInstitution = 4, kDetail = 45, kCurrency = 116, kAdditional = 121,
                      kReserved122 = 122, kFactor = 128, kReserved136 = 136, kForeign = 144, kNational = 152,
                      kReserved160 = 160;
constexpr std::size_t kInstitutionChars = 40, kDetailChars = 70, kCurrencyChars = 4;

// Copying the bytes avoids any need for the offset to be aligned for T. Nothing checks the bounds:
// the caller must supply at least at + sizeof(T) bytes.
template <class T>
T ReadLE(std::span<const std::uint8_t> b, std::size_t at) {
  T v{};
  std::memcpy(&v, b.data() + at, sizeof v);  // the build's targets are little-endian
  return v;
}
template <class T>
void WriteLE(std::span<std::uint8_t> b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

std::string ReadShort(std::span<const std::uint8_t> b, std::size_t at, std::size_t max) {
  // A stored length of 255 in a 40-character field reads 40, so the next field is not taken in as
  // text.
  const std::size_t n = std::min<std::size_t>(b[at], max);
  return os::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(b.data() + at + 1), n));
}

void WriteShort(std::span<std::uint8_t> b, std::size_t at, std::size_t max, const std::string& text) {
  // Conversion comes before the cut: Windows-1252 has one byte per character, so resize cannot
  // split one as it could in UTF-8. The field itself is untouched if the conversion fails.
  std::string bytes;
  if (!os::Utf8ToCp1252(text, bytes)) throw std::invalid_argument("texto sin forma Windows-1252: " + text);
  if (bytes.size() > max) bytes.resize(max);
  // Clears the length byte and the full field, so a shorter text leaves no remains of a longer
  // one.
  std::fill(b.begin() + at, b.begin() + at + 1 + max, 0);
  b[at] = static_cast<std::uint8_t>(bytes.size());
  std::memcpy(b.data() + at + 1, bytes.data(), bytes.size());
}

}  // namespace

TPaymentEntry DecodePaymentEntry(std::span<const std::uint8_t> b) {
  TPaymentEntry e;
  e.Kind = ReadLE<std::int32_t>(b, kKind);
  e.Institution = ReadShort(b, kInstitution, kInstitutionChars);
  e.Detail = ReadShort(b, kDetail, kDetailChars);
  e.CurrencyCode = ReadShort(b, kCurrency, kCurrencyChars);
  e.Additional = b[kAdditional];
  std::memcpy(e.Reserved122.data(), b.data() + kReserved122, e.Reserved122.size());
  e.Factor = ReadLE<double>(b, kFactor);
  std::memcpy(e.Reserved136.data(), b.data() + kReserved136, e.Reserved136.size());
  e.ForeignAmount = ReadLE<double>(b, kForeign);
  e.NationalAmount = ReadLE<std::int64_t>(b, kNational);
  std::memcpy(e.Reserved160.data(), b.data() + kReserved160, e.Reserved160.size());
  return e;
}

void EncodePaymentEntry(const TPaymentEntry& e, std::span<std::uint8_t> b) {
  // Clears one entry only, because the span passed by EncodePaymentEntries runs on to the end of
  // the block and so covers the later entries too.
  std::fill(b.begin(), b.begin() + kPaymentEntrySize, 0);
  WriteLE<std::int32_t>(b, kKind, e.Kind);
  WriteShort(b, kInstitution, kInstitutionChars, e.Institution);
  WriteShort(b, kDetail, kDetailChars, e.Detail);
  WriteShort(b, kCurrency, kCurrencyChars, e.CurrencyCode);
  b[kAdditional] = e.Additional;
  std::memcpy(b.data() + kReserved122, e.Reserved122.data(), e.Reserved122.size());
  WriteLE<double>(b, kFactor, e.Factor);
  std::memcpy(b.data() + kReserved136, e.Reserved136.data(), e.Reserved136.size());
  WriteLE<double>(b, kForeign, e.ForeignAmount);
  WriteLE<std::int64_t>(b, kNational, e.NationalAmount);
  std::memcpy(b.data() + kReserved160, e.Reserved160.data(), e.Reserved160.size());
}

TPaymentEntries DecodePaymentEntries(std::span<const std::uint8_t> Bytes) {
  std::vector<std::uint8_t> block(kPaymentBlockSize, 0);
  // Copying into a zeroed block of full size lets every entry be decoded without length checks: a
  // 200-byte BLOB gives entry 0 whole, 32 bytes of entry 1, and zeros after that.
  std::copy_n(Bytes.begin(), std::min(Bytes.size(), kPaymentBlockSize), block.begin());
  TPaymentEntries entries;
  for (std::size_t i = 0; i < kPaymentEntryCount; ++i)
    entries[i] = DecodePaymentEntry(std::span<const std::uint8_t>(block).subspan(i * kPaymentEntrySize));
  return entries;
}

std::vector<std::uint8_t> EncodePaymentEntries(const TPaymentEntries& Entries) {
  std::vector<std::uint8_t> block(kPaymentBlockSize, 0);
  for (std::size_t i = 0; i < kPaymentEntryCount; ++i)
    EncodePaymentEntry(Entries[i], std::span<std::uint8_t>(block).subspan(i * kPaymentEntrySize));
  return block;
}

// Negative amounts count too, so the negative entry that ReconcilePaymentEntries may leave lowers
// the total.
Currency PaymentTotal(const TPaymentEntries& Entries) {
  Currency total = 0;
  for (const TPaymentEntry& e : Entries) total += e.NationalAmount;
  return total;
}

std::string StandardPaymentKindText(int Kind, const std::string& LayAwayTitle) {
  switch (Kind) {
    case 0: return "Efectivo";
    case 1: return "Cheque";
    case 2: return "T.Débito";
    case 3: return "T.Crédito";
    case 4: return "Retención";
    case 5: return "Financiamiento";
    case 6: return "Adelantos";
    case 7: return LayAwayTitle;
    case 8: return "Transferencia";
    case 80: case 81: case 82: case 83: return "Punto de Venta";
    default: return {};
  }
}

std::string PaymentKindName(const TPaymentEntry& Entry, const std::string& LayAwayTitle) {
  // The flag is tested first because additional codes overlap the standard ones: code 0 with the
  // flag is "Forma adicional 0", not "Efectivo".
  if (Entry.Additional) return "Forma adicional " + std::to_string(Entry.Kind);
  std::string name = StandardPaymentKindText(Entry.Kind, LayAwayTitle);
  return name.empty() ? "Forma " + std::to_string(Entry.Kind) : name;
}

Currency CurrencyTimes(Currency Amount, Currency Factor) {
  // Both factors carry the scale of 10,000, so the product is divided by it once. The 128-bit type
  // holds the product before the range check: 3 x 5000 = 15000, which is 1.5 and rounds to 2.
  const Int128 product = DivideRoundEven(static_cast<Int128>(Amount) * Factor, 10000);
  if (product > INT64_MAX || product < INT64_MIN) throw std::overflow_error("Currency product out of range");
  return static_cast<Currency>(product);
}

bool ReconcilePaymentEntries(TPaymentEntries& Entries, Currency Payments) {
  const Currency total = PaymentTotal(Entries);
  if (total <= Payments) return false;
  int lastAbove = -1, lastCash = -1;
  for (int i = 0; i < static_cast<int>(kPaymentEntryCount); ++i) {
    if (Entries[i].NationalAmount <= 0) continue;
    lastAbove = i;
    if (Entries[i].Kind == 0 && Entries[i].Additional == 0) lastCash = i;
  }
  int target = lastCash;
  // Without cash, a last positive entry 4 selects entry 5; entry 9 has no successor, so the choice
  // wraps to entry 0.
  if (target < 0) target = (lastAbove < 0 || lastAbove == 9) ? 0 : lastAbove + 1;
  // Adding the negative difference makes the new total exactly Payments. With cash 30, card 40 and
  // payments of 50, cash becomes 30 - 20 = 10.
  Entries[target].NationalAmount += Payments - total;
  return true;
}

}  // namespace tarvel::records
