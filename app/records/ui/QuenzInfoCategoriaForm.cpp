/*
 * Shows the categories and, from there, the items of one category. The items window works directly
 * on the data module's inventory table, so it remembers the index in use and gives it back without
 * a range when the inquiry ends. The categories window sends each detail button to its own action,
 * with the index number saved around it. Category statistics are added up from the fixed-data
 * records of the category's items, which also borrows the inventory table for a time.
 */
#include "app/records/ui/QuenzInfoCategoriaForm.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QCoreApplication>
#include <QProgressBar>

#include "app/records/core/RecordServiceRules.h"
#include "app/records/core/SearchRules.h"
#include "app/records/ui/InfoCommissions.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/InventoryReportWindows.h"
#include "app/shell/ui/SerialWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_QuenzInfoForm.h"

namespace tarvel::records {

// ---- items of a category -------------------------------------------------------------------------

TQuenzInfoInventarioCategoriasForm::TQuenzInfoInventarioCategoriasForm(QWidget* owner)
    : TQuenzInfoInventarioForm(owner) {
  // "Búsqueda" searches as Enter does: the list refilled from its first row.
  ReloadOnSearch = 1;
}

void TQuenzInfoInventarioCategoriasForm::BindListedTable() {
  // The data module's table itself; every displayable field with a layout
  // control is a column.
  Table = ModuleTable();
  // There is no master because the listed table is already the module's own.
  MasterTable = nullptr;
  // The index is saved only on the first bind. A second bind before EndInquiry would otherwise
  // store FI_KEYCAT_DESCRIPCION as the index to go back to.
  if (!FBound) {
    FSavedTableIndex = Table->IndexName();
    FBound = true;
  }
  BuildIndexMenu();
}

void TQuenzInfoInventarioCategoriasForm::BuildIndexMenu() {
  MenuButtom->clear();
  // The index goes first because range values are matched against the fields of the active index.
  // Giving only the category, as both lower and upper limit, takes in all its descriptions. An
  // empty code sets no range.
  Table->SetIndexName("FI_KEYCAT_DESCRIPCION");
  if (!FCategoryCode.empty()) Table->SetRange({data::TVariant(FCategoryCode)}, {data::TVariant(FCategoryCode)});
  NoSearchIndex = false;
  TwoKeyColumns = false;
}

// Without a text the list goes back to the whole category, or to the whole table when no category
// is set. With a text the category is fixed in both limits and only the description varies, from
// r.Low to r.High.
void TQuenzInfoInventarioCategoriasForm::ApplySearchRange() {
  const std::string text = ui->TextSearch->currentText().toStdString();
  Table->SetIndexName("FI_KEYCAT_DESCRIPCION");
  if (text.empty()) {
    if (FCategoryCode.empty()) Table->CancelRange();
    else Table->SetRange({data::TVariant(FCategoryCode)}, {data::TVariant(FCategoryCode)});
    return;
  }
  const TTextRange r = StringSearchRange(text);
  Table->SetRange({data::TVariant(FCategoryCode), data::TVariant(r.Low)},
                  {data::TVariant(FCategoryCode), data::TVariant(r.High)});
}

void TQuenzInfoInventarioCategoriasForm::ShowList() {
  ReloadFromFirst(true);
  ShowModal();
}

void TQuenzInfoInventarioCategoriasForm::EndInquiry() {
  // Only a bound and still open table is put back. Errors are swallowed so that the rest of the
  // ending runs.
  if (FBound && Table != nullptr && Table->Active()) {
    try {
      Table->CancelRange();
      Table->SetIndexName(FSavedTableIndex);
    } catch (...) {
    }
  }
  // Cleared even if the restore failed, so the next bind saves the index afresh. The base ending
  // comes last, after the table has been put back.
  FBound = false;
  TQuenzInfoInventarioForm::EndInquiry();
}

// ---- categories ----------------------------------------------------------------------------------

TQuenzInfoCategoriaForm::TQuenzInfoCategoriaForm(QWidget* owner) : TQuenzInfoMasterForm(owner) {}

void TQuenzInfoCategoriaForm::FormCreate() {
  TQuenzInfoMasterForm::FormCreate();
  StatisticsType = "1";
  StatisticsCodeField = "FD_CODIGO";
}

TTarvelTable* TQuenzInfoCategoriaForm::ModuleTable() { return shell::InventarioFiles()->FD_CATEGORIAS; }
TTarvelTable* TQuenzInfoCategoriaForm::ConfigTable() { return shell::InventarioFiles()->FD_CATEGCONFIG; }

std::string TQuenzInfoCategoriaForm::CaptionText(const std::string& TitleSuffix) {
  return TQuenzInfoGroupForm::MenuTitle("Menu_Categorias", "De&partamentos") + TitleSuffix;
}

void TQuenzInfoCategoriaForm::LayoutLoaded() {
  const shell::TSessionSettings& s = shell::SessionSettings();
  // A menu item may be absent, hence the null tests. Only the commission name goes through
  // StripTrailingColon.
  if (QAction* item = MenuItem(11)) item->setText(QString::fromStdString(shell::StripTrailingColon(s.NameComision)));
  if (QAction* item = MenuItem(12)) item->setText(QString::fromStdString(s.NameMatrices));
}

// The titles are those of a single item, since each category entry is a sum of the same entry over
// its items.
std::string TQuenzInfoCategoriaForm::StatisticsColumnTitle(int Column) { return ItemStatisticsTitle(Column); }

void TQuenzInfoCategoriaForm::ItemsButtonClick(QObject* Sender) {
  // The number is saved before the record is chosen and put back after the inner block. By then
  // the chosen-record object is destroyed, so nothing done in the block or by that destructor
  // outlasts the assignment.
  const std::uint8_t selector = CurrentIndexNumber();
  {
    TChosenRecord chosen(*this);
    if (!chosen.Found()) return;
    // Copied up front, so the report callback does not depend on the table's current row.
    const std::string code = Field("FD_CODIGO");
    switch (ui::TagOf(Sender)) {
      case 9: ShowItems(); break;
      case 10: ShowProfitDiscount(); break;
      case 11: ShowCommissions(); break;
      case 12: ShowMatrix(); break;
      case 13:
        ShowMade<shell::IInventoryReportSelection>(shell::kInventoryReportsClass, [&](auto& w, ui::TForm&) {
          w.CreateReporte(shell::kInventoryOperationsReport);
          w.SetCategoryCode(code);
          w.SetOpenedFromList(true);
          return true;
        });
        break;
      case 14: ShowStatistics({.LastColumn = 12, .Mode = 0}); break;
      case 15:
        // The report frees only a categories picker of its own, never this
        // window.
        ShowMade<shell::ICategoryReportSelection>(shell::kCategoryReportsClass, [&](auto& w, ui::TForm&) {
          w.SetOpenedFromList(true);
          return true;
        });
        break;
      default: break;
    }
  }
  CurrentIndexNumber() = selector;
}

void TQuenzInfoCategoriaForm::ShowItems() {
  const std::uint8_t saved = CurrentIndexNumber();
  {
    ui::TFormPtr<TQuenzInfoInventarioCategoriasForm> items(ui::TForm::Create<TQuenzInfoInventarioCategoriasForm>(this));
    // The code must be set before RunInquiry, because building the index menu reads it to set the
    // range. The category's description serves as the title suffix.
    items->FCategoryCode = Field("FD_CODIGO");
    items->RunInquiry(items.get(), true, Field("FD_DESCRIPCION"), "");
  }
  CurrentIndexNumber() = saved;
}

void TQuenzInfoCategoriaForm::ShowProfitDiscount() {
  ShowMade<shell::IProfitDiscount>(shell::kProfitDiscountClass, [&](auto& w, ui::TForm& f) {
    f.SetCaption(QString::fromStdString("Utilidad y Descuento " + Field("FD_DESCRIPCION")));
    // The percentages are taken from the table's current row, so the cursor must still be on the
    // chosen category.
    w.LoadPorcentajes(Table);
    w.SetReadOnly(true);
    return true;
  });
}

void TQuenzInfoCategoriaForm::ShowCommissions() {
  // The namespace is needed: inside the class the plain name finds this method, which takes no
  // arguments.
  records::ShowCommissions(this, Table, {.Kind = "D",
                                         .DescriptionField = "FD_DESCRIPCION",
                                         .Title = "Comisiones",
                                         .SalesPage = true,
                                         .HelpContext = 11750,
                                         .WholeRanges = false});
}

void TQuenzInfoCategoriaForm::ShowMatrix() {
  // Only the value 2 lets a category have a matrix; every other value ends in the warning.
  if (Table->FieldByName("FD_MANEJOINVENTARIO")->AsInteger() != 2) {
    ui::MessageDlg("Esta configuración no permite manejar " + shell::SessionSettings().NameMatrices,
                   ui::TMsgDlgType::mtWarning, ui::mbOK);
    return;
  }
  ShowMade<shell::IMatrixWindow>(shell::kMatrixWindowClass, [&](auto& w, ui::TForm& f) {
    f.SetCaption(QString::fromStdString("Matriz " + Field("FD_DESCRIPCION")));
    w.SetReadOnly(true);
    w.LoadMatriz(*Table);
    return true;
  });
}

void TQuenzInfoCategoriaForm::LoadStatistics() {
  // The buffer starts at zero because each item adds to it. A category without items therefore
  // shows zeros.
  StatisticsBuffer.assign(kStatisticsBlockValues, 0.0);
  StatisticsProgressShown = false;
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  // Refreshed once here; AddItemStatistics then looks up each item without refreshing again.
  fixed->Refresh();
  TTarvelTable* items = shell::InventarioFiles()->FI_INVENTARIOS;
  const std::string category = Table->FieldByName("FD_CODIGO")->AsString();
  const std::string index = items->IndexName();
  // The inventory table is shared, so its range and index are put back however the method ends.
  // The guard stands before the index change so that a failure there is undone too.
  struct TRestore {
    TQuenzInfoCategoriaForm* Form;
    TTarvelTable* Items;
    std::string Index;
    ~TRestore() {
      try {
        Items->CancelRange();
        Items->SetIndexName(Index);
      } catch (...) {
      }
      Form->PanelProgress->setVisible(false);
    }
  } restore{this, items, index};
  items->SetIndexName("FI_KEYCAT_CODIGO");
  items->Refresh();
  items->SetRange({data::TVariant(category)}, {data::TVariant(category)});
  const int count = items->RecordCount();
  // Ten items run without the panel; eleven bring it up with a range of 0 to 11.
  if (count > 10) {
    RecordCountAtShow = count;
    ShowProgressPanel(true);
    ProgressBar1->setRange(0, count);
    StatisticsProgressShown = true;
  }
  for (items->First(); !items->Eof(); items->Next()) {
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    AddItemStatistics(items->FieldByName("FI_CODIGO")->AsString());
    // Lets the panel repaint during the loop. Other event handlers can run here too, between one
    // item and the next.
    QCoreApplication::processEvents();
  }
}

void TQuenzInfoCategoriaForm::AddItemStatistics(const std::string& ItemCode) {
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  // An item is looked up as ("B", its code). Without a fixed-data record it adds nothing to the
  // sum.
  if (!fixed->FindKey({data::TVariant(std::string("B")), data::TVariant(ItemCode)})) return;
  // The cast yields null both when the field is missing and when it is not a blob; either way the
  // item is skipped.
  auto* blob = dynamic_cast<data::TBlobField*>(fixed->FindField("FX_ESTADISTICA"));
  if (blob == nullptr) return;
  // Qualified because the member of the same name would hide the function that does the adding.
  records::AddItemStatistics(StatisticsBuffer, ReadStatisticsBlob(blob->AsBytes()));
}

}  // namespace tarvel::records

#include "moc_QuenzInfoCategoriaForm.cpp"
