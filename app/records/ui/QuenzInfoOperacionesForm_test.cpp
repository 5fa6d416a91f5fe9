/*
 * Drives the operation list windows the way a user would and compares what they show with the
 * tables underneath. The fixture prepares the data modules, the permissions and an empty queue of
 * modal answers; a test then builds a window, sets its public fields and runs it, doing its work
 * in a callback that acts as the answer to the window's own modal run. Dialogs opened from there
 * need their answers queued before the click that opens them. Permissions, settings, the current
 * index number and the message log are global state shared between tests, so what one test changes
 * can reach the next unless it is put back.
 */
#include "app/records/ui/QuenzInfoOperacionesForm.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/records/core/DemoOperations.h"
#include "app/records/core/OperationFixture_testutil.h"
#include "app/records/core/OperationRules.h"
#include "app/records/ui/QuenzInfoItemsForm.h"
#include "app/records/ui/ListWindow_testutil.h"
#include "app/records/ui/QuenzInfoOperacionesVentasForm.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/ui/EForm.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "engine/server/SessionKind_testutil.h"
#include "app/shell/ui/ItemListWindows.h"
#include "app/shell/ui/WindowRegistry.h"
#include "app/shell/data/DataSettings.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records {
namespace {

using ui::testing::Find;

using data::TVariant;

// Base of both the plain tests and the parameterised ones. The derived fixture overrides only
// ThroughServer, so both go through the same preparation apart from the connection.
class OperationWindowsTest : public testing::OperationFixture {
 protected:
  // Whether the company's databases are reached through a database server.
  virtual bool ThroughServer() const { return false; }
  void SetUp() override {
    OperationFixture::SetUp();
    if (ThroughServer()) {
      ConnectRemote();
      // A fatal assertion inside ConnectRemote leaves only that function, so it has to be looked
      // for here; otherwise the set-up would go on without a connection.
      if (HasFatalFailure()) return;
    }
    ui::testing::EnsureApplication();
    shell::InstallShellMessageDialogs();
    ui::testing::ClearShownMessages();
    ui::testing::ClearModalAnswers();
    MakeDataModules();
    shell::ResetUserModuleGlobals();
    // The grants come after the reset so that they are not lost with it. The test of a user who
    // sees only his own documents clears the flag again for module 1.
    for (int k : {1, 2, 3, 4, 9, 10, 11, 12, 13, 14}) shell::UserModuleGlobals().Modulos[k].Basicas[0] = true;
  }
  void TearDown() override {
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    shell::ResetUserModuleGlobals();
    // The index number is reached without a window, so it outlives each one. Without this, a
    // search order chosen in one test, such as by date, could carry over into the next.
    TQuenzInfoForm::CurrentIndexNumber() = 0;
    OperationFixture::TearDown();
  }
  // Runs Form shown; Work runs on it once it is shown.
  template <class Form>
  void RunShown(Form& form, const std::function<void(Form&)>& Work) {
    // Guards against a window that never shows: the checks in Work would then not run at all and
    // the test would pass without having tested anything. An ASSERT inside Work leaves only Work,
    // so the window is still closed with mrCancel.
    bool ran = false;
    ui::testing::AnswerNextModal([&](QWidget&) {
      ran = true;
      Work(form);
      return ui::mrCancel;
    });
    form.RunInquiry(nullptr, true, "", "");
    EXPECT_TRUE(ran);
  }
  // The documents of the listed rows.
  static std::vector<std::string> Documents(const TQuenzInfoOperacionesForm& f) {
    std::vector<std::string> out;
    // RowKeys and OperationRows run parallel to the list's rows. A row with an empty key holds no
    // document and is skipped, here and in the other helpers that walk the rows.
    for (int i = 0; i < f.ListItems->count(); ++i)
      if (!f.RowKeys[i].empty()) out.push_back(f.OperationRows[i].Document);
    return out;
  }
  // What a cursor finds on the header table for kind K and status S.
  std::vector<std::string> CursorDocuments(int K, int S) {
    auto t = Open("SOperacionInv.DAT", "FTI_KEYDOCUMENTO");
    // Equal low and high bounds on the index's first two fields keep every header of that kind and
    // status. The documents come out in index order, so comparing them with a window's rows checks
    // the order as well as the contents.
    t->SetRange({TVariant(K), TVariant(S)}, {TVariant(K), TVariant(S)});
    std::vector<std::string> out;
    for (t->First(); !t->Eof(); t->Next()) out.push_back(t->FieldByName("FTI_DOCUMENTO")->AsString());
    return out;
  }
  // Finds a menu entry by its tag, since position and text may vary. Gives null when there is
  // none; most callers trigger the result at once and so rely on the entry being there.
  static QAction* DetailItem(TQuenzInfoOperacionesForm& f, int Tag) {
    for (QAction* a : f.ToolMenu->actions())
      if (ui::TagOf(a) == Tag) return a;
    return nullptr;
  }
  // The chosen row clicked (it enables the delete button), then the
  // delete button, as a user does.
  static void ClickDelete(TQuenzInfoOperacionesForm& f) {
    // visualItemRect is in viewport coordinates, so the click has to go to the viewport and not to
    // the list itself. With no current row only the button is clicked.
    if (QListWidgetItem* row = f.ListItems->currentItem())
      QTest::mouseClick(f.ListItems->viewport(), Qt::LeftButton, Qt::NoModifier, f.ListItems->visualItemRect(row).center());
    QTest::mouseClick(f.DeleteButton(), Qt::LeftButton);
  }
  // Compares the bare document number, case included, and takes the first match. When nothing
  // matches, the failure is not fatal: the earlier selection stays and the caller goes on with it.
  static void SelectDocument(TQuenzInfoOperacionesForm& f, const std::string& Document) {
    for (int i = 0; i < f.ListItems->count(); ++i)
      if (!f.RowKeys[i].empty() && f.OperationRows[i].Document == Document) {
        f.ListItems->setCurrentRow(i);
        return;
      }
    ADD_FAILURE() << "no row " << Document;
  }
  // The title must match exactly, with its double or trailing spaces. The text comes back as the
  // window holds it, padding included, so callers trim it before comparing numbers. A missing
  // title gives a marker text that shows up plainly in the failed comparison.
  static std::string Cell(TQuenzInfoOperacionesForm& f, int Row, const QString& Title) {
    for (int c = 0; c < f.Titulos->Count(); ++c)
      if (f.Titulos->Text(c) == Title) return f.RowTexts[Row][c];
    return "<no column>";
  }
  static std::vector<QString> Titles(TQuenzInfoOperacionesForm& f) {
    std::vector<QString> out;
    for (int c = 0; c < f.Titulos->Count(); ++c) out.push_back(f.Titulos->Text(c));
    return out;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : ui::testing::ShownMessages()) out.push_back(m.Text.toStdString());
    return out;
  }
  // Call this before the window runs: it opens the warehouse table to tell whether there are
  // warehouses, and its origin and destination columns depend on that.
  void AddWarehouses() {
    auto t = Open("Sdepositos.DAT");
    t->AppendRecord({TVariant("1"), TVariant("Principal"), TVariant(true)});
    t->AppendRecord({TVariant("2"), TVariant("Tienda"), TVariant(true)});
  }
  // Prepares a sales window without running it, so a test can still change its fields. The kind
  // goes in twice, as the initial kind and as the only checked one; all three statuses can be
  // chosen, but only those in Checked start checked.
  ui::TFormPtr<TQuenzInfoOperacionesVentasForm> Sales(int Kind, TStatusItems Checked) {
    ui::TFormPtr<TQuenzInfoOperacionesVentasForm> f(ui::TForm::Create<TQuenzInfoOperacionesVentasForm>(nullptr));
    f->InitialKind = static_cast<std::uint8_t>(Kind);
    f->SharedDocuments = 1;
    f->CheckedKinds.set(Kind);
    f->EnabledStatuses = {true, true, true};
    f->CheckedStatuses = Checked;
    f->ShowDeleteButton = 1;
    return f;
  }

};

