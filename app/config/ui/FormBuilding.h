#pragma once
// The pieces the configuration windows built in code share: tagged
// buttons, number edits, a page control whose tabs the code switches, the
// status bar with its progress meter in the second panel, and the one-shot
// load timer whose handler runs through the program-wide handler.
//
// Threads: main thread only.

#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <functional>

namespace tarvel::ui {
class TPageControl;
class TTabSheet;
class TQuenzNumberEdit;
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::config {

QPushButton* TaggedButton(QWidget* Parent, const char* Name, const char* Caption, int Tag, QRect Where);
// Type 0 whole numbers, 1 reals; never negative, 0 to Max.
ui::TQuenzNumberEdit* NumberEdit(QWidget* Parent, const QString& Name, int Type, int Decimals, double Max, QRect Where);
// "MainPage" with flat buttons and its tabs hidden.
ui::TPageControl* HiddenTabPages(QWidget* Form, QRect Where);
ui::TTabSheet* AddPage(ui::TPageControl* Pages, const char* Name);
// "StatusBar1" with panels of the two widths and the hidden meter
// "k7Meter" over the second.
QProgressBar* StatusMeter(QWidget* Form, QRect Where, int FirstWidth, int SecondWidth);
// A disabled timer of Ms milliseconds that disables itself before Run.
ui::TTimer* OneShotTimer(QObject* Owner, int Ms, std::function<void()> Run);

}  // namespace tarvel::config
