// The remote client session against a scripted server on 127.0.0.1:
// connection, login, reconnection with the resent frame, time-outs, slow
// replies, pings, logout, callbacks, encipherment, version gates, remote
// procedures and traces.

#include "engine/server/RemoteSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/EngineCallbacks.h"
#include "engine/server/RemotePeer_testutil.h"

namespace tarvel {
namespace {

using testing::AnswerConnect;
using testing::AnswerLogin;
using testing::As;
using testing::Dbl;
using testing::I32;
using testing::I64;
using testing::TPeerLink;
using testing::TRecordedRequest;
using testing::TScriptedPeer;
using testing::U16;
using testing::U8;

void Sleep(int Milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

// Reads requests until the client closes; Answer gives the result code and
// the values of each reply (no reply when it answers false).
using TAnswer = std::function<bool(const TRecordedRequest&, std::uint16_t&,
                                   std::vector<std::string>&)>;
// The loop ends when Read gives nothing, which is how a script learns that the client has closed.
// The code starts at 0 for each request, so an Answer that just fills in values replies with
// success.
void Serve(TPeerLink& Link, const TAnswer& Answer) {
  while (auto r = Link.Read()) {
    std::uint16_t code = 0;
    std::vector<std::string> values;
    if (Answer(*r, code, values)) Link.Reply(code, values);
  }
}

// Connect, login, then answer every request with success and no values.
TScriptedPeer::TScript LoggedInThenServe(TAnswer Answer = {}, Currency Version = kRemoteEngineVersion) {
  // The lambda copies Answer and Version because the script runs later, on the peer's side, after
  // this function has returned. 77 is the session's remote ID the tests look for, and 5 is the
  // build shown in "4.32 Build 5".
  return [Answer, Version](TPeerLink& l) {
    AnswerConnect(l, Version, 77, 5);
    AnswerLogin(l);
    // An empty std::function tests false and is replaced by the default answer, which stays silent
    // for codes 1 and 30. Code 30 is what Logout sends.
    Serve(l, Answer ? Answer
                    : TAnswer([](const TRecordedRequest& r, std::uint16_t&,
                                 std::vector<std::string>&) { return r.Code != 1 && r.Code != 30; }));
  };
}

// Turns an engine error into its code so that a test can compare it; 0 means that Body raised
// none. Exceptions of other types are not caught here and reach the test.
TEngineErrorCode CodeOf(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const ETarvelEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

// Keeps the scripted peer and the sessions opened against it. The data engine hands out the
// sessions and closes them, so FSessions holds plain pointers as a list of what TearDown must
// close. A test that closes a session itself must also clear the list, or it would be closed
// twice.
class RemoteSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallRemoteSessions(); }
  // Sessions close before the peer goes, because scripts read until their client closes. Both
  // members are left empty, so a test that loops over cases can call this between cases and the
  // framework's own call afterwards finds nothing left to do.
  void TearDown() override {
    for (TDataSession* s : FSessions) GetDataEngine().CloseDataSession(s);
    FSessions.clear();
    FPeer.reset();
  }
  // Takes one script for each connection expected, in order of arrival: a test that reconnects
  // passes two. Call it before MakeSession, which reads the port from the peer.
  TScriptedPeer& StartPeer(std::vector<TScriptedPeer::TScript> Scripts) {
    FPeer = std::make_unique<TScriptedPeer>(std::move(Scripts));
    return *FPeer;
  }
  // The session has to be marked remote before RemoteSessionOf is asked for its remote side.
  // Without a running peer the port keeps its default. The user and password set here are the ones
  // the login block is checked against.
  TRemoteDataSession* MakeSession() {
    TDataSession* s = nullptr;
    GetDataEngine().StartDataSession(s);
    FSessions.push_back(s);
    s->SetIsRemote(true);
    TRemoteDataSession* r = RemoteSessionOf(s);
    EXPECT_NE(r, nullptr);
    if (FPeer) r->SetPort(FPeer->Port());
    r->SetUserName("Ana");
    r->SetPassword("secreta");
    r->SetTimeOut(5);
    return r;
  }
  TRemoteDataSession* LoggedIn() {
    TRemoteDataSession* r = MakeSession();
    r->Connect();
    r->Login();
    return r;
  }
  std::unique_ptr<TScriptedPeer> FPeer;
  std::vector<TDataSession*> FSessions;
};

TEST_F(RemoteSessionTest, ConnectsLogsInAndOut) {
  TScriptedPeer& peer = StartPeer({LoggedInThenServe()});
  TRemoteDataSession* r = LoggedIn();
  EXPECT_TRUE(r->Connected());
  EXPECT_TRUE(r->LoggedIn());
  EXPECT_EQ(r->RemoteID(), 77);
  EXPECT_EQ(r->RemoteEngineVersion(), 43200);
  EXPECT_EQ(r->GetRemoteEngineVersion(), "4.32 Build 5");
  r->Logout();
  EXPECT_FALSE(r->Connected());
  EXPECT_FALSE(r->LoggedIn());
  // The peer records requests while its script runs, so the list is read after the script has
  // ended; read earlier, it could still lack the logout request.
  ASSERT_TRUE(peer.WaitDone());

  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const TRecordedRequest& connect = requests[0];
  EXPECT_EQ(connect.Code, 0);
  // The connection request carries the client's version, the encipherment flag (0 here, 1 in the
  // enciphered test), the computer name joined to the process ID, and the tag of the calling
  // thread.
  ASSERT_EQ(connect.Values.size(), 4u);
  EXPECT_EQ(As<Currency>(connect.Values[0]), 43200);
  EXPECT_EQ(connect.Values[1], U8(0));
  EXPECT_EQ(connect.Values[2], GetComputerNameStr() + std::to_string(GetProcessID()));
  EXPECT_EQ(As<std::uint32_t>(connect.Values[3]), ClientThreadTag());

  // The login block: lengths and texts, zero-filled to 16 bytes, enciphered
  // with the transport key although the connection is plain.
  const TRecordedRequest& login = requests[1];
  EXPECT_EQ(login.Code, 20);
  ASSERT_EQ(login.Values.size(), 2u);
  // The first value is the length of the block that follows. A length byte and 3 letters, then a
  // length byte and 7 letters, make 12 bytes, which zeros fill up to 16.
  EXPECT_EQ(As<std::int32_t>(login.Values[0]), 16);
  std::string block = login.Values[1];
  ASSERT_EQ(block.size(), 16u);
  TMD5Digest digest;
  MD5String("plumbargine", digest);
  void* cipher = nullptr;
  std::int32_t size = 0;
  GetDataEngine().CryptoInit(&digest, 16, cipher, size);
  // Decrypt works in place on the block, with a key of 16 bytes: the MD5 digest of the text above.
  GetDataEngine().Decrypt(cipher, block.data(), 16);
  FreeCryptoData(cipher);
  // The literal is split after \x03 because a hex escape takes in all hex digits that follow, and
  // the A of Ana is one. The explicit length of 12 leaves out the literal's closing zero; the four
  // zeros of filling are added separately.
  EXPECT_EQ(block, std::string("\x03" "Ana" "\x07" "secreta", 12) + std::string(4, '\0'));

  EXPECT_EQ(requests[2].Code, 30);
  EXPECT_TRUE(requests[2].Values.empty());
}

TEST_F(RemoteSessionTest, SessionOperationsBecomeRequests) {
  TScriptedPeer& peer = StartPeer({LoggedInThenServe(
      [](const TRecordedRequest& q, std::uint16_t&, std::vector<std::string>& v) {
        // The reply to an open carries the directory's remote ID, 8, which the close request must
        // later send back. The other requests succeed with no values, except the logout, which
        // gets no reply.
        if (q.Code == 60) v = {I32(8), U8(0)};
        return q.Code != 30;
      })});
  TRemoteDataSession* r = MakeSession();
  r->SetLockWait(150);  // not logged in: nothing is sent
  r->Connect();
  r->Login();
  r->SetLockWait(200);
  r->SetLockWait(200);  // unchanged: nothing is sent
  r->SetProgress(10);
  r->AddPassword("clave");
  EXPECT_FALSE(r->CheckForPassword("clave"));  // the server keeps it
  r->DeletePassword("clave");
  r->DeleteAllPasswords();
  TDataDirectory* d = r->OpenDataDirectory("Ventas", "", false, false, true);
  // The name matches without regard to case, so the second open gives the same object with a use
  // count of 2. The server is still asked each time, hence two requests with code 60, each with
  // the name as the caller wrote it.
  EXPECT_EQ(r->OpenDataDirectory("VENTAS", "", false, false, true), d);
  EXPECT_EQ(d->UseCount(), 2);
  EXPECT_EQ(d->RemoteID(), 8);
  r->CloseDataDirectory(d, false);
  // Two closes make a single request with code 70: the first just lowers the use count, and the
  // second, which brings it to zero, tells the server.
  r->CloseDataDirectory(d, false);
  EXPECT_FALSE(r->HasOpenDirectories());
  r->Logout();
  ASSERT_TRUE(peer.WaitDone());
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 11u);
  // Changing one setting sends the whole group. The lock wait is the fourth value and the progress
  // step the last, so the first row shows 200 with the step still at 20, and the second shows the
  // same 200 with the new step of 10. The 150 set before login does not appear at all.
  const std::vector<std::vector<std::string>> expected = {
      {U8(0), U8(0), U8(15), U16(200), U8(0), U16(20)},
      {U8(0), U8(0), U8(15), U16(200), U8(0), U16(10)},
      {"clave"},
      {"clave"},
      {},
      {"Ventas", U8(0)},
      {"VENTAS", U8(0)},
      {I32(8)},
  };
  const std::vector<std::uint16_t> codes = {40, 40, 80, 90, 100, 60, 60, 70};
  // The offset of 2 skips the connection and login requests. With the eight codes here and the
  // logout at the end, that makes the eleven counted above.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(requests[i + 2].Code, codes[i]) << i;
    EXPECT_EQ(requests[i + 2].Values, expected[i]) << i;
  }
}

