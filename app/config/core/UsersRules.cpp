#include "app/config/core/UsersRules.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/config/core/PolicySlots.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/FolderRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/CodePage.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::config {

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Native(const std::string& PathText) { return os::NativePathFromUtf8(PathText); }

// Puts Users back on the record of Code in edit state.
void BackToEdited(TTarvelTable& Users, int Code) {
  if (Users.Locate("Code", data::TVariant(Code), 0)) Users.Edit();
}

}  // namespace

TDateTime AddMonths(TDateTime Date, int Months) {
  int y = 0, m = 0, d = 0;
  tarvel::DecodeDate(Date, y, m, d);
  int total = y * 12 + (m - 1) + Months;
  y = total / 12;
  m = total % 12 + 1;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[m - 1] + (m == 2 && shell::IsLeapYear(y) ? 1 : 0);
  if (d > last) d = last;
  TDateTime out = Date;
  if (!tarvel::TryEncodeDate(y, m, d, out)) return Date;
  return out + (Date - static_cast<long long>(Date));
}

TUserRecord NewUserDefaults(TDateTime Today) {
  TUserRecord r;
  r.Status = 0;
  r.FechaCreacion = Today;
  r.FechaCaduca = AddMonths(Today, 600);
  r.ArrayPrecios = "111111";
  r.Jornada = "1111111";
  r.Horario = std::string(kHourGridSize, '1');
  r.ModificaEstadistica = r.LoadAllTransaction = r.AccesoUsuario = r.AccesoAdm = true;
  r.BoldEncabezados = r.PrinterSetup = r.HidePrinter = true;
  const shell::TFolderSettings& f = shell::FolderSettings();
  r.Directorio_Local = f.DirectorioLocal;
  r.Directorio_Datos = f.DirectorioDatos;
  r.Directorio_Historia = f.DirectorioHistoria;
  r.Directorio_Formas = f.DirectorioFormas;
  r.Directorio_Sistema = f.DirectorioSistema;
  r.Directorio_Formatos = f.DirectorioFormatos;
  r.Directorio_Reportes = f.DirectorioReportes;
  r.Directorio_Contabilidad = f.DirectorioContable;
  r.Code_Empresa = f.CodigoEmpresaContable.empty() ? std::string() : f.CodigoEmpresaContable + "-" + f.EmpresaContable;
  r.Directorio_Manager = f.DirectorioManager;
  r.FlagTransaccion = InitialPolicies();
  return r;
}

std::optional<TSaveFailure> CheckSaveFields(const TSaveFields& f, const std::function<bool()>& Duplicate) {
  const auto blank = [](const char* field) { return std::string("El campo ") + field + " no puede ser dejado en blanco"; };
  if (Trim(f.Nombre).empty()) return TSaveFailure{"E_Nombre", blank("Nombre")};
  if (Trim(f.Descripcion).empty()) return TSaveFailure{"E_Descripcion", blank("Descripción")};
  const bool keyTyped = !f.Clave.empty() || !f.Clave2.empty();
  if (Trim(f.Clave).empty() && !(f.KeepsStoredKey && !keyTyped)) return TSaveFailure{"E_Clave", blank("Clave")};
  if (f.Clave != f.Clave2)
    return TSaveFailure{"E_Clave2", "Verifique la clave del usuario, no coincide con la confirmación"};
  if (f.Respuesta != f.Respuesta2)
    return TSaveFailure{"E_Respuesta2",
                        "La respuesta a la pregunta en caso de olvidar su clave, no coindice con la confirmación"};
  if (Duplicate && Duplicate())
    return TSaveFailure{"", "Un usuario con estas caracteristicas ya se encuentra incluido."};
  if (f.ArrayPrecios.find('1') == std::string::npos)
    return TSaveFailure{"CheckPrecio1", "El usuario debe tener activado al menos un precio"};
  return std::nullopt;
}

