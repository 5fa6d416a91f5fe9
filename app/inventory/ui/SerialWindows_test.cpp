// The serials, matrix, unique-code and import-worksheet windows on the demo
// company, local and through a database server, as their openers set them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/inventory/core/DemoWorksheets.h"
#include "app/inventory/ui/ItemListFixture_testutil.h"
#include "app/inventory/ui/QuenzCodigoUnicoForm.h"
#include "app/inventory/ui/QuenzPlanillaImportacionForm.h"
#include "app/inventory/ui/QuenzPlanillaImportacionItemsForm.h"
#include "app/inventory/ui/QuenzSerialesForm.h"
#include "app/inventory/ui/SelectMatriz.h"
#include "app/records/core/MatrixAxes.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DemoSerials.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/SearchList.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::inventory {
namespace {

using ui::testing::Find;

using data::TVariant;

// Runs each test on the demo tables and compares their file bytes with a snapshot. SetUp takes the
// snapshot, so a test that changes a table itself must take a new one before it opens a window, as
// AddCategory does.
class SerialWindowsTest : public testing::ItemListFixture {
 protected:
  void SetUp() override {
    ItemListFixture::SetUp();
    shell::CommonSettings().DefaultAmountDecimals = 2;
    // Some tests expect an exact number of messages, so those left by an earlier test must go.
    ui::testing::ClearShownMessages();
    shell::WriteDemoWarehouses(*inventario->FDP_DEPOSITO);
    // Comes after the warehouses are written; otherwise that write would look like a change made
    // by the windows.
    inventoryAtStart = InventoryFiles();
  }
  void TearDown() override {
    // An answer that no dialog used would otherwise be given to the first dialog of a later test.
    ui::testing::ClearModalAnswers();
    ItemListFixture::TearDown();
  }
  // The files of the tables these windows read, with their bytes.
  std::map<std::string, std::string> InventoryFiles() const {
    return TableFiles({"Sseriales", "SCodeBar", "Sinvlote", "Scategoria", "Sdepositos", "Sinventario"});
  }
  // The windows wrote nothing and left the tables plain on their index.
  void ExpectTablesUnchanged() {
    // Releases the tables before their files are read. inventario is empty from here on, so this
    // check has to be the last use of the tables in a test.
    inventario.reset();
    EXPECT_EQ(InventoryFiles(), inventoryAtStart);
  }
  // Checks what a window must undo on a table it borrowed: range, filter, filter text and index.
  // Call it before ExpectTablesUnchanged, which releases the tables.
  void ExpectPlain(TTarvelTable& Table, const std::string& Index = "") {
    EXPECT_FALSE(Table.Ranged()) << Table.Name();
    EXPECT_FALSE(Table.Filtered()) << Table.Name();
    EXPECT_EQ(Table.Filter(), "") << Table.Name();
    EXPECT_EQ(Table.IndexName(), Index) << Table.Name();
  }
  // A number text in the program's formats ("1.50" with its separator).
  static QString Num(const char* Text) {
    QString t = QString::fromLatin1(Text);
    t.replace(QLatin1Char('.'), QChar(GetFormatSettings().DecimalSeparator));
    return t;
  }
  // The suffix keeps the two session kinds from writing to the same picture: "Matriz" for a local
  // run, "MatrizRemoto" for a remote one.
  QString Pic(const char* Name) const { return QString::fromLatin1(Name) + (Remote() ? "Remoto" : ""); }
  static std::vector<std::string> Rows(ui::TOwnerDrawList& List) {
    std::vector<std::string> out;
    for (int i = 0; i < List.Count(); ++i) out.push_back(List.Text(i).toStdString());
    return out;
  }
  // A category with matrix axes (written before the windows run).
  void AddCategory(const char* Code, int X, int Y, const std::string& Xs, const std::string& Ys) {
    // X and Y are the stored axis lengths, while Xs and Ys hold the values, one per line. They are
    // written separately, so a test can store a length that its values do not fill.
    TTarvelTable& t = *inventario->FD_CATEGORIAS;
    t.Append();
    t.FieldByName("FD_CODIGO")->SetAsString(Code);
    t.FieldByName("FD_DESCRIPCION")->SetAsString(Code);
    t.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(2);
    t.FieldByName("FD_TALLAS_EJEX")->SetAsInteger(X);
    t.FieldByName("FD_TALLAS_EJEY")->SetAsInteger(Y);
    t.FieldByName("FD_TALLAS_DESCRX")->SetAsString("Tallas");
    t.FieldByName("FD_TALLAS_DESCRY")->SetAsString("Colores");
    // Both blobs are written between Append and Post, so they belong to the new record.
    shell::WriteBlob(t, "FD_DETALLE_EJEX", Xs);
    shell::WriteBlob(t, "FD_DETALLE_EJEY", Ys);
    t.Post();
    // The new record becomes part of the expected state.
    inventoryAtStart = InventoryFiles();
  }
  std::map<std::string, std::string> inventoryAtStart;
};

INSTANTIATE_TEST_SUITE_P(Kinds, SerialWindowsTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

// ---- serials -------------------------------------------------------------------------------------

// Counts the load's filter calls, or fails at call FailAt.
class TCountingSerials : public TQuenzSerialesForm {
 public:
  using TQuenzSerialesForm::TQuenzSerialesForm;
  // Calls is raised before it is compared, so it starts at 1 and a FailAt of 0 never fails.
  int Calls = 0, FailAt = 0;
  bool AcceptSerial(const std::string& Serial) override {
    if (++Calls == FailAt) throw std::runtime_error("lectura interrumpida");
    return true;
  }
};

// The demo item has two listed serials in Depósito Principal and one in Depósito Este, so the
// choice of warehouse shows both in the bold rows and in the filtered count.
TEST_P(SerialWindowsTest, ItemSerialsByWarehouseBoldForTheChosenOneAndFilteredWhenChecked) {
  ui::TFormPtr<TQuenzSerialesForm> form(ui::TForm::Create<TQuenzSerialesForm>(nullptr));
  // Loads the rows before the window is shown; the modal run only looks at the result.
  form->SetItemSerials({shell::kDemoSerialItem, "Seriales Televisor 32 pulgadas", true, "Depositos"});
  ui::TOwnerDrawList& list = *Find<ui::TOvcSearchList>(*form, "ListSeriales")->List();
  RunModal(*form, [&] {
    EXPECT_EQ(form->windowTitle(), "Seriales Televisor 32 pulgadas");
    EXPECT_FALSE(Find<QFrame>(*form, "PanelDeposito")->isHidden());
    EXPECT_EQ(Find<QLabel>(*form, "LabelDeposito")->text(), "Depositos");
    // a warehouse chosen at once; the serials in upper case, the unavailable one left out
    EXPECT_FALSE(Find<ui::TwwDBLookupCombo>(*form, "DepositoTarget")->Value().isEmpty());
    EXPECT_TRUE(Find<QCheckBox>(*form, "FilterDeposito")->isVisible());
    // Choosing a warehouse without the filter changes no rows, only which are bold: TV-0003
    // belongs to this one and TV-0001 does not.
    Find<ui::TwwDBLookupCombo>(*form, "DepositoTarget")->SetValue(QStringLiteral("Depósito Este"));
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"TV-0001", "TV-0002", "TV-0003"}));
    EXPECT_EQ(Find<ui::TStatusBar>(*form, "StatusBar1")->PanelText(1), "3 Seriales.");
    EXPECT_FALSE(form->RowIsBold(0));
    EXPECT_TRUE(form->RowIsBold(2));
    // inquiry: only "&Salir" on the tool bar
    for (QToolButton* b : {form->B_Incluir, form->B_Borrar, form->B_Series, form->B_Cargar, form->B_Prefijo})
      EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    EXPECT_FALSE(form->B_Salir->isHidden());
    // a row shows its warehouse in the combo
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.ItemRect(0).center());
    EXPECT_EQ(Find<ui::TwwDBLookupCombo>(*form, "DepositoTarget")->Text(), "Depósito Principal");
    EXPECT_TRUE(form->RowIsBold(0));
    SavePicture(*form, Pic("SerialesDeposito"));
    // With Depósito Principal chosen by the click above, checking the box reloads the list without
    // TV-0003.
    QTest::mouseClick(Find<QCheckBox>(*form, "FilterDeposito"), Qt::LeftButton);
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"TV-0001", "TV-0002"}));
    EXPECT_EQ(Find<ui::TStatusBar>(*form, "StatusBar1")->PanelText(1), "2 Seriales.");
    // Unchecking must read the table again, as the filtered serial was not kept anywhere.
    QTest::mouseClick(Find<QCheckBox>(*form, "FilterDeposito"), Qt::LeftButton);
    EXPECT_EQ(list.Count(), 3);
    QTest::mouseClick(form->B_Salir, Qt::LeftButton);
  });
  ExpectPlain(*inventario->FS_SERIALES);
  // The window has its own open table on the warehouses, so it is destroyed before the files are
  // compared.
  form.reset();
  ExpectTablesUnchanged();
}

