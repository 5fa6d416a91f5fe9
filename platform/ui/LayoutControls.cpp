/*
 * Provides form controls on top of Qt widgets: two combo boxes, a picture, a turned label, a
 * scroll area and tab pages. The largest part is TwwDBLookupCombo, which keeps a key in FValue and
 * shows the matching row's first column. Its rows are a copy of the data set made by
 * TDataSetItemModel::Load, so they change on a reload and not with the table. Values arrive
 * through SetValue, a choice in the list or typed text, and each path ends in ShowValue, which
 * brings the display back in line with FValue.
 */
#include "platform/ui/LayoutControls.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <cmath>

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"

namespace tarvel::ui {

// ---- TwwDBComboBox ----

TwwDBComboBox::TwwDBComboBox(QWidget* parent) : QComboBox(parent) { SetStyle(csDropDown); }

QStringList TwwDBComboBox::Items() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out << itemText(i);
  return out;
}

void TwwDBComboBox::SetItems(const QStringList& items) {
  // clear also empties the edit line, so the typed text is saved here and put back at the end.
  const QString typed = isEditable() ? currentText() : QString();
  clear();
  addItems(items);
  // Adding items to an empty combo box selects the first one; -1 undoes that, so filling the list
  // does not choose a value.
  setCurrentIndex(-1);
  if (isEditable()) setEditText(typed);
}

void TwwDBComboBox::SetStyle(int style) {
  FStyle = style;
  const bool typed = style == csDropDown || style == csSimple;
  if (typed != isEditable()) {
    const int index = currentIndex();
    setEditable(typed);
    // Stops Qt from adding the typed text to the list when Return is pressed.
    if (typed) setInsertPolicy(QComboBox::NoInsert);
    setCurrentIndex(index);
  }
}

void TwwDBComboBox::SetText(const QString& text) {
  const int index = findText(text, Qt::MatchFixedString);
  if (isEditable()) {
    setCurrentIndex(index);
    // MatchFixedString ignores case, and choosing the item writes the item's own spelling into the
    // edit line. Setting the text afterwards keeps the caller's spelling, and also shows a text
    // that is not in the list.
    setEditText(text);
  } else {
    setCurrentIndex(index);
  }
}

void TwwDBComboBox::showPopup() {
  // FDropped makes OnDropDown and OnCloseUp come in pairs, even if Qt asks to show or hide the
  // list several times.
  if (FDropped) return;
  FDropped = true;
  // Sent before the list opens, so a handler can still fill the items.
  emit OnDropDown();
  QComboBox::showPopup();
}

void TwwDBComboBox::hidePopup() {
  QComboBox::hidePopup();
  if (!FDropped) return;
  FDropped = false;
  emit OnCloseUp();
}

// ---- TDataSetItemModel ----

TDataSetItemModel::TDataSetItemModel(QObject* parent) : QAbstractTableModel(parent) {}

void TDataSetItemModel::SetColumns(std::vector<TColumn> columns) {
  beginResetModel();
  FColumns = std::move(columns);
  // The old rows were read for the old columns, so they are dropped; the model stays empty until
  // the next Load.
  FRows.clear();
  FKeys.clear();
  endResetModel();
}

