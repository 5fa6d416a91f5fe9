/*
 * Finds the windows of a program walk in which records can be included, changed or deleted, works
 * them with simulated keys and clicks, and writes what goes wrong to a journal of tab-separated
 * lines. The check from Discover classifies each window the walk opens and queues it with its path
 * and table file; Run then opens the queued windows again by path, case by case. Cases judge a
 * window by its table's rows, read before and after through a separate table object. FAnswer and
 * FAsked tie them to the hook from Boxes: a case sets the answer, acts, then reads what was asked.
 */
#include "app/QuenzSistema/windows/ProgramWalkEdit_testutil.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/config/ui/ReferenceGridForms.h"
#include "app/records/core/LayoutReader.h"
#include "app/records/ui/EditorControls.h"
#include "app/records/ui/NewControl.h"
#include "app/records/ui/QuenzMainFileLoadForm.h"
#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program::testing {

namespace edit_pass {
namespace {

using TRow = std::map<std::string, std::string>;
using TRows = std::vector<TRow>;

// A field's stored value as the checks compare it: text as stored,
// numbers as "%g", pictures and other binary fields left out.
bool Comparable(const data::TField& f) { return !f.IsBlob() || f.DataType() == data::ftMemo; }
// The null test makes an empty text of a null float, so null and a stored 0 ("0") stay apart. "%g"
// keeps six significant digits: 12.5 reads "12.5", while 1234567 reads "1.23457e+06". Due values
// elsewhere in the pass are formatted the same way, and the two must stay alike or equal numbers
// would compare as different texts.
std::string StoredText(const data::TField& f) {
  switch (f.DataType()) {
    case data::ftFloat:
    case data::ftCurrency: {
      char text[64];
      std::snprintf(text, sizeof text, "%g", f.AsFloat());
      return f.IsNull() ? std::string() : std::string(text);
    }
    // Dates come out in the field's own text form. CycleCases compares that with the date box's
    // text, so both have to write a day the same way.
    default: return f.AsString();
  }
}

// Every row of a table file, read with a table of its own.
TRows ReadRows(const std::string& Database, const std::string& Table) {
  // A separate table object leaves the cursor of the window's own table where it is. Discover
  // stores the table's full file name and sets no database, so the database name is normally left
  // alone here.
  TTarvelTable t(nullptr);
  if (!Database.empty()) t.SetDatabaseName(Database);
  t.SetTableName(Table);
  t.Open();
  TRows rows;
  // Rows are kept in the table's order, and callers lean on it: "!=" between two readings also
  // sees a changed order, and CycleCases takes the first row as the record that the editor shows.
  for (t.First(); !t.Eof(); t.Next()) {
    TRow row;
    for (int i = 0; i < t.FieldCount(); ++i) {
      const data::TField& f = *t.Fields()[i];
      // A field left out here is out of every comparison, so a change to a picture alone goes
      // unnoticed.
      if (Comparable(f)) row[f.FieldName()] = StoredText(f);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows of After that Before does not have.
TRows Added(const TRows& Before, const TRows& After) {
  // The multiset counts equal rows: with A, A, B before and A, A, A, B after, one A is returned. A
  // changed row comes back as one row with its new content, and a deleted row leaves no trace, so
  // callers compare the row counts as well to tell a change from an inclusion.
  TRows added;
  std::multiset<TRow> old(Before.begin(), Before.end());
  for (const TRow& r : After) {
    auto it = old.find(r);
    if (it != old.end()) old.erase(it);
    else added.push_back(r);
  }
  return added;
}

// Words of English error texts that a Spanish message never holds.
bool LooksEnglish(const std::string& Text) {
  // The cast to unsigned char is needed because the bytes of accented UTF-8 letters can be
  // negative as plain char, which tolower does not accept. Words match anywhere in the text: " not
  // " keeps its blanks so that "nota" does not match, and "error:" its colon because "error" is
  // Spanish as well. "inválido" does not match "invalid", its accented letter being other bytes.
  std::string t;
  for (char c : Text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"key", "violation", "duplicate", " not ", "cannot", "can't", "failed", "invalid", "exception",
                           "field", "record", "table", "index", "error:", "must", "value"})
    if (t.find(word) != std::string::npos) return true;
  return false;
}

// Three signs count as closed: the widget is deleted (the QPointer is then null), it is hidden, or
// it is a form whose modal result is set, even if it is still on the screen. The cast is done
// before the null test, which is fine since qobject_cast gives null for null.
bool IsClosed(const QPointer<QWidget>& Window) {
  auto* form = qobject_cast<ui::TForm*>(Window.data());
  return !Window || !Window->isVisible() || (form && form->ModalResult() != ui::mrNone);
}

// A null or disabled button is passed over in silence, so the null of EditorButton can be handed
// straight in; the caller sees the missing click in the state it checks next. Events are processed
// either way, so that work posted by the click is done before the caller looks.
void Click(QAbstractButton* Button) {
  if (Button && Button->isEnabled()) QTest::mouseClick(Button, Qt::LeftButton);
  ui::testing::ProcessEvents();
}

// Escape pressed where the focus is (the window when it has none).
void PressEscape(QWidget& Window) {
  // A focused control gets the key first, as with a person at the keyboard: an open cell editor
  // may use Escape up before the window sees it. Focus that lies in another window is ignored and
  // the key goes to Window itself.
  QWidget* focused = QApplication::focusWidget();
  QWidget* target = focused && focused->window() == &Window ? focused : &Window;
  QTest::keyClick(target, Qt::Key_Escape);
  ui::testing::ProcessEvents();
}

// Text typed into Edit as a person types it, over what it held.
void Reveal(QWidget& Control);
// Keys are sent instead of setting the text, so that the box's validator, length limit and key
// handling take part. What the box holds afterwards can therefore differ from Text, and callers
// that need the due value read it back from the box. With Replace false the text goes after what
// is there, which the tests of letters in a number use.
void TypeInto(QLineEdit& Edit, const QString& Text, bool Replace = true) {
  Reveal(Edit);
  Edit.setFocus();
  if (Replace) {
    Edit.selectAll();
    QTest::keyClick(&Edit, Qt::Key_Delete);
  } else {
    Edit.end(false);
  }
  // Key by key; a letter with an accent as its text alone.
  for (QChar c : Text) {
    if (c.unicode() < 0x80) QTest::keyClick(&Edit, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, &Edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  ui::testing::ProcessEvents();
}

enum TState { kBrowsing, kIncluding, kEditing };
enum TWay { kEscape, kCancel, kCloseBox };
// Both name arrays are indexed by the enums above, so their order has to follow the enumerators.
// The names also become part of the case names, by which the skip set finds a case.
const char* const kStateNames[] = {"browsing", "including", "editing"};
const char* const kWayNames[] = {"Escape", "cancel command", "close box"};

// ---- record editors ---------------------------------------------------------------------------

constexpr int kCancelButton = 2, kIncludeButton = 5, kEditButton = 6, kSaveButton = 8;

// Null unless the button exists, is shown and is enabled, so the result also answers whether the
// window offers the command at this moment. The cast takes for granted that the editor's tool
// buttons are QAbstractButtons.
QAbstractButton* EditorButton(records::TQuenzMainFormFiles& Form, int Number) {
  auto* b = static_cast<QAbstractButton*>(Form.ToolButtonByTag(Number));
  return b && Form.ToolButtonVisible(Form.ToolButtonByTag(Number)) && b->isEnabled() ? b : nullptr;
}

// Values some windows check together on every save, which the pass
// cannot find by itself: typed before each save.
struct TFieldFact {
  // Matched against TCycleWindow::Class as an exact text; a class may have several entries, one
  // for each field.
  const char* Class;
  const char* Field;
  const char* Value;
};
// CycleCases types 15/06/2026 into each date field, which would give the period's start and end
// the same day. These values are typed after it and make a period from the first to the last day
// of 2026, which holds that day.
const TFieldFact kFieldFacts[] = {
    // the current period's dates are checked on every save of the parameters
    {"TConfigFile", "FECHA_INICIOPERIODO", "01/01/2026"},
    {"TConfigFile", "FECHA_FINALPERIODO", "31/12/2026"},
};

// Shows the page that holds Control, as a click on its tab does.
void Reveal(QWidget& Control) {
  // The walk goes from the control up to the window, so nested pages are each switched. A
  // QTabWidget keeps its pages in an inner QStackedWidget; there the tab widget itself is told to
  // switch, since changing the inner stack alone would leave the tab bar on the old tab. The
  // control has to be on a shown page to take the focus.
  for (QWidget* w = &Control; w && w->parentWidget(); w = w->parentWidget()) {
    QWidget* parent = w->parentWidget();
    if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(w);
      else stack->setCurrentWidget(w);
    }
  }
  ui::testing::ProcessEvents();
}

// The editor's enabled controls of Kind bound to a field of its table, on
// any of its pages.
std::vector<std::pair<std::string, QLineEdit*>> EditorFields(records::TQuenzMainFormFiles& Form, int Kind) {
  // A control counts when it is a line edit of the right kind that a person could type into and
  // its field exists in the main table. The result follows the order of ControlList, so the first
  // entry, which several cases use, is the same at each opening of an unchanged window.
  std::vector<std::pair<std::string, QLineEdit*>> fields;
  std::set<std::string> seen;
  for (records::TNewControl* c : Form.ControlList) {
    auto* edit = qobject_cast<QLineEdit*>(c->Control.data());
    // isHidden is asked and not isVisible: a control on a page that is not in front is invisible
    // but not hidden itself, so it is kept, and TypeInto brings its page to the front.
    if (c->Kind != Kind || !edit || !edit->isEnabled() || edit->isHidden() || edit->isReadOnly()) continue;
    data::TField* f = Form.MainTable ? Form.MainTable->FindField(c->FieldName) : nullptr;
    // A field is marked as seen only after the control has passed the tests above, so a disabled
    // control does not keep out an enabled one bound to the same field. A field with two usable
    // controls is typed once, in the first.
    if (!f || !seen.insert(c->FieldName).second) continue;
    // A text box can be bound to a field that is no string; "Paseo 1" would not fit there, so such
    // fields are left out.
    if (Kind == records::ckTextEdit && (f->DataType() != data::ftString && f->DataType() != data::ftFixedChar &&
                                        f->DataType() != data::ftWideString))
      continue;
    fields.emplace_back(c->FieldName, edit);
  }
  return fields;
}

// Types the window's fact values; their fields are left out of Typed.
void TypeFacts(records::TQuenzMainFormFiles& Form, const std::string& Class, std::map<std::string, std::string>* Typed) {
  // Meant to run after the caller's own values, which it overrules. The facts' fields are taken
  // out of Typed, so what they store is not compared; Typed may be null when the caller keeps no
  // such list.
  for (const TFieldFact& fact : kFieldFacts) {
    if (Class != fact.Class) continue;
    if (records::TNewControl* c = Form.FindNewControl(fact.Field))
      if (auto* edit = qobject_cast<QLineEdit*>(c->Control.data())) TypeInto(*edit, QString::fromUtf8(fact.Value));
    if (Typed) Typed->erase(fact.Field);
  }
}

// ---- grids ---------------------------------------------------------------------------------------

struct TGridParts {
  // Either part may be null. A window queued as a grid had both when it was found, and the grid
  // cases use them without asking again.
  ui::TDBGrid* Grid = nullptr;
  ui::TDBNavigator* Navigator = nullptr;
};

// The two parts are looked for separately, and with more than one shown the last found of each is
// taken. A grid without a data set does not count.
TGridParts GridOf(QWidget& Window) {
  TGridParts parts;
  for (ui::TDBNavigator* n : Window.findChildren<ui::TDBNavigator*>())
    if (n->isVisibleTo(&Window)) parts.Navigator = n;
  for (ui::TDBGrid* g : Window.findChildren<ui::TDBGrid*>())
    if (g->isVisibleTo(&Window) && g->DataSet()) parts.Grid = g;
  return parts;
}

// The navigator must not be null. A disabled button is passed over by Click, so a command that is
// not offered shows only in the checks that follow.
void Press(const TGridParts& Parts, ui::TDBNavigator::TButton Which) { Click(Parts.Navigator->Button(Which)); }

// Opens the editor of the current row's Column and types Text; the editor
// stays open. Null when no editor opened.
QLineEdit* TypeInCell(const TGridParts& Parts, int Column, const QString& Text) {
  ui::TDBGrid& grid = *Parts.Grid;
  grid.setFocus();
  // With no current cell the row is -1, and the first row is taken. After the navigator's insert
  // or ChooseRow, the current row has to be the one meant, for nothing here looks for it.
  const int row = std::max(0, grid.currentIndex().row());
  const QModelIndex cell = grid.model()->index(row, Column);
  grid.setCurrentIndex(cell);
  grid.edit(cell);
  ui::testing::ProcessEvents();
  auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(cell));
  // When the view knows no line edit for this cell, the focused widget is tried, since an opened
  // editor takes the focus. If that is something else, such as the grid itself, the cast gives
  // null and the caller reports that no editor opened.
  if (!editor) editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (!editor) return nullptr;
  TypeInto(*editor, Text);
  return editor;
}

// The grid's columns that take typed text (not look-ups), with their fields.
std::vector<std::pair<int, data::TField*>> TextColumns(const TGridParts& Parts) {
  // The number kept with each field is its column in the grid, not its place in this list, since
  // look-ups and columns without a field are passed over. Number columns are included. The fields
  // belong to the grid's data set, so the pointers are for use while the window is open.
  std::vector<std::pair<int, data::TField*>> columns;
  const auto& all = Parts.Grid->Columns();
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    if (all[i].IsLookup()) continue;
    if (data::TField* f = Parts.Grid->DataSet()->FindField(all[i].FieldName.toStdString())) columns.emplace_back(i, f);
  }
  return columns;
}

bool IsNumber(const data::TField& f) {
  return f.DataType() == data::ftFloat || f.DataType() == data::ftCurrency || f.DataType() == data::ftInteger ||
         f.DataType() == data::ftSmallint || f.DataType() == data::ftWord || f.DataType() == data::ftLargeint;
}

// A valid value for a grid column's field: a number within the usual
// ranges (a rate of 2.5), else a text of the field's length at most.
std::pair<QString, std::string> ValidValue(const data::TField& f, const std::string& Tag, int Round) {
  // The first value is what is typed, the second what the table should hold. Round 0 types "2,5"
  // where the decimal separator is a comma and expects "2.5"; round 1 types "3,5" and expects
  // "3.5".
  if (IsNumber(f)) {
    const double value = 2.5 + Round;
    char stored[32];
    std::snprintf(stored, sizeof stored, "%g", value);
    QString typed = QString::number(2 + Round) + QChar(GetFormatSettings().DecimalSeparator) + "5";
    return {typed, stored};
  }
  // For a field DESCRIPCION, tag "Paseo" and round 0 this gives "Paseo DESCRI 0"; a field of size
  // 10 gets "Paseo DESC". The result depends on the arguments alone, so a later case can build the
  // text again to find the row an earlier one saved.
  std::string text = Tag + " " + f.FieldName().substr(0, 6) + " " + std::to_string(Round);
  if (f.Size() > 0 && static_cast<int>(text.size()) > f.Size()) text.resize(static_cast<std::size_t>(f.Size()));
  return {QString::fromStdString(text), text};
}

// The row (grid row index) whose Column shows Text; -1 when none.
int RowShowing(const TGridParts& Parts, int Column, const QString& Text) {
  // The grid is reloaded first, so that the search sees the table as it is now. Rows are looked
  // for by their text because a saved row's place in a newly opened window is not known. The match
  // is exact, and the first one wins.
  Parts.Grid->Reload();
  for (int r = 0; r < Parts.Grid->RowCount(); ++r)
    if (Parts.Grid->CellText(r, Column) == Text) return r;
  return -1;
}

// To be called before the navigator's edit or delete, which act on the current row.
void ChooseRow(const TGridParts& Parts, int Row) {
  Parts.Grid->setFocus();
  Parts.Grid->setCurrentIndex(Parts.Grid->model()->index(Row, 0));
  ui::testing::ProcessEvents();
}


// ---- windows with buttons of their own ---------------------------------------------------------

// What the pass cannot find in a window that runs its record cycle through
// its own buttons. Names are object names.
struct TOwnFacts {
  // Compared with the window's class name. The entry's index becomes TCycleWindow::Facts, through
  // which OwnButtonCases finds it again.
  const char* Class;
  const char* List;         // the list of records; the window edits none while it is hidden
  const char* Table;        // the list's table, a base name in the company's data folder
  const char* NameEdit;     // the box of the record's name
  const char* NameField;
  bool Upper;               // names are stored upper-cased and trimmed
  const char* NumberEdit;   // a number box ("" none), its field, whole numbers only
  const char* NumberField;
  bool Whole;
  const char* NumberSwitch; // a check box that enables the number box ("" none)
  bool NameFixed;           // the name cannot change once stored
  const char* EmptyRefusal; // the message an empty name gets ("": none, and nothing is
                            // saved; null: an empty name is no fault of the window's)
  bool UniqueNames;         // a name already listed saves nothing
  const char* DuplicateRefusal;  // the message it gets then ("": none)
  const char* DeleteQuestion;    // how the delete confirmation starts
};
// Values are given by position, so a member added to TOwnFacts has to be added at the same place
// in each entry; many neighbours have the same type, and a shift could compile unnoticed. The
// first entry reads: names kept upper-cased ("Paseo Ñandú" as "PASEO ÑANDÚ"), no number box, names
// may change, and empty or repeated names are dropped without a message.
const TOwnFacts kOwnFacts[] = {
    // the first level's list (the add panel's level is the list clicked last)
    {"Tk7UbiGeograficaForm", "ListaEstado", "k7UbicacionGeo01", "txAgregar", "UBICACION", true, "", "", false, "",
     false, "", true, "", "Eliminar <"},
    // payment methods (the window's first mode; its second keeps warehouse marks only)
    {"Tk7FormasPagoForm", "ListaPagos", "SFormasPago", "EditDescripcion", "PG_DESCRIPCION", false, "EditMinimo",
     "PG_MINIMO", false, "", true, "Indique una descripción válida.", false, "", "Eliminar "},
    // retention types: the type's own row (the persons' rates are rows of another table)
    {"Tk7TipoRetencionForm", "ListaRetenciones", "STipoRetencion", "EditDescripcion", "FRET_DESCRIPCION", false,
     "EditCorrelativoCxC", "FRET_CORRELATIVO", true, "CheckCorrelativoCxC", true, nullptr, true,
     "Ya existe un registro con esta descripción.", "Eliminar "},
};

// A window whose record cycle runs on a tool bar of its own; a change and a
// deletion start from the list of names it saved (the search window it
// opens otherwise is a window of its own).
struct TToolFacts {
  const char* Class;
  // A function and not a pointer, so the table is looked up when Discover asks for it and not when
  // the list of facts is built.
  TTarvelTable* (*Table)();
  const char *Include, *Delete, *Save, *Cancel;
  const char* Names;  // the names the window saved, a combo box
  const char* NameEdit;
  const char* NameField;
  // The other values a save requires, typed with the name, and the field
  // each is stored in (none: stored scrambled).
  std::vector<std::tuple<const char*, const char*, const char*>> Required;
  const char* Changed;  // the box a change types into (one of Required)
  const char* LeaveIncluding;
  const char* LeaveEditing;
  const char* EmptyRefusal;
  const char* DuplicateRefusal;
  const char* DeleteQuestion;
  // Null for a box that is not listed and also for one listed without a field, such as E_Clave.
  // The result for Changed is used as a field name, so that entry must name one: E_Descripcion
  // gives Descripcion.
  const char* FieldOf(const char* Edit) const {
    for (const auto& [edit, value, field] : Required)
      if (std::string(edit) == Edit) return field;
    return nullptr;
  }
};
// Built on the first call and then kept, so references and indices into it stay valid. The
// questions here are compared whole, down to the blank at the end of "Abandonar Incluir ? ", while
// TOwnFacts holds only the start of its delete question.
const std::vector<TToolFacts>& ToolFacts() {
  static const std::vector<TToolFacts> facts = {
      {"TUsersMainForm", [] { return shell::SistemaFiles()->F_USUARIOS; }, "B_Insertar", "B_Borrar", "B_Grabar",
       "B_Cancelar", "URL_USERS", "E_Nombre", "Nombre",
       {{"E_Descripcion", "Usuario del paseo", "Descripcion"}, {"E_Clave", "PASEO", nullptr},
        {"E_Clave2", "PASEO", nullptr}},
       "E_Descripcion", "Abandonar Incluir ? ", "Abandonar Edición ? ", "El campo Nombre no puede ser dejado en blanco",
       "Un usuario con estas caracteristicas ya se encuentra incluido.",
       "Eliminar registro. Confirme su selección ?"},
  };
  return facts;
}

// Takes out the mark of the shortcut letter, so "&Incluir" compares equal to "Incluir".
QString Bare(const QString& Caption) { return QString(Caption).remove(QLatin1Char('&')).trimmed(); }

// The window's shown and enabled button captioned as one of Captions.
QAbstractButton* OwnButton(QWidget& Window, std::initializer_list<const char*> Captions) {
  // Only shown and enabled buttons count, so the accept button of a panel that is closed is not
  // taken for the one in use. The caption has to match whole, and the first match in the window's
  // child order wins.
  for (QAbstractButton* b : Window.findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(&Window) || !b->isEnabled()) continue;
    for (const char* c : Captions)
      if (Bare(b->text()) == QString::fromUtf8(c)) return b;
  }
  return nullptr;
}
// These captions are all the pass knows the commands by. A window that words one differently is
// reported as having no such button, until its caption is added here.
QAbstractButton* IncludeButton(QWidget& w) { return OwnButton(w, {"Incluir", "Agregar"}); }
QAbstractButton* ModifyButton(QWidget& w) { return OwnButton(w, {"Modificar"}); }
QAbstractButton* DeleteButton(QWidget& w) { return OwnButton(w, {"Borrar", "Eliminar"}); }
QAbstractButton* AcceptButton(QWidget& w) { return OwnButton(w, {"Aceptar", "Grabar"}); }
// "&Salir" where it leaves the edit for the list.
QAbstractButton* CancelButton(QWidget& w) { return OwnButton(w, {"Cancelar", "Salir"}); }

// The facts use an empty name for "none"; it gives null here without a search, so callers test one
// pointer for both "none" and "not found". Name itself must not be null.
template <class T>
T* Named(QWidget& Window, const char* Name) {
  return *Name ? Window.findChild<T*>(QString::fromUtf8(Name)) : nullptr;
}

// Clicks the list's row whose text holds Text (the first row when Text is
// empty); false when there is none.
bool ClickRow(QAbstractItemView& List, const QString& Text) {
  // Looks at the top-level rows and the first column only. Events are processed after the click,
  // so what the window does on a new selection is done when this returns.
  QAbstractItemModel* m = List.model();
  for (int r = 0; r < m->rowCount(); ++r) {
    const QModelIndex i = m->index(r, 0);
    // Case is ignored since some windows keep names upper-cased, and containing is enough since a
    // row may show more than the name. So "Paseo Ñandú" also finds "Paseo Ñandú Dos", which
    // matters wherever both could be listed.
    if (!Text.isEmpty() && !i.data().toString().contains(Text, Qt::CaseInsensitive)) continue;
    // The row has to be in view first: the rectangle of a row scrolled out lies outside the
    // viewport, and the click would miss it.
    List.scrollTo(i);
    ui::testing::ProcessEvents();
    QTest::mouseClick(List.viewport(), Qt::LeftButton, Qt::NoModifier, List.visualRect(i).center());
    ui::testing::ProcessEvents();
    return true;
  }
  return false;
}

// A number as the window's number boxes take it: whole and decimals with
// the decimal separator.
QString TypedNumber(int Whole, int Hundredths) {
  // The decimals are padded to two places: 12 and 50 give "12,50" where the separator is a comma,
  // 12 and 5 give "12,05".
  return QString::number(Whole) + QChar(GetFormatSettings().DecimalSeparator) +
         QString::number(Hundredths).rightJustified(2, QLatin1Char('0'));
}

// The full name of a data table of the company, as the program opens it.
std::string DataTablePath(const std::string& Base) {
  // The table is opened only to learn where it lies; the full name then lets ReadRows open the
  // file without a database name.
  TTarvelTable t(nullptr);
  shell::OpenDataTable(&t, Base);
  std::string name = t.FullTableName();
  t.Close();
  return name;
}

}  // namespace
}  // namespace edit_pass

