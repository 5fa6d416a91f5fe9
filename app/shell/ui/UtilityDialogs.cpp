/*
 * Builds the calculator and calendar dialogs and gives ShellDialogs() the functions that create
 * them. The calculator sets its decimals, captions and size each time it is shown; its buttons
 * then convert the value between the session's two currencies, or write it into the control
 * remembered in EFormGlobals(). The calendar holds a date that the opener reads with
 * SelectedDate(). Escape closes either dialog.
 */
#include "app/shell/ui/UtilityDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/ShellDialogs.h"
#include "platform/entry/EntryRules.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/OvcControls.h"
#include "ui_QuenzCalculator.h"
#include "ui_QuenzCalendarioForm.h"

namespace tarvel::shell {

// Both functions just create the form under the given owner; showing it is left to whoever calls
// them.
void InstallUtilityDialogs() {
  ShellDialogs().Calculator = [](QWidget* owner) -> ui::TForm* {
    return ui::TForm::Create<TQuenzCalculator>(owner);
  };
  ShellDialogs().Calendar = [](QWidget* owner) -> ui::TForm* {
    return ui::TForm::Create<TQuenzCalendarioForm>(owner);
  };
}

// ---- Calculator ----

TQuenzCalculator::TQuenzCalculator(QWidget* owner) : ui::TForm(owner), ui(std::make_unique<Ui::QuenzCalculator>()) {
  ui->setupUi(this);
  // Only a sizing frame: no title bar.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  ui->Calculator->SetTapeHeight(46);
  connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { PasteClick(); });
  connect(ui->BitBtn2, &QPushButton::clicked, this, [this] { Close(); });
  connect(ui->B_Reconversion, &QPushButton::clicked, this, [this] { ReconversionClick(); });
  // The two conversion buttons share ConvertClick and are told apart by their Tag, read at the
  // moment of the click.
  connect(ui->B_DivisaLocal, &QPushButton::clicked, this, [this] { ConvertClick(ui::TagOf(ui->B_DivisaLocal)); });
  connect(ui->B_LocalDivisa, &QPushButton::clicked, this, [this] { ConvertClick(ui::TagOf(ui->B_LocalDivisa)); });
  // A QLabel has no clicked signal, so its mouse presses reach LabelClick through eventFilter.
  ui->LabelDivisas->installEventFilter(this);
}

QString TQuenzCalculator::Amount(double value) const {
  return QString::fromStdString(
      entry::FormatNumber(CurrFromReal(value), CommonSettings().DefaultAmountDecimals, true, GetFormatSettings()));
}

void TQuenzCalculator::FormShow() {
  // The session's own currency and its reference currency.
  const TSessionSettings& c = SessionSettings();
  ui->Calculator->SetDecimals(CommonSettings().DefaultAmountDecimals);
  // A factor of 0 hides the currency panel and gives the small window; 4.3 shows it and gives the
  // wide one.
  const bool currencies = CompareReals(1, c.FactorMonedaReferencia, 0);
  ui->PanelDivisas->setVisible(currencies);
  ui->LabelDivisas->setText(Amount(0));
  const QString local = QString::fromStdString(c.SimboloMoneda);
  const QString foreign = QString::fromStdString(c.SimboloMonedaReferencia);
  ui->B_DivisaLocal->setText(QStringLiteral("De ") + local + QStringLiteral(" a ") + foreign);
  ui->B_LocalDivisa->setText(QStringLiteral("De ") + foreign + QStringLiteral(" a ") + local);
  if (currencies) setFixedSize(491, 381);
  else setFixedSize(280, 260);
}

// Tag 0 divides by the factor, any other Tag multiplies by it. With 43 and a factor of 4.3 the
// label shows "USD 10,00" or "Bs  184,90". The calculator's own value stays as it was, so a second
// conversion starts again from 43, not from the first result.
void TQuenzCalculator::ConvertClick(int tag) {
  const TSessionSettings& c = SessionSettings();
  const double value = static_cast<double>(ui->Calculator->Value());
  if (tag == 0) {
    ui->LabelDivisas->setText(QString::fromStdString(c.SimboloMonedaReferencia) + QLatin1Char(' ') +
                          Amount(SafeDivide(value, c.FactorMonedaReferencia)));
  } else {
    ui->LabelDivisas->setText(QString::fromStdString(c.SimboloMoneda) + QStringLiteral("  ") +
                          Amount(value * c.FactorMonedaReferencia));
  }
  ui->Calculator->setFocus();
}

