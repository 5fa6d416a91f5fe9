/*
 * Holds the program's sessions, databases and tables, and opens them either from local folders or
 * from a remote server. Connect comes first: it reads the kind of connection from the company
 * table and has LocalSetup or RemoteSetup prepare k7SessionComponent and the databases. The later
 * open routines go through OpenTable, which follows DataSettings().ConexionRemota and binds each
 * table to a session and database before opening it. A failed log-in and a missing local table are
 * remembered in members, so the same trouble need not be reported again. The remaining routines
 * use these tables and records for blobs, deposit audit rows, the account format and prices.
 */
#include "app/shell/data/SistemaFiles.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/UserErrorText.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CompanyRecord.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/LayoutFields.h"
#include "engine/components/TarvelBlobStream.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/server/RemoteSession.h"
#include "platform/data/Variant.h"
#include "platform/os/Clock.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

// Points to the first instance built. A later instance does not replace it, and only the
// destructor of the registered instance clears it.
TSistemaFiles* GSistemaFiles = nullptr;

// A path text (UTF-8) whose file exists, letter case ignored.
bool PathExists(const std::string& PathText) {
  os::TFileAttributes attributes;
  return os::GetFileAttributes(os::NativePathFromUtf8(PathText), attributes);
}

// The server has the table: its definitions can be read.
bool RemoteTableExists(TTarvelTable& Table) {
  try {
    Table.TarvelFieldDefs().Update();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TTarvelTable* MakeTable(TSistemaFiles* Owner, const char* Name) {
  auto* t = new TTarvelTable(Owner);
  t->SetName(Name);
  return t;
}

// DatabaseName is the name by which tables refer to the database, and SessionName is the session
// it starts in. No folder or server database is set yet: that happens when the database is bound.
TTarvelDatabase* MakeDatabase(TSistemaFiles* Owner, const char* Name, const char* DatabaseName,
                              const char* SessionName) {
  auto* d = new TTarvelDatabase(Owner);
  d->SetName(Name);
  d->SetSessionName(SessionName);
  d->SetDatabaseName(DatabaseName);
  return d;
}

}  // namespace

TSistemaFiles* SistemaFiles() { return GSistemaFiles; }

TSistemaFiles::TSistemaFiles(data::TComponent* AOwner) : TComponent(AOwner) {
  SetName("SistemaFiles");
  k7ServerComp = new TTarvelEngine(this);
  k7ServerComp->SetName("k7ServerComp");
  // An engine that is already active keeps its settings, since the whole block is skipped. The
  // settings are given first and the engine is activated last.
  if (!k7ServerComp->Active()) {
    k7ServerComp->SetEngineType(etClient);
    k7ServerComp->SetLargeFileSupport(true);
    k7ServerComp->SetLockFileName("k7Server.lck");
    k7ServerComp->SetServerName("k7Server");
    k7ServerComp->SetServerDescription("k7Server Servidor de Base de Datos");
    k7ServerComp->SetServerConfigFileName("k7Server.scf");
    // The table file extensions (".dat", ".idx", ".blb"; backups ".dbk",
    // ".ibk", ".bbk"; upgrades ".dup", ".iup", ".bup") and the encryption
    // passwords are the engine's defaults.
    k7ServerComp->SetActive(true);
  }

  k7SessionComponent = new TTarvelSession(this);
  k7SessionComponent->SetName("k7SessionComponent");
  k7SessionComponent->SetSessionName("k7Session");
  k7SessionComponent->SetKeepConnections(false);
  k7SessionComponent->SetStrictChangeDetection(true);
  LocalQuerySession = new TTarvelSession(this);
  LocalQuerySession->SetName("LocalQuerySession");
  LocalQuerySession->SetSessionName("k7QuerySession");
  LocalQuerySession->SetKeepConnections(false);

  k7DataBaseI = MakeDatabase(this, "k7DataBaseI", "k7DBData", "k7Session");
  // This database and the three after it start in the "Default" session. BindLocalDatabase or
  // BindRemoteDatabases moves them to "k7Session" when they are first bound.
  k7DataBaseII = MakeDatabase(this, "k7DataBaseII", "k7DBConfig", "Default");
  k7DataBaseIII = MakeDatabase(this, "k7DataBaseIII", "k7DBHist", "Default");
  k7DataBaseIII->SetKeepConnection(false);
  k7DataBaseIV = MakeDatabase(this, "k7DataBaseIV", "k7DBAnul", "Default");
  k7DataBaseV = MakeDatabase(this, "k7DataBaseV", "k7DbHistCaja", "Default");

  FE_EMPRESA = MakeTable(this, "FE_EMPRESA");
  F_USUARIOS = MakeTable(this, "F_USUARIOS");
  FX_FIXED = MakeTable(this, "FX_FIXED");
  F_CONFIGINIT = MakeTable(this, "F_CONFIGINIT");
  F_FormasPago = MakeTable(this, "F_FormasPago");
  FUsersFlag = MakeTable(this, "FUsersFlag");
  F_CONFIGINITCON = MakeTable(this, "F_CONFIGINITCON");
  F_CONFIGFILE = MakeTable(this, "F_CONFIGFILE");
  DbCONFIG = MakeTable(this, "DbCONFIG");
  DbCentros = MakeTable(this, "DbCentros");
  FManager = MakeTable(this, "FManager");
  FReverso = MakeTable(this, "FReverso");
  FAuditoria = MakeTable(this, "FAuditoria");

  // Persistent fields of the tables with a fixed structure (the company
  // table, the field configuration file and the accounting tables have
  // none: their fields are reached by name).
  CreateLayoutFields(*F_USUARIOS, "SUsuarios", this);
  CreateLayoutFields(*FX_FIXED, "SFixed", this);
  CreateLayoutFields(*F_CONFIGINIT, "SSistema", this);
  CreateLayoutFields(*F_FormasPago, "SFormasPago", this);
  CreateLayoutFields(*FUsersFlag, "SUsersFlag", this);
  CreateLayoutFields(*F_CONFIGINITCON, "SSistemaconfig", this);
  CreateLayoutFields(*FAuditoria, "k7AuditDepositos", this);

  using namespace std::placeholders;
  // One handler serves failed edits, posts and deletes of the users table, so all three show the
  // same kind of message and abort the same way.
  auto editError = [this](data::TDataSet* D, data::EDatabaseError& E, data::TDataAction& A) {
    F_USUARIOSEditError(D, E, A);
  };
  F_USUARIOS->OnEditError = editError;
  F_USUARIOS->OnPostError = editError;
  F_USUARIOS->OnDeleteError = editError;
  F_USUARIOS->AfterPost = [this](data::TDataSet* D) { F_USUARIOSAfterPost(D); };
  F_USUARIOS->BeforeEdit = [this](data::TDataSet* D) { F_USUARIOSBeforeEdit(D); };
  // Deleting a user row runs the same handler as editing one, so a change to F_USUARIOSBeforeEdit
  // affects both.
  F_USUARIOS->BeforeDelete = [this](data::TDataSet* D) { F_USUARIOSBeforeEdit(D); };
  FX_FIXED->OnPostError = [this](data::TDataSet* D, data::EDatabaseError& E, data::TDataAction& A) {
    FX_FIXEDPostError(D, E, A);
  };
  FX_FIXED->AfterPost = [this](data::TDataSet* D) { FX_FIXEDAfterPost(D); };
  if (GSistemaFiles == nullptr) GSistemaFiles = this;
}

TSistemaFiles::~TSistemaFiles() {
  // SistemaFilesDestroy
  try {
    // An exception that left a destructor would end the program, so whatever closing throws is
    // dropped here.
    SistemaCloseFiles();
    ConfigInitConCloseFiles();
  } catch (...) {
  }
  if (GSistemaFiles == this) GSistemaFiles = nullptr;
}

// ---- open-table routine -----------------------------------------------------------------------

void TSistemaFiles::OpenTable(TTarvelTable* Table, const std::string& FileName, const std::string& Directory,
                              TTarvelDatabase* Database, bool Open) {
  // A null Database selects the local path even in remote mode. With Open false the table is bound
  // to its session, database and file but left closed. A missing table is not reported through a
  // result: the caller has to look at Table->Active() afterwards, as SistemaOpenFiles and
  // AuditDeposit do.
  const TDataSettings& settings = DataSettings();
  if (settings.ConexionRemota && Database != nullptr) {
    if (Table->Active()) {
      // Already open where it is asked for: left alone, as in local mode
      // (closing it would drop its position and any edit in progress).
      if (Table->SessionName() == k7SessionComponent->SessionName() &&
          Table->DatabaseName() == Database->DatabaseName() && Table->TableName() == FileName &&
          Table->Exclusive() == settings.AperturaExclusiva)
        return;
      // Open, but on another session, database, table or exclusivity: it is closed so that the new
      // binding can be set.
      Table->Close();
    }
    Table->SetSessionName(k7SessionComponent->SessionName());
    Table->SetDatabaseName(Database->DatabaseName());
    Table->SetExclusive(settings.AperturaExclusiva);
    Table->SetTableName(FileName);
    if (!Open) return;
    try {
      OpenWithUserDefinedFields(*Table);
    } catch (const std::exception&) {
      // A table the server does not have stays closed; any other failure is the caller's.
      if (RemoteTableExists(*Table)) throw;
    }
    return;
  }
  // In local mode an open table is kept without comparing its file or folder with those asked for.
  // To move a table to another file, close it first.
  if (Table->Active()) return;
  const std::string path = os::WithTrailingDelimiter(Directory) + FileName;
  // Looked up once: the check that the table exists and the clearing of its
  // files' attributes below look at the same files.
  const TTableFileNatives natives = TableFileNatives(path);
  if (!natives.DataExists) {
    MissingTableAbort(path);
    return;
  }
  Table->SetExclusive(settings.AperturaExclusiva);
  Table->SetTableName(FileName);
  // There are three local bindings. A folder equal to that of k7DataBaseI uses "k7DBData",
  // whichever Database was passed. Otherwise the given Database is pointed at the folder if
  // BindLocalDatabase can do so. Failing that, the table names the folder itself as its database.
  // Trailing delimiters are removed before comparing, so "C:\App\Data\" and "C:\App\Data" count as
  // the same folder.
  const std::string main = os::WithoutTrailingDelimiter(k7DataBaseI->Directory());
  const std::string folder = os::WithoutTrailingDelimiter(Directory);
  if (Database != nullptr && !main.empty() && os::SameNameIgnoringCase(folder, main)) {
    Table->SetSessionName("k7Session");
    Table->SetDatabaseName("k7DBData");
    // The main folder as the database names it; the same text as the
    // caller's folder names the same files.
    if (folder == main)
      ClearTableAttributesOf(natives);
    else
      ClearTableAttributes(os::WithTrailingDelimiter(main) + FileName);
  } else if (Database != nullptr && BindLocalDatabase(*Database, Directory)) {
    Table->SetSessionName("k7Session");
    Table->SetDatabaseName(Database->DatabaseName());
    ClearTableAttributesOf(natives);
  } else {
    Table->SetSessionName("");
    Table->SetDatabaseName(Directory);
    ClearTableAttributesOf(natives);
  }
  if (!Open) return;
  OpenWithUserDefinedFields(*Table);
}

bool TSistemaFiles::BindLocalDatabase(TTarvelDatabase& Database, const std::string& Directory) {
  // k7DataBaseI is refused because LocalSetup decides its folder, and moving it here would take
  // the main tables' folder away. False is not an error: OpenTable then opens the table directly
  // by folder.
  if (&Database == k7DataBaseI || !k7SessionComponent->Active()) return false;
  const std::string folder = os::WithTrailingDelimiter(Directory);
  if (Database.Connected()) {
    if (Database.SessionName() == "k7Session" &&
        os::SameNameIgnoringCase(os::WithoutTrailingDelimiter(Database.Directory()), os::WithoutTrailingDelimiter(folder)))
      return true;
    // Its tables stay where they are; the new folder's open bare.
    if (Database.RefCount() > 0 || Database.InTransaction()) return false;
    Database.Close();
  }
  Database.SetSessionName("k7Session");
  // The remote name is emptied whenever a folder is set, and BindRemoteDatabases does the reverse,
  // so a database that changes mode does not carry both.
  Database.SetRemoteDatabase("");
  Database.SetDirectory(folder);
  Database.Open();
  return true;
}

void TSistemaFiles::MissingTableAbort(const std::string& Path) {
  // The flag is set before the early return, so each missing table is recorded even when no
  // message is shown. With EndOnMissingTable set, the first one shows the message and calls
  // OnTerminate, and later ones only set the flag. Without it, each missing table shows its
  // message and the program goes on.
  FTableMissing = true;
  if (EndOnMissingTable && FMissingMessageShown) return;
  ShowMessageDialog("El sistema no se encuentra instalado. El archivo  " + Path +
                        " de la aplicación no ha sido creado en el directorio " +
                        "especificado por el administrador de la aplicación." + "\r" +
                        "La aplicación no puede ser ejecutada.",
                    TMessageKind::Error, kButtonOK);
  // a session under way is not thrown away for one window's table
  if (!EndOnMissingTable) return;
  FMissingMessageShown = true;
  if (OnTerminate) OnTerminate();
}

// ---- connection ----------------------------------------------------------------------------------

void TSistemaFiles::Connect(bool AllowRemote) {
  // The company table has to stay open through the set-up, because RemoteSetup reads the FE_
  // fields from it. It is closed on success and on failure alike.
  EmpresaOpenFiles();
  try {
    // AllowRemote false forces local mode without reading the field. When RemoteSetup returns
    // false, ConexionRemota stays true, and RemoteSetupFailed tells the caller of it afterwards.
    DataSettings().ConexionRemota = AllowRemote && FE_EMPRESA->FieldByName("FE_TIPOCONEXION")->AsBoolean();
    if (DataSettings().ConexionRemota)
      RemoteSetup();
    else
      LocalSetup();
  } catch (...) {
    EmpresaCloseFiles();
    throw;
  }
  EmpresaCloseFiles();
}

// The session is made active before the database is opened, because k7DataBaseI opens inside
// "k7Session".
void TSistemaFiles::LocalSetup() {
  const TDataSettings& settings = DataSettings();
  const TFolderSettings& folders = FolderSettings();
  if (!k7ServerComp->Active()) k7ServerComp->SetActive(true);
  // The session start runs this again each time: an active session keeps
  // its folder and only takes the lock settings.
  if (!k7SessionComponent->Active()) {
    k7SessionComponent->SetSessionType(stLocal);
    k7SessionComponent->SetPrivateDir(folders.DirectorioLocal);
    k7SessionComponent->SetKeepConnections(false);
  }
  // Each run puts back the configured lock values, which undoes any raise made by SistemaOpenFiles
  // until that routine runs again.
  k7SessionComponent->SetForceBufferFlush(settings.ForzarEscritura);
  k7SessionComponent->SetLockRetryCount(settings.ReintentosBloqueo);
  k7SessionComponent->SetLockWaitTime(settings.EsperaBloqueo);
  if (!k7SessionComponent->Active()) k7SessionComponent->SetActive(true);

  // The two folder texts are joined as they stand, so the separator between them must already be
  // in one of them.
  const std::string data = os::WithTrailingDelimiter(folders.DirectorioBase + folders.DirectorioDatos);
  if (k7DataBaseI->Connected() && os::SameNameIgnoringCase(os::WithoutTrailingDelimiter(k7DataBaseI->Directory()),
                                                           os::WithoutTrailingDelimiter(data)))
    return;
  // Reached only when the database is closed or on another folder. A connection already on the
  // right folder is kept above, so tables open in it are not disturbed.
  k7DataBaseI->Close();
  k7DataBaseI->SetSessionName("k7Session");
  k7DataBaseI->SetRemoteDatabase("");
  k7DataBaseI->SetDirectory(data);
  k7DataBaseI->SetKeepConnection(true);
  k7DataBaseI->Open();
}

std::string LocalDateTextOfUtc(double UtcDateTime) {
  // Day 0 is 30 December 1899; the Unix epoch is day 25,569.
  const double ms = (UtcDateTime - 25569.0) * 86400000.0;
  // The cast cuts toward zero, so half a millisecond is added away from zero first to round to the
  // nearest. Without it, a midnight that floating point puts just below the whole value could fall
  // on the day before.
  const os::TSystemTime local = os::UnixMsToLocal(static_cast<std::int64_t>(ms >= 0 ? ms + 0.5 : ms - 0.5));
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%04u", unsigned{local.Day}, unsigned{local.Month},
                unsigned{local.Year});
  return std::string(text).substr(0, 10);
}

