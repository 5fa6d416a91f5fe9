/*
 * Prints one database record as a list of captioned values. The constructor builds the bands once
 * and ties the report's events to methods of this class. SetTitle and SetRecord supply the
 * heading, the table and its controls before RepGeneral prepares and previews the report. While it
 * runs, FIndice walks the table's fields: the field tells whether a line is printed, and the
 * matching control supplies the text. The data step leaves its result in Etiqueta, NameField,
 * MemoField and FAlturaBanda, which the detail band's handler then uses to print or skip the line.
 */
#include "app/reports/ui/QuenzReportes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/records/ui/NewControl.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/reports/ui/QuenzEstad.h"
#include "app/reports/ui/ReportLogo.h"
#include "app/shell/ui/WindowContracts.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/data/DataSettings.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ReportBands.h"

namespace tarvel::reports {

namespace {

// The page number box ends exactly here (620 + 120), and the value column gets what the caption
// leaves of it.
constexpr double kWidth = 740;  // the printable width of a letter page
// Height of one text row; a memo's height is a multiple of it.
constexpr double kLine = 17;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A list of accepted types: a type not named here counts as unprintable, and its field is then
// hidden by RepGeneralNeedData.
bool PrintableType(data::TFieldType t) {
  switch (t) {
    case data::ftString: case data::ftSmallint: case data::ftInteger: case data::ftWord:
    case data::ftBoolean: case data::ftFloat: case data::ftCurrency: case data::ftBCD:
    case data::ftDate: case data::ftTime: case data::ftDateTime: case data::ftMemo:
      return true;
    default:
      return false;
  }
}

// The text a text-like control shows.
QString ControlText(QWidget* c) {
  // qobject_cast gives null for a null widget, so a control that is gone falls through to the last
  // line and yields an empty text.
  if (auto* e = qobject_cast<QLineEdit*>(c)) return e->text();
  if (auto* b = qobject_cast<QComboBox*>(c)) return b->currentText();
  // Other widgets are read through their "Text" property; without one the variant is invalid and
  // converts to an empty string.
  return c ? c->property("Text").toString() : QString();
}

}  // namespace

TQuenzReportes::TQuenzReportes(QWidget* owner) : ui::TForm(owner) {
  setObjectName(QStringLiteral("QuenzReportes"));
  BuildReport();
}

TQuenzReportes::~TQuenzReportes() {
  // The preview may keep the laid-out pages; nothing of this window is
  // reached from them any more.
  if (FReport) {
    FReport->BeforePrint = nullptr;
    FReport->OnStartPage = nullptr;
    FReport->OnNeedData = nullptr;
    FReport->OnPreview = nullptr;
    // The band's handler captures this window too, so clearing the report's four events is not
    // enough.
    DetailBand1->BeforePrint = nullptr;
  }
}

void TQuenzReportes::BuildReport() {
  FReport = std::make_shared<ui::TQuickRep>(QStringLiteral("RepGeneral"));
  ui::TQuickRep& r = *FReport;
  r.Page.PaperSize = ui::TQRPaperSize::Letter;
  // Each label takes its own copy of this font, so the sizes 12 and 11 set below on two of them
  // leave Etiqueta at the report's size.
  QFont bold = r.Font;
  bold.setBold(true);

  TitleBand1 = r.AddBand(QStringLiteral("TitleBand1"), ui::TQRBandType::rbTitle);
  TitleBand1->Height = 112;
  ImageTitulo = TitleBand1->Add<ui::TQRImage>(QStringLiteral("ImageTitulo"), 0, 0, 90, 70);
  ImageTitulo->Stretch = true;
  ImageTitulo->Visible = false;
  CompanyName = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("CompanyName"), 0, 0, kWidth, 20);
  CompanyName->Font = bold;
  CompanyName->Font.setPointSize(12);
  Direccion1Company = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("Direccion1Company"), 0, 22, kWidth, kLine);
  Direccion2Company = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("Direccion2Company"), 0, 38, kWidth, kLine);
  TelefonosCompany = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("TelefonosCompany"), 0, 54, kWidth, kLine);
  TitReporte = TitleBand1->Add<ui::TQRLabel>(QStringLiteral("TitReporte"), 0, 80, kWidth, 20);
  TitReporte->Font = bold;
  TitReporte->Font.setPointSize(11);
  TitReporte->Alignment = ui::TQRAlignment::Center;
  auto* line = TitleBand1->Add<ui::TQRShape>(QStringLiteral("QRShape1"), 0, 102, kWidth, 4);
  line->Shape = ui::TQRShape::qrsHorLine;

  DetailBand1 = r.AddBand(QStringLiteral("DetailBand1"), ui::TQRBandType::rbDetail);
  DetailBand1->Height = 24;
  Etiqueta = DetailBand1->Add<ui::TQRLabel>(QStringLiteral("Etiqueta"), 0, 3, 10, kLine);
  // The automatic width is needed: RepGeneralNeedData reads it back to place the value right after
  // the caption.
  Etiqueta->AutoSize = true;
  Etiqueta->Font = bold;
  NameField = DetailBand1->Add<ui::TQRLabel>(QStringLiteral("NameField"), 15, 3, kWidth - 15, kLine);
  // Shares its place with NameField. Both are emptied for each field and at most one is filled, so
  // they don't overprint.
  MemoField = DetailBand1->Add<ui::TQRMemo>(QStringLiteral("MemoField"), 15, 3, kWidth - 15, kLine);

  PageFooterBand1 = r.AddBand(QStringLiteral("PageFooterBand1"), ui::TQRBandType::rbPageFooter);
  PageFooterBand1->Height = 24;
  auto* printed = PageFooterBand1->Add<ui::TQRSysData>(QStringLiteral("QRSysData1"), 0, 4, 260, kLine);
  printed->Data = ui::TQRSysData::qrsDateTime;
  printed->Text = QStringLiteral(" Impreso : ");
  LabelSubtitulo = PageFooterBand1->Add<ui::TQRLabel>(QStringLiteral("LabelSubtitulo"), 270, 4, 330, kLine);
  auto* page = PageFooterBand1->Add<ui::TQRSysData>(QStringLiteral("QRSysData2"), 620, 4, 120, kLine);
  page->Data = ui::TQRSysData::qrsPageNumber;
  page->Text = QStringLiteral("Pág : ");
  page->Alignment = ui::TQRAlignment::Right;

  r.BeforePrint = [this](ui::TQuickRep&, bool& print) { RepGeneralBeforePrint(print); };
  r.OnStartPage = [this](ui::TQuickRep&) { RepGeneralStartPage(); };
  r.OnNeedData = [this](ui::TQuickRep&, bool& more) { RepGeneralNeedData(more); };
  r.OnPreview = [this](ui::TQuickRep&) { CustomPreview(); };
  DetailBand1->BeforePrint = [this](ui::TQRBand&, bool& print) { DetailBand1BeforePrint(print); };
}

