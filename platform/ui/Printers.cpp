/*
 * Keeps the printer choice in one process-wide state and turns it into a configured QPrinter. The
 * list is rebuilt on every request, so an index holds only while the list stays the same; the
 * choice is therefore stored by name and looked up again each time. MakePrinter tries that name as
 * a test printer, then as the PDF printer, and otherwise hands it to Qt as a system printer.
 */
#include "platform/ui/Printers.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <unistd.h>

#include "platform/ui/PrintErrors.h"

namespace tarvel::ui {

namespace {

struct TTestPrinter {
  QString Name;
  std::function<QString(const QString&)> PathFor;
};

struct TState {
  std::vector<TTestPrinter> Tests;
  bool HideSystem = false;
  QString Current;  // empty: the default
  QString LastPdf;
};

TState& State() {
  static TState s;
  return s;
}

QStringList SystemPrinters() {
  if (State().HideSystem) return {};
  return QPrinterInfo::availablePrinterNames();
}

// Takes a new file for Title in Folder with O_EXCL.
QString NewPdfFile(const QString& folder, const QString& title) {
  QString base = title.trimmed();
  for (QChar& c : base)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c == QLatin1Char(':'))
      c = QLatin1Char('_');
  // Checked after the replacement above: "../x" has already become ".._x" and stays, while a title
  // that is blank or just dots would give no usable name.
  if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) base = QStringLiteral("Reporte");
  for (int n = 1; n < 10000; ++n) {
    QString name = n == 1 ? base + QStringLiteral(".pdf") : QStringLiteral("%1 (%2).pdf").arg(base).arg(n);
    QString path = QDir(folder).filePath(name);
    // The test for an existing file and its creation are one step, so two jobs, even in different
    // processes, cannot get the same name. The empty file is left in place to hold the name until
    // the job is written.
    int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a name already taken is worth another number; any other error, such as a missing
    // folder, ends the search at once.
    if (errno != EEXIST) {
      throw EPrintError("No se puede crear un archivo PDF en la carpeta " + folder.toStdString() + ".",
                        std::strerror(errno));
    }
  }
  throw EPrintError("No se puede crear un archivo PDF en la carpeta " + folder.toStdString() + ".");
}

}  // namespace

bool TPrinters::PdfPrinterEnabled() {
  const char* v = std::getenv("TARVEL_PDF_PRINTER");
  return !(v && std::string(v) == "0");
}

QStringList TPrinters::Printers() {
  QStringList list = SystemPrinters();
  for (const auto& t : State().Tests) list << t.Name;
  if (PdfPrinterEnabled()) list << kPdfPrinterName;
  return list;
}

int TPrinters::PrinterIndex() {
  const QStringList list = Printers();
  if (list.isEmpty()) return -1;
  // A chosen printer that has left the list gives -1 as well and falls through to the default.
  // Current is not cleared, so the choice takes effect again if that name returns.
  int i = State().Current.isEmpty() ? -1 : list.indexOf(State().Current);
  if (i >= 0) return i;
  // With the system's printers hidden the default is not asked for, so the result does not depend
  // on the machine.
  if (!State().HideSystem) {
    i = list.indexOf(QPrinterInfo::defaultPrinterName());
    if (i >= 0) return i;
  }
  return 0;
}

void TPrinters::SetPrinterIndex(int index) {
  const QStringList list = Printers();
  if (index >= 0 && index < list.size()) State().Current = list[index];
}

QString TPrinters::CurrentPrinterName() {
  const int i = PrinterIndex();
  return i < 0 ? QString() : Printers()[i];
}

std::unique_ptr<QPrinter> TPrinters::MakePrinter(const QString& title) {
  const QString name = CurrentPrinterName();
  if (name.isEmpty()) throw EPrintError("No hay impresoras instaladas.");
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(title);
  for (const auto& t : State().Tests) {
    if (t.Name == name) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(t.PathFor(title));
      printer->setPrinterName(QString());
      return printer;
    }
  }
  if (name == kPdfPrinterName && PdfPrinterEnabled()) {
    const char* folder = std::getenv("TARVEL_PDF_FOLDER");
    // A setting that is present but empty counts as unset.
    QString dir = folder && *folder ? QFile::decodeName(folder) : QDir::homePath();
    QString path = NewPdfFile(dir, title);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    State().LastPdf = path;
    return printer;
  }
  printer->setPrinterName(name);
  return printer;
}

QString TPrinters::LastPdfFile() { return State().LastPdf; }

namespace testing {
void AddTestPrinter(const QString& name, std::function<QString(const QString&)> pathFor) {
  // Drops an earlier printer of the same name first, so a name stands for one test printer and its
  // newest path function.
  RemoveTestPrinter(name);
  State().Tests.push_back({name, std::move(pathFor)});
}
void RemoveTestPrinter(const QString& name) {
  auto& v = State().Tests;
  std::erase_if(v, [&](const TTestPrinter& t) { return t.Name == name; });
}
void HideSystemPrinters(bool hide) { State().HideSystem = hide; }
}  // namespace testing

}  // namespace tarvel::ui
