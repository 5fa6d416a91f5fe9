/*
 * Gives the general group list its supplier side: the tables, the captions, the statistics titles
 * and the actions on a chosen supplier. OpenTableGroups notes which table groups it had to open,
 * and CloseTableGroups closes on that basis. ItemsButtonClick sends a menu tag to a report, a
 * statistic or another window. ShowItemPurchases borrows the data module's purchases table for a
 * modal list, so that table's index, range and filter are shared state while the list is open.
 */
#include "app/records/ui/QuenzInfoProveedoresForm.h"

#include "app/records/core/OperationRules.h"
#include "app/records/ui/CodeColumn.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutControls.h"

namespace tarvel::records {

TQuenzInfoProveedoresForm::TQuenzInfoProveedoresForm(QWidget* owner) : TQuenzInfoGroupForm(owner) {}

// The base runs first, so the supplier values set here are the ones that last.
void TQuenzInfoProveedoresForm::FormCreate() {
  TQuenzInfoGroupForm::FormCreate();
  StatisticsType = "A";
  StatisticsCodeField = "FP_CODIGO";
}

TTarvelTable* TQuenzInfoProveedoresForm::ModuleTable() { return shell::ProveedoresFiles()->FP_PROVEEDOR; }
TTarvelTable* TQuenzInfoProveedoresForm::ConfigTable() { return shell::ProveedoresFiles()->FP_PROVEEDORCONFIG; }

void TQuenzInfoProveedoresForm::OpenTableGroups() {
  shell::TProveedoresFiles* proveedores = shell::ProveedoresFiles();
  // The flag records that the group was closed on arrival and so is this window's to close. A
  // group already active is in use elsewhere and stays open.
  ProveedoresOpenedHere = !proveedores->FP_PROVEEDOR->Active();
  if (ProveedoresOpenedHere) proveedores->ProveedoresOpenFiles(false);
  ProveedoresConfigOpenedHere = !proveedores->FP_PROVEEDORCONFIG->Active();
  if (ProveedoresConfigOpenedHere) proveedores->ProveedoresConfigOpenFiles();
  shell::TInventarioFiles* inventario = shell::InventarioFiles();
  InventarioOpenedHere = !inventario->FI_INVENTARIOS->Active();
  if (InventarioOpenedHere) inventario->InventarioOpenFiles();
}

void TQuenzInfoProveedoresForm::CloseTableGroups() {
  shell::TProveedoresFiles* proveedores = shell::ProveedoresFiles();
  // Closing without the test would take the tables from other windows that had opened them before
  // this one.
  if (ProveedoresOpenedHere) proveedores->ProveedoresCloseFiles();
  if (ProveedoresConfigOpenedHere) proveedores->ProveedoresConfigCloseFiles();
  if (InventarioOpenedHere) shell::InventarioFiles()->InventarioCloseFiles();
  ProveedoresOpenedHere = ProveedoresConfigOpenedHere = false;
}

std::string TQuenzInfoProveedoresForm::CaptionText(const std::string& TitleSuffix) {
  return MenuTitle("Menu_Proveedores", "&Proveedores") + TitleSuffix;
}

void TQuenzInfoProveedoresForm::LayoutLoaded() { AddShowRecordItem(this); }

// Titles for columns 0 to 16, the same upper limit ItemsButtonClick passes as LastColumn. Another
// number, such as 17 or -1, gets the general title instead of reading past the array.
std::string TQuenzInfoProveedoresForm::StatisticsColumnTitle(int Column) {
  static const char* const kTitles[] = {
      "No. Compras",        "Compras Contado $",     "Compras Crédito $",  "Total Compras $",
      "Impuestos $ ",       "Descuentos Compras $",  "Fletes $ ",          "Desc.Pronto Pago $",
      "No. Devoluciones",   "Monto Devoluciones $",  "No. Pagos",          "Monto Pagos $",
      "No. Notas débito",   "Monto Notas débito $",  "No. Notas Crédito",  "Monto Notas crédito $",
      "Retención Impuesto $"};
  return Column >= 0 && Column <= 16 ? kTitles[Column] : "Estadistica";
}

std::uint8_t TQuenzInfoProveedoresForm::SmsRecipient(std::string& Code) {
  Code = Field("FP_CODIGO");
  return 1;
}

void TQuenzInfoProveedoresForm::ItemsButtonClick(QObject* Sender) {
  // Without a chosen record no action runs, whatever the tag. The supplier code is therefore read
  // after this check.
  TChosenRecord chosen(*this);
  if (!chosen.Found()) return;
  const std::string code = Field("FP_CODIGO");
  switch (ui::TagOf(Sender)) {
    case 9: ShowStatementReport(0, code); break;
    case 10: ShowDiscountScale(40040, "FP_DESCUENTOPRONTOPAGO"); break;
    case 11: ShowItemPurchases(); break;
    case 12:
      // The callback prepares the report window for this supplier. It captures code by reference,
      // so it has to run before this method returns.
      ShowMade<shell::IPurchaseReportSelection>(shell::kPurchaseReportsClass, [&](auto& w, ui::TForm&) {
        w.CreateReporte(3);
        w.SetSupplierCode(code);
        w.SetOpenedFromList(true);
        return true;
      });
      break;
    case 13: ShowStatistics({.LastColumn = 16, .Mode = 0}); break;
    case 15:
      if (shell::CheckSimulationMode())
        ShowMade<shell::IMovementHistory>(shell::kMovementHistoryClass, [&](auto& w, ui::TForm& f) {
          // The caption joins code and description: "P01" and "Papelera" give "P01 Papelera".
          w.SetMode(1);
          f.SetCaption(QString::fromStdString(code + " " + Field("FP_DESCRIPCION")));
          w.SetCode(code);
          return true;
        });
      break;
    case 16: OpenSmsOutbox(SmsPhoneList("P")); break;
    case 1500: ShowRecordForm("A", code); break;
    default: break;
  }
}

// Shows the items bought from the current supplier in a modal list. The order matters: save the
// index, arm the restoring guard, build the columns, initialise the form, then set index and range
// and load the rows.
void TQuenzInfoProveedoresForm::ShowItemPurchases() {
  const std::string code = Field("FP_CODIGO");
  const std::string description = Field("FP_DESCRIPCION");
  TTarvelTable* bought = shell::InventarioFiles()->FTP_PROVEEDOR;
  ui::TFormPtr<suppliers::TQuenzInfoProvInv> view(ui::TForm::Create<suppliers::TQuenzInfoProvInv>(this));
  view->SetHelpContext(40032);
  view->Table = bought;
  view->MasterTable = bought;
  // Taken before InitForm and SetIndexName can change it; the guard needs the earlier name.
  const std::string savedIndex = bought->IndexName();
  // Whatever happens, the data module's table goes back as it was.
  struct TAtEnd {
    TTarvelTable* Bought;
    std::string Index;
    // Runs on each way out: a failed InitForm, an empty list, a normal close or an exception. The
    // guard is declared after view and so is destroyed before it. Exceptions are swallowed because
    // one leaving a destructor would end the program.
    ~TAtEnd() {
      try {
        Bought->CancelRange();
        Bought->Refresh();
        if (data::TField* f = Bought->FindField("FTP_CODPROVEEDOR")) f->SetVisible(true);
        Bought->SetIndexName(Index);
        Bought->SetFiltered(false);
      } catch (...) {
      }
    }
  } atEnd{bought, savedIndex};
  // The supplier code is the same in each row of the range, so its column would tell nothing.
  // FindField lets a table without these fields pass.
  for (const char* hidden : {"FTP_TIPO", "FTP_CODPROVEEDOR"})
    if (data::TField* f = bought->FindField(hidden)) f->SetVisible(false);
  const std::string items = MenuTitle("Menu_Inventario", "&Inventario");
  bought->FieldByName("FTP_CODEPRODUCTO")->SetDisplayLabel(items);
  // The lookup table's name carries the folder's suffix: a suffix of "01" gives "Sinventario01".
  view->AddHistoryColumn(ckLookup, "FTP_CODEPRODUCTO", 300, "FI_CODIGO", "FI_DESCRIPCION;FI_CODIGO;",
                         "Sinventario" + shell::FolderSettings().SufijoTabla, items);
  view->AddHistoryColumn(ckDateEdit, "FTP_FECHACOMPRA", 0, "", "", "", "Fecha de compra");
  view->AddHistoryColumn(ckTextEdit, "FTP_DOCUMENTO", 0, "", "", "", "Documento");
  view->AddHistoryColumn(ckNumberEdit, "FTP_ULTCANTIDAD", 0, "", "", "", "Cant. Ultima compra");
  view->AddHistoryColumn(ckNumberEdit, "FTP_ULTCOSTO", 0, "", "", "", "Costo. Ultima compra");
  if (shell::SessionSettings().FlagMonedas) {
    view->AddHistoryColumn(ckLookup, "FTP_MONEDAOP", 0, "FM_CODE", "FM_DESCRIPCION;FM_CODE;", "Smoneda",
                           MenuTitle("Menu_Monedas", "&Monedas"));
    view->AddHistoryColumn(ckNumberEdit, "FTP_FACTORCAMBIO", 0, "", "", "", "Factor de cambio");
  }
  view->AddHistoryColumn(ckTextEdit, "FTP_REFERENCIA", 0, "", "", "", "Referencia");
  // Points at the view's own list, so both end together.
  view->LayoutControls = &view->FColumns;
  view->WindowTitle = MenuTitle("Menu_Inventario", "&Inventario", true) + " " + description;
  // The supplier's filter, for a word search (the range already confines
  // the rows); its quote doubled so that it stays one literal.
  bought->SetFilterText("FTP_CODPROVEEDOR = " + QuotedLiteral(code));
  if (!view->InitForm(view.get())) return;
  view->KeyFieldName = "FTP_CODEPRODUCTO";
  // Needed before the first load, since ApplySearchRange builds its range from this key.
  view->FParentKey = code;
  // The index must be in place before SetRange, whose single value is compared with the leading
  // field, the supplier code. Equal lower and upper bounds leave that supplier's rows.
  bought->SetIndexName("FTP_KEYLOAD");
  bought->Refresh();
  bought->SetRange({data::TVariant(code)}, {data::TVariant(code)});
  view->UpdateScrollBar();
  bought->First();
  // Being at the end right after First means the range is empty: a message appears and the window
  // is not shown.
  if (bought->Eof()) {
    ShowStandardMessage(9);
    return;
  }
  view->ReloadFromFirst(true);
  // Returns when the list is closed, so the table keeps its range until then and the guard
  // restores it afterwards.
  view->ShowModal();
}

}  // namespace tarvel::records

#include "moc_QuenzInfoProveedoresForm.cpp"