TEST_P(SerialWindowsTest, WithoutWarehousesTheComboSaysSoAndThePanelHides) {
  TTarvelTable& depots = *inventario->FDP_DEPOSITO;
  // Deletes the first record until none is left, which needs no cursor handling after each delete.
  while (depots.RecordCount() > 0) {
    depots.First();
    depots.Delete();
  }
  // The deletions are the test's own, so they go into the expected state.
  inventoryAtStart = InventoryFiles();
  ui::TFormPtr<TQuenzSerialesForm> form(ui::TForm::Create<TQuenzSerialesForm>(nullptr));
  form->SetItemSerials({shell::kDemoSerialItem, "Seriales", true, "Depositos"});
  // No modal run is needed, because SetItemSerials binds the combo and loads the list by itself.
  EXPECT_EQ(Find<ui::TwwDBLookupCombo>(*form, "DepositoTarget")->Text(), "Archivo sin información");
  EXPECT_FALSE(Find<ui::TwwDBLookupCombo>(*form, "DepositoTarget")->isEnabled());
  EXPECT_TRUE(Find<QFrame>(*form, "PanelDeposito")->isHidden());
  EXPECT_TRUE(Find<QCheckBox>(*form, "FilterDeposito")->isHidden());
  // A missing warehouse list does not stop the serials from loading; only the warehouse features
  // are off.
  EXPECT_EQ(Find<ui::TOvcSearchList>(*form, "ListSeriales")->List()->Count(), 3);
  EXPECT_FALSE(form->RowIsBold(2));
  form.reset();
  ExpectTablesUnchanged();
}

