/*
 * Drives the log-in window by clicks and key strokes on a copy of the demo company and checks its
 * messages, end requests, loaded settings and closing time. A test that shows the window first
 * queues a callback with AnswerNextModal; ShowModal then runs that callback while the window is
 * up, and the typing happens there. Dialogs that open inside a click need their answers queued
 * before the click. The fixture swaps the program-wide hooks for counters and puts the global
 * settings back afterwards, so that no test sees what another has loaded.
 */
#include "app/shell/ui/QuenzPasswordForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <memory>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/core/UserKeys.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/LoginSession.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::shell {
namespace {

using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

std::string Upper(std::string s) {
  // std::toupper is defined only for EOF and values an unsigned char can hold, so a negative char
  // has to be cast first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The log-in window on a copy of the demo company, with the terminate
// requests and beeps counted and the settings it writes put back.
class QuenzPasswordFormTest : public testing::DemoCompanyFixture {
 protected:
  // The formats are copied before InstallUserFormats, so TearDown returns to the state before that
  // call. The other copies are taken after InitCommonRoutines, so what TearDown puts back is the
  // state that routine left. The hooks are copied before the counting lambdas replace them.
  void SetUp() override {
    ui::testing::EnsureApplication();
    DemoCompanyFixture::SetUp();
    FFormats = GetFormatSettings();
    InstallUserFormats();
    InitCommonRoutines();
    FSession = SessionSettings();
    FUser = SessionUser();
    FMessages = StandardMessages();
    FCaptions = LabelCaptions();
    FHooks = ApplicationHooks();
    ApplicationHooks().OnTerminate = [this] { ++terminateRequests; };
    ApplicationHooks().OnBeep = [this] { ++beeps; };
    ui::testing::ClearShownMessages();
    files = std::make_unique<TSistemaFiles>(nullptr);
    banks = std::make_unique<TBancosFiles>(nullptr);
    files->Connect(false);
  }
  // Queued answers are dropped first, so that none is left for the next test. Pending events are
  // then run while the data modules and the counting hooks still exist, because a late event may
  // use them.
  void TearDown() override {
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    banks.reset();
    files.reset();
    // The counting lambdas hold a pointer to this fixture, so the former hooks must be back before
    // the fixture is destroyed.
    ApplicationHooks() = FHooks;
    SessionSettings() = FSession;
    SessionUser() = FUser;
    StandardMessages() = FMessages;
    LabelCaptions() = FCaptions;
    ResetUserModuleGlobals();
    GetFormatSettings() = FFormats;
    DemoCompanyFixture::TearDown();
  }
  // Changes the demo user's row before the window exists.
  void EditUser(const std::function<void(TTarvelTable&)>& change) {
    // Takes the first row as the demo user's. The change runs between Edit and Post, so it only
    // has to set fields. The tables are closed again, so the window made afterwards starts from
    // closed files and the stored row.
    TTarvelTable& u = *files->F_USUARIOS;
    files->SistemaOpenFiles();
    u.First();
    u.Edit();
    change(u);
    u.Post();
    files->SistemaCloseFiles();
  }
  // Gives the window what the main window gives it at session start, module 6 included. There is
  // no owner, so the returned pointer is what frees it.
  ui::TFormPtr<TQuenzPasswordForm> MakeForm(int module = 6) {
    ui::TFormPtr<TQuenzPasswordForm> form(ui::TForm::Create<TQuenzPasswordForm>(nullptr));
    form->ModuleNumber = module;
    form->ForgottenKeyAllowed = true;
    form->TerminateOnFailure = true;
    return form;
  }
  // Types the key and presses "&Aceptar", answering Dialogs message
  // dialogs with OK.
  void TryKey(TQuenzPasswordForm& form, const char* key, int dialogs) {
    // The answers are queued before the click, because the dialogs run inside it. None may be left
    // over, which shows that at least that many dialogs came up; surplus ones are caught by the
    // tests that count ShownMessages.
    for (int i = 0; i < dialogs; ++i) AnswerNextModal(ui::mrOk);
    // keyClicks adds to the text already there, so the key of the try before has to go first.
    ui::testing::Find<QLineEdit>(form, "UsersKey")->clear();
    QTest::keyClicks(ui::testing::Find<QLineEdit>(form, "UsersKey"), key);
    ui::testing::ClickControl(form, "B_Aceptar001");
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u) << "dialogs shown for " << key;
  }

  std::unique_ptr<TSistemaFiles> files;
  std::unique_ptr<TBancosFiles> banks;
  // Lets a test move the time by hand, so the 500 ms closing delay is checked to the millisecond
  // without waiting.
  ui::testing::TTestClock clock;
  int terminateRequests = 0;
  int beeps = 0;

 private:
  TFormatSettings FFormats;
  TSessionSettings FSession;
  TSessionUser FUser;
  std::array<std::string, kStandardMessageCount> FMessages;
  std::array<std::string, 6> FCaptions;
  TApplicationHooks FHooks;
};

TEST_F(QuenzPasswordFormTest, LowerCaseKeyAndNameInOtherCaseLogIn) {
  auto form = MakeForm();
  EXPECT_TRUE(form->UsersFileExists);
  EXPECT_TRUE(form->UsersExist);
  AnswerNextModal([&](QWidget&) {
    EXPECT_EQ(form->Caption(), "Acceso Restringido");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "UserName")->text().toStdString(), ProcessUserName());
    EXPECT_TRUE(ui::testing::Find<QPushButton>(*form, "B_Olvidar")->isHidden());
    // The entry starts with the process's user name, so the test overwrites it. The name goes in
    // as capitals and the key as small letters: the name is matched without regard to case, and
    // the key entry itself turns "demo" into "DEMO".
    ui::testing::Find<QLineEdit>(*form, "UserName")->setText(QString::fromStdString(Upper(DemoUserName())));
    QTest::keyClicks(ui::testing::Find<QLineEdit>(*form, "UsersKey"), "demo");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "UsersKey")->text(), "DEMO");
    ui::testing::SaveWindowPicture(*form, "TQuenzPasswordForm");
    ui::testing::ClickControl(*form, "B_Aceptar001");
    EXPECT_TRUE(form->Result);
    EXPECT_TRUE(form->ClosingAllowed);
    EXPECT_FALSE(ui::testing::Find<QLabel>(*form, "ImageUnLock")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QLabel>(*form, "ImageLock")->isHidden());
    EXPECT_EQ(form->ModalResult(), ui::mrNone) << "closes 500 ms later";
    // 499 ms must leave the window open and one more, 500 in all, must close it. This pins the
    // delay from both sides.
    clock.Advance(499);
    EXPECT_EQ(form->ModalResult(), ui::mrNone);
    clock.Advance(1);
    EXPECT_NE(form->ModalResult(), ui::mrNone);
    // mrNone adds no result of the test's own, so the run ends with the one the window has set.
    return ui::mrNone;
  });
  form->ShowModal();
  EXPECT_TRUE(form->Result);
  EXPECT_EQ(terminateRequests, 0);
  EXPECT_TRUE(ShownMessages().empty());
  // Result alone would not show that the user's data was loaded. The user code, the name, a
  // message text and a module option are therefore checked as well.
  EXPECT_EQ(SessionUser().UserCode, "1");
  EXPECT_EQ(SessionSettings().NombreUsuario, DemoUserName());
  EXPECT_EQ(StandardMessages()[14], "0Los Productos compuestos y Servicios no manejan Existencia");
  EXPECT_TRUE(UserModuleGlobals().Modulos.at(11).Basicas[4]);  // the demo user's invoice slot
}

