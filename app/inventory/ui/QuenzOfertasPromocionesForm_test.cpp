/*
 * Drives the offers window as a user would, by row clicks and keys inside a modal run, and checks
 * the entry area after each step. The fixture fixes the settings the layout depends on, makes the
 * window through the window registry and keeps both the owning handle and a typed pointer to it. A
 * test first calls Open to set the item and load its rows, then Run to look at the window while it
 * is shown. Amounts read through InitText are integers scaled by 10000, so 120000 stands for 12.
 * Both tests run once per session kind and end by checking the shared tables.
 */
#include "app/inventory/ui/QuenzOfertasPromocionesForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "app/inventory/ui/ItemListFixture_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/DemoInventory.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowRegistry.h"
#include "app/inventory/ui/InventoryWindows.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::inventory {
namespace {

using ui::testing::Find;

// Owns one freshly made window per test. The value parameter chooses the session kind, which the
// base fixture exposes through Remote().
class OfertasFormTest : public testing::ItemListFixture {
 protected:
  void SetUp() override {
    ItemListFixture::SetUp();
    // These settings are shared by the whole process and the second test turns two of them on, so
    // every run starts by setting them explicitly instead of relying on test order.
    shell::CommonSettings().DefaultAmountDecimals = 2;
    shell::CommonSettings().Tax1Active = false;
    shell::DataSettings().ActivarImpuesto2 = false;
    shell::SessionSettings().ActivarCodigoUnico = false;
    RegisterInventoryWindows();
    made = shell::MakeWindowAs<shell::IOffersWindow>(shell::kOffersClass, nullptr);
    // A fatal failure in SetUp makes googletest skip the test body, so the tests can use made and
    // form without checking them again.
    ASSERT_TRUE(made);
    form = dynamic_cast<TQuenzOfertasPromocionesForm*>(made.Form.get());
    ASSERT_NE(form, nullptr);
  }
  void TearDown() override {
    // The window goes before the base fixture tears down its session and data. From here on form
    // points to a destroyed object.
    made.Form.reset();
    ItemListFixture::TearDown();
  }
  // Sets the item first and loads its rows second, both through the interface, the way an opener
  // does. Capacity is scaled by 10000.
  void Open(const std::string& Code, Currency Capacity) {
    shell::TOffersItem item;
    item.Caption = "Ofertas y Presentaciones Arroz blanco 1 Kg";
    item.Capacidad = Capacity;
    made.Window->SetItem(item);
    made.Window->LoadOfertas(Code);
  }
  int Run(const std::function<void(TQuenzOfertasPromocionesForm&)>& Work) {
    return RunModal(*form, [&] { Work(*form); });
  }
  // The click goes to the viewport because a Qt scroll area receives its mouse events there, and
  // ItemRect gives the row's place in it. Key events, by contrast, are sent to the list itself.
  void ClickRow(int Index) {
    QTest::mouseClick(Find<ui::TOwnerDrawList>(*form, "ListSustitutos")->viewport(), Qt::LeftButton, {},
                      Find<ui::TOwnerDrawList>(*form, "ListSustitutos")->ItemRect(Index).center());
  }
  // The suffix keeps the pictures of the two session kinds apart, since both runs save under the
  // same base name.
  void Picture(const QString& Name) { SavePicture(*form, Name + (Remote() ? "Remoto" : "")); }

