// The users window on a copy of the demo company, offscreen: users
// included, edited and deleted by keys and clicks, the save checks, the
// inheritance, the policies tab, the drawer test on a pseudo-terminal, the
// layout designer's stand-in, profiles and both printouts.

#include "app/config/ui/UsersMainForm.h"

#include <gtest/gtest.h>

#include "platform/os/FormatSettings.h"
#include "platform/ui/EntryControls.h"
#include <pty.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <fcntl.h>

#include <filesystem>
#include <fstream>

#include "app/config/core/PolicyCatalogue.h"
#include "app/config/core/UsersRules.h"
#include "app/config/ui/PolicyFrames.h"
#include "app/config/ui/UsersDesigner.h"
#include "app/config/ui/UsersReports.h"
#include "app/reports/core/ReportBlock.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/UserKeys.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/Directorios.h"
#include "app/shell/ui/MenuImages.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/TimeOutForm.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::config {
namespace {

namespace O = PolicyOffset;

// The information window as a picker: picks the key it is given.
class TPickingInfo : public ui::TForm, public shell::IInfoPicker {
 public:
  // The owner goes straight to the base class; the setters below ignore what they are given,
  // except SetTitle, which keeps the title so that a test can tell which picker was opened.
  explicit TPickingInfo(QWidget* owner) : ui::TForm(owner) {}
  void SetMinColumnWidth(int) override {}
  void SetTitle(const std::string& Title) override { Titles.push_back(Title); }
  void SetTables(TTarvelTable*, TTarvelTable*) override {}
  void InitForm() override {}
  void ReloadFromFirst() override {}
  std::string SelectedKey() const override { return Pick; }
  void SetSearchMode(int) override {}
  void SetInitialSearchText(const std::string&) override {}
  void SetMultiplePick(bool) override {}
  void SetReturnColumn(int) override {}
  void SetHideDetails(bool) override {}
  int ReturnedColumn() const override { return 0; }
  std::string SelectedText() const override { return {}; }
  // Static, because the program creates the picker itself through the window registry and a test
  // has no instance to set up. Pick has to be set before the click that opens the picker, and it
  // is not reset between tests.
  static inline std::string Pick;
  // Grows by one entry for each title set, in order, so the latest picker's title is at the back.
  static inline std::vector<std::string> Titles;
};

// Runs each test on a users window already open over a copy of the company, with the information
// window replaced by TPickingInfo. Tests drive the window by its control names and check the
// result in the table, in the window's own fields or in the recorded messages. Dialogs are modal,
// so their answers are queued before the click that opens them.
class UsersWindowTest : public shell::testing::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    shell::RegisterWindow(shell::kInfoPickerClass, [](QWidget* owner) { return ui::TForm::Create<TPickingInfo>(owner); });
    // Titles is static and would otherwise still hold those of the test before.
    TPickingInfo::Titles.clear();
    shell::SessionUser().UserCode = "1";
    files->Connect(false);
    form = ui::TForm::Create<TUsersMainForm>(nullptr);
    form->show();
    ui::testing::ProcessEvents();
  }
  void TearDown() override {
    // A test that has closed the window itself leaves form null, and there is nothing more to
    // close here.
    if (form) {
      // 2147483647 is the largest 32-bit signed integer. The tests that close the window
      // themselves set the same tag first.
      form->SetTag(2147483647);
      form->Close();
      // The closed window is destroyed while events are processed, so this has to run before the
      // fixture's data is taken down.
      ui::testing::ProcessEvents();
    }
    // Answers left in the queue by a failed test would otherwise be given to the first dialogs of
    // the next one.
    ui::testing::ClearModalAnswers();
    shell::RegisterWindow(shell::kInfoPickerClass, nullptr);
    CompanyFixture::TearDown();
  }
  // Replaces the text key by key, so that the edit's own key handling runs: "uno" typed into
  // E_Clave becomes "UNO". Tests that need an exact text, whatever the typing rules, call setText
  // instead.
  void Type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->clear();
    QTest::keyClicks(e, text);
  }
  // Fills the basic tab of a new user.
  void Fill(const QString& name, const QString& key) {
    // The description is derived from the name, so "ana" gives "Descripcion de ana". The key goes
    // into both key edits because a save refuses a key that differs from its confirmation. Name
    // and key must both be new to the table, or the save is refused as a duplicate.
    Type(ui::testing::Find<QLineEdit>(*form, "E_Nombre"), name);
    Type(ui::testing::Find<QLineEdit>(*form, "E_Descripcion"), "Descripcion de " + name);
    Type(ui::testing::Find<QLineEdit>(*form, "E_Clave"), key);
    Type(ui::testing::Find<QLineEdit>(*form, "E_Clave2"), key);
  }
  void Click(const char* name) { ui::testing::ClickControl(*form, name); }
  // Clicks a button whose handler may refuse: the text of the error shown
  // ("" when none).
  std::string Refused(const char* name) {
    ui::testing::ClearShownMessages();
    // The error is modal and the click does not return until it is answered, so the answer is
    // queued first.
    ui::testing::AnswerNextModal(ui::mrOk);
    Click(name);
    if (ui::testing::ShownMessages().empty()) {
      // Nothing was shown, so the queued answer is still waiting; left there, it would answer some
      // later dialog.
      ui::testing::ClearModalAnswers();
      return "";
    }
    // With several messages the last one is returned; the earlier ones stay in ShownMessages.
    return ui::testing::ShownMessages().back().Text.toStdString();
  }
  // Opens a policies tab and clicks the transaction button of Slot on it.
  void ClickSlot(int Slot) {
    // The index is the slot number: four inventory buttons (0 to 3), six sales buttons (4 to 9)
    // and five purchase buttons (10 to 14). Slot must lie in 0 to 14, as there is no range check;
    // slot 15, which the printout test uses, has no button here.
    static const char* const kButtons[15] = {"B_Inv0", "B_Inv1", "B_Inv2", "B_Inv3", "B_Vta0",
                                             "B_Vta1", "B_Vta2", "B_Vta3", "B_Vta4", "B_Vta5",
                                             "B_Com0", "B_Com1", "B_Com2", "B_Com3", "B_Com4"};
    ShowPage(kPoliciesPage);
    // The tab follows from the same grouping. Slot 3 gives tab 0, slot 5 gives tab 1, and slot 11
    // gives tab 2 with button B_Com1.
    ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(Slot < 4 ? 0 : Slot < 10 ? 1 : 2);
    Click(kButtons[Slot]);
  }
  void ShowPage(int Page) { ui::testing::Find<QTabWidget>(*form, "PageControl1")->setCurrentIndex(Page); }
  // Focuses Edit and leaves it by the tab key.
  void Leave(QLineEdit* Edit) {
    // Setting a text by program does not run the checks made on leaving an edit; giving it the
    // focus and tabbing out does.
    Edit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Edit, Qt::Key_Tab);
  }

  // Page indexes of PageControl1. Some tests write the 4 of the policies page as a plain number,
  // so a change in the page order touches those as well.
  static constexpr int kMenusPage = 2, kPoliciesPage = 4;
  // The table of the program's own data module, not a second one: moving its cursor or editing it
  // here acts on the same table object the module holds.
  TTarvelTable& Users() { return *files->F_USUARIOS; }
  // On success the cursor stays on the record found, and the FieldByName and ReadBlob calls that
  // follow in the tests depend on that.
  bool FindUser(const std::string& name) { return Users().FindKey({data::TVariant::FromString(name)}); }
  // Keys and answers are compared in their stored form, made with the company's current encryption
  // setting. The text must be given in upper case, as the edits turn it: a key typed "tres" is
  // stored as Stored("TRES").
  std::string Stored(const std::string& key) {
    return shell::UserKeyStoredText(key, shell::DataSettings().ClaveEncriptacion);
  }

  // Becomes null by itself when the window is destroyed, which TearDown and the tests that close
  // the window rely on.
  QPointer<TUsersMainForm> form;
};

