#include "app/inventory/ui/QuenzCostosForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <cstring>

#include "app/inventory/core/ItemLists.h"
#include "app/inventory/ui/CostControls.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/ui/ItemListWindows.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "ui_QuenzCostosForm.h"

namespace tarvel::inventory {

namespace {

namespace RC = shell::RegCostos;

bool HasPercent(const QLineEdit* Edit) { return Edit->text().contains(QLatin1Char('%')); }

}  // namespace

TQuenzCostosForm::TQuenzCostosForm(QWidget* owner) : shell::TEForm(owner) {}

void TQuenzCostosForm::BuildForm() {
  Ui::TQuenzCostosForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  GroupBox2 = resource.GroupBox2;
  GroupBoxImpuestos = resource.GroupBoxImpuestos;
  GroupBox3 = resource.GroupBox3;
  GroupBox4 = resource.GroupBox4;
  CostoAnterior = resource.CostoAnterior;
  CostoActual = resource.CostoActual;
  CostoPromedio = resource.CostoPromedio;
  Costo_Ajustado = resource.Costo_Ajustado;
  EditCostoReferencia = resource.EditCostoReferencia;
  MontoImpuesto1 = resource.MontoImpuesto1;
  MontoImpuesto2 = resource.MontoImpuesto2;
  CostoImportadoAnterior = resource.CostoImportadoAnterior;
  CostoPromedioImportado = resource.CostoPromedioImportado;
  CostoFobImportado = resource.CostoFobImportado;
  LUtilidadAnterior = resource.LUtilidadAnterior;
  LUtilidadActual = resource.LUtilidadActual;
  LUtilidadPromedio = resource.LUtilidadPromedio;
  LUtilidadReposicion = resource.LUtilidadReposicion;
  LabelMoneda = resource.LabelMoneda;
  FactorMoneda = resource.FactorMoneda;
  Label_NuevoCosto = resource.Label_NuevoCosto;
  B_Importacion019 = resource.B_Importacion019;
  B_Referencia019 = resource.B_Referencia019;
  B_Compuesto020 = resource.B_Compuesto020;
  B_Aceptar001 = resource.B_Aceptar001;
  B_ImportadoAceptar001 = resource.B_ImportadoAceptar001;
  B_Recalculo021 = resource.B_Recalculo021;
  PageControl1 = resource.PageControl1;
  CheckExcento1 = resource.CheckExcento1;
  CheckExcento2 = resource.CheckExcento2;
  CheckPercibido = resource.CheckPercibido;
  EditVencimiento = resource.EditVencimiento;
  EditLote = resource.EditLote;
  PanelImportado = resource.PanelImportado;
  for (int n = 1; n <= 6; ++n) {
    TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
    const QString k = QString::number(n);
    l.Page = findChild<QWidget*>(QStringLiteral("TabSheet") + k);
    l.Utilidad = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("UtilidadRealPrecio") + k);
    l.SinImpuesto = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("SinImpuestoPrecio") + k);
    l.Impuesto1 = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("Impuesto1Precio") + k);
    l.Impuesto2 = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("Impuesto2Precio") + k);
    l.Total = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("TotalPrecio") + k);
    l.TotalFuerte = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("TotalFuerte") + k);
    l.UtilidadI = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("UtilidadIPrecio") + k);
    l.Importado = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("ImportadoPrecio") + k);
    l.TipoRedondeo = findChild<QComboBox*>(QStringLiteral("TipoRedondeo") + k);
    l.PorcentUt = findChild<QLabel*>(QStringLiteral("Label_PorcentUt") + k);
    l.LabelImportado = findChild<QLabel*>(QStringLiteral("LabelImportado") + k);
  }
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(B_Importacion019, &QPushButton::clicked, this, [this] { ShowImportPanel(); });
  connect(B_Referencia019, &QPushButton::clicked, this, [this] { ShowImportPanel(); });
  connect(B_ImportadoAceptar001, &QPushButton::clicked, this, [this] { HideImportPanel(); });
  connect(B_Compuesto020, &QPushButton::clicked, this, [this] { ShowParts(); });
  connect(CostoAnterior, &QLineEdit::editingFinished, this, [this] { CostoAnteriorExit(); });
  connect(CostoPromedio, &QLineEdit::editingFinished, this, [this] { RefreshCostLabels(); });
}

