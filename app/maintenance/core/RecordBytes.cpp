/*
 * Moves numbers and short texts between memory and fixed record fields. Integers and doubles are
 * taken apart by shifts, so the stored order does not depend on the machine; doubles pass through
 * a 64-bit integer holding their bits. Callers supply buffers large enough for the field.
 */
#include "app/maintenance/core/RecordBytes.h"

#include <algorithm>
#include <cstring>

#include "platform/os/CodePage.h"

namespace tarvel::maintenance::recordbytes {

void PutInt32(std::uint8_t* At, std::int32_t Value) {
  const auto u = static_cast<std::uint32_t>(Value);
  for (int i = 0; i < 4; ++i) At[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* At) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(At[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

void PutDouble(std::uint8_t* At, double Value) {
  std::uint64_t u = 0;
  std::memcpy(&u, &Value, sizeof u);
  for (int i = 0; i < 8; ++i) At[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

double GetDouble(const std::uint8_t* At) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(At[i]) << (8 * i);
  double value = 0;
  std::memcpy(&value, &u, sizeof value);
  return value;
}

std::string ToCp1252(const std::string& Text) {
  std::string out;
  if (os::Utf8ToCp1252(Text, out)) return out;
  // One failing character fails the whole conversion, so it starts again character by character
  // and only the failing ones become '?'.
  out.clear();
  std::size_t i = 0;
  while (i < Text.size()) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(Text[i]);
    // The lead byte gives the UTF-8 length: "€" starts with 0xE2 and takes 3 bytes.
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    std::string one;
    out += os::Utf8ToCp1252(Text.substr(i, len), one) ? one : std::string("?");
    i += len;
  }
  return out;
}

void PutShortString(std::uint8_t* At, std::size_t MaxLength, const std::string& Text) {
  std::string stored = ToCp1252(Text);
  // Cutting after the conversion counts stored bytes and cannot split a character.
  if (stored.size() > MaxLength) stored.resize(MaxLength);
  At[0] = static_cast<std::uint8_t>(stored.size());
  std::memcpy(At + 1, stored.data(), stored.size());
}

std::string GetShortString(const std::uint8_t* At, std::size_t MaxLength) {
  const std::size_t length = std::min<std::size_t>(At[0], MaxLength);
  return os::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(At) + 1, length));
}

}  // namespace tarvel::maintenance::recordbytes
