// Cost records of any content, as read from a BLOB (any length, the first
// 2,307 bytes taken, the rest zero): restoring them under an exchange
// factor, reading every field by name and the two texts must stay inside
// the record, and a record hidden again then restored gives its data
// fields back byte for byte; its texts, written back as read, read the same.
//
// A record whose stored amounts leave the money range under the factor is
// refused with the user's message and left as read.
//
// Input: the first byte picks the exchange factor (0 to 25.5) and the tax
// switches; the rest is the stored record.
#include <algorithm>
#include <cstring>
#include <string>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataSettings.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size == 0) return 0;
  SessionSettings().FactorMonedaReferencia = Bytes[0] / 10.0;
  CommonSettings().Tax1Active = (Bytes[0] & 1) != 0;
  DataSettings().ActivarImpuesto2 = (Bytes[0] & 2) != 0;
  TRegCostosBuffer r{};
  std::memcpy(r.data(), Bytes + 1, std::min(Size - 1, kRegCostosSize));
  // A record whose amounts leave the money range is refused with the
  // user's message, and left as it was read.
  bool refused = false;
  try {
    ApplyPriceSelector(r.data());
  } catch (const ErrorMessages&) {
    refused = true;
  }
  if (refused) {
    TRegCostosBuffer restored{};
    std::memcpy(restored.data(), Bytes + 1, std::min(Size - 1, kRegCostosSize));
    RestorePriceRecord(restored.data());
    if (restored != r) fuzz::Finding("a refused record was changed");
  }

  std::int64_t sum = 0;
  for (int level = 1; level <= 6; ++level)
    sum += GetCurrency(r.data(), RegCostos::Level(level) + RegNivelPrecio::Total) & 0xFF;
  (void)sum;
  const std::string codigo = GetCodigo(r.data());
  const std::string lote = GetLote(r.data());
  // A Windows-1252 character takes at most three bytes of UTF-8 (0x80 to
  // 0x9F give characters from U+0152 to U+2122).
  if (codigo.size() > 3 * RegCostos::CodigoLength || lote.size() > 3 * RegCostos::LoteLength)
    fuzz::Finding("a text read past its field");

  TRegCostosBuffer copy = r;
  HidePriceRecord(copy.data());
  RestorePriceRecord(copy.data());
  std::size_t n = 0;
  const TByteRange* ranges = CostRecordDataFields(n);
  for (std::size_t i = 0; i < n; ++i)
    if (std::memcmp(copy.data() + ranges[i].Offset, r.data() + ranges[i].Offset, ranges[i].Width) != 0)
      fuzz::Finding("hiding and restoring changed a data field");

  TRegCostosBuffer texts{};
  SetCodigo(texts.data(), codigo);
  SetLote(texts.data(), lote);
  if (GetCodigo(texts.data()) != codigo || GetLote(texts.data()) != lote)
    fuzz::Finding("a text written back reads differently");
  return 0;
}
