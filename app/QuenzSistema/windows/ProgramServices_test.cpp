// The outside services in the program itself: the program started on a
// copy of the demo company and logged in, Ctrl+R in its company file
// window looks the typed number up with a fake registry, and the outbox
// opens from the window registry as the information windows open it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/config/core/TaxpayerLookup.h"
#include "app/config/ui/FakeRegistry_testutil.h"
#include "app/config/ui/Tk7GetXMLRIFSeniat.h"
#include "app/config/ui/Tk7MensajesEnviosForm.h"
#include "app/records/core/DemoSalesReports.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/QuenzSelectReportesBancosForm.h"
#include "app/reports/ui/QuenzSelectReportesCategoriaForm.h"
#include "app/reports/ui/QuenzSelectReportesInvForm.h"
#include "app/reports/ui/QuenzSelectReportesVentasForm.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCommissions.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/ConfigMainForm.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/InventoryReportWindows.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/ShellDialogs.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::program {
namespace {

using ui::testing::AnswerNextModal;

class ProgramServicesTest : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    DemoCompanyFixture::SetUp();
    FFormats = GetFormatSettings();
    FSession = shell::SessionSettings();
    FUser = shell::SessionUser();
    FHooks = shell::ApplicationHooks();
    FGlobals = shell::EFormGlobals();
    FDialogs = shell::ShellDialogs();
    FRegistry = config::RegistrySettings();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    FSavedFolder = cwd;
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
    ui::testing::ClearShownMessages();
    shell::InitializeProgramUnits();
    RegisterProgramWindows();
    clock = std::make_unique<ui::testing::TTestClock>();
  }
  void TearDown() override {
    program.reset();
    clock.reset();
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    ui::Application()->Initialize();
    ui::Application()->OnException = nullptr;
    suite::SetLibraryFolder("");
    GetFormatSettings() = FFormats;
    shell::SessionSettings() = FSession;
    shell::SessionUser() = FUser;
    shell::ApplicationHooks() = FHooks;
    shell::EFormGlobals() = FGlobals;
    shell::ShellDialogs() = FDialogs;
    config::RegistrySettings() = FRegistry;
    EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
    DemoCompanyFixture::TearDown();
  }
  // The program started and logged in with the demo key.
  shell::TQuenzSistemaMenuForm& StartAndLogIn() {
    program = std::make_unique<shell::TQuenzSistemaProgram>(*ui::Application());
    EXPECT_TRUE(program->Start());
    shell::TQuenzSistemaMenuForm& main = *program->MainForm();
    main.Show();
    main.activateWindow();
    ui::testing::ProcessEvents();
    main.DeliverActivate();
    AnswerNextModal([this](QWidget& w) {
      auto& login = static_cast<shell::TQuenzPasswordForm&>(w);
      QTest::keyClicks(login.UsersKey, QStringLiteral("DEMO"));
      QTest::mouseClick(login.B_Aceptar001, Qt::LeftButton);
      clock->Advance(500);
      return ui::mrNone;
    });
    clock->Advance(1);
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    return main;
  }
  void SavePicture(QWidget& window, const QString& name) {
    ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
    ui::testing::SaveWindowPicture(window, name);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  }

  std::unique_ptr<ui::testing::TTestClock> clock;
  std::unique_ptr<shell::TQuenzSistemaProgram> program;
  std::string FSavedFolder;

 private:
  TFormatSettings FFormats;
  shell::TSessionSettings FSession;
  shell::TSessionUser FUser;
  shell::TApplicationHooks FHooks;
  shell::TEFormGlobals FGlobals;
  shell::TShellDialogs FDialogs;
  config::TRegistrySettings FRegistry;
};

