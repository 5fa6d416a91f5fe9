/*
 * Runs the history walk against a demo company on disk and checks which documents come out, in
 * which order, and what the queries carry. A test adds its own 2010 lines where it needs them,
 * builds a selection with Criteria, and then drains the walk through Walk or steps it by hand. By
 * hand the sequence is Start, Fetch, a read of Current and finally Close. The archived documents
 * come from the fixture, so the expected lists mix them with the added lines.
 */
#include "app/reports/core/HistoryWalk.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/reports/core/DemoHistory.h"
#include "app/reports/core/HistoryLines_testutil.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::reports {
namespace {

using testing::AddHistoryLines;
using testing::HistoryTestDate;
using TTestLine = testing::THistoryTestLine;

// The demo company with its archive (2008 and 2009) and the current
// period 2010.
class HistoryWalkTest : public shell::testing::DemoCompanyFixture {
 protected:
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    MakeDemoHistory(folder.Path());
  }
  // Writes to the current data folder only, so added lines belong to the 2010 part of a walk.
  void AddLines(const std::vector<TTestLine>& Lines) { AddHistoryLines(Base() + "Empre001\\Data\\", Lines); }
  // The documents of the whole walk, in its order.
  std::vector<std::string> Walk(THistoryWalk& w) {
    std::vector<std::string> documents;
    w.Start("Empre001\\Data\\", kStart2010, kEnd2010);
    // Fetch is asked before each read of Current, and Next moves on only after the document has
    // been copied out.
    while (w.Fetch()) {
      documents.push_back(w.Current().FieldByName("FDI_DOCUMENTO")->AsString());
      w.Next();
    }
    w.Close();
    return documents;
  }
  static THistoryCriteria Criteria(int Tipo, const std::string& Code, double Desde, double Hasta) {
    THistoryCriteria c;
    c.TipoHistorico = Tipo;
    c.CodigoBase = Code;
    c.ConsultaDesde = Desde;
    c.ConsultaHasta = Hasta;
    // The lists split the kinds by the table that holds them: 1 to 4 inventory, 5 to 8 and 23
    // purchases, 9 to 14 sales.
    c.ListaInventario = MakeCodeList({2, 3, 1, 4});
    c.ListaCompras = MakeCodeList({5, 8, 6, 7, 23});
    c.ListaVentas = MakeCodeList({9, 10, 11, 14, 13, 12});
    c.ListaEstados = MakeCodeList({1});
    return c;
  }
  const double kStart2010 = HistoryTestDate(2010, 1, 1), kEnd2010 = HistoryTestDate(2010, 12, 31);
};

TEST_F(HistoryWalkTest, WalksTheCurrentDataThenTheArchiveNewestFirst) {
  // F-OTRO matches everything but the item code, so it must stay out of the result.
  AddLines({{"SDetalleVenta", 11, "F-A", HistoryTestDate(2010, 5, 2), 0, "ITEM002", "CL0001"},
            {"SDetalleVenta", 11, "F-B", HistoryTestDate(2010, 5, 9), 0, "ITEM002", "CL0001"},
            {"SDetalleVenta", 11, "F-OTRO", HistoryTestDate(2010, 5, 9), 0, "ITEM001", "CL0001"},
            {"SDetalleInv", 2, "CA-A", HistoryTestDate(2010, 4, 1), 0, "ITEM002", ""},
            // bought in 2009, booked in 2010
            {"SDetalleCompra", 6, "C-LIBRO", HistoryTestDate(2009, 12, 30), HistoryTestDate(2010, 1, 2), "ITEM002",
             "P0001"}});
  // The newest-first order holds within one table, not across them: CA-A of April precedes F-B of
  // May because inventory is read before sales, and sales before purchases. C-LIBRO was bought
  // outside 2010 and gets in through its book date, 2 January.
  THistoryWalk w(Criteria(0, "ITEM002", HistoryTestDate(2008, 1, 1), kEnd2010));
  // Every line of the current data before the archive, none skipped.
  EXPECT_EQ(Walk(w), (std::vector<std::string>{"CA-A", "F-B", "F-A", "C-LIBRO",
                                               "AJ-2009", "CA-2009", "NE-2009", "F-2009", "DC-2009", "C-2009",
                                               "AJ-2008", "CA-2008", "NE-2008", "F-2008", "DC-2008", "C-2008"}));
  // The period list is optional, so its presence is asserted before its size is read.
  ASSERT_TRUE(w.Periodos.has_value());
  EXPECT_EQ(w.Periodos->size(), 2u);
  EXPECT_EQ(w.PrefijoConsulta, "HIST_");
}

