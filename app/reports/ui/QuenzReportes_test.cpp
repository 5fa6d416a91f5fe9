/*
 * Prints records through the printout window and checks the laid-out items, the detail band
 * heights and, when the text tool is there, the words in the PDF. Each test fills a Controls with
 * hand-made entries, passes it with an open table to Make, and then calls RepGeneral, which lays
 * out the report and leaves it in Preview_Form. That preview does not belong to the printout, so a
 * test frees it between runs or leaves it to TearDown.
 */
#include "app/reports/ui/QuenzReportes.h"
#include "app/reports/ui/ReportWindows.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include "app/records/ui/NewControl.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/reports/ui/ReportsFixture_testutil.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/ui/RecordServices.h"
#include "platform/data/Fields.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/ReportPreview.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {


// The generated controls of an editor, made by hand on a hidden window.
class Controls {
 public:
  // The hidden window is the Qt parent of every control added, so the raw pointers kept in the
  // list stay valid as long as this object lives.
  Controls() : window(std::make_unique<QWidget>()) {}
  // The caption goes to the entry's Title, or with Label to its LabelText.
  template <class T>
  T* Add(const std::string& field, int kind, const std::string& caption, bool Label = false) {
    // T must take its parent widget as its one constructor argument. The caller sets the value
    // through the returned pointer, which the list entry shares, so text set after Add still
    // reaches the printout.
    auto* c = new T(window.get());
    shell::TRecordControl entry;
    entry.Control = c;
    entry.Kind = kind;
    entry.FieldName = field;
    (Label ? entry.LabelText : entry.Title) = caption;
    list.push_back(std::move(entry));
    return c;
  }
  // Drops only the entry. The widget stays on the window, so a test can take away a field's
  // control and print again to see the report fail.
  void Remove(const std::string& field) {
    std::erase_if(list, [&](const auto& e) { return e.FieldName == field; });
  }
  const std::vector<shell::TRecordControl>& Entries() const { return list; }
  std::unique_ptr<QWidget> window;
  std::vector<shell::TRecordControl> list;
};

// Holds one printout at a time and records each detail band as it is printed. A test that prints
// more than once clears the record between runs, since the hook only appends to it.
class QuenzReportesTest : public testing::ReportsFixture {
 protected:
  // The preview goes first, then the printout, and the base fixture's clean-up runs last. The null
  // check is needed because several tests have already freed the preview or never got one.
  void TearDown() override {
    if (Preview_Form()) Preview_Form()->Free();
    printout.Form.reset();
    ReportsFixture::TearDown();
  }
  // Makes the printout through the registry, as the record editor does.
  void Make(const std::string& title, TTarvelTable& table, const Controls& controls) {
    // Registration comes before the window is made, because the window is looked up by class name.
    // The cast below relies on that name giving a TQuenzReportes.
    RegisterReportWindows();
    printout = shell::MakeWindowAs<shell::IRecordPrintout>(shell::kRecordPrintoutClass, nullptr);
    ASSERT_TRUE(printout);
    printout.Window->SetTitle(title);
    printout.Window->SetRecord(&table, controls.Entries());
    auto* r = static_cast<TQuenzReportes*>(printout.Form.get());
    r->DetailBand1->AfterPrint = [this, r](ui::TQRBand& band) {
      printed.push_back({r->Etiqueta->Caption(), band.Height});
    };
  }
  TQuenzReportes* Printout() const { return static_cast<TQuenzReportes*>(printout.Form.get()); }
  // The texts of the laid-out detail lines, "<caption>|<value>" (the
  // value printed on the caption's line, if any).
  QStringList DetailLines() const {
    // A caption is known by its ending ": ". The next item counts as its value only when both
    // boxes have the same top, so a caption with nothing beside it gives "Zona: |" instead of
    // taking the text of the following line.
    QStringList out;
    const auto& pages = Printout()->RepGeneralReport()->Pages();
    for (const auto& p : pages)
      for (std::size_t i = 0; i < p.Items.size(); ++i) {
        if (!p.Items[i].Text.endsWith(QStringLiteral(": "))) continue;
        const bool value = i + 1 < p.Items.size() && p.Items[i + 1].Box.top() == p.Items[i].Box.top();
        out << p.Items[i].Text + "|" + (value ? p.Items[i + 1].Text : QString());
      }
    return out;
  }

