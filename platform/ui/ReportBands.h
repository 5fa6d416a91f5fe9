#pragma once
// The band-report layer: the program's own printouts (and the report
// libraries' listings) are reports built in code from bands and printable
// elements, laid out into pages, then painted on a printer, a PDF file or
// into page pictures for a preview.
//
// Units. Element and band geometry is in report pixels: 96 to the inch, the
// screen pixels the printouts are designed in (a band of height 24 is a
// quarter of an inch). Paper and margins are in millimetres. MmToPx and
// PxToMm convert. Fonts keep their point size; text is measured and drawn
// at 96 report pixels to the inch whatever the device, so a page looks the
// same on the screen, a printer and a PDF file. A font's family name (the
// layouts' Windows names, "Arial" by default) is resolved to one of the
// fixed families of ReportFonts.h when text is measured and laid out, so a
// page is also the same on every machine.
//
// The run of a report (Prepare):
//   1. BeforePrint(report, PrintReport); false stops with no pages.
//   2. Page 1 starts: OnStartPage, the title band (first page only), the
//      page header and the column header bands.
//   3. Records: while NeedData says there is more data (OnNeedData; without
//      it, RecordCount records are walked with RecordNo set to each):
//        - group bands: for each group header, its key (GroupKey) is read;
//          when a group's key changed, the footers of that group and every
//          inner group are printed (innermost first), then the headers of
//          that group and every inner group;
//        - the detail band.
//      After the last record: the open groups' footers, then the summary.
//   4. The page footer ends every page.
//   A band prints through BeforePrint(band, PrintBand): the handler may
//   change the band's height and its elements' texts and sizes, or refuse
//   the band. An element's OnPrint(element, Text) may change the text it
//   prints. What a band prints is copied into the page at that moment, so
//   later changes to the elements do not alter laid-out pages.
//   A band that does not fit above the page footer goes to a new page (a
//   band taller than the whole page is cut at the page's end).
//   Every page is laid out before anything is painted, so PageCount is
//   real; the page number and page count are put in when a page is painted.
//   A finished page is kept packed (TQRLaidPages) and unpacked when painted.
//
// Failures: an exception thrown by an event leaves Prepare with no pages
// and reaches the caller.
//
// Ownership: a report owns its bands, a band its elements (std::unique_ptr);
// elements are returned as plain pointers valid while the report lives.
// Threads: main thread only (fonts and images are Qt's GUI classes).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace tarvel::ui {

// Report pixels (96 to the inch) and millimetres.
inline constexpr double kReportDpi = 96.0;
inline constexpr double MmToPx(double mm) { return mm * kReportDpi / 25.4; }
inline constexpr double PxToMm(double px) { return px * 25.4 / kReportDpi; }

// Whether no unit of Text has a bit of Mask set (0xFF80: all ASCII;
// 0xFF00: all Latin-1), read four units at a time: a report's texts are
// short, and each is told for its packing and for its bytes in the file.
inline bool UnitsClear(const QString& text, std::uint16_t mask) {
  const std::uint64_t wide = mask * 0x0001000100010001ull;
  const QChar* at = text.constData();
  const QChar* end = at + text.size();
  for (; end - at >= 4; at += 4) {
    std::uint64_t four;
    std::memcpy(&four, at, sizeof four);
    if (four & wide) return false;
  }
  for (; at != end; ++at)
    if (at->unicode() & mask) return false;
  return true;
}

enum class TQRPaperSize { A4, Letter, Legal };
enum class TQROrientation { Portrait, Landscape };

// The page of a report: paper, orientation and margins (millimetres).
struct TQRPage {
  TQRPaperSize PaperSize = TQRPaperSize::Letter;
  TQROrientation Orientation = TQROrientation::Portrait;
  double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
  // The paper's width and height in millimetres, after the orientation.
  double PaperWidthMm() const;
  double PaperHeightMm() const;
  // The printable area (inside the margins) in report pixels.
  double UsableWidthPx() const { return MmToPx(PaperWidthMm() - LeftMargin - RightMargin); }
  double UsableHeightPx() const { return MmToPx(PaperHeightMm() - TopMargin - BottomMargin); }
};

enum class TQRAlignment { Left, Center, Right };

class TQRBand;
class TQuickRep;

