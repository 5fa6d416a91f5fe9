/*
 * Exercises the entry controls in a real, active window by sending key presses, moving the focus
 * and comparing the text before and after leaving a field. Most tests run a table of cases that
 * creates a fresh control for each row, sets it up through its Qt properties by name and deletes
 * it again. The separators and the date format are process-wide, so a test chooses them before it
 * types, and the fixture puts the old ones back. Expected values are fixed-point numbers with four
 * decimals.
 */
#include "platform/ui/EntryControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "platform/ui/ApplicationObject.h"
#include "platform/ui/OvcControls.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

// One whole unit in that form: 5 * U is 5.00, and 125000 in the tables is 12.5.
constexpr entry::Currency U = 10000;

// A window with a status text (as the base form shows hints), one control
// under test and a second field to leave it for.
class THostWindow : public QWidget {
  Q_OBJECT
 public:
  THostWindow() {
    setObjectName("EntryHost");
    resize(260, 140);
    auto* layout = new QVBoxLayout(this);
    Status = new QLabel(this);
    layout->addWidget(Status);
    Other = new QLineEdit(this);
    Other->setObjectName("Other");
    layout->addWidget(Other);
  }
  // Index 1 lies between the status label and the second field. The explicit show is needed
  // because a child added to a visible window stays hidden, and a hidden widget cannot take the
  // focus.
  void Add(QWidget* control) {
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, control);
    control->show();
  }
  // Q_INVOKABLE puts the method into the meta-object, where the controls look it up by its
  // signature; without it no hint would arrive.
  Q_INVOKABLE void ShowStatusText(const QString& text) { Status->setText(text); }
  QLabel* Status;
  QLineEdit* Other;
};

class EntryControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    Window = std::make_unique<THostWindow>();
    Window->show();
    Window->activateWindow();
    // Widgets get the focus only in an active window, so a test stops here if activation fails
    // instead of failing later for unclear reasons.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  }
  void TearDown() override {
    // The tests write to the process's own record, so it is restored even after a failed
    // assertion, before the next test reads it.
    GetFormatSettings() = FSaved;
    Window.reset();
  }
  // The process's formats, which the controls follow.
  static void Spanish() {
    // Starts from the other set to get the date fields as well, then exchanges the two number
    // separators.
    Dotted();
    GetFormatSettings().DecimalSeparator = ',';
    GetFormatSettings().ThousandSeparator = '.';
  }
  static void Dotted() {
    TFormatSettings& f = GetFormatSettings();
    f.DecimalSeparator = '.';
    f.ThousandSeparator = ',';
    f.DateSeparator = '/';
    f.ShortDateFormat = "dd/MM/yyyy";
    f.TwoDigitYearEpoch = 2000;
  }
  // Initialised when the fixture is constructed, which happens anew for each test and before its
  // body can change the formats.
  const TFormatSettings FSaved = GetFormatSettings();
  // Enters Control (selecting its text) and types Keys ('<' Backspace,
  // '^' Ctrl+V, 'E' End); Leave moves to the other field.
  void Type(QWidget* control, const QString& keys) {
    // The Tab reason makes an edit select its content, as for a user arriving by keyboard, so the
    // first key replaces what was there. A control that already has the focus is not entered
    // again; Leave must come in between.
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    // Keys go in one by one, so every character gets its own verdict and text correction. The
    // three marks cannot be typed literally through this helper.
    for (QChar c : keys) {
      if (c == '<') QTest::keyClick(control, Qt::Key_Backspace);
      else if (c == '^') QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
      else if (c == 'E') QTest::keyClick(control, Qt::Key_End);
      else QTest::keyClicks(control, QString(c));
    }
  }
  void Leave() { Window->Other->setFocus(Qt::TabFocusReason); }

  std::unique_ptr<THostWindow> Window;
};

