/*
 * Exercises the shell's base window class and its entry helpers through real Qt widgets, with
 * simulated keys and system commands instead of direct calls where a user could act. A derived
 * window lays out one control of several kinds and records the hooks it receives, so a test sends
 * input and then reads back focus, visibility or the recorded names. Dialogs are replaced by small
 * windows installed in the global factories, and modal windows are closed by answers queued before
 * they open. The fixture saves shared session state before a test and restores it afterwards,
 * since windows read those globals while they are being created. For that reason a test sets its
 * flags first and builds the window second.
 */
#include "app/shell/ui/EForm.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/ui/ShellDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/Printers.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/SystemMenu.h"
#include "platform/ui/TestSupport.h"

// Stand-ins of the entry controls the window recognises by class name.
class TQuenzEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
};
// Declared at global scope with Q_OBJECT so that the meta-object reports the bare class name.
// Inside the namespace below, Qt would report a qualified name, and a comparison with the plain
// name would fail.
class TwwDBComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
};
class TwwDBLookupCombo : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
};

namespace tarvel::shell {
namespace {

using namespace tarvel::ui;

// A window derived from the base form that records its hooks.
class TTestWindow : public TEForm {
  Q_OBJECT
 public:
  // The order of creation matters: Qt's focus chain follows it, giving Edit1, Combo, Edit2,
  // Number, Date, Text, List, Memo, Save. The Enter and arrow tests count on these neighbours, so
  // a control inserted in between changes what they expect.
  explicit TTestWindow(QWidget* owner, int tag = 0) : TEForm(owner) {
    setObjectName("TestWindow");
    SetTag(tag);
    SetCaption("Ventana de prueba");
    resize(360, 380);
    auto* layout = new QVBoxLayout(this);
    // Names the control and puts it in the layout. It returns a plain QWidget pointer, so callers
    // cast back to the type they have just constructed on the same line.
    auto add = [&](QWidget* w, const char* name) {
      w->setObjectName(name);
      layout->addWidget(w);
      return w;
    };
    auto* price = static_cast<QLabel*>(add(new QLabel("sin precio", this), "LabelPrecio4"));
    // Tag 1004 ties this label to entry 3 of LabelCaptions; the text "sin precio" is there to be
    // replaced during creation.
    ui::SetTag(price, 1004);
    Edit1 = static_cast<QLineEdit*>(add(new QLineEdit(this), "Edit1"));
    Combo = static_cast<QComboBox*>(add(new TwwDBComboBox(this), "Combo"));
    Combo->addItems({"uno", "dos", "tres"});
    // Starts on the middle item, so that an arrow key wrongly changing the selection would show in
    // either direction.
    Combo->setCurrentIndex(1);
    Edit2 = static_cast<QLineEdit*>(add(new QLineEdit(this), "Edit2"));
    Number = static_cast<ui::TQuenzNumberEdit*>(add(new ui::TQuenzNumberEdit(this), "Number"));
    // Deliberately differs from the 3 decimals that the creation test expects, which proves that
    // creation overwrites the value. ForceCentury below starts as false for the same purpose.
    Number->SetDecimales(4);
    Date = static_cast<ui::TQuenzDateEdit*>(add(new ui::TQuenzDateEdit(this), "Date"));
    Date->SetForceCentury(false);
    Text = static_cast<QLineEdit*>(add(new ::TQuenzEdit(this), "Text"));
    List = static_cast<QListWidget*>(add(new QListWidget(this), "List"));
    List->addItems({"a", "b", "c"});
    List->setCurrentRow(0);
    Memo = static_cast<ui::TMemoQuenz*>(add(new ui::TMemoQuenz(this), "Memo"));
    Save = static_cast<QPushButton*>(add(new QPushButton("Grabar", this), "B_Grabar012"));
    // Positioned by hand and left out of the layout; only its visibility is tested.
    Shape = new ui::TShape(this);
    Shape->setObjectName("Shape1");
    Shape->setGeometry(0, 0, 50, 20);
    Bar = new ui::TStatusBar(this);
    Bar->setObjectName("StatusBar1");
    Bar->AddPanel(200);
    layout->addWidget(Bar);
    QObject::connect(Save, &QPushButton::clicked, this, [this] { ++SaveClicks; });
  }
  // These pointers are set in the constructor and refer to children of the window, which Qt
  // deletes together with it. They must not be used after the window is gone.
  QLineEdit* Edit1;
  QComboBox* Combo;
  QLineEdit* Edit2;
  ui::TQuenzNumberEdit* Number;
  ui::TQuenzDateEdit* Date;
  QLineEdit* Text;
  QListWidget* List;
  ui::TMemoQuenz* Memo;
  QPushButton* Save;
  ui::TShape* Shape;
  ui::TStatusBar* Bar;
  int SaveClicks = 0;
  // Also holds the hooks that run during creation, DoAddSystemMenuItems and DoAfterFormCreate
  // among them. A test that compares the whole list must either expect those entries or clear the
  // list first.
  std::vector<std::string> Hooks;
  std::vector<int> ControlKeys;
  std::string LookupResult;

