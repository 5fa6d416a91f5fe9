#pragma once
// TOvcArrayEditor: a column of numbers of fixed length (the platform's
// numeric array editor), one value per row, shown and typed through a
// picture:
//
//   '#'   a digit position (before the decimal point: the most digits of
//         the whole part; after it: the decimals)
//   ','   the thousands separator of the process's formats, shown between
//         groups of three digits of the whole part
//   '.'   the decimal separator of the process's formats
//
// "####" takes whole numbers of up to four digits; "##,###,###.##" takes
// up to eight whole digits and two decimals. A typed text the picture does
// not admit is refused key by key; '-' is refused when negatives are off
// (the default).
//
// The owner steers it through the hooks: OnKey sees every key pressed in
// the column before the editor does (true: used, the editor does nothing
// more), OnExit runs when the column loses the focus, OnRowChanged when the
// current row changes. Values are reals; an emptied cell reads 0.
//
// Threads: main thread only.

#include <QTableWidget>
#include <functional>
#include <vector>

namespace tarvel::ui {

class TOvcArrayEditor : public QTableWidget {
  Q_OBJECT
  Q_PROPERTY(int RowCount READ RowCountValue WRITE SetRowCountValue)
  Q_PROPERTY(QString Picture READ Picture WRITE SetPicture)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

 public:
  explicit TOvcArrayEditor(QWidget* parent = nullptr);

  int RowCountValue() const { return rowCount(); }
  void SetRowCountValue(int rows);
  QString Picture() const { return FPicture; }
  void SetPicture(const QString& picture);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on);
  bool AllowNegative() const { return FAllowNegative; }
  void SetAllowNegative(bool on) { FAllowNegative = on; }

  // The picture's whole digits and decimals.
  int WholeDigits() const { return FWhole; }
  int Decimals() const { return FDecimals; }

  double Value(int row) const;
  // Shows Value through the picture (rounded to its decimals).
  void SetValue(int row, double value);
  std::vector<double> Values() const;

  int CurrentRow() const { return currentRow(); }
  void SetCurrentRow(int row);
  // Commits a cell being typed into (its value then reads as shown).
  void CommitEdit();

  // The text of a value through the picture.
  QString FormatValue(double value) const;
  // Whether Text (as typed, the formats' separators) fits the picture.
  bool Admits(const QString& text) const;

  std::function<bool(int key, int row)> OnKey;
  std::function<void()> OnExit;
  std::function<void(int row)> OnRowChanged;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  friend class TArrayEditorDelegate;
  // A moving key (Enter, Up, Down, Page Up, Page Down, Escape) in the
  // column: OnKey first, then the row moves; false when nothing used it.
  bool MoveKey(int Key);
  void Refresh(int row);
  QString FPicture = QStringLiteral("####");
  int FWhole = 4;
  int FDecimals = 0;
  bool FReadOnly = false;
  bool FAllowNegative = false;
  std::vector<double> FValues;
};

}  // namespace tarvel::ui
