/*
 * Runs StartupDataCheck against a company table on disk and compares three things: the stored row,
 * the shared settings and header, and the logo on the image. A test changes the row or the files
 * first, calls Check(), then reads the row back through the fixture. Questions the check would ask
 * are answered from a queue filled beforehand. SharedCompanyTest adds a second company table in a
 * subfolder, for the copying of the header and logo.
 */
#include "app/shell/ui/StartupDataCheck.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/ConfigMainForm.h"
#include "app/shell/ui/ImageControl.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Image.h"
#include "platform/ui/Image_testutil.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"
#include "platform/os/CodePage.h"

namespace tarvel::shell {
namespace {

namespace fs = std::filesystem;

class StartupDataCheckTest : public testing::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // The logo control is made over *image, so the image is made first and, in TearDown, destroyed
    // last.
    image = std::make_unique<ui::TImage>();
    logo = std::make_unique<TImageControl>(*image);
  }
  void TearDown() override {
    logo.reset();
    image.reset();
    CompanyFixture::TearDown();
  }
  bool Check() { return StartupDataCheck(*logo); }
  // Reads the stored row rather than the check's own table, so the value is what was really
  // posted.
  std::string Field(const char* Name) {
    std::string value;
    ReadCompanyRow([&](TTarvelTable& t) { value = t.FieldByName(Name)->AsString(); });
    return value;
  }
  std::string Blob(const char* Name) {
    std::string value;
    ReadCompanyRow([&](TTarvelTable& t) { value = ReadBlob(t, Name); });
    return value;
  }
  // Binary mode gives the bytes as they lie on disk, for comparing whole files.
  std::string FileBytes(const std::string& Name) {
    std::ifstream in(folder / Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<ui::TImage> image;
  std::unique_ptr<TImageControl> logo;
};

TEST_F(StartupDataCheckTest, NoCompanyFileOrNoRowGivesFalse) {
  struct Case {
    const char* Name;
    std::function<void()> Damage;
  };
  const Case cases[] = {
      {"no row",
       [&] {
         TTarvelTable t(nullptr);
         t.SetDatabaseName(Base());
         t.SetTableName("SEmpresas.DAT");
         t.Open();
         t.First();
         t.Delete();
         t.Close();
       }},
      // After the row case: the file goes too.
      {"no company file", [&] { fs::remove(folder / "SEmpresas.dat"); }},
  };
  // The cases build on each other and must stay in this order: the first needs the file that the
  // second removes.
  for (const Case& c : cases) {
    c.Damage();
    EXPECT_FALSE(Check()) << c.Name;
    // With no row the check has already opened the table, so it must close it before giving False.
    EXPECT_FALSE(files->FE_EMPRESA->Active()) << c.Name;
    EXPECT_TRUE(ui::testing::ShownMessages().empty()) << c.Name;
  }
}

TEST_F(StartupDataCheckTest, InitDirLinesGoIntoTheRowAndTheFileIsGone) {
  fs::create_directories(folder / "Hist2");
  fs::create_directories(folder / "Formas2");
  struct Case {
    const char* Name;
    std::string Text;
    std::string Historia;
    std::string Sistema;
  };
  // The first case has no fourth line, so FE_DIRSISTEMA keeps the value it had. In the second the
  // fourth line replaces it, and byte F1 is read as "ñ". The literal is split after \xF1 because
  // the "a" that follows would otherwise count as another hex digit.
  const Case cases[] = {
      // Three lines: three fields; the data folder without its delimiter.
      {"three CR LF lines", "Empre001\\Data\r\nHist2\\\r\nFormas2\\\r\n", "Hist2\\", "Empre001\\FileConfig\\"},
      // LF alone; a Windows-1252 letter; lines past the seventh ignored.
      {"nine LF lines", "Empre001\\Data\nHist2\\\nFormas2\\\nSe\xF1" "al\\\nL\nR\nF\nX\nY\n", "Hist2\\",
       "Señal\\"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, since a successful check removes the file.
    folder.WriteFile("INITDIR.TXT", c.Text);
    ASSERT_TRUE(Check()) << c.Name;
    EXPECT_FALSE(fs::exists(folder / "INITDIR.TXT")) << c.Name;
    // The row keeps the folder as the file gave it; the delimiter is added in the settings only.
    EXPECT_EQ(Field("FE_DIRDATOS"), "Empre001\\Data") << c.Name;
    EXPECT_EQ(Field("FE_DIRHISTORIA"), c.Historia) << c.Name;
    EXPECT_EQ(Field("FE_DIRFORMAS"), "Formas2\\") << c.Name;
    EXPECT_EQ(Field("FE_DIRSISTEMA"), c.Sistema) << c.Name;
    const TFolderSettings& f = FolderSettings();
    EXPECT_EQ(f.DirectorioDatos, "Empre001\\Data\\") << c.Name << ": a folder without delimiter gets one";
    EXPECT_EQ(f.DirectorioDatosEmpresa, "Empre001\\Data\\") << c.Name;
    EXPECT_EQ(f.DirectorioDatosSesion, "Empre001\\Data\\") << c.Name;
    EXPECT_EQ(f.DirectorioTablasHistoria, "Empre001\\Data\\") << c.Name;
    EXPECT_EQ(f.DirectorioHistoria, "Hist2\\") << c.Name;
    EXPECT_EQ(f.DirectorioHistoriaEmpresa, "Hist2\\") << c.Name;
    EXPECT_EQ(f.DirectorioFormasEmpresa, "Formas2\\") << c.Name;
    EXPECT_EQ(f.DirectorioSistema, c.Sistema) << c.Name;
    EXPECT_EQ(f.DirectorioBase, "") << c.Name;
    EXPECT_EQ(f.DirectorioPrograma, Base()) << c.Name << ": the installation folder";
    EXPECT_EQ(f.DirectorioContabilidad, "\\") << c.Name << ": an empty field gives the delimiter";
    EXPECT_FALSE(files->FE_EMPRESA->Active()) << c.Name;
  }
}

TEST_F(StartupDataCheckTest, HeaderTextsAndAddressLines) {
  std::string hundred;
  // Neighbouring letters differ, so a letter lost or doubled where the text is cut would show. The
  // 100 letters must come out as 43, 43 and 14.
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
  struct Case {
    const char* Name;
    std::string Address;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"unbroken 100: no letter lost", hundred, {hundred.substr(0, 43), hundred.substr(43, 43), hundred.substr(86)}},
      {"seven lines keep five", "Uno\r\nDos\r\nTres\r\nCuatro\r\nCinco\r\nSeis\r\nSiete",
       {"Uno", "Dos", "Tres", "Cuatro", "Cinco"}},
      {"accented", "Av. Bolívar\r\nMérida", {"Av. Bolívar", "Mérida"}},
  };
  for (const Case& c : cases) {
    EditCompanyRow([&](TTarvelTable& t) {
      std::string bytes;
      // The table holds Windows-1252 while the header is compared as UTF-8, so "Bolívar" is
      // converted on its way in. A failed ASSERT here leaves just the lambda, not the test.
      ASSERT_TRUE(os::Utf8ToCp1252(c.Address, bytes));
      WriteBlob(t, "FE_DIRECCION1", bytes);
      t.FieldByName("FE_TELEFONO")->SetAsString("0212-5550000");
      t.FieldByName("FE_RIF")->SetAsString("J-12345678-9");
      t.FieldByName("FE_WEBSITE")->SetAsString("www.demo.com");
    });
    ASSERT_TRUE(Check()) << c.Name;
    const TCompanyHeader& h = CompanyHeader();
    // All five lines are compared, the unused ones with an empty text. CompanyHeader() is shared
    // between the cases, so after the five-line address the two-line one also proves that old
    // lines are cleared.
    for (std::size_t i = 0; i < 5; ++i)
      EXPECT_EQ(h.LineasDireccion[i], i < c.Lines.size() ? c.Lines[i] : "") << c.Name << " line " << i;
    EXPECT_EQ(h.EmpresaDireccion1, c.Lines[0]) << c.Name;
    EXPECT_EQ(h.EmpresaDireccion2, c.Lines.size() > 1 ? c.Lines[1] : "") << c.Name;
    EXPECT_EQ(h.EmpresaTelefonos, "0212-5550000") << c.Name;
    EXPECT_EQ(h.EmpresaRif, "J-12345678-9") << c.Name;
    EXPECT_EQ(h.EmpresaWeb, "www.demo.com") << c.Name;
    // The version comes from kInstallation, not from the company row.
    EXPECT_EQ(h.VersionMayor, "10.1") << c.Name;
    EXPECT_EQ(h.VersionMenor, 0) << c.Name;
  }
}

TEST_F(StartupDataCheckTest, WithoutUsersTableTheWindowAsksForTheFolders) {
  fs::create_directories(folder / "Vacio");
  // The folder exists but holds no users table, which is what sends the check to the message and
  // then the window.
  EditCompanyRow([](TTarvelTable& t) { t.FieldByName("FE_DIRDATOS")->SetAsString("Vacio\\"); });
  // Answers are used in the order they are queued: this one for the message, the next for the
  // company file window.
  ui::testing::AnswerNextModal(ui::mrOk);
  // The expectations inside the handler would go unnoticed if no window opened, so the flag is
  // checked after the run.
  bool windowShown = false;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    // A cast to a reference throws when some other window is shown, so the handler can't work on
    // the wrong form.
    auto& form = dynamic_cast<TConfigMainForm&>(w);
    windowShown = true;
    EXPECT_TRUE(form.FStartupMode);
    EXPECT_FALSE(ui::testing::Find<QPushButton>(form, "B_Connect")->isEnabled()) << "no server administration before a log-in";
    // Called directly, so the test doesn't wait for a timer before reading the folder box.
    form.TimerInitTimer();
    EXPECT_EQ(ui::testing::Find<ui::TQuenzEdit>(form, "E_DirectorioDatos")->text(), "Vacio\\");
    ui::testing::Find<ui::TQuenzEdit>(form, "E_DirectorioDatos")->setText("Empre001\\Data\\");
    ui::testing::ClickControl(form, "AceptarBtn012");
    // The window is answered through its own button above, so the handler brings no result of its
    // own.
    return ui::mrNone;
  });
  ASSERT_TRUE(Check());
  EXPECT_TRUE(windowShown);
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, kFoldersNotSetMessage);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Kind, ui::TMsgDlgType::mtInformation);
  EXPECT_EQ(FolderSettings().DirectorioDatos, "Empre001\\Data\\") << "the folders are read again";
  // The folder typed in the window must also be in the stored row, not just in the settings.
  EXPECT_EQ(Field("FE_DIRDATOS"), "Empre001\\Data\\");
  EXPECT_FALSE(files->FE_EMPRESA->Active());
}

