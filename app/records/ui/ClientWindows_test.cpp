// The client side's information windows on the demo company: the clients
// window and its detail actions, the items a client bought, the authorised
// persons, and the sellers, zones and cards windows. The windows of later
// subsystems they open are recording fakes.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "app/records/ui/ListWindow_testutil.h"
#include "app/records/ui/QuenzInfoClieInv.h"
#include "app/records/ui/QuenzMainFileLoadForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;
using testing::ChooseDetail;
using testing::ChooseRow;
using testing::ListOf;
using TList = TQuenzInfoGroupForm;

using testing::HandedOver;
using Strings = std::vector<std::string>;

// What the fake windows of this file were given.
struct TClientHanded {
  // Counts the windows made by the factories that Register installs. A test compares it before and
  // after an action to prove that no window of these classes was created.
  int Made = 0;
  std::vector<std::string> Calls;  // one text per call, in order
  shell::TClientTermsView View;
  // The answer TFakeCharges::LoadCargos gives. A test sets it to false before the window opens to
  // play a client without charges.
  bool ChargesLoad = true;
  // -1 means that no fake has recorded a help context. Only the fakes that write this field in
  // their destructor change it.
  int HelpContext = -1;
  std::string Caption;
};
// The fakes are created deep inside the window code, where a test has no pointer to them, so they
// report into this one shared record. It outlives the windows and can be read after they are
// destroyed.
TClientHanded& Handed() {
  static TClientHanded h;
  return h;
}
void Call(const std::string& Text) { Handed().Calls.push_back(Text); }

