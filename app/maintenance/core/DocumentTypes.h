#pragma once
// The accounting document type of each kind of operation: the package's
// document types ("k7CDocumentos" of its DATA folder, CODIGO and
// DESCRIPCION, in table order) and the mapping file "k7Documentos.CFG" of
// the company data folder (DirectorioBase + DirectorioDatos), which the
// package reads when it makes its vouchers.
//
// Mapping file: Windows-1252 text, one line per list in the window's
// component order (kDocumentLists), each ended by CR LF:
//   <list name> "<" <CODIGO of the chosen type> ">," <position>   position > 0
//   <list name> "<NONE>," <position>                            0 or -1
// Position 0 is "<Ninguno>", n the n-th document type, -1 nothing chosen.
//
// Reading: for each list, the first line that begins with its name; the
// text after that line's first "," (the whole line when it has none),
// trimmed, is its position; a list without a line takes 0. The code in the
// line is not read back: a type added in the package before those already
// chosen shifts what the stored positions name. A position that is not a
// whole number throws EConvertError.
//
// Writing goes to a new file beside the mapping which then replaces it in
// one step: a write that fails leaves the old mapping whole.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvel::maintenance {

inline constexpr int kDocumentListCount = 27;
// The lists in component order; a list's Tag is its position here.
inline constexpr std::array<const char*, kDocumentListCount> kDocumentLists = {
    "DbCargos",    "DbDescargos", "DbTraslados",  "DbAjustes",   "DbCompra",       "DbDevCompra", "DbVentas",
    "DbDevVentas", "DbApartados", "DbCFacturas",  "DbCPagos",    "DbCAdelantos",   "DbCGiros",    "DbCDebitos",
    "DbCCreditos", "DbCRetenciones", "DbPFacturas", "DbPPagos",  "DbPAdelantos",   "DbPGiros",    "DbPDebitos",
    "DbPCreditos", "DbPRetenciones", "DbCheques",  "DbDepositos", "DbNDebitos",    "DbNCreditos"};
inline constexpr const char* kNoDocumentType = "<Ninguno>";
inline constexpr const char* kDocumentMappingBase = "k7Documentos";

// One document type of the package.
struct TNodoDocumento {
  std::string Codigo;
  std::string Descripcion;
};

// The package's document types in table order. Progress(read, count) after
// each record. Raises the dataset's errors when the table cannot be opened.
std::vector<TNodoDocumento> LoadDocumentTypes(const std::function<void(int Read, int Count)>& Progress = {});

// DirectorioBase + DirectorioDatos + "k7Documentos.CFG" (path text).
std::string DocumentMappingFile();

// The line of a list (without the line end).
std::string DocumentMappingLine(const std::string& List, int Position, const std::vector<TNodoDocumento>& Types);

// The positions of the lists (kDocumentLists order) as the file holds
// them; all 0 when the file is missing. Throws EConvertError for a
// position that is not a number.
std::vector<int> ReadDocumentMapping(const std::string& FileName);
// Writes the file (Positions in kDocumentLists order). Throws
// shell::ErrorHandles when it cannot be written; the old file is then
// left as it was.
void WriteDocumentMapping(const std::string& FileName, const std::vector<int>& Positions,
                          const std::vector<TNodoDocumento>& Types);

}  // namespace tarvel::maintenance
