/*
 * Drives the picture dialog through its own widgets and checks the imager, the controls and what a
 * caller gets back. Modal windows are answered by queued functions: a test calls AnswerNextModal
 * before the click or call that opens the window, and the function receives that window and
 * returns its result. An answer may itself queue another, as when a file is chosen while the
 * editor is running. The fixture clears the queue around each test, so an unused answer cannot
 * reach the next one.
 */
#include "app/records/ui/ImageLoadForm.h"
#include "app/shell/ui/WindowContracts.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>
#include <fstream>

#include "app/shell/core/Exceptions.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/WindowRegistry.h"
#include "platform/ui/Image_testutil.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

using ui::TImagerOptions;

// Each test gets its own temporary folder, which QTemporaryDir removes together with the fixture.
class ImageLoadFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    ui::testing::ClearModalAnswers();
    // Without a usable folder the picture files could not be written, so the test stops here.
    ASSERT_TRUE(Folder.isValid());
  }
  void TearDown() override { ui::testing::ClearModalAnswers(); }

  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string path = Folder.filePath(QString::fromStdString(Name)).toStdString();
    // Binary mode keeps the picture bytes unchanged. The temporary stream closes at the end of the
    // statement, so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
  }
  // Answers the next file dialog with Path.
  static void ChooseFile(const std::string& Path) {
    // Path is captured by value because the function runs later, after ChooseFile has returned.
    ui::testing::AnswerNextModal([Path](QWidget& w) {
      auto& dialog = dynamic_cast<QFileDialog&>(w);
      // Typed into the dialog's file name box, as a person would.
      auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
      // Without the name box the dialog is rejected, so the test fails on its own expectations and
      // not on a null pointer.
      if (name == nullptr) return int(QDialog::Rejected);
      // A row still selected in one of the views would be returned by selectedFiles in place of
      // the typed name.
      for (auto* view : dialog.findChildren<QAbstractItemView*>()) view->clearSelection();
      name->setText(QString::fromStdString(Path));
      return int(QDialog::Accepted);
    });
  }
  // The option controls that must follow the picture's presence.
  static std::vector<QWidget*> Options(TImageLoadForm& f) {
    return {Find<QSlider>(f, "Track_Lightness"),   Find<QSlider>(f, "Track_Contrast"),
            Find<QComboBox>(f, "combo_Color"),     Find<QSlider>(f, "Track_Saturation"),
            Find<QSlider>(f, "Track_Sharpen"),     Find<QSlider>(f, "Track_GaussianBlur"),
            Find<QSlider>(f, "Track_Sponge"),      Find<QComboBox>(f, "combo_DrawStyle"),
            Find<QListWidget>(f, "CheckListBox1"), Find<QLineEdit>(f, "edit_Rotation_Angle"),
            Find<QLineEdit>(f, "edit_Rotation_X"), Find<QLineEdit>(f, "edit_Rotation_Y"),
            Find<QLineEdit>(f, "edit_Wave_Ratio"), Find<QLineEdit>(f, "edit_Wave_XDiv"),
            Find<QLineEdit>(f, "edit_Wave_YDiv"),  Find<QCheckBox>(f, "checkbox_Wave_Wrap")};
  }
  // One flag describes the whole dialog: with a picture the options, B_Borrar and B_Defecto are on
  // and the placeholder is hidden, and without one it is the reverse. B_Buscar and B_Aceptar must
  // be on either way. Step appears in the failure text to tell the calls apart.
  static void ExpectOptionsEnabled(TImageLoadForm& f, bool Enabled, const char* Step) {
    for (QWidget* w : Options(f)) EXPECT_EQ(w->isEnabled(), Enabled) << Step << " " << w->objectName().toStdString();
    EXPECT_EQ(Find<QPushButton>(f, "B_Borrar")->isEnabled(), Enabled) << Step;
    EXPECT_EQ(Find<QPushButton>(f, "B_Defecto")->isEnabled(), Enabled) << Step;
    EXPECT_EQ(f.PlaceholderVisible(), !Enabled) << Step;
    EXPECT_TRUE(Find<QPushButton>(f, "B_Buscar")->isEnabled()) << Step;
    EXPECT_TRUE(Find<QPushButton>(f, "B_Aceptar")->isEnabled()) << Step;
  }

  QTemporaryDir Folder;
};

