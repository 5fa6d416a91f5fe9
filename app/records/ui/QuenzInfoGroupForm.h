#pragma once
// TQuenzInfoGroupForm: what the client side's information windows (clients,
// authorised persons, sellers, zones, cards) share: a private table on the
// file of one data-module table, the table groups opened only when they
// were closed, the screen layout with its detail menu, and the opening and
// closing sequence; each window gives its tables, layout, caption and
// detail actions.
//
// RunInquiry(Instance, Show, Suffix, ignored):
//   1. the index selector is saved; each table group the window uses is
//      opened when its table is closed, remembering which were open;
//   2. without Show only the layout is loaded (for GetFieldInfo) and the
//      caller runs EndInquiry later;
//   3. with Show the listed table is opened (filtered by FilterText when
//      the window applies it), an empty range gives standard message 9 and
//      no window; otherwise the layout, InitForm, the first rows and the
//      modal run;
//   4. whatever happened: the table unfiltered and refreshed, EndInquiry
//      (own table closed, index selector and table groups restored).
//
// Threads: main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "app/records/ui/QuenzInquiryForm.h"
#include "app/shell/ui/ClientWindows.h"

namespace tarvel::records {

class TQuenzInfoGroupForm : public TQuenzInquiryForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoGroupForm(QWidget* owner);
  ~TQuenzInfoGroupForm() override;

  std::uint8_t SavedIndexNumber = 0;
  // Which table groups RunInquiry found closed (and EndInquiry closes).
  bool ClientesOpenedHere = false, ConfigOpenedHere = false, InventarioOpenedHere = false;

  void RunInquiry(QObject* Instance, bool Show, const std::string& TitleSuffix, const std::string& Extra) override;
  void EndInquiry() override;

  // The caption title of a main-menu item ("C&lientes" gives "Clientes ",
  // upper-cased with Upper), Fallback's when the menu is not loaded.
  static std::string MenuTitle(const char* ItemName, const std::string& Fallback, bool Upper = false);

 protected:
  // ---- what each window gives
  // The data-module table whose file is listed (also the visibility table).
  virtual TTarvelTable* ModuleTable() = 0;
  virtual std::string ModuleFile() = 0;
  virtual TTarvelTable* ConfigTable() = 0;
  virtual int LayoutNumber() = 0;
  virtual std::string CaptionText(const std::string& TitleSuffix) = 0;
  virtual bool UsesInventory() { return false; }
  // Opens the table groups the window uses when their tables are closed,
  // remembering which it opened; CloseTableGroups closes those again. The
  // client side's groups (clients, their configuration, the inventory when
  // UsesInventory) unless a window has others.
  virtual void OpenTableGroups();
  virtual void CloseTableGroups();
  // Whether FFilterText applies to the listed table.
  virtual bool AppliesFilter() { return true; }
  // After the layout loaded: the window's own menu captions and items.
  virtual void LayoutLoaded() {}
  // Between opening the listed table and counting it (the authorised
  // persons' range).
  virtual void PrepareListedTable() {}
  // InitForm succeeded: fill and show modally.
  virtual void ShowList();

  void LoadLayout();
  // The menu item of the detail menu with Tag, nullptr when none.
  QAction* MenuItem(int Tag) const;
  // The chosen row's field Name (call within TChosenRecord).
  std::string Field(const char* Name) const;
  // The client and supplier report window on the chosen record's
  // statement (Entity 1 for a client, 0 for a supplier).
  void ShowStatementReport(int Entity, const std::string& Code);
  // The chosen record's prompt-payment discount scale (its field Field),
  // read only, under HelpContext.
  void ShowDiscountScale(int HelpContext, const char* Field);
};

}  // namespace tarvel::records
