#pragma once
// TBackupDialog: what the backup (TRespaldoDatos) and restore
// (TRecupera_Datos) dialogs share: the date, the source and target folder
// edits (upper case, checked on leaving them, each with its chooser
// button), "&Iniciar" with the check of the two folders, "&Salir", and the
// start folder (DirInicio) made current again when the window closes.
//
// The first activation fills the date with FechaTrabajo (today while the
// session has none) and the folders
// with the dialog's defaults (InitFolders).
//
// Threads: main thread only.

#include <string>

#include "app/shell/ui/EForm.h"

class QLineEdit;
class QPushButton;

namespace tarvel::ui {
class TQuenzDateEdit;
}

namespace tarvel::maintenance {

class TBackupDialog : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TBackupDialog(QWidget* owner);

  // The current folder at the first activation, with a trailing "\".
  const std::string& DirInicio() const { return FDirInicio; }

 protected:
  // Leaving a folder edit: a text naming no folder is cleared and refused
  // with ErrorHandles "Directorio especificado no existe".
  virtual void FolderEditExit(QLineEdit* Edit);
  // Binds the shared controls of the form the subclass set up, by their
  // names.
  void BindControls();
  // The folder texts of the first activation.
  virtual void InitFolders() = 0;
  // Whether the chooser moves to the edit's folder only when it exists.
  virtual bool ChooserOnlyWhenExists() const = 0;
  // After the source's chooser closed, before the edit takes Chosen.
  virtual void SourceChosen(const std::string& Chosen) {}
  // The copy or the restore, once the folders passed the check.
  virtual void Start(const std::string& Source, const std::string& Target, const std::string& Date) = 0;
  static void SetUpperText(QLineEdit* Edit, const std::string& Text);

  void FormActivate() override;
  void FormClose(ui::TCloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // "&Iniciar": ErrorHandles "Operación no disponible en directorios
  // especificados" unless both folders exist and are two folders.
  void IniciarClick();
  // The chooser of the edit whose button was pressed (Tag 1 source, 2
  // target).
  void AttachClick(QPushButton* Sender);
  // The shared controls, found in the subclass's form by BindControls.
  ui::TQuenzDateEdit* Fecha_Respaldo = nullptr;
  QLineEdit *Directorio_Source = nullptr, *Directorio_Target = nullptr;
  QPushButton *AttachSource006 = nullptr, *AttachTarget006 = nullptr, *Iniciar015 = nullptr, *Salir005 = nullptr;
  std::string FDirInicio;
  bool FActivated = false;
};

}  // namespace tarvel::maintenance
