// The backup and restore dialogs, their progress windows and the folder
// chooser, offscreen on a copy of the demo company (the test's current
// folder), with modal answers and the test clock.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "app/maintenance/core/BackupDisks_testutil.h"
#include "app/maintenance/core/DiskIdentification.h"
#include "app/maintenance/ui/CopyDirectorios.h"
#include "app/maintenance/ui/CopyFiles.h"
#include "app/maintenance/ui/FileListBox.h"
#include "app/maintenance/ui/RecuperaFiles.h"
#include "app/maintenance/ui/Recupera_Datos.h"
#include "app/maintenance/ui/RespaldoDatos.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "platform/os/PathText.h"
#include "platform/os/SystemInfo.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::maintenance {
namespace {

namespace fs = std::filesystem;
using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

// Takes the text as UTF-8, which keeps the accents of the messages and of folder names.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Each test starts with a set work date, no folder for drives A: and B: and a clock moved by hand.
// Modal windows take their answers from a queue in the order given, so a test queues them before
// the click or key that opens the window; the call would otherwise wait inside the modal window.
class MaintenanceWindows : public shell::testing::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // The backup dialog shows this date in Fecha_Respaldo and the disk label carries it as
    // Identidad, so both can be compared with constant text. The two drive variables are cleared
    // next because a value inherited from the user's environment would give A: or B: a folder and
    // upset the tests that expect none.
    shell::SessionSettings().FechaTrabajo = "14/12/2026";
    ::unsetenv("TARVEL_DRIVE_A");
    ::unsetenv("TARVEL_DRIVE_B");
    clock = std::make_unique<ui::testing::TTestClock>();
  }
  void TearDown() override {
    ::unsetenv("TARVEL_DRIVE_A");
    ::unsetenv("TARVEL_DRIVE_B");
    // Goes before the base class takes its part down, the reverse of the order in SetUp.
    clock.reset();
    // An answer left in the queue means that an expected window never came up. Helpers that empty
    // the queue check its count first, so that such a miss is still reported.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    CompanyFixture::TearDown();
  }
  // A folder of the test with a few files.
  std::string MakeFolder(const std::string& name, int files) {
    // The folder lies under the fixture's own folder. The name comes back with a closing slash, so
    // callers can append a file name directly, as in src + "F0.dat".
    const std::string native = folder / name;
    fs::create_directories(native);
    // File i is 1000 + i bytes long: three files have 1000, 1001 and 1002 bytes, 3003 together,
    // the total the disk label is checked against. With files = 0 the folder stays empty.
    for (int i = 0; i < files; ++i) testing::WritePatternFile(native + "/F" + std::to_string(i) + ".dat", 1000 + i, i);
    return native + "/";
  }
  // Delivers the activation itself after Show, so that what the form does on activation has run
  // before the test looks at it. A property that must be set before showing cannot go through
  // here; ChooserFolderOnlyLayout creates its form directly for that reason.
  template <class T>
  ui::TFormPtr<T> Make() {
    ui::TFormPtr<T> form(ui::TForm::Create<T>(nullptr));
    form->Show();
    form->DeliverActivate();
    return form;
  }
  // Clicks the button Name of Window, which the window refuses: the error
  // it shows.
  void ExpectRefusedClick(QWidget& Window, const char* Name, const std::string& Message) {
    // Drops the messages of earlier steps, so that a click that shows nothing leaves LastMessage
    // empty instead of matching an old text.
    ui::testing::ClearShownMessages();
    AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(Window, Name);
    EXPECT_EQ(LastMessage(), Message);
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    // Empties the queue after the check, so that an unused answer is not taken by a window of a
    // later step.
    ui::testing::ClearModalAnswers();
  }
  // Answers the progress window: the work has run in its activation; half
  // a second on the clock closes it.
  void AnswerProgressWindow(const QString& picture = QString()) {
    // The picture name is captured by value because the answer runs later, when this helper has
    // already returned. The window must be a TForm, as the cast below relies on it.
    AnswerNextModal([this, picture](QWidget& w) {
      if (!picture.isEmpty()) SavePicture(w, picture);
      clock->Advance(500);
      // Either sign of closing will do: the window is hidden, or it has a modal result. The answer
      // itself returns mrNone and so does not stand in for the timer.
      EXPECT_FALSE(w.isVisible() && static_cast<ui::TForm&>(w).ModalResult() == ui::mrNone) << "Timer1 closes it";
      return ui::mrNone;
    });
  }
  // Window made the active window, as the one a user works in.
  static void Activate(QWidget& Window) {
    // Keyboard focus, and with it the leaving of an edit, depends on the window being active,
    // hence the wait. A failed ASSERT returns from this helper only; the caller goes on.
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  }
  // Focuses the edit Name of Window, puts Text in it and leaves it by the
  // tab key, as a user does.
  static void TypeAndLeave(QWidget& Window, const char* Name, const QString& Text) {
    Activate(Window);
    auto* edit = ui::testing::Find<QLineEdit>(Window, Name);
    edit->setFocus(Qt::OtherFocusReason);
    // With the old text selected, the first key typed replaces it. An empty Text would send no key
    // at all and leave the old text there, so that case presses Delete instead.
    edit->selectAll();
    if (Text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      QTest::keyClicks(edit, Text);
    // Moving the focus is what runs the edit's check on leaving; setText alone would not get
    // there.
    QTest::keyClick(edit, Qt::Key_Tab);
  }
  // Leaving the edit Name with Text: the one error the window shows.
  void ExpectRefusedLeave(QWidget& Window, const char* Name, const QString& Text, const std::string& Message) {
    ui::testing::ClearShownMessages();
    AnswerNextModal(ui::mrOk);
    TypeAndLeave(Window, Name, Text);
    // Exactly one message, so a check that runs twice for one leaving fails here as well. When no
    // message came, this returns before the queue is emptied and TearDown reports the unused
    // answer too.
    ASSERT_EQ(ShownMessages().size(), 1u) << Name;
    EXPECT_EQ(LastMessage(), Message);
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    ui::testing::ClearModalAnswers();
  }
  // Leaving the edit Name with Text: nothing said.
  void ExpectAcceptedLeave(QWidget& Window, const char* Name, const QString& Text) {
    // Queues no answer, since no window is expected; the last message is added to the failure
    // text.
    ui::testing::ClearShownMessages();
    TypeAndLeave(Window, Name, Text);
    EXPECT_TRUE(ShownMessages().empty()) << Name << ": " << LastMessage();
  }
  // Gives an empty text when nothing was shown, as back() must not be called on an empty list.
  std::string LastMessage() const { return ShownMessages().empty() ? "" : ShownMessages().back().Text.toStdString(); }

  std::unique_ptr<ui::testing::TTestClock> clock;
};