TEST_F(RemoteSessionTest, ThreeInvalidLoginsFail) {
  struct Case {
    const char* Name;
    bool WithCallback;
    std::size_t Logins;
    int Calls;
  };
  // Without a callback the first refusal is final. With one, the callback is asked after the first
  // and the second refusal, and the third ends the attempt: 3 logins, 2 calls.
  for (const Case c : {Case{"no callback", false, 1, 0}, Case{"callback", true, 3, 2}}) {
    TScriptedPeer& peer = StartPeer({[](TPeerLink& l) {
      AnswerConnect(l);
      while (auto r = l.Read())
        if (r->Code == 20) l.Reply(TARVEL_REMOTEINVLOGIN);
    }});
    TRemoteDataSession* r = MakeSession();
    // Static because the callback is a lambda without captures and could not reach an ordinary
    // local. It outlives the loop's passes, so it is set back to 0 for each case.
    static int calls;
    calls = 0;
    if (c.WithCallback)
      r->SetLoginCallback(nullptr, [](TClientData, std::string& U, std::string& P) {
        ++calls;
        U = "Ana";
        P = "otra";
        return true;
      });
    r->Connect();
    EXPECT_EQ(CodeOf([&] { r->Login(); }), TARVEL_REMOTEINVLOGIN) << c.Name;
    EXPECT_FALSE(r->Connected()) << c.Name;
    EXPECT_FALSE(r->LoggedIn()) << c.Name;
    EXPECT_EQ(calls, c.Calls) << c.Name;
    ASSERT_TRUE(peer.WaitDone());
    // Builds the expected codes by filling with logins and then overwriting the first with the
    // connection: {0, 20} without a callback, {0, 20, 20, 20} with one. No 30 follows, so a
    // refused login drops the connection without a logout request.
    std::vector<std::uint16_t> expected(c.Logins + 1, 20);
    expected[0] = 0;
    EXPECT_EQ(peer.Codes(), expected) << c.Name;
    // Closes this case's session and peer, so that the next case starts with its own.
    TearDown();
  }
}

