#pragma once
// Session and database components of either kind for tests: one table of
// cases, written once, runs on a local session component and on a remote
// one logged in on a database server host process (SessionKind_testutil.h).
//
//   class ThingTest : public ::testing::TestWithParam<TSessionKind> {
//    protected:
//     void SetUp() override { kind = std::make_unique<TKindComponents>(GetParam()); }
//     void TearDown() override {
//       ... free the datasets ...
//       kind.reset();
//       GetEngineInstance()->SetActive(false);
//     }
//     std::unique_ptr<TKindComponents> kind;
//   };
//   TEST_P(ThingTest, Works) {
//     TTarvelTable t(nullptr);
//     t.SetSessionName("S");          // kind->Session()
//     t.SetDatabaseName("Datos");     // kind->Database()
//     ...
//   }
//   INSTANTIATE_TEST_SUITE_P(Kinds, ThingTest, kBothSessionKinds, SessionKindName);
//
// The database's files lie in a fresh folder of this machine either way
// (Folder()); remote, the host serves that folder under a new name.
//
// The engine: the server host's start-up and a new TTableFolder both
// initialise the process engine when it is not running, behind the engine
// component's back (its settings and OnStartup would then be skipped), so
// the helper activates the engine component first. Freeing the engine
// component's sessions (SetActive(false)) is harmless before or after this
// object goes: the helper keeps no engine session of its own.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/SessionKind_testutil.h"

namespace tarvel::testing {

class TKindComponents {
 public:
  // A session component SessionName and its database component
  // DatabaseName on a fresh database, both open. Local: the database
  // component's Directory is the folder. Remote: the session logs in on
  // Host (the shared host when null) as its administrator, and the
  // database component's RemoteDatabase is the server's name of the folder.
  // Both kinds have lock retries 2 x 2 ms.
  explicit TKindComponents(TSessionKind Kind, const std::string& SessionName = "S",
                           const std::string& DatabaseName = "Datos",
                           TTestServerHost* Host = nullptr);
  // A second pair of the same kind on Other's database (another user of
  // it); remote, logged in as User.
  TKindComponents(TKindComponents& Other, const std::string& SessionName,
                  const std::string& DatabaseName,
                  const std::string& User = TTestServerHost::kAdminName,
                  const std::string& Password = TTestServerHost::kAdminPassword);
  // A pair of Kind on a client engine started afresh: the engine component
  // made inactive and set to client, so that the pair starts it again.
  static std::unique_ptr<TKindComponents> OnFreshClientEngine(TSessionKind Kind);
  // Frees the session component (and with it its databases); the host
  // forgets a database this object registered.
  ~TKindComponents();
  TKindComponents(const TKindComponents&) = delete;
  TKindComponents& operator=(const TKindComponents&) = delete;

  TSessionKind Kind() const { return FKind; }
  bool IsRemote() const { return FKind == TSessionKind::Remote; }
  TTarvelSession& Session() { return *FSession; }
  TTarvelDatabase& Database() { return *FDatabase; }
  const testutil::TTableFolder& Folder() const { return *FFolder; }
  // The server's name of the database; empty when local.
  const std::string& RemoteName() const { return FRemoteName; }
  // Null when local.
  TTestServerHost* Host() const { return FHost; }

  // Points Database (a component of a session of this kind) at this
  // object's database: its folder, or its name on the server.
  void Bind(TTarvelDatabase& Database) const;

  // Makes Session (inactive) a remote session component that logs in on
  // Host as User (main port, plain transport).
  static void SetRemote(TTarvelSession& Session, TTestServerHost& Host,
                        const std::string& User = TTestServerHost::kAdminName,
                        const std::string& Password = TTestServerHost::kAdminPassword);

  // Registers a folder of engine path text PathText on Host under a new
  // name and answers it; UnregisterDatabase removes it again (files stay).
  static std::string RegisterDatabase(TTestServerHost& Host, const std::string& PathText);
  static void UnregisterDatabase(TTestServerHost& Host, const std::string& Name);

 private:
  void MakeSession(const std::string& SessionName, const std::string& DatabaseName,
                   const std::string& User, const std::string& Password);

  TSessionKind FKind;
  TTestServerHost* FHost = nullptr;
  std::unique_ptr<testutil::TTableFolder> FOwnedFolder;
  const testutil::TTableFolder* FFolder = nullptr;
  std::unique_ptr<testutil::TTableFolder> FPrivate;
  std::string FRemoteName;  // registered by this object when FOwnedFolder
  std::unique_ptr<TTarvelSession> FSession;
  TTarvelDatabase* FDatabase = nullptr;  // owned by the session
};

}  // namespace tarvel::testing
