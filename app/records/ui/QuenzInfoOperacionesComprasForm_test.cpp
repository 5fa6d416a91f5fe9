// The purchases inquiry on the demo company's purchase documents: kinds
// and statuses against a cursor, the national-currency amounts, searches,
// the choice menus, the import worksheet (a recording fake of the
// worksheet window) and the payment detail.

#include "app/records/ui/QuenzInfoOperacionesComprasForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cstring>

#include "app/records/core/DemoPurchases.h"
#include "app/records/core/OperationFixture_testutil.h"
#include "app/records/core/OperationRules.h"
#include "app/records/ui/ListWindow_testutil.h"
#include "engine/server/SessionKind_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/SerialWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

using data::TVariant;
using Strings = std::vector<std::string>;

// The worksheet records the fake window was given.
Strings& Worksheets() {
  // The list is a function-local static, so the fake window and the tests reach the same records
  // without a global object. It outlives a single test, which is why SetUp empties it: the checks
  // on its size would otherwise count records left by an earlier test.
  static Strings records;
  return records;
}
// Stands in for the worksheet window. It must be a form, so the window registry can create it, and
// must implement the worksheet interface, through which the record arrives. It keeps the record
// instead of drawing it, so a test can compare the bytes that were handed over.
class TFakeWorksheet : public ui::TForm, public shell::IPurchaseWorksheetWindow {
 public:
  using ui::TForm::TForm;
  bool SetPurchaseWorksheet(const std::string& Record) override {
    Worksheets().push_back(Record);
    return true;
  }
};

