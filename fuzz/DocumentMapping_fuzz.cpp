// Document type mapping files ("k7Documentos.CFG") of any content: the
// reader gives a position for every list or refuses the file with its
// conversion error only; a position it takes stands in the line as a whole
// number; and the positions written back to a file read back the same.
//
// Input: the file's bytes.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/maintenance/core/DocumentTypes.h"
#include "app/shell/core/Exceptions.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::maintenance;

namespace {

// One folder in the process's scratch folder, rewritten for each input.
const std::filesystem::path& MappingFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path p = std::filesystem::path(fuzz::ScratchFolder()) / "mapping";
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

// The text of the first line of List: after its first ',', blanks and tabs
// trimmed (the reader's rule).
bool MappingNumberText(const std::string& Bytes, const std::string& List, std::string& Text) {
  std::size_t start = 0;
  while (start < Bytes.size()) {
    std::size_t end = Bytes.find('\n', start);
    if (end == std::string::npos) end = Bytes.size();
    std::string line = Bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, List.size(), List) == 0) {
      const std::size_t comma = line.find(',');
      Text = comma == std::string::npos ? line : line.substr(comma + 1);
      const std::size_t first = Text.find_first_not_of(" \t");
      const std::size_t last = Text.find_last_not_of(" \t");
      Text = first == std::string::npos ? std::string() : Text.substr(first, last - first + 1);
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool WholeNumberText(const std::string& Text) {
  std::size_t i = 0;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) ++i;
  if (i == Text.size()) return false;
  for (; i < Text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(Text[i]))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  const std::string bytes(reinterpret_cast<const char*>(Bytes), Size);
  const std::filesystem::path folder = MappingFolder();
  const std::string file = (folder / "k7Documentos.CFG").string();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<int> positions;
  try {
    positions = ReadDocumentMapping(file);
  } catch (const shell::EConvertError&) {
    return 0;
  }
  if (positions.size() != static_cast<std::size_t>(kDocumentListCount)) fuzz::Finding("not one position per list");
  for (int i = 0; i < kDocumentListCount; ++i) {
    std::string text;
    const int position = positions[static_cast<std::size_t>(i)];
    if (!MappingNumberText(bytes, kDocumentLists[static_cast<std::size_t>(i)], text)) {
      if (position != 0) fuzz::Finding("a list without a line took a position");
      continue;
    }
    if (!WholeNumberText(text)) fuzz::Finding("a position taken from a text that is no whole number");
  }
  const std::vector<TNodoDocumento> types = {{"A", "Uno"}, {"B", "Dos"}};
  try {
    WriteDocumentMapping(file, positions, types);
  } catch (const std::exception& e) {
    fuzz::Finding(std::string("the positions read could not be written: ") + e.what());
  }
  if (ReadDocumentMapping(file) != positions) fuzz::Finding("the positions written read back otherwise");
  return 0;
}
