#pragma once
// Folder helpers of the server configuration, on engine path texts ("\"
// delimiters, Windows-1252). Thread-safe.

#include <string>

namespace tarvel {

// Path made absolute against the current directory: a path that starts
// with a delimiter or holds a drive is returned as it is, any other is
// appended to the current directory.
std::string AbsolutePathText(const std::string& Path);
// The path names an existing folder.
bool DirectoryExistsText(const std::string& Path);
// Creates the folder with every missing parent; true when it exists
// afterwards. An empty path fails.
bool ForceDirectoriesText(const std::string& Path);

}  // namespace tarvel