class TFakeClientReports : public ui::TForm, public shell::IClientReportSelection {
 public:
  using ui::TForm::TForm;
  void CreateReporte(int k, int e) override { Call("CreateReporte " + std::to_string(k) + " " + std::to_string(e)); }
  void SetPresetCode(const std::string& c) override { Call("Code " + c); }
  void SetOpenedFromList(bool f) override { Call(std::string("FromList ") + (f ? "1" : "0")); }
};
class TFakeSalesReports : public ui::TForm, public shell::ISalesReportSelection {
 public:
  using ui::TForm::TForm;
  void CreateReporte(int g) override { Call("Group " + std::to_string(g)); }
  void SetClientCode(const std::string& c) override { Call("Client " + c); }
  void SetSellerCode(const std::string& c) override { Call("Seller " + c); }
  void SetZoneCode(const std::string& c) override { Call("Zone " + c); }
  void SetCard(const std::string& c, const std::string& d) override { Call("Card " + c + " " + d); }
  void SetOpenedFromList(bool f) override { Call(std::string("FromList ") + (f ? "1" : "0")); }
};
class TFakeScale : public ui::TForm, public shell::IDiscountScaleWindow {
 public:
  using ui::TForm::TForm;
  void SetReadOnly(bool r) override { Call(std::string("ReadOnly ") + (r ? "1" : "0")); }
  // Reads the blob at once, while the caller's table is at hand, and keeps only its size. A size
  // of 0 is recorded alike for a null table, a field that is not a blob and an empty blob.
  void CargarEscala(TTarvelTable* t, const std::string& f) override {
    auto* blob = t != nullptr ? dynamic_cast<data::TBlobField*>(t->FieldByName(f)) : nullptr;
    Call("Escala " + f + " " + std::to_string(blob != nullptr ? blob->AsBytes().size() : 0));
  }
  void GrabarEscala(TTarvelTable*, const std::string&) override { Call("Grabar"); }
  // Read at destruction, so the record holds the value the caller set last, whether that was
  // before or after the other calls. It is therefore only there once the action has finished and
  // the window is gone.
  ~TFakeScale() override { Handed().HelpContext = HelpContext(); }
};
class TFakeAgreements : public ui::TForm, public shell::IPriceAgreements {
 public:
  using ui::TForm::TForm;
  void FormasPagoCommand(int c, int n, const std::string& k) override {
    Call("FormasPago " + std::to_string(c) + " " + std::to_string(n) + " " + k);
  }
  void SetView(const shell::TClientTermsView& v) override {
    Handed().View = v;
    // The title is taken at this moment, so the opener must set it before it calls SetView; a
    // title set later would not be recorded.
    Handed().Caption = windowTitle().toStdString();
  }
  void SetPrecioIndex(int i) override { Call("Precio " + std::to_string(i)); }
  void LoadConvenios(const std::string& k) override { Call("Convenios " + k); }
};
class TFakeCharges : public ui::TForm, public shell::IFixedCharges {
 public:
  using ui::TForm::TForm;
  void SetView(const shell::TClientTermsView& v) override {
    Handed().View = v;
    Handed().Caption = windowTitle().toStdString();
  }
  void SetVerAutorizados(bool s) override { Call(std::string("Autorizados ") + (s ? "1" : "0")); }
  bool LoadCargos(const std::string& k) override {
    Call("Cargos " + k);
    return Handed().ChargesLoad;
  }
  void SetUltimoCorte(double d) override { Call("Corte " + std::to_string(static_cast<int>(d))); }
  void SetFrecuenciaCorte(int i) override { Call("Frecuencia " + std::to_string(i)); }
};
class TFakeHistory : public ui::TForm, public shell::IMovementHistory {
 public:
  using ui::TForm::TForm;
  void SetMode(int m) override { Call("Mode " + std::to_string(m)); }
  // The window title is part of the recorded text, which makes the order checkable: the opener has
  // to set the title before the code.
  void SetCode(const std::string& c) override { Call("History " + c + " " + windowTitle().toStdString()); }
};
class TFakeTable : public ui::TForm, public shell::ICommissionTable {
 public:
  using ui::TForm::TForm;
  void SetPresentation(const shell::TRangeTablePresentation& p) override {
    Call("Presentation " + p.TabCaption + "|" + p.HeaderSection3 + (p.WholeRanges ? "|whole" : "") +
         (p.HidePercentCheck ? "|nocheck" : ""));
  }
  void SetReadOnly(bool r) override { Call(std::string("TableReadOnly ") + (r ? "1" : "0")); }
  // Records title and help context together with the field name, so both must be set before the
  // table is loaded. A case that expects "Premios por Volúmen  Vendedor Dos 31000" fails if either
  // comes later.
  void LoadTabla(TTarvelTable*, const std::string& f) override {
    Call("Tabla " + f + " " + windowTitle().toStdString() + " " + std::to_string(HelpContext()));
  }
};
class TFakeCommissions : public ui::TForm, public shell::ICategoryCommissions {
 public:
  using ui::TForm::TForm;
  void SetReadOnly(bool r) override { Call(std::string("CommReadOnly ") + (r ? "1" : "0")); }
  void LoadComisiones(TTarvelTable*, const std::string& p) override {
    // The suffix " overdue" tells that the shared overdue form was set while the commissions were
    // being loaded. The sellers test checks that it is null again after the action.
    Call(std::string("Comisiones ") + p + (shell::ComisionesVencidasForm() ? " overdue" : ""));
  }
  void ShowSalesPage(bool s) override { Call(std::string("Sales ") + (s ? "1" : "0")); }
  // Title and help context are taken at the end of the window's life, so for this fake the order
  // in which the opener sets them does not matter.
  ~TFakeCommissions() override {
    Handed().HelpContext = HelpContext();
    Handed().Caption = windowTitle().toStdString();
  }
};

template <class T>
void Register(const char* Name) {
  // The factory runs on each opening, so Made grows by one per window and not per registration.
  // The lambda captures nothing: T comes from the template, the owner from the caller.
  shell::RegisterWindow(Name, [](QWidget* owner) {
    ++Handed().Made;
    return ui::TForm::Create<T>(owner);
  });
}

// The classes SetUp registers, listed again for TearDown. A fake added to one place must be added
// to the other, or its factory stays registered after the test.
const char* const kFakeClasses[] = {shell::kClientReportsClass,   shell::kSalesReportsClass,
                                    shell::kDiscountScaleClass, shell::kPriceAgreementsClass,
                                    shell::kFixedChargesClass,    shell::kMovementHistoryClass,
                                    shell::kCommissionTableClass, shell::kCategoryCommissionsClass};

