#pragma once
// Report margins files: page margins, font and logo visibility for the
// reports the report libraries print. Text files in the Metrics folder:
// "Margenes.k7" for every report group, "Margenes<group>.k7" for one group
// (1 categories, 2 inventory, 3 suppliers, 4 clients, 5 sales,
// 6 purchases, 8 banks). The program's margins dialog writes them; the
// report libraries read them, a group's own file first.
//
// File format (Windows-1252, each line ended by CR LF; readers also take
// LF), at most seven lines; numbers in the decimal notation of the
// program's format settings (the decimal separator), written in general
// form without trailing zeros:
//   1 top margin, inches         0.25 when missing or not a number
//   2 left margin, inches        0.25
//   3 right margin, inches       0.25
//   4 bottom margin, inches      0.25
//   5 font size, points          6
//   6 font name                  "MS Serif"
//   7 "1" hides the report logo; anything else shows it
// Lines after the seventh are ignored.
//
// Threads: any (no shared state).

#include <string>

namespace tarvel::suite {

struct TMarginsValues {
  double Top = 0.25, Left = 0.25, Right = 0.25, Bottom = 0.25;
  double FontSize = 6;
  std::string FontName = "MS Serif";  // UTF-8
  bool HideLogo = false;
};

inline constexpr const char* kMarginsFileBase = "Margenes";
inline constexpr const char* kMarginsFileExtension = ".k7";

// "Margenes.k7" (Group 0) or "Margenes<Group>.k7" after the Metrics folder
// path text Metrics (ending in "\").
std::string MarginsFileName(const std::string& Metrics, int Group);

// The file a report of Group reads: the group's file when it exists, else
// the general file when it exists, else "" (path texts).
std::string ChooseMarginsFile(const std::string& Metrics, int Group);

// Reads the path text File into Values line by line (Values keeps the
// defaults for missing lines; a line 1-5 that is not a number takes the
// matching field of Defaults). False when the file cannot be opened;
// throws std::runtime_error on a read error.
bool ReadMarginsFile(const std::string& File, TMarginsValues& Values, const TMarginsValues& Defaults = {});

// The values as a reader finds them for Group (defaults when no file).
TMarginsValues LoadMargins(const std::string& Metrics, int Group);

// The file's bytes for Values (seven lines, CR LF). Throws
// std::runtime_error when the font name has no Windows-1252 form.
std::string MarginsFileText(const TMarginsValues& Values);

// Creates or overwrites the path text File; throws std::runtime_error on
// any failure (the old file is then left as it was).
void WriteMarginsFile(const std::string& File, const TMarginsValues& Values);

}  // namespace tarvel::suite
