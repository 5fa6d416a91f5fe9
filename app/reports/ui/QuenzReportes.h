#pragma once
// TQuenzReportes: the record printout. A record editor hands it its
// caption (the title), its record table and its generated controls; the
// report RepGeneral prints one line per printable field of the record,
// "<caption>: <value>", under the company header, and opens in the
// preview (TPreview_Form, caption "Generando reportes, espere ...").
//
// Bands (report pixels):
//   TitleBand1: CompanyName, Direccion1Company, Direccion2Company,
//     TelefonosCompany, TitReporte, a frame line and the logo ImageTitulo
//     (stretched; placed by SetReportLogo).
//   DetailBand1, once per field: Etiqueta (caption), NameField (value, 5
//     pixels right of the caption), MemoField (a memo's lines). Height 24
//     for one line; a memo of n lines is 17 x n high and the band
//     17 x n + 7. The band prints only when Etiqueta has a caption.
//   PageFooterBand1: " Impreso :" with the date and time, the subtitle
//     LabelSubtitulo (the title, set at each page), "Pág :" with the page.
//
// The walk (RepGeneralNeedData): field by field of the table. A field is
// printable when it is visible and of a string, small integer, integer,
// word, boolean, float, currency, decimal, date, time, date-time or memo
// type; its visibility becomes that result (so a BLOB or picture field is
// hidden). A printable field needs a control of the same field name, else
// ErrorMessages "Error en el nombre de los campos." stops the report. The
// caption is the control entry's Title, or its LabelText when the layout
// gave it no title. The value is the control's: its text (kinds 1, 2, 3, 4, 11), the selected
// item of an option group (5), a memo's lines (6), "Si" / "No" for a check
// box (10); nothing for other kinds.
//
// Registered in the window registry as "TQuenzReportes" (IRecordPrintout)
// by RegisterReportWindows (ReportWindows.h).

#include <QPointer>
#include <memory>
#include <vector>

#include "app/shell/ui/RecordServices.h"
#include "platform/ui/Form.h"

namespace tarvel::ui {
class TQuickRep;
class TQRBand;
class TQRImage;
class TQRLabel;
class TQRMemo;
}  // namespace tarvel::ui

namespace tarvel::reports {

class TPreview_Form;

class TQuenzReportes : public ui::TForm, public shell::IRecordPrintout {
  Q_OBJECT
 public:
  explicit TQuenzReportes(QWidget* owner);
  ~TQuenzReportes() override;

  // IRecordPrintout.
  void SetTitle(const std::string& Title) override;
  void SetRecord(TTarvelTable* Table, const std::vector<shell::TRecordControl>& Controls) override;
  void RepGeneral() override;

  // The report and its parts, by the names above.
  std::shared_ptr<ui::TQuickRep> RepGeneralReport() const { return FReport; }
  ui::TQRBand *TitleBand1 = nullptr, *DetailBand1 = nullptr, *PageFooterBand1 = nullptr;
  ui::TQRLabel *CompanyName = nullptr, *Direccion1Company = nullptr, *Direccion2Company = nullptr,
               *TelefonosCompany = nullptr, *TitReporte = nullptr, *LabelSubtitulo = nullptr;
  ui::TQRImage* ImageTitulo = nullptr;
  ui::TQRLabel *Etiqueta = nullptr, *NameField = nullptr;
  ui::TQRMemo* MemoField = nullptr;
  // The preview the last run opened (nullptr once it closed).
  TPreview_Form* Preview() const { return FPreview; }

  // The report's events.
  void RepGeneralBeforePrint(bool& PrintReport);
  void RepGeneralStartPage();
  void RepGeneralNeedData(bool& MoreData);
  void DetailBand1BeforePrint(bool& PrintBand);
  void CustomPreview();

 private:
  void BuildReport();
  TTarvelTable* FTable = nullptr;
  std::vector<shell::TRecordControl> FControls;
  const shell::TRecordControl* FCurrent = nullptr;
  int FIndice = 0;
  double FAlturaBanda = 24;
  bool FLogo = false;
  std::shared_ptr<ui::TQuickRep> FReport;
  QPointer<TPreview_Form> FPreview;
};



}  // namespace tarvel::reports
