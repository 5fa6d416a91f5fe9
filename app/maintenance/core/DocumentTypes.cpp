/*
 * Loads the package's document types and turns the choice of type for each operation list into a
 * small text file and back. In memory a mapping is a vector of positions in kDocumentLists order,
 * and both the reader and the writer walk that array. DocumentMappingLine looks up the code for a
 * position in the loaded types, while the reader takes back just the number. Text is UTF-8 in
 * memory and is converted to Windows-1252 as each line is written.
 */
#include "app/maintenance/core/DocumentTypes.h"

#include <cerrno>
#include <charconv>

#include "app/maintenance/core/AccountingAccess.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {

namespace {

std::string DocumentMappingTrim(const std::string& Text) {
  const auto first = Text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = Text.find_last_not_of(" \t");
  return Text.substr(first, last - first + 1);
}

// For "DbCargos<CD>,+5" the text after the comma is "+5". The plus is stepped over because
// std::from_chars accepts a minus but no plus, and 5 comes back.
int DocumentMappingPosition(const std::string& Line) {
  const auto comma = Line.find(',');
  const std::string text = DocumentMappingTrim(comma == std::string::npos ? Line : Line.substr(comma + 1));
  int value = 0;
  const char* end = text.data() + text.size();
  const char* begin = text.data();
  // one plus sign may stand before the digits (and no other sign after it)
  if (text.size() > 1 && *begin == '+' && begin[1] != '-') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The ptr test refuses digits followed by something else, such as "1 2"; ec refuses text without
  // digits and a number too large for int.
  if (text.empty() || ec != std::errc() || ptr != end)
    throw shell::EConvertError("'" + os::Cp1252ToUtf8(text) + "' is not a valid integer value");
  return value;
}

std::string DocumentMappingError(const std::string& FileName) {
  return "No se pudo grabar el archivo " + FileName;
}

}  // namespace

std::vector<TNodoDocumento> LoadDocumentTypes(const std::function<void(int Read, int Count)>& Progress) {
  std::vector<TNodoDocumento> types;
  TTarvelTable table(nullptr);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  files->OpenTable(&table, "k7CDocumentos.DAT", AccountingDataFolder(), files->k7DataBaseI, true);
  // A table that did not open (its file missing, already told; through a
  // database server, which does not hold the package's tables) has no
  // document types.
  if (!table.Active()) return types;
  // The table is closed on both ways out, also when Progress throws; the error then goes on to the
  // caller.
  try {
    const int count = table.RecordCount();
    int read = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      types.push_back({table.FieldByName("CODIGO")->AsString(), table.FieldByName("DESCRIPCION")->AsString()});
      if (Progress) Progress(++read, count);
    }
  } catch (...) {
    table.Close();
    throw;
  }
  table.Close();
  return types;
}

std::string DocumentMappingFile() {
  const shell::TFolderSettings& f = shell::FolderSettings();
  return f.DirectorioBase + f.DirectorioDatos + kDocumentMappingBase + ".CFG";
}

std::string DocumentMappingLine(const std::string& List, int Position, const std::vector<TNodoDocumento>& Types) {
  if (Position > 0) {
    // Positions count from 1, so 3 takes Types[2]. A position past the end still gives a line,
    // with an empty code: 5 with three types gives "<>,5".
    const std::string code =
        Position <= static_cast<int>(Types.size()) ? Types[static_cast<std::size_t>(Position - 1)].Codigo : "";
    return List + "<" + code + ">," + std::to_string(Position);
  }
  return List + "<NONE>," + std::to_string(Position);
}

std::vector<int> ReadDocumentMapping(const std::string& FileName) {
  std::vector<int> positions(kDocumentListCount, 0);
  os::TOSFile file;
  if (!file.Open(os::NativePathFromUtf8(FileName), true, false, true)) return positions;
  const std::int64_t size = file.Size();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  // A short read throws, so a half-read file is not taken for one whose last lists are missing.
  if (size > 0 && file.Read(bytes.data(), size, 0) != size)
    throw shell::ErrorHandles("No se pudo leer el archivo " + FileName);
  file.Close();
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // A last line without a line feed ends at the end of the text; start then passes bytes.size()
    // and the loop stops.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  for (int i = 0; i < kDocumentListCount; ++i) {
    const std::string name = kDocumentLists[static_cast<std::size_t>(i)];
    // Comparing the beginning is enough to tell the lists apart, because no name in kDocumentLists
    // is the beginning of another.
    for (const std::string& line : lines)
      if (line.compare(0, name.size(), name) == 0) {
        positions[static_cast<std::size_t>(i)] = DocumentMappingPosition(line);
        break;
      }
  }
  return positions;
}

void WriteDocumentMapping(const std::string& FileName, const std::vector<int>& Positions,
                          const std::vector<TNodoDocumento>& Types) {
  const std::string target = os::NativePathFromUtf8(FileName);
  const std::string temporary = target + ".nuevo";
  os::DeleteFile(temporary);  // one left by a write that was cut short
  os::TOSFile file;
  bool written = file.Create(temporary, true, true);
  std::int64_t offset = 0;
  for (int i = 0; written && i < kDocumentListCount; ++i) {
    const int position = i < static_cast<int>(Positions.size()) ? Positions[static_cast<std::size_t>(i)] : 0;
    std::string line;
    // When a code has no Windows-1252 form the line is built again without types, which leaves the
    // code empty and keeps the position, the part that is read back.
    if (!os::Utf8ToCp1252(DocumentMappingLine(kDocumentLists[static_cast<std::size_t>(i)], position, Types), line))
      line = DocumentMappingLine(kDocumentLists[static_cast<std::size_t>(i)], position, {});
    line += "\r\n";
    const auto n = static_cast<std::int64_t>(line.size());
    written = file.Write(line.data(), n, offset) == n;
    offset += n;
  }
  // The data are synced and the file closed before it takes the mapping's name, so the old mapping
  // is given up only for a complete new one.
  written = written && file.Sync();
  file.Close();
  if (!written || !os::ReplaceFile(temporary, target)) {
    os::DeleteFile(temporary);
    throw shell::ErrorHandles(DocumentMappingError(FileName));
  }
}

}  // namespace tarvel::maintenance
