// The inventory operations report window, its inventory filter and its
// operations filter, and the report its library prints.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/reports/core/InventoryReportBlock.h"
#include "app/reports/ui/QuenzFiltroOperacionesForm.h"
#include "app/reports/ui/QuenzReportesFilterInventarioForm.h"
#include "app/reports/ui/QuenzSelectReportesInvForm.h"
#include "app/reports/ui/SelectReportsFixture_testutil.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoRecords.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using InvForm = TQuenzSelectReportesInvForm;
using ui::testing::Find;
namespace I = InventoryBlock;

// What the window is opened with. An empty field presets nothing of its kind, and the default
// context opens the window over the whole items table.
struct TContext {
  std::string Item, Category, WarehouseDescription, WarehouseCode;
};

// Drives the report window through its named controls and builds history tables to print from.
// Data and user layouts have to be in place before Make or PrintedText, because the window takes
// them as it opens and prints.
class InventoryReportTest : public testing::SelectReportsFixture {
 protected:
  void SetUp() override {
    SelectReportsFixture::SetUp();
    // The window proposes this period as its dates. It holds March 2026, where AddLine puts its
    // lines, and leaves out 2025, which is how a test gets an operation outside the dates.
    shell::SessionSettings().FechaInicioPeriodo = "01/01/2026";
    shell::SessionSettings().FechaFinPeriodo = "31/12/2026";
  }
  // Opens the window the way a list does: the report first, then the context, and only then show,
  // since the tests read which boxes the context has locked as soon as this returns. All three
  // setters run even for empty values, so a window without context follows the same path. The
  // pending events are worked off before the tests measure positions and heights.
  ui::TFormPtr<InvForm> Make(const TContext& c = {}) {
    ui::TFormPtr<InvForm> form(ui::TForm::Create<InvForm>(nullptr));
    form->CreateReporte(shell::kInventoryOperationsReport);
    form->SetOpenedFromList(true);
    form->SetItemCode(c.Item);
    form->SetCategoryCode(c.Category);
    form->SetWarehouse(c.WarehouseDescription, c.WarehouseCode);
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }
  // Prints the report of those choices to PDF and answers the PDF's text
  // with its layout (none when it cannot be read).
  std::optional<QString> PrintedText(const TContext& c = {}) {
    auto form = Make(c);
    // The report has to be written by the time the click returns, because the next line reads the
    // last PDF straight away.
    ui::testing::ClickControl(*form, "B_Impresora004");
    return ui::testing::PdfText(ui::TPrinters::LastPdfFile(), true);
  }
  // Shows the filter and lets Then act on it while it is shown.
  static void ShowFilter(InvForm& form, std::function<void(TQuenzReportesFilterInventarioForm&)> Then = nullptr) {
    // The answer is queued before the click, since the click runs the filter modally and comes
    // back only after it closes. That is also why callers may capture their locals by reference in
    // Then. The cast is unchecked, so this helper suits only the button that opens the inventory
    // filter.
    ui::testing::AnswerNextModal([Then](QWidget& w) {
      if (Then) Then(static_cast<TQuenzReportesFilterInventarioForm&>(w));
      return ui::mrOk;
    });
    ui::testing::ClickControl(form, "B_Filtros007");
  }
  // Writes a user layout of form Number from the table's layout without
  // the fields Drop and with the fields Add (string fields).
  void UserLayout(int Number, const std::string& Table, const std::vector<std::string>& Drop,
                  const std::vector<std::string>& Add = {}) {
    // A copy, so that dropping and adding fields leaves the shared layout as it was for the next
    // call. Table has to name a known layout.
    shell::TTableLayout layout = *shell::FindTableLayout(Table);
    // Names in Drop that match no field are passed over without notice, so a misspelt one would
    // leave the layout complete.
    std::erase_if(layout.Fields, [&](const shell::TFieldLayout& f) {
      return std::find(Drop.begin(), Drop.end(), f.Name) != Drop.end();
    });
    for (const std::string& name : Add) {
      shell::TFieldLayout f;
      f.Name = name;
      f.Type = data::ftString;
      f.Size = 30;
      layout.Fields.push_back(f);
    }
    char name[32];
    // The form number takes two digits and a fixed 1 follows: form 1 gives SCUSER011.SYS and form
    // 0 gives SCUSER001.SYS. A second call for the same form writes to the same file name.
    std::snprintf(name, sizeof name, "SCUSER%02d1.SYS", Number);
    WriteText(FormsFolder() + name, {shell::DemoLayoutText(Number, layout)});
  }
  // A line of a lines table.
  void AddLine(const std::string& Table, int Kind, int Status, const std::string& Document, const std::string& Item,
               double Quantity, int Day, int Source = 1, int Target = 0, const std::string& Party = "",
               int Operation = 0) {
    TTarvelTable t(nullptr);
    shell::OpenHistoryTable(&t, Table);
    t.Append();
    // With 0 the field is left unset, which makes a line that names no operation. Such a line is
    // still reported, by its own date and status.
    if (Operation != 0) t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(Operation);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(Kind);
    t.FieldByName("FDI_STATUS")->SetAsInteger(Status);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(Document);
    t.FieldByName("FDI_CODIGO")->SetAsString(Item);
    // The sign counts for adjustments, where -2 prints as 2.00 in the out column. Sales are given
    // as positive quantities and still print as out, their direction coming from the kind.
    t.FieldByName("FDI_CANTIDAD")->SetAsFloat(Quantity);
    // The amount is in ten-thousandths: 10000 is the 1.00 that the row patterns of these tests
    // expect in the cost column.
    t.FieldByName("FDI_COSTOOPERACION")->SetAsCurrency(10000);
    t.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(Source);
    t.FieldByName("FDI_DEPOSITOTARGET")->SetAsInteger(Target);
    t.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(Party);
    TDateTime date = 0;
    // The year and month are fixed, so Day has to be 1 to 31. A line stays dated in 2026 even when
    // the operation it names was issued in 2025.
    TryEncodeDate(2026, 3, Day, date);
    t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(date);
    t.Post();
    t.Close();
  }
  // An operation header of March 2026 (of Year); its number.
  int AddOperation(int Kind, int Day, int Year = 2026) {
    TTarvelTable t(nullptr);
    shell::OpenHistoryTable(&t, "SOperacionInv");
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(Kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(1);
    TDateTime date = 0;
    TryEncodeDate(Year, 3, Day, date);
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(date);
    t.Post();
    // Read after Post, when the record has its number, and before Close, while the table still
    // stands on it. Callers hand the number to AddLine as Operation to tie a line to this header,
    // and they rely on later calls getting higher numbers.
    const int number = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    t.Close();
    return number;
  }
};

// What the list already fixed is locked in the window and handed to the library as the filter: an
// item locks the range, a category locks the range's neighbours by kind and category, a warehouse
// locks the warehouse boxes.
TEST_F(InventoryReportTest, OpenedFromEachListWithItsContext) {
  // The context is followed by what stays enabled and then by the texts the library must receive.
  // For the items list, ITEM002 disables the range and arrives as both its lower and its upper
  // bound.
  struct {
    const char* Name;
    TContext Context;
    bool RangeEnabled, TypeEnabled, CategoryEnabled, WarehouseEnabled;
    std::string Desde, Categoria, DepositoCodigo, Deposito;
  } cases[] = {
      {"items list", {"ITEM002", "", "", ""}, false, true, true, true, "ITEM002", "", "", ""},
      {"categories list", {"", "CAT01", "", ""}, true, false, false, true, "", "CAT01", "", ""},
      {"warehouses list", {"", "", "Depósito Central", "1"}, true, true, true, false, "", "", "1", "Depósito Central"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that the single call expected further down is the one made by this
    // window.
    suite::RecordedLibraryCalls().clear();
    auto form = Make(c.Context);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->isEnabled(), c.RangeEnabled) << c.Name;
    EXPECT_EQ(ui::testing::Find<QPushButton>(*form, "DetalleAutorizados006")->isEnabled(), c.RangeEnabled) << c.Name;
    EXPECT_EQ(ui::testing::Find<QGroupBox>(*form, "GroupBoxOrder")->isEnabled(), c.RangeEnabled) << c.Name;
    EXPECT_EQ(ui::testing::Find<QGroupBox>(*form, "GroupBoxTipo")->isEnabled(), c.TypeEnabled) << c.Name;
    EXPECT_EQ(Find<QLineEdit>(*form->Filtro, "Edit_Categorias")->isEnabled(), c.CategoryEnabled) << c.Name;
    EXPECT_EQ(Find<QPushButton>(*form->Filtro, "Detalle_Categorias")->isEnabled(), c.CategoryEnabled) << c.Name;
    EXPECT_EQ(Find<QLineEdit>(*form->Filtro, "Edit_Depositos")->isEnabled(), c.WarehouseEnabled) << c.Name;
    EXPECT_EQ(Find<QPushButton>(*form->Filtro, "Detalle_Depositos")->isEnabled(), c.WarehouseEnabled) << c.Name;
    // The warehouses list is left out here: the four boxes are checked only for a window opened on
    // an item or a category.
    if (!c.Context.Item.empty() || !c.Context.Category.empty()) {
      for (QCheckBox* t : {ui::testing::Find<QCheckBox>(*form, "T1"), ui::testing::Find<QCheckBox>(*form, "T2"), ui::testing::Find<QCheckBox>(*form, "T3"), ui::testing::Find<QCheckBox>(*form, "T4")}) EXPECT_TRUE(t->isChecked()) << c.Name;
    }
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "FechaDesde")->text(), "01/01/2026");
    // Queued first because the screen button shows a modal window. Cancelling it still leaves the
    // library call recorded, and that call is what the case inspects.
    ui::testing::AnswerNextModal(ui::mrCancel);
    ui::testing::ClickControl(*form, "B_Pantalla003");
    ASSERT_EQ(Calls().size(), 1u) << c.Name;
    EXPECT_EQ(Calls()[0].Arguments[1], 7u);
    EXPECT_EQ(Calls()[0].Arguments[3], 1u);
    EXPECT_EQ(LastText(I::Desde), c.Desde) << c.Name;
    // The upper bound is compared with the lower one on purpose: one item makes a range of itself,
    // and no item leaves both bounds empty.
    EXPECT_EQ(LastText(I::Hasta), c.Desde) << c.Name;
    EXPECT_EQ(LastText(I::Categorias), c.Categoria) << c.Name;
    EXPECT_EQ(LastText(I::DepositoCodigo), c.DepositoCodigo) << c.Name;
    EXPECT_EQ(LastText(I::Deposito), c.Deposito) << c.Name;
    EXPECT_EQ(LastText(I::FechaDesde), "01/01/2026") << c.Name;
    // The loop variable is a reference into the array, so comparing addresses picks out the first
    // case and one picture is saved.
    if (&c == &cases[0]) SavePicture(*form, "TQuenzSelectReportesInvForm-item");
  }
  // Other windows reach this one through its registered class name, so the class behind that name
  // has to offer the selection interface.
  EXPECT_TRUE(shell::WindowFulfils(shell::kInventoryReportsClass, typeid(shell::IInventoryReportSelection)));
}

