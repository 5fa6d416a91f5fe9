/*
 * Collects a window's gestures as pairs of a name and a closure that performs it later. Both
 * public functions use the same collector: one offers combo boxes only while some button is shown
 * disabled, the other lifts that condition and takes the first entry whose name matches. A closure
 * holds its control through a QPointer, so running it after the control is destroyed does nothing.
 */
#include "app/QuenzSistema/windows/ProgramWalkGestures_testutil.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <string>

#include "platform/ui/Form.h"
#include "platform/ui/Image.h"

namespace tarvel::program::testing {

namespace {

const QWidget* FormHolding(const QWidget* w) {
  for (; w != nullptr; w = w->parentWidget())
    if (qobject_cast<const ui::TForm*>(w)) return w;
  return nullptr;
}

// The nearest form must be the window itself, which leaves out controls of a form nested in it; a
// window that is not a ui::TForm therefore offers no gestures.
bool Usable(const QWidget& w, const QWidget& window) {
  return FormHolding(&w) == &window && !w.objectName().isEmpty() && !w.objectName().startsWith(QStringLiteral("qt_"));
}

// A button shown but disabled: a state another choice may change.
bool ShowsADisabledButton(QWidget& window) {
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    if (!Usable(*b, window) || !b->isVisibleTo(&window) || b->isEnabled()) continue;
    if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) continue;
    return true;
  }
  return false;
}

void DoubleClick(ui::TImage& image) {
  if (image.isVisible()) {
    QTest::mouseDClick(&image, Qt::LeftButton, Qt::NoModifier, image.rect().center());
    return;
  }
  QWidget* holder = image.parentWidget();
  if (holder == nullptr || !holder->isVisible()) return;
  // geometry() is in the holder's coordinates, as the click needs: a 100x100 picture at (10, 10)
  // is clicked at (59, 59), where rect() would give (49, 49).
  QTest::mouseDClick(holder, Qt::LeftButton, Qt::NoModifier, image.geometry().center());
}

TGestureList Gestures(QWidget& Window, bool Every);

}  // namespace

TGestureList GesturesOfWindow(QWidget& Window) { return Gestures(Window, false); }

std::function<void()> GestureNamed(QWidget& Window, const std::string& Action) {
  if (Action.rfind("double:", 0) != 0 && Action.rfind("choose:", 0) != 0) return {};
  for (auto& g : Gestures(Window, true))
    if (g.first == Action) return std::move(g.second);
  return {};
}

namespace {

TGestureList Gestures(QWidget& Window, bool Every) {
  TGestureList out;
  for (ui::TImage* image : Window.findChildren<ui::TImage*>()) {
    if (!Usable(*image, Window) || !image->isEnabled()) continue;
    // Hidden itself, the picture's place is still seen when its holder is.
    QWidget* holder = image->isVisibleTo(&Window) ? image : image->parentWidget();
    if (holder == nullptr || !holder->isVisibleTo(&Window) || !holder->isEnabled()) continue;
    QPointer<ui::TImage> held(image);
    out.emplace_back("double:" + image->objectName().toStdString(), [held] {
      if (held) DoubleClick(*held);
    });
  }
  if (!Every && !ShowsADisabledButton(Window)) return out;
  for (QComboBox* combo : Window.findChildren<QComboBox*>()) {
    if (!Usable(*combo, Window) || !combo->isVisibleTo(&Window) || !combo->isEnabled() || combo->isEditable()) continue;
    if (combo->count() < 2) continue;
    QPointer<QComboBox> held(combo);
    out.emplace_back("choose:" + combo->objectName().toStdString(), [held] {
      // State is checked again because it may have changed since collection. The remainder wraps:
      // of three entries, index 2 leads to 0, and no selection (-1) also leads to 0.
      if (held && held->isEnabled() && held->count() > 1) held->setCurrentIndex((held->currentIndex() + 1) % held->count());
    });
  }
  return out;
}

}  // namespace

}  // namespace tarvel::program::testing
