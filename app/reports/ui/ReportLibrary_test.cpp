/*
 * Runs LoadEditor against recording libraries and compares the settings block that arrives there
 * with one built by hand. The fixture points the library folder at the test libraries, a test
 * fills the session settings, LoadEditor runs, and the test reads the outcome from
 * RecordedLibraryCalls. Other tests take the designer away or make the fill fail, and check that
 * the library is released and no run is recorded. Settings, library folder and call record are
 * process-wide, so the fixture has to set them up and put them back in order.
 */
#include "app/reports/ui/ReportLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QToolButton>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/reports/core/ReportBlock.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/LoginSession.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/suite/LibraryCalls.h"
#include "platform/suite/RegDllData.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

namespace L = suite::RegDllDataLayout;
using suite::TRegDllData;

// The designer launcher against the recording stand-in "K7DLL07" (in the
// test libraries' folder) on a copy of the demo company.
class ReportLibraryTest : public shell::testing::CompanyFixture {
 protected:
  void SetUp() override {
    CompanyFixture::SetUp();
    // Copied after the base SetUp, so TearDown puts back the values the base fixture left and not
    // the ones before it.
    FFolders = shell::FolderSettings();
    FSession = shell::SessionSettings();
    FCommon = shell::CommonSettings();
    FData = shell::DataSettings();
    FCaptions = shell::LabelCaptions();
    FFormats = GetFormatSettings();
    menus = std::make_unique<shell::TMenuDataModule>();
    shell::MenuDataModule() = menus.get();
    suite::SetLibraryFolder(REPORT_TEST_LIBRARY_DIR);
    // The record is shared by the whole process and the tests count its entries from zero.
    suite::RecordedLibraryCalls().clear();
  }
  void TearDown() override {
    suite::SetLibraryFolder("");
    // The global pointer is cleared before the module is destroyed, so it never points at a dead
    // object. The settings go back before the base fixture's own teardown.
    shell::MenuDataModule() = nullptr;
    menus.reset();
    shell::FolderSettings() = FFolders;
    shell::SessionSettings() = FSession;
    shell::CommonSettings() = FCommon;
    shell::DataSettings() = FData;
    shell::LabelCaptions() = FCaptions;
    GetFormatSettings() = FFormats;
    CompanyFixture::TearDown();
  }

  // Session values that differ from one another and from the defaults.
  void SetSession() {
    // No two of these folders are alike, so two slots filled in exchanged order show up as a byte
    // mismatch.
    auto& f = shell::FolderSettings();
    f.PrefijoEmpresa = "Empre";
    f.DirectorioBase = "Base\\";
    f.DirectorioDatosDefecto = "Empre001\\Data\\";
    f.DirectorioDatos = "Empre002\\Data\\";
    f.DirectorioTablasHistoria = "Empre002\\Historia\\P1\\";
    f.PrefijoHistoria = "HIST_";
    f.DirectorioFormas = "Empre002\\UsersConfig\\";
    f.DirectorioSistema = "Empre002\\FileConfig\\";
    f.DirectorioPrograma = "Programa\\";
    f.DirectorioLocal = "Empre002\\Tmp\\";
    f.DirectorioReportes = "Empre002\\Reports\\";
    f.DirectorioFormatos = "EMPRE002\\ConfigR\\";
    f.DirectorioIconos = "EMPRE001\\Iconos\\";
    f.SufijoTabla = "X";
    auto& s = shell::SessionSettings();
    s.ForcePreview = true;
    s.PrinterSetup = true;
    s.BoldEncabezados = true;
    s.FlagMonedas = true;
    s.MonedaDefecto = "BS";
    s.NombreUsuario = "Administradora";
    s.FechaTrabajo = "13/12/2026";
    s.FechaMesPrimero = false;
    s.FormatoFecha = "dd/mm/yyyy";
    s.NombreImpuesto1 = "I.V.A.";
    s.NombreImpuesto2 = "Impuesto Municipal";
    s.AjusteDetallado = true;
    shell::SessionUser().UserCode = "1";
    shell::SessionUser().HidePrinter = true;
    shell::SessionUser().Activar3D = false;
    auto& h = shell::CompanyHeader();
    // The accented letters here have Windows-1252 forms, so the fill accepts them.
    // FailedFillReleasesTheLibraryAndRunsNothing puts in a name that has none.
    h.NombreEmpresa = "Compañía Demo, C.A.";
    h.EmpresaDireccion1 = "Av. Principal";
    h.EmpresaDireccion2 = "Edificio Uno";
    h.EmpresaDireccion3 = "Caracas";
    h.EmpresaTelefonos = "0212-5551234";
    h.EmpresaRepresentante = "María Pérez";
    h.EmpresaRif = "J-12345678-9";
    h.EmpresaNit = "0012345";
    shell::CommonSettings().Tax1Active = true;
    // The two counts differ so that an exchange is noticed: the expected block holds 4 at offset
    // 7433 and 3 at 7437.
    shell::CommonSettings().DefaultAmountDecimals = 3;
    shell::CommonSettings().DefaultQuantityDecimals = 4;
    shell::DataSettings().ActivarImpuesto2 = false;
  }

