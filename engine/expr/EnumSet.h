#pragma once
// TEnumSet: a small set over the values of a one-byte enumeration, the form
// of the engine's option and kind sets (bit i stands for value i).

#include <cstdint>
#include <initializer_list>

namespace tarvel {

template <typename Enum>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<Enum> values) {
    for (Enum v : values) Include(v);
  }

  constexpr bool Contains(Enum v) const { return (FBits >> Bit(v)) & 1u; }
  constexpr TEnumSet& Include(Enum v) { FBits |= (std::uint64_t{1} << Bit(v)); return *this; }
  constexpr TEnumSet& Exclude(Enum v) { FBits &= ~(std::uint64_t{1} << Bit(v)); return *this; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr std::uint64_t Bits() const { return FBits; }

  // The set with v added / removed, leaving this one unchanged.
  constexpr TEnumSet operator+(Enum v) const { TEnumSet r = *this; return r.Include(v); }
  constexpr TEnumSet operator-(Enum v) const { TEnumSet r = *this; return r.Exclude(v); }
  friend constexpr bool operator==(TEnumSet, TEnumSet) = default;

 private:
  static constexpr unsigned Bit(Enum v) { return static_cast<unsigned>(v) & 63u; }
  std::uint64_t FBits = 0;
};

}  // namespace tarvel