// Everything the connection depends on is gathered in one text, wanted, and compared with the last
// settings that logged in and the last that failed. That decides between keeping the session,
// giving up quietly and logging in again. True means the databases are bound. Needs FE_EMPRESA
// open.
bool TSistemaFiles::RemoteSetup() {
  const TDataSettings& settings = DataSettings();
  std::string wanted;
  try {
    TTarvelSession* s = k7SessionComponent;
    auto field = [&](const char* Name) { return FE_EMPRESA->FieldByName(Name)->AsString(); };
    // Each value ends with a line break, so neighbouring values cannot run together: "ab" and "c"
    // give a different text from "a" and "bc". The remote key enters as a hash instead of its own
    // text. A setting used for the connection but left out of this list would not cause a new
    // log-in when it changes.
    for (const std::string& v :
         {field("FE_HOSTNAME"), field("FE_MAINIP"), field("FE_MAINPORT"), field("FE_COMPRESSION"), field("FE_USERBD"),
          field("FE_PASSWORDBD"), field("FE_ACTIVEPING"), field("FE_PINGINTERVAL"), field("FE_TIMEOUT"),
          FolderSettings().DirectorioLocal, std::to_string(std::hash<std::string>{}(settings.ClaveRemota)),
          std::to_string(settings.ForzarEscritura), std::to_string(settings.ReintentosBloqueo),
          std::to_string(settings.EsperaBloqueo)})
      wanted += v + '\n';
    if (s->Active() && s->SessionType() == stRemote && wanted == FRemoteSettings) {
      // Unchanged: the session stays logged in, as long as the server
      // still has it. A server restarted since then no longer knows it:
      // the session is set up again below, with a new log-in.
      bool alive = true;
      // Asking the server for its time serves two ends: it shows whether the session still
      // answers, and it refreshes the fallback date.
      try {
        CommonSettings().FallbackDateText = LocalDateTextOfUtc(s->GetRemoteUTCDateTime());
      } catch (const std::exception&) {
        alive = false;
      }
      if (alive) return BindRemoteDatabases();
    }
    // A connection that failed with these very settings was told once:
    // it is tried again when the company record changes.
    if (!s->Active() && !FFailedRemoteSettings.empty() && wanted == FFailedRemoteSettings) return false;
    // Both memories are cleared before the new attempt, so an attempt that throws midway cannot
    // leave older settings standing as the ones in use.
    FFailedRemoteSettings.clear();
    FRemoteSettings.clear();
    if (s->Active()) {
      try {
        s->SetActive(false);
      } catch (const std::exception&) {
        // A session the server lost ends here all the same.
      }
    }
    s->SetSessionType(stRemote);
    s->SetRemoteEncryptionPassword(settings.ClaveRemota);
    s->SetPrivateDir(FolderSettings().DirectorioLocal);
    s->SetKeepConnections(true);
    s->SetForceBufferFlush(settings.ForzarEscritura);
    s->SetLockRetryCount(settings.ReintentosBloqueo);
    s->SetLockWaitTime(settings.EsperaBloqueo);
    s->SetRemoteHost(FE_EMPRESA->FieldByName("FE_HOSTNAME")->AsString());
    s->SetRemoteAddress(FE_EMPRESA->FieldByName("FE_MAINIP")->AsString());
    // A stored port outside the TCP range names no server: it is refused
    // here rather than cut to 16 bits.
    const int port = FE_EMPRESA->FieldByName("FE_MAINPORT")->AsInteger();
    if (port < 1 || port > 65535)
      throw std::runtime_error("Puerto del servidor fuera de rango (1-65535): " + std::to_string(port));
    s->SetRemotePort(port);
    // Limited before the cast to 8 bits: a stored 12 becomes 9 and a stored -1 becomes 0.
    s->SetRemoteCompression(static_cast<std::uint8_t>(
        std::clamp(FE_EMPRESA->FieldByName("FE_COMPRESSION")->AsInteger(), 0, 9)));
    s->SetRemoteUser(FE_EMPRESA->FieldByName("FE_USERBD")->AsString());
    s->SetRemotePassword(UnscrambleStoredKey(FE_EMPRESA->FieldByName("FE_PASSWORDBD")->AsString()));
    s->SetRemotePing(FE_EMPRESA->FieldByName("FE_ACTIVEPING")->AsBoolean());
    // The limit comes before the cast to 16 bits. A stored 70000 becomes 65535, where the cast
    // alone would give 4464.
    s->SetRemotePingInterval(static_cast<std::uint16_t>(
        std::clamp(FE_EMPRESA->FieldByName("FE_PINGINTERVAL")->AsInteger(), 0, 65535)));
    s->SetRemoteTimeout(static_cast<std::uint16_t>(
        std::clamp(FE_EMPRESA->FieldByName("FE_TIMEOUT")->AsInteger(), 0, 65535)));
    s->SetActive(true);
    // Recorded only once the log-in has succeeded. If the date request below then fails, the
    // handler closes the session, and the recorded text has no effect because it counts only while
    // the session is active.
    FRemoteSettings = wanted;
    // The server's date by this machine's time-zone rules, daylight saving
    // included.
    CommonSettings().FallbackDateText = LocalDateTextOfUtc(s->GetRemoteUTCDateTime());
  } catch (const std::exception& e) {
    // wanted is still empty when reading the company fields was what failed. The lone line break
    // stands in for it: it is not empty, so RemoteSetupFailed reports the failure, and it cannot
    // equal a real settings text, which has a line break after each of its values. The next call
    // therefore tries again.
    FFailedRemoteSettings = wanted.empty() ? std::string("\n") : wanted;
    // A session that became active before the failure is closed, because RemoteSetupFailed needs
    // it inactive. An error while closing is dropped so that the message below is still shown.
    if (k7SessionComponent->Active()) {
      try {
        k7SessionComponent->SetActive(false);
      } catch (const std::exception&) {
      }
    }
    ShowMessageDialog(kConexionServidorMensaje + ExtractErrorCode(e.what()) + ">", TMessageKind::Error, kButtonOK);
    return false;
  }
  // This call is outside the try, so an error in binding after a new log-in goes to Connect, which
  // closes the company table and passes it on.
  return BindRemoteDatabases();
}