void TQuenzReportes::SetTitle(const std::string& Title) {
  TitReporte->SetCaption(Q(Title));
  FReport->ReportTitle = Q(Title);
}

// The controls are copied but the table is only pointed to, so it must stay alive while the report
// is being generated. FCurrent points into this copy.
void TQuenzReportes::SetRecord(TTarvelTable* Table, const std::vector<shell::TRecordControl>& Controls) {
  FTable = Table;
  FControls = Controls;
}

void TQuenzReportes::RepGeneral() {
  FReport->Prepare();
  FReport->Preview();
}

void TQuenzReportes::RepGeneralBeforePrint(bool&) {
  // Each run must start again at the first field; with the index left at the end by an earlier
  // run, no detail line would come out.
  FIndice = 0;
  const shell::TCompanyHeader& h = shell::CompanyHeader();
  CompanyName->SetCaption(Q(h.NombreEmpresa));
  Direccion1Company->SetCaption(Q(h.EmpresaDireccion1));
  Direccion2Company->SetCaption(Q(h.EmpresaDireccion2));
  TelefonosCompany->SetCaption(Q(h.EmpresaTelefonos));
  SetReportLogo(FLogo, *ImageTitulo, *CompanyName, *TelefonosCompany, Direccion2Company, Direccion1Company);
}