TEST_F(MaintenanceWindows, BackupDialogStartsOnTheDataFolderAndDriveA) {
  auto d = Make<TRespaldoDatos>();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Respaldo de Datos"));
  EXPECT_EQ(d->Tag(), 21);
  EXPECT_EQ(ui::testing::Find<ui::TQuenzDateEdit>(*d, "Fecha_Respaldo")->text(), QStringLiteral("14/12/2026"));
  // The dialog shows the path in capitals, so the expected text is raised to capitals as well.
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*d, "Directorio_Source")->text(),
            Q(Base() + shell::FolderSettings().DirectorioDatos).toUpper());
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*d, "Directorio_Target")->text(), QStringLiteral("A:\\"));
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*d, "AllFiles")->isChecked());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*d, "Seleccion")->isEnabled());
  // Seleccion is the opposite of AllFiles: unchecking the box enables the button for picking
  // single files.
  ui::testing::ClickControl(*d, "AllFiles");
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*d, "Seleccion")->isEnabled());
  SavePicture(*d, QStringLiteral("TRespaldoDatos"));
}

TEST_F(MaintenanceWindows, FolderEditsRefuseMissingFoldersAndDrivesWithoutFolder) {
  auto d = Make<TRespaldoDatos>();
  // A: names no folder here.
  ExpectRefusedLeave(*d, "Directorio_Target", QStringLiteral("A:\\"), "Directorio especificado no existe");
  // A refused folder does not stay in the edit: the text is emptied.
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*d, "Directorio_Target")->text(), QString());
  // With a folder for B:, "B:\" is a folder.
  const std::string disk = MakeFolder("diskB", 0);
  ::setenv("TARVEL_DRIVE_B", disk.c_str(), 1);
  // The same kind of text is now accepted, because the variable is read when the edit is left and
  // not just when the dialog is created.
  ExpectAcceptedLeave(*d, "Directorio_Target", QStringLiteral("B:\\"));

  // The restore refuses a target on A: or B:, even an existing one.
  auto r = Make<TRecupera_Datos>();
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*r, "Directorio_Source")->text(), QStringLiteral("A:\\"));
  ExpectRefusedLeave(*r, "Directorio_Target", QStringLiteral("B:\\"),
                     "Los datos no pueden ser recuperados en la unidad especificada");
  ExpectAcceptedLeave(*r, "Directorio_Source", QStringLiteral("B:\\"));
}

