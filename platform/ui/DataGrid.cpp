/*
 * Ties a Qt table view and a row of tool buttons to a dataset through data links. The dataset's
 * notifications reach the grid's link, which schedules a deferred reload of the stored rows while
 * browsing, or just repaints while a record is being edited or inserted. In the other direction, a
 * chosen row, a typed key or a committed cell posts any other pending edit, moves the dataset to
 * the row's record and puts it in edit mode. FSyncing marks cursor moves the grid makes itself, so
 * that they are not taken for the user's. FInsertRow adds a row to the view that the stored rows
 * do not have.
 */
#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <exception>

#include "platform/data/DataLinks.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/MessageDialog.h"

namespace tarvel::ui {
namespace {

using data::TDataSetState;

// Runs Action; an exception goes to the application's catch point.
template <class F>
void GridGuarded(F&& Action) {
  // These actions run from Qt signals, model calls and timers, and Qt does not support exceptions
  // passing through its event loop, so nothing may escape from here.
  try {
    Action();
  } catch (...) {
    if (Application()) Application()->HandleException(std::current_exception());
  }
}

// A null dataset counts as not editing, so callers may pass DataSet() unchecked.
bool DataSetEditing(const data::TDataSet* ds) {
  return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

// Key as a value of the key field's type.
data::TVariant KeyValue(const data::TDataSet& ds, const QString& field, const QString& key) {
  // Row keys are kept as text, while Locate is given a value of the field's own type: for an
  // integer field "2" becomes the integer 2. An unknown field or another type keeps the text.
  const data::TField* f = ds.FindField(field.toStdString());
  if (f) {
    switch (f->DataType()) {
      case data::ftSmallint:
      case data::ftInteger:
      case data::ftAutoInc: return data::TVariant::FromInt(key.toInt());
      default: break;
    }
  }
  return data::TVariant(key.toStdString());
}

}  // namespace

// ---- the grid's link and model ----------------------------------------------------------------

class TDBGridLink : public data::TDataLink {
 public:
  explicit TDBGridLink(TDBGrid& grid) : FGrid(grid) {}

 protected:
  void ActiveChanged() override { FGrid.ScheduleReload(); }
  void DataSetChanged() override { Changed(); }
  void LayoutChanged() override { Changed(); }
  // A scroll changes no row's content, so only the grid's cursor follows and nothing is read
  // again.
  void DataSetScrolled(int) override { FGrid.SyncToDataSet(); }
  void RecordChanged(data::TField*) override { Repaint(); }
  void EditingChanged() override;
  // Before a post: the text still in a cell's editor goes to its field.
  void UpdateData() override { FGrid.CommitEditor(); }

 private:
  // During an edit or insert only the live row differs from the stored rows, and CellText takes
  // that one straight from the fields, so a repaint is enough. Reload would refuse to run in those
  // states anyway.
  void Changed() {
    if (DataSetEditing(DataSet())) Repaint();
    else FGrid.ScheduleReload();
  }
  void Repaint();
  TDBGrid& FGrid;
};

class TDBGridModel : public QAbstractTableModel {
 public:
  explicit TDBGridModel(TDBGrid& grid) : QAbstractTableModel(&grid), FGrid(grid) {}
  // A table has no child rows, so a valid parent gets 0 here and in columnCount.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FGrid.RowCount(); }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(FGrid.FColumns.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Both roles give the same text, so an editor opens with exactly what the cell shows.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return FGrid.CellText(index.row(), index.column());
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount())
      return FGrid.FColumns[section].Title;
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole) return false;
    FGrid.SetCell(index.row(), index.column(), value.toString());
    return true;
  }
  // A reset makes the view forget its current cell, which is why Reload calls SyncToDataSet after
  // it.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void Changed() {
    // With no rows or no columns there is no valid corner index to report, hence the check.
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }
  // Announces the row to the view but holds no data: the caller sets FInsertRow, and RowCount and
  // CellText work from that.
  void InsertRow(int row) {
    beginInsertRows({}, row, row);
    endInsertRows();
  }

 private:
  TDBGrid& FGrid;
};

