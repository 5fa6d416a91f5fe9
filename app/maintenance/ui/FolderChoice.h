#pragma once
// The chooser's runs as the utility dialogs make them (TCopyDirectorios).
// Each keeps the current folder around the run (the folder lists may move
// it), frees the chooser, and turns any failure into ErrorHandles "Unidad
// no disponible".
//
// Threads: main thread only.

#include <string>

class QWidget;

namespace tarvel::maintenance {

class TFileListBox;

struct TFolderChoice {
  std::string DirBase;     // the chooser's DirBase (the dialog's start folder)
  std::string Folder;      // the folder text of the edit the button belongs to
  // Moves the tree to Folder only when it exists (else it stays on the
  // current folder); false: always, a folder that cannot be read fails.
  bool OnlyWhenExists = true;
};

// The folder of an edit's attached button: the chooser 597 pixels wide
// with Data 553, the marking buttons hidden, the file list disabled. The
// chosen folder text (the initial one when the user cancels).
std::string ChooseFolder(QWidget* Owner, const TFolderChoice& Choice);

// The files to back up: the chooser on Source with only its file list in
// use, whose rows first take List's selection; after it closes List shows
// the chooser's folder with the chooser's selection.
void ChooseFiles(QWidget* Owner, const std::string& DirBase, const std::string& Source, TFileListBox& List);

// The folder of the price exchange: the chooser in its folder-only layout,
// offering no new folder, on Folder when it exists. The chosen folder
// text; empty when the user cancels.
std::string ChooseExchangeFolder(QWidget* Owner, const std::string& DirBase, const std::string& Folder);

}  // namespace tarvel::maintenance
