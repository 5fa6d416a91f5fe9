// The user-defined fields window on a copy of the demo company whose
// clients table holds 500 records: new fields numbered, added to the
// table, described in its field configuration table and reached by its
// record editor; the system parameters held by another session; a failed
// alteration; the sweep of stale work-table copies.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/config/ui/ConfigWindows.h"
#include "app/config/ui/QuenzConfigFilesNewForm.h"
#include "app/records/ui/EditorFixture_testutil.h"
#include "app/records/ui/QuenzMainFileLoadForm.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/EForm.h"
#include "engine/components/TarvelDefs.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/PathText.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::config {
namespace {

namespace fs = std::filesystem;
using data::TVariant;
using ui::testing::AnswerNextModal;

// Both numbers are positions in ComboFiles; the first test checks the captions found there, so a
// reordered list fails in that test before the others mislead.
constexpr int kClients = 4;      // the list's entry of the clients
constexpr int kAuthorised = 0;  // of the authorised persons

// Builds the data modules and the window by hand for each test and takes them down in reverse
// order. The tests drive the window through its named controls, then judge the result by opening
// the stored tables themselves instead of trusting what the window shows.
class UserFieldsTest : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    UseDemoClients(500);
    // The program runs in the installation folder: the session's private
    // folder and the local folder are named relative to it.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    FSavedFolder = cwd;
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    ui::testing::EnsureApplication();
    shell::InstallShellMessageDialogs();
    // Messages and queued answers outlive a single test. Shown() searches the whole list, so a
    // message left by an earlier test could satisfy a later expectation.
    ui::testing::ClearShownMessages();
    ui::testing::ClearModalAnswers();
    // The session settings and the user are shared by the whole program. They are copied before
    // UserCode is changed, and TearDown puts the copies back.
    FSession = shell::SessionSettings();
    FUser = shell::SessionUser();
    shell::SessionUser().UserCode = "1";
    bancos = std::make_unique<shell::TBancosFiles>(nullptr);
    clientes = std::make_unique<shell::TClientesFiles>(nullptr);
    inventario = std::make_unique<shell::TInventarioFiles>(nullptr);
    menus = std::make_unique<shell::TMenuDataModule>();
    // The program-wide pointer only borrows the module; menus owns it, which is why TearDown
    // clears the pointer before it destroys the object.
    shell::MenuDataModule() = menus.get();
    proveedores = std::make_unique<shell::TProveedoresFiles>(nullptr);
    sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
    trans = std::make_unique<shell::TDataModuleTrans>(nullptr);
    // The system files are opened before the window exists. The save tests later expect
    // F_CONFIGINIT to be active again, which has meaning only because it was active at the start.
    sistema->Connect(true);
    sistema->SistemaOpenFiles();
    RegisterConfigWindows();
    form.reset(ui::TForm::Create<TQuenzConfigFilesNewForm>(nullptr));
    form->Show();
  }
  void TearDown() override {
    // The window goes first, while the data modules it was working with still exist, and the
    // pending events are run before those modules go too.
    form.reset();
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    trans.reset();
    sistema.reset();
    proveedores.reset();
    shell::MenuDataModule() = nullptr;
    menus.reset();
    inventario.reset();
    clientes.reset();
    bancos.reset();
    shell::SessionSettings() = FSession;
    shell::SessionUser() = FUser;
    // An EXPECT and not an ASSERT, so that the base fixture's own TearDown still runs if the
    // folder cannot be changed.
    EXPECT_EQ(::chdir(FSavedFolder.c_str()), 0);
    DemoCompanyFixture::TearDown();
  }
  std::string DataFolder() const { return Base() + shell::FolderSettings().DirectorioDatos; }
  std::string ConfigFolder() const { return Base() + shell::FolderSettings().DirectorioSistema; }

  // ChooseItem selects by text, so the position is first turned into the entry's caption, trailing
  // blank included, as in "CLIENTES ".
  void Choose(int Index) {
    ui::testing::ChooseItem(*form, "ComboFiles", ui::testing::Find<QComboBox>(*form, "ComboFiles")->itemText(Index));
  }
  // Fills the entry page and accepts it. This only adds to the window's list of entries; the
  // tables stay as they are until Save. The title "Color" gives the prompt "Indique Color".
  void Describe(const QString& Title, const QString& Type) {
    ui::testing::Find<ui::TQuenzEdit>(*form, "EditTitulo")->setText(Title);
    ui::testing::Find<ui::TQuenzEdit>(*form, "EditMensaje")->setText("Indique " + Title);
    ui::testing::Find<QComboBox>(*form, "ComboFIeld")->setCurrentText(Type);
    ui::testing::Find<QPushButton>(*form, "B_Aceptar001")->click();
  }
  // "&Grabar", going on past the warning; Done answers what follows.
  void Save(int More = 1) {
    // Answers are used up in the order they are queued, so the No for the warning has to come
    // first. With the default More the queue is No, then OK for the one message that closes the
    // run, be it success or refusal.
    AnswerNextModal(ui::mrNo);
    for (int i = 0; i < More; ++i) AnswerNextModal(ui::mrOk);
    ui::testing::Find<QPushButton>(*form, "B_Grabar012")->click();
  }
  // The configuration rows of a table whose names start with "ZZCAMPO_".
  std::vector<std::string> UserRows(const std::string& Config) {
    // Answers "name:type" for each user field, in the order the table delivers its rows. The gap
    // test depends on that order being by name: it expects number 002 between 001 and 003 although
    // 002 was stored last.
    TTarvelTable t(nullptr);
    t.SetDatabaseName(ConfigFolder());
    t.SetTableName(Config + ".DAT");
    t.Open();
    std::vector<std::string> names;
    for (t.First(); !t.Eof(); t.Next()) {
      const std::string name = t.FieldByName("FS_CAMPO")->AsString();
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test; a name that merely contains the text is passed over.
      if (name.rfind("ZZCAMPO_", 0) == 0) names.push_back(name + ":" + t.FieldByName("FS_TIPO")->AsString());
    }
    return names;
  }
  // Puts a row in the configuration table alone and leaves the data table unaltered, which lets a
  // test mark a number as taken without adding the field.
  void AddConfigRow(const std::string& Config, const std::string& Name) {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(ConfigFolder());
    t.SetTableName(Config + ".DAT");
    t.Open();
    t.Append();
    t.FieldByName("FS_CAMPO")->SetAsString(Name);
    t.FieldByName("FS_TIPO")->SetAsString("Alfanumerico");
    t.Post();
  }
  // The clients table's definitions as stored.
  TTarvelTable& Clients() {
    // Each call replaces the table object with a newly opened one, so the definitions are read
    // again after a save. A reference from an earlier call is dead from here on.
    clients_.reset(new TTarvelTable(nullptr));
    clients_->SetDatabaseName(DataFolder());
    clients_->SetTableName("Sclientes.DAT");
    clients_->Open();
    return *clients_;
  }
  void SavePicture(QWidget& Window, const QString& Name) {
    // The picture is saved from the folder the test program was started in. The second change of
    // folder is as necessary as the first, because the session's folders are named relative to the
    // demo folder.
    ASSERT_EQ(::chdir(FSavedFolder.c_str()), 0);
    ui::testing::SaveWindowPicture(Window, Name);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  }
  // The files of the folder whose name before the extension is Stem
  // (letter case ignored).
  static int Stems(const fs::path& Folder, const std::string& Stem) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(Folder)) {
      // Only the last extension is dropped: "SAuto.DAT" counts as "sauto", while "SAuto001.tmp"
      // becomes "sauto001" and does not. Stem must be passed already folded, since only the file's
      // name is folded here.
      std::string s = entry.path().stem().string();
      for (char& c : s) c = os::FoldedAscii(c);
      if (s == Stem) ++n;
    }
    return n;
  }
  // Compares whole texts, not parts of them, against every message recorded since SetUp emptied
  // the list.
  bool Shown(const std::string& Text) {
    for (const auto& m : ui::testing::ShownMessages())
      if (m.Text.toStdString() == Text) return true;
    return false;
  }

  std::unique_ptr<shell::TSistemaFiles> sistema;
  std::unique_ptr<shell::TBancosFiles> bancos;
  std::unique_ptr<shell::TClientesFiles> clientes;
  std::unique_ptr<shell::TProveedoresFiles> proveedores;
  std::unique_ptr<shell::TInventarioFiles> inventario;
  std::unique_ptr<shell::TDataModuleTrans> trans;
  std::unique_ptr<shell::TMenuDataModule> menus;
  ui::TFormPtr<TQuenzConfigFilesNewForm> form;
  std::unique_ptr<TTarvelTable> clients_;

 private:
  shell::TSessionSettings FSession;
  shell::TSessionUser FUser;
  std::string FSavedFolder;
};

