#pragma once
// The views of files closed lately (TOSFile's head and contents views),
// kept for the next open of the same file: a program that opens a table
// for one look-up and closes it again then maps and unmaps nothing, and an
// unmap costs every thread of the process a flush of its address
// translations.
//
// A kept view belongs to a file (device and inode), not to a name: a file
// replaced under its name is another file. A kept view holds its file's
// storage like an open descriptor does, so a file is kept only while it
// has a name, and deleting or replacing a file through DeleteFile and
// ReplaceFile (FileOps.h) lets its views go first. At most kKeptFiles
// files are kept; the oldest goes first.
//
// Threads: safe from any thread.

#include <sys/types.h>

#include <string>

namespace tarvel::os {

constexpr int kKeptFiles = 16;

// Unmaps the views kept for the file at nativePath, if any.
void ForgetKeptViews(const std::string& nativePath);
// Unmaps the views kept for the file of that device and inode, if any.
void ForgetKeptViews(dev_t device, ino_t inode);

}  // namespace tarvel::os
