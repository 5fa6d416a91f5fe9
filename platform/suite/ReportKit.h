#pragma once
// The kit the report library stand-ins are built on: reading the common
// part of their parameter block, laying a listing out on the band layer
// with the report margins files, and running it in the output mode the
// program asks for:
//   0      preview; its print button only when the user may print
//          (byte 4357);
//   1      the current printer; the printer chooser first only when the
//          user may choose the printer (byte 4358);
//   2 + n  export in format n (ReportExport.h) to the block's export name
//          (slot 7175) in the reports folder (slot 2560); format 5
//          ("k7 Visor", the PDF) to the local folder (slot 2304) with
//          ".MTF". A name without an extension gets the format's. A name
//          with a folder part (or "." / "..") is refused.
// Folder slots are path texts (PathText.h) as the program keeps them.
//
// A library's RunReport must let no exception out: RunListingReport shows
// any failure in an error dialog and returns.
//
// Threads: main thread only.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/suite/MarginsFile.h"
#include "platform/suite/ReportListing.h"
#include "platform/ui/PrintErrors.h"

namespace tarvel::ui {
class TQuickRep;
}

namespace tarvel::suite {

// The common part of a block as a library reads it (UTF-8 texts).
struct TReportBlock {
  std::string DirectorioBase, DirectorioDatos, DirectorioTablasHistoria, PrefijoHistoria, DirectorioLocal,
      DirectorioReportes, SufijoTabla;
  bool ForcePreview = false, MayPrint = false, MayChoosePrinter = false;
  std::string MonedaDefecto;
  std::string NombreEmpresa, Direccion1, Direccion2, Telefonos, Representante;
  std::string EtiquetaIdentidad1, EtiquetaIdentidad2, Rif, Nit;
  std::string ExportName;
  bool BoldEncabezados = false;
  int DecimalesCantidad = 2, DecimalesDefecto = 2;
  std::string CodigoUsuario, NombreUsuario;
  std::string Title;  // 7953
  std::string FechaTrabajo, FormatoFecha;
};
TReportBlock ReadReportBlock(const std::uint8_t* Block);

// The company header lines of a listing: name, address lines, telephones,
// and the fiscal identities with their labels (empty ones left out).
std::vector<std::string> CompanyLines(const TReportBlock& Block);

// The listing laid out on a band report with Margins (inches, points, the
// font and the logo's visibility). Its rows are read as the report is laid
// out, so Listing must outlive the report.
std::unique_ptr<ui::TQuickRep> BuildListingReport(const TReportListing& Listing, const TMarginsValues& Margins);

// A name with a folder part.
class EExportName : public ui::EPrintError {
 public:
  explicit EExportName(const std::string& UserText) : ui::EPrintError(UserText) {}
};
inline constexpr const char* kExportNameRefused = "El nombre del archivo de exportación no es válido: ";

// The path text an export in Format goes to. Throws EExportName.
std::string ExportPathText(const TReportBlock& Block, int Format);

struct TListingRun {
  int Mode = 0;
  int Group = 0;                        // the report group of the margins files
  std::string Metrics = "Metrics\\";    // the Metrics folder path text
  QWidget* Owner = nullptr;             // the program's main window
};

// Runs Listing as the block and Run say. Throws what fails (the export
// name, a file that cannot be written, a printer that cannot start).
void RunListing(const TReportListing& Listing, const TReportBlock& Block, const TListingRun& Run);

// RunListing with every failure shown in an error dialog (for RunReport).
void RunListingReport(const TReportListing& Listing, const TReportBlock& Block, const TListingRun& Run);

// Shows a library's failure in an error dialog (never throws).
void ShowReportError(const std::string& Text) noexcept;

// The preview window's object name and its buttons' ("B_Imprimir",
// "B_Cerrar", "B_Primera", "B_Anterior", "B_Siguiente", "B_Ultima"), for
// tests.
inline constexpr const char* kListingPreviewName = "ListingPreview";
inline constexpr const char* kListingPrinterChooserName = "ListingPrinterChooser";

}  // namespace tarvel::suite
