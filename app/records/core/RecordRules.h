#pragma once
// Rules of the record editor that need no screen: the branch-office rights
// of the include, edit and delete buttons, the limits applied to number and
// date edits before a record is stored, the comparison of a control's value
// with what was last shown, and the names of picture files.
//
// Texts are UTF-8. Amounts are Currency values (value x 10,000).
//
// Threads: main thread only (the formats and folders are the process's).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvel::records {

// ---- Branch-office rights ----
// The operations the head-office record grants a branch office; the value
// is the offset of the operation's twelve characters in the rights area.
enum TRightOp : int { roInclude = 0, roEdit = 12, roDelete = 24 };

// Start of the rights area in the head-office configuration record
// (embedded in the record's format: do not change).
inline constexpr std::size_t kBranchRightsBase = 256;

// The offset P of a module in the rights area, by the first character of
// its module code ("9" clients 5, "B" items 3, ...); -1 for a character no
// module uses.
int BranchModuleOffset(char moduleChar);

// Whether the operation is allowed. Only a branch office (role 2) with a
// module code is checked: it needs the character "1" at 256 + P + Op of the
// head-office record (a record too short for it, or a module character no
// module uses, grants nothing). Every other installation is allowed.
bool BranchRight(TRightOp op, int branchRole, const std::string& moduleCode,
                 std::span<const std::uint8_t> headOffice);

// ---- Limits before storing ----
// A number edit's text as stored: empty becomes "0"; a value below Minimum
// becomes Minimum written as a number (up to four decimals, the current
// decimal separator). Nullopt when the text cannot be read as a number.
std::optional<std::string> LimitNumberText(const std::string& text, std::int64_t minimum);

// A date edit's text as stored: a text that is not a date becomes empty; a
// date before Earliest or after Latest (each only when it is a valid date)
// becomes that limit, written in the short date format.
std::string LimitDateText(const std::string& text, const std::string& earliest, const std::string& latest);

// ---- Change comparison ----
// Whether a control of Kind (Part of the layout's control kinds) was
// changed: Current is its value as text (kinds 1, 2, 3, 11 the text; 4 and
// 5 the item index; 10 "1" or "0"; 6 the lines joined), Shown what the
// editor noted when it showed the record. A picture (7) counts as changed
// when Shown is not empty (the picture editor marks it "1"). Containers and
// labels never change.
bool ValueChanged(int kind, const std::string& current, const std::string& shown);

// ---- Picture files ----
// A picture key names a file only when it holds no path delimiter ("\" or
// "/"), no ":" and no "..": any other key could reach outside the pictures
// folder, so nothing is read, written or deleted for it.
bool PictureKeyNamesFile(const std::string& key);

// The pictures folder as a path text: DirectorioBase + DirectorioDatos +
// "IMAGENES\" + ImageFolder + Subfolder, ending in "\".
std::string PictureFolderText(const std::string& imageFolder, const std::string& subfolder);

// The files a record's picture is read from, in the order they are tried:
// field name + key + ".BMP", then ".JPG". Empty when the key names no file.
std::vector<std::string> PictureReadNames(const std::string& fieldName, const std::string& key);

// The files deleted with a record: field name + key + ".jpg" and ".Bmp".
// Empty when the key names no file.
std::vector<std::string> PictureDeleteNames(const std::string& fieldName, const std::string& key);

}  // namespace tarvel::records
