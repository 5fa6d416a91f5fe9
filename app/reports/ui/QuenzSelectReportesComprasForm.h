#pragma once
// TQuenzSelectReportesComprasForm ("Reportes de Compras"): the purchase
// reports through "K7DLL04.DLL", one window for six reports chosen by the
// kind given at creation (CreateReporte):
//   0 general purchases, 1 products bought, 2 daily purchases, 3 purchase
//   transactions, 4 the purchase book, 5 purchases by supplier.
// Built on the report selection frame (margins group 6). The user sets
// dates, transaction types, conditions, status, currency and options here
// and the entity filters in the sales and purchases filter
// (QuenzFiltroVentasForm.h, purchases, kind = the report kind); the run
// fills the block (FillPurchasesBlock) with the window's and the filter's
// choices.
//
// The suppliers window opens it with kind 3 and its supplier
// (IPurchaseReportSelection): the filter's supplier is fixed to it.
//
// The purchase book offers the designed print formats of kind 25 besides
// "<Por Defecto>"; the designer is outside this system, so the book's
// print step with a designed format ends without output.
//
// The window opens the system, items, clients, banks, suppliers and
// operation tables it finds closed and, unless a list window opened it
// (FDesdeInfo), closes them again when it closes; tables that were open
// before stay open (another window works with them).
//
// QueryCompras and QueryCxP are the window's queries for other code to
// run: their progress moves k7Meter, and a key or a left click waiting
// asks whether to cancel; the window closes them (and the local query
// session) when it closes.
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/core/PurchaseReportBlock.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/QuenzSelectReportesForm.h"
#include "app/shell/ui/PurchaseWindows.h"

class QCheckBox;

namespace Ui {
class TQuenzSelectReportesComprasForm;
}

namespace tarvel {
class TTarvelQuery;
}

namespace tarvel::reports {

class TQuenzFiltroVentasForm;
class TKeptInfoList;

// The purchase module's own permission to see every user's operations
// (without it the daily purchases keep to the logged-in user).
bool PurchaseUserFilterPermission();

class TQuenzSelectReportesComprasForm : public TQuenzSelectReportesForm, public shell::IPurchaseReportSelection {
  Q_OBJECT
 public:
  explicit TQuenzSelectReportesComprasForm(QWidget* owner);
  ~TQuenzSelectReportesComprasForm() override;

  std::unique_ptr<TTarvelQuery> QueryCompras, QueryCxP;

  int FGrupoReporte = 0;
  std::string FInfoProveedor;
  bool FDesdeInfo = false;
  std::string FCodigoUsuarioDiario, FNumeroDocumento;
  bool FModoIva = false;
  std::vector<std::string> FFormatosLibro;
  double FMonto = 0;  // a real amount no operation of this system sets

  // IPurchaseReportSelection.
  void CreateReporte(int ReportKind) override;
  void SetSupplierCode(const std::string& Code) override { FInfoProveedor = Code; }
  void SetOpenedFromList(bool FromList) override { FDesdeInfo = FromList; }

  TQuenzFiltroVentasForm* Filtro() const;
  // The five type boxes in the window's order (TPurchaseType).
  std::array<QCheckBox*, kPurchaseTypeCount> TypeBoxes() const;

  // The progress event of QueryCompras and QueryCxP.
  void QueryProgress(int Percent, bool& Abort);

  // What the block carries (the daily dates completed in the boxes); the
  // system parameters it names read once (SetupReads.h).
  TPurchaseReportChoices Choices();
  // How many times the book's print step ran with a designed format.
  int BookFormatRuns() const { return FBookFormatRuns; }

 protected:
  TReportFrameSettings Settings() const override;
  void FillReportBlock(std::uint8_t* Block) override;
  void SetupReportWindow() override;
  bool ExtraRunChecks() override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Handlers.
  void B_Filtros007Click();
  void DetalleOperaciones006Click();
  void DetalleUsuariosDiario006Click();
  void CheckDetallarItemsClick();
  void CheckReexpresarClick();
  void CheckFletesClick();
  void DbFormatoChange();

  std::unique_ptr<Ui::TQuenzSelectReportesComprasForm> ui;
  TFiltroHold FFiltro;  // this window's filter
  void SetupTypes();
  void SetupKind();
  void SetupDaily();
  void SetupBookPanel();
  void StackOptions();
  // The purchase book with a designed format: it receives the output
  // mode and the format; the designer is outside this system.
  void PrintBookFormat(int Mode, const std::string& Format);
  void CloseQueries();
  TModuleTables FModuleTables;
  std::unique_ptr<TKeptInfoList> FItemList;
  std::array<std::string, 6> FTitulosProveedor;
  bool FKindGiven = false, FShownOnce = false;
  int FBookFormatRuns = 0;
};

}  // namespace tarvel::reports
