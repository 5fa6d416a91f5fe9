/*
 * Shows a commission table of ranges, each row giving a from value, a to value and a result. A
 * record enters through ShowTable, directly or from a table field through LoadTabla, and is
 * converted to doubles held in the form. The editors are filled when the window is shown, so the
 * data, the presentation and the read-only flag must be set before that. The three editors share
 * one set of code and are told apart by their tag.
 */
#include "app/inventory/ui/QuenzComisionesVolumenForm.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/ui/ArrayEditor.h"
#include "platform/ui/Controls.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/StatusBar.h"
#include "ui_QuenzComisionesVolumenForm.h"

namespace tarvel::inventory {

namespace {

constexpr const char* kDashRow = "        -";

}  // namespace

TQuenzComisionesVolumenForm::TQuenzComisionesVolumenForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzComisionesVolumenForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(426, 386);
  ui->fcStatusBar1->AddPanel(420);
  ui->fcStatusBar1->SetPanelText(0, QStringLiteral("Indique valores para la tabla"));
  FStatusBar = ui->fcStatusBar1;

  // Four sections of fixed width in the active caption's colours.
  const std::pair<const char*, int> sections[] = {
      {"Valor Inicial", 120}, {"     Hasta", 55}, {"Valor Final", 116}, {"Comisión (% o Moneda)", 140}};
  // The order fixes the section indexes: the result heading is section 3, which SetPresentation
  // and FormShow rewrite. The titles are UTF-8 because of the accent in "Comisión".
  for (const auto& [title, width] : sections) ui->HeaderControl1->AddSection(QString::fromUtf8(title), width, false);
  ui->HeaderControl1->setSectionResizeMode(QHeaderView::Fixed);
  ui->HeaderControl1->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ui->HeaderControl1->setStyleSheet(
      QStringLiteral("QHeaderView::section { background: palette(highlight); color: white; padding-left: 8px; "
                     "padding-top: 2px; border: 0px; border-right: 1px solid palette(mid); }"));

