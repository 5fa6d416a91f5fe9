/*
 * Turns an item's stored cost record and its lot rows into the amounts to be shown, and formats
 * profits as label texts. LoadShownCosts handles the price levels of the record; LoadLotRows walks
 * the lot table and passes each row through CorrectLotLevel and then ApplyFactorPrice before
 * handing it on. Both compare stored totals with the sum of price and taxes and recalculate when
 * they differ or when the tax switches have changed. The switches, the factors and the working
 * date come from shared settings read at the time of the call.
 */
#include "app/inventory/core/ItemCosts.h"

#include <sys/stat.h>

#include "app/inventory/core/ItemLists.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataSettings.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathText.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"

namespace tarvel::inventory {

namespace {

namespace RC = shell::RegCostos;
namespace RN = shell::RegNivelPrecio;

Currency AmountRound(Currency Value) { return shell::RoundCurrency(1, 0, true, Value); }

// Strips spaces only, not tabs or line ends; a text of nothing but spaces becomes empty.
std::string Trimmed(const std::string& Text) {
  const auto first = Text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

std::string AmountLabel(Currency Value) { return Trimmed(AmountText(shell::CurrToReal(Value))); }

bool Tax1On() { return shell::CommonSettings().Tax1Active; }
bool Tax2On() { return shell::DataSettings().ActivarImpuesto2; }

std::string ShortestText(double Value) {
  return FloatToStrGeneral(Value, GetFormatSettings().DecimalSeparator);
}

}  // namespace

// Exemption comes first, so an exempt item pays nothing even under a fixed tax. A fixed tax is
// returned as it stands, whatever the price; a percentage is rounded: 16% of 200 is 32.
Currency LevelTaxAmount(const TTaxEntry& Tax, Currency Price) {
  if (Tax.Exempt) return 0;
  if (!Tax.Percent) return Tax.Rate;
  return AmountRound(shell::CostRecordAmount(shell::CurrToReal(Price) * shell::CurrToReal(Tax.Rate) / 100.0));
}

Currency AdjustedTotal(Currency Price, Currency Tax1, Currency Tax2, Currency FixedTotal) {
  // A fixed total of 0 means that none was given, so a total of exactly zero cannot be forced this
  // way.
  return FixedTotal != 0 ? FixedTotal : shell::CostRecordTotal(Price, Tax1, Tax2);
}

TShownCosts LoadShownCosts(const std::uint8_t* Record, const std::vector<int>& Levels) {
  TShownCosts shown;
  const bool on1 = Tax1On(), on2 = Tax2On();
  // A tax that is switched off keeps its percentage and exemption flags but has a rate of 0, so
  // any recalculation gives it no amount.
  shown.Tax1 = {on1 ? shell::GetCurrency(Record, RC::MontoImpuesto1) : 0, shell::GetFlag(Record, RC::Impuesto1Porcentaje),
                shell::GetFlag(Record, RC::Exento1)};
  shown.Tax2 = {on2 ? shell::GetCurrency(Record, RC::MontoImpuesto2) : 0, shell::GetFlag(Record, RC::Impuesto2Porcentaje),
                shell::GetFlag(Record, RC::Exento2)};
  // The record remembers which taxes were active when it was stored. If that differs from today's
  // switches, each level is recalculated even where its stored total adds up.
  const bool switchesDiffer = shell::GetFlag(Record, RC::Impuesto1Activo) != on1 ||
                              shell::GetFlag(Record, RC::Impuesto2Activo) != on2;
  const double reconversion = shell::CommonSettings().ReconversionFactor;
  auto recalculate = [&] {
    for (int n : Levels) {
      // Levels are numbered from 1 and the array from 0, so the list must not contain 0.
      TShownLevel& l = shown.Levels[static_cast<std::size_t>(n - 1)];
      l.Impuesto1 = LevelTaxAmount(shown.Tax1, l.SinImpuesto);
      l.Impuesto2 = LevelTaxAmount(shown.Tax2, l.SinImpuesto);
      l.Total = AdjustedTotal(l.SinImpuesto, l.Impuesto1, l.Impuesto2);
    }
  };
  for (int n : Levels) {
    const std::uint8_t* level = Record + RC::Level(n);
    TShownLevel& l = shown.Levels[static_cast<std::size_t>(n - 1)];
    l.Utilidad = shell::GetCurrency(level, RN::Utilidad);
    l.UtilidadPorcentaje = shell::GetFlag(level, RN::UtilidadPorcentaje);
    l.UtilidadI = shell::GetCurrency(level, RN::UtilidadI);
    l.UtilidadIPorcentaje = shell::GetFlag(level, RN::UtilidadIPorcentaje);
    l.SinImpuesto = shell::GetCurrency(level, RN::SinImpuesto);
    l.Impuesto1 = on1 ? shell::GetCurrency(level, RN::Impuesto1) : 0;
    l.Impuesto2 = on2 ? shell::GetCurrency(level, RN::Impuesto2) : 0;
    l.Total = shell::GetCurrency(level, RN::Total);
    l.Importado = shell::GetCurrency(level, RN::Importado);
    // The sum uses the taxes as read above, with 0 for one switched off. A level stored as 100 +
    // 16 = 116 gives 100 once that tax is off, and the mismatch leads to a recalculation.
    const Currency sum = shell::CostRecordTotal(l.SinImpuesto, l.Impuesto1, l.Impuesto2);
    if (l.Total != sum || switchesDiffer) {
      // The taxes from the shown rates, the total their sum.
      recalculate();
      l.TipoRedondeo = 0;
      shown.Recomputed = true;
    } else {
      // The stored rounding kind is kept only together with the stored amounts.
      l.TipoRedondeo = level[RN::TipoRedondeo];
    }
    // Converted last, from the total that the branch above has settled.
    l.TotalFuerte = TotalFuerte(l.Total, reconversion);
  }
  return shown;
}

std::vector<int> NamedPriceLevels() {
  std::vector<int> levels;
  const auto& names = shell::LabelCaptions();
  for (int n = 1; n <= 6; ++n)
    if (!names[static_cast<std::size_t>(n - 1)].empty()) levels.push_back(n);
  // With no level named, level 1 stands in, so the list has at least one entry.
  if (levels.empty()) levels.push_back(1);
  return levels;
}

// An exception from the percentage calculation leaves the label blank instead of reaching the
// caller.
std::string CostProfitText(Currency Price, Currency Cost) {
  try {
    const double percent = shell::CalcPricePercent(1, shell::CurrToReal(Cost), shell::CurrToReal(Price), 0);
    return AmountLabel(AmountRound(shell::CurrFromReal(percent))) + "%";
  } catch (...) {
    return {};
  }
}

std::string ProfitLabelText(bool ProfitIsPercent, Currency Price, Currency Cost) {
  // Shows the profit in the form it was not entered in: a percentage as an amount and an amount as
  // a percentage. With a price of 125 and a cost of 100, a percentage profit shows the amount 25.
  return ProfitIsPercent ? AmountLabel(Price - Cost) : CostProfitText(Price, Cost);
}

std::string ProfitEquivalentText(bool ProfitIsPercent, Currency Price, Currency Cost) {
  if (ProfitIsPercent) return AmountLabel(Price - Cost);
  // The margin is measured on the price, not on the cost: a cost of 100 and a price of 125 give
  // 100 - 80 = 20%.
  const double margin = 100.0 - 100.0 * shell::SafeDivide(shell::CurrToReal(Cost), shell::CurrToReal(Price));
  return AmountLabel(AmountRound(shell::CurrFromReal(margin))) + "%";
}

Currency TotalFuerte(Currency Total, double Factor) {
  // A factor of 0 means there is no conversion, and the result is 0 instead of a division.
  if (Factor == 0) return 0;
  return shell::DivideRound2(Factor, shell::CurrToReal(Total));
}

bool BeforeRedenomination(const std::string& DateText) {
  // An empty date stands for the session's working date. A text that is not a date counts as not
  // before, and only the year decides: the last day of 2007 gives true, the first of 2008 false.
  const std::string text = DateText.empty() ? shell::SessionSettings().FechaTrabajo : DateText;
  int y = 0, m = 0, d = 0;
  if (!shell::TryStrToDate(text, y, m, d)) return false;
  return y < 2008;
}

bool ConversionMarkerExists() {
  const auto& f = shell::FolderSettings();
  // The parts are joined without separators, so each folder setting must bring its own closing
  // one. Only the file's existence matters; its content is not read, and any failure of Stat
  // counts as absent.
  const std::string path = os::NativePathFromUtf8(f.DirectorioBase + f.DirectorioDatos + "k7Conversion.Dat");
  struct stat st {};
  return os::FileSystem().Stat(path.c_str(), &st) == 0;
}

// ---- lots

Currency TaxAmount(const std::string& RateText, bool Exempt, int Rounding, Currency Rate, Currency Price) {
  // The percent sign in the text, not a flag, decides between a fixed amount and a percentage.
  // Unlike LevelTaxAmount, a percentage is passed through AmountRound only when Rounding is above
  // 0.
  if (RateText.find('%') == std::string::npos) return Exempt ? 0 : Rate;
  if (Exempt) return 0;
  const Currency amount = shell::CostRecordAmount(shell::CurrToReal(Price) * shell::CurrToReal(Rate) / 100.0);
  return Rounding > 0 ? AmountRound(amount) : amount;
}

TLotTaxes LotTaxesFrom(const std::uint8_t* Record) {
  TLotTaxes t;
  t.Tax1 = {Tax1On() ? shell::GetCurrency(Record, RC::MontoImpuesto1) : 0,
            shell::GetFlag(Record, RC::Impuesto1Porcentaje), shell::GetFlag(Record, RC::Exento1)};
  t.Tax2 = {Tax2On() ? shell::GetCurrency(Record, RC::MontoImpuesto2) : 0,
            shell::GetFlag(Record, RC::Impuesto2Porcentaje), shell::GetFlag(Record, RC::Exento2)};
  // TaxAmount looks for this percent sign, so the texts must be built from the same rate and flag
  // as the entries above. A percentage tax that is switched off still ends in the sign, with a
  // rate of 0.
  t.Rate1Text = shell::CurrToStr(t.Tax1.Rate) + (t.Tax1.Percent ? "%" : "");
  t.Rate2Text = shell::CurrToStr(t.Tax2.Rate) + (t.Tax2.Percent ? "%" : "");
  t.RecordTax1Active = shell::GetFlag(Record, RC::Impuesto1Activo);
  t.RecordTax2Active = shell::GetFlag(Record, RC::Impuesto2Activo);
  return t;
}

std::string LotsFilterText(const std::string& ItemCode) {
  // LoadLotRows tests the same three conditions on each row, so a change here has to be made there
  // too.
  return "FL_CODIGO = " + QuotedText(ItemCode) + " AND " + "FL_TIPO    = " + "3" + " AND " + "FL_VISIBLE = " + "True";
}

namespace {
// Needs the level's price and rounding kind already set, since both taxes are computed from them
// and the total from the result.
void LotTaxes(RegNivelLote& Level, const TLotTaxes& Taxes) {
  Level.Impuesto1 = TaxAmount(Taxes.Rate1Text, Taxes.Tax1.Exempt, Level.TipoRedondeo, Taxes.Tax1.Rate, Level.SinImpuesto);
  Level.Impuesto2 = TaxAmount(Taxes.Rate2Text, Taxes.Tax2.Exempt, Level.TipoRedondeo, Taxes.Tax2.Rate, Level.SinImpuesto);
  Level.Total = shell::CostRecordTotal(Level.SinImpuesto, Level.Impuesto1, Level.Impuesto2);
}
}  // namespace

void CorrectLotLevel(RegNivelLote& Level, const TLotTaxes& Taxes) {
  // A level whose total adds up and whose record was stored under the current switches is left
  // untouched, rounding kind included.
  if (Level.Total == shell::CostRecordTotal(Level.SinImpuesto, Level.Impuesto1, Level.Impuesto2) &&
      Taxes.RecordTax1Active == Tax1On() &&
      Taxes.RecordTax2Active == Tax2On())
    return;
  LotTaxes(Level, Taxes);
  // Cleared only after the taxes are computed, because LotTaxes still reads the stored kind to
  // decide on rounding.
  Level.TipoRedondeo = 0;
}

void ApplyFactorPrice(RegCostosLote& Lot, const TLotTaxes& Taxes, bool PercentProfit) {
  const double factor = shell::SessionSettings().FactorMonedaReferencia;
  RegNivelLote& level = Lot.Niveles[0];
  // Without a positive reference factor or an imported price there is nothing to derive from, and
  // the level keeps its stored or corrected amounts.
  if (!(factor > 0) || level.Importado <= 0) return;
  // The new price must be in place before the next steps, because the taxes and the profit
  // percentage are both computed from it.
  level.SinImpuesto = shell::FactorLinkedPrice(level.Importado, factor);
  LotTaxes(level, Taxes);
  const double percent =
      shell::CalcPricePercent(1, shell::CurrToReal(Lot.Costo), shell::CurrToReal(level.SinImpuesto), 0);
  level.Utilidad = ShortestText(percent) + (PercentProfit ? "%" : "");
  level.TipoRedondeo = 0;
}

void LoadLotRows(TTarvelTable& Lots, const std::string& ItemCode, const TLotTaxes& Taxes,
                 const std::function<void(RegCostosLote)>& Add) {
  // Undoes the range and the filter on every way out, including an exception thrown by Add. The
  // catch keeps a failing table call from escaping a destructor, and the filter is cleared after
  // it, so a failed CancelRange does not leave the filter on.
  struct TRestore {
    TTarvelTable& T;
    ~TRestore() {
      try {
        T.CancelRange();
        T.Refresh();
      } catch (...) {
      }
      T.SetFiltered(false);
      T.SetFilterText("");
    }
  } restore{Lots};
  Lots.Refresh();
  Lots.SetFilterText(LotsFilterText(ItemCode));
  Lots.SetFiltered(true);
  // Both ends are the same code, which narrows the walk to the rows of one key.
  Lots.SetRange({data::TVariant(ItemCode)}, {data::TVariant(ItemCode)});
  const bool on1 = Tax1On(), on2 = Tax2On();
  for (Lots.First(); !Lots.Eof(); Lots.Next()) {
    // The filter's conditions hold for every row taken, whatever the
    // session applies of the filter.
    if (!Lots.FieldByName("FL_VISIBLE")->AsBoolean() || Lots.FieldByName("FL_TIPO")->AsInteger() != 3 ||
        Lots.FieldByName("FL_CODIGO")->AsString() != ItemCode)
      continue;
    RegCostosLote lot;
    lot.Activo = Lots.FieldByName("FL_STATUS")->AsBoolean() ? 1 : 0;
    lot.Lote = Lots.FieldByName("FL_LOTE")->AsString();
    const TDateTime expiry = Lots.FieldByName("FL_VENCIMIENTO")->AsDateTime();
    // An expiry of zero or less means no date, and the text stays empty.
    if (expiry > 0) lot.Vencimiento = FormatDateTime(GetFormatSettings().ShortDateFormat, expiry);
    // The cost and its initial copy start equal here, as they do for the national cost on the next
    // line.
    lot.CostoImportado = lot.CostoImportadoInicial = Lots.FieldByName("FL_COSTOIMPORTADO")->AsCurrency();
    lot.Costo = lot.CostoInicial = Lots.FieldByName("FL_COSTO")->AsCurrency();
    lot.Clave = Lots.FieldByName("FL_RANDOM")->AsInteger();
    RegNivelLote& level = lot.Niveles[0];
    const bool percentProfit = Lots.FieldByName("FL_PORCENTUTILIDAD")->AsBoolean();
    level.Utilidad = shell::CurrToStr(Lots.FieldByName("FL_UTILIDAD")->AsCurrency()) + (percentProfit ? "%" : "");
    level.UtilidadI = shell::CurrToStr(Lots.FieldByName("FL_UTILIDADIMPORTADO")->AsCurrency()) +
                      (Lots.FieldByName("FL_PORCENTUTILIDADIMP")->AsBoolean() ? "%" : "");
    level.SinImpuesto = Lots.FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency();
    level.Impuesto1 = on1 ? Lots.FieldByName("FL_MONTOIMPUESTO1")->AsCurrency() : 0;
    level.Impuesto2 = on2 ? Lots.FieldByName("FL_MONTOIMPUESTO2")->AsCurrency() : 0;
    level.Total = Lots.FieldByName("FL_PRECIO")->AsCurrency();
    level.Importado = Lots.FieldByName("FL_PRECIOIMPORTADO")->AsCurrency();
    level.TipoRedondeo = Lots.FieldByName("FL_TIPOROUND")->AsInteger();
    // The order matters: the correction works on the stored price, and the factor price then
    // replaces price, taxes and profit where it applies. Swapped, the correction would check
    // amounts that no longer come from the row.
    CorrectLotLevel(level, Taxes);
    ApplyFactorPrice(lot, Taxes, percentProfit);
    Add(std::move(lot));
  }
}

void GetLotCostAndPrice(const std::vector<const RegCostosLote*>& Lots, bool ListEnabled, const std::string& Lote,
                        std::int32_t Clave, Currency& Price, Currency& Cost) {
  // Both results are cleared first, so a disabled list or an unknown lot gives 0 for each and not
  // the caller's old values.
  Price = 0;
  Cost = 0;
  if (!ListEnabled) return;
  for (const RegCostosLote* lot : Lots) {
    // The lot name alone is not enough: the key must match as well. The loop does not stop at a
    // match, so of several equal entries the last one counts.
    if (lot == nullptr || lot->Lote != Lote || lot->Clave != Clave) continue;
    Cost = lot->Costo;
    Price = lot->Niveles[0].SinImpuesto;
  }
}

}  // namespace tarvel::inventory
