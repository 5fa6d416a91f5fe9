#pragma once
// The font families printouts, previews and charts are drawn with.
//
// Layouts and settings name the suite's Windows fonts ("Arial", "MS Serif",
// "Courier New", "Verdana", ...). Each name resolves to one family of a
// fixed list that `make run` and `make test` install (Debian's
// fonts-liberation2 and fonts-dejavu-core), with the same metrics where a
// metric-compatible family exists, so that a page lays out the same on
// every machine whatever other fonts it has:
//
//   Arial, Helvetica, MS Sans Serif, System, ...  -> "Liberation Sans"
//   Times New Roman, Times, MS Serif, ...         -> "Liberation Serif"
//   Courier New, Courier, Lucida Console, ...     -> "Liberation Mono"
//   Verdana, Tahoma                               -> "DejaVu Sans"
//   a family of the list itself                   -> itself
//   any other name, or none                       -> "Liberation Sans"
//
// Letter case and blanks around the name are ignored. Nothing here asks
// the machine which fonts it has: what a name resolves to never depends on
// what is installed (a missing family is Qt's fallback, as any font).
//
// Threads: any (ReportFont builds a QFont: GUI thread, as every QFont use).

#include <QFont>
#include <QString>
#include <QStringList>

namespace tarvel::ui {

// The families of the fixed list, in the order above.
QStringList ReportFontFamilies();
// The family Name resolves to.
QString ReportFontFamily(const QString& name);
// Font with its family resolved (size, weight and style kept).
QFont ReportFont(const QFont& font);
// A font of the family Name resolves to, at Points (bold when Bold).
QFont ReportFont(const QString& name, double points, bool bold = false);

}  // namespace tarvel::ui
