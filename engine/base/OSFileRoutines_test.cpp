#include "engine/base/OSFileRoutines.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarvel {
namespace {

// A fresh folder under $TARVEL_TEST_TMP (or /tmp), removed afterwards;
// Path gives the engine path text of a name in it.
class OSFileRoutinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    std::filesystem::path base = root != nullptr && *root != '\0' ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string pattern = (base / "osfiles-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(folder_ / "ro.dat", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(folder_, ec);
  }
  std::string Path(const std::string& Name) const {
    std::string text = (folder_ / Name).string();
    for (char& c : text)
      if (c == '/') c = '\\';
    return text;
  }
  void MakeFile(const std::string& Name, const std::string& Bytes = "x") const {
    std::ofstream(folder_ / Name) << Bytes;
  }

  std::filesystem::path folder_;
};

TEST_F(OSFileRoutinesTest, WriteSeekReadAndSetEnd) {
  TOSFileHandle h = CreateOSFile(Path("a.dat"), false, false);
  ASSERT_NE(h, kInvalidOSFileHandle);
  EXPECT_EQ(WriteOSFile(h, "hello world", 11), 11);
  EXPECT_EQ(SeekOSFile(h, 0, 6), 6);
  char buf[16] = {};
  EXPECT_EQ(ReadOSFile(h, buf, 16), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(ReadOSFile(h, buf, 16), 0);  // at the end
  EXPECT_EQ(SeekOSFile(h, 2, -6), 5);
  EXPECT_EQ(SeekOSFile(h, 1, -5), 0);
  EXPECT_EQ(SeekOSFile(h, 1, -1), -1);  // before the start: refused
  EXPECT_EQ(SeekOSFile(h, 7, 0), -1);
  EXPECT_EQ(SeekOSFile(h, 0, 5), 5);
  EXPECT_TRUE(SetOSFileEnd(h));
  EXPECT_EQ(SeekOSFile(h, 2, 0), 5);
  EXPECT_TRUE(FlushOSFile(h));
  EXPECT_TRUE(CloseOSFile(h));
  EXPECT_FALSE(CloseOSFile(nullptr));
  EXPECT_EQ(ReadOSFile(nullptr, buf, 1), -1);
  EXPECT_EQ(LastOSError(), EBADF);
  EXPECT_EQ(OSErrorToEngineError(), 11014);
}

TEST_F(OSFileRoutinesTest, ShareModesAndLocksBelongToHandles) {
  MakeFile("s.dat", "0123456789");
  TOSFileHandle a = OpenOSFile(Path("s.dat"), false, false, false, false);
  TOSFileHandle b = OpenOSFile(Path("s.dat"), true, false, false, false);
  ASSERT_NE(a, kInvalidOSFileHandle);
  ASSERT_NE(b, kInvalidOSFileHandle);
  EXPECT_EQ(OpenOSFile(Path("s.dat"), false, true, false, false), kInvalidOSFileHandle);
  EXPECT_EQ(OSErrorToEngineError(), 11013);
  EXPECT_EQ(CreateOSFile(Path("s.dat"), false, false), kInvalidOSFileHandle);  // in use

  EXPECT_TRUE(LockOSFile(a, 1, 0x7FFFFFF0));
  TOSFileHandle c = OpenOSFile(Path("s.dat"), false, false, false, false);
  ASSERT_NE(c, kInvalidOSFileHandle);
  EXPECT_FALSE(LockOSFile(c, 1, 0x7FFFFFF0));
  EXPECT_TRUE(CloseOSFile(b));  // another handle closing keeps a's lock
  EXPECT_FALSE(LockOSFile(c, 1, 0x7FFFFFF0));
  EXPECT_TRUE(UnlockOSFile(a, 1, 0x7FFFFFF0));
  EXPECT_TRUE(LockOSFile(c, 1, 0x7FFFFFF0));
  EXPECT_TRUE(CloseOSFile(a));
  EXPECT_TRUE(CloseOSFile(c));

  // The data survived: creating after every handle closed empties it.
  TOSFileHandle d = CreateOSFile(Path("s.dat"), false, false);
  ASSERT_NE(d, kInvalidOSFileHandle);
  EXPECT_EQ(SeekOSFile(d, 2, 0), 0);
  EXPECT_TRUE(CloseOSFile(d));
}

TEST_F(OSFileRoutinesTest, AttributesAgeRenameDelete) {
  MakeFile("ro.dat");
  MakeFile("rw.dat");
  std::filesystem::create_directory(folder_ / "sub.dat");
  ASSERT_EQ(chmod((folder_ / "ro.dat").c_str(), 0444), 0);
  EXPECT_EQ(OSFileReadOnly(Path("ro.dat")), 1);
  EXPECT_EQ(OSFileReadOnly(Path("rw.dat")), 0);
  errno = 0;
  EXPECT_EQ(OSFileReadOnly(Path("none.dat")), -1);
  EXPECT_EQ(LastOSError(), 2);
  EXPECT_EQ(OSErrorToEngineError(), 11010);

  const std::int32_t age = OSFileAge(Path("rw.dat"));
  ASSERT_NE(age, -1);
  EXPECT_GE((age >> 25) + 1980, 2024);  // written just now
  EXPECT_EQ(OSFileAge(Path("sub.dat")), -1);
  EXPECT_FALSE(OSFileExists(Path("sub.dat")));
  EXPECT_TRUE(OSFileExists(Path("RW.DAT")));  // names match without case

  EXPECT_TRUE(RenameOSFile(Path("rw.dat"), Path("moved.dat")));
  EXPECT_FALSE(RenameOSFile(Path("moved.dat"), Path("ro.dat")));  // never replaces
  EXPECT_TRUE(DeleteOSFile(Path("moved.dat")));
  EXPECT_FALSE(OSFileExists(Path("moved.dat")));
  EXPECT_FALSE(DeleteOSFile(Path("moved.dat")));
}

TEST_F(OSFileRoutinesTest, ListsPlainFilesOnly) {
  MakeFile("b.dat");
  MakeFile("a.dat");
  MakeFile("c.idx");
  MakeFile(".hidden.dat");
  std::filesystem::create_directory(folder_ / "d.dat");
  std::vector<std::string> list = {"stale"};
  ListOSFiles(list, Path("*.dat"), true);
  EXPECT_EQ(list, (std::vector<std::string>{"a.dat", "b.dat"}));
  ListOSFiles(list, Path("*.dat"), false);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
  ListOSFiles(list, Path("nothere\\*.dat"), false);
  EXPECT_TRUE(list.empty());
}

// The native path a check of existence found serves the open that follows
// only while it still names a file: a file renamed to another spelling,
// removed, or replaced by a folder in between is looked up again. The
// read-only mark is the one of the file the path then names.
TEST_F(OSFileRoutinesTest, AFileFoundByTheExistenceCheckIsNamedByItsSpellingOfNow) {
  const std::string asked = Path("Orders.DAT");
  const std::string first = (folder_ / "orders.dat").string();
  const std::string second = (folder_ / "ORDERS.dat").string();
  struct TCase {
    const char* Between;  // what happens between the check and the look-up
    std::string Expected;
    std::int32_t Marked;  // the read-only answer: 1, 0, or -1 (nothing there)
  };
  const TCase cases[] = {
      {"nothing", first, 0},
      {"marked", first, 1},                               // made read-only meanwhile
      {"renamed", second, 0},
      {"renamed and marked", second, 1},
      {"removed", (folder_ / "Orders.DAT").string(), -1},  // kept as written
      {"folder", second, 0},                               // the old name is now a folder
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Between);
    std::filesystem::remove_all(first);
    std::filesystem::remove_all(second);
    MakeFile("orders.dat");
    std::string found;
    ASSERT_TRUE(OSFileFound(asked, found));
    EXPECT_EQ(found, first);
    const std::string between = c.Between;
    if (between.rfind("renamed", 0) == 0) {
      std::filesystem::rename(first, second);
    } else if (between == "removed") {
      std::filesystem::remove(first);
    } else if (between == "folder") {
      std::filesystem::rename(first, second);
      std::filesystem::create_directory(first);
    }
    if (between.find("marked") != std::string::npos)
      std::filesystem::permissions(c.Expected, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
    std::string native;
    errno = 0;
    EXPECT_EQ(OSFileReadOnlyFound(asked, found, native), c.Marked);
    EXPECT_EQ(native, c.Expected);
    if (c.Marked < 0) {
      EXPECT_EQ(errno, ENOENT);
    }
    // Without a found path the name is looked up: the same answer.
    native.clear();
    EXPECT_EQ(OSFileReadOnlyFound(asked, std::string(), native), c.Marked);
    EXPECT_EQ(native, c.Expected);
  }
  // Nothing found: no path, and the check fails.
  std::string found = "stale";
  EXPECT_FALSE(OSFileFound(Path("Missing.DAT"), found));
  EXPECT_EQ(found, "");
}

// A check of existence keeps nothing: a name made afterwards in the exact
// spelling asked for is the one the next look-up names.
TEST_F(OSFileRoutinesTest, WithoutACheckThenOpenEachLookUpIsNew) {
  MakeFile("orders.dat");
  std::string found;
  ASSERT_TRUE(OSFileFound(Path("Orders.DAT"), found));
  ASSERT_TRUE(OSFileExists(Path("Orders.DAT")));
  MakeFile("Orders.DAT");
  std::string native;
  ASSERT_TRUE(OSNativeFileName(Path("Orders.DAT"), native));
  EXPECT_EQ(native, (folder_ / "Orders.DAT").string());
}

TEST_F(OSFileRoutinesTest, NamesBeyondThePathLimitAreRefused) {
  const std::string longName = Path(std::string(300, 'n'));
  EXPECT_EQ(CreateOSFile(longName, false, false), kInvalidOSFileHandle);
  EXPECT_EQ(LastOSError(), ENAMETOOLONG);
  EXPECT_EQ(OpenOSFile(longName, true, false, false, false), kInvalidOSFileHandle);
  EXPECT_EQ(OSFileAge(longName), -1);
  EXPECT_FALSE(DeleteOSFile(longName));
  EXPECT_FALSE(RenameOSFile(longName, Path("x")));
}

}  // namespace
}  // namespace tarvel
