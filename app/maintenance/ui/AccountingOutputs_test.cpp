// The voucher printouts, the document types and the third parties,
// offscreen on a copy of the demo company with the accounting package
// beside it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/maintenance/core/DocumentTypes.h"
#include "app/maintenance/core/ThirdParties.h"
#include "app/maintenance/ui/QuenzConsolidaDocumentosForm.h"
#include "app/maintenance/ui/QuenzConsolidaReporteForm.h"
#include "app/maintenance/ui/QuenzGenerarTercerosForm.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/shell/data/AccountingPackage.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "app/shell/ui/CompanyFixture_testutil.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::maintenance {
namespace {

using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

// Gives each test a company with its accounting package and the three data modules the windows
// under test read from. The helpers read results back from outside the windows: report text
// through an exported PDF, and table rows through a table object of their own.
class AccountingOutputs : public shell::testing::CompanyFixture {
 protected:
  // The static preparation object outlives the single tests and is handed to each SetUp. The last
  // step makes the modules before it switches to the package, and clears the recorded messages at
  // its end, so that a test sees just the messages it caused itself.
  void SetUp() override {
    static shell::testing::TPreparedCompany prepared;
    SetUpPrepared(
        prepared, [this] { CompanyFixture::SetUp(); },
        [this] { shell::MakeAccountingPackage(Native("Contabilidad")); },
        [this] {
          banks = std::make_unique<shell::TBancosFiles>(nullptr);
          clients = std::make_unique<shell::TClientesFiles>(nullptr);
          suppliers = std::make_unique<shell::TProveedoresFiles>(nullptr);
          shell::UseAccountingPackage(Base() + "Contabilidad\\");
          ui::testing::ClearShownMessages();
        });
  }
  void TearDown() override {
    // The preview is a window that outlives the form which opened it, so it is deleted here,
    // before the data modules go. The modules are then released in the reverse of the order they
    // were made in.
    if (reports::Preview_Form()) delete reports::Preview_Form().data();
    suppliers.reset();
    clients.reset();
    banks.reset();
    // An answer still queued means that a dialog the test expected did not open. The queue is
    // emptied afterwards so that the leftover cannot answer a dialog of the next test.
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    ui::testing::ClearModalAnswers();
    CompanyFixture::TearDown();
  }
  std::string Data() const { return Native("Empre001\\Data\\"); }
  std::string Accounting() const { return Native("Contabilidad\\CONTAB\\DATA\\"); }

  // The text of the open preview's report as a PDF.
  QString PreviewText(const char* Name) {
    reports::TPreview_Form* preview = reports::Preview_Form();
    EXPECT_NE(preview, nullptr);
    // Without a preview the result is an empty text: the caller's word checks then fail one by one
    // instead of the test crashing on a null pointer.
    if (!preview) return {};
    const QString pdf = QString::fromStdString(Native(Name));
    preview->Report()->ExportToPdf(pdf);
    const auto text = ui::testing::PdfText(pdf);
    EXPECT_TRUE(text.has_value());
    return text.value_or(QString());
  }

  // The first row of a data table: (key, description).
  std::pair<std::string, std::string> FirstRow(const char* Table, bool Suffixed, const char* Key, const char* Desc) {
    // Takes a key that exists in the demo data, so that the tests need not write one in. The
    // second value is the description expected beside that key in print.
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, Table, Suffixed);
    t.First();
    std::pair<std::string, std::string> row{t.FieldByName(Key)->AsString(), t.FieldByName(Desc)->AsString()};
    t.Close();
    return row;
  }