  shell::TMadeWindow<shell::IRecordPrintout> printout;
  // One pair for each detail band printed: the caption text and the band's height after printing.
  std::vector<std::pair<QString, double>> printed;
};

TEST_F(QuenzReportesTest, AClientPrintsEachCaptionAndValueAndItsPdfHoldsThem) {
  UseDemoClients(3);
  TTarvelTable clients(nullptr);
  OpenData(clients, "Sclientes.DAT");
  clients.First();
  auto value = [&](const char* f) { return QString::fromStdString(clients.FieldByName(f)->AsString()); };
  Controls c;
  const struct {
    const char* Field;
    const char* Caption;
  } texts[] = {{"FC_CODIGO", "Código"},   {"FC_DESCRIPCION", "Nombre"}, {"FC_RIF", "R.I.F."},
               {"FC_DIRECCION", "Dirección"}, {"FC_TELEFONO", "Teléfonos"}};
  for (const auto& t : texts) c.Add<ui::TQuenzEdit>(t.Field, records::ckTextEdit, t.Caption)->setText(value(t.Field));
  // Index 1 of the items is "Oriente", so the printout must show the chosen item's text and not
  // its number. The option group below works the same way and gives "Jurídico".
  auto* zona = c.Add<ui::TwwDBComboBox>("FC_ZONA", records::ckChoiceList, "Zona");
  zona->addItems({"Centro", "Oriente"});
  zona->setCurrentIndex(1);
  auto* vendedor = c.Add<ui::TwwDBLookupCombo>("FC_VENDEDOR", records::ckLookup, "Vendedor");
  vendedor->SetValue(QStringLiteral("Luis Gómez"));
  auto* tipo = c.Add<ui::TQuenzRadioGroup>("FC_TIPOCLIENTE", records::ckOptionGroup, "Tipo");
  tipo->SetItems({"Natural", "Jurídico"});
  tipo->SetItemIndex(1);
  c.Add<ui::TQuenzNumberEdit>("FC_DIASCREDITO", records::ckNumberEdit, "Días de crédito")->setText("30");
  auto* limite = c.Add<ui::TQuenzNumberEdit>("FC_LIMITECREDITO", records::ckNumberEdit, "Límite");
  limite->setText("1500,25");
  auto* ingreso = c.Add<ui::TQuenzDateEdit>("FC_FECHAINGRESO", records::ckDateEdit, "Ingreso");
  ingreso->setText("15/03/2024");
  // The expected lines are built from these two controls' own texts. If either were empty, the
  // comparison would pass without checking a value.
  ASSERT_FALSE(limite->text().isEmpty());
  ASSERT_FALSE(ingreso->text().isEmpty());
  c.Add<ui::TCheckBox>("FC_STATUS", records::ckCheckBox, "Activo")->setChecked(true);
  c.Add<ui::TMemo>("FC_NOTAS", records::ckMemo, "Notas")->setPlainText("Primera línea\nSegunda línea\nTercera línea");
  // The client's other fields are left out of this printout.
  for (int i = 0; i < clients.FieldCount(); ++i) {
    data::TField* f = clients.Fields()[i];
    // The inner loop goes on with the same i, so both loops end at the last field. Fields after
    // FC_NOTAS have no control here, and a visible printable field without one stops the report.
    if (f->FieldName() == "FC_NOTAS") {
      for (++i; i < clients.FieldCount(); ++i) clients.Fields()[i]->SetVisible(false);
    }
  }

  shell::CompanyHeader().NombreEmpresa = "Comercial Tarvel, C.A.";
  shell::CompanyHeader().EmpresaTelefonos = "0212-5551234";
  Make("Clientes", clients, c);
  printout.Window->RepGeneral();
  ASSERT_TRUE(Preview_Form());
  EXPECT_EQ(Preview_Form()->Caption(), "Generando reportes, espere ...");
  EXPECT_EQ(Printout()->TitReporte->Caption(), "Clientes");
  EXPECT_EQ(Printout()->LabelSubtitulo->Caption(), "Clientes");

  const QStringList want = {
      "Código: |" + value("FC_CODIGO"),     "Nombre: |" + value("FC_DESCRIPCION"),
      "R.I.F.: |" + value("FC_RIF"),        "Dirección: |" + value("FC_DIRECCION"),
      "Teléfonos: |" + value("FC_TELEFONO"), "Zona: |Oriente",
      "Vendedor: |Luis Gómez",              "Tipo: |Jurídico",
      "Días de crédito: |30",               "Límite: |" + limite->text(),
      "Ingreso: |" + ingreso->text(),               "Activo: |Si",
      "Notas: |Primera línea\nSegunda línea\nTercera línea"};
  EXPECT_EQ(DetailLines(), want);
  // Five text fields and eight other controls make 13 bands, one for each field. The three-line
  // memo stretches its band to 58, and the one-line values keep theirs at 24.
  ASSERT_EQ(printed.size(), 13u);
  for (const auto& [caption, height] : printed)
    EXPECT_EQ(height, caption == "Notas: " ? 58 : 24) << caption.toStdString();
  Preview_Form()->DeliverActivate();
  EXPECT_EQ(ui::testing::Find<ui::THeaderControl>(*Preview_Form(), "HeaderControl1")->SectionText(TPreview_Form::hsPage), "Pág. 1/1");
  ui::testing::SaveWindowPicture(*Preview_Form(), QStringLiteral("RecordPrintoutPreview"));

  // Printed on the PDF-file printer from the preview.
  shell::SessionUser().HidePrinter = true;
  shell::SessionSettings().PrinterSetup = false;
  Preview_Form()->PrintReport();
  const QString pdf = ui::TPrinters::LastPdfFile();
  ASSERT_TRUE(pdf.startsWith(PdfFolder())) << pdf.toStdString();
  EXPECT_TRUE(pdf.endsWith("Clientes.pdf")) << pdf.toStdString();
  // The skip comes after the layout, preview and file name checks, so a machine without the tool
  // still runs those and misses only the text comparison.
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  auto text = ui::testing::PdfText(pdf, true);
  ASSERT_TRUE(text);
  EXPECT_TRUE(ui::testing::HasWords(*text, "Comercial Tarvel, C.A.")) << text->toStdString();
  EXPECT_TRUE(text->contains("0212-5551234"));
  // Only the first line of a value is looked for beside its caption: "Notas: |Primera línea..."
  // becomes "Notas:", some white space, then "Primera línea". The other memo lines are searched
  // for separately below.
  for (const QString& line : want) {
    const QString caption = line.section('|', 0, 0).trimmed();
    const QString first = line.section('|', 1).section('\n', 0, 0);
    QRegularExpression re(QRegularExpression::escape(caption) + "\\s+" + QRegularExpression::escape(first));
    EXPECT_TRUE(re.match(*text).hasMatch()) << line.toStdString() << "\n" << text->toStdString();
  }
  for (const char* l : {"Segunda línea", "Tercera línea", "Pág : 1"}) EXPECT_TRUE(ui::testing::HasWords(*text, l)) << l;
}

