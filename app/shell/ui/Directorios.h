#pragma once
// TDirectorios ("Directorios"): the chooser of a drive and a folder (and,
// in one mode, a file) for a company's data folders and a user's private
// folder. The drives are the mount points of the machine (DriveList.h).
// The folder list shows the folder's ancestors from its drive down, the
// folder itself and its sub-folders; a double click, Enter or Space enters
// the folder under the cursor. Data and the result are path texts ending
// in "\" ("\datos\Empre001\"), the form the folder settings keep
// (os::NativePathFromUtf8 turns them native); Data also takes a native
// path typed by hand. A relative folder given to SetFolder is listed from
// its drive down and stays relative in Data. When the chosen folder does
// not exist "&Aceptar" offers to create it; a folder the user declined to
// create is not a result to keep (Declined).

#include <QString>
#include <memory>
#include <string>

#include "app/shell/ui/EForm.h"

namespace Ui {
class Directorios;
}

namespace tarvel::shell {

class TDirectorios : public TEForm {
  Q_OBJECT
 public:
  explicit TDirectorios(QWidget* owner);
  ~TDirectorios() override;

  // Set by the caller before showing.
  QString FWorkingFolder;               // the current folder while "&Aceptar" runs
  QString FFileName;                    // appended to the folder in Data; no folder is created
  std::string* FCallerText = nullptr;   // emptied when creating the folder fails
  void SetDirectoryOnly(bool on);

  // The result: Data's text and the selected file name.
  QString Result() const;
  QString SelectedFileName() const { return FSelectedFileName; }
  // True when "&Aceptar" found the folder missing and the user chose not
  // to create it: the dialog still ends with OK, the caller keeps its text.
  bool Declined() const { return FDeclined; }

  // The drives (mount points) offered; the first readable one is shown.
  void SetDrives(const QStringList& drives);
  // Moves the folder list to Folder, a native path, absolute or relative
  // to the current folder (the drive box follows).
  void SetFolder(const QString& folder);
  // The folder shown, native, ending in '/'.
  QString Folder() const { return FFolder; }
  // Enters the folder of the folder list's item Row (double click, Enter,
  // Space).
  void EnterFolderItem(int row);
  // The native folders of the folder list's items, in order.
  QStringList FolderListFolders() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DriveChange(int index);
  // Enters Entry, a sub-folder's name or "..", of the folder shown.
  void DirectoryDoubleClick(const QString& entry);
  void FileDoubleClick(const QString& file);
  // "&Aceptar" (the modal result is OK already). Throws ErrorMessages when
  // the folder cannot be created.
  void AceptarClick();
  void Refresh();
  // The drive (mount point, ending in '/') Folder lies on; "/" when none.
  QString DriveOf(const QString& folder) const;
  QString FFolder;
  QString FShownFolder;  // FFolder as Data shows it: relative when given so
  QString FSelectedFileName;
  bool FDeclined = false;
  bool FDirectoryOnly = false;

 private:
  std::unique_ptr<Ui::Directorios> ui;
};

}  // namespace tarvel::shell
