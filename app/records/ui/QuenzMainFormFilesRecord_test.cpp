// The record editor's record cycle on the demo company's clients: include,
// edit under the record lock against a second session, cancel, close,
// pick with history, delete, branch rights, the inactivity watch and the
// pictures, with the table checked after each step.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <QPixmap>
#include <functional>

#include "app/records/ui/EditorFixture_testutil.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/HeadOfficeConfig.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/RemoteCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/records/core/RecordServiceRules.h"
#include "engine/server/SessionKind_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/ui/TimeOutForm.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/CodePage.h"
#include "platform/os/PathText.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

namespace fs = std::filesystem;
using data::TVariant;

// Drives the editor through its own buttons and fields, then reads the table through a fresh
// handle, so that the checks see what was stored and not what the form still shows. A fixture
// prepares five clients, builds the window from a layout file and keeps pointers to its controls;
// one derived fixture repeats this over a database server, another adds picture files. Answers to
// modal windows are queued before the action that opens them, and shown messages pile up until a
// test clears them.
shell::TTableLayout RecordClientsLayout() {
  shell::TTableLayout l;
  l.BaseName = "Sclientes";
  l.Fields = {{"FC_CODIGO", data::ftString, 10, true}, {"FC_DESCRIPCION", data::ftString, 40},
              {"FC_CANTIDAD", data::ftInteger},      {"FC_DESCUENTO", data::ftFloat},
              {"FC_DESCUENTOP", data::ftBoolean},    {"FC_NUMERO", data::ftInteger},
              {"FC_ACTIVO", data::ftBoolean},        {"FC_FOTO", data::ftGraphic}};
  l.Indexes = {{"", "FC_CODIGO", data::ixPrimary | data::ixUnique}, {"DESCRIPCION", "FC_DESCRIPCION", 0}};
  return l;
}

// Pads to four digits, so 2 gives "C0002" and the text order of the keys follows their numbers up
// to 9999. The longest int still fits the buffer: the letter, eleven characters and the closing
// zero take 13 of 16 bytes.
std::string Code(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "C%04d", n);
  return buf;
}

// A small picture's bytes in Format ("BMP" or "JPG").
std::string PictureBytes(const char* Format, QColor Colour) {
  // The format has no alpha channel. Tests that compare a pixel use BMP, which keeps the colour
  // exactly; JPG is lossy, so those pictures are only checked for being there.
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, Format);
  // The length is passed on because picture bytes contain zeros, at which a plain C string would
  // end.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Owns the window, the tables and the second user's session, and puts back the process-wide
