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
// The menu data module's 16 x 16 lists (Image16x16Normal, Image16x16ON,
// Image16x16Disable): the tool-bar images of the windows that take them by
// index. Index and what it stands for: 0 previous, 1 next, 2 cancel,
// 3 print, 4 search, 5 include, 6 edit, 7 delete, 8 save, 9 exit,
// 15 archived period, 27 spare, 38 detail, 39 delete a document, 47 kind
// of document. The other indices of the list hold no picture (a null icon).
enum class TImageList16 { Normal, On, Disable };
inline constexpr int kImageList16Count = 48;
// Image Index of List; a null icon outside the list or where it holds none.
QIcon Image16x16(TImageList16 List, int Index);
// Image Index of the three lists as one tool-bar icon: normal, "ON" while
// the pointer is over the button, disabled while it is disabled.
QIcon ToolBarImage16(int Index);

// Installs the glyphs as the base form's glyph source
// (ShellDialogs().ButtonGlyph, which takes the image index, number - 1).
void InstallButtonGlyphs();

}  // namespace tarvel::shell
