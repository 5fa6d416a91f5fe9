// The item side's information windows on the demo company: the items
// window's computed columns and detail actions, the purchases view, the
// layout editor and its INFOVENTA files, the warehouses, the categories
// with their summed statistics and the items of a category. The windows of
// later subsystems they open are recording fakes.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <algorithm>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTabWidget>

#include "app/records/core/ItemColumns.h"
#include "app/records/ui/QuenzConfigInfoForm.h"
#include "app/records/ui/QuenzInfoCategoriaForm.h"
#include "app/records/ui/QuenzInfoDepositosForm.h"
#include "app/records/ui/QuenzInfoInventarioForm.h"
#include "app/records/ui/ListWindow_testutil.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DemoInventory.h"
#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/CostWindows.h"
#include "app/shell/ui/InventoryReportWindows.h"
#include "app/shell/ui/ItemListWindows.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/SerialWindows.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::records::item_windows_test {
namespace {

using ui::testing::Find;

using testing::HandedOver;
using Strings = std::vector<std::string>;

// What the fakes were given, kept outside them because the windows are freed before a test looks.
// StockCosts and StockLots may point to freed windows by then: compare them with null, but do not
// follow them.
struct TItemHanded {
  Strings Calls;
  shell::TStockSettings Stock;
  const shell::IItemCostsWindow* StockCosts = nullptr;
  const shell::ILotCostsWindow* StockLots = nullptr;
  bool CostsHadParts = false;
};
// One record shared by the fakes and the tests. SetUp renews it whole, while a test that clears
// Calls leaves Stock and the two pointers as the last stock window set them.
TItemHanded& H() {
  static TItemHanded h;
  return h;
}
// Calls from different windows go into one list, so a test also checks the order between windows,
// such as a costs window being freed before the parts list it was given.
void Call(const std::string& Text) { H().Calls.push_back(Text); }

// The destructor writes to the list as well, which lets a test see when the prepared window is
// freed and not just that it was used.
class TFakeCosts : public ui::TForm, public shell::IItemCostsWindow {
 public:
  using ui::TForm::TForm;
  void LoadCostos(TTarvelTable*, const std::uint8_t* r) override { Call("Costos " + shell::GetCodigo(r)); }
  void SetItemCosts(const shell::TItemCostsSettings& s) override {
    H().CostsHadParts = s.Parts != nullptr;
    Call("CostsCaption " + s.Caption);
  }
  shell::Currency CostoPromedioValue() const override { return 0; }
  ~TFakeCosts() override { Call("CostsFreed"); }
};
// Stands in for the lot costs that are prepared ahead of the stock window. Its ListedLots is empty
// and GetLotCostAndPrice leaves its arguments as they were, so the tests can check the handing
// over but no lot figures.
class TFakeLots : public ui::TForm, public shell::ILotCostsWindow {
 public:
  using ui::TForm::TForm;
  void LoadLotes(const std::uint8_t*, TTarvelTable*, double, const std::string& c, TTarvelTable&) override {
    Call("Lotes " + c);
  }
  void SetLotCosts(const shell::TLotCostsSettings& s) override { Call(std::string("LotsReadOnly ") + (s.ReadOnly ? "1" : "0")); }
  std::vector<shell::TListedLot> ListedLots() const override { return {}; }
  void GetLotCostAndPrice(const std::string&, std::int32_t, shell::Currency&, shell::Currency&) const override {}
  ~TFakeLots() override { Call("LotsFreed"); }
};
// Serves both the parts list and the substitutes list, told apart by the mode and the load call
// recorded. "Configure 1 KIT001|" is mode 1, main code KIT001 and an empty caption; the
// substitutes give mode 0, no code and a caption.
class TFakeParts : public ui::TForm, public shell::IItemListWindow {
 public:
  using ui::TForm::TForm;
  // FilledRowCount answers 1, so the prepared list counts as having a part.
  int Rows = 1;
  void Configure(const shell::TItemListSettings& s) override {
    Call("Configure " + std::to_string(s.Modo) + " " + s.CodigoPrincipal + "|" + s.Caption);
  }
  void LoadSustitutos(TTarvelTable& t) override { Call("Sustitutos " + t.FieldByName("FI_CODIGO")->AsString()); }
  // The help context is read at the moment of loading, so the expected "LoadParts 14250" also
  // shows that it was set before the parts were loaded.
  void LoadParts() override { Call("LoadParts " + std::to_string(HelpContext())); }
  void LoadPartLines(const std::vector<shell::TPartLine>&) override {}
  int FilledRowCount() const override { return Rows; }
  void ApplyWindowKeyBindings() override {}
  ~TFakeParts() override { Call("PartsFreed"); }
};
class TFakeStock : public ui::TForm, public shell::IStockWindow {
 public:
  using ui::TForm::TForm;
  void SetStock(const shell::TStockSettings& s) override {
    // A copy, since the tests read the height and the axes after the window has closed.
    H().Stock = s;
    Call("Stock " + s.Caption);
  }
  // Both pointers are overwritten at each call, so a null in one of them belongs to the latest
  // stock window and is not left from an earlier run.
  void SetPreparedWindows(const shell::IItemCostsWindow* c, const shell::ILotCostsWindow* l) override {
    H().StockCosts = c;
    H().StockLots = l;
  }
};
// Each setter leaves its own entry, so the expected lists fix the order too: the report is created
// first, then the item or category is set, and the opened-from-list mark comes last.
class TFakeInvReport : public ui::TForm, public shell::IInventoryReportSelection {
 public:
  using ui::TForm::TForm;
  void CreateReporte(int g) override { Call("Report " + std::to_string(g)); }
  void SetItemCode(const std::string& c) override { Call("Item " + c); }
  void SetCategoryCode(const std::string& c) override { Call("Category " + c); }
  void SetWarehouse(const std::string& d, const std::string& c) override { Call("Warehouse " + d + " " + c); }
  void SetOpenedFromList(bool f) override { Call(std::string("FromList ") + (f ? "1" : "0")); }
};
class TFakeCatReport : public ui::TForm, public shell::ICategoryReportSelection {
 public:
  using ui::TForm::TForm;
  void SetOpenedFromList(bool f) override { Call(std::string("CatFromList ") + (f ? "1" : "0")); }
};
// LoadMatriz records the window title along with the category, so the caption has to be in place
// before the matrix is loaded.
class TFakeMatrix : public ui::TForm, public shell::IMatrixWindow {
 public:
  using ui::TForm::TForm;
  void SetReadOnly(bool r) override { Call(std::string("MatrixReadOnly ") + (r ? "1" : "0")); }
  void LoadMatriz(TTarvelTable& t) override { Call("Matriz " + t.FieldByName("FD_CODIGO")->AsString() + " " + windowTitle().toStdString()); }
};
class TFakeProfit : public ui::TForm, public shell::IProfitDiscount {
 public:
  using ui::TForm::TForm;
  void SetReadOnly(bool r) override { Call(std::string("ProfitReadOnly ") + (r ? "1" : "0")); }
  void LoadPorcentajes(TTarvelTable* t) override { Call("Porcentajes " + t->FieldByName("FD_CODIGO")->AsString()); }
};
// A category's commissions, with the overdue documents' table beside them.
class TFakeOverdue : public ui::TForm, public shell::ICommissionTable {
 public:
  using ui::TForm::TForm;
  // "|whole" is added when the day ranges are whole numbers; the categories' expected text has no
  // such ending, which checks that they leave WholeRanges false.
  void SetPresentation(const shell::TRangeTablePresentation& p) override {
    Call("Presentation " + p.TabCaption + "|" + p.HeaderSection3 + (p.WholeRanges ? "|whole" : ""));
  }
  // Neither this call nor LoadTabla is in the categories' expected list, so opening the
  // commissions must leave both to the commissions window; a call to either here would fail the
  // test.
  void SetReadOnly(bool r) override { Call(std::string("TableReadOnly ") + (r ? "1" : "0")); }
  void LoadTabla(TTarvelTable*, const std::string& f) override { Call("Tabla " + f); }
};
// Caption and help context are set after loading, so they are recorded in the destructor, when
// they have their final values.
class TFakeCommissions : public ui::TForm, public shell::ICategoryCommissions {
 public:
  using ui::TForm::TForm;
  void SetReadOnly(bool r) override { Call(std::string("CommReadOnly ") + (r ? "1" : "0")); }
  void LoadComisiones(TTarvelTable* t, const std::string& p) override {
    // Looked up during the load on purpose: the overdue table's caption appears in the entry only
    // if that table was published and captioned before LoadComisiones was called.
    const QPointer<ui::TForm>& overdue = shell::ComisionesVencidasForm();
    Call("Comisiones " + p + " " + t->FieldByName("FD_CODIGO")->AsString() +
         (overdue ? " | " + overdue->windowTitle().toStdString() : ""));
  }
  void ShowSalesPage(bool s) override { Call(std::string("Sales ") + (s ? "1" : "0")); }
  ~TFakeCommissions() override { Call("Shown " + windowTitle().toStdString() + " " + std::to_string(HelpContext())); }
};
class TFakeUnique : public ui::TForm, public shell::IUniqueCodesWindow {
 public:
  using ui::TForm::TForm;
  // " source" is added when a table was handed over, so "Unique MAT001 2 source" checks the item,
  // its kind and the presence of the table in one text.
  void SetUniqueCodesItem(const shell::TUniqueCodesItem& i) override {
    Call("Unique " + i.Codigo + " " + std::to_string(i.Kind) + (i.SourceTable ? " source" : ""));
  }
};
class TFakeOffers : public ui::TForm, public shell::IOffersWindow {
 public:
  using ui::TForm::TForm;
  void SetItem(const shell::TOffersItem& i) override { Call("Offers " + i.Caption); }
  void LoadOfertas(const std::string& c) override { Call("LoadOfertas " + c); }
};

// Registers a maker that creates a T for the owner it is given. The lambda captures nothing, so it
// stays valid for as long as it is registered.
template <class T>
void Register(const char* Name) {
  shell::RegisterWindow(Name, [](QWidget* owner) { return ui::TForm::Create<T>(owner); });
}
// Must name each class that SetUp registers: TearDown goes by this list, and a class left out
// would keep its fake registered for the tests that follow.
const char* const kFakes[] = {shell::kCostsWindowClass,     shell::kLotCostsWindowClass, shell::kItemListClass,
                              shell::kStockWindowClass,     shell::kInventoryReportsClass, shell::kCategoryReportsClass,
                              shell::kMatrixWindowClass,    shell::kProfitDiscountClass, shell::kUniqueCodesClass,
                              shell::kOffersClass,          shell::kCommissionTableClass, shell::kCategoryCommissionsClass};

// Registers the fakes in place of the later windows and points the metrics folder into the test's
// own company, so that layout files written by one test do not reach another.
class ItemWindowsTest : public testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    H() = TItemHanded();
    Register<TFakeCosts>(shell::kCostsWindowClass);
    Register<TFakeLots>(shell::kLotCostsWindowClass);
    Register<TFakeParts>(shell::kItemListClass);
    Register<TFakeStock>(shell::kStockWindowClass);
    Register<TFakeInvReport>(shell::kInventoryReportsClass);
    Register<TFakeCatReport>(shell::kCategoryReportsClass);
    Register<TFakeMatrix>(shell::kMatrixWindowClass);
    Register<TFakeProfit>(shell::kProfitDiscountClass);
    Register<TFakeUnique>(shell::kUniqueCodesClass);
    Register<TFakeOffers>(shell::kOffersClass);
    Register<TFakeOverdue>(shell::kCommissionTableClass);
    Register<TFakeCommissions>(shell::kCategoryCommissionsClass);
    // The path text ends in a backslash because file names are appended to it directly; the folder
    // itself is created from the same path without it.
    Metrics = Base() + "/Metrics\\";
    os::CreateFolder(os::NativePathFromUtf8(Base() + "/Metrics"));
    // Kept for TearDown, since the folder settings are shared by the whole program.
    SavedMetrics = shell::FolderSettings().DirectorioMetrics;
    shell::FolderSettings().DirectorioMetrics = Metrics;
    // An empty text makes the next items window read the layout files. Tests that want a fixed
    // layout set the text before they create the window.
    shell::InfoVentaLayout().clear();
  }
  // Undoes what outlives a test in the process: the registered makers, the layout text, the
  // metrics folder and the index number the information windows share. This comes before the base
  // TearDown removes the company.
  void TearDown() override {
    for (const char* name : kFakes) shell::RegisterWindow(name, nullptr);
    shell::InfoVentaLayout().clear();
    shell::FolderSettings().DirectorioMetrics = SavedMetrics;
    TQuenzInfoForm::CurrentIndexNumber() = 0;
    ServicesFixture::TearDown();
  }

  // Runs Work while F is shown as a modal window, then cancels it. The handler may hold references
  // to locals because RunInquiry returns after the window has closed.
  template <class Form>
  void RunShown(Form& F, const std::function<void(Form&)>& Work, const std::string& Suffix = "") {
    bool ran = false;
    ui::testing::AnswerNextModal([&](QWidget&) {
      ran = true;
      Work(F);
      return ui::mrCancel;
    });
    F.RunInquiry(&F, true, Suffix, "");
    // Without this check a window that never opened would skip Work, and the test would pass with
    // none of its expectations tried.
    EXPECT_TRUE(ran);
  }
  // Rows with an empty key stand for no record and are left out, so the result can be compared
  // with a plain list of codes.
  static Strings Keys(TQuenzInfoForm& F) {
    Strings keys;
    for (const std::string& k : F.RowKeys)
      if (!k.empty()) keys.push_back(k);
    return keys;
  }
  // A missing key fails the test but still gives row 0, so that the caller can go on with an
  // index; the list must therefore have at least one row.
  static int Row(TQuenzInfoForm& F, const std::string& Key) {
    for (int i = 0; i < static_cast<int>(F.RowKeys.size()); ++i)
      if (F.RowKeys[i] == Key) return i;
    ADD_FAILURE() << "no row " << Key;
    return 0;
  }
  static void Search(TQuenzInfoForm& F, const QString& Text) { testing::SearchByEnter(F, Text); }
  // A row's cell, leading blanks off, the decimal separator as '.'.
  static std::string Cell(TQuenzInfoForm& F, const std::string& Key, int Column) {
    std::string t = F.RowTexts[Row(F, Key)][Column];
    const auto b = t.find_first_not_of(' ');
    // A cell of blanks gives npos, and substr(npos) would throw, so it becomes an empty text.
    t = b == std::string::npos ? std::string() : t.substr(b);
    for (char& c : t)
      if (c == GetFormatSettings().DecimalSeparator) c = '.';
    return t;
  }
  // Runs the action Tag on Key's row (testing::RunDetail); a window or
  // message it shows is answered.
  static void Run(TQuenzInfoForm& F, const std::string& Key, int Tag) {
    // The detail actions work on the current row, so it is chosen before the action runs.
    F.ListItems->setCurrentRow(Row(F, Key));
    ui::testing::AnswerNextModal(ui::mrOk);
    testing::RunDetail(F, Tag);
    // An action that shows no window leaves the prepared answer unused, and it would then answer
    // some later window of the test. Clearing it keeps the runs apart.
    ui::testing::ClearModalAnswers();
  }
  std::string Metrics, SavedMetrics;
};

