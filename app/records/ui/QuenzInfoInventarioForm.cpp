/*
 * Shows the inventory list with computed columns beside the stored ones, and opens the detail
 * windows of the chosen item. The shared layout text decides the columns: ExtraColumnCount turns
 * it into positions, and ExtraColumnText fills a position from a cost record kept for the current
 * item or from the stock rows. Detail actions run through ItemsButtonClick and RunDetailAction on
 * the item's record, which must stay current while they work. Several methods move the index and
 * range of shared module tables, and small guard objects put these back on each way out. A costs
 * window can be prepared unshown and handed to the stock window.
 */
#include "app/records/ui/QuenzInfoInventarioForm.h"

#include <QAction>
#include <QMenu>

#include "app/records/core/MatrixAxes.h"
#include "app/records/core/TextRules.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/CostWindows.h"
#include "app/shell/ui/InventoryReportWindows.h"
#include "app/shell/ui/ItemListWindows.h"
#include "app/shell/ui/SerialWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/SystemMenu.h"

namespace tarvel::records {

namespace {

std::string MenuTitle(const char* Item, const std::string& Fallback, bool Upper = false) {
  return TQuenzInfoGroupForm::MenuTitle(Item, Fallback, Upper);
}

// Menu titles end in a blank, which would be doubled when the name is put inside a sentence.
std::string Trimmed(std::string Text) {
  while (!Text.empty() && Text.back() == ' ') Text.pop_back();
  return Text;
}

// The windows Tags 9 and 10 prepare, owned here while they are prepared.
struct TPrepared {
  shell::TMadeWindow<shell::IItemCostsWindow> Costs;
  shell::TMadeWindow<shell::ILotCostsWindow> Lots;
  shell::TMadeWindow<shell::IItemListWindow> Parts;
};
// One holder for the whole program, made on first use. Assigning an empty TPrepared releases the
// windows, so the raw pointers below must be reset with it.
TPrepared& Prepared() {
  static TPrepared prepared;
  return prepared;
}

}  // namespace

TQuenzInfoInventarioForm::TQuenzInfoInventarioForm(QWidget* owner) : TQuenzInfoMasterForm(owner) {}

TQuenzInfoInventarioForm::~TQuenzInfoInventarioForm() = default;

// Gives a reference to the pointer, so that callers can set and clear it. It owns nothing: the
// window belongs to Prepared(), and null means none is prepared.
shell::IItemCostsWindow*& TQuenzInfoInventarioForm::ItemCostsForm() {
  static shell::IItemCostsWindow* form = nullptr;
  return form;
}
shell::ILotCostsWindow*& TQuenzInfoInventarioForm::ItemLotCostsForm() {
  static shell::ILotCostsWindow* form = nullptr;
  return form;
}
shell::IItemListWindow*& TQuenzInfoInventarioForm::ItemPartsForm() {
  static shell::IItemListWindow* form = nullptr;
  return form;
}

void TQuenzInfoInventarioForm::ReadLayoutOnce() {
  std::string& layout = shell::InfoVentaLayout();
  // The layout is shared by the session's windows, and text in it means it was already read.
  if (!layout.empty()) return;
  // The blank counts as read: should the reading throw, the next window finds text and does not
  // try again.
  layout = " ";
  layout = ReadInfoVentaLayout(shell::FolderSettings().DirectorioMetrics, shell::SessionUser().UserCode);
}

void TQuenzInfoInventarioForm::FormCreate() {
  TQuenzInfoMasterForm::FormCreate();
  StatisticsType = "B";
  StatisticsCodeField = "FI_CODIGO";
  ReadLayoutOnce();
}

void TQuenzInfoInventarioForm::DoAddSystemMenuItems() {
  if (shell::SessionUser().UserCode != "1") return;
  if (!os::FolderExists(os::NativePathFromUtf8(shell::FolderSettings().DirectorioMetrics))) return;
  SystemMenu().AppendItem(350, QStringLiteral("Configurar Ventana"));
}

void TQuenzInfoInventarioForm::DoConfigureWindow() {
  const std::string before = shell::InfoVentaLayout();
  {
    ui::TFormPtr<ui::TForm> editor(shell::MakeWindow(shell::kItemsLayoutEditorClass, this));
    if (!editor) return;
    editor->ShowModal();
  }
  // A new layout takes effect at once: the columns are built again.
  if (shell::InfoVentaLayout() != before && Table != nullptr && Table->Active() && InitForm(this))
    ReloadFromFirst(true);
}

TTarvelTable* TQuenzInfoInventarioForm::ModuleTable() { return shell::InventarioFiles()->FI_INVENTARIOS; }
TTarvelTable* TQuenzInfoInventarioForm::ConfigTable() { return shell::InventarioFiles()->FI_INVENTCONFIG; }

std::string TQuenzInfoInventarioForm::CaptionText(const std::string& TitleSuffix) {
  return MenuTitle("Menu_Inventario", "&Inventario") + TitleSuffix;
}

void TQuenzInfoInventarioForm::LayoutLoaded() { BuildToolMenu(true); }

void TQuenzInfoInventarioForm::BuildToolMenu(bool ViewFormItem) {
  // (The layout loader made one item per enabled palette button.)
  if (QAction* stock = MenuItem(10))
    stock->setText(QString::fromStdString(shell::StripTrailingColon(shell::SessionSettings().NameExistencia)));
  if (ViewFormItem) AddShowRecordItem(this);
}

std::string TQuenzInfoInventarioForm::Field(const char* Name) const { return Table->FieldByName(Name)->AsString(); }

std::string TQuenzInfoInventarioForm::StatisticsColumnTitle(int Column) { return ItemStatisticsTitle(Column); }

bool TQuenzInfoInventarioForm::StatisticsWholeQuantities() {
  return !Table->FieldByName("FI_EXISTDECIMAL")->AsBoolean();
}

// ---- computed columns ----------------------------------------------------------------------------

TItemCellSettings TQuenzInfoInventarioForm::CellSettings() const {
  TItemCellSettings s;
  s.AmountDecimals = shell::CommonSettings().DefaultAmountDecimals;
  s.QuantityDecimals = shell::CommonSettings().DefaultQuantityDecimals;
  s.Tax1Active = shell::CommonSettings().Tax1Active;
  s.Tax2Active = shell::DataSettings().ActivarImpuesto2;
  return s;
}

int TQuenzInfoInventarioForm::ExtraColumnCount() {
  const std::string& layout = shell::InfoVentaLayout();
  // The positions are worked out again only when the layout text differs from the one they were
  // made from. A column's Code is an index into this list, not a position.
  if (layout != FPositionsOf) {
    FPositions = ComputedPositions(layout);
    FPositionsOf = layout;
  }
  return static_cast<int>(FPositions.size());
}

std::string TQuenzInfoInventarioForm::ExtraColumnTitle(int Code) {
  // Called for its effect: it brings FPositions up to date before Code is checked against its
  // size.
  ExtraColumnCount();
  if (Code < 0 || Code >= static_cast<int>(FPositions.size())) return {};
  std::array<std::string, 6> labels;
  for (int l = 0; l < 6; ++l) labels[static_cast<std::size_t>(l)] = shell::LabelCaptions()[static_cast<std::size_t>(l)];
  return ComputedTitle(FPositions[static_cast<std::size_t>(Code)], shell::InfoVentaLayout(), labels,
                       shell::SessionSettings().NombreImpuesto1, shell::SessionSettings().NameExistencia);
}

int TQuenzInfoInventarioForm::ExtraColumnWidth(int Code) {
  ExtraColumnCount();
  if (Code < 0 || Code >= static_cast<int>(FPositions.size())) return MinColumnWidth;
  return ComputedWidth(FPositions[static_cast<std::size_t>(Code)]);
}

std::string TQuenzInfoInventarioForm::ExtraColumnText(data::TDataSet* DataSet, int Code) {
  ExtraColumnCount();
  if (Code < 0 || Code >= static_cast<int>(FPositions.size())) return {};
  const int position = FPositions[static_cast<std::size_t>(Code)];
  // Stock comes from the warehouse rows, so this position returns before any cost record is read.
  if (position == 14) return StockText(DataSet);
  // Every price, margin and cost column names the costs of its own row's
  // item: the record is read whenever the last one read is another's.
  const std::string code = DataSet->FieldByName("FI_CODIGO")->AsString();
  // The code inside the record says whose costs it holds. For a row of item A1 with three cost
  // columns, the first cell reads the record and the other two reuse it; the next row, A2, reads
  // again.
  if (code != shell::GetCodigo(FCostRecord.data())) {
    LoadItemCosts(code);
    // The lot's values go over the item's own, so they must be applied after LoadItemCosts, which
    // clears the record.
    if (DataSet->FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 1) ApplyLastLot(code);
  }
  return RecordCell(position, shell::InfoVentaLayout(), FCostRecord.data(), CellSettings());
}

bool TQuenzInfoInventarioForm::LoadItemCosts(const std::string& Code) {
  // Cleared before reading, so that an item without costs starts from zeros and carries nothing
  // over from the previous item.
  FCostRecord.fill(0);
  FExchangeValue = 0;
  ++CostRecordsRead;
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  if (!shell::ReadItemCosts(*fixed, Code, FCostRecord.data())) {
    // The code still marks the (empty) record as this item's.
    shell::SetCodigo(FCostRecord.data(), Code);
    return false;
  }
  shell::SetCodigo(FCostRecord.data(), Code);
  return true;
}

// Puts the values of the item's last usable lot over the loaded costs. Lots are walked backwards
// on the primary index within the item's range, and the first one both visible and with its status
// set ends the walk. Without such a lot, or with the lots table closed, the item's own costs stay.
void TQuenzInfoInventarioForm::ApplyLastLot(const std::string& Code) {
  TTarvelTable* lots = shell::InventarioFiles()->FL_INVLOTES;
  if (!lots->Active()) return;
  const std::string index = lots->IndexName();
  // Restores range and index also on the return from inside the loop. Its errors are swallowed,
  // because this destructor may run during unwinding.
  struct TRestore {
    TTarvelTable* Lots;
    std::string Index;
    ~TRestore() {
      try {
        Lots->CancelRange();
        Lots->SetIndexName(Index);
      } catch (...) {
      }
    }
  } restore{lots, index};
  // The index comes first: the range values are keys of whichever index is current.
  lots->SetIndexName("");
  lots->SetRange({data::TVariant(Code)}, {data::TVariant(Code)});
  lots->Last();
  while (!lots->Bof()) {
    if (lots->FieldByName("FL_VISIBLE")->AsBoolean() && lots->FieldByName("FL_STATUS")->AsBoolean()) {
      TLotValues v;
      v.Costo = lots->FieldByName("FL_COSTO")->AsCurrency();
      v.CostoImportado = lots->FieldByName("FL_COSTOIMPORTADO")->AsCurrency();
      v.PrecioSinImpuesto = lots->FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency();
      v.MontoImpuesto1 = lots->FieldByName("FL_MONTOIMPUESTO1")->AsCurrency();
      v.MontoImpuesto2 = lots->FieldByName("FL_MONTOIMPUESTO2")->AsCurrency();
      v.PrecioImportado = lots->FieldByName("FL_PRECIOIMPORTADO")->AsCurrency();
      ApplyLotValues(FCostRecord.data(), v, shell::SessionSettings().FactorMonedaReferencia, CellSettings());
      return;
    }
    lots->Prior();
  }
}

// A record under the user, "2" and the warehouse marks a hidden warehouse, so finding none means
// its stock counts. If the table cannot be opened, the warehouse counts too.
bool TQuenzInfoInventarioForm::WarehouseAllowed(const std::string& Warehouse) {
  shell::TSistemaFiles* sistema = shell::SistemaFiles();
  TTarvelTable* flags = sistema->FUsersFlag;
  if (!flags->Active()) {
    // Closed: opened for the check, so that the user's hidden warehouses
    // never count.
    const shell::TFolderSettings& f = shell::FolderSettings();
    // The table is left open, so the checks for the following warehouses skip this step.
    sistema->OpenTable(flags, "SUsersFlag" + f.ExtensionTabla, f.DirectorioBase + f.DirectorioDatos,
                       sistema->k7DataBaseI, true);
    if (!flags->Active()) return true;
  }
  return !flags->FindKey({data::TVariant(shell::SessionUser().UserCode), data::TVariant(std::string("2")),
                          data::TVariant(Warehouse)});
}

// Adds up the item's warehouse rows for one cell. Items of a kind other than 0 or 3 and a closed
// stock table give a zero, still formatted with or without decimals as the item asks.
std::string TQuenzInfoInventarioForm::StockText(data::TDataSet* DataSet) {
  const int kind = DataSet->FieldByName("FI_CLASIFICACION")->AsInteger();
  const bool decimals = DataSet->FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  if (kind != 0 && kind != 3) return StockCell(0, decimals, CellSettings());
  TTarvelTable* stock = shell::InventarioFiles()->FT_INVDEPO;
  if (!stock->Active()) return StockCell(0, decimals, CellSettings());
  const std::string code = DataSet->FieldByName("FI_CODIGO")->AsString();
  const std::string index = stock->IndexName();
  // Rows are collected first and added up after the block, so the shared stock table has its range
  // and index back before WarehouseAllowed opens or searches another table.
  std::vector<TStockRow> rows;
  {
    struct TRestore {
      TTarvelTable* Stock;
      std::string Index;
      ~TRestore() {
        try {
          Stock->CancelRange();
          Stock->SetIndexName(Index);
        } catch (...) {
        }
      }
    } restore{stock, index};
    stock->SetIndexName("");
    // The key starts with the literal 4 and the item code; both ends of the range are equal, so
    // only this item's rows are visited.
    stock->SetRange({data::TVariant(4), data::TVariant(code)}, {data::TVariant(4), data::TVariant(code)});
    for (stock->First(); !stock->Eof(); stock->Next()) {
      TStockRow r;
      r.Visible = stock->FieldByName("FT_VISIBLE")->AsBoolean();
      r.Warehouse = stock->FieldByName("FT_CODIGODEPOSITO")->AsString();
      r.Existencia = stock->FieldByName("FT_EXISTENCIA")->AsFloat();
      r.Apartada = stock->FieldByName("FT_EXISTENCIAAPARTADA")->AsFloat();
      r.Pedido = stock->FieldByName("FT_EXISTENCIAPEDIDO")->AsFloat();
      rows.push_back(std::move(r));
    }
  }
  const double sum = StockSum(rows, shell::InfoVentaLayout(), [this](const std::string& w) { return WarehouseAllowed(w); });
  return StockCell(sum, decimals, CellSettings());
}

// ---- detail actions ------------------------------------------------------------------------------

void TQuenzInfoInventarioForm::ItemsButtonClick(QObject* Sender) {
  // Taken before chosen exists and written back after the inner block has destroyed it, so nothing
  // done while restoring the list can leave the selector changed.
  const std::uint8_t selector = CurrentIndexNumber();
  {
    TChosenRecord chosen(*this);
    if (chosen.Found()) RunDetailAction(ui::TagOf(Sender));
  }
  CurrentIndexNumber() = selector;
}

// Expects the chosen record to be current in Table. A Tag without a case does nothing.
void TQuenzInfoInventarioForm::RunDetailAction(int Tag) {
  const std::string code = Field("FI_CODIGO");
  switch (Tag) {
    case 9: OpenCostsWindow(true); break;
    case 10: {
      // Tag 10 prepares the costs or lots window unshown, then ShowStock passes the pointers on.
      // They are cleared first so that none is left from an earlier action.
      ItemCostsForm() = nullptr;
      ItemLotCostsForm() = nullptr;
      ItemPartsForm() = nullptr;
      // Declared before OpenCostsWindow runs, so that the prepared windows live until the modal
      // stock window has closed and are released even when a step throws.
      struct TFree {
        ~TFree() {
          Prepared() = TPrepared();
          ItemCostsForm() = nullptr;
          ItemLotCostsForm() = nullptr;
          ItemPartsForm() = nullptr;
        }
      } freeAfter;
      OpenCostsWindow(false);
      ShowStock(Table->FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 2);
      break;
    }
    case 11: ShowSubstitutes(); break;
    case 12: ShowOffers(); break;
    case 13: ShowSerials(); break;
    case 14: ShowPurchases(); break;
    case 15:
      ShowMade<shell::IInventoryReportSelection>(shell::kInventoryReportsClass, [&](auto& w, ui::TForm&) {
        w.CreateReporte(shell::kInventoryOperationsReport);
        w.SetItemCode(code);
        w.SetOpenedFromList(true);
        return true;
      });
      break;
    case 16:
      ShowStatistics({.LastColumn = 12, .Mode = 0});
      break;
    case 18: ShowUniqueCodes(); break;
    case 19:
      if (shell::CheckSimulationMode()) ShowHistory();
      break;
    case 1500: ShowRecordForm("B", code); break;
    default: break;
  }
}

// Makes the window that fits the item: lot costs when FI_MANEJOINVENTARIO is 1, item costs
// otherwise, with a parts window beside it for kind 2. With Show it is run and released here;
// without, it stays in Prepared() and the caller must release it.
void TQuenzInfoInventarioForm::OpenCostsWindow(bool Show) {
  const std::string code = Field("FI_CODIGO");
  const std::string description = Field("FI_DESCRIPCION");
  const int manejo = Table->FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  // The item's currency.
  bool foreign = false;
  shell::Currency factor = 10000;
  std::string currencyName;
  const std::string defaultCurrency = shell::SessionSettings().MonedaDefecto;
  const std::string itemCurrency = Field("FI_MONEDA");
  // With no default currency set, nothing counts as foreign. A foreign currency not found in
  // FM_MONEDAS keeps the factor of 10000 and an empty name, yet is still marked foreign.
  if (!defaultCurrency.empty() && defaultCurrency != itemCurrency) {
    foreign = true;
    TTarvelTable* currencies = shell::BancosFiles()->FM_MONEDAS;
    if (currencies->Active() && currencies->FindKey({data::TVariant(itemCurrency)})) {
      factor = currencies->FieldByName("FM_FACTOR")->AsCurrency();
      currencyName = currencies->FieldByName("FM_DESCRIPCION")->AsString();
    }
  }
  TPrepared& p = Prepared();
  // Releases only a shown window; a prepared one has to outlive this call for ShowStock.
  struct TFreeShown {
    bool Show;
    ~TFreeShown() {
      if (!Show) return;
      Prepared() = TPrepared();
      ItemCostsForm() = nullptr;
      ItemLotCostsForm() = nullptr;
      ItemPartsForm() = nullptr;
    }
  } freeShown{Show};
  const std::string caption = "Costos y Precios " + description;
  if (manejo == 1) {
    p.Lots = shell::MakeWindowAs<shell::ILotCostsWindow>(shell::kLotCostsWindowClass, this);
    if (!p.Lots) return;
    ItemLotCostsForm() = p.Lots.Window;
    // Read anew and not taken from the cells, which may have put the last lot's values over the
    // same record.
    LoadItemCosts(code);
    p.Lots.Window->LoadLotes(FCostRecord.data(), Table, FExchangeValue, code, *shell::InventarioFiles()->FL_INVLOTES);
    shell::TLotCostsSettings s;
    s.Caption = caption;
    s.ReadOnly = true;
    s.HideCosts = FCostsHidden;
    s.UsesExpiry = Table->FieldByName("FI_VENCIMIENTOS")->AsBoolean();
    s.ForeignCurrency = foreign;
    s.ExchangeFactor = factor;
    s.CurrencyName = currencyName;
    p.Lots.Window->SetLotCosts(s);
    if (Show) p.Lots.Form->ShowModal();
    return;
  }
  const int kind = Table->FieldByName("FI_CLASIFICACION")->AsInteger();
  // Kind 2 is a composite item. Its parts window is made before the costs window because the costs
  // settings take its pointer; if it cannot be made, the costs window is still opened.
  if (kind == 2) {
    p.Parts = shell::MakeWindowAs<shell::IItemListWindow>(shell::kItemListClass, this);
    if (p.Parts) {
      ItemPartsForm() = p.Parts.Window;
      p.Parts.Form->SetHelpContext(shell::kItemPartsHelpContext);
      p.Parts.Window->Configure(shell::PreparedPartsSettings(code));
      p.Parts.Window->LoadParts();
    }
  }
  p.Costs = shell::MakeWindowAs<shell::IItemCostsWindow>(shell::kCostsWindowClass, this);
  if (!p.Costs) return;
  ItemCostsForm() = p.Costs.Window;
  LoadItemCosts(code);
  p.Costs.Window->LoadCostos(Table, FCostRecord.data());
  shell::TItemCostsSettings s;
  s.Caption = caption;
  s.Clasificacion = kind;
  s.OcultarUtilidad = FCostsHidden;
  s.CodigoTitulo = GetFieldInfo("FI_CODIGO", 0);
  s.DescripcionTitulo = GetFieldInfo("FI_DESCRIPCION", 0);
  s.MonedaExtranjera = foreign;
  s.FactorMoneda = factor;
  s.DescripcionMoneda = currencyName;
  s.SoloConsulta = true;
  s.ManejoInventario = manejo;
  s.TablaItems = Table;
  s.Parts = p.Parts.Window;
  p.Costs.Window->SetItemCosts(s);
  if (Show) p.Costs.Form->ShowModal();
}

// Turns away early what has no stock to show: kinds other than 0 and 3 give message 14, and an
// item kept by warehouse needs at least one warehouse on file. The rest collects the settings and
// runs the window modally.
void TQuenzInfoInventarioForm::ShowStock(bool Matrix) {
  const int kind = Table->FieldByName("FI_CLASIFICACION")->AsInteger();
  if (kind != 0 && kind != 3) {
    ShowStandardMessage(14);
    return;
  }
  const bool byWarehouse = Table->FieldByName("FI_DEPOSITOS")->AsBoolean();
  const std::string warehouses = Trimmed(MenuTitle("Menu_Depositos", "&Depositos"));
  if (byWarehouse) {
    TTarvelTable* deposits = shell::InventarioFiles()->FDP_DEPOSITO;
    deposits->Refresh();
    if (deposits->IsEmpty()) {
      ui::MessageDlg("No existen " + warehouses + " creados.", ui::TMsgDlgType::mtWarning, ui::mbOK);
      return;
    }
  }
  auto made = shell::MakeWindowAs<shell::IStockWindow>(shell::kStockWindowClass, this);
  if (!made) return;
  const int manejo = Table->FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  const std::string description = Field("FI_DESCRIPCION");
  shell::TStockSettings s;
  s.Capacity = Table->FieldByName("FI_CAPACIDAD")->AsFloat();
  s.ShowCost = !FCostsHidden;
  s.Inquiry = true;
  s.ItemCode = Field("FI_CODIGO");
  s.ByWarehouse = byWarehouse;
  s.StockMode = manejo;
  // A capacity of 12 asks for the detailed view, a capacity of 1 or less does not.
  s.DetailedStock = s.Capacity > 1;
  s.WholeUnits = !Table->FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  fixed->Refresh();
  // The item's record in FX_FIXED is keyed by "B" and its code; without one the amounts keep the
  // defaults of TStockSettings.
  if (fixed->FindKey({data::TVariant(std::string("B")), data::TVariant(s.ItemCode)})) {
    auto amount = [&](const char* f) { return shell::CurrFromReal(fixed->FieldByName(f)->AsFloat()); };
    s.Pedido = amount("FX_EXISTENCIAORDENCOMPRA");
    s.Comprometido = amount("FX_EXISTENCIAPEDIDO");
    s.Apartado = amount("FX_EXISTENCIAAPARTADA");
    s.Minima = amount("FX_EXISTENCIAMINIMA");
    s.Maxima = amount("FX_EXISTENCIAMAXIMA");
    s.DiasEntrega = shell::CurrFromReal(fixed->FieldByName("FX_DIASENTREGA")->AsInteger());
    s.NoCompras = amount("FX_COMPRASANO");
  }
  s.Height = shell::StockWindowHeight(byWarehouse, manejo);
  // Depends on the height just worked out, so it cannot move above it; at another height
  // ItemActive keeps its default.
  if (s.Height == 375) s.ItemActive = Table->FieldByName("FI_STATUS")->AsBoolean();
  if (!byWarehouse) s.ItemDescription = description;
  s.Caption = shell::StockCaption(shell::SessionSettings().NameExistencia, byWarehouse, warehouses, description);
  if (Matrix) s.Axes = LoadMatrixAxes();
  made.Window->SetStock(s);
  // At most one of the two is set: OpenCostsWindow fills the lots pointer for stock mode 1 and the
  // costs pointer otherwise.
  made.Window->SetPreparedWindows(ItemCostsForm(), ItemLotCostsForm());
  made.Form->ShowModal();
}

shell::TMatrixAxes TQuenzInfoInventarioForm::LoadMatrixAxes() {
  TTarvelTable* categories = shell::InventarioFiles()->FD_CATEGORIAS;
  const std::string index = categories->IndexName();
  struct TRestore {
    TTarvelTable* Categories;
    std::string Index;
    ~TRestore() {
      try {
        Categories->SetIndexName(Index);
      } catch (...) {
      }
    }
  } restore{categories, index};
  categories->SetIndexName("");
  // The category is looked up by its primary key; an item whose category is not found gets empty
  // axes.
  if (!categories->FindKey({data::TVariant(Field("FI_CATEGORIA"))})) return {};
  // Read into the records side's own type, then rebuilt as the shell's type that the stock window
  // takes.
  TMatrixAxes axes = ReadMatrixAxes(*categories, true);
  return shell::MatrixAxes(axes.CountX, axes.CountY, axes.TitleX, axes.TitleY, axes.ValuesX, axes.ValuesY);
}

void TQuenzInfoInventarioForm::ShowSubstitutes() {
  ShowMade<shell::IItemListWindow>(shell::kItemListClass, [&](auto& w, ui::TForm&) {
    w.Configure(shell::SubstitutesSettings(Field("FI_DESCRIPCION"), GetFieldInfo("FI_CODIGO", 0),
                                           GetFieldInfo("FI_DESCRIPCION", 0)));
    w.LoadSustitutos(*Table);
    // An item with no substitutes gives message 9 and the result false in place of true.
    if (w.FilledRowCount() > 0) return true;
    ShowStandardMessage(9);
    return false;
  });
}

void TQuenzInfoInventarioForm::ShowOffers() {
  if (!Table->FieldByName("FI_OFERTAS")->AsBoolean()) {
    ShowStandardMessage(16);
    return;
  }
  ShowMade<shell::IOffersWindow>(shell::kOffersClass, [&](auto& w, ui::TForm&) {
    shell::TOffersItem item;
    item.ModoConsulta = true;
    item.Caption = "Ofertas y Presentaciones " + Field("FI_DESCRIPCION");
    item.Capacidad = shell::CurrFromReal(Table->FieldByName("FI_CAPACIDAD")->AsFloat());
    item.ManejoInventario = Table->FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
    item.UnidadEntera = !Table->FieldByName("FI_EXISTDECIMAL")->AsBoolean();
    item.EsCompuesto = Table->FieldByName("FI_CLASIFICACION")->AsInteger() == 2;
    w.SetItem(item);
    w.LoadOfertas(Field("FI_CODIGO"));
    return true;
  });
}

void TQuenzInfoInventarioForm::ShowSerials() {
  if (!Table->FieldByName("FI_SERIALES")->AsBoolean()) {
    ShowStandardMessage(7);
    return;
  }
  ShowMade<shell::ISerialsWindow>(shell::kSerialsWindowClass, [&](auto& w, ui::TForm&) {
    shell::TItemSerials item;
    item.ItemCode = Field("FI_CODIGO");
    item.Caption = "Seriales " + Field("FI_DESCRIPCION");
    // Serials are split by warehouse only when both the session and the item ask for it.
    item.ByWarehouse = shell::SessionSettings().SerialesXDeposito && Table->FieldByName("FI_DEPOSITOS")->AsBoolean();
    item.WarehouseLabel = MenuTitle("Menu_Depositos", "&Depositos");
    w.SetItemSerials(item);
    return true;
  });
}

void TQuenzInfoInventarioForm::ShowUniqueCodes() {
  ShowMade<shell::IUniqueCodesWindow>(shell::kUniqueCodesClass, [&](auto& w, ui::TForm&) {
    shell::TInventarioFiles* inv = shell::InventarioFiles();
    shell::TUniqueCodesItem item;
    item.Codigo = Field("FI_CODIGO");
    item.Referencia = Field("FI_REFERENCIA");
    item.Kind = Table->FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
    item.ReadOnly = true;
    item.LotsFromLotWindow = false;
    item.CodeTable = inv->FDB_CODEBAR;
    // Where the codes come from depends on Kind: the lots for 1, the categories with the item's
    // category for 2. For other kinds SourceTable stays at its default.
    if (item.Kind == 1) item.SourceTable = inv->FL_INVLOTES;
    if (item.Kind == 2) {
      item.SourceTable = inv->FD_CATEGORIAS;
      item.Categoria = Field("FI_CATEGORIA");
    }
    w.SetUniqueCodesItem(item);
    return true;
  });
}

void TQuenzInfoInventarioForm::ShowHistory() {
  ShowMade<shell::IMovementHistory>(shell::kMovementHistoryClass, [&](auto& w, ui::TForm& f) {
    w.SetMode(0);
    f.SetCaption(QString::fromStdString(Field("FI_CODIGO") + " " + Field("FI_DESCRIPCION")));
    w.SetCode(Field("FI_CODIGO"));
    return true;
  });
}

// ---- the item purchases view ---------------------------------------------------------------------

namespace provinv {

TQuenzInfoProvInv::TQuenzInfoProvInv(QWidget* owner) : TQuenzInfoColumnsForm(owner) {}

void TQuenzInfoProvInv::ResetSearchWhenAllFit() {
  // Reloads only when the rows leave space below them: with a height of 20 per row and a list 200
  // high, 9 rows (180) reload and 10 rows (200) do not.
  if (ShownCount() * kItemHeight < ListItems->height()) ReloadFromFirst(true);
}

void TQuenzInfoProvInv::ApplySearchRange() {
  // Whatever index the user chose, the view stays within its item: the
  // item's own index, its range and the search text within it.
  Table->SetIndexName("FTP_KEYPRODUCTO");
  Table->SetRange({data::TVariant(FItemCode)}, {data::TVariant(FItemCode)});
}

}  // namespace provinv

// Lists the item's purchases straight from the module's shared FTP_PROVEEDOR table, not a private
// one. Its index, range, filter and fields are changed on the way, so the end guard has to be in
// place before the first change.
void TQuenzInfoInventarioForm::ShowPurchases() {
  const std::string code = Field("FI_CODIGO");
  const std::string description = Field("FI_DESCRIPCION");
  TTarvelTable* purchases = shell::InventarioFiles()->FTP_PROVEEDOR;
  // Declared before the guard, so it is destroyed after it: the guard still calls CloseOwnedTables
  // on the living view.
  ui::TFormPtr<provinv::TQuenzInfoProvInv> view(ui::TForm::Create<provinv::TQuenzInfoProvInv>(this));
  view->HideSearchBox = true;
  view->FItemCode = code;
  view->Table = purchases;
  view->MasterTable = purchases;
  const std::string savedIndex = purchases->IndexName();
  struct TAtEnd {
    TTarvelTable* Purchases;
    std::string Index;
    provinv::TQuenzInfoProvInv* View;
    ~TAtEnd() {
      try {
        Purchases->CancelRange();
        Purchases->Refresh();
        Purchases->FieldByName("FTP_CODEPRODUCTO")->SetVisible(true);
        Purchases->SetIndexName(Index);
        Purchases->SetFiltered(false);
        Purchases->SetFilterText("");
        View->CloseOwnedTables();
      } catch (...) {
      }
    }
  } atEnd{purchases, savedIndex, view.get()};
  purchases->FieldByName("FTP_TIPO")->SetVisible(false);
  // The item code would be the same in each row, so its column is hidden; the guard shows it
  // again.
  purchases->FieldByName("FTP_CODEPRODUCTO")->SetVisible(false);
  const std::string suppliers = MenuTitle("Menu_Proveedores", "&Proveedores");
  purchases->FieldByName("FTP_CODPROVEEDOR")->SetDisplayLabel(suppliers);
  view->AddHistoryColumn(ckLookup, "FTP_CODPROVEEDOR", 0, "FP_CODIGO", "FP_DESCRIPCION;FP_CODIGO;FP_STATUS",
                         "Sproveedor", suppliers);
  view->AddHistoryColumn(ckDateEdit, "FTP_FECHACOMPRA", 0, "", "", "", "Fecha de compra");
  view->AddHistoryColumn(ckTextEdit, "FTP_DOCUMENTO", 0, "", "", "", "Documento");
  view->AddHistoryColumn(ckNumberEdit, "FTP_ULTCANTIDAD", 0, "", "", "", "Cant. Ultima compra");
  if (!FCostsHidden) view->AddHistoryColumn(ckNumberEdit, "FTP_ULTCOSTO", 0, "", "", "", "Costo. Ultima Compra");
  // The currency and its factor get columns only when FlagMonedas is set and a default currency is
  // named.
  if (shell::SessionSettings().FlagMonedas && !shell::SessionSettings().MonedaDefecto.empty()) {
    view->AddHistoryColumn(ckLookup, "FTP_MONEDAOP", 0, "FM_CODE", "FM_DESCRIPCION;FM_CODE;FM_STATUS", "Smoneda",
                           MenuTitle("Menu_Monedas", "&Monedas"));
    view->AddHistoryColumn(ckNumberEdit, "FTP_FACTORCAMBIO", 0, "", "", "", "Factor de cambio");
  }
  view->AddHistoryColumn(ckTextEdit, "FTP_REFERENCIA", 0, "", "", "", "Referencia");
  view->LayoutControls = &view->FColumns;
  view->WindowTitle = MenuTitle("Menu_Proveedores", "&Proveedores", true) + description;
  purchases->SetFilterText(PurchasesFilterText(code));
  if (!view->InitForm(view.get())) return;
  // The index must be current before the range is set, and the range before UpdateScrollBar and
  // First, so that both work on this item's purchases alone.
  purchases->SetIndexName("FTP_KEYPRODUCTO");
  purchases->Refresh();
  purchases->SetRange({data::TVariant(code)}, {data::TVariant(code)});
  view->UpdateScrollBar();
  purchases->First();
  if (purchases->Eof()) {
    ShowStandardMessage(9);
    return;
  }
  view->ReloadFromFirst(true);
  view->ShowModal();
}

}  // namespace tarvel::records

#include "moc_QuenzInfoInventarioForm.cpp"
