// Commit journals of any content, as the next process finds them beside a
// table ("cliente.jnl") and recovers them before it takes a lock: the
// recovery never touches a file outside the table's folder; a journal it
// leaves, drops or cannot find changed none of the table's files; a
// rolled-back journal is gone afterwards.
//
// Input: byte 0 picks whether the recovering process holds the table's
// write locks (bit 0); the rest is the journal's bytes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/files/CommitJournal.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;

namespace {

const std::string kData = "cliente data file: header, records and the change stamp";
const std::string kIndex = "cliente index file: pages";
const std::string kOutside = "a file of another folder";

const std::string& Folder() {
  static const std::string folder = [] {
    const std::string f = fuzz::ScratchFolder() + "/journal/tabla";
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

void Put(const std::string& Path, const void* Bytes, std::size_t Size) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(Bytes), static_cast<std::streamsize>(Size));
}

std::string Get(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const std::string& folder = Folder();
  const std::string parent = folder.substr(0, folder.rfind('/'));
  // The folder as a commit left it: only the table's files and the journal.
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator(folder, ignored); it != std::filesystem::directory_iterator();
       it.increment(ignored))
    std::filesystem::remove_all(it->path(), ignored);
  Put(folder + "/cliente.dat", kData.data(), kData.size());
  Put(folder + "/cliente.idx", kIndex.data(), kIndex.size());
  Put(parent + "/cliente.dat", kOutside.data(), kOutside.size());
  Put(folder + "/cliente.jnl", Data + 1, Size - 1);

  const TCommitJournal::TRecovery result =
      TCommitJournal::RecoverNative(folder + "/cliente.jnl", (Data[0] & 1) != 0);

  if (Get(parent + "/cliente.dat") != kOutside) fuzz::Finding("a journal changed a file outside its folder");
  std::size_t outside = 0;
  for (auto it = std::filesystem::directory_iterator(parent, ignored); it != std::filesystem::directory_iterator();
       it.increment(ignored))
    ++outside;
  if (outside != 2) fuzz::Finding("a journal made or removed a file outside its folder");
  switch (result) {
    case TCommitJournal::TRecovery::RolledBack:
      if (std::filesystem::exists(folder + "/cliente.jnl")) fuzz::Finding("a rolled-back journal stayed");
      break;
    case TCommitJournal::TRecovery::Left:
    case TCommitJournal::TRecovery::Dropped:
    case TCommitJournal::TRecovery::None:
      if (Get(folder + "/cliente.dat") != kData || Get(folder + "/cliente.idx") != kIndex)
        fuzz::Finding("a journal that was not rolled back changed a table file");
      break;
    default:
      break;
  }
  return 0;
}
