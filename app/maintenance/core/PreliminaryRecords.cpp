/*
 * Works out the preliminary amounts of a voucher template, one per line and one per detail. The
 * calculator indexes each line's details by code; Operation and Document then take one record at a
 * time, and for each line a source amount is chosen, parts of it go to details through Give, and
 * Distribute leaves the line with the rest. Sums build up in FResult across the calls, and
 * ApplyPreliminary and PreliminaryTotals turn a finished result into template amounts and debit
 * and credit totals.
 */
#include "app/maintenance/core/PreliminaryRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvel::maintenance {

namespace {

constexpr std::size_t kPrelimEntrySize = 168;

// Puts the number together from its lowest byte up, whatever the byte order of the machine: 2C 01
// 00 00 gives 300. There is no length check, so the caller must make sure that four bytes follow
// at.
std::int32_t PrelimInt32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}
std::int64_t PrelimInt64(const std::string& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int64_t>(v);
}

// The kind an ordinary entry must have for code c (-1: none).
int PrelimOperationKind(int c) {
  // Codes and kinds do not run in step: 1 to 5 stand for kinds 0 to 4, 50 fills in kind 5, and 6
  // to 8 and 80 to 83 stand for themselves.
  switch (c) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 50: return 5;
    case 6: return 6;
    case 7: return 7;
    case 8: return 8;
    default: return c >= 80 && c <= 83 ? c : -1;
  }
}

// The tolerance is a tenth of the smallest stored step (four decimals), so it absorbs
// floating-point noise but no real difference.
bool PrelimNear(double a, double b) { return std::fabs(a - b) <= 0.00001; }

// Sales sources whose item-row value is a row's own (the first-row weight
// stays 1); purchases: 0, 1, 2, 6, 7, 16.
bool PrelimRowLevel(int Kind, int Source) {
  if (Kind == kComprobanteCompras) return Source <= 2 || Source == 6 || Source == 7 || Source == 16;
  return Source <= 3 || (Source >= 8 && Source <= 11);
}

}  // namespace

// Reads the fixed-size entries of a stored payment block by their byte offsets. A short or empty
// block is filled up with zero bytes first, so its missing entries come out with kind 0 and amount
// 0 instead of being read past the end. The filling covers ten entries and must grow if
// TPreliminaryPayments ever holds more.
TPreliminaryPayments DecodePreliminaryPayments(const std::string& Bytes) {
  std::string b = Bytes;
  if (b.size() < 10 * kPrelimEntrySize) b.resize(10 * kPrelimEntrySize, '\0');
  TPreliminaryPayments out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t at = i * kPrelimEntrySize;
    TPreliminaryPayment& p = out[i];
    p.Tipo = PrelimInt32(b, at);
    // A length byte comes before the text. It is capped at 40, so a damaged length cannot pull in
    // the fields that follow.
    const std::size_t len = std::min<std::size_t>(static_cast<std::uint8_t>(b[at + 4]), 40);
    p.Codigo.assign(b, at + 5, len);
    p.Clase = static_cast<std::uint8_t>(b[at + 121]);
    p.Clasificada = static_cast<std::uint8_t>(b[at + 136]) == 1;
    // Stored as ten-thousandths: 1502500 is 150.25.
    p.Monto = static_cast<double>(PrelimInt64(b, at + 152)) / 10000.0;
  }
  return out;
}

// Code 0 adds up every entry, additional ones and negative amounts included. Any other code takes
// just ordinary entries (Clase 0) with a positive amount and the matching kind; a code without a
// kind gives 0.
double OperationPayments(const TPreliminaryPayments& Pagos, int Codigo) {
  double sum = 0;
  const int kind = PrelimOperationKind(Codigo);
  for (const TPreliminaryPayment& p : Pagos) {
    if (Codigo == 0) sum += p.Monto;
    else if (p.Clase == 0 && p.Monto > 0 && kind >= 0 && p.Tipo == kind) sum += p.Monto;
  }
  return sum;
}

// Code 0 takes all additional entries. Unlike the other two sums, this one has no test on the
// sign, so negative amounts reduce it.
double AdditionalPayments(const TPreliminaryPayments& Pagos, std::int32_t Codigo) {
  double sum = 0;
  for (const TPreliminaryPayment& p : Pagos)
    if (p.Clase == 1 && (Codigo == 0 || p.Tipo == Codigo)) sum += p.Monto;
  return sum;
}

