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

TQuenzComisionesVolumenForm::TQuenzComisionesVolumenForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzComisionesVolumenForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(426, 386);
  HeaderControl1 = resource.HeaderControl1;
  TabControl1 = resource.TabControl1;
  ArrayDesde = resource.ArrayDesde;
  ConstArray = resource.ConstArray;
  ArrayHasta = resource.ArrayHasta;
  ArrayResult = resource.ArrayResult;
  CheckPorcentaje = resource.CheckPorcentaje;
  CheckUtilidad = resource.CheckUtilidad;
  B_Aceptar001 = resource.B_Aceptar001;
  B_Vencidos018 = resource.B_Vencidos018;
  B_Clean010 = resource.B_Clean010;
  fcStatusBar1 = resource.fcStatusBar1;
  fcStatusBar1->AddPanel(420);
  fcStatusBar1->SetPanelText(0, QStringLiteral("Indique valores para la tabla"));
  FStatusBar = fcStatusBar1;

  // Four sections of fixed width in the active caption's colours.
  const std::pair<const char*, int> sections[] = {
      {"Valor Inicial", 120}, {"     Hasta", 55}, {"Valor Final", 116}, {"Comisión (% o Moneda)", 140}};
  for (const auto& [title, width] : sections) HeaderControl1->AddSection(QString::fromUtf8(title), width, false);
  HeaderControl1->setSectionResizeMode(QHeaderView::Fixed);
  HeaderControl1->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  HeaderControl1->setStyleSheet(
      QStringLiteral("QHeaderView::section { background: palette(highlight); color: white; padding-left: 8px; "
                     "padding-top: 2px; border: 0px; border-right: 1px solid palette(mid); }"));

  for (ui::TOvcArrayEditor* a : {ArrayDesde, ArrayHasta, ArrayResult}) {
    a->setRowCount(shell::kRangeRows);
    for (int r = 0; r < shell::kRangeRows; ++r) a->setRowHeight(r, 17);
  }
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

QString TQuenzComisionesVolumenForm::AmountPicture() {
  const int decimals = std::max(0, shell::CommonSettings().DefaultAmountDecimals);
  return QStringLiteral("###,###,###,###.") + QString(decimals, QLatin1Char('#'));
}

void TQuenzComisionesVolumenForm::FormCreate() {
  TEForm::FormCreate();
  ArrayResult->SetPicture(AmountPicture());
  // The text column: one dash per row.
  ConstArray->clear();
  for (int r = 0; r < shell::kRangeRows; ++r) {
    auto* item = new QListWidgetItem(ArrayDesdeGetItem(ConstArray, r), ConstArray);
    item->setSizeHint(QSize(ConstArray->width(), 17));
  }
  ConstArray->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ConstArray->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetEnterAsTab(false);
  SetEnterInherited(false);
}

void TQuenzComisionesVolumenForm::SetPresentation(const shell::TRangeTablePresentation& Presentation) {
  FWholeRanges = Presentation.WholeRanges;
  if (Presentation.HidePercentCheck) CheckPorcentaje->setVisible(false);
  if (!Presentation.TabCaption.empty()) TabControl1->setTabText(0, QString::fromStdString(Presentation.TabCaption));
  if (!Presentation.TabHint.empty()) TabControl1->setToolTip(QString::fromStdString(Presentation.TabHint));
  if (!Presentation.HeaderSection3.empty())
    HeaderControl1->SetSectionText(3, QString::fromStdString(Presentation.HeaderSection3));
  if (!Presentation.ResultHint.empty()) ArrayResult->setToolTip(QString::fromStdString(Presentation.ResultHint));
}

void TQuenzComisionesVolumenForm::ShowTable(const shell::RegComisionesVolumen& Record) {
  FRecord = Record;
  CheckPorcentaje->setChecked(Record.Porcentaje != 0);
  CheckUtilidad->setChecked(Record.Utilidad != 0);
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
  const QString picture = FWholeRanges ? QStringLiteral("####") : AmountPicture();
  ArrayDesde->SetPicture(picture);
  ArrayHasta->SetPicture(picture);
}

void TQuenzComisionesVolumenForm::FormShow() {
  TEForm::FormShow();
  SetRangeMasks();
  if (CheckPorcentaje->isVisibleTo(this)) {
    HeaderControl1->SetSectionText(3, CheckPorcentaje->isChecked()
                                          ? QStringLiteral("% Comisión")
                                          : QString::fromStdString(shell::SessionSettings().NombreMoneda) +
                                                QStringLiteral(" Comisión"));
  }
  TabControl1->setCurrentIndex(0);
  FShown = FRangos1;
  ShowColumns();
  if (FReadOnly) {
    for (QWidget* c : std::initializer_list<QWidget*>{ArrayHasta, ArrayResult, CheckUtilidad, CheckPorcentaje})
      c->setEnabled(false);
  }
}

void TQuenzComisionesVolumenForm::ShowColumns() {
  for (ui::TOvcArrayEditor* a : {ArrayDesde, ArrayHasta, ArrayResult}) {
    const int column = ui::TagOf(a);
    for (int r = 0; r < shell::kRangeRows; ++r) {
      const auto row = static_cast<std::size_t>(r);
      a->SetValue(r, column == 0 ? FShown.Desde[row] : column == 1 ? FShown.Hasta[row] : FShown.Resultado[row]);
    }
  }
}

QString TQuenzComisionesVolumenForm::ArrayDesdeGetItem(const QObject* Editor, int Row) const {
  if (Editor == ConstArray) return QString::fromLatin1(kDashRow);
  const auto* a = qobject_cast<const ui::TOvcArrayEditor*>(Editor);
  if (a == nullptr || Row < 0 || Row >= shell::kRangeRows) return {};
  const auto row = static_cast<std::size_t>(Row);
  const int column = ui::TagOf(Editor);
  return a->FormatValue(column == 0 ? FShown.Desde[row] : column == 1 ? FShown.Hasta[row] : FShown.Resultado[row]);
}

}  // namespace tarvel::inventory

#include "moc_QuenzComisionesVolumenForm.cpp"
