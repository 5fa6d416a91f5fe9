/*
 * Implements a tree of menu items in which each parent owns its children, and the notifications
 * that follow a change. A setter or a structural edit calls Changed, which climbs the parents to
 * the root; the root alone knows its menu, and that menu's Notify calls the listeners. Items in a
 * detached tree find no menu, so they change silently. Notify is written so that listeners can
 * subscribe, unsubscribe or cause further changes while it runs.
 */
#include "app/shell/core/Menus.h"

#include <algorithm>
#include <stdexcept>

namespace tarvel::shell {

TMenuItem::TMenuItem(std::string name, std::string caption)
    : FName(std::move(name)), FCaption(std::move(caption)) {}

TMenuItem::~TMenuItem() = default;

TMenu* TMenuItem::Menu() const {
  const TMenuItem* item = this;
  while (item->FParent) item = item->FParent;
  return item->FMenu;
}

void TMenuItem::Changed(bool structure) {
  if (TMenu* menu = Menu()) menu->Notify(this, structure ? TMenuChange::Structure : TMenuChange::Item);
}

void TMenuItem::SetCaption(const std::string& value) {
  // Setting an equal value returns before Changed, here and in the other setters, so a listener
  // that writes back the same value does not start another round.
  if (FCaption == value) return;
  FCaption = value;
  Changed(false);
}

void TMenuItem::SetTag(int value) {
  if (FTag == value) return;
  FTag = value;
  Changed(false);
}

void TMenuItem::SetVisible(bool value) {
  if (FVisible == value) return;
  FVisible = value;
  Changed(false);
}

void TMenuItem::SetEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  Changed(false);
}

void TMenuItem::SetChecked(bool value) {
  if (FChecked == value) return;
  FChecked = value;
  Changed(false);
}

void TMenuItem::SetImageIndex(int value) {
  if (FImageIndex == value) return;
  FImageIndex = value;
  Changed(false);
}

void TMenuItem::Click() {
  if (FEnabled && OnClick) OnClick(*this);
}

int TMenuItem::MenuIndex() const {
  if (!FParent) return -1;
  const auto& list = FParent->FItems;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

TMenuItem& TMenuItem::Add(std::unique_ptr<TMenuItem> item) {
  return Insert(Count(), std::move(item));
}

TMenuItem& TMenuItem::Add(std::string name, std::string caption) {
  return Add(std::make_unique<TMenuItem>(std::move(name), std::move(caption)));
}

TMenuItem& TMenuItem::Insert(int index, std::unique_ptr<TMenuItem> item) {
  if (!item) throw std::invalid_argument("TMenuItem::Insert: no item");
  // The FMenu test catches a menu's root, which has no parent and would otherwise look like a
  // detached item.
  if (item->FParent || item->FMenu) throw std::invalid_argument("TMenuItem::Insert: the item already belongs to a menu");
  if (index < 0 || index > Count()) throw std::out_of_range("TMenuItem::Insert: index out of bounds");
  // Taken before the move below empties the pointer; the item itself stays at the same address, so
  // the reference remains good.
  TMenuItem& added = *item;
  item->FParent = this;
  FItems.insert(FItems.begin() + index, std::move(item));
  Changed(true);
  return added;
}

std::unique_ptr<TMenuItem> TMenuItem::Remove(TMenuItem& item) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == &item; });
  if (it == FItems.end()) throw std::invalid_argument("TMenuItem::Remove: not a sub-item");
  // Ownership moves out before the erase, which would otherwise destroy the item along with its
  // slot.
  std::unique_ptr<TMenuItem> owned = std::move(*it);
  FItems.erase(it);
  owned->FParent = nullptr;
  // Reported by the former parent, since the detached item no longer leads to the menu.
  Changed(true);
  return owned;
}

void TMenuItem::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed(true);
}

void TMenuItem::Free() {
  if (!FParent) throw std::logic_error("TMenuItem::Free: a menu's root cannot be freed");
  FParent->Remove(*this);  // the returned owner destroys the item here
}

TMenuItem* TMenuItem::Find(const std::string& name) {
  // Pre-order search: with duplicate names the first in menu order wins, and this item's own name
  // is not tested.
  for (auto& child : FItems) {
    if (child->FName == name) return child.get();
    if (TMenuItem* found = child->Find(name)) return found;
  }
  return nullptr;
}

int TMenuItem::TotalCount() const {
  int n = 1;
  for (const auto& child : FItems) n += child->TotalCount();
  return n;
}

TMenu::TMenu(std::string name) : FName(std::move(name)), FItems(std::make_unique<TMenuItem>(FName + "_Items", "")) {
  FItems->FMenu = this;
}

TMenu::~TMenu() {
  // Runs while the items still exist, so a listener can read the tree one last time before it is
  // destroyed.
  Notify(nullptr, TMenuChange::Destroyed);
  FListeners.clear();
  FItems->FMenu = nullptr;
}

namespace {
void WalkItems(TMenuItem& item, const std::function<void(TMenuItem&)>& visit) {
  // Count() is read again on each pass, so items appended by the callback are visited too. The
  // callback must not free the item it receives, because its sub-items are walked next.
  for (int i = 0; i < item.Count(); ++i) {
    TMenuItem& child = item.Items(i);
    visit(child);
    WalkItems(child, visit);
  }
}
}  // namespace

void TMenu::Walk(const std::function<void(TMenuItem&)>& visit) { WalkItems(*FItems, visit); }

int TMenu::Subscribe(TListener listener) {
  int token = FNextToken++;
  FListeners.push_back({token, std::move(listener)});
  return token;
}

void TMenu::Unsubscribe(int token) {
  for (auto& entry : FListeners)
    if (entry.Token == token) entry.Listener = nullptr;  // erased at the next notification
}

void TMenu::Notify(TMenuItem* item, TMenuChange change) {
  std::erase_if(FListeners, [](const TEntry& e) { return !e.Listener; });
  // Listeners added or removed meanwhile take effect from the next change.
  std::vector<int> tokens;
  // Tokens are kept instead of iterators because a callback may add entries, or trigger a nested
  // Notify that erases some, and either would invalidate an iterator.
  for (const auto& e : FListeners) tokens.push_back(e.Token);
  for (int token : tokens) {
    auto it = std::find_if(FListeners.begin(), FListeners.end(), [&](const TEntry& e) { return e.Token == token; });
    // Skips a listener that an earlier callback of this same round has unsubscribed.
    if (it == FListeners.end() || !it->Listener) continue;
    // Calling a copy keeps the function alive when Unsubscribe empties the stored one in mid-call.
    TListener call = it->Listener;  // the listener may unsubscribe itself
    call(*this, item, change);
  }
}

}  // namespace tarvel::shell
