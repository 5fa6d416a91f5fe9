#pragma once
// The lists the inventory report windows pick categories, items and
// warehouses from, and read layout captions of: an information window over
// the inventory module's table with the user's screen layout of that table
// (categories layout 0, items 1, warehouses 2). Protocol as every
// information window's (app/shell/ui/ClientWindows.h IInquiryWindow):
// OpenInquiry(false, "") then FieldTitle as often as needed, CloseInquiry;
// or OpenInquiry(true, "") and ChosenKey (standard message 9 and no window
// for an empty table).
//
// The inventory tables and their configuration tables are opened when they
// were closed and closed again by CloseInquiry.
//
// Threads: main thread only.

#include <QString>
#include <string>

#include "app/reports/ui/ReportText.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/ui/EForm.h"

namespace tarvel::reports {

// Texts and tables the inventory report windows share.
// The title of a main-menu item's caption (Fallback's when the menu is not
// loaded), and of a control's caption.
std::string MenuTitleOf(const char* ItemName, const std::string& Fallback);
std::string CaptionTitle(const QString& Caption);
// Whether the data table Base (or the history table, suffixed) has a record.
bool TableHasRecords(const std::string& Base, bool History = false);

// Whether the main-menu item Name is visible for the user (an item the
// menu does not know counts as visible).
bool MenuItemVisible(const char* Name);
// The accounting package's table file Name (path text) and whether it exists.
std::string AccountingDataFile(const std::string& Name);
bool AccountingInstalled();

// The users list ("INFORMACION DE USUARIOS"): on a choice found in the
// users table, true with the user's Nombre, Descripcion and Code.
struct TPickedUser {
  std::string Nombre, Descripcion, Code;
};
bool PickUser(QWidget* Owner, TPickedUser& User);
// The cost centres list ("INFORMACION DE CENTROS DE COSTO") over the
// accounting package's "k7CCostos": standard message 9 through Owner when
// it is empty; on a choice found, true with its code and DESCRIPCION.
bool PickCostCentre(shell::TEForm* Owner, std::string& Code, std::string& Descripcion);

enum class TInventoryList { Categories, Items, Warehouses };

class TInventoryListPicker : public records::TQuenzInfoGroupForm {
  Q_OBJECT
 public:
  TInventoryListPicker(QWidget* owner, TInventoryList List);

  void RunInquiry(QObject* Instance, bool Show, const std::string& TitleSuffix, const std::string& Extra) override;
  void EndInquiry() override;
  // Whether the module's table of the list has no record.
  bool ListEmpty();

 protected:
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override;
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override;
  std::string CaptionText(const std::string& TitleSuffix) override;
  bool UsesInventory() override { return true; }
  bool AppliesFilter() override { return false; }

 private:
  TInventoryList FList;
  bool FInventoryOpenedHere = false, FConfigOpenedHere = false;
};

}  // namespace tarvel::reports
