/*
 * Exercises ExportProfile and ImportProfile against a profile table kept on disk: a sample user is
 * exported, the record is found again by name, and its fields are read directly or imported into
 * another user's window record. The fixture holds one open table that its helpers and the tests
 * share, so Find has to position it before an import, which reads the current record. The
 * process-wide date format is fixed around each test because the expiry arrives as text.
 */
#include "app/config/core/Profiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/config/core/UsersTable_testutil.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/data/EngineTables.h"
#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::config {
namespace {

// Adds an open profile table to the users-table fixture. The base supplies the folder, the sample
// users and the menu temp file that the tests pass on.
class ProfilesTest : public testing::UsersTableFixture {
 protected:
  // The base set-up runs first because ProfilePath is built from its folder. The format record is
  // saved before it is changed, so that TearDown can hand the process its former settings back.
  void SetUp() override {
    UsersTableFixture::SetUp();
    FFormats = GetFormatSettings();
    GetFormatSettings().ShortDateFormat = "dd/mm/yyyy";
    GetFormatSettings().DateSeparator = '/';
    profiles = std::make_unique<TTarvelTable>(nullptr);
    OpenProfileFile(*profiles, ProfilePath());
  }
  // Undoes SetUp in reverse order: the profile table is destroyed while the base fixture's
  // surroundings still exist, then the formats return, then the base cleans up.
  void TearDown() override {
    profiles.reset();
    GetFormatSettings() = FFormats;
    UsersTableFixture::TearDown();
  }
  std::string ProfilePath() const { return Base() + "Empre001\\Data\\SPerfiles.DAT"; }
  // Exports with fixed answers in place of the confirmation box and the random draw, so a test
  // knows which key a new profile gets. The overwrite answer matters only when the name already
  // exists.
  bool Export(const TUserRecord& w, const std::string& expiry, const std::string& name, bool overwrite = true,
              int key = 123456789) {
    return ExportProfile(*profiles, w, expiry, name, [=] { return overwrite; }, [=] { return key; });
  }
  // A successful search also makes the found record the current one, which is what the field
  // checks and ImportProfile rely on.
  bool Find(const std::string& name) { return profiles->Locate("Nombre", data::TVariant::FromString(name), 0); }

  std::unique_ptr<TTarvelTable> profiles;

