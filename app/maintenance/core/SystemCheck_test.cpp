// The system check on a copy of the demo company: missing fixed-value rows
// are made with their recomputed figures, existing ones keep them.

#include "app/maintenance/core/SystemCheck.h"

#include <gtest/gtest.h>

#include <map>

#include "app/maintenance/core/MaintenanceFixture_testutil.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"

namespace tarvel::maintenance {
namespace {

using TValues = std::vector<std::pair<std::string, data::TVariant>>;

// Each helper opens a table object of its own and closes it before returning, so the figures Fixed
// hands back come from the stored row and not from anything the check under test still holds.
class SystemCheck : public testing::MaintenanceFixture {
 protected:
  // CommonSettings is shared by the whole process and the cost test overwrites its three tax 1
  // fields. The copy is taken once the base fixture is up and put back before the base is torn
  // down, so no later test sees the changed rates.
  void SetUp() override {
    MaintenanceFixture::SetUp();
    FSavedCommon = shell::CommonSettings();
  }
  void TearDown() override {
    shell::CommonSettings() = FSavedCommon;
    MaintenanceFixture::TearDown();
  }
  // Sets the listed fields in order between Append and Post. Columns left out keep what the engine
  // gives a new row, which the tests use for absent profit percentages.
  void Append(const std::string& File, const TValues& Values) {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(DataFolder());
    t.SetTableName(File);
    t.Open();
    t.Append();
    for (const auto& [field, value] : Values) t.FieldByName(field)->SetValue(value);
    t.Post();
    t.Close();
  }
  // Deletes the fixed row (Kind, Code) when there is one.
  void DropFixed(const std::string& Kind, const std::string& Code) {
    // The key values go in the order kind, code. The cost test needs this because two of its cases
    // share CHK-ITEM2: with the row of the earlier case still there, the check would keep the old
    // cost record and never apply the new tax settings.
    TTarvelTable t(nullptr);
    t.SetDatabaseName(DataFolder());
    t.SetTableName("SFixed.DAT");
    t.Open();
    if (t.FindKey({data::TVariant(Kind), data::TVariant(Code)})) t.Delete();
    t.Close();
  }
  // Field values of the fixed row (Kind, Code); empty when missing.
  std::map<std::string, std::string> Fixed(const std::string& Kind, const std::string& Code,
                                           shell::TRegCostosBuffer* Costs = nullptr) {
    // A row that is found always fills all ten names, so an empty map can only mean that there is
    // no row. Callers assert on that first, since operator[] on a missing name would quietly yield
    // an empty string.
    std::map<std::string, std::string> out;
    TTarvelTable t(nullptr);
    t.SetDatabaseName(DataFolder());
    t.SetTableName("SFixed.DAT");
    t.Open();
    if (t.FindKey({data::TVariant(Kind), data::TVariant(Code)})) {
      for (const char* f : {"FX_VISIBLE", "FX_SALDO", "FX_SALDOMONEDAEXT", "FX_SALDOADELANTO", "FX_SALDOADELANTOEXT",
                            "FX_EXISTENCIA", "FX_EXISTENCIADETALLADA", "FX_EXISTENCIAPEDIDO", "FX_EXISTENCIAAPARTADA",
                            "FX_EXISTENCIAORDENCOMPRA"})
        out[f] = t.FieldByName(f)->AsString();
      if (Costs != nullptr) {
        const std::string bytes = shell::ReadBlob(t, "FX_COSTOS");
        // The buffer is zeroed and the copy limited to the shorter of the two lengths: a short
        // blob leaves zeros at the end, a long one is cut. When the row is missing, Costs is not
        // touched.
        Costs->fill(0);
        std::copy_n(bytes.begin(), std::min(bytes.size(), Costs->size()), Costs->begin());
      }
    }
    t.Close();
    return out;
  }
  const TMasterTable& Master(const char* Kind) {
    // Returns a reference into the list that MasterTables holds. An unknown kind throws, so a
    // mistyped letter fails the test instead of checking some other table.
    for (const TMasterTable& m : MasterTables())
      if (std::string(m.Kind) == Kind) return m;
    throw std::logic_error("kind");
  }
  // One stock row per item and warehouse. The five figures are, in order, stock, detailed stock,
  // ordered, reserved and on purchase order; the check has to sum them over the warehouses.
  void StockRow(const std::string& Item, const std::string& Warehouse, double E, double D, double P, double A, double O) {
    Append("SinvDep.DAT", {{"FT_TIPO", 4}, {"FT_CODIGOPRODUCTO", Item}, {"FT_CODIGODEPOSITO", Warehouse},
                           {"FT_EXISTENCIA", E}, {"FT_EXISTENCIADETALLADA", D}, {"FT_EXISTENCIAPEDIDO", P},
                           {"FT_EXISTENCIAAPARTADA", A}, {"FT_EXISTENCIAORDENCOMPRA", O}});
  }
  shell::TCommonSettings FSavedCommon;
};

TEST_F(SystemCheck, ClientBalancesByTransactionType) {
  // CHK-CLI2 gets no account rows at all, so its fixed row must still be created, with zeros.
  Append("Sclientes.DAT", {{"FC_CODIGO", "CHK-CLI1"}});
  Append("Sclientes.DAT", {{"FC_CODIGO", "CHK-CLI2"}});
  struct Row {
    int Type;
    double Saldo, Ext;
  };
  // Types 1-3 are the balance, 6 the advances; 4, 5 and 7 count nowhere.
  for (const Row& r : {Row{1, 10, 1}, Row{2, 20, 2}, Row{3, 30, 3}, Row{4, 1000, 100}, Row{5, 1000, 100},
                       Row{6, 7, 0.5}, Row{7, 1000, 100}})
    Append("Scuentasxcobrar.DAT", {{"FCC_RESPONSABLE", "CHK-CLI1"}, {"FCC_TIPOTRANSACCION", r.Type},
                                   {"FCC_SALDODOCUMENTO", r.Saldo}, {"FCC_SALDOMONEDAEXT", r.Ext}});
  Append("Sproveedor.DAT", {{"FP_CODIGO", "CHK-PRO1"}});
  Append("Scuentasxpagar.DAT", {{"FCP_RESPONSABLE", "CHK-PRO1"}, {"FCP_TIPOTRANSACCION", 2},
                                {"FCP_SALDODOCUMENTO", 12.5}, {"FCP_SALDOMONEDAEXT", 1.25}});
  Append("Scuentasxpagar.DAT", {{"FCP_RESPONSABLE", "CHK-PRO1"}, {"FCP_TIPOTRANSACCION", 6},
                                {"FCP_SALDODOCUMENTO", 4}, {"FCP_SALDOMONEDAEXT", 0.25}});
  TSystemCheck check(*files);
  // One check object runs both tables and its Acumulado is shared, so the sums must start afresh
  // for every record. Figures left over from CHK-CLI1 would show up in the zeros expected for
  // CHK-CLI2.
  check.ChequearArchivo(Master("9"));
  check.ChequearArchivo(Master("A"));
  struct Case {
    const char* Kind;
    const char* Code;
    const char *Saldo, *Ext, *Adelanto, *AdelantoExt;
  };
  // For CHK-CLI1 the balance is 10 + 20 + 30 = 60 and 1 + 2 + 3 = 6 in foreign currency, with the
  // advances 7 and 0.5 kept apart. The ignored types carry 1000 and 100, so counting one by
  // mistake could not go unnoticed. The supplier has one row of type 2 and one of type 6, which go
  // to the balance and the advances in the same way.
  const Case cases[] = {
      {"9", "CHK-CLI1", "60", "6", "7", "0.5"},
      {"9", "CHK-CLI2", "0", "0", "0", "0"},
      {"A", "CHK-PRO1", "12.5", "1.25", "4", "0.25"},
  };
  for (const Case& c : cases) {
    auto row = Fixed(c.Kind, c.Code);
    ASSERT_FALSE(row.empty()) << c.Code;
    EXPECT_EQ(row["FX_VISIBLE"], "True") << c.Code;
    EXPECT_EQ(row["FX_SALDO"], c.Saldo) << c.Code;
    EXPECT_EQ(row["FX_SALDOMONEDAEXT"], c.Ext) << c.Code;
    EXPECT_EQ(row["FX_SALDOADELANTO"], c.Adelanto) << c.Code;
    EXPECT_EQ(row["FX_SALDOADELANTOEXT"], c.AdelantoExt) << c.Code;
  }
}

TEST_F(SystemCheck, NewItemsGetStockAndACostRecordOfTheirCategory) {
  // Percentages 4 and 5 are left out on purpose and are expected as 0 in the cost record. 0.1234
  // and 33.3333 use all four decimals of a Currency, stored as 1234 and 333333.
  Append("Scategoria.DAT", {{"FD_CODIGO", "CHK-CAT"}, {"FD_PORCENTAJEUTILIDAD1", 10.0}, {"FD_PORCENTAJEUTILIDAD2", 20.5},
                            {"FD_PORCENTAJEUTILIDAD3", 0.1234}, {"FD_PORCENTAJEUTILIDAD6", 33.3333}});
  Append("Sinventario.DAT", {{"FI_CODIGO", "CHK-ITEM1"}, {"FI_CATEGORIA", "CHK-CAT"}});
  Append("Sinventario.DAT", {{"FI_CODIGO", "CHK-ITEM2"}, {"FI_CATEGORIA", "NO-EXISTE"}});
  // Three warehouses, one of them negative, which is summed like the others: 5 + 2.5 - 1 = 6.5 in
  // stock, 50 + 25 - 10 = 65 detailed, 1 ordered, 2 + 1 = 3 reserved and 3 + 1 = 4 on purchase
  // order.
  StockRow("CHK-ITEM1", "01", 5, 50, 1, 2, 3);
  StockRow("CHK-ITEM1", "02", 2.5, 25, 0, 1, 0);
  StockRow("CHK-ITEM1", "03", -1, -10, 0, 0, 1);
  struct Case {
    const char* What;
    bool Active;
    double Rate;
    bool Percentage;
    const char* Item;
    std::vector<Currency> Profits;
    const char *Stock, *Detailed, *Ordered, *Reserved, *Purchase;
  };
  const Case cases[] = {
      {"category found", true, 16, true, "CHK-ITEM1", {100000, 205000, 1234, 0, 0, 333333}, "6.5", "65", "1", "3", "4"},
      {"no category: profits 0", true, 12.5, false, "CHK-ITEM2", {0, 0, 0, 0, 0, 0}, "0", "0", "0", "0", "0"},
      {"tax 1 inactive: no amount", false, 16, true, "CHK-ITEM2", {0, 0, 0, 0, 0, 0}, "0", "0", "0", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The settings have to be in place before the check runs, because the cost record of a new
    // item takes its tax 1 fields from them.
    shell::CommonSettings().Tax1Active = c.Active;
    shell::CommonSettings().Tax1Value = c.Rate;
    shell::CommonSettings().Tax1IsPercentage = c.Percentage;
    DropFixed("B", c.Item);
    TSystemCheck check(*files);
    check.ChequearArchivo(Master("B"));
    shell::TRegCostosBuffer stored{};
    auto row = Fixed("B", c.Item, &stored);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row["FX_EXISTENCIA"], c.Stock);
    EXPECT_EQ(row["FX_EXISTENCIADETALLADA"], c.Detailed);
    EXPECT_EQ(row["FX_EXISTENCIAPEDIDO"], c.Ordered);
    EXPECT_EQ(row["FX_EXISTENCIAAPARTADA"], c.Reserved);
    EXPECT_EQ(row["FX_EXISTENCIAORDENCOMPRA"], c.Purchase);
    // Restored, the record holds exactly the fields the check writes.
    shell::ApplyPriceSelector(stored.data());
    // Starts from zeros, so any data field not set below is expected to be zero in the stored
    // record too.
    shell::TRegCostosBuffer expected{};
    expected[shell::RegCostos::Impuesto1Activo] = c.Active ? 1 : 0;
    // Currency counts ten-thousandths: a rate of 16 becomes 160000 and 12.5 becomes 125000. With
    // the tax inactive the amount is 0 although the rate is still 16, while the percentage flag is
    // written either way.
    shell::SetCurrency(expected.data(), shell::RegCostos::MontoImpuesto1,
                       c.Active ? static_cast<Currency>(c.Rate * 10000) : 0);
    expected[shell::RegCostos::Impuesto1Porcentaje] = c.Percentage ? 1 : 0;
    // Levels count from 1 and Profits from 0. The flag that marks the profit as a percentage is
    // set on all six levels, even when the item's category does not exist and every profit is 0.
    for (int n = 1; n <= 6; ++n) {
      expected[shell::RegCostos::Level(n) + shell::RegNivelPrecio::UtilidadPorcentaje] = 1;
      shell::SetCurrency(expected.data(), shell::RegCostos::Level(n) + shell::RegNivelPrecio::Utilidad,
                         c.Profits[n - 1]);
    }
    // Only the byte ranges listed by CostRecordDataFields are compared; a difference outside them
    // does not fail the test. The casts to int make a failure print numbers instead of characters.
    std::size_t count = 0;
    const shell::TByteRange* fields = shell::CostRecordDataFields(count);
    for (std::size_t f = 0; f < count; ++f)
      for (std::size_t b = fields[f].Offset; b < fields[f].Offset + fields[f].Width; ++b)
        EXPECT_EQ(int(stored[b]), int(expected[b])) << "byte " << b;
  }
}

TEST_F(SystemCheck, ASecondRunCreatesNothingAndExistingFiguresStay) {
  Append("Sinventario.DAT", {{"FI_CODIGO", "CHK-ITEM3"}, {"FI_CATEGORIA", "CAT01"}});
  StockRow("CHK-ITEM3", "01", 5, 50, 1, 2, 3);
  TSystemCheck check(*files);
  // The first run creates at least the row of CHK-ITEM3. The next one must report 0, which also
  // shows that the counters start again with each ChequearSistema instead of adding up.
  check.ChequearSistema();
  EXPECT_GT(check.Created(), 0);
  check.ChequearSistema();
  EXPECT_EQ(check.Created(), 0);
  EXPECT_EQ(check.Refreshed(), 0);
  // Stock moved on: the order quantities follow, the stock itself stays.
  StockRow("CHK-ITEM3", "02", 100, 1000, 7, 0, 0);
  // The new warehouse row raises the ordered quantity from 1 to 1 + 7 = 8, and the existing fixed
  // row follows. Its stock stays at 5, not 105, because only the order quantities of an existing
  // row are refreshed.
  check.ChequearSistema();
  EXPECT_EQ(check.Created(), 0);
  EXPECT_EQ(check.Refreshed(), 1);
  auto row = Fixed("B", "CHK-ITEM3");
  EXPECT_EQ(row["FX_EXISTENCIA"], "5");
  EXPECT_EQ(row["FX_EXISTENCIAPEDIDO"], "8");
}

// The fixed and stock rows are read in step with the items: rows missing
// or present for codes the items lack, and codes written in another letter
// case, must give what a look-up of each item gives.
TEST_F(SystemCheck, ItemsMissingAndExtraRowsAmongTheFixedAndStockRows) {
  // Uses a temporary check object of its own, so the rows it creates or refreshes for the demo
  // items do not enter the counts expected further down.
  TSystemCheck(*files).ChequearArchivo(Master("B"));  // the demo items settled
  struct Case {
    const char* Item;         // empty: no item of that code
    const char* FixedCode;    // the fixed row there before; empty: none
    double FixedPedido;       // its order quantity
    std::vector<std::pair<const char*, double>> Stock;  // (code written, ordered) per row
    const char* Existencia;   // the row after the check (kept when it was there)
    const char* Pedido;
  };
  // CHK-M1 and CHK-M5 already hold the right quantity (1 + 1 = 2, and 3), so they are not counted
  // as refreshed. CHK-M2 is created from rows in two letter cases: stock 1 + 1 = 2, ordered 1 + 4
  // = 5. CHK-M3 has no stock rows and drops from 7 to 0. CHK-M3A has a fixed row but no item and
  // keeps its 1. CHK-M6 finds its lower-case row and goes from 0 to 2.
  const Case cases[] = {
      {"CHK-M1", "CHK-M1", 2, {{"CHK-M1", 1}, {"CHK-M1", 1}}, "0", "2"},
      {"CHK-M2", "", 0, {{"CHK-M2", 1}, {"chk-m2", 4}}, "2", "5"},
      {"CHK-M3", "CHK-M3", 7, {}, "0", "0"},
      {"", "CHK-M3A", 1, {{"CHK-M3B", 8}, {"CHK-M3B", 8}}, "0", "1"},
      {"CHK-M4", "", 0, {}, "0", "0"},
      {"CHK-M5", "CHK-M5", 3, {{"CHK-M5", 3}}, "0", "3"},
      {"CHK-M6", "chk-m6", 0, {{"chk-M6", 2}}, "0", "2"},
      {"CHK-M7", "", 0, {{"CHK-M7", 1}, {"CHK-M7", 1}, {"CHK-M7", 1}}, "3", "3"},
  };
  for (const Case& c : cases) {
    if (*c.Item) Append("Sinventario.DAT", {{"FI_CODIGO", c.Item}, {"FI_CATEGORIA", "CAT01"}});
    if (*c.FixedCode)
      Append("SFixed.DAT", {{"FX_TIPO", "B"}, {"FX_CODIGO", c.FixedCode}, {"FX_EXISTENCIA", 0.0},
                            {"FX_EXISTENCIAPEDIDO", c.FixedPedido}});
    // Rows of one code get the warehouses 1, 2, 3, so they differ in the warehouse. Each carries a
    // stock of 1, which makes the expected stock of a new row equal to its number of stock rows.
    int warehouse = 0;
    for (const auto& [code, ordered] : c.Stock)
      StockRow(code, std::to_string(++warehouse), 1, 0, ordered, 0, 0);
  }
  // All cases are in the tables before the single run, so one walk over the items meets every gap
  // and every extra row in turn; a position lost at one code would spoil the codes after it.
  TSystemCheck check(*files);
  check.ChequearArchivo(Master("B"));
  EXPECT_EQ(check.Created(), 3);    // M2, M4, M7
  EXPECT_EQ(check.Refreshed(), 2);  // M3, M6
  for (const Case& c : cases) {
    // The case without an item is looked up by its fixed row, which the check must leave as it
    // was.
    const std::string code = *c.Item ? c.Item : c.FixedCode;
    SCOPED_TRACE(code);
    auto row = Fixed("B", code);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row["FX_EXISTENCIA"], c.Existencia);
    EXPECT_EQ(row["FX_EXISTENCIAPEDIDO"], c.Pedido);
  }
  // Stock rows whose code has no item must not bring a fixed row into being.
  EXPECT_TRUE(Fixed("B", "CHK-M3B").empty());
}

}  // namespace
}  // namespace tarvel::maintenance
