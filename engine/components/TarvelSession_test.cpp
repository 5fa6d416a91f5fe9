/*
 * Exercises the session component against a real engine object that lives for the whole process,
 * so tests share the default engine, its default session and the dialog hooks, and the fixture
 * puts these back after a test. Local sessions are checked by reading the engine session behind
 * Handle(). Remote ones run against a recording client that replaces the network, so the tests can
 * compare the order of connecting, logging in and logging out. Many cases also follow text across
 * the boundary: callers use UTF-8, while the engine session and the remote client hold single-byte
 * text.
 */
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/Administration_testutil.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngine.h"
#include "engine/database/DataDirectory_testutil.h"
#include "platform/data/DBError.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using testutil::MessageOf;

class SessionTest : public ::testing::Test {
 protected:
  // Runs after the test body has returned but before the fixture's members are destroyed, so the
  // sessions still exist while the engine is deactivated.
  void TearDown() override {
    // The tests' handlers capture their locals.
    for (auto& session : sessions) session->OnStartup = session->OnShutdown = nullptr;
    // The dialogs are set through free functions and not per session, so one left in place would
    // answer questions in a later test.
    SetPasswordDialog(nullptr);
    SetRemoteLoginDialog(nullptr);
    if (GetEngineInstance() != nullptr) {
      // The type is changed once the engine is inactive, the same order as in the password test.
      GetEngineInstance()->SetActive(false);
      GetEngineInstance()->SetEngineType(etClient);  // the next test starts a client engine
    }
  }
  // A session without owner, named, freed with the test.
  TTarvelSession* Make(const std::string& Name) {
    // The vector holds pointers, so a session keeps its address when a later Make call makes the
    // vector grow, and tests may keep the returned pointer.
    sessions.push_back(std::make_unique<TTarvelSession>(nullptr));
    if (!Name.empty()) sessions.back()->SetSessionName(Name);
    return sessions.back().get();
  }
  // Declared before the sessions and therefore destroyed after them.
  testing::TFakeHooks hooks;
  std::vector<std::unique_ptr<TTarvelSession>> sessions;
};

// Pins the order of activation with an empty name: the startup event and the engine's start come
// before the name check, and the failure does not undo them. OnShutdown pairs with an engine
// session and stays silent here.
TEST_F(SessionTest, StartupRunsBeforeTheNameIsChecked) {
  TTarvelSession* s = Make("");
  bool started = false, stopped = false;
  s->OnStartup = [&](TTarvelSession* sender) {
    EXPECT_EQ(sender, s);
    started = true;
  };
  s->OnShutdown = [&](TTarvelSession*) { stopped = true; };
  EXPECT_EQ(MessageOf([&] { s->SetActive(true); }), "Session name is missing");
  EXPECT_TRUE(started);
  EXPECT_FALSE(stopped);  // no engine session was made
  EXPECT_FALSE(s->Active());
  EXPECT_TRUE(GetDefaultEngine()->Active());  // the engine was started first
}

TEST_F(SessionTest, ANonDefaultSessionActivatesTheDefaultOneFirst) {
  std::vector<std::string> log;
  GetDefaultEngineSession()->OnStartup = [&](TTarvelSession*) { log.push_back("Default"); };
  TTarvelSession* s = Make("Mine");
  s->OnStartup = [&](TTarvelSession*) { log.push_back("Mine"); };
  s->SetActive(true);
  // The session's own startup event fires before it activates the default session, so "Mine" is
  // logged ahead of "Default" although the default one becomes active on the way.
  EXPECT_EQ(log, (std::vector<std::string>{"Mine", "Default"}));
  EXPECT_TRUE(GetDefaultEngineSession()->Active());
  // The default session is not in the fixture's list, so TearDown does not clear this handler,
  // which captures the local log.
  GetDefaultEngineSession()->OnStartup = nullptr;
  // The engine session is named after the component and marked in use.
  EXPECT_EQ(s->Handle()->Name(), "Mine_-1");
  EXPECT_TRUE(s->Handle()->InsideEngine());
  EXPECT_FALSE(s->Handle()->IsRemote());
}

// Covers the two routes of a setting: values written while inactive are kept in the component and
// handed over on activation, and values written while active must reach the engine session at
// once.
TEST_F(SessionTest, ActivationHandsTheSettingsOverAndLaterChangesGoStraightThrough) {
  TTarvelSession* s = Make("S");
  s->SetLockWaitTime(250);
  s->SetLockRetryCount(3);
  s->SetForceBufferFlush(true);
  s->SetProgressSteps(10);
  s->SetLockProtocol(lpOptimistic);
  s->SetPrivateDir("/tmp/privado");
  s->SetActive(true);
  TDataSession* h = s->Handle();
  EXPECT_EQ(h->LockWait(), 250);
  EXPECT_EQ(h->LockRetries(), 3);
  EXPECT_TRUE(h->ForceBufferFlush());
  EXPECT_EQ(h->Progress(), 10);
  EXPECT_EQ(h->LockProtocol(), lpOptimistic);
  // The handover ends the folder with a backslash and leaves the rest of the text alone, forward
  // slashes included.
  EXPECT_EQ(h->PrivateDirectory(), "/tmp/privado\\");
  s->SetLockWaitTime(400);
  s->SetStrictChangeDetection(true);
  s->SetProgressSteps(50);
  EXPECT_EQ(h->LockWait(), 400);
  EXPECT_TRUE(h->StrictChangeDetection());
  EXPECT_EQ(h->Progress(), 50);
}

