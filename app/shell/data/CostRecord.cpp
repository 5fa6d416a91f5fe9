/*
 * Reads, writes and recalculates an item's cost record, a packed block of bytes with a head and
 * six price levels, reached by offset. Before a record is stored, its prices are copied into one
 * of four slots among random filler and a selector notes which slot; after reading, the selector
 * brings them back. When a reference currency factor is set, the prices, taxes and totals are then
 * worked out anew from the exchange prices. Money is a whole number of ten-thousandths, and
 * amounts outside its range are refused with an error. WriteItemCosts hides the caller's own
 * buffer, so its prices must be restored before that buffer is used again.
 */
#include "app/shell/data/CostRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataSettings.h"
#include "engine/components/TarvelBlobStream.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/DBError.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/CodePage.h"

namespace tarvel::shell {
namespace {

// The largest 32-bit signed integer, used as the upper bound of the random draws.
constexpr int kMax = 2147483647;

enum class TFiller : std::uint8_t { Word, Int32, Single, Extended, Double, Currency, Text, One, Zero };

// Offset counts from the base given to Fill: the start of the record for the head table, the start
// of the level for the level table.
struct TFillerField {
  std::size_t Offset;
  TFiller Kind;
  int Length = 0;  // characters of a Text field
};

// The head's filler fields in record order, and its four average-cost
// slots. Embedded in stored records: do not change.
constexpr TFillerField kHeadFillers[] = {
    {0, TFiller::Extended},   {10, TFiller::Extended},  {20, TFiller::Extended},  {83, TFiller::Extended},
    {93, TFiller::Extended},  {103, TFiller::Extended}, {113, TFiller::Text, 10}, {132, TFiller::Extended},
    {142, TFiller::Text, 8},  {151, TFiller::Text, 4},  {156, TFiller::Word},     {158, TFiller::Word},
    {160, TFiller::One},      {177, TFiller::Int32},    {189, TFiller::Extended}, {271, TFiller::Extended},
    {281, TFiller::Int32},    {286, TFiller::Text, 5},  {296, TFiller::Double},   {363, TFiller::Double},
    {371, TFiller::Double},   {379, TFiller::Single},   {383, TFiller::Single}};
constexpr std::size_t kHeadSlot[4] = {215, 223, 231, 239};

// A level's filler fields in record order (offsets within the level); the
// four slot pairs (price, total) are among them as Currency amounts.
constexpr TFillerField kLevelFillers[] = {
    {0, TFiller::Extended},   {10, TFiller::Extended}, {20, TFiller::Extended}, {30, TFiller::Extended},
    {40, TFiller::Extended},  {50, TFiller::Int32},    {54, TFiller::Word},     {58, TFiller::Extended},
    {68, TFiller::Extended},  {78, TFiller::Double},   {86, TFiller::Double},   {94, TFiller::Double},
    {102, TFiller::Zero},     {103, TFiller::One},     {120, TFiller::Currency}, {128, TFiller::Currency},
    {136, TFiller::Currency}, {144, TFiller::Currency}, {152, TFiller::Currency}, {160, TFiller::Currency},
    {168, TFiller::Currency}, {176, TFiller::Currency}, {184, TFiller::Single},  {188, TFiller::Int32},
    {192, TFiller::Word},     {194, TFiller::Text, 5}, {208, TFiller::Text, 10}, {219, TFiller::Text, 4}};
// Slot pair k (1..4) of a level: price at kLevelSlot[k-1], total 8 bytes on.
constexpr std::size_t kLevelSlot[4] = {120, 136, 152, 168};

// The byte ranges that hold real data, as offset and width. They must stay clear of the fillers,
// or hiding a record would destroy them: {124, 8} ends at byte 131 and the next filler starts at
// 132.
constexpr TByteRange kDataFields[] = {{30, 51},  {81, 2},   {124, 8},  {161, 8},  {169, 8},  {199, 8},
                                      {207, 8},  {247, 8},  {255, 16}, {285, 1},  {292, 4},  {304, 8},
                                      {312, 43}, {355, 8}};
// Offsets here count from the start of a level. {104, 16} ends at 119, just before the first slot
// pair at 120.
constexpr TByteRange kLevelDataFields[] = {{56, 2}, {104, 16}, {200, 8}, {256, 33}};

// The second term can reach about 21 million, so this is not a whole part plus cents. The sum
// stays below 2.2 billion, and times 10000 it still fits easily in a 64-bit amount.
double RandomReal() { return RandomBetween(0, kMax) + RandomBetween(90, kMax) / 100.0; }

// Values are copied with memcpy because the record is packed and many offsets, such as 83, are not
// aligned for their type.
void Fill(std::uint8_t* Base, const TFillerField& f) {
  std::uint8_t* p = Base + f.Offset;
  switch (f.Kind) {
    case TFiller::Word: {
      // Keeping the low 16 bits brings the large draw into the range of a word.
      const auto v = static_cast<std::uint16_t>(RandomBetween(100, kMax) & 0xFFFF);
      std::memcpy(p, &v, 2);
      break;
    }
    case TFiller::Int32: {
      const std::int32_t v = RandomBetween(0, kMax);
      std::memcpy(p, &v, 4);
      break;
    }
    case TFiller::Single: {
      const float v = static_cast<float>(RandomBetween(999999, kMax));
      std::memcpy(p, &v, 4);
      break;
    }
    case TFiller::Extended: {
      // The 80-bit real of the record (x87 extended precision).
      const long double v = RandomReal();
      // Just the 10 bytes that carry the value are copied; a long double takes more room in
      // memory, and its padding would run into the next field.
      std::memcpy(p, &v, 10);
      break;
    }
    case TFiller::Double: {
      const double v = RandomReal();
      std::memcpy(p, &v, 8);
      break;
    }
    case TFiller::Currency: SetCurrency(Base, f.Offset, static_cast<Currency>(std::llround(RandomReal() * 10000.0))); break;
    case TFiller::Text:
      // A text field is a length byte followed by its characters, with no terminator: Length 10 at
      // offset 113 fills bytes 113 to 123.
      p[0] = static_cast<std::uint8_t>(f.Length);
      for (int i = 1; i <= f.Length; ++i) p[i] = static_cast<std::uint8_t>(RandomBetween(1, 250));
      break;
    case TFiller::One: *p = 1; break;
    case TFiller::Zero: *p = 0; break;
  }
}

Currency RandomAmount() { return static_cast<Currency>(std::llround(RandomReal() * 10000.0)); }

// Value x Rate / 100 for two Currency values, rounded to four decimals
// (half away from zero).
Currency PercentOf(Currency Value, Currency Rate) {
  // The product of two 64-bit amounts can exceed 64 bits, hence the wider type. A price of 100.00
  // (1000000) at 16 (160000) gives 160000000000, which divided by 1000000 is 160000, that is
  // 16.00.
  const __int128 product = static_cast<__int128>(Value) * Rate;  // x 10^8
  const __int128 divisor = 100 * 10000;
  __int128 q = product / divisor;
  const __int128 r = product % divisor;
  // The remainder has the sign of the product, so its size is compared and the step goes away from
  // zero: 2500000 gives 3 and -2500000 gives -3.
  if (2 * (r < 0 ? -r : r) >= divisor) q += product < 0 ? -1 : 1;
  return static_cast<Currency>(q);
}

// Value x Rate / 100 as PercentOf, refused when it leaves the money range
// (with room for the rounding up that follows).
Currency CheckedPercentOf(Currency Value, Currency Rate) {
  const __int128 product = static_cast<__int128>(Value) * Rate;
  // The limit is scaled like the undivided product, so the test comes before the division and the
  // narrowing cast. The 10000 held back is one whole money unit.
  const __int128 limit = static_cast<__int128>(std::numeric_limits<Currency>::max() - 10000) * 100 * 10000;
  if (product >= limit || product <= -limit) RefuseCostRecord();
  return PercentOf(Value, Rate);
}

// Exempt, Mode and Amount are offsets into the record's head, not values, so the same tax settings
// serve all six levels.
Currency LevelTax(const std::uint8_t* Record, Currency Price, bool Active, std::size_t Exempt, std::size_t Mode,
                  std::size_t Amount) {
  if (!Active || Record[Exempt] != 0) return 0;
  // Mode 0 takes the stored amount as the tax itself, mode 1 takes it as a percentage of the
  // price, and other modes give no tax.
  switch (Record[Mode]) {
    case 0: return GetCurrency(Record, Amount);
    case 1: return RoundCurrency(1, 0, true, CheckedPercentOf(Price, GetCurrency(Record, Amount)));
    default: return 0;
  }
}

}  // namespace

// The list is built on the first call and kept in static storage, so the caller must not free it.
// It has 14 head ranges and 4 for each of the 6 levels, 38 in all, with level offsets already
// turned into record offsets.
const TByteRange* CostRecordDataFields(std::size_t& Count) {
  static TByteRange all[std::size(kDataFields) + 6 * std::size(kLevelDataFields)];
  static bool made = false;
  if (!made) {
    std::size_t n = 0;
    for (const TByteRange& r : kDataFields) all[n++] = r;
    for (int level = 1; level <= 6; ++level)
      for (const TByteRange& r : kLevelDataFields) all[n++] = {RegCostos::Level(level) + r.Offset, r.Width};
    made = true;
  }
  Count = std::size(all);
  return all;
}

// Copying the bytes avoids reading through a misaligned pointer, as fields start at odd offsets
// such as 215.
Currency GetCurrency(const std::uint8_t* Record, std::size_t Offset) {
  Currency v;
  std::memcpy(&v, Record + Offset, 8);
  return v;
}
void SetCurrency(std::uint8_t* Record, std::size_t Offset, Currency Value) { std::memcpy(Record + Offset, &Value, 8); }
double GetDouble(const std::uint8_t* Record, std::size_t Offset) {
  double v;
  std::memcpy(&v, Record + Offset, 8);
  return v;
}
void SetDouble(std::uint8_t* Record, std::size_t Offset, double Value) { std::memcpy(Record + Offset, &Value, 8); }
// A byte other than zero counts as true, while SetFlag writes exactly 1 or 0.
bool GetFlag(const std::uint8_t* Record, std::size_t Offset) { return Record[Offset] != 0; }
void SetFlag(std::uint8_t* Record, std::size_t Offset, bool Value) { Record[Offset] = Value ? 1 : 0; }

std::string GetText(const std::uint8_t* Record, std::size_t Offset, int MaxLength) {
  // The length byte is capped at the field's size: a stored length of 200 in a 10-character field
  // reads 10 characters, not the fields behind it.
  const std::size_t n = std::min<std::size_t>(Record[Offset], static_cast<std::size_t>(MaxLength));
  return os::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(Record + Offset + 1), n));
}

