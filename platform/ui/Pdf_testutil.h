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
// Tests compare the words and numbers of a PDF's text, not the blanks
// between them: how many blanks pdftotext puts between two texts depends
// on where the layout happened to place them. Words(Text) is Text with
// every run of white space (blanks, tabs, line ends) as one blank, trimmed;
// HasWords says whether Want stands in Text, white space compared that
// way.
QString Words(const QString& text);
bool HasWords(const QString& text, const QString& want);
// The message a test gives when it skips for want of the tool.
inline constexpr const char* kNoPdfToText = "pdftotext (Debian package poppler-utils) is missing: PDF text not checked";

}  // namespace tarvel::ui::testing
