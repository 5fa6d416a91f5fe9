#pragma once
// TTokenName: a text held by an expression token (its literal, a field
// name, a source alias) in one pointer.
//
// A large statement holds one token per item of its lists, most of them
// constants with a short literal and no name; a std::string would cost each
// text 32 bytes. A TTokenName costs a pointer, and a text that is not empty
// owns a copy of its characters on the heap (a 32-bit length, the
// characters, a NUL), so a text may hold any byte. It reads as a std::string (conversion, the usual
// const members, comparisons and concatenation), so code that reads names
// does not change.
//
// Out of memory while setting a name raises std::bad_alloc and keeps the
// previous name. Freeing never allocates.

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
  TTokenName(TTokenName&& Other) noexcept : FText(Other.FText) { Other.FText = nullptr; }
  ~TTokenName() { delete[] FText; }

  TTokenName& operator=(const TTokenName& Other) {
    if (&Other != this) Assign(Other.view());
    return *this;
  }
  TTokenName& operator=(TTokenName&& Other) noexcept {
    if (&Other != this) {
      delete[] FText;
      FText = Other.FText;
      Other.FText = nullptr;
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

  bool empty() const { return FText == nullptr; }
  std::size_t size() const {
    if (FText == nullptr) return 0;
    std::uint32_t length;
    std::memcpy(&length, FText, sizeof length);
    return length;
  }
  std::size_t length() const { return size(); }
  const char* c_str() const { return FText == nullptr ? "" : FText + sizeof(std::uint32_t); }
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
    delete[] FText;
    FText = nullptr;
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
  // Text may point into this name's own characters.
  void Assign(std::string_view Text) {
    char* copy = nullptr;
    if (!Text.empty()) {
      const auto length = static_cast<std::uint32_t>(Text.size());
      copy = new char[sizeof length + Text.size() + 1];
      std::memcpy(copy, &length, sizeof length);
      std::memcpy(copy + sizeof length, Text.data(), Text.size());
      copy[sizeof length + Text.size()] = '\0';
    }
    delete[] FText;
    FText = copy;
  }

  char* FText = nullptr;  // null: the empty text
};

}  // namespace tarvel