TEST_F(InventoryReportTest, TheReferenceOrderTurnsTheReferenceOptionOff) {
  auto form = Make();
  EXPECT_EQ(form->Caption(), "Operaciones de Inventario ");
  // The proposed name is the caption without its spaces, cut at 15 characters: Operaciones (11),
  // de (13), In (15).
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditName")->text(), "OperacionesdeIn") << "at most 15 characters";
  ui::testing::Find<QCheckBox>(*form, "CheckReferencia")->setChecked(true);
  // With the list ordered by reference, the separate reference option is cleared and locked.
  ui::testing::ClickControl(*form, "Orden_Referencia");
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckReferencia")->isChecked());
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckReferencia")->isEnabled());
  ui::testing::ClickControl(*form, "Orden_Nombre");
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(*form, "CheckReferencia")->isEnabled());
  // Going back to another order unlocks the option but does not restore the tick it had before.
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(*form, "CheckReferencia")->isChecked());
  SavePicture(*form, "TQuenzSelectReportesInvForm");
}

TEST_F(InventoryReportTest, AnEmptyItemsTableStopsEveryRun) {
  {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Sinventario");
    // Deleting a record leaves the table on the following one, so the loop needs no step forward.
    // Adding one would skip every second record and leave the table half full.
    for (t.First(); !t.Eof();) t.Delete();
    t.Close();
  }
  auto form = Make();
  for (const char* button : {"B_Pantalla003", "B_Impresora004"}) {
    // The messages are emptied for each button, so the count of one shows that this very button
    // refused to run.
    ui::testing::ClearShownMessages();
    // The refusal is a modal message, so without a queued answer the click would have nobody to
    // close it.
    ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::ClickControl(*form, button);
    ASSERT_EQ(ui::testing::ShownMessages().size(), 1u) << button;
    EXPECT_EQ(ui::testing::ShownMessages()[0].Text, "Archivo sin información.");
  }
  // Neither button got as far as the library, and the panel is enabled again afterwards, so the
  // user can go on working in the window.
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(ui::testing::Find<QWidget>(*form, "PanelBack")->isEnabled());
}