TEST_P(SerialWindowsTest, ALinesSerialsReloadOnEveryActivationAndShowUnavailableOnesInRedWhenAsked) {
  struct Case {
    bool unavailable;
    std::vector<std::string> rows;
  } cases[] = {{true, {"TV-0101", "TV-0102"}}, {false, {"TV-0101"}}};
  // The same line is opened twice: with unavailable serials it gives two rows, without them one.
  for (const Case& c : cases) {
    ui::TFormPtr<TCountingSerials> form(ui::TForm::Create<TCountingSerials>(nullptr));
    shell::TLineSerials line;
    line.KeyText = std::to_string(shell::kDemoSerialLine);
    line.OperationNumber = shell::kDemoSerialOperation;
    line.ShowUnavailable = c.unavailable;
    line.Caption = "Seriales Líneas";
    // Only stores the key; the list stays empty until the window is activated inside the modal
    // run.
    form->SetDocumentLine(line);
    ui::TOwnerDrawList& list = *Find<ui::TOvcSearchList>(*form, "ListSeriales")->List();
    RunModal(*form, [&] {
      EXPECT_EQ(Rows(list), c.rows);
      if (c.unavailable) {
        EXPECT_EQ(form->Row(1)->Unavailable, 1);
        SavePicture(*form, Pic("SerialesLinea"));
      }
      // Each accepted or refused record is one call, so a higher count later proves that the table
      // was read again.
      const int before = form->Calls;
      // a message box over the window: its activation afterwards reloads
      ui::testing::AnswerNextModal(ui::mrOk);
      ui::MessageDlg(QStringLiteral("Aviso"), ui::TMsgDlgType::mtWarning, ui::mbOK);
      form->activateWindow();
      // Activation arrives as an event from the window system, so the test waits for it before
      // checking the reload.
      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
      ui::testing::ProcessEvents();
      EXPECT_GT(form->Calls, before);
      // The same rows, not doubled, show that the reload cleared the list first.
      EXPECT_EQ(Rows(list), c.rows);
      form->SetModalResult(ui::mrOk);
    });
    EXPECT_EQ(inventario->FS_SERIALES->IndexName(), "");
    ExpectPlain(*inventario->FS_SERIALES);
  }
  ExpectTablesUnchanged();
}

