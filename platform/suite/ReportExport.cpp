/*
 * Turns a report listing into the complete text of an export file, held in memory and returned as
 * one string; ExportText picks the writer by format number. The writers pull group, data and sum
 * lines from TListingLines until Next returns false, and except for the tab-separated one they
 * first put company, title, criteria and column captions. Texts pass through Cp1252 or Rtf, which
 * throw for characters outside Windows-1252, or through Markup, which writes such characters as
 * numeric references. Most writers look up l.Columns by cell index, so a line must not have more
 * cells than the listing has columns.
 */
#include "platform/suite/ReportExport.h"

#include <stdexcept>

#include "platform/os/CodePage.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/PrintErrors.h"
#include <algorithm>

namespace tarvel::suite {

namespace {

// Throws instead of substituting a character; the exception leaves the writer before it returns,
// so the caller never gets a partial export.
std::string Cp1252(const std::string& utf8) {
  std::string out;
  if (!os::Utf8ToCp1252(utf8, out)) throw ui::EPrintError("Texto sin forma en Windows-1252: " + utf8);
  return out;
}

// Code points of a UTF-8 text (invalid bytes become U+FFFD).
std::u32string CodePoints(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length: 110 means two bytes, 1110 three, 11110
    // four. A stray continuation byte (10) gives 0.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is also replaced, and i moves by one byte only, so
    // the loop goes on with the next byte.
    if (n == 0 || i + n > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits; each further byte adds six. C3 A9 gives 3, then 3 * 64 +
    // 41 = 233, the code of é.
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// XML and HTML text: markup characters escaped, non-ASCII as references.
std::string Markup(const std::string& utf8) {
  std::string out;
  for (char32_t cp : CodePoints(utf8)) {
    switch (cp) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 forbids most control characters even as references, so they become spaces. Line
        // breaks do too, which keeps a cell on one line. Above ASCII, ñ becomes "&#241;".
        if (cp < 0x20 && cp != '\t') out += ' ';
        else if (cp < 0x80) out += static_cast<char>(cp);
        else out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
    }
  }
  return out;
}

// RTF text: control characters escaped, bytes above 127 as \'hh.
std::string Rtf(const std::string& utf8) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  // After the conversion each character is one byte, matching the code page named in the RTF
  // header: ñ is F1 and comes out as \'f1. c is unsigned so that the comparison with 0x80 and the
  // hex lookup work. Bytes below 0x20 match no branch and are dropped.
  for (unsigned char c : Cp1252(utf8)) {
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      out += "\\'";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c >= 0x20) {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Pads or cuts Text (Windows-1252 bytes) to Width, right-aligned when asked.
std::string Fit(const std::string& text, int width, bool right) {
  // Also keeps a negative width from turning into a huge size_t below.
  if (width <= 0) return "";
  const std::size_t w = static_cast<std::size_t>(width);
  std::string t = text.size() > w ? text.substr(0, w) : text;
  std::string pad(w - t.size(), ' ');
  return right ? pad + t : t + pad;
}

bool RightAligned(const TReportListing& l, std::size_t i) { return l.Columns[i].Amount; }

}  // namespace

// Unlike ExportText, gives "" for an unknown format instead of throwing. Two formats share ".TXT",
// so the extension does not identify the format.
const char* ExportExtension(int Format) {
  switch (Format) {
    case efAscii: return ".TXT";
    case efDocumento: return ".Doc";
    case efExcel: return ".Xml";
    case efHtml: return ".Html";
    case efPdf: return ".Pdf";
    case efVisor: return ".MTF";
    case efSoloDatos: return ".TXT";
    default: return "";
  }
}

std::string FixedColumnText(const TReportListing& l) {
  std::string out;
  // Ends a line after dropping the padding that Fit left at its right edge; a line of blanks
  // becomes a bare CR LF.
  auto line = [&out](const std::string& cp1252) {
    std::string t = cp1252;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    out += t + "\r\n";
  };
  for (const auto& c : l.Company) line(Cp1252(c));
  line(Cp1252(l.Title));
  for (const auto& c : l.Criteria) line(Cp1252(c));
  line("");
  std::string captions, rule;
  for (std::size_t i = 0; i < l.Columns.size(); ++i) {
    // The comma operator puts both additions under the if, so captions and rule stay in step.
    if (i) captions += ' ', rule += ' ';
    captions += Fit(Cp1252(l.Columns[i].Caption), l.Columns[i].Width, RightAligned(l, i));
    rule += std::string(static_cast<std::size_t>(std::max(0, l.Columns[i].Width)), '-');
  }
  line(captions);
  line(rule);
  TListingLines lines(l);
  for (TListingLine ln; lines.Next(ln);) {
    std::string text;
    for (std::size_t i = 0; i < ln.Cells.size(); ++i) {
      if (i) text += ' ';
      // Data rows never spill: there an empty neighbour is an empty value, and a long text is cut
      // at its own column.
      const bool spill = ln.Kind != TListingLine::Row && !l.Columns[i].Amount;
      // Captions of group and sum lines may run over the following text
      // columns.
      if (spill && !ln.Cells[i].empty()) {
        // w grows by the width of each empty text column that follows plus its separating space:
        // widths 10 and 20 give 10 + 1 + 20 = 31. That is the room the cells would have filled, so
        // later amounts stay under their captions.
        std::size_t w = static_cast<std::size_t>(l.Columns[i].Width);
        std::size_t j = i + 1;
        while (j < ln.Cells.size() && !l.Columns[j].Amount && ln.Cells[j].empty()) w += 1 + l.Columns[j++].Width;
        text += Fit(Cp1252(ln.Cells[i]), static_cast<int>(w), false);
        // j is the first column not covered; the loop's ++i then lands on it. With nothing
        // covered, i keeps its value.
        i = j - 1;
        continue;
      }
      text += Fit(Cp1252(ln.Cells[i]), l.Columns[i].Width, RightAligned(l, i));
    }
    if (ln.Kind == TListingLine::Total) line(rule);
    line(text);
  }
  return out;
}

std::string TabSeparatedText(const TReportListing& l) {
  std::string out;
  TListingLines lines(l);
  for (TListingLine ln; lines.Next(ln);) {
    // Leaves out group and sum lines, so the output is pure data with no captions either.
    if (ln.Kind != TListingLine::Row) continue;
    for (std::size_t i = 0; i < ln.Cells.size(); ++i) {
      if (i) out += '\t';
      out += Cp1252(ln.Cells[i]);
    }
    out += "\r\n";
  }
  return out;
}

std::string RtfText(const TReportListing& l) {
  // \fs counts half points, so \fs18 sets 9-point text.
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\fs18\r\n";
  for (const auto& c : l.Company) out += "\\pard " + Rtf(c) + "\\par\r\n";
  out += "\\pard\\b " + Rtf(l.Title) + "\\b0\\par\r\n";
  for (const auto& c : l.Criteria) out += "\\pard " + Rtf(c) + "\\par\r\n";
  out += "\\pard\\par\r\n";
  std::string cells;
  int x = 0;
  for (const auto& c : l.Columns) {
    // \cellx takes the cell's right edge, not its width, hence the running sum: widths 10 and 20
    // give 1200 and 3600. At least one character per column keeps the edges rising.
    x += std::max(1, c.Width) * 120;
    cells += "\\cellx" + std::to_string(x);
  }
  // RTF has no table object: each row repeats the full cell definition, which is why cells is
  // built once beforehand.
  auto row = [&](const std::vector<std::string>& texts, bool bold) {
    out += "\\trowd\\trgaph60" + cells + "\r\n";
    for (std::size_t i = 0; i < texts.size(); ++i)
      out += std::string("\\pard\\intbl") + (l.Columns[i].Amount ? "\\qr" : "") + (bold ? "\\b " : " ") +
             Rtf(texts[i]) + (bold ? "\\b0" : "") + "\\cell\r\n";
    out += "\\row\r\n";
  };
  std::vector<std::string> captions;
  for (const auto& c : l.Columns) captions.push_back(c.Caption);
  row(captions, true);
  TListingLines lines(l);
  // Group and sum lines come out bold, like the captions.
  for (TListingLine ln; lines.Next(ln);) row(ln.Cells, ln.Kind != TListingLine::Row);
  out += "\\pard\\par\r\n}\r\n";
  return out;
}

std::string SpreadsheetMLText(const TReportListing& l) {
  std::string out =
      "<?xml version=\"1.0\"?>\r\n"
      "<?mso-application progid=\"Excel.Sheet\"?>\r\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
      " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
      " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\r\n"
      " <Styles>\r\n"
      "  <Style ss:ID=\"Default\" ss:Name=\"Normal\"/>\r\n"
      "  <Style ss:ID=\"b\"><Font ss:Bold=\"1\"/></Style>\r\n"
      " </Styles>\r\n"
      " <Worksheet ss:Name=\"Reporte\">\r\n"
      "  <Table>\r\n";
  // Returns the cell instead of appending it, so it serves both one-cell rows and full rows. The
  // style must be an ID declared under Styles above; null leaves the attribute out.
  auto text = [](const std::string& s, const char* style = nullptr) {
    return std::string("    <Cell") + (style ? std::string(" ss:StyleID=\"") + style + "\"" : "") +
           "><Data ss:Type=\"String\">" + Markup(s) + "</Data></Cell>\r\n";
  };
  auto single = [&](const std::string& s, const char* style = nullptr) {
    out += "   <Row>\r\n" + text(s, style) + "   </Row>\r\n";
  };
  for (const auto& c : l.Company) single(c);
  single(l.Title, "b");
  for (const auto& c : l.Criteria) single(c);
  out += "   <Row/>\r\n";
  out += "   <Row>\r\n";
  for (const auto& c : l.Columns) out += text(c.Caption, "b");
  out += "   </Row>\r\n";
  // Amounts go in as numbers (plain digits with '.'), the rest as text.
  TListingLines lines(l);
  for (TListingLine ln; lines.Next(ln);) {
    out += "   <Row>\r\n";
    const bool bold = ln.Kind != TListingLine::Row;
    for (std::size_t i = 0; i < ln.Cells.size(); ++i) {
      const auto& c = l.Columns[i];
      // An empty amount goes out as a text cell, because a Number cell needs a value.
      if (c.Amount && !ln.Cells[i].empty()) {
        // The formatted cell back to plain digits: drop thousands
        // separators, decimal separator to '.'.
        const TFormatSettings& f = GetFormatSettings();
        std::string n;
        for (char ch : ln.Cells[i]) {
          // With '.' for thousands and ',' for decimals, "1.234,50" becomes "1234.50". If both
          // settings are the same character, it is kept and read as the decimal separator.
          if (ch == f.ThousandSeparator && f.ThousandSeparator != f.DecimalSeparator) continue;
          n += ch == f.DecimalSeparator ? '.' : ch;
        }
        out += std::string("    <Cell") + (bold ? " ss:StyleID=\"b\"" : "") + "><Data ss:Type=\"Number\">" + n +
               "</Data></Cell>\r\n";
      } else {
        out += text(ln.Cells[i], bold ? "b" : nullptr);
      }
    }
    out += "   </Row>\r\n";
  }
  out += "  </Table>\r\n </Worksheet>\r\n</Workbook>\r\n";
  return out;
}

std::string HtmlText(const TReportListing& l) {
  std::string out =
      "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"windows-1252\">\r\n<title>" + Markup(l.Title) +
      "</title>\r\n</head>\r\n<body>\r\n";
  for (const auto& c : l.Company) out += "<div>" + Markup(c) + "</div>\r\n";
  out += "<h3>" + Markup(l.Title) + "</h3>\r\n";
  for (const auto& c : l.Criteria) out += "<div>" + Markup(c) + "</div>\r\n";
  out += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n<tr>";
  for (const auto& c : l.Columns) out += "<th>" + Markup(c.Caption) + "</th>";
  out += "</tr>\r\n";
  TListingLines lines(l);
  for (TListingLine ln; lines.Next(ln);) {
    out += "<tr>";
    for (std::size_t i = 0; i < ln.Cells.size(); ++i) {
      // Group and sum lines use header cells, which browsers show in bold.
      const char* tag = ln.Kind == TListingLine::Row ? "td" : "th";
      out += std::string("<") + tag + (l.Columns[i].Amount ? " align=\"right\"" : "") + ">" + Markup(ln.Cells[i]) +
             "</" + tag + ">";
    }
    out += "</tr>\r\n";
  }
  out += "</table>\r\n</body>\r\n</html>\r\n";
  return out;
}

std::string ExportText(const TReportListing& l, int format) {
  switch (format) {
    case efAscii: return FixedColumnText(l);
    case efDocumento: return RtfText(l);
    case efExcel: return SpreadsheetMLText(l);
    case efHtml: return HtmlText(l);
    case efSoloDatos: return TabSeparatedText(l);
    // efPdf and efVisor have a file extension but no text writer, so they end here together with
    // unknown numbers.
    default: throw std::invalid_argument("ExportText: format " + std::to_string(format) + " is not a text format");
  }
}

}  // namespace tarvel::suite