// A printable element of a band. Left/Top are relative to the band.
class TQRElement {
 public:
  explicit TQRElement(QString name) : FName(std::move(name)) {}
  virtual ~TQRElement() = default;
  const QString& Name() const { return FName; }

  double Left = 0, Top = 0, Width = 100, Height = 17;
  bool Enabled = true;  // a disabled element prints nothing
  TQRBand* Parent() const { return FParent; }

 private:
  friend class TQRBand;
  QString FName;
  TQRBand* FParent = nullptr;
};

// A line of text. AutoSize makes Width follow the caption (measured with
// the font) each time the caption is set.
class TQRLabel : public TQRElement {
 public:
  using TQRElement::TQRElement;
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  QFont Font;  // default: the report's font (set when the label is added)
  TQRAlignment Alignment = TQRAlignment::Left;
  bool AutoSize = false;
  bool WordWrap = false;
  QColor Color = Qt::black;
  bool Frame = false;  // a thin box round the element
  // Called when the band prints; may change the text printed.
  std::function<void(TQRLabel& sender, QString& text)> OnPrint;
  // The caption's width in report pixels with Font.
  double TextWidth() const;
  double TextWidth(const QString& text) const;

 private:
  QString FCaption;
};

// A text whose value is read from a function when the band prints (a field
// of the current record, a computed total).
class TQRExpr : public TQRLabel {
 public:
  using TQRLabel::TQRLabel;
  std::function<QString()> Value;
  // In place of Value when set: writes the value into Text, which may hold
  // the text of an item of an earlier page (whose room is used again).
  std::function<void(QString& text)> ValueInto;
};

// The page number, the page count, "page/count" or the print date and time.
class TQRSysData : public TQRLabel {
 public:
  enum TData { qrsPageNumber, qrsPageCount, qrsPageOfCount, qrsDateTime, qrsDate, qrsTime };
  using TQRLabel::TQRLabel;
  TData Data = qrsPageNumber;
  QString Text;  // put before the value ("Pág : ")
};

// Several lines of text, one under the other (a memo field's lines).
class TQRMemo : public TQRLabel {
 public:
  using TQRLabel::TQRLabel;
  QStringList Lines;
};

// A line or a box.
class TQRShape : public TQRElement {
 public:
  enum TShape { qrsRectangle, qrsHorLine, qrsVertLine };
  using TQRElement::TQRElement;
  TShape Shape = qrsRectangle;
  double PenWidth = 1;  // report pixels
  QColor PenColor = Qt::black;
  QColor BrushColor;  // invalid: not filled
};

// A picture (the company logo).
class TQRImage : public TQRElement {
 public:
  using TQRElement::TQRElement;
  QImage Picture;
  bool Stretch = false;  // else drawn at its size, cut to the element
  bool Visible = true;
};

enum class TQRBandType {
  rbTitle, rbPageHeader, rbColumnHeader, rbDetail,
  rbGroupHeader, rbGroupFooter, rbSummary, rbPageFooter
};

class TQRBand {
 public:
  TQRBand(TQuickRep& report, QString name, TQRBandType type);
  const QString& Name() const { return FName; }
  TQRBandType BandType() const { return FType; }
  TQuickRep& Report() const { return FReport; }

  double Height = 24;
  bool Enabled = true;
  // A group header's key: the group changes when it changes.
  std::function<QString()> GroupKey;
  // A group header's footer band (printed when the group ends).
  TQRBand* FooterBand = nullptr;
  // Called before the band prints; may set PrintBand to false.
  std::function<void(TQRBand& sender, bool& PrintBand)> BeforePrint;
  // Called after the band printed (totals are summed here).
  std::function<void(TQRBand& sender)> AfterPrint;

  // Adds an element of class T named Name (the report's font for text).
  template <class T>
  T* Add(const QString& name, double left, double top, double width, double height) {
    auto e = std::make_unique<T>(name);
    e->Left = left, e->Top = top, e->Width = width, e->Height = height;
    T* raw = e.get();
    Adopt(std::move(e));
    return raw;
  }
  const std::vector<std::unique_ptr<TQRElement>>& Elements() const { return FElements; }
  // The element named Name (nullptr when none).
  TQRElement* Find(const QString& name) const;

