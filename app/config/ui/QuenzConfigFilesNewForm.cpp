/*
 * Queues new fields for a chosen table in memory and writes them in one pass on save. Picking a
 * table opens its configuration table briefly, copies the rows into Entries and ListaFields, and
 * closes it again; the entry page then appends to both. B_GrabarClick hands over to SaveFields,
 * which takes the system table, lets Restructure apply the new entries and, for tables with a
 * companion, clears old local copies. Two index matches hold this together: the row in ListaFields
 * is the index in Entries, and the ComboFiles position is the index in UserFieldTables(). Opened
 * tables and the exclusive flag are put back by destructors, so early returns and exceptions are
 * covered.
 */
#include "app/config/ui/QuenzConfigFilesNewForm.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/config/core/UserFieldRules.h"
#include "app/config/ui/MenuCaptions.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_TQuenzConfigFilesNewForm.h"

namespace tarvel::config {

namespace {

namespace fs = std::filesystem;

QString FromUtf8Text(const std::string& s) { return QString::fromStdString(s); }
std::string ToUtf8Text(const QString& s) { return s.toStdString(); }

// Folds ASCII letters only; the bytes of accented UTF-8 letters pass unchanged. "Zona" and "ZONA"
// therefore compare equal, while "Código" becomes "CóDIGO" and differs from "CÓDIGO".
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The data module of a table of the list: its configuration tables' open
// and close routines and the chosen configuration table.
struct TModuleConfig {
  // Both stay empty when no module matches, and calling an empty std::function throws, so test
  // Table before building a TConfigOpen.
  std::function<void()> Open, Close;
  TTarvelTable* Table = nullptr;
};

// Finds the owner of a configuration table by its component name. Each branch needs its data
// module to exist as well as the name to match; otherwise the result keeps a null Table, which
// callers take as nothing to do. Index must be a valid position in UserFieldTables(), as it is not
// checked here.
TModuleConfig ModuleConfigOf(int Index) {
  TModuleConfig m;
  const std::string component = UserFieldTables()[static_cast<std::size_t>(Index)].ConfigComponent;
  if (shell::TClientesFiles* c = shell::ClientesFiles();
      c && (component == "FCA_AUTORIZACONFIG" || component == "FC_CLIENTECONFIG" || component == "FTJ_TARJETACONFIG" ||
            component == "FV_VENDEDORCONFIG" || component == "FZ_ZONACONFIG")) {
    m.Open = [c] { c->ClientesConfigOpenFiles(); };
    m.Close = [c] { c->ClientesConfigCloseFiles(); };
    // The last alternative is reached by elimination: a name added to the condition above but not
    // to this chain would silently get FZ_ZONACONFIG. The other modules' chains work the same way.
    m.Table = component == "FCA_AUTORIZACONFIG"  ? c->FCA_AUTORIZACONFIG
              : component == "FC_CLIENTECONFIG"  ? c->FC_CLIENTECONFIG
              : component == "FTJ_TARJETACONFIG" ? c->FTJ_TARJETACONFIG
              : component == "FV_VENDEDORCONFIG" ? c->FV_VENDEDORCONFIG
                                                 : c->FZ_ZONACONFIG;
  } else if (shell::TBancosFiles* b = shell::BancosFiles();
             b && (component == "FB_BANCOCONFIG" || component == "FBB_BENEFICIACONFIG" ||
                   component == "FBC_CONCEPTOCONFIG")) {
    m.Open = [b] { b->BancosConfigOpenFiles(); };
    m.Close = [b] { b->BancosConfigCloseFiles(); };
    m.Table = component == "FB_BANCOCONFIG"        ? b->FB_BANCOCONFIG
              : component == "FBB_BENEFICIACONFIG" ? b->FBB_BENEFICIACONFIG
                                                   : b->FBC_CONCEPTOCONFIG;
  } else if (shell::TInventarioFiles* i = shell::InventarioFiles();
             i && (component == "FD_CATEGCONFIG" || component == "FDP_DEPCONFIG" || component == "FI_INVENTCONFIG")) {
    m.Open = [i] { i->InventarioConfigOpenFiles(); };
    m.Close = [i] { i->InventarioConfigCloseFiles(); };
    m.Table = component == "FD_CATEGCONFIG"  ? i->FD_CATEGCONFIG
              : component == "FDP_DEPCONFIG" ? i->FDP_DEPCONFIG
                                             : i->FI_INVENTCONFIG;
  } else if (shell::TProveedoresFiles* p = shell::ProveedoresFiles(); p && component == "FP_PROVEEDORCONFIG") {
    m.Open = [p] { p->ProveedoresConfigOpenFiles(); };
    m.Close = [p] { p->ProveedoresConfigCloseFiles(); };
    m.Table = p->FP_PROVEEDORCONFIG;
  }
  return m;
}

// Closes the module's configuration tables when it goes.
struct TConfigOpen {
  // Held by reference, so the TModuleConfig must be declared before the guard and outlive it. If
  // Open throws, the guard was never built and Close is not called.
  TModuleConfig& Module;
  explicit TConfigOpen(TModuleConfig& m) : Module(m) { Module.Open(); }
  ~TConfigOpen() { Module.Close(); }
};

// An entry without a menu item takes its text from the session's NameAutorizados; the others use
// the caption of their menu item, so the list reads like the menu.
std::string ListEntryOf(const TUserFieldTable& t) {
  if (*t.MenuItem == '\0') return UserFieldListEntry(shell::SessionSettings().NameAutorizados);
  return UserFieldListEntry(MenuItemCaption(t.MenuItem, t.MenuCaption));
}

}  // namespace

TQuenzConfigFilesNewForm::TQuenzConfigFilesNewForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzConfigFilesNewForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  ui->LabelCompania->setText(FromUtf8Text(shell::CompanyHeader().NombreEmpresa));
  // The items must keep the order of UserFieldTables(), because ComboFilesChange and SaveFields
  // use the combo's position directly as the table index.
  for (const TUserFieldTable& t : UserFieldTables()) ui->ComboFiles->addItem(FromUtf8Text(ListEntryOf(t)));
  // Qt selects the first item added to an empty combo box; -1 undoes that, so that no table counts
  // as chosen until the user picks one.
  ui->ComboFiles->setCurrentIndex(-1);
  for (const TUserFieldType& t : UserFieldTypes()) ui->ComboFIeld->addItem(QString::fromUtf8(t.Text));
  ui->ComboFIeld->setCurrentIndex(0);
  ui->ListaFields->setColumnWidth(0, 180);
  ui->ListaFields->setColumnWidth(1, 260);
  ui->ListaFields->setEnabled(false);
  for (QPushButton* b : {ui->B_Incluir009, ui->B_Grabar012, ui->B_Borrar010}) b->setEnabled(false);
  ui->Paginas->setCurrentWidget(ui->TabLista);

