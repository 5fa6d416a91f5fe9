/*
 * Lays out and fills the printed voucher in two variants, a template listing and a preliminary
 * voucher with amounts. The constructor runs Build once, which creates the bands and their print
 * callbacks while there are no rows yet. SetTemplate or SetVoucher then makes the rows through
 * MakeBands, with the chart bound, and Fill puts them and the header texts into the report.
 * Preview comes last, because the callbacks read whatever rows are there when the report is
 * prepared. Rows and the printed counter sit behind shared pointers that form and callbacks hold
 * together, so a report that outlives the form still has its data.
 */
#include "app/maintenance/ui/QuenzConsolidaReporteForm.h"

#include "app/maintenance/core/AccountingAccess.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/reports/ui/ReportLogo.h"
#include "app/reports/ui/ReportTitleBlock.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/ui/ReportBands.h"

namespace tarvel::maintenance {

namespace {

constexpr double kVoucherLine = 16;
constexpr double kVoucherHeadTop = 160;  // the headings' top in the title band, before the detail text

QString QVoucherText(const std::string& s) { return QString::fromStdString(s); }

// One column of the printout. Name is the stem of the element names: the headings add "Title" or
// "Page" before it, the detail cells "Q".
struct TVoucherColumn {
  const char* Name;
  const char* Caption;
  double Left, Width;
  ui::TQRAlignment Alignment;
};

// The columns of each printout (report pixels of a Letter page).
std::vector<TVoucherColumn> VoucherColumns(bool Preliminary) {
  // The order matters: the detail callback addresses the cells by position, so 2 and 3 must stay
  // debits and credits here, and 2 the detail text in the template set. Columns leave a gap of two
  // pixels (0 + 120, next at 122) and both sets end at 740 (620 + 120 and 374 + 366).
  if (Preliminary)
    return {{"Cuenta", " Cuenta", 0, 120, ui::TQRAlignment::Left},
            {"Descripcion", " Descripción ", 122, 374, ui::TQRAlignment::Left},
            {"Debitos", " Débitos", 498, 120, ui::TQRAlignment::Right},
            {"Creditos", " Créditos", 620, 120, ui::TQRAlignment::Right}};
  return {{"Cuenta", " Cuenta", 0, 120, ui::TQRAlignment::Left},
          {"Descripcion", " Descripción ", 122, 250, ui::TQRAlignment::Left},
          {"Detalles", " Detalles", 374, 366, ui::TQRAlignment::Left}};
}

// The column headings at Top: on silver, or black on white with a frame
// line when the user's coloured headings are off.
void VoucherHeadings(ui::TQRBand& Band, double Top, bool Preliminary, const QString& Prefix) {
  // Read once, while the report is built; a form that already exists keeps the heading style it
  // started with.
  const bool coloured = shell::SessionSettings().BoldEncabezados;
  QFont bold = Band.Report().Font;
  bold.setBold(true);
  for (const TVoucherColumn& c : VoucherColumns(Preliminary)) {
    // The prefix keeps the two sets of headings apart, and Fill finds the ones it has to move by
    // the "Title" prefix.
    const QString name = Prefix + QString::fromLatin1(c.Name);
    auto* fill = Band.Add<ui::TQRShape>(name + QStringLiteral("Fondo"), c.Left, Top, c.Width, kVoucherLine + 2);
    fill->BrushColor = QColor(192, 192, 192);
    fill->PenColor = QColor(192, 192, 192);
    fill->Enabled = coloured;
    // The label starts one pixel below the shape and is 16 high against the shape's 18, which
    // leaves a one-pixel margin above and below. Fill keeps this offset when it moves both.
    auto* label = Band.Add<ui::TQRLabel>(name, c.Left, Top + 1, c.Width, kVoucherLine);
    label->Font = bold;
    label->Alignment = c.Alignment;
    label->SetCaption(QString::fromUtf8(c.Caption));
    label->Color = Qt::black;
    label->Frame = !coloured;
  }
}

}  // namespace

TQuenzConsolidaReporteForm::TQuenzConsolidaReporteForm(QWidget* owner) : TQuenzConsolidaReporteForm(owner, false) {}

// The rows and the counter are allocated before Build, whose callbacks copy these pointers. Later
// code must change what they point to and not replace the pointers, or the callbacks would go on
// reading the old objects.
TQuenzConsolidaReporteForm::TQuenzConsolidaReporteForm(QWidget* owner, bool Preliminary)
    : ui::TForm(owner),
      FPreliminary(Preliminary),
      FBands(std::make_shared<std::vector<TVoucherBand>>()),
      FPrinted(std::make_shared<int>(0)) {
  setObjectName(Preliminary ? QStringLiteral("QuenzConsolidaPreliminarForm")
                            : QStringLiteral("QuenzConsolidaReporteForm"));
  setWindowTitle(QString::fromUtf8(kVoucherReportTitle));
  Build();
}

void TQuenzConsolidaReporteForm::Build() {
  FReport = std::make_shared<ui::TQuickRep>(QStringLiteral("QuickRep1"));
  ui::TQuickRep& r = *FReport;
  r.Page.PaperSize = ui::TQRPaperSize::Letter;
  r.Page.Orientation = ui::TQROrientation::Portrait;
  r.ReportTitle = QString::fromUtf8(kVoucherReportTitle);
  const double width = r.Page.UsableWidthPx();
  QFont bold = r.Font;
  bold.setBold(true);
  QFont big = bold;
  big.setPointSizeF(big.pointSizeF() + 2);

  TitleBand1 = r.AddBand(QStringLiteral("TitleBand1"), ui::TQRBandType::rbTitle);
  const reports::TReportTitleBlock block = reports::AddReportTitleBlock(*TitleBand1, width);
  reports::FillReportTitleBlock(block);
  FLogo = block.ImageTitulo;
  // Fill passes these by index to SetReportLogo, so the order is fixed: name, telephones, second
  // address line, first address line.
  FCompanyLabels = {block.CompanyName, block.TelefonosCompany, block.Direccion2Company, block.Direccion1Company};
  auto* title = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("TitReporte"), 0, 70, width, 20);
  title->Font = big;
  title->Alignment = ui::TQRAlignment::Center;
  title->SetCaption(QString::fromUtf8(kVoucherReportTitle));
  LabelTipo = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("LabelTipo"), 0, 94, 360, kVoucherLine);
  LabelPrefijo = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("LabelPrefijo"), 370, 94, 370, kVoucherLine);
  LabelDescripcion = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("LabelDescripcion"), 0, 110, width, kVoucherLine);
  LabelPeriodo = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("LabelPeriodo"), 0, 126, width, kVoucherLine);
  // The template printout has no period; Fill moves the detail text up to 126, the place of this
  // label.
  LabelPeriodo->Enabled = FPreliminary;
  MemoDetalle = TitleBand1->Add<ui::TQRMemo>(QStringLiteral("MemoDetalle"), 0, 142, width, 0);
  VoucherHeadings(*TitleBand1, kVoucherHeadTop, FPreliminary, QStringLiteral("Title"));
  // Provisional, like the headings' top: Fill computes both again from the number of detail lines.
  TitleBand1->Height = kVoucherHeadTop + kVoucherLine + 6;

  PageHeaderBand1 = r.AddBand(QStringLiteral("PageHeaderBand1"), ui::TQRBandType::rbPageHeader);
  PageHeaderBand1->Height = 24 + kVoucherLine + 6;
  auto* subtitle = PageHeaderBand1->Add<ui::TQRLabel>(QStringLiteral("SubTitReporte"), 0, 0, 300, kVoucherLine);
  subtitle->Font = bold;
  subtitle->SetCaption(QString::fromUtf8(kVoucherReportTitle));
  auto* date = PageHeaderBand1->Add<ui::TQRLabel>(QStringLiteral("PageFecha"), 320, 0, 220, kVoucherLine);
  date->SetCaption(QStringLiteral("Fecha : ") + QVoucherText(shell::SessionSettings().FechaTrabajo));
  auto* page = PageHeaderBand1->Add<ui::TQRSysData>(QStringLiteral("PagePagina"), width - 160, 0, 160, kVoucherLine);
  page->Data = ui::TQRSysData::qrsPageNumber;
  page->Text = QStringLiteral("Pág : ");
  page->Alignment = ui::TQRAlignment::Right;
  VoucherHeadings(*PageHeaderBand1, 22, FPreliminary, QStringLiteral("Page"));
  // The callbacks are stored in the report's own bands, so they take a plain pointer; a shared
  // pointer here would make the report keep itself alive.
  ui::TQuickRep* report = FReport.get();
  // Page 1 already has the title and the column headings in the title band, so this band starts
  // with page 2.
  PageHeaderBand1->BeforePrint = [report](ui::TQRBand&, bool& print) { print = report->PageNumber() > 1; };

  DetailBand1 = r.AddBand(QStringLiteral("DetailBand1"), ui::TQRBandType::rbDetail);
  DetailBand1->Height = kVoucherLine + 2;
  std::vector<ui::TQRLabel*> cells;
  for (const TVoucherColumn& c : VoucherColumns(FPreliminary)) {
    // Inset by two pixels on each side of the column, hence the width less 4.
    auto* cell = DetailBand1->Add<ui::TQRLabel>(QStringLiteral("Q") + QString::fromLatin1(c.Name), c.Left + 2, 1,
                                                 c.Width - 4, kVoucherLine);
    cell->Alignment = c.Alignment;
    cells.push_back(cell);
  }
  // Copies of the shared pointers, not of the rows: a later Fill is seen by the callbacks, and the
  // data lives as long as the report does.
  auto bands = FBands;
  auto printed = FPrinted;
  const bool preliminary = FPreliminary;
  // Runs for each record: the record number is used directly as an index into the rows, and a
  // number past the end suppresses the band. The same labels serve every record, so each caption
  // is set again each time, blank ones too, or the previous row's text would remain.
  DetailBand1->BeforePrint = [report, bands, printed, cells, preliminary](ui::TQRBand&, bool& print) {
    const auto n = static_cast<std::size_t>(report->RecordNo());
    print = n < bands->size();
    if (!print) return;
    const TVoucherBand& b = (*bands)[n];
    // Rows that are not voucher lines of their own are set apart by an indent of 14 pixels in the
    // first column and by italics.
    const double indent = b.Linea ? 0 : 14;
    cells[0]->Left = 2 + indent;
    cells[0]->SetCaption(QVoucherText(b.Cuenta));
    cells[1]->SetCaption(QVoucherText(b.Descripcion));
    QFont font = report->Font;
    font.setItalic(!b.Linea);
    for (ui::TQRLabel* cell : cells) cell->Font = font;
    if (preliminary) {
      // A row without an amount prints blank and not zero. Lado 0 goes to the debit column and any
      // other value to the credit column, with the opposite cell emptied.
      const QString amount = b.ConMonto ? QVoucherText(VoucherAmountText(b.Monto)) : QString();
      cells[2]->SetCaption(b.Lado == 0 ? amount : QString());
      cells[3]->SetCaption(b.Lado == 0 ? QString() : amount);
    } else {
      cells[2]->SetCaption(QVoucherText(b.Detalle));
    }
    // Counted after the early return, so suppressed records do not reach the totals in the footer
    // and summary.
    ++*printed;
  };

  SummaryBand1 = r.AddBand(QStringLiteral("SummaryBand1"), ui::TQRBandType::rbSummary);
  // The preliminary voucher needs a second text row for the difference, which runs from 26 to 42.
  SummaryBand1->Height = FPreliminary ? 48 : 28;
  auto* line = SummaryBand1->Add<ui::TQRShape>(QStringLiteral("QRShape1"), 0, 2, width, 1);
  line->Shape = ui::TQRShape::qrsHorLine;
  auto* total = SummaryBand1->Add<ui::TQRLabel>(QStringLiteral("LabelTotal"), 0, 8, 300, kVoucherLine);
  total->Font = bold;
  if (FPreliminary) {
    auto* debe = SummaryBand1->Add<ui::TQRLabel>(QStringLiteral("TotalDebitos"), 500, 8, 118, kVoucherLine);
    auto* haber = SummaryBand1->Add<ui::TQRLabel>(QStringLiteral("TotalCreditos"), 622, 8, 116, kVoucherLine);
    auto* diff = SummaryBand1->Add<ui::TQRLabel>(QStringLiteral("TotalDiferencia"), 376, 26, 364, kVoucherLine);
    for (ui::TQRLabel* l : {debe, haber, diff}) {
      l->Font = bold;
      l->Alignment = ui::TQRAlignment::Right;
    }
    SummaryBand1->BeforePrint = [bands, total, debe, haber, diff](ui::TQRBand&, bool& print) {
      // Computed from the rows when the band prints, since Build runs before there are any. It
      // covers the whole voucher, while the template's summary shows the counter of printed bands.
      const TVoucherSummary s = SummaryOf(*bands);
      total->SetCaption(QStringLiteral("Total Movimientos : ") + QString::number(s.Bandas));
      debe->SetCaption(QVoucherText(VoucherAmountText(shell::CurrToReal(s.Debe))));
      haber->SetCaption(QVoucherText(VoucherAmountText(shell::CurrToReal(s.Haber))));
      diff->SetCaption(QStringLiteral("Diferencia : ") +
                       QVoucherText(VoucherAmountText(shell::CurrToReal(s.Diferencia()))));
      print = true;
    };
  } else {
    SummaryBand1->BeforePrint = [printed, total](ui::TQRBand&, bool& print) {
      total->SetCaption(QStringLiteral("Total de Movimientos : ") + QString::number(*printed));
      print = true;
    };
  }

  PageFooterBand1 = r.AddBand(QStringLiteral("PageFooterBand1"), ui::TQRBandType::rbPageFooter);
  PageFooterBand1->Height = 24;
  auto* footLine = PageFooterBand1->Add<ui::TQRShape>(QStringLiteral("QRShape2"), 0, 2, width, 1);
  footLine->Shape = ui::TQRShape::qrsHorLine;
  auto* footTotal = PageFooterBand1->Add<ui::TQRLabel>(QStringLiteral("LabelPie"), 0, 6, 300, kVoucherLine);
  const char* footText = FPreliminary ? "Total Movimientos : " : "Total de Movimientos : ";
  // Gives a running count: with 30 bands on the first page and 20 on the second, the footers read
  // 30 and 50.
  footTotal->OnPrint = [printed, footText](ui::TQRLabel&, QString& text) {
    text = QString::fromUtf8(footText) + QString::number(*printed);
  };

  // Starts each run from zero, so preparing the report again does not add to the earlier count.
  // The record count is taken here because the rows arrive after Build.
  r.BeforePrint = [report, bands, printed](ui::TQuickRep&, bool&) {
    *printed = 0;
    report->RecordCount = static_cast<long long>(bands->size());
  };
}