class ClientWindowsTest : public testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    // The record is a static and would otherwise carry the calls and flags of the previous test
    // into this one.
    Handed() = TClientHanded();
    Register<TFakeClientReports>(shell::kClientReportsClass);
    Register<TFakeSalesReports>(shell::kSalesReportsClass);
    Register<TFakeScale>(shell::kDiscountScaleClass);
    Register<TFakeAgreements>(shell::kPriceAgreementsClass);
    Register<TFakeCharges>(shell::kFixedChargesClass);
    Register<TFakeHistory>(shell::kMovementHistoryClass);
    Register<TFakeTable>(shell::kCommissionTableClass);
    Register<TFakeCommissions>(shell::kCategoryCommissionsClass);
  }
  void TearDown() override {
    for (const char* name : kFakeClasses) shell::RegisterWindow(name, nullptr);
    // The index number is shared by the information windows and some tests set it to 2 or 3; back
    // at 0 it cannot influence the next test.
    TQuenzInfoForm::CurrentIndexNumber() = 0;
    ServicesFixture::TearDown();
  }

  // Opens F shown (RunInquiry with Suffix); Work runs on it once shown.
  void RunShown(TList& F, const std::function<void(TList&)>& Work, const std::string& Suffix = "") {
    // Work holds most of a test's checks. If the window never ran modally they would be skipped
    // silently, so the flag turns that into a failure.
    bool ran = false;
    ui::testing::AnswerNextModal([&](QWidget&) {
      F.activateWindow();
      ran = true;
      Work(F);
      return ui::mrCancel;
    });
    F.RunInquiry(&F, true, Suffix, "");
    EXPECT_TRUE(ran);
  }
  static QAction* Item(TQuenzInfoForm& F, int Tag) { return testing::DetailItem(F, Tag); }
  static Strings Keys(TQuenzInfoForm& F) { return testing::ListedKeys(F); }
  static void Select(TQuenzInfoForm& F, const std::string& Key) {
    // FAIL returns from Select alone, which is why it must be a void function. The calling test
    // goes on, so a missing row can bring further failures after this one.
    if (!testing::SelectRow(F, Key)) FAIL() << "no row " << Key;
  }
  static void Search(TQuenzInfoForm& F, const QString& Text) { testing::SearchByEnter(F, Text); }
  // Runs the detail action Tag (testing::RunDetail), answering the next
  // modal run with Answer.
  static void Run(TQuenzInfoForm& F, int Tag, int Answer = ui::mrOk) {
    // The answer has to be queued before the action starts, because the action does not return
    // until its modal window is closed. Clearing afterwards removes an answer that an action
    // without a window left unused; the next modal run would take it otherwise.
    ui::testing::AnswerNextModal(Answer);
    testing::RunDetail(F, Tag);
    ui::testing::ClearModalAnswers();
  }
  static ui::TFormPtr<TList> Make(const char* ClassName) { return testing::MakeList(ClassName); }
};

