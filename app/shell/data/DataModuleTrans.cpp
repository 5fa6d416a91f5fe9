/*
 * Builds the operation, line and assembly tables as components of one module, opens and closes
 * them as a group, and calculates the total cost of the line tables. The constructor only creates
 * the components; files are touched when TransOpenFiles runs, which needs SistemaFiles() to exist
 * by then. The first module built becomes the one DataModuleTrans() returns, until it is
 * destroyed.
 */
#include "app/shell/data/DataModuleTrans.h"

#include <sys/stat.h>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/LayoutFields.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {
TDataModuleTrans* GDataModuleTrans = nullptr;

// A x B for two Currency values, rounded half to even at four decimals.
Currency CurrencyProduct(Currency A, Currency B) {
  // Both factors are scaled by 10000, so the raw product carries eight decimals; 128 bits hold it
  // where 64 could overflow.
  const __int128 p = static_cast<__int128>(A) * B;
  __int128 q = p / 10000;
  const __int128 r = p % 10000;
  const __int128 twice = 2 * (r < 0 ? -r : r);
  // Division truncates toward zero, so rounding steps away from zero by the product's sign. An
  // exact half moves only an odd q: 3333 x 15000 = 49995000 gives q 4999 and r 5000, so 5000,
  // while 3331 x 15000 = 49965000 gives q 4996 and stays 4996.
  if (twice > 10000 || (twice == 10000 && (q % 2) != 0)) q += p < 0 ? -1 : 1;
  return static_cast<Currency>(q);
}
}  // namespace

TDataModuleTrans* DataModuleTrans() { return GDataModuleTrans; }

TDataModuleTrans::TDataModuleTrans(data::TComponent* AOwner) : TComponent(AOwner) {
  SetName("DataModuleTrans");
  FTI_OPERACIONINV = MakeModuleTable(this, "FTI_OPERACIONINV", "SOperacionInv");
  FTI_ITEMINV = MakeModuleTable(this, "FTI_ITEMINV", "SDetalleInv");
  FTI_ITEMSCOMP = MakeModuleTable(this, "FTI_ITEMSCOMP", "SDetalleCompra");
  FTI_ITEMSVTA = MakeModuleTable(this, "FTI_ITEMSVTA", "SDetalleVenta");
  FTI_PARTES = MakeModuleTable(this, "FTI_PARTES", "SDetallePartes");
  FTE_ENSAMBLE = MakeModuleTable(this, "FTE_ENSAMBLE");
  FTE_ENSAMBLEORDEN = MakeModuleTable(this, "FTE_ENSAMBLEORDEN");
  FTE_ENSAMBLEDETALLE = MakeModuleTable(this, "FTE_ENSAMBLEDETALLE");
  FTE_ENSAMBLESERIAL = MakeModuleTable(this, "FTE_ENSAMBLESERIAL");
  FSOURCE_INV = MakeModuleTable(this, "FSOURCE_INV");
  FSOURCE_CLIE = MakeModuleTable(this, "FSOURCE_CLIE");
  FSOURCE_AUTO = MakeModuleTable(this, "FSOURCE_AUTO");
  FSOURCE_VEN = MakeModuleTable(this, "FSOURCE_VEN");
  FSOURCE_DEP = MakeModuleTable(this, "FSOURCE_DEP");
  FSOURCE_ZON = MakeModuleTable(this, "FSOURCE_ZON");
  FCI_TURNOSCAJA = MakeModuleTable(this, "FCI_TURNOSCAJA");
  // One handler serves all three line tables because it reads its fields from the data set it is
  // given. The lambda holds this, so the tables must not fire it after the module is gone.
  for (TTarvelTable* t : {FTI_ITEMINV, FTI_ITEMSVTA, FTI_ITEMSCOMP}) {
    CreateCalculatedField(*t, "FDI_COSTOTOTAL", data::ftCurrency, this);
    t->AutoCalcFields = false;
    t->OnCalcFields = [this](data::TDataSet* D) { FTI_ITEMINVCalcFields(D); };
  }
  // A second module leaves the registered one in place, and the destructor clears the pointer only
  // for the module that set it.
  if (GDataModuleTrans == nullptr) GDataModuleTrans = this;
}

