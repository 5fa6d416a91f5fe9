/*
 * Prints one block of figures per statistic on a banded report. The constructor builds the bands
 * once and hangs lambdas on them that read the public arrays only while printing, so the arrays
 * and the window caption must be filled before PreviewReport. During Prepare,
 * RepGeneralBeforePrint resets the counters, RepGeneralNeedData steps FActual once per detail
 * band, and the label handlers read row FActual - 1. The labels of a band share FTotal: the months
 * add to it, QRLabel8 prints it and the band's AfterPrint clears it.
 */
#include "app/reports/ui/PrintEstadistics.h"

#include "app/reports/ui/ReportText.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/reports/ui/ReportLogo.h"
#include "app/reports/ui/ReportTitleBlock.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "platform/os/Format.h"
#include "platform/ui/ReportBands.h"

namespace tarvel::reports {

namespace {

constexpr double kPrintLine = 16;
constexpr double kCaptionWidth = 130;  // the statistic's caption column
constexpr double kValueWidth = 96;     // a month column
// The position here is also the Tag of the month's label and its index in a row of FValores, so
// the order matters beyond the headings.
const char* const kMonths[12] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                 "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// The left of month M's column (two lines of six).
double MonthLeft(int m) { return kCaptionWidth + (m % 6) * kValueWidth; }
// Month 7 (Agosto) falls in column 7 % 6 = 1, so its left is 130 + 96 = 226, and on the second
// line, at 16.
double MonthTop(int m) { return m < 6 ? 0 : kPrintLine; }

}  // namespace

TPrintEstadistics::TPrintEstadistics(QWidget* owner) : ui::TForm(owner) {
  setObjectName(QStringLiteral("PrintEstadistics"));
  BuildReport();
}

TPrintEstadistics::~TPrintEstadistics() {
  // The preview may keep the laid-out pages; nothing here is reached from
  // them any more.
  FReport->BeforePrint = nullptr;
  FReport->OnStartPage = nullptr;
  FReport->OnNeedData = nullptr;
  FReport->OnPreview = nullptr;
  // The band and label handlers capture this too, and FReport is shared, so it can outlive the
  // form. The cast picks out the labels, the only elements BuildReport gives an OnPrint.
  for (const auto& band : FReport->Bands()) {
    band->BeforePrint = nullptr;
    band->AfterPrint = nullptr;
    for (const auto& e : band->Elements())
      if (auto* label = dynamic_cast<ui::TQRLabel*>(e.get())) label->OnPrint = nullptr;
  }
}

void TPrintEstadistics::AddHeadings(ui::TQRBand* band, double top) {
  QFont bold = FReport->Font;
  bold.setBold(true);
  auto heading = [&](const QString& name, const QString& text, double left, double t, bool right) {
    auto* l = band->Add<ui::TQRLabel>(name, left, t, right ? kValueWidth - 4 : kCaptionWidth - 4, kPrintLine);
    l->Font = bold;
    l->SetCaption(text);
    l->Alignment = right ? ui::TQRAlignment::Right : ui::TQRAlignment::Left;
  };
  // Both bands get the same headings; the band's name as prefix keeps the element names distinct,
  // as in TitleBand1Mes0 and PageHeaderBand1Mes0.
  const QString prefix = band->Name();
  heading(prefix + QStringLiteral("Estadisticas"), QStringLiteral("Estadisticas"), 0, top, false);
  heading(prefix + QStringLiteral("MesActual"), QStringLiteral("Mes Actual"), 0, top + kPrintLine, false);
  for (int m = 0; m < 12; ++m)
    heading(prefix + QStringLiteral("Mes") + QString::number(m), QString::fromUtf8(kMonths[m]), MonthLeft(m),
            top + MonthTop(m), true);
  // The rule goes 2 pixels below the two heading lines: with top 100 it covers 134 to 136, inside
  // the title band's height of 140.
  auto* line = band->Add<ui::TQRShape>(prefix + QStringLiteral("Linea"), 0, top + 2 * kPrintLine + 2,
                                       kCaptionWidth + 6 * kValueWidth, 2);
  line->Shape = ui::TQRShape::qrsHorLine;
}

void TPrintEstadistics::BuildReport() {
  FReport = std::make_shared<ui::TQuickRep>(QStringLiteral("RepGeneral"));
  ui::TQuickRep& r = *FReport;
  r.Page.PaperSize = ui::TQRPaperSize::A4;
  r.Page.Orientation = ui::TQROrientation::Portrait;
  r.ReportTitle = QStringLiteral("Reporte General");
  r.Font = QFont(QStringLiteral("Arial"), 8);
  const double width = r.Page.UsableWidthPx();
  QFont bold = r.Font;
  bold.setBold(true);

  TitleBand1 = r.AddBand(QStringLiteral("TitleBand1"), ui::TQRBandType::rbTitle);
  TitleBand1->Height = 140;
  const TReportTitleBlock block = AddReportTitleBlock(*TitleBand1, width);
  ImageTitulo = block.ImageTitulo;
  CompanyName = block.CompanyName;
  Direccion1Company = block.Direccion1Company;
  Direccion2Company = block.Direccion2Company;
  TelefonosCompany = block.TelefonosCompany;
  LabelFecha = block.LabelFecha;
  TitReporte = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("TitReporte"), 0, 74, width, 18);
  TitReporte->Font = bold;
  TitReporte->Font.setPointSize(10);
  TitReporte->Alignment = ui::TQRAlignment::Center;
  AddHeadings(TitleBand1, 100);

