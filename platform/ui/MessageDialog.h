#pragma once
// Message dialogs of the platform's kinds (warning, error, information,
// confirmation) with a set of buttons, centred on the screen.
//
// The dialog's caption is the kind's name ("Advertencia", "Error",
// "Información", "Confirmar"); a carriage return without a line feed in the
// text is shown as a line break. Runs modally through RunDialogModal, so
// tests answer it with testing::AnswerNextModal (the answer's modal result,
// or a function that clicks a button of the QMessageBox). Every dialog is
// also recorded in testing::ShownMessages().

#include <QString>
#include <string>

#include "platform/ui/UiTypes.h"

namespace tarvel::ui {

// Shows Text; returns the modal result of the pressed button (mrOk, mrYes,
// ...), mrCancel when the dialog is closed without a button.
int MessageDlg(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext = 0);
int MessageDlg(const std::string& utf8Text, TMsgDlgType kind, TMsgDlgButtons buttons,
               int helpContext = 0);

// The caption a dialog of the kind carries.
QString MessageDlgCaption(TMsgDlgType kind);

}  // namespace tarvel::ui
