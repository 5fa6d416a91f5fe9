/*
 * Turns the lines of a layout file into hidden controls on a window, a record for each control and
 * a bar of buttons. Load reads the file and makes the bar and the entry controller, then ReadFile
 * has the lines parsed and sends each description through CreateControl, which ends in
 * ApplyProperties. Look-up combos get their table from LookupTable, which borrows one of the
 * window's or opens one the module keeps. FLoaded ties the calls together: Reset raises it, Load
 * lowers it on failure, and Unload frees only while it is set.
 */
#include "app/records/ui/LoadModule.h"

#include <QToolButton>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"

namespace tarvel::records {

namespace {

QString LoadQ(const std::string& text) { return QString::fromStdString(text); }

// Compares with Unicode case folding, independent of the locale: "zonas.dat" equals "ZONAS.DAT".
bool SameText(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Codes whose property line sets an ordinal property by name.
bool IsOrdinalCode(const std::string& code) {
  // Compared as whole texts, so "1" matches and "12" does not. The text codes "6" and "D" are
  // handled in ApplyProperties; other codes set nothing there.
  static const char* const codes[] = {"1", "2", "3", "5", "7", "8", "F", "J", "L", "R", "K", "M", "N"};
  for (const char* c : codes)
    if (code == c) return true;
  return false;
}

}  // namespace

TLoadModule::~TLoadModule() { Unload(); }

// Raises FLoaded in advance, since Load only clears it. Without this call a successful Load would
// count as not loaded and Unload would return before freeing anything. Nothing is freed here, so a
// module that already holds a layout needs Unload first.
void TLoadModule::Reset() {
  FCreating = false;
  FLoaded = true;
}

void TLoadModule::Load() {
  // Read before anything is created, so a missing file leaves nothing on the window to undo.
  const auto lines = ReadTextLines(FileName);
  if (!lines) {
    FLoaded = false;
    return;
  }
  try {
    FPalette = new QToolBar(Window);
    FPalette->setObjectName(QStringLiteral("PaletaAyuda"));
    FPalette->setVisible(false);
    FController = new ui::TEntryController(Window);
  } catch (...) {
    // Both are guarded pointers and deleting null does nothing, so this fits whichever step above
    // threw.
    delete FController;
    delete FPalette;
    FControls.clear();
    FLoaded = false;
    return;
  }
  ReadFile(*lines);
}

TLayoutEnvironment InfoLayoutEnvironment(TTarvelTable* ConfigTable) {
  TLayoutEnvironment env;
  if (ConfigTable && ConfigTable->Active()) {
    // The function keeps the table pointer, so the environment must not be used after the table is
    // gone. A look-up moves the table to the field's record, and the texts are then read from that
    // record; a column the table lacks gives an empty text.
    env.FieldLookup = [ConfigTable](const std::string& field) -> std::optional<TLookupSettings> {
      if (!ConfigTable->FindKey({data::TVariant(field)})) return std::nullopt;
      auto text = [&](const char* name) {
        data::TField* f = ConfigTable->FindField(name);
        return f ? f->AsString() : std::string();
      };
      return TLookupSettings{text("FS_LOOKUPFILE"), text("FS_LOOKUPFIELD"), text("FS_LOOKUPORDER"),
                             text("FS_LOOKUPFILTER"), text("FS_LOOKUPINDEX")};
    };
  }
  const auto& folders = shell::FolderSettings();
  // The folder texts are joined without adding separators, so each setting must already end in its
  // own.
  env.FiscalPersonLines = ReadTextLines(folders.DirectorioBase + folders.DirectorioDatos + "FISCAL\\" +
                                        "SPersRetencion" + ".TXT");
  env.AmountDecimals = shell::CommonSettings().DefaultAmountDecimals;
  env.DecimalSeparator = GetFormatSettings().DecimalSeparator;
  return env;
}

std::string InfoLayoutFile(int FormNumber, const std::string& Suffix) {
  const shell::TFolderSettings& f = shell::FolderSettings();
  std::int32_t user = 0;
  try {
    // A code that does not start with a number, or is too large, throws and leaves user 0. Leading
    // digits are enough: "007" gives 7, "12A" gives 12 and "ADMIN" gives 0.
    user = std::stoi(shell::SessionUser().UserCode);
  } catch (...) {
  }
  return ChooseLayoutFile(f.DirectorioBase + f.DirectorioFormas, FormNumber, user, Suffix);
}

void TLoadModule::ReadFile(const std::vector<std::string>& Lines) {
  const TLayoutEnvironment env = InfoLayoutEnvironment(ConfigTable);
  TLayoutDescription description;
  try {
    // The whole text is parsed before the first control is made. A parse that throws therefore
    // gives neither controls nor buttons, while FLoaded stays true.
    description = ReadLayoutModule(Lines, env);
  } catch (...) {
    return;  // reading ends silently
  }
  for (const TLayoutControl& d : description.Controls) {
    try {
      QWidget* control = CreateControl(d);
      // Kinds without a control get no record either, so Controls() can be shorter than the
      // description.
      if (!control) continue;
      auto* record = new TNewControl;
      record->Control = control;
      record->Kind = d.Kind;
      record->FieldName = d.Values.FieldName;
      // The width is taken after CreateControl has placed the control.
      record->ShownLines = new TShownLines(Window, control->width());
      record->Title = d.Title;
      record->LabelText = d.LabelText;
      record->Layout = d;
      // A look-up's default is the first record of its table, not a text from the layout.
      record->DefaultText = d.Kind == ckLookup ? LookupDefaultText(control) : d.DefaultText;
      FControls.push_back(record);
    } catch (...) {
      return;  // records made so far stay
    }
  }
  for (const TPaletteButton& b : description.Buttons) {
    auto* button = new QToolButton(FPalette);
    button->setObjectName(LoadQ(b.Name));
    button->setText(LoadQ(b.Hint));
    button->setToolTip(LoadQ(b.Hint));
    button->setProperty("ShowHint", true);
    button->setEnabled(b.Enabled);
    ui::SetTag(button, b.Number);
    FPalette->addWidget(button);
  }
}

// Makes the control for a kind, or returns null for kinds that get none. Name, place and hidden
// state are set before ApplyProperties, so a property line that sets the same thing wins.
QWidget* TLoadModule::CreateControl(const TLayoutControl& d) {
  QWidget* c = nullptr;
  switch (d.Kind) {
    case ckTextEdit: c = new ui::TQuenzEdit(Window); break;
    case ckNumberEdit: c = new ui::TQuenzNumberEdit(Window); break;
    case ckDateEdit: {
      auto* e = new ui::TQuenzDateEdit(Window);
      e->SetShowButton(false);
      c = e;
      break;
    }
    case ckChoiceList: {
      auto* e = new ui::TwwDBComboBox(Window);
      e->SetStyle(ui::csOwnerDrawFixed);
      c = e;
      break;
    }
    case ckOptionGroup: {
      auto* e = new ui::TQuenzRadioGroup(Window);
      e->setTitle(LoadQ(d.Values.Name));
      c = e;
      break;
    }
    case ckMemo: c = new ui::TMemo(Window); break;
    case ckPicture: c = new ui::TfcImager(Window); break;
    case ckCheckBox: c = new ui::TCheckBox(Window); break;
    case ckLookup: {
      auto* e = new ui::TwwDBLookupCombo(Window);
      e->SetStyle(ui::csDropDownList);
      TTarvelTable* table = LookupTable(d.Lookup);
      e->SetLookupTable(table);
      // No table, a closed table and a table without records all count as empty.
      const bool empty = !table || !table->Active() || table->IsEmpty();
      e->SetLookupTableEmpty(empty);
      if (empty) e->SetDropDownWidth(-1);
      e->SetLookupField(LoadQ(d.Lookup.Field));
      e->SetShowMatchText(true);
      QStringList selected;
      for (const std::string& name : LookupDisplayFields(d.Lookup.Order)) {
        // Each entry is the field name, its size, a blank part and "F", split by tabs: a field
        // FZ_DESCRIPCION of size 40 gives "FZ_DESCRIPCION\t40\t\tF". A closed table or an unknown
        // field gives size 0. LookupDefaultText takes the name back out of the first entry.
        data::TField* f = table && table->Active() ? table->FindField(name) : nullptr;
        selected << LoadQ(name) + '\t' + QString::number(f ? f->Size() : 0) + "\t\tF";
      }
      e->SetSelected(selected);
      c = e;
      break;
    }
    default: return nullptr;  // rotated labels and group boxes get no control here
  }
  c->setObjectName(LoadQ(d.Values.Name));
  // A picture fills the window whatever its line says, and an option group takes only its position
  // from the line, not its size.
  if (d.Kind == ckPicture && Window) {
    c->setGeometry(Window->rect());
  } else if (d.Kind == ckOptionGroup) {
    c->move(d.Values.Left, d.Values.Top);
  } else {
    c->setGeometry(d.Values.Left, d.Values.Top, d.Values.Width, d.Values.Height);
  }
  c->setVisible(false);
  c->setEnabled(false);
  ApplyProperties(c, d);
  return c;
}

void TLoadModule::ApplyProperties(QWidget* c, const TLayoutControl& d) {
  for (const TLayoutProperty& p : d.Properties) {
    if (p.Name.empty()) continue;
    const QByteArray name = QByteArray::fromStdString(p.Name);
    try {
      if (IsOrdinalCode(p.Code)) {
        // stoll reads values beyond the int range without throwing, and the cast keeps the low 32
        // bits: 4294967295 arrives as -1.
        ui::SetPublishedProperty(c, name.constData(), static_cast<int>(std::stoll(p.Value)));
      } else if (p.Code == "6" || p.Code == "D") {
        ui::SetPublishedProperty(c, name.constData(), LoadQ(p.Value));
      }
    } catch (const std::exception&) {
      // a value that is no number leaves the property as it was
    }
  }
  const TLayoutFont& font = d.Font;
  if (font.Color) ui::SetPublishedProperty(c, "FontColor", *font.Color);
  if (font.Height || font.Name || font.Assigned) {
    // Starts from the control's own font, so parts the layout does not give stay as they were.
    QFont f = c->font();
    // The sign is dropped, so -11 and 11 both give 11 pixels; 0 leaves the size alone, as a pixel
    // size must be positive.
    if (font.Height && *font.Height != 0) f.setPixelSize(std::abs(*font.Height));
    if (font.Name) f.setFamily(LoadQ(*font.Name));
    if (font.Assigned) {
      f.setBold(font.Bold);
      f.setItalic(font.Italic);
      f.setUnderline(font.Underline);
      f.setStrikeOut(font.StrikeOut);
      ui::SetPublishedProperty(c, "Font", f);
    } else {
      c->setFont(f);
    }
  }
  if (d.Kind == ckNumberEdit) {
    // This cast and those below rely on CreateControl choosing the class by the same Kind; change
    // both together.
    auto* e = static_cast<ui::TQuenzNumberEdit*>(c);
    e->SetTipoDato(d.TipoDato);
    // The limits are held as whole numbers of ten-thousandths: 15000 becomes 1.5.
    if (d.MinValue) e->SetMinValorReal(static_cast<double>(*d.MinValue) / 10000.0);
    if (d.MaxValue) e->SetMaxValorReal(static_cast<double>(*d.MaxValue) / 10000.0);
    if (d.Decimals) e->SetDecimales(*d.Decimals);
    if (d.Value) e->SetInitText(*d.Value);
    if (!d.ShownText.empty()) e->setText(LoadQ(d.ShownText));
  } else if (d.Kind == ckDateEdit) {
    auto* e = static_cast<ui::TQuenzDateEdit*>(c);
    if (!d.EarliestDate.empty()) e->SetMinFecha(LoadQ(d.EarliestDate));
    if (!d.LatestDate.empty()) e->SetMaxFecha(LoadQ(d.LatestDate));
    if (!d.CurrentDate.empty()) {
      e->SetActFecha(LoadQ(d.CurrentDate));
      e->setText(LoadQ(d.CurrentDate));
    }
  } else if (d.Kind == ckTextEdit) {
    static_cast<ui::TQuenzEdit*>(c)->SetElementos(d.Values.ElementCount);
  }
  if (!d.Elements.empty()) {
    QStringList items;
    for (const std::string& e : d.Elements) items << LoadQ(e);
    if (auto* g = qobject_cast<ui::TQuenzRadioGroup*>(c)) {
      g->SetItems(items);
    } else if (auto* combo = qobject_cast<ui::TwwDBComboBox*>(c)) {
      combo->SetItems(items);
      // Selected only once the items are in, and after the property lines, so the first element
      // wins over an index set there.
      combo->SetItemIndex(0);
    }
  }
  if (d.Tag() != 0) ui::SetTag(c, d.Tag());
}

// Two combos on one file share a table. A borrowed table is returned as it is, even closed, and
// CreateControl then marks the combo empty.
TTarvelTable* TLoadModule::LookupTable(const TLookupSettings& Lookup) {
  const std::string file = Lookup.File + ".DAT";
  for (TTarvelTable* t : WindowTables)
    if (t && SameText(t->TableName(), file)) return t;
  for (auto& t : FOwnTables)
    if (SameText(t->TableName(), file)) return t.get();
  auto table = std::make_unique<TTarvelTable>(nullptr);
  TTarvelTable* t = table.get();
  // Stored before it is opened, so the module owns the table even when opening throws.
  FOwnTables.push_back(std::move(table));
  if (!t->Active()) {
    if (!Lookup.Index.empty()) t->SetIndexName(Lookup.Index);
    t->SetTag(1001);
    const auto& folders = shell::FolderSettings();
    if (shell::TSistemaFiles* files = shell::SistemaFiles()) {
      // Without the central data module the table is bound to the data folder and opened directly.
      files->OpenTable(t, file, folders.DirectorioBase + folders.DirectorioDatos, files->k7DataBaseI, true);
    } else {
      t->SetDatabaseName(folders.DirectorioBase + folders.DirectorioDatos);
      t->SetTableName(file);
      t->Open();
    }
  }
  return t;
}

std::string TLoadModule::LookupDefaultText(QWidget* Combo) {
  auto* combo = qobject_cast<ui::TwwDBLookupCombo*>(Combo);
  if (!combo || !combo->LookupTable() || combo->Selected().isEmpty()) return {};
  try {
    data::TDataSet* t = combo->LookupTable();
    if (!t->Active()) return {};
    // Moves the table itself to its first record, which also affects others using a shared table.
    t->First();
    if (t->Eof()) return {};
    data::TField* f = t->FindField(combo->Selected().first().section('\t', 0, 0).toStdString());
    return f ? f->AsString() : std::string();
  } catch (...) {
    return {};  // errors reading the first look-up record are ignored
  }
}

// Clearing FLoaded makes a second call, such as the destructor's, do nothing. The module's own
// tables go after the controls, because look-up combos point to them. The controller and palette
// pointers turn null if the window has already deleted them, so neither is deleted twice.
void TLoadModule::Unload() {
  if (!FLoaded) return;
  delete FController;
  for (TNewControl* r : FControls) {
    if (r->ShownLines) delete r->ShownLines;
    if (r->Control) delete r->Control;
    delete r;
  }
  FControls.clear();
  delete FPalette;
  FOwnTables.clear();
  FLoaded = false;
}

}  // namespace tarvel::records
