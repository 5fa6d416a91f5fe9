/*
 * Builds the printer choice dialog afresh for each call from the current printer list, runs it
 * modally and stores the choice only on acceptance. The combo's row numbers are used directly as
 * TPrinters indices, so its rows must stay in the order Printers() returns. The minimum width is
 * worked out from the dialog's own font and title, so the title has to be set before it is asked
 * for.
 */
#include "platform/ui/PrinterSetup.h"

#include <QFontMetrics>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/ModalRun.h"
#include "platform/ui/Printers.h"

namespace tarvel::ui {

int PrinterSetupMinimumWidth(const QWidget& dialog) {
  const QFontMetrics text(dialog.font());
  int widest = 0;
  for (const QString& name : TPrinters::Printers()) widest = std::max(widest, text.horizontalAdvance(name));
  // The largest need wins: a title 150 wide asks for 150 + 140 = 290 and a longest name of 260
  // asks for 340, so the result is 340.
  return std::max({kPrinterSetupMinimumWidth, text.horizontalAdvance(dialog.windowTitle()) + kTitleBarButtons,
                   widest + 80});
}

bool ExecutePrinterSetup(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
  dialog.setWindowTitle(QStringLiteral("Configurar impresión"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Impresora:"), &dialog));
  auto* combo = new QComboBox(&dialog);
  combo->setObjectName(QStringLiteral("ComboImpresoras"));
  combo->addItems(TPrinters::Printers());
  combo->setCurrentIndex(TPrinters::PrinterIndex());
  layout->addWidget(combo);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Wide enough for its title beside the frame's buttons, and for the
  // printers' names.
  dialog.setMinimumWidth(PrinterSetupMinimumWidth(dialog));
  if (RunDialogModal(dialog) != QDialog::Accepted) return false;
  // With an empty list there is no row to select, yet Aceptar still accepts the dialog; this makes
  // that case count as not confirmed.
  if (combo->currentIndex() < 0) return false;
  TPrinters::SetPrinterIndex(combo->currentIndex());
  return true;
}

}  // namespace tarvel::ui
