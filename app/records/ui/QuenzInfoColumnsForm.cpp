// The columns made in code of TQuenzInfoColumnsForm.

#include "app/records/ui/QuenzInfoColumnsForm.h"

#include "app/records/ui/CodeColumn.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/LayoutControls.h"

namespace tarvel::records {

namespace {

// The widths of freshly created entry controls of each kind.
int DefaultWidth(int Kind) {
  // Used when AddHistoryColumn is given Width 0: a date column then takes 90 and a text column
  // 120.
  switch (Kind) {
    case ckDateEdit: return 90;
    case ckNumberEdit: return 100;
    case ckLookup: return 145;
    default: return 120;
  }
}

}  // namespace

TQuenzInfoColumnsForm::TQuenzInfoColumnsForm(QWidget* owner) : TQuenzInfoForm(owner) {}

TQuenzInfoColumnsForm::~TQuenzInfoColumnsForm() {
  // The base class reaches the columns through this pointer, so it is dropped before the entries
  // it leads to are deleted.
  LayoutControls = nullptr;
  for (TNewControl* c : FColumns) delete c;
  FColumns.clear();
  CloseOwnedTables();
}

void TQuenzInfoColumnsForm::AddHistoryColumn(int Kind, const std::string& FieldName, int Width,
                                         const std::string& LookupKey, const std::string& LookupFields,
                                         const std::string& LookupTable, const std::string& Title) {
  const int width = Width != 0 ? Width : DefaultWidth(Kind);
  // The entry stays in a unique_ptr until it is complete, so an exception while the look-up table
  // is opened frees it. The release at the end hands it to FColumns, whose entries the destructor
  // deletes.
  std::unique_ptr<TNewControl> entry =
      MakeCodeColumn(Title, static_cast<TControlKind>(Kind), FieldName, width, fontMetrics().averageCharWidth());
  if (Kind == ckLookup) {
    // Stays hidden: it just carries the look-up table, key and shown fields that LookupText reads
    // when a cell is filled.
    auto* combo = new ui::TwwDBLookupCombo(this);
    combo->setVisible(false);
    combo->resize(width, combo->height());
    combo->SetLookupTable(OpenLookupTable(LookupTable));
    QStringList selected;
    // "A;B;" splits into A, B and an empty last part, which the loop skips. A last name without
    // its ";" is skipped in the same way.
    const QStringList names = QString::fromStdString(LookupFields).split(';');
    // Each name followed by ";" is one shown field.
    for (int i = 0; i + 1 < names.size(); ++i) {
      data::TField* f = combo->LookupTable()->FindField(names[i].toStdString());
      const int size = f != nullptr ? f->DisplayWidth() : 10;
      // The parts are separated by tabs, and LookupText takes the name before the first tab of the
      // first entry as the field to show, so the order of LookupFields matters.
      selected << names[i] + "\t" + QString::number(size) + "\t\tF";
    }
    combo->SetSelected(selected);
    combo->SetLookupField(QString::fromStdString(LookupKey));
    entry->Control = combo;
  }
  FColumns.push_back(entry.release());
}

// The caller gets a borrowed pointer: FLookupTables owns the table until the view is destroyed,
// and growth of the vector does not move the table itself.
TTarvelTable* TQuenzInfoColumnsForm::OpenLookupTable(const std::string& Base, const std::string& IndexName) {
  shell::TSistemaFiles* sistema = shell::SistemaFiles();
  auto table = std::make_unique<TTarvelTable>(nullptr);
  table->SetName(Base);
  const std::string file = Base + shell::FolderSettings().ExtensionTabla;
  table->SetTableName(file);
  if (!IndexName.empty()) table->SetIndexName(IndexName);
  const shell::TFolderSettings& f = shell::FolderSettings();
  sistema->OpenTable(table.get(), file, f.DirectorioBase + f.DirectorioDatos, sistema->k7DataBaseI, true);
  FLookupTables.push_back(std::move(table));
  return FLookupTables.back().get();
}

// Closes the tables but keeps the objects, so pointers held by the combos stay valid; those closed
// already are passed over.
void TQuenzInfoColumnsForm::CloseOwnedTables() {
  for (auto& t : FLookupTables)
    if (t->Active()) t->Close();
}

}  // namespace tarvel::records

#include "moc_QuenzInfoColumnsForm.cpp"