void TQuenzReportes::RepGeneralStartPage() { LabelSubtitulo->SetCaption(TitReporte->Caption()); }

// Handles one field per call. An unprintable field still answers that there is more data, but
// leaves an empty caption so that its band is skipped; without a table the report ends at once.
void TQuenzReportes::RepGeneralNeedData(bool& MoreData) {
  MoreData = FTable != nullptr && FIndice < FTable->FieldCount();
  if (!MoreData) return;
  data::TField* field = FTable->Fields()[FIndice];
  const bool printable = field->Visible() && PrintableType(field->DataType());
  // This changes the table's own field and is not undone here, so the field stays hidden after the
  // report.
  field->SetVisible(printable);
  FCurrent = nullptr;
  if (printable) {
    for (const shell::TRecordControl& c : FControls)
      if (c.FieldName == field->FieldName()) {
        FCurrent = &c;
        break;
      }
    // A printable field without a control stops the whole report rather than being left out
    // silently.
    if (FCurrent == nullptr) throw shell::ErrorMessages("Error en el nombre de los campos.");
    // The entry's caption: its title, else the label the layout gave it.
    const std::string& caption = FCurrent->Title.empty() ? FCurrent->LabelText : FCurrent->Title;
    Etiqueta->SetCaption(Q(caption) + QStringLiteral(": "));
    // Etiqueta's width is valid only after its caption is set. With the caption at 0 and 80 wide,
    // the value starts at 85 and is 655 wide.
    NameField->Left = Etiqueta->Left + Etiqueta->Width + 5;
    NameField->Width = kWidth - NameField->Left;
    // The same labels serve all fields, so the previous field's value, memo lines and height are
    // reset first.
    NameField->SetCaption(QString());
    MemoField->Lines.clear();
    MemoField->Left = NameField->Left;
    MemoField->Width = NameField->Width;
    MemoField->Height = kLine;
    FAlturaBanda = 24;
    QWidget* control = FCurrent->Control.data();
    switch (FCurrent->Kind) {
      case records::ckTextEdit: case records::ckNumberEdit: case records::ckDateEdit:
      case records::ckChoiceList: case records::ckLookup:
        NameField->SetCaption(ControlText(control));
        break;
      case records::ckOptionGroup:
        // value() gives an empty string when no item is selected (index -1).
        if (auto* g = qobject_cast<ui::TQuenzRadioGroup*>(control)) NameField->SetCaption(g->Items().value(g->ItemIndex()));
        break;
      case records::ckMemo:
        if (auto* m = qobject_cast<QPlainTextEdit*>(control)) {
          // Lines are counted by line breaks: three lines give a memo of 51 and a band of 58. An
          // empty text still splits into one empty line, which gives the usual 17 and 24.
          MemoField->Lines = m->toPlainText().split(QLatin1Char('\n'));
          const int n = static_cast<int>(MemoField->Lines.size());
          MemoField->Height = kLine * n;
          FAlturaBanda = kLine * n + 7;
        }
        break;
      case records::ckCheckBox:
        if (auto* b = qobject_cast<QCheckBox*>(control)) NameField->SetCaption(b->isChecked() ? "Si" : "No");
        break;
      default: break;
    }
  } else {
    Etiqueta->SetCaption(QString());
    NameField->SetCaption(QString());
    MemoField->Lines.clear();
  }
  // Advances for skipped fields as well, otherwise the walk would stay on the same field.
  ++FIndice;
}

void TQuenzReportes::DetailBand1BeforePrint(bool& PrintBand) {
  // A printable field's caption holds at least ": ", so it is empty only for a skipped field.
  PrintBand = !Etiqueta->Caption().isEmpty();
  DetailBand1->Height = FAlturaBanda;
}

void TQuenzReportes::CustomPreview() {
  // The preview shares ownership of the report; FPreview is a guarded pointer that turns null when
  // the preview window is destroyed.
  FPreview = ShowPreview(FReport, QStringLiteral("Generando reportes, espere ..."));
}

}  // namespace tarvel::reports

#include "moc_QuenzReportes.cpp"