// settings that the tests change. The base class supplies the demo company's folders.
class RecordCycleTest : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    // Being static, the same object goes to SetUpPrepared for each test of the run. The three
    // steps given with it are the base set-up with the saving of globals, the filling of the
    // clients table, and the opening of the window.
    static shell::testing::TPreparedCompany prepared;
    SetUpPrepared(
        prepared,
        [this] {
          DemoCompanyFixture::SetUp();
          ui::testing::EnsureApplication();
          ui::testing::ClearShownMessages();
          // The formats are global to the process. The expected texts, such as "7,5" typed and
          // "15,00%" shown, need the Spanish decimal comma, and TearDown restores what is saved
          // here.
          savedFormats = GetFormatSettings();
          GetFormatSettings() = SpanishFormatSettings();
          savedRole = shell::BranchRole();
          savedHeadOffice = shell::HeadOfficeConfig();
        },
        [this] {
          testing::ReplaceTable(DataFolder(), RecordClientsLayout());
          TTarvelTable clients(nullptr);
          clients.SetDatabaseName(DataFolder());
          clients.SetTableName("Sclientes.DAT");
          clients.Open();
          // Record 3, for example, is C0003, "CLIENTE 3", quantity 3, discount 4.5 that is no
          // percentage, number 30, not active (only even ones are) and without a picture. The
          // tests count on these values and on a total of five.
          for (int n = 1; n <= 5; ++n)
            clients.AppendRecord({TVariant(Code(n)), TVariant("CLIENTE " + std::to_string(n)), TVariant(n),
                                  TVariant(n * 1.5), TVariant(false), TVariant(n * 10), TVariant(n % 2 == 0),
                                  TVariant::Null()});
          clients.Close();
        },
        [this] {
          // The configuration table lies in the system folder, unlike the clients, which lie in
          // the data folder. It has to be open before Make, which builds the window from it.
          config.SetDatabaseName(Base() + shell::FolderSettings().DirectorioSistema);
          config.SetTableName("Sclientesconfig.DAT");
          config.Open();
          Make();
        });
  }
  void TearDown() override {
    // The count-down window is reached through a function outside this fixture, so a test that
    // stops early could leave it open for the next one.
    if (shell::TimeOutForm()) delete shell::TimeOutForm().data();
    if (form) {
      // Some tests end in mid-edit, and closing over an unfinished record can ask a question for
      // which no answer is queued. The tag therefore has to be set before the window is freed.
      form->setProperty("tag", shell::kCloseWithoutQuestions);
      form.reset();
    }
    // The table goes before the session it works in.
    other.reset();
    otherSession.reset();
    config.Close();
    // An answer that no window used up would otherwise be given to the first modal window of the
    // next test.
    ui::testing::ClearModalAnswers();
    GetFormatSettings() = savedFormats;
    shell::BranchRole() = savedRole;
    shell::HeadOfficeConfig() = savedHeadOffice;
    DemoCompanyFixture::TearDown();
  }

  std::string DataFolder() const { return Base() + shell::FolderSettings().DirectorioDatos; }

  // The clients' editor built from its layout: the fields, a picture and
  // the nine standard buttons (10 tool-bar images: "Salir" takes the last).
  // With NameInGroupBox the name's edit lies inside a group box "Marco1".
  void Make(bool NameInGroupBox = false) {
    const auto L = [](const std::string& Class, int Top, const std::string& Name, const std::string& Field,
                      int Width = 160, int Height = 21) {
      return testing::LayoutControl(Class, Top, Name, Field, Width, Height);
    };
    std::vector<std::string> group;
    std::string nameLine = L("TQuenzEdit", 40, "EditNombre", "FC_DESCRIPCION");
    if (NameInGroupBox) {
      // The group box's lines come ahead of the fields, so Marco1 is already described when the
      // name's line refers to it as its parent.
      group = {"Object Marco1:TGroupBox,300,10,0,0,0,0,,Marco1,None,", "1Width=300", "1Height=100"};
      // The 13 characters replaced are two commas, the ten letters of EditNombre and a comma; the
      // empty slot before the name becomes Marco1. If the text is not there, find returns npos and
      // replace throws, so the test cannot run on the plain layout unnoticed.
      nameLine.replace(nameLine.find(",,EditNombre,"), 13, ",Marco1,EditNombre,");
    }
    std::vector<std::string> controls = group;
    // FC_DESCUENTOP gets no control of its own. Its value is reached only through the "%" typed
    // into EditDescuento.
    for (const std::string& l : std::initializer_list<std::string>{
             L("TQuenzEdit", 10, "EditCodigo", "FC_CODIGO"), "PTag=1", "9Label=Código",
             nameLine, "PTag=1", "9Label=Nombre",
             L("TQuenzNumberEdit", 70, "EditCantidad", "FC_CANTIDAD"), "PTag=1", "E1=0", "E2=1",
             "9Label=Cantidad",
             L("TQuenzNumberEdit", 100, "EditDescuento", "FC_DESCUENTO"), "PTag=1", "E1=1", "9Label=Descuento",
             L("TQuenzEdit", 130, "EditNumero", "FC_NUMERO"), "PTag=1", "9Label=Número",
             L("TCheckBox", 160, "CheckActivo", "FC_ACTIVO"), "PTag=1", "DCaption=Activo",
             L("TPanel", 190, "ImagenFoto", "FC_FOTO", 100, 80), "PTag=1"})
      controls.push_back(l);
    const std::string path = Base() + shell::FolderSettings().DirectorioFormas + "FMASTER04.SYS";
    // The labels hold accented letters such as the one in "Código", which the layout file stores
    // as single cp1252 bytes.
    testing::WriteCp1252Lines(path, testing::ClientsEditorLayout(controls));
    form.reset(ui::TForm::Create<TQuenzMainFormFiles>(nullptr));
    // The table is given to the window and opened before the layout is built. The controls exist
    // only after BuildClientsEditor, so they are looked up last.
    form->MainTable = std::make_unique<TTarvelTable>(nullptr);
    Open(*form->MainTable);
    testing::BuildClientsEditor(*form, config, path);
    code = ui::testing::Find<ui::TQuenzEdit>(*form, "EditCodigo");
    name = ui::testing::Find<ui::TQuenzEdit>(*form, "EditNombre");
    quantity = ui::testing::Find<ui::TQuenzNumberEdit>(*form, "EditCantidad");
    discount = ui::testing::Find<ui::TQuenzNumberEdit>(*form, "EditDescuento");
    number = ui::testing::Find<ui::TQuenzEdit>(*form, "EditNumero");
    active = ui::testing::Find<QCheckBox>(*form, "CheckActivo");
    ASSERT_NE(form->FindNewControl("FC_FOTO"), nullptr);
    picture = qobject_cast<ui::TImage*>(form->FindNewControl("FC_FOTO")->Control.data());
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(form->SaveAllowed);
  }

  // Waits until the window is active, because the tests that move the focus or type keys depend on
  // real focus changes.
  void Show() {
    form->Show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  // The numbers are button tags: 0 goes to the previous record, 1 to the next, 2 cancels, 4 picks
  // or imports, 5 includes, 6 edits, 7 deletes and 8 saves. In Qt, click() on a disabled button
  // does nothing, so the check for enabled turns a silent miss into a failure.
  void Click(int Number) {
    TToolButton* b = form->ToolButtonByTag(Number);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << "button " << Number;
    b->click();
  }
  // The clients table as it stands on disk, seen by a fresh handle.
  struct TRow {
    std::string Name;
    int Quantity = 0;
    double Discount = 0;
    bool Percent = false;
    int Number = 0;
    std::string Picture;
  };
  // Opens the clients: in the company folder, or through the database
  // server when the data module is connected to one.
  void Open(TTarvelTable& Table) {
    if (files) {
      files->OpenTable(&Table, "Sclientes.DAT", DataFolder(), files->k7DataBaseI, true);
      return;
    }
    Table.SetDatabaseName(DataFolder());
    Table.SetTableName("Sclientes.DAT");
    Table.Open();
  }
  // Opens a new handle on each call, so nothing comes from the editor's own record buffer. An
  // absent key gives nullopt, which the tests take as proof that a record was deleted or never
  // stored.
  std::optional<TRow> Row(const std::string& Key) {
    TTarvelTable t(nullptr);
    Open(t);
    if (!t.FindKey({TVariant(Key)})) return std::nullopt;
    TRow r;
    r.Name = t.FieldByName("FC_DESCRIPCION")->AsString();
    r.Quantity = t.FieldByName("FC_CANTIDAD")->AsInteger();
    r.Discount = t.FieldByName("FC_DESCUENTO")->AsFloat();
    // A null flag is read as false, as for a record whose discount was never marked as a
    // percentage.
    r.Percent = !t.FieldByName("FC_DESCUENTOP")->IsNull() && t.FieldByName("FC_DESCUENTOP")->AsBoolean();
    r.Number = t.FieldByName("FC_NUMERO")->AsInteger();
    r.Picture = static_cast<data::TBlobField*>(t.FieldByName("FC_FOTO"))->AsBytes();
    return r;
  }
  int RecordCount() {
    TTarvelTable t(nullptr);
    Open(t);
    return t.RecordCount();
  }
  // Positions the editor's table on Key and edits it (as a history entry
  // does), without the picker.
  void EditKey(const std::string& Key) {
    ASSERT_TRUE(form->MainTable->FindKey({TVariant(Key)}));
    // The flag vouches for the position just found, so EditRecord works on the current record
    // instead of opening the picker. It must not be set before FindKey has succeeded.
    form->RecordLocated = true;
    form->EditRecord();
  }
  // A second user: its own session over the same folder, on Key.
  TTarvelTable& Other(const std::string& Key) {
    // The session and table are made on first use and kept for the rest of the test. They need a
    // session of their own, since a lock of the editor's has to be met from another one.
    if (!other) {
      otherSession = std::make_unique<TTarvelSession>(nullptr);
      otherSession->SetSessionName("OtroUsuario");
      other = std::make_unique<TTarvelTable>(nullptr);
      other->SetSessionName("OtroUsuario");
      other->SetDatabaseName(DataFolder());
      other->SetTableName("Sclientes.DAT");
      other->Open();
    }
    // Drops an edit that an earlier call left open, with its lock, before the table moves to Key.
    other->Cancel();
    EXPECT_TRUE(other->FindKey({TVariant(Key)}));
    return *other;
  }
  bool OtherCanEdit(const std::string& Key) {
    TTarvelTable& t = Other(Key);
    // One retry of 10 keeps an expected refusal short.
    otherSession->SetLockRetryCount(1);
    otherSession->SetLockWaitTime(10);
    try {
      t.Edit();
    } catch (...) {
      return false;
    }
    // Lets go at once, so that the probe does not itself hold the record when the test goes on.
    t.Cancel();
    return true;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : ui::testing::ShownMessages()) out.push_back(m.Text.toStdString());
    return out;
  }
  std::vector<std::string> History() {
    std::vector<std::string> out;
    for (int i = 0; i < form->KeyHistory->count(); ++i) out.push_back(form->KeyHistory->item(i)->text().toStdString());
    return out;
  }
  // Answers the next picker by choosing Key.
  void PickNext(const std::string& Key) {
    // Has to be called before the click that opens the picker. The key says which record is
    // chosen, and the description, "Cliente C0003" for instance, is what the history's drop-down
    // shows. If another window opens, the check fails but mrOk still closes it, so the test does
    // not hang.
    ui::testing::AnswerNextModal([Key](QWidget& w) {
      auto* picker = qobject_cast<TQuenzInfoForm*>(&w);
      EXPECT_NE(picker, nullptr);
      if (picker) {
        picker->FSelectedKey = Key;
        picker->SelectedDescription = "Cliente " + Key;
      }
      return ui::mrOk;
    });
  }
  void Picture(const QString& Name) { ui::testing::SaveWindowPicture(*form, Name); }

  std::unique_ptr<shell::TSistemaFiles> files;  // connected to a server (remote runs)
  // Declared before form, so it is destroyed after the window that was built from it.
  TTarvelTable config{nullptr};
  ui::TFormPtr<TQuenzMainFormFiles> form;
  // These pointers belong to the window's controls. They dangle once form is reset and are valid
  // again only after Make has run.
  ui::TQuenzEdit* code = nullptr;
  ui::TQuenzEdit* name = nullptr;
  ui::TQuenzNumberEdit* quantity = nullptr;
  ui::TQuenzNumberEdit* discount = nullptr;
  ui::TQuenzEdit* number = nullptr;
  QCheckBox* active = nullptr;
  ui::TImage* picture = nullptr;
  // Declared before other, so the table is destroyed before its session even if TearDown is not
  // reached.
  std::unique_ptr<TTarvelSession> otherSession;
  std::unique_ptr<TTarvelTable> other;
  TFormatSettings savedFormats;
  std::uint8_t savedRole = 0;
  shell::THeadOfficeConfig savedHeadOffice{};
};

