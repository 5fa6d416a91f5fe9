// The whole program inside the test process, offscreen, driven by keys and
// clicks on a copy of the demo company: start-up, the session start with
// the log-in, the main window with its menus and dispatcher, the about box,
// the branch check and the program-wide exception handler.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QBuffer>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/HeadOfficeConfig.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ApplicationHooks.h"
#include "app/shell/ui/ConfigMainForm.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzAboutForm.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "app/shell/ui/ShellDialogs.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelDataSet.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/Clock.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/PathText.h"
#include "platform/suite/SuiteLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Image.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::shell {
namespace {

using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

// Decodes s as UTF-8, so that accented text such as the company's name compares equal to a
// QStringLiteral.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The fixture for tests that run the program inside the test process. The program keeps its
// settings in process-wide objects, so SetUp copies them and TearDown writes them back; otherwise
// one test's log-in, date format or branch role would reach the next. Timers such as TimerLoad are
// driven by clock->Advance, and modal windows by answers queued before they open.
class QuenzSistemaProgramTest : public testing::DemoCompanyFixture {
 protected:
  // The order matters: the settings are copied first, then the folders are set, then the program's
  // units are initialized, so that TearDown returns to the state before the initialization. The
  // test clock comes last and is there before StartProgram makes the form with its timers.
  void SetUp() override {
    ui::testing::EnsureApplication();
    DemoCompanyFixture::SetUp();
    FFormats = GetFormatSettings();
    FSession = SessionSettings();
    FUser = SessionUser();
    FHeader = CompanyHeader();
    FHooks = ApplicationHooks();
    FGlobals = EFormGlobals();
    FRole = BranchRole();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Kept as an absolute path, because SavePicture and TearDown must find the way back from the
    // copy's folder.
    FSavedFolder = cwd;
    // The program takes the company in the current folder, so the process works inside the copy
    // from here on.
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    // The main window's creation loads the start-up library from this folder.
    // MissingStartupLibraryIsShownAndStartUpGoesOn puts an empty folder in its place before it
    // starts the program.
    suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
    ui::testing::ClearShownMessages();
    InitializeProgramUnits();
    clock = std::make_unique<ui::testing::TTestClock>();
  }
  // Frees the program first, while the test clock its timers run on still exists, and only then
  // restores what SetUp copied.
  void TearDown() override {
    program.reset();
    clock.reset();
    // An answer left over by a test that stopped early would otherwise be taken by the first modal
    // window of the next test.
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    // Clears the terminated state, which tests that cancel the log-in or choose "Salir" leave set;
    // the application object outlives the single test.
    ui::Application()->Initialize();
    // The session start installs a handler that belongs to the main window. That window has gone
    // with the program, so the application must not keep the handler.
    ui::Application()->OnException = nullptr;
    suite::SetLibraryFolder("");
    GetFormatSettings() = FFormats;
    SessionSettings() = FSession;
    SessionUser() = FUser;
    CompanyHeader() = FHeader;
    ApplicationHooks() = FHooks;
    EFormGlobals() = FGlobals;
    BranchRole() = FRole;
    // Goes back before the base fixture finishes. The next SetUp records the current folder as its
    // starting point, so staying here would give it this test's folder.
    EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
    DemoCompanyFixture::TearDown();
  }

  // Steps 4 to 8, then the main window shown and activated.
  TQuenzSistemaMenuForm& StartProgram() {
    // The fixture owns the program and the program its main window: the reference returned below
    // is good until TearDown resets the program.
    program = std::make_unique<TQuenzSistemaProgram>(*ui::Application());
    // Start makes the windows but logs nobody in; that waits for the activation and its timer.
    EXPECT_TRUE(program->Start());
    TQuenzSistemaMenuForm& main = *program->MainForm();
    main.Show();
    main.activateWindow();
    ui::testing::ProcessEvents();
    // Delivers the activation directly instead of relying on the offscreen window system for it.
    // It arms TimerLoad, so on return the session start is one clock->Advance(1) away.
    main.DeliverActivate();
    return main;
  }

  // Answers the next log-in window with the demo key typed and "Aceptar"
  // clicked; the window closes itself half a second later.
  void AnswerLogin(const QString& picture = QString()) {
    // Only queues the answer; it runs when the window opens, after this method has returned. That
    // is why picture is captured by value, while the fixture behind this outlives the call.
    AnswerNextModal([this, picture](QWidget& w) {
      auto& login = static_cast<TQuenzPasswordForm&>(w);
      EXPECT_EQ(login.objectName(), QStringLiteral("QuenzPasswordForm"));
      EXPECT_EQ(program->MainForm()->LoginForm(), &login) << "kept by the main window while shown";
      EXPECT_EQ(login.ModuleNumber, 6);
      QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
      // Taken after the key is typed and before the button is clicked, so the picture shows a
      // filled field in a window that is still waiting.
      if (!picture.isEmpty()) SavePicture(login, picture);
      ui::testing::ClickControl(login, "B_Aceptar001");
      // Runs the log-in's own closing timer from inside the answer. Without it the window would
      // have no result when the answer returns.
      clock->Advance(500);
      // mrNone adds no result of its own: the one the window has set stands.
      return ui::mrNone;
    });
  }

  // The first session start: the 1 ms timer after the activation.
  void LogIn(TQuenzSistemaMenuForm& main, const QString& picture = QString()) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the calling test
    // goes on and may report further failures.
    ASSERT_TRUE(main.TimerLoad->Enabled()) << "the activation arms the session start";
    // Queued before the clock moves, because the tick below opens the log-in modally and does not
    // return until it is answered.
    AnswerLogin(picture);
    clock->Advance(1);
    // Nothing pending means that the log-in did open and took its answer; a session start that
    // never reached it would leave one here.
    ASSERT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }

  // Steps back to the starting folder for the save, so that the picture does not land in the
  // company's copy, and then returns to the copy, where the program expects to be.
  void SavePicture(QWidget& window, const QString& name) {
    ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
    ui::testing::SaveWindowPicture(window, name);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  }

  // Clicks a menu entry as a person does: through its entry in the menu
  // bar's drop-down menu.
  void ClickItem(TQuenzSistemaMenuForm& main, const std::string& name) {
    // Needs a session: before the first log-in the menu bar has no menu, so there is no drop-down
    // entry to find for the item.
    TMenuItem* item = MenuDataModule()->FindComponent(name);
    ASSERT_NE(item, nullptr) << name;
    QAction* action = main.MenuBar1->ActionOf(item);
    ASSERT_NE(action, nullptr) << name;
    // The window that the entry opens runs inside this call. Its answer must be queued before
    // ClickItem, and its effects can be checked as soon as ClickItem returns.
    action->trigger();
  }

  // Changes the first row of the system table in the copy. The session start reads that row, so
  // the callers do this before LogIn. The callback finds the row in edit state and only sets
  // fields; Post and Close follow here.
  void EditSystemRow(const std::function<void(TTarvelTable&)>& change) {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Base() + FolderSettings().DirectorioDatos);
    t.SetTableName("SSistema.DAT");
    t.Open();
    t.First();
    t.Edit();
    change(t);
    t.Post();
    // Closed before the program opens the same table for itself.
    t.Close();
  }

  // Declared before program, so that even without TearDown the members are destroyed in the needed
  // order: the program first, then its clock.
  std::unique_ptr<ui::testing::TTestClock> clock;
  std::unique_ptr<TQuenzSistemaProgram> program;

  std::string FSavedFolder;

 private:
  // Copies, not references, of the process-wide settings as they were before SetUp.
  TFormatSettings FFormats;
  TSessionSettings FSession;
  TSessionUser FUser;
  TCompanyHeader FHeader;
  TApplicationHooks FHooks;
  TEFormGlobals FGlobals;
  std::uint8_t FRole = 0;
};

