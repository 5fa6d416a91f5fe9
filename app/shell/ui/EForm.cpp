/*
 * Sets up a window at creation, then handles its keys, system-menu commands and status-bar hints,
 * leaving what differs between windows to virtual hooks. The constructor loads the shared actions
 * and the print dialog; FormCreate does the rest once the object is complete, so its hooks reach
 * the descendant. HandleFormKey runs the commands and the arrow and Escape rules, while DialogKey
 * decides what Enter does. Utility windows come from maker functions in ShellDialogs, and a
 * command whose maker is not set does nothing. The flag fields steer these steps, so a descendant
 * must set those read in FormCreate before it runs.
 */
#include "app/shell/ui/EForm.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/ui/ShellDialogs.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/SystemMenu.h"
#include "ui_EForm.h"

namespace tarvel::shell {

using ui::IsClass;
using ui::TShiftState;

// Built on the first call and shared by all windows; its QPointer fields turn null by themselves
// when their widget is destroyed.
TEFormGlobals& EFormGlobals() {
  static TEFormGlobals globals;
  return globals;
}

// The kind is cast by number, so TMessageKind and TMsgDlgType must keep the same values in the
// same order. FormCreate calls this for each window, which just sets the same hook again.
void InstallShellMessageDialogs() {
  SetMessageDialogHook([](const std::string& text, TMessageKind kind, unsigned buttons) {
    return ui::MessageDlg(text, static_cast<ui::TMsgDlgType>(kind), buttons, 0);
  });
}

namespace {

// A plain file of that name does not count, and a failing Stat is taken as no folder.
bool MetricsFolderExists() {
  std::string path = os::NativePathFromUtf8("Metrics\\");
  struct stat st {};
  return os::FileSystem().Stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsNumberOrDateEdit(const QWidget* w) {
  return qobject_cast<const ui::TQuenzNumberEdit*>(w) || qobject_cast<const ui::TQuenzDateEdit*>(w);
}

// Whether a number or date edit shows its drop-down button.
bool ShowsDropDownButton(const QWidget* w) {
  // Any other widget gives false as well, so callers test IsNumberOrDateEdit first to tell "no
  // button" from "not such an edit".
  if (auto* number = qobject_cast<const ui::TQuenzNumberEdit*>(w)) return number->ShowButton();
  if (auto* date = qobject_cast<const ui::TQuenzDateEdit*>(w)) return date->ShowButton();
  return false;
}

// Whether the list of this combo is open is read from FLookupDropped, not from ui::IsDroppedDown,
// wherever the form asks.
bool IsLookupCombo(const QWidget* w) { return IsClass(w, "TwwDBLookupCombo"); }

bool IsEditLike(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || IsLookupCombo(w);
}

}  // namespace

TEForm::TEForm(QWidget* owner) : ui::TForm(owner) {
  // A local object is enough: setupUi makes the actions children of the form, and they are found
  // by name afterwards.
  Ui::EForm resource;
  resource.setupUi(this);
  // Adding the actions to the window itself lets their shortcuts work even when no menu or button
  // shows them.
  if (auto* keys = findChild<QActionGroup*>(QStringLiteral("ActionTeclas"))) addActions(keys->actions());
  FFormDialog = new ui::TPrintDialog(this);
  FFormDialog->setObjectName(QStringLiteral("FormDialog"));
  FFormDialog->SetOptions(ui::TPrintDialog::poPrintToFile | ui::TPrintDialog::poPageNums |
                          ui::TPrintDialog::poSelection | ui::TPrintDialog::poWarning);
  SetEnterAsTab(true);
}

// This setter and SetEnterInherited keep at most one of the two flags on. Switching one off does
// not switch the other on; with both off DialogKey follows its third mode.
void TEForm::SetEnterAsTab(bool value) {
  FEnterAsTab = value;
  if (value) FEnterInherited = false;
}

void TEForm::SetEnterInherited(bool value) {
  FEnterInherited = value;
  if (value) FEnterAsTab = false;
}

void TEForm::RaiseDebugMessage(int n) {
  throw DebugMessages(Caption().toStdString() + " : " + std::to_string(n));
}

// Shrinking the panel by one pixel and growing it back, 200 to 199 to 200, makes it go through a
// resize while its size ends unchanged.
void TEForm::HideProgressMeter(QProgressBar* meter, QWidget* panel) {
  if (meter) meter->hide();
  if (panel) {
    panel->resize(panel->width() - 1, panel->height());
    panel->resize(panel->width() + 1, panel->height());
  }
}

// A tool button takes its state from its default action, so the action is what must change; menus
// that share the action follow along.
void TEForm::SetControlEnabled(QWidget* control, bool value) {
  auto* tool = qobject_cast<QToolButton*>(control);
  if (tool && tool->defaultAction()) tool->defaultAction()->setEnabled(value);
  else if (control) control->setEnabled(value);
}

// For an action, showing also enables: a call with true undoes an earlier SetControlEnabled with
// false, so disable after showing. Other controls keep their enabled state.
void TEForm::SetControlVisible(QWidget* control, bool value) {
  auto* tool = qobject_cast<QToolButton*>(control);
  if (tool && tool->defaultAction()) {
    tool->defaultAction()->setVisible(value);
    tool->defaultAction()->setEnabled(value);
  } else if (control) {
    control->setVisible(value);
  }
}

// ---- Creation ----

void TEForm::FormCreate() {
  InstallShellMessageDialogs();
  // 1. First pages; price-level captions on labels by Tag.
  for (QObject* c : findChildren<QObject*>()) {
    // Guarded object by object, so a failure at one control leaves the rest still to be set up.
    try {
      if (auto* tabs = qobject_cast<QTabWidget*>(c); tabs && tabs->count() > 0) tabs->setCurrentIndex(0);
      if (auto* label = qobject_cast<QLabel*>(c)) {
        int tag = ui::TagOf(label);
        // Tag 1001 takes caption 0 and tag 1006 caption 5; 1000 and 1007 are left alone.
        if (tag > 1000 && tag <= 1006) {
          label->setText(QString::fromStdString(LabelCaptions()[static_cast<std::size_t>(tag - 1001)]));
        }
      }
    } catch (...) {
    }
  }
  // 2. The look of entry controls, frames and buttons.
  ApplyControlDefaults(this);
  // 3. System menu.
  const TSessionUser& user = SessionUser();
  // The numbers given to the items are the commands WMSysCommand switches on, so both places must
  // change together.
  auto& menu = SystemMenu();
  menu.AppendSeparator();
  menu.AppendItem(100, QStringLiteral("&Calculadora   CTRL+T"));
  menu.AppendItem(120, QStringLiteral("&Calendario"));
  if (user.HidePrinter) menu.AppendItem(160, QStringLiteral("&Imprimir Forma"));
  if (user.AllowSystem) {
    menu.AppendSeparator();
    menu.AppendItem(140, QStringLiteral("&Sistema"));
  }
  // 4. The function-key editor for the administrator.
  if (EFormGlobals().KeyEditorSwitch && Tag() > 0 && user.UserCode == "1" && MetricsFolderExists()) {
    menu.AppendSeparator();
    menu.AppendItem(240, QStringLiteral("&Asociar Teclas"));
    DoKeyEditorItemAdded();
  }
  // 5.
  DoAddSystemMenuItems();
  DoAfterFormCreate();
  // Comes last so that whatever the hooks above added is already there when the key bindings are
  // applied.
  ApplyKeyBindings(false, false, Tag());
}

void TEForm::ApplyControlDefaults(QWidget* container) {
  const bool look3D = SessionUser().Activar3D;
  for (QWidget* w : container->findChildren<QWidget*>()) {
    if (auto* shape = qobject_cast<ui::TShape*>(w)) {
      // Only real frames are switched. Shapes up to 10 high or 1 wide, and those tagged at or
      // above the threshold, keep their visibility: with 5000, tag 4999 is switched and 5000 is
      // not.
      if (shape->height() > 10 && shape->width() > 1 && ui::TagOf(shape) < EFormGlobals().FieldFrameThreshold) {
        shape->setVisible(!look3D);
      }
      continue;
    }
    if (ui::ControlOf(w) != w) continue;  // the editor inside a combo or spin box
    // The value is read before the decimals change and set again afterwards, so it is kept under
    // the new setting. Edits with no decimals stay whole-number edits, and FKeepDecimals leaves
    // all of them as designed.
    if (auto* number = qobject_cast<ui::TQuenzNumberEdit*>(w); number && !FKeepDecimals && number->Decimales() > 0) {
      const entry::Currency value = number->InitText();
      number->SetDecimales(CommonSettings().DefaultAmountDecimals);
      number->SetInitText(value);
    }
    if (IsEditLike(w)) w->setProperty("Ctl3D", look3D);
    if (auto* date = qobject_cast<ui::TQuenzDateEdit*>(w)) date->SetForceCentury(true);
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) LoadButtonGlyph(w);
  }
}

void TEForm::LoadButtonGlyph(QWidget* button) {
  button->setProperty("NumGlyphs", 2);
  if (qobject_cast<QPushButton*>(button)) button->setProperty("Margin", 3);
  const QString name = button->objectName();
  bool ok = false;
  // The last three characters of the object name choose the picture: "Aceptar001" gives 1 and so
  // glyph 0. A name that does not end in a number keeps its own picture, as does one shorter than
  // three characters, such as "12".
  int n = name.right(3).toInt(&ok);
  if (!ok || name.size() < 3) return;  // keeps its glyph
  const auto& glyph = ShellDialogs().ButtonGlyph;
  if (!glyph) return;
  try {
    // The cast holds because ApplyControlDefaults passes only push and tool buttons; a new caller
    // must do the same. A picture that cannot be loaded leaves the button as it is.
    static_cast<QAbstractButton*>(button)->setIcon(glyph(n - 1));
  } catch (...) {
  }
}

// A form whose Tag is 0 or less has no bindings. The reset and force values are handed on unread.
void TEForm::ApplyKeyBindings(bool reset, bool force, int formTag) {
  if (!EFormGlobals().KeyBindingSwitch || formTag <= 0) return;
  if (const auto& bind = ShellDialogs().KeyBindings) bind(*this, reset, force, formTag);
}

void TEForm::FormShow() {
  FShown = true;
  if (QWidget* focused = ActiveControl()) ShowHintOf(focused);
}

// Can only refuse, never grant, so a refusal already in canClose stands. ControlOf is needed
// because the focus may lie in the editor inside the combo.
void TEForm::FormCloseQuery(bool& canClose) {
  QWidget* focused = ActiveControl();
  if (focused && IsLookupCombo(ui::ControlOf(focused)) && FLookupDropped) canClose = false;
}

// ---- Status bar and hints ----

ui::TStatusBar* TEForm::StatusBar() {
  // Searched once and then kept; a window without a bar is searched again at each call.
  if (!FStatusBar) FStatusBar = findChild<ui::TStatusBar*>();
  return FStatusBar;
}

void TEForm::ShowStatusText(const QString& text) {
  try {
    ui::TStatusBar* bar = StatusBar();
    if (bar && bar->PanelCount() >= 1) {
      // The panel is put in text style first, as it may have been set to another. Failures are
      // swallowed: a hint must not break the key or focus change that asked for it.
      bar->SetPanelStyle(0, ui::TStatusBar::psText);
      bar->SetPanelText(0, text);
    }
  } catch (...) {
  }
}

void TEForm::ShowApplicationHint() {
  try {
    ui::TForm* active = ui::ScreenActiveForm();
    ui::TStatusBar* bar = active ? active->findChild<ui::TStatusBar*>() : nullptr;
    FStatusBar = bar;
    if (bar && bar->PanelCount() >= 1) bar->SetPanelText(0, ui::ApplicationLongHint());
  } catch (...) {
  }
}

void TEForm::ShowHintOf(QWidget* control) {
  // A control that shows no hint blanks the panel, so the text of the previous control does not
  // linger.
  ShowStatusText(ui::ShowsHint(control) ? ui::HintOf(control) : QString());
}

void TEForm::FocusWithHint(QWidget* control) {
  try {
    if (!control) return;
    control->setFocus(Qt::OtherFocusReason);
    ShowHintOf(control);
  } catch (...) {
  }
}

// ---- Clearing entry controls ----

void TEForm::ClearEntryControls(QWidget* container) { ClearChildControls(container); }

// Works on the descendants at any depth, not on the control itself. Numbers become 0, combos lose
// their selection, and dates take the fallback text instead of becoming empty. Kinds not named
// here keep their content.
void TEForm::ClearChildControls(QWidget* control) {
  if (!control) return;
  for (QWidget* w : control->findChildren<QWidget*>()) {
    if (auto* number = qobject_cast<ui::TQuenzNumberEdit*>(w)) {
      number->SetInitText(0);
    } else if (IsClass(w, "TwwDBComboBox")) {
      if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentIndex(-1);
    } else if (IsClass(w, "TQuenzDateEdit")) {
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(QString::fromStdString(CommonSettings().FallbackDateText));
      }
    } else if (IsClass(w, "TQuenzEdit")) {
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->clear();
    } else if (IsClass(w, "TMemoQuenz")) {
      if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) memo->clear();
    }
  }
}