TEST_F(SessionTest, SettingsClampOrIgnoreValuesOutOfRange) {
  TTarvelSession* s = Make("S");
  // One row per check: the value expected before writing, the value written and the value read
  // back. Written differs from Stored where the setter corrects or drops the input: a timeout of
  // 10 is raised to 60 and a ping interval of 5 to 30, while 150 progress steps are ignored and
  // leave 20 instead of being cut to 100. The rows with 61 and 100 show that values at the edge of
  // the range are taken.
  struct Case {
    const char* Name;
    std::function<void(int)> Write;
    std::function<int()> Read;
    int Default, Written, Stored;
  } cases[] = {
      {"RemoteTimeout", [&](int v) { s->SetRemoteTimeout(std::uint16_t(v)); },
       [&] { return s->RemoteTimeout(); }, 300, 10, 60},
      {"RemoteTimeout 61", [&](int v) { s->SetRemoteTimeout(std::uint16_t(v)); },
       [&] { return s->RemoteTimeout(); }, 300, 61, 61},
      {"RemotePingInterval", [&](int v) { s->SetRemotePingInterval(std::uint16_t(v)); },
       [&] { return s->RemotePingInterval(); }, 60, 5, 30},
      {"ProgressSteps", [&](int v) { s->SetProgressSteps(std::uint16_t(v)); },
       [&] { return s->ProgressSteps(); }, 20, 150, 20},
      {"ProgressSteps 100", [&](int v) { s->SetProgressSteps(std::uint16_t(v)); },
       [&] { return s->ProgressSteps(); }, 20, 100, 100},
      {"LockRetryCount", [&](int v) { s->SetLockRetryCount(std::uint8_t(v)); },
       [&] { return s->LockRetryCount(); }, 15, 0, 0},
      {"RemotePort", [&](int v) { s->SetRemotePort(v); }, [&] { return s->RemotePort(); }, 12005,
       12010, 12010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Read(), c.Default);
    c.Write(c.Written);
    EXPECT_EQ(c.Read(), c.Stored);
    // Rows share one session, so the default is put back. Otherwise the second RemoteTimeout row
    // would find 60 where it expects 300.
    c.Write(c.Default);
  }
  // These properties were not written above, so they show a new session's defaults.
  EXPECT_TRUE(s->KeepConnections());
  EXPECT_EQ(s->RemoteAddress(), "127.0.0.1");
  EXPECT_EQ(s->SessionType(), stLocal);
  EXPECT_FALSE(s->PrivateDir().empty());
}

// The connection is described by these values when it is made, so each write has to be refused
// with the same message once the session is active.
TEST_F(SessionTest, ConnectionSettingsAndTheNameAreFrozenWhileActive) {
  TTarvelSession* s = Make("S");
  s->SetActive(true);
  const std::function<void()> writes[] = {
      [&] { s->SetSessionType(stRemote); },         [&] { s->SetRemoteEncryption(true); },
      [&] { s->SetRemoteEncryptionPassword("x"); }, [&] { s->SetRemoteHost("h"); },
      [&] { s->SetRemoteAddress("10.0.0.1"); },     [&] { s->SetRemotePort(1); },
      [&] { s->SetRemoteService("svc"); },          [&] { s->SetRemoteUser("u"); },
      [&] { s->SetRemotePassword("p"); },           [&] { s->SetSessionName("T"); },
  };
  for (const auto& write : writes)
    EXPECT_EQ(MessageOf(write), "Cannot perform this operation on an active session");
  EXPECT_EQ(s->RemoteAddress(), "127.0.0.1");
  EXPECT_EQ(MessageOf([&] { s->SetRemoteAddress("127.0.0.1"); }), "(no error)");
}

TEST_F(SessionTest, SessionNamesAreUniqueWithoutRegardToCase) {
  Make("Ventas");
  TTarvelSession* other = Make("");
  EXPECT_EQ(MessageOf([&] { other->SetSessionName("VENTAS"); }),
            "Session name 'VENTAS' already exists");
  // A refused name leaves the old one in place, here the empty name.
  EXPECT_EQ(other->SessionName(), "");
  // Text that cannot be converted raises EConvertError instead of being stored in a changed form,
  // and again the old name stays.
  EXPECT_THROW(other->SetSessionName("\xE4\xB8\xAD"), data::EConvertError);
  EXPECT_EQ(other->SessionName(), "");
}