TEST_F(RecordCycleTest, IncludeWarnsOfAnExistingCodeAppliesMinimumAndPercent) {
  Show();
  // Starts an include, which sets EditState to 1. State 2 stands for editing and 0 for browsing
  // throughout these tests.
  Click(5);
  EXPECT_EQ(form->EditState, 1);
  EXPECT_EQ(Find<ui::TStatusBar>(*form, "fcStatusBar1")->PanelText(1), QStringLiteral("INCLUIR"));
  EXPECT_TRUE(code->isEnabled());
  EXPECT_EQ(form->ArchivoItem(4)->Caption(), "Im&portar") << "the pick button imports while including";
  EXPECT_EQ(form->ToolButtonByTag(4)->toolTip(), QStringLiteral("Importar"));

  // An existing code: warned, emptied, focused; nothing is saved.
  code->setFocus();
  // Setting the text checks nothing yet; the check runs when the focus leaves the field. The
  // warning is modal and opens inside that focus change, so its answer has to be queued first.
  code->setText(QStringLiteral("C0002"));
  ui::testing::AnswerNextModal(ui::mrOk);
  name->setFocus();
  EXPECT_EQ(Messages(), std::vector<std::string>{"El registro Código C0002, ya se encuentra incluido. "
                                                 "Modifique su selección."});
  EXPECT_EQ(code->text(), QString());
  EXPECT_EQ(form->focusWidget(), code);
  EXPECT_EQ(RecordCount(), 5);

  // The same check stops the save itself.
  ui::testing::ClearShownMessages();
  // Pressing the button through click() does not move the focus, so the check on leaving the field
  // does not run here and the one made by the save is what raises the message.
  code->setText(QStringLiteral("C0003"));
  ui::testing::AnswerNextModal(ui::mrOk);
  Click(8);
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(RecordCount(), 5);
  EXPECT_EQ(form->MainTable->State(), data::TDataSetState::dsBrowse) << "the insert is cancelled";

  struct Case {
    std::string Code, Quantity, Discount;
    int SavedQuantity;
    double SavedDiscount;
    bool Percent;
  } cases[] = {
      {"C0100", "0", "15%", 1, 15.0, true},   // minimum 1; "%" sets the companion
      {"C0101", "3", "7,5", 3, 7.5, false},
      {"C0102", "", "0", 1, 0.0, false},      // empty counts as 0, then the minimum
  };
  int count = 5;
  // The three saves follow one another within a single include, since each leaves the form empty
  // and still in state 1. "15%" is stored as 15.0 with the flag set, "7,5" as 7.5 without it, and
  // the empty quantity of C0102 as the minimum, 1.
  for (const auto& c : cases) {
    ui::testing::ClearShownMessages();
    code->setText(QString::fromStdString(c.Code));
    name->setText(QString::fromStdString("NUEVO " + c.Code));
    quantity->setText(QString::fromStdString(c.Quantity));
    discount->setText(QString::fromStdString(c.Discount));
    Click(8);
    EXPECT_EQ(Messages(), std::vector<std::string>{}) << c.Code;
    auto row = Row(c.Code);
    ASSERT_TRUE(row) << c.Code;
    EXPECT_EQ(row->Name, "NUEVO " + c.Code);
    EXPECT_EQ(row->Quantity, c.SavedQuantity) << c.Code;
    EXPECT_EQ(row->Discount, c.SavedDiscount) << c.Code;
    EXPECT_EQ(row->Percent, c.Percent) << c.Code;
    // The expected total is raised inside the check itself: 6, 7, then 8.
    EXPECT_EQ(RecordCount(), ++count);
    EXPECT_EQ(form->EditState, 1) << "ready for the next record";
    EXPECT_EQ(code->text(), QString()) << "the form is emptied";
  }
  Picture("RecordCycle_include");
  Click(2);
  EXPECT_EQ(form->EditState, 0);
  EXPECT_EQ(form->ArchivoItem(4)->Caption(), "&Búsqueda");
  EXPECT_EQ(form->ToolButtonByTag(4)->toolTip(), QStringLiteral("Búsqueda"));

  // A percentage is shown with its mark and saved again as one.
  EditKey("C0100");
  // The stored 15.0 comes back with two decimals, the comma and the mark. The next check matters
  // because "15,00%" differs as text from what was typed, yet must not count as a change.
  EXPECT_EQ(discount->text(), QStringLiteral("15,00%"));
  EXPECT_FALSE(form->HasChanges());
  name->setText(QStringLiteral("OTRO"));
  Click(8);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(Row("C0100")->Discount, 15.0);
  EXPECT_TRUE(Row("C0100")->Percent);
}

