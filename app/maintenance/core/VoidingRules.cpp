/*
 * Works out the figures needed to take a voided document back out of stock, costs and statistics,
 * without opening a table itself. Amount builders turn a header or a line into TStatAmounts, and
 * StatMultipliers supplies the currency factors. StatisticsChanges combines both into signed
 * changes for one kind of statistics row, and ApplyStatisticsChanges adds such changes to the
 * row's binary block. The remaining functions are independent rules for numbering, posting dates,
 * average cost, profit and card tax.
 */
#include "app/maintenance/core/VoidingRules.h"

#include <cmath>
#include <cstring>
#include <span>

#include "app/shell/core/CommonRoutines.h"

namespace tarvel::maintenance {

int VoidTypeCode(int Kind) {
  switch (Kind) {
    case kVoidSale: return 11;
    case kVoidSaleReturn: return 12;
    case kVoidPurchase: return 6;
    // A purchase return, and also any Kind not named above, gets 7.
    default: return 7;
  }
}

std::string VoidLedgerPrefix(int Kind) { return IsSalesKind(Kind) ? "FCC_" : "FCP_"; }

bool IsSalesKind(int Kind) { return Kind == kVoidSale || Kind == kVoidSaleReturn; }

// Voiding a sale or a purchase return brings goods back into stock (+1); voiding a purchase or a
// sale return takes them out (-1).
int VoidStockSign(int Kind) { return Kind == kVoidSale || Kind == kVoidPurchaseReturn ? 1 : -1; }

std::string ZeroFillDocument(const std::string& Number, int Length) {
  if (Length <= 0) return std::string();
  // Zeros go in front and the last Length characters are kept: "123" at 6 gives "000123", while
  // "1234567" at 6 loses its first digit and gives "234567".
  const std::string filled = std::string(static_cast<std::size_t>(Length), '0') + Number;
  return filled.substr(filled.size() - static_cast<std::size_t>(Length));
}

// False as soon as a node of the document's side has a date equal to or later than the document's,
// so a document dated on the posting day itself counts as posted. Returns are never held back by
// this test.
bool NotPostedByTemplates(const std::vector<TNodoContabilizado>& Nodes, int Kind, double DocumentDate) {
  int side = 0;
  if (Kind == kVoidSale) side = 2;
  else if (Kind == kVoidPurchase) side = 1;
  else return true;
  for (const TNodoContabilizado& n : Nodes)
    if (n.Kind == side && !(DocumentDate > n.Date)) return false;
  return true;
}

// The second percentage applies to what the first one leaves. For X 200 with 10 and 5 percent, d
// is 20 + 9 = 29; Mode 1 returns the discount, 29, and any other mode the remainder, 171.
// Percentages of zero or less are ignored.
double DescuentoGlobal(int Mode, double X, double Pct1, double Pct2) {
  double d = Pct1 > 0 ? X * Pct1 / 100 : 0;
  if (Pct2 > 0) d += Pct2 * (X - d) / 100;
  return Mode == 1 ? d : X - d;
}

TStatAmounts HeaderStatAmounts(const THeaderAmounts& H) {
  TStatAmounts a;
  // The net total without freight and taxes, split into a settled part X and an outstanding part Y
  // that always add up to it. With a base of 100, a balance of 30 gives X 70 and Y 30; a balance
  // of 120 gives X 0 and Y 100.
  const double base = H.TotalNeto - H.Flete - H.Impuesto1 - H.Impuesto2;
  if (H.Saldo > 0) {
    a.Y = std::min(H.Saldo, base);
    a.X = H.Saldo > base ? 0 : base - H.Saldo;
  } else {
    a.X = base;
    a.Y = 0;
  }
  a.T = H.Impuesto1 + H.Impuesto2;
  a.FR = H.Flete;
  a.HD = H.Descuento1 + H.Descuento2;
  a.LD = 0;
  a.CO = H.CostoVenta;
  a.PR = H.TotalNeto - H.Saldo;
  a.RT = H.Retenciones;
  return a;
}

namespace {
// Quantities in detail units are converted to whole units: 24 with a capacity of 12 is 2. A
// capacity of zero gives 0 instead of a division by zero.
double VoidUnits(double Quantity, const TLineAmounts& L) {
  if (!L.UndDetallada) return Quantity;
  return L.UndCapacidad == 0 ? 0 : Quantity / L.UndCapacidad;
}
}  // namespace

// For sales, Y stays before the global discounts, which go to HD and are taken off only in the
// profit: 3 units at 100 costing 60 with 10 percent give Y 300, HD 30, CO 180 and PR 90. For
// purchases, Y already has the global discounts taken off.
TStatAmounts LineStatAmounts(bool Sales, const TLineAmounts& L, double Pct1, double Pct2) {
  TStatAmounts a;
  if (Sales) {
    a.X = VoidUnits(L.Cantidad * L.UndDescarga, L);
    a.Y = L.Cantidad * L.PrecioConDescuento;
    a.CO = L.Cantidad * L.CostoVentas;
    a.HD = DescuentoGlobal(1, a.Y, Pct1, Pct2);
    a.LD = L.Cantidad * L.DescuentoParcial;
    a.PR = a.Y - a.HD - a.CO;
  } else {
    a.X = VoidUnits(L.Cantidad, L);
    a.Y = DescuentoGlobal(0, L.Cantidad * L.CostoOperacion, Pct1, Pct2);
  }
  return a;
}

// Q is the line's quantity without unit conversion. NT follows the same split as Y in
// LineStatAmounts: before global discounts for sales, after them for purchases.
TStatAmounts CurrencyStatAmounts(bool Sales, const TLineAmounts& L, double Pct1, double Pct2) {
  TStatAmounts a;
  a.Q = L.Cantidad;
  a.CO = a.Q * L.CostoVentas;
  a.HD = DescuentoGlobal(1, a.Q * L.PrecioConDescuento, Pct1, Pct2);
  a.LD = a.Q * L.DescuentoParcial;
  a.PR = a.Q * L.PrecioConDescuento - a.CO - a.HD;
  a.NT = Sales ? a.Q * L.PrecioConDescuento
               : a.Q * L.CostoOperacion - DescuentoGlobal(1, a.Q * L.CostoOperacion, Pct1, Pct2);
  return a;
}

TStatAmounts SellerStatAmounts(const TLineAmounts& L, double Pct1, double Pct2) {
  TStatAmounts a;
  a.NT = DescuentoGlobal(0, L.PrecioConDescuento, Pct1, Pct2);
  // HD carries the commission here, not a discount; row '5' of StatisticsChanges relies on that.
  a.HD = L.MontoComision;
  return a;
}

TStatMultipliers StatMultipliers(char RowKind, double Factor, int Moneda, int MonedaPago) {
  TStatMultipliers m;
  // A zero factor leaves both multipliers at their defaults. Otherwise row '4' is kept in its own
  // currency with F 1, and FP becomes 1 when the payment currency differs from the document's.
  if (Factor != 0) {
    m.F = RowKind == '4' ? 1 : Factor;
    m.FP = Moneda != MonedaPago ? 1 : m.F;
  }
  return m;
}

namespace {

// The changes of one table row: each step names a column and its amount;
// a flip step turns the sign to +1 for the rest.
class TVoidStatChanges {
 public:
  // Voiding normally subtracts, so the sign starts at -1; a return had reduced the figures and
  // starts at +1.
  explicit TVoidStatChanges(bool FlipAtStart) : FSign(FlipAtStart ? 1 : -1) {}
  TVoidStatChanges& Add(int Column, double Amount) {
    FChanges.push_back({Column, FSign * Amount});
    return *this;
  }
  TVoidStatChanges& Flip() {
    // Affects only the steps added after it; changes already queued keep their sign.
    FSign = 1;
    return *this;
  }
  std::vector<TStatChange> Take() { return std::move(FChanges); }