// In automatic mode the session name is the component name plus a number taken from the engine. It
// follows a rename of the component, and the databases under the same owner follow the session.
TEST_F(SessionTest, AutomaticNamesFollowTheComponentAndReachItsDatabases) {
  // Earlier tests of the same process may hold numbers: the first free one
  // names the session.
  const int number = GetEngineInstance()->AllocSessionNumber();
  GetEngineInstance()->FreeSessionNumber(number);
  // The name shows the allocated number plus one, so if 0 is the first free number the session is
  // called Sesion_1.
  const std::string suffix = "_" + std::to_string(number + 1);
  data::TComponent owner(nullptr);
  // This session and the databases belong to the local owner and not to the fixture's list, so
  // TearDown does not touch them.
  auto* s = new TTarvelSession(&owner);
  s->SetName("Sesion");
  auto* database = new TTarvelDatabase(&owner);
  // The database already exists at this point, so switching the mode on has to look up the owner's
  // databases and hand them the session.
  s->SetAutoSessionName(true);
  EXPECT_EQ(s->SessionName(), "Sesion" + suffix);
  EXPECT_EQ(database->SessionName(), "Sesion" + suffix);
  EXPECT_EQ(database->Session(), s);
  // The name is derived in this mode, so setting it by hand is refused, with the component's name
  // put before the message.
  EXPECT_EQ(MessageOf([&] { s->SetSessionName("Otro"); }),
            "Sesion: Cannot perform this operation on the active auto-session");
  // One owner can hold a single automatic session. The constructor itself throws, so the language
  // releases the memory of the failed new.
  EXPECT_EQ(MessageOf([&] { new TTarvelSession(&owner); }), "This auto-session already exists");
  // A rename changes the text before the underscore and keeps the number.
  s->SetName("Principal");
  EXPECT_EQ(s->SessionName(), "Principal" + suffix);
  EXPECT_EQ(database->SessionName(), "Principal" + suffix);
  auto* later = new TTarvelDatabase(&owner);  // placed after: gets the session directly
  EXPECT_EQ(later->Session(), s);
  EXPECT_EQ(later->SessionName(), "Principal" + suffix);
  s->SetAutoSessionName(false);
  // Getting the same number again proves that it was released. This call takes it once more, so
  // the next line has to give it back for later tests.
  EXPECT_EQ(GetEngineInstance()->AllocSessionNumber(), number);  // the number went back
  GetEngineInstance()->FreeSessionNumber(number);
}

TEST_F(SessionTest, PasswordsNeedAnActiveSessionAndReachTheEngineSession) {
  TTarvelSession* s = Make("S");
  EXPECT_EQ(MessageOf([&] { s->AddPassword("clave"); }),
            "Cannot perform this operation on an inactive session");
  s->SetActive(true);
  // The literal is split because a hex escape takes in each hex digit that follows: written in one
  // piece, the final a would become part of \xB1. The two UTF-8 bytes C3 B1 must arrive in the
  // engine session as the single byte F1.
  s->AddPassword(
      "contrase\xC3\xB1"
      "a");
  EXPECT_TRUE(
      s->Handle()->CheckForPassword("contrase\xF1"
                                    "a"));
  s->RemovePassword(
      "contrase\xC3\xB1"
      "a");
  EXPECT_FALSE(
      s->Handle()->CheckForPassword("contrase\xF1"
                                    "a"));
  s->AddPassword("a");
  // The password added just before gives the call something to remove, so the empty list is not
  // merely left over from the earlier removal.
  s->RemoveAllPasswords();
  EXPECT_TRUE(s->Handle()->PasswordList().empty());
}

// Fixes who answers the engine's password question: the session's event if there is one, otherwise
// the dialog, otherwise the answer is no. On a server engine neither is consulted.
TEST_F(SessionTest, TheEnginesPasswordQuestionIsAnsweredByEventDialogOrNo) {
  TTarvelSession* s = Make("S");
  s->SetActive(true);
  // The engine session's callback reaches GetPassword (saved while the
  // session is marked inside the engine).
  EXPECT_FALSE(s->GetPassword());
  // Counts dialog calls. It stays at 1 through the later questions, which shows that the dialog
  // was passed over.
  int asked = 0;
  SetPasswordDialog([&](IDBSession& session) {
    ++asked;
    session.AddPassword("dialogo");
    return true;
  });
  EXPECT_TRUE(s->GetPassword());
  EXPECT_TRUE(s->Handle()->CheckForPassword("dialogo"));
  // Continue comes in as false, so a handler that does nothing refuses. The remote login event
  // works the other way round and starts with true.
  s->OnPassword = [](TTarvelSession* sender, bool& Continue) {
    EXPECT_FALSE(Continue);
    sender->AddPassword("evento");
    Continue = true;
  };
  EXPECT_TRUE(s->GetPassword());
  EXPECT_EQ(asked, 1);  // the event comes before the dialog
  // With the event gone the dialog is still set, so a count that stays at 1 shows that the server
  // engine ignored it.
  s->OnPassword = nullptr;
  // The session and then the engine are closed before the engine type is changed.
  s->SetActive(false);
  GetEngineInstance()->SetActive(false);
  GetEngineInstance()->SetEngineType(etServer);
  EXPECT_FALSE(s->GetPassword());  // a server engine asks nobody
  EXPECT_EQ(asked, 1);
}

