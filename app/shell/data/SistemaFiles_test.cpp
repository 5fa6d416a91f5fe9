/*
 * Exercises the central data module end to end on a throw-away copy of the demo company:
 * connecting, binding tables to folders and databases, missing files, file attributes, blobs, cost
 * records, audit rows and handler errors. The fixture builds one module per test and records its
 * dialogs and terminate requests, so a test can assert that nothing was shown as well as what was.
 * Most tests call Connect first, then OpenTable or SistemaOpenFiles, and check the result through
 * the table components or a second table. Settings reached through the global accessors are shared
 * state, so tests assign those they depend on.
 */
#include "app/shell/data/SistemaFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <memory>
#include <vector>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/LayoutFields.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/CursorOpenCount.h"
#include "platform/data/DBError.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FileSystem.h"

namespace tarvel::shell {
namespace {

// The central data module on a copy of the demo company, with the message
// dialogs and the terminate requests recorded.
class SistemaFilesTest : public testing::DemoCompanyFixture {
 protected:
  // The company copy comes first because the module works on its folders. The dialog hook goes in
  // before the module is built, so a message from the constructor would be recorded too. Returning
  // 1 answers each dialog at once, so no test waits for a user.
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    SetMessageDialogHook([this](const std::string& Text, TMessageKind Kind, unsigned) {
      messages.push_back(Text);
      kinds.push_back(Kind);
      return 1;
    });
    // Built without an owner component: the unique_ptr alone decides when it is destroyed.
    files = std::make_unique<TSistemaFiles>(nullptr);
    files->OnTerminate = [this] { ++terminateRequests; };
  }
  // The module goes first, while the company folder still exists for its tables to close on and
  // the hook can still take a message. The hook captures this fixture, so it has to be removed
  // before the fixture ends.
  void TearDown() override {
    files.reset();
    SetMessageDialogHook(nullptr);
    DemoCompanyFixture::TearDown();
  }
  // Path text in the module's backslash form. It ends in a delimiter, so file names are appended
  // to it directly.
  std::string Data() const { return FolderSettings().DirectorioBase + FolderSettings().DirectorioDatos; }
  // Makes a table of the registry (by base name) under a path text
  // folder of the company copy.
  void MakeTable(const std::string& Folder, const std::string& File, const std::string& Layout) {
    // A private database keeps the new file independent of the module's own sessions and bindings.
    // It is destroyed on return, before the test opens the table through the module. Layout must
    // be a registered name, as the look-up result is dereferenced at once.
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("Maker");
    database.SetDirectory(Base() + Folder);
    database.Open();
    CreateLayoutTable(*database.Handle(), File, *FindTableLayout(Layout));
  }
  std::unique_ptr<TSistemaFiles> files;
  std::vector<std::string> messages;
  std::vector<TMessageKind> kinds;
  int terminateRequests = 0;
};

TEST_F(SistemaFilesTest, ComponentsCarryTheirNamesAndSettings) {
  // The constructor registers the module, so the global accessor must already return this instance
  // without any further call.
  EXPECT_EQ(SistemaFiles(), files.get());
  EXPECT_TRUE(files->k7ServerComp->Active());
  EXPECT_EQ(files->k7ServerComp->LockFileName(), "k7Server.lck");
  EXPECT_EQ(files->k7ServerComp->ServerName(), "k7Server");
  EXPECT_EQ(files->k7ServerComp->ServerDescription(), "k7Server Servidor de Base de Datos");
  EXPECT_EQ(files->k7SessionComponent->SessionName(), "k7Session");
  EXPECT_EQ(files->LocalQuerySession->SessionName(), "k7QuerySession");
  const std::pair<TTarvelDatabase*, const char*> databases[] = {{files->k7DataBaseI, "k7DBData"},
                                                                 {files->k7DataBaseII, "k7DBConfig"},
                                                                 {files->k7DataBaseIII, "k7DBHist"},
                                                                 {files->k7DataBaseIV, "k7DBAnul"},
                                                                 {files->k7DataBaseV, "k7DbHistCaja"}};
  for (auto [d, name] : databases) EXPECT_EQ(d->DatabaseName(), name);
  EXPECT_EQ(files->k7DataBaseI->SessionName(), "k7Session");
  // Only the company database starts in "k7Session". This one stays in the default session until a
  // table of its folder is opened on it and BindLocalDatabase moves it over.
  EXPECT_EQ(files->k7DataBaseII->SessionName(), "Default");
  EXPECT_FALSE(files->k7DataBaseIII->KeepConnection());
  EXPECT_EQ(files->SystemTimer.Interval, 10000);
  EXPECT_FALSE(files->SystemTimer.Enabled);
}

// Remote mode is allowed here, yet the connection stays local because the demo's company record
// does not ask for a server. Both conditions are needed for remote mode.
TEST_F(SistemaFilesTest, LocalConnectionBindsTheDataFolder) {
  files->Connect(true);
  EXPECT_FALSE(DataSettings().ConexionRemota);
  // Connect needs the company table only while it reads the connection settings and must leave it
  // closed.
  EXPECT_FALSE(files->FE_EMPRESA->Active());
  EXPECT_TRUE(files->k7SessionComponent->Active());
  // These two values are the floor the system table can later raise;
  // SystemTablesRaiseTheLockSettingsOnly starts from the same 15 and 100.
  EXPECT_EQ(files->k7SessionComponent->LockRetryCount(), 15);
  EXPECT_EQ(files->k7SessionComponent->LockWaitTime(), 100);
  EXPECT_TRUE(files->k7DataBaseI->Connected());
  EXPECT_EQ(files->k7DataBaseI->Directory(), Base() + "Empre001\\Data");
  // A second session start keeps the connection.
  files->Connect(true);
  EXPECT_TRUE(files->k7DataBaseI->Connected());
}

TEST_F(SistemaFilesTest, OpenTableBindsTheDataFolderHoweverItIsWritten) {
  files->Connect(true);
  struct Case {
    std::string Directory;
    bool WithDatabase;
    bool Main;  // bound to k7Session / k7DBData
  };
  // Same folder as Data(), but with other letter case. The third case below drops the trailing
  // delimiter instead, so the two tolerances of the folder comparison are tried separately.
  std::string lower = Base() + "empre001\\DATA\\";
  const Case cases[] = {
      {Data(), true, true},
      {lower, true, true},
      {Base() + "Empre001\\Data", true, true},
      {Data(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Directory + (c.WithDatabase ? " with database" : " without"));
    TTarvelTable table(nullptr);
    // The last case passes the right folder but no database, which is enough to lose the binding
    // to the main session: the folder match alone does not choose "k7DBData".
    files->OpenTable(&table, "Smoneda.DAT", c.Directory, c.WithDatabase ? files->k7DataBaseI : nullptr, true);
    ASSERT_TRUE(table.Active());
    EXPECT_EQ(table.TableName(), "Smoneda.DAT");
    if (c.Main) {
      EXPECT_EQ(table.SessionName(), "k7Session");
      EXPECT_EQ(table.DatabaseName(), "k7DBData");
    } else {
      // In a bare binding the folder text itself serves as the database name, exactly as the
      // caller wrote it.
      EXPECT_EQ(table.SessionName(), "");
      EXPECT_EQ(table.DatabaseName(), c.Directory);
    }
    EXPECT_EQ(table.FieldByName("FM_CODE")->AsString(), "BS");
  }
  // Another folder opens bare in the default session without a database.
  TTarvelTable config(nullptr);
  const std::string system = Base() + "Empre001\\FileConfig\\";
  files->OpenTable(&config, "SSistemaconfig.DAT", system, nullptr, true);
  ASSERT_TRUE(config.Active());
  EXPECT_EQ(config.SessionName(), "");
  EXPECT_EQ(config.DatabaseName(), system);
  EXPECT_TRUE(messages.empty());
}

// The other folders' databases are bound like the data folder's, so that
// one transaction of a database covers the tables of its folder: a
// rollback of k7DBHist undoes a change made through a table bound to it.
TEST_F(SistemaFilesTest, TheOtherFoldersOpenOnTheirDatabasesAndShareTheirTransactions) {
  files->Connect(true);
  const std::string system = Base() + "Empre001\\FileConfig\\";
  TTarvelTable config(nullptr);
  files->OpenTable(&config, "SSistemaconfig.DAT", system, files->k7DataBaseII, true);
  ASSERT_TRUE(config.Active());
  EXPECT_EQ(config.SessionName(), "k7Session");
  EXPECT_EQ(config.DatabaseName(), "k7DBConfig");
  // Binding stores the folder without its trailing delimiter, although the caller passed one.
  EXPECT_EQ(files->k7DataBaseII->Directory(), Base() + "Empre001\\FileConfig");

  // The history database on a history folder's currencies.
  std::filesystem::create_directories(folder / "Empre001/Hist");
  MakeTable("Empre001\\Hist\\", "Smoneda.DAT", "Smoneda");
  const std::string history = Base() + "Empre001\\Hist\\";
  TTarvelTable money(nullptr);
  files->OpenTable(&money, "Smoneda.DAT", history, files->k7DataBaseIII, true);
  ASSERT_TRUE(money.Active());
  EXPECT_EQ(money.DatabaseName(), "k7DBHist");
  // The count is compared relatively, so the test does not depend on how many rows a newly made
  // table holds.
  const int before = money.RecordCount();
  files->k7DataBaseIII->StartTransaction();
  money.Append();
  money.FieldByName("FM_CODE")->SetAsString("ZZ");
  money.Post();
  EXPECT_EQ(money.RecordCount(), before + 1);
  files->k7DataBaseIII->Rollback();
  // The rollback is made on the database, not through this table, so the table has to be refreshed
  // before its count can be trusted to show the restored state.
  money.Refresh();
  EXPECT_EQ(money.RecordCount(), before);

  // Bound elsewhere with a table open: the new folder's table opens bare.
  TTarvelTable other(nullptr);
  // The money table is still open at this point, and that is what keeps k7DBHist on the Hist
  // folder. Closing it earlier would let the database be bound anew and the expectations below
  // would fail.
  files->OpenTable(&other, "SSistemaconfig.DAT", system, files->k7DataBaseIII, true);
  ASSERT_TRUE(other.Active());
  EXPECT_EQ(other.SessionName(), "");
  EXPECT_EQ(other.DatabaseName(), system);
  EXPECT_TRUE(messages.empty());
}

// A field the administrator added to a master table ("ZZCAMPO_001")
// reaches the data module's table beside its persistent fields.
TEST_F(SistemaFilesTest, UserDefinedFieldsJoinThePersistentFieldsOfTheTable) {
  files->Connect(true);
  // A copy, so the added field does not leak into the shared layout registry and from there into
  // other tests.
  TTableLayout layout = *FindTableLayout("Sclientes");
  layout.Fields.push_back({"ZZCAMPO_001", data::ftString, 25});
  const std::string file = TableFileName(layout);
  {
    // The inner scope ends this database before the module opens the same file. The single name in
    // the result also shows that the demo table already has every other field of the layout.
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("Maker");
    database.SetDirectory(Data());
    database.Open();
    ASSERT_EQ(AddMissingLayoutFields(*database.Handle(), file, layout).FieldsAdded,
              std::vector<std::string>{"ZZCAMPO_001"});
  }
  TTarvelTable* clients = MakeModuleTable(files.get(), "Clientes", "Sclientes");
  // Counted before the first open, when the component has only the fields made for it in advance.
  // The extra field is then expected to raise this by exactly one.
  const int persistent = clients->FieldCount();
  std::uint64_t opens = CursorOpenCount();
  files->OpenTable(clients, file, Data(), files->k7DataBaseI, true);
  // The first open reveals a file column without a matching field; the table is then opened again
  // so the new field takes part in the binding.
  EXPECT_EQ(CursorOpenCount() - opens, 2u);  // opened, and again with the new field
  ASSERT_TRUE(clients->Active());
  data::TField* extra = clients->FindField("ZZCAMPO_001");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(clients->FieldCount(), persistent + 1);
  EXPECT_EQ(extra->Size(), 25);
  clients->Append();
  clients->FieldByName("FC_CODIGO")->SetAsString("ZZ1");
  extra->SetAsString("Valor propio");
  clients->Post();
  clients->Close();
  // The added field stays with the component after Close, so the reopening finds nothing to add:
  // one cursor instead of two, and the field count stays the same.
  opens = CursorOpenCount();
  files->OpenTable(clients, file, Data(), files->k7DataBaseI, true);  // reopened: the field is not made twice
  EXPECT_EQ(CursorOpenCount() - opens, 1u);
  EXPECT_EQ(clients->FieldCount(), persistent + 1);
  ASSERT_TRUE(clients->FindKey({data::TVariant(std::string("ZZ1"))}));
  EXPECT_EQ(clients->FieldByName("ZZCAMPO_001")->AsString(), "Valor propio");
}

// Callers may ask for a table again without knowing whether it is open. In local mode such a
// request must change neither file nor database, even when it names another existing file, or the
// caller would lose its record position.
TEST_F(SistemaFilesTest, AnOpenTableIsLeftAlone) {
  files->Connect(true);
  TTarvelTable table(nullptr);
  files->OpenTable(&table, "Smoneda.DAT", Data(), files->k7DataBaseI, true);
  ASSERT_TRUE(table.Active());
  // Other existing files, in the same folder and in another one.
  files->OpenTable(&table, "Sbancos.DAT", Data(), files->k7DataBaseI, true);
  files->OpenTable(&table, "SSistemaconfig.DAT", Base() + "Empre001\\FileConfig\\", nullptr, true);
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.TableName(), "Smoneda.DAT");
  EXPECT_EQ(table.DatabaseName(), "k7DBData");
  EXPECT_EQ(table.FieldByName("FM_CODE")->AsString(), "BS");
  EXPECT_TRUE(messages.empty());
  // Without Open the table is bound and stays closed.
  TTarvelTable closed(nullptr);
  // The name is set although the table is not opened, so a later Open on the component needs no
  // second binding.
  files->OpenTable(&closed, "Sbancos.DAT", Data(), files->k7DataBaseI, false);
  EXPECT_FALSE(closed.Active());
  EXPECT_EQ(closed.TableName(), "Sbancos.DAT");
}

// Relies on EndOnMissingTable being true, its value in a new module. The first missing file gives
// the message and the terminate request; the second only leaves its table closed.
TEST_F(SistemaFilesTest, TwoMissingTablesGiveOneMessageAndOneTerminateRequest) {
  files->Connect(true);
  TTarvelTable a(nullptr), b(nullptr);
  files->OpenTable(&a, "NoExiste.DAT", Data(), files->k7DataBaseI, true);
  files->OpenTable(&b, "TampocoExiste.DAT", Data(), files->k7DataBaseI, true);
  EXPECT_FALSE(a.Active());
  EXPECT_FALSE(b.Active());
  EXPECT_TRUE(files->TableMissing());
  EXPECT_EQ(terminateRequests, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(kinds[0], TMessageKind::Error);
  // The path in the message is the caller's folder text plus the file name, not the native path,
  // and it names the first missing file only. The double blank and the carriage return belong to
  // the expected text.
  EXPECT_EQ(messages[0], "El sistema no se encuentra instalado. El archivo  " + Data() +
                             "NoExiste.DAT de la aplicación no ha sido creado en el directorio especificado por "
                             "el administrador de la aplicación.\rLa aplicación no puede ser ejecutada.");
}

TEST_F(SistemaFilesTest, SystemTablesRaiseTheLockSettingsOnly) {
  // Traced from the starting 15 retries and 100 ms: 20/200 is higher and is taken; 10/50 is lower
  // and ignored; 300/1500 is beyond the accepted limits and ignored; 254/1499 is still accepted.
  // Both values move together in each case, so the table does not show whether one can be refused
  // alone.
  struct Case {
    int Retries, Wait;
    int ExpectedRetries, ExpectedWait;
  };
  const Case cases[] = {{20, 200, 20, 200}, {10, 50, 15, 100}, {300, 1500, 15, 100}, {254, 1499, 254, 1499}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Retries);
    // Each case needs a new module because a raised setting would otherwise carry into the next
    // one. The old module is destroyed first: assigning directly would build the new one before
    // the old one's destructor unregisters the global instance.
    files.reset();
    files = std::make_unique<TSistemaFiles>(nullptr);
    files->Connect(true);
    {
      // Closed by the end of the block, so the changed row is stored before SistemaOpenFiles reads
      // the lock settings from it.
      TTarvelTable system(nullptr);
      files->OpenTable(&system, "SSistema.DAT", Data(), files->k7DataBaseI, true);
      system.Edit();
      system.FieldByName("TIEMPOCHEQUEUSUARIOS")->SetAsInteger(c.Retries);
      system.FieldByName("BLOQUEODEUSUARIOS")->SetAsInteger(c.Wait);
      system.Post();
    }
    files->SistemaOpenFiles();
    for (TTarvelTable* t : {files->F_USUARIOS, files->FX_FIXED, files->F_CONFIGINIT, files->F_FormasPago,
                            files->FUsersFlag})
      EXPECT_TRUE(t->Active()) << t->Name();
    EXPECT_EQ(files->k7SessionComponent->LockRetryCount(), c.ExpectedRetries);
    EXPECT_EQ(files->k7SessionComponent->LockWaitTime(), c.ExpectedWait);
    files->SistemaCloseFiles();
    EXPECT_FALSE(files->F_USUARIOS->Active());
  }
}

TEST_F(SistemaFilesTest, ClearTableAttributesMakesTheTableFilesWritable) {
  // The files on disk have lower-case extensions while the calls below ask for "Smoneda.DAT", so
  // the look-up without regard to case is part of what is tested.
  const std::string data = Native("Empre001\\Data\\Smoneda.dat");
  const std::string index = Native("Empre001\\Data\\Smoneda.idx");
  ::chmod(data.c_str(), 0444);
  ::chmod(index.c_str(), 0444);
  // The ".BLB" companion does not exist: skipped without a failure.
  TSistemaFiles::ClearTableAttributes(Data() + "Smoneda.DAT");
  // The mode bits are checked instead of trying to write, which also works for a superuser, who
  // could write to a read-only file anyway.
  struct stat st;
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  ASSERT_EQ(::stat(index.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_NO_THROW(TSistemaFiles::ClearTableAttributes(Data() + "NoHay.DAT"));
  EXPECT_NO_THROW(TSistemaFiles::ClearTableAttributes(""));
  // Opening through OpenTable clears them too.
  ::chmod(data.c_str(), 0444);
  files->Connect(true);
  TTarvelTable t(nullptr);
  files->OpenTable(&t, "Smoneda.DAT", Data(), files->k7DataBaseI, true);
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
}

// Each companion is found as a path names it: its own spelling first, else
// the first name in byte order equal to it without regard to case; the data
// file need not exist for its companions to be cleared.
TEST_F(SistemaFilesTest, ClearTableAttributesFindsEachFileAsThePathNamesIt) {
  struct TCase {
    const char* Asked;                      // the data file's name in the path text
    std::vector<std::string> OnDisk;        // made read-only
    std::vector<std::string> Writable;      // expected writable afterwards
  };
  // A companion's name replaces the extension and is not appended to it: for "Tabla.DAT" the index
  // is "Tabla.IDX", so "Tabla.dat.idx" is a stranger and stays read-only, as does "otra.idx". In
  // the "Falta.DAT" case the data file is absent and both companions are still changed.
  const TCase cases[] = {
      {"Tabla.DAT", {"tabla.dat", "TABLA.idx", "Tabla.blb"}, {"tabla.dat", "TABLA.idx", "Tabla.blb"}},
      {"Tabla.DAT", {"Tabla.DAT", "Tabla.IDX", "Tabla.BLB"}, {"Tabla.DAT", "Tabla.IDX", "Tabla.BLB"}},
      // The exact spelling wins over another one.
      {"Tabla.DAT", {"tabla.dat", "Tabla.IDX", "TABLA.IDX", "tabla.idx"}, {"tabla.dat", "Tabla.IDX"}},
      // Without it, the first in byte order ("T" < "t").
      {"tabla.dat", {"tabla.dat", "tabla.Idx", "Tabla.idx", "tabla.blb", "TABLA.blb"},
       {"tabla.dat", "Tabla.idx", "TABLA.blb"}},
      {"Falta.DAT", {"falta.idx", "FALTA.BLB"}, {"falta.idx", "FALTA.BLB"}},
      {"Sola.DAT", {"sola.dat"}, {"sola.dat"}},
      {"Tabla.DAT", {"otra.idx", "Tabla.dat.idx", "tabla.dat"}, {"tabla.dat"}},
      // The folder written in another case than on disk.
      {"attr7\\Tabla.DAT", {"tabla.dat", "TABLA.IDX"}, {"tabla.dat", "TABLA.IDX"}},
  };
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Asked + std::string(" case ") + std::to_string(number));
    // The counter is raised here, after the trace text has used it, so the next line takes number
    // - 1 to create the same folder: case 0 works in "Attr0" throughout.
    const std::string folderText = "Empre001\\Attr" + std::to_string(number++);
    std::filesystem::create_directories(Native("Empre001") + "/Attr" + std::to_string(number - 1));
    const std::string folder = Native(folderText);
    std::string asked = Base() + folderText + "\\" + c.Asked;
    // A case holding a backslash brings its own folder name. Its "attr7" matches "Attr7" only
    // because it is the eighth entry, index 7; adding or removing a case before it means changing
    // that number.
    if (std::string(c.Asked).find('\\') != std::string::npos) asked = Base() + "EMPRE001\\" + c.Asked;
    // Some cases hold names that differ only in letter case, so they need a file system that keeps
    // such names apart. The explicit chmod makes the starting mode independent of the process's
    // umask.
    for (const std::string& name : c.OnDisk) {
      std::ofstream(folder + "/" + name) << "x";
      ASSERT_EQ(::chmod((folder + "/" + name).c_str(), 0444), 0);
    }
    TSistemaFiles::ClearTableAttributes(asked);
    for (const std::string& name : c.OnDisk) {
      struct stat st;
      ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0);
      const bool expected = std::find(c.Writable.begin(), c.Writable.end(), name) != c.Writable.end();
      // Only the owner's write bit is added: 0444 becomes 0644, and group and others keep just
      // reading.
      EXPECT_EQ((st.st_mode & 0777), expected ? 0644u : 0444u) << name;
    }
  }
}

