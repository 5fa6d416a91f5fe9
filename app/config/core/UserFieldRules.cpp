/*
 * Holds the fixed lists of master tables and field types and the naming rules built around them.
 * The lists are function statics, created at first use and never changed, so references into them
 * stay valid. AddUserFields takes its field names and types from here.
 */
#include "app/config/core/UserFieldRules.h"

#include <cstdio>

namespace tarvel::config {

namespace {
// Changes only a to z, byte by byte, so UTF-8 letters pass through intact.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && Upper(s.substr(0, prefix.size())) == Upper(prefix);
}
}  // namespace

// Captions keep their '&' here; UserFieldListEntry removes it.
const std::vector<TUserFieldTable>& UserFieldTables() {
  static const std::vector<TUserFieldTable> tables = {
      {"", "Autorizados", "Sautorizados", false, "FCA_AUTORIZACONFIG", "SAuto"},
      {"Menu_Bancos", "&Bancos", "Sbancos", false, "FB_BANCOCONFIG", ""},
      {"Menu_Beneficiarios", "B&eneficiarios", "Sbeneficiario", false, "FBB_BENEFICIACONFIG", ""},
      {"Menu_Categorias", "De&partamentos", "Scategoria", true, "FD_CATEGCONFIG", ""},
      {"Menu_Clientes", "C&lientes", "Sclientes", false, "FC_CLIENTECONFIG", ""},
      {"Menu_Conceptos", "C&onceptos", "Sconceptos", false, "FBC_CONCEPTOCONFIG", ""},
      {"Menu_Depositos", "&Depositos", "Sdepositos", false, "FDP_DEPCONFIG", ""},
      {"Menu_Inventario", "&Inventario", "Sinventario", true, "FI_INVENTCONFIG", ""},
      {"Menu_Proveedores", "&Proveedores", "Sproveedor", false, "FP_PROVEEDORCONFIG", ""},
      {"Menu_Tarjetas", "&Tarjetas de crédito", "Starjetas", false, "FTJ_TARJETACONFIG", ""},
      {"Menu_Vendedores", "&Vendedores", "Svendedores", false, "FV_VENDEDORCONFIG", ""},
      {"Menu_Zonas", "&Zonas", "Szonas", false, "FZ_ZONACONFIG", ""},
  };
  return tables;
}

// "De&partamentos" gives "DEPARTAMENTOS ", while the accented letter in "&Tarjetas de crédito"
// stays small.
std::string UserFieldListEntry(const std::string& Caption) {
  std::string s;
  for (char c : Caption)
    if (c != '&') s += c;
  return Upper(s) + " ";
}

const std::vector<TUserFieldType>& UserFieldTypes() {
  static const std::vector<TUserFieldType> types = {
      {"Alfanumerico", data::ftString, 60}, {"AutoIncrementado", data::ftAutoInc, 0},
      {"Booleano", data::ftBoolean, 0},     {"Fecha", data::ftDateTime, 0},
      {"Grafico", data::ftGraphic, 0},      {"Memo", data::ftMemo, 0},
      {"Numerico", data::ftBCD, 6},
  };
  return types;
}

// The comparison is exact, letter case included. The fallback is whatever stands first in the
// list, so reordering UserFieldTypes changes it.
const TUserFieldType& UserFieldTypeOf(const std::string& Text) {
  for (const TUserFieldType& t : UserFieldTypes())
    if (Text == t.Text) return t;
  return UserFieldTypes().front();
}

std::string NextUserFieldName(const std::function<bool(const std::string&)>& Taken) {
  for (int n = 1;; ++n) {
    char digits[16];
    // Three digits are a minimum: 1 gives "001" and 1000 gives "1000". The buffer holds any int.
    std::snprintf(digits, sizeof digits, "%3.3d", n);
    std::string name = std::string("ZZCAMPO_") + digits;
    if (!Taken(name)) return name;
  }
}

bool IsStaleAutoCopy(const std::string& FileName, bool LocalIsDataFolder) {
  if (!StartsWithNoCase(FileName, "SAuto")) return false;
  // Needed because "Sautorizados" itself starts with "SAuto" and would pass as a copy.
  if (StartsWithNoCase(FileName, "Sautorizados")) return false;
  if (LocalIsDataFolder) {
    // The stem ends at the first dot, or is the whole name without one. In the data folder
    // "SAuto.DB" is therefore kept and "SAuto1.DB" is stale; in another local folder both are.
    const std::string stem = FileName.substr(0, FileName.find('.'));
    if (Upper(stem) == "SAUTO") return false;
  }
  return true;
}

}  // namespace tarvel::config
