#pragma once
// TQuenzInfoOperacionesForm: the information window over the operation
// headers (SOperacionInv, TDataModuleTrans::FTI_OPERACIONINV): the
// documents of one kind and one status at a time, chosen from the "&Tipo"
// drop-down (TipoInventario), searched by document, date, contact or
// client, with their lines (TQuenzInfoItemsForm), the delete of a pending
// document and the archived periods. Its own kinds are the inventory
// movements; the sales inquiry (TQuenzInfoOperacionesVentasForm) and the
// purchases inquiry replace kinds, columns and ranges.
//
// Picker protocol (callers of the descendants):
//   1. create it with the calling window as owner;
//   2. set StartAtEnd; hide the kind items not offered; set TransitVisible,
//      SharedDocuments, ShowDeleteButton (pickers 0), WindowTitle,
//      InitialKind, FilterByUser (= !SharedDocuments), OpenWhenNoMatch = 0,
//      AllowedKinds, CheckedKinds, EnabledStatuses, CheckedStatuses;
//   3. RunInquiry(nullptr, true, "", "") shows it modally;
//   4. SelectedRow() is the chosen row's record (null when none);
//   5. free it.
//
// The list reads only the visible rows from its saved bookmark and pages
// by relative moves (MoveBack, MoveTo), never by record number.
//
// Deleting runs DeletePendingDocument (app/records/core/DocumentActions.h)
// through shell::RunHandler; a document another session changed meanwhile
// gives standard message 44 and the list reloads.
//
// Threads: main thread only.

#include <bitset>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QStyle>

#include "app/records/core/PaymentEntry.h"
#include "app/records/ui/PaymentPanel.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/ui/OperationWindows.h"

class QAction;
class QActionGroup;

namespace Ui {
class TQuenzInfoOperacionesForm;
}

namespace tarvel::ui {
class TwwDBComboBox;
}

namespace tarvel::records {

// One buffered row: the header fields a caller reads of the chosen
// document (the lines window fills it from the line, see
// TQuenzInfoItemsForm).
struct RegUnicoOperacion {
  std::int32_t InternalNumber = 0;  // FTI_AUTOINCREMENT (lines: FDI_OPERACION_AUTOINCREMENT)
  std::int32_t LineSequence = 0;    // lines: FDI_SERIALNUMBER
  std::int32_t Kind = 0;            // FTI_TIPO
  bool HasLots = false;             // FTI_TIENELOTES (lines: FDI_USASERIALES)
  std::string Document;             // FTI_DOCUMENTO, at most 50 characters
  std::string Seller;               // FTI_VENDEDORASIGNADO
  std::string Responsible;          // FTI_RESPONSABLE (lines: the item code)
  std::int32_t CurrencyCode = 0;    // FTI_MONEDA
  std::uint8_t CostDetail = 0;      // lines: FDI_EXISTEDETALLEDECOSTOS
  std::uint8_t ImportDetail = 0;    // lines: FDI_EXISTEDETALLEIMPORTACION
  std::int32_t LineNumber = 0;      // lines: FDI_AUTOINCREMENT
  Currency ExchangeFactor = 0;      // FTI_FACTORCAMBIO
  std::int32_t SourceWarehouse = 0; // FTI_DEPOSITOSOURCE
  std::int32_t TargetWarehouse = 0; // FTI_DEPOSITODESTINO
  std::int32_t PartsUseSerials = 0; // lines: FDI_PARTESUSANSERIALES
  std::int32_t Status = 0;          // FTI_STATUS
  std::string Series;               // FTI_SERIE
  std::string LotInvoices;          // FTI_FACTURASLOTERANDOM
  double IssueDate = 0;             // FTI_FECHAEMISION
  double DueDate = 0;               // FTI_FECHAVENCIDO
  std::int32_t Authorised = 0;      // FTI_AUTORIZADOS
  std::string Contact;              // FTI_PERSONACONTACTO
};

// The status items a caller enables or checks.
struct TStatusItems {
  bool Pending = false, Processed = false, Transit = false;
};

class TQuenzInfoOperacionesForm : public TQuenzInfoForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoOperacionesForm(QWidget* owner);
  ~TQuenzInfoOperacionesForm() override;

  // ---- settings (before RunInquiry)
  std::uint8_t InitialKind = 0;
  std::bitset<40> AllowedKinds;
  std::bitset<40> CheckedKinds;
  TStatusItems EnabledStatuses;
  TStatusItems CheckedStatuses;
  std::uint8_t SharedDocuments = 0;
  std::uint8_t FilterByUser = 0;
  std::uint8_t ShowDeleteButton = 0;
  std::uint8_t ShowHistoryButton = 0;
  std::uint8_t TransitVisible = 0;
  std::uint8_t ShowKindColumn = 1;
  std::uint8_t ShowStatusColumn = 1;
  std::uint8_t OpenWhenNoMatch = 1;
  std::uint8_t FixedSearchControls = 0;
  std::uint8_t HideKindButton = 0;

