// Users written by the users record are admitted by the log-in window by
// their key alone.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/config/core/UserRecord.h"
#include "app/config/core/UsersTable_testutil.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::config {
namespace {

using ui::testing::AnswerNextModal;

// Runs the real log-in window against a users table filled by the test. The shell keeps its
// formats, session, messages, captions and hooks in process-wide objects, so SetUp copies them and
// TearDown writes the copies back; without that, one admitted user would still be the session user
// in the next test.
class UserLoginTest : public testing::UsersTableFixture {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    UsersTableFixture::SetUp();
    // Copied ahead of InstallUserFormats and InitCommonRoutines, so that TearDown restores the
    // formats as they stood before either ran.
    FFormats = GetFormatSettings();
    shell::InstallUserFormats();
    shell::InitCommonRoutines();
    FSession = shell::SessionSettings();
    FUser = shell::SessionUser();
    FMessages = shell::StandardMessages();
    FCaptions = shell::LabelCaptions();
    FHooks = shell::ApplicationHooks();
    // Empty hooks: a terminate request or a beep from the window must not act on the test process.
    shell::ApplicationHooks().OnTerminate = [] {};
    shell::ApplicationHooks().OnBeep = [] {};
    ui::testing::ClearShownMessages();
    banks = std::make_unique<shell::TBancosFiles>(nullptr);
  }
  void TearDown() override {
    // Leftover answers and queued events are dealt with while banks still exists; the saved
    // globals go back only after it is gone.
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    banks.reset();
    shell::ApplicationHooks() = FHooks;
    shell::SessionSettings() = FSession;
    shell::SessionUser() = FUser;
    shell::StandardMessages() = FMessages;
    shell::LabelCaptions() = FCaptions;
    shell::ResetUserModuleGlobals();
    GetFormatSettings() = FFormats;
    UsersTableFixture::TearDown();
  }
  // Sets the fields that could refuse a user for another reason than the key: created ten days
  // ago, expiring in a thousand, and '1' for each weekday and hour position. The outcome then does
  // not depend on when the test runs.
  TUserRecord ValidUser(const std::string& name, const std::string& key) {
    TUserRecord r = SampleUser(name, key);
    r.Status = 0;
    r.FechaCreacion = std::floor(Today()) - 10;
    r.FechaCaduca = std::floor(Today()) + 1000;
    r.Jornada = "1111111";
    r.Horario.assign(201, '1');
    r.Usuario_Princial.clear();
    r.Directorio_Contabilidad.clear();
    r.Code_Empresa.clear();
    r.Directorio_Manager.clear();
    return r;
  }
  // One log-in attempt: Name and Key typed, "&Aceptar" pressed; answers
  // the refusal's dialog when the key is refused. True when admitted.
  bool LogIn(const std::string& name, const char* key) {
    ui::TFormPtr<shell::TQuenzPasswordForm> form(ui::TForm::Create<shell::TQuenzPasswordForm>(nullptr));
    form->ModuleNumber = 6;
    form->ForgottenKeyAllowed = false;
    form->TerminateOnFailure = false;
    // Queued before ShowModal, which does not return until the window closes.
    AnswerNextModal([&](QWidget&) {
      ui::testing::Find<QLineEdit>(*form, "UserName")->setText(QString::fromStdString(name));
      QTest::keyClicks(ui::testing::Find<QLineEdit>(*form, "UsersKey"), key);
      // The refusal's dialog would open inside the click below, so its answer has to be waiting
      // already.
      AnswerNextModal(ui::mrOk);
      ui::testing::ClickControl(*form, "B_Aceptar001");
      if (!form->Result) {
        // A refused window stays open for another try; mrCancel ends it.
        ui::testing::ClearModalAnswers();
        return ui::mrCancel;
      }
      // Admitted: the window closes by itself once its timer has run, so the clock is moved and no
      // result is forced.
      clock.Advance(500);
      return ui::mrNone;
    });
    form->ShowModal();
    // After an admission the mrOk queued for the refusal is still unused and would answer the next
    // attempt's window.
    ui::testing::ClearModalAnswers();
    return form->Result;
  }
  int CodeOf(const std::string& name) {
    files->SistemaOpenFiles();
    Users().Locate("Nombre", data::TVariant::FromString(name), 0);
    const int code = Users().FieldByName("Code")->AsInteger();
    files->SistemaCloseFiles();
    return code;
  }

  std::unique_ptr<shell::TBancosFiles> banks;
  ui::testing::TTestClock clock;

 private:
  TFormatSettings FFormats;
  shell::TSessionSettings FSession;
  shell::TSessionUser FUser;
  std::array<std::string, shell::kStandardMessageCount> FMessages;
  std::array<std::string, 6> FCaptions;
  shell::TApplicationHooks FHooks;
};

struct TLoginCase {
  const char* Name;
  const char* Key;
  const char* Admitted;  // the user admitted, or "" for none
};

TEST_F(UserLoginTest, LogInWindowAdmitsExactlyTheUserWhoseStoredKeyMatches) {
  Include(ValidUser("Ana", "ANA1"));
  Include(ValidUser("Berta", "BERTA2"));
  // A key differing only in letter case from Ana's is refused by the
  // key index before it could be stored.
  EXPECT_ANY_THROW(Include(ValidUser("Carla", "ana1")));
  files->SistemaCloseFiles();
  const TLoginCase cases[] = {
      {"Ana", "BERTA2", ""},     // another user's key
      {"Ana", "ANA", ""},        // wrong key
      {"Berta", "BERTA22", ""},  // longer key
      {"Ana", "ana1", "Ana"},    // typed in lower case: the entry is upper case
      {"BERTA", "BERTA2", "Berta"},
  };
  for (const TLoginCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "/" + c.Key);
    // Cleared so that a code left by an earlier admission cannot satisfy the comparison below.
    shell::SessionUser().UserCode.clear();
    const bool admitted = LogIn(c.Name, c.Key);
    EXPECT_EQ(admitted, *c.Admitted != '\0');
    if (admitted) { EXPECT_EQ(shell::SessionUser().UserCode, std::to_string(CodeOf(c.Admitted))); }
  }
}

}  // namespace
}  // namespace tarvel::config
