/*
 * Tests the listing of print formats against real files in a temporary folder. The fixture points
 * the program-wide FolderSettings at that folder and puts the old settings back afterwards. Header
 * builds the 820-byte file content from a few fields, Write puts such files on disk, and Names
 * turns the resulting list into short texts that show both name and order number. The tests then
 * call LoadPrintFormats with kind numbers and compare those texts, so one comparison checks
 * selection, numbering and sorting together.
 */
#include "app/shell/core/PrintFormats.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::shell {
namespace {

// The header fields a test can vary. The cases fill it by position, so {"A.PFG", 1, false} is an
// inactive format with count 1, and moving a field would change their meaning. Fields left out
// keep the defaults, which describe a format that is listed without ShowAll.
struct TFormatFile {
  std::string Name;
  std::int32_t Count = 1;
  bool Active = true;
  bool Flag542 = false, Flag543 = false;
  std::int32_t Order = 0;
};

std::string Header(const TFormatFile& f) {
  std::string h(kPrintFormatHeaderSize, '\0');
  // The numbers are copied as bytes in the machine's own order. For the order number at 546, which
  // is not a multiple of 4, memcpy also avoids a misaligned write.
  std::memcpy(h.data() + 256, &f.Count, 4);
  h[260] = f.Active ? 1 : 0;
  h[528] = 1;
  h[542] = f.Flag542 ? 1 : 0;
  h[543] = f.Flag543 ? 1 : 0;
  std::memcpy(h.data() + 546, &f.Order, 4);
  // A mark in the last of the 820 bytes; finding it again in a loaded entry shows that the header
  // was read to its end.
  h[819] = 'Z';
  return h;
}

class PrintFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are one object shared by the whole process, so the full copy must be taken
    // before the first change; TearDown writes it back for the tests that follow.
    FSaved = FolderSettings();
    FolderSettings().DirectorioBase = folder.Path() + "\\";
    FolderSettings().DirectorioFormatos = "EMPRE001\\ConfigR\\";
    ::mkdir((folder / "EMPRE001").c_str(), 0755);
    ::mkdir((folder / "EMPRE001/ConfigR").c_str(), 0755);
  }
  void TearDown() override { FolderSettings() = FSaved; }
  // Writes the files into a sub-folder (native, under ConfigR).
  void Write(const std::string& sub, const std::vector<TFormatFile>& files) {
    std::string path = "EMPRE001/ConfigR";
    if (!sub.empty()) {
      std::size_t start = 0;
      while (start < sub.size()) {
        const auto slash = sub.find('/', start);
        // mkdir makes one level at a time, so the path grows part by part: "CuentasXCobrar/Giros"
        // first adds "/CuentasXCobrar", then "/Giros". The last part has no slash after it and
        // ends the loop. An empty sub skips all this and writes straight into ConfigR.
        path += "/" + sub.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        ::mkdir((folder / path).c_str(), 0755);
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
    }
    for (const TFormatFile& f : files) folder.WriteFile(path + "/" + f.Name, Header(f));
  }
  static std::vector<std::string> Names(const TPrintFormatList& l) {
    std::vector<std::string> n;
    // The order number is joined to the name, so "FACTURAS\B.SPR#2" fails on a wrong number as
    // well as on a wrong place in the list.
    for (const auto& e : l) n.push_back(e->Name + "#" + std::to_string(e->Order));
    return n;
  }
  os::testing::TTestFolder folder;
  TFolderSettings FSaved;
};