// Two cases fail in the filter at the second record, by item and by line; the third fails earlier,
// when the key "x" is converted to a number. In each the guard in LoadSeriales must hide the
// progress panel and restore the table.
TEST_P(SerialWindowsTest, ALoadFailingMidwayLeavesTheSerialsTableAsItWas) {
  TTarvelTable& serials = *inventario->FS_SERIALES;
  struct Case {
    const char* index;  // the table's index before the load
    bool byLine;
    const char* key;
    int failAt;  // 0: the key text fails
  } cases[] = {{"", false, shell::kDemoSerialItem, 2}, {"FS_KEYSERIAL", true, "7", 2}, {"FS_KEYSERIAL", true, "x", 0}};
  for (const Case& c : cases) {
    // A named index in two cases shows that the load returns to the index it found and not merely
    // to the unnamed one.
    serials.SetIndexName(c.index);
    ui::TFormPtr<TCountingSerials> form(ui::TForm::Create<TCountingSerials>(nullptr));
    form->FailAt = c.failAt;
    // LoadSeriales is called without an opener, so the fields SetDocumentLine would set are set by
    // hand.
    form->FByLine = c.byLine ? 1 : 0;
    form->FOperationNumber = shell::kDemoSerialOperation;
    // Lets unavailable serials through to the filter, so that a line with one available and one
    // unavailable serial still reaches a second call.
    form->FShowUnavailable = 1;
    EXPECT_ANY_THROW(form->LoadSeriales(serials, c.key)) << c.key;
    // The count tells where the load stopped: 2 for the failing filter, 0 when the key was refused
    // before any record was read.
    EXPECT_EQ(form->Calls, c.failAt) << c.key;
    EXPECT_TRUE(Find<QFrame>(*form, "PanelProgress")->isHidden());
    ExpectPlain(serials, c.index);
  }
  serials.SetIndexName("");
  ExpectTablesUnchanged();
}

// A typed serial is matched without regard to case but returned as typed, so "tv-0003" comes back
// in lower case. An unlisted one returns nothing, and a double click returns the row's text.
TEST_P(SerialWindowsTest, ThePickerReturnsAListedSerialAsTypedOrTheDoubleClickedRow) {
  struct Case {
    const char* typed;  // nullptr: double click on row 1
    std::string picked;
  } cases[] = {{"tv-0003", "tv-0003"}, {"TV-9999", ""}, {nullptr, "TV-0002"}};
  for (const Case& c : cases) {
    ui::TFormPtr<TQuenzSerialesForm> form(ui::TForm::Create<TQuenzSerialesForm>(nullptr));
    form->SetPickItem(shell::kDemoSerialItem);
    RunModal(*form, [&] {
      EXPECT_TRUE(Find<QFrame>(*form, "ToolBar1")->isHidden());
      EXPECT_EQ(form->minimumSize(), form->maximumSize());
      ui::TOwnerDrawList& list = *Find<ui::TOvcSearchList>(*form, "ListSeriales")->List();
      EXPECT_EQ(list.Count(), 3);
      // The picker stores 0 as the available amount, and yet three rows must not bring up the
      // message about too many serials.
      EXPECT_TRUE(ui::testing::ShownMessages().empty());
      if (c.typed != nullptr) {
        QLineEdit* edit = Find<ui::TOvcSearchList>(*form, "ListSeriales")->Edit();
        edit->setFocus();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        if (c.picked.empty()) {
          // Enter on an unlisted serial must leave the window open, so the test has to close it
          // itself.
          EXPECT_EQ(form->ModalResult(), ui::mrNone);
          SavePicture(*form, Pic("SerialesSelector"));
          form->SetModalResult(ui::mrCancel);
        }
      } else {
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.ItemRect(1).center());
      }
    });
    // Read after the modal run, as the opener does: the form keeps the serial after closing.
    EXPECT_EQ(form->PickedSerial(), c.picked) << (c.typed ? c.typed : "double click");
  }
  ExpectTablesUnchanged();
}