TEST_F(InventoryReportTest, ALayoutWithoutStatusAndKindHidesBothBoxes) {
  // Measured before the user layouts are written, as the height with both boxes shown.
  const int full = Make()->height();
  // The status box depends on a field of the items table (form 1) and the kind box on a field of
  // the categories table (form 0), so two layouts have to change.
  UserLayout(1, "Sinventario", {"FI_STATUS"});
  UserLayout(0, "Scategoria", {"FD_CLASIFICACION"});
  auto form = Make();
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(*form, "GroupBoxActivos")->isVisible());
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(*form, "GroupBoxTipo")->isVisible());
  // Two boxes are hidden but the window loses the height of one, and the panel below closes the
  // gap by moving level with the range panel.
  EXPECT_EQ(form->height(), full - ui::testing::Find<QGroupBox>(*form, "GroupBoxActivos")->height());
  EXPECT_EQ(ui::testing::Find<QFrame>(*form, "PanelKardex")->y(), ui::testing::Find<QFrame>(*form, "PanelDesde")->y());
  SavePicture(*form, "TQuenzSelectReportesInvForm-sinfiltros");
}

TEST_F(InventoryReportTest, FilterRowsHiddenByTheLayoutShortenTheWindow) {
  int full = 0, reduced = 0;
  // The subcategory and model fields are added so that their rows show too. The first height is
  // therefore taken with the four rows in question present.
  UserLayout(1, "Sinventario", {}, {"FI_SUBCATEGORIA", "FI_MODELO"});
  {
    auto form = Make();
    ShowFilter(*form, [&](TQuenzReportesFilterInventarioForm& f) {
      // Height and visibility are read inside the callback, while the filter is on screen:
      // isVisible is false for the children of a closed window whatever the layout says.
      full = f.height();
      EXPECT_TRUE(Find<QLineEdit>(f, "Edit_Marca")->isVisible());
      EXPECT_TRUE(Find<QLineEdit>(f, "Edit_SubCategoria")->isVisible());
      SavePicture(f, "TQuenzReportesFilterInventarioForm");
    });
  }
  // This call starts again from the table's own layout, so the two fields added above are gone as
  // well as the two dropped here, and four rows disappear.
  UserLayout(1, "Sinventario", {"FI_MARCA", "FI_UNIDAD"});
  {
    auto form = Make();
    ShowFilter(*form, [&](TQuenzReportesFilterInventarioForm& f) {
      reduced = f.height();
      for (const char* name : {"Edit_Marca", "L_Unidad", "Edit_SubCategoria", "Edit_Modelo"})
        EXPECT_FALSE(Find<QWidget>(f, name)->isVisible()) << name;
    });
  }
  // The four missing rows (brand, unit, subcategory and model) take 100 pixels off the filter
  // together.
  EXPECT_EQ(reduced, full - 100);
}

// A double click clears a detail option of the filter; a radio of another
// window that a click could clear keeps its state, while the filter is
// shown and while the report window that holds it is open.
TEST_F(InventoryReportTest, ADoubleClickClearsTheFiltersDetailOptionsOnly) {
  QRadioButton elsewhere(QStringLiteral("Otra ventana"));
  // A radio that is not exclusive can be unchecked, so it would show at once if the double click
  // handling reached beyond the filter.
  elsewhere.setAutoExclusive(false);  // as the detail options
  elsewhere.show();
  // Whether Radio, checked, is still checked after a double click.
  const auto keptAfterDoubleClick = [](QRadioButton* Radio) {
    // Checked first, so that a false result can come only from the double click that follows.
    Radio->setChecked(true);
    const QPointF at = QRectF(Radio->rect()).center();
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, Radio->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers at once and passes through event filters set on the application as well
    // as those on the radio. A filter set on the application would thus see the other window's
    // radio too and has to tell the two apart.
    QApplication::sendEvent(Radio, &twice);
    return Radio->isChecked();
  };
  auto form = Make();
  ShowFilter(*form, [&](TQuenzReportesFilterInventarioForm& f) {
    for (const char* option : {"CheckSeriales", "DetallarProveedores"})
      EXPECT_FALSE(keptAfterDoubleClick(Find<QRadioButton>(f, option))) << option;
    EXPECT_TRUE(keptAfterDoubleClick(&elsewhere)) << "the filter shown";
  });
  // Asked again after the filter has closed, because the report window keeps its filter object for
  // as long as it is open.
  EXPECT_TRUE(keptAfterDoubleClick(&elsewhere)) << "the report window open";
}

