// The copier and the restorer on fake disks of 1,457,664 bytes in drive A:
// (and on plain folders), with a view whose answers change the disk.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/maintenance/core/BackupDisks_testutil.h"
#include "app/maintenance/core/DiskCopier.h"
#include "app/maintenance/core/DiskIdentification.h"
#include "app/maintenance/core/DiskRestorer.h"
#include "app/shell/core/Exceptions.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OSFile.h"
#include "platform/os/SystemInfo.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::maintenance {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Gives each test a source folder, a target folder and a set of fake disks under one temporary
// root. A test scripts a view with the disks to insert and the answers to give, runs the copier or
// the restorer through the helpers, and then compares the folders and what the view was told.
class DiskBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Source());
    fs::create_directories(Target());
    FStartFolder = os::CurrentFolder();
  }
  // Runs after each test, so a copy or restore that changes the current folder of the process
  // fails whichever test it ran in.
  void TearDown() override { EXPECT_EQ(os::CurrentFolder(), FStartFolder) << "the current folder moved"; }

  std::string Source() const { return FRoot / "src"; }
  std::string Target() const { return FRoot / "dst"; }
  // Folder texts as the dialogs hand them over.
  static std::string Text(const std::string& native) { return native + "/"; }

  // Rows of every file of the source, none selected.
  std::vector<TFileRow> SourceRows() const {
    std::vector<TFileRow> rows;
    for (const std::string& n : FolderNames(Source())) rows.push_back({n, false});
    return rows;
  }

  // A backup of every source file to A:.
  void BackUpToDisks(TScriptedView& view, const std::string& identity = "14/12/2026", std::int32_t run = 4711) {
    // The copier sees the fake disks both as its drive service and, through the view, as the disks
    // being inserted. The run number is fixed instead of drawn, so that tests can expect 4711 on
    // every label.
    TDiskCopier copier(view, FDisks);
    copier.DirOrigen = Text(Source());
    copier.DirDestino = "A:\\";
    copier.DirTrabajo = Text(FRoot.Path());
    copier.ArchivosOrigen = SourceRows();
    copier.TodosArchivos = true;
    copier.BorrarDirDestino = true;
    copier.Identificacion = identity;
    copier.DrawRunNumber = [run] { return run; };
    copier.Run();
  }

  // Returns Recuperado, which tells a finished restore from a cancelled one.
  bool RestoreFromDisks(TScriptedView& view) {
    TDiskRestorer restorer(view);
    restorer.DirOrigen = "A:\\";
    restorer.DirDestino = Text(Target());
    restorer.DirTrabajo = Text(FRoot.Path());
    restorer.Run();
    return restorer.Recuperado;
  }

  // Demands the same names in the same spelling and the same bytes, so a file too many in the
  // target, such as a label, fails too. Comparing inside EXPECT_TRUE keeps megabytes of file
  // contents out of a failure's message.
  void ExpectRestoredAsSource() {
    const std::vector<std::string> names = FolderNames(Source());
    ASSERT_EQ(FolderNames(Target()), names);
    for (const std::string& n : names)
      EXPECT_TRUE(ReadWholeFile(Source() + "/" + n) == ReadWholeFile(Target() + "/" + n)) << n;
  }

  // A copy of the source's files to the target folder, every file or the
  // selected rows.
  TDiskCopier FolderCopier(TScriptedView& view, std::vector<TFileRow> rows, IDriveService& drives = SystemDriveService()) {
    // An empty list stands for every file. To choose none, pass rows that are all unselected.
    TDiskCopier copier(view, drives);
    copier.DirOrigen = Text(Source());
    copier.DirDestino = Text(Target());
    copier.DirTrabajo = Text(FRoot.Path());
    // Has to read rows before the next statement moves them away.
    copier.TodosArchivos = rows.empty();
    copier.ArchivosOrigen = rows.empty() ? SourceRows() : std::move(rows);
    return copier;
  }

  // Reads the label from the disk's own folder, whichever disk is in the drive.
  RegIdentificacionDisco Label(int disk) { return ReadIdentificacion(Text(FDisks.Folder(disk))); }

  // FRoot must be declared before FDisks, whose initializer takes its path.
  os::testing::TTestFolder FRoot;
  TFakeDisks FDisks{FRoot.Path()};
  std::string FStartFolder;
};

