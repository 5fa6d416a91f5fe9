#pragma once
// TMenuBar: a tool bar that shows a menu tree (app/shell/core/Menus.h) as
// a row of flat tool buttons, one per top-level item, each showing the
// item's caption and dropping its sub-menu.
//
// SetMenu(Value) (the writer of Menu): the same menu again changes
// nothing; otherwise the buttons of the previous menu are freed, last to
// first, and, unless Value is null, one button is made per top-level item
// and button i gets top-level item i.
//
// The bar follows its menu: a changed caption, visibility or enabled state
// shows at once on the button or the drop-down entry; items added or freed
// rebuild the drop-down menus and add or free buttons at the end so that
// button i keeps showing top-level item i. A hidden item's button or
// entry is hidden; a disabled one is greyed. Choosing an entry runs the
// item's Click through the program's exception handler (RunHandler).
//
// The bar's buttons are not part of any form resource: they are made here.
// The menu must outlive the bar or tell it when it goes (its destruction
// notice does).

#include <QPointer>
#include <QToolBar>
#include <vector>

class QMenu;
class QToolButton;
class QAction;

namespace tarvel::shell {

class TMenu;
class TMenuItem;

class TMenuBar : public QToolBar {
  Q_OBJECT
  Q_PROPERTY(int EdgeBorders READ EdgeBorders WRITE SetEdgeBorders)

 public:
  explicit TMenuBar(QWidget* parent = nullptr);
  ~TMenuBar() override;

  TMenu* Menu() const { return FMenu; }
  void SetMenu(TMenu* value);
  // Clears the menu and sets it again (a full rebuild of the buttons).
  void Refresh();

  // The least size of every button (0: as the caption needs).
  int ButtonWidth() const { return FButtonWidth; }
  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonSize(int width, int height);

  int EdgeBorders() const { return FEdgeBorders; }
  void SetEdgeBorders(int value) { FEdgeBorders = value; }

  int ButtonCount() const { return static_cast<int>(FButtons.size()); }
  QToolButton* Buttons(int index) const { return FButtons.at(index).Button; }
  // The top-level item button `index` shows.
  TMenuItem* ButtonItem(int index) const { return FButtons.at(index).Item; }
  // The drop-down menu of a button (null for an item without sub-items).
  QMenu* DropMenu(int index) const;
  // The entry of an item in the drop-down menus (null when not shown
  // there, e.g. a top-level item).
  QAction* ActionOf(const TMenuItem* item) const;

 private:
  struct TButton {
    QToolButton* Button;
    QAction* Holder;  // the tool bar's action for the button (its visibility)
    TMenuItem* Item;
    QMenu* Drop;
  };
  void MenuChanged(TMenuItem* item, bool structure, bool destroyed);
  void SyncButtons();
  void ShowItem(TButton& button);
  void BuildDrop(TButton& button);
  void FillMenu(QMenu* menu, TMenuItem& parent);
  void ApplyItem(QAction* action, const TMenuItem& item);
  void FreeButtons();
  void FreeLastButton();

  TMenu* FMenu = nullptr;
  int FToken = 0;
  int FEdgeBorders = 0;
  int FButtonWidth = 0;
  int FButtonHeight = 0;
  std::vector<TButton> FButtons;
  std::vector<std::pair<const TMenuItem*, QAction*>> FActions;
};

}  // namespace tarvel::shell