// The range buttons pick from the items window, kept for the window's
// life; the box shows the key or, by order, the item's description or
// reference.
TEST_F(InventoryReportTest, RangeButtonsPickFromTheItemsWindowByOrder) {
  {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Sinventario");
    // Gives ITEM002 a reference of its own, so that the three orders lead to three different texts
    // and a mix-up between them would show.
    ASSERT_TRUE(t.FindKey({data::TVariant::FromString("ITEM002")}));
    t.Edit();
    t.FieldByName("FI_REFERENCIA")->SetAsString("REF-ARROZ");
    t.Post();
    t.Close();
  }
  auto form = Make();
  struct TCase {
    const char* Order;
    const char* Shown;
  };
  const TCase cases[] = {{"Orden_Codigo", "ITEM002"},
                         {"Orden_Nombre", "Arroz integral 1 Kg"},
                         {"Orden_Referencia", "REF-ARROZ"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shown);
    ui::testing::ClickControl(*form, c.Order);
    // Both boxes are emptied because the upper one takes over the picked item when it is empty.
    // Left filled from the previous order, it would not show whether that copying works.
    ui::testing::Find<QLineEdit>(*form, "EditDesde")->clear();
    ui::testing::Find<QLineEdit>(*form, "EditHasta")->clear();
    ui::testing::AnswerNextModal([](QWidget& w) {
      EXPECT_STREQ(w.metaObject()->className(), "tarvel::records::TQuenzInfoInventarioForm");
      // Stands for the user's choice. The window hands back just the key; the text in the box has
      // to be looked up by the order chosen.
      static_cast<records::TQuenzInfoForm&>(w).FSelectedKey = "ITEM002";
      return ui::mrOk;
    });
    // This button belongs to the lower bound, and DetalleAutorizados006 below to the upper one,
    // whatever their names suggest.
    ui::testing::ClickControl(*form, "DetalleCategoria006");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditDesde")->text().toStdString(), c.Shown);
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text().toStdString(), c.Shown) << "an empty upper bound follows";
  }
  // A cancelled pick must not touch the box, which still holds the reference from the last case.
  ui::testing::AnswerNextModal(ui::mrCancel);
  ui::testing::ClickControl(*form, "DetalleAutorizados006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*form, "EditHasta")->text().toStdString(), "REF-ARROZ") << "nothing chosen leaves the box";
  // Each queued answer was used up by a window that did open. A button that opened nothing would
  // leave its answer here.
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

TEST_F(InventoryReportTest, WarehousePickAndExpiryDate) {
  // Set before the window is made; it is the date the expiry box proposes further down.
  shell::SessionSettings().FechaTrabajo = "15/03/2026";
  AddRow("Sdepositos", {{"FDP_CODIGO", "1"}, {"FDP_DESCRIPCION", "Depósito Central"}});
  AddRow("Sdepositos", {{"FDP_CODIGO", "2"}, {"FDP_DESCRIPCION", "Depósito Este"}});
  auto form = Make();
  // The filter belongs to the report window and can be worked on directly without being shown.
  TQuenzReportesFilterInventarioForm& f = *form->Filtro;
  // Several warehouses picked: no single code is found, box and code empty.
  QLineEdit* warehouse = Find<QLineEdit>(f, "Edit_Depositos");
  QPushButton* pick = Find<QPushButton>(f, "Detalle_Depositos");
  // Stale values are put into box and code first, so that finding both empty afterwards is the
  // work of the pick and not their starting state.
  warehouse->setText("Viejo");
  f.FCodigoDeposito = "9";
  ui::testing::AnswerNextModal([](QWidget& w) {
    EXPECT_STREQ(w.metaObject()->className(), "tarvel::records::TQuenzInfoDepositosForm");
    // Several picks come back as one text with commas. Looked up as a single code, "1,2" matches
    // no warehouse, so neither a description nor a code may remain.
    static_cast<records::TQuenzInfoForm&>(w).FSelectedKey = "1,2";
    return ui::mrOk;
  });
  pick->click();
  EXPECT_EQ(warehouse->text(), "");
  EXPECT_EQ(f.FCodigoDeposito, "");
  // One warehouse found: its description and code.
  ui::testing::AnswerNextModal([](QWidget& w) {
    static_cast<records::TQuenzInfoForm&>(w).FSelectedKey = "2";
    return ui::mrOk;
  });
  pick->click();
  EXPECT_EQ(warehouse->text(), "Depósito Este");
  EXPECT_EQ(f.FCodigoDeposito, "2");
  QCheckBox* expiry = Find<QCheckBox>(f, "CheckVencimientos");
  QLineEdit* date = Find<QLineEdit>(f, "EditVencimientos");
  // Ticking the box fills in the working date, and unticking it empties the date again, so no
  // forgotten date stays behind an option that is off.
  expiry->click();
  EXPECT_EQ(date->text(), "15/03/2026");
  expiry->click();
  EXPECT_EQ(date->text(), "");
}

// Works on the operations filter by itself, without the report window, and shapes it through the
// menu permissions of the fixture.
class OperationsFilterTest : public testing::SelectReportsFixture {
 protected:
  // Before runs after the form is made and its classifications are bound but before it is shown,
  // since rows and groups are laid out from flags that have to be set by then.
  ui::TFormPtr<TQuenzFiltroOperacionesForm> Show(std::function<void(TQuenzFiltroOperacionesForm&)> Before = nullptr) {
    ui::TFormPtr<TQuenzFiltroOperacionesForm> form(ui::TForm::Create<TQuenzFiltroOperacionesForm>(nullptr));
    form->BindClasificaciones();
    if (Before) Before(*form);
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }
  // Takes permissions away by hiding menu items. It has to come before Show, and successive calls
  // add up within a test because nothing here makes an item visible again.
  void Hide(std::initializer_list<const char*> Items) {
    for (const char* name : Items) menus->Item(name).SetVisible(false);
  }
};

TEST_F(OperationsFilterTest, PermissionsShapeTheGroups) {
  const int full = Show()->height();
  {
    auto form = Show();
    // The starting position of the purchases group; the sales group is expected at the same 143
    // once purchases are gone.
    EXPECT_EQ(Find<QGroupBox>(*form, "GroupCompras")->x(), 143);
    EXPECT_EQ(Find<QCheckBox>(*form, "CheckTransferencias")->text(), "Transferencias ");
    SavePicture(*form, "TQuenzFiltroOperacionesForm");
  }
  // No purchases: the sales group moves left into their place.
  Hide({"Menu_OrdenesCompra", "Menu_OrdenServicio", "Menu_Compras", "Menu_Devolucion_Compras", "Menu_NotasProveedor"});
  {
    auto form = Show();
    auto box = [&](const char* name) { return Find<QCheckBox>(*form, name); };
    EXPECT_FALSE(Find<QGroupBox>(*form, "GroupCompras")->isVisible());
    EXPECT_EQ(Find<QGroupBox>(*form, "GroupVentas")->x(), 143);
    // The fifth sales box starts the second column.
    EXPECT_EQ(box("CheckClienteEntrega")->pos(), QPoint(130, 24));
    // The next box in that column comes 25 pixels lower, from 24 to 49.
    EXPECT_EQ(box("CheckApartados")->pos(), QPoint(130, 49));
    // A hidden kind must also be unchecked, or the report would include operations the user has no
    // permission to see.
    for (const char* name : {"CheckCompras", "CheckNotaEntrega", "CheckDevCompras"})
      EXPECT_FALSE(box(name)->isChecked());
    QGroupBox* sales = Find<QGroupBox>(*form, "GroupVentas");
    EXPECT_TRUE(testing::ChoosePopupEntry(*sales, "Marcar Todas"));
    EXPECT_TRUE(box("CheckPedidos")->isChecked());
    EXPECT_FALSE(box("CheckCompras")->isChecked()) << "hidden boxes stay unchecked";
    EXPECT_TRUE(testing::ChoosePopupEntry(*sales, "Desmarcar Todas"));
    EXPECT_FALSE(box("CheckFacturas")->isChecked());
    SavePicture(*form, "TQuenzFiltroOperacionesForm-sincompras");
  }
  // No kind at all: the status group moves up and the window shortens.
  Hide({"TransferenciasOption", "CargosOption", "DescargosOption", "AjustesOption", "Menu_Presupuestos",
        "Menu_Pedidos", "Menu_Facturas", "Menu_Devoluciones", "Menu_NotasdeEntrega", "Menu_Apartados"});
  {
    // Both Hide calls are in force now: five purchase items from the first, then four inventory
    // and six sales items from the second.
    auto form = Show();
    QGroupBox* inventory = Find<QGroupBox>(*form, "GroupInventario");
    // The hidden inventory group keeps its position and height, which is why it can serve as the
    // measure for where the status group goes and how much the window shrinks.
    EXPECT_EQ(Find<QGroupBox>(*form, "GroupStatus")->y(), inventory->y());
    EXPECT_EQ(form->height(), full - inventory->height());
    TInventoryReportChoices c;
    form->FillChoices(c);
    // What counts for the report is the set of choices handed on, and with no kind permitted every
    // entry of it is off.
    for (bool checked : c.Operaciones) EXPECT_FALSE(checked);
  }
}

TEST_F(OperationsFilterTest, MarkAllOnPurchasesLeavesHiddenBoxesUnchecked) {
  // One kind is hidden while the group itself stays, so the popup entry has both a visible and a
  // hidden box to deal with.
  Hide({"Menu_OrdenServicio"});
  auto form = Show();
  EXPECT_TRUE(testing::ChoosePopupEntry(*Find<QGroupBox>(*form, "GroupCompras"), "Marcar Todas"));
  EXPECT_TRUE(Find<QCheckBox>(*form, "CheckOrdenesCompra")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(*form, "CheckOrdenesServicio")->isChecked());
  // The same popup entries exist on each group but act on the boxes of the group they were opened
  // from.
  EXPECT_TRUE(testing::ChoosePopupEntry(*Find<QGroupBox>(*form, "GroupVentas"), "Desmarcar Todas"));
  EXPECT_TRUE(Find<QCheckBox>(*form, "CheckOrdenesCompra")->isChecked()) << "another group's entry leaves it";
}

// Three independent conditions decide the rows: the destination box needs a warehouse, the user
// row a user code, and the cost-centre row both the request for centres and an accounting folder.
// The first case asks for centres without the folder and the third has the folder without asking,
// so neither alone is enough.
TEST_F(OperationsFilterTest, DestinationUserAndCostCentreRows) {
  struct {
    const char* Name;
    bool ConDestino;
    std::string User;
    bool Centres, Accounting;
    bool DestinoShown, UserShown, CentreShown;
  } cases[] = {
      {"warehouse given", true, "1", true, false, true, true, false},
      {"no warehouse", false, "1", true, true, false, true, true},
      {"no user, no centres asked", false, "", false, true, false, false, false},
  };
  for (const auto& c : cases) {
    shell::SessionUser().UserCode = c.User;
    shell::FolderSettings().DirectorioContable = "Conta\\";
    shell::FolderSettings().EmpresaContable = "E01\\";
    // Removed at the start of each case, because the folder made by an earlier case would
    // otherwise count for this one.
    std::filesystem::remove_all(NativeOf("Conta"));
    if (c.Accounting) {
      std::filesystem::create_directories(NativeOf("Conta\\E01\\DATA"));
      // The file holds a single letter and is no real table: its being there is enough for the
      // cost-centre row to show.
      std::ofstream(NativeOf("Conta\\E01\\DATA\\k7CCuentas.DAT")) << "x";
    }
    auto form = Show([&](TQuenzFiltroOperacionesForm& f) {
      f.FConDestino = c.ConDestino;
      f.FConCentrosCosto = c.Centres;
    });
    QCheckBox* destination = Find<QCheckBox>(*form, "CheckDestino");
    EXPECT_EQ(destination->isVisible(), c.DestinoShown) << c.Name;
    EXPECT_EQ(Find<QLineEdit>(*form, "EditUsuario")->isVisible(), c.UserShown) << c.Name;
    EXPECT_EQ(Find<QLineEdit>(*form, "Edit_CentroDeCosto")->isVisible(), c.CentreShown) << c.Name;
    // The option boxes below the rows stay clear of the cost-centre row.
    for (const char* rowName : {"Edit_CentroDeCosto", "LEdit_CentroDeCosto", "BInfoCentro_006"})
      for (const char* boxName : {"CheckClasificacion", "CheckImpuestos", "CheckDestino", "CheckMonedas"}) {
        QWidget* row = Find<QWidget>(*form, rowName);
        QWidget* box = Find<QWidget>(*form, boxName);
        // Pairs with a hidden member are passed over, since a hidden widget keeps its geometry and
        // may share the place with a visible one.
        if (row->isVisible() && box->isVisible()) {
          EXPECT_FALSE(row->geometry().intersects(box->geometry()))
              << c.Name << ": " << rowName << " under " << boxName;
        }
      }
    if (c.DestinoShown) {
      EXPECT_TRUE(destination->isEnabled());
      // A transfer brings its own destination warehouse into play, so choosing transfers locks the
      // destination option and changes its caption. The caption ends with the text of the
      // transfers box, trailing space included.
      ui::testing::ClickControl(*form, "CheckTransferencias");
      EXPECT_FALSE(destination->isEnabled()) << c.Name;
      EXPECT_EQ(destination->text(), "Activar el Depositos  destino para las operaciones de Transferencias ");
    }
  }
}

TEST_F(InventoryReportTest, ThePrintedReportHoldsTheLinesADirectScanSelects) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  // ITEM002's movements in March 2026, and lines the choices leave out.
  AddLine("SDetalleCompra", 6, 1, "CP-100", "ITEM002", 10, 2);   // in 10 -> 10
  AddLine("SDetalleVenta", 11, 1, "FA-200", "ITEM002", 3, 5);    // out 3 -> 7
  AddLine("SDetalleInv", 4, 1, "AJ-300", "ITEM002", -2, 7);      // adjustment out 2 -> 5
  AddLine("SDetalleInv", 2, 1, "CA-400", "ITEM002", 4, 9);       // charge in 4 -> 9
  AddLine("SDetalleVenta", 11, 5, "FA-201", "ITEM002", 1, 10);   // voided: not checked
  AddLine("SDetalleVenta", 9, 1, "PR-500", "ITEM002", 1, 11);    // quote: not checked
  AddLine("SDetalleInv", 3, 1, "DE-600", "ITEM003", 1, 12);      // another item, out of range
  // The item is both ends of the range, which is what keeps ITEM003 out. The kinds and statuses
  // left unchecked by the window keep out the quote and the voided invoice.
  auto form = Make({"ITEM002", "", "", ""});
  ui::testing::ClickControl(*form, "B_Impresora004");
  const QString pdf = ui::TPrinters::LastPdfFile();
  ASSERT_FALSE(pdf.isEmpty());
  const std::optional<QString> text = ui::testing::PdfText(pdf, true);
  ASSERT_TRUE(text);
  const QString t = *text;
  EXPECT_TRUE(ui::testing::HasWords(t, "Operaciones de Inventario")) << t.toStdString();
  EXPECT_TRUE(ui::testing::HasWords(t, "Desde el 01/01/2026 hasta el 31/12/2026"));
  EXPECT_TRUE(ui::testing::HasWords(t, "Desde : ITEM002"));
  // Document, date, label, quantity of no effect, in, out, cost, running stock.
  auto line = [](const char* doc, const char* date, const char* label, const char* in, const char* out,
                 const char* stock) {
    // Turns the decimal point into a pattern that takes a comma or a point, so the test does not
    // depend on the number format in use.
    const auto n = [](const char* v) { return QString(v).replace(".", "[,.]"); };
    return QString("%1\\s+%2\\s+%3\\s+0[,.]00\\s+%4\\s+%5\\s+1[,.]00\\s+%6")
        .arg(doc, date, label, n(in), n(out), n(stock));
  };
  struct {
    const char* Document;
    QString Line;
  } rows[] = {
      {"CP-100", line("CP-100", "02/03/2026", "COM", "10.00", "0.00", "10.00")},
      {"FA-200", line("FA-200", "05/03/2026", "FAC", "0.00", "3.00", "7.00")},
      {"AJ-300", line("AJ-300", "07/03/2026", "AJU", "0.00", "2.00", "5.00")},
      {"CA-400", line("CA-400", "09/03/2026", "CAR", "4.00", "0.00", "9.00")},
  };
  for (const auto& r : rows) EXPECT_TRUE(t.contains(QRegularExpression(r.Line))) << r.Document << "\n" << t.toStdString();
  for (const char* left : {"FA-201", "PR-500", "DE-600", "ITEM003"}) EXPECT_FALSE(t.contains(left)) << left;
  // The subtotal adds up the columns: in 10 + 4 = 14, out 3 + 2 = 5. Their difference, 9, is the
  // last running stock above. The dot does not match a line break, so both sums have to stand on
  // the subtotal's own line.
  EXPECT_TRUE(t.contains(QRegularExpression("Subtotal ITEM002.*14[,.]00\\s+5[,.]00")));
}