TEST_F(ClientWindowsTest, ClientDetailActionsHandOverTheChosenClient) {
  auto form = Make(shell::kClientsWindowClass);
  EXPECT_EQ(form->StatisticsType, "9");
  EXPECT_EQ(form->StatisticsCodeField, "FC_CODIGO");
  RunShown(*form, [&](TList& f) {
    // The suffix brings its own leading blank, hence the two blanks here; the suffix "X" of the
    // authorised persons gives "Autorizados X" with one.
    EXPECT_EQ(f.WindowTitle, "Clientes  (demo)");
    Search(f, "CL");
    // An ASSERT leaves only this lambda, which may use it because it returns void. RunShown then
    // still closes the window with mrCancel.
    ASSERT_EQ(Keys(f), (Strings{"CL0001", "CL0002", "CL0003", "CL0004"}));
    ASSERT_NE(Item(f, 12), nullptr);
    EXPECT_EQ(Item(f, 12)->text(), "Autorizados");  // the configured name, without its colon
    ASSERT_NE(Item(f, 1500), nullptr);
    EXPECT_EQ(Item(f, 1500)->text(), "Visualizar Forma");
    Select(f, "CL0001");
    ui::testing::SaveWindowPicture(f, "InfoClientes");

    struct TCase {
      int Tag;
      Strings Calls;
    };
    // Each list is compared whole, so it fixes the order of the calls as well as their arguments.
    // The empty lists of 16 and 21 say that these actions call none of the recording fakes here;
    // the cut-off date appears without its fraction, as the fake casts it to int.
    const TCase cases[] = {
        {9, {"CreateReporte 1 1", "Code CL0001", "FromList 1"}},
        {10, {"ReadOnly 1", "Escala FC_DESCUENTOPRONTOPAGO 0"}},
        {13, {"FormasPago 1 3 CL0001", "Precio 2", "Convenios CL0001"}},
        {11, {"Autorizados 1", "Cargos CL0001", "Corte 46356", "Frecuencia 2"}},
        {14, {"Group 3", "Client CL0001", "FromList 1"}},
        {18, {"Mode 2", "History CL0001 CL0001 Comercial Andes"}},
        {16, {}},
        {21, {}},
    };
    for (const TCase& c : cases) {
      // The record only grows, so without this each case would also see the calls of the cases
      // before it.
      Handed().Calls.clear();
      Run(f, c.Tag);
      EXPECT_EQ(Handed().Calls, c.Calls) << "Tag " << c.Tag;
    }
    // Tag 10 runs read-only with help context 21000.
    Handed().Calls.clear();
    Run(f, 10);
    EXPECT_EQ(Handed().HelpContext, 21000);
    // The currency of the agreements: the client's position as a number.
    Run(f, 13);
    EXPECT_EQ(Handed().Caption, "Convenio de Precios y Descuentos Comercial Andes");
    EXPECT_TRUE(Handed().View.ConMoneda);
    EXPECT_EQ(Handed().View.MonedaIndex, 1);
    EXPECT_TRUE(Handed().View.SoloConsulta);
    EXPECT_EQ(Handed().View.TituloCodigo, "Código ");
    // A non-numeric position selects the first currency.
    Select(f, "CL0002");
    Run(f, 13);
    EXPECT_EQ(Handed().View.MonedaIndex, 0);

    // Statistics: entries 0 to 17 and "Estadistica" above.
    HandedOver().Statistics.clear();
    Run(f, 15);
    ASSERT_EQ(HandedOver().Statistics.size(), 1u);
    const shell::TStatisticsSettings& s = HandedOver().Statistics[0];
    EXPECT_EQ(s.LastColumn, 17);
    EXPECT_EQ(s.ColumnTitles.front(), "No. Ventas");
    EXPECT_EQ(s.ColumnTitles[4], "Impuestos $ ");
    EXPECT_EQ(s.ColumnTitles.back(), "Retención Impuesto $");
    EXPECT_EQ(f.StatisticsColumnTitle(18), "Estadistica");

    // Text message: the client's phones, code and origin 0.
    shell::SessionSettings().MensajesDeTexto = true;
    Select(f, "CL0001");
    Run(f, 20);
    EXPECT_EQ(HandedOver().RecipientCode, "CL0001");
    EXPECT_EQ(HandedOver().MessageOrigin, 0);
    EXPECT_NE(HandedOver().PhoneList.find("0414-5550101"), std::string::npos);
  }, " (demo)");
}

TEST_F(ClientWindowsTest, FixedChargesOfAClientWithoutChargesShowMessage0AndNoWindow) {
  // Must be set before the action runs, since the fake returns it from LoadCargos during the
  // opening.
  Handed().ChargesLoad = false;
  auto form = Make(shell::kClientsWindowClass);
  RunShown(*form, [&](TList& f) {
    Search(f, "");
    Select(f, "CL0003");
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);
    // Called directly and not through Run: Run clears the queued answers at its end, and the count
    // of pending answers below would then be 0 whatever had happened.
    ChooseDetail(f, 11);
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "No existen operaciones registradas.");
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);  // the message took the answer: no window was shown
  });
}

TEST_F(ClientWindowsTest, VisualizarFormaOpensTheChosenClientWhileAnotherIndexSortsTheList) {
  auto form = Make(shell::kClientsWindowClass);
  RunShown(*form, [&](TList& f) {
    // Changing the index alters the table only; the reload fills the list anew so that the row
    // picked below comes from the new order.
    f.Table->SetIndexName("FC_KEYDESCRIPCION");
    f.ReloadFromFirst(true);
    Select(f, "CL0004");
    std::string shown;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      // Another kind of window leaves the text empty, and the comparison after the action fails.
      // The key is copied out here because the check runs when the loader is already closed.
      if (auto* loader = qobject_cast<TQuenzMainFileLoadForm*>(&w))
        shown = loader->ShownKey;
      return ui::mrCancel;
    });
    ChooseDetail(f, 1500);
    EXPECT_EQ(shown, "CL0004");
    EXPECT_EQ(f.Table->IndexName(), "FC_KEYDESCRIPCION");  // the list's order stays
  });
}

