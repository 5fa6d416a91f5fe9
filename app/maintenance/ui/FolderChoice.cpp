/*
 * Opens the folder chooser in three set-ups and hands back what the user picked. All three go
 * through WithChooser, which restores the current folder, publishes the chooser while it lives and
 * translates failures. Each body fills the chooser's fields, moves its tree to the starting
 * folder, runs it modally and reads the result before the chooser is freed.
 */
#include "app/maintenance/ui/FolderChoice.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <stdexcept>

#include "app/maintenance/core/CopyServices.h"
#include "app/maintenance/ui/CopyDirectorios.h"
#include "app/maintenance/ui/FileListBox.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/FolderRoutines.h"
#include "platform/os/SystemInfo.h"
#include "ui_CopyDirectorios.h"

namespace tarvel::maintenance {
namespace {

// Runs Body on a new chooser kept in CopyDirectoriosWindow(), with the
// current folder kept; failures of the drive and folder lists become
// "Unidad no disponible".
template <class Body>
void WithChooser(QWidget* Owner, Body body) {
  // Stands outside the try block, so the folder is still guarded while a failure is being
  // translated.
  TCurrentFolderGuard kept(os::CurrentFolder());
  try {
    ui::TFormPtr<TCopyDirectorios> chooser(ui::TForm::Create<TCopyDirectorios>(Owner));
    CopyDirectoriosWindow() = chooser.get();
    // Declared after the chooser and so destroyed before it: the shared pointer is null by the
    // time the window is freed, also when the body throws.
    struct TClear {
      ~TClear() { CopyDirectoriosWindow() = nullptr; }
    } clear;
    body(*chooser);
  } catch (const std::runtime_error&) {
    throw shell::ErrorHandles("Unidad no disponible");
  }
}

}  // namespace

std::string ChooseFolder(QWidget* Owner, const TFolderChoice& Choice) {
  std::string chosen = Choice.Folder;
  WithChooser(Owner, [&](TCopyDirectorios& chooser) {
    chooser.DirBase = Choice.DirBase;
    chooser.resize(597, chooser.height());
    chooser.Form().Data->resize(553, chooser.Form().Data->height());
    shell::TEForm::SetControlVisible(chooser.Form().Marcar026, false);
    shell::TEForm::SetControlVisible(chooser.Form().Desmarcar010, false);
    chooser.Form().Data->setText(QString::fromStdString(Choice.Folder));
    {
      // A relative Folder is looked up from DirBase; the guard ends with this block, before the
      // chooser is shown.
      TCurrentFolderGuard base(Choice.DirBase);
      if (!Choice.OnlyWhenExists || shell::ExisteDirectorio(Choice.Folder)) chooser.SetFolder(Choice.Folder);
    }
    chooser.Form().FileListBox1->setEnabled(false);
    // Preset with the text on show, so a cancelled run returns that text and not an empty one.
    chooser.Directorio = chooser.Form().Data->text().toStdString();
    chooser.ShowModal();
    chosen = chooser.Directorio;
  });
  return chosen;
}

void ChooseFiles(QWidget* Owner, const std::string& DirBase, const std::string& Source, TFileListBox& List) {
  WithChooser(Owner, [&](TCopyDirectorios& chooser) {
    chooser.DirBase = DirBase;
    chooser.Form().Data->setText(QString::fromStdString(Source));
    {
      TCurrentFolderGuard base(DirBase);
      chooser.SetFolder(Source);
    }
    chooser.Directorio = chooser.Form().Data->text().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{chooser.Form().Data, chooser.Form().DirectoryListBox1,
                                                      chooser.Form().DriveComboBox1})
      w->setEnabled(false);
    // List must show the chooser's folder before its rows are read. If it already did, Point keeps
    // its selection for the chooser to take; otherwise it is read anew with nothing selected.
    List.Point(chooser.Form().FileListBox1->Directory(), chooser.Form().FileListBox1->Mask());
    chooser.Form().FileListBox1->TakeSelection(List.Rows());
    chooser.ShowModal();
    List.Point(chooser.Form().FileListBox1->Directory(), chooser.Form().FileListBox1->Mask());
    List.TakeSelection(chooser.Form().FileListBox1->Rows());
  });
}

std::string ChooseExchangeFolder(QWidget* Owner, const std::string& DirBase, const std::string& Folder) {
  std::string chosen;
  WithChooser(Owner, [&](TCopyDirectorios& chooser) {
    chooser.DirBase = DirBase;
    chooser.SoloDirectorio = true;
    chooser.NoCrear = true;
    chooser.Form().Data->setText(QString::fromStdString(Folder));
    {
      TCurrentFolderGuard base(DirBase);
      if (shell::ExisteDirectorio(Folder)) chooser.SetFolder(Folder);
    }
    // Emptied after SetFolder, so that a cancelled run returns an empty text.
    chooser.Directorio.clear();
    chooser.ShowModal();
    chosen = chooser.Directorio;
  });
  return chosen;
}

}  // namespace tarvel::maintenance