bool TSistemaFiles::RemoteSetupFailed() const {
  // All three are needed: remote mode is wanted, a failure is remembered, and no session is
  // active. A later successful log-in clears the remembered failure.
  return DataSettings().ConexionRemota && !FFailedRemoteSettings.empty() && !k7SessionComponent->Active();
}

bool TSistemaFiles::RemoteSessionLost() {
  TTarvelSession* s = k7SessionComponent;
  // Only an active remote session can count as lost. A local, closed or absent one gives false, as
  // does a session without a remote handle.
  if (s == nullptr || !s->Active() || s->SessionType() != stRemote) return false;
  const TRemoteDataSession* remote = RemoteSessionOf(s->Handle());
  return remote != nullptr && remote->SessionLost();
}

bool TSistemaFiles::BindRemoteDatabases() {
  const TDataSettings& settings = DataSettings();
  // k7DataBaseI and k7DataBaseIII share one server database, while the other three have their own
  // names. The pointers refer to strings inside DataSettings, which must not be replaced during
  // the loop.
  const std::pair<TTarvelDatabase*, const std::string*> bindings[] = {
      {k7DataBaseI, &settings.BaseDatosRemota},
      {k7DataBaseIII, &settings.BaseDatosRemota},
      {k7DataBaseII, &settings.BaseDatosConfigRemota},
      {k7DataBaseIV, &settings.BaseDatosAnulacionesRemota},
      {k7DataBaseV, &settings.BaseDatosHistCajaRemota}};
  for (const auto& [database, name] : bindings) {
    // A database already bound as wanted is skipped, so its open tables survive a repeated
    // Connect. One left from local mode still has a folder, fails the test and is bound again.
    if (database->Connected() && database->SessionName() == "k7Session" && database->Directory().empty() &&
        database->RemoteDatabase() == *name)
      continue;
    database->Close();
    database->SetSessionName("k7Session");
    database->SetDirectory("");
    database->SetRemoteDatabase(*name);
    database->SetKeepConnection(true);
    database->Open();
  }
  // There is no false result: a database that cannot be opened is reported by the exception from
  // Open.
  return true;
}