// The tests build a form with Make, then do their checks inside RunShown while the inquiry is
// open, because the table, menus and rows are set up by RunInquiry. The expected documents come
// from a second cursor opened on the same data, so the window is compared with the table rather
// than with fixed lists.
class PurchasesInquiryTest : public testing::OperationFixture {
 protected:
  void SetUp() override {
    OperationFixture::SetUp();
    ui::testing::EnsureApplication();
    shell::InstallShellMessageDialogs();
    ui::testing::ClearShownMessages();
    ui::testing::ClearModalAnswers();
    MakeDataModules();
    shell::ResetUserModuleGlobals();
    // These numbers are the document kinds the tests open. ModuleSharesDocuments reads Basicas[0]
    // of the module with the kind's number, so with the flag on it answers true for each of them.
    // The reset on the line before must come first, or it would wipe these flags.
    for (int k : {5, 6, 7, 8, 23}) shell::UserModuleGlobals().Modulos[k].Basicas[0] = true;
    Worksheets().clear();
    shell::RegisterWindow(shell::kPurchaseWorksheetClass,
                          [](QWidget* owner) { return ui::TForm::Create<TFakeWorksheet>(owner); });
    shell::SessionSettings().FlagMonedas = true;
  }
  // Window registration, module options and the current index number are process-wide, so they are
  // put back here before the base fixture closes down. A test that chose the date index would
  // otherwise hand index 2 to the next one.
  void TearDown() override {
    shell::RegisterWindow(shell::kPurchaseWorksheetClass, nullptr);
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    shell::ResetUserModuleGlobals();
    TQuenzInfoForm::CurrentIndexNumber() = 0;
    OperationFixture::TearDown();
  }
  using Form = TQuenzInfoOperacionesComprasForm;
  // Builds a form that opens on one kind with that kind checked. The three status flags stand for
  // pending, processed and transit, in that order, so {true, false, false} opens on pending
  // documents. All three are enabled unless the caller says otherwise.
  ui::TFormPtr<Form> Make(int Kind, TStatusItems Checked, TStatusItems Enabled = {true, true, true}) {
    ui::TFormPtr<Form> f(ui::TForm::Create<Form>(nullptr));
    f->InitialKind = static_cast<std::uint8_t>(Kind);
    // With shared documents the index names carry no SHARE suffix and the search range starts with
    // kind and status, the same layout that CursorDocuments uses.
    f->SharedDocuments = 1;
    f->CheckedKinds.set(Kind);
    f->EnabledStatuses = Enabled;
    f->CheckedStatuses = Checked;
    return f;
  }
  // RunInquiry blocks in its modal loop, so the work is queued beforehand as the answer to that
  // modal and runs while the window is shown. Returning mrCancel then closes the window.
  void RunShown(Form& form, const std::function<void(Form&)>& Work) {
    bool ran = false;
    ui::testing::AnswerNextModal([&](QWidget&) {
      ran = true;
      Work(form);
      return ui::mrCancel;
    });
    form.RunInquiry(nullptr, true, "", "");
    // RunInquiry can return early with a message and never open the window. Without this check the
    // expectations inside Work would be skipped and the test would still pass.
    EXPECT_TRUE(ran);
  }
  // Rows with an empty key are skipped because FillRows puts one placeholder item into an empty
  // list and leaves its key empty. An inquiry that finds nothing therefore gives an empty result
  // here, not one blank document.
  static Strings Documents(const Form& f) {
    Strings out;
    for (int i = 0; i < f.ListItems->count(); ++i)
      if (!f.RowKeys[i].empty()) out.push_back(f.OperationRows[i].Document);
    return out;
  }
  // What a cursor finds for kind K and status S (on the date index: in date
  // order), optionally only documents starting with Prefix.
  Strings CursorDocuments(int K, int S, const char* Index = "FTI_KEYDOCUMENTO", const std::string& Prefix = {}) {
    auto t = Open("SOperacionInv.DAT", Index);
    // Equal lower and upper bounds on the two leading key fields keep exactly the records of that
    // kind and status. For kind 5 and status 2 the cursor walks the pending purchase orders in the
    // order of the chosen index.
    t->SetRange({TVariant(K), TVariant(S)}, {TVariant(K), TVariant(S)});
    Strings out;
    for (t->First(); !t->Eof(); t->Next()) {
      const std::string d = t->FieldByName("FTI_DOCUMENTO")->AsString();
      // Searching backwards from position 0 can match only at the start, so this is a starts-with
      // test. The default empty prefix matches every document.
      if (d.rfind(Prefix, 0) == 0) out.push_back(d);
    }
    return out;
  }
  // Finds an entry of the detail menu by its tag: 51 opens the payments and 60 the import
  // worksheet in these tests. The answer is null when the menu has no such entry.
  static QAction* DetailItem(Form& f, int Tag) {
    for (QAction* a : f.ToolMenu->actions())
      if (ui::TagOf(a) == Tag) return a;
    return nullptr;
  }
  // Makes the row current in code, which does not emit itemClicked. List rows and OperationRows
  // share one index, so the position found in one is valid in the other.
  static void SelectDocument(Form& f, const std::string& Document) {
    for (int i = 0; i < f.ListItems->count(); ++i)
      if (!f.RowKeys[i].empty() && f.OperationRows[i].Document == Document) {
        f.ListItems->setCurrentRow(i);
        return;
      }
    ADD_FAILURE() << "no row " << Document;
  }
  // Looks the column up by its title, so the tests do not depend on column positions. The padding
  // of the cell text is trimmed, and a missing column gives a readable marker instead of a read
  // past the row.
  static std::string Cell(Form& f, int Row, const QString& Title) {
    for (int c = 0; c < f.Titulos->Count(); ++c)
      if (f.Titulos->Text(c) == Title) return QString::fromStdString(f.RowTexts[Row][c]).trimmed().toStdString();
    return "<no column>";
  }
  // Reading the messages also empties the list. A call whose result is ignored therefore serves to
  // drop earlier messages before the step under test.
  Strings Messages() {
    Strings out;
    for (const auto& m : ui::testing::ShownMessages()) out.push_back(m.Text.toStdString());
    ui::testing::ClearShownMessages();
    return out;
  }
  // BuildIndexMenu stores each index number in the "tag" property of its menu item. Number 1 is
  // the document index and 2 the issue date index.
  void UseIndex(Form& f, int Number) {
    for (QAction* a : f.MenuButtom->actions())
      if (a->property("tag").toInt() == Number) {
        a->trigger();
        return;
      }
    ADD_FAILURE() << "no index " << Number;
  }
};

