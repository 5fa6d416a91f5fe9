/*
 * Folder chooser built around FFolder, the absolute folder shown, which SetFolder alone changes.
 * The drive box and the tree lead to SetFolder, which checks that the folder can be read, selects
 * its drive and has Refresh rebuild the tree and file list. The text in Data is separate: choosing
 * a row writes it, the user may type over it, and DataExit checks it when the focus leaves.
 * "&Aceptar" returns that text, not FFolder.
 */
#include "app/maintenance/ui/CopyDirectorios.h"

#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>

#include "app/maintenance/core/CopyServices.h"
#include "app/maintenance/ui/FileListBox.h"
#include "app/shell/core/DriveList.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/FolderRoutines.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/os/PathText.h"
#include "platform/os/SystemInfo.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_CopyDirectorios.h"

namespace tarvel::maintenance {
namespace {

// Item data role under which each tree row keeps its full path; the visible text is only an
// indented name.
constexpr int kFolderRole = Qt::UserRole;

std::string Backslashed(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// Folder as an absolute path text ending in "\", without "." and "..".
std::string Absolute(const std::string& Folder) {
  // With "\home\ana" as the current folder, "datos/../copias" becomes "\home\ana\datos\..\copias",
  // then the parts home, ana, copias, and comes out as "\home\ana\copias\".
  std::string text = Backslashed(Folder);
  std::string prefix = "\\";
  if (DriveLetterOf(text) != 0) {
    prefix = std::string(1, DriveLetterOf(text)) + ":\\";
    text = text.substr(2);
  } else if (text.empty() || text[0] != '\\') {
    text = Backslashed(os::CurrentFolder()) + "\\" + text;
  }
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    // find gives npos after the last separator; min turns that into the text's end, so the last
    // part is taken whole and the loop stops.
    const std::size_t j = std::min(text.find('\\', i), text.size());
    const std::string part = text.substr(i, j - i);
    if (part == "..") {
      // A ".." at the root is dropped, so the result never climbs above its prefix.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = prefix;
  for (const std::string& p : parts) out += p + "\\";
  return out;
}

bool Readable(const std::string& Folder) {
  const std::string native = os::NativePathFromUtf8(Folder);
  // The empty test comes first because QDir takes an empty path for the current folder, which
  // would pass as readable.
  return !native.empty() && QDir(QString::fromStdString(native)).isReadable();
}

}  // namespace

TCopyDirectorios::TCopyDirectorios(QWidget* owner) : shell::TEForm(owner), ui(std::make_unique<Ui::CopyDirectorios>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  ui->FilterComboBox1->addItem(QStringLiteral("All files (*.*)"));
  for (const char letter : {'A', 'B'}) {
    const char* folder = std::getenv((std::string("TARVEL_DRIVE_") + letter).c_str());
    if (folder && *folder) ui->DriveComboBox1->addItem(QString(QLatin1Char(letter)) + QStringLiteral(":\\"));
  }
  for (const std::string& mount : shell::SystemDrives())
    ui->DriveComboBox1->addItem(QString::fromStdString(Absolute(mount)));
  // Data's focus-out reaches eventFilter without a filter of its own: the
  // window sees every event of the application (TForm). A second filter
  // would run the exit check twice for one leaving of the edit.
  ui->DirectoryListBox1->installEventFilter(this);
  // activated fires only on the user's choice, so the setCurrentIndex calls in SetFolder and
  // DriveChange don't come back here.
  connect(ui->DriveComboBox1, &QComboBox::activated, this,
          [this](int row) { shell::RunHandler([=, this] { DriveChange(row); }); });
  connect(ui->DirectoryListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    shell::RunHandler([=, this] { DirectoryChoose(ui->DirectoryListBox1->row(item)); });
  });
  connect(ui->FileListBox1->model(), &QAbstractItemModel::modelReset, this, [this] { UpdateMarkButtons(); });
  connect(ui->FileListBox1->model(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateMarkButtons(); });
  connect(ui->FileListBox1->model(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateMarkButtons(); });
  for (QPushButton* b : {ui->Marcar026, ui->Desmarcar010})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([=, this] { MarcarClick(b); }); });
  connect(ui->Aceptar001, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { AceptarClick(); }); });
  connect(ui->Cancelar002, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
  // The tree starts on the current folder.
  try {
    // If the current folder can't be read, the window still opens, with an empty tree and an empty
    // FFolder.
    SetFolder(os::CurrentFolder());
  } catch (const shell::ErrorHandles&) {
  }
}

