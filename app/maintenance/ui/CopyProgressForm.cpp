/*
 * Runs a copy or restore inside the window's own first activation. FormActivate calls the derived
 * class's RunWork once through the program's handler, then sets FWorkDone, and the timer started
 * in the constructor polls that flag to close the window. While the work runs it reports through
 * the ICopyProgress methods, which look up labels and bars by object name or open a message dialog
 * and return its answer.
 */
#include "app/maintenance/ui/CopyProgressForm.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <limits>

#include "app/shell/ui/HandlerGuard.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/Timer.h"

namespace tarvel::maintenance {
namespace {

// QProgressBar counts in int while the figures are 64-bit: 3000000000 becomes 2147483647, and a
// negative value becomes 0.
int ClampedInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

TCopyProgressForm::TCopyProgressForm(QWidget* owner) : ui::TForm(owner) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  Timer1 = new ui::TTimer(this);
  Timer1->SetInterval(500);
  Timer1->OnTimer = [this] {
    // A tick that arrives while the work has a dialog open finds the flag false and does nothing.
    if (FWorkDone) Close();
  };
  Timer1->SetEnabled(true);
}

void TCopyProgressForm::BindControls() {
  for (QProgressBar* bar : findChildren<QProgressBar*>()) {
    bar->setRange(0, 1);
    bar->setValue(0);
  }
}

QLabel* TCopyProgressForm::Label(const char* Name) const { return findChild<QLabel*>(QString::fromLatin1(Name)); }

void TCopyProgressForm::FormActivate() {
  if (FWorkStarted) return;
  // Set before the work starts, because a dialog opened by RunWork can hand activation back to
  // this window and bring control here again.
  FWorkStarted = true;
  shell::RunHandler([this] { RunWork(); });
  FWorkDone = true;
}

TAnswer TCopyProgressForm::Confirm(const std::string& Text, TQuestion Buttons) {
  ui::TMsgDlgButtons buttons = ui::mbOK;
  if (Buttons == TQuestion::OkCancel) buttons = ui::mbOK | ui::mbCancel;
  if (Buttons == TQuestion::YesNo) buttons = ui::mbYes | ui::mbNo;
  const int result = ui::MessageDlg(Text, ui::TMsgDlgType::mtConfirmation, buttons);
  switch (result) {
    case ui::mrOk: return TAnswer::Ok;
    case ui::mrYes: return TAnswer::Yes;
    case ui::mrNo: return TAnswer::No;
    // Cancel, or a dialog ended without a button, counts as a refusal: No for YesNo, Cancel for
    // the other kinds.
    default: return Buttons == TQuestion::YesNo ? TAnswer::No : TAnswer::Cancel;
  }
}

void TCopyProgressForm::Inform(const std::string& Text) {
  ui::MessageDlg(Text, ui::TMsgDlgType::mtInformation, ui::mbOK);
}

void TCopyProgressForm::Warn(const std::string& Text) { ui::MessageDlg(Text, ui::TMsgDlgType::mtWarning, ui::mbOK); }

void TCopyProgressForm::ShowFolders(const std::string& Source, const std::string& Target) {
  Label("D_Source")->setText(QString::fromStdString(Source));
  Label("D_Target")->setText(QString::fromStdString(Target));
}

void TCopyProgressForm::ShowToCopy(std::int64_t Files, std::int64_t Bytes) {
  Label("FileACopiar")->setText(QString::number(Files));
  Label("Totalacopiar")->setText(QString::fromStdString(KilobytesText(Bytes)));
}

void TCopyProgressForm::ShowCopiedBytes(std::int64_t Bytes) {
  Label("TotalCopiados")->setText(QString::fromStdString(KilobytesText(Bytes)));
}

void TCopyProgressForm::ShowCopiedFiles(std::int64_t Files) { Label("FilesCopiados")->setText(QString::number(Files)); }

void TCopyProgressForm::ShowMessage(int Line, const std::string& Text) {
  if (QLabel* label = Label(Line == 1 ? "Mensaje_Uno" : "Mensaje_Dos")) label->setText(QString::fromStdString(Text));
}

void TCopyProgressForm::ShowBar(int Bar, std::int64_t Position, std::int64_t Max) {
  auto* bar = findChild<QProgressBar*>(Bar == 1 ? QStringLiteral("ProgressBar1") : QStringLiteral("ProgressBar2"));
  if (!bar) return;
  // The maximum is at least 1, since a range of 0 to 0 turns a QProgressBar into a busy indicator.
  // Max 0 with Position 5 gives the range 0 to 1 and the value 1.
  bar->setRange(0, std::max(ClampedInt(Max), 1));
  bar->setValue(std::min(ClampedInt(Position), bar->maximum()));
}

void TCopyProgressForm::Repaint() { repaint(); }

}  // namespace tarvel::maintenance

#include "moc_CopyProgressForm.cpp"