 private:
  void Adopt(std::unique_ptr<TQRElement> element);
  TQuickRep& FReport;
  QString FName;
  TQRBandType FType;
  std::vector<std::unique_ptr<TQRElement>> FElements;
};

// One drawing step of a laid-out page, in report pixels from the page's
// printable origin (the top-left margin corner).
struct TQRPageItem {
  enum TKind { piText, piMemo, piLine, piRect, piImage } Kind = piText;
  QRectF Box;
  QString Text;        // Text; the memo's lines joined with '\n'
  int FontIndex = -1;  // into the report's laid-out fonts (ItemFont)
  TQRAlignment Alignment = TQRAlignment::Left;
  bool WordWrap = false;
  bool Frame = false;
  QColor Color = Qt::black;
  double PenWidth = 1;
  QColor BrushColor;
  int ImageIndex = -1;  // into the report's laid-out pictures
  int SysData = -1;     // a TQRSysData::TData resolved at paint time
  QString SysText;
};

struct TQRLaidPage {
  std::vector<TQRPageItem> Items;
};

// The laid-out pages of a report, 0-based. A finished page is kept packed
// (its items written one after the other and, past the first
// RawKeptBytes() of a report's pages, compressed), so that a report of
// thousands of pages holds a few kilobytes a page rather than its items,
// and a report of a few hundred pages spends nothing on compressing them;
// a page asked for is unpacked. The last few pages unpacked are kept, so a
// page's reference stays valid until several other pages were asked for
// (and until the report is prepared again).
class TQRLaidPages {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TQRLaidPage;
    using difference_type = std::ptrdiff_t;
    using pointer = const TQRLaidPage*;
    using reference = const TQRLaidPage&;
    const_iterator() = default;
    const_iterator(const TQRLaidPages* pages, std::size_t at) : FPages(pages), FAt(at) {}
    reference operator*() const { return (*FPages)[FAt]; }
    pointer operator->() const { return &(*FPages)[FAt]; }
    const_iterator& operator++() { ++FAt; return *this; }
    const_iterator operator++(int) { const_iterator was = *this; ++FAt; return was; }
    bool operator==(const const_iterator& o) const { return FAt == o.FAt; }
    bool operator!=(const const_iterator& o) const { return FAt != o.FAt; }

   private:
    const TQRLaidPages* FPages = nullptr;
    std::size_t FAt = 0;
  };

  std::size_t size() const { return FPacked.size(); }
  bool empty() const { return FPacked.empty(); }
  // Page Index (0-based; throws std::out_of_range outside the pages).
  const TQRLaidPage& operator[](std::size_t index) const;
  const TQRLaidPage& front() const { return (*this)[0]; }
  const TQRLaidPage& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  // The bytes the packed pages hold.
  std::size_t PackedBytes() const { return FPackedBytes; }

  // How many unpacked pages are kept.
  static constexpr std::size_t kUnpackedKept = 8;
  // The bytes of a report's packed pages kept uncompressed unless told
  // otherwise; the pages packed after them are compressed.
  static constexpr std::size_t kRawKeptBytes = std::size_t{4} << 20;

  explicit TQRLaidPages(std::size_t rawKeptBytes = kRawKeptBytes) : FRawKeptBytes(rawKeptBytes) {}
  // The bytes of packed pages these pages keep uncompressed.
  std::size_t RawKeptBytes() const { return FRawKeptBytes; }

 private:
  friend class TQuickRep;
  friend class TQRLayout;
  void Clear();
  void Add(const TQRLaidPage& page);
  // Packed (compressed or not) into Page, whose items are used again.
  void Unpack(const std::string& packed, bool compressed, TQRLaidPage& page) const;
  std::size_t FRawKeptBytes;
  std::vector<std::string> FPacked;
  std::vector<bool> FCompressed;  // by page
  std::size_t FPackedBytes = 0;
  std::size_t FRawBytes = 0;  // of the pages kept uncompressed
  std::string FScratch;  // the page being packed, reused
  mutable std::deque<std::pair<std::size_t, std::unique_ptr<TQRLaidPage>>> FUnpacked;
};

class TQuickRep {
 public:
  // RawKeptBytes: the bytes of packed pages kept uncompressed (TQRLaidPages).
  explicit TQuickRep(QString name = QStringLiteral("QuickRep1"),
                     std::size_t rawKeptBytes = TQRLaidPages::kRawKeptBytes);
  ~TQuickRep();
  TQuickRep(const TQuickRep&) = delete;
  TQuickRep& operator=(const TQuickRep&) = delete;