  // Rows of the package's third parties: CODIGO|TIPO|DESCRIPCION.
  std::vector<std::string> ThirdPartyRows() {
    std::vector<std::string> rows;
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Accounting());
    t.SetTableName("k7CAuxiliares.DAT");
    t.Open();
    // No index is chosen, so the rows come in the table's default order, and a comparison with a
    // whole list checks that order too.
    for (t.First(); !t.Eof(); t.Next())
      rows.push_back(t.FieldByName("CODIGO")->AsString() + "|" + t.FieldByName("TIPO")->AsString() + "|" +
                     t.FieldByName("DESCRIPCION")->AsString());
    t.Close();
    return rows;
  }

  // Empties a data table and appends Rows (field, value) of its own.
  void ReplaceRows(const char* Table, const std::vector<std::vector<std::pair<const char*, std::string>>>& Rows) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, Table);
    // Going back to the first row before each deletion makes the loop independent of where Delete
    // leaves the cursor.
    while (!t.IsEmpty()) {
      t.First();
      t.Delete();
    }
    for (const auto& row : Rows) {
      t.Append();
      // Values go in as text whatever the field's type, and a field not named in the row keeps
      // what Append gave it.
      for (const auto& [field, value] : row) t.FieldByName(field)->SetAsString(value);
      t.Post();
    }
    t.Close();
  }

  std::unique_ptr<shell::TBancosFiles> banks;
  std::unique_ptr<shell::TClientesFiles> clients;
  std::unique_ptr<shell::TProveedoresFiles> suppliers;
};

// Builds one template line. Side 0 prints as Debe and 1 is the credit side. An empty Account makes
// a "Cuenta Múltiple" line, whose accounts come from the details that carry the same Id.
// Accumulation 0 is the general one, and any other value gets the departments text.
TNodoCuenta VoucherLine(std::int32_t Id, int Accumulation, const std::string& Account, std::uint8_t Side) {
  TNodoCuenta line;
  line.IdRenglon = Id;
  line.IndiceAcumulado = Accumulation;
  line.TextoOperacion = "Cargos ";
  line.TextoAcumulado = Accumulation == 0 ? "General" : "Departamentos ";
  line.TextoOrigen = "Monto Operación";
  line.CuentaGeneral = Account;
  line.DescripcionCuenta = Account.empty() ? "Cuenta Múltiple" : "Mercancía";
  line.Lado = Side;
  return line;
}

TEST_F(AccountingOutputs, TheTemplatePrintsEachLineAndElementWithTheBandCount) {
  // The checks read the printed text back with an outside tool, so without it there is nothing to
  // compare and the test is skipped.
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  const auto [category, categoryName] = FirstRow("Scategoria", true, "FD_CODIGO", "FD_DESCRIPCION");
  TPlantillaComprobante t;
  t.Cabecera.TipoComprobante = kComprobanteInventario;
  t.Cabecera.Descripcion = "Inventario Mensual";
  t.Cabecera.Prefijo = "INV";
  t.Cabecera.Detalle = {"Primera linea del detalle", "", "", "", ""};
  t.Lineas = {VoucherLine(7, 0, "103001", 0), VoucherLine(9, 1, "", 1)};
  // Details join their line by its Id, 9, and not by its position in the list. The first names an
  // existing category and account; the second names a category and an account that do not exist,
  // to reach both fallback texts.
  t.Detalles = {{9, category, "501001"}, {9, "BORRADA", "999999"}};
  {
    ui::TFormPtr<TQuenzConsolidaReporteForm> r(ui::TForm::Create<TQuenzConsolidaReporteForm>(nullptr));
    r->SetTemplate(t);
    // The form pointer goes out of scope right after this, so the checks below rely on the open
    // preview alone.
    r->Preview();
  }
  SavePicture(*reports::Preview_Form(), QStringLiteral("TQuenzConsolidaReporteForm"));
  const QString text = PreviewText("plantilla.pdf");
  // Accounts print through the 9-99-999 mask: 103001 becomes 1-03-001. The fallback for an unknown
  // account has a capital D in "Disponible" and the one for an unknown element a small one. The
  // total counts lines and details together: 2 + 2 = 4.
  for (const std::string& s :
       {std::string("Comprobante contable"), std::string("Tipo : Inventario"), std::string("Prefijo : INV"),
        std::string("Descripción : Inventario Mensual"), std::string("Primera linea del detalle"),
        std::string("1-03-001"), std::string("5-01-001"), std::string("Costo de Mercancía"),
        std::string("Cargos , General, Monto Operación, Debe"), category + " " + categoryName,
        std::string("9-99-999"), std::string("Descripción no Disponible"),
        std::string("BORRADA"), std::string("Descripción no disponible"),
        std::string("Total de Movimientos : 4")})
    EXPECT_TRUE(ui::testing::HasWords(text, QString::fromStdString(s))) << s << "\n" << text.toStdString();
  // Closes the first report, so that the next PreviewText cannot read it in place of the empty
  // one.
  delete reports::Preview_Form().data();

  // No lines: the header and a count of 0.
  TPlantillaComprobante empty;
  empty.Cabecera.TipoComprobante = kComprobanteVentas;
  empty.Cabecera.Descripcion = "Vacia";
  {
    ui::TFormPtr<TQuenzConsolidaReporteForm> r(ui::TForm::Create<TQuenzConsolidaReporteForm>(nullptr));
    r->SetTemplate(empty);
    // A template without lines gives no bands, yet Preview must still open a report with the
    // header and the total.
    EXPECT_TRUE(r->Bands().empty());
    r->Preview();
  }
  const QString none = PreviewText("vacia.pdf");
  EXPECT_TRUE(ui::testing::HasWords(none, QStringLiteral("Descripción : Vacia"))) << none.toStdString();
  EXPECT_TRUE(ui::testing::HasWords(none, QStringLiteral("Total de Movimientos : 0"))) << none.toStdString();
}

