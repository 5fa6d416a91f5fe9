/*
 * Checks the key-binding lines from three sides: reading and writing them, applying them to a
 * window, and rewriting them through the editor. A typical test writes Metrics/TECLAS.k7, creates
 * a window whose tag selects its lines, opens the editor on that window, calls
 * CollectPlainButtons, makes a change or none, presses B_Grabar and compares the file's bytes. The
 * path is relative, so the current directory is shared state: the fixture moves into a folder of
 * its own and leaves it again before removing it.
 */
#include "app/shell/ui/KeyBindings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/shell/core/KeyBindingsFile.h"
#include "app/shell/ui/EForm.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

// A window with two bindable buttons that count their clicks.
class TButtonsForm : public TEForm {
 public:
  // The tag and the object names are set here because the file's lines for this tag are already
  // applied when Create returns, and they find a button by its object name.
  TButtonsForm(QWidget* owner, int tag) : TEForm(owner) {
    setObjectName("ButtonsForm");
    SetTag(tag);
    auto* layout = new QVBoxLayout(this);
    Grabar = new QPushButton("&Grabar", this);
    Grabar->setObjectName("B_Grabar012");
    Salir = new QPushButton("&Salir", this);
    Salir->setObjectName("B_Salir005");
    // The hidden button and the "..." button are there to be left out: the editor is expected to
    // list two buttons, Grabar and Salir.
    Hidden = new QPushButton("Oculto", this);
    Hidden->setObjectName("B_Oculto");
    Hidden->hide();
    auto* dots = new QPushButton("...", this);
    dots->setObjectName("B_Puntos");
    layout->addWidget(Grabar);
    layout->addWidget(Salir);
    layout->addWidget(dots);
    QObject::connect(Grabar, &QPushButton::clicked, this, [this] { ++GrabarClicks; });
    QObject::connect(Salir, &QPushButton::clicked, this, [this] { ++SalirClicks; });
  }
  QPushButton* Grabar;
  QPushButton* Salir;
  QPushButton* Hidden;
  // Clicks are counted rather than flagged, so a key that pressed its button twice would show as
  // 2.
  int GrabarClicks = 0;
  int SalirClicks = 0;
};

class KeyBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    InstallKeyBindings();
    // Kept so that TearDown can return here; the folder name below is made absolute for the same
    // reason, as it must still hold after the chdir.
    FCwd = QDir::currentPath();
    // One folder per test and process: the tests may run at once in separate
    // processes, the same test among them (the decimal-comma shards).
    FFolder = QDir::current().filePath(QStringLiteral("testtmp-keybindings-") +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                       QStringLiteral("-") + QString::number(::getpid()));
    // Process ids come round again, so a folder left by an aborted run may bear the same name; it
    // is cleared before use.
    QDir(FFolder).removeRecursively();
    QDir().mkpath(FFolder + "/Metrics");
    // WriteFile, ReadFile and the code under test open the bindings file relative to the current
    // directory, so this must come before a test body touches the file or creates a window.
    ASSERT_EQ(::chdir(FFolder.toLocal8Bit().constData()), 0);
  }
  void TearDown() override {
    // The hooks set by InstallKeyBindings live outside the fixture; they are cleared so that a
    // later test in the same process does not apply bindings unasked.
    ShellDialogs().KeyBindings = nullptr;
    ShellDialogs().KeyEditor = nullptr;
    // The folder is left before it is removed, since it is the current directory until then.
    ASSERT_EQ(::chdir(FCwd.toLocal8Bit().constData()), 0);
    QDir(FFolder).removeRecursively();
  }
  // Opening with WriteOnly cuts the file to nothing first, and without the Text flag the CR LF or
  // LF in bytes is stored exactly as given.
  static void WriteFile(const QByteArray& bytes) {
    QFile f("Metrics/TECLAS.k7");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that cannot be opened reads as empty, so a missing file fails a comparison with
  // expected bytes instead of stopping the test.
  static QByteArray ReadFile() {
    QFile f("Metrics/TECLAS.k7");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  }
  QString FCwd, FFolder;
};

