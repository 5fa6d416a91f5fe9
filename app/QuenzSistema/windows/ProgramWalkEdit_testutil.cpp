#include "app/QuenzSistema/windows/ProgramWalkEdit_testutil.h"

#include <QAbstractButton>
#include <QApplication>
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
#include <utility>
#include <vector>

#include "app/config/ui/ReferenceGridForms.h"
#include "app/records/core/LayoutReader.h"
#include "app/records/ui/EditorControls.h"
#include "app/records/ui/NewControl.h"
#include "app/records/ui/QuenzMainFormFiles.h"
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
std::string StoredText(const data::TField& f) {
  switch (f.DataType()) {
    case data::ftFloat:
    case data::ftCurrency: {
      char text[64];
      std::snprintf(text, sizeof text, "%g", f.AsFloat());
      return f.IsNull() ? std::string() : std::string(text);
    }
    default: return f.AsString();
  }
}

// Every row of a table file, read with a table of its own.
TRows ReadRows(const std::string& Database, const std::string& Table) {
  TTarvelTable t(nullptr);
  if (!Database.empty()) t.SetDatabaseName(Database);
  t.SetTableName(Table);
  t.Open();
  TRows rows;
  for (t.First(); !t.Eof(); t.Next()) {
    TRow row;
    for (int i = 0; i < t.FieldCount(); ++i) {
      const data::TField& f = *t.Fields()[i];
      if (Comparable(f)) row[f.FieldName()] = StoredText(f);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows of After that Before does not have.
TRows Added(const TRows& Before, const TRows& After) {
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
  std::string t;
  for (char c : Text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"key", "violation", "duplicate", " not ", "cannot", "can't", "failed", "invalid", "exception",
                           "field", "record", "table", "index", "error:", "must", "value"})
    if (t.find(word) != std::string::npos) return true;
  return false;
}

bool IsClosed(const QPointer<QWidget>& Window) {
  auto* form = qobject_cast<ui::TForm*>(Window.data());
  return !Window || !Window->isVisible() || (form && form->ModalResult() != ui::mrNone);
}

void Click(QAbstractButton* Button) {
  if (Button && Button->isEnabled()) QTest::mouseClick(Button, Qt::LeftButton);
  ui::testing::ProcessEvents();
}

// Escape pressed where the focus is (the window when it has none).
void PressEscape(QWidget& Window) {
  QWidget* focused = QApplication::focusWidget();
  QWidget* target = focused && focused->window() == &Window ? focused : &Window;
  QTest::keyClick(target, Qt::Key_Escape);
  ui::testing::ProcessEvents();
}

// Text typed into Edit as a person types it, over what it held.
void Reveal(QWidget& Control);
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
const char* const kStateNames[] = {"browsing", "including", "editing"};
const char* const kWayNames[] = {"Escape", "cancel command", "close box"};

// ---- record editors ---------------------------------------------------------------------------

constexpr int kCancelButton = 2, kIncludeButton = 5, kEditButton = 6, kSaveButton = 8;

QAbstractButton* EditorButton(records::TQuenzMainFormFiles& Form, int Number) {
  auto* b = static_cast<QAbstractButton*>(Form.ToolButtonByTag(Number));
  return b && Form.ToolButtonVisible(Form.ToolButtonByTag(Number)) && b->isEnabled() ? b : nullptr;
}

// Values some windows check together on every save, which the pass
// cannot find by itself: typed before each save.
struct TFieldFact {
  const char* Class;
  const char* Field;
  const char* Value;
};
const TFieldFact kFieldFacts[] = {
    // the current period's dates are checked on every save of the parameters
    {"TConfigFile", "FECHA_INICIOPERIODO", "01/01/2026"},
    {"TConfigFile", "FECHA_FINALPERIODO", "31/12/2026"},
};

// Shows the page that holds Control, as a click on its tab does.
void Reveal(QWidget& Control) {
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
  std::vector<std::pair<std::string, QLineEdit*>> fields;
  std::set<std::string> seen;
  for (records::TNewControl* c : Form.ControlList) {
    auto* edit = qobject_cast<QLineEdit*>(c->Control.data());
    if (c->Kind != Kind || !edit || !edit->isEnabled() || edit->isHidden() || edit->isReadOnly()) continue;
    data::TField* f = Form.MainTable ? Form.MainTable->FindField(c->FieldName) : nullptr;
    if (!f || !seen.insert(c->FieldName).second) continue;
    if (Kind == records::ckTextEdit && (f->DataType() != data::ftString && f->DataType() != data::ftFixedChar &&
                                        f->DataType() != data::ftWideString))
      continue;
    fields.emplace_back(c->FieldName, edit);
  }
  return fields;
}

// Types the window's fact values; their fields are left out of Typed.
void TypeFacts(records::TQuenzMainFormFiles& Form, const std::string& Class, std::map<std::string, std::string>* Typed) {
  for (const TFieldFact& fact : kFieldFacts) {
    if (Class != fact.Class) continue;
    if (records::TNewControl* c = Form.FindNewControl(fact.Field))
      if (auto* edit = qobject_cast<QLineEdit*>(c->Control.data())) TypeInto(*edit, QString::fromUtf8(fact.Value));
    if (Typed) Typed->erase(fact.Field);
  }
}

// ---- grids ---------------------------------------------------------------------------------------

struct TGridParts {
  ui::TDBGrid* Grid = nullptr;
  ui::TDBNavigator* Navigator = nullptr;
};

TGridParts GridOf(QWidget& Window) {
  TGridParts parts;
  for (ui::TDBNavigator* n : Window.findChildren<ui::TDBNavigator*>())
    if (n->isVisibleTo(&Window)) parts.Navigator = n;
  for (ui::TDBGrid* g : Window.findChildren<ui::TDBGrid*>())
    if (g->isVisibleTo(&Window) && g->DataSet()) parts.Grid = g;
  return parts;
}

void Press(const TGridParts& Parts, ui::TDBNavigator::TButton Which) { Click(Parts.Navigator->Button(Which)); }

// Opens the editor of the current row's Column and types Text; the editor
// stays open. Null when no editor opened.
QLineEdit* TypeInCell(const TGridParts& Parts, int Column, const QString& Text) {
  ui::TDBGrid& grid = *Parts.Grid;
  grid.setFocus();
  const int row = std::max(0, grid.currentIndex().row());
  const QModelIndex cell = grid.model()->index(row, Column);
  grid.setCurrentIndex(cell);
  grid.edit(cell);
  ui::testing::ProcessEvents();
  auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(cell));
  if (!editor) editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (!editor) return nullptr;
  TypeInto(*editor, Text);
  return editor;
}

// The grid's columns that take typed text (not look-ups), with their fields.
std::vector<std::pair<int, data::TField*>> TextColumns(const TGridParts& Parts) {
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
  if (IsNumber(f)) {
    const double value = 2.5 + Round;
    char stored[32];
    std::snprintf(stored, sizeof stored, "%g", value);
    QString typed = QString::number(2 + Round) + QChar(GetFormatSettings().DecimalSeparator) + "5";
    return {typed, stored};
  }
  std::string text = Tag + " " + f.FieldName().substr(0, 6) + " " + std::to_string(Round);
  if (f.Size() > 0 && static_cast<int>(text.size()) > f.Size()) text.resize(static_cast<std::size_t>(f.Size()));
  return {QString::fromStdString(text), text};
}

// The row (grid row index) whose Column shows Text; -1 when none.
int RowShowing(const TGridParts& Parts, int Column, const QString& Text) {
  Parts.Grid->Reload();
  for (int r = 0; r < Parts.Grid->RowCount(); ++r)
    if (Parts.Grid->CellText(r, Column) == Text) return r;
  return -1;
}

void ChooseRow(const TGridParts& Parts, int Row) {
  Parts.Grid->setFocus();
  Parts.Grid->setCurrentIndex(Parts.Grid->model()->index(Row, 0));
  ui::testing::ProcessEvents();
}

}  // namespace
}  // namespace edit_pass

