#include "platform/ui/PrintDialog.h"

#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <stdexcept>

#include "platform/ui/ModalRun.h"
#include "platform/ui/PrintErrors.h"

namespace tarvel::ui {

TPrintDialog::TPrintDialog(QObject* owner)
    : QObject(owner), FPrinter(std::make_unique<QPrinter>(QPrinter::ScreenResolution)) {}

TPrintDialog::~TPrintDialog() = default;

bool TPrintDialog::Execute(QWidget* parent) {
  QPrintDialog dialog(FPrinter.get(), parent);
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  QAbstractPrintDialog::PrintDialogOptions options;
  if (FOptions & poPrintToFile) options |= QAbstractPrintDialog::PrintToFile;
  if (FOptions & poPageNums) options |= QAbstractPrintDialog::PrintPageRange;
  if (FOptions & poSelection) options |= QAbstractPrintDialog::PrintSelection;
  dialog.setOptions(options);
  int result = RunDialogModal(dialog);
  return result == QDialog::Accepted || result == 1;
}

void PrintWindow(QWidget& window, QPrinter& printer) {
  QPixmap picture = window.grab();
  QPainter painter;
  if (!painter.begin(&printer)) throw EPrintError("La impresora no puede ser iniciada.");
  QRect page = painter.viewport();
  QSize size = picture.size();
  size.scale(page.size(), Qt::KeepAspectRatio);
  if (size.width() > picture.width()) size = picture.size();
  painter.drawPixmap(QRect(page.topLeft(), size), picture);
  painter.end();
}

}  // namespace tarvel::ui

#include "moc_PrintDialog.cpp"