// Takes two users through the whole cycle in one window: both included in a row, one edited with
// and without a new key, its module lists kept away from the next new user, the other deleted. The
// steps build on each other, so their order matters.
TEST_F(UsersWindowTest, IncludeEditAndDeleteByKeysAndClicks) {
  // The copy already holds the demo company's users, so the counts below are relative: before + 2
  // after the two inclusions, before + 1 after the deletion.
  const int before = Users().RecordCount();
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  EXPECT_EQ(form->FMode, umInclude);
  EXPECT_EQ(ui::testing::Find<QLabel>(*form, "StatusPanel2")->text(), "INCLUIR");
  EXPECT_EQ(ui::testing::Find<QToolButton>(*form, "B_Info")->text(), "Importar");
  Fill("ana", "uno");  // keys are typed upper case
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "E_Clave")->text(), "UNO");
  // Moves the status off its default, so that the stored 1 and the return to index 0 for the next
  // user both mean something.
  ui::testing::Find<QComboBox>(*form, "E_Status")->setCurrentIndex(1);
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  // Including again at once, with every default and empty module lists.
  EXPECT_EQ(form->FMode, umInclude);
  EXPECT_TRUE(ui::testing::Find<QLineEdit>(*form, "E_Nombre")->text().isEmpty());
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "E_Status")->currentIndex(), 0);
  for (int m = mmVenta; m < kMenuModules; ++m) EXPECT_EQ(form->FMenus[m], shell::TMenuPermissionArray{}) << m;
  EXPECT_EQ(form->FPolicies, InitialPolicies());
  Fill("Luis", "dos");
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  EXPECT_EQ(Users().RecordCount(), before + 2);
  ASSERT_TRUE(FindUser("ana"));
  // The key typed as "uno" is stored from its upper-case form.
  EXPECT_EQ(Users().FieldByName("Clave")->AsString(), Stored("UNO"));
  EXPECT_EQ(Users().FieldByName("Status")->AsInteger(), 1);
  EXPECT_EQ(Users().FieldByName("Descripcion")->AsString(), "Descripcion de ana");
  // One character for each price box, 1 for checked: a new user starts with all six on.
  EXPECT_EQ(Users().FieldByName("ArrayPrecios")->AsString(), "111111");
  // The combo holds just the two users added here although the table has others. Those others are
  // reached through B_Editar and the picker.
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "URL_USERS")->count(), 2);

  // Edit "ana" through URL_USERS: no key shown back; an empty key keeps it.
  ui::testing::Find<QToolButton>(*form, "B_Cancelar")->click();
  // Choosing a name in the combo loads that user and goes straight into edit mode.
  ui::testing::ChooseItem(*form, "URL_USERS", "ana");
  EXPECT_EQ(form->FMode, umEdit);
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "E_Nombre")->text(), "ana");
  for (QLineEdit* e : {ui::testing::Find<QLineEdit>(*form, "E_Clave"), ui::testing::Find<QLineEdit>(*form, "E_Clave2"), ui::testing::Find<QLineEdit>(*form, "E_Respuesta"), ui::testing::Find<QLineEdit>(*form, "E_Respuesta2")})
    EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
  Type(ui::testing::Find<QLineEdit>(*form, "E_Ubicacion"), "Valencia");
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  // A saved edit returns to browsing, unlike a saved inclusion, which starts the next inclusion at
  // once.
  EXPECT_EQ(form->FMode, umBrowse);
  ASSERT_TRUE(FindUser("ana"));
  EXPECT_EQ(Users().FieldByName("Ubicacion")->AsString(), "Valencia");
  EXPECT_EQ(Users().FieldByName("Clave")->AsString(), Stored("UNO"));

  // A typed key replaces the stored one.
  ui::testing::ChooseItem(*form, "URL_USERS", "ana");
  Type(ui::testing::Find<QLineEdit>(*form, "E_Clave"), "tres");
  Type(ui::testing::Find<QLineEdit>(*form, "E_Clave2"), "tres");
  Type(ui::testing::Find<QLineEdit>(*form, "E_Respuesta"), "azul");
  Type(ui::testing::Find<QLineEdit>(*form, "E_Respuesta2"), "azul");
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  ASSERT_TRUE(FindUser("ana"));
  EXPECT_EQ(Users().FieldByName("Clave")->AsString(), Stored("TRES"));
  // The answer to the forgotten-key question is kept in the field DirectorioHtml2, encoded in the
  // same way as the key and also from upper-case text.
  EXPECT_EQ(Users().FieldByName("DirectorioHtml2")->AsString(), Stored("AZUL"));

  // A shown user's module lists do not pass to the next new user.
  ASSERT_TRUE(FindUser("ana"));
  // The menu list is written directly into the record, past the window. The user then has to be
  // chosen again, because the window's FMenus changes only when the record is loaded.
  Users().Edit();
  shell::TMenuPermissionArray sales{};
  // One filled entry is enough; the rest of the array stays at its empty defaults.
  sales[0] = {"&Facturas", 1};
  WriteMenuBlob(sales, Users(), MenuBlobFieldName(mmVenta), nullptr);
  Users().Post();
  ui::testing::ChooseItem(*form, "URL_USERS", "ana");
  EXPECT_EQ(form->FMenus[mmVenta][0].Caption, "&Facturas");
  // Pressed while "ana" is still in edit, without a cancel in between, so clearing the lists falls
  // to the inclusion itself.
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  for (int m = mmVenta; m < kMenuModules; ++m) EXPECT_EQ(form->FMenus[m], shell::TMenuPermissionArray{}) << m;
  ui::testing::Find<QToolButton>(*form, "B_Cancelar")->click();

  // Delete "Luis".
  ui::testing::ChooseItem(*form, "URL_USERS", "Luis");
  // The deletion asks for a confirmation inside the click, so the Yes is queued beforehand.
  ui::testing::AnswerNextModal(ui::mrYes);
  ui::testing::Find<QToolButton>(*form, "B_Borrar")->click();
  EXPECT_FALSE(FindUser("Luis"));
  EXPECT_EQ(Users().RecordCount(), before + 1);
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "URL_USERS")->findText("Luis"), -1);
  SavePicture(*form, "UsersMainForm");
}

