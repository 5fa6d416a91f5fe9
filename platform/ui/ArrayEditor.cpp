/*
 * Stores one number per row in FValues and treats the table's cells as display text made from it.
 * Typed text is checked by Admits at each edit, then goes from the delegate's setModelData through
 * SetValue, which rounds and stores it, to Refresh, which rewrites the cell through FormatValue.
 * Moving keys meet in MoveKey whether they arrive at the open cell editor or at the column itself.
 * Changing the picture or the row count redraws the cells from the stored values.
 */
#include "platform/ui/ArrayEditor.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "platform/os/FormatSettings.h"

namespace tarvel::ui {

namespace {

QChar DecimalChar() { return QChar::fromLatin1(GetFormatSettings().DecimalSeparator); }
QChar ThousandChar() { return QChar::fromLatin1(GetFormatSettings().ThousandSeparator); }

bool IsMoveKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down ||
         key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Escape;
}

}  // namespace

// The cell editor: a line edit that refuses texts the picture does not
// admit and hands the moving keys to the column.
class TArrayEditorDelegate : public QStyledItemDelegate {
 public:
  explicit TArrayEditorDelegate(TOvcArrayEditor* owner) : QStyledItemDelegate(owner), FOwner(owner) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* owner = FOwner;
    // textEdited is not emitted by setText, so restoring the accepted text does not call this
    // again. With "####", typing 5 after the 2 of 1234 gives 12534 with the cursor at 3; the text
    // returns to 1234 and the cursor to 2.
    QObject::connect(e, &QLineEdit::textEdited, e, [e, owner](const QString& text) {
      if (owner->Admits(text)) {
        e->setProperty("Accepted", text);
      } else {
        const int at = e->cursorPosition();
        e->setText(e->property("Accepted").toString());
        e->setCursorPosition(std::max(0, at - 1));
      }
    });
    return e;
  }
  // The editor's keys, before the delegate's own handling: '-' refused
  // without negatives; the moving keys close the editor and act on the
  // column.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* editor = qobject_cast<QLineEdit*>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      if (k->key() == Qt::Key_Minus && !FOwner->AllowNegative()) return true;
      if (IsMoveKey(k->key())) {
        const int key = k->key();
        // The value is stored before the editor closes and before MoveKey runs, so OnKey and
        // OnRowChanged find it in place. Escape takes the same path and also stores what was
        // typed.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        FOwner->setFocus();
        FOwner->MoveKey(key);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* e = static_cast<QLineEdit*>(editor);
    const double v = FOwner->Value(index.row());
    // A zero opens as an empty field. The text also seeds Accepted, which the first refused key
    // falls back to.
    QString text = v == 0 ? QString() : FOwner->FormatValue(v);
    text.remove(ThousandChar());
    e->setText(text);
    e->setProperty("Accepted", text);
    e->selectAll();
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    QString text = static_cast<QLineEdit*>(editor)->text().trimmed();
    // Thousands separators go first: with point for thousands and comma for decimals, 1.234,5
    // becomes 1234,5 and then 1234.5, while the reverse order would yield 12345. An empty field or
    // a lone minus does not convert and stores 0.
    text.remove(ThousandChar());
    text.replace(DecimalChar(), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    FOwner->SetValue(index.row(), ok ? v : 0);
  }

 private:
  TOvcArrayEditor* FOwner;
};

TOvcArrayEditor::TOvcArrayEditor(QWidget* parent) : QTableWidget(parent) {
  setColumnCount(1);
  horizontalHeader()->setVisible(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalHeader()->setVisible(false);
  verticalHeader()->setDefaultSectionSize(20);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed);
  setItemDelegate(new TArrayEditorDelegate(this));
  setTabKeyNavigation(false);
  setProperty("WantReturns", true);  // Enter moves within the column
  SetRowCountValue(15);
  connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
    // The row is -1 when no cell is current, and that is not reported.
    if (row != previous && row >= 0 && OnRowChanged) OnRowChanged(row);
  });
}

void TOvcArrayEditor::SetRowCountValue(int rows) {
  setRowCount(rows);
  // Remaining rows keep their values, added rows start at 0 and removed ones are lost. This must
  // precede Refresh, which reads the values.
  FValues.resize(static_cast<std::size_t>(std::max(0, rows)), 0.0);
  for (int r = 0; r < rows; ++r) Refresh(r);
}

void TOvcArrayEditor::SetPicture(const QString& picture) {
  FPicture = picture;
  const int dot = picture.indexOf(QLatin1Char('.'));
  const QString whole = dot < 0 ? picture : picture.left(dot);
  FWhole = static_cast<int>(whole.count(QLatin1Char('#')));
  FDecimals = dot < 0 ? 0 : static_cast<int>(picture.mid(dot + 1).count(QLatin1Char('#')));
  // Stored values are not rounded again: 1.25 under a new picture "####" shows as 1, while Value
  // returns 1.25 until the next SetValue.
  for (int r = 0; r < rowCount(); ++r) Refresh(r);
}

void TOvcArrayEditor::SetReadOnly(bool on) {
  FReadOnly = on;
  setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                     : QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
}

