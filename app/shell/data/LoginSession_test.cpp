/*
 * Runs TLoginSession against a copy of the demo company and checks what each log-in rule answers
 * and which program-wide settings it writes. The fixture connects the central data module, builds
 * the session on it and opens the system tables. A test then changes the demo user's row or the
 * parameter row, calls one rule and reads back its result. Much of the state is shared: the
 * session's rules read the record on which the users table stands, so a look-up or edit must come
 * before them. Settings live in globals, which the fixture copies beforehand and puts back at the
 * end.
 */
#include "app/shell/data/LoginSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/core/UserKeys.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::shell {
namespace {

// 20/12/2026 is a Sunday, 21/12/2026 a Monday.
constexpr const char* kSunday = "20/12/2026";
constexpr const char* kMonday = "21/12/2026";

// Every log-in rule against a copy of the demo company, through the
// central and bank data modules; the program-wide settings the log-in
// writes are put back afterwards.
class LoginSessionTest : public testing::DemoCompanyFixture {
 protected:
  // The order matters: the format settings are copied before InstallUserFormats changes them,
  // while the session, user, message and caption copies are taken after InitCommonRoutines and so
  // hold its results. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    FFormats = GetFormatSettings();
    InstallUserFormats();
    InitCommonRoutines();
    FSession = SessionSettings();
    FUser = SessionUser();
    FMessages = StandardMessages();
    FCaptions = LabelCaptions();
    // Every message is answered with 1 at once, so a rule that shows one cannot stop the run
    // waiting for a click.
    SetMessageDialogHook([](const std::string&, TMessageKind, unsigned) { return 1; });
    files = std::make_unique<TSistemaFiles>(nullptr);
    banks = std::make_unique<TBancosFiles>(nullptr);
    files->Connect(false);
    login = std::make_unique<TLoginSession>(*files);
    // Reads the fixture's hour at the time of the call, not now, so a test sets the clock just by
    // assigning hour.
    login->HourOfDay = [this] { return hour; };
    ASSERT_TRUE(login->UsersFileExists());
    ASSERT_TRUE(login->OpenSystemTables());
  }
  // The session goes first because it holds a reference to *files. The globals are put back only
  // after the data modules are gone, so nothing those do while closing can overwrite the restored
  // values. The base class comes last, mirroring SetUp.
  void TearDown() override {
    login.reset();
    banks.reset();
    files.reset();
    SetMessageDialogHook(nullptr);
    SessionSettings() = FSession;
    SessionUser() = FUser;
    StandardMessages() = FMessages;
    LabelCaptions() = FCaptions;
    ResetUserModuleGlobals();
    GetFormatSettings() = FFormats;
    DemoCompanyFixture::TearDown();
  }
  TTarvelTable& Users() { return *files->F_USUARIOS; }
  // Edits the demo user's row.
  void EditUser(const std::function<void(TTarvelTable&)>& change) {
    // Looks the demo user up first because a test may have left the table on another record. The
    // ASSERT leaves only this helper, not the calling test. After the post the table is expected
    // to stay on this row: several tests call CheckModule or CheckWorkingTime straight afterwards
    // with no new look-up.
    ASSERT_TRUE(login->FindUserByKey("DEMO"));
    Users().Edit();
    change(Users());
    Users().Post();
  }
  // Adds a user with every right, like the demo user, under Name and Key.
  void AddUser(const std::string& name, const std::string& key) {
    TTarvelTable& u = Users();
    const double today = std::floor(Today());
    u.Append();
    u.FieldByName("Nombre")->SetAsString(name);
    // The key goes in scrambled with the same ClaveEncriptacion the look-up compares against; a
    // plain text here would never match a typed key.
    u.FieldByName("Clave")->SetAsString(UserKeyStoredText(key, DataSettings().ClaveEncriptacion));
    // The validity dates reach 1000 days either side of today, so they never decide a result for
    // an added user.
    u.FieldByName("FechaCreación")->SetAsDateTime(today - 1000);
    u.FieldByName("FechaCaduca")->SetAsDateTime(today + 1000);
    u.FieldByName("Status")->SetAsInteger(0);
    u.FieldByName("Horario")->SetAsString(std::string(201, '1'));
    u.FieldByName("Jornada")->SetAsString("1111111");
    for (const char* f : {"AccesoUsuario", "AccesoAdm"}) u.FieldByName(f)->SetAsBoolean(true);
    u.Post();
  }
  // Changes the first record of the parameters table. The change is posted before the helper
  // returns, so a following LoadSessionSettings reads the new values.
  void EditParameters(const std::function<void(TTarvelTable&)>& change) {
    TTarvelTable& p = *files->F_CONFIGINIT;
    p.First();
    p.Edit();
    change(p);
    p.Post();
  }

