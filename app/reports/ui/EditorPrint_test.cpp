// Printing a record from the record editor: the editor's print command makes
// the record printout through the window registry, and its PDF holds each
// caption and value the editor shows.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRegularExpression>

#include "app/records/ui/EditorFixture_testutil.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/reports/ui/QuenzReportes.h"
#include "app/reports/ui/ReportsFixture_testutil.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/ui/TimeOutForm.h"
#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/PathText.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using data::TVariant;

// Each test gets a clients table with two records, an editor layout over its five fields and an
// editor form built from both. The fields cover text, number, yes/no and picture, so one printout
// exercises each kind.
class EditorPrintTest : public testing::ReportsFixture {
 protected:
  void SetUp() override {
    ReportsFixture::SetUp();
    // The format settings are shared by the whole process, so the old ones are kept here and put
    // back in TearDown; otherwise later tests would run with the Spanish ones.
    savedFormats = GetFormatSettings();
    GetFormatSettings() = SpanishFormatSettings();
    RegisterReportWindows();
    const std::string data = Base() + shell::FolderSettings().DirectorioDatos;
    {
      shell::TTableLayout l;
      l.BaseName = "Sclientes";
      // AppendRecord below gives its values by position, so a field added or moved here needs the
      // same change in both records.
      l.Fields = {{"FC_CODIGO", data::ftString, 10, true}, {"FC_DESCRIPCION", data::ftString, 40},
                  {"FC_CANTIDAD", data::ftInteger},      {"FC_ACTIVO", data::ftBoolean},
                  {"FC_FOTO", data::ftGraphic}};
      l.Indexes = {{"", "FC_CODIGO", data::ixPrimary | data::ixUnique}};
      records::testing::ReplaceTable(data, l);
    }
    TTarvelTable clients(nullptr);
    OpenData(clients, "Sclientes.DAT");
    clients.AppendRecord({TVariant("C0001"), TVariant("ANA PÉREZ"), TVariant(12), TVariant(true), TVariant::Null()});
    // The second record differs from the first in each printed value, so a printout of the wrong
    // record fails the search for C0001's values.
    clients.AppendRecord({TVariant("C0002"), TVariant("LUIS GÓMEZ"), TVariant(7), TVariant(false), TVariant::Null()});
    clients.Close();
    config.SetDatabaseName(Base() + shell::FolderSettings().DirectorioSistema);
    config.SetTableName("Sclientesconfig.DAT");
    config.Open();

    using records::testing::LayoutControl;
    const std::string path = Base() + shell::FolderSettings().DirectorioFormas + "FMASTER04.SYS";
    // The strings after each LayoutControl belong to that control. The 9Label captions are the
    // ones the test looks for with a colon added: "Código" here is "Código:" on paper. The photo
    // panel has no such caption and is expected to be left out of the printout.
    records::testing::WriteCp1252Lines(
        path, records::testing::ClientsEditorLayout({
                  LayoutControl("TQuenzEdit", 10, "EditCodigo", "FC_CODIGO"), "PTag=1", "9Label=Código",
                  LayoutControl("TQuenzEdit", 40, "EditNombre", "FC_DESCRIPCION"), "PTag=1", "9Label=Nombre",
                  LayoutControl("TQuenzNumberEdit", 70, "EditCantidad", "FC_CANTIDAD"), "PTag=1", "E1=0",
                  "9Label=Cantidad",
                  LayoutControl("TCheckBox", 100, "CheckActivo", "FC_ACTIVO"), "PTag=1", "DCaption=Activo",
                  "9Label=Activo",
                  LayoutControl("TPanel", 130, "ImagenFoto", "FC_FOTO"), "PTag=1"}));
    form.reset(ui::TForm::Create<records::TQuenzMainFormFiles>(nullptr));
    form->MainTable = std::make_unique<TTarvelTable>(nullptr);
    OpenData(*form->MainTable, "Sclientes.DAT");
    // The builder receives the form with its MainTable already open and the configuration table
    // open as well, so it comes last.
    records::testing::BuildClientsEditor(*form, config, path);
  }
  // Teardown runs against the order of building: the preview goes first, then the editor, and only
  // then the configuration table that the editor was built with. The tag has to be set while the
  // form still exists, so it comes before the reset.
  void TearDown() override {
    if (Preview_Form()) Preview_Form()->Free();
    if (form) {
      form->setProperty("tag", shell::kCloseWithoutQuestions);
      form.reset();
    }
    config.Close();
    GetFormatSettings() = savedFormats;
    ReportsFixture::TearDown();
  }

  ui::TFormPtr<records::TQuenzMainFormFiles> form;
  TTarvelTable config{nullptr};
  TFormatSettings savedFormats;
};

TEST_F(EditorPrintTest, ThePrintCommandGivesAPdfWithEachCaptionAndValue) {
  // The record is found, marked as located and then shown. The check on EditCodigo proves the
  // boxes hold C0001 before printing, so a later mismatch points at the printout and not at the
  // editor.
  ASSERT_TRUE(form->MainTable->FindKey({TVariant("C0001")}));
  form->RecordLocated = true;
  form->ShowRecord(false, 0);
  ASSERT_EQ(ui::testing::Find<ui::TQuenzEdit>(*form, "EditCodigo")->text(), "C0001");
  form->PrintRecord();
  ASSERT_TRUE(Preview_Form());
  EXPECT_EQ(Preview_Form()->PageCount(), 1);
  EXPECT_FALSE(form->MainTable->FieldByName("FC_FOTO")->Visible()) << "the picture field is not printed";
  shell::SessionUser().HidePrinter = true;
  Preview_Form()->PrintReport();
  const QString pdf = ui::TPrinters::LastPdfFile();
  ASSERT_TRUE(pdf.endsWith("Archivo de Clientes.pdf")) << pdf.toStdString();
  // The skip comes after the checks on page count, picture field and file name, so those still run
  // on a machine without the text extraction tool.
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  auto text = ui::testing::PdfText(pdf, true);
  ASSERT_TRUE(text);
  // The expected quantity is read from the box instead of being written as 12, so the test follows
  // whatever number format the editor shows. An empty text would reduce the pattern to the caption
  // alone, hence the check.
  const QString quantity = ui::testing::Find<ui::TQuenzNumberEdit>(*form, "EditCantidad")->text();
  ASSERT_FALSE(quantity.isEmpty());
  const QStringList lines = {"Código:|C0001", "Nombre:|ANA PÉREZ", "Cantidad:|" + quantity, "Activo:|Si"};
  for (const QString& l : lines) {
    // "Código:|C0001" becomes the pattern Código:\s+C0001, so any run of spaces or a line break
    // may part caption and value. Both halves are escaped because a point in the quantity would
    // otherwise match any character.
    QRegularExpression re(QRegularExpression::escape(l.section('|', 0, 0)) + "\\s+" +
                          QRegularExpression::escape(l.section('|', 1)));
    EXPECT_TRUE(re.match(*text).hasMatch()) << l.toStdString() << "\n" << text->toStdString();
  }
  EXPECT_TRUE(ui::testing::HasWords(*text, "Archivo de Clientes"));
}

}  // namespace
}  // namespace tarvel::reports
