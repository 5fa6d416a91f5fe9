/*
 * Shows a client's fixed charges in the item list inherited from TSustitutosForm, with a wider
 * header, its own row drawing and a floating panel of details. Control runs from BuildForm to
 * SetView, then LoadCargos, then FormShow: SetView fills the currency box, whose selection
 * LoadCargos uses to choose the foreign or the local price. That choice and the price levels are
 * shared by the total and the drawn cells, so the two agree. While the details panel is open the
 * list is disabled and the window refuses to close.
 */
#include "app/inventory/ui/QuenzCargoAutomatico.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <climits>

#include "app/inventory/ui/QuenzConvenioPrecios.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "ui_QuenzCargoAutomatico.h"
#include "ui_SustitutosForm.h"

namespace tarvel::inventory {

TQuenzCargoAutomatico::TQuenzCargoAutomatico(QWidget* owner)
    : TSustitutosForm(owner), areaUi(std::make_unique<Ui::TQuenzCargoAutomatico>()) {}

TQuenzCargoAutomatico::~TQuenzCargoAutomatico() = default;

// The base class must build first, because the header, Panel1 and the list changed here are its
// controls.
void TQuenzCargoAutomatico::BuildForm() {
  TSustitutosForm::BuildForm();
  setObjectName(QStringLiteral("QuenzCargoAutomatico"));
  SetCaption(QStringLiteral("Cargos Fijos"));
  SetHelpContext(21250);
  setMaximumWidth(QWIDGETSIZE_MAX);
  PanelHeight = 100;
  resize(760, 380);
  ui->HeaderControl1->Clear();
  // Passing one number for the width and both of its limits fixes the section. The widths add up
  // to 750, which fits the 760 pixel window.
  for (const auto& [text, width] : {std::pair{"Código", 150}, std::pair{"Descripción", 150}, std::pair{"Status", 50},
                                    std::pair{"Cuotas", 50}, std::pair{"Cuotas Pagadas", 50},
                                    std::pair{"Cantidad", 50}, std::pair{"Precio", 250}})
    ui->HeaderControl1->AddSection(QString::fromUtf8(text), width, width, width);

  CargosArea = new QWidget(ui->Panel1);
  areaUi->setupUi(CargosArea);
  CargosArea->setGeometry(0, 0, 760, PanelHeight);
  // Lowered so that the base class's own controls on Panel1 stay in front of the added area and
  // keep receiving clicks.
  CargosArea->lower();
  // The advanced panel floats over the whole window.
  const QRect panel = areaUi->PanelAvanzadoAuto->geometry();
  // Changing the parent moves a widget to the new parent's origin, so the geometry taken
  // beforehand is put back. The explicit hide matters too, since FormCloseQuery tests for it.
  areaUi->PanelAvanzadoAuto->setParent(this);
  areaUi->PanelAvanzadoAuto->setGeometry(panel);
  areaUi->PanelAvanzadoAuto->hide();

  connect(areaUi->B_Avanzado025, &QPushButton::clicked, this, [this] { B_Avanzado025Click(); });
  connect(areaUi->B_AceptarAuto001, &QPushButton::clicked, this, [this] { B_AceptarAuto001Click(); });
  // Cancel shares the accept handler: that handler writes nothing back, so both buttons just close
  // the panel.
  connect(areaUi->B_CancelarAuto002, &QPushButton::clicked, this, [this] { B_AceptarAuto001Click(); });
  // This replaces the list's enter handler, so the base class's step is called from here before
  // the button is enabled.
  ui->ListSustitutos->OnEnter = [this] {
    ListSustitutosEnter();
    areaUi->B_Avanzado025->setEnabled(true);
  };
}

// ---- opening ------------------------------------------------------------------------------------

void TQuenzCargoAutomatico::SetView(const shell::TClientTermsView& View) {
  // Take receives the currency box as well as the view, so this must run before LoadCargos reads
  // the box's selection.
  Terms.Take(View, *areaUi->ComboMonedas);
  SoloConsulta = View.SoloConsulta;
}

// Fixes the currency choice and the price levels before reading, then lets LoadChargeRows walk the
// client's charges and call back for the person's name, the item's text and costs, and the adding
// of rows. The result is false when no filled row came out.
bool TQuenzCargoAutomatico::LoadCargos(const std::string& Code) {
  FForeign = ShowsForeignCurrency(Terms.ConMoneda, areaUi->ComboMonedas->currentIndex());
  NivelesPrecio = NivelesPrecioOf(shell::LabelCaptions());
  shell::TClientesFiles* clientes = shell::ClientesFiles();
  TTarvelTable& fixed = *shell::SistemaFiles()->FX_FIXED;
  LoadChargeRows(
      *clientes->FCF_CARGOSFIJO, Code, IndiceGuardado,
      [clientes](std::int64_t Person) { return AuthorizedName(*clientes->FCA_AUTORIZADO, Person); },
      [&](const std::string& Item, RegPartes& Row) {
        bool whole = false;
        std::string text = inventory::GetItemInfo(0, Item, "FI_DESCRIPCION", *TablaInventario, whole, fixed,
                                                  CostosTrabajo);
        // An item that cannot be described gets the general charge text and returns early, so its
        // costs are not read and SinDecimales is left as it was.
        if (text == kDescripcionNoDisponible) return std::string(kDescripcionCargo);
        shell::ReadItemCosts(fixed, Item, Row.Costos.data());
        Row.SinDecimales = whole;
        return text;
      },
      [this](const std::string& Text, std::unique_ptr<RegPartes> Row) { AddListRow(Text, std::move(Row)); },
      [this](bool On) { ui->ListSustitutos->SetSorted(On); });
  return ui->ListSustitutos->isEnabled() && FilledRowCount() > 0;
}

void TQuenzCargoAutomatico::SetUltimoCorte(double Date) {
  areaUi->UltimoCorte->setText(TermsText(FormatDateTime("ddddd", Date)));
}

void TQuenzCargoAutomatico::SetFrecuenciaCorte(int Index) { areaUi->FrecuenciaCorte->setCurrentIndex(Index); }

// ---- showing and closing ------------------------------------------------------------------------

void TQuenzCargoAutomatico::FormShow() {
  TablaItems = OpenPrivateTable("TablaItems", "Sinventario", true, "FI_KEYDESCRIPCION");
  TablaItems->SetIndexName("Fi_KeyDescripcion");
  // UpdateTotals does nothing outside modes 1 and 2, so the mode has to be set before the totals
  // are computed below.
  Modo = 2;
  TSustitutosForm::FormShow();
  MaximoFilas = INT_MAX;
  ui->LabelCosto->setText(QStringLiteral("Total cargos "));
  // Positions are worked out from right to left, each from the one before. With a panel 760 wide,
  // an amount label 100 wide goes to 655 and a caption 80 wide to 570; the item count labels then
  // line up under those two.
  ui->LabelCostoMonto->move(ui->Panel1->width() - 5 - ui->LabelCostoMonto->width(), ui->LabelCostoMonto->y());
  ui->LabelCosto->move(ui->LabelCostoMonto->x() - 5 - ui->LabelCosto->width(), ui->LabelCosto->y());
  areaUi->Label_Items->move(ui->LabelCosto->x(), areaUi->Label_Items->y());
  areaUi->LabelItems->move(ui->LabelCostoMonto->x(), areaUi->LabelItems->y());
  ui->HeaderControl1->SetText(0, TermsText(Terms.TituloCodigo));
  ui->HeaderControl1->SetText(1, TermsText(Terms.TituloDescripcion));
  NivelesPrecio = NivelesPrecioOf(shell::LabelCaptions());
  for (QWidget* w : std::initializer_list<QWidget*>{areaUi->UltimoCorte, areaUi->FrecuenciaCorte, areaUi->ComboMonedas,
                                                    areaUi->Edit_Descuento, areaUi->EditAutorizado, areaUi->B_InfoAut})
    w->setEnabled(!SoloConsulta);
  UpdateTotals();
  areaUi->B_Avanzado025->move(ui->B_Incluir009->x(), areaUi->B_Avanzado025->y());
  ui->B_Salir016->move(ui->B_Borrar010->x(), ui->B_Salir016->y());
  ShowCurrencyControls(*areaUi->Label_MonedaCargos, *areaUi->ComboMonedas, *areaUi->ShapeMonedas, Terms.ConMoneda);
  // The authorised person's row moves up into the place of the hidden client row. The distance is
  // measured before the move, so showing the window again gives 0 and shifts nothing further.
  const int dy = areaUi->Label_Autorizado->y() - areaUi->Label_Cliente->y();
  areaUi->Label_Cliente->hide();
  areaUi->EditCliente->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{areaUi->Label_Autorizado, areaUi->EditAutorizado,
                                                    areaUi->ShapeAutorizado, areaUi->B_InfoAut})
    w->move(w->x(), w->y() - dy);
}