// ---- open and close routines ---------------------------------------------------------------------

void TSistemaFiles::SistemaOpenFiles() {
  const TFolderSettings& f = FolderSettings();
  const std::string data = f.DirectorioBase + f.DirectorioDatos;
  OpenTable(F_USUARIOS, "Susuarios" + f.ExtensionTabla, data, k7DataBaseI, true);
  // SufijoTabla is part of this table's file name, so another suffix means another file. The other
  // four names do not depend on it.
  OpenTable(FX_FIXED, "SFixed" + f.SufijoTabla + f.ExtensionTabla, data, k7DataBaseI, true);
  OpenTable(F_CONFIGINIT, "SSistema" + f.ExtensionTabla, data, k7DataBaseI, true);
  OpenTable(F_FormasPago, "SFormasPago" + f.ExtensionTabla, data, k7DataBaseI, true);
  OpenTable(FUsersFlag, "SUsersFlag" + f.ExtensionTabla, data, k7DataBaseI, true);
  if (!F_CONFIGINIT->Active()) return;  // missing: the program is ending
  // The lock settings are only raised, never lowered.
  const int retries = F_CONFIGINIT->FieldByName("TIEMPOCHEQUEUSUARIOS")->AsInteger();
  // By the code, TIEMPOCHEQUEUSUARIOS is the number of lock retries. With 10 in force, a stored 20
  // raises it to 20 and a stored 5 changes nothing. Values from 255 up are ignored, not cut down;
  // the cast to 8 bits would turn 300 into 44.
  if (k7SessionComponent->LockRetryCount() < retries && retries < 255)
    k7SessionComponent->SetLockRetryCount(static_cast<std::uint8_t>(retries));
  const int wait = F_CONFIGINIT->FieldByName("BLOQUEODEUSUARIOS")->AsInteger();
  // BLOQUEODEUSUARIOS is used as the lock wait time. As with the retries, a value at or above the
  // limit, here 1500, is ignored as a whole.
  if (k7SessionComponent->LockWaitTime() < wait && wait < 1500)
    k7SessionComponent->SetLockWaitTime(static_cast<std::uint16_t>(wait));
}

