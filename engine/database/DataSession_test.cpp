/*
 * Checks a session's passwords, settings, callbacks and directories, both against the local engine
 * and through a fake remote session. The local tests make a session on the one shared engine and
 * look at its lists, slots and use counts after each step. The remote ones queue the server's
 * replies first, call the session, then compare the recorded requests and check that the lock
 * depth is back at 0. A reply therefore has to be queued before the call that consumes it, and a
 * change to the shared engine has to be undone before the test ends.
 */
#include "engine/database/DataSession.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/database/DataPassword.h"
#include "engine/base/EngineError.h"
#include "engine/base/MD5.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"

namespace tarvel {
namespace {

using testing::TFakeHooks;
using testing::TFakeRemoteSession;

// Keeps the list's order, so a comparison with the result checks the order of the entries as well
// as their texts.
std::vector<std::string> Texts(const std::vector<std::unique_ptr<TDataPassword>>& List) {
  std::vector<std::string> texts;
  for (const auto& p : List) texts.push_back(p->Password());
  return texts;
}

// The digest of Text enciphered with its own cipher state, as a table
// stores its password.
TMD5Digest StoredDigest(const TDataPassword& Entry) {
  // The cipher works in place on this local copy, so the entry's own digest stays as it was.
  // TDataTable::GetDigestForPassword makes the digest for a data file's header in the same way.
  std::uint8_t bytes[16];
  MD5DigestToBytes(Entry.Digest(), bytes);
  GetDataEngine().Encrypt(Entry.Data(), bytes, sizeof(bytes));
  return MD5DigestFromBytes(bytes);
}

// ---- passwords -----------------------------------------------------------------

TEST(SessionPasswords, EmptyAndDuplicateAddsChangeNothing) {
  TDataSession s(&GetDataEngine());
  s.AddPassword("");
  s.AddPassword("alpha");
  s.AddPassword("alpha");
  s.AddPassword("Alpha");  // case counts: another password
  EXPECT_EQ(Texts(s.PasswordList()), (std::vector<std::string>{"alpha", "Alpha"}));
  EXPECT_TRUE(s.CheckForPassword("alpha"));
  EXPECT_FALSE(s.CheckForPassword("ALPHA"));
  EXPECT_EQ(s.GetDataPassword("nope"), nullptr);
  ASSERT_NE(s.GetDataPassword("Alpha"), nullptr);
  EXPECT_EQ(s.GetDataPassword("Alpha")->Password(), "Alpha");
}

// Tables take over an entry's cipher state by pointer (see TDataTable::GetDigestForPassword), so a
// deleted entry has to stay alive on the stack. The addresses noted before the delete prove that
// adding the password again brings back the very same entry and not an equal new one.
TEST(SessionPasswords, DeletedEntryGoesToTheStackAndIsReused) {
  TDataSession s(&GetDataEngine());
  s.AddPassword("alpha");
  s.AddPassword("beta");
  TDataPassword* beta = s.GetDataPassword("beta");
  void* state = beta->Data();
  s.DeletePassword("beta");
  // A password the session does not hold is passed over without an error, and neither list gains
  // or loses an entry.
  s.DeletePassword("unknown");
  EXPECT_EQ(Texts(s.PasswordList()), (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(Texts(s.PasswordStack()), (std::vector<std::string>{"beta"}));
  s.AddPassword("beta");
  EXPECT_EQ(s.GetDataPassword("beta"), beta);  // the same entry, same cipher state
  EXPECT_EQ(beta->Data(), state);
  EXPECT_TRUE(s.PasswordStack().empty());
}

// The expected stack is what taking entries from the end of the list gives: c is moved first, then
// b, then a.
TEST(SessionPasswords, DeleteAllStacksInReverseOrder) {
  TDataSession s(&GetDataEngine());
  for (const char* p : {"a", "b", "c"}) s.AddPassword(p);
  s.DeleteAllPasswords();
  EXPECT_TRUE(s.PasswordList().empty());
  EXPECT_EQ(Texts(s.PasswordStack()), (std::vector<std::string>{"c", "b", "a"}));
}

// A stored digest does not say which password made it, so the session has to try its entries. The
// right one stands between two others, so a search from either end meets a wrong entry first.
TEST(SessionPasswords, FindDigestPasswordRecognisesTheTablesPassword) {
  TDataSession s(&GetDataEngine());
  for (const char* p : {"a", "secret", "c"}) s.AddPassword(p);
  TMD5Digest stored = StoredDigest(*s.GetDataPassword("secret"));
  EXPECT_EQ(s.FindDigestPassword(stored), s.GetDataPassword("secret"));

  // A null result is what makes TDataTable::VerifyDigest ask for a password, or raise the rights
  // error when nobody answers.
  TDataSession other(&GetDataEngine());
  other.AddPassword("unrelated");
  EXPECT_EQ(other.FindDigestPassword(stored), nullptr);
  // A deleted password no longer opens the table.
  s.DeletePassword("secret");
  EXPECT_EQ(s.FindDigestPassword(stored), nullptr);
}

TEST(SessionPasswords, InitializeFailureLeavesTheListsAsTheyWere) {
  TDataEngine& engine = GetDataEngine();
  // Fails by throwing, not by returning false, so AddPassword is left in the middle of
  // initializing the new entry.
  auto failing = [](TClientData, const void*, std::int32_t, void*&, std::int32_t&) -> bool {
    GetDataEngine().RaiseError(TARVEL_OSEACCES);
  };
  TDataSession s(&engine);
  s.AddPassword("kept");
  // The callback belongs to the shared engine, so it is set only after "kept" has been initialized
  // and is taken away again below. EXPECT_THROW does not end the test when it fails, so the reset
  // is reached in that case too; otherwise later tests would meet the failing callback.
  engine.SetCryptoInitCallback(nullptr, failing);
  EXPECT_THROW(s.AddPassword("new"), ETarvelEngineError);
  engine.SetCryptoInitCallback(nullptr, nullptr);
  EXPECT_EQ(Texts(s.PasswordList()), (std::vector<std::string>{"kept"}));
  EXPECT_TRUE(s.PasswordStack().empty());
}

// A table holds its password as such a copy of a session's entry (GetDigestForPassword,
// VerifyDigest). The copy has the same state pointer but a DataSize of 0, so the entry copied from
// must outlive it.
TEST(DataPassword, CopySharesTheStateWithoutOwningIt) {
  TDataSession s(&GetDataEngine());
  TDataPassword original(&s);
  original.Initialize("pw");
  EXPECT_GT(original.DataSize(), 0);
  {
    TDataPassword copy(&s);
    copy.Copy(original);
    EXPECT_EQ(copy.Data(), original.Data());
    EXPECT_EQ(copy.DataSize(), 0);
    EXPECT_TRUE(copy.ComparePassword("pw"));
    EXPECT_TRUE(MD5Match(copy.Digest(), original.Digest()));
  }  // the copy must not free the shared state (ASan checks)
  // Enciphers and compares with the original's state after the copy is gone, which would touch
  // freed memory had the copy released it.
  EXPECT_TRUE(original.CompareDigest(StoredDigest(original)));
}

// ---- settings ----------------------------------------------------------------

TEST(SessionSettings, PrivateDirectoryRules) {
  TDataSession s(&GetDataEngine());
  EXPECT_EQ(s.PrivateDirectory(), GetTempDirName());
  // Surrounding blanks go and one closing backslash is ensured: "  C:\Work  " reads back as
  // "C:\Work\", while a path that already ends with one gets no second. An empty text means the
  // current folder, not the temporary folder a new session starts with.
  struct Case {
    const char* written;
    std::string read;
  } cases[] = {
      {"  C:\\Work  ", "C:\\Work\\"},
      {"C:\\Work\\", "C:\\Work\\"},
      {"\\tmp\\x", "\\tmp\\x\\"},
      {"", AddTrailingBackslash(GetCurrentDirName())},
  };
  for (const auto& c : cases) {
    s.SetPrivateDirectory(c.written);
    EXPECT_EQ(s.PrivateDirectory(), c.read) << "written: '" << c.written << "'";
  }
}

TEST(SessionSettings, RemoteSettingChangesSendAllSixValuesOnce) {
  TFakeRemoteSession s;
  // One empty reply is queued because exactly one request is expected; the first SetLockWait
  // repeats the current value and must not use it up.
  s.Replies.push_back({});
  s.SetLockWait(100);  // unchanged: nothing sent
  EXPECT_TRUE(s.Requests.empty());
  s.SetLockWait(250);
  ASSERT_EQ(s.Requests.size(), 1u);
  const auto& r = s.Requests[0];
  EXPECT_EQ(r.Code, 40);
  ASSERT_EQ(r.Values.size(), 6u);
  // The changed wait travels at position 3; the values checked at positions 2 and 5 were never set
  // here and are sent along with it.
  EXPECT_EQ(r.Values[2], TFakeRemoteSession::Byte(15));
  EXPECT_EQ(r.Values[3], TFakeRemoteSession::UInt16(250));
  EXPECT_EQ(r.Values[5], TFakeRemoteSession::UInt16(20));
  EXPECT_EQ(s.LockDepth, 0);

  TDataSession local(&GetDataEngine());
  local.SetLockRetries(3);  // local: just stored
  EXPECT_EQ(local.LockRetries(), 3);
}

// The setters neither throw nor store anything: the session stays remote and unencrypted and keeps
// its encryption password.
TEST(SessionSettings, RoleChangesAreIgnoredWhileConnected) {
  TFakeRemoteSession s;
  s.SetIsRemote(false);
  s.SetIsEncrypted(true);
  s.SetEncryptPassword("other");
  EXPECT_TRUE(s.IsRemote());
  EXPECT_FALSE(s.IsEncrypted());
  EXPECT_EQ(s.EncryptPassword(), "plumbargine");
}

// ---- callbacks ---------------------------------------------------------------------

bool AnswerTrue(TClientData) { return true; }
bool AnswerFalse(TClientData) { return false; }

TEST(SessionCallbacks, InsideEngineSavesAndRestoresThePasswordSlot) {
  TDataSession s(&GetDataEngine());
  EXPECT_FALSE(s.AskForPassword());
  int owner = 0;
  s.SetPasswordCallback(&owner, AnswerTrue);
  EXPECT_TRUE(s.AskForPassword());
  s.SetInsideEngine(true);
  s.SetPasswordCallback(nullptr, AnswerFalse);  // the engine's own, for a while
  EXPECT_FALSE(s.AskForPassword());
  // Saving again here would overwrite the saved AnswerTrue with AnswerFalse, and leaving the
  // engine below would then restore the wrong callback.
  s.SetInsideEngine(true);  // same value: nothing saved again
  s.SetInsideEngine(false);
  EXPECT_TRUE(s.AskForPassword());
  EXPECT_EQ(s.PasswordCallback().ClientData, &owner);
  // The saved slot is emptied once its callback has been put back.
  EXPECT_FALSE(s.SavedPasswordCallback());
}

bool NoLogin(TClientData, std::string&, std::string&) { return false; }
bool Stepped(TClientData, const std::string&, std::uint16_t) { return true; }

TEST(SessionCallbacks, CheckCallbacksRepointsSetSlotsAndDirectories) {
  // Declared before the session so that it outlives it, as locals are destroyed in reverse order.
  TFakeHooks hooks;
  TDataSession s(&GetDataEngine());
  int oldData = 0, newData = 0;
  s.SetLoginCallback(&oldData, NoLogin);
  s.SetPasswordCallback(&oldData, AnswerTrue);
  TDataDirectory* d = s.OpenDataDirectory("Memory", "", false, false, true);
  d->SetSteppedProgressCallback(&oldData, Stepped);
  std::vector<std::string> log;
  auto* cursor = new testing::TFakeClient(d, false, "c", &log);

  s.SetInsideEngine(true);  // password slot saved: the saved one is repointed
  s.CheckCallbacks(&newData);
  EXPECT_EQ(s.LoginCallback().ClientData, &newData);
  EXPECT_EQ(s.TimeoutCallback().ClientData, nullptr);  // not set: untouched
  EXPECT_EQ(s.SavedPasswordCallback().ClientData, &newData);
  EXPECT_EQ(cursor->ClientData, &newData);
  // The test owns the cursor and frees it while its directory, the session and the log it was
  // given still exist.
  delete cursor;
}

bool PathOf(TClientData, const std::string& Name, std::string& Path) {
  Path = "D:\\" + Name + "\\";
  return true;
}

TEST(SessionCallbacks, ForwardersLeaveValuesWithoutACallback) {
  TDataSession s(&GetDataEngine());
  // The starting values are ones a forwarder would hardly write by itself, so any write without a
  // callback shows up below.
  std::string path = "unchanged";
  std::uint32_t rights = 7;
  bool abort = false;
  s.DoGetPath("Sales", path);
  s.DoGetRights("Sales", rights);
  s.DoCheckRights(nullptr, 4);
  s.DoProcedureProgress("x", 50, abort);
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(rights, 7u);
  EXPECT_FALSE(abort);
  s.SetGetPathCallback(nullptr, PathOf);
  s.DoGetPath("Sales", path);
  EXPECT_EQ(path, "D:\\Sales\\");
}

// ---- directories ---------------------------------------------------------------------

TEST(SessionDirectories, MemoryOpenedTwiceIsOneDirectoryWithTwoUses) {
  TFakeHooks hooks;
  TDataSession s(&GetDataEngine());
  TDataDirectory* a = s.OpenDataDirectory("Memory", "", false, false, true);
  // The name matches without regard to case, so this open only raises the use count. Its request
  // to keep tables open is ignored, as the directory already exists.
  TDataDirectory* b = s.OpenDataDirectory("MEMORY", "", true, false, true);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->UseCount(), 2);
  EXPECT_EQ(a->Directory(), "");
  EXPECT_FALSE(a->KeepTablesOpen());  // set only when made
  // The first close takes the count from 2 to 1 and leaves the directory in the list; the second
  // removes it.
  s.CloseDataDirectory(a, false);
  ASSERT_EQ(s.DataDirectoryList().size(), 1u);
  EXPECT_EQ(a->UseCount(), 1);
  s.CloseDataDirectory(a, false);
  EXPECT_TRUE(s.DataDirectoryList().empty());
  EXPECT_FALSE(s.HasOpenDirectories());
}

TEST(SessionDirectories, PathsAreTrimmedAndComparedWithoutCase) {
  TFakeHooks hooks;
  TDataSession s(&GetDataEngine());
  // The last argument of the open decides whether the name must match as well as the path. With
  // false, "Other" finds the directory opened as "Sales"; with true it gets one of its own for the
  // same path.
  TDataDirectory* a = s.OpenDataDirectory("Sales", "  C:\\Data\\Sales  ", true, false, false);
  EXPECT_EQ(a->Directory(), "C:\\Data\\Sales\\");
  EXPECT_TRUE(a->KeepTablesOpen());
  TDataDirectory* b = s.OpenDataDirectory("Other", "c:\\DATA\\sales\\", false, false, false);
  EXPECT_EQ(a, b);  // names not compared
  TDataDirectory* c = s.OpenDataDirectory("Other", "c:\\DATA\\sales\\", false, false, true);
  EXPECT_NE(a, c);  // names compared
  TDataDirectory* d = s.OpenDataDirectory("Here", "", false, false, true);
  EXPECT_EQ(d->Directory(), AddTrailingBackslash(GetCurrentDirName()));
  // Blanks before a path that ends with its backslash are trimmed too; a
  // path of blanks and control characters only is the current folder.
  EXPECT_EQ(s.OpenDataDirectory("Other", " \tc:\\data\\SALES\\", false, false, false), a);
  EXPECT_EQ(s.OpenDataDirectory("Blank", " \t ", false, false, false), d);
  // Six opens made three directories: a, c and d. Both a and c have the path asked for in the
  // fifth open, and the earlier one is returned.
  EXPECT_EQ(s.DataDirectoryList().size(), 3u);
}

TEST(SessionDirectories, ClosingAStrangerDoesNothing) {
  TFakeHooks hooks;
  TDataSession s(&GetDataEngine());
  TDataSession other(&GetDataEngine());
  TDataDirectory* theirs = other.OpenDataDirectory("Memory", "", false, false, true);
  // This session has a "Memory" directory too, so a close that matched by name instead of by the
  // object itself would wrongly remove it.
  s.OpenDataDirectory("Memory", "", false, false, true);
  s.CloseDataDirectory(theirs, false);
  s.CloseDataDirectory(nullptr, false);
  EXPECT_EQ(theirs->UseCount(), 1);
  EXPECT_EQ(s.DataDirectoryList().size(), 1u);
}

TEST(SessionDirectories, RemoteOpenAlwaysAsksTheServer) {
  TFakeRemoteSession s;
  s.SetRemoteEngineVersion(41700);
  // The reply holds the directory's id followed by its read-only byte, in the order the open reads
  // them.
  s.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(7), TFakeRemoteSession::Byte(1)}});
  TDataDirectory* d = s.OpenDataDirectory("Sales", "", true, false, true);
  ASSERT_EQ(s.Requests.size(), 1u);
  EXPECT_EQ(s.Requests[0].Code, 60);
  EXPECT_EQ(s.Requests[0].Values,
            (std::vector<std::string>{"Sales", TFakeRemoteSession::Byte(1)}));
  EXPECT_EQ(d->RemoteID(), 7);
  EXPECT_TRUE(d->ReadOnly());
  EXPECT_EQ(d->Directory(), "");