  // made.Form holds the window and form is only a typed view of it, valid until TearDown resets
  // made.
  shell::TMadeWindow<shell::IOffersWindow> made;
  TQuenzOfertasPromocionesForm* form = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Kinds, OfertasFormTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

// Walks the demo item's three rows: two offers and one presentation. An ASSERT that fails inside
// the lambda leaves only the lambda, so the table checks after Run still take place.
TEST_P(OfertasFormTest, RowsInLineOrderShowTheirFieldsByClicksAndKeys) {
  Open(shell::kDemoItemWithLists, 120000);
  Run([&](TQuenzOfertasPromocionesForm& f) {
    ASSERT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->Count(), 3);
    // A row's text is its line number padded to six digits followed by the description, with
    // nothing between them.
    EXPECT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->Text(0), "000001Precio especial");
    EXPECT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->Text(1), "000002Descuento fin de semana");
    EXPECT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->Text(2), "000003Caja de 12 unidades");
    EXPECT_EQ(f.Caption(), "Ofertas y Presentaciones Arroz blanco 1 Kg");
    EXPECT_EQ(Find<ui::TInfoHeader>(f, "HeaderControl1")->Text(4), "Precio");
    // Built with the session's decimal separator, so the check holds under any regional format.
    // Finding these six characters at position 15 proves the alignment too: the price text ends at
    // column 21.
    const std::string discount = std::string("10") + GetFormatSettings().DecimalSeparator + "00%";
    EXPECT_EQ(
        OfferColumnTexts(*Find<ui::TOwnerDrawList>(f, "ListSustitutos")->ObjectAs<RegPartes>(1))[4].find(discount),
        15u);
    EXPECT_FALSE(Find<QFrame>(f, "Panel1")->isEnabled());
    EXPECT_FALSE(Find<QFrame>(f, "PanelAvanzado")->isVisible());
    // No taxes and no unique codes: total and commission at 62 and 92.
    EXPECT_FALSE(Find<ui::TQuenzNumberEdit>(f, "SinImpuestoPrecio1")->isVisible());
    EXPECT_FALSE(Find<ui::TQuenzNumberEdit>(f, "Impuesto1Precio1")->isVisible());
    EXPECT_FALSE(Find<ui::TQuenzEdit>(f, "Edit_CodigoUnico")->isVisible());
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "TotalPrecio1")->y(), 62);
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "EditComisiones")->y(), 92);
    // Grabbing the window paints it at once, so ColumnLines is read after the rows have been
    // drawn. Four lines separate the five columns.
    f.grab();
    EXPECT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->ColumnLines, (std::vector<int>{78, 276, 356, 436}));
    Picture("Ofertas");

    // The discount offer: its weekdays, hours and discount.
    ClickRow(1);
    EXPECT_EQ(Find<ui::TTabControl>(f, "TabControl1")->TabIndex(), kTabOfertas);
    EXPECT_EQ(Find<ui::TQuenzEdit>(f, "DescripOferta")->text(), "Descuento fin de semana");
    EXPECT_EQ(Find<QComboBox>(f, "TipoOferta")->currentText(), "Descuento");
    EXPECT_EQ(Find<QLineEdit>(f, "HoraInicio")->text(), "02:30");
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "QuenzPorcentEdit")->Porcent(), entry::TPorcent::Porcentaje);
    // Ten percent, scaled: 10 * 10000 = 100000. The kind of value, percentage here, is held apart
    // from the number.
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "QuenzPorcentEdit")->InitText(), 100000);
    // Nine rows when the days are chosen singly. The weekend offer has rows 7 and 8 ticked and row
    // 2 clear; an offer valid every day has only two rows, as the price offer shows below.
    ASSERT_EQ(Find<ui::TCheckListBox>(f, "CheckListBox1")->Count(), 9);
    EXPECT_TRUE(Find<ui::TCheckListBox>(f, "CheckListBox1")->Checked(7));
    EXPECT_TRUE(Find<ui::TCheckListBox>(f, "CheckListBox1")->Checked(8));
    EXPECT_FALSE(Find<ui::TCheckListBox>(f, "CheckListBox1")->Checked(2));
    EXPECT_FALSE(Find<ui::TQuenzDateEdit>(f, "FechaInicio")->text().isEmpty());

    // The presentation switches the tab and shows capacity and factor.
    ClickRow(2);
    EXPECT_EQ(Find<ui::TTabControl>(f, "TabControl1")->TabIndex(), kTabPresentaciones);
    EXPECT_TRUE(Find<ui::TQuenzNumberEdit>(f, "EditCapacidad")->isVisible());
    EXPECT_TRUE(Find<ui::TQuenzNumberEdit>(f, "EditFactor")->isVisible());
    EXPECT_TRUE(Find<QComboBox>(f, "TipoPresenta")->isVisible());
    EXPECT_FALSE(Find<QComboBox>(f, "TipoOferta")->isVisible());
    EXPECT_EQ(Find<QComboBox>(f, "TipoPresenta")->currentText(), "Detallada");
    // Scaled values again: capacity 12, factor 1.5 and total 185.30.
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "EditCapacidad")->InitText(), 120000);
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "EditFactor")->InitText(), 15000);
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "TotalPrecio1")->InitText(), 1853000);
    Picture("OfertasPresentacion");

    // By keys: up to the price offer, Enter shows it; every day set.
    Find<ui::TOwnerDrawList>(f, "ListSustitutos")->setFocus();
    // The click above left row 2 current, so two steps up reach row 0. Return then takes the same
    // path as a click, through ListSustitutosEnterKey.
    QTest::keyClick(Find<ui::TOwnerDrawList>(f, "ListSustitutos"), Qt::Key_Up);
    QTest::keyClick(Find<ui::TOwnerDrawList>(f, "ListSustitutos"), Qt::Key_Up);
    QTest::keyClick(Find<ui::TOwnerDrawList>(f, "ListSustitutos"), Qt::Key_Return);
    EXPECT_EQ(Find<ui::TTabControl>(f, "TabControl1")->TabIndex(), kTabOfertas);
    EXPECT_FALSE(Find<ui::TQuenzNumberEdit>(f, "EditCapacidad")->isVisible());
    EXPECT_EQ(Find<ui::TQuenzEdit>(f, "DescripOferta")->text(), "Precio especial");
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "TotalPrecio1")->InitText(), 152600);
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "EditComisiones")->Porcent(), entry::TPorcent::Porcentaje);
    EXPECT_TRUE(Find<QCheckBox>(f, "CheckExclusivo")->isChecked());
    ASSERT_EQ(Find<ui::TCheckListBox>(f, "CheckListBox1")->Count(), 2);
    EXPECT_EQ(Find<ui::TCheckListBox>(f, "CheckListBox1")->Text(1), "Todos los días");
    EXPECT_TRUE(Find<ui::TCheckListBox>(f, "CheckListBox1")->Checked(1));
    EXPECT_EQ(Find<QLineEdit>(f, "HoraInicio")->text(), "08:00");
    // Escape closes.
    QTest::keyClick(Find<ui::TOwnerDrawList>(f, "ListSustitutos"), Qt::Key_Escape);
  });
  // Showing and browsing the rows must leave the table files as they were before the window
  // opened.
  EXPECT_EQ(TableFiles(), filesAtStart);
  ExpectSharedTablesPlain();
}

