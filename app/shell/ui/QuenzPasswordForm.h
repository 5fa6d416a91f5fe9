#pragma once
// TQuenzPasswordForm ("Acceso Restringido"): the log-in window.
//
// Session start: create it, set ModuleNumber and ForgottenKeyAllowed; when
// UsersExist, set TerminateOnFailure, show it modally, read Result, free
// it. On success the session settings are loaded (TLoginSession) and the
// window closes 500 ms later (TimerPassword).
//
// Key prompt (another window asks for a key): create it, set the caption,
// empty and disable UserName, set CheckMode and ExpectedKey, set
// OnAccept to CheckExpectedKey; show it modally and read ClosingAllowed.
//
// Failures: three wrong keys are each answered with a warning, the third
// also shows "&Olvido Clave"; the fourth locks the program out and asks it
// to end (not in check mode). A refused module right shows its message and,
// with TerminateOnFailure, ends the program; so do "&Cancelar" and closing
// the window without success.
//
// Typed keys and answers are never shown, logged or put into a message.

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/core/LoginAttempts.h"
#include "app/shell/ui/EForm.h"

namespace Ui {
class TQuenzPasswordForm;
}

namespace tarvel::ui {
class TStatusBar;
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::shell {

class TLoginSession;

class TQuenzPasswordForm : public TEForm {
  Q_OBJECT
 public:
  explicit TQuenzPasswordForm(QWidget* owner);
  ~TQuenzPasswordForm() override;

  // Components.
  ui::TStatusBar* StatusBar1 = nullptr;
  ui::TTimer* TimerPassword = nullptr;

  // Window state (the failed attempts are counted by Attempts, which
  // takes the flags below when a check fails).
  TLoginAttempts Attempts;
  int FailedAttempts() const { return Attempts.Count(); }
  std::string ExpectedKey;
  bool Cancelled = false;
  bool ForgottenKeyAllowed = false;
  bool AnswerMode = false;
  bool Result = false;
  bool TerminateOnFailure = true;
  bool ClosingAllowed = false;
  bool CheckMode = false;
  int ModuleNumber = 0;
  bool UsersFileExists = false;
  bool UsersExist = false;

  // The accept button's action (B_Aceptar001Click unless replaced).
  std::function<void()> OnAccept;

  void TimerPasswordTimer();
  void CheckLogin();
  void CheckAnswer();
  void LoginFailed();
  void CheckExpectedKey();
  // For a check of one key: the key and the user name empty, the name
  // disabled.
  void AskKeyOnly();
  TLoginSession& Login() { return *FLogin; }

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& action) override;
  // Enter in the key entry accepts, as "&Aceptar" does; elsewhere Enter
  // moves to the next field (the base form's rule).
  bool DialogKey(int key, ui::TShiftState shift) override;

 private:
  void B_Aceptar001Click();
  void B_Cancelar002Click();
  void B_OlvidarClick();
  // Success: the user's settings, policies and folder (step 7).
  void Admit(bool byAnswer);
  // A refused log-in: the message and, when so set, the program's end.
  void Refuse(const std::string& message);
  void EndProgram();
  std::unique_ptr<TLoginSession> FLogin;
  bool FEnded = false;

 private:
  std::unique_ptr<Ui::TQuenzPasswordForm> ui;
};

// The login name of the process's user, at most 24 characters.
std::string ProcessUserName();

}  // namespace tarvel::shell
