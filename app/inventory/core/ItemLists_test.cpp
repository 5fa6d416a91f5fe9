/*
 * Checks the item-list routines in two layers. The first tests call the text helpers and the cost
 * total directly, some of them under a fixture that pins decimals and separators. The loader tests
 * run on the demo company's tables and pass Describe and CurrentCost, both built on GetItemInfo,
 * to the loaders, whose rows land in a TCollected that mimics a sorted list. Because the loaders
 * borrow shared tables, ExpectRestored checks filter, range and index afterwards, also after a
 * failure. Currency values are integers scaled by 10000, so 15000 means 1.5.
 */
#include "app/inventory/core/ItemLists.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/inventory/core/RowCollector_testutil.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/DemoInventory.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::inventory {
namespace {

using data::TVariant;

// ---- texts -------------------------------------------------------------------------------------

TEST(ItemListTexts, RowsCarryNumberCodeAndDescriptionAtFixedCharacters) {
  struct Case {
    int Number;
    std::string Code, Description, ExpectCode, ExpectDescription;
  };
  const std::string longCode(40, 'C');
  const std::string longDescription = std::string(70, 'd');
  // The second case cuts 40 characters to 30 and 70 to 60. The third shows that widths count
  // characters, not bytes: "Ñandú" is five characters but seven UTF-8 bytes, and still gets 25
  // blanks.
  const Case cases[] = {
      {1, "ITEM002", "Arroz integral", "ITEM002" + std::string(23, ' '), "Arroz integral" + std::string(46, ' ')},
      {3, longCode, longDescription, std::string(30, 'C'), std::string(60, 'd')},
      {0, "Ñandú", "Café con leche", "Ñandú" + std::string(25, ' '), "Café con leche" + std::string(46, ' ')},
  };
  for (const Case& c : cases) {
    const std::string row = ItemRowText(c.Number, c.Code, c.Description);
    // The literal prefix of five zeros fits one-digit numbers only; a case with number 10 or more
    // needs another expectation.
    EXPECT_EQ(row.substr(0, 6), "00000" + std::to_string(c.Number));
    EXPECT_EQ(RowCodeText(row), c.ExpectCode);
    EXPECT_EQ(RowDescriptionText(row), c.ExpectDescription);
  }
  // An empty row gives an empty text instead of throwing, although the code would start past its
  // end.
  EXPECT_EQ(RowCodeText(""), "");
  EXPECT_EQ(OfferRowText(12, "Caja"), "000012Caja");
}

TEST(ItemListTexts, FiltersDoubleTheQuotesOfTheCode) {
  // The run of blanks after FC_TIPO belongs to the expected text, because the whole filter string
  // is compared exactly.
  EXPECT_EQ(PartsFilterText("A'B"), "FC_CODIGOC = 'A''B' AND FC_TIPO    = 1 AND FC_VISIBLE = True");
  EXPECT_EQ(OffersFilterText("O'N'"), "FO_PRODUCTO = 'O''N''' AND FO_VISIBLE = True AND FO_TIPO = 8");
}

TEST(ItemListTexts, HoursWeekdaysAndTheLeftColumn) {
  struct Hour {
    std::string Text, Expected;
  };
  // "2:30:00 p.m." has its separator second, so a "0" goes in front and the first five characters
  // are "02:30". "9:5" becomes "09:5": the minutes are not padded. Empty text stays empty.
  for (const Hour& h : {Hour{"2:30:00 p.m.", "02:30"}, Hour{"14:05:00", "14:05"}, Hour{"02:30 AM", "02:30"},
                        Hour{"9:5", "09:5"}, Hour{"", ""}})
    EXPECT_EQ(HourText(h.Text, ':'), h.Expected) << h.Text;
  EXPECT_EQ(HourText("2.30.00", '.'), "02.30");

  const auto every = WeekdayItems((1 << 1) | (1 << 3));
  ASSERT_EQ(every.size(), 2u);
  EXPECT_EQ(every[1].Text, "Todos los días");
  EXPECT_TRUE(every[1].Checked);
  // With bit 1 clear all nine items appear. Item numbers equal bit numbers, so bit 2 checks
  // "Lunes" and bit 8 checks "Domingo".
  const auto some = WeekdayItems((1 << 2) | (1 << 8));
  ASSERT_EQ(some.size(), 9u);
  EXPECT_EQ(some[2].Text, "Lunes");
  EXPECT_EQ(some[8].Text, "Domingo");
  for (std::size_t i = 0; i < some.size(); ++i) EXPECT_EQ(some[i].Checked, i == 2 || i == 8) << i;

  struct Column {
    TOfferColumnSettings Settings;
    std::array<int, kOfferEditCount> Tops;
  };
  // Tops run in the order price, tax 1, tax 2, total, commission, unique code. With no tax active
  // the price is hidden as well, so the total moves up to 62. With only tax 2 and unique codes,
  // tax 2 takes 92 and the edits below close the gap.
  const Column columns[] = {
      {{false, false, false}, {-1, -1, -1, 62, 92, -1}},
      {{true, false, false}, {62, 92, -1, 122, 152, -1}},
      {{false, true, true}, {62, -1, 92, 122, 152, 186}},
      {{true, true, true}, {62, 92, 122, 152, 186, 216}},
  };
  for (const Column& c : columns) EXPECT_EQ(PlaceEditTops(c.Settings), c.Tops);
}

class ItemListNumbers : public ::testing::Test {
 protected:
  // The settings and formats are shared by the whole process, so they are copied here and put back
  // in TearDown. Fixed separators keep the expected texts independent of the machine's locale.
  void SetUp() override {
    saved = shell::CommonSettings();
    formats = GetFormatSettings();
    GetFormatSettings().DecimalSeparator = '.';
    GetFormatSettings().ThousandSeparator = ',';
  }
  void TearDown() override {
    shell::CommonSettings() = saved;
    GetFormatSettings() = formats;
  }
  shell::TCommonSettings saved;
  TFormatSettings formats;
};

TEST_F(ItemListNumbers, QuantitiesAmountsAndOfferColumns) {
  shell::CommonSettings().DefaultQuantityDecimals = 3;
  shell::CommonSettings().DefaultAmountDecimals = 2;
  // 30000 is 3.0000. A whole-unit row ignores the three configured decimals, and both forms are
  // right-aligned in eight characters.
  EXPECT_EQ(QuantityText(30000, true), "       3");
  EXPECT_EQ(QuantityText(30000, false), "   3.000");
  EXPECT_EQ(AmountText(1234.5), std::string(12, ' ') + "1,234.50");

  RegPartes discount;
  discount.Tipo = 1;
  discount.Indicador6 = 1;
  // Level 6 carries the discount and level 4 the total. Level 4 gets a different value here so
  // that reading the wrong level would show in the last column.
  discount.SetLevelPrice(6, 100000);
  discount.SetLevelPrice(4, 999999);
  discount.DiaInicial = 46388;
  auto c = OfferColumnTexts(discount);
  EXPECT_EQ(c[0], "Descuento");
  // Only checked for not being empty, since this fixture does not set the short date format.
  // DiaFinal is still 0, hence the empty fourth column.
  EXPECT_NE(c[2], "");
  EXPECT_EQ(c[3], "");
  // The number fills 20 characters and the percent sign comes after them, making 21 in all.
  EXPECT_EQ(c[4], std::string(15, ' ') + "10.00%");
  RegPartes price;
  price.SetLevelPrice(4, 152600);
  EXPECT_EQ(OfferColumnTexts(price)[0], "Precio");
  EXPECT_EQ(OfferColumnTexts(price)[4], std::string(15, ' ') + "15.26");
  RegPartes presentation;
  presentation.Indicador3 = 1;
  presentation.Tipo = 1;  // a presentation's kind never makes it a discount
  presentation.SetLevelPrice(4, 10000);
  EXPECT_EQ(OfferColumnTexts(presentation)[0], "Presentación");
  EXPECT_EQ(OfferColumnTexts(presentation)[4], std::string(16, ' ') + "1.00");

  RegPartes a, b;
  a.SetCostoPromedio(5000);  // 0.50 x 10
  a.Cantidad = 100000;
  b.SetCostoPromedio(180000);  // 18 x 1.5
  b.Cantidad = 15000;
  // 0.50 x 10 is 5 and 18 x 1.5 is 27, which gives 32. The null row in between is skipped.
  EXPECT_EQ(PartsCostTotal({&a, nullptr, &b}, true), 32.0);
  EXPECT_EQ(PartsCostTotal({&a, &b}, false), 0.0);
}

// ---- loaders on the demo company ----------------------------------------------------------------

using testing::TCollected;

// Opens the demo company's system and inventory tables for each test, and supplies the callbacks
// that the loaders expect from a window.
class ItemListLoaders : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    files = std::make_unique<shell::TSistemaFiles>(nullptr);
    files->Connect(true);
    files->SistemaOpenFiles();
    inventario = std::make_unique<shell::TInventarioFiles>(nullptr);
    inventario->InventarioOpenFiles();
    items = inventario->FI_INVENTARIOS;
  }
  // Reverse order of SetUp: the table holders go before the base fixture takes down the company
  // they were opened on. The items pointer must not be used after the first reset.
  void TearDown() override {
    inventario.reset();
    files.reset();
    DemoCompanyFixture::TearDown();
  }
  // The lambda keeps this, so it must not outlive the fixture. The whole-unit flag is passed on by
  // reference and GetItemInfo fills it in for the loader.
  TDescribe Describe() {
    return [this](const std::string& code, bool& whole) {
      return GetItemInfo(0, code, "FI_DESCRIPCION", *items, whole, *files->FX_FIXED, work);
    };
  }
  // Mode 1 returns the cost as text, which is parsed back to a real. A missing item gives "0" and
  // so counts as cost 0. The whole-unit flag is a throwaway here.
  std::function<double(const std::string&)> CurrentCost() {
    return [this](const std::string& code) {
      bool whole = false;
      return std::stod(GetItemInfo(1, code, "", *items, whole, *files->FX_FIXED, work));
    };
  }
  void ExpectRestored(TTarvelTable& t, const std::string& Index) {
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(t.Filter(), "");
    EXPECT_FALSE(t.Ranged());
    EXPECT_EQ(t.IndexName(), Index);
  }
  // Sets kind 1 and visible, so the row passes the parts filter and only the composite code
  // decides whether it is listed. The quantity 10000 is one unit.
  void AddPart(const std::string& Composite, const std::string& Part, int Line) {
    TTarvelTable& t = *inventario->FC_COMPUESTOS;
    t.Append();
    t.FieldByName("FC_CODIGOC")->SetAsString(Composite);
    t.FieldByName("FC_CODIGOP")->SetAsString(Part);
    t.FieldByName("FC_TIPO")->SetAsInteger(1);
    t.FieldByName("FC_NOL")->SetAsInteger(Line);
    t.FieldByName("FC_CANTIDAD")->SetAsCurrency(10000);
    t.FieldByName("FC_LASTCOSTO")->SetAsCurrency(0);
    t.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
    t.Post();
  }

  std::unique_ptr<shell::TSistemaFiles> files;
  std::unique_ptr<shell::TInventarioFiles> inventario;
  // Borrowed from inventario, not owned by the fixture.
  TTarvelTable* items = nullptr;
  shell::TRegCostosBuffer work{};
};

