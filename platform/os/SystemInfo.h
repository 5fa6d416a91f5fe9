#pragma once
// Identifiers and facts of the machine and process. Thread-safe.

#include <array>
#include <cstdint>
#include <string>

namespace tarvel::os {

// A GUID in the platform's field layout.
struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};
};

// A new random (version 4) GUID from the system's random source.
TGUID NewGUID();

// The 38-character braced text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// upper-case hexadecimal.
std::string GUIDToText(const TGUID& guid);

// NewGUID as text.
std::string NewGUIDText();

// The host name (as the system gives it, not cut).
std::string ComputerName();

std::uint32_t ProcessId();
// The kernel thread id of the calling thread.
std::uint32_t ThreadId();

// The folder for temporary files ($TMPDIR, else /tmp), native, without a
// trailing delimiter.
std::string TempFolder();

// The current folder, native, without a trailing delimiter (empty on
// failure, errno set).
std::string CurrentFolder();

// The user's runtime folder ($XDG_RUNTIME_DIR when set and usable, else a
// folder "tarvel-<uid>" under TempFolder(), created with mode 0700).
// Empty on failure, errno set.
std::string UserRuntimeFolder();

// The kernel's version numbers (e.g. 6 and 1 for "6.1.0-...").
void OSVersion(int& major, int& minor);

}  // namespace tarvel::os