// Takes one dialog through a load, a failed load, a cancelled choice and a removal. The steps
// build on each other: the 40 x 30 picture from the first must survive the next two.
TEST_F(ImageLoadFormTest, LoadingAndRemovingAPictureSwitchTheOptions) {
  ui::TFormPtr<TImageLoadForm> f(ui::TForm::Create<TImageLoadForm>(nullptr));
  EXPECT_EQ(f->Caption(), "Editor de Imagenes");
  EXPECT_EQ(f->size(), QSize(524, 385));
  EXPECT_EQ(Find<QComboBox>(*f, "combo_DrawStyle")->count(), 5);
  ExpectOptionsEnabled(*f, false, "new");
  EXPECT_EQ(f->OpenDialog1->nameFilters(), QStringList({"*.BMP", "*.JPG", "*.GIF", "*.ICO", "*.PNG"}));

  const std::string jpeg = Write("FOTO.JPG", ui::testing::MakeJpeg(40, 30));
  // The answer is queued before the click, because the click runs the file dialog and returns only
  // after that dialog has closed.
  ChooseFile(jpeg);
  QTest::mouseClick(Find<QPushButton>(*f, "B_Buscar"), Qt::LeftButton);
  EXPECT_EQ(f->LoadedExt, ".JPG");
  EXPECT_FALSE(Find<ui::TfcImager>(*f, "ImageForm")->Empty());
  EXPECT_EQ(Find<ui::TfcImager>(*f, "ImageForm")->Picture().size(), QSize(40, 30));
  ExpectOptionsEnabled(*f, true, "loaded");
  ui::testing::SaveWindowPicture(*f, "ImageLoadForm_loaded");

  // A damaged file: the message, and the dialog as it was.
  const std::string bad = Write("roto.png", "no es una imagen");
  ChooseFile(bad);
  ui::testing::ClearShownMessages();
  // Two answers are now queued in the order the windows appear: first the file dialog, then the
  // error message.
  ui::testing::AnswerNextModal(ui::mrOk);
  QTest::mouseClick(Find<QPushButton>(*f, "B_Buscar"), Qt::LeftButton);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "La imagen no puede ser cargada");
  // An empty queue shows that both windows really opened and used up their answers.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  // The extension and picture of the earlier load must still be there, since LoadPictureFile
  // changes nothing before the load succeeds.
  EXPECT_EQ(f->LoadedExt, ".JPG");
  EXPECT_EQ(Find<ui::TfcImager>(*f, "ImageForm")->Picture().size(), QSize(40, 30));
  ExpectOptionsEnabled(*f, true, "after the damaged file");

  // A cancelled file dialog changes nothing.
  ui::testing::AnswerNextModal(int(QDialog::Rejected));
  QTest::mouseClick(Find<QPushButton>(*f, "B_Buscar"), Qt::LeftButton);
  EXPECT_EQ(Find<ui::TfcImager>(*f, "ImageForm")->Picture().size(), QSize(40, 30));

  QTest::mouseClick(Find<QPushButton>(*f, "B_Borrar"), Qt::LeftButton);
  EXPECT_TRUE(Find<ui::TfcImager>(*f, "ImageForm")->Empty());
  ExpectOptionsEnabled(*f, false, "removed");
}