// The label takes 280 bytes, which leaves 1,457,384 for data on a disk. 2,000,000 bytes therefore
// put 542,616 on disk 2, and 4,000,000 fill two disks and put 1,085,232 on disk 3.
TEST_F(DiskBackup, AFileLargerThanADiskContinuesOnTheNextAndIsRestoredWhole) {
  const struct {
    std::int64_t Size;
    int Disks;
  } cases[] = {{2000000, 2}, {4000000, 3}};
  for (const auto& c : cases) {
    // The second case must not find disks, sources or restored files of the first.
    fs::remove_all(FRoot / "disk1"), fs::remove_all(FRoot / "disk2"), fs::remove_all(FRoot / "disk3");
    fs::remove_all(Source()), fs::create_directories(Source());
    fs::remove_all(Target()), fs::create_directories(Target());
    WritePatternFile(Source() + "/Big.dat", c.Size, 7);
    TScriptedView backup(&FDisks);
    BackUpToDisks(backup);
    EXPECT_EQ(backup.Informations, std::vector<std::string>{"Duplicación de datos terminada."});
    std::int64_t stored = 0;
    for (int d = 1; d <= c.Disks; ++d) {
      EXPECT_EQ(FolderNames(FDisks.Folder(d)), (std::vector<std::string>{"Big.dat", "IdenW.Dis"})) << d;
      const RegIdentificacionDisco label = Label(d);
      EXPECT_EQ(label.NumeroDisco, d);
      EXPECT_EQ(label.UltimoDisco, d == c.Disks) << "disk " << d;
      EXPECT_EQ(label.NumeroArchivos, 1);
      // Each label states the size of the whole backup, not of the part on its disk.
      EXPECT_EQ(label.TotalBytes, c.Size);
      EXPECT_EQ(label.NumeroCorrida, 4711);
      stored += static_cast<std::int64_t>(fs::file_size(FDisks.Folder(d) + "/Big.dat"));
      if (d < c.Disks) {
        EXPECT_EQ(fs::file_size(FDisks.Folder(d) + "/Big.dat") + 280, static_cast<std::uintmax_t>(kDiskBytes))
            << "disk " << d << " is filled to its last byte";
      }
    }
    EXPECT_EQ(stored, c.Size);
    // No further disk may be started once the last byte is stored.
    EXPECT_FALSE(fs::exists(FDisks.Folder(c.Disks + 1)));

    TScriptedView restore(&FDisks);
    EXPECT_TRUE(RestoreFromDisks(restore));
    EXPECT_EQ(restore.Informations, std::vector<std::string>{"Recuperación de datos terminada."});
    ExpectRestoredAsSource();
  }
}

// A later disk that was not erased keeps an earlier backup's files: one
// named as a file of the disk before is not appended to it (nor restored
// over it); the file continued from the disk before still is.
TEST_F(DiskBackup, AnEarlierBackupsFileOnALaterDiskIsNotTakenForTheContinuedFile) {
  WritePatternFile(Source() + "/A.dat", 1000, 3);
  WritePatternFile(Source() + "/Big.dat", 2000000, 7);
  TScriptedView backup(&FDisks);
  BackUpToDisks(backup);
  // Makes sure that A.dat lies whole on disk 1 and is absent from disk 2 before the stale one is
  // planted there.
  ASSERT_EQ(FolderNames(FDisks.Folder(1)), (std::vector<std::string>{"A.dat", "Big.dat", "IdenW.Dis"}));
  ASSERT_EQ(FolderNames(FDisks.Folder(2)), (std::vector<std::string>{"Big.dat", "IdenW.Dis"}));
  const std::string stale = FDisks.Folder(2) + "/A.dat";
  WritePatternFile(stale, 500, 9);
  // Dated a day back, like a file left by an earlier backup. Appending it would make A.dat 1500
  // bytes long, and restoring it over the first would make it 500.
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(24));
  TScriptedView restore(&FDisks);
  EXPECT_TRUE(RestoreFromDisks(restore));
  ExpectRestoredAsSource();
}

