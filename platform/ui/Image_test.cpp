/*
 * Checks the decoders and the picture control with small pictures generated by the test helpers.
 * Streams are loaded under right and wrong extensions, damaged at chosen bytes, or enlarged only
 * in their header, and each refusal must leave the control as it was. The last test covers
 * copying, clearing and the double-click signal.
 */
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "platform/ui/Image_testutil.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::ui {
namespace {

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }
};

TEST_F(ImageTest, LoadsEachFormatOnlyAsItself) {
  const std::string jpeg = testing::MakeJpeg(40, 30);
  const std::string png = testing::MakeQtPicture(20, 10, "PNG");
  const std::string bmp = testing::MakeQtPicture(8, 6, "BMP");
  struct Case {
    const char* Name;
    // A reference, so the strings above must outlive the table.
    const std::string& Bytes;
    const char* Extension;
    bool Loads;
    int Width, Height;
  };
  const Case cases[] = {
      {"jpeg", jpeg, ".jpg", true, 40, 30},   {"jpeg upper case", jpeg, ".JPG", true, 40, 30},
      {"png", png, ".Png", true, 20, 10},     {"bmp", bmp, ".bmp", true, 8, 6},
      {"png as jpeg", png, ".jpg", false, 0, 0}, {"jpeg as bmp", jpeg, ".bmp", false, 0, 0},
      {"png as gif", png, ".Gif", false, 0, 0},  {"unknown extension", png, ".tif", false, 0, 0},
  };
  for (const Case& c : cases) {
    // A new control for each case, so Empty() after a refusal shows that nothing was left behind
    // by the failed load.
    TImage image;
    EXPECT_EQ(image.LoadFromBytes(c.Bytes, c.Extension), c.Loads) << c.Name;
    if (!c.Loads) {
      EXPECT_TRUE(image.Empty()) << c.Name;
      continue;
    }
    EXPECT_EQ(image.Picture().width(), c.Width) << c.Name;
    EXPECT_EQ(image.Picture().height(), c.Height) << c.Name;
    EXPECT_EQ(image.Stream(), c.Bytes) << c.Name << ": the picture's own stream is kept";
  }
}

TEST_F(ImageTest, JpegPixelsComeThroughLibjpeg) {
  QImage decoded;
  ASSERT_TRUE(DecodeJpeg(testing::MakeJpeg(64, 64, 100), decoded));
  // The gradient: red grows to the right, green downwards.
  EXPECT_LT(qRed(decoded.pixel(0, 32)), 16);
  EXPECT_GT(qRed(decoded.pixel(63, 32)), 240);
  EXPECT_GT(qGreen(decoded.pixel(32, 63)), 240);
  // A range and not an exact value, because JPEG compression is lossy.
  EXPECT_NEAR(qBlue(decoded.pixel(32, 32)), 128, 8);
}

TEST_F(ImageTest, DamagedAndOversizedPicturesAreRefused) {
  const std::string jpeg = testing::MakeJpeg(40, 30);
  TImage image;
  // A good picture is loaded first, so that each refusal below can be shown to leave its stream in
  // place.
  ASSERT_TRUE(image.LoadFromBytes(jpeg, ".jpg"));
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Extension;
  };
  std::string badHeader = jpeg;
  badHeader[1] = 0;  // no start-of-image marker
  std::string truncated = jpeg.substr(0, 20);
  // A header that claims 9000 x 5000 pixels (SOF0 height and width):
  // 45 million pixels, beyond the bound though each side is within it.
  std::string huge = jpeg;
  const std::size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // After the two marker bytes come two of length and one of precision, so height starts at offset
  // 5 and width at 7, high byte first: 0x1388 is 5000 and 0x2328 is 9000.
  huge[sof + 5] = static_cast<char>(0x13);
  huge[sof + 6] = static_cast<char>(0x88);
  huge[sof + 7] = static_cast<char>(0x23);
  huge[sof + 8] = static_cast<char>(0x28);
  // A PNG's signature and header chunk take 33 bytes, so a cut at 30 falls inside the header
  // chunk.
  std::string pngTruncated = testing::MakeQtPicture(20, 10, "PNG").substr(0, 30);
  const Case cases[] = {
      {"garbage", "not a picture at all", ".jpg"}, {"damaged header", badHeader, ".jpg"},
      {"truncated jpeg", truncated, ".jpg"},       {"beyond the size bound", huge, ".jpg"},
      {"truncated png", pngTruncated, ".Png"},     {"empty", "", ".Png"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(image.LoadFromBytes(c.Bytes, c.Extension)) << c.Name;
    EXPECT_TRUE(image.Stream() == jpeg) << c.Name << ": the shown picture stays";
  }
  // One byte over the stream limit, which is tested before any decoding.
  EXPECT_FALSE(image.LoadFromBytes(std::string(kMaxPictureBytes + 1, 'x'), ".Png"));
}

TEST_F(ImageTest, AssignClearAndDoubleClick) {
  TImage a, b;
  ASSERT_TRUE(a.LoadFromBytes(testing::MakeQtPicture(4, 4, "PNG"), ".Png"));
  a.SetDrawStyle(TImage::dsProportional);
  b.Assign(a);
  EXPECT_EQ(b.Stream(), a.Stream());
  // The extension keeps the letter case it was loaded with; only the format lookup ignores case.
  EXPECT_EQ(b.Extension(), ".Png");
  EXPECT_EQ(b.DrawStyle(), TImage::dsProportional);
  b.Clear();
  EXPECT_TRUE(b.Empty());
  EXPECT_TRUE(b.Stream().empty());
  QSignalSpy spy(&a, &TImage::DoubleClicked);
  a.resize(20, 20);
  a.show();
  QTest::mouseDClick(&a, Qt::LeftButton);
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
}  // namespace tarvel::ui
