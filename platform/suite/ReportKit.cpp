/*
 * Turns a library's parameter block and a listing into a preview, a printout, a PDF or an export
 * file. RunListing picks the way by output mode: preview, printer and PDF share the band report
 * from BuildListingReport, while the other formats take their bytes from ExportText and go through
 * WriteFileBytes. The band report holds callbacks rather than rows, so the listing is walked
 * afresh at each layout and has to stay alive until the report is gone. Failures travel as
 * exceptions up to RunListingReport, which shows them in a dialog.
 */
#include "platform/suite/ReportKit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/os/PathText.h"
#include "platform/suite/RegDllData.h"
#include "platform/suite/ReportExport.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/PrintErrors.h"
#include "platform/ui/Printers.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/ReportPreview.h"

namespace tarvel::suite {

namespace L = RegDllDataLayout;

// Copies each slot into a field of its own, so the result does not depend on the block afterwards.
// The flag in the HidePrinter slot is taken without inversion: true enables the preview's print
// button.
TReportBlock ReadReportBlock(const std::uint8_t* data) {
  // The block belongs to the library; the reader only looks.
  TRegDllData b(const_cast<std::uint8_t*>(data));
  TReportBlock r;
  r.DirectorioBase = b.ReadText(L::DirectorioBase);
  r.DirectorioDatos = b.ReadText(L::DirectorioDatos);
  r.DirectorioTablasHistoria = b.ReadText(L::DirectorioTablasHistoria);
  r.PrefijoHistoria = b.ReadText(L::PrefijoHistoria);
  r.DirectorioLocal = b.ReadText(L::DirectorioLocal);
  r.DirectorioReportes = b.ReadText(L::DirectorioReportes);
  r.SufijoTabla = b.ReadText(L::SufijoTabla);
  r.ForcePreview = b.ReadBool(L::ForcePreview);
  r.MayPrint = b.ReadBool(L::HidePrinter);
  r.MayChoosePrinter = b.ReadBool(L::PrinterSetup);
  r.MonedaDefecto = b.ReadText(L::MonedaDefecto);
  r.NombreEmpresa = b.ReadText(L::NombreEmpresa);
  r.Direccion1 = b.ReadText(L::Direccion1);
  r.Direccion2 = b.ReadText(L::Direccion2);
  r.Telefonos = b.ReadText(L::Telefonos);
  r.Representante = b.ReadText(L::Representante);
  r.EtiquetaIdentidad1 = b.ReadText(L::EtiquetaIdentidad1);
  r.EtiquetaIdentidad2 = b.ReadText(L::EtiquetaIdentidad2);
  r.Rif = b.ReadText(L::Rif);
  r.Nit = b.ReadText(L::Nit);
  // Taken as it stands; ExportPathText checks it when an export needs a path.
  r.ExportName = b.ReadText(L::ExportFileName);
  r.BoldEncabezados = b.ReadBool(L::BoldEncabezados);
  r.DecimalesCantidad = b.ReadInt32(L::DecimalesCantidad);
  r.DecimalesDefecto = b.ReadInt32(L::DecimalesDefecto);
  r.CodigoUsuario = b.ReadText(L::CodigoUsuario);
  r.NombreUsuario = b.ReadText(L::NombreUsuario);
  r.Title = b.ReadText(L::TituloReporte);
  r.FechaTrabajo = b.ReadText(L::FechaTrabajo);
  r.FormatoFecha = b.ReadText(L::FormatoFecha);
  return r;
}

// Gives at most five lines, the last one joining both identities. With label "A" and value "1",
// then an empty label and value "2", that line is "A 1   2".
std::vector<std::string> CompanyLines(const TReportBlock& b) {
  std::vector<std::string> lines;
  for (const std::string* s : {&b.NombreEmpresa, &b.Direccion1, &b.Direccion2, &b.Telefonos})
    if (!s->empty()) lines.push_back(*s);
  std::string ids;
  auto add = [&ids](const std::string& label, const std::string& value) {
    // A label without a value is dropped too, so no lone label is printed.
    if (value.empty()) return;
    if (!ids.empty()) ids += "   ";
    ids += label.empty() ? value : label + " " + value;
  };
  add(b.EtiquetaIdentidad1, b.Rif);
  add(b.EtiquetaIdentidad2, b.Nit);
  if (!ids.empty()) lines.push_back(ids);
  return lines;
}

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Whether S is plain ASCII (most cells: codes, amounts, names without
// accents), read eight bytes at a time.
bool PlainAscii(const std::string& s) {
  // The mask holds the top bit of each of the eight bytes. ASCII bytes are below 0x80 and leave it
  // clear, while each byte of a multi-byte UTF-8 character sets it.
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const char* at = s.data();
  const char* end = at + s.size();
  // All bytes are ORed together and tested once at the end, which saves a branch per step. A text
  // of 13 bytes takes one step of eight and five single ones.
  std::uint64_t high = 0;
  for (; end - at >= 8; at += 8) {
    std::uint64_t eight;
    // memcpy reads the eight bytes without asking for alignment. Their order in the integer does
    // not matter, as the mask is the same for each byte.
    std::memcpy(&eight, at, sizeof eight);
    high |= eight;
  }
  for (; at != end; ++at) high |= static_cast<unsigned char>(*at);
  return (high & kHighs) == 0;
}

// A listing's cell as a QString: plain ASCII taken a byte a character,
// the rest as UTF-8.
QString CellText(const std::string& s) {
  if (!PlainAscii(s)) return QString::fromStdString(s);
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// The same into Text, whose room is used again when it has enough and
// holds it alone.
void PutCellText(const std::string& s, QString& text) {
  if (!PlainAscii(s)) {
    text = QString::fromStdString(s);
    return;
  }
  // Resizing gives this string its own buffer if it was shared, so the writes below cannot change
  // another QString.
  text.resize(static_cast<qsizetype>(s.size()));
  QChar* to = text.data();
  // The cast is right only for bytes below 0x80, which the check above ensures; a negative char
  // would widen to a wrong character.
  for (const char c : s) *to++ = QChar(static_cast<char16_t>(c));
}

// Converts points to report pixels and adds 35 percent for line spacing, rounded up. If kReportDpi
// were 96, a 6 point font would give 6 * 96 / 72 * 1.35 = 10.8, so 11. The font must be sized in
// points, since Qt returns -1 for one sized in pixels.
double LineHeight(const QFont& font) { return std::ceil(font.pointSizeF() * ui::kReportDpi / 72.0 * 1.35); }

}  // namespace

// Sets up page, title, column headings, detail and footer, then returns without reading a row. The
// callbacks share one walk object, which lives as long as they do, but hold the listing by plain
// pointer.
std::unique_ptr<ui::TQuickRep> BuildListingReport(const TReportListing& l, const TMarginsValues& m) {
  auto rep = std::make_unique<ui::TQuickRep>(QStringLiteral("QRListado"));
  rep->ReportTitle = Q(l.Title);
  rep->Page.PaperSize = ui::TQRPaperSize::Letter;
  // The margins come in inches and the page takes millimetres.
  rep->Page.TopMargin = m.Top * 25.4;
  rep->Page.LeftMargin = m.Left * 25.4;
  rep->Page.RightMargin = m.Right * 25.4;
  rep->Page.BottomMargin = m.Bottom * 25.4;
  QFont font(Q(m.FontName));
  // A size of zero or less falls back to 6 points, because Qt does not accept it and the line
  // height is worked out from this size.
  font.setPointSizeF(m.FontSize > 0 ? m.FontSize : 6);
  rep->Font = font;
  const double width = rep->Page.UsableWidthPx();
  const double lineH = LineHeight(font);
  QFont bold = font;
  bold.setBold(true);
  QFont titleFont = font;
  titleFont.setPointSizeF(font.pointSizeF() + 2);
  titleFont.setBold(l.BoldTitles);

  // Title band: logo, company header, title, criteria.
  ui::TQRBand* title = rep->AddBand(QStringLiteral("TitleBand"), ui::TQRBandType::rbTitle);
  double left = 0;
  double logoH = 0;
  if (!l.Logo.isNull() && !m.HideLogo) {
    const double h = 48;
    // The logo is 48 high with its width in proportion, up to a quarter of the line: an image of
    // 200 by 100 gets 96. The inner max keeps an image height of zero from dividing.
    const double w = std::min(width / 4, h * l.Logo.width() / std::max(1, l.Logo.height()));
    auto* img = title->Add<ui::TQRImage>(QStringLiteral("QRLogo"), 0, 0, w, h);
    img->Picture = l.Logo;
    img->Stretch = true;
    left = w + 8;
    logoH = h;
  }
  double y = 0;
  for (std::size_t i = 0; i < l.Company.size(); ++i) {
    auto* e = title->Add<ui::TQRLabel>(QStringLiteral("QREmpresa%1").arg(i), left, y, width - left, lineH);
    e->Font = i == 0 ? bold : font;
    e->SetCaption(Q(l.Company[i]));
    y += lineH;
  }
  // The title starts below the taller of the logo and the company lines, plus half a line.
  y = std::max(y, logoH) + lineH / 2;
  auto* t = title->Add<ui::TQRLabel>(QStringLiteral("QRTitulo"), 0, y, width, LineHeight(titleFont));
  t->Font = titleFont;
  t->Alignment = ui::TQRAlignment::Center;
  t->SetCaption(Q(l.Title));
  y += LineHeight(titleFont);
  for (std::size_t i = 0; i < l.Criteria.size(); ++i) {
    auto* e = title->Add<ui::TQRLabel>(QStringLiteral("QRCriterio%1").arg(i), 0, y, width, lineH);
    e->SetCaption(Q(l.Criteria[i]));
    y += lineH;
  }
  // The band's height can be set only here, once the number of company and criteria lines has been
  // added up.
  title->Height = y + lineH / 2;

  // Column geometry: shares of the usable width by the columns' widths.
  int units = 0;
  // Each column counts its width plus one for the gap, and a width below 1 counts as 1, so no
  // column vanishes.
  for (const auto& c : l.Columns) units += std::max(1, c.Width) + 1;
  std::vector<double> lefts, widths;
  double x = 0;
  for (const auto& c : l.Columns) {
    // Widths of 6, 8 and 10 make 7 + 9 + 11 = 27 units. On a line of 540 pixels the shares are
    // 140, 180 and 220, the left edges 0, 140 and 320.
    const double w = width * (std::max(1, c.Width) + 1) / std::max(1, units);
    lefts.push_back(x);
    // Four pixels stay free, so a right-aligned amount does not touch the text of the next column.
    widths.push_back(w - 4);
    x += w;
  }

  ui::TQRBand* header = rep->AddBand(QStringLiteral("ColumnHeaderBand"), ui::TQRBandType::rbColumnHeader);
  header->Height = lineH + 3;
  for (std::size_t i = 0; i < l.Columns.size(); ++i) {
    auto* e = header->Add<ui::TQRLabel>(QStringLiteral("QRColumna%1").arg(i), lefts[i], 0, widths[i], lineH);
    e->Font = bold;
    e->Alignment = l.Columns[i].Amount ? ui::TQRAlignment::Right : ui::TQRAlignment::Left;
    e->SetCaption(Q(l.Columns[i].Caption));
  }
  auto* rule = header->Add<ui::TQRShape>(QStringLiteral("QRLinea"), 0, lineH + 1, width, 1);
  rule->Shape = ui::TQRShape::qrsHorLine;

  // Detail band: one listing line per record, each made as the layout asks
  // for the next (the rows are read as they are laid out).
  struct TWalk {
    std::unique_ptr<TListingLines> Lines;
    TListingLine Line;
  };
  auto walk = std::make_shared<TWalk>();
  const TReportListing* listing = &l;
  // Each layout starts a new walk at the first row, so a report can be laid out more than once.
  // The old walk is released before the new one is made.
  rep->BeforePrint = [walk, listing](ui::TQuickRep&, bool&) {
    walk->Lines.reset();
    walk->Lines = std::make_unique<TListingLines>(*listing);
  };
  // Next fills the shared line that the cells read. Without a walk the answer is false, which ends
  // the detail lines.
  rep->OnNeedData = [walk](ui::TQuickRep&, bool& more) { more = walk->Lines && walk->Lines->Next(walk->Line); };
  rep->AfterPrint = [walk](ui::TQuickRep&) { walk->Lines.reset(); };
  ui::TQRBand* detail = rep->AddBand(QStringLiteral("DetailBand"), ui::TQRBandType::rbDetail);
  detail->Height = lineH;
  std::vector<ui::TQRExpr*> cells;
  for (std::size_t i = 0; i < l.Columns.size(); ++i) {
    auto* e = detail->Add<ui::TQRExpr>(QStringLiteral("QRCampo%1").arg(i), lefts[i], 0, widths[i], lineH);
    e->Alignment = l.Columns[i].Amount ? ui::TQRAlignment::Right : ui::TQRAlignment::Left;
    // Reads the current line when called, not when set up. A line with fewer cells than columns
    // gives empty text for the rest.
    e->Value = [walk, i] {
      const auto& ln = walk->Line;
      return i < ln.Cells.size() ? CellText(ln.Cells[i]) : QString();
    };
    // Must give the same text as Value above; it differs in writing into the caller's string to
    // save an allocation per cell.
    e->ValueInto = [walk, i](QString& text) {
      const auto& ln = walk->Line;
      if (i < ln.Cells.size())
        PutCellText(ln.Cells[i], text);
      else
        text.resize(0);
    };
    cells.push_back(e);
  }
  // Whether the cells hold a plain row's fonts and widths (most lines are
  // rows: set once for a run of them).
  auto plainCells = std::make_shared<bool>(false);
  // Dresses the cells for the line OnNeedData has just read: bold for group, subtotal and total
  // lines, normal for rows. A row after a row returns early, so any other change to a cell's font
  // or width has to clear the flag.
  detail->BeforePrint = [walk, cells, lefts, widths, font, bold, width, plainCells](ui::TQRBand&, bool&) {
    const auto& ln = walk->Line;
    const bool strong = ln.Kind != TListingLine::Row;
    if (!strong && *plainCells) return;
    *plainCells = !strong;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i]->Font = strong ? bold : font;
      // The plain width comes back first, because an earlier group or sum line may have widened
      // this cell.
      cells[i]->Width = widths[i];
      // The caption of a group or sum line runs on over the empty cells
      // after it.
      if (strong && i < ln.Cells.size() && !ln.Cells[i].empty() && cells[i]->Alignment == ui::TQRAlignment::Left) {
        std::size_t j = i + 1;
        while (j < ln.Cells.size() && ln.Cells[j].empty()) ++j;
        // The cell reaches to the next filled one, or to the line's end. With left edges 0, 140
        // and 320, "Total General" before an empty name is 320 - 0 - 4 = 316 wide and stops short
        // of the amount.
        cells[i]->Width = (j < lefts.size() ? lefts[j] : width) - lefts[i] - 4;
      }
    }
  };