// The element look-up keeps a reference to Describer, so the result must not be used after
// Describer is gone. The account look-up leaves Description untouched when the code is not found.
TVoucherLookups TQuenzConsolidaReporteForm::Lookups(TElementDescriber& Describer) {
  TVoucherLookups l;
  l.Mask = [](const std::string& Code) { return shell::FormatAccountCode(Code, true); };
  l.Account = [](const std::string& Code, std::string& Description) {
    const TAccountLookUp found = LookUpAccount(Code);
    if (found.Found) Description = found.Descripcion;
    return found.Found;
  };
  l.Element = [&Describer](int Kind, int Accumulation, const std::string& Code) {
    return Describer.Describe(Kind, Accumulation, Code);
  };
  return l;
}

void TQuenzConsolidaReporteForm::Fill(const TPlantillaComprobante& Plantilla, std::vector<TVoucherBand> Bands) {
  *FBands = std::move(Bands);
  const RegCabeceraComprobante& h = Plantilla.Cabecera;
  LabelTipo->SetCaption(QStringLiteral("Tipo : ") + QVoucherText(TemplateKindName(h.TipoComprobante)));
  LabelPrefijo->SetCaption(QStringLiteral("Prefijo : ") + QVoucherText(h.Prefijo));
  LabelDescripcion->SetCaption(QStringLiteral("Descripción : ") + QVoucherText(h.Descripcion));
  MemoDetalle->Lines.clear();
  // Empty slots are skipped, so they leave no gap in the printed text and take no height.
  for (const std::string& text : h.Detalle)
    if (!text.empty()) MemoDetalle->Lines << QVoucherText(text);
  const double detail = kVoucherLine * MemoDetalle->Lines.size();
  MemoDetalle->Height = detail;
  // Example for a template with three detail lines: 126 + 48 + 4 puts the headings at 178 and
  // makes the band 200 high. A preliminary voucher without detail text gets 146 and 168.
  MemoDetalle->Top = FPreliminary ? 142 : 126;
  // The headings go under the detail text.
  const double top = MemoDetalle->Top + detail + 4;
  // Shapes go to the new top and labels one pixel lower, the same offset as in VoucherHeadings.
  for (const auto& e : TitleBand1->Elements())
    if (e->Name().startsWith(QStringLiteral("Title"))) e->Top = top + (dynamic_cast<ui::TQRShape*>(e.get()) ? 0 : 1);
  TitleBand1->Height = top + kVoucherLine + 6;
  if (ui::TQRElement* name = FReport->FindElement(QStringLiteral("TitReporte"))) name->Top = 70;
  reports::SetReportLogo(FLogoDone, *FLogo, *FCompanyLabels[0], *FCompanyLabels[1], FCompanyLabels[2],
                         FCompanyLabels[3]);
}

