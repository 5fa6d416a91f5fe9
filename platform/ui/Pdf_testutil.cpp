/*
 * Reads PDF text back by running pdftotext and capturing its standard output. Both readers only
 * build arguments; Run starts the tool and folds every failure into nullopt.
 */
#include "platform/ui/Pdf_testutil.h"

#include <QProcess>
#include <QStandardPaths>

namespace tarvel::ui::testing {

bool HavePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

namespace {
std::optional<QString> Run(QStringList args) {
  if (!HavePdfToText()) return std::nullopt;
  QProcess p;
  p.start(QStringLiteral("pdftotext"), args);
  // Waits up to 60000 ms, one minute; a process that never started also fails here.
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

std::optional<QString> PdfText(const QString& path, bool layout) {
  QStringList args;
  if (layout) args << QStringLiteral("-layout");
  args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << path << QStringLiteral("-");
  return Run(args);
}

QString Words(const QString& text) { return text.simplified(); }

// Plain substring search after both sides are simplified: "Total 12" is found in "Total\n  12",
// and also in "Total 125".
bool HasWords(const QString& text, const QString& want) { return Words(text).contains(Words(want)); }

std::optional<QString> PdfWordBoxes(const QString& path) {
  return Run({QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
}

}  // namespace tarvel::ui::testing
