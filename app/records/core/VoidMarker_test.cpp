/*
 * Checks the redo list and its text on their own, then a real void killed at chosen file writes.
 * For the latter the fixture moves the history tables to a second folder and keeps a pristine copy
 * of both. Each round restores that copy, voids the document in a child process that dies at a
 * given write, lets FinishLeftVoids settle what is left, and compares a dump of the tables with
 * the dumps taken before and after an undisturbed void. The engine has to be closed whenever files
 * are moved or restored.
 */
#include "app/records/core/VoidMarker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/records/core/DemoOperations.h"
#include "app/records/core/DocumentActions.h"
#include "app/records/core/OperationFixture_testutil.h"
#include "app/records/core/OperationRules.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/database/DataTable_testutil.h"
#include "platform/data/Fields.h"
#include "platform/os/FileOps.h"

namespace tarvel::records {
namespace {

using data::TVariant;

// The entry for ITEM02 stands between the two for ITEM01, so the match must be found by searching
// the list and not just by looking at the last entry.
TEST(VoidRedoTest, AFieldWrittenTwiceKeepsItsFirstValueBeforeAndItsLastAfter) {
  TVoidRedo redo;
  redo.Record({"SFixed", true, "", {TVariant("B"), TVariant("ITEM01")}, "", 0, "FX_EXISTENCIA", 100, 106});
  redo.Record({"SFixed", true, "", {TVariant("B"), TVariant("ITEM02")}, "", 0, "FX_EXISTENCIA", 7, 8});
  redo.Record({"SFixed", true, "", {TVariant("B"), TVariant("ITEM01")}, "", 0, "FX_EXISTENCIA", 106, 112.5});
  ASSERT_EQ(redo.Entries().size(), 2u);
  EXPECT_EQ(redo.Entries()[0].Before, 100);
  EXPECT_EQ(redo.Entries()[0].After, 112.5);
}

// The entries cover what could go wrong in the text: integer and text keys, a tab and a backslash
// inside a key, an entry without keys, a letter outside ASCII, a fraction and a negative number.
TEST(VoidRedoTest, TheMarkersTextReadsBackAndAnythingElseIsRefused) {
  TVoidRedo redo;
  redo.Record({"Sseriales", true, "FS_KEYSERIAL", {TVariant(9), TVariant("SER\t01\\x"), TVariant("S-1")},
               "FS_AUTOINCREMENT", 17, "FS_TIPO", 3, 2});
  redo.Record({"SSistema", false, "", {}, "", 0, "NO_DESCARGOS", 41, 42});
  redo.Record({"SFixed", true, "", {TVariant("B"), TVariant("Ñ01")}, "", 0, "FX_EXISTENCIA", 0.1, -2.75});
  const std::string text = redo.Encode(1234);
  std::int32_t number = 0;
  TVoidRedo back;
  ASSERT_TRUE(TVoidRedo::Decode(text, number, back));
  EXPECT_EQ(number, 1234);
  ASSERT_EQ(back.Entries().size(), 3u);
  // Encoding again compares the fields that aren't checked one by one below.
  EXPECT_EQ(back.Encode(1234), text);
  const TVoidRedoEntry& s = back.Entries()[0];
  EXPECT_EQ(s.Key[0].AsInteger(), 9);
  EXPECT_EQ(s.Key[1].AsString(), "SER\t01\\x");
  EXPECT_EQ(s.RowValue, 17);
  EXPECT_TRUE(back.Entries()[1].Key.empty());
  // Exact equality is meant here: the number is written so that it reads back as the same double.
  EXPECT_EQ(back.Entries()[2].Before, 0.1);
  EXPECT_EQ(back.Entries()[2].After, -2.75);
  // Drops the last four characters, FIN and its line break, so the entries are whole but the
  // closing line is missing.
  const std::string cut = text.substr(0, text.size() - 4);
  // In turn: no text at all, another first line, no closing line, and an operation number that is
  // not a number.
  for (const std::string& bad : {std::string(), std::string("otro\n1\nFIN\n"), cut,
                                 text.substr(0, text.find('\n') + 1) + "x\nFIN\n"})
    EXPECT_FALSE(TVoidRedo::Decode(bad, number, back)) << bad;
}

// The demo company with the tables a void writes in the history database
// moved to a folder of their own, so that a void ends with two commits.
class VoidAcrossTwoFoldersTest : public testing::OperationFixture {
 protected:
  static constexpr const char* kHistoryFolder = "Empre001\\Historia\\";
  // Used both to pick the files to move and to dump the tables, so a table added here is covered
  // by both.
  static constexpr const char* kHistoryTables[] = {"SOperacionInv", "SDetalleVenta", "SDetalleInv",
                                                   "SDetallePartes", "Scuentasxcobrar", "SinvDep"};
  static constexpr const char* kDataTables[] = {"SFixed", "Sseriales", "SSistema"};