  // ---- state
  std::vector<RegUnicoOperacion> OperationRows;
  std::string KindFilterText;
  std::int32_t UserLow = 0, UserHigh = 2147483647;
  std::uint8_t HeaderTableWasOpen = 0;
  TTarvelTable* LookupTable = nullptr;
  std::uint8_t LongMoveCancelled = 0;
  int ScrollPosition = 0;
  std::uint8_t SavedPendingEnabled = 0, SavedTransitEnabled = 0;
  // Whether the last long move showed its progress panel (for the tests).
  bool LongMoveShown = false;
  // How many of the window's own tables are open (for the tests).
  int OpenOwnedTables() const;

  // ---- components (names real)
  QToolButton* TipoButton = nullptr;

  // The chosen row's record after the run; null when nothing was chosen.
  const RegUnicoOperacion* SelectedRow() const;
  // The record of the list's current row; null when none.
  const RegUnicoOperacion* CurrentRow() const;

  // ---- virtual operations and hooks overridden
  void SetBufferRows(int Rows) override;
  void BusquedaButton1Click(QObject* Sender) override;
  void ItemsButtonClick(QObject* Sender) override;
  std::string MapIndexName(const std::string& Name) override;
  void FillRows(bool Flag, int First) override;
  void BuildIndexMenu() override;
  void RunInquiry(QObject* Instance, bool Show, const std::string& TitleSuffix, const std::string& Extra) override;
  void EndInquiry() override {}
  void AddToolButtons(QWidget* Owner, QToolBar* Bar, int Mode) override;
  void RowFetched(int Row) override;
  void ApplySearchRange() override;
  void SetToolbarImages() override;
  void HistoryActivated() override;
  void HistoryDeactivated() override;
  void GoToLastPage() override;

  // ---- hooks of this family, in order
  virtual Currency CurrencyCellValue(data::TField* Field);
  virtual void BuildDetailMenu();
  virtual void BuildDocumentFilter();
  virtual void FillChoiceItems(ui::TwwDBComboBox* Combo, int ListKind);
  virtual void BuildColumnList();
  virtual void UpdateKindMenu();
  virtual void VoidDocument() {}
  virtual void UpdateSearchControls();

  // ---- operations
  // The kind and status items with their codes, in menu order.
  virtual std::vector<std::pair<QAction*, int>> KindItems() const;
  std::vector<std::pair<QAction*, int>> StatusItems(bool WithVoided) const;
  int SelectedKind() const;
  int SelectedStatus(bool WithVoided) const;
  void OpenLookupTable(const std::string& TableName, const std::string& IndexName, bool& Empty);
  QWidget* CreateColumnControl(int Kind, int MaxLength, const std::string& Name, int ListKind);
  void AddColumn(int Kind, const std::string& IndexName, const std::string& KeyField,
                 const std::string& DisplayFields, const std::string& LookupTableName, int ListKind, int MaxLength,
                 const std::string& Title, const std::string& NumberName, const std::string& FieldName);
  void GetUserRange(std::int32_t& Low, std::int32_t& High);
  void SetSharedMode(std::uint8_t Mode);
  void DeleteButtonClick(QObject* Button);
  void ShowDocumentLines(bool NationalCurrency, bool PendingQuantities, bool SalesDocument, bool ForeignCurrency);
  void DeletePendingDocument();
  void MoveBack(int Count);
  void MoveTo(int From, int To);
  void CloseOwnedTables();
  // The text of the main menu item Name through MenuCaptionToTitle, or
  // Fallback when the menu data module lacks it.
  static std::string MenuTitle(const std::string& Name, const std::string& Fallback);
  // The delete button "Boton_Borrar" (null when not created).
  QToolButton* DeleteButton() const;
  // The range the last ApplySearchRange set (for the tests).
  std::vector<data::TVariant> LastRangeLow, LastRangeHigh;

  // ---- the payment panel of the sales and purchase inquiries
  // The lines shown in the payment panel.
  std::vector<TNodoLocalFPago> PaymentList;
  void ShowPaymentPanel(bool Show);
  void B_OkPago001Click() { ShowPaymentPanel(false); }
  void ListaFormaPagoDrawItem(QPainter& Painter, int Row, const QRect& Rect, bool Selected);

