#include "platform/ui/ReportBands.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "platform/os/CodePage.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/ui/PrintErrors.h"
#include "platform/ui/ReportFonts.h"
#include "platform/ui/ReportPdf.h"

namespace tarvel::ui {

namespace {

// Text is measured and drawn with fonts sized in report pixels, so the
// painter's scale alone takes a page to any device, and of the family the
// font's name resolves to (ReportFonts.h), so that it lays out the same on
// every machine.
QFont PixelFont(const QFont& font) {
  QFont f = ReportFont(font);
  if (font.pointSizeF() > 0) f.setPixelSize(std::max(1, qRound(font.pointSizeF() * kReportDpi / 72.0)));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

Qt::Alignment QtAlign(TQRAlignment a) {
  switch (a) {
    case TQRAlignment::Center: return Qt::AlignHCenter;
    case TQRAlignment::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
  }
}

QPageSize::PageSizeId PageSizeId(TQRPaperSize paper) {
  switch (paper) {
    case TQRPaperSize::A4: return QPageSize::A4;
    case TQRPaperSize::Legal: return QPageSize::Legal;
    default: return QPageSize::Letter;
  }
}

// A packed page: its unpacked size (4 bytes), then its bytes, compressed
// or as they are.
// Unpacked: the item count (4 bytes), then each item: a word of which
// fields follow (a field at its default value is left out, and so are a
// side of the box and a font equal to the item before's), then the fields
// present in their order in memory (the kind and the alignment a byte
// each, other numbers and colours as they are held, texts as their length
// (a byte when under 256, else 4 bytes) and their Latin-1 bytes, or their
// UTF-16 units when a character lies beyond Latin-1); the fields a
// report's lines seldom set (colours, pen, picture, page number) are told
// by a byte of their own.
// So an unpacked item equals the item laid out, and a page of plain black
// lines is a small part of the bytes its items hold to compress and to
// read back.
static_assert(std::is_trivially_copyable_v<QColor>);

enum : std::uint16_t {
  kPackKind = 1 << 0,
  kPackText = 1 << 1,
  kPackTextWide = 1 << 2,
  kPackFont = 1 << 3,
  kPackAlignment = 1 << 4,
  kPackWordWrap = 1 << 5,
  kPackFrame = 1 << 6,
  kPackRare = 1 << 7,
  kPackSameX = 1 << 8,
  kPackSameY = 1 << 9,
  kPackSameWidth = 1 << 10,
  kPackSameHeight = 1 << 11,
  kPackShortText = 1 << 12,  // the text's length in one byte
};

enum : std::uint8_t {
  kPackColor = 1 << 0,
  kPackPen = 1 << 1,
  kPackBrush = 1 << 2,
  kPackImage = 1 << 3,
  kPackSysData = 1 << 4,
  kPackSysText = 1 << 5,
  kPackSysTextWide = 1 << 6,
};

// Whether two numbers are the same bits (a side of the box left out).
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether two colours are the same (the same bits told at once; Qt's
// comparison otherwise).
bool SameColor(const QColor& a, const QColor& b) { return std::memcmp(&a, &b, sizeof a) == 0 || a == b; }

// Whether Text is Latin-1 throughout (one byte a character when packed).
bool NarrowText(const QString& text) { return UnitsClear(text, 0xFF00); }

// Writes a page's packed bytes into Out from its start, with a plain
// store for each field: room for the most an item can take is made before
// the item (Out keeps its room from page to page), and Used() tells the
// bytes written.
class TPacker {
 public:
  explicit TPacker(std::string& out) : FOut(out) {}
  void Room(std::size_t n) {
    if (FUsed + n > FOut.size()) FOut.resize(std::max(FOut.size() * 2, FUsed + n));
  }
  template <class T>
  void Raw(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(FOut.data() + FUsed, &value, sizeof value);
    FUsed += sizeof value;
  }
  void Text(const QString& text, bool narrow, bool shortLength = false) {
    if (shortLength)
      Raw(static_cast<std::uint8_t>(text.size()));
    else
      Raw(static_cast<std::uint32_t>(text.size()));
    if (!narrow) {
      const std::size_t n = static_cast<std::size_t>(text.size()) * sizeof(QChar);
      std::memcpy(FOut.data() + FUsed, text.constData(), n);
      FUsed += n;
      return;
    }
    char* to = FOut.data() + FUsed;
    for (QChar c : text) *to++ = static_cast<char>(c.unicode());
    FUsed += static_cast<std::size_t>(text.size());
  }
  std::size_t Used() const { return FUsed; }

 private:
  std::string& FOut;
  std::size_t FUsed = 0;
};

// The most bytes an item's fields take packed besides its texts' characters.
constexpr std::size_t kItemFieldsBytes =
    sizeof(std::uint16_t) + 4 * sizeof(double) + 1 + sizeof(std::uint32_t) + sizeof(std::int32_t) + 1 + 1 +
    2 * sizeof(QColor) + sizeof(double) + 3 * sizeof(std::int32_t) + sizeof(std::uint32_t);

class TUnpacker {
 public:
  TUnpacker(const char* bytes, std::size_t size) : FAt(bytes), FEnd(bytes + size) {}
  template <class T>
  T Raw() {
    T value;
    Take(&value, sizeof value);
    return value;
  }
  // A text read into To, whose characters' room is used again when it
  // has enough (the pages unpacked one after another reuse their texts).
  void TextInto(QString& to, bool narrow, bool shortLength = false) {
    const std::uint32_t n = shortLength ? Raw<std::uint8_t>() : Raw<std::uint32_t>();
    const std::size_t unit = narrow ? 1 : sizeof(QChar);
    if (n > static_cast<std::size_t>(FEnd - FAt) / unit) throw std::runtime_error("laid-out page damaged");
    // A text of the same length held alone is written over as it is.
    if (to.size() != static_cast<qsizetype>(n) || !to.isDetached()) to.resize(static_cast<qsizetype>(n));
    QChar* chars = to.data();
    if (narrow) {
      for (std::uint32_t i = 0; i < n; ++i) chars[i] = QChar(static_cast<uchar>(FAt[i]));
      FAt += n;
      return;
    }
    Take(chars, n * sizeof(QChar));
  }
  bool AtEnd() const { return FAt == FEnd; }

 private:
  void Take(void* to, std::size_t n) {
    if (n > static_cast<std::size_t>(FEnd - FAt)) throw std::runtime_error("laid-out page damaged");
    std::memcpy(to, FAt, n);
    FAt += n;
  }
  const char* FAt;
  const char* FEnd;
};

// Whether Text has a Windows-1252 form (plain ASCII and the Latin-1
// letters and signs from U+00A0, which Windows-1252 holds at the same
// codes, need no conversion).
bool SingleByteText(const QString& text) {
  if (UnitsClear(text, 0xFF80)) return true;
  for (QChar c : text)
    if (c.unicode() >= 0x80 && (c.unicode() < 0xA0 || c.unicode() > 0xFF)) {
      std::string bytes;
      return os::Utf8ToCp1252(text.toStdString(), bytes);
    }
  return true;
}

}  // namespace

// One compression and one decompression stream for all the pages of a
// report: a stream made for each page would set up (and the allocator give
// back) its tables each time. The pages are packed as raw deflate data,
// without zlib's header and checksum: they never leave the process, and
// the checksum cost a part of each page's packing and unpacking.
struct TQRPageCodec {
  z_stream Packer{};
  z_stream Unpacker{};
  bool PackerReady = false, UnpackerReady = false;
  ~TQRPageCodec() {
    if (PackerReady) deflateEnd(&Packer);
    if (UnpackerReady) inflateEnd(&Unpacker);
  }
  // Raw compressed after Out's first Skip bytes.
  void Pack(std::string_view raw, std::string& out, std::size_t skip) {
    if (!PackerReady) {
      // A quarter of zlib's usual hash table, which each page's reset
      // clears: a page is some kilobytes.
      if (deflateInit2(&Packer, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 6, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("laid-out page could not be packed");
      PackerReady = true;
    } else if (deflateReset(&Packer) != Z_OK) {
      throw std::runtime_error("laid-out page could not be packed");
    }
    out.resize(skip + deflateBound(&Packer, static_cast<uLong>(raw.size())));
    Packer.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    Packer.avail_in = static_cast<uInt>(raw.size());
    Packer.next_out = reinterpret_cast<Bytef*>(out.data() + skip);
    Packer.avail_out = static_cast<uInt>(out.size() - skip);
    if (deflate(&Packer, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("laid-out page could not be packed");
    out.resize(skip + Packer.total_out);
  }
  // Data (Size bytes) uncompressed into Raw, whose size is what it must fill.
  void Unpack(const char* data, std::size_t size, std::string& raw) {
    if (!UnpackerReady) {
      if (inflateInit2(&Unpacker, -MAX_WBITS) != Z_OK) throw std::runtime_error("laid-out page damaged");
      UnpackerReady = true;
    } else if (inflateReset(&Unpacker) != Z_OK) {
      throw std::runtime_error("laid-out page damaged");
    }
    Unpacker.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    Unpacker.avail_in = static_cast<uInt>(size);
    Unpacker.next_out = reinterpret_cast<Bytef*>(raw.data());
    Unpacker.avail_out = static_cast<uInt>(raw.size());
    if (inflate(&Unpacker, Z_FINISH) != Z_STREAM_END || Unpacker.total_out != raw.size())
      throw std::runtime_error("laid-out page damaged");
  }
};

// Reports are laid out and painted on the main thread only: one codec.
TQRPageCodec& PageCodec() {
  static TQRPageCodec codec;
  return codec;
}

void TQRLaidPages::Clear() {
  FPacked.clear();
  FPacked.shrink_to_fit();
  FCompressed.clear();
  FPackedBytes = 0;
  FRawBytes = 0;
  FUnpacked.clear();
}

void TQRLaidPages::Add(const TQRLaidPage& page) {
  static const TQRPageItem kDefault;
  TPacker raw(FScratch);
  raw.Room(sizeof(std::uint32_t));
  raw.Raw(static_cast<std::uint32_t>(page.Items.size()));
  double box[4] = {0, 0, 0, 0};  // the item before's
  int font = kDefault.FontIndex;  // the item before's
  for (const TQRPageItem& it : page.Items) {
    const bool narrowText = NarrowText(it.Text), narrowSysText = NarrowText(it.SysText);
    const double sides[4] = {it.Box.x(), it.Box.y(), it.Box.width(), it.Box.height()};
    std::uint16_t present = 0;
    if (it.Kind != kDefault.Kind) present |= kPackKind;
    if (!it.Text.isEmpty()) present |= narrowText ? kPackText : kPackText | kPackTextWide;
    if (!it.Text.isEmpty() && it.Text.size() < 256) present |= kPackShortText;
    if (it.FontIndex != font) present |= kPackFont;
    font = it.FontIndex;
    if (it.Alignment != kDefault.Alignment) present |= kPackAlignment;
    if (it.WordWrap) present |= kPackWordWrap;
    if (it.Frame) present |= kPackFrame;
    for (int i = 0; i < 4; ++i)
      if (SameBits(sides[i], box[i])) present |= static_cast<std::uint16_t>(kPackSameX << i);
    std::uint8_t rare = 0;
    if (!SameColor(it.Color, kDefault.Color)) rare |= kPackColor;
    if (!SameBits(it.PenWidth, kDefault.PenWidth)) rare |= kPackPen;
    if (!SameColor(it.BrushColor, kDefault.BrushColor)) rare |= kPackBrush;
    if (it.ImageIndex != kDefault.ImageIndex) rare |= kPackImage;
    if (it.SysData != kDefault.SysData) rare |= kPackSysData;
    if (!it.SysText.isEmpty()) rare |= narrowSysText ? kPackSysText : kPackSysText | kPackSysTextWide;
    if (rare) present |= kPackRare;
    raw.Room(kItemFieldsBytes + (static_cast<std::size_t>(it.Text.size()) + it.SysText.size()) * sizeof(QChar));
    raw.Raw(present);
    for (int i = 0; i < 4; ++i)
      if (!(present & (kPackSameX << i))) raw.Raw(sides[i]);
    std::copy(sides, sides + 4, box);
    if (present & kPackKind) raw.Raw(static_cast<std::uint8_t>(it.Kind));
    if (present & kPackText) raw.Text(it.Text, narrowText, present & kPackShortText);
    if (present & kPackFont) raw.Raw(static_cast<std::int32_t>(it.FontIndex));
    if (present & kPackAlignment) raw.Raw(static_cast<std::uint8_t>(it.Alignment));
    if (!rare) continue;
    raw.Raw(rare);
    if (rare & kPackColor) raw.Raw(it.Color);
    if (rare & kPackPen) raw.Raw(it.PenWidth);
    if (rare & kPackBrush) raw.Raw(it.BrushColor);
    if (rare & kPackImage) raw.Raw(static_cast<std::int32_t>(it.ImageIndex));
    if (rare & kPackSysData) raw.Raw(static_cast<std::int32_t>(it.SysData));
    if (rare & kPackSysText) raw.Text(it.SysText, narrowSysText);
  }
  std::string packed;
  const std::string_view bytes(FScratch.data(), raw.Used());
  const auto rawSize = static_cast<std::uint32_t>(bytes.size());
  const bool compress = FRawBytes + bytes.size() > FRawKeptBytes;
  if (compress) {
    PageCodec().Pack(bytes, packed, sizeof rawSize);
  } else {
    packed.reserve(sizeof rawSize + bytes.size());
    packed.resize(sizeof rawSize);
    packed += bytes;
    FRawBytes += bytes.size();
  }
  std::memcpy(packed.data(), &rawSize, sizeof rawSize);
  packed.shrink_to_fit();
  FPackedBytes += packed.size();
  FPacked.push_back(std::move(packed));
  FCompressed.push_back(compress);
}

const TQRLaidPage& TQRLaidPages::operator[](std::size_t index) const {
  if (index >= FPacked.size()) throw std::out_of_range("no such laid-out page");
  for (const auto& [at, page] : FUnpacked)
    if (at == index) return *page;
  // The page unpacked longest ago gives its items (and their texts' room)
  // to this one.
  std::unique_ptr<TQRLaidPage> page;
  if (FUnpacked.size() >= kUnpackedKept) {
    page = std::move(FUnpacked.front().second);
    FUnpacked.pop_front();
  } else {
    page = std::make_unique<TQRLaidPage>();
  }
  Unpack(FPacked[index], FCompressed[index], *page);
  FUnpacked.emplace_back(index, std::move(page));
  return *FUnpacked.back().second;
}

void TQRLaidPages::Unpack(const std::string& packed, bool compressed, TQRLaidPage& page) const {
  std::uint32_t rawSize = 0;
  if (packed.size() < sizeof rawSize) throw std::runtime_error("laid-out page damaged");
  std::memcpy(&rawSize, packed.data(), sizeof rawSize);
  std::string unpacked;
  const char* raw = packed.data() + sizeof rawSize;
  std::size_t rawBytes = packed.size() - sizeof rawSize;
  if (compressed) {
    unpacked.assign(rawSize, '\0');
    PageCodec().Unpack(raw, rawBytes, unpacked);
    raw = unpacked.data();
    rawBytes = unpacked.size();
  } else if (rawBytes != rawSize) {
    throw std::runtime_error("laid-out page damaged");
  }
  TUnpacker in(raw, rawBytes);
  const auto count = in.Raw<std::uint32_t>();
  if (count > rawBytes) throw std::runtime_error("laid-out page damaged");
  page.Items.resize(count);
  static const TQRPageItem kDefault;
  double box[4] = {0, 0, 0, 0};  // the item before's
  int font = kDefault.FontIndex;  // the item before's
  for (TQRPageItem& it : page.Items) {
    const auto present = in.Raw<std::uint16_t>();
    for (int k = 0; k < 4; ++k)
      if (!(present & (kPackSameX << k))) box[k] = in.Raw<double>();
    it.Box = QRectF(box[0], box[1], box[2], box[3]);
    it.Kind = present & kPackKind ? static_cast<TQRPageItem::TKind>(in.Raw<std::uint8_t>()) : kDefault.Kind;
    if (present & kPackText)
      in.TextInto(it.Text, !(present & kPackTextWide), present & kPackShortText);
    else
      it.Text = QString();
    if (present & kPackFont) font = in.Raw<std::int32_t>();
    it.FontIndex = font;
    it.Alignment = present & kPackAlignment ? static_cast<TQRAlignment>(in.Raw<std::uint8_t>()) : kDefault.Alignment;
    it.WordWrap = present & kPackWordWrap;
    it.Frame = present & kPackFrame;
    const auto rare = present & kPackRare ? in.Raw<std::uint8_t>() : std::uint8_t{0};
    it.Color = rare & kPackColor ? in.Raw<QColor>() : kDefault.Color;
    it.PenWidth = rare & kPackPen ? in.Raw<double>() : kDefault.PenWidth;
    it.BrushColor = rare & kPackBrush ? in.Raw<QColor>() : kDefault.BrushColor;
    it.ImageIndex = rare & kPackImage ? in.Raw<std::int32_t>() : kDefault.ImageIndex;
    it.SysData = rare & kPackSysData ? in.Raw<std::int32_t>() : kDefault.SysData;
    if (rare & kPackSysText)
      in.TextInto(it.SysText, !(rare & kPackSysTextWide));
    else
      it.SysText = QString();
  }
  if (!in.AtEnd()) throw std::runtime_error("laid-out page damaged");
}

double TQRPage::PaperWidthMm() const {
  QSizeF s = QPageSize(PageSizeId(PaperSize)).size(QPageSize::Millimeter);
  return Orientation == TQROrientation::Portrait ? s.width() : s.height();
}

double TQRPage::PaperHeightMm() const {
  QSizeF s = QPageSize(PageSizeId(PaperSize)).size(QPageSize::Millimeter);
  return Orientation == TQROrientation::Portrait ? s.height() : s.width();
}

void TQRLabel::SetCaption(const QString& caption) {
  FCaption = caption;
  if (AutoSize) Width = TextWidth(caption);
}

double TQRLabel::TextWidth() const { return TextWidth(FCaption); }

double TQRLabel::TextWidth(const QString& text) const {
  QFontMetricsF fm(PixelFont(Font));
  return fm.horizontalAdvance(text);
}

TQRBand::TQRBand(TQuickRep& report, QString name, TQRBandType type)
    : FReport(report), FName(std::move(name)), FType(type) {}

void TQRBand::Adopt(std::unique_ptr<TQRElement> element) {
  element->FParent = this;
  if (auto* label = dynamic_cast<TQRLabel*>(element.get())) label->Font = FReport.Font;
  FElements.push_back(std::move(element));
}

TQRElement* TQRBand::Find(const QString& name) const {
  for (const auto& e : FElements)
    if (e->Name() == name) return e.get();
  return nullptr;
}

TQuickRep::TQuickRep(QString name, std::size_t rawKeptBytes)
    : Font(QStringLiteral("Arial"), 10), FName(std::move(name)), FPages(rawKeptBytes) {}
TQuickRep::~TQuickRep() = default;

TQRBand* TQuickRep::AddBand(const QString& name, TQRBandType type) {
  FBands.push_back(std::make_unique<TQRBand>(*this, name, type));
  return FBands.back().get();
}

TQRBand* TQuickRep::FindBand(const QString& name) const {
  for (const auto& b : FBands)
    if (b->Name() == name) return b.get();
  return nullptr;
}

TQRElement* TQuickRep::FindElement(const QString& name) const {
  for (const auto& b : FBands)
    if (TQRElement* e = b->Find(name)) return e;
  return nullptr;
}

// The layout run of Prepare (see the header for its order).
class TQRLayout {
 public:
  explicit TQRLayout(TQuickRep& r) : R(r), PageHeight(r.Page.UsableHeightPx()) {
    for (const auto& b : R.FBands) {
      switch (b->BandType()) {
        case TQRBandType::rbTitle: Title = b.get(); break;
        case TQRBandType::rbPageHeader: PageHeader = b.get(); break;
        case TQRBandType::rbColumnHeader: ColumnHeader = b.get(); break;
        case TQRBandType::rbDetail: Detail = b.get(); break;
        case TQRBandType::rbGroupHeader: Groups.push_back(b.get()); break;
        case TQRBandType::rbSummary: Summary = b.get(); break;
        case TQRBandType::rbPageFooter: PageFooter = b.get(); break;
        default: break;
      }
    }
  }

  void Run() {
    bool printReport = true;
    if (R.BeforePrint) R.BeforePrint(R, printReport);
    if (!printReport) return;
    StartPage(true);
    std::vector<QString> keys(Groups.size());
    bool first = true;
    R.FRecordNo = 0;
    for (;;) {
      bool more = true;
      if (R.OnNeedData)
        R.OnNeedData(R, more);
      else
        more = R.FRecordNo < R.RecordCount;
      if (!more) break;
      std::size_t changed = Groups.size();
      for (std::size_t g = 0; g < Groups.size(); ++g) {
        QString k = Groups[g]->GroupKey ? Groups[g]->GroupKey() : QString();
        if ((first || k != keys[g]) && changed == Groups.size()) changed = g;
        keys[g] = k;
      }
      if (!first && changed < Groups.size()) {
        // The footers print with the old group's totals, before the record.
        for (std::size_t g = Groups.size(); g-- > changed;) PrintBand(Groups[g]->FooterBand);
      }
      for (std::size_t g = changed; g < Groups.size(); ++g) PrintBand(Groups[g]);
      PrintBand(Detail);
      first = false;
      ++R.FRecordNo;
    }
    if (!first)
      for (std::size_t g = Groups.size(); g-- > 0;) PrintBand(Groups[g]->FooterBand);
    PrintBand(Summary);
    EndPage();
  }

 private:
  double FooterHeight() const {
    return PageFooter && PageFooter->Enabled ? PageFooter->Height : 0;
  }

  void StartPage(bool first) {
    R.FLaidPage.Items.clear();
    R.FLaying = true;
    R.FPageNumber = R.PageCount();
    Y = 0;
    if (R.OnStartPage) R.OnStartPage(R);
    if (first) PrintBand(Title);
    PrintBand(PageHeader);
    PrintBand(ColumnHeader);
  }

  void EndPage() {
    if (PageFooter && PageFooter->Enabled) {
      bool print = true;
      if (PageFooter->BeforePrint) PageFooter->BeforePrint(*PageFooter, print);
      if (print) Emit(*PageFooter, PageHeight - PageFooter->Height);
      if (PageFooter->AfterPrint) PageFooter->AfterPrint(*PageFooter);
    }
    if (R.OnEndPage) R.OnEndPage(R);
    R.FPages.Add(R.FLaidPage);
    // The page's texts are kept for the values written in place on the
    // next pages (a listing's cells), so that their room is not given back
    // and asked for again for every row.
    for (TQRPageItem& it : R.FLaidPage.Items)
      if (SpareTexts.size() < kSpareTexts && it.Text.capacity() > 0) SpareTexts.push_back(std::move(it.Text));
    R.FLaidPage.Items.clear();
    R.FLaying = false;
  }

  void PrintBand(TQRBand* band) {
    if (!band || !band->Enabled) return;
    bool print = true;
    if (band->BeforePrint) band->BeforePrint(*band, print);
    if (!print) return;
    const bool pageBand = band == PageHeader || band == ColumnHeader || band == Title;
    if (!pageBand && Y > 0 && Y + band->Height > PageHeight - FooterHeight()) {
      EndPage();
      StartPage(false);
    }
    Emit(*band, Y);
    Y += band->Height;
    if (band->AfterPrint) band->AfterPrint(*band);
  }

  // Copies what Band prints now into the current page at Top.
  void Emit(TQRBand& band, double top) {
    auto& items = R.FLaidPage.Items;
    const double bottom = std::min(top + band.Height, PageHeight);
    std::vector<TElementKind>& kinds = KindsOf(band);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      TElementKind& kind = kinds[k];
      TQRElement* e = kind.Element;
      if (!e->Enabled) continue;
      // The item is made in its place on the page, and taken back when it
      // does not print. It starts as a copy of a blank item: making its
      // colour from Qt::black each time cost more than the copy.
      static const TQRPageItem kBlank;
      TQRPageItem& it = items.emplace_back(kBlank);
      if (!EmitItem(kind, it, top, bottom)) items.pop_back();
    }
  }

  // A band's elements with their classes, found once (a band prints for
  // every record); found again when the band's elements change.
  struct TElementKind {
    TQRElement* Element = nullptr;
    TQRShape* Shape = nullptr;
    TQRImage* Image = nullptr;
    TQRLabel* Label = nullptr;
    TQRMemo* Memo = nullptr;
    TQRExpr* Expr = nullptr;
    TQRSysData* SysData = nullptr;
    QFont LastFont;  // a label's font the last time it printed
    int LastFontIndex = -1;
  };
  std::vector<TElementKind>& KindsOf(const TQRBand& band) {
    std::vector<TElementKind>& kinds = ElementKinds[&band];
    const auto& elements = band.Elements();
    bool same = kinds.size() == elements.size();
    for (std::size_t i = 0; same && i < elements.size(); ++i) same = kinds[i].Element == elements[i].get();
    if (same) return kinds;
    kinds.clear();
    for (const auto& e : elements) {
      TElementKind k;
      k.Element = e.get();
      k.Shape = dynamic_cast<TQRShape*>(e.get());
      k.Image = k.Shape ? nullptr : dynamic_cast<TQRImage*>(e.get());
      k.Label = k.Shape || k.Image ? nullptr : dynamic_cast<TQRLabel*>(e.get());
      if (k.Label) {
        k.Memo = dynamic_cast<TQRMemo*>(k.Label);
        k.Expr = k.Memo ? nullptr : dynamic_cast<TQRExpr*>(k.Label);
        k.SysData = k.Memo || k.Expr ? nullptr : dynamic_cast<TQRSysData*>(k.Label);
      }
      kinds.push_back(k);
    }
    return kinds;
  }

  // Fills It with what Kind's element prints now at Top; false when it
  // prints nothing.
  bool EmitItem(TElementKind& kind, TQRPageItem& it, double top, double bottom) {
    TQRElement* e = kind.Element;
    it.Box = QRectF(e->Left, top + e->Top, e->Width, e->Height);
    if (it.Box.top() >= bottom) return false;
    if (it.Box.bottom() > bottom) it.Box.setBottom(bottom);
    if (auto* shape = kind.Shape) {
      it.Kind = shape->Shape == TQRShape::qrsRectangle ? TQRPageItem::piRect : TQRPageItem::piLine;
      if (shape->Shape == TQRShape::qrsHorLine) {
        const double mid = it.Box.center().y();
        it.Box = QRectF(it.Box.left(), mid, it.Box.width(), 0);
      } else if (shape->Shape == TQRShape::qrsVertLine) {
        const double mid = it.Box.center().x();
        it.Box = QRectF(mid, it.Box.top(), 0, it.Box.height());
      }
      it.PenWidth = shape->PenWidth;
      it.Color = shape->PenColor;
      it.BrushColor = shape->BrushColor;
    } else if (auto* image = kind.Image) {
      if (!image->Visible || image->Picture.isNull()) return false;
      it.Kind = TQRPageItem::piImage;
      if (!image->Stretch) {
        it.Box.setWidth(std::min<double>(it.Box.width(), image->Picture.width()));
        it.Box.setHeight(std::min<double>(it.Box.height(), image->Picture.height()));
      }
      // One picture kept per distinct image (a logo on every page is
      // stored once: QImage shares its data).
      if (R.FImages.empty() || R.FImages.back().cacheKey() != image->Picture.cacheKey())
        R.FImages.push_back(image->Picture);
      it.ImageIndex = static_cast<int>(R.FImages.size()) - 1;
    } else if (auto* label = kind.Label) {
      QString text;
      if (auto* memo = kind.Memo) {
        it.Kind = TQRPageItem::piMemo;
        text = memo->Lines.join(QLatin1Char('\n'));
      } else if (auto* expr = kind.Expr) {
        if (expr->ValueInto) {
          if (!SpareTexts.empty()) {
            text = std::move(SpareTexts.back());
            SpareTexts.pop_back();
          }
          expr->ValueInto(text);
        } else {
          text = expr->Value ? expr->Value() : label->Caption();
        }
      } else if (auto* sys = kind.SysData) {
        it.SysData = sys->Data;
        it.SysText = sys->Text;
      } else {
        text = label->Caption();
      }
      if (label->OnPrint) label->OnPrint(*label, text);
      if (it.SysData < 0 && text.isEmpty() && !label->Frame) return false;
      if (R.FSingleByteTexts) {
        // Page numbers and counts are digits; the rest is known now.
        R.FSingleByteTexts = !label->WordWrap && SingleByteText(it.SysData >= 0 ? R.ItemText(it, 1) : text);
      }
      it.Text = std::move(text);
      it.FontIndex = FontOf(kind);
      it.Alignment = label->Alignment;
      it.WordWrap = label->WordWrap;
      it.Frame = label->Frame;
      it.Color = label->Color;
    }
    return true;
  }

  // The index of Label's font among the report's laid-out fonts. The
  // fonts labels were met with are kept with their index, so that a label
  // whose font changes from band to band (a listing's bold group lines
  // between its plain rows) finds it again without resolving it.
  int FontOf(TElementKind& kind) {
    // A label's font is most often the one it had the time before (the
    // same font shared: told at once).
    const TQRLabel& label = *kind.Label;
    if (kind.LastFontIndex >= 0 && kind.LastFont == label.Font) return kind.LastFontIndex;
    kind.LastFont = label.Font;
    kind.LastFontIndex = FontIndexOf(label);
    return kind.LastFontIndex;
  }
  int FontIndexOf(const TQRLabel& label) {
    for (const auto& [source, index] : FontCache)
      if (source == label.Font) return index;
    const QFont pixel = PixelFont(label.Font);
    auto at = std::find(R.FFonts.begin(), R.FFonts.end(), pixel);
    if (at == R.FFonts.end()) at = R.FFonts.insert(R.FFonts.end(), pixel);
    const int index = static_cast<int>(at - R.FFonts.begin());
    FontCache.emplace_back(label.Font, index);
    return index;
  }

  std::vector<std::pair<QFont, int>> FontCache;
  std::unordered_map<const TQRBand*, std::vector<TElementKind>> ElementKinds;
  // Texts of finished pages, their room kept (at most kSpareTexts).
  static constexpr std::size_t kSpareTexts = 4096;
  std::vector<QString> SpareTexts;
  TQuickRep& R;
  const double PageHeight;
  double Y = 0;
  TQRBand *Title = nullptr, *PageHeader = nullptr, *ColumnHeader = nullptr, *Detail = nullptr,
          *Summary = nullptr, *PageFooter = nullptr;
  std::vector<TQRBand*> Groups;
};

void TQuickRep::Prepare() {
  FPages.Clear();
  FLaidPage.Items.clear();
  FLaying = false;
  FSingleByteTexts = true;
  FImages.clear();
  FFonts.clear();
  FPrepared = false;
  FPageNumber = 0;
  FPrintDateTime = tarvel::Now();
  try {
    TQRLayout(*this).Run();
  } catch (...) {
    FPages.Clear();
    FLaidPage.Items.clear();
    FLaying = false;
    FImages.clear();
    throw;
  }
  if (AfterPrint) AfterPrint(*this);
  FPrepared = true;
}

void TQuickRep::Preview() {
  if (!FPrepared) Prepare();
  if (OnPreview) OnPreview(*this);
}

void TQuickRep::PaintPage(QPainter& painter, int page) const {
  if (page < 1 || page > PageCount()) return;
  painter.save();
  painter.translate(MmToPx(Page.LeftMargin), MmToPx(Page.TopMargin));
  // The pen and font last set, so that a page of many lines sets them once.
  QColor pen = painter.pen().color();
  int font = -1;
  std::optional<QFontMetricsF> metrics;
  for (const TQRPageItem& it : FPages[static_cast<std::size_t>(page - 1)].Items) {
    switch (it.Kind) {
      case TQRPageItem::piLine:
      case TQRPageItem::piRect: {
        QPen linePen(it.Color);
        linePen.setWidthF(it.PenWidth);
        painter.setPen(linePen);
        pen = QColor();
        painter.setBrush(it.BrushColor.isValid() ? QBrush(it.BrushColor) : QBrush());
        if (it.Kind == TQRPageItem::piLine)
          painter.drawLine(it.Box.topLeft(), it.Box.bottomRight());
        else
          painter.drawRect(it.Box);
        break;
      }
      case TQRPageItem::piImage:
        if (it.ImageIndex >= 0 && it.ImageIndex < static_cast<int>(FImages.size()))
          painter.drawImage(it.Box, FImages[it.ImageIndex]);
        break;
      case TQRPageItem::piText:
      case TQRPageItem::piMemo: {
        const QString text = ItemText(it, page);
        if (it.Color != pen) {
          pen = it.Color;
          painter.setPen(pen);
        }
        if (it.FontIndex != font) {
          font = it.FontIndex;
          painter.setFont(ItemFont(it));
          metrics.emplace(ItemFont(it));
        }
        if (it.Frame) {
          painter.setBrush(Qt::NoBrush);
          painter.drawRect(it.Box);
        }
        if (it.Kind == TQRPageItem::piText && !it.WordWrap && !text.contains(QLatin1Char('\n'))) {
          // One line: drawn at its baseline, cut to the box only when it
          // does not fit (most lines fit; a clip per line makes a PDF slow).
          const double width = metrics->horizontalAdvance(text);
          double x = it.Box.left();
          if (it.Alignment == TQRAlignment::Right) x = it.Box.right() - width;
          if (it.Alignment == TQRAlignment::Center) x = it.Box.left() + (it.Box.width() - width) / 2;
          const QPointF at(x, it.Box.top() + metrics->ascent());
          if (width <= it.Box.width() + 0.5 && metrics->height() <= it.Box.height() + 0.5) {
            painter.drawText(at, text);
          } else {
            painter.save();
            painter.setClipRect(it.Box.adjusted(0, 0, 1, 1));
            painter.drawText(at, text);
            painter.restore();
          }
          break;
        }
        int flags = static_cast<int>(QtAlign(it.Alignment)) | Qt::AlignTop;
        if (it.WordWrap) flags |= Qt::TextWordWrap;
        painter.save();
        painter.setClipRect(it.Box.adjusted(0, 0, 1, 1));
        painter.drawText(it.Box, flags, text);
        painter.restore();
        break;
      }
    }
  }
  painter.restore();
}

QString TQuickRep::ItemText(const TQRPageItem& it, int page) const {
  switch (it.SysData) {
    case TQRSysData::qrsPageNumber: return it.SysText + QString::number(page);
    case TQRSysData::qrsPageCount: return it.SysText + QString::number(PageCount());
    case TQRSysData::qrsPageOfCount:
      return it.SysText + QString::number(page) + QLatin1Char('/') + QString::number(PageCount());
    case TQRSysData::qrsDateTime:
      return it.SysText + QString::fromStdString(tarvel::FormatDateTime("c", FPrintDateTime));
    case TQRSysData::qrsDate:
      return it.SysText + QString::fromStdString(tarvel::FormatDateTime("ddddd", FPrintDateTime));
    case TQRSysData::qrsTime:
      return it.SysText + QString::fromStdString(tarvel::FormatDateTime("t", FPrintDateTime));
    default: return it.Text;
  }
}

QSizeF TQuickRep::PaperSizePx(double zoom) const {
  return QSizeF(MmToPx(Page.PaperWidthMm()), MmToPx(Page.PaperHeightMm())) * (zoom / 100.0);
}

QImage TQuickRep::RenderPage(int page, double zoom) const {
  const QSizeF size = PaperSizePx(zoom);
  QImage image(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.scale(zoom / 100.0, zoom / 100.0);
  PaintPage(painter, page);
  return image;
}

void TQuickRep::PaintAll(QPagedPaintDevice& device, QPainter& painter) {
  const double sx = device.logicalDpiX() / kReportDpi;
  const double sy = device.logicalDpiY() / kReportDpi;
  const int count = PageCount();
  for (int p = 1; p <= count; ++p) {
    if (p > 1) device.newPage();
    painter.save();
    painter.scale(sx, sy);
    PaintPage(painter, p);
    painter.restore();
    if (OnProgress) OnProgress(p, count);
  }
}

namespace {
QPageLayout FullPage(const TQRPage& page) {
  return QPageLayout(QPageSize(PageSizeId(page.PaperSize)),
                     page.Orientation == TQROrientation::Portrait ? QPageLayout::Portrait
                                                                  : QPageLayout::Landscape,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}
}  // namespace

void TQuickRep::Print(QPrinter& printer) {
  if (!FPrepared) Prepare();
  // A printer that writes a PDF file gets the direct writer.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() &&
      WriteReportPdf(*this, printer.outputFileName()))
    return;
  printer.setFullPage(true);
  printer.setPageLayout(FullPage(Page));
  if (printer.docName().isEmpty()) printer.setDocName(ReportTitle);
  QPainter painter;
  if (!painter.begin(&printer)) throw EPrintError("La impresora no puede ser iniciada.");
  PaintAll(printer, painter);
  painter.end();
}

void TQuickRep::ExportToPdf(const QString& path) {
  if (!FPrepared) Prepare();
  if (WriteReportPdf(*this, path)) return;
  QPdfWriter writer(path);
  writer.setResolution(300);
  writer.setPageLayout(FullPage(Page));
  writer.setTitle(ReportTitle);
  writer.setCreator(QStringLiteral("Tarvel"));
  QPainter painter;
  if (!painter.begin(&writer)) throw EPrintError("No se puede grabar el archivo PDF " + path.toStdString() + ".");
  PaintAll(writer, painter);
  painter.end();
}

}  // namespace tarvel::ui