// Documents number their codes in their own way: kind 0 answers to code 1, kinds 1 to 3 to codes 2
// to 4, and kinds 5, 6 and 8 to their own number. Other kinds count only under code 0, which here
// still leaves out additional and non-positive entries.
double DocumentPayments(const TPreliminaryPayments& Pagos, int Codigo) {
  double sum = 0;
  for (const TPreliminaryPayment& p : Pagos) {
    if (p.Clase != 0 || p.Monto <= 0) continue;
    bool counts = Codigo == 0;
    if (p.Tipo == 0) counts = counts || Codigo == 1;
    else if (p.Tipo >= 1 && p.Tipo <= 3) counts = counts || Codigo == p.Tipo + 1;
    else if (p.Tipo == 5 || p.Tipo == 6 || p.Tipo == 8) counts = counts || Codigo == p.Tipo;
    if (counts) sum += p.Monto;
  }
  return sum;
}

double RoundHalfUp(double Value, int Decimals) {
  const double scale = std::pow(10.0, Decimals);
  // The value is taken at four decimals first, as the stored amounts are.
  const double v = std::round(Value * 10000.0) / 10000.0;
  // The size is rounded and the sign put back, so halves go away from zero: -2.345 at two decimals
  // gives -2.35. The 1e-9 makes up for products that land just under a half: 1.005 * 100 is
  // 100.49999999999999 in binary and would otherwise give 1.00 instead of 1.01.
  const double r = std::floor(std::fabs(v) * scale + 0.5 + 1e-9) / scale;
  return v < 0 ? -r : r;
}

// Adds one closing to the running slots. Most slots simply accumulate; 16 and 18 are worked out
// again from the accumulated ones at each call, so the order of the statements matters: 15 before
// 16, and 16 before 18.
void AddClosing(TPreliminarySlots& s, const TPreliminaryClosing& c) {
  s[0] += c.Bruto;
  s[1] += c.Flete;
  s[2] += c.Descuento;
  s[3] += c.Gravable1;
  s[4] += c.Exento1;
  s[5] += c.Impuesto1;
  s[6] += c.Impuesto2;
  s[7] += c.Efectivo;
  s[8] += c.Cheque;
  s[9] += c.TDebito;
  s[10] += c.TCredito;
  s[11] += c.Cesta1;
  s[12] += c.Cesta2;
  s[13] += c.Cesta3;
  s[14] = 0;
  s[15] += c.Apartados;
  s[17] += c.Cesta4;
  s[16] = s[15];
  for (int i = 7; i <= 13; ++i) s[16] += s[static_cast<std::size_t>(i)];
  // What the payments in slot 16 leave uncovered, never below 0: gross 100, freight 10, discount
  // 5, taxes 16 and payments 90 leave 31. It is taken from the sums, so an excess in one closing
  // offsets a shortage in another.
  s[18] = std::max(0.0, s[0] + s[1] - s[2] + s[5] + s[6] - s[16]);
  s[19] = 0;
}

// Translates a line's source number into a slot of AddClosing. -1 means that the closings have
// nothing for it, and LineAmount then uses 0.
int ClosingSlot(int Source) {
  switch (Source) {
    case 0: return 0;
    case 1: return 3;
    case 2: return 4;
    case 4: return 2;
    case 7: return 1;
    case 8: return 5;
    case 9: return 6;
    case 12: return 18;
    case 13: return 16;
    case 14: return 7;
    case 15: return 8;
    case 16: return 9;
    case 17: return 10;
    case 19: return 11;
    case 20: return 12;
    case 21: return 13;
    case 22: return 17;  // "No Monetaria 4" like its siblings
    case 24: return 15;
    default: return -1;  // 10 ("Costo de Ventas"): the closings hold no cost of sales
  }
}

TPreliminaryCalculator::TPreliminaryCalculator(const TPlantillaComprobante& Plantilla, double Desde, double Hasta,
                                               TPreliminarySettings Settings, TPreliminaryLookups Lookups)
    : FPlantilla(Plantilla), FDesde(Desde), FHasta(Hasta), FSettings(std::move(Settings)),
      FLookups(std::move(Lookups)) {
  // FLines and the results run parallel to the template's lines and details and are reached by
  // position, so the template must keep its order and size while the calculator and its result are
  // in use.
  FLines.resize(Plantilla.Lineas.size());
  FResult.Lines.assign(Plantilla.Lineas.size(), 0.0);
  FResult.Details.assign(Plantilla.Detalles.size(), 0.0);
  for (std::size_t l = 0; l < Plantilla.Lineas.size(); ++l)
    for (std::size_t d = 0; d < Plantilla.Detalles.size(); ++d)
      if (Plantilla.Detalles[d].IdRenglon == Plantilla.Lineas[l].IdRenglon)
        FLines[l].Entries.emplace(Plantilla.Detalles[d].Codigo, d);  // the first one stays
}