// The main list, lines, delete and void paths on a company reached locally
// and through a database server.
class OperationWindowsKindTest : public OperationWindowsTest,
                                 public ::testing::WithParamInterface<tarvel::testing::TSessionKind> {
 protected:
  // SetUp calls this, by which time the test's parameter is already set, so GetParam is valid.
  bool ThroughServer() const override { return GetParam() == tarvel::testing::TSessionKind::Remote; }
};

TEST_P(OperationWindowsKindTest, EachKindAndStatusListsWhatACursorFinds) {
  // The position in Checked is not the stored status: the first flag is pending, stored as 2, the
  // second processed, stored as 1, and the third in transit, stored as 4. So {false, false, true}
  // must list the headers with status 4.
  const struct {
    int Kind;
    TStatusItems Checked;
    int Status;
    const char* Caption;
  } cases[] = {
      {11, {false, true, false}, 1, "Información de Facturas  Procesadas"},
      {11, {true, false, false}, 2, "Información de Facturas  Pendientes"},
      {9, {false, true, false}, 1, "Información de Presupuestos  Procesadas"},
      {9, {false, false, true}, 4, "Información de Presupuestos  Tránsito"},
      {13, {false, false, true}, 4, "Información de Notas de Entrega  Tránsito"},
      {14, {false, false, true}, 4, "Información de Apartados  Tránsito"},
  };
  for (const auto& c : cases) {
    auto f = Sales(c.Kind, c.Checked);
    RunShown<TQuenzInfoOperacionesVentasForm>(*f, [&](TQuenzInfoOperacionesVentasForm& w) {
      EXPECT_EQ(w.windowTitle().toStdString(), c.Caption);
      EXPECT_EQ(w.SelectedKind(), c.Kind);
      EXPECT_EQ(Documents(w), CursorDocuments(c.Kind, c.Status)) << c.Caption;
      // Two empty lists would also be equal, so the demo data must hold at least one document for
      // each case.
      EXPECT_FALSE(Documents(w).empty()) << c.Caption;
    });
  }
}

