// The record editor's record cycle: browse, include, edit under a record
// lock, store, cancel, delete, pick with the record history, the
// branch-office rights, the pictures and the inactivity watch.
//
// States (EditState): 0 browse, 1 include, 2 edit, 3 delete.
//
//   0 --button 5--> 1 --button 8 (saved)--> 1 (empty form for the next)
//   1 --button 2 / closing confirmed--> 0
//   0 --button 6, picked and locked / history entry--> 2
//   2 --button 8 (saved)--> 0 (closed in single-record mode)
//   2 --button 0 / 1--> 2 (next record, locked)
//   2 --button 2 (confirmed when changed)--> 0
//   0 or 2 --button 7--> 3 --deleted, refused or failed--> 0
//
// The record lock: putting MainTable in edit state locks the record shown;
// CancelEdit (MainTable.Cancel) releases it, so every way out of states 2
// and 3 passes through CancelEdit.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/shell/data/SystemTablesUse.h"
#include "app/records/core/AcceleratorRules.h"
#include "app/records/core/FieldConfig.h"
#include "app/records/core/RecordRules.h"
#include "app/records/core/RecordServiceRules.h"
#include "app/records/core/TextRules.h"
#include "app/records/core/ValueConversion.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/HeadOfficeConfig.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/MenuBar.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/TimeOutForm.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FileOps.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/PathText.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_QuenzMainFormFiles.h"

