/*
 * Shows the lots of one item with their costs and prices, and also answers queries about them when
 * the window is loaded but not shown. FormCreate builds the controls and names the price level;
 * SetLotCosts and LoadLotes supply the settings and the rows; FormShow then lays out the panel and
 * the pages from both. The list owns the RegCostosLote records, so the current lot and the
 * pointers from Lots() last only until the list is cleared. An enabled list means lots were
 * loaded; a disabled one is empty or holds a blank row. ShowLot copies a record into the edits,
 * while DrawLot reads records directly.
 */
#include "app/inventory/ui/QuenzCostosLoteForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "app/inventory/core/ItemLists.h"
#include "app/inventory/ui/CostControls.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DataSettings.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "ui_QuenzCostosLoteForm.h"

namespace tarvel::inventory {

namespace {

// A profit text ("20", "12.5%") into its entry.
void SetProfit(ui::TQuenzNumberEdit* Edit, const std::string& Text) {
  Edit->clear();
  // Stays 0 when the text cannot be parsed, so a malformed profit shows as zero instead of
  // stopping the rest of the lot from loading.
  Currency value = 0;
  try {
    value = shell::StrToCurr(shell::CleanNumberText(Text, 1));
  } catch (...) {
  }
  // The percent mark is looked for in the original text, separately from the number: "12.5%" gives
  // 12.5 with the percent flag set, "20" gives a plain 20.
  SetCostEdit(Edit, value, Text.find('%') != std::string::npos);
}

}  // namespace

// Only the Ui holder is created here. The widgets do not exist until FormCreate runs BuildForm, so
// nothing that touches ui members may be called before that.
TQuenzCostosLoteForm::TQuenzCostosLoteForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzCostosLoteForm>()) {}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TQuenzCostosLoteForm::~TQuenzCostosLoteForm() = default;

// Creates the widgets, gathers the numbered controls of the six pages into Pages and wires the
// events. setupUi has to come first, since the lookups below find controls by the object names it
// assigns.
void TQuenzCostosLoteForm::BuildForm() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  for (int n = 1; n <= 6; ++n) {
    // Control names count from 1 and the array from 0: TabSheet1 and TotalPrecio1 land in
    // Pages[0], TabSheet6 in Pages[5].
    TPageControls& p = Pages[static_cast<std::size_t>(n - 1)];
    const QString k = QString::number(n);
    p.Page = findChild<QWidget*>(QStringLiteral("TabSheet") + k);
    p.Utilidad = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("UtilidadPrecio") + k);
    p.SinImpuesto = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("SinImpuestoPrecio") + k);
    p.Impuesto1 = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("Impuesto1Precio") + k);
    p.Impuesto2 = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("Impuesto2Precio") + k);
    p.Total = findChild<ui::TQuenzNumberEdit*>(QStringLiteral("TotalPrecio") + k);
    p.TipoRedondeo = findChild<QComboBox*>(QStringLiteral("TipoRedondeo") + k);
  }
  const QColor header = QColor::fromRgb(shell::SessionSettings().ColorEncabezado);
  ui->HeaderControl1->Colour = header;
  ui->HeaderControl1->AddSection(QStringLiteral("Lote"), 90, 90, 90);
  ui->HeaderControl1->AddSection(QStringLiteral("Costo"), 90, 90, 90);
  ui->HeaderControl1->AddSection(QStringLiteral("Sin Impuesto"), 85, 85, 85);
  ui->HeaderControl1->AddSection(QStringLiteral("Precio"), 300, 300, 300);
  // Left edges of the columns, summed from the section widths above: 0, 90, 90+90=180, 180+85=265.
  // DrawLot has pixel ranges that follow the same edges, so a width changed here must be changed
  // in all three places.
  ui->ListLotes->ColumnLines = {0, 90, 180, 265};
  ui->ListLotes->OnDrawItem = [this](QPainter& p, int i, const QRect& r, bool s) { DrawLot(p, i, r, s); };
  ui->ListLotes->OnClick = [this] { ShowLot(ui->ListLotes->ItemIndex()); };
  connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(ui->B_Importado019, &QToolButton::clicked, this, [this] { ShowImportPanel(); });
  connect(ui->BImportadoAceptar001, &QPushButton::clicked, this, [this] { HideImportPanel(); });
}

