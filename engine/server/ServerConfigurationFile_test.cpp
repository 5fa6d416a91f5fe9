/*
 * Checks how the server configuration is stored: which layouts read back, what a save writes,
 * which damaged files are refused and what a killed process leaves behind. A writer builds the
 * bytes field by field, so the codec is measured against an independent statement of the layout.
 * File tests place such bytes in the fixture's folder, load them, and often make a change and load
 * again to see what reached the disk. Body tests call ParseBody and BuildBody directly on plain
 * bytes, with no compression or cipher involved.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/Cipher.h"
#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/MD5.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/KillAtWrite_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "engine/server/ServerConfiguration.h"
#include "engine/server/ServerConfiguration_testutil.h"
#include "platform/os/PathText.h"

namespace tarvel {
namespace {

using testutil::At;
using testutil::TConfigFixture;

// A writer of configuration files of any version, made from the file's
// layout independently of the configuration's own codec.
class TFileWriter {
 public:
  explicit TFileWriter(std::int64_t Version) : FVersion(Version), FOld(Version < 40000) {}

  void U8(std::uint8_t V) { Raw(&V, 1); }
  void U16(std::uint16_t V) { Raw(&V, 2); }
  void I32(std::int32_t V) { Raw(&V, 4); }
  void F64(double V) { Raw(&V, 8); }
  // V is taken by value because the old layout scrambles it in place. The length goes first,
  // unscrambled, and its single byte limits an old text to 255 characters.
  void Text(std::string V) {
    if (FOld) {
      U8(static_cast<std::uint8_t>(V.size()));
      ScrambleBytes(V.data(), static_cast<std::int32_t>(V.size()),
                    TConfiguration::kOldFormatScrambleSeed, TConfiguration::kOldFormatScrambleKey);
    } else {
      I32(static_cast<std::int32_t>(V.size()));
    }
    Raw(V.data(), V.size());
  }
  void Raw(const void* P, std::size_t N) { FBody.append(static_cast<const char*>(P), N); }
  const std::string& Body() const { return FBody; }

  // The sample configuration in this writer's version.
  void Sample() {
    // The order of these calls is the layout: nothing in the body names a field, so moving or
    // dropping one shifts all that follows. A list is a count, then its entries.
    I32(2);
    Text("10.*");
    Text("*.corp");
    I32(1);
    Text("10.0.0.13");
    U8(1);
    U16(50);
    U16(120);
    U16(20);
    U16(600);
    U16(8);
    Text("C:\\Temp\\");
    I32(2);
    for (const char* name : {"Admin", "ann"}) {
      const bool admin = std::strcmp(name, "Admin") == 0;
      Text(name);
      Text(admin ? "Server Administrator" : "");
      Text(admin ? "KRSolve" : "pw");
      Text(admin ? "boss" : "");
      U8(admin ? 1 : 0);
      if (!FOld && FVersion >= 40900) U16(admin ? 7 : 3);
    }
    I32(1);
    Text("Sales");
    if (!FOld && FVersion >= 42200) Text("Ventas");
    Text("C:\\Datos");
    I32(2);
    Text("ann");
    // Rights take one byte in the old layout and four in the newer one. 0x401 does not fit in a
    // byte, so the old sample grants b* only 0x1.
    FOld ? U8(0x7) : I32(0x7);
    Text("b*");
    FOld ? U8(0x1) : I32(0x401);
    if (FOld) return;
    if (FVersion > 40400) {
      I32(1);
      Text("Close");
      if (FVersion >= 42300) Text("Cierre");
      I32(1);
      Text("ann");
      I32(1);
    }
    I32(1);
    Text("Nightly");
    Text("last Monday");
    U8(rtMonthly);
    F64(At(2026, 1, 1));
    F64(At(2026, 12, 31));
    F64(At(1899, 12, 30, 2, 30));
    F64(At(1899, 12, 30, 4, 0));
    U16(15);
    // These two bytes sit between the interval and the seven day flags. A reader that took them
    // for flags would get wrong days, while the test expects Monday alone.
    U16(0xCDAB);  // ignored on read
    for (int day = 0; day < 7; ++day) U8(day == 1);
    U8(36);
    U8(2);
    for (int month = 0; month < 12; ++month) U8(month % 2);
    F64(At(2026, 1, 26, 2, 30));
  }

  // The whole file: header, then the body (compressed and enciphered from
  // version 40000 on).
  std::string File(const std::string& Password) const {
    // The version stays in the clear in the first eight bytes, since a reader needs it to know how
    // to treat the rest.
    std::string file(8, '\0');
    std::memcpy(file.data(), &FVersion, 8);
    if (FOld) return file + FBody;
    std::vector<std::uint8_t> compressed;
    // Compression comes before the cipher, so a reader has to decipher first and decompress after.
    // The old layout has neither.
    EXPECT_TRUE(ZlibCompress(FBody.data(), static_cast<std::int32_t>(FBody.size()), 9, compressed));
    TMD5Digest digest;
    MD5String(Password, digest);
    std::uint8_t key[16];
    // The key is the 16-byte MD5 digest of the password. Encrypt changes the buffer in place, and
    // the state from CryptoInit has to be freed afterwards.
    MD5DigestToBytes(digest, key);
    void* state = nullptr;
    std::int32_t size = 0;
    GetDataEngine().CryptoInit(key, 16, state, size);
    GetDataEngine().Encrypt(state, compressed.data(), static_cast<std::int32_t>(compressed.size()));
    FreeCryptoData(state);
    return file + std::string(compressed.begin(), compressed.end());
  }

 private:
  std::int64_t FVersion;
  bool FOld;
  std::string FBody;
};

// Makes no configuration itself: a test first puts the file it wants in place, then calls Load, or
// Make when it needs the object after a failed read.
class ConfigurationFileTest : public ::testing::Test, public TConfigFixture {
 protected:
  void WriteFile(const std::string& Bytes) { Folder.WriteFile("server.scf", Bytes); }
  std::int64_t FileVersion() {
    const std::string bytes = FileBytes(FileName);
    std::int64_t version = 0;
    if (bytes.size() >= 8) std::memcpy(&version, bytes.data(), 8);
    return version;
  }
};

TEST_F(ConfigurationFileTest, WithoutAFileTheDefaultSetAppliesAndIsWrittenWithTheFirstChange) {
  auto config = Load();
  EXPECT_TRUE(config->CheckIPAddress("1.2.3.4"));
  EXPECT_TRUE(config->CheckForAdministrator("admin"));
  EXPECT_TRUE(config->LoginUser("Admin", "KRSolve"));
  EXPECT_FALSE(config->IsDirty());
  EXPECT_TRUE(FileBytes(FileName).empty()) << "nothing is written before a change";
  ASSERT_TRUE(config->AddUser("ann", "pw", "", false, 5));
  EXPECT_EQ(FileVersion(), 43200);
  EXPECT_TRUE(FileBytes(BackupName).empty()) << "no previous file to keep";
  auto reader = Load();
  TNameList users;
  reader->GetUserList(users);
  // The default administrator was written together with ann, so the second configuration gets both
  // users from the file.
  EXPECT_EQ(users, (TNameList{"Admin", "ann"}));
  EXPECT_TRUE(reader->LoginUser("Admin", "KRSolve"));
}

TEST_F(ConfigurationFileTest, TheDefaultAdministratorIsASetting) {
  TConfigurationSettings settings;
  settings.DefaultAdminName = "root";
  settings.DefaultAdminPassword = "s3cret";
  TConfiguration config(settings);
  config.SetConfigFile(FileName);
  config.ReadFromFile();
  EXPECT_TRUE(config.LoginUser("root", "s3cret"));
  EXPECT_FALSE(config.LoginUser("Admin", "KRSolve"));
}

// Each version crosses another limit of the layout: 30000 is the old format, 40200 has events but
// no procedures, 40800 adds procedures, 42200 adds user limits and database descriptions, and
// 43200 adds procedure descriptions.
TEST_F(ConfigurationFileTest, EveryVersionReadsBackExactlyAndIsRewrittenInTheNewestLayout) {
  for (std::int64_t version : {30000, 40200, 40800, 42200, 43200}) {
    SCOPED_TRACE(version);
    TFileWriter writer(version);
    writer.Sample();
    const std::string original = writer.File("plumbargine");
    WriteFile(original);
    // The passes share one folder, so the backup left by the previous version goes first. On the
    // first pass there is none, and the failed removal is ignored.
    std::remove(os::NativePath(BackupName).c_str());
    const bool old = version < 40000;

    auto config = Load();
    bool deny = false;
    std::uint16_t maxConnect = 0, timeout = 0, deadInterval = 0, deadExpires = 0, maxDead = 0;
    std::string temp;
    TNameList auth, block;
    config->GetServer(deny, maxConnect, timeout, deadInterval, deadExpires, maxDead, temp, auth,
                      block);
    EXPECT_TRUE(deny);
    EXPECT_EQ(maxConnect, 50);
    EXPECT_EQ(timeout, 120);
    EXPECT_EQ(deadInterval, 20);
    EXPECT_EQ(deadExpires, 600);
    EXPECT_EQ(maxDead, 8);
    EXPECT_EQ(temp, "C:\\Temp\\");
    EXPECT_EQ(auth, (TNameList{"10.*", "*.corp"}));
    EXPECT_EQ(block, (TNameList{"10.0.0.13"}));

    std::string password, description;
    bool admin = false;
    std::uint16_t max = 0;
    ASSERT_TRUE(config->GetUser("Admin", password, description, admin, max));
    EXPECT_EQ(password, "KRSolve");
    EXPECT_EQ(description, "boss");
    EXPECT_TRUE(admin);
    // The limit 7 is in the file only from 40900 on. For older files the reader has to fill in
    // 100.
    EXPECT_EQ(max, version >= 40900 ? 7 : 100);
    ASSERT_TRUE(config->GetUser("ann", password, description, admin, max));
    EXPECT_EQ(password, "pw");
    EXPECT_FALSE(admin);
    EXPECT_EQ(max, version >= 40900 ? 3 : 100);

    std::string path;
    ASSERT_TRUE(config->GetDatabase("sales", description, path));
    EXPECT_EQ(description, version >= 42200 ? "Ventas" : "");
    EXPECT_EQ(path, "C:\\Datos");
    std::int32_t rights = 0;
    ASSERT_TRUE(config->GetDatabaseUser("Sales", "ann", rights));
    EXPECT_EQ(rights, 0x7);
    ASSERT_TRUE(config->GetDatabaseUser("Sales", "b*", rights));
    EXPECT_EQ(rights, old ? 0x1 : 0x401);

    TNameList procedures, events;
    config->GetAllProcedureList(procedures);
    config->GetEventList(events);
    if (version > 40400) {
      ASSERT_EQ(procedures, (TNameList{"Close"}));
      ASSERT_TRUE(config->GetProcedure("Close", description));
      EXPECT_EQ(description, version >= 42300 ? "Cierre" : "");
      EXPECT_TRUE(config->CheckForProcedure("ann", "Close"));
    } else {
      EXPECT_TRUE(procedures.empty());
    }
    if (old) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events, (TNameList{"Nightly"}));
      TEventSettings event;
      TDateTime lastRun = 0;
      // Starts as true so that GetEvent has to clear it: the file holds no running mark, and an
      // event read from it is idle.
      bool inProgress = true;
      ASSERT_TRUE(config->GetEvent("Nightly", event, lastRun, inProgress));
      EXPECT_EQ(event.Description, "last Monday");
      EXPECT_EQ(event.RunType, rtMonthly);
      EXPECT_EQ(event.StartDate, At(2026, 1, 1));
      EXPECT_EQ(event.EndDate, At(2026, 12, 31));
      EXPECT_EQ(event.StartTime, At(1899, 12, 30, 2, 30));
      EXPECT_EQ(event.EndTime, At(1899, 12, 30, 4, 0));
      EXPECT_EQ(event.Interval, 15);
      EXPECT_EQ(event.Days, (TConfigDays{false, true, false, false, false, false, false}));
      EXPECT_EQ(event.DayOfMonth, 36);
      EXPECT_EQ(event.DayOfWeek, 2);
      EXPECT_EQ(event.Months, (TConfigMonths{false, true, false, true, false, true, false, true,
                                             false, true, false, true}));
      EXPECT_EQ(lastRun, At(2026, 1, 26, 2, 30));
      EXPECT_FALSE(inProgress);
    }

    // The next change rewrites the file in the newest layout and keeps the
    // previous file byte for byte as the backup.
    ASSERT_TRUE(config->AddUser("new", "pw", "", false, 1));
    EXPECT_EQ(FileVersion(), 43200);
    EXPECT_EQ(FileBytes(BackupName), original);
    auto reader = Load();
    TNameList users;
    reader->GetUserList(users);
    EXPECT_EQ(users, (TNameList{"Admin", "ann", "new"}));
    ASSERT_TRUE(reader->GetUser("Admin", password, description, admin, max));
    EXPECT_EQ(max, version >= 40900 ? 7 : 100);
    EXPECT_EQ(reader->GetDatabaseRights("ann", "Sales"), 0x7);
  }
}

TEST_F(ConfigurationFileTest, AFileThatCannotBeReadStopsTheStart) {
  TFileWriter writer(43200);
  writer.Sample();
  const std::string good = writer.File("plumbargine");
  struct TCase {
    std::string Name, Bytes;
  } cases[] = {
      {"another password", writer.File("other")},
      {"short header", "\x01\x02\x03"},
      {"cut body", good.substr(0, good.size() - 9)},
      {"old format cut", [] {
         // The old sample ends with the text b* and its rights: length 2, two characters, one
         // rights byte. Dropping 3 bytes leaves a length with nothing after it.
         TFileWriter old(30000);
         old.Sample();
         const std::string file = old.File("");
         return file.substr(0, file.size() - 3);
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(c.Bytes);
    LogLines.clear();
    // Make and ReadFromFile are called apart because the object has to outlive the exception, for
    // the check that no administrator was set up.
    auto config = Make();
    try {
      config->ReadFromFile();
      ADD_FAILURE() << "the damaged file was read";
    } catch (const ETarvelEngineError& e) {
      EXPECT_NE(e.EngineMessage.find("server.scf"), std::string::npos) << e.EngineMessage;
    }
    EXPECT_TRUE(LogHas("server.scf"));
    EXPECT_FALSE(config->CheckForAdministrator("Admin")) << "never the default administrator";
    EXPECT_EQ(FileBytes(FileName), c.Bytes) << "the file is left as it is";
  }
}

TEST(ConfigurationBody, EveryShortOrOversizedBodyIsRefused) {
  TFileWriter writer(43200);
  writer.Sample();
  const std::vector<std::uint8_t> body(writer.Body().begin(), writer.Body().end());
  TConfigurationState full;
  ASSERT_TRUE(TConfiguration::ParseBody(body.data(), body.size(), 43200, full));
  const std::vector<std::uint8_t> rebuilt = TConfiguration::BuildBody(full);
  TConfigurationState again;
  ASSERT_TRUE(TConfiguration::ParseBody(rebuilt.data(), rebuilt.size(), 43200, again));
  // Compared with a second build and not with the hand-made body, which has 0xCDAB after the
  // interval where BuildBody writes day flags.
  EXPECT_EQ(TConfiguration::BuildBody(again), rebuilt) << "the codec reads what it writes";
  for (std::size_t cut = 0; cut < body.size(); ++cut) {
    TConfigurationState partial;
    // Tries each length from 0 to one byte short, in a vector of exactly that size. At cut 0
    // data() may be null, so ParseBody has to accept a null pointer with size 0.
    const std::vector<std::uint8_t> shortBody(body.begin(), body.begin() + static_cast<long>(cut));
    EXPECT_FALSE(TConfiguration::ParseBody(shortBody.data(), shortBody.size(), 43200, partial))
        << "cut at " << cut;
  }
  // A count and a text length beyond the bytes left.
  for (std::size_t offset : {std::size_t{0}, std::size_t{4}}) {
    // Offset 0 holds the count of authorized addresses, offset 4 the length of the first one. The
    // value is positive in 32 bits, so a test for negative lengths alone would let it through.
    std::vector<std::uint8_t> damaged = body;
    const std::int32_t huge = 0x7FFFFFF0;
    std::memcpy(damaged.data() + offset, &huge, 4);
    TConfigurationState partial;
    EXPECT_FALSE(TConfiguration::ParseBody(damaged.data(), damaged.size(), 43200, partial))
        << "offset " << offset;
  }
}

TEST(ConfigurationBody, IntervalIsFollowedBySundayAndMondayFlags) {
  TConfigurationState state;
  TConfigEvent event;
  event.Settings.Interval = 15;
  event.Settings.Days[0] = true;
  state.Events.Add("E", event);
  const std::vector<std::uint8_t> body = TConfiguration::BuildBody(state);
  // 4 + 4 + 1 + 5 x 2 + 4 (settings), 3 x 4 (empty lists), 4 (event count),
  // 5 (name), 4 (description), 1 (run type), 32 (dates and times).
  const std::size_t interval = 39 + 4 + 5 + 4 + 1 + 32 - 4;
  ASSERT_GT(body.size(), interval + 4);
  // Interval 15 gives 0F 00; Sunday set and Monday clear give 01 00, in the two bytes that are
  // ignored on read.
  EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + interval, body.begin() + interval + 4),
            (std::vector<std::uint8_t>{0x0F, 0x00, 0x01, 0x00}));
}

// A process killed at any write step of a change leaves a configuration file
// that reads, holding the state before or after the change.
TEST(ConfigurationFileKilled, EveryWriteStepLeavesAReadableFile) {
  bool completed = false;
  // Each pass moves the kill one write step further until a child survives the change. The limit
  // of 40 keeps a child that never survives from looping for ever.
  for (int killAt = 1; !completed && killAt <= 40; ++killAt) {
    for (bool halfWrite : {false, true}) {
      SCOPED_TRACE("killed at step " + std::to_string(killAt) + (halfWrite ? ", half" : ""));
      TConfigFixture fixture;
      {
        auto first = fixture.Load();
        // Two saves, so the child's change meets both an existing file and a backup.
        ASSERT_TRUE(first->AddUser("ann", "pw", "", false, 1));
        ASSERT_TRUE(first->AddUser("carl", "pw", "", false, 1));
      }
      testutil::TChild child([&](testutil::TChild&) {
        auto config = fixture.Load();
        // Created after Load, so the steps counted are those of AddUser. A child that returns 0
        // finished before reaching step killAt.
        testutil::TKillAtWrite killer(killAt, halfWrite, true);
        config->AddUser("bob", "pw", "", false, 1);
        return 0;
      });
      ASSERT_TRUE(child.Started());
      const int status = child.Wait();
      if (status == 0) completed = true;
      else ASSERT_EQ(status, 100) << "the child failed, it was not killed";
      try {
        auto reader = fixture.Load();
        TNameList users;
        reader->GetUserList(users);
        // A change that returned has to be in the file. A killed one may have stopped before or
        // after the new file took its place, so both lists pass.
        if (status == 0) EXPECT_EQ(users, (TNameList{"Admin", "ann", "bob", "carl"}));
        else EXPECT_TRUE(users == (TNameList{"Admin", "ann", "carl"}) ||
                         users == (TNameList{"Admin", "ann", "bob", "carl"}));
      } catch (const ETarvelEngineError& e) {
        ADD_FAILURE() << "the file does not read: " << e.what();
      }
    }
  }
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace tarvel