// Each case works a control in Act and makes the same change to a default option set in Expected.
// Whole sets are compared, so an option altered by accident fails the case as well.
TEST_F(ImageLoadFormTest, EachOptionControlSetsItsImagerOption) {
  ui::TFormPtr<TImageLoadForm> f(ui::TForm::Create<TImageLoadForm>(nullptr));
  // No picture is loaded in this test, so the options are enabled by hand.
  f->EnableOptions(true);
  struct TCase {
    const char* Name;
    // Acts on the dialog as a user's change to one or more controls would.
    std::function<void(TImageLoadForm&)> Act;
    // Changes a default option set into the one the imager should then hold.
    std::function<void(TImagerOptions&)> Expected;
  };
  const std::vector<TCase> cases = {
      {"brightness", [](TImageLoadForm& d) { Find<QSlider>(d, "Track_Lightness")->setValue(40); },
       [](TImagerOptions& o) { o.Lightness = 40; }},
      {"contrast", [](TImageLoadForm& d) { Find<QSlider>(d, "Track_Contrast")->setValue(-200); },
       [](TImagerOptions& o) { o.Contrast = -200; }},
      {"saturation", [](TImageLoadForm& d) { Find<QSlider>(d, "Track_Saturation")->setValue(250); },
       [](TImagerOptions& o) { o.Saturation = 250; }},
      {"sharpen", [](TImageLoadForm& d) { Find<QSlider>(d, "Track_Sharpen")->setValue(7); },
       [](TImagerOptions& o) { o.Sharpen = 7; }},
      {"blur", [](TImageLoadForm& d) { Find<QSlider>(d, "Track_GaussianBlur")->setValue(3); },
       [](TImagerOptions& o) { o.GaussianBlur = 3; }},
      {"sponge", [](TImageLoadForm& d) { Find<QSlider>(d, "Track_Sponge")->setValue(9); },
       [](TImagerOptions& o) { o.Sponge = 9; }},
      {"colour",
       [](TImageLoadForm& d) {
         // Finding the item by its text keeps the case independent of the order of the colour
         // list.
         Find<QComboBox>(d, "combo_Color")->setCurrentIndex(Find<QComboBox>(d, "combo_Color")->findText("Rojo"));
       },
       [](TImagerOptions& o) { o.Color = QColor(255, 0, 0); }},
      {"angle", [](TImageLoadForm& d) { Find<QLineEdit>(d, "edit_Rotation_Angle")->setText("90"); },
       [](TImagerOptions& o) { o.Angle = 90; }},
      {"centre",
       [](TImageLoadForm& d) {
         Find<QLineEdit>(d, "edit_Rotation_X")->setText("12"), Find<QLineEdit>(d, "edit_Rotation_Y")->setText("7");
       },
       [](TImagerOptions& o) { o.CenterX = 12, o.CenterY = 7; }},
      {"not a number is 0", [](TImageLoadForm& d) { Find<QLineEdit>(d, "edit_Rotation_Y")->setText("-"); },
       [](TImagerOptions& o) { o.CenterY = 0; }},
      {"wave",
       [](TImageLoadForm& d) {
         Find<QLineEdit>(d, "edit_Wave_Ratio")->setText("4"), Find<QLineEdit>(d, "edit_Wave_XDiv")->setText("2"),
             Find<QLineEdit>(d, "edit_Wave_YDiv")->setText("3");
         Find<QCheckBox>(d, "checkbox_Wave_Wrap")->setChecked(true);
       },
       [](TImagerOptions& o) { o.Ratio = 4, o.XDiv = 2, o.YDiv = 3, o.Wrap = true; }},
      {"check marks",
       [](TImageLoadForm& d) {
         // Items 0 and 3 are Embossed and Inverted in the order of kCheckListOptions; the next
         // case covers items 1, 2 and 4.
         Find<QListWidget>(d, "CheckListBox1")->item(0)->setCheckState(Qt::Checked);
         Find<QListWidget>(d, "CheckListBox1")->item(3)->setCheckState(Qt::Checked);
       },
       [](TImagerOptions& o) { o.Embossed = true, o.Inverted = true; }},
      {"the other marks",
       [](TImageLoadForm& d) {
         for (int i : {1, 2, 4}) Find<QListWidget>(d, "CheckListBox1")->item(i)->setCheckState(Qt::Checked);
       },
       [](TImagerOptions& o) { o.GrayScale = o.HorizontallyFlipped = o.VerticallyFlipped = true; }},
  };
  for (const TCase& c : cases) {
    Find<ui::TfcImager>(*f, "ImageForm")->SetOptions(TImagerOptions());
    QTest::mouseClick(Find<QPushButton>(*f, "B_Defecto"), Qt::LeftButton);  // nothing saved yet: only the colour goes back to none
    Find<ui::TfcImager>(*f, "ImageForm")->SetOptions(TImagerOptions());
    for (int i = 0; i < 5; ++i) Find<QListWidget>(*f, "CheckListBox1")->item(i)->setCheckState(Qt::Unchecked);
    // Unchecking the items runs CheckListChanged, which writes to the imager, so the options are
    // reset once more right before Act.
    Find<ui::TfcImager>(*f, "ImageForm")->SetOptions(TImagerOptions());
    c.Act(*f);
    TImagerOptions expected;
    c.Expected(expected);
    EXPECT_EQ(Find<ui::TfcImager>(*f, "ImageForm")->Options(), expected) << c.Name;
    // The controls are put back after each case, because they signal only when their value changes
    // and a later case needs a real change. The values this writes to the imager are wiped by the
    // resets at the top of the loop.
    for (QLineEdit* e : {Find<QLineEdit>(*f, "edit_Rotation_Angle"), Find<QLineEdit>(*f, "edit_Wave_Ratio"),
                         Find<QLineEdit>(*f, "edit_Wave_XDiv"), Find<QLineEdit>(*f, "edit_Wave_YDiv")})
      e->setText("0");
    // The -1 matters to the case that types "-": the text goes from "-1" to "-", and CenterY must
    // become 0 and not stay at -1.
    for (QLineEdit* e : {Find<QLineEdit>(*f, "edit_Rotation_X"), Find<QLineEdit>(*f, "edit_Rotation_Y")})
      e->setText("-1");
    Find<QCheckBox>(*f, "checkbox_Wave_Wrap")->setChecked(false);
    for (QSlider* s :
         {Find<QSlider>(*f, "Track_Lightness"), Find<QSlider>(*f, "Track_Contrast"), Find<QSlider>(*f, "Track_Sharpen"),
          Find<QSlider>(*f, "Track_GaussianBlur"), Find<QSlider>(*f, "Track_Sponge")})
      s->setValue(0);
    Find<QSlider>(*f, "Track_Saturation")->setValue(-1);
  }

  // Draw styles by item.
  for (int i = 0; i < 5; ++i) {
    // At i = 0 the combo already stands on that item and emits nothing; the imager still has
    // dsNormal from the constructor. The later steps go through DrawStyleChanged.
    Find<QComboBox>(*f, "combo_DrawStyle")->setCurrentIndex(i);
    EXPECT_EQ(Find<ui::TfcImager>(*f, "ImageForm")->DrawStyle(), i);
  }
  // The up-down steps the angle by 10 and wraps round after 350.
  auto* upDown = ui::testing::Find<QSpinBox>(*f, "UpDown1");
  upDown->setValue(350);
  // One step past 350 wraps to 0, and the two steps further down lead to 20.
  upDown->stepBy(1);
  EXPECT_EQ(Find<QLineEdit>(*f, "edit_Rotation_Angle")->text(), "0");
  upDown->stepBy(2);
  EXPECT_EQ(Find<QLineEdit>(*f, "edit_Rotation_Angle")->text(), "20");
  // The spin box sets the edit's text and the text sets the option, so 20 here covers the whole
  // chain.
  EXPECT_EQ(Find<ui::TfcImager>(*f, "ImageForm")->Options().Angle, 20);
}

