#pragma once
// TFileListBox: a multi-select list of the ordinary files of one folder
// (hidden files and folders left out), by name. It remembers the folder
// and mask it shows: pointing it at the same folder and mask again keeps
// its rows and their selection, pointing it elsewhere reads the folder
// anew with nothing selected.
//
// Threads: main thread only.

#include <QListWidget>
#include <string>
#include <vector>

#include "app/maintenance/core/DiskCopier.h"

namespace tarvel::maintenance {

class TFileListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TFileListBox(QWidget* parent = nullptr);

  // Folder: a path text ending in "\"; Mask "*.*" and the like. A folder
  // that cannot be read shows no rows.
  void Point(const std::string& Folder, const std::string& Mask = "*.*");
  // Reads the folder again (rows and selection anew).
  void Reread();
  const std::string& Directory() const { return FDirectory; }
  const std::string& Mask() const { return FMask; }

  // The rows with their selection, top to bottom.
  std::vector<TFileRow> Rows() const;
  // Selects exactly the rows whose names are selected in Rows (by name).
  void TakeSelection(const std::vector<TFileRow>& Rows);

 private:
  std::string FDirectory;
  std::string FMask = "*.*";
};

}  // namespace tarvel::maintenance
