// The session component over the real remote client, against a scripted
// server.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelSession.h"
#include "engine/server/RemotePeer_testutil.h"
#include "platform/data/Strings.h"

namespace tarvel {
namespace {

using testing::AnswerConnect;
using testing::I32;
using testing::TPeerLink;
using testing::TScriptedPeer;
using testing::U16;
using testing::U8;
using Texts = std::vector<std::string>;

// A server that accepts one connection and login, then answers every
// request with success and the values given for its code.
std::unique_ptr<TScriptedPeer> Server(std::map<std::uint16_t, Texts> Replies,
                                      std::uint16_t LoginResult = 0) {
  // The script captures copies because it outlives this function: references to Replies and
  // LoginResult would dangle by the time the peer runs it.
  return std::make_unique<TScriptedPeer>(
      std::vector<TScriptedPeer::TScript>{[Replies, LoginResult](TPeerLink& l) {
        // The 31 is the remote ID that the first test expects from CurrentRemoteID.
        AnswerConnect(l, kRemoteEngineVersion, 31);
        while (auto r = l.Read()) {
          if (r->Code == REQUEST_LOGIN) {
            // Login is answered before Replies is consulted, so LoginResult alone decides it and
            // an entry for REQUEST_LOGIN would have no effect.
            l.Reply(LoginResult);
            continue;
          }
          auto it = Replies.find(r->Code);
          // A code without an entry still gets success with no values, which is enough for
          // requests that only change something, such as AddRemoteUser.
          l.Reply(0, it != Replies.end() ? it->second : Texts{});
        }
      }});
}

class RemoteClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& s : sessions) {
      // The handlers capture the fixture or locals of the test body, and those locals are gone by
      // now, such as the trace counter of the first test. Clearing the handlers first keeps the
      // destruction of a session from calling into them.
      s->OnStartup = s->OnShutdown = nullptr;
      s->OnRemoteLogin = nullptr;
      s->OnRemoteTrace = nullptr;
    }
    sessions.clear();
    if (GetEngineInstance() != nullptr) GetEngineInstance()->SetActive(false);
  }
  // A remote session for Port that logs the events it fires.
  TTarvelSession* Remote(const std::string& Name, std::int32_t Port) {
    // The fixture owns the session; the plain pointer returned stays valid until TearDown clears
    // the vector.
    sessions.push_back(std::make_unique<TTarvelSession>(nullptr));
    TTarvelSession* s = sessions.back().get();
    s->SetSessionName(Name);
    s->SetSessionType(stRemote);
    s->SetRemoteAddress("127.0.0.1");
    s->SetRemotePort(Port);
    // UTF-8 on the component side. The administration test shows the same name crossing the wire
    // with the single byte E9.
    s->SetRemoteUser("Jos\xC3\xA9");
    s->SetRemotePassword("secreto");
    s->OnStartup = [this](TTarvelSession*) { log.push_back("startup"); };
    s->OnShutdown = [this](TTarvelSession*) { log.push_back("shutdown"); };
    return s;
  }
  std::vector<std::string> log;
  // Declared after log, so destroyed before it, as the handlers write to log.
  std::vector<std::unique_ptr<TTarvelSession>> sessions;
};

