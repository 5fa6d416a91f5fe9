#pragma once
// TQuenzSelectReportesBancosForm (Tag 3): the report selection window of
// the bank module, through "K7DLL09.DLL" (BankReportBlock.h). Kind 1, the
// bank transactions ("&Transacciones", help context 53500), opened from
// the bank accounts list (preset: the account) and from the beneficiaries
// list (preset: the beneficiary, "Agrupado por" on "Beneficiarios"); the
// date order "&Fecha (Libro de Bancos)" runs it as report 5, the bank
// book. Kind 3, transactions by concept ("Transacciones por Conceptos",
// help context 54000), opened from the concepts list; with the accounting
// package installed (and concepts not kept apart by the user's bank
// options) its range holds accounting accounts. Built on the report
// selection frame; margins group 8; no bank account stops every run with
// standard message 9. The transaction filter ("Fi&ltrar", kind 1 only;
// QuenzFiltrarTransaccionesForm.h) lives as long as the window.
//
// The titles of the bank accounts, beneficiaries and concepts, the concept
// types and whether the accounts' detail menu has item 9 are read from
// those lists' layouts (records/ListLayout.h), without making the lists.
// At the first bank pick the window makes a bank accounts list of its own
// (its inquiry opened for the window's life) and puts it in the
// program-wide bank list variable; closing frees it and puts back whatever
// the variable held before. It is always opened from a list: closing
// leaves the bank and system tables open.
//
// Threads: main thread only.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/core/BankReportBlock.h"
#include "app/reports/ui/QuenzSelectReportesForm.h"
#include "app/shell/ui/RecordServices.h"

namespace Ui {
class TQuenzSelectReportesBancosForm;
}

namespace tarvel::records {
class TQuenzInfoGroupForm;
}

namespace tarvel::reports {

class TQuenzFiltrarTransaccionesForm;

class TQuenzSelectReportesBancosForm : public TQuenzSelectReportesForm, public shell::IBankReportSelection {
  Q_OBJECT
 public:
  explicit TQuenzSelectReportesBancosForm(QWidget* owner);
  ~TQuenzSelectReportesBancosForm() override;

  std::uint8_t FGrupoReporte = 0;
  std::uint8_t FOrdenReporte = 0;
  std::string FInfoCuenta, FInfoCodigo;
  bool FDesdeInfo = false, FBancosExistia = false, FBancosPreparado = false, FModoContable = false,
       FBancosHerramienta9 = false;
  std::string FTituloStatus;
  // The layout titles.
  std::string FTituloCuenta, FTituloBanco, FTituloTelefonos, FTituloBeneficiarioCodigo, FTituloBeneficiario,
      FTituloConceptoCodigo, FTituloConcepto;
  // Null until the first bank pick (MakeBancosList).
  QPointer<records::TQuenzInfoGroupForm> BancosList;
  QPointer<TQuenzFiltrarTransaccionesForm> Filtro;

  // IBankReportSelection: the kind runs the set-up; the preset code is the
  // account (kind 1), the beneficiary (kind 1 in beneficiary mode) or the
  // concept (kind 3) the opening list stands on.
  void CreateReporte(int ReportKind) override;
  void SetPresetCode(const std::string& Code) override;
  void SetBeneficiaryMode(int Flag) override;

  // What the block carries.
  TBankReportChoices Choices() const;

 protected:
  TReportFrameSettings Settings() const override;
  void FillReportBlock(std::uint8_t* Block) override;
  void SetupReportWindow() override;
  bool ExtraRunChecks() override;
  std::int32_t RunFlag() const override { return 1; }
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;

 private:
  // Handlers.
  void Orden_CodigoClick(QObject* Sender);
  void GroupVencidasClick();
  void CheckExpresarClick();
  void DetalleAutorizados006Click(QObject* Sender);
  void B_Filtros007Click();

  std::unique_ptr<Ui::TQuenzSelectReportesBancosForm> ui;
  void SetupFilter();
  // Makes the bank accounts list (once); false when it cannot be made.
  bool MakeBancosList();
  // The pickers; each returns the text for the box (empty: nothing).
  std::string PickBank();
  std::string PickListed(bool Beneficiaries);
  std::string PickAccount();
  std::string FPresetCode;
  TModuleTables FModuleTables;
  bool FBeneficiaryMode = false;
  bool FShownOnce = false;
};

}  // namespace tarvel::reports