  // The block as it must reach the designer: the library's own bytes with
  // the designer column and part written over them.
  std::vector<std::uint8_t> ExpectedDesignerBlock() {
    // Starting from the library's own bytes instead of zeros makes the comparison cover the slots
    // not listed below as well: a stray write there is a mismatch too. The writer b works directly
    // on this vector, so the vector must keep its size while b is in use.
    std::vector<std::uint8_t> bytes(suite::kRegDllDataSize);
    suite::ResetLibraryBlock(bytes.data());
    TRegDllData b(bytes.data());
    // The offsets are written out as numbers so that a slot that moves shows up here. The folder
    // slots at 768 and 1024 lie 256 bytes apart, which is room for 255 bytes of text and the
    // closing zero.
    struct Text {
      std::size_t Offset;
      const char* Value;
    } texts[] = {
        {0, "Empre"},
        {256, "Base\\"},
        {512, "Empre001\\Data\\"},
        {768, "Empre002\\Data\\"},
        {1024, "Empre002\\Historia\\P1\\"},
        {1536, "Empre002\\UsersConfig\\"},
        {1792, "Empre002\\FileConfig\\"},
        {2048, "Programa\\"},
        {2304, "Empre002\\Tmp\\"},
        {2560, "Empre002\\Reports\\"},
        {2816, "EMPRE002\\ConfigR\\"},
        {3072, "EMPRE001\\Iconos\\"},
        {4096, "X"},
        {4359, "BS"},
        {4615, "Compañía Demo, C.A."},
        {4871, "Av. Principal"},
        {5127, "Edificio Uno"},
        {5383, "Caracas"},
        {5639, "0212-5551234"},
        {5895, "María Pérez"},
        {6663, "J-12345678-9"},
        {6919, "0012345"},
        {7441, "1"},
        {7697, "Administradora"},
        {9239, "I.V.A."},
        {9499, "Impuesto Municipal"},
        {11292, "13/12/2026"},
        {12065, "dd/mm/yyyy"},
        {12322, "C&lientes"},
        {12578, "&Proveedores"},
        {13346, "&Proveedores"},
        {13602, "&Bancos"},
        {14370, "C&onceptos"},
        {14626, "B&eneficiarios"},
    };
    for (const auto& t : texts) b.WriteText(t.Offset, t.Value);
    // Flags that are off are listed as well, because a 0 has to be written over whatever byte the
    // library had in that place.
    struct Byte {
      std::size_t Offset;
      std::uint8_t Value;
    } flags[] = {{4356, 1}, {4357, 1}, {4358, 1}, {7431, 1}, {7432, 0}, {9234, 1}, {9235, 1},
                 {9495, 0}, {12060, 1}, {12061, 1}, {12062, 0}, {12064, 0}};
    for (const auto& f : flags) b.WriteByte(f.Offset, f.Value);
    // Two four-byte integers back to back: 7433 to 7436 and 7437 to 7440, ending just before the
    // user code's slot at 7441.
    b.WriteInt32(7433, 4);
    b.WriteInt32(7437, 3);
    return bytes;
  }

  // Owns the module that the global pointer refers to, so it has to live until TearDown has
  // cleared that pointer.
  std::unique_ptr<shell::TMenuDataModule> menus;

 private:
  // Copies of the process-wide settings, taken in SetUp and written back in TearDown.
  shell::TFolderSettings FFolders;
  shell::TSessionSettings FSession;
  shell::TCommonSettings FCommon;
  shell::TDataSettings FData;
  std::array<std::string, 6> FCaptions;
  TFormatSettings FFormats;
};