TEST_F(QuenzPasswordFormTest, ThreeWrongKeysWarnTheFourthLocksOut) {
  auto form = MakeForm();
  AnswerNextModal([&](QWidget&) {
    for (int i = 1; i <= 3; ++i) {
      TryKey(*form, "NOES", 1);
      // Hidden after tries 1 and 2 (i < 3 is true), shown after try 3.
      EXPECT_EQ(ui::testing::Find<QPushButton>(*form, "B_Olvidar")->isHidden(), i < 3) << i;
    }
    EXPECT_EQ(terminateRequests, 0);
    ui::testing::SaveWindowPicture(*form, "TQuenzPasswordForm-olvido");
    // The fourth try shows two dialogs, first the lock-out message and then the usual warning.
    // With one for each of the first three tries that makes five, the lock-out at index 3.
    TryKey(*form, "NOES", 2);
    EXPECT_EQ(terminateRequests, 1);
    return ui::mrCancel;
  });
  form->ShowModal();
  const auto& shown = ShownMessages();
  ASSERT_EQ(shown.size(), 5u);
  for (int i : {0, 1, 2, 4}) {
    EXPECT_EQ(shown[i].Text, "Usuario no registrado o clave incorrecta. Intente de nuevo.");
    EXPECT_EQ(shown[i].Kind, ui::TMsgDlgType::mtWarning);
  }
  EXPECT_EQ(shown[3].Text,
            "El acceso al sistema ha sido bloqueado. Ha superado el máximo número de intentos para introducir la "
            "clave.");
  // Four beeps for five messages: the count follows the tries and not the dialogs.
  EXPECT_EQ(beeps, 4);
  EXPECT_EQ(terminateRequests, 1) << "closing afterwards asks no second time";
  EXPECT_FALSE(form->Result);
}

