/*
 * Checks SetReportLogo on a title band with one image and four labels. Each test writes a logo and
 * its flag into the company table, calls the routine directly or from a report's BeforePrint, and
 * then looks at the image, the label positions and the table's state. The caller's done flag
 * steers the routine, so the tests clear it whenever the logo is to be loaded again.
 */
#include "app/reports/ui/ReportLogo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/reports/ui/ReportsFixture_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "platform/os/PathText.h"
#include "platform/ui/Image_testutil.h"
#include "platform/ui/ReportBands.h"

namespace tarvel::reports {
namespace {

namespace fs = std::filesystem;

class ReportLogoTest : public testing::ReportsFixture {
 protected:
  void SetUp() override {
    ReportsFixture::SetUp();
    auto* band = report.AddBand("TitleBand1", ui::TQRBandType::rbTitle);
    band->Height = 112;
    // Left 10 and width 90 put the moved labels at 10 + 90 + 2 = 102.
    image = band->Add<ui::TQRImage>("ImageTitulo", 10, 0, 90, 70);
    first = band->Add<ui::TQRLabel>("CompanyName", 0, 0, 700, 20);
    second = band->Add<ui::TQRLabel>("TelefonosCompany", 0, 54, 700, 17);
    // Its width of 650 differs from Second's 700, so the 610 expected later shows that it takes
    // over Second's new width instead of shrinking by itself, which would give 560.
    third = band->Add<ui::TQRLabel>("Direccion2Company", 0, 38, 650, 17);
    fourth = band->Add<ui::TQRLabel>("Direccion1Company", 0, 22, 600, 17);
  }
  void SetLogo(bool onReports, const std::string& bytes) {
    EditCompany([&](TTarvelTable& t) {
      t.FieldByName("FE_LOGOREPORTE")->SetAsBoolean(onReports);
      shell::WriteBlob(t, "FE_LOGO", bytes);
    });
  }
  // Every file of the company's temporary folder (the old routine wrote
  // the logo there).
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> out;
    const std::string tmp = os::NativePath(Base() + shell::FolderSettings().DirectorioLocal);
    // The directory iterator throws on a folder that does not exist, and a missing folder simply
    // counts as having no files.
    if (fs::exists(tmp))
      for (const auto& e : fs::recursive_directory_iterator(tmp)) out.push_back(e.path().string());
    return out;
  }

  ui::TQuickRep report;
  ui::TQRImage* image = nullptr;
  ui::TQRLabel *first = nullptr, *second = nullptr, *third = nullptr, *fourth = nullptr;
};

TEST_F(ReportLogoTest, EachPictureFormatDecodesInMemoryAndMovesTheLabels) {
  // The picture widths differ from one another and from the image's 90, so a picture left over
  // from another case cannot pass.
  const struct {
    const char* Name;
    std::string Bytes;
    bool Shown;
    int Width;
  } cases[] = {
      {"jpeg", ui::testing::MakeJpeg(40, 30), true, 40},
      {"bmp", ui::testing::MakeQtPicture(24, 12, "BMP"), true, 24},
      {"ico", ui::testing::MakeQtPicture(16, 16, "ICO"), true, 16},
      {"png", ui::testing::MakeQtPicture(20, 10, "PNG"), true, 20},
      {"no picture", "not a picture at all", false, 0},
      {"empty", "", false, 0},
  };
  const std::vector<std::string> tempBefore = TempFiles();
  for (const auto& c : cases) {
    SetLogo(true, c.Bytes);
    // The image starts out visible, so a hidden one afterwards is the routine's doing. Labels and
    // widths are reset because each shown case moves them.
    image->Visible = true;
    image->Picture = QImage();
    first->Left = second->Left = third->Left = fourth->Left = 0;
    second->Width = 700, third->Width = 650;
    bool done = false;
    SetReportLogo(done, *image, *first, *second, third, fourth);
    EXPECT_TRUE(done) << c.Name;
    EXPECT_EQ(image->Visible, c.Shown) << c.Name;
    if (c.Shown) {
      EXPECT_EQ(image->Picture.width(), c.Width) << c.Name;
      EXPECT_EQ(first->Left, 10 + 90 + 2) << c.Name;
      EXPECT_EQ(second->Left, 102) << c.Name;
      // The image's own width of 90 counts here, not the picture's: the label shrinks to 610 for
      // the 40 wide JPEG and the 16 wide icon alike.
      EXPECT_EQ(second->Width, 700 - 90) << c.Name;
      EXPECT_EQ(third->Left, 102) << c.Name;
      EXPECT_EQ(third->Width, 610) << c.Name;
      EXPECT_EQ(fourth->Left, 102) << c.Name;
      EXPECT_EQ(fourth->Width, 600) << c.Name;
    } else {
      EXPECT_EQ(first->Left, 0) << c.Name;
      EXPECT_EQ(second->Width, 700) << c.Name;
    }
    EXPECT_FALSE(files->FE_EMPRESA->Active()) << c.Name << ": the company table is closed again";
  }
  EXPECT_EQ(TempFiles(), tempBefore) << "no picture file is written";
}

TEST_F(ReportLogoTest, NothingHappensWithTheLogoOffOrTheDoneFlagSet) {
  SetLogo(false, ui::testing::MakeQtPicture(20, 10, "PNG"));
  bool done = false;
  SetReportLogo(done, *image, *first, *second);
  EXPECT_TRUE(done);
  EXPECT_TRUE(image->Picture.isNull());
  EXPECT_EQ(first->Left, 0);
  EXPECT_FALSE(files->FE_EMPRESA->Active());

  // The logo is now switched on while done is still set from the first call, so only the flag can
  // hold the routine back.
  SetLogo(true, ui::testing::MakeQtPicture(20, 10, "PNG"));
  SetReportLogo(done, *image, *first, *second);
  EXPECT_TRUE(image->Picture.isNull()) << "the flag was set: the routine does nothing";
  EXPECT_EQ(first->Left, 0);
  done = false;
  SetReportLogo(done, *image, *first, *second);
  EXPECT_FALSE(image->Picture.isNull());
  EXPECT_EQ(first->Left, 102);
  EXPECT_EQ(third->Left, 0) << "labels not given stay";
}

TEST_F(ReportLogoTest, TheLogoIsLaidOutAtItsSizeOrStretched) {
  SetLogo(true, ui::testing::MakeQtPicture(60, 40, "PNG"));
  bool done = false;
  report.RecordCount = 0;
  report.BeforePrint = [&](ui::TQuickRep&, bool&) { SetReportLogo(done, *image, *first, *second, third, fourth); };
  first->SetCaption("Empresa");
  report.Prepare();
  ASSERT_EQ(report.PageCount(), 1);
  const auto& items = report.Pages()[0].Items;
  auto img = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.Kind == ui::TQRPageItem::piImage; });
  ASSERT_NE(img, items.end());
  EXPECT_EQ(img->Box, QRectF(10, 0, 60, 40)) << "not stretched: drawn at its size";
  image->Stretch = true;
  // Without this the routine would return at once in the second Prepare.
  done = false;
  report.Prepare();
  // Searched for again in the new pages, since items and img belong to the first Prepare.
  auto stretched = std::find_if(report.Pages()[0].Items.begin(), report.Pages()[0].Items.end(),
                                [](const auto& i) { return i.Kind == ui::TQRPageItem::piImage; });
  EXPECT_EQ(stretched->Box, QRectF(10, 0, 90, 70));
}

}  // namespace
}  // namespace tarvel::reports