// Follows one session from the start to its end: log-in, main window, about box, the log-in that
// returns after it, and the cancel that ends the program.
TEST_F(QuenzSistemaProgramTest, LogInMainWindowAboutBoxAndCancelledLogInEndsTheProgram) {
  TQuenzSistemaMenuForm& main = StartProgram();
  EXPECT_EQ(ui::Application()->MainForm(), &main);
  EXPECT_NE(main.StartupLibrary(), 0u);
  EXPECT_NE(main.GetDllData(), nullptr);
  EXPECT_EQ(main.MenuBar1->Menu(), nullptr) << "no menu before the first session start";

  LogIn(main, QStringLiteral("QuenzSistema_login"));
  // FormActivate arms the timer only when no log-in window is present. If the activation caused by
  // the closing log-in counted too, a new log-in would follow each successful one.
  EXPECT_FALSE(main.TimerLoad->Enabled()) << "the activation after the log-in comes while it still exists";
  EXPECT_EQ(main.LoginForm(), nullptr);
  EXPECT_FALSE(ui::Application()->Terminated());
  EXPECT_EQ(main.Caption(), QStringLiteral("Sistema Administrativo - Empresa de Demostración"));
  // Compares addresses: the bar must show the data module's own menu, whose items carry the
  // permissions, not a copy of it.
  ASSERT_EQ(main.MenuBar1->Menu(), &MenuDataModule()->SistemaMenu);
  QStringList groups;
  for (int i = 0; i < main.MenuBar1->ButtonCount(); ++i) {
    // Hidden groups keep their index on the bar, so they are skipped here instead of being
    // expected as gaps.
    if (main.MenuBar1->ButtonItem(i)->Visible()) groups << main.MenuBar1->Buttons(i)->text();
  }
  EXPECT_EQ(groups, (QStringList{"&Archivos", "&Usuarios", "U&tilidades del Sistema", "&Sucursales", "A&yuda"}))
      << "the price exchange group shows without a branch role, the default";
  EXPECT_EQ(main.MenuStatusBar->PanelText(1), Q(DemoUserName()));
  // Ten characters are kept at this width: "Titulos y " and then the dots. The blank before the
  // dots is the tenth character.
  EXPECT_EQ(ui::testing::Find<QToolButton>(main, "B_Titulos")->text(), QStringLiteral("Titulos y ...")) << "the offscreen screen is 800 wide";
  // The hint keeps the whole caption without its "&", with a blank at the end, so a shortened
  // button can still be read in full.
  EXPECT_EQ(ui::testing::Find<QToolButton>(main, "B_Titulos")->toolTip(), QStringLiteral("Titulos y correlativos "));
  // Only the tool buttons are shortened; the menu item keeps its full text and its access key.
  EXPECT_EQ(MenuDataModule()->Item("Sistema_MenuTitulos").Caption(), "&Titulos y correlativos");
  EXPECT_EQ(MenuDataModule()->Item("Menu_Restricciones").Caption(), "&Restricción de Depositos ");

  // A picture of the main window with its first menu open.
  {
    QMenu* drop = main.MenuBar1->DropMenu(0);
    ASSERT_NE(drop, nullptr);
    QToolButton* button = main.MenuBar1->Buttons(0);
    // popup() returns at once, where exec() would wait for a choice, so the test can go on with
    // the menu open.
    drop->popup(button->mapToGlobal(QPoint(0, button->height())));
    ui::testing::ProcessEvents();
    // grab() draws the main window alone. The open menu is a window of its own, so it is painted
    // over the picture at the place it has on the screen.
    QPixmap picture = main.grab();
    QPainter painter(&picture);
    painter.drawPixmap(main.mapFromGlobal(drop->mapToGlobal(QPoint(0, 0))), drop->grab());
    // The painter must let go of the pixmap before the pixmap is saved.
    painter.end();
    // Closed before the about box is opened, so that no popup is left holding the mouse and
    // keyboard.
    drop->hide();
    // An absolute path, because the current folder is the company's copy during the test.
    QDir().mkpath(Q(FSavedFolder) + QStringLiteral("/screens"));
    ASSERT_TRUE(picture.save(Q(FSavedFolder) + QStringLiteral("/screens/QuenzSistema_main_menu.png")));
  }

  // "Acerca de .." opens the about box; closing it brings the log-in back,
  // and cancelling that ends the program.
  AnswerNextModal([this](QWidget& w) {
    auto& about = static_cast<TQuenzAboutForm&>(w);
    EXPECT_EQ(about.Caption(), QStringLiteral("Acerca de ..."));
    EXPECT_EQ(ui::testing::Find<QLabel>(about, "Label_Version")->text(), QStringLiteral("Versión  : 10.10.0a"));
    EXPECT_EQ(ui::testing::Find<QLabel>(about, "Label_Empresa")->text(), QStringLiteral("Empresa de Demostración"));
    EXPECT_EQ(ui::testing::Find<QLabel>(about, "Label_Modulo")->text(), QStringLiteral("Sistema Administrativo."));
    SavePicture(about, QStringLiteral("QuenzSistema_about"));
    ui::testing::ClickControl(about, "B_Aceptar001");
    return ui::mrNone;
  });
  ClickItem(main, "Sistema_MenuAbout");
  EXPECT_EQ(main.Caption(), QStringLiteral("Sistema Administrativo - Empresa de Demostración"));
  // This is the rule that any return to the main window asks for the log-in again; only the clock
  // has to move for it to appear.
  ASSERT_TRUE(main.TimerLoad->Enabled()) << "closing the about box activates the main window";
  bool loginShown = false;
  // Capturing by reference is enough here: the window opens in the Advance below, while loginShown
  // still exists.
  AnswerNextModal([&](QWidget& w) {
    // Recorded and checked outside the answer, since expectations inside an answer prove nothing
    // if no window ever opens.
    loginShown = w.objectName() == QStringLiteral("QuenzPasswordForm");
    ui::testing::ClickControl(w, "B_Cancelar002");
    return ui::mrNone;
  });
  clock->Advance(1);
  EXPECT_TRUE(loginShown);
  EXPECT_TRUE(ui::Application()->Terminated()) << "a cancelled log-in ends the program";
}

