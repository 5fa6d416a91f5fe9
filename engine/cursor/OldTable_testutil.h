#pragma once
// A writer of tables in the engine's older file formats (versions 0 to 5),
// made from their layouts, for the tests of table upgrade.

#include <cstdint>
#include <string>

#include "engine/base/DataTypes.h"
#include "platform/os/ValueTypes.h"

namespace tarvel::testutil {

// An old table "Old" of Version: fields "recordid" (string of 10, a reserved
// name), "Amount" (BCD, 2 decimals, default "1,5" in versions 0-4), "Memo"
// and "Pic" (BLOBs); Records records; a unique primary index on Amount's
// neighbour "recordid" and a secondary index on Amount.
struct TOldTable {
  std::uint8_t Version;
  std::int32_t Records;
  static constexpr std::int32_t kBlock = 100;  // old block size (rounded up to 104)

  std::string Name(std::int32_t N) const { return "n" + std::to_string(N); }
  Currency Amount(std::int32_t N) const { return N * 12500; }  // N x 1.25
  std::string Memo(std::int32_t N) const { return std::string(static_cast<std::size_t>(N * 37), char('a' + N % 26)); }

  // Writes Old.dat, Old.idx and Old.blb into the native folder.
  void Write(const std::string& NativeFolder) const;
};

}  // namespace tarvel::testutil
