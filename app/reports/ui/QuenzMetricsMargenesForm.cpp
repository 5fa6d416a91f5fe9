/*
 * Edits the margins, font and logo setting kept in a margins file. ShowMarginsDialog fills FActual
 * and FDefecto before the window opens, FormShow copies FActual into the controls, and
 * B_Grabar011Click writes the controls back to a file. AddMarginsMenuItem decides which forms get
 * the menu entry.
 */
#include "app/reports/ui/QuenzMetricsMargenesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QPushButton>
#include <cmath>
#include <QPointer>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/SystemMenu.h"
#include "ui_TQuenzMetricsMargenesForm.h"

namespace tarvel::reports {

namespace {

// The number fields work in whole ten-thousandths, so 2.54 becomes 25400. Rounding keeps a product
// that lands just under the whole number from losing a unit.
entry::Currency ToCurrency(double v) { return static_cast<entry::Currency>(std::llround(v * 10000.0)); }
double FromCurrency(entry::Currency c) { return static_cast<double>(c) / 10000.0; }

}  // namespace

TQuenzMetricsMargenesForm::TQuenzMetricsMargenesForm(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::TQuenzMetricsMargenesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
  setFixedSize(size());
  // Read here because ShowMarginsDialog needs the folder to choose the file before the window is
  // shown.
  FMetrics = shell::FolderSettings().DirectorioMetrics;
  // The second item is selected at first (set here: the resource sets
  // properties before the items exist).
  ui->RadioGroup1->SetItemIndex(1);
  ui->SelectFont->addItems(QFontDatabase::families());
  connect(ui->B_Defecto, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_DefectoClick(); }); });
  // Both buttons share one handler, which tells them apart by tag.
  for (QPushButton* b : {ui->B_Grabar011, ui->B_Cancelar002})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { B_Grabar011Click(b); }); });
}

TQuenzMetricsMargenesForm::~TQuenzMetricsMargenesForm() = default;

// Leaves the logo box alone, so each caller sets it.
void TQuenzMetricsMargenesForm::ShowValues(const suite::TMarginsValues& v) {
  ui->Edit_Superior->SetInitText(ToCurrency(v.Top));
  ui->Edit_Izquierdo->SetInitText(ToCurrency(v.Left));
  ui->Edit_Derecho->SetInitText(ToCurrency(v.Right));
  ui->Edit_Inferior->SetInitText(ToCurrency(v.Bottom));
  ui->Edit_Font->SetInitText(ToCurrency(v.FontSize));
  // A font the screen lacks ("MS Serif") is still offered, so that what
  // the file holds is what a save writes back.
  const QString font = QString::fromStdString(v.FontName);
  // This match ignores case, so "arial" in the file selects "Arial", and a save then writes the
  // list's spelling.
  int index = ui->SelectFont->findText(font, Qt::MatchFixedString);
  if (index < 0) {
    ui->SelectFont->insertItem(0, font);
    index = 0;
  }
  ui->SelectFont->setCurrentIndex(index);
}

void TQuenzMetricsMargenesForm::FormShow() {
  TEForm::FormShow();
  ShowValues(FActual);
  ui->CheckLogo->setChecked(FActual.HideLogo);
}

// Changes only what is on screen; the file stays as it was until the user saves.
void TQuenzMetricsMargenesForm::B_DefectoClick() {
  ShowValues(FDefecto);
  ui->CheckLogo->setChecked(false);
}

suite::TMarginsValues TQuenzMetricsMargenesForm::ShownValues() const {
  suite::TMarginsValues v;
  v.Top = FromCurrency(ui->Edit_Superior->InitText());
  v.Left = FromCurrency(ui->Edit_Izquierdo->InitText());
  v.Right = FromCurrency(ui->Edit_Derecho->InitText());
  v.Bottom = FromCurrency(ui->Edit_Inferior->InitText());
  v.FontSize = FromCurrency(ui->Edit_Font->InitText());
  v.FontName = ui->SelectFont->currentText().toStdString();
  v.HideLogo = ui->CheckLogo->isChecked();
  return v;
}

// Tag 1 saves and closes, any other tag just closes. If writing fails the window stays open with
// the values still in it.
void TQuenzMetricsMargenesForm::B_Grabar011Click(QPushButton* sender) {
  if (ui::TagOf(sender) == 1) {
    // The first radio item writes the file of group 0, the second that of FGrupo.
    const std::string file = suite::MarginsFileName(FMetrics, ui->RadioGroup1->ItemIndex() == 0 ? 0 : FGrupo);
    try {
      suite::WriteMarginsFile(file, ShownValues());
    } catch (const std::exception&) {
      ui::MessageDlg(std::string(kMarginsSaveFailed), ui::TMsgDlgType::mtError, ui::mbYes | ui::mbOK);
      return;
    }
  }
  Close();
}

// Adds the entry only for user code "1" and only if the margins folder exists.
void AddMarginsMenuItem(shell::TEForm& Form) {
  if (shell::SessionUser().UserCode != "1") return;
  if (!os::FolderExists(os::NativePathFromUtf8(shell::FolderSettings().DirectorioMetrics))) return;
  Form.SystemMenu().AppendItem(kMarginsCommand, QString::fromUtf8(kMarginsMenuCaption));
}

void ShowMarginsDialog(QWidget* Owner, int Group) {
  TQuenzMetricsMargenesForm* dialog = ui::TForm::Create<TQuenzMetricsMargenesForm>(Owner);
  struct TFree {
    // Goes null if the form is destroyed earlier, so it is not freed twice.
    QPointer<TQuenzMetricsMargenesForm> Form;
    ~TFree() {
      if (Form) Form->Free();
    }
  } free{dialog};
  // Stored in one byte, so Group should lie between 0 and 255.
  dialog->FGrupo = static_cast<std::uint8_t>(Group);
  dialog->FDefecto = suite::TMarginsValues{};
  // Both sets start from the built-in values, which remain when no file is found.
  dialog->FActual = dialog->FDefecto;
  const std::string file = suite::ChooseMarginsFile(dialog->FMetrics, Group);
  if (!file.empty()) suite::ReadMarginsFile(file, dialog->FActual, dialog->FDefecto);
  dialog->ShowModal();
}

}  // namespace tarvel::reports

#include "moc_QuenzMetricsMargenesForm.cpp"
