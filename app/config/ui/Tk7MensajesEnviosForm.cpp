/*
 * Turns a phone list into check boxes and, on request, writes one outbox row for each box that is
 * visible and checked. FormShow opens the table and stores each number as its box's tool tip,
 * where Send reads it back. The phone list must therefore be set before the window is shown, and
 * the table stays open until FormClose. A successful Send disables its button and
 * MemoDetalleChange enables it again, so a second click cannot queue the same text twice.
 */
#include "app/config/ui/Tk7MensajesEnviosForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "app/config/core/SmsOutbox.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/SystemInfo.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "ui_Tk7MensajesEnviosForm.h"

namespace tarvel::config {
namespace {

// The program's working date (the session's, else the routines' fallback
// date), today when neither reads as a date.
TDateTime WorkingDate() {
  // The first text that reads as a date in the current format settings wins, so the session's date
  // goes before the fallback. An empty or unreadable text just moves on to the next.
  for (const std::string& text : {shell::SessionSettings().FechaTrabajo, shell::CommonSettings().FallbackDateText}) {
    TDateTime date = 0;
    if (!text.empty() && TryStrToDate(text, date, GetFormatSettings())) return date;
  }
  return Today();
}

// The computer's network name as a 16-character buffer holds it.
std::string MachineName() { return os::ComputerName().substr(0, 16); }

}  // namespace

Tk7MensajesEnviosForm::Tk7MensajesEnviosForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::Tk7MensajesEnviosForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  QCheckBox* boxes[] = {ui->CheckPhone1, ui->CheckPhone2, ui->CheckPhone3, ui->CheckPhone4,
                        ui->CheckPhone5};
  // Both arrays hold five boxes, so kSmsPhoneBoxes must not exceed five.
  for (int i = 0; i < kSmsPhoneBoxes; ++i) CheckPhone[i] = boxes[i];
  ui->MemoDetalle->setTabChangesFocus(true);
  TMensajesMov = std::make_unique<TTarvelTable>(nullptr);
  connect(ui->B_Iniciar015, &QPushButton::clicked, this, [this] { B_Iniciar015Click(ui->B_Iniciar015); });
  // Both buttons share one handler, which tells them apart by the pointer passed here.
  connect(ui->B_Cancel002, &QPushButton::clicked, this, [this] { B_Iniciar015Click(ui->B_Cancel002); });
  connect(ui->MemoDetalle, &QPlainTextEdit::textChanged, this, [this] { MemoDetalleChange(); });
}

// Defined here, where the Ui class and TTarvelTable are complete types; the header only declares
// them, and unique_ptr needs the full type to delete its object.
Tk7MensajesEnviosForm::~Tk7MensajesEnviosForm() = default;

void Tk7MensajesEnviosForm::FormShow() {
  TEForm::FormShow();
  const shell::TFolderSettings& f = shell::FolderSettings();
  if (shell::TSistemaFiles* files = shell::SistemaFiles())
    files->OpenTable(TMensajesMov.get(), "SMensajeriaMov" + f.ExtensionTabla, f.DirectorioBase + f.DirectorioDatos,
                     files->k7DataBaseI, true);
  const std::vector<TSmsPhone> phones = SmsPhones(FPhoneList);
  // Seven entries fill five boxes and the last two are ignored; two entries leave three boxes
  // hidden. Send skips hidden boxes, whatever their check state.
  for (int i = 0; i < kSmsPhoneBoxes; ++i) {
    if (i < static_cast<int>(phones.size())) {
      CheckPhone[i]->setText(QString::fromStdString(phones[i].Title));
      CheckPhone[i]->setToolTip(QString::fromStdString(phones[i].Phone));
      CheckPhone[i]->setChecked(true);
    } else {
      CheckPhone[i]->hide();
    }
  }
  FocusWithHint(ui->MemoDetalle);
}

void Tk7MensajesEnviosForm::FormClose(ui::TCloseAction& action) {
  TEForm::FormClose(action);
  TMensajesMov->Close();
}