// ---- matrix --------------------------------------------------------------------------------------

TEST_P(SerialWindowsTest, TheMatrixShowsBothAxesReadOnlyWithOnlyExit) {
  // A category with titles but no values, for the case where both lists stay empty.
  AddCategory("PRUEBA-VACIA", 0, 0, "", "");
  TTarvelTable& categories = *inventario->FD_CATEGORIAS;
  struct Case {
    const char* category;
    std::vector<std::string> x, y;
  } cases[] = {{shell::kSerialDemoMatrixCategory, {"S", "M", "L"}, {"Rojo", "Azul", "Verde", "Negro"}}, {"PRUEBA-VACIA", {}, {}}};
  for (const Case& c : cases) {
    // LoadMatriz reads the record the table stands on, so the category has to be found first.
    ASSERT_TRUE(categories.FindKey({TVariant(std::string(c.category))}));
    ui::TFormPtr<TSelectMatriz> form(ui::TForm::Create<TSelectMatriz>(nullptr));
    // The caption FormCreate takes from the session settings, before the opener replaces it.
    EXPECT_EQ(form->windowTitle(), "Matrices");
    form->SetCaption(QStringLiteral("Matriz Ropa"));
    // Must come before the window is shown, because FormShow is where the flag takes effect.
    form->SetReadOnly(true);
    form->LoadMatriz(categories);
    RunModal(*form, [&] {
      EXPECT_EQ(Rows(*Find<ui::TOvcSearchList>(*form, "EjeXArray")->List()), c.x);
      EXPECT_EQ(Rows(*Find<ui::TOvcSearchList>(*form, "EjeYArray")->List()), c.y);
      EXPECT_EQ(Find<QLineEdit>(*form, "EjeXEdit")->text(), "Tallas");
      EXPECT_EQ(Find<QLineEdit>(*form, "EjeYEdit")->text(), "Colores");
      EXPECT_TRUE(Find<QLineEdit>(*form, "EjeXEdit")->isReadOnly());
      EXPECT_TRUE(Find<ui::TOvcSearchList>(*form, "EjeXArray")->Edit()->isReadOnly());
      for (QToolButton* b : {form->B_Incluir, form->B_Borrar, form->B_Ordenado, form->B_Importar})
        EXPECT_TRUE(b->isHidden());
      EXPECT_TRUE(form->B_Salir->isVisible());
      if (!c.x.empty()) SavePicture(*form, Pic("Matriz"));
      QTest::mouseClick(form->B_Salir, Qt::LeftButton);
    });
    EXPECT_EQ(form->FValoresX, c.x);
  }
  ExpectPlain(categories);
  ExpectTablesUnchanged();
}

// ---- unique codes --------------------------------------------------------------------------------

class UniqueCodesRun {
 public:
  // Sets up the window as an opener would. The code table is always the same, while the source
  // table follows the kind: lots for 1, categories for 2 and none for the others.
  UniqueCodesRun(shell::TInventarioFiles& Inv, const std::string& Code, int Kind, const std::string& Category = {}) {
    form.reset(ui::TForm::Create<TQuenzCodigoUnicoForm>(nullptr));
    shell::TUniqueCodesItem item;
    item.Codigo = Code;
    item.Referencia = Code == shell::kDemoSerialItem ? shell::kDemoSerialReference : "";
    item.Categoria = Category;
    item.Kind = Kind;
    item.CodeTable = Inv.FDB_CODEBAR;
    item.SourceTable = Kind == 1 ? Inv.FL_INVLOTES : Kind == 2 ? Inv.FD_CATEGORIAS : nullptr;
    form->SetUniqueCodesItem(item);
  }
  // Collects label and code of each row. Rows without a node are left out, so the result can be
  // shorter than the list.
  std::vector<std::pair<std::string, std::string>> Nodes() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < Find<ui::TOwnerDrawList>(*form, "ListCode")->Count(); ++i)
      if (const TNodoUnico* n = form->Node(i)) out.emplace_back(n->Etiqueta, n->CodigoUnico);
    return out;
  }
  ui::TFormPtr<TQuenzCodigoUnicoForm> form;
};

