// Layout files of any content (Windows-1252 bytes, CR LF or LF): the
// layout module's reader reads them to the end without an exception
// leaving it, and what it gives holds its rules. The same bytes, as a
// search text, give an SQL word-search statement whose quotes pair up.
//
// Input: the file's bytes.
#include <string>
#include <vector>

#include "app/records/core/LayoutReader.h"
#include "app/records/core/SearchRules.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/CodePage.h"

using namespace tarvel;
using namespace tarvel::records;

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::size_t last = end;
    if (last > pos && text[last - 1] == '\r') --last;
    lines.push_back(text.substr(pos, last - pos));
    pos = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  const std::string text = os::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(Bytes), Size));
  const std::vector<std::string> lines = SplitLines(text);

  TLayoutEnvironment env;
  env.FieldLookup = [](const std::string& field) -> std::optional<TLookupSettings> {
    if (field == "FC_ZONA") return TLookupSettings{"Szonas", "FZ_CODIGO", "FZ_DESCRIPCION;", "", ""};
    if (field == "FC_RIF") return TLookupSettings{"Szonas", "", "", "", ""};
    return std::nullopt;
  };
  env.FiscalPersonLines = std::vector<std::string>{"A#Uno#", "Dos"};
  TLayoutDescription d;
  try {
    d = ReadLayoutModule(lines, env);
  } catch (...) {
    tarvel::fuzz::Finding("an exception left the layout reader");
  }
  for (const TLayoutControl& c : d.Controls) {
    if (!IsBoundField(c.Values.FieldName)) tarvel::fuzz::Finding("a control bound to no field");
    if (c.Kind == ckNone || c.Kind == ckRotatedLabel || c.Kind == ckGroupBox || c.Kind == ckContainer)
      tarvel::fuzz::Finding("a control of a kind the module does not create");
    if (c.Values.ElementCount < 0) tarvel::fuzz::Finding("a negative element count");
    if ((c.Kind == ckLookup) != c.Lookup.HasLookup()) tarvel::fuzz::Finding("look-up kind and settings disagree");
    try {
      (void)DefaultTextOf(c);
      (void)c.Tag();
      (void)c.MaxLength();
    } catch (const std::invalid_argument&) {
      // A kept integer of a line read as text (e.g. "6Tag=x") does not convert.
    }
  }
  for (const TPaletteButton& b : d.Buttons)
    if (b.Number <= 8) tarvel::fuzz::Finding("a palette button numbered 8 or below");

  auto statement = SqlSearchStatement("Sclientes", {"FC_DESCRIPCION", "FC_CODIGO"}, text,
                                      [](const std::string& f) { return f == "FC_DESCRIPCION" || f == "FC_CODIGO"; });
  if (!statement) tarvel::fuzz::Finding("no statement over valid field lines");
  std::size_t quotes = 0;
  for (char c : *statement) quotes += c == '\'';
  if (quotes % 2 != 0) tarvel::fuzz::Finding("a search text's quote ended a literal");
  return 0;
}
