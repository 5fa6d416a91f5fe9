#pragma once
// The files a client of a server session names for an import, an export or
// a backup: one check for every way in (the requests and SQL), and the file
// held open while the engine works on it.
//
// A server session reaches only files inside the folders of its open
// databases and its private folder. The name is a full path or one relative
// to the database's folder; it is taken with every ".." and symbolic link
// resolved, may not itself be a symbolic link, and may not be one of the
// engine's own files (tables, indexes, BLOBs, their backups and upgrade
// copies, journals, lock files).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvel {

class TDataSession;
class TDataDirectory;

// True for a name the engine keeps its own files under.
bool EngineFileName(const std::filesystem::path& Path);

// The real native path of FileName when Session may name it (relative
// names are taken in Directory's folder when it has one on disk); empty
// when refused. Holders, when given, gets the session's open databases
// whose folders hold the file: a file written there needs the writer's
// right on each of them, not only on the database it came from.
std::string AllowedTransferFile(TDataSession* Session, const std::string& FileName,
                                const TDataDirectory* Directory,
                                std::vector<TDataDirectory*>* Holders = nullptr);

// A checked file held open without following a final link: the engine then
// opens it through the descriptor's own name, so a link put in its place
// after the check leads nowhere else. Refuse raises the caller's error (it
// must not return) when the file cannot be opened or is not a plain file.
class THeldFile {
 public:
  // A missing file to read is handed on as Missing (Path when empty), for
  // the engine's own error.
  THeldFile(const std::string& Path, bool Create, const std::function<void()>& Refuse,
            const std::string& Missing = {});
  ~THeldFile();
  THeldFile(const THeldFile&) = delete;
  THeldFile& operator=(const THeldFile&) = delete;
  // The name the engine opens the file by.
  const std::string& Name() const { return FName; }
  // Removes Path when it still names the held file (a failed backup).
  void RemoveIfStill(const std::string& Path) const;

 private:
  int FHandle = -1;
  std::string FName;
};

}  // namespace tarvel