// The editor of a look-up column: the look-up records' result texts; the
// chosen record's look-up key goes to the model.
class TLookupDelegate : public QStyledItemDelegate {
 public:
  explicit TLookupDelegate(TDBGrid& grid) : QStyledItemDelegate(&grid), FGrid(grid) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TGridColumn& c = FGrid.Columns()[index.column()];
    if (!c.IsLookup()) {
      QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
      // the first key typed puts the record in edit mode, as typing does
      if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // a text field takes no more characters than it stores
        data::TDataSet* ds = FGrid.DataSet();
        data::TField* f = ds ? ds->FindField(c.FieldName.toStdString()) : nullptr;
        // A size of 0 leaves the editor's default limit in place; a string field of size 30 stops
        // the typing at 30 characters.
        if (f && (f->DataType() == data::ftString || f->DataType() == data::ftFixedChar ||
                  f->DataType() == data::ftWideString) && f->Size() > 0)
          line->setMaxLength(f->Size());
        TDBGrid* grid = &FGrid;
        const int row = index.row();
        // textEdited fires for the user's typing but not for setText, so neither filling the
        // editor nor the text restored in EditorEdited comes back here. The row is captured as it
        // was when the editor opened.
        QObject::connect(line, &QLineEdit::textEdited, grid, [grid, row, line] { grid->EditorEdited(row, line); });
      }
      return editor;
    }
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("LookupEditor"));
    // The list is read afresh each time an editor is created. Each item shows the result field and
    // carries the look-up key as its data, which setModelData later hands on.
    TDataSetItemModel rows;
    rows.SetColumns({{c.LookupResultField, 0, {}}});
    rows.SetKeyField(c.LookupKeyField);
    rows.Load(c.LookupDataSet);
    for (int r = 0; r < rows.rowCount(); ++r) combo->addItem(rows.Text(r, 0), rows.Key(r));
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // findText gives -1 when no item matches, as for a key without a look-up record, whose cell
    // text is empty. The combo then has no selection, and setModelData leaves the field as it was
    // unless the user picks an item.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      combo->setCurrentIndex(combo->findText(index.data(Qt::DisplayRole).toString()));
    else QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      if (combo->currentIndex() >= 0) model->setData(index, combo->currentData(), Qt::EditRole);
    } else {
      QStyledItemDelegate::setModelData(editor, model, index);
    }
  }

 private:
  TDBGrid& FGrid;
};

void TDBGridLink::Repaint() {
  if (FGrid.FModel) FGrid.FModel->Changed();
}

// Starting an insert opens a row at the grid's cursor, or after the last row when there is no
// current cell. With the cursor on row 1 of 2, FInsertRow becomes 1 and the stored row 1 moves
// down to view row 2. The check for FInsertRow < 0 keeps a repeated notification from adding a
// second row. Returning to browsing, by post or cancel, schedules the reload that removes the
// extra row; entering dsEdit needs nothing here.
void TDBGridLink::EditingChanged() {
  data::TDataSet* ds = DataSet();
  if (ds && ds->State() == TDataSetState::dsInsert && FGrid.FInsertRow < 0) {
    const int current = FGrid.currentIndex().isValid() ? FGrid.currentIndex().row() : FGrid.FRows.rowCount();
    FGrid.FInsertRow = std::min(current, FGrid.FRows.rowCount());
    FGrid.FModel->InsertRow(FGrid.FInsertRow);
    // Without the flag this move would reach RowChosen as if the user had chosen the row.
    FGrid.FSyncing = true;
    FGrid.setCurrentIndex(FGrid.FModel->index(FGrid.FInsertRow, 0));
    FGrid.FSyncing = false;
    // the new row takes the keys (the insert is mostly clicked on the navigator)
    if (FGrid.isVisible()) FGrid.setFocus(Qt::OtherFocusReason);
  } else if (!DataSetEditing(ds)) {
    FGrid.ScheduleReload();
  }
}

// ---- the grid ---------------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), FLink(std::make_unique<TDBGridLink>(*this)) {
  FRows.SetDisplayTexts(true);
  // The model and the delegate are children of the grid through their constructors; setModel and
  // setItemDelegate do not take ownership.
  FModel = new TDBGridModel(*this);
  setModel(FModel);
  setItemDelegate(new TLookupDelegate(*this));
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  verticalHeader()->setDefaultSectionSize(20);
  verticalHeader()->setFixedWidth(12);
  // This must come after setModel, which gives the view a new selection model. currentRowChanged
  // stays silent when the cursor moves along the same row, so changing column does not post the
  // edit.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (!FSyncing && current.isValid()) RowChosen(current.row());
          });
}

// Detaches while all members still exist, so that anything the link reports on the way out meets a
// whole grid.
TDBGrid::~TDBGrid() { FLink->SetDataSource(nullptr); }