// Copies the whole data set into FRows and FKeys, which stay the same length. A null or inactive
// data set leaves the model empty.
void TDataSetItemModel::Load(data::TDataSet* dataSet) {
  beginResetModel();
  FRows.clear();
  FKeys.clear();
  if (dataSet && dataSet->Active()) {
    std::vector<data::TField*> fields;
    // A field that is not found stays in the list as null and gives empty cells, so cells and
    // columns keep the same positions.
    for (const TColumn& c : FColumns) fields.push_back(dataSet->FindField(c.FieldName.toStdString()));
    data::TField* key = FKeyField.isEmpty() ? nullptr : dataSet->FindField(FKeyField.toStdString());
    // The loop moves the data set's own cursor, so its place is kept and restored, and the
    // controls are held off meanwhile.
    data::TBookmark mark = dataSet->GetBookmark();
    dataSet->DisableControls();
    try {
      for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
        QStringList row;
        for (data::TField* f : fields)
          row << (f ? QString::fromStdString(FDisplayTexts ? f->DisplayText() : f->AsString()) : QString());
        FRows.push_back(row);
        FKeys.push_back(key ? QString::fromStdString(key->AsString()) : QString());
      }
      if (!mark.empty()) dataSet->GotoBookmark(mark);
    } catch (...) {
      // On an exception the controls are enabled again and the reset is closed before it goes on,
      // since both calls must be paired with their beginnings.
      dataSet->EnableControls();
      endResetModel();
      throw;
    }
    dataSet->EnableControls();
  }
  endResetModel();
}

int TDataSetItemModel::RowOfKey(const QString& key) const {
  for (std::size_t i = 0; i < FKeys.size(); ++i)
    if (FKeys[i] == key) return static_cast<int>(i);
  return -1;
}

int TDataSetItemModel::RowStartingWith(const QString& text) const {
  // Looks at the first column and ignores case; an empty text matches the first row that has any
  // cell.
  for (std::size_t i = 0; i < FRows.size(); ++i)
    if (!FRows[i].isEmpty() && FRows[i][0].startsWith(text, Qt::CaseInsensitive)) return static_cast<int>(i);
  return -1;
}

QString TDataSetItemModel::Key(int row) const {
  return row >= 0 && row < static_cast<int>(FKeys.size()) ? FKeys[row] : QString();
}

QString TDataSetItemModel::Text(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(FRows.size())) return {};
  return FRows[row].value(column);
}

int TDataSetItemModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}
int TDataSetItemModel::columnCount(const QModelIndex& parent) const {
  // At least one column is reported, so column 0, which a combo box shows by default, exists
  // before SetColumns is called.
  return parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(FColumns.size()));
}

QVariant TDataSetItemModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return Text(index.row(), index.column());
  if (role == Qt::UserRole) return Key(index.row());
  return {};
}

QVariant TDataSetItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return section < static_cast<int>(FColumns.size()) ? FColumns[section].Title : QString();
}

// ---- TwwDBLookupCombo ----

TwwDBLookupCombo::TwwDBLookupCombo(QWidget* parent) : QComboBox(parent) {
  FModel = new TDataSetItemModel(this);
  setModel(FModel);
  auto* view = new QTableView(this);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->verticalHeader()->setVisible(false);
  view->horizontalHeader()->setVisible(false);
  view->setShowGrid(false);
  setView(view);
  SetStyle(csDropDown);
}

void TwwDBLookupCombo::SetLookupTable(data::TDataSet* table) {
  FLookupTable = table;
  FModel->Load(nullptr);
}

void TwwDBLookupCombo::SetLookupField(const QString& field) {
  FLookupField = field;
  FModel->SetKeyField(field);
}

void TwwDBLookupCombo::SetSelected(const QStringList& lines) {
  FSelected = lines;
  std::vector<TDataSetItemModel::TColumn> columns;
  for (const QString& line : lines) {
    const QStringList parts = line.split('\t');
    // A line without a field name is skipped. A missing second part reads as 0 and a missing third
    // as empty text.
    if (parts.value(0).isEmpty()) continue;
    columns.push_back({parts.value(0), parts.value(1).toInt(), parts.value(2)});
  }
  FModel->SetColumns(std::move(columns));
  FModel->SetKeyField(FLookupField);
  ShowValue();
}

void TwwDBLookupCombo::SetStyle(int style) {
  FStyle = style;
  const bool typed = style != csDropDownList;
  if (typed != isEditable()) {
    setEditable(typed);
    if (typed) setInsertPolicy(QComboBox::NoInsert);
  }
  ShowValue();
}

void TwwDBLookupCombo::RefreshList() { FModel->Load(FLookupTable); }

