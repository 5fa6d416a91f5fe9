/*
 * Test support that runs record windows on a demo company while six shell windows are replaced by
 * fakes. Code under test opens a fake by its usual class name; the fake writes what it is given
 * into one shared record, or answers from it, and the test reads or fills that record. Set-up
 * resets the record, registers the fakes and opens the data modules, and tear-down undoes this and
 * puts the session back.
 */
#include "app/records/ui/ServicesFixture_testutil.h"

#include "app/records/ui/EditorFixture_testutil.h"
#include "app/records/ui/QuenzInfoForm.h"

#include <QListWidget>
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/EForm.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/PathText.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records::testing {

// One object serves the whole process, built on the first call. It is returned by reference, so
// tests and fakes work on the same data.
THandedOver& HandedOver() {
  static THandedOver handed;
  return handed;
}

namespace {

// Settings are appended, so two calls leave two entries in the record, while Values returns those
// of the latest call and is empty before the first.
class TFakeStatistics : public ui::TForm, public shell::IStatisticsWindow {
 public:
  using ui::TForm::TForm;
  void InitColumnas(const shell::TStatisticsSettings& s) override {
    HandedOver().Statistics.push_back(s);
    FValues = s.Values;
  }
  std::vector<double> Values() const override { return FValues; }
  std::vector<double> FValues;
};

// Answers are read from the record at the moment of each call, so a test can still change them
// after the window has been made.
class TFakeChooser : public ui::TForm, public shell::IPeriodChooser {
 public:
  using ui::TForm::TForm;
  bool LoadPeriodos() override { return HandedOver().HasPeriods; }
  void SetFlag(int Flag) override { HandedOver().ChooserFlag = Flag; }
  std::string ChosenFolder() const override { return HandedOver().ChosenFolder; }
  std::string ChosenDescription() const override { return HandedOver().ChosenDescription; }
};

class TFakeOutbox : public ui::TForm, public shell::ISmsOutbox {
 public:
  using ui::TForm::TForm;
  void SetPhoneList(const std::string& t) override { HandedOver().PhoneList = t; }
  void SetRecipientCode(const std::string& t) override { HandedOver().RecipientCode = t; }
  void SetMessageOrigin(int o) override { HandedOver().MessageOrigin = o; }
};

class TFakeBankReports : public ui::TForm, public shell::IBankReportSelection {
 public:
  using ui::TForm::TForm;
  void CreateReporte(int k) override { HandedOver().ReportKind = k; }
  void SetPresetCode(const std::string& t) override { HandedOver().PresetCode = t; }
  void SetBeneficiaryMode(int f) override { HandedOver().BeneficiaryMode = f; }
};

class TFakeAccounts : public ui::TForm, public shell::IAccountsWindow {
 public:
  using ui::TForm::TForm;
  void SetModeFlags(int a, int b) override { HandedOver().ModeFirst = a, HandedOver().ModeSecond = b; }
  void SetBancosCuenta(const std::string& t) override { HandedOver().BancosCuenta = t; }
  void SetBancosConceptos(const std::string& t) override { HandedOver().BancosConceptos = t; }
  // Appended, so repeated calls stay countable; the setters above keep just the last value.
  void SetBankAccounting(const shell::TBankAccounting& a) override { HandedOver().BankAccounting.push_back(a); }
};

// Keeps the title only; the record and the report call are accepted and dropped.
class TFakePrintout : public ui::TForm, public shell::IRecordPrintout {
 public:
  using ui::TForm::TForm;
  void SetTitle(const std::string& t) override { HandedOver().PrintTitle = t; }
  void SetRecord(TTarvelTable*, const std::vector<shell::TRecordControl>&) override {}
  void RepGeneral() override {}
};

template <class T>
void Register(const char* Name) {
  shell::RegisterWindow(Name, [](QWidget* owner) {
    // One counter is shared by the six fakes: opening one twice and another once gives 3.
    ++HandedOver().Made;
    return ui::TForm::Create<T>(owner);
  });
}

}  // namespace

void ServicesFixture::RegisterFakes() {
  Register<TFakeStatistics>(shell::kStatisticsWindowClass);
  Register<TFakeChooser>(shell::kPeriodChooserClass);
  Register<TFakeOutbox>(shell::kSmsOutboxClass);
  Register<TFakeBankReports>(shell::kBankReportsClass);
  Register<TFakeAccounts>(shell::kAccountsWindowClass);
  Register<TFakePrintout>(shell::kRecordPrintoutClass);
}

// Queues the answer, so call it before the code that opens the window. Key and picture path are
// captured by value because the handler runs after this function has returned. A modal that isn't
// the information window is cancelled without a picture.
void AnswerByChoosing(const std::string& Key, const QString& Picture) {
  ui::testing::AnswerNextModal([Key, Picture](QWidget& w) {
    auto* list = dynamic_cast<TQuenzInfoForm*>(&w);
    if (list == nullptr) return ui::mrCancel;
    list->TextSearchKeyPress();
    // The index into RowKeys is used as the list row, so both must keep the same order. The loop
    // doesn't stop at a match: with keys A, B, A and A wanted, row 2 ends up current.
    for (int i = 0; i < static_cast<int>(list->RowKeys.size()); ++i)
      if (list->RowKeys[i] == Key) list->ListItems->setCurrentRow(i);
    ui::testing::SaveWindowPicture(w, Picture);
    list->ListItemsDblClick();
    return ui::mrOk;
  });
}

// Must name the same classes as RegisterFakes; a fake added there needs its name here too.
void ServicesFixture::UnregisterFakes() {
  for (const char* name : {shell::kStatisticsWindowClass, shell::kPeriodChooserClass, shell::kSmsOutboxClass,
                           shell::kBankReportsClass, shell::kAccountsWindowClass, shell::kRecordPrintoutClass})
    shell::RegisterWindow(name, nullptr);
}

void ServicesFixture::SetUp() {
  DemoCompanyFixture::SetUp();
  ui::testing::EnsureApplication();
  shell::InstallShellMessageDialogs();
  ui::testing::ClearShownMessages();
  ui::testing::ClearModalAnswers();
  // Saved before the user code is changed below, so TearDown restores the values from before the
  // test.
  FSession = shell::SessionSettings();
  FUser = shell::SessionUser();
  shell::SessionUser().UserCode = "1";
  // A fresh value drops what an earlier test recorded, the Made counter included.
  HandedOver() = THandedOver();
  RegisterFakes();
  OpenModules();
}

void ServicesFixture::OpenModules() {
  bancos = std::make_unique<shell::TBancosFiles>(nullptr);
  clientes = std::make_unique<shell::TClientesFiles>(nullptr);
  inventario = std::make_unique<shell::TInventarioFiles>(nullptr);
  menus = std::make_unique<shell::TMenuDataModule>();
  // The global pointer only borrows the module; the fixture's member owns it.
  shell::MenuDataModule() = menus.get();
  proveedores = std::make_unique<shell::TProveedoresFiles>(nullptr);
  sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
  trans = std::make_unique<shell::TDataModuleTrans>(nullptr);
  // Runs once the modules exist, connecting first and opening the system files second.
  sistema->Connect(true);
  sistema->SistemaOpenFiles();
}

// Destroys the modules in the reverse order of OpenModules. The global menu pointer is cleared
// before its module goes, so it doesn't dangle.
void ServicesFixture::CloseModules() {
  trans.reset();
  sistema.reset();
  proveedores.reset();
  shell::MenuDataModule() = nullptr;
  menus.reset();
  inventario.reset();
  clientes.reset();
  bancos.reset();
}

void ServicesFixture::TearDown() {
  ui::testing::ClearModalAnswers();
  // Pending events are handled while the fakes are registered and the modules alive, not after
  // their destruction.
  ui::testing::ProcessEvents();
  UnregisterFakes();
  CloseModules();
  shell::SessionSettings() = FSession;
  shell::SessionUser() = FUser;
  DemoCompanyFixture::TearDown();
}

// Plain concatenation adds no separator, so one of the two parts has to carry it.
std::string ServicesFixture::DataFolder() const { return Base() + shell::FolderSettings().DirectorioDatos; }
std::string ServicesFixture::FormsFolder() const { return Base() + shell::FolderSettings().DirectorioFormas; }

void ServicesFixture::WriteText(const std::string& PathText, const std::vector<std::string>& Lines) {
  WriteCp1252Lines(PathText, Lines);
}

// Needs the modules open, since sistema opens the table. The parameter Base hides the method of
// that name here and is the file name without extension: "X" opens X.DAT in the data folder.
// Fields not listed stay as Append leaves them, and for a name given twice the later value is
// assigned last.
void ServicesFixture::AddRow(const std::string& Base, const std::vector<std::pair<std::string, std::string>>& Values) {
  TTarvelTable table(nullptr);
  sistema->OpenTable(&table, Base + ".DAT", DataFolder(), sistema->k7DataBaseI, true);
  table.Append();
  for (const auto& [name, value] : Values) table.FieldByName(name)->SetAsString(value);
  table.Post();
  table.Close();
}

}  // namespace tarvel::records::testing