// The 80 files hold only 11,160 bytes, so it is the number of files that ends disk 1, not its
// space. The restore then has to join the empty F75.dat of disk 1 with the full one of disk 2.
TEST_F(DiskBackup, SeventyFiveFilesADiskThenTheRest) {
  for (int i = 0; i < 80; ++i) {
    char name[16];
    // Two digits make the order by name the same as the order by number.
    std::snprintf(name, sizeof name, "F%02d.dat", i);
    WritePatternFile(Source() + "/" + name, 100 + i, static_cast<unsigned>(i));
  }
  TScriptedView backup(&FDisks);
  BackUpToDisks(backup);
  std::vector<std::string> first = FolderNames(FDisks.Folder(1));
  ASSERT_EQ(first.size(), 77u);  // 75 files, the 76th empty, IdenW.Dis
  EXPECT_EQ(first[75], "F75.dat");
  EXPECT_EQ(fs::file_size(FDisks.Folder(1) + "/F75.dat"), 0u);
  EXPECT_EQ(fs::file_size(FDisks.Folder(1) + "/F74.dat"), 174u);
  const std::vector<std::string> second = FolderNames(FDisks.Folder(2));
  EXPECT_EQ(second, (std::vector<std::string>{"F75.dat", "F76.dat", "F77.dat", "F78.dat", "F79.dat", "IdenW.Dis"}));
  EXPECT_FALSE(Label(1).UltimoDisco);
  EXPECT_TRUE(Label(2).UltimoDisco);

  TScriptedView restore(&FDisks);
  EXPECT_TRUE(RestoreFromDisks(restore));
  ExpectRestoredAsSource();
}

// The empty B.dat has to arrive as well. A label in the target would show up as an extra name in
// the comparison.
TEST_F(DiskBackup, AFixedFolderGetsNoLabelAndNoDiskPrompt) {
  WritePatternFile(Source() + "/A.dat", 120000, 1);
  WritePatternFile(Source() + "/B.dat", 0, 2);
  TScriptedView view;
  FolderCopier(view, {}).Run();
  EXPECT_TRUE(view.Questions.empty());
  EXPECT_EQ(view.Informations, std::vector<std::string>{"Duplicación de datos terminada."});
  ExpectRestoredAsSource();
}

TEST_F(DiskBackup, TheLabelFileIsCountedButNotCopied) {
  WritePatternFile(Source() + "/A.dat", 10, 1);
  WritePatternFile(Source() + "/IdenW.Dis", 280, 2);
  TScriptedView view;
  TDiskCopier copier = FolderCopier(view, {});
  copier.Run();
  // The totals take in the label file, 10 + 280 = 290 bytes, although only A.dat reaches the
  // target.
  EXPECT_EQ(copier.TotalArchivos, 2);
  EXPECT_EQ(copier.TotalBytes, 290);
  EXPECT_EQ(FolderNames(Target()), std::vector<std::string>{"A.dat"});
}

TEST_F(DiskBackup, OnlyTheSelectedRowsAreCopied) {
  for (const char* n : {"A.dat", "B.dat", "C.dat"}) WritePatternFile(Source() + "/" + n, 10, 1);
  TScriptedView view;
  TDiskCopier copier = FolderCopier(view, {{"A.dat", false}, {"B.dat", true}, {"C.dat", false}});
  copier.Run();
  EXPECT_EQ(copier.TotalArchivos, 1);
  EXPECT_EQ(FolderNames(Target()), std::vector<std::string>{"B.dat"});
  // None chosen: nothing copied, the end still said.
  TScriptedView none;
  // The row list is not empty, so this does not turn into a copy of every file. The target still
  // holds B.dat from the copy before.
  FolderCopier(none, {{"A.dat", false}}).Run();
  EXPECT_EQ(none.Informations, std::vector<std::string>{"Duplicación de datos terminada."});
  EXPECT_EQ(FolderNames(Target()), std::vector<std::string>{"B.dat"});
}