// The default destination A:\ without a folder for A: says what to set,
// in the backup and in the restore alike.
TEST_F(MaintenanceWindows, ADriveWithoutFolderSaysWhichVariableNamesIt) {
  // The variable's name is part of the message, so the text is compared whole; backup and restore
  // must give the same one.
  const std::string expected =
      "La unidad A: no tiene carpeta asignada: indique su carpeta en la variable de entorno TARVEL_DRIVE_A";
  auto d = Make<TRespaldoDatos>();
  ASSERT_EQ(ui::testing::Find<QLineEdit>(*d, "Directorio_Target")->text(), QStringLiteral("A:\\"));
  ExpectRefusedClick(*d, "Iniciar015", expected);
  auto r = Make<TRecupera_Datos>();
  ASSERT_EQ(ui::testing::Find<QLineEdit>(*r, "Directorio_Source")->text(), QStringLiteral("A:\\"));
  ExpectRefusedClick(*r, "Iniciar015", expected);
  // With a folder for A: the general checks follow (here: the same folder).
  const std::string disk = MakeFolder("diskA", 0);
  ::setenv("TARVEL_DRIVE_A", disk.c_str(), 1);
  // Source and target now both name A:\, which has a folder by this time, so the drive message no
  // longer applies and the comparison of the two folders refuses the click.
  ui::testing::Find<QLineEdit>(*d, "Directorio_Source")->setText(QStringLiteral("A:\\"));
  ExpectRefusedClick(*d, "Iniciar015", "Operación no disponible en directorios especificados");
}

TEST_F(MaintenanceWindows, TheSameFolderUnderTwoSpellingsOrAMissingOneIsRefused) {
  auto d = Make<TRespaldoDatos>();
  const std::string src = MakeFolder("src", 2);
  // Four pairs with one message: equal text, the same path with "/./" and other capitals, an empty
  // target, and a target that does not exist. The second would get through a plain comparison of
  // the two texts.
  const struct {
    std::string Source, Target;
  } cases[] = {
      {src, src},
      {src, folder.Path() + "/./SRC/"},
      {src, ""},
      {src, folder.Path() + "/missing/"},
  };
  for (const auto& c : cases) {
    ui::testing::Find<QLineEdit>(*d, "Directorio_Source")->setText(Q(c.Source));
    ui::testing::Find<QLineEdit>(*d, "Directorio_Target")->setText(Q(c.Target));
    ExpectRefusedClick(*d, "Iniciar015", "Operación no disponible en directorios especificados");
  }
  // Opening a file for writing on top of itself would cut it to nothing, so F0.dat must still have
  // its 1000 bytes.
  EXPECT_EQ(fs::file_size(src + "F0.dat"), 1000u);
}

TEST_F(MaintenanceWindows, BorrarDestinoStaysCheckedOnlyWhenConfirmed) {
  auto d = Make<TRespaldoDatos>();
  // The order of the answers matters: No leaves the box unchecked, as the second round needs at
  // its start, while Yes leaves it checked and so comes last.
  for (const int answer : {ui::mrNo, ui::mrYes}) {
    EXPECT_FALSE(ui::testing::Find<QCheckBox>(*d, "BorrarDestino")->isChecked());
    AnswerNextModal(answer);
    ui::testing::ClickControl(*d, "BorrarDestino");
    EXPECT_EQ(ui::testing::Find<QCheckBox>(*d, "BorrarDestino")->isChecked(), answer == ui::mrYes);
    EXPECT_EQ(LastMessage(), "Todos los archivos del directorio destino A:\\ serán borrados.\nConfirme su selección.");
  }
}