void TQuenzCostosForm::FormCreate() {
  BuildForm();
  shell::TEForm::FormCreate();
  std::array<std::string, 6> names = shell::LabelCaptions();
  bool any = false;
  for (const std::string& n : names) any = any || !n.empty();
  if (!any) names[0] = "Precio 1";
  FNivelDePagina.clear();
  for (int n = 1; n <= 6; ++n) {
    const std::string& name = names[static_cast<std::size_t>(n - 1)];
    TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
    PageControl1->setTabText(PageControl1->indexOf(l.Page), CostText(shell::StripTrailingColon(name)));
    if (auto* total = qobject_cast<QLabel*>(RowPart(l.Total, "Label"))) total->setText(CostText(name));
    if (!name.empty()) FNivelDePagina.push_back(n);
  }
  const auto& common = shell::CommonSettings();
  const auto& session = shell::SessionSettings();
  const bool on2 = shell::DataSettings().ActivarImpuesto2;
  SetCostEdit(MontoImpuesto1, common.Tax1Active ? shell::CurrFromReal(common.Tax1Value) : 0, common.Tax1IsPercentage);
  SetCostEdit(MontoImpuesto2, on2 ? shell::CurrFromReal(session.MontoImpuesto2) : 0, session.Impuesto2Porcentaje);
  if (session.UtilidadEnPorcentaje)
    for (TLevelControls& l : Levels) {
      l.Utilidad->SetPorcent(entry::TPorcent::Porcentaje);
      l.UtilidadI->SetPorcent(entry::TPorcent::Porcentaje);
    }
  for (TLevelControls& l : Levels) l.Total->setReadOnly(false);
  CheckExcento1->setText(CostText(session.EtiquetaExento));
  CheckExcento2->setText(CostText(session.EtiquetaExento));
}

// ---- loading

void TQuenzCostosForm::LoadCostos(TTarvelTable* Items, const std::uint8_t* Record) {
  if (Items != nullptr) FTablaItems = Items;
  std::memcpy(FRecord.data(), Record, FRecord.size());
  FSinRecalculo = false;
  const QSignalBlocker block1(CheckExcento1), block2(CheckExcento2), block3(MontoImpuesto1), block4(MontoImpuesto2);
  const std::uint8_t* r = FRecord.data();
  SetCostEdit(CostoAnterior, shell::GetCurrency(r, RC::CostoAnterior));
  SetCostEdit(CostoImportadoAnterior, shell::GetCurrency(r, RC::CostoImportadoAnterior));
  SetCostEdit(CostoActual, shell::GetCurrency(r, RC::CostoActual));
  SetCostEdit(CostoFobImportado, shell::GetCurrency(r, RC::CostoFobImportado));
  SetCostEdit(CostoPromedio, shell::GetCurrency(r, RC::CostoPromedio));
  SetCostEdit(CostoPromedioImportado, shell::GetCurrency(r, RC::CostoPromedioImportado));
  SetCostEdit(Costo_Ajustado, shell::CurrFromReal(shell::GetDouble(r, RC::CostoAjustado)));
  CheckPercibido->setChecked(shell::GetFlag(r, RC::Percibido));

  const TShownCosts shown = LoadShownCosts(r, FNivelDePagina);
  SetCostEdit(MontoImpuesto1, shown.Tax1.Rate, shown.Tax1.Percent);
  SetCostEdit(MontoImpuesto2, shown.Tax2.Rate, shown.Tax2.Percent);
  CheckExcento1->setChecked(shown.Tax1.Exempt);
  CheckExcento2->setChecked(shown.Tax2.Exempt);

  const double expiry = shell::GetDouble(r, RC::Vencimiento);
  EditVencimiento->setText(expiry > 0 ? CostText(FormatDateTime(GetFormatSettings().ShortDateFormat, expiry)) : QString());
  EditLote->setText(CostText(shell::GetLote(r)));

  for (int n : FNivelDePagina) LoadNivel(n, shown.Levels[static_cast<std::size_t>(n - 1)]);
  FSinRecalculo = true;
  CostoAnteriorExit();
}

