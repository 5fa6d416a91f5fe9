/*
 * Exercises the users window's rules, first as plain functions and then against a users table that
 * holds real records. The plain tests cover the save checks, the month arithmetic and a new user's
 * defaults. The table tests run on the demo company fixture, include the users they need, and then
 * look at duplicates, inheritance, propagation, layout files and folders. Users are told apart by
 * the Code read back after including them, because main user links and edits name a user by that
 * number.
 */
#include "app/config/core/UsersRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/config/core/PolicySlots.h"
#include "app/config/core/UsersTable_testutil.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserKeys.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"

namespace tarvel::config {
namespace {

// EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value; an
// invalid date marks the test failed and the caller goes on with whatever t holds.
TDateTime Date(int y, int m, int d) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, t));
  return t;
}

// Each failing case except "no price" also carries a failure that is checked later, so a changed
// order shows up as the wrong control or message. "blank name", for instance, empties the
// description too and reports a duplicate.
TEST(UsersRules, SaveChecksRunInOrder) {
  // A valid set to start from: one active price level out of six is enough, and the question's
  // answer may stay empty as long as its confirmation is empty too.
  TSaveFields ok{"ANA", "Ana Pérez", "CLAVE", "CLAVE", "", "", "100000", false};
  struct Case {
    const char* What;
    std::function<void(TSaveFields&)> Change;
    // What the duplicate callback answers. It is true in the text cases as well, where the text
    // failure must still come first.
    bool Duplicate;
    const char* Control;
    // Null means that the save must pass; Control is not looked at then.
    const char* Message;
  } cases[] = {
      {"blank name", [](TSaveFields& f) { f.Nombre = "   "; f.Descripcion = ""; }, true, "E_Nombre",
       "El campo Nombre no puede ser dejado en blanco"},
      {"blank description", [](TSaveFields& f) { f.Descripcion = " "; f.Clave = ""; }, true, "E_Descripcion",
       "El campo Descripción no puede ser dejado en blanco"},
      {"blank key", [](TSaveFields& f) { f.Clave = ""; f.Clave2 = ""; }, true, "E_Clave",
       "El campo Clave no puede ser dejado en blanco"},
      {"key differs", [](TSaveFields& f) { f.Clave2 = "OTRA"; f.Respuesta = "X"; }, true, "E_Clave2",
       "Verifique la clave del usuario, no coincide con la confirmación"},
      {"answer differs", [](TSaveFields& f) { f.Respuesta = "AZUL"; }, true, "E_Respuesta2",
       "La respuesta a la pregunta en caso de olvidar su clave, no coindice con la confirmación"},
      {"duplicate", [](TSaveFields& f) { f.ArrayPrecios = "000000"; }, true, "",
       "Un usuario con estas caracteristicas ya se encuentra incluido."},
      {"no price", [](TSaveFields& f) { f.ArrayPrecios = "000000"; }, false, "CheckPrecio1",
       "El usuario debe tener activado al menos un precio"},
      // An edit keeps the stored key when key and confirmation are empty.
      {"kept key", [](TSaveFields& f) { f.Clave = f.Clave2 = ""; f.KeepsStoredKey = true; }, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh copy for each case keeps one case's changes out of the next.
    TSaveFields f = ok;
    c.Change(f);
    const auto failure = CheckSaveFields(f, [&] { return c.Duplicate; });
    if (!c.Message) {
      EXPECT_FALSE(failure.has_value());
      continue;
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Control, c.Control);
    EXPECT_EQ(failure->Message, c.Message);
  }
  // The unchanged set must pass, otherwise the cases above could fail for a reason they did not
  // introduce.
  EXPECT_FALSE(CheckSaveFields(ok, [] { return false; }).has_value());
}

TEST(UsersRules, DatesAndDefaults) {
  // 2026 has no 31 February, so the day is cut to 28; going back from 31 March 2024 gives 29, a
  // leap year's last day.
  EXPECT_EQ(AddMonths(Date(2026, 1, 31), 1), Date(2026, 2, 28));
  EXPECT_EQ(AddMonths(Date(2024, 3, 31), -1), Date(2024, 2, 29));
  // 600 months are 50 years, so 2026 becomes 2076; the defaults below must reach the same expiry
  // from the same date.
  EXPECT_EQ(AddMonths(Date(2026, 12, 14), 600), Date(2076, 12, 14));
  EXPECT_EQ(RaisedExpiry(Date(2026, 5, 1), Date(2026, 4, 1)), Date(2026, 5, 1));
  EXPECT_EQ(RaisedExpiry(Date(2026, 5, 1), Date(2026, 6, 1)), Date(2026, 6, 1));
  const TUserRecord u = NewUserDefaults(Date(2026, 12, 14));
  EXPECT_EQ(u.Status, 0);
  EXPECT_EQ(u.FechaCaduca, Date(2076, 12, 14));
  EXPECT_EQ(u.ArrayPrecios, "111111");
  EXPECT_EQ(u.Jornada, "1111111");
  EXPECT_EQ(u.Horario, std::string(201, '1'));
  // Granted rights are joined with && and withheld ones with ||, so a failure tells which group is
  // wrong, not which field.
  EXPECT_TRUE(u.ModificaEstadistica && u.LoadAllTransaction && u.AccesoUsuario && u.AccesoAdm && u.BoldEncabezados &&
              u.PrinterSetup && u.HidePrinter);
  EXPECT_FALSE(u.Activar3D || u.AllowSystem || u.FlagMonedas || u.ActiveMonedas || u.AccesoVtas || u.ForcePreview ||
               u.EnabledEmail || u.AccesoProduc || u.AccesoHotel || u.AccesoRestaurant);
  EXPECT_EQ(u.FlagTransaccion, InitialPolicies());
  for (const auto& menu : u.Menus) EXPECT_EQ(menu, shell::TMenuPermissionArray{});
}

// Adds short ways to include a user and to get a key's stored text, so a test spells out just the
// fields its rule depends on.
class UsersRulesTable : public testing::UsersTableFixture {
 protected:
  // SampleUser names "1" as main user, so Main is written over it in each call; the empty default
  // gives a user without one. Reading Code afterwards relies on the table still standing on the
  // record just posted.
  int IncludeUser(const std::string& Name, const std::string& Key, const std::string& Main = "") {
    TUserRecord r = SampleUser(Name, Key);
    r.Usuario_Princial = Main;
    Include(r);
    return Users().FieldByName("Code")->AsInteger();
  }
  // Same call and same ClaveEncriptacion as in SampleUser, so the result equals the text in the
  // included record; CheckDuplicate takes this form, not the typed key.
  std::string Stored(const std::string& Key) {
    return shell::UserKeyStoredText(Key, shell::DataSettings().ClaveEncriptacion);
  }
};

TEST_F(UsersRulesTable, DuplicatesByNameExactlyOrByKey) {
  // The two users share neither name nor key, so each expected duplicate below comes from one
  // field alone.
  const int ana = IncludeUser("Ana", "UNO");
  const int luis = IncludeUser("Luis", "DOS");
  struct Case {
    const char* What;
    int Mode;
    const char* Name;
    const char* Key;
    // The edited user's Code; 0 when including, where no record is being edited.
    int Edited;
    bool Duplicate;
  } cases[] = {
      {"same name", umInclude, "Ana", "NUEVA", 0, true},
      {"name in other case", umInclude, "ANA", "NUEVA", 0, false},
      {"same key, other name", umInclude, "Pedro", "DOS", 0, true},
      {"all new", umInclude, "Pedro", "TRES", 0, false},
      {"editing itself", umEdit, "Ana", "UNO", ana, false},
      {"editing to another's name", umEdit, "Luis", "UNO", ana, true},
      {"editing to another's key", umEdit, "Ana", "DOS", ana, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Mode == umEdit) {
      // An edit case needs the state the window would be in: the table on the edited record and
      // already in edit state.
      ASSERT_TRUE(Users().Locate("Code", data::TVariant::FromInt(c.Edited), 0));
      Users().Edit();
    }
    EXPECT_EQ(CheckDuplicate(Users(), c.Mode, c.Name, Stored(c.Key), c.Edited), c.Duplicate);
    if (c.Mode == umEdit) {
      // Back on the edited record, in edit state.
      EXPECT_EQ(Users().State(), data::TDataSetState::dsEdit);
      EXPECT_EQ(Users().FieldByName("Code")->AsInteger(), c.Edited);
      // Drops the edit without writing, so the next case finds the table unchanged and browsing.
      Users().Cancel();
    }
  }
  (void)luis;
}

// Six dependents lie just above the panel's limit of five and three lie below it. Both rounds
// share one table, so the number goes into names and keys to keep them apart: D60 to D65 in the
// first round, D30 to D32 in the second.
TEST_F(UsersRulesTable, InheritanceAndPropagationWithTheProgressPanelAboveFive) {
  for (int dependents : {6, 3}) {
    SCOPED_TRACE(dependents);
    const std::string main = std::to_string(IncludeUser("Main" + std::to_string(dependents), "M" + std::to_string(dependents)));
    for (int i = 0; i < dependents; ++i)
      IncludeUser("Dep" + std::to_string(dependents) + "_" + std::to_string(i), "D" + std::to_string(dependents * 10 + i), main);
    // A user without a main user, which the propagation must leave alone.
    IncludeUser("Other" + std::to_string(dependents), "O" + std::to_string(dependents), "");
    std::vector<std::uint8_t> policies = InitialPolicies();
    // Makes the array differ from the initial one and between rounds: 0xABC6 with six dependents,
    // 0xABC3 with three.
    TPolicySlot(policies, 5).SetU32(PolicyOffset::Basic, 0xABC0u + dependents);
    shell::TMenuPermissionArray adm{};
    adm[0] = {"&Archivo" + std::to_string(dependents), 1};
    // -1 stands for a panel that was never shown.
    int panelCount = -1, steps = 0;
    bool hidden = false;
    TPropagation p;
    p.ShowPanel = [&](int n) { panelCount = n; };
    p.Step = [&](int) { ++steps; };
    p.HidePanel = [&] { hidden = true; };
    const std::string index = Users().IndexName();
    EXPECT_EQ(PropagateToDependents(Users(), main, policies, adm, *temp, p), dependents);
    EXPECT_EQ(panelCount, dependents > 5 ? dependents : -1);
    EXPECT_EQ(steps, dependents > 5 ? dependents : 0);
    EXPECT_EQ(hidden, dependents > 5);
    EXPECT_EQ(Users().IndexName(), index);
    EXPECT_FALSE(Users().Ranged());
    // Every dependent holds the main user's array and list; the others not.
    int found = 0;
    // Walks the whole table, not just the range. The main user counts as not dependent: the
    // propagation got the new array as an argument, and the main user's own record still holds the
    // old one.
    for (Users().First(); !Users().Eof(); Users().Next()) {
      TUserRecord r;
      ReadUserRecord(Users(), r, *temp);
      const bool dependent = r.Usuario_Princial == main;
      found += dependent;
      EXPECT_EQ(r.FlagTransaccion == policies, dependent) << r.Nombre;
      EXPECT_EQ(r.Menus[mmAdm][0].Caption == adm[0].Caption, dependent) << r.Nombre;
    }
    EXPECT_EQ(found, dependents);
    // A dependent saved later inherits from the main user.
    std::vector<std::uint8_t> inherited(shell::kPolicyBufferSize, 0);
    shell::TMenuPermissionArray inheritedAdm{};
    ASSERT_TRUE(Users().Locate("Code", data::TVariant::FromInt(std::stoi(main)), 0));
    // Inheritance reads the main user's record, so the new array has to be stored there before the
    // call.
    Users().Edit();
    shell::WriteBlob(Users(), "FlagTransaccion", std::string(policies.begin(), policies.end()));
    Users().Post();
    InheritFromMainUser(Users(), main, inherited, inheritedAdm, *temp, false);
    EXPECT_EQ(inherited, policies);
  }
}

TEST_F(UsersRulesTable, LayoutFileNamesCopiesAndSettling) {
  // Set before any name is built, since forms 0 and 1 put the suffix into their file names.
  shell::FolderSettings().SufijoTabla = "X";
  const shell::TFolderSettings& f = shell::FolderSettings();
  // Form 0 of user 7 is SCUSER + X + 00 + 7; form 11 takes no suffix and gives SCUSER + 11 + 7.
  // The temporary name ends in the layout number instead: 01 + 42.
  EXPECT_EQ(LayoutFileName(0, "7"), f.DirectorioBase + f.DirectorioFormas + "SCUSERX007.SYS");
  EXPECT_EQ(LayoutFileName(11, "7"), f.DirectorioBase + f.DirectorioFormas + "SCUSER117.SYS");
  EXPECT_EQ(LayoutTempName(1, 42), f.DirectorioBase + f.DirectorioLocal + "SCUSERX0142.TMP");
  const auto native = [](const std::string& p) { return os::NativePathFromUtf8(p); };
  // An output stream creates a file but not its folder, so both folders must exist first.
  std::filesystem::create_directories(std::filesystem::path(native(LayoutFileName(0, "7"))).parent_path());
  std::filesystem::create_directories(std::filesystem::path(native(LayoutTempName(0, 1))).parent_path());
  { std::ofstream(native(LayoutFileName(3, "7"))) << "a\nb\n"; }
  CopyLayoutFiles("7", "9");
  // Read in binary so that the line ends stay visible: the source has bare line feeds, and the
  // line by line copy must end each line with CR LF.
  std::ifstream copied(native(LayoutFileName(3, "9")), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "a\r\nb\r\n");
  // User 7 has no file for form 4, so none may appear for user 9.
  EXPECT_FALSE(std::filesystem::exists(native(LayoutFileName(4, "9"))));
  { std::ofstream(native(LayoutTempName(5, 42))) << "t"; }
  { std::ofstream(native(LayoutTempName(6, 42))) << "t"; }
  SettleLayoutFiles(1, "12", 42);
  EXPECT_TRUE(std::filesystem::exists(native(LayoutFileName(5, "12"))));
  EXPECT_FALSE(std::filesystem::exists(native(LayoutTempName(5, 42))));
  { std::ofstream(native(LayoutTempName(7, 43))) << "t"; }
  // Mode 0 with layout 43: the copy goes away and no permanent file comes out of it.
  SettleLayoutFiles(0, "12", 43);
  EXPECT_FALSE(std::filesystem::exists(native(LayoutTempName(7, 43))));
  EXPECT_FALSE(std::filesystem::exists(native(LayoutFileName(7, "12"))));
}

TEST_F(UsersRulesTable, FolderEditsAndDatosTxt) {
  EXPECT_FALSE(CheckFolderEdit(1, "").has_value());
  EXPECT_FALSE(CheckFolderEdit(1, shell::FolderSettings().DirectorioDatos).has_value());
  const auto missing = CheckFolderEdit(2, "NoHay\\");
  ASSERT_TRUE(missing.has_value());
  // The history folder exists in the demo company, so it is offered as the replacement; a missing
  // default would give an empty text.
  EXPECT_EQ(missing->first, shell::FolderSettings().DirectorioHistoria);
  EXPECT_EQ(missing->second, "El directorio especificado como directorio \rde trabajo NoHay\\ no existe");
  EXPECT_EQ(FolderDefault(7), shell::FolderSettings().DirectorioReportes);
  const std::string path =
      os::NativePathFromUtf8(shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioDatos + "DATOS.TXT");
  std::filesystem::remove(path);
  // The company header is shared by the whole process, so it is kept by value and put back right
  // after the write.
  const shell::TCompanyHeader header = shell::CompanyHeader();
  shell::CompanyHeader().NombreEmpresa = "Compañía";
  WriteDatosTxt();
  shell::CompanyHeader() = header;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // Ten bytes: eight single-byte letters plus CR LF. The literal is split because the following
  // "a" would otherwise be read as another hex digit of \xED.
  EXPECT_EQ(text.substr(0, 10), "Compa\xF1\xED" "a\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  // An existing file is left alone.
  { std::ofstream(path, std::ios::trunc) << "x"; }
  WriteDatosTxt();
  std::ifstream again(path);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "x");
}

}  // namespace
}  // namespace tarvel::config