// Tells beforehand whether any line will ask for the closings. The test must stay the same as the
// one that opens LineAmount.
bool TPreliminaryCalculator::NeedsClosings() const {
  if (FPlantilla.Cabecera.TipoComprobante != kComprobanteVentas) return false;
  for (const TNodoCuenta& l : FPlantilla.Lineas)
    if (l.IndiceAcumulado == 12) return true;
  return false;
}

// Books Value on the detail of this line whose code is Key and adds it to E, the running total of
// what was handed out. With no such detail it changes nothing and returns false, and the value
// stays with the line.
bool TPreliminaryCalculator::Give(std::size_t Line, const std::string& Key, double Value, double& E) {
  auto it = FLines[Line].Entries.find(Key);
  if (it == FLines[Line].Entries.end()) return false;
  FResult.Details[it->second] += Value;
  E += Value;
  return true;
}

// Cuts A down to what the line itself keeps after E went to its details. A line that does not
// accumulate keeps everything; one without a general account keeps nothing, even when part found
// no detail. Otherwise A = 100 with E = 60 leaves 40, and a rest of at most 0.01, or an E larger
// than A, leaves 0.
void TPreliminaryCalculator::Distribute(std::size_t Line, double& A, double E) {
  const TNodoCuenta& l = FPlantilla.Lineas[Line];
  if (l.IndiceAcumulado == 0) return;
  if (l.CuentaGeneral.empty()) A = 0;
  else if (std::fabs(A) - std::fabs(E) <= 0.01) A = 0;
  else A -= E;
}

void TPreliminaryCalculator::Operation(const TPreliminaryOperation& Op, IPreliminaryOperationSource& Source,
                                       const std::function<const TPreliminarySlots&()>& Closings) {
  for (std::size_t l = 0; l < FPlantilla.Lineas.size(); ++l) {
    const double a = LineAmount(l, Op, Source, Closings);
    // The closings are totals of the whole period, the same for each operation. They are therefore
    // set and not added, or they would count once per operation.
    if (FPlantilla.Cabecera.TipoComprobante == kComprobanteVentas && FPlantilla.Lineas[l].IndiceAcumulado == 12)
      FResult.Lines[l] = a;
    else
      FResult.Lines[l] += a;
  }
}

// Chooses the rule for one line by the voucher kind. The closings case comes first, as it does not
// depend on the operation at all.
double TPreliminaryCalculator::LineAmount(std::size_t Line, const TPreliminaryOperation& Op,
                                          IPreliminaryOperationSource& Source,
                                          const std::function<const TPreliminarySlots&()>& Closings) {
  const int kind = FPlantilla.Cabecera.TipoComprobante;
  const TNodoCuenta& l = FPlantilla.Lineas[Line];
  if (kind == kComprobanteVentas && l.IndiceAcumulado == 12) {
    const int slot = ClosingSlot(l.IndiceOrigen);
    // Closings is called only when the line has a slot, and an empty function counts as 0.
    double a = slot >= 0 && Closings ? Closings()[static_cast<std::size_t>(slot)] : 0.0;
    // Nothing is handed out to details here, so the line keeps the full amount if it has a general
    // account and 0 if not.
    Distribute(Line, a, 0);
    return a;
  }
  if (kind == kComprobanteInventario) return Inventory(Line, Op, Source);
  if (kind == kComprobanteCompras || kind == kComprobanteVentas) return Trade(Line, Op, Source);
  return 0;
}

// The amount of an inventory line. Each line operation accepts one operation type, and anything
// else gives 0 before any detail is touched.
double TPreliminaryCalculator::Inventory(std::size_t Line, const TPreliminaryOperation& Op,
                                         IPreliminaryOperationSource& Source) {
  const TNodoCuenta& l = FPlantilla.Lineas[Line];
  double s = 1;
  // Type 4 is split by the sign of its cost: operation 3 takes the positive ones, operation 4 the
  // negative ones turned round, so -50 is booked as 50. A zero cost belongs to neither.
  switch (l.IndiceOperacion) {
    case 0: if (Op.Tipo != 2) return 0; break;
    case 1: if (Op.Tipo != 3) return 0; break;
    case 2: if (Op.Tipo != 1) return 0; break;
    case 3: if (Op.Tipo != 4 || !(Op.TotalCosto > 0)) return 0; break;
    case 4:
      if (Op.Tipo != 4 || !(Op.TotalCosto < 0)) return 0;
      s = -1;
      break;
    default: return 0;
  }
  if (!InDates(Op.Fecha) || !Op.Visible || Op.Status == 2) return 0;
  double a = Op.TotalCosto * s, e = 0;
  const int acc = l.IndiceAcumulado;
  if (acc == 4) {
    Give(Line, Op.Clasificacion, a, e);
  } else if (acc == 1 || acc == 2 || acc == 3 || acc == 5) {
    // The parts come from the rows while the line amount comes from the header; Distribute below
    // settles the two.
    for (const TPreliminaryRow& r : Source.Rows()) {
      const std::string key = acc == 1   ? (FLookups.Categoria ? FLookups.Categoria(r.Codigo) : std::string())
                              : acc == 2 ? r.Deposito
                              : acc == 3 ? r.Codigo
                                         : r.CentroCosto;
      // A row of type 4 counts its cost once; the others multiply it by the quantity.
      const double v = r.CostoOperacion * s * (r.TipoOperacion == 4 ? 1.0 : r.Cantidad);
      Give(Line, key, v, e);
    }
  }
  Distribute(Line, a, e);
  return a;
}

