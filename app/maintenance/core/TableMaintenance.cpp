/*
 * Repairs the company's data tables one at a time, and optimises them on request. MantenerGrupo
 * turns the catalogue entries of a group into file names and hands each to MantenerArchivo, which
 * binds the shared DbTemp to the file, brings its indexes up to date, then repairs and optimises
 * it, reporting through the hooks. The exclusive-open flag is process-wide and is held only while
 * one table is worked on. ReconstruirCodigoUnico stands apart: it opens the inventory tables
 * itself and fills the code table from the items.
 */
#include "app/maintenance/core/TableMaintenance.h"

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {

namespace {

// Changes only the letters a to z and leaves other bytes alone, so the result does not depend on
// the locale. Used to compare file and index names regardless of case.
std::string TableMaintUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Looks at the index list as last read. Callers run Update() before the first question and after
// each index added or deleted, or the answer would be out of date.
bool TableMaintHasIndex(TTarvelTable& Table, const std::string& Name) {
  for (int i = 0; i < Table.TarvelIndexDefs().Count(); ++i)
    if (TableMaintUpper(Table.TarvelIndexDefs()[i]->Name()) == TableMaintUpper(Name)) return true;
  return false;
}

// Strips spaces only, not tabs. Text made up of spaces gives an empty string, which
// ReconstruirCodigoUnico takes as no reference.
std::string TableMaintTrim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Bare file name of a table name that may carry a folder.
std::string TableMaintBaseName(const std::string& Name) {
  const auto p = Name.find_last_of("\\/");
  return p == std::string::npos ? Name : Name.substr(p + 1);
}

// Clears the exclusive-open flag when the scope ends, whatever happens.
struct TTableMaintExclusive {
  // The destructor sets the flag to false and does not bring back an earlier value, so two of
  // these must not be nested: the inner one would end the exclusive mode of the outer.
  TTableMaintExclusive() { shell::DataSettings().AperturaExclusiva = true; }
  ~TTableMaintExclusive() { shell::DataSettings().AperturaExclusiva = false; }
};

}  // namespace

const std::vector<TIndexToAdd>& OperationIndexes() {
  static const std::vector<TIndexToAdd> list = {
      {"FTI_KEYPERSONACONTACTO", "FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO;FTI_USER", true},
      {"FTI_KEYDOCUMENTOSHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_DOCUMENTO", false},
      {"FTI_KEYFECHASHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_FECHAEMISION", false},
      {"FTI_KEYPERSONACONTACTOSHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO", true},
      {"FTI_KEYLOTE", "FTI_TIPO;FTI_FACTURASLOTERANDOM", false},
      {"FTI_KEYORIGEN", "FTI_TIPO;FTI_STATUS;FTI_DOCUMENTOORIGEN", false},
      {"FTI_KEYREPORT", "FTI_TIPO;FTI_FECHAEMISION", false},
      {"FTI_VENDEDOR", "FTI_VENDEDORASIGNADO;FTI_FECHAEMISION;FTI_TIPO;FTI_RESPONSABLE", false},
  };
  return list;
}

// All six names are also in OperationIndexes, so each one deleted is added again with the fields
// given there. The two FTI_KEYPERSONACONTACTO indexes are not listed here: they are added when
// missing and otherwise left alone.
const std::vector<std::string>& ReplacedOperationIndexes() {
  static const std::vector<std::string> list = {"FTI_KEYDOCUMENTOSHARE", "FTI_KEYFECHASHARE", "FTI_KEYLOTE",
                                                "FTI_KEYORIGEN",         "FTI_KEYREPORT",     "FTI_VENDEDOR"};
  return list;
}

TTableMaintenance::TTableMaintenance(shell::TSistemaFiles& Files, std::vector<RegFileToClose> Catalogue)
    : FFiles(Files), FCatalogue(std::move(Catalogue)), DbTemp(std::make_unique<TTarvelTable>(nullptr)) {}

TTableMaintenance::~TTableMaintenance() = default;

void TTableMaintenance::ReconnectDatabase() {
  FFiles.k7DataBaseI->Close();
  FFiles.k7DataBaseI->Open();
}

void TTableMaintenance::MantenerGrupo(int Group) {
  const shell::TFolderSettings& folders = shell::FolderSettings();
  // The parts are joined without a separator, so the settings must supply it.
  const std::string folder = folders.DirectorioBase + folders.DirectorioDatos;
  for (const RegFileToClose& entry : FCatalogue) {
    if (entry.Group != Group) continue;
    // A leading asterisk marks a family: the rest of the name goes to FamilyFiles and each file it
    // returns is processed under the same title. Other entries name a single table, checked for
    // existence first.
    if (!entry.TableName.empty() && entry.TableName[0] == '*') {
      for (const std::string& file : FamilyFiles(folder, entry.TableName.substr(1)))
        MantenerArchivo(file, entry.Title);
    } else {
      const std::string file = CatalogueFileName(entry);
      if (os::FileExists(os::NativePath(folder + file))) MantenerArchivo(file, entry.Title);
    }
  }
}

bool TTableMaintenance::AgregarIndiceSerial(TTarvelTable& Table) {
  const std::string expected =
      TableMaintUpper("Sseriales" + shell::FolderSettings().SufijoTabla + shell::FolderSettings().ExtensionTabla);
  if (TableMaintUpper(TableMaintBaseName(Table.TableName())) != expected) return false;
  Table.TarvelIndexDefs().Update();
  // Exactly three indexes, the primary one included, mark a table that still lacks the serial
  // index. Adding it makes four, so a second call returns false here.
  if (Table.TarvelIndexDefs().Count() != 3) return false;
  // A table that already has an index of this name (the current layout
  // defines it) keeps it: adding it again would only fail.
  if (TableMaintHasIndex(Table, "FS_KEYSERIAL")) return false;
  Table.AddIndex("FS_KEYSERIAL", "FS_SERIAL;BASE_AUTOINCREMENT", 0);
  return true;
}

bool TTableMaintenance::ActualizarIndicesOperaciones(TTarvelTable& Table) {
  if (TableMaintUpper(TableMaintBaseName(Table.TableName())) != TableMaintUpper("SOperacionInv" + shell::FolderSettings().ExtensionTabla))
    return false;
  Table.TarvelIndexDefs().Update();
  // The primary index and the eight of OperationIndexes make nine, still below ten, so such a
  // table passes through again: six are deleted and added anew, and it ends with the same nine.
  if (Table.TarvelIndexDefs().Count() >= 10) return false;
  // Only the indexes that are there are deleted, and only the missing ones
  // added: a run stopped half way is completed by the next one.
  for (const std::string& name : ReplacedOperationIndexes()) {
    if (!TableMaintHasIndex(Table, name)) continue;
    // Deleting comes before adding because the new indexes reuse these names, and the loop below
    // skips a name that is still there.
    Table.DeleteIndex(name);
    Table.TarvelIndexDefs().Update();
  }
  for (const TIndexToAdd& index : OperationIndexes()) {
    if (TableMaintHasIndex(Table, index.Name)) continue;
    Table.AddIndex(index.Name, index.Fields, index.CaseInsensitive ? data::ixCaseInsensitive : 0);
    Table.TarvelIndexDefs().Update();
  }
  return true;
}

void TTableMaintenance::MantenerArchivo(const std::string& FileName, const std::string& Title) {
  ++FCount;
  // Must come before OpenTable, so that the table is bound with the flag set. As a local object it
  // also clears the flag when the repair throws.
  const TTableMaintExclusive exclusive;
  const shell::TFolderSettings& folders = shell::FolderSettings();
  FFiles.OpenTable(DbTemp.get(), FileName, folders.DirectorioBase + folders.DirectorioDatos, FFiles.k7DataBaseI,
                   false);
  if (Hooks.OnProgressStart) Hooks.OnProgressStart(100);
  if (Hooks.OnTable) Hooks.OnTable(Title, FCount);
  DbTemp->OnRepairProgress = [this](TTarvelDataSet*, const std::string&, std::uint16_t) { Step(); };
  DbTemp->OnOptimizeProgress = [this](TTarvelDataSet*, std::uint16_t) { Step(); };
  // DbTemp outlives this call and serves the next table, so the progress handlers are taken off on
  // every way out, an exception included.
  struct TDetach {
    TTarvelTable& T;
    ~TDetach() {
      T.OnRepairProgress = nullptr;
      T.OnOptimizeProgress = nullptr;
    }
  } detach{*DbTemp};
  // The index steps come before the repair, so the repair and the optimisation work on the final
  // set of indexes. A result of false only means that there was nothing to add, and is ignored.
  AgregarIndiceSerial(*DbTemp);
  ActualizarIndicesOperaciones(*DbTemp);
  DbTemp->RepairTable(false);
  if (Optimizar) {
    // The list is read again after the repair. OptimizarArchivo takes its first entry, so a table
    // without indexes must not get there.
    DbTemp->TarvelIndexDefs().Update();
    if (DbTemp->TarvelIndexDefs().Count() > 0) OptimizarArchivo(Title);
  }
}

void TTableMaintenance::OptimizarArchivo(const std::string& Title) {
  const std::string index = DbTemp->TarvelIndexDefs()[0]->Name();
  if (Hooks.OnMessage) Hooks.OnMessage("Optimizando archivo " + Title + " " + index);
  DbTemp->OptimizeTable(index, true);
}

void TTableMaintenance::ReconstruirCodigoUnico() {
  shell::TInventarioFiles inventario(nullptr);
  inventario.InventarioOpenFiles();
  // Closes the inventory tables on every way out. Errors while closing are swallowed, because an
  // exception leaving a destructor during unwinding would end the program.
  struct TCloseInventory {
    shell::TInventarioFiles& F;
    ~TCloseInventory() {
      try {
        F.InventarioCloseFiles();
      } catch (...) {
      }
    }
  } close{inventario};
  TTarvelTable& items = *inventario.FI_INVENTARIOS;
  TTarvelTable& codes = *inventario.FDB_CODEBAR;
  if (Hooks.OnProgressStart) Hooks.OnProgressStart(items.RecordCount());
  if (Hooks.OnMessage) Hooks.OnMessage("Reconstruyendo código único asociado");
  // Rows already in the code table are not removed first, so a code that is taken keeps its
  // present item. Cancel gives up the refused row, so that the next Insert starts from a clean
  // state.
  auto AgregarCodigoUnico = [&codes](const std::string& Code, const std::string& Item) {
    try {
      codes.Insert();
      codes.FieldByName("FBARRA_CODE")->SetAsString(Code);
      codes.FieldByName("FBARRA_PRODUCTO")->SetAsString(Item);
      codes.FieldByName("FBARRA_TIPO")->SetAsInteger(0);
      codes.Post();
    } catch (...) {
      // A code the table's keys refuse (already there): dropped.
      codes.Cancel();
    }
  };
  items.First();
  while (!items.Eof()) {
    const std::string code = items.FieldByName("FI_CODIGO")->AsString();
    // Each item enters its own code first and then its reference, if it has one. A reference equal
    // to a code already in the table is refused like any other duplicate.
    AgregarCodigoUnico(code, code);
    const std::string reference = TableMaintTrim(items.FieldByName("FI_REFERENCIA")->AsString());
    if (!reference.empty()) AgregarCodigoUnico(reference, code);
    Step();
    items.Next();
  }
}

}  // namespace tarvel::maintenance
