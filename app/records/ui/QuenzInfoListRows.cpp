// The list windows of the client, supplier and bank sides, one row each,
// and their detail actions (each run with the chosen record current in the
// window's listed table).

#include <QAction>

#include "app/records/core/ClientFilters.h"
#include "app/records/core/OperationRules.h"
#include "app/records/ui/CodeColumn.h"
#include "app/records/ui/InfoCommissions.h"
#include "app/records/ui/ListLayout.h"
#include "app/records/ui/QuenzInfoClieInv.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/records/ui/QuenzInfoProvInv.h"
#include "app/records/ui/k7ResumenClientesForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutControls.h"

namespace tarvel::records {

namespace {

using TWindow = TQuenzInfoGroupForm;

// ---- the table groups ----

const TTableGroup kClientesGroup{
    [] { shell::ClientesFiles()->ClientesOpenFiles(false); },
    [] { shell::ClientesFiles()->ClientesConfigOpenFiles(); },
    [] { shell::ClientesFiles()->ClientesCloseFiles(); },
    [] { shell::ClientesFiles()->ClientesConfigCloseFiles(); },
};
// The lambdas ask for the data module each time they run, so this constant can be initialised
// before any module exists.
const TTableGroup kProveedoresGroup{
    [] { shell::ProveedoresFiles()->ProveedoresOpenFiles(false); },
    [] { shell::ProveedoresFiles()->ProveedoresConfigOpenFiles(); },
    [] { shell::ProveedoresFiles()->ProveedoresCloseFiles(); },
    [] { shell::ProveedoresFiles()->ProveedoresConfigCloseFiles(); },
};
const TTableGroup kBancosGroup{
    [] { shell::BancosFiles()->BancosOpenFiles(); },
    [] { shell::BancosFiles()->BancosConfigOpenFiles(); },
    [] { shell::BancosFiles()->BancosCloseFiles(); },
    [] { shell::BancosFiles()->BancosConfigCloseFiles(); },
};

// A bank configuration table of the bank data module (none without it:
// the list layouts are read without the module too).
TTarvelTable* BankConfig(TTarvelTable* shell::TBancosFiles::*Table) {
  // Table is a pointer to member, so the row names the table and the module is looked up at the
  // call: with &TBancosFiles::FB_BANCOCONFIG the answer is that module's FB_BANCOCONFIG, or null
  // while there is no module.
  shell::TBancosFiles* bancos = shell::BancosFiles();
  return bancos ? bancos->*Table : nullptr;
}

// The title comes from the text of the menu item that was clicked, with '&' given as its
// accelerator mark. A Sender that is null or not a QAction gives an empty title.
std::string ItemTitle(QObject* Sender) {
  auto* item = qobject_cast<QAction*>(Sender);
  return item != nullptr ? shell::MenuCaptionToTitle(item->text().toStdString(), false, U'&') : std::string();
}

// ---- shared actions ----

// The clients window filtered by Filter, captioned with Suffix, modally.
void ShowClientsOf(TWindow& W, const std::string& Filter, const std::string& Suffix) {
  // The filter has to be in place before RunInquiry, which runs the list. W.Field values passed in
  // are already copied strings, so the second clients window does not depend on W's record staying
  // current.
  ui::TFormPtr<TWindow> clients(ui::TForm::Create<TWindow>(&W, ListWindowRow(shell::kClientsWindowClass)));
  clients->FFilterText = Filter;
  clients->RunInquiry(clients.get(), true, Suffix, "");
}

// The client and supplier report window on the chosen record's statement
// (Entity 1 for a client, 0 for a supplier).
void ShowStatementReport(TWindow& W, int Entity) {
  // CreateReporte chooses the report before the code is preset. The code field comes from the
  // window's row, FC_CODIGO for clients and FP_CODIGO for suppliers, which lets one routine serve
  // both.
  const std::string code = W.Field(W.Row().CodeField);
  W.ShowMade<shell::IClientReportSelection>(shell::kClientReportsClass, [&](auto& w, ui::TForm&) {
    w.CreateReporte(1, Entity);
    w.SetPresetCode(code);
    w.SetOpenedFromList(true);
    return true;
  });
}

// The chosen record's prompt-payment discount scale (its field Field),
// read only, under HelpContext.
void ShowDiscountScale(TWindow& W, int HelpContext, const char* Field) {
  // The scale is read from W.Table by field name, so the chosen record must still be current when
  // this runs. The window is made read only before the scale is loaded into it.
  W.ShowMade<shell::IDiscountScaleWindow>(shell::kDiscountScaleClass, [&](auto& w, ui::TForm& f) {
    f.SetHelpContext(HelpContext);
    w.SetReadOnly(true);
    w.CargarEscala(W.Table, Field);
    return true;
  });
}

// The sales report selection of Group, given the chosen record by Preset.
template <class Preset>
void ShowSalesReports(TWindow& W, int Group, Preset&& Give) {
  // Give runs after CreateReporte has set up the group and presets the one key the caller has:
  // SetClientCode, SetSellerCode or SetZoneCode with group 3, SetCard with group 0.
  W.ShowMade<shell::ISalesReportSelection>(shell::kSalesReportsClass, [&](auto& w, ui::TForm&) {
    w.CreateReporte(Group);
    Give(w);
    w.SetOpenedFromList(true);
    return true;
  });
}

// The movement history of the chosen record in Mode.
void ShowMovementHistory(TWindow& W, int Mode) {
  // The caption is the code, a space and the CaptionField text, so a row that offers this action
  // must name both CodeField and CaptionField. Clients pass Mode 2 and suppliers Mode 1.
  const std::string code = W.Field(W.Row().CodeField);
  W.ShowMade<shell::IMovementHistory>(shell::kMovementHistoryClass, [&](auto& w, ui::TForm& f) {
    w.SetMode(Mode);
    f.SetCaption(QString::fromStdString(code + " " + W.Field(W.Row().CaptionField)));
    w.SetCode(code);
    return true;
  });
}

// LastColumn is a zero-based position taken from the row's titles: the four titles of the bank
// concepts give 3. Adding a title to a row therefore widens its statistics with no change here,
// and a row without titles would give -1, so it should not offer this action.
void ShowStatistics(TWindow& W, QObject*) {
  W.ShowStatistics({.LastColumn = static_cast<int>(W.Row().StatisticsTitles.size()) - 1, .Mode = 0});
}

// The bank report selection of ReportKind preset to the chosen code.
void ShowBankReports(TWindow& W, int ReportKind) {
  // The code is whatever the row's CodeField holds: an account number with ReportKind 1 from the
  // banks list, a concept code with ReportKind 3 from the concepts list.
  const std::string code = W.Field(W.Row().CodeField);
  W.ShowMade<shell::IBankReportSelection>(shell::kBankReportsClass, [&](auto& w, ui::TForm&) {
    w.CreateReporte(ReportKind);
    w.SetPresetCode(code);
    return true;
  });
}

// ---- clients ----

// The currency combo's item for a stored currency position: the number,
// 0 when the text is not one.
int CurrencyIndex(const std::string& Text) {
  // std::stoi stops at the first character that is not part of the number, so the count it used is
  // compared with the whole length: "2" gives 2, while "2x" uses one character of two and gives 0.
  // A negative number is passed through unchanged.
  try {
    std::size_t used = 0;
    const int n = std::stoi(Text, &used);
    return used == Text.size() ? n : 0;
  } catch (...) {
    // Reached when the text is empty or does not begin with a number, and when the number does not
    // fit an int; stoi throws in each case.
    return 0;
  }
}

// Collects what the price agreement and fixed charge windows share. CurrencyField differs between
// them because the client record keeps a separate currency position for each: FC_MONEDACONVENIO
// and FC_MONEDACARGOSFIJO.
shell::TClientTermsView TermsView(TWindow& W, const char* CurrencyField) {
  shell::TClientTermsView v;
  v.TituloCodigo = W.GetFieldInfo("FC_CODIGO", 0);
  v.TituloDescripcion = W.GetFieldInfo("FC_DESCRIPCION", 0);
  // The currency counts as present only when the window has field information for FC_MONEDA;
  // otherwise MonedaIndex keeps its default and the stored position is not read.
  v.ConMoneda = !W.GetFieldInfo("FC_MONEDA", 0).empty();
  if (v.ConMoneda) v.MonedaIndex = CurrencyIndex(W.Field(CurrencyField));
  v.SoloConsulta = true;
  return v;
}

// The view and the default price are set before LoadConvenios, so the window already has its
// titles, currency and price index when the agreements arrive.
void ShowPriceAgreements(TWindow& W, QObject*) {
  const std::string code = W.Field("FC_CODIGO");
  W.ShowMade<shell::IPriceAgreements>(shell::kPriceAgreementsClass, [&](auto& w, ui::TForm& f) {
    w.FormasPagoCommand(1, 3, code);
    f.SetCaption(QString::fromStdString("Convenio de Precios y Descuentos " + W.Field("FC_DESCRIPCION")));
    w.SetView(TermsView(W, "FC_MONEDACONVENIO"));
    w.SetPrecioIndex(W.Table->FieldByName("FC_PRECIODEFECTO")->AsInteger());
    w.LoadConvenios(code);
    return true;
  });
}

void ShowFixedCharges(TWindow& W, QObject*) {
  const std::string code = W.Field("FC_CODIGO");
  W.ShowMade<shell::IFixedCharges>(shell::kFixedChargesClass, [&](auto& w, ui::TForm& f) {
    f.SetCaption(QString::fromStdString("Cargos Fijos " + W.Field("FC_DESCRIPCION")));
    w.SetView(TermsView(W, "FC_MONEDACARGOSFIJO"));
    // Tag 12 is the authorised persons action in the clients row, so the charges window is told to
    // show them only when this list offers that action too.
    w.SetVerAutorizados(W.HasToolItem(12));
    // Returning false after the message reports to ShowMade that the window was not prepared; the
    // last cut and the frequency are then not looked up.
    if (!w.LoadCargos(code)) {
      W.ShowStandardMessage(0);
      return false;
    }
    TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
    fixed->Refresh();
    // The record is keyed by kind and code; "9" is the kind the clients row also gives as
    // StatisticsType and RecordKind. A client with no such record still gets the window, without a
    // last cut date.
    if (fixed->FindKey({data::TVariant(std::string("9")), data::TVariant(code)})) {
      const double last = fixed->FieldByName("FX_ULTIMOCORTE")->AsFloat();
      // A zero date means there has been no cut to pass on, so the window keeps its own starting
      // value.
      if (last > 0) w.SetUltimoCorte(last);
    }
    w.SetFrecuenciaCorte(W.Table->FieldByName("FC_FRECUENCIA")->AsInteger());
    return true;
  });
}

// CurrentIndexNumber is shared by the list windows, and the persons list is one more of them
// running on top of the clients list. The number is saved first and put back at the end, so the
// clients list goes on with its own index.
void ShowAuthorisedPersons(TWindow& W, QObject*) {
  const std::uint8_t saved = TWindow::CurrentIndexNumber();
  {
    ui::TFormPtr<TWindow> persons(
        ui::TForm::Create<TWindow>(&W, ListWindowRow(shell::kAuthorisedPersonsWindowClass)));
    // The client code must be set before RunInquiry, since it is what ties the persons list to one
    // client; the row for that window has FCA_KEYCLIENTE as its ParentIndex.
    persons->FCodigoCliente = W.Field("FC_CODIGO");
    persons->RunInquiry(persons.get(), true, W.Field("FC_DESCRIPCION"), "");
  }
  // Restored after the inner block, when the persons window is already destroyed, so that a change
  // made while it closes is undone as well.
  TWindow::CurrentIndexNumber() = saved;
}

void ShowAccountSummary(TWindow& W, QObject*) {
  ui::TFormPtr<Tk7ResumenClientesForm> summary(ui::TForm::Create<Tk7ResumenClientesForm>(&W));
  // The first page is prepared before the client is loaded. The window is shown only when
  // LoadClient succeeds; otherwise message 9 appears, and CloseCheques follows in both cases.
  summary->ShowFirstPage(0);
  if (summary->LoadClient(W.Field("FC_CODIGO"))) summary->ShowModal();
  else W.ShowStandardMessage(9);
  summary->CloseCheques();
}

// ---- sellers ----

void ShowCommissions(TWindow& W, bool Sales, const std::string& Title) {
  // The qualified name selects the routine declared for the namespace rather than this helper of
  // the same name. Sales picks both the page and the help context: true gives the sales page with
  // 30500, false the collections page with 30750.
  records::ShowCommissions(&W, W.Table, {.Kind = "V",
                                         .DescriptionField = "FV_DESCRIPCION",
                                         .Title = Title,
                                         .SalesPage = Sales,
                                         .HelpContext = Sales ? 30500 : 30750,
                                         .WholeRanges = true});
}

// One window serves the volume and the profit tables; BlobField says which field of the current
// seller record is read. It is read only here, so the list cannot change a seller's ranges.
void ShowCommissionTable(TWindow& W, int HelpContext, const std::string& BlobField, const std::string& Title) {
  W.ShowMade<shell::ICommissionTable>(shell::kCommissionTableClass, [&](auto& w, ui::TForm& f) {
    f.SetCaption(QString::fromStdString(Title + " " + W.Field("FV_DESCRIPCION")));
    f.SetHelpContext(HelpContext);
    w.SetReadOnly(true);
    w.LoadTabla(W.Table, BlobField);
    return true;
  });
}

// The commission name is a session setting, so it is asked for at every use instead of being kept.
// The trailing colon is removed because the name is joined to other words, as in "Ventas " plus
// the name.
std::string CommissionName() { return shell::StripTrailingColon(shell::SessionSettings().NameComision); }

// ---- cards ----

void ShowRetentionTable(TWindow& W, QObject*) {
  // Borrows the commission table window for the card's retention ranges. The presentation replaces
  // its captions and hints and hides the percent check, and is applied before the table is loaded.
  W.ShowMade<shell::ICommissionTable>(shell::kCommissionTableClass, [&](auto& w, ui::TForm& f) {
    f.SetCaption(QString::fromStdString("Tabla para retención I.S.L.R. " + W.Field("FTJ_DESCRIPCION")));
    f.SetHelpContext(31750);
    shell::TRangeTablePresentation p;
    p.HidePercentCheck = true;
    p.TabCaption = "Retención I.S.L.R.";
    p.TabHint = "Tabla de Retención de I.S.L.R.";
    p.HeaderSection3 = "% Retención";
    p.ResultHint = "Indique % de retención";
    w.SetPresentation(p);
    w.SetReadOnly(true);
    w.LoadTabla(W.Table, "FTJ_TABLADEIMPUESTO");
    return true;
  });
}

// ---- suppliers ----

void ShowItemPurchases(TWindow& W, QObject*) {
  // Shows the items bought from the chosen supplier on the data module's own FTP_PROVEEDOR table,
  // not on a copy. Columns, filter, index and range are set on that shared table, which is why the
  // way out, early returns included, runs through TAtEnd.
  const std::string code = W.Field("FP_CODIGO");
  const std::string description = W.Field("FP_DESCRIPCION");
  TTarvelTable* bought = shell::InventarioFiles()->FTP_PROVEEDOR;
  ui::TFormPtr<suppliers::TQuenzInfoProvInv> view(ui::TForm::Create<suppliers::TQuenzInfoProvInv>(&W));
  view->SetHelpContext(40032);
  // Table and MasterTable are the same here, as the purchase rows are listed directly.
  view->Table = bought;
  view->MasterTable = bought;
  const std::string savedIndex = bought->IndexName();
  // Whatever happens, the data module's table goes back as it was.
  struct TAtEnd {
    TTarvelTable* Bought;
    std::string Index;
    // atEnd is declared after view and is therefore destroyed before it, so the table is released
    // from its range while the window still exists. Exceptions are swallowed because one leaving a
    // destructor would end the program.
    ~TAtEnd() {
      try {
        // The range belongs to the index it was set on, so it is cancelled before the earlier
        // index is selected again.
        Bought->CancelRange();
        Bought->Refresh();
        if (data::TField* f = Bought->FindField("FTP_CODPROVEEDOR")) f->SetVisible(true);
        Bought->SetIndexName(Index);
        Bought->SetFiltered(false);
      } catch (...) {
      }
    }
  } atEnd{bought, savedIndex};
  // The supplier is the same in every listed row, so its column would only repeat itself.
  // FindField answers null for a field the table lacks, which is why each result is tested.
  for (const char* hidden : {"FTP_TIPO", "FTP_CODPROVEEDOR"})
    if (data::TField* f = bought->FindField(hidden)) f->SetVisible(false);
  const std::string items = TWindow::MenuTitle("Menu_Inventario", "&Inventario");
  bought->FieldByName("FTP_CODEPRODUCTO")->SetDisplayLabel(items);
  view->AddHistoryColumn(ckLookup, "FTP_CODEPRODUCTO", 300, "FI_CODIGO", "FI_DESCRIPCION;FI_CODIGO;",
                         "Sinventario" + shell::FolderSettings().SufijoTabla, items);
  view->AddHistoryColumn(ckDateEdit, "FTP_FECHACOMPRA", 0, "", "", "", "Fecha de compra");
  view->AddHistoryColumn(ckTextEdit, "FTP_DOCUMENTO", 0, "", "", "", "Documento");
  view->AddHistoryColumn(ckNumberEdit, "FTP_ULTCANTIDAD", 0, "", "", "", "Cant. Ultima compra");
  view->AddHistoryColumn(ckNumberEdit, "FTP_ULTCOSTO", 0, "", "", "", "Costo. Ultima compra");
  // Currency and exchange factor columns are added only when the session works with several
  // currencies; the other columns do not depend on it.
  if (shell::SessionSettings().FlagMonedas) {
    view->AddHistoryColumn(ckLookup, "FTP_MONEDAOP", 0, "FM_CODE", "FM_DESCRIPCION;FM_CODE;", "Smoneda",
                           TWindow::MenuTitle("Menu_Monedas", "&Monedas"));
    view->AddHistoryColumn(ckNumberEdit, "FTP_FACTORCAMBIO", 0, "", "", "", "Factor de cambio");
  }
  view->AddHistoryColumn(ckTextEdit, "FTP_REFERENCIA", 0, "", "", "", "Referencia");
  // The columns built above take the place of a layout file. The pointer is to the window's own
  // list, so it stays valid as long as the window does, and it has to be set before InitForm.
  view->LayoutControls = &view->FColumns;
  view->WindowTitle = TWindow::MenuTitle("Menu_Inventario", "&Inventario", true) + " " + description;
  // The supplier's filter, for a word search (the range already confines
  // the rows); its quote doubled so that it stays one literal.
  bought->SetFilterText("FTP_CODPROVEEDOR = " + QuotedLiteral(code));
  if (!view->InitForm(view.get())) return;
  view->KeyFieldName = "FTP_CODEPRODUCTO";
  view->FParentKey = code;
  bought->SetIndexName("FTP_KEYLOAD");
  bought->Refresh();
  // A range applies to the current index, so FTP_KEYLOAD must be selected first. Using the code as
  // both lower and upper bound keeps just the rows of this supplier.
  bought->SetRange({data::TVariant(code)}, {data::TVariant(code)});
  view->UpdateScrollBar();
  bought->First();
  // After First, Eof can only mean that the range is empty: the user gets message 9 and no empty
  // window is shown.
  if (bought->Eof()) {
    W.ShowStandardMessage(9);
    return;
  }
  view->ReloadFromFirst(true);
  view->ShowModal();
}

// ---- bank accounts ----

// Whether the chosen account has its fixed-data record (statistics,
// balances, next cheque): without it the balances and the print formats
// show nothing, not even a window's not-available message.
bool HasFixedRecord(TWindow& W) {
  // The account is looked up under kind "6", the StatisticsType of the banks row. The table is
  // refreshed first so that a record added since it was last read is found.
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  fixed->Refresh();
  return fixed->FindKey({data::TVariant(std::string("6")), data::TVariant(W.Field("FB_NOCUENTA"))});
}

void ShowBalances(TWindow& W, QObject*) {
  const std::string account = W.Field("FB_NOCUENTA");
  // The account number is read before this lookup, and the test comes before the window is made,
  // so an account without its fixed record ends the action quietly.
  if (!HasFixedRecord(W)) return;
  W.ShowMade<shell::IBankBalances>(shell::kBankBalancesClass, [&](auto& w, ui::TForm& f) {
    w.SetBalancesReadOnly(true);
    // A failed load returns false before the caption is set, so the window is not presented for an
    // account it could not read.
    if (!w.LoadAccount(account)) return false;
    f.SetCaption(QString::fromStdString("Saldos de : " + account + " " + W.Field("FB_DESCRIPCION")));
    return true;
  });
}

void ShowPrintFormats(TWindow& W, QObject*) {
  const std::string account = W.Field("FB_NOCUENTA");
  if (!HasFixedRecord(W)) return;
  // The three format names come from the bank record, not from the fixed record just tested, and
  // are handed to LoadAccount together with the account number.
  const shell::TBankFormatNames names{W.Field("FB_FORMATOCHEQUES"), W.Field("FB_FORMATOSNDEBITOS"),
                                      W.Field("FB_FORMATOSNCREDITO")};
  W.ShowMade<shell::IBankFormats>(shell::kBankFormatsClass, [&](auto& w, ui::TForm& f) {
    w.SetReadOnly(true);
    if (!w.LoadAccount(account, names)) return false;
    f.SetCaption(QString::fromStdString("Formatos de : " + account + " " + W.Field("FB_DESCRIPCION")));
    return true;
  });
}

void ShowAccounting(TWindow& W, QObject*) {
  // The five accounts and their five concepts are copied into a plain structure before the window
  // is made, so the window receives texts and needs no access to the banks table.
  shell::TBankAccounting a;
  a.CuentaBanco = W.Field("FB_CUENTABANCO");
  a.CuentaDebito = W.Field("FB_CUENTADEBITO");
  a.CuentaComision1 = W.Field("FB_CUENTACOMISION1");
  a.CuentaComision2 = W.Field("FB_CUENTACOMISION2");
  a.CuentaCaja = W.Field("FB_CUENTACAJA");
  a.ConceptoBanco = W.Field("FB_CONCEPTOBANCO");
  a.ConceptoDebito = W.Field("FB_CONCEPTODEBITO");
  a.ConceptoComision1 = W.Field("FB_CONCEPTOCOMISION1");
  a.ConceptoComision2 = W.Field("FB_CONCEPTOCOMISION2");
  a.ConceptoCaja = W.Field("FB_CONCEPTOCAJA");
  W.ShowMade<shell::IAccountsWindow>(shell::kAccountsWindowClass, [&](auto& w, ui::TForm&) {
    w.SetBankAccounting(a);
    return true;
  });
}

// ---- beneficiaries ----

void ShowBeneficiaryReports(TWindow& W, QObject*) {
  // This makes the window directly and returns without a message when there is none. Report kind 1
  // is also the banks list's, but the preset code here is a beneficiary's, which
  // SetBeneficiaryMode tells the window.
  auto reports = shell::MakeWindowAs<shell::IBankReportSelection>(shell::kBankReportsClass, &W);
  if (!reports) return;
  reports.Window->CreateReporte(1);
  reports.Window->SetPresetCode(W.Field("FBB_CODIGO"));
  reports.Window->SetBeneficiaryMode(1);
  reports.Form->ShowModal();
}

void ShowBeneficiaryAccounts(TWindow& W, QObject*) {
  auto accounts = shell::MakeWindowAs<shell::IAccountsWindow>(shell::kAccountsWindowClass, &W);
  if (!accounts) return;
  // The mode flags go first, so that the window is already in its beneficiary form when the
  // account and the concept are given to it.
  accounts.Window->SetModeFlags(1, 1);
  accounts.Window->SetBancosCuenta(W.Field("FBB_CUENTA"));
  accounts.Window->SetBancosConceptos(W.Field("FBB_CONCEPTO"));
  accounts.Form->ShowModal();
}

// Builds the table that drives the list windows. Tables, titles and captions are given as lambdas,
// so building the rows touches no data module or session setting. Members left out keep the
// defaults of TListWindowRow, and those named must follow its declaration order. Action numbers
// have meaning only within their row: 12 opens authorised persons for clients but a commission
// table for sellers.
std::vector<TListWindowRow> MakeRows() {
  std::vector<TListWindowRow> rows;
  rows.push_back({
      .ClassName = shell::kClientsWindowClass,
      .ModuleFile = "Sclientes",
      .ModuleTable = [] { return shell::ClientesFiles()->FC_CLIENTE; },
      .ConfigTable = [] { return shell::ClientesFiles()->FC_CLIENTECONFIG; },
      .LayoutNumber = 4,
      .Group = &kClientesGroup,
      .UsesInventory = true,
      .AppliesFilter = true,
      .Title = [] { return TWindow::MenuTitle("Menu_Clientes", "C&lientes"); },
      .StatisticsType = "9",
      .CodeField = "FC_CODIGO",
      .StatisticsTitles = {"No. Ventas", "Ventas Contado $", "Ventas Crédito $", "Total Ventas $", "Impuestos $ ",
                           "Descuentos Venta $", "Fletes $ ", "Desc.Pronto Pago $", "No. Devoluciones",
                           "Monto Devoluciones $", "Utilidad $", "No. Pagos", "Monto Pagos $", "No. Notas débito",
                           "Monto Notas débito $", "No. Notas Crédito", "Monto Notas crédito $",
                           "Retención Impuesto $"},
      .Actions = {{9, [](TWindow& w, QObject*) { ShowStatementReport(w, 1); }},
                  {10, [](TWindow& w, QObject*) { ShowDiscountScale(w, 21000, "FC_DESCUENTOPRONTOPAGO"); }},
                  {11, ShowFixedCharges},
                  {12, ShowAuthorisedPersons},
                  {13, ShowPriceAgreements},
                  {14,
                   [](TWindow& w, QObject*) {
                     // The code is captured by reference, so the preset has to run while this
                     // action is still on the stack; it must not be stored for later.
                     const std::string code = w.Field("FC_CODIGO");
                     ShowSalesReports(w, 3, [&](auto& r) { r.SetClientCode(code); });
                   }},
                  {15, ShowStatistics},
                  {17, ShowClientItems},
                  {18,
                   [](TWindow& w, QObject*) {
                     // When CheckSimulationMode answers false the action simply ends and no
                     // history window is made.
                     if (shell::CheckSimulationMode()) ShowMovementHistory(w, 2);
                   }},
                  {19, ShowAccountSummary},
                  {20, [](TWindow& w, QObject*) { w.OpenSmsOutbox(w.SmsPhoneList("C")); }}},
      .Captions = {{12, [] { return shell::StripTrailingColon(shell::SessionSettings().NameAutorizados); }}},
      .RecordKind = "9",
      .SmsOrigin = 0,
      .CaptionField = "FC_DESCRIPCION",
  });
  // This list has no code field, statistics or actions of its own. ShowAuthorisedPersons opens it
  // for one client, and ParentIndex names the index used for that client's persons.
  rows.push_back({
      .ClassName = shell::kAuthorisedPersonsWindowClass,
      .ModuleFile = "Sautorizados",
      .ModuleTable = [] { return shell::ClientesFiles()->FCA_AUTORIZADO; },
      .ConfigTable = [] { return shell::ClientesFiles()->FCA_AUTORIZACONFIG; },
      .LayoutNumber = 5,
      .Group = &kClientesGroup,
      .UsesInventory = false,
      .AppliesFilter = false,
      .Title = [] { return shell::SessionSettings().NameAutorizados + " "; },
      .StatisticsType = "",
      .CodeField = "",
      .ParentIndex = "FCA_KEYCLIENTE",
      .CaptionField = "FCA_DESCRIPCION",
  });
  // Actions 10 to 13 take their window titles from the clicked item, while Captions builds the
  // texts for the same four numbers from the session's commission name. Keep the two lists in step
  // when an action is renumbered.
  rows.push_back({
      .ClassName = shell::kSellersWindowClass,
      .ModuleFile = "Svendedores",
      .ModuleTable = [] { return shell::ClientesFiles()->FV_VENDEDORE; },
      .ConfigTable = [] { return shell::ClientesFiles()->FV_VENDEDORCONFIG; },
      .LayoutNumber = 8,
      .Group = &kClientesGroup,
      .UsesInventory = false,
      .AppliesFilter = false,
      .Title = [] { return TWindow::MenuTitle("Menu_Vendedores", "&Vendedores"); },
      .StatisticsType = "5",
      .CodeField = "FV_CODIGO",
      .StatisticsTitles = {"No. Operaciones", "Total Ventas $", "Total Cobros $", "Comisiones Ventas $",
                           "Comisiones Cobranza $", "Total Comisiones $"},
      .Actions = {{9,
                   [](TWindow& w, QObject*) {
                     // The seller's name becomes the caption suffix of the clients window, and the
                     // code goes into its filter.
                     ShowClientsOf(w, SellerClientsFilter(w.Field("FV_CODIGO")), w.Field("FV_DESCRIPCION"));
                   }},
                  {10, [](TWindow& w, QObject* s) { ShowCommissions(w, true, ItemTitle(s)); }},
                  {11, [](TWindow& w, QObject* s) { ShowCommissions(w, false, ItemTitle(s)); }},
                  {12,
                   [](TWindow& w, QObject* s) { ShowCommissionTable(w, 31000, "FV_TABLACOMVOLUMEN", ItemTitle(s)); }},
                  {13, [](TWindow& w, QObject* s) { ShowCommissionTable(w, 31250, "FV_TABLAUTILIDAD", ItemTitle(s)); }},
                  {14,
                   [](TWindow& w, QObject*) {
                     const std::string code = w.Field("FV_CODIGO");
                     ShowSalesReports(w, 3, [&](auto& r) { r.SetSellerCode(code); });
                   }},
                  {15, ShowStatistics},
                  {17, [](TWindow& w, QObject*) { w.OpenSmsOutbox(w.SmsPhoneList("V")); }}},
      .Captions = {{10, [] { return "Ventas " + CommissionName(); }},
                   {11, [] { return "Cobranzas " + CommissionName(); }},
                   {12, [] { return CommissionName() + " por Volúmen"; }},
                   {13, [] { return "Utilidad " + CommissionName(); }}},
      .SmsOrigin = 2,
  });
  rows.push_back({
      .ClassName = shell::kZonesWindowClass,
      .ModuleFile = "Szonas",
      .ModuleTable = [] { return shell::ClientesFiles()->FZ_ZONA; },
      .ConfigTable = [] { return shell::ClientesFiles()->FZ_ZONACONFIG; },
      .LayoutNumber = 7,
      .Group = &kClientesGroup,
      .UsesInventory = true,
      .AppliesFilter = false,
      .Title = [] { return TWindow::MenuTitle("Menu_Zonas", "&Zonas"); },
      .StatisticsType = "2",
      .CodeField = "FZ_CODIGO",
      .StatisticsTitles = {"Ventas Contado $", "Ventas Crédito $", "Total Ventas $", "Descuentos Ventas $", "Costos $",
                           "Utilidad $"},
      .Actions = {{9,
                   [](TWindow& w, QObject*) {
                     // Same clients window as for a seller, only with the zone's filter and name.
                     ShowClientsOf(w, ZoneClientsFilter(w.Field("FZ_CODIGO")), w.Field("FZ_DESCRIPCION"));
                   }},
                  {10,
                   [](TWindow& w, QObject*) {
                     const std::string code = w.Field("FZ_CODIGO");
                     ShowSalesReports(w, 3, [&](auto& r) { r.SetZoneCode(code); });
                   }},
                  {11, ShowStatistics}},
  });
  // The cards use the clients' table group, since their tables belong to the same data module;
  // opening or closing the group affects them together.
  rows.push_back({
      .ClassName = shell::kCardsWindowClass,
      .ModuleFile = "Starjetas",
      .ModuleTable = [] { return shell::ClientesFiles()->FTJ_TARJETA; },
      .ConfigTable = [] { return shell::ClientesFiles()->FTJ_TARJETACONFIG; },
      .LayoutNumber = 6,
      .Group = &kClientesGroup,
      .UsesInventory = false,
      .AppliesFilter = false,
      .Title = [] { return TWindow::MenuTitle("Menu_Tarjetas", "&Tarjetas de crédito"); },
      .StatisticsType = "C",
      .CodeField = "FTJ_CODIGO",
      .StatisticsTitles = {"No. Operaciones", "Total Ventas $", "Retención tarjeta $", "Impuestos $",
                           "Total retención $", "Ingreso $"},
      .Actions = {{9, ShowRetentionTable},
                  {10,
                   [](TWindow& w, QObject*) {
                     // The card is preset by code and name together, unlike the other sales report
                     // presets, which take a code alone.
                     const std::string code = w.Field("FTJ_CODIGO"), name = w.Field("FTJ_DESCRIPCION");
                     ShowSalesReports(w, 0, [&](auto& r) { r.SetCard(code, name); });
                   }},
                  {11, ShowStatistics}},
  });
  // Mirrors the clients row on the purchase side: the statement uses Entity 0 and the movement
  // history Mode 1. Numbers are not shared with the clients row, where statistics is 15 and not
  // 13.
  rows.push_back({
      .ClassName = shell::kSuppliersWindowClass,
      .ModuleFile = "Sproveedor",
      .ModuleTable = [] { return shell::ProveedoresFiles()->FP_PROVEEDOR; },
      .ConfigTable = [] { return shell::ProveedoresFiles()->FP_PROVEEDORCONFIG; },
      .LayoutNumber = 3,
      .Group = &kProveedoresGroup,
      .UsesInventory = true,
      .AppliesFilter = true,
      .Title = [] { return TWindow::MenuTitle("Menu_Proveedores", "&Proveedores"); },
      .StatisticsType = "A",
      .CodeField = "FP_CODIGO",
      .StatisticsTitles = {"No. Compras", "Compras Contado $", "Compras Crédito $", "Total Compras $", "Impuestos $ ",
                           "Descuentos Compras $", "Fletes $ ", "Desc.Pronto Pago $", "No. Devoluciones",
                           "Monto Devoluciones $", "No. Pagos", "Monto Pagos $", "No. Notas débito",
                           "Monto Notas débito $", "No. Notas Crédito", "Monto Notas crédito $",
                           "Retención Impuesto $"},
      .Actions = {{9, [](TWindow& w, QObject*) { ShowStatementReport(w, 0); }},
                  {10, [](TWindow& w, QObject*) { ShowDiscountScale(w, 40040, "FP_DESCUENTOPRONTOPAGO"); }},
                  {11, ShowItemPurchases},
                  {12,
                   [](TWindow& w, QObject*) {
                     // Purchase reports have their own window interface, so this action cannot go
                     // through ShowSalesReports, though it follows the same order: report, preset,
                     // opened from list.
                     const std::string code = w.Field("FP_CODIGO");
                     w.ShowMade<shell::IPurchaseReportSelection>(shell::kPurchaseReportsClass,
                                                                 [&](auto& r, ui::TForm&) {
                                                                   r.CreateReporte(3);
                                                                   r.SetSupplierCode(code);
                                                                   r.SetOpenedFromList(true);
                                                                   return true;
                                                                 });
                   }},
                  {13, ShowStatistics},
                  {15,
                   [](TWindow& w, QObject*) {
                     if (shell::CheckSimulationMode()) ShowMovementHistory(w, 1);
                   }},
                  {16, [](TWindow& w, QObject*) { w.OpenSmsOutbox(w.SmsPhoneList("P")); }}},
      .RecordKind = "A",
      .SmsOrigin = 1,
      .CaptionField = "FP_DESCRIPCION",
  });
  // ConfigTable may answer null when there is no bank module, so its users must allow for that;
  // ModuleTable reads the module directly and may be called only once it exists.
  rows.push_back({
      .ClassName = shell::kBanksWindowClass,
      .ModuleFile = "Sbancos",
      .ModuleTable = [] { return shell::BancosFiles()->FB_BANCO; },
      .ConfigTable = [] { return BankConfig(&shell::TBancosFiles::FB_BANCOCONFIG); },
      .LayoutNumber = 9,
      .Group = &kBancosGroup,
      .UsesInventory = false,
      .AppliesFilter = true,
      .Title = [] { return TWindow::MenuTitle("Menu_Bancos", "&Bancos"); },
      .StatisticsType = "6",
      .CodeField = "FB_NOCUENTA",
      .StatisticsTitles = {"Saldo Inicial ", "Saldo Final", "No. Cheques ?", "Monto Cheques", "No. Depositos ?",
                           "Monto Depósitos", "No. Notas Débito ?", "Monto Notas Débito", "No. Notas crédito ?",
                           "Monto Notas crédito"},
      .Actions = {{9, ShowBalances},
                  {10, ShowPrintFormats},
                  {11, [](TWindow& w, QObject*) { ShowBankReports(w, 1); }},
                  {12, ShowStatistics},
                  {13, ShowAccounting}},
      .CurrencyCaption = false,
  });
  // Statistics and reports work as for the banks, but the key is the concept code and the report
  // kind is 3.
  rows.push_back({
      .ClassName = shell::kBankConceptsWindowClass,
      .ModuleFile = "Sconceptos",
      .ModuleTable = [] { return shell::BancosFiles()->FBC_CONCEPTO; },
      .ConfigTable = [] { return BankConfig(&shell::TBancosFiles::FBC_CONCEPTOCONFIG); },
      .LayoutNumber = 10,
      .Group = &kBancosGroup,
      .UsesInventory = false,
      .AppliesFilter = true,
      .Title = [] { return TWindow::MenuTitle("Menu_Conceptos", "C&onceptos"); },
      .StatisticsType = "8",
      .CodeField = "FBC_CODIGO",
      .StatisticsTitles = {"No. Operaciones ", "Total Débitos $", "Total Créditos $ ", "Saldo Mes $"},
      .Actions = {{9, [](TWindow& w, QObject*) { w.ShowStandardMessage(0); }},
                  {10, [](TWindow& w, QObject*) { ShowBankReports(w, 3); }},
                  {11, ShowStatistics}},
  });
  // Statistics is number 10 here, between the reports and the accounts, so the numbers of the
  // other bank lists cannot be copied over.
  rows.push_back({
      .ClassName = kBeneficiariesListClass,
      .ModuleFile = "Sbeneficiario",
      .ModuleTable = [] { return shell::BancosFiles()->FBB_BENEFICIA; },
      .ConfigTable = [] { return BankConfig(&shell::TBancosFiles::FBB_BENEFICIACONFIG); },
      .LayoutNumber = 11,
      .Group = &kBancosGroup,
      .UsesInventory = false,
      .AppliesFilter = false,
      .Title = [] { return TWindow::MenuTitle("Menu_Beneficiarios", "B&eneficiarios"); },
      .StatisticsType = "7",
      .CodeField = "FBB_CODIGO",
      .StatisticsTitles = {"No. Operaciones ", "Total Débitos $", "Total Créditos $ ", "Saldo Mes $"},
      .Actions = {{9, ShowBeneficiaryReports}, {10, ShowStatistics}, {11, ShowBeneficiaryAccounts}},
  });
  return rows;
}

}  // namespace

// The rows are built on the first call and kept until the program ends. The vector is const and
// never grows afterwards, so references to its rows stay valid for the windows that hold them.
const std::vector<TListWindowRow>& ListWindowRows() {
  static const std::vector<TListWindowRow> rows = MakeRows();
  return rows;
}

}  // namespace tarvel::records