TEST_P(OperationWindowsKindTest, SalesRowsShowTheSeriesTheNationalAmountAndTheirPayments) {
  auto f = Sales(11, {false, true, false});
  shell::SessionSettings().FlagMonedas = true;
  RunShown<TQuenzInfoOperacionesVentasForm>(*f, [&](TQuenzInfoOperacionesVentasForm& w) {
    ASSERT_EQ(Documents(w), (std::vector<std::string>{"00012", "00014"}));
    // The cell puts the series A in front of the number, while OperationRows keeps the bare 00012
    // that Documents and SelectDocument work with.
    EXPECT_EQ(Cell(w, 0, "Documento"), "A00012");
    // factor 4.5: a gross total of 10 shows as 45 in the national currency
    EXPECT_EQ(QString::fromStdString(Cell(w, 1, "Total Bruto")).trimmed().toStdString(), "10,00");
    // the first click warns, once
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);
    w.findChild<QAction*>("Menu_MonedaNacional")->trigger();
    EXPECT_EQ(QString::fromStdString(Cell(w, 1, "Total Bruto")).trimmed().toStdString(), "45,00");
    ASSERT_EQ(Messages().size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the message begins with this text, whatever follows it.
    EXPECT_EQ(Messages()[0].rfind("El costo de la transacción refleja el factor de cambio", 0), 0u);
    w.findChild<QAction*>("Menu_MonedaOriginal")->trigger();
    w.findChild<QAction*>("Menu_MonedaNacional")->trigger();
    // No answer was queued for the second switch to the national currency; the count staying at 1
    // shows that the warning did not come back.
    EXPECT_EQ(Messages().size(), 1u);
    w.findChild<QAction*>("Menu_MonedaOriginal")->trigger();
    // the payments of the first invoice: cash 100 and a cheque
    SelectDocument(w, "00012");
    // The payments open in a panel of the same window, not in a modal one, so no answer is queued.
    // While the panel is up the tool bar is disabled, and its own button closes it.
    DetailItem(w, 51)->trigger();
    ASSERT_EQ(w.PaymentList.size(), 2u);
    EXPECT_EQ(w.PaymentList[0], (TNodoLocalFPago{100, "Efectivo", shell::SessionSettings().NombreMoneda, 1, ""}));
    EXPECT_EQ(w.PaymentList[1].KindText, "Cheque");
    EXPECT_EQ(w.PaymentList[1].Detail, "555");
    EXPECT_TRUE(Find<QFrame>(w, "PanelPago")->isVisible());
    EXPECT_FALSE(Find<QToolBar>(w, "ToolBar1")->isEnabled());
    ui::testing::SaveWindowPicture(w, "InfoVentasPagos");
    Find<QPushButton>(w, "B_OkPago001")->click();
    EXPECT_FALSE(Find<QFrame>(w, "PanelPago")->isVisible());
    ui::testing::SaveWindowPicture(w, "InfoVentasFacturas");
  });
}

TEST_F(OperationWindowsTest, MenusOfKindsAndStatuses) {
  auto f = Sales(11, {true, false, false});
  RunShown<TQuenzInfoOperacionesVentasForm>(*f, [&](TQuenzInfoOperacionesVentasForm& w) {
    // pending: only the window's own kind
    for (auto [a, code] : w.KindItems()) EXPECT_EQ(a->isEnabled(), code == 11) << code;
    // processed: every allowed kind
    w.findChild<QAction*>("Menu_Procesadas")->trigger();
    for (auto [a, code] : w.KindItems()) EXPECT_TRUE(a->isEnabled()) << code;
    EXPECT_FALSE(Documents(w).empty());
    // the checked kind clicked again: nothing selected, nothing listed
    w.findChild<QAction*>("Title_Cargo")->trigger();
    EXPECT_EQ(w.windowTitle().toStdString(), "Información sin selección");
    EXPECT_TRUE(Documents(w).empty());
    // With shared documents the range starts with the kind, followed by the status. An empty
    // selection still sets a range, with 0 in the place of the missing value, and that range finds
    // no documents.
    EXPECT_EQ(w.LastRangeLow.at(0).AsInteger(), 0);
    // in transit: invoices and returns off, quotes checked
    w.findChild<QAction*>("Menu_Transito")->trigger();
    EXPECT_FALSE(w.findChild<QAction*>("Title_Cargo")->isEnabled());
    EXPECT_FALSE(w.findChild<QAction*>("Title_Descargo")->isEnabled());
    EXPECT_TRUE(w.findChild<QAction*>("Title_Transferencia")->isChecked());
    EXPECT_EQ(w.DeleteButton()->text(), "&Anular");
    EXPECT_EQ(ui::TagOf(w.DeleteButton()), 1);
  });
  // no status checked: the range is taken with status 0
  auto none = Sales(11, {false, false, false});
  RunShown<TQuenzInfoOperacionesVentasForm>(*none, [&](TQuenzInfoOperacionesVentasForm& w) {
    EXPECT_TRUE(Documents(w).empty());
    EXPECT_EQ(w.LastRangeLow.at(1).AsInteger(), 0);
  });
}

