/*
 * Converts worksheet records to and from their fixed 544-byte form and computes the item
 * worksheet's prices and row positions. Reading and writing share one set of offsets and the same
 * four byte helpers, so a field moved for one moves for the other. The price side runs from
 * WorksheetUnitCost through ApplyProfits to PriceFromProfit and works on plain doubles, apart from
 * the stored Currency values.
 */
#include "app/inventory/core/ImportWorksheet.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/shell/core/CommonRoutines.h"
#include "platform/os/CodePage.h"

namespace tarvel::inventory {

namespace {

// The offsets follow from the field sizes: a text takes its length byte plus its room, so 0 + 1 +
// 30 = 31 and 31 + 1 + 32 = 64. The six flags at 176 end at 182 and the grid starts at 184; the
// last flags end at 541, and the rest up to 544 is padding.
constexpr std::size_t kNumeroAt = 0, kNumeroRoom = 30;
constexpr std::size_t kExpedienteAt = 31, kExpedienteRoom = 32;
constexpr std::size_t kCantidadAt = 64, kFactorAt = 72, kUtilidadAt = 80, kPrecioAt = 128, kPorcentajeAt = 176;
constexpr std::size_t kCostosAt = 184, kEntradasAt = 352, kEntradaPorcentajeAt = 520;

Currency GetInt64(const std::string& b, std::size_t at) {
  std::uint64_t v = 0;
  // Little-endian, so the highest byte goes in first. The cast to unsigned char keeps bytes from
  // 0x80 up from being sign-extended over those already read.
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return static_cast<Currency>(v);
}

void PutInt64(std::string& b, std::size_t at, Currency value) {
  auto v = static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i, v >>= 8) b[at + i] = static_cast<char>(v & 0xFF);
}

std::string GetText(const std::string& b, std::size_t at, std::size_t room) {
  const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(b[at]), room);
  return os::Cp1252ToUtf8(std::string_view(b).substr(at + 1, n));
}

void PutText(std::string& b, std::size_t at, std::size_t room, const std::string& text) {
  std::string bytes;
  if (!os::Utf8ToCp1252(text, bytes)) throw std::invalid_argument("Texto sin forma Windows-1252: " + text);
  // The cut comes after the conversion, when each character is one byte, so it cannot split a
  // UTF-8 sequence and the length fits its byte.
  bytes.resize(std::min(bytes.size(), room));
  b[at] = static_cast<char>(bytes.size());
  std::memcpy(b.data() + at + 1, bytes.data(), bytes.size());
}

}  // namespace

TWorksheetRecord ReadWorksheetRecord(std::string_view Bytes) {
  std::string b(Bytes.substr(0, std::min(Bytes.size(), kWorksheetRecordSize)));
  // Padding to the full size first lets the helpers index every offset without checks of their
  // own.
  b.resize(kWorksheetRecordSize, '\0');
  TWorksheetRecord r;
  r.Numero = GetText(b, kNumeroAt, kNumeroRoom);
  r.Expediente = GetText(b, kExpedienteAt, kExpedienteRoom);
  r.Cantidad = GetInt64(b, kCantidadAt);
  r.Factor = GetInt64(b, kFactorAt);
  for (int k = 0; k < kWorksheetLevels; ++k) {
    r.Utilidad[k] = GetInt64(b, kUtilidadAt + 8 * k);
    r.Precio[k] = GetInt64(b, kPrecioAt + 8 * k);
    r.UtilidadPorcentaje[k] = b[kPorcentajeAt + k] != 0;
  }
  for (int i = 0; i < kWorksheetGridSize; ++i) {
    r.Costos[i] = GetInt64(b, kCostosAt + 8 * i);
    r.Entradas[i] = GetInt64(b, kEntradasAt + 8 * i);
    r.EntradaPorcentaje[i] = b[kEntradaPorcentajeAt + i] != 0;
  }
  return r;
}

std::string WriteWorksheetRecord(const TWorksheetRecord& r) {
  // Starting from zeros gives the padding and the unused end of each text a fixed content, so
  // equal records give equal bytes.
  std::string b(kWorksheetRecordSize, '\0');
  PutText(b, kNumeroAt, kNumeroRoom, r.Numero);
  PutText(b, kExpedienteAt, kExpedienteRoom, r.Expediente);
  PutInt64(b, kCantidadAt, r.Cantidad);
  PutInt64(b, kFactorAt, r.Factor);
  for (int k = 0; k < kWorksheetLevels; ++k) {
    PutInt64(b, kUtilidadAt + 8 * k, r.Utilidad[k]);
    PutInt64(b, kPrecioAt + 8 * k, r.Precio[k]);
    b[kPorcentajeAt + k] = r.UtilidadPorcentaje[k] ? 1 : 0;
  }
  for (int i = 0; i < kWorksheetGridSize; ++i) {
    PutInt64(b, kCostosAt + 8 * i, r.Costos[i]);
    PutInt64(b, kEntradasAt + 8 * i, r.Entradas[i]);
    b[kEntradaPorcentajeAt + i] = r.EntradaPorcentaje[i] ? 1 : 0;
  }
  return b;
}

bool WorksheetHasCosts(const TWorksheetRecord& Record) {
  return std::any_of(Record.Costos.begin() + 1, Record.Costos.end(), [](Currency v) { return v > 0; });
}

double CurrencyValue(Currency Value) { return static_cast<double>(Value) / 10000.0; }

double WorksheetUnitCost(double Total, double Quantity) { return shell::SafeDivide(Total, Quantity); }

double PriceFromProfit(std::string_view ProfitText, double Profit, double Unit) {
  // A zero profit is settled before the text is looked at, so "0" and "0%" both give the unit
  // cost. With a unit of 100, "25" gives 125, while "25%" gives 100 / 0.75 = 133.33.
  if (Profit == 0) return Unit;
  if (ProfitText.find('%') == std::string_view::npos) return Profit + Unit;
  return shell::SafeDivide(Unit, (100 - Profit) / 100);
}

void ApplyProfits(double FinalCost, double Unit, std::array<TProfitLevel, kWorksheetLevels>& Levels) {
  // The levels stay dirty here, so a later call with a final cost still computes them.
  if (!(FinalCost > 0)) return;
  for (TProfitLevel& level : Levels) {
    if (!level.Dirty) continue;
    level.Price = PriceFromProfit(level.ProfitText, level.Profit, Unit);
    level.Dirty = false;
  }
}

TPriceRowsLayout PlacePriceRows(const std::array<bool, kWorksheetLevels>& Configured, int NumPrecios,
                                int ProfitEditHeight) {
  TPriceRowsLayout layout;
  int next = 1;
  for (int k = 0; k < kWorksheetLevels; ++k) {
    // the profit row and then the price row of the level take the same slot
    const bool visible = Configured[k] && NumPrecios >= next;
    layout.Visible[k] = visible;
    // A hidden level gets the top of the slot that the next shown level will take, because next
    // does not advance for it. With levels 1, 3, 5 and 6 configured and NumPrecios 4, levels 2 and
    // 3 both get 74.
    layout.Top[k] = kPriceSlotTops[std::min(next, kWorksheetLevels) - 1];
    if (visible) {
      ++next;
      layout.LastPriceTag = 10 * (k + 1);
      if (layout.FirstPriceTag == kNoPriceTag) layout.FirstPriceTag = layout.LastPriceTag;
    } else {
      layout.HiddenHeight += ProfitEditHeight + 10;
    }
  }
  return layout;
}

}  // namespace tarvel::inventory
