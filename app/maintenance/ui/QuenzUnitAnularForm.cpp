/*
 * Finds a document by typed number or from a picker, shows its data and voids it after a typed
 * confirmation. Both ways in meet in BuscarDocumento, which stores the document's key in FFound
 * and only then enables the accept button. Changing the kind or series, or editing the number,
 * disables that button until another look-up succeeds. Confirm checks the answer and the reason,
 * then AnularDocumento builds the request, passes it to VoidDocument and reports the outcome.
 */
#include "app/maintenance/ui/QuenzUnitAnularForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "platform/os/DateTimeFormat.h"
#include "app/maintenance/core/VoidedInquiry.h"
#include "app/maintenance/ui/VoidingPicker.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/RadioColumns.h"
#include "ui_QuenzUnitAnularForm.h"

namespace tarvel::maintenance {

namespace {

QString AnularText(const std::string& Text) { return QString::fromStdString(Text); }

}  // namespace

TQuenzUnitAnularForm::TQuenzUnitAnularForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::QuenzUnitAnularForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  // The kinds in two columns.
  ui::SetRadioColumns(ui->RadioTipo, 2);
  LayOutVoidingKindRadio(*ui->RadioTipo);

  connect(ui->RadioTipo, &QGroupBox::clicked, this, [this] { shell::RunHandler([this] { RadioTipoClick(); }); });
  // The children are read once, so the radio buttons must exist by now. A change of choice toggles
  // two buttons, one off and one on; testing "on" handles it once.
  for (QObject* child : ui->RadioTipo->children())
    if (auto* b = qobject_cast<QAbstractButton*>(child))
      connect(b, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) shell::RunHandler([this] { RadioTipoClick(); });
      });
  // Qt emits activated only for the user's choice, so a series set from code does not clear the
  // document.
  connect(ui->EditSerie, &QComboBox::activated, this,
          [this](int) { shell::RunHandler([this] { LimpiarDocumento(); }); });
  // Likewise textEdited ignores setText, so filling the number from code leaves the button alone.
  connect(ui->EditDocumento, &QLineEdit::textEdited, this,
          [this](const QString&) { ui->B_Aceptar001->setEnabled(false); });
  connect(ui->EditDocumento, &QLineEdit::editingFinished, this,
          [this] { shell::RunHandler([this] { EditDocumentoExit(); }); });
  connect(ui->BInfo006, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { BInfo006Click(); }); });
  for (QPushButton* b : {ui->B_Aceptar001, ui->B_Salir005})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { B_Salir005Click(b); }); });
}

TQuenzUnitAnularForm::~TQuenzUnitAnularForm() = default;

void TQuenzUnitAnularForm::FormShow() {
  shell::TEForm::FormShow();
  Prefijo = "FCC_";
  RecoverInterruptedVoiding();
  FillSeries();
  ui->FrameAutorizacion->setVisible(false);
}

void TQuenzUnitAnularForm::FormClose(ui::TCloseAction& Action) {
  // Dropping the templates makes the next showing read them afresh. The separate flag lets an
  // empty list count as read.
  FTemplates.clear();
  FTemplatesRead = false;
  shell::TEForm::FormClose(Action);
}

void TQuenzUnitAnularForm::FillSeries() {
  ui->EditSerie->clear();
  // Entry 0 is the "no series" text even when no series exist, so index 0 can be selected in
  // either case.
  ui->EditSerie->addItem(QString::fromUtf8(kNoSeries));
  const std::vector<std::string> series = SeriesList();
  const bool inUse = !series.empty();
  for (const std::string& s : series) ui->EditSerie->addItem(AnularText(s));
  ui->LabelSerie->setVisible(inUse);
  ui->EditSerie->setVisible(inUse);
  ui->FrameSerie->setVisible(inUse);
  if (inUse && shell::SessionUser().Activar3D) ui->FrameSerie->setFrameShape(QFrame::NoFrame);
  ui->EditSerie->setCurrentIndex(0);
}

// With nothing chosen ItemIndex is below 0 and the first kind is taken: max(0, -1) = 0.
int TQuenzUnitAnularForm::Kind() const { return std::max(0, ui->RadioTipo->ItemIndex()); }

