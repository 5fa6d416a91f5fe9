#pragma once
// Calling the suite's report libraries and the print-format designer.
//
// Entry points of a library (C linkage):
//   GetDllData(block**)  stores the address of the library's RegDllData
//                        block in the caller's pointer variable; the block
//                        belongs to the library.
//   RunReport            the designer: (main window handle); a report
//                        library: (main window handle, report number,
//                        output mode, flag). Handles are pointer-sized (the
//                        main window's address in this process).
// Output modes: 0 preview, 1 printer, 2 + n export in format n.
//
// A library is loaded for one run and released after it, whatever
// happens. A library that cannot be loaded, or lacks either entry point,
// raises EDLLLoadError "%s No puede ser Cargado" with its name.
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/suite/SuiteLibrary.h"

namespace tarvel::reports {

using TGetDllData = void (*)(std::uint8_t** Block);
using TRunDesigner = void (*)(std::uintptr_t MainWindow);
using TRunReport = void (*)(std::uintptr_t MainWindow, std::int32_t Report, std::int32_t Mode, std::int32_t Flag);

inline constexpr const char* kDesignerLibrary = "K7DLL07.DLL";

// The designer launcher's unit globals: the library handle and its two
// entry points (valid during LoadEditor only).
struct TDesignerLibrary {
  suite::HMODULE Handle = 0;
  TRunDesigner RunReport = nullptr;
  TGetDllData GetDllData = nullptr;
};
TDesignerLibrary& DesignerLibrary();

// Calls GetDllData of the designer library and writes the common part
// (designer column) and the designer part (five menu captions) into the
// block it hands over. Throws suite::ERegDllDataText for a text with no
// Windows-1252 form, std::runtime_error when the library gives no block.
void FillDllData();

// The print-format designer (main window's menu Tag 8): loads
// "K7DLL07.DLL", fills its block, runs it with the main window's handle;
// in every case processes pending messages and releases the library.
void LoadEditor();

// Makes LoadEditor the main window's Tag 8 (the program calls it once at
// start).
void InstallDesignerLauncher();

// The application's main window handle as the libraries receive it.
std::uintptr_t MainWindowHandle();

// One run of a report library (the report windows' sequence): load by the
// literal name (failure: EDLLLoadError), look up both entry points, call
// Fill with the block GetDllData hands over, RunReport once; then, in
// every case, process pending messages and release the library.
void RunReportLibrary(const std::string& LibraryName, const std::function<void(std::uint8_t* Block)>& Fill,
                      std::int32_t Report, std::int32_t Mode, std::int32_t Flag);

}  // namespace tarvel::reports