TEST_F(MaintenanceWindows, BackupToDriveBLabelsTheDiskAndShowsItsCounts) {
  const std::string src = MakeFolder("src", 3);
  const std::string disk = MakeFolder("diskB", 0);
  ::setenv("TARVEL_DRIVE_B", disk.c_str(), 1);
  auto d = Make<TRespaldoDatos>();
  ui::testing::Find<QLineEdit>(*d, "Directorio_Source")->setText(Q(src));
  ui::testing::Find<QLineEdit>(*d, "Directorio_Target")->setText(QStringLiteral("B:\\"));
  // The progress window takes the first answer in the queue, the disk prompt the second and the
  // closing message the third. By the time these checks run the copying is done: Mensaje_Dos names
  // F2.dat, the last of the three files.
  AnswerNextModal([this](QWidget& w) {
    auto& copier = static_cast<TCopyFiles&>(w);
    EXPECT_EQ(CopyFilesWindow(), &copier);
    EXPECT_EQ(copier.windowTitle(), QStringLiteral("Respaldo de Datos"));
    EXPECT_EQ(copier.HelpContext(), 6000);
    EXPECT_EQ(copier.findChild<QLabel*>("FileACopiar")->text(), QStringLiteral("3"));
    EXPECT_EQ(copier.findChild<QLabel*>("D_Target")->text(), QStringLiteral("B:\\"));
    EXPECT_EQ(copier.findChild<QLabel*>("Mensaje_Dos")->text(), QStringLiteral("Espere ... Copiando F2.dat"));
    SavePicture(w, QStringLiteral("TCopyFiles"));
    // Half a second on the clock lets the window's timer close it; mrNone leaves the closing to
    // that timer.
    clock->Advance(500);
    return ui::mrNone;
  });
  AnswerNextModal(ui::mrOk);  // "Inserte disco No. 1 en la unidad B: ..."
  AnswerNextModal(ui::mrOk);  // "Duplicación de datos terminada."
  ui::testing::ClickControl(*d, "Iniciar015");
  // CopyFilesWindow points to the progress window while it is open, as checked in the answer
  // above, and is null again after it.
  EXPECT_EQ(CopyFilesWindow(), nullptr);
  // The progress window is not counted among the messages, so three answers go with two texts.
  // ASSERT guards the two index accesses that follow.
  ASSERT_EQ(ShownMessages().size(), 2u);
  EXPECT_EQ(ShownMessages()[0].Text,
            QStringLiteral("Inserte disco No. 1 en la unidad B: \nPresione Cancelar para detener el proceso."));
  EXPECT_EQ(ShownMessages()[1].Text, QStringLiteral("Duplicación de datos terminada."));
  // The drive gets IdenW.Dis beside the copied files, four names in all.
  EXPECT_EQ(testing::FolderNames(disk), (std::vector<std::string>{"F0.dat", "F1.dat", "F2.dat", "IdenW.Dis"}));
  const RegIdentificacionDisco label = ReadIdentificacion(disk);
  EXPECT_EQ(label.Identidad, "14/12/2026");
  EXPECT_EQ(label.NumeroDisco, 1);
  EXPECT_TRUE(label.UltimoDisco);
  // The label does not count itself: it gives 3 files where the folder holds 4, and 1000 + 1001 +
  // 1002 = 3003 bytes. All fit on disk 1, which is therefore also the last.
  EXPECT_EQ(label.NumeroArchivos, 3);
  EXPECT_EQ(label.TotalBytes, 3003);
}

