#pragma once
// The list controls the item lists use:
//
// TOwnerDrawList: a list box drawn by its window, rows of a fixed height,
// each row a text and an object the list owns (any type, read back typed
// through ObjectAs<T>, nullptr for another type or no object). With
// Sorted, a new row goes in text order. Vertical lines at ColumnLines run
// the list's whole height. The window's handlers: OnDrawItem for each
// row, OnClick, OnDblClick, OnKeyDown (before the list moves; a key set
// to 0 is swallowed), OnMouseDownOutside (a press below the last row),
// OnEnter and OnExit (focus).
//
// TCheckListBox: a check list laid out in Columns columns.
//
// TTabControl: a row of flat tab buttons; OnChange after the user picks a
// tab (SetTabIndex does not call it).
//
// Threads: main thread only.

#include <QListWidget>
#include <QTabBar>
#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace tarvel::ui {

class TOwnerDrawList : public QListWidget {
  Q_OBJECT
 public:
  explicit TOwnerDrawList(QWidget* parent = nullptr);

  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Height);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool On) { FSorted = On; }

  int Count() const { return count(); }
  QString Text(int Index) const;
  // Adds a row; returns its index.
  template <class T>
  int AddObject(const QString& Text, std::unique_ptr<T> Object) {
    return AddRow(Text, Object ? std::any(std::shared_ptr<T>(std::move(Object))) : std::any());
  }
  int AddRow(const QString& Text, std::any Object = {});
  template <class T>
  T* ObjectAs(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FObjects.size())) return nullptr;
    const auto* p = std::any_cast<std::shared_ptr<T>>(&FObjects[static_cast<std::size_t>(Index)]);
    return p != nullptr ? p->get() : nullptr;
  }
  void Clear();
  int ItemIndex() const { return currentRow(); }
  void SetItemIndex(int Index) { setCurrentRow(Index); }
  // The rectangle of row Index in the list's viewport.
  QRect ItemRect(int Index) const;

  std::vector<int> ColumnLines;
  QColor LineColour = Qt::black;
  std::function<void(QPainter& Painter, int Index, const QRect& Rect, bool Selected)> OnDrawItem;
  std::function<void()> OnClick, OnDblClick, OnMouseDownOutside, OnEnter, OnExit;
  std::function<void(int& Key)> OnKeyDown;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int FItemHeight = 16;
  bool FSorted = false;
  std::vector<std::any> FObjects;
};

class TCheckListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
 public:
  explicit TCheckListBox(QWidget* parent = nullptr);
  int Columns() const { return FColumns; }
  void SetColumns(int Columns);
  void Clear() { clear(); }
  void AddItem(const QString& Text, bool Checked = false);
  int Count() const { return count(); }
  QString Text(int Index) const;
  bool Checked(int Index) const;
  void SetChecked(int Index, bool Checked);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();
  int FColumns = 1;
};

class TTabControl : public QTabBar {
  Q_OBJECT
 public:
  explicit TTabControl(QWidget* parent = nullptr);
  void SetTabs(const QStringList& Tabs);
  int TabIndex() const { return currentIndex(); }
  void SetTabIndex(int Index);
  std::function<void()> OnChange;

 private:
  bool FSetting = false;
};

}  // namespace tarvel::ui
