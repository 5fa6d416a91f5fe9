#pragma once
// TFolderJournals: whether a table folder may hold one of the engine's
// journal files (the swap journal "<table>.swj" and its temporary form
// ".swt", the rollback journal "<table>.jnl") under a given name, in any
// spelling of letter case.
//
// Opening a table and taking a lock on it look for such journals; almost
// always there is none. Looking a missing name up through the path routine
// costs a scan of the folder (another spelling might exist), so the folder's
// journal names are listed once and listed again only when the folder has
// changed since (its stamp: identity and last change of its entries; a
// journal made or removed changes it). While the stamp is not settled (the
// change is too recent for a later one to show), every question lists again.
//
// Threads: one object belongs to one database directory object and is used
// by the thread of its session.

#include <string>
#include <vector>

#include "platform/os/FileOps.h"

namespace tarvel {

class TFolderJournals {
 public:
  // Folder: the folder as a path text ending in "\".
  explicit TFolderJournals(const std::string& Folder) : FFolder(Folder) {}

  // False when the folder surely holds no entry named FileName (a
  // Windows-1252 name without folder, ending in one of the journal
  // extensions) in any spelling of letter case; true when it may, and then
  // the caller looks the name up. True also when the folder cannot be read.
  bool MayHold(const std::string& FileName);
  // The same answered from the last listing when there is one: for a
  // question asked together with one just answered, with nothing done to
  // the folder in between (the answers then describe the folder at one
  // moment, as one listing does).
  bool MayHoldAsListed(const std::string& FileName);

  // How many times the folder was listed (for tests).
  int Listings() const { return FListings; }

 private:
  // Lists the folder again unless its stamp is settled and unchanged.
  // False when the folder cannot be read.
  bool Refresh();
  bool Listed(const std::string& FileName) const;

  std::string FFolder;
  std::string FFolderNative;
  bool FListed = false;
  os::TFolderStamp FStamp;
  // The names of the folder's journal entries, ASCII letters in lower case.
  std::vector<std::string> FNames;
  int FListings = 0;
};

}  // namespace tarvel