 protected:
  // Sets the panel of the form's parts up; answers the header it makes.
  ui::TInfoHeader* SetUpPaymentParts(QFrame* Panel, QListWidget* List, QFrame* ButtonPanel, QPushButton* Accept);
  // Loads the current row's payments (AccountBanks: the bank accounts of
  // the supplier side) and shows them; standard message 9 when none.
  void ShowPaymentDetail(bool AccountBanks);
  TPaymentPanelParts FPaymentParts;

  void FormCreate() override;
  void FormClose(ui::TCloseAction& Action) override;
  void FormKeyDown(int& Key, ui::TShiftState Shift) override;
  void Relayout() override;
  // The end of a run, also after a failure: filtering off, the window's
  // own tables closed, and the operation tables closed when
  // CloseOperationTables is true by then.
  class TRunEnd {
   public:
    TRunEnd(TQuenzInfoOperacionesForm& Form, const bool& CloseOperationTables)
        : FForm(Form), FCloseOperationTables(CloseOperationTables) {}
    ~TRunEnd();
    TRunEnd(const TRunEnd&) = delete;
    TRunEnd& operator=(const TRunEnd&) = delete;

   private:
    TQuenzInfoOperacionesForm& FForm;
    const bool& FCloseOperationTables;
  };
  // The "&Tipo" drop-down button over TipoInventario, its items' clicks
  // going to ItemsButtonClick; answers the bar's action of the button.
  QAction* AddKindButton(QToolBar* Bar);
  // The window's tool-bar images, by their index in the menu module's
  // 16 x 16 lists (search, exit and detail come from the base window).
  enum class TToolImage : int { Kind = 47, Delete = 39, ArchivedPeriod = 15, Spare = 27 };
  // A plain tool button of the bar.
  QToolButton* AddPlainButton(QToolBar* Bar, const char* Name, const char* Caption, const char* Hint,
                              TToolImage Image);
  // The caption and shared-mode part of ApplySearchRange; answers whether
  // the sales rules of the ranges apply.
  virtual bool ApplyCaption();
  // The user's "every user's documents" option of Kind's module.
  static bool ModuleSharesDocuments(int Kind);
  // Whether the "Moneda Nacional" item is checked.
  bool NationalCurrencyChecked() const;
  // A long move's step: false when the user asked to stop.
  bool LongMoveStep();
  void ScrollVScrollRelative(int Action);
  // Runs the delete or void with the progress panel, message 44 and the
  // reload.
  void RunDocumentAction(const std::function<int(const std::function<void(int, int)>&)>& Action);

  std::vector<std::unique_ptr<TNewControl>> FColumns;
  std::vector<TNewControl*> FColumnList;
  std::vector<std::unique_ptr<TTarvelTable>> FOwnedTables;
  // The table OpenLookupTable opened last while no column has taken it yet
  // (opened to tell whether it is empty): the next look-up column of the
  // same table and index takes it instead of opening another.
  struct TSpareLookup {
    TTarvelTable* Table = nullptr;
    std::string Name, Index;
  } FSpareLookup;
  QActionGroup *FKindGroup = nullptr, *FStatusGroup = nullptr, *FCurrencyGroup = nullptr;
  // Whether "Moneda Nacional" was clicked before (its warning shows once).
  bool FNationalCurrencyWarned = false;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // The picker protocol of the sales and purchases inquiries
  // (shell::IDocumentPicker): the caller's settings, and the chosen row.
  void ApplyPickerSettings(const shell::TDocumentPickerSettings& Settings);
  std::optional<shell::TPickedDocument> PickedRow() const;
  // The search indexes of the sales and purchases inquiries: 1
  // "FTI_KEYDOCUMENTO", 2 "FTI_KEYFECHA", 3 "FTI_KEYPERSONACONTACTO", 4
  // "FTI_KEYRESPONSABLE", any other the first searchable one.
  std::string DocumentSearchIndexName();
  // The tool bar's set-up of the kind items' captions (each from a main
  // menu item, Fallback when the menu lacks it; all unchecked) and of the
  // status and kind items from the caller's settings; "Transito" and
  // "Anuladas" show when TransitShown.
  struct TKindCaption {
    QAction* Item;
    const char* MenuItem;
    const char* Fallback;
  };
  void TakeKindCaptions(const std::vector<TKindCaption>& Captions);
  void SetUpChoiceItems(bool TransitShown);
  // The "<warehouses> Origen" column, when the warehouses menu item shows
  // and Sdepositos holds records.
  void AddSourceWarehouseColumn();
  // The search box shows for the index numbers 1 to Last.
  void ShowSearchBoxUpTo(int Last);
  bool FMoving = false, FMoveInput = false, FAsking = false;
  int FMoveSteps = 0;

  std::unique_ptr<Ui::TQuenzInfoOperacionesForm> operacionesUi;
};

}  // namespace tarvel::records
