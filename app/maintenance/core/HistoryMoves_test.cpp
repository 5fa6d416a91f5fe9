// The history moves on a copy of the demo company: which rows move, how
// the bank transactions are renumbered and relinked, the opening balance,
// the folder numbers; another user holding a live table; a failure forced
// at each step; a process killed at its writes, the window opened again.

#include "app/maintenance/core/HistoryMoves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "app/maintenance/core/DemoHistory.h"
#include "app/maintenance/core/HistoryRules.h"
#include "app/maintenance/core/MaintenanceFixture_testutil.h"
#include "app/shell/core/FolderRoutines.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/KillAtWrite_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {
namespace {

TDateTime Cut() {
  TDateTime d = 0;
  TryEncodeDate(2026, 7, 1, d);
  return d;
}

// Both lists are in alphabetical order, because Serials() sorts what it reads and the tests
// compare the vectors directly.
const std::vector<std::string> kMovedSerials = {"HIST-COMPRADO-ANTES", "HIST-SIN-FECHAS", "HIST-VENDIDO-ANTES"};
const std::vector<std::string> kKeptSerials = {"HIST-COMPRADO-DESPUES", "HIST-DISPONIBLE", "HIST-VENDIDO-DESPUES",
                                               "HIST-VENDIDO-EL-DIA"};

// The state helpers turn tables into text, so a test can compare the company before and after a
// move without depending on record order or on new autoincrement numbers. The movers run on files,
// the connection that comes from the base fixture.
class HistoryMoves : public testing::MaintenanceFixture {
 protected:
  // The HIST- serials of a serials table, sorted.
  std::vector<std::string> Serials(const std::string& Folder = {}) {
    std::vector<std::string> out;
    // Rows answers "NAME=value" parts joined by "|". The prefix "FS_SERIAL=" is 10 characters
    // long, so substr(10) leaves the serial; serials that do not start with "HIST-" are passed
    // over.
    for (const std::string& r : Rows("Sseriales.DAT", {"FS_SERIAL"}, {}, Folder))
      if (r.rfind("FS_SERIAL=HIST-", 0) == 0) out.push_back(r.substr(10));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Everything the bank move may change, as text: the live transactions
  // (without their numbers), their lines by document, the master.
  std::string BankState() {
    std::string s;
    // Maps a live transaction's number to "bank/document". The number changes when a row is
    // written anew, so the text uses this name in its place; that makes a state before and one
    // after a rewrite comparable.
    std::map<std::int32_t, std::string> documents;
    std::vector<std::string> trans;
    {
      TTarvelTable t(nullptr);
      t.SetDatabaseName(DataFolder());
      t.SetTableName("Stransbanco.DAT");
      t.Open();
      for (t.First(); !t.Eof(); t.Next()) {
        documents[t.FieldByName("BASE_AUTOINCREMENT")->AsInteger()] =
            t.FieldByName("FTB_BANCO")->AsString() + "/" + t.FieldByName("FTB_DOCUMENTO")->AsString();
        // The memo goes in as its length, enough to show a BLOB cut short or lost.
        trans.push_back(documents[t.FieldByName("BASE_AUTOINCREMENT")->AsInteger()] + " " +
                        t.FieldByName("FTB_TIPO")->AsString() + " " + t.FieldByName("FTB_MONTO")->AsString() + " " +
                        t.FieldByName("FTB_FECHA")->AsString() + " " +
                        std::to_string(shell::ReadBlob(t, "FTB_MEMODETALLE").size()));
      }
      t.Close();
    }
    std::sort(trans.begin(), trans.end());
    for (const std::string& x : trans) s += x + "\n";
    std::vector<std::string> lines;
    for (const std::string& r : Rows("STransCuentas.DAT", {"FE_TIPO", "FE_OPERACIONAUTOINC", "FE_MONTO"})) {
      // A row such as "FE_TIPO=0|FE_OPERACIONAUTOINC=57|FE_MONTO=5" becomes "FE_TIPO=0
      // bank/document|FE_MONTO=5"; 20 is the length of "FE_OPERACIONAUTOINC=". A line whose number
      // has no transaction gets "?" and so shows up in a comparison.
      const auto a = r.find("FE_OPERACIONAUTOINC=") + 20;
      const std::int32_t n = std::stoi(r.substr(a, r.find('|', a) - a));
      lines.push_back(r.substr(0, r.find('|')) + " " + (documents.count(n) ? documents[n] : "?") + r.substr(r.rfind('|')));
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& x : lines) s += x + "\n";
    for (const std::string& r : Rows("SConciliacion.DAT", {"FAC_BANCO", "FAC_NOOPERACION", "FAC_DIRDATOS"})) s += r + "\n";
    return s;
  }
  // What the history holds after a move into the first period folder:
  // the period table's rows (none when it is not there) and the marker.
  std::string HistoryState(bool Bank) {
    // Looks at folder number 1 only, so tests that use it start from a history without period
    // folders.
    const std::string folder = Bank ? BankHistoryRoot() + "BANCOS_0175HIST0001\\CONCILIACION_1\\"
                                    : SerialHistoryRoot() + "SERIALES_1\\";
    const std::string file = Bank ? "Stransbanco.DAT" : "Sseriales.DAT";
    // A missing table reads "none" and an existing empty one "0", so a table left behind by an
    // undone move shows up as a difference.
    std::string s = "period rows ";
    s += os::FileExists(os::NativePath(folder + file)) ? std::to_string(Count(file, folder)) : "none";
    s += os::FileExists(os::NativePath((Bank ? BankHistoryRoot() : SerialHistoryRoot()) + kMoveMarkerName))
             ? " marker"
             : "";
    return s;
  }
  std::string Root(const std::string& Sub) {
    return shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioHistoria + Sub;
  }
  // The opening row of bank 1: one, of type Tipo, amount Monto, dated.
  void ExpectOpening(int Tipo, Currency Monto, int Year, int Month, int Day) {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(DataFolder());
    t.SetTableName("Stransbanco.DAT");
    t.SetIndexName("FTB_KEYDOCUMENTO");
    t.Open();
    // The range on bank and document holds a single row when the opening was replaced and not
    // added a second time.
    t.SetRange({data::TVariant(kDemoHistBank1), data::TVariant("INICIO")},
               {data::TVariant(kDemoHistBank1), data::TVariant("INICIO")});
    EXPECT_EQ(t.RecordCount(), 1);
    TDateTime date = 0;
    TryEncodeDate(Year, Month, Day, date);
    EXPECT_EQ(t.FieldByName("FTB_TIPO")->AsInteger(), Tipo);
    // Monto is in ten-thousandths, so the callers write 1,802.00 as 18020000.
    EXPECT_EQ(t.FieldByName("FTB_MONTO")->AsCurrency(), Monto);
    EXPECT_EQ(t.FieldByName("FTB_FECHA")->AsDateTime(), date);
    EXPECT_EQ(t.FieldByName("FTB_FECHACONCILIACION")->AsDateTime(), date);
    EXPECT_EQ(t.FieldByName("FTB_STATUS")->AsString(), "X");
    EXPECT_EQ(t.FieldByName("FTB_BENEFICIARIO")->AsString(), "SALDO ANTERIOR");
    EXPECT_EQ(t.FieldByName("FTB_CONCEPTO")->AsString(), "SALDO ANTERIOR");
    t.Close();
  }
  bool FolderThere(const std::string& PathText) { return os::FolderExists(os::NativePath(PathText)); }
  // Holds FileName of the data folder open for exclusive use while alive.
  std::unique_ptr<TTarvelTable> Hold(const std::string& FileName) {
    // A second table object in the same process is enough to make HistOpenExclusive fail, so it
    // stands in for another user.
    auto t = std::make_unique<TTarvelTable>(nullptr);
    t->SetDatabaseName(DataFolder());
    t->SetTableName(FileName);
    t->SetExclusive(true);
    t->Open();
    return t;
  }
};

TEST_F(HistoryMoves, SerialsProcessedBeforeTheCutOffMoveTheOthersStay) {
  // SERIALES_1 exists and is empty, yet its number counts as taken, so the move goes to
  // SERIALES_2.
  shell::CrearDirectorios(SerialHistoryRoot() + "SERIALES_1\\");
  TSerialHistory mover(*files);
  ASSERT_GT(mover.LiveRows(), 0);
  ASSERT_EQ(mover.Historizar(Cut()), TMoveResult::Done);
  EXPECT_EQ(mover.PeriodFolder(), "SERIALES_2\\");
  EXPECT_EQ(Serials(), kKeptSerials);
  EXPECT_EQ(Serials(SerialHistoryRoot() + "SERIALES_2\\"), kMovedSerials);
  EXPECT_FALSE(os::FileExists(os::NativePath(SerialHistoryRoot() + kMoveMarkerName)));
}

TEST_F(HistoryMoves, AnotherUserHoldingTheSerialsChangesNothing) {
  const std::vector<std::string> before = Serials();
  {
    // Held only inside the block: Serials() below opens the same table, and the hold would be in
    // its way.
    auto held = Hold("Sseriales.DAT");
    TSerialHistory mover(*files);
    EXPECT_EQ(mover.Historizar(Cut()), TMoveResult::Busy);
  }
  EXPECT_EQ(Serials(), before);
  EXPECT_FALSE(FolderThere(SerialHistoryRoot()));
  EXPECT_FALSE(shell::DataSettings().AperturaExclusiva);
}

TEST_F(HistoryMoves, BankTransactionsOfTheCheckedReconciliationsMove) {
  const std::string bankRoot = BankHistoryRoot() + "BANCOS_0175HIST0001\\";
  shell::CrearDirectorios(bankRoot + "CONCILIACION_1\\");
  shell::CrearDirectorios(bankRoot + "CONCILIACION_2\\");
  const int before = Count("Stransbanco.DAT");
  TBankHistory mover(*files);
  ASSERT_EQ(mover.Historizar(kDemoHistBank1, {1, 2}), TMoveResult::Done);
  EXPECT_EQ(mover.PeriodFolder(), "BANCOS_0175HIST0001\\CONCILIACION_3\\");
  const std::string period = bankRoot + "CONCILIACION_3\\";

  // The period: the opening row and the eight of reconciliations 1 and 2,
  // the long memo whole, two lines each linked to its new number.
  const std::vector<std::string> moved = Rows("Stransbanco.DAT", {"FTB_DOCUMENTO", "FTB_NUMEROCONCILIACION"}, {}, period);
  EXPECT_EQ(moved.size(), 9u);
  std::set<std::int32_t> numbers;
  std::size_t longest = 0;
  {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(period);
    t.SetTableName("Stransbanco.DAT");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
      numbers.insert(t.FieldByName("BASE_AUTOINCREMENT")->AsInteger());
      longest = std::max(longest, shell::ReadBlob(t, "FTB_MEMODETALLE").size());
    }
  }
  EXPECT_EQ(longest, static_cast<std::size_t>(kDemoHistMemoBytes));
  const std::vector<std::string> lines = Rows("STransCuentas.DAT", {"FE_OPERACIONAUTOINC"}, {}, period);
  // Eight transactions with two lines each make 16; the ninth row, the opening one, has none.
  EXPECT_EQ(lines.size(), 16u);
  for (const std::string& l : lines) EXPECT_TRUE(numbers.count(std::stoi(l.substr(20)))) << l;