// Adds two fields in one run and follows them from the entry page to the stored tables. The
// refused entry must not use up a number, so exactly 001 and 002 are expected, in the order of
// entry.
TEST_F(UserFieldsTest, NewFieldsTakeConsecutiveNumbersAndKeepTheRecords) {
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "ComboFiles")->count(), 12);
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "ComboFiles")->itemText(kClients), "CLIENTES ");
  EXPECT_EQ(ui::testing::Find<QComboBox>(*form, "ComboFiles")->itemText(kAuthorised), "AUTORIZADOS ");
  Choose(kClients);
  EXPECT_TRUE(ui::testing::Find<QTreeWidget>(*form, "ListaFields")->isEnabled());
  EXPECT_GT(ui::testing::Find<QTreeWidget>(*form, "ListaFields")->topLevelItemCount(), 5);
  ui::testing::Find<QPushButton>(*form, "B_Incluir009")->click();
  EXPECT_EQ(ui::testing::Find<QStackedWidget>(*form, "Paginas")->currentWidget(), ui::testing::Find<QWidget>(*form, "TabEntrada"));
  Describe("Color", "Alfanumerico");
  Describe("Peso", "Numerico");
  Describe("", "Fecha");  // an empty title adds nothing
  SavePicture(*form, "QuenzConfigFilesNewForm_entry");
  // Leaving the entry page does not discard the entries accepted so far: the save button must be
  // enabled afterwards.
  ui::testing::Find<QPushButton>(*form, "B_Cancelar002")->click();
  SavePicture(*form, "QuenzConfigFilesNewForm_list");
  ASSERT_TRUE(ui::testing::Find<QPushButton>(*form, "B_Grabar012")->isEnabled());
  Save();
  EXPECT_TRUE(Shown("Proceso concluido con éxito."));
  // Saving must hand back what it took: the program-wide flag for exclusive opening is off again
  // and the configuration table open, or the rest of the program would go on under the wrong
  // conditions.
  EXPECT_FALSE(shell::DataSettings().AperturaExclusiva);
  EXPECT_TRUE(sistema->F_CONFIGINIT->Active());
  EXPECT_EQ(UserRows("Sclientesconfig"), (std::vector<std::string>{"ZZCAMPO_001:Alfanumerico", "ZZCAMPO_002:Numerico"}));
  TTarvelTable& t = Clients();
  EXPECT_EQ(t.RecordCount(), 504);  // the 500 filled and the demo's own four
  ASSERT_NE(t.FindField("ZZCAMPO_001"), nullptr);
  ASSERT_NE(t.FindField("ZZCAMPO_002"), nullptr);
  EXPECT_EQ(t.FieldByName("ZZCAMPO_001")->DataType(), data::ftString);
  EXPECT_EQ(t.FieldByName("ZZCAMPO_001")->Size(), 60);
  // A record that was there before the alteration keeps its data and holds null in the new field,
  // not an empty text.
  t.Last();
  EXPECT_TRUE(t.FieldByName("ZZCAMPO_001")->IsNull());
  EXPECT_EQ(t.FieldByName("FC_CODIGO")->AsString(), "CL0004");
}

