/*
 * Reads and writes texts and numbers at byte offsets in a block owned by someone else. Each access
 * goes through Check before it touches memory. Texts are converted between UTF-8 and Windows-1252
 * on top of the raw slot methods, and numbers are put together byte by byte, so neither host byte
 * order nor alignment matters.
 */
#include "platform/suite/RegDllData.h"

#include <cstring>
#include <string>

#include "platform/os/CodePage.h"

namespace tarvel::suite {

void TRegDllData::Check(std::size_t Offset, std::size_t Width) {
  // Subtracts instead of adding, because Offset + Width could wrap round; the first test keeps the
  // subtraction from going below zero. Width 4 fits at 32764 but not at 32765, where 3 bytes
  // remain.
  if (Offset > kRegDllDataSize || Width > kRegDllDataSize - Offset)
    throw std::out_of_range("RegDllData: offset " + std::to_string(Offset) + " width " + std::to_string(Width) +
                            " lies outside the block");
}

void TRegDllData::WriteText(std::size_t Offset, std::string_view Utf8) {
  Check(Offset, kTextSlot);
  std::string bytes;
  if (!os::Utf8ToCp1252(Utf8, bytes))
    throw ERegDllDataText("El texto no tiene forma en la página de códigos Windows-1252: " + std::string(Utf8));
  WriteRawText(Offset, bytes);
}

void TRegDllData::WriteRawText(std::size_t Offset, std::string_view Cp1252) {
  Check(Offset, kTextSlot);
  const std::size_t n = Cp1252.size() < kTextSlotMaxChars ? Cp1252.size() : kTextSlotMaxChars;
  FBlock[Offset] = static_cast<std::uint8_t>(n);
  // Bytes after the text keep their old values. An empty view may have a null pointer, which
  // memcpy must not get.
  if (n) std::memcpy(FBlock + Offset + 1, Cp1252.data(), n);
}

void TRegDllData::WriteByte(std::size_t Offset, std::uint8_t Value) {
  Check(Offset, 1);
  FBlock[Offset] = Value;
}

void TRegDllData::WriteInt16(std::size_t Offset, std::int16_t Value) {
  Check(Offset, 2);
  const auto v = static_cast<std::uint16_t>(Value);
  FBlock[Offset] = static_cast<std::uint8_t>(v);
  FBlock[Offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

void TRegDllData::WriteInt32(std::size_t Offset, std::int32_t Value) {
  Check(Offset, 4);
  // Shifting the unsigned form is well defined for negative values: -2 is stored as FE FF FF FF.
  const auto v = static_cast<std::uint32_t>(Value);
  for (int i = 0; i < 4; ++i) FBlock[Offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string TRegDllData::ReadRawText(std::size_t Offset) const {
  Check(Offset, kTextSlot);
  // A length byte is at most 255, so the text stays within the 256 bytes just checked.
  return std::string(reinterpret_cast<const char*>(FBlock + Offset + 1), FBlock[Offset]);
}

std::string TRegDllData::ReadText(std::size_t Offset) const { return os::Cp1252ToUtf8(ReadRawText(Offset)); }

std::uint8_t TRegDllData::ReadByte(std::size_t Offset) const {
  Check(Offset, 1);
  return FBlock[Offset];
}

std::int16_t TRegDllData::ReadInt16(std::size_t Offset) const {
  Check(Offset, 2);
  return static_cast<std::int16_t>(FBlock[Offset] | (FBlock[Offset + 1] << 8));
}

std::int32_t TRegDllData::ReadInt32(std::size_t Offset) const {
  Check(Offset, 4);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(FBlock[Offset + i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

}  // namespace tarvel::suite