namespace tarvel::records {

namespace {

using data::TVariant;

// Field values and record texts are kept here as std::string and become QString only at the
// widgets. Qt converts both ways as UTF-8, so accented text keeps its letters across the two
// helpers.
QString RecordQ(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A record whose field name is empty or the literal "None" is not bound to the table. The null
// test comes first, so a null record answers false instead of being read.
bool HasField(const TNewControl* rec) {
  return rec && !rec->FieldName.empty() && rec->FieldName != "None";
}

// Whether the field is, by itself, the key of a primary or unique index.
bool IsSingleKeyField(TTarvelTable& table, const std::string& field) {
  auto& defs = table.IndexDefs();
  defs.Update();
  for (int i = 0; i < defs.Count(); ++i) {
    const data::TIndexDef* d = defs[i];
    // The whole field list of the index is compared, so an index over several fields, one of them
    // this field, does not match. Only an index made of the field alone does.
    if ((d->Options() & (data::ixPrimary | data::ixUnique)) &&
        shell::Utf8::Trim(d->Fields()) == field)
      return true;
  }
  return false;
}

// The control's value as the change comparison and the store read it.
std::string CurrentText(const TNewControl& rec) {
  QWidget* w = rec.Control;
  if (!w) return {};
  // List and option kinds answer the item position, the check box "1" or "0", the others the text
  // on screen. A lookup answers its display text, not its stored value, because ShowRecord
  // remembers the display text too. A picture, a container or a control of an unexpected class
  // ends in the empty text.
  switch (rec.Kind) {
    case ckTextEdit:
    case ckNumberEdit:
    case ckDateEdit:
      if (auto* e = qobject_cast<QLineEdit*>(w)) return S(e->text());
      break;
    case ckChoiceList:
      if (auto* c = qobject_cast<ui::TwwDBComboBox*>(w)) return std::to_string(c->ItemIndex());
      break;
    case ckOptionGroup:
      if (auto* g = qobject_cast<ui::TQuenzRadioGroup*>(w)) return std::to_string(g->ItemIndex());
      break;
    case ckMemo:
      if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return S(m->toPlainText());
      break;
    case ckCheckBox:
      if (auto* b = qobject_cast<QCheckBox*>(w)) return b->isChecked() ? "1" : "0";
      break;
    case ckLookup:
      if (auto* l = qobject_cast<ui::TwwDBLookupCombo*>(w)) return S(l->Text());
      break;
    default: break;
  }
  return {};
}

// A memo keeps what was shown in a second text widget instead of ShownText. Both sides of the
// comparison are then read through toPlainText, so line breaks cannot differ just by the way they
// were read.
std::string ShownLinesText(const TNewControl& rec) {
  return rec.ShownLines ? S(rec.ShownLines->toPlainText()) : std::string();
}

// Carries no data, because StoreRecord catches it inside the loop over the controls and builds the
// message from the control at hand.
struct TValueRejected {};

// An item index kept as text; -1 when it is none.
int IndexOfText(const std::string& text) {
  int v = -1;
  const std::string t = shell::Utf8::Trim(text);
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must use up the whole trimmed text. " 3 " gives 3, while "3x", an empty text and a
  // number too large for int give -1, which the list controls take as no selection.
  return t.empty() || ec != std::errc() || p != t.data() + t.size() ? -1 : v;
}

// Puts Value into Field by the field's data type; a text is read by the
// field's type (an empty one clears a field that is not text). Throws
// TValueRejected when the value is none of the field's type.
void AssignFieldValue(data::TField& field, const TVariant& value) {
  std::optional<TVariant> v = value;
  // Only a text needs interpreting, with the decimal and date formats in force. A missing result
  // means the text cannot be read as the field's type, and a null result clears the field below.
  if (value.IsString()) v = FieldValueOfText(field.DataType(), value.AsString(), GetFormatSettings());
  if (!v) throw TValueRejected{};
  try {
    // A refusal raised by the field itself is turned into the same exception as an unreadable
    // text, so StoreRecord has one case to handle.
    if (v->IsNull()) field.Clear();
    else field.SetValue(*v);
  } catch (...) {
    throw TValueRejected{};
  }
}

// The duplicate-code warning is on the screen (main thread only).
bool gCodeWarningShown = false;

}  // namespace

// ---------------------------------------------------------------- rights

bool TQuenzMainFormFiles::Rights(int Op) {
  return BranchRight(static_cast<TRightOp>(Op), shell::BranchRole(), ModuleCode, shell::HeadOfficeConfig());
}

// ------------------------------------------------------- tool bar, menus

void TQuenzMainFormFiles::SyncMenuItem(TToolButton* Button, const std::string& Caption) {
  // Button and menu item are matched by tag. The menu item copies the button's enabled state, so
  // callers set the button first and call this afterwards. An empty Caption leaves the item's
  // present text alone.
  if (!Button) return;
  shell::TMenuItem* item = ArchivoItem(ui::TagOf(Button));
  if (!item) return;
  item->SetEnabled(Button->isEnabled());
  if (!Caption.empty()) {
    // The accelerator is worked out against the captions of the other items, so this item's own
    // old caption is left out of the list, recognised by address.
    std::vector<std::string> others;
    for (int i = 0; i < MenuArchivos->Count(); ++i)
      if (&MenuArchivos->Items(i) != item) others.push_back(MenuArchivos->Items(i).Caption());
    item->SetCaption(WithAccelerator(Caption, others));
  }
}

void TQuenzMainFormFiles::ResetToolBar() {
  ui->fcStatusBar1->SetPanelText(1, QString());
  ui->fcStatusBar1->SetPanelText(2, QString::asprintf("%4d Registros.", MainTable->RecordCount()));
  const bool hasRecords = MainTable->RecordCount() > 0;
  auto buttons = ToolButtons();
  // The exit button is the last one and is taken off the working list, so it keeps its state
  // whatever the record count and the rights say.
  if (!buttons.empty()) buttons.pop_back();  // "Salir"
  for (TToolButton* b : buttons) {
    if (b->Divider()) continue;
    // Buttons start as off and only tags 4 to 7 can be turned on. With an empty table just button
    // 5 can end up enabled, if the right to include is there. StartInclude, EditRecord and
    // CancelEdit set the exceptions for their state after this has run.
    bool on = false;
    switch (ui::TagOf(b)) {
      case 4: on = hasRecords; break;
      case 5: on = Rights(roInclude); break;
      case 6: on = hasRecords && Rights(roEdit); break;
      case 7: on = hasRecords && Rights(roDelete); break;
      default: break;
    }
    b->setEnabled(on);
    if (ui::TagOf(b) <= 8) SyncMenuItem(b, {});
  }
  EnableDetailMenu(false, false);
}

// Enable acts on the menu as a whole, ByFlag on its items. With ByFlag only items whose name ends
// in '1' are enabled, which StartInclude asks for. Without it the items are all enabled, even
// while the menu itself is off, so the menu's own state decides.
void TQuenzMainFormFiles::EnableDetailMenu(bool Enable, bool ByFlag) {
  MenuDetalles->SetEnabled(Enable);
  ui->MenuBar1->SetMenu(nullptr);
  ui->MenuBar1->SetMenu(LocalMenu.get());
  for (int i = 0; i < MenuDetalles->Count(); ++i) {
    shell::TMenuItem& item = MenuDetalles->Items(i);
    item.SetEnabled(!ByFlag || (!item.Name().empty() && item.Name().back() == '1'));
  }
}

void TQuenzMainFormFiles::EnableHelpButtons(bool Enable) {
  auto buttons = ToolButtons();
  if (!buttons.empty()) buttons.pop_back();
  // Tags above 8 are the ones StandardButton1Click does not handle. They are switched together
  // here once a record is open for editing.
  for (TToolButton* b : buttons)
    if (!b->Divider() && ui::TagOf(b) > 8) b->setEnabled(Enable);
}

// --------------------------------------------------------------- controls

void TQuenzMainFormFiles::ResetControls(bool Enable, bool Restore) {
  // Restore rebuilds the tool bar and puts the default values back into the controls. Navigate and
  // EditRecord pass false, because ShowRecord has just filled the controls and restoring would
  // wipe the record from the screen.
  if (Restore) ResetToolBar();
  for (TNewControl* rec : ControlList) {
    QWidget* w = rec->Control;
    if (!w) continue;
    // Field controls only: containers and group boxes hold the field
    // controls, which a disabled parent would disable with it.
    if (rec->Kind == ckContainer || rec->Kind == ckRotatedLabel || rec->Kind == ckGroupBox ||
        rec->Kind == ckNone)
      continue;
    // A tag of 1 marks a control that may be enabled at all. The tests that follow can only take
    // the permission away, and they are skipped once it is gone.
    bool on = Enable && ui::TagOf(w) == 1;
    // While editing, the field that is by itself a unique key stays closed, so a stored record
    // keeps its key. In state 1 it is open. This is why EditState has to be set before this method
    // is called.
    if (on && EditState == 2 && HasField(rec) && IsSingleKeyField(*MainTable, rec->FieldName)) on = false;
    if (on && ConfigTable && HasField(rec)) on = FieldEditable(*ConfigTable, rec->FieldName, EditState == 2);
    if (on) on = CanEditField(rec) && CanEnableField(rec);
    // A lookup without a table, or with an empty one, has nothing to choose from and stays
    // disabled.
    if (on && rec->Kind == ckLookup) {
      auto* l = qobject_cast<ui::TwwDBLookupCombo*>(w);
      on = l && l->LookupTable() && l->LookupTable()->RecordCount() > 0;
    }
    w->setEnabled(on);
  }
  // A group box is enabled whenever a field control inside it is (a
  // disabled group box would disable them all).
  for (TNewControl* box : ControlList) {
    if (box->Kind != ckGroupBox || !box->Control) continue;
    bool any = false;
    for (TNewControl* rec : ControlList) {
      QWidget* w = rec->Control;
      // WA_ForceDisabled tells whether the control itself was disabled. isEnabled would not do
      // here: inside a box that is still disabled it answers false for the children too, and the
      // box could never be enabled again.
      if (w && rec != box && rec->Kind != ckGroupBox && rec->Kind != ckContainer && rec->Kind != ckNone &&
          rec->Kind != ckRotatedLabel &&
          !w->testAttribute(Qt::WA_ForceDisabled) && box->Control->isAncestorOf(w))
        any = true;
    }
    box->Control->setEnabled(any);
  }
  if (Restore) {
    for (TNewControl* rec : ControlList) {
      QWidget* w = rec->Control;
      if (!w) continue;
      // Only the widgets are reset, ShownText is left as it was. That does not disturb the change
      // check in CancelEdit, which compares only in state 2, after ShowRecord has filled both.
      switch (rec->Kind) {
        case ckTextEdit:
        case ckDateEdit:
          if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(RecordQ(rec->DefaultText));
          break;
        case ckNumberEdit:
          if (auto* n = qobject_cast<ui::TQuenzNumberEdit*>(w)) {
            // A default that cannot be read as a number shows as 0 instead of stopping the reset
            // of the remaining controls.
            try {
              n->SetInitText(shell::StrToCurr(shell::CleanNumberText(rec->DefaultText, 2)));
            } catch (...) {
              n->SetInitText(0);
            }
          }
          break;
        case ckChoiceList:
          if (auto* c = qobject_cast<ui::TwwDBComboBox*>(w))
            c->setCurrentIndex(IndexOfText(rec->DefaultText));
          break;
        case ckOptionGroup:
          if (auto* g = qobject_cast<ui::TQuenzRadioGroup*>(w))
            g->SetItemIndex(IndexOfText(rec->DefaultText));
          break;
        case ckMemo:
          if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
            m->clear();
            m->document()->setModified(false);
          }
          break;
        case ckPicture:
          if (auto* i = qobject_cast<ui::TImage*>(w)) i->Clear();
          break;
        case ckCheckBox:
          if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(rec->DefaultText == "1");
          break;
        case ckLookup:
          if (auto* l = qobject_cast<ui::TwwDBLookupCombo*>(w)) {
            l->SetValue(RecordQ(rec->DefaultText));
            // The lookup table is also moved to the default's row. A failure is ignored, since the
            // text is already in the control, and LookupDefaultRestored is called in either case.
            try {
              if (auto* t = dynamic_cast<TTarvelTable*>(l->LookupTable()))
                t->FindKey({TVariant(rec->DefaultText)});
            } catch (...) {
            }
            LookupDefaultRestored(rec);
          }
          break;
        default: break;
      }
    }
  }
  // Brings the user back to the start of the form, the first page or the top left corner,
  // depending on which kind of container holds the controls.
  if (auto* pages = qobject_cast<ui::TPageControl*>(TopContainer.data())) {
    if (pages->PageCount() > 0) pages->SetActivePageIndex(0);
  } else if (auto* box = qobject_cast<ui::TScrollBox*>(TopContainer.data())) {
    box->SetHorzPosition(0);
    box->ensureVisible(0, 0);
  }
}

// ---------------------------------------------------------------- pictures

std::string TQuenzMainFormFiles::PictureFolder() {
  std::string sub;
  ImageSubfolder(sub);
  return PictureFolderText(ImageFolder, sub);
}

std::string TQuenzMainFormFiles::PictureKey() {
  // The key is read from the row MainTable stands on, so picture calls have to be made while the
  // table is on the right record. No key field, or one the table lacks, gives an empty key.
  if (ImageKeyField.empty()) return {};
  data::TField* f = MainTable->FindField(ImageKeyField);
  return f ? f->AsString() : std::string();
}

void TQuenzMainFormFiles::LoadPictureFile(TNewControl& rec, ui::TImage& image) {
  if (ImageKeyField.empty()) return;
  const std::string key = PictureKey();
  const auto names = PictureReadNames(rec.FieldName, key);
  const std::string folder = PictureFolder();
  // The names come as bitmap first, JPEG second. The first file that exists decides and the loop
  // ends there, whether or not it could be loaded. ImageExt changes only after a successful load.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = os::NativePathFromUtf8(folder + names[i]);
    if (!os::FileExists(path)) continue;
    if (image.LoadFromFile(RecordQ(path))) rec.ImageExt = i == 0 ? ".BMP" : ".JPG";
    return;
  }
}