TEST_F(ItemListLoaders, PartsOfKindOneVisibleInLineOrderWithBothSums) {
  TCollected got;
  std::string saved;
  const TPartsSums sums = LoadPartRows(*inventario->FC_COMPUESTOS, shell::kDemoComposite, saved, Describe(),
                                       CurrentCost(), got.Sink(), got.Sorting());
  ASSERT_EQ(got.Texts.size(), 3u);
  EXPECT_EQ(got.Texts[0], ItemRowText(1, "ITEM003", "Tornillo de 1/4 pulgada"));
  EXPECT_EQ(got.Texts[1], ItemRowText(2, "ITEM004", "Clavo de 2 pulgadas"));
  EXPECT_EQ(got.Texts[2], ItemRowText(3, "ITEM002", "Arroz integral 1 Kg"));
  const RegPartes& screw = *got.Rows[0];
  EXPECT_EQ(screw.Codigo, "ITEM003");
  EXPECT_EQ(screw.CostoPromedio(), 5000);  // stored with the composition
  // Level 1 of the cost copy carries the current average cost, while CostoPromedio keeps the
  // stored one. The two differ for this part, so a mix-up of the two sums would show.
  EXPECT_EQ(screw.LevelPrice(1), 6000);    // the item's cost now
  EXPECT_EQ(screw.Cantidad, 100000);
  EXPECT_EQ(screw.SinDecimales, 1);
  EXPECT_EQ(screw.Grabado, 1);
  EXPECT_EQ(got.Rows[2]->SinDecimales, 0);
  // 10 x 0.50 + 20 x 0.25 + 1.5 x 18 against 10 x 0.60 + ...
  EXPECT_EQ(sums.Stored, 370000);
  // 6 + 5 + 27 = 38: only the first part's cost has changed, by 0.10 on ten units.
  EXPECT_EQ(sums.Current, 380000);
  EXPECT_EQ(got.SortCalls, (std::vector<bool>{true, false}));
  ExpectRestored(*inventario->FC_COMPUESTOS, "");
}

