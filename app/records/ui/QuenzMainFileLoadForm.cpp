/*
 * Shows one stored record, given its kind and key, in a form built at run time. Dispatch drives
 * it: SetKind opens the table and fills the settings, BuildForm makes the controls, and the window
 * is shown only once the key is found.
 */
#include "app/records/ui/QuenzMainFileLoadForm.h"

#include <QFrame>

#include "app/records/core/LayoutReader.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/MenuBar.h"
#include "engine/components/TarvelTable.h"
#include "ui_QuenzMainFormFiles.h"

namespace tarvel::records {

TQuenzMainFileLoadForm::TQuenzMainFileLoadForm(QWidget* owner) : TQuenzMainFormFiles(owner) {}

void TQuenzMainFileLoadForm::SetKind(const std::string& Kind) {
  struct TKind {
    const char* Folder;
    const char* Base;
    bool Suffixed;
    bool Fixed;
    const char* Module;
    int Form;
    const char* Code;
  };
  TKind k;
  TTarvelTable* config = nullptr;
  if (Kind == "9") {
    k = {"CLIENTES", "Sclientes", false, true, "9", 4, "FC_CODIGO"};
    config = shell::ClientesFiles()->FC_CLIENTECONFIG;
  } else if (Kind == "A") {
    k = {"PROVEEDORES", "Sproveedor", false, false, "", 3, "FP_CODIGO"};
    config = shell::ProveedoresFiles()->FP_PROVEEDORCONFIG;
  } else if (Kind == "B") {
    k = {"INVENTARIO", "Sinventario", true, true, "B", 1, "FI_CODIGO"};
    config = shell::InventarioFiles()->FI_INVENTCONFIG;
  } else {
    // Leaves before MainTable is made, so on a new form it stays null, which is what Dispatch
    // tests.
    return;
  }
  const shell::TFolderSettings& f = shell::FolderSettings();
  ImageFolder = k.Folder;
  MainTable = std::make_unique<TTarvelTable>(nullptr);
  MainTable->SetName("MainTable");
  shell::OpenDataTable(MainTable.get(), k.Base, k.Suffixed);
  FixedTable = k.Fixed ? shell::SistemaFiles()->FX_FIXED : nullptr;
  UseFixedTable = k.Fixed;
  ModuleCode = k.Module;
  StatisticsType = Kind;
  ConfigTable = config;
  std::int32_t user = 0;
  // std::stoi throws on a code that is empty, not numeric or too large; user then stays 0 and the
  // layout is chosen for that number.
  try {
    user = std::stoi(shell::SessionUser().UserCode);
  } catch (...) {
  }
  LayoutFileName = ChooseLayoutFile(f.DirectorioBase + f.DirectorioFormas, k.Form, user, f.SufijoTabla);
  CodeField = k.Code;
  ImageKeyField = k.Code;
}

void TQuenzMainFileLoadForm::Dispatch(const std::string& Kind, const std::string& Key) {
  // Cleared first, so that each early return below reports that nothing was shown.
  RecordShown = false;
  SetKind(Kind);
  ShownKey = Key;
  if (!MainTable) return;  // an unknown kind: no table, nothing to build or show
  BuildForm();
  ui->CoolBar1->setVisible(false);
  ui->MenuBar1->SetMenu(nullptr);
  // Needed after hiding the bars: Relayout gives the room of the hidden CoolBar1 to the record.
  Relayout();
  if (!MainTable || !MainTable->Active()) return;
  MainTable->SetIndexName("");
  if (!MainTable->FindKey({data::TVariant(ShownKey)})) return;
  ShowRecord(false, 0);
  // Set before ShowModal, which returns only after the window closes, so code running meanwhile
  // already sees it.
  RecordShown = true;
  ShowModal();
}

}  // namespace tarvel::records

#include "moc_QuenzMainFileLoadForm.cpp"
