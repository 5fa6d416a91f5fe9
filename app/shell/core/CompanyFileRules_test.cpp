/*
 * Checks the company file window's rules as plain functions, mostly through tables of named cases
 * run in one loop, so a failure prints the case's name. The rules cover address splitting, list
 * reselection, protected databases, user entry, folder fields and electronic invoice files. The
 * folder and invoice tests read the program-wide FolderSettings() and take existence from a
 * lambda, so they need no folders on disk. The last test is the exception: it creates real folders
 * under the test temp folder.
 */
#include "app/shell/core/CompanyFileRules.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/FolderRoutines.h"
#include "app/shell/core/ShellSettings.h"

namespace tarvel::shell {
namespace {

using Lines = std::vector<std::string>;

TEST(AddressLinesTest, SplitsWrapsAndLimits) {
  std::string hundred;
  // The letters cycle through the alphabet, so the pieces starting at 43 and 86 begin with
  // different letters ('r' and 'i'), and a character lost or doubled at a wrap changes the
  // comparison.
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  struct Case {
    const char* Name;
    std::string Address;
    Lines Expected;
  };
  // The two ways of splitting have different limits. Text without a CR wraps every 43 characters,
  // so 100 gives 43 + 43 + 14. Text with a CR is split there and not wrapped: 150 characters
  // before a CR become one line cut to 100. LF is dropped in both, and at most five lines are
  // kept.
  const Case cases[] = {
      // No letter is lost: the 44th and 88th characters start lines.
      {"unbroken 100", hundred, {hundred.substr(0, 43), hundred.substr(43, 43), hundred.substr(86, 14)}},
      {"exactly 43", hundred.substr(0, 43), {hundred.substr(0, 43)}},
      {"44 characters", hundred.substr(0, 44), {hundred.substr(0, 43), hundred.substr(43, 1)}},
      {"CR LF lines", "Calle 1\r\nPiso 2\r\nCaracas", {"Calle 1", "Piso 2", "Caracas"}},
      {"LF alone joins", "Calle 1\nPiso 2", {"Calle 1Piso 2"}},
      {"seven lines keep five", "1\r2\r3\r4\r5\r6\r7", {"1", "2", "3", "4", "5"}},
      {"empty lines count", "\r\rC", {"", "", "C"}},
      {"long line cut to 100", std::string(150, 'x') + "\r", {std::string(100, 'x')}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitAddressLines(c.Address), c.Expected) << c.Name;
}

TEST(AddressLinesTest, ReadsAtMost32767Bytes) {
  // A CR beyond the limit is not seen: the text wraps.
  const std::string address = std::string(kAddressReadLimit, 'a') + "\r";
  // Five lines of 43 prove that the CR went unseen; had it been read, the result would be a single
  // line of 100 characters.
  const Lines lines = SplitAddressLines(address);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].size(), 43u);
}

TEST(ReselectTest, FirstByNameOrPositionElseLast) {
  const Lines five{"ANA", "BETO", "CARLOS", "DORA", "EVA"};
  const Lines afterThird{"ANA", "BETO", "DORA", "EVA"};
  struct Case {
    const char* Name;
    Lines List;
    std::string Remembered;
    int Position;
    int Expected;
  };
  // The expected index is the first entry that either has the remembered name or stands at the
  // remembered position. With "beto" and 4, BETO at 1 comes before position 4; with "EVA" and 0,
  // position 0 comes before EVA at 4. With neither found the last entry is taken, and an empty
  // list gives -1.
  const Case cases[] = {
      {"deleting the third of five selects the old fourth", afterThird, "CARLOS", 2, 2},
      {"deleting the last selects the new last", afterThird, "EVA", 4, 3},
      {"a save selects the saved name ignoring case", five, "beto", 4, 1},
      {"the position wins when it comes first", five, "EVA", 0, 0},
      {"unknown name past the end: the last", five, "ZOE", 9, 4},
      {"empty list", {}, "ANA", 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ReselectIndex(c.List, c.Remembered, c.Position), c.Expected) << c.Name;
}

TEST(ProtectedDatabaseTest, ProgramDatabasesInAnyCase) {
  for (const char* name : {"k7DataBase", "K7DATABASE", "k7filecONFIG", "K7hISTORIA", "k7Contabilidad",
                           "K7ANULACIONES", "k7histcaja"})
    EXPECT_TRUE(IsProtectedDatabase(name)) << name;
  // The whole name must match: a longer name such as k7Historia2 or the bare prefix is not
  // protected.
  for (const char* name : {"k7Historia2", "Ventas", "", "k7"}) EXPECT_FALSE(IsProtectedDatabase(name)) << name;
  EXPECT_EQ(ProtectedDatabaseMessage("K7HISTORIA"), "La base de datos <K7HISTORIA> no puede ser removida.");
}

TEST(ServerUserCheckTest, Cases) {
  struct Case {
    const char* Name;
    bool Including;
    std::string User, Password, Confirmation;
    TUserSaveCheck Expected;
  };
  // Only an edited user may leave both password fields empty; a new one needs a password. Blanks
  // are not the same as empty, so three spaces are Incomplete even when editing. A confirmation
  // without a password is also Incomplete, not PasswordMismatch, although the two texts differ.
  const Case cases[] = {
      {"new user complete", true, "ANA", "CLAVE", "CLAVE", TUserSaveCheck::Ok},
      {"new user without password", true, "ANA", "", "", TUserSaveCheck::Incomplete},
      {"blank name", true, "  ", "CLAVE", "CLAVE", TUserSaveCheck::Incomplete},
      {"blank password", false, "ANA", "   ", "   ", TUserSaveCheck::Incomplete},
      {"edited keeps the stored password", false, "ANA", "", "", TUserSaveCheck::Ok},
      {"edited with a new password", false, "ANA", "NUEVA", "NUEVA", TUserSaveCheck::Ok},
      {"confirmation differs", true, "ANA", "CLAVE", "CLAVEX", TUserSaveCheck::PasswordMismatch},
      {"confirmation only", false, "ANA", "", "CLAVE", TUserSaveCheck::Incomplete},
      {"exact comparison", false, "ANA", "Clave", "CLAVE", TUserSaveCheck::PasswordMismatch},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckServerUser(c.Including, c.User, c.Password, c.Confirmation), c.Expected) << c.Name;
}

// FolderSettings() hands out one shared record, so the fixture copies it before each test and puts
// it back afterwards; otherwise folders set here would leak into later tests.
class FolderFieldTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = FolderSettings(); }
  void TearDown() override { FolderSettings() = saved; }
  TFolderSettings saved;
};