// Records the mode changes and stats of the table files through the
// file-system seam; refuses the mode changes with EPERM.
class TRefusedModes : public os::TFileSystem {
 public:
  // Paths in the order they were asked for, so the test can check both which files were tried and
  // their sequence.
  std::vector<std::string> Changed;
  int Stats = 0;
  // Look-ups are counted but answered by the real file system, so the files are found normally and
  // only the mode change fails.
  int Stat(const char* path, struct stat* st) override {
    ++Stats;
    return os::DefaultFileSystem().Stat(path, st);
  }
  // The comma expression sets errno first and then returns -1, the way the system call reports a
  // failure.
  int Chmod(const char* path, mode_t) override {
    Changed.push_back(path);
    return errno = EPERM, -1;
  }
};

// The table files' look-up and mode changes go through the file-system
// seam (so its faults reach them): a refused change is swallowed, and only
// a file lacking its owner's read or write bit is asked to change.
TEST_F(SistemaFilesTest, ClearTableAttributesGoesThroughTheFileSystemSeam) {
  const std::string folder = Native("Empre001") + "/Seam";
  std::filesystem::create_directories(folder);
  // One file per situation: 0444 lacks the owner's write bit, 0644 has both bits and needs
  // nothing, 0200 can be written but not read. So the first and the third are expected in Changed.
  const struct {
    const char* Name;
    mode_t Mode;
  } tableFiles[] = {{"tabla.dat", 0444}, {"tabla.idx", 0644}, {"tabla.blb", 0200}};
  for (const auto& f : tableFiles) {
    std::ofstream(folder + "/" + f.Name) << "x";
    ASSERT_EQ(::chmod((folder + "/" + f.Name).c_str(), f.Mode), 0);
  }
  TRefusedModes fs;
  // The seam now holds the address of a local object, so the previous one must be put back before
  // this function ends. The call in between is checked with EXPECT_NO_THROW, which catches an
  // exception and lets the restoring line run.
  os::TFileSystem* previous = os::SetFileSystem(&fs);
  EXPECT_NO_THROW(TSistemaFiles::ClearTableAttributes(Base() + "EMPRE001\\Seam\\Tabla.DAT"));
  os::SetFileSystem(previous);
  EXPECT_GT(fs.Stats, 0);
  // The recorded paths carry the spelling on disk, though the request was written "EMPRE001" and
  // "Tabla.DAT": names are resolved before the change is asked for.
  EXPECT_EQ(fs.Changed, (std::vector<std::string>{folder + "/tabla.dat", folder + "/tabla.blb"}));
  for (const auto& f : tableFiles) {
    struct stat st;
    ASSERT_EQ(::stat((folder + "/" + f.Name).c_str(), &st), 0);
    // The refused changes left each mode as it was set, the 0200 file included.
    EXPECT_EQ(st.st_mode & 0777, f.Mode) << f.Name;
  }
}