// Each digit of the layout text switches something on by its position. The first twelve are six
// pairs of price and margin; 21 ones give those 12 columns and 4 more for stock and costs, 16 in
// all. A single 1 at the 19th place gives just "Costo Actual".
TEST_F(ItemWindowsTest, ComputedColumnsFollowTheLayoutText) {
  struct TCase {
    std::string Layout;
    int Columns;
    Strings Titles;  // the computed sections after the first two
  };
  const TCase cases[] = {
      {std::string(21, '1'), 16,
       {"Precio 1 : con I.V.A.", "%Utilidad", "Precio 2 : con I.V.A.", "%Utilidad", "Precio 3 : con I.V.A.",
        "%Utilidad", "Precio 4 : con I.V.A.", "%Utilidad", "Precio 5 : con I.V.A.", "%Utilidad",
        "Precio 6 : con I.V.A.", "%Utilidad", "Existencia", "Costo Anterior", "Costo Actual", "Costo Promedio"}},
      {"000000000000000000100", 1, {"Costo Actual"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Layout);
    // Set before the window is created, because a text that is not empty is taken as it is and no
    // file is read.
    shell::InfoVentaLayout() = c.Layout;
    ui::TFormPtr<TQuenzInfoInventarioForm> form(ui::TForm::Create<TQuenzInfoInventarioForm>(nullptr));
    RunShown<TQuenzInfoInventarioForm>(*form, [&](TQuenzInfoInventarioForm& f) {
      EXPECT_EQ(f.ExtraColumnCount(), c.Columns);
      // Computed columns start at 2, after the two of the layout itself, so title i belongs to
      // column 2 + i, and "Existencia", title 12, is column 14.
      for (int i = 0; i < c.Columns; ++i)
        EXPECT_EQ(f.Titulos->Text(2 + i).toStdString(), c.Titles[static_cast<std::size_t>(i)]) << i;
      Search(f, "");
      // The one-column case has its cost in column 2, where the full layout has the first price,
      // so it is checked apart and leaves early.
      if (c.Columns == 1) {
        // The current cost of each row's own item, also with no price column.
        EXPECT_EQ(Cell(f, "ITEM001", 2), "15.00");
        EXPECT_EQ(Cell(f, shell::kDemoLotItem, 2), "9.00");  // its last active lot's cost
        return;
      }
      ui::testing::SaveWindowPicture(f, "InfoInventario");
      // Scrolled to the computed columns.
      Find<ui::TScrollBox>(f, "ScrollBoxTitle")->SetHorzPosition(f.ColumnX[2] - 100);
      ui::testing::SaveWindowPicture(f, "InfoInventarioColumnas");
      EXPECT_EQ(Cell(f, "ITEM001", 2), "26.16");          // 24.00 and its tax 2.16
      // The margin is taken on the price before tax: (24 - 15) / 24 = 37.50%. Taken on the cost it
      // would be 60%.
      EXPECT_EQ(Cell(f, "ITEM001", 3), "37.50%");         // over the average cost 15
      EXPECT_EQ(Cell(f, shell::kDemoComposite, 3), "100.00%");  // a price of 0
      // Warehouses 11 and 12 (13 is hidden, 100 invisible), less reserved and ordered.
      EXPECT_EQ(Cell(f, "ITEM001", 14), "11.00");
      EXPECT_EQ(Cell(f, shell::kDemoServiceItem, 14), "0");
      EXPECT_EQ(Cell(f, shell::kDemoLotItem, 2), "16.24");  // lot 2: 14 + 2.24
    });
  }
}

// The 14th digit alone shows the stock of the warehouses the user may see, 15 for ITEM001. The two
// digits after it add no column but take off reserved and ordered stock, which leaves 11.
TEST_F(ItemWindowsTest, StockLeavesOutTheUsersHiddenWarehouseAlsoWithTheFlagsTableClosed) {
  shell::InfoVentaLayout() = "000000000000010000000";
  ui::TFormPtr<TQuenzInfoInventarioForm> form(ui::TForm::Create<TQuenzInfoInventarioForm>(nullptr));
  RunShown<TQuenzInfoInventarioForm>(*form, [&](TQuenzInfoInventarioForm& f) {
    // The open table is tried first, since nothing opens it again here; the last search below
    // therefore also runs with the flags table closed.
    for (bool closed : {false, true}) {
      SCOPED_TRACE(closed);
      if (closed) sistema->FUsersFlag->Close();
      Search(f, "");
      EXPECT_EQ(Cell(f, "ITEM001", 2), "15.00");
      EXPECT_FALSE(f.WarehouseAllowed(shell::kDemoHiddenWarehouse));
      EXPECT_TRUE(f.WarehouseAllowed(shell::kDemoWarehouses[0]));
    }
    // Less reserved and ordered stock.
    shell::InfoVentaLayout() = "000000000000011100000";
    // A new search works out the rows from the changed text without a new window. Both texts give
    // one computed column, so the stock stays in column 2.
    Search(f, "");
    EXPECT_EQ(Cell(f, "ITEM001", 2), "11.00");
  });
}

// With an active lot the item's price comes from that lot, 14 before tax in the test of the
// computed columns. Here each lot is switched off first, so the price falls back to the item's own
// record, 19.00.
TEST_F(ItemWindowsTest, ALotItemWithoutAnActiveLotKeepsItsRecordsPrices) {
  TTarvelTable lots(nullptr);
  sistema->OpenTable(&lots, "Sinvlote.DAT", DataFolder(), sistema->k7DataBaseI, true);
  for (lots.First(); !lots.Eof(); lots.Next()) {
    lots.Edit();
    lots.FieldByName("FL_STATUS")->SetAsBoolean(false);
    lots.Post();
  }
  // The lots are changed and closed before the window exists, so that it starts from the new
  // states.
  lots.Close();
  shell::InfoVentaLayout() = "1";
  ui::TFormPtr<TQuenzInfoInventarioForm> form(ui::TForm::Create<TQuenzInfoInventarioForm>(nullptr));
  RunShown<TQuenzInfoInventarioForm>(*form, [&](TQuenzInfoInventarioForm& f) {
    Search(f, "");
    EXPECT_EQ(Cell(f, shell::kDemoLotItem, 2), "19.00");
  });
}

// Covers where the layout text comes from: no file gives a single blank, the general file is used
// when the user has none, and the user's own file wins over the general one. A "$" there gives an
// empty text and does not fall back to the general "101".
TEST_F(ItemWindowsTest, TheFileIsReadOncePerRunAndDollarGivesNoColumns) {
  struct TCase {
    Strings Files;  // name, text pairs
    std::string Layout;
  };
  const TCase cases[] = {
      {{}, " "},
      {{kInfoVentaGeneralFile, "101"}, "101"},
      {{kInfoVentaGeneralFile, "101", "INFOVENTA1.k7", "$"}, ""},
  };
  for (const TCase& c : cases) {
    // Both the text and the files are cleared, or a case would inherit them from the one before: a
    // text still set would keep its files from being read at all.
    shell::InfoVentaLayout().clear();
    DeleteInfoVentaFiles(Metrics);
    // Files holds name and text in turn, so the loop moves on by two; the bound i + 1 also copes
    // with an empty list, where size() - 1 would wrap round.
    for (std::size_t i = 0; i + 1 < c.Files.size(); i += 2) WriteInfoVentaFile(Metrics + c.Files[i], c.Files[i + 1]);
    ui::TFormPtr<TQuenzInfoInventarioForm> form(ui::TForm::Create<TQuenzInfoInventarioForm>(nullptr));
    EXPECT_EQ(shell::InfoVentaLayout(), c.Layout);
    // "101" switches on price 1 and price 2 with no margin between them, hence two columns.
    EXPECT_EQ(form->ExtraColumnCount(), c.Layout == "101" ? 2 : 0);
  }
  // "$" left the text empty: the next window reads the file again.
  WriteInfoVentaFile(Metrics + "INFOVENTA1.k7", "0000000000000000001");
  ui::TFormPtr<TQuenzInfoInventarioForm> again(ui::TForm::Create<TQuenzInfoInventarioForm>(nullptr));
  EXPECT_EQ(shell::InfoVentaLayout(), "0000000000000000001");
  // A text that is set is not read again.
  WriteInfoVentaFile(Metrics + "INFOVENTA1.k7", "1");
  ui::TFormPtr<TQuenzInfoInventarioForm> third(ui::TForm::Create<TQuenzInfoInventarioForm>(nullptr));
  EXPECT_EQ(shell::InfoVentaLayout(), "0000000000000000001");
}

// Runs the items window's detail actions by their tags and compares the calls the opened windows
// received, in order, including the freeing of those prepared ahead.
TEST_F(ItemWindowsTest, DetailActionsHandOverTheChosenItem) {
  // A single blank switches no column on, yet is not empty, so the window does not go looking for
  // layout files.
  shell::InfoVentaLayout() = " ";
  ui::TFormPtr<TQuenzInfoInventarioForm> form(ui::TForm::Create<TQuenzInfoInventarioForm>(nullptr));
  RunShown<TQuenzInfoInventarioForm>(*form, [&](TQuenzInfoInventarioForm& f) {
    Search(f, "");
    ASSERT_NE(f.MenuItem(10), nullptr);
    EXPECT_EQ(f.MenuItem(10)->text(), "Existencia");
    ASSERT_NE(f.MenuItem(1500), nullptr);
    struct TCase {
      std::string Item;
      int Tag;
      Strings Calls;
    };
    const TCase cases[] = {
        // Tag 10 on a lot item: the lot costs prepared for the stock window, freed after.
        {shell::kDemoLotItem, 10, {"Lotes LOT001", "LotsReadOnly 1", "Stock EXISTENCIA POR DEPOSITOS ACEITE DE OLIVA POR LOTE", "LotsFreed"}},
        // Tag 9 on a composite: the parts list prepared first, freed with the costs window.
        {shell::kDemoComposite, 9,
         {"Configure 1 KIT001|", "LoadParts 14250", "Costos KIT001", "CostsCaption Costos y Precios Kit de ferretería",
          "CostsFreed", "PartsFreed"}},
        {"ITEM002", 9, {"Costos ITEM002", "CostsCaption Costos y Precios Arroz integral 1 Kg", "CostsFreed"}},
        {"ITEM001", 11, {"Configure 0 |Sustitutos Arroz blanco 1 Kg", "Sustitutos ITEM001", "PartsFreed"}},
        {"ITEM001", 12, {"Offers Ofertas y Presentaciones Arroz blanco 1 Kg", "LoadOfertas ITEM001"}},
        {"ITEM001", 15, {"Report 7", "Item ITEM001", "FromList 1"}},
        {shell::kDemoMatrixItem, 18, {"Unique MAT001 2 source"}},
        {"ITEM001", 17, {}},
        // A service: the costs window prepared, then message 14.
        {shell::kDemoServiceItem, 10,
         {"Costos SRV001", "CostsCaption Costos y Precios Servicio de instalación", "CostsFreed"}},
    };
    for (const TCase& c : cases) {
      // Cleared for each case, since the expected list covers one action from its first call to
      // the last window freed.
      H().Calls.clear();
      Run(f, c.Item, c.Tag);
      EXPECT_EQ(H().Calls, c.Calls) << c.Item << " Tag " << c.Tag;
      // The prepared windows are reached through shared pointers of the class. They must be null
      // after each action, also after one that ended in a message, or the next action would find a
      // window that is already freed.
      EXPECT_EQ(TQuenzInfoInventarioForm::ItemCostsForm(), nullptr);
      EXPECT_EQ(TQuenzInfoInventarioForm::ItemLotCostsForm(), nullptr);
      EXPECT_EQ(TQuenzInfoInventarioForm::ItemPartsForm(), nullptr);
    }
    // The lot item's stock window read the lot costs, not the costs window.
    H().Calls.clear();
    Run(f, shell::kDemoLotItem, 10);
    // A lot item takes its figures from the lot costs alone, so the item costs pointer has to be
    // null; the matrix item further down is the other way round and does get the costs window.
    EXPECT_EQ(H().StockCosts, nullptr);
    EXPECT_NE(H().StockLots, nullptr);
    EXPECT_EQ(H().Stock.Height, 403);
    // Tag 10 on the matrix item: 3 sizes x 2 colours.
    Run(f, shell::kDemoMatrixItem, 10);
    // The size changes slowest: with 2 colours, cell = size x 2 + colour, so "M/Azul" is 1 x 2 + 1
    // = 3.
    EXPECT_EQ(H().Stock.Axes.CellNames, (Strings{"S/Rojo", "S/Azul", "M/Rojo", "M/Azul", "L/Rojo", "L/Azul"}));
    EXPECT_EQ(H().Stock.Axes.AxisTitle, "Talla/Color");
    EXPECT_NE(H().StockCosts, nullptr);
    // Statistics: entries 0 to 12, whole units for an item without decimals.
    HandedOver().Statistics.clear();
    Run(f, "ITEM003", 16);
    // ASSERT and not EXPECT, because the lines below read element 0, which does not exist in an
    // empty list.
    ASSERT_EQ(HandedOver().Statistics.size(), 1u);
    EXPECT_EQ(HandedOver().Statistics[0].LastColumn, 12);
    EXPECT_TRUE(HandedOver().Statistics[0].FCantidadEntera);
    EXPECT_EQ(HandedOver().Statistics[0].ColumnTitles.back(), "Descargos $");
    // Messages of items without serials or offers.
    ui::testing::ClearShownMessages();
    Run(f, "ITEM002", 13);
    Run(f, "ITEM002", 12);
    Run(f, shell::kDemoServiceItem, 10);
    // The messages add up over the three runs, so they are checked in the order of the runs; the
    // assertion on the count protects the indexes used below.
    ASSERT_EQ(ui::testing::ShownMessages().size(), 3u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "No esta configurado para el manejo de seriales.");
    EXPECT_EQ(ui::testing::ShownMessages()[1].Text, "No esta configurado para manejo de ofertas.");
    EXPECT_TRUE(ui::testing::ShownMessages()[2].Text.startsWith("Los Productos compuestos y Servicios no manejan "));
  });
}

// The purchases view borrows the shared purchases table. The test looks at the table's filter
// while the view is open and at its index, range, filter and field visibility afterwards, when
// they have to be as before.
TEST_F(ItemWindowsTest, PurchasesOfAnItemAndOfAnItemWithoutAny) {
  ui::TFormPtr<TQuenzInfoInventarioForm> form(ui::TForm::Create<TQuenzInfoInventarioForm>(nullptr));
  RunShown<TQuenzInfoInventarioForm>(*form, [&](TQuenzInfoInventarioForm& f) {
    Search(f, "");
    TTarvelTable* purchases = inventario->FTP_PROVEEDOR;
    const std::string index = purchases->IndexName();
    Strings rows;
    std::string title;
    // Prepared before Run adds its own answer, so this handler is the one that meets the view.
    // Rows and title are copied out because the view is gone when they are compared.
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* view = qobject_cast<provinv::TQuenzInfoProvInv*>(&w);
      // If a message box came up in place of the view, the cast gives null and rows stays empty,
      // so the count below fails and nothing is followed through a null pointer.
      if (view != nullptr) {
        rows = Keys(*view);
        title = view->WindowTitle;
        EXPECT_EQ(view->Table->Filter(), "FTP_CODEPRODUCTO = 'ITEM001'");
        ui::testing::SaveWindowPicture(*view, "InfoProvInv");
      }
      return ui::mrCancel;
    });
    Run(f, "ITEM001", 14);
    EXPECT_EQ(rows.size(), 2u);
    (void)index;
    EXPECT_EQ(title, "PROVEEDORES Arroz blanco 1 Kg");
    ui::testing::ClearShownMessages();
    // The way out without any purchases ends in a message and no view, and it must restore the
    // table too; this is why the state is checked after this second run.
    Run(f, "ITEM002", 14);
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
    EXPECT_EQ(purchases->IndexName(), index);
    EXPECT_FALSE(purchases->Ranged());
    EXPECT_FALSE(purchases->Filtered());
    EXPECT_EQ(purchases->Filter(), "");
    EXPECT_TRUE(purchases->FieldByName("FTP_CODEPRODUCTO")->Visible());
  });
}

