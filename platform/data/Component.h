#pragma once
// Components, persistent objects and collections.
//
// TPersistent: Assign (Source) copies another object into this one; when
// this class does not know the source, the source's AssignTo (this) is
// tried; when neither knows the other, EConvertError "Cannot assign a X to
// a Y".
//
// TComponent: an owner and the list of components it owns; a component
// frees every component it owns when it is destroyed (the owned list is
// emptied last to first). Name is unique among the owner's components
// (case-insensitive). FreeNotification (C) asks this component to tell C
// when it is destroyed: C's Notification (this, opRemove) runs from this
// component's destructor; owned components get the same notification from
// their owner on insertion and removal, except that an owner being
// destroyed frees a component that never took part in FreeNotification
// without telling the others (nothing of theirs can point at it: a
// component that keeps a pointer to another asks for FreeNotification),
// so that freeing an owner of n components costs O(n), not O(n^2).
// ComponentState holds csLoading
// while properties are being set from a form or a data module built in
// code, csDesigning for design-time instances and csDestroying from the
// start of destruction.
//
// TLoadingScope: the code form of reading a form. Components created or
// added while a scope is alive are marked csLoading; when the scope ends,
// each of them (in the order they joined) leaves the loading state and
// gets Loaded, as the reader does after the last property. Datasets open
// in Loaded when Active was set while loading.
//
// TCollection / TCollectionItem: an owned list of items with an update
// count; BeginUpdate and EndUpdate nest, and Update (Item) runs once when
// the outermost EndUpdate is reached (and at every change outside an
// update). TNamedItem adds a Name.
//
// Ownership: components and collection items are created with new and
// belong to their owner (or collection); delete them directly only when
// they have none. Not thread-safe: one thread uses a component tree.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::data {

class TPersistent {
 public:
  virtual ~TPersistent() = default;
  virtual void Assign(const TPersistent& Source);
  // The class name shown in assignment errors.
  virtual std::string ClassName() const { return "TPersistent"; }

 protected:
  // Copies this object into Dest; false when it does not know Dest's class.
  virtual bool AssignTo(TPersistent& Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
  friend class TPersistentAccess;
};

enum TComponentStateFlag : std::uint32_t {
  csLoading = 1,
  csReading = 2,
  csWriting = 4,
  csDestroying = 8,
  csDesigning = 16,
  csUpdating = 32,
  // Set on both sides by FreeNotification and never cleared: the component
  // has (or had) a free-notification link, so its removal is told to its
  // owner's other components even while the owner is being destroyed.
  csFreeNotification = 64,
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(Index); }
  // The owned component of that name (case-insensitive), or nullptr.
  TComponent* FindComponent(const std::string& AName) const;
  // Moves this component to another owner (nullptr: none).
  void SetOwner(TComponent* NewOwner);

  const std::string& Name() const { return FName; }
  // REQUIRES: no sibling already has the name (else EConvertError
  // "A component named X already exists").
  virtual void SetName(const std::string& NewName);
  std::intptr_t Tag() const { return FTag; }
  void SetTag(std::intptr_t Value) { FTag = Value; }

  std::uint32_t ComponentState() const { return FComponentState; }
  bool IsLoading() const { return (FComponentState & csLoading) != 0; }
  bool IsDesigning() const { return (FComponentState & csDesigning) != 0; }
  bool IsDestroying() const { return (FComponentState & csDestroying) != 0; }
  void SetDesigning(bool Value);

  // AComponent's Notification (this, opRemove) runs when this one is
  // destroyed; and the other way round.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Loading: BeginLoading marks csLoading; EndLoading clears it and calls
  // Loaded. TLoadingScope does both for a set of components.
  void BeginLoading() { FComponentState |= csLoading; }
  void EndLoading();

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Runs after loading ended (properties are all set).
  virtual void Loaded() {}
  // Marks the start of destruction: derived destructors call it first so
  // that state changes inside them (closing a dataset) know it.
  void Destroying() { FComponentState |= csDestroying; }

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  std::string FName;
  std::intptr_t FTag = 0;
  std::uint32_t FComponentState = 0;
  // From the start of TComponent's own destructor (no derived part left).
  bool FFreeingOwned = false;
};

// While alive, new components (TComponent constructors) join the scope
// and are marked loading; the destructor ends loading for each in order.
// Scopes nest; a component joins the innermost one.
class TLoadingScope {
 public:
  TLoadingScope();
  ~TLoadingScope() noexcept(false);
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;
  // Adds a component created before the scope.
  void Add(TComponent* AComponent);
  static TLoadingScope* Current();

 private:
  friend class TComponent;
  void Forget(TComponent* AComponent);
  std::vector<TComponent*> FComponents;
  TLoadingScope* FOuter = nullptr;
};

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;
  std::string ClassName() const override { return "TCollectionItem"; }
  TCollection* Collection() const { return FCollection; }
  void SetCollection(TCollection* Value);
  int Index() const;
  void SetIndex(int Value);
  int ID() const { return FID; }
  virtual std::string DisplayName() const;

 protected:
  // Tells the collection that this item changed (all: the list changed).
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
 public:
  using ItemFactory = std::function<TCollectionItem*(TCollection*)>;
  // Factory makes a new item of the collection's class (Add).
  TCollection(TPersistent* AOwner, ItemFactory Factory);
  ~TCollection() override;
  std::string ClassName() const override { return "TCollection"; }

  TPersistent* Owner() const { return FOwner; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Items(int Index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  TCollectionItem* FindItemID(int ID) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Copies Source's items (a collection of any class whose items this
  // collection's items can Assign from).
  void Assign(const TPersistent& Source) override;

 protected:
  // Runs on each change when no update is pending; Item is nullptr when the
  // whole list changed.
  virtual void Update(TCollectionItem* Item) {}
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item, int Index);
  void RemoveItem(TCollectionItem* Item);
  TPersistent* FOwner;
  ItemFactory FFactory;
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
  bool FPendingChange = false;
};

class TNamedItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  std::string ClassName() const override { return "TNamedItem"; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  std::string DisplayName() const override { return FName.empty() ? TCollectionItem::DisplayName() : FName; }
  void Assign(const TPersistent& Source) override;

 private:
  std::string FName;
};

// Case-insensitive comparison of ASCII and UTF-8 names (letters of the
// Windows-1252 range fold too).
bool SameText(const std::string& A, const std::string& B);
int CompareText(const std::string& A, const std::string& B);

}  // namespace tarvel::data