void TQuenzMainFormFiles::SavePictureFile(TNewControl& rec, ui::TImage& image) {
  // ShowRecord empties ShownText of a picture, so a picture that was merely shown returns here and
  // its file is not rewritten. A non-empty ShownText is what lets the picture through.
  if (ImageKeyField.empty() || rec.ShownText.empty()) return;
  const std::string key = PictureKey();
  const auto names = PictureReadNames(rec.FieldName, key);
  if (names.empty()) return;
  const std::string folder = PictureFolder();
  const std::string bmp = os::NativePathFromUtf8(folder + names[0]);
  const std::string jpg = os::NativePathFromUtf8(folder + names[1]);
  // A picture emptied by the user means no picture file at all, so both possible files go, not
  // just the one last loaded.
  if (image.Empty()) {
    os::DeleteFile(bmp);
    os::DeleteFile(jpg);
    rec.ImageExt.clear();
    return;
  }
  const bool isJpeg = image.Extension().compare(QStringLiteral(".jpg"), Qt::CaseInsensitive) == 0 ||
                      image.Extension().compare(QStringLiteral(".jpeg"), Qt::CaseInsensitive) == 0;
  const std::string target = isJpeg ? jpg : bmp;
  QDir().mkpath(RecordQ(os::NativePathFromUtf8(folder)));
  bool written = false;
  // Bitmap and JPEG streams are written byte for byte, so a JPEG is not compressed a second time.
  // Another format is converted: a .png picture ends up as a bitmap under the .BMP name.
  if (isJpeg || image.Extension().compare(QStringLiteral(".bmp"), Qt::CaseInsensitive) == 0) {
    QFile file(RecordQ(target));
    const std::string& bytes = image.Stream();
    // A short write, as on a full disk, counts as a failure just like a file that cannot be
    // opened.
    written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
  } else {
    written = image.Picture().save(RecordQ(target), "BMP");
  }
  if (!written) throw shell::ErrorMessages("No se pudo guardar la imagen " + names[isJpeg ? 1 : 0] + ".");
  // The file of the other format goes last, once the new one is written whole. It must go, because
  // LoadPictureFile tries the bitmap first and a leftover bitmap would be shown in place of a new
  // JPEG.
  os::DeleteFile(isJpeg ? bmp : jpg);
  rec.ImageExt = isJpeg ? ".JPG" : ".BMP";
}

void TQuenzMainFormFiles::DeletePictureFiles() {
  // Needs MainTable still on the record to be deleted, because the key that forms the file names
  // is read from it. DeleteRecord therefore calls this before MainTable->Delete.
  const std::string key = PictureKey();
  const std::string folder = PictureFolder();
  for (TNewControl* rec : ControlList) {
    if (rec->Kind != ckPicture || !HasField(rec)) continue;
    for (const std::string& name : PictureDeleteNames(rec->FieldName, key))
      os::DeleteFile(os::NativePathFromUtf8(folder + name));
  }
}

// ------------------------------------------------------------ show, store

void TQuenzMainFormFiles::ShowRecord(bool ImportMode, int /*Spare*/) {
  // ImportMode uses a stored record as the pattern for a new one. Its statistics belong to the old
  // record, so they are zeroed instead of loaded. PickRecord asks for this mode in state 1.
  if (ImportMode) ClearStatistics();
  else LoadStatisticsBlock();
  RecordDescription.clear();
  const bool files = shell::ImagesFolderExists();
  try {
    for (TNewControl* rec : ControlList) {
      if (!HasField(rec) || !rec->Control) continue;
      data::TField* field = MainTable->FieldByName(rec->FieldName);
      QWidget* w = rec->Control;
      switch (rec->Kind) {
        case ckTextEdit: {
          auto* e = qobject_cast<QLineEdit*>(w);
          // The texts of the controls marked InfoTitle are joined, with a space after each, into
          // the description that ShowStatistics uses as its title. The order is that of
          // ControlList.
          if (rec->InfoTitle) RecordDescription += field->Text() + " ";
          // An import leaves the unique key field as it is, so the new record does not take over
          // the code of the record it is copied from.
          if (!ImportMode || !IsSingleKeyField(*MainTable, rec->FieldName)) {
            e->setText(RecordQ(field->Text()));
            if (!ImportMode) rec->ShownText = field->Text();
          }
          break;
        }
        case ckNumberEdit: {
          auto* n = qobject_cast<ui::TQuenzNumberEdit*>(w);
          // A null amount is shown as 0. SetInitText gets a currency value, so the field's
          // floating-point number is converted first.
          n->SetInitText(field->IsNull() ? 0 : shell::CurrFromReal(field->AsFloat()));
          // The edit may keep the mark of the record shown before when the
          // value is the same: the mark is the companion field's alone.
          QString text = n->text();
          text.remove(QLatin1Char('%'));
          try {
            data::TField* p = MainTable->FindField(rec->FieldName + "P");
            if (p && p->DataType() == data::ftBoolean && !p->IsNull() && p->AsBoolean()) text += QLatin1Char('%');
          } catch (...) {
          }
          if (text != n->text()) n->setText(text);
          // What is remembered is read back from the edit, not from the field. It then has the
          // edit's own format and percent mark, and an untouched number compares as equal.
          rec->ShownText = S(n->text());
          break;
        }
        case ckDateEdit: {
          auto* e = qobject_cast<QLineEdit*>(w);
          e->setText(RecordQ(field->Text()));
          rec->ShownText = field->Text();
          break;
        }
        case ckChoiceList:
        case ckOptionGroup: {
          try {
            // What was shown is the choice's position, as the change check
            // reads it back: a field kept as the choice's text (the kind of
            // legal person) is no number.
            const int item = ItemOfValue(w, rec->FieldName);
            if (auto* c = qobject_cast<ui::TwwDBComboBox*>(w)) c->setCurrentIndex(item);
            if (auto* g = qobject_cast<ui::TQuenzRadioGroup*>(w)) g->SetItemIndex(item);
            rec->ShownText = std::to_string(item);
          } catch (...) {
          }
          break;
        }
        case ckMemo: {
          auto* m = qobject_cast<QPlainTextEdit*>(w);
          m->setPlainText(RecordQ(field->AsString()));
          // The reference copy is taken from the memo after filling, so it went through the same
          // text handling as what HasChanges reads later.
          if (rec->ShownLines) rec->ShownLines->setPlainText(m->toPlainText());
          break;
        }
        case ckPicture: {
          auto* image = qobject_cast<ui::TImage*>(w);
          rec->ShownText.clear();
          image->Clear();
          auto* blob = dynamic_cast<data::TBlobField*>(field);
          const std::string bytes = blob ? blob->AsBytes() : std::string();
          // Bytes in the column take precedence. A picture file is looked for only when the column
          // is empty and the images folder exists.
          if (!bytes.empty() || !files) {
            rec->ImageExt = ".Bmp";
            // The formats are tried one after another, bitmap, JPEG, PNG, until one of them loads.
            if (!bytes.empty() && !image->LoadFromBytes(bytes, QStringLiteral(".bmp")) &&
                !image->LoadFromBytes(bytes, QStringLiteral(".jpg")) &&
                !image->LoadFromBytes(bytes, QStringLiteral(".png")))
              RaiseDebugMessage(4);
            image->SetDrawStyle(ui::TImage::dsStretch);
          } else {
            LoadPictureFile(*rec, *image);
          }
          break;
        }
        case ckCheckBox: {
          auto* b = qobject_cast<QCheckBox*>(w);
          b->setChecked(!field->IsNull() && field->AsBoolean());
          rec->ShownText = b->isChecked() ? "1" : "0";
          break;
        }
        case ckLookup: {
          auto* l = qobject_cast<ui::TwwDBLookupCombo*>(w);
          try {
            l->SetValue(RecordQ(field->Text()));
            // The display text is remembered, which is what CurrentText reads for a lookup.
            // Remembering the stored value would report a change wherever code and description
            // differ.
            rec->ShownText = S(l->Text());
          } catch (...) {
            RaiseDebugMessage(3);
          }
          break;
        }
        default: break;
      }
    }
  } catch (...) {
    // The filling stops silently; the remaining controls keep what they
    // showed.
  }
}

