/*
 * Asks for a user's key and decides whether the program goes on. The accept button calls OnAccept,
 * which by default leads to CheckLogin: the login session looks up the user, checks access to the
 * module, and the form then goes to Admit, Refuse or LoginFailed. A forgotten key switches the
 * same field and button to answering the user's question. FormCreate must have made the session
 * before any of this. ClosingAllowed records that closing is legitimate; without it FormClose may
 * end the program.
 */
#include "app/shell/ui/QuenzPasswordForm.h"

#include <pwd.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/LoginSession.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/MenuImages.h"
#include "app/shell/ui/UtilityDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_TQuenzPasswordForm.h"

namespace tarvel::shell {
namespace {

constexpr const char* kNoInstalado =
    "El sistema no se encuentra instalado. Los archivos  de la aplicación no han sido creados en el directorio "
    "especificado por el administrador de la aplicación.";
constexpr const char* kBloqueado =
    "El acceso al sistema ha sido bloqueado. Ha superado el máximo número de intentos para introducir la clave.";
constexpr const char* kClaveIncorrecta = "Usuario no registrado o clave incorrecta. Intente de nuevo.";
constexpr const char* kClaveIncorrectaPrompt = "Clave incorrecta. Intente de nuevo.";

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

// Takes the account of the effective user id and falls back on USER when that gives no name. The
// cut to 24 is made on decoded characters, since cutting the bytes could split a letter in UTF-8.
std::string ProcessUserName() {
  std::string name;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) name = pw->pw_name;
  if (name.empty())
    if (const char* user = std::getenv("USER")) name = user;
  std::u32string chars = Utf8::Decode(name);
  if (chars.size() > 24) chars.resize(24);
  return Utf8::Encode(chars);
}

TQuenzPasswordForm::TQuenzPasswordForm(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::TQuenzPasswordForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
  setObjectName(QStringLiteral("QuenzPasswordForm"));
  // The padlocks are the theme's pictures; without them nothing shows.
  const std::pair<QLabel*, const char*> padlocks[] = {{ui->ImageLock, "changes-prevent"}, {ui->ImageUnLock, "changes-allow"}};
  for (const auto& [label, name] : padlocks) {
    label->clear();
    const QIcon icon = ThemeIcon(QString::fromLatin1(name));
    if (!icon.isNull()) label->setPixmap(icon.pixmap(label->size()));
    label->setAlignment(Qt::AlignCenter);
  }
  StatusBar1 = new ui::TStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setGeometry(0, height() - 20, width(), 20);
  TimerPassword = new ui::TTimer(this);
  TimerPassword->setObjectName(QStringLiteral("TimerPassword"));
  // Stays off until Admit starts it; the half second is the time the open padlock remains on
  // screen before the window closes.
  TimerPassword->SetEnabled(false);
  TimerPassword->SetInterval(500);
  TimerPassword->OnTimer = [this] { TimerPasswordTimer(); };
  setFixedSize(size());
  // The key entry works in upper case.
  connect(ui->UsersKey, &QLineEdit::textEdited, this, [this](const QString& text) {
    // setText moves the cursor to the end, so its place is kept and restored to let the user type
    // in the middle. The signal used comes only from user edits, so setText does not set it off
    // again.
    const int pos = ui->UsersKey->cursorPosition();
    ui->UsersKey->setText(text.toUpper());
    ui->UsersKey->setCursorPosition(pos);
  });
  // Only the default action. The button looks up OnAccept at the moment of the click, so it can be
  // replaced after construction.
  OnAccept = [this] { B_Aceptar001Click(); };
  // Errors raised by the checks are shown as the program-wide handler does.
  auto guarded = [this](void (TQuenzPasswordForm::*handler)()) {
    return [this, handler] {
      try {
        (this->*handler)();
      } catch (const Exception& e) {
        ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtError, ui::mbOK);
      }
    };
  };
  // Written out instead of using guarded, which takes a method pointer and could not follow a
  // replaced OnAccept.
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] {
    try {
      OnAccept();
    } catch (const Exception& e) {
      ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtError, ui::mbOK);
    }
  });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, guarded(&TQuenzPasswordForm::B_Cancelar002Click));
  connect(ui->B_Olvidar, &QPushButton::clicked, this, guarded(&TQuenzPasswordForm::B_OlvidarClick));
}

TQuenzPasswordForm::~TQuenzPasswordForm() = default;

