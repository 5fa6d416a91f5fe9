#include "platform/ui/PrinterSetup.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/ModalRun.h"
#include "platform/ui/Printers.h"

namespace tarvel::ui {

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
  if (RunDialogModal(dialog) != QDialog::Accepted) return false;
  if (combo->currentIndex() < 0) return false;
  TPrinters::SetPrinterIndex(combo->currentIndex());
  return true;
}

}  // namespace tarvel::ui