// The choice is stored as its zero-based position, so the third item is stored as 2, and -1 stands
// for no selection. ItemOfValue has to be the exact reverse, or a record would show another choice
// than the one saved.
void TQuenzMainFormFiles::StoreItem(int Index, const std::string& /*FieldName*/, data::TVariant& Value,
                                    const std::string& /*Text*/) {
  Value = TVariant(Index);
}

// The reverse of StoreItem. A null field has no position and is shown as the first item, 0.
int TQuenzMainFormFiles::ItemOfValue(QWidget* /*Control*/, const std::string& FieldName) {
  data::TField* f = MainTable->FieldByName(FieldName);
  return f->IsNull() ? 0 : f->AsInteger();
}

// Fills the fields from the controls, then posts. The table must already be in insert or edit
// state: SaveRecord inserts in state 1, LockForEdit has called Edit in state 2. Nothing is posted
// until the loop has passed all controls, so one refused value keeps the whole record from being
// saved.
void TQuenzMainFormFiles::StoreRecord() {
  const bool files = shell::ImagesFolderExists();
  // Undoes only the Insert made by SaveRecord. While editing, a Cancel here would give up the
  // record lock although the user goes on correcting the refused value.
  auto cancelInsert = [&] {
    if (EditState == 1) {
      MainTable->Cancel();
      if (UseFixedTable && FixedTable) FixedTable->Cancel();
    }
  };
  for (TNewControl* rec : ControlList) {
    if (!HasField(rec) || !rec->Control) continue;
    data::TField* field = MainTable->FieldByName(rec->FieldName);
    QWidget* w = rec->Control;
    TVariant value;
    std::string text;
    bool assigned = false;
    try {
      switch (rec->Kind) {
        case ckTextEdit:
        case ckDateEdit:
          text = S(qobject_cast<QLineEdit*>(w)->text());
          value = TVariant(text);
          break;
        case ckNumberEdit: {
          const std::string shown = S(qobject_cast<QLineEdit*>(w)->text());
          text = NumberFieldText(shown, GetFormatSettings().DecimalSeparator);
          value = TVariant(text);
          // The percent mark is not part of the number. It goes to a Boolean field named like this
          // one with "P" added, from which ShowRecord puts the mark back. Trouble with that field
          // does not keep the number from being stored.
          try {
            data::TField* p = MainTable->FindField(rec->FieldName + "P");
            if (p && p->DataType() == data::ftBoolean) p->SetAsBoolean(HasPercentMark(shown));
          } catch (...) {
          }
          break;
        }
        case ckChoiceList: {
          auto* c = qobject_cast<ui::TwwDBComboBox*>(w);
          text = S(c->Text());
          StoreItem(c->ItemIndex(), rec->FieldName, value, text);
          break;
        }
        case ckOptionGroup: {
          auto* g = qobject_cast<ui::TQuenzRadioGroup*>(w);
          const int i = g->ItemIndex();
          text = i < 0 ? std::string() : S(g->Items().value(i));
          StoreItem(i, rec->FieldName, value, text);
          break;
        }
        case ckMemo:
          // The memo text goes straight into the field and is not interpreted by data type. The
          // assigned flag keeps the common assignment below from overwriting it with the empty
          // value.
          field->SetAsString(S(qobject_cast<QPlainTextEdit*>(w)->toPlainText()));
          assigned = true;
          break;
        case ckCheckBox:
          value = TVariant(qobject_cast<QCheckBox*>(w)->isChecked());
          break;
        case ckLookup: {
          auto* l = qobject_cast<ui::TwwDBLookupCombo*>(w);
          // A lookup whose text was wiped is stored as empty, whatever value the control still
          // holds. Otherwise the value is stored, not the description on screen.
          text = l->Text().isEmpty() ? std::string() : S(l->Value());
          value = TVariant(text);
          break;
        }
        case ckPicture: {
          auto* image = qobject_cast<ui::TImage*>(w);
          auto* blob = dynamic_cast<data::TBlobField*>(field);
          if (blob) {
            // The stream is emptied and, unless the pictures live in files,
            // takes the picture (as a bitmap unless it is one already).
            std::string bytes;
            // With an images folder the bytes stay empty and the column is cleared. That matters
            // when the record is shown again, since ShowRecord turns to the picture file only when
            // the column is empty.
            if (!files && !image->Empty()) {
              if (image->Extension().compare(QStringLiteral(".bmp"), Qt::CaseInsensitive) == 0) {
                bytes = image->Stream();
              } else {
                QByteArray bmp;
                QBuffer buffer(&bmp);
                buffer.open(QIODevice::WriteOnly);
                image->Picture().save(&buffer, "BMP");
                bytes.assign(bmp.constData(), static_cast<std::size_t>(bmp.size()));
              }
            }
            // An unchanged stream is left as it is (the stored result is
            // the same, and no BLOB is rewritten for nothing).
            if (blob->AsBytes() != bytes) blob->SetAsBytes(bytes);
          }
          if (files) SavePictureFile(*rec, *image);
          assigned = true;
          break;
        }
        default:
          assigned = true;
          break;
      }
      if (!assigned) AssignFieldValue(*field, value);
    } catch (const TValueRejected&) {
      // The value does not fit its field: nothing is saved and the control
      // shows where.
      cancelInsert();
      FocusWithHint(w);
      throw shell::ErrorMessages(InvalidValueMessage(rec->LabelText, rec->Title));
    }
    // The check reads the field after the assignment, so it judges what would be stored. Pictures
    // are left out, as they may live in files while their column is empty.
    if (field->Required() && field->Text().empty() && rec->Kind != ckPicture) {
      cancelInsert();
      throw shell::ErrorMessages(InvalidValueMessage(rec->LabelText, rec->Title));
    }
  }
  // Has to come before Post, while the row can still be changed.
  SaveExtraFields();
  const auto state = MainTable->State();
  if (state == data::TDataSetState::dsEdit || state == data::TDataSetState::dsInsert) {
    // Worked out before Post, because Post ends the insert state and a new record could no longer
    // be told from an edited one. Only a code the user did not type is announced.
    const bool announce = state == data::TDataSetState::dsInsert && !CodeField.empty() && AutoCode();
    MainTable->Post();
    if (UseFixedTable && FixedTable &&
        (FixedTable->State() == data::TDataSetState::dsEdit || FixedTable->State() == data::TDataSetState::dsInsert))
      FixedTable->Post();
    // Comes after Post, so the statistics are filed under the code the record was actually stored
    // with.
    StoreStatisticsBlock();
    AfterPost();
    if (announce)
      ui::MessageDlg("El nuevo registro creado es el : " + MainTable->FieldByName(CodeField)->AsString(),
                     ui::TMsgDlgType::mtInformation, ui::mbOK);
    AfterSave(0, 0, 0, 0);
    ClearStatistics();
    AfterStore();
  }
}

// ----------------------------------------------------------- checks

bool TQuenzMainFormFiles::HasChanges() {
  // Compares the controls with what ShowRecord remembered and stops at the first difference. The
  // rule of comparison depends on the kind of control. Controls without a widget are passed over.
  for (TNewControl* rec : ControlList) {
    if (!rec->Control) continue;
    const std::string current = rec->Kind == ckMemo ? CurrentText(*rec) : CurrentText(*rec);
    const std::string shown = rec->Kind == ckMemo ? ShownLinesText(*rec) : rec->ShownText;
    if (ValueChanged(rec->Kind, current, shown)) return true;
  }
  return false;
}

// Searches by the index in force, which CodeExists sets beforehand. The text is raised to upper
// case first, so "ab12" looks for "AB12".
bool TQuenzMainFormFiles::LocateCode(const std::string& Text) {
  return MainTable->FindKey({TVariant(UpperText(Text))});
}