// Numbers 001 and 003 are taken before the window is used, so the next field has to become 002 and
// not 004. The two rows have no matching fields in the clients table, so the configuration rows
// alone must be enough to mark a number as taken.
TEST_F(UserFieldsTest, TheNextFreeNumberFillsAGapAndAutoIncrementIsOffered) {
  AddConfigRow("Sclientesconfig", "ZZCAMPO_001");
  AddConfigRow("Sclientesconfig", "ZZCAMPO_003");
  Choose(kClients);
  ui::testing::Find<QPushButton>(*form, "B_Incluir009")->click();
  Describe("Contador", "AutoIncrementado");
  Save();
  EXPECT_EQ(UserRows("Sclientesconfig"),
            (std::vector<std::string>{"ZZCAMPO_001:Alfanumerico", "ZZCAMPO_002:AutoIncrementado",
                                      "ZZCAMPO_003:Alfanumerico"}));
  EXPECT_EQ(Clients().FieldByName("ZZCAMPO_002")->DataType(), data::ftAutoInc);
}

TEST_F(UserFieldsTest, ListRulesAskBeforeDuplicatesDeletionsAndLeaving) {
  Choose(kClients);
  ui::testing::Find<QPushButton>(*form, "B_Incluir009")->click();
  Describe("Color", "Alfanumerico");
  AnswerNextModal(ui::mrYes);  // "Ya existe ...": cancel
  // Differs from the first title only in letter case, which must still count as a duplicate. The
  // Yes queued above means cancel, so this entry is not added.
  Describe("COLOR", "Alfanumerico");
  EXPECT_TRUE(ui::testing::ShownMessages().back().Text.startsWith("Ya existe un campo con este titulo <COLOR>."));
  ui::testing::ClickControl(*form, "B_Cancelar002");
  // New entries stand after the existing fields. As the duplicate was refused, the last row is
  // "Color", and bold type marks it as not yet saved.
  const int last = ui::testing::Find<QTreeWidget>(*form, "ListaFields")->topLevelItemCount() - 1;
  EXPECT_EQ(form->Entries.back().Title, "Color");
  EXPECT_TRUE(ui::testing::Find<QTreeWidget>(*form, "ListaFields")->topLevelItem(last)->font(0).bold());
  // An existing field cannot be deleted.
  ui::testing::Find<QTreeWidget>(*form, "ListaFields")->setCurrentItem(ui::testing::Find<QTreeWidget>(*form, "ListaFields")->topLevelItem(1));
  // Queued for the refusal message. Row 1, selected above, is a field the table already has.
  AnswerNextModal(ui::mrOk);
  ui::testing::Find<QPushButton>(*form, "B_Borrar010")->click();
  EXPECT_TRUE(Shown("Solamente los campos nuevos pueden ser borrados."));
  // Leaving asks while new entries exist.
  AnswerNextModal(ui::mrNo);
  ui::testing::Find<QPushButton>(*form, "B_Salir005")->click();
  EXPECT_TRUE(Shown("Salir sin guardar los cambios. Confirme su selección."));
  EXPECT_TRUE(form->isVisible());
  // The same button now works, because the last row is a new entry; this time the Yes confirms the
  // deletion.
  ui::testing::Find<QTreeWidget>(*form, "ListaFields")->setCurrentItem(ui::testing::Find<QTreeWidget>(*form, "ListaFields")->topLevelItem(last));
  AnswerNextModal(ui::mrYes);
  ui::testing::Find<QPushButton>(*form, "B_Borrar010")->click();
  // With its only new entry gone the window has nothing to save, so the button is disabled again.
  // The configuration table is still without user rows, as nothing was ever saved.
  EXPECT_FALSE(form->HasNewEntries());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(*form, "B_Grabar012")->isEnabled());
  EXPECT_TRUE(UserRows("Sclientesconfig").empty());
}

