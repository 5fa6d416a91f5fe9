#pragma once
// The record services' test company: a copy of the demo company with the
// program's data modules made and connected locally, and fake windows of
// later subsystems registered in the window registry that record what the
// record services hand them.

#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/RecordServices.h"


namespace tarvel::records::testing {

// What the fake windows were given (cleared by the fixture's SetUp).
struct THandedOver {
  int Made = 0;  // fake windows made
  std::vector<shell::TStatisticsSettings> Statistics;
  // Period chooser: its answers and what it was given.
  bool HasPeriods = true;
  std::string ChosenFolder, ChosenDescription;
  int ChooserFlag = -1;
  // Outbox.
  std::string PhoneList, RecipientCode;
  int MessageOrigin = -1;
  // Bank report selection.
  int ReportKind = -1;
  std::string PresetCode;
  int BeneficiaryMode = -1;
  // Accounts window.
  int ModeFirst = -1, ModeSecond = -1;
  std::string BancosCuenta, BancosConceptos;
  std::vector<shell::TBankAccounting> BankAccounting;
  // Record printout.
  std::string PrintTitle;
};
THandedOver& HandedOver();

// Answers the next modal run, when it is an information window, by a
// search without text, choosing the row Key and saving its picture.
void AnswerByChoosing(const std::string& Key, const QString& Picture);

class ServicesFixture : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the data modules and connects the company (SetUp does it);
  // CloseModules frees them again (TearDown does it).
  void OpenModules();
  void CloseModules();
  // Registers the fake windows (all six classes).
  static void RegisterFakes();
  static void UnregisterFakes();
  // The path text of the company data folder and the forms folder.
  std::string DataFolder() const;
  std::string FormsFolder() const;
  // Writes a text file (UTF-8 given, Windows-1252 written, CR LF lines).
  void WriteText(const std::string& PathText, const std::vector<std::string>& Lines);
  // Appends a row to Base + ".DAT" of the data folder (the given fields by
  // name; the others stay empty).
  void AddRow(const std::string& Base, const std::vector<std::pair<std::string, std::string>>& Values);

  std::unique_ptr<shell::TSistemaFiles> sistema;
  std::unique_ptr<shell::TBancosFiles> bancos;
  std::unique_ptr<shell::TClientesFiles> clientes;
  std::unique_ptr<shell::TProveedoresFiles> proveedores;
  std::unique_ptr<shell::TInventarioFiles> inventario;
  std::unique_ptr<shell::TDataModuleTrans> trans;
  std::unique_ptr<shell::TMenuDataModule> menus;

 private:
  shell::TSessionSettings FSession;
  shell::TSessionUser FUser;
};

}  // namespace tarvel::records::testing