void TQuenzCargoAutomatico::FormCloseQuery(bool& canClose) {
  TSustitutosForm::FormCloseQuery(canClose);
  // Both panels must be hidden before the window may close. isHidden reads the panel's own state,
  // so a panel hidden merely along with its window still counts as open.
  canClose = areaUi->PanelAvanzadoAuto->isHidden() && ui->PanelEdit->isHidden();
}

void TQuenzCargoAutomatico::FormClose(ui::TCloseAction& Action) {
  TSustitutosForm::FormClose(Action);
  // TablaItems is null if the window was never shown. A table tagged kTablaInventarioTag is left
  // open; any other is closed here.
  if (TablaItems && TablaItems->Tag() != kTablaInventarioTag) TablaItems->Close();
}

// ---- totals and drawing -------------------------------------------------------------------------

void TQuenzCargoAutomatico::UpdateTotals() {
  if (Modo != 1 && Modo != 2) return;
  // A list that is not enabled counts as 0 rows, which keeps the placeholder row out of the
  // figure.
  ui->LabelCostoMonto->setText(TermsText(AmountText(ChargesTotal(Rows(), NivelesPrecio, FForeign, ListEnabled()))));
  areaUi->LabelItems->setText(TermsText(ItemCountText(ListEnabled() ? FilledRowCount() : 0)).trimmed());
}

