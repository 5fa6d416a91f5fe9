/*
 * Shows the lines of one operation in a modal list and opens, for the chosen line, its serials,
 * parts, costs or import worksheet. RunInquiry drives it: it picks the lines table by operation
 * kind, confines it to the operation and status on FDI_KEYINFO, builds columns and menu, then
 * shows the window. RowFetched copies the key values of a fetched record into OperationRows, and
 * the detail actions work from that copy through ChosenLine. The tables belong to shared data
 * modules, so the detail lookups put index and range back when they finish, and closing the window
 * restores the lines table's former index.
 */
#include "app/records/ui/QuenzInfoItemsForm.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QString>
#include <climits>

#include "app/records/core/OperationRules.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/ItemListWindows.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "ui_QuenzInfoForm.h"

namespace tarvel::records {

namespace {

using data::TVariant;

// The lines table of a kind in the operations data module.
TTarvelTable* LinesTableOf(int Kind) {
  shell::TDataModuleTrans* trans = shell::DataModuleTrans();
  // A kind that is neither sales nor purchase falls through to FTI_ITEMINV, so there is no error
  // path for an unexpected kind.
  if (IsSalesKind(Kind)) return trans->FTI_ITEMSVTA;
  if (IsPurchaseKind(Kind)) return trans->FTI_ITEMSCOMP;
  return trans->FTI_ITEMINV;
}

// Table on Index with the range (First, Second) to the same pair; the range
// is cancelled and the index put back when this goes.
class TPairRange {
 public:
  // The current index name is saved in the initialiser list, before SetIndexName replaces it.
  // First and Second must follow the field order of Index: FS_KEYLOAD takes line sequence then
  // operation number, FDC_KEYLINEA the reverse.
  TPairRange(TTarvelTable& Table, const char* Index, std::int32_t First, std::int32_t Second)
      : FTable(Table), FIndex(Table.IndexName()) {
    const std::vector<TVariant> key{TVariant(static_cast<int>(First)), TVariant(static_cast<int>(Second))};
    FTable.SetIndexName(Index);
    FTable.SetRange(key, key);
  }
  // The range goes first because its bounds belong to the key of the index still set. Exceptions
  // stop here, since one leaving a destructor would end the program.
  ~TPairRange() {
    try {
      FTable.CancelRange();
      FTable.SetIndexName(FIndex);
    } catch (...) {
    }
  }
  // A copy would cancel the range and switch the index a second time, possibly while the first
  // guard is still relied on.
  TPairRange(const TPairRange&) = delete;
  TPairRange& operator=(const TPairRange&) = delete;