using namespace edit_pass;

bool RecordCycleOf(QWidget& Window, TCycleKind& Kind) {
  if (auto* editor = dynamic_cast<records::TQuenzMainFormFiles*>(&Window)) {
    // The record cycle is there when the edit or include button is.
    if (editor->MainTable && (EditorButton(*editor, kEditButton) || EditorButton(*editor, kIncludeButton))) {
      Kind = TCycleKind::RecordEditor;
      return true;
    }
    return false;
  }
  const TGridParts grid = GridOf(Window);
  if (grid.Grid && grid.Navigator && grid.Navigator->Button(ui::TDBNavigator::nbInsert)->isEnabled()) {
    Kind = TCycleKind::Grid;
    return true;
  }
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

TEditPass::TEditPass(std::string Journal) : FJournal(std::move(Journal)) {}

void TEditPass::Line(const std::string& Text) {
  std::ofstream out(FJournal, std::ios::app);
  out << Text << '\n';
}

void TEditPass::Fail(const TCycleWindow& Window, const std::string& Case, const std::string& Text) {
  Line("FAIL\t" + PathText(Window.Path) + "\t" + Window.Class + ", " + Case + ": " + Text);
}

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

TWindowCheck TEditPass::Discover() {
  return [this](const TWalkWindow& Window, const TWalkFail&) {
    TCycleKind kind;
    if (!RecordCycleOf(Window.Window, kind)) return;
    TCycleWindow found{Window.Class, Window.Path, kind, {}, {}};
    TTarvelTable* table = nullptr;
    if (auto* editor = dynamic_cast<records::TQuenzMainFormFiles*>(&Window.Window)) table = editor->MainTable.get();
    if (kind == TCycleKind::Grid) table = dynamic_cast<TTarvelTable*>(GridOf(Window.Window).Grid->DataSet());
    if (table) {
      // The file's full name: the window's table may name its folder
      // through a database component of the session.
      found.Table = table->FullTableName();
    }
    static const char* const kinds[] = {"record editor", "grid", "own buttons"};
    Line("CYCLE\t" + found.Class + "\t" + kinds[static_cast<int>(kind)] + "\t" + PathText(found.Path) + "\t" +
         found.Table);
    FFound.push_back(std::move(found));
  };
}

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

void TEditPass::Run(TProgramWalker& Walker, const std::set<std::string>& Skip) {
  FSkip = &Skip;
  for (const TCycleWindow& w : FFound) {
    if (w.Kind == TCycleKind::OwnButtons) continue;
    try {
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

  for (int state : {kBrowsing, kIncluding, kEditing}) {
    if ((state == kIncluding && !canInclude) || (state == kEditing && !canEdit)) continue;
    for (bool change : {false, true}) {
      if (state == kBrowsing && change) continue;  // nothing can be typed while browsing
      for (int way : {kEscape, kCancel, kCloseBox}) {
        // The question the window asks (the record editor's; grids ask
        // none), and whether the window closes when it is answered yes.
        std::string question;
        bool closesOnYes = way != kCancel;
        if (editor && state == kIncluding && way != kCancel) question = "Abandonar Incluir ? ";
        if (editor && state == kEditing && change)
          question = way == kCancel ? "Cancelar sin guardar los cambios ? " : "Salir sin guardar los cambios ? ";
        for (int answer : {QMessageBox::Yes, QMessageBox::No}) {
          if (question.empty() && answer == QMessageBox::No) continue;
          const std::string name = std::string(kStateNames[state]) + (change ? ", changed" : ", unchanged") +
                                   ", left by " + kWayNames[way] +
                                   (question.empty() ? "" : answer == QMessageBox::Yes ? ", Sí" : ", No");
          if (!Starting(Window, name)) continue;
          const TRows before = ReadRows(Window.Database, Window.Table);
          bool reached = false;
          Walker.Open(Window.Path, [&](QWidget& w) {
            reached = true;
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
            const bool dueClosed = answer == QMessageBox::Yes && closesOnYes;
            if (closed != dueClosed) Fail(Window, name, closed ? "the window closed" : "the window stayed open");
            if (!closed && held) {
              // Still open: after No the edit goes on with the typed text.
              if (e && answer == QMessageBox::No) {
                const int due = state == kIncluding ? 1 : 2;
                if (e->EditState != due)
                  Fail(Window, name, "the state is " + std::to_string(e->EditState) + " after No");
                if (heldField && heldField->text() != typed) Fail(Window, name, "the typed text is gone after No");
              }
              // Then left for good: back to browsing and closed.
              if (e && e->EditState != 0) {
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
    const std::string name = "every text field changed and saved";
    if (!Starting(Window, name)) return;
    std::map<std::string, std::string> typed;
    Walker.Open(Window.Path, [&](QWidget& w) {
      auto& e = dynamic_cast<records::TQuenzMainFormFiles&>(w);
      Click(EditorButton(e, kEditButton));
      if (e.EditState != 2) return Fail(Window, name, "the edit command did not start editing");
      int n = 0;
      for (auto& [fieldName, edit] : EditorFields(e, records::ckTextEdit)) {
        data::TField* f = e.MainTable->FindField(fieldName);
        std::string text = "Paseo " + std::to_string(++n);
        const int limit = std::min(f->Size() > 0 ? f->Size() : 60, edit->maxLength());
        if (static_cast<int>(text.size()) > limit) text = std::to_string(n).substr(0, static_cast<std::size_t>(limit));
        TypeInto(*edit, QString::fromStdString(text));
        typed[fieldName] = edit->text().toStdString();
      }
      TypeFacts(e, Window.Class, &typed);
      Click(EditorButton(e, kSaveButton));
      for (const auto& m : ui::testing::ShownMessages()) Fail(Window, name, "message on saving: " + m.Text.toStdString());
      if (e.EditState != 0) Fail(Window, name, "still editing after the save command");
      w.close();
    });
    const TRows rows = ReadRows(Window.Database, Window.Table);
    if (rows.empty()) return Fail(Window, name, "the table is empty");
    for (const auto& [fieldName, text] : typed) {
      const std::string stored = rows.front().count(fieldName) ? rows.front().at(fieldName) : "<none>";
      // Text fields keep what was typed; trailing blanks are not stored.
      if (stored != text && stored != std::string(text).erase(text.find_last_not_of(' ') + 1))
        Fail(Window, name, fieldName + " holds \"" + stored + "\" where \"" + text + "\" was typed");
    }
    return;
  }

  // A grid: included by the navigator's tick without leaving the cell,
  // changed the same way, then deleted.
  for (int round = 0; round < 2; ++round) {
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
    gone = columns.front().second->FieldName();
    Press(g, ui::TDBNavigator::nbDelete);
    for (const auto& m : ui::testing::ShownMessages()) Fail(Window, name, "message on deleting: " + m.Text.toStdString());
    w.close();
  });
  const TRows after = ReadRows(Window.Database, Window.Table);
  if (after.size() + 1 != before.size()) Fail(Window, name, "the row count did not go down by one");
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
        if (fields.empty()) {
          Line("NOTE\t" + Window.Class + "\t" + bad.Name + ": no such field");
          FAnswer = QMessageBox::Yes;
          w.close();
          FAnswer = 0;
          return;
        }
        TypeFacts(e, Window.Class, nullptr);
        QLineEdit& edit = *fields.front().second;
        fieldName = fields.front().first;
        size = e.MainTable->FieldByName(fieldName)->Size();
        const QString typed = bad.Typed ? QString::fromUtf8(bad.Typed) : QString(size + 10, QChar('X'));
        // Letters go after the number the field holds.
        const QString held = edit.text();
        TypeInto(edit, typed, bad.Kind != records::ckNumberEdit);
        shown = edit.text().toStdString();
        if (bad.Kind == records::ckNumberEdit && edit.text() != held)
          Fail(Window, bad.Name, "the number field took letters: \"" + shown + "\"");
        Click(EditorButton(e, kSaveButton));
        checkMessages(bad.Name);
        ui::testing::ClearShownMessages();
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
      if (bad.Kind == records::ckTextEdit) {
        if (size > 0 && static_cast<int>(shown.size()) > size)
          Fail(Window, bad.Name, "the field shows " + std::to_string(shown.size()) + " characters, its size is " +
                                     std::to_string(size));
        if (stored != old && stored != shown)
          Fail(Window, bad.Name, "stored \"" + stored + "\", which was not typed (shown \"" + shown + "\")");
      } else if (stored != old) {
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
      if (bad.Typed && !*bad.Typed) text = g.Grid->RowCount() > 0 ? g.Grid->CellText(0, column) : QString("Paseo");
      Press(g, ui::TDBNavigator::nbInsert);
      QLineEdit* editor = TypeInCell(g, column, text);
      if (!editor) return Fail(Window, bad.Name, "no cell editor");
      typed = true;
      shown = editor->text().toStdString();
      Press(g, ui::TDBNavigator::nbPost);
      checkMessages(bad.Name);
      FAnswer = QMessageBox::Yes;
      if (g.Navigator->Button(ui::TDBNavigator::nbCancel)->isEnabled()) Press(g, ui::TDBNavigator::nbCancel);
      w.close();
      FAnswer = 0;
    });
    if (!typed) continue;
    const TRows added = Added(before, ReadRows(Window.Database, Window.Table));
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

}  // namespace tarvel::program::testing