// Text is measured in Windows-1252 bytes and cut to MaxLength, which must fit in the length byte.
// Text that cannot be converted raises before the record is changed.
void SetText(std::uint8_t* Record, std::size_t Offset, int MaxLength, const std::string& Text) {
  std::string bytes;
  if (!os::Utf8ToCp1252(Text, bytes)) throw std::invalid_argument("Text without a Windows-1252 form: " + Text);
  const std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(MaxLength));
  // The whole field is cleared, length byte included, so a shorter text leaves no remains of the
  // old one.
  std::memset(Record + Offset, 0, static_cast<std::size_t>(MaxLength) + 1);
  Record[Offset] = static_cast<std::uint8_t>(n);
  std::memcpy(Record + Offset + 1, bytes.data(), n);
}

// Works in place and must be paired with RestorePriceRecord: hiding a record twice would copy the
// random prices of the first pass into the slot and lose the real ones.
void HidePriceRecord(std::uint8_t* Record) {
  using namespace RegNivelPrecio;
  for (const TFillerField& f : kHeadFillers) Fill(Record, f);
  const int k = RandomBetween(0, 5);
  SetDouble(Record, RegCostos::Selector, k);
  std::memcpy(Record + kHeadSlot[k - 1], Record + RegCostos::CostoPromedio, 8);
  for (int level = 1; level <= 6; ++level) {
    std::uint8_t* l = Record + RegCostos::Level(level);
    // The fill must come before the copies below, since the level's slot pairs are among the
    // fillers and would be overwritten.
    for (const TFillerField& f : kLevelFillers) Fill(l, f);
    std::memcpy(l + kLevelSlot[k - 1], l + SinImpuesto, 8);
    std::memcpy(l + kLevelSlot[k - 1] + 8, l + Total, 8);
    // The real price and total are now in the slot, so their own places can take random amounts.
    SetCurrency(l, SinImpuesto, RandomAmount());
    SetCurrency(l, Total, RandomAmount());
  }
  // The selector is stored shifted by kSelectorOffset; RestorePriceRecord subtracts the same
  // constant, so changing it would make stored records unreadable.
  SetDouble(Record, RegCostos::Selector, GetDouble(Record, RegCostos::Selector) + kSelectorOffset);
}

