/*
 * Carries a login from the typed key to a loaded session. The active record of F_USUARIOS is the
 * shared state: FindUserByKey or FindQuestion places it, and the checks, TakeUser,
 * UpdateExchangeFactor, LoadSessionSettings and LoadUserPolicies read whatever user it stands on,
 * so one of the searches has to succeed first. LoadSessionSettings then copies that user's rights
 * and folders, and the parameters in F_CONFIGINIT, into the program-wide settings. Since this can
 * change the data folder, ReopenDataFolder moves the system tables there and finds the user again.
 */
#include "app/shell/data/LoginSession.h"

#include <cmath>
#include <map>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/core/UserKeys.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/Clock.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FileOps.h"
#include "platform/os/NumberText.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

// A folder setting with its trailing delimiter; an empty setting names no
// folder and stays empty (not the root).
std::string WithDelimiter(const std::string& folder) {
  return folder.empty() ? folder : os::WithTrailingDelimiter(folder);
}
std::string FirstChars(const std::string& text, std::size_t n) {
  // Counts characters, not bytes, so a cut never splits an accented letter: "Débito" cut to 2
  // gives "Dé", which takes three bytes.
  std::u32string t = Utf8::Decode(text);
  if (t.size() > n) t.resize(n);
  return Utf8::Encode(t);
}
// The working date as a whole day; throws EConvertError.
double DateOf(const std::string& dateText) {
  TDateTime d = 0;
  if (!TryStrToDate(dateText, d, GetFormatSettings())) throw EConvertError("'" + dateText + "' no es una fecha válida");
  // Drops the time of day, so that dates compare as whole days: 45000.75 becomes 45000.
  return std::floor(d);
}

}  // namespace

TLoginSession::TLoginSession(TSistemaFiles& files) : FFiles(files) {
  // The hour is held as a replaceable function and comes from this computer's clock, whereas the
  // checks take their date from FallbackDateText.
  HourOfDay = [] { return static_cast<int>(os::GetLocalTime().Hour); };
}

bool TLoginSession::UsersFileExists() const {
  // In remote mode there is no local file to look for, so the answer is yes without a test.
  if (DataSettings().ConexionRemota) return true;
  const TFolderSettings& f = FolderSettings();
  return os::FileExists(os::NativePathFromUtf8(f.DirectorioBase + f.DirectorioDatos + "Susuarios" + ".DAT"));
}

bool TLoginSession::OpenSystemTables() {
  // FindUserByKey searches with FindKey, which follows the current index, so the table has to be
  // ordered by CLAVE. A users table that opens but holds no rows counts as a failure.
  FFiles.F_USUARIOS->SetIndexName("CLAVE");
  FFiles.SistemaOpenFiles();
  return FFiles.F_USUARIOS->Active() && !FFiles.F_USUARIOS->IsEmpty();
}

bool TLoginSession::FindUserByKey(const std::string& typedKey) {
  TTarvelTable& u = *FFiles.F_USUARIOS;
  std::string stored;
  try {
    // The table holds keys in a converted form, so the typed key is converted the same way before
    // the search.
    stored = UserKeyStoredText(typedKey, DataSettings().ClaveEncriptacion);
  } catch (const EConvertError&) {
    return false;  // a key no user can hold
  }
  // Brings in rows changed since the table was opened, so that the search and the rights read
  // afterwards are current.
  u.Refresh();
  if (!u.FindKey({data::TVariant::FromString(stored)})) return false;
  // The index ignores letter case; the key must match byte for byte.
  return UserKeyMatches(u.FieldByName("Clave")->AsString(), typedKey, DataSettings().ClaveEncriptacion);
}

bool TLoginSession::NameMatches(const std::string& name) const {
  // Tests the user the table stands on and does not search; call it after FindUserByKey has
  // succeeded.
  return os::SameNameIgnoringCase(FFiles.F_USUARIOS->FieldByName("Nombre")->AsString(), name);
}