// The result is "Error:" plus the run that starts at the first "#" and goes on over digits, blanks
// and further "#" signs. "# 12 #3x" therefore stops before the x, while the blank after 11010 in
// the first message is dropped from the end.
TEST_F(SistemaFilesTest, ExtractErrorCodeTakesTheRunAfterTheHash) {
  const std::pair<const char*, const char*> cases[] = {
      {"TARVEL Engine Error # 11010 The table is in use", "Error:# 11010"},
      {"algo #11010 otro", "Error:#11010"},
      {"# 12 #3x", "Error:# 12 #3"},
      {"sin numero", "sin numero"},
      {"fin #", "Error:#"},
  };
  for (auto [message, expected] : cases) EXPECT_EQ(TSistemaFiles::ExtractErrorCode(message), expected) << message;
}

TEST_F(SistemaFilesTest, TheAccountFormatTakesTheConfiguredSeparator) {
  ::mkdir(Native("Conta").c_str(), 0777);
  ::mkdir(Native("Conta\\DataSistema").c_str(), 0777);
  MakeTable("Conta\\DataSistema\\", "k7CEmpresas.DAT", "k7CEmpresas");
  FolderSettings().DirectorioContable = Base() + "Conta\\";
  FolderSettings().CodigoEmpresaContable = "02";
  // The stored format is written with dots, and the separator code picks what replaces them: code
  // 2 turns "9.99.999" into "9-99-999". Code 1 and an empty code keep the dots.
  const std::pair<const char*, const char*> cases[] = {{"2", "9-99-999"}, {"3", "9/99/999"}, {"4", "9_99_999"},
                                                       {"5", "9,99,999"}, {"6", "9:99:999"}, {"1", "9.99.999"},
                                                       {"", "9.99.999"}};
  for (auto [separator, expected] : cases) {
    SCOPED_TRACE(separator);
    {
      // Written through a plain table on the folder, so preparing the rows does not touch the
      // module's DbCONFIG.
      TTarvelTable t(nullptr);
      t.SetDatabaseName(Base() + "Conta\\DataSistema\\");
      t.SetTableName("k7CEmpresas.DAT");
      t.Open();
      while (t.RecordCount() > 0) t.Delete();
      // The two companies get different formats, "99.9" for 01 and "9.99.999" for 02, so reading
      // the wrong row would show in the result.
      for (const char* code : {"01", "02"}) {
        t.Append();
        t.FieldByName("CODIGO")->SetAsString(code);
        t.FieldByName("FORMATO_CUENTA")->SetAsString(code[1] == '2' ? "9.99.999" : "99.9");
        t.FieldByName("SEPARADOR")->SetAsString(separator);
        t.Post();
      }
    }
    // Without emptying the cache, each case after the first would get the first case's format back
    // and the separator would not be read again.
    FormatoCuentaContable().clear();
    EXPECT_EQ(files->GetAccountFormat(), expected);
    // GetAccountFormat also publishes the format as the shared account mask, so both have to
    // agree.
    EXPECT_EQ(CommonSettings().AccountCodeMask, expected);
    EXPECT_FALSE(files->DbCONFIG->Active());
  }
  // The cache is kept until the log-in empties it.
  FolderSettings().CodigoEmpresaContable = "01";
  // The company is already 01 here, but the cached text of the last case, company 02 with dots, is
  // still returned.
  EXPECT_EQ(files->GetAccountFormat(), "9.99.999");
  FormatoCuentaContable().clear();
  EXPECT_EQ(files->GetAccountFormat(), "99.9");
  // An unknown company or a missing file leave it empty.
  FormatoCuentaContable().clear();
  FolderSettings().CodigoEmpresaContable = "77";
  EXPECT_EQ(files->GetAccountFormat(), "");
  FolderSettings().DirectorioContable = Base() + "NoHay\\";
  EXPECT_EQ(files->GetAccountFormat(), "");
}

