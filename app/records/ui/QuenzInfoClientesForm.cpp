/*
 * Supplies the clients' tables, caption and statistics titles to the inherited information window
 * and turns the Tag of a detail menu item into an action on the chosen client. ItemsButtonClick
 * first makes the chosen record current through TChosenRecord, then reads its code, so the actions
 * it calls can take further fields straight from the current record. Windows of other modules are
 * reached through interfaces: ShowMade receives a callback that fills the new window and reports
 * by its result whether that worked.
 */
#include "app/records/ui/QuenzInfoClientesForm.h"

#include <QAction>
#include <QMenu>

#include "app/records/ui/QuenzInfoAutorizadosForm.h"
#include "app/records/ui/k7ResumenClientesForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"

namespace tarvel::records {

TQuenzInfoClientesForm::TQuenzInfoClientesForm(QWidget* owner) : TQuenzInfoGroupForm(owner) {}

void TQuenzInfoClientesForm::FormCreate() {
  // The inherited creation runs first, so nothing done there can replace the two statistics values
  // set below.
  TQuenzInfoGroupForm::FormCreate();
  StatisticsType = "9";
  StatisticsCodeField = "FC_CODIGO";
}

TTarvelTable* TQuenzInfoClientesForm::ModuleTable() { return shell::ClientesFiles()->FC_CLIENTE; }
TTarvelTable* TQuenzInfoClientesForm::ConfigTable() { return shell::ClientesFiles()->FC_CLIENTECONFIG; }

std::string TQuenzInfoClientesForm::CaptionText(const std::string& TitleSuffix) {
  return MenuTitle("Menu_Clientes", "C&lientes") + TitleSuffix;
}

void TQuenzInfoClientesForm::LayoutLoaded() {
  // A layout may have no item with Tag 12; then there is nothing to rename and the menu just gains
  // its record item.
  if (QAction* item = MenuItem(12))
    item->setText(QString::fromStdString(shell::StripTrailingColon(shell::SessionSettings().NameAutorizados)));
  AddShowRecordItem(this);
}

std::string TQuenzInfoClientesForm::StatisticsColumnTitle(int Column) {
  static const char* const kTitles[] = {
      "No. Ventas",         "Ventas Contado $",     "Ventas Crédito $",  "Total Ventas $",
      "Impuestos $ ",       "Descuentos Venta $",   "Fletes $ ",         "Desc.Pronto Pago $",
      "No. Devoluciones",   "Monto Devoluciones $", "Utilidad $",        "No. Pagos",
      "Monto Pagos $",      "No. Notas débito",     "Monto Notas débito $", "No. Notas Crédito",
      "Monto Notas crédito $", "Retención Impuesto $"};
  // Position 0 gives "No. Ventas" and 17 "Retención Impuesto $". The limit 17 matches the eighteen
  // titles above and the LastColumn passed for Tag 15, so a new title means raising both.
  return Column >= 0 && Column <= 17 ? kTitles[Column] : "Estadistica";
}

std::uint8_t TQuenzInfoClientesForm::SmsRecipient(std::string& Code) {
  Code = Field("FC_CODIGO");
  return 0;
}

int TQuenzInfoClientesForm::CurrencyIndex(const std::string& Text) {
  try {
    std::size_t used = 0;
    const int n = std::stoi(Text, &used);
    // stoi stops at the first character that is no digit, so the whole text must have been used:
    // "12" gives 12, while "12a" uses two of three characters and gives 0. An empty or overflowing
    // text throws and also gives 0.
    return used == Text.size() ? n : 0;
  } catch (...) {
    return 0;
  }
}

void TQuenzInfoClientesForm::ItemsButtonClick(QObject* Sender) {
  // A named object, so that it lives until the end of the method and spans the whole action, modal
  // windows included.
  TChosenRecord chosen(*this);
  if (!chosen.Found()) return;
  const std::string code = Field("FC_CODIGO");
  switch (ui::TagOf(Sender)) {
    case 9: ShowStatementReport(1, code); break;
    case 10: ShowDiscountScale(21000, "FC_DESCUENTOPRONTOPAGO"); break;
    case 11: ShowFixedCharges(); break;
    case 12: ShowAuthorisedPersons(); break;
    case 13: ShowPriceAgreements(); break;
    case 14:
      ShowMade<shell::ISalesReportSelection>(shell::kSalesReportsClass, [&](auto& w, ui::TForm&) {
        w.CreateReporte(3);
        w.SetClientCode(code);
        w.SetOpenedFromList(true);
        return true;
      });
      break;
    case 15: ShowStatistics({.LastColumn = 17, .Mode = 0}); break;
    case 17: ShowItemHistory(); break;
    case 18:
      if (shell::CheckSimulationMode()) ShowMovementHistory();
      break;
    case 19: ShowAccountSummary(code); break;
    case 20: OpenSmsOutbox(SmsPhoneList("C")); break;
    case 1500: ShowRecordForm("9", code); break;
    default: break;
  }
}

// Shared by the price agreements and the fixed charges, which differ in the field holding their
// currency. An empty answer for FC_MONEDA turns the currency off, and MonedaIndex then keeps the
// default of TClientTermsView.
shell::TClientTermsView TQuenzInfoClientesForm::TermsView(const char* CurrencyField) {
  shell::TClientTermsView v;
  v.TituloCodigo = GetFieldInfo("FC_CODIGO", 0);
  v.TituloDescripcion = GetFieldInfo("FC_DESCRIPCION", 0);
  v.ConMoneda = !GetFieldInfo("FC_MONEDA", 0).empty();
  if (v.ConMoneda) v.MonedaIndex = CurrencyIndex(Field(CurrencyField));
  v.SoloConsulta = true;
  return v;
}

void TQuenzInfoClientesForm::ShowPriceAgreements() {
  const std::string code = Field("FC_CODIGO");
  ShowMade<shell::IPriceAgreements>(shell::kPriceAgreementsClass, [&](auto& w, ui::TForm& f) {
    w.FormasPagoCommand(1, 3, code);
    f.SetCaption(QString::fromStdString("Convenio de Precios y Descuentos " + Field("FC_DESCRIPCION")));
    w.SetView(TermsView("FC_MONEDACONVENIO"));
    // Read from the client's record inside the callback, like the caption, so the table must still
    // stand on the chosen client here.
    w.SetPrecioIndex(Table->FieldByName("FC_PRECIODEFECTO")->AsInteger());
    w.LoadConvenios(code);
    return true;
  });
}

void TQuenzInfoClientesForm::ShowFixedCharges() {
  const std::string code = Field("FC_CODIGO");
  ShowMade<shell::IFixedCharges>(shell::kFixedChargesClass, [&](auto& w, ui::TForm& f) {
    f.SetCaption(QString::fromStdString("Cargos Fijos " + Field("FC_DESCRIPCION")));
    w.SetView(TermsView("FC_MONEDACARGOSFIJO"));
    w.SetVerAutorizados(HasToolItem(12));
    // A failed load tells the user and ends the callback with false, before the last cut-off is
    // looked up.
    if (!w.LoadCargos(code)) {
      ShowStandardMessage(0);
      return false;
    }
    TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
    fixed->Refresh();
    // The record is keyed by the kind "9", the same one the client's record form uses, and the
    // client's code. Without such a record, or with a 0 in it, no last cut-off is handed to the
    // window.
    if (fixed->FindKey({data::TVariant(std::string("9")), data::TVariant(code)})) {
      const double last = fixed->FieldByName("FX_ULTIMOCORTE")->AsFloat();
      if (last > 0) w.SetUltimoCorte(last);
    }
    w.SetFrecuenciaCorte(Table->FieldByName("FC_FRECUENCIA")->AsInteger());
    return true;
  });
}

void TQuenzInfoClientesForm::ShowMovementHistory() {
  ShowMade<shell::IMovementHistory>(shell::kMovementHistoryClass, [&](auto& w, ui::TForm& f) {
    w.SetMode(2);
    f.SetCaption(QString::fromStdString(Field("FC_CODIGO") + " " + Field("FC_DESCRIPCION")));
    w.SetCode(Field("FC_CODIGO"));
    return true;
  });
}

void TQuenzInfoClientesForm::ShowAuthorisedPersons() {
  // CurrentIndexNumber is one value for the whole program, and an information window sets it to 0
  // in FormCreate. The list's number is kept here and put back after the inner block has destroyed
  // the persons' window.
  const std::uint8_t saved = CurrentIndexNumber();
  {
    ui::TFormPtr<TQuenzInfoAutorizadosForm> persons(ui::TForm::Create<TQuenzInfoAutorizadosForm>(this));
    persons->FCodigoCliente = Field("FC_CODIGO");
    persons->RunInquiry(persons.get(), true, Field("FC_DESCRIPCION"), "");
  }
  CurrentIndexNumber() = saved;
}

void TQuenzInfoClientesForm::ShowAccountSummary(const std::string& Code) {
  ui::TFormPtr<Tk7ResumenClientesForm> summary(ui::TForm::Create<Tk7ResumenClientesForm>(this));
  summary->ShowFirstPage(0);
  if (summary->LoadClient(Code)) summary->ShowModal();
  else ShowStandardMessage(9);
  // Runs on both paths, also when the client could not be loaded.
  summary->CloseCheques();
}

}  // namespace tarvel::records

#include "moc_QuenzInfoClientesForm.cpp"
