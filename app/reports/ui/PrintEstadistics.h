#pragma once
// TPrintEstadistics: the printout of the statistics of the year the
// statistics window shows: one block per statistic with its twelve months,
// its current period and the total of the twelve months, on A4 portrait
// under the company header, opened in the preview (TPreview_Form).
//
// The statistics window fills FMeses (12), FNumColumnas, FValores
// ([statistic][0..12], 12 the current period), FTitulos, FEnteros (printed
// without decimals) and FMonedas (a money statistic), sets the caption
// and calls PreviewReport.
//
// Decimals: a whole-number statistic prints none; a money statistic prints
// its months, current period and total with the amount decimals; any
// other prints its months and current period with the quantity decimals
// and its total with the amount decimals.
//
// Bands (report pixels):
//   TitleBand1: CompanyName, Direccion1Company, Direccion2Company,
//     TelefonosCompany, ImageTitulo (logo), TitReporte, "Fecha :"
//     LabelFecha, "Hora :" and "Pág :", and the column headings
//     ("Estadisticas", "Enero" .. "Junio" over the first line of a block,
//     "Mes Actual", "Julio" .. "Diciembre" over the second).
//   PageHeaderBand1 (pages after the first): LabelSubtitulo and the same
//     headings.
//   DetailBand1, one per statistic: TitOpe, DataEnero .. DataDiciembre,
//     QRLabel7 ("Total Enero-Diciembre " + caption), QRLabel8 (the total),
//     QRLabel4 (the current period), printed in this order.
//   PageFooterBand1: "Pág :" and the date and time; QRBand1 (summary).
//
// Threads: main thread only.

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Form.h"

namespace tarvel::ui {
class TQuickRep;
class TQRBand;
class TQRImage;
class TQRLabel;
}  // namespace tarvel::ui

namespace tarvel::reports {

class TPreview_Form;

class TPrintEstadistics : public ui::TForm {
  Q_OBJECT
 public:
  explicit TPrintEstadistics(QWidget* owner);
  ~TPrintEstadistics() override;

  int FMeses = 12;
  int FNumColumnas = 0;
  std::vector<std::vector<double>> FValores;
  std::vector<std::string> FTitulos;
  std::vector<bool> FEnteros;
  std::vector<bool> FMonedas;
  int FActual = 0;
  double FTotal = 0;
  bool FLogo = false;

  std::shared_ptr<ui::TQuickRep> RepGeneral() const { return FReport; }
  ui::TQRBand *TitleBand1 = nullptr, *PageHeaderBand1 = nullptr, *DetailBand1 = nullptr,
              *PageFooterBand1 = nullptr, *QRBand1 = nullptr;
  ui::TQRLabel *CompanyName = nullptr, *Direccion1Company = nullptr, *Direccion2Company = nullptr,
               *TelefonosCompany = nullptr, *TitReporte = nullptr, *LabelSubtitulo = nullptr, *LabelFecha = nullptr;
  ui::TQRImage* ImageTitulo = nullptr;
  ui::TQRLabel *TitOpe = nullptr, *QRLabel4 = nullptr, *QRLabel7 = nullptr, *QRLabel8 = nullptr;
  std::vector<ui::TQRLabel*> DataMeses;  // DataEnero .. DataDiciembre

  // Lays the report out and opens its preview.
  void PreviewReport();
  TPreview_Form* Preview() const;

  // The report's events.
  void RepGeneralBeforePrint();
  void RepGeneralStartPage();
  void RepGeneralNeedData(bool& MoreData);
  // TitOpe (Tag 0) and QRLabel7 (Tag 1).
  void QRLabel7Print(int Tag, QString& Text);
  // The month labels, QRLabel4 (Tags 0 to 12) and QRLabel8 (13).
  void DataDiciembrePrint(int Tag, QString& Text);

 private:
  void BuildReport();
  void AddHeadings(ui::TQRBand* band, double top);
  std::shared_ptr<ui::TQuickRep> FReport;
  QPointer<TPreview_Form> FPreview;
};

}  // namespace tarvel::reports