// The FX_FIXED row ("B", Code) of the demo, made when missing.
void PutCostBlob(TSistemaFiles& Files, const std::string& Code, const std::string& Bytes) {
  // Needs FX_FIXED open, so callers run SistemaOpenFiles first. The row is looked up before
  // writing because a second one with the same type and code would be refused. After the post the
  // table stands on this row, and the tests read the blob from that current record.
  TTarvelTable* t = Files.FX_FIXED;
  if (t->Locate("FX_TIPO;FX_CODIGO", data::TVariant::FromArray({data::TVariant::FromString("B"),
                                                                data::TVariant::FromString(Code)}),
                0))
    t->Edit();
  else {
    t->Append();
    t->FieldByName("FX_TIPO")->SetAsString("B");
    t->FieldByName("FX_CODIGO")->SetAsString(Code);
  }
  WriteBlob(*t, "FX_COSTOS", Bytes);
  t->Post();
}

TEST_F(SistemaFilesTest, ReadBlobFieldZeroFillsAndCuts) {
  files->Connect(true);
  files->SistemaOpenFiles();
  PutCostBlob(*files, "A1", "abcdefghij");
  // Four bytes larger than the biggest read, and filled with 0xAA, so a write past Size would be
  // visible.
  unsigned char buffer[20];
  std::memset(buffer, 0xAA, sizeof buffer);
  files->ReadBlobField(files->FX_FIXED, "FX_COSTOS", 16, buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "abcdefghij");
  for (int i = 10; i < 16; ++i) EXPECT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(buffer[16], 0xAA);  // past Size nothing is written
  // A read of 4 replaces "abcd" with the same bytes and leaves "e" from the earlier read. Had the
  // call cleared or copied more than Size, the fifth byte would have been zeroed or rewritten.
  files->ReadBlobField(files->FX_FIXED, "FX_COSTOS", 4, buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "abcde");  // byte 4 as it was
  // An empty BLOB gives zeros.
  PutCostBlob(*files, "A2", "");
  files->ReadBlobField(files->FX_FIXED, "FX_COSTOS", 8, buffer);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], 0);
  EXPECT_THROW(files->ReadBlobField(files->FX_FIXED, "FX_NOHAY", 8, buffer), data::EDatabaseError);
}

