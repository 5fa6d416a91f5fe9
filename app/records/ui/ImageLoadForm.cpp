/*
 * Runs the dialog that loads, removes and adjusts a picture held by the dialog's own imager. Each
 * option handler reads the imager's whole option set, changes its part and writes the set back, so
 * the imager holds the current state and the controls only mirror it. RunPictureEditor copies a
 * caller's picture and options in, has ShowImagerOptions fill the controls, and copies the result
 * out on OK. FormShow saves the control values that B_DefectoClick later restores, so the controls
 * must be filled before the dialog is first shown.
 */
#include "app/records/ui/ImageLoadForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolBox>

#include "app/shell/ui/WindowContracts.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/WindowRegistry.h"
#include "platform/ui/ImagerOptions.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "ui_ImageLoadForm.h"

namespace tarvel::records {

namespace {

// The colour filter's choices: none, then the sixteen standard colours.
struct TNamedColour {
  const char* Name;
  // An invalid QColor means no filter.
  QColor Colour;
};
// The list is built at the first call and then shared. Entry 0 must stay the invalid colour,
// because the constructor, B_DefectoClick and ShowImagerOptions all select index 0 to mean no
// filter.
const std::vector<TNamedColour>& FilterColours() {
  static const std::vector<TNamedColour> colours = {
      {"Ninguno", QColor()},          {"Negro", QColor(0, 0, 0)},         {"Marrón", QColor(128, 0, 0)},
      {"Verde", QColor(0, 128, 0)},   {"Oliva", QColor(128, 128, 0)},     {"Azul marino", QColor(0, 0, 128)},
      {"Púrpura", QColor(128, 0, 128)}, {"Verde azulado", QColor(0, 128, 128)}, {"Gris", QColor(128, 128, 128)},
      {"Plata", QColor(192, 192, 192)}, {"Rojo", QColor(255, 0, 0)},      {"Lima", QColor(0, 255, 0)},
      {"Amarillo", QColor(255, 255, 0)}, {"Azul", QColor(0, 0, 255)},     {"Fucsia", QColor(255, 0, 255)},
      {"Aguamarina", QColor(0, 255, 255)}, {"Blanco", QColor(255, 255, 255)}};
  return colours;
}

// The check list's marks, in order, and the flags they set.
const char* const kCheckListOptions[5] = {"Embossed", "GrayScale", "HorizontallyFlipped", "Inverted",
                                          "VerticallyFlipped"};

}  // namespace

TImageLoadForm::TImageLoadForm(QWidget* owner) : ui::TForm(owner), ui(std::make_unique<Ui::TImageLoadForm>()) {
  ui->setupUi(this);
  // A dialog border with the system menu only; not scaled.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  ui->ImageForm->SetDrawStyle(ui::TImage::dsNormal);

  // The list is filled before the combo's signal is connected, so adding items does not reach
  // OptionChanged.
  for (const TNamedColour& c : FilterColours())
    ui->combo_Color->addItem(QString::fromUtf8(c.Name), c.Colour.isValid() ? QVariant(c.Colour) : QVariant());
  ui->combo_Color->setCurrentIndex(0);

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  // This forces Qt's own widget dialog, whose parts, such as fileNameEdit, can be found as child
  // widgets; the tests rely on that.
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilters({"*.BMP", "*.JPG", "*.GIF", "*.ICO", "*.PNG"});

  for (QSlider* s : {ui->Track_Lightness, ui->Track_Contrast, ui->Track_Saturation, ui->Track_Sharpen,
                     ui->Track_GaussianBlur, ui->Track_Sponge})
    connect(s, &QSlider::valueChanged, this, [this, s] { OptionChanged(s); });
  connect(ui->combo_Color, &QComboBox::currentIndexChanged, this, [this] { OptionChanged(ui->combo_Color); });
  connect(ui->checkbox_Wave_Wrap, &QCheckBox::toggled, this, [this] { OptionChanged(ui->checkbox_Wave_Wrap); });
  connect(ui->CheckListBox1, &QListWidget::itemChanged, this, [this] { CheckListChanged(); });
  connect(ui->combo_DrawStyle, &QComboBox::currentIndexChanged, this, [this] { DrawStyleChanged(); });
  // Each edit with its up-down: either one changes the other.
  const std::pair<QLineEdit*, QSpinBox*> edits[] = {
      {ui->edit_Rotation_Angle, ui->UpDown1}, {ui->edit_Rotation_X, ui->UpDown2}, {ui->edit_Rotation_Y, ui->UpDown3},
      {ui->edit_Wave_Ratio, ui->UpDown4},     {ui->edit_Wave_XDiv, ui->UpDown5},  {ui->edit_Wave_YDiv, ui->UpDown6}};
  for (auto [edit, upDown] : edits) {
    FDigitEdits.insert(edit);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, [this, edit = edit, upDown = upDown](const QString& text) {
      bool ok = false;
      const int value = text.toInt(&ok);
      if (ok) {
        // Without the block the spin box would write its number back over the text being typed:
        // "007" would turn into "7". The spin box also clamps to its range, while the option takes
        // the number as typed.
        QSignalBlocker block(upDown);
        upDown->setValue(value);
      }
      // This runs for text that is no number as well; OptionChanged then takes 0.
      OptionChanged(edit);
    });
    // This direction needs no block: setText raises textChanged, which puts the same number into
    // the blocked spin box and passes it on to the imager.
    connect(upDown, &QSpinBox::valueChanged, this, [edit = edit](int value) { edit->setText(QString::number(value)); });
  }

