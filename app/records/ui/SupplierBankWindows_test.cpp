// The suppliers, bank accounts and bank concepts windows on the demo
// company (rows added by each test): their detail actions against
// recording fakes of the windows they open, the items bought from a
// supplier, and the tables left as they were found.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>

#include "app/records/core/OperationRules.h"
#include "app/records/ui/ListWindow_testutil.h"
#include "app/records/ui/QuenzInfoProvInv.h"
#include "app/records/ui/QuenzMainFileLoadForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

using testing::HandedOver;
using Strings = std::vector<std::string>;

// What the fakes of this file were given, one text per call.
Strings& Calls() {
  // A function-local static is built on first use and shared by all the fakes below. It outlives
  // each test, which is why SetUp and Click empty it.
  static Strings calls;
  return calls;
}
void Call(const std::string& Text) { Calls().push_back(Text); }

// The fakes turn each call and its arguments into one text, so a test can compare the whole
// sequence, order included, with a single list. The flags are written as 1 or 0.
class TFakeClientReports : public ui::TForm, public shell::IClientReportSelection {
 public:
  using ui::TForm::TForm;
  void CreateReporte(int k, int e) override { Call("Clientes " + std::to_string(k) + " " + std::to_string(e)); }
  void SetPresetCode(const std::string& c) override { Call("Code " + c); }
  void SetOpenedFromList(bool f) override { Call(std::string("FromList ") + (f ? "1" : "0")); }
};
class TFakePurchaseReports : public ui::TForm, public shell::IPurchaseReportSelection {
 public:
  using ui::TForm::TForm;
  void CreateReporte(int k) override { Call("Compras " + std::to_string(k)); }
  void SetSupplierCode(const std::string& c) override { Call("Supplier " + c); }
  void SetOpenedFromList(bool f) override { Call(std::string("FromList ") + (f ? "1" : "0")); }
};
class TFakeScale : public ui::TForm, public shell::IDiscountScaleWindow {
 public:
  using ui::TForm::TForm;
  void SetReadOnly(bool r) override { Call(std::string("ReadOnly ") + (r ? "1" : "0")); }
  void CargarEscala(TTarvelTable*, const std::string& f) override { Call("Escala " + f); }
  void GrabarEscala(TTarvelTable*, const std::string&) override { Call("Grabar"); }
  // The help context is recorded on destruction because the opener can set it at any moment while
  // the window exists. Its text therefore closes the expected list, after "ReadOnly 1" and "Escala
  // FP_DESCUENTOPRONTOPAGO".
  ~TFakeScale() override { Call("Help " + std::to_string(HelpContext())); }
};
class TFakeHistory : public ui::TForm, public shell::IMovementHistory {
 public:
  using ui::TForm::TForm;
  void SetMode(int m) override { Call("Mode " + std::to_string(m)); }
  // The caption is read at the moment the code arrives, so the expected "History P0001 P0001
  // Proveedor Alfa" also requires the opener to set the caption before it calls SetCode.
  void SetCode(const std::string& c) override { Call("History " + c + " " + Caption().toStdString()); }
};
class TFakeBalances : public ui::TForm, public shell::IBankBalances {
 public:
  using ui::TForm::TForm;
  void SetBalancesReadOnly(bool r) override { Call(std::string("BalancesReadOnly ") + (r ? "1" : "0")); }
  bool LoadAccount(const std::string& a) override {
    Call("Balances " + a);
    return true;
  }
  // Recording the show itself proves that the window was run and not just loaded, and that its
  // caption was already in place by then.
  void showEvent(QShowEvent* e) override {
    Call("Shown " + Caption().toStdString());
    ui::TForm::showEvent(e);
  }
};
class TFakeFormats : public ui::TForm, public shell::IBankFormats {
 public:
  using ui::TForm::TForm;
  void SetReadOnly(bool r) override { Call(std::string("FormatsReadOnly ") + (r ? "1" : "0")); }
  bool LoadAccount(const std::string& a, const shell::TBankFormatNames& n) override {
    // The brackets and bars keep an empty or swapped name visible: three names give "[a|b|c]", and
    // a missing middle one would give "[a||c]".
    Call("Formats " + a + " [" + n.Cheques + "|" + n.DebitNotes + "|" + n.CreditNotes + "]");
    return true;
  }
  void showEvent(QShowEvent* e) override {
    Call("Shown " + Caption().toStdString());
    ui::TForm::showEvent(e);
  }
};