// Follows the inactivity watch through its life: hooked while a user is edited, started by the
// first message, restarted by typing, opening one count-down at the end of the interval, and
// unhooked by a cancel. The last part repeats the start with the watch turned off.
TEST_F(UsersWindowTest, IdleWhileEditingOpensTheCountDownOnceAndCancellingEndsTheWatch) {
  // Timers run on this clock, so time passes only where the test advances it and the limits can be
  // checked to the unit.
  ui::testing::TTestClock clock;
  ui::TApplication* app = ui::Application();
  ASSERT_NE(app, nullptr);
  const int interval = shell::InactivityInterval();
  // Hands a message directly to the application's hook, as if it were meant for the name edit. The
  // ASSERT inside returns from the lambda alone, not from the test.
  const auto message = [&](unsigned kind) {
    ASSERT_TRUE(app->OnMessage) << "the application's messages are not hooked";
    bool handled = false;
    app->OnMessage(ui::TMsg{kind, 0, 0, ui::testing::Find<QLineEdit>(*form, "E_Nombre")}, handled);
  };
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  Fill("ana", "uno");
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  ui::testing::Find<QToolButton>(*form, "B_Cancelar")->click();
  EXPECT_FALSE(app->OnMessage) << "a cancel leaves the hook";
  EXPECT_FALSE(form->SystemTimer->Enabled());

  ui::testing::ChooseItem(*form, "URL_USERS", "ana");
  ASSERT_EQ(form->FMode, umEdit);
  // Entering edit mode hooks the messages; the first of them, here a mouse move, sets the timer
  // going.
  message(ui::WM_MOUSEMOVE);
  EXPECT_TRUE(form->SystemTimer->Enabled());
  EXPECT_EQ(form->SystemTimer->Interval(), interval);
  // With an interval of n, the clock stands at n-1 when the character restarts the count, and at
  // 2n-2 when the key-down arrives. Had that key also restarted it, the single step further on
  // would open nothing; as it is, n units have passed since the character and the count-down
  // opens.
  clock.Advance(interval - 1);
  message(ui::WM_CHAR);  // a typed character starts the count over
  clock.Advance(interval - 1);
  message(ui::WM_KEYDOWN);  // a key that types nothing does not
  EXPECT_FALSE(shell::TimeOutForm());
  clock.Advance(1);
  ASSERT_TRUE(shell::TimeOutForm());
  const QPointer<shell::TTimeOutForm> shown = shell::TimeOutForm();
  // The timer's handler is called directly while a count-down shows; the same window must still be
  // the current one afterwards.
  form->SystemTimerTimer();
  EXPECT_EQ(shell::TimeOutForm(), shown) << "a second count-down while one shows";
  ui::testing::ClickControl(*shown, "BitBtn1");
  ui::testing::ProcessEvents();

  ui::testing::Find<QToolButton>(*form, "B_Cancelar")->click();
  EXPECT_FALSE(app->OnMessage);
  EXPECT_FALSE(form->SystemTimer->Enabled());

  // The window takes the program-wide flag as it opens: off, nothing is hooked.
  form->SetTag(2147483647);
  form->Close();
  ui::testing::ProcessEvents();
  // The flag has to be off before the window is created, since the window reads it as it opens.
  shell::InactivityTimeOut() = false;
  form = ui::TForm::Create<TUsersMainForm>(nullptr);
  form->show();
  // "ana" was saved through the first window and is still in the table, so the new window can load
  // her through the picker.
  TPickingInfo::Pick = "ana";
  ui::testing::AnswerNextModal(ui::mrOk);
  ui::testing::Find<QToolButton>(*form, "B_Editar")->click();
  EXPECT_EQ(form->FMode, umEdit);
  EXPECT_FALSE(app->OnMessage);
  // The flag belongs to the program, not to the window, so the test turns it on again itself.
  shell::InactivityTimeOut() = true;
}

TEST_F(UsersWindowTest, TheToolBarTakesTheMenuModulesImagesInButtonOrder) {
  // The position in the list below is the image number: B_Anterior takes 0, B_Siguiente 1, and so
  // on up to B_Salir with 9. Reordering the list changes what is expected.
  int index = 0;
  for (QToolButton* b : {ui::testing::Find<QToolButton>(*form, "B_Anterior"), ui::testing::Find<QToolButton>(*form, "B_Siguiente"), ui::testing::Find<QToolButton>(*form, "B_Cancelar"), ui::testing::Find<QToolButton>(*form, "B_Imprimir"), ui::testing::Find<QToolButton>(*form, "B_Info"),
                         ui::testing::Find<QToolButton>(*form, "B_Insertar"), ui::testing::Find<QToolButton>(*form, "B_Editar"), ui::testing::Find<QToolButton>(*form, "B_Borrar"), ui::testing::Find<QToolButton>(*form, "B_Grabar"), ui::testing::Find<QToolButton>(*form, "B_Salir")}) {
    EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and the images are
    // compared.
    EXPECT_EQ(b->icon().pixmap(16, 16).toImage(), shell::ToolBarImage16(index++).pixmap(16, 16).toImage())
        << b->objectName().toStdString();
  }
}

// Saves "Ana" with the key "UNO" and then tries saves that each break one rule. A refused save
// leaves the inclusion open with its texts, so each case simply overwrites the edits and tries
// again.
TEST_F(UsersWindowTest, SaveChecksShowTheirTextsAndDuplicatesAreRefused) {
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  Fill("Ana", "UNO");
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
    // Each row is valid but for one thing. The last two rows separate the two duplicate checks: a
    // new name with the key "UNO" already taken, then the taken name "Ana" with a new key.
    struct Case {
    const char* Name;
    const char* Description;
    const char* Key;
    const char* Key2;
    const char* Message;
  } cases[] = {
      {"", "d", "K", "K", "El campo Nombre no puede ser dejado en blanco"},
      {"Pedro", "", "K", "K", "El campo Descripción no puede ser dejado en blanco"},
      {"Pedro", "d", "", "", "El campo Clave no puede ser dejado en blanco"},
      {"Pedro", "d", "K", "J", "Verifique la clave del usuario, no coincide con la confirmación"},
      {"Pedro", "d", "UNO", "UNO", "Un usuario con estas caracteristicas ya se encuentra incluido."},
      {"Ana", "d", "OTRA", "OTRA", "Un usuario con estas caracteristicas ya se encuentra incluido."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    ui::testing::Find<QLineEdit>(*form, "E_Nombre")->setText(c.Name);
    ui::testing::Find<QLineEdit>(*form, "E_Descripcion")->setText(c.Description);
    ui::testing::Find<QLineEdit>(*form, "E_Clave")->setText(c.Key);
    ui::testing::Find<QLineEdit>(*form, "E_Clave2")->setText(c.Key2);
    EXPECT_EQ(Refused("B_Grabar"), c.Message);
    // A refused save must not leave the button looking pressed.
    EXPECT_FALSE(ui::testing::Find<QToolButton>(*form, "B_Grabar")->isChecked());
  }
  // Makes the main fields valid again after the duplicate cases, so that the next refusal can come
  // only from the answer, typed here without its confirmation.
  ui::testing::Find<QLineEdit>(*form, "E_Nombre")->setText("Pedro");
  ui::testing::Find<QLineEdit>(*form, "E_Clave")->setText("K");
  ui::testing::Find<QLineEdit>(*form, "E_Clave2")->setText("K");
  ui::testing::Find<QLineEdit>(*form, "E_Respuesta")->setText("A");
  EXPECT_EQ(Refused("B_Grabar"), "La respuesta a la pregunta en caso de olvidar su clave, no coindice con la confirmación");
  ui::testing::Find<QLineEdit>(*form, "E_Respuesta")->clear();
  // With no price box checked the save is refused. Checking the third box alone lifts that and
  // gives the stored text "001000", which later marks this user's record.
  for (QCheckBox* c : form->CheckPrecio) c->setChecked(false);
  EXPECT_EQ(Refused("B_Grabar"), "El usuario debe tener activado al menos un precio");
  form->CheckPrecio[2]->setChecked(true);
  // Names differing in case only are accepted.
  ui::testing::Find<QLineEdit>(*form, "E_Nombre")->setText("ANA");
  ui::testing::Find<QLineEdit>(*form, "E_Descripcion")->setText("Otra Ana");
  EXPECT_EQ(Refused("B_Grabar"), "");
  // The two names differ in case alone, so the lookup has to tell them apart. The price texts
  // prove which record was found: "001000" for "ANA", "111111" for "Ana".
  ASSERT_TRUE(Users().Locate("Nombre", data::TVariant::FromString("ANA"), 0));
  EXPECT_EQ(Users().FieldByName("ArrayPrecios")->AsString(), "001000");
  ASSERT_TRUE(Users().Locate("Nombre", data::TVariant::FromString("Ana"), 0));
  EXPECT_EQ(Users().FieldByName("ArrayPrecios")->AsString(), "111111");
}

// The user with code 1 can be loaded for editing, but the button for choosing a main user is
// disabled, and a deletion is turned down even after it was confirmed.
TEST_F(UsersWindowTest, CodeOneCanNeitherBeDeletedNorGivenAMainUser) {
  // Found by code because the demo user's name is not fixed here; the name read from the record is
  // then what the picker returns.
  ASSERT_TRUE(Users().Locate("Code", data::TVariant::FromInt(1), 0));
  const std::string name = Users().FieldByName("Nombre")->AsString();
  TPickingInfo::Pick = name;
  ui::testing::AnswerNextModal(ui::mrOk);
  ui::testing::Find<QToolButton>(*form, "B_Editar")->click();
  ASSERT_EQ(form->FMode, umEdit);
  EXPECT_FALSE(ui::testing::Find<QToolButton>(*form, "B_InfoUser006")->isEnabled());
  EXPECT_TRUE(ui::testing::Find<QLabel>(*form, "LabelUser")->isVisible());
  EXPECT_EQ(ui::testing::Find<QLabel>(*form, "LabelUser")->text(), "1");
  ui::testing::ClearShownMessages();
  // Answers are used in the order they are queued: the Yes goes to the confirmation, the Ok to the
  // refusal that follows it.
  ui::testing::AnswerNextModal(ui::mrYes);  // the confirmation
  ui::testing::AnswerNextModal(ui::mrOk);   // message 4
  Click("B_Borrar");
  // An ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(ui::testing::ShownMessages().empty());
  EXPECT_EQ(ui::testing::ShownMessages().back().Text, "El registro no puede ser eliminado.");
  EXPECT_TRUE(FindUser(name));
}

TEST_F(UsersWindowTest, AnEarlierExpiryMovesUpOnLeavingEitherDate) {
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  // Day d of May 2026 as text in the program's current date format, so the edits accept it
  // whatever that format is.
  const auto text = [](int d) {
    TDateTime t = 0;
    EXPECT_TRUE(TryEncodeDate(2026, 5, d, t));
    return QString::fromStdString(data::DateToStr(t));
  };
  // Both edits have to run the check, as the user may change either date last.
  for (const char* left : {"E_FechaCreacion", "E_FechaCaduca"}) {
    SCOPED_TRACE(left);
    // Created on the 10th and expiring on the 1st, the expiry moves up to the 10th when the edit
    // is left. An expiry on the 11th is already later and must stay as it is.
    ui::testing::Find<QLineEdit>(*form, "E_FechaCreacion")->setText(text(10));
    ui::testing::Find<QLineEdit>(*form, "E_FechaCaduca")->setText(text(1));
    Leave(ui::testing::Find<QLineEdit>(*form, left));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "E_FechaCaduca")->text(), text(10));
    ui::testing::Find<QLineEdit>(*form, "E_FechaCaduca")->setText(text(11));
    Leave(ui::testing::Find<QLineEdit>(*form, left));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "E_FechaCaduca")->text(), text(11));
  }
}