// Gives the own row a shared folder, a telephone and a logo, then copies the table's files into
// that folder. Both companies therefore start out equal, and a test changes the shared one to
// create the difference it needs.
class SharedCompanyTest : public StartupDataCheckTest {
 protected:
  void SetUp() override {
    StartupDataCheckTest::SetUp();
    EditCompanyRow([](TTarvelTable& t) {
      t.FieldByName("FE_DIREMPRESA")->SetAsString("Compartida");
      t.FieldByName("FE_TELEFONO")->SetAsString("111");
      WriteBlob(t, "FE_LOGO", ui::testing::MakeQtPicture(10, 10, "PNG"));
    });
    // The copy comes after the row is edited; made earlier, it would lack the telephone and logo
    // and differ from the start.
    fs::create_directories(folder / "Compartida");
    for (const char* name : {"SEmpresas.dat", "SEmpresas.idx", "SEmpresas.blb"})
      fs::copy_file(folder / name, folder / (std::string("Compartida/") + name));
  }
  // Works on a table object of its own and closes it, so the change is stored before the check
  // runs.
  void EditShared(const std::function<void(TTarvelTable&)>& Change) {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Base() + "Compartida\\");
    t.SetTableName("SEmpresas.DAT");
    t.Open();
    t.First();
    t.Edit();
    Change(t);
    t.Post();
    t.Close();
  }
};