// Checks the text while typing, the text after leaving and the stored value. With a maximum of 50,
// "567" stays at "5", because 56 and 57 are both too large. "E-5" first drops the selection, so
// the minus would land behind "0.00" and is refused, whereas "-5" over the selected text goes in.
// A third decimal, as in "1234567,891", is not taken.
TEST_F(EntryControlsTest, NumberEditTypedPastedAndLimits) {
  // A null clipboard means the row does not paste. The names are more than labels: the code below
  // looks in them to decide how many pastes to expect and when to take a picture.
  struct Case {
    const char* name;
    bool spanish;
    double min, max;
    int decimals;
    int porcent;
    const char* clipboard;
    const char* keys;
    const char* typed;   // text before leaving
    const char* shown;   // text after leaving
    entry::Currency value;
  } cases[] = {
      {"blank times a thousand, clamped", false, 0, 1000, 2, 0, nullptr, "99 ", "1000", "1,000.00", 1000 * U},
      {"Spanish separators", true, 0, 1e9, 2, 0, nullptr, "1234567,891", "1234567,89", "1.234.567,89",
       12345678900},
      {"Spanish dot is no decimal", true, 0, 1e9, 2, 0, nullptr, "12.5", "125", "125,00", 125 * U},
      {"minimum on leaving", false, 10, 100, 2, 0, nullptr, "3", "3", "10.00", 10 * U},
      {"digit past the maximum", false, 0, 50, 2, 0, nullptr, "567", "5", "5.00", 5 * U},
      {"backspace", false, 0, 1000, 2, 0, nullptr, "12<7", "17", "17.00", 17 * U},
      {"percentage", false, 0, 1000, 2, 1, nullptr, "12.5", "12.5", "12.50%", 125000},
      {"paste with thousands (Spanish)", true, 0, 1e9, 2, 0, "1.234,5", "^", "1.234,50", "1.234,50", 12345000},
      {"paste clamped", false, 0, 1000, 2, 0, "5,000", "^", "1,000.00", "1,000.00", 1000 * U},
      {"paste of no number keeps the text", false, 0, 1000, 2, 0, "doce", "7^", "7", "7.00", 7 * U},
      {"minus replaces the selected text", false, -100, 100, 2, 0, nullptr, "-5", "-5", "-5.00", -5 * U},
      {"minus refused after a shown text", false, -100, 100, 2, 0, nullptr, "E-5", "0.00", "0.00", 0},
      {"negative minimum allows minus", false, -100, 100, 2, 0, nullptr, "<-5", "-5", "-5.00", -5 * U},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.spanish) Spanish();
    else Dotted();
    auto* edit = new TQuenzNumberEdit(Window.get());
    edit->setObjectName("NumberEdit");
    // The hint reaches the status label only when both the tool tip and ShowHint are set.
    edit->setToolTip("Monto del documento");
    edit->setProperty("ShowHint", true);
    // Properties are set by name, the way form resources do it, so their declarations and
    // conversions are tested too.
    edit->setProperty("MinValor", c.min);
    edit->setProperty("MaxValor", c.max);
    edit->setProperty("Decimales", c.decimals);
    edit->setProperty("Porcent", c.porcent);
    Window->Add(edit);
    int pastes = 0;
    // The lambda refers to a counter of this iteration, and the edit is deleted before the
    // iteration ends, so the signal cannot reach it later.
    QObject::connect(edit, &TQuenzNumberEdit::OnPaste, [&] { ++pastes; });
    if (c.clipboard) QApplication::clipboard()->setText(c.clipboard);
    Type(edit, c.keys);
    EXPECT_EQ(Window->Status->text(), "Monto del documento") << "the hint shows on entering";
    // Compared before leaving, while the bounds may still be unmet: with a minimum of 10 the text
    // is "3" here and "10.00" below.
    EXPECT_EQ(edit->text(), c.typed);
    if (c.clipboard) {
      EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard) << "the clipboard is left as it was";
      // A paste that goes in fires the signal once; the row whose clipboard holds no number must
      // fire none.
      EXPECT_EQ(pastes, std::string(c.name).find("no number") == std::string::npos ? 1 : 0);
    }
    Leave();
    EXPECT_EQ(edit->text(), c.shown);
    // Read after leaving, so this checks the value stored by the exit rules and not a parse of the
    // typed text.
    EXPECT_EQ(edit->InitText(), c.value);
    if (std::string(c.name) == "Spanish separators") testing::SaveWindowPicture(*Window, "TQuenzNumberEdit");
    // Deleting the edit also takes it out of the layout, so the next row's control takes its
    // place.
    delete edit;
  }
}

