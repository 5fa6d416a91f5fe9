// A client's account summary on the demo company, reached locally and
// through a database server: CL0001 has a summary row, three returned
// cheques (one replaced, one from a debit note) and a receivable of each
// type 1 to 13 (pending 10 x type); CL0002 has a summary row only and two
// receivables (type 1: 150.25, type 6: 50).

#include "app/records/ui/k7ResumenClientesForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/records/ui/ListWindow_testutil.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/server/SessionKind_testutil.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

using Strings = std::vector<std::string>;

TDateTime Day(int y, int m, int d) {
  TDateTime v = 0;
  TryEncodeDate(y, m, d, v);
  return v;
}

class AccountSummaryTest : public testing::ServicesFixture,
                           public ::testing::WithParamInterface<tarvel::testing::TSessionKind> {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    if (GetParam() == tarvel::testing::TSessionKind::Remote) {
      sistema.reset();
      server = std::make_unique<shell::testing::TServedCompany>(Base(), "Resumen");
      sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
      ASSERT_NO_FATAL_FAILURE(shell::testing::PointCompanyAt(*sistema, server->MainPort(),
                                                             tarvel::testing::TTestServerHost::kAdminName,
                                                             tarvel::testing::TTestServerHost::kAdminPassword, 60));
      sistema->Connect(true);
      ASSERT_TRUE(shell::DataSettings().ConexionRemota);
      sistema->SistemaOpenFiles();
      // A remote workstation's own folders hold no company data: the
      // summary's table is reached through the server alone.
      shell::FolderSettings().DirectorioBase = Base() + "SinDatos\\";
    }
    clientes->ClientesOpenFiles(false);
    shell::CommonSettings().FallbackDateText = FormatDateTime(GetFormatSettings().ShortDateFormat, Day(2026, 12, 14));
    clock = std::make_unique<ui::testing::TTestClock>();
    form.reset(ui::TForm::Create<Tk7ResumenClientesForm>(nullptr));
    form->ShowFirstPage(0);
  }
  void TearDown() override {
    form.reset();
    clock.reset();
    clientes->ClientesCloseFiles();
    sistema.reset();
    server.reset();
    ServicesFixture::TearDown();
  }
  // Shows the window; Work runs once it is shown.
  void RunShown(const std::function<void()>& Work) {
    bool ran = false;
    ui::testing::AnswerNextModal([&](QWidget&) {
      ran = true;
      Work();
      return ui::mrCancel;
    });
    form->ShowModal();
    EXPECT_TRUE(ran);
  }
  // Shows client CL0001's summary turned to the consolidated page, whose
  // sum waits for the timer; Work runs there.
  void RunOnConsolidated(const std::function<void()>& Work) {
    ASSERT_TRUE(form->LoadClient("CL0001"));
    RunShown([&] {
      clock->Advance(100);
      Find<QPushButton>(*form, "B_Mas020")->click();
      Find<QPushButton>(*form, "B_Consolida026")->click();
      Work();
    });
  }
  std::string Text(QLabel* Label) { return Label->text().toStdString(); }
  // "n.dd" with the decimal separator in force.
  static std::string Amount(const std::string& Whole, const std::string& Cents) {
    return Whole + GetFormatSettings().DecimalSeparator + Cents;
  }
  Strings Visible() {
    Strings b;
    for (QPushButton* p : {Find<QPushButton>(*form, "B_Borrar010"), Find<QPushButton>(*form, "B_Aceptar001"),
                           Find<QPushButton>(*form, "B_Mas020"), Find<QPushButton>(*form, "B_Consolida026")})
      if (!p->isHidden()) b.push_back(p->text().toStdString());
    return b;
  }
  void Popup(int Tag) {
    for (QAction* a : form->PopupMenuList->actions())
      if (!a->isSeparator() && ui::TagOf(a) == Tag) a->trigger();
  }

  std::unique_ptr<shell::testing::TServedCompany> server;
  std::unique_ptr<ui::testing::TTestClock> clock;
  ui::TFormPtr<Tk7ResumenClientesForm> form;
};