// Puts several storage rules of the policy slots through one new user. Values are written directly
// into FPolicies where a starting state is needed, and read back from it after the window has
// acted.
TEST_F(UsersWindowTest, APolicyEdgeCaseTable) {
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  // Charges (slot 1): bits past its nine advanced items are stored 0.
  ClickSlot(1);
  ASSERT_EQ(form->CurrentSlot(), 1);
  TFrameConfigSpecial* charges = form->Frame(1);
  charges->PolicyList()->item(0)->setCheckState(Qt::Checked);
  // 0x3F has bits 0 to 5 set and every higher bit clear.
  EXPECT_EQ(TPolicySlot(form->FPolicies, 1).U32(O::Advanced), 0x3Fu);
  // "<NINGUNO>" stores an empty format; invoices take a selected series.
  ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(1);
  ClickSlot(5);
  ASSERT_EQ(form->CurrentSlot(), 5);
  EXPECT_FALSE(ui::testing::Find<QComboBox>(*form, "ComboFormato")->isHidden());
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "ComboFormato")->itemText(0), "<NINGUNO>");
  // An old format is put into the slot first; without it, the empty text read at the end would
  // prove nothing.
  TPolicySlot(form->FPolicies, 5).SetText(O::PrintFormat, 255, "VIEJO");
  ui::testing::Find<QComboBox>(*form, "ComboFormato")->setCurrentIndex(0);
  // Stores what the controls show for slot 5 back into FPolicies, where the next line reads it.
  form->SavePolicySlot(5);
  EXPECT_EQ(TPolicySlot(form->FPolicies, 5).Text(O::PrintFormat), "");
  // A drawer stored as 11 shows serial port B with Ctrl-A.
  TPolicySlot(form->FPolicies, 6).SetByte(O::Drawer, 11);
  // The drawer byte is in the buffer before the slot is opened, since opening it puts the stored
  // values on the frame's controls.
  ClickSlot(6);
  // Frame returns the base type; the controls checked below belong to the frame used for sales
  // slots.
  auto* returns = dynamic_cast<TFrameConfigSpecialVentas*>(form->Frame(6));
  ASSERT_NE(returns, nullptr);
  EXPECT_TRUE(ui::testing::Find<QRadioButton>(*returns, "RadioGaveta1")->isChecked());
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*returns, "CheckCtrlA")->isChecked());
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*returns, "B_Abrir")->isEnabled());
  // isHidden looks at the control's own state and not at whether its page is on screen, so the
  // check holds while the advanced panel is closed.
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*returns, "CheckNotaCredito")->isHidden());
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*returns, "CheckCargosAutomaticos")->isHidden());
  // Group copy on discharges, restore on invoices.
  ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(0);
  ClickSlot(2);
  // Flips the first item whichever way it stood, so the slot's basic bits differ from what they
  // were before the copy.
  ui::testing::Find<QListWidget>(*form, "ListBoxItems")->item(0)->setCheckState(ui::testing::Find<QListWidget>(*form, "ListBoxItems")->item(0)->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  const std::uint32_t discharges = TPolicySlot(form->FPolicies, 2).U32(O::Basic);
  // Taken before the copy, to show that copying within the inventory group leaves a sales slot
  // alone.
  const std::uint32_t invoicesBasic = TPolicySlot(form->FPolicies, 5).U32(O::Basic);
  // Command 3 copies the basic bits of the open slot, here 2, to its group. The advanced bits of
  // slot 1 must keep the 0x3F stored earlier.
  form->PopupCommand(ui::testing::Find<QListWidget>(*form, "ListBoxItems"), 3);
  for (int s : {0, 1, 2}) EXPECT_EQ(TPolicySlot(form->FPolicies, s).U32(O::Basic), discharges) << s;
  EXPECT_EQ(TPolicySlot(form->FPolicies, 5).U32(O::Basic), invoicesBasic);
  EXPECT_EQ(TPolicySlot(form->FPolicies, 1).U32(O::Advanced), 0x3Fu);
  // Both sales slots are cleared, so that afterwards slot 5 alone shows the initial bits: command
  // 2 restores the open slot, not its whole group.
  TPolicySlot(form->FPolicies, 5).SetU32(O::Advanced, 0);
  TPolicySlot(form->FPolicies, 4).SetU32(O::Advanced, 0);
  ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(1);
  ClickSlot(5);
  form->PopupCommand(ui::testing::Find<QListWidget>(*form, "ListBoxItems"), 2);
  EXPECT_EQ(TPolicySlot(form->FPolicies, 5).U32(O::Advanced), InitialAdvancedBits(5));
  EXPECT_EQ(TPolicySlot(form->FPolicies, 4).U32(O::Advanced), 0u);
  // "costo" in a purchase's advanced list, then "Siguiente".
  ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(2);
  ClickSlot(11);
  QListWidget* purchases = form->Frame(11)->PolicyList();
  // Runs the search from the list's popup menu and returns the row it lands on. The entry's
  // caption is read anew on each call because it turns into "Siguiente" after the first hit; the
  // second call therefore goes on from row 2 to row 3.
  const auto search = [&] {
    // The search text is asked for in a modal input dialog, so the answer that types "costo" is
    // queued before the menu entry is chosen.
    ui::testing::AnswerNextModal([](QWidget& w) {
      static_cast<QInputDialog&>(w).setTextValue("costo");
      return QDialog::Accepted;
    });
    QWidget* rows = purchases->viewport();
    EXPECT_TRUE(ui::testing::ChoosePopupEntry(*rows, QString::fromStdString(form->PolicySearch().Caption()),
                                              rows->rect().center()));
    return purchases->currentItem()->text().toStdString();
  };
  EXPECT_EQ(search(), "2.- Modificar costo del producto");
  EXPECT_EQ(form->PolicySearch().Caption(), "Siguiente");
  EXPECT_EQ(search(), "3.- Modificar por un costo menor del actual");
  ui::testing::Find<QTabWidget>(*form, "PageControl1")->setCurrentIndex(4);
  ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(1);
  ClickSlot(5);
  Click("B_Avanzado");
  SavePicture(*form, "UsersMainFormPolicies");
}

