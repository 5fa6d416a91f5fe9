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
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/RadioColumns.h"
#include "ui_QuenzUnitAnularForm.h"

namespace tarvel::maintenance {

namespace {

QString AnularText(const std::string& Text) { return QString::fromStdString(Text); }

}  // namespace

TQuenzUnitAnularForm::TQuenzUnitAnularForm(QWidget* owner) : shell::TEForm(owner) {
  Ui::QuenzUnitAnularForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  RadioTipo = resource.RadioTipo;
  EditDocumento = resource.EditDocumento;
  EditDate = resource.EditDate;
  EditCliente = resource.EditCliente;
  EditMonto = resource.EditMonto;
  Edit_Autorizacion = resource.Edit_Autorizacion;
  EditSerie = resource.EditSerie;
  MemoDetalle = resource.MemoDetalle;
  BInfo006 = resource.BInfo006;
  B_Aceptar001 = resource.B_Aceptar001;
  B_Salir005 = resource.B_Salir005;
  FrameSerie = resource.FrameSerie;
  FrameAutorizacion = resource.FrameAutorizacion;
  PanelAnular = resource.PanelAnular;
  LabelSerie = resource.LabelSerie;
  MeterAnular = resource.MeterAnular;
  MeterStatus = resource.MeterStatus;
  // The kinds in two columns.
  ui::SetRadioColumns(RadioTipo, 2);
  LayOutVoidingKindRadio(*RadioTipo);

  connect(RadioTipo, &QGroupBox::clicked, this, [this] { shell::RunHandler([this] { RadioTipoClick(); }); });
  for (QObject* child : RadioTipo->children())
    if (auto* b = qobject_cast<QAbstractButton*>(child))
      connect(b, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) shell::RunHandler([this] { RadioTipoClick(); });
      });
  connect(EditSerie, &QComboBox::activated, this, [this](int) { shell::RunHandler([this] { LimpiarDocumento(); }); });
  connect(EditDocumento, &QLineEdit::textEdited, this, [this](const QString&) { B_Aceptar001->setEnabled(false); });
  connect(EditDocumento, &QLineEdit::editingFinished, this,
          [this] { shell::RunHandler([this] { EditDocumentoExit(); }); });
  connect(BInfo006, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { BInfo006Click(); }); });
  for (QPushButton* b : {B_Aceptar001, B_Salir005})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { B_Salir005Click(b); }); });
}

TQuenzUnitAnularForm::~TQuenzUnitAnularForm() = default;

void TQuenzUnitAnularForm::FormShow() {
  shell::TEForm::FormShow();
  Prefijo = "FCC_";
  RecoverInterruptedVoiding();
  FillSeries();
  FrameAutorizacion->setVisible(false);
}

void TQuenzUnitAnularForm::FormClose(ui::TCloseAction& Action) {
  FTemplates.clear();
  FTemplatesRead = false;
  shell::TEForm::FormClose(Action);
}

void TQuenzUnitAnularForm::FillSeries() {
  EditSerie->clear();
  EditSerie->addItem(QString::fromUtf8(kNoSeries));
  const std::vector<std::string> series = SeriesList();
  const bool inUse = !series.empty();
  for (const std::string& s : series) EditSerie->addItem(AnularText(s));
  LabelSerie->setVisible(inUse);
  EditSerie->setVisible(inUse);
  FrameSerie->setVisible(inUse);
  if (inUse && shell::SessionUser().Activar3D) FrameSerie->setFrameShape(QFrame::NoFrame);
  EditSerie->setCurrentIndex(0);
}

int TQuenzUnitAnularForm::Kind() const { return std::max(0, RadioTipo->ItemIndex()); }

bool TQuenzUnitAnularForm::SeriesInUse() const { return !EditSerie->isHidden() && EditSerie->isEnabled(); }

void TQuenzUnitAnularForm::RadioTipoClick() {
  LimpiarDocumento();
  Prefijo = VoidLedgerPrefix(Kind());
  EditSerie->setEnabled(IsSalesKind(Kind()));
}

void TQuenzUnitAnularForm::LimpiarDocumento() {
  EditDocumento->clear();
  EditDate->clear();
  EditCliente->clear();
  EditMonto->setText(QStringLiteral("0,00"));
  Edit_Autorizacion->clear();
  FFound = 0;
  B_Aceptar001->setEnabled(false);
  EditDocumento->setFocus();
}

