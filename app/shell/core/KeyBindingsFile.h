#pragma once
// The function-key file "TECLAS.k7" in the "Metrics\" folder: one binding
// per line, <window Tag>=F<key>,<component name> ("12=F5,B_Grabar012"),
// lines of every window in one file, in no meaningful order. Written in
// Windows-1252 with CR LF line ends; read accepting CR LF or LF.

#include <string>
#include <vector>

namespace tarvel::shell {

// The file's path text, relative to the current folder.
inline constexpr const char* kKeyBindingsFile = "Metrics\\TECLAS.k7";

// What one line says.
enum class TBindingLineKind {
  NotABinding,  // lacks '=' or ','
  Unreadable,   // the Tag or the key number is not a whole number
  Binding,
};
struct TBindingLine {
  int Tag = 0;
  int Key = 0;            // the n of "Fn"
  std::string Component;  // UTF-8
};
TBindingLineKind ParseBindingLine(const std::string& line, TBindingLine& out);
// The Tag of a line holding '=' and ','; false when it is not a whole
// number.
bool BindingLineTag(const std::string& line, int& tag);
// The line of a binding.
std::string BindingLineText(int tag, const std::string& keyText, const std::string& component);

// Reads the file's lines (UTF-8); false when it does not exist or cannot
// be read.
bool ReadKeyBindingLines(const std::string& pathText, std::vector<std::string>& lines);
// Replaces the file with Lines; false when it cannot be written (a line
// with no Windows-1252 form included: nothing is written then).
bool WriteKeyBindingLines(const std::string& pathText, const std::vector<std::string>& lines);

}  // namespace tarvel::shell