  void DoHelpKey() override { Hooks.push_back("DoHelpKey"); }
  void DoMargins(int v) override { Hooks.push_back("DoMargins " + std::to_string(v)); }
  void DoConfigureWindow() override { Hooks.push_back("DoConfigureWindow"); }
  void DoSystemCommand410() override { Hooks.push_back("410"); }
  void DoSystemCommand260() override { Hooks.push_back("260"); }
  void DoSystemCommand280() override { Hooks.push_back("280"); }
  void DoCtrlE() override { Hooks.push_back("DoCtrlE"); }
  void DoSystemCommand450() override { Hooks.push_back("450"); }
  void DoSystemCommand451() override { Hooks.push_back("451"); }
  void DoSystemCommand380() override { Hooks.push_back("380"); }
  void DoSystemCommandGroup(int c) override { Hooks.push_back("group " + std::to_string(c)); }
  void TaxpayerLookupResult(const std::string& text) override { LookupResult = text; }
  // The argument is dropped, so the tests check only that the hook was reached, not what value
  // came with it.
  void DoSystemCommand220(int m) override { Hooks.push_back("220"); }
  void DoCtrlM() override { Hooks.push_back("DoCtrlM"); }
  void DoCtrlA(bool v) override { Hooks.push_back(v ? "DoCtrlA true" : "DoCtrlA false"); }
  void DoCtrlH() override { Hooks.push_back("DoCtrlH"); }
  void DoPrintCommand() override { Hooks.push_back("DoPrintCommand"); }
  void DoKeyEditorItemAdded() override { Hooks.push_back("DoKeyEditorItemAdded"); }
  void DoAddSystemMenuItems() override { Hooks.push_back("DoAddSystemMenuItems"); }
  void DoAfterFormCreate() override { Hooks.push_back("DoAfterFormCreate"); }

 protected:
  // Records the code without changing it, although the reference would allow that. The arrow test
  // expects just 1500 and 1501 here after several ordinary arrow presses, so arrows used for
  // navigation do not arrive in this hook.
  void ControlKeyDown(QWidget*, int& key, TShiftState) override { ControlKeys.push_back(key); }
};

// A utility window as the calculator, calendar and others will be.
class TUtilityWindow : public ui::TForm {
  Q_OBJECT
 public:
  TUtilityWindow(QWidget* owner, const char* name) : ui::TForm(owner) {
    setObjectName(name);
    resize(120, 80);
  }
};

// Plays the look-up dialog: it stores what the caller passes in, so the modal answer can inspect
// it while the window still exists. The QObject-based class has to come first among the bases, as
// moc requires.
class TLookupWindow : public ui::TForm, public ITaxpayerLookup {
  Q_OBJECT
 public:
  TLookupWindow(QWidget* owner, std::string start) : ui::TForm(owner), Start(std::move(start)) {
    setObjectName("TaxpayerLookup");
  }
  void SetLoadEnabled(bool on) override { LoadEnabled = on; }
  void PrepararConsulta() override { Prepared = true; }
  // Tab-separated fields ending in a tab. The test expects the whole string, last tab included, to
  // reach TaxpayerLookupResult unchanged.
  std::string ResultText() const override { return "J-1234\tEmpresa\t1\t2\t3\t"; }
  std::string Start;
  bool LoadEnabled = false;
  bool Prepared = false;
};

// Returns preset answers for the two button collections and counts the calls, so that a test can
// tell whether the second one is skipped when the first succeeds.
class TKeyEditorWindow : public ui::TForm, public IKeyEditor {
  Q_OBJECT
 public:
  TKeyEditorWindow(QWidget* owner, bool tools, bool plain) : ui::TForm(owner), Tools(tools), Plain(plain) {
    setObjectName("KeyEditor");
  }
  bool CollectToolButtons() override {
    ++Runs;
    return Tools;
  }
  bool CollectPlainButtons() override {
    ++Runs;
    return Plain;
  }
  bool Tools, Plain;
  // Static because the editor window is freed before the test can look at it. It therefore keeps
  // counting across windows and must be reset before each case.
  static inline int Runs = 0;
};

// Isolates the tests from one another by copying the session user, label captions, dialog
// factories and key-editor switch, and putting the copies back in TearDown. Other globals, such as
// CommonSettings, are not covered.
class EFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    ui::testing::ClearModalAnswers();
    ui::testing::ClearShownMessages();
    FUser = SessionUser();
    FCaptions = LabelCaptions();
    FDialogs = ShellDialogs();
    FGlobals = EFormGlobals().KeyEditorSwitch;
    // Builds a factory that notes the requested name and creates a plain window bearing it. The
    // name is kept as a bare pointer, which holds because string literals are passed in.
    auto maker = [this](const char* name) {
      return [this, name](QWidget* owner) -> ui::TForm* {
        Opened.push_back(name);
        return ui::TForm::Create<TUtilityWindow>(owner, name);
      };
    };
    ShellDialogs().Calculator = maker("Calculator");
    ShellDialogs().Calendar = maker("Calendar");
    ShellDialogs().SystemInformation = maker("SystemInformation");
  }
  void TearDown() override {
    // An answer left in the queue means that an expected dialog never opened. The check has to
    // precede the clearing, which would hide it.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    ui::testing::ClearModalAnswers();
    SessionUser() = FUser;
    LabelCaptions() = FCaptions;
    ShellDialogs() = FDialogs;
    EFormGlobals().KeyEditorSwitch = FGlobals;
    ui::testing::ProcessEvents();
  }
  // Creates the window without an owner, so the returned pointer is what keeps it alive. Showing
  // it and processing events comes before any focus work, because ActiveControl is meaningful only
  // once the window is up.
  TFormPtr<TTestWindow> Window(int tag = 0) {
    TFormPtr<TTestWindow> w(ui::TForm::Create<TTestWindow>(nullptr, tag));
    w->Show();
    QApplication::processEvents();
    return w;
  }
  // Answers the next modal window with its name.
  void AnswerWithName() {
    // Queued before the action that opens the dialog. The name is noted when the dialog runs, so
    // Answered lists the dialogs in the order they really appeared.
    ui::testing::AnswerNextModal([this](QWidget& w) {
      Answered.push_back(w.objectName().toStdString());
      return mrOk;
    });
  }
  // Delivers the key to the given widget whether or not it has focus. Tests that check movement
  // therefore call setFocus first, so that both agree.
  static void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w, key, mods);
  }
  std::vector<std::string> Opened, Answered;

 private:
  TSessionUser FUser;
  std::array<std::string, 6> FCaptions;
  TShellDialogs FDialogs;
  bool FGlobals;
};