int gReconnectAsks = 0;
bool gReconnectContinue = true;
bool gReconnectStop = false;
// Counts the questions and gives the answers set in the globals above. The globals outlive each
// test, so a test sets all three before it connects.
bool ReconnectCallback(TClientData, bool& Continue, bool& StopAsking) {
  ++gReconnectAsks;
  Continue = gReconnectContinue;
  StopAsking = gReconnectStop;
  return true;
}

TEST_F(RemoteSessionTest, ALostConnectionReconnectsOnceAndResendsTheSameFrame) {
  // First connection: the request arrives and the connection drops.
  auto dropAfterRequest = [](TPeerLink& l) {
    AnswerConnect(l);
    AnswerLogin(l);
    l.Read();
    l.Close();
  };
  for (bool secondFails : {false, true}) {
    // The second connection must open with a reconnection request, code 10, and not with a new
    // login. The next frame read is the resent one. When secondFails is set the script returns
    // without a reply, and the client loses this connection as well.
    TScriptedPeer& peer = StartPeer({dropAfterRequest, [secondFails](TPeerLink& l) {
                                       auto reconnect = l.Read();
                                       if (!reconnect || reconnect->Code != 10) return;
                                       l.Reply(0);
                                       auto again = l.Read();
                                       if (!again || secondFails) return;
                                       l.Reply(0, {"Servidor"});
                                       l.Read();
                                     }});
    gReconnectAsks = 0;
    gReconnectContinue = true;
    gReconnectStop = false;
    TRemoteDataSession* r = LoggedIn();
    r->SetReconnectCallback(nullptr, ReconnectCallback);
    std::string name;
    const TEngineErrorCode code = CodeOf([&] { name = r->GetRemoteServerName(); });
    // One question in both cases: losing the connection again during the resend raises the error
    // at once instead of asking a second time.
    EXPECT_EQ(gReconnectAsks, 1);
    if (secondFails) {
      EXPECT_EQ(code, TARVEL_REMOTECOMMLOST);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(name, "Servidor");
    }
    GetDataEngine().CloseDataSession(r);
    FSessions.clear();
    ASSERT_TRUE(peer.WaitDone());
    const auto requests = peer.Requests();
    // At least the connection, the login, the interrupted request, the reconnection and the resent
    // frame.
    ASSERT_GE(requests.size(), 5u);
    EXPECT_EQ(requests[2].Code, REQUEST_GETSERVERNAME);
    const TRecordedRequest& reconnect = requests[3];
    EXPECT_EQ(reconnect.Code, 10);
    // Unlike a first connection, the request carries the remote ID, 77, as its second value, which
    // names the session to take up again.
    ASSERT_EQ(reconnect.Values.size(), 5u);
    EXPECT_EQ(As<Currency>(reconnect.Values[0]), 43200);
    EXPECT_EQ(As<std::int32_t>(reconnect.Values[1]), 77);
    EXPECT_EQ(reconnect.Values[2], U8(0));
    EXPECT_EQ(As<std::uint32_t>(reconnect.Values[4]), ClientThreadTag());
    // The interrupted frame again, byte for byte, with its number.
    EXPECT_EQ(requests[4].Frame, requests[2].Frame);
    // A new request gets a number of its own, different from the login's, while the resent frame
    // compared above keeps the number it had.
    EXPECT_NE(requests[2].RequestNumber, 0u);
    EXPECT_NE(requests[2].RequestNumber, requests[1].RequestNumber);
    FPeer.reset();
  }
}

TEST_F(RemoteSessionTest, StopAskingHoldsUntilTheNextConnect) {
  auto dropAfterRequest = [](TPeerLink& l) {
    AnswerConnect(l);
    AnswerLogin(l);
    l.Read();
    l.Close();
  };
  // The test calls just Connect the second time, so this script has no login to answer and drops
  // the connection at the first request it reads.
  auto connectThenDrop = [](TPeerLink& l) {
    AnswerConnect(l);
    l.Read();
    l.Close();
  };
  TScriptedPeer& peer = StartPeer({dropAfterRequest, connectThenDrop});
  gReconnectAsks = 0;
  gReconnectContinue = false;
  gReconnectStop = true;
  TRemoteDataSession* r = LoggedIn();
  r->SetReconnectCallback(nullptr, ReconnectCallback);
  // The answer is not to continue, so the request that lost the connection still reports the loss.
  // The silent abort applies from the next request on.
  EXPECT_EQ(CodeOf([&] { r->GetRemoteServerName(); }), TARVEL_REMOTECOMMLOST);
  EXPECT_EQ(gReconnectAsks, 1);
  // Declined for good: a silent abort without a question or a connection.
  EXPECT_THROW(r->GetRemoteServerName(), EAbort);
  EXPECT_EQ(gReconnectAsks, 1);
  EXPECT_EQ(peer.Accepted(), 1);
  // A new connection asks again.
  r->Connect();
  EXPECT_EQ(CodeOf([&] { r->GetRemoteServerName(); }), TARVEL_REMOTECOMMLOST);
  EXPECT_EQ(gReconnectAsks, 2);
}

// What a time-out callback was asked, per session.
struct TTimeoutAnswers {
  bool Stay = false;
  std::atomic<int> Count{0};
};
bool TimeoutCallback(TClientData Data, bool& StayConnected) {
  auto* answers = static_cast<TTimeoutAnswers*>(Data);
  ++answers->Count;
  StayConnected = answers->Stay;
  return true;
}

