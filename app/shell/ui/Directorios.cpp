/*
 * Runs a dialog for choosing a folder, and optionally a file, from a drive box, an indented folder
 * list and a file list. Moves made by drive, mouse or key end in SetFolder, which sets the
 * absolute FFolder and the FShownFolder given to the user, then calls Refresh to rebuild both
 * lists and the text of Data. Data is what Result returns, so an edit typed there counts even
 * though the lists don't follow it. OK checks that text and may create the folder.
 */
#include "app/shell/ui/Directorios.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <system_error>

#include "app/shell/core/DriveList.h"
#include "app/shell/core/Exceptions.h"
#include "platform/os/PathText.h"
#include "platform/ui/MessageDialog.h"
#include "ui_Directorios.h"

namespace tarvel::shell {

namespace {

// The closing slash makes the startsWith tests below compare whole folder names: "/mnt/a/" is no
// prefix of "/mnt/ab/", while "/mnt/a" would be.
QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// The path text of a native folder: "\" for "/", as the folder settings
// keep them ("\datos\Empre001\").
QString PathTextOf(QString native) { return native.replace(QLatin1Char('/'), QLatin1Char('\\')); }

// The native path of a path text (or of a native path typed as such).
QString NativeOf(const QString& pathText) {
  return QString::fromStdString(os::NativePathFromUtf8(pathText.toStdString()));
}

// The folder an item of the folder list stands for.
constexpr int kFolderRole = Qt::UserRole;

}  // namespace

TDirectorios::TDirectorios(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::Directorios>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  ui->FilterCombo->addItem(QStringLiteral("Todos (*.*)"));
  // activated fires only on the user's choice, so the setCurrentIndex in SetFolder doesn't come
  // back through DriveChange.
  connect(ui->DriveComboBox1, &QComboBox::activated, this, [this](int index) { DriveChange(index); });
  connect(ui->DirectoryListBox1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { EnterFolderItem(ui->DirectoryListBox1->row(item)); });
  connect(ui->FileListBox1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { FileDoubleClick(item->text()); });
  connect(ui->Aceptar001, &QPushButton::clicked, this, [this] {
    // The OK result is set before the button's own handler runs.
    SetModalResult(ui::mrOk);
    // AceptarClick throws when the folder can't be created; the exception must end here, as Qt
    // doesn't support one passing out of a slot.
    try {
      AceptarClick();
    } catch (const ErrorMessages& e) {
      ui::MessageDlg(e.Message(), ui::TMsgDlgType::mtError, ui::mbOK);
    }
  });
  connect(ui->Cancelar002, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
  QStringList drives;
  for (const std::string& d : SystemDrives()) drives << QString::fromStdString(d);
  SetDrives(drives);
}

void TDirectorios::SetDirectoryOnly(bool on) {
  FDirectoryOnly = on;
  ui->FileListBox1->setVisible(!on);
  ui->LabelArchivo->setVisible(!on);
  ui->FileListBox1->setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  if (on) ui->DirectoryListBox1->resize(ui->Data->width(), ui->DirectoryListBox1->height());
}

// Opens the first readable drive; when none is readable, the folder and the lists stay as they
// were.
void TDirectorios::SetDrives(const QStringList& drives) {
  ui->DriveComboBox1->clear();
  ui->DriveComboBox1->addItems(drives);
  for (const QString& d : drives) {
    if (QFileInfo(d).isReadable()) {
      SetFolder(d);
      break;
    }
  }
}

void TDirectorios::SetFolder(const QString& folder) {
  // The list needs the whole path; Data keeps a relative folder relative
  // (to the current folder), as the caller gave it.
  FFolder = WithSlash(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
  // With "/srv/app" as the current folder, "Empre001" gives FFolder "/srv/app/Empre001/" and
  // FShownFolder "Empre001/".
  FShownFolder = QDir::isRelativePath(folder) ? WithSlash(QDir::cleanPath(folder)) : FFolder;
  // The drive box shows the mount point the folder lies on.
  int best = -1, bestLength = -1;
  // The longest match wins, as "/" is a prefix of every absolute folder: for
  // "/mnt/datos/Empre001/", the drive "/mnt/datos/" (11) beats "/" (1).
  for (int i = 0; i < ui->DriveComboBox1->count(); ++i) {
    const QString d = WithSlash(ui->DriveComboBox1->itemText(i));
    if (FFolder.startsWith(d) && d.size() > bestLength) {
      best = i;
      bestLength = static_cast<int>(d.size());
    }
  }
  if (best >= 0) ui->DriveComboBox1->setCurrentIndex(best);
  Refresh();
}

// Applies SetFolder's longest-match rule, but falls back to "/" so that Refresh has a root for its
// chain.
QString TDirectorios::DriveOf(const QString& folder) const {
  QString best;
  for (int i = 0; i < ui->DriveComboBox1->count(); ++i) {
    const QString d = WithSlash(ui->DriveComboBox1->itemText(i));
    if (folder.startsWith(d) && d.size() > best.size()) best = d;
  }
  return best.isEmpty() ? QStringLiteral("/") : best;
}

void TDirectorios::Refresh() {
  ui->DirectoryListBox1->clear();
  // The folder's ancestors from its drive down, each a step further in,
  // then the folder itself (current), then its sub-folders.
  const QString drive = DriveOf(FFolder);
  QStringList chain{drive};
  const QStringList rest = FFolder.mid(drive.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // For drive "/mnt/datos/" and folder "/mnt/datos/Empre001/", chain becomes those two paths, at
  // depths 0 and 1.
  for (const QString& part : rest) chain << WithSlash(chain.back() + part);
  int depth = 0;
  for (const QString& folder : chain) {
    // cleanPath drops the closing slash, without which fileName would return an empty name.
    const QString name = depth == 0 ? drive : QFileInfo(QDir::cleanPath(folder)).fileName();
    auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, ui->DirectoryListBox1);
    item->setData(kFolderRole, folder);
    ++depth;
  }
  // Must come before the sub-folders are added: only now is the last row the folder itself.
  ui->DirectoryListBox1->setCurrentRow(ui->DirectoryListBox1->count() - 1);
  QDir dir(FFolder);
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + sub, ui->DirectoryListBox1);
    item->setData(kFolderRole, WithSlash(FFolder + sub));
  }
  ui->FileListBox1->clear();
  ui->FileListBox1->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
  // With a FFileName, Data holds folder and file together, which is why AceptarClick skips its
  // folder check then.
  ui->Data->setText(PathTextOf(FShownFolder) + FFileName);
}

QStringList TDirectorios::FolderListFolders() const {
  QStringList out;
  for (int i = 0; i < ui->DirectoryListBox1->count(); ++i)
    out << ui->DirectoryListBox1->item(i)->data(kFolderRole).toString();
  return out;
}

void TDirectorios::EnterFolderItem(int row) {
  QListWidgetItem* item = ui->DirectoryListBox1->item(row);
  // A row of -1, when the list has no current item, ends here.
  if (!item) return;
  // Refresh clears the list and so deletes item; it must not be used after this call.
  SetFolder(item->data(kFolderRole).toString());
  // Replaces the text Refresh wrote, leaving FFileName out.
  ui->Data->setText(PathTextOf(FShownFolder));
}

void TDirectorios::DriveChange(int index) {
  const QString drive = ui->DriveComboBox1->itemText(index);
  if (!QFileInfo(drive).isDir() || !QFileInfo(drive).isReadable()) {
    // Setting the same folder again puts the drive box back, since the user's choice has already
    // changed it.
    SetFolder(FFolder);  // back to the folder list's drive
    return;
  }
  SetFolder(drive);
}

void TDirectorios::DirectoryDoubleClick(const QString& entry) {
  // An entry of ".." works too: SetFolder's cleanPath turns "/a/b/.." into "/a/".
  const QString target = QDir(FFolder).absoluteFilePath(entry);
  SetFolder(target);
  ui->Data->setText(PathTextOf(FShownFolder));
}

bool TDirectorios::eventFilter(QObject* watched, QEvent* event) {
  // Enter and Space in the folder list enter the folder under the cursor,
  // as a double click does.
  if (watched == ui->DirectoryListBox1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier isn't tested, so Enter on the number pad still counts as plain.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
      EnterFolderItem(ui->DirectoryListBox1->currentRow());
      return true;
    }
  }
  return TEForm::eventFilter(watched, event);
}