// Module numbers and what each needs:
//   0 administrative  AccesoAdm, working time, data folder
//   1..5              AccesoVtas, AccesoCompras, AccesoBancos, AccesoProduc,
//                     AccesoTaller, each with the working time
//   6 this program    AccesoUsuario, an active user within its dates
//   7, others         always
//   9                 data folder
bool TLoginSession::CheckModule(int module, std::string& message) {
  TTarvelTable& u = *FFiles.F_USUARIOS;
  auto right = [&](const char* field) { return u.FieldByName(field)->AsBoolean(); };
  const std::string& date = CommonSettings().FallbackDateText;
  const std::string folder = WithDelimiter(u.FieldByName("Directorio_Datos")->AsString());
  // Set before any test, so it is filled even when access is granted; callers should read it only
  // on false. CheckDataFolder replaces it when the folder is the reason.
  message = kModuloNoAutorizado;
  switch (module) {
    case 0:
      // The tests stop at the first failure, so the message about missing data files appears only
      // to a user who has the right and is within working time.
      return right("AccesoAdm") && CheckWorkingTime(date) && CheckDataFolder(folder, message);
    case 1: return right("AccesoVtas") && CheckWorkingTime(date);
    case 2: return right("AccesoCompras") && CheckWorkingTime(date);
    case 3: return right("AccesoBancos") && CheckWorkingTime(date);
    case 4: return right("AccesoProduc") && CheckWorkingTime(date);
    case 5: return right("AccesoTaller") && CheckWorkingTime(date);
    case 6: return right("AccesoUsuario") && CheckInForce(date);
    case 9: return CheckDataFolder(folder, message);
    default: return true;
  }
}

bool TLoginSession::CheckInForce(const std::string& dateText) {
  TTarvelTable& u = *FFiles.F_USUARIOS;
  if (u.FieldByName("Status")->AsInteger() != 0) return false;
  const double day = DateOf(dateText);
  // Both end days count as valid: with FechaCaduca at 45000.5, day 45000 passes and 45001 does
  // not. An unreadable date text raises EConvertError from DateOf instead of returning false.
  return !(day < std::floor(u.FieldByName("FechaCreación")->AsDateTime()) ||
           day > std::floor(u.FieldByName("FechaCaduca")->AsDateTime()));
}

bool TLoginSession::CheckWorkingTime(const std::string& dateText) {
  TTarvelTable& u = *FFiles.F_USUARIOS;
  if (u.FieldByName("Status")->AsInteger() != 0) return false;
  const double day = DateOf(dateText);
  const int d = DayOfWeek(day);  // 1 Sunday .. 7 Saturday
  const std::string jornada = u.FieldByName("Jornada")->AsString();
  // Jornada has one character per weekday, Sunday first, and '1' allows the day. A text too short
  // to reach the day denies it, and testing the length first keeps the index in range.
  if (static_cast<int>(jornada.size()) < d || jornada[static_cast<std::size_t>(d - 1)] != '1') return false;
  int h = HourOfDay() - 6;  // the day's slots start at 06:00
  if (h < 0) h += 24;
  // Horario is a week of 24-hour rows. Monday (d = 2) at 14:00 gives h = 8 and slot 24 + 8 = 32,
  // the 33rd character. At 03:00, h is -3, wraps to 21 and gives slot 45, still in Monday's row.
  // The last slot is 167, so a full week takes 168 characters.
  const std::size_t slot = static_cast<std::size_t>((d - 1) * 24 + h);  // position slot + 1
  const std::string horario = u.FieldByName("Horario")->AsString();
  if (horario.size() <= slot || horario[slot] != '1') return false;
  // The schedule alone is not enough: the user must also be within the creation and expiry dates.
  return CheckInForce(dateText);
}

bool TLoginSession::CheckDataFolder(const std::string& folder, std::string& message) const {
  // The folder is relative to DirectorioBase and must already end in a delimiter, as CheckModule
  // arranges; an empty one means the base folder itself.
  const std::string path = FolderSettings().DirectorioBase + folder + "SSistema" + ".DAT";
  if (os::FileExists(os::NativePathFromUtf8(path))) return true;
  message = kSinArchivosDeDatos;
  return false;
}

bool TLoginSession::FindQuestion(const std::string& name, std::string& question) {
  TTarvelTable& u = *FFiles.F_USUARIOS;
  const std::string index = u.IndexName();
  // An empty index name selects the primary index, on which the user's name is searched. The
  // previous index is put back on the error path too, because FindUserByKey depends on it.
  u.SetIndexName("");
  bool found = false;
  try {
    u.Refresh();
    found = u.FindKey({data::TVariant::FromString(name)});
  } catch (...) {
    u.SetIndexName(index);
    throw;
  }
  if (found) {
    question = u.FieldByName("DirectorioHtml1")->AsString();
    // A user without both a question and a stored answer counts as not found. The question may
    // have been filled by then, so use it only on true.
    found = !question.empty() && !u.FieldByName("DirectorioHtml2")->AsString().empty();
  }
  // Back on the key index; the table stays on the user found.
  const std::string code = u.FieldByName("Code")->AsString();
  u.SetIndexName(index);
  // Changing the index can move the table, so the user is located again by the code read
  // beforehand. AnswerMatches relies on this position.
  if (found) u.Locate("Code", data::TVariant::FromString(code), 0);
  return found;
}

