#pragma once
// A client's commercial terms as the client windows list them, without Qt:
// the price and discount agreements (Sconvenios), the automatic charges
// (Scargosfijos) and the payment forms excluded for the client (flag rows
// of SUsersFlag over the fixed forms and the additional ones of
// SFormasPago).
//
// Agreement rows (RegPartes): Codigo the item, category or general code;
// the value in CostoFobImportado (foreign currency) or CostoPromedio of
// Costos; Estado 0 price, 1 discount; Indicador1 percentage; Indicador2
// the kind (0 category, 1 item, 2 general); Indicador3 1 for a general
// agreement; DiaInicial the last day.
//
// Charge rows (RegPartes): Codigo the item; Cantidad; Costos the item's
// cost record; Estado active; Entero1 instalments, Entero2 those charged;
// Tipo the price-level position; Monto the discount's absolute value,
// Indicador3 when it is a percentage; Texto1 the authorised person.
//
// Which slot or level price a row shows is decided once, by the currency
// the window shows (Foreign), for loading, drawing and the total alike.
//
// The loaders leave the shared tables as they found them, also when a step
// fails: no range, no filter, the index they had.
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/inventory/core/ItemLists.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::inventory {

// ---- price levels

// The configured names of price levels 1 to 6 (empty: not offered).
using TPriceNames = std::array<std::string, 6>;
// The names offered, in level order, each without one trailing ':'.
std::vector<std::string> OfferedPriceNames(const TPriceNames& Names);
// The level (1..6) of each position among the offered names; 0 past them.
using TNivelesPrecio = std::array<std::uint8_t, 6>;
TNivelesPrecio NivelesPrecioOf(const TPriceNames& Names);

// ---- agreements

std::string AgreementsFilterText(const std::string& Client);
inline constexpr const char* kConvenioGeneral = "Convenio General";

// The description of an item (Kind 1) or category (Kind 0) and the
// item's whole-unit flag.
using TDescribeTerm = std::function<std::string(int Kind, const std::string& Code, bool& WholeUnit)>;
// The live agreements of Client, by FCV_KEYCODE ranged to the client.
void LoadAgreementRows(TTarvelTable& Convenios, const std::string& Client, bool Foreign, std::string& IndiceGuardado,
                       const TDescribeTerm& Describe, const TRowSink& Add, const std::function<void(bool)>& SetSorted);
// The value an agreement row shows.
Currency AgreementValue(const RegPartes& Row, bool Foreign);
// "Descuento" or "Precio", the value ("%20." + amount decimals + "N",
// with "%" for a percentage) and the last day.
struct TAgreementCells {
  std::string Kind, Value, Until;
};
TAgreementCells AgreementCells(const RegPartes& Row, bool Foreign);

// ---- automatic charges

std::string ChargesFilterText(const std::string& Client);
inline constexpr const char* kDescripcionCargo = "Descripción";

// The discount stored as a real: its absolute value as Currency (half to
// even) and whether it is a percentage (below 0).
void SetChargeDiscount(RegPartes& Row, double Descuento);
// The discount as the advanced panel shows it ("5", "5%").
std::string ChargeDiscountText(const RegPartes& Row);

// Fills Row's item part: the description ("Descripción" when missing), the
// cost record and the whole-unit flag.
using TReadItemRow = std::function<std::string(const std::string& Code, RegPartes& Row)>;
// The name of the authorised person whose code is the integer Code (empty
// when none is found or Code is no integer).
using TAuthorizedName = std::function<std::string(std::int64_t Code)>;
// The live charges of kind 0 of Client, by FCF_KEYLOAD ranged to (0,
// Client).
void LoadChargeRows(TTarvelTable& Cargos, const std::string& Client, std::string& IndiceGuardado,
                    const TAuthorizedName& AuthorizedName, const TReadItemRow& ReadItemRow, const TRowSink& Add,
                    const std::function<void(bool)>& SetSorted);
// The name of the authorised person coded Code on Autorizados' current
// index (a search by the code's decimal text); the index is kept.
std::string AuthorizedName(TTarvelTable& Autorizados, std::int64_t Code);

// The price a charge shows and sums: its level's Importado (Foreign) or
// SinImpuesto; 0 when its position names no offered level.
Currency ChargeLevelPrice(const RegPartes& Row, const TNivelesPrecio& Niveles, bool Foreign);
// Sum of quantity x level price, in floating point from the raw Currency
// values; 0 for a disabled list.
double ChargesTotal(const std::vector<const RegPartes*>& Rows, const TNivelesPrecio& Niveles, bool Foreign,
                    bool ListEnabled);
// "Activo"/"Inactivo", instalments "%08d", those charged, the quantity and
// the level price.
struct TChargeCells {
  std::string Status, Cuotas, Aplicadas, Cantidad, Precio;
};
TChargeCells ChargeCells(const RegPartes& Row, const TNivelesPrecio& Niveles, bool Foreign);
// The number of rows as the totals show it ("%20.20N").
std::string ItemCountText(int Count);

// ---- excluded payment forms

struct TNodoFormaPago {
  std::int32_t CodigoForma = 0;
  std::int32_t ClaseForma = 0;  // 0 fixed, 1 additional (SFormasPago)
  std::string TextoForma;
};
// Efectivo, Cheque, Tarjeta Débito, Tarjeta Crédito, Transferencias.
std::vector<TNodoFormaPago> FixedPaymentForms();
// An additional payment form is listed when it has transactions, or its
// sales text holds a '1', or its accounts text is empty or begins with '1'.
bool PaymentFormQualifies(bool Transacciones, const std::string& StringVentas, const std::string& StringCuentas);
// The fixed forms, then the qualifying rows of Formas in its current
// order (the table refreshed and walked from its first row).
std::vector<TNodoFormaPago> PaymentFormRows(TTarvelTable& Formas);
// FU_CODEUSER ("CLT" + client) and FU_CODE ("clase-codigo") of an
// exclusion; FU_TIPO is "3".
std::string ExclusionUserCode(const std::string& Client);
std::string ExclusionCode(const TNodoFormaPago& Node);
inline constexpr const char* kExclusionTipo = "3";
// Whether each node is excluded for Client: its flag row exists (FindKey
// on Flags' primary index, which the table is left on).
std::vector<bool> ExclusionMarks(TTarvelTable& Flags, const std::string& Client,
                                 const std::vector<TNodoFormaPago>& Nodes);

}  // namespace tarvel::inventory
