#pragma once
// The rules of the voiding of documents that need no table: the kinds of
// document, the zero fill of sales numbers, the posted-up-to test, the
// header discount share, the statistics amounts and the columns each kind
// of statistics row changes, the new average cost of a voided purchase
// and the tax of a card payment.
//
// Statistics: a row's block (FX_ESTADISTICA, 3 years x 17 rows x 21
// doubles) changes only in year 0, row 16 (the current open period):
// double number 336 + N for column N. Each change is Column += Delta, the
// sign already in Delta (amounts subtract; "flipped" columns of a return
// add back).
//
// All routines are pure.

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/data/RangeTableRecord.h"

namespace tarvel::maintenance {

using Currency = std::int64_t;  // value x 10,000

// The document kinds: the items of the voiding window's kind radio.
enum TVoidKind : int { kVoidSale = 0, kVoidSaleReturn = 1, kVoidPurchase = 2, kVoidPurchaseReturn = 3 };

// The operation type of a kind: 11, 12, 6, 7.
int VoidTypeCode(int Kind);
// "FCC_" for sales and sales returns, "FCP_" for purchases and returns.
std::string VoidLedgerPrefix(int Kind);
bool IsSalesKind(int Kind);
// +1 for a sales invoice and a purchase return (their stock comes back),
// -1 for a sales return and a purchase.
int VoidStockSign(int Kind);

// The typed number with Length zeros in front, cut to its last Length
// characters (sales numbers).
std::string ZeroFillDocument(const std::string& Number, int Length);

// A posted template: kind 1 purchases, 2 sales; the posted-up-to date.
struct TNodoContabilizado {
  std::uint8_t Kind = 0;
  double Date = 0;
};
// True when no template of the document's side posted its date: item 0
// needs every sales node's date below the document's, item 2 every
// purchases node's; returns always pass.
bool NotPostedByTemplates(const std::vector<TNodoContabilizado>& Nodes, int Kind, double DocumentDate);

// The header discount share: d := x x Pct1 / 100 (when Pct1 > 0), then
// d += Pct2 x (x - d) / 100 (when Pct2 > 0). Mode 1 gives d, mode 0 x - d.
double DescuentoGlobal(int Mode, double X, double Pct1, double Pct2);

// The working amounts of a statistics computation.
struct TStatAmounts {
  double Q = 0, X = 0, Y = 0, T = 0, FR = 0, HD = 0, LD = 0, CO = 0, PR = 0, RT = 0, NT = 0;
};

// The header values the header computation reads.
struct THeaderAmounts {
  double TotalNeto = 0, Flete = 0, Impuesto1 = 0, Impuesto2 = 0, Saldo = 0, Descuento1 = 0, Descuento2 = 0,
         CostoVenta = 0, Retenciones = 0;
};
TStatAmounts HeaderStatAmounts(const THeaderAmounts& Header);

// The line values the line, currency and seller computations read.
struct TLineAmounts {
  double Cantidad = 0, UndDescarga = 0, UndCapacidad = 0, PrecioConDescuento = 0, CostoVentas = 0,
         DescuentoParcial = 0, CostoOperacion = 0, MontoComision = 0;
  bool UndDetallada = false;
};
TStatAmounts LineStatAmounts(bool Sales, const TLineAmounts& Line, double Pct1, double Pct2);
TStatAmounts CurrencyStatAmounts(bool Sales, const TLineAmounts& Line, double Pct1, double Pct2);
TStatAmounts SellerStatAmounts(const TLineAmounts& Line, double Pct1, double Pct2);

// The multipliers: F and FP are 1 when Factor is 0; otherwise F is
// Factor (1 for currency rows) and FP is F, or 1 when the document's
// currency differs from its payment currency.
struct TStatMultipliers {
  double F = 1, FP = 1;
};
TStatMultipliers StatMultipliers(char RowKind, double Factor, int Moneda, int MonedaPago);

struct TStatChange {
  int Column = 0;
  double Delta = 0;
  bool operator==(const TStatChange&) const = default;
};
// The changes of a row of RowKind ('1', '2', '3', '4', '5', '9', 'A',
// 'B', 'C') for document Kind and Value (0 for lines and headers, 1 and 2
// for parts of assembled items). Kinds that a document does not touch
// give none.
std::vector<TStatChange> StatisticsChanges(char RowKind, int Kind, int Value, const TStatAmounts& A,
                                           const TStatMultipliers& M);

inline constexpr std::size_t kStatisticsBlockSize = 8568;
inline constexpr int kCurrentPeriodFirstValue = 336;  // year 0, row 16
// Applies Changes to the block's bytes (a shorter block is read as zeros;
// the result has kStatisticsBlockSize bytes).
std::string ApplyStatisticsChanges(const std::string& Block, const std::vector<TStatChange>& Changes);
// Double number Index of a block (0 past its end).
double StatisticsValue(const std::string& Block, int Index);

// The average cost after a purchase of Quantity at Cost x Factor leaves
// the stock: ((s + q) x a - q x (f x c)) / s, 0 when s is 0.
double VoidedPurchaseAverage(double Stock, double Quantity, double Average, double Factor, double Cost);
// The profit of a price level at the new average cost: in percent
// 100 - (a / p) x 100 (a / p taken as 0 when p is 0), else p - a.
double LevelProfit(bool InPercent, double Price, double Average);

// The tax of a card payment of Amount: the first row of table 1 whose
// range holds the amount (both rounded to four decimals) gives
// RoundCurrency(NetOfTax(Amount) x rate / 100); none gives 0.
Currency ImpuestoTarjeta(const shell::RegComisionesVolumen& Table, Currency Amount);

}  // namespace tarvel::maintenance