bool TLoginSession::AnswerMatches(const std::string& typedAnswer) const {
  // The answer is stored in the same form as a key and is compared with the active record, so
  // FindQuestion has to have returned true before.
  return UserKeyMatches(FFiles.F_USUARIOS->FieldByName("DirectorioHtml2")->AsString(), typedAnswer,
                        DataSettings().ClaveEncriptacion);
}

void TLoginSession::TakeUser() {
  TTarvelTable& u = *FFiles.F_USUARIOS;
  TSessionSettings& s = SessionSettings();
  // Drops what the previous user of this session left, before the new identity is set.
  s.ConfiguracionInfoInventario.clear();
  SessionUser().UserCode = u.FieldByName("Code")->AsString();
  s.NombreUsuario = u.FieldByName("Nombre")->AsString();
  s.GrupoUsuario = u.FieldByName("Grupo")->AsString();
}

void TLoginSession::UpdateExchangeFactor() {
  TTarvelTable& u = *FFiles.F_USUARIOS;
  TSessionSettings& s = SessionSettings();
  double working = 0;
  try {
    working = DateOf(CommonSettings().FallbackDateText);
  } catch (const EConvertError&) {
    // Without a readable working date there is nothing to compare with, so no update is offered
    // and login goes on.
    s.ActualizarFactorCambio = false;
    return;
  }
  data::TField* last = u.FieldByName("LastUpdateFactor");
  // Offers the update once per working day: a last update at 45000.6 is not before day 45000, but
  // it is before 45001. Users without ActiveMonedas are not offered it.
  if (u.FieldByName("ActiveMonedas")->AsBoolean() && std::floor(last->AsDateTime()) < working) {
    s.ActualizarFactorCambio = true;
    try {
      u.Edit();
      // Stores the whole day, so another login on the same working date finds equal values and
      // skips the update.
      u.FieldByName("LastUpdateFactor")->SetAsDateTime(working);
      u.Post();
    } catch (...) {
      // A failed post is ignored: the update is offered again next time.
      try {
        // Takes the table out of edit state after the failure. ActualizarFactorCambio was set
        // before the edit and stays true, so this session still gets its update.
        u.Cancel();
      } catch (...) {
      }
    }
  } else {
    s.ActualizarFactorCambio = false;
  }
}