// Registers a maker for T under a window class name, so that code asking the registry for that
// class gets the fake. The lambda captures nothing; the owner comes from whoever opens the window.
template <class T>
void Register(const char* Name) {
  shell::RegisterWindow(Name, [](QWidget* owner) { return ui::TForm::Create<T>(owner); });
}

class SupplierBankWindowsTest : public testing::ServicesFixture {
 protected:
  void SetUp() override {
    // The base goes first: it makes the data modules and the demo company that the tests add their
    // rows to.
    ServicesFixture::SetUp();
    Calls().clear();
    Register<TFakeClientReports>(shell::kClientReportsClass);
    Register<TFakePurchaseReports>(shell::kPurchaseReportsClass);
    Register<TFakeScale>(shell::kDiscountScaleClass);
    Register<TFakeHistory>(shell::kMovementHistoryClass);
    Register<TFakeBalances>(shell::kBankBalancesClass);
    Register<TFakeFormats>(shell::kBankFormatsClass);
    // The flag is on for every test here, so the empty currency caption expected of the bank
    // accounts is the result with the flag set.
    shell::SessionSettings().FlagMonedas = true;
  }
  void TearDown() override {
    // These are the same six class names that SetUp registered. A fake added there needs its name
    // here too, or its maker stays registered after the test.
    for (const char* name : {shell::kClientReportsClass, shell::kPurchaseReportsClass, shell::kDiscountScaleClass,
                             shell::kMovementHistoryClass, shell::kBankBalancesClass, shell::kBankFormatsClass})
      shell::RegisterWindow(name, nullptr);
    // The index number is static, shared by all information windows. Without this the 3 that Make
    // leaves in it would carry over into the next test.
    TQuenzInfoForm::CurrentIndexNumber() = 0;
    ServicesFixture::TearDown();
  }
  // Adds two suppliers. P0001 has a phone and six items; D'ANGELO has a quote in its code, so any
  // filter or key built from it must cope with the quote, and it has one item of its own.
  void AddSuppliers() {
    AddRow("Sproveedor", {{"FP_CODIGO", "P0001"}, {"FP_DESCRIPCION", "Proveedor Alfa"}, {"FP_MSGTEXTO1", "0414-5550101"}});
    AddRow("Sproveedor", {{"FP_CODIGO", "D'ANGELO"}, {"FP_DESCRIPCION", "D'Angelo Importaciones"}});
    // The items are added out of alphabetical order on purpose of the check: the list expected
    // later runs from ABETO to ITEM002, so it can't match by plain insertion order.
    for (const char* item : {"ITEM001", "BANDA02", "BOLSA01", "CAJA03", "ABETO", "ITEM002"})
      AddRow("Sprovinvent", {{"FTP_CODEPRODUCTO", item}, {"FTP_CODPROVEEDOR", "P0001"}, {"FTP_DOCUMENTO", "CP000002"}});
    AddRow("Sprovinvent", {{"FTP_CODEPRODUCTO", "ITEM03"}, {"FTP_CODPROVEEDOR", "D'ANGELO"}});
  }
  void AddAccounts() {
    // Every accounting and concept field gets a different value, so two fields swapped on their
    // way to the accounts window make the comparison fail.
    AddRow("Sbancos", {{"FB_NOCUENTA", "0102-001"},
                       {"FB_DESCRIPCION", "Banco Mercantil Corriente"},
                       {"FB_FORMATOCHEQUES", "Cheque Mercantil"},
                       {"FB_FORMATOSNDEBITOS", "Nota Débito Mercantil"},
                       {"FB_FORMATOSNCREDITO", "Nota Crédito Mercantil"},
                       {"FB_CUENTABANCO", "1.1.02.001"},
                       {"FB_CUENTADEBITO", "6.1.05.001"},
                       {"FB_CUENTACOMISION1", "6.1.05.002"},
                       {"FB_CUENTACOMISION2", "2.1.03.004"},
                       {"FB_CUENTACAJA", "1.1.01.002"},
                       {"FB_CONCEPTOBANCO", "CB01"},
                       {"FB_CONCEPTODEBITO", "CB02"},
                       {"FB_CONCEPTOCOMISION1", "CB03"},
                       {"FB_CONCEPTOCOMISION2", "CB04"},
                       {"FB_CONCEPTOCAJA", "CB05"}});
    // This account gets neither format names nor a record in FX_FIXED; the account test uses it
    // for the case where the balances and formats actions open nothing.
    AddRow("Sbancos", {{"FB_NOCUENTA", "0134-002"}, {"FB_DESCRIPCION", "Banesco Ahorro"}});
    // The fixed-data record is found by type and code together, here "6" and the account number.
    // It is written through the module's own table because that table is part of the system
    // module, not of the bank files.
    TTarvelTable* fixed = sistema->FX_FIXED;
    fixed->Append();
    fixed->FieldByName("FX_TIPO")->SetAsString("6");
    fixed->FieldByName("FX_CODIGO")->SetAsString("0102-001");
    fixed->FieldByName("FX_EXISTENCIA")->SetAsFloat(1234);
    fixed->Post();
    AddRow("Sconceptos", {{"FBC_CODIGO", "CB01"}, {"FBC_DESCRIPCION", "Depósitos"}});
    AddRow("Sconceptos", {{"FBC_CODIGO", "CB02"}, {"FBC_DESCRIPCION", "Comisiones"}});
  }
  // Makes a list window through its class name and then puts a known value, 3, in the shared index
  // number, so a test can tell whether running the window gave it back.
  ui::TFormPtr<TQuenzInfoGroupForm> Make(const char* ClassName) {
    auto f = testing::MakeList(ClassName);
    TQuenzInfoForm::CurrentIndexNumber() = 3;  // the opener's, given back at the end
    return f;
  }
  // Runs form shown; Work runs on it once it is shown, after a search.
  void RunShown(TQuenzInfoGroupForm& form, const std::function<void(TQuenzInfoGroupForm&)>& Work) {
    bool ran = false;
    // The answer must be queued before RunInquiry, which runs the window modally and returns only
    // when it is closed. The search is pressed first so that Work finds a filled list.
    ui::testing::AnswerNextModal([&](QWidget&) {
      ran = true;
      testing::PressSearchEnter(form);
      Work(form);
      return ui::mrCancel;
    });
    form.RunInquiry(&form, true, "", "");
    // Without these two checks a window that never showed would skip Work and all its
    // expectations, and the test would still pass.
    EXPECT_TRUE(ran);
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
  }
  static QAction* Item(TQuenzInfoForm& f, int Tag) { return testing::DetailItem(f, Tag); }
  static void Select(TQuenzInfoForm& f, const std::string& Key) {
    // A missing row is reported as a failure, but the test goes on; ASSERT would only leave this
    // helper, not the test that called it.
    if (!testing::SelectRow(f, Key)) ADD_FAILURE() << "no row " << Key;
  }
  // Runs the detail action Tag (testing::RunDetail), answering a window
  // if one shows.
  Strings Click(TQuenzInfoForm& f, int Tag) {
    // Clearing first means that the returned list holds the calls of this one action.
    Calls().clear();
    ui::testing::AnswerNextModal(ui::mrOk);
    testing::RunDetail(f, Tag);
    // An action that opens no window leaves its queued answer unused. It is dropped here, or it
    // would answer the next modal run instead.
    ui::testing::ClearModalAnswers();
    return Calls();
  }
  // Hands over the message texts shown so far and forgets them, so calling it and ignoring the
  // result discards what came before.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : ui::testing::ShownMessages()) out.push_back(m.Text.toStdString());
    ui::testing::ClearShownMessages();
    return out;
  }
};