TEST_F(ClientWindowsTest, TablesOpenBeforeStayOpenAndThoseItOpenedAreClosed) {
  // The pass with closed tables goes first, because the other one leaves them open and they are
  // closed only after the loop. The loop variable is also the expected state afterwards: what was
  // open stays open, what was closed is closed again.
  for (bool openBefore : {false, true}) {
    SCOPED_TRACE(openBefore);
    if (openBefore) {
      clientes->ClientesOpenFiles(false);
      clientes->ClientesConfigOpenFiles();
      inventario->InventarioOpenFiles();
    }
    auto form = Make(shell::kClientsWindowClass);
    // A value other than 0, so that a window which merely reset the number would be noticed.
    TQuenzInfoForm::CurrentIndexNumber() = 3;  // the opener's index number, given back at the end
    RunShown(*form, [&](TList& f) {
      EXPECT_TRUE(clientes->FC_CLIENTE->Active());
      EXPECT_TRUE(inventario->FI_INVENTARIOS->Active());
      EXPECT_FALSE(f.FFilterText.size());
    });
    // The form still exists here, so these checks show that the tables are closed when the run
    // ends and not by the form's destructor.
    EXPECT_EQ(clientes->FC_CLIENTE->Active(), openBefore);
    EXPECT_EQ(clientes->FC_CLIENTECONFIG->Active(), openBefore);
    EXPECT_EQ(inventario->FI_INVENTARIOS->Active(), openBefore);
    EXPECT_EQ(TQuenzInfoForm::CurrentIndexNumber(), 3);
  }
  clientes->ClientesCloseFiles();
  clientes->ClientesConfigCloseFiles();
  inventario->InventarioCloseFiles();
}

TEST_F(ClientWindowsTest, WithoutShowOnlyTheLayoutIsPreparedForFieldTitles) {
  auto form = Make(shell::kClientsWindowClass);
  shell::IInquiryWindow& inquiry = *form;
  // With false the window is prepared without being shown, which must come before FieldTitle is
  // asked. CloseInquiry ends the preparation, and the clients table has to be inactive after it.
  inquiry.OpenInquiry(false, "");
  EXPECT_EQ(inquiry.FieldTitle("FC_CODIGO", 0), "Código ");
  inquiry.CloseInquiry();
  EXPECT_FALSE(clientes->FC_CLIENTE->Active());
}

// ---- items bought ----

TEST_F(ClientWindowsTest, ItemHistoryListsTheClientsRowsFromTheSearchTextOn) {
  auto form = Make(shell::kClientsWindowClass);
  RunShown(*form, [&](TList& f) {
    Search(f, "");
    Select(f, "CL0001");
    TTarvelTable* history = clientes->FHC_HISTORICO;
    // The item window works on this same shared table, so its index and range are compared with
    // the state before the action once it has closed.
    const std::string indexBefore = history->IndexName();
    bool shown = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* view = qobject_cast<TQuenzInfoClieInv*>(&w);
      // A lambda that returns a value cannot use ASSERT, so it leaves early by hand. The flag then
      // stays false and the check after the action reports it.
      if (view == nullptr) return ui::mrCancel;
      shown = true;
      EXPECT_EQ(view->HelpContext(), 40032);
      EXPECT_EQ(view->WindowTitle, "INVENTARIO  Comercial Andes");
      EXPECT_EQ(Keys(*view), (Strings{"AB100", "AC200", "B300", "BA400", "C500"}));
      // No currency columns without multiple currencies.
      EXPECT_EQ(view->Titulos->Count(), 8);
      EXPECT_NE(view->EstadisticasButton, nullptr);
      if (view->EstadisticasButton == nullptr) return ui::mrCancel;
      ui::testing::SaveWindowPicture(*view, "InfoClieInv");
      // The range runs from the search text to the end of its first letter, without regard to
      // case. "ab" gives AB100 and AC200 but not B300; "BA" gives BA400, since B300 sorts before
      // it and C500 lies beyond the letter.
      Search(*view, "ab");
      EXPECT_EQ(Keys(*view), (Strings{"AB100", "AC200"}));
      Search(*view, "BA");
      EXPECT_EQ(Keys(*view), (Strings{"BA400"}));
      // The statistics button shows the client's own statistics.
      HandedOver().Statistics.clear();
      // Queued inside the callback for the statistics window, which opens as a second modal run
      // while the item window is still up.
      ui::testing::AnswerNextModal(ui::mrOk);
      view->EstadisticasButton->click();
      EXPECT_EQ(HandedOver().Statistics.size(), 1u);
      // A row chosen here leaves the clients window's choice alone.
      EXPECT_TRUE(ChooseRow(*view, "BA400"));
      EXPECT_EQ(view->FSelectedKey, "BA400");
      return ui::mrOk;
    });
    ChooseDetail(f, 17);
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.FSelectedKey, "");
    EXPECT_EQ(history->IndexName(), indexBefore);
    // Walks the whole table. The item window listed 5 rows for this client while the table holds
    // 6, so a range left behind would show in the count.
    history->First();
    int rows = 0;
    for (; !history->Eof(); history->Next()) ++rows;
    EXPECT_EQ(rows, 6);  // no range left
  });
}