TEST_F(EFormTest, ResourceGivesNameCaptionKeyPreviewComponentsAndCentre) {
  // Uses the base class itself and does not show it yet, so the values set during creation can be
  // read before display moves the window.
  TFormPtr<TEForm> form(ui::TForm::Create<TEForm>(nullptr));
  EXPECT_EQ(form->Name(), "EForm");
  EXPECT_EQ(form->Caption(), "EnterForm");
  EXPECT_TRUE(form->KeyPreview());
  EXPECT_EQ(form->Position(), ui::TForm::poScreenCenter);
  EXPECT_EQ(form->font().family(), "DejaVu Sans");
  auto* oc2 = form->findChild<ui::TEntryController*>("OC2");
  ASSERT_NE(oc2, nullptr);
  EXPECT_TRUE(oc2->CommandTableActive("Default"));
  EXPECT_FALSE(oc2->CommandTableActive("WordStar"));
  EXPECT_FALSE(oc2->CommandTableActive("Grid"));
  // Two-digit years all fall in the 2000s as far as tested: 99 becomes 2099, not 1999.
  EXPECT_EQ(oc2->FullYear(26), 2026);
  EXPECT_EQ(oc2->FullYear(99), 2099);
  auto* dialog = form->findChild<ui::TPrintDialog*>("FormDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Options(), ui::TPrintDialog::poPrintToFile | ui::TPrintDialog::poPageNums |
                                   ui::TPrintDialog::poSelection | ui::TPrintDialog::poWarning);
  auto* keys = form->findChild<QActionGroup*>("ActionTeclas");
  ASSERT_NE(keys, nullptr);
  // Eleven actions cover F2 to F12. Index i stands for key F(i + 2) and virtual key code 113 + i:
  // index 0 is F2 with 113, index 10 is F12 with 123.
  ASSERT_EQ(keys->actions().size(), 11);
  for (int i = 0; i < 11; ++i) {
    QAction* a = keys->actions()[i];
    QString name = QString("F%1").arg(i + 2);
    EXPECT_EQ(a->objectName(), name);
    EXPECT_EQ(a->text(), name);
    EXPECT_EQ(a->shortcut(), QKeySequence(name));
    EXPECT_EQ(a->property("HelpKeyword").toString().toInt(), 113 + i);
    // A shortcut fires only if its action is attached to a widget, so membership in the group
    // alone would not be enough.
    EXPECT_TRUE(form->actions().contains(a)) << "shortcuts act in the window";
  }
  EXPECT_TRUE(form->FEnterAsTab);
  EXPECT_FALSE(form->FEnterInherited);
  form->Show();
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Integer division decides the odd pixel: a 361 pixel window on a 1000 pixel screen starts at
  // 319, not 319.5.
  EXPECT_EQ(form->x(), screen.x() + (screen.width() - form->width()) / 2) << "centred";
  EXPECT_EQ(form->y(), screen.y() + (screen.height() - form->height()) / 2);
  ui::testing::SaveWindowPicture(*form, "EForm");
}

