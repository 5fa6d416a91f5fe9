/*
 * Builds data-entry widgets on Qt's line edit, plain text edit, group box and list widget, leaving
 * the text and value rules to functions of the entry namespace. In the number and date edits a key
 * passes the Alt check, the drop-down key, paste and a verdict on the typed character before Qt's
 * own handler may insert it. Leaving either field settles its text, so a half-typed value or one
 * out of bounds may stand until then. The number edit pairs a value with the text it was shown as,
 * and the two must be updated together. Popups move the focus too, so the line edits skip their
 * own entering and leaving work for that focus reason.
 */
#include "platform/ui/EntryControls.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaProperty>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QVBoxLayout>
#include <cmath>

#include "platform/ui/ApplicationObject.h"
#include "platform/ui/OvcControls.h"

namespace tarvel::ui {

namespace {

// Shows the control's hint in its window's status bar when the window has
// a ShowStatusText method.
void ShowHintInStatusBar(QWidget* control) {
  QWidget* window = control->window();
  // The lookup goes through the meta-object, so the window's method must be a slot or Q_INVOKABLE
  // and take exactly one QString; an ordinary C++ method of that name is not found.
  if (!window || window->metaObject()->indexOfMethod("ShowStatusText(QString)") < 0) return;
  // With ShowHint off or absent an empty text is still sent, which replaces the hint of the field
  // that had the focus before.
  const QString hint = control->property("ShowHint").toBool() ? control->toolTip() : QString();
  QMetaObject::invokeMethod(window, "ShowStatusText", Q_ARG(QString, hint));
}

// The process's formats, which the controls follow.
const TFormatSettings& Formats() { return GetFormatSettings(); }

// Alt+Down, the desktop's key for a field's drop-down.
bool IsDropDownKey(const QKeyEvent* event) {
  // The modifiers are tested bit by bit and not compared with Alt alone, so an extra flag such as
  // the keypad's does not stop the key from matching.
  return event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
}

// Alt with a key, in a field without a drop-down button: swallowed.
bool SwallowAlt(QKeyEvent* event, bool showButton) {
  // Both key handlers call this first, so without a button Alt+Down ends here and does not reach
  // the drop-down test.
  if ((event->modifiers() & Qt::AltModifier) && !showButton) {
    event->accept();
    return true;
  }
  return false;
}

// The character a key press types (8 for Backspace, 0 for none).
char32_t TypedChar(const QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace) return 8;
  // Returning 0 tells the callers to hand the event to Qt unjudged, which keeps shortcuts such as
  // Ctrl+C working. Shift is not in the list, because shifted characters are ordinary typing.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
  const QString t = event->text();
  // Arrows, Home and similar keys carry no text, and Tab or Escape give codes below 32, so these
  // also count as no character.
  if (t.size() != 1 || t[0].unicode() < 32) return 0;
  return t[0].unicode();
}

// A refused key is dropped with the default beep, so the user knows it
// did not go in.
void RefuseKey(QKeyEvent* event) {
  // Accepting the event stops Qt from offering the refused key to the parent widget.
  event->accept();
  if (TApplication* app = Application()) app->Beep();
  else QApplication::beep();
}

// The clipboard text in the 8-bit text form (characters beyond it dropped).
std::string EntryClipboardText() {
  const QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data || !data->hasText()) return {};
  return data->text().toLatin1().toStdString();
}

// Runs the standard context menu with its paste (and delete) actions
// turned to the control's own.
void RunContextMenu(QLineEdit* edit, QContextMenuEvent* event, const std::function<void()>& paste,
                    const std::function<void()>& beforeDelete, const std::function<void()>& beforeCut) {
  // Qt hands ownership of the standard menu to the caller, so the unique_ptr deletes it once exec
  // returns.
  std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
  for (QAction* a : menu->actions()) {
    if (a->objectName() == QLatin1String("edit-paste")) {
      // Qt's own paste connection has to go first; otherwise the raw clipboard text would be
      // inserted as well, past the control's rules. Delete and cut below keep Qt's connection and
      // gain the callback in addition.
      a->disconnect();
      QObject::connect(a, &QAction::triggered, edit, [paste] { paste(); });
    } else if (a->objectName() == QLatin1String("delete") && beforeDelete) {
      QObject::connect(a, &QAction::triggered, edit, [beforeDelete] { beforeDelete(); });
    } else if (a->objectName() == QLatin1String("edit-cut") && beforeCut) {
      QObject::connect(a, &QAction::triggered, edit, [beforeCut] { beforeCut(); });
    }
  }
  menu->exec(event->globalPos());
}