TEST_F(QuenzPasswordFormTest, ForgottenKeyWithAWrongThenTheRightAnswer) {
  // The question is stored as plain text and the answer in the form UserKeyStoredText gives it,
  // made with the key from DataSettings. An answer stored as typed would not be in the form a
  // user's row holds.
  EditUser([](TTarvelTable& u) {
    u.FieldByName("DirectorioHtml1")->SetAsString("¿Color favorito?");
    u.FieldByName("DirectorioHtml2")->SetAsString(UserKeyStoredText("AZUL", DataSettings().ClaveEncriptacion));
  });
  auto form = MakeForm();
  AnswerNextModal([&](QWidget&) {
    for (int i = 0; i < 3; ++i) TryKey(*form, "NOES", 1);
    ui::testing::ClickControl(*form, "B_Olvidar");
    EXPECT_TRUE(form->AnswerMode);
    EXPECT_EQ(ui::testing::Find<QLabel>(*form, "LabelAnswer")->text(), "¿Color favorito?");
    EXPECT_FALSE(ui::testing::Find<QLabel>(*form, "LabelAnswer")->isHidden());
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(*form, "UserName")->isEnabled());
    EXPECT_TRUE(ui::testing::Find<QPushButton>(*form, "B_Olvidar")->isHidden());
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "UsersKey")->maxLength(), 20);
    // Three failures have been counted, but going over to the question sets the count to 1. The
    // wrong answer that follows therefore brings one message and not the two of a fourth failure.
    EXPECT_EQ(form->FailedAttempts(), 1);
    TryKey(*form, "rojo", 1);
    EXPECT_FALSE(form->Result);
    TryKey(*form, "azul", 0);
    EXPECT_TRUE(form->Result);
    EXPECT_NE(form->ModalResult(), ui::mrNone) << "an answer closes at once";
    return ui::mrNone;
  });
  form->ShowModal();
  EXPECT_TRUE(form->Result);
  EXPECT_EQ(SessionUser().UserCode, "1");
  EXPECT_EQ(terminateRequests, 0);
  // Three wrong keys and one wrong answer make four messages; the right answer adds none.
  ASSERT_EQ(ShownMessages().size(), 4u);
}

TEST_F(QuenzPasswordFormTest, RightAnswerOfARefusedUserIsRefused) {
  EditUser([](TTarvelTable& u) {
    u.FieldByName("DirectorioHtml1")->SetAsString("¿Color?");
    u.FieldByName("DirectorioHtml2")->SetAsString(UserKeyStoredText("AZUL", DataSettings().ClaveEncriptacion));
    u.FieldByName("Status")->SetAsInteger(1);
  });
  auto form = MakeForm();
  AnswerNextModal([&](QWidget&) {
    // No wrong key was typed, so the button is still hidden, yet the click reaches its handler.
    // Status 1 does not keep the question from being asked: the refusal comes only after the right
    // answer.
    ui::testing::ClickControl(*form, "B_Olvidar");
    EXPECT_TRUE(form->AnswerMode);
    TryKey(*form, "AZUL", 1);
    return ui::mrNone;
  });
  form->ShowModal();
  EXPECT_FALSE(form->Result);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].Text, kModuloNoAutorizado);
  EXPECT_EQ(terminateRequests, 1);
}

TEST_F(QuenzPasswordFormTest, UserWithoutQuestionGetsMessage92) {
  auto form = MakeForm();
  AnswerNextModal([&](QWidget&) {
    // Queued inside the callback, because this dialog opens during the click on the next line. The
    // demo user's row is left unedited here and has no question to ask.
    AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(*form, "B_Olvidar");
    EXPECT_FALSE(form->AnswerMode);
    return ui::mrCancel;
  });
  form->ShowModal();
  ASSERT_GE(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].Text, "Usuario no registrado en el sistema.");
}

