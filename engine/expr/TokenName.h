#pragma once
// TTokenName: a text held by an expression token (its literal, a field
// name, a source alias) in one pointer.
//
// A large statement holds one token per item of its lists, most of them
// constants with a short literal and no name; a std::string would cost each
// text 32 bytes. A TTokenName costs a pointer. A text of up to
// kInlineCapacity bytes (a column name, an alias, a number) is kept inside
// those 8 bytes; a longer one owns a copy of its characters on the heap (a
// 32-bit length, the characters, a NUL). Either way a text may hold any
// byte. It reads as a std::string (conversion, the usual const members,
// comparisons and concatenation), so code that reads names does not change.
//
// Storage, in the 8 bytes of FBits:
//   zero                       the empty text
//   a heap pointer             a longer text (new[] aligns it: bit 0 is 0)
//   lowest byte (byte 0) is    a short text: bytes 1 .. length hold its
//   length * 2 + 1             characters, the byte after them is zero
// so, as with std::string, c_str() of a short text points into the name
// itself and stays valid while the name lives unchanged.
//
// Out of memory while setting a name raises std::bad_alloc and keeps the
// previous name. Freeing never allocates.

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvel {

class TTokenName {
 public:
  TTokenName() = default;
  TTokenName(std::string_view Text) { Assign(Text); }  // NOLINT: reads as a string
  TTokenName(const std::string& Text) { Assign(Text); }  // NOLINT
  TTokenName(const char* Text) { Assign(Text == nullptr ? std::string_view{} : Text); }  // NOLINT
  TTokenName(const TTokenName& Other) { Assign(Other.view()); }
  TTokenName(TTokenName&& Other) noexcept : FBits(Other.FBits) { Other.FBits = 0; }
  ~TTokenName() { delete[] Heap(); }

  TTokenName& operator=(const TTokenName& Other) {
    if (&Other != this) Assign(Other.view());
    return *this;
  }
  TTokenName& operator=(TTokenName&& Other) noexcept {
    if (&Other != this) {
      delete[] Heap();
      FBits = Other.FBits;
      Other.FBits = 0;
    }
    return *this;
  }
  TTokenName& operator=(std::string_view Text) {
    Assign(Text);
    return *this;
  }
  TTokenName& operator=(const std::string& Text) {
    Assign(Text);
    return *this;
  }
  TTokenName& operator=(const char* Text) {
    Assign(Text == nullptr ? std::string_view{} : Text);
    return *this;
  }
  TTokenName& operator+=(std::string_view Text) {
    Assign(std::string(view()) + std::string(Text));
    return *this;
  }

  operator std::string() const { return std::string(view()); }  // NOLINT
  operator std::string_view() const { return view(); }          // NOLINT
  std::string str() const { return std::string(view()); }
  std::string_view view() const { return std::string_view(c_str(), size()); }

  bool empty() const { return FBits == 0; }
  std::size_t size() const {
    if (IsShort()) return (FBits & 0xFF) >> 1;
    if (FBits == 0) return 0;
    std::uint32_t length;
    std::memcpy(&length, Heap(), sizeof length);
    return length;
  }
  std::size_t length() const { return size(); }
  const char* c_str() const {
    if (IsShort()) return reinterpret_cast<const char*>(&FBits) + 1;
    return FBits == 0 ? "" : Heap() + sizeof(std::uint32_t);
  }
  const char* data() const { return c_str(); }
  char operator[](std::size_t Index) const { return c_str()[Index]; }
  const char* begin() const { return c_str(); }
  const char* end() const { return c_str() + size(); }
  std::size_t find(std::string_view Text, std::size_t Pos = 0) const { return view().find(Text, Pos); }
  std::size_t find(char C, std::size_t Pos = 0) const { return view().find(C, Pos); }
  std::size_t rfind(std::string_view Text, std::size_t Pos = std::string_view::npos) const {
    return view().rfind(Text, Pos);
  }
  std::size_t rfind(char C, std::size_t Pos = std::string_view::npos) const {
    return view().rfind(C, Pos);
  }
  std::string substr(std::size_t Pos = 0, std::size_t Count = std::string::npos) const {
    return std::string(view().substr(Pos, Count));
  }
  void clear() {
    delete[] Heap();
    FBits = 0;
  }

  friend bool operator==(const TTokenName& A, std::string_view B) { return A.view() == B; }
  friend bool operator==(const TTokenName& A, const std::string& B) { return A.view() == B; }
  friend bool operator==(const TTokenName& A, const char* B) { return A.view() == B; }
  friend bool operator==(const TTokenName& A, const TTokenName& B) { return A.view() == B.view(); }
  friend std::ostream& operator<<(std::ostream& Out, const TTokenName& Name) {
    return Out << Name.view();
  }
  friend std::string operator+(const TTokenName& A, std::string_view B) {
    return std::string(A.view()) + std::string(B);
  }
  friend std::string operator+(const TTokenName& A, const std::string& B) {
    return std::string(A.view()) + B;
  }
  friend std::string operator+(const TTokenName& A, const char* B) {
    return std::string(A.view()) + B;
  }
  friend std::string operator+(const TTokenName& A, char B) { return std::string(A.view()) + B; }
  friend std::string operator+(const std::string& A, const TTokenName& B) {
    return A + std::string(B.view());
  }
  friend std::string operator+(const char* A, const TTokenName& B) {
    return std::string(A) + std::string(B.view());
  }
  friend std::string operator+(char A, const TTokenName& B) {
    return std::string(1, A) + std::string(B.view());
  }

 private:
  // The longest text kept inside the name: 8 bytes less the length byte
  // and the NUL.
  static constexpr std::size_t kInlineCapacity = sizeof(std::uintptr_t) - 2;
  static_assert(sizeof(std::uintptr_t) == 8, "a name is one 64-bit pointer");
  // The length byte of a short text is the pointer's lowest byte.
  static_assert(std::endian::native == std::endian::little,
                "short texts need a little-endian pointer");

  bool IsShort() const { return (FBits & 1) != 0; }
  // The heap block of a longer text, else null.
  char* Heap() const { return IsShort() ? nullptr : reinterpret_cast<char*>(FBits); }

  // Text may point into this name's own characters.
  void Assign(std::string_view Text) {
    std::uintptr_t made = 0;
    if (!Text.empty() && Text.size() <= kInlineCapacity) {
      unsigned char bytes[sizeof made] = {};
      bytes[0] = static_cast<unsigned char>(Text.size() * 2 + 1);
      std::memcpy(bytes + 1, Text.data(), Text.size());
      std::memcpy(&made, bytes, sizeof made);
    } else if (!Text.empty()) {
      const auto length = static_cast<std::uint32_t>(Text.size());
      char* copy = new char[sizeof length + Text.size() + 1];
      std::memcpy(copy, &length, sizeof length);
      std::memcpy(copy + sizeof length, Text.data(), Text.size());
      copy[sizeof length + Text.size()] = '\0';
      made = reinterpret_cast<std::uintptr_t>(copy);
      assert((made & 1) == 0);
    }
    delete[] Heap();
    FBits = made;
  }

  std::uintptr_t FBits = 0;  // see Storage above
};

}  // namespace tarvel
