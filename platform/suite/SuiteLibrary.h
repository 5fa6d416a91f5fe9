#pragma once
// Loading the suite's libraries by the name the program gives them.
//
// The program names a library as the suite does ("K7Dll00.DLL",
// "K7DLL07.DLL"); on Linux that is the shared object of the same base name
// with ".so" in the library folder (the program file's folder unless
// SetLibraryFolder says otherwise), the letter case of the file name
// ignored ("k7dll00.so" serves "K7Dll00.DLL"). Names with a folder part
// are refused: a library is only ever taken from the library folder.
//
// LoadLibrary returns 0 when the file is missing or does not load (the
// caller raises the Part's load error, EDLLLoadError); GetProcAddress
// returns nullptr for a missing entry point; FreeLibrary releases one load.
//
// Threads: any (dlopen is thread-safe), but the program loads on the main
// thread only.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarvel::suite {

using HMODULE = std::uintptr_t;

// The load error of the suite's libraries: "%s No puede ser Cargado" with
// the library's name.
class EDLLLoadError : public std::runtime_error {
 public:
  explicit EDLLLoadError(const std::string& message) : std::runtime_error(message) {}
};
inline constexpr const char* kDllLoadErrorFormat = "%s No puede ser Cargado";
// The message of a library that could not be loaded.
std::string DllLoadErrorText(const std::string& LibraryName);

// The folder libraries are looked for in.
std::string LibraryFolder();
// Replaces the library folder (tests; empty restores the program's folder).
void SetLibraryFolder(const std::string& Folder);

// The file that serves Name in the library folder ("" when none).
std::string LibraryFileFor(const std::string& Name);

HMODULE LoadLibrary(const std::string& Name);
void* GetProcAddress(HMODULE Module, const char* EntryPoint);
void FreeLibrary(HMODULE Module);
// Whether the file that serves Name is loaded in this process now.
bool IsLibraryLoaded(const std::string& Name);

}  // namespace tarvel::suite