// The taxed or exempt part of the gross amount, before discounts. Without a discount it follows
// from the tax bases directly: gross 100 with a base of 60 gives 60 taxed and 40 exempt.
double TPreliminaryCalculator::Taxed(const TPreliminaryOperation& Op, bool Exempt) const {
  const bool sales = FPlantilla.Cabecera.TipoComprobante == kComprobanteVentas;
  const bool freight = sales ? FSettings.FleteVentas : FSettings.FleteCompras;
  const double f = Op.Factor, d = Op.Descuento1 + Op.Descuento2, t = Op.TotalBruto;
  const double b1 = Op.Impuesto1 != 0 ? Op.Base1 : 0;
  const double b1p = Op.Impuesto1 != 0 ? (freight ? std::max(0.0, Op.Base1 - Op.Flete) : Op.Base1) : 0;
  const double b2 = FSettings.DosImpuestos && Op.Impuesto2 != 0 ? Op.Base2 : 0;
  const double fl = freight ? Op.Flete : 0;
  if (d <= 0) return Exempt ? (t + fl - b1 - b2) * f : (b1 + b2) * f;
  // The bases are net of the discount, so dividing by the remaining share brings them back to
  // gross: gross 100 and discount 10 give 0.9, and a base of 45 becomes 50 taxed and 50 exempt. A
  // gross of 0 or a discount of the full amount would divide by zero and yields 0 instead.
  const double ratio = t != 0 ? 1 - d / t : 0;
  const double gross = ratio != 0 ? std::max(0.0, (b1p + b2) / ratio) : 0;
  return Exempt ? (t - gross) * f : gross * f + fl;
}

// The header amount for source S. Purchases and sales number their sources differently, so the
// same S means another amount in each: 3 is the first discount for purchases and the partial
// discount for sales. An unknown source gives 0.
double TPreliminaryCalculator::TradeHeader(int S, const TNodoCuenta& L, const TPreliminaryOperation& Op,
                                           IPreliminaryOperationSource& Src) const {
  const double f = Op.Factor;
  // Payment amounts take the factor only when the operation and its payment share a currency;
  // header amounts always take it.
  const double m = Op.Moneda == Op.MonedaPago ? f : 1.0;
  auto P = [&](int c) { return OperationPayments(Src.Payments(), c); };
  if (FPlantilla.Cabecera.TipoComprobante == kComprobanteCompras) {
    switch (S) {
      case 0: return (Op.TotalCosto + Op.DescuentoParcial) * f;
      case 1: return Taxed(Op, false);
      case 2: return Taxed(Op, true);
      case 3: return Op.Descuento1 * f;
      case 4: return Op.Descuento2 * f;
      case 5: return Op.Flete * f;
      case 6: return Op.Impuesto1 * f;
      case 7: return Op.Impuesto2 * f;
      case 8: return Op.Saldo * f;
      case 9: return P(0) * m;
      case 10: return P(1) * m;
      case 11: return P(2) * m;
      case 12: return P(3) * m;
      case 13: return P(4) * m;
      case 14: return P(5) * m;
      case 15: return P(6) * m;
      case 16: return Op.DescuentoParcial * f;
      case 17: return AdditionalPayments(Src.Payments(), L.CodigoFormaPago) * m;
      case 18: return P(8) * m;
      default: return 0;
    }
  }
  const double c = Op.Vuelto > 0 ? Op.Vuelto * f : 0;
  switch (S) {
    case 0: return (Op.TotalBruto + Op.DescuentoParcial) * f;
    case 1: return Taxed(Op, false);
    case 2: return Taxed(Op, true);
    case 3: return Op.DescuentoParcial * f;
    case 4: return Op.Descuento1 * f;
    case 5: return Op.Descuento2 * f;
    case 6: return Op.DescuentoCuadre * f;
    case 7: return Op.Flete * f;
    case 8: return Op.Impuesto1 * f;
    case 9: return Op.Impuesto2 * f;
    case 10: return Op.CostoVenta * f;
    case 11: return Op.Comision * f;
    case 12: return Op.Saldo * f;
    case 13: return P(0) * m - c;
    case 14: return P(1) * m - c;
    case 15: return P(2) * m;
    case 16: return P(3) * m;
    case 17: return P(4) * m;
    case 18: return P(5) * m;
    case 19: return P(80) * m;
    case 20: return P(81) * m;
    case 21: return P(82) * m;
    case 22: return P(83) * m;
    case 23: return P(6) * m;
    case 24: return P(7) * m;
    case 25: return Op.FinIntereses * m;
    case 26: return Op.FinManejo * m;
    case 27: return Op.FinExtra * m;
    case 28: return Op.FinCobranza * m;
    case 29: return P(50) * m;
    case 30: return AdditionalPayments(Src.Payments(), L.CodigoFormaPago) * m;
    case 31: return P(8) * m;
    default: return 0;
  }
}