// Follows the layout editor through what it writes: the text made by its controls, and the choice
// between the general file, the current user's file and the files of the users checked. The blocks
// build on each other, as the files of one are still there in the next.
TEST_F(ItemWindowsTest, EditorTextFilesAndPriceRows) {
  auto saved = shell::LabelCaptions();
  {
    // A fresh editor's Accept with every level named.
    ui::TFormPtr<TQuenzConfigInfoForm> editor(ui::TForm::Create<TQuenzConfigInfoForm>(nullptr));
    ui::testing::AnswerNextModal([&](QWidget&) {
      ui::testing::SaveWindowPicture(*editor, "ConfigInfo");
      Find<QPushButton>(*editor, "B_Aceptar001")->click();
      return ui::mrOk;
    });
    editor->ShowModal();
    // SetUp left the text empty, so these are the editor's own defaults: each price on with its
    // margin at 0, and the last digit 1 for all users.
    EXPECT_EQ(shell::InfoVentaLayout(), "101010101010010010001");
    EXPECT_TRUE(os::FileExists(os::NativePathFromUtf8(Metrics + kInfoVentaGeneralFile)));
  }
  {
    // A blank label hides its row, whose digits still go into the text;
    // unchecking a price resets its margin.
    shell::LabelCaptions()[2] = "  ";
    shell::InfoVentaLayout() = "121212121212010010001";
    ui::TFormPtr<TQuenzConfigInfoForm> editor(ui::TForm::Create<TQuenzConfigInfoForm>(nullptr));
    EXPECT_TRUE(editor->CheckPrecio[2]->isHidden());
    EXPECT_FALSE(editor->CheckPrecio[1]->isHidden());
    EXPECT_EQ(editor->CheckPrecio[0]->text(), "Precio 1 ");
    ui::testing::AnswerNextModal([&](QWidget&) {
      EXPECT_EQ(editor->ComboUtilidad[1]->currentIndex(), 2);
      editor->CheckPrecio[1]->setChecked(false);
      EXPECT_EQ(editor->ComboUtilidad[1]->currentIndex(), 0);
      EXPECT_FALSE(editor->ComboUtilidad[1]->isEnabled());
      // Not for all users, the list never opened: the current user's file.
      Find<QCheckBox>(*editor, "CheckUsuarios")->setChecked(false);
      EXPECT_TRUE(Find<QPushButton>(*editor, "B_Usuarios028")->isEnabled());
      Find<QPushButton>(*editor, "B_Aceptar001")->click();
      return ui::mrOk;
    });
    editor->ShowModal();
    // From "121212121212010010001", unchecking price 2 turns its pair "12" into "00", the hidden
    // third level keeps its "12", and the last digit goes to 0 because the layout is no longer for
    // all users.
    EXPECT_EQ(shell::InfoVentaLayout(), "120012121212010010000");
    EXPECT_EQ(ReadInfoVentaLayout(Metrics, "1"), "120012121212010010000");
  }
  // The captions are shared by the whole program. They are put back before the next editor is
  // made, so that it shows each level again.
  shell::LabelCaptions() = saved;
  {
    // Users 7 and 12 checked: their files, the general one kept.
    ui::TFormPtr<TQuenzConfigInfoForm> editor(ui::TForm::Create<TQuenzConfigInfoForm>(nullptr));
    Find<QCheckBox>(*editor, "CheckUsuarios")->setChecked(false);
    // The list has to be opened first: if it never was, saving writes the current user's file and
    // ignores the check marks. Its rows are then replaced by three known users.
    ui::testing::ClickControl(*editor, "B_Usuarios028");
    Find<QListWidget>(*editor, "ListUsuarios")->clear();
    for (int code : {7, 9, 12}) {
      auto* item = new QListWidgetItem(Find<QListWidget>(*editor, "ListUsuarios"));
      item->setData(Qt::UserRole + 1, QString::fromStdString(UserListLine(code, "U", "D", "")));
      item->setCheckState(code == 9 ? Qt::Unchecked : Qt::Checked);
    }
    // Called directly, since the editor is not shown here and no accept button is needed.
    editor->SaveLayout();
    for (const char* f : {"INFOVENTA7.k7", "INFOVENTA12.k7", kInfoVentaGeneralFile})
      EXPECT_TRUE(os::FileExists(os::NativePathFromUtf8(Metrics + f))) << f;
    EXPECT_FALSE(os::FileExists(os::NativePathFromUtf8(Metrics + "INFOVENTA9.k7")));
  }
  {
    // All users: every per-user file deleted first.
    ui::TFormPtr<TQuenzConfigInfoForm> editor(ui::TForm::Create<TQuenzConfigInfoForm>(nullptr));
    // User 1's file dates from the second block and those of users 7 and 12 from the third, so the
    // deletion is tried on files that really exist.
    Find<QCheckBox>(*editor, "CheckUsuarios")->setChecked(true);
    editor->SaveLayout();
    for (const char* f : {"INFOVENTA7.k7", "INFOVENTA12.k7", "INFOVENTA1.k7"})
      EXPECT_FALSE(os::FileExists(os::NativePathFromUtf8(Metrics + f))) << f;
    EXPECT_TRUE(os::FileExists(os::NativePathFromUtf8(Metrics + kInfoVentaGeneralFile)));
  }
}