// The window opens the inventory tables only for the warehouse picker, on
// its first use, and closing the window closes them again.
TEST_F(UsersWindowTest, TheWarehousePickerOpensTheInventoryTablesOnItsFirstUse) {
  // A data module not yet created and a table not yet open both count as closed.
  const auto warehousesOpen = [] {
    return shell::InventarioFiles() != nullptr && shell::InventarioFiles()->FDP_DEPOSITO->Active();
  };
  EXPECT_FALSE(warehousesOpen()) << "the window opened the inventory tables at creation";
  {
    // The warehouse is added through a table of its own, closed and gone by the end of the block,
    // so the inventory module stays unopened for the checks that follow.
    TTarvelTable warehouses(nullptr);
    shell::OpenDataTable(&warehouses, "Sdepositos");
    warehouses.Append();
    warehouses.FieldByName("FDP_CODIGO")->SetAsString("77");
    warehouses.FieldByName("FDP_DESCRIPCION")->SetAsString("Depósito Norte");
    warehouses.Post();
    warehouses.Close();
  }
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  ui::testing::Find<QTabWidget>(*form, "PageControl1")->setCurrentIndex(4);
  ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(1);
  ClickSlot(5);
  // The invoices frame's warehouse picker and the edit it fills.
  auto* picker = form->Frame(5)->findChild<QToolButton*>(QStringLiteral("InfoDepositos006"));
  auto* edit = form->Frame(5)->findChild<QLineEdit*>(QStringLiteral("Edit_DepositoDefecto"));
  ASSERT_NE(picker, nullptr);
  ASSERT_NE(edit, nullptr);
  // Showing the frame that holds the picker is not enough to open the tables; the click on the
  // picker is.
  EXPECT_FALSE(warehousesOpen());
  // The picker returns the code 77 while the edit must show the description, so the text proves
  // that the warehouse record was read.
  TPickingInfo::Pick = "77";
  ui::testing::AnswerNextModal(ui::mrOk);
  picker->click();
  ASSERT_FALSE(TPickingInfo::Titles.empty());
  EXPECT_EQ(TPickingInfo::Titles.back(), "INFORMACION DE DEPOSITOS");
  EXPECT_EQ(edit->text(), "Depósito Norte");
  EXPECT_TRUE(warehousesOpen());
  // A second pick reads the same open table.
  TTarvelTable* table = shell::InventarioFiles()->FDP_DEPOSITO;
  // Emptied so that the second pick has to fill it again.
  edit->clear();
  ui::testing::AnswerNextModal(ui::mrOk);
  picker->click();
  EXPECT_EQ(edit->text(), "Depósito Norte");
  EXPECT_EQ(shell::InventarioFiles()->FDP_DEPOSITO, table);
  // Leaves the inclusion before the window is closed.
  ui::testing::Find<QToolButton>(*form, "B_Cancelar")->click();
  form->SetTag(2147483647);
  form->Close();
  ui::testing::ProcessEvents();
  // Confirms that the window is really gone before looking at the tables, whose closing is tied to
  // it.
  EXPECT_TRUE(form.isNull());
  EXPECT_FALSE(warehousesOpen());
}