void TQuenzPasswordForm::FormCreate() {
  TEForm::FormCreate();
  FNoTaxpayerLookup = true;
  Result = false;
  // Set again on creation, so a caller that wants to survive a refusal has to clear it after this
  // has run.
  TerminateOnFailure = true;
  TSistemaFiles* files = SistemaFiles();
  // The login session is built on a reference to these files, so there is no way to go on without
  // them.
  if (files == nullptr) throw DebugMessages("TQuenzPasswordForm: no central data module");
  FLogin = std::make_unique<TLoginSession>(*files);
  UsersFileExists = FLogin->UsersFileExists();
  if (UsersFileExists) {
    UsersExist = FLogin->OpenSystemTables();
  } else {
    ui::MessageDlg(std::string(kNoInstalado), ui::TMsgDlgType::mtError, ui::mbOK);
    TerminateApplication();
  }
}

void TQuenzPasswordForm::FormShow() {
  TEForm::FormShow();
  // Reset on each showing, so that an earlier admission does not cover the next closing.
  ClosingAllowed = false;
  ui->UserName->setText(QString::fromStdString(ProcessUserName()));
  // With an expected key only the key itself is asked for, so the name and its surroundings are
  // hidden. ExpectedKey has to be set before the form is shown.
  if (!ExpectedKey.empty()) {
    ui->Label_Password->hide();
    ui->UserName->hide();
    ui->Shape1->hide();
    ui->UsersKey->setFocus();
  }
}

// Plain Enter in the key field acts as the accept button, provided the button is visible and
// enabled. It goes through click(), so OnAccept and the error handling apply as with the mouse.
// Other keys go to the base form.
bool TQuenzPasswordForm::DialogKey(int key, ui::TShiftState shift) {
  if (key == ui::VK_RETURN && !(shift & (ui::ssAlt | ui::ssCtrl | ui::ssShift)) && ActiveControl() == ui->UsersKey &&
      ui->B_Aceptar001->isVisible() && ui->B_Aceptar001->isEnabled()) {
    ui->B_Aceptar001->click();
    return true;
  }
  return TEForm::DialogKey(key, shift);
}

void TQuenzPasswordForm::B_Aceptar001Click() {
  // The button's tag chooses its role: 0 checks the login and 1 just closes the window. Other
  // values do nothing.
  if (ui::TagOf(ui->B_Aceptar001) == 0) CheckLogin();
  else if (ui::TagOf(ui->B_Aceptar001) == 1) Close();
}

void TQuenzPasswordForm::CheckLogin() {
  const std::string typed = Text(ui->UsersKey);
  if (AnswerMode) {
    CheckAnswer();
    return;
  }
  // The key finds the user and the name is compared afterwards, only if one was found. Both
  // failures end in the same message, so the user is not told which of the two was wrong.
  if (!FLogin->FindUserByKey(typed) || !FLogin->NameMatches(Text(ui->UserName))) {
    LoginFailed();
    return;
  }
  std::string message;
  // Starts as false, so a conversion error in the check cannot lead on to Admit.
  bool allowed = false;
  try {
    allowed = FLogin->CheckModule(ModuleNumber, message);
  } catch (const EConvertError&) {
    RaiseDebugMessage(0);  // an unreadable working date
  }
  if (!allowed) {
    Refuse(message);
    return;
  }
  Admit(false);
}

// Takes over the user before loading the session settings and policies. After an answer the window
// closes at once, and neither the exchange factor nor the data folder is touched. After a key it
// stays open until the timer closes it.
void TQuenzPasswordForm::Admit(bool byAnswer) {
  Result = true;
  FLogin->TakeUser();
  if (!byAnswer) FLogin->UpdateExchangeFactor();
  FLogin->LoadSessionSettings();
  FLogin->LoadUserPolicies(true);
  // Has to come before the window closes, or FormClose would treat a successful login as an
  // abandoned one.
  ClosingAllowed = true;
  if (byAnswer) {
    Close();
    return;
  }
  // Holds back painting so that the two padlocks change places in one step.
  setUpdatesEnabled(false);
  TimerPassword->SetEnabled(true);
  ui->ImageUnLock->show();
  ui->ImageLock->hide();
  setUpdatesEnabled(true);
  FLogin->ReopenDataFolder(Text(ui->UsersKey));
}

void TQuenzPasswordForm::Refuse(const std::string& message) {
  BeepExclamation();
  ui::MessageDlg(message, ui::TMsgDlgType::mtError, ui::mbOK);
  // With TerminateOnFailure off the window simply stays open for another try.
  if (TerminateOnFailure) EndProgram();
}

void TQuenzPasswordForm::EndProgram() {
  // One cancelled login can come here twice, first from the button and then from FormClose, so
  // only the first call ends the program.
  if (FEnded) return;
  FEnded = true;
  TerminateApplication();
}