TEST_F(RecordCycleTest, AValueThatDoesNotFitItsFieldStopsTheSave) {
  Show();
  EditKey("C0002");
  ASSERT_EQ(form->EditState, 2);
  name->setText(QStringLiteral("CAMBIADO"));
  // The name is changed along with the bad number, so the test also shows that the good half of a
  // record is not stored without the other.
  number->setText(QStringLiteral("12a"));
  ui::testing::AnswerNextModal(ui::mrOk);
  Click(8);
  EXPECT_EQ(Messages(), std::vector<std::string>{"El campo Número debe contener un dato válido."});
  EXPECT_EQ(form->focusWidget(), number);
  EXPECT_EQ(form->EditState, 2) << "still editing, the value can be mended";
  EXPECT_EQ(Row("C0002")->Name, "CLIENTE 2") << "nothing saved";
  EXPECT_EQ(Row("C0002")->Number, 20);
  // The same edit goes on after the refusal: the name typed before is still in the form and is
  // stored now together with the 21.
  number->setText(QStringLiteral("21"));
  Click(8);
  EXPECT_EQ(Row("C0002")->Name, "CAMBIADO");
  EXPECT_EQ(Row("C0002")->Number, 21);
  EXPECT_EQ(form->EditState, 0);

  // While including, the new record is dropped and the form stays filled.
  ui::testing::ClearShownMessages();
  Click(5);
  code->setText(QStringLiteral("C0200"));
  name->setText(QStringLiteral("NUEVO"));
  // A proper number in the Spanish format, but FC_NUMERO is an integer field, so it is refused
  // just like "12a".
  number->setText(QStringLiteral("1,5"));
  ui::testing::AnswerNextModal(ui::mrOk);
  Click(8);
  EXPECT_EQ(Messages(), std::vector<std::string>{"El campo Número debe contener un dato válido."});
  // The table and the form part ways here: the insert is cancelled and the table browses, while
  // EditState stays 1 so that the next save can start a new insert from the fields still filled.
  EXPECT_EQ(form->MainTable->State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(RecordCount(), 5);
  EXPECT_FALSE(Row("C0200"));
  EXPECT_EQ(form->EditState, 1);
  EXPECT_EQ(name->text(), QStringLiteral("NUEVO"));
  number->setText(QStringLiteral("2"));
  Click(8);
  ASSERT_TRUE(Row("C0200"));
  EXPECT_EQ(Row("C0200")->Number, 2);
  EXPECT_EQ(RecordCount(), 6);
}

TEST_F(RecordCycleTest, EditingLocksTheRecordAgainstASecondSession) {
  // Each failed edit waits out the session's own retries: keep them short.
  TTarvelSession* session = form->MainTable->DBSession();
  ASSERT_NE(session, nullptr);
  const auto savedRetries = session->LockRetryCount();
  const auto savedWait = session->LockWaitTime();
  session->SetLockRetryCount(2);
  session->SetLockWaitTime(10);
  // The destructor puts the session's values back on every way out, including a failed ASSERT. The
  // session is still there then, because the window is freed only later, in TearDown.
  struct TRestore {
    TTarvelSession* Session;
    std::uint8_t Retries;
    std::uint16_t Wait;
    ~TRestore() {
      Session->SetLockRetryCount(Retries);
      Session->SetLockWaitTime(Wait);
    }
  } restore{session, savedRetries, savedWait};
  Show();
  // The other user holds C0003: the edit is abandoned.
  Other("C0003").Edit();
  // Answers the message about the busy record by giving up. The other user's edit stays open until
  // the Cancel below, so the lock holds during the whole attempt.
  ui::testing::AnswerNextModal(ui::mrCancel);
  EditKey("C0003");
  EXPECT_EQ(Messages(), std::vector<std::string>{"El registro se encuentra actualmente en edición por otro "
                                                 "usuario.\nIntente mas tarde."});
  EXPECT_EQ(form->EditState, 0);
  other->Cancel();

  // Now the editor holds it: the other user cannot edit it until the
  // editor lets go.
  ui::testing::ClearShownMessages();
  EditKey("C0003");
  ASSERT_EQ(form->EditState, 2);
  EXPECT_EQ(Find<ui::TStatusBar>(*form, "fcStatusBar1")->PanelText(1), QStringLiteral("EDITAR"));
  EXPECT_EQ(name->text(), QStringLiteral("CLIENTE 3"));
  EXPECT_TRUE(name->isEnabled());
  EXPECT_FALSE(code->isEnabled()) << "the primary key is not edited";
  // The lock is taken when the edit starts, not when it is saved. It covers this record alone, as
  // the next check on C0004 shows.
  EXPECT_FALSE(OtherCanEdit("C0003"));
  EXPECT_TRUE(OtherCanEdit("C0004"));
  Picture("RecordCycle_edit");

  // Cancelling an edit without changes asks nothing and releases the lock.
  Click(2);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(form->EditState, 0);
  EXPECT_TRUE(OtherCanEdit("C0003"));

  // Navigation locks each record shown.
  EditKey("C0003");
  Click(1);
  EXPECT_EQ(name->text(), QStringLiteral("CLIENTE 4"));
  EXPECT_FALSE(OtherCanEdit("C0004"));
  Click(2);
  EXPECT_TRUE(OtherCanEdit("C0004"));
}

TEST_F(RecordCycleTest, AFieldInsideAGroupBoxIsEditableOnIncluirAndModificar) {
  // SetUp has already built the plain window. It is freed without questions first, and Make then
  // writes the layout again with the group box and renews the control pointers.
  form->setProperty("tag", shell::kCloseWithoutQuestions);
  form.reset();
  Make(true);
  // Makes sure that the name really landed in the group box; otherwise the checks below would pass
  // on the plain layout and prove nothing.
  ASSERT_EQ(name->parentWidget()->objectName(), QStringLiteral("Marco1"));
  Show();
  EXPECT_FALSE(name->isEnabled()) << "browsing";
  Click(5);
  EXPECT_TRUE(name->isEnabled()) << "Incluir";
  // In Qt a control inside a disabled parent counts as disabled, so the group box has to be
  // enabled along with the edit.
  EXPECT_TRUE(name->parentWidget()->isEnabled());
  Picture("RecordCycle_groupbox_include");
  Click(2);
  EXPECT_FALSE(name->isEnabled());
  PickNext("C0002");
  Click(6);
  ASSERT_EQ(form->EditState, 2);
  EXPECT_TRUE(name->isEnabled()) << "Modificar";
  EXPECT_EQ(name->text(), QStringLiteral("CLIENTE 2"));
  Click(2);
}

TEST_F(RecordCycleTest, CancellingAChangedEditAsks) {
  Show();
  struct Case {
    int Answer;
    int StateAfter;
  } cases[] = {{ui::mrNo, 2}, {ui::mrYes, 0}};
  // The order of the cases matters. Answering no leaves the edit open in state 2, so the second
  // pass does not call EditKey again but goes on with the same edit, which the yes then ends.
  for (const auto& c : cases) {
    ui::testing::ClearShownMessages();
    if (form->EditState == 0) EditKey("C0001");
    name->setText(QStringLiteral("OTRO NOMBRE"));
    ui::testing::AnswerNextModal(c.Answer);
    Click(2);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cancelar sin guardar los cambios ? "});
    EXPECT_EQ(form->EditState, c.StateAfter);
  }
  // Neither answer may store the new name.
  EXPECT_EQ(Row("C0001")->Name, "CLIENTE 1");
  EXPECT_EQ(form->MainTable->State(), data::TDataSetState::dsBrowse);
}

TEST_F(RecordCycleTest, ClosingWhileIncludingAsks) {
  Show();
  Click(5);
  ui::testing::AnswerNextModal(ui::mrNo);
  form->Close();
  // Gives the event loop a turn, so that work put off by the close is done before the checks.
  ui::testing::ProcessEvents();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Abandonar Incluir ? "});
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->EditState, 1);
  ui::testing::AnswerNextModal(ui::mrYes);
  form->Close();
  ui::testing::ProcessEvents();
  // The window object outlives its own close, which is why its state can still be read here. The
  // fixture frees it.
  EXPECT_EQ(form->EditState, 0);
}