TEST_F(SupplierBankWindowsTest, EachSupplierActionHandsOverItsValues) {
  AddSuppliers();
  auto form = Make(shell::kSuppliersWindowClass);
  EXPECT_EQ(form->StatisticsType, "A");
  EXPECT_EQ(form->StatisticsCodeField, "FP_CODIGO");
  RunShown(*form, [&](TQuenzInfoGroupForm& f) {
    EXPECT_NE(f.LayoutModule->FileName.find("FMASTER03.SYS"), std::string::npos) << f.LayoutModule->FileName;
    ASSERT_NE(Item(f, 1500), nullptr);
    EXPECT_EQ(Item(f, 1500)->text(), "Visualizar Forma");
    Select(f, "P0001");
    ui::testing::SaveWindowPicture(f, "InfoProveedores");
    // Each tag is paired with the complete, ordered list of calls expected. An empty list means
    // that none of the fakes in this file was called for that tag.
    const struct {
      int Tag;
      Strings Handed;
    } cases[] = {
        {9, {"Clientes 1 0", "Code P0001", "FromList 1"}},
        {10, {"ReadOnly 1", "Escala FP_DESCUENTOPRONTOPAGO", "Help 40040"}},
        {12, {"Compras 3", "Supplier P0001", "FromList 1"}},
        {15, {"Mode 1", "History P0001 P0001 Proveedor Alfa"}},
        {14, {}},
        {17, {}},
        {99, {}},
    };
    // The tag is streamed into the failure text, since all cases share this one line.
    for (const auto& c : cases) EXPECT_EQ(Click(f, c.Tag), c.Handed) << c.Tag;
    // statistics: entries 0 to 16
    HandedOver().Statistics.clear();
    Click(f, 13);
    ASSERT_EQ(HandedOver().Statistics.size(), 1u);
    const shell::TStatisticsSettings& s = HandedOver().Statistics[0];
    // The last column is an inclusive index: 0 to 16 makes 17 columns. Asking for column 17, one
    // past the end, gives the general title "Estadistica".
    EXPECT_EQ(s.LastColumn, 16);
    EXPECT_EQ(s.ColumnTitles.front(), "No. Compras");
    EXPECT_EQ(s.ColumnTitles.back(), "Retención Impuesto $");
    EXPECT_EQ(f.StatisticsColumnTitle(17), "Estadistica");
    // a text message: the supplier's phones, origin 1
    shell::SessionSettings().MensajesDeTexto = true;
    Click(f, 16);
    EXPECT_EQ(HandedOver().RecipientCode, "P0001");
    EXPECT_EQ(HandedOver().MessageOrigin, 1);
    EXPECT_NE(HandedOver().PhoneList.find("0414-5550101"), std::string::npos) << HandedOver().PhoneList;
    // a supplier deleted meanwhile: nothing
    f.RowKeys[f.ListItems->currentRow()] = "P9999";
    // The same action gave three calls for P0001 above. With the row's key changed to a code that
    // has no record, it must open nothing.
    EXPECT_EQ(Click(f, 9), Strings{});
  });
  EXPECT_EQ(TQuenzInfoForm::CurrentIndexNumber(), 3);
}

