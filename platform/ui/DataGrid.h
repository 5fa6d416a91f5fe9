#pragma once
// The data-aware grid and its navigator bar.
//
// TDBGrid shows the records of a dataset (through a data source) as rows,
// one column per field, over a TDataSetItemModel read from the first
// record; the key field (unique) ties a row to its record. Choosing a row
// moves the dataset to its record (posting a pending edit first); typing
// into a cell puts the dataset in edit mode and sets the field's text
// (Field::SetText, so its OnSetText rules apply); while the dataset edits
// or inserts, the current row shows the record's live values. A look-up
// column shows, for the value of its key field, the result field of the
// look-up dataset's record whose look-up key equals it (empty when none);
// its editor offers the look-up dataset's records and stores the chosen
// one's look-up key into the key field. Rows are read again after every
// post, delete, refresh or reopening (at the next turn of the event loop).
//
// TDBNavigator: ten flat buttons (first, prior, next, last, insert,
// delete, edit, post, cancel, refresh) acting on the dataset of its data
// source, enabled by its state; Hints are their tool tips; a delete asks
// "¿Borrar registro?" only while ConfirmDelete is set. A post takes the
// text of an open cell editor first; a new record that nothing was typed
// into is cancelled instead of posted (also when the grid's cursor leaves
// it). An insert puts the grid's focus on the new row.
//
// Errors of the dataset raised from a click or an edit go to the
// application's catch point (TApplication::HandleException).
//
// Threads: main thread only.

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "platform/ui/LayoutControls.h"

namespace tarvel::data {
class TDataSource;
class TDataSet;
class TField;
}  // namespace tarvel::data

namespace tarvel::ui {

struct TGridColumn {
  TGridColumn(QString field, QString title, int width) : FieldName(std::move(field)), Title(std::move(title)), Width(width) {}
  TGridColumn(QString field, QString title, int width, data::TDataSet* lookup, QString lookupKey, QString lookupResult)
      : FieldName(std::move(field)),
        Title(std::move(title)),
        Width(width),
        LookupDataSet(lookup),
        LookupKeyField(std::move(lookupKey)),
        LookupResultField(std::move(lookupResult)) {}
  QString FieldName;  // the data field (for a look-up column: the key field)
  QString Title;
  int Width = 100;    // pixels
  // Look-up columns only.
  data::TDataSet* LookupDataSet = nullptr;
  QString LookupKeyField;
  QString LookupResultField;
  bool IsLookup() const { return LookupDataSet != nullptr; }
};

class TDBGridModel;
class TDBGridLink;

class TDBGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  void SetDataSource(data::TDataSource* source);
  data::TDataSource* DataSource() const { return FSource; }
  data::TDataSet* DataSet() const;
  void SetColumns(std::vector<TGridColumn> columns);
  const std::vector<TGridColumn>& Columns() const { return FColumns; }
  // The unique field that ties rows to records.
  void SetKeyField(const QString& field);

  // The text a cell shows.
  QString CellText(int row, int column) const;
  int RowCount() const;
  // Reads the rows again now.
  void Reload();
  // The text of an open cell editor goes to its field (the dataset asks
  // for it before every post).
  void CommitEditor();
  // A key typed in Editor, the editor of a cell of row Row: its record goes
  // to edit mode (insert mode on an empty dataset), posting another
  // pending edit first; the editor keeps what was typed.
  void EditorEdited(int row, QLineEdit* editor);

 private:
  friend class TDBGridModel;
  friend class TDBGridLink;
  void ScheduleReload();
  void SyncToDataSet();
  void RowChosen(int row);
  void SetCell(int row, int column, const QString& text);
  bool LiveRow(int row) const;
  QString LookupText(const TGridColumn& column, const QString& key) const;

  data::TDataSource* FSource = nullptr;
  std::vector<TGridColumn> FColumns;
  QString FKeyField;
  TDataSetItemModel FRows;
  TDBGridModel* FModel = nullptr;
  std::unique_ptr<TDBGridLink> FLink;
  int FInsertRow = -1;  // the row of the record being inserted, -1 none
  bool FReloadPending = false;
  bool FSyncing = false;
};

class TDBNavigatorLink;

class TDBNavigator : public QWidget {
  Q_OBJECT
 public:
  enum TButton : int { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
  static constexpr int kButtonCount = 10;

  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;
  void SetDataSource(data::TDataSource* source);
  // One hint per button, in button order.
  void SetHints(const QStringList& hints);
  bool ConfirmDelete = true;
  QToolButton* Button(TButton which) const { return FButtons[which]; }
  // What a click on the button does.
  void BtnClick(TButton which);
  // Enables the buttons by the dataset's state and position.
  void UpdateButtons();

 private:
  data::TDataSource* FSource = nullptr;
  std::array<QToolButton*, kButtonCount> FButtons{};
  std::unique_ptr<TDBNavigatorLink> FLink;
};

}  // namespace tarvel::ui
