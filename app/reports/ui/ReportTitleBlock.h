#pragma once
// The company title block of the program's own band printouts: the logo
// ImageTitulo (hidden until SetReportLogo shows it), CompanyName (bold),
// Direccion1Company, Direccion2Company and TelefonosCompany on the left;
// "Fecha :" with LabelFecha, "Hora :" with the time (QRSysData1) and "Pág :"
// with the page number (QRSysData2) at the right end of Width.
//
// FillReportTitleBlock puts in the company's texts (CompanyHeader) and the
// work date.
//
// Threads: main thread only.

namespace tarvel::ui {
class TQRBand;
class TQRImage;
class TQRLabel;
}  // namespace tarvel::ui

namespace tarvel::reports {

struct TReportTitleBlock {
  ui::TQRImage* ImageTitulo = nullptr;
  ui::TQRLabel *CompanyName = nullptr, *Direccion1Company = nullptr, *Direccion2Company = nullptr,
               *TelefonosCompany = nullptr, *LabelFecha = nullptr;
};

TReportTitleBlock AddReportTitleBlock(ui::TQRBand& Band, double Width);
void FillReportTitleBlock(const TReportTitleBlock& Block);

}  // namespace tarvel::reports
