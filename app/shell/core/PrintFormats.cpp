/*
 * Finds the print formats of a document kind and builds a sorted list of them. PrintFormatFolder
 * turns kind and sub-kind into a relative folder; LoadPrintFormats lists the .PFG files there,
 * reads a fixed-size header from each and filters on fields at fixed offsets in it. Accepted files
 * become entries that own their header and, where a .CON file of the same base name exists, its
 * lines. File searches take Windows-1252 names while entries and messages use UTF-8, hence the
 * conversions along the way.
 */
#include "app/shell/core/PrintFormats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

struct TKindFolder {
  int Kind;
  const char* Folder;
};
// The numbers have gaps (29, 32 and 33 are absent), so the table is searched by Kind and not
// indexed; a kind not listed gets an empty folder.
constexpr TKindFolder kKinds[] = {
    {1, "TRANSFERENCIAS\\"}, {2, "CARGOS\\"},         {3, "DESCARGOS\\"},       {4, "AJUSTESINV\\"},
    {5, "ORDENCOMPRA\\"},    {6, "COMPRAS\\"},        {7, "DEVCOMPRAS\\"},      {8, "NOTAPROVEEDOR\\"},
    {9, "PRESUPUESTO\\"},    {10, "PEDIDOS\\"},       {11, "FACTURAS\\"},       {12, "DEVOLUCION\\"},
    {13, "NOTASCLIENTES\\"}, {14, "APARTADOS\\"},     {15, "FACTURALOTE\\"},    {16, "SERIALIZACION\\"},
    {17, "AJUSTESMAX\\"},    {18, "BANCOS\\"},        {19, "CUENTASXCOBRAR\\"}, {20, "CUENTASXPAGAR\\"},
    {21, "ETIQUETASINV\\"},  {22, "ETIQUETASCLIE\\"}, {23, "ORDENSERVICIO\\"},  {24, "PTOVENTA\\"},
    {25, "LIBRODECOMPRAS\\"}, {26, "LIBRODEVENTAS\\"}, {27, "GUIADESPACHO\\"},  {28, "ENSAMBLE\\"},
    {30, "REQUISICIONES\\"}, {31, "REQUISICIONES\\SOLICITUD\\"}, {34, "ENTREGADEMERCANCIA\\"},
};

// Sub-kinds index the name arrays from 0, so kind 19 with sub 1 gives "PAGOS\", while kind 28
// starts at 1. An empty result has two meanings, a kind without sub-folders or an unknown
// sub-kind, and PrintFormatFolder tells them apart.
std::string SubFolder(int kind, int sub) {
  static const char* const kBanks[] = {"CHEQUES\\", "NOTADEBITO\\", "DEPOSITOS\\", "NOTACREDITO\\", "ORDENESPAGO\\"};
  static const char* const kReceivables[] = {"FACTURAS\\",     "PAGOS\\",  "NOTASDEBITO\\",  "NOTASCREDITO\\",
                                             "ADELANTOS\\",    "GIROS\\",  "RETENCIONES\\",  "APARTADOS\\"};
  static const char* const kPayables[] = {"FACTURAS\\",  "PAGOS\\",       "NOTASDEBITO\\",     "NOTASCREDITO\\",
                                          "ADELANTOS\\", "GIROS\\",       "RETENCIONES\\",     "RETENCIONESIVA\\",
                                          "CERTIFICADOIVA\\"};
  // The count passed as n must match the length of the array, as it is the only bound on the
  // index.
  auto pick = [sub](const char* const* names, int n) -> const char* {
    return sub >= 0 && sub < n ? names[sub] : nullptr;
  };
  const char* s = nullptr;
  switch (kind) {
    case 18: s = pick(kBanks, 5); break;
    case 19: s = pick(kReceivables, 8); break;
    case 20: s = pick(kPayables, 9); break;
    case 24: s = sub == 0 ? "VALES\\" : sub == 1 ? "CREDICARD\\" : nullptr; break;
    case 28:
      s = sub == 1 || sub == 2 ? "ORDENES\\" : sub == 3 ? "ORDENESCIERRE\\" : sub == 4 ? "ORDENANULADAS\\" : nullptr;
      break;
    case 30: s = sub == 0 ? "EMISION\\" : nullptr; break;
    default: return "";
  }
  return s != nullptr ? s : "";  // empty: no folder for this sub-kind
}