// The child widgets are deleted by the QWidget destructor, after the ui member is gone; a model
// signal arriving then would make UpdateMarkButtons use a freed ui.
TCopyDirectorios::~TCopyDirectorios() {
  // The file list empties itself as it goes: no more button updates.
  ui->FileListBox1->model()->disconnect(this);
}

std::string TCopyDirectorios::DriveOf(const std::string& Folder) const {
  if (DriveLetterOf(Folder) != 0) return Folder.substr(0, 3);
  std::string best = "\\";
  for (int i = 0; i < ui->DriveComboBox1->count(); ++i) {
    const std::string d = ui->DriveComboBox1->itemText(i).toStdString();
    if (DriveLetterOf(d) == 0 && Folder.rfind(d, 0) == 0 && d.size() > best.size()) best = d;
  }
  return best;
}

void TCopyDirectorios::SetFolder(const std::string& Folder) {
  const std::string folder = Absolute(Folder);
  // Thrown before anything changes, so after a refusal the tree, the drive box and FFolder still
  // agree.
  if (!Readable(folder)) throw shell::ErrorHandles("Unidad no disponible");
  FFolder = folder;
  const int drive = ui->DriveComboBox1->findText(QString::fromStdString(DriveOf(FFolder)));
  if (drive >= 0) ui->DriveComboBox1->setCurrentIndex(drive);
  Refresh();
}

// For "A:\COPIAS\ENERO\" the rows are "A:\", COPIAS indented by 2 spaces, ENERO by 4, then the
// sub-folders of ENERO by 6.
void TCopyDirectorios::Refresh() {
  ui->DirectoryListBox1->clear();
  const std::string drive = DriveOf(FFolder);
  std::string path = drive;
  int depth = 0;
  auto add = [&](const QString& name, const std::string& folder) {
    auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, ui->DirectoryListBox1);
    item->setData(kFolderRole, QString::fromStdString(folder));
  };
  add(QString::fromStdString(drive), drive);
  for (std::size_t i = drive.size(); i < FFolder.size();) {
    // Relies on FFolder ending in "\": without it find would give npos, j + 1 would wrap to 0 and
    // the loop would not end.
    const std::size_t j = FFolder.find('\\', i);
    const std::string part = FFolder.substr(i, j - i);
    path += part + "\\";
    ++depth;
    add(QString::fromStdString(part), path);
    i = j + 1;
  }
  // Done before the sub-folders are added, while the last row is still the folder shown.
  ui->DirectoryListBox1->setCurrentRow(ui->DirectoryListBox1->count() - 1);
  ++depth;
  const QDir dir(QString::fromStdString(os::NativePathFromUtf8(FFolder)));
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    add(sub, FFolder + sub.toStdString() + "\\");
  ui->FileListBox1->Point(FFolder);
  ui->FileListBox1->Reread();
  UpdateMarkButtons();
}

std::vector<std::string> TCopyDirectorios::TreeFolders() const {
  std::vector<std::string> out;
  for (int i = 0; i < ui->DirectoryListBox1->count(); ++i)
    out.push_back(ui->DirectoryListBox1->item(i)->data(kFolderRole).toString().toStdString());
  return out;
}

void TCopyDirectorios::UpdateMarkButtons() {
  SetControlEnabled(ui->Marcar026, ui->FileListBox1->count() > 0);
  SetControlEnabled(ui->Desmarcar010, ui->Marcar026->isEnabled());
}

