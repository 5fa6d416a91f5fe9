// Lock files ("tarvel.lck") of any content, read by two directory objects
// as two processes would: opening never raises; a file shorter than its
// header is an empty list; adding a table either refuses the list for both
// or gives both the same table ID; a list that was written is read back by
// a third object with that table in it.
#include "engine/base/EngineError.h"
#include "engine/database/DataDirectoryLocks.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

const std::string kFolder = "FuzzLocks\\";

std::unique_ptr<TDataDirectoryLocks> Open() {
  TDataDirectoryLocksOwner owner;
  owner.Directory = kFolder;
  owner.InMemory = true;
  owner.ProperDataDirectoryName = [] { return std::string("FuzzLocks"); };
  owner.ListTableNames = [](std::vector<std::string>& List) { List = {"listed"}; };
  auto locks = std::make_unique<TDataDirectoryLocks>(std::move(owner));
  RaisesEngineError([&] { locks->Open(); });
  return locks;
}

// The table ID AddDataTable gives Name, or the engine error code (negated).
std::int32_t Add(TDataDirectoryLocks& Locks, const std::string& Name) {
  try {
    return Locks.AddDataTable(Name)->TableID();
  } catch (const ETarvelEngineError& e) {
    return -static_cast<std::int32_t>(e.ErrorCode);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  const std::string file = kFolder + "tarvel.lck";
  PutMemoryFile(file, Bytes, Size);
  {
    auto first = Open();
    auto second = Open();
    if (first->ReadOnly() || second->ReadOnly()) Finding("an in-memory lock file is read-only");
    const std::int32_t id = Add(*first, "Alpha");
    // A file cut short before the end of its header (a full disk, a
    // process killed between creating and writing it) holds no list yet.
    if (Size < 8 && id < 0)
      Finding("a lock file shorter than its header is refused with " + std::to_string(-id));
    const std::int32_t again = Add(*second, "ALPHA");
    if (id != again)
      Finding("two objects on one lock file got " + std::to_string(id) + " and " +
              std::to_string(again) + " for one table");
    if (id > 0) {
      auto third = Open();
      if (third->FindDataTable("alpha") != id - 1)
        Finding("a table added to the list is not where a new reader looks for it");
      RaisesEngineError([&] {
        TDataTableLocks* table = first->AddDataTable("Alpha");
        if (table->ReadLock()) table->ReadUnlock();
        if (table->WriteLock(true)) table->WriteUnlock(true);
      });
    }
  }
  DropMemoryFile(file);
  return 0;
}