using namespace edit_pass;

// Kind is to be read only when the result is true, since the loader sets it before its table is
// known to exist. The loader is asked about first because it is also a TQuenzMainFormFiles, as the
// cast in Discover relies on, and would otherwise be judged as an editor.
bool RecordCycleOf(QWidget& Window, TCycleKind& Kind) {
  if (auto* loader = dynamic_cast<records::TQuenzMainFileLoadForm*>(&Window)) {
    Kind = TCycleKind::ViewOnly;
    return loader->MainTable != nullptr;
  }
  if (auto* editor = dynamic_cast<records::TQuenzMainFormFiles*>(&Window)) {
    // The record cycle is there when the edit or include button is.
    if (editor->MainTable && (EditorButton(*editor, kEditButton) || EditorButton(*editor, kIncludeButton))) {
      Kind = TCycleKind::RecordEditor;
      return true;
    }
    // An editor that offers neither command is left out at once and does not fall through to the
    // grid and caption tests below, which its own tool buttons might meet.
    return false;
  }
  // The insert button has to be enabled, so a grid that only shows rows is no cycle by this test.
  // Such a window goes on to the test of its buttons.
  const TGridParts grid = GridOf(Window);
  if (grid.Grid && grid.Navigator && grid.Navigator->Button(ui::TDBNavigator::nbInsert)->isEnabled()) {
    Kind = TCycleKind::Grid;
    return true;
  }
  // Object names and captions are both searched, so "B_Insertar" counts as including whatever its
  // caption says. Hidden and disabled buttons count too, unlike in OwnButton. All three commands
  // are needed; Discover then decides whether the window can be driven.
  bool include = false, modify = false, remove = false;
  for (QAbstractButton* b : Window.findChildren<QAbstractButton*>()) {
    const QString name = b->objectName() + " " + b->text();
    include = include || name.contains("Incluir") || name.contains("Insertar") || name.contains("Agregar");
    modify = modify || name.contains("Modificar");
    remove = remove || name.contains("Eliminar") || name.contains("Borrar");
  }
  if (include && modify && remove) {
    Kind = TCycleKind::OwnButtons;
    return true;
  }
  return false;
}

