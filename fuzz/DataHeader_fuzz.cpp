// Data files (".dat") of any content: open, header and field-definition
// check, verification and repair, then every record read.
#include <algorithm>

#include "fuzz/FuzzSupport.h"
#include "fuzz/TableHeaderChecks.h"

using namespace tarvel;
using namespace tarvel::fuzz;

// Each input becomes an in-memory table file, opened through a data file object; its records are
// read only if the open raises no engine error and CheckAndRepair returns true.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  const std::string base = "FuzzData\\table";
  PutMemoryFile(base + ".dat", Bytes, Size);
  {
    // The inner block destroys the owner before DropMemoryFile removes the file.
    TFuzzTableOwner owner(base);
    TDataFile& data = *owner.Data;
    if (!RaisesEngineError([&] { data.OpenFile(); })) {
      const bool sound = CheckAndRepair(data, owner, [&] {
        data.WriteHeader(false);
        data.WriteFieldDefinitions();
      });
      if (sound) {
        // With 1000 blocks in use, only 1 to 64 are read; zero or less reads none.
        const std::int32_t records = std::min(data.IOBlocksUsed(), 64);
        for (std::int32_t n = 1; n <= records; ++n) {
          // Guarded singly, so an engine error in one record doesn't stop the next.
          RaisesEngineError([&] {
            TBuffer* buffer = nullptr;
            if (data.GetBuffer(nullptr, 0, n, true, TBufferedFile::kDirectionForward, buffer))
              data.PutBuffer(buffer);
          });
        }
      }
    }
  }
  DropMemoryFile(base + ".dat");
  return 0;
}
