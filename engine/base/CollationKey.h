#pragma once
// The key of a text under the user's locale compare (CompareUserLocale in
// TextRoutines.h): two texts compare equal (0) exactly when their keys with
// the same CaseSensitive are equal, so a list of texts is searched for equal
// ones by sorting their keys instead of comparing every pair.
//
// Threads: any (each thread has its own collators).

#include <string>

namespace tarvel {

std::string UserLocaleKey(const std::string& Text, bool CaseSensitive);

}  // namespace tarvel