// Names one price level only: the first non-empty caption goes to slot 0 and the other slots stay
// empty. FormShow drops the tabs of unnamed pages, so this is what reduces the window to a single
// price page.
void TQuenzCostosLoteForm::LoadPriceNames() {
  FPriceNames = {};
  for (const std::string& name : shell::LabelCaptions())
    if (!name.empty()) {
      FPriceNames[0] = name;
      break;
    }
  // Slot 0 must never be empty, or FormShow would give no page a level and remove every tab.
  if (FPriceNames[0].empty()) FPriceNames[0] = "Precio";
}

// Builds the window and fills in what depends on configuration alone. The names must be loaded
// before the tabs are titled, because an empty title is the mark by which FormShow removes a page.
void TQuenzCostosLoteForm::FormCreate() {
  BuildForm();
  shell::TEForm::FormCreate();
  LoadPriceNames();
  const auto& captions = shell::LabelCaptions();
  for (int n = 1; n <= 6; ++n) {
    TPageControls& p = Pages[static_cast<std::size_t>(n - 1)];
    ui->PageControl1->setTabText(ui->PageControl1->indexOf(p.Page),
                                 CostText(shell::StripTrailingColon(FPriceNames[static_cast<std::size_t>(n - 1)])));
    // The captions are used for pages 1 to 5 only; page 6 keeps the label text from its design.
    if (n <= 5)
      if (auto* label = qobject_cast<QLabel*>(RowPart(p.Total, "Label")))
        label->setText(CostText(captions[static_cast<std::size_t>(n - 1)]));
  }
  const auto& common = shell::CommonSettings();
  const auto& session = shell::SessionSettings();
  const bool on2 = shell::DataSettings().ActivarImpuesto2;
  // The configured rates are starting values. LoadLotes replaces them with those of the item's
  // record, and FormShow puts them back when FUseSystemTaxes is set.
  SetCostEdit(ui->MontoImpuesto1, common.Tax1Active ? shell::CurrFromReal(common.Tax1Value) : 0,
              common.Tax1IsPercentage);
  SetCostEdit(ui->MontoImpuesto2, on2 ? shell::CurrFromReal(session.MontoImpuesto2) : 0, session.Impuesto2Porcentaje);
  if (session.UtilidadEnPorcentaje) {
    for (TPageControls& p : Pages) p.Utilidad->SetPorcent(entry::TPorcent::Porcentaje);
    ui->UtilidadIPrecio1->SetPorcent(entry::TPorcent::Porcentaje);
  }
  // With both taxes active the total can be neither edited nor focused; with one or none it
  // accepts input, subject to the enabling that FormShow applies.
  const bool bothTaxes = common.Tax1Active && on2;
  for (TPageControls& p : Pages) {
    p.Total->setReadOnly(bothTaxes);
    p.Total->setFocusPolicy(bothTaxes ? Qt::NoFocus : Qt::StrongFocus);
  }
  ui->CheckExcento1->setText(QStringLiteral("Exento"));
  ui->CheckExcento2->setText(QStringLiteral("Exento"));
}

// ---- loading

