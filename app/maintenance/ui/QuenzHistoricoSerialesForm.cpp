/*
 * Asks for a cut-off date and hands the move of the processed serials to TSerialHistory. Showing
 * the window first runs the recovery and then proposes a date twelve months before the working
 * date. The date text drives the start button, and the start handler checks that there are live
 * rows, asks for confirmation, turns the text into a date and runs the move with hooks tied to the
 * progress panel.
 */
#include "app/maintenance/ui/QuenzHistoricoSerialesForm.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/maintenance/core/HistoryRules.h"
#include "app/maintenance/ui/HistoryProgress.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/os/DateTimeCore.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzHistoricoSerialesForm.h"

namespace tarvel::maintenance {

namespace {

// "dd/mm/yyyy" of a day count.
QString SerialesDateText(double Date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(Date, y, m, d);
  return QString::asprintf("%02d/%02d/%04d", d, m, y);
}

// The working date ("dd/mm/yyyy") less twelve months (the last day of the
// month when the day is not in it).
QString SerialesDefaultCut(const std::string& Working) {
  int d = 0, m = 0, y = 0;
  if (std::sscanf(Working.c_str(), "%d/%d/%d", &d, &m, &y) != 3) return {};
  TDateTime result = 0;
  // Lowers the day until the date exists: 29/02/2024 tries 29/02/2023, which fails, and then gives
  // 28/02/2023. A month that is out of range fails for each day and gives an empty text.
  for (int day = d; day > 0; --day)
    if (TryEncodeDate(y - 1, m, day, result)) return SerialesDateText(result);
  return {};
}

}  // namespace

TQuenzHistoricoSerialesForm::TQuenzHistoricoSerialesForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzHistoricoSerialesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->PanelProgress->hide();
  ui->B_Iniciar015->setEnabled(false);
  connect(ui->EditDesde, &QLineEdit::textChanged, this, [this] { EditDesdeChange(); });
  connect(ui->B_Iniciar015, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { B_Iniciar015Click(); }); });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, [this] { Close(); });
}

TQuenzHistoricoSerialesForm::~TQuenzHistoricoSerialesForm() = default;

void TQuenzHistoricoSerialesForm::FormShow() {
  TEForm::FormShow();
  if (shell::SistemaFiles() != nullptr) TSerialHistory(*shell::SistemaFiles()).Recover();
  // The working date, today's while the session has none.
  const std::string& working = shell::SessionSettings().FechaTrabajo;
  // Setting a non-empty text fires textChanged, and EditDesdeChange then enables the start button.
  ui->EditDesde->setText(SerialesDefaultCut(working.empty() ? shell::CommonSettings().FallbackDateText : working));
}

void TQuenzHistoricoSerialesForm::EditDesdeChange() { ui->B_Iniciar015->setEnabled(!ui->EditDesde->text().isEmpty()); }

void TQuenzHistoricoSerialesForm::MostrarProgreso(bool Visible, int Maximum, const std::string& Text) {
  ShowHistoryProgress(ui->PanelProgress, ui->LabelMensaje, ui->PBar, Visible, Maximum, Text);
}

void TQuenzHistoricoSerialesForm::B_Iniciar015Click() {
  TSerialHistory mover(*shell::SistemaFiles());
  if (mover.LiveRows() == 0) {
    ShowStandardMessage(9);
    return;
  }
  // No and Cancel count the same: anything but Yes leaves the serials where they are.
  if (ui::MessageDlg("Pasar al histórico los seriales procesados antes del " + ui->EditDesde->text().toStdString() +
                         "." + "\r" + "Confirme su selección ?",
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo | ui::mbCancel) != ui::mrYes)
    return;
  // The button needs just some text; here it must also be a date, otherwise nothing is moved.
  const std::optional<double> cut = ui->EditDesde->Date();
  if (!cut) return;
  mover.Hooks = HistoryProgressHooks(TestHooks, ui->PanelProgress, ui->LabelMensaje, ui->PBar);
  // When the move did not succeed, the date and the button stay as they are, so the user can start
  // again.
  if (!ShowMoveResult(*this, mover.Historizar(*cut))) return;
  ui->EditDesde->clear();
  ui->B_Iniciar015->setEnabled(false);
}

}  // namespace tarvel::maintenance

#include "moc_QuenzHistoricoSerialesForm.cpp"
