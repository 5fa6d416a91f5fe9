// The payment methods window in the program, in both modes, on the demo
// company: driven by clicks and keys, its tables read after each step.

#include "app/config/ui/FormasPagoForm.h"

#include <gtest/gtest.h>

#include "platform/os/FormatSettings.h"

#include <QGroupBox>
#include <QTest>

#include "app/config/core/ReferenceTables.h"
#include "app/config/ui/ConfigProgram_testutil.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/InventarioFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::config {
namespace {

using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

// Drives the payment methods window inside the running program with simulated clicks and keys, and
// judges it by its controls and by the rows its tables hold afterwards. SetUp empties the tables
// the tests count on, each test seeds its own rows, and Run opens the window from a menu item and
// hands it to the test's lambda. Seed rows must be written before Run, because the window loads
// its lists soon after it shows. User codes in the expected rows follow from the order of the
// AddUser calls.
class FormasPagoFormTest : public testing::ConfigProgramFixture {
 protected:
  // The payment methods, their user marks and the warehouses start empty
  // whatever the demo company holds.
  void SetUp() override {
    ConfigProgramFixture::SetUp();
    // SUsuarios.DAT is not emptied: the demo company's own user stays as user 1, so the first two
    // users a test adds are expected as 2 and 3.
    for (const char* file : {"SFormasPago.DAT", "SUsersFlag.DAT", "Sdepositos.DAT"})
      WithTable(file, [](TTarvelTable& t) {
        // There is no Next in the loop: it counts on Delete leaving the cursor on the following
        // row, and a Next here would skip every second row.
        t.First();
        while (!t.Eof()) t.Delete();
      });
  }
  // Sets no user code; the tests read the code off the order of the calls, so in a test that adds
  // ANA and then LUIS they are users 2 and 3.
  void AddUser(const std::string& Name, const std::string& Group) {
    WithTable("SUsuarios.DAT", [&](TTarvelTable& t) {
      t.Append();
      t.FieldByName("Nombre")->SetAsString(Name);
      t.FieldByName("Clave")->SetAsString("K" + Name);
      t.FieldByName("Grupo")->SetAsString(Group);
      t.Post();
    });
  }
  // Returns the PG_CODE of the new row, which the tests need to build the matching user marks. The
  // minimum is fixed at 1234.5 so that the list has an amount with thousands and decimals to
  // format.
  int AddMethod(const std::string& Description, bool AllUsers, const std::string& Sales) {
    int code = 0;
    WithTable("SFormasPago.DAT", [&](TTarvelTable& t) {
      t.Append();
      t.FieldByName("PG_DESCRIPCION")->SetAsString(Description);
      t.FieldByName("PG_USUARIO")->SetAsBoolean(AllUsers);
      t.FieldByName("PG_TRANSACCIONES")->SetAsBoolean(true);
      t.FieldByName("PG_STRINGVENTAS")->SetAsString(Sales);
      t.FieldByName("PG_MINIMO")->SetAsFloat(1234.5);
      t.Post();
      // Read only after Post and while the new row is still current, since nothing here sets the
      // code.
      code = t.FieldByName("PG_CODE")->AsInteger();
    });
    return code;
  }
  // User holds a user code for types "1" and "2" but a client code such as "CLT01" for type "3",
  // where Code also carries a prefix, as in "1-" plus the method's code.
  void AddFlag(const std::string& User, const std::string& Type, const std::string& Code) {
    WithTable("SUsersFlag.DAT", [&](TTarvelTable& t) {
      t.Append();
      t.FieldByName("FU_CODEUSER")->SetAsString(User);
      t.FieldByName("FU_TIPO")->SetAsString(Type);
      t.FieldByName("FU_CODE")->SetAsString(Code);
      t.Post();
    });
  }
  // Gives one string per row with the fields joined by bars, such as "2|2|D1". The expected lists
  // are in user order, not in order of writing: a row stored late for user 3 stands before the
  // CLT01 rows seeded earlier.
  std::vector<std::string> Flags() { return Rows("SUsersFlag.DAT", {"FU_CODEUSER", "FU_TIPO", "FU_CODE"}); }
  // Logs in only when the program is not yet running, so a test can call StartAndLogIn itself and
  // change the menu before the window opens.
  void Run(const char* Item, const std::function<void(Tk7FormasPagoForm&)>& Session) {
    if (!program) StartAndLogIn();
    RunWindow<Tk7FormasPagoForm>(Item, [&](Tk7FormasPagoForm& w) {
      // Moves the test clock on so that TimerLoad fires; without it the session would find lists
      // that are not loaded yet.
      clock->Advance(50);
      Session(w);
      // A session may already have left by one of the window's exit buttons; otherwise the window
      // is closed here, so the checks after Run see the state left by a closed window.
      if (w.isVisible()) w.Close();
    });
  }
  // Selecting everything first makes the typed text replace the old amount instead of adding to
  // it, and the Tab moves the focus on so the edit sees the entry as finished.
  static void TypeAmount(ui::TQuenzNumberEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
  }
  // A click near the left edge: on a check box's indicator.
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }
  // Clicks in the viewport because visualItemRect gives viewport coordinates. A failed ASSERT_NE
  // returns from this helper only, so the calling test runs on after it.
  static void Select(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  }
  // The names of the inventory module's open tables.
  static std::vector<std::string> OpenInventoryTables() {
    // Only the tables listed here are looked at, and the names come back in this order; a table
    // added to the module goes unnoticed until it is listed too.
    shell::TInventarioFiles* m = shell::InventarioFiles();
    std::vector<std::string> open;
    for (TTarvelTable* t : {m->FI_INVENTARIOS, m->FD_CATEGORIAS, m->FDP_DEPOSITO, m->FTP_PROVEEDOR, m->FT_INVDEPO,
                            m->FC_COMPUESTOS, m->FS_SERIALES, m->FL_INVLOTES, m->FII_OFERTAS, m->FDB_CODEBAR})
      if (t->Active()) open.push_back(t->Name());
    return open;
  }
  // Matches the whole text of the first column, case included, and returns null when no row has
  // it.
  static QTreeWidgetItem* UserRow(Tk7FormasPagoForm& w, const QString& name) {
    for (int i = 0; i < ui::testing::Find<QTreeWidget>(w, "ListaUsers")->topLevelItemCount(); ++i)
      if (ui::testing::Find<QTreeWidget>(w, "ListaUsers")->topLevelItem(i)->text(0) == name) return ui::testing::Find<QTreeWidget>(w, "ListaUsers")->topLevelItem(i);
    return nullptr;
  }
};

