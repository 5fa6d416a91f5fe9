#include "engine/database/FolderJournals.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/os/CodePage.h"
#include "platform/os/PathText.h"

namespace tarvel {

namespace {

// The journal extensions the engine writes beside tables.
constexpr std::string_view kExtensions[] = {".jnl", ".swj", ".swt"};

std::string AsciiLower(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower) c = os::FoldedAscii(c);
  return lower;
}

bool EndsWith(std::string_view Text, std::string_view Ending) {
  return Text.size() >= Ending.size() && Text.substr(Text.size() - Ending.size()) == Ending;
}

bool HasJournalExtension(std::string_view LowerName) {
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](std::string_view e) { return EndsWith(LowerName, e); });
}

// The folder's entries that end in a journal extension in any letter case,
// ASCII letters in lower case. A folder holds every file of its tables and
// this runs at each table's open while the folder's stamp is not settled,
// so only the few journal names are kept. The entries are read with
// getdents64 into a buffer on the stack: opendir would take a status of
// the folder and allocate its 32 KB buffer at every listing. False with
// errno set when the folder cannot be read.
bool ListJournalNames(const std::string& Native, std::vector<std::string>& Names) {
  const int folder = ::open(Native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  alignas(dirent64) char buffer[8192];
  int error = 0;
  for (;;) {
    const ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      constexpr std::size_t kLength = 4;  // of each extension
      if (name.size() >= kLength && HasJournalExtension(AsciiLower(name.substr(name.size() - kLength))))
        Names.push_back(AsciiLower(name));
    }
  }
  ::close(folder);
  errno = error;
  return error == 0;
}

}  // namespace

bool TFolderJournals::Refresh() {
  if (FFolderNative.empty()) FFolderNative = os::NativePath(FFolder);
  os::TFolderStamp now;
  if (!os::GetFolderStamp(FFolderNative, now)) {
    FListed = false;
    return false;
  }
  if (FListed && FStamp.Settled && now == FStamp) return true;
  // The stamp is taken before the listing: a change made while listing
  // shows in the next stamp.
  std::vector<std::string> names;
  if (!ListJournalNames(FFolderNative, names)) {
    FListed = false;
    return false;
  }
  ++FListings;
  FNames = std::move(names);
  FStamp = now;
  FListed = true;
  return true;
}

bool TFolderJournals::MayHold(const std::string& FileName) {
  if (!Refresh()) return true;
  return Listed(FileName);
}

bool TFolderJournals::MayHoldAsListed(const std::string& FileName) {
  if (!FListed) return MayHold(FileName);
  return Listed(FileName);
}

bool TFolderJournals::Listed(const std::string& FileName) const {
  const std::string wanted = AsciiLower(os::Cp1252ToUtf8(FileName));
  const bool ascii =
      std::all_of(wanted.begin(), wanted.end(), [](char c) { return (c & 0x80) == 0; });
  for (const std::string& name : FNames) {
    if (name == wanted) return true;
    // Letters beyond ASCII have case spellings this comparison does not
    // know: any journal of the same kind may be the one.
    if (!ascii && EndsWith(name, wanted.substr(wanted.size() - std::min<std::size_t>(4, wanted.size()))))
      return true;
  }
  return false;
}

}  // namespace tarvel