// Make receives look-ups that work only during this call, so it must return finished rows and not
// keep the look-ups.
std::vector<TVoucherBand> TQuenzConsolidaReporteForm::MakeBands(
    const std::function<std::vector<TVoucherBand>(const TVoucherLookups&)>& Make) {
  shell::SistemaFiles()->GetAccountFormat();
  // Without an accounts file the rows are still made, just with no chart bound.
  const bool chart = AccountsFileExists();
  if (chart) OpenChart();
  // Closes the chart on every way out, also when Make throws, and only if it was opened here. The
  // describer is declared after it and is therefore destroyed first, while the chart is still
  // bound.
  struct TChartClosed {
    bool Bound;
    ~TChartClosed() {
      if (Bound) CloseChart();
    }
  } closed{chart};
  TElementDescriber describer;
  return Make(Lookups(describer));
}

void TQuenzConsolidaReporteForm::SetTemplate(const TPlantillaComprobante& Plantilla) {
  Fill(Plantilla, MakeBands([&](const TVoucherLookups& l) { return TemplateBands(Plantilla, l); }));
}

// Prepares the pages from the current rows, then hands the preview a shared report, so this form
// may be destroyed while the preview is open.
void TQuenzConsolidaReporteForm::Preview() {
  FReport->Prepare();
  reports::ShowPreview(FReport, windowTitle(), parentWidget());
}

TQuenzConsolidaPreliminarForm::TQuenzConsolidaPreliminarForm(QWidget* owner)
    : TQuenzConsolidaReporteForm(owner, true) {}

// The period is set here because Fill does not touch that label. "ddddd" gives the dates in the
// short date format.
void TQuenzConsolidaPreliminarForm::SetVoucher(const TPlantillaComprobante& Plantilla, const TPreliminaryResult& Result,
                                               double Desde, double Hasta) {
  std::vector<TVoucherBand> bands =
      MakeBands([&](const TVoucherLookups& l) { return PreliminaryBands(Plantilla, Result, l); });
  LabelPeriodo->SetCaption(QStringLiteral("Período : ") + QVoucherText(FormatDateTime("ddddd", Desde)) +
                           QStringLiteral(" al ") + QVoucherText(FormatDateTime("ddddd", Hasta)));
  Fill(Plantilla, std::move(bands));
}

}  // namespace tarvel::maintenance

#include "moc_QuenzConsolidaReporteForm.cpp"
