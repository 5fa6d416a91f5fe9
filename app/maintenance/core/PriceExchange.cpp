/*
 * Turns the price exchange file into structures and back, and holds the rules by which items are
 * chosen for export and merged on import. Text is UTF-8 in the structures and Windows-1252 in the
 * file, except the header's password, which stays in its stored form. Blocks carry no length or
 * type of their own: the header's kind, all-data flag and record sizes decide their shape, so the
 * header must be written first, and ReadHeader must succeed before Next is called.
 * ExchangeFileSound makes a trial pass with the same reader. FiltroProducto and AbrirRango work
 * together on a scan, while FusionarCostos serves existing items and NewItemCosts new ones.
 */
#include "app/maintenance/core/PriceExchange.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/records/core/TextRules.h"
#include "platform/os/CodePage.h"

namespace tarvel::maintenance {

using shell::Currency;
namespace RC = shell::RegCostos;
namespace RN = shell::RegNivelPrecio;

namespace {

// Copied byte by byte because At need not be aligned for an int. The value is taken in the
// machine's own byte order, so the little-endian layout holds on little-endian machines.
std::int32_t ExchangeInt(const std::uint8_t* At) {
  std::int32_t v = 0;
  std::memcpy(&v, At, 4);
  return v;
}
void PutExchangeInt(std::uint8_t* At, std::int32_t Value) { std::memcpy(At, &Value, 4); }

// Raw 8-bit ShortString[Max] at At.
std::string ExchangeRawText(const std::uint8_t* At, int Max) {
  // The length byte comes from the file and may exceed the field: a 200 in a ShortString[30] is
  // read as 30, so the text does not run into the next field.
  const int n = std::min<int>(At[0], Max);
  return std::string(reinterpret_cast<const char*>(At + 1), static_cast<std::size_t>(n));
}
// At must have room for Max + 1 bytes. All of them are cleared first, so nothing of a longer
// earlier text stays behind the new one; Bytes beyond Max are cut.
void PutExchangeRawText(std::uint8_t* At, int Max, const std::string& Bytes) {
  const std::size_t n = std::min<std::size_t>(Bytes.size(), static_cast<std::size_t>(Max));
  std::memset(At, 0, static_cast<std::size_t>(Max) + 1);
  At[0] = static_cast<std::uint8_t>(n);
  std::memcpy(At + 1, Bytes.data(), n);
}

// UTF-8 -> Windows-1252, '?' for a character without a form there.
std::string ExchangeAnsi(const std::string& Text) {
  std::string out;
  if (os::Utf8ToCp1252(Text, out)) return out;
  out.clear();
  // A lead byte gives one '?' and its continuation bytes (10xxxxxx) give nothing, so a three-byte
  // character becomes a single '?'.
  for (char c : Text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) out += c;
    else if ((b & 0xC0) != 0x80) out += '?';
  }
  return out;
}

// Sign 1 writes and -1 reads. With K = 23, "AA" (65, 65) becomes 65 + 24 = 89 and 65 + 25 = 90,
// "YZ"; reading subtracts the same amounts. The mask wraps negative results too: 5 - 24 = -19
// gives 237.
std::string TransformPassword(const std::string& Bytes, int K, int Sign) {
  std::string out = Bytes;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int c = static_cast<unsigned char>(out[i]);
    out[i] = static_cast<char>(static_cast<unsigned char>((c + Sign * (static_cast<int>(i) + 1 + K)) & 0xFF));
  }
  return out;
}

bool SameTextIgnoringCase(const std::string& A, const std::string& B) {
  return records::UpperText(A) == records::UpperText(B);
}

}  // namespace

// ---- header

bool TExchangeHeader::Sound() const {
  // Only the sizes the kind reads are checked: a price file without all-data passes with both at
  // 0, and presentations ignore the all-data flag. Next sizes its buffers from these numbers, so
  // they must be bounded before the first block.
  if (Kind < kExchangePrices || Kind > kExchangeOffers) return false;
  auto fits = [](std::int32_t Size) { return Size > 0 && Size <= kExchangeMaxRecordSize; };
  if (AllData && Kind != kExchangePresentations && !fits(ItemRecordSize)) return false;
  if (Kind >= kExchangePresentations && !fits(OfferRecordSize)) return false;
  return true;
}

