#pragma once
// The item side's information windows (items, items of one category,
// warehouses, categories) and the items window's layout editor as other
// subsystems open them. Each registers its maker in the window registry
// under the class name below and makes a form that is also the interfaces
// named beside it; openers make it through MakeWindowAs (RecordServices.h).
//
// The four list windows fulfil IInquiryWindow (ClientWindows.h):
//   Picker: SetFilterText (optional), OpenInquiry(true, suffix), then
//   ChosenKey (empty when the user left without choosing); free.
// and IKeptPicker, for a caller that keeps one instance for a program run
// (report filter windows, the movement history):
//   OpenInquiry(false, ""), PrepareKept(suffix) once, then ShowKept as often
//   as needed, CloseInquiry before the window is freed.
//
// Threads: main thread only.

#include <string>

#include "app/shell/core/SessionSettings.h"

namespace tarvel::shell {

inline constexpr const char* kItemsWindowClass = "TQuenzInfoInventarioForm";
inline constexpr const char* kItemsOfCategoryClass = "TQuenzInfoInventarioCategoriasForm";
inline constexpr const char* kWarehousesWindowClass = "TQuenzInfoDepositosForm";
inline constexpr const char* kCategoriesWindowClass = "TQuenzInfoCategoriaForm";
inline constexpr const char* kItemsLayoutEditorClass = "TQuenzConfigInfoForm";

// A list window kept by its caller and shown more than once.
class IKeptPicker {
 public:
  virtual ~IKeptPicker() = default;
  // The "Detalle" button hidden (pickers).
  virtual void SetHideDetails(bool Hide) = 0;
  // After OpenInquiry(false, ""): binds the listed table (a private table
  // on the data module's file), the caption (the menu title + Suffix) and
  // the filter text, and builds the columns. False when the user's layout
  // configures no column (the warning was shown).
  virtual bool PrepareKept(const std::string& TitleSuffix) = 0;
  // Clears the previous choice, refreshes the list and shows it modally;
  // answers the chosen key (empty when none).
  virtual std::string ShowKept() = 0;
};

// The items window's own settings.
class IItemsWindow {
 public:
  virtual ~IItemsWindow() = default;
  // Restricted mode (the movement history sets it before PrepareKept).
  virtual void SetRestricted(bool Restricted) = 0;
};

// The items of one category (empty: every item, without range).
class IItemsOfCategoryWindow {
 public:
  virtual ~IItemsOfCategoryWindow() = default;
  virtual void SetCategoryCode(const std::string& Code) = 0;
};

// The computed-column layout of the items window for this program run:
// empty until the first items window reads its INFOVENTA file, a single
// blank when there is none, else the layout editor's 21 digits. A kept
// items window refreshes its list before a show when it is not blank.
// (Kept in the session settings, which the log-in empties.)
inline std::string& InfoVentaLayout() { return SessionSettings().ConfiguracionInfoInventario; }

}  // namespace tarvel::shell
