/*
 * Runs the window that edits the first row of the SSistema table, on top of a general record form.
 * FormCreate opens the tables and picks the layout file, and Prepare then builds the controls and
 * shows the row. EditRecord keeps an image of the row, which SaveRecord compares with the stored
 * row before it lets the base class save. The discount scale and the series kind live in dialogs
 * of their own: ShowRecord loads them and SaveExtraFields writes them back. FormClose closes the
 * shared tables that FormCreate opened.
 */
#include "app/config/ui/ConfigFile.h"

#include <QCheckBox>
#include <QLineEdit>
#include <cmath>

#include "app/config/core/ParameterRules.h"
#include "app/config/ui/MenuCaptions.h"
#include "app/config/ui/QuenzAjusteSeriesForm.h"
#include "app/config/ui/QuenzDescuentosClientes.h"
#include "app/records/core/LayoutReader.h"
#include "app/reports/ui/QuenzModEst.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/LoginSession.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/MenuImages.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/StatusBar.h"
#include "ui_QuenzMainFormFiles.h"

namespace tarvel::config {

using records::TNewControl;

namespace {

constexpr const char* kScaleField = "DESCUENTOPRONTOPAGO";
constexpr const char* kPeriodsField = "DESCRIPCIONPERIODOS";
// Takes its choices from a text file and is stored as the chosen text, not as an item number;
// three overrides below treat it apart for that reason.
constexpr const char* kPersonField = "TIPO_PERSONAJURIDICA";

// The glyphs of the tool bar, by button number (the last one: "Salir").
constexpr int kGlyphs[] = {32, 33, 2, 4, 6, 9, 13, 10, 12, 20, 27, 18, 5};



}  // namespace

TConfigFile::TConfigFile(QWidget* owner) : TQuenzMainFormFiles(owner) {}

void TConfigFile::FormCreate() {
  TQuenzMainFormFiles::FormCreate();
  SetTag(10);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  files->SistemaOpenFiles();
  if (shell::BancosFiles()) shell::BancosFiles()->BancosOpenFiles();
  files->ConfigInitConOpenFiles();
  // Set only once the shared tables are open. FormClose tests and clears it, so they are closed a
  // single time even if closing runs again.
  FTablesOpen = true;
  // A table object of this window's own, so its cursor and edit state stay apart from the data
  // modules' tables.
  MainTable = std::make_unique<TTarvelTable>(nullptr);
  MainTable->SetName("MainTable");
  shell::OpenDataTable(MainTable.get(), "SSistema");
  MainTable->SetIndexName("");
  ConfigTable = files->F_CONFIGINITCON;
  const shell::TFolderSettings& f = shell::FolderSettings();
  std::int32_t user = 0;
  // std::stoi throws on a code that is not a number; the layout is then chosen for user 0.
  try {
    user = std::stoi(shell::SessionUser().UserCode);
  } catch (...) {
  }
  LayoutFileName = records::ChooseLayoutFile(f.DirectorioBase + f.DirectorioFormas, kParametersFormNumber, user,
                                             f.SufijoTabla);
  const int count = static_cast<int>(sizeof kGlyphs / sizeof *kGlyphs);
  for (int i = 0; i < count; ++i) {
    ImageMap[static_cast<std::size_t>(i)] = i;
    QIcon icon;
    // A glyph that can't be loaded leaves an empty icon. It is still added, because ImageMap
    // expects image i at position i.
    try {
      icon = shell::ButtonGlyph(kGlyphs[i]);
    } catch (...) {
    }
    NormalImages.push_back(icon);
  }
}

void TConfigFile::FormShow() {
  TQuenzMainFormFiles::FormShow();
  ApplyKeyBindings(false, true, 10);
}

void TConfigFile::FormClose(ui::TCloseAction& Action) {
  Snapshot.clear();
  TQuenzMainFormFiles::FormClose(Action);
  // Assigned after the base call, so whatever the base chose does not stand.
  Action = ui::TCloseAction::caFree;
  if (FTablesOpen) {
    FTablesOpen = false;
    // The system tables were opened first and are closed last.
    if (shell::BancosFiles()) shell::BancosFiles()->BancosCloseFiles();
    shell::SistemaFiles()->ConfigInitConCloseFiles();
    shell::SistemaFiles()->SistemaCloseFiles();
  }
}

// Without an active table the form is still built but shows no row.
void TConfigFile::Prepare() {
  BuildForm();
  if (MainTable && MainTable->Active()) {
    MainTable->First();
    ShowRecord(false, 0);
  }
}

// May run more than once: the dialogs are created the first time only and belong to this window,
// while the row image is dropped on each run.
void TConfigFile::BuildForm() {
  TQuenzMainFormFiles::BuildForm();
  SetHelpContext(kParametersHelpContext);
  Snapshot.clear();
  if (!Descuentos) {
    Descuentos = ui::TForm::Create<TQuenzDescuentosClientes>(this);
    Descuentos->SetCaption(QStringLiteral("Descuentos  pronto pago"));
  }
  if (!Series) Series = ui::TForm::Create<TQuenzAjusteSeriesForm>(this);
}

void TConfigFile::ShowRecord(bool ImportMode, int Spare) {
  TQuenzMainFormFiles::ShowRecord(ImportMode, Spare);
  if (Descuentos) {
    Descuentos->SetHelpContext(21000);
    Descuentos->CargarEscala(MainTable.get(), kScaleField);
  }
  if (Series) {
    data::TField* kind = MainTable->FindField("TIPOSERIE");
    // A missing field and a null value are both shown as kind 0.
    Series->SetTipoSerie(kind && !kind->IsNull() ? kind->AsInteger() : 0);
  }
}

// Packs the current row into one string, so two states of it can be compared with a single test.
// Each field gives its name, a zero byte, a letter with the value, and another zero byte; a field
// A holding "x" becomes A, 0, Vx, 0. The letter keeps null (N) apart from an empty text (V), and
// blobs go in as raw bytes.
std::string TConfigFile::RowImage(TTarvelTable& Table) {
  std::string image;
  for (int i = 0; i < Table.FieldCount(); ++i) {
    data::TField* f = Table.Fields()[i];
    image += f->FieldName();
    image += '\0';
    if (f->IsNull()) {
      image += 'N';
    } else if (auto* blob = dynamic_cast<data::TBlobField*>(f)) {
      image += 'B' + blob->AsBytes();
    } else {
      image += 'V' + f->AsString();
    }
    image += '\0';
  }
  return image;
}

// Focuses the usable control with the lowest TabOrder. A control without that property counts as
// 0, and on a tie the earlier one in ControlList wins. Containers are passed over even if they
// accept focus.
void TConfigFile::FocusFirst() {
  QWidget* first = nullptr;
  int best = 0;
  for (TNewControl* rec : ControlList) {
    QWidget* w = rec->Control;
    if (!w || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus || rec->Kind == records::ckContainer) continue;
    const int order = w->property("TabOrder").isValid() ? w->property("TabOrder").toInt() : 0;
    if (!first || order < best) {
      first = w;
      best = order;
    }
  }
  if (first) first->setFocus();
}

// Starts editing without putting the table into edit state; that happens in SaveRecord. Until then
// only the row image guards against changes made by others.
void TConfigFile::EditRecord() {
  if (records::TToolButton* b = ToolButtonByTag(6)) b->SetDown(true);
  EditState = 2;
  try {
    // Reread first, so the image and the controls both start from the row as it is stored now.
    MainTable->Refresh();
    MainTable->First();
    Snapshot = RowImage(*MainTable);
    ShowRecord(false, 0);
    ResetControls(true, false);
  } catch (...) {
    // Without a readable row there is nothing to edit, so the edit is cancelled and the window
    // closes.
    CancelEdit(200);
    Close();
    return;
  }
  EnableHelpButtons(true);
  const bool several = MainTable->RecordCount() > 1;
  for (int tag : {3, 8, 2, 1, 0, 4}) {
    records::TToolButton* b = ToolButtonByTag(tag);
    if (!b) continue;
    // Tags 3, 8 and 2 stay usable while editing, 0 and 1 only with more than one row, and 4 is
    // switched off. With a single row, 0, 1 and 4 are therefore all off.
    b->setEnabled(tag == 3 || tag == 8 || tag == 2 || ((tag == 0 || tag == 1) && several));
    SyncMenuItem(b, {});
  }
  EnableDetailMenu(true, false);
  ui->fcStatusBar1->SetPanelText(1, QStringLiteral("EDITAR"));
  FocusFirst();
}

// A missing control, one of another kind and a text that is no date all give nullopt, so the
// period check gets one form of "no date" and no exception.
std::optional<double> TConfigFile::ControlDate(const std::string& Field) const {
  TNewControl* rec = FindNewControl(Field);
  if (!rec || rec->Kind != records::ckDateEdit) return std::nullopt;
  auto* edit = qobject_cast<ui::TQuenzDateEdit*>(rec->Control.data());
  if (!edit) return std::nullopt;
  try {
    return edit->Date();
  } catch (...) {
    return std::nullopt;
  }
}

// Saves in a fixed order: compare the row, check the period, close up the price names, let the
// base class save, then reload the session. Both early exits cancel the table's edit state first.
void TConfigFile::SaveRecord() {
  // 1. Another process may have saved since editing began.
  MainTable->Refresh();
  MainTable->First();
  // The base save further down works on this edit state, so the row is compared after entering it.
  MainTable->Edit();
  // The user's input is given up here: the stored row replaces it in the controls after the
  // message.
  if (RowImage(*MainTable) != Snapshot) {
    MainTable->Cancel();
    ShowStandardMessage(44);
    CancelEdit(250);
    MainTable->First();
    ShowRecord(false, 0);
    return;
  }
  // 2. The fiscal period.
  const std::optional<double> start = ControlDate("FECHA_INICIOPERIODO");
  const std::optional<double> end = ControlDate("FECHA_FINALPERIODO");
  if (!PeriodDatesValid(start, end)) {
    // Only the table's edit is cancelled. The window stays in editing with its row image kept, so
    // the dates can be corrected and saved again.
    MainTable->Cancel();
    ShowStandardMessage(82);
    return;
  }
  auto dateText = [&](const char* field) {
    auto* e = qobject_cast<QLineEdit*>(FindNewControl(field)->Control.data());
    // Only the first ten characters count, so a date text such as "01/01/2026 00:00" is kept as
    // "01/01/2026".
    return e->text().toStdString().substr(0, 10);
  };
  shell::SessionSettings().FechaInicioPeriodo = dateText("FECHA_INICIOPERIODO");
  shell::SessionSettings().FechaFinPeriodo = dateText("FECHA_FINALPERIODO");
  // 3. The price names closed up.
  std::array<QLineEdit*, 6> priceEdits{};
  std::array<std::string, 6> names;
  for (std::size_t i = 0; i < 6; ++i) {
    TNewControl* rec = FindNewControl("NOMBRE_PRECIO" + std::to_string(i + 1));
    priceEdits[i] = rec ? qobject_cast<QLineEdit*>(rec->Control.data()) : nullptr;
    // A missing control leaves an empty name in its place, and nothing is written back for it
    // below.
    if (priceEdits[i]) names[i] = priceEdits[i]->text().toStdString();
  }
  // The names go back into the edits before the base save runs, so the controls and the saved row
  // agree.
  const std::array<std::string, 6> closed = ClosePriceNames(names);
  for (std::size_t i = 0; i < 6; ++i)
    if (priceEdits[i]) priceEdits[i]->setText(QString::fromStdString(closed[i]));
  // 4. The base save (the row is in edit state: it is posted).
  TQuenzMainFormFiles::SaveRecord();
  // A row still in edit state was not posted, so the edit is dropped instead of being left open.
  if (MainTable->State() == data::TDataSetState::dsEdit) MainTable->Cancel();
  // 5.
  ReloadSettings();
  Snapshot.clear();
  // The window goes on showing the row as saved.
  MainTable->First();
  ShowRecord(false, 0);
}

// Brings the running session in line with the saved row. The users table is put on the logged-in
// user first, since its cursor may stand elsewhere; a code that is not a number is looked up as 0.
void TConfigFile::ReloadSettings() {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  TTarvelTable* users = files->F_USUARIOS;
  std::int32_t code = 0;
  try {
    code = std::stoi(shell::SessionUser().UserCode);
  } catch (...) {
  }
  if (users->Active()) users->Locate("Code", data::TVariant(code), 0);
  shell::TLoginSession(*files).LoadSessionSettings();
}

// Puts values that no layout control holds into MainTable's current record, which must be in edit
// state.
void TConfigFile::SaveExtraFields() {
  if (Descuentos) Descuentos->GrabarEscala(MainTable.get(), kScaleField);
  if (Series) {
    if (data::TField* kind = MainTable->FindField("TIPOSERIE")) kind->SetAsInteger(Series->TipoSerie());
  }
  // The period labels can be changed here only through this dialog, so as long as it was never
  // opened the stored field is left as it is.
  if (ModEst) {
    if (auto* blob = dynamic_cast<data::TBlobField*>(MainTable->FindField(kPeriodsField))) {
      const auto& table = shell::SessionSettings().DescripcionPeriodos;
      blob->SetAsBytes(std::string(reinterpret_cast<const char*>(table.data()), table.size()));
    }
  }
}

void TConfigFile::DetailButtonClick(QObject* Sender) {
  switch (ui::TagOf(Sender)) {
    case 9: {
      std::string clients = WithoutAccelerator(MenuItemCaption("Menu_Clientes", "C&lientes"));
      for (char& c : clients) c = os::FoldedAscii(c);
      Descuentos->SetCaption(QString::fromStdString("Descuento pronto pago " + clients + " "));
      Descuentos->ShowModal();
      break;
    }
    case 10: Series->ShowModal(); break;
    case 11: {
      // Created on first use and then kept, so the labels are loaded into it once; the years below
      // are passed again each time it opens.
      if (!ModEst) {
        ModEst = ui::TForm::Create<reports::TQuenzModEst>(this);
        ModEst->PrepareLabels(shell::SessionSettings().DescripcionPeriodos);
      }
      std::array<std::string, 3> years;
      const char* fields[] = {"ESTADANO2000", "ESTADANO1999", "ESTADANO1998"};
      for (std::size_t i = 0; i < 3; ++i) {
        TNewControl* rec = FindNewControl(fields[i]);
        // A year without a text edit stays empty, which keeps the other two in their places.
        if (rec && rec->Kind == records::ckTextEdit)
          if (auto* e = qobject_cast<QLineEdit*>(rec->Control.data())) years[i] = e->text().toStdString();
      }
      ModEst->ShowYears(years);
      if (ModEst->ShowModal() == ui::mrOk) ModEst->SaveLabels();
      break;
    }
    default: break;
  }
}

// Adds up the rows of the supplier, client, inventory and bank tables: 3 suppliers and 10 clients
// with the other two empty give 13. A table that is already open is counted as it stands;
// otherwise a local one is opened just for the count.
long long TConfigFile::MasterRows() {
  struct TMaster {
    TTarvelTable* Open;
    const char* Base;
    bool Suffixed;
  };
  const TMaster masters[] = {
      {shell::ProveedoresFiles() ? shell::ProveedoresFiles()->FP_PROVEEDOR : nullptr, "Sproveedor", false},
      {shell::ClientesFiles() ? shell::ClientesFiles()->FC_CLIENTE : nullptr, "Sclientes", false},
      {shell::InventarioFiles() ? shell::InventarioFiles()->FI_INVENTARIOS : nullptr, "Sinventario", true},
      {shell::BancosFiles() ? shell::BancosFiles()->FB_BANCO : nullptr, "Sbancos", false},
  };
  long long rows = 0;
  for (const TMaster& m : masters) {
    if (m.Open && m.Open->Active()) {
      rows += m.Open->RecordCount();
      continue;
    }
    TTarvelTable table(nullptr);
    shell::OpenDataTable(&table, m.Base, m.Suffixed);
    rows += table.RecordCount();
    table.Close();
  }
  return rows;
}

// Restricts a single field, MONEDA_DEFECTO, and only while editing (EditState 2); every other case
// is allowed at once.
bool TConfigFile::CanEditField(TNewControl* Record) {
  if (EditState != 2 || !Record || Record->FieldName != "MONEDA_DEFECTO") return true;
  bool emptyLookup = false;
  if (auto* combo = qobject_cast<ui::TwwDBLookupCombo*>(Record->Control.data())) {
    auto* lookup = static_cast<TTarvelTable*>(combo->LookupTable());
    // True when no currency is chosen although the lookup table has some to offer.
    emptyLookup = combo->Text().isEmpty() && lookup && lookup->Active() && !lookup->IsEmpty();
  }
  // With emptyLookup set the count is skipped and 0 is passed, because MasterRows may have to open
  // up to four tables.
  return DefaultCurrencyEditable(emptyLookup, emptyLookup ? 0 : MasterRows());
}

// Replaces the layout's items for the legal person field with those read from the text file, and
// then answers false. For other fields, or when the file can't be read, it answers true and leaves
// the control alone.
bool TConfigFile::AcceptLayoutItems(QWidget* Control, const std::string& FieldName) {
  if (FieldName != kPersonField) return true;
  const shell::TFolderSettings& f = shell::FolderSettings();
  const auto lines = records::ReadTextLines(f.DirectorioBase + f.DirectorioDatos + "FISCAL\\SPersRetencion.TXT");
  if (!lines) return true;
  QStringList items;
  for (const std::string& item : records::FiscalElements(*lines)) items << QString::fromStdString(item);
  if (auto* group = qobject_cast<ui::TQuenzRadioGroup*>(Control)) {
    group->SetItems(items);
  } else if (auto* combo = qobject_cast<ui::TwwDBComboBox*>(Control)) {
    combo->SetItems(items);
    combo->SetItemIndex(0);
  }
  return false;
}

void TConfigFile::StoreItem(int Index, const std::string& FieldName, data::TVariant& Value, const std::string& Text) {
  // The kind of legal person is kept as its text: the log-in reads it so.
  if (FieldName == kPersonField) {
    Value = data::TVariant::FromString(Text);
    return;
  }
  TQuenzMainFormFiles::StoreItem(Index, FieldName, Value, Text);
}

// The reverse of StoreItem: looks the stored text up among the control's items. indexOf gives -1
// for a text that is not there, which is raised to 0, so the first item is shown.
int TConfigFile::ItemOfValue(QWidget* Control, const std::string& FieldName) {
  if (FieldName != kPersonField) return TQuenzMainFormFiles::ItemOfValue(Control, FieldName);
  const QString text = QString::fromStdString(MainTable->FieldByName(FieldName)->AsString());
  QStringList items;
  if (auto* group = qobject_cast<ui::TQuenzRadioGroup*>(Control)) items = group->Items();
  if (auto* combo = qobject_cast<ui::TwwDBComboBox*>(Control)) items = combo->Items();
  return std::max(0, static_cast<int>(items.indexOf(text)));
}

}  // namespace tarvel::config

#include "moc_ConfigFile.cpp"
