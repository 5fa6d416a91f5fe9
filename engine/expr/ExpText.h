#pragma once
// Small text helpers of the expression layer over Windows-1252 bytes.

#include <string>
#include <string_view>

namespace tarvel {

// The upper-case form of one Windows-1252 character (letters of the code
// page, including the accented ones; everything else unchanged).
char ExpUpperChar(char c);

// True when the two texts are equal ignoring letter case (Windows-1252).
bool ExpSameText(std::string_view A, std::string_view B);

}  // namespace tarvel