// Gives either no texts, for a row without a RegPartes object, or exactly five. The drawing code
// indexes 0 to 4, so it must test for the empty result first.
QStringList TQuenzCargoAutomatico::CellTexts(int Index) const {
  const RegPartes* r = ui->ListSustitutos->ObjectAs<RegPartes>(Index);
  if (r == nullptr) return {};
  const TChargeCells c = ChargeCells(*r, NivelesPrecio, FForeign);
  return {TermsText(c.Status), TermsText(c.Cuotas).trimmed(), TermsText(c.Aplicadas).trimmed(), TermsText(c.Cantidad).trimmed(),
          TermsText(c.Precio).trimmed()};
}

void TQuenzCargoAutomatico::ListSustitutosDrawItem(QPainter& P, int Index, const QRect& Rect, bool Selected) {
  const QString text = ui->ListSustitutos->Text(Index);
  // The placeholder row has no text and is not highlighted even when selected.
  const bool highlight = Selected && !text.isEmpty();
  P.fillRect(Rect, highlight ? HeaderColour() : QColor(Qt::white));
  // These positions and the cell bounds below are fixed pixels that follow the header widths set
  // in BuildForm, so a width changed there needs changing here too.
  ui->ListSustitutos->ColumnLines = {146, 297, 347, 396, 447, 496};
  P.setPen(highlight ? Qt::white : Qt::black);
  const std::string row = text.toStdString();
  const int top = Rect.top(), h = Rect.height();
  P.drawText(QRect(2, top, 146 - 2, h), Qt::AlignLeft | Qt::AlignTop, TermsText(RowCodeText(row)));
  P.drawText(QRect(147, top, ui->HeaderControl1->Width(1) - 1, h), Qt::AlignLeft | Qt::AlignTop,
             TermsText(RowDescriptionText(row)));
  const QStringList cells = CellTexts(Index);
  if (cells.isEmpty()) return;
  // Leaves a gap of 4 before the right bound: for 348 and 395 the text box is 43 wide and ends at
  // pixel 390.
  auto right = [&](int Left, int Right, const QString& Text) {
    P.drawText(QRect(Left, top, Right - 4 - Left, h), Qt::AlignRight | Qt::AlignTop, Text);
  };
  P.drawText(QRect(300, top, 347 - 300, h), Qt::AlignLeft | Qt::AlignTop, cells[0]);
  right(348, 395, cells[1]);
  right(397, 447, cells[2]);
  right(448, 496, cells[3]);
  right(497, Rect.right(), cells[4]);
}

// ---- the advanced panel -------------------------------------------------------------------------

void TQuenzCargoAutomatico::B_Avanzado025Click() {
  const int index = ui->ListSustitutos->ItemIndex();
  const RegPartes* r = ui->ListSustitutos->ObjectAs<RegPartes>(index);
  // Without a filled, selected row the panel stays closed, since its texts come from that row's
  // object.
  if (FilledRowCount() == 0 || index < 0 || r == nullptr) return;
  areaUi->B_AceptarAuto001->setEnabled(true);
  areaUi->B_CancelarAuto002->setEnabled(true);
  areaUi->Label_Autorizado->setText(TermsText(shell::SessionSettings().NameAutorizados));
  for (QWidget* w :
       std::initializer_list<QWidget*>{areaUi->Label_Autorizado, areaUi->EditAutorizado, areaUi->B_InfoAut})
    w->setVisible(VerAutorizados);
  areaUi->ShapeAutorizado->setVisible(VerAutorizados && !shell::SessionUser().Activar3D);
  areaUi->Edit_Descuento->setText(TermsText(ChargeDiscountText(*r)));
  areaUi->EditAutorizado->setText(TermsText(r->Texto1));
  // Centred by height, keeping its horizontal place: in a window 380 high, a panel 120 high goes
  // to 130.
  areaUi->PanelAvanzadoAuto->move(areaUi->PanelAvanzadoAuto->x(), (height() - areaUi->PanelAvanzadoAuto->height()) / 2);
  areaUi->PanelAvanzadoAuto->show();
  areaUi->PanelAvanzadoAuto->raise();
  // With the main panel and the list disabled, the selection cannot be changed by the user while
  // its details are displayed.
  ui->Panel1->setEnabled(false);
  ui->ListSustitutos->setEnabled(false);
  FocusWithHint(areaUi->Edit_Descuento);
}

// Reverses the steps that opened the panel; hiding it also lets the window close again.
void TQuenzCargoAutomatico::B_AceptarAuto001Click() {
  repaint();
  areaUi->PanelAvanzadoAuto->hide();
  areaUi->B_AceptarAuto001->setEnabled(false);
  areaUi->B_CancelarAuto002->setEnabled(false);
  ui->Panel1->setEnabled(true);
  // The list comes back just when it holds filled rows, so a lone placeholder stays unselectable.
  ui->ListSustitutos->setEnabled(FilledRowCount() > 0);
}

}  // namespace tarvel::inventory

#include "moc_QuenzCargoAutomatico.cpp"