double TOvcArrayEditor::Value(int row) const {
  return row >= 0 && row < static_cast<int>(FValues.size()) ? FValues[static_cast<std::size_t>(row)] : 0.0;
}

void TOvcArrayEditor::SetValue(int row, double value) {
  if (row < 0 || row >= static_cast<int>(FValues.size())) return;
  const double scale = std::pow(10.0, FDecimals);
  // Rounds what is stored, not just what is shown: with two decimals 1.239 becomes 123.9, then
  // 124, then 1.24. In the default rounding mode halves go to the even neighbour, so 2.5 without
  // decimals stores 2.
  FValues[static_cast<std::size_t>(row)] = std::nearbyint(value * scale) / scale;
  Refresh(row);
}

std::vector<double> TOvcArrayEditor::Values() const { return FValues; }

void TOvcArrayEditor::SetCurrentRow(int row) {
  if (row >= 0 && row < rowCount()) setCurrentCell(row, 0);
}

void TOvcArrayEditor::CommitEdit() {
  QWidget* editor = indexWidget(currentIndex());
  if (!editor) {
    // The open editor of the current cell, if any.
    for (QObject* c : viewport()->children())
      if (auto* e = qobject_cast<QLineEdit*>(c); e && e->isVisible()) editor = e;
  }
  if (auto* e = qobject_cast<QLineEdit*>(editor)) {
    commitData(e);
    closeEditor(e, QAbstractItemDelegate::NoHint);
  }
}

// Works on the absolute value so that the sign does not disturb the grouping; it is put back at
// the end. FWhole is not applied here, so a larger value set by the program is shown with all its
// digits.
QString TOvcArrayEditor::FormatValue(double value) const {
  const bool negative = value < 0;
  QString digits = QString::number(std::fabs(value), 'f', FDecimals);
  QString whole = digits, fraction;
  if (FDecimals > 0) {
    const int dot = static_cast<int>(digits.indexOf(QLatin1Char('.')));
    whole = digits.left(dot);
    fraction = digits.mid(dot + 1);
  }
  if (FPicture.contains(QLatin1Char(','))) {
    // Goes from right to left, so an insertion does not shift the positions still to come: 1234567
    // is split at 4, then at 1.
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, ThousandChar());
  }
  QString text = (negative ? QStringLiteral("-") : QString()) + whole;
  if (FDecimals > 0) text += DecimalChar() + fraction;
  return text;
}

// Runs after each edit, so it accepts unfinished input such as an empty text or a number ending in
// the decimal separator. A second decimal separator or a minus further in fails the digit test.
bool TOvcArrayEditor::Admits(const QString& text) const {
  QString t = text;
  if (t.startsWith(QLatin1Char('-'))) {
    if (!FAllowNegative) return false;
    t.remove(0, 1);
  }
  t.remove(ThousandChar());
  const int dot = static_cast<int>(t.indexOf(DecimalChar()));
  if (dot >= 0 && FDecimals == 0) return false;
  const QString whole = dot < 0 ? t : t.left(dot);
  const QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
  for (const QString& part : {whole, fraction})
    for (QChar c : part)
      if (!c.isDigit()) return false;
  return whole.size() <= FWhole && fraction.size() <= FDecimals;
}

void TOvcArrayEditor::Refresh(int row) {
  if (row < 0 || row >= rowCount()) return;
  QTableWidgetItem* cell = item(row, 0);
  if (!cell) {
    cell = new QTableWidgetItem();
    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setItem(row, 0, cell);
  }
  cell->setText(FormatValue(Value(row)));
}

bool TOvcArrayEditor::MoveKey(int Key) {
  if (OnKey && OnKey(Key, currentRow())) return true;
  const int row = currentRow();
  switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // On the last row these keys stay there yet count as used. In an empty table the target is -1,
    // which SetCurrentRow ignores.
    case Qt::Key_Down: SetCurrentRow(std::min(rowCount() - 1, row + 1)); return true;
    case Qt::Key_Up: SetCurrentRow(std::max(0, row - 1)); return true;
    case Qt::Key_PageDown: {
      // A page is the number of rows that fit the viewport, at least one: 300 pixels of 20-pixel
      // rows give 15. The inner max avoids a division by zero when there is no row.
      const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(0)));
      SetCurrentRow(std::min(rowCount() - 1, row + page));
      return true;
    }
    case Qt::Key_PageUp: {
      const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(0)));
      SetCurrentRow(std::max(0, row - page));
      return true;
    }
    default: return false;  // Escape: the window's
  }
}

void TOvcArrayEditor::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The event stays accepted, so a refused minus neither opens an editor nor travels on to the
  // window.
  if (key == Qt::Key_Minus && !FAllowNegative) return;
  if (IsMoveKey(key)) {
    if (!MoveKey(key)) event->ignore();
    return;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    event->ignore();  // the window's
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void TOvcArrayEditor::focusOutEvent(QFocusEvent* event) {
  QTableWidget::focusOutEvent(event);
  // An editor of this column taking the focus is no exit.
  QWidget* now = QApplication::focusWidget();
  // Having no focus widget at all counts as leaving the column.
  if (now && isAncestorOf(now)) return;
  if (OnExit) OnExit();
}

}  // namespace tarvel::ui

#include "moc_ArrayEditor.cpp"
