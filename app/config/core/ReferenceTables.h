#pragma once
// The company's reference tables as the rest of the suite reads them:
// the additional payment methods and their user marks (SFormasPago,
// SUsersFlag), the retention types with their rate rows per person type
// (STipoRetencion, STipoRetencionDetalle, the person file), the operation
// classifications (Sclasificacion), the financial institutions
// (SInstitucion) and the three levels of geographic locations
// (k7UbicacionGeo01..03). The field layouts are in the table registry
// (app/shell/data/TableLayouts*.cpp); here are the codes, record forms and
// text rules that the maintenance windows and the readers share.
//
// No Qt. Threads: any.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::config {

// ---- additional payment methods (SFormasPago) -------------------------------------------------

// PG_ORIGENPAGO.
enum class TPaymentOrigin : int { Libre = 0, Bancos = 1, Tarjetas = 2, Monedas = 3 };
// PG_MONEDATIPO.
enum class TCurrencyFactorType : int { Multiplica = 0, Divide = 1 };
// PG_MONEDAMODO.
enum class TCurrencyMode : int { FactorMoneda = 0, FactorLocal = 1, MonedaMasLocal = 2, MonedaMenosLocal = 3 };

// The flag strings: one '0'/'1' per transaction, in this order.
// PG_STRINGVENTAS: Presupuestos, Pedidos, Facturas, Devoluciones, Notas de
// Entrega, Apartados. PG_STRINGCOMPRAS: Ordenes Compra, Ordenes Servicio,
// Compra de Mercancia, Notas de Entrega, Devolución Compras.
// PG_STRINGCUENTAS: Cuentas x Cobrar, Cuentas x Pagar.
inline constexpr std::size_t kSalesFlagCount = 6;
inline constexpr std::size_t kPurchaseFlagCount = 5;
inline constexpr std::size_t kAccountsFlagCount = 2;

// Whether flag Index of a stored flag string is on ('1'); false outside it.
bool FlagOn(const std::string& Flags, std::size_t Index);

// ---- user marks (SUsersFlag) --------------------------------------------------------------------

// FU_TIPO values.
inline constexpr const char* kFlagPaymentMethodUser = "1";  // FU_CODE: the method's PG_CODE
inline constexpr const char* kFlagWarehouseExcluded = "2";  // FU_CODE: the warehouse's FDP_CODIGO
inline constexpr const char* kFlagClientExclusion = "3";    // FU_CODEUSER "CLT" + client code
// The FU_CODE of a client's exclusion of an additional payment method
// ("1-" + code).
std::string ClientExclusionCode(int PaymentMethodCode);

// ---- validation of a payment method ---------------------------------------------------------------

struct TPaymentMethodEntry {
  std::string Description;
  double Minimum = 0;
  double Maximum = 0;
  bool AccountChosen = false;    // a destination bank account is chosen
  bool CurrencyActive = false;   // the currency group and its list are enabled
  std::string Currency;          // the chosen currency's code
  std::string AccountCurrency;   // the chosen account's FB_MONEDA
};
// The message of the first rule the entry breaks, empty when none.
std::string PaymentMethodError(const TPaymentMethodEntry& Entry);

// ---- amounts in lists -------------------------------------------------------------------------------

// Value as "%18.<Decimals>N" trimmed: thousands separators, the process's
// format record.
std::string ListAmountText(double Value, int Decimals);

// ---- retention types -----------------------------------------------------------------------------------

// One row of a retention scale: "Entre" and "Hasta" in tax units, and the
// rate.
struct TScaleRow {
  std::int32_t From = 0;
  std::int32_t To = 0;
  double Percent = 0;
  bool operator==(const TScaleRow&) const = default;
};
inline constexpr std::size_t kRetentionScaleRows = 6;
inline constexpr std::size_t kScaleBytes = 96;
using TRetentionScale = std::array<TScaleRow, kRetentionScaleRows>;
// FRETD_TABLARETENCION: six rows of 16 bytes, little-endian (From, To as
// signed 32-bit, Percent as an IEEE double).
std::string EncodeRetentionScale(const TRetentionScale& Scale);
// The scale of a stored BLOB; missing bytes read as zeros.
TRetentionScale DecodeRetentionScale(const std::string& Bytes);

// The person types of the fiscal person file.
struct TPersonType {
  std::string ShortName;  // field 1: list column and tab
  std::string LongName;   // field 2: person list and detail view
};
inline constexpr std::size_t kMaxPersonTypes = 4;
// Field N (from 1) of a '#'-separated line: the text between the (N-1)-th
// and the N-th '#'; on a line with fewer fields, the text after its last
// '#'.
std::string HashField(const std::string& Line, int N);
// The person file's path text: DataFolder + "FISCAL\SPersRetencion.TXT".
std::string PersonFilePath(const std::string& DataFolder);
// The first four lines of the person file (Windows-1252) as person types;
// empty when the file is missing or cannot be read.
std::vector<TPersonType> ReadPersonTypes(const std::string& PathText);

// ---- financial institutions and classifications ---------------------------------------------------

inline constexpr const char* kDefaultInstitutionName = "Institución Financiera";
inline constexpr const char* kDefaultClassificationName = "Clasificación";
// A typed commission in the format record's number form: the value when it
// lies strictly between 0 and 100, nullopt otherwise or when the text is no
// number.
std::optional<double> CommissionEntry(const std::string& Text);

// ---- geographic locations -------------------------------------------------------------------------------

// IDs are carried as exactly five digits.
inline constexpr int kMaxLocationId = 99999;
inline constexpr std::size_t kLocationNameWidth = 100;
// The name padded with blanks (cut) to 100 characters, TAB, "%5.5d" of Id.
std::string LocationText(const std::string& Name, int Id);
// The last five characters of a location text (empty for a shorter text).
std::string LocationIdText(const std::string& Text);
// Those five characters as a number; nullopt when they are no number.
std::optional<int> LocationIdOf(const std::string& Text);

}  // namespace tarvel::config
