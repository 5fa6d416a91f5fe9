#pragma once
// TQuenzInfoForm: the base of every information window: the records of one
// table in configurable columns, owner-drawn rows fed from a small row
// buffer, incremental search on the current index, a word filter and an
// SQL text search (QuenzInfoSearch.cpp), an index menu, a detail menu and
// a selection the caller reads back. The window never edits a record.
//
// Picker protocol: create (owner = the caller); set WindowTitle, Table and
// usually MasterTable, optionally LayoutControls, MinColumnWidth, CodeMask,
// HideSearchBox, HideDetailButton, KeyFieldName, ReturnColumn; InitForm
// (false: no configured column, free the window); ReloadFromFirst(true) or
// RefreshList; ShowModal; read SelectedKey (empty: nothing chosen) and
// SelectedDescription, SelectedIndexName, ReturnColumn; free.
//
// Multiple pick (MultiplePick set before the run): Space or Ctrl+click
// marks and unmarks rows; choosing answers the marked keys joined by ","
// (the chosen row's key when none is marked).
//
// Failures: the program's exception handler stays in place while the
// window is open. Failures of filling, drawing, look-ups and scrolling are
// caught and dropped where they arise (the rows shown so far stay);
// actions run from the list (detail menu, descendants' buttons) run
// through RunHandler, so their exceptions reach the program-wide handler.
//
// Rows: only BufferRows (VisibleRows + 5) rows are formatted and kept;
// paging goes to a record number or continues from SavedBookmark, never
// reading the whole table.
//
// Threads: main thread only.

#include <QHeaderView>
#include <QIcon>
#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/records/core/SearchRules.h"
#include "app/records/ui/LoadModule.h"
#include "app/records/ui/NewControl.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "platform/ui/InfoHeader.h"
#include "platform/data/DataSet.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QToolButton;

namespace Ui {
class TQuenzInfoForm;
}