TEST_F(FormasPagoFormTest, IncludeChecksTheAmountsAndWritesNoCurrencyWithoutOtherCurrencies) {
  Run("Menu_PagosAdicionales", [&](Tk7FormasPagoForm& w) {
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Formas de Pago adicionales ")) << "the menu item's caption";
    EXPECT_EQ(w.LoadTag(), 0);
    // The separator comes from the format settings, so the check holds whether decimals are
    // written with a comma or a point.
    EXPECT_EQ(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditFactorLocal")->text(), QStringLiteral("0") + QChar(GetFormatSettings().DecimalSeparator) + "0000")
        << "the local factor in its four decimals";
    EXPECT_EQ(OpenInventoryTables(), std::vector<std::string>{}) << "the payment methods read no inventory table";
    EXPECT_FALSE(ui::testing::Find<QTreeWidget>(w, "ListaPagos")->isEnabled()) << "an empty list";
    EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "B_Modificar")->isEnabled());
    EXPECT_FALSE(ui::testing::Find<QComboBox>(w, "DbMonedas")->isEnabled()) << "the demo's only currency is the default";
    Click(ui::testing::Find<QPushButton>(w, "B_Incluir"));
    EXPECT_EQ(ui::testing::Find<ui::TPageControl>(w, "MainPage")->currentWidget(), ui::testing::Find<ui::TTabSheet>(w, "TabIncluir"));
    QTest::keyClicks(ui::testing::Find<QLineEdit>(w, "EditDescripcion"), QStringLiteral("Vale de comida"));
    TypeAmount(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditMinimo"), QStringLiteral("10"));
    TypeAmount(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditMaximo"), QStringLiteral("5"));
    // Origin 3 enables the currency group, yet with no other currency to choose from the saved
    // PG_MONEDA must still be empty.
    ui::testing::Find<QComboBox>(w, "ComboOrigen")->setCurrentIndex(3);
    EXPECT_TRUE(ui::testing::Find<QGroupBox>(w, "GroupMoneda")->isEnabled());
    EXPECT_EQ(ui::testing::Find<ui::TQuenzRadioGroup>(w, "RadioFactor")->ItemIndex(), 0) << "\"Multiplica\" chosen";
    SavePicture(w, QStringLiteral("Tk7FormasPagoForm_incluir"));
    ui::testing::ClearShownMessages();
    // The answer has to be queued before the click, because the message is modal and the click
    // does not return until it is answered.
    AnswerNextModal(ui::mrOk);
    Click(ui::testing::Find<QPushButton>(w, "B_Aceptar"));
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].Text, QStringLiteral("Verifique monto mínimo."));
    // The refused save kept the entries, so only the maximum is typed again: 10 against 5 was
    // refused, 10 against 0 must pass.
    TypeAmount(ui::testing::Find<ui::TQuenzNumberEdit>(w, "EditMaximo"), QStringLiteral("0"));
    Click(ui::testing::Find<QPushButton>(w, "B_Aceptar"));
    EXPECT_EQ(ShownMessages().size(), 1u) << "a maximum of 0 never fails the check";
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, "EditDescripcion")->text(), QString()) << "ready for the next include";
    ASSERT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaPagos")->topLevelItemCount(), 1);
    // The row text is the code padded to three digits, a dash and the description, so code 1 gives
    // "001-".
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaPagos")->topLevelItem(0)->text(0), QStringLiteral("001-Vale de comida"));
    Click(ui::testing::Find<QPushButton>(w, "B_Cancelar"));
    SavePicture(w, QStringLiteral("Tk7FormasPagoForm"));
  });
  // The transaction strings hold one character per box, "1" for checked: six for sales, five for
  // purchases, two for accounts. The test clicks none of these boxes, so "001100", "00101" and
  // "00" are the defaults of a new method. The empty places are the currency and the destination
  // bank.
  EXPECT_EQ(Rows("SFormasPago.DAT", {"PG_CODE", "PG_DESCRIPCION", "PG_ORIGENPAGO", "PG_MINIMO", "PG_MAXIMO",
                                     "PG_MONEDA", "PG_STRINGVENTAS", "PG_STRINGCOMPRAS", "PG_STRINGCUENTAS",
                                     "PG_USUARIO", "PG_BANCODESTINO"}),
            (std::vector<std::string>{"1|Vale de comida|3|10|0||001100|00101|00|True|"}));
  EXPECT_TRUE(Flags().empty());
}

