/*
 * Shared behaviour of the dialogs that copy one folder to another. A subclass sets up its form and
 * then calls BindControls, which finds the controls by name and wires them; the first activation
 * fills the date and folders. Leaving a folder edit, a chooser button and "&Iniciar" each end in a
 * handler run through RunHandler, and refusals are thrown as ErrorHandles. Once both folders pass,
 * IniciarClick hands them with the date to the subclass's Start.
 */
#include "app/maintenance/ui/BackupDialog.h"

#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <string>

#include "app/maintenance/core/CopyServices.h"
#include "app/maintenance/ui/FolderChoice.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/FolderRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/os/PathText.h"
#include "platform/os/SystemInfo.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"

namespace tarvel::maintenance {

namespace {

// FechaTrabajo; today's date (the fallback date) while the session has
// none.
QString WorkingDate() {
  const std::string& date = shell::SessionSettings().FechaTrabajo;
  return QString::fromStdString(date.empty() ? shell::CommonSettings().FallbackDateText : date);
}

// The message for a folder text on a drive letter that names no folder
// here (no TARVEL_DRIVE_<letter>): it says what to set. Empty otherwise.
std::string UnmappedDriveMessage(const std::string& Text) {
  // Only a text with ":" as its second character is looked at, so "\home\ana" or "A" gives no
  // message.
  if (Text.size() < 2 || Text[1] != ':') return {};
  char letter = Text[0];
  // The variable's name takes the upper-case letter: "c:\datos" looks up TARVEL_DRIVE_C. A
  // variable that is set but empty counts as unset.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return {};
  const std::string variable = std::string("TARVEL_DRIVE_") + letter;
  const char* folder = std::getenv(variable.c_str());
  if (folder != nullptr && *folder != 0) return {};
  return std::string("La unidad ") + letter + ": no tiene carpeta asignada: indique su carpeta en la variable de entorno " +
         variable;
}

}  // namespace

TBackupDialog::TBackupDialog(QWidget* owner) : shell::TEForm(owner) {}

// Call it once the subclass's form exists, since findChild leaves a pointer null when no child has
// that name. Until then eventFilter matches neither edit.
void TBackupDialog::BindControls() {
  Fecha_Respaldo = findChild<ui::TQuenzDateEdit*>(QStringLiteral("Fecha_Respaldo"));
  Directorio_Source = findChild<QLineEdit*>(QStringLiteral("Directorio_Source"));
  Directorio_Target = findChild<QLineEdit*>(QStringLiteral("Directorio_Target"));
  AttachSource006 = findChild<QPushButton*>(QStringLiteral("AttachSource006"));
  AttachTarget006 = findChild<QPushButton*>(QStringLiteral("AttachTarget006"));
  Iniciar015 = findChild<QPushButton*>(QStringLiteral("Iniciar015"));
  Salir005 = findChild<QPushButton*>(QStringLiteral("Salir005"));
  // The edits' focus-out reaches eventFilter without a filter of their
  // own: the window sees every event of the application (TForm). A second
  // filter would run the exit check twice for one leaving of an edit.
  for (QLineEdit* edit : {Directorio_Source, Directorio_Target}) {
    // Upper case, as typed.
    connect(edit, &QLineEdit::textEdited, this, [edit](const QString& text) {
      // setText moves the cursor to the end, so the position is kept and put back; otherwise
      // typing in the middle of a path would jump. setText doesn't emit textEdited, so the handler
      // doesn't call itself.
      const int at = edit->cursorPosition();
      edit->setText(text.toUpper());
      edit->setCursorPosition(at);
    });
  }
  for (QPushButton* b : {AttachSource006, AttachTarget006})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([=, this] { AttachClick(b); }); });
  connect(Iniciar015, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { IniciarClick(); }); });
  connect(Salir005, &QPushButton::clicked, this, [this] { Close(); });
}

void TBackupDialog::SetUpperText(QLineEdit* Edit, const std::string& Text) {
  Edit->setText(QString::fromStdString(Text).toUpper());
}

void TBackupDialog::FormActivate() {
  shell::TEForm::FormActivate();
  if (FActivated) return;
  // Set before the filling, so a later activation leaves what the user has typed alone, even if
  // InitFolders threw.
  FActivated = true;
  Fecha_Respaldo->setText(WorkingDate());
  // Taken before InitFolders, so that a subclass can already read DirInicio() there.
  FDirInicio = os::WithTrailingDelimiter(os::CurrentFolder());
  InitFolders();
  Iniciar015->setFocus();
}

void TBackupDialog::FormClose(ui::TCloseAction& action) {
  const std::string native = os::NativePathFromUtf8(FDirInicio);
  // FDirInicio is still empty if the window closes before its first activation; the current folder
  // then stays as it is.
  if (!FDirInicio.empty() && !native.empty()) QDir::setCurrent(QString::fromStdString(native));
}

// An empty edit passes. A bad text is cleared before the throw, so the next attempt to leave finds
// the edit empty and goes through instead of repeating the error.
void TBackupDialog::FolderEditExit(QLineEdit* Edit) {
  const std::string text = Edit->text().toStdString();
  if (text.empty() || shell::ExisteDirectorio(text)) return;
  Edit->clear();
  Edit->setFocus();
  throw shell::ErrorHandles("Directorio especificado no existe");
}

void TBackupDialog::AttachClick(QPushButton* Sender) {
  // Tag 1 is the source; any other tag falls to the target.
  const bool source = ui::TagOf(Sender) == 1;
  QLineEdit* edit = source ? Directorio_Source : Directorio_Target;
  TFolderChoice choice;
  choice.DirBase = FDirInicio;
  choice.Folder = edit->text().toStdString();
  choice.OnlyWhenExists = ChooserOnlyWhenExists();
  const std::string chosen = ChooseFolder(this, choice);
  // Runs while the edit still holds its former text, so a subclass can compare the old folder with
  // the chosen one.
  if (source) SourceChosen(chosen);
  SetUpperText(edit, chosen);
}

void TBackupDialog::IniciarClick() {
  // A date left blank is filled again here, so Start doesn't get a blank one unless WorkingDate
  // itself gives it.
  if (Fecha_Respaldo->text().trimmed().isEmpty())
    Fecha_Respaldo->setText(WorkingDate());
  const std::string source = Directorio_Source->text().toStdString();
  const std::string target = Directorio_Target->text().toStdString();
  // A drive letter that names no folder says what names one.
  for (const std::string& folder : {source, target}) {
    // Checked ahead of the general test, whose message would not tell the user which variable to
    // set. The source is looked at first, so its message wins when both drives are unmapped.
    const std::string unmapped = UnmappedDriveMessage(folder);
    if (!unmapped.empty()) throw shell::ErrorHandles(unmapped);
  }
  // Compared as folders: one folder under two spellings is no backup.
  if (source.empty() || !shell::ExisteDirectorio(source) || target.empty() || !shell::ExisteDirectorio(target) ||
      SameFolder(source, target))
    throw shell::ErrorHandles("Operación no disponible en directorios especificados");
  Start(source, target, Fecha_Respaldo->text().toStdString());
}

// Opening a popup, such as the edit's context menu, or switching to another window also takes the
// focus, but the user hasn't left the edit; checking then would clear a half-typed path. The event
// goes on to the base class in either case.
bool TBackupDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == Directorio_Source || watched == Directorio_Target)) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
      auto* edit = static_cast<QLineEdit*>(watched);
      shell::RunHandler([this, edit] { FolderEditExit(edit); });
    }
  }
  return shell::TEForm::eventFilter(watched, event);
}

}  // namespace tarvel::maintenance

#include "moc_BackupDialog.cpp"
