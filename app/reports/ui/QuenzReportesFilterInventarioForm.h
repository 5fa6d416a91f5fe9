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
#include <functional>
#include <string>
#include <vector>

#include "app/shell/ui/EForm.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tarvel::reports {

class TKeptInfoList;
class TQuenzFiltroOperacionesForm;

// One row of the filter.
struct TFilterRow {
  QLabel* Label = nullptr;
  QWidget* Entry = nullptr;
  QFrame* Shape = nullptr;
  QPushButton* Button = nullptr;
};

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
  std::string FilterItemIndexText(const std::string& FieldName, const std::string& Text);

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

  // Null until the constructor builds them: events reach eventFilter while it does.
  QLabel *L_Categorias{}, *L_Proveedor{}, *L_SubCategoria{}, *L_Modelo{}, *L_Marca{}, *L_Moneda{}, *L_Unidad{}, *L_Vendedor{},
      *L_PuestoInv{}, *L_Depositos{}, *L_Puesto{}, *L_Clientes{};
  QLineEdit *Edit_Categorias{}, *Edit_Proveedor{}, *Edit_SubCategoria{}, *Edit_Modelo{}, *Edit_Marca{}, *Edit_Unidad{},
      *Edit_Vendedor{}, *Edit_PuestoInv{}, *Edit_Depositos{}, *Edit_Puesto{}, *Edit_Clientes{};
  QFrame *ShapeCategorias{}, *ShapeProveedor{}, *ShapeSubCategoria{}, *ShapeModelo{}, *ShapeMarca{}, *ShapeMoneda{},
      *ShapeUnidad{}, *ShapeVendedor{}, *ShapePuestoInv{}, *ShapeDepositos{}, *ShapePuesto{}, *ShapeClientes{};
  QPushButton *Detalle_Categorias{}, *Detalle_Proveedor{}, *Detalle_Vendedor{}, *Detalle_Depositos{}, *Detalle_Clientes{};
  QComboBox* Combo_Moneda{};
  QCheckBox* EnabledMoneda{};
  QGroupBox* RadioImpuestos{};
  QRadioButton *RadioExentos{}, *RadioGravables{}, *RadioAmbos{};
  QGroupBox* GroupExtras{};
  QCheckBox *CheckExistencias{}, *DetallarExistencia{}, *CheckFallaSeriales{}, *CheckVencimientos{}, *CheckOfertas{},
      *CheckPresentaciones{};
  QRadioButton *CheckSeriales{}, *CheckDetallarDepositos{}, *DetallarMatrices{}, *CheckCompuestos{}, *DetallarLotes{},
      *DetallarProveedores{};
  QLineEdit* EditVencimientos{};
  QLabel* LabelVencimientos{};
  QFrame* ShapeVencimientos{};
  QPushButton *B_Avanzado025{}, *B_Aceptar001{};

  // The option flags (set at creation) and the others (clear).
  bool FExistencias = true, FDetallarExistencia = true, FSeriales = true, FMatrices = true, FCompuestos = true,
       FLotes = true, FDetalle = true, FPuesto = true;
  bool FSinDepositos = false, FConClientes = false, FLotesMarcados = false;
  std::string FCodigoDeposito;
  // The advanced filter (the report window's; not owned).
  QPointer<TQuenzFiltroOperacionesForm> Operaciones;
  // The currency table's rows bound to Combo_Moneda (FM_CODE by item).
  std::vector<std::string> FMonedaCodigos;

  // "..." by the button's Tag.
  void DetalleClick(int Tag);
  void CheckVencimientosClick();
  void B_Avanzado025Click();
  // The tax choice index (0 exempt, 1 taxable, 2 both).
  int ImpuestosIndex() const;
  // Binds Combo_Moneda to "Smoneda" by FM_KEYDESCRIPCION and places it on
  // Default (a currency description) when given.
  void BindMonedas(const std::string& Default);

 protected:
  std::vector<std::pair<TFilterRow, std::string>> BaseRows() override;
  void LayOutExtra() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::string PickMultiple(const char* ClassName);
};

}  // namespace tarvel::reports
