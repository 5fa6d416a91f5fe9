/*
 * Displays an item's costs and, on a page for each price level in use, its prices, taxes and
 * profit. FormCreate fills Levels and FNivelDePagina, the list of levels in use, on which loading,
 * recalculation and layout depend. The openers' settings and LoadCostos then fill the window, and
 * FormShow lays out the rows according to active taxes, lot handling, read-only mode and hidden
 * profits. The accept button and the cost labels follow the active page. An import panel can open
 * over the window and holds back closing until it is dismissed.
 */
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

// The percent sign in the text is what separates a rate from an amount, since the number read from
// the entry does not carry it.
bool HasPercent(const QLineEdit* Edit) { return Edit->text().contains(QLatin1Char('%')); }

}  // namespace

TQuenzCostosForm::TQuenzCostosForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzCostosForm>()) {}

TQuenzCostosForm::~TQuenzCostosForm() = default;

void TQuenzCostosForm::BuildForm() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  for (int n = 1; n <= 6; ++n) {
    TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
    const QString k = QString::number(n);
    // Controls are found by name plus level number, "TabSheet1" to "TabSheet6" and so on, so the
    // form file must keep this pattern. The compiler does not notice a renamed control: findChild
    // simply returns null for it.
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
  // Connected after Levels is filled, because PageChanged and the cost labels read it.
  connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(ui->B_Importacion019, &QPushButton::clicked, this, [this] { ShowImportPanel(); });
  connect(ui->B_Referencia019, &QPushButton::clicked, this, [this] { ShowImportPanel(); });
  connect(ui->B_ImportadoAceptar001, &QPushButton::clicked, this, [this] { HideImportPanel(); });
  connect(ui->B_Compuesto020, &QPushButton::clicked, this, [this] { ShowParts(); });
  connect(ui->CostoAnterior, &QLineEdit::editingFinished, this, [this] { CostoAnteriorExit(); });
  connect(ui->CostoPromedio, &QLineEdit::editingFinished, this, [this] { RefreshCostLabels(); });
}

void TQuenzCostosForm::FormCreate() {
  BuildForm();
  shell::TEForm::FormCreate();
  std::array<std::string, 6> names = shell::LabelCaptions();
  bool any = false;
  for (const std::string& n : names) any = any || !n.empty();
  // With no caption configured at all, level 1 still gets one, so FNivelDePagina ends up with at
  // least one level and the window with at least one page.
  if (!any) names[0] = "Precio 1";
  FNivelDePagina.clear();
  for (int n = 1; n <= 6; ++n) {
    const std::string& name = names[static_cast<std::size_t>(n - 1)];
    TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
    ui->PageControl1->setTabText(ui->PageControl1->indexOf(l.Page), CostText(shell::StripTrailingColon(name)));
    if (auto* total = qobject_cast<QLabel*>(RowPart(l.Total, "Label"))) total->setText(CostText(name));
    // A level without a caption is left out here, and FormShow removes its page because the tab
    // text is empty. Captions on levels 1 and 3 alone give the list {1, 3}.
    if (!name.empty()) FNivelDePagina.push_back(n);
  }
  const auto& common = shell::CommonSettings();
  const auto& session = shell::SessionSettings();
  const bool on2 = shell::DataSettings().ActivarImpuesto2;
  // Starting values until a record arrives; an inactive tax shows 0. LoadCostos overwrites both
  // entries with the rates worked out from the record.
  SetCostEdit(ui->MontoImpuesto1, common.Tax1Active ? shell::CurrFromReal(common.Tax1Value) : 0,
              common.Tax1IsPercentage);
  SetCostEdit(ui->MontoImpuesto2, on2 ? shell::CurrFromReal(session.MontoImpuesto2) : 0, session.Impuesto2Porcentaje);
  if (session.UtilidadEnPorcentaje)
    for (TLevelControls& l : Levels) {
      l.Utilidad->SetPorcent(entry::TPorcent::Porcentaje);
      l.UtilidadI->SetPorcent(entry::TPorcent::Porcentaje);
    }
  for (TLevelControls& l : Levels) l.Total->setReadOnly(false);
  ui->CheckExcento1->setText(CostText(session.EtiquetaExento));
  ui->CheckExcento2->setText(CostText(session.EtiquetaExento));
}