  // Loading can throw ErrorMessages, so this handler runs inside RunHandler; the handlers below
  // are called directly.
  connect(ui->B_Buscar, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_BuscarClick(); }); });
  connect(ui->B_Borrar, &QPushButton::clicked, this, [this] { B_BorrarClick(); });
  connect(ui->B_Defecto, &QPushButton::clicked, this, [this] { B_DefectoClick(); });
  connect(ui->B_Aceptar, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(ui->ImageForm, &ui::TImage::DoubleClicked, this, [] {});

  Defaults.clear();
  ui->combo_DrawStyle->setCurrentIndex(0);
  // There is no picture yet. EnableOptions skips push buttons, so their first state comes from the
  // form itself.
  EnableOptions(false);
}

// The destructor is defined here because the unique_ptr needs the complete Ui::TImageLoadForm to
// delete it.
TImageLoadForm::~TImageLoadForm() = default;

std::vector<QWidget*> TImageLoadForm::OptionControls() const {
  // Component order of the resource; the colour combo is not kept.
  std::vector<QWidget*> controls;
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w == ui->combo_Color) continue;
    if (qobject_cast<QSlider*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) ||
        qobject_cast<QListWidget*>(w) || qobject_cast<QSpinBox*>(w) || w == ui->combo_DrawStyle) {
      // Spin boxes and editable combo boxes contain a QLineEdit of their own. Its text follows the
      // outer control, so it is not saved separately.
      if (qobject_cast<QLineEdit*>(w) && qobject_cast<QSpinBox*>(w->parentWidget())) continue;
      if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
      // findChildren also goes down into OpenDialog1, which is a child object but a window of its
      // own; its widgets are no options.
      if (w->window() != this) continue;
      controls.push_back(w);
    }
  }
  return controls;
}

// Saves the option controls' values at the first show and returns at once on later ones. Whatever
// was put into the controls before that show, such as a caller's options, therefore becomes the
// default.
void TImageLoadForm::FormShow() {
  if (!Defaults.empty()) return;
  for (QWidget* w : OptionControls()) {
    QVariant value;
    if (auto* s = qobject_cast<QSlider*>(w))
      value = s->value();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
      value = e->text();
    else if (auto* c = qobject_cast<QCheckBox*>(w))
      value = c->isChecked();
    else if (auto* u = qobject_cast<QSpinBox*>(w))
      value = u->value();
    else if (auto* l = qobject_cast<QListWidget*>(w)) {
      // One int for each item lets the whole list fit in a single QVariant.
      QVariantList marks;
      for (int i = 0; i < l->count(); ++i) marks << static_cast<int>(l->item(i)->checkState());
      value = marks;
    } else if (auto* b = qobject_cast<QComboBox*>(w))
      value = b->currentIndex();
    Defaults.push_back({w, value});
  }
}

