#pragma once
// The screen-layout designer library "R7IRE15.DLL" of the users window:
// loaded on first use and kept loaded for the rest of the program; its
// block is filled once, right after the load. Each "&Configurar" calls
// RunReport with the main window's handle, the user's Code, the layout
// number, the form number, the window's mode and 1; closing a users window
// calls it with the handle and five zeros when the library was loaded.
// A library that cannot be loaded, or lacks an entry point, raises
// suite::EDLLLoadError "R7IRE15.DLL No puede ser Cargado".
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/suite/SuiteLibrary.h"

namespace tarvel::config {

inline constexpr const char* kLayoutDesignerLibrary = "R7IRE15.DLL";

class TLayoutDesigner {
 public:
  using TGetDllData = void (*)(std::uint8_t** Block);
  using TRunReport = void (*)(std::uintptr_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);

  // Loads (first call) and fills the block through Fill, then runs.
  void Run(int UserCode, int LayoutNumber, int Form, int Mode, const std::function<void(std::uint8_t*)>& Fill);
  // The closing call (nothing when the library was never loaded).
  void CloseCall();
  bool Loaded() const { return FHandle != 0; }

 private:
  suite::HMODULE FHandle = 0;
  TGetDllData FGetDllData = nullptr;
  TRunReport FRunReport = nullptr;
};
TLayoutDesigner& LayoutDesigner();

// TUsersMainForm.FillDesignerData: the common part of the block (the
// designer's column), the 16-bit tax values, the warehouses menu caption
// without its "&", the calling window's Caption and the edited user's
// Code.
void FillLayoutDesignerData(std::uint8_t* Block, int EditedCode, const std::string& Caption);

}  // namespace tarvel::config
