#pragma once
// TImageLoadForm ("Editor de Imagenes"): the small modal dialog in which the
// user loads a picture from a file, removes it, or adjusts how it is drawn
// (the imager's drawing options, platform/ui/ImagerOptions.h, and its draw
// style). It works on its own imager ImageForm; the caller copies the
// picture and the options in before and back after (RunPictureEditor does
// the whole protocol). The options live in the imager only: what a record
// stores is the picture itself.
//
// Option controls set the imager's options by name: a control's name after
// its first "_" (track bars, colour combo) or its second "_" (edits, check
// box) names the option (ImagerOptionOfControl). All of them start
// disabled; a picture enables them.
//
// Registered as "TImageLoadForm" (an IPictureEditor) for the company file
// window's logo.
//
// Threads: main thread only.

#include <QPointer>
#include <QSet>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ui/OpenedWindows.h"
#include "platform/ui/Form.h"

class QFileDialog;

namespace Ui {
class TImageLoadForm;
}

namespace tarvel::ui {
class TImage;
}  // namespace tarvel::ui

namespace tarvel::records {

class TImageLoadForm : public ui::TForm, public shell::IPictureEditor {
  Q_OBJECT
 public:
  explicit TImageLoadForm(QWidget* owner);
  ~TImageLoadForm() override;

  // Components (names of the form resource).
  // The file dialog of "&Cargar" (filter "|*.BMP||*.JPG||*.GIF||*.ICO||*.PNG").
  QFileDialog* OpenDialog1 = nullptr;

  // Fields.
  // The option controls' state at first show, in component order.
  struct TSavedState {
    QPointer<QWidget> Control;
    QVariant Value;
  };
  std::vector<TSavedState> Defaults;
  std::string LoadedExt;        // extension of the file loaded last, with its dot
  bool DrawStyleLocked = false;  // set by the caller: the draw style may not change

  void EnableOptions(bool Enable) override;
  void ShowImagerOptions() override;
  static void CopyImagerOptions(const ui::TImage& Source, ui::TImage& Target);

  // Loads the picture file Path as "&Cargar" does once the file is chosen.
  // Throws ErrorMessages "La imagen no puede ser cargada" when it cannot
  // be loaded; the dialog then stays as it was.
  void LoadPictureFile(const std::string& Path);

  // IPictureEditor.
  ui::TImage* Imager() override;
  bool PlaceholderVisible() const override;
  void SetPlaceholderVisible(bool Visible) override;
  void SetPictureButtonsEnabled(bool Enabled) override;
  void SetDrawStyleLocked(bool Locked) override;
  // The picture being edited, with its options.
  ui::TImage& EditedImage();

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void B_BuscarClick();
  void B_BorrarClick();
  void B_DefectoClick();
  std::vector<QWidget*> OptionControls() const;
  void OptionChanged(QWidget* control);
  void CheckListChanged();
  void DrawStyleChanged();

  // The rotation and wave edits, which take digits, "-" and Backspace only.
  QSet<QObject*> FDigitEdits;

  std::unique_ptr<Ui::TImageLoadForm> ui;
};

// The picture-editor protocol of a caller whose imager is Imager: the
// dialog, owned by Owner, takes the picture and its options when there is
// one; runs modally; on OK the caller's imager gets the dialog's picture and
// options, or, when the dialog was left without a picture, the empty picture
// drawn stretched. Returns nothing when the dialog was not accepted, else
// the dialog's LoadedExt (empty when no file was loaded). The dialog is
// freed in every case.
std::optional<std::string> RunPictureEditor(QWidget* Owner, ui::TImage& Imager, bool DrawStyleLocked);

// Sets Window's closing mark (when it is a shell::IClosingMark) and closes
// it. Nothing for a null window.
void ForceCloseForm(ui::TForm* Window);

}  // namespace tarvel::records