TEST_F(OperationWindowsTest, AUserWhoSeesOnlyHisDocumentsGetsTheShareIndex) {
  shell::SessionUser().UserCode = "7";
  // Without this permission, and with SharedDocuments left alone, the window limits itself to the
  // user's own documents.
  shell::UserModuleGlobals().Modulos[1].Basicas[0] = false;
  ui::TFormPtr<TQuenzInfoOperacionesForm> f(ui::TForm::Create<TQuenzInfoOperacionesForm>(nullptr));
  f->InitialKind = 1;
  f->CheckedKinds.set(1);
  f->CheckedStatuses = {false, true, false};
  RunShown<TQuenzInfoOperacionesForm>(*f, [&](TQuenzInfoOperacionesForm& w) {
    EXPECT_EQ(w.Table->IndexName(), "FTI_KEYDOCUMENTOSHARE");
    // In the share index the user code comes first, ahead of the kind and status. The text "7"
    // becomes the number 7 at both ends of the range, which leaves two of the four processed
    // transfers that the shared window lists.
    EXPECT_EQ(w.LastRangeLow.front().AsInteger(), 7);
    EXPECT_EQ(w.LastRangeHigh.front().AsInteger(), 7);
    EXPECT_EQ(Documents(w), (std::vector<std::string>{"f001", "F002"}));
    w.SetSharedMode(1);
    EXPECT_EQ(w.Table->IndexName(), "FTI_KEYDOCUMENTO");
  });
}

// The window of transfers over the documents shared by every user, those
// in process only.
ui::TFormPtr<TQuenzInfoOperacionesForm> SharedTransfersWindow() {
  ui::TFormPtr<TQuenzInfoOperacionesForm> f(ui::TForm::Create<TQuenzInfoOperacionesForm>(nullptr));
  f->InitialKind = 1;
  f->SharedDocuments = 1;
  f->CheckedKinds.set(1);
  f->CheckedStatuses = {false, true, false};
  return f;
}

TEST_F(OperationWindowsTest, DocumentAndDateSearches) {
  ui::TFormPtr<TQuenzInfoOperacionesForm> f = SharedTransfersWindow();
  RunShown<TQuenzInfoOperacionesForm>(*f, [&](TQuenzInfoOperacionesForm& w) {
    EXPECT_EQ(Documents(w), (std::vector<std::string>{"f001", "F002", "G001", "T0000001"}));
    Find<QComboBox>(w, "TextSearch")->setEditText(QStringLiteral("f001"));
    testing::PressSearchEnter(w);
    // The upper bound is the letter after the first one typed: f001 gives G, so the range runs
    // from f001 up to G. F002 falls inside it because the order ignores case, while G001 sorts
    // after the bare G and stays out.
    EXPECT_EQ(w.LastRangeHigh.back().AsString(), "G");
    EXPECT_EQ(Documents(w), (std::vector<std::string>{"f001", "F002"}));
    // by date: from the day typed to 31 December 6000
    QAction* byDate = nullptr;
    for (QAction* a : w.MenuButtom->actions())
      if (a->property("tag").toInt() == 2) byDate = a;
    ASSERT_NE(byDate, nullptr);
    byDate->trigger();
    Find<QComboBox>(w, "TextSearch")->setEditText(QStringLiteral("22/03/2010"));
    testing::PressSearchEnter(w);
    EXPECT_EQ(Documents(w), (std::vector<std::string>{"G001"}));
    // A text that is not a date leaves the list as the last valid search made it, so G001 is still
    // there.
    Find<QComboBox>(w, "TextSearch")->setEditText(QStringLiteral("abc"));
    testing::PressSearchEnter(w);
    EXPECT_EQ(Documents(w), (std::vector<std::string>{"G001"}));
    ui::testing::SaveWindowPicture(w, "InfoOperacionesTransferencias");
  });
}