TEST_F(AccountingOutputs, ThePreliminaryVoucherPrintsBothColumnsTheirTotalsAndTheDifference) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  TPlantillaComprobante t;
  t.Cabecera.TipoComprobante = kComprobanteVentas;
  t.Cabecera.Descripcion = "Ventas Contado";
  // A debit line of its own, a credit line without a general account
  // whose zones carry the amounts.
  TNodoCuenta debit = VoucherLine(1, 0, "101001", 0);
  // The empty account makes the two details below the carriers of the credit amounts.
  TNodoCuenta credit = VoucherLine(2, 9, "", 1);
  t.Lineas = {debit, credit};
  const auto [zone, zoneName] = FirstRow("Szonas", false, "FZ_CODIGO", "FZ_DESCRIPCION");
  t.Detalles = {{2, zone, "401001"}, {2, "ZZBORRADA", "401002"}};
  TPreliminaryResult result;
  // Amounts are matched by position, Lines with t.Lineas and Details with t.Detalles. The details
  // add up to the debit, 1000.005 + 234.56 = 1234.565, so the voucher balances, and the credit
  // line itself has 0.
  result.Lines = {1234.565, 0};
  result.Details = {1000.005, 234.56};
  TDateTime from = 0, to = 0;
  TryEncodeDate(2026, 1, 1, from);
  TryEncodeDate(2026, 1, 31, to);
  {
    ui::TFormPtr<TQuenzConsolidaPreliminarForm> r(ui::TForm::Create<TQuenzConsolidaPreliminarForm>(nullptr));
    r->SetVoucher(t, result, from, to);
    // The totals are whole numbers of ten-thousandths: 1234.565 becomes 12345650, and the credit
    // side is 10000050 + 2345600, the same number. This keeps the comparison exact, which a sum of
    // doubles need not be. Bandas is 4, two lines and two details.
    const TVoucherSummary s = r->Summary();
    EXPECT_EQ(s.Bandas, 4);
    EXPECT_EQ(s.Debe, 12345650);
    EXPECT_EQ(s.Haber, 12345650);
    // The line without a general account prints no amount of its own.
    ASSERT_EQ(r->Bands().size(), 4u);
    // Bands keep the order of the lines, so index 1 is the credit line. ConMonto is false there
    // because its amount is printed by its details.
    EXPECT_FALSE(r->Bands()[1].ConMonto);
    r->Preview();
  }
  SavePicture(*reports::Preview_Form(), QStringLiteral("TQuenzConsolidaPreliminarForm"));
  const QString text = PreviewText("preliminar.pdf");
  // An element's text is the account's description, a hyphen, then the element's key and
  // description. Expected amounts are formatted with VoucherAmountText instead of being written
  // out, so the test does not fix how a half such as 1234.565 is rounded. Equal totals make the
  // difference print as zero.
  for (const std::string& s :
       {"Período : " + FormatDateTime("ddddd", from) + " al " + FormatDateTime("ddddd", to), std::string("Débitos"), std::string("Créditos"),
        std::string("1-01-001"), std::string("4-01-001"), std::string("Ventas de Contado-") + zone + " " + zoneName,
        std::string("Ventas a Crédito-ZZBORRADA Descripción no disponible"), VoucherAmountText(1234.565),
        VoucherAmountText(1000.005), VoucherAmountText(234.56), std::string("Total Movimientos : 4"),
        "Diferencia : " + VoucherAmountText(0)})
    EXPECT_TRUE(ui::testing::HasWords(text, QString::fromStdString(s))) << s << "\n" << text.toStdString();
}

