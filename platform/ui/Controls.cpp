/*
 * Answers questions about widgets through Qt casts, class names and dynamic properties, so that
 * callers need not know the concrete control. It also holds the hidden controller of the entry
 * controls. A controller stores only its command text; the epoch lives in the process's format
 * record, so setting it on one controller changes it for all.
 */
#include "platform/ui/Controls.h"

#include "platform/os/Clock.h"
#include "platform/os/DateTimeFormat.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QListView>
#include <QMetaObject>
#include <string_view>

namespace tarvel::ui {

// Walks from the object's own class up through its bases, comparing the part after the last colon:
// a TShape matches "TShape", "QFrame" and "QWidget". Name must not be null.
bool IsClass(const QObject* object, const char* name) {
  if (!object) return false;
  const std::string_view wanted(name);
  for (const QMetaObject* m = object->metaObject(); m; m = m->superClass()) {
    std::string_view cls(m->className());
    auto colon = cls.rfind(':');
    if (colon != std::string_view::npos) cls.remove_prefix(colon + 1);
    if (cls == wanted) return true;
  }
  return false;
}

// An object without the property reads as 0, the same as a tag set to 0.
int TagOf(const QObject* object) { return object ? object->property("tag").toInt() : 0; }
void SetTag(QObject* object, int tag) { object->setProperty("tag", tag); }

QString HintOf(const QWidget* control) { return control ? control->toolTip() : QString(); }
bool ShowsHint(const QWidget* control) { return control && control->property("ShowHint").toBool(); }

QWidget* ControlOf(QWidget* focus) {
  // The nearest match upwards wins, so the line edit inside a combo box yields the combo box. The
  // search ends at the window, which is not tested itself.
  for (QWidget* w = focus; w && !w->isWindow(); w = w->parentWidget()) {
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QCalendarWidget*>(w) || qobject_cast<QAbstractItemView*>(w)) {
      return w;
    }
  }
  return focus;
}

bool IsComboBox(const QWidget* control) { return qobject_cast<const QComboBox*>(control) != nullptr; }

bool IsDroppedDown(const QWidget* control) {
  auto* combo = qobject_cast<const QComboBox*>(control);
  if (combo) return combo->view() && combo->view()->isVisible();
  // Controls not derived from QComboBox report their state in this property; without it they count
  // as closed.
  QVariant dropped = control ? control->property("DroppedDown") : QVariant();
  return dropped.isValid() && dropped.toBool();
}

bool IsListControl(const QWidget* control) {
  return qobject_cast<const QAbstractItemView*>(control) || qobject_cast<const QCalendarWidget*>(control);
}

TShape::TShape(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
}

TEntryController::TEntryController(QWidget* parent) : QWidget(parent) { setVisible(false); }

bool TEntryController::CommandTableActive(const QString& name) const {
  // The first pair with the name decides. Blanks around both parts are ignored, but "on" must be
  // in lower case, and a name without "=" counts as off.
  for (const QString& pair : FEntryCommands.split(';', Qt::SkipEmptyParts)) {
    QStringList parts = pair.split('=');
    if (parts.value(0).trimmed() == name) return parts.value(1).trimmed() == QStringLiteral("on");
  }
  return false;
}

int TEntryController::Epoch() const { return GetFormatSettings().TwoDigitYearEpoch; }

void TEntryController::SetEpoch(int epoch) { GetFormatSettings().TwoDigitYearEpoch = epoch; }

int TEntryController::FullYear(int twoDigitYear) const {
  return tarvel::FullYear(twoDigitYear, GetFormatSettings(), os::GetLocalTime().Year);
}

}  // namespace tarvel::ui

#include "moc_Controls.cpp"
