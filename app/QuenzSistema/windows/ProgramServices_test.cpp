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

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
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

class ProgramServicesTest : public testing::ProgramSessionFixture {
 protected:
  // Logged in, with no answer left waiting.
  shell::TQuenzSistemaMenuForm& StartAndLogIn() {
    shell::TQuenzSistemaMenuForm& main = ProgramSessionFixture::StartAndLogIn();
    // An answer still queued here would be taken by the first window the test opens, and every
    // later answer would then reach the wrong window.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    return main;
  }
};

// Three steps nest here: the menu entry opens the company window, Ctrl+R inside it opens the
// lookup, and the lookup talks to the fake registry. Each window's answer is queued before the
// action that opens it, because a modal run returns only once the window is closed.
TEST_F(ProgramServicesTest, CtrlRInTheCompanyFileWindowLooksItsNumberUp) {
  config::testing::TFakeRegistry registry([](const config::testing::TFakeRequest& r) {
    config::testing::TFakeResponse a;
    // The service path gets the two fields the lookup shows, name and rate; a request to another
    // path gets a page with a small form. The checks below trace these values: EMPRESA DEMO lands
    // in lbNOMBRE, and the rate 100 is shown as 100%.
    if (r.Path == config::kRifServicePath) a.Body = "<rif:Nombre>EMPRESA DEMO</rif:Nombre><rif:Tasa>100</rif:Tasa>";
    else a.Body = "<html><body><form><input name=p_rif><input name=codigo></form></body></html>";
    return a;
  });
  // The host is set before the program starts, so the lookup's requests go to the fake from the
  // first one on.
  config::RegistrySettings().Host = registry.Host();
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  bool looked = false;
  AnswerNextModal([&](QWidget& w) {
    auto* company = qobject_cast<shell::TConfigMainForm*>(&w);
    EXPECT_NE(company, nullptr);
    if (!company) return ui::mrCancel;
    clock->Advance(300);  // the record loads
    // The number is entered with its dashes on purpose, since the request checked at the end must
    // carry it without them. It is set after the clock has moved past the record's loading.
    ui::testing::Find<ui::TQuenzEdit>(*company, "RifEdit")->setText(QStringLiteral("J-30111222-3"));
    ui::testing::Find<ui::TQuenzEdit>(*company, "RifEdit")->setFocus();
    AnswerNextModal([&](QWidget& l) {
      auto& lookup = dynamic_cast<config::Tk7GetXMLRIFSeniat&>(l);
      ui::testing::ProcessEvents();
      clock->Advance(250);
      EXPECT_EQ(ui::testing::Find<QStackedWidget>(lookup, "MainPages")->currentIndex(), 0);
      EXPECT_EQ(ui::testing::Find<QLabel>(lookup, "lbNOMBRE")->text(), QStringLiteral("EMPRESA DEMO"));
      EXPECT_EQ(ui::testing::Find<QLabel>(lookup, "lbPorcent")->text(), QStringLiteral("100%"));
      SavePicture(lookup, QStringLiteral("QuenzSistema_consulta_rif"));
      // Set only after the lookup's checks have run, so the test fails if Ctrl+R opened nothing
      // and this answer was never used.
      looked = true;
      return ui::mrOk;
    });
    // The answer above has to be in place already, as this key press opens the lookup and waits
    // for it to close.
    QTest::keyClick(ui::testing::Find<ui::TQuenzEdit>(*company, "RifEdit"), Qt::Key_R, Qt::ControlModifier);
    return ui::mrCancel;
  });
  shell::TMenuItem* item = shell::MenuDataModule()->FindComponent("Sistema_Configuracion");
  ASSERT_NE(item, nullptr);
  main.MenuBar1->ActionOf(item)->trigger();
  EXPECT_TRUE(looked);
  const auto sent = registry.RequestsTo(config::kRifServicePath);
  // Exactly one request is expected, and the assertion also guards the access to sent[0].
  // J-30111222-3 must have been sent as J301112223.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Values.find("rif")->second, "J301112223");
}