// The steps of a path are joined by " > ", each a kind and a name. Literals that follow one
// another without a comma form a single path, so a lost comma would join two paths into one that
// leads nowhere. The paths are handed on one to a line and so must hold no line break.
const std::vector<std::string>& EditPathTable() {
  static const std::vector<std::string> paths = {
      // the record form loader, from the items' list ("Visualizar Forma")
      "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/ItemVisualizarForma",
      // the items' and clients' detail windows that include or delete rows
      "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Códigos Únicos",
      "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias > menu:ToolMenu/Productos > "
      "menu:ToolMenu/Costos y Precios",
      "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > "
      "button:DetallarCliente006 > menu:ToolMenu/Cargos Fijos",
      "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > "
      "button:DetallarCliente006 > menu:ToolMenu/Convenios de Precios",
      "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > "
      "button:DetallarCliente006 > menu:ToolMenu/Convenios de Precios > button:B_Formas021",
      "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > "
      "button:DetallarCliente006 > menu:ToolMenu/Autorizados",
  };
  return paths;
}

TEditPass::TEditPass(std::string Journal) : FJournal(std::move(Journal)) {}

// The file is opened, written and closed for each line. A line is thus out of the process before
// the next step runs, and the last CASE line still names the running case if the program dies in
// it.
void TEditPass::Line(const std::string& Text) {
  std::ofstream out(FJournal, std::ios::app);
  out << Text << '\n';
}

// Only writes the line; the case goes on unless the caller returns. That lets one case report
// several failed checks.
void TEditPass::Fail(const TCycleWindow& Window, const std::string& Case, const std::string& Text) {
  Line("FAIL\t" + PathText(Window.Path) + "\t" + Window.Class + ", " + Case + ": " + Text);
}

// Each case begins here, and a false result means the caller must not run it. The skip key is the
// class, a blank and the case name, such as "TConfigFile letters in a number", so a renamed case
// is no longer found by old skip lines. The CASE line is written before anything is done, and the
// resets keep the answers, questions and messages of the case before out of this one.
bool TEditPass::Starting(const TCycleWindow& Window, const std::string& Case) {
  if (FSkip && FSkip->count(Window.Class + " " + Case)) {
    Line("SKIP\t" + Window.Class + " " + Case);
    return false;
  }
  Line("CASE\t" + Window.Class + "\t" + Case);
  FAnswer = 0;
  FAsked.clear();
  ui::testing::ClearShownMessages();
  return true;
}

// The returned check holds a pointer to this pass, so the pass has to outlive the walk that calls
// it. It only looks at the window and queues it; nothing is typed or saved until Run.
TWindowCheck TEditPass::Discover() {
  return [this](const TWalkWindow& Window, const TWalkFail&) {
    TCycleKind kind;
    if (!RecordCycleOf(Window.Window, kind)) {
      // A window a list leads to: said to have none.
      if (Window.Path.size() > 1) Line("NOTE\t" + Window.Class + " at " + PathText(Window.Path) + ": no record cycle");
      return;
    }
    // Facts starts at -1, meaning no entry in either table of facts. Run passes over windows with
    // their own buttons that still have -1.
    TCycleWindow found{Window.Class, Window.Path, kind, {}, {}, -1};
    TTarvelTable* table = nullptr;
    // This also finds the table of the view-only loader, which is an editor by class.
    if (auto* editor = dynamic_cast<records::TQuenzMainFormFiles*>(&Window.Window)) table = editor->MainTable.get();
    if (kind == TCycleKind::ViewOnly) {
      // It only shows: no tool bar, no control enabled.
      auto& loader = dynamic_cast<records::TQuenzMainFormFiles&>(Window.Window);
      if (ui::testing::Find<QFrame>(loader, "CoolBar1")->isVisibleTo(&Window.Window))
        Line("FAIL\t" + PathText(Window.Path) + "\t" + Window.Class + ": the tool bar is shown");
      // Only controls bound to a field of the loaded table have to be disabled; a control without
      // a field may stay enabled.
      for (records::TNewControl* c : loader.ControlList)
        if (c->Control && c->Control->isEnabled() && !c->FieldName.empty() && loader.MainTable->FindField(c->FieldName))
          Line("FAIL\t" + PathText(Window.Path) + "\t" + Window.Class + ": the control of " + c->FieldName +
               " is enabled");
      if (loader.EditState != 0)
        Line("FAIL\t" + PathText(Window.Path) + "\t" + Window.Class + ": an edit is under way");
    }
    if (kind == TCycleKind::Grid) table = dynamic_cast<TTarvelTable*>(GridOf(Window.Window).Grid->DataSet());
    if (table) {
      // The file's full name: the window's table may name its folder
      // through a database component of the session.
      found.Table = table->FullTableName();
    }
    if (kind == TCycleKind::OwnButtons) {
      // Facts indexes ToolFacts when ToolBar is set and kOwnFacts otherwise. A class must
      // therefore stand in one of the two only: the second loop would overwrite the index while
      // ToolBar stayed set.
      for (int i = 0; i < static_cast<int>(ToolFacts().size()); ++i)
        if (Window.Class == ToolFacts()[static_cast<std::size_t>(i)].Class) found.Facts = i, found.ToolBar = true;
      for (int i = 0; i < static_cast<int>(std::size(kOwnFacts)); ++i)
        if (Window.Class == kOwnFacts[i].Class) found.Facts = i;
      if (found.ToolBar) {
        found.Table = ToolFacts()[static_cast<std::size_t>(found.Facts)].Table()->FullTableName();
      } else if (found.Facts < 0) {
        Line("NOTE\t" + Window.Class + ": own buttons, not driven (no entry in the pass's table)");
      } else if (auto* list = Named<QAbstractItemView>(Window.Window, kOwnFacts[found.Facts].List);
                 !list || !list->isVisibleTo(&Window.Window)) {
        Line("NOTE\t" + Window.Class + " at " + PathText(Window.Path) + ": its record list is not shown (" +
             kOwnFacts[found.Facts].List + "), no record cycle to drive");
        // Back to -1, so that Run leaves the window alone. It is still queued, and its CYCLE line
        // is written without a table name.
        found.Facts = -1;
      } else {
        found.Table = DataTablePath(kOwnFacts[found.Facts].Table);
      }
    }
    // Indexed by the value of TCycleKind, so the order of these texts has to follow the
    // enumerators.
    static const char* const kinds[] = {"record editor", "grid", "own buttons", "shows a record only"};
    Line("CYCLE\t" + found.Class + "\t" + kinds[static_cast<int>(kind)] + "\t" + PathText(found.Path) + "\t" +
         found.Table);
    FFound.push_back(std::move(found));
  };
}

// The text is recorded before the answer is looked at, so a question that nobody expected is known
// as well. With FAnswer 0, or an answer the box has no button for, the result is false and the box
// has not been answered here. The hook holds a pointer to this pass, which must outlive it.
std::function<bool(QMessageBox&)> TEditPass::Boxes() {
  return [this](QMessageBox& Box) {
    FAsked.push_back(Box.text().toStdString());
    if (FAnswer == 0) return false;
    QAbstractButton* b = Box.button(static_cast<QMessageBox::StandardButton>(FAnswer));
    if (!b) return false;
    b->click();
    return true;
  };
}

