#pragma once
// Modal runs and the hooks through which tests answer them.
//
// Every modal window of the program (forms run by TForm::ShowModal, message
// dialogs, the print dialog) goes through TakeModalAnswer() first. When a
// test has queued an answer, the window is shown, the answer runs on it and
// its result ends the run; no event loop waits for a person. Without a
// queued answer the window runs its own modal event loop, unless strict
// mode is on (tests turn it on): then the run fails at once with
// std::logic_error instead of waiting forever.
//
// Tests that run the program as a process set TARVEL_MODAL_LOG to a file:
// every modal run without a queued answer then appends a line "name TAB
// caption TAB text" (the text of a message box; line breaks as "\n"), and
// a message box is answered with its default button at once, while other
// windows run as usual.
//
// Threads: main thread only, like every window.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/UiTypes.h"

class QWidget;
class QDialog;

namespace tarvel::ui {

// A queued answer: runs on the shown modal window and returns its modal
// result (mrNone lets what the function did to the window stand).
using TModalAnswer = std::function<int(QWidget& window)>;

// The next queued answer, taken out of the queue; empty when none is
// queued. A run without an answer in strict mode throws std::logic_error
// naming the window.
std::optional<TModalAnswer> TakeModalAnswer(const QWidget& window);

// Runs a platform dialog modally (through a queued answer when there is
// one). Returns the dialog's result code (QDialog::Accepted / Rejected, or
// the answer's value).
int RunDialogModal(QDialog& dialog);

namespace testing {

// Queues an answer for the next modal window or message dialog.
void AnswerNextModal(int modalResult);
void AnswerNextModal(TModalAnswer answer);
// Answers still queued.
std::size_t PendingModalAnswers();
void ClearModalAnswers();
// Strict mode: a modal run without a queued answer throws.
void SetStrictModals(bool strict);

// One message dialog as shown.
struct TShownMessage {
  QString Caption;
  QString Text;
  TMsgDlgType Kind = TMsgDlgType::mtWarning;
  TMsgDlgButtons Buttons = 0;
  int HelpContext = 0;
  int Result = mrNone;
};
// The message dialogs shown since the last ClearShownMessages().
const std::vector<TShownMessage>& ShownMessages();
void ClearShownMessages();
void RecordShownMessage(const TShownMessage& message);

}  // namespace testing
}  // namespace tarvel::ui
