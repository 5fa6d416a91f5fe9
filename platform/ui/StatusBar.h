#pragma once
// A status bar with panels (the platform's panel status bar): each panel a
// text with a width and a style.

#include <QStatusBar>
#include <vector>

class QLabel;

namespace tarvel::ui {

class TStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  enum TPanelStyle { psText, psOwnerDraw };

  explicit TStatusBar(QWidget* parent = nullptr);

  // Appends a panel of the given width (pixels); returns its index.
  int AddPanel(int width);
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  // REQUIRES: 0 <= index < PanelCount() (std::out_of_range otherwise).
  QString PanelText(int index) const;
  void SetPanelText(int index, const QString& text);
  int PanelWidth(int index) const;
  void SetPanelWidth(int index, int width);
  TPanelStyle PanelStyle(int index) const;
  void SetPanelStyle(int index, TPanelStyle style);

 private:
  struct TPanel {
    QLabel* Label;
    TPanelStyle Style;
  };
  const TPanel& At(int index) const;
  std::vector<TPanel> FPanels;
};

}  // namespace tarvel::ui
