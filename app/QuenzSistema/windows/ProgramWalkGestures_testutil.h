#pragma once
// Actions of the program walker beyond buttons and menu entries: the
// gestures a user makes on a window's controls.
//   "double:<name>"          a double click on a picture (ui::TImage) of the
//                            window; a hidden picture is double-clicked where
//                            it sits, on the panel that holds it (an empty
//                            logo shows only its panel);
//   "choose:<name>"          the combo box <name> set to the entry after the
//                            one shown (a window opened afresh shows the same
//                            one, so a path replays it): offered in windows
//                            that show a disabled button, which another
//                            choice may enable.
// Both are found by object name, in the window itself (not in the windows
// it holds).
//
// Threads: main thread only.

#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::program::testing {

using TGestureList = std::vector<std::pair<std::string, std::function<void()>>>;

// The gestures Window offers, in the order of its controls.
TGestureList GesturesOfWindow(QWidget& Window);
// The gesture named Action ("double:..." or "choose:...") on Window's
// control of that name, offered or not (a choice stays takeable after an
// earlier action enabled every button); empty when there is no such
// control.
std::function<void()> GestureNamed(QWidget& Window, const std::string& Action);

}  // namespace tarvel::program::testing