  std::unique_ptr<TSistemaFiles> files;
  std::unique_ptr<TBancosFiles> banks;
  // Declared after files, so that even without TearDown it would be destroyed before the module it
  // refers to.
  std::unique_ptr<TLoginSession> login;
  int hour = 10;

 private:
  // Copies of the program-wide values as SetUp found them, written back by TearDown so that one
  // test's settings do not reach the next.
  TFormatSettings FFormats;
  TSessionSettings FSession;
  TSessionUser FUser;
  std::array<std::string, kStandardMessageCount> FMessages;
  std::array<std::string, 6> FCaptions;
};

TEST_F(LoginSessionTest, KeyAndNameLookUp) {
  EXPECT_TRUE(login->FindUserByKey("DEMO"));
  std::string upper = DemoUserName();
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // the bytes of accented UTF-8 letters can give.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(login->NameMatches(upper));
  // One extra letter must fail: the whole name is compared, not just its beginning.
  EXPECT_FALSE(login->NameMatches(upper + "X"));
  EXPECT_FALSE(login->FindUserByKey("DEMX"));
  EXPECT_FALSE(login->FindUserByKey(""));
  EXPECT_FALSE(login->FindUserByKey("\xF0\x9F\x98\x80"));  // no Windows-1252 form
}

TEST_F(LoginSessionTest, KeyWhoseScrambledFormDiffersOnlyInCaseIsRefused) {
  // "AAAZ" is stored as "EHBb"; "AAA:" scrambles to "EHBB", which the
  // case-insensitive "CLAVE" index finds.
  AddUser("Otro", "AAAZ");
  // Shows that the added user can be found with the right key, so the refusal on the next line
  // comes from the byte comparison and not from a missing row.
  EXPECT_TRUE(login->FindUserByKey("AAAZ"));
  EXPECT_FALSE(login->FindUserByKey("AAA:"));
}

// Each row opens a single slot of the grid. The expected positions fit days of 24 slots, Sunday
// first, that begin at 6:00: position = weekday * 24 + (hour + 18) % 24 + 1. Monday 23:00 gives 24
// + 17 + 1 = 42. The hours before 6:00 close the same weekday's block, so Sunday 5:00 is 0 + 23 +
// 1 = 24, not a slot of Saturday.
TEST_F(LoginSessionTest, WorkingTimeReadsTheHourSlotOfTheDay) {
  struct TCase {
    const char* Date;
    int Hour;
    int Position;  // 1-based position of the only '1' in Horario
    bool Expected;
  };
  const TCase cases[] = {
      {kSunday, 5, 24, true},  {kSunday, 5, 23, false}, {kMonday, 6, 25, true},
      {kMonday, 6, 24, false}, {kSunday, 6, 1, true},   {kMonday, 23, 42, true},
  };
  for (const TCase& c : cases) {
    EditUser([&](TTarvelTable& u) {
      std::string grid(201, '0');
      grid[static_cast<std::size_t>(c.Position - 1)] = '1';
      // A fixed range around both test dates, so the validity check passes whatever day the test
      // runs and only the slot decides.
      u.FieldByName("FechaCreación")->SetAsDateTime(43831);  // 01/01/2020
      u.FieldByName("FechaCaduca")->SetAsDateTime(47484);    // 01/01/2030
      u.FieldByName("Horario")->SetAsString(grid);
    });
    hour = c.Hour;
    EXPECT_EQ(login->CheckWorkingTime(c.Date), c.Expected) << c.Date << " " << c.Hour << ":00 #" << c.Position;
  }
  // Sunday barred in Jornada.
  EditUser([](TTarvelTable& u) {
    // With every slot open, the hour left at 23 by the last case does not matter and only Jornada
    // can refuse. Its first character belongs to Sunday.
    u.FieldByName("Horario")->SetAsString(std::string(201, '1'));
    u.FieldByName("Jornada")->SetAsString("0111111");
  });
  EXPECT_FALSE(login->CheckWorkingTime(kSunday));
  EXPECT_TRUE(login->CheckWorkingTime(kMonday));
  // A text that is no calendar date throws instead of counting as a refusal, so callers must be
  // ready for the exception.
  EXPECT_THROW(login->CheckWorkingTime("31/02/2026"), EConvertError);
}