// A second engine session keeps SSistema.DAT open, so the save cannot have the system parameters
// to itself. It must stop before it changes anything: neither a configuration row nor a field in
// the clients table may appear.
TEST_F(UserFieldsTest, AnotherSessionHoldingTheSystemParametersChangesNothing) {
  TTarvelSession session(nullptr);
  // The table below joins this session by name, so the session has to carry the name first. Under
  // the window's own session the open table would not stand for another user.
  session.SetSessionName("OtraSesion");
  TTarvelTable held(nullptr);
  held.SetSessionName("OtraSesion");
  held.SetDatabaseName(DataFolder());
  held.SetTableName("SSistema.DAT");
  held.Open();
  Choose(kClients);
  ui::testing::Find<QPushButton>(*form, "B_Incluir009")->click();
  Describe("Color", "Alfanumerico");
  // The single OK queued by default answers the "in use" message here, since the success message
  // does not come.
  Save();
  EXPECT_TRUE(Shown(kSystemInUse));
  EXPECT_FALSE(Shown("Proceso concluido con éxito."));
  EXPECT_FALSE(shell::DataSettings().AperturaExclusiva);
  EXPECT_TRUE(UserRows("Sclientesconfig").empty());
  EXPECT_EQ(Clients().FindField("ZZCAMPO_001"), nullptr);
}

