#pragma once
// Application-wide facts and services: the clipboard, the screen, the
// application's hint line.

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace tarvel::ui {

class TForm;

// The clipboard's plain text.
QString ClipboardText();
void SetClipboardText(const QString& text);
void ClearClipboard();

// The screen.
int ScreenWidth();
int ScreenHeight();
int ScreenPixelsPerInch();
// The active window when it is one of ours, else the most recently shown
// visible one of ours; nullptr when none.
TForm* ScreenActiveForm();
// The focused control of the active window.
QWidget* ScreenActiveControl();
// Every window of ours that exists (created and not freed).
std::vector<TForm*> ScreenForms();

// Runs Qt's own texts in Spanish (Spain), whatever LANG the machine has:
// the default QLocale becomes es_ES (the calendar's month and day names,
// Qt's number and date forms) and Qt's base translations (qtbase_es, from
// Debian's qt6-translations-l10n in Qt's translations path) are installed
// (context menus, standard buttons). Call once the QApplication exists and
// before windows are built; calling again does nothing more. False when
// the translations were not found: Qt's texts then stay in English.
bool InstallSpanishLocale();

// The application's hint: "short|long"; the long hint is the part after
// the bar (the whole text without one).
QString ApplicationHint();
QString ApplicationLongHint();
void SetApplicationHint(const QString& hint);

// Asks the desktop to open Target (a web address, a "mailto:" link, a
// file) with its default program, as the platform's shell "open" request
// does; false when the desktop refused. Tests replace the opener.
bool ShellOpen(const QString& target);
namespace testing {
// Replaces the desktop's opener (an empty function restores it).
void SetShellOpener(std::function<bool(const QString& target)> opener);
}  // namespace testing

}  // namespace tarvel::ui
