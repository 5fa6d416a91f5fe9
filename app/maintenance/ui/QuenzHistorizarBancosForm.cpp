/*
 * Moves closed reconciliation periods of one bank account to history in three steps: pick the
 * account, tick the periods, start the move. EditDesde holds the account, ListConcilia the periods
 * and EditHasta the accepted choice, and a change of account clears what follows from it. Whether
 * ListConcilia is enabled serves as shared state: enabled means that its rows belong to the
 * account shown. TBankHistory does the move itself, and also the recovery when the window is
 * shown.
 */
#include "app/maintenance/ui/QuenzHistorizarBancosForm.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "app/maintenance/core/HistoryRules.h"
#include "app/maintenance/ui/HistoryProgress.h"
#include "app/maintenance/core/MaintenanceCatalogue.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzHistorizarBancosForm.h"

namespace tarvel::maintenance {

TQuenzHistorizarBancosForm::TQuenzHistorizarBancosForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzHistorizarBancosForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->PanelConcilia->hide();
  ui->PanelProgress->hide();
  ui->ListConcilia->setEnabled(false);
  ui->B_Iniciar015->setEnabled(false);
  for (QPushButton* b : {ui->DetalleCategoria006, ui->DetalleAutorizados006})
    connect(b, &QPushButton::clicked, this,
            [this, b] { shell::RunHandler([this, b] { DetalleCategoria006Click(ui::TagOf(b)); }); });
  connect(ui->EditDesde, &QLineEdit::textChanged, this, [this] { EditDesdeChange(); });
  connect(ui->ListConcilia, &QListWidget::itemChanged, this, [this](QListWidgetItem* i) { ListConciliaClickCheck(i); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { B_Aceptar001Click(); }); });
  connect(ui->B_Iniciar015, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { B_Iniciar015Click(); }); });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, [this] { Close(); });
}

TQuenzHistorizarBancosForm::~TQuenzHistorizarBancosForm() = default;

void TQuenzHistorizarBancosForm::FormShow() {
  TEForm::FormShow();
  if (shell::SistemaFiles() != nullptr) TBankHistory(*shell::SistemaFiles()).Recover();
}

void TQuenzHistorizarBancosForm::FormCloseQuery(bool& CanClose) {
  TEForm::FormCloseQuery(CanClose);
  // While the period panel is up the window refuses to close; accepting a valid choice hides the
  // panel. A refusal by the base class is kept.
  if (CanClose) CanClose = ui->PanelConcilia->isHidden();
}

void TQuenzHistorizarBancosForm::DetalleCategoria006Click(int Tag) {
  if (Tag == 0) {
    SeleccionarBanco();
  } else if (ui->ListConcilia->isEnabled()) {
    // The rows were already read for this account, so the panel comes back with the ticks the user
    // left.
    ui->PanelConcilia->show();
  } else {
    CargarConciliaciones();
  }
}

void TQuenzHistorizarBancosForm::SeleccionarBanco() {
  auto made = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kBanksWindowClass, this);
  if (!made) return;
  made.Form->SetCaption(QString::fromStdString(MenuTitleOf("Menu_Bancos", "&Bancos")));
  made.Window->SetHideDetails(true);
  made.Window->OpenInquiry(true, "");
  const std::string key = made.Window->ChosenKey();
  // An empty key means that nothing was chosen and the account stays. Choosing the same account
  // again does not change the text, so textChanged is not fired and the loaded periods are kept.
  if (!key.empty()) ui->EditDesde->setText(QString::fromStdString(key));
}

void TQuenzHistorizarBancosForm::EditDesdeChange() {
  ui->EditHasta->clear();
  ui->B_Iniciar015->setEnabled(false);
  // Marks the loaded periods as belonging to another account: the next click on the periods button
  // reads them again instead of just showing the panel.
  ui->ListConcilia->setEnabled(false);
}

// Setting the check state fires itemChanged and enters this method again; the nested call finds
// the row checked and stops there.
void TQuenzHistorizarBancosForm::ListConciliaClickCheck(QListWidgetItem* Item) {
  // The first listed reconciliation always takes part.
  if (ui->ListConcilia->row(Item) == 0 && Item->checkState() != Qt::Checked) Item->setCheckState(Qt::Checked);
}

void TQuenzHistorizarBancosForm::MostrarProgreso(bool Visible, int Maximum, const std::string& Text) {
  ShowHistoryProgress(ui->PanelProgress, ui->LabelMensaje, ui->PBar, Visible, Maximum, Text);
}