void TQuenzCostosLoteForm::LoadLotes(const std::uint8_t* Record, TTarvelTable*, double AdjustedCost,
                                     const std::string& ItemCode, TTarvelTable& LotTable) {
  ui->ListLotes->Clear();
  ui->ListLotes->setEnabled(false);
  // Clearing the list drops the records it owned, so the pointer to one of them must be reset
  // along with it.
  FCurrentLot = nullptr;
  const TLotTaxes taxes = LotTaxesFrom(Record);
  ui->CheckExcento1->setChecked(taxes.Tax1.Exempt);
  ui->CheckExcento2->setChecked(taxes.Tax2.Exempt);
  SetCostEdit(ui->MontoImpuesto1, taxes.Tax1.Rate, taxes.Tax1.Percent);
  SetCostEdit(ui->MontoImpuesto2, taxes.Tax2.Rate, taxes.Tax2.Percent);
  SetCostEdit(ui->EditAjustado, shell::CurrFromReal(AdjustedCost));
  // Resets FLotsChanged on leaving the function, also when LoadLotRows throws, so a load never
  // leaves the list marked as changed.
  struct TClearFlag {
    bool& Flag;
    ~TClearFlag() { Flag = false; }
  } clear{FLotsChanged};
  LoadLotRows(LotTable, ItemCode, taxes, [this](RegCostosLote lot) {
    // True for the first lot only: it clears any row in the disabled list and enables it. With no
    // lots the list stays disabled, which the other methods read as "nothing loaded".
    if (!ui->ListLotes->isEnabled()) {
      ui->ListLotes->Clear();
      ui->ListLotes->setEnabled(true);
    }
    // The text has to be taken before the next statement moves the record into the list.
    const QString text = CostText(lot.Lote);
    const int i = ui->ListLotes->AddObject(text, std::make_unique<RegCostosLote>(std::move(lot)));
    // Each added lot becomes the current one, so after loading it is the last lot read, while the
    // edits stay as they were until ShowLot runs.
    FCurrentLot = ui->ListLotes->ObjectAs<RegCostosLote>(i);
  });
}

// The pointers are borrowed from the list and become invalid with the next LoadLotes. The result
// keeps one entry per row, so its index matches the row number.
std::vector<const RegCostosLote*> TQuenzCostosLoteForm::Lots() const {
  std::vector<const RegCostosLote*> out;
  for (int i = 0; i < ui->ListLotes->Count(); ++i) out.push_back(ui->ListLotes->ObjectAs<RegCostosLote>(i));
  return out;
}

bool TQuenzCostosLoteForm::ListEnabled() const { return ui->ListLotes->isEnabled(); }

// Returns copies of each lot's Lote and Clave, which stay valid after the window is reloaded or
// destroyed.
std::vector<shell::TListedLot> TQuenzCostosLoteForm::ListedLots() const {
  std::vector<shell::TListedLot> out;
  if (!ListEnabled()) return out;
  for (const RegCostosLote* lot : Lots())
    if (lot != nullptr) out.push_back({lot->Lote, lot->Clave});
  return out;
}

void TQuenzCostosLoteForm::GetLotCostAndPrice(const std::string& Lote, std::int32_t Clave, Currency& Price,
                                              Currency& Cost) const {
  // The namespace is needed: an unqualified call would find this member, which hides the free
  // function of the same name.
  inventory::GetLotCostAndPrice(Lots(), ListEnabled(), Lote, Clave, Price, Cost);
}

// ---- showing

int TQuenzCostosLoteForm::ActivePageLevel() const {
  QWidget* page = ui->PageControl1->currentWidget();
  for (int n = 0; n < 6; ++n)
    if (Pages[static_cast<std::size_t>(n)].Page == page) return FPageLevels[static_cast<std::size_t>(n)];
  return FPageLevels[0];
}

