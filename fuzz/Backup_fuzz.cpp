// Backup files of any content, read by a database directory: the backup's
// information, then a restore of the tables it lists (or of "customer")
// into the in-memory database. Only engine errors may come out, and a
// restore that fails must leave nothing behind under a temporary name.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/base/DataEngine.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/PathText.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

std::string gFolder;      // native folder of the backup file
std::string gBackupName;  // its path text

std::vector<std::string> MemoryFiles() {
  std::vector<std::string> names;
  GetDataEngine().GetFileNames(true, "*", true, true, names);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  gFolder = ScratchFolder();
  std::string text;
  if (!os::PathTextFromNative(gFolder, text)) Finding("no path text for the temporary folder");
  gBackupName = text + "\\fuzz.bak";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  {
    std::ofstream out(gFolder + "/fuzz.bak", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Bytes), static_cast<std::streamsize>(Size));
  }
  {
    TDataSession session(&GetDataEngine());
    TDataDirectory* directory = nullptr;
    if (RaisesEngineError([&] {
          directory = session.OpenDataDirectory(TDataDirectory::kMemoryName, "", false, false, true);
        }))
      Finding("the in-memory database does not open");
    std::string description;
    TDateTime when = 0;
    std::vector<std::string> tables;
    RaisesEngineError([&] { directory->BackupInfo(gBackupName, description, when, tables); });
    if (tables.empty() || tables.size() > 64) tables = {"customer"};
    bool restored = false;
    RaisesEngineError([&] { restored = directory->Restore(gBackupName, tables, true, true); });
    if (!restored)
      for (const std::string& name : MemoryFiles())
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".rst") == 0)
          Finding("a failed restore left " + name + " behind");
    session.CloseDataDirectory(directory, true);
  }
  for (const std::string& name : MemoryFiles()) GetDataEngine().DeleteFile(name, true);
  return 0;
}
