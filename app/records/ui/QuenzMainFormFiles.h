#pragma once
// TQuenzMainFormFiles: the base of the master-record editors. One record of
// a master table at a time, with a tool bar, a history of visited records
// and a menu bar; the fields, labels, pictures and extra buttons are not in
// the window resource but built when the window opens from the user's
// screen layout file and the table's field configuration table.
//
// Life cycle:
//   1. TForm::Create<T>(owner): the resource is loaded, FormCreate runs
//      (ControlList and KeyHistory made, TimerLoad's interval set, the image
//      map's entries 0..8 set to 0..8). A descendant's FormCreate then
//      binds MainTable, SourceTable, ConfigTable (open), FixedTable, names
//      LayoutFileName, CodeField ... and fills the image lists.
//   2. BuildForm (once, before ShowModal): reads the layout (with the load
//      watchdog on TimerLoad), checks the required fields, sets the tab
//      order, resets the tool bar and builds the menus.
//   3. ShowModal; the record cycle (QuenzMainFormFilesRecord.cpp) runs from
//      the tool bar and the menus.
//   4. FormClose / FormDestroy: tables closed, every TNewControl disposed.
//
// Building (QuenzMainFormFiles.cpp / QuenzMainFormFilesBuild.cpp):
// - Containers: "TScrollBox" and "TPageControl" lines make a container
//   filling the client area (between the tool bars and the status bar); it
//   becomes TopContainer. "TTabSheet" lines add a page to the current page
//   control. Until a layout makes one, TopContainer is the resource's
//   ScrollBox1. A page control lies inside the topmost scroll box and fills
//   it; each scroll box scrolls over at least its controls and pages, so a
//   window made smaller than its form (a small screen) scrolls to every
//   field, and a field taking the focus is scrolled into view.
// - Every other control line makes one control (kind by class; kind 11
//   when the field has a look-up) whose parent is the last component named
//   by value 7 (a scroll box's content, a page, a group box ...), else
//   TopContainer. Every control is named by value 8, visible, and (but for
//   rotated labels) disabled until the record cycle enables it.
// - Text, number and date edits carry an attached label (AttachedLabel);
//   choice lists and look-ups get a plain label from their "C" line. "A" and
//   "B" offsets stay in force for later "C" lines.
// - Shadows: a grey TShape named control name + "A" 3 pixels below right.
// - Hyperlinks: a text edit with a label whose text holds "WWW." (any
//   capitalisation) or both "@" and "." turns its label into a link; a click
//   opens "http://" or "mailto:" + the text in lower case through
//   ui::ShellOpen (the desktop's opener, never a shell command).
// - Tool bar (section 4): "Salir" on the right, then the layout's buttons
//   numbered from the image count - 2 down; the standard buttons 0..8 run
//   StandardButton1Click, the others DetailButtonClick. Menus "&Archivo" and
//   "&Detalle" mirror the buttons, captions with accelerators
//   (AcceleratorRules.h).
//
// Failures while building: an exception in a line ends the build with
// DebugMessages "<caption> : n" (2 sections 0..3, 1 tool bar, 0 a look-up
// default, 7 the description flags); an unregistered class shows standard
// message 10 and the line makes nothing; a required field the layout lacks
// shows the warning and hides the window.
//
// Threads: main thread only.

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QVariant>
#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/records/core/LayoutReader.h"
#include "app/records/ui/EditorControls.h"
#include "app/records/ui/NewControl.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/RecordServices.h"

class QAction;
class QLabel;
class QListWidget;

namespace Ui {
class TQuenzMainFormFiles;
}

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::data {
class TVariant;
}
namespace tarvel::shell {
class TSystemTablesUse;
class TMainMenu;
class TMenuItem;
}  // namespace tarvel::shell
namespace tarvel::ui {
class TEntryController;
class TImage;
class TPageControl;
class TScrollBox;
class TTabSheet;
class TTimer;
class TwwDBLookupCombo;
struct TMsg;
}  // namespace tarvel::ui

namespace tarvel::records {

class TQuenzInfoForm;

// The label attached to a text, number or date edit: placed at the
// control's Left + OffsetX and Top + OffsetY - the label's height, and kept
// there when the control moves.
struct TAttachedLabel {
  QPointer<QLabel> Label;
  int OffsetX = 0;
  int OffsetY = 0;
};

class TQuenzMainFormFiles : public shell::TEForm {
  Q_OBJECT

 public:
  // Program constants.
  static constexpr int kInactivityInterval = 300000;  // ms, TimerLoad
  static constexpr int kLabelGap = 1;                  // horizontal label gap
  static constexpr int kLabelOffsetY = 15;             // vertical label offset
  static constexpr int kShadowOffset = 3;
  static constexpr const char* kButtonMask = "000011110";
  static constexpr int kStatisticsSize = 3 * 17 * 21;

