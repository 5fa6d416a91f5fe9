#pragma once
// THeaderControl: a row of sections with texts and widths, each clickable
// or not (the platform's header control). A click on a clickable section
// calls OnSectionClick with its index.
//
// Threads: main thread only.

#include <QHeaderView>
#include <functional>
#include <vector>

class QStandardItemModel;

namespace tarvel::ui {

class THeaderControl : public QHeaderView {
  Q_OBJECT
 public:
  explicit THeaderControl(QWidget* parent = nullptr);

  int SectionCount() const;
  // Adds a section at the end.
  void AddSection(const QString& text, int width, bool clickable = true);
  QString SectionText(int index) const;
  void SetSectionText(int index, const QString& text);
  int SectionWidth(int index) const { return sectionSize(index); }
  void SetSectionWidth(int index, int width) { resizeSection(index, width); }
  bool SectionClickable(int index) const;
  // The centre of a section in the header's coordinates (tests click it).
  QPoint SectionCentre(int index) const;

  std::function<void(int section)> OnSectionClick;

 private:
  QStandardItemModel* FModel;
  std::vector<bool> FClickable;
};

}  // namespace tarvel::ui