// Gives the user exactly one right at a time. Modules 0, 7, 8 and 9 go by AccesoAdm, 1 by
// AccesoVtas, 2 by AccesoCompras, 3 by AccesoBancos, 4 by AccesoProduc, 5 by AccesoTaller and 6 by
// AccesoUsuario. The false rows show that a neighbouring right does not stand in, not even
// AccesoAdm for modules 1 and 6.
TEST_F(LoginSessionTest, ModuleRights) {
  struct TCase {
    int Module;
    const char* Right;  // the only right the user holds
    bool Expected;
  };
  const TCase cases[] = {
      {0, "AccesoAdm", true},   {0, "AccesoUsuario", false}, {1, "AccesoVtas", true},   {1, "AccesoAdm", false},
      {2, "AccesoCompras", true}, {3, "AccesoBancos", true}, {4, "AccesoProduc", true}, {5, "AccesoTaller", true},
      {5, "AccesoProduc", false}, {6, "AccesoUsuario", true}, {6, "AccesoAdm", false},  {7, "AccesoAdm", true},
      {8, "AccesoAdm", true},   {9, "AccesoAdm", true},
  };
  for (const TCase& c : cases) {
    EditUser([&](TTarvelTable& u) {
      for (const char* f : {"AccesoAdm", "AccesoVtas", "AccesoCompras", "AccesoBancos", "AccesoProduc", "AccesoTaller",
                            "AccesoUsuario"})
        u.FieldByName(f)->SetAsBoolean(std::string(f) == c.Right);
    });
    std::string message;
    EXPECT_EQ(login->CheckModule(c.Module, message), c.Expected) << c.Module << " " << c.Right;
    if (!c.Expected) { EXPECT_EQ(message, kModuloNoAutorizado); }
  }
}

// Each edit undoes the previous cause of refusal before adding its own, so every expectation rests
// on one reason: first the status, then an expiry of yesterday, then a creation date of tomorrow.
TEST_F(LoginSessionTest, InactiveOrExpiredUserIsRefusedByThisProgram) {
  std::string message;
  ASSERT_TRUE(login->CheckModule(6, message));
  EditUser([](TTarvelTable& u) { u.FieldByName("Status")->SetAsInteger(1); });
  EXPECT_FALSE(login->CheckModule(6, message));
  EXPECT_EQ(message, kModuloNoAutorizado);
  EditUser([](TTarvelTable& u) {
    u.FieldByName("Status")->SetAsInteger(0);
    u.FieldByName("FechaCaduca")->SetAsDateTime(std::floor(Today()) - 1);
  });
  EXPECT_FALSE(login->CheckModule(6, message));
  EditUser([](TTarvelTable& u) {
    u.FieldByName("FechaCaduca")->SetAsDateTime(std::floor(Today()) + 1);
    u.FieldByName("FechaCreación")->SetAsDateTime(std::floor(Today()) + 1);
  });
  EXPECT_FALSE(login->CheckModule(6, message));
  // Working hours play no part for this program.
  EditUser([](TTarvelTable& u) {
    // A user created today is already in force: the lower validity date is inclusive. FechaCaduca
    // is still tomorrow from the edit above.
    u.FieldByName("FechaCreación")->SetAsDateTime(std::floor(Today()));
    u.FieldByName("Horario")->SetAsString(std::string(201, '0'));
    u.FieldByName("Jornada")->SetAsString("0000000");
  });
  EXPECT_TRUE(login->CheckModule(6, message));
}