void RestorePriceRecord(std::uint8_t* Record) {
  using namespace RegNivelPrecio;
  // A stored kSelectorOffset + 3 gives k = 3, so the average cost comes from head offset 231 and
  // each level's price and total from level offsets 152 and 160.
  const double k = std::trunc(GetDouble(Record, RegCostos::Selector) - kSelectorOffset);
  // Written as a negated range so that a NaN also returns here, before the cast to an index. A
  // selector out of range leaves the record as it was read.
  if (!(k >= 1 && k <= 4)) return;
  const auto slot = static_cast<std::size_t>(k) - 1;
  std::memcpy(Record + RegCostos::CostoPromedio, Record + kHeadSlot[slot], 8);
  for (int level = 1; level <= 6; ++level) {
    std::uint8_t* l = Record + RegCostos::Level(level);
    std::memcpy(l + SinImpuesto, l + kLevelSlot[slot], 8);
    std::memcpy(l + Total, l + kLevelSlot[slot] + 8, 8);
  }
}

// Nothing happens unless level 1's exchange-currency price is above 0;
// then every level: price = the exchange price x factor, taken to four
// decimals and rounded half up to the default amount decimals; tax 1 and
// tax 2 by the level tax rule; TipoRedondeo 0; total = price + taxes.
void RecomputePriceLevels(std::uint8_t* Record, const TPriceSession& Session) {
  using namespace RegNivelPrecio;
  if (GetCurrency(Record + RegCostos::Level(1), Importado) <= 0) return;
  // Every level is worked out before any is written: a record refused
  // for amounts out of range is left as it was.
  struct TLevel {
    Currency Price, Tax1, Tax2, Total;
  };
  TLevel levels[6];
  for (int level = 1; level <= 6; ++level) {
    const std::uint8_t* l = Record + RegCostos::Level(level);
    TLevel& v = levels[level - 1];
    // The exchange price is read from the level, but the tax settings below come from the head,
    // which is why LevelTax gets Record and not l.
    v.Price = FactorLinkedPrice(GetCurrency(l, Importado), Session.ExchangeFactor);
    v.Tax1 = LevelTax(Record, v.Price, Session.Tax1Active, RegCostos::Exento1, RegCostos::Impuesto1Porcentaje,
                      RegCostos::MontoImpuesto1);
    v.Tax2 = LevelTax(Record, v.Price, Session.Tax2Active, RegCostos::Exento2, RegCostos::Impuesto2Porcentaje,
                      RegCostos::MontoImpuesto2);
    // Both taxes are taken on the price, not one on top of the other: 100.00 with 16 and 5 percent
    // totals 121.00.
    v.Total = CostRecordTotal(v.Price, v.Tax1, v.Tax2);
  }
  // This pass just copies finished values, so it cannot stop halfway with some levels new and
  // others old.
  for (int level = 1; level <= 6; ++level) {
    std::uint8_t* l = Record + RegCostos::Level(level);
    const TLevel& v = levels[level - 1];
    SetCurrency(l, SinImpuesto, v.Price);
    SetCurrency(l, Impuesto1, v.Tax1);
    SetCurrency(l, Impuesto2, v.Tax2);
    l[TipoRedondeo] = 0;
    SetCurrency(l, Total, v.Total);
  }
}

