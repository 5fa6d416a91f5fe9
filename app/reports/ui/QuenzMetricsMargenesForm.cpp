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
#include "platform/ui/MessageDialog.h"
#include "platform/ui/SystemMenu.h"
#include "ui_TQuenzMetricsMargenesForm.h"

namespace tarvel::reports {

namespace {

entry::Currency ToCurrency(double v) { return static_cast<entry::Currency>(std::llround(v * 10000.0)); }
double FromCurrency(entry::Currency c) { return static_cast<double>(c) / 10000.0; }

}  // namespace

TQuenzMetricsMargenesForm::TQuenzMetricsMargenesForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzMetricsMargenesForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
  setFixedSize(size());
  Edit_Superior = resource.Edit_Superior;
  Edit_Izquierdo = resource.Edit_Izquierdo;
  Edit_Derecho = resource.Edit_Derecho;
  Edit_Inferior = resource.Edit_Inferior;
  Edit_Font = resource.Edit_Font;
  SelectFont = resource.SelectFont;
  CheckLogo = resource.CheckLogo;
  RadioGroup1 = resource.RadioGroup1;
  B_Grabar011 = resource.B_Grabar011;
  B_Cancelar002 = resource.B_Cancelar002;
  B_Defecto = resource.B_Defecto;
  FMetrics = shell::FolderSettings().DirectorioMetrics;
  // The second item is selected at first (set here: the resource sets
  // properties before the items exist).
  RadioGroup1->SetItemIndex(1);
  SelectFont->addItems(QFontDatabase::families());
  connect(B_Defecto, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_DefectoClick(); }); });
  for (QPushButton* b : {B_Grabar011, B_Cancelar002})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { B_Grabar011Click(b); }); });
}

void TQuenzMetricsMargenesForm::ShowValues(const suite::TMarginsValues& v) {
  Edit_Superior->SetInitText(ToCurrency(v.Top));
  Edit_Izquierdo->SetInitText(ToCurrency(v.Left));
  Edit_Derecho->SetInitText(ToCurrency(v.Right));
  Edit_Inferior->SetInitText(ToCurrency(v.Bottom));
  Edit_Font->SetInitText(ToCurrency(v.FontSize));
  // A font the screen lacks ("MS Serif") is still offered, so that what
  // the file holds is what a save writes back.
  const QString font = QString::fromStdString(v.FontName);
  int index = SelectFont->findText(font, Qt::MatchFixedString);
  if (index < 0) {
    SelectFont->insertItem(0, font);
    index = 0;
  }
  SelectFont->setCurrentIndex(index);
}

void TQuenzMetricsMargenesForm::FormShow() {
  TEForm::FormShow();
  ShowValues(FActual);
  CheckLogo->setChecked(FActual.HideLogo);
}

void TQuenzMetricsMargenesForm::B_DefectoClick() {
  ShowValues(FDefecto);
  CheckLogo->setChecked(false);
}

suite::TMarginsValues TQuenzMetricsMargenesForm::ShownValues() const {
  suite::TMarginsValues v;
  v.Top = FromCurrency(Edit_Superior->InitText());
  v.Left = FromCurrency(Edit_Izquierdo->InitText());
  v.Right = FromCurrency(Edit_Derecho->InitText());
  v.Bottom = FromCurrency(Edit_Inferior->InitText());
  v.FontSize = FromCurrency(Edit_Font->InitText());
  v.FontName = SelectFont->currentText().toStdString();
  v.HideLogo = CheckLogo->isChecked();
  return v;
}

void TQuenzMetricsMargenesForm::B_Grabar011Click(QPushButton* sender) {
  if (sender->property("tag").toInt() == 1) {
    const std::string file = suite::MarginsFileName(FMetrics, RadioGroup1->ItemIndex() == 0 ? 0 : FGrupo);
    try {
      suite::WriteMarginsFile(file, ShownValues());
    } catch (const std::exception&) {
      ui::MessageDlg(std::string(kMarginsSaveFailed), ui::TMsgDlgType::mtError, ui::mbYes | ui::mbOK);
      return;
    }
  }
  Close();
}

void AddMarginsMenuItem(shell::TEForm& Form) {
  if (shell::SessionUser().UserCode != "1") return;
  if (!os::FolderExists(os::NativePathFromUtf8(shell::FolderSettings().DirectorioMetrics))) return;
  Form.SystemMenu().AppendItem(kMarginsCommand, QString::fromUtf8(kMarginsMenuCaption));
}

void ShowMarginsDialog(QWidget* Owner, int Group) {
  // 1.
  TQuenzMetricsMargenesForm* dialog = ui::TForm::Create<TQuenzMetricsMargenesForm>(Owner);
  struct TFree {
    QPointer<TQuenzMetricsMargenesForm> Form;
    ~TFree() {
      if (Form) Form->Free();
    }
  } free{dialog};
  dialog->FGrupo = static_cast<std::uint8_t>(Group);
  // 2.
  dialog->FDefecto = suite::TMarginsValues{};
  dialog->FActual = dialog->FDefecto;
  // 3-4.
  const std::string file = suite::ChooseMarginsFile(dialog->FMetrics, Group);
  if (!file.empty()) suite::ReadMarginsFile(file, dialog->FActual, dialog->FDefecto);
  // 5.
  dialog->ShowModal();
}

}  // namespace tarvel::reports

#include "moc_QuenzMetricsMargenesForm.cpp"