// "&Ampliar" lends a slot's frame, or the basic list, to a dialog and takes
// it back: the frame's "&Aceptar" stores and closes, purchases hide the
// scroll box only while enlarged.
TEST_F(UsersWindowTest, TheEnlargeDialogsBorrowTheFrameOrTheListAndGiveThemBack) {
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  ui::testing::Find<QTabWidget>(*form, "PageControl1")->setCurrentIndex(4);
  ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(1);
  ClickSlot(5);
  Click("B_Avanzado");
  ASSERT_FALSE(ui::testing::Find<QPushButton>(*form, "B_Ampliar")->isHidden());
  auto* invoices = dynamic_cast<TFrameConfigSpecialVentas*>(form->Frame(5));
  ASSERT_NE(invoices, nullptr);
  bool seen = false;
  // Runs inside the click on B_Ampliar, while the dialog is open. It checks the borrowed frame in
  // place and then leaves by the frame's own accept button.
  ui::testing::AnswerNextModal([&](QWidget& dialog) {
    seen = true;
    EXPECT_EQ(dialog.windowTitle(), "Configuraciones avanzadas de " + form->TransactionButtons[5]->text());
    EXPECT_EQ(dialog.property("HelpContext").toInt(), 5750);
    EXPECT_TRUE(dialog.isAncestorOf(invoices));
    EXPECT_TRUE(form->isHidden()) << "the users window shows beside the dialog";
    EXPECT_GE(invoices->height(), 800);
    QPushButton* accept = ui::testing::Find<QPushButton>(*invoices, "B_AceptarSpecial001");
    // Compares the middle of the button with the middle of the dialog, allowing one pixel for
    // rounding.
    EXPECT_NEAR(accept->mapTo(&dialog, QPoint(accept->width() / 2, 0)).x(), dialog.width() / 2, 1);
    ui::testing::Find<QLineEdit>(*invoices, "EditDescuento")->setText("7");
    accept->click();
    // The accept button has already closed the dialog, so its own result is handed back instead of
    // a new one.
    return static_cast<QDialog&>(dialog).result();
  });
  // Read before the dialog opens: the button is centred there for the larger size and has to
  // return to this place.
  const QPoint acceptAt = ui::testing::Find<QPushButton>(*invoices, "B_AceptarSpecial001")->pos();
  ui::testing::Find<QPushButton>(*form, "B_Ampliar")->click();
  ASSERT_TRUE(seen);
  EXPECT_EQ(ui::testing::Find<QPushButton>(*invoices, "B_AceptarSpecial001")->pos(), acceptAt);
  EXPECT_FALSE(form->isHidden());
  // Qt destroys children along with their parent, so a frame left in the dialog would go with it.
  // The frame must be back in the page stack, as its current page, and still be the one that
  // Frame(5) returns.
  EXPECT_EQ(invoices->parentWidget(), ui::testing::Find<QStackedWidget>(*form, "PageAvanzado"));
  EXPECT_EQ(ui::testing::Find<QStackedWidget>(*form, "PageAvanzado")->currentWidget(), invoices);
  EXPECT_EQ(form->Frame(5), invoices);

  // Purchases: the scroll box hides inside the dialog only.
  Click("B_AceptarAvanzado");
  ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(2);
  ClickSlot(11);
  ASSERT_EQ(form->CurrentSlot(), 11);
  Click("B_Avanzado");
  TFrameConfigSpecial* purchases = form->Frame(11);
  // Remembered instead of assumed, so the check afterwards is that the former state came back,
  // whichever it was.
  const bool scrollShown = purchases->PanelVisible();
  ui::testing::AnswerNextModal([&](QWidget& dialog) {
    EXPECT_TRUE(dialog.isAncestorOf(purchases));
    EXPECT_FALSE(purchases->PanelVisible());
    return int(ui::mrOk);
  });
  ui::testing::Find<QPushButton>(*form, "B_Ampliar")->click();
  EXPECT_EQ(purchases->PanelVisible(), scrollShown);
  EXPECT_EQ(purchases->parentWidget(), ui::testing::Find<QStackedWidget>(*form, "PageAvanzado"));

  // The basic list, only while the advanced panel is hidden.
  Click("B_AmpliarBasicos");  // refused: the panel shows (no modal asked)
  Click("B_AceptarAvanzado");
  QListWidget* list = ui::testing::Find<QListWidget>(*form, "ListBoxItems");
  // Parent and geometry are noted before the list is lent, to check that it returns to the same
  // place and size.
  QWidget* parent = list->parentWidget();
  const QRect geometry = list->geometry();
  ui::testing::AnswerNextModal([&](QWidget& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Configuraciones de " + form->TransactionButtons[11]->text());
    EXPECT_TRUE(dialog.isAncestorOf(list));
    return int(ui::mrOk);
  });
  ui::testing::Find<QPushButton>(*form, "B_AmpliarBasicos")->click();
  EXPECT_EQ(list->parentWidget(), parent);
  EXPECT_EQ(list->geometry(), geometry);
  // An empty queue shows that every dialog an answer was meant for did open.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

TEST_F(UsersWindowTest, AShortPolicyBlobShownAfterAFullOneSavesZerosPastItsEnd) {
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  Fill("Corto", "CORTO");
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  ASSERT_TRUE(FindUser("Corto"));
  Users().Edit();
  // 700 bytes of value 1 make a stored array shorter than the window's own, with an end that is
  // easy to recognise.
  shell::WriteBlob(Users(), "FlagTransaccion", std::string(700, '\x01'));
  Users().Post();
  // A full array is on screen first (a new user), then the short one.
  Click("B_Cancelar");
  ui::testing::ChooseItem(*form, "URL_USERS", "Corto");
  // Saved without touching a policy, so what is written back is just what the window made of the
  // short array.
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  ASSERT_TRUE(FindUser("Corto"));
  const std::string blob = shell::ReadBlob(Users(), "FlagTransaccion");
  ASSERT_EQ(blob.size(), static_cast<std::size_t>(shell::kPolicyBufferSize));
  // The search starts at index 700, the first byte past the short data. Anything but zero there
  // would be left over from the array shown before.
  EXPECT_EQ(blob.find_first_not_of('\0', 700), std::string::npos);
}

// Includes a main user and its dependents, changes the main user's policies and checks that the
// same bits reach every dependent's record. It runs with six dependents and then with three, one
// number on each side of the limit for showing the progress panel.
TEST_F(UsersWindowTest, SavingAMainUserRewritesItsDependents) {
  for (int dependents : {6, 3}) {
    SCOPED_TRACE(dependents);
    // Both passes share one table, so names carry the number of dependents: Jefe6 with Jefe6_0 to
    // Jefe6_5, then Jefe3 with Jefe3_0 to Jefe3_2.
    const std::string main = "Jefe" + std::to_string(dependents);
    ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
    Fill(QString::fromStdString(main), QString::fromStdString("J" + std::to_string(dependents)));
    ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
    ASSERT_TRUE(FindUser(main));
    const int mainCode = Users().FieldByName("Code")->AsInteger();
    for (int i = 0; i < dependents; ++i) {
      Click("B_Insertar");
      // Keys must differ as well, since a save refuses one already in use: 6 * 10 + i gives K60 to
      // K65, and the second pass gives K30 to K32.
      Fill(QString::fromStdString(main + "_" + std::to_string(i)), QString::fromStdString("K" + std::to_string(dependents * 10 + i)));
      // Links the dependent to its main user by setting the field directly in place of using the
      // picker. It has to be done again for each inclusion, before the save.
      form->FMainUserCode = std::to_string(mainCode);
      Click("B_Grabar");
    }
    // Edit the main user's policies and save: every dependent follows.
    Click("B_Cancelar");
    ui::testing::ChooseItem(*form, "URL_USERS", QString::fromStdString(main));
    ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(0);
    ClickSlot(0);
    // Checks the whole basic list, so that slot 0 ends with all 32 bits set, the 0xFFFFFFFF looked
    // for in each dependent.
    for (int i = 0; i < ui::testing::Find<QListWidget>(*form, "ListBoxItems")->count(); ++i) ui::testing::Find<QListWidget>(*form, "ListBoxItems")->item(i)->setCheckState(Qt::Checked);
    bool panelShown = false;
    QObject::connect(ui::testing::Find<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, [&] { panelShown |= ui::testing::Find<QFrame>(*form, "PanelProgreso")->isVisible(); });
    Click("B_Grabar");
    // The panel is for more than five dependents: shown for 6, not for 3.
    EXPECT_EQ(panelShown, dependents > 5);
    for (int i = 0; i < dependents; ++i) {
      ASSERT_TRUE(FindUser(main + "_" + std::to_string(i)));
      const std::string blob = shell::ReadBlob(Users(), "FlagTransaccion");
      // The blob is read as a string, while a policy slot works on a vector of bytes.
      std::vector<std::uint8_t> bytes(blob.begin(), blob.end());
      EXPECT_EQ(TPolicySlot(bytes, 0).U32(O::Basic), 0xFFFFFFFFu) << i;
    }
  }
}

// A failure after the record is written (here the main user's layout file
// cannot be copied) reaches the program-wide handler with its Spanish text
// after the cancel, instead of passing for a saved user.
TEST_F(UsersWindowTest, AFailureInTheLastSaveStepsIsRaisedAfterTheCancel) {
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  Fill("Jefe", "JEFE");
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  ASSERT_TRUE(FindUser("Jefe"));
  // Layout files are named after the user's code, so the code is needed as text, both for the file
  // name and for the link to the main user.
  const std::string main = std::to_string(Users().FieldByName("Code")->AsInteger());
  const auto native = [](const std::string& p) { return os::NativePathFromUtf8(p); };
  // The folder must exist before the stream below can create the main user's layout file in it.
  std::filesystem::create_directories(std::filesystem::path(native(LayoutFileName(3, main))).parent_path());
  { std::ofstream(native(LayoutFileName(3, main))) << "forma\n"; }
  // The next user's layout name is taken by a folder.
  const std::string next = std::to_string(Users().LastAutoIncValue() + 1);
  std::filesystem::create_directories(native(LayoutFileName(3, next)));
  Click("B_Insertar");
  Fill("Ayudante", "AYUD");
  // With a main user set, the save copies that user's layout file, and this is the step that meets
  // the folder.
  form->FMainUserCode = main;
  EXPECT_EQ(Refused("B_Grabar"), "El archivo de formas del usuario no puede ser copiado.");
  // A successful inclusion would have gone on in umInclude; browsing shows that the cancel took
  // place.
  EXPECT_EQ(form->FMode, umBrowse);
}

// A record another process holds gives the lock message and cancels.
TEST_F(UsersWindowTest, ARecordHeldElsewhereGivesTheLockMessageAndCancels) {
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  Fill("Ocupado", "OCUP");
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  // A second table object opened on the same users table stands for the other holder of the
  // record.
  TTarvelTable other(nullptr);
  // Folder, name and extension are put together from the folder settings, so both tables open the
  // same file.
  other.SetDatabaseName(shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioDatos);
  other.SetTableName("SUsuarios" + shell::FolderSettings().ExtensionTabla);
  other.Open();
  ASSERT_TRUE(other.Locate("Nombre", data::TVariant::FromString("Ocupado"), 0));
  // Putting the record into edit is what locks it, and it stays locked until the Cancel at the
  // end.
  other.Edit();
  // The save above went on to a new inclusion; this returns the window to browsing first.
  Click("B_Cancelar");
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrCancel);
  ui::testing::ChooseItem(*form, "URL_USERS", "Ocupado");
  // Exactly one message: the refusal is shown once, and after its Cancel nothing else is reported.
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text,
            "El registro se encuentra actualmente en uso por otro usuario.\nIntente más tarde.");
  EXPECT_EQ(form->FMode, umBrowse);
  other.Cancel();
  other.Close();
}