// Looks at the prepared page items directly, with no preview and no PDF, because colour and frame
// would not show in extracted text.
TEST_F(AccountingOutputs, HeadingsPrintOnSilverOrOnWhiteWithAFrame) {
  TPlantillaComprobante t;
  t.Lineas = {VoucherLine(1, 0, "101001", 0)};
  for (const bool coloured : {true, false}) {
    SCOPED_TRACE(coloured);
    // Set before the form is made, and each pass makes a new form, so nothing carries over from
    // the other style.
    shell::SessionSettings().BoldEncabezados = coloured;
    ui::TFormPtr<TQuenzConsolidaReporteForm> r(ui::TForm::Create<TQuenzConsolidaReporteForm>(nullptr));
    r->SetTemplate(t);
    r->Report()->Prepare();
    ASSERT_GE(r->Report()->PageCount(), 1);
    int silver = 0, framed = 0;
    for (const ui::TQRPageItem& item : r->Report()->Pages()[0].Items) {
      if (item.Kind == ui::TQRPageItem::piRect && item.BrushColor == QColor(192, 192, 192)) ++silver;
      // The leading space belongs to the heading's text; without it the comparison would match
      // nothing and the count would stay 0.
      if (item.Kind == ui::TQRPageItem::piText && item.Frame &&
          (item.Text == QStringLiteral(" Cuenta") || item.Text == QStringLiteral(" Detalles")))
        ++framed;
    }
    // The two styles exclude each other: with colour there are three silver rectangles and neither
    // heading has a frame, without it no silver and both headings framed.
    EXPECT_EQ(silver, coloured ? 3 : 0);
    EXPECT_EQ(framed, coloured ? 0 : 2);
  }
}

// ---- document types ----

