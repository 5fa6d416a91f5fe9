#pragma once
// TQuenzSelectReportesClientesForm (Tag 3): the report selection of
// clients and of suppliers through "K7DLL06.DLL" (ClientReportBlock.h).
// One class serves nine kinds for each entity: 0 general list, 1
// statement of account, 2 receivables or payables, 3 aging analysis (4
// with the movements), 5 collections or payments, 6 tax retentions, 7
// client labels, 8 the suppliers' invoice relation. Caption and help
// context come from the report's menu item. The client and supplier
// information windows open it with kind 1 on their current record (range
// locked, "Consolidar" disabled).
//
// The window owns the operations filter (QuenzFiltroClientesForm.h), kept
// in the program-wide slot while it lives. Retention vouchers ("Formato de
// Retención") and labels do not go to the library: the window checks that
// formats exist and hands its choices to the retention walk or the label
// selection (RetentionDocuments.h), whose print steps draw nothing.
//
// Kind 8 hides its own currency group; the session's multi-currency
// setting is left as it is (the other windows keep their currency
// options).
//
// Built on the report selection frame: margins group 3 (suppliers) or 4
// (clients); export name of at most 15 characters, any character.
//
// Threads: main thread only.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/core/ClientReportBlock.h"
#include "app/reports/ui/QuenzSelectReportesForm.h"
#include "app/shell/core/PrintFormats.h"
#include "app/shell/ui/ClientWindows.h"

namespace Ui {
class TQuenzSelectReportesClientesForm;
}

namespace tarvel::reports {

class TQuenzFiltroClientesForm;
struct TRetentionDocumentChoices;
class IRetentionPrintSteps;

class TQuenzSelectReportesClientesForm : public TQuenzSelectReportesForm, public shell::IClientReportSelection {
  Q_OBJECT
 public:
  explicit TQuenzSelectReportesClientesForm(QWidget* owner);
  ~TQuenzSelectReportesClientesForm() override;

  std::uint8_t FGrupoReporte = 0;
  std::uint8_t FEsCliente = 1;
  std::uint8_t FOrdenReporte = 0;
  std::string FInfoCodigo;
  bool FDesdeInfo = false;
  std::string FTituloStatus;
  std::string FCodigoDesde, FCodigoHasta;
  shell::TPrintFormatList FFormatosRetencion, FFormatosRetencionIva;

  // IClientReportSelection: kind and entity (1 clients) run the set-up.
  void CreateReporte(int ReportKind, int Entity) override;
  void SetPresetCode(const std::string& Code) override;
  void SetOpenedFromList(bool FromList) override;

  TQuenzFiltroClientesForm* Filtro() const;
  // The report number the run hands the library.
  int ReportNumber() const;
  // What the block carries, and what the retention walk reads.
  TClientReportChoices Choices() const;
  TRetentionDocumentChoices RetentionChoices() const;
  // The print steps the retention walk and the labels use (null: the
  // silent ones); tests record with their own.
  void SetPrintSteps(IRetentionPrintSteps* Steps) { FSteps = Steps; }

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
  void Orden_CodigoClick(QObject* Sender);
  void DetalleAutorizados006Click(QObject* Sender);
  void B_Filtros007Click();
  void CheckPagosClick();
  void CheckAutorizadosAloneClick();
  void Edit_TipoChange(int Index);

  std::unique_ptr<Ui::TQuenzSelectReportesClientesForm> ui;
  void StackOptions();
  void PrepareRetentionRows();
  std::string EntityCaption() const;
  bool FKindGiven = false, FShownOnce = false;
  TModuleTables FModuleTables;
  int FRemoved = 0;
  IRetentionPrintSteps* FSteps = nullptr;
  // The list titles of the entity's layout.
  std::string FTituloDireccion, FTituloTelefono, FTituloRif, FTituloNit, FTituloEmail, FTituloNacimiento,
      FTituloItemCodigo, FTituloItemNombre;
};

}  // namespace tarvel::reports