TEST_F(FormasPagoFormTest, ModifyKeepsOrRewritesUserMarksAndDeleteTakesOnlyItsOwnRows) {
  AddUser("ANA", "Ventas");
  AddUser("LUIS", "Caja");
  const int vale = AddMethod("Vale", true, "10101");
  const int cesta = AddMethod("Cesta", false, "111111");
  const std::string v = std::to_string(vale), c = std::to_string(cesta);
  // Each row tests one limit of the later steps: user 1's mark on Vale is to be removed, the marks
  // on Cesta must survive, and "2-" plus Vale's code shares the code but not the prefix, so a
  // delete that matched the code alone would wrongly take it.
  AddFlag("1", "1", v);
  AddFlag("2", "1", c);
  AddFlag("CLT01", "3", "1-" + v);
  AddFlag("CLT01", "3", "1-" + c);
  AddFlag("CLT02", "3", "2-" + v);
  Run("Menu_PagosAdicionales", [&](Tk7FormasPagoForm& w) {
    ASSERT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaPagos")->topLevelItemCount(), 2);
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaPagos")->topLevelItem(0)->text(1).toStdString(), ListAmountText(1234.5, 2));
    Select(ui::testing::Find<QTreeWidget>(w, "ListaPagos"), 0);
    Click(ui::testing::Find<QPushButton>(w, "B_Modificar"));
    EXPECT_FALSE(ui::testing::Find<QLineEdit>(w, "EditDescripcion")->isEnabled());
    // A 5-character sales string leaves the boxes as they were.
    EXPECT_EQ(w.ChecksVentas[0]->isChecked(), false);
    EXPECT_EQ(w.ChecksVentas[2]->isChecked(), true);
    // This save does not touch the users, so user 1's stored mark must outlive it; the check after
    // the users page opens below relies on that.
    Click(ui::testing::Find<QPushButton>(w, "B_Aceptar"));
    EXPECT_EQ(ui::testing::Find<ui::TPageControl>(w, "MainPage")->currentWidget(), ui::testing::Find<ui::TTabSheet>(w, "TabPagos"));
    // All users off: marked users get rows, unmarked ones lose them.
    Select(ui::testing::Find<QTreeWidget>(w, "ListaPagos"), 0);
    Click(ui::testing::Find<QPushButton>(w, "B_Modificar"));
    // Vale is stored as available to all users, so this click turns the option off, which enables
    // the button to the users page.
    Click(ui::testing::Find<QCheckBox>(w, "CheckUsuarios"));
    ASSERT_TRUE(ui::testing::Find<QPushButton>(w, "B_Usuarios")->isEnabled());
    Click(ui::testing::Find<QPushButton>(w, "B_Usuarios"));
    EXPECT_EQ(ui::testing::Find<ui::TPageControl>(w, "MainPage")->currentWidget(), ui::testing::Find<ui::TTabSheet>(w, "TabUsuarios"));
    EXPECT_EQ(ui::testing::Find<QLabel>(w, "LabelCount")->text(), QStringLiteral("3 Registro(s)"));
    EXPECT_EQ(w.MarcarxGrupo1->actions().size(), 2);
    QTreeWidgetItem* demo = UserRow(w, QString::fromStdString(shell::DemoUserName()));
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->checkState(0), Qt::Checked) << "the stored mark of user 1";
    demo->setCheckState(0, Qt::Unchecked);
    // The group is passed as a menu caption with its ampersand, while the user's group is stored
    // as "Caja"; the mark must reach LUIS all the same and leave ANA, who is in "Ventas", alone.
    w.MarcarGrupo(QStringLiteral("&Caja"));
    EXPECT_EQ(UserRow(w, "LUIS")->checkState(0), Qt::Checked);
    EXPECT_EQ(UserRow(w, "ANA")->checkState(0), Qt::Unchecked);
    // Two accepts are needed for a payment method: the first leaves the users page, the second
    // saves the method. In warehouse mode the first one is enough.
    Click(ui::testing::Find<QPushButton>(w, "B_Acepta001"));
    Click(ui::testing::Find<QPushButton>(w, "B_Aceptar"));
    // User 1's row for Vale is gone and LUIS, user 3, has gained one; the mark on Cesta and the
    // three client rows are as seeded.
    EXPECT_EQ(Flags(), (std::vector<std::string>{"2|1|" + c, "3|1|" + v, "CLT01|3|1-" + v, "CLT01|3|1-" + c,
                                                 "CLT02|3|2-" + v}));
    // Delete "Vale": its own type "1" and "1-" type "3" rows only.
    Select(ui::testing::Find<QTreeWidget>(w, "ListaPagos"), 0);
    ui::testing::ClearShownMessages();
    AnswerNextModal(ui::mrYes);
    Click(ui::testing::Find<QPushButton>(w, "B_Borrar"));
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0].Text, QStringLiteral("Eliminar Vale ? "));
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaPagos")->topLevelItemCount(), 1);
  });
  // Of the five rows before the delete, two are gone: LUIS's mark on Vale and CLT01's "1-" row for
  // it. CLT02's row stays because its prefix is "2-".
  EXPECT_EQ(Flags(), (std::vector<std::string>{"2|1|" + c, "CLT01|3|1-" + c, "CLT02|3|2-" + v}));
  EXPECT_EQ(Rows("SFormasPago.DAT", {"PG_DESCRIPCION"}), (std::vector<std::string>{"Cesta"}));
}