// Runs each case as kind 11, whose folder is FACTURAS. The position given to an order of 0 counts
// taken files only: with A at count 0 and B at -3, C.pfg gets 1 and not 3.
TEST_F(PrintFormatsTest, WhichFilesAreListedAndInWhatOrder) {
  struct TCase {
    const char* What;
    std::vector<TFormatFile> Files;
    bool ShowAll, OnlyFlagged;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"order 5 and 0: the second gets its running position",
       {{"A.PFG", 1, true, false, false, 5}, {"B.PFG", 1, true, false, false, 0}},
       false, false, {"FACTURAS\\B.SPR#2", "FACTURAS\\A.SPR#5"}},
      {"count 0 never listed, even with ShowAll",
       {{"A.PFG", 0}, {"B.PFG", -3}, {"C.pfg", 2}}, true, false, {"FACTURAS\\C.SPR#1"}},
      {"inactive only with ShowAll",
       {{"A.PFG", 1, false}, {"B.PFG", 1, true}}, false, false, {"FACTURAS\\B.SPR#1"}},
      {"inactive with ShowAll",
       {{"A.PFG", 1, false}, {"B.PFG", 1, true}}, true, false, {"FACTURAS\\A.SPR#1", "FACTURAS\\B.SPR#2"}},
      {"OnlyFlagged needs one of the two selection flags",
       {{"A.PFG", 1, true, false, false}, {"B.PFG", 1, true, true, false}, {"C.PFG", 1, true, false, true}},
       false, true, {"FACTURAS\\B.SPR#1", "FACTURAS\\C.SPR#2"}},
      {"extension in any case; other files ignored",
       {{"a.Pfg"}, {"b.txt"}, {"c.PFGX"}}, false, false, {"FACTURAS\\a.SPR#1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A new folder for each case keeps the files of one case out of the next. It lives only until
    // the end of the loop body, so the base folder must be set again each time round.
    os::testing::TTestFolder fresh;
    FolderSettings().DirectorioBase = fresh.Path() + "\\";
    ::mkdir((fresh / "EMPRE001").c_str(), 0755);
    ::mkdir((fresh / "EMPRE001/ConfigR").c_str(), 0755);
    ::mkdir((fresh / "EMPRE001/ConfigR/FACTURAS").c_str(), 0755);
    for (const TFormatFile& f : c.Files) fresh.WriteFile("EMPRE001/ConfigR/FACTURAS/" + f.Name, Header(f));
    TPrintFormatList list;
    LoadPrintFormats(c.ShowAll, 11, 0, list, c.OnlyFlagged);
    EXPECT_EQ(Names(list), c.Expected);
  }
}

TEST_F(PrintFormatsTest, KindAndSubKindFolders) {
  EXPECT_EQ(PrintFormatFolder(19, 5), "CUENTASXCOBRAR\\GIROS\\");
  EXPECT_EQ(PrintFormatFolder(20, 8), "CUENTASXPAGAR\\CERTIFICADOIVA\\");
  EXPECT_EQ(PrintFormatFolder(28, 2), "ENSAMBLE\\ORDENES\\");
  EXPECT_EQ(PrintFormatFolder(31, 7), "REQUISICIONES\\SOLICITUD\\");
  EXPECT_EQ(PrintFormatFolder(23, 0), "ORDENSERVICIO\\");
  EXPECT_EQ(PrintFormatFolder(19, 9), "");  // sub-kind not in the table
  EXPECT_EQ(PrintFormatFolder(29, 0), "");  // kind not in the table
  // The receivables' bank drafts, on disk in another letter case.
  Write("CuentasXCobrar/Giros", {{"G1.PFG"}});
  Write("", {{"ROOT.PFG"}});
  TPrintFormatList list;
  LoadPrintFormats(false, 19, 5, list, false);
  EXPECT_EQ(Names(list), std::vector<std::string>{"CUENTASXCOBRAR\\GIROS\\G1.SPR#1"});
  // No folder for the kind: the print-format folder itself.
  LoadPrintFormats(false, 99, 0, list, false);
  // The running position starts again with each call: ROOT gets 1 although the list already holds
  // an entry. Both orders are then 1, and the stable sort leaves the earlier entry in front.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"CUENTASXCOBRAR\\GIROS\\G1.SPR#1", "ROOT.SPR#1"}));
  // A missing folder lists nothing.
  LoadPrintFormats(false, 12, 0, list, false);
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(PrintFormatsTest, HeaderCompanionAndSortingAcrossCalls) {
  Write("FACTURAS", {{"F1.PFG", 1, true, false, false, 3}});
  // The name differs from F1.PFG in letter case, and the two lines end differently, one in CR LF
  // and one in LF. The expected result is two lines, with no empty third one after the last line
  // end.
  folder.WriteFile("EMPRE001/ConfigR/FACTURAS/f1.con", "uno\r\ndos\n");
  Write("PEDIDOS", {{"P1.PFG", 1, true, false, false, 1}});
  TPrintFormatList list;
  LoadPrintFormats(false, 11, 0, list, false);
  LoadPrintFormats(false, 10, 0, list, false);
  // The second call sorts the whole list, not just what it added, so P1 with order 1 moves ahead
  // of F1 with order 3. The checks below rely on F1 being at index 1.
  ASSERT_EQ(Names(list), (std::vector<std::string>{"PEDIDOS\\P1.SPR#1", "FACTURAS\\F1.SPR#3"}));
  ASSERT_NE(list[1]->Companion, nullptr);
  EXPECT_EQ(*list[1]->Companion, (std::vector<std::string>{"uno", "dos"}));
  EXPECT_EQ(list[0]->Companion, nullptr);
  EXPECT_EQ(list[1]->Header[819], 'Z');
  EXPECT_TRUE(list[1]->Available());
}

TEST_F(PrintFormatsTest, ReadOnlyFileIsReadAndKeepsItsPermissions) {
  Write("FACTURAS", {{"RO.PFG"}});
  const std::string path = folder / "EMPRE001/ConfigR/FACTURAS/RO.PFG";
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  TPrintFormatList list;
  LoadPrintFormats(false, 11, 0, list, false);
  EXPECT_EQ(list.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries, leaving the permissions to
  // compare.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(PrintFormatsTest, ShortFileRaisesAndKeepsEarlierEntries) {
  Write("FACTURAS", {{"A.PFG"}});
  // 100 bytes are fewer than the 820 of a header. The name B matters too: files are taken in name
  // order, so A is already listed when this one throws.
  folder.WriteFile("EMPRE001/ConfigR/FACTURAS/B.PFG", std::string(100, '\0'));
  TPrintFormatList list;
  EXPECT_THROW(LoadPrintFormats(false, 11, 0, list, false), ErrorHandles);
  EXPECT_EQ(Names(list), std::vector<std::string>{"FACTURAS\\A.SPR#1"});
}

TEST_F(PrintFormatsTest, FreeEmptiesOrFreesTheList) {
  Write("FACTURAS", {{"A.PFG"}});
  auto list = std::make_unique<TPrintFormatList>();
  LoadPrintFormats(false, 11, 0, *list, false);
  // Without freeList the list object stays and can be filled again, as the next load shows.
  FreePrintFormats(list, false);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->empty());
  LoadPrintFormats(false, 11, 0, *list, false);
  EXPECT_EQ(list->size(), 1u);
  FreePrintFormats(list, true);
  EXPECT_EQ(list, nullptr);
  FreePrintFormats(list, true);  // nothing happens for a missing list
}

}  // namespace
}  // namespace tarvel::shell
