// Price exchange files of any content: the reader reads the header and
// every block without reading past the input, takes no block of a file
// whose header is not sound, counts exactly the bytes it got, and the
// whole-file check agrees with a reading that ends undamaged.
#include <sstream>
#include <string>

#include "app/maintenance/core/PriceExchange.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::maintenance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  const std::string input(reinterpret_cast<const char*>(Bytes), Size);
  std::istringstream in(input);
  TExchangeReader reader(in);
  const bool header = reader.ReadHeader();
  if (header && !reader.Header().Sound()) fuzz::Finding("an unsound header was taken");
  TExchangeBlock block;
  std::int64_t blocks = 0;
  while (header && reader.Next(block)) {
    ++blocks;
    const TExchangeHeader& h = reader.Header();
    if (!block.OfferRow.empty() && block.OfferRow.size() != static_cast<std::size_t>(h.OfferRecordSize))
      fuzz::Finding("an offer row of another size");
    if (!block.ItemRecord.empty() && block.ItemRecord.size() != static_cast<std::size_t>(h.ItemRecordSize))
      fuzz::Finding("an item record of another size");
    // A Windows-1252 character takes at most three bytes in UTF-8.
    if (block.Descriptor.Code.size() > 3 * 255) fuzz::Finding("a descriptor text read past its field");
  }
  if (reader.BytesRead() > static_cast<std::int64_t>(Size)) fuzz::Finding("more bytes counted than given");
  if (reader.BlocksRead() != blocks) fuzz::Finding("the block count differs");
  std::istringstream again(input);
  if (ExchangeFileSound(again, 0, 0) != (header && !reader.Damaged()))
    fuzz::Finding("the whole-file check disagrees with the reading");
  return 0;
}