TEST_F(RecordCycleTest, PicksFillTheHistoryAndADeletionRemovesItsEntry) {
  Show();
  // Each turn queues the pick, presses the edit button, which opens the picker, and cancels
  // without changes, so no question comes up. The pick stays in the history although the edit was
  // dropped.
  for (int n : {1, 2, 3}) {
    PickNext(Code(n));
    Click(6);
    ASSERT_EQ(form->EditState, 2) << n;
    EXPECT_EQ(name->text(), QString::fromStdString("CLIENTE " + std::to_string(n)));
    Click(2);
  }
  EXPECT_EQ(History(), (std::vector<std::string>{"C0001", "C0002", "C0003"}));
  // The drop-down runs alongside KeyHistory: the list keeps the keys, the drop-down the
  // descriptions, and the same position means the same record in both.
  EXPECT_EQ(Find<ui::TwwDBComboBox>(*form, "Url_Users")->count(), 3);
  EXPECT_EQ(Find<ui::TwwDBComboBox>(*form, "Url_Users")->currentText(), QStringLiteral("Cliente C0003"));
  // Picking one already there selects its entry.
  PickNext("C0002");
  Click(6);
  EXPECT_EQ(History().size(), 3u);
  // Positions count from 0, so 1 is C0002, the second entry, and no fourth one was added.
  EXPECT_EQ(Find<ui::TwwDBComboBox>(*form, "Url_Users")->ItemIndex(), 1);
  Click(2);

  // Choosing the first entry shows that record for editing.
  Find<ui::TwwDBComboBox>(*form, "Url_Users")->setCurrentIndex(0);
  // The selection went from 1 to 0, a real change; choosing the entry already selected would
  // signal nothing.
  ui::testing::ProcessEvents();
  EXPECT_EQ(form->EditState, 2);
  EXPECT_EQ(name->text(), QStringLiteral("CLIENTE 1"));
  Picture("RecordCycle_history");

  // Deleting it removes the record and its entry; the history shows its
  // first entry.
  ui::testing::AnswerNextModal(ui::mrYes);
  // C0001 is still open from the history choice, so no picker is needed here and the only answer
  // queued is for the confirmation.
  Click(7);
  // The list was never cleared in this test, so only the latest message is compared.
  EXPECT_EQ(Messages().back(), "Eliminar registro. Confirme su selección ?");
  EXPECT_FALSE(Row("C0001"));
  EXPECT_EQ(RecordCount(), 4);
  EXPECT_EQ(History(), (std::vector<std::string>{"C0002", "C0003"}));
  EXPECT_EQ(Find<ui::TwwDBComboBox>(*form, "Url_Users")->count(), 2);
  // Position 0 now means C0002. It is only selected, not opened, since the state checked next is
  // 0.
  EXPECT_EQ(Find<ui::TwwDBComboBox>(*form, "Url_Users")->ItemIndex(), 0);
  EXPECT_EQ(form->EditState, 0);

  // A refused deletion keeps the record.
  PickNext("C0004");
  // Two answers are waiting now and are used in order: with no record open, the delete button
  // first opens the picker, then asks for confirmation.
  ui::testing::AnswerNextModal(ui::mrNo);
  Click(7);
  EXPECT_TRUE(Row("C0004"));
  EXPECT_EQ(form->EditState, 0);
  EXPECT_TRUE(OtherCanEdit("C0004")) << "the lock of the refused deletion is released";
}

TEST_F(RecordCycleTest, BranchOfficeRightsDecideTheButtons) {
  // Role and rights record are global to the process; TearDown restores both.
  shell::BranchRole() = 2;
  auto& record = shell::HeadOfficeConfig();
  record.fill(0);
  // Fills positions 256 to 303 with the character '1', which grants a right. The numeric zeros
  // written before are not the character '0', which refuses one.
  for (std::size_t i = 256; i < 256 + 48; ++i) record[i] = '1';
  // Position 285 lies within the range just filled, so only this one right is withdrawn and the
  // buttons 5 and 6 stay enabled.
  record[256 + 5 + 24] = '0';  // clients may not be deleted
  // The buttons follow the rights only when the tool bar is reset, so the call is repeated after
  // each change below.
  form->ResetToolBar();
  EXPECT_TRUE(form->ToolButtonByTag(5)->isEnabled());
  EXPECT_TRUE(form->ToolButtonByTag(6)->isEnabled());
  EXPECT_FALSE(form->ToolButtonByTag(7)->isEnabled());
  EXPECT_FALSE(form->ArchivoItem(7)->Enabled()) << "the menu mirrors the button";
  EXPECT_TRUE(form->ArchivoItem(6)->Enabled());
  form->ModuleCode = "B";  // items: another position
  form->ResetToolBar();
  EXPECT_TRUE(form->ToolButtonByTag(7)->isEnabled());
  // Position 285 still holds '0' and the module is the clients' again, yet deletion is allowed:
  // with role 0 the rights record does not bind.
  shell::BranchRole() = 0;
  form->ModuleCode = "9";
  form->ResetToolBar();
  EXPECT_TRUE(form->ToolButtonByTag(7)->isEnabled());
}

TEST_F(RecordCycleTest, HiddenSaveButtonNeitherLocksNorWatches) {
  Show();
  // The button's visibility and SaveAllowed are separate settings, so the test changes both. The
  // record is still shown and the state is still 2, but nothing is held against other users.
  form->ToolButtonByTag(8)->setVisible(false);
  form->SaveAllowed = false;
  EditKey("C0002");
  EXPECT_EQ(form->EditState, 2);
  EXPECT_EQ(name->text(), QStringLiteral("CLIENTE 2"));
  EXPECT_TRUE(OtherCanEdit("C0002"));
  EXPECT_FALSE(form->TimerLoad->Enabled());
}