// The detail code that a header amount is booked under. An empty key usually finds no detail, and
// the amount then stays with the line.
std::string TPreliminaryCalculator::TradeHeaderKey(int Acc, const TPreliminaryOperation& Op,
                                                   IPreliminaryOperationSource& Src) const {
  const bool sales = FPlantilla.Cabecera.TipoComprobante == kComprobanteVentas;
  switch (Acc) {
    case 4: {
      // The classification flag of the operation's last retention entry.
      bool classified = false;
      for (const TPreliminaryPayment& p : Src.Payments())
        if (p.Clase == 0 && p.Tipo == 4 && p.Monto > 0) classified = p.Clasificada;
      if (classified) return sales ? FSettings.ClasificacionRetencionCliente : FSettings.ClasificacionRetencion;
      return Op.Clasificacion;
    }
    case 5: return Op.Responsable;
    case 6: return Op.Moneda;
    case 7: {
      const auto& look = sales ? FLookups.TipoCliente : FLookups.TipoProveedor;
      return look ? look(Op.Responsable) : std::string("0");
    }
    case 8: return sales ? Op.Serie : std::string();
    case 9: return sales ? Op.Zona : std::string();
    case 11: return sales ? Op.Autorizados : std::string();
    default: return std::string();
  }
}

// The amount of a purchase or sales line. After the filters it takes the header amount and hands
// it out in one of three ways: per retention entry, per item row, or whole under a single header
// key.
double TPreliminaryCalculator::Trade(std::size_t Line, const TPreliminaryOperation& Op,
                                     IPreliminaryOperationSource& Source) {
  const TNodoCuenta& l = FPlantilla.Lineas[Line];
  const bool sales = FPlantilla.Cabecera.TipoComprobante == kComprobanteVentas;
  const int filtro = FPlantilla.Cabecera.FiltroPago;
  // Filter 1 lets only operations without a balance through, filter 2 only those with one; with
  // any other value both tests pass.
  const bool paid = filtro != 1 || Op.Saldo == 0;
  const bool credit = filtro != 2 || Op.Saldo != 0;
  bool ok = false;
  if (sales) {
    switch (l.IndiceOperacion) {
      case 0: ok = Op.Tipo == 11 && paid && credit; break;
      case 1: ok = Op.Tipo == 14 && Op.Status != 5; break;
      case 2: ok = Op.Tipo == 14 && Op.Status == 5; break;
      case 3: ok = Op.Tipo == 12 && paid && credit; break;
      default: break;
    }
  } else {
    ok = ((l.IndiceOperacion == 0 && Op.Tipo == 6) || (l.IndiceOperacion == 1 && Op.Tipo == 7)) && paid && credit;
  }
  if (!ok || !InDates(Op.Fecha) || !Op.Visible || Op.Status == 2) return 0;

  const int src = l.IndiceOrigen, acc = l.IndiceAcumulado;
  double a = TradeHeader(src, l, Op, Source), e = 0;
  const double f = Op.Factor, m = Op.Moneda == Op.MonedaPago ? f : 1.0;
  // These are the source numbers under which TradeHeader gives the payments of code 5, that is of
  // kind 4, the kind picked out in the loop below.
  const int retentionSource = sales ? 18 : 14;
  const bool itemLevel = sales ? (acc == 1 || acc == 2 || acc == 3 || acc == 10 || acc == 13)
                               : (acc == 1 || acc == 2 || acc == 3 || acc == 8);
  if (acc == 0) return a;
  if (acc == 4 && src == retentionSource) {
    // Each retention entry goes once to the account of its own key.
    for (const TPreliminaryPayment& p : Source.Payments()) {
      if (p.Clase != 0 || p.Tipo != 4 || !(p.Monto > 0)) continue;
      const std::string key = p.Clasificada ? (sales ? FSettings.ClasificacionRetencionCliente
                                                     : FSettings.ClasificacionRetencion)
                              : !p.Codigo.empty() ? p.Codigo
                                                  : Op.Clasificacion;
      // An entry whose key has no detail is not added to e, so Distribute leaves its amount on the
      // line.
      Give(Line, key, p.Monto * m, e);
    }
  } else if (itemLevel) {
    const std::vector<TPreliminaryRow>& rows = Source.Rows();
    const bool rowLevel = PrelimRowLevel(FPlantilla.Cabecera.TipoComprobante, src);
    // An amount that exists only in the header reaches the details just when accumulating by
    // Deposito; for the other item keys it is booked as 0 and stays with the line.
    const double g = acc == 2 ? 1.0 : 0.0;
    const int taxSource = sales ? (src == 8 ? 1 : src == 9 ? 2 : 0) : (src == 6 ? 1 : src == 7 ? 2 : 0);
    double total = 0, allocated = 0;
    const double headerTax = taxSource == 1 ? Op.Impuesto1 : Op.Impuesto2;
    if (taxSource)
      for (const TPreliminaryRow& r : rows) total += (taxSource == 1 ? r.Impuesto1 : r.Impuesto2) * r.Cantidad;
    const double headerValue = rowLevel ? 0 : a * g;
    double w = 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const TPreliminaryRow& r = rows[i];
      const double q = r.Cantidad;
      double v = headerValue;
      if (taxSource) {
        const double b = (taxSource == 1 ? r.Impuesto1 : r.Impuesto2) * q;
        double share = b;
        // If the row taxes do not add up to the header tax, they are scaled to it. With header tax
        // 10 and three rows of 5 at two decimals, two rows get 3.33 and the last takes the rest,
        // 3.34, so that the shares add up to the header again.
        if (!PrelimNear(headerTax, total)) {
          const double ex = RoundHalfUp(total != 0 ? b * headerTax / total : 0, FSettings.Decimales);
          // The rest goes to the last row only if that row has tax of its own; an untaxed last row
          // keeps 0.
          share = b > 0 && i + 1 == rows.size() && !PrelimNear(headerTax, allocated + ex) ? headerTax - allocated : ex;
          allocated += ex;
        }
        v = share * f;
      } else if (rowLevel) {
        if (sales) {
          switch (src) {
            case 0: v = r.PrecioSinDescuento * q * f; break;
            // A row counts as taxed or exempt as a whole, by whether it has a first tax.
            case 1: v = r.Impuesto1 > 0 ? r.PrecioConDescuento * q * f : 0; break;
            case 2: v = r.Impuesto1 == 0 ? r.PrecioConDescuento * q * f : 0; break;
            case 3: v = r.DescuentoParcial * q * f; break;
            case 10: v = r.CostoVentas * q * f; break;
            case 11: v = r.Comision * q * f; break;
            default: v = 0; break;
          }
        } else {
          switch (src) {
            case 0: v = r.CostoOperacion * q * f; break;
            case 1: v = r.Impuesto1 > 0 ? r.CostoOperacion * q * f : 0; break;
            case 2: v = r.Impuesto1 == 0 ? r.CostoOperacion * q * f : 0; break;
            case 16: v = r.DescuentoParcial * q * f; break;
            default: v = 0; break;
          }
        }
      }
      const std::string key = acc == 1 ? (FLookups.Categoria ? FLookups.Categoria(r.Codigo) : std::string())
                              : acc == 2 ? r.Deposito
                              : acc == 3 ? r.Codigo
                              : acc == 10 && sales ? r.Vendedor
                                                   : r.CentroCosto;
      // A header amount must be booked once: the first row whose key has a detail takes it, and
      // the weight then drops to 0 for the rows after it. A row without a detail leaves the weight
      // at 1, so the next one gets its turn.
      if (Give(Line, key, v * w, e) && !rowLevel) w = 0;
    }
  } else {
    Give(Line, TradeHeaderKey(acc, Op, Source), a, e);
  }
  Distribute(Line, a, e);
  return a;
}

