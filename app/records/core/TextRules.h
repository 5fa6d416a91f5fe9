#pragma once
// Text routines the information window's rules share (UTF-8 text).

#include <string>
#include <string_view>

namespace tarvel::records {

// Upper case of a UTF-8 text, character by character (ñ -> Ñ, é -> É), as
// the platform's AnsiUpperCase gives it. Malformed bytes are kept.
std::string UpperText(std::string_view Text);

}  // namespace tarvel::records
