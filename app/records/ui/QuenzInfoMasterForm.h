#pragma once
// TQuenzInfoMasterForm: what the item side's information windows (items,
// items of a category, warehouses, categories) share: the table groups
// opened only when they were closed (bank tables for the items windows,
// inventory tables, inventory configuration tables), a private table on
// the file of one data-module table, the screen layout with its detail
// menu, the opening and closing sequence, and the kept-picker protocol.
//
// RunInquiry(Instance, Show, Suffix, ignored):
//   1. the index selector is saved; each table group is opened when its
//      table is closed, remembering which were open;
//   2. without Show only the layout is loaded; the caller runs EndInquiry;
//   3. with Show the listed table is bound (BindListedTable), filtered by
//      FFilterText when not empty; no record gives standard message 9 and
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
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/RecordServices.h"

namespace tarvel::records {

class TQuenzInfoMasterForm : public TQuenzInquiryForm, public shell::IKeptPicker {
  Q_OBJECT
 public:
  explicit TQuenzInfoMasterForm(QWidget* owner);
  ~TQuenzInfoMasterForm() override;

  std::uint8_t FSavedIndex = 0;
  bool BancosOpenedHere = false, InventarioOpenedHere = false, ConfigOpenedHere = false;

  void RunInquiry(QObject* Instance, bool Show, const std::string& TitleSuffix, const std::string& Extra) override;
  void EndInquiry() override;

  // ---- IKeptPicker
  void SetHideDetails(bool Hide) override { HideDetailButton = Hide; }
  bool PrepareKept(const std::string& TitleSuffix) override;
  std::string ShowKept() override;

  // The menu item of the detail menu with Tag, nullptr when none.
  QAction* MenuItem(int Tag) const;

 protected:
  // ---- what each window gives
  virtual TTarvelTable* ModuleTable() = 0;
  virtual std::string ModuleFile() = 0;
  virtual bool ModuleFileSuffixed() { return false; }
  virtual TTarvelTable* ConfigTable() = 0;
  virtual int LayoutNumber() = 0;
  // Whether the layout file names carry the table-name suffix.
  virtual bool LayoutSuffixed() { return false; }
  virtual std::string CaptionText(const std::string& TitleSuffix) = 0;
  virtual bool UsesBanks() { return false; }
  // Binds Table (and MasterTable) for a run: by default a private table
  // on ModuleFile with the data-module table as the visibility table.
  virtual void BindListedTable();
  // After the layout loaded: the window's own menu captions and items.
  virtual void LayoutLoaded() {}
  // InitForm succeeded: fill and show modally.
  virtual void ShowList();

  void LoadLayout();
  // The chosen row's field Name (call within TChosenRecord).
  std::string Field(const char* Name) const;
  void BindTables(const std::string& TitleSuffix);
};

}  // namespace tarvel::records