TEST_F(QuenzPasswordFormTest, InactiveAndExpiredUsersAreRefused) {
  // One reason for refusal in each case: a status of 1, an expiry date of yesterday (dates count
  // in days, so one less is the day before), and access switched off.
  const std::vector<std::function<void(TTarvelTable&)>> refusals = {
      [](TTarvelTable& u) { u.FieldByName("Status")->SetAsInteger(1); },
      [](TTarvelTable& u) { u.FieldByName("FechaCaduca")->SetAsDateTime(std::floor(Today()) - 1); },
      [](TTarvelTable& u) { u.FieldByName("AccesoUsuario")->SetAsBoolean(false); },
  };
  for (std::size_t i = 0; i < refusals.size(); ++i) {
    SCOPED_TRACE(i);
    EditUser(refusals[i]);
    // The loop runs within one fixture, so messages and requests of the case before must be
    // cleared for the counts of one to hold.
    ui::testing::ClearShownMessages();
    terminateRequests = 0;
    auto form = MakeForm();
    AnswerNextModal([&](QWidget&) {
      ui::testing::Find<QLineEdit>(*form, "UserName")->setText(QString::fromStdString(DemoUserName()));
      // The key is the right one, so the refusal can come only from the edited row.
      TryKey(*form, "DEMO", 1);
      return ui::mrNone;
    });
    form->ShowModal();
    EXPECT_FALSE(form->Result);
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].Text, kModuloNoAutorizado);
    EXPECT_EQ(ShownMessages()[0].Kind, ui::TMsgDlgType::mtError);
    EXPECT_EQ(terminateRequests, 1);
    EXPECT_TRUE(SessionUser().UserCode.empty());
    // Back to a valid user for the next case.
    EditUser([](TTarvelTable& u) {
      u.FieldByName("Status")->SetAsInteger(0);
      u.FieldByName("FechaCaduca")->SetAsDateTime(std::floor(Today()) + 100);
      u.FieldByName("AccesoUsuario")->SetAsBoolean(true);
    });
  }
}

TEST_F(QuenzPasswordFormTest, KeyPromptAcceptsTheExpectedKeyOnly) {
  auto form = MakeForm();
  form->SetCaption("Clave de importación");
  // An empty and disabled user name is what makes this a prompt for one key. It must be set before
  // ShowModal, since the window is checked below to have hidden the name's parts by the time it is
  // up.
  ui::testing::Find<QLineEdit>(*form, "UserName")->clear();
  ui::testing::Find<QLineEdit>(*form, "UserName")->setEnabled(false);
  form->CheckMode = true;
  form->ExpectedKey = "CLAVE9";
  TQuenzPasswordForm* f = form.get();
  form->OnAccept = [f] { f->CheckExpectedKey(); };
  AnswerNextModal([&](QWidget&) {
    EXPECT_TRUE(ui::testing::Find<QLineEdit>(*form, "UserName")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QLabel>(*form, "Label_Password")->isHidden());
    EXPECT_TRUE(ui::testing::Find<ui::TShape>(*form, "Shape1")->isHidden());
    EXPECT_EQ(form->ActiveControl(), ui::testing::Find<QLineEdit>(*form, "UsersKey"));
    ui::testing::SaveWindowPicture(*form, "TQuenzPasswordForm-clave");
    TryKey(*form, "otra", 1);
    // An empty key is passed over: no message, and the window stays open.
    TryKey(*form, "", 0);
    EXPECT_FALSE(form->ClosingAllowed);
    TryKey(*form, "clave9", 0);
    EXPECT_TRUE(form->ClosingAllowed);
    return ui::mrNone;
  });
  form->ShowModal();
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].Text, "Clave incorrecta. Intente de nuevo.");
  EXPECT_EQ(terminateRequests, 0);
  // Result stays false even after the right key, so the caller of a key prompt has to read
  // ClosingAllowed.
  EXPECT_FALSE(form->Result);
}

TEST_F(QuenzPasswordFormTest, CancelEndsTheProgramOnce) {
  auto form = MakeForm();
  AnswerNextModal([&](QWidget&) {
    ui::testing::ClickControl(*form, "B_Cancelar002");
    return ui::mrNone;
  });
  // The callback returns mrNone, so mrCancel comes from the button. The button and the closing
  // that follows it together ask for the end just once.
  EXPECT_EQ(form->ShowModal(), ui::mrCancel);
  EXPECT_TRUE(form->Cancelled);
  EXPECT_EQ(terminateRequests, 1);
}

TEST_F(QuenzPasswordFormTest, MissingUsersFileEndsTheProgram) {
  FolderSettings().DirectorioDatos = "NoExiste\\";
  // The message comes up while the window is being created, so its answer must be queued before
  // MakeForm. ShowModal is not needed for the end request.
  AnswerNextModal(ui::mrOk);
  auto form = MakeForm();
  EXPECT_FALSE(form->UsersFileExists);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].Text,
            "El sistema no se encuentra instalado. Los archivos  de la aplicación no han sido creados en el "
            "directorio especificado por el administrador de la aplicación.");
  EXPECT_EQ(terminateRequests, 1);
}

}  // namespace
}  // namespace tarvel::shell