TEST_P(OperationWindowsKindTest, TheLinesOfADocument) {
  AddWarehouses();
  ui::TFormPtr<TQuenzInfoOperacionesForm> f = SharedTransfersWindow();
  RunShown<TQuenzInfoOperacionesForm>(*f, [&](TQuenzInfoOperacionesForm& w) {
    SelectDocument(w, "T0000001");
    ui::testing::AnswerNextModal([&](QWidget& window) {
      // The cast to a reference throws if the modal window is of another class, so a different
      // dialog cannot pass for the lines window.
      auto& lines = dynamic_cast<TQuenzInfoItemsForm&>(window);
      EXPECT_EQ(lines.WindowTitle, "Detalle de Documento T0000001");
      EXPECT_EQ(lines.ListItems->count(), 2);
      const auto titles = Titles(lines);
      EXPECT_NE(std::find(titles.begin(), titles.end(), QStringLiteral("Depositos  Origen")), titles.end());
      EXPECT_NE(std::find(titles.begin(), titles.end(), QStringLiteral("Depositos  Destino")), titles.end());
      ui::testing::SaveWindowPicture(lines, "InfoItemsTransferencia");
      return ui::mrCancel;
    });
    DetailItem(w, 50)->trigger();
  });
  // an adjustment of quantity 0 costs 0 a unit
  ui::TFormPtr<TQuenzInfoOperacionesForm> g(ui::TForm::Create<TQuenzInfoOperacionesForm>(nullptr));
  g->InitialKind = 4;
  g->SharedDocuments = 1;
  g->CheckedKinds.set(4);
  g->CheckedStatuses = {false, true, false};
  RunShown<TQuenzInfoOperacionesForm>(*g, [&](TQuenzInfoOperacionesForm& w) {
    SelectDocument(w, "A0000001");
    ui::testing::AnswerNextModal([&](QWidget& window) {
      auto& lines = dynamic_cast<TQuenzInfoItemsForm&>(window);
      EXPECT_EQ(QString::fromStdString(Cell(lines, 0, "Costo Unitario")).trimmed(), "0,00");
      EXPECT_EQ(QString::fromStdString(Cell(lines, 1, "Costo Unitario")).trimmed(), "25,00");
      return ui::mrCancel;
    });
    DetailItem(w, 50)->trigger();
  });
}

TEST_P(OperationWindowsKindTest, DeletingAPendingDocumentShowsItsProgressForMoreThanFiveLines) {
  // Panel tells whether the progress is expected to show: D0000001 has more than five lines,
  // T0000002 does not.
  const struct {
    int Kind;
    const char* Document;
    bool Panel;
  } cases[] = {{3, "D0000001", true}, {1, "T0000002", false}};
  for (const auto& c : cases) {
    ui::TFormPtr<TQuenzInfoOperacionesForm> f(ui::TForm::Create<TQuenzInfoOperacionesForm>(nullptr));
    f->InitialKind = static_cast<std::uint8_t>(c.Kind);
    f->SharedDocuments = 1;
    f->CheckedKinds.set(c.Kind);
    f->CheckedStatuses = {true, false, false};
    f->ShowDeleteButton = 1;
    RunShown<TQuenzInfoOperacionesForm>(*f, [&](TQuenzInfoOperacionesForm& w) {
      EXPECT_TRUE(w.DeleteButton()->isVisible());
      SelectDocument(w, c.Document);
      // Answers the question asked before deleting. It has to be queued first, because the click
      // does not return until the question is closed.
      ui::testing::AnswerNextModal(ui::mrYes);
      ClickDelete(w);
      EXPECT_EQ(w.LongMoveShown, c.Panel) << c.Document;
      EXPECT_TRUE(Documents(w).empty()) << c.Document;
    });
  }
  // The message log is cleared only in SetUp, so it covers both cases: at most one message for
  // each deletion.
  EXPECT_TRUE(Messages().size() <= 2u);
}

// What the parts of a line handed the item-list window.
struct TPartLinesHanded {
  std::vector<std::string> Calls;
  shell::TItemListSettings Settings;
  std::vector<shell::TPartLine> Lines;
  bool SwitchWhenMade = true;
};
TPartLinesHanded& PartLinesHanded() {
  // One record for the whole process, made on first use. A test has to assign a fresh one before
  // it starts, or it would also see the calls of an earlier run.
  static TPartLinesHanded handed;
  return handed;
}
// Test double registered in place of the item-list window. It shows nothing of its own and only
// notes which calls arrive, in what order and with what data.
class TPartLinesWindow : public ui::TForm, public shell::IItemListWindow {
 public:
  explicit TPartLinesWindow(QWidget* Owner) : ui::TForm(Owner) {
    // Read in the constructor because the caller changes the switch only while the window is being
    // made; later it would already be back on.
    PartLinesHanded().SwitchWhenMade = shell::EFormGlobals().KeyBindingSwitch;
  }
  void Configure(const shell::TItemListSettings& S) override {
    PartLinesHanded().Settings = S;
    PartLinesHanded().Calls.push_back("Configure");
  }
  void LoadSustitutos(TTarvelTable&) override { PartLinesHanded().Calls.push_back("LoadSustitutos"); }
  void LoadParts() override { PartLinesHanded().Calls.push_back("LoadParts"); }
  void LoadPartLines(const std::vector<shell::TPartLine>& Lines) override {
    PartLinesHanded().Lines = Lines;
    PartLinesHanded().Calls.push_back("LoadPartLines");
  }
  int FilledRowCount() const override { return static_cast<int>(PartLinesHanded().Lines.size()); }
  void ApplyWindowKeyBindings() override { PartLinesHanded().Calls.push_back("Keys"); }
};

