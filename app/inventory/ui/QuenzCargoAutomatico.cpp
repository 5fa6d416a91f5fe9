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

namespace tarvel::inventory {

TQuenzCargoAutomatico::TQuenzCargoAutomatico(QWidget* owner) : TSustitutosForm(owner) {}

TQuenzCargoAutomatico::~TQuenzCargoAutomatico() = default;

void TQuenzCargoAutomatico::BuildForm() {
  TSustitutosForm::BuildForm();
  setObjectName(QStringLiteral("QuenzCargoAutomatico"));
  SetCaption(QStringLiteral("Cargos Fijos"));
  SetHelpContext(21250);
  setMaximumWidth(QWIDGETSIZE_MAX);
  PanelHeight = 100;
  resize(760, 380);
  HeaderControl1->Clear();
  for (const auto& [text, width] : {std::pair{"Código", 150}, std::pair{"Descripción", 150}, std::pair{"Status", 50},
                                    std::pair{"Cuotas", 50}, std::pair{"Cuotas Pagadas", 50},
                                    std::pair{"Cantidad", 50}, std::pair{"Precio", 250}})
    HeaderControl1->AddSection(QString::fromUtf8(text), width, width, width);

  CargosArea = new QWidget(Panel1);
  Ui::TQuenzCargoAutomatico resource;
  resource.setupUi(CargosArea);
  CargosArea->setGeometry(0, 0, 760, PanelHeight);
  CargosArea->lower();
  Label_UltimoCorte = resource.Label_UltimoCorte;
  UltimoCorte = resource.UltimoCorte;
  Label_Frecuencia = resource.Label_Frecuencia;
  FrecuenciaCorte = resource.FrecuenciaCorte;
  Label_MonedaCargos = resource.Label_MonedaCargos;
  ShapeMonedas = resource.ShapeMonedas;
  ComboMonedas = resource.ComboMonedas;
  Label_Items = resource.Label_Items;
  LabelItems = resource.LabelItems;
  B_Avanzado025 = resource.B_Avanzado025;
  PanelAvanzadoAuto = resource.PanelAvanzadoAuto;
  Label_Cliente = resource.Label_Cliente;
  EditCliente = resource.EditCliente;
  Label_Descuento = resource.Label_Descuento;
  Edit_Descuento = resource.Edit_Descuento;
  Label_Autorizado = resource.Label_Autorizado;
  ShapeAutorizado = resource.ShapeAutorizado;
  EditAutorizado = resource.EditAutorizado;
  B_InfoAut = resource.B_InfoAut;
  B_AceptarAuto001 = resource.B_AceptarAuto001;
  B_CancelarAuto002 = resource.B_CancelarAuto002;
  // The advanced panel floats over the whole window.
  const QRect panel = PanelAvanzadoAuto->geometry();
  PanelAvanzadoAuto->setParent(this);
  PanelAvanzadoAuto->setGeometry(panel);
  PanelAvanzadoAuto->hide();

  connect(B_Avanzado025, &QPushButton::clicked, this, [this] { B_Avanzado025Click(); });
  connect(B_AceptarAuto001, &QPushButton::clicked, this, [this] { B_AceptarAuto001Click(); });
  connect(B_CancelarAuto002, &QPushButton::clicked, this, [this] { B_AceptarAuto001Click(); });
  ListSustitutos->OnEnter = [this] {
    ListSustitutosEnter();
    B_Avanzado025->setEnabled(true);
  };
}

// ---- opening ------------------------------------------------------------------------------------

void TQuenzCargoAutomatico::SetView(const shell::TClientTermsView& View) {
  Terms.Take(View, *ComboMonedas);
  SoloConsulta = View.SoloConsulta;
}

bool TQuenzCargoAutomatico::LoadCargos(const std::string& Code) {
  FForeign = ShowsForeignCurrency(Terms.ConMoneda, ComboMonedas->currentIndex());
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
        if (text == kDescripcionNoDisponible) return std::string(kDescripcionCargo);
        shell::ReadItemCosts(fixed, Item, Row.Costos.data());
        Row.SinDecimales = whole;
        return text;
      },
      [this](const std::string& Text, std::unique_ptr<RegPartes> Row) { AddListRow(Text, std::move(Row)); },
      [this](bool On) { ListSustitutos->SetSorted(On); });
  return ListSustitutos->isEnabled() && FilledRowCount() > 0;
}

void TQuenzCargoAutomatico::SetUltimoCorte(double Date) { UltimoCorte->setText(TermsText(FormatDateTime("ddddd", Date))); }

void TQuenzCargoAutomatico::SetFrecuenciaCorte(int Index) { FrecuenciaCorte->setCurrentIndex(Index); }

// ---- showing and closing ------------------------------------------------------------------------