// The lines of operations and lines that name none, of one day: within a
// day they come in the line tables' order (inventory, purchases, sales)
// and, within a table, by line number, whatever order they are read in.
TEST_F(InventoryReportTest, TheLinesOfADayComeByTableAndLineNumber) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  // Two headers of the day under test and one of a later day. The lines below tie some of their
  // number to them and leave others without, so both ways of reading lines meet on 5 March.
  const int charge = AddOperation(2, 5), purchase = AddOperation(6, 5), invoice = AddOperation(11, 20);
  AddLine("SDetalleInv", 2, 1, "CA-10", "ITEM002", 4, 5, 1, 0, "", charge);       // in 4 -> 4
  AddLine("SDetalleInv", 4, 1, "AJ-11", "ITEM002", -1, 5);                        // out 1 -> 3
  // Entered before the purchase but expected after it, as sales come last within a day. In entry
  // order its stock would be 1 instead of 11.
  AddLine("SDetalleVenta", 11, 1, "FA-12", "ITEM002", 2, 5);                      // out 2 -> 11
  AddLine("SDetalleCompra", 6, 1, "CP-13", "ITEM002", 10, 5, 1, 0, "", purchase); // in 10 -> 13
  AddLine("SDetalleVenta", 11, 1, "FA-14", "ITEM002", 1, 20, 1, 0, "", invoice);  // out 1 -> 10
  // It names a valid invoice, but the line's own status counts too, and that keeps it out.
  AddLine("SDetalleVenta", 11, 5, "FA-15", "ITEM002", 1, 20, 1, 0, "", invoice);  // voided: not checked
  const std::optional<QString> text = PrintedText({"ITEM002", "", "", ""});
  ASSERT_TRUE(text);
  const QString t = *text;
  struct {
    const char* Document;
    const char* Stock;
  } rows[] = {{"CA-10", "4"}, {"AJ-11", "3"}, {"CP-13", "13"}, {"FA-12", "11"}, {"FA-14", "10"}};
  qsizetype at = 0;
  for (const auto& r : rows) {
    // Between the label and the stock stand four numbers: no effect, in, out and cost. The stock
    // depends on all lines before it, so a wrong order would show there even if the documents were
    // found.
    const QRegularExpression line(QString("%1\\s+\\d\\d/03/2026\\s+\\S+(\\s+[\\d,.]+){4}\\s+%2[,.]00").arg(r.Document, r.Stock));
    const QRegularExpressionMatch m = line.match(t, at);
    ASSERT_TRUE(m.hasMatch()) << r.Document << " with the stock " << r.Stock << " after the rows before it\n"
                              << t.toStdString();
    // The next search starts where this row ended, which is how the loop tests the order and not
    // just the presence of the rows.
    at = m.capturedEnd();
  }
  EXPECT_FALSE(t.contains("FA-15"));
}

