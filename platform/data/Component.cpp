/*
 * Implements a tree of owned components, the scopes that delay their Loaded call, and collections
 * of owned items. A component enters its owner's list when constructed and leaves it when
 * destroyed, and the owner frees whatever is still in the list. Components that point at each
 * other without ownership register as pairs, so that each hears of the other's end. A component
 * made while a TLoadingScope is open counts as loading until that scope closes. Collections count
 * nested updates and merge the changes made meanwhile into one Update call.
 */
#include "platform/data/Component.h"

#include <algorithm>

#include "platform/data/DBError.h"
#include "platform/os/PathText.h"

namespace tarvel::data {

namespace {

// The innermost open scope of this thread. Scopes link outwards through FOuter, so they must close
// in reverse order, on the thread that opened them.
thread_local TLoadingScope* gCurrentScope = nullptr;

// Decodes one UTF-8 code point at text[i] (advancing i); malformed bytes
// come back as themselves.
char32_t NextCodePoint(const std::string& text, std::size_t& i) {
  const auto c = static_cast<unsigned char>(text[i]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  // A sequence cut off by the end of the text yields its lead byte alone, so nothing is read past
  // the end.
  if (extra == 0 || i + extra >= text.size()) {
    ++i;
    return c;
  }
  // The mask keeps the payload bits of the lead byte. For C3 B1, extra is 1 and the mask 0x1F: 3
  // shifted by 6 gives 0xC0, and with 0x31 from the second byte the result is 0xF1.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += extra + 1;
  return cp;
}

// Lowers ASCII, the Latin-1 capitals and four letters beyond them; other characters stay as they
// are. In Latin-1 the distance is 32, as from 0xD1 to 0xF1. 0xD7 is the multiplication sign and
// has no lower case.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x160: return 0x161;
    case 0x152: return 0x153;
    case 0x17D: return 0x17E;
    case 0x178: return 0xFF;
    default: return c;
  }
}

}  // namespace

