/*
 * Fills a multi-selection list with the names of one folder's files. Point decides whether a new
 * reading is needed and Reread does it, while Rows and TakeSelection carry a selection from one
 * list to another by file name.
 */
#include "app/maintenance/ui/FileListBox.h"

#include <set>

#include "app/maintenance/core/CopyServices.h"

namespace tarvel::maintenance {

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::MultiSelection);
}

void TFileListBox::Point(const std::string& Folder, const std::string& Mask) {
  // An empty list is read again even for the same folder and mask, so files that have appeared
  // since are found.
  if (Folder == FDirectory && Mask == FMask && count() > 0) return;
  FDirectory = Folder;
  FMask = Mask;
  Reread();
}

void TFileListBox::Reread() {
  clear();
  std::vector<TFolderFile> files;
  if (!FDirectory.empty() && ListFolderFiles(FDirectory, FMask, files))
    for (const TFolderFile& f : files) addItem(QString::fromStdString(f.Name));
}

std::vector<TFileRow> TFileListBox::Rows() const {
  std::vector<TFileRow> rows;
  for (int i = 0; i < count(); ++i) rows.push_back({item(i)->text().toStdString(), item(i)->isSelected()});
  return rows;
}

void TFileListBox::TakeSelection(const std::vector<TFileRow>& Rows) {
  std::set<std::string> chosen;
  for (const TFileRow& r : Rows)
    if (r.Selected) chosen.insert(r.Name);
  // Rows whose names are not chosen are deselected too.
  for (int i = 0; i < count(); ++i) item(i)->setSelected(chosen.count(item(i)->text().toStdString()) > 0);
}

}  // namespace tarvel::maintenance

#include "moc_FileListBox.cpp"
