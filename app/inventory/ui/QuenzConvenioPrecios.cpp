/*
 * Shows a client's price and discount agreements by adding its own controls to the base item list,
 * and supplies helpers that open private tables and word the currency labels. The opener hands
 * over titles, currency and price level first; LoadConvenios then settles the currency slot and
 * adds the rows, so SetView has to run before it. FormShow opens the item and category tables,
 * refills the price combo and arranges the controls. Drawing combines a row's text with the record
 * attached to it. The window of excluded payment forms is made on demand through FormasPagoCommand
 * and released in FormDestroy.
 */
#include "app/inventory/ui/QuenzConvenioPrecios.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <climits>

#include "app/inventory/core/ClientTerms.h"
#include "app/inventory/ui/k7FormasPagoClienteForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "ui_QuenzConvenioPrecios.h"
#include "ui_SustitutosForm.h"

namespace tarvel::inventory {

// The table gets no owner component, so the returned pointer is its only owner. Name and index are
// set first because OpenDataTable opens the table with them in place.
std::unique_ptr<TTarvelTable> OpenPrivateTable(const std::string& Name, const std::string& Base, bool Suffixed,
                                               const std::string& Index) {
  auto table = std::make_unique<TTarvelTable>(nullptr);
  table->SetName(Name);
  table->SetIndexName(Index);
  shell::OpenDataTable(table.get(), Base, Suffixed);
  return table;
}

std::string MainMenuTitle(const char* Name, const std::string& Fallback) {
  // Fallback goes through the same conversion as a menu caption, so callers write it with its
  // accelerator, as in "&Monedas". It serves both when there is no menu module and when the module
  // has no item of that name.
  std::string caption = Fallback;
  if (shell::MenuDataModule() != nullptr)
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Name)) caption = item->Caption();
  return shell::MenuCaptionToTitle(caption, false, U'&');
}

std::string CurrencyLabelText() { return MainMenuTitle("Menu_Monedas", "&Monedas") + " :"; }

bool ShowsForeignCurrency(bool ConMoneda, int ComboIndex) {
  // Any combo index but 1 means the national currency, including -1 for a combo with nothing
  // selected.
  return shell::SessionSettings().FlagMonedas && ConMoneda && ComboIndex == 1;
}

void TTermsView::Take(const shell::TClientTermsView& View, QComboBox& Monedas) {
  TituloCodigo = View.TituloCodigo;
  TituloDescripcion = View.TituloDescripcion;
  ConMoneda = View.ConMoneda;
  // Without ConMoneda the combo keeps its item. With it, an index other than 1 falls back to item
  // 0, so a MonedaIndex of 2 selects 0.
  if (ConMoneda) Monedas.setCurrentIndex(View.MonedaIndex == 1 ? 1 : 0);
}

void ShowCurrencyControls(QLabel& Label, QComboBox& Combo, QWidget& Shape, bool ConMoneda) {
  Label.setText(TermsText(CurrencyLabelText()));
  const bool shown = shell::SessionSettings().FlagMonedas && ConMoneda;
  Label.setVisible(shown);
  Combo.setVisible(shown);
  Shape.setVisible(shown && !shell::SessionUser().Activar3D);
}

TQuenzConvenioPrecios::TQuenzConvenioPrecios(QWidget* owner)
    : TSustitutosForm(owner), areaUi(std::make_unique<Ui::TQuenzConvenioPrecios>()) {}

TQuenzConvenioPrecios::~TQuenzConvenioPrecios() = default;

void TQuenzConvenioPrecios::BuildForm() {
  // The lines below work on the base's header and panel, so the base has to be built first.
  TSustitutosForm::BuildForm();
  setObjectName(QStringLiteral("QuenzConvenioPrecios"));
  SetCaption(QStringLiteral("Convenio de Precios y Descuentos"));
  SetTag(23);
  SetHelpContext(21750);
  // Lifts any width limit so that the resize to 600 is not cut short.
  setMaximumWidth(QWIDGETSIZE_MAX);
  PanelHeight = 110;
  resize(600, 330);
  ui->HeaderControl1->Clear();
  ui->HeaderControl1->AddSection(QStringLiteral("Código"), 100, 100, 100);
  ui->HeaderControl1->AddSection(QStringLiteral("Descripción"), 200, 200, 200);
  ui->HeaderControl1->AddSection(QStringLiteral("Tipo"), 80, 80, 80);
  ui->HeaderControl1->AddSection(QStringLiteral("Precio/Descuento"), 112, 112, 112);
  ui->HeaderControl1->AddSection(QStringLiteral("Fecha Hasta"), 100, 100, 100);

  // Panel1 is the Qt parent and so deletes the area; areaUi only holds pointers into it.
  ConvenioArea = new QWidget(ui->Panel1);
  areaUi->setupUi(ConvenioArea);
  ConvenioArea->setGeometry(0, 0, 600, PanelHeight);
  // Below the base's buttons, so that "&Salir" stays on top.
  ConvenioArea->lower();
  connect(areaUi->B_Formas021, &QPushButton::clicked, this, [this] { FormasPagoCommand(1, 4, ""); });
}

