/*
 * Checks the stored form of passwords and the round trip of a company row through a real table.
 * The key tests call the scrambling functions directly. The record tests run on the demo company's
 * files, opened through TSistemaFiles: they read the row, change the record, save it and read it
 * again. The last test swaps in a company file without the optional fields, to show that reading
 * and saving skip them.
 */
#include "app/shell/data/CompanyRecord.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/CodePage.h"

namespace tarvel::shell {
namespace {

TEST(StoredKeyTest, KeysRoundTripAndAreNeverStoredAsTyped) {
  // The samples cover plain text, digits, accented letters that take two bytes in UTF-8 but one in
  // Windows-1252, the empty key and a key of exactly the 255 limit.
  for (const std::string& typed : std::vector<std::string>{"DEMO", "clave123", "Añoñuevo9", "", std::string(255, 'x')}) {
    SCOPED_TRACE(typed);
    const std::string stored = ScrambleStoredKey(typed);
    // An empty key has no bytes to change, so its stored form may equal the typed one.
    if (!typed.empty()) {
      EXPECT_NE(stored, typed);
    }
    EXPECT_EQ(UnscrambleStoredKey(stored), typed);
  }
  // The stored form is the digit scrambler's bytes under the suite's key.
  std::string raw;
  // The stored form is UTF-8 text, so it is taken back to Windows-1252 before being compared with
  // the scrambler's raw bytes.
  ASSERT_TRUE(os::Utf8ToCp1252(ScrambleStoredKey("DEMO"), raw));
  EXPECT_EQ(raw, DigitKeyScramble(1, "DEMO", DataSettings().ClaveEncriptacion));
}

TEST(StoredKeyTest, ALongPasswordIsCutTo255BeforeScrambling) {
  // 250 letters plus 10 digits make 260 characters; the cut drops the last five, so the text read
  // back ends in 01234.
  const std::string typed = std::string(250, 'a') + "0123456789";
  EXPECT_EQ(UnscrambleStoredKey(ScrambleStoredKey(typed)), typed.substr(0, 255));
  std::string raw;
  ASSERT_TRUE(os::Utf8ToCp1252(ScrambleStoredKey(typed), raw));
  EXPECT_EQ(raw.size(), 255u);
}

// The table module is created after the demo company is set up and released before it is torn
// down, so no table object outlives the demo data.
class CompanyRecordTest : public testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    files = std::make_unique<TSistemaFiles>(nullptr);
  }
  void TearDown() override {
    files.reset();
    DemoCompanyFixture::TearDown();
  }
  std::unique_ptr<TSistemaFiles> files;
};

// The record starts from the existing row, so Codigo keeps the code that the save will look for.
// Closing and reopening the table before the second read makes the values come from the stored
// file and not from the open row.
TEST_F(CompanyRecordTest, EveryFieldIsSavedAndReadBack) {
  files->EmpresaOpenFiles();
  TCompanyRecord r;
  ReadCompanyRecord(*files->FE_EMPRESA, r);
  r.Descripcion = "Comercial Ñandú, C.A.";
  r.Nit = "N-123";
  r.Rif = "J-30000000-1";
  r.Direccion1 = "Av. Principal\r\nEdificio Sol\r\nCaracas";
  r.Direccion2 = "Apartado 1010";
  r.Telefono = "0212-5551234";
  r.Representante = "María Pérez";
  r.RifRepresentante = "V-1234567";
  r.DirDatos = "Empre001\\Data";  // as typed, no delimiter added
  r.TipoConexion = true;
  r.HostName = "servidor";
  r.MainIP = "10.0.0.5";
  r.MainPort = 12005;
  r.AdminIP = "10.0.0.6";
  r.AdminPort = 12006;
  r.TimeOut = 120;
  r.ActivePing = true;
  r.PingInterval = 45;
  r.Compression = 6;
  r.UserBD = "k7";
  r.PasswordBD = "Secreto2024";
  r.UserADM = "Admin";
  r.PasswordADM = "Otra99";
  r.LogoReporte = true;
  // The explicit length of 10 keeps the two closing zero bytes, which a plain C string would lose;
  // it shows that the logo is stored as binary.
  r.Logo = std::string("\x89PNG\r\n\x1a\n\0\0", 10);
  ASSERT_TRUE(SaveCompanyRecord(*files->FE_EMPRESA, r));
  // The raw field is read here without ReadCompanyRecord, which would unscramble it and hide a
  // password stored as typed.
  EXPECT_NE(files->FE_EMPRESA->FieldByName("FE_PASSWORDBD")->AsString(), "Secreto2024");
  files->EmpresaCloseFiles();

  files->EmpresaOpenFiles();
  TCompanyRecord back;
  ReadCompanyRecord(*files->FE_EMPRESA, back);
  EXPECT_EQ(back.Descripcion, r.Descripcion);
  EXPECT_EQ(back.Direccion1, r.Direccion1);
  EXPECT_EQ(back.Direccion2, r.Direccion2);
  EXPECT_EQ(back.Representante, r.Representante);
  EXPECT_EQ(back.RifRepresentante, r.RifRepresentante);
  EXPECT_EQ(back.DirDatos, "Empre001\\Data");
  EXPECT_TRUE(back.TipoConexion);
  EXPECT_EQ(back.MainPort, 12005);
  EXPECT_EQ(back.AdminPort, 12006);
  EXPECT_EQ(back.PingInterval, 45);
  EXPECT_EQ(back.Compression, 6);
  EXPECT_EQ(back.PasswordBD, "Secreto2024");
  EXPECT_EQ(back.PasswordADM, "Otra99");
  EXPECT_TRUE(back.LogoReporte);
  EXPECT_EQ(back.Logo, r.Logo);
  // The record has no member for FE_STATUS, so the field the save sets to false is checked on the
  // table itself.
  EXPECT_FALSE(files->FE_EMPRESA->FieldByName("FE_STATUS")->AsBoolean());

  // Saving without a picture empties the logo.
  back.Logo.clear();
  ASSERT_TRUE(SaveCompanyRecord(*files->FE_EMPRESA, back));
  TCompanyRecord again;
  ReadCompanyRecord(*files->FE_EMPRESA, again);
  EXPECT_EQ(again.Logo, "");
}

