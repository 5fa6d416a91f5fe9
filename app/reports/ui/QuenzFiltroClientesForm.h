#pragma once
// TQuenzFiltroClientesForm: the operations filter of the client and
// supplier report window ("&Filtrar"). It narrows the operations a report
// covers (authorised person, seller, collector, zone, user, birth date,
// classification, cost centre, the emission or due date range, the kinds
// of transaction), and for two kinds holds an advanced page: the aging
// buckets of kind 3 (kept per entity in "SVenceC.k7" / "SVenceP.k7" of the
// Metrics folder) and the retention types of kind 6. The report window
// makes it once (CreateFiltro), shows it modally from "&Filtrar", reads
// its controls and held codes, and frees it when it closes; the filter
// never starts a report.
//
// Rows are stacked 10 pixels apart from the top of EditAutorizado in the
// order authorised person, seller, collector, zone, user, birth date,
// classification, cost centre (ClientFilterRows in ClientReportBlock.h);
// a hidden row shrinks the window by its height + 9. Supplier reports
// never show the authorised person, seller, collector, zone or birth
// date. Read-only rows (authorised person, user, cost centre) show a
// description and hold the code; Backspace empties such a box and keeps
// the code.
//
// The user filter follows the shared filters' permission
// (SalesUserFilterPermission); the cost-centre row flag 5 of the second
// option set of the receivables (clients) or payables (suppliers) module,
// and "Detallar las cuentas" flag 6 of the payables' second set.
//
// Threads: main thread only.

#include <QPointer>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/reports/core/ClientReportBlock.h"
#include "app/shell/ui/EForm.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tarvel::ui {
class TQuenzDateEdit;
class TQuenzNumberEdit;
}

namespace tarvel::reports {

// The cost-centre row flag and the "Detallar las cuentas" flag of the
// receivables and payables options (second set).
inline constexpr std::size_t kClientCostCentrePolicy = 5;
inline constexpr std::size_t kSupplierAccountsPolicy = 6;

class TQuenzFiltroClientesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzFiltroClientesForm(QWidget* owner);
  ~TQuenzFiltroClientesForm() override;

  // EsProveedor: 1 suppliers, 0 clients; Kind the report kind 0..8.
  static TQuenzFiltroClientesForm* CreateFiltro(QWidget* Owner, int EsProveedor, int Kind);

  struct TRow {
    QLabel* Label = nullptr;
    QWidget* Box = nullptr;
    QPushButton* Button = nullptr;
    QFrame* Shape = nullptr;
  };
  std::array<TRow, kClientFilterRowCount> Rows() const;

  QStackedWidget* MainPage = nullptr;
  QWidget *TabBasico = nullptr, *TabRetenciones = nullptr, *PanelBack = nullptr;
  QLineEdit *EditAutorizado = nullptr, *EditVendedor = nullptr, *EditCobrador = nullptr, *EditZonas = nullptr,
            *EditUsuario = nullptr, *Edit_CentroDeCosto = nullptr, *EditDocumento = nullptr;
  QPushButton *DetalleAutorizados006 = nullptr, *DetalleVendedor006 = nullptr, *DetalleCobrador006 = nullptr,
              *DetalleZonas006 = nullptr, *DetalleUsuarios006 = nullptr, *BInfoCentro_006 = nullptr;
  QLabel *L_Autorizado = nullptr, *L_Vendedor = nullptr, *L_Cobrador = nullptr, *L_Zonas = nullptr,
         *L_Usuario = nullptr, *L_Fecha = nullptr, *L_Clasificacion = nullptr, *L_Centro = nullptr;
  ui::TQuenzDateEdit *EditFecha = nullptr, *FechaDesde = nullptr, *FechaHasta = nullptr;
  QCheckBox *CheckMeses = nullptr, *CheckClasificacion = nullptr, *CheckFechaLibro = nullptr;
  QComboBox* ComboOperacion = nullptr;
  QGroupBox *PanelFechas = nullptr, *GroupTransacciones = nullptr, *GroupEgresos = nullptr;
  QCheckBox *CheckFacturas = nullptr, *CheckNotasDebito = nullptr, *CheckNotasCredito = nullptr,
            *CheckGiros = nullptr, *CheckChequesDevueltos = nullptr, *CheckPagos = nullptr,
            *CheckAdelantos = nullptr, *CheckAbonoApartados = nullptr;
  QComboBox *Combo_Tipo = nullptr, *ComboOrden = nullptr;
  QCheckBox *CheckDetalleMov = nullptr, *CheckCuentas = nullptr;
  ui::TQuenzNumberEdit* EditFiltroMonto = nullptr;
  QPushButton *B_Aceptar001 = nullptr, *B_Filtro025 = nullptr;
  QFrame* PanelVencimientos = nullptr;
  std::array<ui::TQuenzNumberEdit*, 7> EditVence{};  // EditVence1..7
  QPushButton *B_Acep001 = nullptr, *B_Restablece023 = nullptr;
  QListWidget* ListaRetencion = nullptr;
  QCheckBox* CheckOtrasRetenciones = nullptr;
  QPushButton* B_OkRet001 = nullptr;
  QProgressBar* k7Meter = nullptr;

  std::uint8_t FGrupoReporte = 0;
  std::uint8_t FEsProveedor = 0;
  bool FSoloEgresos = false, FSinTransacciones = false, FSinGrupoTransacciones = false;
  std::string FTituloCobrador, FTituloFechaNacimiento;
  std::string FCodigoCliente, FCodigoAutorizado, FCodigoUsuario, FDescripcionCentro;
  // The retention list's Tag: 1 once loaded.
  int FListaRetencionTag = 0;

  // The transaction boxes in the order of the block's digits.
  std::array<QCheckBox*, 8> TransactionBoxes() const;
  // modo 0 writes the aging file, 1 reads it when it exists.
  void ArchivoVencimientos(int Modo);
  // Kinds 5, 6 and 8; Entidad 1 clients, 0 suppliers.
  void AjustarTransacciones(int Kind, int Entidad);
  void AjustarClasificacion();
  // The classification list ("Sclasificacion"); the chosen FCL_CODIGO
  // (0 when none).
  void BindClasificaciones();
  std::int32_t ClasificacionCodigo() const;
  // The boxes' values (EditVence1..7).
  TAgingBoxes Vencimientos() const;
  void SetVencimientos(const TAgingBoxes& Boxes);
  // The retention list: each item's code part and check state.
  std::vector<std::pair<std::string, bool>> RetentionItems() const;
  // Whether the row of the table is shown (visibility of its box as laid out).
  bool RowShown(TClientFilterRow Row) const;

  void DetallarCliente006Click(QObject* Sender);
  void BInfoCentro_006Click();
  void MarcarTodas1Click(int Tag);
  void B_Filtro025Click();
  void CargarRetenciones();
  void ListaPopUpClick(int Tag);
  void EditVenceExit(int Tag);
  void B_Restablece023Click();
  void B_Acep001Click();
  void ComboOrdenChange(int Index);
  void CheckDetalleMovClick();

 protected:
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Setup(int EsProveedor, int Kind);
  void LayOutRows(const std::array<bool, kClientFilterRowCount>& Shown);
  std::array<bool, kClientFilterRowCount> FShown{};
  std::vector<std::int32_t> FClasificacionCodigos;
};

// The program-wide slot of the client and supplier filter.
QPointer<TQuenzFiltroClientesForm>& QuenzFiltroClientesForm();

}  // namespace tarvel::reports