// Lays out the window from the settings and the loaded lots, which must therefore be in place
// first. It selects no lot: the edits show one only after ShowLot.
void TQuenzCostosLoteForm::FormShow() {
  shell::TEForm::FormShow();
  const auto& common = shell::CommonSettings();
  const auto& session = shell::SessionSettings();
  const bool on1 = common.Tax1Active, on2 = shell::DataSettings().ActivarImpuesto2;
  ui->NLote->setMaxLength(session.LongitudLote);
  // Without lots a blank row is added while the list stays disabled, so the row is never taken for
  // a lot. The count check keeps a second showing from adding another.
  if (!ui->ListLotes->isEnabled() && ui->ListLotes->Count() == 0) ui->ListLotes->AddRow(QString());
  PlaceEditRow(ui->Vencimiento, ui->Vencimiento->y(), FUsesExpiry);
  PlaceEditRow(ui->EditAjustado, ui->EditAjustado->y(), false);
  // The import button stays usable: in inquiry mode it shows the panel read-only.
  for (QWidget* w : ui->PanelDerecho->findChildren<QWidget*>())
    if (w != ui->B_Importado019) SetControlEnabled(w, !FReadOnly);
  for (QWidget* w : {static_cast<QWidget*>(ui->NLote), static_cast<QWidget*>(ui->CheckStatus),
                     static_cast<QWidget*>(ui->B_Incluir009)})
    SetControlEnabled(w, !FReadOnly);
  SetControlEnabled(ui->B_Grabar012, false);
  // Packs the named levels into the first slots and leaves -1 in the rest. With only slot 0 named
  // the result is {0, -1, -1, -1, -1, -1}, so the loops below handle one page and skip five.
  FPageLevels.fill(-1);
  int k = 0;
  for (int n = 0; n < 6; ++n)
    if (!FPriceNames[static_cast<std::size_t>(n)].empty()) FPageLevels[static_cast<std::size_t>(k++)] = n;
  try {
    // 4: the right-hand panel's rows.
    const int tops[] = {16, 56, 96, 136, 180};
    int row = 0;
    // Only visible rows use up a position, so hidden ones leave no gap. With both taxes and expiry
    // the rows sit at 16, 56, 96 and 136; with no taxes the cost moves up to 16 and expiry to 56.
    auto place = [&](QWidget* edit, bool visible) {
      PlaceEditRow(edit, visible ? tops[row] : 0, visible);
      if (visible) ++row;
    };
    place(ui->MontoImpuesto1, on1);
    ui->CheckExcento1->setVisible(on1);
    if (on1) ui->CheckExcento1->move(ui->CheckExcento1->x(), ui->MontoImpuesto1->y() + 2);
    if (auto* l = qobject_cast<QLabel*>(RowPart(ui->MontoImpuesto1, "Label")))
      l->setText(CostText(session.NombreImpuesto1));
    place(ui->MontoImpuesto2, on2);
    ui->CheckExcento2->setVisible(on2);
    if (on2) ui->CheckExcento2->move(ui->CheckExcento2->x(), ui->MontoImpuesto2->y() + 2);
    if (auto* l = qobject_cast<QLabel*>(RowPart(ui->MontoImpuesto2, "Label")))
      l->setText(CostText(session.NombreImpuesto2));
    place(ui->CostoActual, true);
    ui->B_Importado019->move(ui->B_Importado019->x(), ui->CostoActual->y());
    place(ui->Vencimiento, FUsesExpiry);
    // 5: the price pages.
    ui->PageControl1->setCurrentIndex(0);
    // The extra TotalFuerte1 row needs all four conditions: inquiry mode, a date before the
    // redenomination, no simulation, and no conversion marker.
    const bool fuerte = FReadOnly && BeforeRedenomination() && !common.SimulationMode &&
                        !ConversionMarkerExists();
    for (int n = 0; n < 6; ++n) {
      const int level = FPageLevels[static_cast<std::size_t>(n)];
      if (level < 0) continue;
      TPageControls& p = Pages[static_cast<std::size_t>(n)];
      const int priceTops[] = {48, 80, 112, 144, 176};
      int j = 0;
      // The order of this table is the order on screen. TotalFuerte1 exists on the first page
      // only, so the other pages carry a null entry that the loop skips.
      const std::pair<QWidget*, bool> rows[] = {{p.SinImpuesto, on1 || on2},
                                                {p.Impuesto1, on1},
                                                {p.Impuesto2, on2},
                                                {p.Total, true},
                                                {n == 0 ? ui->TotalFuerte1 : nullptr, fuerte}};
      for (const auto& [edit, visible] : rows) {
        if (edit == nullptr) continue;
        PlaceEditRow(edit, visible ? priceTops[j] : 0, visible);
        if (visible) ++j;
      }
      // Rounding takes the next free row. With tax 1 alone and no TotalFuerte1 the rows use 48, 80
      // and 112, so it goes to 144; when all five rows are used, j is 5, past the end of
      // priceTops, and the fixed 184 applies.
      PlaceEditRow(p.TipoRedondeo, j < 5 ? priceTops[j] : 184, true);
      p.Utilidad->SetDecimales(common.PercentageDecimals);
      if (auto* l = qobject_cast<QLabel*>(RowPart(p.Impuesto1, "Label"))) l->setText(CostText(session.NombreImpuesto1));
      if (auto* l = qobject_cast<QLabel*>(RowPart(p.Impuesto2, "Label"))) l->setText(CostText(session.NombreImpuesto2));
      if (n == 0) {
        const std::string name = FPriceNames[static_cast<std::size_t>(level)];
        ui->HeaderControl1->SetText(2, CostText(name + " sin impuesto."));
        ui->HeaderControl1->SetText(3, CostText(name));
      }
      for (QWidget* w : std::initializer_list<QWidget*>{p.Utilidad, p.SinImpuesto, p.Impuesto1, p.Impuesto2, p.Total,
                                                       p.TipoRedondeo})
        SetControlEnabled(w, !FReadOnly);
      if (n == 0) {
        SetControlEnabled(ui->TotalFuerte1, false);
        ShowProfitEquivalent();
        if (FHideCosts) {
          p.Utilidad->setVisible(false);
          if (QWidget* s = RowPart(p.Utilidad, "Shape")) s->setVisible(false);
          ui->Label_PorcentUt1->setVisible(false);
        }
      }
    }
    // 6: the system's rates.
    if (FUseSystemTaxes) {
      // Runs after loading, so these rates override the ones LoadLotes took from the item's
      // record.
      SetCostEdit(ui->MontoImpuesto1, on1 ? shell::CurrFromReal(common.Tax1Value) : 0, common.Tax1IsPercentage);
      SetCostEdit(ui->MontoImpuesto2, on2 ? shell::CurrFromReal(session.MontoImpuesto2) : 0,
                  session.Impuesto2Porcentaje);
    }
    // 7: unnamed pages go; the lot controls on the first.
    for (int i = ui->PageControl1->count() - 1; i >= 0; --i)
      if (ui->PageControl1->tabText(i).isEmpty()) {
        QWidget* page = ui->PageControl1->widget(i);
        ui->PageControl1->removeTab(i);
        page->hide();
      }
    // Called directly because setCurrentIndex(0) emits no signal when page 0 is already current,
    // and the lot controls and column titles would then not be set.
    PageChanged();
    // 8: the import button.
    const bool currencies = session.FlagMonedas && !session.MonedaDefecto.empty();
    ui->B_Importado019->setVisible(FForeignCurrency && currencies);
    if (!FReadOnly) ui->CostoActual->setFocus();
    // Has to come last: HideCosts checks whether the import button was made visible just above,
    // and it moves the focus away from the cost edit it hides.
    if (FHideCosts) HideCosts();
  } catch (...) {
  }
}