TEST_F(FormasPagoFormTest, ABoxWhoseMenuItemIsHiddenIsHiddenAndUncheckedYetAStoredStringSetsIt) {
  AddMethod("Vale", true, "111111");
  // The login comes before Run here because the menu items must be hidden before the window opens
  // and lays out its boxes by them.
  StartAndLogIn();
  shell::MenuDataModule()->Item("Menu_Facturas").SetVisible(false);
  // These five items stand behind the five purchase boxes, so hiding them all leaves the purchases
  // group with nothing to show.
  for (const char* item : {"Menu_OrdenesCompra", "Menu_OrdenServicio", "Menu_Compras", "Menu_NotasProveedor",
                           "Menu_Devolucion_Compras"})
    shell::MenuDataModule()->Item(item).SetVisible(false);
  Run("Menu_PagosAdicionales", [&](Tk7FormasPagoForm& w) {
    // Box 2 is the one tied to Menu_Facturas. A new method has it checked by default, so finding
    // it unchecked shows the effect of the hidden item.
    QCheckBox* facturas = w.ChecksVentas[2];
    EXPECT_TRUE(facturas->isHidden());
    EXPECT_FALSE(facturas->isChecked());
    EXPECT_TRUE(ui::testing::Find<QGroupBox>(w, "GroupCompras")->isHidden()) << "no purchase box is visible";
    EXPECT_EQ(ui::testing::Find<QGroupBox>(w, "GroupVentas")->x(), 10) << "the sales group takes the purchases group's place";
    // Box 3 moves up to 5 pixels below box 1, so the hidden box leaves no gap.
    EXPECT_EQ(w.ChecksVentas[3]->y(), w.ChecksVentas[1]->y() + w.ChecksVentas[1]->height() + 5);
    Select(ui::testing::Find<QTreeWidget>(w, "ListaPagos"), 0);
    Click(ui::testing::Find<QPushButton>(w, "B_Modificar"));
    // The stored "111111" is applied by position to every box, hidden or not.
    EXPECT_TRUE(facturas->isChecked());
    EXPECT_TRUE(ui::testing::ChoosePopupEntry(*ui::testing::Find<QGroupBox>(w, "GroupVentas"), "Desmarcar Todas"));
    Click(ui::testing::Find<QPushButton>(w, "B_Aceptar"));
    Click(ui::testing::Find<QPushButton>(w, "B_Salir016"));
  });
  // The third character is the hidden box's: the popup's unmark reached it too, otherwise the
  // string would be "001000".
  EXPECT_EQ(Rows("SFormasPago.DAT", {"PG_STRINGVENTAS"}), (std::vector<std::string>{"000000"}));
}