TEST_F(QuenzReportesTest, ACheckBoxPrintsSiOrNo) {
  UseDemoClients(1);
  TTarvelTable clients(nullptr);
  OpenData(clients, "Sclientes.DAT");
  for (const auto& [checked, text] : {std::pair{true, "Si"}, std::pair{false, "No"}}) {
    // Hiding all the fields and showing one again lets a single control serve the whole record. It
    // is done in each pass because visibility belongs to the table, which both passes share.
    for (int i = 0; i < clients.FieldCount(); ++i) clients.Fields()[i]->SetVisible(false);
    clients.FieldByName("FC_STATUS")->SetVisible(true);
    Controls c;
    c.Add<ui::TCheckBox>("FC_STATUS", records::ckCheckBox, "Activo")->setChecked(checked);
    printed.clear();
    Make("Clientes", clients, c);
    printout.Window->RepGeneral();
    EXPECT_EQ(DetailLines(), QStringList{QStringLiteral("Activo: |") + text});
    Preview_Form()->Free();
  }
}

// Covers three runs on the card table: a first print, a repeat with the same printout, and one
// with a control missing. The blob field FTJ_TABLADEIMPUESTO never has a control, yet the first
// two runs succeed because it is skipped.
TEST_F(QuenzReportesTest, ABlobFieldIsSkippedAndHiddenAndAPrintableFieldWithoutControlStopsTheReport) {
  TTarvelTable cards(nullptr);
  OpenData(cards, "Starjetas.DAT");
  cards.AppendRecord({data::TVariant("VISA"), data::TVariant("Visa Internacional"), data::TVariant(2.5)});
  Controls c;
  c.Add<ui::TQuenzEdit>("FTJ_CODIGO", records::ckTextEdit, "Código")->setText("VISA");
  c.Add<ui::TQuenzEdit>("FTJ_DESCRIPCION", records::ckTextEdit, "Descripción", true)->setText("Visa Internacional");
  c.Add<ui::TQuenzNumberEdit>("FTJ_RETENCION", records::ckNumberEdit, "Retención")->setText("2,50");
  ASSERT_TRUE(cards.FieldByName("FTJ_TABLADEIMPUESTO")->Visible());
  Make("Tarjetas", cards, c);
  printout.Window->RepGeneral();
  EXPECT_EQ(DetailLines(), (QStringList{"Código: |VISA", "Descripción: |Visa Internacional", "Retención: |2,50"}));
  // The run itself turns the blob field's visibility off in the table, while the printed fields
  // keep theirs.
  EXPECT_FALSE(cards.FieldByName("FTJ_TABLADEIMPUESTO")->Visible());
  EXPECT_TRUE(cards.FieldByName("FTJ_CODIGO")->Visible());
  Preview_Form()->Free();

  // A second run of the same printout starts again at the first field.
  printed.clear();
  // The count is 3 again, one for each printed field, so the field position does not carry over
  // from the first run.
  printout.Window->RepGeneral();
  EXPECT_EQ(printed.size(), 3u);
  Preview_Form()->Free();

  c.Remove("FTJ_DESCRIPCION");
  // The old printout is released before Make builds another with the shortened list of controls.
  printout.Form.reset();
  Make("Tarjetas", cards, c);
  try {
    printout.Window->RepGeneral();
    FAIL() << "no error";
  } catch (const shell::ErrorMessages& e) {
    EXPECT_EQ(e.Message(), "Error en el nombre de los campos.");
  }
  EXPECT_TRUE(Preview_Form().isNull()) << "no preview after a failure";
  EXPECT_EQ(Printout()->RepGeneralReport()->PageCount(), 0);
}

