/*
 * Runs the copy of clients and suppliers into the accounting third-party table from a small
 * dialog. The two check boxes decide whether the accept button is enabled and also which of the
 * two walks run. The accept handler opens the source files and the target table, gives
 * CopyThirdParties one hook for the meter and one for the cancel question, and adds up what both
 * walks return. One cancelled flag passes through both walks, and a guard object puts the window
 * back and closes the tables however the handler ends.
 */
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

TQuenzGenerarTercerosForm::TQuenzGenerarTercerosForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzGenerarTercerosForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // FTerceros owns the table and DbTerceros is a plain pointer to it, valid as long as the form
  // lives. The table stays closed until a run opens it.
  FTerceros = std::make_unique<TTarvelTable>(nullptr);
  DbTerceros = FTerceros.get();
  DbTerceros->SetName("DbTerceros");
  ui->CheckClientes->setText(QString::fromStdString(MenuTitleOf("Menu_Clientes", "C&lientes") + " : "));
  ui->CheckProveedores->setText(QString::fromStdString(MenuTitleOf("Menu_Proveedores", "&Proveedores") + " : "));
  ui->PanelProgreso->hide();
  ui->B_Aceptar001->setEnabled(false);
  connect(ui->CheckClientes, &QCheckBox::toggled, this, [this] { CheckClick(); });
  connect(ui->CheckProveedores, &QCheckBox::toggled, this, [this] { CheckClick(); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { B_Aceptar001Click(); }); });
  connect(ui->B_Salir005, &QPushButton::clicked, this, [this] { Close(); });
}

TQuenzGenerarTercerosForm::~TQuenzGenerarTercerosForm() = default;

bool TQuenzGenerarTercerosForm::ContabilidadInstalada(bool WithMessage) {
  return maintenance::ContabilidadInstalada(WithMessage);
}

void TQuenzGenerarTercerosForm::CheckClick() {
  // One checked box is enough; with both cleared there is nothing to copy and the button goes off.
  ui->B_Aceptar001->setEnabled(ui->CheckClientes->isChecked() || ui->CheckProveedores->isChecked());
}

void TQuenzGenerarTercerosForm::B_Aceptar001Click() {
  // The progress panel over the window while the copy runs.
  ui->PanelProgreso->show();
  ui->PanelProgreso->raise();
  shell::TClientesFiles* clients = shell::ClientesFiles();
  shell::TProveedoresFiles* suppliers = shell::ProveedoresFiles();
  // Whatever happens: the button back, the panel hidden, every table
  // opened here closed.
  struct TThirdPartiesEnd {
    TQuenzGenerarTercerosForm* Form;
    shell::TClientesFiles* Clients;
    shell::TProveedoresFiles* Suppliers;
    // The guard is declared before the tables are opened, so an exception from an open or a copy
    // also ends here. It is destroyed after the watch and the hooks declared below it.
    ~TThirdPartiesEnd() {
      Form->ui->B_Aceptar001->setEnabled(true);
      Form->ui->PanelProgreso->hide();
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
  ui->B_Aceptar001->setEnabled(false);
  bool cancelled = false;
  FCreados = 0;
  // The Cancel hook holds a reference to this watch, so it has to outlive both copies.
  TAccountingPressWatch watch(this);
  TThirdPartyHooks hooks;
  hooks.Meter = [this](int Percent) { ui->Meter->setValue(Percent); };
  hooks.Cancel = [&watch] { return watch.CancelRequested(); };
  // Clients first, then suppliers, each from its own start of the meter.
  if (ui->CheckClientes->isChecked()) {
    ui->Meter->setValue(0);
    FCreados += CopyThirdParties(*clients->FC_CLIENTE, "FC_", kThirdPartyClient, *DbTerceros, hooks, cancelled);
  }
  // A cancel during the clients leaves the flag set and the suppliers are skipped.
  if (ui->CheckProveedores->isChecked() && !cancelled) {
    ui->Meter->setValue(0);
    FCreados += CopyThirdParties(*suppliers->FP_PROVEEDOR, "FP_", kThirdPartySupplier, *DbTerceros, hooks, cancelled);
  }
  ui::MessageDlg("Proceso concluido con éxito.\rFueron creados " + std::to_string(FCreados) + " nuevos terceros.",
                 ui::TMsgDlgType::mtInformation, ui::mbOK);
  // The guard still runs after this call and uses the form's widgets.
  Close();
}

}  // namespace tarvel::maintenance

#include "moc_QuenzGenerarTercerosForm.cpp"
