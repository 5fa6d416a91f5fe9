/*
 * Prints the inventory history a display window shows, with the same criteria and columns. The
 * bands are built once in the constructor; each print then refits them to the current display.
 * PrintOn takes over the display's settings, creates the walk over the queries and the filler of
 * the rows, and runs the report. The report calls back: BeforePrint fills the titles, lays out the
 * columns and starts the walk, then NeedData delivers one row per call until the walk ends. Both
 * callbacks use FDisplay, FWalk and FFiller, so the report must not run before PrintOn has set
 * them.
 */
#include "app/reports/ui/QuenzPrintHistoricoForm.h"

#include <QPrinter>
#include <algorithm>

#include "app/reports/ui/InventoryPickers.h"
#include "app/reports/ui/PrintProgress.h"
#include "app/reports/ui/QuenzConfigHistoricoForm.h"
#include "app/reports/ui/QuenzDisplayHistoricoForm.h"
#include "app/reports/ui/ReportLogo.h"
#include "app/reports/ui/ReportTitleBlock.h"
#include "app/reports/ui/ReportText.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DataSettings.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/ReportBands.h"

namespace tarvel::reports {

namespace {

constexpr double kHistoryPrintLine = 16;
// Top of the first criteria line, just below the report title, which takes 74 to 92.
constexpr double kHistoryCriteriaTop = 96;

// The description of Code in the data table Base (empty when not found).
std::string HistoryPrintLookup(const char* Base, const std::string& Index, const std::string& Code, const char* Field) {
  // No code means no filter, so no table is opened for it.
  if (Code.empty()) return {};
  try {
    TTarvelTable table(nullptr);
    shell::OpenDataTable(&table, Base);
    return HistoryLookup(&table, Index, Code, Field);
  } catch (...) {
    // A description is only an addition to the heading: if the table cannot be opened or read, the
    // report prints without it.
    return {};
  }
}

}  // namespace

TQuenzPrintHistoricoForm::TQuenzPrintHistoricoForm(QWidget* owner) : ui::TForm(owner) {
  setObjectName("QuenzPrintHistoricoForm");
  PrintDialog = new ui::TPrintDialog(this);
  BuildReport();
}

TQuenzPrintHistoricoForm::~TQuenzPrintHistoricoForm() = default;

// Creates the bands and labels with provisional places. BeforePrint sets the column widths, the
// tops of the criteria and the title band's height again for each print, so changes to the layout
// usually have to be made in both.
void TQuenzPrintHistoricoForm::BuildReport() {
  FReport = std::make_shared<ui::TQuickRep>(QStringLiteral("RepHistorico"));
  ui::TQuickRep& r = *FReport;
  r.Page.PaperSize = ui::TQRPaperSize::Letter;
  r.ReportTitle = QStringLiteral("Histórico de Inventario");
  const double width = r.Page.UsableWidthPx();
  QFont bold = r.Font;
  bold.setBold(true);

  BandaTitulo = r.AddBand(QStringLiteral("BandaTitulo"), ui::TQRBandType::rbTitle);
  // The shared title block creates the company and date labels; the members below are second
  // references to the same elements.
  FTitleBlock = AddReportTitleBlock(*BandaTitulo, width);
  ImageTitulo = FTitleBlock.ImageTitulo;
  CompanyName = FTitleBlock.CompanyName;
  Direccion1Company = FTitleBlock.Direccion1Company;
  Direccion2Company = FTitleBlock.Direccion2Company;
  TelefonosCompany = FTitleBlock.TelefonosCompany;
  LabelFecha = FTitleBlock.LabelFecha;
  TitReporte = BandaTitulo->Add<ui::TQRLabel>(QStringLiteral("TitReporte"), 0, 74, width, 18);
  TitReporte->Font = bold;
  TitReporte->Alignment = ui::TQRAlignment::Center;
  TitReporte->SetCaption(QStringLiteral("Histórico de Inventario"));
  double top = kHistoryCriteriaTop;
  // Slot points at the form's member, so one loop can create each label and keep it under its own
  // name.
  struct TCriteriaLabel {
    const char* Name;
    ui::TQRLabel** Slot;
  } criteria[] = {{"Label_Producto", &Label_Producto}, {"Label_Date", &Label_Date},
                  {"Label_Cliente", &Label_Cliente},   {"Label_Proveedor", &Label_Proveedor},
                  {"Label_Vendedor", &Label_Vendedor}, {"Label_CtoCosto", &Label_CtoCosto},
                  {"Label_Usuario", &Label_Usuario}};
  for (const TCriteriaLabel& c : criteria) {
    *c.Slot = BandaTitulo->Add<ui::TQRLabel>(QString::fromLatin1(c.Name), 0, top, width, kHistoryPrintLine);
    top += kHistoryPrintLine + 2;
  }
  // With seven lines of 18 from 96, top is 222 here, so the band is 222 + 16 + 6 = 244 high and
  // leaves room for the column titles.
  BandaTitulo->Height = top + kHistoryPrintLine + 6;

  BandaEncabezado = r.AddBand(QStringLiteral("BandaEncabezado"), ui::TQRBandType::rbPageHeader);
  BandaEncabezado->Height = 42;
  SubTitReporte = BandaEncabezado->Add<ui::TQRLabel>(QStringLiteral("SubTitReporte"), 0, 0, width - 200, kHistoryPrintLine);
  SubTitReporte->Font = bold;
  SubTitReporte->SetCaption(QStringLiteral("Histórico de Inventario"));
  auto* pageField = BandaEncabezado->Add<ui::TQRSysData>(QStringLiteral("PageField"), width - 200, 0, 200, kHistoryPrintLine);
  pageField->Data = ui::TQRSysData::qrsPageNumber;
  pageField->Text = QStringLiteral("Pág : ");
  // The first page already has its column titles in the title band, so the page header starts on
  // page 2.
  BandaEncabezado->BeforePrint = [this](ui::TQRBand&, bool& print) { print = FReport->PageNumber() > 1; };

  BandaDetalle = r.AddBand(QStringLiteral("BandaDetalle"), ui::TQRBandType::rbDetail);
  BandaDetalle->Height = kHistoryPrintLine + 2;
  // Each column gets three labels with the same index, for the title band, the page header and the
  // detail line; BeforePrint relies on that to align them. top still stands below the last
  // criteria line.
  for (int i = 0; i < kColumnas; ++i) {
    Title.push_back(BandaTitulo->Add<ui::TQRLabel>(QStringLiteral("Title%1").arg(i), 0, top, 50, kHistoryPrintLine));
    SubTitle.push_back(
        BandaEncabezado->Add<ui::TQRLabel>(QStringLiteral("SubTitle%1").arg(i), 0, 22, 50, kHistoryPrintLine));
    Detalle.push_back(BandaDetalle->Add<ui::TQRLabel>(QStringLiteral("Detalle%1").arg(i), 0, 0, 50, kHistoryPrintLine));
  }

  BandaSumario = r.AddBand(QStringLiteral("BandaSumario"), ui::TQRBandType::rbSummary);
  BandaSumario->Height = 24;
  // BeforePrint finds this line and its twin in the footer by name to set their widths, so the
  // names must stay the same in both places.
  auto* shape1 = BandaSumario->Add<ui::TQRShape>(QStringLiteral("QRShape1"), 0, 2, width, 1);
  shape1->Shape = ui::TQRShape::qrsHorLine;
  QRLabel1 = BandaSumario->Add<ui::TQRLabel>(QStringLiteral("QRLabel1"), 0, 6, 300, kHistoryPrintLine);
  // The text is made when the band prints, not now, because Impresas is known only after the rows
  // have gone through.
  QRLabel1->OnPrint = [this](ui::TQRLabel&, QString& text) { text = "Total Registros : " + QString::number(Impresas); };
  BandaPiePagina = r.AddBand(QStringLiteral("BandaPiePagina"), ui::TQRBandType::rbPageFooter);
  BandaPiePagina->Height = 24;
  auto* shape2 = BandaPiePagina->Add<ui::TQRShape>(QStringLiteral("QRShape2"), 0, 2, width, 1);
  shape2->Shape = ui::TQRShape::qrsHorLine;
  QRLabel3 = BandaPiePagina->Add<ui::TQRLabel>(QStringLiteral("QRLabel3"), 0, 6, 300, kHistoryPrintLine);
  // Read at each footer, so it gives the number of rows handled up to that moment, not the
  // report's total on every page.
  QRLabel3->OnPrint = [this](ui::TQRLabel&, QString& text) { text = "Total Registros : " + QString::number(Impresas); };

  // The callbacks capture this form, so the report must not be run after the form is gone, even if
  // FReport is still shared elsewhere.
  r.BeforePrint = [this](ui::TQuickRep&, bool&) { BeforePrint(); };
  r.OnNeedData = [this](ui::TQuickRep&, bool& more) { NeedData(more); };
}

// False means only that the user left the print dialog. An error while printing comes out as an
// exception.
bool TQuenzPrintHistoricoForm::Imprimir(TQuenzDisplayHistoricoForm& Display) {
  if (!PrintDialog->Execute(this)) return false;
  PrintOn(Display, *ui::TPrintDialog::MakePrinter(FReport->ReportTitle));
  return true;
}

// Takes over what the print needs from the display. Only a pointer to the display is kept, and it
// is used again for each row, so the display must live until printing ends.
void TQuenzPrintHistoricoForm::Prepare(TQuenzDisplayHistoricoForm& Display) {
  FDisplay = &Display;
  Criteria = Display.Criteria;
  // For history types 1 and 2 the product code travels in CodigoProveedor; other types have it in
  // CodigoBase. This is why BeforePrint prints a supplier line for type 0 only.
  if (Criteria.TipoHistorico == 1 || Criteria.TipoHistorico == 2) {
    CodigoProducto = Criteria.CodigoProveedor;
    TextoProducto = Criteria.CodigoProveedor;
  } else {
    CodigoProducto = Criteria.CodigoBase;
    TextoProducto = Display.windowTitle().toStdString();
  }
  // Without a configuration form the font and the orientation stay as they were, possibly from an
  // earlier print.
  if (TQuenzConfigHistoricoForm* config = Display.Configuracion()) {
    FontName = config->Configuracion().FontName;
    FontSize = static_cast<int>(config->Configuracion().FontSize);
    // Choice 0 is landscape; every other value gives portrait.
    FReport->Page.Orientation = config->Orientacion() == 0 ? ui::TQROrientation::Landscape : ui::TQROrientation::Portrait;
  }
  FColumnas = Display.Columnas;
}

void TQuenzPrintHistoricoForm::PrintOn(TQuenzDisplayHistoricoForm& Display, QPrinter& Printer) {
  // Has to come first: the walk and the filler below are built from the Criteria it sets.
  Prepare(Display);
  FWalk = std::make_unique<THistoryWalk>(Criteria);
  FWalk->CrearConsultas();
  FFiller = std::make_unique<THistoryNodeFiller>(Display.Tables(), Criteria.TipoHistorico);
  try {
    // Lives only inside the try block, so it is gone before the queries are closed, on success and
    // on an error alike.
    TPrintProgress progress(*FReport, this);
    FReport->Print(Printer);
  } catch (...) {
    // The queries are closed on this path too, and the error then goes on to the caller.
    FWalk->CerrarConsultas();
    throw;
  }
  FWalk->CerrarConsultas();
}

void TQuenzPrintHistoricoForm::BeforePrint() {
  // The form can print more than once, so the count starts again for each run.
  Impresas = 0;
  FillReportTitleBlock(FTitleBlock);
  // Gives "title: code-name", or an empty text when there is no code, which the loop below takes
  // as a line to leave out. A failed lookup leaves the name empty and still prints the code.
  auto party = [](const char* Item, const char* Fallback, const std::string& Code, const std::string& Name) {
    return Code.empty() ? std::string() : MenuTitleOf(Item, Fallback) + ": " + Code + "-" + Name;
  };
  const std::string lines[] = {
      TextoProducto.empty() ? std::string() : MenuTitleOf("Menu_Inventario", "&Inventario") + ": " + TextoProducto,
      "Fecha : " + FormatDateTime("ddddd", Criteria.ConsultaDesde) + " al " + FormatDateTime("ddddd", Criteria.ConsultaHasta),
      party("Menu_Clientes", "C&lientes", Criteria.CodigoCliente,
            HistoryPrintLookup("Sclientes", "", Criteria.CodigoCliente, "FC_DESCRIPCION")),
      Criteria.TipoHistorico == 0 ? party("Menu_Proveedores", "&Proveedores", Criteria.CodigoProveedor,
                                          HistoryPrintLookup("Sproveedor", "", Criteria.CodigoProveedor, "FP_DESCRIPCION"))
                                  : std::string(),
      party("Menu_Vendedores", "&Vendedores", Criteria.CodigoVendedor,
            HistoryPrintLookup("Svendedores", "", Criteria.CodigoVendedor, "FV_DESCRIPCION")),
      Criteria.TextoCentro.empty() ? std::string() : "Centro de Costo  : " + Criteria.TextoCentro,
      Criteria.CodigoUsuarioConsulta.empty()
          ? std::string()
          : "Usuario  : " + HistoryPrintLookup("SUsuarios", "CODIGO", Criteria.CodigoUsuarioConsulta, "Descripcion"),
  };
  // Same order as lines above: the two arrays are paired by index, so a new criterion has to be
  // added to both at the same place.
  ui::TQRLabel* labels[] = {Label_Producto, Label_Date, Label_Cliente, Label_Proveedor, Label_Vendedor, Label_CtoCosto,
                            Label_Usuario};
  double top = kHistoryCriteriaTop;
  for (int i = 0; i < 7; ++i) {
    labels[i]->SetCaption(ToQ(lines[i]));
    labels[i]->Top = top;
    // Only filled lines take up room. With just the product and the dates, top goes from 96 to 114
    // to 132, and the column titles move up to 132 in place of 222. Empty labels get the next free
    // place but have no text.
    if (!lines[i].empty()) top += labels[i]->Height + 2;
  }
  const double height = top;
  QFont font(ToQ(FontName));
  font.setPointSize(FontSize);
  // Column titles: navy on the form's silver, or black on white without
  // the user's bold-headings setting.
  const QColor headingColour = shell::SessionSettings().BoldEncabezados ? QColor(Qt::darkBlue) : QColor(Qt::black);
  double left = 0;
  // The columns copy the widths and titles of the display's header. Without a header there are no
  // sections, and all column labels are disabled.
  const ui::THeaderControl* header = FDisplay ? FDisplay->TitulosHeader : nullptr;
  const int sections = header ? header->SectionCount() : 0;
  for (int i = 0; i < kColumnas; ++i) {
    ui::TQRLabel* labels3[] = {Title[i], SubTitle[i], Detalle[i]};
    const bool shown = i < sections;
    for (ui::TQRLabel* l : labels3) {
      l->Font = font;
      // The heading colour is for the two title labels; the detail label keeps its own.
      if (l != Detalle[i]) l->Color = headingColour;
      l->Left = left;
      l->Width = shown ? header->SectionWidth(i) : 0;
      l->Enabled = shown;
      l->SetCaption(shown && l != Detalle[i] ? header->SectionText(i) : QString());
    }
    Title[i]->Top = top;
    // A gap of 2 separates the columns: widths 80 and 120 give lefts of 0 and 82, and 204 for the
    // next.
    if (shown) left += header->SectionWidth(i) + 2;
  }
  // Follows the criteria lines really used, plus one line for the column titles.
  BandaTitulo->Height = height + kHistoryPrintLine + 6;
  // The lines take the columns' width; the date, time and page go to its end.
  const double right = std::max(left, 400.0);
  // Names that are not found are skipped, here and in the loop below.
  for (const char* name : {"QRShape1", "QRShape2"})
    if (ui::TQRElement* e = FReport->FindElement(QString::fromLatin1(name))) e->Width = right;
  // Distances from the right end of the lines. With columns ending at 600, PageField starts at 400
  // and LabelFecha at 460. The largest distance is 200 and right is at least 400, so no element
  // starts left of 200.
  const struct {
    const char* Name;
    double FromEnd;
  } ends[] = {{"QRLabelFecha", 200}, {"LabelFecha", 140}, {"QRLabelHora", 200}, {"QRSysData1", 140},
              {"QRSysData2", 200}, {"PageField", 200}};
  for (const auto& e : ends)
    if (ui::TQRElement* element = FReport->FindElement(QString::fromLatin1(e.Name))) element->Left = right - e.FromEnd;
  const shell::TFolderSettings& f = shell::FolderSettings();
  TDateTime inicio = 0, fin = 0;
  // A period date that cannot be read is replaced by an extreme value on its own side, so the walk
  // gets a very wide range and the print goes on.
  if (!TryStrToDate(shell::SessionSettings().FechaInicioPeriodo, inicio, GetFormatSettings())) inicio = -693593;
  if (!TryStrToDate(shell::SessionSettings().FechaFinPeriodo, fin, GetFormatSettings())) fin = 2958465;
  // Must happen before the first NeedData, whose Fetch reads from the walk started here.
  FWalk->Start(f.DirectorioDatos, inicio, fin);
  SetReportLogo(FLogo, *ImageTitulo, *CompanyName, *TelefonosCompany, Direccion2Company, Direccion1Company);
}

// Called by the report for each detail line. Setting MoreData to false ends the report, and the
// labels then keep the last row's text.
void TQuenzPrintHistoricoForm::NeedData(bool& MoreData) {
  MoreData = FWalk->Fetch();
  if (!MoreData) return;
  TTarvelQuery& q = FWalk->Current();
  TNodoOperaciones node;
  // The prefix and the database belong to the query the walk is on now, so they are read after
  // Fetch and again for each row.
  FFiller->LlenarNodo(FWalk->PrefijoConsulta, q.DatabaseName(), ReadHistoryLine(q), node);
  for (int i = 0; i < kColumnas; ++i) {
    // The display may have fewer columns than the form has labels; the spare ones are cleared.
    if (i >= static_cast<int>(FColumnas.size())) {
      Detalle[i]->SetCaption(QString());
      continue;
    }
    const TCelda celda = TextoCelda(FColumnas[i], node, FDisplay->Formatos, FDisplay->VerFechaLibro);
    Detalle[i]->SetCaption(ToQ(celda.Texto));
    Detalle[i]->Alignment = celda.Derecha ? ui::TQRAlignment::Right : ui::TQRAlignment::Left;
  }
  ++Impresas;
  // Moves on only after the row has been read into the labels, since node is filled from the
  // query's current row.
  FWalk->Next();
}

}  // namespace tarvel::reports

#include "moc_QuenzPrintHistoricoForm.cpp"
