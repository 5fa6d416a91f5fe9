/*
 * Lays out the company heading on a report band and fills in its texts as a separate step.
 * AddReportTitleBlock places the elements and hands back pointers to those that change from
 * company to company or day to day; FillReportTitleBlock then sets their captions from the
 * session. The block holds plain pointers and frees nothing, so it may be used only as long as the
 * band's elements exist.
 */
#include "app/reports/ui/ReportTitleBlock.h"

#include "app/reports/ui/ReportText.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataSettings.h"
#include "platform/ui/ReportBands.h"

namespace tarvel::reports {

namespace {
// Height of each one-line element. The address lines start 15 apart (20, 35, 50), so each box
// reaches one unit into the next: 20 + 16 = 36.
constexpr double kTitleBlockLine = 16;
}  // namespace

TReportTitleBlock AddReportTitleBlock(ui::TQRBand& Band, double Width) {
  TReportTitleBlock b;
  // A copy of the report's font, so the bold face stays with the company name and the report's own
  // font is unchanged.
  QFont bold = Band.Report().Font;
  bold.setBold(true);
  b.ImageTitulo = Band.Add<ui::TQRImage>(QStringLiteral("ImageTitulo"), 0, 0, 90, 66);
  b.ImageTitulo->Stretch = true;
  b.ImageTitulo->Visible = false;
  b.CompanyName = Band.Add<ui::TQRLabel>(QStringLiteral("CompanyName"), 0, 0, 440, 18);
  b.CompanyName->Font = bold;
  b.CompanyName->Font.setPointSize(11);
  b.Direccion1Company = Band.Add<ui::TQRLabel>(QStringLiteral("Direccion1Company"), 0, 20, 440, kTitleBlockLine);
  b.Direccion2Company = Band.Add<ui::TQRLabel>(QStringLiteral("Direccion2Company"), 0, 35, 440, kTitleBlockLine);
  b.TelefonosCompany = Band.Add<ui::TQRLabel>(QStringLiteral("TelefonosCompany"), 0, 50, 440, kTitleBlockLine);
  // The right column is measured back from Width: with 740, the captions start at 540 and the
  // values run from 600 to 740. Below 640 it would run into the left labels, which are 440 wide.
  auto* fecha = Band.Add<ui::TQRLabel>(QStringLiteral("QRLabelFecha"), Width - 200, 0, 60, kTitleBlockLine);
  fecha->SetCaption(QStringLiteral("Fecha :"));
  b.LabelFecha = Band.Add<ui::TQRLabel>(QStringLiteral("LabelFecha"), Width - 140, 0, 140, kTitleBlockLine);
  auto* hora = Band.Add<ui::TQRLabel>(QStringLiteral("QRLabelHora"), Width - 200, 16, 60, kTitleBlockLine);
  hora->SetCaption(QStringLiteral("Hora :"));
  auto* time = Band.Add<ui::TQRSysData>(QStringLiteral("QRSysData1"), Width - 140, 16, 140, kTitleBlockLine);
  time->Data = ui::TQRSysData::qrsTime;
  auto* page = Band.Add<ui::TQRSysData>(QStringLiteral("QRSysData2"), Width - 200, 32, 200, kTitleBlockLine);
  page->Data = ui::TQRSysData::qrsPageNumber;
  page->Text = QStringLiteral("Pág : ");
  return b;
}

// Follows the label pointers without testing them, so Block must come from AddReportTitleBlock,
// not be a default-made one.
void FillReportTitleBlock(const TReportTitleBlock& Block) {
  const shell::TCompanyHeader& h = shell::CompanyHeader();
  Block.CompanyName->SetCaption(ToQ(h.NombreEmpresa));
  Block.Direccion1Company->SetCaption(ToQ(h.EmpresaDireccion1));
  Block.Direccion2Company->SetCaption(ToQ(h.EmpresaDireccion2));
  Block.TelefonosCompany->SetCaption(ToQ(h.EmpresaTelefonos));
  Block.LabelFecha->SetCaption(ToQ(shell::SessionSettings().FechaTrabajo));
}

}  // namespace tarvel::reports
