/*
 * Gives widgets of different Qt classes one set of properties: position, size, caption, colours,
 * length limit and tab order. Where Qt has no matching value, or would lose the one given, it is
 * kept in a dynamic property on the widget, and the getter reads it from there.
 */
#include "platform/ui/PlatformProperties.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <QMetaProperty>

namespace tarvel::ui {

bool SetPublishedProperty(QObject* control, const char* name, const QVariant& value) {
  if (!control) return false;
  const int index = control->metaObject()->indexOfProperty(name);
  if (index < 0) return false;
  const QMetaProperty p = control->metaObject()->property(index);
  if (!p.isWritable()) return false;
  QVariant v = value;
  // Converts a copy to the property's type first, so "12" suits an int property while "abc"
  // returns false and leaves the control untouched.
  if (!v.convert(p.metaType())) return false;
  return p.write(control, v);
}

}  // namespace tarvel::ui

namespace tarvel::ui::platform_props {

int Left(const QWidget* w) { return w->x(); }
void SetLeft(QWidget* w, int v) { w->move(v, w->y()); }
int Top(const QWidget* w) { return w->y(); }
void SetTop(QWidget* w, int v) { w->move(w->x(), v); }
int Width(const QWidget* w) { return w->width(); }
void SetWidth(QWidget* w, int v) { w->resize(std::max(0, v), w->height()); }
int Height(const QWidget* w) { return w->height(); }
void SetHeight(QWidget* w, int v) { w->resize(w->width(), std::max(0, v)); }

QString Caption(const QWidget* w) {
  // A widget that defines CaptionText overrides the class checks; SetCaption tests in the same
  // order, so both reach the same text.
  const QVariant own = w->property("CaptionText");
  if (own.isValid()) return own.toString();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return w->windowTitle();
}

void SetCaption(QWidget* w, const QString& v) {
  if (w->property("CaptionText").isValid()) {
    w->setProperty("CaptionText", v);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(v);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(v);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(v);
  } else {
    w->setWindowTitle(v);
  }
}

QColor ColorOf(int tcolor) {
  const unsigned c = static_cast<unsigned>(tcolor);
  if (c & 0xFF000000u) return QColor();  // a system colour: the palette's own
  // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int TColorOf(const QColor& color) {
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

int Color(const QWidget* w) {
  // The stored number is preferred because a system colour has no RGB form here and could not be
  // recovered from the palette.
  const QVariant kept = w->property("PlatformColorValue");
  return kept.isValid() ? kept.toInt() : TColorOf(w->palette().color(w->backgroundRole()));
}

void SetColor(QWidget* w, int v) {
  w->setProperty("PlatformColorValue", v);
  const QColor c = ColorOf(v);
  QPalette p = w->palette();
  if (c.isValid()) {
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
  } else {
    // Takes over the parent's whole palette, text colours included, so a font colour has to be set
    // after this.
    p = w->parentWidget() ? w->parentWidget()->palette() : QPalette();
  }
  w->setPalette(p);
  // A child widget does not paint its Window colour unless it fills its own background.
  w->setAutoFillBackground(c.isValid());
}

int FontColor(const QWidget* w) { return TColorOf(w->palette().color(w->foregroundRole())); }

void SetFontColor(QWidget* w, int v) {
  const QColor c = ColorOf(v);
  if (!c.isValid()) return;
  QPalette p = w->palette();
  // Labels, edits and buttons draw their text with different palette roles, so all three are set.
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  p.setColor(QPalette::ButtonText, c);
  w->setPalette(p);
}

int MaxLength(const QWidget* w) {
  const QLineEdit* e = qobject_cast<const QLineEdit*>(w);
  if (!e) {
    // A combo box has a line edit only while it is editable; otherwise the stored number is used.
    if (auto* c = qobject_cast<const QComboBox*>(w)) e = c->lineEdit();
  }
  // 32767 is Qt's default limit and stands for "no limit", reported as 0. SetMaxLength does the
  // reverse: 0 or less becomes 32767.
  if (e) return e->maxLength() >= 32767 ? 0 : e->maxLength();
  return w->property("PlatformMaxLengthValue").toInt();
}

void SetMaxLength(QWidget* w, int v) {
  QLineEdit* e = qobject_cast<QLineEdit*>(w);
  if (!e) {
    if (auto* c = qobject_cast<QComboBox*>(w)) e = c->lineEdit();
  }
  w->setProperty("PlatformMaxLengthValue", v);
  if (e) e->setMaxLength(v <= 0 ? 32767 : v);
}

// Reads 0 when no order was ever stored.
int TabOrder(const QWidget* w) { return w->property("PlatformTabOrderValue").toInt(); }
void SetTabOrder(QWidget* w, int v) { w->setProperty("PlatformTabOrderValue", v); }

}  // namespace tarvel::ui::platform_props

#include "moc_PlatformProperties.cpp"
