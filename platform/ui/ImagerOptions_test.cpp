/*
 * Checks the option pipeline, the name lookups and the painting of TImage by comparing exact
 * pixels. Small pictures with known colours go through ApplyImagerOptions, and single pixels are
 * compared with values worked out by hand from the formulas. The sponge has its own test, since
 * its offsets come from a hash and are checked by range instead of by value. The last test paints
 * real widgets, so it needs a running Qt application.
 */
#include "platform/ui/ImagerOptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

// A 3 x 3 picture whose pixel (x, y) is (10 x + 1, 10 y + 2, 100, 255).
QImage Grid() {
  // Red tells the column and green the row, so a pixel that a flip, turn or wave has moved shows
  // where it came from.
  QImage image(3, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) image.setPixel(x, y, qRgba(10 * x + 1, 10 * y + 2, 100, 255));
  return image;
}

// In a picture of one colour all neighbours are equal, so a filter whose weights add up to 1 must
// leave it unchanged, borders included.
QImage Flat(QRgb colour, int size = 4) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// Set changes a fresh set of options, and the pixel at (X, Y) of the drawn result must then equal
// Expected, alpha included.
struct TPixelCase {
  const char* Name;
  std::function<void(TImagerOptions&)> Set;
  QImage Picture;
  int X, Y;
  QRgb Expected;
};

TEST(ImagerOptionsTest, EachOptionDrawsThePixelsItShould) {
  // Some values traced: lightness 50 adds 127, so red 1 becomes 128. At the centre of Grid the
  // blur sums red to (1 + 2 * 11 + 21) * 4 = 176, and (176 + 8) / 16 = 11. The sharpened corner
  // gives 5 * 21 - (11 + 21 + 21 + 21) = 31. In the wrapped wave, row 1 of 3 has a sine of about
  // 0.87, which rounds to a shift of 1, so x 2 reads x 3, which wraps to 0.
  const std::vector<TPixelCase> cases = {
      {"neutral", [](TImagerOptions&) {}, Grid(), 2, 1, qRgba(21, 12, 100, 255)},
      {"lightness +50 adds 127", [](TImagerOptions& o) { o.Lightness = 50; }, Grid(), 0, 0, qRgba(128, 129, 227, 255)},
      {"lightness -100 clamps at 0", [](TImagerOptions& o) { o.Lightness = -100; }, Grid(), 2, 2, qRgba(0, 0, 0, 255)},
      {"contrast -255 gives mid grey", [](TImagerOptions& o) { o.Contrast = -255; }, Grid(), 1, 2,
       qRgba(128, 128, 128, 255)},
      {"contrast 255 pushes to the ends", [](TImagerOptions& o) { o.Contrast = 255; }, Grid(), 0, 0,
       qRgba(0, 0, 0, 255)},
      {"saturation 0 gives the grey", [](TImagerOptions& o) { o.Saturation = 0; }, Flat(qRgb(200, 100, 50)), 1, 1,
       qRgba(qGray(200, 100, 50), qGray(200, 100, 50), qGray(200, 100, 50), 255)},
      {"saturation 100 keeps the colour", [](TImagerOptions& o) { o.Saturation = 100; }, Flat(qRgb(200, 100, 50)), 1,
       1, qRgba(200, 100, 50, 255)},
      {"colour filter red keeps only red", [](TImagerOptions& o) { o.Color = QColor(255, 0, 0); },
       Flat(qRgb(200, 100, 50)), 0, 0, qRgba(200, 0, 0, 255)},
      {"grey scale", [](TImagerOptions& o) { o.GrayScale = true; }, Flat(qRgb(200, 100, 50)), 3, 3,
       qRgba(qGray(200, 100, 50), qGray(200, 100, 50), qGray(200, 100, 50), 255)},
      {"inverted", [](TImagerOptions& o) { o.Inverted = true; }, Grid(), 1, 0, qRgba(244, 253, 155, 255)},
      {"horizontal flip", [](TImagerOptions& o) { o.HorizontallyFlipped = true; }, Grid(), 0, 1,
       qRgba(21, 12, 100, 255)},
      {"vertical flip", [](TImagerOptions& o) { o.VerticallyFlipped = true; }, Grid(), 0, 0, qRgba(1, 22, 100, 255)},
      {"both flips", [](TImagerOptions& o) { o.HorizontallyFlipped = o.VerticallyFlipped = true; }, Grid(), 0, 0,
       qRgba(21, 22, 100, 255)},
      {"blur keeps a flat picture", [](TImagerOptions& o) { o.GaussianBlur = 5; }, Flat(qRgb(90, 80, 70)), 0, 3,
       qRgba(90, 80, 70, 255)},
      {"blur mixes neighbours 1-2-1", [](TImagerOptions& o) { o.GaussianBlur = 1; }, Grid(), 1, 1,
       qRgba(11, 12, 100, 255)},
      {"sharpen keeps a flat picture", [](TImagerOptions& o) { o.Sharpen = 10; }, Flat(qRgb(90, 80, 70)), 2, 2,
       qRgba(90, 80, 70, 255)},
      {"sharpen lifts a corner", [](TImagerOptions& o) { o.Sharpen = 10; }, Grid(), 2, 2, qRgba(31, 32, 100, 255)},
      {"sponge keeps a flat picture", [](TImagerOptions& o) { o.Sponge = 10; }, Flat(qRgb(90, 80, 70)), 1, 2,
       qRgba(90, 80, 70, 255)},
      {"emboss of a flat picture is mid grey", [](TImagerOptions& o) { o.Embossed = true; }, Flat(qRgb(90, 80, 70)), 1,
       1, qRgba(128, 128, 128, 255)},
      {"rotation 180 about the middle", [](TImagerOptions& o) { o.Angle = 180; }, Grid(), 0, 0,
       qRgba(21, 22, 100, 255)},
      {"rotation 360 changes nothing", [](TImagerOptions& o) { o.Angle = 360; }, Grid(), 0, 0, qRgba(1, 2, 100, 255)},
      {"wave without divisions changes nothing", [](TImagerOptions& o) { o.Ratio = 5; }, Grid(), 2, 0,
       qRgba(21, 2, 100, 255)},
      {"wave past the edge is empty without wrap",
       [](TImagerOptions& o) { o.Ratio = 1, o.YDiv = 1, o.XDiv = 0; }, Flat(qRgb(9, 9, 9)), 3, 1, qRgba(0, 0, 0, 0)},
      {"wave past the edge wraps round",
       [](TImagerOptions& o) { o.Ratio = 1, o.YDiv = 1, o.XDiv = 0, o.Wrap = true; }, Grid(), 2, 1,
       qRgba(1, 12, 100, 255)},
  };
  for (const TPixelCase& c : cases) {
    // New options for each case, so no setting leaks from one case into the next.
    TImagerOptions o;
    c.Set(o);
    const QImage drawn = ApplyImagerOptions(c.Picture, o);
    // The size is asserted first because reading a pixel outside the drawn image would give no
    // meaningful colour to compare.
    ASSERT_EQ(drawn.size(), c.Picture.size()) << c.Name;
    EXPECT_EQ(drawn.pixel(c.X, c.Y), c.Expected) << c.Name;
  }
}