TEST_F(LoginSessionTest, DataFolderOfTheUser) {
  std::string message;
  EXPECT_TRUE(login->CheckDataFolder("Empre001\\Data\\", message));
  EXPECT_FALSE(login->CheckDataFolder("Empre001\\Historia\\", message));
  EXPECT_EQ(message, kSinArchivosDeDatos);
  // Modules 0 and 9 also need the user's data folder. The message is the one about missing files,
  // not the one about rights, which shows that the right itself was granted and the folder caused
  // the refusal.
  EditUser([](TTarvelTable& u) { u.FieldByName("Directorio_Datos")->SetAsString("Empre001\\Tmp"); });
  EXPECT_FALSE(login->CheckModule(0, message));
  EXPECT_EQ(message, kSinArchivosDeDatos);
  EXPECT_FALSE(login->CheckModule(9, message));
}

// Fills the user's row, a second currency and the parameters with telling values, loads them once
// and checks where each one lands and how it is cut, trimmed or split on the way.
TEST_F(LoginSessionTest, SettingsFromTheUserAndTheParameters) {
  EditUser([](TTarvelTable& u) {
    // Split at the hyphen: "EMP1" becomes the accounting company's code and "CONTAB" its folder,
    // with a backslash added.
    u.FieldByName("Code_Empresa")->SetAsString("EMP1-CONTAB");
    u.FieldByName("Directorio_Contabilidad")->SetAsString("C:\\K7");
    u.FieldByName("Grupo")->SetAsString("Ventas");
    u.FieldByName("Activar3D")->SetAsBoolean(false);
    u.FieldByName("AccesoVtas")->SetAsBoolean(true);
    u.FieldByName("BoldEncabezados")->SetAsString("y");
    u.FieldByName("Code_Caja")->SetAsString("C9");
    u.FieldByName("Directorio_Manager")->SetAsString("Manager");
  });
  // The USD row must exist before the settings are loaded, because UTILIZA_FACTOR names it below
  // and the reference factor and description are taken from it.
  banks->BancosOpenFiles();
  TTarvelTable& m = *banks->FM_MONEDAS;
  m.Append();
  m.FieldByName("FM_CODE")->SetAsString("USD");
  m.FieldByName("FM_DESCRIPCION")->SetAsString("Dólares");
  m.FieldByName("FM_SIMBOLO")->SetAsString("$");
  m.FieldByName("FM_FACTOR")->SetAsFloat(36.5);
  m.Post();
  banks->BancosCloseFiles();
  EditParameters([](TTarvelTable& p) {
    for (int i = 1; i <= 6; ++i) p.FieldByName("NOMBRE_PRECIO" + std::to_string(i))->SetAsString("");
    p.FieldByName("NOMBRE_PRECIO3")->SetAsString("Mayorista con nombre largo");
    p.FieldByName("UTILIZA_FACTOR")->SetAsString("USD");
    p.FieldByName("NameExistencia")->SetAsString("Stock:");
    p.FieldByName("NameComision")->SetAsString("Comisión:");
    p.FieldByName("NameFleteVenta")->SetAsString("Transporte de ventas muy largo");
    p.FieldByName("NameGiros")->SetAsString(" : ");  // empty once trimmed: kept as it was
    p.FieldByName("NameNDCliente")->SetAsString("Débitos:");
    p.FieldByName("NAMEPERIODO")->SetAsString("Ejercicio 2026");
    p.FieldByName("FECHA_INICIOPERIODO")->SetAsDateTime(46023);  // 01/01/2026
    p.FieldByName("FECHA_FINALPERIODO")->SetAsDateTime(0);
    p.FieldByName("DECIMALESXDEFECTO")->SetAsInteger(3);
    p.FieldByName("ACTIVAR_IMPUESTO2")->SetAsBoolean(true);
    p.FieldByName("IMPUESTO2")->SetAsString("I.S.L.R.");
    p.FieldByName("TIPOCOSTO")->SetAsInteger(2);
    p.FieldByName("MontoFleteDefecto")->SetAsFloat(12.5);
    p.FieldByName("AUTOCODECLIENTE")->SetAsBoolean(true);
    p.FieldByName("FILLCODEBENEFICIARIO")->SetAsBoolean(true);
    // Each period takes 41 bytes: a length byte and room for 40 characters. "Enero" uses 1 + 5, so
    // 35 zeros follow before the next length byte. The literals are split after \x05 and \x07
    // because E and F are hex digits and would otherwise be read as part of the escape.
    WriteBlob(p, "DESCRIPCIONPERIODOS", std::string("\x05" "Enero") + std::string(35, '\0') + "\x07" "Febrero");
  });
  // Both values are planted before loading: the first must survive because the parameter's date is
  // zero, the second must be replaced by the user's folder.
  SessionSettings().FechaFinPeriodo = "31/12/2025";
  FolderSettings().DirectorioContable = "antes\\";
  ASSERT_TRUE(login->FindUserByKey("DEMO"));
  login->TakeUser();
  login->LoadSessionSettings();

  const TSessionSettings& s = SessionSettings();
  EXPECT_EQ(SessionUser().UserCode, "1");
  EXPECT_EQ(s.NombreUsuario, DemoUserName());
  EXPECT_EQ(s.GrupoUsuario, "Ventas");
  EXPECT_TRUE(SessionUser().AllowSystem);
  EXPECT_FALSE(SessionUser().Activar3D);
  EXPECT_TRUE(s.MostrarSombras);
  EXPECT_TRUE(s.ModoEntrenamiento);
  EXPECT_TRUE(s.BoldEncabezados);
  EXPECT_EQ(s.CodigoCaja, "C9");
  EXPECT_TRUE(s.FlagMonedas);  // the demo's "BS" exists
  EXPECT_EQ(s.MonedaDefecto, "BS");
  EXPECT_EQ(s.NombreMoneda, "Bolívares.");
  EXPECT_EQ(FolderSettings().DirectorioDatos, "Empre001\\Data\\");
  EXPECT_EQ(FolderSettings().DirectorioTablasHistoria, "Empre001\\Data\\");
  EXPECT_EQ(FolderSettings().DirectorioSistema, "Empre001\\FileConfig\\");
  EXPECT_EQ(s.DirectorioManagerUsuario, "Manager\\");
  EXPECT_EQ(FolderSettings().CodigoEmpresaContable, "EMP1");
  EXPECT_EQ(FolderSettings().EmpresaContable, "CONTAB\\");
  EXPECT_EQ(FolderSettings().DirectorioContable, "C:\\K7\\");
  // An empty first name stays empty here because the third one is filled; "Precio 1" is put in
  // only when all six are empty, as the next test shows.
  EXPECT_EQ(LabelCaptions()[0], "");
  EXPECT_EQ(LabelCaptions()[2], "Mayorista con nombre");  // cut to 20
  EXPECT_EQ(SessionSettings().FactorMonedaReferencia, 36.5);
  EXPECT_EQ(s.DescripcionMonedaReferencia, "Dólares ($)");
  EXPECT_EQ(CommonSettings().DefaultAmountDecimals, 3);
  EXPECT_TRUE(DataSettings().ActivarImpuesto2);
  EXPECT_EQ(s.NombreImpuesto2, "I.S.L.R.");
  EXPECT_EQ(s.TipoCosto, 2);
  EXPECT_EQ(s.MontoFleteDefecto, 12.5);
  EXPECT_TRUE(s.AutoCodigo[3]);
  EXPECT_FALSE(s.AutoCodigo[0]);
  EXPECT_TRUE(s.LlenarCodigo[7]);
  EXPECT_EQ(s.NombrePeriodo, "Ejercicio 2026");
  EXPECT_EQ(s.FechaInicioPeriodo, "01/01/2026");
  EXPECT_EQ(s.FechaFinPeriodo, "31/12/2025");  // a zero date keeps the text
  EXPECT_EQ(s.NameGiros, "Giros");
  // This name keeps its colon, while "Stock:" and "Comisión:" lose theirs before going into the
  // messages and titles below.
  EXPECT_EQ(s.NameNDCliente, "Débitos:");
  EXPECT_EQ(s.TitulosEstadistica[kEstadVentas][6], "Transporte de ventas muy ");  // 25 characters
  // The freight name from the parameters reaches the sales titles only; the purchase titles keep
  // their own text.
  EXPECT_EQ(s.TitulosEstadistica[kEstadCompras][6], "Flete $");
  EXPECT_EQ(s.TitulosEstadistica[kEstadInventario1][8], "Total Comisión $");
  EXPECT_EQ(s.TitulosEstadistica[kEstadInventario4][8], "Total Comisión $");
  EXPECT_EQ(s.TitulosEstadistica[kEstadVendedores][3], "Comisión Venta $");
  EXPECT_EQ(s.TitulosEstadistica[kEstadVendedores][4], "Comisión Cobranza $");
  EXPECT_EQ(s.TitulosEstadistica[kEstadVendedores][5], "Total Comisión $");
  EXPECT_EQ(StandardMessages()[14], "0Los Productos compuestos y Servicios no manejan Stock");
  EXPECT_EQ(PeriodLabel(s.DescripcionPeriodos, 0), "Enero");
  EXPECT_EQ(PeriodLabel(s.DescripcionPeriodos, 1), "Febrero");
  EXPECT_EQ(PeriodLabel(s.DescripcionPeriodos, 2), "");
  EXPECT_TRUE(SessionSettings().ConfiguracionInfoInventario.empty());
}