TEST_F(SharedCompanyTest, TheSameHeaderAndLogoSizePostNothing) {
  // A different logo of the same size is not looked at.
  EditShared([](TTarvelTable& t) {
    std::string logo = ReadBlob(t, "FE_LOGO");
    // Flipping one bit changes the content and keeps the length, the one thing about the logo that
    // is compared.
    logo.back() ^= 1;
    WriteBlob(t, "FE_LOGO", logo);
  });
  // Taken after the shared edit and before the check. A copied logo would carry the flipped bit
  // into these files.
  const std::string before = FileBytes("SEmpresas.dat") + FileBytes("SEmpresas.blb");
  ASSERT_TRUE(Check());
  EXPECT_EQ(FileBytes("SEmpresas.dat") + FileBytes("SEmpresas.blb"), before);
  EXPECT_EQ(CompanyHeader().EmpresaTelefonos, "111");
}

// Header fields and logo differ here. The values must reach the row, the header texts and the
// image in the same run.
TEST_F(SharedCompanyTest, ADifferentHeaderIsCopiedWithItsLogo) {
  const std::string jpeg = ui::testing::MakeJpeg(30, 20);
  EditShared([&](TTarvelTable& t) {
    t.FieldByName("FE_TELEFONO")->SetAsString("222");
    t.FieldByName("FE_REPRESENTANTE")->SetAsString("Ana Pérez");
    t.FieldByName("FE_LOGOREPORTE")->SetAsBoolean(true);
    WriteBlob(t, "FE_DIRECCION1", "Calle Compartida");
    WriteBlob(t, "FE_LOGO", jpeg);
  });
  ASSERT_TRUE(Check());
  EXPECT_EQ(Field("FE_TELEFONO"), "222");
  EXPECT_EQ(Field("FE_REPRESENTANTE"), "Ana Pérez");
  EXPECT_EQ(Field("FE_LOGOREPORTE"), "True");
  EXPECT_EQ(Blob("FE_DIRECCION1"), "Calle Compartida");
  // Compared inside EXPECT_TRUE, so a failure doesn't print the picture's bytes.
  EXPECT_TRUE(Blob("FE_LOGO") == jpeg) << "the shared logo's own stream";
  EXPECT_EQ(image->Stream().size(), jpeg.size()) << "the shared logo is shown";
  EXPECT_EQ(CompanyHeader().EmpresaTelefonos, "222");
  EXPECT_EQ(CompanyHeader().EmpresaRepresentante, "Ana Pérez");
  EXPECT_EQ(CompanyHeader().EmpresaDireccion1, "Calle Compartida");
  EXPECT_FALSE(files->FE_EMPRESA->Active());
}