// Adds one receivable or payable document to the lines that accept its transaction type. Phase 1
// handles the retention alone: operations 6 and 7 pass only there, and DocumentAmount gives 0 to
// the other lines in that phase, so a second call does not count the document twice.
void TPreliminaryCalculator::Document(const TPreliminaryDocument& Doc, const TPreliminaryPayments& Pagos, int Phase) {
  const bool payables = FPlantilla.Cabecera.TipoComprobante == kComprobanteCxP;
  if (!(Doc.VieneDe == 1 || (payables && Doc.VieneDe == 4)) || !InDates(Doc.Fecha)) return;
  for (std::size_t l = 0; l < FPlantilla.Lineas.size(); ++l) {
    const TNodoCuenta& line = FPlantilla.Lineas[l];
    const int tt = Doc.TipoTransaccion;
    bool ok = false;
    switch (line.IndiceOperacion) {
      case 0:
        ok = tt == 1;
        // For payables, filter 1 takes the documents that were not converted and filter 2 those
        // that were.
        if (ok && payables && FPlantilla.Cabecera.FiltroPago == 1) ok = !Doc.Converted;
        if (ok && payables && FPlantilla.Cabecera.FiltroPago == 2) ok = Doc.Converted;
        break;
      case 1: ok = tt == 4 || (tt == 9 && !Doc.ChequeDevuelto); break;
      case 2: ok = tt == 6; break;
      case 3: ok = tt == 3; break;
      case 4: ok = tt == 2 || tt == 8; break;
      case 5: ok = tt == 5 || tt == 7; break;
      case 6: ok = Phase == 1 && Doc.MontoRetencion > 0; break;
      case 7: ok = Phase == 1 && Doc.MontoRetencion < 0; break;
      case 8: ok = true; break;
      default: break;
    }
    if (!ok) continue;
    double a = DocumentAmount(l, Doc, Pagos, Phase), e = 0;
    if (line.IndiceAcumulado != 0) {
      // The same shift as in DocumentAmount, and the two must stay in step: source 10 of a
      // payables line is treated as 11, the retention.
      const int src = payables && line.IndiceOrigen >= 5 ? line.IndiceOrigen + 1 : line.IndiceOrigen;
      const bool r = src == 11 && (line.IndiceOperacion == 0 || line.IndiceOperacion == 4 ||
                                   line.IndiceOperacion == 5) && line.IndiceAcumulado == 1;
      Give(l, DocumentKey(l, Doc, r), a, e);
      Distribute(l, a, e);
    }
    FResult.Lines[l] += a;
  }
}

