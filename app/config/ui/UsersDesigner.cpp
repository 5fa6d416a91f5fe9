/*
 * Hands the edited user's data to an external layout designer library and starts its editor. Run
 * loads the library on demand, resolves its two entry points, has the caller's Fill write the data
 * block and then calls RunReport; CloseCall sends the closing form of the same call. The handle
 * and entry points live in one shared TLayoutDesigner, so they outlast the window that caused the
 * load.
 */
#include "app/config/ui/UsersDesigner.h"

#include <stdexcept>

#include "app/reports/core/ReportBlock.h"
#include "app/reports/ui/ReportLibrary.h"
#include "app/shell/core/MenuDataModule.h"
#include "platform/suite/RegDllData.h"

namespace tarvel::config {

namespace L = suite::RegDllDataLayout;

TLayoutDesigner& LayoutDesigner() {
  static TLayoutDesigner designer;
  return designer;
}

void TLayoutDesigner::Run(int UserCode, int LayoutNumber, int Form, int Mode,
                          const std::function<void(std::uint8_t*)>& Fill) {
  if (!FHandle) {
    const suite::HMODULE handle = suite::LoadLibrary(kLayoutDesignerLibrary);
    if (!handle) throw suite::EDLLLoadError(suite::DllLoadErrorText(kLayoutDesignerLibrary));
    auto run = reinterpret_cast<TRunReport>(suite::GetProcAddress(handle, "RunReport"));
    auto get = reinterpret_cast<TGetDllData>(suite::GetProcAddress(handle, "GetDllData"));
    // The members are set only once both entry points are known. On failure the handle is freed
    // and FHandle stays 0, so the next Run tries the load again.
    if (!run || !get) {
      suite::FreeLibrary(handle);
      throw suite::EDLLLoadError(suite::DllLoadErrorText(kLayoutDesignerLibrary));
    }
    FHandle = handle;
    FRunReport = run;
    FGetDllData = get;
    std::uint8_t* block = nullptr;
    FGetDllData(&block);
    if (!block)
      throw std::runtime_error(std::string(kLayoutDesignerLibrary) + ": la librería no entregó su bloque de datos");
    Fill(block);
  }
  FRunReport(reports::MainWindowHandle(), UserCode, LayoutNumber, Form, Mode, 1);
}

// Keeps the handle, so a users window opened later goes on with the same loaded library.
void TLayoutDesigner::CloseCall() {
  if (FHandle && FRunReport) FRunReport(reports::MainWindowHandle(), 0, 0, 0, 0, 0);
}

void FillLayoutDesignerData(std::uint8_t* Block, int EditedCode, const std::string& Caption) {
  suite::TRegDllData block(Block);
  const reports::TSessionBlockValues values = reports::CurrentSessionValues();
  // The two 16-bit values of each tax go first: the tax names that follow
  // them (9239, 9499) keep their length bytes.
  block.WriteInt16(L::LayoutImpuesto1ValorA, values.Impuesto1Porcentaje ? 1 : 0);
  block.WriteInt16(L::LayoutImpuesto1ValorB, values.SumarFleteImp1Ventas ? 1 : 0);
  block.WriteInt16(L::LayoutImpuesto2ValorA, values.Impuesto2Porcentaje ? 1 : 0);
  block.WriteInt16(L::LayoutImpuesto2ValorB, values.SumarFleteImp2Ventas ? 1 : 0);
  reports::TCommonPartOptions options;
  options.Designer = true;
  options.Extra = reports::kExtraFiscalPeriod | reports::kExtraSerials | reports::kExtraCostKind;
  reports::WriteCommonPart(block, values, options);
  block.WriteText(L::PrefijoHistoria, values.PrefijoHistoria);
  block.WriteText(L::TituloReporte, Caption);
  std::string caption;
  // Without the menu module or the item the caption stays empty, and an empty text is written.
  if (shell::MenuDataModule())
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent("Menu_Depositos")) caption = item->Caption();
  std::string plain;
  // Drops each "&", so "&Almacen" becomes "Almacen". Working by bytes is sound in UTF-8, where "&"
  // is never part of a longer character.
  for (char c : caption)
    if (c != '&') plain += c;
  block.WriteText(L::LayoutMenuDepositos, plain);
  block.WriteInt32(L::LayoutCodigoUsuario, EditedCode);
}

}  // namespace tarvel::config