TEST_F(ProgramServicesTest, CtrlRInTheCompanyFileWindowLooksItsNumberUp) {
  config::testing::TFakeRegistry registry([](const config::testing::TFakeRequest& r) {
    config::testing::TFakeResponse a;
    if (r.Path == config::kRifServicePath) a.Body = "<rif:Nombre>EMPRESA DEMO</rif:Nombre><rif:Tasa>100</rif:Tasa>";
    else a.Body = "<html><body><form><input name=p_rif><input name=codigo></form></body></html>";
    return a;
  });
  config::RegistrySettings().Host = registry.Host();
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  bool looked = false;
  AnswerNextModal([&](QWidget& w) {
    auto* company = qobject_cast<shell::TConfigMainForm*>(&w);
    EXPECT_NE(company, nullptr);
    if (!company) return ui::mrCancel;
    clock->Advance(300);  // the record loads
    company->RifEdit->setText(QStringLiteral("J-30111222-3"));
    company->RifEdit->setFocus();
    AnswerNextModal([&](QWidget& l) {
      auto& lookup = dynamic_cast<config::Tk7GetXMLRIFSeniat&>(l);
      ui::testing::ProcessEvents();
      clock->Advance(250);
      EXPECT_EQ(lookup.MainPages->currentIndex(), 0);
      EXPECT_EQ(lookup.lbNOMBRE->text(), QStringLiteral("EMPRESA DEMO"));
      EXPECT_EQ(lookup.lbPorcent->text(), QStringLiteral("100%"));
      SavePicture(lookup, QStringLiteral("QuenzSistema_consulta_rif"));
      looked = true;
      return ui::mrOk;
    });
    QTest::keyClick(company->RifEdit, Qt::Key_R, Qt::ControlModifier);
    return ui::mrCancel;
  });
  shell::TMenuItem* item = shell::MenuDataModule()->FindComponent("Sistema_Configuracion");
  ASSERT_NE(item, nullptr);
  main.MenuBar1->ActionOf(item)->trigger();
  EXPECT_TRUE(looked);
  const auto sent = registry.RequestsTo(config::kRifServicePath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Values.find("rif")->second, "J301112223");
}

TEST_F(ProgramServicesTest, TheOutboxOpensFromTheRegistryAndQueuesItsRows) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  auto outbox = shell::MakeWindowAs<shell::ISmsOutbox>(shell::kSmsOutboxClass, &main);
  ASSERT_TRUE(outbox) << "registered with its interface";
  outbox.Window->SetPhoneList("Celular:@0414-5550001\t");
  outbox.Window->SetRecipientCode("C1");
  outbox.Window->SetMessageOrigin(0);
  AnswerNextModal([&](QWidget& w) {
    auto& form = dynamic_cast<config::Tk7MensajesEnviosForm&>(w);
    form.MemoDetalle->setPlainText(QStringLiteral("Hola"));
    AnswerNextModal(ui::mrOk);
    form.B_Iniciar015->click();
    SavePicture(form, QStringLiteral("QuenzSistema_mensajeria"));
    return ui::mrCancel;
  });
  outbox.Form->ShowModal();
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
  t.SetTableName("SMensajeriaMov.DAT");
  t.Open();
  ASSERT_EQ(t.RecordCount(), 1);
  t.First();
  EXPECT_EQ(t.FieldByName("FSMS_TELEFONODESTINO")->AsString(), "0414-5550001");
  EXPECT_EQ(t.FieldByName("FSMS_TEXTOMENSAJE")->AsString(), "Hola");
  EXPECT_EQ(t.FieldByName("FSMS_USUARIOMSG")->AsString(), shell::SessionSettings().NombreUsuario);
}

TEST_F(ProgramServicesTest, TheInventoryReportsOpenAsTheListsOpenThemAndRunTheirLibraries) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::SessionUser().HidePrinter = true;
  ::setenv("TARVEL_PDF_FOLDER", folder.Path().c_str(), 1);
  suite::RecordedLibraryCalls().clear();
  {
    auto made = shell::MakeWindowAs<shell::ICategoryReportSelection>(shell::kCategoryReportsClass, &main);
    ASSERT_TRUE(made) << "registered with its interface";
    made.Window->SetOpenedFromList(true);
    AnswerNextModal([&](QWidget& w) {
      auto& form = dynamic_cast<reports::TQuenzSelectReportesCategoriaForm&>(w);
      SavePicture(form, QStringLiteral("QuenzSistema_reporte_categorias"));
      AnswerNextModal(ui::mrCancel);  // the preview
      form.B_Pantalla003->click();
      return ui::mrCancel;
    });
    made.Form->ShowModal();
  }
  {
    auto made = shell::MakeWindowAs<shell::IInventoryReportSelection>(shell::kInventoryReportsClass, &main);
    ASSERT_TRUE(made) << "registered with its interface";
    made.Window->CreateReporte(shell::kInventoryOperationsReport);
    made.Window->SetItemCode("ITEM002");
    made.Window->SetOpenedFromList(true);
    AnswerNextModal([&](QWidget& w) {
      auto& form = dynamic_cast<reports::TQuenzSelectReportesInvForm&>(w);
      EXPECT_EQ(form.EditDesde->text(), QStringLiteral("ITEM002"));
      SavePicture(form, QStringLiteral("QuenzSistema_reporte_inventario"));
      AnswerNextModal(ui::mrCancel);  // the preview
      form.B_Pantalla003->click();
      return ui::mrCancel;
    });
    made.Form->ShowModal();
  }
  ::unsetenv("TARVEL_PDF_FOLDER");
  const auto& calls = suite::RecordedLibraryCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Library, "K7DLL01");
  EXPECT_EQ(calls[0].Arguments[3], 1u) << "consolidated from the list";
  EXPECT_EQ(calls[1].Library, "K7DLL02");
  EXPECT_EQ(calls[1].Arguments[1], 7u);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