// The amount of one line for a document, before anything goes to details. Sources 6 to 11, 13 and
// 14 draw on the payments, the others on the document's own fields.
double TPreliminaryCalculator::DocumentAmount(std::size_t Line, const TPreliminaryDocument& Doc,
                                              const TPreliminaryPayments& Pagos, int Phase) const {
  const TNodoCuenta& l = FPlantilla.Lineas[Line];
  const bool payables = FPlantilla.Cabecera.TipoComprobante == kComprobanteCxP;
  if (Phase == 1 && l.IndiceOperacion != 6 && l.IndiceOperacion != 7) return 0;
  // Kind 4 has no "Monto en comisiones": its sources from 5 on are kind 3's
  // one further.
  const int src = payables && l.IndiceOrigen >= 5 ? l.IndiceOrigen + 1 : l.IndiceOrigen;
  const int t = l.IndiceOperacion == 1 ? 4 : l.IndiceOperacion == 2 ? 6 : 0;
  // Payments are converted by the factor only when a default currency is set and the document is
  // in another one.
  const double n = !FSettings.MonedaDefecto.empty() && FSettings.MonedaDefecto != Doc.Moneda ? Doc.Factor : 1.0;
  // Payments count only if the transaction type fits the line's operation: 4 for operation 1, 6
  // for operation 2. For other operations t is 0, so a document of type 1, for instance, gets
  // none. An UltAbono of "9" also shuts them out.
  const bool paymentsCount = Doc.TipoTransaccion == t && Doc.UltAbono != "9";
  auto Q = [&](int k) { return paymentsCount ? DocumentPayments(Pagos, k) : 0.0; };
  switch (src) {
    case 0:
      if (Phase == 1)
        return Doc.MontoMonedaExt > 0
                   ? RoundHalfUp((Doc.MontoRetencion - Doc.Sustraendo) * Doc.Factor, FSettings.Decimales)
                   : std::fabs(Doc.MontoRetencion - Doc.Sustraendo);
      return payables ? Doc.MontoDocumento : std::fabs(Doc.MontoDocumento);
    case 1: return Doc.Base1 + (FSettings.DosImpuestos ? Doc.Base2 : 0);
    // What is left of the document after its bases and taxes: 150 with base 100 and tax 16 leaves
    // 34. Rounding can push the rest below zero, which counts as 0.
    case 2: {
      double v = Doc.MontoDocumento - Doc.Base1 - Doc.Impuesto1;
      if (FSettings.DosImpuestos) v -= Doc.Base2 + Doc.Impuesto2;
      return std::max(0.0, v);
    }
    case 3: return Doc.Impuesto1;
    case 4: return Doc.Impuesto2;
    case 5: return payables ? 0 : Doc.Comision;
    case 6: return Q(0) * n;
    case 7: return Q(1) * n;
    case 8: return Q(2) * n;
    case 9: return Q(3) * n;
    case 10: return Q(4) * n;
    // Operations 0, 4 and 5 accumulating under key 1 take the retention stored in the document;
    // otherwise it comes from the payments of code 5. Document computes the same condition to
    // choose the key, so a change here belongs there too.
    case 11: {
      const bool r = (l.IndiceOperacion == 0 || l.IndiceOperacion == 4 || l.IndiceOperacion == 5) &&
                     l.IndiceAcumulado == 1;
      return r ? Doc.MontoRetencion : Q(5) * n;
    }
    case 12: return Doc.TipoTransaccion == 9 ? Doc.MontoDocumento : 0;
    case 13: return Q(8) * n;
    case 14: {
      double sum = 0;
      if (paymentsCount)
        for (const TPreliminaryPayment& p : Pagos)
          if (p.Clase == 1 && p.Monto > 0 && p.Tipo == l.CodigoFormaPago) sum += p.Monto;
      return sum * n;
    }
    default: return 0;
  }
}