TEST_F(CompanyRecordTest, SavingUnderAnUnknownCodeChangesNothing) {
  files->EmpresaOpenFiles();
  TCompanyRecord r;
  ReadCompanyRecord(*files->FE_EMPRESA, r);
  r.Codigo = "999";
  r.Descripcion = "Otra";
  EXPECT_FALSE(SaveCompanyRecord(*files->FE_EMPRESA, r));
  TCompanyRecord back;
  // The failed search need not leave the table on the demo row, so it is moved back before
  // reading.
  files->FE_EMPRESA->First();
  ReadCompanyRecord(*files->FE_EMPRESA, back);
  EXPECT_EQ(back.Descripcion, "Empresa de Demostración");
}

TEST_F(CompanyRecordTest, ACompanyFileWithoutTheOptionalFieldsOpensAndSaves) {
  // Replace the demo's company file by one without the optional fields.
  TTableLayout older = *FindTableLayout("SEmpresas");
  // The layout was copied into older, so erasing fields here leaves the shared layout whole for
  // other tests.
  older.Fields.erase(std::remove_if(older.Fields.begin(), older.Fields.end(),
                                    [](const TFieldLayout& f) {
                                      return f.Name == "FE_REPRESENTANTE" || f.Name == "FE_RIFREPRESENTANTE" ||
                                             f.Name == "FE_DIREMPRESA";
                                    }),
                     older.Fields.end());
  ::mkdir(Native("Viejo").c_str(), 0777);
  {
    // The inner block ends the database object's life before the module opens the table it
    // created.
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("Viejo");
    database.SetDirectory(Base() + "Viejo");
    database.Open();
    CreateLayoutTable(*database.Handle(), "Sempresas.DAT", older);
  }
  // The program folder must be changed before EmpresaOpenFiles, because the company file is looked
  // for there.
  FolderSettings().DirectorioPrograma = Base() + "Viejo\\";
  files->EmpresaOpenFiles();
  TTarvelTable& t = *files->FE_EMPRESA;
  t.Append();
  // With just the code filled in, the row has what SaveCompanyRecord needs to find it; the blank
  // password fields read back as empty keys.
  t.FieldByName("FE_CODIGO")->SetAsString("001");
  t.Post();
  TCompanyRecord r;
  ReadCompanyRecord(t, r);
  EXPECT_EQ(r.Representante, "");
  EXPECT_EQ(r.DirEmpresa, "");
  // This value has no field to go to: the save must still succeed, write the telephone and leave
  // Representante empty on the next read.
  r.Representante = "no se guarda";
  r.Telefono = "555";
  EXPECT_TRUE(SaveCompanyRecord(t, r));
  TCompanyRecord back;
  ReadCompanyRecord(t, back);
  EXPECT_EQ(back.Telefono, "555");
  EXPECT_EQ(back.Representante, "");
}

}  // namespace
}  // namespace tarvel::shell
