#pragma once
// Menu permission lists: a user's rights over the menus of one module of
// the suite, kept in a BLOB of the users and profiles tables and applied
// by the main window to the administrative menu after log-in.
//
// Stored format (read by every program of the suite: do not change):
// - Windows-1252 text without a byte-order mark; every line ends in CR LF,
//   the last one included;
// - one line per menu item in depth-first pre-order over the whole main
//   menu; separators are items with the caption "-";
// - a line is the item's caption ('&' markers included) followed by one
//   digit, '1' available, '0' hidden; lines match items by position only;
// - at most 251 lines, captions of at most 50 characters.
//
//     "&Mantenimiento1" CR LF "De&partamentos1" CR LF "-0" CR LF ...
//
// In memory a list is an array of 251 entries (caption and enabled byte);
// an entry with an empty caption is unused and writes no line.
//
// Reading accepts CR LF or LF line ends. The digit is taken from the
// line's last character before the caption is cut to 50 characters, and
// reading empties the array first, so entries past a shorter list never
// keep a previous user's rights.

#include <array>
#include <cstdint>
#include <string>

namespace tarvel::shell {

inline constexpr int kMenuPermissionEntries = 251;
inline constexpr int kMenuCaptionMax = 50;

struct MenuPermissionEntry {
  std::string Caption;       // UTF-8; at most 50 characters; empty = unused
  std::uint8_t Enabled = 0;  // 1 available, 0 hidden
  bool operator==(const MenuPermissionEntry&) const = default;
};

using TMenuPermissionArray = std::array<MenuPermissionEntry, kMenuPermissionEntries>;

// The stored bytes of a list: one line per used entry, in entry order.
// Raises EConvertError (naming no caption) when a caption has no
// Windows-1252 form.
std::string BuildMenuList(const TMenuPermissionArray& Entries);

// Fills Entries from stored bytes: entries are emptied first; line i
// (from 0, up to 250) gives entry i: Enabled = 1 when its last character is
// '1', the caption the rest of the line cut to 50 characters. An empty line
// gives an unused entry. Lines past the 251st are not stored.
void ParseMenuList(const std::string& Bytes, TMenuPermissionArray& Entries);

// The number of used entries.
int UsedMenuEntries(const TMenuPermissionArray& Entries);

// Text cut to at most Count characters (UTF-8 aware).
std::string CutCharacters(const std::string& Text, std::size_t Count);

}  // namespace tarvel::shell