  connect(ui->ComboFiles, &QComboBox::activated, this, [this] { shell::RunHandler([this] { ComboFilesChange(); }); });
  connect(ui->B_Incluir009, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_IncluirClick(); }); });
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_AceptarClick(); }); });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_CancelarClick(); }); });
  connect(ui->B_Borrar010, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_BorrarClick(); }); });
  connect(ui->B_Grabar012, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_GrabarClick(); }); });
  connect(ui->B_Salir005, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_SalirClick(); }); });
}

bool TQuenzConfigFilesNewForm::HasNewEntries() const {
  for (const TUserFieldEntry& e : Entries)
    if (e.New) return true;
  return false;
}

// Appends the row at the end, just as the callers append to Entries, which keeps row and index
// equal. B_BorrarClick depends on this.
void TQuenzConfigFilesNewForm::AddListItem(const TUserFieldEntry& Entry) {
  auto* item = new QTreeWidgetItem(ui->ListaFields, {FromUtf8Text(Entry.Title), FromUtf8Text(Entry.Message), FromUtf8Text(Entry.TypeText)});
  if (Entry.New) {
    QFont bold = item->font(0);
    bold.setBold(true);
    for (int c = 0; c < 3; ++c) item->setFont(c, bold);
  }
}

// Starts over from the stored configuration: entries added but not yet saved are dropped with the
// rest. Everything is disabled first, so the early returns for no selection or no data module
// leave a window in which nothing can be added or saved.
void TQuenzConfigFilesNewForm::ComboFilesChange() {
  ui->ListaFields->clear();
  Entries.clear();
  ui->ListaFields->setEnabled(false);
  for (QPushButton* b : {ui->B_Incluir009, ui->B_Borrar010, ui->B_Grabar012}) b->setEnabled(false);
  const int index = ui->ComboFiles->currentIndex();
  if (index < 0) return;
  TModuleConfig module = ModuleConfigOf(index);
  if (!module.Table) return;
  {
    // The block ends the guard's life before the buttons are enabled, so the configuration tables
    // are not left open while the user types.
    TConfigOpen open(module);
    TTarvelTable& config = *module.Table;
    // At least 1, as it divides the progress below. With 8 records, the third one gives 3 * 100 /
    // 8 = 37.
    const int total = std::max(1, config.RecordCount());
    ui->ProgressBar1->setVisible(true);
    config.First();
    int read = 0;
    while (!config.Eof()) {
      TUserFieldEntry e;
      e.FieldName = config.FieldByName("FS_CAMPO")->AsString();
      e.Title = config.FieldByName("FS_TITULO")->AsString();
      e.Message = config.FieldByName("FS_MENSAJE")->AsString();
      e.TypeText = config.FieldByName("FS_TIPO")->AsString();
      Entries.push_back(e);
      AddListItem(e);
      ui->ProgressBar1->setValue(++read * 100 / total);
      config.Next();
    }
    ui->ProgressBar1->setVisible(false);
  }
  // With no rows read, B_Incluir009 stays disabled. The first entry of a list that can be extended
  // is thus one read from the table, not a new one.
  if (!Entries.empty()) {
    ui->ListaFields->setEnabled(true);
    ui->B_Incluir009->setEnabled(true);
  }
}