TEST_P(SerialWindowsTest, UniqueCodesLoadHalfASecondAfterShowingByItemLotOrCell) {
  using Nodes = std::vector<std::pair<std::string, std::string>>;
  // Has three X values and no Y axis, so the cells are labelled "S", "M" and "L" with no second
  // part.
  AddCategory("PRUEBA-UNEJE", 3, 0, "S\r\nM\r\nL\r\n", "");
  struct Case {
    const char* item;
    int kind;
    const char* category;
    Nodes nodes;
    const char* picture;
  } cases[] = {
      // the item's own code and its reference are not listed
      {shell::kDemoSerialItem, 0, "", {{"", "7591111111111"}, {"", "7592222222222"}}, "CodigoUnicoItem"},
      // lots of kind 3 that are visible
      {shell::kSerialDemoLotItem, 1, "", {{"L-001", "7593000000001"}, {"L-002", ""}}, "CodigoUnicoLotes"},
      {shell::kSerialDemoMatrixItem, 2, "PRUEBA-UNEJE", {{"S", ""}, {"M", ""}, {"L", ""}}, nullptr},
  };
  for (const Case& c : cases) {
    UniqueCodesRun run(*inventario, c.item, c.kind, c.category);
    // Stands in for real time, so the load delay passes only when the test advances it.
    ui::testing::TTestClock clock;
    RunModal(*run.form, [&] {
      // One step short of the delay nothing may be loaded and the list must still be disabled; the
      // next single step triggers the load.
      clock.Advance(kUniqueCodesLoadDelay - 1);
      EXPECT_FALSE(run.form->FLoaded);
      EXPECT_FALSE(Find<ui::TOwnerDrawList>(*run.form, "ListCode")->isEnabled());
      clock.Advance(1);
      EXPECT_TRUE(run.form->FLoaded);
      EXPECT_EQ(run.Nodes(), c.nodes) << c.item;
      EXPECT_EQ(Find<QLabel>(*run.form, "Label_Registro")->text().toStdString(),
                "Total :" + std::to_string(c.nodes.size()));
      EXPECT_TRUE(Find<QPushButton>(*run.form, "B_Incluir009")->isHidden());
      if (c.kind == 0) EXPECT_EQ(run.form->Node(1)->TipoCodigo, 1);
      else
        EXPECT_EQ(Find<QPushButton>(*run.form, "B_Incluir009")->text(), "&Generar");
      ui::testing::ProcessEvents();
      if (c.picture != nullptr) SavePicture(*run.form, Pic(c.picture));
      QTest::mouseClick(Find<QPushButton>(*run.form, "B_Salir016"), Qt::LeftButton);
    });
    ExpectPlain(*inventario->FL_INVLOTES);
    ExpectPlain(*inventario->FD_CATEGORIAS);
    // The lots and categories are checked while the window still exists, but the code table only
    // after it is destroyed.
    run.form.reset();
    ExpectPlain(*inventario->FDB_CODEBAR);
  }
  // No case here may bring up a dialog; such a dialog would be recorded even if it had been
  // answered.
  EXPECT_TRUE(ui::testing::ShownMessages().empty());
  ExpectTablesUnchanged();
}

// The cells run through the Y values for each X value, so a cell's position is x * 4 + y.
TEST_P(SerialWindowsTest, AMatrixOfThreeByFourGivesTwelveCellsWithTheirCodes) {
  UniqueCodesRun run(*inventario, shell::kSerialDemoMatrixItem, 2, shell::kSerialDemoMatrixCategory);
  ui::testing::TTestClock clock;
  RunModal(*run.form, [&] {
    clock.Advance(kUniqueCodesLoadDelay);
    const auto nodes = run.Nodes();
    ASSERT_EQ(nodes.size(), 12u);
    using TNode = std::pair<std::string, std::string>;
    EXPECT_EQ(nodes[0], TNode("S/Rojo", "7594000000001"));
    // M is 1 and Azul is 1, so the position is 1 * 4 + 1 = 5; this cell has no code and is still
    // listed. L/Negro is 2 * 4 + 3 = 11, the last one.
    EXPECT_EQ(nodes[5], TNode("M/Azul", ""));
    EXPECT_EQ(nodes[11], TNode("L/Negro", "7594000000012"));
    EXPECT_EQ(Find<ui::TOwnerDrawList>(*run.form, "ListCode")->ItemIndex(), 0);
    EXPECT_EQ(Find<ui::TInfoHeader>(*run.form, "TitulosHeader")->Text(0), "Matrices");
    SavePicture(*run.form, Pic("CodigoUnicoMatriz"));
    run.form->SetModalResult(ui::mrNo);
  });
  ExpectTablesUnchanged();
}