// Turns a real into the fixed-point form with four decimals: 12.5 becomes 125000. NaN and
// infinities become 0.
entry::Currency CurrencyOfReal(double v) {
  if (!std::isfinite(v)) return 0;
  const double scaled = std::nearbyint(v * 10000.0);
  // A cast of an out-of-range double to an integer is undefined, so large values stop at the ends
  // of the type. The comparison includes equality because the literal is 2^63 as a double, one
  // more than INT64_MAX.
  if (scaled >= 9.2233720368547758e18) return INT64_MAX;
  if (scaled <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<entry::Currency>(scaled);
}

}  // namespace

// Looks only at properties declared with Q_PROPERTY, inherited ones included; one added at run
// time by setProperty is not found.
bool HasPublishedProperty(const QObject* control, const char* name) {
  return control && control->metaObject()->indexOfProperty(name) >= 0;
}

// Converts the number to what the property holds: for a boolean any nonzero value is true, while
// int and enum properties get the number itself. A null component, an unknown name or another
// type, such as a real or a string, leaves everything unchanged.
void SetOrdinalProperty(QObject* component, const char* name, int value) {
  if (!component) return;
  const int index = component->metaObject()->indexOfProperty(name);
  if (index < 0) return;
  const QMetaProperty p = component->metaObject()->property(index);
  if (p.typeId() == QMetaType::Bool) p.write(component, value != 0);
  else if (p.typeId() == QMetaType::Int || p.isEnumType()) p.write(component, value);
}

bool IsOrdinalPropertyTrue(const QObject* control, const char* name) {
  if (!control) return false;
  const int index = control->metaObject()->indexOfProperty(name);
  if (index < 0) return false;
  const QMetaProperty p = control->metaObject()->property(index);
  // Other types are turned away before the read, since toInt would also convert a string "1" or a
  // real 1.0 and report them as true.
  if (p.typeId() != QMetaType::Bool && p.typeId() != QMetaType::Int && !p.isEnumType()) return false;
  // The test is for exactly 1, so an int property holding 2 gives false although it is nonzero.
  return p.read(control).toInt() == 1;
}

// ---- TQuenzNumberEdit ----

TQuenzNumberEdit::TQuenzNumberEdit(QWidget* parent) : QLineEdit(parent) {
  // The textChanged connection below is made before the initial value is shown, so the change
  // rules apply to the edit from its first text on.
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  // Creation: Porcent Numero, then the initial value.
  FPorcent = entry::TPorcent::Numero;
  SetInitText(FObject.ActValor());
}

// Replaces the text and runs the change rules exactly once. The flag silences the call that
// setText triggers through textChanged, and the direct call at the end also covers a text equal to
// the old one, for which Qt sends no signal.
void TQuenzNumberEdit::ShowText(const QString& text) {
  FChanging = true;
  setText(text);
  FChanging = false;
  TextChanged();
}

// Runs after every change of the text, typed or set, and swaps in the corrected text when the
// rules return a different one. The flag keeps that inner setText from coming back here.
void TQuenzNumberEdit::TextChanged() {
  if (FChanging) return;
  const TFormatSettings& f = Formats();
  const std::string now = text().toStdString();
  const std::string changed = entry::NumberChangedText(now, FObject, f);
  // Leaving here when nothing was corrected matters for the caret: a setText would move it to the
  // end while the user edits in the middle.
  if (changed == now) return;
  FChanging = true;
  setText(QString::fromStdString(changed));
  setCursorPosition(static_cast<int>(text().size()));
  FChanging = false;
}