  // The live table: other banks whole, bank 1's reconciliation 3 and its
  // unreconciled rows, and the new opening row: +1,000 (the old opening,
  // moved) -100.25 -200.50 +300.75 +401.00 -501.25 -601.50 +701.75
  // +802.00 = 1,802.00, dated the earliest moved date.
  EXPECT_EQ(Count("Stransbanco.DAT"), before - 9 + 1);
  // A positive balance comes back as type 3, which BankRewriteLive reads as an addition (above 1)
  // when the second run picks this row up.
  ExpectOpening(3, 18020000, 2026, 9, 1);
  EXPECT_NE(BankState().find("FAC_BANCO=0175-HIST-0001|FAC_NOOPERACION=1|FAC_DIRDATOS="
                             "CONCILIACIONES\\BANCOS_0175HIST0001\\CONCILIACION_3\\"),
            std::string::npos);

  // A second run: the live opening row counts (+1,802) with reconciliation
  // 3 (-902.25 -1,002.50 +1,102.75 +1,203.00), dated 10/09/2026.
  ASSERT_EQ(mover.Historizar(kDemoHistBank1, {3}), TMoveResult::Done);
  EXPECT_EQ(mover.PeriodFolder(), "BANCOS_0175HIST0001\\CONCILIACION_4\\");
  // 1,802.00 plus a net 401.00 from reconciliation 3 gives 2,203.00. The date is that of
  // reconciliation 3's earliest row; the opening row, edited and not moved, takes no part in the
  // minimum.
  ExpectOpening(3, 22030000, 2026, 9, 10);
}

TEST_F(HistoryMoves, RowsThatStayAreWrittenAnewWithTheirLinesRelinked) {
  std::string before = BankState();
  TBankHistory mover(*files);
  ASSERT_EQ(mover.Historizar(kDemoHistBank2, {1}), TMoveResult::Done);
  // Bank 2's reconciliation 1 (one deposit of 300) is gone; everything else
  // is there with the same lines, whatever its new number.
  std::string after = BankState();
  // The text follows BankState: bank/document, type, amount. Checking that it is there before the
  // move keeps the later absence from passing by a misspelt key.
  const std::string movedRow = std::string(kDemoHistBank2) + "/H2-001 2 300";
  ASSERT_NE(before.find(movedRow), std::string::npos);
  EXPECT_EQ(after.find(movedRow), std::string::npos);
  EXPECT_EQ(after.find(" ?|"), std::string::npos) << after;  // no line lost its transaction
  EXPECT_NE(after.find(std::string(kDemoHistBank2) + "/INICIO 3 300"), std::string::npos) << after;
}

TEST_F(HistoryMoves, AnotherUserHoldingALiveBankTableChangesNothing) {
  const std::string before = BankState();
  // Each file takes its turn, because BankOpenLive opens them one after another: with the third
  // held, the first two are open already and must be closed again.
  for (const char* file : {"Stransbanco.DAT", "STransCuentas.DAT", "SConciliacion.DAT"}) {
    auto held = Hold(file);
    TBankHistory mover(*files);
    EXPECT_EQ(mover.Historizar(kDemoHistBank1, {1}), TMoveResult::Busy) << file;
  }
  EXPECT_EQ(BankState(), before);
  EXPECT_FALSE(FolderThere(BankHistoryRoot() + "BANCOS_0175HIST0001\\CONCILIACION_1\\"));
}

TEST_F(HistoryMoves, AFailureAtAnyStepLeavesEverythingAsBefore) {
  const std::string bankBefore = BankState();
  const std::vector<std::string> serialsBefore = Serials(), allSerials = Rows("Sseriales.DAT", {"FS_SERIAL"});
  // Steps up to "commit live" leave the live side uncommitted, so the answer is Failed. "marker"
  // is not in the list, as a failure there comes after the commit and answers Done.
  for (const char* step : {"folder", "period", "commit period", "live", "commit live"}) {
    SCOPED_TRACE(step);
    TBankHistory bank(*files);
    bank.Hooks.OnStepTest = [step](const std::string& Step) {
      if (Step == step) throw std::runtime_error("forced");
    };
    EXPECT_EQ(bank.Historizar(kDemoHistBank1, {1, 2}), TMoveResult::Failed);
    EXPECT_EQ(BankState(), bankBefore);
    // The folder must be gone each time, or the next round would take number 2 and this check
    // would look at the wrong folder.
    EXPECT_FALSE(FolderThere(BankHistoryRoot() + "BANCOS_0175HIST0001\\CONCILIACION_1\\"));
    TSerialHistory serials(*files);
    serials.Hooks.OnStepTest = bank.Hooks.OnStepTest;
    EXPECT_EQ(serials.Historizar(Cut()), TMoveResult::Failed);
    EXPECT_EQ(Rows("Sseriales.DAT", {"FS_SERIAL"}), allSerials);
    EXPECT_FALSE(FolderThere(SerialHistoryRoot() + "SERIALES_1\\"));
  }
  EXPECT_FALSE(shell::DataSettings().AperturaExclusiva);
  EXPECT_FALSE(os::FileExists(os::NativePath(BankHistoryRoot() + kMoveMarkerName)));
}

// A remote company: the live tables are reached through the server, the
// history folders are the company's own.
TEST_F(HistoryMoves, ARemoteCompanyMovesThroughTheServer) {
  ASSERT_NO_FATAL_FAILURE(ConnectRemote());
  const int before = Count("Stransbanco.DAT");
  {
    TBankHistory bank(*files);
    ASSERT_EQ(bank.Historizar(kDemoHistBank1, {1, 2}), TMoveResult::Done);
    EXPECT_EQ(bank.PeriodFolder(), "BANCOS_0175HIST0001\\CONCILIACION_1\\");
    TSerialHistory serials(*files);
    ASSERT_EQ(serials.Historizar(Cut()), TMoveResult::Done);
    EXPECT_EQ(serials.PeriodFolder(), "SERIALES_1\\");
  }
  Disconnect();
  EXPECT_EQ(Serials(), kKeptSerials);
  EXPECT_EQ(Serials(SerialHistoryRoot() + "SERIALES_1\\"), kMovedSerials);
  const std::string period = BankHistoryRoot() + "BANCOS_0175HIST0001\\CONCILIACION_1\\";
  EXPECT_EQ(Count("Stransbanco.DAT", period), 9);
  EXPECT_EQ(Count("STransCuentas.DAT", period), 16);
  EXPECT_EQ(Count("Stransbanco.DAT"), before - 9 + 1);
  ExpectOpening(3, 18020000, 2026, 9, 1);
  EXPECT_NE(BankState().find("FAC_NOOPERACION=2|FAC_DIRDATOS=CONCILIACIONES\\BANCOS_0175HIST0001\\CONCILIACION_1\\"),
            std::string::npos);
  EXPECT_FALSE(os::FileExists(os::NativePath(BankHistoryRoot() + kMoveMarkerName)));
}

// The files a move writes, saved and put back between the killed runs.
class TSavedFiles {
 public:
  // Matches on the name without extension, ignoring case, so each file that belongs to a table,
  // whatever its extension, is kept whole in memory.
  TSavedFiles(const std::string& Folder, const std::vector<std::string>& Bases) : FFolder(os::NativePath(Folder)) {
    for (const auto& e : std::filesystem::directory_iterator(FFolder))
      for (const std::string& b : Bases)
        if (os::SameNameIgnoringCase(e.path().stem().string(), b)) {
          std::ifstream in(e.path(), std::ios::binary);
          FBytes[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
        }
  }
  // The tables must be closed first, since the files are overwritten under their names. Files that
  // appeared since are left alone; the history folder is removed by the tests themselves.
  void Restore() const {
    for (const auto& [name, bytes] : FBytes) {
      std::ofstream out(FFolder + "/" + name, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }

 private:
  std::string FFolder;
  std::map<std::string, std::string> FBytes;
};

// The file system refuses one step (the Nth write, truncation, flush,
// rename, link or deletion of any file), as a full or failing disk would;
// every other step goes through.
class THistRefusedStep : public os::TFileSystem {
 public:
  // Installs itself for as long as it lives and puts the former file system back in the
  // destructor, so a test keeps it in a block around the move alone.
  explicit THistRefusedStep(int RefuseAt) : FRefuseAt(RefuseAt), FPrevious(os::SetFileSystem(this)) {}
  ~THistRefusedStep() override { os::SetFileSystem(FPrevious); }
  int Steps() const { return FSteps; }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    return Refused(ENOSPC) ? -1 : os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }
  int FTruncate(int fd, off_t length) override {
    return Refused(EIO) ? -1 : os::DefaultFileSystem().FTruncate(fd, length);
  }
  int FSync(int fd) override { return Refused(EIO) ? -1 : os::DefaultFileSystem().FSync(fd); }
  int RenameNoReplace(const char* from, const char* to) override {
    return Refused(EIO) ? -1 : os::DefaultFileSystem().RenameNoReplace(from, to);
  }
  int RenameReplace(const char* from, const char* to) override {
    return Refused(EIO) ? -1 : os::DefaultFileSystem().RenameReplace(from, to);
  }
  int Unlink(const char* path) override { return Refused(EIO) ? -1 : os::DefaultFileSystem().Unlink(path); }
  int Link(const char* from, const char* to) override {
    return Refused(EIO) ? -1 : os::DefaultFileSystem().Link(from, to);
  }
  int LinkDescriptor(int fd, const char* to) override {
    return Refused(EIO) ? -1 : os::DefaultFileSystem().LinkDescriptor(fd, to);
  }

 private:
  // Each overridden call counts one step, whichever kind it is, and just the step numbered
  // FRefuseAt fails, with errno set as a failing system call would. Counting goes on afterwards,
  // so Steps() below FRefuseAt means the refusal was not reached.
  bool Refused(int Error) {
    if (++FSteps != FRefuseAt) return false;
    errno = Error;
    return true;
  }
  int FRefuseAt;
  os::TFileSystem* FPrevious;
  int FSteps = 0;
};

TEST_F(HistoryMoves, AStepTheFileSystemRefusesLeavesEverythingAsBefore) {
  const TSavedFiles saved(DataFolder(), {"Stransbanco", "STransCuentas", "SConciliacion", "Sseriales"});
  // Order matters: the connection goes and the engine is shut down before files are deleted and
  // overwritten, then a new connection opens the restored tables. Done with tables still open, the
  // engine could go on using its older view of them.
  const auto restore = [&] {
    files.reset();
    GetEngineInstance()->SetActive(false);
    std::filesystem::remove_all(
        os::NativePath(shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioHistoria));
    saved.Restore();
    files = std::make_unique<shell::TSistemaFiles>(nullptr);
    files->Connect(true);
  };
  for (bool isBank : {true, false}) {
    // Live tables and history in one text, so a leftover marker or period table counts as a
    // change.
    const auto state = [&] {
      if (isBank) return BankState() + HistoryState(true);
      std::string s;
      for (const std::string& r : Rows("Sseriales.DAT", {"FS_SERIAL"})) s += r + "\n";
      return s + HistoryState(false);
    };
    const std::string before = state();
    const auto move = [&] {
      return isBank ? TBankHistory(*files).Historizar(kDemoHistBank1, {1, 2}) : TSerialHistory(*files).Historizar(Cut());
    };
    // A first run without refusals gives the "after" text that later runs are compared with.
    ASSERT_EQ(move(), TMoveResult::Done);
    const std::string after = state();
    ASSERT_NE(after, before);
    restore();
    int refused = 0;
    bool finished = false;
    // The stride grows by 2, so the refused steps are 1, 2, 5, 10, 17 and so on: dense at the
    // start, thinner later. The loop ends once a run needs fewer steps than refuseAt.
    for (int refuseAt = 1, stride = 1; refuseAt <= 20000 && !finished; refuseAt += stride, stride += 2) {
      SCOPED_TRACE((isBank ? "bank move, step " : "serial move, step ") + std::to_string(refuseAt) + " refused");
      TMoveResult result;
      int steps = 0;
      {
        THistRefusedStep refusing(refuseAt);
        result = move();
        steps = refusing.Steps();
      }
      // Fewer steps than refuseAt means nothing was refused, so this run must give the full
      // result.
      finished = steps < refuseAt;
      if (finished) {
        ASSERT_EQ(result, TMoveResult::Done);
        EXPECT_EQ(state(), after);
        break;
      }
      ++refused;
      if (result != TMoveResult::Done) {
        // Refused before anything changed (Busy) or rolled back at once
        // (Failed): the window has nothing to settle.
        EXPECT_EQ(state(), before);
        // No restore is needed on this way: the state equals before, so the next round can start
        // from it. False from Recover shows that the marker is gone.
        EXPECT_FALSE(isBank ? TBankHistory(*files).Recover() : TSerialHistory(*files).Recover());
        continue;
      }
      // The step refused came once the rows had moved (the marker's
      // removal): the move stands, the window's opening drops the marker.
      ASSERT_EQ(result, TMoveResult::Done);
      // The answer of Recover is not checked, since HistFinish tries the removal a second time and
      // may have dropped the marker already.
      if (isBank)
        TBankHistory(*files).Recover();
      else
        TSerialHistory(*files).Recover();
      EXPECT_EQ(state(), after);
      restore();
    }
    ASSERT_TRUE(finished);
    EXPECT_GT(refused, 5);
    restore();
  }
}

// Kills at these writes (every write with TARVEL_LONG_TESTS) until a run
// finishes; after each, the window's opening settles the move, and the
// tables are all as before or all as after.
std::vector<int> KillPoints() {
  // By default the gaps grow by 6: 1, 2, 9, 22, 41 and so on up to 4000. With TARVEL_LONG_TESTS
  // set, each number from 1 to 4000 is a point.
  std::vector<int> points;
  const bool all = std::getenv("TARVEL_LONG_TESTS") != nullptr;
  for (int n = 1, step = 1; n <= 4000; n += all ? 1 : step, step = all ? 1 : step + 6) points.push_back(n);
  return points;
}

TEST_F(HistoryMoves, AMoveKilledAtAnyWriteIsSettledWhenTheWindowOpensAgain) {
  // The history text is part of both states: before, no period table and no marker; after, the
  // moved rows and no marker. A marker that Recover leaves behind therefore matches neither.
  const std::string bankBefore = BankState() + HistoryState(true);
  std::vector<std::string> serialsBefore = Rows("Sseriales.DAT", {"FS_SERIAL"});
  serialsBefore.push_back(HistoryState(false));
  std::string bankAfter;
  std::vector<std::string> serialsAfter;
  const TSavedFiles saved(DataFolder(), {"Stransbanco", "STransCuentas", "SConciliacion", "Sseriales"});
  {
    TBankHistory bank(*files);
    ASSERT_EQ(bank.Historizar(kDemoHistBank1, {1, 2}), TMoveResult::Done);
    TSerialHistory serials(*files);
    ASSERT_EQ(serials.Historizar(Cut()), TMoveResult::Done);
    bankAfter = BankState() + HistoryState(true);
    serialsAfter = Rows("Sseriales.DAT", {"FS_SERIAL"});
    serialsAfter.push_back(HistoryState(false));
  }
  for (bool isBank : {true, false}) {
    int killed = 0;
    bool finished = false;
    for (int killAt : KillPoints()) {
      SCOPED_TRACE((isBank ? "bank move killed at write " : "serial move killed at write ") + std::to_string(killAt));
      files.reset();
      GetEngineInstance()->SetActive(false);
      std::filesystem::remove_all(os::NativePath(shell::FolderSettings().DirectorioBase +
                                                 shell::FolderSettings().DirectorioHistoria));
      saved.Restore();
      // The child starts from an engine with nothing open, so that it
      // shares no descriptor (and no lock) with this process.
      files.reset();
      GetEngineInstance()->SetActive(false);
      // The child does the move in a process of its own, since the kill ends it. Its exit status
      // tells the parent how it went: 0 for Done, 1 for another answer.
      testutil::TChild child([&](testutil::TChild&) {
        shell::TSistemaFiles own(nullptr);
        own.Connect(true);
        // Set after Connect, so that opening the connection is not part of the counted writes.
        testutil::TKillAtWrite killer(killAt, false, true);
        if (isBank) return TBankHistory(own).Historizar(kDemoHistBank1, {1, 2}) == TMoveResult::Done ? 0 : 1;
        return TSerialHistory(own).Historizar(Cut()) == TMoveResult::Done ? 0 : 1;
      });
      ASSERT_TRUE(child.Started());
      const int status = child.Wait();
      // 0 and 100 are accepted: the first ends the loop below, the second counts as a kill. A 1, a
      // move that answered Busy or Failed, stops the test.
      ASSERT_TRUE(status == 0 || status == 100) << status;
      // The parent opens the company only after the child has ended; Recover then works from what
      // reached the files, as after a real crash.
      files = std::make_unique<shell::TSistemaFiles>(nullptr);
      files->Connect(true);
      if (isBank)
        TBankHistory(*files).Recover();
      else
        TSerialHistory(*files).Recover();
      if (isBank) {
        const std::string state = BankState() + HistoryState(true);
        // Either result is allowed, as the kill may come before or after the period commit; a
        // half-moved mixture is not.
        EXPECT_TRUE(state == bankBefore || state == bankAfter) << state;
      } else {
        std::vector<std::string> state = Rows("Sseriales.DAT", {"FS_SERIAL"});
        state.push_back(HistoryState(false));
        EXPECT_TRUE(state == serialsBefore || state == serialsAfter) << state.back();
      }
      if (status == 0) {
        finished = true;
        break;
      }
      ++killed;
    }
    // At least four kills and one run that finished show that the points reached from the start of
    // the move past its end.
    EXPECT_TRUE(finished);
    EXPECT_GT(killed, 3);
  }
}

}  // namespace
}  // namespace tarvel::maintenance
