#pragma once
// The inventory report's filter window "Filtros".
//
// TQuenzFilterInventario is the base: rows of a caption label, an entry
// with a frame shape and, for some, a "..." button (categories, supplier,
// sub-category, model, brand, currency with "Activar Moneda", unit,
// seller, the item's location), laid out at the first showing: a shown
// row takes the row top (entry at it, label 2 and frame 5 below) and the
// top grows by 29; a hidden row adds 25 to the hidden height, by which
// the window shortens at the end. A row shows when its caption is not
// empty and its condition holds (CaptionOf, RowCondition).
//
// TQuenzReportesFilterInventarioForm adds the warehouse, location and
// clients rows, the tax choice and the detail options (each shown when
// its table has records and its flag is set), placed in columns of five
// 24 pixels apart from 16, 16 (the second column at 248).
//
// Pickers ("..." by Tag): 0 categories (the report window's category
// list), 1 suppliers, 2 sellers and 6 clients (their information windows
// in multiple pick, codes joined by ","), 5 warehouses (one code: kept
// only when found, the box showing its description; otherwise both are
// emptied).
//
// Threads: main thread only.

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/ui/FilterRow.h"
#include "app/shell/ui/EForm.h"

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace Ui {
class TQuenzReportesFilterInventarioForm;
}

namespace tarvel::reports {

class TKeptInfoList;
class TQuenzFiltroOperacionesForm;
struct TInventoryReportChoices;

class TQuenzFilterInventario : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzFilterInventario(QWidget* owner);

  // The lists the filter reads layout captions of and picks from (the
  // report window's; not owned).
  // The report window's kept lists (owned by it; may be null).
  TKeptInfoList *ItemList = nullptr, *CategoryList = nullptr;

  int FRowTop = 10;
  int FHiddenHeight = 0;
  bool FConMonedas = true;        // the currency row allowed
  bool FMenuVendedores = false;   // seller caption from the sellers menu item
  bool FPuestoInventario = false;  // the item's location row
  bool FLaidOut = false;

  // The layout caption of an item field + " : " (empty when the layout has
  // none).
  std::string LayoutCaption(const std::string& FieldName);
  // The text, or its position among the items of the layout's list
  // control for the field, as decimal text (-1 when absent).
  std::string FilterItemIndexText(const std::string& FieldName, const std::string& Text) const;

 protected:
  // Places a row or hides it.
  void PlaceRow(const TFilterRow& Row, bool Shown);
  // The derived window's rows and options, after the base rows.
  virtual void LayOutExtra() {}
  // The base rows in order with their captions and conditions.
  virtual std::vector<std::pair<TFilterRow, std::string>> BaseRows() = 0;
  void FormShow() override;
};

class TQuenzReportesFilterInventarioForm : public TQuenzFilterInventario {
  Q_OBJECT
 public:
  explicit TQuenzReportesFilterInventarioForm(QWidget* owner);
  ~TQuenzReportesFilterInventarioForm() override;

  // The option flags (set at creation) and the others (clear).
  bool FExistencias = true, FDetallarExistencia = true, FSeriales = true, FMatrices = true, FCompuestos = true,
       FLotes = true, FDetalle = true, FPuesto = true;
  bool FSinDepositos = false, FConClientes = false, FLotesMarcados = false;
  std::string FCodigoDeposito;
  // The advanced filter (the report window's; not owned).
  QPointer<TQuenzFiltroOperacionesForm> Operaciones;
  // The currency table's rows bound to Combo_Moneda (FM_CODE by item).
  std::vector<std::string> FMonedaCodigos;

  // Binds Combo_Moneda to "Smoneda" by FM_KEYDESCRIPCION and places it on
  // Default (a currency description) when given.
  void BindMonedas(const std::string& Default);
  // The report window opened for one category or one warehouse: its row
  // holds it, box and "..." disabled.
  void LockCategorias(const std::string& Code);
  void LockDeposito(const std::string& Description, const std::string& Code);
  // "A&vanzado" enabled before each showing.
  void EnableAvanzado();
  // The filter's part of the report's choices (DetallarExistencia as the
  // box holds it).
  void FillChoices(TInventoryReportChoices& c) const;

 protected:
  std::vector<std::pair<TFilterRow, std::string>> BaseRows() override;
  void LayOutExtra() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // "..." by the button's Tag.
  void DetalleClick(int Tag);
  void CheckVencimientosClick();
  void B_Avanzado025Click();
  // The tax choice index (0 exempt, 1 taxable, 2 both).
  int ImpuestosIndex() const;
  // The detail option radios, which a double click clears.
  std::array<QRadioButton*, 6> DetailOptions() const;
  std::string PickMultiple(const char* ClassName);
  // Its controls are null until setupUi makes them: events reach
  // eventFilter while it does.
  std::unique_ptr<Ui::TQuenzReportesFilterInventarioForm> ui;
};

}  // namespace tarvel::reports