TEST_F(QuenzSistemaProgramTest, TheCompanyFileWindowShowsTheTaxpayerLabelsTheLogInRead) {
  // Done before the log-in, which reads the two labels into the session. The first is emptied and
  // the second renamed, so both the hidden and the renamed case show in one window.
  EditSystemRow([](TTarvelTable& t) {
    t.FieldByName("IDENTIDADFISCAL1")->SetAsString("");
    t.FieldByName("IDENTIDADFISCAL2")->SetAsString("C.U.I.T.");
  });
  TQuenzSistemaMenuForm& main = StartProgram();
  LogIn(main);
  bool shown = false;
  AnswerNextModal([&](QWidget& w) {
    auto* f = qobject_cast<TConfigMainForm*>(&w);
    EXPECT_NE(f, nullptr);
    // ASSERT cannot be used here, since it returns void and the answer must return a result. The
    // plain return keeps a window of the wrong type from being used.
    if (!f) return ui::mrCancel;
    shown = true;
    clock->Advance(300);  // the record loads
    EXPECT_FALSE(ui::testing::Find<QLabel>(*f, "LabelNit")->isVisible()) << "an empty first label hides N.I.T.";
    EXPECT_FALSE(ui::testing::Find<ui::TQuenzEdit>(*f, "NitEdit")->isVisible());
    EXPECT_TRUE(ui::testing::Find<QLabel>(*f, "LabelRif")->isVisible());
    EXPECT_EQ(ui::testing::Find<QLabel>(*f, "LabelRif")->text(), QStringLiteral("C.U.I.T."));
    // Built from the same setting as LabelRif: the second label followed by " Representante:".
    EXPECT_EQ(ui::testing::Find<QLabel>(*f, "LabelRepresenta")->text(), QStringLiteral("C.U.I.T. Representante:"));
    SavePicture(*f, QStringLiteral("QuenzSistema_company_cuit"));
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_Configuracion");
  EXPECT_TRUE(shown);
}

// Depends on these window classes being unregistered, so a test that registers any of them has to
// take it out again.
TEST_F(QuenzSistemaProgramTest, EveryLaterWindowIsNamedAsNotAvailableYetAndSalirEndsTheProgram) {
  TQuenzSistemaMenuForm& main = StartProgram();
  LogIn(main);
  // Each message names the window that is missing.
  const std::pair<const char*, const char*> items[] = {
      {"Sistema_MenuTitulos", "Titulos y Correlativos"},
      {"Sistema_MenuInstitucion", "Instituciones Bancarias"},
      {"Sistema_MenuClasificacion", "Clasificaciones"},
      {"Sistema_MenuRetenciones", "Tipos de Retenciones"},
      {"Sistema_MenuUbicaciones", "Ubicación Geográfica"},
      {"Sistema_MenuFormatos", "Formatos de Impresión"},
      {"Sistema_MenuRespaldo", "Respaldo de Datos"},
      {"Sistema_MenuRecupera", "Recuperación de Datos"},
      {"Sistema_MenuUsuarios", "Usuarios"},
      {"Menu_PagosAdicionales", "Formas de Pago Adicionales"},
      {"Menu_Restricciones", "Formas de Pago Adicionales"},
      {"Sistema_MenuReindex", "Mantenimiento de Archivos"},
      {"Historiza_Bancos", "Crear histórico de Banco"},
      {"Historiza_Seriales", "Crear histórico de seriales"},
      {"Menu_ConfigComprobantes", "Configuración de Comprobante Contable"},
      {"Menu_Crearterceros", "Creación de Terceros"},
      {"Menu_Anular", "Anular Documentos"},
      {"Consultar_AnulacionesVta", "Consultar anulaciones"},
      {"Consultar_AnulacionesCom", "Consultar anulaciones"},
      {"Menu_Controles", "Generar Controles"},
      {"Menu_Importar", "Enviar - Recibir Precios"}};
  // Closing each message activates the main window and arms TimerLoad again. The clock stands
  // still during the loop, so no log-in comes between two entries.
  for (const auto& [name, title] : items) {
    ui::testing::ClearShownMessages();
    // One answer for one message: a second dialog from the same entry would find none queued.
    AnswerNextModal(ui::mrOk);
    ClickItem(main, name);
    ASSERT_EQ(ShownMessages().size(), 1u) << name;
    EXPECT_EQ(ShownMessages()[0].Text, QStringLiteral("Esta ventana aún no está disponible: ") + QString::fromUtf8(title))
        << name;
    EXPECT_EQ(ShownMessages()[0].Kind, ui::TMsgDlgType::mtInformation) << name;
  }
  // The tool buttons go to the same dispatcher.
  ui::testing::ClearShownMessages();
  AnswerNextModal(ui::mrOk);
  ui::testing::ClickControl(main, "B_Usuarios");
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].Text, QStringLiteral("Esta ventana aún no está disponible: Usuarios"));

  EXPECT_FALSE(ui::Application()->Terminated());
  // The messages above have armed the session start again; it is switched off so that only "Salir"
  // is left to end the program.
  main.TimerLoad->SetEnabled(false);
  ClickItem(main, "Sistema_MenuSalida");
  EXPECT_TRUE(ui::Application()->Terminated()) << "\"&Salir\" closes the main window, which ends the program";
}

// Windows registered for the dispatcher's tests: each records what the
// dispatcher handed it through its interface.
struct TDispatched {
  // The calls in the order they came, each as one text with its arguments, such as "kind 1" or
  // "header 3 Costo+Impuesto", so a whole case compares as one list.
  std::vector<std::string> Calls;
  // What TFakeAccounting answers when it is asked whether an accounting package is installed.
  bool Accounting = false;
};
// One shared record, because the registry makes the windows itself and the test holds no pointer
// to them. It outlives the windows and the tests, so each case clears Calls first.
TDispatched& Dispatched() {
  static TDispatched d;
  return d;
}

// Stands for the voided-documents inquiry, which the dispatcher opens for sales and for purchases
// with different settings.
class TFakeInquiry : public ui::TForm, public IVoidedInquiry {
 public:
  explicit TFakeInquiry(QWidget* owner) : ui::TForm(owner) {}
  void SetKind(int Kind) override { Dispatched().Calls.push_back("kind " + std::to_string(Kind)); }
  void SetItemsHeaderTitle(int Section, const std::string& Title) override {
    Dispatched().Calls.push_back("header " + std::to_string(Section) + " " + Title);
  }
};
class TFakeAccounting : public ui::TForm, public IAccountingWindow {
 public:
  explicit TFakeAccounting(QWidget* owner) : ui::TForm(owner) {}
  // The text tells the two ways of asking apart; the dispatcher is expected to ask with the
  // message, leaving it to the window to explain a refusal.
  bool ContabilidadInstalada(bool WithMessage) override {
    Dispatched().Calls.push_back(WithMessage ? "check with message" : "check");
    return Dispatched().Accounting;
  }
};
// Stands for the file maintenance window, which is handed a mode number.
class TFakeReindex : public ui::TForm, public IModeWindow {
 public:
  explicit TFakeReindex(QWidget* owner) : ui::TForm(owner) {}
  void SetMode(int Mode) override { Dispatched().Calls.push_back("mode " + std::to_string(Mode)); }
};
// Stands for the control number window. The dates arrive as text and are recorded as they come, so
// a changed format or swapped ends would show.
class TFakeControls : public ui::TForm, public IDateRangeWindow {
 public:
  explicit TFakeControls(QWidget* owner) : ui::TForm(owner) {}
  void SetDateRange(const std::string& From, const std::string& To) override {
    Dispatched().Calls.push_back("dates " + From + " " + To);
  }
};

