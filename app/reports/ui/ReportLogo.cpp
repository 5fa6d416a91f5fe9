/*
 * Fetches the company logo from its table and makes room for it in a report header. SetReportLogo
 * opens the table and LoadLogoImage hands the field to the shared loader, which works on the
 * report image through a small adapter. The image's Visible flag then decides whether the labels
 * move.
 */
#include "app/reports/ui/ReportLogo.h"

#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Image.h"
#include "platform/ui/ReportBands.h"

namespace tarvel::reports {

namespace {
// The data module's picture loader over a report image.
class TReportImageControl : public shell::IImageControl {
 public:
  explicit TReportImageControl(ui::TQRImage& Image) : FImage(Image) {}
  void SetVisible(bool Visible) override { FImage.Visible = Visible; }
  bool LoadPicture(const std::string& Bytes, const std::string& Extension) override {
    QImage picture;
    if (!ui::DecodePicture(Bytes, QString::fromStdString(Extension), picture)) return false;
    FImage.Picture = picture;
    return true;
  }

 private:
  ui::TQRImage& FImage;
};
}  // namespace

void LoadLogoImage(data::TField* Field, ui::TQRImage& Image) {
  TReportImageControl control(Image);
  shell::SistemaFiles()->LoadBlobImage(Field, control);
}

void SetReportLogo(bool& Done, ui::TQRImage& Image, ui::TQRLabel& First, ui::TQRLabel& Second,
                   ui::TQRLabel* Third, ui::TQRLabel* Fourth) {
  if (Done) return;
  // Set before anything can fail, so a run that throws or finds the logo off is not repeated
  // either.
  Done = true;
  shell::TSistemaFiles& files = *shell::SistemaFiles();
  files.EmpresaOpenFiles();
  try {
    TTarvelTable& company = *files.FE_EMPRESA;
    data::TField* flag = company.FindField("FE_LOGOREPORTE");
    if (flag == nullptr || !flag->AsBoolean()) {
      files.EmpresaCloseFiles();
      return;
    }
    LoadLogoImage(company.FindField("FE_LOGO"), Image);
  } catch (...) {
    files.EmpresaCloseFiles();
    throw;
  }
  files.EmpresaCloseFiles();
  if (!Image.Visible) return;
  First.Left = Image.Left + Image.Width + 2;
  Second.Left = First.Left;
  // A width of 700 beside an image 90 wide becomes 610. Another pass would take off 90 again,
  // which the Done flag prevents.
  Second.Width = Second.Width - Image.Width;
  if (Third) {
    Third->Left = First.Left;
    Third->Width = Second.Width;
  }
  if (Fourth) Fourth->Left = First.Left;
}

}  // namespace tarvel::reports
