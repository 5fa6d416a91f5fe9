/*
 * Gives the reporting code pick lists for users and cost centres and short reads of small tables.
 * A pick shows a modal list, then looks up the selected key to fetch the record, and returns
 * nullopt when nothing was chosen. The table readers return plain values and turn a failed read
 * into an empty, shortened or zero result instead of an exception. Those for system parameters
 * share ReadSystemTable, which prefers a table that is already open.
 */
#include "app/reports/ui/ReportPickers.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <filesystem>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/ui/ReportText.h"
#include "app/reports/ui/SetupReads.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/AccountingInstalled.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"

namespace tarvel::reports {

std::optional<TPickedUser> PickReportUser(QWidget* Owner) {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  if (!files) return std::nullopt;
  ui::TFormPtr<records::TQuenzInfoForm> list(ui::TForm::Create<records::TQuenzInfoForm>(Owner));
  list->WindowTitle = "INFORMACION DE USUARIOS";
  list->setWindowTitle(ToQ(list->WindowTitle));
  list->Table = files->F_USUARIOS;
  list->MasterTable = files->F_USUARIOS;
  if (!list->InitForm(list.get())) return std::nullopt;
  list->ReloadFromFirst(true);
  list->ShowModal();
  const std::string key = list->SelectedKey();
  if (key.empty()) return std::nullopt;
  TTarvelTable* users = files->F_USUARIOS;
  // The list hands back only a key, so the record is looked up again. This is the shared users
  // table, and the lookup moves its current record.
  if (!users->FindKey({data::TVariant::FromString(key)})) return std::nullopt;
  return TPickedUser{users->FieldByName("Code")->AsString().substr(0, 255), users->FieldByName("Nombre")->AsString(),
                     users->FieldByName("Descripcion")->AsString()};
}

std::optional<TPickedCentre> PickCostCentre(QWidget* Owner) {
  // Declared before the list, so it is destroyed after it and the list's table pointers stay valid
  // throughout. Unlike in the readers below, an exception from Open goes on to the caller.
  TTarvelTable centres(nullptr);
  centres.SetDatabaseName(shell::AccountingDataFolder());
  centres.SetTableName("k7CCostos.DAT");
  centres.Open();
  ui::TFormPtr<records::TQuenzInfoForm> list(ui::TForm::Create<records::TQuenzInfoForm>(Owner));
  list->WindowTitle = "INFORMACION DE CENTROS DE COSTO";
  list->setWindowTitle(ToQ(list->WindowTitle));
  list->Table = &centres;
  list->MasterTable = &centres;
  list->MinColumnWidth = 200;
  // An empty table gets a message in place of an empty list.
  centres.First();
  if (centres.Eof()) {
    list->ShowStandardMessage(9);
    return std::nullopt;
  }
  if (!list->InitForm(list.get())) return std::nullopt;
  list->ReloadFromFirst(true);
  list->ShowModal();
  const std::string key = list->SelectedKey();
  if (key.empty() || !centres.FindKey({data::TVariant::FromString(key)})) return std::nullopt;
  return TPickedCentre{key.substr(0, 255), centres.FieldByName("DESCRIPCION")->AsString()};
}

// An exception at any step ends the read quietly, and the rows gathered up to then are returned.
// The index chosen before First sets their order.
std::vector<TClassification> ReadClassifications() {
  std::vector<TClassification> rows;
  TTarvelTable table(nullptr);
  try {
    shell::OpenDataTable(&table, "Sclasificacion");
    table.SetIndexName("FCL_KEYNOMBRE");
    for (table.First(); !table.Eof(); table.Next())
      rows.push_back({table.FieldByName("FCL_NOMBRE")->AsString(), table.FieldByName("FCL_CODIGO")->AsInteger()});
    table.Close();
  } catch (...) {
  }
  return rows;
}

std::vector<TCurrencyRow> ReadCurrencies() {
  std::vector<TCurrencyRow> rows;
  TTarvelTable t(nullptr);
  try {
    shell::OpenDataTable(&t, "Smoneda");
    t.SetIndexName("FM_KEYDESCRIPCION");
    for (t.First(); !t.Eof(); t.Next())
      rows.push_back({t.FieldByName("FM_DESCRIPCION")->AsString(), t.FieldByName("FM_CODE")->AsString()});
    t.Close();
  } catch (...) {
  }
  return rows;
}

// The codes run parallel to the items: the code for item i is codes[i]. With no currencies the
// combo still holds one item, the notice, while the vector is empty, so a caller must check it
// before using the current index.
std::vector<std::string> BindCurrencyCombo(QComboBox* Combo) {
  std::vector<std::string> codes;
  Combo->clear();
  for (const TCurrencyRow& c : ReadCurrencies()) {
    Combo->addItem(ToQ(c.Descripcion));
    codes.push_back(c.Codigo);
  }
  if (codes.empty()) {
    Combo->addItem(QStringLiteral("Archivo sin información"));
    Combo->setEnabled(false);
  }
  Combo->setCurrentIndex(0);
  return codes;
}

// Whatever lies outside the edit field is kept as a fixed extra. A combo 100 wide with a field of
// 78 has 22 around it, so a longest text of 120 needs 120 + 22 + 4 = 146. The result is never
// below the present width.
int ComboWidthForItems(const QComboBox* Combo) {
  QStyleOptionComboBox option;
  option.initFrom(Combo);
  option.editable = Combo->isEditable();
  option.rect = QRect(0, 0, Combo->width(), Combo->height());
  const int field = Combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, Combo).width();
  const int around = Combo->width() - field;
  int text = 0;
  for (int i = 0; i < Combo->count(); ++i)
    text = std::max(text, Combo->fontMetrics().horizontalAdvance(Combo->itemText(i)));
  return std::max(Combo->width(), text + around + 4);
}