TExchangeHeaderBytes EncodeHeader(const TExchangeHeader& Header) {
  // Starting from zeros is what makes every byte not set below 0, as the layout requires.
  TExchangeHeaderBytes b{};
  b[0] = Header.AllData ? 1 : 0;
  PutExchangeInt(&b[4], Header.Kind);
  PutExchangeInt(&b[8], Header.LevelMask);
  PutExchangeInt(&b[12], Header.ItemRecordSize);
  PutExchangeInt(&b[16], Header.OfferRecordSize);
  PutExchangeRawText(&b[20], 30, Header.Password);
  std::memcpy(&b[88], &Header.Validity, 8);
  return b;
}

TExchangeHeader DecodeHeader(const std::uint8_t* Bytes) {
  TExchangeHeader h;
  h.AllData = Bytes[0] == 1;
  h.Kind = ExchangeInt(Bytes + 4);
  h.LevelMask = ExchangeInt(Bytes + 8);
  h.ItemRecordSize = ExchangeInt(Bytes + 12);
  h.OfferRecordSize = ExchangeInt(Bytes + 16);
  h.Password = ExchangeRawText(Bytes + 20, 30);
  std::memcpy(&h.Validity, Bytes + 88, 8);
  // A NaN or infinite date becomes 0, which ValidityExpired takes as no limit.
  if (!std::isfinite(h.Validity)) h.Validity = 0;
  return h;
}

// ---- password and validity

int PasswordOffset() {
  // The whole text must be a number: "12x" falls back to the default. The remainder loses nothing,
  // since the transform works modulo 256: 300 acts as 44, and -1 as 255. A file must be read with
  // the K it was written with.
  if (const char* text = std::getenv("TARVEL_PRICE_EXCHANGE_OFFSET"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end != nullptr && *end == '\0') return static_cast<int>(v % 256);
  }
  return kDefaultPasswordOffset;
}

std::string EncodePassword(const std::string& Typed, int K) {
  // Converted before the cut, so the limit counts one byte per character and cannot split a UTF-8
  // sequence. The transform comes last because it may turn a byte into any other value.
  std::string bytes = ExchangeAnsi(Typed);
  if (bytes.size() > 30) bytes.resize(30);
  return TransformPassword(bytes, K, 1);
}

std::string DecodePassword(const std::string& Stored, int K) {
  return os::Cp1252ToUtf8(TransformPassword(Stored, K, -1));
}

// Compares the decoded text, not the stored bytes: after the shift, upper and lower case can no
// longer be matched.
bool PasswordMatches(const std::string& Stored, const std::string& Typed, int K) {
  return SameTextIgnoringCase(DecodePassword(Stored, K), Typed);
}

bool ValidityExpired(double Validity, double WorkingDate) {
  // Whole days are compared, so the last day counts in full: a validity of 45000 holds at 45000.75
  // and has expired at 45001.
  return Validity > 0 && std::floor(Validity) < std::floor(WorkingDate);
}

// ---- descriptor and cost block

TDescriptorBytes EncodeDescriptor(const TExchangeDescriptor& Descriptor) {
  TDescriptorBytes b{};
  // Each ShortString[255] takes 256 bytes, hence the starts at 0, 256 and 512.
  PutExchangeRawText(&b[0], 255, ExchangeAnsi(Descriptor.Code));
  PutExchangeRawText(&b[256], 255, ExchangeAnsi(Descriptor.Description));
  PutExchangeRawText(&b[512], 255, ExchangeAnsi(Descriptor.OfferDescription));
  return b;
}

TExchangeDescriptor DecodeDescriptor(const std::uint8_t* Bytes) {
  TExchangeDescriptor d;
  d.Code = os::Cp1252ToUtf8(ExchangeRawText(Bytes, 255));
  d.Description = os::Cp1252ToUtf8(ExchangeRawText(Bytes + 256, 255));
  d.OfferDescription = os::Cp1252ToUtf8(ExchangeRawText(Bytes + 512, 255));
  return d;
}

// Works on a copy, so the caller's record keeps its lot text. The description travels in the lot
// field and is cut to its length; NewItemCosts empties that field again on arrival.
shell::TRegCostosBuffer MakeCostBlock(const shell::TRegCostosBuffer& Costs, const std::string& Code,
                                      const std::string& Description) {
  shell::TRegCostosBuffer b = Costs;
  PutExchangeRawText(&b[RC::Codigo], RC::CodigoLength, ExchangeAnsi(Code));
  PutExchangeRawText(&b[RC::Lote], RC::LoteLength, ExchangeAnsi(Description));
  return b;
}