// Locks the table choice while fields are being described, since the new entries belong to the
// table now selected. ShowListPage undoes both the lock and the hiding; the buttons' enabled state
// is untouched in between.
void TQuenzConfigFilesNewForm::B_IncluirClick() {
  ui->ComboFiles->setEnabled(false);
  for (QPushButton* b : {ui->B_Incluir009, ui->B_Grabar012, ui->B_Borrar010, ui->B_Salir005}) b->setVisible(false);
  ui->EditTitulo->clear();
  ui->EditMensaje->clear();
  ui->Paginas->setCurrentWidget(ui->TabEntrada);
  ui->EditTitulo->setFocus();
}

// Adds one entry in memory and stays on the page for the next; nothing reaches the tables before
// SaveFields. An empty title is ignored without a message.
void TQuenzConfigFilesNewForm::B_AceptarClick() {
  const std::string title = ToUtf8Text(ui->EditTitulo->text());
  if (title.empty()) return;
  for (const TUserFieldEntry& e : Entries) {
    if (Upper(e.Title) != Upper(title)) continue;
    // The question is whether to cancel: Yes clears the inputs and adds nothing, No accepts the
    // repeated title. The break after it keeps several matches from asking more than once.
    if (ui::MessageDlg("Ya existe un campo con este titulo <" + title + ">. Desea cancelar la operación ?",
                       ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) == ui::mrYes) {
      ui->EditTitulo->clear();
      ui->EditMensaje->clear();
      return;
    }
    break;
  }
  TUserFieldEntry entry;
  entry.Title = title;
  entry.Message = ToUtf8Text(ui->EditMensaje->text());
  entry.TypeText = ToUtf8Text(ui->ComboFIeld->currentText());
  entry.New = true;
  Entries.push_back(entry);
  AddListItem(entry);
  ui->B_Grabar012->setEnabled(true);
  ui->B_Borrar010->setEnabled(true);
  ui->EditTitulo->clear();
  ui->EditMensaje->clear();
  ui->EditTitulo->setFocus();
}

void TQuenzConfigFilesNewForm::ShowListPage() {
  ui->Paginas->setCurrentWidget(ui->TabLista);
  ui->ComboFiles->setEnabled(true);
  for (QPushButton* b : {ui->B_Incluir009, ui->B_Grabar012, ui->B_Borrar010, ui->B_Salir005}) b->setVisible(true);
}

// Leaves the entry page without touching Entries, so fields already accepted there remain queued
// for saving.
void TQuenzConfigFilesNewForm::B_CancelarClick() { ShowListPage(); }