TEST_F(DiskBackup, TheRestoreAsksAgainForAWrongDiskOrOneOfAnotherRun) {
  WritePatternFile(Source() + "/Big.dat", 2000000, 3);
  TScriptedView backup(&FDisks);
  BackUpToDisks(backup);
  // A disk 2 of another run, with the same date.
  fs::create_directories(FDisks.Folder(9));
  // Differs from our disk 2 in the run number alone, so neither date nor disk number can give it
  // away.
  RegIdentificacionDisco foreign = Label(2);
  foreign.NumeroCorrida = 99;
  WriteIdentificacion(Text(FDisks.Folder(9)), foreign);

  TScriptedView restore(&FDisks);
  restore.Inserts = {2, 1, 9, 2};  // disk 2 for disk 1, then disk 1; another run's disk 2, then ours
  EXPECT_TRUE(RestoreFromDisks(restore));
  const std::string ask1 = "Inserte disco No. 1 en la unidad A: \rPresione Cancelar para detener el proceso.";
  const std::string ask2 = "Inserte disco No. 2 en la unidad A: \rPresione Cancelar para detener el proceso.";
  // Both disk numbers are asked for three times, and disk 2 is not asked for until disk 1 has been
  // accepted.
  EXPECT_EQ(restore.Questions, (std::vector<std::string>{ask1, ask1, ask1, ask2, ask2, ask2}));
  ExpectRestoredAsSource();
}

// A file of the current folder whose name differs from a restored one
// only in letter case does not rename the restored file.
TEST_F(DiskBackup, TheCurrentFolderDoesNotSpellTheRestoredNames) {
  WritePatternFile(Source() + "/Big.dat", 10, 1);
  TScriptedView backup(&FDisks);
  BackUpToDisks(backup);
  // Lies in the folder the restorer gets as DirTrabajo. The final comparison minds letter case, so
  // a file restored as big.DAT would fail it.
  WritePatternFile(FRoot.Path() + "/big.DAT", 5, 2);
  TScriptedView restore(&FDisks);
  EXPECT_TRUE(RestoreFromDisks(restore));
  ExpectRestoredAsSource();
}

TEST_F(DiskBackup, ARestoreDiskWithoutLabelIsWarnedAndAskedAgain) {
  WritePatternFile(Source() + "/A.dat", 10, 1);
  TScriptedView backup(&FDisks);
  BackUpToDisks(backup);
  // An empty folder plays the disk without a label. It costs one warning, after which disk 1
  // completes the restore.
  fs::create_directories(FDisks.Folder(5));
  TScriptedView restore(&FDisks);
  restore.Inserts = {5, 1};
  EXPECT_TRUE(RestoreFromDisks(restore));
  EXPECT_EQ(restore.Warnings, std::vector<std::string>{"No se encontraron archivos para recuperar."});
  ExpectRestoredAsSource();
}

// The backup is told to erase its destination disks, yet it must stop at one that it has written
// itself. No ends the backup without the closing message; Yes lets it go on with the next disk
// inserted.
TEST_F(DiskBackup, ADiskOfTheRunningBackupIsNotErasedWithoutAsking) {
  WritePatternFile(Source() + "/Big.dat", 2000000, 3);
  const struct {
    TAnswer Answer;
    bool Finished;
  } cases[] = {{TAnswer::No, false}, {TAnswer::Yes, true}};
  for (const auto& c : cases) {
    // Each case starts with unused disks, since the case before has left its labels on them.
    fs::remove_all(FRoot / "disk1"), fs::remove_all(FRoot / "disk2");
    TScriptedView backup(&FDisks);
    // Disk 1 is put in again when disk 2 is asked for; Yes: then disk 2.
    backup.Inserts = {1, 1, 2};
    backup.YesNo = {c.Answer};
    BackUpToDisks(backup);
    ASSERT_EQ(backup.Questions.size(), 3u);
    EXPECT_EQ(backup.Questions[2], "El disco No. 1 pertenece al respaldo en proceso. Sustituya el disco.");
    // Disk 1 keeps its part of the file and its label.
    EXPECT_EQ(fs::file_size(FDisks.Folder(1) + "/Big.dat"), static_cast<std::uintmax_t>(kDiskBytes - 280));
    EXPECT_EQ(Label(1).NumeroDisco, 1);
    EXPECT_EQ(backup.Informations.size(), c.Finished ? 1u : 0u);
  }
}