// ---- Keys ----

bool TEForm::DialogKey(int key, TShiftState shift) {
  // The panel is blanked first and filled at the end from whichever control then has the focus,
  // since the key may move it.
  ShowStatusText(QString());
  const bool plainEnter = key == ui::VK_RETURN && !(shift & (ui::ssAlt | ui::ssCtrl));
  QWidget* focused = ActiveControl();
  bool handled = false;
  // With both flags off the platform goes first, and Enter moves on only if nothing used it, for
  // instance a default button.
  if (!FEnterAsTab && !FEnterInherited) {
    handled = ui::TForm::DialogKey(key, shift);
    if (!handled && plainEnter) {
      SelectNext(!(shift & ui::ssShift));
      handled = true;
    }
  } else if (FEnterAsTab) {
    // On a focused button Enter goes to the platform so that it can press the button; elsewhere it
    // moves on, or back with Shift.
    if (plainEnter && !qobject_cast<QAbstractButton*>(focused)) {
      SelectNext(!(shift & ui::ssShift));
      handled = true;
    } else {
      handled = ui::TForm::DialogKey(key, shift);
    }
  } else {
    handled = ui::TForm::DialogKey(key, shift);
  }
  ShowHintOf(ActiveControl());
  return handled;
}

// Lines are text blocks, numbered from 0, not the rows a long paragraph wraps into. Up leaves from
// block 0, Down when the next block is missing or empty; keys other than these and Enter never
// leave.
bool TEForm::MemoArrowLeaves(ui::TMemoQuenz& memo, int key) {
  QTextCursor cursor = memo.textCursor();
  const int line = cursor.blockNumber();
  const QTextDocument* doc = memo.document();
  if (key == ui::VK_UP) return line == 0;
  if (key == ui::VK_DOWN) {
    QTextBlock next = cursor.block().next();
    return !next.isValid() || next.text().isEmpty();
  }
  if (key != ui::VK_RETURN) return false;
  const int maxLineas = memo.MaxLineas();
  auto leave = [&] {
    memo.SetWantReturns(false);
    SelectNext(true);
    ShowHintOf(ActiveControl());
    return true;
  };
  if (cursor.block().text().isEmpty()) return leave();
  // A negative MaxLineas means no limit: Enter on a line with text goes to the memo as a new line.
  if (maxLineas < 0) return false;
  if (line >= maxLineas) return leave();
  QTextBlock limit = doc->findBlockByNumber(maxLineas);
  if (limit.isValid() && !limit.text().isEmpty()) {
    // Stops at the first change of block, at the end of the text, or after 1000 characters, so it
    // cannot run on.
    for (int step = 0; step < 1000 && memo.textCursor().blockNumber() == line; ++step) {
      QTextCursor c = memo.textCursor();
      if (!c.movePosition(QTextCursor::NextCharacter)) break;
      memo.setTextCursor(c);
    }
    return true;
  }
  return false;
}