// Walks through the three ways Enter can be handled. The same key on the same control gives
// different results, depending on the mode and on whether a default button exists.
TEST_F(EFormTest, EnterMovesToTheNextControlAndPressesAFocusedButton) {
  auto w = Window();
  ui::testing::SaveWindowPicture(*w, "EFormDescendant");
  w->Edit1->setFocus();
  Key(w->Edit1, Qt::Key_Return);
  EXPECT_EQ(w->ActiveControl(), w->Combo);
  Key(w->Combo, Qt::Key_Return);
  EXPECT_EQ(w->ActiveControl(), w->Edit2);
  Key(w->Edit2, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(w->ActiveControl(), w->Combo) << "Shift+Enter moves back";
  // The button case comes first in the rules: Enter has to click here although Enter-as-Tab is on.
  w->Save->setFocus();
  Key(w->Save, Qt::Key_Return);
  EXPECT_EQ(w->SaveClicks, 1) << "Enter on a button presses it";
  EXPECT_EQ(w->ActiveControl(), w->Save) << "and does not move past it";
  // Mode 0: the platform first (the focused or default button), else next.
  w->SetEnterAsTab(false);
  Key(w->Save, Qt::Key_Return);
  EXPECT_EQ(w->SaveClicks, 2);
  w->Edit1->setFocus();
  // No default button exists at this point, so the platform has nothing to press and the focus
  // moves on. The next case differs only in making Save the default.
  Key(w->Edit1, Qt::Key_Return);
  EXPECT_EQ(w->ActiveControl(), w->Combo);
  w->Save->setDefault(true);
  w->Edit1->setFocus();
  Key(w->Edit1, Qt::Key_Return);
  EXPECT_EQ(w->SaveClicks, 3) << "mode 0: the default button takes Enter";
  // Mode 2: only the platform's handling.
  w->Save->setDefault(false);
  // Focus is still on Edit1 after the default-button case, so finding it there again shows that
  // Enter was not turned into a move.
  w->SetEnterInherited(true);
  EXPECT_FALSE(w->FEnterAsTab);
  Key(w->Edit1, Qt::Key_Return);
  EXPECT_EQ(w->ActiveControl(), w->Edit1);
}

// Up and Down act like Shift+Tab and Tab, except where the control needs them itself, as a list or
// a memo does. The two flags at the end switch the behaviour off or turn it into key codes.
TEST_F(EFormTest, ArrowsMoveBetweenControlsExceptInLists) {
  auto w = Window();
  w->Edit1->setFocus();
  Key(w->Edit1, Qt::Key_Down);
  EXPECT_EQ(w->ActiveControl(), w->Combo);
  Key(w->Combo, Qt::Key_Down);
  EXPECT_EQ(w->ActiveControl(), w->Edit2) << "a closed combo box: Down moves on";
  EXPECT_EQ(w->Combo->currentIndex(), 1) << "without changing the selection";
  Key(w->Edit2, Qt::Key_Up);
  EXPECT_EQ(w->ActiveControl(), w->Combo);
  w->List->setFocus();
  Key(w->List, Qt::Key_Down);
  EXPECT_EQ(w->ActiveControl(), w->List) << "a list box keeps its arrows";
  EXPECT_EQ(w->List->currentRow(), 1);
  // Up on the first memo line leaves it; on a later line it stays.
  w->Memo->setPlainText("uno\ndos\n");
  w->Memo->setFocus();
  QTextCursor c = w->Memo->textCursor();
  c.setPosition(5);
  w->Memo->setTextCursor(c);
  Key(w->Memo, Qt::Key_Up);
  EXPECT_EQ(w->ActiveControl(), w->Memo);
  EXPECT_EQ(w->Memo->textCursor().blockNumber(), 0);
  Key(w->Memo, Qt::Key_Up);
  EXPECT_EQ(w->ActiveControl(), w->List);
  // FNoArrowNavigation leaves the arrows alone.
  w->FNoArrowNavigation = true;
  w->Edit1->setFocus();
  Key(w->Edit1, Qt::Key_Down);
  EXPECT_EQ(w->ActiveControl(), w->Edit1);
  // FComboArrowCodes: Up and Down of a closed data combo become 1500 and 1501.
  w->FNoArrowNavigation = false;
  w->FComboArrowCodes = true;
  w->Combo->setFocus();
  Key(w->Combo, Qt::Key_Up);
  Key(w->Combo, Qt::Key_Down);
  // Nothing but the translated codes was recorded, and the focus and the selection both stay put,
  // so the descendant alone decides what the arrows do.
  EXPECT_EQ(w->ControlKeys, (std::vector<int>{1500, 1501}));
  EXPECT_EQ(w->ActiveControl(), w->Combo);
  EXPECT_EQ(w->Combo->currentIndex(), 1);
}

TEST_F(EFormTest, EscapeClosesUnlessKeptOpen) {
  {
    // A separate scope for each case destroys its window before the next one is built.
    auto w = Window();
    w->FEscapeKeepsOpen = true;
    w->Edit1->setFocus();
    Key(w->Edit1, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    w->FEscapeKeepsOpen = false;
    w->List->setFocus();
    Key(w->List, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible()) << "Escape on a list box closes the window";
  }
  {
    // A modal window closed by Escape returns mrCancel.
    TFormPtr<TTestWindow> w(ui::TForm::Create<TTestWindow>(nullptr, 0));
    // The key is pressed from inside the modal run. Returning mrNone adds no result of its own, so
    // the mrCancel below has to come from Escape.
    ui::testing::AnswerNextModal([&](QWidget&) {
      w->Edit1->setFocus();
      Key(w->Edit1, Qt::Key_Escape);
      return mrNone;
    });
    EXPECT_EQ(w->ShowModal(), mrCancel);
  }
  {
    // While a look-up combo is dropped down the window does not close.
    auto w = Window();
    auto* lookup = new TwwDBLookupCombo(w.get());
    lookup->addItems({"x", "y"});
    lookup->show();
    lookup->setFocus();
    // Set by hand in place of really opening the list. Escape does not clear it, as the refused
    // Close shows, so the test resets it before the window can be closed.
    w->FLookupDropped = true;
    Key(lookup, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible()) << "Escape closes the list, not the window";
    w->Close();
    EXPECT_TRUE(w->isVisible()) << "closing is refused";
    w->FLookupDropped = false;
    Key(lookup, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
  }
}

TEST_F(EFormTest, CtrlLetterCommandsOpenTheirDialogs) {
  auto w = Window();
  // This text later becomes the starting value of the look-up, which takes it from the focused
  // control.
  w->Edit1->setText("J-1234");
  w->Edit1->setFocus();
  AnswerWithName();
  Key(w->Edit1, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(EFormGlobals().RememberedControl, w->Edit1) << "Ctrl+T remembers the focused control";
  AnswerWithName();
  Key(w->Edit1, Qt::Key_D, Qt::ControlModifier);
  // No answer is queued for this press, so a dialog opening here would fail the test.
  Key(w->Edit1, Qt::Key_S, Qt::ControlModifier);  // not allowed: nothing opens
  SessionUser().AllowSystem = true;
  AnswerWithName();
  Key(w->Edit1, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Answered, (std::vector<std::string>{"Calculator", "Calendar", "SystemInformation"}));

  // Valid only while the dialog runs, because the window is freed as soon as its result has been
  // taken. It is read only inside the modal answer.
  TLookupWindow* lookup = nullptr;
  ShellDialogs().TaxpayerLookup = [&](TEForm& owner, const std::string& start) -> ui::TForm* {
    lookup = ui::TForm::Create<TLookupWindow>(&owner, start);
    return lookup;
  };
  w->FLookupLoadEnabled = true;
  // The checks sit in the answer because this is the one moment when the look-up window is both
  // prepared and alive.
  ui::testing::AnswerNextModal([&](QWidget& win) {
    EXPECT_EQ(EFormGlobals().TaxpayerLookup, &win) << "kept in the global reference while it exists";
    EXPECT_EQ(lookup->Start, "J-1234");
    EXPECT_TRUE(lookup->LoadEnabled);
    EXPECT_TRUE(lookup->Prepared);
    return mrOk;
  });
  Key(w->Edit1, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(w->LookupResult, "J-1234\tEmpresa\t1\t2\t3\t");
  EXPECT_TRUE(EFormGlobals().TaxpayerLookup.isNull()) << "freed afterwards";
  w->FNoTaxpayerLookup = true;
  Key(w->Edit1, Qt::Key_R, Qt::ControlModifier);  // nothing opens

  Key(w->Edit1, Qt::Key_A, Qt::ControlModifier);
  Key(w->Edit1, Qt::Key_E, Qt::ControlModifier);
  Key(w->Edit1, Qt::Key_H, Qt::ControlModifier);
  Key(w->Edit1, Qt::Key_M, Qt::ControlModifier);
  Key(w->Edit1, Qt::Key_F1);
  Key(w->Edit1, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);  // not exactly Ctrl
  // The first two entries come from creating the window. The list ends at DoHelpKey, which shows
  // that Ctrl+Shift+E did not count as Ctrl+E; the dialog keys leave no entry either.
  EXPECT_EQ(w->Hooks, (std::vector<std::string>{"DoAddSystemMenuItems", "DoAfterFormCreate", "DoCtrlA true",
                                                "DoCtrlE", "DoCtrlH", "DoCtrlM", "DoHelpKey"}));
  // Ctrl+T with nothing focused keeps the remembered control.
  w->Edit1->clearFocus();
  w->setFocus();
  AnswerWithName();
  // Command 100 is the menu's way to the calculator that Ctrl+T opens. It must not overwrite the
  // remembered control with an empty one.
  w->SendSysCommand(100);
  EXPECT_EQ(EFormGlobals().RememberedControl, w->Edit1);
}

// Ctrl+P runs the window's own print command, never a dialog of its own;
// "&Imprimir Forma" (160) prints the window's picture on the printer chosen
// in the program's print dialog, which offers "Archivo PDF".
TEST_F(EFormTest, CtrlPRunsTheWindowsPrintCommandAndCommand160PrintsItsPicture) {
  auto w = Window();
  w->Edit1->setFocus();
  w->Hooks.clear();
  Key(w->Edit1, Qt::Key_P, Qt::ControlModifier);  // strict modals: a dialog here would throw
  EXPECT_EQ(w->Hooks, std::vector<std::string>{"DoPrintCommand"});
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);

  QDir().mkpath("screens");
  const QString pdf = QDir::current().filePath("screens/EFormPrint.pdf");
  // Removes the result of an earlier run, so the header read below can only come from this print.
  QFile::remove(pdf);
  // A test printer maps a job to an output path. The callback refers to the local path, so the
  // printer must be unregistered before that variable goes out of scope.
  ui::testing::AddTestPrinter("Impresora de prueba", [&](const QString&) { return pdf; });
  ui::testing::AddTestPrinter("Impresora rota", [](const QString&) { return QStringLiteral("/nonexistent-folder/x.pdf"); });
  // Unregisters both printers even when an ASSERT returns early. Being declared after the path, it
  // is destroyed before it.
  struct TRemove {
    ~TRemove() {
      ui::testing::RemoveTestPrinter("Impresora de prueba");
      ui::testing::RemoveTestPrinter("Impresora rota");
    }
  } remove;
  // The program's print dialog, answered by picking Printer.
  auto pick = [](const QString& printer) {
    // The printer name is captured by value, since the dialog opens only after pick has returned.
    ui::testing::AnswerNextModal([printer](QWidget& dialog) {
      EXPECT_EQ(dialog.objectName(), "PrinterSetupDialog");
      auto* combo = dialog.findChild<QComboBox*>("ComboImpresoras");
      EXPECT_NE(combo, nullptr);
      // Rejecting ends the dialog cleanly after the failed expectation, instead of going on with a
      // null pointer.
      if (!combo) return static_cast<int>(QDialog::Rejected);
      EXPECT_GE(combo->findText("Archivo PDF"), 0);
      combo->setCurrentIndex(combo->findText(printer));
      return static_cast<int>(QDialog::Accepted);
    });
  };
  pick("Impresora de prueba");
  w->SendSysCommand(160);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5) == "%PDF-");
  EXPECT_TRUE(ui::testing::ShownMessages().empty());

  // A printer that cannot start: standard message 38.
  pick("Impresora rota");
  // Two modal windows open in turn, the print dialog and then the error box, so two answers are
  // queued in that order.
  ui::testing::AnswerNextModal(mrOk);
  w->SendSysCommand(160);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "La forma no puede ser impresa");
  EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, TMsgDlgType::mtError);
  // A cancelled dialog prints nothing and says nothing.
  ui::testing::AnswerNextModal(QDialog::Rejected);
  w->SendSysCommand(160);
  // The count is still 1 from the broken printer, so cancelling added no message.
  EXPECT_EQ(ui::testing::ShownMessages().size(), 1u);
}

