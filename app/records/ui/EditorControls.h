#pragma once
// Controls the record editor makes while building its form that the
// platform layer does not already give: the tool-bar button (with its
// number, image index, pressed state, or as a divider), the group box and
// the picture panel, each with the platform's property names so layout
// lines set them by name.
//
// Threads: main thread only.

#include <QFrame>
#include <QGroupBox>
#include <QToolButton>

#include "platform/ui/PlatformProperties.h"

namespace tarvel::records {

class TToolButton : public QToolButton {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(bool Down READ Down WRITE SetDown)
  Q_PROPERTY(bool Divider READ Divider)

 public:
  explicit TToolButton(QWidget* parent = nullptr, bool divider = false);

  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index) { FImageIndex = index; }
  // Pressed: shown sunk in (the standard buttons 5, 6 and 7 while their
  // operation runs).
  bool Down() const { return isChecked(); }
  void SetDown(bool down);
  // A divider draws a separator line and takes no clicks.
  bool Divider() const { return FDivider; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int FImageIndex = -1;
  bool FDivider = false;
};

class TGroupBox : public QGroupBox {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
 public:
  explicit TGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}
};

// The white, bevelled panel around a record picture, captioned "Imagen"
// (the caption shows while the panel holds no picture control).
class TPicturePanel : public QFrame {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
 public:
  explicit TPicturePanel(QWidget* parent = nullptr);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int width);

 private:
  int FBorderWidth = 0;
};

}  // namespace tarvel::records