// The detail code for a document. R marks a retention amount, which goes under the classification
// from the settings and not under the document's own. Fields that payables do not use give an
// empty key.
std::string TPreliminaryCalculator::DocumentKey(std::size_t Line, const TPreliminaryDocument& Doc, bool R) const {
  const bool payables = FPlantilla.Cabecera.TipoComprobante == kComprobanteCxP;
  switch (FPlantilla.Lineas[Line].IndiceAcumulado) {
    case 1:
      if (R) return payables ? FSettings.ClasificacionRetencion : FSettings.ClasificacionRetencionCliente;
      return Doc.TipoOperacion;
    case 2:
      // Type 2 is keyed by its last payment, with "1" for a returned cheque and "0" when there is
      // none; type 5 uses its last payment if it has one, and other types go under "0".
      if (Doc.TipoTransaccion == 2) {
        if (Doc.ChequeDevuelto) return "1";
        return Doc.UltAbono.empty() ? "0" : Doc.UltAbono;
      }
      if (Doc.TipoTransaccion == 5 && !Doc.UltAbono.empty()) return Doc.UltAbono;
      return "0";
    case 3: return Doc.Codigo;
    case 4: return Doc.Moneda;
    case 5: {
      const auto& look = payables ? FLookups.TipoProveedor : FLookups.TipoCliente;
      return look ? look(Doc.Codigo) : std::string("0");
    }
    case 6: return !payables && FLookups.ZonaCliente ? FLookups.ZonaCliente(Doc.Codigo) : std::string();
    case 7: return payables ? std::string() : Doc.Vendedor;
    case 8: return payables ? std::string() : Doc.Autorizado;
    default: return std::string();
  }
}

// Copies by position and stops at the shorter list, so Result must come from a template with the
// same line order. Detail amounts are not written back.
void ApplyPreliminary(TPlantillaComprobante& Plantilla, const TPreliminaryResult& Result) {
  for (std::size_t i = 0; i < Plantilla.Lineas.size() && i < Result.Lines.size(); ++i)
    Plantilla.Lineas[i].MontoCalculado = Result.Lines[i];
}

// Adds up the debit and credit sides. A line's own amount counts only if it has a general account
// to go to, while its details count in any case, on the side of their line.
TPreliminaryTotals PreliminaryTotals(const TPlantillaComprobante& Plantilla, const TPreliminaryResult& Result) {
  TPreliminaryTotals totals;
  // Each amount is rounded before it is added, so the totals equal the sum of the four-decimal
  // amounts and floating-point remainders do not build up.
  auto add = [&](int side, double amount) {
    // Half to even at four decimals, as a real becomes Currency.
    const Currency c = static_cast<Currency>(std::nearbyint(amount * 10000.0));
    (side == 0 ? totals.Debe : totals.Haber) += c;
  };
  for (std::size_t l = 0; l < Plantilla.Lineas.size() && l < Result.Lines.size(); ++l) {
    const TNodoCuenta& line = Plantilla.Lineas[l];
    if (!line.CuentaGeneral.empty()) add(line.Lado, Result.Lines[l]);
    for (std::size_t d = 0; d < Plantilla.Detalles.size() && d < Result.Details.size(); ++d)
      if (Plantilla.Detalles[d].IdRenglon == line.IdRenglon) add(line.Lado, Result.Details[d]);
  }
  return totals;
}

}  // namespace tarvel::maintenance
