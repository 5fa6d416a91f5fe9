#pragma once
// The company record's part of program start-up: the one-shot directories
// file, the folder settings, the report header texts with the address
// lines, and the copy of header data and logo from a shared company file.
//
// The installation folder is the program's current folder at start: it
// holds the company file, "INITDIR.TXT" and the relative company folders,
// and DirectorioPrograma names it (absolute, as a path text ending in "\").
//
// Threads: main thread only.

#include <string>

#include "app/shell/data/SistemaFiles.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

// The logo control of start-up: an image control that can hand back the
// picture it shows as the picture's own bytes.
class ILogoControl : public IImageControl {
 public:
  virtual bool HasPicture() const = 0;
  // The picture's own stream (the bytes it was loaded from).
  virtual std::string PictureStream() const = 0;
};

inline constexpr const char* kInitDirFile = "INITDIR.TXT";

// The installation folder: the current folder as an absolute path text
// ending in "\".
std::string InstallationFolder();

// Applies "INITDIR.TXT" of the installation folder to Company's current
// row (the caller has it in edit state and posts it): line k (from 1, each
// whole, CR LF or LF, Windows-1252) goes into FE_DIRDATOS, FE_DIRHISTORIA,
// FE_DIRFORMAS, FE_DIRSISTEMA, FE_DIRLOCAL, FE_DIRREPORTES, FE_DIRFORMATOS
// in that order; later lines are ignored; the file is deleted. A file that
// cannot be read or deleted raises ErrorHandles.
void ReadInitDir(TTarvelTable& Company);

// Sets the folder settings from Company's current row, each with a
// trailing delimiter (see FolderSettings()); DirectorioBase is cleared and
// DirectorioPrograma becomes InstallationFolder().
void LoadCompanyDirectories(TTarvelTable& Company);

// The address line table of CompanyHeader() from FE_DIRECCION1.
void LoadAddressLines(TTarvelTable& Company);
// LoadAddressLines, then the report header texts (cut to 255 characters).
void LoadCompanyHeader(TTarvelTable& Company);

// When Folder is not empty and Folder + "\SEmpresas.Dat" exists: compares
// the nine header fields (FE_DIRECCION1, FE_TELEFONO, FE_TELEFAX,
// FE_REPRESENTANTE, FE_RIF, FE_NIT, FE_EMAIL, FE_WEBSITE, FE_LOGOREPORTE)
// and the sizes of the two FE_LOGO BLOBs of the company row and of the
// shared row; copies the fields (any difference copies all nine) and the
// logo (shown in Imager first, saved from it) and posts the row only when
// something differs, then reloads the header texts. Both tables are closed
// afterwards, also on failure. Engine errors propagate.
void SyncSharedCompanyHeader(TSistemaFiles& Files, ILogoControl& Imager, const std::string& Folder);

}  // namespace tarvel::shell
