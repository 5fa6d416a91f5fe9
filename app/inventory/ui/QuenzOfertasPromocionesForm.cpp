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

namespace tarvel::inventory {

namespace {
QString QStr(const std::string& s) { return QString::fromStdString(s); }
QString Sep() { return QString(QChar(GetFormatSettings().TimeSeparator)); }

// The label and frame of each left-column edit, by the edit's name.
QWidget* Companion(QWidget* area, const char* name) { return area->findChild<QWidget*>(QLatin1String(name)); }
}  // namespace

TQuenzOfertasPromocionesForm::TQuenzOfertasPromocionesForm(QWidget* owner) : TSustitutosForm(owner) {}

void TQuenzOfertasPromocionesForm::BuildForm() {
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
  HeaderControl1->Clear();
  HeaderControl1->AddSection(QStringLiteral("Tipo"), 80, 80, 80);
  HeaderControl1->AddSection(QStringLiteral("Descripción"), 200, 200, 200);
  HeaderControl1->AddSection(QStringLiteral("Fecha Inicio"), 80, 80, 80);
  HeaderControl1->AddSection(QStringLiteral("Fecha Final"), 80, 80, 80);
  HeaderControl1->AddSection(QStringLiteral("Precio"), 150, 150, 150);

  OfertasArea = new QWidget(Panel1);
  Ui::TQuenzOfertasPromocionesForm resource;
  resource.setupUi(OfertasArea);
  OfertasArea->setGeometry(0, 0, 584, 284);
  // The base's own controls stay below the entry area, hidden.
  OfertasArea->raise();
  TabControl1 = resource.TabControl1;
  TabControl1->SetTabs({QStringLiteral("Ofertas"), QStringLiteral("Presentaciones")});
  DescripOferta = resource.DescripOferta;
  TipoOferta = resource.TipoOferta;
  TipoPresenta = resource.TipoPresenta;
  TipoRedondeo1 = resource.TipoRedondeo1;
  SinImpuestoPrecio1 = resource.SinImpuestoPrecio1;
  Impuesto1Precio1 = resource.Impuesto1Precio1;
  Impuesto2Precio1 = resource.Impuesto2Precio1;
  TotalPrecio1 = resource.TotalPrecio1;
  EditComisiones = resource.EditComisiones;
  EditDescarga = resource.EditDescarga;
  QuenzPorcentEdit = resource.QuenzPorcentEdit;
  EditCapacidad = resource.EditCapacidad;
  EditFactor = resource.EditFactor;
  EditLimitada = resource.EditLimitada;
  EditMaxima = resource.EditMaxima;
  Edit_CodigoUnico = resource.Edit_CodigoUnico;
  CaptionImpuesto1 = resource.CaptionImpuesto1;
  CaptionImpuesto2 = resource.CaptionImpuesto2;
  ShapeCapacidad = resource.ShapeCapacidad;
  CheckExclusivo = resource.CheckExclusivo;
  CheckExclusivoPunto = resource.CheckExclusivoPunto;
  Activo = resource.Activo;
  Bo_Incluir009 = resource.Bo_Incluir009;
  Bo_Borrar010 = resource.Bo_Borrar010;
  B_Avanzado = resource.B_Avanzado;
  B_Grabar001 = resource.B_Grabar001;
  B_Cancelar002 = resource.B_Cancelar002;
  Bo_Salir016 = resource.Bo_Salir016;
  B_Aceptar = resource.B_Aceptar;
  PanelAvanzado = resource.PanelAvanzado;
  FechaInicio = resource.FechaInicio;
  FechaFinal = resource.FechaFinal;
  HoraInicio = resource.HoraInicio;
  HoraFinal = resource.HoraFinal;
  BoxAM = resource.BoxAM;
  BoxPM = resource.BoxPM;
  CheckListBox1 = resource.CheckListBox1;
  for (const char* item : {"Inactiva", "Todos los dias", "Lunes ", "Martes", "Miercoles", "Jueves", "Viernes",
                           "Sabado", "Domingo"})
    CheckListBox1->AddItem(QString::fromUtf8(item));
  TabControl1->OnChange = [this] { PageControl1Change(); };
  AttachChangeHandlers(true);
}

void TQuenzOfertasPromocionesForm::AttachChangeHandlers(bool On) {
  if (!On) {
    for (QComboBox* c : {TipoRedondeo1, TipoOferta, TipoPresenta}) disconnect(c, nullptr, this, nullptr);
    return;
  }
  connect(TipoRedondeo1, &QComboBox::currentIndexChanged, this, [this] { TipoRedondeo1Change(); });
  connect(TipoOferta, &QComboBox::currentIndexChanged, this, [this] { TipoOfertaChange(); });
  connect(TipoPresenta, &QComboBox::currentIndexChanged, this, [this] { TipoPresentaChange(); });
}

// A discount offer asks for its amount in QuenzPorcentEdit; a price offer
// does not.
void TQuenzOfertasPromocionesForm::TipoOfertaChange() {
  const bool discount = TipoOferta->currentIndex() == 1;
  QuenzPorcentEdit->setVisible(discount);
  if (QWidget* label = Companion(OfertasArea, "Label_PorcentEdit")) label->setVisible(discount);
}

void TQuenzOfertasPromocionesForm::FormCreate() {
  TSustitutosForm::FormCreate();
  CheckListBox1->SetChecked(1, true);
  const shell::TSessionSettings& s = shell::SessionSettings();
  CaptionImpuesto1->setText(QStr(s.NombreImpuesto1));
  CaptionImpuesto2->setText(QStr(s.NombreImpuesto2));
}

bool TQuenzOfertasPromocionesForm::FrameSetting() const { return !shell::SessionUser().Activar3D; }

void TQuenzOfertasPromocionesForm::SetItem(const shell::TOffersItem& Item) {
  ModoConsulta = Item.ModoConsulta;
  if (!Item.Caption.empty()) SetCaption(QStr(Item.Caption));
  Capacidad = Item.Capacidad;
  ManejoInventario = Item.ManejoInventario;
  UnidadEntera = Item.UnidadEntera;
  EsCompuesto = Item.EsCompuesto;
}

void TQuenzOfertasPromocionesForm::LoadOfertas(const std::string& ItemCode) {
  LoadOfferRows(
      *shell::InventarioFiles()->FII_OFERTAS, ItemCode, IndiceGuardado,
      [this](const std::string& text, std::unique_ptr<RegPartes> row) { AddListRow(text, std::move(row)); },
      [this](bool on) { ListSustitutos->SetSorted(on); });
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
  const TEntry entries[kOfferEditCount] = {
      {SinImpuestoPrecio1, "Label_Precio", "Shape_Precio"},      {Impuesto1Precio1, "CaptionImpuesto1", "Shape_Impuesto1"},
      {Impuesto2Precio1, "CaptionImpuesto2", "Shape_Impuesto2"}, {TotalPrecio1, "Label_Total", "Shape_Total"},
      {EditComisiones, "Label_Comision", "Shape_Comision"},      {Edit_CodigoUnico, "Label_CodigoUnico", "Shape_CodigoUnico"},
  };
  const std::array<int, kOfferEditCount> tops = PlaceEditTops(settings);
  for (int i = 0; i < kOfferEditCount; ++i) {
    const TEntry& e = entries[i];
    QWidget* label = Companion(OfertasArea, e.Label);
    QWidget* shape = Companion(OfertasArea, e.Shape);
    const bool shown = tops[i] >= 0;
    e.Edit->setVisible(shown);
    label->setVisible(shown);
    shape->setVisible(shown && FrameSetting());
    if (!shown) continue;
    e.Edit->move(e.Edit->x(), tops[i]);
    label->move(label->x(), tops[i] + 2);
    shape->move(shape->x(), tops[i] + 5);
  }
}

void TQuenzOfertasPromocionesForm::FormShow() {
  TSustitutosForm::FormShow();
  ShapeCapacidad->setVisible(false);
  if (Capacidad == 0) Capacidad = 10000;
  InventarioLookUp->setVisible(false);
  EditDesde->setVisible(false);
  B_InfoInv006->setVisible(false);  // the edit's attached button goes with it
  Shape4->setVisible(false);
  Label1->setVisible(false);
  TipoOferta->setCurrentIndex(0);
  TipoPresenta->setEnabled(Capacidad > 10000);
  PlaceEdit();
  FocusWithHint(DescripOferta);
  TabControl1->SetTabIndex(kTabOfertas);
  PageControl1Change();
  if (ModoConsulta) {
    Panel1->setEnabled(false);
    Bo_Salir016->setVisible(false);
    B_Cancelar002->setVisible(false);
  }
  EditDescarga->SetDecimales(UnidadEntera ? 0 : shell::CommonSettings().DefaultQuantityDecimals);
  if (EsCompuesto) {
    EditDescarga->setVisible(false);
    Companion(OfertasArea, "Shape_Descarga")->setVisible(false);
    Companion(OfertasArea, "Label_Descarga")->setVisible(false);
  }
  B_Incluir009->setVisible(false);
  B_Borrar010->setVisible(false);
  B_Salir016->setVisible(false);
  EditFactor->SetDecimales(3);
}

void TQuenzOfertasPromocionesForm::FormCloseQuery(bool& canClose) {
  shell::TEForm::FormCloseQuery(canClose);
  if (!PanelAvanzado->isHidden()) canClose = false;
}

void TQuenzOfertasPromocionesForm::PageControl1Change() {
  const bool offers = TabControl1->TabIndex() == kTabOfertas;
  const bool frames = FrameSetting();
  if (offers) {
    TipoOferta->setVisible(true);
    TipoPresenta->setVisible(false);
    for (const char* name : {"Label_Capacidad", "Label_Factor", "Shape_Factor"})
      Companion(OfertasArea, name)->setVisible(false);
    EditCapacidad->setVisible(false);
    EditFactor->setVisible(false);
  } else {
    TipoPresenta->setCurrentIndex(0);
    TipoPresenta->move(TipoOferta->pos());
    TipoPresenta->setVisible(true);
    TipoOferta->setVisible(false);
    EditCapacidad->setVisible(true);
    EditFactor->setVisible(true);
    Companion(OfertasArea, "Label_Capacidad")->setVisible(true);
    Companion(OfertasArea, "Label_Factor")->setVisible(true);
    Companion(OfertasArea, "Shape_Factor")->setVisible(frames);
  }
  SinImpuestoPrecio1->SetInitTextReal(0);
  TipoOferta->setCurrentIndex(0);
  ResetEntry();
}

void TQuenzOfertasPromocionesForm::ResetEntry() {
  ClearEntryControls(OfertasArea);
  EditDescarga->SetInitTextReal(1);
  EditFactor->SetInitTextReal(0);
  HoraInicio->setText("12" + Sep() + "01");
  HoraFinal->setText("11" + Sep() + "59");
  CheckListBox1->SetChecked(1, true);
  BoxPM->setCurrentIndex(1);
  Bo_Borrar010->setEnabled(false);
  B_Grabar001->setEnabled(false);
  B_Avanzado->setEnabled(false);
  EditCapacidad->SetInitText(Capacidad);
  Activo->setChecked(true);
  FocusWithHint(DescripOferta);
}

void TQuenzOfertasPromocionesForm::ListSustitutosDrawItem(QPainter& P, int Index, const QRect& Rect,
                                                          bool Selected) {
  const QString text = ListSustitutos->Text(Index);
  const bool highlight = Selected && !text.isEmpty();
  P.fillRect(Rect, highlight ? HeaderColour() : QColor(Qt::white));
  ListSustitutos->ColumnLines = {78, 276, 356, 436};
  if (!ListEnabled()) return;
  const RegPartes* r = ListSustitutos->ObjectAs<RegPartes>(Index);
  if (r == nullptr) return;
  P.setPen(highlight ? Qt::white : Qt::black);
  const std::array<std::string, 5> c = OfferColumnTexts(*r);
  const int top = Rect.top(), h = Rect.height();
  P.drawText(QRect(3, top, 77 - 3, h), Qt::AlignLeft | Qt::AlignTop, QStr(c[0]));
  P.drawText(QRect(80, top, 275 - 80, h), Qt::AlignLeft | Qt::AlignTop, QStr(c[1]));
  P.drawText(QRect(279, top, 356 - 279, h), Qt::AlignLeft | Qt::AlignTop, QStr(c[2]));
  P.drawText(QRect(360, top, 426 - 360, h), Qt::AlignLeft | Qt::AlignTop, QStr(c[3]));
  P.drawText(QRect(437, top, Rect.right() - 4 - 437, h), Qt::AlignRight | Qt::AlignTop, QStr(c[4]).trimmed());
}

void TQuenzOfertasPromocionesForm::ListSustitutosClick() {
  const RegPartes* r = ListSustitutos->ObjectAs<RegPartes>(ListSustitutos->ItemIndex());
  if (r == nullptr) return;
  const bool presentation = r->Indicador3 != 0;
  TabControl1->SetTabIndex(presentation ? kTabPresentaciones : kTabOfertas);
  PageControl1Change();
  AttachChangeHandlers(false);
  TipoOferta->setCurrentIndex(r->Tipo);
  DescripOferta->setText(QStr(r->Codigo));
  TipoRedondeo1->setCurrentIndex(r->Entero1);
  ui::TQuenzNumberEdit* levels[5] = {SinImpuestoPrecio1, Impuesto1Precio1, Impuesto2Precio1, TotalPrecio1,
                                     EditDescarga};
  for (int i = 0; i < 5; ++i) levels[i]->SetInitText(r->LevelPrice(i + 1));
  EditFactor->SetInitTextReal(r->Valor3);
  QuenzPorcentEdit->SetPorcent(r->Indicador6 ? entry::TPorcent::Porcentaje : entry::TPorcent::Numero);
  QuenzPorcentEdit->SetInitText(r->LevelPrice(6));
  EditLimitada->SetInitTextReal(r->Valor1);
  EditMaxima->SetInitTextReal(r->Valor2);
  Activo->setChecked(r->Estado != 0);
  FechaInicio->setText(r->DiaInicial > 0 ? QStr(FormatDateTime("ddddd", r->DiaInicial)) : QString());
  FechaFinal->setText(r->DiaFinal > 0 ? QStr(FormatDateTime("ddddd", r->DiaFinal)) : QString());
  CheckListBox1->Clear();
  for (const TWeekdayItem& day : WeekdayItems(r->Entero3)) CheckListBox1->AddItem(QStr(day.Text), day.Checked);
  BoxAM->setCurrentIndex(r->Entero4);
  BoxPM->setCurrentIndex(r->Entero5);
  if (presentation) TipoPresenta->setCurrentIndex(r->Entero4);
  const std::string& hours = r->Texto1;
  const std::size_t amp = hours.find('&');
  HoraInicio->setText(QStr(hours.substr(0, amp)));
  HoraFinal->setText(amp == std::string::npos ? QString() : QStr(hours.substr(amp + 1)));
  CheckExclusivo->setChecked(r->Indicador5 != 0);
  CheckExclusivoPunto->setChecked(r->Indicador4 != 0);
  EditComisiones->SetPorcent(r->Indicador7 ? entry::TPorcent::Porcentaje : entry::TPorcent::Numero);
  EditComisiones->SetInitText(r->Monto);
  Edit_CodigoUnico->setText(QStr(r->Texto4));
  AttachChangeHandlers(true);
  Bo_Borrar010->setEnabled(false);
  B_Grabar001->setEnabled(false);
  B_Avanzado->setEnabled(false);
}

}  // namespace tarvel::inventory

#include "moc_QuenzOfertasPromocionesForm.cpp"