TEST_F(ClientWindowsTest, ItemHistoryColumnsAndButtonFollowTheSettingsAndTheClientsWindow) {
  // A clients layout of the user's own without the statistics action.
  const std::string own = FormsFolder() + "SCUSER041.SYS";
  // The user's own layout must exist before the window is made. Its palette names action 17 alone;
  // without the statistics action the item window gets no statistics button, while the items can
  // still be opened.
  WriteText(own, {"[Form]", "Object Form1:TForm,0,0,600,400,0,0,,Form1,None,", "[Window]", "1Width=600",
                  "[Controls]", "Object E1:TQuenzEdit,10,10,100,21,0,0,,EditCodigo,FC_CODIGO,", "1MaxLength=10",
                  "QTitle=Código", "[Controles2]", "[Palette]", "17=1 0Artículos"});
  shell::SessionSettings().FlagMonedas = true;
  auto form = Make(shell::kClientsWindowClass);
  RunShown(*form, [&](TList& f) {
    Search(f, "");
    Select(f, "CL0002");
    bool shown = false;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* view = qobject_cast<TQuenzInfoClieInv*>(&w);
      if (view == nullptr) return ui::mrCancel;
      shown = true;
      EXPECT_EQ(view->EstadisticasButton, nullptr);
      EXPECT_EQ(view->Titulos->Count(), 10);  // with the currency and the exchange factor
      Strings titles;
      for (int i = 0; i < view->Titulos->Count(); ++i) titles.push_back(view->Titulos->Text(i).toStdString());
      // Looks the titles up anywhere in the list, so their position is left open. Together with
      // the 8 columns of the test above, these two make the 10.
      EXPECT_NE(std::find(titles.begin(), titles.end(), "Monedas "), titles.end());
      EXPECT_NE(std::find(titles.begin(), titles.end(), "Factor de cambio"), titles.end());
      return ui::mrOk;
    });
    ChooseDetail(f, 17);
    EXPECT_TRUE(shown);
  });
}

// ---- authorised persons ----

TEST_F(ClientWindowsTest, AuthorisedPersonsStayWithinTheirClientAndTheirIndex) {
  struct TCase {
    std::string Client, Search;
    Strings Keys;
  };
  // The rows follow the index and not the person's code, hence A004 before A001. The search text
  // is compared with the name: "b" finds A002, whose caption is Bruno Castillo.
  const TCase cases[] = {
      {"CL0001", "", {"A004", "A001", "A002", "A003", "7"}},
      {"CL0001", "b", {"A001", "A002"}},
      // Without a client the range runs from the text in the first client
      // to the next character in the last: every client's persons.
      {"", "b", {"A004", "A001", "A002", "A003", "7", "A005", "A006"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Client + "/" + c.Search);
    auto form = Make(shell::kAuthorisedPersonsWindowClass);
    // Has to be set before the window is shown, as the list is limited to this client from the
    // start.
    form->FCodigoCliente = c.Client;
    RunShown(*form, [&](TList& f) {
      EXPECT_EQ(f.WindowTitle, "Autorizados X");
      EXPECT_EQ(f.BusquedaButton, nullptr);
      Search(f, QString::fromStdString(c.Search));
      EXPECT_EQ(Keys(f), c.Keys);
      EXPECT_EQ(f.Table->IndexName(), "FCA_KEYCLIENTE");
      // The list offers no index menu (nor search button): only a call
      // reaches the index change, which keeps the list on the client's key.
      EXPECT_TRUE(f.MenuButtom->actions().isEmpty());
      QAction other;
      other.setProperty("tag", 0);
      f.IndexMenuClick(&other);
      EXPECT_EQ(f.Table->IndexName(), "FCA_KEYCLIENTE");
      if (c.Search == "b") {
        EXPECT_TRUE(ChooseRow(f, "A002"));
      }
    }, "X");
    if (c.Search == "b") {
      // Read after the window has closed. The choice survives although RunShown answers the run
      // with mrCancel.
      EXPECT_EQ(form->ChosenKey(), "A002");
      EXPECT_EQ(form->ChosenCaption(), "Bruno Castillo");
    }
  }
}

TEST_F(ClientWindowsTest, TheClientsWindowOpensItsClientsAuthorisedPersons) {
  auto form = Make(shell::kClientsWindowClass);
  RunShown(*form, [&](TList& f) {
    Search(f, "");
    Select(f, "CL0002");
    // Set once the clients window is open, so the value checked at the end is the one the nested
    // persons window found and had to give back.
    TQuenzInfoForm::CurrentIndexNumber() = 2;
    Strings keys;
    std::string title;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      if (auto* persons = ListOf(w, shell::kAuthorisedPersonsWindowClass)) {
        keys = Keys(*persons);
        title = persons->WindowTitle;
        ui::testing::SaveWindowPicture(w, "InfoAutorizados");
      }
      return ui::mrCancel;
    });
    ChooseDetail(f, 12);
    EXPECT_EQ(keys, Strings{"A005"});
    EXPECT_EQ(title, "Autorizados Distribuidora Bello");
    EXPECT_EQ(TQuenzInfoForm::CurrentIndexNumber(), 2);
  });
}

