/*
 * Presents an item's offers and presentations in the list of the base form, with an entry area of
 * its own laid over the base's controls. BuildForm creates that area, SetItem stores what the
 * opener knows about the item, and FormShow applies it, so SetItem has to come before the form is
 * shown. LoadOfertas fills the list with RegPartes records, and a click on one copies its fields
 * into the entry controls. Changing the tab goes through PageControl1Change, which swaps the
 * controls that differ and then resets the entry; the list click uses the same route before it
 * fills anything.
 */
#include "app/inventory/ui/QuenzOfertasPromocionesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/InventarioFiles.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "ui_QuenzOfertasPromocionesForm.h"
#include "ui_SustitutosForm.h"

namespace tarvel::inventory {

namespace {
QString QStr(const std::string& s) { return QString::fromStdString(s); }
QString Sep() { return QString(QChar(GetFormatSettings().TimeSeparator)); }

// The label and frame of each left-column edit, by the edit's name.
QWidget* Companion(QWidget* area, const char* name) { return area->findChild<QWidget*>(QLatin1String(name)); }
}  // namespace

TQuenzOfertasPromocionesForm::TQuenzOfertasPromocionesForm(QWidget* owner)
    : TSustitutosForm(owner), areaUi(std::make_unique<Ui::TQuenzOfertasPromocionesForm>()) {}

// Defined here because destroying areaUi needs the complete Ui type, which the generated header
// above provides.
TQuenzOfertasPromocionesForm::~TQuenzOfertasPromocionesForm() = default;

void TQuenzOfertasPromocionesForm::BuildForm() {
  // The base creates ui, the list and Panel1, all of which are changed below, so it has to run
  // first.
  TSustitutosForm::BuildForm();
  setObjectName(QStringLiteral("QuenzOfertasPromocionesForm"));
  SetCaption(QStringLiteral("Ofertas y Presentaciones"));
  SetTag(52);
  SetHelpContext(12750);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setMaximumWidth(600);
  PanelHeight = 284;
  resize(584, 423);
  // Drops the base's columns before adding the five of this form. They end at 80, 280, 360, 440
  // and 590, and ListSustitutosDrawItem places its lines and texts to suit.
  ui->HeaderControl1->Clear();
  ui->HeaderControl1->AddSection(QStringLiteral("Tipo"), 80, 80, 80);
  ui->HeaderControl1->AddSection(QStringLiteral("Descripción"), 200, 200, 200);
  ui->HeaderControl1->AddSection(QStringLiteral("Fecha Inicio"), 80, 80, 80);
  ui->HeaderControl1->AddSection(QStringLiteral("Fecha Final"), 80, 80, 80);
  ui->HeaderControl1->AddSection(QStringLiteral("Precio"), 150, 150, 150);

  // As a child of Panel1 the area is deleted with it and also disabled with it, which FormShow
  // uses for consultation. Its height of 284 matches PanelHeight.
  OfertasArea = new QWidget(ui->Panel1);
  areaUi->setupUi(OfertasArea);
  OfertasArea->setGeometry(0, 0, 584, 284);
  // The base's own controls stay below the entry area, hidden.
  OfertasArea->raise();
  areaUi->TabControl1->SetTabs({QStringLiteral("Ofertas"), QStringLiteral("Presentaciones")});
  for (const char* item : {"Inactiva", "Todos los dias", "Lunes ", "Martes", "Miercoles", "Jueves", "Viernes",
                           "Sabado", "Domingo"})
    areaUi->CheckListBox1->AddItem(QString::fromUtf8(item));
  areaUi->TabControl1->OnChange = [this] { PageControl1Change(); };
  // Comes last, once the combo boxes exist and have been set up.
  AttachChangeHandlers(true);
}

// Calls must alternate between on and off: connecting twice would run each handler twice per
// change. Switching off removes every connection from these combo boxes to this form, so one added
// elsewhere would be lost as well.
void TQuenzOfertasPromocionesForm::AttachChangeHandlers(bool On) {
  if (!On) {
    for (QComboBox* c : {areaUi->TipoRedondeo1, areaUi->TipoOferta, areaUi->TipoPresenta})
      disconnect(c, nullptr, this, nullptr);
    return;
  }
  connect(areaUi->TipoRedondeo1, &QComboBox::currentIndexChanged, this, [this] { TipoRedondeo1Change(); });
  connect(areaUi->TipoOferta, &QComboBox::currentIndexChanged, this, [this] { TipoOfertaChange(); });
  connect(areaUi->TipoPresenta, &QComboBox::currentIndexChanged, this, [this] { TipoPresentaChange(); });
}

// A discount offer asks for its amount in QuenzPorcentEdit; a price offer
// does not.
void TQuenzOfertasPromocionesForm::TipoOfertaChange() {
  const bool discount = areaUi->TipoOferta->currentIndex() == 1;
  areaUi->QuenzPorcentEdit->setVisible(discount);
  if (QWidget* label = Companion(OfertasArea, "Label_PorcentEdit")) label->setVisible(discount);
}

void TQuenzOfertasPromocionesForm::FormCreate() {
  TSustitutosForm::FormCreate();
  areaUi->CheckListBox1->SetChecked(1, true);
  const shell::TSessionSettings& s = shell::SessionSettings();
  areaUi->CaptionImpuesto1->setText(QStr(s.NombreImpuesto1));
  areaUi->CaptionImpuesto2->setText(QStr(s.NombreImpuesto2));
}

// The frames around the edits are drawn only for users who have the 3D look switched off.
bool TQuenzOfertasPromocionesForm::FrameSetting() const { return !shell::SessionUser().Activar3D; }

// Only stores the values, except for the caption, which is kept as it is when the new one is
// empty. FormShow and ResetEntry act on the rest.
void TQuenzOfertasPromocionesForm::SetItem(const shell::TOffersItem& Item) {
  ModoConsulta = Item.ModoConsulta;
  if (!Item.Caption.empty()) SetCaption(QStr(Item.Caption));
  Capacidad = Item.Capacidad;
  ManejoInventario = Item.ManejoInventario;
  UnidadEntera = Item.UnidadEntera;
  EsCompuesto = Item.EsCompuesto;
}

// LoadOfferRows does the reading and works on the list through two callbacks: one passes a
// finished row and its ownership on, the other switches the list's sorting on or off.
void TQuenzOfertasPromocionesForm::LoadOfertas(const std::string& ItemCode) {
  LoadOfferRows(
      *shell::InventarioFiles()->FII_OFERTAS, ItemCode, IndiceGuardado,
      [this](const std::string& text, std::unique_ptr<RegPartes> row) { AddListRow(text, std::move(row)); },
      [this](bool on) { ui->ListSustitutos->SetSorted(on); });
}

void TQuenzOfertasPromocionesForm::PlaceEdit() {
  const shell::TSessionSettings& s = shell::SessionSettings();
  TOfferColumnSettings settings;
  settings.Tax1Active = shell::CommonSettings().Tax1Active;
  settings.Tax2Active = shell::DataSettings().ActivarImpuesto2;
  settings.UniqueCodes = s.ActivarCodigoUnico;
  struct TEntry {
    QWidget* Edit;
    const char* Label;
    const char* Shape;
  };
  // Must stay in the order in which PlaceEditTops returns its positions, because the two arrays
  // are matched by index.
  const TEntry entries[kOfferEditCount] = {
      {areaUi->SinImpuestoPrecio1, "Label_Precio", "Shape_Precio"},
      {areaUi->Impuesto1Precio1, "CaptionImpuesto1", "Shape_Impuesto1"},
      {areaUi->Impuesto2Precio1, "CaptionImpuesto2", "Shape_Impuesto2"},
      {areaUi->TotalPrecio1, "Label_Total", "Shape_Total"},
      {areaUi->EditComisiones, "Label_Comision", "Shape_Comision"},
      {areaUi->Edit_CodigoUnico, "Label_CodigoUnico", "Shape_CodigoUnico"},
  };
  const std::array<int, kOfferEditCount> tops = PlaceEditTops(settings);
  for (int i = 0; i < kOfferEditCount; ++i) {
    const TEntry& e = entries[i];
    QWidget* label = Companion(OfertasArea, e.Label);
    QWidget* shape = Companion(OfertasArea, e.Shape);
    // A negative top means the edit is not used under the current settings; its label and frame
    // are hidden with it and the positions are left alone.
    const bool shown = tops[i] >= 0;
    e.Edit->setVisible(shown);
    label->setVisible(shown);
    shape->setVisible(shown && FrameSetting());
    if (!shown) continue;
    // Moves vertically only. The label sits 2 and the frame 5 pixels lower than the edit: a top of
    // 100 gives 100, 102 and 105.
    e.Edit->move(e.Edit->x(), tops[i]);
    label->move(label->x(), tops[i] + 2);
    shape->move(shape->x(), tops[i] + 5);
  }
}

void TQuenzOfertasPromocionesForm::FormShow() {
  TSustitutosForm::FormShow();
  areaUi->ShapeCapacidad->setVisible(false);
  // Has to precede the test on TipoPresenta below and the reset that copies Capacidad into its
  // edit. A capacity of 0 becomes 10000, which is not above 10000, so the presentation types stay
  // disabled.
  if (Capacidad == 0) Capacidad = 10000;
  ui->InventarioLookUp->setVisible(false);
  ui->EditDesde->setVisible(false);
  ui->B_InfoInv006->setVisible(false);  // the edit's attached button goes with it
  ui->Shape4->setVisible(false);
  ui->Label1->setVisible(false);
  areaUi->TipoOferta->setCurrentIndex(0);
  areaUi->TipoPresenta->setEnabled(Capacidad > 10000);
  PlaceEdit();
  FocusWithHint(areaUi->DescripOferta);
  areaUi->TabControl1->SetTabIndex(kTabOfertas);
  // Called directly so that the reset happens even if the tab was already the first one and
  // setting it changes nothing.
  PageControl1Change();
  if (ModoConsulta) {
    // Disabling the panel also disables the whole entry area inside it, so a single call covers
    // all of its edits.
    ui->Panel1->setEnabled(false);
    areaUi->Bo_Salir016->setVisible(false);
    areaUi->B_Cancelar002->setVisible(false);
  }
  areaUi->EditDescarga->SetDecimales(UnidadEntera ? 0 : shell::CommonSettings().DefaultQuantityDecimals);
  // For a compound item the edit is only hidden; it still holds the 1 that ResetEntry gave it.
  if (EsCompuesto) {
    areaUi->EditDescarga->setVisible(false);
    Companion(OfertasArea, "Shape_Descarga")->setVisible(false);
    Companion(OfertasArea, "Label_Descarga")->setVisible(false);
  }
  ui->B_Incluir009->setVisible(false);
  ui->B_Borrar010->setVisible(false);
  ui->B_Salir016->setVisible(false);
  areaUi->EditFactor->SetDecimales(3);
}

void TQuenzOfertasPromocionesForm::FormCloseQuery(bool& canClose) {
  shell::TEForm::FormCloseQuery(canClose);
  // An open advanced panel blocks closing, whatever the base decided. isHidden() asks about the
  // panel's own state, so the answer does not depend on whether its parents are on screen.
  if (!areaUi->PanelAvanzado->isHidden()) canClose = false;
}

// Runs for both tab changes and list clicks. It ends by clearing the entry, so values to be kept
// must be filled in after it.
void TQuenzOfertasPromocionesForm::PageControl1Change() {
  const bool offers = areaUi->TabControl1->TabIndex() == kTabOfertas;
  const bool frames = FrameSetting();
  if (offers) {
    areaUi->TipoOferta->setVisible(true);
    areaUi->TipoPresenta->setVisible(false);
    for (const char* name : {"Label_Capacidad", "Label_Factor", "Shape_Factor"})
      Companion(OfertasArea, name)->setVisible(false);
    areaUi->EditCapacidad->setVisible(false);
    areaUi->EditFactor->setVisible(false);
  } else {
    areaUi->TipoPresenta->setCurrentIndex(0);
    // Both type boxes share one place: the presentation box is put where the offer box stands, and
    // just one of them is visible at a time.
    areaUi->TipoPresenta->move(areaUi->TipoOferta->pos());
    areaUi->TipoPresenta->setVisible(true);
    areaUi->TipoOferta->setVisible(false);
    areaUi->EditCapacidad->setVisible(true);
    areaUi->EditFactor->setVisible(true);
    Companion(OfertasArea, "Label_Capacidad")->setVisible(true);
    Companion(OfertasArea, "Label_Factor")->setVisible(true);
    Companion(OfertasArea, "Shape_Factor")->setVisible(frames);
  }
  areaUi->SinImpuestoPrecio1->SetInitTextReal(0);
  // Going back from 1 to 0 also fires TipoOfertaChange, which hides the discount edit, provided
  // the change handlers are attached.
  areaUi->TipoOferta->setCurrentIndex(0);
  ResetEntry();
}

void TQuenzOfertasPromocionesForm::ResetEntry() {
  // Clearing comes first, as the defaults below are written to controls in the same area and would
  // be wiped otherwise.
  ClearEntryControls(OfertasArea);
  areaUi->EditDescarga->SetInitTextReal(1);
  areaUi->EditFactor->SetInitTextReal(0);
  // With ':' as the time separator the hours read 12:01 and 11:59. They are built from the
  // configured separator so that they match the user's format.
  areaUi->HoraInicio->setText("12" + Sep() + "01");
  areaUi->HoraFinal->setText("11" + Sep() + "59");
  areaUi->CheckListBox1->SetChecked(1, true);
  areaUi->BoxPM->setCurrentIndex(1);
  areaUi->Bo_Borrar010->setEnabled(false);
  areaUi->B_Grabar001->setEnabled(false);
  areaUi->B_Avanzado->setEnabled(false);
  areaUi->EditCapacidad->SetInitText(Capacidad);
  areaUi->Activo->setChecked(true);
  FocusWithHint(areaUi->DescripOferta);
}

void TQuenzOfertasPromocionesForm::ListSustitutosDrawItem(QPainter& P, int Index, const QRect& Rect,
                                                          bool Selected) {
  const QString text = ui->ListSustitutos->Text(Index);
  const bool highlight = Selected && !text.isEmpty();
  // Each row paints its whole background, which also wipes an earlier highlight; a row without
  // text stays white even when selected.
  P.fillRect(Rect, highlight ? HeaderColour() : QColor(Qt::white));
  ui->ListSustitutos->ColumnLines = {78, 276, 356, 436};
  // A disabled list, or a row without a record, gets the background and nothing else.
  if (!ListEnabled()) return;
  const RegPartes* r = ui->ListSustitutos->ObjectAs<RegPartes>(Index);
  if (r == nullptr) return;
  P.setPen(highlight ? Qt::white : Qt::black);
  const std::array<std::string, 5> c = OfferColumnTexts(*r);
  const int top = Rect.top(), h = Rect.height();
  // The x positions are fixed and follow the column lines set above: the second text starts at 80,
  // just right of the line at 78. The price is right-aligned and ends 4 pixels before the row's
  // edge.
  P.drawText(QRect(3, top, 77 - 3, h), Qt::AlignLeft | Qt::AlignTop, QStr(c[0]));
  P.drawText(QRect(80, top, 275 - 80, h), Qt::AlignLeft | Qt::AlignTop, QStr(c[1]));
  P.drawText(QRect(279, top, 356 - 279, h), Qt::AlignLeft | Qt::AlignTop, QStr(c[2]));
  P.drawText(QRect(360, top, 426 - 360, h), Qt::AlignLeft | Qt::AlignTop, QStr(c[3]));
  P.drawText(QRect(437, top, Rect.right() - 4 - 437, h), Qt::AlignRight | Qt::AlignTop, QStr(c[4]).trimmed());
}

void TQuenzOfertasPromocionesForm::ListSustitutosClick() {
  const RegPartes* r = ui->ListSustitutos->ObjectAs<RegPartes>(ui->ListSustitutos->ItemIndex());
  if (r == nullptr) return;
  const bool presentation = r->Indicador3 != 0;
  // Indicador3 tells the two kinds of record apart and so selects the tab.
  areaUi->TabControl1->SetTabIndex(presentation ? kTabPresentaciones : kTabOfertas);
  // Empties the entry first, so nothing from the previously chosen record remains in a control
  // that is not filled below.
  PageControl1Change();
  // With the handlers attached, setting the combo boxes would start their change routines in the
  // middle of the fill, when part of the values is still missing.
  AttachChangeHandlers(false);
  areaUi->TipoOferta->setCurrentIndex(r->Tipo);
  areaUi->DescripOferta->setText(QStr(r->Codigo));
  areaUi->TipoRedondeo1->setCurrentIndex(r->Entero1);
  ui::TQuenzNumberEdit* levels[5] = {areaUi->SinImpuestoPrecio1, areaUi->Impuesto1Precio1, areaUi->Impuesto2Precio1,
                                     areaUi->TotalPrecio1, areaUi->EditDescarga};
  // Levels count from 1: the four prices take levels 1 to 4 and EditDescarga takes level 5. Level
  // 6 goes to the discount edit below.
  for (int i = 0; i < 5; ++i) levels[i]->SetInitText(r->LevelPrice(i + 1));
  areaUi->EditFactor->SetInitTextReal(r->Valor3);
  // The kind, percentage or plain number, is set before the value, so the value is entered under
  // the right kind.
  areaUi->QuenzPorcentEdit->SetPorcent(r->Indicador6 ? entry::TPorcent::Porcentaje : entry::TPorcent::Numero);
  areaUi->QuenzPorcentEdit->SetInitText(r->LevelPrice(6));
  areaUi->EditLimitada->SetInitTextReal(r->Valor1);
  areaUi->EditMaxima->SetInitTextReal(r->Valor2);
  areaUi->Activo->setChecked(r->Estado != 0);
  // A day of 0 means no date was given and leaves the field blank instead of showing a date for
  // zero.
  areaUi->FechaInicio->setText(r->DiaInicial > 0 ? QStr(FormatDateTime("ddddd", r->DiaInicial)) : QString());
  areaUi->FechaFinal->setText(r->DiaFinal > 0 ? QStr(FormatDateTime("ddddd", r->DiaFinal)) : QString());
  areaUi->CheckListBox1->Clear();
  for (const TWeekdayItem& day : WeekdayItems(r->Entero3)) areaUi->CheckListBox1->AddItem(QStr(day.Text), day.Checked);
  areaUi->BoxAM->setCurrentIndex(r->Entero4);
  areaUi->BoxPM->setCurrentIndex(r->Entero5);
  // Entero4 has two uses: it is the BoxAM index just above, and for a presentation it also holds
  // the type.
  if (presentation) areaUi->TipoPresenta->setCurrentIndex(r->Entero4);
  const std::string& hours = r->Texto1;
  // Both hours are stored in one text, split at '&': "08:00&17:30" gives 08:00 and 17:30. Without
  // an '&' the whole text becomes the start and the end stays empty.
  const std::size_t amp = hours.find('&');
  areaUi->HoraInicio->setText(QStr(hours.substr(0, amp)));
  areaUi->HoraFinal->setText(amp == std::string::npos ? QString() : QStr(hours.substr(amp + 1)));
  areaUi->CheckExclusivo->setChecked(r->Indicador5 != 0);
  areaUi->CheckExclusivoPunto->setChecked(r->Indicador4 != 0);
  areaUi->EditComisiones->SetPorcent(r->Indicador7 ? entry::TPorcent::Porcentaje : entry::TPorcent::Numero);
  areaUi->EditComisiones->SetInitText(r->Monto);
  areaUi->Edit_CodigoUnico->setText(QStr(r->Texto4));
  AttachChangeHandlers(true);
  // Repeated after the fill, so the buttons end up disabled whatever the setters above have
  // triggered.
  areaUi->Bo_Borrar010->setEnabled(false);
  areaUi->B_Grabar001->setEnabled(false);
  areaUi->B_Avanzado->setEnabled(false);
}

}  // namespace tarvel::inventory

#include "moc_QuenzOfertasPromocionesForm.cpp"
