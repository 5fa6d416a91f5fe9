/*
 * Runs a modal list window over one data file, taking its tables, layout, titles and detail
 * actions from the row given to the constructor. RunInquiry saves the index selector, opens the
 * table groups found closed, lists the file through a private table and leaves through EndInquiry,
 * which undoes these steps. A run without Show stops once the layout is loaded and relies on the
 * caller for EndInquiry. Menu clicks make the chosen record current and then run the row's action
 * for the Tag. Rows with a ParentIndex take their own branch in the index, search and caption
 * methods; the others use the base form's.
 */
#include "app/records/ui/QuenzInfoGroupForm.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <stdexcept>

#include "app/records/core/SearchRules.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "ui_QuenzInfoForm.h"

namespace tarvel::records {

// Scans the rows in order and hands out a reference into the vector itself. A window keeps that
// reference as FRow for its whole life, so the rows must outlive the windows and must not be
// moved.
const TListWindowRow& ListWindowRow(std::string_view ClassName) {
  for (const TListWindowRow& row : ListWindowRows())
    if (ClassName == row.ClassName) return row;
  throw std::logic_error("no list window " + std::string(ClassName));
}

TQuenzInfoGroupForm::TQuenzInfoGroupForm(QWidget* owner, const TListWindowRow& Row)
    : TQuenzInquiryForm(owner), FRow(Row) {}

TQuenzInfoGroupForm::~TQuenzInfoGroupForm() { UnloadInfoLayout(); }

void TQuenzInfoGroupForm::FormCreate() {
  TQuenzInquiryForm::FormCreate();
  StatisticsType = FRow.StatisticsType;
  StatisticsCodeField = FRow.CodeField;
}

std::string TQuenzInfoGroupForm::MenuTitle(const char* ItemName, const std::string& Fallback, bool Upper) {
  std::string caption = Fallback;
  if (shell::MenuDataModule() != nullptr)
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(ItemName)) caption = item->Caption();
  return shell::MenuCaptionToTitle(caption, Upper, U'&');
}

void TQuenzInfoGroupForm::RunInquiry(QObject*, bool Show, const std::string& TitleSuffix, const std::string&) {
  UnloadInfoLayout();
  SavedIndexNumber = CurrentIndexNumber();
  OpenTableGroups();
  // No guard exists yet on this path: the layout, the opened groups and the saved selector stay as
  // they are until EndInquiry is called.
  if (!Show) {
    LoadLayout();
    return;
  }
  // Runs on each way out after this point, an exception included. Errors from the unfiltering and
  // refresh are swallowed, because a destructor must not throw during unwinding, and EndInquiry
  // stands outside the try so that the groups are closed even then.
  struct TAtEnd {
    TQuenzInfoGroupForm* Form;
    ~TAtEnd() {
      try {
        if (Form->OwnTable && Form->OwnTable->Active()) {
          Form->OwnTable->SetFiltered(false);
          Form->OwnTable->Refresh();
        }
      } catch (...) {
      }
      Form->EndInquiry();
    }
  } atEnd{this};
  MasterTable = FRow.ModuleTable();
  OwnTable = std::make_unique<TTarvelTable>(nullptr);
  OwnTable->SetName("Table");
  shell::OpenDataTable(OwnTable.get(), FRow.ModuleFile);
  Table = OwnTable.get();
  WindowTitle = FRow.Title() + TitleSuffix;
  if (FRow.AppliesFilter) {
    OwnTable->SetFilterText(FFilterText);
    OwnTable->SetFiltered(!FFilterText.empty());
  }
  // The parent's range has to be set before First, or the Eof test would look at the whole file
  // and miss that this parent has no records.
  if (FRow.ParentIndex != nullptr) BuildIndexMenu();
  OwnTable->First();
  if (OwnTable->Eof()) {
    ShowStandardMessage(9);
    return;
  }
  LoadLayout();
  if (!InitForm(this)) return;
  if (FRow.ParentIndex != nullptr) ReloadFromFirst(true);
  else RefreshList();
  ShowModal();
}

void TQuenzInfoGroupForm::OpenTableGroups() {
  GroupOpenedHere = !FRow.ModuleTable()->Active();
  if (GroupOpenedHere) FRow.Group->Open();
  ConfigOpenedHere = !FRow.ConfigTable()->Active();
  if (ConfigOpenedHere) FRow.Group->OpenConfig();
  if (FRow.UsesInventory) {
    shell::TInventarioFiles* inventario = shell::InventarioFiles();
    InventarioOpenedHere = !inventario->FI_INVENTARIOS->Active();
    if (InventarioOpenedHere) inventario->InventarioOpenFiles();
  }
}

void TQuenzInfoGroupForm::CloseTableGroups() {
  if (GroupOpenedHere) FRow.Group->Close();
  if (ConfigOpenedHere) FRow.Group->CloseConfig();
  if (InventarioOpenedHere) shell::InventarioFiles()->InventarioCloseFiles();
  // Cleared so that a second call closes nothing; a group that was open before the inquiry never
  // had its flag set and stays open.
  GroupOpenedHere = ConfigOpenedHere = InventarioOpenedHere = false;
}

void TQuenzInfoGroupForm::LoadLayout() {
  LoadInfoLayout(FRow.LayoutNumber, FRow.ConfigTable(), "", this);
  // The menu items exist only once LoadInfoLayout has made them; a caption whose Tag has no item
  // is skipped.
  for (const TListCaption& c : FRow.Captions)
    if (QAction* item = MenuItem(c.Tag)) item->setText(QString::fromStdString(c.Text()));
  if (FRow.RecordKind != nullptr) AddShowRecordItem(this);
}

