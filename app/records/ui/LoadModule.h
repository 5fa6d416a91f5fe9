#pragma once
// TLoadModule: reads a screen layout file onto an information window.
//
// Calling order: Reset; set ConfigTable (the window's field configuration
// table), Window and FileName (ChooseLayoutFile: the per-user file, else
// the general one); Load; when Loaded, the window's LayoutControls :=
// Controls(). Unload when the window goes (the destructor does it too).
//
// Load turns every line bound to a field into a hidden, disabled control
// owned by and parented to the window (named, placed and sized by the
// line; look-up combos over their look-up table) and a TNewControl record;
// property lines are applied to the control by the platform's property
// names (a name the control lacks does nothing). Section 4 gives the hidden
// tool bar "PaletaAyuda" its buttons (numbers above 8).
//
// Look-up tables: a table of WindowTables whose table name is the look-up
// file + ".DAT" (letter case ignored) is reused; otherwise the module makes
// one (Tag 1001), bound through the central data module's OpenTable to the
// company data folder, and keeps it until Unload.
//
// Threads: main thread only.

#include <QPointer>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "app/records/core/LayoutReader.h"
#include "app/records/ui/NewControl.h"
#include "platform/ui/Controls.h"

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::ui {
class TEntryController;
}

namespace tarvel::records {

// The environment an information window's layout is read in: look-ups
// from ConfigTable (none when it is null or closed; each look-up is a
// FindKey on it), the fiscal person file, the amount decimals and the
// decimal separator in force.
TLayoutEnvironment InfoLayoutEnvironment(TTarvelTable* ConfigTable);
// The layout file of form FormNumber an information window of the
// session's user reads (ChooseLayoutFile in the forms folder).
std::string InfoLayoutFile(int FormNumber, const std::string& Suffix);

class TLoadModule {
 public:
  TLoadModule() = default;
  ~TLoadModule();
  TLoadModule(const TLoadModule&) = delete;
  TLoadModule& operator=(const TLoadModule&) = delete;

  // Set by the caller before Load.
  std::string FileName;                 // path text
  TTarvelTable* ConfigTable = nullptr;  // field configuration table (open); none: no look-ups
  QWidget* Window = nullptr;
  std::vector<TTarvelTable*> WindowTables;  // tables the window already holds

  void Reset();
  void Load();
  void Unload();

  bool Loaded() const { return FLoaded; }
  // The records, in layout order (owned by the module).
  const std::vector<TNewControl*>& Controls() const { return FControls; }
  QToolBar* Palette() const { return FPalette; }
  ui::TEntryController* Controller() const { return FController; }

 private:
  void ReadFile(const std::vector<std::string>& Lines);
  QWidget* CreateControl(const TLayoutControl& Description);
  void ApplyProperties(QWidget* Control, const TLayoutControl& Description);
  TTarvelTable* LookupTable(const TLookupSettings& Lookup);
  std::string LookupDefaultText(QWidget* Combo);

  bool FLoaded = false;
  bool FCreating = false;
  QPointer<QToolBar> FPalette;
  QPointer<ui::TEntryController> FController;
  std::vector<TNewControl*> FControls;
  std::vector<std::unique_ptr<TTarvelTable>> FOwnTables;
};

}  // namespace tarvel::records