void TDBGrid::SetDataSource(data::TDataSource* source) {
  FSource = source;
  FLink->SetDataSource(source);
  Reload();
}

data::TDataSet* TDBGrid::DataSet() const { return FSource ? FSource->DataSet() : nullptr; }

// A look-up column stores its key field's text in FRows; CellText turns it into the result text
// when the cell is shown.
void TDBGrid::SetColumns(std::vector<TGridColumn> columns) {
  FColumns = std::move(columns);
  std::vector<TDataSetItemModel::TColumn> fields;
  for (const TGridColumn& c : FColumns) fields.push_back({c.FieldName, 0, c.Title});
  FRows.SetColumns(std::move(fields));
  Reload();
  // Widths come after Reload because the header ignores a width for a section it does not have
  // yet, and the model reset is what tells it the new column count.
  for (std::size_t i = 0; i < FColumns.size(); ++i) setColumnWidth(static_cast<int>(i), FColumns[i].Width);
}

// Does not read the rows again, so call it before SetColumns or SetDataSource, which do. Without a
// key field the grid cannot move the dataset or follow it.
void TDBGrid::SetKeyField(const QString& field) {
  FKeyField = field;
  FRows.SetKeyField(field);
}

int TDBGrid::RowCount() const { return FRows.rowCount() + (FInsertRow >= 0 ? 1 : 0); }

// Tells whether a row must show the fields' current values instead of stored text. An inserted
// record is found by position, since it has no stored row and perhaps no key yet; an edited one is
// found by comparing its key with the row's.
bool TDBGrid::LiveRow(int row) const {
  data::TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return false;
  if (ds->State() == TDataSetState::dsInsert) return row == FInsertRow;
  if (ds->State() != TDataSetState::dsEdit || FKeyField.isEmpty()) return false;
  data::TField* key = ds->FindField(FKeyField.toStdString());
  return key && FRows.Key(row) == QString::fromStdString(key->AsString());
}

// An empty key, a closed look-up dataset and a key without a record all give an empty text.
QString TDBGrid::LookupText(const TGridColumn& column, const QString& key) const {
  if (key.isEmpty() || !column.LookupDataSet || !column.LookupDataSet->Active()) return {};
  data::TVariant v = column.LookupDataSet->Lookup(column.LookupKeyField.toStdString(), data::TVariant(key.toStdString()),
                                                  column.LookupResultField.toStdString());
  if (v.IsNull() || v.IsEmpty()) return {};
  return QString::fromStdString(v.AsString());
}

QString TDBGrid::CellText(int row, int column) const {
  if (column < 0 || column >= static_cast<int>(FColumns.size())) return {};
  const TGridColumn& c = FColumns[column];
  QString text;
  if (LiveRow(row)) {
    data::TField* f = DataSet()->FindField(c.FieldName.toStdString());
    // A look-up needs the plain key value to search with, not the text formatted for display.
    text = f ? QString::fromStdString(c.IsLookup() ? f->AsString() : f->DisplayText()) : QString();
  } else {
    // Rows below the inserted one sit one place lower than in FRows: with FInsertRow at 1, view
    // row 0 reads stored row 0 and view row 2 reads stored row 1.
    const int stored = FInsertRow >= 0 && row > FInsertRow ? row - 1 : row;
    text = FRows.Text(stored, column);
  }
  return c.IsLookup() ? LookupText(c, text) : text;
}

void TDBGrid::ScheduleReload() {
  // A reload's own moves through the dataset (and the change its controls
  // report when enabled again) ask for nothing more: taken for a change,
  // the grid would reload over and over, reading the whole table (through
  // a server, each time).
  if (FReloadPending || FSyncing) return;
  FReloadPending = true;
  // Several notifications in one turn of the event loop end in a single reload. The flag is
  // cleared before reading, so a read that throws does not block later reloads. The state is
  // checked again because an edit may have begun meanwhile; its end schedules a reload of its own.
  // With the grid as context, the call is dropped if the grid is destroyed first.
  QTimer::singleShot(0, this, [this] {
    FReloadPending = false;
    if (!DataSetEditing(DataSet())) GridGuarded([this] { Reload(); });
  });
}