  for (ui::TOvcArrayEditor* a : {ui->ArrayDesde, ui->ArrayHasta, ui->ArrayResult}) {
    a->setRowCount(shell::kRangeRows);
    // The same 17 pixels are used for the dash list's items in FormCreate; both must change
    // together or the dashes drift from their rows.
    for (int r = 0; r < shell::kRangeRows; ++r) a->setRowHeight(r, 17);
  }
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

TQuenzComisionesVolumenForm::~TQuenzComisionesVolumenForm() = default;

// Builds the picture from the configured decimals: 2 gives "###,###,###,###.##". A negative
// setting counts as 0.
QString TQuenzComisionesVolumenForm::AmountPicture() {
  const int decimals = std::max(0, shell::CommonSettings().DefaultAmountDecimals);
  return QStringLiteral("###,###,###,###.") + QString(decimals, QLatin1Char('#'));
}

void TQuenzComisionesVolumenForm::FormCreate() {
  TEForm::FormCreate();
  // The result column's picture does not depend on the presentation; the range columns get theirs
  // in FormShow, once FWholeRanges is known.
  ui->ArrayResult->SetPicture(AmountPicture());
  // The text column: one dash per row.
  ui->ConstArray->clear();
  for (int r = 0; r < shell::kRangeRows; ++r) {
    // Passing the list as parent appends the item and gives the list its ownership.
    auto* item = new QListWidgetItem(ArrayDesdeGetItem(ui->ConstArray, r), ui->ConstArray);
    item->setSizeHint(QSize(ui->ConstArray->width(), 17));
  }
  ui->ConstArray->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ui->ConstArray->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetEnterAsTab(false);
  SetEnterInherited(false);
}

// Applies just what the caller fills in: empty texts keep the current captions and hints, and a
// percentage box once hidden is not shown again here.
void TQuenzComisionesVolumenForm::SetPresentation(const shell::TRangeTablePresentation& Presentation) {
  FWholeRanges = Presentation.WholeRanges;
  if (Presentation.HidePercentCheck) ui->CheckPorcentaje->setVisible(false);
  if (!Presentation.TabCaption.empty()) ui->TabControl1->setTabText(0, QString::fromStdString(Presentation.TabCaption));
  if (!Presentation.TabHint.empty()) ui->TabControl1->setToolTip(QString::fromStdString(Presentation.TabHint));
  // This heading lasts only if the percentage box is hidden as well, because FormShow otherwise
  // replaces section 3.
  if (!Presentation.HeaderSection3.empty())
    ui->HeaderControl1->SetSectionText(3, QString::fromStdString(Presentation.HeaderSection3));
  if (!Presentation.ResultHint.empty()) ui->ArrayResult->setToolTip(QString::fromStdString(Presentation.ResultHint));
}

// Stored values are integers in ten-thousandths: 125000 becomes 12.5. The cast comes before the
// division so the fraction is kept. The editors do not change until the next FormShow.
void TQuenzComisionesVolumenForm::ShowTable(const shell::RegComisionesVolumen& Record) {
  FRecord = Record;
  ui->CheckPorcentaje->setChecked(Record.Porcentaje != 0);
  ui->CheckUtilidad->setChecked(Record.Utilidad != 0);
  for (std::size_t i = 0; i < shell::kRangeRows; ++i) {
    FRangos1.Desde[i] = static_cast<double>(Record.Rangos1[i].Desde) / 10000.0;
    FRangos1.Hasta[i] = static_cast<double>(Record.Rangos1[i].Hasta) / 10000.0;
    FRangos1.Resultado[i] = static_cast<double>(Record.Rangos1[i].Resultado) / 10000.0;
    FRangos2.Desde[i] = static_cast<double>(Record.Rangos2[i].Desde) / 10000.0;
    FRangos2.Hasta[i] = static_cast<double>(Record.Rangos2[i].Hasta) / 10000.0;
    FRangos2.Resultado[i] = static_cast<double>(Record.Rangos2[i].Resultado) / 10000.0;
  }
}

void TQuenzComisionesVolumenForm::LoadTabla(TTarvelTable* Table, const std::string& BlobField) {
  FRecord = {};
  ShowTable(shell::ReadComisionesVolumen(Table, BlobField));
}

void TQuenzComisionesVolumenForm::SetRangeMasks() {
  // Whole ranges get a plain four-digit picture; the result column is left alone.
  const QString picture = FWholeRanges ? QStringLiteral("####") : AmountPicture();
  ui->ArrayDesde->SetPicture(picture);
  ui->ArrayHasta->SetPicture(picture);
}

void TQuenzComisionesVolumenForm::FormShow() {
  TEForm::FormShow();
  SetRangeMasks();
  // isVisibleTo asks whether the box itself is hidden within the form, so the answer holds even
  // before the window is on screen.
  if (ui->CheckPorcentaje->isVisibleTo(this)) {
    ui->HeaderControl1->SetSectionText(
        3, ui->CheckPorcentaje->isChecked()
               ? QStringLiteral("% Comisión")
               : QString::fromStdString(shell::SessionSettings().NombreMoneda) + QStringLiteral(" Comisión"));
  }
  ui->TabControl1->setCurrentIndex(0);
  // ShowColumns and ArrayDesdeGetItem read FShown, so the first table has to be copied there
  // before the columns are filled.
  FShown = FRangos1;
  ShowColumns();
  if (FReadOnly) {
    for (QWidget* c :
         std::initializer_list<QWidget*>{ui->ArrayHasta, ui->ArrayResult, ui->CheckUtilidad, ui->CheckPorcentaje})
      c->setEnabled(false);
  }
}

// Tag 0 selects the from values, 1 the to values and any other tag the results. The tags must
// agree with ArrayDesdeGetItem, which uses the same mapping.
void TQuenzComisionesVolumenForm::ShowColumns() {
  for (ui::TOvcArrayEditor* a : {ui->ArrayDesde, ui->ArrayHasta, ui->ArrayResult}) {
    const int column = ui::TagOf(a);
    for (int r = 0; r < shell::kRangeRows; ++r) {
      const auto row = static_cast<std::size_t>(r);
      a->SetValue(r, column == 0 ? FShown.Desde[row] : column == 1 ? FShown.Hasta[row] : FShown.Resultado[row]);
    }
  }
}

// Returns a cell's text, formatted by the editor itself: tag 1 and row 2 give FShown.Hasta[2]. The
// dash list is answered first, for any row; other objects that are not array editors, and rows
// outside 0 to kRangeRows - 1, give an empty string.
QString TQuenzComisionesVolumenForm::ArrayDesdeGetItem(const QObject* Editor, int Row) const {
  if (Editor == ui->ConstArray) return QString::fromLatin1(kDashRow);
  const auto* a = qobject_cast<const ui::TOvcArrayEditor*>(Editor);
  if (a == nullptr || Row < 0 || Row >= shell::kRangeRows) return {};
  const auto row = static_cast<std::size_t>(Row);
  const int column = ui::TagOf(Editor);
  return a->FormatValue(column == 0 ? FShown.Desde[row] : column == 1 ? FShown.Hasta[row] : FShown.Resultado[row]);
}

}  // namespace tarvel::inventory

#include "moc_QuenzComisionesVolumenForm.cpp"