void TLoginSession::LoadSessionSettings() {
  // The numbered steps depend on their order. Currencies must be open before the default and
  // reference currencies are looked up, the default document names must be set before the named
  // texts replace them, and the statistics captions are built from those texts.
  TTarvelTable& u = *FFiles.F_USUARIOS;
  TSessionSettings& s = SessionSettings();
  TFolderSettings& f = FolderSettings();
  TCommonSettings& c = CommonSettings();
  auto flag = [&](const char* name) { return u.FieldByName(name)->AsBoolean(); };
  auto text = [&](const char* name) { return u.FieldByName(name)->AsString(); };

  // 1. The user's part.
  s.ModificaEstadistica = flag("ModificaEstadistica");
  SessionUser().AllowSystem = flag("AllowSystem");
  SessionUser().Activar3D = flag("Activar3D");
  s.MostrarSombras = !flag("Activar3D");
  s.MensajesDeTexto = flag("MensajesDeTexto");
  s.CodigoCaja = text("Code_Caja");
  s.FlagMonedas = flag("FlagMonedas");
  s.LoadAllTransaction = flag("LoadAllTransaction");
  s.ForcePreview = flag("ForcePreview");
  SessionUser().HidePrinter = flag("HidePrinter");
  s.PrinterSetup = flag("PrinterSetup");
  {
    const std::string bold = text("BoldEncabezados");
    // The field is a text, and only its first letter counts: "True" and "yes" turn bold on, while
    // "1" or an empty text turns it off.
    s.BoldEncabezados = !bold.empty() && (bold[0] == 'T' || bold[0] == 't' || bold[0] == 'Y' || bold[0] == 'y');
  }
  s.EnabledEmail = flag("EnabledEmail");
  s.ModoEntrenamiento = flag("AccesoVtas");
  f.DirectorioDatos = WithDelimiter(text("Directorio_Datos"));
  f.DirectorioDatosSesion = f.DirectorioDatos;
  f.DirectorioTablasHistoria = f.DirectorioDatos;
  f.DirectorioHistoria = WithDelimiter(text("Directorio_Historia"));
  f.DirectorioFormas = WithDelimiter(text("Directorio_Formas"));
  f.DirectorioSistema = DataSettings().ConexionRemota ? std::string() : WithDelimiter(text("Directorio_Sistema"));
  f.DirectorioLocal = WithDelimiter(text("Directorio_Local"));
  f.DirectorioReportes = WithDelimiter(text("Directorio_Reportes"));
  f.DirectorioFormatos = WithDelimiter(text("Directorio_Formatos"));
  s.DirectorioManagerUsuario = WithDelimiter(text("Directorio_Manager"));
  s.ExisteDirectorioImagenes = ImagesFolderExists();
  {
    const std::string empresa = text("Code_Empresa");
    // Code_Empresa holds code and folder split at the first dash: "001-Conta" gives code "001" and
    // folder "Conta" plus a delimiter. Without a dash the accounting settings are not touched.
    const auto dash = empresa.find('-');
    if (dash != std::string::npos) {
      f.CodigoEmpresaContable = empresa.substr(0, dash);
      f.EmpresaContable = WithDelimiter(empresa.substr(dash + 1));
      f.DirectorioContable = WithDelimiter(text("Directorio_Contabilidad"));
      // The account format and mask belong to the company selected before, so both are emptied
      // when a new one is taken.
      FormatoCuentaContable().clear();
      c.AccountCodeMask.clear();
    }
  }

  // The working date: the session's date text (today, or the database
  // server's date in remote mode), which date entries and printouts show.
  s.FechaTrabajo = c.FallbackDateText.substr(0, 10);

  // 2. The currencies and the system parameters.
  TBancosFiles* bancos = BancosFiles();
  TTarvelTable* monedas = bancos != nullptr ? bancos->FM_MONEDAS : nullptr;
  // The bank tables are closed again only if they were opened here, so a window already using them
  // keeps them. The guard below closes them on every way out, exceptions included, and lives to
  // the end of the method, because step 9 still needs FM_MONEDAS.
  const bool openedBanks = bancos != nullptr && !monedas->Active();
  if (openedBanks) bancos->BancosOpenFiles();
  struct TCloseBanks {
    TBancosFiles* Banks;
    bool Opened;
    ~TCloseBanks() {
      if (Opened) Banks->BancosCloseFiles();
    }
  } closeBanks{bancos, openedBanks};
  TTarvelTable& p = *FFiles.F_CONFIGINIT;
  p.Refresh();
  // Parameters are read from the first row, whatever row the table stood on.
  p.First();
  auto pflag = [&](const char* name) { return p.FieldByName(name)->AsBoolean(); };
  auto ptext = [&](const char* name) { return p.FieldByName(name)->AsString(); };
  // For columns a file may lack: FindField gives null and the setting keeps its value, whereas the
  // two readers above raise an error for an unknown name.
  auto optional = [&](const char* name) { return p.FindField(name); };

  // 3. Price-level captions.
  bool anyPrice = false;
  for (int level = 1; level <= 6; ++level) {
    const std::string name = FirstChars(ptext(("NOMBRE_PRECIO" + std::to_string(level)).c_str()), 20);
    SetPriceLevelCaption(level, name);
    anyPrice = anyPrice || !name.empty();
  }
  // Level 1 gets a caption only when all six are empty; if just level 3 is named, level 1 stays
  // blank.
  if (!anyPrice) SetPriceLevelCaption(1, "Precio 1");

  // 4. The default currency.
  s.MonedaDefecto = ptext("MONEDA_DEFECTO");
  bool currencyFound = false;
  if (monedas != nullptr && monedas->Active() && !s.MonedaDefecto.empty() &&
      monedas->Locate("FM_CODE", data::TVariant::FromString(s.MonedaDefecto), 0)) {
    currencyFound = true;
    s.FactorMoneda = monedas->FieldByName("FM_FACTOR")->AsFloat();
    s.NombreMoneda = monedas->FieldByName("FM_DESCRIPCION")->AsString();
    s.SimboloMoneda = monedas->FieldByName("FM_SIMBOLO")->AsString();
  }
  // A code missing from the currency table is dropped, so a filled MonedaDefecto always has its
  // factor, name and symbol loaded with it. The user's FlagMonedas also needs that currency.
  if (!currencyFound) s.MonedaDefecto.clear();
  s.FlagMonedas = s.FlagMonedas && currencyFound;

  // 5. Taxes and flags.
  c.Tax1Active = pflag("ACTIVAR_IMPUESTO1");
  s.NombreImpuesto1 = ptext("IMPUESTO1");
  c.Tax1Value = p.FieldByName("MTO_IMPUESTO1")->AsFloat();
  s.ContribuyenteEspecial = pflag("CONTRIBUYENTE_ESPECIAL");
  s.UnaSolaRetencion = pflag("UNASOLARETENCION");
  if (data::TField* fe = optional("FACTURACION_ELECTRONICA")) s.FacturacionElectronica = fe->AsBoolean();
  c.Tax1IsPercentage = pflag("MTO_IMPUESTO1P");
  s.SumarFleteImp1Ventas = pflag("SUMARFLETEIMP1VENTAS");
  s.SumarFleteImp1Compras = pflag("SUMARFLETEIMP1COMPRAS");
  DataSettings().ActivarImpuesto2 = pflag("ACTIVAR_IMPUESTO2");
  s.NombreImpuesto2 = ptext("IMPUESTO2");
  s.MontoImpuesto2 = p.FieldByName("MTO_IMPUESTO2")->AsFloat();
  s.Impuesto2Porcentaje = pflag("MTO_IMPUESTO2P");
  s.SumarFleteImp2Ventas = pflag("SUMARFLETEIMP2VENTAS");
  s.SumarFleteImp2Compras = pflag("SUMARFLETEIMP2COMPRAS");
  s.IdentidadFiscal1 = ptext("IDENTIDADFISCAL1");
  s.IdentidadFiscal2 = ptext("IDENTIDADFISCAL2");
  s.TipoPersonaJuridica = ptext("TIPO_PERSONAJURIDICA");
  s.UtilidadEnPorcentaje = pflag("UTILIDADENPORCENTAJE");
  c.DefaultAmountDecimals = p.FieldByName("DECIMALESXDEFECTO")->AsInteger();
  c.DefaultQuantityDecimals = p.FieldByName("DECIMALES_CANTIDAD")->AsInteger();
  s.UtilizarCtmosVentas = pflag("UTILIZARCTMOSVENTAS");
  s.ComisionVentasAfterCancel = pflag("COMISIONVENTASAFTERCANCEL");
  s.AjusteDetallado = pflag("AJUSTEDETALLADO");
  if (data::TField* x = optional("SERIALESXDEPOSITO")) s.SerialesXDeposito = x->AsBoolean();
  if (data::TField* x = optional("BLOCKAUTODROP")) s.BlockAutoDrop = x->AsBoolean();
  if (data::TField* x = optional("BUSQUEDA_ASTERISCO")) s.BusquedaAsterisco = x->AsBoolean();
  if (data::TField* x = optional("ULTIMA_RECONVERSION")) c.ReconversionFactor = x->AsFloat();
  if (data::TField* x = optional("DIAS_RECONVERSION")) s.DiasReconversion = x->AsInteger();
  {
    std::int32_t value = 0;
    // The column is a text: " 2 " gives 2, while an empty or non-numeric text gives 0.
    s.RedondeoVentas = TryStrToInt(Utf8::Trim(ptext("REDONDEOVENTAS")), value) ? value : 0;
  }

  // 6. Document names back to their defaults (the named texts follow).
  s.NameNDCliente = "Notas de Débito";
  s.AbreNDCliente = "N/D";
  s.NameNCCliente = "Notas de Crédito";
  s.AbreNCCliente = "N/C";
  s.NameNDProveedor = "Notas de Débito";
  s.AbreNDProveedor = "N/D";
  s.NameNCProveedor = "Notas de Crédito";
  s.AbreNCProveedor = "N/C";

  // 7. Automatic coding and the statistics years.
  static const char* const kCodes[8] = {"CATEGORIA", "INVENTARIO", "ZONA",      "CLIENTE",
                                        "VENDEDOR",  "PROVEEDOR",  "CONCEPTO", "BENEFICIARIO"};
  // The position in kCodes is also the index in both arrays, so the order must not change. Entry 0
  // reads AUTOCODECATEGORIA and FILLCODECATEGORIA.
  for (std::size_t i = 0; i < 8; ++i) {
    s.AutoCodigo[i] = pflag(("AUTOCODE" + std::string(kCodes[i])).c_str());
    s.LlenarCodigo[i] = pflag(("FILLCODE" + std::string(kCodes[i])).c_str());
  }
  s.TitulosAnos = {ptext("ESTADANO2000"), ptext("ESTADANO1999"), ptext("ESTADANO1998")};

  // 8. The fiscal period.
  s.NombrePeriodo = FirstChars(ptext("NAMEPERIODO"), 50);
  const double start = p.FieldByName("FECHA_INICIOPERIODO")->AsDateTime();
  // A zero date means none was entered; the setting then keeps the text it had.
  if (start > 0) s.FechaInicioPeriodo = FirstChars(FormatDateTime(s.FormatoFecha, start), 10);
  const double end = p.FieldByName("FECHA_FINALPERIODO")->AsDateTime();
  if (end > 0) s.FechaFinPeriodo = FirstChars(FormatDateTime(s.FormatoFecha, end), 10);

  // 9. Named texts and parameters.
  for (const char* name : {"NameGiros", "NameNDCliente", "AbreNDCliente", "NameNCCliente", "AbreNCCliente",
                           "NameNDProveedor", "AbreNDProveedor", "NameNCProveedor", "AbreNCProveedor", "NameComision",
                           "NameFleteVenta", "NameFleteCompra", "NameExistencia", "NameClasificacion",
                           "NameAutorizados", "NameMatrices"})
    ReadParameter(name, 0);
  ReadParameter("ACTIVAR_CODIGOUNICO", 2);
  ReadParameter("TIPOCOSTO", 3);
  ReadParameter("TIPO_CALCULOUTILIDAD", 4);
  ReadParameter("UTILIZA_FACTOR", 5);
  // The one parameter whose value is returned instead of stored, so it is assigned here; a missing
  // column gives 0.
  s.MontoFleteDefecto = ReadParameter("MontoFleteDefecto", 1);

  // 10. Statistics captions.
  auto caption = [](const std::string& t) { return FirstChars(t, kStatisticsCaptionMaxChars); };
  // A name entered with a colon must not carry it into the middle of a caption: "Comisión:"
  // becomes "Total Comisión $", then cut to the caption limit.
  const std::string comision = StripTrailingColon(s.NameComision);
  auto& t = s.TitulosEstadistica;
  t[kEstadVentas][6] = caption(StripTrailingColon(s.NameFleteVenta) + " $");
  t[kEstadCompras][6] = caption(StripTrailingColon(s.NameFleteCompra) + " $");
  for (int i : {kEstadInventario1, kEstadInventario2, kEstadInventario3, kEstadInventario4})
    t[static_cast<std::size_t>(i)][8] = caption("Total " + comision + " $");
  t[kEstadVendedores][3] = caption(comision + " Venta $");
  t[kEstadVendedores][4] = caption(comision + " Cobranza $");
  t[kEstadVendedores][5] = caption("Total " + comision + " $");

  // 11. Message 14.
  SetStockQuantityName(s.NameExistencia);

  // 12. The period labels.
  FFiles.ReadBlobField(&p, "DESCRIPCIONPERIODOS", static_cast<int>(kPeriodLabelTableSize),
                       s.DescripcionPeriodos.data());
}

