/*
 * Builds a report once, in the constructor, and fills it from a shared vector of rows while it
 * prints. The report's own BeforePrint sets the record count, the detail band turns each record
 * number into a row, and the summary band prints the total. SetRows has to come before Preview,
 * which lays the pages out and hands the report to the preview window.
 */
#include "app/maintenance/ui/QuenzReporteNovedadesForm.h"

#include <QDateTime>

#include "app/reports/ui/Preview_Form.h"
#include "platform/ui/ReportBands.h"

namespace tarvel::maintenance {

namespace {

constexpr double kNovedadesLine = 17;

// The column heads " Código" and " Descripción" on silver.
void NovedadesHeads(ui::TQRBand& Band, double Top, const QString& Prefix) {
  // The bar is 19 high and the labels start one unit lower: with Top 50 it spans 50 to 69, inside
  // the 72 of the bands that hold it.
  auto* back = Band.Add<ui::TQRShape>(Prefix + QStringLiteral("Fondo"), 0, Top, 740, kNovedadesLine + 2);
  back->BrushColor = QColor(192, 192, 192);
  back->PenColor = QColor(192, 192, 192);
  QFont bold = Band.Report().Font;
  bold.setBold(true);
  // Prefix keeps the names apart, since the title and page header bands both get these controls:
  // TitleCodigo and PageCodigo.
  auto* code = Band.Add<ui::TQRLabel>(Prefix + QStringLiteral("Codigo"), 0, Top + 1, 150, kNovedadesLine);
  code->Font = bold;
  code->SetCaption(QStringLiteral(" Código"));
  auto* desc = Band.Add<ui::TQRLabel>(Prefix + QStringLiteral("Descripcion"), 152, Top + 1, 500, kNovedadesLine);
  desc->Font = bold;
  desc->SetCaption(QStringLiteral(" Descripción"));
}

// Title, date and time, page number and the heads.
void NovedadesTitle(ui::TQRBand& Band, const QString& Prefix) {
  QFont big = Band.Report().Font;
  big.setBold(true);
  // The report font must be sized in points, as Qt returns -1 here for a font sized in pixels.
  big.setPointSizeF(big.pointSizeF() + 4);
  auto* title = Band.Add<ui::TQRLabel>(Prefix + QStringLiteral("Titulo"), 0, 0, 740, 24);
  title->Font = big;
  title->Alignment = ui::TQRAlignment::Center;
  title->SetCaption(QStringLiteral("Reporte de Novedades"));
  auto* date = Band.Add<ui::TQRSysData>(Prefix + QStringLiteral("Fecha"), 0, 28, 300, kNovedadesLine);
  date->Data = ui::TQRSysData::qrsDateTime;
  date->Text = QStringLiteral("Fecha : ");
  auto* page = Band.Add<ui::TQRSysData>(Prefix + QStringLiteral("Pagina"), 620, 28, 120, kNovedadesLine);
  page->Data = ui::TQRSysData::qrsPageNumber;
  page->Text = QStringLiteral("Pág. ");
  page->Alignment = ui::TQRAlignment::Right;
  NovedadesHeads(Band, 50, Prefix);
}

}  // namespace

TQuenzReporteNovedadesForm::TQuenzReporteNovedadesForm(QWidget* owner)
    : ui::TForm(owner), FRows(std::make_shared<std::vector<TNodoNovedad>>()) {
  setObjectName(QStringLiteral("QuenzReporteNovedadesForm"));
  setWindowTitle(QStringLiteral("Reporte de Novedades"));
  FReport = std::make_shared<ui::TQuickRep>(QStringLiteral("QuickRep1"));
  ui::TQuickRep& r = *FReport;
  r.Page.Orientation = ui::TQROrientation::Portrait;
  r.ReportTitle = QStringLiteral("Reporte de Novedades");
  // The callbacks capture this plain pointer; a shared_ptr held inside the report's own callbacks
  // would keep the report alive for good.
  ui::TQuickRep* report = FReport.get();
  auto* title = r.AddBand(QStringLiteral("TitleBand1"), ui::TQRBandType::rbTitle);
  title->Height = 72;
  NovedadesTitle(*title, QStringLiteral("Title"));
  auto* header = r.AddBand(QStringLiteral("PageHeaderBand1"), ui::TQRBandType::rbPageHeader);
  header->Height = 72;
  NovedadesTitle(*header, QStringLiteral("Page"));
  // Page 1 already has the same heads from the title band.
  header->BeforePrint = [report](ui::TQRBand&, bool& print) { print = report->PageNumber() > 1; };
  BandaDetalle = r.AddBand(QStringLiteral("BandaDetalle"), ui::TQRBandType::rbDetail);
  BandaDetalle->Height = 18;
  QRLabel5 = BandaDetalle->Add<ui::TQRLabel>(QStringLiteral("QRLabel5"), 2, 1, 148, kNovedadesLine);
  QRLabel6 = BandaDetalle->Add<ui::TQRLabel>(QStringLiteral("QRLabel6"), 154, 1, 586, kNovedadesLine);
  // Capturing the shared pointer, and not the form, keeps the rows alive as long as the report's
  // callbacks.
  auto rows = FRows;
  ui::TQRLabel* code = QRLabel5;
  ui::TQRLabel* desc = QRLabel6;
  BandaDetalle->BeforePrint = [report, rows, code, desc](ui::TQRBand&, bool& print) {
    // Record numbers serve as indexes from 0: three rows print for 0 to 2. The cast turns a
    // negative number into a huge one, so the test below rejects that too.
    const auto n = static_cast<std::size_t>(report->RecordNo());
    if (n >= rows->size()) {
      print = false;
      return;
    }
    code->SetCaption(QString::fromStdString((*rows)[n].Codigo));
    desc->SetCaption(QString::fromStdString((*rows)[n].Descripcion));
    print = true;
  };
  auto* summary = r.AddBand(QStringLiteral("SummaryBand1"), ui::TQRBandType::rbSummary);
  summary->Height = 30;
  QRLabel9 = summary->Add<ui::TQRLabel>(QStringLiteral("QRLabel9"), 0, 8, 500, kNovedadesLine);
  ui::TQRLabel* total = QRLabel9;
  summary->BeforePrint = [rows, total](ui::TQRBand&, bool& print) {
    total->SetCaption(QStringLiteral("Total Productos sin procesar : ") + QString::number(rows->size()));
    print = true;
  };
  r.BeforePrint = [report, rows](ui::TQuickRep&, bool&) { report->RecordCount = static_cast<long long>(rows->size()); };
}

// Replaces the vector's contents, not the pointer, because the callbacks hold the same vector.
void TQuenzReporteNovedadesForm::SetRows(std::vector<TNodoNovedad> Rows) { *FRows = std::move(Rows); }

void TQuenzReporteNovedadesForm::Preview() {
  FReport->Prepare();
  reports::ShowPreview(FReport, windowTitle(), parentWidget());
}

}  // namespace tarvel::maintenance

#include "moc_QuenzReporteNovedadesForm.cpp"