  // The order matters: the engine lets go of the files, the tables move, the setting points to
  // their new folder, and only then is the pristine copy taken.
  void SetUp() override {
    OperationFixture::SetUp();
    CloseEngine();
    const std::filesystem::path data = Native(shell::FolderSettings().DirectorioDatos);
    const std::filesystem::path history = Native(kHistoryFolder);
    std::filesystem::create_directories(history);
    for (const auto& e : std::filesystem::directory_iterator(data)) {
      // Compared without the extension, so each file that shares a table's name moves with it.
      const std::string stem = e.path().stem().string();
      for (const char* t : kHistoryTables)
        if (stem == t) std::filesystem::rename(e.path(), history / e.path().filename());
    }
    shell::FolderSettings().DirectorioTablasHistoria = kHistoryFolder;
    pristine = std::filesystem::path(folder.Path()) / "pristine";
    std::filesystem::create_directories(pristine);
    std::filesystem::copy(data, pristine / "Data", std::filesystem::copy_options::recursive);
    std::filesystem::copy(history, pristine / "Historia", std::filesystem::copy_options::recursive);
    number = DemoDocumentNumber("NE000001");  // stock, a compound item and serials
  }

  // The connection goes before the engine instance is switched off. OpenEngine makes a new one, so
  // the two are used in pairs.
  void CloseEngine() {
    sistema.reset();
    GetEngineInstance()->SetActive(false);
  }
  void OpenEngine() {
    sistema = std::make_unique<shell::TSistemaFiles>(nullptr);
    sistema->Connect(true);
  }
  // Both folders as the pristine copy has them (the engine closed).
  void Restore() {
    for (const char* f : {"Data", "Historia"}) {
      const std::filesystem::path to = Native(std::string("Empre001\\") + f + "\\");
      // Emptied first, because copying alone would leave behind files that a killed void had
      // added, such as its marker.
      std::filesystem::remove_all(to);
      std::filesystem::copy(pristine / f, to, std::filesystem::copy_options::recursive);
    }
  }

  // Every table the void writes, row by row (the engine open).
  std::string DumpBoth() {
    // A table's name stands on a line without a bar, and each field of a row ends with one;
    // Difference tells names from rows by that. The hour is left blank but keeps its bar.
    std::string out;
    auto dump = [&](const std::string& Folder, const char* Table) {
      TTarvelTable t(nullptr);
      t.SetDatabaseName(Base() + Folder);
      t.SetTableName(std::string(Table) + ".DAT");
      t.Open();
      out += std::string(Table) + "\n";
      for (t.First(); !t.Eof(); t.Next()) {
        // the compensating operations' hour is the clock's
        for (int i = 0; i < t.FieldCount(); ++i)
          out += (t.Fields()[i]->FieldName() == "FTI_HORA" ? std::string() : t.Fields()[i]->AsString()) + "|";
        out += "\n";
      }
    };
    for (const char* t : kHistoryTables) dump(kHistoryFolder, t);
    for (const char* t : kDataTables) dump(shell::FolderSettings().DirectorioDatos, t);
    return out;
  }

  // Voids the document in a child process that kills itself at its KillAt-th
  // write (0: never); true when the void ran to its end.
  bool VoidInChild(int KillAt) {
    // The engine is opened inside the child, so the kill takes that engine with it and the test's
    // own process stays usable.
    tarvel::testutil::TChild child([&](tarvel::testutil::TChild&) {
      OpenEngine();
      std::unique_ptr<tarvel::testutil::TKillAtFileWrite> kill;
      // Armed after the engine is open, just as the count in the test starts after OpenEngine;
      // otherwise the KillAt-th write would not be the same write in both.
      if (KillAt > 0) kill = std::make_unique<tarvel::testutil::TKillAtFileWrite>(KillAt);
      TVoidHooks hooks;
      hooks.ConfirmPayments = [](const std::string&) { return true; };
      // Exit code 0 means Done. False from VoidInChild therefore covers a killed child as well as
      // a void that ended with another result.
      return VoidSalesDocument(number, hooks).Result == TDocumentActionResult::Done ? 0 : 1;
    });
    EXPECT_TRUE(child.Started());
    return child.Wait() == 0;
  }