  // Page footer: date and page of count.
  ui::TQRBand* footer = rep->AddBand(QStringLiteral("PageFooterBand"), ui::TQRBandType::rbPageFooter);
  footer->Height = lineH + 4;
  auto* date = footer->Add<ui::TQRSysData>(QStringLiteral("QRFecha"), 0, 4, width / 2, lineH);
  date->Data = ui::TQRSysData::qrsDate;
  auto* page = footer->Add<ui::TQRSysData>(QStringLiteral("QRPagina"), width / 2, 4, width / 2, lineH);
  page->Data = ui::TQRSysData::qrsPageOfCount;
  page->Text = QStringLiteral("Pág. ");
  page->Alignment = ui::TQRAlignment::Right;
  return rep;
}

// Joins folder and name, so the folder must end in its own separator. Refusing separators, colons
// and the two dot names keeps the file in the folder the block gives.
std::string ExportPathText(const TReportBlock& b, int format) {
  const std::string& name = b.ExportName;
  if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != std::string::npos)
    throw EExportName(kExportNameRefused + name);
  // This format adds its extension even to a name that has one: "Ventas.csv" becomes
  // "Ventas.csv.MTF".
  if (format == efVisor) return b.DirectorioLocal + name + ExportExtension(efVisor);
  // As the report windows name the file they mail: any dot starts an
  // extension.
  const bool hasExtension = name.find('.') != std::string::npos;
  return b.DirectorioReportes + name + (hasExtension ? "" : ExportExtension(format));
}

