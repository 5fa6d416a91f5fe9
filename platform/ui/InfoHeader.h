#pragma once
// TInfoHeader: the owner-drawn header control of the information windows'
// lists: sections drawn in white on Colour (the window sets its selection
// colour), no click; each section keeps a minimum and a maximum width
// (0: none), which SetWidth respects.
//
// Threads: main thread only.

#include <QColor>
#include <QHeaderView>
#include <QString>
#include <vector>

namespace tarvel::ui {

class TInfoHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TInfoHeader(QWidget* parent = nullptr);
  void Clear();
  int AddSection(const QString& text, int width, int minWidth, int maxWidth);
  int Count() const;
  QString Text(int i) const;
  void SetText(int i, const QString& text);
  int Width(int i) const { return sectionSize(i); }
  void SetWidth(int i, int w);
  int MinWidth(int i) const { return FMin.at(i); }
  void SetMinWidth(int i, int w);
  int MaxWidth(int i) const { return FMax.at(i); }
  QColor Colour = QColor(0, 0, 128);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  std::vector<int> FMin, FMax;
};

}  // namespace tarvel::ui