// ---- loading

void TQuenzCostosForm::LoadCostos(TTarvelTable* Items, const std::uint8_t* Record) {
  // A null table keeps the one set earlier.
  if (Items != nullptr) FTablaItems = Items;
  // Copies a full buffer, so Record must point to at least FRecord.size() bytes. ShowParts later
  // takes the item code from this copy.
  std::memcpy(FRecord.data(), Record, FRecord.size());
  FSinRecalculo = false;
  // The blockers last until the method returns, so filling the tax entries and ticking the
  // exemptions does not set off change handlers halfway through the load.
  const QSignalBlocker block1(ui->CheckExcento1), block2(ui->CheckExcento2), block3(ui->MontoImpuesto1),
      block4(ui->MontoImpuesto2);
  const std::uint8_t* r = FRecord.data();
  SetCostEdit(ui->CostoAnterior, shell::GetCurrency(r, RC::CostoAnterior));
  SetCostEdit(ui->CostoImportadoAnterior, shell::GetCurrency(r, RC::CostoImportadoAnterior));
  SetCostEdit(ui->CostoActual, shell::GetCurrency(r, RC::CostoActual));
  SetCostEdit(ui->CostoFobImportado, shell::GetCurrency(r, RC::CostoFobImportado));
  SetCostEdit(ui->CostoPromedio, shell::GetCurrency(r, RC::CostoPromedio));
  SetCostEdit(ui->CostoPromedioImportado, shell::GetCurrency(r, RC::CostoPromedioImportado));
  SetCostEdit(ui->Costo_Ajustado, shell::CurrFromReal(shell::GetDouble(r, RC::CostoAjustado)));
  ui->CheckPercibido->setChecked(shell::GetFlag(r, RC::Percibido));

  const TShownCosts shown = LoadShownCosts(r, FNivelDePagina);
  SetCostEdit(ui->MontoImpuesto1, shown.Tax1.Rate, shown.Tax1.Percent);
  SetCostEdit(ui->MontoImpuesto2, shown.Tax2.Rate, shown.Tax2.Percent);
  ui->CheckExcento1->setChecked(shown.Tax1.Exempt);
  ui->CheckExcento2->setChecked(shown.Tax2.Exempt);

  // An expiry of zero or less counts as no date and leaves the entry blank.
  const double expiry = shell::GetDouble(r, RC::Vencimiento);
  ui->EditVencimiento->setText(expiry > 0 ? CostText(FormatDateTime(GetFormatSettings().ShortDateFormat, expiry))
                                          : QString());
  ui->EditLote->setText(CostText(shell::GetLote(r)));

  // shown.Levels is indexed by level number less 1, not by position in FNivelDePagina: for the
  // list {1, 3} the second pass reads element 2.
  for (int n : FNivelDePagina) LoadNivel(n, shown.Levels[static_cast<std::size_t>(n - 1)]);
  // Raised before CostoAnteriorExit so that its call to RecalcNiveles returns at once: the level
  // amounts stay as loaded, and only the previous cost's text and the profit labels are refreshed.
  // The flag stays set after the load.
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
    // A stored rounding type outside the combo's items falls back to item 0; with four items, both
    // 4 and -1 select 0. The blocker keeps this from looking like a choice by the user.
    l.TipoRedondeo->setCurrentIndex(Shown.TipoRedondeo >= 0 && Shown.TipoRedondeo < l.TipoRedondeo->count()
                                        ? Shown.TipoRedondeo
                                        : 0);
  }
  SetCostEdit(l.TotalFuerte, Shown.TotalFuerte);
}

void TQuenzCostosForm::CostoAnteriorExit() {
  // Writes the parsed value back, so that the entry shows the number that will be used rather than
  // the text as typed.
  SetCostEdit(ui->CostoAnterior, ui->CostoAnterior->InitText());
  RecalcNiveles();
  RefreshCostLabels();
}