  // A known directory is still asked for at the server, but the id 8 in this reply is dropped and
  // 7 stays in force.
  s.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(8), TFakeRemoteSession::Byte(0)}});
  EXPECT_EQ(s.OpenDataDirectory("SALES", "", false, false, true), d);
  EXPECT_EQ(s.Requests.size(), 2u);
  EXPECT_EQ(d->UseCount(), 2);
  EXPECT_EQ(d->RemoteID(), 7);  // the second reply is not read

  EXPECT_EQ(s.OpenDataDirectory("sales", "", false, true, true), d);  // no request
  EXPECT_EQ(s.Requests.size(), 2u);
  EXPECT_EQ(d->UseCount(), 3);
  // The reply's values have to be read while the session's lock is still held.
  EXPECT_EQ(s.UnpacksOutsideLock, 0);
  EXPECT_EQ(s.LockDepth, 0);
}

// Covers an error code from the server and a reply that breaks off after the id. In both cases the
// directory must not be listed half made, and the lock must be released although an exception
// leaves the call.
TEST(SessionDirectories, RemoteOpenFailuresLeaveTheListAsItWas) {
  TFakeRemoteSession s;
  s.Replies.push_back({TARVEL_REMOTENODB, 0, {}});
  EXPECT_THROW(s.OpenDataDirectory("Nope", "", false, false, true), ETarvelEngineError);
  s.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(7)}});  // read-only byte missing
  EXPECT_THROW(s.OpenDataDirectory("Short", "", false, false, true), ETarvelEngineError);
  EXPECT_TRUE(s.DataDirectoryList().empty());
  EXPECT_EQ(s.LockDepth, 0);
}