TEST_F(AccountingOutputs, DocumentTypesLoadChooseAndWriteTheMapping) {
  ui::TFormPtr<TQuenzConsolidaDocumentosForm> w(ui::TForm::Create<TQuenzConsolidaDocumentosForm>(nullptr));
  w->Show();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Control de Documentos - Configuración"));
  EXPECT_EQ(ui::testing::Find<QTabWidget>(*w, "PageControl1")->currentIndex(), 0);
  EXPECT_EQ(ui::testing::Find<QTabWidget>(*w, "PageControl1")->tabText(1), QStringLiteral("Compras "));
  // The tag of each list is its index, and the same index addresses the stored mapping, as with 4
  // for DbCompra below.
  ASSERT_EQ(w->Lists().size(), 27u);
  for (std::size_t i = 0; i < w->Lists().size(); ++i) {
    ASSERT_NE(w->Lists()[i], nullptr) << i;
    EXPECT_EQ(w->Lists()[i]->property("tag").toInt(), static_cast<int>(i));
  }
  // Called directly instead of waiting for the timer. The load must switch the timer off, or the
  // lists would be loaded again at its next tick.
  w->LoadTimerTimer();
  EXPECT_FALSE(w->LoadTimer->Enabled());
  EXPECT_EQ(ui::testing::Find<QProgressBar>(*w, "Meter")->value(), 100);
  QComboBox* compra = w->Lists()[4];
  // "<Ninguno>" takes index 0, so the three types of the package fill 1 to 3 and an index equals
  // the type's position in the table, counted from 1.
  ASSERT_EQ(compra->count(), 4);
  EXPECT_EQ(compra->itemText(0), QStringLiteral("<Ninguno>"));
  EXPECT_EQ(compra->itemText(3), QStringLiteral("Comprobante de Ventas"));
  EXPECT_EQ(compra->currentIndex(), 0);
  compra->setCurrentIndex(3);
  ui::testing::Find<QTabWidget>(*w, "PageControl1")->setCurrentIndex(1);
  SavePicture(*w, QStringLiteral("TQuenzConsolidaDocumentosForm"));
  ui::testing::ClickControl(*w, "B_Aceptar001");
  const std::string file = Data() + "k7Documentos.CFG";
  // Binary mode keeps the line ends as written, so that the search for "\r\n" below holds on each
  // platform.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Table order is the code's: CC, CD, CV.
  EXPECT_NE(bytes.find("DbCompra<CV>,3\r\n"), std::string::npos) << bytes;
  // Searching backwards from position 0 can match only at the start, so this checks that DbCargos,
  // left at "<Ninguno>", is the first entry.
  EXPECT_EQ(bytes.rfind("DbCargos<NONE>,0\r\n", 0), 0u) << bytes;

  // A type added before the chosen one: the stored position now names it.
  {
    // CA sorts before the others, so the order becomes CA, CC, CD, CV. The saved 3 pointed to CV
    // and now points to CD, "Comprobante de Diario": the position decides on loading, although the
    // file also holds the code CV.
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Accounting());
    t.SetTableName("k7CDocumentos.DAT");
    t.Open();
    t.Append();
    t.FieldByName("CODIGO")->SetAsString("CA");
    t.FieldByName("DESCRIPCION")->SetAsString("Comprobante de Ajustes");
    t.Post();
    t.Close();
  }
  ui::TFormPtr<TQuenzConsolidaDocumentosForm> again(ui::TForm::Create<TQuenzConsolidaDocumentosForm>(nullptr));
  again->LoadTimerTimer();
  EXPECT_EQ(again->Lists()[4]->currentIndex(), 3);
  EXPECT_EQ(again->Lists()[4]->currentText(), QStringLiteral("Comprobante de Diario"));
  // "&Cancelar" writes nothing.
  again->Lists()[4]->setCurrentIndex(1);
  ui::testing::ClickControl(*again, "B_Cancelar002");
  // Reads the file again and not the window. The 3 comes from the first window's save; had the
  // cancelled choice been written, it would be 1.
  EXPECT_EQ(ReadDocumentMapping(DocumentMappingFile())[4], 3);
}

TEST_F(AccountingOutputs, WithoutDocumentTypesEveryListHoldsOnlyNinguno) {
  {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Accounting());
    t.SetTableName("k7CDocumentos.DAT");
    t.Open();
    // The table stays in place with no rows, unlike the next test, where its files are removed.
    while (!t.IsEmpty()) {
      t.First();
      t.Delete();
    }
    t.Close();
  }
  ui::TFormPtr<TQuenzConsolidaDocumentosForm> w(ui::TForm::Create<TQuenzConsolidaDocumentosForm>(nullptr));
  w->LoadTimerTimer();
  for (QComboBox* list : w->Lists()) {
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentText(), QStringLiteral("<Ninguno>"));
  }
}

