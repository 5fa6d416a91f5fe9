/*
 * Moves a discount scale between a table's BLOB field, the columns of the window and a
 * TDiscountScale value. The columns and the box hold the only working copy: each rule takes the
 * whole scale out of them, changes it and shows it again. Key and exit hooks set in the
 * constructor decide which rule runs and keep the columns on the same row. Loading and storing
 * only touch the field; the table's record is the caller's business.
 */
#include "app/config/ui/QuenzDescuentosClientes.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/ArrayEditor.h"
#include "ui_TQuenzDescuentosClientes.h"

namespace tarvel::config {

TQuenzDescuentosClientes::TQuenzDescuentosClientes(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzDescuentosClientes>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  for (QListWidget* fixed : {ui->ListGuion, ui->ListMas}) {
    const QString text = fixed == ui->ListGuion ? QStringLiteral("        -") : QStringLiteral("+");
    for (int i = 0; i < kScaleRows; ++i) {
      auto* item = new QListWidgetItem(text, fixed);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The row height is taken from the last-day column, so that each sign stands level with its
      // row of figures.
      item->setSizeHint(QSize(fixed->width(), ui->ArrayHasta->rowHeight(0)));
    }
    fixed->setTextElideMode(Qt::ElideNone);
    fixed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed->setEnabled(false);
  }
  // Discounts take the decimals of amounts.
  const int decimals = shell::CommonSettings().DefaultAmountDecimals;
  // With two decimals this is "##,###,###.##". With zero or fewer, the choice below takes the
  // picture without a point, and the lower limit keeps the repeat count from being negative.
  const QString picture = QStringLiteral("##,###,###.") + QString(std::max(0, decimals), QLatin1Char('#'));
  for (ui::TOvcArrayEditor* a : {ui->ArrayResult, ui->ArrayResult2}) a->SetPicture(decimals > 0 ? picture : QStringLiteral("##,###,###"));

  ui->ArrayHasta->OnKey = [this](int key, int row) { return HastaKey(key, row); };
  ui->ArrayResult->OnKey = [this](int key, int row) { return DiscountKey(key, row); };
  ui->ArrayResult2->OnKey = [this](int key, int row) { return DiscountKey(key, row); };
  ui->ArrayHasta->OnRowChanged = [this](int row) { ui->ArrayDesde->SetCurrentRow(row); };
  ui->ArrayHasta->OnExit = [this] {
    shell::RunHandler([this] {
      Complete(&CompleteNextRow, ui->ArrayHasta->CurrentRow());
      Follow(ui->ArrayHasta);
    });
  };
  ui->ArrayResult->OnExit = [this] { Follow(ui->ArrayResult); };
  ui->ArrayResult2->OnExit = [this] {
    shell::RunHandler([this] {
      Follow(ui->ArrayResult2);
      TDiscountScale s = Scale();
      KeepDaysConsistent(s);
      ShowScale(s);
      // Past the last row the entry starts over: leaving index 14 of the fifteen rows gives 15,
      // which becomes 0. A hidden or read-only window moves the row but leaves the focus alone.
      const int next = ui->ArrayResult2->CurrentRow() + 1;
      ui->ArrayHasta->SetCurrentRow(next < kScaleRows ? next : 0);
      if (!FReadOnly && isVisible()) ui->ArrayHasta->setFocus();
    });
  };
  connect(ui->CheckPorcentaje, &QCheckBox::clicked, this, [this] { ShowHeaders(); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

// ArrayDesde is not in the list because it is not editable in either mode. The flag is also kept
// for later, as FormShow and the exit of the second discount column consult it before they set the
// focus.
void TQuenzDescuentosClientes::SetReadOnly(bool ReadOnly) {
  FReadOnly = ReadOnly;
  for (ui::TOvcArrayEditor* a : {ui->ArrayHasta, ui->ArrayResult, ui->ArrayResult2}) a->setEnabled(!ReadOnly);
  ui->CheckPorcentaje->setEnabled(!ReadOnly);
}

TDiscountScale TQuenzDescuentosClientes::Scale() const {
  // Text still being typed in a cell is committed first; without this the values read below could
  // miss the last entry.
  for (ui::TOvcArrayEditor* a : {ui->ArrayHasta, ui->ArrayResult, ui->ArrayResult2}) a->CommitEdit();
  TDiscountScale s;
  s.Percentage = ui->CheckPorcentaje->isChecked();
  for (int i = 0; i < kScaleRows; ++i) {
    TDiscountRow& r = s.Rows[static_cast<std::size_t>(i)];
    r.Desde = ui->ArrayDesde->Value(i);
    r.Hasta = ui->ArrayHasta->Value(i);
    r.Descuento1 = ui->ArrayResult->Value(i);
    r.Descuento2 = ui->ArrayResult2->Value(i);
  }
  return s;
}

void TQuenzDescuentosClientes::ShowScale(const TDiscountScale& Scale) {
  // Setting the box in code does not emit clicked, so the headers do not follow from here; they
  // change in FormShow or when the user clicks the box.
  ui->CheckPorcentaje->setChecked(Scale.Percentage);
  for (int i = 0; i < kScaleRows; ++i) {
    const TDiscountRow& r = Scale.Rows[static_cast<std::size_t>(i)];
    ui->ArrayDesde->SetValue(i, r.Desde);
    ui->ArrayHasta->SetValue(i, r.Hasta);
    ui->ArrayResult->SetValue(i, r.Descuento1);
    ui->ArrayResult2->SetValue(i, r.Descuento2);
  }
}

void TQuenzDescuentosClientes::ShowHeaders() {
  const QString text = ui->CheckPorcentaje->isChecked()
                           ? QStringLiteral("% Descuento")
                           : QString::fromStdString(shell::SessionSettings().NombreMoneda) + QStringLiteral(" Descuento");
  ui->HeaderDescuento1->setText(text);
  ui->HeaderDescuento2->setText(text);
}

void TQuenzDescuentosClientes::CargarEscala(TTarvelTable* Table, const std::string& FieldName) {
  // The columns are emptied first, so that the previous record's scale does not remain if reading
  // this one fails.
  ShowScale(TDiscountScale());
  auto* blob = dynamic_cast<data::TBlobField*>(Table->FieldByName(FieldName));
  // A field that is not a BLOB counts as empty, and a value longer than a scale record is cut
  // before it is decoded.
  std::string bytes = blob ? blob->AsBytes() : std::string();
  if (bytes.size() > kScaleRecordSize) bytes.resize(kScaleRecordSize);
  ShowScale(DecodeScale(bytes));
}

void TQuenzDescuentosClientes::GrabarEscala(TTarvelTable* Table, const std::string& FieldName) {
  // While FShown is false the field keeps the bytes it has, so unused columns cannot overwrite a
  // stored scale.
  if (!FShown) return;
  auto* blob = dynamic_cast<data::TBlobField*>(Table->FieldByName(FieldName));
  if (!blob) return;
  blob->SetAsBytes(EncodeScale(Scale()));
}

void TQuenzDescuentosClientes::FormShow() {
  TEForm::FormShow();
  ShowHeaders();
  if (!FReadOnly) {
    ui->ArrayHasta->SetCurrentRow(0);
    ui->ArrayHasta->setFocus();
  }
}

void TQuenzDescuentosClientes::Complete(void (*Rule)(TDiscountScale&, int), int Row) {
  TDiscountScale s = Scale();
  Rule(s, Row);
  ShowScale(s);
}

void TQuenzDescuentosClientes::Follow(ui::TOvcArrayEditor* Source) {
  const int row = Source->CurrentRow();
  // A negative row means no current row; the editable columns then stay where they are.
  for (ui::TOvcArrayEditor* a : {ui->ArrayHasta, ui->ArrayResult, ui->ArrayResult2})
    if (a != Source && row >= 0) a->SetCurrentRow(row);
  ui->ArrayDesde->SetCurrentRow(row);
}

// True tells the column that the key is used up, false lets it go on with its own movement. The
// rule runs before that movement, on the row being left.
bool TQuenzDescuentosClientes::HastaKey(int Key, int Row) {
  if (Key == Qt::Key_Escape) {
    SetModalResult(ui::mrCancel);
    return true;
  }
  shell::RunHandler([&] { Complete(&CompleteFromPrevious, Row); });
  return false;  // the column moves on as usual
}

bool TQuenzDescuentosClientes::DiscountKey(int Key, int Row) {
  if (Key == Qt::Key_Escape) {
    SetModalResult(ui::mrCancel);
    return true;
  }
  shell::RunHandler([&] { Complete(&CompleteNextRow, Row); });
  return false;
}

// Defined here because the generated Ui class is complete only in this file, and the owning
// pointer needs the complete type to delete it.
TQuenzDescuentosClientes::~TQuenzDescuentosClientes() = default;

}  // namespace tarvel::config

#include "moc_QuenzDescuentosClientes.cpp"