TEST(SessionDirectories, RemoteCloseSendsTheIdAndSwallowsErrors) {
  TFakeRemoteSession s;
  s.Replies.push_back({0, 0, {TFakeRemoteSession::Int32(42), TFakeRemoteSession::Byte(0)}});
  TDataDirectory* d = s.OpenDataDirectory("Sales", "", false, false, true);
  // The server refuses the close, yet the directory leaves the local list and the caller sees no
  // exception.
  s.Replies.push_back({TARVEL_REMOTEINVREQUEST, 0, {}});
  s.CloseDataDirectory(d, false);
  EXPECT_TRUE(s.DataDirectoryList().empty());
  ASSERT_EQ(s.Requests.size(), 2u);
  EXPECT_EQ(s.Requests[1].Code, 70);
  EXPECT_EQ(s.Requests[1].Values, (std::vector<std::string>{TFakeRemoteSession::Int32(42)}));

  // Opened and closed with the flag that suppresses requests, so the count stays at 2 and no reply
  // needs to be queued.
  TDataDirectory* quiet = s.OpenDataDirectory("Quiet", "", false, true, true);
  s.CloseDataDirectory(quiet, true);
  EXPECT_EQ(s.Requests.size(), 2u);
  EXPECT_EQ(s.LockDepth, 0);
}

TEST(SessionPasswords, RemotePasswordOperationsAreRequests) {
  TFakeRemoteSession s;
  for (int i = 0; i < 3; ++i) s.Replies.push_back({});
  s.AddPassword("pw");
  s.DeletePassword("pw");
  s.DeleteAllPasswords();
  ASSERT_EQ(s.Requests.size(), 3u);
  EXPECT_EQ(s.Requests[0].Code, 80);
  EXPECT_EQ(s.Requests[0].Values, (std::vector<std::string>{"pw"}));
  EXPECT_EQ(s.Requests[1].Code, 90);
  EXPECT_EQ(s.Requests[2].Code, 100);
  EXPECT_TRUE(s.Requests[2].Values.empty());
  EXPECT_TRUE(s.PasswordList().empty());  // nothing kept locally
}

}  // namespace
}  // namespace tarvel