// Two openings of the warehouses window: one with rows, whose layout is found in the general file,
// and one whose filter matches no record.
TEST_F(ItemWindowsTest, WarehousesFallBackToTheGeneralLayoutAndEmptyGivesMessage9) {
  ui::TFormPtr<TQuenzInfoDepositosForm> form(ui::TForm::Create<TQuenzInfoDepositosForm>(nullptr));
  form->SetHideDetails(true);

  RunShown<TQuenzInfoDepositosForm>(*form, [&](TQuenzInfoDepositosForm& f) {
    // Asserted because the next line reads the module's file name through it.
    ASSERT_TRUE(f.LayoutModule);
    EXPECT_NE(f.LayoutModule->FileName.find("FMASTER02.SYS"), std::string::npos);
    Search(f, "");
    const Strings keys = Keys(f);
    for (const char* w : shell::kDemoWarehouses) EXPECT_NE(std::find(keys.begin(), keys.end(), w), keys.end()) << w;
    ui::testing::SaveWindowPicture(f, "InfoDepositos");
  });
  ui::TFormPtr<TQuenzInfoDepositosForm> empty(ui::TForm::Create<TQuenzInfoDepositosForm>(nullptr));
  // No warehouse has this code, so the inquiry opens on an empty set.
  empty->SetFilterText("FDP_CODIGO = 'NINGUNO'");
  ui::testing::ClearShownMessages();
  // RunShown would not do here: the message is what comes up, not the window, so it is answered
  // with a plain OK.
  ui::testing::AnswerNextModal(ui::mrOk);
  empty->OpenInquiry(true, "");
  ui::testing::ClearModalAnswers();
  ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
  EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
  EXPECT_EQ(empty->ChosenKey(), "");
}