TEST_F(LoginSessionTest, AccountingCompanyOnlyWithAHyphenAndPriceNames) {
  // Planted so the test can tell "left alone" from "emptied": a company code without a hyphen must
  // not touch the accounting company.
  FolderSettings().CodigoEmpresaContable = "X";
  EditUser([](TTarvelTable& u) { u.FieldByName("Code_Empresa")->SetAsString("EMP1"); });
  EditParameters([](TTarvelTable& p) {
    for (int i = 1; i <= 6; ++i) p.FieldByName("NOMBRE_PRECIO" + std::to_string(i))->SetAsString("");
  });
  ASSERT_TRUE(login->FindUserByKey("DEMO"));
  login->LoadSessionSettings();
  EXPECT_EQ(FolderSettings().CodigoEmpresaContable, "X");
  EXPECT_EQ(LabelCaptions()[0], "Precio 1");
  for (int i = 1; i < 6; ++i) EXPECT_EQ(LabelCaptions()[i], "") << i;
}

TEST_F(LoginSessionTest, SalesRoundingIsATrimmedInteger) {
  const std::pair<const char*, int> cases[] = {{" 2 ", 2}, {"x", 0}, {"", 0}, {"-3", -3}, {"2.5", 0}};
  for (const auto& [text, expected] : cases) {
    // The init-capture text = text is there because a structured binding cannot be captured by
    // reference in a lambda before C++20.
    EditParameters([&, text = text](TTarvelTable& p) { p.FieldByName("REDONDEOVENTAS")->SetAsString(text); });
    // 99 is none of the expected results, so a 0 proves that the load wrote it. Text that is no
    // whole number gives 0: "2.5" is not cut to 2.
    SessionSettings().RedondeoVentas = 99;
    ASSERT_TRUE(login->FindUserByKey("DEMO"));
    login->LoadSessionSettings();
    EXPECT_EQ(SessionSettings().RedondeoVentas, expected) << '"' << text << '"';
  }
}

