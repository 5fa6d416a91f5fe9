/*
 * Implements the text and byte rules for the company's reference tables: flag strings, payment
 * method checks, list amounts, retention scales, person types, commissions and location texts. The
 * functions keep no state of their own, but amounts and commissions follow the process's format
 * record. Several work in pairs that must change together, such as the scale encoder and decoder,
 * or LocationText and the two functions that take the ID back out of its end.
 */
#include "app/config/core/ReferenceTables.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "app/shell/core/Utf8.h"
#include "platform/os/CodePage.h"
#include "platform/os/Format.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/os/PathText.h"

namespace tarvel::config {

bool FlagOn(const std::string& Flags, std::size_t Index) { return Index < Flags.size() && Flags[Index] == '1'; }

std::string ClientExclusionCode(int PaymentMethodCode) { return "1-" + std::to_string(PaymentMethodCode); }

std::string PaymentMethodError(const TPaymentMethodEntry& e) {
  if (shell::Utf8::Trim(e.Description).empty()) return "Indique una descripción válida.";
  // A limit of zero counts as not set, so minimum 10 with maximum 0 passes while 10 with 5 is
  // refused. Equal limits pass.
  if (e.Maximum > 0 && e.Minimum > 0 && e.Minimum > e.Maximum) return "Verifique monto mínimo.";
  if (e.AccountChosen && e.CurrencyActive && e.Currency != e.AccountCurrency)
    return "Las Monedas del registro no coinciden.";
  return {};
}

std::string ListAmountText(double Value, int Decimals) {
  // The width of 18 pads the number with blanks on the left, which Trim removes again. With ','
  // for decimals and '.' for thousands, 1234567.5 at two decimals gives "1.234.567,50".
  return shell::Utf8::Trim(os::Format("%18." + std::to_string(Decimals) + "N", {Value}));
}

namespace {

// Overwrites bytes in place: out must already reach at + size, and size may be 8 at most, the
// width of v.
void PutLE(std::string& out, std::size_t at, const void* value, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(value);
  // The host order of the build machines is little-endian; the bytes are
  // written from the least significant one all the same.
  std::uint64_t v = 0;
  std::memcpy(&v, bytes, size);
  for (std::size_t i = 0; i < size; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t GetLE(const std::string& in, std::size_t at, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i)
    if (at + i < in.size()) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

}  // namespace

std::string EncodeRetentionScale(const TRetentionScale& Scale) {
  std::string out(kScaleBytes, '\0');
  for (std::size_t r = 0; r < kRetentionScaleRows; ++r) {
    // Rows follow each other without gaps: row 5 starts at byte 80 and its rate fills bytes 88 to
    // 95, the last of the 96.
    const std::size_t at = 16 * r;
    PutLE(out, at, &Scale[r].From, 4);
    PutLE(out, at + 4, &Scale[r].To, 4);
    PutLE(out, at + 8, &Scale[r].Percent, 8);
  }
  return out;
}

TRetentionScale DecodeRetentionScale(const std::string& Bytes) {
  TRetentionScale scale{};
  for (std::size_t r = 0; r < kRetentionScaleRows; ++r) {
    const std::size_t at = 16 * r;
    // The four bytes are narrowed to 32 bits before they become signed, so FF FF FF FF reads back
    // as -1 and not as 4294967295.
    scale[r].From = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLE(Bytes, at, 4)));
    scale[r].To = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLE(Bytes, at + 4, 4)));
    const std::uint64_t bits = GetLE(Bytes, at + 8, 8);
    std::memcpy(&scale[r].Percent, &bits, 8);
  }
  return scale;
}

// Skips N - 1 separators and then cuts at the next one. For "PN#" and field 2 nothing follows the
// '#', so the result is empty; "Solo" has no '#' and is returned whole for any N.
std::string HashField(const std::string& Line, int N) {
  std::size_t start = 0;
  for (int field = 1; field < N; ++field) {
    const std::size_t hash = Line.find('#', start);
    if (hash == std::string::npos) {
      // Fewer fields: the text after the last '#'.
      const std::size_t last = Line.rfind('#');
      return last == std::string::npos ? Line : Line.substr(last + 1);
    }
    start = hash + 1;
  }
  const std::size_t end = Line.find('#', start);
  if (end == std::string::npos) {
    const std::size_t last = Line.rfind('#');
    return last == std::string::npos ? Line : Line.substr(last + 1);
  }
  return Line.substr(start, end - start);
}

std::string PersonFilePath(const std::string& DataFolder) { return DataFolder + "FISCAL\\SPersRetencion.TXT"; }

std::vector<TPersonType> ReadPersonTypes(const std::string& PathText) {
  std::vector<TPersonType> types;
  try {
    std::ifstream in(os::NativePathFromUtf8(PathText), std::ios::binary);
    if (!in) return types;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t pos = 0;
    // A blank line is not skipped: it becomes a type with two empty names and uses up one of the
    // four places. The last line needs no line break.
    while (pos < bytes.size() && types.size() < kMaxPersonTypes) {
      std::size_t end = bytes.find('\n', pos);
      std::size_t stop = end == std::string::npos ? bytes.size() : end;
      if (stop > pos && bytes[stop - 1] == '\r') --stop;
      const std::string line = os::Cp1252ToUtf8(std::string_view(bytes).substr(pos, stop - pos));
      types.push_back({HashField(line, 1), HashField(line, 2)});
      pos = end == std::string::npos ? bytes.size() : end + 1;
    }
  } catch (const std::exception&) {
    // A failure while reading keeps what was read.
  }
  return types;
}

std::optional<double> CommissionEntry(const std::string& Text) {
  double value = 0;
  if (!TryStrToFloat(shell::Utf8::Trim(Text), value, GetFormatSettings().DecimalSeparator)) return std::nullopt;
  // Written as a negated range so that a NaN, for which every comparison is false, is refused as
  // well.
  if (!(value > 0 && value < 100)) return std::nullopt;
  return value;
}

std::string LocationText(const std::string& Name, int Id) {
  // Padding and cutting are done on decoded characters, so an accented letter counts once and is
  // never split in the middle of its UTF-8 bytes.
  std::u32string chars = shell::Utf8::Decode(Name);
  chars.resize(kLocationNameWidth, U' ');
  char id[16];
  // Five digits is a minimum width: an Id above kMaxLocationId would print more, and
  // LocationIdText would then return only the last five.
  std::snprintf(id, sizeof id, "%5.5d", Id);
  return shell::Utf8::Encode(chars) + "\t" + id;
}

std::string LocationIdText(const std::string& Text) { return Text.size() < 5 ? std::string() : Text.substr(Text.size() - 5); }

std::optional<int> LocationIdOf(const std::string& Text) {
  const std::string digits = LocationIdText(Text);
  if (digits.empty()) return std::nullopt;
  int v = 0;
  for (char c : digits) {
    // Any non-digit rejects the text: "<VACIO>" ends in "ACIO>" and gives nullopt. Five digits
    // reach 99999 at most, so v cannot overflow.
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace tarvel::config