// Reads one column of F_CONFIGINIT, with kind choosing both how it is converted and which setting
// receives it. Kind 1 returns the number; the others store their value and return 0. A missing
// column returns 0 and changes no setting.
double TLoginSession::ReadParameter(const std::string& fieldName, int kind) {
  TTarvelTable& p = *FFiles.F_CONFIGINIT;
  data::TField* field = p.FindField(fieldName);
  if (field == nullptr) return 0;
  TSessionSettings& s = SessionSettings();
  switch (kind) {
    case 0: {
      static const std::map<std::string, std::string TSessionSettings::*> kTexts = {
          {"NameGiros", &TSessionSettings::NameGiros},
          {"NameNDCliente", &TSessionSettings::NameNDCliente},
          {"AbreNDCliente", &TSessionSettings::AbreNDCliente},
          {"NameNCCliente", &TSessionSettings::NameNCCliente},
          {"AbreNCCliente", &TSessionSettings::AbreNCCliente},
          {"NameNDProveedor", &TSessionSettings::NameNDProveedor},
          {"AbreNDProveedor", &TSessionSettings::AbreNDProveedor},
          {"NameNCProveedor", &TSessionSettings::NameNCProveedor},
          {"AbreNCProveedor", &TSessionSettings::AbreNCProveedor},
          {"NameComision", &TSessionSettings::NameComision},
          {"NameFleteVenta", &TSessionSettings::NameFleteVenta},
          {"NameFleteCompra", &TSessionSettings::NameFleteCompra},
          {"NameExistencia", &TSessionSettings::NameExistencia},
          {"NameClasificacion", &TSessionSettings::NameClasificacion},
          {"NameAutorizados", &TSessionSettings::NameAutorizados},
          {"NameMatrices", &TSessionSettings::NameMatrices},
      };
      auto it = kTexts.find(fieldName);
      // A name outside the map is ignored, so a new text parameter needs an entry here as well as
      // a call in step 9.
      if (it == kTexts.end()) return 0;
      const std::string value = field->AsString();
      // The colon is removed only for the test. "Giros:" is stored as it stands, while ":" or
      // blanks leave the current text in place.
      if (!Utf8::Trim(StripTrailingColon(value)).empty()) s.*(it->second) = value;
      return 0;
    }
    case 1: return field->AsFloat();
    case 2: s.ActivarCodigoUnico = field->AsBoolean(); return 0;
    case 3: {
      try {
        s.TipoCosto = field->AsInteger();
      } catch (...) {
        // A value that cannot be read as an integer falls back to 0 instead of stopping the login.
        s.TipoCosto = 0;
      }
      return 0;
    }
    case 4: CommonSettings().ProfitCalculationMode = field->AsInteger(); return 0;
    case 5: {
      // Cleared first, so an empty code, a closed currency table or an unknown code leaves no
      // reference currency rather than the previous one.
      s.FactorMonedaReferencia = 0;
      s.DescripcionMonedaReferencia.clear();
      s.SimboloMonedaReferencia.clear();
      const std::string code = field->AsString();
      TBancosFiles* bancos = BancosFiles();
      if (!code.empty() && bancos != nullptr && bancos->FM_MONEDAS->Active() &&
          bancos->FM_MONEDAS->Locate("FM_CODE", data::TVariant::FromString(code), 0)) {
        TTarvelTable& m = *bancos->FM_MONEDAS;
        s.FactorMonedaReferencia = m.FieldByName("FM_FACTOR")->AsFloat();
        s.DescripcionMonedaReferencia =
            m.FieldByName("FM_DESCRIPCION")->AsString() + " (" + m.FieldByName("FM_SIMBOLO")->AsString() + ")";
        s.SimboloMonedaReferencia = m.FieldByName("FM_SIMBOLO")->AsString();
      }
      return 0;
    }
    default: return 0;
  }
}

