// The document-type mapping file: its lines byte for byte, reading the
// positions back, and a write that fails halfway.

#include "app/maintenance/core/DocumentTypes.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "app/shell/core/Exceptions.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::maintenance {
namespace {

// Positions count from 1 here: 1 is CD, 2 is CV and 3 is CC.
const std::vector<TNodoDocumento> kMappingTypes = {
    {"CD", "Comprobante de Diario"}, {"CV", "Comprobante de Ventas"}, {"CC", "Comprobante de Compras"}};

// Covers both forms of a line: a position above 0 carries the code found at that place, while 0
// and -1 share <NONE> and differ in the number alone.
TEST(DocumentTypes, TheLineOfAList) {
  struct TCase {
    const char* List;
    int Position;
    const char* Line;
  } cases[] = {
      {"DbCompra", 3, "DbCompra<CC>,3"},
      {"DbCargos", 1, "DbCargos<CD>,1"},
      {"DbVentas", 0, "DbVentas<NONE>,0"},
      {"DbCheques", -1, "DbCheques<NONE>,-1"},
  };
  for (const TCase& c : cases) EXPECT_EQ(DocumentMappingLine(c.List, c.Position, kMappingTypes), c.Line) << c.List;
}

// The expected text is built separately from DocumentMappingLine, so a change of order, code or
// line end shows up. Reading the file back must then give the same vector, -1 included.
TEST(DocumentTypes, TheFileHoldsOneLinePerListInComponentOrder) {
  os::testing::TTestFolder folder;
  std::vector<int> positions(kDocumentListCount, 0);
  positions[4] = 3;   // DbCompra
  positions[6] = 2;   // DbVentas
  positions[26] = -1; // DbNCreditos: nothing chosen
  WriteDocumentMapping(folder / "k7Documentos.CFG", positions, kMappingTypes);
  std::string expected;
  for (int i = 0; i < kDocumentListCount; ++i) {
    const std::string name = kDocumentLists[static_cast<std::size_t>(i)];
    if (i == 4) expected += name + "<CC>,3\r\n";
    else if (i == 6) expected += name + "<CV>,2\r\n";
    else if (i == 26) expected += name + "<NONE>,-1\r\n";
    else expected += name + "<NONE>,0\r\n";
  }
  EXPECT_EQ(folder.ReadFile("k7Documentos.CFG"), expected);
  EXPECT_EQ(ReadDocumentMapping(folder / "k7Documentos.CFG"), positions);
}

TEST(DocumentTypes, ReadingTakesTheFirstLineOfEachListAndItsNumberOnly) {
  os::testing::TTestFolder folder;
  // LF line ends, a code that no longer matches, a repeated list, blanks
  // round the number; the lists without a line take 0.
  folder.WriteFile("map.CFG", "DbCompra<XX>, 2 \nDbCompra<CC>,3\nDbVentas<NONE>,0\r\nDbNCreditos<CD>,1\n");
  const std::vector<int> positions = ReadDocumentMapping(folder / "map.CFG");
  std::vector<int> expected(kDocumentListCount, 0);
  // DbCompra keeps 2 from its first line, with the blanks trimmed and the unknown code XX ignored;
  // the later line with 3 has no effect.
  expected[4] = 2;
  expected[26] = 1;
  EXPECT_EQ(positions, expected);
  // A missing file: every list at "<Ninguno>".
  EXPECT_EQ(ReadDocumentMapping(folder / "none.CFG"), std::vector<int>(kDocumentListCount, 0));
  // A position that is not a number ends the load.
  for (const char* bad : {"DbCargos<CD>,uno\n", "DbCargos<CD>,+-5\n", "DbCargos<CD>,+\n", "DbCargos<CD>,--1\n",
                          "DbCargos<CD>,1 2\n", "DbCargos<CD>,99999999999\n"}) {
    // Each text breaks the number in its own way: letters, two signs, a sign alone, two numbers,
    // and a value beyond the range of int.
    folder.WriteFile("bad.CFG", bad);
    EXPECT_THROW(ReadDocumentMapping(folder / "bad.CFG"), shell::EConvertError) << bad;
  }
  // One plus or one minus before the digits is accepted, unlike the doubled signs above.
  folder.WriteFile("signed.CFG", "DbCargos<CD>,+5\nDbDescargos<NONE>,-1\n");
  std::vector<int> signedPositions(kDocumentListCount, 0);
  signedPositions[0] = 5;
  signedPositions[1] = -1;
  EXPECT_EQ(ReadDocumentMapping(folder / "signed.CFG"), signedPositions);
}

// The file system refuses every write from the Nth on, as a full disk.
class TMappingFailingWrites : public os::TFileSystem {
 public:
  // Installs itself on construction and puts the previous file system back on destruction, so the
  // refusal lasts as long as the object's block. FWrites is declared before FPrevious and is
  // therefore already 0 when the installation happens.
  explicit TMappingFailingWrites(int FailAt) : FFailAt(FailAt), FPrevious(os::SetFileSystem(this)) {}
  ~TMappingFailingWrites() override { os::SetFileSystem(FPrevious); }
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override {
    // The count is raised before the comparison: with FailAt 13, twelve writes pass and the
    // thirteenth is refused, as are those after it.
    if (++FWrites >= FFailAt) {
      errno = ENOSPC;
      return -1;
    }
    return os::DefaultFileSystem().PWrite(fd, buffer, count, offset);
  }

 private:
  int FFailAt;
  int FWrites = 0;
  os::TFileSystem* FPrevious;
};

TEST(DocumentTypes, AWriteFailingHalfwayLeavesTheOldFileWhole) {
  os::testing::TTestFolder folder;
  std::vector<int> old(kDocumentListCount, 1);
  WriteDocumentMapping(folder / "k7Documentos.CFG", old, kMappingTypes);
  const std::string before = folder.ReadFile("k7Documentos.CFG");
  std::vector<int> changed(kDocumentListCount, 2);
  {
    // 27 / 2 is 13, so the failure comes after part of the new file has been written.
    TMappingFailingWrites full(kDocumentListCount / 2);
    EXPECT_THROW(WriteDocumentMapping(folder / "k7Documentos.CFG", changed, kMappingTypes), shell::ErrorHandles);
  }
  EXPECT_EQ(folder.ReadFile("k7Documentos.CFG"), before);
  EXPECT_EQ(ReadDocumentMapping(folder / "k7Documentos.CFG"), old);
  // The temporary file must be gone too: a failed write removes it before throwing.
  EXPECT_FALSE(os::FileExists(folder / "k7Documentos.CFG.nuevo"));
}

}  // namespace
}  // namespace tarvel::maintenance
