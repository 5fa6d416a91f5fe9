// Index files (".idx") of any content: open, header and index-definition
// check, verification and repair, then the root and first data page of
// every index read with their entries. The first input byte chooses the
// page size the data header gives (bits 0-1) and encryption (bit 2); the
// table's fields are TableFields().
#include "engine/files/Page.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TableHeaderChecks.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

void ReadPage(TIndexFile& Index, std::uint8_t Pos, std::int32_t Number) {
  if (Number <= 0 || !Index.ValidPageNumber(Number)) return;
  RaisesEngineError([&] {
    TPage* page = nullptr;
    if (!Index.GetPage(nullptr, Pos, Number, page)) return;
    try {
      for (std::int32_t k = 1; k <= page->NumberOfKeys(); ++k) {
        (void)page->GetRecordNumber(k);
        (void)page->GetLowerKeyCount(k);
      }
    } catch (...) {
      Index.PutBuffer(page);
      throw;
    }
    Index.PutBuffer(page);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 1) return 0;
  static constexpr std::int32_t kPageSizes[] = {1024, 2048, 4096, 16384};
  const std::string base = "FuzzIndex\\table";
  PutMemoryFile(base + ".idx", Bytes + 1, Size - 1);
  {
    TFuzzTableOwner owner(base);
    const bool encrypted = (Bytes[0] & 4) != 0;
    std::uint8_t digest[16] = {};
    if (encrypted) owner.EncipheredDigest(digest);
    owner.Data->UpdateHeader(0, 0, 0, encrypted, digest, {}, kPageSizes[Bytes[0] & 3], 512, 0);
    std::vector<TFieldDefinition> fields = TableFields();
    owner.Data->SetFieldDefinitions(static_cast<std::uint16_t>(fields.size()), fields.data());
    TIndexFile& index = *owner.Index;
    if (!RaisesEngineError([&] { index.OpenFile(); })) {
      const bool sound = CheckAndRepair(index, owner, [&] {
        index.WriteHeader(false);
        index.WriteIndexDefinitions(false);
      });
      if (sound) {
        for (std::uint8_t pos = 0; pos <= index.IndexCount(); ++pos) {
          ReadPage(index, pos, index.GetRootPageNumber(pos));
          ReadPage(index, pos, index.GetDataRootPageNumber(pos));
        }
        ReadPage(index, kTextIndexPos, index.GetRootPageNumber(kTextIndexPos));
      }
    }
  }
  DropMemoryFile(base + ".idx");
  return 0;
}