// Goes through the categories' actions by tag, then checks the statistics, which are summed over
// the category's items.
TEST_F(ItemWindowsTest, CategoryActionsStatisticsAndItems) {
  ui::TFormPtr<TQuenzInfoCategoriaForm> form(ui::TForm::Create<TQuenzInfoCategoriaForm>(nullptr));
  RunShown<TQuenzInfoCategoriaForm>(*form, [&](TQuenzInfoCategoriaForm& f) {
    Search(f, "");
    ASSERT_NE(f.MenuItem(11), nullptr);
    EXPECT_EQ(f.MenuItem(11)->text(), "Comisiones");
    EXPECT_EQ(f.MenuItem(12)->text(), "Matrices");
    ui::testing::SaveWindowPicture(f, "InfoCategorias");
    struct TCase {
      std::string Category;
      int Tag;
      Strings Calls;
    };
    const TCase cases[] = {
        {"CAT01", 10, {"Porcentajes CAT01", "ProfitReadOnly 1"}},
        {"CAT01", 11,
         {"Presentation Días|% Retención", "CommReadOnly 1", "Comisiones D CAT01 | Documentos Vencidos Alimentos",
          "Sales 1", "Shown Comisiones Alimentos 11750"}},
        {shell::kDemoMatrixCategory, 12, {"MatrixReadOnly 1", "Matriz CAT08 Matriz Ropa"}},
        {"CAT01", 12, {}},
        {"CAT02", 13, {"Report 7", "Category CAT02", "FromList 1"}},
        {"CAT02", 15, {"CatFromList 1"}},
    };
    for (const TCase& c : cases) {
      H().Calls.clear();
      Run(f, c.Category, c.Tag);
      EXPECT_EQ(H().Calls, c.Calls) << c.Category << " " << c.Tag;
      // ShowCommissions publishes the overdue table here while its window is open. The other
      // actions are checked as well, so none of them may leave a form behind.
      EXPECT_TRUE(shell::ComisionesVencidasForm().isNull()) << "freed with the window";
    }
    ui::testing::ClearShownMessages();
    // The same action gave an empty call list above; it is run again with the messages cleared to
    // see what the user is told instead.
    Run(f, "CAT01", 12);
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u);
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Esta configuración no permite manejar Matrices");

    // Statistics: the sum of entries 0..12 of the category's items
    // (ITEM001 x1, ITEM002 x2, LOT001 x3 of e + 1); 13 and above none.
    HandedOver().Statistics.clear();
    Run(f, "CAT01", 14);
    ASSERT_EQ(HandedOver().Statistics.size(), 1u);
    const shell::TStatisticsSettings& s = HandedOver().Statistics[0];
    EXPECT_EQ(s.LastColumn, 12);
    EXPECT_FALSE(s.FCantidadEntera);
    // The three items hold 1, 2 and 3 times e + 1, so the sum is 6 x (e + 1): 6 for entry 0 and 78
    // for entry 12.
    for (int e = 0; e <= 12; ++e) EXPECT_EQ(s.Values[shell::StatisticsIndex(12, 2, 16, e)], 6.0 * (e + 1)) << e;
    EXPECT_FALSE(f.StatisticsProgressShown);  // 5 items
    // A category without statistics shows zeros.
    HandedOver().Statistics.clear();
    Run(f, "CAT03", 14);
    ASSERT_EQ(HandedOver().Statistics.size(), 1u);
    // ASSERT stops at the first value that is not zero, where EXPECT would report each one.
    for (double v : HandedOver().Statistics[0].Values) ASSERT_EQ(v, 0.0);
  });
}

