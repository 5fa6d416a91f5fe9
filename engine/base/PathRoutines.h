#pragma once
// Path texts and file names in the engine's form: "\" delimits folders,
// ":" ends a drive, "." starts an extension. Nothing here touches the file
// system. Thread-safe.

#include <string>

namespace tarvel {

const std::string& PathDelimiterText();     // "\"
const std::string& AltPathDelimiterText();  // "/"
const std::string& DriveDelimiterText();    // ":"
const std::string& ExtensionDelimiter();    // "."

// Every "/" replaced by "\".
std::string ForwardToBackSlashes(const std::string& Path);
// Name without its extension (from the last "." that comes after the last
// "\"); when Ext is not empty, only when the extension equals Ext without
// regard to case. Otherwise Name unchanged.
std::string RemoveFileExt(const std::string& Name, const std::string& Ext = {});
// The trimmed Name with its extension replaced by NewExt when it equals
// OldExt (without regard to case), else the trimmed Name with NewExt
// appended.
std::string ForceFileExt(const std::string& Name, const std::string& OldExt,
                         const std::string& NewExt);
// Trimmed, with "\" appended unless empty or already ending in "\".
std::string AddTrailingBackslash(const std::string& Path);
// Trimmed, without one trailing (leading) "\".
std::string RemoveTrailingBackslash(const std::string& Path);
std::string RemoveLeadingBackslash(const std::string& Path);
// Trimmed, without all trailing, all leading, or both.
std::string StripTrailingBackslashes(const std::string& Path);
std::string StripLeadingBackslashes(const std::string& Path);
std::string StripBackslashes(const std::string& Path);
// True when Name holds ":" or "\" (a path rather than a database name).
bool IsPathName(const std::string& Name);
// True when Name without leading and trailing "\" is "Memory" (any case).
bool IsMemoryDatabase(const std::string& Name);
// True when Name is "Memory" as CompareTextInsensitive compares it (the
// in-memory database's name). Every statement asks it of the same few
// directory names: each thread keeps the last few names it was asked and
// their answers, which cannot change (a thread compares with one collator).
bool IsMemoryName(const std::string& Name);
// The file name without folder, then RemoveFileExt with Ext.
std::string ExtractTableName(const std::string& Name, const std::string& Ext = {});

// Blanks and control characters removed from both ends.
std::string TrimText(const std::string& Text);

}  // namespace tarvel