TEST_F(ProgramServicesTest, TheOutboxOpensFromTheRegistryAndQueuesItsRows) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  // The window is made through the registry under its class name and used through its interface,
  // so the test fails here if either the registration or the interface is absent.
  auto outbox = shell::MakeWindowAs<shell::ISmsOutbox>(shell::kSmsOutboxClass, &main);
  ASSERT_TRUE(outbox) << "registered with its interface";
  // The entry has a label, an @ sign, the number and a closing tab. Only the number may reach the
  // table, as the check for 0414-5550001 shows.
  outbox.Window->SetPhoneList("Celular:@0414-5550001\t");
  outbox.Window->SetRecipientCode("C1");
  outbox.Window->SetMessageOrigin(0);
  AnswerNextModal([&](QWidget& w) {
    auto& form = dynamic_cast<config::Tk7MensajesEnviosForm&>(w);
    ui::testing::Find<ui::TMemoQuenz>(form, "MemoDetalle")->setPlainText(QStringLiteral("Hola"));
    // Answers the window that the click on B_Iniciar015 brings up; it is queued first because the
    // click does not return until that window closes.
    AnswerNextModal(ui::mrOk);
    ui::testing::Find<QPushButton>(form, "B_Iniciar015")->click();
    SavePicture(form, QStringLiteral("QuenzSistema_mensajeria"));
    return ui::mrCancel;
  });
  outbox.Form->ShowModal();
  // The row is read back with a table of its own, opened on the program's data folder, so the test
  // checks what was stored and not what the form holds.
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
  t.SetTableName("SMensajeriaMov.DAT");
  t.Open();
  // First and the field reads below rely on there being a row, so a wrong count stops the test
  // here.
  ASSERT_EQ(t.RecordCount(), 1);
  t.First();
  EXPECT_EQ(t.FieldByName("FSMS_TELEFONODESTINO")->AsString(), "0414-5550001");
  EXPECT_EQ(t.FieldByName("FSMS_TEXTOMENSAJE")->AsString(), "Hola");
  EXPECT_EQ(t.FieldByName("FSMS_USUARIOMSG")->AsString(), shell::SessionSettings().NombreUsuario);
}

// Opens two report windows one after the other, sets each up as a list would, and asks for the
// report on screen. What counts is the library calls recorded meanwhile, one for each window.
TEST_F(ProgramServicesTest, TheInventoryReportsOpenAsTheListsOpenThemAndRunTheirLibraries) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::SessionUser().HidePrinter = true;
  ::setenv("TARVEL_PDF_FOLDER", folder.Path().c_str(), 1);
  // The record of calls outlives a test, so it is emptied here; otherwise the count and the
  // positions checked at the end would include earlier calls.
  suite::RecordedLibraryCalls().clear();
  {
    auto made = shell::MakeWindowAs<shell::ICategoryReportSelection>(shell::kCategoryReportsClass, &main);
    ASSERT_TRUE(made) << "registered with its interface";
    made.Window->SetOpenedFromList(true);
    AnswerNextModal([&](QWidget& w) {
      auto& form = dynamic_cast<reports::TQuenzSelectReportesCategoriaForm&>(w);
      SavePicture(form, QStringLiteral("QuenzSistema_reporte_categorias"));
      // The preview opens inside the click on B_Pantalla003, so its answer is queued inside the
      // window's own answer, just before that click.
      AnswerNextModal(ui::mrCancel);  // the preview
      ui::testing::Find<QPushButton>(form, "B_Pantalla003")->click();
      return ui::mrCancel;
    });
    made.Form->ShowModal();
  }
  {
    auto made = shell::MakeWindowAs<shell::IInventoryReportSelection>(shell::kInventoryReportsClass, &main);
    ASSERT_TRUE(made) << "registered with its interface";
    // The report group is chosen first, then the item code and the opened-from-list mark. The code
    // given here must show up in EditDesde when the window runs.
    made.Window->CreateReporte(shell::kInventoryOperationsReport);
    made.Window->SetItemCode("ITEM002");
    made.Window->SetOpenedFromList(true);
    AnswerNextModal([&](QWidget& w) {
      auto& form = dynamic_cast<reports::TQuenzSelectReportesInvForm&>(w);
      EXPECT_EQ(ui::testing::Find<QLineEdit>(form, "EditDesde")->text(), QStringLiteral("ITEM002"));
      SavePicture(form, QStringLiteral("QuenzSistema_reporte_inventario"));
      AnswerNextModal(ui::mrCancel);  // the preview
      ui::testing::Find<QPushButton>(form, "B_Pantalla003")->click();
      return ui::mrCancel;
    });
    made.Form->ShowModal();
  }
  ::unsetenv("TARVEL_PDF_FOLDER");
  // The calls stand in the order the windows ran: index 0 belongs to the categories, index 1 to
  // the inventory. Swapping the two blocks above would swap these checks.
  const auto& calls = suite::RecordedLibraryCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Library, "K7DLL01");
  EXPECT_EQ(calls[0].Arguments[3], 1u) << "consolidated from the list";
  EXPECT_EQ(calls[1].Library, "K7DLL02");
  EXPECT_EQ(calls[1].Arguments[1], 7u);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// Goes through the real path of a user: the accounts list, its detail menu, the reports window and