// isHidden tells whether the field itself was hidden; isVisible would also be false while the
// window is not shown.
bool TQuenzUnitAnularForm::SeriesInUse() const { return !ui->EditSerie->isHidden() && ui->EditSerie->isEnabled(); }

void TQuenzUnitAnularForm::RadioTipoClick() {
  LimpiarDocumento();
  Prefijo = VoidLedgerPrefix(Kind());
  // Disabling the field also makes SeriesInUse false, so look-ups and requests of the other kinds
  // go without a series.
  ui->EditSerie->setEnabled(IsSalesKind(Kind()));
}

void TQuenzUnitAnularForm::LimpiarDocumento() {
  ui->EditDocumento->clear();
  ui->EditDate->clear();
  ui->EditCliente->clear();
  ui->EditMonto->setText(QStringLiteral("0,00"));
  ui->Edit_Autorizacion->clear();
  // The key is cleared together with the button, so no voiding can start from an emptied form.
  FFound = 0;
  ui->B_Aceptar001->setEnabled(false);
  ui->EditDocumento->setFocus();
}

void TQuenzUnitAnularForm::EditDocumentoExit() {
  // a message of the look-up takes the focus: the field's leaving then is
  // not another look-up
  if (FLooking) return;
  FLooking = true;
  // Lowers the flag on every way out, exceptions included; left raised, it would block all later
  // look-ups.
  struct TLookingDone {
    bool& Flag;
    ~TLookingDone() { Flag = false; }
  } done{FLooking};
  std::string number = ui->EditDocumento->text().toStdString();
  if (number.empty()) return;
  if (IsSalesKind(Kind())) {
    // The field shows the filled number, so what is displayed is what is searched.
    number = ZeroFillDocument(number, shell::SessionSettings().LongitudDocumento);
    ui->EditDocumento->setText(AnularText(number));
  }
  BuscarDocumento(number, 0);
}

void TQuenzUnitAnularForm::BuscarDocumento(const std::string& Number, std::int32_t Autoincrement) {
  // Disabled first, so a look-up that throws leaves nothing to accept.
  ui->B_Aceptar001->setEnabled(false);
  const TVoidSeries series{SeriesInUse(), ui->EditSerie->currentText().toStdString()};
  const TFoundDocument found = maintenance::BuscarDocumento(Kind(), Number, Autoincrement, series);
  if (found.Autoincrement == 0) {
    ui::MessageDlg(QStringLiteral("Documento no encontrado."), ui::TMsgDlgType::mtInformation, ui::mbOK);
    LimpiarDocumento();
    return;
  }
  FFound = found.Autoincrement;
  ui->EditDate->setText(AnularText(FormatDateTime("ddddd", found.Date)));
  ui->EditCliente->setText(AnularText(found.Client));
  ui->EditMonto->setText(AnularText(VoidedAmountText(shell::CurrToReal(found.Amount), 2)));
  if (SeriesInUse()) {
    const QSignalBlocker quiet(ui->EditSerie);
    const int row = ui->EditSerie->findText(AnularText(found.Series));
    // findText gives -1 for a series not in the list, which selects entry 0. The selected text
    // later goes into the void request.
    ui->EditSerie->setCurrentIndex(found.Series.empty() || row < 0 ? 0 : row);
  }
  ui->B_Aceptar001->setEnabled(true);
  ui->MemoDetalle->setFocus();
}

void TQuenzUnitAnularForm::BInfo006Click() {
  const auto picked = PickVoidingDocument(this, IsSalesKind(Kind()), VoidTypeCode(Kind()),
                                          {"Title_Transferencia", "Title_Ajuste", "Title_Pedidos"});
  if (!picked) return;
  ui->EditDocumento->setText(AnularText(picked->Document));
  // The picker supplies the internal number as well; a typed number is searched with 0 in its
  // place.
  BuscarDocumento(picked->Document, picked->InternalNumber);
}

void TQuenzUnitAnularForm::B_Salir005Click(QPushButton* Sender) {
  if (ui::TagOf(Sender) == 1) {
    Close();
    return;
  }
  Confirm();
}