TEST_F(OperationWindowsTest, ThePartsOfACompoundLineGoToTheItemListWindow) {
  shell::DataSettings().CompuestosActivos = true;
  PartLinesHanded() = TPartLinesHanded();
  shell::RegisterWindow(shell::kItemListClass,
                        [](QWidget* Owner) { return ui::TForm::Create<TPartLinesWindow>(Owner); });
  auto f = Sales(13, {false, false, true});
  RunShown<TQuenzInfoOperacionesVentasForm>(*f, [&](TQuenzInfoOperacionesVentasForm& w) {
    SelectDocument(w, "NE000001");
    ui::testing::AnswerNextModal([&](QWidget& window) {
      auto& lines = dynamic_cast<TQuenzInfoItemsForm&>(window);
      QAction* parts = DetailItem(lines, 60);
      // ASSERT_NE cannot be used here: it returns without a value, and this callback must return a
      // modal result. Hence the soft check followed by an explicit way out.
      EXPECT_NE(parts, nullptr);
      if (!parts) return ui::mrCancel;
      // In the lines window the item code of a row is found in Responsible. The row of the
      // compound must be the current one before the parts entry is triggered.
      for (int i = 0; i < lines.ListItems->count(); ++i)
        if (!lines.RowKeys[i].empty() && lines.OperationRows[i].Responsible == "KIT01") lines.ListItems->setCurrentRow(i);
      bool shown = false;
      ui::testing::AnswerNextModal([&](QWidget& parts) {
        shown = dynamic_cast<TPartLinesWindow*>(&parts) != nullptr;
        return ui::mrCancel;
      });
      parts->trigger();
      EXPECT_TRUE(shown);
      return ui::mrCancel;
    });
    DetailItem(w, 50)->trigger();
  });
  // Taken out before the checks, so that a failed ASSERT below cannot leave this factory
  // registered for later tests.
  shell::RegisterWindow(shell::kItemListClass, nullptr);
  const TPartLinesHanded& h = PartLinesHanded();
  // The whole sequence is compared, so a call to LoadParts or LoadSustitutos, a repeated call or
  // another order fails the test.
  EXPECT_EQ(h.Calls, (std::vector<std::string>{"Configure", "LoadPartLines", "Keys"}));
  EXPECT_EQ(h.Settings.Caption, "Partes del compuesto.");
  EXPECT_TRUE(h.Settings.SoloCantidades);
  EXPECT_FALSE(h.SwitchWhenMade);
  EXPECT_TRUE(shell::EFormGlobals().KeyBindingSwitch);
  // the compound's two parts, 1 and 4 to a unit, in their order
  ASSERT_EQ(h.Lines.size(), 2u);
  EXPECT_EQ(h.Lines[0].Code, "PARTE1");
  // Quantities are handed over as whole numbers scaled by 10000, so 1 unit is 10000 and 4 units
  // are 40000.
  EXPECT_EQ(h.Lines[0].Quantity, 1 * 10000);
  EXPECT_EQ(h.Lines[1].Code, "PARTE2");
  EXPECT_EQ(h.Lines[1].Quantity, 4 * 10000);
}

TEST_P(OperationWindowsKindTest, TheItemCountShowsAsANumber) {
  // one header of many items
  {
    auto t = Open("SOperacionInv.DAT", "FTI_KEYDOCUMENTO");
    t->SetRange({TVariant(1), TVariant(kStatusProcessed)}, {TVariant(1), TVariant(kStatusProcessed)});
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName("FTI_DOCUMENTO")->AsString() == "T0000001") {
        t->Edit();
        t->FieldByName("FTI_TOTALITEMS")->SetAsInteger(1234);
        t->Post();
      }
  }
  // Builds the expected text of each count straight from the table: nothing for a null field,
  // "1.234" for the edited header and plain digits for the rest. The plain digits hold only while
  // the other counts stay below 1000, where no thousands separator is needed.
  const auto counts = [this](int Kind) {
    std::map<std::string, std::string> out;
    auto t = Open("SOperacionInv.DAT");
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName("FTI_TIPO")->AsInteger() == Kind) {
        data::TField* items = t->FieldByName("FTI_TOTALITEMS");
        const int n = items->AsInteger();
        out[t->FieldByName("FTI_DOCUMENTO")->AsString()] =
            items->IsNull() ? std::string() : n == 1234 ? "1.234" : std::to_string(n);
      }
    return out;
  };
  const auto check = [](TQuenzInfoOperacionesForm& w, const std::map<std::string, std::string>& Counts) {
    int rows = 0;
    for (int i = 0; i < w.ListItems->count(); ++i) {
      if (w.RowKeys[i].empty()) continue;
      ++rows;
      const std::string& document = w.OperationRows[i].Document;
      SCOPED_TRACE(document);
      ASSERT_EQ(Counts.count(document), 1u);
      EXPECT_EQ(QString::fromStdString(Cell(w, i, "No. Items")).trimmed().toStdString(), Counts.at(document));
    }
    // Without listed rows the loop would check nothing and still pass.
    EXPECT_GT(rows, 0);
  };
  ui::TFormPtr<TQuenzInfoOperacionesForm> f = SharedTransfersWindow();
  const auto transfers = counts(1);
  // Makes sure that the edit above found its header, so the grouped number really is among the
  // rows compared.
  EXPECT_EQ(transfers.at("T0000001"), "1.234");
  RunShown<TQuenzInfoOperacionesForm>(*f, [&](TQuenzInfoOperacionesForm& w) { check(w, transfers); });
  auto sales = Sales(11, {false, true, false});
  const auto invoices = counts(11);
  RunShown<TQuenzInfoOperacionesVentasForm>(*sales, [&](TQuenzInfoOperacionesVentasForm& w) { check(w, invoices); });
}