// The cases wait seconds for their time-outs: each runs on a thread of its
// own, with its own peer and session, so that they wait at the same time.
TEST_F(RemoteSessionTest, LateRepliesFollowTheTimeOutCallback) {
  struct Case {
    const char* Name;
    bool WithCallback;
    bool Stay;
    TEngineErrorCode Expected;
  };
  const Case cases[] = {
      {"no callback", false, false, TARVEL_REMOTECOMMLOST},
      {"callback waits", true, true, 0},
      {"callback gives up", true, false, TARVEL_REMOTECOMMLOST},
  };
  std::vector<std::thread> threads;
  for (const Case& c : cases) {
    // Capturing c by reference is sound because the array of cases outlives the threads, which are
    // joined before the test returns. Name, Stay and the rest are just read.
    threads.emplace_back([&c] {
      SCOPED_TRACE(c.Name);
      TScriptedPeer peer({LoggedInThenServe([](const TRecordedRequest&, std::uint16_t&,
                                               std::vector<std::string>& v) {
        // Between the first time-out (2 s) and the second (4 s), a second
        // away from each.
        Sleep(3000);
        v = {"tarde"};
        return true;
      })});
      // The session is made by hand, not with MakeSession, because FPeer and FSessions are shared
      // by the whole fixture and these threads would change them at the same time. So each thread
      // also closes its own session, before its peer goes out of scope.
      TDataSession* s = nullptr;
      GetDataEngine().StartDataSession(s);
      s->SetIsRemote(true);
      TRemoteDataSession* r = RemoteSessionOf(s);
      ASSERT_NE(r, nullptr);
      r->SetPort(peer.Port());
      r->SetUserName("Ana");
      r->SetPassword("secreta");
      r->SetTimeOut(5);
      r->Connect();
      r->Login();
      TTimeoutAnswers answers;
      answers.Stay = c.Stay;
      // The time-out drops from 5 to 2 seconds after the login, so that the short limit applies to
      // the late reply and not to the connection exchange.
      r->SetTimeOut(2);
      if (c.WithCallback) r->SetTimeoutCallback(&answers, TimeoutCallback);
      std::string name;
      EXPECT_EQ(CodeOf([&] { name = r->GetRemoteServerName(); }), c.Expected);
      // With the reply due at 3 s, a callback that chooses to wait is asked at 2 s and the reply
      // comes in before a second question at 4 s. One that gives up is also asked once, as its
      // answer ends the wait.
      EXPECT_EQ(answers.Count.load(), c.WithCallback ? 1 : 0);
      if (c.Expected == 0) {
        EXPECT_EQ(name, "tarde");
        EXPECT_TRUE(r->Connected());
      } else {
        EXPECT_FALSE(r->Connected());
      }
      // A user who gives up is not reconnected.
      if (c.WithCallback && !c.Stay) {
        EXPECT_EQ(peer.Accepted(), 1);
      }
      GetDataEngine().CloseDataSession(s);
    });
  }
  for (std::thread& t : threads) t.join();
}

TEST_F(RemoteSessionTest, ASlowBodyAfterATimelyStartIsReceived) {
  StartPeer({[](TPeerLink& l) {
    AnswerConnect(l);
    AnswerLogin(l);
    l.Read();
    const auto reply = l.BuildReply(0, {std::string(100000, 'r')});
    // The first 20 bytes do not even fill the 27-byte header, yet they count as the start of the
    // reply. The rest comes 1.5 s later, beyond the time-out of 1 s, so the limit must not be
    // applied to the reply as a whole.
    l.SendRaw(std::vector<std::uint8_t>(reply.begin(), reply.begin() + 20));
    Sleep(1500);
    l.SendRaw(std::vector<std::uint8_t>(reply.begin() + 20, reply.end()));
    l.Read();
  }});
  TRemoteDataSession* r = LoggedIn();
  r->SetTimeOut(1);
  EXPECT_EQ(r->GetRemoteServerName(), std::string(100000, 'r'));
}

// The receive progress of a large reply runs from 0 to 100 through the
// steps between, each percent counted against the whole frame's size (the
// size field of its header), not against the bytes in at the first report.
TEST_F(RemoteSessionTest, ReceiveProgressStepsThroughALargeReply) {
  const std::string blob(3 * 1024 * 1024 + 5, 'b');
  // Atomic because the peer's script sets it while the test reads it on its own thread. It is
  // stored before the reply is sent, so it holds the size by the time the request returns.
  std::atomic<std::size_t> frameSize{0};
  StartPeer({[&blob, &frameSize](TPeerLink& l) {
    AnswerConnect(l);
    AnswerLogin(l);
    l.Read();
    const auto reply = l.BuildReply(0, {blob});
    frameSize = reply.size();
    l.SendRaw(reply);
    l.Read();
  }});
  TRemoteDataSession* r = LoggedIn();
  using TReport = std::pair<std::int32_t, std::uint16_t>;
  std::vector<TReport> reports;
  r->SetReceiveCallback(&reports, [](TClientData Data, std::int32_t Bytes, std::uint16_t Percent) {
    static_cast<std::vector<TReport>*>(Data)->emplace_back(Bytes, Percent);
    return true;
  });
  EXPECT_EQ(r->GetRemoteServerName(), blob);
  // The callback is taken off before reports goes out of scope; TearDown closes the session later
  // and could otherwise reach a vector that is gone.
  r->SetReceiveCallback(nullptr, nullptr);

  const auto total = static_cast<std::int64_t>(frameSize.load());
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front(), TReport(0, 0));
  EXPECT_EQ(reports.back(), TReport(static_cast<std::int32_t>(total), 100));
  const std::uint16_t step = r->ProgressPercent();
  ASSERT_GT(step, 0);
  ASSERT_LT(step, 50);
  // The body comes in reads of at most 64 KiB (2 percent of the frame):
  // a report follows each step of the percent within one read's worth.
  const std::int64_t readPercent = std::int64_t{65536} * 100 / total + 1;
  TReport last = reports.front();
  // The first and last reports are checked above and left out here, because the closing 100 may
  // follow the report before it by less than a full step.
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    const TReport& p = reports[i];
    EXPECT_GT(p.first, last.first) << i;
    EXPECT_LT(p.first, total) << i;
    EXPECT_EQ(p.second, std::int64_t{p.first} * 100 / total) << i;
    EXPECT_GE(p.second, last.second + step) << i;
    EXPECT_LE(p.second, last.second + step + readPercent) << i;
    last = p;
  }
  // The last report between must be close enough to the end for no step to have been missed. With
  // a step of 10, say, and a read's worth of 3, it must stand at 87 percent or more.
  EXPECT_GE(last.second + step + readPercent, 100);
}