void TSistemaFiles::SistemaCloseFiles() {
  // Closes the tables that SistemaOpenFiles opens. The configuration tables have close routines of
  // their own.
  for (TTarvelTable* t : {F_USUARIOS, F_CONFIGINIT, FX_FIXED, F_FormasPago, FUsersFlag}) t->Close();
}

void TSistemaFiles::EmpresaOpenFiles() {
  // OpenTable is not used here because it chooses by ConexionRemota, and that value is itself read
  // from this table. The company table is therefore opened from the program folder in both modes.
  FE_EMPRESA->Close();
  FE_EMPRESA->SetSessionName("");
  FE_EMPRESA->SetDatabaseName(FolderSettings().DirectorioPrograma);
  FE_EMPRESA->SetTableName("Sempresas" + FolderSettings().ExtensionTabla);
  FE_EMPRESA->Open();
}

void TSistemaFiles::EmpresaCloseFiles() { FE_EMPRESA->Close(); }

void TSistemaFiles::ConfigOpenFiles(const std::string& Name) {
  // Name comes without its extension. In local mode, call ConfigCloseFiles before asking for
  // another Name, because OpenTable leaves an open table on the file it has. In remote mode
  // OpenTable notices the different name and opens again.
  const TFolderSettings& f = FolderSettings();
  OpenTable(F_CONFIGFILE, Name + f.ExtensionTabla, f.DirectorioBase + f.DirectorioSistema, k7DataBaseII, true);
}
void TSistemaFiles::ConfigCloseFiles() { F_CONFIGFILE->Close(); }

