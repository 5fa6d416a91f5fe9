/*
 * Turns a set of button flags into a Qt message box, runs it modally and maps the outcome back to
 * a modal result. One table drives both ends: MessageDlg reads it to add the buttons and again
 * afterwards to find the result of the clicked one. Once the run has returned, the dialog is
 * recorded with its result for tests to inspect.
 */
#include "platform/ui/MessageDialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <array>

#include "platform/ui/ModalRun.h"

namespace tarvel::ui {
namespace {

struct TButtonInfo {
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Standard;
  const char* Text;
  int Result;
};

// Row order matters: the first requested row becomes the default button, so No and Cancel together
// default to No. Each row needs a standard button of its own because clicks are looked up by it;
// YesToAll belongs to mbAll, so mbYesToAll uses SaveAll.
constexpr std::array<TButtonInfo, 11> kButtons{{
    {mbYes, QMessageBox::Yes, "&Sí", mrYes},
    {mbNo, QMessageBox::No, "&No", mrNo},
    {mbOK, QMessageBox::Ok, "Aceptar", mrOk},
    {mbCancel, QMessageBox::Cancel, "Cancelar", mrCancel},
    {mbAbort, QMessageBox::Abort, "&Abortar", mrAbort},
    {mbRetry, QMessageBox::Retry, "&Reintentar", mrRetry},
    {mbIgnore, QMessageBox::Ignore, "&Ignorar", mrIgnore},
    {mbAll, QMessageBox::YesToAll, "&Todos", mrAll},
    {mbNoToAll, QMessageBox::NoToAll, "N&o a todos", mrNoToAll},
    {mbYesToAll, QMessageBox::SaveAll, "Sí a &todos", mrYesToAll},
    {mbHelp, QMessageBox::Help, "A&yuda", mrNone},
}};

QMessageBox::Icon IconOf(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

// A lone carriage return is a line break on the platform.
QString DisplayText(QString text) {
  // Pairs go first: replacing lone returns first would turn "a\r\nb" into two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

}  // namespace

QString MessageDlgCaption(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Advertencia");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Información");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirmar");
    case TMsgDlgType::mtCustom: break;
  }
  return QString();
}

int MessageDlg(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext) {
  QMessageBox box(IconOf(kind), MessageDlgCaption(kind), DisplayText(text));
  box.setObjectName(QStringLiteral("MessageDlg"));
  box.setTextFormat(Qt::PlainText);
  QAbstractButton* first = nullptr;
  for (const auto& b : kButtons) {
    if (!(buttons & b.Button)) continue;
    QPushButton* button = box.addButton(b.Standard);
    button->setText(QString::fromUtf8(b.Text));
    if (!first) first = button;
  }
  // Process tests running with a modal log also answer the box by clicking this default button.
  if (first) box.setDefaultButton(static_cast<QPushButton*>(first));

  int code = RunDialogModal(box);
  int result = mrCancel;
  // A click outranks the run's code, which after a normal exec() is a Qt button value and not a
  // modal result. The code counts only without a click, as when a test queues mrYes directly.
  if (QAbstractButton* clicked = box.clickedButton()) {
    for (const auto& b : kButtons) {
      if (box.standardButton(clicked) == b.Standard) result = b.Result;
    }
  } else if (code >= mrOk && code <= mrYesToAll) {
    result = code;  // an answer given as a modal result
  }
  testing::RecordShownMessage({box.windowTitle(), box.text(), kind, buttons, helpContext, result});
  return result;
}

int MessageDlg(const std::string& utf8Text, TMsgDlgType kind, TMsgDlgButtons buttons,
               int helpContext) {
  return MessageDlg(QString::fromStdString(utf8Text), kind, buttons, helpContext);
}

}  // namespace tarvel::ui