  PageHeaderBand1 = r.AddBand(QStringLiteral("PageHeaderBand1"), ui::TQRBandType::rbPageHeader);
  PageHeaderBand1->Height = 60;
  LabelSubtitulo = PageHeaderBand1->Add<ui::TQRLabel>(QStringLiteral("LabelSubtitulo"), 0, 0, width, kPrintLine);
  LabelSubtitulo->Font = bold;
  AddHeadings(PageHeaderBand1, 20);
  // The title band carries the headings of the first page.
  PageHeaderBand1->BeforePrint = [this](ui::TQRBand&, bool& print) { print = FReport->PageNumber() > 1; };

  DetailBand1 = r.AddBand(QStringLiteral("DetailBand1"), ui::TQRBandType::rbDetail);
  DetailBand1->Height = 3 * kPrintLine + 8;
  TitOpe = DetailBand1->Add<ui::TQRLabel>(QStringLiteral("TitOpe"), 0, 0, kCaptionWidth - 4, kPrintLine);
  TitOpe->Font = bold;
  TitOpe->OnPrint = [this](ui::TQRLabel&, QString& text) { QRLabel7Print(0, text); };
  for (int m = 0; m < 12; ++m) {
    auto* l = DetailBand1->Add<ui::TQRLabel>(QStringLiteral("Data") + QString::fromUtf8(kMonths[m]), MonthLeft(m),
                                             MonthTop(m), kValueWidth - 4, kPrintLine);
    l->Alignment = ui::TQRAlignment::Right;
    l->OnPrint = [this, m](ui::TQRLabel&, QString& text) { DataDiciembrePrint(m, text); };
    DataMeses.push_back(l);
  }
  // The third line of the block: this caption spans the first five month columns and ends at 130 +
  // 476 = 606, just before QRLabel8 at 610, under Junio and Diciembre.
  QRLabel7 = DetailBand1->Add<ui::TQRLabel>(QStringLiteral("QRLabel7"), kCaptionWidth, 2 * kPrintLine,
                                            5 * kValueWidth - 4, kPrintLine);
  QRLabel7->Alignment = ui::TQRAlignment::Right;
  QRLabel7->OnPrint = [this](ui::TQRLabel&, QString& text) { QRLabel7Print(1, text); };
  // Has to be added after the twelve month labels and before QRLabel4. Labels print in the order
  // they were added, and QRLabel4 also adds its value to FTotal: with twelve months of 10 this
  // prints 120, while after QRLabel4 it would print 130.
  QRLabel8 = DetailBand1->Add<ui::TQRLabel>(QStringLiteral("QRLabel8"), MonthLeft(5), 2 * kPrintLine, kValueWidth - 4, kPrintLine);
  QRLabel8->Alignment = ui::TQRAlignment::Right;
  QRLabel8->Font = bold;
  QRLabel8->OnPrint = [this](ui::TQRLabel&, QString& text) { DataDiciembrePrint(13, text); };
  QRLabel4 = DetailBand1->Add<ui::TQRLabel>(QStringLiteral("QRLabel4"), 0, kPrintLine, kCaptionWidth - 4, kPrintLine);
  QRLabel4->Alignment = ui::TQRAlignment::Right;
  QRLabel4->OnPrint = [this](ui::TQRLabel&, QString& text) { DataDiciembrePrint(12, text); };
  // Clears the months and the current period out of FTotal, so that the next statistic starts its
  // sum from zero.
  DetailBand1->AfterPrint = [this](ui::TQRBand&) { FTotal = 0; };