// The lines of an operation issued outside the dates stay out, whether it
// is numbered among the operations of the dates (the sales: read as one
// range of the line index) or they are scattered around it (the
// purchases: read one operation at a time).
TEST_F(InventoryReportTest, TheLinesOfAnOperationOutsideTheDatesStayOut) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  // The order of these calls decides the numbers. Here the 2025 sale falls between two sales of
  // 2026, so a range from the first to the last also takes in its lines, and they have to be
  // dropped afterwards.
  const int sale = AddOperation(11, 5), oldSale = AddOperation(11, 6, 2025), laterSale = AddOperation(11, 7);
  const int purchase = AddOperation(6, 8);
  // Three old purchases in a row between two of 2026, so that just two of the five numbers are
  // wanted.
  const int oldPurchases[] = {AddOperation(6, 9, 2025), AddOperation(6, 10, 2025), AddOperation(6, 11, 2025)};
  const int laterPurchase = AddOperation(6, 12);
  AddLine("SDetalleVenta", 11, 1, "FA-21", "ITEM002", 1, 5, 1, 0, "", sale);
  // The line itself is dated 6 March 2026, inside the period. It is the 2025 date of its header
  // that keeps it out, so a test of the line's date alone would let it through.
  AddLine("SDetalleVenta", 11, 1, "FA-22", "ITEM002", 1, 6, 1, 0, "", oldSale);
  AddLine("SDetalleVenta", 11, 1, "FA-23", "ITEM002", 1, 7, 1, 0, "", laterSale);
  AddLine("SDetalleCompra", 6, 1, "CP-24", "ITEM002", 1, 8, 1, 0, "", purchase);
  // Gives CP-25, CP-26 and CP-27 on days 9, 10 and 11, one for each old purchase.
  for (int i = 0; i < 3; ++i)
    AddLine("SDetalleCompra", 6, 1, "CP-2" + std::to_string(5 + i), "ITEM002", 1, 9 + i, 1, 0, "", oldPurchases[i]);
  AddLine("SDetalleCompra", 6, 1, "CP-28", "ITEM002", 1, 12, 1, 0, "", laterPurchase);
  const std::optional<QString> text = PrintedText({"ITEM002", "", "", ""});
  ASSERT_TRUE(text);
  for (const char* kept : {"FA-21", "FA-23", "CP-24", "CP-28"}) EXPECT_TRUE(text->contains(kept)) << kept;
  for (const char* left : {"FA-22", "CP-25", "CP-26", "CP-27"}) EXPECT_FALSE(text->contains(left)) << left;
}