TEST_F(QuenzSistemaProgramTest, TheDispatcherHandsItsSettingsThroughTheWindowsInterfaces) {
  // The second type names the interface through which the dispatcher reaches the window. The two
  // plain ui::TForm windows further down are handed nothing and need none.
  RegisterWindowOf<TFakeInquiry, IVoidedInquiry>(kVoidedInquiryClass);
  RegisterWindowOf<TFakeAccounting, IAccountingWindow>(kVoucherTemplatesClass);
  RegisterWindowOf<TFakeAccounting, IAccountingWindow>(kThirdPartiesClass);
  RegisterWindowOf<ui::TForm>(kVoucherDetailsClass);
  RegisterWindowOf<ui::TForm>(kVoidingClass);
  RegisterWindowOf<TFakeReindex, IModeWindow>(kReindexClass);
  RegisterWindowOf<TFakeControls, IDateRangeWindow>(kControlNumbersClass);
  TQuenzSistemaMenuForm& main = StartProgram();
  LogIn(main);
  // The windows opened below arm the timer again, but the clock is not moved for the rest of this
  // test, so no log-in comes between the cases.
  main.TimerLoad->SetEnabled(false);
  auto& calls = Dispatched().Calls;
  using Strings = std::vector<std::string>;

  struct TInquiryCase {
    const char* Item;
    Strings Calls;
    const char* Caption;
  };
  // Sales get kind 1 and the header as it is; purchases get kind 0 and a new title for section 3.
  // The list comparison also fails if sales touch the header.
  const TInquiryCase inquiries[] = {
      {"Consultar_AnulacionesVta", {"kind 1"}, "Consultar anulaciones de Ventas"},
      {"Consultar_AnulacionesCom", {"kind 0", "header 3 Costo+Impuesto"}, "Consultar anulaciones de Compras"},
  };
  for (const TInquiryCase& c : inquiries) {
    calls.clear();
    // A wrong folder on purpose: only if the dispatcher sets it back to the data folder does the
    // check after the click hold. Without this line it could pass by chance.
    FolderSettings().DirectorioTablasHistoria = "Otra\\";
    QString caption;
    AnswerNextModal([&](QWidget& w) {
      // Read while the window is open, since the dispatcher may have freed it by the time the
      // click returns.
      caption = w.windowTitle();
      return ui::mrCancel;
    });
    ClickItem(main, c.Item);
    EXPECT_EQ(calls, c.Calls) << c.Item;
    EXPECT_EQ(caption, QString::fromUtf8(c.Caption)) << c.Item;
    EXPECT_EQ(FolderSettings().DirectorioTablasHistoria, FolderSettings().DirectorioDatos) << c.Item;
  }

  // The voucher templates: the details window waits in its global instance
  // while the first runs, which shows only with an accounting package.
  for (const bool installed : {false, true}) {
    calls.clear();
    // Set before the click, because the window is asked before it is shown. With false it is made
    // and asked but not run.
    Dispatched().Accounting = installed;
    bool detailsKept = false;
    if (installed) {
      AnswerNextModal([&](QWidget& w) {
        // The details window exists beside the one being shown, is not that window itself, and is
        // owned by the main window.
        detailsKept = QuenzConsolidaDetallesForm() != nullptr && QuenzConsolidaDetallesForm() != &w &&
                      QuenzConsolidaDetallesForm()->parent() == &main;
        return ui::mrCancel;
      });
    }
    ClickItem(main, "Menu_ConfigComprobantes");
    // The question is asked once in both rounds; only the showing depends on the answer.
    EXPECT_EQ(calls, Strings{"check with message"});
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u) << "shown only when installed";
    EXPECT_EQ(detailsKept, installed);
    EXPECT_EQ(QuenzConsolidaDetallesForm(), nullptr) << "cleared when both are freed";

    calls.clear();
    // Queued only when the window will show: an unused answer would stay pending and be taken by
    // the next window.
    if (installed) AnswerNextModal(ui::mrCancel);
    ClickItem(main, "Menu_Crearterceros");
    EXPECT_EQ(calls, Strings{"check with message"});
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }

  // The voiding window is in its global instance while it is shown.
  bool voidingKept = false;
  AnswerNextModal([&](QWidget& w) {
    // Compared while the window is up, since the global instance is empty again after it closes.
    voidingKept = QuenzUnitAnularForm() == &w;
    return ui::mrCancel;
  });
  ClickItem(main, "Menu_Anular");
  EXPECT_TRUE(voidingKept);
  EXPECT_EQ(QuenzUnitAnularForm(), nullptr);

  // File maintenance: mode 0 and help context 7000; control numbers: the
  // fiscal period.
  calls.clear();
  int help = 0;
  AnswerNextModal([&](QWidget& w) {
    help = static_cast<ui::TForm&>(w).HelpContext();
    return ui::mrCancel;
  });
  ClickItem(main, "Sistema_MenuReindex");
  EXPECT_EQ(calls, Strings{"mode 0"});
  EXPECT_EQ(help, 7000);
  calls.clear();
  // Set after the log-in and just before the click, so the dates expected below prove that the
  // dispatcher reads the period at that moment.
  SessionSettings().FechaInicioPeriodo = "01/01/2026";
  SessionSettings().FechaFinPeriodo = "31/12/2026";
  AnswerNextModal(ui::mrCancel);
  ClickItem(main, "Menu_Controles");
  EXPECT_EQ(calls, Strings{"dates 01/01/2026 31/12/2026"});

  // A null maker takes the class out of the registry. The registry outlives this test, and
  // EveryLaterWindowIsNamedAsNotAvailableYetAndSalirEndsTheProgram needs these classes missing,
  // whichever of the two runs first.
  for (const char* name : {kVoidedInquiryClass, kVoucherTemplatesClass, kThirdPartiesClass, kVoucherDetailsClass,
                           kVoidingClass, kReindexClass, kControlNumbersClass})
    RegisterWindow(name, nullptr);
}

// The main window opens whole within the work area, frame and title
// counted; its minimum is nine tenths of the work area; the status bar
// shows its seven panels; the logo keeps its picture's proportions.
TEST_F(QuenzSistemaProgramTest, MainWindowOpensWholeOnTheScreen) {
  TQuenzSistemaMenuForm& main = StartProgram();
  LogIn(main);
  ui::testing::ProcessEvents();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(area.contains(main.frameGeometry())) << "frame " << main.frameGeometry().width() << "x"
                                                     << main.frameGeometry().height();
  EXPECT_NE(main.frameGeometry(), main.geometry()) << "the offscreen windows have a frame";
  // Multiplied before dividing, so that the whole-number division loses less than one pixel: a
  // work area 800 wide gives 7200 / 10 = 720.
  EXPECT_EQ(main.minimumWidth(), area.width() * 9 / 10);
  EXPECT_EQ(main.minimumHeight(), area.height() * 9 / 10);
  ASSERT_EQ(main.MenuStatusBar->PanelCount(), 7);
  const QRect client = main.rect();
  for (int i = 0; i < 7; ++i) {
    // The panels are labels named Panel0 to Panel6.
    auto* panel = main.MenuStatusBar->findChild<QLabel*>(QStringLiteral("Panel%1").arg(i));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible()) << i;
    // Mapped to the main window first, because a panel's own position counts from its parent. A
    // panel pushed past the edge would still report itself visible.
    EXPECT_TRUE(client.contains(QRect(panel->mapTo(&main, QPoint(0, 0)), panel->size()))) << "panel " << i;
  }
  EXPECT_FALSE(main.MenuStatusBar->PanelText(6).isEmpty()) << "the time";

  // A 200 x 120 logo, red with a blue band at its right edge, in the
  // 160 x 120 place: all of it shows, 160 x 96.
  QImage logo(200, 120, QImage::Format_RGB32);
  logo.fill(Qt::red);
  // Columns 190 to 199 are blue. The logo shrinks by 160 / 200 = 0.8, so they land on columns 152
  // to 159, and a picture cut off at the right would lose them.
  for (int y = 0; y < 120; ++y)
    for (int x = 190; x < 200; ++x) logo.setPixel(x, y, qRgb(0, 0, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoded in memory, since LoadFromBytes takes the bytes of a picture file and the extension
  // that names its format.
  ASSERT_TRUE(logo.save(&buffer, "PNG"));
  ASSERT_TRUE(ui::testing::Find<ui::TImage>(main, "LogoImage")->LoadFromBytes(bytes.toStdString(), QStringLiteral(".png")));
  const QImage shown = ui::testing::Find<ui::TImage>(main, "LogoImage")->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(160, 120));
  int blue = 0, coloured = 0;
  for (int y = 0; y < shown.height(); ++y) {
    // Column 156 lies in the middle of the shrunken blue band, away from the mixed colours at its
    // edge.
    const QColor c = shown.pixelColor(156, y);
    if (c.blue() > 200 && c.red() < 60) ++blue;
    // Column 80 is the middle of the place, well inside the red part.
    const QColor m = shown.pixelColor(80, y);
    if (m.red() > 200 && m.green() < 60) ++coloured;
  }
  // The shrunken picture is 120 x 0.8 = 96 rows high. The limits 94 and 97 allow for blended rows
  // at its top and bottom; a picture stretched to the full place would count 120.
  EXPECT_GE(blue, 94) << "the picture's right edge shows";
  EXPECT_LE(coloured, 97) << "and its height shrinks with its width";
  EXPECT_GE(coloured, 94);
  SavePicture(main, QStringLiteral("QuenzSistema_main_800x800"));
}