TEST_F(ImageLoadFormTest, RotationAndWaveEditsTakeOnlyDigitsMinusAndBackspace) {
  ui::TFormPtr<TImageLoadForm> f(ui::TForm::Create<TImageLoadForm>(nullptr));
  f->EnableOptions(true);
  // The window is shown so that the edit can take focus and receive key events.
  f->show();
  Find<QLineEdit>(*f, "edit_Wave_Ratio")->clear();
  Find<QLineEdit>(*f, "edit_Wave_Ratio")->setFocus();
  // The letters, the blank and the dot are dropped, while the "-" passes even between digits,
  // which leaves "12-3".
  QTest::keyClicks(Find<QLineEdit>(*f, "edit_Wave_Ratio"), "1a2 .-x3");
  EXPECT_EQ(Find<QLineEdit>(*f, "edit_Wave_Ratio")->text(), "12-3");
  // Two Backspaces remove the "3" and then the "-", which also shows that the filter lets this key
  // through.
  QTest::keyClick(Find<QLineEdit>(*f, "edit_Wave_Ratio"), Qt::Key_Backspace);
  QTest::keyClick(Find<QLineEdit>(*f, "edit_Wave_Ratio"), Qt::Key_Backspace);
  EXPECT_EQ(Find<QLineEdit>(*f, "edit_Wave_Ratio")->text(), "12");
  // "12-3" and "12-" are no numbers and gave a ratio of 0; the option follows again as soon as the
  // text reads "12".
  EXPECT_EQ(Find<ui::TfcImager>(*f, "ImageForm")->Options().Ratio, 12);

  // Other fields of the program, the file dialog's name box among them,
  // take what is typed while the editor is open.
  f->OpenDialog1->show();
  auto* name = f->OpenDialog1->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->clear();
  name->setFocus();
  // The number filter would drop the letters, slash and dot, so the full text shows that the
  // filter leaves this box alone.
  QTest::keyClicks(name, "logos/logo1.png");
  EXPECT_EQ(name->text(), "logos/logo1.png");
  f->OpenDialog1->hide();
}