bool CheckDuplicate(TTarvelTable& Users, int Mode, const std::string& Name, const std::string& StoredKey,
                    int EditedCode) {
  bool duplicate = false;
  if (Users.Locate("Nombre", data::TVariant(Name), 0))
    duplicate = Mode == umInclude || Users.FieldByName("Code")->AsInteger() != EditedCode;
  if (!duplicate && !StoredKey.empty() && Users.Locate("Clave", data::TVariant(StoredKey), 0))
    duplicate = Mode == umInclude || Users.FieldByName("Code")->AsInteger() != EditedCode;
  if (Mode == umEdit) BackToEdited(Users, EditedCode);
  return duplicate;
}

void InheritFromMainUser(TTarvelTable& Users, const std::string& MainCode, std::vector<std::uint8_t>& Policies,
                         shell::TMenuPermissionArray& Adm, TMenuTempFile& Temp, bool Editing) {
  if (MainCode.empty()) return;
  const int edited = Editing ? Users.FieldByName("Code")->AsInteger() : 0;
  int code = 0;
  try {
    code = std::stoi(MainCode);
  } catch (...) {
    return;
  }
  if (Users.Locate("Code", data::TVariant(code), 0)) {
    std::string policies = shell::ReadBlob(Users, "FlagTransaccion");
    policies.resize(shell::kPolicyBufferSize, '\0');
    Policies.assign(policies.begin(), policies.end());
    ReadMenuBlob(Users, MenuBlobFieldName(mmAdm), Adm, Temp);
  }
  if (Editing) BackToEdited(Users, edited);
}

int PropagateToDependents(TTarvelTable& Users, const std::string& Code, const std::vector<std::uint8_t>& Policies,
                          const shell::TMenuPermissionArray& Adm, TMenuTempFile& Temp, const TPropagation& p) {
  const std::string index = Users.IndexName();
  Users.SetIndexName("MASTER");
  int done = 0;
  bool panel = false;
  try {
    Users.SetRange({data::TVariant(Code)}, {data::TVariant(Code)});
    const int count = Users.RecordCount();
    panel = count > 5;
    if (panel && p.ShowPanel) p.ShowPanel(count);
    Users.First();
    const std::string bytes(Policies.begin(), Policies.end());
    while (!Users.Eof()) {
      Users.Edit();
      shell::WriteBlob(Users, "FlagTransaccion", bytes);
      WriteMenuBlob(Adm, Users, MenuBlobFieldName(mmAdm), &Temp);
      CopyLayoutFiles(Code, std::to_string(Users.FieldByName("Code")->AsInteger()));
      Users.Post();
      ++done;
      if (panel && p.Step) p.Step(done);
      Users.Next();
      if (p.Repaint) p.Repaint();
    }
  } catch (...) {
    if (Users.State() != data::TDataSetState::dsBrowse) Users.Cancel();
    if (panel && p.HidePanel) p.HidePanel();
    Users.CancelRange();
    Users.SetIndexName(index);
    throw;
  }
  if (panel && p.HidePanel) p.HidePanel();
  Users.CancelRange();
  Users.SetIndexName(index);
  return done;
}

namespace {

std::string LayoutStem(int Form) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%2.2d", Form);
  return std::string("SCUSER") + (Form <= 1 ? shell::FolderSettings().SufijoTabla : std::string()) + digits;
}

}  // namespace

std::string LayoutFileName(int Form, const std::string& UserCode) {
  const shell::TFolderSettings& f = shell::FolderSettings();
  return f.DirectorioBase + f.DirectorioFormas + LayoutStem(Form) + UserCode + ".SYS";
}

std::string LayoutTempName(int Form, int LayoutNumber) {
  const shell::TFolderSettings& f = shell::FolderSettings();
  return f.DirectorioBase + f.DirectorioLocal + LayoutStem(Form) + std::to_string(LayoutNumber) + ".TMP";
}

