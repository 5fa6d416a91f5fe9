#include "app/maintenance/ui/QuenzGenerarTercerosForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>

#include "app/maintenance/core/AccountingAccess.h"
#include "app/maintenance/core/MaintenanceCatalogue.h"
#include "app/maintenance/core/ThirdParties.h"
#include "app/maintenance/ui/AccountingCancel.h"
#include "app/maintenance/ui/AccountingPicker.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzGenerarTercerosForm.h"

namespace tarvel::maintenance {

TQuenzGenerarTercerosForm::TQuenzGenerarTercerosForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzGenerarTercerosForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  GroupTerceros = resource.GroupTerceros;
  CheckClientes = resource.CheckClientes;
  CheckProveedores = resource.CheckProveedores;
  B_Aceptar001 = resource.B_Aceptar001;
  B_Salir005 = resource.B_Salir005;
  PanelProgreso = resource.PanelProgreso;
  Meter = resource.Meter;
  FTerceros = std::make_unique<TTarvelTable>(nullptr);
  DbTerceros = FTerceros.get();
  DbTerceros->SetName("DbTerceros");
  CheckClientes->setText(QString::fromStdString(MenuTitleOf("Menu_Clientes", "C&lientes") + " : "));
  CheckProveedores->setText(QString::fromStdString(MenuTitleOf("Menu_Proveedores", "&Proveedores") + " : "));
  PanelProgreso->hide();
  B_Aceptar001->setEnabled(false);
  connect(CheckClientes, &QCheckBox::toggled, this, [this] { CheckClick(); });
  connect(CheckProveedores, &QCheckBox::toggled, this, [this] { CheckClick(); });
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Aceptar001Click(); }); });
  connect(B_Salir005, &QPushButton::clicked, this, [this] { Close(); });
}

TQuenzGenerarTercerosForm::~TQuenzGenerarTercerosForm() = default;

bool TQuenzGenerarTercerosForm::ContabilidadInstalada(bool WithMessage) {
  return maintenance::ContabilidadInstalada(WithMessage);
}

void TQuenzGenerarTercerosForm::CheckClick() {
  B_Aceptar001->setEnabled(CheckClientes->isChecked() || CheckProveedores->isChecked());
}

void TQuenzGenerarTercerosForm::B_Aceptar001Click() {
  // 1.
  PanelProgreso->show();
  PanelProgreso->raise();
  shell::TClientesFiles* clients = shell::ClientesFiles();
  shell::TProveedoresFiles* suppliers = shell::ProveedoresFiles();
  // 5. whatever happens
  struct TThirdPartiesEnd {
    TQuenzGenerarTercerosForm* Form;
    shell::TClientesFiles* Clients;
    shell::TProveedoresFiles* Suppliers;
    ~TThirdPartiesEnd() {
      Form->B_Aceptar001->setEnabled(true);
      Form->PanelProgreso->hide();
      Form->DbTerceros->Close();
      Clients->ClientesCloseFiles();
      Suppliers->ProveedoresCloseFiles();
    }
  } end{this, clients, suppliers};
  clients->ClientesOpenFiles(false);
  suppliers->ProveedoresOpenFiles(false);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  DbTerceros->Close();
  files->OpenTable(DbTerceros, std::string(kThirdPartiesTable) + ".DAT", AccountingDataFolder(), files->k7DataBaseI,
                   true);
  B_Aceptar001->setEnabled(false);
  bool cancelled = false;
  FCreados = 0;
  TAccountingPressWatch watch(this);
  TThirdPartyHooks hooks;
  hooks.Meter = [this](int Percent) { Meter->setValue(Percent); };
  hooks.Cancel = [&watch] { return watch.CancelRequested(); };
  // 2, 3.
  if (CheckClientes->isChecked()) {
    Meter->setValue(0);
    FCreados += CopyThirdParties(*clients->FC_CLIENTE, "FC_", kThirdPartyClient, *DbTerceros, hooks, cancelled);
  }
  if (CheckProveedores->isChecked() && !cancelled) {
    Meter->setValue(0);
    FCreados += CopyThirdParties(*suppliers->FP_PROVEEDOR, "FP_", kThirdPartySupplier, *DbTerceros, hooks, cancelled);
  }
  // 4.
  ui::MessageDlg("Proceso concluido con éxito.\rFueron creados " + std::to_string(FCreados) + " nuevos terceros.",
                 ui::TMsgDlgType::mtInformation, ui::mbOK);
  Close();
}

}  // namespace tarvel::maintenance

#include "moc_QuenzGenerarTercerosForm.cpp"
