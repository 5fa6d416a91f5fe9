/*
 * Checks the client-terms rules at two depths: pure functions fed with hand-made rows and names,
 * and loaders run on the demo company's tables. The pure tests compare exact texts, so their
 * fixture pins the global decimals and separators and puts them back afterwards. The loader tests
 * pass small callbacks that look up items, categories and persons, collect the rows through a
 * sink, and then check that each shared table has no filter and no range and is on its former
 * index. The last test appends its own payment forms and flag rows before reading them back.
 */
#include "app/inventory/core/ClientTerms.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/inventory/core/RowCollector_testutil.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DemoClientTerms.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::inventory {
namespace {

// Currency values are integers counting ten-thousandths, so 10 * kUnit is 10.00 and a raw 55000 is
// 5.50.
constexpr Currency kUnit = 10000;

// Builds six names where just the listed levels are filled; the others stay empty and so count as
// not offered. Levels are 1 to 6 and go to index level - 1, so a 0 or a 7 would write outside the
// array. The " :" ending gives the stripping of one colon something to remove.
TPriceNames Names(std::initializer_list<int> Levels) {
  TPriceNames names{};
  for (int level : Levels) names[static_cast<std::size_t>(level - 1)] = "Precio " + std::to_string(level) + " :";
  return names;
}

// A row priced at Price on every level, foreign prices ten times higher.
RegPartes PricedRow(std::uint8_t Position, Currency Quantity, Currency Price) {
  RegPartes r;
  r.Tipo = Position;
  r.Cantidad = Quantity;
  // Adding the level to the raw price makes each level different, so a wrong level or currency
  // shows in the last digits. With Price 100000, level 4 holds 100004 and its Importado 10 *
  // 100004 = 1000040.
  for (int level = 1; level <= 6; ++level) {
    r.SetLevelPrice(level, Price + level);
    shell::SetCurrency(r.Costos.data(), shell::RegCostos::Level(level) + shell::RegNivelPrecio::Importado,
                       10 * (Price + level));
  }
  return r;
}

// ---- texts and numbers --------------------------------------------------------------------------

class ClientTermsNumbers : public ::testing::Test {
 protected:
  // The settings are global to the process, so both are copied before being changed. The expected
  // texts below hold for two decimals, '.' and ',' whatever the machine's own format is.
  void SetUp() override {
    saved = shell::CommonSettings();
    formats = GetFormatSettings();
    shell::CommonSettings().DefaultAmountDecimals = 2;
    shell::CommonSettings().DefaultQuantityDecimals = 2;
    GetFormatSettings().DecimalSeparator = '.';
    GetFormatSettings().ThousandSeparator = ',';
  }
  // Puts back both copies whole, so that tests running later in the same process do not inherit
  // these decimals and separators.
  void TearDown() override {
    shell::CommonSettings() = saved;
    GetFormatSettings() = formats;
  }
  shell::TCommonSettings saved;
  TFormatSettings formats;
};

// Each quote in the client code is doubled to stay inside the literal. "O'N'" therefore ends in
// three quotes: two for its own last one and one that closes the literal.
TEST(ClientTermsTexts, FiltersDoubleTheQuotesOfTheClient) {
  EXPECT_EQ(AgreementsFilterText("C'1"), "FCV_CLIENTE = 'C''1' AND FCV_VISIBLE = True");
  EXPECT_EQ(ChargesFilterText("O'N'"), "FCF_CLIENTE = 'O''N''' AND FCF_VISIBLE = True AND FCF_TIPO = 0");
}

// The offered names and the level table must agree position by position, because a row stores a
// position and not a level. Levels 1, 2 and 5 give {1, 2, 5, 0, 0, 0}: position 2 means level 5,
// and the zeros mark positions without a name.
TEST(ClientTermsTexts, PriceLevelsAreThePositionsOfTheNamedLevels) {
  struct Case {
    TPriceNames Names;
    std::vector<std::string> Offered;
    TNivelesPrecio Niveles;
  };
  // One of the two colons must survive, and the blank before them too: "Mayor ::" becomes "Mayor
  // :". As it is the sole name, position 0 maps to level 2.
  TPriceNames colons{};
  colons[1] = "Mayor ::";
  const Case cases[] = {
      {Names({1, 2, 5}), {"Precio 1 ", "Precio 2 ", "Precio 5 "}, {1, 2, 5, 0, 0, 0}},
      {Names({1, 3, 4}), {"Precio 1 ", "Precio 3 ", "Precio 4 "}, {1, 3, 4, 0, 0, 0}},
      {Names({1, 2, 3, 4, 5, 6}), {"Precio 1 ", "Precio 2 ", "Precio 3 ", "Precio 4 ", "Precio 5 ", "Precio 6 "},
       {1, 2, 3, 4, 5, 6}},
      {colons, {"Mayor :"}, {2, 0, 0, 0, 0, 0}},
      {TPriceNames{}, {}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OfferedPriceNames(c.Names), c.Offered);
    EXPECT_EQ(NivelesPrecioOf(c.Names), c.Niveles);
  }
}

// Positions count from 0 among the offered names. One past the names finds a 0 in the level table,
// and one past the table itself, such as 6 or 255, must also give 0 instead of indexing beyond its
// six entries.
TEST_F(ClientTermsNumbers, AChargeShowsAndSumsThePriceOfItsNamedLevelOrNothing) {
  struct Case {
    std::uint8_t Position;
    TPriceNames Names;
    bool Foreign;
    Currency Price;
  };
  const Case cases[] = {
      {2, Names({1, 3, 4}), false, 10 * kUnit + 4},      // position 2 is level 4
      {2, Names({1, 3, 4}), true, 100 * kUnit + 40},     // its Importado
      {0, Names({1, 3, 4}), false, 10 * kUnit + 1},
      {4, Names({1, 3, 4}), false, 0},                   // past the three names
      {3, Names({1, 3, 4}), true, 0},
      {5, Names({1, 2, 3, 4, 5, 6}), false, 10 * kUnit + 6},
      {6, Names({1, 2, 3, 4, 5, 6}), false, 0},          // outside 0 to 5
      {255, Names({1, 2, 3, 4, 5, 6}), false, 0},
  };
  for (const Case& c : cases) {
    const RegPartes r = PricedRow(c.Position, kUnit, 10 * kUnit);
    EXPECT_EQ(ChargeLevelPrice(r, NivelesPrecioOf(c.Names), c.Foreign), c.Price) << int(c.Position);
  }
  // 2 x 10.00 + 1 x 5.50 on level 1, and a charge past the levels adding nothing.
  const TNivelesPrecio all = NivelesPrecioOf(Names({1, 2, 3, 4, 5, 6}));
  // PricedRow with price 0 still leaves the raw values 1 to 6 on the levels, so level 1 is
  // overwritten with the real price. Position 7 lies outside the table, which is why its quantity
  // of 3 must not count.
  RegPartes ten = PricedRow(0, 2 * kUnit, 0), half = PricedRow(0, kUnit, 0), none = PricedRow(7, 3 * kUnit, 0);
  ten.SetLevelPrice(1, 10 * kUnit);
  half.SetLevelPrice(1, 55000);
  // The null entry stands between two priced rows to show that the sum skips it and goes on to the
  // next one.
  const std::vector<const RegPartes*> rows{&ten, nullptr, &half, &none};
  // An exact comparison works here because 25.5 has an exact binary form.
  EXPECT_EQ(ChargesTotal(rows, all, false, true), 25.5);
  EXPECT_EQ(ChargesTotal(rows, all, false, false), 0);
  EXPECT_EQ(AmountText(ChargesTotal(rows, all, false, true)), std::string(15, ' ') + "25.50");
  EXPECT_EQ(ChargeCells(none, all, false).Precio, std::string(16, ' ') + "0.00");
}

TEST_F(ClientTermsNumbers, DiscountsCellsAndCounts) {
  struct Discount {
    double Stored;
    Currency Monto;
    bool Percent;
    std::string Text;
  };
  // The sign carries the percentage and Monto keeps the absolute value: -12.5 becomes 125000 with
  // Indicador3 set. The last two cases straddle the fifth decimal: 2.00004 is 20000.4
  // ten-thousandths and goes down to 20000, while 2.00006 is 20000.6 and goes up to 20001, shown
  // as "2.0001".
  for (const Discount& d : {Discount{-5, 50000, true, "5%"}, Discount{5, 50000, false, "5"},
                            Discount{-12.5, 125000, true, "12.5%"}, Discount{0, 0, false, "0"},
                            Discount{2.00004, 20000, false, "2"}, Discount{2.00006, 20001, false, "2.0001"}}) {
    RegPartes r;
    SetChargeDiscount(r, d.Stored);
    EXPECT_EQ(r.Monto, d.Monto) << d.Stored;
    EXPECT_EQ(r.Indicador3 != 0, d.Percent) << d.Stored;
    EXPECT_EQ(ChargeDiscountText(r), d.Text) << d.Stored;
  }

  RegPartes charge = PricedRow(0, 2 * kUnit, 10 * kUnit);
  charge.Estado = 1;
  charge.Entero1 = 12;
  charge.Entero2 = 3;
  // A whole-unit item shows its quantity without decimals. The same 2 units read "2" here and
  // "2.00" once the flag is cleared below, both padded to seven characters.
  charge.SinDecimales = 1;
  TChargeCells c = ChargeCells(charge, NivelesPrecioOf(Names({1})), false);
  EXPECT_EQ(c.Status, "Activo");
  EXPECT_EQ(c.Cuotas, "      12");
  EXPECT_EQ(c.Aplicadas, "       3");
  EXPECT_EQ(c.Cantidad, "      2") << "the width pads with blanks";
  charge.Estado = 0;
  charge.SinDecimales = 0;
  c = ChargeCells(charge, NivelesPrecioOf(Names({1})), false);
  EXPECT_EQ(c.Status, "Inactivo");
  EXPECT_EQ(c.Cantidad, "   2.00");
  EXPECT_EQ(ItemCountText(4), "4.000000000000000000") << "the directive's 20 decimals, as many as a real has";

  // The value is put in the local slot alone, so asking for the foreign one must show zero and not
  // fall back to the other. The number fills 20 characters and the percent sign comes after them
  // as the 21st.
  RegPartes agreement;
  shell::SetCurrency(agreement.Costos.data(), shell::RegCostos::CostoPromedio, 10 * kUnit);
  agreement.Indicador1 = 1;
  agreement.Estado = 1;
  EXPECT_EQ(AgreementCells(agreement, false).Kind, "Descuento");
  EXPECT_EQ(AgreementCells(agreement, false).Value, std::string(15, ' ') + "10.00%");
  EXPECT_EQ(AgreementCells(agreement, true).Value, std::string(16, ' ') + "0.00%") << "the foreign slot is empty";
  agreement.Indicador1 = 0;
  agreement.Estado = 0;
  EXPECT_EQ(AgreementCells(agreement, false).Kind, "Precio");
  EXPECT_EQ(AgreementCells(agreement, false).Value, std::string(15, ' ') + "10.00");
}

// The two texts follow different rules: a '1' counts anywhere in the sales text but just at the
// start of the accounts text, so "10" lists the form and "01" does not. An empty accounts text is
// enough by itself.
TEST(ClientTermsTexts, PaymentFormsQualifyByTransactionsSalesOrAccounts) {
  struct Case {
    bool Transacciones;
    std::string Ventas, Cuentas;
    bool Listed;
  };
  const Case cases[] = {
      {true, "000", "0", true},   {false, "001", "0", true},  {false, "100000", "00", true},
      {false, "000", "", true},   {false, "000", "0", false}, {false, "000", "10", true},
      {false, "000", "01", false}, {false, "", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PaymentFormQualifies(c.Transacciones, c.Ventas, c.Cuentas), c.Listed)
        << c.Transacciones << " " << c.Ventas << " '" << c.Cuentas << "'";
  const std::vector<TNodoFormaPago> fixed = FixedPaymentForms();
  ASSERT_EQ(fixed.size(), 5u);
  std::vector<std::string> codes;
  for (const TNodoFormaPago& n : fixed) codes.push_back(n.TextoForma + "=" + ExclusionCode(n));
  // The fixed codes are not consecutive: Transferencias is 8, not 4. Flag rows are found by these
  // texts, so a changed code would no longer match the exclusions already stored.
  EXPECT_EQ(codes, (std::vector<std::string>{"Efectivo=0-0", "Cheque=0-1", "Tarjeta Débito=0-2",
                                             "Tarjeta Crédito=0-3", "Transferencias=0-8"}));
  // The node holds its code first and its class second, whereas the text puts the class first:
  // {17, 1} gives "1-17".
  EXPECT_EQ(ExclusionCode({17, 1, "Vale"}), "1-17");
  EXPECT_EQ(ExclusionUserCode("CL0001"), "CLTCL0001");
}

// ---- loaders on the demo company ----------------------------------------------------------------

class ClientTermsLoaders : public shell::testing::DemoCompanyFixture {
 protected:
  // The base fixture is set up before the file sets are created, and the system files are opened
  // before the inventory and client ones. TearDown runs the opposite way, so the tables are gone
  // before the base fixture ends.
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    formats = GetFormatSettings();
    GetFormatSettings().DecimalSeparator = '.';
    files = std::make_unique<shell::TSistemaFiles>(nullptr);
    files->Connect(true);
    files->SistemaOpenFiles();
    inventario = std::make_unique<shell::TInventarioFiles>(nullptr);
    inventario->InventarioOpenFiles();
    clientes = std::make_unique<shell::TClientesFiles>(nullptr);
    clientes->ClientesOpenFiles(false);
  }
  void TearDown() override {
    clientes.reset();
    inventario.reset();
    files.reset();
    GetFormatSettings() = formats;
    DemoCompanyFixture::TearDown();
  }
  // The returned function keeps a pointer to the fixture and writes to its shared work buffer, so
  // it must not outlive the test. Kind 1 looks in the items; other kinds look in the categories.
  TDescribeTerm Describe() {
    return [this](int Kind, const std::string& Code, bool& Whole) {
      TTarvelTable& t = Kind == 1 ? *inventario->FI_INVENTARIOS : *inventario->FD_CATEGORIAS;
      return GetItemInfo(0, Code, Kind == 1 ? "FI_DESCRIPCION" : "FD_DESCRIPCION", t, Whole, *files->FX_FIXED, work);
    };
  }
  TAuthorizedName Person() {
    return [this](std::int64_t Code) { return AuthorizedName(*clientes->FCA_AUTORIZADO, Code); };
  }
  TReadItemRow ReadItem() {
    return [this](const std::string& Code, RegPartes& Row) {
      bool whole = false;
      const std::string text =
          GetItemInfo(0, Code, "FI_DESCRIPCION", *inventario->FI_INVENTARIOS, whole, *files->FX_FIXED, work);
      // A missing item leaves before its costs are read, so the row's cost record stays as it was
      // and its prices remain 0. The generic text of the charges list replaces the "not available"
      // one.
      if (text == kDescripcionNoDisponible) return std::string(kDescripcionCargo);
      shell::ReadItemCosts(*files->FX_FIXED, Code, Row.Costos.data());
      Row.SinDecimales = whole;
      return text;
    };
  }
  // States the loaders' duty towards the shared tables: no filter, no filter text, no range, and
  // the index given by the caller. The table's name goes with each failure because several tables
  // pass through here.
  static void ExpectPlain(TTarvelTable& t, const std::string& Index) {
    EXPECT_FALSE(t.Filtered()) << t.Name();
    EXPECT_EQ(t.Filter(), "") << t.Name();
    EXPECT_FALSE(t.Ranged()) << t.Name();
    EXPECT_EQ(t.IndexName(), Index) << t.Name();
  }

  TFormatSettings formats;
  std::unique_ptr<shell::TSistemaFiles> files;
  std::unique_ptr<shell::TInventarioFiles> inventario;
  std::unique_ptr<shell::TClientesFiles> clientes;
  shell::TRegCostosBuffer work{};
};

TEST_F(ClientTermsLoaders, AgreementsOfAClientLiveInLineOrderWithTheirDescriptions) {
  for (bool foreign : {false, true}) {
    testing::TCollected got;
    std::string saved;
    // The loader reports the index it found through saved, and the check at the end of the loop
    // compares the table with that.
    LoadAgreementRows(*clientes->FCV_CONVENIO, shell::kDemoTermsClient, foreign, saved, Describe(), got.Sink(),
                      got.Sorting());
    const std::string blanks30(30, ' ');
    ASSERT_EQ(got.Texts.size(), 5u);
    EXPECT_EQ(got.Texts[0], ItemRowText(1, "CAT01", "Alimentos"));
    // The general agreement has no item or category code to show, so 30 blanks fill the code's
    // column between the line number and the fixed description.
    EXPECT_EQ(got.Texts[1], "000002" + blanks30 + "Convenio General");
    EXPECT_EQ(got.Texts[2], ItemRowText(3, "ITEM001", "Arroz blanco 1 Kg"));
    EXPECT_EQ(got.Texts[3], ItemRowText(4, "NOEXISTE", kDescripcionNoDisponible));
    EXPECT_EQ(got.Texts[4], ItemRowText(5, "CAT98", kDescripcionNoDisponible));
    const RegPartes& item = *got.Rows[2];
    // The value goes to the slot of the currency being loaded and the other slot stays 0. On each
    // pass 12.50 is therefore found with the same foreign flag and nothing with the opposite one.
    EXPECT_EQ(AgreementValue(item, foreign), 125000);
    EXPECT_EQ(AgreementValue(item, !foreign), 0);
    EXPECT_EQ(item.Estado, 0);
    EXPECT_EQ(item.Indicador2, 1);
    EXPECT_EQ(item.Indicador3, 0);
    EXPECT_EQ(item.SinDecimales, 0) << "Arroz is sold by fractions";
    EXPECT_EQ(item.Grabado, 1);
    const RegPartes& category = *got.Rows[0];
    EXPECT_EQ(category.Estado, 1);
    EXPECT_EQ(category.Indicador1, 1);
    EXPECT_EQ(category.Indicador2, 0);
    EXPECT_EQ(got.Rows[1]->Indicador2, 2);
    EXPECT_EQ(got.Rows[1]->Indicador3, 1);
    EXPECT_GT(got.Rows[1]->DiaInicial, 0);
    EXPECT_EQ(got.SortCalls, (std::vector<bool>{true, false}));
    ExpectPlain(*clientes->FCV_CONVENIO, saved);
  }
}

// "C" begins the codes of both other clients yet must list nothing, which shows that the code is
// matched whole and not as a prefix. "C'1" needs its quote handled to find its row.
TEST_F(ClientTermsLoaders, AClientWithAQuoteListsItsOwnAgreementsOnly) {
  for (const auto& [client, count] : {std::pair{"C'1", 1u}, std::pair{"C", 0u}, std::pair{"CL0002", 1u}}) {
    testing::TCollected got;
    std::string saved;
    LoadAgreementRows(*clientes->FCV_CONVENIO, client, false, saved, Describe(), got.Sink(), got.Sorting());
    EXPECT_EQ(got.Texts.size(), count) << client;
    ExpectPlain(*clientes->FCV_CONVENIO, "");
  }
}

TEST_F(ClientTermsLoaders, AFailureMidwayLeavesTheTermsTablesAsTheyWere) {
  int calls = 0;
  testing::TCollected got;
  std::string saved;
  EXPECT_THROW(LoadAgreementRows(
                   *clientes->FCV_CONVENIO, shell::kDemoTermsClient, false, saved,
                   [&](int, const std::string&, bool&) -> std::string {
                     // The first description succeeds and the second throws, so the failure comes
                     // while the table is filtered, ranged and partly walked. The false in
                     // SortCalls shows that sorting is also switched back when the exception
                     // leaves the loader.
                     if (++calls == 2) throw std::runtime_error("lectura");
                     return "x";
                   },
                   got.Sink(), got.Sorting()),
               std::runtime_error);
  EXPECT_EQ(got.SortCalls, (std::vector<bool>{true, false}));
  ExpectPlain(*clientes->FCV_CONVENIO, "");

  testing::TCollected charges;
  EXPECT_THROW(LoadChargeRows(
                   *clientes->FCF_CARGOSFIJO, shell::kDemoTermsClient, saved, Person(),
                   [&](const std::string&, RegPartes&) -> std::string { throw std::runtime_error("lectura"); },
                   charges.Sink(), charges.Sorting()),
               std::runtime_error);
  EXPECT_EQ(charges.SortCalls, (std::vector<bool>{true, false}));
  ExpectPlain(*clientes->FCF_CARGOSFIJO, "");
}

TEST_F(ClientTermsLoaders, ChargesOfKindZeroLiveInLineOrderWithItemsAndPersons) {
  testing::TCollected got;
  std::string saved;
  // Sets a known index first, so that the check near the end can tell whether the search for
  // authorised persons put it back.
  clientes->FCA_AUTORIZADO->SetIndexName("");
  LoadChargeRows(*clientes->FCF_CARGOSFIJO, shell::kDemoTermsClient, saved, Person(), ReadItem(), got.Sink(),
                 got.Sorting());
  ASSERT_EQ(got.Texts.size(), 4u) << "kind 1 and invisible rows never load";
  EXPECT_EQ(got.Texts[0], ItemRowText(1, "ITEM003", "Tornillo de 1/4 pulgada"));
  EXPECT_EQ(got.Texts[1], ItemRowText(2, "ITEM001", "Arroz blanco 1 Kg"));
  EXPECT_EQ(got.Texts[2], ItemRowText(3, "NOEXISTE", "Descripción"));
  // The fourth row shows 6 and not 4: the number comes from the stored line and is not a count of
  // the rows loaded.
  EXPECT_EQ(got.Texts[3], ItemRowText(6, "ITEM004", "Clavo de 2 pulgadas"));
  const RegPartes& screw = *got.Rows[0];
  EXPECT_EQ(screw.Estado, 0);
  EXPECT_EQ(screw.Entero1, 6);
  EXPECT_EQ(screw.Tipo, 1);
  EXPECT_EQ(screw.Monto, 50000);
  EXPECT_EQ(screw.Indicador3, 0);
  EXPECT_EQ(screw.SinDecimales, 1);
  // Tipo 1 is the second position, which is level 2 when six levels are offered; its 9000 is the
  // 0.90 that enters the total below.
  EXPECT_EQ(screw.LevelPrice(2), 9000) << "the cost record read and restored";
  const RegPartes& rice = *got.Rows[1];
  EXPECT_EQ(rice.Estado, 1);
  EXPECT_EQ(rice.Entero1, 12);
  EXPECT_EQ(rice.Entero2, 3);
  EXPECT_EQ(rice.Cantidad, 20000);
  EXPECT_EQ(rice.Monto, 50000);
  EXPECT_EQ(rice.Indicador3, 1);
  EXPECT_EQ(rice.Texto1, "Zulay Zambrano");
  EXPECT_EQ(rice.LevelPrice(1), 240000);
  EXPECT_EQ(got.Rows[2]->LevelPrice(1), 0) << "a missing item has no prices";
  EXPECT_EQ(got.Rows[3]->Texto1, "") << "a code that is no integer names nobody";
  EXPECT_EQ(got.Rows[3]->Tipo, 9);
  // 1 x 0.90 + 2 x 24.00, the missing item and the position past the levels adding nothing.
  std::vector<const RegPartes*> rows;
  // These are borrowed pointers: the collector owns the rows and must live as long as the list.
  for (const auto& r : got.Rows) rows.push_back(r.get());
  EXPECT_EQ(AmountText(ChargesTotal(rows, NivelesPrecioOf(Names({1, 2, 3, 4, 5, 6})), false, true)),
            std::string(15, ' ') + "48.90");
  ExpectPlain(*clientes->FCF_CARGOSFIJO, saved);
  EXPECT_EQ(clientes->FCA_AUTORIZADO->IndexName(), "");

  testing::TCollected none;
  LoadChargeRows(*clientes->FCF_CARGOSFIJO, "CL0002", saved, Person(), ReadItem(), none.Sink(), none.Sorting());
  EXPECT_TRUE(none.Texts.empty());
  EXPECT_EQ(AuthorizedName(*clientes->FCA_AUTORIZADO, 8), "");
}

TEST_F(ClientTermsLoaders, ExclusionsListQualifyingFormsAndMarkTheClientsFlagRows) {
  TTarvelTable& forms = *files->F_FormasPago;
  struct Form {
    const char* Name;
    bool Transacciones;
    const char *Ventas, *Cuentas;
  };
  // Each form tests one rule: Vale has an empty accounts text, Zelle has transactions, Cupón has a
  // '1' inside its sales text, and Bono meets none. Bono still takes code 2, so the listed codes
  // go 1, 3, 4.
  for (const Form& f : {Form{"Vale", false, "000", ""}, Form{"Bono", false, "000", "0"},
                        Form{"Zelle", true, "000", "0"}, Form{"Cupón", false, "010", "0"}}) {
    forms.Append();
    forms.FieldByName("PG_DESCRIPCION")->SetAsString(f.Name);
    forms.FieldByName("PG_TRANSACCIONES")->SetAsBoolean(f.Transacciones);
    forms.FieldByName("PG_STRINGVENTAS")->SetAsString(f.Ventas);
    forms.FieldByName("PG_STRINGCUENTAS")->SetAsString(f.Cuentas);
    forms.Post();
  }
  const std::vector<TNodoFormaPago> nodes = PaymentFormRows(forms);
  std::vector<std::string> texts;
  for (const TNodoFormaPago& n : nodes) texts.push_back(n.TextoForma + "=" + ExclusionCode(n));
  EXPECT_EQ(texts, (std::vector<std::string>{"Efectivo=0-0", "Cheque=0-1", "Tarjeta Débito=0-2",
                                             "Tarjeta Crédito=0-3", "Transferencias=0-8", "Vale=1-1", "Zelle=1-3",
                                             "Cupón=1-4"}));

  TTarvelTable& flags = *files->FUsersFlag;
  // The "1-2" row excludes Bono, which is not listed, so it must mark no node. The row of CL0003
  // has type "2" and must be ignored although its user and code would match.
  for (const auto& [user, type, code] : {std::tuple{"CLTCL0001", "3", "0-1"}, std::tuple{"CLTCL0001", "3", "1-3"},
                                         std::tuple{"CLTCL0001", "3", "1-2"}, std::tuple{"CLTCL0002", "3", "0-0"},
                                         std::tuple{"CLTCL0003", "2", "0-8"}}) {
    flags.Append();
    flags.FieldByName("FU_CODEUSER")->SetAsString(user);
    flags.FieldByName("FU_TIPO")->SetAsString(type);
    flags.FieldByName("FU_CODE")->SetAsString(code);
    flags.Post();
  }
  struct Case {
    std::string Client;
    std::vector<bool> Marks;
  };
  const Case cases[] = {
      {"CL0001", {false, true, false, false, false, false, true, false}},
      {"CL0002", {true, false, false, false, false, false, false, false}},
      {"CL0003", std::vector<bool>(8, false)},  // another kind of flag
      {"CL0004", std::vector<bool>(8, false)},
  };
  for (const Case& c : cases) EXPECT_EQ(ExclusionMarks(flags, c.Client, nodes), c.Marks) << c.Client;
}

}  // namespace
}  // namespace tarvel::inventory