// The rows separate two ways of failing. "12=F5" has no comma and component and is merely not a
// binding, while "12=5,B_Grabar012" has the form of one but lacks the F and is unreadable. The tag
// 99999999999 does not fit a 32-bit int and is unreadable too.
TEST_F(KeyBindingsTest, LineReading) {
  struct Case {
    const char* line;
    TBindingLineKind kind;
    int tag, key;
    const char* component;
  } cases[] = {
      {"12=F5,B_Grabar012", TBindingLineKind::Binding, 12, 5, "B_Grabar012"},
      {"12=F5", TBindingLineKind::NotABinding, 0, 0, ""},
      {"sin nada", TBindingLineKind::NotABinding, 0, 0, ""},
      {"x=F5,B_Grabar012", TBindingLineKind::Unreadable, 0, 0, ""},
      {"12=Fz,B_Grabar012", TBindingLineKind::Unreadable, 0, 0, ""},
      {"12=5,B_Grabar012", TBindingLineKind::Unreadable, 0, 0, ""},
      {"12=F,B_Grabar012", TBindingLineKind::Unreadable, 0, 0, ""},
      {"99999999999=F5,B", TBindingLineKind::Unreadable, 0, 0, ""},
  };
  for (const auto& c : cases) {
    TBindingLine b;
    EXPECT_EQ(ParseBindingLine(c.line, b), c.kind) << c.line;
    // The fields are compared for real bindings alone; the zeros and empty names in the other rows
    // are fillers, not promised results.
    if (c.kind == TBindingLineKind::Binding) {
      EXPECT_EQ(b.Tag, c.tag);
      EXPECT_EQ(b.Key, c.key);
      EXPECT_EQ(b.Component, c.component);
    }
  }
  // Windows-1252 with CR LF written; LF alone read.
  ASSERT_TRUE(WriteKeyBindingLines(kKeyBindingsFile, {"3=F2,B_Año", "4=F3,B_X"}));
  // The ñ takes two bytes in the UTF-8 string and one byte, F1, in the file.
  EXPECT_EQ(ReadFile(), QByteArray("3=F2,B_A\xF1o\r\n4=F3,B_X\r\n"));
  // The last line has no line end here and must still be read.
  WriteFile("3=F2,B_A\xF1o\n4=F3,B_X");
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadKeyBindingLines(kKeyBindingsFile, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"3=F2,B_Año", "4=F3,B_X"}));
  // One character without a Windows-1252 form refuses the whole write, not just its own line.
  EXPECT_FALSE(WriteKeyBindingLines(kKeyBindingsFile, {"3=F2,B_\xE2\x82\xAC\xE4\xB8\x80"})) << "no 1252 form";
  ASSERT_TRUE(ReadKeyBindingLines(kKeyBindingsFile, lines));
  // The vector still held two entries from the earlier read, so a size of 2 also shows that
  // reading replaces its contents; appending would give 4.
  EXPECT_EQ(lines.size(), 2u) << "a refused write leaves the file as it was";
}