void TQuenzConfigFilesNewForm::B_BorrarClick() {
  QTreeWidgetItem* item = ui->ListaFields->currentItem();
  const int index = item ? ui->ListaFields->indexOfTopLevelItem(item) : -1;
  // No current item gives -1. Row 0 is turned away here too, without the message below; it was
  // read from the table, so it could not be deleted anyway.
  if (index <= 0 || index >= static_cast<int>(Entries.size())) return;
  const TUserFieldEntry& e = Entries[static_cast<std::size_t>(index)];
  if (!e.New) {
    ui::MessageDlg(std::string("Solamente los campos nuevos pueden ser borrados."), ui::TMsgDlgType::mtInformation,
                   ui::mbOK);
    return;
  }
  if (ui::MessageDlg("Eliminar el campo <" + e.Title + ">. Confirme su selección ?", ui::TMsgDlgType::mtConfirmation,
                     ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  // The reference e is invalid from here on. List and vector must lose the same position together,
  // and takeTopLevelItem passes ownership to the caller, hence the delete.
  Entries.erase(Entries.begin() + index);
  delete ui->ListaFields->takeTopLevelItem(index);
  if (!HasNewEntries()) {
    ui->B_Grabar012->setEnabled(false);
    ui->B_Borrar010->setEnabled(false);
  }
}

void TQuenzConfigFilesNewForm::B_GrabarClick() {
  // The destructor closes the window whether SaveFields returns early, finishes or throws.
  // SaveFields' own guard has already run by then, so the system table is put back before the
  // window closes.
  struct TCloseAfter {
    TQuenzConfigFilesNewForm* Form;
    ~TCloseAfter() { Form->Close(); }
  } closeAfter{this};
  SaveFields();
}

void TQuenzConfigFilesNewForm::B_SalirClick() {
  if (HasNewEntries() &&
      ui::MessageDlg(std::string("Salir sin guardar los cambios. Confirme su selección."),
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  Close();
}

// Returns early without changes if nothing is new or the user answers Yes to the warning, which
// asks whether to cancel. After that, the order matters: take the system table, restructure, then
// sweep, with the restoring guard in place before the first step that may fail.
void TQuenzConfigFilesNewForm::SaveFields() {
  // 1.
  if (!HasNewEntries()) return;
  // 2.
  if (ui::MessageDlg(std::string("La estructura del archivo será alterada de manera  \r"
                                 "permanente. Si tiene alguna duda acerca de la nueva\r"
                                 "configuración, cancele la operación de inmediato.  \r"
                                 "Desea cancelar la operación ?"),
                     ui::TMsgDlgType::mtWarning, ui::mbYes | ui::mbNo) == ui::mrYes)
    return;
  // 3. The system parameters taken exclusively.
  ui->ProgressBar1->setValue(0);
  ui->ProgressBar1->setVisible(true);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  TTarvelTable* system = files->F_CONFIGINIT;
  // Remembered before the Close, so that the guard reopens the system tables only if this one was
  // open to begin with.
  const bool wasOpen = system->Active();
  system->Close();
  shell::DataSettings().AperturaExclusiva = true;
  // 5. Put back in every case.
  struct TRestore {
    TTarvelTable* System;
    bool WasOpen;
    QProgressBar* Meter;
    ~TRestore() {
      // Cleared before SistemaOpenFiles runs, so that the tables are not reopened with the
      // exclusive flag still set.
      shell::DataSettings().AperturaExclusiva = false;
      // An exception leaving a destructor would end the program, and this one may run while an
      // engine error is already on its way up, so failures to reopen are swallowed.
      try {
        System->Close();
        System->SetExclusive(false);
        if (WasOpen) shell::SistemaFiles()->SistemaOpenFiles();
      } catch (...) {
      }
      Meter->setVisible(false);
    }
  } restore{system, wasOpen, ui->ProgressBar1};
  const shell::TFolderSettings& f = shell::FolderSettings();
  try {
    // The session's data folder (the log-in sets it; before it, the data folder).
    const std::string& data = f.DirectorioDatosSesion.empty() ? f.DirectorioDatos : f.DirectorioDatosSesion;
    files->OpenTable(system, "SSistema" + f.ExtensionTabla, f.DirectorioBase + data, files->k7DataBaseI, true);
  } catch (const std::exception&) {
    // Any standard exception from the open is reported as the system being in use. The return
    // still goes through the guard.
    ui::MessageDlg(std::string(kSystemInUse), ui::TMsgDlgType::mtInformation, ui::mbOK);
    return;
  }
  // 4.
  const int index = ui->ComboFiles->currentIndex();
  if (index < 0) return;
  Restructure(index);
  // Reached whenever Restructure returns, even if it added no field; an exception from it skips
  // the sweep.
  if (UserFieldTables()[static_cast<std::size_t>(index)].Companion[0] != '\0') SweepStaleCopies();
}

// Opens the configuration, master and optional companion tables and leaves the change itself to
// AddUserFields. The tables opened here are declared after the configuration guard, so they are
// destroyed before the configuration tables are closed.
void TQuenzConfigFilesNewForm::Restructure(int Table) {
  const TUserFieldTable& t = UserFieldTables()[static_cast<std::size_t>(Table)];
  TModuleConfig module = ModuleConfigOf(Table);
  if (!module.Table) return;
  TConfigOpen open(module);
  module.Table->SetIndexName("");
  shell::TSistemaFiles* files = shell::SistemaFiles();
  const shell::TFolderSettings& f = shell::FolderSettings();
  const std::string folder = f.DirectorioBase + f.DirectorioDatos;
  TTarvelTable master(nullptr);
  files->OpenTable(&master, t.Base + (t.Suffixed ? f.SufijoTabla : std::string()) + f.ExtensionTabla, folder,
                   files->k7DataBaseI, false);
  std::unique_ptr<TTarvelTable> companion;
  // The work table exists only where the sales program made it.
  const std::string companionFile = std::string(t.Companion) + f.ExtensionTabla;
  // On a remote connection the file is not looked for on disk; Exists() decides after the open
  // instead. A companion that is absent stays null and is passed on as such.
  if (t.Companion[0] != '\0' &&
      (shell::DataSettings().ConexionRemota || os::FileExists(os::NativePathFromUtf8(folder + companionFile)))) {
    companion = std::make_unique<TTarvelTable>(nullptr);
    files->OpenTable(companion.get(), companionFile, folder, files->k7DataBaseI, false);
    if (!companion->Exists()) companion.reset();
  }
  // Receives the whole of Entries, old and new alike, and returns how many fields were added; the
  // success message appears only if that is above zero.
  const int added = AddUserFields(*module.Table, master, companion.get(), Entries,
                                  [this](int percent) { ui->ProgressBar1->setValue(percent); });
  if (added > 0)
    ui::MessageDlg(std::string("Proceso concluido con éxito."), ui::TMsgDlgType::mtInformation, ui::mbOK);
}

void TQuenzConfigFilesNewForm::SweepStaleCopies() {
  // The local folder as the session's private folder names it (relative
  // to the installation folder, the program's current folder), and the
  // data folder, compared as the folders they name.
  const shell::TFolderSettings& f = shell::FolderSettings();
  const std::string local = f.DirectorioLocal;
  std::error_code ignored;
  // weakly_canonical accepts a path whose last parts do not exist and resolves the rest, so
  // different spellings of one folder compare equal.
  const fs::path localPath = fs::weakly_canonical(fs::absolute(os::NativePathFromUtf8(local)), ignored);
  const fs::path dataPath =
      fs::weakly_canonical(fs::absolute(os::NativePathFromUtf8(f.DirectorioBase + f.DirectorioDatos)), ignored);
  const bool localIsData = localPath == dataPath;
  std::string mask;
  // The folder text must end with its separator, since the mask and the deleted paths are made by
  // plain joining. The search works in code page 1252, so a folder name that cannot be converted
  // ends the sweep; found names are turned back to UTF-8 before they are tested.
  if (!os::Utf8ToCp1252(local + "*", mask)) return;
  std::vector<os::TFoundFile> found;
  if (!os::FindFiles(mask, found)) return;
  for (const os::TFoundFile& file : found) {
    if (file.Attributes.IsFolder) continue;
    const std::string name = os::Cp1252ToUtf8(file.Name);
    if (!IsStaleAutoCopy(name, localIsData)) continue;
    os::DeleteFile(os::NativePathFromUtf8(local + name));  // one that cannot be deleted is skipped
  }
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
TQuenzConfigFilesNewForm::~TQuenzConfigFilesNewForm() = default;

}  // namespace tarvel::config

#include "moc_QuenzConfigFilesNewForm.cpp"