// A reply handed over from the session is the whole reply as received (its
// header and values, no padding), stays as it was while the session
// receives the next replies into the storage it got in exchange, and is
// gone from the session.
TEST_F(RemoteSessionTest, AReplyHandedOverStaysWhileTheNextOnesComeIn) {
  // Counts the replies given, shared between copies of the answer. Reply 0 has a million letters,
  // reply 1 has 5000, later ones 9000, each with the next letter of the alphabet and its number,
  // so that one reply cannot pass for another.
  auto served = std::make_shared<int>(0);
  StartPeer({LoggedInThenServe([served](const TRecordedRequest& q, std::uint16_t&,
                                        std::vector<std::string>& v) {
    if (q.Code == 30) return false;
    const int n = (*served)++;
    const std::size_t sizes[] = {1000000, 5000};
    v = {std::string(n < 2 ? sizes[n] : 9000, static_cast<char>('a' + n)), I32(n)};
    return true;
  })});
  TRemoteDataSession* r = LoggedIn();
  // Sends an empty request and returns with the reply still held by the session, for the test to
  // read or take. Each call needs an EndRemoteRequest before the next one.
  auto request = [&] {
    r->StartRemoteRequest();
    r->SetRequestCode(REQUEST_GETSERVERNAME);
    r->BeginPack();
    r->EndPack();
    r->SendReceive();
  };
  // A large reply first, left with the session: the storage it grew is
  // not handed on with the small reply that follows.
  request();
  r->EndRemoteRequest();
  request();
  const std::int32_t size = r->ReceiveBufferSize();
  const std::vector<std::uint8_t> reply(r->GetReceiveBuffer(), r->GetReceiveBuffer() + size);
  std::vector<std::uint8_t> taken;
  ASSERT_TRUE(r->TakeReceiveBuffer(taken));
  EXPECT_EQ(taken, reply);
  // The small reply is 5039 bytes, and the limit of 75736 allows for doubling and one step of 64
  // KiB. Handing on the storage grown for the million-byte reply would go far beyond it.
  EXPECT_LE(taken.capacity(), std::size_t{2 * 5100 + 65536});
  // After the hand-over the session holds no reply: there is no pointer and nothing left to read,
  // a second take answers false, and unpacking raises an engine error instead of reading the
  // storage received in exchange.
  EXPECT_EQ(r->GetReceiveBuffer(), nullptr);
  EXPECT_EQ(r->RemainingReplySize(), 0);
  std::vector<std::uint8_t> again;
  EXPECT_FALSE(r->TakeReceiveBuffer(again));
  EXPECT_THROW(r->SkipUnpack(), ETarvelEngineError);
  r->EndRemoteRequest();

  // The next replies, larger and then handed over in turn.
  for (int i = 2; i <= 3; ++i) {
    request();
    std::string text;
    r->UnpackString(text);
    EXPECT_EQ(text, std::string(9000, static_cast<char>('a' + i)));
    EXPECT_EQ(taken, reply) << i;
    std::vector<std::uint8_t> next;
    ASSERT_TRUE(r->TakeReceiveBuffer(next));
    // A 27-byte header, then each value behind its 4-byte length: 4 + 9000 for the text and 4 + 4
    // for the number, 9039 in all.
    EXPECT_EQ(next.size(), static_cast<std::size_t>(27 + 4 + 9000 + 4 + 4));
    r->EndRemoteRequest();
  }
  r->Logout();
}

// A large reply's buffer stays while requests keep coming (it is not made
// again for each), and goes back to one 64 KiB step, with the request's,
// once the session has had no request for the idle time.
TEST_F(RemoteSessionTest, GrownBuffersStayWhileRequestsComeAndShrinkWhenIdle) {
  StartPeer({[](TPeerLink& l) {
    AnswerConnect(l);
    AnswerLogin(l);
    l.Read();
    l.Reply(0, {std::string(200000, 'r')});
    l.Read();
    l.Reply(0, {"tarde"});
    l.Read();
  }});
  TRemoteDataSession* r = LoggedIn();
  EXPECT_EQ(r->GetRemoteServerName(), std::string(200000, 'r'));
  const auto grown = static_cast<std::int32_t>(r->ReceiveBufferCapacity());
  EXPECT_GE(grown, 200000);
  EXPECT_EQ(r->GetRemoteServerName(), "tarde");
  EXPECT_EQ(r->ReceiveBufferCapacity(), grown);
  // The total also counts the request's buffer, so it exceeds the receive buffer alone.
  EXPECT_GT(r->FrameBufferBytes(), static_cast<std::size_t>(grown));
  // Idle: back to one step each within twice the idle time (the check runs
  // once per idle time), waited for generously on a loaded machine.
  const auto start = std::chrono::steady_clock::now();
  while (r->FrameBufferBytes() > 2 * 65536 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    Sleep(20);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_LE(r->FrameBufferBytes(), std::size_t{2 * 65536});
  // The buffers must not shrink straight after the reply. Half the idle time is asked for and not
  // all of it, because the clock here starts a little after the session's last request.
  EXPECT_GE(waited.count(), TRemoteDataSession::kFrameBufferIdleMilliseconds / 2);
  EXPECT_EQ(r->SendBufferSize(), 65536);
  EXPECT_LE(r->ReceiveBufferCapacity(), 65536);
}

TEST_F(RemoteSessionTest, PingsAreSentAndNeverAwaited) {
  TScriptedPeer& peer = StartPeer({LoggedInThenServe([](const TRecordedRequest& q, std::uint16_t&,
                                                         std::vector<std::string>& v) {
    // The peer leaves pings unanswered. A client that waited for a reply to one would time out, or
    // take the next reply for it.
    if (q.Code == REQUEST_PING || q.Code == 30) return false;
    v = {"S"};
    return true;
  })});
  TRemoteDataSession* r = MakeSession();
  r->SetPingInterval(1);
  r->SetPing(true);
  r->Connect();
  r->Login();
  // The ping thread sends on its own; wait (generously) for the first ping.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto pinged = [&] {
    for (const auto& q : peer.Requests())
      if (q.Code == REQUEST_PING) return true;
    return false;
  };
  while (!pinged() && std::chrono::steady_clock::now() < end) Sleep(20);
  EXPECT_EQ(r->GetRemoteServerName(), "S");
  r->SetPing(false);
  r->Logout();
  ASSERT_TRUE(peer.WaitDone());
  const auto requests = peer.Requests();
  // How many pings arrive depends on timing, so at least one is asked for. Each has no values and
  // is 32 bytes long, the same size the trace test finds for another request without values.
  int pings = 0;
  for (const auto& q : requests) {
    if (q.Code != REQUEST_PING) continue;
    ++pings;
    EXPECT_TRUE(q.Values.empty());
    EXPECT_EQ(q.Frame.size(), 32u);
  }
  EXPECT_GE(pings, 1);
  EXPECT_EQ(requests.back().Code, 30);
}