TEST_F(KeyBindingsTest, EditorSavesAndWindowsApplyByTag) {
  // Tag 12 is the window under test. The line of window 7 and "5=F3", which is no binding, must
  // come through the saving untouched.
  WriteFile("7=F2,B_Otro001\r\n12=F9,B_Grabar012\r\n5=F3\r\n");
  ui::TFormPtr<TButtonsForm> form(ui::TForm::Create<TButtonsForm>(nullptr, 12));
  EXPECT_EQ(form->Grabar->text(), "F9-&Grabar") << "the file's binding applied at creation";
  {
    ui::TFormPtr<TQuenzAsociarTeclasForm> editor(ui::TForm::Create<TQuenzAsociarTeclasForm>(form.get(), *form));
    // The window has no tool buttons, so the first collection finds nothing and says so; the plain
    // buttons are then collected in its place.
    EXPECT_FALSE(editor->CollectToolButtons());
    ASSERT_TRUE(editor->CollectPlainButtons());
    ASSERT_EQ(ui::testing::Find<ui::TQuenzListFocus>(*editor, "ListBotones")->count(), 2) << "hidden buttons and dot captions are left out";
    // The list shows the caption without its "&" mark.
    EXPECT_EQ(ui::testing::Find<ui::TQuenzListFocus>(*editor, "ListBotones")->item(1)->text(), "Salir");
    // Eleven entries stand for F2 to F12, so an entry's index is its key less 2: F5 is item 3 and
    // F9 is item 7.
    ASSERT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->count(), 11);
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(0)->text(), "F2-Libre");
    // A binding loaded from the file shows a blank after the caption; one made by dropping, as
    // below, shows none.
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(7)->text(), "F9-Grabar ");
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(7)->checkState(), Qt::Checked);
    // Grabar onto F5: F9 is freed.
    editor->CheckStatusDragDrop(3, form->Grabar);
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(3)->text(), "F5-Grabar");
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(7)->text(), "F9-Libre");
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(7)->checkState(), Qt::Unchecked);
    // Salir onto F3, then onto F7: F3 is freed.
    editor->CheckStatusDragDrop(1, form->Salir);
    editor->CheckStatusDragDrop(5, form->Salir);
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(5)->text(), "F7-Salir");
    // A click cannot check a free entry.
    ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(0)->setCheckState(Qt::Checked);
    // Entry 0 has no button, so the editor has taken the check mark back by the time setCheckState
    // returns; no event loop runs in between.
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(0)->checkState(), Qt::Unchecked);
    editor->show();
    // The picture is saved from the original directory, outside the folder that TearDown removes.
    // The test folder must be current again before B_Grabar is pressed, or the editor would save
    // to another place.
    ASSERT_EQ(::chdir(FCwd.toLocal8Bit().constData()), 0);
    ui::testing::SaveWindowPicture(*editor, "QuenzAsociarTeclasForm");
    ASSERT_EQ(::chdir(FFolder.toLocal8Bit().constData()), 0);
    ui::testing::ClickControl(*editor, "B_Grabar");
    EXPECT_EQ(editor->ModalResult(), ui::mrOk);
  }
  // Lines that are not this window's come first in their old order, then this window's bindings by
  // rising key. The old F9 line is gone because its button moved to F5.
  EXPECT_EQ(ReadFile(), QByteArray("7=F2,B_Otro001\r\n5=F3\r\n12=F5,B_Grabar012\r\n12=F7,B_Salir005\r\n"));

  // A damaged line is skipped; the lines around it apply.
  QByteArray bytes = ReadFile();
  // Two damaged lines go in ahead of the F5 line, so both good lines of tag 12 stand after them.
  // Both name B_Salir005, which must still end up on F7.
  bytes.replace("12=F5", "x=F4,B_Salir005\r\n12=Fz,B_Salir005\r\n12=F5");
  WriteFile(bytes);
  ui::TFormPtr<TButtonsForm> again(ui::TForm::Create<TButtonsForm>(nullptr, 12));
  EXPECT_EQ(again->Grabar->text(), "F5-&Grabar");
  EXPECT_EQ(again->Salir->text(), "F7-&Salir");
  EXPECT_EQ(again->Grabar->font().family(), "Arial");
  again->show();
  again->activateWindow();
  // Qt matches a window's shortcuts while that window is active, so F5 is sent after the
  // activation has taken effect.
  ASSERT_TRUE(QTest::qWaitForWindowActive(again.get()));
  QTest::keyClick(again.get(), Qt::Key_F5);
  EXPECT_EQ(again->GrabarClicks, 1) << "F5 presses the bound button";
  // F7 goes through its action, found by object name, to show that the click does not depend on a
  // keyboard event.
  again->findChild<QAction*>("F7")->trigger();
  EXPECT_EQ(again->SalirClicks, 1);
  // The action's tool tip carries the object name of the control it is bound to.
  EXPECT_EQ(again->findChild<QAction*>("F5")->toolTip(), "B_Grabar012");

  // Tag 0 and another Tag apply nothing.
  ui::TFormPtr<TButtonsForm> none(ui::TForm::Create<TButtonsForm>(nullptr, 0));
  EXPECT_EQ(none->Grabar->text(), "&Grabar");
  ui::TFormPtr<TButtonsForm> other(ui::TForm::Create<TButtonsForm>(nullptr, 13));
  EXPECT_EQ(other->Grabar->text(), "&Grabar");
}

