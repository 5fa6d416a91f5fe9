#pragma once
// The window's system menu: a list of numbered commands. Linux has no
// system menu, so the menu opens from a small button in the window's top
// right corner and from Alt+Space. The button takes no room from the
// form's controls: when the window is first shown the form gives it a strip
// of its own at the top (the layout's margin grows, or, in a form without
// a layout, the controls move down and the window grows by the strip). Choosing an item sends its command
// number to the window (TForm::WMSysCommand), as a click on the platform's
// system menu does.

#include <QObject>
#include <QString>
#include <vector>

class QMenu;
class QToolButton;
class QAction;

namespace tarvel::ui {

class TForm;

class TSystemMenu : public QObject {
  Q_OBJECT
 public:
  // Belongs to Form; starts with the platform's own "Cerrar" (SC_CLOSE).
  explicit TSystemMenu(TForm& form);

  // Appends an item with the command number (text with '&' marks the
  // mnemonic); a command of 0 appends a separator.
  void AppendItem(int command, const QString& text);
  void AppendSeparator();

  struct TItem {
    int Command = 0;  // 0: separator
    QString Text;
  };
  // The items in menu order.
  std::vector<TItem> Items() const;
  // True when an item with the command exists.
  bool HasCommand(int command) const;
  // Chooses the item of the command as a click would (the command reaches
  // the window even without an item, as a sent system command does).
  void Choose(int command);

  QMenu* Menu() const { return FMenu; }
  QToolButton* Button() const { return FButton; }
  // Keeps the button in the top right corner (the form calls it on resize).
  void PlaceButton();
  // Gives the button its strip above the form's controls (once; the form
  // calls it when it is first shown).
  void MakeRoom();

 private:
  TForm& FForm;
  QMenu* FMenu;
  QToolButton* FButton;
  bool FRoomMade = false;
};

}  // namespace tarvel::ui