// A stored sales string of another length than the boxes leaves them as
// they were.
TEST_F(FormasPagoFormTest, AStoredSalesStringOfFiveCharactersLeavesTheBoxes) {
  AddMethod("Todas", true, "111111");
  // All zeros, so that any character wrongly applied would show as a cleared box.
  AddMethod("Corta", true, "00000");
  Run("Menu_PagosAdicionales", [&](Tk7FormasPagoForm& w) {
    ASSERT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaPagos")->topLevelItemCount(), 2);
    // Spells the boxes in the same form as the stored string, first box first.
    auto marks = [&] {
      std::string m;
      for (QCheckBox* b : w.ChecksVentas) m += b->isChecked() ? '1' : '0';
      return m;
    };
    // The order matters: "Todas" sets all six boxes, and "Corta" must then leave them so. The
    // boxes keep what the previous method showed, not the defaults of a new one, which is why both
    // rounds expect "111111".
    for (const char* name : {"Todas", "Corta"}) {
      SCOPED_TRACE(name);
      int row = -1;
      for (int i = 0; i < ui::testing::Find<QTreeWidget>(w, "ListaPagos")->topLevelItemCount(); ++i)
        if (ui::testing::Find<QTreeWidget>(w, "ListaPagos")->topLevelItem(i)->text(0).endsWith(QString::fromLatin1(name))) row = i;
      ASSERT_GE(row, 0);
      Select(ui::testing::Find<QTreeWidget>(w, "ListaPagos"), row);
      Click(ui::testing::Find<QPushButton>(w, "B_Modificar"));
      ASSERT_EQ(ui::testing::Find<ui::TPageControl>(w, "MainPage")->currentWidget(), ui::testing::Find<ui::TTabSheet>(w, "TabIncluir"));
      EXPECT_EQ(marks(), "111111");
      Click(ui::testing::Find<QPushButton>(w, "B_Cancelar"));
    }
  });
}