TEST_F(UsersWindowTest, TheSalesDiscountsAreNumberEntriesInTheProgramsFormat) {
  auto* frame = dynamic_cast<TFrameConfigSpecialVentas*>(form->Frame(5));
  ASSERT_NE(frame, nullptr);
  // The format settings are the program's own, so the whole set is kept and put back at the end.
  const TFormatSettings saved = GetFormatSettings();
  GetFormatSettings().DecimalSeparator = ',';
  GetFormatSettings().ThousandSeparator = '.';
  TSalesSettings shown;
  // Discounts are whole numbers scaled by 10000: 125000 is 12.5, shown as "12,50", and 12345000 is
  // 1234.5, shown as "1.234,50".
  shown.PartialDiscount = 125000;       // 12.5
  shown.GlobalDiscount = 12345000;      // 1,234.5
  frame->ShowSettings(shown);
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*frame, "EditDescuento")->text(), QStringLiteral("12,50"));
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*frame, "EditDescuentoGlobal")->text(), QStringLiteral("1.234,50"));
  // Starts from a fresh structure, so equal values after reading can have come only from the texts
  // in the edits.
  TSalesSettings read;
  frame->ReadSettings(read);
  EXPECT_EQ(read.PartialDiscount, 125000);
  EXPECT_EQ(read.GlobalDiscount, 12345000);
  GetFormatSettings() = saved;
}

// Replaces the second serial port with a pseudo-terminal, presses the frame's test button and
// reads at the other end what the program wrote.
TEST_F(UsersWindowTest, TheDrawerTestWritesFiveAsTwiceToTheSerialDevice) {
  // The test keeps the slave end open as well: on Linux a read from the master fails with EIO once
  // the last slave handle is closed, and the program may close its own after writing.
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  const TDrawerPorts saved = DrawerPorts();
  // The slave's device path takes the place of COM2, the port behind RadioGaveta1.
  DrawerPorts().COM2 = name;
  Click("B_Insertar");
  ClickSlot(5);
  Click("B_Avanzado");
  auto* frame = dynamic_cast<TFrameConfigSpecialVentas*>(form->Frame(5));
  ASSERT_NE(frame, nullptr);
  ui::testing::ClickControl(*frame, "RadioGaveta1");
  ASSERT_TRUE(ui::testing::Find<QPushButton>(*frame, "B_Abrir")->isEnabled());
  ui::testing::ClickControl(*frame, "B_Abrir");
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string got;
  char buffer[64];
  // Ends at ten bytes or after 50 tries. The master does not block, so a read without data fails
  // at once and waits 10 ms: about half a second at most if nothing arrives.
  for (int tries = 0; tries < 50 && got.size() < 10; ++tries) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, n);
    else QTest::qWait(10);
  }
  // Five letters written twice make the ten.
  EXPECT_EQ(got, "AAAAAAAAAA");
  DrawerPorts() = saved;
  ::close(slave);
  ::close(master);
}

TEST_F(UsersWindowTest, TheDesignerStandInGetsSixArgumentsAndItsBlockAndFiveZerosOnClose) {
  suite::SetLibraryFolder(REPORT_LIBRARY_DIR);
  // The list of calls is shared by the program, so it is emptied before its entries are counted.
  suite::RecordedLibraryCalls().clear();
  shell::TMenuDataModule menus;
  shell::TMenuDataModule* const savedMenus = shell::MenuDataModule();
  // The program's pointer is set to a module that lives in this test, and has to be put back
  // before that module goes out of scope.
  shell::MenuDataModule() = &menus;
  ASSERT_TRUE(Users().Locate("Code", data::TVariant::FromInt(1), 0));
  TPickingInfo::Pick = Users().FieldByName("Nombre")->AsString();
  ui::testing::AnswerNextModal(ui::mrOk);
  ui::testing::Find<QToolButton>(*form, "B_Editar")->click();
  ShowPage(kMenusPage);
  Click("RadioForma4");
  Click("B_ConfigurarFormas");
  Click("B_ConfigurarFormas");
  ASSERT_EQ(suite::RecordedLibraryCalls().size(), 2u);
  // A reference into the recorded list, used only before the window is closed, because the closing
  // call adds an entry and may move the others.
  const suite::TLibraryCall& call = suite::RecordedLibraryCalls()[0];
  EXPECT_EQ(call.Library, "R7IRE15");
  ASSERT_EQ(call.Arguments.size(), 6u);
  EXPECT_EQ(call.Arguments[1], 1u);
  EXPECT_EQ(call.Arguments[2], static_cast<std::uintptr_t>(form->FLayoutNumber));
  EXPECT_EQ(call.Arguments[3], 4u);
  EXPECT_EQ(call.Arguments[4], static_cast<std::uintptr_t>(umEdit));
  EXPECT_EQ(call.Arguments[5], 1u);
  // Copied because the block reader takes a pointer to bytes it may change, while the recorded
  // call is const.
  std::vector<std::uint8_t> block = call.Block;
  suite::TRegDllData data(block.data());
  namespace L = suite::RegDllDataLayout;
  EXPECT_EQ(data.ReadInt32(L::LayoutCodigoUsuario), 1);
  EXPECT_EQ(data.ReadText(L::TituloReporte), form->Caption().toStdString());
  // The expected texts are taken from the session the program is running with, so the test holds
  // for whatever the demo company contains.
  const reports::TSessionBlockValues v = reports::CurrentSessionValues();
  const std::pair<std::size_t, std::string> texts[] = {
      {L::PrefijoEmpresa, v.PrefijoEmpresa},         {L::DirectorioBase, v.DirectorioBase},
      {L::DirectorioDatosDefecto, v.DirectorioDatosDefecto}, {L::DirectorioDatos, v.DirectorioDatos},
      {L::DirectorioTablasHistoria, v.DirectorioTablasHistoria}, {L::PrefijoHistoria, v.PrefijoHistoria},
      {L::DirectorioFormas, v.DirectorioFormas},     {L::DirectorioSistema, v.DirectorioSistema},
      {L::DirectorioLocal, v.DirectorioLocal},       {L::DirectorioReportes, v.DirectorioReportes},
      {L::DirectorioFormatos, v.DirectorioFormatos}, {L::DirectorioIconos, v.DirectorioIconos},
      {L::SufijoTabla, v.SufijoTabla},               {L::NombreEmpresa, v.NombreEmpresa},
      {L::Direccion1, v.Direccion1},                 {L::Direccion2, v.Direccion2},
      {L::Telefonos, v.Telefonos},                   {L::Representante, v.Representante},
      {L::Rif, v.Rif},                               {L::Nit, v.Nit},
      {L::Impuesto1, v.Impuesto1},                   {L::Impuesto2, v.Impuesto2},
      {L::FechaTrabajo, v.FechaTrabajo},             {L::FechaInicioPeriodo, v.FechaInicioPeriodo},
      {L::FechaFinalPeriodo, v.FechaFinalPeriodo},   {L::FormatoFecha, v.FormatoFecha},
      {L::LayoutMenuDepositos, "Depositos"},
  };
  // The offset is printed on failure, since it tells which entry of the table differs.
  for (const auto& [offset, text] : texts) EXPECT_EQ(data.ReadText(offset), text) << offset;
  const std::pair<std::size_t, bool> values[] = {
      {L::LayoutImpuesto1ValorA, v.Impuesto1Porcentaje}, {L::LayoutImpuesto1ValorB, v.SumarFleteImp1Ventas},
      {L::LayoutImpuesto2ValorA, v.Impuesto2Porcentaje}, {L::LayoutImpuesto2ValorB, v.SumarFleteImp2Ventas}};
  // Each flag is one byte read as part of a 16-bit number, so the upper byte is masked off before
  // comparing with 1 or 0.
  for (const auto& [offset, value] : values) EXPECT_EQ(data.ReadInt16(offset) & 0xFF, value ? 1 : 0) << offset;
  form->SetTag(2147483647);
  form->Close();
  ui::testing::ProcessEvents();
  ASSERT_EQ(suite::RecordedLibraryCalls().size(), 3u);
  const auto& last = suite::RecordedLibraryCalls()[2].Arguments;
  // The first argument is left out of the comparison; the other five must be there and be zero.
  EXPECT_EQ(std::vector<std::uintptr_t>(last.begin() + 1, last.end()), std::vector<std::uintptr_t>(5, 0));
  suite::SetLibraryFolder("");
  shell::MenuDataModule() = savedMenus;
}