// Each row of the table gives a kind, the statuses checked at opening and the status code the
// cursor must use. Voided has no flag among the three opening statuses, so those cases open with
// nothing checked and click the voided item afterwards.
TEST_F(PurchasesInquiryTest, EachKindAndStatusListsWhatACursorFinds) {
  const struct {
    int Kind;
    TStatusItems Checked;
    bool Voided;
    int Status;
    const char* Caption;
  } cases[] = {
      {5, {true, false, false}, false, 2, "Información de Ordenes de compra  Pendientes"},
      {5, {false, true, false}, false, 1, "Información de Ordenes de compra  Procesadas"},
      {5, {false, false, true}, false, 4, "Información de Ordenes de compra  Tránsito"},
      {5, {false, false, false}, true, 5, "Información de Ordenes de compra  Anuladas"},
      {23, {true, false, false}, false, 2, "Información de Ordenes de Servicio  Pendientes"},
      {23, {false, true, false}, false, 1, "Información de Ordenes de Servicio  Procesadas"},
      {6, {false, true, false}, false, 1, "Información de Compra de Mercancia  Procesadas"},
      {6, {true, false, false}, false, 2, "Información de Compra de Mercancia  Pendientes"},
      {7, {false, true, false}, false, 1, "Información de Devolución en compras  Procesadas"},
      {8, {false, true, false}, false, 1, "Información de Notas de entrega Proveedores  Procesadas"},
      {8, {false, false, true}, false, 4, "Información de Notas de entrega Proveedores  Tránsito"},
      {8, {false, false, false}, true, 5, "Información de Notas de entrega Proveedores  Anuladas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    auto f = Make(c.Kind, c.Checked);
    RunShown(*f, [&](Form& w) {
      if (c.Voided) {
        w.findChild<QAction*>("Menu_Anuladas")->trigger();
        EXPECT_TRUE(w.findChild<QAction*>("Menu_Anuladas")->isChecked());
      }
      EXPECT_EQ(w.windowTitle().toStdString(), c.Caption);
      EXPECT_EQ(w.SelectedKind(), c.Kind);
      EXPECT_EQ(Documents(w), CursorDocuments(c.Kind, c.Status));
      EXPECT_FALSE(Documents(w).empty());
      // a word search keeps the window's kind in its filter and finds
      // what the cursor finds
      const std::string first = Documents(w).front().substr(0, 2);
      // The first two characters of the first listed document plus an asterisk form the search
      // text, so at least that document must be found.
      Find<QComboBox>(w, "TextSearch")->setEditText(QString::fromStdString(first + "*"));
      testing::PressSearchEnter(w);
      const Strings all = CursorDocuments(c.Kind, c.Status);
      const Strings found = Documents(w);
      // The two loops check different things. Every document that starts with the text must be
      // found, while the search may find more, as long as each extra one still belongs to the kind
      // and status.
      for (const std::string& d : CursorDocuments(c.Kind, c.Status, "FTI_KEYDOCUMENTO", first))
        EXPECT_NE(std::find(found.begin(), found.end(), d), found.end()) << d;
      for (const std::string& d : found) EXPECT_NE(std::find(all.begin(), all.end(), d), all.end()) << d;
      Find<QComboBox>(w, "TextSearch")->setEditText(QString());
      testing::PressSearchEnter(w);
    });
  }
}

// The document costs 100.00 at a factor of 4.3, so the cell must read 430,00 in national currency
// and 100,00 in the original one. Switching back and forth shows that the cells are computed again
// on each click.
TEST_F(PurchasesInquiryTest, AmountsShowInTheNationalCurrencyUnlessOriginalIsChecked) {
  auto f = Make(6, {false, true, false});
  RunShown(*f, [&](Form& w) {
    SelectDocument(w, "CP000002");
    const int row = w.ListItems->currentRow();
    // nothing checked at opening: national (cost 100.00 at factor 4.3)
    EXPECT_FALSE(w.findChild<QAction*>("Menu_MonedaOriginal")->isChecked());
    EXPECT_EQ(Cell(w, row, "Costo"), "430,00");
    w.findChild<QAction*>("Menu_MonedaOriginal")->trigger();
    EXPECT_EQ(Cell(w, row, "Costo"), "100,00");
    // The answer is queued before the click because the warning is modal and would block inside
    // trigger. It is needed once, since the form warns only the first time.
    ui::testing::AnswerNextModal(ui::mrOk);  // the first click's warning
    w.findChild<QAction*>("Menu_MonedaNacional")->trigger();
    EXPECT_EQ(Cell(w, row, "Costo"), "430,00");
    ui::testing::SaveWindowPicture(w, "InfoCompras");
  });
}

TEST_F(PurchasesInquiryTest, SearchesByDateDocumentAndNothingChosen) {
  auto f = Make(5, {false, true, false});
  RunShown(*f, [&](Form& w) {
    // the date index with no text: every document of the kind and status
    UseIndex(w, 2);
    Find<QComboBox>(w, "TextSearch")->setEditText(QString());
    testing::PressSearchEnter(w);
    EXPECT_EQ(Documents(w), CursorDocuments(5, 1, "FTI_KEYFECHA"));
    // Only kind and status make up the range: an empty text adds no date bound, and shared
    // documents need no user bound.
    EXPECT_EQ(w.LastRangeLow.size(), 2u);
    // a text that is no date keeps the range
    Find<QComboBox>(w, "TextSearch")->setEditText(QStringLiteral("abc"));
    testing::PressSearchEnter(w);
    EXPECT_EQ(Documents(w), CursorDocuments(5, 1, "FTI_KEYFECHA"));
    // by document, typed in lower case, up to the next letter
    UseIndex(w, 1);
    Find<QComboBox>(w, "TextSearch")->setEditText(QStringLiteral("oc"));
    testing::PressSearchEnter(w);
    // The typed "oc" is taken in upper case and the range ends at "P", the letter after "O". Every
    // order whose number starts with OC lies inside it.
    EXPECT_EQ(w.LastRangeHigh.back().AsString(), "P");
    EXPECT_EQ(Documents(w), CursorDocuments(5, 1));
    // the checked kind clicked again: nothing chosen
    w.findChild<QAction*>("Title_Transferencia")->trigger();
    EXPECT_EQ(w.windowTitle().toStdString(), "Información sin selección");
    EXPECT_TRUE(Documents(w).empty());
  });
}

// The expected flags follow the order of KindItems, so a change of that order has to be made here
// as well. Each case opens on processed documents and then clicks transit or voided, which shows
// the enabling done by the click and not the state at opening.
TEST_F(PurchasesInquiryTest, TransitAndVoidedEnableTheirKinds) {
  const struct {
    int Initial;
    bool Voided;
    // enabled: 5, 23, 6, 7, 8
    std::vector<bool> Enabled;
  } cases[] = {
      {6, false, {true, true, false, false, true}},
      {5, false, {true, true, false, false, false}},
      {7, false, {false, false, false, false, true}},
      {6, true, {true, true, false, false, true}},
      {7, true, {true, true, false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Initial) + (c.Voided ? " voided" : " transit"));
    auto f = Make(c.Initial, {false, true, false});
    f->TransitVisible = 1;
    RunShown(*f, [&](Form& w) {
      EXPECT_TRUE(w.findChild<QAction*>("Menu_Transito")->isVisible());
      EXPECT_TRUE(w.findChild<QAction*>("Menu_Anuladas")->isVisible());
      (c.Voided ? w.findChild<QAction*>("Menu_Anuladas") : w.findChild<QAction*>("Menu_Transito"))->trigger();
      std::vector<bool> enabled;
      for (auto [a, code] : w.KindItems()) enabled.push_back(a->isEnabled());
      EXPECT_EQ(enabled, c.Enabled);
      // in transit purchases and returns are unchecked too
      if (!c.Voided) {
        EXPECT_FALSE(w.findChild<QAction*>("Title_Cargo")->isChecked());
      }
    });
  }
  // "Transito" shows for orders, purchases, delivery notes and service
  // orders, not for returns
  for (const auto& [kind, shown] : {std::pair{5, true}, {6, true}, {8, true}, {23, true}, {7, false}}) {
    auto f = Make(kind, {false, true, false});
    // The init-captures copy kind and shown because a C++17 lambda cannot capture structured
    // bindings by name.
    RunShown(*f, [&, kind = kind, shown = shown](Form& w) {
      EXPECT_EQ(w.findChild<QAction*>("Menu_Transito")->isVisible(), shown) << kind;
    });
  }
}

// Covers three outcomes of the same menu entry: a document with a worksheet, one without, and one
// whose worksheet holds only zeros. Only the first may reach the fake window, and only the second
// may show a message.
TEST_F(PurchasesInquiryTest, TheImportWorksheetOfADocument) {
  auto f = Make(6, {false, true, false});
  RunShown(*f, [&](Form& w) {
    ASSERT_NE(DetailItem(w, 60), nullptr);
    EXPECT_TRUE(DetailItem(w, 60)->isVisible());
    // with a worksheet: the raw record
    SelectDocument(w, "CP000002");
    ui::testing::AnswerNextModal(ui::mrOk);
    DetailItem(w, 60)->trigger();
    ASSERT_EQ(Worksheets().size(), 1u);
    const TDemoPurchase* purchase = nullptr;
    for (const TDemoPurchase& p : DemoPurchases())
      if (p.Document == "CP000002") purchase = &p;
    ASSERT_NE(purchase, nullptr);
    EXPECT_EQ(Worksheets()[0], DemoWorksheetRecord(*purchase));
    // without: message 9; index, range and position kept
    UseIndex(w, 2);
    testing::PressSearchEnter(w);
    SelectDocument(w, "CP000003");
    // Index, range and current record are noted before the click and compared after it, because a
    // lookup that finds nothing must not move the inquiry the user is looking at.
    const std::string index = w.Table->IndexName();
    const auto low = w.LastRangeLow;
    const std::string current = w.Table->FieldByName("FTI_DOCUMENTO")->AsString();
    Messages();
    ui::testing::AnswerNextModal(ui::mrOk);
    DetailItem(w, 60)->trigger();
    EXPECT_EQ(Messages(), Strings{"Archivo sin información."});
    // The count is still the one from the first document, so nothing was handed to the worksheet
    // window this time.
    EXPECT_EQ(Worksheets().size(), 1u);
    EXPECT_EQ(w.Table->IndexName(), index);
    EXPECT_EQ(w.LastRangeLow, low);
    EXPECT_EQ(w.Table->FieldByName("FTI_DOCUMENTO")->AsString(), current);
  });
  // a worksheet whose grid is all zero shows nothing
  Worksheets().clear();
  // The first form left the date index chosen, and the number is shared by all inquiry windows. It
  // is reset so the second form starts from the default.
  TQuenzInfoForm::CurrentIndexNumber() = 0;
  auto g = Make(8, {false, true, false});
  RunShown(*g, [&](Form& w) {
    SelectDocument(w, "NP000001");
    ASSERT_EQ(w.CurrentRow()->Document, "NP000001");
    DetailItem(w, 60)->trigger();
    EXPECT_TRUE(Worksheets().empty());
    EXPECT_TRUE(Messages().empty());
  });
}

// The first half prepares a currency, a payment method and the open bank files that the payment
// texts draw on. After that come a purchase with mixed payments, one with ten entries, a return
// and a pending purchase without any.
TEST_F(PurchasesInquiryTest, ThePaymentsOfAPurchase) {
  // the currencies the payments name
  auto money = Open("Smoneda.DAT");
  money->AppendRecord({TVariant("US"), TVariant("Dólares"), TVariant("$"), TVariant(4.3)});
  money->Close();
  // an additional payment method in dollars (the demo payment's method 1)
  auto methods = Open("SFormasPago.DAT");
  // The table must be empty so that the appended method gets code 1, the number the demo payment
  // refers to.
  ASSERT_EQ(methods->RecordCount(), 0);
  methods->Append();
  methods->FieldByName("PG_DESCRIPCION")->SetAsString("Zelle");
  methods->FieldByName("PG_ORIGENPAGO")->SetAsInteger(3);
  methods->FieldByName("PG_MONEDA")->SetAsString("US");
  methods->Post();
  EXPECT_EQ(methods->FieldByName("PG_CODE")->AsInteger(), 1);
  methods->Close();
  // The method was posted through a separate cursor, so the table that is already open is
  // refreshed to see it.
  sistema->F_FormasPago->Refresh();
  bancos->BancosOpenFiles();
  const std::string national = shell::SessionSettings().NombreMoneda;
  const std::string symbol = shell::SessionSettings().SimboloMoneda;
  auto f = Make(6, {false, true, false});
  RunShown(*f, [&](Form& w) {
    SelectDocument(w, "CP000002");
    DetailItem(w, 51)->trigger();
    ASSERT_EQ(w.PaymentList.size(), 4u);
    // The detail text holds the amount in national currency: 50 at a factor of 4.3 gives 215,00.
    EXPECT_EQ(w.PaymentList[0], (TNodoLocalFPago{50, "Efectivo", "Dólares", 4.3, symbol + ": 215,00)"}));
    EXPECT_EQ(w.PaymentList[1], (TNodoLocalFPago{10, "Transferencia", "Dólares", 4.3, "transf. 12"}));
    EXPECT_EQ(w.PaymentList[2], (TNodoLocalFPago{82, "Cheque", national, 1, "Banco Mercantil Corriente,000123"}));
    // The factor is 5 although the currency record added above holds 4.3, so it is not taken from
    // the currency table.
    EXPECT_EQ(w.PaymentList[3], (TNodoLocalFPago{90, "Zelle", "Dólares", 5, "ref 77 (" + symbol + "90,00)"}));
    EXPECT_TRUE(Find<QFrame>(w, "PanelPago")->isVisible());
    // The tool bar is disabled while the panel is open and enabled again by the panel's button,
    // which the lines after the click confirm.
    EXPECT_FALSE(Find<QToolBar>(w, "ToolBar1")->isEnabled());
    EXPECT_EQ(w.HeaderPagos->Text(5).toStdString(), "Detalle CP000002-P0001-Compras 7");
    ui::testing::SaveWindowPicture(w, "InfoComprasPagos");
    Find<QPushButton>(w, "B_OkPago001")->click();
    EXPECT_FALSE(Find<QFrame>(w, "PanelPago")->isVisible());
    EXPECT_TRUE(Find<QToolBar>(w, "ToolBar1")->isEnabled());
    // ten entries, numbered 1 to 10
    SelectDocument(w, "CP000003");
    DetailItem(w, 51)->trigger();
    ASSERT_EQ(w.PaymentList.size(), 10u);
    EXPECT_EQ(Find<QListWidget>(w, "ListaFormaPago")->count(), 10);
    // List positions start at 0 and the labels at 1, so item 9 must read 10.
    EXPECT_EQ(Find<QListWidget>(w, "ListaFormaPago")->item(9)->text(), "10");
    EXPECT_EQ(w.PaymentList[9].Amount, 10);
    Find<QPushButton>(w, "B_OkPago001")->click();
  });
  // a return paid by a cheque of an unknown bank
  auto r = Make(7, {false, true, false});
  RunShown(*r, [&](Form& w) {
    SelectDocument(w, "DC000001");
    DetailItem(w, 51)->trigger();
    ASSERT_EQ(w.PaymentList.size(), 1u);
    // With a bank that is not known the detail is just the cheque number, without the name and
    // comma that the earlier cheque shows in front.
    EXPECT_EQ(w.PaymentList[0], (TNodoLocalFPago{50, "Cheque", national, 1, "000777"}));
  });
  // a pending purchase: message 9, no panel
  auto p = Make(6, {true, false, false});
  RunShown(*p, [&](Form& w) {
    SelectDocument(w, "CP000004");
    Messages();
    ui::testing::AnswerNextModal(ui::mrOk);
    DetailItem(w, 51)->trigger();
    EXPECT_EQ(Messages(), Strings{"Archivo sin información."});
    EXPECT_FALSE(Find<QFrame>(w, "PanelPago")->isVisible());
  });
  // Closes the bank files opened at the start of this test, before the fixture ends.
  bancos->BancosCloseFiles();
}

// The window on a company reached locally or through a database server.
class PurchasesInquiryKindTest : public PurchasesInquiryTest,
                                 public ::testing::WithParamInterface<tarvel::testing::TSessionKind> {
 protected:
  void SetUp() override {
    PurchasesInquiryTest::SetUp();
    if (GetParam() == tarvel::testing::TSessionKind::Remote) {
      // A failed connection leaves SetUp here, so the system files are not opened on a session
      // that was never made.
      ASSERT_NO_FATAL_FAILURE(ConnectRemote());
      sistema->SistemaOpenFiles();
    }
  }
};

TEST_P(PurchasesInquiryKindTest, PurchasesTheirPaymentsAndTheirWorksheet) {
  auto f = Make(6, {false, true, false});
  RunShown(*f, [&](Form& w) {
    EXPECT_EQ(Documents(w), (Strings{"CP000001", "CP000002", "CP000003"}));
    SelectDocument(w, "CP000003");
    DetailItem(w, 51)->trigger();
    EXPECT_EQ(w.PaymentList.size(), 10u);
    EXPECT_TRUE(Find<QFrame>(w, "PanelPago")->isVisible());
    Find<QPushButton>(w, "B_OkPago001")->click();
    SelectDocument(w, "CP000002");
    ui::testing::AnswerNextModal(ui::mrOk);
    DetailItem(w, 60)->trigger();
    // Drops an answer that may still be queued, so that no later dialog takes it by mistake.
    ui::testing::ClearModalAnswers();
    EXPECT_EQ(Worksheets().size(), 1u);
  });
}

// Runs the parameterised test once per session kind. The plain tests belong to the parent fixture
// and are not repeated.
INSTANTIATE_TEST_SUITE_P(Kinds, PurchasesInquiryKindTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

}  // namespace
}  // namespace tarvel::records