void TDBGrid::Reload() {
  data::TDataSet* ds = DataSet();
  if (DataSetEditing(ds)) return;
  FInsertRow = -1;
  // Clears the flag even when Load throws; left set, it would stop every later ScheduleReload and
  // make the grid ignore the rows the user chooses.
  struct TSyncing {
    bool& Flag;
    ~TSyncing() { Flag = false; }
  } syncing{FSyncing};
  FSyncing = true;
  FRows.Load(ds);
  FModel->Reset();
  FSyncing = false;
  SyncToDataSet();
}

// Moves the grid's cursor to the dataset's record, the reverse of RowChosen. If the key is not
// among the stored rows, the cursor stays where it is.
void TDBGrid::SyncToDataSet() {
  data::TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || DataSetEditing(ds) || FKeyField.isEmpty()) return;
  data::TField* key = ds->FindField(FKeyField.toStdString());
  if (!key || ds->IsEmpty()) return;
  const int row = FRows.RowOfKey(QString::fromStdString(key->AsString()));
  if (row < 0) return;
  FSyncing = true;
  // The column is kept; after a model reset there is no current column (-1), so the first one is
  // used. FSyncing keeps this move from going back to the dataset as a Locate.
  setCurrentIndex(FModel->index(row, std::max(0, currentIndex().column())));
  FSyncing = false;
}

// Leaving the live row ends the pending edit, while moving to it changes nothing. Errors are
// reported inside, so callers such as SetCell and EditorEdited do not see them as exceptions.
void TDBGrid::RowChosen(int row) {
  GridGuarded([&] {
    data::TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    if (DataSetEditing(ds)) {
      if (LiveRow(row)) return;
      // a new row left untouched is dropped, any other edit posted
      if (ds->State() == TDataSetState::dsInsert && !ds->Modified()) ds->Cancel();
      else ds->Post();
      return;  // the rows are read again; the position stays on the posted record
    }
    const QString key = FRows.Key(row);
    if (!FKeyField.isEmpty() && !key.isEmpty()) {
      ds->Locate(FKeyField.toStdString(), KeyValue(*ds, FKeyField, key), 0);
    }
  });
}

// Runs at each change typed, but only the first one does any work: once the row is live it returns
// at once.
void TDBGrid::EditorEdited(int row, QLineEdit* editor) {
  try {
    data::TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || LiveRow(row)) return;
    // the rows repainted on the change of state would put the field's
    // stored text back into the editor
    const QString typed = editor->text();
    const int cursor = editor->cursorPosition();
    // Posting here first means RowChosen finds the dataset browsing and goes on to Locate; with an
    // edit still pending it would post and return without moving. SetCell keeps the same order.
    if (DataSetEditing(ds)) ds->Post();
    RowChosen(row);
    if (!ds->IsEmpty()) ds->Edit();
    else ds->Insert();
    if (editor->text() != typed) {
      editor->setText(typed);
      // setText leaves the cursor at the end, which would misplace the next key typed in the
      // middle of a text.
      editor->setCursorPosition(cursor);
    }
  } catch (...) {
    // The record cannot be edited (another user holds it, the server is
    // gone): the typed text goes with its editor, and the error is told
    // once the key that typed it has been handled. Its box shown here, in
    // the middle of the editor's key, would hand the keys typed on to an
    // editor half way through one.
    const std::exception_ptr error = std::current_exception();
    closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    QTimer::singleShot(0, this, [error] {
      if (Application()) Application()->HandleException(error);
    });
  }
}

// commitData runs the delegate's setModelData, then the model's setData, and ends in SetCell. When
// the editor's row is live, SetCell just sets the field, so a call made during a post does not
// start another one.
void TDBGrid::CommitEditor() {
  if (state() != QAbstractItemView::EditingState) return;
  if (QWidget* editor = indexWidget(currentIndex())) commitData(editor);
}

void TDBGrid::SetCell(int row, int column, const QString& text) {
  GridGuarded([&] {
    data::TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || column < 0 || column >= static_cast<int>(FColumns.size())) return;
    if (!LiveRow(row)) {
      if (DataSetEditing(ds)) ds->Post();
      RowChosen(row);
      if (!ds->IsEmpty()) ds->Edit();
      else ds->Insert();
    }
    data::TField* f = ds->FieldByName(FColumns[column].FieldName.toStdString());
    // For a look-up column the text is the key of the chosen item and is stored directly; typed
    // text goes through SetText and the field's own rules.
    if (FColumns[column].IsLookup()) f->SetAsString(text.toStdString());
    else f->SetText(text.toStdString());
    // Repaints all cells, since setting one field may change others that the row shows.
    FModel->Changed();
  });
}