TEST_F(LoginSessionTest, DefaultCurrencyMissingClearsTheCurrencyFlag) {
  // No currency "EUR" exists in the demo company, so both the default currency and the flag must
  // be cleared, not just one of them.
  EditParameters([](TTarvelTable& p) { p.FieldByName("MONEDA_DEFECTO")->SetAsString("EUR"); });
  ASSERT_TRUE(login->FindUserByKey("DEMO"));
  login->LoadSessionSettings();
  EXPECT_EQ(SessionSettings().MonedaDefecto, "");
  EXPECT_FALSE(SessionSettings().FlagMonedas);
}

TEST_F(LoginSessionTest, ExchangeFactorUpdateIsPostedOnce) {
  const double today = std::floor(Today());
  // This text is the working date UpdateExchangeFactor compares with. The stored date lies three
  // days before it, so the first call updates; after that both are equal and the second call must
  // clear the setting.
  CommonSettings().FallbackDateText = FormatDateTime("dd/mm/yyyy", today);
  EditUser([&](TTarvelTable& u) {
    u.FieldByName("ActiveMonedas")->SetAsBoolean(true);
    u.FieldByName("LastUpdateFactor")->SetAsDateTime(today - 3);
  });
  ASSERT_TRUE(login->FindUserByKey("DEMO"));
  login->UpdateExchangeFactor();
  EXPECT_TRUE(SessionSettings().ActualizarFactorCambio);
  // Posted: a fresh look at the row sees the working date.
  Users().Refresh();
  ASSERT_TRUE(login->FindUserByKey("DEMO"));
  EXPECT_EQ(std::floor(Users().FieldByName("LastUpdateFactor")->AsDateTime()), today);
  login->UpdateExchangeFactor();
  EXPECT_FALSE(SessionSettings().ActualizarFactorCambio);
}