TEST_F(MaintenanceWindows, WithoutAllFilesOnlyTheChosenFilesAreCopied) {
  const std::string src = MakeFolder("src", 3);
  const std::string dst = MakeFolder("dst", 0);
  auto d = Make<TRespaldoDatos>();
  ui::testing::Find<QLineEdit>(*d, "Directorio_Source")->setText(Q(src));
  // A plain folder as target brings up no disk prompt, so one answer for the progress window and
  // one for the closing message are enough, and no IdenW.Dis appears in it.
  ui::testing::Find<QLineEdit>(*d, "Directorio_Target")->setText(Q(dst));
  ui::testing::ClickControl(*d, "AllFiles");
  // None chosen: nothing copied, the end still said.
  AnswerProgressWindow();
  AnswerNextModal(ui::mrOk);
  ui::testing::ClickControl(*d, "Iniciar015");
  EXPECT_EQ(LastMessage(), "Duplicación de datos terminada.");
  EXPECT_TRUE(testing::FolderNames(dst).empty());
  // "S&eleccionar": the chooser's file list alone is in use.
  AnswerNextModal([this](QWidget& w) {
    auto& chooser = static_cast<TCopyDirectorios&>(w);
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(chooser, "Data")->isEnabled());
    EXPECT_FALSE(ui::testing::Find<QListWidget>(chooser, "DirectoryListBox1")->isEnabled());
    EXPECT_FALSE(ui::testing::Find<QComboBox>(chooser, "DriveComboBox1")->isEnabled());
    EXPECT_EQ(ui::testing::Find<TFileListBox>(chooser, "FileListBox1")->count(), 3);
    // Item 1 is F1.dat, the only name expected in the target afterwards. Picking the middle file
    // shows that neither the first nor the last is taken by default.
    ui::testing::Find<TFileListBox>(chooser, "FileListBox1")->item(1)->setSelected(true);
    SavePicture(w, QStringLiteral("TCopyDirectorios"));
    return ui::mrOk;
  });
  ui::testing::ClickControl(*d, "Seleccion");
  AnswerProgressWindow();
  AnswerNextModal(ui::mrOk);
  ui::testing::ClickControl(*d, "Iniciar015");
  EXPECT_EQ(testing::FolderNames(dst), std::vector<std::string>{"F1.dat"});
  // The chooser shows the chosen file selected the next time.
  AnswerNextModal([](QWidget& w) {
    auto& chooser = static_cast<TCopyDirectorios&>(w);
    EXPECT_TRUE(ui::testing::Find<TFileListBox>(chooser, "FileListBox1")->item(1)->isSelected());
    EXPECT_FALSE(ui::testing::Find<TFileListBox>(chooser, "FileListBox1")->item(0)->isSelected());
    return ui::mrCancel;
  });
  ui::testing::ClickControl(*d, "Seleccion");
}

TEST_F(MaintenanceWindows, ChoosingAnotherSourceChecksAllFilesAgain) {
  const std::string other = MakeFolder("other", 1);
  auto d = Make<TRespaldoDatos>();
  // Starts from the unchecked state, with Seleccion enabled, so that the return to all files at
  // the end is a real change.
  ui::testing::ClickControl(*d, "AllFiles");
  AnswerNextModal([&](QWidget& w) {
    auto& chooser = static_cast<TCopyDirectorios&>(w);
    EXPECT_EQ(chooser.width(), 597);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(chooser, "Data")->width(), 553);
    EXPECT_TRUE(ui::testing::Find<QPushButton>(chooser, "Marcar026")->isHidden());
    // For choosing a folder the chooser keeps its full width, but the file list is disabled and
    // Marcar026 hidden, the reverse of the visit that picks files.
    EXPECT_FALSE(ui::testing::Find<TFileListBox>(chooser, "FileListBox1")->isEnabled());
    ui::testing::Find<QLineEdit>(chooser, "Data")->setText(Q(other));
    // The button closes the chooser with its own result, so the answer returns mrNone and adds
    // none.
    ui::testing::ClickControl(chooser, "Aceptar001");
    return ui::mrNone;
  });
  ui::testing::ClickControl(*d, "AttachSource006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*d, "Directorio_Source")->text(), Q(other).toUpper());
  // Files picked in the old folder mean nothing in the new one, so the backup goes back to copying
  // all files and Seleccion is disabled.
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*d, "AllFiles")->isChecked());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*d, "Seleccion")->isEnabled());
}