namespace {

// Writes Bytes as the file Native: a unique file beside it, then renamed
// over it, so a failed write leaves no half file.
void WriteFileBytes(const std::string& native, const std::string& bytes) {
  // The temporary file sits in the target's folder because rename works only within one file
  // system. mkstemp replaces the six X in place, so it needs this writable copy.
  std::string temp = native + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw ui::EPrintError("No se puede crear el archivo " + native + ".", std::strerror(errno));
  ::fchmod(fd, 0644);
  // Fewer bytes written than asked counts as a failure. An empty export writes zero bytes and
  // passes.
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // close stands first in the expression so that the file is closed even when the write failed.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), native.c_str()) == 0;
  if (!ok) {
    // errno is kept before unlink, which may change it.
    const int err = errno;
    ::unlink(temp.c_str());
    throw ui::EPrintError("No se puede grabar el archivo " + native + ".", std::strerror(err));
  }
}

// The printer chooser: the printers list; OK makes the choice current.
bool ChoosePrinter(QWidget* owner) {
  QDialog dialog(owner);
  dialog.setObjectName(QString::fromLatin1(kListingPrinterChooserName));
  dialog.setWindowTitle(QStringLiteral("Imprimir"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Impresora :"), &dialog));
  auto* combo = new QComboBox(&dialog);
  combo->setObjectName(QStringLiteral("ComboImpresoras"));
  combo->addItems(ui::TPrinters::Printers());
  combo->setCurrentIndex(ui::TPrinters::PrinterIndex());
  layout->addWidget(combo);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("&Aceptar"), &dialog);
  ok->setObjectName(QStringLiteral("B_Aceptar"));
  auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), &dialog);
  cancel->setObjectName(QStringLiteral("B_Cancelar"));
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Cancel or closing the dialog leaves the current printer as it was and tells the caller not to
  // print.
  if (ui::RunDialogModal(dialog) != QDialog::Accepted) return false;
  // With no printers listed the index is -1; the current choice then stays and printing goes on.
  if (combo->currentIndex() >= 0) ui::TPrinters::SetPrinterIndex(combo->currentIndex());
  return true;
}

