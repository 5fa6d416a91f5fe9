#pragma once
// What the configuration windows share beside their form resources: the
// one-shot load timer whose handler runs through the program-wide handler.
//
// Threads: main thread only.

#include <QObject>
#include <functional>

namespace tarvel::ui {
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::config {

// A disabled timer "TimerLoad" of Ms milliseconds that disables itself
// before Run.
ui::TTimer* OneShotTimer(QObject* Owner, int Ms, std::function<void()> Run);

}  // namespace tarvel::config