TEST_F(RemoteSessionTest, LogoutAgainstADeadServerIsQuiet) {
  StartPeer({[](TPeerLink& l) {
    AnswerConnect(l);
    AnswerLogin(l);
    l.Close();
  }});
  TRemoteDataSession* r = LoggedIn();
  ASSERT_TRUE(FPeer->WaitDone());  // the peer has closed the connection
  FPeer.reset();  // nothing listens any more
  // Logout keeps the failure of its request to itself and still leaves the session disconnected.
  EXPECT_NO_THROW(r->Logout());
  EXPECT_FALSE(r->Connected());
}

TEST_F(RemoteSessionTest, PasswordAndProgressCallbacksAreAnswered) {
  TScriptedPeer& peer = StartPeer({LoggedInThenServe([](const TRecordedRequest& q,
                                                        std::uint16_t& code,
                                                        std::vector<std::string>& v) {
    // Counts the requests of one exchange, starting again at each server name request: that is 1,
    // the password request 2, the first callback answer 3 and the second 4. Both answers carry the
    // same single byte, 1, so the step is what tells them apart and ends the exchange with
    // "Hecho".
    static int step = 0;
    if (q.Code == REQUEST_GETSERVERNAME) step = 0;
    ++step;
    switch (q.Code) {
      case REQUEST_GETSERVERNAME:
        code = kResultCallback;
        // The first value says which callback is wanted: 0 runs the password callback, and 7
        // further down runs the progress callback with a text, a percentage and the abort flag.
        v = {U16(0)};
        return true;
      case 80:  // the password callback adds a password meanwhile
        return true;
      case REQUEST_CALLBACKRESPONSE:
        if (q.Values == std::vector<std::string>{U8(1)} && step == 3) {
          code = kResultCallback;
          v = {U16(7), "Paso", U16(50), U8(0)};
        } else {
          v = {"Hecho"};
        }
        return true;
      default:
        return q.Code != 30;
    }
  })});
  TRemoteDataSession* r = LoggedIn();
  static TRemoteDataSession* session;
  session = r;
  r->SetPasswordCallback(nullptr, [](TClientData) {
    // Sends a complete request of its own while the server name request is still waiting, so the
    // session must put that one aside and take it up again afterwards.
    session->AddPassword("clave");
    return true;
  });
  static std::string status;
  static std::uint16_t percent;
  r->SetProcedureProgressCallback(nullptr, [](TClientData, const std::string& S,
                                              std::uint16_t P, bool& Abort) {
    status = S;
    percent = P;
    Abort = true;
    return true;
  });
  EXPECT_EQ(r->GetRemoteServerName(), "Hecho");
  EXPECT_EQ(status, "Paso");
  EXPECT_EQ(percent, 50);
  r->Logout();
  ASSERT_TRUE(peer.WaitDone());
  const auto requests = peer.Requests();
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 2; i < requests.size(); ++i) codes.push_back(requests[i].Code);
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{REQUEST_GETSERVERNAME, 80,
                                               REQUEST_CALLBACKRESPONSE,
                                               REQUEST_CALLBACKRESPONSE, 30}));
  EXPECT_EQ(requests[3].Values, std::vector<std::string>{"clave"});
  EXPECT_EQ(requests[5].Values, std::vector<std::string>{U8(1)});  // abort
}

TEST_F(RemoteSessionTest, TheRequestResentAfterACallbackIsTheInterruptedOne) {
  TScriptedPeer& peer = StartPeer({[](TPeerLink& l) {
                                     AnswerConnect(l);
                                     AnswerLogin(l);
                                     l.Read();  // the request
                                     l.Reply(kResultCallback, {U16(0)});
                                     l.Read();  // the callback's own request
                                     l.Reply(0);
                                     l.Read();  // the callback's answer
                                     l.Close();
                                   },
                                   [](TPeerLink& l) {
                                     l.Read();
                                     l.Reply(0);
                                     l.Read();
                                     l.Reply(0, {"S"});
                                     l.Read();
                                   }});
  TRemoteDataSession* r = LoggedIn();
  static TRemoteDataSession* session;
  session = r;
  r->SetPasswordCallback(nullptr, [](TClientData) {
    session->AddPassword("clave");
    return true;
  });
  EXPECT_EQ(r->GetRemoteServerName(), "S");
  GetDataEngine().CloseDataSession(r);
  FSessions.clear();
  ASSERT_TRUE(peer.WaitDone());
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[3].Code, 80);
  EXPECT_EQ(requests[4].Code, REQUEST_CALLBACKRESPONSE);
  EXPECT_EQ(requests[5].Code, 10);
  // The last frames sent were the callback's own request and its answer, but what goes out again
  // after the reconnection is the server name request that began the exchange. The count of seven
  // leaves no room for a logout request when the session closes.
  EXPECT_EQ(requests[6].Frame, requests[2].Frame);
}