TEST(ImagerOptionsTest, SpongeMovesPixelsOnlyWithinItsRadiusAndAlwaysTheSameWay) {
  QImage picture(20, 20, QImage::Format_ARGB32);
  // Each pixel carries its own place in red and green, so after the sponge its colour tells which
  // pixel it was taken from.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) picture.setPixel(x, y, qRgba(x, y, 0, 255));
  TImagerOptions o;
  o.Sponge = 2;
  const QImage a = ApplyImagerOptions(picture, o);
  EXPECT_EQ(a, ApplyImagerOptions(picture, o));
  // Without this check a sponge that moved nothing would pass all the others.
  EXPECT_NE(a, picture);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      // The bound holds at the borders as well: a source beyond the edge is pulled back to the
      // border pixel, which is nearer, not farther.
      EXPECT_LE(std::abs(qRed(a.pixel(x, y)) - x), 2);
      EXPECT_LE(std::abs(qGreen(a.pixel(x, y)) - y), 2);
    }
  }
}

TEST(ImagerOptionsTest, ControlNamesGiveTheirOptionAndOptionsAreSetByName) {
  // The last two names have one underscore and none. Both are too short for their kind and give an
  // empty option.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Track_Lightness", "Lightness"},   {"Track_GaussianBlur", "GaussianBlur"}, {"combo_Color", "Color"},
      {"edit_Rotation_Angle", "Angle"},   {"edit_Rotation_X", "CenterX"},        {"edit_Rotation_Y", "CenterY"},
      {"edit_Wave_Ratio", "Ratio"},       {"edit_Wave_XDiv", "XDiv"},            {"checkbox_Wave_Wrap", "Wrap"},
      {"edit_Rotation", ""},              {"Panel1", ""}};
  for (const auto& [control, option] : names) EXPECT_EQ(ImagerOptionOfControl(control), option) << control;

  TImagerOptions o;
  EXPECT_TRUE(SetImagerOption(o, "CenterY", 40));
  EXPECT_TRUE(SetImagerOption(o, "Wrap", 1));
  EXPECT_TRUE(SetImagerOption(o, "Inverted", 1));
  // 300 lies above the full percentage and is still stored as given; the comparison below expects
  // it unchanged.
  EXPECT_TRUE(SetImagerOption(o, "Saturation", 300));
  // Color is a QColor and stands in neither lookup table, so setting it by number is refused just
  // like an unknown name.
  EXPECT_FALSE(SetImagerOption(o, "Color", 3));
  EXPECT_FALSE(SetImagerOption(o, "Nothing", 3));
  TImagerOptions expected;
  expected.CenterY = 40, expected.Wrap = true, expected.Inverted = true, expected.Saturation = 300;
  // The defaulted comparison covers all the fields, so this also proves that the two refused calls
  // changed nothing.
  EXPECT_EQ(o, expected);
}