void TSistemaFiles::ConfigInitConOpenFiles() {
  const TFolderSettings& f = FolderSettings();
  OpenTable(F_CONFIGINITCON, "SSistemaconfig" + f.ExtensionTabla, f.DirectorioBase + f.DirectorioSistema,
            k7DataBaseII, true);
}
void TSistemaFiles::ConfigInitConCloseFiles() { F_CONFIGINITCON->Close(); }

// ---- routines ------------------------------------------------------------------------------------

void TSistemaFiles::ClearTableAttributes(const std::string& DataPath) {
  // A failed look-up is dropped, so the caller goes on to open the table with the attributes as
  // they are.
  try {
    ClearTableAttributesOf(TableFileNatives(DataPath));
  } catch (...) {
  }
}

TSistemaFiles::TTableFileNatives TSistemaFiles::TableFileNatives(const std::string& DataPath) {
  TTableFileNatives result;
  // The companions' names: the data file's without its extension.
  std::string base = DataPath;
  const std::size_t dot = base.find_last_of('.');
  const std::size_t slash = base.find_last_of("\\/");
  // A dot counts as the start of an extension only after the last separator. "C:\v1\SFixed.dat"
  // gives "C:\v1\SFixed", while "C:\v1.2\SFixed" stays whole because its dot belongs to the
  // folder.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  const bool drive = DataPath.size() >= 2 && DataPath[1] == ':';
  if (slash == std::string::npos || drive) {
    // Each name looked up whole (a drive's folder comes from the
    // environment).
    auto lookUp = [](const std::string& PathText, bool& Exists) {
      std::string native = os::NativePathFromUtf8(PathText);
      os::TFileAttributes attributes;
      Exists = os::GetFileAttributes(native, attributes);
      return native;
    };
    result.Data = lookUp(DataPath, result.DataExists);
    for (int i = 0; i < 2; ++i) result.Companions[i] = lookUp(base + (i == 0 ? ".IDX" : ".BLB"), result.CompanionExists[i]);
    return result;
  }
  // The folder looked up once, then the three names in it as the path
  // routine finds a name (one listing of the folder at most serves them).
  std::string folder = os::NativePathFromUtf8(DataPath.substr(0, slash + 1));
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string data = DataPath.substr(slash + 1), index = base.substr(slash + 1) + ".IDX",
                    blob = base.substr(slash + 1) + ".BLB";
  // The order matters: found[0] is the data file, and found[1] and found[2] are the companions,
  // read below as i + 1. The views point into the three strings above, which must live until the
  // call returns.
  const std::string_view names[3] = {data, index, blob};
  os::TNameOnDisk found[3];
  os::FindNamesOnDisk(folder, names, found);
  result.Data = folder + found[0].Name;
  result.DataExists = found[0].Found;
  for (int i = 0; i < 2; ++i) {
    result.Companions[i] = folder + found[i + 1].Name;
    result.CompanionExists[i] = found[i + 1].Found;
  }
  return result;
}