// The search needs the code index, and the caller's index is put back on both paths, also when the
// search throws. A hit moves MainTable to the record found, which does no harm in state 1, as
// SaveRecord calls Insert only after the check.
bool TQuenzMainFormFiles::CodeExists(TNewControl& rec, const std::string& text) {
  const std::string saved = MainTable->IndexName();
  bool found = false;
  try {
    MainTable->SetIndexName(CodeIndexName);
    MainTable->Refresh();
    found = LocateCode(text);
  } catch (...) {
    MainTable->SetIndexName(saved);
    throw;
  }
  MainTable->SetIndexName(saved);
  if (found) {
    gCodeWarningShown = true;
    // The destructor lowers the flag on leaving the block, also when the dialog or the focus
    // change throws. A flag left up would switch off the check in CodeFieldExit.
    struct TDone {
      ~TDone() { gCodeWarningShown = false; }
    } done;
    ui::MessageDlg("El registro " + rec.LabelText + " " + text + ", ya se encuentra incluido. " +
                       "Modifique su selección.",
                   ui::TMsgDlgType::mtWarning, ui::mbOK);
    if (auto* e = qobject_cast<QLineEdit*>(rec.Control.data())) e->clear();
    FocusWithHint(rec.Control);
  }
  return found;
}

bool TQuenzMainFormFiles::CheckDuplicateCode() {
  // True means that saving may go on, also when there is nothing to check. The check is repeated
  // here after the one on leaving the field, which covers a code stored by another user in
  // between.
  if (EditState != 1 || CodeField.empty() || AutoCode()) return true;
  TNewControl* rec = FindNewControl(CodeField);
  if (!rec || !rec->Control) return true;
  return !CodeExists(*rec, CurrentText(*rec));
}

void TQuenzMainFormFiles::CodeFieldExit(QObject* Sender) {
  // The warning's own dialog takes the focus from the code field: that
  // exit is not the user's and checks nothing again.
  if (gCodeWarningShown) return;
  auto* e = qobject_cast<QLineEdit*>(Sender);
  if (!e || EditState != 1 || CodeField.empty()) return;
  const std::string text = S(e->text());
  if (text.empty()) return;
  TNewControl* rec = FindNewControl(CodeField);
  // The record of the code field is compared with the sender, so the exit of another edit wired to
  // this handler checks nothing.
  if (rec && rec->Control == e) CodeExists(*rec, text);
}

// Brings numbers and dates within their limits just before StoreRecord reads the controls, so the
// stored values are the limited ones. Texts are set again only when they differ, which spares the
// edits needless change events.
void TQuenzMainFormFiles::LimitValues() {
  for (TNewControl* rec : ControlList) {
    if (!rec->Control) continue;
    if (rec->Kind == ckNumberEdit) {
      auto* n = qobject_cast<ui::TQuenzNumberEdit*>(rec->Control.data());
      if (!n) continue;
      auto text = LimitNumberText(S(n->text()), n->QuenzNumberObject().MinValor());
      if (!text) RaiseDebugMessage(5);
      if (*text != S(n->text())) n->setText(RecordQ(*text));
    } else if (rec->Kind == ckDateEdit) {
      auto* d = qobject_cast<ui::TQuenzDateEdit*>(rec->Control.data());
      if (!d) continue;
      const std::string text = LimitDateText(S(d->text()), S(d->MinFecha()), S(d->MaxFecha()));
      if (text != S(d->text())) d->setText(RecordQ(text));
    }
  }
}

// ----------------------------------------------------------- locking

bool TQuenzMainFormFiles::LockForEdit() {
  // The answer is reversed from what the name suggests: true means the record could not be had and
  // the caller must give up. Without permission to save no lock is taken, and false lets the
  // record be shown.
  if (!SaveAllowed) return false;
  auto giveUp = [] {
    ui::MessageDlg(std::string("El registro se encuentra actualmente en edición por otro usuario.") + "\n" +
                       "Intente mas tarde.",
                   ui::TMsgDlgType::mtError, ui::mbCancel);
    return true;
  };
  int tries = 1;
  // The session sets how many attempts are made, and a missing session or a count below 1 still
  // gives one. With a count of 3, the third failed Edit gives up.
  if (TTarvelSession* session = MainTable->DBSession()) tries = session->LockRetryCount();
  tries = std::max(tries, 1);
  for (int failed = 0;;) {
    // A record known to be locked ends the attempts at once, with no retry. The retries are for an
    // Edit that fails although no lock was seen.
    if (MainTable->RecordIsLocked()) return giveUp();
    try {
      MainTable->Edit();
      return false;
    } catch (...) {
      if (++failed >= tries) return giveUp();
    }
  }
}

// ----------------------------------------------------------- operations

void TQuenzMainFormFiles::Navigate(int Direction) {
  const int before = MainTable->RecNo();
  if (Direction == 0) MainTable->Prior();
  else MainTable->Next();
  // An unchanged record number means the end in that direction was reached, so its button goes
  // off. After a successful move the opposite button comes on, since there is now a record to go
  // back to.
  if (MainTable->RecNo() == before) {
    if (TToolButton* b = ToolButtonByTag(Direction == 0 ? 0 : 1)) {
      b->setEnabled(false);
      SyncMenuItem(b, {});
    }
  } else if (TToolButton* b = ToolButtonByTag(Direction == 0 ? 1 : 0)) {
    b->setEnabled(true);
    SyncMenuItem(b, {});
  }
  ClearStatistics();
  // The lock comes before the display, so what the user sees and edits is the locked record. If it
  // is refused, the form leaves edit mode altogether and does not stay on a record it cannot
  // change.
  if (LockForEdit()) {
    CancelEdit(200);
    return;
  }
  ShowRecord(false, 0);
  ResetControls(true, false);
}

void TQuenzMainFormFiles::FocusFirstField() {
  try {
    QWidget* first = nullptr;
    int best = 0;
    for (TNewControl* rec : ControlList) {
      QWidget* w = rec->Control;
      if (!w || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus || rec->Kind == ckContainer) continue;
      // The smallest TabOrder wins, and a control without the property counts as 0. With orders 3,
      // none and 1 the second control gets the focus. On a tie the earlier one in ControlList
      // stays.
      const int order = w->property("TabOrder").isValid() ? w->property("TabOrder").toInt() : 0;
      if (!first || order < best) {
        first = w;
        best = order;
      }
    }
    if (first) first->setFocus();
  } catch (...) {
  }
}

void TQuenzMainFormFiles::StartInclude() {
  if (EditState == 2) ClearStatistics();
  RecordDescription.clear();
  // Set before ResetControls, which opens the key field only outside state 2. The table itself is
  // not put in insert state yet. SaveRecord does that after the checks, so an abandoned include
  // leaves no half-made row.
  EditState = 1;
  BeforeInclude();
  ResetControls(true, true);
  ui->fcStatusBar1->SetPanelText(1, QStringLiteral("INCLUIR"));
  const bool hasRecords = MainTable->RecordCount() > 0;
  auto buttons = ToolButtons();
  if (!buttons.empty()) buttons.pop_back();
  for (TToolButton* b : buttons) {
    if (b->Divider()) continue;
    const int tag = ui::TagOf(b);
    std::string caption;
    switch (tag) {
      case 0: case 1: case 3: case 6: case 7: b->setEnabled(false); break;
      case 2: b->setEnabled(true); break;
      // In this state button 4 copies from a stored record, and PickRecord shows the choice in
      // import mode. Without records the button stays off, as ResetToolBar left it. CancelEdit
      // gives the old caption back.
      case 4:
        if (hasRecords) {
          b->setToolTip(QStringLiteral("Importar"));
          b->setEnabled(true);
          caption = "Importar";
        }
        break;
      case 5: b->SetDown(true); break;
      case 8:
        b->setEnabled(true);
        b->SetDown(false);
        break;
      default: {
        const QString name = b->objectName();
        // A name ending in '1' marks a detail button that can be used before the record is stored,
        // the same mark EnableDetailMenu reads on the menu items.
        b->setEnabled(!name.isEmpty() && name.back() == QLatin1Char('1'));
        break;
      }
    }
    if (tag <= 8) SyncMenuItem(b, caption);
  }
  EnableDetailMenu(true, true);
  FocusFirstField();
}

