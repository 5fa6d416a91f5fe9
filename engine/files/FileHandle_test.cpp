#include "engine/files/FileHandle.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/files/BaseFile.h"
#include "engine/base/EngineError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathText.h"

namespace tarvel {
namespace {

// The engine error code that `body` raises (0 when none).
template <typename Body>
TEngineErrorCode Raised(Body&& body, std::string* tableName = nullptr,
                        std::int32_t* nativeOSError = nullptr) {
  try {
    body();
  } catch (const ETarvelEngineError& e) {
    if (tableName) *tableName = e.ErrorTableName;
    if (nativeOSError) *nativeOSError = e.NativeOSErrorCode;
    return e.ErrorCode;
  }
  return 0;
}

class EngineFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    std::string base = root && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/enginefile-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    folder = templ;
    ASSERT_TRUE(os::PathTextFromNative(folder, folderText));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  bool InMemory() const { return GetParam(); }
  std::string Name(const std::string& file) const { return folderText + "\\" + file; }
  // A handle on `file`, in memory or on disk as the parameter says.
  std::unique_ptr<TEngineFile> Make(const std::string& file) {
    auto f = std::make_unique<TEngineFile>();
    f->SetFileName(Name(file));
    f->SetInMemory(InMemory());
    return f;
  }
  // Creates `file` holding `bytes` and closes it.
  void Put(const std::string& file, const std::string& bytes) {
    auto f = Make(file);
    f->CreateFile();
    f->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    f->CloseFile();
  }
  std::string folder, folderText;
};

TEST_P(EngineFileTest, OpenOfAMissingFileRaisesNotFoundAndMakesNoBaseFile) {
  auto f = Make("none.dat");
  std::string table;
  EXPECT_EQ(Raised([&] { f->OpenFile(); }, &table), TARVEL_OSENOENT);
  EXPECT_EQ(table, Name("none.dat"));
  EXPECT_EQ(f->BaseFile(), nullptr);
  EXPECT_FALSE(f->IsOpen());
  EXPECT_FALSE(f->Exists());
}

TEST_P(EngineFileTest, ShortReadsRaiseUnlessIgnored) {
  Put("a.dat", "0123456789");
  auto f = Make("a.dat");
  f->OpenFile();
  ASSERT_TRUE(f->IsOpen());
  char buf[16];
  f->Seek(6, 0);
  EXPECT_EQ(f->Read(buf, 10, true), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  f->Seek(6, 0);
  std::string table;
  EXPECT_EQ(Raised([&] { f->Read(buf, 10, false); }, &table), TARVEL_READERR);
  EXPECT_EQ(table, Name("a.dat"));
  EXPECT_EQ(f->Read(buf, 4, true), 0);  // at the end
}

TEST_P(EngineFileTest, WriteStringCutsAt255AndReadStringReadsItBack) {
  auto f = Make("s.dat");
  f->CreateFile();
  f->WriteString(std::string(300, 'x'));
  f->WriteString("abc");
  EXPECT_EQ(f->GetSize(), 1 + 255 + 1 + 3);
  f->Seek(0, 0);
  std::string text;
  EXPECT_EQ(f->ReadString(text, false), 255);
  EXPECT_EQ(text, std::string(255, 'x'));
  EXPECT_EQ(f->ReadString(text, false), 3);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(Raised([&] { f->ReadString(text, true); }), TARVEL_READERR);  // no length byte
}

TEST_P(EngineFileTest, ReadStringShorterThanItsLengthByte) {
  Put("t.dat", std::string("\x05" "ab", 3));
  auto f = Make("t.dat");
  f->OpenFile();
  std::string text;
  EXPECT_EQ(f->ReadString(text, true), 2);
  EXPECT_EQ(text, "ab");
  f->Seek(0, 0);
  EXPECT_EQ(Raised([&] { f->ReadString(text, false); }), TARVEL_READERR);
}

TEST_P(EngineFileTest, GetSizeLeavesThePositionAndTruncateCutsThere) {
  Put("g.dat", "0123456789");
  auto f = Make("g.dat");
  f->OpenFile();
  EXPECT_EQ(f->Seek(3, 0), 3);
  EXPECT_EQ(f->GetSize(), 10);
  EXPECT_EQ(f->GetPos(), 3);
  f->Truncate();
  EXPECT_EQ(f->GetSize(), 3);
}

// A 0-byte write writes nothing: neither a bare Write of 0 bytes nor the
// text bytes of an empty WriteString may cut the file at the position.
TEST_P(EngineFileTest, ZeroByteWritesNeverTruncate) {
  Put("z.dat", "0123456789");
  auto f = Make("z.dat");
  f->OpenFile();
  f->Seek(4, 0);
  f->Write("x", 0);
  EXPECT_EQ(f->GetSize(), 10);
  f->Seek(2, 0);
  f->WriteString("");  // the length byte 0 at 2, then no text bytes
  EXPECT_EQ(f->GetSize(), 10);
  EXPECT_EQ(f->GetPos(), 3);
  std::string bytes(10, '\0');
  f->Seek(0, 0);
  EXPECT_EQ(f->Read(bytes.data(), 10, false), 10);
  EXPECT_EQ(bytes, std::string("01\0003456789", 10));
}

TEST_P(EngineFileTest, HandleWithoutAFile) {
  TEngineFile f;
  f.SetInMemory(InMemory());
  f.CloseFile();  // never opened: only clears IsOpen
  EXPECT_FALSE(f.IsOpen());
  char buf[1];
  EXPECT_EQ(Raised([&] { f.Read(buf, 1, true); }), TARVEL_READERR);
  EXPECT_EQ(Raised([&] { f.Write("x", 1); }), TARVEL_WRITEERR);
  EXPECT_EQ(f.Seek(5, 0), 0);
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_FALSE(f.LockRegion(1, 1, true));
  f.LockFile();
  f.UnlockFile();
}

TEST_P(EngineFileTest, ExclusiveOpensAndBusyFilesRaiseAccessDenied) {
  Put("x.dat", "x");
  auto first = Make("x.dat");
  first->SetExclusive(true);
  first->OpenFile();
  auto second = Make("x.dat");
  EXPECT_EQ(Raised([&] { second->OpenFile(); }), TARVEL_OSEACCES);
  EXPECT_FALSE(second->IsOpen());
  EXPECT_EQ(Raised([&] { second->DeleteFile(); }), TARVEL_OSEACCES);
  EXPECT_EQ(Raised([&] { second->RenameFile(Name("y.dat")); }), TARVEL_OSEACCES);
  EXPECT_EQ(second->FileName(), Name("x.dat"));
  first->CloseFile();
  second->OpenFile();
  EXPECT_TRUE(second->IsOpen());
}

TEST_P(EngineFileTest, RenameAndDeleteByName) {
  Put("r.dat", "r");
  auto f = Make("r.dat");
  f->RenameFile(Name("q.dat"));
  EXPECT_EQ(f->FileName(), Name("q.dat"));
  EXPECT_TRUE(f->Exists());
  f->DeleteFile();
  EXPECT_FALSE(f->Exists());
}

TEST_P(EngineFileTest, LockRegionConflictsBetweenHandles) {
  Put("l.dat", "l");
  auto a = Make("l.dat");
  auto b = Make("l.dat");
  a->OpenFile();
  b->OpenFile();
  const std::int64_t byte = INT64_C(0xFFFFFFFF) - 7;
  EXPECT_TRUE(a->LockRegion(byte, 1, true));
  EXPECT_FALSE(b->LockRegion(byte, 1, true));
  EXPECT_TRUE(a->LockRegion(byte, 1, false));
  EXPECT_TRUE(b->LockRegion(byte, 1, true));
}

TEST_P(EngineFileTest, CompressedCopyRoundTrip) {
  std::string data(200000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31) % 251);
  Put("src.dat", data);
  auto src = Make("src.dat");
  src->OpenFile();
  src->CopyToFile(Name("copy.cmp"), 6, nullptr, nullptr, 10);
  auto dst = Make("dst.dat");
  dst->CreateFile();
  dst->CopyFromFile(Name("copy.cmp"), nullptr, nullptr, 10);
  EXPECT_EQ(dst->GetSize(), static_cast<std::int64_t>(data.size()));
  std::string back(data.size(), '\0');
  dst->Seek(0, 0);
  EXPECT_EQ(dst->Read(back.data(), static_cast<std::int32_t>(back.size()), false),
            static_cast<std::int32_t>(back.size()));
  EXPECT_EQ(back, data);
  EXPECT_EQ(Raised([&] { dst->CopyFromFile(Name("none.cmp"), nullptr, nullptr, 10); }),
            TARVEL_OSENOENT);
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, EngineFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

// Operating-system failures of disk files, injected through the seam.
class TFailingFs : public os::TFileSystem {
 public:
  int OpenErrno = 0, WriteErrno = 0, ReadErrno = 0;
  int Open(const char* p, int flags, mode_t mode) override {
    if (OpenErrno) {
      errno = OpenErrno;
      return -1;
    }
    return os::DefaultFileSystem().Open(p, flags, mode);
  }
  ssize_t PWrite(int fd, const void* b, std::size_t n, off_t off) override {
    if (WriteErrno) {
      errno = WriteErrno;
      return -1;
    }
    return os::DefaultFileSystem().PWrite(fd, b, n, off);
  }
  ssize_t PRead(int fd, void* b, std::size_t n, off_t off) override {
    if (ReadErrno) {
      errno = ReadErrno;
      return -1;
    }
    return os::DefaultFileSystem().PRead(fd, b, n, off);
  }
};

class DiskFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("TARVEL_TEST_TMP");
    std::string base = root && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/diskfail-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    folder = templ;
    std::string text;
    ASSERT_TRUE(os::PathTextFromNative(folder + "/f.dat", text));
    std::ofstream(folder + "/f.dat") << "0123456789";
    file.SetFileName(text);
    previous = os::SetFileSystem(&fs);
  }
  void TearDown() override {
    os::SetFileSystem(previous);
    file.CloseFile();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  TFailingFs fs;
  os::TFileSystem* previous = nullptr;
  TEngineFile file;
  std::string folder;
};

TEST_F(DiskFailureTest, UnknownOpenFailureCarriesTheNativeError) {
  fs.OpenErrno = EIO;
  std::int32_t native = 0;
  EXPECT_EQ(Raised([&] { file.OpenFile(); }, nullptr, &native), TARVEL_OSUNKNOWN);
  EXPECT_EQ(native, EIO);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(DiskFailureTest, FailedTransfersRaiseEvenWhenShortReadsAreAllowed) {
  file.OpenFile();
  fs.WriteErrno = ENOSPC;
  EXPECT_EQ(Raised([&] { file.Write("abc", 3); }), TARVEL_WRITEERR);
  fs.ReadErrno = EIO;
  char buf[4];
  EXPECT_EQ(Raised([&] { file.Read(buf, 4, true); }), TARVEL_READERR);
}

// Runs a change of the folder once, right after the first stat of a path
// that finds it (the existence check of an open).
class TChangeAfterStat : public os::TFileSystem {
 public:
  std::string Path;
  std::function<void()> Change;
  int Stat(const char* p, struct stat* st) override {
    const int result = os::DefaultFileSystem().Stat(p, st);
    if (result == 0 && Change && Path == p) {
      const auto change = std::move(Change);
      Change = nullptr;
      change();
    }
    return result;
  }
};

// An open takes the file its check of existence found on disk (the name
// spelt otherwise there), while that path still names a file; a file
// renamed, removed or replaced by a folder in between is looked up again.
TEST(EngineFileOpen, TakesTheFileItsCheckFoundWhileItStillNamesOne) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::string base = root && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  std::string templ = base + "/foundopen-XXXXXX";
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  const std::string folder = templ;
  const std::string first = folder + "/orders.dat", second = folder + "/ORDERS.dat",
                    exact = folder + "/Orders.DAT";
  std::string asked;
  ASSERT_TRUE(os::PathTextFromNative(exact, asked));
  struct TCase {
    const char* Between;  // what happens between the check and the open
    const char* Read;     // the bytes the open file holds; null: 11010 raised
    bool Marked = false;  // opened read-only, marked so
  };
  const TCase cases[] = {
      {"nothing", "found"},
      {"renamed", "found"},    // opened under its new spelling
      {"folder", "found"},     // likewise; the old name is now a folder
      {"removed", nullptr},
      {"exact", "found"},      // a file of the exact spelling made meanwhile is not the one found
      {"marked", "found", true},            // made read-only meanwhile
      {"renamed, marked", "found", true},   // under its new spelling
  };
  TChangeAfterStat fs;
  fs.Path = first;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Between);
    for (const std::string& path : {first, second, exact}) std::filesystem::remove_all(path);
    std::ofstream(first) << "found";
    const std::string between = c.Between;
    fs.Change = [&] {
      const bool renamed = between.rfind("renamed", 0) == 0;
      if (renamed || between == "folder") std::filesystem::rename(first, second);
      if (between == "folder") std::filesystem::create_directory(first);
      if (between == "removed") std::filesystem::remove(first);
      if (between == "exact") std::ofstream(exact) << "other";
      if (c.Marked) {
        ASSERT_EQ(::chmod((renamed ? second : first).c_str(), 0444), 0);
      }
    };
    os::TFileSystem* previous = os::SetFileSystem(&fs);
    TEngineFile file;
    file.SetFileName(asked);
    const TEngineErrorCode raised = Raised([&] { file.OpenFile(); });
    os::SetFileSystem(previous);
    EXPECT_EQ(fs.Change, nullptr) << "the change ran";
    if (c.Read == nullptr) {
      EXPECT_EQ(raised, TARVEL_OSENOENT);
      EXPECT_FALSE(file.IsOpen());
      continue;
    }
    ASSERT_EQ(raised, 0);
    char bytes[8] = {};
    EXPECT_EQ(file.Read(bytes, 8, true), 5);
    EXPECT_EQ(std::string(bytes), c.Read);
    EXPECT_EQ(file.MarkedReadOnly(), c.Marked);
    EXPECT_EQ(file.ReadOnly(), c.Marked);
    file.CloseFile();
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// Counts the stats of one path and of open descriptors.
class TCountStats : public os::TFileSystem {
 public:
  std::string Path;
  int PathStats = 0;
  int DescriptorStats = 0;
  int Stat(const char* p, struct stat* st) override {
    if (Path == p) ++PathStats;
    return os::DefaultFileSystem().Stat(p, st);
  }
  int FStat(int fd, struct stat* st) override {
    ++DescriptorStats;
    return os::DefaultFileSystem().FStat(fd, st);
  }
};

// The first open of a file stats the file it finds twice: once to find it
// (the check of existence) and once to see that it still names a file and
// read its read-only mark; its descriptor once, for the kind of file. A
// close stats nothing when the open read nothing.
TEST(EngineFileOpen, StatsTheFileItFindsTwiceAndItsDescriptorOnce) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::string base = root && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  std::string templ = base + "/openstats-XXXXXX";
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  const std::string folder = templ, onDisk = folder + "/orders.dat";
  std::ofstream(onDisk) << "found";
  struct TCase {
    const char* Asked;
    int PathStats;
  };
  const TCase cases[] = {
      {"orders.dat", 2},  // spelt as on disk: the look-up's stat finds it
      {"Orders.DAT", 2},  // spelt otherwise: found in a listing, then stat'ed
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Asked);
    std::string asked;
    ASSERT_TRUE(os::PathTextFromNative(folder + "/" + c.Asked, asked));
    TCountStats fs;
    fs.Path = onDisk;
    os::TFileSystem* previous = os::SetFileSystem(&fs);
    TEngineFile file;
    file.SetFileName(asked);
    const TEngineErrorCode raised = Raised([&] { file.OpenFile(); });
    const int openPathStats = fs.PathStats, openDescriptorStats = fs.DescriptorStats;
    file.CloseFile();
    os::SetFileSystem(previous);
    ASSERT_EQ(raised, 0);
    EXPECT_EQ(openPathStats, c.PathStats);
    EXPECT_EQ(openDescriptorStats, 1);
    EXPECT_EQ(fs.PathStats, openPathStats) << "the close stats the path";
    EXPECT_EQ(fs.DescriptorStats, openDescriptorStats) << "the close stats the descriptor";
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace tarvel
