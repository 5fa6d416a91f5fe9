/*
 * Exercises the engine settings, start and stop order, sessions, component forwarding and server
 * administration through the process's single engine instance and the engine object behind it.
 * Tables of setters and getters drive the checks on defaults, limits, refusal while active and
 * forwarding; the other tests each follow one scenario. State carries over from test to test
 * because the instance outlives them, so the fixture stops the engine and puts back its type,
 * startup events and administration, while several tests restore what else they changed. Handlers
 * and recording servers refer to locals of a test, which therefore have to be detached or out of
 * use before its body returns.
 */
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelEngine.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/components/Administration_testutil.h"
#include "engine/components/TarvelSession.h"
#include "platform/data/DBError.h"

namespace tarvel {
namespace {

using Instance = TTarvelEngineInstance;

using testutil::MessageOf;

// Stops the engine a test started, leaving the process's engine as the
// next test expects it.
class EngineTest : public ::testing::Test {
 protected:
  // Events and the server administration a test installed go with it: the
  // process's one instance outlives every test.
  void TearDown() override {
    // Null when a test ended after freeing the last engine component without getting a new one;
    // there is then nothing to restore.
    TTarvelEngineInstance* engine = GetEngineInstance();
    if (engine == nullptr) return;
    // Comes first because the engine type below cannot change while the engine is active. An
    // OnShutdown handler still installed runs here, after the test's locals are gone, so a test
    // whose handler captures locals must stop the engine itself.
    engine->SetActive(false);
    // Back to a client engine through the setter, which also tells the
    // engine object: SetDefaults alone would leave that object a server
    // for the tests that follow.
    engine->SetEngineType(etClient);
    engine->OnStartup = nullptr;
    engine->OnShutdown = nullptr;
    // The administration is a raw pointer, so a test that installed a local recorder already
    // replaces it with nullptr before the recorder goes out of scope; this brings back the usual
    // one.
    engine->SetServerAdministration(DefaultServerAdministration());
  }
  // Looks the instance up on every call, so it follows a replacement made in the middle of a test.
  // It must not be called between freeing the last component and restarting the components.
  TTarvelEngineInstance& instance() { return *GetEngineInstance(); }
};

// One numeric setting: how to write and read it, the engine property it
// reaches, its default, a written value and what is stored.
struct NumberCase {
  const char* Name;
  // Values travel as 64-bit integers so that one table can hold booleans, enums and 8, 16 and
  // 32-bit settings; each row casts to its setter's own type.
  std::function<void(Instance&, std::int64_t)> Write;
  std::function<std::int64_t(const Instance&)> Read;
  std::function<std::int64_t(const TDataEngine&)> Engine;  // null: at activation only
  // Stored differs from Written where the setter raises a value to its floor or ignores it;
  // otherwise the two are equal.
  std::int64_t Default, Written, Stored;
};

std::vector<NumberCase> NumberCases() {
  using E = const TDataEngine&;
  // Rows are chosen to hit the edges: 1000 is raised to the floor 8192, 100000 lies above its
  // floor and stays, 101 is over the threshold limit of 100 and leaves the held 1, and a read lock
  // count of 0 leaves the held 100. Switches and the engine type use 0 and 1.
  return {
      {"MaxTableDataBufferSize", [](Instance& i, auto v) { i.SetMaxTableDataBufferSize(int(v)); },
       [](const Instance& i) { return i.MaxTableDataBufferSize(); },
       [](E e) { return e.MaxDataBufferSize; }, 32768, 1000, 8192},
      {"MaxTableDataBufferCount", [](Instance& i, auto v) { i.SetMaxTableDataBufferCount(int(v)); },
       [](const Instance& i) { return i.MaxTableDataBufferCount(); },
       [](E e) { return e.MaxDataBufferCount; }, 8192, 3, 16},
      {"MaxTableIndexBufferSize", [](Instance& i, auto v) { i.SetMaxTableIndexBufferSize(int(v)); },
       [](const Instance& i) { return i.MaxTableIndexBufferSize(); },
       [](E e) { return e.MaxIndexBufferSize; }, 65536, 1000, 32768},
      {"MaxTableIndexBufferCount",
       [](Instance& i, auto v) { i.SetMaxTableIndexBufferCount(int(v)); },
       [](const Instance& i) { return i.MaxTableIndexBufferCount(); },
       [](E e) { return e.MaxIndexBufferCount; }, 8192, 7, 8},
      {"MaxTableBlobBufferSize", [](Instance& i, auto v) { i.SetMaxTableBlobBufferSize(int(v)); },
       [](const Instance& i) { return i.MaxTableBlobBufferSize(); },
       [](E e) { return e.MaxBlobBufferSize; }, 32768, 100000, 100000},
      {"MaxTableBlobBufferCount", [](Instance& i, auto v) { i.SetMaxTableBlobBufferCount(int(v)); },
       [](const Instance& i) { return i.MaxTableBlobBufferCount(); },
       [](E e) { return e.MaxBlobBufferCount; }, 8192, 0, 32},
      {"TableFilterIndexThreshhold",
       [](Instance& i, auto v) { i.SetTableFilterIndexThreshhold(std::uint8_t(v)); },
       [](const Instance& i) { return i.TableFilterIndexThreshhold(); },
       [](E e) { return e.FilterIndexThreshhold; }, 1, 101, 1},
      {"TableFilterIndexThreshhold 100",
       [](Instance& i, auto v) { i.SetTableFilterIndexThreshhold(std::uint8_t(v)); },
       [](const Instance& i) { return i.TableFilterIndexThreshhold(); },
       [](E e) { return e.FilterIndexThreshhold; }, 1, 100, 100},
      {"TableMaxReadLockCount",
       [](Instance& i, auto v) { i.SetTableMaxReadLockCount(std::uint16_t(v)); },
       [](const Instance& i) { return i.TableMaxReadLockCount(); },
       [](E e) { return e.MaxReadLockCount; }, 100, 0, 100},
      {"TableReadLockWaitTime",
       [](Instance& i, auto v) { i.SetLockSetting(Instance::lsReadWaitTime, std::uint16_t(v)); },
       [](const Instance& i) { return i.LockSetting(Instance::lsReadWaitTime); },
       [](E e) { return e.ReadLockWaitTime; }, 3, 9, 9},
      {"TableWriteLockRetryCount",
       [](Instance& i, auto v) { i.SetLockSetting(Instance::lsWriteRetryCount, std::uint16_t(v)); },
       [](const Instance& i) { return i.LockSetting(Instance::lsWriteRetryCount); },
       [](E e) { return e.WriteLockRetries; }, 32768, 12, 12},
      {"TableTransLockWaitTime",
       [](Instance& i, auto v) { i.SetLockSetting(Instance::lsTransWaitTime, std::uint16_t(v)); },
       [](const Instance& i) { return i.LockSetting(Instance::lsTransWaitTime); },
       [](E e) { return e.TransLockWaitTime; }, 3, 5, 5},
      {"ServerMainPort", [](Instance& i, auto v) { i.SetServerMainPort(int(v)); },
       [](const Instance& i) { return i.ServerMainPort(); }, nullptr, 12005, 13005, 13005},
      {"ServerMainThreadCacheSize",
       [](Instance& i, auto v) { i.SetServerMainThreadCacheSize(int(v)); },
       [](const Instance& i) { return i.ServerMainThreadCacheSize(); }, nullptr, 10, 4, 4},
      {"ServerAdminPort", [](Instance& i, auto v) { i.SetServerAdminPort(int(v)); },
       [](const Instance& i) { return i.ServerAdminPort(); }, nullptr, 12006, 13006, 13006},
      {"ServerAdminThreadCacheSize",
       [](Instance& i, auto v) { i.SetServerAdminThreadCacheSize(int(v)); },
       [](const Instance& i) { return i.ServerAdminThreadCacheSize(); }, nullptr, 1, 2, 2},
      {"LargeFileSupport", [](Instance& i, auto v) { i.SetLargeFileSupport(v != 0); },
       [](const Instance& i) { return i.LargeFileSupport(); },
       [](E e) { return e.LargeFileSupport; }, 0, 1, 1},
      {"CreateTempTablesInDatabase",
       [](Instance& i, auto v) { i.SetCreateTempTablesInDatabase(v != 0); },
       [](const Instance& i) { return i.CreateTempTablesInDatabase(); },
       [](E e) { return e.TempTablesInDataDirectory; }, 0, 1, 1},
      {"EngineType", [](Instance& i, auto v) { i.SetEngineType(TEngineType(v)); },
       [](const Instance& i) { return i.EngineType(); }, [](E e) { return e.IsServer; }, 0, 1, 1},
      {"ServerEncryptedOnly", [](Instance& i, auto v) { i.SetServerEncryptedOnly(v != 0); },
       [](const Instance& i) { return i.ServerEncryptedOnly(); }, nullptr, 0, 1, 1},
  };
}

TEST_F(EngineTest, NumberSettingsKeepDefaultsFloorsAndIgnoredValues) {
  for (const NumberCase& c : NumberCases()) {
    SCOPED_TRACE(c.Name);
    // Relies on every setting in the table still being at its default when the test starts, so a
    // test that runs earlier in the process must put back the ones it changes.
    EXPECT_EQ(c.Read(instance()), c.Default);
    if (c.Engine) { EXPECT_EQ(c.Engine(*instance().Handle()), c.Default); }
    c.Write(instance(), c.Written);
    EXPECT_EQ(c.Read(instance()), c.Stored);
    // Checks that the engine got the corrected value and not the written one: for a data buffer
    // size of 1000 both the instance and the engine must say 8192.
    if (c.Engine) { EXPECT_EQ(c.Engine(*instance().Handle()), c.Stored); }
    // Needed within the loop as well as after it: the threshold has two rows, and the second
    // expects the default 1 again. It also turns the engine back into a client.
    c.Write(instance(), c.Default);
  }
}

TEST_F(EngineTest, EverySettingIsRefusedWhileActiveButItsOwnValueIsNot) {
  instance().SetActive(true);
  for (const NumberCase& c : NumberCases()) {
    SCOPED_TRACE(c.Name);
    // The held value is written again, which counts as no change and so passes even while the
    // engine runs.
    EXPECT_NO_THROW(c.Write(instance(), c.Default));
    // The probe must differ from the held value, or it would be accepted as no change. Where
    // Stored equals Default, as in the row that writes 101 and keeps 1, Default + 2 gives 3;
    // elsewhere Stored itself is already different.
    EXPECT_EQ(
        MessageOf([&] { c.Write(instance(), c.Stored == c.Default ? c.Default + 2 : c.Stored); }),
        "Cannot perform this operation when the engine is active");
    // A refused write must leave the old value in place, not just raise the error.
    EXPECT_EQ(c.Read(instance()), c.Default);
  }
  EXPECT_NO_THROW(instance().SetLockFileName("tarvel.lck"));
  EXPECT_EQ(MessageOf([&] { instance().SetLockFileName("other.lck"); }),
            "Cannot perform this operation when the engine is active");
  EXPECT_EQ(MessageOf([&] { instance().SetExtension(Instance::exBlobTemp, ".tmp"); }),
            "Cannot perform this operation when the engine is active");
  EXPECT_EQ(instance().LockFileName(), "tarvel.lck");
  // Not frozen: the record-count switch and the events.
  instance().SetFilterRecordCounts(false);
  EXPECT_FALSE(instance().FilterRecordCounts());
  // Captures nothing, so it can be called by the stop in TearDown after this body has returned.
  instance().OnShutdown = [](Instance*) {};
}

TEST_F(EngineTest, TextSettingsAndTheExtensionRule) {
  EXPECT_EQ(instance().LockFileName(), "tarvel.lck");
  EXPECT_EQ(instance().ServerName(), "ORVAND");
  EXPECT_EQ(instance().ServerDescription(), "TARVEL Database Server");
  EXPECT_EQ(instance().ServerConfigFileName(), "orvand.scf");
  EXPECT_EQ(instance().ServerMainAddress(), "");
  EXPECT_EQ(instance().ServerEncryptionPassword(), TDataSession::kDefaultEncryptPassword);
  EXPECT_EQ(instance().ServerConfigPassword(), TDataSession::kDefaultEncryptPassword);
  EXPECT_EQ(instance().EngineSignature(), TDataEngine::kDefaultSignature);
  // Listed in the order of TExtension, since the loop uses the index as the enum value. The last
  // three, for temporary tables, equal the first three.
  const char* defaults[] = {".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk",
                            ".dup", ".iup", ".bup", ".dat", ".idx", ".blb"};
  for (int i = 0; i < Instance::kExtensionCount; ++i)
    EXPECT_EQ(instance().Extension(Instance::TExtension(i)), defaults[i]);

  // The missing dot is added, so this ends up as the default ".dat" again.
  instance().SetTableDataExtension("dat");
  EXPECT_EQ(instance().TableDataExtension(), ".dat");
  // Differs from the held value in case alone, which still counts as a change and has to reach the
  // engine.
  instance().SetTableDataExtension(".DAT");
  EXPECT_EQ(instance().TableDataExtension(), ".DAT");
  EXPECT_EQ(instance().Handle()->DataExtension, ".DAT");
  instance().SetExtension(Instance::exIndexBackup, "bak");
  // Read from the engine object to show that the dot is added before the value is handed on, not
  // just in the instance's field.
  EXPECT_EQ(instance().Handle()->IndexBackupExtension, ".bak");
  EXPECT_EQ(MessageOf([&] { instance().SetExtension(Instance::exBlob, ""); }), "Invalid extension");
  EXPECT_EQ(instance().Extension(Instance::exBlob), ".blb");

  instance().SetEngineSignature("Firma");
  EXPECT_EQ(instance().Handle()->Signature(), "Firma");
  // The name holds a Chinese character in valid UTF-8 that Windows-1252 cannot express, so the
  // conversion fails; the next check shows that the field was not changed before the failure.
  EXPECT_THROW(instance().SetLockFileName("\xE4\xB8\xAD.lck"), data::EConvertError);
  EXPECT_EQ(instance().LockFileName(), "tarvel.lck");

  // The setter does nothing, so the version stays the constant whatever text is given.
  instance().SetEngineVersion("anything");
  EXPECT_EQ(instance().EngineVersion(), kEngineVersion);
}

TEST_F(EngineTest, ActivationHandsTheSettingsToTheEngineInOrder) {
  std::vector<std::string> log;
  // Has to come before activation, because the name is frozen while the engine is active.
  instance().SetLockFileName("k7Server.lck");
  instance().OnStartup = [&](Instance* sender) {
    EXPECT_EQ(sender, &instance());
    // The state of the engine at the moment of the call goes into the log, so the final comparison
    // proves the position of the event and not merely that it fired.
    log.push_back(sender->Handle()->Initialized() ? "startup after" : "startup before");
  };
  instance().OnShutdown = [&](Instance* sender) {
    log.push_back(sender->Handle()->Initialized() ? "shutdown before" : "shutdown after");
  };
  instance().SetActive(true);
  EXPECT_TRUE(instance().Active());
  EXPECT_EQ(instance().Handle()->LockFileName, "k7Server.lck");
  // A second start would add another startup entry and break the comparison of the log below.
  instance().SetActive(true);  // no second start
  auto* a = new TTarvelSession(nullptr);
  a->SetSessionName("A");
  auto* b = new TTarvelSession(nullptr);
  b->SetSessionName("B");
  for (TTarvelSession* s : {a, b}) {
    // The session pointer is captured by value because the loop variable ends with each pass,
    // while the handler runs later, when the engine stops.
    s->OnShutdown = [&log, s](TTarvelSession*) {
      log.push_back("close " + s->SessionName() +
                    (GetDataEngine().Initialized() ? " (engine on)" : ""));
    };
    s->SetActive(true);
  }
  // The test never opens the default session itself, yet it must be open by now and take part in
  // the closing order.
  EXPECT_TRUE(GetDefaultEngineSession()->Active());
  GetDefaultEngineSession()->OnShutdown = [&](TTarvelSession*) { log.push_back("close Default"); };
  instance().SetActive(false);
  // Sessions close last first. Default was registered first, then A, then B, so the log reads B,
  // A, Default, and the engine's own shutdown event follows once the engine is off.
  EXPECT_EQ(
      log, (std::vector<std::string>{"startup before", "close B (engine on)", "close A (engine on)",
                                     "close Default", "shutdown after"}));
  // Stopping the engine closes the sessions but does not free them, so the test still owns both
  // and deletes them.
  EXPECT_FALSE(a->Active());
  delete a;
  delete b;
  // The default session outlives the test, and its handler refers to the local log, so it has to
  // be removed here; TearDown clears the events of the instance, not those of sessions.
  GetDefaultEngineSession()->OnShutdown = nullptr;
}

TEST_F(EngineTest, AFailingStartupLeavesTheEngineStoppedWithoutShutdown) {
  bool shutdown = false;
  // The handler throws before the engine is initialized, so there is nothing to undo: the error
  // passes through to the caller and OnShutdown, which belongs to a completed start, does not run.
  instance().OnStartup = [](Instance*) { throw std::runtime_error("refused"); };
  instance().OnShutdown = [&](Instance*) { shutdown = true; };
  EXPECT_EQ(MessageOf([&] { instance().SetActive(true); }), "refused");
  EXPECT_FALSE(instance().Active());
  EXPECT_FALSE(shutdown);
}

// Each setting of the component is the instance's: a new value written
// through the component reads back from both, and the old one is put back.
TEST_F(EngineTest, TheComponentForwardsEverySetting) {
  TTarvelEngine& c = *GetDefaultEngine();
  Instance& i = c.Instance();
  // The setters below would be refused if the engine were active.
  i.SetActive(false);
// Builds one table row from a property name: the text for the trace, then calls to the component's
// setter and getter and the instance's getter. It fits properties that have the same getter name
// on both classes.
#define NUMBER(Name, Type) \
  {#Name, [](TTarvelEngine& e, std::int64_t v) { e.Set##Name(Type(v)); }, \
   [](const TTarvelEngine& e) { return std::int64_t(e.Name()); }, [](const Instance& i) { return std::int64_t(i.Name()); }}
// Lock settings need a form of their own, because the component has a named property for each
// while the instance reads them through LockSetting with an enum value.
#define LOCK(Name, Which) \
  {#Name, [](TTarvelEngine& e, std::int64_t v) { e.Set##Name(std::uint16_t(v)); }, \
   [](const TTarvelEngine& e) { return std::int64_t(e.Name()); }, \
   [](const Instance& i) { return std::int64_t(i.LockSetting(Instance::Which)); }}
  struct NumberSetting {
    const char* Name;
    std::function<void(TTarvelEngine&, std::int64_t)> Set;
    std::function<std::int64_t(const TTarvelEngine&)> FromComponent;
    std::function<std::int64_t(const Instance&)> FromInstance;
  };
  const NumberSetting numbers[] = {
      NUMBER(MaxTableDataBufferSize, int), NUMBER(MaxTableDataBufferCount, int),
      NUMBER(MaxTableIndexBufferSize, int), NUMBER(MaxTableIndexBufferCount, int),
      NUMBER(MaxTableBlobBufferSize, int), NUMBER(MaxTableBlobBufferCount, int),
      NUMBER(TableFilterIndexThreshhold, std::uint8_t), NUMBER(TableMaxReadLockCount, std::uint16_t),
      NUMBER(ServerMainPort, int), NUMBER(ServerMainThreadCacheSize, int),
      NUMBER(ServerAdminPort, int), NUMBER(ServerAdminThreadCacheSize, int),
      NUMBER(CreateTempTablesInDatabase, bool), NUMBER(ServerEncryptedOnly, bool),
      LOCK(TableReadLockWaitTime, lsReadWaitTime), LOCK(TableReadLockRetryCount, lsReadRetryCount),
      LOCK(TableWriteLockWaitTime, lsWriteWaitTime), LOCK(TableWriteLockRetryCount, lsWriteRetryCount),
      LOCK(TableTransLockWaitTime, lsTransWaitTime), LOCK(TableTransLockRetryCount, lsTransRetryCount),
  };
#undef NUMBER
#undef LOCK
  for (const NumberSetting& n : numbers) {
    SCOPED_TRACE(n.Name);
    const std::int64_t old = n.FromInstance(i);
    // The new value must differ from the old one and be one the setter keeps. Switches flip
    // between 0 and 1, and 8192 becomes 8193, above its floor. The read lock count goes from 100
    // to 101; from 1 it would go to 0, which its setter ignores.
    const std::int64_t value = old == 1 ? 0 : old + 1;
    n.Set(c, value);
    EXPECT_EQ(n.FromInstance(i), value);
    // Reading from both sides tells a getter that looks in the wrong place from a setter that
    // writes to the wrong one.
    EXPECT_EQ(n.FromComponent(c), value);
    n.Set(c, old);
    EXPECT_EQ(n.FromInstance(i), old);
  }

// Read is an expression on i, which inside the lambda means its own parameter and not the outer
// reference. It is passed in because the instance reaches most extensions through Extension with
// an enum value.
#define TEXT(Name, Read) \
  {#Name, [](TTarvelEngine& e, const std::string& v) { e.Set##Name(v); }, \
   [](const TTarvelEngine& e) { return e.Name(); }, [](const Instance& i) { return Read; }}
  struct TextSetting {
    const char* Name;
    std::function<void(TTarvelEngine&, const std::string&)> Set;
    std::function<std::string(const TTarvelEngine&)> FromComponent;
    std::function<std::string(const Instance&)> FromInstance;
  };
  const TextSetting texts[] = {
      TEXT(ServerMainAddress, i.ServerMainAddress()),
      TEXT(ServerAdminAddress, i.ServerAdminAddress()),
      TEXT(TableDataExtension, i.Extension(Instance::exData)),
      TEXT(TableIndexExtension, i.Extension(Instance::exIndex)),
      TEXT(TableBlobExtension, i.Extension(Instance::exBlob)),
      TEXT(TableDataBackupExtension, i.Extension(Instance::exDataBackup)),
      TEXT(TableIndexBackupExtension, i.Extension(Instance::exIndexBackup)),
      TEXT(TableBlobBackupExtension, i.Extension(Instance::exBlobBackup)),
      TEXT(TableDataUpgradeExtension, i.Extension(Instance::exDataUpgrade)),
      TEXT(TableIndexUpgradeExtension, i.Extension(Instance::exIndexUpgrade)),
      TEXT(TableBlobUpgradeExtension, i.Extension(Instance::exBlobUpgrade)),
      TEXT(TableDataTempExtension, i.Extension(Instance::exDataTemp)),
      TEXT(TableIndexTempExtension, i.Extension(Instance::exIndexTemp)),
      TEXT(TableBlobTempExtension, i.Extension(Instance::exBlobTemp)),
  };
#undef TEXT
  for (const TextSetting& t : texts) {
    SCOPED_TRACE(t.Name);
    const std::string old = t.FromInstance(i);
    // The leading dot keeps the extension setters from adding one, so the text reads back exactly
    // as written. Each value contains its property's name, so two properties wired to the same
    // field cannot pass unnoticed.
    const std::string value = std::string(".") + t.Name;
    t.Set(c, value);
    EXPECT_EQ(t.FromInstance(i), value);
    EXPECT_EQ(t.FromComponent(c), value);
    t.Set(c, old);
    EXPECT_EQ(t.FromInstance(i), old);
  }
}

TEST_F(EngineTest, EngineComponentsShareOneInstance) {
  TTarvelEngine* first = GetDefaultEngine();
  auto* second = new TTarvelEngine(nullptr);
  EXPECT_EQ(EngineComponentCount(), 2);
  // Both components refer to the same object, which is why the lock file name and the active state
  // set through one are seen through the other.
  EXPECT_EQ(&second->Instance(), &first->Instance());
  second->SetLockFileName("shared.lck");
  EXPECT_EQ(first->LockFileName(), "shared.lck");
  second->SetActive(true);
  EXPECT_TRUE(first->Active());
  delete second;
  EXPECT_EQ(EngineComponentCount(), 1);
  EXPECT_TRUE(first->Active());  // the other component keeps the engine running
  EXPECT_EQ(GetEngineInstance(), &first->Instance());
}

TEST_F(EngineTest, FreeingTheLastEngineComponentStopsTheEngineAndFreesEverySession) {
  auto* owner = new data::TComponent(nullptr);
  // This session has two holders: its owner component and the session list of the instance.
  auto* owned = new TTarvelSession(owner);
  owned->SetSessionName("Owned");
  owned->SetActive(true);
  // Nothing in this test starts the engine explicitly; opening the session is enough for the
  // engine to hold both sessions.
  EXPECT_EQ(GetDataEngine().DataSessionCount(), 2u);  // Default and Owned
  // Destroys the instance together with every registered session, so owned is a dangling pointer
  // from here on and must be neither used nor deleted.
  delete GetDefaultEngine();
  EXPECT_EQ(GetEngineInstance(), nullptr);
  EXPECT_EQ(EngineComponentCount(), 0);
  EXPECT_FALSE(GetDataEngine().Initialized());
  EXPECT_EQ(GetDataEngine().DataSessionCount(), 0u);
  // A session freed by the instance has to leave its owner's list, or deleting the owner below
  // would free it a second time.
  EXPECT_EQ(owner->ComponentCount(), 0);  // the owned session is gone from its owner
  delete owner;
  // Later tests expect a default engine component and session, and instance() has nothing to refer
  // to until they exist again.
  RestartComponentsForTesting();
  // Stops the test on failure, since the following lines use the new components.
  ASSERT_NE(GetDefaultEngine(), nullptr);
  EXPECT_EQ(GetDefaultEngineSession()->SessionName(), "Default");
  // A new instance starts from the defaults again.
  EXPECT_EQ(instance().LockFileName(), "tarvel.lck");
}

TEST_F(EngineTest, AfterStartupTheOnlySessionIsDefault) {
  EXPECT_EQ(instance().SessionCount(), 1);
  data::TStringList names;
  // A leftover entry shows that the call empties the list before it fills it.
  names.Add("stale");
  GetDefaultEngine()->GetSessionNames(names);
  EXPECT_EQ(names.Text(), "Default\r\n");
  EXPECT_TRUE(GetDefaultEngineSession()->IsDefault());
  EXPECT_FALSE(GetDefaultEngine()->Active());
  EXPECT_EQ(instance().FindSession(""), GetDefaultEngineSession());
  EXPECT_EQ(instance().FindSession("DEFAULT"), GetDefaultEngineSession());
  EXPECT_EQ(instance().FindSession("Other"), nullptr);
  EXPECT_EQ(MessageOf([&] { instance().GetSessionByName("Other"); }),
            "Session name 'Other' is not valid");
  // With one session registered, index 0 is the last valid one, so 1 is the first out of range.
  EXPECT_EQ(MessageOf([&] { instance().GetSession(1); }), "List index out of bounds (1)");

  TTarvelEngineInstance fresh;  // a new instance reports its defaults and no session
  // Building a second instance requires a stopped engine, because its constructor writes the
  // defaults into the one engine object. It has a session list of its own, and when it goes, the
  // process's instance installs its callbacks again.
  EXPECT_EQ(fresh.SessionCount(), 0);
  EXPECT_FALSE(fresh.Active());
}

TEST_F(EngineTest, SessionNumbersReuseTheLowestFreeOne) {
  // Expects that no session number is taken when the test starts.
  EXPECT_EQ(instance().AllocSessionNumber(), 0);
  EXPECT_EQ(instance().AllocSessionNumber(), 1);
  EXPECT_EQ(instance().AllocSessionNumber(), 2);
  instance().FreeSessionNumber(1);
  // A number outside the range is ignored and frees nothing.
  instance().FreeSessionNumber(-1);
  // With 0 and 2 in use, the gap at 1 is filled first; the next call finds 0 to 2 taken and gives
  // 3.
  EXPECT_EQ(instance().AllocSessionNumber(), 1);
  EXPECT_EQ(instance().AllocSessionNumber(), 3);
}

TEST_F(EngineTest, OpenSessionFindsOrMakesAndActivates) {
  TTarvelSession* made = GetDefaultEngine()->OpenSession("Consultas");
  EXPECT_TRUE(made->Active());
  EXPECT_EQ(made->SessionName(), "Consultas");
  // The name is matched without regard to case, so this finds the session just made; the count of
  // 2 is that one plus the default session.
  EXPECT_EQ(GetDefaultEngine()->OpenSession("consultas"), made);
  EXPECT_EQ(instance().SessionCount(), 2);
}

TEST_F(EngineTest, LoadingAppliesActiveAfterTheOtherSettings) {
  instance().SetActive(true);
  TTarvelEngine* loaded = nullptr;
  {
    // While the scope lives, a component being loaded holds back its Active value; the end of the
    // scope applies it, once the other settings are in.
    data::TLoadingScope scope;
    loaded = new TTarvelEngine(nullptr);
    loaded->SetActive(true);  // stops the running engine first
    EXPECT_FALSE(instance().Active());
    // Accepted only because the line that set Active stopped the running engine; otherwise this
    // would raise the error for an active engine.
    loaded->SetLockFileName("k7Server.lck");
    loaded->SetLargeFileSupport(true);
  }
  EXPECT_TRUE(instance().Active());
  EXPECT_EQ(instance().Handle()->LockFileName, "k7Server.lck");
  EXPECT_EQ(instance().Handle()->MaximumNumRecords, 1000000000);
  delete loaded;

  TTarvelSession* session = GetDefaultEngine()->OpenSession("Otra");
  {
    data::TLoadingScope scope;
    loaded = new TTarvelEngine(nullptr);
    // A loaded False counts too: it stops the engine that another component started and closes the
    // open session with it.
    loaded->SetActive(false);
  }
  EXPECT_FALSE(instance().Active());
  EXPECT_FALSE(session->Active());
  delete loaded;
}

TEST_F(EngineTest, TextConversionsUseTheEnginesFixedForms) {
  // Dates are day numbers: 45356 days after 30 December 1899 is 5 March 2024.
  EXPECT_EQ(TTarvelEngine::DateToAnsiStr(45356), "2024-03-05");
  EXPECT_EQ(TTarvelEngine::AnsiStrToDate("2024-03-05"), 45356);
  EXPECT_TRUE(TTarvelEngine::AnsiStrToBoolean("true"));
  EXPECT_EQ(MessageOf([] { TTarvelEngine::AnsiStrToBoolean("yes"); }),
            "'yes' is not a valid boolean");
  EXPECT_EQ(TTarvelEngine::QuotedSQLStr("O'Neil"), "'O''Neil'");
  EXPECT_EQ(TTarvelEngine::QuotedSQLStr("A\xC3\xB1o"), "'A\xC3\xB1o'");
  // Currency is an integer with four implied decimals: 12345000 / 10000 = 1234.5, written without
  // trailing zeros.
  EXPECT_EQ(TTarvelEngine::CurrToAnsiStr(12345000), "1234.5");
  EXPECT_EQ(TTarvelEngine::AnsiStrToCurr("1234.5"), 12345000);
  // The fraction is a part of a day: 0.75 * 24 = 18 hours, shown on the 12-hour clock as 06:00 PM.
  EXPECT_EQ(TTarvelEngine::TimeToAnsiStr(0.75, false), "06:00 PM");
}

TEST_F(EngineTest, AdministrationNeedsAnActiveEngineAndAClientEngineHasNoServer) {
  data::TStringList list;
  list.Add("stale");
  EXPECT_EQ(MessageOf([&] { GetDefaultEngine()->GetServerUserNames(list); }),
            "Cannot perform this operation when the engine is not active");
  testing::TRecordingAdministration server;
  // Installed on purpose although the engine stays a client: an empty call log then proves that
  // the engine type, not a missing server, stops the forwarding.
  instance().SetServerAdministration(&server);
  instance().SetActive(true);
  GetDefaultEngine()->GetServerUserNames(list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(server.Calls.empty());  // a client engine administers no server
  // Starts with one right in it, so an empty set afterwards shows that the call cleared it.
  TDatabaseRights rights{drRead};
  instance().Administration().GetDatabaseUser("db", "ana", rights);
  EXPECT_TRUE(rights.empty());
  EXPECT_EQ(instance().Administration().GetLogRecord(1).ClientSession, 0u);
  // The recorder is a local that ends before TearDown stops the engine, so the pointer must be
  // taken out first.
  instance().SetServerAdministration(nullptr);
}

TEST_F(EngineTest, ServerAdministrationConvertsOnTheWayInAndOut) {
  testing::TRecordingAdministration server;
  // The type has to be set before activation, and the recorder below as well, since activation is
  // what starts the listeners.
  instance().SetEngineType(etServer);
  instance().SetServerAdministration(&server);
  instance().SetActive(true);
  // Server mode starts both listeners, the administrative one first.
  EXPECT_EQ(server.Calls, (std::vector<std::string>{"StartAdminServer:", "StartMainServer:"}));
  TComponentAdministration admin = instance().Administration();

  // The recorder holds the server's form: days counted from 1 and text in Windows-1252, where 0xF1
  // is the n with tilde. Reading it must give md1st, wdSunday and the same letter as the two UTF-8
  // bytes C3 B1.
  server.Event.DayOfMonth = 1;
  server.Event.DayOfWeek = 1;
  server.Event.Description = "Diario \xF1";
  server.LastRun = 45001;
  TServerEvent event;
  TDateTime lastRun = 0;
  admin.GetEvent("Copia", event, lastRun);
  EXPECT_EQ(event.DayOfMonth, md1st);
  EXPECT_EQ(event.DayOfWeek, wdSunday);
  EXPECT_EQ(event.Description, "Diario \xC3\xB1");
  EXPECT_EQ(lastRun, 45001);

  event.DayOfMonth = md31st;
  event.DayOfWeek = wdSaturday;
  event.RunType = rtWeekly;
  admin.AddEvent("Copia", event);
  // The same event travels back: md31st becomes 31, wdSaturday becomes 7, and the description read
  // as UTF-8 above is Windows-1252 again.
  EXPECT_EQ(server.Calls.back(), "AddEvent:Copia,Diario \xF1,3,0,0000000,31,7,000000000000");

  admin.AddDatabaseUser("Ventas", "ana", {drRead, drRestore});
  // Rights travel as a bit word: drRead is bit 0 and drRestore bit 10, so 1 + 1024 = 1025.
  EXPECT_EQ(server.Calls.back(), "AddDatabaseUser:Ventas,ana,1025");
  // Sets bit 0 and bits 10 to 15. Bits 11 to 15 match no right and must be dropped, which leaves
  // drRead and drRestore.
  server.RightsWord = 0xFC01;
  TDatabaseRights rights;
  admin.GetDatabaseUser("Ventas", "ana", rights);
  EXPECT_EQ(rights, (TDatabaseRights{drRead, drRestore}));
  admin.ModifyProcedureUser("Cierre", "ana", {prExecute});
  EXPECT_EQ(server.Calls.back(), "ModifyProcedureUser:Cierre,ana,1");

  // Marker texts reveal any write to the outputs when the session is not found; the check joins
  // three of them to compare them at once.
  std::string name = "untouched";
  std::int32_t id = 0;
  TDateTime created = 0, last = 0;
  std::string address = "untouched", lastAddress = "untouched";
  bool encrypted = false;
  EXPECT_FALSE(admin.GetSessionInfo(1, id, created, last, name, address, encrypted, lastAddress));
  EXPECT_EQ(name + address + lastAddress, "untoucheduntoucheduntouched");
  server.SessionFound = true;
  server.Session.UserName = "Jos\xE9";
  server.Session.SessionID = 9;
  EXPECT_TRUE(admin.GetSessionInfo(1, id, created, last, name, address, encrypted, lastAddress));
  EXPECT_EQ(name, "Jos\xC3\xA9");
  EXPECT_EQ(id, 9);
  // Taken out while the recorder still exists, because TearDown stops this server engine after the
  // locals are gone.
  instance().SetServerAdministration(nullptr);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

TEST_F(EngineTest, SetDefaultsKeepsTheStartupEventsAndTheTemporaryTablesSwitch) {
  instance().SetLockFileName("otro.lck");
  instance().SetMaxTableDataBufferSize(100000);
  instance().SetCreateTempTablesInDatabase(true);
  instance().OnStartup = [](Instance*) {};
  instance().OnServerStart = [](Instance*) {};
  // Set through its setter, unlike the plain event fields above, so this also covers an event that
  // has a bridge in the engine. The handler does nothing, which is harmless because the engine is
  // not started here.
  instance().SetOnCompress(
      [](Instance*, const void*, std::int32_t, std::uint8_t, void*&, std::int32_t&) {});
  instance().SetDefaults();
  // These checks read the instance and not Handle(), because going back to the defaults this way
  // leaves the values held by the engine object as they were.
  EXPECT_EQ(instance().LockFileName(), "tarvel.lck");
  EXPECT_EQ(instance().MaxTableDataBufferSize(), 32768);
  EXPECT_TRUE(instance().CreateTempTablesInDatabase());
  EXPECT_TRUE(instance().OnStartup);
  EXPECT_FALSE(instance().OnServerStart);
  EXPECT_FALSE(instance().OnCompress());
  instance().OnStartup = nullptr;
}

}  // namespace
}  // namespace tarvel