void TQuenzMainFormFiles::EditRecord() {
  // Releases a record that may still be held and returns to the browse state first. The button is
  // pressed down only afterwards, because CancelEdit raises it. RecordLocated is not touched by
  // it.
  CancelEdit(250);
  if (TToolButton* b = ToolButtonByTag(6)) b->SetDown(true);
  EditState = 2;
  // A record chosen from the history is already current, so the picker is skipped. EditState is
  // set to 2 beforehand because PickRecord accepts a choice only outside state 0.
  if (!RecordLocated && !PickRecord()) {
    CancelEdit(250);
    return;
  }
  EnableDetailMenu(true, false);
  repaint();
  // Valid for one call only. If it stayed set, the next press of the edit button would skip the
  // picker and open the record the table happens to be on.
  RecordLocated = false;
  if (LockForEdit()) {
    CancelEdit(200);
    return;
  }
  // The watch guards against a lock held by an absent user, so it runs only when LockForEdit
  // really took one, that is, with permission to save.
  if (WatchInactivity && SaveAllowed) StartNetTimer();
  ShowRecord(false, 0);
  ResetControls(true, false);
  EnableHelpButtons(true);
  const bool several = MainTable->RecordCount() > 1;
  for (int tag : {3, 8, 1, 0, 2, 4}) {
    TToolButton* b = ToolButtonByTag(tag);
    if (!b) continue;
    // With a single record, tags 3, 8 and 2 are on and 0, 1 and 4 are off. Browsing needs a second
    // record to go to.
    b->setEnabled(tag == 3 || tag == 8 || tag == 2 || ((tag == 0 || tag == 1) && several));
    SyncMenuItem(b, {});
  }
  EnableDetailMenu(true, false);
  ui->fcStatusBar1->SetPanelText(1, QStringLiteral("EDITAR"));
  FocusFirstField();
}

// Mode 0 is the user's cancel and mode 1 the closing of the form. Both ask first when an edited
// record has changes. The other modes in use, 200 and 250, ask nothing. CanClose is written only
// when the user declines in mode 1, so the caller has to set it beforehand.
void TQuenzMainFormFiles::CancelEdit(int Mode, bool& CanClose) {
  if (EditState == 2 && (Mode == 0 || Mode == 1) && HasChanges()) {
    if (Mode == 0 &&
        ui::MessageDlg(std::string("Cancelar sin guardar los cambios ? "), ui::TMsgDlgType::mtConfirmation,
                       ui::mbYes | ui::mbNo) != ui::mrYes)
      return;
    if (Mode == 1 &&
        ui::MessageDlg(std::string("Salir sin guardar los cambios ? "), ui::TMsgDlgType::mtConfirmation,
                       ui::mbYes | ui::mbNo) != ui::mrYes) {
      CanClose = false;
      StopNetTimer();
      return;
    }
  }
  // The state changes before ResetControls, whose enabling rules depend on it. From here on the
  // cancel goes through without further questions.
  EditState = 0;
  ResetControls(false, true);
  auto buttons = ToolButtons();
  if (!buttons.empty()) buttons.pop_back();
  for (TToolButton* b : buttons) {
    if (b->Divider()) continue;
    const int tag = ui::TagOf(b);
    std::string caption;
    switch (tag) {
      case 2: b->setEnabled(true); break;
      case 4:
        b->setToolTip(QStringLiteral("Búsqueda"));
        caption = "Búsqueda";
        break;
      case 5: case 6: case 7: b->SetDown(false); break;
      default:
        // The tool-bar state (ResetControls) has set the others.
        break;
    }
    if (tag <= 8) SyncMenuItem(b, caption);
  }
  MainTable->Cancel();
  if (UseFixedTable && FixedTable) FixedTable->Cancel();
  if (WatchInactivity) StopNetTimer();
  EnableDetailMenu(false, false);
  ClearStatistics();
  ShowStatusText(QString());
}

void TQuenzMainFormFiles::SaveRecord() {
  if (auto* pages = qobject_cast<ui::TPageControl*>(TopContainer.data()))
    if (pages->PageCount() > 0) pages->SetActivePageIndex(0);
  // The order counts: the form's own check, then the duplicate code, then the validation, and a
  // refusal skips the rest. The table goes into insert state only when all three agree.
  if (OkIncluir() && CheckDuplicateCode() && ValidateRecord()) {
    if (EditState == 1) {
      MainTable->Insert();
      if (UseFixedTable && FixedTable) FixedTable->Insert();
    }
    LimitValues();
    // An exception leaves the method here, so the state does not change and the typed values
    // remain for correction.
    StoreRecord();
    // After an include the form is made ready for the next new record. After an edit it returns to
    // browsing, except in single-record mode, where the block below closes the form instead.
    if (EditState == 1) StartInclude();
    else if (EditState == 2 && !SingleRecordMode) CancelEdit(250);
    TimerLoad->SetEnabled(false);
    MainTable->Cancel();
    if (UseFixedTable && FixedTable) FixedTable->Cancel();
    if (SingleRecordMode) {
      // Cleared before closing, so FormCloseQuery finds nothing open and does not ask about a
      // record that has just been saved.
      EditState = 0;
      Close();
    }
  } else if (EditState == 1) {
    MainTable->Cancel();
    if (UseFixedTable && FixedTable) FixedTable->Cancel();
  }
}

void TQuenzMainFormFiles::DeleteRecord() {
  bool goOn = true;
  // A record already open for editing is deleted directly, using the lock it holds. From browsing,
  // the user first picks one and it is locked further down.
  const bool wasEditing = EditState == 2;
  if (wasEditing) {
    EditState = 3;
  } else {
    ResetControls(false, true);
    // Must be set before PickRecord, which answers false in state 0. State 3 also keeps
    // Url_UsersChange from opening the chosen record for editing.
    EditState = 3;
    goOn = PickRecord();
  }
  if (TToolButton* b = ToolButtonByTag(7)) b->SetDown(true);
  if (!goOn) {
    CancelEdit(200);
    return;
  }
  try {
    // Draws the record before the question appears, so the user sees what is about to be deleted.
    repaint();
    if (!wasEditing && LockForEdit()) {
      CancelEdit(200);
      return;
    }
    if (WatchInactivity && SaveAllowed) StartNetTimer();
    if (ui::MessageDlg(std::string("Eliminar registro. Confirme su selección ?"), ui::TMsgDlgType::mtConfirmation,
                       ui::mbYes | ui::mbNo) == ui::mrYes &&
        OkAllowDelete(true)) {
      // Everything that reads the record, such as the key of its picture files, runs before the
      // Delete further down. The Cancel in between ends the edit state.
      DeletingRecord();
      if (shell::ImagesFolderExists() && !ImageKeyField.empty()) DeletePictureFiles();
      BeforeDelete(true);
      MainTable->Cancel();
      MainTable->Delete();
      const int at = ui->Url_Users->ItemIndex();
      if (at >= 0 && at < ui->Url_Users->count()) {
        // Removing an entry and selecting another changes the history box, and without the flag
        // Url_UsersChange would take that for a choice by the user.
        HistoryUpdating = true;
        ui->Url_Users->removeItem(at);
        // The key is removed at the same position as the description, or later choices would open
        // the wrong record. takeItem hands the item over to the caller, hence the delete.
        delete KeyHistory->takeItem(at);
        if (ui->Url_Users->count() == 0)
          ui->Url_Users->SetText(QString());
        else
          ui->Url_Users->setCurrentIndex(0);
        HistoryUpdating = false;
      }
    }
  } catch (...) {
    // The flag has to come down on this path as well, otherwise Url_UsersChange would ignore later
    // choices from the history.
    HistoryUpdating = false;
  }
  CancelEdit(200);
}