void TQuenzHistorizarBancosForm::CargarConciliaciones() {
  const shell::TFolderSettings& folders = shell::FolderSettings();
  const std::string folder = folders.DirectorioBase + folders.DirectorioDatos;
  if (!os::FileExists(os::NativePath(folder + "SConciliacion.DAT")) || ui->EditDesde->text().isEmpty()) {
    ui::MessageDlg("No existen " + MenuTitleOf("Menu_Bancos", "&Bancos") + " seleccionados.",
                   ui::TMsgDlgType::mtConfirmation, ui::mbOK);
    return;
  }
  TTarvelTable conciliacion(nullptr);
  shell::SistemaFiles()->OpenTable(&conciliacion, "SConciliacion.DAT", folder, nullptr, true);
  // Declared after the table, so it closes it while it still exists, on the early returns and on
  // an exception as well.
  struct TCloseList {
    TQuenzHistorizarBancosForm& F;
    TTarvelTable& T;
    ~TCloseList() {
      F.ui->PanelProgress->hide();
      T.Close();
    }
  } close{*this, conciliacion};
  const std::string bank = ui->EditDesde->text().toStdString();
  // The same account as lower and upper limit leaves just its own reconciliations in the walk.
  conciliacion.SetRange({data::TVariant(bank)}, {data::TVariant(bank)});
  if (conciliacion.IsEmpty()) {
    ShowStandardMessage(9);
    return;
  }
  // Filling the list changes flags and check states, which would call ListConciliaClickCheck in
  // the middle of the load.
  ui->ListConcilia->blockSignals(true);
  ui->ListConcilia->clear();
  const int rows = conciliacion.RecordCount();
  // Short lists load without the panel: 10 rows show nothing, 11 show it.
  if (rows > 10) MostrarProgreso(true, rows, "Leyendo...");
  for (conciliacion.First(); !conciliacion.Eof(); conciliacion.Next()) {
    // A reconciliation that already names a data folder has been archived and is not offered
    // again.
    if (conciliacion.FieldByName("FAC_DIRDATOS")->AsString().empty()) {
      // The list given as parent takes the item and owns it. The text is more than a caption:
      // Marcadas reads the reconciliation number back from it and B_Aceptar001Click takes its
      // first ten characters.
      auto* item = new QListWidgetItem(
          QString::fromStdString(PeriodItemText(conciliacion.FieldByName("FAC_FECHA")->AsString(),
                                                conciliacion.FieldByName("FAC_DESCRIPCION")->AsString(),
                                                conciliacion.FieldByName("FAC_NOOPERACION")->AsInteger())),
          ui->ListConcilia);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    ui->PBar->setValue(std::min(ui->PBar->value() + 1, ui->PBar->maximum()));
  }
  ui->ListConcilia->blockSignals(false);
  if (ui->ListConcilia->count() == 0) {
    ShowStandardMessage(9);
    return;
  }
  ui->ListConcilia->setEnabled(true);
  // Signals are on again and the list has at least one row. The first period starts checked, and
  // ListConciliaClickCheck keeps it so.
  ui->ListConcilia->item(0)->setCheckState(Qt::Checked);
  ui->PanelConcilia->move(ui->PanelConcilia->x(), 8);
  ui->PanelConcilia->show();
}

// Returns the numbers in list order, parsed from the item texts, so PeriodItemText and
// PeriodNumberOf have to agree on the format.
std::vector<std::int64_t> TQuenzHistorizarBancosForm::Marcadas() const {
  std::vector<std::int64_t> numbers;
  for (int i = 0; i < ui->ListConcilia->count(); ++i)
    if (ui->ListConcilia->item(i)->checkState() == Qt::Checked)
      numbers.push_back(PeriodNumberOf(ui->ListConcilia->item(i)->text().toStdString()));
  return numbers;
}

void TQuenzHistorizarBancosForm::B_Aceptar001Click() {
  std::vector<bool> checked;
  for (int i = 0; i < ui->ListConcilia->count(); ++i)
    checked.push_back(ui->ListConcilia->item(i)->checkState() == Qt::Checked);
  // With three periods, the ticks yes, yes, no form a run without a gap; yes, no, yes do not and
  // are refused. The panel then stays open for a correction.
  if (!ConsecutiveChoice(checked)) {
    ui::MessageDlg(std::string("Es necesario que los períodos marcados sean consecutivos."),
                   ui::TMsgDlgType::mtConfirmation, ui::mbOK);
    return;
  }
  ui->PanelConcilia->hide();
  QString text;
  // Position i in checked is row i of the list. Each chosen period adds its first ten characters
  // and a comma, the last one too.
  for (int i = 0; i < ui->ListConcilia->count(); ++i)
    if (checked[i]) text += ui->ListConcilia->item(i)->text().left(10) + ",";
  ui->EditHasta->setText(text);
  ui->B_Iniciar015->setEnabled(!text.isEmpty());
}

void TQuenzHistorizarBancosForm::B_Iniciar015Click() {
  if (ui::MessageDlg("Pasar al historico las operaciones que corresponden al \r" + ui->EditHasta->text().toStdString() +
                         ". Confirme su selección ?",
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo | ui::mbCancel) != ui::mrYes)
    return;
  TBankHistory mover(*shell::SistemaFiles());
  mover.Hooks = HistoryProgressHooks(TestHooks, ui->PanelProgress, ui->LabelMensaje, ui->PBar);
  // The ticks are read again here. They still match the accepted text, because the panel is hidden
  // and a change of the account would have disabled this button.
  if (!ShowMoveResult(*this, mover.Historizar(ui->EditDesde->text().toStdString(), Marcadas()))) return;
  // The moved periods must not be offered again, so the list is marked as stale and the next click
  // on the periods button reads the table anew.
  ui->ListConcilia->setEnabled(false);
  ui->EditHasta->clear();
  ui->B_Iniciar015->setEnabled(false);
}

}  // namespace tarvel::maintenance

#include "moc_QuenzHistorizarBancosForm.cpp"
