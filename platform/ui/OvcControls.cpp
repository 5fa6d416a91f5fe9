/*
 * Provides a calculator frame and a month calendar with extra controls. In the calculator, button
 * clicks and typed characters both end in PressKey, which feeds the engine and then redraws
 * display and tape from it, so the widgets hold no arithmetic state. The calendar wraps Qt's own
 * and hooks into its inner table and layout; each change of selection rewrites the long date, and
 * each show event sets the date that the revert button returns to.
 */
#include "platform/ui/OvcControls.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/os/CodePage.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::ui {

namespace {

// The process's decimal separator, which the calculator shows and takes.
QChar DecimalSeparator() { return QChar::fromLatin1(GetFormatSettings().DecimalSeparator); }

// The engine's texts ('.' decimals) in the process's form.
QString Localized(const std::string& text) {
  // The engine writes '.' whatever the locale: with a comma as separator, "12.5" is shown as
  // "12,5".
  QString t = QString::fromStdString(text);
  t.replace(QLatin1Char('.'), DecimalSeparator());
  return t;
}

}  // namespace

TOvcCalculator::TOvcCalculator(QWidget* parent) : QFrame(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  FTape = new QPlainTextEdit(this);
  FTape->setObjectName(QStringLiteral("Tape"));
  FTape->setReadOnly(true);
  FTape->setFocusPolicy(Qt::NoFocus);
  FTape->setFont(QFont(QStringLiteral("Courier New"), 8));
  FTape->setFixedHeight(46);
  layout->addWidget(FTape);
  FDisplay = new QLabel(this);
  FDisplay->setObjectName(QStringLiteral("Display"));
  FDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FDisplay->setFrameShape(QFrame::Panel);
  FDisplay->setFrameShadow(QFrame::Sunken);
  layout->addWidget(FDisplay);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  struct Key {
    const char* text;
    char key;
    int row, col;
  };
  // Each row gives the caption, the code passed to PressKey and the grid cell. The last row stops
  // at column 2, leaving columns 3 and 4 to the result button.
  static const Key keys[] = {
      {"C", 'C', 0, 0}, {"CE", 'E', 0, 1}, {"<-", 'B', 0, 2}, {"/", '/', 0, 3}, {"sqrt", 'R', 0, 4},
      {"7", '7', 1, 0}, {"8", '8', 1, 1},  {"9", '9', 1, 2},  {"*", '*', 1, 3}, {"%", '%', 1, 4},
      {"4", '4', 2, 0}, {"5", '5', 2, 1},  {"6", '6', 2, 2},  {"-", '-', 2, 3}, {"1/x", 'I', 2, 4},
      {"1", '1', 3, 0}, {"2", '2', 3, 1},  {"3", '3', 3, 2},  {"+", '+', 3, 3}, {"=", '=', 3, 4},
      {"0", '0', 4, 0}, {".", '.', 4, 1},  {"+/-", 'N', 4, 2},
  };
  for (const Key& k : keys) {
    auto* b = new QPushButton(k.key == '.' ? QString(DecimalSeparator()) : QString::fromLatin1(k.text), this);
    // Named by character code, so the '7' button is "Key_55"; the name stays the same when the
    // decimal separator changes.
    b->setObjectName(QStringLiteral("Key_") + QString::number(static_cast<int>(static_cast<unsigned char>(k.key))));
    // Without focus of its own, a clicked button leaves the focus on the frame, whose
    // keyPressEvent goes on receiving typed keys.
    b->setFocusPolicy(Qt::NoFocus);
    // Keeps Enter in a surrounding dialog from pressing one of these buttons as its default.
    b->setAutoDefault(false);
    const char key = k.key;
    connect(b, &QPushButton::clicked, this, [this, key] { PressKey(key); });
    grid->addWidget(b, k.row, k.col);
  }
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("ResultButton"));
  ok->setFocusPolicy(Qt::NoFocus);
  ok->setAutoDefault(false);
  ok->setVisible(false);
  connect(ok, &QPushButton::clicked, this, [this] { emit ButtonPressed(kResultButton); });
  grid->addWidget(ok, 4, 3, 1, 2);
  FResult = ok;
  Refresh();
}

void TOvcCalculator::SetValue(long double value) {
  FEngine.SetValue(value);
  Refresh();
}

void TOvcCalculator::SetDecimals(int decimals) {
  FEngine.SetDecimals(decimals);
  Refresh();
}

int TOvcCalculator::TapeHeight() const { return FTape->height(); }
void TOvcCalculator::SetTapeHeight(int height) { FTape->setFixedHeight(height); }