TEST_F(MaintenanceWindows, ChooserCreatesATypedFolderOnlyWhenAsked) {
  auto c = Make<TCopyDirectorios>();
  EXPECT_EQ(c->windowTitle(), QStringLiteral("Selección de Directorios"));
  EXPECT_EQ(c->Tag(), 50);
  // This is the text that comes back into Data when the user declines to create the folder.
  c->Directorio = "previous\\";
  // Data left by the tab key or by a click in the folder tree: the question
  // comes once for each leaving, whatever the answer (a spare answer stays
  // queued when nothing asks again).
  const struct {
    bool ByClick;
    int Answer;
    bool Made;
  } cases[] = {{false, ui::mrNo, false}, {true, ui::mrNo, false}, {false, ui::mrYes, true}};
  // Yes must be the last case: once nuevo/uno/dos exists, leaving Data would ask nothing. Each
  // round queues its answer and a spare No, so one message and one answer left over prove a single
  // question.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ByClick ? "click" : "tab");
    ui::testing::ClearShownMessages();
    AnswerNextModal(k.Answer);
    AnswerNextModal(ui::mrNo);
    if (k.ByClick) {
      Activate(*c);
      auto* data = ui::testing::Find<QLineEdit>(*c, "Data");
      data->setFocus(Qt::OtherFocusReason);
      data->selectAll();
      QTest::keyClicks(data, QStringLiteral("nuevo\\uno\\dos\\"));
      auto* tree = ui::testing::Find<QListWidget>(*c, "DirectoryListBox1");
      // Clicking the first row takes the focus from Data, the other way to leave it. The row's
      // rectangle is in viewport coordinates, so the click goes to the viewport and not to the
      // list itself.
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                        tree->visualItemRect(tree->item(0)).center());
    } else {
      TypeAndLeave(*c, "Data", QStringLiteral("nuevo\\uno\\dos\\"));
    }
    // Gives a second question that was only posted as an event the chance to appear before the
    // messages are counted.
    ui::testing::ProcessEvents();
    EXPECT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 1u);
    ui::testing::ClearModalAnswers();
    EXPECT_EQ(LastMessage(), "El directorio de datos no existe. Desea crearlo ?.");
    // The typed text is relative and uses backslashes, yet it ends up below the test's current
    // folder, with all three levels made in one go.
    EXPECT_EQ(fs::is_directory(folder / "nuevo/uno/dos"), k.Made);
    if (!k.Made) {
      EXPECT_EQ(ui::testing::Find<QLineEdit>(*c, "Data")->text(), QStringLiteral("previous\\"));
    }
  }
  // The new folder is the one the tree shows.
  const std::vector<std::string> tree = c->TreeFolders();
  EXPECT_NE(std::find(tree.begin(), tree.end(), c->Folder()), tree.end());
  // Paths are compared element by element, so the closing slash counts: without it on the right,
  // the two would differ.
  EXPECT_EQ(fs::path(os::NativePathFromUtf8(c->Folder())), fs::path(folder / "nuevo/uno/dos/"));
  // No files there: both marking buttons are off.
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*c, "Marcar026")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*c, "Desmarcar010")->isEnabled());
  // NoCrear: nothing asked.
  c->NoCrear = true;
  // With NoCrear a missing folder is accepted without a word, and the next line checks that it was
  // not created either.
  ExpectAcceptedLeave(*c, "Data", QStringLiteral("otro\\"));
  EXPECT_FALSE(fs::exists(folder / "otro"));
}

TEST_F(MaintenanceWindows, ChooserMarksFilesAndKeepsItsDriveWhenAnotherCannotBeRead) {
  const std::string src = MakeFolder("src", 3);
  ::setenv("TARVEL_DRIVE_B", (folder / "no-medium").c_str(), 1);
  auto c = Make<TCopyDirectorios>();
  c->SetFolder(src);
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*c, "Marcar026")->isEnabled());
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*c, "Desmarcar010")->isEnabled());
  ui::testing::ClickControl(*c, "Marcar026");
  EXPECT_EQ(ui::testing::Find<TFileListBox>(*c, "FileListBox1")->selectedItems().size(), 3);
  ui::testing::ClickControl(*c, "Desmarcar010");
  EXPECT_EQ(ui::testing::Find<TFileListBox>(*c, "FileListBox1")->selectedItems().size(), 0);
  const QString before = ui::testing::Find<QComboBox>(*c, "DriveComboBox1")->currentText();
  const int b = ui::testing::Find<QComboBox>(*c, "DriveComboBox1")->findText(QStringLiteral("B:\\"));
  ASSERT_GE(b, 0);
  ui::testing::ClearShownMessages();
  AnswerNextModal(ui::mrOk);
  ui::testing::ChooseItem(*c, "DriveComboBox1", QStringLiteral("B:\\"));
  EXPECT_EQ(LastMessage(), "Unidad no disponible");
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  // After the message both the drive box and the folder are back where they were, so the chooser
  // does not end up showing one drive and the files of another.
  EXPECT_EQ(ui::testing::Find<QComboBox>(*c, "DriveComboBox1")->currentText(), before);
  EXPECT_EQ(fs::path(os::NativePathFromUtf8(c->Folder())), fs::path(src));
}