namespace tarvel {
class TTarvelTable;
class TTarvelQuery;
}  // namespace tarvel
namespace tarvel::shell {
class TSystemTablesUse;
}
namespace tarvel::ui {
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::records {

class TQuenzInfoForm;

// One cached look-up: table, display field, code and the text found.
struct TNodoBuffer {
  std::string TableName, DisplayField, Code, Result;
};

// The list's header control (owner-drawn sections, platform/ui).
using TInfoHeader = ui::TInfoHeader;

// The rows' painter: each row is drawn by the window from its row buffer.
class TInfoRowDelegate : public QStyledItemDelegate {
 public:
  explicit TInfoRowDelegate(TQuenzInfoForm* form);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TQuenzInfoForm* FForm;
};

class TQuenzInfoForm : public shell::TEForm, public shell::IInfoPicker {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 13;
  explicit TQuenzInfoForm(QWidget* owner);
  ~TQuenzInfoForm() override;

  // ---- settings (before InitForm)
  TTarvelTable* Table = nullptr;
  TTarvelTable* MasterTable = nullptr;
  const std::vector<TNewControl*>* LayoutControls = nullptr;
  // The layout LoadInfoLayout loaded (LayoutControls points into it).
  std::unique_ptr<TLoadModule> LayoutModule;
  std::string WindowTitle;
  int MinColumnWidth = 50;
  std::string CodeMask;
  std::string KeyFieldName;
  std::string PresetRange;
  std::string FilterExpression;
  std::string InitialIndexName;
  int ReturnColumn = 0;
  std::uint8_t ReloadOnSearch = 0;
  bool HideSearchBox = false;
  bool HideDetailButton = false;
  bool StartAtEnd = false;
  std::string StatisticsType;
  std::string StatisticsCodeField;
  bool MultiplePick = false;
  // A search text put into the search box before the first show, and a
  // mode value descendants read (the accounts picker passes 100).
  std::string InitialSearchText;
  int SearchMode = 0;

  // ---- results (SelectedKey() answers the key text of the chosen row)
  std::string FSelectedKey;
  std::string SelectedIndexName;
  std::string SelectedDescription;
  std::string SelectedExtra;

  // ---- state
  int VisibleRows = 16;
  int ColumnCount = 0;
  std::vector<int> ColumnX;
  std::vector<int> ColumnField;
  std::vector<int> IndexColumn;
  std::vector<int> IndexField;
  std::vector<std::vector<std::string>> RowTexts;  // plane 0: [row][cell]
  std::vector<std::string> RowKeys;                // plane 1 cell 0
  data::TBookmark SavedBookmark;
  int ResultMode = 0;
  bool SearchEnabled = false;
  bool FilterActive = false;
  std::string FilterText;
  bool ListLocked = false;
  std::vector<std::string> SqlFieldList;
  std::vector<TNodoBuffer> LookupCache;
  // The chosen row's key column texts (ChosenRowDescription), set when a
  // record service needs them.
  std::string RowDescription;
  std::vector<double> StatisticsBuffer = std::vector<double>(3 * 17 * 21);
  bool SearchRequested = false;
  std::string HistoryPeriodText;
  int RecordCountAtShow = 0;
  bool NoSearchIndex = false;
  bool TwoKeyColumns = false;
  std::set<std::string> MarkedKeys;
  std::vector<std::string> MarkedOrder;  // the marked keys in marking order
  // Whether the word filter showed its progress panel, how many records it
  // judged in the last word search, and the statement of the last SQL
  // search (for the tests and the status of descendants).
  bool ProgressShown = false;
  int WordFilterCalls = 0;
  std::string LastSqlStatement;

  // ---- components (names real)
  TInfoHeader* Titulos = nullptr;
  QListWidget* ListItems = nullptr;
  QLabel* PanelHint = nullptr;
  QFrame* PanelProgress = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* LabelUpdate = nullptr;
  QMenu* MenuButtom = nullptr;
  QMenu* ToolMenu = nullptr;
  ui::TTimer* TimerPanel = nullptr;
  std::unique_ptr<TTarvelQuery> k7Query;
  QToolButton* SalirButton = nullptr;
  QToolButton* DetalleButton = nullptr;
  QToolButton* BusquedaButton = nullptr;

  // ---- IInfoPicker
  void SetMinColumnWidth(int Width) override { MinColumnWidth = Width; }
  void SetTitle(const std::string& Title) override { WindowTitle = Title; }
  void SetTables(TTarvelTable* Browse, TTarvelTable* Master) override {
    Table = Browse;
    MasterTable = Master;
  }
  void InitForm() override { InitForm(this); }
  void ReloadFromFirst() override { ReloadFromFirst(true); }
  std::string SelectedKey() const override { return FSelectedKey; }
  void SetSearchMode(int Mode) override { SearchMode = Mode; }
  void SetCodeMask(const std::string& Mask) override { CodeMask = Mask; }
  void SetInitialSearchText(const std::string& Text) override { InitialSearchText = Text; }
  void SetMultiplePick(bool Multiple) override { MultiplePick = Multiple; }
  void SetReturnColumn(int Column) override { ReturnColumn = Column; }
  void SetHideDetails(bool Hide) override { HideDetailButton = Hide; }
  int ReturnedColumn() const override { return ReturnColumn; }
  std::string SelectedText() const override { return SelectedDescription; }

  // ---- public operations
  bool InitForm(QWidget* AForm);
  void ReloadFromFirst(bool Flag);
  void RefreshList();
  std::string GetFieldInfo(const std::string& FieldName, int Kind);
  bool HasToolItem(int Tag) const;
  void UpdateScrollBar();
  void ShowProgressPanel(bool Show);
  void UpdateHintPanel(bool Show);
  int ShownCount() const { return FShownCount; }
  void FillPlaceholders(bool Clear, bool Enable);
  void MoveIndexColumnFirst(int OldNumber);
  void RunSqlSearch();
  void FillRowsFromQuery();
  int FirstSearchableIndex();
  // The filter handler of the word filter.
  void WordFilterRecord(data::TDataSet* DataSet, bool& Accept);
  // Draws row Row into Rect (the list's owner drawing).
  void ListItemsDrawItem(QPainter& Painter, int Row, const QRect& Rect, bool Selected);
  // Chooses the selected row (double-click, Enter).
  void ListItemsDblClick();
  // Program-wide index selector shared by every information window.
  static std::uint8_t& CurrentIndexNumber();
  static std::uint8_t& PreviousIndexNumber();
  static int& BufferRows();

  // ---- record services of the descendants (QuenzInfoServices.cpp)
  // The statistics window (registered as "TQuenzEstad") for the chosen
  // record: LoadStatistics, then the currency caption, Mode, RowDescription
  // as title, LastColumn (at most 20), the titles StatisticsColumnTitle
  // (0..LastColumn) and the first LastColumn + 1 values of each of the
  // 3 x 17 rows of StatisticsBuffer; shown modally, nothing copied back.
  void ShowStatistics(const shell::TStatisticsRequest& Request);
  // The texts of the key columns (one or two) of the row the list's cursor
  // is on, each trimmed and followed by a blank; empty without a record row.
  std::string ChosenRowDescription() const;
  // Switches the operation tables to an archived period the period chooser
  // ("TQuenzActiveMesesForm") gives ("HIST_" tables in its folder), or back
  // to current data when none is chosen while a period is active; then
  // clears the search box and runs the search.
  void SelectHistoryPeriod(QObject* Button);
  // The chosen record's phones ("F" + Letter + "_MSGTEXTO" 1..5) as the
  // outbox's phone list; empty (after a message) when the text-message
  // service is off or the record has no phone.
  std::string SmsPhoneList(const std::string& Letter);
  // The outbox ("Tk7MensajesEnviosForm") for a non-empty PhoneList, with
  // the recipient code and origin SmsRecipient gives.
  void OpenSmsOutbox(const std::string& PhoneList);
  // Adds to Form's ToolMenu the item "Visualizar Forma" (Tag 1500), whose
  // click goes to Form's ItemsButtonClick.
  static void AddShowRecordItem(TQuenzInfoForm* Form);
  // The record form loader for Kind ("9" clients, "A" suppliers, "B"
  // items) and Key, modally.
  void ShowRecordForm(const std::string& Kind, const std::string& Key);

  // ---- virtual operations, in slot order
  virtual int ExtraColumnCount() { return 0; }
  virtual std::string ExtraColumnText(data::TDataSet* DataSet, int Code) { return {}; }
  // Title and width of extra column Code (0-based; width at least
  // MinColumnWidth).
  virtual std::string ExtraColumnTitle(int Code) { return {}; }
  virtual int ExtraColumnWidth(int Code) { return MinColumnWidth; }
  virtual void SetBufferRows(int Rows);
  virtual void ResetSearchWhenAllFit();

  // ---- dynamic hooks, in index order
  virtual void BusquedaButton1Click(QObject* Sender);
  virtual void SalirButtonClick(QObject* Sender) { Close(); }
  virtual void SalirDetalleButtonClick(QObject* Sender);
  virtual void ItemsButtonClick(QObject* Sender) {}
  virtual void ItemsDetalleButtonClick(QObject* Sender);
  virtual std::string IndexFieldName(const std::string& Fields) { return Fields; }
  virtual bool IsColumnField(int FieldNumber, const std::string& IndexKeyField);
  virtual std::string StatisticsColumnTitle(int Column) { return {}; }
  // Whether the statistics' quantity columns are whole numbers.
  virtual bool StatisticsWholeQuantities() { return false; }
  virtual std::string MapIndexName(const std::string& Name) { return Name; }
  virtual std::string PlainCellText(const std::string& Value, data::TField* Field) { return Value; }
  virtual std::string LookupSuffix(data::TField* Field) { return {}; }
  virtual std::string SelectionExtraText() { return {}; }
  virtual std::string CurrencyCaption();
  virtual std::string CurrentIndexName();
  virtual std::uint8_t SmsRecipient(std::string& Code);
  virtual void FillRows(bool Flag, int First);
  virtual void IndexMenuClick(QAction* Item);
  virtual void BuildIndexMenu();
  virtual void LoadStatistics();
  virtual void RunInquiry(QObject* Instance, bool Show, const std::string& TitleSuffix, const std::string& Extra);
  virtual void EndInquiry();
  virtual void AddToolButtons(QWidget* Owner, QToolBar* Bar, int Mode) {}
  virtual void RowFetched(int Row) {}
  virtual void ApplySearchRange();
  virtual void SetToolbarImages();
  virtual void HistoryActivated() {}
  virtual void HistoryDeactivated() {}
  virtual void GoToLastPage();
  virtual void RunSearch(QObject* Sender, bool Reload);
  virtual void BuildHeaders(QWidget* AForm, int& Budget, int MaxWidth);
  virtual void ApplyPresetRange();

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  void FormKeyDown(int& Key, ui::TShiftState Shift) override;
  // Enter in the search box or the list is the window's own (a search, a
  // choice), never a move to the next control.
  bool DialogKey(int Key, ui::TShiftState Shift) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  // Builds the tool bar (once, at the first show; Mode 1 list, 0 detail).
  void BuildToolbar(QWidget* Owner, QToolBar* Bar, int Mode);

 public:
  // Enter in the search box (a text not yet in the history is added and
  // searched).
  void TextSearchKeyPress();

 protected:
  // ---- what the information windows share (QuenzInfoLayout.cpp)

  // Loads screen layout FormNumber of the listed table for Window (this
  // window when null): the per-user file of the session's user, else the
  // general one, from the forms folder (Suffix as ChooseLayoutFile takes
  // it), with ConfigTable as the field configuration table. The enabled
  // palette buttons become ToolMenu items with their Tags; LayoutControls
  // points to the loaded controls (null when the file does not exist). A
  // failure shows standard message 34 and leaves no layout.
  void LoadInfoLayout(int FormNumber, TTarvelTable* ConfigTable, const std::string& Suffix, QWidget* Window = nullptr);
  // Unloads it (EndInquiry's step).
  void UnloadInfoLayout();

  // The record of the chosen row made current on the primary index, for a
  // detail action; SelectedIndexName takes the index in force, which is
  // put back when this goes.
  class TChosenRecord {
   public:
    explicit TChosenRecord(TQuenzInfoForm& Form);
    ~TChosenRecord();
    TChosenRecord(const TChosenRecord&) = delete;
    TChosenRecord& operator=(const TChosenRecord&) = delete;
    // Whether a row was chosen and its key found.
    bool Found() const { return FFound; }

   private:
    TTarvelTable* FTable = nullptr;
    std::string FIndex;
    bool FFound = false;
  };

  // Lays the bars, the list and the status bar over the window; runs at
  // creation and after InitForm. A descendant with bands of its own
  // calls this first and then places them.
  virtual void Relayout();

  // The text of column Column for Source's current record (the table, or
  // the SQL result, whose fields are the table's in the same order).
  std::string CellText(int Column, data::TDataSet* Source);

  void ScrollVScroll(int Action);
  void TimerPanelTimer();
  void ListItemsClick();
  void ListItemsEnter();
  void ListItemsExit();
  void TitulosSectionTrack(int Section, int OldWidth, int NewWidth);
  void StatusBarRefresh();

 private:
  // A click in the search box (as Enter there).
  void TextSearchDblClick();
  // The system tables this window reads, open while it is shown (they are
  // closed after the log-in).
  std::unique_ptr<shell::TSystemTablesUse> FSystemTables;
  friend class TInfoRowDelegate;
  int ColumnWidth(QWidget* AForm, data::TField* Field, int Size);
  std::string TextCellText(data::TField* Field, const std::string& Value);
  std::string LookupText(const TNewControl& Entry, const std::string& Value, data::TField* Field);
  const TNewControl* LayoutEntry(const std::string& FieldName) const;
  void ApplyLayoutTitle(data::TField* Field, const std::string& IndexKeyField);
  void SelectListRow(int Row);
  void FocusList();
  void GoToRecordAndFill(int RecordNumber, bool Next);
  void ScrollKeyTable(int Key);
  void ScrollKeyResult(int Key);
  void EndScan();
  void SelectInitialIndex();
  void ToggleMark(int Row);
  bool ScanStopRequested();
  bool SearchBoxFocused() const;
  int CountVisibleFields() const;
  int ListRowCount() const;
  std::vector<TLayoutControl> LayoutDescriptions() const;

  TWordFilter FWordFilter;
  QIcon SalirIcon, SearchIcon, DetailIcon;
  int FShownCount = 0;
  double FTotalWidth = 0;
  bool FFirstShow = true;
  bool FScanning = false;
  bool FScanStop = false;
  bool FSqlFailed = false;
  std::vector<TLayoutControl> FLayoutCache;
  bool FLayoutCached = false;
  int FProgressCalls = 0;
  bool FToolbarBuilt = false;

 protected:
  std::unique_ptr<Ui::TQuenzInfoForm> ui;
};

}  // namespace tarvel::records
