#pragma once
// What the two history windows share: their progress panel (a label and a
// bar on a hidden panel) driven by a move's hooks, and the message that
// closes a move.
//
// Threads: main thread only.

#include <string>

#include "app/maintenance/core/HistoryMoves.h"

class QFrame;
class QLabel;
class QProgressBar;

namespace tarvel::shell {
class TEForm;
}

namespace tarvel::maintenance {

// MostrarProgreso: the bar's maximum and position 0, the panel shown or
// hidden, the label's text.
void ShowHistoryProgress(QFrame* Panel, QLabel* Label, QProgressBar* Bar, bool Visible, int Maximum,
                         const std::string& Text);
// Hooks (a copy of Tests, the test seams) that show the move on the panel.
TMoveHooks HistoryProgressHooks(const TMoveHooks& Tests, QFrame* Panel, QLabel* Label, QProgressBar* Bar);
// Busy: the other-users message; Failed: standard message 41; Done:
// standard message 86. True for Done.
bool ShowMoveResult(shell::TEForm& Form, TMoveResult Result);

}  // namespace tarvel::maintenance