// Just the logo differs, by its size: that alone must set off the copy, and an empty logo counts
// as a difference too.
TEST_F(SharedCompanyTest, AnEmptySharedLogoEmptiesOurs) {
  EditShared([](TTarvelTable& t) { WriteBlob(t, "FE_LOGO", ""); });
  ASSERT_TRUE(Check());
  EXPECT_EQ(Blob("FE_LOGO"), "");
  EXPECT_EQ(Field("FE_TELEFONO"), "111") << "the header fields were equal";
}

TEST_F(StartupDataCheckTest, TheLogoIsShownByItsFormat) {
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Shown;
  };
  // The damaged bytes begin with the JPEG marker FF D8 FF but hold no picture. The check must
  // still give True and leave the image empty and hidden, as it does without a logo.
  const Case cases[] = {
      {"jpeg", ui::testing::MakeJpeg(16, 12), true},
      {"png", ui::testing::MakeQtPicture(16, 12, "PNG"), true},
      {"damaged", "\xFF\xD8\xFF garbage", false},
      {"none", "", false},
  };
  // A Qt widget without a parent starts hidden, and the cases judge the image by isVisible().
  image->show();
  for (const Case& c : cases) {
    // Emptied before each case, so the picture of the case before can't pass for this one's.
    image->Clear();
    EditCompanyRow([&](TTarvelTable& t) { WriteBlob(t, "FE_LOGO", c.Bytes); });
    ASSERT_TRUE(Check()) << c.Name;
    EXPECT_EQ(image->isVisible(), c.Shown) << c.Name;
    EXPECT_EQ(!image->Empty(), c.Shown) << c.Name;
    if (c.Shown) { EXPECT_EQ(image->Picture().size(), QSize(16, 12)) << c.Name; }
  }
}

}  // namespace
}  // namespace tarvel::shell