void TwwDBLookupCombo::ShowValue() {
  // A value with no matching row is shown as it stands, with no row selected.
  const int row = FModel->RowOfKey(FValue);
  const QString shown = row >= 0 ? FModel->Text(row, 0) : FValue;
  // Keeps the combo box from reporting this as a change, since it only redraws a value that is
  // already set.
  const QSignalBlocker block(this);
  setCurrentIndex(row);
  if (isEditable()) setEditText(shown);
}

void TwwDBLookupCombo::SetValue(const QString& value) {
  FValue = value;
  // The table is read on the first value that needs it; later values reuse the rows while there
  // are any.
  if (FModel->rowCount() == 0 && FLookupTable) RefreshList();
  ShowValue();
}

void TwwDBLookupCombo::showPopup() {
  if (FDropped) return;
  FDropped = true;
  // Sent before RefreshList, so what a handler changes in the table is already in the list that
  // opens.
  emit OnDropDown();
  RefreshList();
  const int typedRow = isEditable() ? FModel->RowStartingWith(currentText()) : -1;
  const int row = FModel->RowOfKey(FValue) >= 0 ? FModel->RowOfKey(FValue) : typedRow;
  {
    const QSignalBlocker block(this);
    setCurrentIndex(row);
  }
  if (FDropDownWidth > 0) view()->setMinimumWidth(FDropDownWidth);
  QComboBox::showPopup();
  if (row >= 0) view()->setCurrentIndex(FModel->index(row, 0));
}

void TwwDBLookupCombo::hidePopup() {
  // When Qt itself closes the list, the call is sent through CloseUp so that the choice is taken
  // over. CloseUp sets FClosing around its own hiding, so a nested call goes straight to the base
  // class instead of starting again.
  if (FDropped && !FClosing) {
    CloseUp(view()->currentIndex().isValid());
    return;
  }
  QComboBox::hidePopup();
}

void TwwDBLookupCombo::CloseUp(bool accept) {
  if (!FDropped) return;
  const QString before = FValue;
  // The key is read while the list is still open. Without accept or a current row the value stays
  // as it was.
  if (accept && view()->currentIndex().isValid()) FValue = FModel->Key(view()->currentIndex().row());
  FClosing = true;
  QComboBox::hidePopup();
  FClosing = false;
  FDropped = false;
  ShowValue();
  // True only if the key differs, so choosing the same row again reports false.
  emit OnCloseUp(FValue != before);
}

void TwwDBLookupCombo::CheckNotInList() {
  if (!isEditable() || FDropped) return;
  const QString typed = currentText();
  const int shownRow = FModel->RowOfKey(FValue);
  // Text that still matches the current value is left alone, so a value is not swapped for an
  // earlier row with the same text.
  if (shownRow >= 0 && FModel->Text(shownRow, 0) == typed) return;
  if (typed.isEmpty()) {
    FValue.clear();
    ShowValue();
    return;
  }
  // The typed text was copied above, before this reload resets the model.
  if (FModel->rowCount() == 0) RefreshList();
  for (int r = 0; r < FModel->rowCount(); ++r) {
    if (FModel->Text(r, 0).compare(typed, Qt::CaseInsensitive) == 0) {
      FValue = FModel->Key(r);
      ShowValue();
      return;
    }
  }
  // The handler decides through accept. Without a handler or its consent FValue stays, and
  // ShowValue puts the old text back; with consent the typed text itself becomes the value.
  bool accept = false;
  if (OnNotInList) OnNotInList(typed, accept);
  if (accept) FValue = typed;
  ShowValue();
}

void TwwDBLookupCombo::focusOutEvent(QFocusEvent* event) {
  // Focus that goes to a popup has not left the control, so the typed text is not settled yet.
  if (event->reason() != Qt::PopupFocusReason) CheckNotInList();
  QComboBox::focusOutEvent(event);
}