TEST_F(RecordCycleTest, InactivityOpensTheCountDownAndInputRestartsIt) {
  // Made before the edit starts the timer. Advancing it moves the time on without any real
  // waiting.
  ui::testing::TTestClock clock;
  Show();
  EditKey("C0002");
  ASSERT_TRUE(form->TimerLoad->Enabled());
  EXPECT_EQ(form->TimerLoad->Interval(), 300000);
  // One millisecond short of the five minutes.
  clock.Advance(299999);
  EXPECT_FALSE(shell::TimeOutForm());
  name->setFocus();
  QTest::keyClick(name, Qt::Key_X);  // a character restarts the count
  // The X was typed at 299999, so the count-down is now due at 599999 and this step stops at
  // 599998. The last millisecond opens it only because the arrow key does not restart the count;
  // had it done so, the due time would be 899998.
  clock.Advance(299999);
  EXPECT_FALSE(shell::TimeOutForm());
  QTest::keyClick(name, Qt::Key_Left);  // no character: no restart
  clock.Advance(1);
  ASSERT_TRUE(shell::TimeOutForm());
  EXPECT_TRUE(shell::TimeOutForm()->isVisible());
  ui::testing::SaveWindowPicture(*shell::TimeOutForm(), "RecordCycle_inactive");
  delete shell::TimeOutForm().data();
  // Ending the edit stops the watch and gives the messages back.
  ui::testing::AnswerNextModal(ui::mrYes);
  // The X typed earlier changed the name, so the cancel asks and needs the answer queued above.
  Click(2);
  EXPECT_FALSE(form->TimerLoad->Enabled());
  // The message hook belongs to the whole application and is held only while a window watches.
  EXPECT_FALSE(ui::Application()->OnMessage);
}

TEST_F(RecordCycleTest, AWindowFreedWhileItWatchesLeavesNoInputHook) {
  Show();
  EditKey("C0002");
  ASSERT_TRUE(form->TimerLoad->Enabled());
  ASSERT_TRUE(ui::Application()->OnMessage);
  // The edit is not cancelled first, so freeing the window has to remove the hook by itself.
  form->setProperty("tag", shell::kCloseWithoutQuestions);
  form.reset();
  EXPECT_FALSE(ui::Application()->OnMessage) << "the next input would reach the freed window";
}

TEST_F(RecordCycleTest, NavigationStopsAtTheEnds) {
  Show();
  EditKey("C0005");
  // The button is still enabled on the last record, as Click demands. It is the move that finds
  // nothing further which disables it and leaves C0005 in place.
  Click(1);
  EXPECT_EQ(name->text(), QStringLiteral("CLIENTE 5"));
  EXPECT_FALSE(form->ToolButtonByTag(1)->isEnabled()) << "no record after the last";
  EXPECT_FALSE(form->ArchivoItem(1)->Enabled());
  Click(0);
  EXPECT_EQ(name->text(), QStringLiteral("CLIENTE 4"));
  // Going back to C0004 makes a next record available again, so the button returns.
  EXPECT_TRUE(form->ToolButtonByTag(1)->isEnabled());
  EXPECT_EQ(form->EditState, 2);
  EXPECT_FALSE(OtherCanEdit("C0004"));
  EXPECT_TRUE(OtherCanEdit("C0005")) << "leaving a record releases its lock";
}

// A statistics window and a record printout as later subsystems register
// them: they note what the editor hands them.
class TFakeStatistics : public ui::TForm, public shell::IStatisticsWindow {
 public:
  using ui::TForm::TForm;
  // Static, because the window is created and freed within ShowStatistics and the test never gets
  // hold of the object. What it was given has to outlive it.
  static inline shell::TStatisticsSettings Given;
  void InitColumnas(const shell::TStatisticsSettings& Settings) override { Given = Settings; }
  std::vector<double> Values() const override {
    std::vector<double> v = Given.Values;
    // Changes the cell of year 2, row 16 and the last column, the highest of each, so the way back
    // has to cover the block up to its end.
    v[shell::StatisticsIndex(Given.LastColumn, 2, 16, Given.LastColumn)] = 99.5;
    return v;
  }
};

// Its static members outlive the window, so the test can read them after PrintRecord. Fail
// persists in the same way and has to be set back to false after use.
class TFakePrintout : public ui::TForm, public shell::IRecordPrintout {
 public:
  using ui::TForm::TForm;
  static inline std::string Title;
  static inline std::size_t Controls = 0;
  static inline bool Fail = false;
  void SetTitle(const std::string& T) override { Title = T; }
  void SetRecord(TTarvelTable*, const std::vector<shell::TRecordControl>& C) override { Controls = C.size(); }
  void RepGeneral() override {
    // This text differs from the one the test expects from PrintRecord, which shows that the
    // editor replaces the window's error with its own.
    if (Fail) throw shell::ErrorMessages("Error en el nombre de los campos.");
  }
};

TEST_F(RecordCycleTest, StatisticsAndPrintoutGoThroughTheirWindows) {
  // Not registered: the registry's message, nothing else happens.
  ui::testing::AnswerNextModal(ui::mrOk);
  form->ShowStatistics({.LastColumn = 3, .Mode = 0});
  EXPECT_EQ(Messages(), std::vector<std::string>{shell::kWindowNotAvailable});

  shell::RegisterWindow(shell::kStatisticsWindowClass, [](QWidget* owner) {
    return ui::TForm::Create<TFakeStatistics>(owner);
  });
  shell::RegisterWindow(shell::kRecordPrintoutClass, [](QWidget* owner) {
    return ui::TForm::Create<TFakePrintout>(owner);
  });
  // Empties both registrations however the test ends. The first part of this test needs the
  // statistics class unregistered, so one left behind by another test would break it.
  struct TUnregister {
    ~TUnregister() {
      shell::RegisterWindow(shell::kStatisticsWindowClass, {});
      shell::RegisterWindow(shell::kRecordPrintoutClass, {});
    }
  } unregister;
  // The editor keeps 17 rows a year and 21 columns a row, so this is position (17 + 2) * 21 + 3 =
  // 402.
  form->Statistics[(1 * 17 + 2) * 21 + 3] = 7.25;  // year 1, row 2, column 3
  form->RecordDescription = "C0001 ";
  ui::testing::AnswerNextModal([](QWidget& w) {
    // The record's description is appended as it stands, including its trailing blank.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ESTADISTICAS C0001 "));
    return ui::mrOk;
  });
  form->ShowStatistics({.LastColumn = 3, .Mode = 0});
  const auto& given = TFakeStatistics::Given;
  EXPECT_EQ(given.LastColumn, 3);
  // Columns run from 0 to LastColumn, so 3 means four titles.
  EXPECT_EQ(given.ColumnTitles, std::vector<std::string>(4, "Estadisticas"));
  EXPECT_EQ(given.CurrencyCaption, shell::SessionSettings().NombreMoneda);
  EXPECT_TRUE(given.Editable);
  // The window gets only the columns asked for: 3 years of 17 rows with 4 columns make 204 values.
  // The same cell therefore lies elsewhere than in the editor's own block, and the check below
  // uses the window's index.
  ASSERT_EQ(given.Values.size(), 3u * 17u * 4u);
  EXPECT_EQ(given.Values[shell::StatisticsIndex(3, 1, 2, 3)], 7.25);
  // Position (34 + 16) * 21 + 3 = 1053 of the editor's block, translated back from the window's
  // narrower one.
  EXPECT_EQ(form->Statistics[(2 * 17 + 16) * 21 + 3], 99.5) << "the window's values come back";
  // The window is gone once ShowStatistics returns, and the shared pointer has cleared.
  EXPECT_FALSE(TQuenzMainFormFiles::StatisticsWindow());
  ui::testing::AnswerNextModal(ui::mrOk);
  // The editor's rows end at column 20, so a request for 40 is cut down to that.
  form->ShowStatistics({.LastColumn = 40, .Mode = 0});
  EXPECT_EQ(TFakeStatistics::Given.LastColumn, 20) << "at most 20";

  TFakePrintout::Fail = false;
  form->PrintRecord();
  EXPECT_EQ(TFakePrintout::Title, "Archivo de Clientes");
  EXPECT_EQ(TFakePrintout::Controls, form->ControlList.size());
  TFakePrintout::Fail = true;
  // Caught by hand because the text is compared as well, down to its double blank; EXPECT_THROW
  // would check only the type.
  try {
    form->PrintRecord();
    ADD_FAILURE() << "no error";
  } catch (const shell::ErrorMessages& e) {
    EXPECT_EQ(std::string(e.what()),
              "La impresión no puede ser generada. Verifique que el dispositivo de impresión se encuentre  "
              "adecuadamente instalado.");
  }
  TFakePrintout::Fail = false;
}