INSTANTIATE_TEST_SUITE_P(Kinds, AccountSummaryTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

TEST_P(AccountSummaryTest, ChequesSummaryAndConsolidatedPages) {
  ASSERT_TRUE(form->LoadClient("CL0001"));
  EXPECT_EQ(form->FResumen, '1');
  RunShown([&] {
    EXPECT_EQ(form->windowTitle(), "Cheques Devueltos");
    EXPECT_EQ(Visible(), (Strings{"&Aceptar", "&Mas"}));
    EXPECT_EQ(Find<QListWidget>(*form, "ListaCheques")->count(), 1);  // the placeholder until the timer runs
    EXPECT_FALSE(Find<QListWidget>(*form, "ListaCheques")->isEnabled());
    clock->Advance(100);
    ASSERT_EQ(Find<QListWidget>(*form, "ListaCheques")->count(), 3);
    EXPECT_TRUE(Find<QListWidget>(*form, "ListaCheques")->isEnabled());
    // By date; an unreplaced cheque's age runs to today, a replaced one's to
    // its replacement.
    const std::string date = GetFormatSettings().ShortDateFormat;
    auto row = [&](int r) { return form->CellTexts(r); };
    EXPECT_EQ(row(0), (Strings{FormatDateTime(date, Day(2026, 2, 1)), "CH:004498", Amount("75", "50"), "", "316",
                               "Firma no conforme"}));
    EXPECT_EQ(row(1), (Strings{FormatDateTime(date, Day(2026, 3, 15)), "CH:004512", Amount("120", "00"),
                               FormatDateTime(date, Day(2026, 3, 25)), "10", "Fondos insuficientes"}));
    EXPECT_EQ(row(2)[1], "ND:ND-77");
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelItems")), "Registros : 3");
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelMonto")), "Monto     : " + Amount("395", "50"));
    EXPECT_TRUE(form->k7Meter->isHidden());
    // The selection menu.
    Popup(3);
    EXPECT_EQ(Find<QListWidget>(*form, "ListaCheques")->selectedItems().size(), 1);
    EXPECT_TRUE(Find<QListWidget>(*form, "ListaCheques")->item(1)->isSelected());
    Popup(2);
    EXPECT_EQ(Find<QListWidget>(*form, "ListaCheques")->selectedItems().size(), 2);
    Popup(1);
    EXPECT_EQ(Find<QListWidget>(*form, "ListaCheques")->selectedItems().size(), 3);
    Popup(0);
    EXPECT_EQ(Find<QListWidget>(*form, "ListaCheques")->selectedItems().size(), 0);
    Popup(3);
    ui::testing::SaveWindowPicture(*form, "ResumenCheques");

    // Summary: the balances show 0 until the timer has summed them.
    Find<QPushButton>(*form, "B_Mas020")->click();
    EXPECT_EQ(form->windowTitle(), "Resumen");
    EXPECT_EQ(form->height(), 515);
    EXPECT_EQ(Visible(), (Strings{"&Aceptar", "&Consolidado"}));
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelSaldo")), Amount("0", "00"));
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelMaxVenta")),
              Amount("1,250", "50").replace(1, 1, std::string(1, GetFormatSettings().ThousandSeparator)));
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelDocVta")), "F-000105");
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelDiasPago")), "Días : 196");
    clock->Advance(100);
    // Types 1-3 in the balance, 5-7 and 11 in the advances; 4, 8-10, 12, 13 nowhere.
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelSaldo")), Amount("60", "00"));
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelAdelanto")), Amount("290", "00"));
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelNeto")), Amount("-230", "00"));
    ui::testing::SaveWindowPicture(*form, "ResumenDetalle");

    Find<QPushButton>(*form, "B_Consolida026")->click();
    EXPECT_EQ(form->windowTitle(), "Consolidado");
    EXPECT_EQ(Visible(), (Strings{"&Aceptar"}));
    clock->Advance(100);
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelTotalSaldo")), Amount("210", "25"));
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelTotalAdelanto")), Amount("340", "00"));
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelTotClientes")), std::to_string(clientes->FC_CLIENTE->RecordCount()));
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelClientes")), "Total Clientes ");
    ui::testing::SaveWindowPicture(*form, "ResumenConsolidado");

    // "&Aceptar" walks back and closes from the cheques page.
    Find<QPushButton>(*form, "B_Aceptar001")->click();
    EXPECT_EQ(Find<QTabWidget>(*form, "MainPage")->currentWidget(), Find<QWidget>(*form, "TabDetalle"));
    EXPECT_TRUE(form->FConsolidadoShown);
    Find<QPushButton>(*form, "B_Aceptar001")->click();
    EXPECT_EQ(Find<QTabWidget>(*form, "MainPage")->currentWidget(), Find<QWidget>(*form, "TabCheques"));
    EXPECT_EQ(Visible(), (Strings{"&Aceptar", "&Mas"}));
  });
}