// Key is changed in place: 0 means it is spent, and other values go on to the control. The steps
// depend on their order, as each return keeps the key from the navigation rules further down.
void TEForm::HandleFormKey(QObject*, int& key, TShiftState shift) {
  // 1. The focused control (never a destroyed one: the platform clears it).
  QWidget* focused = ActiveControl();
  // Step 8 may set key to 0 before step 9 looks at it, so the navigation reads this copy.
  const int original = key;
  // 2. Ctrl+letter commands; F1 otherwise.
  if (shift == ui::ssCtrl) {
    switch (key) {
      case 'A': DoCtrlA(true); break;
      case 'D': RunUtility(ShellDialogs().Calendar); break;
      case 'E': DoCtrlE(); break;
      case 'H': DoCtrlH(); break;
      case 'M': DoCtrlM(); break;
      case 'P': DoPrintCommand(); break;
      case 'R': OpenTaxpayerLookup(); break;
      case 'S':
        if (SessionUser().AllowSystem) RunUtility(ShellDialogs().SystemInformation);
        break;
      case 'T':
        // Noted before the calculator opens and takes the focus; with no focused control the
        // earlier one is kept.
        if (focused) EFormGlobals().RememberedControl = focused;
        RunUtility(ShellDialogs().Calculator);
        break;
      default: break;
    }
  } else if (key == ui::VK_F1) {
    DoHelpKey();
  }
  // Read again because a command above may have opened a window or moved the focus.
  focused = ActiveControl();
  // 3. No focused control: only Escape acts.
  if (!focused) {
    if (key == ui::VK_ESCAPE) Close();
    return;
  }
  QWidget* control = ui::ControlOf(focused);
  // 4. Alt on a number or date edit without a drop-down button.
  if ((shift & ui::ssAlt) && IsNumberOrDateEdit(control) && !ShowsDropDownButton(control)) {
    key = 0;
    return;
  }
  // 5. List-like controls use every key but Escape.
  const bool dropped = ui::IsDroppedDown(control);
  // A closed combo is not list-like, so arrows move between fields; an open one keeps them. Escape
  // goes on to step 9, which leaves the window open while a list is dropped and closes it from a
  // plain list control.
  const bool listLike = (ui::IsComboBox(control) && dropped) || (IsLookupCombo(control) && FLookupDropped) ||
                        ui::IsListControl(control) || IsClass(control, "TOvcCalendar") ||
                        IsClass(control, "TOvcSearchListBox") || IsClass(control, "TOvcSearchEdit") ||
                        IsClass(control, "TQuenzList");
  if (listLike && key != ui::VK_ESCAPE) return;
  // 6. Arrow codes of a closed data combo.
  if (FComboArrowCodes && IsClass(control, "TwwDBComboBox") && !dropped) {
    // The arrows become codes of their own and the handler ends here, so they do not move the
    // focus. Other keys return unchanged, Escape included.
    if (key == ui::VK_UP) key = 1500;
    else if (key == ui::VK_DOWN) key = 1501;
    return;
  }
  // 7.
  if (FNoArrowNavigation) return;
  // With FNoArrowNavigation on, the return above skips the memo rule and the closing by Escape
  // too, not just the arrows.
  const bool noAlt = !(shift & ui::ssAlt);
  auto* memo = qobject_cast<ui::TMemoQuenz*>(control);
  bool memoKeeps = false;
  // A plain Enter in a memo: the memo rule decides whether it leaves (and
  // moves on) or goes to the memo.
  if (memo && key == ui::VK_RETURN && noAlt && !(shift & ui::ssCtrl)) {
    if (MemoArrowLeaves(*memo, key)) key = 0;
    return;
  }
  // 8. Up and Down are not used by the control itself.
  if ((key == ui::VK_UP || key == ui::VK_DOWN) && noAlt) {
    if ((ui::IsComboBox(control) && !dropped) || qobject_cast<QAbstractSpinBox*>(control) ||
        qobject_cast<QAbstractSlider*>(control)) {
      // Without this the closed combo, spin box or slider would also change its value while the
      // focus moves on.
      key = 0;
    } else if (memo) {
      if (MemoArrowLeaves(*memo, key)) key = 0;
      else memoKeeps = true;
    }
  }
  // 9. Escape closes; Up and Down move between controls.
  if (!noAlt) return;
  if (original == ui::VK_ESCAPE) {
    if (IsLookupCombo(control) && FLookupDropped) return;
    if (ui::IsComboBox(control) && dropped) return;
    if (FEscapeKeepsOpen) return;
    Close();
  } else if ((original == ui::VK_UP || original == ui::VK_DOWN) && !memoKeeps) {
    SelectNext(original == ui::VK_DOWN);
    ShowHintOf(ActiveControl());
  }
}

