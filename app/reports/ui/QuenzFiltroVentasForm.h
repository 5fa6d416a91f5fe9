#pragma once
// TQuenzFiltroVentasForm: the filter of the sales and of the purchases
// report windows ("&Filtrar"). It narrows a report to one category, item,
// client, supplier, authorised person, warehouse, seller, zone, card,
// user, cost centre, classification or invoice series, and chooses the
// grouping of the operations ("Agrupar Operaciones por", Tag = grouping
// code 1..12) and the ranking of the groups (ComboCriterio). It reads no
// operation: the owning report window reads its controls and held codes
// when it fills its block.
//
// Made once by the report window with CreateFiltro(purchases, kind,
// owner) and held by that window (TFiltroHold) until it closes; the
// program-wide QuenzFiltroVentasForm() names the filter of the report
// window made last that is still open. PrepareForShow(currency shown)
// before every modal show.
// The kind (the sales window's report group, or the purchases window's
// kind) decides the rows (FilterRows in SalesReportBlock.h); hidden rows
// shrink the window by 85 % of their height.
//
// Read-only rows (authorised person, warehouse, card, user, cost centre)
// show a description and hold the code in FCodigo...; Backspace empties
// such a box and keeps the code. A change of the clients, categories,
// items or suppliers box forgets the authorised person.
//
// Pickers: the list windows of the registry (clients, items, suppliers,
// sellers, zones, cards, warehouses, categories, authorised persons), the
// users and the cost centres (ReportPickers.h).
//
// Threads: main thread only.

#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/core/SalesReportBlock.h"
#include "app/reports/ui/FilterRow.h"
#include "app/shell/ui/EForm.h"

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace Ui {
class TQuenzFiltroVentasForm;
}

namespace tarvel::reports {

class TQuenzFiltroVentasForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzFiltroVentasForm(QWidget* owner);
  ~TQuenzFiltroVentasForm() override;

  static TQuenzFiltroVentasForm* CreateFiltro(bool IsCompras, int Kind, QWidget* Owner);
  void PrepareForShow(bool CurrencyVisible);

  bool FPermiteSeries = false, FEsCompras = false;
  bool FOcultarProveedor = false, FOcultarCategorias = false, FOcultarAgrupar = false, FOcultarZonas = false,
       FOcultarAutorizados = false;
  bool FInventarioListo = false, FProveedoresListo = false, FClientesListo = false;
  int FAlturaOculta = 0, FTopeFila = 0;
  std::string FCodigoCentro, FCodigoAutorizado, FCodigoDeposito, FCodigoUsuario, FCodigoTarjeta;

  // A row (TSalesFilterRow): its caption while its box is not hidden
  // (else empty), its box's text, and whether its box is not hidden.
  std::string RowCaption(std::size_t Row) const;
  std::string RowText(std::size_t Row) const;
  bool RowShown(std::size_t Row) const;
  // The owner fills a row from the record it was opened for, and locks it
  // (box and picker button disabled).
  void SetRowText(std::size_t Row, const std::string& Text);
  void LockRow(std::size_t Row);
  // The classification list bound by the owner to "Sclasificacion"
  // (FCL_KEYNOMBRE, FCL_NOMBRE); empty: "Archivo sin información" and
  // disabled. The FCL_CODIGO of the chosen row (0 when none).
  void BindClasificaciones();
  std::int32_t ClasificacionCodigo() const;
  // "Activar <clasificación>" checked with the list shown, enabled and on
  // a row; the chosen row's text.
  bool ClasificacionElegida() const;
  std::string ClasificacionTexto() const;
  // The grouping code (sum of checked x Tag) and the checked radio's
  // caption; whether the operations are detailed (grouping 1).
  int GroupingCode() const;
  std::string GroupingCaption() const;
  bool Detallado() const;
  // Subtotals checked and enabled; the ranking's index.
  bool Subtotales() const;
  int Criterio() const;
  // The series chosen in the filter (empty: hidden, disabled or the
  // first item).
  std::string Serie() const;
  // The rows the sales and the purchases reports both carry: their
  // texts, the picked codes and their captions.
  template <class TChoices>
  void FillRowChoices(TChoices& c) const;
  // The user row's part of the user restriction.
  void FillUserFilter(TUserRestrictionInput& u) const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The rows in their order (TSalesFilterRow).
  std::array<TFilterRow, kFilterRowCount> Rows() const;
  // The grouping radios in creation order.
  std::vector<QRadioButton*> GroupingRadios() const;
  void CheckDetalladoClick(QObject* Sender);
  void DetallarCliente006Click(QObject* Sender);
  void Setup(bool IsCompras, int Kind);
  void LayOutRows(const TFilterLayout& Layout);
  void LayOutRadios(const TFilterLayout& Layout);
  void FillSeries();
  std::string PickFrom(const char* ClassName);
  std::unique_ptr<Ui::TQuenzFiltroVentasForm> ui;
  std::vector<std::string> FClasificacionCodigos;
  bool FMonedasActivas = false;
};

template <class TChoices>
void TQuenzFiltroVentasForm::FillRowChoices(TChoices& c) const {
  c.CaptionCategorias = RowCaption(kRowCategorias);
  c.CaptionItems = RowCaption(kRowInventario);
  c.CaptionClientes = RowCaption(kRowClientes);
  c.CaptionVendedores = RowCaption(kRowVendedores);
  c.CaptionDepositos = RowCaption(kRowDepositos);
  c.CaptionProveedores = RowCaption(kRowProveedores);
  c.CaptionZonas = RowCaption(kRowZonas);
  c.CaptionAutorizados = RowCaption(kRowAutorizados);
  c.Categoria = RowText(kRowCategorias);
  c.Cliente = RowText(kRowClientes);
  c.Proveedor = RowText(kRowProveedores);
  c.Zona = RowText(kRowZonas);
  c.Vendedor = RowText(kRowVendedores);
  c.Autorizado = RowText(kRowAutorizados);
  c.AutorizadoCodigo = FCodigoAutorizado;
  c.DepositoCodigo = FCodigoDeposito;
  c.Deposito = RowText(kRowDepositos);
  c.Item = RowText(kRowInventario);
}

// The user-filter permission of the logged-in user: policy 23 of the
// invoices ("Permitir al usuario visualizar las transacciones realizadas
// por el resto de los usuarios."). Without it the sales reports keep to
// the user's own operations.
inline constexpr std::size_t kUserFilterPolicy = 22;
bool SalesUserFilterPermission();

// The program-wide filter of the sales and purchases report windows.
QPointer<TQuenzFiltroVentasForm>& QuenzFiltroVentasForm();

// A report window's own filter. A report window can be opened from a
// picker of another report window's filter while that filter is shown
// modally, so no window frees a filter it did not make: Make frees this
// hold's earlier filter, makes a new one and names it program-wide;
// Release (also on destruction) frees it and names program-wide again the
// filter it displaced, when that one still exists.
class TFiltroHold {
 public:
  TFiltroHold() = default;
  ~TFiltroHold();
  TFiltroHold(const TFiltroHold&) = delete;
  TFiltroHold& operator=(const TFiltroHold&) = delete;
  TQuenzFiltroVentasForm* Make(bool IsCompras, int Kind, QWidget* Owner);
  void Release();
  TQuenzFiltroVentasForm* get() const { return FForm.data(); }

 private:
  QPointer<TQuenzFiltroVentasForm> FForm;
  QPointer<TQuenzFiltroVentasForm> FDisplaced;
};

}  // namespace tarvel::reports