// Skip is only borrowed for the length of this call. An exception from a window's driven cases is
// written as a failure of that window, drops the rest of its cases, and lets the next window run.
void TEditPass::Run(TProgramWalker& Walker, const std::set<std::string>& Skip) {
  FSkip = &Skip;
  for (const TCycleWindow& w : FFound) {
    if (w.Kind == TCycleKind::ViewOnly) {
      ViewOnlyCases(Walker, w);
      continue;
    }
    if (w.Kind == TCycleKind::OwnButtons) {
      if (w.Facts < 0) continue;
      try {
        if (w.ToolBar) ToolBarCases(Walker, w);
        else OwnButtonCases(Walker, w);
      } catch (const std::exception& e) {
        Fail(w, "the pass", std::string("an exception: ") + e.what());
      }
      continue;
    }
    try {
      // The leaving cases come first and should change nothing. The bad input comes last because
      // some of its cases may store a row or a value and do not take it back, as with a text that
      // is cut to fit.
      LeavingCases(Walker, w);
      CycleCases(Walker, w);
      BadInputCases(Walker, w);
    } catch (const std::exception& e) {
      Fail(w, "the pass", std::string("an exception: ") + e.what());
    }
  }
  FSkip = nullptr;
}

// ---- leaving, with and without unsaved changes ---------------------------------------------------

void TEditPass::LeavingCases(TProgramWalker& Walker, const TCycleWindow& Window) {
  const bool editor = Window.Kind == TCycleKind::RecordEditor;
  // What the window offers: including and editing.
  bool canInclude = false, canEdit = false;
  // A first visit that only asks what the window offers. If the window is not reached both stay
  // false, and only the browsing cases run, each reporting that it did not get there.
  Walker.Open(Window.Path, [&](QWidget& w) {
    if (auto* e = dynamic_cast<records::TQuenzMainFormFiles*>(&w)) {
      canInclude = EditorButton(*e, kIncludeButton) != nullptr;
      canEdit = EditorButton(*e, kEditButton) != nullptr;
    } else {
      const TGridParts g = GridOf(w);
      canInclude = g.Navigator && g.Navigator->Button(ui::TDBNavigator::nbInsert)->isEnabled();
      canEdit = g.Navigator && g.Navigator->Button(ui::TDBNavigator::nbEdit)->isEnabled();
    }
    if (editor) w.close();
  });
  if (!canInclude) Line("NOTE\t" + Window.Class + "\tno including: the window does not offer it");

  // With both commands offered, an editor gets 22 cases: 3 browsing, 10 including (Escape and the
  // close box with Sí and No, cancel once, each unchanged and changed) and 9 editing (3 unchanged,
  // 6 changed). A grid asks nothing and gets 15: 3 browsing, 6 including, 6 editing.
  for (int state : {kBrowsing, kIncluding, kEditing}) {
    if ((state == kIncluding && !canInclude) || (state == kEditing && !canEdit)) continue;
    for (bool change : {false, true}) {
      if (state == kBrowsing && change) continue;  // nothing can be typed while browsing
      for (int way : {kEscape, kCancel, kCloseBox}) {
        // The question the window asks (the record editor's; grids ask
        // none), and whether the window closes when it is answered yes.
        std::string question;
        // The cancel command ends the edit but keeps the window, so it is not due to close even
        // after Sí.
        bool closesOnYes = way != kCancel;
        // Leaving an include is questioned even when nothing was typed, and cancelling one is not.
        // An edit is questioned only once something has changed, but then by the cancel command
        // too.
        if (editor && state == kIncluding && way != kCancel) question = "Abandonar Incluir ? ";
        if (editor && state == kEditing && change)
          question = way == kCancel ? "Cancelar sin guardar los cambios ? " : "Salir sin guardar los cambios ? ";
        for (int answer : {QMessageBox::Yes, QMessageBox::No}) {
          // Without a question there is nothing to answer No to, so the case runs once. Its answer
          // is still Sí, so that a question that was not due gets answered and reported rather
          // than left open.
          if (question.empty() && answer == QMessageBox::No) continue;
          // Gives names such as "editing, changed, left by Escape, No".
          const std::string name = std::string(kStateNames[state]) + (change ? ", changed" : ", unchanged") +
                                   ", left by " + kWayNames[way] +
                                   (question.empty() ? "" : answer == QMessageBox::Yes ? ", Sí" : ", No");
          if (!Starting(Window, name)) continue;
          const TRows before = ReadRows(Window.Database, Window.Table);
          // Set inside the callback, for Open can return without having called it; without this a
          // window that was not found would pass as unchanged.
          bool reached = false;
          Walker.Open(Window.Path, [&](QWidget& w) {
            reached = true;
            // Closing may delete the window, so after the leaving step it is reached through this
            // pointer and no longer through w. The same goes for heldField below, as a grid drops
            // its cell editor.
            QPointer<QWidget> held(&w);
            auto* e = dynamic_cast<records::TQuenzMainFormFiles*>(&w);
            const TGridParts g = GridOf(w);
            QString typed;
            QLineEdit* field = nullptr;
            if (e) {
              if (state != kBrowsing) Click(EditorButton(*e, state == kIncluding ? kIncludeButton : kEditButton));
              if (change) {
                auto fields = EditorFields(*e, records::ckTextEdit);
                if (fields.empty()) return Fail(Window, name, "no text field to change");
                field = fields.front().second;
                TypeInto(*field, "Cambio del paseo");
                // Read back from the box and not taken from the literal: a short field cuts
                // "Cambio del paseo", and the text to be found again after No is the cut one.
                typed = field->text();
              }
            } else {
              if (state != kBrowsing) Press(g, state == kIncluding ? ui::TDBNavigator::nbInsert : ui::TDBNavigator::nbEdit);
              if (change) {
                auto columns = TextColumns(g);
                if (columns.empty()) return Fail(Window, name, "no column to change");
                field = TypeInCell(g, columns.front().first, "Cambio del paseo");
                if (!field) return Fail(Window, name, "no cell editor opened");
                typed = field->text();
              }
            }
            QPointer<QLineEdit> heldField(field);
            // Cleared only now, after the command and the typing, so that just the questions of
            // the leaving itself are counted. The answer is set for the same stretch and put back
            // to 0 after the events have run.
            FAsked.clear();
            FAnswer = answer;
            if (way == kEscape) PressEscape(w);
            else if (way == kCloseBox) w.close();
            else if (e) Click(static_cast<QAbstractButton*>(e->ToolButtonByTag(kCancelButton)));
            else Press(g, ui::TDBNavigator::nbCancel);
            ui::testing::ProcessEvents();
            FAnswer = 0;
            const std::string asked = FAsked.empty() ? std::string() : FAsked.front();
            if (asked != question)
              Fail(Window, name, "asked \"" + asked + "\" where \"" + question + "\" was due");
            if (FAsked.size() > 1) Fail(Window, name, "asked twice: \"" + FAsked[1] + "\"");
            const bool closed = IsClosed(held);
            // Escape or the close box with Sí must close the window; No or the cancel command must
            // not. For a grid the answer is Yes throughout, so there the way alone decides.
            const bool dueClosed = answer == QMessageBox::Yes && closesOnYes;
            if (closed != dueClosed) Fail(Window, name, closed ? "the window closed" : "the window stayed open");
            if (!closed && held) {
              // Still open: after No the edit goes on with the typed text.
              if (e && answer == QMessageBox::No) {
                // EditState is 1 while including, 2 while editing and 0 while browsing.
                const int due = state == kIncluding ? 1 : 2;
                if (e->EditState != due)
                  Fail(Window, name, "the state is " + std::to_string(e->EditState) + " after No");
                if (heldField && heldField->text() != typed) Fail(Window, name, "the typed text is gone after No");
              }
              // Then left for good: back to browsing and closed.
              if (e && e->EditState != 0) {
                // Cancelling first brings the state back to 0, and the window is closed after
                // that. Both steps run with the answer Sí, so a question on the way does not stop
                // the clean-up.
                FAnswer = QMessageBox::Yes;
                Click(static_cast<QAbstractButton*>(e->ToolButtonByTag(kCancelButton)));
                FAnswer = 0;
              }
              if (held && !IsClosed(held)) {
                FAnswer = QMessageBox::Yes;
                held->close();
                FAnswer = 0;
              }
            }
          });
          if (!reached) Fail(Window, name, "the window was not reached");
          // Closing a window may have ended the program itself. No window could be opened after
          // that, so the remaining leaving cases are given up.
          if (ui::Application()->Terminated()) return Fail(Window, name, "the program is ending");
          if (ReadRows(Window.Database, Window.Table) != before)
            Fail(Window, name, "the table's rows changed though nothing was saved");
        }
      }
    }
  }
}

// ---- a record included, changed and deleted ------------------------------------------------------