void TQuenzCostosForm::LoadNivel(int Level, const TShownLevel& Shown) {
  TLevelControls& l = Levels[static_cast<std::size_t>(Level - 1)];
  l.Utilidad->clear();
  l.Utilidad->SetDecimales(shell::CommonSettings().PercentageDecimals);
  SetCostEdit(l.Utilidad, Shown.Utilidad, Shown.UtilidadPorcentaje);
  SetCostEdit(l.UtilidadI, Shown.UtilidadI, Shown.UtilidadIPorcentaje);
  SetCostEdit(l.SinImpuesto, Shown.SinImpuesto);
  SetCostEdit(l.Impuesto1, Shown.Impuesto1);
  SetCostEdit(l.Impuesto2, Shown.Impuesto2);
  SetCostEdit(l.Total, Shown.Total);
  SetCostEdit(l.Importado, Shown.Importado);
  {
    const QSignalBlocker block(l.TipoRedondeo);
    l.TipoRedondeo->setCurrentIndex(Shown.TipoRedondeo >= 0 && Shown.TipoRedondeo < l.TipoRedondeo->count()
                                        ? Shown.TipoRedondeo
                                        : 0);
  }
  SetCostEdit(l.TotalFuerte, Shown.TotalFuerte);
}

void TQuenzCostosForm::CostoAnteriorExit() {
  SetCostEdit(CostoAnterior, CostoAnterior->InitText());
  RecalcNiveles();
  RefreshCostLabels();
}

void TQuenzCostosForm::RecalcNiveles() {
  if (FSinRecalculo) return;
  const TTaxEntry tax1{MontoImpuesto1->InitText(), HasPercent(MontoImpuesto1), CheckExcento1->isChecked()};
  const TTaxEntry tax2{MontoImpuesto2->InitText(), HasPercent(MontoImpuesto2), CheckExcento2->isChecked()};
  try {
    for (int n : FNivelDePagina) {
      TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
      const Currency price = l.SinImpuesto->InitText();
      const Currency t1 = LevelTaxAmount(tax1, price), t2 = LevelTaxAmount(tax2, price);
      SetCostEdit(l.Impuesto1, t1);
      SetCostEdit(l.Impuesto2, t2);
      SetCostEdit(l.Total, AdjustedTotal(price, t1, t2, FTotalFijado[static_cast<std::size_t>(n - 1)]));
      FUtilidadCambiada[static_cast<std::size_t>(n - 1)] = false;
      RefreshProfitLabel(n);
    }
  } catch (...) {
  }
}

int TQuenzCostosForm::ActiveLevel() const {
  QWidget* page = PageControl1->currentWidget();
  for (int n = 1; n <= 6; ++n)
    if (Levels[static_cast<std::size_t>(n - 1)].Page == page) return n;
  return FNivelDePagina.empty() ? 1 : FNivelDePagina.front();
}

void TQuenzCostosForm::RefreshProfitLabel(int Level) {
  TLevelControls& l = Levels[static_cast<std::size_t>(Level - 1)];
  l.PorcentUt->setText(CostText(ProfitLabelText(HasPercent(l.Utilidad), l.SinImpuesto->InitText(), CostoPromedio->InitText())));
}

void TQuenzCostosForm::RefreshCostLabels() {
  const Currency price = Levels[static_cast<std::size_t>(ActiveLevel() - 1)].SinImpuesto->InitText();
  LUtilidadAnterior->setText(CostText(CostProfitText(price, CostoAnterior->InitText())));
  LUtilidadActual->setText(CostText(CostProfitText(price, CostoActual->InitText())));
  LUtilidadPromedio->setText(CostText(CostProfitText(price, CostoPromedio->InitText())));
  LUtilidadReposicion->setText(Costo_Ajustado->isVisibleTo(this) ? CostText(CostProfitText(price, Costo_Ajustado->InitText()))
                                                                 : QString());
}

// ---- showing

bool TQuenzCostosForm::TieneArchivoConversion() { return ConversionMarkerExists(); }