void TSistemaFiles::ClearTableAttributesOf(const TTableFileNatives& Natives) {
  // Files not found are skipped, so a table without one of its companions is handled too. An error
  // ends the work quietly, and the attempt to open the table decides the outcome.
  try {
    // The mode changes only where the owner's read or write bit is missing.
    if (Natives.DataExists) os::SetFileOwnerReadWrite(Natives.Data);
    for (int i = 0; i < 2; ++i)
      if (Natives.CompanionExists[i]) os::SetFileOwnerReadWrite(Natives.Companions[i]);
  } catch (...) {
  }
}

// Cuts a message down to the run of '#', digits and spaces that starts at its first '#'. "Engine
// error #1101 on open" gives the run "#1101 ", which is trimmed and returned as "Error:#1101". A
// message without '#' comes back whole.
std::string TSistemaFiles::ExtractErrorCode(const std::string& Message) {
  const std::size_t hash = Message.find('#');
  if (hash == std::string::npos) return Message;
  std::size_t end = hash;
  while (end < Message.size() && (Message[end] == ' ' || Message[end] == '#' || (Message[end] >= '0' && Message[end] <= '9')))
    ++end;
  std::string run = Message.substr(hash, end - hash);
  const std::size_t first = run.find_first_not_of(' ');
  const std::size_t last = run.find_last_not_of(' ');
  run = first == std::string::npos ? std::string() : run.substr(first, last - first + 1);
  return "Error:" + run;
}

std::string TSistemaFiles::GetAccountFormat() {
  std::string& cache = FormatoCuentaContable();
  const TFolderSettings& f = FolderSettings();
  const std::string file = "DataSistema\\k7CEmpresas" + f.ExtensionTabla;
  // A format found once is returned from the cache without touching the disk. An empty result is
  // not remembered as an answer, so the next call looks again. Without the accounting file the
  // cache is returned as it is, empty.
  if (!cache.empty() || !PathExists(f.DirectorioContable + file)) return cache;
  DbCONFIG->Close();
  DbCONFIG->SetSessionName("");
  DbCONFIG->SetDatabaseName("");
  DbCONFIG->SetTableName(f.DirectorioContable + file);
  DbCONFIG->Open();
  try {
    // The accounting company code is looked up on the primary index.
    std::string keyField;
    DbCONFIG->TarvelIndexDefs().Update();
    for (int i = 0; i < DbCONFIG->TarvelIndexDefs().Count(); ++i) {
      const auto* d = DbCONFIG->TarvelIndexDefs().Items(i);
      // Only the first field of the primary index is kept: "A;B" gives "A", and a single field is
      // taken whole. Without a primary index keyField stays empty and no format is read.
      if (d->Options() & data::ixPrimary) keyField = d->Fields().substr(0, d->Fields().find(';'));
    }
    if (!keyField.empty() &&
        DbCONFIG->Locate(keyField, data::TVariant::FromString(f.CodigoEmpresaContable), 0)) {
      std::string format = DbCONFIG->FieldByName("FORMATO_CUENTA")->AsString();
      const std::string sep = DbCONFIG->FieldByName("SEPARADOR")->AsString();
      char with = '.';
      // The stored separator is a code, and the format is stored with dots. With code '3',
      // "9.99.999" becomes "9/99/999". An empty or other code keeps the dot, so the replacement
      // changes nothing.
      switch (sep.empty() ? ' ' : sep[0]) {
        case '2': with = '-'; break;
        case '3': with = '/'; break;
        case '4': with = '_'; break;
        case '5': with = ','; break;
        case '6': with = ':'; break;
        default: break;
      }
      std::replace(format.begin(), format.end(), '.', with);
      cache = format;
    }
  } catch (...) {
    DbCONFIG->Close();
    throw;
  }
  DbCONFIG->Close();
  return cache;
}

// Buffer must have room for Size bytes. It is zeroed first, so a blob shorter than Size leaves
// zeros after its data. A Size of zero or less leaves Buffer untouched, and a field that is not a
// blob throws after the zeroing.
void TSistemaFiles::ReadBlobField(TTarvelTable* Table, const std::string& FieldName, int Size, void* Buffer) {
  if (Size <= 0) return;
  std::memset(Buffer, 0, static_cast<std::size_t>(Size));
  auto* field = dynamic_cast<data::TBlobField*>(Table->FieldByName(FieldName));
  if (field == nullptr) throw data::EInvalidCast();
  TTarvelBlobStream stream(field, data::TBlobStreamMode::bmRead);
  stream.Read(Buffer, Size);
}

