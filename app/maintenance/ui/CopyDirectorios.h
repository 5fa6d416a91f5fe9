#pragma once
// TCopyDirectorios ("Selección de Directorios", Tag 50): the chooser of a
// drive, a folder and, when its file list is shown, files in that folder,
// for the backup and restore dialogs and the price exchange.
//
// Drives are "A:\" and "B:\" while the environment names a folder for them
// (platform/os/PathText.h) and the machine's mount points (DriveList.h).
// The folder tree lists the folder's ancestors from its drive down, the
// folder and its sub-folders; a double click (or Enter) on one makes it
// the folder shown and puts its path in Data. Folders are path texts
// ending in "\" ("A:\COPIAS\", "\home\ana\datos\").
//
// Callers (see FolderChoice.h) keep the current folder around the run,
// set the fields, show it modally and read Directorio (and, for file
// choice, FileListBox1's selection, folder and mask).
//
// Threads: main thread only.

#include <QPointer>
#include <memory>
#include <string>

#include "app/shell/ui/EForm.h"

class QPushButton;

namespace Ui {
class CopyDirectorios;
}

namespace tarvel::maintenance {

class TFileListBox;

class TCopyDirectorios : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TCopyDirectorios(QWidget* owner);
  ~TCopyDirectorios() override;

  // ---- set by the caller before showing
  std::string DirBase;         // current folder while a typed name is checked; empty: none
  std::string Directorio;      // the initial folder text, and the result of "&Aceptar"
  bool SoloDirectorio = false; // folder-only layout
  bool NoCrear = false;        // a missing folder is not offered for creation
  bool SinValidar = false;     // the typed name is not checked

  // Moves the tree (and the drive box) to Folder, a path text, relative
  // ones from the current folder. ErrorHandles "Unidad no disponible" when
  // it cannot be read.
  void SetFolder(const std::string& Folder);
  // The folder the tree shows, absolute, ending in "\".
  const std::string& Folder() const { return FFolder; }
  // The folders of the tree's rows, top to bottom.
  std::vector<std::string> TreeFolders() const;

  // The controls, for the callers that lay the chooser out (FolderChoice).
  Ui::CopyDirectorios& Form() { return *ui; }

 protected:
  void FormShow() override;
  void FormActivate() override { UpdateMarkButtons(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Chooses the drive of the drive box's row; ErrorHandles "Unidad no
  // disponible" (the box back on the tree's drive) when it cannot be read.
  void DriveChange(int Row);
  // Leaving Data: checks the typed folder and offers to create it.
  void DataExit();
  // Enables the marking buttons by the file list's rows.
  void UpdateMarkButtons();
  // "&Marcar Todas" (Tag 0) and "&Desmarcar" (Tag 1).
  void MarcarClick(QPushButton* Sender);
  void AceptarClick();
  // Makes the folder of the tree's row the one shown; Data takes its path.
  void DirectoryChoose(int Row);
  void Refresh();
  std::string DriveOf(const std::string& Folder) const;
  std::string FFolder;
  std::unique_ptr<Ui::CopyDirectorios> ui;
};

// The chooser while one is shown (empty otherwise).
QPointer<TCopyDirectorios>& CopyDirectoriosWindow();

}  // namespace tarvel::maintenance
