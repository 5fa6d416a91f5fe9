#pragma once
// A path text's native path and the attributes of the entry there from one
// look-up: NativePath (PathText.h) stats the whole path as written before
// anything else, and that stat serves the attributes whenever it is a stat
// of the path it gives. Opening a table asks both of each file, so the
// stat is not made twice.
//
// Kept apart from PathText.h and FileOps.h, which much of the tree includes.
// Thread-safe; the answers describe the file system at the time of the call.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/os/FileOps.h"

namespace tarvel::os {

// NativePath of an engine (Windows-1252) path text that also hands over what
// its look-up learnt of the result by a stat of it (links followed).
// WholeResult: 0 when the result exists, its stat in Whole; an errno value
// (ENOENT, ENOTDIR, ...) when that stat found nothing there; -1 when no stat
// of the result was made (found spelt otherwise, or the text ends in a
// delimiter). errno is kept.
std::string NativePath(std::string_view pathText, struct stat& Whole, int& WholeResult);
// The same for an application (UTF-8) path text (NativePathFromUtf8).
std::string NativePathFromUtf8(std::string_view pathText, struct stat& Whole, int& WholeResult);

// The native path of an engine path text (NativePath) and the attributes of
// the entry there, as GetFileAttributes(nativePath) gives them, with no
// path stat'ed twice. False (errno ENOENT, ENOTDIR, ...) when nothing is
// there; nativePath is set either way.
bool GetPathTextAttributes(std::string_view pathText, std::string& nativePath,
                           TFileAttributes& attributes);

}  // namespace tarvel::os