TEST_F(SistemaFilesTest, CostRecordsGoThroughTheFixedTableHidden) {
  files->Connect(true);
  files->SistemaOpenFiles();
  std::vector<std::uint8_t> record(kRegCostosSize);
  // Gives neighbouring bytes different values, so a field shifted by a few bytes cannot compare
  // equal: byte 0 is 3, byte 36 is 255 and byte 37 wraps round to 6.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Set before the copy is taken, so the record starts with a valid number as its selector and not
  // with the double that the pattern bytes would form.
  SetDouble(record.data(), RegCostos::Selector, 0);
  // The hiding step changes the record in place, so the values to compare with must be copied
  // before it.
  const std::vector<std::uint8_t> original = record;
  files->FillRandomPriceRecord(record.data());
  PutCostBlob(*files, "ITEM", std::string(record.begin(), record.end()));

  // Closing and reopening makes the read below come from the stored table and not from what the
  // component still held after the post.
  files->FX_FIXED->Close();
  files->SistemaOpenFiles();
  ASSERT_TRUE(files->FX_FIXED->Locate(
      "FX_TIPO;FX_CODIGO",
      data::TVariant::FromArray({data::TVariant::FromString("B"), data::TVariant::FromString("ITEM")}), 0));
  std::vector<std::uint8_t> read(kRegCostosSize);
  files->ReadBlobField(files->FX_FIXED, "FX_COSTOS", static_cast<int>(read.size()), read.data());
  EXPECT_EQ(read, record);  // stored as hidden
  EXPECT_NE(GetCurrency(read.data(), RegCostos::Level(1) + RegNivelPrecio::SinImpuesto),
            GetCurrency(original.data(), RegCostos::Level(1) + RegNivelPrecio::SinImpuesto));
  // With no exchange factor, ApplyPriceSelector only brings the hidden values back. A factor such
  // as the 2 of the next test would recompute the level prices, and the comparison with the
  // original would fail.
  SessionSettings().FactorMonedaReferencia = 0;
  files->ApplyPriceSelector(read.data());
  std::size_t n = 0;
  // The call sets n to the number of ranges. Only these data fields are compared; the bytes
  // between them are not claimed to return to their first values.
  const TByteRange* ranges = CostRecordDataFields(n);
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_EQ(std::memcmp(read.data() + ranges[i].Offset, original.data() + ranges[i].Offset, ranges[i].Width), 0)
        << "bytes at " << ranges[i].Offset;
}