// Moves the single set of lot controls onto the visible page and retitles the price columns, so
// that the pages share one set.
void TQuenzCostosLoteForm::PageChanged() {
  QWidget* page = ui->PageControl1->currentWidget();
  if (page == nullptr) return;
  for (const char* name : {"LabelNLote", "ShapeNLote", "NLote", "CheckStatus", "B_Incluir009", "B_Grabar012",
                           "B_Aceptar001"})
    if (QWidget* w = findChild<QWidget*>(QLatin1String(name))) {
      // Position and visibility are saved first because setParent moves a widget to (0, 0) and
      // hides it. isHidden is used since isVisible would also be false when only a parent is not
      // on screen.
      const QPoint at = w->pos();
      const bool visible = !w->isHidden();
      w->setParent(page);
      w->move(at);
      w->setVisible(visible);
    }
  const int level = ActivePageLevel();
  if (level >= 0) {
    const std::string name = FPriceNames[static_cast<std::size_t>(level)];
    ui->HeaderControl1->SetText(2, CostText(name + " sin impuesto."));
    ui->HeaderControl1->SetText(3, CostText(name));
  }
  // The price columns depend on the active page, so the rows must be repainted even though the
  // list has not changed.
  ui->ListLotes->viewport()->update();
}

// Works from what the edits hold, not from the lot record, so the profit, the price without tax
// and the cost must be set before it is called.
void TQuenzCostosLoteForm::ShowProfitEquivalent() {
  const TPageControls& p = Pages[0];
  ui->Label_PorcentUt1->setText(CostText(ProfitEquivalentText(p.Utilidad->text().contains(QLatin1Char('%')),
                                                              p.SinImpuesto->InitText(), ui->CostoActual->InitText())));
}