// ---- Commands ----

void TEForm::RunUtility(const std::function<ui::TForm*(QWidget*)>& maker) {
  // Both a missing maker and a maker that returns null are accepted; the dialog is destroyed when
  // the pointer leaves scope.
  if (!maker) return;
  ui::TFormPtr<ui::TForm> dialog(maker(this));
  if (dialog) dialog->ShowModal();
}

void TEForm::PrintForm() {
  try {
    // Cancelling the print dialog prints nothing and is no failure, so message 38 stays away.
    if (FFormDialog->Execute(this)) ui::PrintWindow(*this, *ui::TPrintDialog::MakePrinter(Caption()));
  } catch (const std::logic_error&) {
    throw;  // a modal run no test answered
  } catch (...) {
    ShowStandardMessage(38);
  }
}

void TEForm::OpenTaxpayerLookup() {
  if (FNoTaxpayerLookup) return;
  const auto& maker = ShellDialogs().TaxpayerLookup;
  if (!maker) return;
  std::string start;
  QWidget* focused = ActiveControl();
  // The lookup starts with the text of the focused edit. Number edits, date edits and TQuenzList
  // are left out, and with any other focus it starts empty.
  if (auto* edit = qobject_cast<QLineEdit*>(focused);
      edit && (IsClass(edit, "TQuenzEdit") || !(IsNumberOrDateEdit(edit) || IsClass(edit, "TQuenzList")))) {
    start = edit->text().toStdString();
  }
  ui::TFormPtr<ui::TForm> window(maker(*this, start));
  EFormGlobals().TaxpayerLookup = window.get();
  auto* lookup = dynamic_cast<ITaxpayerLookup*>(window.get());
  if (!lookup) return;
  lookup->SetLoadEnabled(FLookupLoadEnabled);
  lookup->PrepararConsulta();
  window->ShowModal();
  // Called however the window was closed, so an override must cope with the text of a cancelled
  // lookup. The text is read while the window still exists.
  TaxpayerLookupResult(lookup->ResultText());
}