void TImageLoadForm::B_DefectoClick() {
  // The controls are set with their signals on, so each one that changes also updates the imager
  // through its handler. A control already at its saved value emits nothing. With no saved states,
  // as before the first show, the loop does nothing and only the steps after it take effect.
  for (const TSavedState& saved : Defaults) {
    QWidget* w = saved.Control;
    // The QPointer becomes null when its control has been destroyed.
    if (w == nullptr) continue;
    if (auto* s = qobject_cast<QSlider*>(w))
      s->setValue(saved.Value.toInt());
    else if (auto* e = qobject_cast<QLineEdit*>(w))
      e->setText(saved.Value.toString());
    else if (auto* c = qobject_cast<QCheckBox*>(w))
      c->setChecked(saved.Value.toBool());
    else if (auto* u = qobject_cast<QSpinBox*>(w))
      u->setValue(saved.Value.toInt());
    else if (auto* l = qobject_cast<QListWidget*>(w)) {
      const QVariantList marks = saved.Value.toList();
      for (int i = 0; i < l->count() && i < marks.size(); ++i)
        l->item(i)->setCheckState(static_cast<Qt::CheckState>(marks[i].toInt()));
    } else if (auto* b = qobject_cast<QComboBox*>(w))
      b->setCurrentIndex(saved.Value.toInt());
  }
  // OptionControls leaves the colour out, so it goes back to no filter even when the caller
  // supplied a colour.
  ui->combo_Color->setCurrentIndex(0);
  EnableOptions(true);
  if (DrawStyleLocked) ui->combo_DrawStyle->setEnabled(false);
}

// Switches the option controls as a group. Push buttons are left out, so loading and accepting
// stay possible without a picture; B_Borrar and B_Defecto are switched by
// SetPictureButtonsEnabled. Disabling a Qt widget also disables its children, which is why Panel1
// and Panel2 are skipped as well.
void TImageLoadForm::EnableOptions(bool Enable) {
  for (QWidget* bar : {ui->Bar1, ui->Bar2, ui->Bar3}) bar->setEnabled(Enable);
  ui->FcOutlookBar1->setEnabled(Enable);
  for (QWidget* w : findChildren<QWidget*>()) {
    // The file dialog's widgets are found here too but belong to another window, so they keep
    // their state.
    if (w->window() != this) continue;
    if (qobject_cast<QPushButton*>(w) || w == ui->Panel1 || w == ui->Panel2) continue;
    if (qobject_cast<QLabel*>(w) || w == ui->LabelA) continue;
    w->setEnabled(Enable);
  }
  // The draw style stays as the caller fixed it.
  if (DrawStyleLocked) ui->combo_DrawStyle->setEnabled(false);
}

void TImageLoadForm::ShowImagerOptions() {
  // Taken whole first: the controls are set without their handlers, which
  // would otherwise write half-set states back into the imager.
  const ui::TImagerOptions o = ui->ImageForm->Options();
  const int style = ui->ImageForm->DrawStyle();
  auto setSlider = [](QSlider* s, int v) {
    QSignalBlocker block(s);
    s->setValue(v);
  };
  setSlider(ui->Track_Lightness, o.Lightness);
  setSlider(ui->Track_Contrast, o.Contrast);
  setSlider(ui->Track_Saturation, o.Saturation);
  setSlider(ui->Track_Sharpen, o.Sharpen);
  setSlider(ui->Track_GaussianBlur, o.GaussianBlur);
  setSlider(ui->Track_Sponge, o.Sponge);
  {
    QSignalBlocker block(ui->combo_Color);
    int index = o.Color.isValid() ? ui->combo_Color->findData(o.Color) : 0;
    // A colour missing from the list is added under its hexadecimal name, so it can be shown:
    // QColor(1, 2, 3) becomes the item "#010203" and is selected.
    if (index < 0) {
      ui->combo_Color->addItem(o.Color.name(), o.Color);
      index = ui->combo_Color->count() - 1;
    }
    ui->combo_Color->setCurrentIndex(index);
  }
  {
    QSignalBlocker block(ui->combo_DrawStyle);
    ui->combo_DrawStyle->setCurrentIndex(style);
  }
  {
    QSignalBlocker block(ui->CheckListBox1);
    // The order must match kCheckListOptions, by which CheckListChanged writes the marks back.
    const bool marks[5] = {o.Embossed, o.GrayScale, o.HorizontallyFlipped, o.Inverted, o.VerticallyFlipped};
    for (int i = 0; i < 5; ++i) ui->CheckListBox1->item(i)->setCheckState(marks[i] ? Qt::Checked : Qt::Unchecked);
  }
  const std::pair<QLineEdit*, int> edits[] = {{ui->edit_Rotation_Angle, o.Angle}, {ui->edit_Rotation_X, o.CenterX},
                                              {ui->edit_Rotation_Y, o.CenterY},   {ui->edit_Wave_Ratio, o.Ratio},
                                              {ui->edit_Wave_XDiv, o.XDiv},       {ui->edit_Wave_YDiv, o.YDiv}};
  // These signals stay on because textChanged is what moves the paired spin box: an angle of 90
  // also puts UpDown1 at 90.
  for (auto [edit, value] : edits) edit->setText(QString::number(value));  // sets the same value back
  {
    QSignalBlocker block(ui->checkbox_Wave_Wrap);
    ui->checkbox_Wave_Wrap->setChecked(o.Wrap);
  }
  // The set read at the start is put back last, so the imager ends with the options it had,
  // whatever the edits' handlers wrote on the way.
  ui->ImageForm->SetOptions(o);
  ui->ImageForm->SetDrawStyle(style);
}