// A refused key is selected again when the field gets the focus back, so
// the next try replaces it; the open padlock then shows its picture.
TEST_F(QuenzSistemaProgramTest, AfterARefusedKeyTheNextTypedKeyReplacesIt) {
  TQuenzSistemaMenuForm& main = StartProgram();
  ASSERT_TRUE(main.TimerLoad->Enabled());
  AnswerNextModal([this](QWidget& w) {
    auto& login = static_cast<TQuenzPasswordForm&>(w);
    // Typed in small letters and expected below as "MALO": the field turns keys into capitals.
    QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("malo"));
    // Queued from within the log-in's own answer: the refusal opens a second modal window on top
    // of the log-in, inside the click below.
    AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(login, "B_Aceptar001");
    EXPECT_EQ(ShownMessages().size(), 1u) << "the key is refused";
    // The window system gives the log-in back its activation when the
    // message closes (offscreen, the test does).
    login.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&login));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(login, "UsersKey")->selectedText(), QStringLiteral("MALO"));
    SavePicture(login, QStringLiteral("QuenzSistema_login_refused"));
    // The selected text gives way to the first key typed. Without the selection the field would
    // hold "MALODEMO" and be refused again.
    QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("demo"));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(login, "UsersKey")->text(), QStringLiteral("DEMO"));
    ui::testing::ClickControl(login, "B_Aceptar001");
    // Looked at in the half second between the accepted key and the closing of the window, which
    // lasts until the clock is moved below.
    EXPECT_TRUE(ui::testing::Find<QLabel>(login, "ImageUnLock")->isVisible());
    EXPECT_TRUE(ui::testing::Find<QLabel>(login, "ImageUnLock")->text().isEmpty()) << "a picture or nothing, never a missing character";
    EXPECT_FALSE(ui::testing::Find<QLabel>(login, "ImageUnLock")->pixmap().isNull());
    SavePicture(login, QStringLiteral("QuenzSistema_login_unlocked"));
    clock->Advance(500);
    return ui::mrNone;
  });
  // The refused and the accepted try both run inside this one call, through the answer queued
  // above.
  clock->Advance(1);
  // Still the one message of the first try, so the second key was accepted without a word.
  EXPECT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(main.MenuBar1->Menu(), &MenuDataModule()->SistemaMenu) << "the second try logs in";
}

// While the log-in window is up no right of the last session holds:
// Ctrl+S (the system information) does nothing until the user logs in.
TEST_F(QuenzSistemaProgramTest, TheRepeatedLogInKeepsNoRightOfTheLastSession) {
  TQuenzSistemaMenuForm& main = StartProgram();
  LogIn(main);
  ASSERT_TRUE(SessionUser().AllowSystem) << "the demo user may see the system information";
  // The fixture does not save these hooks, so this test does it itself. The hook set below counts
  // in a local variable and must be gone before the test returns.
  const TShellDialogs saved = ShellDialogs();
  int opened = 0;
  // Counts the requests and returns no window, so nothing opens that would need an answer.
  ShellDialogs().SystemInformation = [&opened](QWidget*) -> ui::TForm* {
    ++opened;
    return nullptr;
  };
  main.activateWindow();
  ui::testing::ProcessEvents();
  // Sent to the focused control, as a real key would be, or to the main window when nothing has
  // the focus.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &main, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(opened, 1) << "the logged-in user's right";

  // The about box serves only as a modal window to come back from; its closing brings the second
  // log-in.
  AnswerNextModal([](QWidget& w) {
    ui::testing::ClickControl(w, "B_Aceptar001");
    return ui::mrNone;
  });
  ClickItem(main, "Sistema_MenuAbout");
  ASSERT_TRUE(main.TimerLoad->Enabled());
  AnswerNextModal([this, &opened](QWidget& w) {
    auto& login = static_cast<TQuenzPasswordForm&>(w);
    // The last user's rights are emptied before the log-in shows, not when the next key is
    // accepted, so cancelling or waiting leaves nobody's rights in force.
    EXPECT_FALSE(SessionUser().AllowSystem);
    EXPECT_TRUE(SessionUser().UserCode.empty());
    QTest::keyClick(ui::testing::Find<QLineEdit>(login, "UsersKey"), Qt::Key_S, Qt::ControlModifier);
    // The count from the first session is unchanged, so the key did not reach the hook.
    EXPECT_EQ(opened, 1) << "nothing opens before a key is typed";
    QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
    ui::testing::ClickControl(login, "B_Aceptar001");
    clock->Advance(500);
    return ui::mrNone;
  });
  clock->Advance(1);
  EXPECT_TRUE(SessionUser().AllowSystem) << "the rights come back with the log-in";
  ShellDialogs() = saved;
}

TEST_F(QuenzSistemaProgramTest, Message1074RestoresTheMinimizedMainWindowAndF1AsksContext1000) {
  TQuenzSistemaMenuForm& main = StartProgram();
  LogIn(main);
  main.showMinimized();
  ui::testing::ProcessEvents();
  ASSERT_TRUE(main.isMinimized());
  // 1075, one past the message the window answers to.
  main.Perform(kRestoreApplicationMessage + 1, 0, 0);
  EXPECT_TRUE(main.isMinimized()) << "another number leaves it minimized";
  main.Perform(kRestoreApplicationMessage, 0, 0);
  ui::testing::ProcessEvents();
  EXPECT_FALSE(main.isMinimized());
  EXPECT_TRUE(main.isVisible());
  main.Perform(kRestoreApplicationMessage, 0, 0);  // already restored: stays so
  EXPECT_FALSE(main.isMinimized());

  // F1 anywhere in the main window: its help context, 1000.
  std::vector<int> asked;
  ui::Application()->HelpFile = QStringLiteral("/opt/ayuda/USUARIOS");
  // Returning true tells the application that the help request was handled. The hook fills a local
  // list, so it is removed again before the list is checked.
  ui::Application()->OnHelp = [&](const QString&, int context) {
    asked.push_back(context);
    return true;
  };
  main.activateWindow();
  ui::testing::ProcessEvents();
  QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : &main;
  QTest::keyClick(focused, Qt::Key_F1);
  ui::Application()->OnHelp = nullptr;
  EXPECT_EQ(asked, std::vector<int>{1000});
}