void TOvcCalculator::SetShowResultButton(bool on) {
  // Kept apart from the widget's visibility, which Qt reports as false while a parent is hidden.
  FShowResult = on;
  FResult->setVisible(on);
}

void TOvcCalculator::PressKey(char key) {
  FEngine.Press(key);
  Refresh();
}

void TOvcCalculator::Refresh() {
  FDisplay->setText(Localized(FEngine.Display()));
  FTape->setPlainText(Localized(FEngine.Tape()));
  // Setting the text puts the cursor back at the start; moving it to the end keeps the newest tape
  // lines in view.
  FTape->moveCursor(QTextCursor::End);
}

void TOvcCalculator::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  char key = 0;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = '='; break;
    case Qt::Key_Backspace: key = 'B'; break;
    case Qt::Key_Delete: key = 'E'; break;
    default:
      // Keys without text, such as the arrows, leave key at 0 and go to the base class.
      if (text.size() != 1) break;
      // The decimal key: the process's separator, or the keypad's decimal
      // key whatever it types.
      if (text[0] == DecimalSeparator() ||
          ((event->modifiers() & Qt::KeypadModifier) && (text[0] == '.' || text[0] == ','))) {
        // With a comma separator, ',' and the keypad's '.' both arrive here as '.', while '.' from
        // the main keyboard is not taken.
        key = '.';
      } else if (QString::fromLatin1("0123456789+-*/%=").contains(text[0])) {
        key = static_cast<char>(text[0].unicode());
      }
  }
  if (!key) {
    // The base class ignores keys it does not use, so Qt can offer them to the parent, for example
    // a dialog with shortcuts.
    QFrame::keyPressEvent(event);
    return;
  }
  PressKey(key);
  event->accept();
}

TOvcCalendar::TOvcCalendar(QWidget* parent) : QCalendarWidget(parent) {
  setFirstDayOfWeek(Qt::Sunday);
  setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setGridVisible(true);
  // The days are drawn by a table view inside Qt's calendar, so double clicks are caught there.
  // The signal carries the selected date, not the clicked cell.
  if (auto* view = findChild<QTableView*>()) {
    connect(view, &QTableView::doubleClicked, this, [this] { emit DoubleClicked(selectedDate()); });
  }
  // The calendar's own layout holds the navigation bar and the days: the
  // long date goes above them, the buttons below.
  if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
    // Exists only when the calendar's layout is a vertical box; ShowLongDate therefore checks the
    // pointer.
    FLongDate = new QLabel(this);
    FLongDate->setObjectName(QStringLiteral("LongDate"));
    FLongDate->setAlignment(Qt::AlignCenter);
    column->insertWidget(0, FLongDate);
    auto* buttons = new QHBoxLayout;
    auto* today = new QPushButton(QStringLiteral("&Hoy"), this);
    today->setObjectName(QStringLiteral("TodayButton"));
    auto* revert = new QPushButton(QStringLiteral("&Revertir"), this);
    revert->setObjectName(QStringLiteral("RevertButton"));
    for (QPushButton* b : {today, revert}) {
      b->setAutoDefault(false);
      b->setFocusPolicy(Qt::NoFocus);
      buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(today, &QPushButton::clicked, this, [this] { setSelectedDate(QDate::currentDate()); });
    connect(revert, &QPushButton::clicked, this, [this] {
      // Invalid until the first show event, and then the button does nothing.
      if (FShownDate.isValid()) setSelectedDate(FShownDate);
    });
  }
  connect(this, &QCalendarWidget::selectionChanged, this, [this] { ShowLongDate(); });
  // No signal is sent for the date selected at construction, so the label is filled once by hand.
  ShowLongDate();
}

QString TOvcCalendar::LongDateText() const {
  const QDate d = selectedDate();
  TDateTime value = 0;
  // A date that cannot be encoded gives an empty text.
  if (!TryEncodeDate(d.year(), d.month(), d.day(), value)) return {};
  const TFormatSettings& f = GetFormatSettings();
  return QString::fromStdString(os::Cp1252ToUtf8(FormatDateTime(f.LongDateFormat, value, f)));
}

void TOvcCalendar::ShowLongDate() {
  if (FLongDate) FLongDate->setText(LongDateText());
}

void TOvcCalendar::showEvent(QShowEvent* event) {
  // Runs at every show event, so hiding and showing the calendar again moves the revert date to
  // the current selection.
  FShownDate = selectedDate();
  ShowLongDate();
  QCalendarWidget::showEvent(event);
}

}  // namespace tarvel::ui

#include "moc_OvcControls.cpp"