void SettleLayoutFiles(int Mode, const std::string& UserCode, int LayoutNumber) {
  for (int form = 0; form < kLayoutForms; ++form) {
    const std::string temp = Native(LayoutTempName(form, LayoutNumber));
    if (!os::FileExists(temp)) continue;
    if (Mode == 0)
      os::DeleteFile(temp);
    else
      os::ReplaceFile(temp, Native(LayoutFileName(form, UserCode)));
  }
}

void CopyLayoutFiles(const std::string& FromCode, const std::string& ToCode) {
  if (FromCode == ToCode) return;
  for (int form = 0; form < kLayoutForms; ++form) {
    const std::string from = Native(LayoutFileName(form, FromCode));
    if (!os::FileExists(from)) continue;
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(Native(LayoutFileName(form, ToCode)), std::ios::binary | std::ios::trunc);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out << line << "\r\n";
    }
    if (!out) throw shell::ErrorHandles("El archivo de formas del usuario no puede ser copiado.");
  }
}

std::string FolderDefault(int Tag) {
  const shell::TFolderSettings& f = shell::FolderSettings();
  switch (Tag) {
    case 0: return f.DirectorioLocal;
    case 1: return f.DirectorioDatos;
    case 2: return f.DirectorioHistoria;
    case 3: return f.DirectorioFormas;
    case 4: return f.DirectorioSistema;
    case 5: return f.DirectorioFormatos;
    default: return f.DirectorioReportes;
  }
}

std::optional<std::pair<std::string, std::string>> CheckFolderEdit(int Tag, const std::string& Typed) {
  const std::string base = shell::FolderSettings().DirectorioBase;
  const auto exists = [&](const std::string& folder) {
    return shell::ExisteDirectorio(folder) || shell::ExisteDirectorio(base + folder);
  };
  if (Typed.empty() || exists(Typed)) return std::nullopt;
  std::string replacement = FolderDefault(Tag);
  if (!exists(replacement)) replacement.clear();
  return std::pair{replacement, "El directorio especificado como directorio \rde trabajo " + Typed + " no existe"};
}

void ApplyFoldersToSession(const TUserRecord& u) {
  shell::TFolderSettings& f = shell::FolderSettings();
  const auto d = [](const std::string& s) { return os::WithTrailingDelimiter(s); };
  f.DirectorioDatos = d(u.Directorio_Datos);
  f.DirectorioDatosSesion = d(u.Directorio_Datos);
  f.DirectorioHistoria = d(u.Directorio_Historia);
  f.DirectorioFormas = d(u.Directorio_Formas);
  f.DirectorioSistema = d(u.Directorio_Sistema);
  f.DirectorioLocal = d(u.Directorio_Local);
  f.DirectorioReportes = d(u.Directorio_Reportes);
  f.DirectorioFormatos = d(u.Directorio_Formatos);
  f.DirectorioManager = d(u.Directorio_Manager);
  f.DirectorioContable.clear();
  f.CodigoEmpresaContable.clear();
  f.EmpresaContable.clear();
  const auto dash = u.Code_Empresa.find('-');
  if (dash != std::string::npos) {
    f.DirectorioContable = u.Directorio_Contabilidad;
    f.EmpresaContable = u.Code_Empresa.substr(dash + 1);
  }
}

void WriteDatosTxt() {
  const shell::TFolderSettings& f = shell::FolderSettings();
  const std::string path = Native(f.DirectorioBase + f.DirectorioDatos + "DATOS.TXT");
  if (os::FileExists(path)) return;
  const shell::TCompanyHeader& h = shell::CompanyHeader();
  std::string text;
  for (const std::string* line : {&h.NombreEmpresa, &h.EmpresaDireccion1, &h.EmpresaDireccion2, &h.EmpresaTelefonos}) {
    std::string bytes;
    if (!os::Utf8ToCp1252(*line, bytes)) bytes.clear();
    text += bytes + "\r\n";
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace tarvel::config
