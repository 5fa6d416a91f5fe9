/*
 * Builds two printed reports in code, the list of users and the policies of one transaction, and
 * starts them from the users window's print buttons. Each form's constructor lays out the bands
 * and hangs callbacks on them; title and data come afterwards through setters and row vectors, and
 * Preview then prepares the report and passes it to the preview. The users report copies its
 * dataset into rows when printing begins, while the policies report must have its rows before
 * Preview is called. The report is shared with the preview but its callbacks point into the form,
 * so both destructors clear them.
 */
#include "app/config/ui/UiText.h"
#include "app/config/ui/UsersReports.h"

#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QLineEdit>

#include "app/config/core/PolicySlots.h"
#include "app/config/ui/PolicyFrames.h"
#include "app/config/ui/UsersMainForm.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/reports/ui/ReportLogo.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/ReportBands.h"
#include "ui_UsersMainForm.h"

namespace tarvel::config {

namespace {

// Full printing width of a line. Elements at the right edge end on it: 620 + 120, 640 + 100 and
// 540 + 200 all give 740, so a change here means moving those too.
constexpr double kWidth = 740;
constexpr double kLine = 17;
const char* const kPrintError =
    "La impresión no puede ser generada. Verifique que el dispositivo de impresión se encuentre  adecuadamente "
    "instalado.";

using text::Q;

// Creates the heading elements, all but the title text being filled later by TReportHeader::Fill.
// The pointers kept in the header refer to elements added to the band, so the header is useful
// only while the report exists.
void BuildHeader(ui::TQRBand& band, TReportHeader& h) {
  QFont bold = band.Report().Font;
  bold.setBold(true);
  h.ImageTitulo = band.Add<ui::TQRImage>(QStringLiteral("ImageTitulo"), 0, 0, 90, 70);
  h.ImageTitulo->Stretch = true;
  h.ImageTitulo->Visible = false;
  h.CompanyName = band.Add<ui::TQRLabel>(QStringLiteral("CompanyName"), 0, 0, kWidth, 20);
  h.CompanyName->Font = bold;
  h.Direccion1Company = band.Add<ui::TQRLabel>(QStringLiteral("Direccion1Company"), 0, 22, kWidth, kLine);
  h.Direccion2Company = band.Add<ui::TQRLabel>(QStringLiteral("Direccion2Company"), 0, 38, kWidth, kLine);
  h.TelefonosCompany = band.Add<ui::TQRLabel>(QStringLiteral("TelefonosCompany"), 0, 54, kWidth, kLine);
  h.TitReporte = band.Add<ui::TQRLabel>(QStringLiteral("TitReporte"), 0, 78, kWidth, 20);
  h.TitReporte->Font = bold;
  h.TitReporte->Alignment = ui::TQRAlignment::Center;
}

// Column heads at the given lefts.
void Heads(ui::TQRBand& band, double top, const std::vector<std::pair<double, const char*>>& heads, const QString& prefix) {
  QFont bold = band.Report().Font;
  bold.setBold(true);
  int n = 0;
  for (const auto& [left, text] : heads) {
    // The names are numbered from 1 after the prefix, as in TitleHead1 and TitleHead2. Different
    // prefixes keep the heads of the title band apart from those of the page header.
    auto* l = band.Add<ui::TQRLabel>(prefix + QString::number(++n), left, top, 150, kLine);
    l->Font = bold;
    l->SetCaption(QString::fromUtf8(text));
  }
}

// The new band is handed back through the reference, so each form can keep it and add a callback
// of its own.
void Footer(ui::TQuickRep& r, ui::TQRBand*& band) {
  band = r.AddBand(QStringLiteral("PageFooterBand1"), ui::TQRBandType::rbPageFooter);
  band->Height = 24;
  auto* printed = band->Add<ui::TQRSysData>(QStringLiteral("QRSysData1"), 0, 4, 260, kLine);
  printed->Data = ui::TQRSysData::qrsDate;
  printed->Text = QStringLiteral(" Impreso : ");
  auto* page = band->Add<ui::TQRSysData>(QStringLiteral("QRSysData2"), 620, 4, 120, kLine);
  page->Data = ui::TQRSysData::qrsPageNumber;
  page->Text = QStringLiteral("Pág : ");
  page->Alignment = ui::TQRAlignment::Right;
}

// Nothing of a freed printout is reached from the report its preview keeps.
void Detach(ui::TQuickRep& r) {
  r.BeforePrint = nullptr;
  for (const auto& band : r.Bands()) {
    band->BeforePrint = nullptr;
    band->AfterPrint = nullptr;
    band->GroupKey = nullptr;
    // Expression elements hold a Value callback that captures the form, so clearing the bands
    // alone would not be enough. A new kind of callback on a band or element has to be cleared
    // here as well.
    for (const auto& e : band->Elements())
      if (auto* x = dynamic_cast<ui::TQRExpr*>(e.get())) x->Value = nullptr;
  }
}

}  // namespace

// Runs from each report's BeforePrint, so the company data are those in force when printing starts
// and not when the form was built.
void TReportHeader::Fill() {
  const shell::TCompanyHeader& h = shell::CompanyHeader();
  CompanyName->SetCaption(Q(h.NombreEmpresa));
  Direccion1Company->SetCaption(Q(h.EmpresaDireccion1));
  Direccion2Company->SetCaption(Q(h.EmpresaDireccion2));
  TelefonosCompany->SetCaption(Q(h.EmpresaTelefonos));
  reports::SetReportLogo(LogoDone, *ImageTitulo, *CompanyName, *TelefonosCompany, Direccion2Company, Direccion1Company);
}

// ---- TQuenzReportUser -------------------------------------------------------------------------

TQuenzReportUser::TQuenzReportUser(QWidget* owner) : ui::TForm(owner) {
  setObjectName(QStringLiteral("QuenzReportUser"));
  // Shared ownership lets the preview keep the report after this form has gone.
  FReport = std::make_shared<ui::TQuickRep>(QStringLiteral("RepGeneral"));
  ui::TQuickRep& r = *FReport;
  r.Page.Orientation = ui::TQROrientation::Portrait;
  static const std::vector<std::pair<double, const char*>> kHeads = {
      {0, " Nombre"}, {130, " Descripción"}, {330, " F.Creación"}, {410, " F.Expira"}, {490, " Status"},
      {560, " Dirección de correo"}};
  TitleBand1 = r.AddBand(QStringLiteral("TitleBand1"), ui::TQRBandType::rbTitle);
  TitleBand1->Height = 124;
  BuildHeader(*TitleBand1, Header);
  // The heads start at 104 and are 17 high, ending at 121 inside the band's 124. The page header
  // repeats the same columns from the same table.
  Heads(*TitleBand1, 104, kHeads, QStringLiteral("TitleHead"));
  PageHeaderBand1 = r.AddBand(QStringLiteral("PageHeaderBand1"), ui::TQRBandType::rbPageHeader);
  PageHeaderBand1->Height = 22;
  Heads(*PageHeaderBand1, 2, kHeads, QStringLiteral("PageHead"));
  // On page 1 the title band already carries the column heads, so the page header prints from page
  // 2 on.
  PageHeaderBand1->BeforePrint = [this](ui::TQRBand&, bool& print) { print = FReport->PageNumber() > 1; };
  DetailBand1 = r.AddBand(QStringLiteral("DetailBand1"), ui::TQRBandType::rbDetail);
  DetailBand1->Height = 20;
  // Ties an expression to one member of TRow. The value is read at print time from the row of the
  // current record, so FRows must be filled and must match RecordCount, which
  // RepGeneralBeforePrint sees to.
  auto field = [&](const char* name, double left, double width, QString TRow::*member) {
    auto* e = DetailBand1->Add<ui::TQRExpr>(QString::fromLatin1(name), left, 2, width, kLine);
    e->Value = [this, member] { return FRows[FReport->RecordNo()].*member; };
    return e;
  };
  field("U_Nombre", 0, 128, &TRow::Nombre);
  field("U_Descripcion", 130, 198, &TRow::Descripcion);
  field("U_FechaCreacion", 330, 78, &TRow::FechaCreacion);
  field("U_FechaCaduca", 410, 78, &TRow::FechaCaduca);
  field("U_Status", 490, 68, &TRow::Status);
  field("U_Email", 560, 180, &TRow::Email);
  Footer(r, PageFooterBand1);
  r.BeforePrint = [this](ui::TQuickRep&, bool&) { RepGeneralBeforePrint(); };
}

TQuenzReportUser::~TQuenzReportUser() {
  // The preview may still hold the report, and its callbacks capture this form.
  if (FReport) Detach(*FReport);
}

void TQuenzReportUser::SetTitle(const std::string& Title) {
  Header.TitReporte->SetCaption(Q(Title));
  FReport->ReportTitle = Q(Title);
}

// Turns the stored digit into a word: "0" gives Activo, "1" gives Inactivo and another number,
// such as "2", gives an empty text. A text that is no number, the empty one included, throws, and
// Preview lets that exception through.
QString TQuenzReportUser::U_StatusPrint(const QString& Stored) const {
  static const char* const kNames[] = {"Activo", "Inactivo"};
  bool ok = false;
  const int n = Stored.toInt(&ok);
  if (!ok) throw shell::DebugMessages(Caption().toStdString() + " : 0");
  return n >= 0 && n < 2 ? QString::fromLatin1(kNames[n]) : QString();
}

// Takes a copy of the whole dataset before the first band prints. The walk leaves the dataset at
// its end. The rows are cleared first, so that preparing the report again does not double them.
void TQuenzReportUser::RepGeneralBeforePrint() {
  Header.Fill();
  FRows.clear();
  if (FUsers) {
    // A null date prints as an empty cell instead of being formatted.
    const auto date = [](data::TField* f) { return f->IsNull() ? QString() : Q(data::DateToStr(f->AsDateTime())); };
    FUsers->First();
    while (!FUsers->Eof()) {
      TRow row;
      row.Nombre = Q(FUsers->FieldByName("Nombre")->AsString());
      row.Descripcion = Q(FUsers->FieldByName("Descripcion")->AsString());
      row.FechaCreacion = date(FUsers->FieldByName("FechaCreación"));
      row.FechaCaduca = date(FUsers->FieldByName("FechaCaduca"));
      row.Status = U_StatusPrint(Q(FUsers->FieldByName("Status")->AsString()));
      row.Email = Q(FUsers->FieldByName("Email")->AsString());
      FRows.push_back(row);
      FUsers->Next();
    }
  }
  // Set after the walk, so the record number used as an index stays within FRows. Without a
  // dataset the count is zero.
  FReport->RecordCount = static_cast<long long>(FRows.size());
}

void TQuenzReportUser::Preview() {
  try {
    FReport->Prepare();
    FPreview = reports::ShowPreview(FReport, Caption(), parentWidget());
  } catch (const shell::DebugMessages&) {
    throw;
  } catch (const std::exception&) {
    throw shell::ErrorMessages(kPrintError);
  }
}

// ---- TQuenzPrintPoliticasForm -----------------------------------------------------------------

TQuenzPrintPoliticasForm::TQuenzPrintPoliticasForm(QWidget* owner) : ui::TForm(owner) {
  setObjectName(QStringLiteral("QuenzPrintPoliticasForm"));
  FReport = std::make_shared<ui::TQuickRep>(QStringLiteral("PrintPolitics"));
  ui::TQuickRep& r = *FReport;
  r.Page.Orientation = ui::TQROrientation::Portrait;
  static const std::vector<std::pair<double, const char*>> kHeads = {
      {0, " No."}, {40, " Status"}, {100, " Descripción"}, {640, " Valor"}};
  auto* title = r.AddBand(QStringLiteral("TitleBand1"), ui::TQRBandType::rbTitle);
  title->Height = 146;
  BuildHeader(*title, Header);
  auto* date = title->Add<ui::TQRLabel>(QStringLiteral("LabelFecha"), 540, 0, 200, kLine);
  date->Alignment = ui::TQRAlignment::Right;
  auto* page = title->Add<ui::TQRSysData>(QStringLiteral("QRSysPage"), 620, 18, 120, kLine);
  page->Data = ui::TQRSysData::qrsPageNumber;
  page->Text = QStringLiteral("Pág : ");
  page->Alignment = ui::TQRAlignment::Right;
  Label_Usuario = title->Add<ui::TQRLabel>(QStringLiteral("Label_Usuario"), 0, 102, kWidth, kLine);
  Heads(*title, 124, kHeads, QStringLiteral("TitleHead"));
  auto* pageHeader = r.AddBand(QStringLiteral("PageHeaderBand1"), ui::TQRBandType::rbPageHeader);
  pageHeader->Height = 60;
  // These repeat the title and the user on later pages. They are empty until BeforePrint copies
  // the captions, because SetTransaction runs after the constructor.
  auto* sub1 = pageHeader->Add<ui::TQRLabel>(QStringLiteral("Subtitulo1"), 0, 0, 520, kLine);
  auto* sub2 = pageHeader->Add<ui::TQRLabel>(QStringLiteral("Subtitulo2"), 0, 18, 520, kLine);
  auto* date2 = pageHeader->Add<ui::TQRLabel>(QStringLiteral("LabelFecha2"), 540, 0, 200, kLine);
  date2->Alignment = ui::TQRAlignment::Right;
  auto* page2 = pageHeader->Add<ui::TQRSysData>(QStringLiteral("QRSysPage2"), 620, 18, 120, kLine);
  page2->Data = ui::TQRSysData::qrsPageNumber;
  page2->Text = QStringLiteral("Pág : ");
  page2->Alignment = ui::TQRAlignment::Right;
  Heads(*pageHeader, 40, kHeads, QStringLiteral("PageHead"));
  pageHeader->BeforePrint = [this](ui::TQRBand&, bool& print) { print = FReport->PageNumber() > 1; };

  // The advanced heading: a group that changes once, at the first
  // advanced row.
  BandaAvanzadas = r.AddBand(QStringLiteral("BandaAvanzadas"), ui::TQRBandType::rbGroupHeader);
  BandaAvanzadas->Height = 30;
  auto* heading = BandaAvanzadas->Add<ui::TQRLabel>(QStringLiteral("LabelAvanzadas"), 0, 8, 400, kLine);
  heading->SetCaption(QStringLiteral("Políticas Avanzadas."));
  heading->Font.setBold(true);
  auto* value = BandaAvanzadas->Add<ui::TQRLabel>(QStringLiteral("LabelValor"), 640, 8, 100, kLine);
  value->SetCaption(QStringLiteral(" Valor"));
  value->Font.setBold(true);
  // Two keys split the records into basic and advanced. With 30 basic rows, records 0 to 29 give
  // "0" and record 30 onwards gives "1", so the group changes once.
  BandaAvanzadas->GroupKey = [this] {
    return FReport->RecordNo() < static_cast<long long>(BasicRows.size()) ? QStringLiteral("0") : QStringLiteral("1");
  };
  // The group also opens at the first record, where the heading would stand above the basic rows;
  // it is held back until the record number reaches the advanced ones.
  BandaAvanzadas->BeforePrint = [this](ui::TQRBand&, bool& print) {
    print = FReport->RecordNo() >= static_cast<long long>(BasicRows.size());
  };

  BandaPoliticas = r.AddBand(QStringLiteral("BandaPoliticas"), ui::TQRBandType::rbDetail);
  BandaPoliticas->Height = 20;
  auto* number = BandaPoliticas->Add<ui::TQRLabel>(QStringLiteral("LabelNumero"), 0, 2, 36, kLine);
  auto* status = BandaPoliticas->Add<ui::TQRLabel>(QStringLiteral("LabelStatus"), 40, 2, 56, kLine);
  auto* text = BandaPoliticas->Add<ui::TQRLabel>(QStringLiteral("LabelDescripcion"), 100, 2, 536, kLine);
  auto* mark = BandaPoliticas->Add<ui::TQRLabel>(QStringLiteral("LabelMarca"), 640, 2, 100, kLine);
  // Basic and advanced rows form one run of records. With 30 basic rows, record 32 takes
  // AdvancedRows[32 - 30], the third one, and prints number 3, because numbering restarts with the
  // advanced part.
  BandaPoliticas->BeforePrint = [this, number, status, text, mark](ui::TQRBand&, bool& print) {
    const auto n = static_cast<std::size_t>(FReport->RecordNo());
    const bool basic = n < BasicRows.size();
    const std::string& row = basic ? BasicRows[n] : AdvancedRows[n - BasicRows.size()];
    const std::size_t index = basic ? n : n - BasicRows.size();
    number->SetCaption(QString::number(index + 1));
    // The first character of a row is its state and the rest its caption: "1" prints Si, "0"
    // prints No and anything else leaves the status blank. An empty row is given '2' so that it
    // falls in the blank case.
    const char s = row.empty() ? '2' : row[0];
    status->SetCaption(s == '1' ? QStringLiteral("Si") : s == '0' ? QStringLiteral("No") : QString());
    text->SetCaption(Q(row.empty() ? std::string() : row.substr(1)));
    mark->SetCaption(QStringLiteral("________"));
    print = true;
  };
  SummaryBand1 = r.AddBand(QStringLiteral("SummaryBand1"), ui::TQRBandType::rbSummary);
  SummaryBand1->Height = 10;
  // Once the summary has printed, the footer callback below suppresses the footer that would
  // follow it.
  SummaryBand1->AfterPrint = [this](ui::TQRBand&) { FSummaryPrinted = true; };
  Footer(r, PageFooterBand1);
  PageFooterBand1->BeforePrint = [this](ui::TQRBand&, bool& print) { print = !FSummaryPrinted; };
  r.BeforePrint = [this, date, date2, sub1, sub2](ui::TQuickRep&, bool&) {
    Header.Fill();
    // Reset for every run; a flag left over from an earlier one would suppress all the footers.
    FSummaryPrinted = false;
    const QString today = Q(shell::CommonSettings().FallbackDateText);
    date->SetCaption(QStringLiteral("Fecha : ") + today);
    date2->SetCaption(QStringLiteral("Fecha : ") + today);
    sub1->SetCaption(Header.TitReporte->Caption());
    sub2->SetCaption(Label_Usuario->Caption());
    // Counted when printing starts, since the row vectors are filled after construction. The
    // detail band relies on this total to keep its index within the two vectors.
    FReport->RecordCount = static_cast<long long>(BasicRows.size() + AdvancedRows.size());
  };
}

TQuenzPrintPoliticasForm::~TQuenzPrintPoliticasForm() {
  if (FReport) Detach(*FReport);
}

// The first two characters are cut off, as BImprimir004Click puts a two-digit slot number there:
// "05Ventas" becomes "Politicas de : Ventas". A name of two characters or fewer leaves the title
// without a transaction.
void TQuenzPrintPoliticasForm::SetTransaction(const std::string& Name, const std::string& UserName) {
  const std::string title = "Politicas de : " + (Name.size() > 2 ? Name.substr(2) : std::string());
  Header.TitReporte->SetCaption(Q(title));
  FReport->ReportTitle = Q(title);
  Label_Usuario->SetCaption(Q(UserName));
}

void TQuenzPrintPoliticasForm::Preview() {
  try {
    FReport->Prepare();
    FPreview = reports::ShowPreview(FReport, Header.TitReporte->Caption(), parentWidget());
  } catch (const std::exception&) {
    throw shell::ErrorMessages(kPrintError);
  }
}

// ---- the users window's print buttons ---------------------------------------------------------

void TUsersMainForm::B_ImprimirClick() {
  // The form is held by TFormPtr and does not outlive this method; its destructor detaches the
  // report that the preview may keep.
  ui::TFormPtr<TQuenzReportUser> report(ui::TForm::Create<TQuenzReportUser>(this));
  report->SetCaption(Caption());
  // The dataset has to be set before Preview, because preparing the report is what reads it.
  report->SetDataSet(&Users());
  report->SetTitle(Caption().toStdString());
  report->Preview();
}

void TUsersMainForm::BImprimir004Click() {
  const int slot = CurrentSlot();
  auto* form = ui::TForm::Create<TQuenzPrintPoliticasForm>(this);
  // This form is not held by a TFormPtr as the users report is, and stays reachable through
  // LastPrintout after the method returns.
  LastPrintout = form;
  char digits[8];
  // Pads the slot to two digits, so slot 5 gives "05". SetTransaction cuts exactly two characters,
  // so the width must stay the same in both.
  std::snprintf(digits, sizeof digits, "%2.2d", slot);
  const QString name = slot >= 15 ? ui->PageTransacciones->tabText(ui->PageTransacciones->currentIndex())
                                  : TransactionButtons[slot]->text();
  form->SetTransaction(digits + name.toStdString(), ui->E_Nombre->text().toStdString());
  QListWidget* basic = BasicList();
  std::vector<std::string> captions;
  std::vector<bool> checks;
  // The printout takes captions and ticks from the screen and not from the policy buffer, so it
  // shows what the user sees.
  for (int i = 0; i < basic->count(); ++i) {
    captions.push_back(basic->item(i)->text().toStdString());
    checks.push_back(basic->item(i)->checkState() == Qt::Checked);
  }
  form->BasicRows = PolicyRows(captions, checks);
  if (slot < 15) {
    if (TFrameConfigSpecial* frame = Frame(slot)) {
      captions.clear();
      checks.clear();
      const QListWidget* list = frame->PolicyList();
      for (int i = 0; i < list->count(); ++i) {
        captions.push_back(list->item(i)->text().toStdString());
        checks.push_back(list->item(i)->checkState() == Qt::Checked);
      }
      form->AdvancedRows = PolicyRows(captions, checks);
      if (auto* sales = dynamic_cast<TFrameConfigSpecialVentas*>(frame)) {
        TSalesSettings settings;
        sales->ReadSettings(settings);
        // The sales settings follow the ticked policies in the same vector, so they print under
        // the advanced heading and continue its numbering.
        for (const std::string& row : SalesSettingsRows(settings)) form->AdvancedRows.push_back(row);
      }
    }
  }
  form->Preview();
}

}  // namespace tarvel::config

#include "moc_UsersReports.cpp"