// Freeing a window's last binding removes its line from the file and leaves the lines of other
// windows in place.
TEST_F(KeyBindingsTest, SavingNothingKeepsOtherWindows) {
  WriteFile("7=F2,B_Otro001\n12=F9,B_Grabar012\n");
  ui::TFormPtr<TButtonsForm> form(ui::TForm::Create<TButtonsForm>(nullptr, 12));
  ui::TFormPtr<TQuenzAsociarTeclasForm> editor(ui::TForm::Create<TQuenzAsociarTeclasForm>(form.get(), *form));
  editor->CollectPlainButtons();
  // Unchecking the bound entry frees it and its button.
  ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(7)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(7)->text(), "F9-Libre");
  // The edited window follows at once: its button loses the "F9-" prefix before anything is saved.
  EXPECT_EQ(form->Grabar->text(), "&Grabar");
  EXPECT_EQ(ui::testing::Find<ui::TQuenzListFocus>(*editor, "ListBotones")->item(0)->text(), "Grabar");
  ui::testing::ClickControl(*editor, "B_Grabar");
  // The file was written with bare LF; saving puts CR LF after the lines it keeps as well.
  EXPECT_EQ(ReadFile(), QByteArray("7=F2,B_Otro001\r\n"));
}

// Saving without a change keeps every line the editor could not load: a
// line it cannot read ends the loading, and that line and every later one
// (this window's too, which the window still applies) go back to the file.
TEST_F(KeyBindingsTest, SavingKeepsTheLinesAfterAnUnreadableOne) {
  struct Case {
    const char* name;
    QByteArray file;
    // The kept lines come first and the loaded bindings after them. In the second case F9 is
    // loaded, "12=Fz" ends the loading, and it is kept with the two lines behind it, so F9 moves
    // from the first place to the last. With the byte-order mark nothing is loaded and the file
    // returns unchanged.
    QByteArray saved;
  } cases[] = {
      {"byte-order mark before the first line",
       "\xEF\xBB\xBF" "7=F2,B_Otro001\r\n12=F9,B_Grabar012\r\n12=F7,B_Salir005\r\n",
       "\xEF\xBB\xBF" "7=F2,B_Otro001\r\n12=F9,B_Grabar012\r\n12=F7,B_Salir005\r\n"},
      {"a key that is no number",
       "12=F9,B_Grabar012\r\n12=Fz,B_Salir005\r\n12=F7,B_Salir005\r\n7=F2,B_Otro001\r\n",
       "12=Fz,B_Salir005\r\n12=F7,B_Salir005\r\n7=F2,B_Otro001\r\n12=F9,B_Grabar012\r\n"},
      {"a key past F12", "12=F9,B_Grabar012\r\n12=F13,B_Salir005\r\n12=F7,B_Salir005\r\n",
       "12=F13,B_Salir005\r\n12=F7,B_Salir005\r\n12=F9,B_Grabar012\r\n"},
      {"the bad line first", "12=Fz,B_Salir005\r\n12=F9,B_Grabar012\r\n",
       "12=Fz,B_Salir005\r\n12=F9,B_Grabar012\r\n"},
      {"a binary line of another window", "12=F9,B_Grabar012\r\n\x01\x02=F\x03,\xFE\r\n12=F7,B_Salir005\r\n",
       "\x01\x02=F\x03,\xFE\r\n12=F7,B_Salir005\r\n12=F9,B_Grabar012\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.file);
    ui::TFormPtr<TButtonsForm> form(ui::TForm::Create<TButtonsForm>(nullptr, 12));
    // In the first and fourth cases the F9 line stands after the unreadable one and is applied all
    // the same: the window skips a bad line where the editor stops at it.
    EXPECT_TRUE(form->Grabar->text().startsWith("F9-")) << "the window applies its readable lines";
    ui::TFormPtr<TQuenzAsociarTeclasForm> editor(ui::TForm::Create<TQuenzAsociarTeclasForm>(form.get(), *form));
    ASSERT_TRUE(editor->CollectPlainButtons());
    ui::testing::ClickControl(*editor, "B_Grabar");
    EXPECT_EQ(ReadFile(), c.saved);
  }
}

// One key binds one control of a window: the first line of a key holds,
// later lines of the same key are not applied, and the editor keeps the
// key for the binding the file already gives it.
TEST_F(KeyBindingsTest, AKeyBindsOneControl) {
  WriteFile("12=F5,B_Grabar012\r\n12=F5,B_Salir005\r\n");
  ui::TFormPtr<TButtonsForm> form(ui::TForm::Create<TButtonsForm>(nullptr, 12));
  EXPECT_EQ(form->Grabar->text(), "F5-&Grabar");
  EXPECT_EQ(form->Salir->text(), "&Salir") << "the second binding of F5 is not applied";
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTest::keyClick(form.get(), Qt::Key_F5);
  EXPECT_EQ(form->GrabarClicks, 1);
  // Had both lines been applied, F5 would have had two claimants; the count shows that Salir was
  // not pressed along with Grabar.
  EXPECT_EQ(form->SalirClicks, 0);
  {
    ui::TFormPtr<TQuenzAsociarTeclasForm> editor(ui::TForm::Create<TQuenzAsociarTeclasForm>(form.get(), *form));
    ASSERT_TRUE(editor->CollectPlainButtons());
    // Item 3 is F5, and it holds the button of the first line.
    EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(3)->text(), "F5-Grabar ");
    ui::testing::ClickControl(*editor, "B_Grabar");
  }
  // Both lines were readable, so the second one was dropped while loading and not kept for the
  // file; saving without a change therefore removes it.
  EXPECT_EQ(ReadFile(), QByteArray("12=F5,B_Grabar012\r\n")) << "the file keeps one binding of F5";

  // A key held by a line the editor did not load cannot be given again.
  WriteFile("12=Fz,B_Otro\r\n12=F5,B_Salir005\r\n");
  ui::TFormPtr<TButtonsForm> again(ui::TForm::Create<TButtonsForm>(nullptr, 12));
  // "12=Fz" ends the loading at the first line, so the F5 line behind it is kept as text and the
  // F5 entry of the list looks free.
  ui::TFormPtr<TQuenzAsociarTeclasForm> editor(ui::TForm::Create<TQuenzAsociarTeclasForm>(again.get(), *again));
  ASSERT_TRUE(editor->CollectPlainButtons());
  editor->CheckStatusDragDrop(3, again->Grabar);
  // The drop is refused without a message. Accepting it would have saved a second F5 line for
  // window 12 beside the kept one.
  EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(3)->text(), "F5-Libre");
  EXPECT_EQ(ui::testing::Find<QListWidget>(*editor, "CheckStatus")->item(3)->checkState(), Qt::Unchecked);
  // Index 4 is F6, which no kept line holds, so the same button is accepted there.
  editor->CheckStatusDragDrop(4, again->Grabar);
  ui::testing::ClickControl(*editor, "B_Grabar");
  // The two kept lines return unchanged and the new F6 binding follows them.
  EXPECT_EQ(ReadFile(), QByteArray("12=Fz,B_Otro\r\n12=F5,B_Salir005\r\n12=F6,B_Grabar012\r\n"));
}

}  // namespace
}  // namespace tarvel::shell