// The refusal of a stored record whose amounts leave the range of money
// amounts (a damaged record, or one with extreme amounts).
void RefuseCostRecord() {
  // This does not return, and the range checks count on that: the code after them runs on with
  // amounts known to fit.
  throw ErrorMessages(
      "El registro de costos del artículo está dañado: sus precios quedan fuera del rango de los montos.");
}

Currency CostRecordTotal(Currency Price, Currency Tax1, Currency Tax2) {
  Currency total = 0;
  // Each addition is checked as it is made; the second is skipped when the first has already
  // overflowed.
  if (__builtin_add_overflow(Price, Tax1, &total) || __builtin_add_overflow(total, Tax2, &total))
    RefuseCostRecord();
  return total;
}

Currency CostRecordAmount(double Value) {
  // Room left for the rounding up that follows; a NaN is refused too.
  if (!(std::fabs(Value) < CurrToReal(std::numeric_limits<Currency>::max() - 10000))) RefuseCostRecord();
  // The check above must come first, since converting a real outside the range of the integer
  // amount has no usable result.
  return CurrFromReal(Value);
}

// The product is formed as a real and checked before rounding: 12.50 at a factor of 36.5 is
// 456.25, which is then rounded to the default amount decimals.
Currency FactorLinkedPrice(Currency Exchange, double Factor) {
  return RoundCurrency(1, 0, true, CostRecordAmount(CurrToReal(Exchange) * Factor));
}