void TLoginSession::LoadUserPolicies(bool apply) {
  // The buffer is zeroed at its full size first, so no options of an earlier user remain in it.
  // With apply false the options are only held in FPolicies and are not put into effect.
  FPolicies.assign(kPolicyBufferSize, 0);
  FFiles.ReadBlobField(FFiles.F_USUARIOS, "FlagTransaccion", kPolicyBufferSize, FPolicies.data());
  if (apply) LoadUserModuleOptions(FPolicies, false, -1);
}

void TLoginSession::ReopenDataFolder(const std::string& typedKey) {
  if (DataSettings().ConexionRemota) return;
  const TFolderSettings& f = FolderSettings();
  const std::string folder = f.DirectorioBase + f.DirectorioDatos;
  // Letter case and a trailing delimiter do not make a different folder, which spares an unneeded
  // close and reopen.
  if (os::SameNameIgnoringCase(os::WithoutTrailingDelimiter(folder), os::WithoutTrailingDelimiter(FFiles.k7DataBaseI->Directory()))) return;
  // The order matters: the tables close before their database, and the directory changes while the
  // database is closed.
  FFiles.SistemaCloseFiles();
  FFiles.k7DataBaseI->Close();
  FFiles.k7DataBaseI->SetDirectory(folder);
  FFiles.k7DataBaseI->Open();
  FFiles.SistemaOpenFiles();
  // Reopening loses the record position, and the new folder has its own users table, so the user
  // is searched again by the same key.
  FindUserByKey(typedKey);
}

}  // namespace tarvel::shell