TEST_F(RemoteSessionTest, EncryptedSessionsEncipherAfterTheConnectionExchange) {
  TScriptedPeer& peer = StartPeer({[](TPeerLink& l) {
    AnswerConnect(l);
    // The switch comes after the reply to the connection and before the login is read, the same
    // point at which the client starts to encipher. A step earlier or later and the two sides
    // could not read each other.
    l.Encipher("otra clave");
    AnswerLogin(l);
    Serve(l, [](const TRecordedRequest& q, std::uint16_t&, std::vector<std::string>& v) {
      v = {"Cifrado"};
      return q.Code != 30;
    });
  }});
  TRemoteDataSession* r = MakeSession();
  r->SetIsEncrypted(true);
  r->SetEncryptPassword("otra clave");
  r->Connect();
  r->Login();
  EXPECT_EQ(r->GetRemoteServerName(), "Cifrado");
  r->Logout();
  ASSERT_TRUE(peer.WaitDone());
  const auto requests = peer.Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].Values[1], U8(1));
  // The connection request travels plain: its code is readable on the wire.
  EXPECT_EQ(requests[0].Frame[21], 0);
  EXPECT_EQ(requests[2].Code, REQUEST_GETSERVERNAME);
  // Frame holds the bytes as they travelled and Code the deciphered value. The code sits in bytes
  // 21 and 22, low byte first, and has to differ from the real one here.
  const std::uint16_t wireCode =
      static_cast<std::uint16_t>(requests[2].Frame[21] | (requests[2].Frame[22] << 8));
  EXPECT_NE(wireCode, REQUEST_GETSERVERNAME);
}

// One server version: what the client sends and reads.
TEST_F(RemoteSessionTest, VersionGatedValues) {
  struct Case {
    Currency Version;
    const char* VersionText;
    bool MemoryTables;
    bool MaxConnections;
    bool KeepOpenFlag;
  };
  // The versions lie on both sides of each gate: 4.08 has none of the three features, 4.19 has the
  // connection limit and the keep-open flag, and 4.20 adds the memory tables.
  const Case cases[] = {
      {40800, "4.08 Build 0", false, false, false},
      {41900, "4.19 Build 0", false, true, true},
      {42000, "4.20 Build 0", true, true, true},
      {42300, "4.23 Build 5", true, true, true},
  };
  for (const Case& c : cases) {
    const Currency v = c.Version;
    TScriptedPeer& peer = StartPeer({LoggedInThenServe(
        [v](const TRecordedRequest& q, std::uint16_t& code, std::vector<std::string>& out) {
          switch (q.Code) {
            case REQUEST_GETUSER:
              out = {"pw", "desc", U8(1)};
              if (v >= 40900) out.push_back(U16(25));
              return true;
            case REQUEST_GETSERVERNAME:
              // An error reply carries its details as values, in a fixed order. The line and
              // column come last and are sent from 40900 on; without them the client has to report
              // 0 for both.
              code = TARVEL_REMOTEINVUSER;
              out = {"Luis", "Datos", "Tabla", "Campo", "Indice", "Mensaje", "Proc", "Evento"};
              if (v >= 40900) {
                out.push_back(I32(3));
                out.push_back(I32(9));
              }
              return true;
            case 60:
              out = {I32(5), U8(1)};
              return true;
            default:
              return q.Code != 30;
          }
        },
        v)});
    TRemoteDataSession* r = LoggedIn();
    EXPECT_EQ(r->GetRemoteEngineVersion(), c.VersionText);
    r->RemoveAllRemoteMemoryTables();
    std::string password, description;
    bool admin = false;
    std::uint16_t maxConnections = 0;
    r->GetRemoteUser("Luis", password, description, admin, maxConnections);
    EXPECT_EQ(password, "pw");
    EXPECT_EQ(description, "desc");
    EXPECT_TRUE(admin);
    // A server that does not send the limit leaves the client with 100; otherwise the 25 from the
    // reply is read.
    EXPECT_EQ(maxConnections, c.MaxConnections ? 25 : 100) << c.VersionText;
    r->AddRemoteUser("Luis", "pw", "desc", true, 7);
    try {
      r->GetRemoteServerName();
      ADD_FAILURE() << "no error";
    } catch (const ETarvelEngineError& e) {
      EXPECT_EQ(e.ErrorCode, TARVEL_REMOTEINVUSER);
      // The reply holds no such value: the client fills in the remote name itself.
      EXPECT_EQ(e.ErrorRemoteName, "127.0.0.1");
      EXPECT_EQ(e.ErrorUserName, "Luis");
      EXPECT_EQ(e.ErrorTableName, "Tabla");
      EXPECT_EQ(e.ErrorEventName, "Evento");
      EXPECT_EQ(e.ErrorLine, c.MaxConnections ? 3 : 0);
      EXPECT_EQ(e.ErrorColumn, c.MaxConnections ? 9 : 0);
    }
    TDataDirectory* d = r->OpenDataDirectory("Ventas", "", true, false, true);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->RemoteID(), 5);
    r->Logout();
    ASSERT_TRUE(peer.WaitDone());

    std::map<std::uint16_t, TRecordedRequest> byCode;
    for (const auto& q : peer.Requests()) byCode[q.Code] = q;
    // Counted before any lookup with [], which would insert an empty entry for a missing code.
    // With several requests of one code the map keeps the last.
    EXPECT_EQ(byCode.count(REQUEST_DELALLMEMTABLES), c.MemoryTables ? 1u : 0u) << c.VersionText;
    if (c.MemoryTables) {
      EXPECT_EQ(byCode[REQUEST_DELALLMEMTABLES].Values,
                std::vector<std::string>{GetComputerNameStr()});
    }
    EXPECT_EQ(byCode[REQUEST_ADDUSER].Values.size(), c.MaxConnections ? 5u : 4u);
    if (c.MaxConnections) {
      EXPECT_EQ(byCode[REQUEST_ADDUSER].Values[4], U16(7));
    }
    EXPECT_EQ(byCode[60].Values.size(), c.KeepOpenFlag ? 2u : 1u) << c.VersionText;
    TearDown();
  }
}