TEST_F(FolderFieldTest, RestoresOrEmptiesAndNamesTheTypedText) {
  FolderSettings().DirectorioDatosEmpresa = "Datos\\";
  FolderSettings().DirectorioReportesEmpresa = "Reportes\\";
  // "Reportes\" is left out on purpose: tag 6 then has a company folder that does not exist
  // either, which is the case where the field is emptied instead of restored.
  const std::set<std::string> existing{"Datos\\", "Otra\\"};
  auto exists = [&](const std::string& f) { return existing.count(f) != 0; };
  struct Case {
    const char* Name;
    std::string Typed;
    int Tag;
    std::string Field;
    bool Error;
  };
  const Case cases[] = {
      {"empty passes", "", 1, "", false},
      {"existing passes", "Otra\\", 1, "Otra\\", false},
      {"missing restores the company folder", "Nada\\", 1, "Datos\\", true},
      {"missing company folder too: emptied", "Nada\\", 6, "", true},
      {"unknown tag: emptied", "Nada\\", 9, "", true},
  };
  for (const Case& c : cases) {
    const TFolderCheck check = CheckFolderField(c.Typed, c.Tag, exists);
    EXPECT_EQ(check.FieldText, c.Field) << c.Name;
    EXPECT_EQ(check.Error.has_value(), c.Error) << c.Name;
    if (check.Error) {
      // The message quotes the text as typed, not the folder that replaced it in the field, and
      // carries a CR in the middle.
      EXPECT_EQ(*check.Error, "El directorio especificado como directorio \rde trabajo " + c.Typed + " no existe");
    }
  }
  // The tags of the seven folder fields.
  const TFolderSettings& f = FolderSettings();
  // The array index is the tag, so the order of these entries is the numbering being checked.
  const std::string byTag[] = {f.DirectorioLocalEmpresa,    f.DirectorioDatosEmpresa,   f.DirectorioHistoriaEmpresa,
                               f.DirectorioFormasEmpresa,   f.DirectorioSistemaEmpresa, f.DirectorioFormatosEmpresa,
                               f.DirectorioReportesEmpresa};
  for (int tag = 0; tag < 7; ++tag) EXPECT_EQ(CompanyFolderByTag(tag), byTag[tag]) << tag;
}

TEST_F(FolderFieldTest, ElectronicInvoiceProblemsJoinedByCarriageReturns) {
  FolderSettings().DirectorioDatos = "D\\";
  // Only the full path is accepted, which shows that the bare file name is looked up in "FISCAL\"
  // under DirectorioDatos.
  auto exists = [](const std::string& f) { return f == "D\\FISCAL\\a.cer"; };
  EXPECT_EQ(ElectronicInvoiceProblems("", "", "", "", exists),
            "No existe número de aprobación asignado.\rNo existe el archivo .Cer\rNo existe el archivo .Key\r"
            "No existe clave SAT asignada.");
  EXPECT_EQ(ElectronicInvoiceProblems("1", "a.cer", "b.key", "S", exists), "No existe el archivo .Key");
  // The same file passes for both names, so existence is what counts here, not the extension.
  EXPECT_EQ(ElectronicInvoiceProblems("1", "a.cer", "a.cer", "S", exists), "");
}

TEST(FolderRoutinesTest, CreatesWithParentsAndTellsExistence) {
  // The process id keeps test runs going on at the same time out of each other's folders, and the
  // first check needs a path that does not exist yet.
  const std::string base = ::testing::TempDir() + "folder-routines-" + std::to_string(::getpid());
  const std::string nested = base + "/a/b/c";
  EXPECT_FALSE(ExisteDirectorio(nested));
  EXPECT_FALSE(ExisteDirectorio(""));
  CrearDirectorios(nested);
  EXPECT_TRUE(ExisteDirectorio(nested));
  EXPECT_NO_THROW(CrearDirectorios(nested));
  // A file in the way cannot become a folder.
  FILE* f = std::fopen((base + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_THROW(CrearDirectorios(base + "/file/x"), ErrorHandles);
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace tarvel::shell