void TEditPass::CycleCases(TProgramWalker& Walker, const TCycleWindow& Window) {
  if (Window.Kind == TCycleKind::RecordEditor) {
    // Changed: each text field a value of its own, saved with the focus
    // still in the last one.
    const std::string name = "every text, number and date field changed and saved";
    if (!Starting(Window, name)) return;
    std::map<std::string, std::string> typed;
    std::map<std::string, QString> numbers;
    Walker.Open(Window.Path, [&](QWidget& w) {
      auto& e = dynamic_cast<records::TQuenzMainFormFiles&>(w);
      Click(EditorButton(e, kEditButton));
      if (e.EditState != 2) return Fail(Window, name, "the edit command did not start editing");
      int n = 0;
      for (auto& [fieldName, edit] : EditorFields(e, records::ckTextEdit)) {
        data::TField* f = e.MainTable->FindField(fieldName);
        // The texts are "Paseo 1", "Paseo 2" and so on, so that two fields mixed up on saving
        // show. The limit is the smaller of the field's size (60 when it has none) and the box's
        // own maximum; where the text does not fit, the number alone is used: the seventh field, 5
        // long, gets "7".
        std::string text = "Paseo " + std::to_string(++n);
        const int limit = std::min(f->Size() > 0 ? f->Size() : 60, edit->maxLength());
        if (static_cast<int>(text.size()) > limit) text = std::to_string(n).substr(0, static_cast<std::size_t>(limit));
        TypeInto(*edit, QString::fromStdString(text));
        typed[fieldName] = edit->text().toStdString();
      }
      // Each number field a small whole number, each date field a date of
      // the period; what is due is what the box shows.
      n = 0;
      for (auto& [fieldName, edit] : EditorFields(e, records::ckNumberEdit)) {
        // The values run 2, 3, 1, 2, 3, 1 and so on, small enough for narrow fields and not zero,
        // which an empty field could pass for.
        TypeInto(*edit, QString::number(1 + (++n % 3)));
        numbers[fieldName] = edit->text();
      }
      for (auto& [fieldName, edit] : EditorFields(e, records::ckDateEdit)) {
        TypeInto(*edit, QStringLiteral("15/06/2026"));
        typed[fieldName] = edit->text().toStdString();
      }
      // Typed last, so that these values stand over those typed above when the save checks them.
      TypeFacts(e, Window.Class, &typed);
      // TypeFacts clears only the text and date map, so a number field with a fixed value has to
      // be taken out here, or it would be compared with a value since overwritten.
      for (const TFieldFact& fact : kFieldFacts)
        if (Window.Class == fact.Class) numbers.erase(fact.Field);
      Line("NOTE\t" + Window.Class + ": " + std::to_string(typed.size()) + " text and date fields, " +
           std::to_string(numbers.size()) + " number fields changed");
      Click(EditorButton(e, kSaveButton));
      for (const auto& m : ui::testing::ShownMessages()) Fail(Window, name, "message on saving: " + m.Text.toStdString());
      if (e.EditState != 0) Fail(Window, name, "still editing after the save command");
      w.close();
    });
    const TRows rows = ReadRows(Window.Database, Window.Table);
    // The first row is taken as the record the window edits, so the check holds for windows that
    // open on the table's first record.
    if (rows.empty()) return Fail(Window, name, "the table is empty");
    for (const auto& [fieldName, shown] : numbers) {
      // The box's text read as a number: thousands separators left out.
      QString plain = shown;
      // "1.234,50" with a point for thousands and a comma for decimals becomes "1234.50", and "%g"
      // makes "1234.5" of it. The thousands separators have to go first: once the comma is a
      // point, removing points would take the decimal one as well. An empty stored value is
      // accepted where 0 is due.
      plain.remove(QChar(GetFormatSettings().ThousandSeparator)).replace(QChar(GetFormatSettings().DecimalSeparator), '.');
      char due[32];
      std::snprintf(due, sizeof due, "%g", plain.toDouble());
      const std::string stored = rows.front().count(fieldName) ? rows.front().at(fieldName) : "<none>";
      if (stored != due && !(stored.empty() && std::string(due) == "0"))
        Fail(Window, name, fieldName + " holds \"" + stored + "\" where the box showed \"" + shown.toStdString() + "\"");
    }
    for (const auto& [fieldName, text] : typed) {
      // Either the exact text or the text without its trailing blanks is accepted. For a text of
      // blanks only find_last_not_of gives npos, npos + 1 wraps to 0, and the whole text is
      // erased, so an empty stored value passes.
      const std::string stored = rows.front().count(fieldName) ? rows.front().at(fieldName) : "<none>";
      // Text fields keep what was typed; trailing blanks are not stored.
      if (stored != text && stored != std::string(text).erase(text.find_last_not_of(' ') + 1))
        Fail(Window, name, fieldName + " holds \"" + stored + "\" where \"" + text + "\" was typed");
    }
    // The record keeps the new values. Later cases read the rows anew as their starting point, so
    // this does not disturb them.
    return;
  }

  // A grid: included by the navigator's tick without leaving the cell,
  // changed the same way, then deleted.
  for (int round = 0; round < 2; ++round) {
    // Round 1 changes the row that round 0 stored, and the deletion below looks for the text of
    // round 1. A step that is skipped or stores no single row therefore ends the method, as the
    // next would have no row to work on.
    const std::string name = round == 0 ? "a row included with every column typed, saved by the tick"
                                        : "the row changed in every column, saved by the tick";
    if (!Starting(Window, name)) return;
    const TRows before = ReadRows(Window.Database, Window.Table);
    std::map<std::string, std::string> due;
    std::string firstField;
    QString findBy;
    Walker.Open(Window.Path, [&](QWidget& w) {
      const TGridParts g = GridOf(w);
      const auto columns = TextColumns(g);
      if (round == 0) {
        Press(g, ui::TDBNavigator::nbInsert);
      } else {
        // The window is a new one, so the row is found by the text of round 0, built again with
        // the same arguments.
        const QString old = QString::fromStdString(ValidValue(*columns.front().second, "Paseo", 0).second);
        const int row = RowShowing(g, columns.front().first, old);
        if (row < 0) return Fail(Window, name, "the included row is not listed");
        ChooseRow(g, row);
        Press(g, ui::TDBNavigator::nbEdit);
      }
      for (const auto& [column, field] : columns) {
        const auto [typedText, stored] = ValidValue(*field, "Paseo", round);
        if (!TypeInCell(g, column, typedText)) return Fail(Window, name, "no cell editor for " + field->FieldName());
        due[field->FieldName()] = stored;
      }
      // The tick, the last cell's editor still open.
      Press(g, ui::TDBNavigator::nbPost);
      for (const auto& m : ui::testing::ShownMessages()) Fail(Window, name, "message on saving: " + m.Text.toStdString());
      w.close();
    });
    const TRows after = ReadRows(Window.Database, Window.Table);
    const TRows added = Added(before, after);
    // One row is due in both rounds, since a changed row also counts as new content. The row
    // counts tell the two apart: one more than before after the inclusion, the same after the
    // change.
    if (added.size() != 1) {
      Fail(Window, name, std::to_string(added.size()) + " rows changed or added where one was due");
      return;
    }
    if (round == 0 && after.size() != before.size() + 1) Fail(Window, name, "no row was added");
    if (round == 1 && after.size() != before.size()) Fail(Window, name, "the row count changed");
    for (const auto& [fieldName, value] : due) {
      const std::string stored = added.front().count(fieldName) ? added.front().at(fieldName) : "<none>";
      if (stored != value) Fail(Window, name, fieldName + " holds \"" + stored + "\" where \"" + value + "\" was typed");
    }
  }
  const std::string name = "the row deleted";
  if (!Starting(Window, name)) return;
  const TRows before = ReadRows(Window.Database, Window.Table);
  std::string gone;
  Walker.Open(Window.Path, [&](QWidget& w) {
    const TGridParts g = GridOf(w);
    const auto columns = TextColumns(g);
    const QString text = QString::fromStdString(ValidValue(*columns.front().second, "Paseo", 1).second);
    const int row = RowShowing(g, columns.front().first, text);
    if (row < 0) return Fail(Window, name, "the changed row is not listed");
    ChooseRow(g, row);
    // Also marks that the row was found and its deletion tried; while it is empty, the check at
    // the end compares nothing.
    gone = columns.front().second->FieldName();
    Press(g, ui::TDBNavigator::nbDelete);
    for (const auto& m : ui::testing::ShownMessages()) Fail(Window, name, "message on deleting: " + m.Text.toStdString());
    w.close();
  });
  const TRows after = ReadRows(Window.Database, Window.Table);
  if (after.size() + 1 != before.size()) Fail(Window, name, "the row count did not go down by one");
  // rfind with position 0 matches at the start of the text only: "Paseo DESCRI 1" counts as still
  // there, "El Paseo" does not.
  for (const TRow& r : after)
    if (!gone.empty() && r.count(gone) && r.at(gone).rfind("Paseo", 0) == 0) Fail(Window, name, "the row is still there");
}

// ---- bad input -------------------------------------------------------------------------------------

void TEditPass::BadInputCases(TProgramWalker& Walker, const TCycleWindow& Window) {
  // Each message shown must be Spanish.
  auto checkMessages = [&](const std::string& name) {
    for (const auto& m : ui::testing::ShownMessages())
      if (LooksEnglish(m.Text.toStdString())) Fail(Window, name, "an English message: " + m.Text.toStdString());
  };
  if (Window.Kind == TCycleKind::RecordEditor) {
    struct TBad {
      const char* Name;
      int Kind;
      // Null asks for a text ten characters longer than the field: 30 X's for a field of 20.
      const char* Typed;
    };
    const TBad cases[] = {
        {"letters in a number", records::ckNumberEdit, "abc"},
        {"31/02/2026 in a date", records::ckDateEdit, "31/02/2026"},
        {"a text longer than its field", records::ckTextEdit, nullptr},
    };
    for (const TBad& bad : cases) {
      if (!Starting(Window, bad.Name)) continue;
      const TRows before = ReadRows(Window.Database, Window.Table);
      std::string fieldName, shown;
      int size = 0;
      Walker.Open(Window.Path, [&](QWidget& w) {
        auto& e = dynamic_cast<records::TQuenzMainFormFiles&>(w);
        Click(EditorButton(e, kEditButton));
        auto fields = EditorFields(e, bad.Kind);
        // fieldName stays empty on this way out, which makes the loop go on without comparing
        // rows. Sí is set because the edit has already been started and closing may ask about it.
        if (fields.empty()) {
          Line("NOTE\t" + Window.Class + "\t" + bad.Name + ": no such field");
          FAnswer = QMessageBox::Yes;
          w.close();
          FAnswer = 0;
          return;
        }
        // Typed before the bad value, so that the save is not refused on account of these fields,
        // and so that the bad value stands if it goes into one of them.
        TypeFacts(e, Window.Class, nullptr);
        QLineEdit& edit = *fields.front().second;
        fieldName = fields.front().first;
        size = e.MainTable->FieldByName(fieldName)->Size();
        const QString typed = bad.Typed ? QString::fromUtf8(bad.Typed) : QString(size + 10, QChar('X'));
        // Letters go after the number the field holds.
        const QString held = edit.text();
        // Letters are added behind the number that is there: if the box refuses them the text is
        // still the held one. Replacing would empty the box first, and a box that refuses letters
        // would look as if it had changed.
        TypeInto(edit, typed, bad.Kind != records::ckNumberEdit);
        shown = edit.text().toStdString();
        if (bad.Kind == records::ckNumberEdit && edit.text() != held)
          Fail(Window, bad.Name, "the number field took letters: \"" + shown + "\"");
        Click(EditorButton(e, kSaveButton));
        checkMessages(bad.Name);
        ui::testing::ClearShownMessages();
        // The window may refuse the save or accept a corrected value, and both are fine here.
        // After a refusal the edit is still open and is cancelled before the window closes.
        if (e.EditState != 0) {
          FAnswer = QMessageBox::Yes;
          Click(static_cast<QAbstractButton*>(e.ToolButtonByTag(kCancelButton)));
        }
        FAnswer = QMessageBox::Yes;
        w.close();
        FAnswer = 0;
      });
      if (fieldName.empty()) continue;
      const TRows after = ReadRows(Window.Database, Window.Table);
      if (after.empty()) continue;
      const std::string stored = after.front().count(fieldName) ? after.front().at(fieldName) : "";
      const std::string old = before.empty() || !before.front().count(fieldName) ? "" : before.front().at(fieldName);
      // For a long text two results are right: the old value, when the save was refused, or
      // exactly what the box showed. The X's are single bytes, so the length in bytes is the
      // number of characters.
      if (bad.Kind == records::ckTextEdit) {
        if (size > 0 && static_cast<int>(shown.size()) > size)
          Fail(Window, bad.Name, "the field shows " + std::to_string(shown.size()) + " characters, its size is " +
                                     std::to_string(size));
        if (stored != old && stored != shown)
          Fail(Window, bad.Name, "stored \"" + stored + "\", which was not typed (shown \"" + shown + "\")");
      } else if (stored != old) {
        // Numbers and dates must be stored as before. A box that turned 31/02/2026 into some other
        // day would be caught here.
        Fail(Window, bad.Name, fieldName + " was stored as \"" + stored + "\" (before \"" + old + "\")");
      }
    }
    return;
  }

  // A grid.
  struct TBad {
    const char* Name;
    bool Number;   // typed into the first number column, else the first text column
    const char* Typed;  // nullptr: a text longer than the field
  };
  // Typed also tells the cases apart further down: null is the long text, an empty text the
  // duplicate, and blanks the empty value.
  const TBad cases[] = {
      {"letters in a number", true, "abc"},
      {"a text longer than its field", false, nullptr},
      {"an empty required text", false, "   "},
      {"a duplicate of an existing row's text", false, ""},
  };
  for (const TBad& bad : cases) {
    if (!Starting(Window, bad.Name)) continue;
    const TRows before = ReadRows(Window.Database, Window.Table);
    std::string fieldName, shown;
    int size = 0;
    bool typed = false;
    Walker.Open(Window.Path, [&](QWidget& w) {
      const TGridParts g = GridOf(w);
      int column = -1;
      data::TField* field = nullptr;
      // Takes the first column of the wanted kind; once column is set, the test on it keeps later
      // ones out.
      for (const auto& [c, f] : TextColumns(g))
        if (IsNumber(*f) == bad.Number && column < 0) column = c, field = f;
      if (column < 0) {
        Line("NOTE\t" + Window.Class + "\t" + bad.Name + ": no such column");
        w.close();
        return;
      }
      fieldName = field->FieldName();
      size = field->Size();
      QString text = bad.Typed ? QString::fromUtf8(bad.Typed) : QString(size + 10, QChar('X'));
      // The text to repeat is read before the insert, while row 0 is still an existing row. An
      // empty grid has nothing to repeat, and "Paseo" is typed instead.
      if (bad.Typed && !*bad.Typed) text = g.Grid->RowCount() > 0 ? g.Grid->CellText(0, column) : QString("Paseo");
      Press(g, ui::TDBNavigator::nbInsert);
      QLineEdit* editor = TypeInCell(g, column, text);
      if (!editor) return Fail(Window, bad.Name, "no cell editor");
      typed = true;
      shown = editor->text().toStdString();
      Press(g, ui::TDBNavigator::nbPost);
      checkMessages(bad.Name);
      FAnswer = QMessageBox::Yes;
      // After a refused save the row is still being included and the cancel button is enabled;
      // pressing it drops the row, so that closing does not store it.
      if (g.Navigator->Button(ui::TDBNavigator::nbCancel)->isEnabled()) Press(g, ui::TDBNavigator::nbCancel);
      w.close();
      FAnswer = 0;
    });
    if (!typed) continue;
    const TRows added = Added(before, ReadRows(Window.Database, Window.Table));
    // A refused row leaves nothing here and passes. For the duplicate none of the branches below
    // applies: the table may take it or refuse it, and only the language of the message has been
    // judged.
    for (const TRow& r : added) {
      const std::string stored = r.count(fieldName) ? r.at(fieldName) : "";
      if (bad.Number) {
        // Letters are no number: the field keeps no value of its own.
        if (!stored.empty() && stored != "0") Fail(Window, bad.Name, "stored " + stored);
      } else if (bad.Typed && *bad.Typed) {
        if (stored.find_first_not_of(' ') == std::string::npos) Fail(Window, bad.Name, "a row stored without it");
      } else if (!bad.Typed) {
        if (size > 0 && static_cast<int>(shown.size()) > size)
          Fail(Window, bad.Name, "the cell took " + std::to_string(shown.size()) + " characters, the field holds " +
                                     std::to_string(size));
        if (stored != shown) Fail(Window, bad.Name, "stored \"" + stored + "\" where \"" + shown + "\" was shown");
      }
    }
  }
}

