// The items a client bought: TQuenzInfoClieInv and the clients window's
// action that shows it.

#include <QAction>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "app/records/core/SearchRules.h"
#include "app/records/ui/CodeColumn.h"
#include "app/records/ui/QuenzInfoClieInv.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutControls.h"
#include "app/shell/ui/HandlerGuard.h"

namespace tarvel::records {

// The index named here is the same one ShowClientItems puts on the history table.
TQuenzInfoClieInv::TQuenzInfoClieInv(QWidget* owner) : TQuenzInfoParentView(owner, "FHC_KEYLOAD") {}

// One flag serves all views of this class. ShowClientItems sets it before creating the view, so it
// is in place when AddToolButtons reads it.
bool& TQuenzInfoClieInv::StatisticsButton() {
  static bool flag = false;
  return flag;
}

void TQuenzInfoClieInv::AddToolButtons(QWidget*, QToolBar* Bar, int) {
  if (!StatisticsButton()) return;
  EstadisticasButton = new QToolButton(Bar);
  EstadisticasButton->setObjectName(QStringLiteral("Boton_Estadisticas"));
  EstadisticasButton->setText(QStringLiteral("&Estadísticas"));
  EstadisticasButton->setToolTip(QStringLiteral("Estadísticas"));
  EstadisticasButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
  EstadisticasButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // ToolButtonClick acts only on Tag 1.
  ui::SetTag(EstadisticasButton, 1);
  // The view is the context object, so the connection goes away with it.
  connect(EstadisticasButton, &QToolButton::clicked, this,
          [this] { shell::RunHandler([this] { ToolButtonClick(EstadisticasButton); }); });
  Bar->addWidget(EstadisticasButton);
  // The text and icon must be set before this, since the size hint depends on them. A hint of 50
  // gives a width of 65, a hint of 90 gives 90; the height is fixed at 38.
  EstadisticasButton->setFixedSize(std::max(65, EstadisticasButton->sizeHint().width()), 38);
}

void TQuenzInfoClieInv::ToolButtonClick(QObject* Sender) {
  // The statistics shown are the client's, entries 0 to 17, so the call goes back to the clients
  // window and not to the listed item.
  if (ui::TagOf(Sender) == 1 && FClientsWindow) FClientsWindow->ShowStatistics({.LastColumn = 17, .Mode = 0});
}

void ShowClientItems(TQuenzInfoGroupForm& Clients, QObject*) {
  using TWindow = TQuenzInfoGroupForm;
  // The statistics button is offered only if the clients window has tool item 15 itself.
  TQuenzInfoClieInv::StatisticsButton() = Clients.HasToolItem(15);
  const std::string code = Clients.Field("FC_CODIGO");
  const std::string description = Clients.Field("FC_DESCRIPCION");
  TTarvelTable* history = shell::ClientesFiles()->FHC_HISTORICO;
  // The pointer owns the view. It is declared before atEnd, so the history table is restored first
  // and the view destroyed after that.
  ui::TFormPtr<TQuenzInfoClieInv> view(ui::TForm::Create<TQuenzInfoClieInv>(&Clients));
  view->FClientsWindow = &Clients;
  view->SetHelpContext(40032);
  // The view lists the module's shared history table directly, with no copy of its own.
  view->Table = history;
  view->MasterTable = history;
  const std::string savedIndex = history->IndexName();
  // Takes the client range off, restores the earlier index and refreshes on every way out,
  // including the early returns below. Errors are swallowed because this runs in a destructor.
  struct TAtEnd {
    TTarvelTable* History;
    std::string Index;
    ~TAtEnd() {
      try {
        History->CancelRange();
        History->SetIndexName(Index);
        History->Refresh();
      } catch (...) {
      }
    }
  } atEnd{history, savedIndex};
  const std::string items = TWindow::MenuTitle("Menu_Inventario", "&Inventario");
  history->FieldByName("FHC_CODEPRODUCTO")->SetDisplayLabel(items);
  // The stored item code is matched with FI_CODIGO in the inventory table, whose name carries the
  // configured suffix: "02" gives "Sinventario02".
  view->AddHistoryColumn(ckLookup, "FHC_CODEPRODUCTO", 300, "FI_CODIGO", "FI_DESCRIPCION;FI_CODIGO;",
                         "Sinventario" + shell::FolderSettings().SufijoTabla, items);
  view->AddHistoryColumn(ckDateEdit, "FHC_FECHAVENTA", 0, "", "", "", "Fecha de Venta");
  view->AddHistoryColumn(ckTextEdit, "FHC_DOCUMENTO", 50, "", "", "", "Documento");
  view->AddHistoryColumn(ckNumberEdit, "FHC_ULTCANTIDAD", 100, "", "", "", "Cant. Ultima Venta");
  view->AddHistoryColumn(ckNumberEdit, "FHC_PRECIOSINIMPUESTO", 0, "", "", "", "Precio sin Impuesto");
  view->AddHistoryColumn(ckNumberEdit, "FHC_PRECIOCONIMPUESTO", 0, "", "", "", "Precio con Impuesto");
  view->AddHistoryColumn(ckNumberEdit, "FHC_DESCUENTO", 100, "", "", "", "Descuento");
  view->AddHistoryColumn(ckTextEdit, "FHC_OFERTADESCRIPCION", 0, "", "", "", "Oferta o Presentación");
  // The currency and exchange factor columns appear only when currencies are switched on.
  if (shell::SessionSettings().FlagMonedas) {
    view->AddHistoryColumn(ckLookup, "FHC_MONEDAOP", 0, "FM_CODE", "FM_DESCRIPCION;FM_CODE;", "Smoneda",
                           TWindow::MenuTitle("Menu_Monedas", "&Monedas"));
    view->AddHistoryColumn(ckNumberEdit, "FHC_FACTORCAMBIO", 100, "", "", "", "Factor de cambio");
  }
  // Points at the view's own column list, which must be filled before InitForm.
  view->LayoutControls = &view->FColumns;
  view->WindowTitle = TWindow::MenuTitle("Menu_Inventario", "&Inventario", true) + " " + description;
  if (!view->InitForm(view.get())) return;
  view->KeyFieldName = "FHC_CODEPRODUCTO";
  view->FParentKey = code;
  // The index is set before the range, whose single value applies to its first field. With the
  // code as both limits, the range holds the history rows of this client.
  history->SetIndexName("FHC_KEYLOAD");
  history->Refresh();
  history->SetRange({data::TVariant(code)}, {data::TVariant(code)});
  view->UpdateScrollBar();
  history->First();
  // At the end right after First means the client has no history. The message replaces the window,
  // and atEnd still restores the table.
  if (history->Eof()) {
    Clients.ShowStandardMessage(9);
    return;
  }
  view->ReloadFromFirst(true);
  view->ShowModal();
}

}  // namespace tarvel::records

#include "moc_QuenzInfoClieInv.cpp"