// The chooser runs before MakePrinter so that the printer is made from the new choice. Cancelling
// it returns without an error.
void PrintReport(ui::TQuickRep& rep, const TReportBlock& b, QWidget* owner) {
  if (b.MayChoosePrinter && !ChoosePrinter(owner)) return;
  std::unique_ptr<QPrinter> printer = ui::TPrinters::MakePrinter(rep.ReportTitle);
  rep.Print(*printer);
}

// The dialog and its lambdas live on this stack frame and refer to the report and block by
// reference, which holds because the call returns only after the dialog closes.
void Preview(ui::TQuickRep& rep, const TReportBlock& b, QWidget* owner) {
  // The pages are laid out before the dialog is built, as the page label and the last-page button
  // use PageCount.
  rep.Prepare();
  QDialog dialog(owner);
  dialog.setObjectName(QString::fromLatin1(kListingPreviewName));
  dialog.setWindowTitle(rep.ReportTitle);
  dialog.resize(900, 700);
  auto* layout = new QVBoxLayout(&dialog);
  auto* bar = new QHBoxLayout;
  auto* preview = new ui::TQRPreview(&dialog);
  preview->setObjectName(QStringLiteral("Preview"));
  auto* pageLabel = new QLabel(&dialog);
  pageLabel->setObjectName(QStringLiteral("LabelPagina"));
  // The label shows the page number read back from the preview, not the one asked for; on page 1
  // the "<" button asks for page 0.
  auto showPage = [preview, pageLabel, &rep](int page) {
    preview->SetPageNumber(page);
    pageLabel->setText(QStringLiteral("Pág. %1/%2").arg(preview->PageNumber()).arg(rep.PageCount()));
  };
  auto button = [&](const char* name, const QString& text, std::function<void()> action) {
    auto* p = new QPushButton(text, &dialog);
    p->setObjectName(QString::fromLatin1(name));
    QObject::connect(p, &QPushButton::clicked, &dialog, std::move(action));
    bar->addWidget(p);
    return p;
  };
  button("B_Primera", QStringLiteral("|<"), [&] { showPage(1); });
  button("B_Anterior", QStringLiteral("<"), [&] { showPage(preview->PageNumber() - 1); });
  button("B_Siguiente", QStringLiteral(">"), [&] { showPage(preview->PageNumber() + 1); });
  button("B_Ultima", QStringLiteral(">|"), [&] { showPage(rep.PageCount()); });
  bar->addWidget(pageLabel);
  bar->addStretch();
  QPushButton* print = button("B_Imprimir", QStringLiteral("&Imprimir"), [&] {
    // Caught here because Qt does not support exceptions leaving a slot. The preview stays open
    // after the message.
    try {
      PrintReport(rep, b, &dialog);
    } catch (const std::exception& e) {
      ui::MessageDlg(ui::PrintFailureText(e), ui::TMsgDlgType::mtError, ui::mbOK);
    }
  });
  // Printing from the preview only for a user who may print.
  print->setEnabled(b.MayPrint);
  button("B_Cerrar", QStringLiteral("&Cerrar"), [&] { dialog.accept(); });
  layout->addLayout(bar);
  layout->addWidget(preview, 1);
  preview->SetReport(&rep);
  showPage(1);
  ui::RunDialogModal(dialog);
  // The preview lets go of the report before the dialog that holds it is destroyed.
  preview->SetReport(nullptr);
}

}  // namespace

