#include "platform/ui/PrintDialog.h"

#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QWidget>
#include <stdexcept>

#include "platform/ui/PrintErrors.h"
#include "platform/ui/PrinterSetup.h"
#include "platform/ui/Printers.h"

namespace tarvel::ui {

TPrintDialog::TPrintDialog(QObject* owner) : QObject(owner) {}

TPrintDialog::~TPrintDialog() = default;

bool TPrintDialog::Execute(QWidget* parent) { return ExecutePrinterSetup(parent); }

std::unique_ptr<QPrinter> TPrintDialog::MakePrinter(const QString& title) { return TPrinters::MakePrinter(title); }

void PrintWindow(QWidget& window, QPrinter& printer) {
  QPixmap picture = window.grab();
  QPainter painter;
  if (!painter.begin(&printer)) throw EPrintError("La impresora no puede ser iniciada.");
  // The window at its size on the screen (96 pixels to the inch), made
  // smaller only when it does not fit the page.
  QRect page = painter.viewport();
  const double scale = printer.resolution() / 96.0;
  QSize size = (QSizeF(picture.size()) / picture.devicePixelRatio() * scale).toSize();
  if (size.width() > page.width() || size.height() > page.height()) size.scale(page.size(), Qt::KeepAspectRatio);
  painter.drawPixmap(QRect(page.topLeft(), size), picture);
  painter.end();
}

}  // namespace tarvel::ui

#include "moc_PrintDialog.cpp"