QAction* TQuenzInfoGroupForm::MenuItem(int Tag) const {
  for (QAction* a : ToolMenu->actions())
    if (ui::TagOf(a) == Tag) return a;
  return nullptr;
}

std::string TQuenzInfoGroupForm::Field(const char* Name) const { return Table->FieldByName(Name)->AsString(); }

void TQuenzInfoGroupForm::EndInquiry() {
  if (OwnTable) OwnTable->Close();
  CurrentIndexNumber() = SavedIndexNumber;
  UnloadInfoLayout();
  CloseTableGroups();
}

void TQuenzInfoGroupForm::ItemsButtonClick(QObject* Sender) {
  if (FRow.Actions.empty() && FRow.RecordKind == nullptr) return;
  // Must live until the action returns, as it holds the record current on the primary index and
  // puts the list's index back when destroyed.
  TChosenRecord chosen(*this);
  if (!chosen.Found()) return;
  const int tag = ui::TagOf(Sender);
  // Tag 1500 is taken before the row's own actions, so an action with that Tag is not reached in a
  // row that has a RecordKind.
  if (tag == 1500 && FRow.RecordKind != nullptr) {
    ShowRecordForm(FRow.RecordKind, Field(FRow.CodeField));
    return;
  }
  for (const TListAction& action : FRow.Actions)
    if (action.Tag == tag) {
      action.Run(*this, Sender);
      return;
    }
}

std::string TQuenzInfoGroupForm::StatisticsColumnTitle(int Column) {
  return Column >= 0 && Column < static_cast<int>(FRow.StatisticsTitles.size()) ? FRow.StatisticsTitles[Column]
                                                                                 : "Estadistica";
}

std::uint8_t TQuenzInfoGroupForm::SmsRecipient(std::string& Code) {
  if (FRow.SmsOrigin < 0) return TQuenzInquiryForm::SmsRecipient(Code);
  Code = Field(FRow.CodeField);
  return static_cast<std::uint8_t>(FRow.SmsOrigin);
}

std::string TQuenzInfoGroupForm::CurrencyCaption() {
  return FRow.CurrencyCaption ? TQuenzInquiryForm::CurrencyCaption() : std::string();
}

// ---- lists confined to a parent key ----

std::string TQuenzInfoGroupForm::SelectionExtraText() {
  if (FRow.ParentIndex == nullptr) return TQuenzInquiryForm::SelectionExtraText();
  return FSelectedCaption = GetSelectionCaption();
}

std::string TQuenzInfoGroupForm::CurrentIndexName() {
  return FRow.ParentIndex != nullptr ? FRow.ParentIndex : TQuenzInquiryForm::CurrentIndexName();
}

void TQuenzInfoGroupForm::IndexMenuClick(QAction* Item) {
  if (FRow.ParentIndex != nullptr) BusquedaButton1Click(Item);
  else TQuenzInquiryForm::IndexMenuClick(Item);
}

void TQuenzInfoGroupForm::BuildIndexMenu() {
  if (FRow.ParentIndex == nullptr) {
    TQuenzInquiryForm::BuildIndexMenu();
    return;
  }
  Table->SetIndexName(FRow.ParentIndex);
  if (!FCodigoCliente.empty()) Table->SetRange({data::TVariant(FCodigoCliente)}, {data::TVariant(FCodigoCliente)});
  NoSearchIndex = true;
  TwoKeyColumns = false;
}

void TQuenzInfoGroupForm::BusquedaButton1Click(QObject* Sender) {
  if (FRow.ParentIndex == nullptr) {
    TQuenzInquiryForm::BusquedaButton1Click(Sender);
    return;
  }
  const std::string text = ui->TextSearch->currentText().toStdString();
  Table->SetIndexName(FRow.ParentIndex);
  // Parent "C1" without a text gives the range C1 to C1; with a text it gives the pairs (C1, Low)
  // to (C1, High).
  if (!FCodigoCliente.empty()) {
    const data::TVariant parent(FCodigoCliente);
    if (text.empty()) {
      Table->SetRange({parent}, {parent});
    } else {
      const TTextRange r = StringSearchRange(text);
      Table->SetRange({parent, data::TVariant(r.Low)}, {parent, data::TVariant(r.High)});
    }
  } else if (text.empty()) {
    Table->CancelRange();
  } else {
    // Every parent: from no parent to the highest character.
    const TTextRange r = StringSearchRange(text);
    Table->SetRange({data::TVariant(std::string()), data::TVariant(r.Low)},
                    {data::TVariant(std::string("\xC3\xBF")), data::TVariant(r.High)});
  }
  const int count = Table->RecordCount();
  const int rows = VisibleRows;
  ui->ScrollV->setVisible(count > rows);
  // The maximum is the first row of the last full page: 25 records with 10 visible rows give 15.
  if (count > rows) {
    ui->ScrollV->setMaximum(count - rows);
    ui->ScrollV->setValue(0);
  }
  ListItems->clear();
  ReloadFromFirst(true);
  if (LayoutControls && DetalleButton) DetalleButton->setEnabled(false);
}

std::string TQuenzInfoGroupForm::GetSelectionCaption() {
  if (FSelectedKey.empty() || Table == nullptr || !Table->Active() || FRow.CaptionField == nullptr) return {};
  const std::string index = Table->IndexName();
  // The empty name selects the primary index, since FSelectedKey is its key; the list's index is
  // put back afterwards. A key that is not found gives an empty caption.
  Table->SetIndexName("");
  Table->Refresh();
  std::string name;
  if (Table->FindKey({data::TVariant(FSelectedKey)})) name = Table->FieldByName(FRow.CaptionField)->AsString();
  Table->SetIndexName(index);
  return name;
}

}  // namespace tarvel::records

#include "moc_QuenzInfoGroupForm.cpp"