// Here the system parameters are free and the save gets as far as the alteration itself, which
// fails. The configuration table must not describe a field that the clients table never received.
TEST_F(UserFieldsTest, AFailedAlterationLeavesNoNewConfigurationRow) {
  // Another session keeps the clients open: the alteration cannot take them.
  TTarvelSession session(nullptr);
  session.SetSessionName("OtraSesion");
  TTarvelTable held(nullptr);
  held.SetSessionName("OtraSesion");
  held.SetDatabaseName(DataFolder());
  held.SetTableName("Sclientes.DAT");
  held.Open();
  Choose(kClients);
  ui::testing::Find<QPushButton>(*form, "B_Incluir009")->click();
  Describe("Color", "Alfanumerico");
  ui::testing::ClickControl(*form, "B_Cancelar002");
  AnswerNextModal(ui::mrNo);
  AnswerNextModal(ui::mrOk);  // the program-wide handler's dialog
  ui::testing::Find<QPushButton>(*form, "B_Grabar012")->click();
  ASSERT_FALSE(ui::testing::ShownMessages().empty());
  // The engine's error went on to the handler.
  EXPECT_TRUE(ui::testing::ShownMessages().back().Text.contains("11013"))
      << ui::testing::ShownMessages().back().Text.toStdString();
  // The failing path has to restore the same state as the successful one: no new row, exclusive
  // opening off and the configuration table open again.
  EXPECT_TRUE(UserRows("Sclientesconfig").empty());
  EXPECT_FALSE(shell::DataSettings().AperturaExclusiva);
  EXPECT_TRUE(sistema->F_CONFIGINIT->Active());
  held.Close();
  EXPECT_EQ(Clients().FindField("ZZCAMPO_001"), nullptr);
}