 private:
  TFormatSettings FFormats;
};

TEST_F(ProfilesTest, ExportedProfileImportsIntoAnotherCompany) {
  TUserRecord ana = SampleUser("Ana", "CLAVE1");
  ASSERT_TRUE(Export(ana, "31/12/2070", "  Cajeros  "));
  profiles->Close();
  // Another company: the profile file copied into a folder of its own.
  std::filesystem::create_directories(folder / "Otra");
  // The table is closed before its files are copied. Matching on the name's start takes along
  // whatever files the table keeps beside the .DAT, since the records alone would not be the whole
  // table.
  for (const auto& f : std::filesystem::directory_iterator(Native("Empre001\\Data\\")))
    if (f.path().filename().string().rfind("SPerfiles", 0) == 0)
      std::filesystem::copy_file(f.path(), folder / "Otra" / f.path().filename());
  OpenProfileFile(*profiles, Base() + "Otra\\SPerfiles.DAT");
  ASSERT_TRUE(Find("Cajeros"));  // the name trimmed
  EXPECT_EQ(profiles->FieldByName("Descripcion")->AsString(), ana.Descripcion);
  EXPECT_EQ(profiles->FieldByName("Clave")->AsString(), "123456789");
  EXPECT_EQ(profiles->FieldByName("Directorio_Datos")->AsString(), "");  // folders never travel
  EXPECT_EQ(profiles->FieldByName("DirectorioHtml2")->AsString(), "");

  TUserRecord window = SampleUser("Berta", "OTRA");
  // The receiving window gets values meant to differ from the exported user's, so that equality
  // after the import shows a field was really copied and not alike beforehand.
  window.Status = 0;
  window.Menus = {};
  window.Jornada = "1111111";
  window.Horario.assign(201, '1');
  window.ArrayPrecios = "111111";
  window.AccesoAdm = window.Activar3D = window.BoldEncabezados = window.HidePrinter = false;
  window.FlagTransaccion.assign(19778, 0);
  // Snapshot of the window taken just before the import, against which the fields that must stay
  // untouched are compared.
  const TUserRecord before = window;
  ImportProfile(*profiles, window, *temp);
  // Carried over.
  EXPECT_EQ(window.Status, ana.Status);
  EXPECT_EQ(window.Menus, ana.Menus);
  EXPECT_EQ(window.Jornada, ana.Jornada);
  EXPECT_EQ(window.Horario, ana.Horario);
  EXPECT_EQ(window.ArrayPrecios, ana.ArrayPrecios);
  EXPECT_EQ(window.FlagTransaccion, ana.FlagTransaccion);
  EXPECT_TRUE(window.AccesoAdm && window.Activar3D && window.BoldEncabezados && window.HidePrinter);
  EXPECT_EQ(window.Ubicacion, ana.Ubicacion);
  // Never carried: the key, the question and answer, the name, dates and
  // folders, the main user.
  EXPECT_EQ(window.Clave, before.Clave);
  EXPECT_EQ(window.Nombre, "Berta");
  EXPECT_EQ(window.Descripcion, before.Descripcion);
  EXPECT_EQ(window.DirectorioHtml2, before.DirectorioHtml2);
  EXPECT_EQ(window.FechaCaduca, before.FechaCaduca);
  EXPECT_EQ(window.Directorio_Datos, before.Directorio_Datos);
  EXPECT_EQ(window.Usuario_Princial, before.Usuario_Princial);
}

struct TPriceCase {
  const char* Stored;
  const char* Window;
};

TEST_F(ProfilesTest, ImportFillsMissingPriceLevelsOnTheLeftAndTakesOnlySevenCharacterWeekdays) {
  ASSERT_TRUE(Export(SampleUser("Ana", "K1"), "01/01/2060", "P"));
  // A short stored text is filled with '1' on the left up to six characters: "10" gains four and
  // becomes "111110", the empty text becomes six ones, and a full "000001" stays as it is.
  for (const TPriceCase& c : {TPriceCase{"10", "111110"}, {"", "111111"}, {"000001", "000001"}}) {
    SCOPED_TRACE(c.Stored);
    ASSERT_TRUE(Find("P"));
    profiles->Edit();
    profiles->FieldByName("ArrayPrecios")->SetAsString(c.Stored);
    // Two characters instead of seven, so the import has to leave the window's own "1010101" in
    // place.
    profiles->FieldByName("Jornada")->SetAsString("01");
    profiles->Post();
    TUserRecord w = SampleUser("B", "K2");
    w.Jornada = "1010101";
    ImportProfile(*profiles, w, *temp);
    EXPECT_EQ(w.ArrayPrecios, c.Window);
    EXPECT_EQ(w.Jornada, "1010101");
  }
}

TEST_F(ProfilesTest, UnconvertibleExpiryPostsTheProfileWithoutTheFieldsAfterIt) {
  TUserRecord ana = SampleUser("Ana", "K1");
  // The text has the shape of a date but its year is not a number. Export still answers true,
  // since a bad expiry only shortens the profile.
  ASSERT_TRUE(Export(ana, "31/02/20xx", "Sin fecha"));
  ASSERT_TRUE(Find("Sin fecha"));
  // Description and status come before the expiry in the writing order and are kept; the checks
  // from FechaCaduca down to FlagTransaccion expect empty fields.
  EXPECT_EQ(profiles->FieldByName("Descripcion")->AsString(), ana.Descripcion);
  EXPECT_EQ(profiles->FieldByName("Status")->AsInteger(), ana.Status);
  EXPECT_TRUE(profiles->FieldByName("FechaCaduca")->IsNull());
  EXPECT_EQ(shell::ReadBlob(*profiles, "NameMenuADM"), "");
  EXPECT_EQ(profiles->FieldByName("Ubicacion")->AsString(), "");
  EXPECT_EQ(profiles->FieldByName("Horario")->AsString(), "");
  EXPECT_FALSE(profiles->FieldByName("AccesoAdm")->AsBoolean());
  EXPECT_EQ(profiles->FieldByName("ArrayPrecios")->AsString(), "");
  EXPECT_EQ(shell::ReadBlob(*profiles, "FlagTransaccion"), "");
  // The key is set when the profile is created, so the broken expiry does not cost the record its
  // required field.
  EXPECT_EQ(profiles->FieldByName("Clave")->AsString(), "123456789");
}

TEST_F(ProfilesTest, OverwritingAsksAndKeepsTheProfilesKey) {
  TUserRecord ana = SampleUser("Ana", "K1");
  // Each export offers a different key (111, 222, 333), so the key found at the end tells which
  // call set it.
  ASSERT_TRUE(Export(ana, "01/01/2060", "P", true, 111));
  ana.Ubicacion = "Valencia";
  EXPECT_FALSE(Export(ana, "01/01/2060", "P", false, 222));
  ASSERT_TRUE(Find("P"));
  EXPECT_EQ(profiles->FieldByName("Ubicacion")->AsString(), "Caracas");
  EXPECT_TRUE(Export(ana, "01/01/2060", "P", true, 333));
  // The confirmed overwrite edits the existing record: there is still one record, with the new
  // location but the key 111 from its creation.
  EXPECT_EQ(profiles->RecordCount(), 1);
  ASSERT_TRUE(Find("P"));
  EXPECT_EQ(profiles->FieldByName("Ubicacion")->AsString(), "Valencia");
  EXPECT_EQ(profiles->FieldByName("Clave")->AsString(), "111");
}

TEST_F(ProfilesTest, NewProfilesGetANumericKeyThatNeverBecomesAUsersKey) {
  TUserRecord ana = SampleUser("Ana", "K1");
  // No Draw argument here, so the default random source supplies the keys. Both profiles must post
  // although the key field is unique.
  ASSERT_TRUE(ExportProfile(*profiles, ana, "01/01/2060", "Uno", [] { return true; }));
  ASSERT_TRUE(ExportProfile(*profiles, ana, "01/01/2060", "Dos", [] { return true; }));
  for (const char* name : {"Uno", "Dos"}) {
    ASSERT_TRUE(Find(name));
    const std::string key = profiles->FieldByName("Clave")->AsString();
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
    // Read as a long long so that a key beyond the int range would fail this comparison instead of
    // throwing during the conversion.
    EXPECT_LE(std::stoll(key), 2147483646LL);
    TUserRecord w = SampleUser("B", "K2");
    ImportProfile(*profiles, w, *temp);
    EXPECT_EQ(w.Clave, SampleUser("B", "K2").Clave);
  }
}

TEST_F(ProfilesTest, FailuresGiveTheProfileMessages) {
  TUserRecord ana = SampleUser("Ana", "K1");
  // A policy array of 10 bytes instead of 19,778 makes the export fail after the record has been
  // begun.
  ana.FlagTransaccion.resize(10);
  try {
    Export(ana, "01/01/2060", "Roto");
    FAIL() << "no error";
  } catch (const shell::ErrorMessages& e) {
    EXPECT_STREQ(e.what(), "El perfil no puede ser incluido.");
  }
  // The failed export must leave neither a posted record nor a table still waiting in insert
  // state.
  EXPECT_FALSE(Find("Roto"));
  EXPECT_NE(profiles->State(), data::TDataSetState::dsInsert);
  profiles->Close();
  TUserRecord w;
  try {
    ImportProfile(*profiles, w, *temp);  // a closed table
    FAIL() << "no error";
  } catch (const shell::ErrorMessages& e) {
    EXPECT_STREQ(e.what(), "El perfil no puede ser leido.");
  }
}

}  // namespace
}  // namespace tarvel::config
