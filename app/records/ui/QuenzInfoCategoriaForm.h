#pragma once
// TQuenzInfoCategoriaForm: the categories information window (Scategoria,
// shown as "Departamentos"; layout "00" with the table-name suffix, field
// configuration Scategoriaconfig), a picker for report filters and a view
// of a category's detail actions:
//   9 its items (TQuenzInfoInventarioCategoriasForm), 10 profit and
//   discount, 11 commissions (with the overdue-documents table), 12 its
//   size/colour matrix, 13 inventory report, 14 statistics (the sum of its
//   items' entries 0..12), 15 category report.
// The detail menu captions Tag 11 with the configured commission name and
// Tag 12 with the matrices name.
//
// TQuenzInfoInventarioCategoriasForm: the items window confined to one
// category, on the data module's Sinventario itself by
// "FI_KEYCAT_DESCRIPCION" (category, description); a search text ranges
// the descriptions within the category.
//
// Threads: main thread only.

#include <QPointer>
#include <string>

#include "app/records/ui/QuenzInfoInventarioForm.h"

namespace tarvel::records {

class TQuenzInfoInventarioCategoriasForm : public TQuenzInfoInventarioForm, public shell::IItemsOfCategoryWindow {
  Q_OBJECT
 public:
  explicit TQuenzInfoInventarioCategoriasForm(QWidget* owner);

  std::string FCategoryCode;
  void SetCategoryCode(const std::string& Code) override { FCategoryCode = Code; }

  void BuildIndexMenu() override;
  void ApplySearchRange() override;
  std::string CurrentIndexName() override { return "FI_KEYCAT_DESCRIPCION"; }
  void EndInquiry() override;

 protected:
  void BindListedTable() override;
  void LayoutLoaded() override {}
  void ShowList() override;

 private:
  std::string FSavedTableIndex;
  bool FBound = false;
};

class TQuenzInfoCategoriaForm : public TQuenzInfoMasterForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoCategoriaForm(QWidget* owner);

  // Whether the last LoadStatistics showed its progress panel.
  bool StatisticsProgressShown = false;

  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;
  void LoadStatistics() override;
  void AddItemStatistics(const std::string& ItemCode);

  void ShowItems();
  void ShowProfitDiscount();
  void ShowCommissions();
  void ShowMatrix();

 protected:
  void FormCreate() override;
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Scategoria"; }
  bool ModuleFileSuffixed() override { return true; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 0; }
  bool LayoutSuffixed() override { return true; }
  std::string CaptionText(const std::string& TitleSuffix) override;
  void LayoutLoaded() override;
};

}  // namespace tarvel::records
