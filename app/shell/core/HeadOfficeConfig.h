#pragma once
// The head-office configuration record: one 6,840-byte record in the file
// "Sucursales\REGISTRO\k7MatConfig.CFG" under the data folder, written by
// the head office's branch tools (never by this program). The program
// clears it when it starts and at every branch check, and reads it whole.
//
// Bytes read here (embedded in the file format: do not change):
//   offset 768, 1 byte  access to the administrative module allowed (non-zero)
//   offset 769, 1 byte  the users menu and its tool button are shown (non-zero)
// The rest of the record is not used by this program.
//
// Threads: main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvel::shell {

inline constexpr std::size_t kHeadOfficeConfigSize = 6840;
inline constexpr std::size_t kHeadOfficeAdminAccess = 768;
inline constexpr std::size_t kHeadOfficeUsersMenu = 769;

using THeadOfficeConfig = std::array<std::uint8_t, kHeadOfficeConfigSize>;
THeadOfficeConfig& HeadOfficeConfig();
void ClearHeadOfficeConfig();

// The record file's path text: DirectorioBase + DirectorioDatos +
// "Sucursales\REGISTRO\k7MatConfig.CFG".
std::string HeadOfficeConfigPath();
bool HeadOfficeConfigExists();
// Reads the record file into HeadOfficeConfig() (a shorter file fills what
// it has, the rest stays zero); false when it cannot be read.
bool ReadHeadOfficeConfig();

}  // namespace tarvel::shell
