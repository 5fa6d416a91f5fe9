#pragma once
// The figures the costs windows show, without Qt: the six price levels of
// an item's cost record as loaded for display (taxes and totals recomputed
// when the record disagrees with itself or with the tax configuration),
// the profit labels, the redenominated totals, and an item's lots read
// from the lot table with their corrections.
//
// Amounts are Currency (value x 10,000). "Amount decimals" means
// RoundCurrency in amount mode with the default decimals, half up.
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/core/ShellSettings.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::inventory {

using shell::Currency;

// ---- one tax as an entry holds it --------------------------------------------------------------

// A tax rate entry: its value and whether its text holds "%", and the
// exempt box beside it.
struct TTaxEntry {
  Currency Rate = 0;
  bool Percent = false;
  bool Exempt = false;
};

// The tax of a level price: a percentage gives Price x Rate / 100 rounded
// to the amount decimals, a fixed amount the rate itself; 0 when exempt.
Currency LevelTaxAmount(const TTaxEntry& Tax, Currency Price);
// The level total: a total fixed by a rounding when there is one, else
// the plain sum.
Currency AdjustedTotal(Currency Price, Currency Tax1, Currency Tax2, Currency FixedTotal = 0);

// ---- the levels of a cost record as the costs window shows them --------------------------------

struct TShownLevel {
  Currency Utilidad = 0, UtilidadI = 0;
  bool UtilidadPorcentaje = false, UtilidadIPorcentaje = false;
  Currency SinImpuesto = 0, Impuesto1 = 0, Impuesto2 = 0, Total = 0, Importado = 0;
  int TipoRedondeo = 0;
  Currency TotalFuerte = 0;
};

struct TShownCosts {
  TTaxEntry Tax1, Tax2;  // the rate entries (0 for a tax the configuration has off)
  std::array<TShownLevel, 6> Levels{};
  // Whether loading recomputed the levels (a level disagreed).
  bool Recomputed = false;
};

// The record's tax entries and levels as loaded into the window: Levels
// lists the level numbers (1..6) of the configured price names in page
// order; only those are filled. A level whose Total differs from its price
// plus its shown taxes, or a record whose tax switches differ from the
// configuration's, makes every listed level's taxes be recomputed from
// the shown rates and prices and that level's rounding kind 0 ("Sin
// Redondeo"); levels after it are then loaded over the recomputation.
TShownCosts LoadShownCosts(const std::uint8_t* Record, const std::vector<int>& Levels);

// The levels (1..6) whose price name is set, in order; level 1 alone when
// every name is empty.
std::vector<int> NamedPriceLevels();

// ---- labels ------------------------------------------------------------------------------------

// The percentage profit of Price over Cost (CalcPricePercent mode 1)
// rounded to the amount decimals, "%20.dN" + "%", trimmed; empty when the
// calculation fails.
std::string CostProfitText(Currency Price, Currency Cost);
// A level's profit label: for a profit given as an amount the percentage
// (CostProfitText), for a percentage the amount Price - Cost ("%20.dN",
// trimmed).
std::string ProfitLabelText(bool ProfitIsPercent, Currency Price, Currency Cost);
// The lot window's equivalent: for an amount the margin 100 - 100 x C / N
// (C / N counting as 0 when N is 0), rounded, "%"; for a percentage N - C.
std::string ProfitEquivalentText(bool ProfitIsPercent, Currency Price, Currency Cost);
// Total / Factor rounded to 2 decimals; 0 when the factor is 0.
Currency TotalFuerte(Currency Total, double Factor);
// The redenominated totals show while the working date (the session's,
// or DateText when given) is before 1 January 2008.
bool BeforeRedenomination(const std::string& DateText = std::string());
// Whether the data folder holds the marker of a finished currency
// conversion ("k7Conversion.Dat").
bool ConversionMarkerExists();

// ---- lots --------------------------------------------------------------------------------------

struct RegNivelLote {
  std::string UtilidadI;
  std::string Utilidad;
  Currency SinImpuesto = 0;
  Currency Impuesto1 = 0;
  Currency Impuesto2 = 0;
  Currency Total = 0;
  Currency Importado = 0;
  std::int32_t TipoRedondeo = 0;
};

struct RegCostosLote {
  std::uint8_t Accion = 0;
  std::uint8_t Activo = 0;
  std::uint8_t Nuevo = 0;
  std::string Lote;
  std::string Vencimiento;
  Currency CostoImportado = 0;
  Currency CostoImportadoInicial = 0;
  Currency Costo = 0;
  Currency CostoInicial = 0;
  std::int32_t Clave = 0;
  std::array<RegNivelLote, 6> Niveles{};
};

// The tax of a lot price: a rate text holding "%" gives Price x Rate / 100
// in real arithmetic (0 when exempt), rounded to the amount decimals when
// Rounding is above 0, else only taken to Currency (four decimals, half
// to even); otherwise the rate itself (0 when exempt).
Currency TaxAmount(const std::string& RateText, bool Exempt, int Rounding, Currency Rate, Currency Price);

// The lot window's tax entries from an item's cost record: each rate is the
// record's when the configuration has the tax on, else 0; its text ends in
// "%" when the record says so.
struct TLotTaxes {
  TTaxEntry Tax1, Tax2;
  std::string Rate1Text, Rate2Text;
  bool RecordTax1Active = false, RecordTax2Active = false;
};
TLotTaxes LotTaxesFrom(const std::uint8_t* Record);

// "FL_CODIGO = '<code>' AND FL_TIPO    = 3 AND FL_VISIBLE = True", the
// code's quotes doubled.
std::string LotsFilterText(const std::string& ItemCode);

// The loaded lot's first level made consistent: when its Total differs from
// price plus taxes, or a tax switch of the record differs from the
// configuration's, the taxes are recomputed, the total is their sum and
// the rounding kind 0.
void CorrectLotLevel(RegNivelLote& Level, const TLotTaxes& Taxes);
// The factor-linked lot price: with the reference currency's factor above
// 0 and an import price above 0, the price is FactorLinkedPrice of it, the
// taxes follow (with the lot's rounding kind), the total is their sum, the
// profit the percentage of that price over Costo ("%" only when
// PercentProfit) and the rounding kind 0.
void ApplyFactorPrice(RegCostosLote& Lot, const TLotTaxes& Taxes, bool PercentProfit);

// Reads the visible lots (FL_TIPO 3) of ItemCode from Lots in index order,
// corrected, and hands each to Add. Lots is left without range or filter,
// refreshed, on every path (an engine error propagates afterwards).
void LoadLotRows(TTarvelTable& Lots, const std::string& ItemCode, const TLotTaxes& Taxes,
                 const std::function<void(RegCostosLote)>& Add);

// Price (first level without tax) and cost of the lot whose Lote and Clave
// match (the last one wins); both 0 when none does or ListEnabled is false.
void GetLotCostAndPrice(const std::vector<const RegCostosLote*>& Lots, bool ListEnabled, const std::string& Lote,
                        std::int32_t Clave, Currency& Price, Currency& Cost);

}  // namespace tarvel::inventory