TEST_F(RemoteSessionTest, RemoteProceduresCarryBlobsByIndex) {
  auto definition = [](std::uint8_t Type, std::uint16_t Size, std::uint16_t Offset) {
    TFieldDefinition d;
    // Clears the whole structure, bytes without a name included, because definitions are compared
    // and sent as raw bytes.
    std::memset(&d, 0, sizeof d);
    d.DataType = Type;
    d.DataSize = Size;
    d.Offset = Offset;
    return d;
  };
  const TFieldDefinition number = definition(5, 4, 0);
  // Each field starts with a flag byte. The number takes 1 + 4 bytes from offset 0, and the BLOB
  // slot 1 + 8 from offset 5, its 8 being a length and a reference. That makes the record 14 bytes
  // long.
  const TFieldDefinition blob = definition(3, 8, 5);
  auto slotOf = [](std::int32_t Length, std::int32_t Reference) {
    std::string slot = U8(0) + I32(Length) + I32(Reference);
    return slot;
  };
  auto defBytes = [](const TFieldDefinition& d) {
    return std::string(reinterpret_cast<const char*>(&d), sizeof d);
  };
  bool damaged = false;
  TScriptedPeer& peer = StartPeer({LoggedInThenServe([&](const TRecordedRequest& q,
                                                         std::uint16_t&,
                                                         std::vector<std::string>& v) {
    if (q.Code != REQUEST_PROCEDURE) return q.Code != 30;
    // The reply: the parameters after the call, a foreign reference in the
    // BLOB slot.
    TFieldDefinition moved = blob;
    // Offset 200 lies far outside the 14-byte record, so a client that trusted it would write past
    // the end.
    if (damaged) moved.Offset = 200;
    v = {U16(2), defBytes(number), defBytes(moved), U8(0) + I32(42),
         slotOf(7, static_cast<std::int32_t>(0xDEADBEEF)), "adios!!"};
    return true;
  })});
  TRemoteDataSession* r = LoggedIn();
  TProcedureParameters in;
  in.Definitions = {number, blob};
  in.Record.assign(14, 0);
  const std::int32_t value = 41;
  std::memcpy(in.Record.data() + 1, &value, 4);
  // Length 4 for "hola" and reference 0, its index in Blobs.
  const std::string slot = slotOf(4, 0);
  std::memcpy(in.Record.data() + 5, slot.data(), slot.size());
  in.Blobs = {{'h', 'o', 'l', 'a'}};
  TProcedureParameters out;
  r->CallRemoteProcedure("Calcular", in, out);

  ASSERT_EQ(out.Definitions.size(), 2u);
  ASSERT_EQ(out.Record.size(), 14u);
  EXPECT_EQ(std::string(out.Record.begin() + 1, out.Record.begin() + 5), I32(42));
  // The length comes from the server, but its reference, 0xDEADBEEF, is replaced by 0, the index
  // of the BLOB in out.Blobs. A reference from another process means nothing here.
  EXPECT_EQ(std::string(out.Record.begin() + 5, out.Record.end()), slotOf(7, 0));
  ASSERT_EQ(out.Blobs.size(), 1u);
  EXPECT_EQ(std::string(out.Blobs[0].begin(), out.Blobs[0].end()), "adios!!");

  damaged = true;
  EXPECT_EQ(CodeOf([&] { r->CallRemoteProcedure("Calcular", in, out); }), TARVEL_UNCOMPRESS);
  // The result of the first call must not survive the failed one, so out is emptied.
  EXPECT_TRUE(out.Definitions.empty());
  r->Logout();
  ASSERT_TRUE(peer.WaitDone());
  const auto requests = peer.Requests();
  ASSERT_GE(requests.size(), 3u);
  // The request holds the name, the number of parameters, their definitions, the record field by
  // field, and then the contents of the BLOBs.
  EXPECT_EQ(requests[2].Values,
            (std::vector<std::string>{"Calcular", U16(2), defBytes(number), defBytes(blob),
                                      U8(0) + I32(41), slotOf(4, 0), "hola"}));
}

TEST_F(RemoteSessionTest, TracesReportEachEvent) {
  StartPeer({LoggedInThenServe([](const TRecordedRequest& q, std::uint16_t&,
                                  std::vector<std::string>& v) {
    v = {"S"};
    return q.Code != 30;
  })});
  static std::vector<TDataTraceRecord> traces;
  traces.clear();
  TRemoteDataSession* r = MakeSession();
  r->SetTracing(true);
  r->SetTraceCallback(nullptr, [](TClientData, const TDataTraceRecord& t) {
    traces.push_back(t);
    // Thrown after the record is stored: the session has to swallow what a trace callback throws,
    // or the connection and the requests below would fail.
    throw std::runtime_error("swallowed");
    return true;
  });
  r->Connect();
  r->Login();
  // Drops the records of connection and login, so that exactly three remain: request, reply and
  // disconnection. Disconnect is used because Logout would send a request of its own.
  traces.clear();
  r->GetRemoteServerName();
  r->Disconnect();
  ASSERT_EQ(traces.size(), 3u);
  EXPECT_EQ(+traces[0].EventType, teRequest);
  EXPECT_EQ(+traces[0].RemoteRequestID, REQUEST_GETSERVERNAME);
  EXPECT_EQ(GetShortText(traces[0].RemoteRequestName), "REQUEST_GETSERVERNAME");
  EXPECT_EQ(+traces[0].RemoteRequestSize, 32);
  EXPECT_EQ(GetShortText(traces[0].RemoteUser), "Ana");
  EXPECT_EQ(GetShortText(traces[0].RemoteAddress), "127.0.0.1");
  EXPECT_EQ(+traces[1].EventType, teReply);
  EXPECT_EQ(+traces[1].RemoteReplyResultID, 0);
  // The header of 27 bytes and the value "S", 4 bytes of length and 1 letter. The request ID is 0
  // in this record; it is the request's own record that carries the code.
  EXPECT_EQ(+traces[1].RemoteReplySize, 27 + 5);
  EXPECT_EQ(+traces[1].RemoteRequestID, 0);
  EXPECT_EQ(+traces[2].EventType, teDisconnect);
}

}  // namespace
}  // namespace tarvel
