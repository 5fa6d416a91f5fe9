#pragma once
// Reading a PDF file back in tests through poppler's pdftotext.

#include <QString>
#include <optional>

namespace tarvel::ui::testing {

// True when pdftotext can be run (tests skip their PDF checks otherwise,
// saying so).
bool HavePdfToText();
// The text of Path's pages (pdftotext -layout when Layout; pages separated
// by form feeds); nullopt when the tool is missing or fails.
std::optional<QString> PdfText(const QString& path, bool layout = false);
// pdftotext -bbox: the XHTML with every word's box.
std::optional<QString> PdfWordBoxes(const QString& path);
// The message a test gives when it skips for want of the tool.
inline constexpr const char* kNoPdfToText = "pdftotext (Debian package poppler-utils) is missing: PDF text not checked";

}  // namespace tarvel::ui::testing