// The menu is assembled while the window is being created, so each combination of flags needs a
// new window. Expected lists compare commands in order, with 0 for the entries between groups.
TEST_F(EFormTest, SystemMenuItemsFollowTheUsersFlags) {
  auto items = [](TEForm& f) {
    std::vector<int> commands;
    for (const auto& i : f.SystemMenu().Items()) commands.push_back(i.Command);
    return commands;
  };
  {
    auto w = Window();
    EXPECT_EQ(items(*w), (std::vector<int>{SC_CLOSE, 0, 100, 120}));
    auto texts = w->SystemMenu().Items();
    EXPECT_EQ(texts[2].Text, "&Calculadora   CTRL+T");
    EXPECT_EQ(texts[3].Text, "&Calendario");
  }
  // Going by the expected list, this flag accompanies the appearance of command 160 rather than
  // its removal. It is set together with AllowSystem, so the list proves the effect of the pair
  // and not of each one alone.
  SessionUser().HidePrinter = true;
  SessionUser().AllowSystem = true;
  {
    auto w = Window();
    EXPECT_EQ(items(*w), (std::vector<int>{SC_CLOSE, 0, 100, 120, 160, 0, 140}));
    EXPECT_EQ(w->SystemMenu().Items()[4].Text, "&Imprimir Forma");
    EXPECT_EQ(w->SystemMenu().Items()[6].Text, "&Sistema");
  }
  // The function-key editor: Tag above 0, user "1", a Metrics folder.
  SessionUser().HidePrinter = false;
  SessionUser().AllowSystem = false;
  SessionUser().UserCode = "1";
  const QString cwd = QDir::currentPath();
  const QString folder = QDir::current().filePath("testtmp-eform");
  // Clears leftovers first; a Metrics folder from an interrupted run would spoil the case that
  // expects none.
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  // The Metrics folder is looked up relative to the current directory. That directory belongs to
  // the whole process, so it is changed back before the test ends.
  ASSERT_EQ(::chdir(folder.toLocal8Bit().constData()), 0);
  {
    auto w = Window(5);
    EXPECT_FALSE(w->SystemMenu().HasCommand(240)) << "no Metrics folder";
  }
  QDir().mkpath("Metrics");
  {
    auto w = Window(0);
    EXPECT_FALSE(w->SystemMenu().HasCommand(240)) << "Tag 0";
  }
  {
    auto w = Window(5);
    EXPECT_EQ(items(*w), (std::vector<int>{SC_CLOSE, 0, 100, 120, 0, 240}));
    EXPECT_EQ(w->SystemMenu().Items()[5].Text, "&Asociar Teclas");
    // The hook for the added item runs before the other creation hooks, hence the first place in
    // the list.
    EXPECT_EQ(w->Hooks.front(), "DoKeyEditorItemAdded");
  }
  EFormGlobals().KeyEditorSwitch = false;
  {
    auto w = Window(5);
    EXPECT_FALSE(w->SystemMenu().HasCommand(240)) << "switched off by the main window";
  }
  // Leaves the folder before deleting it, and returns later tests to the directory where they
  // write their pictures.
  ASSERT_EQ(::chdir(cwd.toLocal8Bit().constData()), 0);
  QDir(folder).removeRecursively();
}

