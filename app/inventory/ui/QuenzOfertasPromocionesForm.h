#pragma once
// TQuenzOfertasPromocionesForm ("Ofertas y Presentaciones"): the offers
// and presentations of one item (SInvOferta rows of kind 8), an item list
// (TSustitutosForm) whose rows are drawn in five columns and whose entry
// area below, on two tabs ("Ofertas", "Presentaciones"), shows the fields
// of the row clicked. The items window opens it for consultation
// (ModoConsulta): the entry area is disabled and nothing is written; the
// advanced panel (dates, hours, weekdays, quantity limits) is filled on
// every row display and stays hidden.
//
// Its form resource (forms/QuenzOfertasPromocionesForm.ui) holds only the
// entry area; the base builds the rest.
//
// Threads: main thread only.

#include "app/inventory/ui/SustitutosForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tarvel::ui {
class TCheckListBox;
class TQuenzDateEdit;
class TQuenzEdit;
class TTabControl;
}  // namespace tarvel::ui

namespace tarvel::inventory {

inline constexpr int kTabOfertas = 0, kTabPresentaciones = 1;

class TQuenzOfertasPromocionesForm : public TSustitutosForm, public shell::IOffersWindow {
  Q_OBJECT
 public:
  explicit TQuenzOfertasPromocionesForm(QWidget* owner);

  // ---- components of the entry area
  QWidget* OfertasArea = nullptr;
  ui::TTabControl* TabControl1 = nullptr;
  ui::TQuenzEdit* DescripOferta = nullptr;
  QComboBox *TipoOferta = nullptr, *TipoPresenta = nullptr, *TipoRedondeo1 = nullptr;
  ui::TQuenzNumberEdit *SinImpuestoPrecio1 = nullptr, *Impuesto1Precio1 = nullptr, *Impuesto2Precio1 = nullptr,
                       *TotalPrecio1 = nullptr, *EditComisiones = nullptr, *EditDescarga = nullptr,
                       *QuenzPorcentEdit = nullptr, *EditCapacidad = nullptr, *EditFactor = nullptr,
                       *EditLimitada = nullptr, *EditMaxima = nullptr;
  ui::TQuenzEdit* Edit_CodigoUnico = nullptr;
  QLabel *CaptionImpuesto1 = nullptr, *CaptionImpuesto2 = nullptr;
  ui::TShape* ShapeCapacidad = nullptr;
  QCheckBox *CheckExclusivo = nullptr, *CheckExclusivoPunto = nullptr, *Activo = nullptr;
  QPushButton *Bo_Incluir009 = nullptr, *Bo_Borrar010 = nullptr, *B_Avanzado = nullptr, *B_Grabar001 = nullptr,
              *B_Cancelar002 = nullptr, *Bo_Salir016 = nullptr, *B_Aceptar = nullptr;
  QFrame* PanelAvanzado = nullptr;
  ui::TQuenzDateEdit *FechaInicio = nullptr, *FechaFinal = nullptr;
  QLineEdit *HoraInicio = nullptr, *HoraFinal = nullptr;
  QComboBox *BoxAM = nullptr, *BoxPM = nullptr;
  ui::TCheckListBox* CheckListBox1 = nullptr;

  // ---- state set by the opener
  bool ModoConsulta = false;
  Currency Capacidad = 0;
  int ManejoInventario = 0;
  bool UnidadEntera = false;
  bool EsCompuesto = false;

  // ---- IOffersWindow
  void SetItem(const shell::TOffersItem& Item) override;
  void LoadOfertas(const std::string& ItemCode) override;

  // The entry area's left column (price, taxes, total, commission, unique
  // code), laid out by the configured taxes and unique codes.
  void PlaceEdit();
  void ResetEntry();
  // The tab change (the show and every row display run it).
  void PageControl1Change();

 protected:
  void BuildForm() override;
  void FormCreate() override;
  void FormShow() override;
  void FormCloseQuery(bool& canClose) override;
  void ListSustitutosDrawItem(QPainter& Painter, int Index, const QRect& Rect, bool Selected) override;
  void ListSustitutosClick() override;
  void ListSustitutosEnterKey() override { ListSustitutosClick(); }

 private:
  void TipoRedondeo1Change() {}
  void TipoOfertaChange();
  void TipoPresentaChange() {}
  void AttachChangeHandlers(bool On);
  bool FrameSetting() const;
};

}  // namespace tarvel::inventory