void TEForm::RunKeyEditor() {
  const auto& maker = ShellDialogs().KeyEditor;
  if (!maker) return;
  ui::TFormPtr<ui::TForm> editor(maker(*this, *this));
  EFormGlobals().KeyEditor = editor.get();
  auto* collector = dynamic_cast<IKeyEditor*>(editor.get());
  if (!collector) return;
  bool found = collector->CollectToolButtons();
  // The call stands before "|| found" on purpose: the other way round, tool buttons found above
  // would skip collecting the plain ones.
  found = collector->CollectPlainButtons() || found;
  if (found) editor->ShowModal();
}

// FormCreate adds items for 100, 120, 140, 160 and 240; a descendant that wants one of the others
// adds its item in DoAddSystemMenuItems and overrides the matching hook.
void TEForm::WMSysCommand(int command) {
  switch (command) {
    case 100: RunUtility(ShellDialogs().Calculator); break;
    case 120: RunUtility(ShellDialogs().Calendar); break;
    case 140: RunUtility(ShellDialogs().SystemInformation); break;
    case 160: PrintForm(); break;
    case 220: DoSystemCommand220(command); break;
    case 240: RunKeyEditor(); break;
    case 260: DoSystemCommand260(); break;
    case 280: DoSystemCommand280(); break;
    case 300: DoMargins(0); break;
    case 350: DoConfigureWindow(); break;
    case 380: DoSystemCommand380(); break;
    case 400:
    case 405:
    case 406:
    case 407: DoSystemCommandGroup(command); break;
    case 410: DoSystemCommand410(); break;
    case 450: DoSystemCommand450(); break;
    case 451: DoSystemCommand451(); break;
    default: break;
  }
  ui::TForm::WMSysCommand(command);
}

std::intptr_t TEForm::HandleMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
  if (message != kStandardMessageCommand) return ui::TForm::HandleMessage(message, wParam, lParam);
  // lParam carries the entry number: ShowStandardMessage(38) arrives here with 38, and the table
  // gives the text and the kind. The box offers OK only, so there is no answer to return.
  TStandardMessage entry = StandardMessage(lParam);
  ui::MessageDlg(entry.Text, static_cast<ui::TMsgDlgType>(entry.Kind), ui::mbOK, 0);
  return 0;
}

}  // namespace tarvel::shell

#include "moc_EForm.cpp"