// Orders by folded code point, not by the rules of a language, and returns -1, 0 or 1. The two
// positions advance separately because equal characters may differ in length: a lone byte 0xF1
// ending one text equals the two bytes C3 B1 in the other.
int CompareText(const std::string& A, const std::string& B) {
  std::size_t i = 0, j = 0;
  const char* a8 = A.data();
  const char* b8 = B.data();
  while (i < A.size() && j < B.size()) {
    // Two ASCII bytes, the usual case of field and component names (looked
    // up by name, one compare per candidate): folded by os::FoldedAscii,
    // which gives what NextCodePoint and FoldCase would and is inlined even
    // unoptimized, so no call is made per character.
    const auto ca = static_cast<unsigned char>(a8[i]);
    const auto cb = static_cast<unsigned char>(b8[j]);
    if (ca < 0x80 && cb < 0x80) {
      const char a = os::FoldedAscii(static_cast<char>(ca));
      const char b = os::FoldedAscii(static_cast<char>(cb));
      if (a != b) return a < b ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    const char32_t a = FoldCase(NextCodePoint(A, i));
    const char32_t b = FoldCase(NextCodePoint(B, j));
    if (a != b) return a < b ? -1 : 1;
  }
  // The texts agree as far as the shorter one goes, and the longer one is the greater: "ana" comes
  // before "ANAB".
  if (i < A.size()) return 1;
  if (j < B.size()) return -1;
  return 0;
}

bool SameText(const std::string& A, const std::string& B) { return CompareText(A, B) == 0; }

// ---- TPersistent

void TPersistent::Assign(const TPersistent& Source) {
  // The source is asked to write itself into this object. If it does not know the type, the error
  // is raised here, on the target, so the message can name both classes.
  if (!Source.AssignTo(*this)) AssignError(&Source);
}

// By default a class can write itself into nothing, which makes Assign fail.
bool TPersistent::AssignTo(TPersistent& Dest) const { return false; }

void TPersistent::AssignError(const TPersistent* Source) const {
  throw EConvertError(FormatMessage(SAssignError, {Source ? Source->ClassName() : std::string("nil"), ClassName()}));
}

// ---- TComponent

TComponent::TComponent(TComponent* AOwner) {
  // The owner and its other components hear of the insertion while only the base part of this
  // object exists.
  if (AOwner != nullptr) AOwner->InsertComponent(this);
  if (gCurrentScope != nullptr) gCurrentScope->Add(this);
}

// The order matters: registered partners are told first, then the owned components are freed, then
// this one leaves its owner and the open scopes. The derived parts are already gone by now.
TComponent::~TComponent() {
  FComponentState |= csDestroying;
  FFreeingOwned = true;
  // Tell those that asked, then free what this one owns, last first.
  while (!FFreeNotifies.empty()) {
    // Both halves of the pair go before the call, so the partner no longer lists this object and
    // the loop ends whatever its handler does.
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& back = other->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, TOperation::opRemove);
  }
  while (!FComponents.empty()) {
    // The last entry is read afresh each round, since freeing one child may also change the list.
    TComponent* child = FComponents.back();
    delete child;  // removes itself from FComponents
  }
  if (FOwner != nullptr) {
    // The short way is open only to a child that never took part in a pair. RemoveFreeNotification
    // leaves the flag set, so a child that once had a pair goes through RemoveComponent.
    if (FOwner->FFreeingOwned && (FComponentState & csFreeNotification) == 0) {
      // The owner's own part is gone and nothing of its other components
      // points at this one: it leaves the list (last) untold.
      auto& list = FOwner->FComponents;
      if (!list.empty() && list.back() == this)
        list.pop_back();
      else
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    } else {
      FOwner->RemoveComponent(this);
    }
  }
  // Each scope from the innermost outwards drops its pointer, or it would later call EndLoading on
  // a freed component.
  for (TLoadingScope* s = gCurrentScope; s != nullptr; s = s->FOuter) s->Forget(this);
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  // Unnamed components have an empty name too, and must not be found by it. The search covers
  // direct children and ignores case.
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::SetOwner(TComponent* NewOwner) {
  if (NewOwner == FOwner) return;
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
  if (NewOwner != nullptr) NewOwner->InsertComponent(this);
}

void TComponent::SetName(const std::string& NewName) {
  if (NewName == FName) return;
  if (FOwner != nullptr && !NewName.empty()) {
    // A change of case alone, such as "Total" to "TOTAL", finds this component itself and is
    // allowed. Empty names are not checked, so several components may go unnamed.
    TComponent* other = FOwner->FindComponent(NewName);
    if (other != nullptr && other != this)
      throw EConvertError(FormatMessage(SDuplicateComponentName, {NewName}));
  }
  FName = NewName;
}

void TComponent::SetDesigning(bool Value) {
  if (Value)
    FComponentState |= csDesigning;
  else
    FComponentState &= ~static_cast<std::uint32_t>(csDesigning);
  // Passes the state down through the whole subtree.
  for (TComponent* c : FComponents) c->SetDesigning(Value);
}

// Registers the pair on both sides, once however often it is called. The flag on both makes their
// destructors tell the owner's other components even while the owner is being freed.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  FComponentState |= csFreeNotification;
  AComponent->FComponentState |= csFreeNotification;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  // The pairs are kept on both sides, so a component with no pair has
  // nothing to take off either list. An owner tells each of its components
  // when one of them goes: freeing a dataset's fields would otherwise walk
  // the lists once per field and sibling.
  if (AComponent == nullptr || FFreeNotifies.empty()) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent), FFreeNotifies.end());
  auto& back = AComponent->FFreeNotifies;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::EndLoading() {
  if (!IsLoading()) return;
  // Cleared before Loaded runs, so the component no longer counts as loading there, and a second
  // call does nothing.
  FComponentState &= ~static_cast<std::uint32_t>(csLoading);
  Loaded();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // The pair goes before the news is passed on to the owned components, which drop theirs in the
  // same way.
  if (Operation == TOperation::opRemove && AComponent != nullptr) RemoveFreeNotification(AComponent);
  for (TComponent* c : FComponents)
    if (c != AComponent) c->Notification(AComponent, Operation);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Checked before anything changes, so a duplicate name leaves both the list and the component
  // untouched.
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName) != nullptr)
    throw EConvertError(FormatMessage(SDuplicateComponentName, {AComponent->FName}));
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  // Everyone is told while the component is still in the list and still has its owner.
  Notification(AComponent, TOperation::opRemove);
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent), FComponents.end());
  AComponent->FOwner = nullptr;
}

// ---- TLoadingScope

TLoadingScope::TLoadingScope() : FOuter(gCurrentScope) { gCurrentScope = this; }

// Loaded runs in here and may throw, and a destructor that is noexcept by default would end the
// process.
TLoadingScope::~TLoadingScope() noexcept(false) {
  gCurrentScope = FOuter;
  // Loaded may create components (they join the outer scope) or free some.
  std::vector<TComponent*> pending;
  pending.swap(FComponents);
  FComponents = pending;
  // Goes in the order of joining. Null entries stand for components freed while the scope was
  // open.
  for (std::size_t i = 0; i < FComponents.size(); ++i) {
    TComponent* c = FComponents[i];
    if (c != nullptr) c->EndLoading();
  }
}

void TLoadingScope::Add(TComponent* AComponent) {
  // A second Add of the same component is ignored, so it is listed once.
  if (std::find(FComponents.begin(), FComponents.end(), AComponent) != FComponents.end()) return;
  AComponent->BeginLoading();
  FComponents.push_back(AComponent);
}

void TLoadingScope::Forget(TComponent* AComponent) {
  // The entry becomes null instead of being erased, so the others keep their positions.
  std::replace(FComponents.begin(), FComponents.end(), AComponent, static_cast<TComponent*>(nullptr));
}