TEST_F(ItemListLoaders, AFailureMidwayLeavesThePartsTableAsItWas) {
  TTarvelTable& parts = *inventario->FC_COMPUESTOS;
  // A named index is set first, so that the final check proves the caller's index comes back and
  // not merely the default one.
  parts.SetIndexName("FI_KEYPARTE");
  int calls = 0;
  TCollected got;
  std::string saved;
  EXPECT_THROW(LoadPartRows(
                   parts, shell::kDemoComposite, saved,
                   [&](const std::string&, bool&) -> std::string {
                     // The second description fails after one row has been handed over. That row
                     // stays in the list, sorting is still switched off, and the exception reaches
                     // the caller.
                     if (++calls == 2) throw std::runtime_error("lectura");
                     return "x";
                   },
                   CurrentCost(), got.Sink(), got.Sorting()),
               std::runtime_error);
  EXPECT_EQ(got.Texts.size(), 1u);
  EXPECT_EQ(got.SortCalls, (std::vector<bool>{true, false}));
  ExpectRestored(parts, "FI_KEYPARTE");
}

TEST_F(ItemListLoaders, ACompositeWithAQuoteListsItsOwnPartsOnly) {
  AddPart("A'B", "ITEM001", 1);
  AddPart("A'B", "ITEM004", 2);
  // "A" would be listed if the code were cut at its quote, and "A'BC" if codes were matched by
  // their beginning. Neither may appear.
  AddPart("A", "ITEM002", 1);
  AddPart("A'BC", "ITEM003", 1);
  TCollected got;
  std::string saved;
  LoadPartRows(*inventario->FC_COMPUESTOS, "A'B", saved, Describe(), CurrentCost(), got.Sink(), got.Sorting());
  ASSERT_EQ(got.Rows.size(), 2u);
  EXPECT_EQ(got.Rows[0]->Codigo, "ITEM001");
  EXPECT_EQ(got.Rows[1]->Codigo, "ITEM004");
}