void TSistemaFiles::LoadBlobImage(data::TField* Field, IImageControl& Imager) {
  // The control is hidden first and shown only after a picture has loaded, so an empty or
  // unreadable field does not leave an earlier picture on view.
  Imager.SetVisible(false);
  auto* blob = dynamic_cast<data::TBlobField*>(Field);
  // A null Field is accepted: the cast gives null and the test returns before Field->DataSet() is
  // reached.
  if (blob == nullptr || dynamic_cast<TTarvelBaseDataSet*>(Field->DataSet()) == nullptr) return;
  std::string bytes;
  {
    TTarvelBlobStream stream(blob, data::TBlobStreamMode::bmRead);
    bytes = stream.ReadAll();
  }
  if (bytes.empty()) return;
  // The kind of picture is not known from the field, so each extension is tried in turn and the
  // first that loads wins. An exception counts as a refusal, and the next one is tried.
  for (const char* extension : {".jpg", ".bmp", ".Ico", ".Gif", ".Png"}) {
    bool loaded = false;
    try {
      loaded = Imager.LoadPicture(bytes, extension);
    } catch (const std::exception&) {
      loaded = false;
    }
    if (loaded) {
      Imager.SetVisible(true);
      return;
    }
  }
}

void TSistemaFiles::AuditDeposit(const std::string& Module, int Line, int OperationType, int IncidentType,
                                 double Value) {
  const TFolderSettings& f = FolderSettings();
  // Only zero or negative values are recorded: 25.0 returns here, while 0 and -3.5 go on. The
  // audit file is optional, and testing for it first keeps OpenTable from reporting it as a
  // missing table.
  if (Value > 0 || !PathExists(f.DirectorioBase + f.DirectorioDatos + "k7AuditDepositos.Dat")) return;
  OpenTable(FAuditoria, "k7AuditDepositos.Dat", f.DirectorioBase + f.DirectorioDatos, k7DataBaseI, true);
  if (!FAuditoria->Active()) return;
  try {
    FAuditoria->Append();
    FAuditoria->FieldByName("FAU_MODULO")->SetAsString(Module);
    FAuditoria->FieldByName("FAU_LINEA")->SetAsInteger(Line);
    FAuditoria->FieldByName("FAU_VALORDEPOSITO")->SetAsFloat(Value);
    FAuditoria->FieldByName("FAU_TIPOINCIDENCIA")->SetAsInteger(IncidentType);
    FAuditoria->FieldByName("FAU_TIPOOPERCION")->SetAsInteger(OperationType);
    FAuditoria->Post();
  } catch (...) {
    // A row left unfinished by a failed assignment or Post is cancelled before the table is
    // closed. The error then goes on to the caller.
    if (FAuditoria->State() != data::TDataSetState::dsBrowse) FAuditoria->Cancel();
    FAuditoria->Close();
    throw;
  }
  FAuditoria->Close();
}

// ---- cost records ----------------------------------------------------------------------------------

void TSistemaFiles::FillRandomPriceRecord(std::uint8_t* Record) { HidePriceRecord(Record); }

// The shell:: prefix is needed: without it the name would find this member function, which would
// call itself without end.
void TSistemaFiles::ApplyPriceSelector(std::uint8_t* Record) { shell::ApplyPriceSelector(Record); }

// Gathers the exchange factor and the two tax switches from the current settings, so the prices in
// Record are recomputed with the values in force at the moment of the call.
void TSistemaFiles::RecomputeLevelPrices(std::uint8_t* Record) {
  TPriceSession session;
  session.ExchangeFactor = SessionSettings().FactorMonedaReferencia;
  session.Tax1Active = CommonSettings().Tax1Active;
  session.Tax2Active = DataSettings().ActivarImpuesto2;
  RecomputePriceLevels(Record, session);
}

// ---- event handlers --------------------------------------------------------------------------------

void TSistemaFiles::F_USUARIOSEditError(data::TDataSet*, data::EDatabaseError& E, data::TDataAction& Action) {
  // The timer is stopped before the dialog opens and is not started again here.
  SystemTimer.Enabled = false;
  if (OnRemoveMessageHook) OnRemoveMessageHook();
  ShowMessageDialog(UserErrorText(E.what()), TMessageKind::Error, kButtonOK);
  // The user has already seen the error text, so the operation is answered with an abort, not a
  // retry.
  Action = data::TDataAction::daAbort;
}

void TSistemaFiles::F_USUARIOSAfterPost(data::TDataSet*) {
  // Together with the error handler, this runs the hook removal whether a post succeeds or fails.
  if (OnRemoveMessageHook) OnRemoveMessageHook();
}

void TSistemaFiles::FX_FIXEDPostError(data::TDataSet*, data::EDatabaseError&, data::TDataAction&) {
  // A failed post drops the pending changes of the row without a message. Action keeps the value
  // it came with.
  FX_FIXED->Cancel();
}

}  // namespace tarvel::shell