TEST_F(ReportLibraryTest, DesignerGetsFillDllDatasBlockByteForByte) {
  SetSession();
  LoadEditor();
  ASSERT_EQ(suite::RecordedLibraryCalls().size(), 1u);
  const suite::TLibraryCall& call = suite::RecordedLibraryCalls()[0];
  EXPECT_EQ(call.Library, "K7DLL07");
  ASSERT_EQ(call.Arguments.size(), 1u);
  EXPECT_EQ(call.Arguments[0], MainWindowHandle());
  const std::vector<std::uint8_t> expected = ExpectedDesignerBlock();
  // The sizes are compared first so that the loop cannot index past the recorded block. ASSERT_EQ
  // inside the loop stops at the first differing byte, so one shifted slot gives one message and
  // not thousands.
  ASSERT_EQ(call.Block.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(call.Block[i], expected[i]) << "byte " << i;
  // The windows-only slots keep the library's values.
  for (std::size_t offset : {std::size_t{1280}, std::size_t{7175}, std::size_t{3328}, std::size_t{6151}})
    EXPECT_EQ(call.Block[offset], suite::LibraryOwnByte(offset)) << offset;
  EXPECT_FALSE(suite::IsLibraryLoaded(kDesignerLibrary)) << "released after the run";
}

TEST_F(ReportLibraryTest, EachRunStartsFromTheLibrarysOwnBlock) {
  SetSession();
  LoadEditor();
  // The first run wrote "Administradora" into the name slot. If its block were used again, that
  // text would still be there after the second run, which has no user to write.
  shell::SessionUser().UserCode.clear();
  LoadEditor();
  ASSERT_EQ(suite::RecordedLibraryCalls().size(), 2u);
  const auto& block = suite::RecordedLibraryCalls()[1].Block;
  // No user: the code slot is empty and the name slot is the library's.
  EXPECT_EQ(block[7441], 0);
  for (std::size_t i = 7697; i < 7697 + 256; ++i) ASSERT_EQ(block[i], suite::LibraryOwnByte(i)) << i;
}

TEST_F(ReportLibraryTest, LongFolderIsCutTo255) {
  SetSession();
  // 299 letters and the backslash make 300 bytes. The first 255 are kept, so the backslash is
  // lost, and the zero at 768 + 255 = 1023 is the last byte before the next slot.
  shell::FolderSettings().DirectorioDatos = std::string(299, 'd') + "\\";
  LoadEditor();
  ASSERT_EQ(suite::RecordedLibraryCalls().size(), 1u);
  TRegDllData b(suite::RecordedLibraryCalls()[0].Block.data());
  EXPECT_EQ(b.ReadText(768), std::string(255, 'd'));
  EXPECT_EQ(b.ReadText(1024), "Empre002\\Historia\\P1\\") << "the next slot is untouched";
}

// The log-in finds no currency "EUR" in Smoneda: the block carries no
// default currency and no currency flag.
TEST_F(ReportLibraryTest, CurrencyMissingFromTheCurrencyTable) {
  shell::TBancosFiles banks(nullptr);
  files->Connect(false);
  shell::TLoginSession login(*files);
  // A fixed hour keeps the log-in independent of the time at which the test runs.
  login.HourOfDay = [] { return 10; };
  ASSERT_TRUE(login.OpenSystemTables());
  TTarvelTable& p = *files->F_CONFIGINIT;
  p.First();
  p.Edit();
  p.FieldByName("MONEDA_DEFECTO")->SetAsString("EUR");
  p.Post();
  ASSERT_TRUE(login.FindUserByKey("DEMO"));
  ASSERT_TRUE(files->F_USUARIOS->FieldByName("FlagMonedas") != nullptr);
  files->F_USUARIOS->Edit();
  // The user's own flag is switched on, so the 0 expected at 12060 can only come from the currency
  // that was not found.
  files->F_USUARIOS->FieldByName("FlagMonedas")->SetAsBoolean(true);
  files->F_USUARIOS->Post();
  login.LoadSessionSettings();
  LoadEditor();
  ASSERT_EQ(suite::RecordedLibraryCalls().size(), 1u);
  const auto& block = suite::RecordedLibraryCalls()[0].Block;
  EXPECT_EQ(block[4359], 0) << "empty text";
  EXPECT_EQ(block[12060], 0);
  // A default currency that is in the table (the demo company's "BS").
  p.Edit();
  p.FieldByName("MONEDA_DEFECTO")->SetAsString("BS");
  p.Post();
  // The block is filled from the session settings and not from the tables, so the edited currency
  // reaches it only after they are loaded again.
  login.LoadSessionSettings();
  LoadEditor();
  TRegDllData b(suite::RecordedLibraryCalls()[1].Block.data());
  EXPECT_EQ(b.ReadText(4359), "BS");
  EXPECT_EQ(b.ReadByte(12060), 1);
}

TEST_F(ReportLibraryTest, WithoutTheDesignerTheLoadErrorNamesItAndNothingStaysLoaded) {
  // The order of the cases matters: the first needs a current folder without a designer library,
  // and the second copies one there. In the second case the file exists but lacks an entry point,
  // and the caller must still see the same message and find nothing loaded.
  struct Case {
    const char* Name;
    std::function<void()> Prepare;
  } cases[] = {
      {"missing", [] { suite::SetLibraryFolder(std::filesystem::current_path().string()); }},
      {"lacks RunReport",
       [] {
         // The loader's test library has GetDllData only.
         std::filesystem::copy_file(std::string(SUITE_TEST_LIBRARY_DIR) + "/K7TestLib.so",
                                    std::filesystem::current_path() / "k7dll07.so");
         suite::SetLibraryFolder(std::filesystem::current_path().string());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Prepare();
    try {
      LoadEditor();
      // ADD_FAILURE records the failure without leaving the test, so the checks after the catch
      // still run for this case.
      ADD_FAILURE() << "no load error";
    } catch (const suite::EDLLLoadError& e) {
      EXPECT_STREQ(e.what(), "K7DLL07.DLL No puede ser Cargado");
    }
    EXPECT_FALSE(suite::IsLibraryLoaded(kDesignerLibrary));
    EXPECT_EQ(DesignerLibrary().Handle, 0u);
  }
  EXPECT_TRUE(suite::RecordedLibraryCalls().empty());
}

TEST_F(ReportLibraryTest, FailedFillReleasesTheLibraryAndRunsNothing) {
  // The fill comes after the library is loaded and before the designer runs. Its exception must
  // therefore reach the caller with the library already released and no call recorded.
  SetSession();
  shell::CompanyHeader().NombreEmpresa = "日本";  // no Windows-1252 form
  EXPECT_THROW(LoadEditor(), suite::ERegDllDataText);
  EXPECT_FALSE(suite::IsLibraryLoaded(kDesignerLibrary));
  EXPECT_TRUE(suite::RecordedLibraryCalls().empty());
}

// Tag 8 of the main window (its "Formatos" tool button) without the
// designer: the program-wide handler shows the load error and the window
// goes on working.
TEST_F(ReportLibraryTest, MainWindowTag8WithoutTheDesigner) {
  suite::SetLibraryFolder(STARTUP_LIBRARY_DIR);  // the start-up library, no designer
  // Were a designer found in this folder, the click would start it and the test would say nothing
  // about the load error.
  ASSERT_TRUE(suite::LibraryFileFor(kDesignerLibrary).empty());
  InstallDesignerLauncher();
  // The main window with the program-wide handler it installs when the
  // session starts (not started here: the window is not activated).
  auto* main = ui::TForm::Create<shell::TQuenzSistemaMenuForm>(nullptr);
  shell::SetProgramExceptionHandler([main](std::exception_ptr e) { main->AppException(e); });
  // The second click shows that the first failure left the button and the window usable.
  for (int run = 0; run < 2; ++run) {
    ui::testing::ClearShownMessages();
    // The answer is queued before the click because the message is modal: click() returns only
    // once it has been answered.
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::Find<QToolButton>(*main, "B_Formatos")->click();
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_TRUE(ui::testing::ShownMessages()[0].Text.endsWith(QStringLiteral("Error : K7DLL07.DLL No puede ser Cargado")))
        << ui::testing::ShownMessages()[0].Text.toStdString();
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(suite::IsLibraryLoaded(kDesignerLibrary));
  }
  // The handler holds a plain pointer to the window, so it is removed before the window is freed.
  shell::SetProgramExceptionHandler(nullptr);
  main->Free();
  ui::testing::ProcessEvents();
  shell::LoadEditorLauncher() = nullptr;
}

}  // namespace
}  // namespace tarvel::reports