// Modes 0, 1, 6 and 7 build the band report; 2, 3, 4, 5 and 8 write bytes. The margins are loaded
// first in each case, so a failure there stops a text export as well.
void RunListing(const TReportListing& l, const TReportBlock& b, const TListingRun& run) {
  const TMarginsValues margins = LoadMargins(run.Metrics, run.Group);
  if (run.Mode == 0 || run.Mode == 1 || run.Mode == 2 + efPdf || run.Mode == 2 + efVisor) {
    std::unique_ptr<ui::TQuickRep> rep = BuildListingReport(l, margins);
    if (run.Mode == 0) return Preview(*rep, b, run.Owner);
    if (run.Mode == 1) return PrintReport(*rep, b, run.Owner);
    const std::string native = os::NativePathFromUtf8(ExportPathText(b, run.Mode - 2));
    rep->ExportToPdf(QString::fromStdString(native));
    return;
  }
  const int format = run.Mode - 2;
  // Leaves formats 0 to 6: mode 9 would be format 7, which is efCount, and mode -1 would be -3.
  if (format < 0 || format >= efCount) throw ui::EPrintError("Modo de salida desconocido: " + std::to_string(run.Mode) + ".");
  const std::string path = ExportPathText(b, format);
  // ExportText finishes before WriteFileBytes starts, so text it refuses leaves an existing file
  // untouched.
  WriteFileBytes(os::NativePathFromUtf8(path), ExportText(l, format));
}

// Must swallow what the dialog throws, since an exception leaving a noexcept function ends the
// program.
void ShowReportError(const std::string& Text) noexcept {
  try {
    ui::MessageDlg(Text, ui::TMsgDlgType::mtError, ui::mbOK);
  } catch (...) {
  }
}

// The second handler takes what does not derive from std::exception and shows a fixed text, as
// there is no message to read.
void RunListingReport(const TReportListing& l, const TReportBlock& b, const TListingRun& run) {
  try {
    RunListing(l, b, run);
  } catch (const std::exception& e) {
    ShowReportError(ui::PrintFailureText(e));
  } catch (...) {
    ShowReportError(ui::kPrintFailedText);
  }
}

}  // namespace tarvel::suite
