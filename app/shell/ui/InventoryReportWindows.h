#pragma once
// The inventory side's report selection windows as the list windows open
// them: the category report (the categories list's command 15) and the
// inventory operations report (the items list's command 15, the
// categories list's command 13, the warehouses list's command 10). Each
// registers its maker in the window registry (WindowRegistry.h) under the
// class name below and makes a form that is also the interface named
// beside it; openers make it through MakeWindowAs (RecordServices.h),
// set the context, show it modally and free it.
//
// Threads: main thread only.

#include <string>

namespace tarvel::shell {

// ---- category report -------------------------------------------------------------------------

inline constexpr const char* kCategoryReportsClass = "TQuenzSelectReportesCategoriaForm";

class ICategoryReportSelection {
 public:
  virtual ~ICategoryReportSelection() = default;
  // Opened from the categories list (list mode): no range panel,
  // "Incluir consolidado" checked and hidden, and closing leaves the
  // shared tables open. Set before the window is shown.
  virtual void SetOpenedFromList(bool FromList) = 0;
};

// ---- inventory operations report -------------------------------------------------------------

inline constexpr const char* kInventoryReportsClass = "TQuenzSelectReportesInvForm";
// The report group the list windows pass: the operations listing.
inline constexpr int kInventoryOperationsReport = 7;

class IInventoryReportSelection {
 public:
  virtual ~IInventoryReportSelection() = default;
  // The report group (the list windows pass kInventoryOperationsReport);
  // the opener calls it first.
  virtual void CreateReporte(int ReportGroup) = 0;
  // Fixed contexts, each applied when the window is shown (empty: none):
  // the items list's FI_CODIGO as both ends of the item range (range,
  // order and status fixed, every item kind selected); the categories
  // list's FD_CODIGO as the category filter (every item kind selected);
  // the warehouses list's FDP_DESCRIPCION and FDP_CODIGO as the
  // warehouse filter.
  virtual void SetItemCode(const std::string& Code) = 0;
  virtual void SetCategoryCode(const std::string& Code) = 0;
  virtual void SetWarehouse(const std::string& Description, const std::string& Code) = 0;
  // Opened from a list: closing leaves the shared tables open.
  virtual void SetOpenedFromList(bool FromList) = 0;
};

}  // namespace tarvel::shell