// The order matters: restoring afterwards would put the stored prices back over the recalculated
// ones. Without a positive factor the restored prices stand.
void ApplyPriceSelector(std::uint8_t* Record) {
  RestorePriceRecord(Record);
  if (SessionSettings().FactorMonedaReferencia <= 0) return;
  TPriceSession session;
  session.ExchangeFactor = SessionSettings().FactorMonedaReferencia;
  session.Tax1Active = CommonSettings().Tax1Active;
  session.Tax2Active = DataSettings().ActivarImpuesto2;
  RecomputePriceLevels(Record, session);
}

// Record must have room for kRegCostosSize bytes. It is zeroed first, so a shorter BLOB leaves
// zeros in the rest, and bytes beyond that size are not read.
void ReadCostBlob(data::TField& Blob, std::uint8_t* Record) {
  std::memset(Record, 0, kRegCostosSize);
  auto* field = dynamic_cast<data::TBlobField*>(&Blob);
  if (field == nullptr) throw data::EInvalidCast();
  TTarvelBlobStream stream(field, data::TBlobStreamMode::bmRead);
  std::size_t done = 0;
  while (done < kRegCostosSize) {
    // A read may deliver fewer bytes than asked for, so the loop goes on from where the last one
    // ended, until the record is full or nothing more comes.
    const std::int64_t got = stream.Read(Record + done, static_cast<std::int64_t>(kRegCostosSize - done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
}

// When the item has no row, the result is false and Record is all zeros, not the previous item's
// data. On success the prices are already restored and, if a factor is set, recalculated.
bool ReadItemCosts(TTarvelTable& Fixed, const std::string& ItemCode, std::uint8_t* Record) {
  std::memset(Record, 0, kRegCostosSize);
  Fixed.Refresh();
  // The key is the row type followed by the item code, the same pair that WriteItemCosts fills in
  // when it adds a row.
  if (!Fixed.FindKey({data::TVariant("B"), data::TVariant(ItemCode)})) return false;
  ReadCostBlob(*Fixed.FieldByName("FX_COSTOS"), Record);
  ApplyPriceSelector(Record);
  return true;
}

// Record must come in with its real prices, as ReadItemCosts leaves them. It goes out hidden, so a
// caller that goes on using the buffer must call RestorePriceRecord first.
void WriteItemCosts(TTarvelTable& Fixed, const std::string& ItemCode, std::uint8_t* Record) {
  if (Fixed.FindKey({data::TVariant("B"), data::TVariant(ItemCode)})) {
    Fixed.Edit();
  } else {
    Fixed.Append();
    Fixed.FieldByName("FX_TIPO")->SetAsString("B");
    Fixed.FieldByName("FX_CODIGO")->SetAsString(ItemCode);
  }
  try {
    auto* field = dynamic_cast<data::TBlobField*>(Fixed.FieldByName("FX_COSTOS"));
    if (field == nullptr) throw data::EInvalidCast();
    // Hiding waits until the field is known to be a BLOB, so a failed cast leaves the caller's
    // prices readable.
    HidePriceRecord(Record);
    {
      // The block ends the stream before Post, so the BLOB's writing is finished when the row is
      // posted.
      TTarvelBlobStream stream(field, data::TBlobStreamMode::bmWrite);
      stream.Write(Record, static_cast<std::int64_t>(kRegCostosSize));
    }
    Fixed.Post();
  } catch (...) {
    // Cancel is called just when the table is still in an edit or append; the original error is
    // passed on either way.
    if (Fixed.State() != data::TDataSetState::dsBrowse) Fixed.Cancel();
    throw;
  }
}

}  // namespace tarvel::shell