// Amounts are integers in ten-thousandths. The level's 100050 is 10.0050, times the factor 2 gives
// 20.0100, or 200100. Tax at 12 per cent is 2.4012, rounded to two decimals 2.40, or 24000. The
// total is their sum, 224100. The second tax is off so that it adds nothing.
TEST_F(SistemaFilesTest, ApplyPriceSelectorRecomputesUnderAnExchangeFactor) {
  CommonSettings().DefaultAmountDecimals = 2;
  CommonSettings().Tax1Active = true;
  DataSettings().ActivarImpuesto2 = false;
  SessionSettings().FactorMonedaReferencia = 2;
  std::vector<std::uint8_t> record(kRegCostosSize, 0);
  // Marks the first tax as a percentage, so the 120000 below means 12 per cent and not a fixed
  // amount of 12.
  record[RegCostos::Impuesto1Porcentaje] = 1;
  SetCurrency(record.data(), RegCostos::MontoImpuesto1, 120000);
  SetCurrency(record.data(), RegCostos::Level(1) + RegNivelPrecio::Importado, 100050);
  files->FillRandomPriceRecord(record.data());
  files->ApplyPriceSelector(record.data());
  const std::size_t l1 = RegCostos::Level(1);
  EXPECT_EQ(GetCurrency(record.data(), l1 + RegNivelPrecio::SinImpuesto), 200100);
  EXPECT_EQ(GetCurrency(record.data(), l1 + RegNivelPrecio::Impuesto1), 24000);
  EXPECT_EQ(GetCurrency(record.data(), l1 + RegNivelPrecio::Total), 224100);
}