namespace {

// Read over the system parameters' table: the set-up scope's when one is
// current (SetupReads.h), otherwise a table of its own opened for the read;
// Failed when the table cannot be read.
template <class TRead, class TValue>
TValue ReadSystemTable(const TRead& Read, const TValue& Failed) {
  try {
    // The scope's table is used without closing it, as it belongs to the scope. It may stand on
    // any record, which is why the callers' lambdas begin with First.
    if (TSetupReads* reads = TSetupReads::Current())
      if (TTarvelTable* kept = reads->SystemTable()) return Read(*kept);
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "SSistema");
    TValue value = Read(t);
    t.Close();
    return value;
  } catch (...) {
    return Failed;
  }
}

}  // namespace

std::string SystemParameterText(const char* Field) {
  // Reads the first record only. An empty table, an unknown field and a failed read all give the
  // empty text.
  return ReadSystemTable(
      [Field](TTarvelTable& t) {
        t.First();
        std::string value;
        if (!t.Eof())
          if (data::TField* f = t.FindField(Field)) value = f->AsString();
        return value;
      },
      std::string());
}

int SystemParameter(const char* Field) {
  // As with the text reader, but the fallback is 0, which a caller cannot tell from a stored 0.
  return ReadSystemTable(
      [Field](TTarvelTable& t) {
        t.First();
        int value = 0;
        if (!t.Eof())
          if (data::TField* f = t.FindField(Field)) value = f->AsInteger();
        return value;
      },
      0);
}

std::vector<std::string> ReadSystemParameterKeys() {
  std::vector<std::string> keys;  // those read before a failure stay
  // The keys leave through the captured vector; the bool is there only because the template needs
  // a value to return.
  ReadSystemTable(
      [&keys](TTarvelTable& t) {
        for (t.First(); !t.Eof(); t.Next()) keys.push_back(t.FieldByName("DUMMYKEY")->AsString());
        return true;
      },
      false);
  return keys;
}

std::string AccountingFile(const std::string& Name) {
  // No separator is added, so the folder has to end in one.
  return shell::AccountingDataFolder() + Name + shell::FolderSettings().ExtensionTabla;
}

bool MenuItemVisible(const char* Name) {
  // Without a menu module, or with a name it does not know, the item counts as visible; only a
  // known, hidden item gives false.
  if (!shell::MenuDataModule()) return true;
  shell::TMenuItem* item = shell::MenuDataModule()->FindComponent(Name);
  return item == nullptr || item->Visible();
}

}  // namespace tarvel::reports
