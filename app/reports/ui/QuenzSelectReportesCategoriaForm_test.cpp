// The category report window and its library: the layout rules, the list
// mode of the categories list, picking the bounds, the block, and the
// printed and exported report against a direct scan of the table.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/reports/core/ReportSelection.h"
#include "app/reports/ui/QuenzSelectReportesCategoriaForm.h"
#include "app/reports/ui/SelectReportsFixture_testutil.h"
#include "app/shell/data/DemoRecords.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using CategoryForm = TQuenzSelectReportesCategoriaForm;

// Supplies a shown window, scripted answers for its category list, and a row selection worked out
// without the report library, against which the printed pages are compared.
class CategoryReportTest : public testing::SelectReportsFixture {
 protected:
  ui::TFormPtr<CategoryForm> Make(bool fromList = false) {
    ui::TFormPtr<CategoryForm> form(ui::TForm::Create<CategoryForm>(nullptr));
    // Must come before show, since FormShow reads the flag when it lays the window out.
    form->SetOpenedFromList(fromList);
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }
  // Answers the category list's modal run by choosing Key; the list is the
  // categories window itself.
  static void Choose(const std::string& Key) {
    // The list runs modally inside the button click, so the answer has to be queued before the
    // click. Setting FSelectedKey and returning mrOk stands in for a user choosing that row.
    ui::testing::AnswerNextModal([Key](QWidget& w) {
      EXPECT_STREQ(w.metaObject()->className(), "tarvel::records::TQuenzInfoCategoriaForm");
      static_cast<records::TQuenzInfoForm&>(w).FSelectedKey = Key;
      return ui::mrOk;
    });
  }
  // The categories a direct scan selects, "code|description".
  std::vector<std::string> Selected(bool active, bool inactive, const std::vector<int>& kinds) {
    std::vector<std::string> rows;
    for (const std::string& r : ScanRows("Scategoria", {"FD_CODIGO", "FD_DESCRIPCION", "FD_STATUS", "FD_CLASIFICACION"})) {
      // Cuts out field n, counted from 0, by stepping past n bars. In "CAT01|Name|True|0", bar(2)
      // is "True". For the last field find returns npos, and substr then simply runs to the end of
      // the string.
      const auto bar = [&](int n) {
        std::size_t at = 0;
        for (int i = 0; i < n; ++i) at = r.find('|', at) + 1;
        return r.substr(at, r.find('|', at) - at);
      };
      const bool on = bar(2) == "True" || bar(2) == "1" || bar(2) == "true";
      // Each flag admits one status, so passing both as true keeps every row that also passes the
      // kind test.
      if (!((on && active) || (!on && inactive))) continue;
      if (std::find(kinds.begin(), kinds.end(), std::stoi(bar(3))) == kinds.end()) continue;
      rows.push_back(bar(0) + "|" + bar(1));
    }
    return rows;
  }
};

TEST_F(CategoryReportTest, SetUpFromTheLayoutAndTheMenu) {
  auto form = Make();
  // The caption keeps its trailing blank, while the export name in the edit is the trimmed
  // caption.
  EXPECT_EQ(form->Caption(), "Departamentos ");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditName")->text(), "Departamentos");
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*form, "GroupBoxActivos")->isVisible());
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(*form, "GroupBoxTipo")->isVisible());
  EXPECT_EQ(ui::testing::Find<QGroupBox>(*form, "GroupBoxActivos")->title(), "Activo ");
  EXPECT_EQ(ui::testing::Find<QGroupBox>(*form, "GroupBoxTipo")->title(), "Clasificacion ");
  EXPECT_EQ(ui::testing::Find<QRadioButton>(*form, "Orden_Codigo")->text(), "Código ");
  EXPECT_TRUE(ui::testing::Find<QFrame>(*form, "PanelDesde")->isVisible());
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckConsolidado")->isVisible());
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckConsolidado")->isChecked());
  EXPECT_EQ(form->HelpContext(), 12000);
  EXPECT_TRUE(shell::WindowFulfils(shell::kCategoryReportsClass, typeid(shell::ICategoryReportSelection)));
  SavePicture(*form, "TQuenzSelectReportesCategoriaForm");
}

