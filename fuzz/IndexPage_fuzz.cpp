// Index pages of any content, read with every key layout: the entries of a
// page that is accepted can be used, and a page that can be written is
// read back from what was written and writes the same bytes again.
//
// Input: byte 0 bits 0-1 key compression, bit 2 unique keys, bit 3 no key
// statistics, bits 4-5 the page size (1,024 / 2,048 / 4,096 / 16,384);
// bytes 1-2 the key size (1 + value mod 1,024, little-endian); byte 3 the
// page type written into the image's header when bit 7 is set; the rest
// the page image (cut or zero-padded to the page size).
#include <algorithm>
#include <cstring>

#include "engine/files/IndexFormat.h"
#include "engine/files/Page.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

std::unique_ptr<TPage> NewPage(TIndexFile& File) {
  std::unique_ptr<TBuffer> buffer = File.CreateBufferObject();
  std::unique_ptr<TPage> page(static_cast<TPage*>(buffer.release()));
  page->Initialize(1);
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 4) return 0;
  static constexpr std::int32_t kPageSizes[] = {1024, 2048, 4096, 16384};
  const std::int32_t pageSize = kPageSizes[(Bytes[0] >> 4) & 3];
  const std::string base = "FuzzPage\\table";
  {
    TFuzzTableOwner owner(base);
    const std::uint8_t digest[16] = {};
    owner.Data->UpdateHeader(0, 0, 0, false, digest, {}, pageSize, 512, 0);
    std::vector<TFieldDefinition> fields = TableFields();
    owner.Data->SetFieldDefinitions(static_cast<std::uint16_t>(fields.size()), fields.data());
    TIndexFile& index = *owner.Index;
    index.CreateFile();

    TIndexDefinition definition{};
    definition.IndexName[0] = 1;
    definition.IndexName[1] = 'K';
    definition.KeySize = static_cast<std::uint16_t>(1 + ((Bytes[1] | Bytes[2] << 8) % 1024));
    definition.KeyCompressionType = Bytes[0] & 3;
    definition.KeyUnique = (Bytes[0] >> 2) & 1;
    definition.NoKeyStatistics = (Bytes[0] >> 3) & 1;
    definition.KeyFieldCount = 1;
    definition.KeyFields[0] = 1;
    index.SetIndexDefinition(1, definition);

    std::vector<std::uint8_t> image(pageSize, 0);
    std::memcpy(image.data(), Bytes + 4, std::min<std::size_t>(Size - 4, image.size()));
    if (Bytes[3] & 0x80) image[offsetof(TPageHeader, PageType)] = Bytes[3] & 7;

    auto page = NewPage(index);
    if (!RaisesEngineError([&] { page->Read(image.data()); })) {
      RaisesEngineError([&] {
        for (std::int32_t k = 1; k <= page->NumberOfKeys(); ++k) {
          (void)page->GetKey(k);
          (void)page->GetRecordNumber(k);
          (void)page->GetLowerKeyCount(k);
        }
        (void)page->TotalLowerKeyCount();
      });
      std::vector<std::uint8_t> written(pageSize, 0);
      if (!RaisesEngineError([&] { page->Write(written.data()); })) {
        auto again = NewPage(index);
        if (RaisesEngineError([&] { again->Read(written.data()); }))
          Finding("a page the engine wrote is refused when read back");
        std::vector<std::uint8_t> rewritten(pageSize, 0);
        if (RaisesEngineError([&] { again->Write(rewritten.data()); }))
          Finding("a page read back from the engine's own image cannot be written");
        if (rewritten != written) Finding("a page written, read back and written again changed");
      }
    }
    index.CloseFile();
  }
  DropMemoryFile(base + ".idx");
  return 0;
}