void TwwDBLookupCombo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) CheckNotInList();
  QComboBox::keyPressEvent(event);
}

// ---- TfcImager ----

TfcImager::TfcImager(QWidget* parent) : TImage(parent) { SetDrawStyle(dsStretch); }

// ---- TOvcRotatedLabel ----

TOvcRotatedLabel::TOvcRotatedLabel(QWidget* parent) : QFrame(parent) {}

void TOvcRotatedLabel::SetCaptionText(const QString& text) {
  FCaption = text;
  update();
}

void TOvcRotatedLabel::SetFontAngle(int tenths) {
  FAngle = tenths;
  update();
}

void TOvcRotatedLabel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  // Moves the origin to the middle, so the text turns about the centre of the label.
  p.translate(width() / 2.0, height() / 2.0);
  // FAngle counts tenths of a degree counterclockwise, while QPainter turns clockwise, hence the
  // sign: 900 becomes -90 and the text runs upwards.
  p.rotate(-FAngle / 10.0);
  const QRect r = p.fontMetrics().boundingRect(FCaption);
  // drawText takes the baseline, so the text is lowered by half its ascent to look centred.
  p.drawText(-r.width() / 2, p.fontMetrics().ascent() / 2, FCaption);
}

// ---- TScrollBox ----

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent) {
  setWidget(new QWidget);
  // The scroll area must not size the content itself, because SizeContent does so from the ranges.
  setWidgetResizable(false);
  SizeContent();
}

void TScrollBox::SetHorzRange(int range) {
  FHorzRange = std::max(0, range);
  SizeContent();
}

void TScrollBox::SetVertRange(int range) {
  FVertRange = std::max(0, range);
  SizeContent();
}

int TScrollBox::HorzPosition() const { return horizontalScrollBar()->value(); }
void TScrollBox::SetHorzPosition(int position) { horizontalScrollBar()->setValue(position); }

void TScrollBox::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Runs after the base class, as the content depends on the viewport's new size.
  SizeContent();
}

void TScrollBox::SizeContent() {
  if (!widget()) return;
  const QSize view = viewport()->size();
  // The content is never smaller than the viewport: a range of 300 in a view of 200 leaves 100 to
  // scroll, and a range of 0 leaves nothing.
  widget()->resize(std::max(FHorzRange, view.width()), std::max(FVertRange, view.height()));
}

// ---- TPageControl / TTabSheet ----

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {}

// Null for an index out of range and for a page that is not a TTabSheet.
TTabSheet* TPageControl::Pages(int index) const { return qobject_cast<TTabSheet*>(widget(index)); }
TTabSheet* TPageControl::ActivePage() const { return qobject_cast<TTabSheet*>(currentWidget()); }

TTabSheet::TTabSheet(QWidget* parent) : QWidget(parent) {}

void TTabSheet::SetPageControl(TPageControl* control) {
  // Returning early keeps the page at its place; removing and adding it again would move it to the
  // end.
  if (FPageControl == control) return;
  if (FPageControl) FPageControl->removeTab(FPageControl->indexOf(this));
  FPageControl = control;
  if (control) control->addTab(this, FCaption);
}

void TTabSheet::SetCaptionText(const QString& text) {
  // Kept even without a page control, since SetPageControl uses it as the tab's text later.
  FCaption = text;
  if (FPageControl) FPageControl->setTabText(FPageControl->indexOf(this), text);
}

bool TTabSheet::TabVisible() const {
  // A sheet that belongs to no page control counts as visible.
  return !FPageControl || FPageControl->isTabVisible(FPageControl->indexOf(this));
}

void TTabSheet::SetTabVisible(bool on) {
  if (FPageControl) FPageControl->setTabVisible(FPageControl->indexOf(this), on);
}

int TTabSheet::PageIndex() const { return FPageControl ? FPageControl->indexOf(this) : -1; }

}  // namespace tarvel::ui

#include "moc_LayoutControls.cpp"