// Copies options and draw style but not the picture, so RunPictureEditor pairs it with Assign.
void TImageLoadForm::CopyImagerOptions(const ui::TImage& Source, ui::TImage& Target) {
  Target.SetOptions(Source.Options());
  Target.SetDrawStyle(Source.DrawStyle());
}

void TImageLoadForm::OptionChanged(QWidget* control) {
  // The object name selects the option: "Track_Lightness" gives Lightness and
  // "edit_Rotation_Angle" gives Angle. Renaming a control in the form would break this link.
  const std::string name = ui::ImagerOptionOfControl(control->objectName().toStdString());
  ui::TImagerOptions o = ui->ImageForm->Options();
  if (name == "Color") {
    const QVariant data = ui->combo_Color->currentData();
    o.Color = data.isValid() ? data.value<QColor>() : QColor();
  } else {
    int value = 0;
    if (auto* s = qobject_cast<QSlider*>(control))
      value = s->value();
    else if (auto* e = qobject_cast<QLineEdit*>(control)) {
      bool ok = false;
      value = e->text().toInt(&ok);
      // Empty text, a lone "-" and "12-3" all count as 0.
      if (!ok) value = 0;
    } else if (auto* c = qobject_cast<QCheckBox*>(control))
      value = c->isChecked() ? 1 : 0;
    // A name that SetImagerOption turns down leaves the imager untouched.
    if (!ui::SetImagerOption(o, name, value)) return;
  }
  ui->ImageForm->SetOptions(o);
}

void TImageLoadForm::CheckListChanged() {
  ui::TImagerOptions o = ui->ImageForm->Options();
  // All the marks are written again whichever item changed, so the imager matches the list as a
  // whole.
  for (int i = 0; i < 5 && i < ui->CheckListBox1->count(); ++i)
    ui::SetImagerOption(o, kCheckListOptions[i], ui->CheckListBox1->item(i)->checkState() == Qt::Checked);
  ui->ImageForm->SetOptions(o);
}

void TImageLoadForm::DrawStyleChanged() {
  // "dsNormal", "dsCenter", "dsStretch", "dsTile", "dsProportional" by item.
  const int index = ui->combo_DrawStyle->currentIndex();
  // The item index is used directly as the style number; -1, meaning no selection, falls outside
  // the range and changes nothing.
  if (index >= ui::TImage::dsNormal && index <= ui::TImage::dsProportional) ui->ImageForm->SetDrawStyle(index);
}

bool TImageLoadForm::eventFilter(QObject* watched, QEvent* event) {
  // The base form watches every object of the program: only this window's
  // own number edits are filtered.
  if (event->type() == QEvent::KeyPress && FDigitEdits.contains(watched)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys carry no text and Backspace carries a control character, so neither is stopped by
    // the test below.
    const QString text = key->text();
    // Only backspace, "-" and the digits reach the rotation and wave edits.
    if (!text.isEmpty() && text[0].isPrint()) {
      const QChar c = text[0];
      // Returning true consumes the key before the edit sees it. The position is not checked, so a
      // "-" may also come after digits.
      if (!(c == '-' || (c >= '0' && c <= '9'))) return true;
    }
  }
  return ui::TForm::eventFilter(watched, event);
}