TEST_F(QuenzSistemaProgramTest, MissingStartupLibraryIsShownAndStartUpGoesOn) {
  os::testing::TTestFolder empty;
  // Replaces the folder from SetUp before the main window is made, since the library is loaded
  // during its creation.
  suite::SetLibraryFolder(empty.Path());
  // Queued ahead of StartProgram because the message comes up inside it, while the main window is
  // being created.
  AnswerNextModal(ui::mrOk);
  TQuenzSistemaMenuForm& main = StartProgram();
  ASSERT_GE(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].Text, QStringLiteral("K7DLL00.Dll No puede ser Cargado"));
  EXPECT_EQ(main.StartupLibrary(), 0u);
  EXPECT_TRUE(EFormGlobals().KeyBindingSwitch) << "the rest of the creation handler is skipped";
  ASSERT_NE(program->QuenzInfoSystemForm, nullptr) << "the next windows are still made";
  // The session does not depend on the library: log-in and menu work without it.
  LogIn(main);
  EXPECT_EQ(main.MenuBar1->Menu(), &MenuDataModule()->SistemaMenu);
}

TEST_F(QuenzSistemaProgramTest, MonthFirstDateFormatFillsTheDatePanel) {
  // The value 1 selects month first; the checks below follow it into the panel, the session and
  // the format settings.
  EditSystemRow([](TTarvelTable& t) { t.FieldByName("FORMATOFECHA")->SetAsInteger(1); });
  TQuenzSistemaMenuForm& main = StartProgram();
  LogIn(main);
  os::TSystemTime now = os::GetLocalTime();
  char today[16];
  // On 7 March 2026 this gives "03/07/2026", where the day-first order would give "07/03/2026".
  std::snprintf(today, sizeof today, "%02u/%02u/%04u", now.Month, now.Day, now.Year);
  EXPECT_EQ(main.MenuStatusBar->PanelText(5), QString::fromLatin1(today));
  EXPECT_EQ(SessionSettings().FormatoFecha, "mm/dd/yyyy");
  EXPECT_TRUE(SessionSettings().FechaMesPrimero);
  // The same order in two spellings: the session keeps the month as "mm", the format settings as
  // "MM".
  EXPECT_EQ(GetFormatSettings().ShortDateFormat, "MM/dd/yyyy");
}

// An exception leaving the session start (here a damaged system table) is
// shown once by the program-wide handler, then the program ends; it does
// not come back after each activation.
TEST_F(QuenzSistemaProgramTest, SessionStartFailureIsShownOnceAndEndsTheProgram) {
  // Started while the table is still whole, so that the damage is met by the session start and not
  // by the start-up.
  TQuenzSistemaMenuForm& main = StartProgram();
  {
    // Opened for reading as well as writing, because writing alone would empty the file. Only its
    // first 512 bytes change and its length stays.
    std::fstream data(Native(FolderSettings().DirectorioDatos + "SSistema.DAT"),
                      std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(data.is_open());
    const std::string garbage(512, '\x5A');
    data.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  // Two answers, since a database error is told in two messages: the line with the error code,
  // then the general one with the full text.
  AnswerNextModal(ui::mrOk);
  AnswerNextModal(ui::mrOk);
  clock->Advance(1);
  ASSERT_EQ(ShownMessages().size(), 2u);
  // Hides the fixture's member of the same name: in the rest of this test, program is the name of
  // the running file.
  const QString program = QFileInfo(ui::TApplication::ExeName()).fileName();
  EXPECT_TRUE(ShownMessages()[0].Text.startsWith(QStringLiteral("Error de base de datos en programa : ") + program + '.'))
      << ShownMessages()[0].Text.toStdString();
  EXPECT_TRUE(ShownMessages()[1].Text.startsWith(QStringLiteral("Se ha presentado un error durante la ejecución del programa : ") + program + QStringLiteral("\nError : ")))
      << ShownMessages()[1].Text.toStdString();
  EXPECT_TRUE(ui::Application()->Terminated());
  // The failed start must not leave the timer armed, or the two messages would return with the
  // next tick.
  EXPECT_FALSE(main.TimerLoad->Enabled());
  clock->Advance(100);  // strict modal runs: a further dialog would throw
  EXPECT_EQ(ShownMessages().size(), 2u);
}

TEST_F(QuenzSistemaProgramTest, ProgramWideHandlerTexts) {
  TQuenzSistemaMenuForm& main = StartProgram();
  const QString program = QFileInfo(ui::TApplication::ExeName()).fileName();
  std::exception_ptr engineError;
  std::string engineMessage;
  // Opens a table that does not exist to get a genuine engine error, with the text and code the
  // engine gives it, instead of one made up here.
  try {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Base());
    t.SetTableName("NoExiste.DAT");
    t.Open();
  } catch (const std::exception& e) {
    // Keeps the exception alive after the catch block, so that it can be handed to AppException
    // later.
    engineError = std::current_exception();
    engineMessage = e.what();
  }
  ASSERT_TRUE(engineError);
  const std::string kLockedMessage = "TARVEL Engine Error # 10258 Cannot lock record in the table 'SInstitucion'";
  int beeps = 0;
  ApplicationHooks().OnBeep = [&] { ++beeps; };

  // The number of texts is the number of dialogs. Engine and dataset errors give two,
  // ErrorMessages shows its own text alone, and DebugMessages gets the general line in front of
  // it.
  struct Case {
    std::exception_ptr Error;
    QStringList Texts;
  } cases[] = {
      {engineError,
       {QStringLiteral("Error de base de datos en programa : ") + program + '.' +
            Q(TSistemaFiles::ExtractErrorCode(engineMessage)),
        QStringLiteral("Se ha presentado un error durante la ejecución del programa : ") + program +
            QStringLiteral("\nError : ") + Q(engineMessage)}},
      // The engine's error met while a table is edited (a record another
      // user holds) comes as the dataset's error: a database error all the same.
      {std::make_exception_ptr(EEngineDataSetError(10258, kLockedMessage)),
       {QStringLiteral("Error de base de datos en programa : ") + program + QStringLiteral(".Error:# 10258"),
        QStringLiteral("Se ha presentado un error durante la ejecución del programa : ") + program +
            QStringLiteral("\nError : ") + Q(kLockedMessage)}},
      {std::make_exception_ptr(ErrorMessages("Fecha inválida.")), {QStringLiteral("Fecha inválida.")}},
      {std::make_exception_ptr(DebugMessages("Usuarios : 3")),
       {QStringLiteral("Se ha presentado un error durante la ejecución del programa : ") + program +
        QStringLiteral("\nError : Usuarios : 3")}},
  };
  for (const Case& c : cases) {
    ui::testing::ClearShownMessages();
    for (int i = 0; i < c.Texts.size(); ++i) AnswerNextModal(ui::mrOk);
    // Called directly, without throwing, so the texts are checked apart from the way an exception
    // reaches the handler.
    main.AppException(c.Error);
    QStringList texts;
    for (const auto& m : ShownMessages()) {
      texts << m.Text;
      EXPECT_EQ(m.Kind, ui::TMsgDlgType::mtError);
      EXPECT_EQ(m.Buttons, ui::mbOK);
    }
    EXPECT_EQ(texts, c.Texts);
  }
  // One beep for each of the four errors, although the first two show two messages each.
  EXPECT_EQ(beeps, 4);
  EXPECT_FALSE(ui::Application()->Terminated()) << "the handler never ends the program";

  // Installed by the session start: an exception leaving a handler
  // reaches it.
  LogIn(main);
  ui::testing::ClearShownMessages();
  AnswerNextModal(ui::mrOk);
  RunHandler([] { throw ErrorMessages("Código inválido."); });
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].Text, QStringLiteral("Código inválido."));
}

