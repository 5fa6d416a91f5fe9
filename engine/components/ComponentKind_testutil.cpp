/*
 * Builds and takes down a session and database component pair, on local files or through a server
 * host. Construction activates the engine component, makes the folder, registers it on the host if
 * remote, and then opens the session and the database in MakeSession. Registering and
 * unregistering go through a short administrator session opened for that one action. Teardown runs
 * the other way: the session goes first, then the host's entry for the folder.
 */
#include "engine/components/ComponentKind_testutil.h"

#include <atomic>
#include <stdexcept>

#include "engine/base/DataEngine.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelEngine.h"

namespace tarvel::testing {

namespace {

// Counts up before use, so the names run Componentes1, Componentes2 and so on. Being atomic, it
// gives each registration in this process its own name even from several threads.
std::atomic<int> NameCounter{0};

// Runs Action with a session on Host's administration port. The engine
// component's deactivation closes every engine session, so none is kept;
// an engine this starts for the purpose is reset again afterwards, so the
// next activation of the engine component runs whole.
template <typename TAction>
void WithAdministrator(TTestServerHost& Host, TAction Action) {
  // Must be read before connecting, because connecting can itself start the engine and the
  // original state would be lost.
  const bool wasActive = GetDataEngine().Initialized();
  TRemoteDataSession* admin = Host.ConnectAdmin();
  try {
    Action(*admin);
  } catch (...) {
    // A failing logout is swallowed here so that the rethrow below still carries the exception
    // Action raised.
    try {
      admin->Logout();
    } catch (...) {
    }
    GetDataEngine().CloseDataSession(admin);
    if (!wasActive) GetDataEngine().Reset();
    throw;
  }
  try {
    admin->Logout();
  } catch (...) {
  }
  // Closed even if the logout failed, and before the engine is reset, since the session belongs to
  // that engine.
  GetDataEngine().CloseDataSession(admin);
  if (!wasActive) GetDataEngine().Reset();
}

}  // namespace

std::string TKindComponents::RegisterDatabase(TTestServerHost& Host, const std::string& PathText) {
  const std::string name = "Componentes" + std::to_string(++NameCounter);
  WithAdministrator(Host, [&](TRemoteDataSession& admin) { admin.AddRemoteDatabase(name, "", PathText); });
  return name;
}

void TKindComponents::UnregisterDatabase(TTestServerHost& Host, const std::string& Name) {
  WithAdministrator(Host, [&](TRemoteDataSession& admin) { admin.DeleteRemoteDatabase(Name); });
}

void TKindComponents::SetRemote(TTarvelSession& Session, TTestServerHost& Host, const std::string& User,
                                const std::string& Password) {
  Session.SetSessionType(stRemote);
  Session.SetRemoteAddress("127.0.0.1");
  Session.SetRemotePort(Host.MainPort());
  Session.SetRemoteEncryption(false);
  Session.SetRemoteUser(User);
  Session.SetRemotePassword(Password);
}

std::unique_ptr<TKindComponents> TKindComponents::OnFreshClientEngine(TSessionKind Kind) {
  // Makes sure an engine component exists; GetEngineInstance answers nullptr until there is one.
  GetDefaultEngine();
  GetEngineInstance()->SetActive(false);
  GetEngineInstance()->SetEngineType(etClient);
  return std::make_unique<TKindComponents>(Kind);
}

TKindComponents::TKindComponents(TSessionKind Kind, const std::string& SessionName,
                                 const std::string& DatabaseName, TTestServerHost* Host)
    : FKind(Kind) {
  // Before the folder and the host: both start the engine when it is not
  // running, which would skip the engine component's own activation.
  GetDefaultEngine()->SetActive(true);
  FOwnedFolder = std::make_unique<testutil::TTableFolder>();
  FFolder = FOwnedFolder.get();
  if (Kind == TSessionKind::Remote) {
    FHost = Host != nullptr ? Host : &TTestServerHost::Shared();
    FRemoteName = RegisterDatabase(*FHost, FFolder->PathText());
  }
  // When a constructor throws, the destructor does not run, so the registration has to be undone
  // here or the host would keep the name. The session is freed first, so that it no longer uses
  // the database being removed.
  try {
    MakeSession(SessionName, DatabaseName, TTestServerHost::kAdminName, TTestServerHost::kAdminPassword);
  } catch (...) {
    FSession.reset();
    if (FHost != nullptr) UnregisterDatabase(*FHost, FRemoteName);
    throw;
  }
}

// Borrows Other's folder and server name and leaves FOwnedFolder null, so its destructor does not
// unregister the database. Other must outlive this object, because FFolder points to the folder
// Other owns.
TKindComponents::TKindComponents(TKindComponents& Other, const std::string& SessionName,
                                 const std::string& DatabaseName, const std::string& User,
                                 const std::string& Password)
    : FKind(Other.FKind), FHost(Other.FHost), FFolder(Other.FFolder), FRemoteName(Other.FRemoteName) {
  GetDefaultEngine()->SetActive(true);
  MakeSession(SessionName, DatabaseName, User, Password);
}

void TKindComponents::MakeSession(const std::string& SessionName, const std::string& DatabaseName,
                                  const std::string& User, const std::string& Password) {
  FSession = std::make_unique<TTarvelSession>(nullptr);
  FSession->SetSessionName(SessionName);
  FSession->SetLockRetryCount(2);
  FSession->SetLockWaitTime(2);
  if (IsRemote()) {
    SetRemote(*FSession, *FHost, User, Password);
  } else {
    // Each local pair gets its own private directory, even when two pairs share one database
    // folder.
    FPrivate = std::make_unique<testutil::TTableFolder>();
    FSession->SetPrivateDir(FPrivate->PathText());
  }
  FSession->SetActive(true);
  // Stops a test from passing on the wrong kind of session: the engine handle must match the kind
  // asked for and, if remote, really be connected.
  if (FSession->Handle()->IsRemote() != IsRemote() || (IsRemote() && !FSession->Handle()->Connected()))
    throw std::runtime_error("the session component is not of the kind asked for");
  FDatabase = new TTarvelDatabase(FSession.get());
  FDatabase->SetDatabaseName(DatabaseName);
  Bind(*FDatabase);
  FDatabase->Open();
}

void TKindComponents::Bind(TTarvelDatabase& Database) const {
  if (IsRemote())
    Database.SetRemoteDatabase(FRemoteName);
  else
    Database.SetDirectory(FFolder->PathText());
}

TKindComponents::~TKindComponents() {
  // An exception leaving a destructor would end the process, so failures here and in the
  // unregistering below are dropped.
  try {
    FSession.reset();
  } catch (...) {
  }
  // Only the pair that made the folder removes the name, and only while the host runs. For local
  // pairs FHost is null and there is nothing to remove.
  if (FHost != nullptr && FOwnedFolder != nullptr && FHost->Running()) {
    try {
      UnregisterDatabase(*FHost, FRemoteName);
    } catch (...) {
    }
  }
}

}  // namespace tarvel::testing