 private:
  // Held by reference, so the table must outlive the guard.
  TTarvelTable& FTable;
  std::string FIndex;
};

// A null, closed or empty table and one that throws all answer false, so callers can ask before
// the tables are open.
bool HasRecords(TTarvelTable* Table) {
  try {
    return Table != nullptr && Table->Active() && Table->RecordCount() > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace

TQuenzInfoItemsForm::TQuenzInfoItemsForm(QWidget* owner) : TQuenzInfoOperacionesForm(owner) {}

void TQuenzInfoItemsForm::FormCreate() {
  TQuenzInfoOperacionesForm::FormCreate();
  WindowTitle = "Detalle orden";
  shell::TInventarioFiles* inventory = shell::InventarioFiles();
  // A first answer from whatever is open now. A closed table counts as empty, which is why
  // RunInquiry asks again after opening the files.
  SerialsExist = inventory && HasRecords(inventory->FS_SERIALES);
  PartsExist = inventory && shell::DataSettings().CompuestosActivos && HasRecords(inventory->FC_COMPUESTOS) &&
               HasRecords(shell::DataModuleTrans()->FTI_PARTES);
}

void TQuenzInfoItemsForm::RunInquiry(QObject*, bool, const std::string&, const std::string&) {
  HideSearchBox = true;
  FixedSearchControls = 1;
  shell::TDataModuleTrans* trans = shell::DataModuleTrans();
  // FTI_ITEMINV being closed is taken as the sign that the operations files need opening. The flag
  // also goes to atEnd, which lives until the function leaves, by the early return too.
  FOpenedTables = !trans->FTI_ITEMINV->Active();
  const TRunEnd atEnd(*this, FOpenedTables);
  if (FOpenedTables) trans->TransOpenFiles(nullptr, false);
  // Serials and parts are known once the tables are open.
  if (shell::TInventarioFiles* inventory = shell::InventarioFiles()) SerialsExist = HasRecords(inventory->FS_SERIALES);
  // A true from FormCreate is kept. Otherwise the composites setting and the operations' parts
  // table decide, without looking at FC_COMPUESTOS again.
  PartsExist = PartsExist || (shell::DataSettings().CompuestosActivos && HasRecords(trans->FTI_PARTES));
  // Must be set before the Build calls below, which all work through Table or depend on what it
  // holds.
  Table = LinesTableOf(OperationKind);
  Table->Refresh();
  BuildIndexMenu();
  BuildDocumentFilter();
  // Asked only after range and filter are in place, so it is this operation's visible lines that
  // decide. With none, message 9 ends the run before columns and menu are built.
  if (Table->RecordCount() == 0) {
    ShowStandardMessage(9);
    return;
  }
  BuildColumnList();
  BuildDetailMenu();
  if (InitForm(this)) {
    BusquedaButton1Click(ui->TextSearch);
    ShowModal();
  }
}

void TQuenzInfoItemsForm::BuildIndexMenu() {
  // Read before the next line changes it; FormClose puts this name back.
  FSavedIndex = Table->IndexName();
  Table->SetIndexName("FDI_KEYINFO");
  MenuButtom->clear();
  // The user gets no index to choose, because the range below fits the FDI_KEYINFO key only.
  NoSearchIndex = true;
  ApplySearchRange();
}

std::string TQuenzInfoItemsForm::CurrentIndexName() { return "FDI_KEYINFO"; }

// Both bounds are the same pair, so operation 1250 in status 1 gives (1250, 1) to (1250, 1) and no
// other line. FDI_KEYINFO must be the current index. LineDetailBlob calls this again after its
// lookup has cancelled the range.
void TQuenzInfoItemsForm::ApplySearchRange() {
  Table->SetRange({TVariant(static_cast<int>(OperationNumber)), TVariant(StatusCode)},
                  {TVariant(static_cast<int>(OperationNumber)), TVariant(StatusCode)});
}

void TQuenzInfoItemsForm::BuildDocumentFilter() {
  // DocumentFilterText is joined as it stands, so when it is not empty it must end with its own
  // logical operator. When empty, only the visibility test remains.
  FilterExpression = DocumentFilterText + "(FDI_VISIBLE = True)";
  Table->SetFilterText(FilterExpression);
}

void TQuenzInfoItemsForm::FormClose(ui::TCloseAction& Action) {
  TQuenzInfoOperacionesForm::FormClose(Action);
  // A failure here is swallowed so that the window still closes.
  try {
    Table->SetIndexName(FSavedIndex);
  } catch (...) {
  }
}

std::string TQuenzInfoItemsForm::LookupSuffix(data::TField* Field) {
  // Only the item column gets a suffix: code A100 yields " -  A100". Other columns get an empty
  // string.
  if (Field->FieldName() != "FDI_CODIGO") return {};
  return " -  " + Table->FieldByName("FDI_CODIGO")->AsString();
}

// Reads the table's current record, so it must run while the cursor stands on the record shown in
// Row. A Row outside OperationRows is ignored.
void TQuenzInfoItemsForm::RowFetched(int Row) {
  if (Row < 0 || Row >= static_cast<int>(OperationRows.size())) return;
  auto f = [this](const char* name) { return Table->FieldByName(name); };
  RegUnicoOperacion& r = OperationRows[Row];
  // Cleared first, so nothing from a record that held this row before survives in members not
  // assigned below.
  r = RegUnicoOperacion{};
  r.InternalNumber = f("FDI_OPERACION_AUTOINCREMENT")->AsInteger();
  r.LineSequence = f("FDI_SERIALNUMBER")->AsInteger();
  r.Kind = f("FDI_TIPOOPERACION")->AsInteger();
  r.HasLots = f("FDI_USASERIALES")->AsBoolean();
  r.Document = f("FDI_DOCUMENTO")->AsString().substr(0, 50);
  // Responsible carries the item code here; LineDetailBlob uses it as the second part of its key.
  // The cut counts bytes, not characters.
  r.Responsible = f("FDI_CODIGO")->AsString().substr(0, 50);
  r.CostDetail = f("FDI_EXISTEDETALLEDECOSTOS")->AsBoolean() ? 1 : 0;
  r.ImportDetail = f("FDI_EXISTEDETALLEIMPORTACION")->AsBoolean() ? 1 : 0;
  // Not the same as LineSequence: this number finds the line again in LineDetailBlob, while
  // LineSequence with InternalNumber finds its serials and parts.
  r.LineNumber = f("FDI_AUTOINCREMENT")->AsInteger();
  r.PartsUseSerials = f("FDI_PARTESUSANSERIALES")->AsBoolean() ? 1 : 0;
  r.Status = f("FDI_STATUS")->AsInteger();
}

Currency TQuenzInfoItemsForm::CurrencyCellValue(data::TField* Field) {
  const Currency stored = Field->AsCurrency();
  // Upper-cased because the names compared below are written in capitals.
  const std::string name = QString::fromStdString(Field->FieldName()).toUpper().toStdString();
  // An adjustment's cost is divided by the line's quantity to give a unit cost: 150.00 for 3 units
  // shows as 50.00. This returns before the exchange factor is considered.
  if (Table->FieldByName("FDI_TIPOOPERACION")->AsInteger() == kOpAdjustment && name == "FDI_COSTOOPERACION")
    return shell::CurrFromReal(
        shell::SafeDivide(shell::CurrToReal(stored), Table->FieldByName("FDI_CANTIDAD")->AsFloat()));
  static const char* kConverted[] = {"FDI_COSTOTOTAL", "FDI_COSTOOPERACION", "FDI_ALICUOTAFLETEOTROS",
                                     "FDI_PRECIOSINDESCUENTO", "FDI_DESCUENTOPARCIAL", "FDI_PRECIOCONDESCUENTO",
                                     "FDI_MONTOIMPUESTO1", "FDI_MONTOIMPUESTO2", "FDI_PRECIODEVENTA"};
  // With NationalCurrency on, a listed amount is multiplied by the line's own factor: 10.00 at
  // 36.50 shows as 365.00. A field not in the list is returned as stored.
  if (NationalCurrency)
    for (const char* c : kConverted)
      if (name == c) return CurrencyTimes(stored, Table->FieldByName("FDI_FACTORCAMBIO")->AsCurrency());
  return stored;
}

void TQuenzInfoItemsForm::BuildColumnList() {
  for (int i = 0; i < Table->FieldCount(); ++i) Table->Fields()[i]->SetVisible(true);
  // Both lists are emptied together, so building again does not repeat columns.
  FColumns.clear();
  FColumnList.clear();
  const auto& session = shell::SessionSettings();
  const auto& common = shell::CommonSettings();
  AddColumn(ckLookup, "", "FI_CODIGO", "FI_DESCRIPCION;FI_CODIGO;FI_STATUS",
            "Sinventario" + shell::FolderSettings().SufijoTabla, 0, 0, MenuTitle("Menu_Inventario", "&Inventario"),
            "", "FDI_CODIGO");
  if (SalesDocument) {
    // the authorised person who bought each line, where the company keeps
    // automatic charges and authorised persons
    bool chargesEmpty = true, personsEmpty = true;
    // Both flags start as true, and the persons table is opened only when the charges table has
    // records. The column needs both to be non-empty.
    OpenLookupTable("Scargosfijos", "", chargesEmpty);
    if (!chargesEmpty) OpenLookupTable("Sautorizados", "", personsEmpty);
    if (!chargesEmpty && !personsEmpty) {
      QString title = QString::fromStdString(session.NameAutorizados).toLower();
      // Turns a name such as AUTORIZADOS into "Autorizados". The test matters because an empty
      // QString has no first character to change.
      if (!title.isEmpty()) title[0] = title[0].toUpper();
      AddColumn(ckLookup, "", "FCA_CODIGO", "FCA_DESCRIPCION;FCA_CEDULA;FCA_STATUS", "Sautorizados", 0, 40,
                title.toStdString(), "", "FDI_AUTORIZADO");
    }
  }
  // Each quantity names its own decimals field, since the pending quantity uses FDI_DECIMALESPEN
  // rather than FDI_DECIMALES.
  if (PendingQuantities) {
    AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Cantidad Original", "FDI_DECIMALES", "FDI_CANTIDAD");
    AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Cantidad Pendiente", "FDI_DECIMALESPEN", "FDI_CANTIDADPENDIENTE");
  } else {
    AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Cantidad", "FDI_DECIMALES", "FDI_CANTIDAD");
  }
  if (ForeignCurrency) AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Factor de Cambio", "", "FDI_FACTORCAMBIO");
  if (SalesDocument) {
    AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Precio Unitario", "", "FDI_PRECIOSINDESCUENTO");
    AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Descuento Unitario ", "", "FDI_DESCUENTOPARCIAL");
    AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Precio - Descuento", "", "FDI_PRECIOCONDESCUENTO");
    if (common.Tax1Active)
      AddColumn(ckNumberEdit, "", "", "", "", 0, 0, session.NombreImpuesto1, "", "FDI_MONTOIMPUESTO1DCTO");
    if (shell::DataSettings().ActivarImpuesto2)
      AddColumn(ckNumberEdit, "", "", "", "", 0, 0, session.NombreImpuesto2, "", "FDI_MONTOIMPUESTO2");
    // The final price appears when at least one of the two taxes is active; otherwise the price
    // columns end at "Precio - Descuento".
    if (common.Tax1Active || shell::DataSettings().ActivarImpuesto2)
      AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Precio Final", "", "FDI_PRECIODEVENTADCTO");
  } else {
    AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Costo Unitario", "", "FDI_COSTOOPERACION");
    AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Descuento Unitario ", "", "FDI_DESCUENTOPARCIAL");
    AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Costo Total", "", "FDI_COSTOTOTAL");
    if (OperationKind == kOpPurchase || OperationKind == kOpPurchaseReturn)
      AddColumn(ckNumberEdit, "", "", "", "", 0, 0, "Otros Costos Unitarios", "", "FDI_ALICUOTAFLETEOTROS");
  }
  shell::TMenuItem* deposits =
      shell::MenuDataModule() ? shell::MenuDataModule()->FindComponent("Menu_Depositos") : nullptr;
  shell::TInventarioFiles* inventory = shell::InventarioFiles();
  // Warehouse columns follow the warehouses menu entry: with no menu module, no entry or a hidden
  // one, the lookup table is not even opened and depositsEmpty stays true.
  const bool depositsShown = deposits && deposits->Visible();
  bool depositsEmpty = true;
  if (depositsShown) OpenLookupTable("Sdepositos", "", depositsEmpty);
  (void)inventory;
  if (depositsShown && !depositsEmpty) {
    const std::string title = MenuTitle("Menu_Depositos", "&Depósitos");
    AddColumn(ckLookup, "", "FDP_CODIGO", "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS", "Sdepositos", 0, 0,
              title + " Origen", "", "FDI_DEPOSITOSOURCE");
    // Only a transfer shows a target warehouse; other kinds show just the source.
    if (OperationKind == kOpTransfer)
      AddColumn(ckLookup, "", "FDP_CODIGO", "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS", "Sdepositos", 0, 0,
                title + " Destino", "", "FDI_DEPOSITOTARGET");
  }
  AddColumn(ckTextEdit, "", "", "", "", 0, 50, "Detalle", "", "FDI_LOTE");
  if (SalesDocument) {
    AddColumn(ckChoiceList, "", "", "", "", 2, 0, "Precio Origen             ", "", "FDI_ORIGENPRICE");
    AddColumn(ckChoiceList, "", "", "", "", 2, 0, "Descripción de la Oferta o Presentación                 ", "",
              "FDI_DESCRIPCIONOFERTA");
  }
  // A pointer to the member, not a copy, so the layout code works on the same list that AddColumn
  // filled.
  LayoutControls = &FColumnList;
}

void TQuenzInfoItemsForm::BuildDetailMenu() {
  // The tags given here are the ones ItemsButtonClick switches on, so a new entry needs a case
  // there as well.
  auto add = [this](const char* caption, int tag) { ui::SetTag(ToolMenu->addAction(QString::fromUtf8(caption)), tag); };
  if (SerialsExist) add("&Seriales", 50);
  // Compares by position in the enumeration, so a kind inserted between kOpQuote and kOpLayAway
  // would get the parts entry too.
  if (OperationKind >= kOpQuote && OperationKind <= kOpLayAway && PartsExist) add("&Partes Compuesto", 60);
  if (OperationKind == kOpPurchase || OperationKind == kOpPurchaseReturn) {
    add("&Costos y Precios", 70);
    if (shell::DataSettings().PlanillaImportacion) add("&Planilla de Importación", 80);
  }
}

// Null when no row is selected or the row has an empty key. The result points into OperationRows,
// so it must not be kept once the list is filled again.
const RegUnicoOperacion* TQuenzInfoItemsForm::ChosenLine() const {
  const int row = ListItems->currentRow();
  if (row < 0 || row >= static_cast<int>(OperationRows.size()) || RowKeys[row].empty()) return nullptr;
  return &OperationRows[row];
}

void TQuenzInfoItemsForm::ItemsButtonClick(QObject* Sender) {
  switch (ui::TagOf(Sender)) {
    case 50: ShowLineSerials(); break;
    case 60: ShowLineParts(); break;
    case 70: ShowLineCosts(); break;
    case 80: ShowLineWorksheet(); break;
    default: break;
  }
}

void TQuenzInfoItemsForm::ShowLineSerials() {
  const RegUnicoOperacion* line = ChosenLine();
  if (!line) return;
  // Either the item itself or the parts it is made of may carry serials; message 17 appears only
  // when neither does.
  if (!line->HasLots && !line->PartsUseSerials) {
    ShowStandardMessage(17);
    return;
  }
  TTarvelTable* serials = shell::InventarioFiles()->FS_SERIALES;
  serials->Refresh();
  // Declared before the window, so it is destroyed after it and the serials stay confined to this
  // line while the dialog is open.
  const TPairRange range(*serials, "FS_KEYLOAD", line->LineSequence, line->InternalNumber);
  if (serials->RecordCount() == 0) {
    ShowStandardMessage(9);
    return;
  }
  auto made = shell::MakeWindowAs<shell::ILineSerialsWindow>(shell::kSerialsWindowClass, this);
  if (!made) return;
  shell::TLineSerials request;
  request.KeyText = std::to_string(line->LineSequence);
  request.OperationNumber = line->InternalNumber;
  request.Adjustment = line->Kind == kOpAdjustment;
  request.Caption = "Seriales " + windowTitle().toStdString();
  made.Window->SetDocumentLine(request);
  made.Form->ShowModal();
}

void TQuenzInfoItemsForm::ShowLineParts() {
  const RegUnicoOperacion* line = ChosenLine();
  if (!line) return;
  // Tested here as well as when the menu is built, so the action does not depend on how it was
  // reached.
  if (!shell::DataSettings().CompuestosActivos) {
    ShowStandardMessage(9);
    return;
  }
  TTarvelTable* parts = shell::DataModuleTrans()->FTI_PARTES;
  const TPairRange range(*parts, "FDC_KEYLINEA", line->InternalNumber, line->LineSequence);
  if (parts->RecordCount() == 0) {
    ShowStandardMessage(9);
    return;
  }
  // The parts are copied out of the table, and the window receives this list instead of reading
  // the range itself.
  std::vector<shell::TPartLine> partLines;
  for (parts->First(); !parts->Eof(); parts->Next())
    partLines.push_back({parts->FieldByName("FDC_CODEPARTE")->AsString(),
                         shell::CurrFromReal(parts->FieldByName("FDC_CANTIDADPRODUCTO")->AsFloat())});
  // the window is made with the key-binding switch off; it stays on
  // afterwards
  shell::EFormGlobals().KeyBindingSwitch = false;
  auto made = shell::MakeWindowAs<shell::IItemListWindow>(shell::kItemListClass, this);
  // Comes before the null test, so a window that could not be made does not leave the switch off.
  shell::EFormGlobals().KeyBindingSwitch = true;
  if (!made) return;
  made.Window->Configure(shell::OperationPartsSettings());
  made.Window->LoadPartLines(partLines);
  // Needed as an explicit step because the window was made with the switch off, and placed after
  // its settings and lines are loaded.
  made.Window->ApplyWindowKeyBindings();
  made.Form->ShowModal();
}

// Finds the line by its number and item code on another index and returns the blob Field as
// exactly Size bytes. An empty result means the line was not found, and LotRandom is then left
// unchanged.
std::string TQuenzInfoItemsForm::LineDetailBlob(const RegUnicoOperacion& Line, const std::string& Field,
                                                std::size_t Size, int& LotRandom) {
  const data::TBookmark mark = Table->GetBookmark();
  const std::string index = Table->IndexName();
  // Runs on each way out, the not-found return included. Index, range and bookmark go back in that
  // order: the range needs its index, and the cursor is placed last because the earlier steps may
  // move it.
  struct TRestore {
    TQuenzInfoItemsForm* Form;
    data::TBookmark Mark;
    std::string Index;
    ~TRestore() {
      try {
        Form->Table->SetIndexName(Index);
        Form->ApplySearchRange();
        if (!Mark.empty()) Form->Table->GotoBookmark(Mark);
      } catch (...) {
      }
    }
  } restore{this, mark, index};
  // The operation's range belongs to FDI_KEYINFO, so it is dropped before switching to the index
  // used for the lookup.
  Table->CancelRange();
  Table->SetIndexName("FDI_KEYPLANILLA");
  if (!Table->FindKey({TVariant(static_cast<int>(Line.LineNumber)), TVariant(Line.Responsible)})) return {};
  LotRandom = Table->FieldByName("FDI_LOTERANDOM")->AsInteger();
  std::string bytes = shell::ReadBlob(*Table, Field);
  // A shorter blob is padded with zero bytes and a longer one cut, so the receiving window gets a
  // record of fixed length.
  bytes.resize(Size, '\0');
  return bytes;
}

void TQuenzInfoItemsForm::ShowLineCosts() {
  const RegUnicoOperacion* line = ChosenLine();
  if (!line) return;
  if (!line->CostDetail) {
    ShowStandardMessage(61);
    return;
  }
  int lot = 0;
  const std::string record = LineDetailBlob(*line, "FDI_DETALLECOSTOSIMPORTACION", 2307, lot);
  // Happens only when the line was not found, since a found line gives 2307 bytes even if its blob
  // is empty.
  if (record.empty()) return;
  auto made = shell::MakeWindowAs<shell::ILineCostsWindow>(shell::kCostsWindowClass, this);
  if (!made) return;
  shell::TLineCosts costs;
  // A lot number above zero marks the costs as those of a lot; zero or less means the item's own.
  costs.ConLote = lot > 0;
  costs.CostRecord = record;
  costs.Items = shell::InventarioFiles()->FI_INVENTARIOS;
  made.Window->SetDocumentLineCosts(costs);
  made.Form->ShowModal();
}

void TQuenzInfoItemsForm::ShowLineWorksheet() {
  const RegUnicoOperacion* line = ChosenLine();
  if (!line) return;
  if (!line->ImportDetail) {
    ShowStandardMessage(61);
    return;
  }
  int lot = 0;
  const std::string record = LineDetailBlob(*line, "FDI_DETALLEPLANILLAIMPORTACION", 544, lot);
  if (record.empty()) return;
  auto made = shell::MakeWindowAs<shell::ILineWorksheetWindow>(shell::kItemWorksheetClass, this);
  if (!made) return;
  // A line with a lot gets 4 price levels and one without gets 6: lot number 7 gives 4, lot number
  // 0 gives 6.
  made.Window->SetDocumentLineWorksheet({.PriceLevels = lot > 0 ? 4 : 6, .Record = record});
  made.Form->ShowModal();
}

}  // namespace tarvel::records

#include "moc_QuenzInfoItemsForm.cpp"