TEST_P(OperationWindowsKindTest, LookUpColumnsOverIntegerFieldsShowTheirNames) {
  // the warehouse and the user of a header are integers, their tables'
  // codes a text and an automatic number
  AddWarehouses();
  ui::TFormPtr<TQuenzInfoOperacionesForm> f = SharedTransfersWindow();
  RunShown<TQuenzInfoOperacionesForm>(*f, [&](TQuenzInfoOperacionesForm& w) {
    SelectDocument(w, "T0000001");
    const int row = w.ListItems->currentRow();
    auto trimmed = [](const std::string& Text) { return QString::fromStdString(Text).trimmed().toStdString(); };
    EXPECT_EQ(trimmed(Cell(w, row, "Depositos  Origen")), "Principal");
    // The column title is "Usuario" followed by 18 spaces, and Cell finds a column only by its
    // exact title.
    EXPECT_EQ(trimmed(Cell(w, row, QString::fromStdString("Usuario" + std::string(18, ' ')))),
              shell::DemoUserName());
    // scrolled to the warehouse column
    int left = 0;
    // Adds up the widths of the columns in front of the warehouse one, which gives the scroll
    // position that brings it to the left edge.
    for (int c = 0; c < w.Titulos->Count() && w.Titulos->Text(c) != QStringLiteral("Depositos  Origen"); ++c)
      left += w.Titulos->Width(c);
    Find<ui::TScrollBox>(w, "ScrollBoxTitle")->horizontalScrollBar()->setValue(left);
    ui::testing::SaveWindowPicture(w, "InfoOperacionesDepositosUsuarios");
  });
}