// An image control that accepts one format and records what was tried.
class FakeImage : public IImageControl {
 public:
  explicit FakeImage(std::string Accepts) : accepts(std::move(Accepts)) {}
  void SetVisible(bool V) override { visible = V; }
  // Each attempt is recorded before it is answered, so refused formats appear in the list too. The
  // comparison is exact, letter case included, which is why the tests say ".Gif".
  bool LoadPicture(const std::string& Bytes, const std::string& Extension) override {
    tried.push_back(Extension);
    bytes = Bytes;
    return Extension == accepts;
  }
  std::string accepts, bytes;
  std::vector<std::string> tried;
  // Starts visible, so a picture found hidden afterwards must have been hidden by LoadBlobImage.
  bool visible = true;
};

TEST_F(SistemaFilesTest, LoadBlobImageTriesTheFormatsInOrder) {
  files->Connect(true);
  files->SistemaOpenFiles();
  // The content does not matter to the fake control, which decides by extension alone; it is only
  // checked to arrive unchanged.
  PutCostBlob(*files, "PIC", "GIF89a...");
  data::TField* field = files->FX_FIXED->FieldByName("FX_COSTOS");
  FakeImage gif(".Gif");
  files->LoadBlobImage(field, gif);
  EXPECT_TRUE(gif.visible);
  // ".Png" is missing because the attempts stop at the first format that loads.
  EXPECT_EQ(gif.tried, (std::vector<std::string>{".jpg", ".bmp", ".Ico", ".Gif"}));
  EXPECT_EQ(gif.bytes, "GIF89a...");
  FakeImage garbage("none");
  files->LoadBlobImage(field, garbage);
  EXPECT_FALSE(garbage.visible);
  EXPECT_EQ(garbage.tried, (std::vector<std::string>{".jpg", ".bmp", ".Ico", ".Gif", ".Png"}));
  PutCostBlob(*files, "EMPTY", "");
  FakeImage empty(".jpg");
  // PutCostBlob has moved the table to the "EMPTY" row, so the field now gives that row's blob.
  // With nothing to load, no format is tried at all.
  files->LoadBlobImage(files->FX_FIXED->FieldByName("FX_COSTOS"), empty);
  EXPECT_FALSE(empty.visible);
  EXPECT_TRUE(empty.tried.empty());
}

TEST_F(SistemaFilesTest, AuditDepositWritesOnlyWithItsFileAndNoPositiveValue) {
  files->Connect(true);
  // The value 0 would qualify, so the missing file is the only reason for writing nothing.
  // Auditing is optional: its absent table must neither bring up the missing-table message nor be
  // created.
  files->AuditDeposit("Caja", 10, 11, 1, 0);  // no file: nothing, no message
  EXPECT_TRUE(messages.empty());
  struct stat st;
  EXPECT_NE(::stat(Native("Empre001\\Data\\k7AuditDepositos.dat").c_str(), &st), 0);

  MakeTable("Empre001\\Data\\", "k7AuditDepositos.Dat", "k7AuditDepositos");
  files->AuditDeposit("Caja", 10, 11, 1, 5);     // above 0: nothing
  files->AuditDeposit("Caja", 10, 11, 1, 0);     // written
  files->AuditDeposit("Banco", 20, 6, 2, -2.5);  // written
  // The audit table is open only during the call, so it is closed again after each of the three.
  EXPECT_FALSE(files->FAuditoria->Active());
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Data());
  t.SetTableName("k7AuditDepositos.Dat");
  t.Open();
  // Two rows from three calls: 5 is refused, while 0 and -2.5 are written, 0 being the boundary
  // value.
  ASSERT_EQ(t.RecordCount(), 2);
  t.First();
  EXPECT_EQ(t.FieldByName("FAU_MODULO")->AsString(), "Caja");
  EXPECT_EQ(t.FieldByName("FAU_LINEA")->AsInteger(), 10);
  EXPECT_EQ(t.FieldByName("FAU_TIPOOPERCION")->AsInteger(), 11);
  EXPECT_EQ(t.FieldByName("FAU_TIPOINCIDENCIA")->AsInteger(), 1);
  EXPECT_EQ(t.FieldByName("FAU_VALORDEPOSITO")->AsFloat(), 0);
  t.Next();
  EXPECT_EQ(t.FieldByName("FAU_MODULO")->AsString(), "Banco");
  EXPECT_EQ(t.FieldByName("FAU_VALORDEPOSITO")->AsFloat(), -2.5);
}