  const QString& Name() const { return FName; }
  TQRPage Page;
  QFont Font;        // the font new text elements take (Arial 10 by default)
  QString ReportTitle;  // the title a printer job or PDF carries
  int Tag = 0;       // a print set-up dialog sets it non-zero to stop a print

  TQRBand* AddBand(const QString& name, TQRBandType type);
  const std::vector<std::unique_ptr<TQRBand>>& Bands() const { return FBands; }
  TQRBand* FindBand(const QString& name) const;
  // Any element of any band by name (nullptr when none).
  TQRElement* FindElement(const QString& name) const;

  // The data walk: with OnNeedData, records go on while it leaves MoreData
  // true; otherwise RecordCount records, RecordNo 0-based.
  std::function<void(TQuickRep& sender, bool& MoreData)> OnNeedData;
  long long RecordCount = 0;
  long long RecordNo() const { return FRecordNo; }

  std::function<void(TQuickRep& sender, bool& PrintReport)> BeforePrint;
  std::function<void(TQuickRep& sender)> OnStartPage;
  std::function<void(TQuickRep& sender)> OnEndPage;
  std::function<void(TQuickRep& sender)> AfterPrint;
  // The preview request (Preview calls it; without it Preview does nothing
  // but lay the pages out).
  std::function<void(TQuickRep& sender)> OnPreview;
  // Reports progress of a print: (pages done, page count).
  std::function<void(int done, int count)> OnProgress;

  // Lays every page out (runs the events). Throws what an event throws.
  void Prepare();
  bool Prepared() const { return FPrepared; }
  // The pages laid out (while laying out, the page being laid out counts).
  int PageCount() const { return static_cast<int>(FPages.size()) + (FLaying ? 1 : 0); }
  // The current page while laying out (1-based), the page count after.
  int PageNumber() const { return FPageNumber; }
  // The finished pages.
  const TQRLaidPages& Pages() const { return FPages; }
  // Whether every text laid out has a Windows-1252 form (page numbers,
  // counts and dates put in) and none is word-wrapped.
  bool SingleByteTexts() const { return FSingleByteTexts; }
  // The date and time the report was prepared (printed by TQRSysData).
  double PrintDateTime() const { return FPrintDateTime; }

  // Prepares (when not yet) and calls OnPreview.
  void Preview();
  // Prepares (when not yet) and paints every page on Printer, in the
  // report's paper and orientation. Throws std::runtime_error when the
  // printer cannot start.
  void Print(QPrinter& printer);
  // Prepares (when not yet) and writes the pages as a PDF file.
  void ExportToPdf(const QString& path);
  // Paints laid-out page Page (1-based) at Zoom percent into a picture
  // (white paper, margins included).
  QImage RenderPage(int page, double zoom = 100) const;
  // The paper in screen pixels at Zoom percent.
  QSizeF PaperSizePx(double zoom = 100) const;
  // Paints page Page with Painter, whose coordinates are report pixels
  // with (0,0) at the paper's top-left corner.
  void PaintPage(QPainter& painter, int page) const;
  // The text Item prints on page Page (page number, count and date put in).
  QString ItemText(const TQRPageItem& item, int page) const;
  // The font of a laid-out text item (sized in report pixels).
  const QFont& ItemFont(const TQRPageItem& item) const { return FFonts[item.FontIndex]; }
  // The pictures laid-out items refer to (TQRPageItem::ImageIndex).
  const std::vector<QImage>& Images() const { return FImages; }

 private:
  friend class TQRLayout;
  void PaintAll(QPagedPaintDevice& device, QPainter& painter);

  QString FName;
  std::vector<std::unique_ptr<TQRBand>> FBands;
  TQRLaidPages FPages;
  TQRLaidPage FLaidPage;  // the page being laid out
  bool FLaying = false;
  bool FSingleByteTexts = true;
  std::vector<QImage> FImages;
  std::vector<QFont> FFonts;
  bool FPrepared = false;
  int FPageNumber = 0;
  long long FRecordNo = 0;
  double FPrintDateTime = 0;
};

}  // namespace tarvel::ui