TEST_F(SessionTest, DeactivationFreesTemporaryDatabasesAndClosesTheOthers) {
  os::testing::TTestFolder folder;
  std::string path;
  ASSERT_TRUE(os::PathTextFromNative(folder.Path(), path));
  TTarvelSession* s = Make("S");
  // Created with the session as its owner, and counted in DatabaseCount together with the
  // temporary one.
  auto* named = new TTarvelDatabase(s);
  named->SetDatabaseName("Datos");
  named->SetDirectory(path);
  named->SetConnected(true);
  // Opening by path makes a second, temporary database although the named one already points at
  // the same folder: the search does not go by directory.
  TTarvelDatabase* temporary = s->OpenDatabase(path);
  EXPECT_TRUE(temporary->Temporary());
  EXPECT_EQ(temporary->Directory(), path);
  EXPECT_EQ(s->DatabaseCount(), 2);
  s->CloseDatabase(temporary);  // KeepConnections: stays open
  EXPECT_EQ(s->DatabaseCount(), 2);
  EXPECT_TRUE(temporary->Connected());
  // The count drops from 2 to 1 because the temporary database is freed. Its pointer must not be
  // used after this line, whereas the named database is only closed and can still be asked.
  s->SetActive(false);
  EXPECT_EQ(s->DatabaseCount(), 1);
  EXPECT_FALSE(named->Connected());
}

// Follows the use count of a temporary database. Two opens of one path give one object with a
// count of 2, each close takes one off, and DropConnections frees the object only when the count
// has reached 0.
TEST_F(SessionTest, TemporaryDatabasesGoWhenNobodyUsesThem) {
  os::testing::TTestFolder folder;
  std::string path;
  ASSERT_TRUE(os::PathTextFromNative(folder.Path(), path));
  TTarvelSession* s = Make("S");
  TTarvelDatabase* kept = s->OpenDatabase(path);
  EXPECT_EQ(s->OpenDatabase(path), kept);  // the same database, used twice
  EXPECT_EQ(kept->RefCount(), 2);
  s->CloseDatabase(kept);
  s->DropConnections();
  EXPECT_EQ(s->DatabaseCount(), 1);  // still used once
  s->CloseDatabase(kept);
  s->DropConnections();
  EXPECT_EQ(s->DatabaseCount(), 0);

  // Without kept connections the last CloseDatabase frees the database itself, with no
  // DropConnections needed.
  s->SetKeepConnections(false);
  TTarvelDatabase* dropped = s->OpenDatabase(path);
  EXPECT_EQ(s->DatabaseCount(), 1);
  s->CloseDatabase(dropped);  // freed at once
  EXPECT_EQ(s->DatabaseCount(), 0);
  // Two files with different extensions show that only the table file is listed, and without its
  // extension.
  folder.WriteFile("Clientes.dat", "x");
  folder.WriteFile("Notas.txt", "x");
  data::TStringList names;
  // Left over on purpose: the expected text has no "stale", so the call must clear the list before
  // filling it.
  names.Add("stale");
  s->GetTableNames(path, names);
  EXPECT_EQ(names.Text(), "Clientes\r\n");
  EXPECT_EQ(s->DatabaseCount(), 0);  // opened for the listing and closed again
}

// A remote client stand-in: records what the session asks of it and can
// refuse the connection or the login.
class TFakeRemoteClient : public TRemoteClientHooks {
 public:
  // Installing itself yields the hooks that were active before, and the destructor puts them back.
  // The object is a local of the test, so sessions still held by the fixture are torn down with
  // the previous hooks in place.
  TFakeRemoteClient() : FPrevious(SetRemoteClientHooks(this)) {}
  ~TFakeRemoteClient() override { SetRemoteClientHooks(FPrevious); }
  // Records whether the send callback was set at this moment. Together with the same mark in Login
  // this shows at which step the session registers its callbacks.
  void Connect(TDataSession& Session, const TRemoteSettings& Settings) override {
    Log.push_back("connect " + Settings.Host + " " + Settings.User + " " + Settings.Service +
                  (Session.SendCallback() ? " (callbacks)" : ""));
    this->Settings = Settings;
    // The entry is already in the log when the error is raised, so a refused connection is
    // recorded too.
    if (RefuseConnect) GetDataEngine().RaiseError(TARVEL_REMOTECONNECT, "servidor");
  }
  // Plays the server side of a login: it asks the session's login callback, which may overwrite
  // the two strings, and raises an error when the answer is no. Values that still read u and p
  // mean that nobody filled them in.
  void Login(TDataSession& Session) override {
    std::string user = "u", password = "p";
    bool answer =
        Session.LoginCallback().Callback_(Session.LoginCallback().ClientData, user, password);
    Log.push_back("login " + user + "/" + password + (answer ? " yes" : " no") +
                  (Session.SendCallback() ? " (callbacks)" : ""));
    if (!answer) GetDataEngine().RaiseError(TARVEL_REMOTENOLOGIN);
  }
  void Logout(TDataSession&) override { Log.push_back("logout"); }
  // The same recorder is returned for whichever session asks, so a test reads its calls straight
  // from Server.
  TServerAdministration* Administration(TDataSession&) override { return &Server; }
  // Single-byte text, as the engine side holds it, so CurrentRemoteUser has to convert it to
  // UTF-8.
  std::string UserName(const TDataSession&) override { return "Jos\xE9"; }
  std::int32_t RemoteID(const TDataSession&) override { return 42; }
  std::string UserAddress(const TDataSession&) override { return "10.0.0.9"; }