// ---- the exclusions window ----------------------------------------------------------------------

Tk7FormasPagoClienteForm* TQuenzConvenioPrecios::FormasPagoCliente() const { return FFormasPago.data(); }

// Create 0 leaves a missing window missing, so FormDestroy can ask for a release without building
// one first. Command 1 frees the window, 3 loads a client's marks and 4 shows it modally; the last
// two build it if needed and share one instance, so 4 shows the window that an earlier 3 loaded.
// Other commands do nothing.
void TQuenzConvenioPrecios::FormasPagoCommand(int Create, int Command, const std::string& Code) {
  // The QPointer turns null if the window is destroyed elsewhere, so the tests below then see no
  // instance instead of a dangling pointer.
  QPointer<Tk7FormasPagoClienteForm>& instance = FFormasPago;
  if (Create == 0 && instance.isNull()) return;
  auto made = [&] {
    if (instance.isNull()) instance = ui::TForm::Create<Tk7FormasPagoClienteForm>(this);
    return instance.data();
  };
  switch (Command) {
    case 1:
      if (!instance.isNull()) instance->Free();
      instance = nullptr;
      break;
    case 3: made()->LoadMarks(Code); break;
    case 4: {
      Tk7FormasPagoClienteForm* form = made();
      // isHidden looks at the button's own hidden state, so a parent that is not on screen does
      // not by itself make the marks read-only.
      form->SetMarksEditable(!ui->B_Incluir009->isHidden());
      form->ShowModal();
      break;
    }
    default: break;
  }
}

// ---- opening ------------------------------------------------------------------------------------

void TQuenzConvenioPrecios::SetView(const shell::TClientTermsView& View) {
  Terms.Take(View, *areaUi->ComboMonedas);
  SoloConsulta = View.SoloConsulta;
}

void TQuenzConvenioPrecios::SetPrecioIndex(int Index) {
  if (Index >= 0 && Index < areaUi->ComboPrecio->count()) areaUi->ComboPrecio->setCurrentIndex(Index);
  // FormShow clears and refills the combo, so the wanted index is kept as a property and applied
  // again there. An index of 3 sent to an empty combo selects nothing now, and item 3 once at
  // least four names are listed.
  areaUi->ComboPrecio->setProperty("chosen", Index);
}

void TQuenzConvenioPrecios::LoadConvenios(const std::string& Code) {
  FormasPagoCommand(1, 3, Code);
  // Reads ConMoneda and the combo item that SetView supplied. CellTexts uses the stored flag, so
  // rows are drawn from the slot they were loaded with even if the combo changes afterwards.
  FForeign = ShowsForeignCurrency(Terms.ConMoneda, areaUi->ComboMonedas->currentIndex());
  shell::TInventarioFiles* inventario = shell::InventarioFiles();
  LoadAgreementRows(
      *shell::ClientesFiles()->FCV_CONVENIO, Code, FForeign, IndiceGuardado,
      [&](int Kind, const std::string& Item, bool& Whole) {
        std::string text;
        // Kind 1 is looked up among the inventory items, and any other kind among the categories.
        if (Kind == 1)
          GetItemInfo(0, Item, text, "FI_DESCRIPCION", *inventario->FI_INVENTARIOS, Whole);
        else
          GetItemInfo(0, Item, text, "FD_DESCRIPCION", *inventario->FD_CATEGORIAS, Whole);
        return text;
      },
      [this](const std::string& Text, std::unique_ptr<RegPartes> Row) { AddListRow(Text, std::move(Row)); },
      [this](bool On) { ui->ListSustitutos->SetSorted(On); });
}

// ---- showing and closing ------------------------------------------------------------------------