// ---- sellers, zones, cards ----

TEST_F(ClientWindowsTest, ASellersClientsIncludeThoseItOnlyCollectsFor) {
  // Placed between quotes as it stands, this code would end the text early and add a condition
  // that holds for each client whose zone is not ZZ, so clients would be listed. Kept as plain
  // text it matches no client, which the message at the end shows.
  AddRow("Svendedores", {{"FV_CODIGO", "X' OR FC_ZONA <> 'ZZ"}, {"FV_DESCRIPCION", "Vendedor Cuatro"}});
  auto form = Make(shell::kSellersWindowClass);
  RunShown(*form, [&](TList& f) {
    Search(f, "");
    Select(f, "V01");
    ui::testing::SaveWindowPicture(f, "InfoVendedores");
    Strings keys;
    std::string title;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      if (auto* clients = ListOf(w, shell::kClientsWindowClass)) {
        // The clients list is read after Enter in its search field, while the persons window above
        // is read as soon as it is shown.
        testing::PressSearchEnter(*clients);
        keys = Keys(*clients);
        title = clients->WindowTitle;
      }
      return ui::mrCancel;
    });
    ChooseDetail(f, 9);
    EXPECT_EQ(keys, (Strings{"CL0001", "CL0002"}));  // CL0002 is V02's, collected by V01
    EXPECT_EQ(title, "Clientes Vendedor Uno");
    // A seller without clients, whose code holds quotes: message 9 from
    // the clients window; the code cannot change the filter.
    Select(f, "X' OR FC_ZONA <> 'ZZ");
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);
    ChooseDetail(f, 9);
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
  });
}