// Shows a value and records it together with the resulting text. When the rules give no text for
// the value, 0 is shown and stored in its place, so the stored value matches what the user sees.
void TQuenzNumberEdit::SetInitText(entry::Currency value) {
  const TFormatSettings& f = Formats();
  // The percent sign has to be looked for now, because the text that holds it is about to be
  // replaced.
  const bool hadPercent = text().contains(QLatin1Char('%'));
  auto shown = entry::NumberInitText(value, FObject, FPorcent, FHideSeparator, hadPercent, f);
  if (!shown) {
    value = 0;
    shown = entry::NumberInitText(0, FObject, FPorcent, FHideSeparator, hadPercent, f);
  }
  FValue = value;
  ShowText(QString::fromStdString(shown.value_or("0")).trimmed());
  // Read back from the edit and not taken from the formatted string, because trimming or the
  // change rules may have altered it; InitText compares against precisely this text.
  FShownText = text();
}

// While the text is still the one shown, the stored value is returned, so decimals that the
// display rounds away are not lost. Once it differs, the text itself is read: with a decimal comma
// "1.234,50" is reduced to "1234,50" and gives 12345000. A text that does not read as a number
// gives 0, and no bounds are applied here.
entry::Currency TQuenzNumberEdit::InitText() const {
  if (text() == FShownText) return FValue;
  const TFormatSettings& f = Formats();
  std::string digits;
  for (char c : text().toStdString()) {
    if ((c >= '0' && c <= '9') || c == '-' || c == f.DecimalSeparator) digits += c;
  }
  entry::Currency v = 0;
  return entry::ReadNumber(digits, f.DecimalSeparator, v) ? v : 0;
}

void TQuenzNumberEdit::SetPorcent(entry::TPorcent porcent) {
  FPorcent = porcent;
  // Adding or removing the percent sign changes the text but not the value. If the text still
  // stood for the stored value, the new text is recorded as the shown one; without that InitText
  // would start to parse it and lose hidden decimals.
  const bool same = text() == FShownText;
  ShowText(QString::fromStdString(entry::NumberPorcentText(text().toStdString(), porcent)));
  if (same) FShownText = text();
}

void TQuenzNumberEdit::SetPorcentInt(int v) {
  // Any number other than 1 or 2 selects Numero.
  SetPorcent(v == 1 ? entry::TPorcent::Porcentaje : v == 2 ? entry::TPorcent::Ambos : entry::TPorcent::Numero);
}
void TQuenzNumberEdit::SetMinValorReal(double v) { FObject.SetMinValor(CurrencyOfReal(v)); }
void TQuenzNumberEdit::SetMaxValorReal(double v) { FObject.SetMaxValor(CurrencyOfReal(v)); }
void TQuenzNumberEdit::SetActValorReal(double v) {
  FObject.SetActValor(CurrencyOfReal(v));
  // Shows what the object reports and not the argument, so a value the object adjusted on setting
  // appears as adjusted.
  SetInitText(FObject.ActValor());
}
void TQuenzNumberEdit::SetInitTextReal(double v) { SetInitText(CurrencyOfReal(v)); }

void TQuenzNumberEdit::SetShowButton(bool on) {
  FShowButton = on;
  // The action is made on the first switch to on and afterwards only hidden or shown, so switching
  // repeatedly does not add more buttons or connections.
  if (on && !FButton) {
    FButton = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    FButton->setObjectName(QStringLiteral("DropDownButton"));
    connect(FButton, &QAction::triggered, this, [this] { DropDown(); });
  }
  if (FButton) FButton->setVisible(on);
}

bool TQuenzNumberEdit::DroppedDown() const { return FPopup && FPopup->isVisible(); }