  PageFooterBand1 = r.AddBand(QStringLiteral("PageFooterBand1"), ui::TQRBandType::rbPageFooter);
  PageFooterBand1->Height = 22;
  auto* footerPage = PageFooterBand1->Add<ui::TQRSysData>(QStringLiteral("QRSysData3"), 0, 4, 120, kPrintLine);
  footerPage->Data = ui::TQRSysData::qrsPageNumber;
  footerPage->Text = QStringLiteral("Pág : ");
  auto* printed = PageFooterBand1->Add<ui::TQRSysData>(QStringLiteral("QRSysData4"), width - 200, 4, 200, kPrintLine);
  printed->Data = ui::TQRSysData::qrsDateTime;
  printed->Alignment = ui::TQRAlignment::Right;
  QRBand1 = r.AddBand(QStringLiteral("QRBand1"), ui::TQRBandType::rbSummary);
  QRBand1->Height = 4;

  r.BeforePrint = [this](ui::TQuickRep&, bool&) { RepGeneralBeforePrint(); };
  r.OnStartPage = [this](ui::TQuickRep&) { RepGeneralStartPage(); };
  r.OnNeedData = [this](ui::TQuickRep&, bool& more) { RepGeneralNeedData(more); };
}

// Runs at the start of each preparation, so laying the report out again begins at the first
// statistic.
void TPrintEstadistics::RepGeneralBeforePrint() {
  FActual = 0;
  FTotal = 0;
  FillReportTitleBlock({ImageTitulo, CompanyName, Direccion1Company, Direccion2Company, TelefonosCompany, LabelFecha});
  SetReportLogo(FLogo, *ImageTitulo, *CompanyName, *TelefonosCompany, Direccion2Company, Direccion1Company);
}

void TPrintEstadistics::RepGeneralStartPage() {
  LabelSubtitulo->SetCaption(windowTitle());
  TitReporte->SetCaption(windowTitle());
}

// Answers for the row about to print, then steps on, which is why the label handlers subtract 1.
// With FNumColumnas 3 the calls answer true, true, true, false; with 0 the first call already ends
// the details.
void TPrintEstadistics::RepGeneralNeedData(bool& MoreData) {
  MoreData = FActual < FNumColumnas;
  ++FActual;
}

// With FActual still 0 the index wraps to a huge value and fails the size test, so the caption is
// empty rather than read out of range. A missing title is handled the same way.
void TPrintEstadistics::QRLabel7Print(int Tag, QString& Text) {
  const std::size_t i = static_cast<std::size_t>(FActual - 1);
  const QString caption = i < FTitulos.size() ? ToQ(FTitulos[i]) : QString();
  Text = Tag == 0 ? caption : QStringLiteral("Total Enero-Diciembre ") + caption;
}

// Tags up to FMeses print a value and add it to FTotal; a higher Tag prints FTotal. FMeses must
// therefore be 12, so that Tag 12 is still a value and 13 the total. A missing row or a short one
// counts as 0, and missing flags count as false. The sum takes the unrounded values, so it can
// differ in the last digit from the sum of the printed months.
void TPrintEstadistics::DataDiciembrePrint(int Tag, QString& Text) {
  const std::size_t i = static_cast<std::size_t>(FActual - 1);
  const bool whole = i < FEnteros.size() && FEnteros[i];
  const bool money = i < FMonedas.size() && FMonedas[i];
  const auto& c = shell::CommonSettings();
  if (Tag >= 0 && Tag <= FMeses) {
    const double v = i < FValores.size() && static_cast<std::size_t>(Tag) < FValores[i].size()
                         ? FValores[i][static_cast<std::size_t>(Tag)] : 0.0;
    // A whole-number statistic prints no decimals even when it is also marked as money.
    const int d = whole ? 0 : money ? c.DefaultAmountDecimals : c.DefaultQuantityDecimals;
    // The format pads to 18 characters; the padding is trimmed because the label does the right
    // alignment.
    Text = ToQ(os::Format("%18." + std::to_string(d) + "N", {v})).trimmed();
    FTotal += v;
  } else {
    const int d = whole ? 0 : c.DefaultAmountDecimals;
    Text = ToQ(os::Format("%18." + std::to_string(d) + "N", {FTotal})).trimmed();
  }
}

TPreview_Form* TPrintEstadistics::Preview() const { return FPreview; }

// Prepare runs the handlers above, so later changes to the arrays do not reach the pages without
// another call. FPreview is a QPointer and turns null when the preview is destroyed.
void TPrintEstadistics::PreviewReport() {
  FReport->Prepare();
  FPreview = ShowPreview(FReport, windowTitle());
}

}  // namespace tarvel::reports

#include "moc_PrintEstadistics.cpp"