// Copies the lot of a row into the edits. A row without a record, such as the blank one, leaves
// the previous lot on display.
void TQuenzCostosLoteForm::ShowLot(int Index) {
  const RegCostosLote* lot = ui->ListLotes->ObjectAs<RegCostosLote>(Index);
  if (lot == nullptr) return;
  const QSignalBlocker block1(ui->CheckExcento1), block2(ui->CheckExcento2);
  FCurrentLot = lot;
  ui->CheckStatus->setChecked(lot->Activo != 0);
  FShownIndex = Index;
  ui->NLote->setText(CostText(lot->Lote));
  ui->Vencimiento->setText(CostText(lot->Vencimiento));
  SetCostEdit(ui->CostoActual, lot->Costo);
  SetCostEdit(ui->CostoPromedioImportado, lot->CostoImportado);
  for (int n = 0; n < 6; ++n) {
    const int level = FPageLevels[static_cast<std::size_t>(n)];
    // Unused pages have level -1 and are skipped, so their edits are left untouched.
    if (level < 0) continue;
    const RegNivelLote& l = lot->Niveles[static_cast<std::size_t>(n)];
    TPageControls& p = Pages[static_cast<std::size_t>(n)];
    SetProfit(p.Utilidad, l.Utilidad);
    SetCostEdit(p.SinImpuesto, l.SinImpuesto);
    SetCostEdit(p.Impuesto1, l.Impuesto1);
    SetCostEdit(p.Impuesto2, l.Impuesto2);
    SetCostEdit(p.Total, l.Total);
    if (n == 0)
      SetCostEdit(ui->TotalFuerte1, shell::DivideRound2(shell::FactorOrDefault(0), shell::CurrToReal(l.Total)));
    {
      const QSignalBlocker block(p.TipoRedondeo);
      // A stored rounding type outside the combo's entries falls back to the first entry: with 4
      // entries, 3 is kept, while 4 or -1 gives 0.
      p.TipoRedondeo->setCurrentIndex(l.TipoRedondeo >= 0 && l.TipoRedondeo < p.TipoRedondeo->count() ? l.TipoRedondeo
                                                                                                     : 0);
    }
    if (n == 0) {
      SetProfit(ui->UtilidadIPrecio1, l.UtilidadI);
      SetCostEdit(ui->ImportadoPrecio1, l.Importado);
      // Must follow the assignments above, since the label is computed from the edits of this lot.
      ShowProfitEquivalent();
    }
  }
  SetCostEdit(ui->CostoActual, ui->CostoActual->InitText());
  if (FReadOnly) SetControlEnabled(ui->B_Grabar012, false);
}

// The cost column goes through here so that FHideCosts also covers the list: hiding the edits
// alone would leave the cost readable in each row.
QString TQuenzCostosLoteForm::CostCellText(int Index) const {
  const RegCostosLote* lot = ui->ListLotes->ObjectAs<RegCostosLote>(Index);
  if (lot == nullptr) return {};
  if (FHideCosts) return QStringLiteral("No Disponible");
  return CostText(AmountText(shell::CurrToReal(lot->Costo)));
}

