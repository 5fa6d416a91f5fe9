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

#include <memory>

#include "app/inventory/ui/SustitutosForm.h"

class QWidget;

namespace Ui {
class TQuenzOfertasPromocionesForm;
}

namespace tarvel::inventory {

inline constexpr int kTabOfertas = 0, kTabPresentaciones = 1;

class TQuenzOfertasPromocionesForm : public TSustitutosForm, public shell::IOffersWindow {
  Q_OBJECT
 public:
  explicit TQuenzOfertasPromocionesForm(QWidget* owner);
  ~TQuenzOfertasPromocionesForm() override;

  // ---- components of the entry area
  QWidget* OfertasArea = nullptr;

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

  std::unique_ptr<Ui::TQuenzOfertasPromocionesForm> areaUi;
};

}  // namespace tarvel::inventory