// Builds the value byte by byte, lowest first, so neither the alignment of p nor the host's byte
// order matters: 2C 01 00 00 gives 300.
std::int32_t Int32At(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

// Reads the first 820 bytes of the file; throws ErrorHandles when it cannot.
void ReadHeader(const std::string& native, const std::string& shownName, std::uint8_t* header) {
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ErrorHandles("Error de entrada/salida al leer el formato " + shownName + ": " + std::strerror(errno));
  std::size_t done = 0;
  // A read may return fewer bytes than asked for, so it repeats until the header is full. An
  // interrupted call is retried; end of file or another error leaves done short, which raises the
  // error after the descriptor is closed.
  while (done < kPrintFormatHeaderSize) {
    const ssize_t n = ::read(fd, header + done, kPrintFormatHeaderSize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done < kPrintFormatHeaderSize)
    throw ErrorHandles("Error de entrada/salida al leer el formato " + shownName + ": archivo incompleto");
}

// The lines of a text file (Windows-1252, CR LF or LF).
std::vector<std::string> ReadLines(const std::string& native) {
  // Binary mode leaves line ends untouched, so the CR is removed by hand below. A file that cannot
  // be opened gives no lines.
  std::ifstream in(native, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(os::Cp1252ToUtf8(line));
  }
  return lines;
}

std::string ChangeExtension(const std::string& name, const std::string& ext) {
  // Only the last dot counts: "A.B.PFG" becomes "A.B.SPR", and a name without a dot just gains the
  // extension.
  const auto dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

}  // namespace

std::int32_t RegLoadFormatos::Count() const { return Int32At(Header.data() + 256); }

std::string PrintFormatFolder(int kind, int subKind) {
  for (const TKindFolder& k : kKinds) {
    if (k.Kind != kind) continue;
    const std::string sub = SubFolder(kind, subKind);
    // These are the kinds SubFolder has a case for, and the two lists must stay in step. For them
    // an unknown sub-kind yields no folder at all, not the kind's parent folder.
    if (kind == 18 || kind == 19 || kind == 20 || kind == 24 || kind == 28 || kind == 30) {
      if (sub.empty()) return "";
      return std::string(k.Folder) + sub;
    }
    return k.Folder;
  }
  return "";
}

void LoadPrintFormats(bool showAll, int kind, int subKind, TPrintFormatList& list, bool onlyFlagged) {
  const TFolderSettings& f = FolderSettings();
  const std::string kindFolder = PrintFormatFolder(kind, subKind);
  const std::string folder = f.DirectorioBase + f.DirectorioFormatos + kindFolder;
  std::string folderBytes;
  if (!os::Utf8ToCp1252(folder, folderBytes)) return;
  std::vector<os::TFoundFile> found;
  if (!os::FindFiles(folderBytes + "*.PFG", found)) return;  // no folder: nothing listed
  std::vector<os::TFoundFile> companions;
  // Listed once before the loop, so each format looks for its companion in memory, ignoring case,
  // without another folder search.
  os::FindFiles(folderBytes + "*.CON", companions);
  int taken = 0;
  for (const os::TFoundFile& file : found) {
    if (file.Attributes.IsFolder) continue;
    const std::string name = os::Cp1252ToUtf8(file.Name);
    auto entry = std::make_unique<RegLoadFormatos>();
    // An unreadable or truncated file throws and ends the whole load; entries appended before it
    // stay in the list.
    ReadHeader(os::NativePathFromUtf8(folder + name), name, entry->Header.data());
    const bool flagged = entry->Header[542] != 0 || entry->Header[543] != 0;
    // A count of zero or less excludes a format even when showAll is set; showAll only waives the
    // Active() test.
    if (!((showAll || entry->Active()) && entry->Count() > 0 && (!onlyFlagged || flagged))) continue;
    ++taken;
    // The name is relative to the formats folder and carries the .SPR extension: X.PFG of kind 11
    // is listed as "FACTURAS\X.SPR".
    entry->Name = kindFolder + ChangeExtension(name, ".SPR");
    const std::string conName = ChangeExtension(file.Name, ".CON");
    for (const os::TFoundFile& c : companions) {
      if (!c.Attributes.IsFolder && os::SameNameIgnoringCase(os::Cp1252ToUtf8(c.Name), os::Cp1252ToUtf8(conName))) {
        entry->Companion = std::make_unique<std::vector<std::string>>(
            ReadLines(os::NativePathFromUtf8(folder + os::Cp1252ToUtf8(c.Name))));
        break;
      }
    }
    const std::int32_t order = Int32At(entry->Header.data() + 546);
    // Without a stored order a format takes its position among the accepted files: stored values
    // 0, 1, 0 become 1, 1, 3.
    entry->Order = order != 0 ? order : taken;
    list.push_back(std::move(entry));
  }
  // Being stable, the sort leaves equal orders in the sequence they were found. It covers the
  // whole list, including entries the caller already had in it, since loading appends without
  // clearing.
  if (list.size() > 1)
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->Order < b->Order; });
}

void FreePrintFormats(std::unique_ptr<TPrintFormatList>& list, bool freeList) {
  if (!list) return;
  // The entries go in either case; with freeList false the caller keeps an empty list that can be
  // filled again.
  list->clear();
  if (freeList) list.reset();
}

}  // namespace tarvel::shell