void TQuenzNumberEdit::DropDown() {
  // The popup is made once and kept as a child of the edit. Its connection belongs in this block,
  // because connecting on each opening would deliver one result several times.
  if (!FPopup) {
    FPopup = new QFrame(this, Qt::Popup);
    FPopup->setObjectName(QStringLiteral("CalculatorPopup"));
    auto* layout = new QVBoxLayout(FPopup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* calc = new TOvcCalculator(FPopup);
    calc->setObjectName(QStringLiteral("Calculator"));
    calc->SetShowResultButton(true);
    layout->addWidget(calc);
    connect(calc, &TOvcCalculator::ButtonPressed, this, [this, calc](int code) {
      if (code == TOvcCalculator::kResultButton) DropDownResult(calc->Engine().ValueAsCurrency());
    });
  }
  auto* calc = FPopup->findChild<TOvcCalculator*>();
  // Decimals and start value are loaded on every opening, since both may have changed since the
  // last one. The division turns 45000 into the 4.5 that the calculator works with.
  calc->SetDecimals(FObject.Decimales());
  calc->SetValue(static_cast<long double>(InitText()) / 10000.0L);
  FPopup->move(mapToGlobal(QPoint(0, height())));
  FPopup->show();
  calc->setFocus();
}

void TQuenzNumberEdit::DropDownResult(entry::Currency value) {
  // The result is clamped to the object's bounds before it is shown: with a maximum of 500, a
  // result of 800 becomes 500.
  SetInitText(FObject.Clamp(value));
  // This has to follow SetInitText, because QLineEdit clears the modified flag whenever setText is
  // called.
  setModified(true);
  if (FPopup) FPopup->hide();
  setFocus(Qt::OtherFocusReason);
  // Gaining the focus selects the whole text in focusInEvent; setting the caret afterwards removes
  // that selection, so the next key does not wipe the result.
  setCursorPosition(static_cast<int>(text().size()));
  emit OnPaste();
}

void TQuenzNumberEdit::Paste() {
  // The clipboard is left as it is: the value goes in through InitText and
  // the platform's own paste is not run.
  if (isReadOnly()) return;
  auto v = entry::NumberPasteValue(EntryClipboardText(), FObject, Formats());
  // Text without a usable number leaves the field as it was and fires no signal. A usable one
  // replaces the whole text, wherever the caret or the selection is.
  if (!v) return;
  SetInitText(*v);
  emit OnPaste();
}

void TQuenzNumberEdit::keyPressEvent(QKeyEvent* event) {
  if (SwallowAlt(event, FShowButton)) return;
  if (IsDropDownKey(event)) {
    DropDown();
    event->accept();
    return;
  }
  // Caught before Qt's handler, which would insert the clipboard text unchecked.
  if (event->matches(QKeySequence::Paste)) {
    Paste();
    event->accept();
    return;
  }
  // These two signals go out before Qt's handler removes the text, so a receiver still sees the
  // old content.
  if (event->matches(QKeySequence::Cut)) emit OnCut();
  if (event->key() == Qt::Key_Delete && hasSelectedText()) emit OnClear();
  const char32_t ch = TypedChar(event);
  if (!ch) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // The key replaces the selection, or goes in at the caret (positions as
  // bytes of the UTF-8 text the rules read).
  const QString shown = text();
  const int start = hasSelectedText() ? selectionStart() : cursorPosition();
  const int length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
  // Qt counts UTF-16 units while the rules count bytes, and the two differ after a character such
  // as "ñ": in "ñ1" the caret position 2 is byte 3. Converting the text left of the caret gives
  // the byte offset.
  const std::size_t byteStart = static_cast<std::size_t>(shown.left(start).toUtf8().size());
  const std::size_t byteLength = static_cast<std::size_t>(shown.mid(start, length).toUtf8().size());
  switch (entry::NumberKeyPress(shown.toStdString(), byteStart, byteLength, ch, FObject, FPorcent, Formats())) {
    case entry::TKeyVerdict::Refuse: RefuseKey(event); return;
    case entry::TKeyVerdict::AppendThousandsOnly:
      // Appending fires textChanged, so the change rules see the longer text at once: 99 becomes
      // 99000, which a maximum of 1000 brings down to 1000. The key itself is used up here,
      // whereas AppendThousands below also lets it go on to Qt.
      setText(text() + QStringLiteral("000"));
      setCursorPosition(static_cast<int>(text().size()));
      event->accept();
      return;
    case entry::TKeyVerdict::AppendThousands:
      setText(text() + QStringLiteral("000"));
      setCursorPosition(static_cast<int>(text().size()));
      break;
    default: break;
  }
  QLineEdit::keyPressEvent(event);
}

void TQuenzNumberEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Coming back from the calculator or the context menu is not a new entry, so a text in progress
  // keeps its form and its selection.
  if (event->reason() == Qt::PopupFocusReason) return;
  ShowHintInStatusBar(this);
  // Stripping the thousands separators, "1,234,567.89" to "1234567.89", leaves the value alone, so
  // the shown text is recorded anew if it was current before.
  const bool same = text() == FShownText;
  ShowText(QString::fromStdString(entry::NumberEnterText(text().toStdString(), Formats())));
  if (same) FShownText = text();
  // With everything selected, the first key typed replaces the old value.
  selectAll();
}

void TQuenzNumberEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Opening the calculator or a context menu must not finish the entry, or a half-typed number
  // would be clamped and reformatted under the user.
  if (event->reason() == Qt::PopupFocusReason) return;
  auto exit = entry::NumberExit(text().toStdString(), FObject, FPorcent, FHideSeparator, Formats());
  // A text that gives no value on leaving is replaced by 0.
  if (!exit) {
    SetInitText(0);
    return;
  }
  // Value and text both come from the same exit result, and the shown text is read back only after
  // ShowText, so InitText returns this value until the next edit.
  FValue = exit->Value;
  ShowText(QString::fromStdString(exit->Text));
  FShownText = text();
}

void TQuenzNumberEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The menu's actions lead to the same paste and signals as the keys.
  RunContextMenu(
      this, event, [this] { Paste(); }, [this] { emit OnClear(); }, [this] { emit OnCut(); });
}

// ---- TQuenzDateEdit ----

TQuenzDateEdit::TQuenzDateEdit(QWidget* parent) : QLineEdit(parent), FObject(Formats()) {}

// The popup goes first, while its close handler can still reach the edit.
TQuenzDateEdit::~TQuenzDateEdit() { delete FPopup; }

// The three date setters change only the value object and leave the text on screen as it is;
// focusOutEvent hands the object to the exit rules.
void TQuenzDateEdit::SetMinFecha(const QString& v) {
  FObject.SetMinFecha(v.toStdString());
}
void TQuenzDateEdit::SetMaxFecha(const QString& v) {
  FObject.SetMaxFecha(v.toStdString());
}
void TQuenzDateEdit::SetActFecha(const QString& v) {
  FObject.SetActFecha(v.toStdString());
}

void TQuenzDateEdit::SetShowButton(bool on) {
  FShowButton = on;
  if (on && !FButton) {
    FButton = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    FButton->setObjectName(QStringLiteral("DropDownButton"));
    connect(FButton, &QAction::triggered, this, [this] { DropDown(); });
  }
  if (FButton) FButton->setVisible(on);
}

void TQuenzDateEdit::DropDown() {
  // Each opening builds a new popup that deletes itself on close; FPopup is a QPointer, so it
  // turns null by itself when that happens.
  auto* popup = new QFrame(this, Qt::Popup);
  FPopup = popup;
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setObjectName(QStringLiteral("CalendarPopup"));
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* calendar = new TOvcCalendar(popup);
  calendar->setObjectName(QStringLiteral("Calendar"));
  layout->addWidget(calendar);
  const TFormatSettings& f = Formats();
  entry::TDateParts d;
  // A text that is no date leaves the calendar on its own default day.
  if (entry::ReadDate(text().toStdString(), f, d)) calendar->setSelectedDate(QDate(d.Year, d.Month, d.Day));
  connect(calendar, &QCalendarWidget::activated, this, [this, popup](QDate date) {
    setText(QString::fromStdString(entry::FormatDate({date.year(), date.month(), date.day()}, Formats())));
    // Set after the text, because setText clears the flag. The bounds are not looked at here; they
    // wait until the field is left.
    setModified(true);
    popup->close();
  });
  // The flag follows the popup's destruction and not its hiding, so it also falls when the popup
  // is dismissed without choosing a day. Deletion on close is deferred, so it can stay true for a
  // moment after the popup is gone from the screen.
  connect(popup, &QObject::destroyed, this, [this] { FDropDownDate = false; });
  FDropDownDate = true;
  popup->move(mapToGlobal(QPoint(0, height())));
  popup->show();
  calendar->setFocus();
}

