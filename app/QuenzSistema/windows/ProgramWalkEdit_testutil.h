#pragma once
// The program walker's edit pass: in every window with a record cycle that
// the walk reaches, records are included, changed, left with and without
// unsaved changes, and deleted, as a user does it by keys and clicks; what
// the window's table holds afterwards is read back from the table file.
//
// Which windows. A window has a record cycle when its commands include,
// edit, save and cancel records:
//   record editor  a TQuenzMainFormFiles (the tool bar's buttons by their
//                  numbers: 2 cancel, 5 include, 6 edit, 8 save);
//   grid           a data grid edited in place through its navigator bar
//                  (insert, edit, post, cancel, delete);
//   own buttons    any other window whose actions name include ("Incluir",
//                  "Insertar", "Agregar"), modify ("Modificar") and delete
//                  ("Eliminar", "Borrar") commands: each runs a cycle of
//                  its own, driven through its buttons, found by their
//                  captions ("&Incluir"/"&Agregar", "&Modificar",
//                  "&Borrar"/"&Eliminar", "&Aceptar", "&Cancelar"), with a
//                  small table of what the pass cannot find (its list, its
//                  name and number boxes, its table, the refusals its
//                  window gives); one without an entry there is listed in a
//                  NOTE line as not driven.
// The walk's check (Discover) lists them as it reaches them; Run then
// opens each again by its path, once a case.
//
// The cases, per window (record editors and grids):
// - leaving: state (browsing, including, editing) x a field changed or not
//   x left by Escape, the cancel command or the close box x the question
//   answered yes or no: the question asked (or none), the window closed or
//   not, the program going on, and the table's rows afterwards;
// - the record cycle: a record included with a value typed in each
//   editable field and saved without leaving the field, read back; changed
//   the same way, read back; deleted, read to be gone;
// - bad input: a text longer than its field, an empty required field, a
//   duplicate key, letters in a number, an impossible date: the control's
//   limit or a Spanish refusal, never a row with a value nobody typed.
// Windows with buttons of their own (those in the pass's table): leaving an
// include or a change by Escape, the cancel button or the close box (no
// question; nothing stored); a record included with its name and number
// typed and accepted, read back; changed and read back; bad input (an empty
// name, a name already listed, a name longer than its field, letters in the
// number: the window's refusal or the box's limit, nothing stored that was
// not typed); deleted after its confirmation and read to be gone.
// The record form loader (ViewOnly): no tool bar, no control enabled, left
// by Escape or the close box without a question, its table unchanged.
// Each case writes "CASE <class> <name>" to the walk's journal before it
// runs, and "FAIL <path> <text>" for each failed check; a window a path of
// more than one action reaches without a record cycle gets a NOTE line.
//
// Threads: main thread only.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/QuenzSistema/windows/ProgramWalker_testutil.h"

namespace tarvel::program::testing {

// ViewOnly: a record editor that shows one record without its tool bar,
// every control disabled (the record form loader): checked to start no
// edit and to be left without a question.
enum class TCycleKind { RecordEditor, Grid, OwnButtons, ViewOnly };

// A window with a record cycle as the walk found it.
struct TCycleWindow {
  std::string Class;
  TWalkPath Path;
  TCycleKind Kind = TCycleKind::OwnButtons;
  // The edited table's folder and file (record editors and grids).
  std::string Database;
  std::string Table;
  // Own buttons: the entry of the pass's table of facts (-1: none), of its
  // windows with a tool bar of their own when ToolBar.
  int Facts = -1;
  bool ToolBar = false;
};

// The paths (the walk's path texts) of the windows that the lists lead to
// and that the main menu's windows do not show: the record form loader and
// the lists' detail windows.
const std::vector<std::string>& EditPathTable();

// The kind of record cycle Window offers; false when it offers none.
bool RecordCycleOf(QWidget& Window, TCycleKind& Kind);

class TEditPass {
 public:
  // Journal: the walk's journal file (lines appended).
  explicit TEditPass(std::string Journal);

  // The walk's check: lists each window with a record cycle.
  TWindowCheck Discover();
  // The walk's answer to message boxes, through which a case answers a
  // question yes or no.
  std::function<bool(QMessageBox&)> Boxes();
  // Runs the cases of every window found (Skip: case names not to run,
  // "<class> <case>").
  void Run(TProgramWalker& Walker, const std::set<std::string>& Skip);

  const std::vector<TCycleWindow>& Found() const { return FFound; }
  // The pass's last line (END): the run ended.
  void End() { Line("END"); }

 private:
  struct TQuestion {
    std::string Text;
    bool Answered = false;
  };
  void Line(const std::string& Text);
  void Fail(const TCycleWindow& Window, const std::string& Case, const std::string& Text);
  bool Starting(const TCycleWindow& Window, const std::string& Case);
  void LeavingCases(TProgramWalker& Walker, const TCycleWindow& Window);
  void CycleCases(TProgramWalker& Walker, const TCycleWindow& Window);
  void BadInputCases(TProgramWalker& Walker, const TCycleWindow& Window);
  void OwnButtonCases(TProgramWalker& Walker, const TCycleWindow& Window);
  void ViewOnlyCases(TProgramWalker& Walker, const TCycleWindow& Window);
  void ToolBarCases(TProgramWalker& Walker, const TCycleWindow& Window);

  std::string FJournal;
  std::vector<TCycleWindow> FFound;
  const std::set<std::string>* FSkip = nullptr;
  // The answer the next question gets (QMessageBox::Yes or No; 0: the
  // walker's own, No or Cancel), and the questions asked since a case
  // started.
  int FAnswer = 0;
  std::vector<std::string> FAsked;
};

}  // namespace tarvel::program::testing