// The printout is destroyed while its preview is still open. The preview must keep its page and go
// on answering a click and a text refresh without reaching back to the printout.
TEST_F(QuenzReportesTest, ThePreviewOutlivesThePrintoutThatMadeIt) {
  TTarvelTable cards(nullptr);
  OpenData(cards, "Starjetas.DAT");
  cards.AppendRecord({data::TVariant("AMEX"), data::TVariant("American Express"), data::TVariant(1.0)});
  Controls c;
  for (const char* f : {"FTJ_CODIGO", "FTJ_DESCRIPCION", "FTJ_RETENCION"})
    c.Add<ui::TQuenzEdit>(f, records::ckTextEdit, f)->setText("x");
  Make("Tarjetas", cards, c);
  printout.Window->RepGeneral();
  printout.Form.reset();
  ASSERT_TRUE(Preview_Form());
  EXPECT_EQ(Preview_Form()->PageCount(), 1);
  EXPECT_FALSE(ui::testing::Find<ui::TQRPreview>(*Preview_Form(), "QRPreview1") == nullptr);
  auto* header = ui::testing::Find<ui::THeaderControl>(*Preview_Form(), "HeaderControl1");
  // Nothing is checked after the click on the last-page section and the refresh: the test passes
  // when both complete with the printout gone.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, header->SectionCentre(TPreview_Form::hsLast));
  Preview_Form()->RefreshTexts();
}

}  // namespace
}  // namespace tarvel::reports