// Every table the window keeps open serves one of its look-up columns: the
// table opened to tell whether there are warehouses is the first warehouse
// column's own, the second column has one of its own, and the run's end
// closes them all.
TEST_F(OperationWindowsTest, EachOpenTableOfTheWindowServesALookUpColumn) {
  AddWarehouses();
  ui::TFormPtr<TQuenzInfoOperacionesForm> f = SharedTransfersWindow();
  RunShown<TQuenzInfoOperacionesForm>(*f, [&](TQuenzInfoOperacionesForm& w) {
    // The set holds table objects and the vector their names. Two columns read Sdepositos.DAT, so
    // that name appears twice, while three distinct pointers show that no two columns share a
    // table.
    std::set<data::TDataSet*> tables;
    std::vector<std::string> names;
    for (auto* combo : w.findChildren<ui::TwwDBLookupCombo*>()) {
      auto* table = dynamic_cast<TTarvelTable*>(combo->LookupTable());
      ASSERT_NE(table, nullptr);
      EXPECT_TRUE(table->Active());
      tables.insert(table);
      names.push_back(table->TableName());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Sdepositos.DAT", "Sdepositos.DAT", "Susuarios.DAT"}));
    EXPECT_EQ(tables.size(), 3u);
    EXPECT_EQ(w.OpenOwnedTables(), 3);
  });
  EXPECT_EQ(f->OpenOwnedTables(), 0);
}

TEST_F(OperationWindowsTest, ADocumentProcessedMeanwhileGivesMessage44) {
  ui::TFormPtr<TQuenzInfoOperacionesForm> f(ui::TForm::Create<TQuenzInfoOperacionesForm>(nullptr));
  f->InitialKind = 1;
  f->SharedDocuments = 1;
  f->CheckedKinds.set(1);
  f->CheckedStatuses = {true, false, false};
  f->ShowDeleteButton = 1;
  RunShown<TQuenzInfoOperacionesForm>(*f, [&](TQuenzInfoOperacionesForm& w) {
    SelectDocument(w, "T0000002");
    {
      // The status changes behind the window's back, after its list was read and the row chosen,
      // so the window still takes the document for a pending one.
      auto other = OpenOther("SOperacionInv.DAT");
      ASSERT_TRUE(other->FindKey({TVariant(DemoDocumentNumber("T0000002"))}));
      other->Edit();
      other->FieldByName("FTI_STATUS")->SetAsInteger(kStatusProcessed);
      other->Post();
    }
    // The answers are used in the order they were queued: Yes to the question about deleting, then
    // OK to the message that refuses it.
    ui::testing::AnswerNextModal(ui::mrYes);
    ui::testing::AnswerNextModal(ui::mrOk);
    ClickDelete(w);
    EXPECT_EQ(Messages().back(),
              "El registro fue modificado por otro usuario, la actualización no puede ser ejecutada.");
    EXPECT_TRUE(Documents(w).empty());
  });
  // The four processed transfers of the demo data plus T0000002, which shows that the refused
  // deletion left the header in place.
  EXPECT_EQ(CursorDocuments(1, kStatusProcessed).size(), 5u);
}

TEST_P(OperationWindowsKindTest, VoidingADeliveryNoteFromTheWindow) {
  auto f = Sales(13, {false, false, true});
  RunShown<TQuenzInfoOperacionesVentasForm>(*f, [&](TQuenzInfoOperacionesVentasForm& w) {
    SelectDocument(w, "NE000001");
    ASSERT_EQ(w.DeleteButton()->text(), "&Anular");
    ui::testing::SaveWindowPicture(w, "InfoVentasTransito");
    ui::testing::AnswerNextModal(ui::mrYes);
    ClickDelete(w);
    EXPECT_TRUE(Documents(w).empty());
  });
  EXPECT_EQ(CursorDocuments(13, kStatusVoided), std::vector<std::string>{"NE000001"});
  // 2 units of 6 back in stock
  auto fixed = Open("SFixed.DAT");
  // The note returns 2 x 6 = 12 pieces, so 112 means a stock of 100 before the voiding.
  ASSERT_TRUE(fixed->FindKey({TVariant("B"), TVariant("ITEM01")}));
  EXPECT_EQ(fixed->FieldByName("FX_EXISTENCIA")->AsFloat(), 112);
}

TEST_F(OperationWindowsTest, ALongMoveShowsItsProgressAndAKeyAsksToStop) {
  {
    // In one transaction: a commit per document would take most of the
    // test's time.
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("LongMoveDocuments");
    database.SetDirectory(Base() + shell::FolderSettings().DirectorioDatos);
    database.Open();
    TTarvelTable documents(nullptr);
    documents.SetDatabaseName("LongMoveDocuments");
    documents.SetTableName("SOperacionInv.DAT");
    documents.Open();
    TTarvelTable* t = &documents;
    database.StartTransaction();
    for (int i = 0; i < 5000; ++i) {
      t->Append();
      t->FieldByName("FTI_TIPO")->SetAsInteger(2);
      t->FieldByName("FTI_STATUS")->SetAsInteger(1);
      t->FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      char doc[16];
      // Numbers padded with zeros sort as text in the order they were made: 42 gives X0000042. The
      // eight characters and the closing zero fit in the buffer.
      std::snprintf(doc, sizeof doc, "X%07d", i);
      t->FieldByName("FTI_DOCUMENTO")->SetAsString(doc);
      t->Post();
    }
    database.Commit();
    documents.Close();
  }
  ui::TFormPtr<TQuenzInfoOperacionesForm> f(ui::TForm::Create<TQuenzInfoOperacionesForm>(nullptr));
  f->InitialKind = 2;
  f->SharedDocuments = 1;
  f->CheckedKinds.set(2);
  f->CheckedStatuses = {false, true, false};
  RunShown<TQuenzInfoOperacionesForm>(*f, [&](TQuenzInfoOperacionesForm& w) {
    w.ListItems->setFocus();
    const std::string first = w.OperationRows[0].Document;
    // a key waiting for the window asks "Cancelar Operación ?"; No goes on
    QCoreApplication::postEvent(w.ListItems, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrNo);
    w.MoveTo(0, 5000);
    EXPECT_TRUE(w.LongMoveShown);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cancelar Operación ?"});
    // The bar's range is the distance asked for, here 5000 rows.
    EXPECT_EQ(Find<QProgressBar>(w, "ProgressBar1")->maximum(), 5000);
    EXPECT_FALSE(Find<QFrame>(w, "PanelProgress")->isVisible());
    // Once the move is over the window's keys still work: Home goes back
    // to the first document.
    ASSERT_NE(w.OperationRows[0].Document, first);
    w.ListItems->setFocus();
    QTest::keyClick(w.ListItems, Qt::Key_Home);
    EXPECT_EQ(w.OperationRows[0].Document, first);
  });
}

// Runs each TEST_P of the fixture once for every session kind, with the kind in the test's name.
// The TEST_F tests belong to the base fixture and are not repeated.
INSTANTIATE_TEST_SUITE_P(Kinds, OperationWindowsKindTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

}  // namespace
}  // namespace tarvel::records