// The caller's options come into the dialog, "&Valores Defecto" goes back
// to the state at first show, and OK hands the picture and options back.
TEST_F(ImageLoadFormTest, ThePictureAndItsOptionsGoInAndComeBackWithDefaultsAsAtFirstShow) {
  // This imager plays the caller's part and is separate from the dialog's ImageForm.
  ui::TImage caller;
  ASSERT_TRUE(caller.LoadFromBytes(ui::testing::MakeQtPicture(20, 10, "PNG"), ".png"));
  TImagerOptions given;
  given.Embossed = true, given.GrayScale = true, given.VerticallyFlipped = true;
  given.Lightness = 30, given.Angle = 90, given.Ratio = 2, given.Color = QColor(0, 0, 255);
  caller.SetOptions(given);
  caller.SetDrawStyle(ui::TImage::dsTile);

  // This is what the caller must hold after OK. Only Lightness and Inverted differ from the given
  // set; the blue filter is lost with the defaults, but the answer selects "Azul" again before
  // accepting.
  TImagerOptions changed = given;
  changed.Lightness = -50, changed.Inverted = true;
  bool checked = false;
  // Capturing by reference works because the answer runs inside the RunPictureEditor call below,
  // while these locals are still alive.
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto& d = dynamic_cast<TImageLoadForm&>(w);
    // The controls show the caller's options, and showing them kept them.
    EXPECT_EQ(Find<QSlider>(d, "Track_Lightness")->value(), 30);
    // Items 0, 1 and 4 stand for Embossed, GrayScale and VerticallyFlipped, which were given; item
    // 2, HorizontallyFlipped, was not.
    EXPECT_EQ(Find<QListWidget>(d, "CheckListBox1")->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(Find<QListWidget>(d, "CheckListBox1")->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(Find<QListWidget>(d, "CheckListBox1")->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Find<QListWidget>(d, "CheckListBox1")->item(4)->checkState(), Qt::Checked);
    EXPECT_EQ(Find<QLineEdit>(d, "edit_Rotation_Angle")->text(), "90");
    // QColor(0, 0, 255) is already in the list, so its named item is selected and no "#0000ff"
    // item is added.
    EXPECT_EQ(Find<QComboBox>(d, "combo_Color")->currentText(), "Azul");
    EXPECT_EQ(Find<QComboBox>(d, "combo_DrawStyle")->currentIndex(), ui::TImage::dsTile);
    // Filling the controls must not have altered a single option, not even through the edits,
    // whose signals stay on.
    EXPECT_EQ(Find<ui::TfcImager>(d, "ImageForm")->Options(), given);
    EXPECT_FALSE(d.PlaceholderVisible());
    EXPECT_TRUE(Find<QPushButton>(d, "B_Defecto")->isEnabled());
    ui::testing::SaveWindowPicture(d, "ImageLoadForm_options");
    // Changes, then "&Valores Defecto": back as at first show, colour none.
    Find<QSlider>(d, "Track_Lightness")->setValue(-80);
    Find<QSlider>(d, "Track_Sponge")->setValue(4);
    Find<QListWidget>(d, "CheckListBox1")->item(0)->setCheckState(Qt::Unchecked);
    Find<QListWidget>(d, "CheckListBox1")->item(3)->setCheckState(Qt::Checked);
    Find<QLineEdit>(d, "edit_Rotation_Angle")->setText("180");
    Find<QCheckBox>(d, "checkbox_Wave_Wrap")->setChecked(true);
    Find<QComboBox>(d, "combo_DrawStyle")->setCurrentIndex(ui::TImage::dsCenter);
    QTest::mouseClick(Find<QPushButton>(d, "B_Defecto"), Qt::LeftButton);
    // The defaults were saved after the controls had been filled from the caller, so Lightness
    // returns to the given 30 and not to 0.
    TImagerOptions back = given;
    back.Color = QColor();
    EXPECT_EQ(Find<ui::TfcImager>(d, "ImageForm")->Options(), back);
    EXPECT_EQ(Find<QSlider>(d, "Track_Lightness")->value(), 30);
    EXPECT_EQ(Find<QSlider>(d, "Track_Sponge")->value(), 0);
    EXPECT_EQ(Find<QListWidget>(d, "CheckListBox1")->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(Find<QListWidget>(d, "CheckListBox1")->item(3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Find<QLineEdit>(d, "edit_Rotation_Angle")->text(), "90");
    EXPECT_EQ(Find<ui::TfcImager>(d, "ImageForm")->DrawStyle(), ui::TImage::dsTile);
    EXPECT_EQ(Find<QComboBox>(d, "combo_Color")->currentIndex(), 0);
    // The user's last changes.
    Find<QComboBox>(d, "combo_Color")->setCurrentIndex(Find<QComboBox>(d, "combo_Color")->findText("Azul"));
    Find<QSlider>(d, "Track_Lightness")->setValue(-50);
    Find<QListWidget>(d, "CheckListBox1")->item(3)->setCheckState(Qt::Checked);
    // Set at the end of the answer, so the check after the call can tell that the function ran
    // through.
    checked = true;
    return ui::mrOk;
  });
  const auto ext = RunPictureEditor(nullptr, caller, false);
  ASSERT_TRUE(checked);
  ASSERT_TRUE(ext.has_value());
  // No file was loaded, so the extension is empty. The optional still holds a value, which is how
  // the caller tells OK from Cancel.
  EXPECT_EQ(*ext, "");
  EXPECT_EQ(caller.Options(), changed);
  EXPECT_EQ(caller.DrawStyle(), ui::TImage::dsTile);
  EXPECT_EQ(caller.Picture().size(), QSize(20, 10));

  // Cancelled: the caller keeps what it had.
  ui::testing::AnswerNextModal([](QWidget& w) {
    auto& d = dynamic_cast<TImageLoadForm&>(w);
    // The removal reaches only the dialog's imager, and the cancelled result keeps it from being
    // copied back.
    QTest::mouseClick(Find<QPushButton>(d, "B_Borrar"), Qt::LeftButton);
    return ui::mrCancel;
  });
  EXPECT_FALSE(RunPictureEditor(nullptr, caller, false).has_value());
  EXPECT_FALSE(caller.Empty());

  // Removed and accepted: the empty picture drawn stretched.
  ui::testing::AnswerNextModal([](QWidget& w) {
    ui::testing::ClickControl(w, "B_Borrar");
    return ui::mrOk;
  });
  ASSERT_TRUE(RunPictureEditor(nullptr, caller, false).has_value());
  EXPECT_TRUE(caller.Empty());
  // The caller had dsTile until now; accepting an empty picture replaces the style as well as the
  // picture.
  EXPECT_EQ(caller.DrawStyle(), ui::TImage::dsStretch);
}

TEST_F(ImageLoadFormTest, ALoadedFileGivesItsExtensionAndALockedDrawStyleStaysLocked) {
  ui::TImage caller;
  // The mixed case in the name checks that the extension comes back as written and is not
  // normalised.
  const std::string bmp = Write("logo.Bmp", ui::testing::MakeQtPicture(8, 8, "BMP"));
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto& d = dynamic_cast<TImageLoadForm&>(w);
    // The caller has no picture, so the combo would be off here even without the lock. The two
    // later checks, made with the other options enabled, are the ones that test it.
    EXPECT_FALSE(Find<QComboBox>(d, "combo_DrawStyle")->isEnabled());
    // This queues an answer from within a running answer; the click that follows opens the file
    // dialog on top of the editor.
    ChooseFile(bmp);
    QTest::mouseClick(Find<QPushButton>(d, "B_Buscar"), Qt::LeftButton);
    EXPECT_FALSE(Find<QComboBox>(d, "combo_DrawStyle")->isEnabled()) << "after loading";
    EXPECT_TRUE(Find<QSlider>(d, "Track_Lightness")->isEnabled());
    Find<QSlider>(d, "Track_Contrast")->setValue(10);
    QTest::mouseClick(Find<QPushButton>(d, "B_Defecto"), Qt::LeftButton);
    EXPECT_FALSE(Find<QComboBox>(d, "combo_DrawStyle")->isEnabled()) << "after the defaults";
    // The defaults were saved at first show, before the file was loaded, with the contrast at 0.
    EXPECT_EQ(Find<QSlider>(d, "Track_Contrast")->value(), 0);
    return ui::mrOk;
  });
  const auto ext = RunPictureEditor(nullptr, caller, true);
  ASSERT_TRUE(ext.has_value());
  EXPECT_EQ(*ext, ".Bmp");
  EXPECT_EQ(caller.Picture().size(), QSize(8, 8));
}

