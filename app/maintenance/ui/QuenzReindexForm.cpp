/*
 * Runs the chosen maintenance groups from a checked list and shows their progress in a panel. The
 * list's row numbers double as the group numbers handed to TTableMaintenance, apart from one row
 * that starts TSystemCheck. CreateModo has to come before a run, since Iniciar works with the
 * FCatalogo it builds. Iniciar attaches hooks that write to the labels and the bar, and a local
 * guard restores the panel and the tables however the run ends.
 */
#include "app/maintenance/ui/QuenzReindexForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "app/maintenance/core/SystemCheck.h"
#include "app/maintenance/core/TableMaintenance.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzReindexForm.h"

namespace tarvel::maintenance {

TQuenzReindexForm::TQuenzReindexForm(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::TQuenzReindexForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->PanelBack->hide();
  for (QPushButton* b : {ui->Marcar026, ui->Desmarcar010, ui->B_Iniciar015, ui->B_Cancelar005})
    connect(b, &QPushButton::clicked, this,
            [this, b] { shell::RunHandler([this, b] { Marcar026Click(ui::TagOf(b)); }); });
}

// Defined here, where Ui::TQuenzReindexForm is complete, because unique_ptr needs the full type to
// delete it.
TQuenzReindexForm::~TQuenzReindexForm() = default;

void TQuenzReindexForm::CreateModo(std::uint8_t Mode) {
  FModo = Mode;
  if (FModo == 0) {
    LlenarGrupos();
    // LlenarGrupos leaves its items unchecked, so the checks can only be set after it.
    for (int i = 0; i < ui->ListFiles->count(); ++i) ui->ListFiles->item(i)->setCheckState(Qt::Checked);
  }
  FCatalogo = CrearCatalogo();
}

void TQuenzReindexForm::LlenarGrupos() {
  ui->ListFiles->clear();
  for (const std::string& text : GroupListItems()) {
    // Giving the list as parent appends the item and makes the list its owner, so a refill's
    // clear() deletes it.
    auto* item = new QListWidgetItem(QString::fromStdString(text), ui->ListFiles);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void TQuenzReindexForm::FormShow() {
  TEForm::FormShow();
  ui->Check_Asociado->setVisible(shell::SessionSettings().ActivarCodigoUnico);
}

void TQuenzReindexForm::Marcar026Click(int Tag) {
  switch (Tag) {
    case 0:
    case 1:
      for (int i = 0; i < ui->ListFiles->count(); ++i)
        ui->ListFiles->item(i)->setCheckState(Tag == 0 ? Qt::Checked : Qt::Unchecked);
      break;
    case 2: Iniciar(); break;
    case 3: Close(); break;
    default: break;
  }
}

void TQuenzReindexForm::Iniciar() {
  shell::TSistemaFiles& files = *shell::SistemaFiles();
  TTableMaintenance maintenance(files, FCatalogo);
  maintenance.ReconnectDatabase();
  bool any = false;
  for (int i = 0; i < ui->ListFiles->count(); ++i) any = any || ui->ListFiles->item(i)->checkState() == Qt::Checked;
  if (!any) {
    // The reconnection closed the system tables: they open again.
    files.SistemaOpenFiles();
    return;
  }
  // The count restarts only once something is checked; the early return above keeps the previous
  // run's figure.
  FProcesados = 0;
  maintenance.Optimizar = ui->CheckOptimizar->isChecked();
  maintenance.Hooks.OnTable = [this](const std::string& Title, int Count) {
    ui->Mensaje_Uno->setText(QString::fromStdString(Title));
    ui->FileACopiar->setText(QString::number(Count));
    FProcesados = Count;
    // The run holds the main thread, so the labels are repainted at once instead of waiting for
    // the event loop.
    ui->Mensaje_Uno->repaint();
    ui->FileACopiar->repaint();
    QApplication::processEvents();
  };
  maintenance.Hooks.OnMessage = [this](const std::string& Text) {
    ui->Mensaje_Uno->setText(QString::fromStdString(Text));
    ui->Mensaje_Uno->repaint();
  };
  maintenance.Hooks.OnProgressStart = [this](int Maximum) {
    ui->ProgressBarFiles->setMaximum(Maximum);
    ui->ProgressBarFiles->setValue(0);
  };
  maintenance.Hooks.OnProgressStep = [this] {
    // Extra steps stop at the maximum: with a maximum of 3, a step at 3 gives min(4, 3) = 3.
    ui->ProgressBarFiles->setValue(std::min(ui->ProgressBarFiles->value() + 1, ui->ProgressBarFiles->maximum()));
  };
  ui->PanelBack->show();
  ui->PanelBack->repaint();
  struct TAfterRun {
    TQuenzReindexForm& F;
    shell::TSistemaFiles& Files;
    // Runs on a normal return and on an exception from the run. The exclusive setting is cleared
    // before the tables reopen, and a failed reopening is swallowed because an exception leaving a
    // destructor ends the program.
    ~TAfterRun() {
      F.ui->PanelBack->hide();
      shell::DataSettings().AperturaExclusiva = false;
      try {
        Files.SistemaOpenFiles();
      } catch (...) {
      }
    }
  } after{*this, files};
  // This group runs whatever the checks say, ahead of the listed ones.
  maintenance.MantenerGrupo(kGroupOtros);
  for (int i = 0; i < ui->ListFiles->count(); ++i) {
    if (ui->ListFiles->item(i)->checkState() != Qt::Checked) continue;
    if (i == kSystemCheckItem) {
      TSystemCheck check(files);
      check.Hooks.OnTable = [this](const std::string& Name, int Records) {
        // A negative count becomes 0, and Qt draws the range 0 to 0 as a busy bar.
        ui->ProgressBarFiles->setMaximum(std::max(Records, 0));
        ui->ProgressBarFiles->setValue(0);
        ui->Mensaje_Uno->setText(QString::fromStdString(Name));
        ui->Mensaje_Uno->repaint();
      };
      check.Hooks.OnStep = maintenance.Hooks.OnProgressStep;
      check.ChequearSistema();
    } else {
      maintenance.MantenerGrupo(i);
    }
  }
  if (ui->Check_Asociado->isChecked()) maintenance.ReconstruirCodigoUnico();
  FProcesados = maintenance.Count();
  ui::MessageDlg(std::string("Operación concluida con éxito."), ui::TMsgDlgType::mtInformation, ui::mbOK);
}

}  // namespace tarvel::maintenance

#include "moc_QuenzReindexForm.cpp"