void TQuenzCalculator::LabelClick(bool right) {
  QFont font = ui->LabelDivisas->font();
  const int size = font.pointSize();
  // Steps of 2 points, held between 6 and 20: a right click at 19 gives 20, a left click at 7
  // gives 6.
  font.setPointSize(right ? std::min(20, size + 2) : std::max(6, size - 2));
  ui->LabelDivisas->setFont(font);
}

void TQuenzCalculator::ReconversionClick() {
  const Currency v = DivideRound2(FactorOrDefault(0), static_cast<double>(ui->Calculator->Value()));
  // A Currency counts ten-thousandths, so 12.34 is held as 123400 and must be divided by 10000
  // before the calculator shows it.
  ui->Calculator->SetValue(static_cast<long double>(v) / 10000.0L);
}

void TQuenzCalculator::PasteClick() {
  // Closing comes first, so that the early returns below also leave the dialog closed.
  Close();
  try {
    QWidget* control = EFormGlobals().RememberedControl;
    const long double value = ui->Calculator->Value();
    // Written as !(value > 0) so that a NaN is turned away together with zero and negative values.
    if (!control || !(value > 0)) return;
    const bool takesText = ui::HasPublishedProperty(control, "text") || ui::HasPublishedProperty(control, "InitText") ||
                           ui::IsClass(control, "TwwDBComboBox");
    if (!takesText) return;
    if (ui::HasPublishedProperty(control, "readOnly") && control->property("readOnly").toBool()) return;
    // Four fixed decimals, then trimmed: 12.5 goes from "12.5000" to "12.5", and 100 from
    // "100.0000" to "100." to "100". The point stops the trimming before it reaches the zeros of
    // the whole part. The user's separator goes in last because the steps before it look for '.'.
    QString text = QString::number(static_cast<double>(value), 'f', 4);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    text.replace(QLatin1Char('.'), QChar::fromLatin1(GetFormatSettings().DecimalSeparator));
    control->setProperty("text", text);
    // Writing the property does not raise OnPaste, so it is emitted here for those who listen to
    // the edit.
    if (auto* number = qobject_cast<ui::TQuenzNumberEdit*>(control)) emit number->OnPaste();
  } catch (...) {
  }
}

void TQuenzCalculator::FormKeyDown(int& key, ui::TShiftState) {
  if (key == ui::VK_ESCAPE) Close();
}

bool TQuenzCalculator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->LabelDivisas && event->type() == QEvent::MouseButtonPress) {
    LabelClick(static_cast<QMouseEvent*>(event)->button() == Qt::RightButton);
    // The press is used up here. Any button but the right one counts as a left click.
    return true;
  }
  return ui::TForm::eventFilter(watched, event);
}

// ---- Calendar ----

TQuenzCalendarioForm::TQuenzCalendarioForm(QWidget* owner)
    : ui::TForm(owner), ui(std::make_unique<Ui::QuenzCalendarioForm>()) {
  ui->setupUi(this);
  connect(ui->Calendario, &ui::TOvcCalendar::DoubleClicked, this, [] {});
}

QDate TQuenzCalendarioForm::SelectedDate() const { return ui->Calendario->selectedDate(); }

void TQuenzCalendarioForm::FormKeyDown(int& key, ui::TShiftState) {
  if (key == ui::VK_ESCAPE) Close();
}

// The destructors are defined here because the unique_ptr members need the complete Ui classes,
// which the header only declares.
TQuenzCalculator::~TQuenzCalculator() = default;

TQuenzCalendarioForm::~TQuenzCalendarioForm() = default;

}  // namespace tarvel::shell

#include "moc_UtilityDialogs.cpp"