void TQuenzConvenioPrecios::FormShow() {
  areaUi->RadioGroup1->SetItems({TermsText(MainMenuTitle("Menu_Categorias", "De&partamentos")),
                                 TermsText(MainMenuTitle("Menu_Inventario", "&Inventario")),
                                 QStringLiteral("General")});
  TablaItems = OpenPrivateTable("TablaItems", "Sinventario", true, "Fi_KeyDescripcion");
  TablaCategorias = OpenPrivateTable("TablaCategorias", "Scategoria", true, "Fd_KeyDescripcion");
  // Set before the base's FormShow so that it already runs in this mode; the positions and titles
  // set after that call replace whatever it left.
  Modo = 3;
  areaUi->ComboPrecio->setEnabled(!SoloConsulta);
  areaUi->RadioGroup1->setEnabled(!SoloConsulta);
  areaUi->ComboMonedas->setEnabled(!SoloConsulta);
  TSustitutosForm::FormShow();
  areaUi->B_Formas021->move(16, areaUi->ComboMonedas->y() + areaUi->ComboMonedas->height() + 10);
  ui->B_Salir016->move(areaUi->B_Formas021->x() + areaUi->B_Formas021->width() + 5, areaUi->B_Formas021->y());
  MaximoFilas = INT_MAX;
  ui->HeaderControl1->SetText(0, TermsText(Terms.TituloCodigo));
  ui->HeaderControl1->SetText(1, TermsText(Terms.TituloDescripcion));
  // Without an earlier SetPrecioIndex the property is unset and the first price name is chosen. An
  // index outside the refilled list is ignored.
  const int chosen =
      areaUi->ComboPrecio->property("chosen").isValid() ? areaUi->ComboPrecio->property("chosen").toInt() : 0;
  areaUi->ComboPrecio->clear();
  for (const std::string& name : OfferedPriceNames(shell::LabelCaptions()))
    areaUi->ComboPrecio->addItem(TermsText(name));
  if (chosen >= 0 && chosen < areaUi->ComboPrecio->count()) areaUi->ComboPrecio->setCurrentIndex(chosen);
  areaUi->RadioGroup1->SetItemIndex(1);
  ShowCurrencyControls(*areaUi->Label_MonedaCargos, *areaUi->ComboMonedas, *areaUi->ShapeMonedas, Terms.ConMoneda);
}

void TQuenzConvenioPrecios::FormClose(ui::TCloseAction& Action) {
  TSustitutosForm::FormClose(Action);
  // The tables are closed here but stay owned by the window. One that was not opened is null and
  // is skipped, and one carrying kTablaInventarioTag stays open.
  for (TTarvelTable* t : {TablaItems.get(), TablaCategorias.get()})
    if (t != nullptr && t->Tag() != kTablaInventarioTag) t->Close();
}

void TQuenzConvenioPrecios::FormDestroy() {
  TSustitutosForm::FormDestroy();
  FormasPagoCommand(0, 1, "");
}

// ---- drawing ------------------------------------------------------------------------------------

QStringList TQuenzConvenioPrecios::CellTexts(int Index) const {
  const RegPartes* r = ui->ListSustitutos->ObjectAs<RegPartes>(Index);
  if (r == nullptr) return {};
  const TAgreementCells c = AgreementCells(*r, FForeign);
  return {TermsText(c.Kind), TermsText(c.Value).trimmed(), TermsText(c.Until)};
}

void TQuenzConvenioPrecios::ListSustitutosDrawItem(QPainter& P, int Index, const QRect& Rect, bool Selected) {
  const QString text = ui->ListSustitutos->Text(Index);
  const bool highlight = Selected && !text.isEmpty();
  P.fillRect(Rect, highlight ? HeaderColour() : QColor(Qt::white));
  ui->ListSustitutos->ColumnLines = {97, 297, 377, 489};
  P.setPen(highlight ? Qt::white : Qt::black);
  const std::string row = text.toStdString();
  const int top = Rect.top(), h = Rect.height();
  P.drawText(QRect(2, top, 96 - 2, h), Qt::AlignLeft | Qt::AlignTop, TermsText(RowCodeText(row)));
  P.drawText(QRect(98, top, ui->HeaderControl1->Width(1) - 1, h), Qt::AlignLeft | Qt::AlignTop,
             TermsText(RowDescriptionText(row)));
  // A disabled list shows code and description alone; a row without a record also stops there, at
  // the empty test below.
  if (!ListEnabled()) return;
  const QStringList cells = CellTexts(Index);
  if (cells.isEmpty()) return;
  P.drawText(QRect(299, top, 377 - 299, h), Qt::AlignLeft | Qt::AlignTop, cells[0]);
  P.drawText(QRect(378, top, 489 - 4 - 378, h), Qt::AlignRight | Qt::AlignTop, cells[1]);
  P.drawText(QRect(491, top, Rect.right() - 491, h), Qt::AlignLeft | Qt::AlignTop, cells[2]);
}

}  // namespace tarvel::inventory

#include "moc_QuenzConvenioPrecios.cpp"
