#include "platform/ui/ModalRun.h"

#include "platform/ui/Form.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <deque>
#include <stdexcept>

namespace tarvel::ui {
namespace {

std::deque<TModalAnswer>& Answers() {
  static std::deque<TModalAnswer> answers;
  return answers;
}
bool GStrict = false;
std::vector<testing::TShownMessage>& Messages() {
  static std::vector<testing::TShownMessage> messages;
  return messages;
}

}  // namespace

// The record of modal runs for tests that drive the program as a process
// (TARVEL_MODAL_LOG names the file): a line per run with the window's name,
// caption and, for a message box, its text; a message box is then answered
// with its default button, every other window runs as usual.
static std::optional<TModalAnswer> RecordForProcessTests(const QWidget& window) {
  const char* path = std::getenv("TARVEL_MODAL_LOG");
  if (!path || !*path) return std::nullopt;
  auto* box = qobject_cast<const QMessageBox*>(&window);
  QString line = window.objectName() + '\t' + window.windowTitle() + '\t' + (box ? box->text() : QString());
  line.replace('\n', QStringLiteral("\\n"));
  QFile log(QString::fromLocal8Bit(path));
  if (log.open(QIODevice::Append | QIODevice::Text)) log.write((line + '\n').toUtf8());
  log.close();
  if (!box) return std::nullopt;
  return TModalAnswer([](QWidget& w) {
    auto& b = static_cast<QMessageBox&>(w);
    if (QPushButton* button = b.defaultButton()) button->click();
    return static_cast<int>(QDialog::Accepted);
  });
}

std::optional<TModalAnswer> TakeModalAnswer(const QWidget& window) {
  auto& answers = Answers();
  if (answers.empty()) {
    if (auto recorded = RecordForProcessTests(window)) return recorded;
    if (GStrict) {
      throw std::logic_error("modal window without a queued answer: " +
                             window.objectName().toStdString() + " \"" +
                             window.windowTitle().toStdString() + "\"");
    }
    return std::nullopt;
  }
  TModalAnswer answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

int RunDialogModal(QDialog& dialog) {
  auto answer = TakeModalAnswer(dialog);
  // The window under the dialog is activated again before the run returns.
  QPointer<TForm> previous = TForm::BeginModalActivation();
  struct TGiveBack {
    QPointer<TForm>& Previous;
    ~TGiveBack() { TForm::EndModalActivation(Previous); }
  } giveBack{previous};
  if (!answer) return dialog.exec();
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  QApplication::processEvents();
  int result = (*answer)(dialog);
  if (dialog.isVisible()) dialog.hide();
  return result;
}

namespace testing {

void AnswerNextModal(int modalResult) {
  Answers().push_back([modalResult](QWidget&) { return modalResult; });
}
void AnswerNextModal(TModalAnswer answer) { Answers().push_back(std::move(answer)); }
std::size_t PendingModalAnswers() { return Answers().size(); }
void ClearModalAnswers() { Answers().clear(); }
void SetStrictModals(bool strict) { GStrict = strict; }

const std::vector<TShownMessage>& ShownMessages() { return Messages(); }
void ClearShownMessages() { Messages().clear(); }
void RecordShownMessage(const TShownMessage& message) { Messages().push_back(message); }

}  // namespace testing
}  // namespace tarvel::ui