// ---- reader

bool TExchangeReader::ReadFull(std::uint8_t* To, std::size_t Size) {
  FIn.read(reinterpret_cast<char*>(To), static_cast<std::streamsize>(Size));
  const std::streamsize got = FIn.gcount();
  FBytesRead += got;
  // No bytes at all is not marked as damage here: between blocks it is the normal end of the file.
  // The caller knows whether a block had already begun.
  if (got == 0) return false;
  if (static_cast<std::size_t>(got) != Size) {
    FDamaged = true;
    return false;
  }
  return true;
}

// Does not go through ReadFull, because here an empty stream is damage too, not an end.
bool TExchangeReader::ReadHeader() {
  TExchangeHeaderBytes b{};
  FIn.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  const std::streamsize got = FIn.gcount();
  FBytesRead += got;
  if (static_cast<std::size_t>(got) != b.size()) {
    FDamaged = true;
    return false;
  }
  FHeader = DecodeHeader(b.data());
  if (!FHeader.Sound()) FDamaged = true;
  return !FDamaged;
}

bool TExchangeReader::Next(TExchangeBlock& Block) {
  // Damage is final: after it no further block is given, as the position in the stream no longer
  // matches a block's start.
  if (FDamaged) return false;
  Block = TExchangeBlock{};
  const bool withItem = FHeader.AllData && FHeader.Kind != kExchangePresentations;
  // Tells whether part of this block has been read. An end of file before the first part is the
  // normal end; after the item record it means the block was cut short.
  bool any = false;
  if (withItem) {
    Block.ItemRecord.resize(static_cast<std::size_t>(FHeader.ItemRecordSize));
    if (!ReadFull(Block.ItemRecord.data(), Block.ItemRecord.size())) return false;
    any = true;
  }
  if (FHeader.Kind == kExchangePrices || FHeader.Kind == kExchangePricesAndCosts) {
    if (!ReadFull(Block.Cost.data(), Block.Cost.size())) {
      if (any) FDamaged = true;
      return false;
    }
  } else {
    TDescriptorBytes d{};
    if (!ReadFull(d.data(), d.size())) {
      if (any) FDamaged = true;
      return false;
    }
    Block.Descriptor = DecodeDescriptor(d.data());
    Block.OfferRow.resize(static_cast<std::size_t>(FHeader.OfferRecordSize));
    // A descriptor has already been read at this point, so a missing offer row is damage even when
    // the read gets no bytes.
    if (!ReadFull(Block.OfferRow.data(), Block.OfferRow.size())) {
      FDamaged = true;
      return false;
    }
  }
  // Reached only by whole blocks; one cut short adds to the bytes read but not to the blocks.
  ++FBlocksRead;
  return true;
}

bool ExchangeFileSound(std::istream& In, std::int32_t ItemRecordSize, std::int32_t OfferRecordSize) {
  TExchangeReader reader(In);
  if (!reader.ReadHeader()) return false;
  const TExchangeHeader& h = reader.Header();
  // A size the kind does not use is not compared, whatever the header holds there.
  const bool usesItem = h.AllData && h.Kind != kExchangePresentations;
  const bool usesOffer = h.Kind >= kExchangePresentations;
  if (usesItem && ItemRecordSize > 0 && h.ItemRecordSize != ItemRecordSize) return false;
  if (usesOffer && OfferRecordSize > 0 && h.OfferRecordSize != OfferRecordSize) return false;
  TExchangeBlock block;
  // The blocks are dropped; only the damage mark matters. The pass uses up the stream, so an
  // import must rewind it or open it again.
  while (reader.Next(block)) {
  }
  return !reader.Damaged();
}

// ---- writer

