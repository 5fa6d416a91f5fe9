#pragma once
// RegCostos, the 2,307-byte cost and price record of an item kept in the
// BLOB FX_COSTOS of SFixed, and its stored (hidden) form.
//
// Layout (little-endian; Currency = int64 value x 10,000):
//
//   head, bytes 0..386
//   offset width field                    offset width field
//   30     51    Codigo (length byte)     255    8     MontoImpuesto1
//   81     1     Impuesto1Activo          263    8     MontoImpuesto2
//   82     1     Impuesto2Activo          285    1     Percibido
//   124    8     CostoAnterior            292    1     Impuesto1Porcentaje
//   161    8     CostoImportadoAnterior   293    1     Exento1
//   169    8     CostoActual              294    1     Impuesto2Porcentaje
//   181    8     Selector (double)        295    1     Exento2
//   199    8     CostoFobImportado        304    8     Vencimiento (double)
//   207    8     CostoPromedio            312    43    Lote (length byte)
//   247    8     CostoPromedioImportado   355    8     CostoAjustado (double)
//
//   level n (1..6) at 387 + 320 x (n - 1), 320 bytes
//   56  1 UtilidadPorcentaje   200 8 SinImpuesto   272 8 Total
//   57  1 UtilidadIPorcentaje  256 8 Impuesto1     280 8 Importado
//   104 8 Utilidad             264 8 Impuesto2     288 1 TipoRedondeo
//   112 8 UtilidadI
//
// Everything else is filler. The hiding slots and the random filler fields
// lie inside the filler ranges, so no data field moves (kHeadFillers and
// kLevelFillers in CostRecord.cpp are the table, the same for every writer
// and reader):
//
//   head   0..29 three extended reals; 83..123 three extended reals and a
//          10-character string; 132..160 an extended real, an 8- and a
//          4-character string, two words and the byte 1; 177 an int32;
//          189 an extended real; 215..246 the four average-cost slots;
//          271 an extended real and an int32; 286 a 5-character string;
//          296 a double; 363..386 two doubles and two singles.
//   level  0..55 five extended reals, an int32, a word; 58..103 two
//          extended reals, three doubles, the bytes 0 and 1; 120..183 the
//          four slot pairs (price, total); 184 a single, 188 an int32,
//          192 a word, 194 a 5-character string; 208 a 10- and 219 a
//          4-character string. Level bytes 224..255 and 289..319 are not
//          touched.
//
// The selector holds the slot number (1..4) plus kSelectorOffset.
// Embedded in stored records of every installation: do not change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shell/core/ShellSettings.h"

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::data {
class TField;
}