void TImageLoadForm::B_BuscarClick() {
  if (ui::RunDialogModal(*OpenDialog1) != QDialog::Accepted) return;
  const QStringList files = OpenDialog1->selectedFiles();
  // An empty selection, a folder or a missing path leaves the dialog as it was.
  if (files.isEmpty() || !QFileInfo(files.first()).isFile()) return;
  LoadPictureFile(files.first().toStdString());
}

void TImageLoadForm::LoadPictureFile(const std::string& Path) {
  const QFileInfo info(QString::fromStdString(Path));
  // Loading comes first, so a failure throws before LoadedExt or any control has changed.
  if (!ui->ImageForm->LoadFromFile(info.filePath())) throw shell::ErrorMessages("La imagen no puede ser cargada");
  // suffix() is the text after the last dot with its case kept: "logo.Bmp" gives ".Bmp", and a
  // name without a suffix gives an empty string.
  LoadedExt = info.suffix().isEmpty() ? std::string() : "." + info.suffix().toStdString();
  EnableOptions(true);
  SetPictureButtonsEnabled(true);
  ui->LabelA->setVisible(false);
}

void TImageLoadForm::B_BorrarClick() {
  ui->ImageForm->Clear();
  EnableOptions(false);
  SetPictureButtonsEnabled(false);
  // The visible label is also what RunPictureEditor reads afterwards as "no picture".
  ui->LabelA->setVisible(true);
}

ui::TImage* TImageLoadForm::Imager() { return ui->ImageForm; }
// isVisibleTo(this) gives the label's own state even while the dialog is hidden. RunPictureEditor
// asks after the modal run, when isVisible() could be false for that reason alone.
bool TImageLoadForm::PlaceholderVisible() const { return ui->LabelA->isVisibleTo(this); }
void TImageLoadForm::SetPlaceholderVisible(bool Visible) { ui->LabelA->setVisible(Visible); }
void TImageLoadForm::SetPictureButtonsEnabled(bool Enabled) {
  ui->B_Borrar->setEnabled(Enabled);
  ui->B_Defecto->setEnabled(Enabled);
}
// Locking disables the combo at once. Unlocking only clears the flag; the combo comes back with
// the next EnableOptions(true).
void TImageLoadForm::SetDrawStyleLocked(bool Locked) {
  DrawStyleLocked = Locked;
  if (Locked) ui->combo_DrawStyle->setEnabled(false);
}

ui::TImage& TImageLoadForm::EditedImage() { return *ui->ImageForm; }

std::optional<std::string> RunPictureEditor(QWidget* Owner, ui::TImage& Imager, bool DrawStyleLocked) {
  ui::TFormPtr<TImageLoadForm> dialog(ui::TForm::Create<TImageLoadForm>(Owner));
  if (!Imager.Empty()) {
    // The picture and options must be in the dialog's imager before ShowImagerOptions, which fills
    // the controls from there. An empty Imager skips this block and leaves the dialog as
    // constructed.
    dialog->EditedImage().Assign(Imager);
    TImageLoadForm::CopyImagerOptions(Imager, dialog->EditedImage());
    dialog->SetPictureButtonsEnabled(true);
    dialog->SetPlaceholderVisible(false);
    dialog->EnableOptions(true);
    dialog->ShowImagerOptions();
  }
  // This comes after EnableOptions(true), which would otherwise leave the draw style combo
  // enabled.
  dialog->SetDrawStyleLocked(DrawStyleLocked);
  // Until here the edits went to the dialog's own imager, so a dialog that is not accepted leaves
  // the caller's picture as it was.
  if (dialog->ShowModal() != ui::mrOk) return std::nullopt;
  if (dialog->PlaceholderVisible()) {
    Imager.Clear();
    Imager.SetDrawStyle(ui::TImage::dsStretch);
  } else {
    Imager.Assign(dialog->EditedImage());
    TImageLoadForm::CopyImagerOptions(dialog->EditedImage(), Imager);
  }
  // The text is copied into the result before the dialog is freed on return.
  return dialog->LoadedExt;
}

void ForceCloseForm(ui::TForm* Window) {
  if (Window == nullptr) return;
  // The mark has to be set before Close, because a window that guards its closing consults it
  // during the close query.
  if (auto* marked = dynamic_cast<shell::IClosingMark*>(Window)) marked->SetMayClose();
  Window->Close();
}

}  // namespace tarvel::records

#include "moc_ImageLoadForm.cpp"
