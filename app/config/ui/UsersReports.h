#pragma once
// The users window's two printouts, on the band layer and shown in the
// preview (TPreview_Form, which prints only for a user who may):
//
// TQuenzReportUser: the list of users, RepGeneral over SUsuarios
// (portrait). Title band: company header and logo, TitReporte and the
// column heads " Nombre", " Descripción", " F.Creación", " F.Expira",
// " Status", " Dirección de correo"; page header (from page 2) the same
// heads; detail band the fields, the status as its name ("Activo" 0,
// "Inactivo" 1); page footer " Impreso :" with the date and "Pág :".
//
// TQuenzPrintPoliticasForm: the policies of one transaction, PrintPolitics
// (portrait). Rows are texts whose first character is the status ('0' no,
// '1' yes, '2' none) followed by the description; each prints its number
// (row index + 1 in its list), "No"/"Si"/nothing, the description and
// "________". BandaPoliticas prints the basic rows, then the advanced ones;
// BandaAvanzadas, before the first advanced row only, the heading
// "Políticas Avanzadas." and " Valor".

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/ui/Preview_Form.h"
#include "platform/ui/Form.h"

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::ui {
class TQuickRep;
class TQRBand;
class TQRImage;
class TQRLabel;
}  // namespace tarvel::ui

namespace tarvel::config {

// The company header of both printouts: four labels and the logo.
struct TReportHeader {
  ui::TQRLabel *CompanyName = nullptr, *Direccion1Company = nullptr, *Direccion2Company = nullptr,
               *TelefonosCompany = nullptr, *TitReporte = nullptr;
  ui::TQRImage* ImageTitulo = nullptr;
  bool LogoDone = false;
  void Fill();
};

class TQuenzReportUser : public ui::TForm {
  Q_OBJECT
 public:
  explicit TQuenzReportUser(QWidget* owner);
  ~TQuenzReportUser() override;

  void SetDataSet(TTarvelTable* Users) { FUsers = Users; }
  void SetTitle(const std::string& Title);
  // Lays the report out and opens the preview. Failures raise
  // ErrorMessages "La impresión no puede ser generada. ...".
  void Preview();

  std::shared_ptr<ui::TQuickRep> RepGeneral() const { return FReport; }
  reports::TPreview_Form* PreviewForm() const { return FPreview; }
  // The status as printed.
  QString U_StatusPrint(const QString& Stored) const;

  TReportHeader Header;
  ui::TQRBand *TitleBand1 = nullptr, *PageHeaderBand1 = nullptr, *DetailBand1 = nullptr, *PageFooterBand1 = nullptr;

 private:
  void RepGeneralBeforePrint();
  struct TRow {
    QString Nombre, Descripcion, FechaCreacion, FechaCaduca, Status, Email;
  };
  std::vector<TRow> FRows;
  TTarvelTable* FUsers = nullptr;
  std::shared_ptr<ui::TQuickRep> FReport;
  QPointer<reports::TPreview_Form> FPreview;
};

class TQuenzPrintPoliticasForm : public ui::TForm {
  Q_OBJECT
 public:
  explicit TQuenzPrintPoliticasForm(QWidget* owner);
  ~TQuenzPrintPoliticasForm() override;

  // Name: the two-digit slot followed by the transaction's name.
  void SetTransaction(const std::string& Name, const std::string& UserName);
  std::vector<std::string> BasicRows, AdvancedRows;
  void Preview();

  std::shared_ptr<ui::TQuickRep> PrintPolitics() const { return FReport; }
  reports::TPreview_Form* PreviewForm() const { return FPreview; }

  TReportHeader Header;
  ui::TQRLabel* Label_Usuario = nullptr;
  ui::TQRBand *BandaPoliticas = nullptr, *BandaAvanzadas = nullptr, *SummaryBand1 = nullptr,
              *PageFooterBand1 = nullptr;

 private:
  bool FSummaryPrinted = false;
  std::shared_ptr<ui::TQuickRep> FReport;
  QPointer<reports::TPreview_Form> FPreview;
};

}  // namespace tarvel::config