  std::vector<std::string> Log;
  TRemoteSettings Settings;
  bool RefuseConnect = false;
  testing::TRecordingAdministration Server;

 private:
  TRemoteClientHooks* FPrevious;
};

// Has to be called before activation, since these settings are frozen while a session is active.
// The accented user name and the distinct password let the tests check conversion and look for the
// password in error text.
TTarvelSession* MakeRemote(TTarvelSession* s) {
  s->SetSessionType(stRemote);
  s->SetRemoteHost("servidor");
  s->SetRemoteUser("Jos\xC3\xA9");
  s->SetRemotePassword("secreto");
  s->SetRemoteService("tarvel");
  s->SetRemoteAddress("10.1.1.1");
  s->SetRemoteEncryption(true);
  return s;
}

TEST_F(SessionTest, ARemoteSessionThatCannotConnectStartsAndShutsDownAndStaysInactive) {
  // Runs once with the hooks already in place and once with a client that refuses. Both must end
  // in the same error code and the same events.
  for (bool withClient : {false, true}) {
    SCOPED_TRACE(withClient);
    std::unique_ptr<TFakeRemoteClient> client;
    if (withClient) {
      client = std::make_unique<TFakeRemoteClient>();
      client->RefuseConnect = true;
    }
    // The session of the first pass is still in the fixture's list and names must be unique, so
    // each pass uses its own.
    TTarvelSession* s = MakeRemote(Make(withClient ? "R1" : "R2"));
    std::vector<std::string> log;
    s->OnStartup = [&](TTarvelSession*) { log.push_back("startup"); };
    s->OnShutdown = [&](TTarvelSession*) { log.push_back("shutdown"); };
    // Activating a session also activates the default one. Doing it beforehand puts that engine
    // session into the count below, so an equal count afterwards means that the remote one was
    // closed again.
    GetDefaultEngineSession()->SetActive(true);
    const std::size_t sessionsBefore = GetDataEngine().DataSessionCount();
    try {
      s->SetActive(true);
      ADD_FAILURE() << "connected";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_REMOTECONNECT);
      // The message may name the host but must not carry the password given in MakeRemote.
      EXPECT_EQ(std::string(e.what()).find("secreto"), std::string::npos);
    }
    // Unlike the failure on an empty name, this one comes after an engine session was made, so the
    // shutdown event follows the startup event.
    EXPECT_EQ(log, (std::vector<std::string>{"startup", "shutdown"}));
    EXPECT_FALSE(s->Active());
    EXPECT_EQ(GetDataEngine().DataSessionCount(), sessionsBefore);
  }
}

TEST_F(SessionTest, ARemoteSessionRegistersItsCallbacksAfterConnectingAndLogsInThroughTheBridge) {
  TFakeRemoteClient client;
  TTarvelSession* s = MakeRemote(Make("R"));
  s->OnRemoteLogin = [](TTarvelSession*, std::string& user, std::string& password, bool& Continue) {
    // Continue comes in as true here, so an empty handler accepts the login with the values it was
    // given. Later tests rely on this.
    EXPECT_TRUE(Continue);
    user = "Jos\xC3\xA9";
    password = "clave\xC3\xB1";
    Continue = true;
  };
  s->SetActive(true);
  // The first entry lacks the callbacks mark and the second has it, so the callbacks are
  // registered between connecting and logging in. The name and password typed as UTF-8 arrive as
  // single bytes, E9 and F1.
  EXPECT_EQ(client.Log, (std::vector<std::string>{"connect servidor Jos\xE9 tarvel",
                                                  "login Jos\xE9/clave\xF1 yes (callbacks)"}));
  EXPECT_EQ(client.Settings.Password, "secreto");
  TDataSession* h = s->Handle();
  EXPECT_TRUE(h->IsRemote());
  EXPECT_TRUE(h->IsEncrypted());
  EXPECT_EQ(h->RemoteAddress, "10.1.1.1");
  // MakeRemote switches encryption on without giving an encryption password, so the engine's
  // default is used.
  EXPECT_EQ(h->EncryptPassword(), TDataSession::kDefaultEncryptPassword);
  EXPECT_FALSE(h->LoginCallback());  // removed after the login
  EXPECT_TRUE(h->TimeoutCallback());
  EXPECT_EQ(s->CurrentRemoteUser(), "Jos\xC3\xA9");
  EXPECT_EQ(s->CurrentRemoteID(), 42);
  EXPECT_EQ(s->CurrentServerUserAddress(), "10.0.0.9");
  s->SetActive(false);
  EXPECT_EQ(client.Log.back(), "logout");
  // The values reported by the client are read only while the session is active. Afterwards the
  // name is empty and the ID is 0.
  EXPECT_EQ(s->CurrentRemoteUser(), "");
  EXPECT_EQ(s->CurrentRemoteID(), 0);
}

