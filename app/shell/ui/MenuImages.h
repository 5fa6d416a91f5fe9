#pragma once
// The button images of the menu data module (ImageBotones): the glyph a
// button takes by the number its component name ends with ("B_Grabar012"
// takes glyph 12, image 11). The glyphs are drawn from the Adwaita icon
// theme that Debian installs (package adwaita-icon-theme, its symbolic
// PNGs read from /usr/share/icons/Adwaita); a number the theme has no
// picture for, or a machine without the theme, gets one of Qt's standard
// icons.
//
// Numbers and what they stand for: 1 accept, 2 cancel, 3 preview,
// 4 printer, 5 exit, 6 look-up, 7 filter, 8 open, 9 include, 10 delete,
// 11 pass, 12 save, 13 edit, 14 copy, 15 start, 16 close, 17 serial
// numbers, 18 due dates, 19 import, 20 more, 21 and 22 recalculate,
// 23 refresh, 24 paste, 25 advanced, 26 mark all, 27 summary, 28 users,
// 29 about, 30 help, 31 inactivate, 32 previous, 33 next.
//
// Main thread only (icons need the application object).

#include <QIcon>
#include <QString>

namespace tarvel::shell {

// The number of glyphs in the list (numbers 1 .. ButtonGlyphCount()).
int ButtonGlyphCount();
// The theme icon name of glyph Number ("" when the list has none).
QString ButtonGlyphName(int number);
// Glyph Number; throws std::out_of_range for a number outside the list
// (the base form ignores that error and keeps the button's glyph).
QIcon ButtonGlyph(int number);
// The theme's picture Name ("changes-allow") at the sizes the theme has;
// a null icon when the theme has no such picture.
QIcon ThemeIcon(const QString& name);
// Installs the glyphs as the base form's glyph source
// (ShellDialogs().ButtonGlyph, which takes the image index, number - 1).
void InstallButtonGlyphs();

}  // namespace tarvel::shell