// Paints one row: the lot on the left, then cost, price without tax and price aligned to the
// right. The highlight needs a non-empty text, so the blank row never looks selected.
void TQuenzCostosLoteForm::DrawLot(QPainter& Painter, int Index, const QRect& Rect, bool Selected) {
  const QString text = ui->ListLotes->Text(Index);
  if (Selected && !text.isEmpty()) Painter.fillRect(Rect, palette().highlight());
  Painter.setPen(Selected && !text.isEmpty() ? palette().highlightedText().color() : palette().text().color());
  if (!ui->ListLotes->isEnabled()) return;
  const RegCostosLote* lot = ui->ListLotes->ObjectAs<RegCostosLote>(Index);
  Painter.drawText(QRect(Rect.left() + 1, Rect.top(), 88, Rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
  if (lot == nullptr) return;
  auto right = [&](int from, int to, const QString& t) {
    // Leaves 4 pixels before the column's end: for 91 to 179 the box is 84 wide and the text ends
    // at 175.
    Painter.drawText(QRect(Rect.left() + from, Rect.top(), to - from - 4, Rect.height()),
                     Qt::AlignVCenter | Qt::AlignRight, t.trimmed());
  };
  right(91, 179, CostCellText(Index));
  // The level is -1 before FormShow has run; raising it to 0 keeps the array index valid.
  const int level = std::max(0, ActivePageLevel());
  const RegNivelLote& l = lot->Niveles[static_cast<std::size_t>(level)];
  right(181, 264, CostText(AmountText(shell::CurrToReal(l.SinImpuesto))));
  right(266, 359, CostText(AmountText(shell::CurrToReal(l.Total))));
}

// ---- import panel and closing

void TQuenzCostosLoteForm::ShowImportPanel() {
  for (QWidget* w : {ui->CostoPromedioImportado, ui->UtilidadIPrecio1, ui->ImportadoPrecio1})
    SetControlEnabled(w, !FReadOnly);
  ui->PageControl1->setEnabled(false);
  ui->PanelDerecho->setEnabled(false);
  ui->PanelImportado->setVisible(true);
  ui->PanelImportado->raise();
  ui->HeaderControl1->setVisible(false);
  ui->CostoPromedioImportado->setFocus();
  ui->LabelMoneda->setText(CostText(FCurrencyName));
  ui->FactorMoneda->setText(CostText(shell::CurrToStr(FExchangeFactor)));
}

void TQuenzCostosLoteForm::HideImportPanel() {
  ui->PanelImportado->setVisible(false);
  ui->PageControl1->setEnabled(true);
  ui->PanelDerecho->setEnabled(true);
  ui->HeaderControl1->setVisible(true);
}

void TQuenzCostosLoteForm::FormCloseQuery(bool& canClose) {
  shell::TEForm::FormCloseQuery(canClose);
  // Closing with the panel open would leave the pages and right-hand panel disabled for the next
  // showing, so the panel is closed first.
  if (canClose && ui->PanelImportado->isVisible()) HideImportPanel();
}

void TQuenzCostosLoteForm::HideCosts() {
  ui->CostoActual->setVisible(false);
  if (QWidget* s = RowPart(ui->CostoActual, "Shape")) s->setVisible(false);
  // isVisibleTo tells whether the button would show once the form does, so the answer is right
  // even while the form itself is not on screen.
  const bool button = ui->B_Importado019->isVisibleTo(this);
  ui->LabelCostoActual->setVisible(button);
  if (button) {
    ui->LabelCostoActual->setText(QStringLiteral("Detalle de Importación"));
    // The cost label now serves as the button's caption and is widened to end 4 pixels before it:
    // with the label at x 10 and the button at x 200, it becomes 186 wide.
    ui->LabelCostoActual->resize(ui->B_Importado019->x() - ui->LabelCostoActual->x() - 4,
                                 ui->LabelCostoActual->height());
    ui->LabelCostoActual->move(ui->LabelCostoActual->x(), ui->B_Importado019->y() + 3);
  }
  for (QWidget* w : {ui->CostoPromedioImportado, ui->UtilidadIPrecio1}) w->setVisible(false);
  // The import price takes the place of the import cost just hidden, so no gap is left at the top
  // of the panel.
  ui->ImportadoPrecio1->move(ui->CostoPromedioImportado->pos());
  if (!FReadOnly) Pages[0].SinImpuesto->setFocus();
}

// Only stores the settings; apart from the caption, the layout changes when FormShow reads them,
// so call it before showing. An empty caption keeps the current title, and FUseSystemTaxes is not
// among the values set here.
void TQuenzCostosLoteForm::SetLotCosts(const shell::TLotCostsSettings& Settings) {
  if (!Settings.Caption.empty()) SetCaption(CostText(Settings.Caption));
  FReadOnly = Settings.ReadOnly;
  FHideCosts = Settings.HideCosts;
  FUsesExpiry = Settings.UsesExpiry;
  FForeignCurrency = Settings.ForeignCurrency;
  FExchangeFactor = Settings.ExchangeFactor;
  FCurrencyName = Settings.CurrencyName;
}

}  // namespace tarvel::inventory

#include "moc_QuenzCostosLoteForm.cpp"