TEST_F(MaintenanceWindows, ChooserFolderOnlyLayout) {
  ui::TFormPtr<TCopyDirectorios> c(ui::TForm::Create<TCopyDirectorios>(nullptr));
  // Must be set before Show, so the form is not made through Make. The narrower sizes, 480 against
  // the 597 of the full layout, are checked right after showing.
  c->SoloDirectorio = true;
  c->Show();
  EXPECT_EQ(c->width(), 480);
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*c, "Data")->width(), 440);
  EXPECT_EQ(ui::testing::Find<QListWidget>(*c, "DirectoryListBox1")->width(), 440);
  // The form is already shown here, so a false isVisible comes from the control itself; before
  // Show it would be false for every control and prove nothing.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui::testing::Find<TFileListBox>(*c, "FileListBox1"), ui::testing::Find<QLabel>(*c, "LabelArchivo"),
           ui::testing::Find<QPushButton>(*c, "Marcar026"), ui::testing::Find<QPushButton>(*c, "Desmarcar010")})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  SavePicture(*c, QStringLiteral("TCopyDirectorios_folders"));
}

TEST_F(MaintenanceWindows, RestoreDialogRestoresAFolderThroughItsProgressWindow) {
  const std::string src = MakeFolder("src", 3);
  const std::string dst = MakeFolder("dst", 0);
  auto r = Make<TRecupera_Datos>();
  EXPECT_EQ(r->windowTitle(), QStringLiteral("Recuperar Datos"));
  EXPECT_EQ(r->Tag(), 31);
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*r, "Directorio_Target")->text(), Q(Base() + shell::FolderSettings().DirectorioDatos).toUpper());
  SavePicture(*r, QStringLiteral("TRecupera_Datos"));
  ui::testing::Find<QLineEdit>(*r, "Directorio_Source")->setText(Q(src));
  ui::testing::Find<QLineEdit>(*r, "Directorio_Target")->setText(Q(dst));
  // A plain folder as source needs no disk prompt, so the progress window is answered first and
  // the closing message second.
  AnswerNextModal([this](QWidget& w) {
    EXPECT_EQ(RecuperaFilesWindow(), &w);
    EXPECT_EQ(w.findChild<QLabel*>("FileACopiar")->text(), QStringLiteral("3"));
    SavePicture(w, QStringLiteral("TRecuperaFiles"));
    clock->Advance(500);
    return ui::mrNone;
  });
  AnswerNextModal(ui::mrOk);  // "Recuperación de datos terminada."
  ui::testing::ClickControl(*r, "Iniciar015");
  // Recuperado is read from the dialog after the run has ended, while the form still exists.
  EXPECT_TRUE(r->Recuperado());
  EXPECT_EQ(LastMessage(), "Recuperación de datos terminada.");
  EXPECT_EQ(testing::FolderNames(dst), (std::vector<std::string>{"F0.dat", "F1.dat", "F2.dat"}));
}

TEST_F(MaintenanceWindows, ClosingMakesTheStartFolderCurrentAgain) {
  const std::string start = os::CurrentFolder();
  auto d = Make<TRespaldoDatos>();
  // Stands for a current folder that changed while the dialog was open. The current folder belongs
  // to the whole process, so closing must bring it back, or relative paths used later would start
  // from "/".
  ASSERT_EQ(::chdir("/"), 0);
  d->Close();
  EXPECT_EQ(os::CurrentFolder(), start);
}

}  // namespace
}  // namespace tarvel::maintenance
