#include "engine/database/FolderJournals.h"

#include <algorithm>
#include <string_view>

#include "platform/os/CodePage.h"
#include "platform/os/PathText.h"

namespace tarvel {

namespace {

// The journal extensions the engine writes beside tables.
constexpr std::string_view kExtensions[] = {".jnl", ".swj", ".swt"};

std::string AsciiLower(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool EndsWith(std::string_view Text, std::string_view Ending) {
  return Text.size() >= Ending.size() && Text.substr(Text.size() - Ending.size()) == Ending;
}

bool HasJournalExtension(std::string_view LowerName) {
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](std::string_view e) { return EndsWith(LowerName, e); });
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
  if (!os::ListFolderNames(FFolderNative, names)) {
    FListed = false;
    return false;
  }
  ++FListings;
  FNames.clear();
  for (const std::string& name : names) {
    std::string lower = AsciiLower(name);
    if (HasJournalExtension(lower)) FNames.push_back(std::move(lower));
  }
  FStamp = now;
  FListed = true;
  return true;
}

bool TFolderJournals::MayHold(const std::string& FileName) {
  if (!Refresh()) return true;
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