TEST_F(ItemListLoaders, SubstitutesSkipEmptyFieldsAndStopQuietlyWhereTheTableEnds) {
  // LoadSubstituteRows reads the current record, so the table has to be positioned first.
  ASSERT_TRUE(items->FindKey({TVariant(shell::kDemoItemWithLists)}));
  TCollected got;
  EXPECT_EQ(LoadSubstituteRows(*items, 5, Describe(), got.Sink()), 2);
  ASSERT_EQ(got.Texts.size(), 2u);
  EXPECT_EQ(got.Texts[0].substr(0, 6), "000001");
  EXPECT_EQ(RowDescriptionText(got.Texts[0]), shell::PadBlanks("Arroz integral 1 Kg", 60));
  // The number is that of the substitute field, not a running count: field 2 is empty, so the
  // second row carries 3.
  EXPECT_EQ(got.Texts[1].substr(0, 6), "000003");
  EXPECT_EQ(RowCodeText(got.Texts[1]), shell::PadBlanks(shell::kDemoUnknownItem, 30));
  EXPECT_EQ(RowDescriptionText(got.Texts[1]), shell::PadBlanks(kDescripcionNoDisponible, 60));
  EXPECT_EQ(got.Rows[1]->Grabado, 1);

  // A table with three substitute fields, all filled.
  shell::TTableLayout three;
  three.BaseName = "SinvTres";
  three.Fields = {{"FI_CODIGO", data::ftString, 20, true},
                  {"FI_SUSTITUTO1", data::ftString, 20},
                  {"FI_SUSTITUTO2", data::ftString, 20},
                  {"FI_SUSTITUTO3", data::ftString, 20}};
  three.Indexes = {{"", "FI_CODIGO", data::ixPrimary | data::ixUnique}};
  {
    // The inner scope destroys the database object before the new file is opened through a table
    // of its own.
    TTarvelDatabase database(nullptr);
    database.SetDatabaseName("Tres");
    database.SetDirectory(Base() + shell::FolderSettings().DirectorioDatos);
    database.Open();
    shell::CreateLayoutTable(*database.Handle(), "SinvTres.DAT", three);
  }
  TTarvelTable t(nullptr);
  t.SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
  t.SetTableName("SinvTres.DAT");
  t.Open();
  t.AppendRecord({TVariant("X"), TVariant("ITEM002"), TVariant("ITEM003"), TVariant("ITEM004")});
  TCollected three_rows;
  // Five fields are asked for but the table ends at FI_SUSTITUTO3. The missing fourth field ends
  // the loop without an exception, and the three rows already added are kept.
  EXPECT_EQ(LoadSubstituteRows(t, 5, Describe(), three_rows.Sink()), 3);
  EXPECT_EQ(three_rows.Texts[2].substr(0, 6), "000003");
  t.Close();
}