void TQuenzCostosForm::RecalcNiveles() {
  // LoadCostos leaves this flag set, so the call it makes through CostoAnteriorExit changes no
  // level.
  if (FSinRecalculo) return;
  // Both tax entries are read once, before the loop, so that the levels are all worked out from
  // the same rates and exemptions.
  const TTaxEntry tax1{ui->MontoImpuesto1->InitText(), HasPercent(ui->MontoImpuesto1), ui->CheckExcento1->isChecked()};
  const TTaxEntry tax2{ui->MontoImpuesto2->InitText(), HasPercent(ui->MontoImpuesto2), ui->CheckExcento2->isChecked()};
  try {
    for (int n : FNivelDePagina) {
      TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
      // The price before tax is the starting point. Both taxes are computed from it, neither from
      // the other, and AdjustedTotal then combines the three with the level's FTotalFijado entry.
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

// Compares page pointers instead of using the tab index, because FormShow removes unused pages:
// with levels 1 and 3 in use, tab index 1 holds level 3. When no page matches, the first level in
// use stands in, or 1 if the list is empty, so callers can index Levels with the result less 1.
int TQuenzCostosForm::ActiveLevel() const {
  QWidget* page = ui->PageControl1->currentWidget();
  for (int n = 1; n <= 6; ++n)
    if (Levels[static_cast<std::size_t>(n - 1)].Page == page) return n;
  return FNivelDePagina.empty() ? 1 : FNivelDePagina.front();
}

void TQuenzCostosForm::RefreshProfitLabel(int Level) {
  TLevelControls& l = Levels[static_cast<std::size_t>(Level - 1)];
  // The label depends on the profit entry's percent sign, the price before tax and the average
  // cost, so it has to be refreshed when one of them is reloaded or recalculated.
  l.PorcentUt->setText(
      CostText(ProfitLabelText(HasPercent(l.Utilidad), l.SinImpuesto->InitText(), ui->CostoPromedio->InitText())));
}

void TQuenzCostosForm::RefreshCostLabels() {
  // The price comes from the active page, which is why PageChanged ends by calling this method.
  const Currency price = Levels[static_cast<std::size_t>(ActiveLevel() - 1)].SinImpuesto->InitText();
  ui->LUtilidadAnterior->setText(CostText(CostProfitText(price, ui->CostoAnterior->InitText())));
  ui->LUtilidadActual->setText(CostText(CostProfitText(price, ui->CostoActual->InitText())));
  ui->LUtilidadPromedio->setText(CostText(CostProfitText(price, ui->CostoPromedio->InitText())));
  // isVisibleTo(this) tells whether the entry would show once the window does, so it also works
  // before the window is on screen, when isVisible would be false. A hidden replacement cost
  // leaves its label blank.
  ui->LUtilidadReposicion->setText(ui->Costo_Ajustado->isVisibleTo(this)
                                       ? CostText(CostProfitText(price, ui->Costo_Ajustado->InitText()))
                                       : QString());
}

// ---- showing

bool TQuenzCostosForm::TieneArchivoConversion() { return ConversionMarkerExists(); }

void TQuenzCostosForm::FormShow() {
  // Lowered while the layout runs and raised again after it, even if one of the steps throws.
  FShownFlag = false;
  shell::TEForm::FormShow();
  const auto& common = shell::CommonSettings();
  const auto& session = shell::SessionSettings();
  const bool on1 = common.Tax1Active, on2 = shell::DataSettings().ActivarImpuesto2;
  try {
    // 1, 2: the buttons.
    const bool composite = FClasificacion == 2;
    ui->B_Compuesto020->setVisible(composite);
    ui->B_Compuesto020->setEnabled(composite);
    // Classification 2 offers the parts window, and its average cost cannot be typed over here.
    if (composite) {
      ui->CostoPromedio->setReadOnly(true);
      ui->CostoPromedio->SetShowButton(false);
    }
    // The import button needs three things: the currencies option, a default currency and the
    // opener's FMonedaExtranjera. SetupSinCostos later reads the button's enabled state to recover
    // this result.
    const bool currencies = session.FlagMonedas && !session.MonedaDefecto.empty();
    ui->B_Importacion019->setVisible(FMonedaExtranjera && currencies);
    ui->B_Importacion019->setEnabled(FMonedaExtranjera && currencies);
    // 3: groups and costs.
    ui->GroupBoxImpuestos->setVisible(on1 || on2);
    ui->GroupBoxImpuestos->setEnabled(false);
    for (QWidget* w : {ui->CostoAnterior, ui->CostoActual, ui->CostoPromedio, ui->Costo_Ajustado})
      SetControlEnabled(w, false);
    // Only classifications 0 and 3 show a replacement cost. RefreshCostLabels tests the entry's
    // visibility, so its label follows this choice.
    const bool replacement = FClasificacion == 0 || FClasificacion == 3;
    PlaceEditRow(ui->Costo_Ajustado, ui->Costo_Ajustado->y(), replacement);
    ui->LUtilidadReposicion->setVisible(replacement);
    // 4: the tax group's rows.
    const int tops[] = {32, 76, 120, 164, 208};
    // row moves on only past a row that is shown, so the visible ones close up without gaps. With
    // tax 1 off and tax 2 on, tax 2 takes 32 and, when there is a lot, the expiry date takes 76
    // and the lot 120. The lot rows and the Percibido box exclude each other, which keeps row
    // inside the array.
    int row = 0;
    auto taxRow = [&](QWidget* edit, QCheckBox* exempt, bool active) {
      PlaceEditRow(edit, tops[row], active);
      exempt->setVisible(active);
      if (active) exempt->move(exempt->x(), tops[row] + 2), ++row;
    };
    taxRow(ui->MontoImpuesto1, ui->CheckExcento1, on1);
    taxRow(ui->MontoImpuesto2, ui->CheckExcento2, on2);
    PlaceEditRow(ui->EditVencimiento, tops[row], FConLote);
    if (FConLote) ++row;
    PlaceEditRow(ui->EditLote, tops[row], ui->EditVencimiento->isVisibleTo(this));
    if (ui->EditLote->isVisibleTo(this)) ++row;
    ui->EditLote->setMaxLength(session.LongitudLote);
    ui->CheckPercibido->setVisible(!FConLote);
    if (!FConLote) ui->CheckPercibido->move(ui->CheckPercibido->x(), tops[row] + 2);
    // 5: the levels' rows.
    const bool before2008 = BeforeRedenomination();
    for (int n : FNivelDePagina) {
      TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
      const int levelTops[] = {48, 80, 112, 144, 176};
      // k counts the rows shown so far and picks the next position. With only tax 1 active and no
      // TotalFuerte, the price before tax sits at 48, the tax at 80, the total at 112 and the
      // rounding combo at 144. With all five rows shown the combo goes to 208.
      int k = 0;
      // This row needs both BeforeRedenomination and a read-only window. Level 1 has two further
      // conditions: simulation mode is off and the conversion marker does not exist.
      const bool fuerte = before2008 && FSoloConsulta &&
                          (n != 1 || (!common.SimulationMode && !TieneArchivoConversion()));
      const std::pair<QWidget*, bool> rows[] = {
          {l.SinImpuesto, on1 || on2}, {l.Impuesto1, on1}, {l.Impuesto2, on2}, {l.Total, true}, {l.TotalFuerte, fuerte}};
      for (const auto& [edit, visible] : rows) {
        PlaceEditRow(edit, visible ? levelTops[k] : 0, visible);
        // Hidden rows are measured on level 1 alone, and only before the first layout, because the
        // pages share one height. A hidden row adds its entry's height plus 9.
        if (visible) ++k;
        else if (n == 1 && !FLaidOut) FHiddenHeight += edit->height() + 9;
      }
      PlaceEditRow(l.TipoRedondeo, k < 5 ? levelTops[k] : 208, true);
      l.Utilidad->SetDecimales(common.PercentageDecimals);
      if (auto* t1 = qobject_cast<QLabel*>(RowPart(l.Impuesto1, "Label"))) t1->setText(CostText(session.NombreImpuesto1));
      if (auto* t2 = qobject_cast<QLabel*>(RowPart(l.Impuesto2, "Label"))) t2->setText(CostText(session.NombreImpuesto2));
      // TotalFuerte stays disabled even in an editable window; the other controls follow
      // FSoloConsulta.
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
    for (int i = ui->PageControl1->count() - 1; i >= 0; --i)
      if (ui->PageControl1->tabText(i).isEmpty()) {
        // The loop runs from the last tab down because removeTab shifts the tabs after the removed
        // one. Qt does not delete the page, so the pointers in Levels stay valid and the page only
        // needs hiding.
        QWidget* page = ui->PageControl1->widget(i);
        ui->PageControl1->removeTab(i);
        page->hide();
      }
    ui->PageControl1->setCurrentIndex(0);
    PageChanged();
    // 7: the first time only, the hidden rows' height.
    if (!FLaidOut) {
      // The sizes below are relative to the current ones, so a second pass would take the same
      // height off again.
      FLaidOut = true;
      ui->PageControl1->resize(ui->PageControl1->width(), ui->PageControl1->height() - FHiddenHeight);
      if (on1 || on2)
        resize(width(), height() - FHiddenHeight);
      else
        resize(width(), height() + ui->EditCostoReferencia->height() - FHiddenHeight + 15);
    }
  } catch (...) {
  }
  // 8: always.
  FShownFlag = true;
  // Has to follow the layout, since it reads the import button's enabled state set there and moves
  // groups relative to their present places.
  if (FOcultarUtilidad) SetupSinCostos();
  if (Levels[0].TotalFuerte->isVisibleTo(this)) {
    resize(width(), height() + 30);
    ui->PageControl1->resize(ui->PageControl1->width(), ui->PageControl1->height() + 30);
    PageChanged();
  }
  // The import panel opens centred in the window: the window holds it.
  if (ui->B_Importacion019->isVisibleTo(this)) {
    // Runs first because it fixes the panel's height. A panel of 380 in a window 330 high gives
    // 380 + 16 - 330 = 66, added to both the window and the page control; a window already tall
    // enough is left as it is.
    LayoutImportRows();
    const int grow = ui->PanelImportado->height() + 16 - height();
    if (grow > 0) {
      resize(width(), height() + grow);
      ui->PageControl1->resize(ui->PageControl1->width(), ui->PageControl1->height() + grow);
    }
  }
}

void TQuenzCostosForm::SetupSinCostos() {
  ui->GroupBox2->setVisible(false);
  // Hiding GroupBox2 does not change its geometry, so its top and height still serve to place the
  // tax group and to work out how far the pages move up.
  ui->GroupBoxImpuestos->move(ui->PageControl1->x() + ui->PageControl1->width() + 6, ui->GroupBox2->y());
  const int shift = ui->GroupBox2->height() + 4;
  ui->PageControl1->move(ui->PageControl1->x(), ui->PageControl1->y() - shift);
  PageChanged();
  for (QPushButton* b : {ui->B_Compuesto020, ui->B_Importacion019}) {
    // setParent hides a widget, so the visibility is set afresh below. The import button takes it
    // from its enabled flag, which FormShow set from the same condition, while the parts button
    // tests the classification again.
    b->setParent(ui->GroupBoxImpuestos->parentWidget());
    b->move(ui->GroupBoxImpuestos->x() + 8, 120 + (b == ui->B_Importacion019 ? 30 : 0));
    b->setVisible(b == ui->B_Compuesto020 ? FClasificacion == 2 : ui->B_Importacion019->isEnabled());
  }
  ui->GroupBox3->setVisible(false);
  ui->GroupBox4->move(ui->GroupBox3->pos());
  resize(width(), height() - shift);
}

void TQuenzCostosForm::PageChanged() {
  // "&Aceptar" sits on the active page, under its rounding row.
  if (QWidget* page = ui->PageControl1->currentWidget()) {
    int top = 0;
    for (const TLevelControls& l : Levels)
      if (l.Page == page && l.TipoRedondeo) top = l.TipoRedondeo->y() + l.TipoRedondeo->height() + 10;
    // Changing the parent hides the button, hence the show() below. The test avoids reparenting
    // when the button already sits on this page.
    if (ui->B_Aceptar001->parentWidget() != page) ui->B_Aceptar001->setParent(page);
    ui->B_Aceptar001->move(110, top);
    ui->B_Aceptar001->show();
  }
  RefreshCostLabels();
}

// ---- the import panel, the parts and closing

void TQuenzCostosForm::LayoutImportRows() {
  // The flag is also set by ShowNivelesPrecio, whose choice of rows would otherwise be worked out
  // again from the captions.
  if (FImportRowsLaidOut) return;
  int hidden = 0;
  const std::array<std::string, 6>& names = shell::LabelCaptions();
  for (int n = 1; n <= 6; ++n) {
    TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
    const std::string& name = names[static_cast<std::size_t>(n - 1)];
    // When no caption is configured, FormCreate invents one for level 1 in its own copy of the
    // list, so the name read here is still empty. The second test keeps that row shown.
    const bool shown = !name.empty() || (n == 1 && FNivelDePagina == std::vector<int>{1});
    l.UtilidadI->setVisible(shown && !FOcultarUtilidad);
    l.Importado->setVisible(shown);
    l.LabelImportado->setVisible(shown);
    // A missing level takes 36 pixels off the panel. With three captions, 3 x 36 = 108 is hidden,
    // so the panel is 380 - 108 = 272 high, its buttons sit at 232 and the rows at 112, 148 and
    // 184.
    if (!shown) hidden += 36;
    const std::string title = name.empty() ? "Precio " + std::to_string(n) : name;
    l.LabelImportado->setText(CostText(title));
    l.UtilidadI->setToolTip(CostText("Indique utilidad (" + shell::SessionSettings().NombreMoneda + " o %) para " + title));
  }
  // The shown rows stack from the top of the rows.
  int y = 112;
  for (TLevelControls& l : Levels) {
    // Importado decides whether a row counts, because FOcultarUtilidad can hide the profit entry
    // while the rest of the row stays.
    if (!l.Importado->isVisibleTo(ui->PanelImportado)) continue;
    for (QWidget* w : std::initializer_list<QWidget*>{l.UtilidadI, l.Importado}) w->move(w->x(), y);
    l.LabelImportado->move(l.LabelImportado->x(), y + 2);
    y += 36;
  }
  ui->PanelImportado->resize(ui->PanelImportado->width(), 380 - hidden);
  ui->B_ImportadoAceptar001->move(ui->B_ImportadoAceptar001->x(), ui->PanelImportado->height() - 40);
  ui->B_Recalculo021->move(ui->B_Recalculo021->x(), ui->PanelImportado->height() - 40);
  FImportRowsLaidOut = true;
}

void TQuenzCostosForm::ShowNivelesPrecio(bool Show) {
  // Empty tab texts are what makes FormShow remove these pages, so this has to happen before the
  // window is shown.
  if (!Show)
    for (int n = 2; n <= 6; ++n) {
      TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
      const int i = ui->PageControl1->indexOf(l.Page);
      if (i >= 0) ui->PageControl1->setTabText(i, QString());
    }
  const std::array<std::string, 6>& names = shell::LabelCaptions();
  for (int n = 2; n <= 6; ++n) {
    TLevelControls& l = Levels[static_cast<std::size_t>(n - 1)];
    const bool shown = Show && !names[static_cast<std::size_t>(n - 1)].empty();
    l.UtilidadI->setVisible(shown && !FOcultarUtilidad);
    l.Importado->setVisible(shown);
    l.LabelImportado->setVisible(shown);
  }
  // Narrows the levels for LoadCostos and FormShow, which go through this list, so it must be set
  // before the record is loaded.
  if (!Show) FNivelDePagina = {1};
  // Makes LayoutImportRows return at once, so the visibility set above is what the import panel
  // shows.
  FImportRowsLaidOut = true;
}

void TQuenzCostosForm::ShowImportPanel() {
  // With these three disabled the panel behaves as if it were modal, although it is only a child
  // of the same window.
  for (QWidget* w : {static_cast<QWidget*>(ui->PageControl1), static_cast<QWidget*>(ui->GroupBoxImpuestos),
                     static_cast<QWidget*>(ui->GroupBox2)})
    w->setEnabled(false);
  // Can change the panel's height, which the centring on the next line uses.
  LayoutImportRows();
  ui->PanelImportado->move((width() - ui->PanelImportado->width()) / 2, (height() - ui->PanelImportado->height()) / 2);
  for (TLevelControls& l : Levels) {
    l.UtilidadI->SetDecimales(shell::CommonSettings().PercentageDecimals);
    SetControlEnabled(l.UtilidadI, false);
    SetControlEnabled(l.Importado, false);
  }
  for (QWidget* w : {ui->CostoImportadoAnterior, ui->CostoPromedioImportado, ui->CostoFobImportado})
    SetControlEnabled(w, false);
  ui->B_ImportadoAceptar001->setVisible(true);
  ui->B_Recalculo021->setEnabled(false);
  ui->LabelMoneda->setText(CostText(FDescripcionMoneda));
  ui->FactorMoneda->setText(CostText(shell::CurrToStr(FFactorMoneda)));
  ui->PanelImportado->setVisible(true);
  ui->PanelImportado->raise();
}

void TQuenzCostosForm::HideImportPanel() {
  ui->PanelImportado->setVisible(false);
  // The tax group is not enabled again because FormShow keeps it disabled in every mode.
  for (QWidget* w : {static_cast<QWidget*>(ui->PageControl1), static_cast<QWidget*>(ui->GroupBox2)})
    w->setEnabled(true);
}

void TQuenzCostosForm::ShowParts() {
  // FParts is a plain pointer that this window does not delete, so the opener must keep the object
  // alive. It also has to be a ui::TForm to be shown; if it is null or something else, the button
  // does nothing.
  auto* parts = dynamic_cast<ui::TForm*>(FParts);
  if (parts == nullptr) return;
  FParts->Configure(shell::CompositePartsSettings(shell::GetCodigo(FRecord.data()), FOcultarUtilidad, FSoloConsulta,
                                                  FCodigoTitulo, FDescripcionTitulo));
  parts->ShowModal();
}

bool TQuenzCostosForm::ValidaPercibido() {
  if (!ui->CheckPercibido->isChecked()) return true;
  // A tax counts only if its entry and group are shown and its value is above 0, so a rate left in
  // a hidden entry does not raise the error. With the box ticked, a visible rate of 16 gives the
  // message and false, while a rate of 0 passes.
  bool rated = false;
  for (ui::TQuenzNumberEdit* e : {ui->MontoImpuesto1, ui->MontoImpuesto2})
    rated = rated || (e->isVisibleTo(this) && ui->GroupBoxImpuestos->isVisibleTo(this) && e->InitText() > 0);
  if (!rated) return true;
  shell::ShowMessageDialog(kPercibidoError, shell::TMessageKind::Error, shell::kButtonOK);
  return false;
}

void TQuenzCostosForm::FormCloseQuery(bool& canClose) {
  shell::TEForm::FormCloseQuery(canClose);
  if (!canClose) return;
  // The import panel has to be dismissed with its own button first, which also enables the pages
  // again.
  if (ui->PanelImportado->isVisible()) {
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
  // A line with a lot keeps level 1 alone. This comes before LoadCostos, which fills only the
  // levels left in the list.
  ShowNivelesPrecio(!FConLote);
  ui->Label_NuevoCosto->setText(CostText(Costs.NuevoCostoLabel));
  FSoloConsulta = true;
  // Starts zeroed and takes the shorter of the two lengths: a short cost record leaves zeros at
  // the end and a long one is cut, while LoadCostos still receives the full buffer it copies.
  shell::TRegCostosBuffer record{};
  std::memcpy(record.data(), Costs.CostRecord.data(), std::min(record.size(), Costs.CostRecord.size()));
  LoadCostos(Costs.Items, record.data());
}

// Call this before the window is shown, because FormShow turns these settings into layout. It
// loads no cost record; that is left to LoadCostos. An empty caption or a null table keeps the
// present one, while the other settings are overwritten.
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

// Reads the entry itself, so the result includes a value typed after the load.
Currency TQuenzCostosForm::CostoPromedioValue() const { return ui->CostoPromedio->InitText(); }

}  // namespace tarvel::inventory

#include "moc_QuenzCostosForm.cpp"