TEST_P(AccountSummaryTest, AKeyPressDuringTheSumAsksAndKeepsWhatWasSummed) {
  RunOnConsolidated([&] {
    // A key press waiting on the window when the consolidated sum runs.
    QCoreApplication::postEvent(Find<QPushButton>(*form, "B_Aceptar001"),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrYes);
    clock->Advance(100);
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Cancelar operación. Confirme su selección ?");
    EXPECT_EQ(form->FSummed, 1);
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelTotalSaldo")), Amount("10", "00"));  // the first receivable only
    EXPECT_TRUE(form->k7Meter->isHidden());
    // Cancelled: the page is summed again on its next visit.
    Find<QPushButton>(*form, "B_Aceptar001")->click();
    EXPECT_FALSE(form->FConsolidadoShown);
    Find<QPushButton>(*form, "B_Consolida026")->click();
    clock->Advance(100);
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelTotalSaldo")), Amount("210", "25"));
  });
}

// The sum looks at the window's queue for a key or a click; once it is
// over the window's keys still work: Enter presses the focused button.
TEST_P(AccountSummaryTest, EnterStillPressesTheFocusedButtonAfterASum) {
  RunOnConsolidated([&] {
    clock->Advance(100);
    ASSERT_EQ(Text(Find<QLabel>(*form, "LabelTotalSaldo")), Amount("210", "25"));
    QPushButton* accept = Find<QPushButton>(*form, "B_Aceptar001");
    accept->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(accept, Qt::Key_Return);
    EXPECT_EQ(Find<QTabWidget>(*form, "MainPage")->currentWidget(), Find<QWidget>(*form, "TabDetalle"));
  });
}

TEST_P(AccountSummaryTest, WhatTheClientLacks) {
  // A summary row without cheques: the placeholder and a zero amount.
  ASSERT_TRUE(form->LoadClient("CL0002"));
  RunShown([&] {
    clock->Advance(100);
    EXPECT_FALSE(Find<QListWidget>(*form, "ListaCheques")->isEnabled());
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelItems")), "Registros : 0");
    EXPECT_EQ(Text(Find<QLabel>(*form, "LabelMonto")), "Monto     : " + Amount("0", "00"));
    EXPECT_TRUE(form->CellTexts(0).empty());
  });
  // Cheques without a summary row: no "&Mas".
  form.reset(ui::TForm::Create<Tk7ResumenClientesForm>(nullptr));
  ASSERT_TRUE(form->LoadClient("CL0003"));
  RunShown([&] { EXPECT_EQ(Visible(), (Strings{"&Aceptar"})); });
  // Neither: nothing to show.
  form.reset(ui::TForm::Create<Tk7ResumenClientesForm>(nullptr));
  EXPECT_FALSE(form->LoadClient("CL0004"));
}

TEST_P(AccountSummaryTest, TheClientsWindowShowsTheSummaryOrMessage9) {
  auto clients = testing::MakeList(shell::kClientsWindowClass);
  bool ran = false, shown = false;
  ui::testing::AnswerNextModal([&](QWidget&) {
    ran = true;
    testing::PressSearchEnter(*clients);
    EXPECT_TRUE(testing::SelectRow(*clients, "CL0004"));
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);
    testing::RunDetail(*clients, 19);
    EXPECT_EQ(ui::testing::ShownMessages().size(), 1u);
    if (!ui::testing::ShownMessages().empty()) {
      EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
    }
    EXPECT_TRUE(testing::SelectRow(*clients, "CL0001"));
    ui::testing::AnswerNextModal([&](QWidget& w) {
      shown = qobject_cast<Tk7ResumenClientesForm*>(&w) != nullptr;
      return ui::mrCancel;
    });
    testing::RunDetail(*clients, 19);
    return ui::mrCancel;
  });
  clients->RunInquiry(clients.get(), true, "", "");
  EXPECT_TRUE(ran);
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace tarvel::records