// The progress panel comes up when more than ten items are summed, so the limit is tried from both
// sides with 10 and then 11 items in one category.
TEST_F(ItemWindowsTest, ProgressWhileSummingElevenItemsNotTen) {
  auto add = [&](int i) {
    // Adding 100 keeps the codes at three digits, P101 to P111, so they sort in the order they
    // were added.
    const std::string code = "P" + std::to_string(100 + i);
    AddRow("Sinventario", {{"FI_CODIGO", code}, {"FI_DESCRIPCION", "Papel " + code}, {"FI_CATEGORIA", "CATP"}});
  };
  AddRow("Scategoria", {{"FD_CODIGO", "CATP"}, {"FD_DESCRIPCION", "Papel"}});
  for (int i = 1; i <= 10; ++i) add(i);
  ui::TFormPtr<TQuenzInfoCategoriaForm> form(ui::TForm::Create<TQuenzInfoCategoriaForm>(nullptr));
  RunShown<TQuenzInfoCategoriaForm>(*form, [&](TQuenzInfoCategoriaForm& f) {
    Search(f, "");
    Run(f, "CATP", 14);
    EXPECT_FALSE(f.StatisticsProgressShown);
    // Added while the window is open and without a new search: the second run has to count the
    // category's items afresh to find the eleventh.
    add(11);
    Run(f, "CATP", 14);
    EXPECT_TRUE(f.StatisticsProgressShown);
    EXPECT_FALSE(Find<QFrame>(f, "PanelProgress")->isVisible());  // hidden again afterwards
  });
}