TDataModuleTrans::~TDataModuleTrans() {
  // An exception leaving a destructor would end the program, so a failed close is swallowed here.
  try {
    for (TTarvelTable* t : {FTI_OPERACIONINV, FTI_ITEMINV, FTI_ITEMSCOMP, FTI_ITEMSVTA, FTI_PARTES}) t->Close();
  } catch (...) {
  }
  if (GDataModuleTrans == this) GDataModuleTrans = nullptr;
}

void TDataModuleTrans::TransOpenFiles(TTarvelDatabase* Database, bool WithAssemblies) {
  OpenHistoryTable(FTI_OPERACIONINV, "SOperacionInv", false, Database);
  OpenHistoryTable(FTI_ITEMINV, "SDetalleInv", false, Database);
  OpenHistoryTable(FTI_ITEMSCOMP, "SDetalleCompra", false, Database);
  OpenHistoryTable(FTI_ITEMSVTA, "SDetalleVenta", false, Database);
  OpenHistoryTable(FTI_PARTES, "SDetallePartes", false, Database);
  const TFolderSettings& f = FolderSettings();
  const std::string folder = f.DirectorioBase + f.DirectorioTablasHistoria;
  struct stat st;
  // SEnsambles alone decides for all four assembly tables; the other three are not looked for
  // separately. The path text is converted to a native path before stat can use it.
  if (!WithAssemblies || ::stat(os::NativePathFromUtf8(folder + "SEnsambles" + f.ExtensionTabla).c_str(), &st) != 0)
    return;
  TSistemaFiles* s = SistemaFiles();
  // The database choice of OpenHistoryTable is repeated because that routine would put
  // PrefijoHistoria before the file name, and the assembly files carry none.
  TTarvelDatabase* database = Database != nullptr ? Database : s->k7DataBaseIII;
  if (!f.PrefijoHistoria.empty()) database = nullptr;
  const std::pair<TTarvelTable*, const char*> assemblies[] = {{FTE_ENSAMBLE, "SEnsambles"},
                                                              {FTE_ENSAMBLEORDEN, "SEnsamblesOrden"},
                                                              {FTE_ENSAMBLEDETALLE, "SEnsamblesDetalle"},
                                                              {FTE_ENSAMBLESERIAL, "SEnsambleSeriales"}};
  for (auto [table, base] : assemblies) s->OpenTable(table, base + f.ExtensionTabla, folder, database, true);
}

void TDataModuleTrans::TransCloseFiles() {
  // The assembly tables are closed too, even when the last open left them out, so callers need not
  // remember the WithAssemblies they passed.
  for (TTarvelTable* t : {FTI_OPERACIONINV, FTI_ITEMINV, FTI_ITEMSCOMP, FTI_ITEMSVTA, FTI_PARTES, FTE_ENSAMBLE,
                          FTE_ENSAMBLEORDEN, FTE_ENSAMBLEDETALLE, FTE_ENSAMBLESERIAL})
    t->Close();
}

void TDataModuleTrans::FTI_ITEMINVCalcFields(data::TDataSet* DataSet) {
  const Currency cost = DataSet->FieldByName("FDI_COSTOOPERACION")->AsCurrency();
  Currency total = cost;
  // The quantity becomes a Currency before the multiplication, so it enters with four decimals.
  // Type 4 skips the product: quantity 3 at cost 2.5 totals 2.5, where another type gives 7.5.
  if (DataSet->FieldByName("FDI_TIPOOPERACION")->AsInteger() != 4)
    total = CurrencyProduct(CurrFromReal(DataSet->FieldByName("FDI_CANTIDAD")->AsFloat()), cost);
  DataSet->FieldByName("FDI_COSTOTOTAL")->SetAsCurrency(total);
}

}  // namespace tarvel::shell