TEST_F(SupplierBankWindowsTest, VisualizarFormaOpensTheChosenSupplierWhileAnotherIndexSortsTheList) {
  AddSuppliers();
  auto form = Make(shell::kSuppliersWindowClass);
  RunShown(*form, [&](TQuenzInfoGroupForm& f) {
    // Sorting by description means the table's current index no longer starts with the supplier
    // code, so opening the chosen record can't rely on a key search in that index.
    f.Table->SetIndexName("FP_KEYDESCRIPCION");
    f.ReloadFromFirst(true);
    Select(f, "D'ANGELO");
    std::string shown;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      // If some other window opens, the cast gives null and shown stays empty, which fails the
      // comparison with "D'ANGELO" below.
      if (auto* loader = qobject_cast<TQuenzMainFileLoadForm*>(&w)) shown = loader->ShownKey;
      return ui::mrCancel;
    });
    testing::ChooseDetail(f, 1500);
    ui::testing::ClearModalAnswers();
    EXPECT_EQ(shown, "D'ANGELO");
    // The lookup by code must not leave the list sorted by another index than the one the user
    // had.
    EXPECT_EQ(f.Table->IndexName(), "FP_KEYDESCRIPCION");
  });
}

TEST_F(SupplierBankWindowsTest, TheItemsBoughtFromASupplierSearchWithinIt) {
  AddSuppliers();
  // This is the inventory module's own table, shared with the rest of the program. The end of the
  // test checks its filter, index and field visibility for that reason.
  TTarvelTable* bought = inventario->FTP_PROVEEDOR;
  auto form = Make(shell::kSuppliersWindowClass);
  RunShown(*form, [&](TQuenzInfoGroupForm& f) {
    // The second case types a lower-case "b" and expects BANDA02 and BOLSA01 but not ABETO, so the
    // search ignores case and matches from the start of the code, not inside it.
    for (const auto& [supplier, typed, expected] :
         {std::tuple{"P0001", "", Strings{"ABETO", "BANDA02", "BOLSA01", "CAJA03", "ITEM001", "ITEM002"}},
          std::tuple{"P0001", "b", Strings{"BANDA02", "BOLSA01"}},
          std::tuple{"D'ANGELO", "", Strings{"ITEM03"}}}) {
      SCOPED_TRACE(std::string(supplier) + " " + typed);
      Select(f, supplier);
      Strings listed;
      std::string caption;
      // The two names come from a structured binding, which C++17 doesn't let a lambda capture by
      // reference directly; the init-captures copy the pointers instead.
      ui::testing::AnswerNextModal([&, supplier = supplier, typed = typed](QWidget& w) {
        // A cast to a reference throws when another window has opened, so the checks below can't
        // run on the wrong type.
        auto& view = dynamic_cast<suppliers::TQuenzInfoProvInv&>(w);
        caption = view.WindowTitle;
        Find<QComboBox>(view, "TextSearch")->setEditText(QString::fromUtf8(typed));
        testing::PressSearchEnter(view);
        // Rows with an empty key stand for no item and are left out of the comparison.
        for (int i = 0; i < view.ListItems->count(); ++i)
          if (!view.RowKeys[i].empty()) listed.push_back(view.RowKeys[i]);
        if (std::string(supplier) == "P0001" && std::string(typed).empty())
          ui::testing::SaveWindowPicture(w, "InfoProveedoresArticulos");
        // the supplier's filter, its quote doubled, finds its rows
        EXPECT_EQ(bought->Filter(), "FTP_CODPROVEEDOR = " + QuotedLiteral(supplier));
        // The filter is switched on just long enough to see that its text matches at least one
        // row, then off again before the window goes on to close.
        bought->SetFiltered(true);
        bought->First();
        EXPECT_FALSE(bought->Eof());
        bought->SetFiltered(false);
        return ui::mrCancel;
      });
      testing::ChooseDetail(f, 11);
      EXPECT_EQ(listed, expected);
      EXPECT_NE(caption.find(supplier == std::string("P0001") ? "Proveedor Alfa" : "D'Angelo"), std::string::npos);
    }
    EXPECT_EQ(QuotedLiteral("D'ANGELO"), "'D''ANGELO'");
    // the data module's table as it was
    EXPECT_FALSE(bought->Filtered());
    EXPECT_NE(bought->IndexName(), "FTP_KEYLOAD");
    // Field visibility belongs to the shared table, so columns that the window hid or showed for
    // itself must be back: the supplier code visible, the type hidden.
    EXPECT_TRUE(bought->FieldByName("FTP_CODPROVEEDOR")->Visible());
    EXPECT_FALSE(bought->FieldByName("FTP_TIPO")->Visible());
  });
}

