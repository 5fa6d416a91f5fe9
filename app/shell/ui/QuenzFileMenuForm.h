#pragma once
// TQuenzFileMenuForm: the menu configuration form, base of the main window
// and of the menu permission editor.
//
// On its resource (forms/TQuenzFileMenuForm.ui): Tag 200, minimum size
// 640 x 480, white. CoolBar1 holds the menu bar MenuBar1 (TMenuBar) above
// ToolBar1; MenuStatusBar has seven panels (0 hint, 1 computer name,
// 2 overwrite, 3 Num Lock, 4 Caps Lock, 5 working date, 6 time); the
// decoration images ImageCentro, ImageDown and ImageRight lie on the
// client area; the tree TreeMenuConfig, hidden unless a descendant shows
// it, fills the client area when shown, with a check box per node and the
// pop-up menu PopTreeView:
//   ExpandirTodas1 "Expandir Todas" (Tag 0), ContraerTodas1 "ContraerTodas"
//   (Tag 1), MarcarTodas1 "Marcar Todas" (Tag 2), DesmarcarTodas1
//   "Desmarcar Todas" (Tag 3), a separator, Restablecervalorespordefecto1
//   "Restablecer valores por defecto" (Tag 4), all handled by
//   DesmarcarTodas1Click.
//
// The permission editor fills the tree (AddMenuNode: each node carries its
// menu item) and sets the edited menu (SetEditedMenu); the tree handlers
// then edit that menu's items:
// - a click on a node gives its item the node's checked state as Enabled
//   and refreshes the menu bar (its menu cleared and set again);
// - a node's text can be edited unless it is "-"; the new text, cut to 40
//   characters, becomes the item's caption; an empty text keeps the old
//   caption; the menu bar is refreshed;
// - only checked nodes expand; the "-" key is swallowed; top-level nodes
//   are drawn bold.

#include <QPoint>
#include <string>
#include <vector>
#include <memory>

#include "app/shell/core/MenuPermissions.h"
#include "app/shell/ui/EForm.h"

class QMenu;
class QAction;
class QToolBar;
class QTreeWidgetItem;

namespace Ui {
class TQuenzFileMenuForm;
}

namespace tarvel::ui {
class TStatusBar;
}

namespace tarvel::shell {

class TMenu;
class TMenuBar;
class TMenuItem;

class TMenuTreeDelegate;

class TQuenzFileMenuForm : public TEForm {
  Q_OBJECT

 public:
  explicit TQuenzFileMenuForm(QWidget* owner);
  ~TQuenzFileMenuForm() override;

  ui::TStatusBar* MenuStatusBar = nullptr;
  QMenu* PopTreeView = nullptr;
  QAction* ExpandirTodas1 = nullptr;
  QAction* ContraerTodas1 = nullptr;
  QAction* MarcarTodas1 = nullptr;
  QAction* DesmarcarTodas1 = nullptr;
  QAction* Restablecervalorespordefecto1 = nullptr;
  TMenuBar* MenuBar1 = nullptr;
  QToolBar* ToolBar1 = nullptr;

  // Shows the menu tree (hidden until a menu is edited).
  void ShowMenuTree();

  // Applies a permission list to a main menu; the rule is ApplyMenuLines
  // of app/shell/core/MenuDataModule.h.
  static void ApplyMenuLines(TMenu& menu, const TMenuPermissionArray& entries);

  // The menu the tree edits (given by the descendant; not owned).
  TMenu* EditedMenu() const { return FMenu; }
  void SetEditedMenu(TMenu* menu) { FMenu = menu; }
  // Set by "Restablecer valores por defecto".
  bool RestoreDefaults() const { return FRestoreDefaults; }

  // A tree node for Item under Parent (a top-level node when null), with a
  // check box; the node carries the item.
  QTreeWidgetItem* AddMenuNode(QTreeWidgetItem* parent, TMenuItem& item, bool checked);
  // The menu item a node carries (null for none).
  static TMenuItem* NodeItem(const QTreeWidgetItem* node);

  // Handlers.
  void Salir1Click() { Close(); }
  void FormResize();
  // Moves the pressed image 4 pixels right and down when Shift holds the
  // middle-button bit (8), else 4 pixels left and up, and repaints it.
  void MenuImage0MouseDown(QWidget* image, int shift);
  void TreeMenuConfigMouseDown(const QPoint& position) { FMousePos = position; }
  void TreeMenuConfigClick();
  // Whether the node's text may be edited.
  bool TreeMenuConfigEditing(const QTreeWidgetItem* node) const;
  // Text is the edited text; on return it holds what the node shows.
  void TreeMenuConfigEdited(QTreeWidgetItem* node, QString& text);
  // Whether the node may expand.
  bool TreeMenuConfigExpanding(const QTreeWidgetItem* node) const;
  // Key is the typed character; set to 0 when swallowed.
  void TreeMenuConfigKeyPress(QChar& key);
  // Whether the node is drawn in bold.
  bool TreeMenuConfigCalcNodeAttributes(const QTreeWidgetItem* node) const;
  // By the sender's Tag: 0 expand all, 1 collapse all, 2 check every node
  // and enable every item, 3 uncheck and disable, 4 restore defaults and
  // close.
  void DesmarcarTodas1Click(int senderTag);

 protected:
  void FormCreate() override;
  // The tree's in-place editor takes Enter and Escape itself (they end or
  // cancel the renaming), as the platform's tree edit control does.
  bool DialogKey(int key, ui::TShiftState shift) override;
  void FormKeyDown(int& key, ui::TShiftState shift) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefreshMenuBar();
  bool EditingNodeText() const;
  void SetAllItems(TMenuItem& parent, bool enabled);
  void ExpandAllowed(QTreeWidgetItem* node);

  QPoint FMousePos;
  TMenu* FMenu = nullptr;
  bool FRestoreDefaults = false;
  TMenuTreeDelegate* FTreeDelegate = nullptr;  // owned by the tree

 protected:
  std::unique_ptr<Ui::TQuenzFileMenuForm> ui;
};

}  // namespace tarvel::shell
