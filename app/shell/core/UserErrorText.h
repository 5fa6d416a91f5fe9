#pragma once
// The text of a raised error as the program shows it to the user.
//
// The engine and the dataset layer word their conversion failures the way
// their peers do, in English ("'' is not a valid date", "'x' is not a
// valid integer value"); those texts are part of their contracts and stay
// as they are where they are raised. Every message box of this program
// that shows a raised error's text passes it through UserErrorText, which
// gives those conversion texts in Spanish with the same quoted value; any
// other text comes back unchanged.

#include <string>

namespace tarvel::shell {

std::string UserErrorText(const std::string& Text);

}  // namespace tarvel::shell