// Widths 640 and 700 keep 7 characters, 800 and 1000 keep 10, 1001 and 1024 keep 15; a longer text
// gets three dots. The "&" goes, and letters after the first become small: "Respaldo XY" at 800
// keeps "Respaldo x" and ends as "Respaldo x...".
TEST(QuenzSistemaMenuFormRules, ShortButtonCaption) {
  struct Case {
    const char* Text;
    int Width;
    const char* Caption;
  } cases[] = {
      {"&Titulos y correlativos", 800, "Titulos y ..."},
      {"&Titulos y correlativos", 1024, "Titulos y corre..."},
      {"&Titulos y correlativos", 640, "Titulos..."},
      {"&Titulos y correlativos", 700, "Titulos..."},
      {"&Titulos y correlativos", 1000, "Titulos y ..."},
      {"&Datos", 800, "Datos "},
      {"Respaldo X", 800, "Respaldo x"},       // ten characters: the limit and one, no dots
      {"Respaldo XY", 800, "Respaldo x..."},
      {"&Web Wide World", 800, "Web wide..."},     // two W in the first characters: the limit is 7
      {"Recuperación de datos", 1001, "Recuperación de..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TQuenzSistemaMenuForm::ShortCaptionFor(QString::fromUtf8(c.Text), c.Width), QString::fromUtf8(c.Caption))
        << c.Text << " at " << c.Width;
  }
}

TEST_F(QuenzSistemaProgramTest, BranchCheckByRoleAndHeadOfficeRecord) {
  TQuenzSistemaMenuForm& main = StartProgram();
  // The check works on the session's menu and closes the system tables on a refusal, so it needs a
  // session that has them open.
  LogIn(main);
  ASSERT_TRUE(program);
  const std::string file = Native(FolderSettings().DirectorioDatos + "Sucursales\\REGISTRO\\k7MatConfig.CFG");
  auto writeRecord = [&](int access, int users) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The record is zero except for the two bytes set below, which the last check of each case
    // relies on.
    std::string record(kHeadOfficeConfigSize, '\0');
    record[kHeadOfficeAdminAccess] = static_cast<char>(access);
    record[kHeadOfficeUsersMenu] = static_cast<char>(users);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before BranchCheck reads it.
    std::ofstream(file, std::ios::binary).write(record.data(), static_cast<std::streamsize>(record.size()));
  };
  // Role 0 shows the prices group, roles 1 and 2 hide it. Only role 2 depends on the record: no
  // file or a zero access byte ends the program with a message, and a non-zero one goes on, with
  // the second byte deciding about the users menu. The case 7 and 9 shows that other non-zero
  // values count like 1.
  struct Case {
    int Role;
    int File;  // -1 none, else the byte at 768
    int Users;
    const char* Message;  // nullptr: none, and the program goes on
    bool UsersShown;
    bool PricesShown;
  } cases[] = {
      {0, -1, 0, nullptr, true, true},
      {1, -1, 0, nullptr, true, false},
      {2, -1, 0, kBranchNotRegistered, true, false},
      {2, 0, 1, kBranchNotAllowed, true, false},
      {2, 1, 0, nullptr, false, false},
      {2, 1, 1, nullptr, true, false},
      {2, 7, 9, nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("role " + std::to_string(c.Role) + " file " + std::to_string(c.File));
    // Removes the record of the case before; it is no error when there is none.
    std::filesystem::remove(file);
    if (c.File >= 0) writeRecord(c.File, c.Users);
    BranchRole() = static_cast<std::uint8_t>(c.Role);
    // Shows the users button, its separator and its menu again, because an earlier case may have
    // hidden them: {2, 1, 0} hides them and the next case expects them shown.
    main.SetToolVisible(ui::testing::Find<QToolButton>(main, "B_Usuarios"), true);
    main.ToolButton5->setVisible(true);
    MenuDataModule()->Item("Usuarios1").SetVisible(true);
    // Clears the end of the program asked for by a refused case, which the next case would
    // otherwise see as its own.
    ui::Application()->Initialize();
    ui::testing::ClearShownMessages();
    if (c.Message) AnswerNextModal(ui::mrOk);
    main.BranchCheck();
    if (c.Message) {
      ASSERT_EQ(ShownMessages().size(), 1u);
      EXPECT_EQ(ShownMessages()[0].Text, QString::fromUtf8(c.Message));
      EXPECT_TRUE(ui::Application()->Terminated());
      EXPECT_FALSE(SistemaFiles()->F_USUARIOS->Active()) << "the system tables are closed";
    } else {
      EXPECT_TRUE(ShownMessages().empty());
      EXPECT_FALSE(ui::Application()->Terminated());
    }
    EXPECT_EQ(main.ToolVisible(ui::testing::Find<QToolButton>(main, "B_Usuarios")), c.UsersShown);
    EXPECT_EQ(main.ToolButton5->isVisible(), c.UsersShown);
    EXPECT_EQ(MenuDataModule()->Item("Usuarios1").Visible(), c.UsersShown);
    EXPECT_EQ(MenuDataModule()->Item("Sucursales1").Visible(), c.PricesShown);
    // What follows the users byte must still be zero, so reading the record and running the check
    // put nothing there.
    EXPECT_TRUE(std::all_of(HeadOfficeConfig().begin() + kHeadOfficeUsersMenu + 1, HeadOfficeConfig().end(),
                            [](std::uint8_t b) { return b == 0; }));
  }
}

TEST_F(QuenzSistemaProgramTest, AboutBoxLabels) {
  // The first number is written with two decimals, so 10.1 becomes "10.10"; a point, the second
  // number and the letter follow.
  EXPECT_EQ(AboutVersionText(10.1, 0, "a"), "Versión  : 10.10.0a");
  EXPECT_EQ(AboutVersionText(10.1, 12, ""), "Versión  : 10.10.12");
  EXPECT_EQ(AboutVersionText(9.5, 3, "b"), "Versión  : 9.50.3b");
  // Set to a comma to show that the version text does not follow it; TearDown puts the format
  // settings back.
  GetFormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(AboutVersionText(10.1, 0, "a"), "Versión  : 10.10.0a") << "a point whatever the settings";

  // The training label follows its own setting, whatever the role; the branch shape and label
  // appear for roles 1 and 2 only.
  struct Case {
    int Role;
    bool Training;
    const char* Branch;  // nullptr: the shape and its label stay hidden
  } cases[] = {
      {0, false, nullptr},
      {0, true, nullptr},
      {1, false, "Módulo de Sucursales (Casa Matriz)."},
      {2, true, "Módulo de Sucursales (Oficina)."},
      {3, false, nullptr},
  };
  for (const Case& c : cases) {
    BranchRole() = static_cast<std::uint8_t>(c.Role);
    SessionSettings().ModoEntrenamiento = c.Training;
    // Made anew for each case, after the role and the training setting are set, because the labels
    // are filled when the window is created.
    ui::TFormPtr<TQuenzAboutForm> about(ui::TForm::Create<TQuenzAboutForm>(nullptr));
    // The window is not shown here, so isVisible() would be false for each label. isVisibleTo
    // tells whether the label would appear once the window does.
    EXPECT_EQ(ui::testing::Find<QLabel>(*about, "LabelEntrenamiento")->isVisibleTo(about.get()), c.Training) << c.Role;
    EXPECT_EQ(ui::testing::Find<ui::TShape>(*about, "ShapeEducativa")->isVisibleTo(about.get()), c.Branch != nullptr) << c.Role;
    EXPECT_EQ(ui::testing::Find<QLabel>(*about, "LabelEducativa")->isVisibleTo(about.get()), c.Branch != nullptr) << c.Role;
    if (c.Branch) { EXPECT_EQ(ui::testing::Find<QLabel>(*about, "LabelEducativa")->text(), QString::fromUtf8(c.Branch)); }
  }

  // The contact links go to the desktop's opener; a refused request is
  // ignored.
  QStringList opened;
  ui::testing::SetShellOpener([&](const QString& target) {
    opened << target;
    // Answers that the desktop refused the request; the empty message list at the end shows that
    // the user is not told.
    return false;
  });
  ui::TFormPtr<TQuenzAboutForm> about(ui::TForm::Create<TQuenzAboutForm>(nullptr));
  about->Show();
  ui::testing::ClickControl(*about, "Label_Site");
  ui::testing::ClickControl(*about, "LabelCorreo");
  // A plain label: its click opens nothing, so three clicks give two targets.
  ui::testing::ClickControl(*about, "LabelCountry");
  // The opener writes to a local list and must not stay installed after the test.
  ui::testing::SetShellOpener(nullptr);
  EXPECT_EQ(opened, (QStringList{QStringLiteral("http://") + kPublisherSite,
                                 QStringLiteral("mailto:") + kPublisherMail}));
  EXPECT_TRUE(ShownMessages().empty());
}

// The program as a process of its own: QuenzSistemaProcessTest starts this
// test program with this case alone, in a copy of the demo company, with
// TARVEL_CHILD_LEAVE set. It runs the program's steps 3 to 10 as its main
// does, logs in by keys, checks the main window on the screen it was given,
// saves its picture as TARVEL_CHILD_PICTURE in TARVEL_CHILD_SCREENS and
// leaves by "Salir" or by Esc, as TARVEL_CHILD_LEAVE says.
TEST(QuenzSistemaByKeys, LogsInAndLeaves) {
  const char* leave = std::getenv("TARVEL_CHILD_LEAVE");
  // In an ordinary run of the tests the variable is not set and the case is skipped.
  if (leave == nullptr) GTEST_SKIP() << "started by QuenzSistemaProcessTest only";
  const std::string how = leave;
  const QString screens = qEnvironmentVariable("TARVEL_CHILD_SCREENS");
  const QString picture = qEnvironmentVariable("TARVEL_CHILD_PICTURE");
  // There is no fixture here, because RunQuenzSistema runs the program whole, as in its own
  // process. Real time applies instead of the test clock, hence the waits below.
  suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);
  InitializeProgramUnits();
  bool left = false;
  AnswerNextModal([&](QWidget& w) {
    auto& login = static_cast<TQuenzPasswordForm&>(w);
    QTest::keyClicks(ui::testing::Find<QLineEdit>(login, "UsersKey"), QStringLiteral("DEMO"));
    ui::testing::ClickControl(login, "B_Aceptar001");
    // The log-in closes itself half a second after the key is taken.
    EXPECT_TRUE(QTest::qWaitFor([&] { return login.ModalResult() != ui::mrNone; }, 20000));
    // The main window takes the session once the log-in has gone. It is
    // looked at in short steps until it is logged in, placed and active
    // (a key goes to the active window only: Esc sent before the window is
    // activated is lost and the program never ends), then left.
    auto* poll = new QTimer(QCoreApplication::instance());
    // The 20 seconds for the log-in and these 60 stay under the 120 the parent process waits, so
    // this case can report what failed before the parent gives up on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // poll and deadline are captured by value because they belong to the log-in's answer, which
    // has returned when the timer first fires here. The rest belongs to the test body, which is
    // still waiting in RunQuenzSistema.
    QObject::connect(poll, &QTimer::timeout, [&, poll, deadline] {
      auto* main = qobject_cast<TQuenzSistemaMenuForm*>(ui::Application() ? ui::Application()->MainForm() : nullptr);
      const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
      // Tests the conditions without expectations, since not being ready yet is no failure during
      // the wait.
      auto ready = [&] {
        if (!main || main->MenuBar1->Menu() != &MenuDataModule()->SistemaMenu ||
            QApplication::activeWindow() != main || !area.contains(main->frameGeometry()))
          return false;
        for (int i = 0; i < main->MenuStatusBar->PanelCount(); ++i) {
          QWidget* panel = main->MenuStatusBar->findChild<QLabel*>(QStringLiteral("Panel%1").arg(i));
          if (!panel || !panel->isVisible() ||
              !main->rect().contains(QRect(panel->mapTo(main, QPoint(0, 0)), panel->size())))
            return false;
        }
        return true;
      };
      const bool isReady = ready();
      // Goes on when the window is ready or when the time is up; in the second case the
      // expectations below name the condition that is missing.
      if (!isReady && std::chrono::steady_clock::now() < deadline) return;
      // Stopped before the window is left, so that the leaving runs once. The timer is deleted
      // later because this code runs inside its own signal.
      poll->stop();
      poll->deleteLater();
      if (main == nullptr) {
        ADD_FAILURE() << "no main window";
        // Without a main window nothing could be clicked to leave, and RunQuenzSistema would not
        // return.
        if (ui::TApplication* app = ui::Application()) app->Terminate();
        return;
      }
      EXPECT_EQ(QApplication::activeWindow(), main) << "the main window is active";
      EXPECT_EQ(main->MenuBar1->Menu(), &MenuDataModule()->SistemaMenu) << "logged in";
      EXPECT_TRUE(area.contains(main->frameGeometry()))
          << "frame at " << main->frameGeometry().x() << "," << main->frameGeometry().y() << " "
          << main->frameGeometry().width() << "x" << main->frameGeometry().height() << " on " << area.width() << "x"
          << area.height();
      for (int i = 0; i < main->MenuStatusBar->PanelCount(); ++i) {
        QWidget* panel = main->MenuStatusBar->findChild<QLabel*>(QStringLiteral("Panel%1").arg(i));
        EXPECT_TRUE(panel && panel->isVisible() &&
                    main->rect().contains(QRect(panel->mapTo(main, QPoint(0, 0)), panel->size())))
            << "panel " << i;
      }
      if (!picture.isEmpty()) {
        QDir().mkpath(screens);
        EXPECT_TRUE(main->grab().save(screens + QLatin1Char('/') + picture + QStringLiteral(".png")));
      }
      // Set before the click or key, which may end the program at once.
      left = true;
      if (how == "Salir") {
        ui::testing::ClickControl(*main, "B_Salir");
      } else {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : main, Qt::Key_Escape);
      }
      // Left by the last key, or not at all: the program ends either way.
      if (!isReady)
        if (ui::TApplication* app = ui::Application()) app->Terminate();
    });
    poll->start(10);
    // The log-in already has its own result, waited for above, so none is given here.
    return ui::mrNone;
  });
  int argc = 1;
  char name[] = "QuenzSistema";
  char* argv[] = {name, nullptr};
  // Returns only when the program has ended; the answer and the timer set up above do their work
  // inside this call.
  EXPECT_EQ(RunQuenzSistema(argc, argv), 0);
  // An exit code of 0 is not enough: the program could also have ended before the main window was
  // looked at.
  EXPECT_TRUE(left);
}

}  // namespace
}  // namespace tarvel::shell
