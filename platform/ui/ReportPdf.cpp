#include "platform/ui/ReportPdf.h"

#include <zlib.h>

#include <QFile>
#include <QFontMetricsF>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/ui/PrintErrors.h"
#include "platform/ui/ReportBands.h"

// The file written (PDF 1.4):
//   1 catalog, 2 page tree, 3 information (title, creator),
//   4..7 the fonts F1 Helvetica, F2 Helvetica-Bold, F3 Helvetica-Oblique,
//        F4 Helvetica-BoldOblique (WinAnsiEncoding, /Widths 32..255),
//   8.. one image XObject per picture (RGB, Flate),
//   then per page its page object and its content stream (Flate).
// Page content works in report pixels with y downwards: it starts with
// "0.75 0 0 -0.75 0 H cm" (96 pixels to 72 points, flipped); text puts
// the flip back with its text matrix. The texts that follow one another
// share one text object: the font is set when it changes, the first line
// is placed with its matrix and the next ones by their offsets from the
// line before (exact, in hundredths), so that a row of a listing costs
// its texts and little more to write and to compress.

namespace tarvel::ui {

namespace {

// A number with at most two decimals, trailing zeros dropped, put after
// Out (written whole into a buffer first: a content stream puts several
// numbers a line).
void AppendNum(std::string& out, double v);

// A number given in hundredths, written as AppendNum writes it at To
// (room for 24 bytes); returns the end of what was written.
char* PutHundredths(char* to, long long h) {
  char text[24];
  char* end = text + sizeof text;
  char* at = end;
  const bool negative = h < 0;
  if (negative) h = -h;
  const int d = static_cast<int>(h % 100);
  if (d) {
    if (d % 10) *--at = static_cast<char>('0' + d % 10);
    *--at = static_cast<char>('0' + d / 10);
    *--at = '.';
  }
  long long whole = h / 100;
  do {
    *--at = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (negative) *--at = '-';
  const auto n = static_cast<std::size_t>(end - at);
  std::memcpy(to, at, n);
  return to + n;
}

void AppendHundredths(std::string& out, long long h) {
  char text[24];
  out.append(text, static_cast<std::size_t>(PutHundredths(text, h) - text));
}

void AppendNum(std::string& out, double v) { AppendHundredths(out, RoundHalfAway(v * 100)); }

std::string Num(double v) {
  std::string s;
  AppendNum(s, v);
  return s;
}

// The streams' compression, one zlib stream for the whole file (reset for
// each stream: the same bytes as a stream made for each). A page's content
// is some kilobytes: a hash table of an eighth of zlib's usual size (which
// each reset clears) finds its repeats as well.
class TDeflater {
 public:
  TDeflater() {
    if (deflateInit2(&FStream, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("PDF stream could not be compressed");
  }
  ~TDeflater() { deflateEnd(&FStream); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
  // Data compressed, valid until the next call (the output buffer is
  // kept from stream to stream).
  std::string_view Deflate(const std::string& data) {
    if (deflateReset(&FStream) != Z_OK) throw std::runtime_error("PDF stream could not be compressed");
    const std::size_t bound = deflateBound(&FStream, static_cast<uLong>(data.size()));
    if (FOut.size() < bound) FOut.resize(bound);
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    FStream.avail_in = static_cast<uInt>(data.size());
    FStream.next_out = reinterpret_cast<Bytef*>(FOut.data());
    FStream.avail_out = static_cast<uInt>(bound);
    if (deflate(&FStream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("PDF stream could not be compressed");
    return std::string_view(FOut.data(), FStream.total_out);
  }

 private:
  static constexpr int kMemLevel = 5;  // zlib's default: 8
  z_stream FStream{};
  std::string FOut;
};

// Whether Text holds a parenthesis or a backslash (which a literal
// escapes), read eight bytes at a time: a byte equal to one of them is a
// zero byte of the word XORed with it.
bool NeedsEscapes(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto hasZeroByte = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  const char* at = text.data();
  const char* end = at + text.size();
  auto anyOf = [&](const char* from) {
    std::uint64_t eight;
    std::memcpy(&eight, from, sizeof eight);
    return hasZeroByte(eight ^ ('(' * kOnes)) || hasZeroByte(eight ^ (')' * kOnes)) ||
           hasZeroByte(eight ^ ('\\' * kOnes));
  };
  if (text.size() >= 8) {
    for (; end - at >= 8; at += 8)
      if (anyOf(at)) return true;
    // The bytes after the last whole eight: the last eight, read again in part.
    return at != end && anyOf(end - 8);
  }
  for (; at != end; ++at)
    if (*at == '(' || *at == ')' || *at == '\\') return true;
  return false;
}

// Cp1252 as a PDF literal string at To (room for twice its bytes and
// two); returns the end of what was written.
char* PutLiteral(char* to, std::string_view cp1252) {
  *to++ = '(';
  if (!NeedsEscapes(cp1252)) {
    // Most texts: copied whole.
    std::memcpy(to, cp1252.data(), cp1252.size());
    to += cp1252.size();
  } else {
    for (char c : cp1252) {
      if (c == '(' || c == ')' || c == '\\') *to++ = '\\';
      *to++ = c;
    }
  }
  *to++ = ')';
  return to;
}

void AppendLiteral(std::string& out, std::string_view cp1252) {
  const std::size_t at = out.size();
  out.resize(at + 2 * cp1252.size() + 2);
  out.resize(static_cast<std::size_t>(PutLiteral(out.data() + at, cp1252) - out.data()));
}

char* Put(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

std::string Literal(const std::string& cp1252) {
  std::string out;
  AppendLiteral(out, cp1252);
  return out;
}

// Text's Windows-1252 bytes into Bytes (plain ASCII and the Latin-1
// letters and signs from U+00A0, which Windows-1252 holds at the same
// codes, copied as they are).
void Cp1252Bytes(const QString& text, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(text.size()));
  char* to = bytes.data();
  if (UnitsClear(text, 0xFF80)) {
    // Most texts: each unit is its byte.
    for (QChar c : text) *to++ = static_cast<char>(c.unicode());
    return;
  }
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x80 && (u < 0xA0 || u > 0xFF)) {
      bytes.clear();
      os::Utf8ToCp1252(text.toStdString(), bytes);
      return;
    }
    *to++ = static_cast<char>(u);
  }
}

std::string Color(const QColor& c, const char* op) {
  return Num(c.redF()) + " " + Num(c.greenF()) + " " + Num(c.blueF()) + " " + op + "\n";
}

// Whether two colours are the same (the same bits told at once; Qt's
// comparison otherwise).
bool SameColor(const QColor& a, const QColor& b) { return std::memcmp(&a, &b, sizeof a) == 0 || a == b; }

int FontIndex(const QFont& f) { return (f.bold() ? 1 : 0) + (f.italic() ? 2 : 0); }

// Writes the objects to the file as they come, keeping their offsets for
// the cross-reference table.
class TWriter {
 public:
  explicit TWriter(const QString& path) : FFile(path), FPath(path) {
    // A file that cannot be written is reported at the end, after every
    // page went through (and its progress was told), as before.
    FFailed = !FFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  }
  void Object(int number, const std::string& body) {
    Begin(number);
    Write(body);
    Write("\nendobj\n");
  }
  void Stream(int number, const std::string& dict, const std::string& data) {
    const std::string_view z = FDeflater.Deflate(data);
    Begin(number);
    Write("<< " + dict + " /Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n");
    Write(z);
    Write("\nendstream\nendobj\n");
  }
  void Finish() {
    const std::size_t xref = FSize;
    std::string tail = "xref\n0 " + std::to_string(FOffsets.size()) + "\n0000000000 65535 f \n";
    char line[24];
    for (std::size_t i = 1; i < FOffsets.size(); ++i) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", FOffsets[i]);
      tail += line;
    }
    tail += "trailer\n<< /Size " + std::to_string(FOffsets.size()) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    Write(tail);
    if (FFailed || !FFile.flush()) Fail();
    FFile.close();
  }

 private:
  // Object Number starts here.
  void Begin(int number) {
    if (static_cast<int>(FOffsets.size()) <= number) FOffsets.resize(number + 1, 0);
    FOffsets[number] = FSize;
    Write(std::to_string(number) + " 0 obj\n");
  }
  void Write(std::string_view bytes) {
    if (FFailed) {
      FSize += bytes.size();
      return;
    }
    if (FFile.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) Fail();
    FSize += bytes.size();
  }
  [[noreturn]] void Fail() {
    throw EPrintError("No se puede grabar el archivo PDF " + FPath.toStdString() + ".", FFile.errorString().toStdString());
  }
  TDeflater FDeflater;
  QFile FFile;
  bool FFailed = false;
  QString FPath;
  std::size_t FSize = 0;
  std::vector<std::size_t> FOffsets{0};
};

}  // namespace

bool WriteReportPdf(const TQuickRep& Report, const QString& Path) {
  const int pages = Report.PageCount();
  const double width = MmToPx(Report.Page.PaperWidthMm()), height = MmToPx(Report.Page.PaperHeightMm());
  const double left = MmToPx(Report.Page.LeftMargin), top = MmToPx(Report.Page.TopMargin);

  // A text without a Windows-1252 form (or wrapped text) leaves the file
  // to the general engine. The widths are those of the first text's font.
  if (!Report.SingleByteTexts()) return false;
  QFont base;
  bool haveBase = false;
  for (int p = 0; p < pages && !haveBase; ++p)
    for (const TQRPageItem& it : Report.Pages()[static_cast<std::size_t>(p)].Items)
      if (it.Kind == TQRPageItem::piText || it.Kind == TQRPageItem::piMemo) {
        base = Report.ItemFont(it);
        haveBase = true;
        break;
      }

  TWriter w(Path);
  const int firstImage = 8;
  const int images = static_cast<int>(Report.Images().size());
  const int firstPage = firstImage + images;
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(firstPage + 2 * p) + " 0 R ";
  w.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  std::string title;
  os::Utf8ToCp1252(Report.ReportTitle.toStdString(), title);
  w.Object(3, "<< /Title " + Literal(title) + " /Creator (Tarvel) >>");

  // The fonts, with the advance widths of the layout's font family.
  const char* names[4] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"};
  // Advance widths per 1000 pixels of size, by font form and byte: the
  // file's /Widths, and what text is measured with here.
  std::array<std::array<double, 256>, 4> advance{};
  for (int f = 0; f < 4; ++f) {
    QFont font = base;
    font.setPixelSize(1000);
    font.setBold(f & 1);
    font.setItalic(f & 2);
    QFontMetricsF fm(font);
    std::string widths;
    for (int c = 32; c <= 255; ++c) {
      const char32_t u = os::Cp1252ToUnicode(static_cast<unsigned char>(c));
      advance[f][c] = u ? fm.horizontalAdvance(QString::fromUcs4(&u, 1)) : 0;
      widths += Num(advance[f][c]) + " ";
    }
    w.Object(4 + f, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + names[f] +
                        " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 /Widths [" + widths + "] >>");
  }
  for (int i = 0; i < images; ++i) {
    const QImage img = Report.Images()[i].convertToFormat(QImage::Format_RGB888);
    std::string rgb;
    rgb.reserve(static_cast<std::size_t>(img.width()) * img.height() * 3);
    for (int y = 0; y < img.height(); ++y)
      rgb.append(reinterpret_cast<const char*>(img.constScanLine(y)), static_cast<std::size_t>(img.width()) * 3);
    w.Stream(firstImage + i,
             "/Type /XObject /Subtype /Image /Width " + std::to_string(img.width()) + " /Height " +
                 std::to_string(img.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
             rgb);
  }
  std::string resources = "/Font << /F1 4 0 R /F2 5 0 R /F3 6 0 R /F4 7 0 R >>";
  if (images) {
    resources += " /XObject <<";
    for (int i = 0; i < images; ++i) resources += " /Im" + std::to_string(i) + " " + std::to_string(firstImage + i) + " 0 R";
    resources += " >>";
  }

  std::string content;
  std::string bytes;  // an item's text, reused
  std::string piece;  // a text line, reused
  std::vector<std::string_view> lines;
  std::vector<double> widths;  // of the lines
  // A laid-out font's metrics, form and size, read once for the whole
  // report (each read of a font's metrics goes through Qt's font cache).
  struct TFontFacts {
    bool Read = false;
    double Ascent = 0, LineHeight = 0;
    int Form = 0, PixelSize = 0;
  };
  std::vector<TFontFacts> fonts;
  for (int p = 0; p < pages; ++p) {
    content.clear();
    content += "0.75 0 0 -0.75 0 " + Num(height * 0.75) + " cm\n1 0 0 1 " + Num(left) + " " + Num(top) + " cm\n";
    QColor fill(Qt::black);
    content += "0 0 0 rg\n";
    // The font last set with its metrics, form and size.
    int font = -1;
    double ascent = 0, lineHeight = 0;
    int form = 0, pixelSize = 0;
    // The text object open, the font it shows (form and size; -1: none
    // set) and where its last line starts, in hundredths of a pixel.
    bool inText = false;
    int shownForm = -1, shownSize = -1;
    bool placed = false;
    long long lineX = 0, lineY = 0;
    auto endText = [&] {
      if (!inText) return;
      content += "ET\n";
      inText = false;
    };
    const auto& items = Report.Pages()[static_cast<std::size_t>(p)].Items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TQRPageItem& it = items[i];
      const QRectF& b = it.Box;
      switch (it.Kind) {
        case TQRPageItem::piLine:
        case TQRPageItem::piRect:
          endText();
          content += "q " + Color(it.Color, "RG") + Num(it.PenWidth) + " w\n";
          if (it.Kind == TQRPageItem::piLine) {
            content += Num(b.left()) + " " + Num(b.top()) + " m " + Num(b.right()) + " " + Num(b.bottom()) + " l S Q\n";
          } else {
            const bool filled = it.BrushColor.isValid();
            if (filled) content += Color(it.BrushColor, "rg");
            content += Num(b.left()) + " " + Num(b.top()) + " " + Num(b.width()) + " " + Num(b.height()) +
                       (filled ? " re B Q\n" : " re S Q\n");
          }
          break;
        case TQRPageItem::piImage:
          endText();
          if (it.ImageIndex >= 0 && it.ImageIndex < images)
            content += "q " + Num(b.width()) + " 0 0 " + Num(-b.height()) + " " + Num(b.left()) + " " + Num(b.bottom()) +
                       " cm /Im" + std::to_string(it.ImageIndex) + " Do Q\n";
          break;
        case TQRPageItem::piText:
        case TQRPageItem::piMemo: {
          if (it.FontIndex != font) {
            font = it.FontIndex;
            if (static_cast<std::size_t>(font) >= fonts.size()) fonts.resize(static_cast<std::size_t>(font) + 1);
            TFontFacts& facts = fonts[static_cast<std::size_t>(font)];
            if (!facts.Read) {
              const QFont& itemFont = Report.ItemFont(it);
              const QFontMetricsF fm(itemFont);
              facts = {true, fm.ascent(), fm.height(), FontIndex(itemFont), itemFont.pixelSize()};
            }
            ascent = facts.Ascent;
            lineHeight = facts.LineHeight;
            form = facts.Form;
            pixelSize = facts.PixelSize;
          }
          if (!SameColor(it.Color, fill)) {
            endText();
            fill = it.Color;
            content += Color(fill, "rg");
          }
          if (it.Frame) {
            endText();
            content += "q 1 w " + Num(b.left()) + " " + Num(b.top()) + " " + Num(b.width()) + " " + Num(b.height()) +
                       " re S Q\n";
          }
          Cp1252Bytes(it.SysData < 0 ? it.Text : Report.ItemText(it, p + 1), bytes);
          lines.clear();
          {
            const std::string_view all(bytes);
            std::size_t start = 0;
            for (std::size_t n; (n = all.find('\n', start)) != std::string_view::npos; start = n + 1)
              lines.push_back(all.substr(start, n - start));
            lines.push_back(all.substr(start));
          }
          const auto& adv = advance[form];
          const double scale = pixelSize / 1000.0;
          auto measure = [&](std::string_view line) {
            double sum = 0;
            for (unsigned char c : line) sum += adv[c];
            return sum * scale;
          };
          double widest = 0;
          widths.clear();
          for (std::string_view l : lines) {
            widths.push_back(measure(l));
            widest = std::max(widest, widths.back());
          }
          const bool clip = widest > b.width() + 0.5 || lineHeight * lines.size() > b.height() + 0.5;
          // A clipped text has a text object of its own inside the clip,
          // whose font is gone with it.
          const int formBefore = shownForm, sizeBefore = shownSize;
          if (clip) {
            endText();
            content += "q " + Num(b.left()) + " " + Num(b.top()) + " " + Num(b.width() + 1) + " " +
                       Num(b.height() + 1) + " re W n\n";
          }
          for (std::size_t l = 0; l < lines.size(); ++l) {
            if (lines[l].empty()) continue;
            if (!inText) {
              content += "BT\n";
              inText = true;
              placed = false;
            }
            if (form != shownForm || pixelSize != shownSize) {
              content += "/F";
              content += static_cast<char>('1' + form);
              content += ' ';
              AppendNum(content, pixelSize);
              content += " Tf\n";
              shownForm = form;
              shownSize = pixelSize;
            }
            const double lw = widths[l];
            double x = b.left();
            if (it.Alignment == TQRAlignment::Right) x = b.right() - lw;
            if (it.Alignment == TQRAlignment::Center) x = b.left() + (b.width() - lw) / 2;
            const double y = b.top() + ascent + l * lineHeight;
            const long long hx = RoundHalfAway(x * 100), hy = RoundHalfAway(y * 100);
            // The line is written whole into Piece, then added to the
            // content at once.
            const std::size_t room = 2 * lines[l].size() + 80;
            if (piece.size() < room) piece.resize(room);
            char* to = piece.data();
            if (placed) {
              // The text line matrix is flipped: an offset down the page
              // is a negative one in it.
              to = PutHundredths(to, hx - lineX);
              *to++ = ' ';
              to = PutHundredths(to, lineY - hy);
              to = Put(to, " Td ");
            } else {
              to = Put(to, "1 0 0 -1 ");
              to = PutHundredths(to, hx);
              *to++ = ' ';
              to = PutHundredths(to, hy);
              to = Put(to, " Tm ");
              placed = true;
            }
            lineX = hx;
            lineY = hy;
            to = PutLiteral(to, lines[l]);
            to = Put(to, " Tj\n");
            content.append(piece.data(), static_cast<std::size_t>(to - piece.data()));
          }
          if (clip) {
            endText();
            content += "Q\n";
            shownForm = formBefore;
            shownSize = sizeBefore;
          }
          break;
        }
      }
    }
    endText();
    const int pageObj = firstPage + 2 * p;
    w.Object(pageObj, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(width * 0.75) + " " + Num(height * 0.75) +
                          "] /Resources << " + resources + " >> /Contents " + std::to_string(pageObj + 1) + " 0 R >>");
    w.Stream(pageObj + 1, "", content);
    if (Report.OnProgress) Report.OnProgress(p + 1, pages);
  }
  w.Finish();
  return true;
}

}  // namespace tarvel::ui