// ---- the navigator ----------------------------------------------------------------------------

class TDBNavigatorLink : public data::TDataLink {
 public:
  explicit TDBNavigatorLink(TDBNavigator& nav) : FNav(nav) {}

 protected:
  void ActiveChanged() override { FNav.UpdateButtons(); }
  void DataSetChanged() override { FNav.UpdateButtons(); }
  void DataSetScrolled(int) override { FNav.UpdateButtons(); }
  void EditingChanged() override { FNav.UpdateButtons(); }

 private:
  TDBNavigator& FNav;
};

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), FLink(std::make_unique<TDBNavigatorLink>(*this)) {
  // Names, icons and the enabled table in UpdateButtons are all indexed by TButton, so a new or
  // moved button has to change in every one of them. The names give the object names, such as
  // "nbFirst".
  static const char* const kNames[kButtonCount] = {"First", "Prior", "Next", "Last", "Insert",
                                                   "Delete", "Edit", "Post", "Cancel", "Refresh"};
  static const QStyle::StandardPixmap kIcons[kButtonCount] = {
      QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
      QStyle::SP_MediaSkipForward,  QStyle::SP_FileDialogNewFolder, QStyle::SP_TrashIcon,
      QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogApplyButton, QStyle::SP_DialogCancelButton,
      QStyle::SP_BrowserReload};
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < kButtonCount; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("nb") + QString::fromLatin1(kNames[i]));
    b->setAutoRaise(true);
    b->setIcon(style()->standardIcon(kIcons[i]));
    layout->addWidget(b);
    // The index is captured by value because the loop variable is gone by the time of a click; the
    // inner lambda runs at once and may use references.
    connect(b, &QToolButton::clicked, this, [this, i] { GridGuarded([&] { BtnClick(static_cast<TButton>(i)); }); });
    FButtons[i] = b;
  }
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() { FLink->SetDataSource(nullptr); }

void TDBNavigator::SetDataSource(data::TDataSource* source) {
  FSource = source;
  FLink->SetDataSource(source);
  UpdateButtons();
}

void TDBNavigator::SetHints(const QStringList& hints) {
  // Surplus hints are ignored, and buttons without a hint keep their tool tip.
  for (int i = 0; i < kButtonCount && i < hints.size(); ++i) FButtons[i]->setToolTip(hints[i]);
}

// With no dataset, or a closed one, every button is off. When browsing a non-empty dataset with
// Bof set and Eof clear, First, Prior, Post and Cancel are off and the rest on. While editing,
// only Post and Cancel are on.
void TDBNavigator::UpdateButtons() {
  data::TDataSet* ds = FSource ? FSource->DataSet() : nullptr;
  const bool active = ds && ds->Active();
  const bool editing = active && DataSetEditing(ds);
  const bool browse = active && !editing;
  const bool empty = !active || ds->IsEmpty();
  const bool bof = !active || ds->Bof();
  const bool eof = !active || ds->Eof();
  const bool enabled[kButtonCount] = {browse && !bof, browse && !bof,   browse && !eof, browse && !eof,
                                      browse,         browse && !empty, browse && !empty, editing,
                                      editing,        browse};
  for (int i = 0; i < kButtonCount; ++i) FButtons[i]->setEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TButton which) {
  data::TDataSet* ds = FSource ? FSource->DataSet() : nullptr;
  // The buttons' enabled state is not consulted, so a direct call needs this check of its own.
  if (!ds || !ds->Active()) return;
  switch (which) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete:
      // With ConfirmDelete off the condition stops before the message box; any answer but OK
      // leaves the record alone.
      if (ConfirmDelete && MessageDlg(QStringLiteral("¿Borrar registro?"), TMsgDlgType::mtConfirmation,
                                      mbOK | mbCancel) != mrOk)
        return;
      ds->Delete();
      break;
    case nbEdit: ds->Edit(); break;
    case nbPost:
      // a new record nobody typed into is dropped rather than saved empty
      ds->UpdateRecord();
      // UpdateRecord has to come before this test: it brings in the text of an open cell editor,
      // and without it Modified could miss what was just typed and the new record would be
      // cancelled.
      if (ds->State() == TDataSetState::dsInsert && !ds->Modified()) ds->Cancel();
      else ds->Post();
      break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
  }
  UpdateButtons();
}

}  // namespace tarvel::ui

#include "moc_DataGrid.cpp"