TEST_F(ClientWindowsTest, SellerCommissionsAndTablesWithTheirCaptionsAndContexts) {
  // Set before the window is made, because the captions of the actions are built from it. The
  // colon is dropped: "Premios:" becomes "Ventas Premios".
  shell::SessionSettings().NameComision = "Premios:";
  auto form = Make(shell::kSellersWindowClass);
  EXPECT_EQ(form->StatisticsType, "5");
  RunShown(*form, [&](TList& f) {
    Search(f, "");
    Select(f, "V02");
    EXPECT_EQ(Item(f, 10)->text(), "Ventas Premios");
    EXPECT_EQ(Item(f, 11)->text(), "Cobranzas Premios");
    EXPECT_EQ(Item(f, 12)->text(), "Premios por Volúmen");
    EXPECT_EQ(Item(f, 13)->text(), "Utilidad Premios");
    struct TCase {
      int Tag, Help;
      std::string Caption;
      Strings Calls;
    };
    // Actions 10 and 11 use the same window and differ in title, help context and the page shown.
    // For 12 to 14, -1 and the empty caption mean that their fakes do not write these fields; 12
    // and 13 carry both in the "Tabla" text instead.
    const TCase cases[] = {
        {10, 30500, "Ventas Premios  Vendedor Dos",
         {"Presentation Días|% Retención|whole", "CommReadOnly 1", "Comisiones V overdue", "Sales 1"}},
        {11, 30750, "Cobranzas Premios  Vendedor Dos",
         {"Presentation Días|% Retención|whole", "CommReadOnly 1", "Comisiones V overdue", "Sales 0"}},
        {12, -1, "", {"TableReadOnly 1", "Tabla FV_TABLACOMVOLUMEN Premios por Volúmen  Vendedor Dos 31000"}},
        {13, -1, "", {"TableReadOnly 1", "Tabla FV_TABLAUTILIDAD Utilidad Premios  Vendedor Dos 31250"}},
        {14, -1, "", {"Group 3", "Seller V02", "FromList 1"}},
    };
    for (const TCase& c : cases) {
      Handed().Calls.clear();
      // Without these resets, case 12 would still find the help context and caption that case 11
      // recorded.
      Handed().HelpContext = -1;
      Handed().Caption.clear();
      Run(f, c.Tag);
      EXPECT_EQ(Handed().Calls, c.Calls) << c.Tag;
      EXPECT_EQ(Handed().HelpContext, c.Help) << c.Tag;
      EXPECT_EQ(Handed().Caption, c.Caption) << c.Tag;
      EXPECT_TRUE(shell::ComisionesVencidasForm().isNull());
    }
    std::string code;
    // Returns the message origin and fills in the code of the selected row: 2 for a seller, where
    // the clients window hands over 0.
    EXPECT_EQ(f.SmsRecipient(code), 2);
    EXPECT_EQ(code, "V02");
    EXPECT_EQ(f.StatisticsColumnTitle(5), "Total Comisiones $");
    EXPECT_EQ(f.StatisticsColumnTitle(6), "Estadistica");
  });
}

TEST_F(ClientWindowsTest, ZonesAndCardsActionsAndTheTagsTheyIgnore) {
  {
    auto zones = Make(shell::kZonesWindowClass);
    EXPECT_EQ(zones->StatisticsType, "2");
    RunShown(*zones, [&](TList& f) {
      Search(f, "");
      Select(f, "02");
      ui::testing::SaveWindowPicture(f, "InfoZonas");
      Run(f, 10);
      // No clearing is needed before this action: SetUp emptied the record and nothing earlier in
      // the test reaches a fake of this file.
      EXPECT_EQ(Handed().Calls, (Strings{"Group 3", "Zone 02", "FromList 1"}));
      Strings keys;
      ui::testing::AnswerNextModal([&](QWidget& w) {
        if (auto* clients = ListOf(w, shell::kClientsWindowClass)) {
          testing::PressSearchEnter(*clients);
          keys = Keys(*clients);
        }
        return ui::mrCancel;
      });
      ChooseDetail(f, 9);
      EXPECT_EQ(keys, Strings{"CL0002"});
      // Adds the windows made by this file's fakes and by the fixture's, so one comparison covers
      // both. Tag 17 opens the bought items in the clients window; here it must create nothing.
      const int made = Handed().Made + HandedOver().Made;
      Run(f, 17);
      EXPECT_EQ(Handed().Made + HandedOver().Made, made);
      EXPECT_EQ(f.StatisticsColumnTitle(0), "Ventas Contado $");
    });
  }
  auto cards = Make(shell::kCardsWindowClass);
  EXPECT_EQ(cards->StatisticsType, "C");
  RunShown(*cards, [&](TList& f) {
    Search(f, "");
    Select(f, "TJ01");
    Handed().Calls.clear();
    Run(f, 9);
    // "nocheck" stands for the hidden percent check, and "whole" is absent, unlike in the sellers'
    // commissions: the presentation differs by opener and is set before the table loads.
    EXPECT_EQ(Handed().Calls,
              (Strings{"Presentation Retención I.S.L.R.|% Retención|nocheck", "TableReadOnly 1",
                       "Tabla FTJ_TABLADEIMPUESTO Tabla para retención I.S.L.R. Visa 31750"}));
    Handed().Calls.clear();
    Run(f, 10);
    EXPECT_EQ(Handed().Calls, (Strings{"Group 0", "Card TJ01 Visa", "FromList 1"}));
    const int made = Handed().Made + HandedOver().Made;
    Run(f, 17);
    EXPECT_EQ(Handed().Made + HandedOver().Made, made);
    EXPECT_EQ(f.StatisticsColumnTitle(2), "Retención tarjeta $");
  });
}

}  // namespace
}  // namespace tarvel::records