// The second row with the key "B", "DUP" is refused on posting. The table's error handler cancels
// the insert, which puts it back in browse state, and the exception still leaves Post so the
// caller learns of the failure.
TEST_F(SistemaFilesTest, APostErrorOnTheFixedTableCancelsTheEditAndReachesTheCaller) {
  files->Connect(true);
  files->SistemaOpenFiles();
  PutCostBlob(*files, "DUP", "x");
  TTarvelTable* t = files->FX_FIXED;
  t->Append();
  t->FieldByName("FX_TIPO")->SetAsString("B");
  t->FieldByName("FX_CODIGO")->SetAsString("DUP");
  EXPECT_ANY_THROW(t->Post());
  EXPECT_EQ(t->State(), data::TDataSetState::dsBrowse);
}

TEST_F(SistemaFilesTest, AUsersTableErrorShowsOneMessageAndAbortsQuietly) {
  files->Connect(true);
  files->SistemaOpenFiles();
  int hookRemoved = 0;
  files->OnRemoveMessageHook = [&] { ++hookRemoved; };
  // Switched on by hand, as it is off in a new module; otherwise finding it off after the error
  // would prove nothing.
  files->SystemTimer.Enabled = true;
  TTarvelTable* t = files->F_USUARIOS;
  // The same scrambled key as user 1: the unique "CLAVE" index refuses it.
  const std::string key = t->FieldByName("Clave")->AsString();
  t->Append();
  t->FieldByName("Nombre")->SetAsString("otro");
  t->FieldByName("Clave")->SetAsString(key);
  // The handler has already told the user, so the error goes on as EAbort, the exception that
  // stops an operation without a further message.
  EXPECT_THROW(t->Post(), data::EAbort);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(files->SystemTimer.Enabled);
  EXPECT_EQ(hookRemoved, 1);
  // Drops the refused row, so the count is back at the demo's single user and the edit below works
  // on an existing record.
  t->Cancel();
  EXPECT_EQ(t->RecordCount(), 1);
  // A good post removes the hook too.
  t->Edit();
  t->FieldByName("Ubicacion")->SetAsString("Caracas");
  t->Post();
  // One removal from the failed post and one from this good one: the hook is removed on either
  // outcome.
  EXPECT_EQ(hookRemoved, 2);
}

// The ports 0 and 65536 lie just outside the two ends of the range. Each pass stores another port,
// so the settings differ from those that failed last and the message is given again.
TEST_F(SistemaFilesTest, AStoredPortOutsideTheTcpRangeGivesTheConnectionMessage) {
  for (int port : {999999, 0, 65536, -1}) {
    SCOPED_TRACE(port);
    messages.clear();
    // RemoteSetup is called directly here, without Connect, so the test has to open the company
    // table it reads and close it afterwards.
    files->EmpresaOpenFiles();
    files->FE_EMPRESA->Edit();
    files->FE_EMPRESA->FieldByName("FE_TIPOCONEXION")->SetAsBoolean(true);
    files->FE_EMPRESA->FieldByName("FE_MAINPORT")->SetAsInteger(port);
    files->FE_EMPRESA->FieldByName("FE_MAINIP")->SetAsString("127.0.0.1");
    files->FE_EMPRESA->Post();
    EXPECT_FALSE(files->RemoteSetup());
    files->EmpresaCloseFiles();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string(kConexionServidorMensaje) +
                               "Puerto del servidor fuera de rango (1-65535): " + std::to_string(port) + ">");
    // The range is checked before the session is opened, so a bad port leaves no half-made
    // connection behind.
    EXPECT_FALSE(files->k7SessionComponent->Active());
  }
  // Connect goes on with the remote mode on; the settings that just failed
  // are not tried again, so their message is not given a second time.
  messages.clear();
  // The record still holds -1 from the last pass, the very settings remembered as failed, so no
  // new attempt is made.
  files->Connect(true);
  EXPECT_TRUE(DataSettings().ConexionRemota);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(files->RemoteSetupFailed());
  EXPECT_FALSE(files->FE_EMPRESA->Active());
  // Connect(false) stays local whatever the record says.
  files->Connect(false);
  EXPECT_FALSE(DataSettings().ConexionRemota);
  EXPECT_TRUE(files->k7DataBaseI->Connected());
}

// The working date from a server's UTC time follows the machine's
// time-zone rules, daylight saving included.
TEST(WorkingDateTest, ServerTimeBecomesTheLocalDateWithDaylightSaving) {
  const char* old = std::getenv("TZ");
  // Copied at once because the pointer from getenv may no longer be valid after setenv; later the
  // pointer is only tested for null.
  const std::string saved = old ? old : "";
  ::setenv("TZ", "Europe/Madrid", 1);
  ::tzset();
  // Builds the date-time as whole days plus the time as a fraction of a day, which is why the two
  // parts can simply be added.
  auto at = [](int y, int m, int d, int h, int mi) {
    TDateTime date = 0, time = 0;
    TryEncodeDate(y, m, d, date);
    TryEncodeTime(h, mi, 0, 0, time);
    return date + time;
  };
  // 22:30 UTC in July is 00:30 of the next day in Madrid (UTC+2); the
  // standard offset alone would give the same day.
  EXPECT_EQ(LocalDateTextOfUtc(at(2024, 7, 15, 22, 30)), "16/07/2024");
  // 21:30 UTC is 23:30 in Madrid, still the same day. Together with the case above, this puts the
  // change of date between the two times.
  EXPECT_EQ(LocalDateTextOfUtc(at(2024, 7, 15, 21, 30)), "15/07/2024");
  // In January the offset is one hour.
  EXPECT_EQ(LocalDateTextOfUtc(at(2024, 1, 15, 22, 30)), "15/01/2024");
  // 23:30 UTC is 00:30 in winter time, so the date changes one hour later than in July, where
  // 22:30 was already enough.
  EXPECT_EQ(LocalDateTextOfUtc(at(2024, 1, 15, 23, 30)), "16/01/2024");
  // The zone belongs to the whole process, so it is put back for later tests. A variable that was
  // not set is removed again, since an empty TZ is not the same as none.
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace tarvel::shell