std::optional<double> TQuenzDateEdit::Date() const {
  entry::TDateParts d;
  if (!entry::ReadDate(text().toStdString(), Formats(), d)) return std::nullopt;
  // The result is a day count: 24/12/2026 gives 46380.
  return entry::DateSerial(d);
}

void TQuenzDateEdit::Paste() {
  // The clipboard is left as it is; only a text that reads as a date goes
  // in, within the length a typed date may have.
  if (isReadOnly()) return;
  const int start = hasSelectedText() ? selectionStart() : cursorPosition();
  const int length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
  // The rules get the caret or selection and return the complete new text, with the clipboard part
  // already placed in it.
  auto t = entry::DatePasteResult(text().toStdString(), start, length, EntryClipboardText(), Formats());
  if (!t) return;
  setText(QString::fromStdString(*t));
  setModified(true);
}

void TQuenzDateEdit::keyPressEvent(QKeyEvent* event) {
  if (SwallowAlt(event, FShowButton)) return;
  if (IsDropDownKey(event)) {
    DropDown();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    Paste();
    event->accept();
    return;
  }
  const char32_t ch = TypedChar(event);
  if (!ch) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const TFormatSettings& f = Formats();
  // The verdict only prepares the text; apart from a refused key, the character itself is inserted
  // by Qt's handler at the end. Typing 1503 shows this: at the 0 the text is "15", the separator
  // is appended first, and the result is "15/0" and then "15/03".
  switch (entry::DateKeyPress(text().toStdString(), static_cast<int>(selectedText().size()), ch, f)) {
    case entry::TKeyVerdict::Refuse: RefuseKey(event); return;
    case entry::TKeyVerdict::ClearFirst: clear(); break;
    case entry::TKeyVerdict::SeparatorFirst:
      setText(text() + QChar(f.DateSeparator));
      setCursorPosition(static_cast<int>(text().size()));
      break;
    default: break;
  }
  QLineEdit::keyPressEvent(event);
}

void TQuenzDateEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Selecting the text on entry by Tab is left to QLineEdit, unlike in the number edit, which
  // selects for itself.
  if (event->reason() != Qt::PopupFocusReason) ShowHintInStatusBar(this);
}

void TQuenzDateEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() == Qt::PopupFocusReason) return;
  const TFormatSettings& f = Formats();
  // The object received its formats at construction, and the process's formats may have changed
  // since, so they are handed over again before the bounds are used.
  FObject.SetFormats(f);
  const QString exit = QString::fromStdString(entry::DateExit(text().toStdString(), FObject, f));
  // Setting the text only when it differs avoids a needless textChanged and keeps the modified
  // flag and the undo history. A text such as "31/02" comes back empty here.
  if (exit != text()) setText(exit);
}

void TQuenzDateEdit::contextMenuEvent(QContextMenuEvent* event) {
  // A date edit has no cut or clear signal; the empty callbacks make RunContextMenu leave those
  // actions alone.
  RunContextMenu(this, event, [this] { Paste(); }, nullptr, nullptr);
}

// ---- TQuenzEdit ----

TQuenzEdit::TQuenzEdit(QWidget* parent) : QLineEdit(parent) {}

void TQuenzEdit::SetMaxLength(int n) {
  FMaxLength = n;
  // QLineEdit has no unlimited setting and would take 0 as a length of zero, so its default of
  // 32767 stands in. FMaxLength keeps the number given, because the zero filling needs to know
  // that no length was set.
  setMaxLength(n > 0 ? n : 32767);
}

void TQuenzEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (event->reason() != Qt::PopupFocusReason) ShowHintInStatusBar(this);
}

void TQuenzEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() == Qt::PopupFocusReason) return;
  // Moving the caret to the start makes a text wider than the field show its beginning once the
  // field is left.
  setCursorPosition(0);
  const QString filled =
      QString::fromStdString(entry::FillCeroText(text().toStdString(), FFillCero, FMaxLength));
  if (filled != text()) {
    setText(filled);
    // setText puts the caret at the end, so it has to be moved back. With filling on and a length
    // of 6, "42" has just become "000042".
    setCursorPosition(0);
  }
}

// ---- TQuenzRadioGroup ----

TQuenzRadioGroup::TQuenzRadioGroup(QWidget* parent) : QGroupBox(parent) {
  // The group keeps the buttons exclusive and maps each to its index; the layout must exist before
  // SetItems, which adds the buttons to it.
  FGroup = new QButtonGroup(this);
  new QVBoxLayout(this);
}

void TQuenzRadioGroup::SetItems(const QStringList& items) {
  // buttons() returns a list of its own, so taking buttons out of the group does not disturb the
  // loop. Rebuilding drops the old choice, and no item is checked afterwards.
  for (QAbstractButton* b : FGroup->buttons()) {
    FGroup->removeButton(b);
    delete b;
  }
  FItems = items;
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    // Using the position as the id is what lets checkedId serve directly as the item index; it is
    // -1 when nothing is checked.
    FGroup->addButton(b, i);
    layout()->addWidget(b);
  }
}

int TQuenzRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TQuenzRadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* b = FGroup->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* c = FGroup->checkedButton()) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for that one step. This is how an index without a button, such as -1, clears the choice.
    FGroup->setExclusive(false);
    c->setChecked(false);
    FGroup->setExclusive(true);
  }
}

void TQuenzRadioGroup::mousePressEvent(QMouseEvent* event) {
  // Emitted before the base class handles the press, with the position in the group box's own
  // coordinates.
  emit OnMouseDown(event->button(), event->modifiers(), event->position().toPoint());
  QGroupBox::mousePressEvent(event);
}

// ---- TMemoQuenz ----

TMemoQuenz::TMemoQuenz(QWidget* parent) : QPlainTextEdit(parent) {
  // No automatic vertical scrolling: the text stays within the lines shown.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int TMemoQuenz::VisibleLines() const {
  const int line = fontMetrics().lineSpacing();
  // Integer division drops a partly visible line: a viewport 40 pixels high with a spacing of 16
  // counts as 2 lines. The result is at least 1, also before the memo has a height.
  return line > 0 ? std::max(1, viewport()->height() / line) : 1;
}

void TMemoQuenz::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  FWantReturns = true;
  ShowHintInStatusBar(this);
}

void TMemoQuenz::keyPressEvent(QKeyEvent* event) {
  const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Each Return adds one block. With two visible lines the first Return makes the second block,
  // and any further one is dropped, while other keys still reach the editor.
  if (newLine && document()->blockCount() >= VisibleLines()) {
    event->accept();  // the text cannot grow beyond the lines shown
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// ---- List boxes ----

namespace {

// Paints a selected item in the highlight colours without a focus
// rectangle.
class TNoFocusDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The option is passed as const, so the focus flag is cleared in a copy; the selected state
    // stays set and still gives the highlight colours.
    QStyleOptionViewItem o(option);
    o.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, o, index);
  }
};

}  // namespace

TQuenzListFocus::TQuenzListFocus(QWidget* parent) : QListWidget(parent) {
  // An item view does not take ownership of its delegate, so the list is passed as parent to have
  // it deleted along with the list.
  setItemDelegate(new TNoFocusDelegate(this));
}

TQuenzList::TQuenzList(QWidget* parent) : TQuenzListFocus(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

}  // namespace tarvel::ui

#include "moc_EntryControls.cpp"
