#include "platform/os/FileOps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"
#include "platform/os/OSErrors.h"
#include "platform/os/PathAttributes.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::os {
namespace {

using testing::TTestFolder;

TEST(FileOps, RenameNeverReplacesAnExistingFile) {
  TTestFolder dir;
  dir.WriteFile("a", "A");
  dir.WriteFile("b", "B");
  EXPECT_FALSE(RenameFile(dir / "a", dir / "b"));
  EXPECT_EQ(ErrnoToEngineCode(errno), 11013);
  EXPECT_EQ(dir.ReadFile("b"), "B");
  EXPECT_TRUE(RenameFile(dir / "a", dir / "c"));
  EXPECT_EQ(dir.ReadFile("c"), "A");
  EXPECT_FALSE(FileExists(dir / "a"));
  EXPECT_FALSE(RenameFile(dir / "a", dir / "d"));
  EXPECT_EQ(ErrnoToEngineCode(errno), 11010);
}

TEST(FileOps, DeleteRefusesFoldersAndMissingFiles) {
  TTestFolder dir;
  dir.WriteFile("a", "A");
  ASSERT_TRUE(CreateFolder(dir / "sub"));
  EXPECT_TRUE(DeleteFile(dir / "a"));
  EXPECT_FALSE(DeleteFile(dir / "a"));
  EXPECT_EQ(ErrnoToEngineCode(errno), 11010);
  EXPECT_FALSE(DeleteFile(dir / "sub"));
  EXPECT_TRUE(FolderExists(dir / "sub"));
  EXPECT_TRUE(RemoveFolder(dir / "sub"));
}

TEST(FileOps, AttributesAndTimes) {
  TTestFolder dir;
  dir.WriteFile("a.dat", "12345");
  TFileAttributes a;
  ASSERT_TRUE(GetFileAttributes(dir / "a.dat", a));
  EXPECT_FALSE(a.IsFolder);
  EXPECT_FALSE(a.ReadOnly);
  EXPECT_EQ(a.Size, 5);
  ASSERT_TRUE(SetFileReadOnly(dir / "a.dat", true));
  ASSERT_TRUE(GetFileAttributes(dir / "a.dat", a));
  EXPECT_TRUE(a.ReadOnly);
  ASSERT_TRUE(SetFileReadOnly(dir / "a.dat", false));
  ASSERT_TRUE(SetFileLastWriteTime(dir / "a.dat", INT64_C(1700000000123)));
  ASSERT_TRUE(GetFileAttributes(dir / "a.dat", a));
  EXPECT_EQ(a.LastWriteMs, INT64_C(1700000000123));
  EXPECT_FALSE(GetFileAttributes(dir / "none", a));
  EXPECT_EQ(ErrnoToEngineCode(errno), 11010);
  EXPECT_FALSE(GetFileAttributes(dir / "a.dat/x", a));
  EXPECT_EQ(ErrnoToEngineCode(errno), 11010);  // ENOTDIR
}

// Counts the stats of each path.
class TCountedStats : public TFileSystem {
 public:
  std::map<std::string, int> Stats;
  int Stat(const char* path, struct stat* st) override {
    ++Stats[path];
    return DefaultFileSystem().Stat(path, st);
  }
};

// The attributes of a path text are those of its native path, looked up
// with no path stat'ed twice: where the look-up's stat is of the path it
// gives, it serves (found or not).
TEST(FileOps, PathTextAttributesAreThoseOfItsNativePathFromOneStat) {
  TTestFolder dir;
  ASSERT_TRUE(CreateFolder(dir / "Data"));
  dir.WriteFile("Data/Cust.dat", "12345");
  dir.WriteFile("Data/ro.dat", "1");
  ASSERT_TRUE(SetFileReadOnly(dir / "Data/ro.dat", true));
  std::string root;
  ASSERT_TRUE(PathTextFromNative(dir.Path(), root));
  const struct {
    const char* Asked;
    bool Found;
    int Error;  // errno when not found
  } cases[] = {
      {"\\Data\\Cust.dat", true, 0},           // as written
      {"\\DATA\\cust.DAT", true, 0},           // spelt otherwise
      {"\\Data\\ro.dat", true, 0},             // read-only
      {"\\Data", true, 0},                     // a folder
      {"\\data\\", true, 0},                   // a folder, with its delimiter
      {"\\Data\\None.dat", false, ENOENT},     // not there, its folder is
      {"\\None\\Cust.dat", false, ENOENT},     // its folder is not there
      {"\\Data\\Cust.dat\\x", false, ENOTDIR}, // under a file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Asked);
    const std::string text = root + c.Asked;
    const std::string native = NativePath(text);
    TFileAttributes expected;
    errno = 0;
    ASSERT_EQ(GetFileAttributes(native, expected), c.Found);
    if (!c.Found) {
      ASSERT_EQ(errno, c.Error);
    }
    TCountedStats counted;
    TFileSystem* previous = SetFileSystem(&counted);
    std::string nativeGiven = "stale";
    TFileAttributes a;
    errno = 0;
    const bool found = GetPathTextAttributes(text, nativeGiven, a);
    const int error = errno;
    SetFileSystem(previous);
    EXPECT_EQ(nativeGiven, native);
    EXPECT_EQ(found, c.Found);
    if (!c.Found) {
      EXPECT_EQ(error, c.Error);
    }
    if (found) {
      EXPECT_EQ(a.IsFolder, expected.IsFolder);
      EXPECT_EQ(a.ReadOnly, expected.ReadOnly);
      EXPECT_EQ(a.Size, expected.Size);
      EXPECT_EQ(a.LastWriteMs, expected.LastWriteMs);
    }
    for (const auto& [path, stats] : counted.Stats) EXPECT_EQ(stats, 1) << path;
  }
}

// Records the mode changes asked of the file system; refuses them with
// EPERM when Refuse is set.
class TRecordedModes : public TFileSystem {
 public:
  std::vector<mode_t> Modes;
  bool Refuse = false;
  int Chmod(const char* path, mode_t mode) override {
    Modes.push_back(mode);
    if (Refuse) return errno = EPERM, -1;
    return DefaultFileSystem().Chmod(path, mode);
  }
};

// The owner's read and write bits are added through the file-system seam,
// and the mode is changed only when one of them is missing (the other bits
// kept); the read-only attribute clears through the seam too.
TEST(FileOps, OwnerReadWriteChangesTheModeOnlyWhenABitIsMissing) {
  TTestFolder dir;
  dir.WriteFile("a.dat", "x");
  const std::string path = dir / "a.dat";
  const struct {
    mode_t Before;
    mode_t After;  // also the mode asked, when it differs from Before
  } cases[] = {
      {0644, 0644}, {0600, 0600}, {0755, 0755}, {0444, 0644},
      {0200, 0600}, {0400, 0600}, {0000, 0600}, {0070, 0670},
  };
  TRecordedModes fs;
  struct TInstalled {
    TFileSystem* Previous;
    ~TInstalled() { SetFileSystem(Previous); }
  } installed{SetFileSystem(&fs)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Before);
    ASSERT_EQ(::chmod(path.c_str(), c.Before), 0);
    fs.Modes.clear();
    EXPECT_TRUE(SetFileOwnerReadWrite(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.After);
    EXPECT_EQ(fs.Modes, c.Before == c.After ? std::vector<mode_t>{} : std::vector<mode_t>{c.After});
  }
  // A refused change fails with its reason and leaves the mode.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  fs.Refuse = true;
  EXPECT_FALSE(SetFileOwnerReadWrite(path));
  EXPECT_EQ(errno, EPERM);
  EXPECT_FALSE(SetFileReadOnly(path, false));
  EXPECT_EQ(errno, EPERM);
  TFileAttributes a;
  ASSERT_TRUE(GetFileAttributes(path, a));
  EXPECT_TRUE(a.ReadOnly);
  EXPECT_FALSE(SetFileOwnerReadWrite(dir / "none"));
  EXPECT_EQ(errno, ENOENT);
}

TEST(FindFiles, ListsMatchingNamesInACaseInsensitiveFolder) {
  TTestFolder dir;
  ASSERT_TRUE(CreateFolder(dir / "Data"));
  dir.WriteFile("Data/b.DAT", "");
  dir.WriteFile("Data/a.dat", "");
  dir.WriteFile("Data/a.idx", "");
  dir.WriteFile("Data/\xE4\xB8\xAD.dat", "");  // no Windows-1252 form: skipped
  ASSERT_TRUE(CreateFolder(dir / "Data/sub.dat"));
  std::string root;
  ASSERT_TRUE(PathTextFromNative(dir.Path(), root));
  std::vector<TFoundFile> found;
  ASSERT_TRUE(FindFiles(root + "\\DATA\\*.dat", found));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].Name, "a.dat");
  EXPECT_EQ(found[1].Name, "b.DAT");
  EXPECT_EQ(found[2].Name, "sub.dat");
  EXPECT_TRUE(found[2].Attributes.IsFolder);
  EXPECT_FALSE(FindFiles(root + "\\Nope\\*.*", found));
  EXPECT_TRUE(found.empty());
}