TEST_F(SessionTest, WithoutEventOrDialogTheRemoteLoginDoesNotGoOn) {
  TFakeRemoteClient client;
  TTarvelSession* s = MakeRemote(Make("R"));
  std::vector<std::string> log;
  s->OnShutdown = [&](TTarvelSession*) { log.push_back("shutdown"); };
  EXPECT_THROW(s->SetActive(true), ETarvelEngineError);
  // The refused login leaves u and p untouched. A logout still follows because the connection had
  // been made before the login failed.
  EXPECT_EQ(client.Log, (std::vector<std::string>{"connect servidor Jos\xE9 tarvel",
                                                  "login u/p no (callbacks)", "logout"}));
  EXPECT_FALSE(s->Active());
  EXPECT_EQ(log, std::vector<std::string>{"shutdown"});
  // The failed attempt must leave the session reusable: with a dialog in place the same object can
  // be activated again.
  SetRemoteLoginDialog([](std::string& user, std::string& password) {
    user = "dialogo";
    password = "x";
    return true;
  });
  s->SetActive(true);
  EXPECT_EQ(client.Log.back(), "login dialogo/x yes (callbacks)");
}

// Calls the callbacks registered in the engine session by hand, passing the ClientData stored with
// each, and checks that they arrive at the component's events and carry the answers back.
TEST_F(SessionTest, RemoteCallbacksReachTheirEvents) {
  TFakeRemoteClient client;
  TTarvelSession* s = MakeRemote(Make("R"));
  s->OnRemoteLogin = [](TTarvelSession*, std::string&, std::string&, bool&) {};
  std::vector<std::string> log;
  s->OnRemoteTimeout = [&](TTarvelSession*, bool& stay) { stay = false; };
  s->OnRemoteSendProgress = [&](TTarvelSession*, std::int32_t bytes, std::uint16_t percent) {
    log.push_back("send " + std::to_string(bytes) + " " + std::to_string(percent));
  };
  s->OnRemoteReconnect = [&](TTarvelSession*, bool& go, bool& stop) {
    go = false;
    stop = true;
  };
  s->OnRemoteProcedureProgress = [&](TTarvelSession*, const std::string& status,
                                     std::uint16_t percent, bool& abort) {
    log.push_back(status + " " + std::to_string(percent));
    abort = true;
  };
  s->SetActive(true);
  TDataSession* h = s->Handle();
  // Each value starts as the opposite of what its handler sets, so a changed value proves that the
  // handler ran and that its answer came back.
  bool stay = true, go = true, stop = false, abort = false;
  EXPECT_TRUE(h->TimeoutCallback().Callback_(h->TimeoutCallback().ClientData, stay));
  EXPECT_FALSE(stay);
  h->SendCallback().Callback_(h->SendCallback().ClientData, 100, 50);
  h->ReceiveCallback().Callback_(h->ReceiveCallback().ClientData, 1, 1);  // no event: nothing
  h->ReconnectCallback().Callback_(h->ReconnectCallback().ClientData, go, stop);
  EXPECT_FALSE(go);
  EXPECT_TRUE(stop);
  // The status text goes in with the single byte F1 and must reach the event as the UTF-8 pair C3
  // B1.
  h->DoProcedureProgress("Cerrando a\xF1o", 70, abort);
  EXPECT_TRUE(abort);
  EXPECT_EQ(log, (std::vector<std::string>{"send 100 50", "Cerrando a\xC3\xB1o 70"}));
  s->SetActive(false);
  EXPECT_FALSE(h == nullptr);
}

// This check comes before the startup event, unlike the one for an empty name, so the handler must
// not run.
TEST_F(SessionTest, ARemoteSessionIsRefusedOnAServerEngine) {
  GetEngineInstance()->SetEngineType(etServer);
  TTarvelSession* s = MakeRemote(Make("R"));
  bool started = false;
  s->OnStartup = [&](TTarvelSession*) { started = true; };
  EXPECT_EQ(MessageOf([&] { s->SetActive(true); }),
            "Cannot activate a remote session with the server engine");
  EXPECT_FALSE(started);
}