TEST_F(DiskBackup, CancelStopsTheBackupSilentlyAndTheRestoreUnfinished) {
  WritePatternFile(Source() + "/Big.dat", 2000000, 3);
  TScriptedView backup(&FDisks);
  // Inserting 0 cancels, here at the prompt for the second disk.
  backup.Inserts = {1, 0};
  BackUpToDisks(backup);
  EXPECT_TRUE(backup.Informations.empty());
  // Disk 1 got its label before the cancel, and that label says more disks follow.
  EXPECT_FALSE(Label(1).UltimoDisco);

  TScriptedView restore(&FDisks);
  // The incomplete disk 1 serves as the source here: it is read, and then disk 2 is refused.
  restore.Inserts = {1, 0};
  EXPECT_FALSE(RestoreFromDisks(restore));
  EXPECT_TRUE(restore.Informations.empty());
  // All or nothing: the disk already read changed nothing.
  EXPECT_FALSE(fs::exists(Target() + "/Big.dat"));
  // The folder beside the target with the ending .recupera must be gone after a cancel too.
  EXPECT_FALSE(fs::exists(Target() + ".recupera"));
}

// Reports the same free space for every path, so a test can set a shortage without filling a
// drive.
class FixedDrive : public IDriveService {
 public:
  std::int64_t Free = 0;
  std::int64_t FreeBytes(const std::string&) override { return Free; }
};

TEST_F(DiskBackup, TooLittleSpaceOnAFixedDriveCopiesNothing) {
  WritePatternFile(Source() + "/A.dat", 1000, 1);
  FixedDrive drive;
  // The file has 1000 bytes. 999 free bytes are too few, and 1000 are refused as well, so an exact
  // fit is not enough.
  for (const std::int64_t free : {std::int64_t{999}, std::int64_t{1000}}) {
    drive.Free = free;
    TScriptedView view;
    TDiskCopier copier = FolderCopier(view, {}, drive);
    ExpectErrorHandles([&] { copier.Run(); }, "Insuficiente espacio en disco [" + std::to_string(free) + "]");
    EXPECT_TRUE(FolderNames(Target()).empty());
  }
}

// Fails every write to a file once Limit bytes were written in all.
class FailingWrites : public os::TFileSystem {
 public:
  std::int64_t Limit = 0, Written = 0;
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    // Written grows only by writes that went through. With Limit 150000 and 140000 written, a
    // write of 20000 fails while a later one of 10000 still passes.
    if (Written + static_cast<std::int64_t>(count) > Limit) {
      errno = EIO;
      return -1;
    }
    Written += static_cast<std::int64_t>(count);
    // Goes to the default file system by name; the installed one is this object, and calling it
    // would recurse.
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
};

TEST_F(DiskBackup, AWriteFailingMidwayStopsTheCopyWithItsMessage) {
  WritePatternFile(Source() + "/A.dat", 300000, 1);
  FailingWrites failing;
  // Half the size of the file, so the failure comes after the copy has begun or at its first
  // write, but never after the last.
  failing.Limit = 150000;
  TScriptedView view;
  TDiskCopier copier = FolderCopier(view, {});
  os::TFileSystem* previous = os::SetFileSystem(&failing);
  ExpectErrorHandles([&] { copier.Run(); }, "Los datos no pueden ser duplicados");
  // Must happen before the test ends, since failing is a local object. The source file was written
  // before the exchange and so does not count towards the limit.
  os::SetFileSystem(previous);
  EXPECT_TRUE(view.Informations.empty());
}

TEST_F(DiskBackup, OneFolderUnderTwoSpellingsIsRefused) {
  WritePatternFile(Source() + "/A.dat", 1000, 1);
  TScriptedView view;
  TDiskCopier copier = FolderCopier(view, {});
  // Spells the source folder with a dot part and in capitals, so comparing the two texts would not
  // show that they are one folder.
  copier.DirDestino = FRoot.Path() + "\\.\\SRC\\";  // the same folder
  ExpectErrorHandles([&] { copier.Run(); }, "Operación no disponible en directorios especificados");
  // The source still has its full length, so it was not opened for writing before the refusal.
  EXPECT_EQ(ReadWholeFile(Source() + "/A.dat").size(), 1000u);
}