void TCopyDirectorios::FormShow() {
  shell::TEForm::FormShow();
  // SoloDirectorio is read here, so it must be set before the window is shown.
  if (!SoloDirectorio) return;
  resize(480, height());
  ui->Data->resize(440, ui->Data->height());
  ui->DirectoryListBox1->resize(440, ui->DirectoryListBox1->height());
  for (QWidget* w :
       std::initializer_list<QWidget*>{ui->FileListBox1, ui->LabelArchivo, ui->Marcar026, ui->Desmarcar010})
    w->hide();
}

void TCopyDirectorios::DriveChange(int Row) {
  const std::string drive = ui->DriveComboBox1->itemText(Row).toStdString();
  // The box already displays the new row when this runs. SetFolder would refuse the drive too, but
  // without putting the box back.
  if (!Readable(drive)) {
    const int back = ui->DriveComboBox1->findText(QString::fromStdString(DriveOf(FFolder)));
    if (back >= 0) ui->DriveComboBox1->setCurrentIndex(back);
    throw shell::ErrorHandles("Unidad no disponible");
  }
  SetFolder(drive);
}

void TCopyDirectorios::DirectoryChoose(int Row) {
  QListWidgetItem* item = ui->DirectoryListBox1->item(Row);
  if (!item) return;
  // The path is copied out of the item first, as Refresh clears the list and deletes the item.
  SetFolder(item->data(kFolderRole).toString().toStdString());
  ui->Data->setText(QString::fromStdString(FFolder));
}

void TCopyDirectorios::MarcarClick(QPushButton* Sender) {
  const bool select = ui::TagOf(Sender) == 0;
  for (int i = 0; i < ui->FileListBox1->count(); ++i) ui->FileListBox1->item(i)->setSelected(select);
}

void TCopyDirectorios::DataExit() {
  if (SinValidar) return;
  // Lives to the end of the method, so a relative name is checked, created and shown from the same
  // base folder.
  TCurrentFolderGuard base(DirBase);
  const std::string text = ui->Data->text().toStdString();
  // With NoCrear a missing folder stays in Data as typed, without a message. An existing one is
  // accepted, but the tree doesn't move to it.
  if (text.empty() || shell::ExisteDirectorio(text) || NoCrear) return;
  const int answer = ui::MessageDlg(QStringLiteral("El directorio de datos no existe. Desea crearlo ?."),
                                    ui::TMsgDlgType::mtInformation, ui::mbYes | ui::mbNo);
  if (answer != ui::mrYes) {
    // Directorio still holds the caller's initial text here, since only AceptarClick overwrites
    // it.
    ui->Data->setText(QString::fromStdString(Directorio));
    return;
  }
  try {
    shell::CrearDirectorios(text);
  } catch (const shell::ErrorHandles&) {
    throw shell::ErrorHandles("El directorio propuesto no pudo ser creado");
  }
  SetFolder(text);
}

void TCopyDirectorios::AceptarClick() {
  Directorio = ui->Data->text().toStdString();
  SetModalResult(ui::mrOk);
}

bool TCopyDirectorios::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->Data && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
      shell::RunHandler([this] { DataExit(); });
  } else if (watched == ui->DirectoryListBox1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true stops the key here, so Enter opens the row and doesn't go on to the dialog.
    // With no current row, item(-1) is null and DirectoryChoose does nothing.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      shell::RunHandler([this] { DirectoryChoose(ui->DirectoryListBox1->currentRow()); });
      return true;
    }
  }
  return shell::TEForm::eventFilter(watched, event);
}

// The QPointer turns null by itself when the window is deleted.
QPointer<TCopyDirectorios>& CopyDirectoriosWindow() {
  static QPointer<TCopyDirectorios> window;
  return window;
}

}  // namespace tarvel::maintenance

#include "moc_CopyDirectorios.cpp"