TEST_P(OfertasFormTest, AnItemWithoutOffersShowsAnEmptyDisabledRowAndTheDefaults) {
  // Changed after SetUp has already made the window, so the positions checked below also prove
  // that the layout reads these settings later than construction.
  shell::CommonSettings().Tax1Active = true;
  shell::SessionSettings().ActivarCodigoUnico = true;
  Open("ITEM004", 0);  // an item no demo writer gives offers
  Run([&](TQuenzOfertasPromocionesForm& f) {
    // An empty list still holds one row, and the list is disabled so that this row cannot be
    // clicked as if it were an offer.
    ASSERT_EQ(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->Count(), 1);
    EXPECT_FALSE(Find<ui::TOwnerDrawList>(f, "ListSustitutos")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(f, "HoraInicio")->text(), "12:01");
    EXPECT_EQ(Find<QLineEdit>(f, "HoraFinal")->text(), "11:59");
    EXPECT_TRUE(Find<QCheckBox>(f, "Activo")->isChecked());
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "EditDescarga")->InitText(), 10000);
    EXPECT_FALSE(Find<QComboBox>(f, "TipoPresenta")->isEnabled());  // capacity 0 becomes 1
    // The two tax rows take 30 pixels each and push the rest down by 60: the total goes from 62 to
    // 122 and the commission from 92 to 152, compared with the first test.
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "SinImpuestoPrecio1")->y(), 62);
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "Impuesto1Precio1")->y(), 92);
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "TotalPrecio1")->y(), 122);
    EXPECT_EQ(Find<ui::TQuenzNumberEdit>(f, "EditComisiones")->y(), 152);
    EXPECT_EQ(Find<ui::TQuenzEdit>(f, "Edit_CodigoUnico")->y(), 186);
    Picture("OfertasVacio");
  });
  ExpectSharedTablesPlain();
}

}  // namespace
}  // namespace tarvel::inventory