// With a warehouse chosen, a transfer counts as an entry into it or an
// exit from it by the side it is on, and the lines of other warehouses
// stay out.
TEST_F(InventoryReportTest, AChosenWarehouseTakesTheLinesOfItsSide) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  // The last two numbers are the source and the target warehouse. The same kind is an entry or an
  // exit depending on which of them is warehouse 1.
  AddLine("SDetalleInv", 1, 1, "TR-40", "ITEM002", 5, 5, 2, 1);   // from 2 into 1: in 5 -> 5
  AddLine("SDetalleInv", 1, 1, "TR-41", "ITEM002", 2, 6, 1, 3);   // from 1 to 3: out 2 -> 3
  AddLine("SDetalleInv", 1, 1, "TR-42", "ITEM002", 7, 7, 2, 3);   // between others: left out
  AddLine("SDetalleVenta", 11, 1, "FA-43", "ITEM002", 1, 8, 1);   // sold from 1: out 1 -> 2
  AddLine("SDetalleVenta", 11, 1, "FA-44", "ITEM002", 4, 9, 2);   // sold from 2: left out
  const std::optional<QString> text = PrintedText({"ITEM002", "", "Depósito Central", "1"});
  ASSERT_TRUE(text);
  const QString t = *text;
  struct {
    const char *Document, *Date, *Label, *In, *Out, *Stock;
  } rows[] = {
      {"TR-40", "05/03/2026", "TRA", "5", "0", "5"},
      {"TR-41", "06/03/2026", "TRA", "0", "2", "3"},
      {"FA-43", "08/03/2026", "FAC", "0", "1", "2"},
  };
  // Both transfers print the same label, so the column of the quantity is what tells their
  // direction. The stock follows warehouse 1 alone: 5, then 3, then 2.
  for (const auto& r : rows) {
    const QString line = QString("%1\\s+%2\\s+%3\\s+0[,.]00\\s+%4[,.]00\\s+%5[,.]00\\s+1[,.]00\\s+%6[,.]00")
                             .arg(r.Document, r.Date, r.Label, r.In, r.Out, r.Stock);
    EXPECT_TRUE(t.contains(QRegularExpression(line))) << r.Document << "\n" << t.toStdString();
  }
  for (const char* left : {"TR-42", "FA-44"}) EXPECT_FALSE(t.contains(left)) << left;
}

// Lines of several items read in no order of their codes, one document
// spanning items and another coming back after others: each item shows
// its own lines under its heading, the items in code order.
TEST_F(InventoryReportTest, EachItemShowsItsOwnLinesWhateverOrderTheyAreRead) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  // The stock is kept per item and starts at nothing, so sales without an earlier entry take it
  // below zero: ITEM003 goes to -1 and then to -6.
  AddLine("SDetalleVenta", 11, 1, "FA-50", "ITEM003", 1, 5);  // out 1 -> -1
  AddLine("SDetalleVenta", 11, 1, "FA-50", "ITEM001", 2, 5);  // out 2 -> -2
  AddLine("SDetalleVenta", 11, 1, "FA-50", "ITEM002", 3, 5);  // out 3 -> -3
  AddLine("SDetalleVenta", 11, 1, "FA-51", "ITEM001", 4, 6);  // out 4 -> -6
  AddLine("SDetalleVenta", 11, 1, "FA-50", "ITEM003", 5, 7);  // out 5 -> -6
  AddLine("SDetalleInv", 2, 1, "CA-52", "ITEM002", 6, 8);     // in 6 -> 3
  // No context, so the range is open and the report covers the items table from end to end.
  const std::optional<QString> text = PrintedText();
  ASSERT_TRUE(text);
  const QString t = *text;
  struct {
    const char *Item, *Document, *Date, *Label, *In, *Out, *Stock;
  } rows[] = {
      {"ITEM001", "FA-50", "05/03/2026", "FAC", "0", "2", "-2"},
      {"ITEM001", "FA-51", "06/03/2026", "FAC", "0", "4", "-6"},
      {"ITEM002", "FA-50", "05/03/2026", "FAC", "0", "3", "-3"},
      {"ITEM002", "CA-52", "08/03/2026", "CAR", "6", "0", "3"},
      {"ITEM003", "FA-50", "05/03/2026", "FAC", "0", "1", "-1"},
      {"ITEM003", "FA-50", "07/03/2026", "FAC", "0", "5", "-6"},
  };
  // Each line after its item's heading and before the next item's.
  qsizetype at = 0;
  // Matches no item, so the first row begins by looking for its heading.
  const char* item = "";
  for (const auto& r : rows) {
    if (std::string(item) != r.Item) {
      item = r.Item;
      // The search goes on from the last row found, so a heading that came too early would be
      // missed and the test would fail. The word boundary keeps ITEM001 from matching a longer
      // code that starts with it.
      at = t.indexOf(QRegularExpression(QString("Item : %1\\b").arg(r.Item)), at);
      ASSERT_GE(at, 0) << r.Item << "\n" << t.toStdString();
    }
    const QString line = QString("%1\\s+%2\\s+%3\\s+0[,.]00\\s+%4[,.]00\\s+%5[,.]00\\s+1[,.]00\\s+%6[,.]00")
                             .arg(r.Document, r.Date, r.Label, r.In, r.Out, r.Stock);
    const qsizetype found = t.indexOf(QRegularExpression(line), at);
    ASSERT_GE(found, 0) << r.Item << " " << r.Document << " " << r.Date << "\n" << t.toStdString();
    // One position further on, because at may stand on the heading of this very item. The result
    // is negative for the last item, which has no heading after it.
    const qsizetype next = t.indexOf("Item : ", at + 1);
    if (next >= 0) {
      EXPECT_LT(found, next) << r.Item << " " << r.Document << " " << r.Date;
    }
    // Stays at the start of the row found. The same row cannot serve twice, as rows of one item
    // differ in document or date; ITEM003 has FA-50 on two days.
    at = found;
  }
}