void TQuenzCostosForm::FormShow() {
  FShownFlag = false;
  shell::TEForm::FormShow();
  const auto& common = shell::CommonSettings();
  const auto& session = shell::SessionSettings();
  const bool on1 = common.Tax1Active, on2 = shell::DataSettings().ActivarImpuesto2;
  try {
    // 1, 2: the buttons.
    const bool composite = FClasificacion == 2;
    B_Compuesto020->setVisible(composite);
    B_Compuesto020->setEnabled(composite);
    if (composite) {
      CostoPromedio->setReadOnly(true);
      CostoPromedio->SetShowButton(false);
    }
    const bool currencies = session.FlagMonedas && !session.MonedaDefecto.empty();
    B_Importacion019->setVisible(FMonedaExtranjera && currencies);
    B_Importacion019->setEnabled(FMonedaExtranjera && currencies);
    // 3: groups and costs.
    GroupBoxImpuestos->setVisible(on1 || on2);
    GroupBoxImpuestos->setEnabled(false);
    for (QWidget* w : {CostoAnterior, CostoActual, CostoPromedio, Costo_Ajustado}) SetControlEnabled(w, false);
    const bool replacement = FClasificacion == 0 || FClasificacion == 3;
    PlaceEditRow(Costo_Ajustado, Costo_Ajustado->y(), replacement);
    LUtilidadReposicion->setVisible(replacement);
    // 4: the tax group's rows.
    const int tops[] = {32, 76, 120, 164, 208};
    int row = 0;
    auto taxRow = [&](QWidget* edit, QCheckBox* exempt, bool active) {
      PlaceEditRow(edit, tops[row], active);
      exempt->setVisible(active);
      if (active) exempt->move(exempt->x(), tops[row] + 2), ++row;
    };
    taxRow(MontoImpuesto1, CheckExcento1, on1);
    taxRow(MontoImpuesto2, CheckExcento2, on2);
    PlaceEditRow(EditVencimiento, tops[row], FConLote);
    if (FConLote) ++row;
    PlaceEditRow(EditLote, tops[row], EditVencimiento->isVisibleTo(this));
    if (EditLote->isVisibleTo(this)) ++row;
    EditLote->setMaxLength(session.LongitudLote);
    CheckPercibido->setVisible(!FConLote);
    if (!FConLote) CheckPercibido->move(CheckPercibido->x(), tops[row] + 2);
    // 5: the levels' rows.
    const bool before2008 = BeforeRedenomination();
    for (int n : FNivelDePagina) {
      TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
      const int levelTops[] = {48, 80, 112, 144, 176};
      int k = 0;
      const bool fuerte = before2008 && FSoloConsulta &&
                          (n != 1 || (!common.SimulationMode && !TieneArchivoConversion()));
      const std::pair<QWidget*, bool> rows[] = {
          {l.SinImpuesto, on1 || on2}, {l.Impuesto1, on1}, {l.Impuesto2, on2}, {l.Total, true}, {l.TotalFuerte, fuerte}};
      for (const auto& [edit, visible] : rows) {
        PlaceEditRow(edit, visible ? levelTops[k] : 0, visible);
        if (visible) ++k;
        else if (n == 1 && !FLaidOut) FHiddenHeight += edit->height() + 9;
      }
      PlaceEditRow(l.TipoRedondeo, k < 5 ? levelTops[k] : 208, true);
      l.Utilidad->SetDecimales(common.PercentageDecimals);
      if (auto* t1 = qobject_cast<QLabel*>(RowPart(l.Impuesto1, "Label"))) t1->setText(CostText(session.NombreImpuesto1));
      if (auto* t2 = qobject_cast<QLabel*>(RowPart(l.Impuesto2, "Label"))) t2->setText(CostText(session.NombreImpuesto2));
      for (QWidget* w : std::initializer_list<QWidget*>{l.Utilidad, l.SinImpuesto, l.Impuesto1, l.Impuesto2, l.Total,
                                                       l.TotalFuerte, l.TipoRedondeo})
        SetControlEnabled(w, !FSoloConsulta && w != l.TotalFuerte);
      RefreshProfitLabel(n);
      if (FOcultarUtilidad) {
        l.Utilidad->setVisible(false);
        if (QWidget* s = RowPart(l.Utilidad, "Shape")) s->setVisible(false);
        if (QWidget* s = RowPart(l.Utilidad, "Label")) s->setVisible(false);
        l.PorcentUt->setVisible(false);
      }
    }
    // 6: pages without a caption go; the buttons on page 1.
    for (int i = PageControl1->count() - 1; i >= 0; --i)
      if (PageControl1->tabText(i).isEmpty()) {
        QWidget* page = PageControl1->widget(i);
        PageControl1->removeTab(i);
        page->hide();
      }
    PageControl1->setCurrentIndex(0);
    PageChanged();
    // 7: the first time only, the hidden rows' height.
    if (!FLaidOut) {
      FLaidOut = true;
      PageControl1->resize(PageControl1->width(), PageControl1->height() - FHiddenHeight);
      if (on1 || on2)
        resize(width(), height() - FHiddenHeight);
      else
        resize(width(), height() + EditCostoReferencia->height() - FHiddenHeight + 15);
    }
  } catch (...) {
  }
  // 8: always.
  FShownFlag = true;
  if (FOcultarUtilidad) SetupSinCostos();
  if (Levels[0].TotalFuerte->isVisibleTo(this)) {
    resize(width(), height() + 30);
    PageControl1->resize(PageControl1->width(), PageControl1->height() + 30);
    PageChanged();
  }
  // The import panel opens centred in the window: the window holds it.
  if (B_Importacion019->isVisibleTo(this)) {
    LayoutImportRows();
    const int grow = PanelImportado->height() + 16 - height();
    if (grow > 0) {
      resize(width(), height() + grow);
      PageControl1->resize(PageControl1->width(), PageControl1->height() + grow);
    }
  }
}

