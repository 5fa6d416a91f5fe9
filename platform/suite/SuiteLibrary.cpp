/*
 * Turns a library name into a file of one folder and hands that file to dlopen. LoadLibrary and
 * IsLibraryLoaded both resolve names through LibraryFileFor, so they agree on the file, and an
 * empty result stops them before dlopen. The folder is process-wide state read at each lookup;
 * changing it leaves open handles alone.
 */
#include "platform/suite/SuiteLibrary.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <climits>

#include "platform/os/Format.h"

namespace tarvel::suite {
namespace {

std::string& FolderOverride() {
  static std::string folder;
  return folder;
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<std::size_t>(n));
  auto slash = p.rfind('/');
  // "/opt/app/prog" gives "/opt/app"; for "/prog" the slash itself is kept, giving "/".
  return slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::string DllLoadErrorText(const std::string& LibraryName) {
  return os::Format(kDllLoadErrorFormat, {LibraryName});
}

std::string LibraryFolder() { return FolderOverride().empty() ? ProgramFolder() : FolderOverride(); }
void SetLibraryFolder(const std::string& Folder) { FolderOverride() = Folder; }

std::string LibraryFileFor(const std::string& Name) {
  if (Name.empty() || Name.find_first_of("/\\:") != std::string::npos) return "";
  std::string base = Name;
  // Only the last extension goes: "a.b.dll" looks for "a.b.so". A leading dot does not count as
  // one.
  if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  const std::string wanted = base + ".so";
  const std::string folder = LibraryFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    // Without an exact spelling the scan runs on, and the last match in directory order stays.
    if (::strcasecmp(entry->d_name, wanted.c_str()) == 0) {
      found = folder + "/" + entry->d_name;
      // An exact spelling wins over another letter case.
      if (wanted == entry->d_name) break;
    }
  }
  ::closedir(dir);
  return found;
}

HMODULE LoadLibrary(const std::string& Name) {
  std::string file = LibraryFileFor(Name);
  if (file.empty()) return 0;
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  return reinterpret_cast<HMODULE>(handle);
}

void* GetProcAddress(HMODULE Module, const char* EntryPoint) {
  if (!Module || !EntryPoint) return nullptr;
  return ::dlsym(reinterpret_cast<void*>(Module), EntryPoint);
}

void FreeLibrary(HMODULE Module) {
  if (Module) ::dlclose(reinterpret_cast<void*>(Module));
}

bool IsLibraryLoaded(const std::string& Name) {
  std::string file = LibraryFileFor(Name);
  if (file.empty()) return false;
  // RTLD_NOLOAD loads nothing, but a handle it returns counts as one more reference, hence the
  // dlclose below.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

}  // namespace tarvel::suite