// The question is kept in DirectorioHtml1 and the scrambled answer in DirectorioHtml2;
// FindQuestion needs both filled.
TEST_F(LoginSessionTest, ForgottenKeyQuestionAndAnswer) {
  std::string question;
  EXPECT_FALSE(login->FindQuestion(DemoUserName(), question));  // no question stored
  EditUser([](TTarvelTable& u) {
    u.FieldByName("DirectorioHtml1")->SetAsString("¿Color?");
    u.FieldByName("DirectorioHtml2")->SetAsString(UserKeyStoredText("AZUL", DataSettings().ClaveEncriptacion));
  });
  EXPECT_FALSE(login->FindQuestion("nadie", question));
  // FindQuestion searches on the primary index and must put "CLAVE" back even when it finds
  // nobody, since FindUserByKey, and with it EditUser, looks up on that index.
  EXPECT_EQ(Users().IndexName(), "CLAVE");
  ASSERT_TRUE(login->FindQuestion(DemoUserName(), question));
  EXPECT_EQ(question, "¿Color?");
  EXPECT_EQ(Users().IndexName(), "CLAVE");
  // Compares with the record FindQuestion left current. The lower-case form is refused further
  // down: AnswerMatches does not raise the letters itself but expects them as the key entry gives
  // them.
  EXPECT_TRUE(login->AnswerMatches("AZUL"));
  EXPECT_FALSE(login->AnswerMatches("ROJO"));
  EXPECT_FALSE(login->AnswerMatches("azul"));
  // A question without an answer is no question.
  EditUser([](TTarvelTable& u) { u.FieldByName("DirectorioHtml2")->SetAsString(""); });
  EXPECT_FALSE(login->FindQuestion(DemoUserName(), question));
}

TEST_F(LoginSessionTest, PoliciesOfTheDemoUserAreThoseOfANewUser) {
  ASSERT_TRUE(login->FindUserByKey("DEMO"));
  login->LoadUserPolicies(true);
  std::vector<std::uint8_t> fresh(kPolicyBufferSize, 0);
  LoadUserModuleOptions(fresh, true, -1);
  EXPECT_EQ(login->PolicyBuffer(), fresh);
  const TPolicyFlags& basic = UserModuleGlobals().Modulos.at(11).Basicas;
  // Bit i of the mask, counted from the lowest, is the expected value of flag i. The last digits,
  // 130, mean that flags 0 to 3 are off, 4 and 5 on, 6 and 7 off, and 8 on.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(basic[i], (0x3D5EF130u >> i & 1u) != 0) << i;
}

TEST_F(LoginSessionTest, UserWithADataFolderOfItsOwnContinuesThere) {
  // A second data folder: a copy of the company's.
  std::filesystem::copy(Native("Empre001\\Data"), Native("Sucursal"), std::filesystem::copy_options::recursive);
  // The recursive copy also brings this file along from the folder in use; it is removed before
  // the copy is opened as a database.
  std::filesystem::remove(Native("Sucursal") + "/k7Server.lck");
  EditUser([](TTarvelTable& u) { u.FieldByName("Directorio_Datos")->SetAsString("Sucursal"); });
  // The copy was taken before the edit: change its row as well.
  ASSERT_TRUE(login->FindUserByKey("DEMO"));
  // Takes the user's folder into the settings, with a backslash added. The database itself moves
  // only with ReopenDataFolder, which then has to find the user again in the copied table.
  login->LoadSessionSettings();
  EXPECT_EQ(FolderSettings().DirectorioDatos, "Sucursal\\");
  login->ReopenDataFolder("DEMO");
  EXPECT_EQ(files->k7DataBaseI->Directory(), Base() + "Sucursal");
  EXPECT_TRUE(Users().Active());
  EXPECT_EQ(Users().FieldByName("Clave")->AsString(), UserKeyStoredText("DEMO", DataSettings().ClaveEncriptacion));
  EXPECT_NE(Users().TableName().find("Susuarios"), std::string::npos);
}

}  // namespace
}  // namespace tarvel::shell