// the preview. Each step runs inside the answer of the one before, so the windows close from the
// innermost outwards.
TEST_F(ProgramServicesTest, TheBankReportsOpenFromTheBankAccountsListAndRunTheirLibrary) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::SessionUser().HidePrinter = true;
  ::setenv("TARVEL_PDF_FOLDER", folder.Path().c_str(), 1);
  suite::RecordedLibraryCalls().clear();
  auto list = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kBanksWindowClass, &main);
  ASSERT_TRUE(list);
  // Keeps the text of EditDesde beyond the life of the reports window, so that it can be compared
  // once the list has closed.
  std::string range;
  AnswerNextModal([&](QWidget& w) {
    // The accounts list: the demo account with 20 transactions, then its
    // detail item 11 "Reportes de Bancos".
    auto& accounts = dynamic_cast<records::TQuenzInfoForm&>(w);
    // The row must be chosen before the detail entry is triggered, because the reports window
    // starts with the chosen account in EditDesde.
    testing::SelectRow(accounts, shell::kDemoAccount20);
    AnswerNextModal([&](QWidget& r) {
      auto& form = dynamic_cast<reports::TQuenzSelectReportesBancosForm&>(r);
      range = ui::testing::Find<QLineEdit>(form, "EditDesde")->text().toStdString();
      SavePicture(form, QStringLiteral("QuenzSistema_reporte_bancos"));
      AnswerNextModal(ui::mrCancel);  // the preview
      ui::testing::Find<QPushButton>(form, "B_Pantalla003")->click();
      return ui::mrCancel;
    });
    // Triggering the entry runs the reports window to its end, so its answer had to be queued
    // above. A false result means that no enabled entry with tag 11 was found.
    EXPECT_TRUE(testing::ChooseDetail(accounts, 11)) << "no reports entry";
    return ui::mrCancel;
  });
  // Blocks until the accounts list is closed by the answer queued above; only after it are range
  // and the recorded calls complete.
  list.Window->OpenInquiry(true, "");
  ::unsetenv("TARVEL_PDF_FOLDER");
  EXPECT_EQ(range, shell::kDemoAccount20);
  const auto& calls = suite::RecordedLibraryCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Library, "K7DLL09");
  EXPECT_EQ(calls[0].Arguments[1], 1u);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

// Runs the same window twice, once narrowed to a client and once to a card, and goes through the
// filter before asking for the report.
TEST_F(ProgramServicesTest, TheSalesReportsOpenAsAClientAndACardOpenThem) {
  shell::TQuenzSistemaMenuForm& main = StartAndLogIn();
  shell::SessionUser().HidePrinter = true;
  ::setenv("TARVEL_PDF_FOLDER", folder.Path().c_str(), 1);
  suite::RecordedLibraryCalls().clear();
  // The sales data is written after the log-in and before a report window is made, so both runs
  // find it.
  shell::testing::RunDemoWriters(records::SalesReportDemoWriters());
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
    // An empty string in the table means that the opener gives no such value, and the setter is
    // then not called: the first case sets only the client, the second only the card.
    if (*o.Client) made.Window->SetClientCode(o.Client);
    if (*o.Card) made.Window->SetCard(o.Card, "Visa");
    made.Window->SetOpenedFromList(true);
    AnswerNextModal([&](QWidget& w) {
      auto& form = dynamic_cast<reports::TQuenzSelectReportesVentasForm&>(w);
      SavePicture(form, QString::fromUtf8(o.Picture));
      // The filter's answer is used up by the click on B_Filtros007 before the preview's is
      // queued, so the two windows cannot take each other's answer.
      AnswerNextModal([&](QWidget& filter) {
        SavePicture(filter, QString::fromUtf8(o.Picture) + "_filtro");
        return ui::mrOk;
      });
      ui::testing::ClickControl(form, "B_Filtros007");
      AnswerNextModal(ui::mrCancel);  // the preview
      ui::testing::Find<QPushButton>(form, "B_Pantalla003")->click();
      return ui::mrCancel;
    });
    made.Form->ShowModal();
  }
  ::unsetenv("TARVEL_PDF_FOLDER");
  // Checked after the loop, when both report windows have been destroyed.
  EXPECT_FALSE(reports::QuenzFiltroVentasForm()) << "the filter goes with the window";
  const auto& calls = suite::RecordedLibraryCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Library, "K7DLL03");
  // This argument repeats the group given to CreateReporte: 3 for the client's run, and 0 in the
  // next call for the card's.
  EXPECT_EQ(calls[0].Arguments[1], 3u);
  EXPECT_EQ(calls[1].Arguments[1], 0u);
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

}  // namespace
}  // namespace tarvel::program
