/*
 * Supplies three information windows for sellers, zones and cards, which share the base
 * TQuenzInfoGroupForm and differ in tables, captions and actions. FormCreate sets the statistics
 * type and code field, and the table overrides name the listed file and its configuration.
 * ItemsButtonClick holds a TChosenRecord for the whole action, reads the row through Field and
 * picks the action by the sender's Tag. Windows of other subsystems are reached by interface,
 * mostly through ShowMade.
 */
#include "app/records/ui/QuenzInfoVendedoresForm.h"

#include <QAction>
#include <QMenu>

#include "app/records/core/ClientFilters.h"
#include "app/records/ui/QuenzInfoClientesForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"

namespace tarvel::records {

namespace {

// Backs the StatisticsColumnTitle override of the three windows. The parameter is a reference to
// an array of exactly six, so a table of another size does not compile. Columns 0 to 5 pick their
// title; -1 or 6 gives "Estadistica" instead of reading outside the array.
std::string Title(const char* const (&Titles)[6], int Column) {
  return Column >= 0 && Column <= 5 ? Titles[Column] : "Estadistica";
}

// The clients window filtered by Filter, captioned with Suffix, modally.
void ShowClientsOf(QWidget* Owner, const std::string& Filter, const std::string& Suffix) {
  // The pointer is local, so the window lasts for this one run and nothing may keep a reference to
  // it after the return.
  ui::TFormPtr<TQuenzInfoClientesForm> clients(ui::TForm::Create<TQuenzInfoClientesForm>(Owner));
  clients->FFilterText = Filter;
  clients->RunInquiry(clients.get(), true, Suffix, "");
}

// Takes the title from the menu action that was clicked. The cast gives null for a sender that is
// not a QAction, and the title is then empty, so a caption built from it starts with the space
// that precedes the description.
std::string ItemTitle(QObject* Sender) {
  auto* item = qobject_cast<QAction*>(Sender);
  return item != nullptr ? shell::MenuCaptionToTitle(item->text().toStdString(), false, U'&') : std::string();
}

}  // namespace

// ---- sellers ----

TQuenzInfoVendedoresForm::TQuenzInfoVendedoresForm(QWidget* owner) : TQuenzInfoGroupForm(owner) {}

void TQuenzInfoVendedoresForm::FormCreate() {
  // The base goes first, so that nothing it sets can replace the two values below.
  TQuenzInfoGroupForm::FormCreate();
  StatisticsType = "5";
  StatisticsCodeField = "FV_CODIGO";
}

TTarvelTable* TQuenzInfoVendedoresForm::ModuleTable() { return shell::ClientesFiles()->FV_VENDEDORE; }
TTarvelTable* TQuenzInfoVendedoresForm::ConfigTable() { return shell::ClientesFiles()->FV_VENDEDORCONFIG; }

std::string TQuenzInfoVendedoresForm::CaptionText(const std::string& TitleSuffix) {
  return MenuTitle("Menu_Vendedores", "&Vendedores") + TitleSuffix;
}

// Puts the configured name of commissions into the captions of Tags 10 to 13: with n "Comisión",
// Tag 10 reads "Ventas Comisión" and Tag 12 "Comisión por Volúmen". A Tag that MenuItem does not
// find is skipped. ItemTitle later reads these same texts, so they also become the titles of the
// windows opened.
void TQuenzInfoVendedoresForm::LayoutLoaded() {
  const std::string n = shell::StripTrailingColon(shell::SessionSettings().NameComision);
  const std::pair<int, std::string> captions[] = {
      {10, "Ventas " + n}, {11, "Cobranzas " + n}, {12, n + " por Volúmen"}, {13, "Utilidad " + n}};
  for (const auto& [tag, caption] : captions)
    if (QAction* item = MenuItem(tag)) item->setText(QString::fromStdString(caption));
}

std::string TQuenzInfoVendedoresForm::StatisticsColumnTitle(int Column) {
  static const char* const kTitles[6] = {"No. Operaciones",     "Total Ventas $",        "Total Cobros $",
                                         "Comisiones Ventas $", "Comisiones Cobranza $", "Total Comisiones $"};
  return Title(kTitles, Column);
}

std::uint8_t TQuenzInfoVendedoresForm::SmsRecipient(std::string& Code) {
  Code = Field("FV_CODIGO");
  return 2;
}

void TQuenzInfoVendedoresForm::ItemsButtonClick(QObject* Sender) {
  // Stays in scope until the method returns, so the row is held while the windows opened below
  // read it. When no row is found, nothing opens.
  TChosenRecord chosen(*this);
  if (!chosen.Found()) return;
  const std::string title = ItemTitle(Sender);
  switch (ui::TagOf(Sender)) {
    case 9: ShowClientsOf(this, SellerClientsFilter(Field("FV_CODIGO")), Field("FV_DESCRIPCION")); break;
    case 10: ShowCommissions(true, title); break;
    case 11: ShowCommissions(false, title); break;
    // Tags 12 and 13 open the same kind of window and differ only in the field that holds the
    // table, the help number and the title.
    case 12: ShowCommissionTable(31000, "FV_TABLACOMVOLUMEN", title); break;
    case 13: ShowCommissionTable(31250, "FV_TABLAUTILIDAD", title); break;
    case 14:
      // The lambda captures by reference, which holds because ShowMade calls it before returning.
      // Its result true is what lets the window be shown.
      ShowMade<shell::ISalesReportSelection>(shell::kSalesReportsClass, [&](auto& w, ui::TForm&) {
        w.CreateReporte(3);
        w.SetSellerCode(Field("FV_CODIGO"));
        w.SetOpenedFromList(true);
        return true;
      });
      break;
    // LastColumn 5 goes with the six titles of StatisticsColumnTitle, numbered 0 to 5. Raising it
    // without extending that table would bring up the fallback title.
    case 15: ShowStatistics({.LastColumn = 5, .Mode = 0}); break;
    case 17: OpenSmsOutbox(SmsPhoneList("V")); break;
    default: break;
  }
}

// Prepares two windows but runs only the commissions one modally; the overdue table is handed over
// through shell::ComisionesVencidasForm. If the commissions window cannot be made nothing happens,
// while a missing overdue window does not stop the rest.
void TQuenzInfoVendedoresForm::ShowCommissions(bool Sales, const std::string& Title) {
  auto commissions = shell::MakeWindowAs<shell::ICategoryCommissions>(shell::kCategoryCommissionsClass, this);
  if (!commissions) return;
  // Frees the overdue window and empties the shared pointer on every way out, an exception in
  // loading or showing included. Declared after commissions, it is destroyed before it, so the
  // overdue window goes while the commissions window still exists.
  struct TOverdue {
    ~TOverdue() {
      delete shell::ComisionesVencidasForm().data();
      shell::ComisionesVencidasForm() = nullptr;
    }
  } overdueGuard;
  auto overdue = shell::MakeWindowAs<shell::ICommissionTable>(shell::kCommissionTableClass, this);
  if (overdue) {
    // The general range table window is relabelled here for days past the due date and a retention
    // percentage.
    shell::TRangeTablePresentation p;
    p.WholeRanges = true;
    p.TabCaption = "Días";
    p.TabHint = "Disminuir la comisión en función de los días posteriores al vencimiento";
    p.HeaderSection3 = "% Retención";
    overdue.Window->SetPresentation(p);
    overdue.Form->SetCaption(QString::fromStdString("Documentos Vencidos " + Field("FV_DESCRIPCION")));
    // release() passes ownership from the local pointer to the shared one, and from here
    // overdueGuard does the deleting. Without it the form would be deleted twice. This comes
    // before ShowModal so that the pointer is set while the commissions window runs.
    shell::ComisionesVencidasForm() = overdue.Form.release();
  }
  commissions.Window->SetReadOnly(true);
  commissions.Window->LoadComisiones(Table, "V");
  commissions.Form->SetCaption(QString::fromStdString(Title + " " + Field("FV_DESCRIPCION")));
  // The page and the help number below follow the same flag: true gives the sales page with 30500,
  // false the other with 30750.
  commissions.Window->ShowSalesPage(Sales);
  commissions.Form->SetHelpContext(Sales ? 30500 : 30750);
  commissions.Form->ShowModal();
}

// Shows the table kept in the BlobField of the chosen seller, read-only. Table is passed on as it
// stands, so call this while a TChosenRecord is held, as ItemsButtonClick does.
void TQuenzInfoVendedoresForm::ShowCommissionTable(int HelpContext, const std::string& BlobField,
                                                   const std::string& Title) {
  ShowMade<shell::ICommissionTable>(shell::kCommissionTableClass, [&](auto& w, ui::TForm& f) {
    f.SetCaption(QString::fromStdString(Title + " " + Field("FV_DESCRIPCION")));
    f.SetHelpContext(HelpContext);
    w.SetReadOnly(true);
    w.LoadTabla(Table, BlobField);
    return true;
  });
}

// ---- zones ----

TQuenzInfoZonasForm::TQuenzInfoZonasForm(QWidget* owner) : TQuenzInfoGroupForm(owner) {}

void TQuenzInfoZonasForm::FormCreate() {
  TQuenzInfoGroupForm::FormCreate();
  StatisticsType = "2";
  StatisticsCodeField = "FZ_CODIGO";
}

TTarvelTable* TQuenzInfoZonasForm::ModuleTable() { return shell::ClientesFiles()->FZ_ZONA; }
TTarvelTable* TQuenzInfoZonasForm::ConfigTable() { return shell::ClientesFiles()->FZ_ZONACONFIG; }

std::string TQuenzInfoZonasForm::CaptionText(const std::string& TitleSuffix) {
  return MenuTitle("Menu_Zonas", "&Zonas") + TitleSuffix;
}

std::string TQuenzInfoZonasForm::StatisticsColumnTitle(int Column) {
  static const char* const kTitles[6] = {"Ventas Contado $",    "Ventas Crédito $", "Total Ventas $",
                                         "Descuentos Ventas $", "Costos $",         "Utilidad $"};
  return Title(kTitles, Column);
}

// Tags belong to one window's layout: 10 opens the sales reports here but the sales commissions in
// the sellers window, so a case cannot be copied between them unchanged.
void TQuenzInfoZonasForm::ItemsButtonClick(QObject* Sender) {
  TChosenRecord chosen(*this);
  if (!chosen.Found()) return;
  switch (ui::TagOf(Sender)) {
    case 9: ShowClientsOf(this, ZoneClientsFilter(Field("FZ_CODIGO")), Field("FZ_DESCRIPCION")); break;
    case 10:
      ShowMade<shell::ISalesReportSelection>(shell::kSalesReportsClass, [&](auto& w, ui::TForm&) {
        w.CreateReporte(3);
        w.SetZoneCode(Field("FZ_CODIGO"));
        w.SetOpenedFromList(true);
        return true;
      });
      break;
    case 11: ShowStatistics({.LastColumn = 5, .Mode = 0}); break;
    default: break;
  }
}

// ---- cards ----

TQuenzInfoTarjetasForm::TQuenzInfoTarjetasForm(QWidget* owner) : TQuenzInfoGroupForm(owner) {}

void TQuenzInfoTarjetasForm::FormCreate() {
  TQuenzInfoGroupForm::FormCreate();
  StatisticsType = "C";
  StatisticsCodeField = "FTJ_CODIGO";
}

TTarvelTable* TQuenzInfoTarjetasForm::ModuleTable() { return shell::ClientesFiles()->FTJ_TARJETA; }
TTarvelTable* TQuenzInfoTarjetasForm::ConfigTable() { return shell::ClientesFiles()->FTJ_TARJETACONFIG; }

std::string TQuenzInfoTarjetasForm::CaptionText(const std::string& TitleSuffix) {
  return MenuTitle("Menu_Tarjetas", "&Tarjetas de crédito") + TitleSuffix;
}

std::string TQuenzInfoTarjetasForm::StatisticsColumnTitle(int Column) {
  static const char* const kTitles[6] = {"No. Operaciones", "Total Ventas $",    "Retención tarjeta $",
                                         "Impuestos $",     "Total retención $", "Ingreso $"};
  return Title(kTitles, Column);
}

void TQuenzInfoTarjetasForm::ItemsButtonClick(QObject* Sender) {
  TChosenRecord chosen(*this);
  if (!chosen.Found()) return;
  switch (ui::TagOf(Sender)) {
    case 9: ShowRetentionTable(); break;
    case 10:
      ShowMade<shell::ISalesReportSelection>(shell::kSalesReportsClass, [&](auto& w, ui::TForm&) {
        // Report 0 is used here, where sellers and zones use 3, and the card is passed with its
        // description as well as its code.
        w.CreateReporte(0);
        w.SetCard(Field("FTJ_CODIGO"), Field("FTJ_DESCRIPCION"));
        w.SetOpenedFromList(true);
        return true;
      });
      break;
    case 11: ShowStatistics({.LastColumn = 5, .Mode = 0}); break;
    default: break;
  }
}

// Reuses the commission table window for a tax table: the presentation changes its labels and
// hides the percent check before the table is loaded from the card's row.
void TQuenzInfoTarjetasForm::ShowRetentionTable() {
  ShowMade<shell::ICommissionTable>(shell::kCommissionTableClass, [&](auto& w, ui::TForm& f) {
    f.SetCaption(QString::fromStdString("Tabla para retención I.S.L.R. " + Field("FTJ_DESCRIPCION")));
    f.SetHelpContext(31750);
    shell::TRangeTablePresentation p;
    p.HidePercentCheck = true;
    p.TabCaption = "Retención I.S.L.R.";
    p.TabHint = "Tabla de Retención de I.S.L.R.";
    p.HeaderSection3 = "% Retención";
    p.ResultHint = "Indique % de retención";
    w.SetPresentation(p);
    w.SetReadOnly(true);
    w.LoadTabla(Table, "FTJ_TABLADEIMPUESTO");
    return true;
  });
}

}  // namespace tarvel::records

#include "moc_QuenzInfoVendedoresForm.cpp"