  explicit TQuenzMainFormFiles(QWidget* owner);
  ~TQuenzMainFormFiles() override;

  // ---- settings (a descendant's FormCreate, before BuildForm)
  std::unique_ptr<TTarvelTable> MainTable;  // the edited table, owned
  TTarvelTable* SourceTable = nullptr;      // the data module's table of the master
  TTarvelTable* ConfigTable = nullptr;      // field configuration table, open
  TTarvelTable* FixedTable = nullptr;
  bool UseFixedTable = false;
  std::string LayoutFileName;  // path text
  std::string CodeField;
  std::string CodeIndexName;
  std::string ImageKeyField;
  std::string ImageFolder;
  std::string ModuleCode;
  // The record-kind character of the record's statistics block in the
  // fixed-data table (empty: the record keeps none).
  std::string StatisticsType;
  bool SingleRecordMode = false;
  std::array<int, 256> ImageMap{};  // image index of each button number

  // ---- build state
  std::vector<TNewControl*> ControlList;  // in creation order, owned
  QPointer<QWidget> TopContainer;
  QPointer<QWidget> CurrentContainer;
  QPointer<ui::TTabSheet> CurrentTabSheet;
  QPointer<QWidget> CurrentControl;  // the control property lines act on
  QPointer<QWidget> CurrentPicturePanel;
  struct TLabelInfo {
    int OffsetX = 0;
    int OffsetY = 0;
    bool Visible = false;
  } LabelInfo;                      // scratch label settings, line to line
  QFont CurrentFont;                // the font the last "41" line took
  TLayoutValues CurrentValues;      // values of the current control line
  TLookupSettings CurrentLookup;    // look-up settings of the current field
  std::int32_t CurrentKind = ckNone;
  int GeneratedCount = 0;
  bool ShadowsOn = false;
  int ToolButtonsWidth = 0;  // running width of the tool-bar buttons
  bool SaveAllowed = false;  // the save button is visible
  TTarvelTable* LookupTable = nullptr;  // the look-up table opened last
  QListWidget* KeyHistory = nullptr;    // hidden: keys of the record history
  std::vector<double> Statistics = std::vector<double>(kStatisticsSize);

  // ---- record-cycle state
  std::uint8_t EditState = 0;  // 0 browse, 1 include, 2 edit, 3 delete
  bool RecordLocated = false;
  bool HistoryUpdating = false;
  bool PickerOpen = false;
  bool WatchInactivity = true;
  std::string RecordDescription;
  std::vector<std::uint8_t> FixedBuffer;

  // ---- components of the resource
  std::unique_ptr<shell::TMainMenu> LocalMenu;
  shell::TMenuItem* MenuArchivos = nullptr;
  shell::TMenuItem* MenuDetalles = nullptr;
  ui::TTimer* TimerLoad = nullptr;
  ui::TEntryController* OC1 = nullptr;
  std::vector<QIcon> NormalImages, HotImages, DisabledImages;  // 20 x 20

  // ---- building (QuenzMainFormFiles.cpp)
  // The first record of ControlList with that field name, or nullptr.
  TNewControl* FindNewControl(const std::string& FieldName) const;
  // Adds to Target Source's images at the image map's entries 0..Count.
  void FillImageList(const std::vector<QIcon>& Source, int Count, std::vector<QIcon>& Target) const;
  // The label attached to a text, number or date edit (nullptr: none).
  QLabel* AttachedLabel(QWidget* Control) const;
  // The tool bar's buttons (dividers included), left to right.
  std::vector<TToolButton*> ToolButtons() const;
  // The first tool-bar button (not a divider) with Tag Number; nullptr none.
  TToolButton* ToolButtonByTag(int Number) const;
  // A tool-bar button's visibility (the tool bar holds it).
  bool ToolButtonVisible(TToolButton* Button) const;
  void SetToolButtonVisible(TToolButton* Button, bool Visible);
  // The "&Archivo" item with Tag Number (nullptr: none).
  shell::TMenuItem* ArchivoItem(int Number) const;
  // Passes to the base form only when Force is true.
  void ApplyKeyBindings(bool Reset, bool Force, int FormTag) override;