// The draw styles, read from what the control paints: a 2 x 2 red picture
// in an 8 x 8 control.
TEST(ImagerOptionsTest, DrawStylesPlaceThePictureAndOptionsChangeWhatIsPainted) {
  // Qt widgets can be made only once an application object exists, so this comes before the first
  // TImage.
  testing::EnsureApplication();
  QImage red(2, 2, QImage::Format_ARGB32);
  red.fill(qRgb(255, 0, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // PNG keeps colours without loss, so the painted pixels can be compared with pure red exactly.
  red.save(&buffer, "PNG");
  struct TStyleCase {
    int Style;
    std::vector<QPoint> Red, NotRed;
  };
  // Centred, the picture starts at (8 - 2) / 2 = 3 and covers pixels 3 and 4 each way. Stretched,
  // tiled or scaled in proportion, a square picture fills the square control, so those styles list
  // no pixel that must stay free of red.
  const std::vector<TStyleCase> cases = {
      {TImage::dsNormal, {{0, 0}, {1, 1}}, {{2, 2}, {7, 7}}},
      {TImage::dsCenter, {{3, 3}, {4, 4}}, {{0, 0}, {7, 7}}},
      {TImage::dsStretch, {{0, 0}, {7, 7}, {4, 3}}, {}},
      {TImage::dsTile, {{0, 0}, {7, 7}, {5, 2}}, {}},
      {TImage::dsProportional, {{0, 0}, {7, 7}}, {}},
  };
  for (const TStyleCase& c : cases) {
    TImage image;
    image.setAttribute(Qt::WA_NoSystemBackground);
    // A white background gives the places the picture leaves free a known colour that differs from
    // red.
    image.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    image.setPalette(palette);
    image.resize(8, 8);
    ASSERT_TRUE(image.LoadFromBytes(std::string(png.constData(), png.size()), ".png"));
    image.SetDrawStyle(c.Style);
    // grab renders the widget into a pixmap without it being shown on the screen.
    const QImage painted = image.grab().toImage();
    for (QPoint p : c.Red) EXPECT_EQ(painted.pixel(p), qRgb(255, 0, 0)) << c.Style << " " << p.x() << "," << p.y();
    for (QPoint p : c.NotRed) EXPECT_NE(painted.pixel(p), qRgb(255, 0, 0)) << c.Style << " " << p.x() << "," << p.y();
  }
  TImage image;
  image.resize(8, 8);
  ASSERT_TRUE(image.LoadFromBytes(std::string(png.constData(), png.size()), ".png"));
  image.SetDrawStyle(TImage::dsStretch);
  TImagerOptions o;
  o.Inverted = true;
  image.SetOptions(o);
  // Inverting red (255, 0, 0) gives cyan (0, 255, 255), which proves that the options reach the
  // painting.
  EXPECT_EQ(image.grab().toImage().pixel(4, 4), qRgb(0, 255, 255));
  // The stream is the picture as loaded, whatever the options.
  EXPECT_EQ(image.Stream(), std::string(png.constData(), png.size()));
  // Still red: Picture gives the loaded image and not the inverted one that was painted.
  EXPECT_EQ(image.Picture().pixel(0, 0), qRgb(255, 0, 0));
}

}  // namespace
}  // namespace tarvel::ui