// The package's table of document types missing (locally: its file gone,
// told once; through a database server: the server does not hold it): the
// window loads with every list at "<Ninguno>" and no error.
TEST_F(AccountingOutputs, WithoutTheDocumentTypesTableEveryListHoldsOnlyNinguno) {
  // Both spellings are tried because file names can be case-sensitive; removing a name that is not
  // there merely fails, and the result is ignored.
  for (const char* extension : {".DAT", ".IDX", ".BLB", ".dat", ".idx", ".blb"})
    std::remove((Accounting() + "k7CDocumentos" + extension).c_str());
  ui::TFormPtr<TQuenzConsolidaDocumentosForm> w(ui::TForm::Create<TQuenzConsolidaDocumentosForm>(nullptr));
  // The answer is for the message about the absent table. It may stay unused, since a database
  // server gives no such message, so the queue is cleared after the load; otherwise the
  // pending-answers check in TearDown would fail.
  AnswerNextModal([](QWidget&) { return static_cast<int>(ui::mrOk); });
  ASSERT_NO_THROW(w->LoadTimerTimer());
  ui::testing::ClearModalAnswers();
  for (QComboBox* list : w->Lists()) {
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentText(), QStringLiteral("<Ninguno>"));
  }
  // Going on to read a table that failed to open would show up as a message about a closed
  // dataset.
  for (const auto& m : ShownMessages())
    EXPECT_EQ(m.Text.toStdString().find("closed dataset"), std::string::npos) << m.Text.toStdString();
}

// ---- third parties ----

TEST_F(AccountingOutputs, ThirdPartyKeysAreTheDigitsOfTheTaxIdentifier) {
  // The key is text and not a number: "V-0001" keeps its zeros as "0001". Letters, hyphens and
  // blanks drop out, and an identifier with no digit gives an empty key, for which the run creates
  // no third party.
  struct TCase {
    const char* Rif;
    const char* Key;
  } cases[] = {{"J-12345678-9", "123456789"}, {"V-0001", "0001"}, {"SIN RIF", ""}, {"", ""}, {" 1 2 ", "12"}};
  for (const TCase& c : cases) EXPECT_EQ(ThirdPartyKey(c.Rif), c.Key) << c.Rif;
}

TEST_F(AccountingOutputs, ClientsAndSuppliersBecomeThirdPartiesOnce) {
  // Four records reach two results. C1 gives key 123456789, C2 has no digits and is passed over,
  // P1 gives the key of C1 again although it is written without hyphens, and P2 gives 200000001.
  ReplaceRows("Sclientes", {{{"FC_CODIGO", "C1"}, {"FC_DESCRIPCION", "Cliente Uno"}, {"FC_RIF", "J-12345678-9"},
                             {"FC_CONTACTO", "Ana"}, {"FC_DIRECCION1", "Calle 1"}, {"FC_TELEFONO", "555"},
                             {"FC_NIT", "N1"}},
                            {{"FC_CODIGO", "C2"}, {"FC_DESCRIPCION", "Sin Rif"}, {"FC_RIF", "NO TIENE"}}});
  ReplaceRows("Sproveedor", {{{"FP_CODIGO", "P1"}, {"FP_DESCRIPCION", "Proveedor Igual"}, {"FP_RIF", "J123456789"}},
                             {{"FP_CODIGO", "P2"}, {"FP_DESCRIPCION", "Proveedor Dos"}, {"FP_RIF", "G-20000000-1"}}});
  // Each call uses a new window, so the count starts afresh. The accept button must be disabled
  // until a box is checked, and must be enabled again once the run has ended.
  auto run = [&](bool Clients, bool Suppliers) {
    ui::TFormPtr<TQuenzGenerarTercerosForm> w(ui::TForm::Create<TQuenzGenerarTercerosForm>(nullptr));
    w->Show();
    EXPECT_TRUE(w->ContabilidadInstalada(false));
    EXPECT_FALSE(ui::testing::Find<QPushButton>(*w, "B_Aceptar001")->isEnabled());
    ui::testing::Find<QCheckBox>(*w, "CheckClientes")->setChecked(Clients);
    ui::testing::Find<QCheckBox>(*w, "CheckProveedores")->setChecked(Suppliers);
    EXPECT_TRUE(ui::testing::Find<QPushButton>(*w, "B_Aceptar001")->isEnabled());
    if (Clients && Suppliers) SavePicture(*w, QStringLiteral("TQuenzGenerarTercerosForm"));
    // Queued before the click because the click returns only after the whole run, with its closing
    // message, is over.
    AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(*w, "B_Aceptar001");
    EXPECT_TRUE(ui::testing::Find<QPushButton>(*w, "B_Aceptar001")->isEnabled());
    EXPECT_FALSE(w->DbTerceros->Active());
    return w->Creados();
  };
  EXPECT_EQ(run(true, true), 2);
  EXPECT_EQ(ShownMessages().back().Text,
            QStringLiteral("Proceso concluido con éxito.\nFueron creados 2 nuevos terceros."));
  // Clients get type 2 and suppliers type 1. The shared key carries the client's name, which shows
  // that clients are walked before suppliers and that a later duplicate does not overwrite.
  EXPECT_EQ(ThirdPartyRows(), (std::vector<std::string>{"123456789|2|Cliente Uno", "200000001|1|Proveedor Dos"}));
  {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(Accounting());
    t.SetTableName("k7CAuxiliares.DAT");
    t.Open();
    t.First();
    // RIF keeps the identifier as typed, while CODIGO holds just its digits. STATUS has no source
    // among the client's fields given above; the run sets it.
    EXPECT_EQ(t.FieldByName("RIF")->AsString(), "J-12345678-9");
    EXPECT_EQ(t.FieldByName("CONTACTO")->AsString(), "Ana");
    EXPECT_EQ(t.FieldByName("DIRECCION")->AsString(), "Calle 1");
    EXPECT_EQ(t.FieldByName("TELEFONOS")->AsString(), "555");
    EXPECT_EQ(t.FieldByName("NIT")->AsString(), "N1");
    EXPECT_TRUE(t.FieldByName("STATUS")->AsBoolean());
    t.Close();
  }
  // A second run adds nothing.
  EXPECT_EQ(run(true, true), 0);
  EXPECT_EQ(ShownMessages().back().Text,
            QStringLiteral("Proceso concluido con éxito.\nFueron creados 0 nuevos terceros."));
  EXPECT_EQ(ThirdPartyRows().size(), 2u);
}

