/*
 * Runs Backup, BackupInfo and Restore of TDataDirectory against real files in a temporary folder
 * of their own for each test. Backup files come either from Backup itself, through fake tables
 * whose names settle their BLOB count, or byte by byte from TBackupWriter, so that a test can
 * damage one chosen field. Backup and Restore turn exceptions into a false result and a log line,
 * so failures are checked through the collected log and the files left behind. The remote forms
 * touch no files: their test queues replies before each call and then compares the recorded
 * requests value by value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "engine/database/DataDirectory.h"
#include "engine/database/DataDirectory_testutil.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"
#include "engine/base/MD5.h"
#include "platform/os/PathText.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::TFakeHooks;
using testing::TFakeRemoteSession;
using testing::TFakeTable;

// A fake table whose name starting with "Blob" gives it two BLOB fields.
class TBlobTable : public TFakeTable {
 public:
  using TFakeTable::TFakeTable;
  // Backup writes this count into the table's entry and copies a BLOB file only when it is above
  // 0, so a table named "Blob..." needs its .blb file in the source folder.
  std::uint16_t BlobFieldCount() const override {
    // rfind from position 0 can match only at the start: "Blobs" gives 2, "Orders" gives 0.
    return TableName().rfind("Blob", 0) == 0 ? 2 : 0;
  }
};

// Lets the directories open TBlobTable objects, so a test picks a table with or without BLOBs by
// its name alone.
class TBackupHooks : public TFakeHooks {
 public:
  std::unique_ptr<TDirectoryTable> NewDataTable(TDataDirectory* Owner) override {
    return std::make_unique<TBlobTable>(Owner);
  }
};

// The bytes are kept in a std::string so that EXPECT_EQ compares length and content, zero bytes
// included.
std::string ReadAll(const fs::path& Path) {
  std::vector<std::uint8_t> bytes;
  os::ReadWholeFile(Path.string(), bytes, os::DefaultFileSystem());
  return std::string(bytes.begin(), bytes.end());
}

// Replaces what the file held. The stream closes on return, so the bytes are all written before a
// test lets the engine open the file.
void WriteAll(const fs::path& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// The same Seed gives the same bytes on every run, so a failure can be repeated. For 5000 bytes,
// the first 2500 come from the generator and the rest count 1, 2, ... 6, 0, 1, as 2500 % 7 is 1.
std::string RandomBytes(std::size_t Count, unsigned Seed) {
  std::mt19937 generator(Seed);
  std::string bytes(Count, '\0');
  // Half random, half repeating: both stored and compressible chunks.
  for (std::size_t i = 0; i < Count; ++i)
    bytes[i] = i < Count / 2 ? static_cast<char>(generator()) : static_cast<char>(i % 7);
  return bytes;
}

// Log callback: ClientData must be the address of a vector of strings that lives as long as a
// directory may still log to it.
bool LogLine(TClientData ClientData, const std::string& Text) {
  static_cast<std::vector<std::string>*>(ClientData)->push_back(Text);
  return true;
}

// Searches for a part of a line, as the engine's lines also carry times and folder names that
// change from run to run.
bool Logged(const std::vector<std::string>& Log, const std::string& Part) {
  for (const std::string& line : Log)
    if (line.find(Part) != std::string::npos) return true;
  return false;
}

// A source and a target database folder and a backup file beside them.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    fs::path base = root != nullptr && *root ? root : "/tmp";
    fs::create_directories(base);
    // mkdtemp overwrites the six X in place, so it needs a writable buffer, and the string holds
    // the real folder name afterwards.
    std::string pattern = (base / "backup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    fs::create_directories(folder / "src");
    fs::create_directories(folder / "dst");
    std::string text;
    // The engine gets its paths in its own text form with backslashes, the test's file calls use
    // the native form: backupName and folder / "sales.bak" are the same file.
    ASSERT_TRUE(os::PathTextFromNative(folder.string(), text));
    rootText = text + "\\";
    source = session.OpenDataDirectory("Source", rootText + "src", false, false, true);
    target = session.OpenDataDirectory("Target", rootText + "dst", false, false, true);
    // Both directories log into one vector, so a test clears it before a step whose lines it wants
    // to tell from earlier ones.
    for (TDataDirectory* d : {source, target}) d->SetLogCallback(&log, LogLine);
    backupName = rootText + "sales.bak";
  }
  // The directories are closed while the session and the log vector still exist, and before the
  // folder under them is removed.
  void TearDown() override {
    session.CloseDataDirectory(source, true);
    session.CloseDataDirectory(target, true);
    fs::remove_all(folder);
  }
  // Writes the files of a table in the source folder.
  void MakeTable(const std::string& Name, const std::string& Data, const std::string& Index,
                 const std::string* Blobs = nullptr) {
    // The extensions must match the engine's data, index and BLOB extensions, from which Backup
    // builds the names of the files it opens.
    WriteAll(folder / "src" / (Name + ".dat"), Data);
    WriteAll(folder / "src" / (Name + ".idx"), Index);
    if (Blobs != nullptr) WriteAll(folder / "src" / (Name + ".blb"), *Blobs);
  }
  // The lock file is left out because it is no table file. Temporary files of a restore would be
  // listed, so an exact comparison also shows that none stayed behind. Sorting is needed as
  // directory_iterator gives no fixed order.
  std::vector<std::string> TargetFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "dst"))
      if (entry.path().filename() != GetDataEngine().LockFileName)
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before the session, so it is destroyed after it.
  TBackupHooks hooks;
  TDataSession session{&GetDataEngine()};
  TDataDirectory* source = nullptr;
  TDataDirectory* target = nullptr;
  fs::path folder;
  std::string rootText, backupName;
  std::vector<std::string> log;
};

TEST_F(BackupTest, ThreeTablesComeBackByteIdenticalAtEveryCompression) {
  // The three tables cover an entry with a BLOB file, an empty index file and an empty data file,
  // since a copy of zero bytes must still yield a file.
  const std::string blobs = RandomBytes(150000, 3);
  MakeTable("Orders", RandomBytes(300000, 1), RandomBytes(4096, 2));
  MakeTable("Blobs", RandomBytes(5000, 4), std::string(), &blobs);
  MakeTable("Empty", std::string(), RandomBytes(1024, 5));
  // "Blobs.dat" carries its extension on purpose: ExtractTableName takes it off, and the header
  // must list plain "Blobs".
  const std::vector<std::string> tables{"Orders", "Blobs.dat", "Empty"};
  for (std::uint8_t compression : {0, 1, 9}) {
    SCOPED_TRACE(int(compression));
    log.clear();
    ASSERT_TRUE(source->Backup(backupName, "Nightly", compression, tables, false, false))
        << (log.empty() ? "" : log.back());
    EXPECT_TRUE(Logged(log, "Backing up table Orders (data) 300000 bytes"));
    EXPECT_TRUE(Logged(log, "Backing up table Blobs (BLOBs) 150000 bytes"));
    EXPECT_FALSE(source->HasOpenTables());  // each table closed after its copy

    std::string description;
    TDateTime when = 0;
    // The old value shows that BackupInfo replaces the list instead of adding to it.
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(source->BackupInfo(backupName, description, when, names));
    EXPECT_EQ(description, "Nightly");
    // TDateTime counts days from 30 December 1899, so 40000 lies in July 2009: a current clock
    // time passes, a zero does not.
    EXPECT_GT(when, 40000.0);
    EXPECT_EQ(names, (std::vector<std::string>{"Orders", "Blobs", "Empty"}));

    // Without this the files of the previous compression round could satisfy the comparison below.
    fs::remove_all(folder / "dst");
    fs::create_directories(folder / "dst");
    ASSERT_TRUE(target->Restore(backupName, names, false, false)) << log.back();
    EXPECT_EQ(TargetFiles(),
              (std::vector<std::string>{"Blobs.blb", "Blobs.dat", "Blobs.idx", "Empty.dat",
                                        "Empty.idx", "Orders.dat", "Orders.idx"}));
    for (const std::string& file : TargetFiles())
      EXPECT_EQ(ReadAll(folder / "dst" / file), ReadAll(folder / "src" / file)) << file;
    EXPECT_TRUE(Logged(log, "Restoring table Blobs (indexes) 0 bytes"));
  }
}

TEST_F(BackupTest, RestoreTakesOnlyListedTablesAndNamesTheMissingOnes) {
  MakeTable("A", "aaaa", "ai");
  MakeTable("B", "bbbb", "bi");
  ASSERT_TRUE(source->Backup(backupName, "", 6, {"A", "B"}, false, false));
  log.clear();
  // With no table listed, each entry is skipped and the restore still counts as a success.
  ASSERT_TRUE(target->Restore(backupName, {}, false, false));
  EXPECT_TRUE(TargetFiles().empty());
  // Table A is skipped, which must leave the file position exactly at B's entry. "b" finds B
  // because names are compared without case, and the files are called B.dat and B.idx because
  // their names come from the backup. The unknown "Nope" is only logged and does not make the
  // result false.
  ASSERT_TRUE(target->Restore(backupName, {"b", "Nope"}, false, false));
  EXPECT_EQ(TargetFiles(), (std::vector<std::string>{"B.dat", "B.idx"}));
  EXPECT_TRUE(Logged(log, "Table Nope not found in backup file " + backupName));
  EXPECT_FALSE(Logged(log, "Table b not found"));
}

TEST_F(BackupTest, AFailedBackupLeavesNoFileAndReportsInTheLog) {
  MakeTable("A", "aaaa", "ai");
  // Table A is copied before "Missing" fails, so a partly written backup file exists at that
  // moment and must be deleted again.
  EXPECT_FALSE(source->Backup(backupName, "", 6, {"A", "Missing"}, false, false));
  EXPECT_TRUE(Logged(log, "Error during backup of database "));
  EXPECT_FALSE(fs::exists(folder / "sales.bak"));
  EXPECT_FALSE(source->HasOpenTables());
}

// ---- damaged and malicious backup files ------------------------------------------------

// Builds backup files by hand (plain copies, compression level 0).
struct TBackupWriter {
  std::string Bytes;
  void Raw(const void* P, std::size_t N) { Bytes.append(static_cast<const char*>(P), N); }
  // Raw copies the machine's own byte order, which is the file's little-endian form on a
  // little-endian machine.
  void Int32(std::int32_t V) { Raw(&V, 4); }
  void Int64(std::int64_t V) { Raw(&V, 8); }
  // The length goes into one byte, so a text may have at most 255 bytes.
  void Short(const std::string& S) {
    Bytes.push_back(static_cast<char>(S.size()));
    Bytes += S;
  }
  // Count is given apart from Names so that a header can announce more names than it holds. The
  // part before the names takes 16 + 8 + 8 + 8 + 4 = 44 bytes, "crafted" being one length byte and
  // seven letters.
  void Header(std::int32_t Count, const std::vector<std::string>& Names) {
    TMD5Digest digest;
    // CheckSignature accepts the digest of the default signature besides the engine's current one.
    MD5String(TDataEngine::kDefaultSignature, digest);
    std::uint8_t signature[16];
    MD5DigestToBytes(digest, signature);
    Raw(signature, 16);
    Int64(43200);
    double when = 45000.5;
    Raw(&when, 8);
    Short("crafted");
    Int32(Count);
    for (const std::string& name : Names) Short(name);
  }
  // Writes one file of an entry. Blobs is passed for the data file only, even when the count is 0,
  // because the reader expects the count there between name and size. Size left at -1 records the
  // content's real length; a larger value makes the copy look cut short.
  void File(const std::string& Name, const std::string& Content, std::int64_t Size = -1,
            std::int32_t* Blobs = nullptr) {
    Short(Name);
    if (Blobs != nullptr) Int32(*Blobs);
    Int64(Size >= 0 ? Size : static_cast<std::int64_t>(Content.size()));
    Bytes += Content;
  }
};

TEST_F(BackupTest, DamagedOrMaliciousBackupsAreRefusedAndWriteNothing) {
  std::int32_t noBlobs = 0, minusBlobs = -1;
  struct Case {
    const char* what;
    std::function<void(TBackupWriter&)> build;
  };
  const Case cases[] = {
      {"good", [&](TBackupWriter& w) {
         // The control case: it shows that a file built by hand is accepted, so the other cases
         // are not refused for their general form.
         w.Header(1, {"T"});
         w.File("T.dat", "data", -1, &noBlobs);
         w.File("T.idx", "index");
       }},
      {"parent folder in the data name", [&](TBackupWriter& w) {
         w.Header(1, {"T"});
         // Refused for the backslash as soon as the entry is read, before any target file is
         // created.
         w.File("..\\T.dat", "data", -1, &noBlobs);
         w.File("T.idx", "index");
       }},
      {"absolute index name", [&](TBackupWriter& w) {
         w.Header(1, {"T"});
         w.File("T.dat", "data", -1, &noBlobs);
         // The data file is already complete under a temporary name when this name is refused, so
         // the case also needs that file to be discarded.
         w.File("/tmp/T.idx", "index");
       }},
      {"slash in the index name", [&](TBackupWriter& w) {
         w.Header(1, {"T"});
         w.File("T.dat", "data", -1, &noBlobs);
         w.File("sub/T.idx", "index");
       }},
      {"negative size", [&](TBackupWriter& w) {
         w.Header(1, {"T"});
         w.File("T.dat", "data", -5, &noBlobs);
       }},
      {"negative BLOB count", [&](TBackupWriter& w) {
         w.Header(1, {"T"});
         // Without its own check -1 would pass for a table without BLOBs, as Restore looks for a
         // BLOB file only when the count is above 0.
         w.File("T.dat", "data", -1, &minusBlobs);
         w.File("T.idx", "index");
       }},
      {"size beyond the end", [&](TBackupWriter& w) {
         w.Header(1, {"T"});
         w.File("T.dat", "data", -1, &noBlobs);
         // Records 1,048,576 bytes where five follow. The data file is complete by then but not
         // yet moved, as moves wait for all files of the table.
         w.File("T.idx", "index", 1 << 20);
       }},
      {"negative table count", [&](TBackupWriter& w) { w.Header(-1, {}); }},
      {"count beyond the names", [&](TBackupWriter& w) { w.Header(1000000, {"T"}); }},
      {"cut in the header", [&](TBackupWriter& w) {
         w.Header(1, {"T"});
         // Keeps the 16 signature bytes and half of the version, so the signature check passes and
         // the next read meets the end of the file.
         w.Bytes.resize(20);
       }},
      {"foreign signature", [&](TBackupWriter& w) {
         w.Header(0, {});
         // Changes one bit of the signature. The header lists no tables and would otherwise
         // restore with success, so only the signature can cause the failure.
         w.Bytes[3] ^= 0x40;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBackupWriter writer;
    c.build(writer);
    WriteAll(folder / "sales.bak", writer.Bytes);
    fs::remove_all(folder / "dst");
    fs::create_directories(folder / "dst");
    log.clear();
    bool good = std::string(c.what) == "good";
    EXPECT_EQ(target->Restore(backupName, {"T"}, false, false), good)
        << (log.empty() ? "" : log.back());
    if (good) {
      EXPECT_EQ(TargetFiles(), (std::vector<std::string>{"T.dat", "T.idx"}));
      EXPECT_EQ(ReadAll(folder / "dst" / "T.dat"), "data");
    } else {
      EXPECT_TRUE(TargetFiles().empty());
      EXPECT_TRUE(Logged(log, "Error during restore of database "));
    }
    // "..\\T.dat" seen from the dst folder would land here.
    EXPECT_FALSE(fs::exists(folder / "T.dat"));  // nothing beside the target folder
  }
  // The header reader refuses the header damage and a foreign file.
  for (const std::string& bytes : {std::string("not a backup at all"), std::string()}) {
    // The first text has 19 bytes, enough for a whole signature, and fails the comparison; the
    // empty file already fails at the first read.
    WriteAll(folder / "sales.bak", bytes);
    std::string description = "kept";
    TDateTime when = 0;
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(target->BackupInfo(backupName, description, when, names));
    EXPECT_TRUE(names.empty());
  }
}

// The header's names are read through a buffer: a header that ends right
// at the buffer's end or spans several buffers still gives every name, and
// the entries after it are read from where the header ends.
TEST_F(BackupTest, LongHeadersGiveEveryNameAndTheEntriesAfterThem) {
  struct Case {
    const char* what;
    std::vector<std::size_t> nameLengths;
  };
  // 44 bytes before the names; each name takes its length and one byte.
  // (Short enough names that the restored files' paths stay well within
  // what a path may hold.)
  std::vector<std::size_t> atBlockEnd(66, 60);
  // The header fills the reader's 4096-byte block exactly, so Finish has no unused bytes to step
  // back over and the first entry starts with the next block.
  atBlockEnd.push_back(25);  // 44 + 66 * 61 + 26 = 4096
  // The second header takes 44 + 160 * 61 = 9804 bytes, two blocks and 1612 bytes more. Its 67th
  // name starts at 4070 and runs over the first block's end, so one value is put together from two
  // fills.
  const Case cases[] = {
      {"header ends at 4096 bytes", atBlockEnd},
      {"header of two blocks and a part", std::vector<std::size_t>(160, 60)},
  };
  std::int32_t noBlobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.nameLengths.size(); ++i) {
      std::string name = "T" + std::to_string(i) + "_";
      // The number in front keeps the names distinct, which Restore needs to match entries by
      // name; the filler letter only brings each name to its length.
      name.resize(c.nameLengths[i], static_cast<char>('a' + i % 26));
      names.push_back(name);
    }
    TBackupWriter writer;
    writer.Header(static_cast<std::int32_t>(names.size()), names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      writer.File(names[i] + ".dat", "data " + std::to_string(i), -1, &noBlobs);
      writer.File(names[i] + ".idx", "index " + std::to_string(i));
    }
    WriteAll(folder / "sales.bak", writer.Bytes);

    std::string description;
    TDateTime when = 0;
    std::vector<std::string> listed;
    ASSERT_TRUE(target->BackupInfo(backupName, description, when, listed));
    EXPECT_EQ(description, "crafted");
    EXPECT_EQ(when, 45000.5);
    EXPECT_EQ(listed, names);

    fs::remove_all(folder / "dst");
    fs::create_directories(folder / "dst");
    // Asks for the first and last table only: the last is found only if every entry between them
    // is skipped by its exact length.
    ASSERT_TRUE(target->Restore(backupName, {names.front(), names.back()}, false, false))
        << (log.empty() ? "" : log.back());
    EXPECT_EQ(ReadAll(folder / "dst" / (names.front() + ".dat")), "data 0");
    EXPECT_EQ(ReadAll(folder / "dst" / (names.back() + ".idx")),
              "index " + std::to_string(names.size() - 1));
    EXPECT_EQ(TargetFiles().size(), 4u);
  }
}

// Each name of the header takes at least its length byte: a header may end
// with the file (names without letters), and a count beyond the bytes left
// fails as a header cut short does, with the same read error.
TEST_F(BackupTest, ANameCountIsHeldAgainstTheBytesLeft) {
  // Answers the last log line, which after a failed restore is the error line with the exception's
  // text.
  const auto restoreError = [&](const std::string& Bytes) {
    WriteAll(folder / "sales.bak", Bytes);
    log.clear();
    EXPECT_FALSE(target->Restore(backupName, {"T"}, false, false));
    return log.empty() ? std::string() : log.back();
  };
  TBackupWriter cut;
  cut.Header(1, {"T"});
  // The count of 1 still fits the one byte left, the name's length, so the count check passes and
  // the failure comes from reading the name itself.
  cut.Bytes.pop_back();  // the name's letter
  const std::string cutError = restoreError(cut.Bytes);
  ASSERT_TRUE(Logged({cutError}, "Error during restore of database ")) << cutError;

  struct Case {
    const char* what;
    std::int32_t count;
    std::size_t names;  // empty names written: one byte each
    bool read;
  };
  // Empty names take one byte each, so the count may equal the bytes left but not exceed them: 3
  // names in 3 bytes are read, a count of 4 is refused before any name is read.
  const Case cases[] = {
      {"no names", 0, 0, true},
      {"as many names as bytes left", 3, 3, true},
      {"one name more than the bytes left", 4, 3, false},
      {"no byte left for a name", 1, 0, false},
      {"the largest count", INT32_MAX, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBackupWriter writer;
    writer.Header(c.count, std::vector<std::string>(c.names));
    WriteAll(folder / "sales.bak", writer.Bytes);
    std::string description;
    TDateTime when = 0;
    std::vector<std::string> listed{"stale"};
    EXPECT_EQ(target->BackupInfo(backupName, description, when, listed), c.read);
    EXPECT_EQ(listed, std::vector<std::string>(c.read ? c.names : 0));
    if (!c.read) {
      // The early refusal must read at the end of the file like a cut header does, so that both
      // give the same message.
      EXPECT_EQ(restoreError(writer.Bytes), cutError);
    }
  }
}

TEST_F(BackupTest, AFailedRestoreLeavesTheTableThatWasThere) {
  WriteAll(folder / "dst" / "T.dat", "old data");
  WriteAll(folder / "dst" / "T.idx", "old index");
  TBackupWriter writer;
  std::int32_t noBlobs = 0;
  writer.Header(1, {"T"});
  writer.File("T.dat", "new data", -1, &noBlobs);
  // The entry records 100 bytes and holds three, so the failure comes after the new data file was
  // written under its temporary name.
  writer.File("T.idx", "new", 100);  // the index copy is cut short
  WriteAll(folder / "sales.bak", writer.Bytes);
  EXPECT_FALSE(target->Restore(backupName, {"T"}, false, false));
  // The exact list also shows that the temporary files are gone.
  EXPECT_EQ(TargetFiles(), (std::vector<std::string>{"T.dat", "T.idx"}));
  EXPECT_EQ(ReadAll(folder / "dst" / "T.dat"), "old data");
  EXPECT_EQ(ReadAll(folder / "dst" / "T.idx"), "old index");
  // A complete entry replaces both files.
  writer = {};
  writer.Header(1, {"T"});
  writer.File("T.dat", "new data", -1, &noBlobs);
  writer.File("T.idx", "new index");
  WriteAll(folder / "sales.bak", writer.Bytes);
  // Here the old files exist, so they are moved aside first, the new ones take their names, and
  // the old ones are deleted last.
  EXPECT_TRUE(target->Restore(backupName, {"T"}, false, false));
  EXPECT_EQ(ReadAll(folder / "dst" / "T.dat"), "new data");
  EXPECT_EQ(ReadAll(folder / "dst" / "T.idx"), "new index");
}

// ---- remote forms -----------------------------------------------------------------------

TEST(RemoteBackup, RequestsCarryTheirValuesAndRepliesAreChecked) {
  using R = TFakeRemoteSession;
  TFakeHooks hooks;
  R session;
  // Answers the opening of the directory. The 9 becomes the remote id that leads each later
  // request.
  session.Replies.push_back({0, 0, {R::Int32(9), R::Byte(0)}});
  TDataDirectory* d = session.OpenDataDirectory("Sales", "", false, false, true);
  // Drops the requests made by opening, so that index 0 below is the backup.
  session.Requests.clear();
  session.Replies.push_back({0, 0, {R::Byte(1)}});
  EXPECT_TRUE(d->Backup("c:\\b.bak", "desc", 5, {"A", "B"}, true, false));
  // A zero byte is a valid reply that means failure: Restore returns false without an error.
  session.Replies.push_back({0, 0, {R::Byte(0)}});
  EXPECT_FALSE(d->Restore("c:\\b.bak", {"A"}, false, true));
  double when = 45000.25;
  session.Replies.push_back({0, 0, {R::Byte(1), "desc", std::string(reinterpret_cast<char*>(&when), 8),
                                    R::Int32(2), "A", "B"}});
  std::string description;
  TDateTime got = 0;
  std::vector<std::string> names;
  EXPECT_TRUE(d->BackupInfo("c:\\b.bak", description, got, names));
  EXPECT_EQ(description, "desc");
  EXPECT_EQ(got, when);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  // A damaged count in the reply: false, nothing raised.
  session.Replies.push_back({0, 0, {R::Byte(1), "d", std::string(8, '\0'), R::Int32(-3)}});
  // The count of -3 raises inside the remote call, and BackupInfo catches it. names still held A
  // and B from the good reply, so finding it empty shows that it was cleared.
  EXPECT_FALSE(d->BackupInfo("c:\\b.bak", description, got, names));
  EXPECT_TRUE(names.empty());

  ASSERT_EQ(session.Requests.size(), 4u);
  const std::string id = R::Int32(9);
  EXPECT_EQ(session.Requests[0].Code, REQUEST_BACKUP);
  // The last two bytes are the progress and log flags. Backup and Restore are called with opposite
  // flags, so a swapped order would show.
  EXPECT_EQ(session.Requests[0].Values,
            (std::vector<std::string>{id, "c:\\b.bak", "desc", R::Byte(5), R::Int32(2), "A", "B",
                                      R::Byte(1), R::Byte(0)}));
  EXPECT_EQ(session.Requests[1].Code, REQUEST_RESTORE);
  EXPECT_EQ(session.Requests[1].Values,
            (std::vector<std::string>{id, "c:\\b.bak", R::Int32(1), "A", R::Byte(0), R::Byte(1)}));
  EXPECT_EQ(session.Requests[2].Code, REQUEST_BACKUPINFO);
  EXPECT_EQ(session.Requests[2].Values, (std::vector<std::string>{id, "c:\\b.bak"}));
  session.CloseDataDirectory(d, true);
}

}  // namespace
}  // namespace tarvel
