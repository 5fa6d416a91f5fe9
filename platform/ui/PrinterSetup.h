#pragma once
// The printer set-up dialog ("Configurar impresión"): the list of printers
// (TPrinters) with the current one selected, Aceptar and Cancelar. Runs
// modally through RunDialogModal, so tests answer it (a function that picks
// in the combo "ComboImpresoras" and returns QDialog::Accepted, or
// QDialog::Rejected).

class QWidget;

namespace tarvel::ui {

// True when the user confirmed; the chosen printer is then the current one.
bool ExecutePrinterSetup(QWidget* parent = nullptr);

// The dialog is never narrower than this, nor than its title's text with
// room for the frame's buttons (kTitleBarButtons), nor than the longest
// printer name with the combo's arrow.
inline constexpr int kPrinterSetupMinimumWidth = 320;
inline constexpr int kTitleBarButtons = 140;
int PrinterSetupMinimumWidth(const QWidget& dialog);

}  // namespace tarvel::ui