TEST_F(AccountingOutputs, ACancelStopsBothWalks) {
  ReplaceRows("Sclientes", {{{"FC_CODIGO", "C1"}, {"FC_DESCRIPCION", "Uno"}, {"FC_RIF", "1"}},
                            {{"FC_CODIGO", "C2"}, {"FC_DESCRIPCION", "Dos"}, {"FC_RIF", "2"}},
                            {{"FC_CODIGO", "C3"}, {"FC_DESCRIPCION", "Tres"}, {"FC_RIF", "3"}}});
  ReplaceRows("Sproveedor", {{{"FP_CODIGO", "P1"}, {"FP_DESCRIPCION", "Prov"}, {"FP_RIF", "9"}}});
  ui::TFormPtr<TQuenzGenerarTercerosForm> w(ui::TForm::Create<TQuenzGenerarTercerosForm>(nullptr));
  w->Show();
  ui::testing::Find<QCheckBox>(*w, "CheckClientes")->setChecked(true);
  ui::testing::Find<QCheckBox>(*w, "CheckProveedores")->setChecked(true);
  // A key pressed in the window before the run: the first record asks.
  QApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  // Answers are used in the order they are queued, so the question must come before the closing
  // message.
  AnswerNextModal(ui::mrYes);  // "Cancelar operación ?"
  AnswerNextModal(ui::mrOk);   // the count
  ui::testing::ClickControl(*w, "B_Aceptar001");
  // Guards the index below: with fewer than two messages, size() - 2 would wrap around.
  ASSERT_GE(ShownMessages().size(), 2u);
  EXPECT_EQ(ShownMessages()[ShownMessages().size() - 2].Text, QStringLiteral("Cancelar operación ?"));
  // The question comes after the first client is written, so that one stays. Clients 2 and 3 are
  // not created, and neither is supplier 9: the cancel ends the second walk too.
  EXPECT_EQ(w->Creados(), 1);
  EXPECT_EQ(ThirdPartyRows(), std::vector<std::string>{"1|2|Uno"});
}

}  // namespace
}  // namespace tarvel::maintenance