TEST_F(ItemListLoaders, GetItemInfoKeepsTheTablesRecordAndIndex) {
  // The shared table is closed so that another one can open the same file exclusively to add an
  // index. InventarioOpenFiles then opens it again.
  items->Close();
  {
    TTarvelTable own(nullptr);
    own.SetDatabaseName(Base() + shell::FolderSettings().DirectorioDatos);
    own.SetTableName(items->TableName());
    own.SetExclusive(true);
    own.Open();
    own.AddIndex("PORDESCRIPCION", "FI_DESCRIPCION", 0);
    own.Close();
  }
  inventario->InventarioOpenFiles();
  items->SetIndexName("PORDESCRIPCION");
  items->First();
  // Moves off the first record, so that a lookup which merely went back to the top would be
  // noticed.
  items->Next();
  const std::string before = items->FieldByName("FI_CODIGO")->AsString();
  bool whole = false;
  EXPECT_EQ(GetItemInfo(0, "ITEM003", "FI_DESCRIPCION", *items, whole, *files->FX_FIXED, work),
            "Tornillo de 1/4 pulgada");
  EXPECT_TRUE(whole);
  // Starts as true so that a missing item resetting the flag to false would be caught.
  bool untouched = true;
  EXPECT_EQ(GetItemInfo(0, "NOHAY", "FI_DESCRIPCION", *items, untouched, *files->FX_FIXED, work),
            kDescripcionNoDisponible);
  EXPECT_TRUE(untouched);
  EXPECT_EQ(GetItemInfo(1, "ITEM004", "", *items, whole, *files->FX_FIXED, work), "0.25");
  EXPECT_EQ(GetItemInfo(1, "NOHAY", "", *items, whole, *files->FX_FIXED, work), "0");
  EXPECT_EQ(items->IndexName(), "PORDESCRIPCION");
  EXPECT_EQ(items->FieldByName("FI_CODIGO")->AsString(), before);
}

TEST_F(ItemListLoaders, OffersOfKindEightVisibleInLineOrder) {
  TCollected got;
  std::string saved;
  TTarvelTable& offers = *inventario->FII_OFERTAS;
  LoadOfferRows(offers, shell::kDemoItemWithLists, saved, got.Sink(), got.Sorting());
  ASSERT_EQ(got.Texts.size(), 3u);
  EXPECT_EQ(got.Texts[0], "000001Precio especial");
  EXPECT_EQ(got.Texts[1], "000002Descuento fin de semana");
  EXPECT_EQ(got.Texts[2], "000003Caja de 12 unidades");
  const RegPartes& price = *got.Rows[0];
  EXPECT_EQ(price.Tipo, 0);
  EXPECT_EQ(price.LevelPrice(4), 152600);
  EXPECT_EQ(price.Monto, 50000);
  EXPECT_EQ(price.Indicador7, 1);
  EXPECT_EQ(price.Indicador5, 1);
  EXPECT_EQ(price.Entero3, 1 << 1);
  const RegPartes& discount = *got.Rows[1];
  EXPECT_EQ(discount.Tipo, 1);
  EXPECT_EQ(discount.Indicador6, 1);
  EXPECT_EQ(discount.LevelPrice(6), 100000);
  // Only the beginning is compared: a time of five characters and the "&" that follows it.
  EXPECT_EQ(discount.Texto1.substr(0, 6), "02:30&");
  EXPECT_EQ(discount.DiaInicial, 46388);
  const RegPartes& box = *got.Rows[2];
  // This flag makes the row a presentation, so OfferColumnTexts tests it before Tipo.
  EXPECT_EQ(box.Indicador3, 1);
  EXPECT_EQ(box.Entero4, 1);  // its kind: "Detallada"
  EXPECT_EQ(box.Tipo, 0);
  EXPECT_EQ(box.DiaInicial, 0);
  EXPECT_EQ(box.Texto1, "");
  EXPECT_EQ(box.Valor3, 1.5);
  EXPECT_EQ(box.Texto3, "7591234000128");
  EXPECT_EQ(box.Texto4, box.Texto3);
  ExpectRestored(offers, "");
}

}  // namespace
}  // namespace tarvel::inventory