namespace tarvel::shell {

inline constexpr std::size_t kRegCostosSize = 2307;
inline constexpr std::size_t kRegCostosHeadSize = 387;
inline constexpr std::size_t kRegNivelPrecioSize = 320;
inline constexpr double kSelectorOffset = 7349;

// Field offsets.
namespace RegCostos {
inline constexpr std::size_t Codigo = 30, Impuesto1Activo = 81, Impuesto2Activo = 82, CostoAnterior = 124,
                             CostoImportadoAnterior = 161, CostoActual = 169, Selector = 181,
                             CostoFobImportado = 199, CostoPromedio = 207, CostoPromedioImportado = 247,
                             MontoImpuesto1 = 255, MontoImpuesto2 = 263, Percibido = 285,
                             Impuesto1Porcentaje = 292, Exento1 = 293, Impuesto2Porcentaje = 294, Exento2 = 295,
                             Vencimiento = 304, Lote = 312, CostoAjustado = 355;
// The most characters of the two texts (their length bytes are clamped to
// these on reading and writing).
inline constexpr int CodigoLength = 50, LoteLength = 42;
// The start of level n (1..6).
constexpr std::size_t Level(int n) { return kRegCostosHeadSize + kRegNivelPrecioSize * static_cast<std::size_t>(n - 1); }
}  // namespace RegCostos
namespace RegNivelPrecio {
inline constexpr std::size_t UtilidadPorcentaje = 56, UtilidadIPorcentaje = 57, Utilidad = 104, UtilidadI = 112,
                             SinImpuesto = 200, Impuesto1 = 256, Impuesto2 = 264, Total = 272, Importado = 280,
                             TipoRedondeo = 288;
}  // namespace RegNivelPrecio

// The byte ranges of the record that are data fields (not filler), as
// (offset, width) pairs over the whole record, levels included.
struct TByteRange {
  std::size_t Offset, Width;
};
const TByteRange* CostRecordDataFields(std::size_t& Count);

Currency GetCurrency(const std::uint8_t* Record, std::size_t Offset);
void SetCurrency(std::uint8_t* Record, std::size_t Offset, Currency Value);
double GetDouble(const std::uint8_t* Record, std::size_t Offset);
void SetDouble(std::uint8_t* Record, std::size_t Offset, double Value);
// Flags (one byte: 0 no, anything else yes; written as 0 or 1).
bool GetFlag(const std::uint8_t* Record, std::size_t Offset);
void SetFlag(std::uint8_t* Record, std::size_t Offset, bool Value);

// A cost record in memory: the 2,307 bytes, read and written through the
// routines above and below by the field offsets of RegCostos and
// RegNivelPrecio.
using TRegCostosBuffer = std::array<std::uint8_t, kRegCostosSize>;

// The texts (Codigo, Lote): a length byte and Windows-1252 characters,
// UTF-8 here. Reading takes at most MaxLength characters whatever the
// length byte says; writing cuts the text to MaxLength characters and
// throws std::invalid_argument for a text with no Windows-1252 form.
std::string GetText(const std::uint8_t* Record, std::size_t Offset, int MaxLength);
void SetText(std::uint8_t* Record, std::size_t Offset, int MaxLength, const std::string& Text);
inline std::string GetCodigo(const std::uint8_t* Record) {
  return GetText(Record, RegCostos::Codigo, RegCostos::CodigoLength);
}
inline void SetCodigo(std::uint8_t* Record, const std::string& Text) {
  SetText(Record, RegCostos::Codigo, RegCostos::CodigoLength, Text);
}
inline std::string GetLote(const std::uint8_t* Record) { return GetText(Record, RegCostos::Lote, RegCostos::LoteLength); }
inline void SetLote(std::uint8_t* Record, const std::string& Text) {
  SetText(Record, RegCostos::Lote, RegCostos::LoteLength, Text);
}

// The session values the recomputation reads.
struct TPriceSession {
  double ExchangeFactor = 0;  // the reference currency's factor
  bool Tax1Active = false;
  bool Tax2Active = false;
};

// Hides the record in place for writing: random head filler, slot k drawn
// from 1..4, the average cost copied into head slot k (the other three
// head slots keep their content), each level's filler and four slot pairs
// random, its price and total copied into pair k and overwritten in place
// with random amounts, selector k + kSelectorOffset.
void HidePriceRecord(std::uint8_t* Record);
// Restores the average cost and the level prices and totals from the slot
// the selector names; a selector naming no slot changes nothing.
void RestorePriceRecord(std::uint8_t* Record);
// Recomputes the six levels from their exchange-currency prices when level
// 1's is above 0 (see the .cpp). Amounts are rounded with RoundCurrency to
// the default amount decimals. A stored record whose level price, tax or
// total leaves the range of money amounts (a damaged or extreme record) is
// refused with ErrorMessages, the record left as it was.
void RecomputePriceLevels(std::uint8_t* Record, const TPriceSession& Session);
// A level price linked to the exchange currency: Exchange x Factor taken
// to four decimals, then rounded half up to the default amount decimals.
// The one rounding of the cost records and of the lot prices. Every price
// it takes is a stored one: a result out of the range of money amounts (a
// damaged or extreme record) raises the cost record's refusal,
// ErrorMessages "El registro de costos del artículo está dañado: ...".
Currency FactorLinkedPrice(Currency Exchange, double Factor);
// The refusal above, for the arithmetic that follows a cost record's or a
// lot's stored amounts.
[[noreturn]] void RefuseCostRecord();
// Price + Tax1 + Tax2 of stored amounts; refused as above when the sum
// leaves the range of money amounts.
Currency CostRecordTotal(Currency Price, Currency Tax1, Currency Tax2);
// A real amount worked out from stored ones (a percentage tax) as money;
// refused as above out of the money range, with room left for the rounding
// up that may follow. A NaN is refused too.
Currency CostRecordAmount(double Value);

// Restores a record read from storage (RestorePriceRecord), then, when
// the session's reference currency has a factor above 0, recomputes the
// factor-linked levels with the session's tax switches.
// Raises ErrorMessages as RecomputePriceLevels does.
void ApplyPriceSelector(std::uint8_t* Record);

// ---- reading and writing the item's record in SFixed (row "B", item code)

// Record = zeros, then at most kRegCostosSize bytes of the BLOB field
// Blob of its dataset's current record, as stored (not restored). Blob
// must be a BLOB field of an engine dataset (EInvalidCast otherwise).
void ReadCostBlob(data::TField& Blob, std::uint8_t* Record);
// The readers' routine: Record = zeros; Fixed (open on SFixed, primary
// index) is refreshed and its row ("B", ItemCode) sought; when found,
// FX_COSTOS is read (ReadCostBlob) and restored (ApplyPriceSelector).
// False, Record all zero, when the row is missing.
bool ReadItemCosts(TTarvelTable& Fixed, const std::string& ItemCode, std::uint8_t* Record);
// The writers' routine: edits the row ("B", ItemCode) of Fixed, appending
// it when missing, hides Record in place (HidePriceRecord: a caller that
// keeps using it restores it first), writes its 2,307 bytes into
// FX_COSTOS and posts. A failure cancels the edit and goes on.
void WriteItemCosts(TTarvelTable& Fixed, const std::string& ItemCode, std::uint8_t* Record);

}  // namespace tarvel::shell