TEST_F(SupplierBankWindowsTest, TablesOpenBeforeStayOpen) {
  AddSuppliers();
  AddAccounts();
  // The pass with closed tables has to come first. What the second pass opens stays open, so in
  // the reverse order the closed case could not be tested.
  for (bool before : {false, true}) {
    SCOPED_TRACE(before);
    if (before) {
      proveedores->ProveedoresOpenFiles(false);
      proveedores->ProveedoresConfigOpenFiles();
      inventario->InventarioOpenFiles();
      bancos->BancosOpenFiles();
      bancos->BancosConfigOpenFiles();
    }
    auto suppliers = Make(shell::kSuppliersWindowClass);
    RunShown(*suppliers, [](TQuenzInfoGroupForm&) {});
    // Each window must leave a table open only if it found it open; closing one that others are
    // using, or leaving one open behind it, both fail here.
    EXPECT_EQ(proveedores->FP_PROVEEDOR->Active(), before);
    EXPECT_EQ(proveedores->FP_PROVEEDORCONFIG->Active(), before);
    EXPECT_EQ(inventario->FI_INVENTARIOS->Active(), before);
    auto accounts = Make(shell::kBanksWindowClass);
    RunShown(*accounts, [](TQuenzInfoGroupForm&) {});
    auto concepts = Make(shell::kBankConceptsWindowClass);
    RunShown(*concepts, [](TQuenzInfoGroupForm&) {});
    EXPECT_EQ(bancos->FB_BANCO->Active(), before);
    EXPECT_EQ(bancos->FB_BANCOCONFIG->Active(), before);
    EXPECT_EQ(TQuenzInfoForm::CurrentIndexNumber(), 3);
  }
}

