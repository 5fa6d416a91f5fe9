#pragma once
// TEForm: the base form of nearly every window.
//
// Keyboard conventions: Enter moves to the next field (mode 1, set at
// creation) unless a button has the focus; Up and Down move between fields;
// Escape closes; Ctrl+letter commands open the shared utility dialogs
// (Ctrl+T calculator, Ctrl+D calendar, Ctrl+S system information, Ctrl+P
// print, Ctrl+R taxpayer-registry lookup). The system menu gains the
// calculator, calendar, print, system information and function-key editor;
// its commands reach the virtual hooks below. Standard messages are shown
// by number (window message 1124), price-level captions go to labels by
// Tag (1001 to 1006) when the window is created.
//
// Descendants set the flag fields and override the hooks; the base hooks
// do nothing unless said otherwise. Create windows with
// ui::TForm::Create<T>(owner); FormCreate runs once the object is built and
// descendants' FormCreate call TEForm::FormCreate first.

#include <QPointer>
#include <functional>
#include <string>

#include "platform/ui/Form.h"
#include "platform/ui/UiTypes.h"

class QPlainTextEdit;
class QProgressBar;

namespace tarvel::ui {
class TMemoQuenz;
class TPrintDialog;
class TStatusBar;
}  // namespace tarvel::ui

namespace tarvel::shell {

// Program-wide settings of the base form.
struct TEFormGlobals {
  bool KeyBindingSwitch = true;   // ApplyKeyBindings reads the file only while on
  bool KeyEditorSwitch = true;    // FormCreate offers "&Asociar Teclas" only while on
  int FieldFrameThreshold = 5000;
  QPointer<QWidget> RememberedControl;  // the focused control when Ctrl+T was pressed
  QPointer<ui::TForm> KeyEditor;        // the function-key editor while it exists
  QPointer<ui::TForm> TaxpayerLookup;   // the lookup window while it exists
};
TEFormGlobals& EFormGlobals();

// Shows the routines' message dialogs through the window layer.
void InstallShellMessageDialogs();

class TEForm : public ui::TForm {
  Q_OBJECT

 public:
  explicit TEForm(QWidget* owner);

  // Fields (all start False or empty).
  bool FEnterAsTab = false;
  bool FEnterInherited = false;
  bool FNoArrowNavigation = false;
  bool FComboArrowCodes = false;
  ui::TStatusBar* FStatusBar = nullptr;
  bool FEscapeKeepsOpen = false;
  bool FLookupDropped = false;
  bool FShown = false;
  bool FKeepDecimals = false;
  bool FLookupLoadEnabled = false;
  bool FNoTaxpayerLookup = false;

  // Virtual methods, in slot order.
  virtual void DoHelpKey() {}
  virtual void ApplyKeyBindings(bool reset, bool force, int formTag);
  virtual void DoKeyEditorItemAdded() {}
  virtual void DoAddSystemMenuItems() {}
  virtual void DoAfterFormCreate() {}
  virtual void DoMargins(int value) {}
  virtual void DoConfigureWindow() {}
  virtual void DoSystemCommand410() {}
  virtual void DoSystemCommand260() {}
  virtual void DoSystemCommand280() {}
  virtual void DoCtrlE() {}
  virtual void DoSystemCommand450() {}
  virtual void DoSystemCommand451() {}
  // No window overrides these; the base does nothing, and the platform's
  // own handling of the command follows as for every command.
  virtual void DoSystemCommand380() {}
  virtual void DoSystemCommandGroup(int command) {}
  virtual void TaxpayerLookupResult(const std::string& text) {}

  // Dynamic methods.
  virtual std::intptr_t IdentityHook(std::intptr_t value) { return value; }
  virtual bool FalseHook() { return false; }
  virtual void ClearEntryControls(QWidget* container);
  virtual void ClearChildControls(QWidget* control);
  // Invokable by name: the entry controls show their hints through it.
  Q_INVOKABLE virtual void ShowStatusText(const QString& text);
  virtual void ShowApplicationHint();
  virtual void FocusWithHint(QWidget* control);
  virtual void DoSystemCommand220(int message) {}
  virtual void DoCtrlM() {}
  virtual void DoCtrlA(bool value) {}
  virtual void DoCtrlH() {}
  // Ctrl+P: the window's own print command (a preview, a printout), as its
  // print button or menu item runs it. The base prints nothing: a picture
  // of the window is "&Imprimir Forma" of the system menu only.
  virtual void DoPrintCommand() {}

  void SetEnterAsTab(bool value);
  void SetEnterInherited(bool value);
  // Throws DebugMessages "<caption> : <n>".
  [[noreturn]] void RaiseDebugMessage(int n);
  // Sends window message 1124 with the entry number. Throws EConvertError
  // for an entry without a kind digit.
  void ShowStandardMessage(int n) { Perform(1124, 0, n); }
  static void HideProgressMeter(QProgressBar* meter, QWidget* panel);
  static void SetControlEnabled(QWidget* control, bool value);
  static void SetControlVisible(QWidget* control, bool value);

  // The key handler run for every key of the window (KeyPreview).
  void HandleFormKey(QObject* sender, int& key, ui::TShiftState shift);
  // Whether Key (Up, Down or Enter) leaves the memo; for Enter it also
  // moves on as the rule says. True: the key leaves the memo or was used.
  bool MemoArrowLeaves(ui::TMemoQuenz& memo, int key);
  // Ctrl+R.
  void OpenTaxpayerLookup();
  // System command 160: the print dialog, then the window's picture on
  // the chosen printer; a failure shows standard message 38.
  void PrintForm();

  ui::TPrintDialog* FormDialog() const { return FFormDialog; }

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormKeyDown(int& key, ui::TShiftState shift) override { HandleFormKey(this, key, shift); }
  void FormCloseQuery(bool& canClose) override;
  bool DialogKey(int key, ui::TShiftState shift) override;
  void WMSysCommand(int command) override;
  std::intptr_t HandleMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;

 private:
  void ApplyControlDefaults(QWidget* container);
  void LoadButtonGlyph(QWidget* button);
  void ShowHintOf(QWidget* control);
  void RunUtility(const std::function<ui::TForm*(QWidget*)>& maker);
  void RunKeyEditor();
  ui::TStatusBar* StatusBar();

  ui::TPrintDialog* FFormDialog = nullptr;
};

}  // namespace tarvel::shell
