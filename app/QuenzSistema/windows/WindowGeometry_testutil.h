#pragma once
// The geometry check the program walker runs on each window it reaches
// (TWalkOptions::Checks): what a user sees of the window on the screen.
//   - the window, its frame included, lies inside the screen, unless it is
//     one the user scrolls (ScrolledWindows);
//   - every visible control lies inside its parent's visible area;
//   - no two visible sibling controls overlap (DeliberateOverlaps lists
//     those placed one over another on purpose);
//   - a caption (label, check box, radio button, button, group box) shows
//     its whole text in the control's font (ShortControls lists controls
//     made short on purpose);
//   - no text of a control holds an unfilled "{NNN}" placeholder.
// Controls are named by their object names from the window down
// ("GroupBox1/CheckBox3"). A failure that KnownGeometryFailures names is
// still reported, as known, by the walk; it does not fail it.
//
// Threads: main thread only.

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/QuenzSistema/windows/ProgramWalker_testutil.h"

namespace tarvel::program::testing {

// Each problem of Window (of the walker's class name Class) given to Fail.
void CheckWindowGeometry(QWidget& Window, const std::string& Class, const std::function<void(const std::string&)>& Fail);

// The check as the walker takes it.
TWindowCheck WindowGeometryCheck();

// Every failure text starts so.
inline constexpr const char* kGeometryPrefix = "geometry: ";

// Window classes taller or wider than a screen that scroll: class, reason.
const std::map<std::string, std::string>& ScrolledWindows();
// Siblings placed one over the other on purpose: "<class>|<name>|<name>"
// (the two object names in either order), reason.
const std::map<std::string, std::string>& DeliberateOverlaps();
// Captions shorter than their text on purpose: "<class>|<name>", reason.
const std::map<std::string, std::string>& ShortControls();
// Failures not mended yet: "<class>" (every failure of the class) or
// "<class>|<name>" (the failures naming that control), reason.
const std::map<std::string, std::string>& KnownGeometryFailures();
// The reason when FailText (a FAIL line's text) is a known failure (of
// Known, by default KnownGeometryFailures()); empty otherwise.
std::string KnownGeometryFailure(const std::string& FailText);
std::string KnownGeometryFailure(const std::string& FailText, const std::map<std::string, std::string>& Known);

// The "{NNN}" placeholders left in a form resource's text: one
// "<line>: <placeholder>" each.
std::vector<std::string> UnfilledPlaceholders(const std::string& Text);

// The offscreen platform's QT_QPA_PLATFORM value for a screen of Width by
// Height pixels: it writes the platform's configuration file into Folder.
std::string OffscreenPlatform(const std::string& Folder, int Width, int Height);

}  // namespace tarvel::program::testing