TEST_F(FormasPagoFormTest, WarehouseModeStoresTypeTwoMarks) {
  AddUser("ANA", "Ventas");
  WithTable("Sdepositos.DAT", [](TTarvelTable& t) {
    for (const char* code : {"D1", "D2"}) {
      t.Append();
      t.FieldByName("FDP_CODIGO")->SetAsString(code);
      t.FieldByName("FDP_DESCRIPCION")->SetAsString(std::string("Deposito ") + code);
      // The second character decides: D1 is active and D2 is not, which the list shows as "No" in
      // D2's row.
      t.FieldByName("FDP_STATUS")->SetAsBoolean(code[1] == '1');
      t.Post();
    }
  });
  AddFlag("1", "2", "D2");
  Run("Menu_Restricciones", [&](Tk7FormasPagoForm& w) {
    EXPECT_EQ(w.LoadTag(), 1);
    EXPECT_EQ(OpenInventoryTables(), std::vector<std::string>{"FDP_DEPOSITO"}) << "the warehouses alone";
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Restricción de Depositos  "));
    EXPECT_EQ(ui::testing::Find<ui::TPageControl>(w, "MainPage")->currentWidget(), ui::testing::Find<ui::TTabSheet>(w, "TabDepositos"));
    ASSERT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaDepositos")->topLevelItemCount(), 2);
    EXPECT_EQ(ui::testing::Find<QTreeWidget>(w, "ListaDepositos")->topLevelItem(1)->text(1), QStringLiteral("No"));
    EXPECT_FALSE(ui::testing::Find<QPushButton>(w, "B_UsuariosDeposito")->isEnabled());
    // The users button stays disabled until a warehouse is selected, since the marks are stored
    // under that warehouse's code.
    Select(ui::testing::Find<QTreeWidget>(w, "ListaDepositos"), 0);
    Click(ui::testing::Find<QPushButton>(w, "B_UsuariosDeposito"));
    EXPECT_TRUE(ui::testing::Find<QLabel>(w, "LabelMsg")->isVisible());
    UserRow(w, "ANA")->setCheckState(0, Qt::Checked);
    // Accepting the users page stores the marks for D1 and returns to the warehouses, with no
    // further save.
    Click(ui::testing::Find<QPushButton>(w, "B_Acepta001"));
    EXPECT_EQ(ui::testing::Find<ui::TPageControl>(w, "MainPage")->currentWidget(), ui::testing::Find<ui::TTabSheet>(w, "TabDepositos"));
    // D2: its stored mark shows; unmarking it deletes the row.
    Select(ui::testing::Find<QTreeWidget>(w, "ListaDepositos"), 1);
    Click(ui::testing::Find<QPushButton>(w, "B_UsuariosDeposito"));
    QTreeWidgetItem* demo = UserRow(w, QString::fromStdString(shell::DemoUserName()));
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->checkState(0), Qt::Checked);
    // ANA was checked for D1 a moment ago; opening D2 must replace the marks on the shared users
    // list, or her exclusion would be carried over to D2.
    EXPECT_EQ(UserRow(w, "ANA")->checkState(0), Qt::Unchecked);
    demo->setCheckState(0, Qt::Unchecked);
    Click(ui::testing::Find<QPushButton>(w, "B_Acepta001"));
    Click(ui::testing::Find<QPushButton>(w, "B_SalirDeposito"));
  });
  EXPECT_EQ(OpenInventoryTables(), std::vector<std::string>{}) << "closed with the window";
  // ANA is user 2, so her mark on D1 is "2|2|D1"; the seeded "1|2|D2" went when user 1 was
  // unmarked.
  EXPECT_EQ(Flags(), (std::vector<std::string>{"2|2|D1"}));
}

}  // namespace
}  // namespace tarvel::config