  // ---- virtual hooks, in slot order (after the base form's)
  virtual bool OkAllowDelete(bool Flag) { return true; }                     // 1
  virtual bool OkIncluir() { return true; }                                  // 2
  virtual void DetailButtonClick(QObject* Sender);                           // 3 abstract
  virtual void CurrencyCaption(std::string& Text);                           // 4
  virtual bool PickRecord();                                                 // 5
  virtual void SetLookupDatabase(TTarvelTable* Table);                       // 6
  virtual bool CanEditField(TNewControl* Record) { return true; }            // 7
  virtual bool CanEnableField(TNewControl* Record) { return true; }          // 8
  virtual void StatisticsColumnTitle(int Index, std::string& Text) { Text = "Estadisticas"; }  // 9
  virtual void ButtonCaption(int Number, const std::string& Hint, std::string& Caption) {   // 10
    Caption = Hint;
  }
  virtual bool AutoCode() { return false; }                                  // 11
  virtual void TranslateItem(const std::string& Item, const std::string& ControlName,      // 12
                             std::string& Text) {
    Text = Item;
  }
  virtual bool LocateCode(const std::string& Text);                          // 13
  virtual bool BeforeDelete(bool Flag) { return true; }                      // 14
  virtual bool ButtonVisible(int Mode, char Value, int Number) { return Mode != 0; }  // 15
  virtual bool AfterSave(int A, int B, int C, int D) { return true; }        // 16
  virtual void ImageSubfolder(std::string& Text) { Text.clear(); }           // 17
  virtual void StatisticsExtra(std::string& Text) { Text.clear(); }          // 18
  virtual bool StatisticsEditable() { return true; }                         // 19
  virtual void Reserved20();                                                 // 20 abstract, not called
  virtual bool AcceptLayoutItems(QWidget* Control, const std::string& FieldName) { return true; }  // 21
  virtual void StoreItem(int Index, const std::string& FieldName, data::TVariant& Value,   // 22
                         const std::string& Text);
  virtual int ItemOfValue(QWidget* Control, const std::string& FieldName);   // 23
  virtual bool ValidateRecord() { return true; }                             // 24
  virtual void SaveExtraFields() {}                                          // 25
  virtual void ShowStatistics(const shell::TStatisticsRequest& Request);    // 26
  virtual void AddPickerItems();                                             // 27
  virtual void AddToHistory(const std::string& Key, const std::string& Display);  // 28
  virtual void BuildForm();                                                  // 29
  virtual void SaveRecord();                                                 // 30
  virtual void EditRecord();                                                 // 31
  virtual void CancelEdit(int Mode, bool& CanClose);                         // 32
  virtual void DeleteRecord();                                               // 33
  virtual void ShowRecord(bool ImportMode, int Spare);                       // 34
  virtual void StoreRecord();                                                // 35
  virtual void BeforeInclude() {}                                            // 36
  virtual void AfterPost() {}                                                // 37
  virtual void ClearStatistics();                                            // 38
  virtual void LookupDefaultRestored(TNewControl* Record) {}                 // 39
  virtual void DeletingRecord() {}                                           // 40
  virtual void AfterStore() {}                                               // 41
  virtual void PrintRecord();                                                // 42
  virtual void StatisticsHeader(const std::string& Text) {}                  // 43
  // Whether the statistics' quantity columns are whole numbers.
  virtual bool StatisticsWholeQuantities() { return false; }

  // The statistics matrix from and to the record's statistics block (the
  // BLOB FX_ESTADISTICA of the fixed-data record (StatisticsType, code));
  // nothing without a statistics type or a code field.
  void LoadStatisticsBlock();
  void StoreStatisticsBlock();

  // CancelEdit with a CanClose nobody reads.
  void CancelEdit(int Mode) {
    bool canClose = true;
    CancelEdit(Mode, canClose);
  }

  // ---- record cycle (QuenzMainFormFilesRecord.cpp)
  void Navigate(int Direction);  // 0 previous, 1 next
  void StartInclude();
  bool LockForEdit();  // true: gave up
  void ResetControls(bool Enable, bool Restore);
  void ResetToolBar();
  void EnableDetailMenu(bool Enable, bool ByFlag);
  void EnableHelpButtons(bool Enable);
  // The "&Archivo" item with Button's Tag takes its enabled state (and
  // Caption when not empty).
  void SyncMenuItem(TToolButton* Button, const std::string& Caption);
  bool HasChanges();
  bool CheckDuplicateCode();
  void LimitValues();
  void StartNetTimer();
  void StopNetTimer();
  bool Rights(int Op);  // 0 include, 12 edit, 24 delete
  // The statistics window's program-wide variable and the picker's.
  static QPointer<ui::TForm>& StatisticsWindow();
  static QPointer<TQuenzInfoForm>& PickerWindow();

