#include "app/records/ui/ListLayout.h"

#include <memory>

#include "app/records/core/SearchRules.h"
#include "app/records/ui/LoadModule.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::records {

namespace {

// Where a list window reads its layout from (its LayoutNumber,
// LayoutSuffixed and ConfigTable, and the file its data module opens that
// table on).
struct TListLayoutSource {
  const char* ClassName;
  int FormNumber;
  bool Suffixed;
  TTarvelTable* (*ModuleConfig)();
  std::string (*ConfigFile)();
};

// A bank configuration table of the bank data module (none without it).
TTarvelTable* BankConfig(TTarvelTable* shell::TBancosFiles::*Table) {
  shell::TBancosFiles* bancos = shell::BancosFiles();
  return bancos ? bancos->*Table : nullptr;
}

const TListLayoutSource kSources[] = {
    {shell::kClientsWindowClass, 4, false, [] { return shell::ClientesFiles()->FC_CLIENTECONFIG; },
     [] { return std::string("Sclientesconfig"); }},
    {shell::kSuppliersWindowClass, 3, false, [] { return shell::ProveedoresFiles()->FP_PROVEEDORCONFIG; },
     [] { return std::string("Sproveedorconfig"); }},
    {shell::kItemsWindowClass, 1, true, [] { return shell::InventarioFiles()->FI_INVENTCONFIG; },
     [] { return "Sinventario" + shell::FolderSettings().SufijoTabla + "config"; }},
    {shell::kCategoriesWindowClass, 0, true, [] { return shell::InventarioFiles()->FD_CATEGCONFIG; },
     [] { return "Scategoria" + shell::FolderSettings().SufijoTabla + "config"; }},
    {shell::kBanksWindowClass, 9, false, [] { return BankConfig(&shell::TBancosFiles::FB_BANCOCONFIG); },
     [] { return std::string("Sbancosconfig"); }},
    {shell::kBankConceptsWindowClass, 10, false, [] { return BankConfig(&shell::TBancosFiles::FBC_CONCEPTOCONFIG); },
     [] { return std::string("Sconceptosconfig"); }},
    {kBeneficiariesListClass, 11, false, [] { return BankConfig(&shell::TBancosFiles::FBB_BENEFICIACONFIG); },
     [] { return std::string("Sbeneficiarioconfig"); }},
};

}  // namespace

TListLayout TListLayout::Read(const std::string& ClassName) {
  TListLayout layout;
  const TListLayoutSource* source = nullptr;
  for (const TListLayoutSource& s : kSources)
    if (ClassName == s.ClassName) source = &s;
  if (source == nullptr) return layout;
  try {
    const auto lines =
        ReadTextLines(InfoLayoutFile(source->FormNumber, source->Suffixed ? shell::FolderSettings().SufijoTabla : ""));
    if (!lines) return layout;
    TTarvelTable* config = source->ModuleConfig();
    std::unique_ptr<TTarvelTable> own;
    if (config == nullptr || !config->Active()) {
      own = std::make_unique<TTarvelTable>(nullptr);
      shell::OpenConfigTable(own.get(), source->ConfigFile());
      config = own.get();
    }
    layout.FDescription = ReadLayoutModule(*lines, InfoLayoutEnvironment(config));
    if (own) own->Close();
    layout.FLoaded = true;
  } catch (...) {
    layout = TListLayout();
  }
  return layout;
}

std::string TListLayout::FieldTitle(const std::string& FieldName) const {
  const TTextMeasure none{[](std::string_view) { return 0; }, [](std::string_view) { return 0; }};
  return LayoutFieldInfo(FDescription.Controls, FieldName, 0, 0, none);
}

bool TListLayout::HasToolItem(int Tag) const {
  for (const TPaletteButton& b : FDescription.Buttons)
    if (b.Enabled && b.Number == Tag) return true;
  return false;
}

}  // namespace tarvel::records