void TQuenzPasswordForm::LoginFailed() {
  // The flags are copied at each failure and not once at creation, because they can change while
  // the form is alive; AnswerMode does so in B_OlvidarClick.
  Attempts.CheckMode = CheckMode;
  Attempts.TerminateOnFailure = TerminateOnFailure;
  Attempts.ForgottenKeyAllowed = ForgottenKeyAllowed;
  Attempts.AnswerMode = AnswerMode;
  const TAttemptOutcome outcome = Attempts.Fail();
  BeepExclamation();
  if (outcome.LockOut) {
    ui::MessageDlg(std::string(kBloqueado), ui::TMsgDlgType::mtWarning, ui::mbOK);
    SistemaFiles()->SistemaCloseFiles();
    EndProgram();
  }
  if (outcome.OfferForgottenKey) ui->B_Olvidar->show();
  ui::MessageDlg(std::string(kClaveIncorrecta), ui::TMsgDlgType::mtWarning, ui::mbOK);
  ui->UsersKey->setFocus();
}

void TQuenzPasswordForm::B_OlvidarClick() {
  std::string question;
  // Without a question for the typed name a message is shown and nothing else changes, so the key
  // can still be tried.
  if (!FLogin->FindQuestion(Text(ui->UserName), question)) {
    ShowStandardMessage(92);
    return;
  }
  AnswerMode = true;
  ui->LabelAnswer->setText(QString::fromStdString(question));
  ui->LabelAnswer->show();
  ui->UsersKey->clear();
  ui->UsersKey->setMaxLength(20);
  ui->UsersKey->setFocus();
  // The name is locked because the question belongs to the user just looked up; another name would
  // no longer fit the answer.
  ui->UserName->setEnabled(false);
  ui->B_Olvidar->hide();
  Attempts.StartAnswer();
}

void TQuenzPasswordForm::CheckAnswer() {
  // A wrong answer is counted and reported by the same route as a wrong key.
  if (!FLogin->AnswerMatches(Text(ui->UsersKey))) {
    LoginFailed();
    return;
  }
  // The same checks as a key (module right, working time, status and
  // dates as the module asks).
  std::string message;
  bool allowed = false;
  try {
    allowed = FLogin->CheckModule(ModuleNumber, message);
  } catch (const EConvertError&) {
    RaiseDebugMessage(0);
  }
  if (!allowed) {
    Refuse(message);
    return;
  }
  // The true tells Admit that the field holds an answer and not a key.
  Admit(true);
}

void TQuenzPasswordForm::AskKeyOnly() {
  ui->UsersKey->clear();
  ui->UserName->clear();
  ui->UserName->setEnabled(false);
}

void TQuenzPasswordForm::CheckExpectedKey() {
  const std::string typed = Text(ui->UsersKey);
  // Case is ignored because the field turns typing into capitals: an expected "abc" is entered as
  // "ABC" and must still match. This check uses neither the login session nor Result.
  if (QString::fromStdString(typed).compare(QString::fromStdString(ExpectedKey), Qt::CaseInsensitive) == 0) {
    ClosingAllowed = true;
    Close();
    return;
  }
  // An empty field gets no message, just the focus back.
  if (!typed.empty()) ui::MessageDlg(std::string(kClaveIncorrectaPrompt), ui::TMsgDlgType::mtWarning, ui::mbOK);
  ui->UsersKey->setFocus();
}

void TQuenzPasswordForm::B_Cancelar002Click() {
  Cancelled = true;
  // The program ends only for a real login. In check mode, or with TerminateOnFailure off, the
  // caller just receives mrCancel.
  if (!CheckMode && TerminateOnFailure) {
    if (SistemaFiles() != nullptr) SistemaFiles()->SistemaCloseFiles();
    EndProgram();
  }
  SetModalResult(ui::mrCancel);
}

void TQuenzPasswordForm::TimerPasswordTimer() {
  // Stopped first, so that the timer closes the window only once.
  TimerPassword->SetEnabled(false);
  Close();
}

void TQuenzPasswordForm::FormClose(ui::TCloseAction& action) {
  TEForm::FormClose(action);
  // Catches a window closed without a successful check, for example from its title bar. The files
  // are closed before the program is ended.
  if (!ClosingAllowed && !CheckMode && TerminateOnFailure) {
    if (SistemaFiles() != nullptr) SistemaFiles()->SistemaCloseFiles();
    EndProgram();
  }
}

}  // namespace tarvel::shell

#include "moc_QuenzPasswordForm.cpp"