// ---- a record shown only --------------------------------------------------------------------------

void TEditPass::ViewOnlyCases(TProgramWalker& Walker, const TCycleWindow& Window) {
  // The cancel command is left out, as a window that only shows has no tool bar to click. FAnswer
  // stays 0, so a question is recorded but not answered by the pass.
  for (const TWay way : {kEscape, kCloseBox}) {
    const std::string name = std::string("left by ") + kWayNames[way];
    if (!Starting(Window, name)) continue;
    const TRows before = ReadRows(Window.Database, Window.Table);
    Walker.Open(Window.Path, [&](QWidget& w) {
      QPointer<QWidget> held(&w);
      FAsked.clear();
      if (way == kEscape) PressEscape(w);
      else w.close();
      ui::testing::ProcessEvents();
      if (!FAsked.empty()) Fail(Window, name, "asked \"" + FAsked.front() + "\"");
      if (!IsClosed(held)) {
        Fail(Window, name, "the window stayed open");
        if (held) held->close();
      }
    });
    if (ui::Application()->Terminated()) return Fail(Window, name, "the program is ending");
    if (ReadRows(Window.Database, Window.Table) != before) Fail(Window, name, "the table's rows changed");
  }
}

// ---- a cycle of the window's own buttons -----------------------------------------------------------

