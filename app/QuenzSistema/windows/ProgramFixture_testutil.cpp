/*
 * Prepares the state the window tests run on and drives a list window through the events a user's
 * mouse would cause. SetUp empties the queue of modal answers before a test adds its own, then
 * registers the windows and makes the data modules. SelectRow sets the list's current row, which
 * ChooseDetail and DoubleClickCurrentRow then act on, so it has to be called first.
 */
#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/ui/ShellDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program::testing {

// Out of line: the suppliers' data module is complete only here.
ProgramWindowsFixture::ProgramWindowsFixture() = default;
ProgramWindowsFixture::~ProgramWindowsFixture() = default;

// ---- the windows through the registry

void ProgramWindowsFixture::SetUp() {
  OperationFixture::SetUp();
  ui::testing::EnsureApplication();
  shell::InstallShellMessageDialogs();
  ui::testing::ClearModalAnswers();
  RegisterProgramWindows();
  MakeDataModules();
  proveedores = std::make_unique<shell::TProveedoresFiles>(nullptr);
}

void ProgramWindowsFixture::TearDown() {
  // Answers a test left waiting are dropped and pending events run while the data modules still
  // exist; the suppliers' module, made last in SetUp, then goes before the base fixture is torn
  // down.
  ui::testing::ClearModalAnswers();
  ui::testing::ProcessEvents();
  proveedores.reset();
  OperationFixture::TearDown();
}

void SelectRow(records::TQuenzInfoForm& List, const std::string& Key) {
  List.TextSearchKeyPress();
  // The scan has no early exit, so among equal keys the last row wins. A key not in the list
  // leaves the current row as the search left it.
  for (int i = 0; i < static_cast<int>(List.RowKeys.size()); ++i)
    if (List.RowKeys[i] == Key) List.ListItems->setCurrentRow(i);
}

bool ChooseDetail(records::TQuenzInfoForm& List, int Tag) {
  // The chosen row clicked first: the click enables the "Detalle" button.
  if (QListWidgetItem* item = List.ListItems->currentItem())
    QTest::mouseClick(List.ListItems->viewport(), Qt::LeftButton, Qt::NoModifier,
                      List.ListItems->visualItemRect(item).center());
  for (QToolButton* button : List.findChildren<QToolButton*>(QStringLiteral("DetalleButton"))) {
    QMenu* menu = button->menu();
    if (!menu || !button->isEnabled()) continue;
    // Emitting the signal fills the menu without popping it up, so the entries must be read after
    // this line.
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      if (ui::TagOf(a) != Tag || !a->isVisible() || !a->isEnabled()) continue;
      a->trigger();
      return true;
    }
  }
  return false;
}

void DoubleClickCurrentRow(records::TQuenzInfoForm& List) {
  QListWidgetItem* item = List.ListItems->currentItem();
  if (item) ui::testing::DoubleClick(List.ListItems->viewport(), List.ListItems->visualItemRect(item).center());
}

// ---- the whole program

void ProgramSessionFixture::SetUp() {
  ConfigProgramFixture::SetUp();
  RegisterProgramWindows();
}

}  // namespace tarvel::program::testing