TEST_F(ImageLoadFormTest, TheRegistryMakesItAsThePictureEditor) {
  // The window is made from its registered name and used through IPictureEditor, so a caller needs
  // no knowledge of the TImageLoadForm class.
  ui::TFormPtr<ui::TForm> made(shell::MakeWindow("TImageLoadForm", nullptr));
  auto* editor = dynamic_cast<shell::IPictureEditor*>(made.get());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->PlaceholderVisible());
  // These calls set the label and the buttons directly; no picture has to be loaded for them to
  // take effect.
  editor->SetPlaceholderVisible(false);
  editor->SetPictureButtonsEnabled(true);
  EXPECT_TRUE(ui::testing::Find<QPushButton>(*made, "B_Defecto")->isEnabled());
  EXPECT_FALSE(editor->PlaceholderVisible());
}

// A wait window that refuses to close until its closing mark is set.
class TWaitWindow : public ui::TForm, public shell::IClosingMark {
  Q_OBJECT
 public:
  using ui::TForm::TForm;
  // Stays false until SetMayClose is called, and FormCloseQuery consults it at each attempt to
  // close.
  bool FMayClose = false;
  void SetMayClose() override { FMayClose = true; }

 protected:
  void FormCloseQuery(bool& canClose) override { canClose = FMayClose; }
};

TEST_F(ImageLoadFormTest, ForceCloseFormClosesAWindowThatRefusesOtherwise) {
  ui::TFormPtr<TWaitWindow> wait(ui::TForm::Create<TWaitWindow>(nullptr));
  wait->show();
  wait->Close();
  // The plain Close must be refused first; otherwise the later close would prove nothing about the
  // mark.
  EXPECT_TRUE(wait->isVisible());
  // get() only lends the window. The TFormPtr still owns it, so its state can be read after
  // closing.
  ForceCloseForm(wait.get());
  EXPECT_TRUE(wait->FMayClose);
  EXPECT_FALSE(wait->isVisible());
  // A null window must simply be ignored.
  ForceCloseForm(nullptr);
  // A window without the mark is simply closed.
  ui::TFormPtr<ui::TForm> plain(ui::TForm::Create<ui::TForm>(nullptr));
  plain->show();
  ForceCloseForm(plain.get());
  EXPECT_FALSE(plain->isVisible());
}

}  // namespace
}  // namespace tarvel::records

#include "ImageLoadForm_test.moc"