TEST_F(SessionTest, RemoteAdministrationNeedsAnActiveSessionAndALocalOneHasNoServer) {
  TTarvelSession* s = Make("S");
  data::TStringList list;
  list.Add("stale");
  EXPECT_EQ(MessageOf([&] { s->GetRemoteUserNames(list); }),
            "Cannot perform this operation on an inactive session");
  EXPECT_EQ(MessageOf([&] { s->GetRemoteUTCDateTime(); }),
            "Cannot perform this operation on an inactive session");
  // Installed although the session is local, so that the empty call record at the end proves that
  // the client's server was not asked.
  TFakeRemoteClient client;
  s->SetActive(true);
  s->GetRemoteUserNames(list);
  EXPECT_EQ(list.Count(), 0);
  // Preset values show what a local session does with output arguments: the list is cleared, but
  // the strings and the number are left as they were.
  std::string password = "keep", description = "keep";
  bool admin = true;
  std::uint16_t connections = 7;
  s->GetRemoteUser("ana", password, description, admin, connections);
  EXPECT_EQ(password + description, "keepkeep");
  EXPECT_EQ(connections, 7);
  EXPECT_EQ(s->GetRemoteUTCDateTime(), 0);
  EXPECT_TRUE(client.Server.Calls.empty());
}

TEST_F(SessionTest, RemoteAdministrationCallsCarryConvertedValues) {
  TFakeRemoteClient client;
  TTarvelSession* s = MakeRemote(Make("R"));
  s->OnRemoteLogin = [](TTarvelSession*, std::string&, std::string&, bool&) {};
  s->SetActive(true);
  // Server-side values are given as single-byte text, so the results read below must have been
  // converted to UTF-8.
  client.Server.User.Password = "cl\xE1ve";
  client.Server.User.Description = "Administraci\xF3n";
  client.Server.User.IsAdministrator = true;
  client.Server.User.MaxConnections = 4;
  client.Server.Config.AuthorizedAddresses = {"10.0.0.*"};
  client.Server.Config.TempDirectory = "C:\\Temp\\A\xF1o";

  data::TStringList list, authorized, blocked;
  std::string password, description, path, temp;
  bool isAdmin = false, deny = true;
  std::uint16_t maxConnections = 0, w1, w2, w3, w4, w5;
  TDatabaseRights rights;
  blocked.Add("stale");

  // Pairs a call on the session with the text the recording server should note for it. The rows
  // run in order and share the variables above, so a later row can use what an earlier one filled
  // in.
  struct Case {
    std::function<void()> Call;
    std::string Recorded;
  } cases[] = {
      {[&] { s->GetRemoteUserNames(list); }, "GetUserNames:"},
      {[&] { s->GetRemoteUser("ana", password, description, isAdmin, maxConnections); },
       "GetUser:ana"},
      {[&] { s->AddRemoteUser("Jos\xC3\xA9", "cl\xC3\xA1ve", "", true, 5); },
       "AddUser:Jos\xE9,cl\xE1ve,,1,5"},
      {[&] { s->ModifyRemoteUserPassword("ana", "nueva"); }, "ModifyUserPassword:ana,nueva"},
      {[&] { s->DeleteRemoteUser("ana"); }, "DeleteUser:ana"},
      {[&] { s->GetRemoteDatabaseNames(list); }, "GetDatabaseNames:"},
      {[&] { s->GetRemoteDatabase("Ventas", description, path); }, "GetDatabase:Ventas"},
      {[&] { s->AddRemoteDatabase("Ventas", "Datos", "C:\\Datos"); },
       "AddDatabase:Ventas,Datos,C:\\Datos"},
      {[&] {
         // Rights travel as a bit mask: the three given here add up to 1 + 2 + 512 = 515.
         s->AddRemoteDatabaseUser("Ventas", "ana", {drRead, drInsert, drBackup});
       },
       "AddDatabaseUser:Ventas,ana,515"},
      {[&] { s->DeleteRemoteDatabaseUser("Ventas", "ana"); }, "DeleteDatabaseUser:Ventas,ana"},
      {[&] { s->RemoteAdministration().AddProcedureUser("Cierre", "ana", {prExecute}); },
       "AddProcedureUser:Cierre,ana,1"},
      {[&] {
         s->RemoteAdministration().GetConfig(deny, w1, w2, w3, w4, w5, temp, authorized, blocked);
       },
       "GetConfig:"},
      {[&] {
         // Sends back the address lists that GetConfig filled in the row before. The recorder ends
         // each address with a semicolon, so the one authorized address gives "10.0.0.*;" and the
         // empty blocked list leaves nothing after the last comma.
         s->RemoteAdministration().ModifyConfig(false, 10, 20, 30, 40, 50, "C:\\T", authorized,
                                                blocked);
       },
       "ModifyConfig:0,10,20,30,40,50,C:\\T,10.0.0.*;,"},
  };
  for (const Case& c : cases) {
    c.Call();
    EXPECT_EQ(client.Server.Calls.back(), c.Recorded);
  }
  EXPECT_EQ(list.Text(), "Uno\r\nDos\r\n");
  // GetRemoteUser filled this variable first and GetRemoteDatabase then replaced the text, so the
  // later value is the one seen.
  EXPECT_EQ(description, "Datos \xC3\xB1");
  EXPECT_EQ(path, "C:\\Datos");
  EXPECT_FALSE(deny);
  EXPECT_EQ(temp, "C:\\Temp\\A\xC3\xB1o");
  EXPECT_EQ(blocked.Count(), 0);  // cleared before it is filled
  EXPECT_EQ(authorized.Text(), "10.0.0.*\r\n");
  EXPECT_EQ(s->GetRemoteLogRecord(2).ClientSession, 77u);
  EXPECT_EQ(s->GetRemoteServerName(), "ORVAND \xC3\x91");
  EXPECT_EQ(s->GetRemoteMainPort(), 12005);
  EXPECT_EQ(s->GetRemoteAdminPort(), 0);  // not answered by this server
  s->StartRemoteServer();
  EXPECT_EQ(client.Server.Calls.back(), "StartMainServer:");
  EXPECT_EQ(s->GetRemoteUTCDateTime(), 45000.25);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// While the loading scope lives, SetActive(true) is only remembered. The session opens when the
// scope ends, which lets the name be set after the active flag, as can happen when properties are
// read from a stream.
TEST_F(SessionTest, AStreamedActiveSessionOpensWhenLoadingEnds) {
  TTarvelSession* loaded = nullptr;
  {
    data::TLoadingScope scope;
    loaded = new TTarvelSession(nullptr);
    loaded->SetActive(true);
    EXPECT_FALSE(loaded->Active());
    loaded->SetSessionName("Cargada");
  }
  EXPECT_TRUE(loaded->Active());
  EXPECT_EQ(loaded->Handle()->Name(), "Cargada_-1");
  // Created outside Make, so the test frees it itself.
  delete loaded;
}

// Taking over an existing engine session turns the usual direction round: name and settings are
// read from it into the component, and closing the component leaves it alive.
TEST_F(SessionTest, AnAcquiredEngineSessionIsTakenAsItIsAndNotClosed) {
  TDataSession* engineSession = nullptr;
  // The engine session is started directly here, without a component whose activation would start
  // the engine.
  GetDefaultEngine()->SetActive(true);
  GetDataEngine().StartDataSession(engineSession);
  engineSession->SetName("Servidor_3");
  engineSession->SetLockWait(333);
  engineSession->SetProgress(5);
  TTarvelSession* s = Make("");
  s->AcquireHandle(engineSession);
  EXPECT_TRUE(s->Active());
  EXPECT_EQ(s->SessionName(), "Servidor_3");
  EXPECT_EQ(s->LockWaitTime(), 333);
  EXPECT_EQ(s->ProgressSteps(), 5);
  s->OnPassword = [](TTarvelSession*, bool& Continue) { Continue = true; };
  EXPECT_TRUE(engineSession->AskForPassword());  // the password question reaches the component
  const std::size_t count = GetDataEngine().DataSessionCount();
  s->SetActive(false);
  EXPECT_FALSE(s->Active());
  EXPECT_EQ(GetDataEngine().DataSessionCount(), count);  // the engine session stays
  // The component did not close it, so whoever started the engine session has to.
  GetDataEngine().CloseDataSession(engineSession);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

TEST_F(SessionTest, ARemoteDatabaseThatCannotOpenStaysClosedAndATemporaryOneIsFreed) {
  TFakeRemoteClient client;  // logs in but leaves the engine session unconnected
  TTarvelSession* s = MakeRemote(Make("R"));
  s->OnRemoteLogin = [](TTarvelSession*, std::string&, std::string&, bool&) {};
  s->SetActive(true);
  try {
    // Makes a temporary database first and then fails to open it, so the cleanup of a half-made
    // database is what is tested.
    s->OpenDatabase("Ventas");
    ADD_FAILURE() << "opened";
  } catch (const ETarvelEngineError& e) {
    // The remote session finds its connection gone and cannot get it back.
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTECOMMLOST);
  }
  EXPECT_EQ(s->DatabaseCount(), 0);  // the temporary database went with the failure
  auto* named = new TTarvelDatabase(s);
  named->SetDatabaseName("Principal");
  named->SetRemoteDatabase("\\Ventas\\");
  EXPECT_THROW(named->Open(), ETarvelEngineError);
  EXPECT_FALSE(named->Connected());
  // A database the caller created outlives its failed opening and still counts, in contrast to the
  // temporary one above.
  EXPECT_EQ(s->DatabaseCount(), 1);
}

}  // namespace
}  // namespace tarvel