// Searching "ca" gives the descriptions from CA up to and including D. CASCO and D are therefore
// found and DA is not, while CABLE lies within the bounds but belongs to CAT01 and has to stay
// out.
TEST_F(ItemWindowsTest, ItemsOfACategorySearchWithinTheCategory) {
  AddRow("Sinventario", {{"FI_CODIGO", "X1"}, {"FI_DESCRIPCION", "CASCO"}, {"FI_CATEGORIA", "CAT02"}});
  AddRow("Sinventario", {{"FI_CODIGO", "X2"}, {"FI_DESCRIPCION", "D"}, {"FI_CATEGORIA", "CAT02"}});
  AddRow("Sinventario", {{"FI_CODIGO", "X3"}, {"FI_DESCRIPCION", "CABLE"}, {"FI_CATEGORIA", "CAT01"}});
  AddRow("Sinventario", {{"FI_CODIGO", "X4"}, {"FI_DESCRIPCION", "DA"}, {"FI_CATEGORIA", "CAT02"}});
  // Remembered because the items window works on the shared items table, whose index and range
  // must be back in place once it has closed.
  const std::string index = inventario->FI_INVENTARIOS->IndexName();
  ui::TFormPtr<TQuenzInfoCategoriaForm> form(ui::TForm::Create<TQuenzInfoCategoriaForm>(nullptr));
  RunShown<TQuenzInfoCategoriaForm>(*form, [&](TQuenzInfoCategoriaForm& f) {
    Search(f, "");
    // The row is chosen by hand, and RunDetail called directly, because the helper Run would
    // prepare a second answer besides the handler below.
    f.ListItems->setCurrentRow(Row(f, "CAT02"));
    Strings first, searched, button;
    std::string title;
    ui::testing::AnswerNextModal([&](QWidget& w) {
      auto* items = qobject_cast<TQuenzInfoInventarioCategoriasForm*>(&w);
      if (items == nullptr) return ui::mrCancel;
      title = items->WindowTitle;
      first = Keys(*items);
      Search(*items, "ca");
      searched = Keys(*items);
      // The same text is searched again through the button, to show that it gives the same rows as
      // Enter does.
      Find<QComboBox>(*items, "TextSearch")->setEditText("ca");
      QTest::mouseClick(items->BusquedaButton, Qt::LeftButton);
      button = Keys(*items);
      ui::testing::SaveWindowPicture(*items, "InfoInventarioCategoria");
      return ui::mrCancel;
    });
    testing::RunDetail(f, 9);
    EXPECT_EQ(title, "Inventario Ferretería");
    // The rows come in the order of their descriptions and not of their codes: CASCO, D, DA, then
    // the kit and the service.
    EXPECT_EQ(first, (Strings{"X1", "X2", "X4", shell::kDemoComposite, shell::kDemoServiceItem}));
    EXPECT_EQ(searched, (Strings{"X1", "X2"}));  // CA up to the bound D
    EXPECT_EQ(button, searched);
  });
  EXPECT_EQ(inventario->FI_INVENTARIOS->IndexName(), index);
  EXPECT_FALSE(inventario->FI_INVENTARIOS->Ranged());
}

}  // namespace
}  // namespace tarvel::records::item_windows_test