  // The tables of Now that are neither as Before nor as After.
  static std::string Difference(const std::string& Now, const std::string& Before, const std::string& After) {
    auto tables = [](const std::string& Dump) {
      std::map<std::string, std::string> out;
      std::string name;
      std::size_t at = 0;
      while (at < Dump.size()) {
        const std::size_t end = Dump.find('\n', at);
        const std::string line = Dump.substr(at, end - at);
        // When the last line has no line break, this moves to the end of the dump and stops the
        // loop.
        at = end == std::string::npos ? Dump.size() : end + 1;
        if (line.find('|') == std::string::npos) name = line;
        else out[name] += line + "\n";
      }
      return out;
    };
    const auto now = tables(Now), before = tables(Before), after = tables(After);
    std::string out;
    for (const auto& [name, rows] : now)
      out += name + (rows == before.at(name) ? " as before" : "") + (rows == after.at(name) ? " as after" : "") + "\n";
    return out;
  }

  std::filesystem::path pristine;
  int number = 0;
};

// Counts the writes and cuts of files while it lives.
class TCountVoidWrites : public os::TFileSystem {
 public:
  // Takes the place of the file system for the whole process, and the destructor puts the default
  // back, so its scope must enclose just the writes to be counted.
  TCountVoidWrites() { os::SetFileSystem(this); }
  ~TCountVoidWrites() override { os::SetFileSystem(nullptr); }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    // Counted before it is passed on, so a write that fails counts too.
    ++Writes;
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int FTruncate(int fd, off_t length) override {
    ++Writes;
    return os::DefaultFileSystem().FTruncate(fd, length);
  }
  int Writes = 0;
};

TEST_F(VoidAcrossTwoFoldersTest, AVoidKilledAtAnyWriteIsAllBeforeOrAllAfterOnceTheWindowOpens) {
  OpenEngine();
  const std::string before = DumpBoth();
  int writes = 0;
  {
    // Lives only in this block, so the dump and the table opened below add nothing to the count.
    TCountVoidWrites counted;
    TVoidHooks hooks;
    ASSERT_EQ(VoidSalesDocument(number, hooks).Result, TDocumentActionResult::Done);
    writes = counted.Writes;
  }
  EXPECT_FALSE(os::FileExists(VoidMarkerPath(number)));
  const std::string after = DumpBoth();
  {
    TTarvelTable headers(nullptr);
    headers.SetDatabaseName(Base() + kHistoryFolder);
    headers.SetTableName("SOperacionInv.DAT");
    headers.Open();
    // Shows that the void really reached the header in the moved history folder.
    ASSERT_TRUE(headers.FindKey({TVariant(number)}));
    EXPECT_EQ(headers.FieldByName("FTI_STATUS")->AsInteger(), kStatusVoided);
  }
  CloseEngine();
  // If the two dumps were equal, each round would pass as "before" and the loop would prove
  // nothing.
  ASSERT_NE(before, after);
  ASSERT_GT(writes, 20);

  // Every write (long runs) or every fourth and the last: most writes are
  // the commits' (the marker comes at the second or third write), and the
  // data folder's commit alone takes some fifteen.
  const bool everyWrite = std::getenv("TARVEL_LONG_TESTS") != nullptr;
  std::map<std::string, int> outcomes;
  int finishedByMarker = 0;
  for (int k = 1; k <= writes; ++k) {
    // With 22 writes the short run would kill at 1, 5, 9, 13, 17, 21 and 22.
    if (!everyWrite && k % 4 != 1 && k != writes) continue;
    Restore();
    ASSERT_FALSE(VoidInChild(k)) << "not killed at write " << k;
    OpenEngine();
    // The markers found are held only until the end of this statement. Kept in a variable, they
    // would still be open when FinishLeftVoids tries to take them up.
    const bool marked = !LeftVoidMarkers().empty();
    FinishLeftVoids();
    EXPECT_TRUE(LeftVoidMarkers().empty());
    const std::string now = DumpBoth();
    CloseEngine();
    const char* outcome = now == before ? "before" : now == after ? "after" : "mixed";
    ++outcomes[outcome];
    // Counts the rounds where a marker was left and the tables still ended as after the void.
    if (marked && now == after) ++finishedByMarker;
    EXPECT_NE(std::string(outcome), "mixed") << "killed at write " << k << "\n" << Difference(now, before, after);
    // One failure is enough; the later rounds would each cost a restore and a child process.
    if (HasFailure()) break;
  }
  // Both ends must turn up, or the kills all fell on one side of the point where the void takes
  // hold.
  EXPECT_GT(outcomes["before"], 0);
  EXPECT_GT(outcomes["after"], 0);
  // killed between the two commits: the window's opening finished the void
  EXPECT_GT(finishedByMarker, 0);
}

}  // namespace
}  // namespace tarvel::records
