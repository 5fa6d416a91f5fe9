#pragma once
// The export writers of a report library's listing (output mode 2 + n):
//   n = 0 "Ascii"                fixed-column text             ".TXT"
//   n = 1 "Documento"            RTF                           ".Doc"
//   n = 2 "Excel"                SpreadsheetML 2003 (XML)      ".Xml"
//   n = 3 "Html"                 HTML table                    ".Html"
//   n = 4 "Pdf"                  PDF (the band layout)         ".Pdf"
//   n = 5 "k7 Visor"             that PDF, in the local folder ".MTF"
//   n = 6 "Texto - Solo Datos"   TAB-separated rows            ".TXT"
// Text is Windows-1252 with CR LF line ends. The XML and HTML files carry
// characters outside ASCII as character references, so their bytes are
// the same in Windows-1252 and in the UTF-8 their parsers assume.
//
// Threads: any (pure functions).

#include <string>

#include "platform/suite/ReportListing.h"

namespace tarvel::suite {

enum TExportFormat {
  efAscii = 0, efDocumento = 1, efExcel = 2, efHtml = 3, efPdf = 4, efVisor = 5, efSoloDatos = 6,
  efCount = 7
};

// The extension a name without one gets (format 5: ".MTF").
const char* ExportExtension(int Format);

// The file bytes of formats 0, 1, 2, 3 and 6. Throws std::runtime_error
// for text without a Windows-1252 form (formats 0, 1 and 6).
std::string ExportText(const TReportListing& Listing, int Format);

std::string FixedColumnText(const TReportListing& Listing);
std::string RtfText(const TReportListing& Listing);
std::string SpreadsheetMLText(const TReportListing& Listing);
std::string HtmlText(const TReportListing& Listing);
std::string TabSeparatedText(const TReportListing& Listing);

}  // namespace tarvel::suite