// A field with a range takes every prefix of every number in its range,
// typed digit by digit into the field as the user finds it: entering it
// selects the value it shows, and the first key replaces that value (a
// font size of 6 to 12 takes "1" and then "0", "1" or "2").
TEST_F(EntryControlsTest, RangedNumberFieldsTakeEveryPrefixOfANumberInRange) {
  Dotted();
  struct Case {
    const char* name;
    int tipo;  // 0 whole, 1 real
    double min, max, step;
    int decimals;
  } cases[] = {
      {"font size", 0, 6, 12, 1, 0},
      {"margin in inches", 1, 0, 2, 0.05, 2},
      {"percentage", 0, 1, 100, 1, 0},
      {"negative to positive", 0, -10, 10, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* edit = new TQuenzNumberEdit(Window.get());
    edit->setProperty("TipoDato", c.tipo);
    edit->setProperty("Decimales", c.decimals);
    edit->setProperty("MinValor", c.min);
    edit->setProperty("MaxValor", c.max);
    // The field starts at its lower bound, so in the font size case "6" is on screen and selected
    // when "1" is typed.
    edit->SetInitText(std::llround(c.min * U));
    Window->Add(edit);
    // Counting whole steps and multiplying avoids the error that repeated adding of 0.05 would
    // build up. The margin case has 2 / 0.05 = 40 steps, and since the loop includes both ends it
    // types 41 numbers.
    const int steps = static_cast<int>(std::lround((c.max - c.min) / c.step));
    for (int i = 0; i <= steps; ++i) {
      const double n = c.min + i * c.step;
      const QString number = QString::number(n, 'f', c.decimals);
      // The field was left at the end of the previous round, so this enters it afresh and selects
      // the last number.
      Type(edit, number);
      EXPECT_EQ(edit->text(), number);
      Leave();
      // Rounding absorbs the noise of binary fractions: three steps of 0.05 are not exactly 0.15,
      // but still give 1500.
      EXPECT_EQ(edit->InitText(), std::llround(n * U)) << number.toStdString();
    }
    delete edit;
  }
}

// A whole-number field (a port, seconds) shows no decimals after leaving;
// every key a number or date edit refuses beeps, the keys it takes do not.
TEST_F(EntryControlsTest, WholeNumbersShowNoDecimalsAndRefusedKeysBeep) {
  // With Spanish formats the dot in "12.005" after leaving is a thousands separator, so a whole
  // number keeps no decimals.
  Spanish();
  int beeps = 0;
  // The hook counts the beeps of refused keys. It belongs to the application object and refers to
  // a local variable, so it must be cleared before the test returns.
  Application()->OnBeep = [&beeps] { ++beeps; };
  // The expected beeps are the refused keys: in "3x0,0-" the x, the comma and the minus make 3,
  // and in "655359" only the last 9, which would exceed 65535. A null text after leaving skips
  // that check.
  struct Case {
    const char* name;
    bool date;
    const char* keys;
    const char* typed;
    int beeps;
    const char* shown;  // after leaving
  } cases[] = {
      {"port", false, "12005", "12005", 0, "12.005"},
      {"letters and separators refused", false, "3x0,0-", "300", 3, "300"},
      {"past the maximum", false, "655359", "65535", 1, "65.535"},
      {"date letters refused", true, "1a2", "12", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    beeps = 0;
    QLineEdit* edit;
    if (c.date) {
      edit = new TQuenzDateEdit(Window.get());
    } else {
      edit = new TQuenzNumberEdit(Window.get());
      edit->setProperty("TipoDato", 0);
      edit->setProperty("MinValor", 0.0);
      edit->setProperty("MaxValor", 65535.0);
      edit->setProperty("NNegative", true);
    }
    Window->Add(edit);
    Type(edit, c.keys);
    EXPECT_EQ(edit->text(), c.typed);
    EXPECT_EQ(beeps, c.beeps);
    if (c.shown) {
      Leave();
      EXPECT_EQ(edit->text(), c.shown);
    }
    delete edit;
  }
  Application()->OnBeep = nullptr;
}

TEST_F(EntryControlsTest, NumberEditInitTextPorcentAndAlt) {
  Dotted();
  auto* edit = new TQuenzNumberEdit(Window.get());
  Window->Add(edit);
  EXPECT_EQ(edit->text(), "0.00") << "the initial value is shown on creation";
  // Switching Porcent rewrites the text at once, but HideSeparator only takes effect when a value
  // is shown again, which is why SetInitText follows it each time below.
  edit->setProperty("Porcent", 1);
  edit->setProperty("InitText", 12.5);
  EXPECT_EQ(edit->text(), "12.50%");
  // The percent sign belongs to the display only; the value stays 12.5 and is not divided by 100.
  EXPECT_EQ(edit->InitText(), 125000);
  EXPECT_DOUBLE_EQ(edit->property("InitText").toDouble(), 12.5);
  edit->setProperty("Porcent", 0);
  EXPECT_EQ(edit->text(), "12.50");
  edit->setProperty("HideSeparator", true);
  edit->SetInitText(12345678900);
  EXPECT_EQ(edit->text(), "1234567.89");
  // Entering strips the separators and selects everything.
  edit->setProperty("HideSeparator", false);
  edit->SetInitText(12345678900);
  edit->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(edit->text(), "1234567.89");
  EXPECT_EQ(edit->selectedText(), "1234567.89");
  QTest::keyClick(edit, Qt::Key_5, Qt::AltModifier);
  EXPECT_EQ(edit->text(), "1234567.89") << "Alt keys are swallowed without a drop-down button";
  // The drop-down calculator's result.
  edit->setProperty("MaxValor", 500.0);
  int pastes = 0;
  QObject::connect(edit, &TQuenzNumberEdit::OnPaste, [&] { ++pastes; });
  // Called without opening the calculator first, so this also covers the path without a popup. The
  // 800 exceeds the maximum just set and is clamped to 500.
  edit->DropDownResult(800 * U);
  EXPECT_EQ(edit->InitText(), 500 * U);
  EXPECT_TRUE(edit->isModified());
  EXPECT_EQ(pastes, 1);
  EXPECT_EQ(edit->cursorPosition(), edit->text().size());
}

TEST_F(EntryControlsTest, NumberEditDropDownCalculator) {
  Spanish();
  auto* edit = new TQuenzNumberEdit(Window.get());
  // Set before the key press, because without the button the edit swallows Alt+Down.
  edit->setProperty("ShowButton", true);
  Window->Add(edit);
  ASSERT_NE(edit->findChild<QAction*>("DropDownButton"), nullptr);
  // Alt+Down opens the drop-down, as the button does.
  edit->setFocus(Qt::TabFocusReason);
  QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit->DroppedDown());
  // The popup is a child of the edit, so a search from the edit finds the calculator inside it.
  auto* calc = edit->findChild<TOvcCalculator*>("Calculator");
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(calc->hasFocus());
  // The calculator speaks the process's decimal separator: ',' is its
  // decimal key and what it shows; '.' is no key of it.
  QTest::keyClicks(calc, "1.,5*3");
  // Before Return the display holds only the second operand. The ignored dot leaves 1,5 * 3, so
  // Return gives 4,5.
  EXPECT_EQ(calc->findChild<QLabel*>("Display")->text(), "3");
  QTest::keyClick(calc, Qt::Key_Return);
  EXPECT_EQ(calc->findChild<QLabel*>("Display")->text(), "4,5");
  EXPECT_EQ(calc->findChild<QPushButton*>("Key_46")->text(), ",");
  EXPECT_TRUE(calc->findChild<QPlainTextEdit*>("Tape")->toPlainText().contains("1,5"));
  testing::SaveWindowPicture(*calc->window(), "TQuenzNumberEditDropDown");
  auto* ok = calc->findChild<QWidget*>("ResultButton");
  ASSERT_NE(ok, nullptr);
  // The button's result goes through DropDownResult, which stores 4.5 as 45000, formats it with
  // two decimals and hides the popup.
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(edit->InitText(), 45000);
  EXPECT_EQ(edit->text(), "4,50");
  EXPECT_FALSE(edit->DroppedDown());
}

TEST_F(EntryControlsTest, DateEditAltDownOpensTheCalendar) {
  Dotted();
  auto* edit = new TQuenzDateEdit(Window.get());
  Window->Add(edit);
  edit->setFocus(Qt::TabFocusReason);
  QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
  // The first attempt runs before ShowButton is set and must have no effect; the same key then
  // works after the property is switched on.
  EXPECT_FALSE(edit->DropDownDate()) << "no drop-down button: Alt keys are swallowed";
  edit->setProperty("ShowButton", true);
  QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(edit->DropDownDate());
  auto* calendar = edit->findChild<TOvcCalendar*>("Calendar");
  ASSERT_NE(calendar, nullptr);
  calendar->setSelectedDate(QDate(2026, 3, 15));
  // A calendar widget handles its keys in an inner view, so the key goes to whichever child has
  // the focus. Return activates the selected day, and that writes the date into the edit.
  QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
  EXPECT_EQ(edit->text(), "15/03/2026");
}

TEST_F(EntryControlsTest, DateEditTypedPastedAndLimits) {
  // In the expected text {Y} stands for the current year, which a date typed without a year
  // receives. An empty expectation means that the text was no date and was cleared on leaving.
  struct Case {
    const char* name;
    const char* min;
    const char* max;
    const char* start;
    const char* clipboard;
    const char* keys;
    const char* typed;
    const char* shown;
  } cases[] = {
      {"separators inserted", "", "", "", nullptr, "1503", "15/03", "15/03/{Y}"},
      {"whole date", "", "", "", nullptr, "15032026", "15/03/2026", "15/03/2026"},
      {"letters refused", "", "", "", nullptr, "1x5-0a3", "15/03", "15/03/{Y}"},
      {"two-digit year in the century of the epoch", "", "", "", nullptr, "150399", "15/03/99", "15/03/2099"},
      {"selected full text is replaced", "", "", "15/03/2026", nullptr, "9", "9", ""},
      {"invalid cleared", "", "", "", nullptr, "3102", "31/02", ""},
      {"empty becomes the minimum", "01/01/2026", "", "", nullptr, "", "", "01/01/2026"},
      {"before the minimum", "01/01/2026", "31/12/2026", "", nullptr, "01012020", "01/01/2020", "01/01/2026"},
      {"after the maximum", "01/01/2026", "31/12/2026", "", nullptr, "01012030", "01/01/2030", "31/12/2026"},
      {"paste of a date", "", "", "", "24/12/2026", "^", "24/12/2026", "24/12/2026"},
      {"paste of no date", "", "", "", "mañana", "15^", "15", ""},
      {"paste into a full date refused", "", "", "15/03/2026", "01/02/2026", "E^", "15/03/2026", "15/03/2026"},
      {"paste over a selection", "", "", "15/03/2026", "01/02/2026", "^", "01/02/2026", "01/02/2026"},
      {"paste past the length refused", "", "", "", "01/02/2026", "15E^", "15", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dotted();
    auto* edit = new TQuenzDateEdit(Window.get());
    edit->setObjectName("DateEdit");
    edit->setToolTip("Fecha del documento");
    edit->setProperty("ShowHint", true);
    edit->setProperty("MinFecha", c.min);
    edit->setProperty("MaxFecha", c.max);
    // The start text is in place before the field is entered, so Type finds it selected; rows that
    // begin with "E" drop that selection first.
    edit->setText(c.start);
    Window->Add(edit);
    if (c.clipboard) QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
    Type(edit, QString::fromUtf8(c.keys));
    EXPECT_EQ(Window->Status->text(), "Fecha del documento");
    EXPECT_EQ(edit->text(), c.typed);
    if (c.clipboard) {
      EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.clipboard));
    }
    Leave();
    QString shown = QString::fromUtf8(c.shown);
    shown.replace("{Y}", QString::number(QDate::currentDate().year()));
    EXPECT_EQ(edit->text(), shown);
    // The text and Date must agree: a date that is shown has a value, and a cleared text has none.
    if (*c.shown) {
      ASSERT_TRUE(edit->Date().has_value());
    } else {
      EXPECT_FALSE(edit->Date().has_value());
    }
    if (std::string(c.name) == "separators inserted") testing::SaveWindowPicture(*Window, "TQuenzDateEdit");
    delete edit;
  }
}

