#pragma once
// Menus as plain component trees: TMenuItem, TMenu and its two kinds,
// TMainMenu (a menu bar's menu) and TPopupMenu.
//
// A menu owns its root item (Items()), which has no caption and is never
// shown; the root's children are the top-level items. Every item owns its
// sub-items in order; Parent() is the item it belongs to (the root for a
// top-level item). Freeing an item (TMenuItem::Free) removes it from its
// parent and destroys it with its sub-items.
//
// Change notification: a menu keeps a list of listeners (Subscribe) told
// after every change of an item's caption, visibility, enabled or checked
// state, Tag, image, and after items are added or freed. A menu bar
// follows its menu this way. A listener must unsubscribe before it goes;
// listeners may unsubscribe from inside a notification.
//
// Captions are UTF-8 and keep their accelerator marks ("&Archivos"); a
// caption of "-" makes the item a separator.
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::shell {

class TMenu;

class TMenuItem {
 public:
  using TNotifyEvent = std::function<void(TMenuItem& sender)>;

  TMenuItem(std::string name, std::string caption);
  ~TMenuItem();
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  const std::string& Name() const { return FName; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  bool IsLine() const { return FCaption == "-"; }

  int Tag() const { return FTag; }
  void SetTag(int value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int value) { FHelpContext = value; }
  // Index in the menu's image list; -1 none.
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);

  // Run by Click(); may be empty.
  TNotifyEvent OnClick;
  // Runs OnClick when the item is enabled.
  void Click();

  // Sub-items.
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem& Items(int index) const { return *FItems.at(index); }
  // Index among the parent's sub-items; -1 for a root.
  int MenuIndex() const;
  TMenuItem* Parent() const { return FParent; }
  // The menu the item belongs to (through its root); null while detached.
  TMenu* Menu() const;
  // Appends an item and returns it.
  TMenuItem& Add(std::unique_ptr<TMenuItem> item);
  TMenuItem& Add(std::string name, std::string caption);
  // Inserts at Index (0..Count()).
  TMenuItem& Insert(int index, std::unique_ptr<TMenuItem> item);
  // Detaches the sub-item and hands it back.
  std::unique_ptr<TMenuItem> Remove(TMenuItem& item);
  // Frees every sub-item.
  void Clear();
  // Removes this item from its parent and destroys it (with its sub-items).
  // The reference is dangling afterwards. A root cannot be freed this way.
  void Free();
  // The sub-item of that name at any depth below this item, or null.
  TMenuItem* Find(const std::string& name);
  // The item and every item below it, depth first (pre-order).
  int TotalCount() const;

 private:
  friend class TMenu;
  void Changed(bool structure);

  std::string FName;
  std::string FCaption;
  int FTag = 0;
  bool FVisible = true;
  bool FEnabled = true;
  bool FChecked = false;
  int FHelpContext = 0;
  int FImageIndex = -1;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on a root only
  std::vector<std::unique_ptr<TMenuItem>> FItems;
};

// What changed: an item's properties, or the tree's shape (items added or
// freed; Item is then the parent that changed). Destroyed: the menu is
// being destroyed (Item null); listeners drop it without unsubscribing.
enum class TMenuChange { Item, Structure, Destroyed };

class TMenu {
 public:
  using TListener = std::function<void(TMenu& menu, TMenuItem* item, TMenuChange change)>;

  explicit TMenu(std::string name);
  virtual ~TMenu();
  TMenu(const TMenu&) = delete;
  TMenu& operator=(const TMenu&) = delete;

  const std::string& Name() const { return FName; }
  TMenuItem& Items() { return *FItems; }
  const TMenuItem& Items() const { return *FItems; }
  // The item of that name at any depth, or null.
  TMenuItem* FindItem(const std::string& name) { return FItems->Find(name); }
  // Every item below the root, depth first.
  int ItemCount() const { return FItems->TotalCount() - 1; }
  // Calls Visit for every item below the root, depth first (pre-order).
  void Walk(const std::function<void(TMenuItem&)>& visit);

  int Subscribe(TListener listener);
  void Unsubscribe(int token);
  void Notify(TMenuItem* item, TMenuChange change);

 private:
  std::string FName;
  std::unique_ptr<TMenuItem> FItems;
  struct TEntry {
    int Token;
    TListener Listener;
  };
  std::vector<TEntry> FListeners;
  int FNextToken = 1;
};

class TMainMenu : public TMenu {
 public:
  using TMenu::TMenu;
};

class TPopupMenu : public TMenu {
 public:
  using TMenu::TMenu;
};

}  // namespace tarvel::shell