void TQuenzCostosForm::SetupSinCostos() {
  GroupBox2->setVisible(false);
  GroupBoxImpuestos->move(PageControl1->x() + PageControl1->width() + 6, GroupBox2->y());
  const int shift = GroupBox2->height() + 4;
  PageControl1->move(PageControl1->x(), PageControl1->y() - shift);
  PageChanged();
  for (QPushButton* b : {B_Compuesto020, B_Importacion019}) {
    b->setParent(GroupBoxImpuestos->parentWidget());
    b->move(GroupBoxImpuestos->x() + 8, 120 + (b == B_Importacion019 ? 30 : 0));
    b->setVisible(b == B_Compuesto020 ? FClasificacion == 2 : B_Importacion019->isEnabled());
  }
  GroupBox3->setVisible(false);
  GroupBox4->move(GroupBox3->pos());
  resize(width(), height() - shift);
}

void TQuenzCostosForm::PageChanged() {
  // "&Aceptar" sits on the active page, under its rounding row.
  if (QWidget* page = PageControl1->currentWidget()) {
    int top = 0;
    for (const TLevelControls& l : Levels)
      if (l.Page == page && l.TipoRedondeo) top = l.TipoRedondeo->y() + l.TipoRedondeo->height() + 10;
    if (B_Aceptar001->parentWidget() != page) B_Aceptar001->setParent(page);
    B_Aceptar001->move(110, top);
    B_Aceptar001->show();
  }
  RefreshCostLabels();
}

// ---- the import panel, the parts and closing

void TQuenzCostosForm::LayoutImportRows() {
  if (FImportRowsLaidOut) return;
  int hidden = 0;
  const std::array<std::string, 6>& names = shell::LabelCaptions();
  for (int n = 1; n <= 6; ++n) {
    TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
    const std::string& name = names[static_cast<std::size_t>(n - 1)];
    const bool shown = !name.empty() || (n == 1 && FNivelDePagina == std::vector<int>{1});
    l.UtilidadI->setVisible(shown && !FOcultarUtilidad);
    l.Importado->setVisible(shown);
    l.LabelImportado->setVisible(shown);
    if (!shown) hidden += 36;
    const std::string title = name.empty() ? "Precio " + std::to_string(n) : name;
    l.LabelImportado->setText(CostText(title));
    l.UtilidadI->setToolTip(CostText("Indique utilidad (" + shell::SessionSettings().NombreMoneda + " o %) para " + title));
  }
  // The shown rows stack from the top of the rows.
  int y = 112;
  for (TLevelControls& l : Levels) {
    if (!l.Importado->isVisibleTo(PanelImportado)) continue;
    for (QWidget* w : std::initializer_list<QWidget*>{l.UtilidadI, l.Importado}) w->move(w->x(), y);
    l.LabelImportado->move(l.LabelImportado->x(), y + 2);
    y += 36;
  }
  PanelImportado->resize(PanelImportado->width(), 380 - hidden);
  B_ImportadoAceptar001->move(B_ImportadoAceptar001->x(), PanelImportado->height() - 40);
  B_Recalculo021->move(B_Recalculo021->x(), PanelImportado->height() - 40);
  FImportRowsLaidOut = true;
}

void TQuenzCostosForm::ShowNivelesPrecio(bool Show) {
  if (!Show)
    for (int n = 2; n <= 6; ++n) {
      TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
      const int i = PageControl1->indexOf(l.Page);
      if (i >= 0) PageControl1->setTabText(i, QString());
    }
  const std::array<std::string, 6>& names = shell::LabelCaptions();
  for (int n = 2; n <= 6; ++n) {
    TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
    const bool shown = Show && !names[static_cast<std::size_t>(n - 1)].empty();
    l.UtilidadI->setVisible(shown && !FOcultarUtilidad);
    l.Importado->setVisible(shown);
    l.LabelImportado->setVisible(shown);
  }
  if (!Show) FNivelDePagina = {1};
  FImportRowsLaidOut = true;
}