// ----------------------------------------------------- pick and history

bool TQuenzMainFormFiles::PickRecord() {
  bool result = false;
  PickerOpen = true;
  // Declared before the picker is created, so the window is destroyed, the shared pointer emptied
  // and PickerOpen lowered on every way out, exceptions included.
  struct TReset {
    TQuenzMainFormFiles* Form;
    ~TReset() {
      if (PickerWindow()) delete PickerWindow().data();
      PickerWindow() = nullptr;
      Form->PickerOpen = false;
    }
  } reset{this};
  auto* picker = ui::TForm::Create<TQuenzInfoForm>(this);
  PickerWindow() = picker;
  const std::string title = UpperText(S(windowTitle()));
  picker->setWindowTitle(RecordQ("INFORMACION " + title));
  picker->WindowTitle = title;
  // The picker works on this form's own control list and table, not on copies. It must not outlive
  // the call, which the reset object sees to.
  picker->LayoutControls = &ControlList;
  picker->Table = MainTable.get();
  picker->InitialIndexName = MainTable->IndexName();
  if (picker->InitForm(picker)) {
    AddPickerItems();
    picker->ReloadFromFirst(true);
    picker->ShowModal();
    const std::string key = picker->SelectedKey();
    // In state 0 a choice is neither shown nor added to the history and the answer is false, so
    // there button 4 serves only for looking. In state 1 the choice fills the new record as an
    // import.
    if (!key.empty() && MainTable->FindKey({TVariant(key)}) && EditState != 0) {
      result = true;
      ShowRecord(EditState == 1, 0);
      AddToHistory(key, picker->SelectedDescription);
    }
    // The order chosen in the picker stays in force afterwards, even without a selection, so
    // browsing follows it.
    MainTable->SetIndexName(picker->SelectedIndexName);
  }
  return result;
}

void TQuenzMainFormFiles::AddPickerItems() {
  TQuenzInfoForm* picker = PickerWindow();
  if (!picker || !picker->ToolMenu) return;
  bool afterDivider = false;
  for (TToolButton* b : ToolButtons()) {
    // Only the buttons between the first and the second divider are offered. The first divider
    // opens the range, the second ends the loop.
    if (b->Divider()) {
      if (afterDivider) break;
      afterDivider = true;
      continue;
    }
    if (!afterDivider || b->isHidden() || b->text().isEmpty()) continue;
    QAction* a = picker->ToolMenu->addAction(b->text());
    a->setProperty("tag", ui::TagOf(b));
    // The guarded pointer turns null if the button is destroyed before the menu entry is used, and
    // the entry then does nothing.
    QPointer<TToolButton> button(b);
    connect(a, &QAction::triggered, this, [this, button] {
      if (button) DetailButtonClick(button);
    });
  }
}

void TQuenzMainFormFiles::AddToHistory(const std::string& Key, const std::string& Display) {
  HistoryUpdating = true;
  ui->Url_Users->setEnabled(true);
  int at = -1;
  // Url_Users holds the descriptions and KeyHistory the keys, position by position. The search
  // goes by key, so two records with the same description get separate entries and a record picked
  // again is only selected.
  for (int i = 0; i < KeyHistory->count(); ++i)
    if (S(KeyHistory->item(i)->text()) == Key) {
      at = i;
      break;
    }
  if (at >= 0) {
    ui->Url_Users->setCurrentIndex(at);
  } else {
    ui->Url_Users->addItem(RecordQ(Display));
    ui->Url_Users->setCurrentIndex(ui->Url_Users->count() - 1);
    KeyHistory->addItem(RecordQ(Key));
  }
  HistoryUpdating = false;
}

void TQuenzMainFormFiles::Url_UsersChange() {
  // Reacts only to a choice by the user: not while AddToHistory or DeleteRecord change the list
  // themselves, and not during a delete.
  if (ui->Url_Users->Text().isEmpty() || EditState == 3 || HistoryUpdating) return;
  try {
    const int at = ui->Url_Users->ItemIndex();
    if (at < 0 || at >= KeyHistory->count()) return;
    const std::string saved = MainTable->IndexName();
    MainTable->SetIndexName(std::string());
    if (MainTable->FindKey({TVariant(S(KeyHistory->item(at)->text()))})) {
      ClearStatistics();
      EditState = 2;
      // Tells EditRecord that the table already stands on the record, so it goes straight to
      // locking.
      RecordLocated = true;
      ShowRecord(false, 0);
      // The former index is put back before the editing starts, so that moving to the next record
      // follows the order used before.
      MainTable->SetIndexName(saved);
      EditRecord();
    } else {
      MainTable->SetIndexName(saved);
    }
  } catch (...) {
  }
}

// ------------------------------------------------------ statistics, print

void TQuenzMainFormFiles::ClearStatistics() {
  // The figures are zeroed in place and the block keeps its size, which the indexing in
  // ShowStatistics relies on.
  std::fill(Statistics.begin(), Statistics.end(), 0.0);
  FLookupLoadEnabled = false;
}

namespace {
// The fixed-data table is shared, so the statistics use it only while it is open and idle. Moving
// or editing it during another edit would disturb that one.
bool Browsing(TTarvelTable* t) { return t != nullptr && t->Active() && t->State() == data::TDataSetState::dsBrowse; }
// The fixed-data table of the open company (nullptr when none is open).
TTarvelTable* FixedDataTable() { return shell::SistemaFiles() ? shell::SistemaFiles()->FX_FIXED : nullptr; }
}  // namespace

void TQuenzMainFormFiles::LoadStatisticsBlock() {
  // Zeroed before the early returns, so a record without stored statistics shows zeros and not the
  // figures of the record before.
  std::fill(Statistics.begin(), Statistics.end(), 0.0);
  TTarvelTable* fixed = FixedDataTable();
  if (StatisticsType.empty() || CodeField.empty() || !Browsing(fixed) || !MainTable) return;
  data::TField* code = MainTable->FindField(CodeField);
  if (code == nullptr) return;
  if (!fixed->FindKey({TVariant(StatisticsType), TVariant(code->AsString())})) return;
  if (auto* blob = dynamic_cast<data::TBlobField*>(fixed->FindField("FX_ESTADISTICA")))
    Statistics = ReadStatisticsBlob(blob->AsBytes());
}

void TQuenzMainFormFiles::StoreStatisticsBlock() {
  TTarvelTable* fixed = FixedDataTable();
  if (StatisticsType.empty() || CodeField.empty() || !Browsing(fixed)) return;
  data::TField* code = MainTable->FindField(CodeField);
  if (code == nullptr || code->AsString().empty()) return;
  const std::string key = code->AsString();
  // Type and code together identify the row. An existing row is edited, and only a new one gets
  // its two key fields written.
  if (fixed->FindKey({TVariant(StatisticsType), TVariant(key)})) {
    fixed->Edit();
  } else {
    fixed->Insert();
    fixed->FieldByName("FX_TIPO")->SetAsString(StatisticsType);
    fixed->FieldByName("FX_CODIGO")->SetAsString(key);
  }
  try {
    if (auto* blob = dynamic_cast<data::TBlobField*>(fixed->FindField("FX_ESTADISTICA")))
      blob->SetAsBytes(WriteStatisticsBlob(Statistics));
    fixed->Post();
  } catch (...) {
    // Brings the shared table back to browsing before the error goes on. Left in edit state, it
    // would fail the Browsing test and statistics would be neither loaded nor stored from then on.
    fixed->Cancel();
    throw;
  }
}

void TQuenzMainFormFiles::CurrencyCaption(std::string& Text) { Text = shell::SessionSettings().NombreMoneda; }