TEST_F(EntryControlsTest, DateEditSelectionReplacedAndValue) {
  Dotted();
  auto* edit = new TQuenzDateEdit(Window.get());
  edit->setText("15/03/2026");
  Window->Add(edit);
  edit->setFocus(Qt::TabFocusReason);
  edit->selectAll();
  QTest::keyClicks(edit, "24122026");
  EXPECT_EQ(edit->text(), "24/12/2026");
  // The day count starts from 30 December 1899. The fallback of -1 makes a missing date fail the
  // comparison instead of stopping the test.
  EXPECT_EQ(edit->Date().value_or(-1), 46380);
  EXPECT_TRUE(edit->property("ForceCentury").toBool());
  edit->deselect();
  // Without a selection there is nothing for the 9 to replace, and the ten characters already make
  // a complete date, so the key is refused.
  edit->end(false);
  QTest::keyClicks(edit, "9");
  EXPECT_EQ(edit->text(), "24/12/2026") << "a full text without a selection refuses digits";
}

TEST_F(EntryControlsTest, TextEditFillCeroMemoAndLists) {
  auto* edit = new TQuenzEdit(Window.get());
  edit->setProperty("FillCero", true);
  // The length serves both as the limit for typing and as the width for filling, so "42" gets four
  // zeros.
  edit->setProperty("MaxLength", 6);
  Window->Add(edit);
  Type(edit, "42");
  Leave();
  EXPECT_EQ(edit->text(), "000042");
  // Filling sets the text again, which would leave the caret at the end if the edit did not move
  // it back.
  EXPECT_EQ(edit->cursorPosition(), 0);
  edit->clear();
  Type(edit, "");
  Leave();
  EXPECT_EQ(edit->text(), "") << "an empty text stays empty";
  edit->setProperty("MaxLength", 0);
  Type(edit, "7");
  Leave();
  EXPECT_EQ(edit->text(), "7") << "no padding without a length";

  auto* memo = new TMemoQuenz(Window.get());
  // Leaves room for two lines, the frame on both sides and a few spare pixels; the number of lines
  // is still asked from the memo below and not assumed.
  memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 2 + 2 * memo->frameWidth() + 8);
  Window->Add(memo);
  // Switched off first, so that the check after entering proves that the focus turned it on again.
  memo->setProperty("WantReturns", false);
  memo->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(memo->property("WantReturns").toBool()) << "entering turns WantReturns on";
  const int lines = memo->VisibleLines();
  // Sends three Returns more than there are lines. The surplus ones are dropped, while each "x"
  // still goes into the last line.
  for (int i = 0; i < lines + 3; ++i) QTest::keyClicks(memo, "x\r");
  EXPECT_EQ(memo->document()->blockCount(), lines) << "the text does not grow past the visible lines";

  auto* list = new TQuenzList(Window.get());
  Window->Add(list);
  EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  auto* radio = new TQuenzRadioGroup(Window.get());
  radio->setProperty("Items", QStringList{"Uno", "Dos"});
  // The items must come first, because an index can only check a button that already exists.
  radio->setProperty("ItemIndex", 1);
  EXPECT_EQ(radio->ItemIndex(), 1);
  // The group is not told its type; this checks that its default equals the text edit's multiple
  // selection value.
  EXPECT_EQ(radio->property("TipoEdicion").toInt(), TQuenzEdit::SeleccionMultiple);

  // Published-property routines.
  EXPECT_TRUE(HasPublishedProperty(edit, "FillCero"));
  // InitText is declared by the number edit, so a plain text edit must not report it.
  EXPECT_FALSE(HasPublishedProperty(edit, "InitText"));
  SetOrdinalProperty(edit, "FillCero", 0);
  EXPECT_FALSE(edit->FillCero());
  // An unknown name must pass without effect and without creating a dynamic property, as
  // setProperty would do.
  SetOrdinalProperty(edit, "NoSuchProperty", 1);
  SetOrdinalProperty(edit, "TipoEdicion", 1);
  EXPECT_TRUE(IsOrdinalPropertyTrue(edit, "TipoEdicion"));
  // FillCero exists but was set to 0 above, and the name checked next does not exist; both cases
  // must give false.
  EXPECT_FALSE(IsOrdinalPropertyTrue(edit, "FillCero"));
  EXPECT_FALSE(IsOrdinalPropertyTrue(edit, "NoSuchProperty"));
}

}  // namespace
}  // namespace tarvel::ui

#include "EntryControls_test.moc"