TEST_F(ProgramServicesTest, TheBankReportsOpenFromTheBankAccountsListAndRunTheirLibrary) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::SessionUser().HidePrinter = true;
  ::setenv("TARVEL_PDF_FOLDER", folder.Path().c_str(), 1);
  suite::RecordedLibraryCalls().clear();
  auto list = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kBanksWindowClass, &main);
  ASSERT_TRUE(list);
  std::string range;
  AnswerNextModal([&](QWidget& w) {
    // The accounts list: the demo account with 20 transactions, then its
    // detail item 11 "Reportes de Bancos".
    auto& accounts = dynamic_cast<records::TQuenzInfoForm&>(w);
    accounts.TextSearchKeyPress();
    for (int i = 0; i < static_cast<int>(accounts.RowKeys.size()); ++i)
      if (accounts.RowKeys[i] == shell::kDemoAccount20) accounts.ListItems->setCurrentRow(i);
    AnswerNextModal([&](QWidget& r) {
      auto& form = dynamic_cast<reports::TQuenzSelectReportesBancosForm&>(r);
      range = form.EditDesde->text().toStdString();
      SavePicture(form, QStringLiteral("QuenzSistema_reporte_bancos"));
      AnswerNextModal(ui::mrCancel);  // the preview
      form.B_Pantalla003->click();
      return ui::mrCancel;
    });
    QAction item;
    ui::SetTag(&item, 11);
    accounts.ItemsButtonClick(&item);
    return ui::mrCancel;
  });
  list.Window->OpenInquiry(true, "");
  ::unsetenv("TARVEL_PDF_FOLDER");
  EXPECT_EQ(range, shell::kDemoAccount20);
  const auto& calls = suite::RecordedLibraryCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Library, "K7DLL09");
  EXPECT_EQ(calls[0].Arguments[1], 1u);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

TEST_F(ProgramServicesTest, TheSalesReportsOpenAsAClientAndACardOpenThem) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::SessionUser().HidePrinter = true;
  ::setenv("TARVEL_PDF_FOLDER", folder.Path().c_str(), 1);
  suite::RecordedLibraryCalls().clear();
  records::WriteDemoSales();
  struct TOpener {
    int Group;
    const char* Client;
    const char* Card;
    const char* Picture;
  } openers[] = {{3, "C0001", "", "QuenzSistema_reporte_ventas_cliente"},
                 {0, "", "VISA", "QuenzSistema_reporte_ventas_tarjeta"}};
  for (const TOpener& o : openers) {
    auto made = shell::MakeWindowAs<shell::ISalesReportSelection>(shell::kSalesReportsClass, &main);
    ASSERT_TRUE(made) << "registered with its interface";
    made.Window->CreateReporte(o.Group);
    if (*o.Client) made.Window->SetClientCode(o.Client);
    if (*o.Card) made.Window->SetCard(o.Card, "Visa");
    made.Window->SetOpenedFromList(true);
    AnswerNextModal([&](QWidget& w) {
      auto& form = dynamic_cast<reports::TQuenzSelectReportesVentasForm&>(w);
      SavePicture(form, QString::fromUtf8(o.Picture));
      AnswerNextModal([&](QWidget& filter) {
        SavePicture(filter, QString::fromUtf8(o.Picture) + "_filtro");
        return ui::mrOk;
      });
      form.B_Filtros007->click();
      AnswerNextModal(ui::mrCancel);  // the preview
      form.B_Pantalla003->click();
      return ui::mrCancel;
    });
    made.Form->ShowModal();
  }
  ::unsetenv("TARVEL_PDF_FOLDER");
  EXPECT_FALSE(reports::QuenzFiltroVentasForm()) << "the filter goes with the window";
  const auto& calls = suite::RecordedLibraryCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Library, "K7DLL03");
  EXPECT_EQ(calls[0].Arguments[1], 3u);
  EXPECT_EQ(calls[1].Arguments[1], 0u);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

}  // namespace
}  // namespace tarvel::program