void TEditPass::OwnButtonCases(TProgramWalker& Walker, const TCycleWindow& Window) {
  // The cases build on one another: the record included here is then left, changed, used as the
  // duplicate and deleted. If the inclusion is skipped or fails, the later cases report that no
  // row shows the record.
  const TOwnFacts& facts = kOwnFacts[Window.Facts];
  const bool number = *facts.NumberEdit != 0;
  auto rows = [&] { return ReadRows(Window.Database, Window.Table); };
  // The name as the table keeps it.
  auto kept = [&](const QString& Typed) { return (facts.Upper ? Typed.toUpper() : Typed).trimmed().toStdString(); };
  // The same form as StoredText gives a float field: 34.25 becomes "34.25" and 12 becomes "12",
  // which is also how a whole number field reads.
  auto numberText = [](double Value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", Value);
    return std::string(text);
  };
  // Opens the add panel (Row empty) or the change of Row's record; the
  // name box, null when the window did not open it.
  auto start = [&](QWidget& w, const std::string& Case, const QString& Row) -> QLineEdit* {
    // A row is clicked before including as well, because a window may add to the list clicked
    // last. With Row empty that is the first row, and a list without rows is no fault then. Fail
    // returns nothing, so the comma hands back the null.
    auto* list = Named<QAbstractItemView>(w, facts.List);
    if (!list) return Fail(Window, Case, std::string("no list ") + facts.List), nullptr;
    if (!ClickRow(*list, Row) && !Row.isEmpty())
      return Fail(Window, Case, "no row shows \"" + Row.toStdString() + "\""), nullptr;
    QAbstractButton* b = Row.isEmpty() ? IncludeButton(w) : ModifyButton(w);
    if (!b) return Fail(Window, Case, Row.isEmpty() ? "no include button" : "no modify button"), nullptr;
    Click(b);
    auto* name = Named<QLineEdit>(w, facts.NameEdit);
    if (!name || !name->isVisibleTo(&w)) return Fail(Window, Case, std::string(facts.NameEdit) + " is not shown"), nullptr;
    return name;
  };
  // Types a name (unless the name is fixed on a change) and a number.
  auto type = [&](QWidget& w, QLineEdit& Name, const QString& NameText, const QString& Number) {
    // A fixed name shows as a disabled box and is left alone. The switch is clicked before the
    // number is typed, since it enables the number box, and only when it is off, for a click on a
    // set switch would turn it off.
    if (Name.isEnabled()) TypeInto(Name, NameText);
    if (auto* on = Named<QAbstractButton>(w, facts.NumberSwitch); on && !on->isChecked()) Click(on);
    if (auto* n = Named<QLineEdit>(w, facts.NumberEdit); n && !Number.isEmpty()) TypeInto(*n, Number);
  };
  auto accept = [&](QWidget& w, const std::string& Case) {
    QAbstractButton* b = AcceptButton(w);
    if (!b) return Fail(Window, Case, "no accept button");
    Click(b);
  };
  auto leave = [&](QWidget& w) {
    // Sí is set for the closing only, in case the window asks something. The window must still
    // exist, so after a step that may have deleted it callers go through their QPointer.
    FAnswer = QMessageBox::Yes;
    if (!IsClosed(&w)) w.close();
    FAnswer = 0;
  };
  auto noMessages = [&](const std::string& Case) {
    for (const auto& m : ui::testing::ShownMessages()) Fail(Window, Case, "message: " + m.Text.toStdString());
  };
  // The accented letters try the typing, the upper-casing and the storing of text beyond ASCII.
  // The first name is contained in the second, and ClickRow would find either by the first.
  const QString kName = QString::fromUtf8("Paseo Ñandú"), kName2 = QString::fromUtf8("Paseo Ñandú Dos");
  // Whole boxes get 12 and then 34; others get 12.50 and 34.25 typed with the local separator, for
  // which the table should read "12.5" and "34.25".
  const QString kNumber = facts.Whole ? QString("12") : TypedNumber(12, 50);
  const QString kNumber2 = facts.Whole ? QString("34") : TypedNumber(34, 25);
  const double kValue = facts.Whole ? 12 : 12.5, kValue2 = facts.Whole ? 34 : 34.25;

  // Leaving: Escape and the close box close the window, the cancel button
  // the panel; no question is asked (these windows ask none), nothing is
  // saved. The change of a record is left the same way once one is stored
  // (below).
  {
    for (const TWay way : {kEscape, kCancel, kCloseBox}) {
      const std::string name = std::string("including with a typed name, left by ") + kWayNames[way];
      if (!Starting(Window, name)) continue;
      const TRows before = rows();
      Walker.Open(Window.Path, [&](QWidget& w) {
        QPointer<QWidget> held(&w);
        QLineEdit* edit = start(w, name, {});
        if (!edit) return leave(w);
        type(w, *edit, kName, kNumber);
        FAsked.clear();
        if (way == kEscape) PressEscape(w);
        else if (way == kCloseBox) w.close();
        else if (QAbstractButton* c = CancelButton(w)) Click(c);
        else Fail(Window, name, "no cancel button");
        ui::testing::ProcessEvents();
        if (!FAsked.empty()) Fail(Window, name, "asked \"" + FAsked.front() + "\"");
        if (IsClosed(held) != (way != kCancel))
          Fail(Window, name, IsClosed(held) ? "the window closed" : "the window stayed open");
        // Still open after the cancel button, which closes only the panel. The pointer is null if
        // the closing deleted the window.
        if (held) leave(*held);
      });
      if (ui::Application()->Terminated()) return Fail(Window, name, "the program is ending");
      if (rows() != before) Fail(Window, name, "the table's rows changed though nothing was accepted");
    }
  }

  // Included: the name and the number typed, accepted, read back.
  {
    const std::string name = "a record included with its name and number, accepted";
    if (Starting(Window, name)) {
      const TRows before = rows();
      Walker.Open(Window.Path, [&](QWidget& w) {
        QLineEdit* edit = start(w, name, {});
        if (!edit) return leave(w);
        type(w, *edit, kName, kNumber);
        accept(w, name);
        noMessages(name);
        auto* list = Named<QAbstractItemView>(w, facts.List);
        // ClickRow serves as the search here: it gives false when no row holds the name. A list
        // that is hidden after accepting is not judged.
        if (list && list->isVisibleTo(&w) && !ClickRow(*list, kName)) Fail(Window, name, "the list does not show it");
        leave(w);
      });
      const TRows added = Added(before, rows());
      if (added.size() != 1) {
        Fail(Window, name, std::to_string(added.size()) + " rows added where one was due");
      } else {
        const TRow& r = added.front();
        if (r.count(facts.NameField) == 0 || r.at(facts.NameField) != kept(kName))
          Fail(Window, name, std::string(facts.NameField) + " holds \"" +
                                 (r.count(facts.NameField) ? r.at(facts.NameField) : "<none>") + "\" where \"" +
                                 kept(kName) + "\" was due");
        if (number && (r.count(facts.NumberField) == 0 || r.at(facts.NumberField) != numberText(kValue)))
          Fail(Window, name, std::string(facts.NumberField) + " holds \"" +
                                 (r.count(facts.NumberField) ? r.at(facts.NumberField) : "<none>") + "\" where " + numberText(kValue) + " was typed");
      }
    }
  }

  // Leaving the change of the stored record.
  for (const TWay way : {kEscape, kCancel, kCloseBox}) {
    // None of the three ways accepts the change, so the record keeps its first name, and each turn
    // can look for it by that name.
    const std::string name = std::string("changing with a typed name, left by ") + kWayNames[way];
    if (!Starting(Window, name)) continue;
    const TRows before = rows();
    Walker.Open(Window.Path, [&](QWidget& w) {
      QPointer<QWidget> held(&w);
      QLineEdit* edit = start(w, name, kName);
      if (!edit) return leave(w);
      type(w, *edit, kName2, kNumber2);
      FAsked.clear();
      if (way == kEscape) PressEscape(w);
      else if (way == kCloseBox) w.close();
      else if (QAbstractButton* c = CancelButton(w)) Click(c);
      else Fail(Window, name, "no cancel button");
      ui::testing::ProcessEvents();
      if (!FAsked.empty()) Fail(Window, name, "asked \"" + FAsked.front() + "\"");
      if (IsClosed(held) != (way != kCancel))
        Fail(Window, name, IsClosed(held) ? "the window closed" : "the window stayed open");
      if (held) leave(*held);
    });
    if (ui::Application()->Terminated()) return Fail(Window, name, "the program is ending");
    if (rows() != before) Fail(Window, name, "the table's rows changed though nothing was accepted");
  }

  // Changed: a new name (where it may change) and number, read back.
  {
    const std::string name = "the record changed, accepted";
    if (Starting(Window, name)) {
      const TRows before = rows();
      Walker.Open(Window.Path, [&](QWidget& w) {
        QLineEdit* edit = start(w, name, kName);
        if (!edit) return leave(w);
        // True in both wrong cases: a fixed name whose box is enabled, and a free name whose box
        // is disabled.
        if (facts.NameFixed == edit->isEnabled())
          Fail(Window, name, facts.NameFixed ? "the name can be changed" : "the name cannot be changed");
        type(w, *edit, kName2, kNumber2);
        accept(w, name);
        noMessages(name);
        leave(w);
      });
      const TRows after = rows();
      const TRows changed = Added(before, after);
      if (after.size() != before.size() || changed.size() != 1) {
        Fail(Window, name, std::to_string(changed.size()) + " rows changed or added where one was due");
      } else {
        const TRow& r = changed.front();
        const std::string due = kept(facts.NameFixed ? kName : kName2);
        if (r.count(facts.NameField) == 0 || r.at(facts.NameField) != due)
          Fail(Window, name, std::string(facts.NameField) + " holds \"" +
                                 (r.count(facts.NameField) ? r.at(facts.NameField) : "<none>") + "\" where \"" + due +
                                 "\" was due");
        if (number && (r.count(facts.NumberField) == 0 || r.at(facts.NumberField) != numberText(kValue2)))
          Fail(Window, name, std::string(facts.NumberField) + " holds \"" +
                                 (r.count(facts.NumberField) ? r.at(facts.NumberField) : "<none>") +
                                 "\" where " + numberText(kValue2) + " was typed");
      }
    }
  }
  // The name the record is listed under from here on, for the duplicate and the deletion.
  const QString current = facts.NameFixed ? kName : kName2;

  // Bad input.
  struct TBad {
    const char* Name;
    enum { Empty, Duplicate, TooLong, Letters } Kind;
  };
  const TBad bads[] = {{"an empty name", TBad::Empty},
                       {"a name already listed", TBad::Duplicate},
                       {"a name longer than its field", TBad::TooLong},
                       {"letters in a number", TBad::Letters}};
  for (const TBad& bad : bads) {
    // Which cases run follows from the facts. The first entry gets the empty, duplicate and long
    // names; the payment methods the empty and long names and the letters; the retention types the
    // duplicate and long names and the letters.
    if (bad.Kind == TBad::Duplicate && !facts.UniqueNames) continue;
    if (bad.Kind == TBad::Empty && facts.EmptyRefusal == nullptr) continue;
    if (bad.Kind == TBad::Letters && !number) continue;
    if (!Starting(Window, bad.Name)) continue;
    const TRows before = rows();
    std::string shown;
    int size = 0;
    Walker.Open(Window.Path, [&](QWidget& w) {
      QLineEdit* edit = start(w, bad.Name, {});
      if (!edit) return leave(w);
      if (bad.Kind == TBad::Letters) {
        auto* n = Named<QLineEdit>(w, facts.NumberEdit);
        TypeInto(*n, kNumber);
        const QString held = n->text();
        TypeInto(*n, "abc", false);
        if (n->text() != held) Fail(Window, bad.Name, "the number box took letters: \"" + n->text().toStdString() + "\"");
        return leave(w);
      }
      // In the first entry the duplicate is typed as "paseo ñandú dos " against a stored "PASEO
      // ÑANDÚ DOS", so the window has to upper-case and trim before it compares. The long name is
      // 200 characters whatever the field's size, which is read only after the window is left.
      QString typed = bad.Kind == TBad::Empty       ? QString("   ")
                      // the name as it is listed: in other letters and with a blank after
                      // it where names are kept upper-cased and trimmed
                      : bad.Kind == TBad::Duplicate ? (facts.Upper ? current.toLower() + " " : current)
                                                    : QString(200, QLatin1Char('X'));
      type(w, *edit, typed, kNumber);
      // Read before accepting, because the window may clear the box once the record is stored. The
      // messages are cleared next, so that only those of the accept button are judged.
      shown = edit->text().toStdString();
      ui::testing::ClearShownMessages();
      accept(w, bad.Name);
      std::vector<std::string> messages;
      for (const auto& m : ui::testing::ShownMessages()) messages.push_back(m.Text.toStdString());
      if (bad.Kind == TBad::Empty) {
        const std::string due = facts.EmptyRefusal;
        // With no message due, any message is a failure; with one due, the first message shown has
        // to be equal to it.
        if ((due.empty() && !messages.empty()) || (!due.empty() && (messages.empty() || messages.front() != due)))
          Fail(Window, bad.Name, "the message is \"" + (messages.empty() ? std::string() : messages.front()) +
                                     "\" where \"" + due + "\" was due");
      } else if (bad.Kind == TBad::Duplicate) {
        const std::string due = facts.DuplicateRefusal;
        if ((due.empty() && !messages.empty()) || (!due.empty() && (messages.empty() || messages.front() != due)))
          Fail(Window, bad.Name, "the message is \"" + (messages.empty() ? std::string() : messages.front()) +
                                     "\" where \"" + due + "\" was due");
      } else {
        for (const std::string& m : messages) Fail(Window, bad.Name, "message: " + m);
      }
      leave(w);
    });
    const TRows added = Added(before, rows());
    // This case leaves the panel without accepting, so there is nothing stored to judge.
    if (bad.Kind == TBad::Letters) continue;
    if (bad.Kind != TBad::TooLong) {
      if (!added.empty()) Fail(Window, bad.Name, "a row was saved: " + added.front().at(facts.NameField));
      continue;
    }
    // Too long: the box takes no more than the field holds, and what it
    // showed is what is stored.
    {
      // The window is closed by now, so the field's size comes from the table file, opened here
      // once more.
      TTarvelTable t(nullptr);
      t.SetTableName(Window.Table);
      t.Open();
      size = t.FieldByName(facts.NameField)->Size();
    }
    if (size > 0 && static_cast<int>(QString::fromStdString(shown).size()) > size)
      Fail(Window, bad.Name, "the box took " + std::to_string(QString::fromStdString(shown).size()) +
                                 " characters, the field holds " + std::to_string(size));
    if (added.size() != 1) Fail(Window, bad.Name, std::to_string(added.size()) + " rows added where one was due");
    else if (added.front().at(facts.NameField) != kept(QString::fromStdString(shown)))
      Fail(Window, bad.Name, "stored \"" + added.front().at(facts.NameField) + "\" where \"" + shown + "\" was shown");
  }

  // Deleted, after its confirmation; read to be gone.
  const std::string name = "the record deleted after its confirmation";
  if (!Starting(Window, name)) return;
  const TRows before = rows();
  Walker.Open(Window.Path, [&](QWidget& w) {
    auto* list = Named<QAbstractItemView>(w, facts.List);
    // The comma runs both: the failure is written, then the window is closed. Returning without
    // leave would keep the window open behind the case.
    if (!list || !ClickRow(*list, current)) return Fail(Window, name, "no row shows the record"), leave(w);
    QAbstractButton* b = DeleteButton(w);
    if (!b) return Fail(Window, name, "no delete button"), leave(w);
    FAsked.clear();
    FAnswer = QMessageBox::Yes;
    Click(b);
    FAnswer = 0;
    // Only the start is compared, since the facts hold only the start of the question.
    if (FAsked.empty() || FAsked.front().rfind(facts.DeleteQuestion, 0) != 0)
      Fail(Window, name, "asked \"" + (FAsked.empty() ? std::string() : FAsked.front()) + "\" where a question \"" +
                             facts.DeleteQuestion + "...\" was due");
    if (ClickRow(*list, current)) Fail(Window, name, "the list still shows it");
    leave(w);
  });
  const TRows after = rows();
  // The one is added to the smaller count: the sizes are unsigned, and before.size() - 1 would
  // wrap round on an empty table.
  if (after.size() + 1 != before.size()) Fail(Window, name, "the row count did not go down by one");
  for (const TRow& r : after)
    if (r.count(facts.NameField) && r.at(facts.NameField) == kept(current)) Fail(Window, name, "the row is still there");
}

// ---- a tool bar of its own -------------------------------------------------------------------------