void TQuenzUnitAnularForm::Confirm() {
  QInputDialog box(this);
  box.setWindowTitle(QStringLiteral("Confirme su selección"));
  box.setLabelText(QStringLiteral("Escriba SI para confirmar la anulación del documento."));
  box.setTextValue(QStringLiteral("NO"));
  if (ui::RunDialogModal(box) != QDialog::Accepted) return;
  // The box starts at NO, so pressing OK alone does nothing. Case is ignored, "si" passes, but
  // spaces are not trimmed. Training mode stops here without a message.
  if (box.textValue().toUpper() != QStringLiteral("SI") || shell::SessionSettings().ModoEntrenamiento) return;
  // Only the first line counts: a reason that begins on the second line is refused.
  if (ui->MemoDetalle->toPlainText().section(QLatin1Char('\n'), 0, 0).trimmed().isEmpty()) {
    ui::MessageDlg(QStringLiteral("Incluya el motivo de la anulación."), ui::TMsgDlgType::mtInformation, ui::mbOK);
    return;
  }
  // Stays disabled after a refusal too, until the document is looked up again.
  ui->B_Aceptar001->setEnabled(false);
  AnularDocumento();
}

void TQuenzUnitAnularForm::AnularDocumento() {
  if (!FTemplatesRead) {
    FTemplates = LoadPostedTemplates();
    // Set after the load, so a load that throws is tried again next time.
    FTemplatesRead = true;
  }
  TVoidRequest request;
  request.Kind = Kind();
  request.Autoincrement = FFound;
  request.Series = {SeriesInUse(), ui->EditSerie->currentText().toStdString()};
  // At most seven lines go into the request; of nine, the last two are dropped.
  for (const QString& line : ui->MemoDetalle->toPlainText().split(QLatin1Char('\n')).mid(0, 7))
    request.Reason.push_back(line.toStdString());
  request.Templates = &FTemplates;
  request.Progress = [this](int Done, int Total) {
    // A call with Done at 0 opens the panel, centred across the form: widths 600 and 200 put it at
    // 200.
    if (Done == 0) {
      ui->MeterAnular->setValue(0);
      ui->PanelAnular->move((width() - ui->PanelAnular->width()) / 2, ui->PanelAnular->y());
      ui->PanelAnular->setVisible(true);
      repaint();
    }
    // Whole percent, rounded down: 3 of 8 gives 37. A Total of 0 shows 0 and avoids the division.
    ui->MeterAnular->setValue(Total > 0 ? Done * 100 / Total : 0);
  };
  // the check of the assembled lines, on the status bar's meter
  request.CheckProgress = [this](int Percent) {
    // A negative percentage is the signal to hide the meter.
    ui->MeterStatus->setVisible(Percent >= 0);
    if (Percent >= 0) ui->MeterStatus->setValue(Percent);
  };
  // Hides the panel when the method ends, by return or exception, hence after the outcome message
  // is closed.
  struct THidePanel {
    QFrame* Panel;
    ~THidePanel() { Panel->setVisible(false); }
  } hide{ui->PanelAnular};
  const TVoidResult result = VoidDocument(request);
  switch (result.Outcome) {
    // Outcomes other than Done return with the document still on the form; only Done goes on to
    // clear it.
    case TVoidOutcome::Posted:
      ui::MessageDlg(QString::fromUtf8(kPostedMessage), ui::TMsgDlgType::mtWarning, ui::mbOK);
      return;
    case TVoidOutcome::Refused:
    case TVoidOutcome::NotFound:
      ui::MessageDlg(QString::fromUtf8(kRefusedMessage) + AnularText(result.Reason), ui::TMsgDlgType::mtWarning,
                     ui::mbOK);
      return;
    case TVoidOutcome::Done:
      break;
  }
  ui::MessageDlg(QString::fromUtf8(kVoidDoneMessage), ui::TMsgDlgType::mtConfirmation, ui::mbOK);
  LimpiarDocumento();
}

}  // namespace tarvel::maintenance

#include "moc_QuenzUnitAnularForm.cpp"