// A folder's names come from one pass, and no entry of it is stat'ed: an
// open of a database lists a company's folder of hundreds of files for its
// few leftovers.
TEST(ListFileNames, ListsEveryNameOfAFolderWithoutAStatOfAny) {
  TTestFolder dir;
  std::vector<std::string> many;
  for (int i = 0; i < 1500; ++i) many.push_back("f" + std::to_string(100000 + i) + ".dat");
  struct TCase {
    const char* Label;
    std::vector<std::string> Files;     // made in the folder "Data"
    std::vector<std::string> Folders;   // made in it too
    std::vector<std::string> Expected;  // sorted
  };
  const TCase cases[] = {
      {"files and a folder",
       {"b.DAT", "a.swj", "a.dat", "\xE4\xB8\xAD.swj", "\xC3\xB1.crk"},  // no Windows-1252 form: skipped
       {"sub.swk"},
       {"a.dat", "a.swj", "b.DAT", "sub.swk", "\xF1.crk"}},
      {"none", {}, {}, {}},
      {"many files", many, {}, many},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string folder = std::string("Data") + std::to_string(&c - cases);
    ASSERT_TRUE(CreateFolder(dir / folder));
    for (const std::string& name : c.Files) dir.WriteFile(folder + "/" + name, "");
    for (const std::string& name : c.Folders) ASSERT_TRUE(CreateFolder(dir / (folder + "/" + name)));
    std::string root;
    ASSERT_TRUE(PathTextFromNative(dir.Path(), root));
    TCountedStats counted;
    TFileSystem* previous = SetFileSystem(&counted);
    std::vector<std::string> names = {"stale"};
    const bool listed = ListFileNames(root + "\\" + folder + "\\", names);
    SetFileSystem(previous);
    ASSERT_TRUE(listed);
    EXPECT_EQ(names, c.Expected);
    const std::string inside = dir / (folder + "/");
    for (const auto& [path, n] : counted.Stats)
      EXPECT_NE(path.rfind(inside, 0), 0u) << "a status of " << path;
  }
  std::string root;
  ASSERT_TRUE(PathTextFromNative(dir.Path(), root));
  std::vector<std::string> names = {"stale"};
  errno = 0;
  EXPECT_FALSE(ListFileNames(root + "\\Nope\\", names));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(names.empty());
}

