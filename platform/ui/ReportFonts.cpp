/*
 * Resolves a font name by table lookup, then against the fixed families themselves, then by a sans
 * default. Both ReportFont overloads take their family from ReportFontFamily, so a new alias needs
 * only a table row.
 */
#include "platform/ui/ReportFonts.h"

namespace tarvel::ui {

namespace {

const QString kSans = QStringLiteral("Liberation Sans");
const QString kSerif = QStringLiteral("Liberation Serif");
const QString kMono = QStringLiteral("Liberation Mono");
const QString kWide = QStringLiteral("DejaVu Sans");

struct TFontName {
  const char* Name;  // lower case
  const QString* Family;
};

// The Windows names the suite's layouts use, and the generic names.
const TFontName kNames[] = {
    {"arial", &kSans},          {"helvetica", &kSans},         {"ms sans serif", &kSans},
    {"microsoft sans serif", &kSans}, {"system", &kSans},      {"small fonts", &kSans},
    {"sans serif", &kSans},     {"sans-serif", &kSans},        {"sans", &kSans},
    {"times new roman", &kSerif}, {"times", &kSerif},          {"ms serif", &kSerif},
    {"serif", &kSerif},         {"courier new", &kMono},       {"courier", &kMono},
    {"lucida console", &kMono}, {"fixedsys", &kMono},          {"terminal", &kMono},
    {"monospace", &kMono},      {"verdana", &kWide},           {"tahoma", &kWide},
};

}  // namespace

QStringList ReportFontFamilies() { return {kSans, kSerif, kMono, kWide}; }

QString ReportFontFamily(const QString& name) {
  const QString key = name.trimmed().toLower();
  // Whole names are compared: " Arial " becomes "arial" and matches, while "Arial Narrow" falls
  // through to the default.
  for (const TFontName& n : kNames)
    if (key == QLatin1String(n.Name)) return *n.Family;
  // Returns the list's own spelling, so "liberation serif" gives "Liberation Serif".
  for (const QString& family : ReportFontFamilies())
    if (key == family.toLower()) return family;
  return kSans;
}

QFont ReportFont(const QFont& font) {
  QFont f = font;
  // Replaces the copy's whole family list, so no fallback family of the caller's font remains.
  f.setFamilies({ReportFontFamily(font.family())});
  return f;
}

QFont ReportFont(const QString& name, double points, bool bold) {
  QFont f(ReportFontFamily(name));
  // Qt needs a size above zero; otherwise QFont's default size stays.
  if (points > 0) f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

}  // namespace tarvel::ui