  // ---- published event handlers
  void StandardButton1Click(QObject* Sender);
  void ToolButtonClose(QObject* Sender);
  void TimerLoadTimer();
  void NetTimerTimer();
  void Url_UsersChange();
  // The inactivity watch's hook on the application's messages.
  void ApplicationMessage(const ui::TMsg& Msg, bool& Handled);
  // The code field's exit: the duplicate check while including.
  void CodeFieldExit(QObject* Sender);
  // Handlers given to the generated controls (QuenzMainFormFiles.cpp).
  void wwDBLookupCombo1DropDown(QObject* Sender);
  void wwDBLookupCombo1CloseUp(QObject* Sender);
  void wwDBLookupCombo1NotInList(QObject* Sender, const QString& Text, bool& Accept);
  void wwDBLookupCombo1Exit(QObject* Sender);
  void wwDBComboBox1Exit(QObject* Sender);
  void Memo1Enter(QObject* Sender);
  // The hyperlink check of a text edit's OnChange.
  void HyperlinkCheck(QObject* Sender);
  // The picture panel's double click: the picture editor.
  void ImagerDblClick(QObject* Sender);

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormCloseQuery(bool& CanClose) override;
  void FormClose(ui::TCloseAction& Action) override;
  void FormDestroy() override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  // ---- the build's steps (QuenzMainFormFiles.cpp)
  void ReadLayoutFile();
  void CheckRequiredFields();
  void SetTabOrder();
  void BuildMenus();
  // Lays the bars, the status bar and the client-aligned containers; runs
  // on every resize and after the layout is built. A descendant with bands
  // of its own calls this first and then places them.
  virtual void Relayout();

 private:
  // The system tables this window reads, open while it is shown (they are
  // closed after the log-in).
  std::unique_ptr<shell::TSystemTablesUse> FSystemTables;
  void ReadSectionLine(const std::vector<std::string>& Lines, std::size_t& Next, int Section, bool Creating);
  void HandleControlLine(const TLayoutLine& Line, bool Creating);
  void HandlePropertyLine(const TLayoutLine& Line, const std::vector<std::string>& Lines, std::size_t& Next);
  void SetWindowProperty(const std::string& Name, const QVariant& Value);
  void ReadElements(const std::vector<std::string>& Lines, std::size_t& Next);
  QWidget* CreateControl(QWidget* Parent, const TControlLine& Line);
  QWidget* FindParent(const std::string& Name) const;
  void MakeShadow(QWidget* Control);
  void MakeAttachedLabel(QWidget* Control);
  void PlaceAttachedLabel(QWidget* Control);
  bool OpenLookupTable(const TLookupSettings& Lookup);  // true: empty
  void KeepDefaultText(TNewControl& Record);
  std::string LookupDefaultText(ui::TwwDBLookupCombo& Combo, const std::string& FieldName);
  void ReadToolBar(const std::vector<std::string>& Lines, std::size_t First);
  TToolButton* InsertToolButton(bool Divider);
  TNewControl* CurrentRecord() const;
  // Opens a hyperlink label's address; false when the label is no link.
  bool OpenLink(QLabel* Label);
  // The client-aligned scroll box on top (the last one made).
  ui::TScrollBox* TopScrollBox() const;
  // Each scroll box's ranges grow to hold its controls and pages.
  void FitScrollBoxes();
  // The pages of a scroll box take its content's size.
  void PlaceScrolledPages(QWidget* Content);

  // ---- record cycle helpers (QuenzMainFormFilesRecord.cpp)
  // The pictures' folder (path text, ending in "\") and the record's key.
  std::string PictureFolder();
  std::string PictureKey();
  void LoadPictureFile(TNewControl& Record, ui::TImage& Image);
  // Writes a changed picture to its file (".BMP", or ".JPG" for a JPEG);
  // an emptied picture deletes both files.
  void SavePictureFile(TNewControl& Record, ui::TImage& Image);
  void DeletePictureFiles();
  // The duplicate search of the code field: warns, clears and focuses the
  // control when Text is already a record's code.
  bool CodeExists(TNewControl& Record, const std::string& Text);
  void FocusFirstField();

  TLayoutEnvironment FEnvironment;
  std::string FCurrentName;  // the control name of sections 0 and 1
  std::vector<QPointer<QWidget>> FClientAligned;  // containers filling the client area
  std::vector<QPointer<QWidget>> FScrolledPages;  // page controls filling a scroll box's content
  std::vector<QPointer<QObject>> FGenerated;      // components made by the build, in order
  std::map<QWidget*, TAttachedLabel> FAttachedLabels;
  std::map<QWidget*, QPointer<QLabel>> FChoiceLabels;  // labels of "C" lines of kinds 4 and 11
  std::map<QObject*, std::function<void()>> FExitHandlers;
  std::map<QObject*, std::function<void()>> FEnterHandlers;
  std::map<QObject*, std::function<void()>> FButtonHandlers;  // tool-bar buttons and their menu items
  std::map<QLabel*, QString> FLinkTargets;
  std::map<TToolButton*, QPointer<QAction>> FButtonActions;  // the tool bar's holder of each button  // hyperlink labels and their addresses
  std::vector<std::unique_ptr<TTarvelTable>> FLookupTables;
  int FCurrentFontColor = 0;
  bool FFontTaken = false;
  bool FBuilt = false;

 protected:
  std::unique_ptr<Ui::TQuenzMainFormFiles> ui;
};

}  // namespace tarvel::records