TEST_F(RecordCycleTest, ASavedRecordKeepsItsStatisticsBlockAndShowsItAgain) {
  shell::TSistemaFiles sistema(nullptr);
  sistema.Connect(true);
  sistema.SistemaOpenFiles();
  shell::RegisterWindow(shell::kStatisticsWindowClass, [](QWidget* owner) {
    return ui::TForm::Create<TFakeStatistics>(owner);
  });
  struct TUnregister {
    ~TUnregister() { shell::RegisterWindow(shell::kStatisticsWindowClass, {}); }
  } unregister;
  // Together with the record's code this forms the key under which the block is stored, ("9",
  // "C0002") here.
  form->StatisticsType = "9";
  auto stored = [&]() -> std::vector<double> {
    TTarvelTable* fixed = sistema.FX_FIXED;
    // Refreshes first, so this handle sees what the editor has written through its own. A missing
    // row gives an empty vector.
    fixed->Refresh();
    if (!fixed->FindKey({TVariant("9"), TVariant("C0002")})) return {};
    return ReadStatisticsBlob(static_cast<data::TBlobField*>(fixed->FieldByName("FX_ESTADISTICA"))->AsBytes());
  };
  // There must be no row beforehand, or the later checks could pass on an old block.
  ASSERT_TRUE(stored().empty());
  const std::size_t at = (2 * 17 + 16) * 21 + 3;  // year 2, row 16, column 3: the fake window's change
  EditKey("C0002");
  ui::testing::AnswerNextModal(ui::mrOk);
  form->ShowStatistics({.LastColumn = 3, .Mode = 0});
  ASSERT_EQ(form->Statistics[at], 99.5);
  form->SaveRecord();
  const std::vector<double> block = stored();
  // The whole block is stored, not just the four columns that the window showed.
  ASSERT_EQ(block.size(), kStatValues);
  EXPECT_EQ(block[at], 99.5);
  // Another record shows its own (empty) block; this one its stored block.
  EditKey("C0003");
  // Opening a record has to replace the block left from the one before, even if the new one has
  // none stored; otherwise C0003 would show the 99.5 of C0002.
  EXPECT_EQ(form->Statistics[at], 0.0);
  form->CancelEdit(250);
  EditKey("C0002");
  EXPECT_EQ(form->Statistics[at], 99.5);
  ui::testing::AnswerNextModal(ui::mrOk);
  form->ShowStatistics({.LastColumn = 3, .Mode = 0});
  // The value has now gone from the window to the editor, into the table, and through a newly
  // opened record back to the window.
  EXPECT_EQ(TFakeStatistics::Given.Values[shell::StatisticsIndex(3, 2, 16, 3)], 99.5);
}

// The same cycle through a database server process: the company row names
// the server and the editor's tables are opened through its databases.
class RecordCycleRemoteTest : public RecordCycleTest {
 protected:
  // The base set-up makes the files and a local window first. That window and the configuration
  // table are let go before the server starts on the same folder, and both are opened again
  // through it.
  void SetUp() override {
    RecordCycleTest::SetUp();
    form.reset();
    config.Close();
    server = std::make_unique<shell::testing::TServedCompany>(Base(), "Editor");
    const std::string system = Base() + shell::FolderSettings().DirectorioSistema;
    files = std::make_unique<shell::TSistemaFiles>(nullptr);
    // A failed ASSERT inside a helper only leaves the helper, so the wrapper is needed to stop the
    // set-up as well.
    ASSERT_NO_FATAL_FAILURE(shell::testing::PointCompanyAt(*files, server->MainPort(),
                                                           tarvel::testing::TTestServerHost::kAdminName,
                                                           tarvel::testing::TTestServerHost::kAdminPassword, 60));
    files->Connect(true);
    // Without this check a fall-back to local files would let the test pass without ever using the
    // server.
    ASSERT_TRUE(shell::DataSettings().ConexionRemota);
    files->OpenTable(&config, "Sclientesconfig.DAT", system, files->k7DataBaseII, true);
    // With files set, Open now takes the server's branch, for the editor's table and for the
    // handles of Row and RecordCount alike.
    Make();
    ASSERT_EQ(form->MainTable->SessionName(), files->k7SessionComponent->SessionName());
  }
  // Goes from the users to what they use: window, configuration table, data module, and only then
  // the server. The base TearDown then finds form empty and skips it.
  void TearDown() override {
    if (form) {
      form->setProperty("tag", shell::kCloseWithoutQuestions);
      form.reset();
    }
    config.Close();
    files.reset();
    server.reset();
    RecordCycleTest::TearDown();
  }
  std::unique_ptr<shell::testing::TServedCompany> server;
};

TEST_F(RecordCycleRemoteTest, IncludeEditAndDeleteThroughTheServer) {
  Show();
  Click(5);
  code->setText(QStringLiteral("C0300"));
  name->setText(QStringLiteral("REMOTO"));
  quantity->setText(QStringLiteral("0"));
  discount->setText(QStringLiteral("3%"));
  Click(8);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  ASSERT_TRUE(Row("C0300"));
  // The minimum and the percentage flag must come out as they do with local files: "0" is stored
  // as 1, and "3%" sets the flag.
  EXPECT_EQ(Row("C0300")->Quantity, 1);
  EXPECT_TRUE(Row("C0300")->Percent);
  Click(2);

  EditKey("C0300");
  ASSERT_EQ(form->EditState, 2);
  EXPECT_EQ(name->text(), QStringLiteral("REMOTO"));
  EXPECT_EQ(discount->text(), QStringLiteral("3,00%"));
  name->setText(QStringLiteral("REMOTO 2"));
  Click(8);
  EXPECT_EQ(Row("C0300")->Name, "REMOTO 2");
  EXPECT_TRUE(Row("C0300")->Percent);

  // No record is open after the save, so the picker's answer is queued ahead of the one for the
  // confirmation.
  PickNext("C0300");
  ui::testing::AnswerNextModal(ui::mrYes);
  Click(7);
  EXPECT_FALSE(Row("C0300"));
  EXPECT_EQ(RecordCount(), 5);
}

