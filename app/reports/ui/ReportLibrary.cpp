/*
 * Runs the designer and the report libraries by one sequence: load, look up the two entry points,
 * get the data block, fill it, run, release. The designer's handle and entry points sit in one
 * shared object, because FillDllData reads them from there and so works only between the lookup in
 * LoadEditor and the release. RunReportLibrary keeps its own in locals and leaves the filling to
 * its caller's callback. In both, a scope guard does the release, so an exception at any step
 * passes through it.
 */
#include "app/reports/ui/ReportLibrary.h"

#include <QCoreApplication>
#include <stdexcept>

#include "app/reports/core/ReportBlock.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "platform/suite/RegDllData.h"
#include "platform/ui/ApplicationObject.h"

namespace tarvel::reports {

namespace L = suite::RegDllDataLayout;

namespace {

// Releases a library at scope end, after the application has processed
// its pending messages.
struct TLibraryRelease {
  // A reference, so in LoadEditor the destructor also zeroes the handle in the shared object.
  suite::HMODULE& Handle;
  ~TLibraryRelease() {
    QCoreApplication::processEvents();
    // After a failed load the handle is 0 and nothing is freed, which lets callers create the
    // guard before they test the handle.
    if (Handle) suite::FreeLibrary(Handle);
    Handle = 0;
  }
};

// Gives an empty caption when there is no menu module or no item of that name, so the block can be
// filled without a menu.
std::string DesignerMenuCaption(const char* name) {
  if (!shell::MenuDataModule()) return "";
  if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(name)) return item->Caption();
  return "";
}

}  // namespace

TDesignerLibrary& DesignerLibrary() {
  static TDesignerLibrary library;
  return library;
}

// Passes the form object's address, not a window handle of the system, and 0 when there is no
// application object.
std::uintptr_t MainWindowHandle() {
  ui::TApplication* app = ui::Application();
  return app ? reinterpret_cast<std::uintptr_t>(app->MainForm()) : 0;
}

void FillDllData() {
  TDesignerLibrary& lib = DesignerLibrary();
  // Starts as null so that a library that leaves the pointer unset is noticed before the block is
  // written.
  std::uint8_t* data = nullptr;
  lib.GetDllData(&data);
  if (!data) throw std::runtime_error(std::string(kDesignerLibrary) + ": la librería no entregó su bloque de datos");
  suite::TRegDllData block(data);
  TCommonPartOptions options;
  options.Designer = true;
  options.EmptyUserFirst = true;
  WriteCommonPart(block, CurrentSessionValues(), options);
  block.WriteText(L::MenuClientes, DesignerMenuCaption("Menu_Clientes"));
  block.WriteText(L::MenuProveedores, DesignerMenuCaption("Menu_Proveedores"));
  // The block has two places for the suppliers' caption, and both take it from the same menu item.
  block.WriteText(L::MenuProveedores2, DesignerMenuCaption("Menu_Proveedores"));
  block.WriteText(L::MenuBancos, DesignerMenuCaption("Menu_Bancos"));
  block.WriteText(L::MenuConceptos, DesignerMenuCaption("Menu_Conceptos"));
  block.WriteText(L::MenuBeneficiarios, DesignerMenuCaption("Menu_Beneficiarios"));
}

void LoadEditor() {
  TDesignerLibrary& lib = DesignerLibrary();
  // Clears the entry points left by an earlier run before anything new is loaded.
  lib = TDesignerLibrary{};
  lib.Handle = suite::LoadLibrary(kDesignerLibrary);
  TLibraryRelease release{lib.Handle};  // released in every case
  if (!lib.Handle) throw suite::EDLLLoadError(suite::DllLoadErrorText(kDesignerLibrary));
  // A library without both entry points is one that cannot be loaded.
  lib.RunReport = reinterpret_cast<TRunDesigner>(suite::GetProcAddress(lib.Handle, "RunReport"));
  lib.GetDllData = reinterpret_cast<TGetDllData>(suite::GetProcAddress(lib.Handle, "GetDllData"));
  if (!lib.RunReport || !lib.GetDllData) throw suite::EDLLLoadError(suite::DllLoadErrorText(kDesignerLibrary));
  FillDllData();
  lib.RunReport(MainWindowHandle());
}

void RunReportLibrary(const std::string& LibraryName, const std::function<void(std::uint8_t* Block)>& Fill,
                      std::int32_t Report, std::int32_t Mode, std::int32_t Flag) {
  suite::HMODULE handle = suite::LoadLibrary(LibraryName);
  TLibraryRelease release{handle};
  if (!handle) throw suite::EDLLLoadError(suite::DllLoadErrorText(LibraryName));
  auto run = reinterpret_cast<TRunReport>(suite::GetProcAddress(handle, "RunReport"));
  auto get = reinterpret_cast<TGetDllData>(suite::GetProcAddress(handle, "GetDllData"));
  if (!run || !get) throw suite::EDLLLoadError(suite::DllLoadErrorText(LibraryName));
  std::uint8_t* data = nullptr;
  get(&data);
  if (!data) throw std::runtime_error(LibraryName + ": la librería no entregó su bloque de datos");
  // The pointer leads into the library's own memory, so Fill must not keep it: the library is
  // released when this function ends.
  Fill(data);
  run(MainWindowHandle(), Report, Mode, Flag);
}

void InstallDesignerLauncher() { shell::LoadEditorLauncher() = [] { LoadEditor(); }; }

}  // namespace tarvel::reports
