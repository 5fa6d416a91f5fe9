#pragma once
// Function-key bindings of the base form's windows: applying the lines of
// "TECLAS.k7" to a window's buttons, and the editor "Asociar Teclas"
// (TQuenzAsociarTeclasForm) in which the administrator drags a window's
// buttons onto F2 to F12. InstallKeyBindings registers both with the base
// form.

#include <QPointer>
#include <memory>
#include <QStringList>

#include "app/shell/ui/ShellDialogs.h"
#include "platform/ui/Form.h"

class QAction;
class QListWidgetItem;

namespace Ui {
class QuenzAsociarTeclasForm;
}

namespace tarvel::shell {

class TEForm;

void InstallKeyBindings();

// Binds the lines of FormTag in the file to the window's buttons. A line
// that does not read is skipped and the others still apply (a design
// decision: one damaged line must not cost a window all its keys). A key
// binds one control: the first line of a key that names an existing
// control holds, later lines of that key are not applied. With Reset
// every F-key action's Tag becomes 0 first.
void ApplyKeyBindingsFile(TEForm& form, bool reset, int formTag);
// Links a button (or tool button) to an F-key action.
void BindKeyAction(QAction& action, QWidget& component);

class TQuenzAsociarTeclasForm : public ui::TForm, public IKeyEditor {
  Q_OBJECT
 public:
  TQuenzAsociarTeclasForm(QWidget* owner, TEForm& edited);
  ~TQuenzAsociarTeclasForm() override;

  bool CollectToolButtons() override { return CollectBindableButtons(0); }
  bool CollectPlainButtons() override { return CollectBindableButtons(1); }
  bool CollectBindableButtons(int mode);
  // Dropping a button of ListBotones on entry Index (0 = F2). Refused when
  // a line kept for the file (one the loading did not reach) already binds
  // that key in this window: a key binds one control.
  void CheckStatusDragDrop(int index, QWidget* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Fills CheckStatus from the file. An unreadable line ends the loading;
  // it and every later line stay in FOtherLines, unchanged, and are
  // written back on saving. A second line of a key already loaded is
  // dropped.
  void FillKeyList();
  // The user clicked the check box of entry Index.
  void CheckStatusClickCheck(int index);
  // "&Grabar" and "&Cancelar" (Sender).
  void B_GrabarClick(QObject* sender);
  bool KeyHeldByKeptLine(int key) const;
  void Save();
  void FreeEntry(QListWidgetItem* entry);
  void UpdateButtonItem(QWidget* button);
  QWidget* EntryButton(QListWidgetItem* entry) const;
  void SetEntryButton(QListWidgetItem* entry, QWidget* button);
  QString FreeText(int index) const;

  TEForm& FEdited;
  QStringList FOtherLines;
  bool FFilling = false;

 private:
  std::unique_ptr<Ui::QuenzAsociarTeclasForm> ui;
};

}  // namespace tarvel::shell