TEST_F(RemoteClientTest, ASessionConnectsLogsInThroughItsEventAndLogsOut) {
  auto peer = Server({});
  TTarvelSession* s = Remote("R", peer->Port());
  s->SetRemotePassword("");  // asked through the login event
  s->SetRemoteTrace(true);
  int traces = 0;
  s->OnRemoteTrace = [&](TTarvelSession*, const TDataTraceRecord&) { ++traces; };
  s->OnRemoteLogin = [this](TTarvelSession*, std::string& User, std::string& Password,
                            bool& Continue) {
    log.push_back("login " + User);
    Password = "clave";
    Continue = true;
  };
  s->SetActive(true);
  EXPECT_TRUE(s->Active());
  EXPECT_EQ(s->CurrentRemoteID(), 31);
  EXPECT_EQ(s->CurrentRemoteUser(), "Jos\xC3\xA9");
  EXPECT_GT(traces, 0);
  // Deactivating must come before WaitDone, because the script keeps reading until the link gives
  // it nothing more.
  s->SetActive(false);
  ASSERT_TRUE(peer->WaitDone());
  EXPECT_EQ(log, (Texts{"startup", "login Jos\xC3\xA9", "shutdown"}));
  const auto codes = peer->Codes();
  // An ASSERT, so that codes[1] is not read from a shorter list. Just the first, second and last
  // codes are fixed; others may come between.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes.front(), REQUEST_CONNECTPARAMS);
  EXPECT_EQ(codes[1], REQUEST_LOGIN);
  EXPECT_EQ(codes.back(), REQUEST_LOGOUT);
}

TEST_F(RemoteClientTest, AnUnreachableServerLeavesTheSessionInactive) {
  std::int32_t port = 0;
  {
    // The peer supplies a port number and is destroyed at the end of the block, which leaves a
    // port known to have been free with nobody answering on it.
    TScriptedPeer closed({});
    port = closed.Port();
  }
  TTarvelSession* s = Remote("R", port);
  try {
    s->SetActive(true);
    ADD_FAILURE() << "connected";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTECONNECT);
    EXPECT_EQ(std::string(e.what()).find("secreto"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(s->Active());
  // The startup event fires before the connection is tried, and the failure still brings the
  // matching shutdown event.
  EXPECT_EQ(log, (Texts{"startup", "shutdown"}));
}

TEST_F(RemoteClientTest, ARefusedLoginAsksTheEventAndLeavesTheSessionInactive) {
  auto peer = Server({}, TARVEL_REMOTEINVLOGIN);
  TTarvelSession* s = Remote("R", peer->Port());
  s->OnRemoteLogin = [this](TTarvelSession*, std::string&, std::string&, bool& Continue) {
    log.push_back("login");
    // Declines another attempt, so the refusal surfaces as the exception checked below and the log
    // holds a single login entry.
    Continue = false;
  };
  try {
    s->SetActive(true);
    ADD_FAILURE() << "logged in";
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVLOGIN);
    EXPECT_EQ(std::string(e.what()).find("secreto"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(s->Active());
  EXPECT_EQ(log, (Texts{"startup", "login", "shutdown"}));
}

TEST_F(RemoteClientTest, AdministrationRequestsCarryTheServersTexts) {
  // The reply to 850 is a count of two followed by the names in Windows-1252, so E9 has to reach
  // the list as the UTF-8 pair C3 A9.
  auto peer = Server({{850, {I32(2), "Jos\xE9", "Luis"}}});
  TTarvelSession* s = Remote("R", peer->Port());
  s->SetActive(true);
  data::TStringList names;
  // Must be gone afterwards, which shows that the list is replaced and not appended to.
  names.Add("viejo");
  s->GetRemoteUserNames(names);
  EXPECT_EQ(names.Text(), "Jos\xC3\xA9\r\nLuis\r\n");
  s->AddRemoteUser("Jos\xC3\xA9", "pw", "Contable", true, 3);
  s->ModifyRemoteUserPassword("Luis", "nueva");
  s->SetActive(false);
  ASSERT_TRUE(peer->WaitDone());
  std::map<std::uint16_t, Texts> sent;
  // A later request with the same code overwrites the earlier one; each call checked below is made
  // once.
  for (const auto& r : peer->Requests()) sent[r.Code] = r.Values;
  EXPECT_EQ(sent[850], Texts{});
  EXPECT_EQ(sent[860], (Texts{"Jos\xE9", "pw", "Contable", U8(1), U16(3)}));
  EXPECT_EQ(sent[840], (Texts{"Luis", "nueva"}));
}

}  // namespace
}  // namespace tarvel
