#pragma once
// TDirectorios ("Directorios"): the chooser of a drive and a folder (and,
// in one mode, a file) for a company's data folders and a user's private
// folder. The drives are the mount points of the machine (DriveList.h);
// folders are native paths ending in '/'. When the chosen folder does not
// exist "&Aceptar" offers to create it.

#include <QString>
#include <string>

#include "app/shell/ui/EForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tarvel::shell {

class TDirectorios : public TEForm {
  Q_OBJECT
 public:
  explicit TDirectorios(QWidget* owner);

  // Set by the caller before showing.
  QString FWorkingFolder;               // the current folder while "&Aceptar" runs
  QString FFileName;                    // appended to the folder in Data; no folder is created
  std::string* FCallerText = nullptr;   // emptied when creating the folder fails
  void SetDirectoryOnly(bool on);

  // The result: Data's text and the selected file name.
  QString Result() const;
  QString SelectedFileName() const { return FSelectedFileName; }

  // The drives (mount points) offered; the first readable one is shown.
  void SetDrives(const QStringList& drives);
  // Moves the folder list to Folder (the drive box follows).
  void SetFolder(const QString& folder);
  QString Folder() const { return FFolder; }
  void DriveChange(int index);
  void DirectoryDoubleClick(const QString& entry);
  void FileDoubleClick(const QString& file);
  // "&Aceptar" (the modal result is OK already). Throws ErrorMessages when
  // the folder cannot be created.
  void AceptarClick();

  QLineEdit* Data = nullptr;
  QListWidget* DirectoryListBox1 = nullptr;
  QListWidget* FileListBox1 = nullptr;
  QComboBox* FilterCombo = nullptr;
  QComboBox* DriveComboBox1 = nullptr;
  QLabel* LabelArchivo = nullptr;
  QPushButton* Aceptar001 = nullptr;
  QPushButton* Cancelar002 = nullptr;

 private:
  void Refresh();
  QString FFolder;
  QString FSelectedFileName;
  bool FDirectoryOnly = false;
};

}  // namespace tarvel::shell