void TDirectorios::FileDoubleClick(const QString& file) {
  // A double click closes the dialog only while the filter box is enabled, and does so without
  // running AceptarClick.
  if (!ui->FilterCombo->isEnabled()) return;
  FSelectedFileName = file;
  SetModalResult(ui::mrOk);
}

QString TDirectorios::Result() const { return ui->Data->text(); }

void TDirectorios::AceptarClick() {
  const QString before = QDir::currentPath();
  const bool switchFolder = !FWorkingFolder.isEmpty();
  // A relative path in Data is resolved against FWorkingFolder. The current folder belongs to the
  // whole process, so restore puts it back on every exit, the throw included.
  if (switchFolder) QDir::setCurrent(FWorkingFolder);
  struct TRestore {
    bool on;
    QString folder;
    ~TRestore() {
      if (on) QDir::setCurrent(folder);
    }
  } restore{switchFolder, before};
  const QString folder = NativeOf(ui->Data->text());
  FDeclined = false;
  if (FFileName.isEmpty() && !ui->Data->text().isEmpty() && !QFileInfo(folder).isDir()) {
    const int answer = ui::MessageDlg(QStringLiteral("El directorio de datos no existe. Desea crearlo ?  "),
                                      ui::TMsgDlgType::mtWarning, ui::mbYes | ui::mbNo);
    FDeclined = answer != ui::mrYes;
    if (answer == ui::mrYes) {
      std::error_code ec;
      std::filesystem::create_directories(folder.toStdString(), ec);
      if (ec || !QFileInfo(folder).isDir()) {
        if (FCallerText) FCallerText->clear();
        throw ErrorMessages("El directorio propuesto no pudo ser creado");
      }
      // Refresh lists the new folder if it lies directly under FFolder, but overwrites Data; the
      // typed path is put back because Result reads it.
      const QString typed = ui->Data->text();
      Refresh();
      ui->Data->setText(typed);
    }
  }
  // Without a current file, FSelectedFileName keeps its earlier value.
  if (QListWidgetItem* item = ui->FileListBox1->currentItem()) FSelectedFileName = item->text();
}

// Defined where ui_Directorios.h is included, because unique_ptr needs the complete
// Ui::Directorios to delete it.
TDirectorios::~TDirectorios() = default;

}  // namespace tarvel::shell

#include "moc_Directorios.cpp"