void TQuenzUnitAnularForm::EditDocumentoExit() {
  // a message of the look-up takes the focus: the field's leaving then is
  // not another look-up
  if (FLooking) return;
  FLooking = true;
  struct TLookingDone {
    bool& Flag;
    ~TLookingDone() { Flag = false; }
  } done{FLooking};
  std::string number = EditDocumento->text().toStdString();
  if (number.empty()) return;
  if (IsSalesKind(Kind())) {
    number = ZeroFillDocument(number, shell::SessionSettings().LongitudDocumento);
    EditDocumento->setText(AnularText(number));
  }
  BuscarDocumento(number, 0);
}

void TQuenzUnitAnularForm::BuscarDocumento(const std::string& Number, std::int32_t Autoincrement) {
  B_Aceptar001->setEnabled(false);
  const TVoidSeries series{SeriesInUse(), EditSerie->currentText().toStdString()};
  const TFoundDocument found = maintenance::BuscarDocumento(Kind(), Number, Autoincrement, series);
  if (found.Autoincrement == 0) {
    ui::MessageDlg(QStringLiteral("Documento no encontrado."), ui::TMsgDlgType::mtInformation, ui::mbOK);
    LimpiarDocumento();
    return;
  }
  FFound = found.Autoincrement;
  EditDate->setText(AnularText(FormatDateTime("ddddd", found.Date)));
  EditCliente->setText(AnularText(found.Client));
  EditMonto->setText(AnularText(VoidedAmountText(shell::CurrToReal(found.Amount), 2)));
  if (SeriesInUse()) {
    const QSignalBlocker quiet(EditSerie);
    const int row = EditSerie->findText(AnularText(found.Series));
    EditSerie->setCurrentIndex(found.Series.empty() || row < 0 ? 0 : row);
  }
  B_Aceptar001->setEnabled(true);
  MemoDetalle->setFocus();
}

void TQuenzUnitAnularForm::BInfo006Click() {
  const auto picked = PickVoidingDocument(this, IsSalesKind(Kind()), VoidTypeCode(Kind()),
                                          {"Title_Transferencia", "Title_Ajuste", "Title_Pedidos"});
  if (!picked) return;
  EditDocumento->setText(AnularText(picked->Document));
  BuscarDocumento(picked->Document, picked->InternalNumber);
}

void TQuenzUnitAnularForm::B_Salir005Click(QPushButton* Sender) {
  if (Sender->property("tag").toInt() == 1) {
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
  if (box.textValue().toUpper() != QStringLiteral("SI") || shell::SessionSettings().ModoEntrenamiento) return;
  if (MemoDetalle->toPlainText().section(QLatin1Char('\n'), 0, 0).trimmed().isEmpty()) {
    ui::MessageDlg(QStringLiteral("Incluya el motivo de la anulación."), ui::TMsgDlgType::mtInformation, ui::mbOK);
    return;
  }
  B_Aceptar001->setEnabled(false);
  AnularDocumento();
}

void TQuenzUnitAnularForm::AnularDocumento() {
  if (!FTemplatesRead) {
    FTemplates = LoadPostedTemplates();
    FTemplatesRead = true;
  }
  TVoidRequest request;
  request.Kind = Kind();
  request.Autoincrement = FFound;
  request.Series = {SeriesInUse(), EditSerie->currentText().toStdString()};
  for (const QString& line : MemoDetalle->toPlainText().split(QLatin1Char('\n')).mid(0, 7))
    request.Reason.push_back(line.toStdString());
  request.Templates = &FTemplates;
  request.Progress = [this](int Done, int Total) {
    if (Done == 0) {
      MeterAnular->setValue(0);
      PanelAnular->move((width() - PanelAnular->width()) / 2, PanelAnular->y());
      PanelAnular->setVisible(true);
      repaint();
    }
    MeterAnular->setValue(Total > 0 ? Done * 100 / Total : 0);
  };
  // the check of the assembled lines, on the status bar's meter
  request.CheckProgress = [this](int Percent) {
    MeterStatus->setVisible(Percent >= 0);
    if (Percent >= 0) MeterStatus->setValue(Percent);
  };
  struct THidePanel {
    QFrame* Panel;
    ~THidePanel() { Panel->setVisible(false); }
  } hide{PanelAnular};
  const TVoidResult result = VoidDocument(request);
  switch (result.Outcome) {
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