 private:
  double FSign;
  std::vector<TStatChange> FChanges;
};

// The header rows of a document's statistics ('9' sales, 'A' purchases):
// each step a column and the amount it takes, in the order they are
// applied; a step of column kVoidHeaderFlipColumn turns the sign to +1
// for the rest (a return adds back what its document took).
enum TVoidHeaderAmount { vhOne, vhX, vhY, vhXY, vhTax, vhDiscount, vhFreight, vhMargin, vhPaid, vhProfit, vhRetention };
struct TVoidHeaderStep {
  int Column;
  TVoidHeaderAmount Amount;
};
constexpr int kVoidHeaderFlipColumn = -1;
constexpr TVoidHeaderStep kVoidHeaderFlip{kVoidHeaderFlipColumn, vhOne};

constexpr TVoidHeaderStep kSaleVoidHeader[] = {{0, vhOne},   {1, vhX},        {2, vhY},         {3, vhXY},
                                               {4, vhTax},   {5, vhDiscount}, {6, vhFreight},   {10, vhMargin},
                                               {11, vhPaid}, {12, vhProfit},  {17, vhRetention}};
// Columns 8 and 9 come before the flip and are reduced, while the columns after it get back what
// the return took from them. Moving a step across the flip reverses its sign.
constexpr TVoidHeaderStep kSaleReturnHeader[] = {{8, vhOne},     {9, vhXY},        kVoidHeaderFlip, {10, vhMargin},
                                                 {4, vhTax},     {5, vhDiscount},  {6, vhFreight},  {11, vhPaid},
                                                 {12, vhProfit}, {17, vhRetention}};
constexpr TVoidHeaderStep kPurchaseVoidHeader[] = {{0, vhOne},     {1, vhX},         {2, vhY},       {3, vhXY},
                                                   {4, vhTax},     {5, vhDiscount},  {6, vhFreight}, {10, vhPaid},
                                                   {11, vhProfit}, {16, vhRetention}};
constexpr TVoidHeaderStep kPurchaseReturnHeader[] = {{8, vhOne},   {9, vhXY},       kVoidHeaderFlip,
                                                     {4, vhTax},   {5, vhDiscount}, {6, vhFreight},
                                                     {10, vhPaid}, {11, vhProfit},  {16, vhRetention}};

double VoidHeaderAmount(TVoidHeaderAmount Amount, const TStatAmounts& A, const TStatMultipliers& M) {
  switch (Amount) {
    // Counts of documents are not scaled by the currency factor; the money amounts below are.
    case vhOne: return 1;
    case vhX: return M.F * A.X;
    case vhY: return M.F * A.Y;
    case vhXY: return M.F * (A.X + A.Y);
    case vhTax: return M.F * A.T;
    case vhDiscount: return M.F * (A.HD + A.LD);
    case vhFreight: return M.F * A.FR;
    case vhMargin: return M.F * (A.X + A.Y - A.CO);
    // Counts the document once if anything was paid on it, whatever the sum.
    case vhPaid: return A.PR > 0 ? 1 : 0;
    case vhProfit: return M.F * A.PR;
    case vhRetention: return M.FP * A.RT;
  }
  return 0;
}

std::vector<TStatChange> VoidHeaderChanges(std::span<const TVoidHeaderStep> Steps, const TStatAmounts& A,
                                           const TStatMultipliers& M) {
  TVoidStatChanges changes(false);
  for (const TVoidHeaderStep& s : Steps) {
    // The flip marker is used up here and never becomes a change, because its column of -1 is no
    // place in the block.
    if (s.Column == kVoidHeaderFlipColumn)
      changes.Flip();
    else
      changes.Add(s.Column, VoidHeaderAmount(s.Amount, A, M));
  }
  return changes.Take();
}

}  // namespace

// Gives the changes in the order they are to be applied. An empty list means the row kind does not
// concern this document, as with a purchase on row '2' or a sale on row 'A'.
std::vector<TStatChange> StatisticsChanges(char RowKind, int Kind, int Value, const TStatAmounts& A,
                                           const TStatMultipliers& M) {
  const bool sales = IsSalesKind(Kind);
  const double F = M.F, FP = M.FP;
  switch (RowKind) {
    case '1':
    case '3':
    case 'B':
      if (!sales) return TVoidStatChanges(Kind == kVoidPurchaseReturn).Add(1, A.X).Add(2, F * A.Y).Take();
      // Values 1 and 2 touch only their own pair of columns, a quantity and an amount; the full
      // set of sales columns below is for the other values.
      if (Value == 1) return TVoidStatChanges(false).Add(11, A.Q).Add(12, F * A.NT).Take();
      if (Value == 2) return TVoidStatChanges(false).Add(9, A.Q).Add(10, F * A.NT).Take();
      return TVoidStatChanges(Kind == kVoidSaleReturn)
          .Add(3, A.X)
          .Add(4, F * A.Y)
          .Add(5, F * A.CO)
          .Add(6, F * (A.HD + A.LD))
          .Add(7, F * A.PR)
          .Take();
    case '4':
      if (!sales) return TVoidStatChanges(Kind == kVoidPurchaseReturn).Add(1, A.Q).Add(2, F * A.NT).Take();
      if (Value == 1) return TVoidStatChanges(false).Add(11, A.Q).Add(12, F * A.NT).Take();
      if (Value == 2) return TVoidStatChanges(false).Add(9, A.Q).Add(10, F * A.NT).Take();
      // Some amounts here carry F and others do not; with multipliers from StatMultipliers for row
      // '4' and a nonzero factor, F is 1 and both forms agree.
      return TVoidStatChanges(Kind == kVoidSaleReturn)
          .Add(3, A.Q)
          .Add(4, A.NT)
          .Add(5, A.CO)
          .Add(6, F * (A.HD + A.LD))
          .Add(7, F * A.PR)
          .Take();
    case '2':
      if (!sales) return {};
      return TVoidStatChanges(Kind == kVoidSaleReturn)
          .Add(0, F * A.X)
          .Add(1, F * A.Y)
          .Add(2, F * (A.X + A.Y))
          .Add(3, F * (A.HD + A.LD))
          .Add(4, F * A.CO)
          .Add(5, F * (A.X + A.Y - A.CO))
          .Take();
    case '5':
      if (!sales) return {};
      return TVoidStatChanges(false).Add(0, 1).Add(1, F * A.NT).Add(3, F * A.HD).Add(5, F * A.HD).Take();
    case '9':
      if (!sales) return {};
      if (Kind == kVoidSale) return VoidHeaderChanges(kSaleVoidHeader, A, M);
      return VoidHeaderChanges(kSaleReturnHeader, A, M);
    case 'A':
      if (sales) return {};
      if (Kind == kVoidPurchase) return VoidHeaderChanges(kPurchaseVoidHeader, A, M);
      return VoidHeaderChanges(kPurchaseReturnHeader, A, M);
    case 'C':
      if (!sales) return {};
      return TVoidStatChanges(Kind == kVoidSaleReturn)
          .Add(0, 1)
          .Add(1, FP * A.NT)
          .Add(2, FP * A.RT)
          .Add(3, FP * A.T)
          .Add(4, FP * (A.RT + A.T))
          .Add(5, FP * (A.NT - A.RT - A.T))
          .Take();
    default:
      return {};
  }
}

// The block is a plain run of 8-byte doubles, so index 3 is bytes 24 to 31. A negative index or
// one past the end reads as 0. The bytes are copied because a string's data need not be aligned
// for a double.
double StatisticsValue(const std::string& Block, int Index) {
  double v = 0;
  const std::size_t at = static_cast<std::size_t>(Index) * 8;
  if (Index >= 0 && at + 8 <= Block.size()) std::memcpy(&v, Block.data() + at, 8);
  return v;
}

std::string ApplyStatisticsChanges(const std::string& Block, const std::vector<TStatChange>& Changes) {
  std::string out = Block.substr(0, kStatisticsBlockSize);
  // A short or empty block is filled with zero bytes, which read as 0.0, so a row without earlier
  // figures can be changed too.
  out.resize(kStatisticsBlockSize, '\0');
  for (const TStatChange& c : Changes) {
    const int index = kCurrentPeriodFirstValue + c.Column;
    // Reads from the copy being built, so several changes to one column add up. Each column must
    // fall inside the block once moved to the current period.
    const double v = StatisticsValue(out, index) + c.Delta;
    std::memcpy(out.data() + static_cast<std::size_t>(index) * 8, &v, 8);
  }
  return out;
}

// Undoes a weighted average, where Stock is the quantity left after the purchase is taken out.
// With 10 left, 5 removed, an average of 12 and a cost of 16 at factor 1, (15 * 12 - 5 * 16) / 10
// gives 10. No stock left gives 0.
double VoidedPurchaseAverage(double Stock, double Quantity, double Average, double Factor, double Cost) {
  if (Stock == 0) return 0;
  return ((Stock + Quantity) * Average - Quantity * (Factor * Cost)) / Stock;
}

// The percentage is measured on the price, not on the cost: price 200 with average 150 gives 50 as
// an amount and 25 as a percentage.
double LevelProfit(bool InPercent, double Price, double Average) {
  if (!InPercent) return Price - Average;
  const double ratio = Price == 0 ? 0 : Average / Price;
  return 100 - ratio * 100;
}

Currency ImpuestoTarjeta(const shell::RegComisionesVolumen& Table, Currency Amount) {
  const double m = shell::CurrToReal(shell::RoundCurrency(1, 4, false, Amount));
  for (const shell::TRangeRow& row : Table.Rangos1) {
    const double from = shell::CurrToReal(row.Desde), to = shell::CurrToReal(row.Hasta);
    // Both ends belong to the range, and the first row that fits decides, so the order of the rows
    // matters where ranges touch.
    if (from <= m && m <= to) {
      // The full amount selects the row, but the percentage applies to the amount net of tax: a
      // net of 200 at 3 percent gives 6 before rounding. An amount outside every range yields 0.
      const double net = shell::CurrToReal(shell::NetOfTax(Amount));
      return shell::RoundCurrency(1, 0, true, shell::CurrFromReal(net * shell::CurrToReal(row.Resultado) / 100));
    }
  }
  return 0;
}

}  // namespace tarvel::maintenance