TEST_F(EFormTest, SystemMenuCommandsReachTheirHooks) {
  auto w = Window();
  // Pairs a command number with the one hook it must call. Commands 400 and 405 to 407 share a
  // hook and are told apart by the number it receives, while 300 calls DoMargins with 0.
  const std::vector<std::pair<int, std::string>> cases = {
      {220, "220"},       {260, "260"},       {280, "280"},       {300, "DoMargins 0"}, {350, "DoConfigureWindow"},
      {380, "380"},       {400, "group 400"}, {405, "group 405"}, {406, "group 406"},   {407, "group 407"},
      {410, "410"},       {450, "450"},       {451, "451"},
  };
  for (const auto& [command, hook] : cases) {
    w->Hooks.clear();
    w->SystemMenu().Choose(command);
    // Comparing the whole list also catches a command that reaches a second hook.
    EXPECT_EQ(w->Hooks, (std::vector<std::string>{hook})) << command;
  }
  for (int command : {401, 402, 403, 404}) {
    w->Hooks.clear();
    w->Perform(WM_SYSCOMMAND, command, 0);
    EXPECT_TRUE(w->Hooks.empty()) << command << " has no hook";
  }
  AnswerWithName();
  w->SystemMenu().Choose(100);
  AnswerWithName();
  w->SystemMenu().Choose(120);
  AnswerWithName();
  // AllowSystem is not set in this test, yet the window opens. The flag governs the menu item and
  // Ctrl+S, not the command itself.
  w->SystemMenu().Choose(140);
  EXPECT_EQ(Answered, (std::vector<std::string>{"Calculator", "Calendar", "SystemInformation"}));
  EXPECT_TRUE(w->isVisible());
  w->SystemMenu().Choose(SC_CLOSE);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(EFormTest, HooksNotOverriddenDoNothingHarmful) {
  // The base class is used directly, so its own hook bodies run instead of the recording ones.
  TFormPtr<TEForm> form(ui::TForm::Create<TEForm>(nullptr));
  form->Show();
  for (int command : {220, 260, 280, 300, 350, 380, 400, 405, 406, 407, 410, 450, 451}) {
    EXPECT_NO_THROW(form->SendSysCommand(command)) << command;
  }
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->IdentityHook(42), 42);
  EXPECT_FALSE(form->FalseHook());
}

TEST_F(EFormTest, KeyEditorIsShownOnlyWhenAButtonWasFound) {
  auto w = Window(5);
  // Neither collection finds a button, then only the first, then only the second. One success is
  // enough to show the editor.
  for (auto [tools, plain, shown] : {std::tuple{false, false, false}, {true, false, true}, {false, true, true}}) {
    TKeyEditorWindow::Runs = 0;
    // The values are copied under the same names because C++17 lambdas cannot capture structured
    // bindings directly.
    ShellDialogs().KeyEditor = [tools = tools, plain = plain](TEForm& owner, TEForm& edited) -> ui::TForm* {
      EXPECT_EQ(&owner, &edited);
      return ui::TForm::Create<TKeyEditorWindow>(&owner, tools, plain);
    };
    Answered.clear();
    // An answer is queued only when the editor should appear; left over, it would fail the check
    // in TearDown.
    if (shown) AnswerWithName();
    w->SendSysCommand(240);
    // Guards against a short-circuit: with tools true, an expression such as "first or second"
    // would run just one collection and leave the count at 1.
    EXPECT_EQ(TKeyEditorWindow::Runs, 2) << "both collections always run";
    EXPECT_EQ(Answered.size(), shown ? 1u : 0u);
    EXPECT_TRUE(EFormGlobals().KeyEditor.isNull()) << "freed afterwards";
  }
}

