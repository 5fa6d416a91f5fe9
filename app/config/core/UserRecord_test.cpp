#include "app/config/core/UserRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/config/core/UsersTable_testutil.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "platform/os/CodePage.h"
#include "app/shell/core/UserKeys.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "platform/data/Variant.h"

namespace tarvel::config {
namespace {

using data::TFieldType;

struct TFieldRow {
  const char* Name;
  TFieldType Type;
  int Size;
  bool Required;
};

// The users table as the users administration describes it, in the data
// module's order.
const TFieldRow kUsersFields[] = {
    {"Nombre", data::ftString, 40, true},
    {"Code", data::ftAutoInc, 0, false},
    {"Descripcion", data::ftString, 40, false},
    {"Ubicacion", data::ftString, 40, false},
    {"FechaCreación", data::ftDate, 0, false},
    {"FechaCaduca", data::ftDate, 0, false},
    {"Email", data::ftString, 60, false},
    {"Clave", data::ftString, 40, true},
    {"Status", data::ftSmallint, 0, false},
    {"Horario", data::ftString, 250, false},
    {"Jornada", data::ftString, 250, false},
    {"AccesoUsuario", data::ftBoolean, 0, false},
    {"ActivarSonido", data::ftBoolean, 0, false},
    {"NameMenuADM", data::ftBlob, 0, false},
    {"NameMenuVenta", data::ftBlob, 0, false},
    {"NameMenuCompra", data::ftBlob, 0, false},
    {"NameMenuBanco", data::ftBlob, 0, false},
    {"NameMenuProdu", data::ftBlob, 0, false},
    {"NameMenuTaller", data::ftBlob, 0, false},
    {"Calendario", data::ftBlob, 0, false},
    {"AccesoAdm", data::ftBoolean, 0, false},
    {"AccesoVtas", data::ftBoolean, 0, false},
    {"AccesoCompras", data::ftBoolean, 0, false},
    {"AccesoBancos", data::ftBoolean, 0, false},
    {"AccesoTaller", data::ftBoolean, 0, false},
    {"AccesoProduc", data::ftBoolean, 0, false},
    {"ModificaEstadistica", data::ftBoolean, 0, false},
    {"ActivarSombra", data::ftBoolean, 0, false},
    {"Activar3D", data::ftBoolean, 0, false},
    {"AllowSystem", data::ftBoolean, 0, false},
    {"FlagTransaccion", data::ftBlob, 0, false},
    {"ArrayPrecios", data::ftString, 20, false},
    {"FlagMonedas", data::ftBoolean, 0, false},
    {"LoadAllTransaction", data::ftBoolean, 0, false},
    {"DirectorioHtml1", data::ftString, 150, false},
    {"DirectorioHtml2", data::ftString, 150, false},
    {"ForcePreview", data::ftBoolean, 0, false},
    {"HidePrinter", data::ftBoolean, 0, false},
    {"PrinterSetup", data::ftBoolean, 0, false},
    {"BoldEncabezados", data::ftString, 10, false},
    {"ActiveMonedas", data::ftBoolean, 0, false},
    {"LastUpdateFactor", data::ftDate, 0, false},
    {"Directorio_Datos", data::ftString, 250, false},
    {"Directorio_Historia", data::ftString, 250, false},
    {"Directorio_Sistema", data::ftString, 250, false},
    {"Directorio_Formas", data::ftString, 250, false},
    {"Directorio_Formatos", data::ftString, 250, false},
    {"Directorio_Reportes", data::ftString, 250, false},
    {"Directorio_Local", data::ftString, 250, false},
    {"Grupo", data::ftString, 50, false},
    {"Directorio_Contabilidad", data::ftString, 250, false},
    {"Code_Empresa", data::ftString, 30, false},
    {"Usuario_Princial", data::ftString, 10, false},
    {"Directorio_Manager", data::ftString, 250, false},
    {"AccesoRestaurant", data::ftBoolean, 0, false},
    {"NameMenuRestaurant", data::ftBlob, 0, false},
    {"NameMenuRestPOS", data::ftBlob, 0, false},
    {"StatusPOS", data::ftSmallint, 0, false},
    {"FlagTranRestaurant", data::ftBlob, 0, false},
    {"StatusRep", data::ftSmallint, 0, false},
    {"Telefonos", data::ftString, 60, false},
    {"Limite", data::ftCurrency, 0, false},
    {"MensajesDeTexto", data::ftBoolean, 0, false},
    {"Code_Caja", data::ftString, 10, false},
    {"AccesoHotel", data::ftBoolean, 0, false},
    {"EnabledEmail", data::ftBoolean, 0, false},
};

struct TIndexRow {
  const char* Name;
  const char* Fields;
  std::uint8_t Options;
};
const TIndexRow kUsersIndexes[] = {
    {"", "Nombre;Code", data::ixPrimary | data::ixUnique | data::ixCaseInsensitive},
    {"CLAVE", "Clave", data::ixUnique | data::ixCaseInsensitive},
    {"CODIGO", "Code", data::ixUnique | data::ixCaseInsensitive},
    {"MASTER", "Usuario_Princial", 0},
};

class UsersTableTest : public testing::UsersTableFixture {};

// Both files of the demo company: the users table and the empty profile
// table beside it.
TEST_F(UsersTableTest, UsersAndProfileTablesHaveEveryFieldAndIndex) {
  TTarvelTable profiles(nullptr);
  profiles.SetTableName(Base() + "Empre001\\Data\\SPerfiles.DAT");
  profiles.Open();
  EXPECT_EQ(profiles.RecordCount(), 0);
  for (TTarvelTable* t : {&Users(), &profiles}) {
    SCOPED_TRACE(t->TableName());
    data::TFieldDefs& defs = t->FieldDefs();
    ASSERT_EQ(defs.Count(), static_cast<int>(std::size(kUsersFields)));
    for (int i = 0; i < defs.Count(); ++i) {
      const TFieldRow& row = kUsersFields[i];
      SCOPED_TRACE(row.Name);
      EXPECT_EQ(defs[i]->Name(), row.Name);
      EXPECT_EQ(defs[i]->DataType(), row.Type);
      if (row.Type == data::ftString) { EXPECT_EQ(defs[i]->Size(), row.Size); }
      EXPECT_EQ(defs[i]->Required(), row.Required);
    }
    TTarvelIndexDefs& indexes = t->TarvelIndexDefs();
    indexes.Updated = false;
    indexes.Update();
    ASSERT_EQ(indexes.Count(), static_cast<int>(std::size(kUsersIndexes)));
    for (const TIndexRow& row : kUsersIndexes) {
      SCOPED_TRACE(row.Name);
      const int at = indexes.IndexOf(row.Name);
      ASSERT_GE(at, 0);
      EXPECT_EQ(indexes[at]->Fields(), row.Fields);
      const std::uint8_t mask = data::ixPrimary | data::ixUnique | data::ixCaseInsensitive;
      EXPECT_EQ(indexes[at]->Options() & mask, row.Options);
    }
  }
}

TEST_F(UsersTableTest, UserWrittenAndReadBackIsEqualInEveryField) {
  const TUserRecord written = SampleUser("Ana", "CLAVE1");
  Include(written);
  ASSERT_TRUE(Users().Locate("Nombre", data::TVariant::FromString("Ana"), 0));
  TUserRecord read;
  ReadUserRecord(Users(), read, *temp);
  EXPECT_GT(read.Code, 1);
  TUserRecord expected = written;
  expected.Code = read.Code;
  EXPECT_TRUE(read == expected);
  EXPECT_EQ(read.Menus, expected.Menus);
  EXPECT_EQ(read.FlagTransaccion, expected.FlagTransaccion);
  EXPECT_EQ(read.Clave, expected.Clave);
  // The stored bytes of the encodings.
  EXPECT_EQ(Users().FieldByName("BoldEncabezados")->AsString(), "T");
  EXPECT_EQ(shell::ReadBlob(Users(), "FlagTransaccion").size(), 19778u);
  EXPECT_EQ(shell::ReadBlob(Users(), "NameMenuADM"), "&Mantenimiento1\r\n-0\r\n");
  EXPECT_EQ(shell::ReadBlob(Users(), "NameMenuVenta"), "&Facturaci\xF3n0\r\n");
  EXPECT_EQ(shell::ReadBlob(Users(), "NameMenuCompra"), "");
}

TEST_F(UsersTableTest, RewritingKeepsTheSuiteFieldsAndTruncatesThePolicyBlob) {
  Include(SampleUser("Ana", "CLAVE1"));
  ASSERT_TRUE(Users().Locate("Nombre", data::TVariant::FromString("Ana"), 0));
  Users().Edit();
  Users().FieldByName("Telefonos")->SetAsString("0212-5551234");
  shell::WriteBlob(Users(), "Calendario", std::string("\x01\x02\x03", 3));
  shell::WriteBlob(Users(), "FlagTransaccion", std::string(25000, 'x'));
  Users().FieldByName("StatusPOS")->SetAsInteger(4);
  Users().Post();
  TUserRecord r;
  ReadUserRecord(Users(), r, *temp);
  EXPECT_EQ(r.FlagTransaccion.size(), 19778u);  // the first 19,778 bytes of a longer blob
  r.FlagTransaccion.assign(19778, 7);
  Users().Edit();
  WriteUserRecord(Users(), r, false, *temp);
  Users().Post();
  EXPECT_EQ(shell::ReadBlob(Users(), "FlagTransaccion"), std::string(19778, '\x07'));
  EXPECT_EQ(Users().FieldByName("Telefonos")->AsString(), "0212-5551234");
  EXPECT_EQ(shell::ReadBlob(Users(), "Calendario"), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(Users().FieldByName("StatusPOS")->AsInteger(), 4);  // only an inclusion sets it
  r.FlagTransaccion.resize(100);
  Users().Edit();
  EXPECT_THROW(WriteUserRecord(Users(), r, false, *temp), shell::DebugMessages);
  Users().Cancel();
}

TEST_F(UsersTableTest, SecondUserWithTheSameKeyIsRefusedByTheIndex) {
  Include(SampleUser("Ana", "CLAVE1"));
  const int before = Users().RecordCount();
  EXPECT_ANY_THROW(Include(SampleUser("Berta", "CLAVE1")));
  EXPECT_EQ(Users().RecordCount(), before);
  // The same name with another key is refused as well (names are unique).
  Include(SampleUser("Carlos", "CLAVE2"));
  EXPECT_EQ(Users().RecordCount(), before + 1);
}

struct TKeyCase {
  const char* Name;
  const char* StoredFrom;
  const char* Typed;
  bool Matches;
};

TEST_F(UsersTableTest, KeysMatchOnlyByTheirExactScrambledBytes) {
  const double key = shell::DataSettings().ClaveEncriptacion;
  // The scrambler's digits 4 7 1 8 2 6 3, doubled past seven characters.
  EXPECT_EQ(shell::UserKeyStoredText("DEMO", key), "HLNW");
  EXPECT_EQ(shell::UserKeyStoredText("ZZZZZZZZ", key), "^a[b\\`]^");
  std::string wrapped;
  ASSERT_TRUE(os::Utf8ToCp1252(shell::UserKeyStoredText("\xC3\xBE\xC3\xBD", key), wrapped));  // "þý"
  EXPECT_EQ(wrapped, "\x02\x04");  // 0xFE + 4 and 0xFD + 7 wrap round 256
  EXPECT_EQ(shell::DigitKeyScramble(255, "HLNW", key), "DEMO");

  const TKeyCase cases[] = {
      {"same key", "CLAVE1", "CLAVE1", true},
      {"lower-case entry", "CLAVE1", "clave1", false},
      {"wrong key", "CLAVE1", "CLAVE2", false},
      {"differs only in letter case from another user's", "abc", "ABC", false},
      {"longer key", "CLAVE1", "CLAVE12", false},
      {"empty key", "CLAVE1", "", false},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(shell::UserKeyMatches(shell::UserKeyStoredText(c.StoredFrom, key), c.Typed, key), c.Matches);
  }
}

TEST_F(UsersTableTest, TemporaryMenuFileNeverReusesANameThatExists) {
  int draws = 0;
  const std::string folder = Base() + "Empre001\\Tmp\\";
  std::ofstream(Native("Empre001\\Tmp\\US_41")) << "ajeno";
  {
    TMenuTempFile file(folder, [&] { return draws++ == 0 ? 41 : 42; });
    EXPECT_EQ(file.FileName(), "US_41");
    file.Save("uno\r\n");
    EXPECT_EQ(file.FileName(), "US_42");
    file.Save("dos\r\n");
    EXPECT_EQ(file.Load(), "dos\r\n");
    EXPECT_TRUE(std::filesystem::exists(Native("Empre001\\Tmp\\US_42")));
  }
  EXPECT_FALSE(std::filesystem::exists(Native("Empre001\\Tmp\\US_42")));
  std::ifstream in(Native("Empre001\\Tmp\\US_41"));
  std::string other;
  in >> other;
  EXPECT_EQ(other, "ajeno");
}

struct TEncodingCase {
  const char* Stored;
  bool Bold;
};

TEST(UserEncodingsTest, TextEncodings) {
  for (const TEncodingCase& c : {TEncodingCase{"T", true}, {"t", true}, {"Y", true}, {"yes", true}, {"F", false},
                                 {"N", false}, {"", false}, {" T", false}})
    EXPECT_EQ(ReadBoolText(c.Stored), c.Bold) << c.Stored;

  std::array<bool, 7> days{true, true, true, true, true, true, true};
  EXPECT_FALSE(ApplyStoredWeekdays("011111", days));
  EXPECT_FALSE(ApplyStoredWeekdays("01111100", days));
  EXPECT_EQ(WeekdaysText(days), "1111111");  // unchanged
  EXPECT_TRUE(ApplyStoredWeekdays("0111110", days));
  EXPECT_EQ(WeekdaysText(days), "0111110");

  std::string grid(201, '0');
  ApplyStoredHourGrid(std::string(250, '1'), grid);
  EXPECT_EQ(grid, std::string(201, '1'));
  ApplyStoredHourGrid("00", grid);
  EXPECT_EQ(grid, "00" + std::string(199, '1'));
  EXPECT_EQ(HourGridPosition(0, 0), 0);
  EXPECT_EQ(HourGridPosition(1, 0), 24);
  EXPECT_EQ(HourGridPosition(6, 23), 167);

  EXPECT_EQ(PriceLevelsText({true, false, false, false, false, true}), "100001");
  EXPECT_EQ(ProfilePriceLevels("10"), "111110");
  EXPECT_EQ(ProfilePriceLevels(""), "111111");
  EXPECT_EQ(ProfilePriceLevels("010101"), "010101");
  EXPECT_EQ(ProfilePriceLevels("11100000"), "100000");
}

}  // namespace
}  // namespace tarvel::config