// Gives at most 1000 bytes a read; the read numbered FailAt (from 0) fails
// with EIO.
class TShortReads : public TFileSystem {
 public:
  int FailAt = -1;
  int Reads = 0;
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override {
    if (Reads++ == FailAt) return errno = EIO, -1;
    return DefaultFileSystem().PRead(fd, buffer, std::min<std::size_t>(count, 1000), offset);
  }
};

// Every byte to the end, whatever the size (around the step the buffer
// grows by) and however short the reads; a failing read keeps the bytes
// before it; a missing file gives none.
TEST(ReadWholeFile, ReadsEveryByteToTheEnd) {
  TTestFolder dir;
  TShortReads shortReads;
  std::vector<std::uint8_t> read;
  std::string bytes;
  for (const std::size_t size : {0, 1, 999, 65535, 65536, 2 * 65536 + 3}) {
    SCOPED_TRACE(size);
    bytes.resize(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    dir.WriteFile("f", bytes);
    ASSERT_TRUE(ReadWholeFile(dir / "f", read));
    EXPECT_TRUE(std::string(read.begin(), read.end()) == bytes);
    ASSERT_TRUE(ReadWholeFile(dir / "f", read, shortReads));
    EXPECT_TRUE(std::string(read.begin(), read.end()) == bytes);
  }
  shortReads.Reads = 0;
  shortReads.FailAt = 2;
  EXPECT_FALSE(ReadWholeFile(dir / "f", read, shortReads));
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(std::string(read.begin(), read.end()) == bytes.substr(0, 2000));
  EXPECT_FALSE(ReadWholeFile(dir / "none", read));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace tarvel::os