TLoadingScope* TLoadingScope::Current() { return gCurrentScope; }

// ---- TCollectionItem

TCollectionItem::TCollectionItem(TCollection* ACollection) {
  // Joins at the end from within the base constructor, when the derived part of the item does not
  // exist yet.
  if (ACollection != nullptr) ACollection->InsertItem(this, ACollection->Count());
}

TCollectionItem::~TCollectionItem() {
  // Deleting an item is enough to take it out of its collection.
  if (FCollection != nullptr) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  // Leaves the old collection first. The new one gives the item a new ID and puts it last.
  if (FCollection != nullptr) FCollection->RemoveItem(this);
  if (Value != nullptr) Value->InsertItem(this, Value->Count());
}

int TCollectionItem::Index() const {
  if (FCollection == nullptr) return -1;
  const auto& items = FCollection->FItems;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

// Out-of-range values are clamped: among four items, 9 becomes 3 and -2 becomes 0. The item is
// taken out before it is put back, so Value is its final position: moving A to 2 in A, B, C, D
// gives B, C, A, D.
void TCollectionItem::SetIndex(int Value) {
  const int cur = Index();
  if (cur < 0 || Value == cur) return;
  auto& items = FCollection->FItems;
  if (Value < 0) Value = 0;
  if (Value >= static_cast<int>(items.size())) Value = static_cast<int>(items.size()) - 1;
  items.erase(items.begin() + cur);
  items.insert(items.begin() + Value, this);
  Changed(true);
}

std::string TCollectionItem::DisplayName() const { return ClassName(); }

// Outside a batch, Update gets the changed item, or null for all of them. Inside a batch only the
// fact of a change is kept, so EndUpdate reports all.
void TCollectionItem::Changed(bool AllItems) {
  if (FCollection == nullptr) return;
  if (FCollection->FUpdateCount == 0)
    FCollection->Update(AllItems ? nullptr : this);
  else
    FCollection->FPendingChange = true;
}

// ---- TCollection

TCollection::TCollection(TPersistent* AOwner, ItemFactory Factory) : FOwner(AOwner), FFactory(std::move(Factory)) {}

TCollection::~TCollection() {
  FUpdateCount = 1;  // no update calls while tearing down
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) DatabaseErrorFmt(SListIndexError, {std::to_string(Index)});
  return FItems[Index];
}

TCollectionItem* TCollection::Add() {
  // The batch holds Update back until the factory has finished the item, which may join the
  // collection from its base constructor.
  BeginUpdate();
  TCollectionItem* item = nullptr;
  try {
    item = FFactory(this);
    // Covers a factory that makes the item without putting it into the collection.
    if (item->FCollection != this) item->SetCollection(this);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return item;
}

TCollectionItem* TCollection::Insert(int Index) {
  // Appended first and then moved, so outside a batch Update may run twice.
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) { delete Items(Index); }

void TCollection::Clear() {
  // An empty collection reports no change.
  if (FItems.empty()) return;
  BeginUpdate();
  try {
    while (!FItems.empty()) delete FItems.back();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* i : FItems)
    if (i->FID == ID) return i;
  return nullptr;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  // A call without a matching BeginUpdate is ignored.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FPendingChange) {
    // Cleared before the call, so that a batch opened and closed inside Update does not report the
    // same change again.
    FPendingChange = false;
    Update(nullptr);
  }
}

void TCollection::Changed() {
  if (FUpdateCount == 0)
    Update(nullptr);
  else
    FPendingChange = true;
}

void TCollection::Assign(const TPersistent& Source) {
  const auto* src = dynamic_cast<const TCollection*>(&Source);
  if (src == nullptr) {
    // A source that is no collection may still know how to write itself into one; otherwise this
    // raises the assign error.
    TPersistent::Assign(Source);
    return;
  }
  // Clear would delete the very items to be copied.
  if (src == this) return;
  BeginUpdate();
  try {
    Clear();
    // Each new item comes from this collection's own factory and copies its counterpart, but keeps
    // its own new ID.
    for (TCollectionItem* item : src->FItems) Add()->Assign(*item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::InsertItem(TCollectionItem* Item, int Index) {
  FItems.insert(FItems.begin() + Index, Item);
  Item->FCollection = this;
  // IDs count upwards and Clear does not restart them, so an ID is not given out again after its
  // item is gone.
  Item->FID = FNextID++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), Item), FItems.end());
  // The item is detached, not freed; it belongs to the caller again.
  Item->FCollection = nullptr;
  Changed();
}

// ---- TNamedItem

void TNamedItem::SetName(const std::string& Value) {
  // Compared exactly, so a change of case counts as a change.
  if (Value == FName) return;
  FName = Value;
  Changed(false);
}

void TNamedItem::Assign(const TPersistent& Source) {
  if (const auto* src = dynamic_cast<const TNamedItem*>(&Source)) {
    FName = src->FName;
    // Reported even when the name is the same, unlike in SetName.
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

}  // namespace tarvel::data