// An items table of several blocks of the items walk (300 items and one
// whose code has a letter outside ASCII), the descriptions in the other
// order from the codes, every seventh item moved: each moved item shows
// once under its own code and description, in the order chosen, and no
// other; asked for, the items without movement show as well.
TEST_F(InventoryReportTest, EveryMovedItemOfAWholeTableShowsOnceInTheChosenOrder) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  constexpr int kItems = 300;
  auto code = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "BLK%03d", i);
    return std::string(text);
  };
  // Runs against the codes: BLK000 is Desc 299 and BLK299 is Desc 000, so the order by description
  // is the exact reverse of the order by code.
  auto description = [](int i) {
    char text[24];  // room for any int
    std::snprintf(text, sizeof text, "Desc %03d", kItems - 1 - i);
    return std::string(text);
  };
  {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Sinventario");
    // The items are added to those already in the table, so the checks further down look at the
    // BLK codes alone.
    auto add = [&](const std::string& Code, const std::string& Description) {
      t.Append();
      t.FieldByName("FI_CODIGO")->SetAsString(Code);
      t.FieldByName("FI_DESCRIPCION")->SetAsString(Description);
      t.FieldByName("FI_CLASIFICACION")->SetAsInteger(0);
      t.FieldByName("FI_STATUS")->SetAsBoolean(true);
      t.Post();
    };
    for (int i = 0; i < kItems; ++i) add(code(i), description(i));
    add("BLKÑ", "Ñandú");
    t.Close();
  }
  std::vector<int> moved;
  // Takes 3, 10, 17 and so on up to 297, which makes 43 moved items and 257 without movement.
  for (int i = 3; i < kItems; i += 7) {
    moved.push_back(i);
    AddLine("SDetalleVenta", 11, 1, "FB-" + std::to_string(i), code(i), 1, 5);
  }
  AddLine("SDetalleVenta", 11, 1, "FB-N", "BLKÑ", 2, 6);
  // The headings of the items of this test, in the printed order.
  auto headings = [](const QString& Text) {
    std::vector<std::string> out;
    // A description has one word or two: Ñandú, or Desc 296. The second word is therefore
    // optional, and a space left at the end is trimmed.
    const QRegularExpression heading("Item : (BLK\\S*) (\\S+ ?\\S*)");
    for (auto it = heading.globalMatch(Text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      out.push_back(m.captured(1).toStdString() + " " + m.captured(2).trimmed().toStdString());
    }
    return out;
  };
  auto print = [&](const char* Order, bool WithoutMovement) {
    auto form = Make();
    ui::testing::ClickControl(*form, Order);
    ui::testing::Find<QCheckBox>(*form, "CheckSinMovimiento")->setChecked(WithoutMovement);
    ui::testing::ClickControl(*form, "B_Impresora004");
    const std::optional<QString> text = ui::testing::PdfText(ui::TPrinters::LastPdfFile(), true);
    // An expectation and not an assertion, since an assertion of the test library returns without
    // a value and cannot stand in a function that returns one. An empty text makes the comparisons
    // after it fail.
    EXPECT_TRUE(text);
    return text ? *text : QString();
  };
  // Takes one copy of the heading out and lets the rest be compared exactly. Where the accented
  // code sorts is thus left open, while its absence is reported and a second copy would break the
  // comparison.
  auto without = [](std::vector<std::string> List, const std::string& Heading) {
    const auto at = std::find(List.begin(), List.end(), Heading);
    EXPECT_NE(at, List.end()) << Heading;
    if (at != List.end()) List.erase(at);
    return List;
  };
  const std::string accented = "BLKÑ Ñandú";
  {
    SCOPED_TRACE("by code");
    const QString t = print("Orden_Codigo", false);
    std::vector<std::string> expected;
    for (int i : moved) expected.push_back(code(i) + " " + description(i));
    EXPECT_EQ(without(headings(t), accented), expected) << t.toStdString();
    for (int i : moved)
      EXPECT_TRUE(t.contains(QRegularExpression(QString("FB-%1\\s+05/03/2026").arg(i)))) << i;
    // The accented item needs its line as well as its heading, which shows that its code is
    // matched between the lines and the items table.
    EXPECT_TRUE(t.contains(QRegularExpression("FB-N\\s+06/03/2026")));
  }
  {
    SCOPED_TRACE("by description");
    const QString t = print("Orden_Nombre", false);
    std::vector<std::string> expected;
    // Walks the moved items backwards: 297 comes first as Desc 002 and 3 last as Desc 296.
    for (auto i = moved.rbegin(); i != moved.rend(); ++i) expected.push_back(code(*i) + " " + description(*i));
    EXPECT_EQ(without(headings(t), accented), expected) << t.toStdString();
  }
  {
    SCOPED_TRACE("with the items without movement");
    const QString t = print("Orden_Codigo", true);
    std::vector<std::string> expected;
    for (int i = 0; i < kItems; ++i) expected.push_back(code(i) + " " + description(i));
    EXPECT_EQ(without(headings(t), accented), expected);
    // At least 300 - 43 = 257 marks. It is a lower bound because items already in the table may
    // have no movement either.
    EXPECT_GE(t.count("Sin movimiento"), kItems - static_cast<qsizetype>(moved.size()));
  }
}

}  // namespace
}  // namespace tarvel::reports