void TQuenzCostosForm::ShowImportPanel() {
  for (QWidget* w : {static_cast<QWidget*>(PageControl1), static_cast<QWidget*>(GroupBoxImpuestos),
                     static_cast<QWidget*>(GroupBox2)})
    w->setEnabled(false);
  LayoutImportRows();
  PanelImportado->move((width() - PanelImportado->width()) / 2, (height() - PanelImportado->height()) / 2);
  for (TLevelControls& l : Levels) {
    l.UtilidadI->SetDecimales(shell::CommonSettings().PercentageDecimals);
    SetControlEnabled(l.UtilidadI, false);
    SetControlEnabled(l.Importado, false);
  }
  for (QWidget* w : {CostoImportadoAnterior, CostoPromedioImportado, CostoFobImportado}) SetControlEnabled(w, false);
  B_ImportadoAceptar001->setVisible(true);
  B_Recalculo021->setEnabled(false);
  LabelMoneda->setText(CostText(FDescripcionMoneda));
  FactorMoneda->setText(CostText(shell::CurrToStr(FFactorMoneda)));
  PanelImportado->setVisible(true);
  PanelImportado->raise();
}

void TQuenzCostosForm::HideImportPanel() {
  PanelImportado->setVisible(false);
  for (QWidget* w : {static_cast<QWidget*>(PageControl1), static_cast<QWidget*>(GroupBox2)}) w->setEnabled(true);
}

void TQuenzCostosForm::ShowParts() {
  auto* parts = dynamic_cast<ui::TForm*>(FParts);
  if (parts == nullptr) return;
  FParts->Configure(shell::CompositePartsSettings(shell::GetCodigo(FRecord.data()), FOcultarUtilidad, FSoloConsulta,
                                                  FCodigoTitulo, FDescripcionTitulo));
  parts->ShowModal();
}

bool TQuenzCostosForm::ValidaPercibido() {
  if (!CheckPercibido->isChecked()) return true;
  bool rated = false;
  for (ui::TQuenzNumberEdit* e : {MontoImpuesto1, MontoImpuesto2})
    rated = rated || (e->isVisibleTo(this) && GroupBoxImpuestos->isVisibleTo(this) && e->InitText() > 0);
  if (!rated) return true;
  shell::ShowMessageDialog(kPercibidoError, shell::TMessageKind::Error, shell::kButtonOK);
  return false;
}

void TQuenzCostosForm::FormCloseQuery(bool& canClose) {
  shell::TEForm::FormCloseQuery(canClose);
  if (!canClose) return;
  if (PanelImportado->isVisible()) {
    canClose = false;
    return;
  }
  // The check serves windows whose entries can clear the rate; a view-only
  // window closes.
  if (!FSoloConsulta) canClose = ValidaPercibido();
}

// ---- the openers' settings

void TQuenzCostosForm::SetDocumentLineCosts(const shell::TLineCosts& Costs) {
  SetCaption(CostText(Costs.Caption));
  FConLote = Costs.ConLote;
  ShowNivelesPrecio(!FConLote);
  Label_NuevoCosto->setText(CostText(Costs.NuevoCostoLabel));
  FSoloConsulta = true;
  shell::TRegCostosBuffer record{};
  std::memcpy(record.data(), Costs.CostRecord.data(), std::min(record.size(), Costs.CostRecord.size()));
  LoadCostos(Costs.Items, record.data());
}

void TQuenzCostosForm::SetItemCosts(const shell::TItemCostsSettings& Settings) {
  if (!Settings.Caption.empty()) SetCaption(CostText(Settings.Caption));
  FClasificacion = Settings.Clasificacion;
  FOcultarUtilidad = Settings.OcultarUtilidad;
  FCodigoTitulo = Settings.CodigoTitulo;
  FDescripcionTitulo = Settings.DescripcionTitulo;
  FMonedaExtranjera = Settings.MonedaExtranjera;
  FFactorMoneda = Settings.FactorMoneda;
  FDescripcionMoneda = Settings.DescripcionMoneda;
  FSoloConsulta = Settings.SoloConsulta;
  FManejoInventario = Settings.ManejoInventario;
  if (Settings.TablaItems != nullptr) FTablaItems = Settings.TablaItems;
  FParts = Settings.Parts;
}

Currency TQuenzCostosForm::CostoPromedioValue() const { return CostoPromedio->InitText(); }

}  // namespace tarvel::inventory

#include "moc_QuenzCostosForm.cpp"