TEST_F(DiskBackup, AFileHeldOpenByAnotherProcessIsNotReplaced) {
  // "0.dat" comes first and is free: the refusal leaves it as it was too.
  WritePatternFile(Source() + "/0.dat", 1000, 3);
  WritePatternFile(Target() + "/0.dat", 10, 4);
  WritePatternFile(Source() + "/A.dat", 1000, 1);
  WritePatternFile(Target() + "/A.dat", 10, 2);
  // Two pipes keep the processes in step: ready tells the parent that the file is held, done tells
  // the child to let go.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  // The child leaves through _exit, which skips destructors; otherwise it would remove the test
  // folder that the parent is still using.
  const pid_t child = ::fork();
  if (child == 0) {
    os::TOSFile held;
    const char ok = held.Open(Target() + "/A.dat", false, false, false) ? '1' : '0';
    [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
    char c;
    // Keeps the file open until the parent writes a byte. The child has its own copy of the
    // writing end, so closing the parent's end would not wake it.
    [[maybe_unused]] auto r = ::read(done[0], &c, 1);
    ::_exit(0);
  }
  char ok = 0;
  // Waits until the child has tried to open the file. A '0' ends the test here, as nothing would
  // then be held.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  TScriptedView view;
  TDiskRestorer restorer(view);
  restorer.DirOrigen = Text(Source());
  restorer.DirDestino = Text(Target());
  ExpectErrorHandles([&] { restorer.Run(); }, "Los datos no pueden ser recuperados.");
  // Sent only after the restore has been refused, so the file was held throughout.
  [[maybe_unused]] auto w = ::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Both targets keep their old 10 bytes, though only A.dat was held, and no working file is left
  // beside them.
  EXPECT_EQ(ReadWholeFile(Target() + "/A.dat").size(), 10u);
  EXPECT_EQ(ReadWholeFile(Target() + "/0.dat").size(), 10u);
  EXPECT_EQ(FolderNames(Target()), (std::vector<std::string>{"0.dat", "A.dat"}));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

// Lock files stay out of a backup and out of a restore: the target keeps
// its own.
TEST_F(DiskBackup, LockFilesAreNeitherBackedUpNorRestored) {
  // One lock name is in small letters and one has its ending in capitals; both must be left out.
  WritePatternFile(Source() + "/A.dat", 100, 1);
  WritePatternFile(Source() + "/tarvel.lck", 50, 2);
  WritePatternFile(Source() + "/k7Server.LCK", 50, 3);
  TScriptedView view;
  FolderCopier(view, {}).Run();
  EXPECT_EQ(FolderNames(Target()), std::vector<std::string>{"A.dat"});
  WritePatternFile(Target() + "/tarvel.lck", 20, 4);
  const std::string ownLock = ReadWholeFile(Target() + "/tarvel.lck");
  TDiskRestorer restorer(view);
  restorer.DirOrigen = Text(Source());
  restorer.DirDestino = Text(Target());
  restorer.Run();
  EXPECT_TRUE(restorer.Recuperado);
  EXPECT_EQ(FolderNames(Target()), (std::vector<std::string>{"A.dat", "tarvel.lck"}));
  // The target's lock has 20 bytes and the source's 50, so a copied one would be noticed.
  EXPECT_EQ(ReadWholeFile(Target() + "/tarvel.lck"), ownLock);
}

// Kills the process at its Nth write or hard link of a file.
class TKillAtFileStep : public os::TFileSystem {
 public:
  explicit TKillAtFileStep(int KillAt) : FKillAt(KillAt) { os::SetFileSystem(this); }
  ~TKillAtFileStep() override { os::SetFileSystem(nullptr); }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    Step();
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int Link(const char* from, const char* to) override {
    Step();
    return os::DefaultFileSystem().Link(from, to);
  }

 private:
  void Step() {
    // Leaves before the step is carried out: with KillAt 1 not even the first write happens. Code
    // 100 differs from the codes 0, 3 and 4 that the child uses itself.
    if (++FSteps == FKillAt) ::_exit(100);
  }
  int FKillAt;
  int FSteps = 0;
};

// A restore killed at any write or link (and one let run to its end) leaves
// the target folder whole old or whole new: every restored file new, the
// target's other files and its own lock file as they were.
TEST_F(DiskBackup, ARestoreKilledAtAnyFileLeavesTheFolderWholeOldOrWholeNew) {
  // Source and target overlap in part: A and C are replaced, B, D and E are new, Z exists only in
  // the target, and the lock file exists in both.
  for (int i = 0; i < 5; ++i) WritePatternFile(Source() + "/" + std::string(1, char('A' + i)) + ".dat", 3000 + i, 10 + i);
  WritePatternFile(Source() + "/k7Server.lck", 40, 9);
  using TState = std::map<std::string, std::string>;
  const auto stateOf = [](const std::string& Folder) {
    TState state;
    for (const std::string& n : FolderNames(Folder)) state[n] = ReadWholeFile(Folder + "/" + n);
    return state;
  };
  // Fixed sizes and seeds give the same bytes every round, so one snapshot serves for all
  // comparisons. Only the target is rebuilt; what a killed round left beside it stays for the next
  // one to cope with.
  const auto makeOld = [&] {
    fs::remove_all(Target());
    fs::create_directories(Target());
    WritePatternFile(Target() + "/A.dat", 10, 20);
    WritePatternFile(Target() + "/C.dat", 20, 21);
    WritePatternFile(Target() + "/Z.dat", 30, 22);
    WritePatternFile(Target() + "/k7Server.lck", 8, 23);
  };
  makeOld();
  const TState before = stateOf(Target());
  // The expected result is the old folder with the five source files laid over it, seven files in
  // all, with Z.dat and the target's own lock unchanged.
  TState after = before;
  for (const auto& [name, bytes] : stateOf(Source()))
    if (name != "k7Server.lck") after[name] = bytes;
  int kills = 0;
  // Moves the kill one step later each round and stops at the first round in which the child
  // finishes, that is, when killAt lies beyond its last step.
  for (int killAt = 1; killAt <= 100; ++killAt) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt));
    makeOld();
    const pid_t child = ::fork();
    if (child == 0) {
      TKillAtFileStep killer(killAt);
      TScriptedView view;
      TDiskRestorer restorer(view);
      restorer.DirOrigen = Text(Source());
      restorer.DirDestino = Text(Target());
      try {
        restorer.Run();
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(restorer.Recuperado ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    // Codes 3 (an exception) and 4 (not restored) fail here, so an ordinary failure is not
    // mistaken for a kill.
    ASSERT_TRUE(code == 0 || code == 100) << "exit " << code;
    const TState found = stateOf(Target());
    if (code == 0) {
      EXPECT_TRUE(found == after);
      break;
    }
    ++kills;
    // Either state will do, as the kill may fall before or after the point where the folder
    // changes over; a mixture will not.
    EXPECT_TRUE(found == before || found == after) << "part old, part new";
  }
  EXPECT_GE(kills, 5);  // a write of each restored file at least
  // The next restore clears what a killed one left and finishes.
  TScriptedView view;
  // Runs in the parent, where the default file system is still in place, because each killer was
  // installed only in its child.
  TDiskRestorer restorer(view);
  restorer.DirOrigen = Text(Source());
  restorer.DirDestino = Text(Target());
  restorer.Run();
  EXPECT_TRUE(stateOf(Target()) == after);
  EXPECT_FALSE(fs::exists(Target() + ".recupera"));
}

// B.dat misses the pattern and the label is left behind, so A.Exp arrives alone. A source that is
// a plain folder asks for no disk.
TEST_F(DiskBackup, TheRestoreFromAFolderTakesThePatternAndLeavesTheLabel) {
  WritePatternFile(Source() + "/A.Exp", 10, 1);
  WritePatternFile(Source() + "/B.dat", 10, 2);
  WritePatternFile(Source() + "/IdenW.Dis", 280, 3);
  TScriptedView view;
  TDiskRestorer restorer(view);
  restorer.Patron = "*.Exp";
  restorer.DirOrigen = Text(Source());
  restorer.DirDestino = Text(Target());
  restorer.Run();
  EXPECT_TRUE(restorer.Recuperado);
  EXPECT_TRUE(view.Questions.empty());
  EXPECT_EQ(FolderNames(Target()), std::vector<std::string>{"A.Exp"});
}

}  // namespace
}  // namespace tarvel::maintenance