void TExchangeWriter::Put(const std::uint8_t* Bytes, std::size_t Size) {
  FOut.write(reinterpret_cast<const char*>(Bytes), static_cast<std::streamsize>(Size));
  // Checked after each write, so an export stops at the first write the stream reports as failed.
  if (!FOut) throw std::ios_base::failure("No se pudo escribir el archivo de exportación.");
}
void TExchangeWriter::WriteHeader(const TExchangeHeader& Header) {
  const TExchangeHeaderBytes b = EncodeHeader(Header);
  Put(b.data(), b.size());
}
// Size must equal the S1 or S2 given in the header: the reader finds the next part by that number
// alone, and one wrong record shifts everything after it.
void TExchangeWriter::WriteRecord(const std::uint8_t* Bytes, std::size_t Size) { Put(Bytes, Size); }
void TExchangeWriter::WriteCostBlock(const shell::TRegCostosBuffer& Block) { Put(Block.data(), Block.size()); }
void TExchangeWriter::WriteDescriptor(const TExchangeDescriptor& Descriptor) {
  const TDescriptorBytes b = EncodeDescriptor(Descriptor);
  Put(b.data(), b.size());
}

// ---- selection

bool FiltroProducto(const TItemFilter& Filter, const TItemFacts& Item, bool& Stop) {
  // An item must pass every test; those on fields at hand come before the ones that call back for
  // data.
  if (Filter.Activos == 0 && !Item.Status) return false;
  if (Filter.Activos == 1 && Item.Status) return false;
  // A classification outside 0..3 passes whatever Kinds says; the range check also protects the
  // index.
  if (Item.Clasificacion >= 0 && Item.Clasificacion <= 3 && !Filter.Kinds[static_cast<std::size_t>(Item.Clasificacion)])
    return false;
  // Without a default currency there is nothing to compare with, so the national and foreign
  // choices let every item through.
  if (!Filter.MonedaDefecto.empty()) {
    if (Filter.Moneda == 1 && Item.Moneda != Filter.MonedaDefecto) return false;
    if (Filter.Moneda == 2 && Item.Moneda == Filter.MonedaDefecto) return false;
  }
  if (!Filter.Categoria.empty() && !SameTextIgnoringCase(Item.Categoria, Filter.Categoria)) return false;
  const std::string code = records::UpperText(Item.Codigo);
  if (!Filter.Desde.empty() && code < records::UpperText(Filter.Desde)) return false;
  if (!Filter.Hasta.empty() && code > records::UpperText(Filter.Hasta)) {
    // Ending the scan here is right only when items come in code order. Stop is set only for an
    // item that passed the tests above and is never cleared here, so the caller must start it at
    // false.
    Stop = true;
    return false;
  }
  // With a supplier wanted and no lookup given, the item is rejected, unlike the optional filters
  // below, which pass when there is nothing to ask.
  if (!Filter.Proveedor.empty() && !(Item.SupplierHasItem && Item.SupplierHasItem(Filter.Proveedor))) return false;
  for (const auto& [field, wanted] : Filter.Optional) {
    if (wanted.empty() || !Item.ShownValue) continue;
    const std::optional<std::string> shown = Item.ShownValue(field);
    if (shown && !SameTextIgnoringCase(*shown, wanted)) return false;
  }
  if (Filter.Impuestos != 2 && Item.ReadCosts) {
    shell::TRegCostosBuffer costs{};
    // An item without a cost record passes. With both taxes active both flags must agree: "exempt"
    // needs the item exempt from both, "taxed" from neither.
    if (Item.ReadCosts(costs)) {
      const bool exempt = Filter.Impuestos == 0;
      if (Filter.Tax1Active && shell::GetFlag(costs.data(), RC::Exento1) != exempt) return false;
      if (Filter.Tax2Active && shell::GetFlag(costs.data(), RC::Exento2) != exempt) return false;
    }
  }
  return true;
}

TItemRange AbrirRango(const TItemFilter& Filter) {
  TItemRange r;
  // A category takes precedence over the code range, and the codes are then left to
  // FiltroProducto. With only Hasta given the whole table is read, and FiltroProducto's Stop ends
  // the scan.
  if (!Filter.Categoria.empty()) {
    r.Whole = false;
    r.IndexName = "FI_KEYCAT_CODIGO";
    r.From = r.To = Filter.Categoria;
  } else if (!Filter.Desde.empty()) {
    r.Whole = false;
    r.From = Filter.Desde;
    r.To = Filter.Hasta.empty() ? std::string("\xC3\xBF") : Filter.Hasta;  // character 255
  }
  return r;
}

// ---- merge