// Follows a new field to its use: saved by the window, filled in one record, placed on a
// user-defined layout and finally read from the control that the record editor builds for it.
TEST_F(UserFieldsTest, ANewFieldShowsInItsTablesRecordEditor) {
  Choose(kClients);
  ui::testing::Find<QPushButton>(*form, "B_Incluir009")->click();
  Describe("Color", "Alfanumerico");
  Save();
  {
    TTarvelTable& t = Clients();
    // The first record is the one the editor is asked for below by the code C000001, so the value
    // stored here must be the value shown there.
    t.First();
    t.Edit();
    t.FieldByName("ZZCAMPO_001")->SetAsString("Rojo");
    t.Post();
    t.Close();
  }
  // The user's layout of the clients' form places the new field.
  records::testing::WriteCp1252Lines(
      Base() + shell::FolderSettings().DirectorioFormas + "SCUSER041.SYS",
      records::testing::ClientsEditorLayout({records::testing::LayoutControl("TQuenzEdit", 10, "EditCodigo", "FC_CODIGO"),
                                             records::testing::LayoutControl("TQuenzEdit", 40, "EditColor", "ZZCAMPO_001")}));
  clientes->ClientesConfigOpenFiles();
  ui::TFormPtr<records::TQuenzMainFileLoadForm> editor(ui::TForm::Create<records::TQuenzMainFileLoadForm>(nullptr));
  QString shown;
  // Queued before Dispatch, which does not return until the editor's dialog is closed. The control
  // is read while the dialog is still open, and its text is kept for the comparison afterwards.
  AnswerNextModal([&](QWidget& w) {
    shown = ui::testing::Find<QLineEdit>(w, "EditColor")->text();
    SavePicture(w, "UserField_in_editor");
    return ui::mrOk;
  });
  editor->Dispatch("9", "C000001");
  clientes->ClientesConfigCloseFiles();
  EXPECT_TRUE(editor->RecordShown);
  EXPECT_EQ(shown, "Rojo");
}

// The name "sautorizados" itself begins with "sauto", so a sweep that went by the beginning of the
// name alone would delete the real table along with the stale copies.
TEST_F(UserFieldsTest, TheSweepKeepsTheAuthorisedPersonsTable) {
  // The local folder is the data folder; beside the authorised persons
  // lie the sales program's work table SAuto and stale copies of it.
  shell::FolderSettings().DirectorioLocal = shell::FolderSettings().DirectorioDatos;
  const fs::path data = os::NativePathFromUtf8(DataFolder());
  // Gives the work table the same set of files as the real one, extension by extension. The copies
  // have the stem "sauto", so they fail the test below even if the running iteration comes across
  // them.
  for (const auto& entry : fs::directory_iterator(data)) {
    std::string stem = entry.path().stem().string();
    for (char& c : stem) c = os::FoldedAscii(c);
    if (stem == "sautorizados") fs::copy_file(entry.path(), data / ("SAuto" + entry.path().extension().string()));
  }
  // One name ends in digits and the other in a letter, with different case and extension, so the
  // sweep must recognise both forms. Their content is no valid table and need not be.
  for (const char* stale : {"SAuto001.tmp", "sautoX.DAT"}) std::ofstream(data / stale) << "x";
  Choose(kAuthorised);
  ui::testing::Find<QPushButton>(*form, "B_Incluir009")->click();
  Describe("Parentesco", "Alfanumerico");
  Save();
  EXPECT_TRUE(Shown("Proceso concluido con éxito."));
  // The real table must have kept at least two files, and the work table must have as many as the
  // real one, which shows that neither lost a part.
  const int files = Stems(data, "sautorizados");
  EXPECT_GE(files, 2);
  EXPECT_EQ(Stems(data, "sauto"), files);
  EXPECT_FALSE(fs::exists(data / "SAuto001.tmp"));
  EXPECT_FALSE(fs::exists(data / "sautoX.DAT"));
  EXPECT_EQ(UserRows("Sautorizadosconfig"), std::vector<std::string>{"ZZCAMPO_001:Alfanumerico"});
  // The work table has to receive the new field as well, so that its structure still matches the
  // table it was copied from.
  for (const char* table : {"Sautorizados.DAT", "SAuto.DAT"}) {
    SCOPED_TRACE(table);
    TTarvelTable t(nullptr);
    t.SetDatabaseName(DataFolder());
    t.SetTableName(table);
    t.Open();
    EXPECT_NE(t.FindField("ZZCAMPO_001"), nullptr) << table;
  }
}

}  // namespace
}  // namespace tarvel::config