TEST_F(EFormTest, EveryStandardMessageShowsItsTextKindAndOkButton) {
  auto w = Window();
  for (int n = 0; n < kStandardMessageCount; ++n) {
    const std::string& entry = StandardMessages()[static_cast<std::size_t>(n)];
    ui::testing::ClearShownMessages();
    // The leading digit of an entry is the message kind and the rest is its text. An entry without
    // that digit, empty ones included, must raise the conversion error and show nothing.
    if (entry.empty() || entry[0] < '0' || entry[0] > '9') {
      EXPECT_THROW(w->Perform(kStandardMessageCommand, 0, n), EConvertError) << n;
      EXPECT_TRUE(ui::testing::ShownMessages().empty());
      continue;
    }
    if (n == 3) {
      ui::testing::AnswerNextModal([](QWidget& box) {
        ui::testing::SaveWindowPicture(box, "StandardMessage3");
        return mrOk;
      });
    } else {
      ui::testing::AnswerNextModal(mrOk);
    }
    // The message number travels in the last argument. The middle one alternates between 0 and 1
    // to show that it does not affect the result.
    w->Perform(kStandardMessageCommand, n % 2, n);
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u) << n;
    const auto& shown = ui::testing::ShownMessages()[0];
    // Drops the kind digit and turns carriage returns into line breaks: an entry "1Uno\rDos" would
    // appear as kind 1 with the lines "Uno" and "Dos".
    QString expected = QString::fromStdString(entry.substr(1));
    expected.replace('\r', '\n');
    EXPECT_EQ(shown.Text, expected) << n;
    EXPECT_EQ(static_cast<int>(shown.Kind), entry[0] - '0') << n;
    EXPECT_EQ(shown.Caption, MessageDlgCaption(shown.Kind)) << n;
    EXPECT_EQ(shown.Buttons, static_cast<TMsgDlgButtons>(mbOK)) << n;
    EXPECT_EQ(shown.HelpContext, 0);
  }
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(mrOk);
  w->ShowStandardMessage(38);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "La forma no puede ser impresa");
  EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, TMsgDlgType::mtError);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Caption, "Error");
  EXPECT_EQ(ui::testing::ShownMessages()[0].Result, mrOk);
  // Numbers 120 and -1 end in the same exception as a malformed entry, so callers have one failure
  // to handle.
  EXPECT_THROW(w->Perform(kStandardMessageCommand, 0, 120), EConvertError);
  EXPECT_THROW(w->Perform(kStandardMessageCommand, 0, -1), EConvertError);
}

TEST_F(EFormTest, PriceLevelCaptionsOnLabelsByTag) {
  // Set before the window exists, because the caption is copied to the label during creation.
  LabelCaptions()[3] = "Mayorista :";
  {
    auto w = Window();
    EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelPrecio4")->text(), "Mayorista :");
  }
  LabelCaptions()[3] = "";
  {
    auto w = Window();
    // An empty caption is applied too: it blanks the label and does not leave "sin precio"
    // standing.
    EXPECT_EQ(ui::testing::Find<QLabel>(*w, "LabelPrecio4")->text(), "");
  }
}

TEST_F(EFormTest, CreationSetsTheLookOfControls) {
  std::vector<int> glyphs;
  // Notes the requested image numbers and returns a real icon, so both the choice of image and its
  // assignment to the button can be checked.
  ShellDialogs().ButtonGlyph = [&](int index) {
    glyphs.push_back(index);
    QPixmap p(16, 16);
    p.fill(Qt::green);
    return QIcon(p);
  };
  SessionUser().Activar3D = true;
  CommonSettings().DefaultAmountDecimals = 3;
  auto w = Window();
  // The fixture does not restore CommonSettings, so the value is set here as soon as creation has
  // read it.
  CommonSettings().DefaultAmountDecimals = 2;
  // The 012 at the end of the button's name leads to index 11, one less, since the images are
  // counted from 0.
  EXPECT_EQ(glyphs, (std::vector<int>{11})) << "B_Grabar012 takes image 11";
  EXPECT_FALSE(w->Save->icon().isNull());
  EXPECT_EQ(w->Save->property("NumGlyphs").toInt(), 2);
  EXPECT_EQ(w->Save->property("Margin").toInt(), 3);
  EXPECT_FALSE(w->Shape->isVisible()) << "flat field frames hide with the 3-D look";
  EXPECT_TRUE(w->Edit1->property("Ctl3D").toBool());
  EXPECT_TRUE(w->Combo->property("Ctl3D").toBool());
  EXPECT_EQ(w->Number->Decimales(), 3);
  // The constructor had switched this off, so true here is the work of creation.
  EXPECT_TRUE(w->Date->ForceCentury());
  SessionUser().Activar3D = false;
  auto flat = Window();
  EXPECT_TRUE(flat->Shape->isVisible());
  EXPECT_FALSE(flat->Edit1->property("Ctl3D").toBool());
}

// Clearing walks the children of the given parent and gives each recognised kind its own empty
// value. The second half follows the hint text into the status bar as the focus moves.
TEST_F(EFormTest, ClearEntryControlsAndStatusHints) {
  auto w = Window();
  CommonSettings().FallbackDateText = "11/12/2026";
  w->Number->SetInitText(125000);
  w->Date->setText("01/01/2000");
  w->Text->setText("texto");
  w->Memo->setPlainText("memo");
  w->Edit1->setText("sin tocar");
  w->ClearEntryControls(w.get());
  EXPECT_EQ(w->Number->InitText(), 0);
  // Cleared means no selection at all, not a return to the first item.
  EXPECT_EQ(w->Combo->currentIndex(), -1);
  EXPECT_EQ(w->Date->text(), "11/12/2026");
  EXPECT_EQ(w->Text->text(), "");
  EXPECT_EQ(w->Memo->toPlainText(), "");
  // Edit1 is a plain QLineEdit, whereas the cleared Text is a TQuenzEdit; ordinary line edits keep
  // their contents.
  EXPECT_EQ(w->Edit1->text(), "sin tocar");

  w->Edit2->setToolTip("Segundo campo");
  w->Edit2->setProperty("ShowHint", true);
  w->Edit1->setFocus();
  // Two presses are needed to go from Edit1 through Combo to Edit2, whose hint then appears in the
  // panel.
  Key(w->Edit1, Qt::Key_Return);
  Key(w->Combo, Qt::Key_Return);
  EXPECT_EQ(w->Bar->PanelText(0), "Segundo campo");
  w->FocusWithHint(w->Edit1);
  EXPECT_EQ(w->ActiveControl(), w->Edit1);
  // Edit1 has no hint, so moving there has to blank the panel and not keep the previous text.
  EXPECT_EQ(w->Bar->PanelText(0), "");
  w->ShowStatusText("listo");
  EXPECT_EQ(w->Bar->PanelText(0), "listo");
}