// Exports the settings of a user still being included, starts another inclusion and imports them
// there. The first user is not saved, so the values can come back only through the profile.
TEST_F(UsersWindowTest, AProfileExportedIsImportedIntoANewUser) {
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  Fill("Perfilado", "PERF");
  Type(ui::testing::Find<QLineEdit>(*form, "E_Grupo"), "Cajeros");
  ui::testing::Find<QCheckBox>(*form, "CheckMonedas")->setChecked(true);
  // Written directly into slot 7, a slot the test does not open, to show that the profile carries
  // the policy array and not just the controls on screen.
  TPolicySlot(form->FPolicies, 7).SetU32(O::Basic, 0x77u);
  // Accepts the folder chooser as it opens. The cast to a reference throws if some other dialog
  // came up in its place.
  const auto folder = [](QWidget& w) {
    auto& chooser = dynamic_cast<shell::TDirectorios&>(w);
    (void)chooser;
    return ui::mrOk;
  };
  ui::testing::AnswerNextModal(folder);
  // The export asks twice, first for the folder and then for the profile's name, and the answers
  // are queued in that order.
  ui::testing::AnswerNextModal([](QWidget& w) {
    static_cast<QInputDialog&>(w).setTextValue("Caja");
    return QDialog::Accepted;
  });
  Click("B_ExportarPerfil");
  // A new user imports it.
  Click("B_Insertar");
  // The new inclusion has cleared the box, so finding it checked later is the work of the import.
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckMonedas")->isChecked());
  TPickingInfo::Pick = "Caja";
  ui::testing::AnswerNextModal(folder);
  // The second answer of the import goes to the profile picker, which returns "Caja".
  ui::testing::AnswerNextModal(ui::mrOk);
  Click("B_ImportarPerfil");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "E_Grupo")->text(), "Cajeros");
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckMonedas")->isChecked());
  EXPECT_EQ(TPolicySlot(form->FPolicies, 7).U32(O::Basic), 0x77u);
  // The name identifies a user and does not travel with the profile.
  EXPECT_TRUE(ui::testing::Find<QLineEdit>(*form, "E_Nombre")->text().isEmpty());
  EXPECT_NE(std::find(TPickingInfo::Titles.begin(), TPickingInfo::Titles.end(), "INFORMACION DE PERFILES"),
            TPickingInfo::Titles.end());
}

TEST_F(UsersWindowTest, BothPrintoutsAsPdfsAndTheRefusedPrint) {
  // The printouts are checked by the text taken out of their PDFs, which needs an outside tool;
  // without it the test is skipped, not failed.
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  ui::testing::Find<QToolButton>(*form, "B_Insertar")->click();
  Fill("Inactiva", "INAC");
  // Status index 1 is the one the users list prints as "Inactivo".
  ui::testing::Find<QComboBox>(*form, "E_Status")->setCurrentIndex(1);
  ui::testing::Find<QToolButton>(*form, "B_Grabar")->click();
  ui::testing::Find<QToolButton>(*form, "B_Cancelar")->click();
  // The users list.
  Click("B_Imprimir");
  reports::TPreview_Form* preview = reports::Preview_Form();
  ASSERT_NE(preview, nullptr);
  const QString users = QString::fromStdString(folder.Path() + "/usuarios.pdf");
  preview->Report()->ExportToPdf(users);
  const auto text = ui::testing::PdfText(users);
  // An ASSERT, because the lines below use the text without looking again whether there is one.
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(ui::testing::HasWords(*text, "Inactiva")) << text->toStdString();
  EXPECT_TRUE(ui::testing::HasWords(*text, "Inactivo"));
  EXPECT_TRUE(ui::testing::HasWords(*text, "Dirección de correo"));
  // A user who may not print gets message 95.
  shell::SessionUser().HidePrinter = false;
  ui::testing::ClearShownMessages();
  ui::testing::AnswerNextModal(ui::mrOk);
  // Printing is refused when HidePrinter is false; the name reads the other way round. The preview
  // itself opened and exported before the flag was changed.
  preview->PrintReport();
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Operación no permitida por el administrador del sistema.");
  // The list's preview is closed before the policy printouts start.
  preview->Close();
  ui::testing::ProcessEvents();

  // The policies' printout, of the user shown.
  ui::testing::ChooseItem(*form, "URL_USERS", "Inactiva");
  // Tab and Slot choose the transaction, Present and Absent are words its printout must and must
  // not have. The cases cover an inventory slot without discounts, a sales slot with discount,
  // payment and drawer lines, and a slot without an advanced section.
  struct Case {
    int Tab;
    int Slot;
    std::vector<const char*> Present;
    std::vector<const char*> Absent;
  } cases[] = {
      {0, 0, {"Politicas de : Transferencias", "No mostrar los lotes vencidos", "Permitir cambiar el deposito destino"},
       {"Descuento  Parcial"}},
      {1, 5, {"Facturas", "Descuento Parcial: 0.00", "Formas de Pago disponibles :",
              "Gaveta de Dinero : No Disponible", "Políticas Avanzadas."}, {}},
      {3, 15, {"Cuentas x Cobrar"}, {"Políticas Avanzadas.", "Descuento"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Slot);
    ui::testing::Find<QTabWidget>(*form, "PageTransacciones")->setCurrentIndex(c.Tab);
    // Slot 15 has no transaction button; choosing tab 3 is enough to select it.
    if (c.Slot < 15) ClickSlot(c.Slot);
    Click("BImprimir004");
    auto* printout = qobject_cast<TQuenzPrintPoliticasForm*>(form->LastPrintout.data());
    ASSERT_NE(printout, nullptr);
    // Each slot gets a file of its own, such as politicas5.pdf, so that no case reads the output
    // of another.
    const QString path = QString::fromStdString(folder.Path() + "/politicas" + std::to_string(c.Slot) + ".pdf");
    printout->PrintPolitics()->ExportToPdf(path);
    const auto t = ui::testing::PdfText(path, true);
    ASSERT_TRUE(t.has_value());
    // Words and numbers, whatever blanks the layout puts between them.
    for (const char* p : c.Present) EXPECT_TRUE(ui::testing::HasWords(*t, QString::fromUtf8(p))) << p << "\n" << t->toStdString();
    for (const char* a : c.Absent) EXPECT_FALSE(ui::testing::HasWords(*t, QString::fromUtf8(a))) << a;
    if (c.Slot == 0) {
      // The 12th basic row with its number and without its prefix.
      EXPECT_TRUE(t->contains(QRegularExpression("12\\s+(Si|No)\\s+No mostrar los lotes vencidos"))) << t->toStdString();
      // The number has a column of its own, so the list's prefix must not appear in the text a
      // second time.
      EXPECT_FALSE(t->contains("12.-No mostrar"));
    }
    // Closes the preview, if one is open, before the next case prints.
    if (reports::Preview_Form()) reports::Preview_Form()->Close();
    ui::testing::ProcessEvents();
  }
}

}  // namespace
}  // namespace tarvel::config