TEST_F(CategoryReportTest, ALayoutWithoutStatusAndKindHidesBothBoxesAndShortensTheWindow) {
  // Measured with the unchanged layout, before the file below is written, to give the height that
  // the shortened window is compared with.
  const int full = Make()->height();
  // A copy, so erasing fields leaves the layout that FindTableLayout points to as it was.
  shell::TTableLayout layout = *shell::FindTableLayout("Scategoria");
  std::erase_if(layout.Fields, [](const shell::TFieldLayout& f) {
    return f.Name == "FD_STATUS" || f.Name == "FD_CLASIFICACION";
  });
  // Written before the second window is made, because the captions are read during set-up.
  WriteText(FormsFolder() + "SCUSER001.SYS", {shell::DemoLayoutText(0, layout)});
  auto form = Make();
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(*form, "GroupBoxActivos")->isVisible());
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(*form, "GroupBoxTipo")->isVisible());
  EXPECT_EQ(ui::testing::Find<QFrame>(*form, "PanelDesde")->y(), ui::testing::Find<QGroupBox>(*form, "GroupBoxActivos")->y());
  // Both boxes are hidden, yet only the height of the status box comes off.
  EXPECT_EQ(form->height(), full - ui::testing::Find<QGroupBox>(*form, "GroupBoxActivos")->height());
  SavePicture(*form, "TQuenzSelectReportesCategoriaForm-sinfiltros");
}

TEST_F(CategoryReportTest, FromTheCategoriesList) {
  const int full = Make()->height();
  // Opens the inventory tables beforehand, as they would be with the categories list on screen, so
  // the window finds them open.
  inventario->InventarioOpenFiles();
  {
    auto form = Make(true);
    EXPECT_FALSE(ui::testing::Find<QFrame>(*form, "PanelDesde")->isVisible());
    EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckConsolidado")->isVisible());
    EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckConsolidado")->isChecked());
    EXPECT_EQ(form->height(), full - ui::testing::Find<QFrame>(*form, "PanelDesde")->height());
    SavePicture(*form, "TQuenzSelectReportesCategoriaForm-lista");
    ui::testing::AnswerNextModal(ui::mrCancel);
    ui::testing::ClickControl(*form, "B_Pantalla003");
    ASSERT_EQ(Calls().size(), 1u);
    // RunFlag arrives as this argument: 1, because list mode checks the consolidated box before
    // hiding it.
    EXPECT_EQ(Calls()[0].Arguments[3], 1u);
    // With the range panel hidden both edits stay empty, so the lower bound (8465) and the upper
    // bound (8721) reach the block empty.
    EXPECT_EQ(LastText(8465), "");
    EXPECT_EQ(LastText(8721), "");
    form->Close();
  }
  EXPECT_TRUE(inventario->FD_CATEGORIAS->Active());
  EXPECT_TRUE(sistema->F_CONFIGINIT->Active());
}

TEST_F(CategoryReportTest, TablesOpenedHereCloseWithTheWindow) {
  // Closed first, so that the window itself is the one that opens them and therefore has to close
  // them.
  inventario->InventarioCloseFiles();
  {
    auto form = Make();
    EXPECT_TRUE(inventario->FD_CATEGORIAS->Active());
    form->Close();
  }
  EXPECT_FALSE(inventario->FD_CATEGORIAS->Active());
}