// Hands a copy of the figures to a modal window and takes the result back into Statistics. Nothing
// is written to the table here, that is left to StoreStatisticsBlock when the record is stored.
void TQuenzMainFormFiles::ShowStatistics(const shell::TStatisticsRequest& Request) {
  struct TClear {
    ~TClear() { StatisticsWindow() = nullptr; }
  } clear;
  auto made = shell::MakeWindowAs<shell::IStatisticsWindow>(shell::kStatisticsWindowClass, this);
  if (!made) return;
  StatisticsWindow() = made.Form.get();
  // The requested column count is brought into the valid range, so a request of -1 shows one
  // column. Both copy loops depend on this limit to stay inside the block.
  const int last = std::clamp(Request.LastColumn, 0, shell::kStatisticsMaxLastColumn);
  shell::TStatisticsSettings settings;
  CurrencyCaption(settings.CurrencyCaption);
  settings.Mode = Request.Mode;
  settings.Title = RecordDescription;
  settings.Editable = StatisticsEditable();
  settings.FCantidadEntera = StatisticsWholeQuantities();
  settings.LastColumn = last;
  for (int c = 0; c <= last; ++c) {
    std::string title;
    StatisticsColumnTitle(c, title);
    settings.ColumnTitles.push_back(title);
  }
  // The window gets the visible columns only, packed without gaps by year, row and column. With a
  // last column of 1 the sequence starts with row 0 columns 0 and 1, then row 1 column 0. The
  // stored block keeps its full width, hence the different first argument of StatisticsIndex on
  // the way back.
  for (int y = 0; y < shell::kStatisticsYears; ++y)
    for (int r = 0; r < shell::kStatisticsRows; ++r)
      for (int c = 0; c <= last; ++c)
        settings.Values.push_back(Statistics[shell::StatisticsIndex(shell::kStatisticsStoredColumns - 1, y, r, c)]);
  made.Form->setWindowTitle(RecordQ("ESTADISTICAS " + RecordDescription));
  std::string extra;
  StatisticsExtra(extra);
  StatisticsHeader(extra);
  made.Window->InitColumnas(settings);
  made.Form->ShowModal();
  const std::vector<double> values = made.Window->Values();
  for (int y = 0; y < shell::kStatisticsYears; ++y)
    for (int r = 0; r < shell::kStatisticsRows; ++r)
      for (int c = 0; c <= last; ++c) {
        const std::size_t from = shell::StatisticsIndex(last, y, r, c);
        // If the window returns fewer values than expected, the figures concerned keep what they
        // had. Columns beyond the last one shown are not touched either.
        if (from < values.size())
          Statistics[shell::StatisticsIndex(shell::kStatisticsStoredColumns - 1, y, r, c)] = values[from];
      }
}

void TQuenzMainFormFiles::PrintRecord() {
  try {
    auto made = shell::MakeWindowAs<shell::IRecordPrintout>(shell::kRecordPrintoutClass, this);
    if (!made) return;
    made.Window->SetTitle(S(windowTitle()));
    // The printout gets a plain list of the controls with their kinds, fields and labels, so it
    // needs to know nothing of this form's own record type.
    std::vector<shell::TRecordControl> controls;
    for (const TNewControl* c : ControlList)
      if (c) controls.push_back({c->Control, c->Kind, c->FieldName, c->Title, c->LabelText});
    made.Window->SetRecord(MainTable.get(), controls);
    made.Window->RepGeneral();
  } catch (...) {
    // Whatever went wrong, the user gets this one message, and the cause itself is not passed on.
    throw shell::ErrorMessages(
        "La impresión no puede ser generada. Verifique que el dispositivo de impresión se encuentre  "
        "adecuadamente instalado.");
  }
}

// --------------------------------------------------------- buttons, close

void TQuenzMainFormFiles::StandardButton1Click(QObject* Sender) {
  switch (ui::TagOf(Sender)) {
    case 0: Navigate(0); break;
    case 1: Navigate(1); break;
    case 2: CancelEdit(0); break;
    case 3: PrintRecord(); break;
    case 4: PickRecord(); break;
    case 5: StartInclude(); break;
    case 6: EditRecord(); break;
    case 7: DeleteRecord(); break;
    case 8: SaveRecord(); break;
    default: break;
  }
}

void TQuenzMainFormFiles::FormCloseQuery(bool& CanClose) {
  TEForm::FormCloseQuery(CanClose);
  CanClose = true;
  // States 1 and 3 are asked about here, while an edited record is left to the mode 1 call below,
  // which asks only if something changed. The special tag lets a caller close the form without the
  // questions of this block.
  if (EditState != 0 && Tag() != shell::kCloseWithoutQuestions) {
    if (EditState == 1)
      CanClose = ui::MessageDlg(std::string("Abandonar Incluir ? "), ui::TMsgDlgType::mtConfirmation,
                                ui::mbYes | ui::mbNo) == ui::mrYes;
    else if (EditState == 3)
      CanClose = ui::MessageDlg(std::string("Abandonar Borrar  ? "), ui::TMsgDlgType::mtConfirmation,
                                ui::mbYes | ui::mbNo) == ui::mrYes;
  }
  if (CanClose) CancelEdit(1, CanClose);
}

void TQuenzMainFormFiles::FormClose(ui::TCloseAction& /*Action*/) {
  if (MainTable) {
    MainTable->Close();
    // The pointer is emptied along with the table, and LoadStatisticsBlock tests it before use.
    MainTable.reset();
  }
  FixedBuffer.clear();
  StopNetTimer();
  FSystemTables.reset();
}

// ------------------------------------------------------- inactivity watch

void TQuenzMainFormFiles::TimerLoadTimer() {
  if (ui::MessageDlg(std::string("La configuración no puede ser leida o necesita más tiempo") + "\n" +
                         "Cancelar la operación ?",
                     ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) == ui::mrYes)
    Close();
}

void TQuenzMainFormFiles::StartNetTimer() {
  TimerLoad->SetInterval(kInactivityInterval);
  // TimerLoad gets a new interval and a new handler here, so the timer that served another purpose
  // now watches for inactivity.
  TimerLoad->OnTimer = [this] { NetTimerTimer(); };
  TimerLoad->SetEnabled(true);
  if (ui::TApplication* app = ui::Application())
    app->OnMessage = [this](const ui::TMsg& Msg, bool& Handled) { ApplicationMessage(Msg, Handled); };
}

void TQuenzMainFormFiles::StopNetTimer() {
  // Does nothing when the timer is missing or off, so CancelEdit may call it whether or not a
  // watch was started.
  if (!TimerLoad || !TimerLoad->Enabled()) return;
  if (ui::TApplication* app = ui::Application()) app->OnMessage = nullptr;
  TimerLoad->SetEnabled(false);
}

void TQuenzMainFormFiles::ApplicationMessage(const ui::TMsg& Msg, bool& /*Handled*/) {
  // Switching the timer off and on starts the interval again, so it runs out only after a full
  // interval without typing or mouse movement. The test for Enabled keeps a stopped watch from
  // being revived. Handled is left alone and the message goes on to its receiver.
  if ((Msg.Message == ui::WM_CHAR || Msg.Message == ui::WM_MOUSEMOVE) && TimerLoad->Enabled()) {
    TimerLoad->SetEnabled(false);
    TimerLoad->SetEnabled(true);
  }
}

void TQuenzMainFormFiles::NetTimerTimer() { shell::ShowTimeOutOnce(); }

// One pointer is shared by all forms of this class. Being a QPointer, it turns null by itself when
// the window is destroyed.
QPointer<ui::TForm>& TQuenzMainFormFiles::StatisticsWindow() {
  static QPointer<ui::TForm> window;
  return window;
}

QPointer<TQuenzInfoForm>& TQuenzMainFormFiles::PickerWindow() {
  static QPointer<TQuenzInfoForm> window;
  return window;
}

}  // namespace tarvel::records