void TEditPass::ToolBarCases(TProgramWalker& Walker, const TCycleWindow& Window) {
  // Unlike in OwnButtonCases each case stores the record it needs and removes it again, so one
  // that is skipped does not take the next along.
  const TToolFacts& facts = ToolFacts()[static_cast<std::size_t>(Window.Facts)];
  auto rows = [&] { return ReadRows(Window.Database, Window.Table); };
  auto button = [](QWidget& w, const char* Name) {
    auto* b = Named<QAbstractButton>(w, Name);
    return b && b->isVisibleTo(&w) && b->isEnabled() ? b : nullptr;
  };
  auto press = [&](QWidget& w, const std::string& Case, const char* Name) {
    // Where Click passes over a disabled button in silence, this reports it. The result matters
    // where the rest of the case makes no sense without the command.
    QAbstractButton* b = button(w, Name);
    if (!b) return Fail(Window, Case, std::string(Name) + " is not enabled"), false;
    Click(b);
    return true;
  };
  // Types the name and each required value.
  auto fill = [&](QWidget& w, const QString& Name) {
    // The name goes in first, then the required values in the order of the facts; E_Clave and
    // E_Clave2 get the same text. A box that is not found is passed over.
    if (auto* e = Named<QLineEdit>(w, facts.NameEdit)) TypeInto(*e, Name);
    for (const auto& [edit, value, field] : facts.Required)
      if (auto* e = Named<QLineEdit>(w, edit)) TypeInto(*e, QString::fromUtf8(value));
  };
  auto leave = [&](QWidget& w) {
    FAnswer = QMessageBox::Yes;
    if (!IsClosed(&w)) w.close();
    FAnswer = 0;
  };
  auto messages = [] {
    // Takes the messages and clears them, so each call gives only those shown since the last one.
    std::vector<std::string> texts;
    for (const auto& m : ui::testing::ShownMessages()) texts.push_back(m.Text.toStdString());
    ui::testing::ClearShownMessages();
    return texts;
  };
  // Starts a change of the record named Name through the window's list of
  // the names it saved.
  auto pick = [&](QWidget& w, const std::string& Case, const QString& Name) {
    auto* names = Named<QComboBox>(w, facts.Names);
    const int at = names ? names->findText(Name) : -1;
    if (at < 0) return Fail(Window, Case, "the names list does not hold \"" + Name.toStdString() + "\""), false;
    // Setting the index from code does not make a QComboBox emit activated, which stands for a
    // choice made by a person. It is emitted by hand, so that a window listening to it starts the
    // change.
    names->setCurrentIndex(at);
    emit names->activated(at);
    ui::testing::ProcessEvents();
    return true;
  };
  const QString kName = QString::fromUtf8("Paseo Ñandú");

  // Leaving an include with a typed name: the close box and Escape ask the
  // Part's question, the cancel button asks none.
  for (const TWay way : {kEscape, kCancel, kCloseBox}) {
    for (const int answer : {int(QMessageBox::Yes), int(QMessageBox::No)}) {
      // Cancel asks nothing, so one answer is enough. That makes five cases: two for Escape, one
      // for the cancel button, two for the close box.
      if (way == kCancel && answer == QMessageBox::No) continue;
      const std::string name = std::string("including with a typed name, left by ") + kWayNames[way] +
                               (way == kCancel ? "" : answer == QMessageBox::Yes ? ", answered Sí" : ", answered No");
      if (!Starting(Window, name)) continue;
      const TRows before = rows();
      Walker.Open(Window.Path, [&](QWidget& w) {
        QPointer<QWidget> held(&w);
        if (!press(w, name, facts.Include)) return leave(w);
        auto* edit = Named<QLineEdit>(w, facts.NameEdit);
        if (!edit) return Fail(Window, name, "no name box"), leave(w);
        TypeInto(*edit, kName);
        FAsked.clear();
        FAnswer = answer;
        if (way == kEscape) PressEscape(w);
        else if (way == kCloseBox) w.close();
        else press(w, name, facts.Cancel);
        ui::testing::ProcessEvents();
        FAnswer = 0;
        const std::string due = way == kCancel ? std::string() : facts.LeaveIncluding;
        const std::string asked = FAsked.empty() ? std::string() : FAsked.front();
        if (asked != due) Fail(Window, name, "asked \"" + asked + "\" where \"" + due + "\" was due");
        if (FAsked.size() > 1) Fail(Window, name, "asked twice: \"" + FAsked[1] + "\"");
        const bool dueClosed = way != kCancel && answer == QMessageBox::Yes;
        if (IsClosed(held) != dueClosed) Fail(Window, name, IsClosed(held) ? "the window closed" : "the window stayed open");
        // Looked at only while the window is open, as the name box goes with it, and not after the
        // cancel button, which ends the include.
        if (held && !IsClosed(held) && way != kCancel && edit->text() != kName)
          Fail(Window, name, "the typed name is gone after No");
        // After No the include is still under way; leave answers the question with Sí this time.
        if (held) leave(*held);
      });
      if (ui::Application()->Terminated()) return Fail(Window, name, "the program is ending");
      if (rows() != before) Fail(Window, name, "the table's rows changed though nothing was saved");
    }
  }

  // Leaving a change: a record is stored first in the same window (a change
  // starts from the names it saved), its second value changed, then the
  // window closed by Escape or its close box and the question answered; the
  // record read back unchanged; then the record goes again.
  for (const TWay way : {kEscape, kCloseBox}) {
    for (const int answer : {int(QMessageBox::Yes), int(QMessageBox::No)}) {
      const std::string name = std::string("changing with a typed value, left by ") + kWayNames[way] +
                               (answer == QMessageBox::Yes ? ", answered Sí" : ", answered No");
      if (!Starting(Window, name)) continue;
      const TRows before = rows();
      TRows stored;
      Walker.Open(Window.Path, [&](QWidget& w) {
        QPointer<QWidget> held(&w);
        if (!press(w, name, facts.Include)) return leave(w);
        fill(w, kName);
        press(w, name, facts.Save);
        // The cancel button still has to be enabled after the save, or press reports it. It takes
        // the window out of including before a change is picked.
        press(w, name, facts.Cancel);
        for (const std::string& m : messages()) Fail(Window, name, "message on saving: " + m);
        // The state with the new record in it, taken before the change starts. Whatever the
        // answer, the table has to read like this afterwards, since the change is not saved.
        stored = rows();
        if (!pick(w, name, kName)) return leave(w);
        auto* changed = Named<QLineEdit>(w, facts.Changed);
        if (!changed || !changed->isEnabled()) return Fail(Window, name, "the change did not start"), leave(w);
        TypeInto(*changed, QString::fromUtf8("Cambio sin guardar"));
        FAsked.clear();
        FAnswer = answer;
        if (way == kEscape) PressEscape(w);
        else w.close();
        ui::testing::ProcessEvents();
        FAnswer = 0;
        const std::string asked = FAsked.empty() ? std::string() : FAsked.front();
        if (asked != facts.LeaveEditing)
          Fail(Window, name, "asked \"" + asked + "\" where \"" + facts.LeaveEditing + "\" was due");
        if (IsClosed(held) != (answer == QMessageBox::Yes))
          Fail(Window, name, IsClosed(held) ? "the window closed" : "the window stayed open");
        if (held && !IsClosed(held) && changed->text() != QString::fromUtf8("Cambio sin guardar"))
          Fail(Window, name, "the typed value is gone after No");
        if (ReadRows(Window.Database, Window.Table) != stored)
          Fail(Window, name, "the stored record changed though the change was not saved");
        // The record goes again, from this window or a new one.
        auto remove = [&](QWidget& in) {
          // After No the change is still open, so it is cancelled first; the record is then picked
          // anew for the delete button to act on.
          press(in, name, facts.Cancel);
          if (pick(in, name, kName)) {
            FAnswer = QMessageBox::Yes;
            press(in, name, facts.Delete);
            FAnswer = 0;
          }
          leave(in);
        };
        if (held && !IsClosed(held)) remove(*held);
        else if (held) leave(*held);
      });
      if (ui::Application()->Terminated()) return Fail(Window, name, "the program is ending");
      // After Sí the window is gone with its list of names: the record is
      // removed through a table of the pass's own.
      if (rows() != before) {
        TTarvelTable t(nullptr);
        t.SetTableName(Window.Table);
        t.Open();
        // Steps on only when nothing was deleted: after Delete the cursor stands on the row that
        // followed, and Next would pass over it.
        for (t.First(); !t.Eof();) {
          if (t.FieldByName(facts.NameField)->AsString() == kName.toStdString()) t.Delete();
          else t.Next();
        }
        t.Close();
        // Read again after the removal, so a difference that is not the pass's own record is still
        // reported.
        if (rows() != before) Fail(Window, name, "the table's rows differ from those before the case");
      }
    }
  }

  // Bad input: each refused with the window's message, nothing stored.
  struct TBad {
    const char* Name;
    const char* Typed;    // the name typed
    const char* Refusal;  // held by the message
    bool Twice;           // saved once first (a duplicate)
  };
  const TBad bads[] = {
      {"an empty name", "   ", facts.EmptyRefusal, false},
      {"a name already stored", "Paseo Doble", facts.DuplicateRefusal, true},
  };
  for (const TBad& bad : bads) {
    if (!Starting(Window, bad.Name)) continue;
    const TRows before = rows();
    Walker.Open(Window.Path, [&](QWidget& w) {
      if (bad.Twice) {
        if (!press(w, bad.Name, facts.Include)) return leave(w);
        fill(w, QString::fromUtf8(bad.Typed));
        press(w, bad.Name, facts.Save);
        for (const std::string& m : messages()) Fail(Window, bad.Name, "message on the first save: " + m);
      }
      // Includes only when no record is being taken in yet. For the empty name the save button is
      // not enabled at the start, so Include is pressed; after the first save of a duplicate it
      // may still be enabled, and the second record is typed straight on.
      if (!button(w, facts.Save) && !press(w, bad.Name, facts.Include)) return leave(w);
      fill(w, QString::fromUtf8(bad.Typed));
      press(w, bad.Name, facts.Save);
      const std::vector<std::string> shown = messages();
      if (shown.empty() || shown.front().find(bad.Refusal) == std::string::npos)
        Fail(Window, bad.Name, "the message is \"" + (shown.empty() ? std::string() : shown.front()) +
                                   "\" where \"" + bad.Refusal + "\" was due");
      if (bad.Twice) {
        // Only the first is stored: it goes again.
        if (Added(before, rows()).size() != 1) Fail(Window, bad.Name, "the first record is not stored alone");
        // The refused second include is cancelled before the stored record is picked and deleted.
        press(w, bad.Name, facts.Cancel);
        if (pick(w, bad.Name, QString::fromUtf8(bad.Typed))) {
          FAnswer = QMessageBox::Yes;
          press(w, bad.Name, facts.Delete);
          FAnswer = 0;
        }
      }
      leave(w);
    });
    const TRows added = Added(before, rows());
    if (!added.empty()) Fail(Window, bad.Name, std::to_string(added.size()) + " rows added where none was due");
  }

  // Included, changed and deleted in one session (a change starts from the
  // names the window saved), each step read back.
  const std::string name = "a record included, changed and deleted";
  if (!Starting(Window, name)) return;
  const TRows before = rows();
  Walker.Open(Window.Path, [&](QWidget& w) {
    if (!press(w, name, facts.Include)) return leave(w);
    fill(w, kName);
    press(w, name, facts.Save);
    for (const std::string& m : messages()) Fail(Window, name, "message on saving: " + m);
    // Read while the window is still open, so the save has to have reached the table file by now
    // and not only the window's own view of it.
    TRows added = Added(before, rows());
    if (added.size() != 1) return Fail(Window, name, std::to_string(added.size()) + " rows added where one was due"), leave(w);
    const auto check = [&](const TRow& r, const char* Field, const std::string& Due, const char* Step) {
      const std::string got = r.count(Field) ? r.at(Field) : "<none>";
      if (got != Due) Fail(Window, name, std::string(Step) + ": " + Field + " holds \"" + got + "\" where \"" + Due + "\" was typed");
    };
    check(added.front(), facts.NameField, kName.toStdString(), "included");
    // The boxes listed without a field are stored in another form than typed, so they are filled
    // but not compared.
    for (const auto& [edit, value, field] : facts.Required)
      if (field) check(added.front(), field, value, "included");
    // Changed: the second required value typed anew.
    press(w, name, facts.Cancel);
    // The starting point for the change, with the new record in it: against these rows the change
    // must show as one new content and the same row count.
    const TRows stored = rows();
    if (!pick(w, name, kName)) return leave(w);
    auto* changed = Named<QLineEdit>(w, facts.Changed);
    if (!changed || !changed->isEnabled()) return Fail(Window, name, "the change did not start"), leave(w);
    TypeInto(*changed, QString::fromUtf8("Cambiado por el paseo"));
    press(w, name, facts.Save);
    for (const std::string& m : messages()) Fail(Window, name, "message on saving the change: " + m);
    const TRows after = rows();
    added = Added(stored, after);
    // Only with a single changed row is its field compared; for the users window that is
    // Descripcion, the field of E_Descripcion.
    if (after.size() != stored.size() || added.size() != 1)
      Fail(Window, name, std::to_string(added.size()) + " rows changed where one was due");
    else
      check(added.front(), facts.FieldOf(facts.Changed), "Cambiado por el paseo", "changed");
    // Deleted after its confirmation.
    if (!pick(w, name, kName)) return leave(w);
    FAsked.clear();
    FAnswer = QMessageBox::Yes;
    press(w, name, facts.Delete);
    FAnswer = 0;
    // The whole question has to match here, not only its start.
    if (FAsked.empty() || FAsked.front() != facts.DeleteQuestion)
      Fail(Window, name, "asked \"" + (FAsked.empty() ? std::string() : FAsked.front()) + "\" where \"" +
                             facts.DeleteQuestion + "\" was due");
    leave(w);
  });
  // Also reached after an early return inside the window, where it reports a record that was
  // stored and not removed again.
  if (rows() != before) Fail(Window, name, "the table's rows differ from those before the record was included");
}

}  // namespace tarvel::program::testing
