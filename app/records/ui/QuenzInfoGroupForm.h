#pragma once
// TQuenzInfoGroupForm: the information windows of the client, supplier and
// bank sides (clients, authorised persons, sellers, zones, cards, suppliers,
// bank accounts, bank concepts, beneficiaries) as one window driven by a
// row of the table ListWindowRows (QuenzInfoListRows.cpp): a private table
// on the file of one data-module table, the table groups opened only when
// they were closed, the screen layout with its detail menu, and the opening
// and closing sequence. The row gives the window its tables, layout,
// caption, statistics and detail actions; the window registry makes each
// row's window under the row's class name ("TQuenzInfoClientesForm" ...).
//
// RunInquiry(Instance, Show, Suffix, ignored):
//   1. the index selector is saved; the row's table group (and the
//      inventory's when the row uses it) is opened when its table is
//      closed, remembering which were open;
//   2. without Show only the layout is loaded (for GetFieldInfo) and the
//      caller runs EndInquiry later;
//   3. with Show the listed table is opened (filtered by FFilterText when
//      the row applies it), an empty range gives standard message 9 and
//      no window; otherwise the layout, InitForm, the first rows and the
//      modal run;
//   4. whatever happened: the table unfiltered and refreshed, EndInquiry
//      (own table closed, index selector and table groups restored).
//
// Detail actions run with the chosen row's record current in the listed
// table on the primary index; the list's index is put back afterwards. A
// Tag the row has no action for does nothing; a row without actions does
// not look the record up at all.
//
// A row with a ParentIndex (the authorised persons) lists the records of
// one parent key (FCodigoCliente) always on that index: a search text runs
// within the parent from the upper-cased text up to the character after
// its first one; without a parent the search range spans every parent.
// It has no index menu, and a choice reads the chosen record's description
// (ChosenCaption).
//
// Threads: main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/ui/QuenzInquiryForm.h"
#include "app/shell/ui/ClientWindows.h"

namespace tarvel::records {

class TQuenzInfoGroupForm;

// The table groups of one data module: the tables and their field
// configuration tables, each opened and closed as a whole.
struct TTableGroup {
  void (*Open)();
  void (*OpenConfig)();
  void (*Close)();
  void (*CloseConfig)();
};

// One entry of a list window's detail menu: the Tag of the layout's
// palette button and what it runs on the window (Sender: the menu item).
struct TListAction {
  int Tag;
  void (*Run)(TQuenzInfoGroupForm& Window, QObject* Sender);
};

// A detail menu item the window captions itself once its layout loaded.
struct TListCaption {
  int Tag;
  std::string (*Text)();
};

// What one list window is.
struct TListWindowRow {
  // The window registry's class name; the walker and the pictures use it.
  const char* ClassName;
  // The data file listed (a private table on it) and the data module's
  // table on it (the visibility table, also what says whether the table
  // group is open).
  const char* ModuleFile;
  TTarvelTable* (*ModuleTable)();
  // The field configuration table of the layout.
  TTarvelTable* (*ConfigTable)();
  int LayoutNumber;
  const TTableGroup* Group;
  // Whether the inventory's tables are opened too (when closed).
  bool UsesInventory;
  // Whether the opener's FFilterText applies to the listed table.
  bool AppliesFilter;
  // The caption before the opener's suffix.
  std::string (*Title)();
  // The statistics kind and the code field (also the text message's).
  const char* StatisticsType;
  const char* CodeField;
  // The statistics' column titles; "Estadistica" past the last one.
  // Each list may be left out of a row (empty: no statistics columns, no
  // detail actions, no captions set by the window).
  std::vector<const char*> StatisticsTitles{};
  std::vector<TListAction> Actions{};
  std::vector<TListCaption> Captions{};
  // The record form kind of "Visualizar Forma" (Tag 1500); none when null.
  const char* RecordKind = nullptr;
  // The text message's origin; negative: the window sends none.
  int SmsOrigin = -1;
  // Whether the statistics name the session's currency.
  bool CurrencyCaption = true;
  // The index of a list confined to one parent key.
  const char* ParentIndex = nullptr;
  // The record's description: the chosen caption of a ParentIndex row,
  // the movement history's caption.
  const char* CaptionField = nullptr;
};

// The rows, one per list window.
const std::vector<TListWindowRow>& ListWindowRows();
// The row of ClassName. REQUIRES: a row's class name (std::logic_error
// otherwise).
const TListWindowRow& ListWindowRow(std::string_view ClassName);

class TQuenzInfoGroupForm : public TQuenzInquiryForm, public shell::IAuthorisedPersonsWindow {
  Q_OBJECT
 public:
  TQuenzInfoGroupForm(QWidget* owner, const TListWindowRow& Row);
  ~TQuenzInfoGroupForm() override;

  const TListWindowRow& Row() const { return FRow; }
  // The class name the window registry makes this window under.
  const char* ClassName() const { return FRow.ClassName; }

  std::uint8_t SavedIndexNumber = 0;
  // Which table groups RunInquiry found closed (and EndInquiry closes).
  bool GroupOpenedHere = false, ConfigOpenedHere = false, InventarioOpenedHere = false;

  // The parent key of a ParentIndex row.
  std::string FCodigoCliente;
  // The chosen record's caption field (ParentIndex rows), empty when
  // nothing was chosen; read at the choice, so it is there after the
  // window closed.
  std::string FSelectedCaption;
  std::string GetSelectionCaption();

  // ---- IAuthorisedPersonsWindow
  void SetClientCode(const std::string& Code) override { FCodigoCliente = Code; }
  std::string ChosenCaption() override { return FSelectedCaption; }

  void RunInquiry(QObject* Instance, bool Show, const std::string& TitleSuffix, const std::string& Extra) override;
  void EndInquiry() override;
  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;
  std::uint8_t SmsRecipient(std::string& Code) override;
  std::string CurrencyCaption() override;
  std::string SelectionExtraText() override;
  void BusquedaButton1Click(QObject* Sender) override;
  void BuildIndexMenu() override;
  void IndexMenuClick(QAction* Item) override;
  std::string CurrentIndexName() override;

  // The caption title of a main-menu item ("C&lientes" gives "Clientes ",
  // upper-cased with Upper), Fallback's when the menu is not loaded.
  static std::string MenuTitle(const char* ItemName, const std::string& Fallback, bool Upper = false);

  // The menu item of the detail menu with Tag, nullptr when none.
  QAction* MenuItem(int Tag) const;
  // The chosen row's field Name (within a detail action).
  std::string Field(const char* Name) const;

 protected:
  void FormCreate() override;

 private:
  void OpenTableGroups();
  void CloseTableGroups();
  void LoadLayout();

  const TListWindowRow& FRow;
};

}  // namespace tarvel::records