void Tk7MensajesEnviosForm::MemoDetalleChange() {
  // The memo's maximum length: what goes past it is not taken.
  const QString text = ui->MemoDetalle->toPlainText();
  if (text.size() > kSmsTextLength) {
    // Without the blocker, setPlainText would emit textChanged and enter this method again.
    QSignalBlocker quiet(ui->MemoDetalle);
    ui->MemoDetalle->setPlainText(text.left(kSmsTextLength));
    // setPlainText puts the cursor at the start, so someone typing at the limit would otherwise
    // continue in front of the text.
    ui->MemoDetalle->moveCursor(QTextCursor::End);
  }
  SetControlEnabled(ui->B_Iniciar015, true);
}

void Tk7MensajesEnviosForm::B_Iniciar015Click(QPushButton* Sender) {
  if (Sender == ui->B_Cancel002) {
    Close();
    return;
  }
  Send();
}

void Tk7MensajesEnviosForm::Send() {
  bool any = false;
  for (QCheckBox* box : CheckPhone) any = any || (!box->isHidden() && box->isChecked());
  if (!any) {
    ui::MessageDlg(std::string("Debe indicar un destinatario para el mensaje."), ui::TMsgDlgType::mtInformation,
                   ui::mbOK);
    return;
  }
  // Blanks and line breaks alone count as no text. The button can be enabled over an empty memo,
  // so the check has to be made here.
  if (ui->MemoDetalle->toPlainText().trimmed().isEmpty()) {
    ui::MessageDlg(std::string("Debe indicar un texto para el mensaje."), ui::TMsgDlgType::mtInformation, ui::mbOK);
    return;
  }
  // Blocks further clicks while rows are written. Both ways out, the normal end and the catch
  // block, must enable the window again.
  setEnabled(false);
  int written = 0;
  try {
    // Text, date and machine are worked out once, so the rows of one message agree in them; the
    // time is taken anew for each row.
    const std::string text = SmsText(ui->MemoDetalle->toPlainText().toStdString());
    const TDateTime date = WorkingDate();
    const std::string machine = MachineName();
    for (QCheckBox* box : CheckPhone) {
      if (box->isHidden() || !box->isChecked()) continue;
      TTarvelTable& t = *TMensajesMov;
      t.Insert();
      t.FieldByName("FSMS_ORIGENMENSAJE")->SetAsInteger(FMessageOrigin);
      t.FieldByName("FSMS_STATUSMENSAJE")->SetAsInteger(0);
      t.FieldByName("FSMS_CODEMENSAJE")->SetAsInteger(0);
      t.FieldByName("FSMS_FECHAMENSAJE")->SetAsDateTime(date);
      const TDateTime now = Now();
      // A TDateTime counts days, with the time as the fraction, so subtracting the whole part
      // leaves the time alone: 46000.75 becomes 0.75, which is 18:00.
      t.FieldByName("FSMS_HORAMENSAJE")->SetAsDateTime(now - std::floor(now));
      t.FieldByName("FSMS_TEXTOMENSAJE")->SetAsString(text);
      t.FieldByName("FSMS_CODEBENEFICIARIO")->SetAsString(FRecipientCode);
      t.FieldByName("FSMS_TELEFONODESTINO")->SetAsString(box->toolTip().toStdString());
      t.FieldByName("FSMS_USUARIOMSG")->SetAsString(shell::SessionSettings().NombreUsuario);
      t.FieldByName("FSMS_EQUIPO")->SetAsString(machine);
      t.Post();
      ++written;
    }
  } catch (...) {
    setEnabled(true);
    throw;  // the program-wide handler reports it; rows already posted stay
  }
  if (written > 0) {
    SetControlEnabled(ui->B_Iniciar015, false);
    ui::MessageDlg(std::string("Mensaje enviado a la bandeja de salida con éxito."), ui::TMsgDlgType::mtInformation,
                   ui::mbOK);
  }
  // The send button stays disabled, because Qt does not enable a child that was disabled on its
  // own when its parent is enabled.
  setEnabled(true);
}

}  // namespace tarvel::config

#include "moc_Tk7MensajesEnviosForm.cpp"