TEST_F(CategoryReportTest, PickingTheBounds) {
  auto form = Make();
  records::testing::AnswerByChoosing("CAT02", "CategoryReportPicker");
  ui::testing::ClickControl(*form, "DetalleCategoria006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text(), "CAT02");
  // A single pick fills both edits, since the upper bound was still empty.
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "CAT02");
  Choose("CAT01");
  ui::testing::ClickControl(*form, "DetalleCategoria006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text(), "CAT01");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "CAT02") << "a filled upper bound stays";
  Choose("CAT11");
  ui::testing::ClickControl(*form, "DetalleAutorizados006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "CAT11");
  // Description order: the bounds hold descriptions, the block the index.
  ui::testing::Find<QRadioButton>(*form, "Orden_Nombre")->setChecked(true);
  // The list still answers with a code; PickInto looks up CAT03 and writes its description,
  // because description order is now checked.
  Choose("CAT03");
  ui::testing::ClickControl(*form, "DetalleAutorizados006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "Papelería");
  // Nothing left in the queue means that each pick above really opened the list.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  // Typed rather than picked, to show that the block takes whatever text the edit holds.
  ui::testing::Find<QLineEdit>(*form, "EditDesde")->setText("Alimentos");
  ui::testing::AnswerNextModal(ui::mrCancel);
  ui::testing::ClickControl(*form, "B_Pantalla003");
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(LastText(8209), "FD_KEYDESCRIPCION");
  EXPECT_EQ(LastByte(9233), 1);
  EXPECT_EQ(LastText(8465), "Alimentos");
  EXPECT_EQ(LastText(8721), "Papelería");
  EXPECT_EQ(Calls()[0].Arguments[3], 0u);
}

TEST_F(CategoryReportTest, AnEmptyCategoryTableLeavesTheEditsAlone) {
  {
    TTarvelTable t(nullptr);
    sistema->OpenTable(&t, "Scategoria.DAT", DataFolder(), nullptr, true);
    // No Next in the loop: Delete leaves the table on the following record, so stepping as well
    // would skip every second one.
    for (t.First(); !t.Eof();) t.Delete();
    t.Close();
  }
  auto form = Make();
  ui::testing::Find<QLineEdit>(*form, "EditDesde")->setText("X");
  // This answers the "no information" message checked below; no category is chosen, so PickInto
  // returns false and the upper bound is not filled either.
  ui::testing::AnswerNextModal(ui::mrOk);
  ui::testing::ClickControl(*form, "DetalleCategoria006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text(), "X");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text(), "");
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
}

TEST_F(CategoryReportTest, ThePrintedReportHoldsTheRowsADirectScanSelects) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  struct {
    const char* Name;
    bool Active, Inactive, All;
    std::array<bool, 4> Kinds;
    bool Consolidated;
  } cases[] = {
      {"every category", false, false, true, {true, true, true, true}, false},
      {"active products, consolidated", true, false, false, {true, false, false, false}, true},
      {"inactive", false, true, false, {true, true, true, true}, false},
      {"services", false, false, true, {false, true, false, false}, false},
  };
  for (const auto& c : cases) {
    auto form = Make();
    // One of the three values is true in each case. Qt ignores unchecking the checked button of an
    // exclusive group, so it is the true call that clears the others.
    ui::testing::Find<QRadioButton>(*form, "R1")->setChecked(c.Active);
    ui::testing::Find<QRadioButton>(*form, "R2")->setChecked(c.Inactive);
    ui::testing::Find<QRadioButton>(*form, "R3")->setChecked(c.All);
    QCheckBox* kinds[] = {ui::testing::Find<QCheckBox>(*form, "T1"), ui::testing::Find<QCheckBox>(*form, "T2"), ui::testing::Find<QCheckBox>(*form, "T3"), ui::testing::Find<QCheckBox>(*form, "T4")};
    std::vector<int> wanted;
    for (int k = 0; k < 4; ++k) {
      kinds[k]->setChecked(c.Kinds[k]);
      // The index of the check box doubles as the FD_CLASIFICACION value: kinds {true, false,
      // false, false} give wanted = {0}.
      if (c.Kinds[k]) wanted.push_back(k);
    }
    ui::testing::Find<QCheckBox>(*form, "CheckConsolidado")->setChecked(c.Consolidated);
    ui::testing::ClickControl(*form, "B_Impresora004");
    const QString pdf = ui::TPrinters::LastPdfFile();
    ASSERT_FALSE(pdf.isEmpty()) << c.Name;
    const std::optional<QString> text = ui::testing::PdfText(pdf, true);
    ASSERT_TRUE(text) << c.Name;
    const QString t = *text;
    EXPECT_TRUE(t.contains("Departamentos")) << c.Name;
    EXPECT_TRUE(ui::testing::HasWords(t, "Orden : Código")) << c.Name;
    // All turns on both status flags. The "services" case thus asks for active and inactive rows
    // of kind 1.
    const std::vector<std::string> rows = Selected(c.Active || c.All, c.Inactive || c.All, wanted);
    int listed = 0;
    for (const std::string& r : ScanRows("Scategoria", {"FD_CODIGO", "FD_DESCRIPCION"})) {
      const QString code = QString::fromStdString(r.substr(0, r.find('|')));
      // Both scans build "code|description", so whole strings can be compared.
      const bool want = std::find(rows.begin(), rows.end(), r) != rows.end();
      // Checks both directions: selected codes must be printed and the others must be absent. The
      // word boundaries keep a code from matching inside a longer one, such as CAT01 in CAT011.
      EXPECT_EQ(t.contains(QRegularExpression("\\b" + code + "\\b")), want) << c.Name << " " << r;
      listed += want;
    }
    // Guards against a case that selects nothing, where the loop above would pass on an empty
    // report.
    EXPECT_GT(listed, 0) << c.Name;
    if (c.Consolidated) {
      EXPECT_TRUE(t.contains("Items")) << c.Name;
      EXPECT_TRUE(t.contains("Total General")) << c.Name;
    }
    // c is a reference into the array, so comparing addresses picks out the second case and only
    // one picture is saved.
    if (&c == &cases[1]) SavePicture(*form, "TQuenzSelectReportesCategoriaForm-opciones");
  }
}

TEST_F(CategoryReportTest, EveryExportFormatOpens) {
  auto form = Make();
  for (int format = 0; format < kExportFormatCount; ++format) {
    // Answers are used in the order queued, so the warning comes before the "created" message. The
    // viewer format shows no warning, and an extra answer would be left over for the next format.
    if (format != kViewerFormat) ui::testing::AnswerNextModal(ui::mrOk);  // warning
    ui::testing::AnswerNextModal(ui::mrOk);                                // created
    ExportFrom(*form, format, "Lista");
    const shell::TFolderSettings& f = shell::FolderSettings();
    // The viewer file is looked for in the local folder with a fixed extension; the other formats
    // go to the reports folder, with ExportFileName completing the name.
    const std::string path = format == kViewerFormat ? f.DirectorioLocal + "Lista.MTF"
                                                     : ExportFileName(f.DirectorioReportes + "Lista", format);
    QFile file(QString::fromStdString(NativeOf(path)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << format;
    const QByteArray bytes = file.readAll();
    // Removed once read, so that a later run cannot pass on a file left over from this one.
    std::filesystem::remove(NativeOf(path));
    // Text inside a PDF may be compressed, so for such files the signature is accepted in place of
    // the code; the text itself is checked further down.
    EXPECT_TRUE(bytes.contains("CAT01") || bytes.startsWith("%PDF-")) << format;
    if (format == 2) {
      QXmlStreamReader xml(bytes);
      while (!xml.atEnd()) xml.readNext();
      EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
    if (format == 4 || format == kViewerFormat) {
      const std::string pdf = NativeOf(path) + ".pdf";
      // The temporary stream is closed at the end of this statement, so the copy is complete
      // before PdfText opens it.
      std::ofstream(pdf, std::ios::binary).write(bytes.constData(), bytes.size());
      if (ui::testing::HavePdfToText()) {
        const auto text = ui::testing::PdfText(QString::fromStdString(pdf));
        ASSERT_TRUE(text) << format;
        EXPECT_TRUE(text->contains("CAT01")) << format;
      }
    }
  }
  // One library call per format: neither the warning nor the closing message leads to a second
  // run.
  EXPECT_EQ(Calls().size(), static_cast<std::size_t>(kExportFormatCount));
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

}  // namespace
}  // namespace tarvel::reports