// ---- pictures

class RecordPicturesTest : public RecordCycleTest {
 protected:
  // Written with backslashes, like the other company paths, and turned into the system's own form.
  std::string ImagesFolder() { return os::NativePathFromUtf8(DataFolder() + "IMAGENES\\CLIENTES\\"); }
  void MakeImagesFolder() { QDir().mkpath(QString::fromStdString(ImagesFolder())); }
  void WriteFile(const std::string& Path, const std::string& Bytes) {
    // Creates the folders on the way, as some tests write below folders that do not exist yet.
    fs::create_directories(fs::path(Path).parent_path());
    QFile f(QString::fromStdString(Path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes.data(), static_cast<qint64>(Bytes.size()));
  }
  // Gives the record's picture as the picture editor does.
  void SetPicture(const std::string& Bytes, const char* Extension) {
    ASSERT_TRUE(picture->LoadFromBytes(Bytes, QString::fromLatin1(Extension)));
    form->FindNewControl("FC_FOTO")->ShownText = "1";
  }
};

TEST_F(RecordPicturesTest, WithoutTheImagesFolderPicturesLiveInTheRecord) {
  Show();
  EditKey("C0002");
  EXPECT_TRUE(picture->Empty());
  SetPicture(PictureBytes("BMP", Qt::red), ".bmp");
  Click(8);
  const std::string stored = Row("C0002")->Picture;
  EXPECT_FALSE(stored.empty());
  EditKey("C0002");
  EXPECT_FALSE(picture->Empty());
  EXPECT_EQ(picture->Picture().pixelColor(0, 0), QColor(Qt::red));
  // The spelling tells the source apart: ".Bmp" for a picture read from the record, ".BMP" for one
  // read from a file.
  EXPECT_EQ(form->FindNewControl("FC_FOTO")->ImageExt, ".Bmp");
  Picture("RecordPictures_blob");
  Click(2);
  // Saving must not create the folder, because its mere presence moves the pictures out of the
  // records.
  EXPECT_FALSE(fs::exists(ImagesFolder()));
}

TEST_F(RecordPicturesTest, WithTheImagesFolderPicturesLiveInFiles) {
  MakeImagesFolder();
  Show();
  // A ".JPG" file is found when there is no ".BMP".
  WriteFile(ImagesFolder() + "FC_FOTOC0002.JPG", PictureBytes("JPG", Qt::blue));
  // The file's name is the field's name followed by the key and the extension: FC_FOTO, C0002 and
  // .JPG.
  EditKey("C0002");
  EXPECT_FALSE(picture->Empty());
  EXPECT_EQ(form->FindNewControl("FC_FOTO")->ImageExt, ".JPG");
  Click(2);

  // A picture given while editing goes to its file; the record keeps none.
  EditKey("C0003");
  SetPicture(PictureBytes("BMP", Qt::green), ".bmp");
  Click(8);
  EXPECT_TRUE(fs::exists(ImagesFolder() + "FC_FOTOC0003.BMP"));
  // Otherwise the picture would be kept twice and the two copies could drift apart.
  EXPECT_EQ(Row("C0003")->Picture, "");
  EditKey("C0003");
  EXPECT_EQ(form->FindNewControl("FC_FOTO")->ImageExt, ".BMP");
  EXPECT_EQ(picture->Picture().pixelColor(0, 0), QColor(Qt::green));
  Click(2);

  // Deleting the records removes their files.
  WriteFile(ImagesFolder() + "FC_FOTOC0003.jpg", PictureBytes("JPG", Qt::blue));
  // C0003 now has two files, its .BMP and a .jpg in small letters, which is a different name from
  // .JPG where the file system tells case apart. The deletion has to remove both.
  for (const char* key : {"C0002", "C0003"}) {
    PickNext(key);
    ui::testing::AnswerNextModal(ui::mrYes);
    Click(7);
    EXPECT_FALSE(Row(key)) << key;
  }
  EXPECT_FALSE(fs::exists(ImagesFolder() + "FC_FOTOC0002.JPG"));
  EXPECT_FALSE(fs::exists(ImagesFolder() + "FC_FOTOC0003.BMP"));
  EXPECT_FALSE(fs::exists(ImagesFolder() + "FC_FOTOC0003.jpg"));
}

TEST_F(RecordPicturesTest, AKeyThatCouldLeaveTheFolderTouchesNothing) {
  MakeImagesFolder();
  {
    // The block closes this handle before the window goes on. The record is added after the window
    // was built, hence the Refresh that follows.
    TTarvelTable t(nullptr);
    t.SetDatabaseName(DataFolder());
    t.SetTableName("Sclientes.DAT");
    t.Open();
    t.AppendRecord({TVariant("..\\x"), TVariant("ESCAPE"), TVariant(1), TVariant(0.0), TVariant(false),
                    TVariant(1), TVariant(false), TVariant::Null()});
  }
  form->MainTable->Refresh();
  // Files where the key's name would reach.
  const std::string outside = os::NativePathFromUtf8(DataFolder() + "IMAGENES\\CLIENTES\\FC_FOTO..\\x.BMP");
  // Shows where the two dots would lead if followed: one level up, out of CLIENTES.
  const std::string above = os::NativePathFromUtf8(DataFolder() + "IMAGENES\\x.jpg");
  WriteFile(outside, PictureBytes("BMP", Qt::red));
  WriteFile(above, PictureBytes("JPG", Qt::red));
  Show();
  EditKey("..\\x");
  // The record itself can be edited as usual; only its picture files are left alone.
  ASSERT_EQ(form->EditState, 2);
  EXPECT_TRUE(picture->Empty()) << "nothing is read";
  SetPicture(PictureBytes("BMP", Qt::green), ".bmp");
  Click(8);
  EXPECT_EQ(PictureBytes("BMP", Qt::red).size(), fs::file_size(outside)) << "nothing is written";
  PickNext("..\\x");
  ui::testing::AnswerNextModal(ui::mrYes);
  Click(7);
  // The record goes although its key names no usable file, so the refusal does not hold up the
  // deletion.
  EXPECT_FALSE(Row("..\\x"));
  EXPECT_TRUE(fs::exists(outside)) << "nothing is deleted";
  EXPECT_TRUE(fs::exists(above));
}

}  // namespace
}  // namespace tarvel::records