Currency ProfitPercent(Currency Cost, Currency Price) {
  if (Price == 0) return 100 * 10000;
  // 100 - Cost / Price x 100, in ten-thousandths: 1,000,000 - Cost x 1,000,000 / Price.
  const __int128 num = static_cast<__int128>(Cost) * 1000000;
  // 128 bits because a cost above some 922 million, x 10,000 as Currency and x 1,000,000 again, no
  // longer fits in 64.
  const __int128 den = Price;
  __int128 q = num / den;
  __int128 rem = num % den;
  if (rem != 0) {
    const bool negative = (num < 0) != (den < 0);
    const __int128 twice = (rem < 0 ? -rem : rem) * 2;
    const __int128 absDen = den < 0 ? -den : den;
    // Division truncates toward zero, so rounding up in size moves away from zero. Cost 2.00 and
    // price 3.00: q = 666,666 with remainder 20,000; twice that exceeds 30,000, so q = 666,667 and
    // the result is 333,333, or 33.3333 %. On an exact half only an odd q moves.
    if (twice > absDen || (twice == absDen && (q % 2) != 0)) q += negative ? -1 : 1;
  }
  return static_cast<Currency>(1000000 - q);
}

// The costs go in first, then the taxes, then the chosen levels, because recomputing a level reads
// costs and prices from Local. The taxes are taken whatever the options say.
void FusionarCostos(std::uint8_t* Local, const std::uint8_t* Received, const TMergeOptions& Options) {
  auto copy = [&](std::size_t Offset, std::size_t Width) { std::memcpy(Local + Offset, Received + Offset, Width); };
  if (Options.CopyCosts)
    for (std::size_t o : {RC::CostoAnterior, RC::CostoImportadoAnterior, RC::CostoActual, RC::CostoFobImportado,
                          RC::CostoPromedio, RC::CostoPromedioImportado})
      copy(o, 8);
  copy(RC::Impuesto1Activo, 1);
  copy(RC::Impuesto2Activo, 1);
  copy(RC::MontoImpuesto1, 8);
  copy(RC::MontoImpuesto2, 8);
  copy(RC::Impuesto1Porcentaje, 4);  // 292..295
  for (int n = 1; n <= 6; ++n) {
    // A level that was not chosen keeps its local prices, profits and rounding untouched.
    if (!Options.Levels[static_cast<std::size_t>(n - 1)]) continue;
    const std::size_t L = RC::Level(n);
    for (std::size_t o : {RN::UtilidadPorcentaje, RN::UtilidadIPorcentaje, RN::TipoRedondeo}) copy(L + o, 1);
    for (std::size_t o : {RN::Utilidad, RN::UtilidadI, RN::SinImpuesto, RN::Impuesto1, RN::Impuesto2, RN::Total,
                          RN::Importado})
      copy(L + o, 8);
    if (!Options.RecomputeProfits) continue;
    // The price is the one just received, the costs are the local record's. The received profit
    // rested on the sender's costs, so it is replaced.
    const Currency net = shell::GetCurrency(Local, L + RN::SinImpuesto);
    const Currency second = shell::GetCurrency(Local, L + RN::Importado);
    const Currency average = shell::GetCurrency(Local, RC::CostoPromedio);
    const Currency imported = shell::GetCurrency(Local, RC::CostoFobImportado);
    // The flag decides between percentage and amount: average cost 60 and net price 80 give 100 -
    // 75 = 25 as a percentage, or 20 as an amount.
    shell::SetCurrency(Local, L + RN::Utilidad,
                       shell::GetFlag(Received, L + RN::UtilidadPorcentaje) ? ProfitPercent(average, net) : net - average);
    // The same rule for the second price, set against the imported FOB cost instead of the
    // average.
    shell::SetCurrency(Local, L + RN::UtilidadI,
                       shell::GetFlag(Received, L + RN::UtilidadIPorcentaje) ? ProfitPercent(imported, second)
                                                                             : second - imported);
  }
}

shell::TRegCostosBuffer NewItemCosts(const shell::TRegCostosBuffer& Received, bool SalePricesOnly) {
  shell::TRegCostosBuffer b = Received;
  // A new item has no local costs to keep, so they start at zero; the received prices and profits
  // stay as they came.
  if (SalePricesOnly)
    for (std::size_t o : {RC::CostoAnterior, RC::CostoImportadoAnterior, RC::CostoActual, RC::CostoFobImportado,
                          RC::CostoPromedio, RC::CostoPromedioImportado})
      std::memset(&b[o], 0, 8);
  // The file carries the description in the lot text.
  PutExchangeRawText(&b[RC::Lote], RC::LoteLength, "");
  return b;
}

}  // namespace tarvel::maintenance
