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
#include <memory>
#include <string>
#include <vector>

#include "app/reports/core/ClientReportBlock.h"
#include "app/reports/ui/FilterRow.h"
#include "app/shell/ui/EForm.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace Ui {
class TQuenzFiltroClientesForm;
}

namespace tarvel::ui {
class TQuenzNumberEdit;
}

namespace tarvel::reports {

struct TRetentionDocumentChoices;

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

  std::uint8_t FGrupoReporte = 0;
  std::uint8_t FEsProveedor = 0;
  bool FSoloEgresos = false, FSinTransacciones = false, FSinGrupoTransacciones = false;
  std::string FTituloCobrador, FTituloFechaNacimiento;
  std::string FCodigoCliente, FCodigoAutorizado, FCodigoUsuario, FDescripcionCentro;
  // The retention list's Tag: 1 once loaded.
  int FListaRetencionTag = 0;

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

  // What the owner sets for its report: the authorised person forgotten
  // (box and code); the captions of the debit and credit note boxes; the
  // credit (or debit) note box marked " (Pendientes)"; payments unchecked
  // and disabled, or hidden with the advances and lay-away payments; the
  // other retentions box shown or not.
  void ForgetAutorizado();
  void SetNoteCaptions(const std::string& Debit, const std::string& Credit);
  void MarkPendingNote(bool Credit);
  void DisablePayments();
  void HidePayments();
  void ShowOtrasRetenciones(bool Shown);
  // The filter's part of the report's choices and of the retention
  // documents' choices (r.Clientes already set).
  void FillChoices(TClientReportChoices& c) const;
  void FillChoices(TRetentionDocumentChoices& r) const;

 protected:
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::array<TFilterRow, kClientFilterRowCount> Rows() const;
  // The transaction boxes in the order of the block's digits.
  std::array<QCheckBox*, 8> TransactionBoxes() const;
  std::array<ui::TQuenzNumberEdit*, 7> AgingBoxes() const;  // EditVence1..7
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
  void Setup(int EsProveedor, int Kind);
  void LayOutRows(const std::array<bool, kClientFilterRowCount>& Shown);
  std::unique_ptr<Ui::TQuenzFiltroClientesForm> ui;
  std::array<bool, kClientFilterRowCount> FShown{};
  std::vector<std::int32_t> FClasificacionCodigos;
};

// The program-wide slot of the client and supplier filter.
QPointer<TQuenzFiltroClientesForm>& QuenzFiltroClientesForm();

}  // namespace tarvel::reports
