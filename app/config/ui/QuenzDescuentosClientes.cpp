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

TQuenzDescuentosClientes::TQuenzDescuentosClientes(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzDescuentosClientes resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ArrayDesde = resource.ArrayDesde;
  ArrayHasta = resource.ArrayHasta;
  ArrayResult = resource.ArrayResult;
  ArrayResult2 = resource.ArrayResult2;
  CheckPorcentaje = resource.CheckPorcentaje;
  B_Aceptar001 = resource.B_Aceptar001;
  HeaderDescuento1 = resource.HeaderDescuento1;
  HeaderDescuento2 = resource.HeaderDescuento2;
  for (QListWidget* fixed : {resource.ListGuion, resource.ListMas}) {
    const QString text = fixed == resource.ListGuion ? QStringLiteral("        -") : QStringLiteral("+");
    for (int i = 0; i < kScaleRows; ++i) {
      auto* item = new QListWidgetItem(text, fixed);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      item->setSizeHint(QSize(fixed->width(), ArrayHasta->rowHeight(0)));
    }
    fixed->setTextElideMode(Qt::ElideNone);
    fixed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed->setEnabled(false);
  }
  // Discounts take the decimals of amounts.
  const int decimals = shell::CommonSettings().DefaultAmountDecimals;
  const QString picture = QStringLiteral("##,###,###.") + QString(std::max(0, decimals), QLatin1Char('#'));
  for (ui::TOvcArrayEditor* a : {ArrayResult, ArrayResult2}) a->SetPicture(decimals > 0 ? picture : QStringLiteral("##,###,###"));

  ArrayHasta->OnKey = [this](int key, int row) { return HastaKey(key, row); };
  ArrayResult->OnKey = [this](int key, int row) { return DiscountKey(key, row); };
  ArrayResult2->OnKey = [this](int key, int row) { return DiscountKey(key, row); };
  ArrayHasta->OnRowChanged = [this](int row) { ArrayDesde->SetCurrentRow(row); };
  ArrayHasta->OnExit = [this] {
    shell::RunHandler([this] {
      Complete(&CompleteNextRow, ArrayHasta->CurrentRow());
      Follow(ArrayHasta);
    });
  };
  ArrayResult->OnExit = [this] { Follow(ArrayResult); };
  ArrayResult2->OnExit = [this] {
    shell::RunHandler([this] {
      Follow(ArrayResult2);
      TDiscountScale s = Scale();
      KeepDaysConsistent(s);
      ShowScale(s);
      const int next = ArrayResult2->CurrentRow() + 1;
      ArrayHasta->SetCurrentRow(next < kScaleRows ? next : 0);
      if (!FReadOnly && isVisible()) ArrayHasta->setFocus();
    });
  };
  connect(CheckPorcentaje, &QCheckBox::clicked, this, [this] { ShowHeaders(); });
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

void TQuenzDescuentosClientes::SetReadOnly(bool ReadOnly) {
  FReadOnly = ReadOnly;
  for (ui::TOvcArrayEditor* a : {ArrayHasta, ArrayResult, ArrayResult2}) a->setEnabled(!ReadOnly);
  CheckPorcentaje->setEnabled(!ReadOnly);
}

TDiscountScale TQuenzDescuentosClientes::Scale() const {
  for (ui::TOvcArrayEditor* a : {ArrayHasta, ArrayResult, ArrayResult2}) a->CommitEdit();
  TDiscountScale s;
  s.Percentage = CheckPorcentaje->isChecked();
  for (int i = 0; i < kScaleRows; ++i) {
    TDiscountRow& r = s.Rows[static_cast<std::size_t>(i)];
    r.Desde = ArrayDesde->Value(i);
    r.Hasta = ArrayHasta->Value(i);
    r.Descuento1 = ArrayResult->Value(i);
    r.Descuento2 = ArrayResult2->Value(i);
  }
  return s;
}

void TQuenzDescuentosClientes::ShowScale(const TDiscountScale& Scale) {
  CheckPorcentaje->setChecked(Scale.Percentage);
  for (int i = 0; i < kScaleRows; ++i) {
    const TDiscountRow& r = Scale.Rows[static_cast<std::size_t>(i)];
    ArrayDesde->SetValue(i, r.Desde);
    ArrayHasta->SetValue(i, r.Hasta);
    ArrayResult->SetValue(i, r.Descuento1);
    ArrayResult2->SetValue(i, r.Descuento2);
  }
}

void TQuenzDescuentosClientes::ShowHeaders() {
  const QString text = CheckPorcentaje->isChecked()
                           ? QStringLiteral("% Descuento")
                           : QString::fromStdString(shell::SessionSettings().NombreMoneda) + QStringLiteral(" Descuento");
  HeaderDescuento1->setText(text);
  HeaderDescuento2->setText(text);
}

void TQuenzDescuentosClientes::CargarEscala(TTarvelTable* Table, const std::string& FieldName) {
  ShowScale(TDiscountScale());
  auto* blob = dynamic_cast<data::TBlobField*>(Table->FieldByName(FieldName));
  std::string bytes = blob ? blob->AsBytes() : std::string();
  if (bytes.size() > kScaleRecordSize) bytes.resize(kScaleRecordSize);
  ShowScale(DecodeScale(bytes));
}

void TQuenzDescuentosClientes::GrabarEscala(TTarvelTable* Table, const std::string& FieldName) {
  if (!FShown) return;
  auto* blob = dynamic_cast<data::TBlobField*>(Table->FieldByName(FieldName));
  if (!blob) return;
  blob->SetAsBytes(EncodeScale(Scale()));
}

void TQuenzDescuentosClientes::FormShow() {
  TEForm::FormShow();
  ShowHeaders();
  if (!FReadOnly) {
    ArrayHasta->SetCurrentRow(0);
    ArrayHasta->setFocus();
  }
}

void TQuenzDescuentosClientes::Complete(void (*Rule)(TDiscountScale&, int), int Row) {
  TDiscountScale s = Scale();
  Rule(s, Row);
  ShowScale(s);
}

void TQuenzDescuentosClientes::Follow(ui::TOvcArrayEditor* Source) {
  const int row = Source->CurrentRow();
  for (ui::TOvcArrayEditor* a : {ArrayHasta, ArrayResult, ArrayResult2})
    if (a != Source && row >= 0) a->SetCurrentRow(row);
  ArrayDesde->SetCurrentRow(row);
}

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

}  // namespace tarvel::config

#include "moc_QuenzDescuentosClientes.cpp"
