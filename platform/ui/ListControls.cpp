/*
 * Implements an owner-drawn list, a check list laid out in columns and a tab bar, all thin layers
 * over Qt widgets that pass events on to optional callbacks. The owner-drawn list paints rows
 * through a delegate that calls OnDrawItem, and keeps one object per row in a vector parallel to
 * the items. The check list works out its grid cell again whenever its items, columns or size
 * change. The tab bar raises a flag while code changes its tabs, so that OnChange stays quiet
 * then.
 */
#include "platform/ui/ListControls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace tarvel::ui {
namespace {

// Hands each row's painting to the list's OnDrawItem.
class TOwnerDrawDelegate : public QStyledItemDelegate {
 public:
  // The list is also the delegate's QObject parent and deletes it, so FList stays valid for the
  // delegate's life.
  explicit TOwnerDrawDelegate(TOwnerDrawList* list) : QStyledItemDelegate(list), FList(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!FList->OnDrawItem) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // Saving and restoring keeps a pen, font or clip set by the handler from carrying over into
    // the next row.
    painter->save();
    FList->OnDrawItem(*painter, index.row(), option.rect, (option.state & QStyle::State_Selected) != 0);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(FList->viewport()->width(), FList->ItemHeight());
  }

 private:
  TOwnerDrawList* FList;
};

}  // namespace

TOwnerDrawList::TOwnerDrawList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TOwnerDrawDelegate(this));
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // OnClick is tested at each click, so it may be assigned or cleared after construction.
  connect(this, &QListWidget::itemClicked, this, [this] {
    if (OnClick) OnClick();
  });
}

void TOwnerDrawList::SetItemHeight(int Height) {
  FItemHeight = Height;
  // Item sizes are uniform and cached by the view, so a new height shows only after a fresh layout
  // asks sizeHint again.
  doItemsLayout();
}

QString TOwnerDrawList::Text(int Index) const {
  const QListWidgetItem* i = item(Index);
  return i != nullptr ? i->text() : QString();
}

int TOwnerDrawList::AddRow(const QString& Text, std::any Object) {
  int at = count();
  if (FSorted) {
    // Steps past rows that sort before or equal to Text, so equal texts keep their order of
    // arrival: adding "Centro" to "Alba", "centro" gives index 2.
    at = 0;
    while (at < count() && QString::compare(item(at)->text(), Text, Qt::CaseInsensitive) <= 0) ++at;
  }
  insertItem(at, Text);
  // Objects are matched to rows by index alone, so each must go in at the same place as its text.
  FObjects.insert(FObjects.begin() + at, std::move(Object));
  return at;
}

// Use this instead of the inherited clear(), which would empty the rows but leave their objects
// behind.
void TOwnerDrawList::Clear() {
  clear();
  FObjects.clear();
}

QRect TOwnerDrawList::ItemRect(int Index) const { return visualItemRect(item(Index)); }

void TOwnerDrawList::paintEvent(QPaintEvent* event) {
  // The rows are painted first so that the column lines lie on top; they run the full viewport
  // height, below the last row too.
  QListWidget::paintEvent(event);
  if (ColumnLines.empty()) return;
  QPainter p(viewport());
  p.setPen(LineColour);
  for (int x : ColumnLines) p.drawLine(x, 0, x, viewport()->height());
}

void TOwnerDrawList::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  if (OnKeyDown) OnKeyDown(key);
  // A key that is 0 after OnKeyDown counts as handled: the event is accepted and the list does not
  // act on it.
  if (key == 0) {
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void TOwnerDrawList::mousePressEvent(QMouseEvent* event) {
  // The handler runs before the list's own press handling, so it still sees the selection as it
  // was.
  if (itemAt(event->position().toPoint()) == nullptr && OnMouseDownOutside) OnMouseDownOutside();
  QListWidget::mousePressEvent(event);
}

void TOwnerDrawList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (itemAt(event->position().toPoint()) != nullptr && OnDblClick) OnDblClick();
}

void TOwnerDrawList::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  if (OnEnter) OnEnter();
}

void TOwnerDrawList::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  if (OnExit) OnExit();
}

TCheckListBox::TCheckListBox(QWidget* parent) : QListWidget(parent) {
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TCheckListBox::SetColumns(int Columns) {
  // Arrange divides by FColumns, so it must not fall below 1.
  FColumns = std::max(1, Columns);
  Arrange();
}

void TCheckListBox::AddItem(const QString& Text, bool Checked) {
  // Passing the list as parent appends the item and gives the list ownership of it.
  auto* i = new QListWidgetItem(Text, this);
  i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
  i->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  Arrange();
}

QString TCheckListBox::Text(int Index) const { return item(Index) ? item(Index)->text() : QString(); }
// An index with no item reads as unchecked, and SetChecked ignores it.
bool TCheckListBox::Checked(int Index) const { return item(Index) && item(Index)->checkState() == Qt::Checked; }
void TCheckListBox::SetChecked(int Index, bool Checked) {
  if (QListWidgetItem* i = item(Index)) i->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TCheckListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  Arrange();
}

void TCheckListBox::Arrange() {
  // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows.
  const int rows = (count() + FColumns - 1) / FColumns;
  const int height = rows > 0 ? std::max(16, viewport()->height() / rows) : 16;
  // The cell height ends up between 16 and 18: a 120-pixel viewport with 3 rows gives 40, cut to
  // 18, while 10 rows give 12, raised to 16.
  setGridSize(QSize(std::max(1, viewport()->width() / FColumns), std::min(height, 18)));
}

TTabControl::TTabControl(QWidget* parent) : QTabBar(parent) {
  setDrawBase(false);
  setDocumentMode(true);
  setExpanding(false);
  setStyleSheet(QStringLiteral("QTabBar::tab { border: 1px solid gray; padding: 2px 10px; margin-right: 2px; }"
                               "QTabBar::tab:selected { background: palette(base); color: palette(window-text); }"));
  connect(this, &QTabBar::currentChanged, this, [this] {
    // Qt emits currentChanged for changes made by code as well; FSetting filters out those from
    // SetTabs and SetTabIndex.
    if (!FSetting && OnChange) OnChange();
  });
}

void TTabControl::SetTabs(const QStringList& Tabs) {
  // Removing tabs moves the current one, and the first tab added to an empty bar becomes current,
  // so the flag must cover both loops.
  FSetting = true;
  while (count() > 0) removeTab(0);
  for (const QString& t : Tabs) addTab(t);
  FSetting = false;
}

void TTabControl::SetTabIndex(int Index) {
  FSetting = true;
  setCurrentIndex(Index);
  FSetting = false;
}

}  // namespace tarvel::ui

#include "moc_ListControls.cpp"
