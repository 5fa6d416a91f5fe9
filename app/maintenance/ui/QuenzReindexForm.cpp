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
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzReindexForm.h"

namespace tarvel::maintenance {

TQuenzReindexForm::TQuenzReindexForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzReindexForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ListFiles = resource.ListFiles;
  Marcar026 = resource.Marcar026;
  Desmarcar010 = resource.Desmarcar010;
  B_Iniciar015 = resource.B_Iniciar015;
  B_Cancelar005 = resource.B_Cancelar005;
  CheckOptimizar = resource.CheckOptimizar;
  Check_Asociado = resource.Check_Asociado;
  PanelBack = resource.PanelBack;
  Mensaje_Uno = resource.Mensaje_Uno;
  FileACopiar = resource.FileACopiar;
  ProgressBarFiles = resource.ProgressBarFiles;
  PanelBack->hide();
  for (QPushButton* b : {Marcar026, Desmarcar010, B_Iniciar015, B_Cancelar005})
    connect(b, &QPushButton::clicked, this,
            [this, b] { shell::RunHandler([this, b] { Marcar026Click(b->property("tag").toInt()); }); });
}

TQuenzReindexForm::~TQuenzReindexForm() = default;

void TQuenzReindexForm::CreateModo(std::uint8_t Mode) {
  FModo = Mode;
  if (FModo == 0) {
    LlenarGrupos();
    for (int i = 0; i < ListFiles->count(); ++i) ListFiles->item(i)->setCheckState(Qt::Checked);
  }
  FCatalogo = CrearCatalogo();
}

void TQuenzReindexForm::LlenarGrupos() {
  ListFiles->clear();
  for (const std::string& text : GroupListItems()) {
    auto* item = new QListWidgetItem(QString::fromStdString(text), ListFiles);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void TQuenzReindexForm::FormShow() {
  TEForm::FormShow();
  Check_Asociado->setVisible(shell::SessionSettings().ActivarCodigoUnico);
}

void TQuenzReindexForm::Marcar026Click(int Tag) {
  switch (Tag) {
    case 0:
    case 1:
      for (int i = 0; i < ListFiles->count(); ++i) ListFiles->item(i)->setCheckState(Tag == 0 ? Qt::Checked : Qt::Unchecked);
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
  for (int i = 0; i < ListFiles->count(); ++i) any = any || ListFiles->item(i)->checkState() == Qt::Checked;
  if (!any) {
    // The reconnection closed the system tables: they open again.
    files.SistemaOpenFiles();
    return;
  }
  FProcesados = 0;
  maintenance.Optimizar = CheckOptimizar->isChecked();
  maintenance.Hooks.OnTable = [this](const std::string& Title, int Count) {
    Mensaje_Uno->setText(QString::fromStdString(Title));
    FileACopiar->setText(QString::number(Count));
    FProcesados = Count;
    Mensaje_Uno->repaint();
    FileACopiar->repaint();
    QApplication::processEvents();
  };
  maintenance.Hooks.OnMessage = [this](const std::string& Text) {
    Mensaje_Uno->setText(QString::fromStdString(Text));
    Mensaje_Uno->repaint();
  };
  maintenance.Hooks.OnProgressStart = [this](int Maximum) {
    ProgressBarFiles->setMaximum(Maximum);
    ProgressBarFiles->setValue(0);
  };
  maintenance.Hooks.OnProgressStep = [this] {
    ProgressBarFiles->setValue(std::min(ProgressBarFiles->value() + 1, ProgressBarFiles->maximum()));
  };
  PanelBack->show();
  PanelBack->repaint();
  struct TAfterRun {
    TQuenzReindexForm& F;
    shell::TSistemaFiles& Files;
    ~TAfterRun() {
      F.PanelBack->hide();
      shell::DataSettings().AperturaExclusiva = false;
      try {
        Files.SistemaOpenFiles();
      } catch (...) {
      }
    }
  } after{*this, files};
  maintenance.MantenerGrupo(kGroupOtros);
  for (int i = 0; i < ListFiles->count(); ++i) {
    if (ListFiles->item(i)->checkState() != Qt::Checked) continue;
    if (i == kSystemCheckItem) {
      TSystemCheck check(files);
      check.Hooks.OnTable = [this](const std::string& Name, int Records) {
        ProgressBarFiles->setMaximum(std::max(Records, 0));
        ProgressBarFiles->setValue(0);
        Mensaje_Uno->setText(QString::fromStdString(Name));
        Mensaje_Uno->repaint();
      };
      check.Hooks.OnStep = maintenance.Hooks.OnProgressStep;
      check.ChequearSistema();
    } else {
      maintenance.MantenerGrupo(i);
    }
  }
  if (Check_Asociado->isChecked()) maintenance.ReconstruirCodigoUnico();
  FProcesados = maintenance.Count();
  ui::MessageDlg(std::string("Operación concluida con éxito."), ui::TMsgDlgType::mtInformation, ui::mbOK);
}

}  // namespace tarvel::maintenance

#include "moc_QuenzReindexForm.cpp"
