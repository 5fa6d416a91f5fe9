#pragma once
// TQuenzSelectReportesVentasForm ("Reportes de Venta"): the sales reports
// through "K7DLL03.DLL", one window for several reports chosen by the
// report group given at creation (CreateReporte):
//   0 general sales, 1 products sold, 2 daily sales (cash closing; 92 as
//   the fiscal report), 3 sales transactions, 4 the sales book (4, 13 or
//   15 by the print format), 7 the tax summary.
// Built on the report selection frame (margins group 5). The user sets
// dates, transaction types, conditions, currency and options here and the
// entity filters in the filter window (QuenzFiltroVentasForm.h, kind = the
// group); the run fills the block (FillSalesBlock) with the window's and
// the filter's choices.
//
// The clients, zones and sellers windows open it with group 3 and their
// record (ISalesReportSelection), the cards window with group 0 and the
// card: the entity goes into the filter, locked.
//
// The sales book offers the designed print formats of kind 26 besides its
// three fixed formats; the designer is outside this system, so a designed
// format runs nothing.
//
// Threads: main thread only.

#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/reports/core/SalesReportBlock.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/QuenzSelectReportesForm.h"
#include "app/shell/ui/ClientWindows.h"

class QCheckBox;
class QLineEdit;

namespace Ui {
class TQuenzSelectReportesVentasForm;
}

namespace tarvel {
class TTarvelQuery;
}
namespace tarvel::reports {

class TQuenzFiltroVentasForm;

class TQuenzSelectReportesVentasForm : public TQuenzSelectReportesForm, public shell::ISalesReportSelection {
  Q_OBJECT
 public:
  explicit TQuenzSelectReportesVentasForm(QWidget* owner);
  ~TQuenzSelectReportesVentasForm() override;

  int FGrupoReporte = 0;
  bool FDesdeInfo = false;
  std::string FInfoCliente, FInfoZona, FInfoTarjetaNombre, FInfoTarjeta, FInfoVendedor;
  std::string FCodigoUsuarioDiario, FNumeroDocumento;
  bool FModoIva = false;
  std::vector<std::string> FListaRetenciones;
  std::vector<std::string> FFormatosLibro;
  int FTopeBotones = 0;
  std::unique_ptr<TTarvelQuery> MachineQuery;

  // ISalesReportSelection.
  void CreateReporte(int ReportGroup) override;
  void SetClientCode(const std::string& Code) override { FInfoCliente = Code; }
  void SetSellerCode(const std::string& Code) override { FInfoVendedor = Code; }
  void SetZoneCode(const std::string& Code) override { FInfoZona = Code; }
  void SetCard(const std::string& Code, const std::string& Description) override {
    FInfoTarjeta = Code;
    FInfoTarjetaNombre = Description;
  }
  void SetOpenedFromList(bool FromList) override { FDesdeInfo = FromList; }

  TQuenzFiltroVentasForm* Filtro() const;
  // The seven type boxes in the window's order (TSalesType).
  std::array<QCheckBox*, kSalesTypeCount> TypeBoxes() const;

  // A progress step of the station query: a key or a left click waiting
  // for the window asks "Cancelar operación. Confirme su selección ?"; Yes
  // aborts.
  void MachineQueryProgress(int Percent, bool& Abort);

  // What the block carries (the daily dates completed in the boxes); the
  // system parameters it names read once (SetupReads.h).
  TSalesReportChoices Choices();
  // The report number a run passes (nullopt: a designed format).
  std::optional<int> ReportNumber() const;

 protected:
  TReportFrameSettings Settings() const override;
  void FillReportBlock(std::uint8_t* Block) override;
  void SetupReportWindow() override;
  bool ExtraRunChecks() override;
  std::int32_t RunFlag() const override { return 1; }
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Handlers.
  void B_Filtros007Click();
  void DetalleOperaciones006Click();
  void CheckDetallarItemsClick();
  void CheckReexpresarClick();
  void CheckDetalledePagoClick();
  void CheckFletesClick();
  void GroupCondicionesClick();
  void DbFormatoChange();
  void CheckReporteDianClick();
  void HoraExit(QLineEdit* Box);
  void ActualUserChange();
  void DetalleUsuariosDiario006Click();
  // The station query; "Inicializar Estaciones" reloads it.
  void B_EstacionClick();
  void InicializarEstacionesClick();

  std::unique_ptr<Ui::TQuenzSelectReportesVentasForm> ui;
  TFiltroHold FFiltro;  // this window's filter
  void SetupTypes();
  void SetupGroup();
  void SetupDaily();
  void SetupTaxPanel();
  void StackOptions();
  void FillSeries();
  bool FGrupoDado = false, FShownOnce = false, FQuerying = false;
  std::string FCamposCliente[2];
};

}  // namespace tarvel::reports
