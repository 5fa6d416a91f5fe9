#pragma once
// Little-endian fields of the fixed binary records this layer reads and
// writes (backup identification, voucher templates): 32-bit integers, IEEE
// doubles and length-byte strings of Windows-1252 text.
//
// Every Get reads only inside its field: a string[n] whose length byte says
// more than n gives its n characters. Texts in memory are UTF-8; stored,
// they are Windows-1252, a character without such a form as '?'.

#include <cstdint>
#include <string>

namespace tarvel::maintenance::recordbytes {

void PutInt32(std::uint8_t* At, std::int32_t Value);
std::int32_t GetInt32(const std::uint8_t* At);
void PutDouble(std::uint8_t* At, double Value);
double GetDouble(const std::uint8_t* At);

// The Windows-1252 form of a UTF-8 text, '?' for a character it lacks.
std::string ToCp1252(const std::string& Text);

// string[MaxLength] at At: the length byte, then the text cut to
// MaxLength bytes (At must have MaxLength + 1 bytes; the bytes after the
// text are left as they are).
void PutShortString(std::uint8_t* At, std::size_t MaxLength, const std::string& Text);
std::string GetShortString(const std::uint8_t* At, std::size_t MaxLength);

}  // namespace tarvel::maintenance::recordbytes