TEST_F(HistoryWalkTest, RangesChooseThePeriodsRead) {
  struct {
    const char* Name;
    double Desde, Hasta;
    std::vector<std::string> Documents;
  } cases[] = {
      // before the current period: straight to the archive
      {"2009 only", HistoryTestDate(2009, 6, 1), HistoryTestDate(2009, 6, 30),
       {"AJ-2009", "CA-2009", "NE-2009", "F-2009", "DC-2009", "C-2009"}},
      // a range inside an archived period reads it, and only it
      {"June 2008", HistoryTestDate(2008, 6, 6), HistoryTestDate(2008, 6, 11),
       {"F-2008", "DC-2008", "C-2008"}},
      {"before everything", HistoryTestDate(2000, 1, 1), HistoryTestDate(2000, 12, 31), {}},
  };
  for (const auto& c : cases) {
    // These ranges never meet the 2010 bounds that Walk passes to Start, so no current document
    // may appear.
    THistoryWalk w(Criteria(0, "ITEM002", c.Desde, c.Hasta));
    EXPECT_EQ(Walk(w), c.Documents) << c.Name;
  }
}

TEST_F(HistoryWalkTest, StatementsOfOneFolder) {
  AddLines({{"SDetalleVenta", 11, "F-ONEIL", HistoryTestDate(2010, 2, 2), 0, "ITEM002", "O'NEIL"},
            {"SDetalleVenta", 11, "F-OTRO", HistoryTestDate(2010, 2, 3), 0, "ITEM002", "CL0001"}});
  // Kind 2 matches the base code against FDI_CLIENTEPROVEEDOR, and the apostrophe in the code
  // shows whether the literal is escaped.
  THistoryCriteria c = Criteria(2, "O'NEIL", kStart2010, kEnd2010);
  // An empty list holds just the 255 end mark, which GrupoActivo does not count as a code.
  c.ListaInventario = c.ListaCompras = MakeCodeList({});
  c.ListaVentas = MakeCodeList({11});
  THistoryWalk w(c);
  EXPECT_EQ(Walk(w), (std::vector<std::string>{"F-ONEIL"}));
  // Only the sales table was queried for the current data.
  w.Start("Empre001\\Data\\", kStart2010, kEnd2010);
  // The statements stand in reading order: 0 inventory, 1 sales, 2 purchases.
  EXPECT_TRUE(w.Statements()[0].empty());
  EXPECT_NE(w.Statements()[1].find("from SDetalleVenta where (FDI_CLIENTEPROVEEDOR='O''NEIL')"), std::string::npos);
  EXPECT_TRUE(w.Statements()[2].empty());
  // The range asked for equals the period, so both parameters carry the period's own bounds.
  EXPECT_EQ(w.Query(1)->ParamByName("FechaInic")->AsDate(), kStart2010);
  EXPECT_EQ(w.Query(1)->ParamByName("FechaFin")->AsDate(), kEnd2010);
  w.Close();
}

TEST_F(HistoryWalkTest, NodesTakeTheirTexts) {
  AddLines({{"SDetalleVenta", 11, "F-X", HistoryTestDate(2010, 2, 2), 0, "ITEM002", "CL0001"}});
  TTarvelTable items(nullptr);
  items.SetDatabaseName(Base() + "Empre001\\Data\\");
  items.SetTableName("Sinventario.DAT");
  items.Open();
  THistoryWalk w(Criteria(2, "CL0001", kStart2010, kEnd2010));
  w.Start("Empre001\\Data\\", kStart2010, kEnd2010);
  // The line is read from Current further down, so the test stops here if nothing was fetched.
  ASSERT_TRUE(w.Fetch());
  THistoryNodeFiller filler({.Inventario = &items}, 2);
  TNodoOperaciones node;
  filler.LlenarNodo("", Base() + "Empre001\\Data\\", ReadHistoryLine(w.Current()), node);
  // In a history of kind 2 the text is the item's code and description; the trailing space is part
  // of the expected value.
  EXPECT_EQ(node.Texto, "ITEM002-Arroz integral 1 Kg ");
  EXPECT_EQ(node.Documento, "F-X");
  EXPECT_EQ(node.Tipo, 11);
  w.Close();
}

}  // namespace
}  // namespace tarvel::reports