void TQuenzCargoAutomatico::FormShow() {
  TablaItems = OpenPrivateTable("TablaItems", "Sinventario", true, "FI_KEYDESCRIPCION");
  TablaItems->SetIndexName("Fi_KeyDescripcion");
  Modo = 2;
  TSustitutosForm::FormShow();
  MaximoFilas = INT_MAX;
  LabelCosto->setText(QStringLiteral("Total cargos "));
  LabelCostoMonto->move(Panel1->width() - 5 - LabelCostoMonto->width(), LabelCostoMonto->y());
  LabelCosto->move(LabelCostoMonto->x() - 5 - LabelCosto->width(), LabelCosto->y());
  Label_Items->move(LabelCosto->x(), Label_Items->y());
  LabelItems->move(LabelCostoMonto->x(), LabelItems->y());
  HeaderControl1->SetText(0, TermsText(Terms.TituloCodigo));
  HeaderControl1->SetText(1, TermsText(Terms.TituloDescripcion));
  NivelesPrecio = NivelesPrecioOf(shell::LabelCaptions());
  for (QWidget* w : std::initializer_list<QWidget*>{UltimoCorte, FrecuenciaCorte, ComboMonedas, Edit_Descuento,
                                                    EditAutorizado, B_InfoAut})
    w->setEnabled(!SoloConsulta);
  UpdateTotals();
  B_Avanzado025->move(B_Incluir009->x(), B_Avanzado025->y());
  B_Salir016->move(B_Borrar010->x(), B_Salir016->y());
  ShowCurrencyControls(*Label_MonedaCargos, *ComboMonedas, *ShapeMonedas, Terms.ConMoneda);
  const int dy = Label_Autorizado->y() - Label_Cliente->y();
  Label_Cliente->hide();
  EditCliente->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{Label_Autorizado, EditAutorizado, ShapeAutorizado, B_InfoAut})
    w->move(w->x(), w->y() - dy);
}

void TQuenzCargoAutomatico::FormCloseQuery(bool& canClose) {
  TSustitutosForm::FormCloseQuery(canClose);
  canClose = PanelAvanzadoAuto->isHidden() && PanelEdit->isHidden();
}

void TQuenzCargoAutomatico::FormClose(ui::TCloseAction& Action) {
  TSustitutosForm::FormClose(Action);
  if (TablaItems && TablaItems->Tag() != kTablaInventarioTag) TablaItems->Close();
}

// ---- totals and drawing -------------------------------------------------------------------------

void TQuenzCargoAutomatico::UpdateTotals() {
  if (Modo != 1 && Modo != 2) return;
  LabelCostoMonto->setText(TermsText(AmountText(ChargesTotal(Rows(), NivelesPrecio, FForeign, ListEnabled()))));
  LabelItems->setText(TermsText(ItemCountText(ListEnabled() ? FilledRowCount() : 0)).trimmed());
}

QStringList TQuenzCargoAutomatico::CellTexts(int Index) const {
  const RegPartes* r = ListSustitutos->ObjectAs<RegPartes>(Index);
  if (r == nullptr) return {};
  const TChargeCells c = ChargeCells(*r, NivelesPrecio, FForeign);
  return {TermsText(c.Status), TermsText(c.Cuotas).trimmed(), TermsText(c.Aplicadas).trimmed(), TermsText(c.Cantidad).trimmed(),
          TermsText(c.Precio).trimmed()};
}

void TQuenzCargoAutomatico::ListSustitutosDrawItem(QPainter& P, int Index, const QRect& Rect, bool Selected) {
  const QString text = ListSustitutos->Text(Index);
  const bool highlight = Selected && !text.isEmpty();
  P.fillRect(Rect, highlight ? HeaderColour() : QColor(Qt::white));
  ListSustitutos->ColumnLines = {146, 297, 347, 396, 447, 496};
  P.setPen(highlight ? Qt::white : Qt::black);
  const std::string row = text.toStdString();
  const int top = Rect.top(), h = Rect.height();
  P.drawText(QRect(2, top, 146 - 2, h), Qt::AlignLeft | Qt::AlignTop, TermsText(RowCodeText(row)));
  P.drawText(QRect(147, top, HeaderControl1->Width(1) - 1, h), Qt::AlignLeft | Qt::AlignTop,
             TermsText(RowDescriptionText(row)));
  const QStringList cells = CellTexts(Index);
  if (cells.isEmpty()) return;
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
  const int index = ListSustitutos->ItemIndex();
  const RegPartes* r = ListSustitutos->ObjectAs<RegPartes>(index);
  if (FilledRowCount() == 0 || index < 0 || r == nullptr) return;
  B_AceptarAuto001->setEnabled(true);
  B_CancelarAuto002->setEnabled(true);
  Label_Autorizado->setText(TermsText(shell::SessionSettings().NameAutorizados));
  for (QWidget* w : std::initializer_list<QWidget*>{Label_Autorizado, EditAutorizado, B_InfoAut})
    w->setVisible(VerAutorizados);
  ShapeAutorizado->setVisible(VerAutorizados && !shell::SessionUser().Activar3D);
  Edit_Descuento->setText(TermsText(ChargeDiscountText(*r)));
  EditAutorizado->setText(TermsText(r->Texto1));
  PanelAvanzadoAuto->move(PanelAvanzadoAuto->x(), (height() - PanelAvanzadoAuto->height()) / 2);
  PanelAvanzadoAuto->show();
  PanelAvanzadoAuto->raise();
  Panel1->setEnabled(false);
  ListSustitutos->setEnabled(false);
  FocusWithHint(Edit_Descuento);
}

void TQuenzCargoAutomatico::B_AceptarAuto001Click() {
  repaint();
  PanelAvanzadoAuto->hide();
  B_AceptarAuto001->setEnabled(false);
  B_CancelarAuto002->setEnabled(false);
  Panel1->setEnabled(true);
  ListSustitutos->setEnabled(FilledRowCount() > 0);
}

}  // namespace tarvel::inventory

#include "moc_QuenzCargoAutomatico.cpp"