TEST_F(SupplierBankWindowsTest, EachAccountActionHandsOverItsValues) {
  AddAccounts();
  auto form = Make(shell::kBanksWindowClass);
  EXPECT_EQ(form->StatisticsType, "6");
  RunShown(*form, [&](TQuenzInfoGroupForm& f) {
    EXPECT_EQ(f.WindowTitle, "Bancos ");
    EXPECT_NE(f.LayoutModule->FileName.find("FMASTER09.SYS"), std::string::npos);
    EXPECT_EQ(Item(f, 1500), nullptr);
    EXPECT_EQ(f.CurrencyCaption(), "");
    Select(f, "0102-001");
    ui::testing::SaveWindowPicture(f, "InfoBancos");
    // The order matters as well as the values: read-only is set and the account loaded before the
    // window shows, and the caption is ready by then.
    EXPECT_EQ(Click(f, 9), (Strings{"BalancesReadOnly 1", "Balances 0102-001",
                                    "Shown Saldos de : 0102-001 Banco Mercantil Corriente"}));
    // exactly the three names, none for deposits
    EXPECT_EQ(Click(f, 10),
              (Strings{"FormatsReadOnly 1",
                       "Formats 0102-001 [Cheque Mercantil|Nota Débito Mercantil|Nota Crédito Mercantil]",
                       "Shown Formatos de : 0102-001 Banco Mercantil Corriente"}));
    Click(f, 11);
    EXPECT_EQ(HandedOver().ReportKind, 1);
    EXPECT_EQ(HandedOver().PresetCode, "0102-001");
    Click(f, 13);
    ASSERT_EQ(HandedOver().BankAccounting.size(), 1u);
    // The braces list the five accounts and then the five concepts, in the order of the struct's
    // fields. The size was asserted first, so reading element 0 is valid.
    EXPECT_EQ(HandedOver().BankAccounting[0],
              (shell::TBankAccounting{"1.1.02.001", "6.1.05.001", "6.1.05.002", "2.1.03.004", "1.1.01.002", "CB01",
                                      "CB02", "CB03", "CB04", "CB05"}));
    HandedOver().Statistics.clear();
    Click(f, 12);
    ASSERT_EQ(HandedOver().Statistics.size(), 1u);
    EXPECT_EQ(HandedOver().Statistics[0].LastColumn, 9);
    EXPECT_EQ(HandedOver().Statistics[0].ColumnTitles.back(), "Monto Notas crédito");
    EXPECT_EQ(HandedOver().Statistics[0].CurrencyCaption, "");
    // an account without its fixed-data record: neither balances nor formats
    Select(f, "0134-002");
    // The first account gave calls for both tags; here the missing record makes both end without a
    // window, and the check below requires that no message is shown either.
    EXPECT_EQ(Click(f, 9), Strings{});
    EXPECT_EQ(Click(f, 10), Strings{});
    EXPECT_TRUE(Messages().empty());
  });
}

TEST_F(SupplierBankWindowsTest, EachConceptActionHandsOverItsValues) {
  AddAccounts();
  auto form = Make(shell::kBankConceptsWindowClass);
  EXPECT_EQ(form->StatisticsType, "8");
  RunShown(*form, [&](TQuenzInfoGroupForm& f) {
    EXPECT_EQ(f.WindowTitle, "Conceptos ");
    EXPECT_NE(f.LayoutModule->FileName.find("FMASTER10.SYS"), std::string::npos);
    Select(f, "CB02");
    ui::testing::SaveWindowPicture(f, "InfoConceptos");
    // Discards earlier messages, so that the next check sees only the one from action 9.
    Messages();
    Click(f, 9);
    EXPECT_EQ(Messages(), Strings{"No existen operaciones registradas."});
    Click(f, 10);
    EXPECT_EQ(HandedOver().ReportKind, 3);
    EXPECT_EQ(HandedOver().PresetCode, "CB02");
    HandedOver().Statistics.clear();
    Click(f, 11);
    ASSERT_EQ(HandedOver().Statistics.size(), 1u);
    EXPECT_EQ(HandedOver().Statistics[0].ColumnTitles,
              (Strings{"No. Operaciones ", "Total Débitos $", "Total Créditos $ ", "Saldo Mes $"}));
    // Tag 12 opens statistics for accounts, but for concepts it must reach none of the fakes.
    EXPECT_EQ(Click(f, 12), Strings{});
  });
}

}  // namespace
}  // namespace tarvel::records
