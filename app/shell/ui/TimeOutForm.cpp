/*
 * Counts down in a small window and then closes the program's main form. ShowTimeOutOnce makes the
 * window, FormCreate starts the one-second timer, and each tick lowers the number until the time
 * is up. TimeOutForm() points to the running countdown and keeps a second one from opening;
 * closing or destroying the window clears it.
 */
#include "app/shell/ui/TimeOutForm.h"

#include <QLabel>
#include <QPushButton>

#include "app/shell/ui/ApplicationHooks.h"
#include "platform/os/Format.h"
#include "platform/ui/Timer.h"
#include "ui_TTimeOutForm.h"

namespace tarvel::shell {

int& TimeOutSeconds() {
  static int seconds = 15;
  return seconds;
}

bool& InactivityTimeOut() {
  static bool active = true;
  return active;
}

int& InactivityInterval() {
  // 300000 ms are five minutes.
  static int ms = 300000;
  return ms;
}

QPointer<TTimeOutForm>& TimeOutForm() {
  static QPointer<TTimeOutForm> form;
  return form;
}

void ShowTimeOutOnce() {
  if (TimeOutForm()) return;
  auto* countdown = ui::TForm::Create<TTimeOutForm>(nullptr);
  TimeOutForm() = countdown;
  countdown->Show();
}

TTimeOutForm::TTimeOutForm(QWidget* owner) : ui::TForm(owner), ui(std::make_unique<Ui::TTimeOutForm>()) {
  ui->setupUi(this);
  // No border icons, a single border.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  ClockTimer = new ui::TTimer(this);
  ClockTimer->setObjectName(QStringLiteral("ClockTimer"));
  // Stays off until FormCreate has set Length and Count.
  ClockTimer->SetEnabled(false);
  ClockTimer->SetInterval(1000);
  ClockTimer->OnTimer = [this] { ClockTimerTick(); };
  connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

TTimeOutForm::~TTimeOutForm() {
  // Clears the pointer only when it means this window, so another countdown isn't forgotten.
  if (TimeOutForm() == this) TimeOutForm() = nullptr;
}

void TTimeOutForm::FormCreate() {
  TimeOutForm() = this;
  Length = TimeOutSeconds();
  ui->LabelTime->setText(QString::fromStdString(os::Format("%3d", {Length})));
  Count = 0;
  ClockTimer->SetEnabled(true);
}

void TTimeOutForm::ClockTimerTick() {
  ++Count;
  ui->LabelTime->setText(QString::fromStdString(os::Format("%3d", {Length - Count})));
  // With 15 seconds the fifteenth tick shows 0 and ends the count; a length of zero or less ends
  // at the first tick.
  if (Count >= Length) {
    ClockTimer->SetEnabled(false);
    Close();
    if (ui::TForm* main = ApplicationHooks().MainForm) {
      // The tag is set before Close(), so the main form already has it while closing.
      main->SetTag(kCloseWithoutQuestions);
      main->Close();
    }
  }
}

void TTimeOutForm::FormClose(ui::TCloseAction& action) {
  ClockTimer->SetEnabled(false);
  action = ui::TCloseAction::caFree;
  TimeOutForm() = nullptr;
}

}  // namespace tarvel::shell

#include "moc_TimeOutForm.cpp"