TEST_P(SerialWindowsTest, NoLotsOrAShortAxisEndTheLoadWithMessageNineAndGenerateDisabled) {
  // The X axis claims three values but stores two, so a load that trusts the length runs out of
  // values.
  AddCategory("PRUEBA-CORTA", 3, 2, "S\r\nM\r\n", "Rojo\r\nAzul\r\n");
  TTarvelTable& categories = *inventario->FD_CATEGORIAS;
  // ExpectPlain below expects the unnamed index, so the table starts on it.
  categories.SetIndexName("");
  struct Case {
    const char* item;
    int kind;
    const char* category;
    bool raises;
  } cases[] = {{shell::kDemoSerialItem, 1, "", false}, {shell::kSerialDemoMatrixItem, 2, "PRUEBA-CORTA", true}};
  for (const Case& c : cases) {
    UniqueCodesRun run(*inventario, c.item, c.kind, c.category);
    ui::testing::TTestClock clock;
    ui::testing::ClearShownMessages();
    RunModal(*run.form, [&] {
      // Answers are used in the order they are queued. The short axis raises an error after the
      // message, so it needs a second one.
      ui::testing::AnswerNextModal(ui::mrOk);  // message 9
      if (c.raises) ui::testing::AnswerNextModal(ui::mrOk);  // the error
      clock.Advance(kUniqueCodesLoadDelay);
      EXPECT_FALSE(Find<ui::TOwnerDrawList>(*run.form, "ListCode")->isEnabled());
      // One row is in the list although the total reads 0, so the row is not a code.
      EXPECT_EQ(Find<ui::TOwnerDrawList>(*run.form, "ListCode")->Count(), 1);
      EXPECT_FALSE(Find<QPushButton>(*run.form, "B_Incluir009")->isEnabled());
      EXPECT_EQ(Find<QLabel>(*run.form, "Label_Registro")->text(), "Total :0");
      run.form->SetModalResult(ui::mrNo);
    });
    // At least one, because the short axis adds its error; the exact count is checked only for the
    // case without an error.
    ASSERT_GE(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
    if (!c.raises) {
      EXPECT_EQ(ui::testing::ShownMessages().size(), 1u);
    }
    ExpectPlain(*inventario->FL_INVLOTES);
    ExpectPlain(categories);
  }
  ExpectTablesUnchanged();
}

// ---- import worksheets ---------------------------------------------------------------------------

TEST_P(SerialWindowsTest, TheGeneralWorksheetShowsItsCostsDisabledAndNothingWithoutCosts) {
  ui::TFormPtr<TQuenzPlanillaImportacionForm> form(ui::TForm::Create<TQuenzPlanillaImportacionForm>(nullptr));
  // An empty worksheet is refused, and the same form then accepts a filled one.
  EXPECT_FALSE(form->SetPurchaseWorksheet(WriteWorksheetRecord(TWorksheetRecord{})));
  ASSERT_TRUE(form->SetPurchaseWorksheet(WriteWorksheetRecord(DemoGeneralWorksheet())));
  EXPECT_EQ(form->FDocumentNumber, "PL-2026-001");
  // The amount carries four implied decimals: 45000 is 4.5, shown as 4.50 in the first edit. The
  // foreign 100.00 times 4.5 gives the national 450.00.
  EXPECT_EQ(form->FFactor, 45000);
  RunModal(*form, [&] {
    EXPECT_EQ(Find<QLabel>(*form, "Label_Extranjera")->text(), Num("100.00"));
    EXPECT_EQ(Find<QLabel>(*form, "Label_Nacional")->text(), Num("450.00"));
    EXPECT_EQ(form->Edits[0]->text(), Num("4.50"));
    EXPECT_EQ(form->Edits[12]->text(), Num("225.00"));
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
    // The edit is disabled, so typing must leave its text alone.
    QTest::keyClicks(form->Edits[2], "9");
    EXPECT_EQ(form->Edits[2]->text(), Num("50.00"));
    SavePicture(*form, Pic("PlanillaGeneral"));
    QTest::mouseClick(Find<QPushButton>(*form, "B_Aceptar001"), Qt::LeftButton);
  });
}

TEST_P(SerialWindowsTest, TheItemWorksheetRecomputesPricesFromStoredProfitsOnConfiguredLevels) {
  auto& names = shell::LabelCaptions();
  // names refers to the program's shared captions, so a copy is kept to put back at the end.
  const auto saved = names;
  // The second name is empty, which hides that price level. With a count of 4 the four named
  // levels up to "Oferta" show, and "Distribuidor" does not.
  names = {"Detal", "", "Mayor", "Especial", "Oferta", "Distribuidor"};
  struct Case {
    int levels;
    Currency quantity;
    std::vector<bool> visible;
    std::vector<const char*> prices;  // levels 1, 3 and 4
    const char* unit;
  } cases[] = {
      {6, 10 * 10000, {1, 0, 1, 1, 1, 1}, {"133.33", "111.11", "100.00"}, "100.00"},
      {4, 10 * 10000, {1, 0, 1, 1, 1, 0}, {"133.33", "111.11", "100.00"}, "100.00"},
      {6, 0, {1, 0, 1, 1, 1, 1}, {"0.00", "0.00", "0.00"}, "0.00"},
  };
  for (const Case& c : cases) {
    TWorksheetRecord record = DemoItemWorksheet();
    // Also in four implied decimals: 10 * 10000 is a quantity of ten. The zero case checks that
    // the unit becomes 0.00 instead of a failed division.
    record.Cantidad = c.quantity;
    ui::TFormPtr<TQuenzPlanillaImportacionItemsForm> form(
        ui::TForm::Create<TQuenzPlanillaImportacionItemsForm>(nullptr));
    form->SetDocumentLineWorksheet({c.levels, WriteWorksheetRecord(record)});
    RunModal(*form, [&] {
      EXPECT_TRUE(Find<QPushButton>(*form, "B_General028")->isHidden());
      EXPECT_EQ(Find<QLabel>(*form, "Label_ExtranjeraUnitario")->text(), Num(c.unit));
      EXPECT_EQ(Find<QLabel>(*form, "Label_Extranjera")->text(), WorksheetAmountText(1000));
      EXPECT_EQ(form->Edit_Precio[0]->text(), Num(c.prices[0]));
      EXPECT_EQ(form->Edit_Precio[2]->text(), Num(c.prices[1]));
      EXPECT_EQ(form->Edit_Precio[3]->text(), Num(c.prices[2]));
      // an amount profit of 25 gives the unit plus 25; with no unit, the profit itself
      EXPECT_EQ(form->Edit_Precio[1]->text(), Num(c.quantity ? "125.00" : "25.00"));
      for (int k = 0; k < 6; ++k) EXPECT_EQ(!form->Edit_Precio[k]->isHidden(), c.visible[k]) << k;
      // the shown levels are packed from the top: level 3 takes level 2's row
      EXPECT_EQ(form->Edit_Precio[2]->y(), 74);
      EXPECT_EQ(form->Edit_Utilidad[0]->text().endsWith('%'), true);
      EXPECT_EQ(Find<QLineEdit>(*form, "Edit_Planilla")->text(), "PL-2026-001");
      for (QLineEdit* e : form->findChildren<QLineEdit*>()) EXPECT_FALSE(e->isEnabled());
      if (c.levels == 4) SavePicture(*form, Pic("PlanillaItem"));
      QTest::mouseClick(Find<QPushButton>(*form, "B_Aceptar001"), Qt::LeftButton);
    });
  }
  // Other tests in the same program read these captions.
  names = saved;
  // The number of levels is held by the class and not by a form, so it would carry over to later
  // tests; 6 is put back whatever the last case used.
  TQuenzPlanillaImportacionItemsForm::SetNumPrecios(6);
}

}  // namespace
}  // namespace tarvel::inventory
