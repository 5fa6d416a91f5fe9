#pragma once
// The shared utility windows the base form opens (calculator, calendar,
// system information, function-key editor, taxpayer-registry lookup).
// Each of those windows registers its maker here when its unit is built
// into the program; the base form runs them modally and frees them. A
// command whose window is not registered opens nothing.

#include <QIcon>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/ui/Form.h"

namespace tarvel::shell {

class TEForm;

// The function-key editor: collects the buttons of the window it edits.
class IKeyEditor {
 public:
  virtual ~IKeyEditor() = default;
  // True when a bindable button was found.
  virtual bool CollectToolButtons() = 0;
  virtual bool CollectPlainButtons() = 0;
};

// The taxpayer-registry lookup window.
class ITaxpayerLookup {
 public:
  virtual ~ITaxpayerLookup() = default;
  virtual void SetLoadEnabled(bool enabled) = 0;
  virtual void PrepararConsulta() = 0;
  // The registry number, name and three more values, each followed by a TAB.
  virtual std::string ResultText() const = 0;
};

struct TShellDialogs {
  std::function<ui::TForm*(QWidget* owner)> Calculator;
  std::function<ui::TForm*(QWidget* owner)> Calendar;
  std::function<ui::TForm*(QWidget* owner)> SystemInformation;
  // A form that is also an IKeyEditor, editing Edited.
  std::function<ui::TForm*(TEForm& owner, TEForm& edited)> KeyEditor;
  // A form that is also an ITaxpayerLookup, starting from the text.
  std::function<ui::TForm*(TEForm& owner, const std::string& startText)> TaxpayerLookup;
  // Reads the function-key file and binds the window's buttons.
  std::function<void(TEForm& form, bool reset, bool force, int formTag)> KeyBindings;
  // Image Index of the button images.
  std::function<QIcon(int index)> ButtonGlyph;
};
TShellDialogs& ShellDialogs();

}  // namespace tarvel::shell