// Calls the memo decision directly. True means that the key is not left to the memo, which can
// mean leaving it or just moving the caret; the call may change the focus as well.
TEST_F(EFormTest, MemoRule) {
  auto w = Window();
  auto* memo = w->Memo;
  auto at = [&](int position) {
    QTextCursor c = memo->textCursor();
    c.setPosition(position);
    memo->setTextCursor(c);
  };
  memo->setFocus();
  memo->setPlainText("uno\ndos\n");
  // Position 1 is on the first line: Up has nowhere to go and leaves, while Down finds "dos" below
  // and stays.
  at(1);
  EXPECT_TRUE(w->MemoArrowLeaves(*memo, VK_UP));
  EXPECT_FALSE(w->MemoArrowLeaves(*memo, VK_DOWN));
  at(5);
  EXPECT_FALSE(w->MemoArrowLeaves(*memo, VK_UP));
  EXPECT_TRUE(w->MemoArrowLeaves(*memo, VK_DOWN)) << "the next line is empty";
  // Enter on an empty line leaves the memo and stops it taking Enter.
  memo->SetMaxLineas(5);
  // Position 8 is the end of the text, on the empty third line. Deciding to leave also moves the
  // focus to Save and switches WantReturns off.
  at(8);
  EXPECT_TRUE(w->MemoArrowLeaves(*memo, VK_RETURN));
  EXPECT_FALSE(memo->WantReturns());
  EXPECT_EQ(w->ActiveControl(), w->Save);
  // A line at or past the limit leaves; below it, with the limit line
  // full, the caret moves to the next line.
  memo->setFocus();
  memo->setPlainText("a\nb\nc");
  memo->SetMaxLineas(1);
  // In "a\nb\nc" position 3 is on the second line, block 1 counting from 0, which has reached the
  // limit of 1.
  at(3);
  EXPECT_TRUE(w->MemoArrowLeaves(*memo, VK_RETURN));
  // The call before may have moved the focus away, so it is put back for the next case.
  memo->setFocus();
  memo->SetMaxLineas(2);
  at(0);
  // Block 0 is below the limit of 2, so the answer is true again but the focus stays; only the
  // caret moves, to block 1.
  EXPECT_TRUE(w->MemoArrowLeaves(*memo, VK_RETURN));
  EXPECT_EQ(memo->textCursor().blockNumber(), 1);
  EXPECT_EQ(w->ActiveControl(), memo);
  memo->SetMaxLineas(5);
  at(0);
  // With a limit of 5 the three lines leave room for another, so Enter is free to insert one.
  EXPECT_FALSE(w->MemoArrowLeaves(*memo, VK_RETURN)) << "Enter goes to the memo";
  memo->SetMaxLineas(-1);
  EXPECT_FALSE(w->MemoArrowLeaves(*memo, VK_RETURN));
}

// Repeats the Enter rule with real key presses on a second memo, to cover the whole route from the
// key to the change of focus.
TEST_F(EFormTest, EnterOnAnEmptyMemoLineMovesToTheNextControl) {
  auto w = Window();
  w->resize(360, 640);
  auto* memo = new ui::TMemoQuenz(w.get());
  memo->setObjectName("Observaciones");
  memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 6 + 12);
  auto* layout = static_cast<QVBoxLayout*>(w->layout());
  layout->insertWidget(layout->indexOf(w->Save), memo);
  // The memo was created last and would come after Save in the focus chain. These two calls place
  // it between Memo and Save, so that the next control is a known one.
  QWidget::setTabOrder(w->Memo, memo);
  QWidget::setTabOrder(memo, w->Save);
  memo->SetMaxLineas(5);
  memo->show();
  memo->setFocus();
  ASSERT_EQ(w->ActiveControl(), memo);
  QTest::keyClicks(memo, "uno");
  // The first Enter follows text and adds a line, which leaves the caret on an empty one. That
  // empty line is what makes the second Enter leave.
  Key(memo, Qt::Key_Return);
  EXPECT_EQ(memo->toPlainText(), "uno\n") << "Enter after text goes to the memo";
  EXPECT_EQ(w->ActiveControl(), memo);
  Key(memo, Qt::Key_Return);
  EXPECT_EQ(memo->toPlainText(), "uno\n") << "Enter on the empty line adds no line";
  EXPECT_EQ(w->ActiveControl(), w->Save);
  EXPECT_FALSE(memo->WantReturns());
  // The Enter that brought the focus to Save must not press it as well.
  EXPECT_EQ(w->SaveClicks, 0);
}

TEST_F(EFormTest, DebugMessagesNameTheWindow) {
  auto w = Window();
  try {
    w->RaiseDebugMessage(7);
    // Reached only if nothing was thrown; it records the failure and returns from the test.
    FAIL();
  } catch (const DebugMessages& e) {
    // The message is the window's caption, " : " and the number passed in, so a report can be
    // traced to its window.
    EXPECT_EQ(e.Message(), "Ventana de prueba : 7");
  }
}

}  // namespace
}  // namespace tarvel::shell

#include "EForm_test.moc"
