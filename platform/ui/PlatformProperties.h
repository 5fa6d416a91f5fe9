#pragma once
// The platform's published property names on our controls.
//
// Screen layout files and form builders set a control's properties by the
// platform's names ("Left", "Caption", "MaxLength", "HelpContext" ...);
// each control class of this layer that such files name carries them as Qt
// properties by putting TARVEL_PLATFORM_PROPERTIES in its declaration, so
// setProperty / HasPublishedProperty find them. A name a control lacks is
// simply not found: the caller's line has no effect.
//
// Colours are the platform's TColor numbers (0x00BBGGRR; the system
// colours 0x80000000 + n are taken as the palette's window colour). Font
// colour is a property of its own ("FontColor"), since a Qt font carries
// none; "Font" is the whole QFont.

#include <QFont>
#include <QString>
#include <QWidget>

namespace tarvel::ui {

// Sets the published property Name of Control when its class declares one
// (never a dynamic property); false, and nothing done, when it has none or
// the value does not convert to the property's type.
bool SetPublishedProperty(QObject* control, const char* name, const QVariant& value);

// The mechanics behind the properties, usable on any widget.
namespace platform_props {
int Left(const QWidget* w);
void SetLeft(QWidget* w, int v);
int Top(const QWidget* w);
void SetTop(QWidget* w, int v);
int Width(const QWidget* w);
void SetWidth(QWidget* w, int v);
int Height(const QWidget* w);
void SetHeight(QWidget* w, int v);
// The caption: text of a label or button, title of a group box, the tab
// text of a page, else the window title. Widgets with a "CaptionText"
// property of their own are read and written through it.
QString Caption(const QWidget* w);
void SetCaption(QWidget* w, const QString& v);
int Color(const QWidget* w);
void SetColor(QWidget* w, int v);
int FontColor(const QWidget* w);
void SetFontColor(QWidget* w, int v);
// The platform's MaxLength (0: no limit) of line edits and combo boxes'
// editors; other widgets keep it as a plain value.
int MaxLength(const QWidget* w);
void SetMaxLength(QWidget* w, int v);
// The tab order: the position among the parent's children in the focus
// chain, kept as a value (the focus chain is the form's).
int TabOrder(const QWidget* w);
void SetTabOrder(QWidget* w, int v);
// A TColor as a Qt colour.
QColor ColorOf(int tcolor);
int TColorOf(const QColor& color);
}  // namespace platform_props

}  // namespace tarvel::ui

// Put in the class declaration (after Q_OBJECT) of a QWidget descendant.
#define TARVEL_PLATFORM_PROPERTIES                                                                              \
  Q_PROPERTY(QString Name READ PlatformName WRITE SetPlatformName)                                             \
  Q_PROPERTY(int Left READ PlatformLeft WRITE SetPlatformLeft)                                                 \
  Q_PROPERTY(int Top READ PlatformTop WRITE SetPlatformTop)                                                    \
  Q_PROPERTY(int Width READ PlatformWidth WRITE SetPlatformWidth)                                              \
  Q_PROPERTY(int Height READ PlatformHeight WRITE SetPlatformHeight)                                           \
  Q_PROPERTY(QString Caption READ PlatformCaption WRITE SetPlatformCaption)                                    \
  Q_PROPERTY(int Color READ PlatformColor WRITE SetPlatformColor)                                              \
  Q_PROPERTY(QFont Font READ font WRITE setFont)                                                               \
  Q_PROPERTY(int FontColor READ PlatformFontColor WRITE SetPlatformFontColor)                                  \
  Q_PROPERTY(int HelpContext READ PlatformHelpContext WRITE SetPlatformHelpContext)                            \
  Q_PROPERTY(int TabOrder READ PlatformTabOrder WRITE SetPlatformTabOrder)                                     \
  Q_PROPERTY(bool TabStop READ PlatformTabStop WRITE SetPlatformTabStop)                                       \
  Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)                                                     \
  Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)                                                     \
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)                                                       \
                                                                                                               \
 public:                                                                                                       \
  QString PlatformName() const { return objectName(); }                                                        \
  void SetPlatformName(const QString& v) { setObjectName(v); }                                                 \
  int PlatformLeft() const { return ::tarvel::ui::platform_props::Left(this); }                                \
  void SetPlatformLeft(int v) { ::tarvel::ui::platform_props::SetLeft(this, v); }                              \
  int PlatformTop() const { return ::tarvel::ui::platform_props::Top(this); }                                  \
  void SetPlatformTop(int v) { ::tarvel::ui::platform_props::SetTop(this, v); }                                \
  int PlatformWidth() const { return ::tarvel::ui::platform_props::Width(this); }                              \
  void SetPlatformWidth(int v) { ::tarvel::ui::platform_props::SetWidth(this, v); }                            \
  int PlatformHeight() const { return ::tarvel::ui::platform_props::Height(this); }                            \
  void SetPlatformHeight(int v) { ::tarvel::ui::platform_props::SetHeight(this, v); }                          \
  QString PlatformCaption() const { return ::tarvel::ui::platform_props::Caption(this); }                      \
  void SetPlatformCaption(const QString& v) { ::tarvel::ui::platform_props::SetCaption(this, v); }             \
  int PlatformColor() const { return ::tarvel::ui::platform_props::Color(this); }                              \
  void SetPlatformColor(int v) { ::tarvel::ui::platform_props::SetColor(this, v); }                            \
  int PlatformFontColor() const { return ::tarvel::ui::platform_props::FontColor(this); }                      \
  void SetPlatformFontColor(int v) { ::tarvel::ui::platform_props::SetFontColor(this, v); }                    \
  int PlatformHelpContext() const { return FPlatformHelpContext; }                                             \
  void SetPlatformHelpContext(int v) { FPlatformHelpContext = v; }                                             \
  int PlatformTabOrder() const { return ::tarvel::ui::platform_props::TabOrder(this); }                        \
  void SetPlatformTabOrder(int v) { ::tarvel::ui::platform_props::SetTabOrder(this, v); }                      \
  bool PlatformTabStop() const { return focusPolicy() & Qt::TabFocus; }                                        \
  void SetPlatformTabStop(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); }                    \
                                                                                                               \
 private:                                                                                                      \
  int FPlatformHelpContext = 0;
