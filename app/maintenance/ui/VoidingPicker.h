#pragma once
// What the voiding window and the voided-document inquiry share: the sales
// or purchases information window opened as a picker of one document, and
// the kind radio's compact layout.
//
// Threads: main thread only.

#include <optional>
#include <string>
#include <vector>

#include "app/shell/ui/OperationWindows.h"

class QWidget;

namespace tarvel::ui {
class TQuenzRadioGroup;
}

namespace tarvel::maintenance {

// Runs the sales (Sales) or purchases information window as a picker over
// Owner: "Información de Ventas" with invoices and returns (types 11, 12)
// and the kind items HiddenKindItems hidden, or "Información de Compras"
// with purchases and their returns (6, 7); Kind is the type checked and
// shown first. Nothing when the window is not built or nothing was picked.
std::optional<shell::TPickedDocument> PickVoidingDocument(QWidget* Owner, bool Sales, int Kind,
                                                          const std::vector<std::string>& HiddenKindItems = {});

// The kind radio as both windows lay it out: first item chosen, narrow
// margins, no spacing.
void LayOutVoidingKindRadio(ui::TQuenzRadioGroup& Radio);

}  // namespace tarvel::maintenance
